#include "Utils.h"

#include <algorithm>
#include <climits>
#include <cmath>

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
