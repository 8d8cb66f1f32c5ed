/*
 * Turns numbers into the text a spin edit shows and checks the caller's printf pattern on the way.
 * ParseConversion is the gate: it splits a pattern into a literal prefix, one directive and a
 * literal suffix, and the two formatting functions throw EConvertError when it refuses. Only the
 * directive goes through snprintf; the literals are joined on afterwards, so a "%%" already read
 * as "%" is not formatted again. The rounding functions stand apart from this path and keep no
 * state.
 */
#include "BMSpinEditFormat.h"

#include "platform/rtl/SysUtils.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace spinformat {

namespace {

constexpr int kMaxNumberDigits = 3;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

long long RoundHalfAway(double x, double low, double high) {
    if (!std::isfinite(x)) {
        return 0;
    }
    // Adding half a unit away from zero and cutting the fraction gives 2.5 -> 3 and -2.5 -> -3.
    // The limits are compared as doubles before the cast, because casting a double that long long
    // cannot hold is undefined.
    const double r = std::trunc(x < 0 ? x - 0.5 : x + 0.5);
    if (r <= low) {
        return static_cast<long long>(low);
    }
    if (r >= high) {
        return static_cast<long long>(high);
    }
    return static_cast<long long>(r);
}

[[noreturn]] void Incompatible(const AnsiString& format) {
    throw EConvertError("Format '" + format + "' invalid or incompatible with argument");
}

// printf through a directive already checked, so that the argument always
// fits it.
template <class T> AnsiString PrintOne(const char* directive, T value) {
    char small[64];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // snprintf returns the full length without the terminator, even when the text was cut. A width
    // of 100 gives n = 100, which does not fit, so the text is printed again into 101 bytes.
    const int n = std::snprintf(small, sizeof small, directive, value);
    if (n < 0) {
        return AnsiString();
    }
    if (static_cast<std::size_t>(n) < sizeof small) {
        return AnsiString(small);
    }
    std::vector<char> big(static_cast<std::size_t>(n) + 1);
    std::snprintf(big.data(), big.size(), directive, value);
#pragma GCC diagnostic pop
    return AnsiString(big.data());
}

} // namespace

long long RoundToInt(double x) {
    return RoundHalfAway(x, INT32_MIN, INT32_MAX);
}

long long RoundToHex(double x) {
    return RoundHalfAway(x, 0, UINT32_MAX);
}

bool ParseConversion(const AnsiString& format, bool integer, TConversion& out) {
    const char* s = format.c_str();
    const int n = format.Length();
    out = TConversion();
    bool found = false;
    AnsiString* literal = &out.prefix;
    for (int i = 0; i < n; ++i) {
        if (s[i] != '%') {
            if (s[i] == '\0') {
                // The C formatting would stop here.
                return false;
            }
            *literal += s[i];
            continue;
        }
        if (i + 1 < n && s[i + 1] == '%') {
            *literal += '%';
            ++i;
            continue;
        }
        if (found) {
            return false;
        }
        const int start = i++;
        // strchr also finds the terminating zero of its set, so a zero byte must be ruled out
        // first. The "0" of "%08.2f" is taken here as a flag, which leaves "8" as the width.
        while (i < n && s[i] != '\0' && std::strchr("-+ #0", s[i]) != nullptr) {
            ++i;
        }
        int digits = 0;
        while (i < n && IsDigit(s[i])) {
            ++i;
            ++digits;
        }
        if (digits > kMaxNumberDigits) {
            return false;
        }
        if (i < n && s[i] == '.') {
            ++i;
            digits = 0;
            while (i < n && IsDigit(s[i])) {
                ++i;
                ++digits;
            }
            if (digits > kMaxNumberDigits) {
                return false;
            }
        }
        if (i >= n) {
            return false;
        }
        const char letter = s[i];
        // A "*" or a length modifier such as "l" arrives here as the letter and is refused;
        // snprintf would otherwise expect arguments that PrintOne does not pass.
        const char* allowed = integer ? "diuxX" : "feEgG";
        if (letter == '\0' || std::strchr(allowed, letter) == nullptr) {
            return false;
        }
        // SubString counts from 1: in "a%5.1fb" start is 1 and i is 5, so five characters from
        // position 2 give "%5.1f".
        out.directive = format.SubString(start + 1, i - start + 1);
        out.letter = letter;
        found = true;
        literal = &out.suffix;
    }
    return found;
}

AnsiString FormatFloatValue(const AnsiString& format, double x) {
    TConversion c;
    if (!ParseConversion(format, false, c) || !std::isfinite(x)) {
        Incompatible(format);
    }
    AnsiString number = PrintOne(c.directive.c_str(), x);
    const char separator = FormatSettings.DecimalSeparator;
    if (separator != '.') {
        std::string s(number.c_str(), static_cast<std::size_t>(number.Length()));
        // Only the number is searched, so a "." in the literal prefix or suffix stays as written.
        for (char& ch : s) {
            if (ch == '.') {
                ch = separator;
            }
        }
        number = AnsiString(s.c_str());
    }
    return c.prefix + number + c.suffix;
}

AnsiString FormatIntegerValue(const AnsiString& format, long long x) {
    TConversion c;
    if (!ParseConversion(format, true, c)) {
        Incompatible(format);
    }
    // The argument travels as a long long, whatever the directive asked.
    AnsiString directive = c.directive.SubString(1, c.directive.Length() - 1);
    // The length modifier belongs just before the letter: "%08X" becomes "%08llX".
    directive += "ll";
    directive += c.letter;
    AnsiString number;
    if (c.letter == 'd' || c.letter == 'i') {
        number = PrintOne(directive.c_str(), x);
    } else {
        // As the 32-bit pattern, so a negative integer shows its two's
        // complement as the unsigned conversions of an int do.
        number =
            PrintOne(directive.c_str(), static_cast<unsigned long long>(static_cast<uint32_t>(x)));
    }
    return c.prefix + number + c.suffix;
}

AnsiString LiteralPrefix(const AnsiString& format) {
    TConversion c;
    if (ParseConversion(format, true, c) || ParseConversion(format, false, c)) {
        return c.prefix;
    }
    const int percent = format.Pos("%");
    return percent > 0 ? format.SubString(1, percent - 1) : format;
}

} // namespace spinformat
