#include "SysUtils.h"
#include "FloatText.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <mutex>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

TFormatSettings FormatSettings;

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view StripBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && IsBlank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// [+-] digits [. digits] [e [+-] digits], or [+-] . digits [e ...]: the
// decimal numbers the C library reads, without its hexadecimal, infinity and
// not-a-number forms.
bool IsDecimalNumber(std::string_view s) {
    std::size_t i = 0;
    const std::size_t n = s.size();
    if (i < n && (s[i] == '+' || s[i] == '-')) {
        ++i;
    }
    std::size_t digits = 0;
    while (i < n && IsDigit(s[i])) {
        ++i;
        ++digits;
    }
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && IsDigit(s[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0) {
        return false;
    }
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-')) {
            ++i;
        }
        std::size_t expDigits = 0;
        while (i < n && IsDigit(s[i])) {
            ++i;
            ++expDigits;
        }
        if (expDigits == 0) {
            return false;
        }
    }
    return i == n;
}

locale_t CLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

} // namespace

// Width and precision are bounded so that a format taken from a file cannot
// ask for a huge buffer.
bool IsSingleDoubleFormat(const char* format) {
    if (!format) {
        return false;
    }
    constexpr int kMaxNumberDigits = 3;
    int conversions = 0;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            continue;
        }
        ++p;
        if (*p == '%') {
            continue;
        }
        while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0') {
            ++p;
        }
        int widthDigits = 0;
        while (IsDigit(*p)) {
            ++p;
            ++widthDigits;
        }
        if (widthDigits > kMaxNumberDigits) {
            return false;
        }
        if (*p == '.') {
            ++p;
            int precisionDigits = 0;
            while (IsDigit(*p)) {
                ++p;
                ++precisionDigits;
            }
            if (precisionDigits > kMaxNumberDigits) {
                return false;
            }
        }
        if (*p == 'l') {
            ++p;
        }
        switch (*p) {
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
            ++conversions;
            break;
        default:
            // Also the end of the text after a lone '%'.
            return false;
        }
    }
    return conversions == 1;
}

AnsiString IntToStr(long long value) {
    char text[24];
    return AnsiString(std::string_view(
        text, static_cast<std::size_t>(std::to_chars(text, text + sizeof text, value).ptr - text)));
}

AnsiString FloatToStr(double value) {
    return FloatToStr(value, FormatSettings);
}

AnsiString FloatToStr(double value, const TFormatSettings& settings) {
    char text[kFloatTextMax];
    return AnsiString(std::string(text, FloatToChars(value, text, settings)));
}

namespace {

// The 15 significant digits of a value from 1e-5 up to 1e15 that is not
// whole, correctly rounded, and its decimal exponent: in doubles where they
// tell it (see below), otherwise in exact integer arithmetic, as such a
// value is m * 2^-s with m below 2^53 and s at most 70, so m * 10^(14 -
// exponent) fits in 128 bits and its quotient by 2^s, with the remainder
// against half of 2^s, is the rounding. An exact tie is left to the general
// rounding (false), as is any other value.
bool FifteenDigitsInRange(double value, uint64_t& digits, int& exponent) {
    const double a = std::fabs(value);
    if (!(a >= 1e-5 && a < 1e15)) {
        return false;
    }
    static constexpr uint64_t kPowers[20] = {1,
                                             10,
                                             100,
                                             1000,
                                             10000,
                                             100000,
                                             1000000,
                                             10000000,
                                             100000000,
                                             1000000000,
                                             10000000000,
                                             100000000000,
                                             1000000000000,
                                             10000000000000,
                                             100000000000000,
                                             1000000000000000,
                                             10000000000000000,
                                             100000000000000000,
                                             1000000000000000000,
                                             10000000000000000000u};
    uint64_t bits = 0;
    std::memcpy(&bits, &a, sizeof bits);
    {
        // Most values are decided in doubles: with the exponent known, the
        // value times a power of ten up to 1e20 (each exact) is y, below
        // 2^50, off the exact product by at most half a unit of y's last
        // place. y's distance from the half way between two whole numbers
        // is a whole number of such units, so when it is not zero the exact
        // product lies on the same side and y rounds as it does; a y that
        // falls on a half, exact ties among them, is left to the integer
        // rounding below.
        static constexpr double kScale[21] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,
                                              1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13,
                                              1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20};
        // floor(binary exponent * log10(2)) in integers: the decimal
        // exponent or one below it.
        int e = ((static_cast<int>(bits >> 52) - 1023) * 78913) >> 18;
        if (e >= -6 && e <= 14) {
            double y = a * kScale[14 - e];
            if (y >= 1e15 && e < 14) {
                ++e;
                y = a * kScale[14 - e];
            }
            if (y > 1e14 && y < 1e15) {
                const auto whole = static_cast<int64_t>(y);
                const double fromHalf = (y - static_cast<double>(whole)) - 0.5;
                if (fromHalf != 0) {
                    uint64_t q = static_cast<uint64_t>(whole) + (fromHalf > 0 ? 1 : 0);
                    if (q == kPowers[15]) {
                        q = kPowers[14];
                        ++e;
                    }
                    digits = q;
                    exponent = e;
                    return true;
                }
            }
        }
    }
    const uint64_t m = (bits & ((uint64_t(1) << 52) - 1)) | (uint64_t(1) << 52);
    const int shift = 1075 - static_cast<int>(bits >> 52);
    if (shift <= 0 || shift >= 127) {
        return false;
    }
    using Wide = unsigned __int128;
    // The decimal exponent from the binary one may be one too small; the
    // quotient's size tells.
    int e =
        static_cast<int>(std::floor((static_cast<int>(bits >> 52) - 1023) * 0.30102999566398120));
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int k = 14 - e;
        if (k < 0 || k > 19) {
            return false;
        }
        const Wide scaled = Wide(m) * kPowers[k];
        Wide q = scaled >> shift;
        if (q < kPowers[14]) {
            --e;
            continue;
        }
        if (q >= kPowers[15]) {
            ++e;
            continue;
        }
        const Wide rest = scaled - (q << shift);
        const Wide half = Wide(1) << (shift - 1);
        if (rest == half) {
            return false;
        }
        if (rest > half) {
            ++q;
        }
        if (q == kPowers[15]) {
            q = kPowers[14];
            ++e;
        }
        digits = static_cast<uint64_t>(q);
        exponent = e;
        return true;
    }
    return false;
}

// The 15 significant digits of a finite, non-zero value, correctly rounded,
// and its decimal exponent, from its shortest round-trip digits (far
// cheaper to find than a rounding to a given precision); false where they
// cannot tell. For a normal value, shortest digits of 15 or fewer are the
// rounding itself: the
// shortest digits lie within half a unit in the last place of the binary
// value, 2^-53 of it, and the next 15-digit decimal is at least 10^-15 of
// the value away. Of 16 or 17 digits, rounding the digits rounds the value
// the same way unless a 15-digit midpoint lies between them: the digits are
// off the value by less than 1.2 units of their 16th or 12 units of their
// 17th digit, so a tail that close to half way is left to the exact
// rounding.
bool FifteenDigitsFromShortest(double value, char* digits, int& count, int& exponent) {
    // Below the normal range a unit in the last place is far more than
    // 2^-53 of the value, and the shortest digits are too few.
    if (!std::isnormal(value)) {
        return false;
    }
    char buf[40];
    const auto res =
        std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
    if (res.ec != std::errc()) {
        return false;
    }
    const char* p = buf;
    int n = 0;
    char all[24];
    for (; p < res.ptr && *p != 'e'; ++p) {
        if (IsDigit(*p)) {
            if (n == 17) {
                return false;
            }
            all[n++] = *p;
        }
    }
    if (p == res.ptr) {
        return false;
    }
    ++p;
    if (*p == '+') {
        ++p;
    }
    if (std::from_chars(p, res.ptr, exponent).ec != std::errc()) {
        return false;
    }
    if (n <= 15) {
        std::memcpy(digits, all, static_cast<std::size_t>(n));
        count = n;
        return true;
    }
    const int tail = n == 16 ? all[15] - '0' : (all[15] - '0') * 10 + (all[16] - '0');
    const int half = n == 16 ? 5 : 50;
    const int margin = n == 16 ? 2 : 12;
    if (std::abs(tail - half) < margin) {
        return false;
    }
    std::memcpy(digits, all, 15);
    count = 15;
    if (tail > half) {
        int i = 14;
        while (i >= 0 && digits[i] == '9') {
            digits[i--] = '0';
        }
        if (i >= 0) {
            ++digits[i];
        } else {
            // 9.99...9 rounds up to the next power of ten.
            digits[0] = '1';
            ++exponent;
        }
    }
    return true;
}

// The significant digits FloatToChars writes for a finite value that is
// not zero and not a whole number below 1e15, without trailing zeros, and
// the decimal exponent of the first.
int SignificantDigits(double value, char* digitBuf, int& exponent) {
    int count = 0;
    uint64_t rounded = 0;
    if (FifteenDigitsInRange(value, rounded, exponent)) {
        std::to_chars(digitBuf, digitBuf + 15, rounded);
        count = 15;
    } else if (!FifteenDigitsFromShortest(value, digitBuf, count, exponent)) {
        // "d.dddddddddddddde+XX", rounded from the exact binary value.
        char buf[64];
        const auto res =
            std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
        const std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
        const std::string_view body = value < 0 ? text.substr(1) : text;
        const std::size_t ePos = body.find('e');
        count = 0;
        for (const char c : body.substr(0, ePos)) {
            if (IsDigit(c)) {
                digitBuf[count++] = c;
            }
        }
        const std::string_view expText = body.substr(ePos + 1);
        std::from_chars(expText.data() + (expText.front() == '+' ? 1 : 0),
                        expText.data() + expText.size(), exponent);
    }
    while (count > 1 && digitBuf[count - 1] == '0') {
        --count;
    }
    return count;
}

// The digits laid out as FloatToChars does: fixed notation for exponents
// from -5 to 14, else one digit, the rest after the separator and "E" with
// the exponent.
char* LayOutDigits(bool negative, std::string_view digits, int exponent, char sep, char* out) {
    const auto put = [&out](std::string_view s) {
        for (const char c : s) {
            *out++ = c;
        }
    };
    const auto zeros = [&out](int n) {
        for (int i = 0; i < n; ++i) {
            *out++ = '0';
        }
    };
    const int count = static_cast<int>(digits.size());
    if (negative) {
        *out++ = '-';
    }
    if (exponent >= -5 && exponent <= 14) {
        if (exponent < 0) {
            *out++ = '0';
            *out++ = sep;
            zeros(-exponent - 1);
            put(digits);
        } else if (count <= exponent + 1) {
            put(digits);
            zeros(exponent + 1 - count);
        } else {
            put(digits.substr(0, static_cast<std::size_t>(exponent + 1)));
            *out++ = sep;
            put(digits.substr(static_cast<std::size_t>(exponent + 1)));
        }
    } else {
        *out++ = digits[0];
        if (count > 1) {
            *out++ = sep;
            put(digits.substr(1));
        }
        *out++ = 'E';
        out = std::to_chars(out, out + 8, exponent).ptr;
    }
    return out;
}

// Decimal digits of a whole number below 1e15 without its trailing zeros,
// and the exponent of its first.
int WholeNumberDigits(uint64_t n, int& exponent) {
    exponent = 0;
    for (uint64_t power = 10; power <= n; power *= 10) {
        ++exponent;
    }
    int count = exponent + 1;
    while (count > 1 && n % 10 == 0) {
        n /= 10;
        --count;
    }
    return count;
}

} // namespace

char* FloatToChars(double value, char* out, const TFormatSettings& settings) {
    const auto put = [&out](std::string_view s) {
        for (const char c : s) {
            *out++ = c;
        }
        return out;
    };
    if (std::isnan(value)) {
        return put("NAN");
    }
    if (std::isinf(value)) {
        return put(value < 0 ? "-INF" : "INF");
    }
    if (value == 0) {
        return put("0");
    }
    // A whole number of at most 15 digits is its own correctly rounded
    // 15-digit form, in fixed notation: written as an integer, it skips the
    // scientific round trip (most numbers a grid shows are such).
    if (std::fabs(value) < 1e15 && std::trunc(value) == value) {
        return std::to_chars(out, out + 24, static_cast<long long>(value)).ptr;
    }
    // 15 significant digits, correctly rounded, independent of any locale.
    char digitBuf[24];
    int exponent = 0;
    const int count = SignificantDigits(value, digitBuf, exponent);
    return LayOutDigits(value < 0, std::string_view(digitBuf, static_cast<std::size_t>(count)),
                        exponent, settings.DecimalSeparator, out);
}

bool FloatTextForm(double value, TFloatTextForm& form) {
    if (!std::isfinite(value)) {
        return false;
    }
    form.negative = value < 0;
    const double a = std::fabs(value);
    if (a == 0) {
        form = TFloatTextForm{false, 1, 0};
        return true;
    }
    // Below 2^53 a whole number survives the round trip through an integer
    // (a cheaper test than truncating it as a double).
    if (a < 1e15 && static_cast<double>(static_cast<int64_t>(a)) == a) {
        form.digits = WholeNumberDigits(static_cast<uint64_t>(a), form.exponent);
        return true;
    }
    uint64_t rounded = 0;
    if (FifteenDigitsInRange(value, rounded, form.exponent)) {
        int count = 15;
        while (count > 1 && rounded % 10 == 0) {
            rounded /= 10;
            --count;
        }
        form.digits = count;
        return true;
    }
    char digitBuf[24];
    form.digits = SignificantDigits(value, digitBuf, form.exponent);
    return true;
}

char* FloatFormPattern(const TFloatTextForm& form, char* out, char decimalSeparator) {
    const char zeros[15] = {'0', '0', '0', '0', '0', '0', '0', '0',
                            '0', '0', '0', '0', '0', '0', '0'};
    const int count = std::clamp(form.digits, 1, 15);
    return LayOutDigits(form.negative, std::string_view(zeros, static_cast<std::size_t>(count)),
                        form.exponent, decimalSeparator, out);
}

bool TryStrToInt(const AnsiString& text, int& value) {
    std::string_view s = StripBlanks(text.view());
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        // "+-1" is no number.
        if (s.empty() || !IsDigit(s.front())) {
            return false;
        }
    }
    if (s.empty()) {
        return false;
    }
    int32_t parsed = 0;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), parsed, 10);
    if (res.ec != std::errc() || res.ptr != s.data() + s.size()) {
        return false;
    }
    value = parsed;
    return true;
}

int StrToInt(const AnsiString& text) {
    int value = 0;
    if (!TryStrToInt(text, value)) {
        throw EConvertError("'" + text + "' is not a valid integer value");
    }
    return value;
}

int StrToIntDef(const AnsiString& text, int defaultValue) {
    int value = 0;
    return TryStrToInt(text, value) ? value : defaultValue;
}

bool TryStrToFloat(const AnsiString& text, double& value) {
    return TryStrToFloatView(text.view(), value);
}

bool TryStrToFloatView(std::string_view text, double& value) {
    const std::string_view s = StripBlanks(text);
    if (!IsDecimalNumber(s)) {
        return false;
    }
    // from_chars reads a decimal number as the C library does, rounded to
    // the nearest double as well, without a locale and several times
    // faster. It takes no "+" and answers a value out of range with an
    // error: those go the C library's way, which decides them as before.
    if (s.front() != '+') {
        double parsed = 0;
        const auto result = std::from_chars(s.data(), s.data() + s.size(), parsed);
        if (result.ec == std::errc() && result.ptr == s.data() + s.size()) {
            value = parsed;
            return true;
        }
    }
    return TryStrToFloatByCLibrary(s, value);
}

bool TryStrToFloatByCLibrary(std::string_view text, double& value) {
    const std::string_view s = StripBlanks(text);
    if (!IsDecimalNumber(s)) {
        return false;
    }
    const locale_t c = CLocale();
    if (!c) {
        return false;
    }
    const std::string copy(s);
    char* end = nullptr;
    errno = 0;
    const double parsed = strtod_l(copy.c_str(), &end, c);
    if (end != copy.c_str() + copy.size()) {
        return false;
    }
    // Too large for a double; a value too small to hold reads as the nearest
    // one the type has (zero or a denormal).
    if (errno == ERANGE && std::isinf(parsed)) {
        return false;
    }
    value = parsed;
    return true;
}

double StrToFloat(const AnsiString& text) {
    double value = 0;
    if (!TryStrToFloat(text, value)) {
        throw EConvertError("'" + text + "' is not a valid floating point value");
    }
    return value;
}

AnsiString CFormatDouble(const char* format, double value) {
    if (!IsSingleDoubleFormat(format)) {
        format = "%g";
    }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    return AnsiString::Format(format, value);
#pragma GCC diagnostic pop
}

namespace {

std::mutex& ArgumentsMutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<AnsiString>& Arguments() {
    static std::vector<AnsiString> arguments;
    return arguments;
}

} // namespace

void SetProgramArguments(int argc, const char* const* argv) {
    std::vector<AnsiString> arguments;
    for (int i = 1; i < argc && argv != nullptr; ++i)
        arguments.emplace_back(argv[i] != nullptr ? argv[i] : "");
    std::lock_guard<std::mutex> lock(ArgumentsMutex());
    Arguments() = std::move(arguments);
}

int ParamCount() {
    std::lock_guard<std::mutex> lock(ArgumentsMutex());
    return static_cast<int>(Arguments().size());
}

AnsiString ParamStr(int index) {
    if (index == 0) {
        // As the system names its executable: the file itself, whatever the
        // command line called it.
        std::string path(4096, '\0');
        const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= path.size())
            return AnsiString();
        path.resize(static_cast<std::size_t>(n));
        return AnsiString(std::move(path));
    }
    std::lock_guard<std::mutex> lock(ArgumentsMutex());
    if (index < 0 || static_cast<std::size_t>(index) > Arguments().size())
        return AnsiString();
    return Arguments()[static_cast<std::size_t>(index) - 1];
}
