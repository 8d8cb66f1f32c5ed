/*
 * Turns numbers and date serials into text by format strings and the global FormatSettings, and
 * reads numbers and calendar parts back. FormatFloat splits a format into sections, has Analyse
 * count the placeholders of the chosen one, then FormatSection walks that section again to place
 * the digits. FormatDateTime and DateTimeToStr hand a format to AppendDateTime, which decodes the
 * serial and calls itself for codes that stand for a format held in the settings. FloatToStrF uses
 * fixed layouts instead of a format string. The settings are read during the call, so a change to
 * them shows in the next result.
 */
#include "SysFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Serial 0 is 30 December 1899; the civil-day count below has 1 January 1970
// as day 0.
constexpr int64_t kSerialOf1970 = 25569;
// 1 January 0001 and 1 January 10000 as serials.
constexpr double kMinSerial = -693593.0;
// Exclusive bound: CheckDateRange refuses this serial itself but accepts 2958465.5, noon on 31
// December 9999.
constexpr double kMaxSerial = 2958466.0;

// Counts in years that begin in March, so that a leap day falls at the end of its year and needs
// no special case. 1 January 1970 becomes month 10 of year 1969: era 4, yoe 369, doy 306, doe
// 135080, and 4 * 146097 + 135080 - 719468 = 0.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    // Division truncates toward zero, so a negative year is shifted first to make this a floor;
    // yoe then stays within 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // (153 * month + 2) / 5 gives the days before a month counted from March: 0 for March, 31 for
    // April, 61 for May.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil, by the same March-based years. Day 0 gives era 4, doe 135080, yoe
// 369, doy 306 and mp 10, hence day 1 of month 1, and the year goes from 1969 to 1970 because
// January belongs to the next calendar year.
void CivilFromDays(int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days passed so far before dividing by 365; the last term keeps the final
    // day of a 400-year era, doe 146096, in year 399 rather than 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    year = static_cast<int>(y + (m <= 2));
    month = static_cast<int>(m);
    day = static_cast<int>(d);
}

// Guards the casts to whole days in DecodeDate and DayOfWeek. The test for a finite value has to
// be there because a NaN would pass both comparisons.
void CheckDateRange(TDateTime value) {
    if (!std::isfinite(value) || value < kMinSerial || value >= kMaxSerial) {
        throw EConvertError("Invalid argument to date encode");
    }
}

// Whole milliseconds of the time of day.
int64_t TimeMilliseconds(TDateTime value) {
    // The magnitude counts, so the time runs forward from the day also before serial 0: -1.25 is
    // 06:00 on 29 December 1899, not 18:00. A caller that joins a negative day with a time must
    // therefore subtract the time. Rounding to the nearest millisecond is needed since most
    // fractions of a day are not exact in binary.
    double ms = std::nearbyint(std::fabs(value) * 86400000.0);
    // Drops the whole days, and turns a time that rounded up to 86400000 into 0, so that the hour
    // stays below 24.
    ms = std::fmod(ms, 86400000.0);
    return static_cast<int64_t>(ms);
}

// The width counts digits and not the sign: Pad(-5, 2) is "-05". A longer number is kept whole, so
// Pad(123, 2) is "123".
std::string Pad(long long value, int width) {
    const std::string digits = std::to_string(value < 0 ? -value : value);
    std::string s;
    if (value < 0) {
        s.push_back('-');
    }
    if (static_cast<int>(digits.size()) < width) {
        s.append(static_cast<std::size_t>(width) - digits.size(), '0');
    }
    s.append(digits);
    return s;
}

// Folds ASCII letters on both sides. A word that would run past the end of the text does not
// match, which lets callers probe at any position.
bool StartsWithIC(std::string_view text, std::size_t pos, std::string_view word) {
    if (pos + word.size() > text.size()) {
        return false;
    }
    for (std::size_t i = 0; i < word.size(); ++i) {
        char a = text[pos + i];
        if (a >= 'a' && a <= 'z') {
            a = static_cast<char>(a - 32);
        }
        char b = word[i];
        if (b >= 'a' && b <= 'z') {
            b = static_cast<char>(b - 32);
        }
        if (a != b) {
            return false;
        }
    }
    return true;
}

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

// Digits of |value| rounded to the given number of decimals: the integer part
// without leading zeros and the fraction with exactly that many digits.
void FixedDigits(double value, int decimals, std::string& integer, std::string& fraction) {
    // The largest double has 309 digits before the point, so 400 leaves room for them and the
    // point on top of the decimals.
    std::vector<char> buf(static_cast<std::size_t>(400 + decimals));
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), std::fabs(value),
                                   std::chars_format::fixed, decimals);
    std::string text(buf.data(), res.ptr);
    const std::size_t dot = text.find('.');
    integer = text.substr(0, dot);
    fraction = dot == std::string::npos ? std::string() : text.substr(dot + 1);
    std::size_t lead = 0;
    // Zero and values below one end up with an empty integer part: 0.5 with two decimals gives ""
    // and "50". The callers decide whether a zero stands there, FormatSection by its placeholders
    // and FixedText by adding one.
    while (lead < integer.size() && integer[lead] == '0') {
        ++lead;
    }
    integer.erase(0, lead);
}

// Limits the fraction digits that are computed; fraction placeholders beyond this count print
// nothing.
constexpr int kMaxPlaceholders = 60;

// What Analyse learns about a section before a digit is printed. FormatSection needs the totals
// first, since the integer digits are aligned to the right of their placeholders.
struct SectionInfo {
    int intPlaceholders = 0;
    // Index of the leftmost "0" among the integer placeholders, -1 for none. From there on a
    // missing digit prints as zero: "#,##0" has four integer placeholders and its first zero at
    // index 3.
    int firstIntZero = -1;
    int fracPlaceholders = 0;
    int lastFracZero = -1; // index among fraction placeholders
    bool thousands = false;
    bool scientific = false;
    // Number of "0" after the exponent's sign, used as the least width of the exponent.
    int expZeros = 0;
    bool hasPoint = false;
};

// A ";" within quotes does not split, and an unclosed quote runs to the end of the format. The
// quote marks stay in the sections because Analyse and FormatSection interpret them again. The
// result has at least one section, empty for an empty format.
std::vector<std::string> SplitSections(const std::string& fmt) {
    std::vector<std::string> sections(1);
    char quote = 0;
    for (const char c : fmt) {
        if (quote) {
            if (c == quote) {
                quote = 0;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';') {
            sections.emplace_back();
            continue;
        }
        sections.back() += c;
    }
    return sections;
}

// The letter counts as an exponent only with a sign right behind it; otherwise "E" is plain text.
// The index must lie within the string.
bool IsExponentAt(const std::string& s, std::size_t i) {
    return (s[i] == 'E' || s[i] == 'e') && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-');
}

// Must read quotes, points and exponents the same way as the printing loop of FormatSection, or
// the counts would not fit the placeholders met there.
SectionInfo Analyse(const std::string& s) {
    SectionInfo info;
    char quote = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (quote) {
            if (c == quote) {
                quote = 0;
            }
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
        } else if (info.scientific) {
            // This test comes before those for placeholders, point and comma, so that nothing
            // after the exponent's sign changes the layout of the mantissa.
            if (c == '0') {
                ++info.expZeros;
            } else if (c != '#') {
                // Digits of the exponent end at the first other character.
            }
        } else if (c == '0' || c == '#') {
            if (info.hasPoint) {
                if (c == '0') {
                    info.lastFracZero = info.fracPlaceholders;
                }
                ++info.fracPlaceholders;
            } else {
                if (c == '0' && info.firstIntZero < 0) {
                    info.firstIntZero = info.intPlaceholders;
                }
                ++info.intPlaceholders;
            }
        } else if (c == '.') {
            info.hasPoint = true;
        } else if (c == ',') {
            // Where the comma stands does not matter: "0,000" and "#,0" both turn on groups of
            // three.
            info.thousands = true;
        } else if (IsExponentAt(s, i)) {
            info.scientific = true;
            ++i;
        }
    }
    return info;
}

// Formats |value| by one section; negative tells whether a minus sign leads.
std::string FormatSection(const std::string& s, double value, bool negative) {
    SectionInfo info = Analyse(s);
    const TFormatSettings& fs = FormatSettings;
    std::string out;
    if (info.intPlaceholders + info.fracPlaceholders == 0) {
        // No placeholders: the code's literal text.
        char quote = 0;
        for (const char c : s) {
            if (quote) {
                if (c == quote) {
                    quote = 0;
                } else {
                    out += c;
                }
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else {
                out += c;
            }
        }
        // No sign is added here, so a section of pure text gives the same text for a negative
        // value.
        return out;
    }
    const int fracCount = std::min(info.fracPlaceholders, kMaxPlaceholders);
    std::string intDigits;
    std::string frac;
    int exponent = 0;
    if (info.scientific) {
        const double a = std::fabs(value);
        const int n = info.intPlaceholders;
        const int m = fracCount;
        // Zero has no leading digit to scale by; through the other branch a format without integer
        // placeholders would show exponent 1 for it instead of 0.
        if (a == 0) {
            intDigits = std::string(static_cast<std::size_t>(std::max(n, 0)), '0');
            frac = std::string(static_cast<std::size_t>(m), '0');
        } else {
            // Scientific notation puts one digit before the point, so n + m - 1 decimals give the
            // n + m digits the placeholders ask for. With "00.0E+0", 12345 becomes "1.23e+04",
            // whose digits split into "12" and "3" with exponent 4 - 1 = 3: "12.3E+3".
            const int precision = std::max(n + m - 1, 0);
            char buf[512];
            const auto res =
                std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, precision);
            const std::string text(buf, res.ptr);
            const std::size_t e = text.find('e');
            std::string digits;
            for (std::size_t i = 0; i < e; ++i) {
                if (text[i] >= '0' && text[i] <= '9') {
                    digits += text[i];
                }
            }
            int x = 0;
            // The plus sign is skipped by hand because from_chars accepts a leading minus but no
            // plus.
            std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0),
                            text.data() + text.size(), x);
            // Without integer placeholders the digits all go behind the point, which raises the
            // exponent by one: ".00E+0" shows 12345 as ".12E+5".
            if (n == 0) {
                exponent = x + 1;
                frac = digits;
            } else {
                exponent = x - (n - 1);
                intDigits = digits.substr(0, static_cast<std::size_t>(n));
                frac = digits.substr(static_cast<std::size_t>(n));
            }
            std::size_t lead = 0;
            while (lead + 1 < intDigits.size() && intDigits[lead] == '0') {
                ++lead;
            }
            intDigits.erase(0, lead);
        }
        // Brings a lone zero to the empty form that FixedDigits yields, so that "0" and "#" decide
        // in both notations whether it shows.
        if (intDigits == "0") {
            intDigits.clear();
        }
    } else {
        FixedDigits(value, fracCount, intDigits, frac);
    }
    // Optional fraction digits: trailing zeros beyond the last "0" go.
    const std::size_t required = static_cast<std::size_t>(info.lastFracZero + 1);
    // With "0.0##", 1.5 has the fraction "500" and one required digit, which leaves "5", and 1
    // keeps a single "0". Without a "0" behind the point the fraction may become empty.
    while (frac.size() > required && frac.back() == '0') {
        frac.pop_back();
    }
    // Judges the sign by the digits left after rounding: -0.001 under "0.00" prints "0.00" without
    // a minus.
    bool allZero = true;
    for (const char c : intDigits + frac) {
        if (c != '0') {
            allZero = false;
        }
    }
    if (negative && !allZero) {
        out += '-';
    }
    const int n = info.intPlaceholders;
    const int len = static_cast<int>(intDigits.size());
    // Without a "0" the index is set past the last integer placeholder, so no zeros are filled in.
    const int firstZero = info.firstIntZero < 0 ? n : info.firstIntZero;
    // The number of integer digits that will print, filled-in zeros included. It must be known
    // before the first one goes out, since groups are counted from the right.
    const int shown = std::max(len, n - firstZero);
    int emitted = 0;
    // Puts a separator behind a digit when a multiple of three is still to come: for 1234567,
    // shown is 7 and separators follow the first and the fourth digit.
    auto emitDigit = [&](char d) {
        out += d;
        ++emitted;
        const int remaining = shown - emitted;
        if (info.thousands && !info.scientific && remaining > 0 && remaining % 3 == 0) {
            out += fs.ThousandSeparator;
        }
    };
    int intIndex = 0;
    int fracIndex = 0;
    bool pointDone = false;
    bool inExponent = false;
    char quote = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (quote) {
            if (c == quote) {
                quote = 0;
            } else {
                out += c;
            }
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            continue;
        }
        // Analyse counts every placeholder after the exponent's sign as a
        // digit of the exponent, wherever it stands: none prints here.
        if (inExponent && (c == '0' || c == '#')) {
            continue;
        }
        if ((c == '0' || c == '#') && !pointDone) {
            // A number longer than its placeholders is not cut: the surplus digits go out at the
            // first placeholder. With "#.0", 1234.5 prints "123" here and "4" just below.
            if (intIndex == 0 && len > n) {
                for (int k = 0; k < len - n; ++k) {
                    emitDigit(intDigits[static_cast<std::size_t>(k)]);
                }
            }
            // Aligns the digits to the right. With four placeholders and the digits "12", j runs
            // from -2 to 1, so "0000" gives "0012" and "###0" gives "12".
            const int j = intIndex - (n - len);
            if (j >= 0 && j < len) {
                emitDigit(intDigits[static_cast<std::size_t>(j)]);
            } else if (intIndex >= firstZero) {
                emitDigit('0');
            }
            ++intIndex;
        } else if (c == '0' || c == '#') {
            if (fracIndex < static_cast<int>(frac.size())) {
                out += frac[static_cast<std::size_t>(fracIndex)];
            }
            ++fracIndex;
        } else if (c == '.' && !pointDone) {
            pointDone = true;
            // No integer placeholder has printed the integer part, so it goes out at the point,
            // without grouping: ".00" shows 12.5 as "12.50".
            if (n == 0) {
                for (const char d : intDigits) {
                    out += d;
                }
            }
            // The point depends on the trimmed fraction, so "0.##" shows 2 as "2" and not "2.".
            if (!frac.empty()) {
                out += fs.DecimalSeparator;
            }
        } else if (c == '.' || c == ',') {
            // A second point and the grouping flag print nothing.
        } else if (info.scientific && IsExponentAt(s, i)) {
            out += c;
            const char sign = s[i + 1];
            // A negative exponent shows its minus under either form; "E+" also marks the others
            // with a plus, "E-" leaves them bare.
            if (exponent < 0) {
                out += '-';
            } else if (sign == '+') {
                out += '+';
            }
            // At least one digit and at most four are padded; a larger exponent is still printed
            // whole.
            out += Pad(std::abs(exponent), std::min(std::max(info.expZeros, 1), 4));
            ++i;
            inExponent = true;
        } else {
            out += c;
        }
    }
    return out;
}

// Sections are for positive, negative and zero values in that order, and further ones are ignored.
// An empty second or third section falls back to the first.
std::string FormatNumber(const std::string& fmt, double value) {
    if (!std::isfinite(value)) {
        return FloatToStr(value).c_str();
    }
    if (fmt.empty()) {
        return FloatToStr(value).c_str();
    }
    const std::vector<std::string> sections = SplitSections(fmt);
    std::size_t index = 0;
    bool minus = value < 0;
    if (value < 0 && sections.size() >= 2 && !sections[1].empty()) {
        // A section for negative values brings its own sign, so the minus is dropped: "0;(0)"
        // shows -5 as "(5)".
        index = 1;
        minus = false;
    } else if (value == 0 && sections.size() >= 3 && !sections[2].empty()) {
        index = 2;
    }
    return FormatSection(sections[index], value, minus);
}

// Rounds to the given number of significant digits by writing the value in scientific form and
// reading it back: 1234.567 with precision 3 goes through "1.23e+03" to 1230. From 15 digits up
// the value goes to FloatToStr unrounded.
std::string GeneralText(double value, int precision) {
    if (precision >= 15 || precision <= 0) {
        return FloatToStr(value).c_str();
    }
    if (value == 0 || !std::isfinite(value)) {
        return FloatToStr(value).c_str();
    }
    char buf[64];
    const auto res =
        std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, precision - 1);
    double rounded = 0;
    std::from_chars(buf, res.ptr, rounded);
    return FloatToStr(rounded).c_str();
}

// Expects bare digits without a sign, since a sign would be counted as a digit when the groups are
// formed.
std::string Grouped(const std::string& integer) {
    std::string out;
    const int len = static_cast<int>(integer.size());
    for (int i = 0; i < len; ++i) {
        out += integer[static_cast<std::size_t>(i)];
        const int remaining = len - i - 1;
        if (remaining > 0 && remaining % 3 == 0) {
            out += FormatSettings.ThousandSeparator;
        }
    }
    return out;
}

// Gives the magnitude only; FloatToStrF puts the minus in front, and CurrencyText expresses it
// through its pattern.
std::string FixedText(double value, int digits, bool group) {
    digits = std::clamp(digits, 0, 18);
    std::string integer;
    std::string fraction;
    FixedDigits(value, digits, integer, fraction);
    if (integer.empty()) {
        integer.push_back('0');
    }
    std::string out = group ? Grouped(integer) : integer;
    if (digits > 0) {
        out += FormatSettings.DecimalSeparator;
        out += fraction;
    }
    return out;
}

std::string CurrencyText(double value, int digits) {
    const TFormatSettings& fs = FormatSettings;
    const std::string amount = FixedText(value, digits, true);
    const std::string cur = fs.CurrencyString.c_str();
    // Tests the rounded text rather than the value, so that -0.001 with two digits takes a
    // positive pattern and not a negative "0.00".
    bool zero = true;
    for (const char c : amount) {
        if (c >= '1' && c <= '9') {
            zero = false;
        }
    }
    // Patterns: "$" the currency string, "1" the amount.
    const char* pattern = nullptr;
    if (value >= 0 || zero) {
        static const char* const positive[4] = {"$1", "1$", "$ 1", "1 $"};
        // The mask keeps the index inside the table whatever number the settings hold; the
        // negative table is guarded the same way.
        pattern = positive[fs.CurrencyFormat & 3];
    } else {
        static const char* const negative[16] = {"($1)", "-$1",  "$-1",   "$1-",  "(1$)", "-1$",
                                                 "1-$",  "1$-",  "-1 $",  "-$ 1", "1 $-", "$ 1-",
                                                 "$ -1", "1- $", "($ 1)", "(1 $)"};
        pattern = negative[fs.NegCurrFormat & 15];
    }
    std::string out;
    // Walks the pattern and not the result, so a "$" or "1" inside the currency string is not
    // replaced again. NegCurrFormat 1 with "$" turns -5.5 into "-$5.50".
    for (const char* p = pattern; *p; ++p) {
        if (*p == '$') {
            out.append(cur);
        } else if (*p == '1') {
            out.append(amount);
        } else {
            out.push_back(*p);
        }
    }
    return out;
}

void AppendDateTime(std::string& out, std::string_view fmt, TDateTime value, int depth);

// Scans the whole format beforehand, because the marker may stand after the hour it affects, as in
// "h:nn am/pm". Quoted text does not count.
bool HasAmPm(std::string_view fmt) {
    char quote = 0;
    for (std::size_t i = 0; i < fmt.size(); ++i) {
        const char c = fmt[i];
        if (quote) {
            if (c == quote) {
                quote = 0;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (StartsWithIC(fmt, i, "am/pm") || StartsWithIC(fmt, i, "a/p") ||
                   StartsWithIC(fmt, i, "ampm")) {
            return true;
        }
    }
    return false;
}

// The depth bounds the nesting: codes that expand to a format from the settings do so below depth
// 2 and print nothing beyond, so a ShortDateFormat that contains "c" cannot recurse forever. A
// nested format looks for its own am/pm marker, independent of the outer one.
void AppendDateTime(std::string& out, std::string_view fmt, TDateTime value, int depth) {
    const TFormatSettings& fs = FormatSettings;
    int year = 0;
    int month = 0;
    int day = 0;
    DecodeDate(value, year, month, day);
    const int64_t ms = TimeMilliseconds(value);
    const int hour = static_cast<int>(ms / 3600000);
    const int minute = static_cast<int>(ms / 60000 % 60);
    const int second = static_cast<int>(ms / 1000 % 60);
    const int milli = static_cast<int>(ms % 1000);
    const bool twelve = HasAmPm(fmt);
    // Decides whether "m" means minutes or month. An hour code sets it and the next date or time
    // code clears it, while separators, literals and am/pm markers leave it alone: in "yyyy-mm-dd
    // hh:mm" the first "mm" is the month and the second the minutes.
    bool afterHour = false;
    std::size_t i = 0;
    while (i < fmt.size()) {
        const char c = fmt[i];
        const char u = Upper(c);
        std::size_t run = 1;
        // Counts repeats in either case. A code consumes no more than its longest form and the
        // rest starts a new code, so "yyyyyy" prints 2024 as "202424".
        while (i + run < fmt.size() && Upper(fmt[i + run]) == u) {
            ++run;
        }
        if (c == '"' || c == '\'') {
            std::size_t j = i + 1;
            while (j < fmt.size() && fmt[j] != c) {
                out += fmt[j];
                ++j;
            }
            // Steps over the closing mark. For an unclosed quote this lands past the end, which
            // ends the loop.
            i = j + 1;
            continue;
        }
        switch (u) {
        case 'C':
            if (depth < 2) {
                AppendDateTime(out, fs.ShortDateFormat.c_str(), value, depth + 1);
                // Midnight shows no time, so a pure date prints as a date alone.
                if (ms != 0) {
                    out += ' ';
                    AppendDateTime(out, fs.LongTimeFormat.c_str(), value, depth + 1);
                }
            }
            i += 1;
            afterHour = false;
            continue;
        case 'D':
            if (run == 1) {
                out += std::to_string(day);
            } else if (run == 2) {
                out += Pad(day, 2);
            } else if (run == 3) {
                // DayOfWeek counts from 1 for Sunday, while the name tables start at 0.
                out += fs.ShortDayNames[DayOfWeek(value) - 1].c_str();
            } else if (run == 4) {
                out += fs.LongDayNames[DayOfWeek(value) - 1].c_str();
            } else if (depth < 2) {
                AppendDateTime(out,
                               run == 5 ? fs.ShortDateFormat.c_str() : fs.LongDateFormat.c_str(),
                               value, depth + 1);
            }
            i += std::min<std::size_t>(run, 6);
            afterHour = false;
            continue;
        case 'M':
            // Three or more letters name the month even right after an hour.
            if (afterHour && run <= 2) {
                out += run == 1 ? std::to_string(minute) : Pad(minute, 2);
            } else if (run == 1) {
                out += std::to_string(month);
            } else if (run == 2) {
                out += Pad(month, 2);
            } else if (run == 3) {
                out += fs.ShortMonthNames[month - 1].c_str();
            } else {
                out += fs.LongMonthNames[month - 1].c_str();
            }
            i += std::min<std::size_t>(run, 4);
            afterHour = false;
            continue;
        case 'Y':
            out += run <= 2 ? Pad(year % 100, 2) : Pad(year, 4);
            i += std::min<std::size_t>(run, 4);
            afterHour = false;
            continue;
        case 'H': {
            int h = hour;
            if (twelve) {
                // On the 12-hour clock 0 and 12 both show as 12, and 13 as 1.
                h = hour % 12;
                if (h == 0) {
                    h = 12;
                }
            }
            out += run == 1 ? std::to_string(h) : Pad(h, 2);
            i += std::min<std::size_t>(run, 2);
            afterHour = true;
            continue;
        }
        case 'N':
            out += run == 1 ? std::to_string(minute) : Pad(minute, 2);
            i += std::min<std::size_t>(run, 2);
            afterHour = false;
            continue;
        case 'S':
            out += run == 1 ? std::to_string(second) : Pad(second, 2);
            i += std::min<std::size_t>(run, 2);
            afterHour = false;
            continue;
        case 'Z':
            out += run < 3 ? std::to_string(milli) : Pad(milli, 3);
            i += std::min<std::size_t>(run, 3);
            afterHour = false;
            continue;
        case 'T':
            if (depth < 2) {
                AppendDateTime(out,
                               run == 1 ? fs.ShortTimeFormat.c_str() : fs.LongTimeFormat.c_str(),
                               value, depth + 1);
            }
            i += std::min<std::size_t>(run, 2);
            afterHour = false;
            continue;
        case 'A':
            // The slashed markers print fixed letters in the case of their first letter, whereas
            // "ampm" takes its texts from the settings. An "a" that starts none of them is copied
            // as it is.
            if (StartsWithIC(fmt, i, "am/pm")) {
                const bool lower = fmt[i] == 'a';
                out += hour < 12 ? (lower ? "am" : "AM") : (lower ? "pm" : "PM");
                i += 5;
                continue;
            }
            if (StartsWithIC(fmt, i, "a/p")) {
                const bool lower = fmt[i] == 'a';
                out += hour < 12 ? (lower ? 'a' : 'A') : (lower ? 'p' : 'P');
                i += 3;
                continue;
            }
            if (StartsWithIC(fmt, i, "ampm")) {
                out += hour < 12 ? fs.TimeAMString.c_str() : fs.TimePMString.c_str();
                i += 4;
                continue;
            }
            out += c;
            i += 1;
            continue;
        case '/':
            out += fs.DateSeparator;
            i += 1;
            continue;
        case ':':
            out += fs.TimeSeparator;
            i += 1;
            continue;
        default:
            out += c;
            i += 1;
            continue;
        }
    }
}

} // namespace

AnsiString FormatFloat(const AnsiString& format, double value) {
    return AnsiString(
        FormatNumber(format.c_str() ? std::string(format.data(), format.size()) : "", value));
}

// The amount is an integer in ten-thousandths: 12345 stands for 1.2345. The conversion to double
// is exact up to a magnitude of 2^53; larger amounts may lose their last decimals.
AnsiString FormatCurr(const AnsiString& format, int64_t currency) {
    return FormatFloat(format, static_cast<double>(currency) / 10000.0);
}

// An empty format acts as "c". A serial outside the range throws before any text is built.
AnsiString FormatDateTime(const AnsiString& format, TDateTime value) {
    CheckDateRange(value);
    std::string out;
    AppendDateTime(out,
                   format.IsEmpty() ? std::string_view("c")
                                    : std::string_view(format.data(), format.size()),
                   value, 0);
    return AnsiString(out);
}

AnsiString FloatToStrF(double value, TFloatFormat format, int precision, int digits) {
    if (!std::isfinite(value)) {
        return FloatToStr(value);
    }
    precision = std::clamp(precision, 1, 18);
    std::string out;
    switch (format) {
    case ffGeneral:
        out = GeneralText(value, precision);
        break;
    // Precision is the number of significant digits and digits the least width of the exponent:
    // 1234.5 with 3 and 2 gives "1.23E+03".
    case ffExponent: {
        char buf[128];
        const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific,
                                       precision - 1);
        std::string text(buf, res.ptr);
        const std::size_t e = text.find('e');
        std::string mant = text.substr(0, e);
        for (char& ch : mant) {
            if (ch == '.') {
                ch = FormatSettings.DecimalSeparator;
            }
        }
        int x = 0;
        std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0),
                        text.data() + text.size(), x);
        out = mant;
        out.push_back('E');
        out.push_back(x < 0 ? '-' : '+');
        out.append(Pad(std::abs(x), std::clamp(digits, 0, 4)));
        break;
    }
    case ffFixed:
    case ffNumber:
        // A value with more integer digits than the precision allows is rounded to significant
        // digits instead: 12345.6 with precision 3 becomes 12300, with neither grouping nor fixed
        // decimals.
        if (std::fabs(value) >= std::pow(10.0, precision)) {
            out = GeneralText(value, precision);
        } else {
            out.clear();
            if (value < 0) {
                out.push_back('-');
            }
            out.append(FixedText(value, digits, format == ffNumber));
            // Removes the minus from a value that rounded to nothing, so -0.001 with two digits
            // reads "0.00".
            if (out.size() > 1 && out[0] == '-' &&
                out.find_first_of("123456789") == std::string::npos) {
                out.erase(0, 1);
            }
        }
        break;
    case ffCurrency:
        out = CurrencyText(value, digits);
        break;
    }
    return AnsiString(out);
}

// Precision 18 keeps ffFixed and ffNumber on their fixed layout, since a 64-bit amount divided by
// 10000 stays below 10^15.
AnsiString CurrToStrF(int64_t currency, TFloatFormat format, int digits) {
    return FloatToStrF(static_cast<double>(currency) / 10000.0, format, 18, digits);
}

AnsiString DateTimeToStr(TDateTime value) {
    CheckDateRange(value);
    std::string out;
    const double whole = std::trunc(value);
    const bool hasTime = TimeMilliseconds(value) != 0;
    // A time on day 0 prints without a date, unlike "c" in FormatDateTime: 0.5 gives the time
    // alone. Serial 0 itself has no time and prints its date, so the result is not left empty by
    // this choice.
    if (whole != 0 || !hasTime) {
        AppendDateTime(out, FormatSettings.ShortDateFormat.c_str(), value, 1);
    }
    if (hasTime) {
        if (!out.empty()) {
            out += ' ';
        }
        AppendDateTime(out, FormatSettings.LongTimeFormat.c_str(), value, 1);
    }
    return AnsiString(out);
}

// Rebuilds the text with "." as the decimal point, because from_chars knows no other, and then
// parses that copy. Surrounding spaces are allowed, grouping separators are not. On failure the
// value is left untouched.
bool TryStrToFloatLocale(const AnsiString& text, double& value) {
    std::string_view s(text.data(), text.size());
    while (!s.empty() && s.front() == ' ') {
        s.remove_prefix(1);
    }
    while (!s.empty() && s.back() == ' ') {
        s.remove_suffix(1);
    }
    const char sep = FormatSettings.DecimalSeparator;
    std::string c;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        c += s[i++];
    }
    int digits = 0;
    bool point = false;
    while (i < s.size()) {
        if (s[i] >= '0' && s[i] <= '9') {
            c += s[i];
            ++digits;
        } else if (s[i] == sep && !point) {
            point = true;
            c += '.';
        } else {
            break;
        }
        ++i;
    }
    if (digits == 0 && !point) {
        return false;
    }
    // A separator without digits reads as zero.
    if (digits == 0) {
        c += '0';
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        std::string e;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            e += s[i++];
        }
        int expDigits = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            e += s[i++];
            ++expDigits;
        }
        // An "e" without digits behind it is dropped, so "1e" and "1e+" both read as 1.
        if (expDigits > 0) {
            c += 'e';
            c += e;
        }
    }
    if (i != s.size()) {
        return false;
    }
    if (c == "+" || c == "-") {
        return false;
    }
    const char* begin = c.data() + (c[0] == '+' ? 1 : 0);
    double v = 0;
    const auto res = std::from_chars(begin, c.data() + c.size(), v);
    if (res.ec == std::errc::result_out_of_range) {
        // Beyond the range fails; an underflow reads as zero.
        const std::size_t e = c.find('e');
        // from_chars reports both ends of the range with the same error, so the exponent's sign
        // tells them apart: "1e-999" succeeds with 0 and "1e999" fails.
        if (e != std::string::npos && c.find('-', e) != std::string::npos) {
            value = 0;
            return true;
        }
        return false;
    }
    if (res.ec != std::errc() || res.ptr != c.data() + c.size() || !std::isfinite(v)) {
        return false;
    }
    value = v;
    return true;
}

// 2000 is a leap year, 1900 is not.
bool IsLeapYear(int year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) {
        return 0;
    }
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// The month is tested before DaysInMonth is asked for its length. On false the value keeps what it
// held. 1 January 1900 is day -25567 from 1970, which gives serial 2.
bool TryEncodeDate(int year, int month, int day, TDateTime& value) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month)) {
        return false;
    }
    value = static_cast<double>(
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
        kSerialOf1970);
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime value = 0;
    if (!TryEncodeDate(year, month, day, value)) {
        throw EConvertError("Invalid argument to date encode");
    }
    return value;
}

// Gives a fraction of a day below 1: 06:00 is 0.25. TimeMilliseconds rounds it back to the same
// millisecond.
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& value) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        msec < 0 || msec > 999) {
        return false;
    }
    value = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + msec) / 86400000.0;
    return true;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
    CheckDateRange(value);
    // Truncates toward zero to match TimeMilliseconds, which takes the fraction by magnitude:
    // -1.25 belongs to day -1, where a floor would give -2.
    const int64_t days = static_cast<int64_t>(std::trunc(value));
    CivilFromDays(days - kSerialOf1970, year, month, day);
}

// Needs no range check, as the day is not used; only an infinity or a NaN is refused.
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec) {
    if (!std::isfinite(value)) {
        throw EConvertError("Invalid argument to time decode");
    }
    const int64_t ms = TimeMilliseconds(value);
    hour = static_cast<int>(ms / 3600000);
    minute = static_cast<int>(ms / 60000 % 60);
    second = static_cast<int>(ms / 1000 % 60);
    msec = static_cast<int>(ms % 1000);
}

int DayOfWeek(TDateTime value) {
    CheckDateRange(value);
    const int64_t days = static_cast<int64_t>(std::trunc(value));
    // Day 0 is a Saturday.
    int64_t w = (days + 6) % 7;
    // The remainder keeps the sign of its operand: day -8 gives -2, which becomes 5 and thus 6, a
    // Friday, the same as day -1.
    if (w < 0) {
        w += 7;
    }
    return static_cast<int>(w) + 1;
}
