#include "Utils.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace {

constexpr double kDoubleEpsilon = 0x1p-52;
constexpr double kSingleEpsilon = 0x1p-23;

// Written as "not greater" so that a not-a-number quotient counts as equal.
bool RelativeEqual(double a, double b, double bound) {
    double sum = std::fabs(a) + std::fabs(b);
    if (std::isinf(sum) && std::isfinite(a) && std::isfinite(b)) {
        // Two finite values whose magnitudes add up beyond the double range
        // would give inf / inf and so compare equal whatever they are; halving
        // both is exact at this size and keeps the quotient meaningful.
        a *= 0.5;
        b *= 0.5;
        sum = std::fabs(a) + std::fabs(b);
    }
    if (sum == 0 || std::isnan(sum)) {
        return true;
    }
    const double difference = std::fabs(a - b);
    return !(difference / sum > bound);
}

char* tokenCursor = nullptr;

} // namespace

bool DComp(double a, double b) {
    return RelativeEqual(a, b, kDoubleEpsilon);
}

bool DComp(double a, double b, double k) {
    return RelativeEqual(a, b, k * kDoubleEpsilon);
}

bool FComp(double a, double b) {
    return RelativeEqual(a, b, kSingleEpsilon);
}

bool FComp(double a, double b, double k) {
    return RelativeEqual(a, b, k * kSingleEpsilon);
}

int CommonPrefixLength(const AnsiString& a, const AnsiString& b) {
    if (a == b) {
        return INT_MAX;
    }
    const std::string_view x = a.view();
    const std::string_view y = b.view();
    const std::size_t n = std::min(x.size(), y.size());
    std::size_t i = 0;
    while (i < n && x[i] == y[i]) {
        ++i;
    }
    return static_cast<int>(i);
}

char* StrTokChar(char* s, char delimiter) {
    if (s) {
        tokenCursor = s;
    }
    if (!tokenCursor) {
        return nullptr;
    }
    char* token = tokenCursor;
    char* p = token;
    // The terminating NUL ends the text even when it is also the delimiter,
    // so the cursor never passes the end of the string.
    while (*p != '\0' && *p != delimiter) {
        ++p;
    }
    if (*p == '\0') {
        tokenCursor = nullptr;
    } else {
        *p = '\0';
        tokenCursor = p + 1;
    }
    return token;
}

namespace {

bool IsDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}

locale_t CNumericLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

} // namespace

double ReadLeadingNumber(const AnsiString& text) {
    const char* s = text.c_str();
    const std::size_t n = static_cast<std::size_t>(text.Length());
    const char separator = FormatSettings.DecimalSeparator;
    std::size_t i = 0;
    while (i < n && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' || s[i] == '\v' ||
                     s[i] == '\f')) {
        ++i;
    }
    // The number is copied in the C form, so that the C reader never meets a
    // separator of the user's or a word such as "inf".
    std::string number;
    if (i < n && (s[i] == '+' || s[i] == '-')) {
        number += s[i++];
    }
    std::size_t digits = 0;
    while (i < n && IsDecimalDigit(s[i])) {
        number += s[i++];
        ++digits;
    }
    if (i < n && (s[i] == '.' || s[i] == separator)) {
        std::size_t fraction = 0;
        std::size_t j = i + 1;
        while (j < n && IsDecimalDigit(s[j])) {
            ++j;
            ++fraction;
        }
        if (digits + fraction > 0) {
            number += '.';
            number.append(s + i + 1, fraction);
            digits += fraction;
            i = j;
        }
    }
    if (digits == 0) {
        return 0;
    }
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < n && (s[j] == '+' || s[j] == '-')) {
            ++j;
        }
        if (j < n && IsDecimalDigit(s[j])) {
            number.append(s + i, j - i);
            while (j < n && IsDecimalDigit(s[j])) {
                number += s[j++];
            }
        }
    }
    const double value = strtod_l(number.c_str(), nullptr, CNumericLocale());
    if (std::isinf(value)) {
        return value > 0 ? DBL_MAX : -DBL_MAX;
    }
    return std::isfinite(value) ? value : 0;
}
