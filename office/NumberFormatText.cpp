/*
 * Turns a number or a text into the string a spreadsheet number format shows for it. Parse splits
 * the format at its semicolons, makes each section a token list and reads its condition;
 * NumberFormatText then picks a section by sign or condition and hands it the value's magnitude.
 * RenderDate writes sections with date codes, RenderNumber the others, passing fractions to
 * RenderFraction. Decimal work goes through Decimal and Round, which handle digits as text, so the
 * renderers share one rounding rule. No state is kept between calls but the constant tables.
 */
#include "office/NumberFormatText.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <system_error>
#include <vector>

namespace office {
namespace {

// Date covers times, AM/PM and elapsed codes as well. Denom is a denominator written as a number,
// as in "# ?/16"; one made of placeholders stays Digit. Colours and conditions get no token.
enum class TKind { Lit, Digit, Point, Comma, Percent, Exp, Slash, Denom, At, General, Date };

// An elapsed code's text is normalised while count keeps its length: "[HH]" becomes "[h]" with 2.
// AM/PM tokens keep their spelling and have count 0.
struct TToken {
    TKind kind;
    std::string text; // literal text, digit placeholder, "E+"/"E-", date code
    int count = 0;    // date code letters, or sub-second digits of a seconds code
};

using TSection = std::vector<TToken>;

char Lower(char ch) {
    // The cast is needed because std::tolower is undefined for negative char values, which bytes
    // above 127 can be.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
}

// A string that ends before the word does is no match, so callers need no length check.
bool StartsWithNoCase(const std::string& s, std::size_t at, const char* word) {
    for (std::size_t k = 0; word[k]; ++k) {
        if (at + k >= s.size() || Lower(s[at + k]) != Lower(word[k]))
            return false;
    }
    return true;
}

// Splits at ";" outside quotes, brackets and escapes.
std::vector<std::string> SplitSections(const std::string& format) {
    // Starting with one section means that an empty format still gives one, and a trailing ";"
    // gives an empty last one.
    std::vector<std::string> sections(1);
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char ch = format[i];
        if (ch == '"') {
            const std::size_t end = format.find('"', i + 1);
            // An unclosed quote takes the rest of the format. The quotes are kept, because
            // Tokenize and ConditionOf scan the raw section again.
            const std::size_t stop = end == std::string::npos ? format.size() : end + 1;
            sections.back() += format.substr(i, stop - i);
            i = stop - 1;
        } else if (ch == '[') {
            const std::size_t end = format.find(']', i + 1);
            const std::size_t stop = end == std::string::npos ? format.size() : end + 1;
            sections.back() += format.substr(i, stop - i);
            i = stop - 1;
        } else if ((ch == '\\' || ch == '_' || ch == '*') && i + 1 < format.size()) {
            // The escaped character is copied along, so the semicolon in "0\;0" does not split.
            sections.back() += format.substr(i, 2);
            ++i;
        } else if (ch == ';') {
            sections.emplace_back();
        } else {
            sections.back() += ch;
        }
    }
    return sections;
}

// Joins neighbouring literals, so a run of plain characters becomes one token.
void AddLiteral(TSection& out, const std::string& text) {
    if (!out.empty() && out.back().kind == TKind::Lit)
        out.back().text += text;
    else
        out.push_back({TKind::Lit, text});
}

// Each branch leaves i on the last character it used, and the loop steps past it. The order of the
// tests matters: AM/PM must come before the single letters, or its M would be taken for a month or
// minute code.
TSection Tokenize(const std::string& s) {
    TSection out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char ch = s[i];
        const char lower = Lower(ch);
        if (ch == '"') {
            const std::size_t end = s.find('"', i + 1);
            // Without a closing quote the literal runs to the end, and setting i to the size ends
            // the loop.
            const std::size_t stop = end == std::string::npos ? s.size() : end;
            AddLiteral(out, s.substr(i + 1, stop - i - 1));
            i = stop;
        } else if (ch == '\\') {
            if (i + 1 < s.size())
                AddLiteral(out, s.substr(++i, 1));
        } else if (ch == '_') {
            // Room the width of the next character: one space.
            ++i;
            AddLiteral(out, " ");
        } else if (ch == '*') {
            // Fill to the column's width: a text of no width has none.
            ++i;
        } else if (ch == '[') {
            const std::size_t end = s.find(']', i + 1);
            const std::size_t stop = end == std::string::npos ? s.size() : end;
            // The text between the brackets; for a currency symbol such as "[$EUR-407]" the part
            // between "$" and "-" is shown, here "EUR".
            const std::string inner = s.substr(i + 1, stop - i - 1);
            i = stop;
            const char first = inner.empty() ? '\0' : Lower(inner[0]);
            // All letters must be the same one: "[mm]" is elapsed minutes, while "[Magenta]"
            // starts with m but is a colour and shows nothing.
            const bool elapsed =
                (first == 'h' || first == 'm' || first == 's') &&
                std::all_of(inner.begin(), inner.end(), [&](char c) { return Lower(c) == first; });
            if (elapsed) {
                out.push_back(
                    {TKind::Date, std::string("[") + first + "]", static_cast<int>(inner.size())});
            } else if (first == '$') {
                // A currency symbol with its locale: the symbol shows.
                AddLiteral(out, inner.substr(1, inner.find('-') == std::string::npos
                                                    ? std::string::npos
                                                    : inner.find('-') - 1));
            }
            // Colours and conditions show nothing.
        } else if (StartsWithNoCase(s, i, "General")) {
            out.push_back({TKind::General, ""});
            // Six, not seven: the loop's own step passes the last letter.
            i += 6;
        } else if (StartsWithNoCase(s, i, "AM/PM")) {
            // The spelling is kept, because RenderDate cuts its output from it: "am/pm" shows "pm"
            // and "AM/PM" shows "PM".
            out.push_back({TKind::Date, s.substr(i, 5), 0});
            i += 4;
        } else if (StartsWithNoCase(s, i, "A/P")) {
            out.push_back({TKind::Date, s.substr(i, 3), 0});
            i += 2;
        } else if (lower == 'y' || lower == 'm' || lower == 'd' || lower == 'h' || lower == 's') {
            // A run of one letter in either case is a single code, so "mmmm" becomes "m" with
            // count 4.
            std::size_t j = i;
            while (j < s.size() && Lower(s[j]) == lower)
                ++j;
            out.push_back({TKind::Date, std::string(1, lower), static_cast<int>(j - i)});
            i = j - 1;
        } else if (ch == '0' || ch == '#' || ch == '?') {
            out.push_back({TKind::Digit, std::string(1, ch)});
        } else if (ch >= '1' && ch <= '9' && !out.empty() && out.back().kind == TKind::Slash) {
            // Digits count as a denominator only right after a slash; elsewhere 1 to 9 are literal
            // text. One starting with 0 is read as placeholders.
            std::size_t j = i;
            while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])))
                ++j;
            out.push_back({TKind::Denom, s.substr(i, j - i)});
            i = j - 1;
        } else if (ch == '.') {
            out.push_back({TKind::Point, "."});
        } else if (ch == ',') {
            out.push_back({TKind::Comma, ","});
        } else if (ch == '%') {
            out.push_back({TKind::Percent, "%"});
        } else if (lower == 'e' && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-')) {
            // Keeps the letter's case and the sign, which decides whether a positive exponent
            // shows "+".
            out.push_back({TKind::Exp, s.substr(i, 2)});
            ++i;
        } else if (ch == '/') {
            out.push_back({TKind::Slash, "/"});
        } else if (ch == '@') {
            out.push_back({TKind::At, "@"});
        } else {
            AddLiteral(out, std::string(1, ch));
        }
    }
    return out;
}

bool Has(const TSection& section, TKind kind) {
    return std::any_of(section.begin(), section.end(),
                       [kind](const TToken& t) { return t.kind == kind; });
}

// A number as at most 15 significant decimal digits: `digits` with the
// decimal point after `point` of them (point may be negative or beyond).
struct TDecimal {
    // 123.45 is "123450000000000" with point 3; 0.00123 is "123000000000000" with point -2,
    // meaning two zeros between the decimal point and the digits.
    std::string digits;
    int point = 1;
};

// Drops the sign. Limiting the value to 15 digits also removes binary noise: 1.005 is stored
// slightly below that, yet prints as 1.00500000000000, so Round makes it 1.01 at two decimals.
TDecimal Decimal(double x) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.14e", std::fabs(x));
    TDecimal d;
    // The first digit, then the 14 after the decimal point at buffer[1].
    d.digits = std::string(1, buffer[0]) + std::string(buffer + 2, 14);
    // The exponent counts from the first digit, point from before it, hence the 1: 123.45 prints
    // as e+02 and gets point 3.
    d.point = std::atoi(std::strchr(buffer, 'e') + 1) + 1;
    return d;
}

// Integer digits (no leading zeros, empty for zero) and exactly `decimals`
// fraction digits, rounded half away from zero on the decimal digits.
std::pair<std::string, std::string> Round(const TDecimal& d, int decimals) {
    std::string whole;
    std::string fraction;
    const int n = static_cast<int>(d.digits.size());
    // Lay the digits out around the decimal point, adding zeros where it lies beyond them on
    // either side.
    if (d.point > 0) {
        whole = d.digits.substr(0, static_cast<std::size_t>(std::min(d.point, n)));
        if (d.point > n)
            whole += std::string(static_cast<std::size_t>(d.point - n), '0');
        if (d.point < n)
            fraction = d.digits.substr(static_cast<std::size_t>(d.point));
    } else {
        fraction = std::string(static_cast<std::size_t>(-d.point), '0') + d.digits;
    }
    // Only the first dropped digit decides. As the sign is gone, rounding 5 up here is rounding
    // away from zero.
    const bool up = static_cast<int>(fraction.size()) > decimals &&
                    fraction[static_cast<std::size_t>(decimals)] >= '5';
    // Cuts the surplus digits or pads with zeros. The test for rounding up had to read the dropped
    // digit first.
    fraction.resize(static_cast<std::size_t>(decimals), '0');
    std::string all = whole + fraction;
    // The carry runs through both parts as one string. 9.996 at two decimals is "999"; all nines
    // turn to zeros, a 1 goes in front, and "1000" splits into "10" and "00". An empty string, as
    // for 0.6 at no decimals, becomes "1".
    if (up) {
        int k = static_cast<int>(all.size()) - 1;
        while (k >= 0 && all[static_cast<std::size_t>(k)] == '9')
            all[static_cast<std::size_t>(k--)] = '0';
        if (k < 0)
            all.insert(all.begin(), '1');
        else
            ++all[static_cast<std::size_t>(k)];
    }
    // Split from the right, so that a digit added by the carry falls to the whole part.
    whole = all.substr(0, all.size() - static_cast<std::size_t>(decimals));
    fraction = all.substr(whole.size());
    // For all zeros the search gives npos, and min turns that into the whole length: zero leaves
    // an empty string, which "#" shows as nothing.
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
    return {whole, fraction};
}

std::string TrimZeros(std::string s) {
    // Without a decimal point the zeros count, so "100" is returned as it is.
    if (s.find('.') == std::string::npos)
        return s;
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    return s;
}

// The general number form of a standard-width column: at most 11 characters.
std::string General(double x) {
    // Zero is below the fixed range and would otherwise be written with an exponent; negative zero
    // compares equal and loses its sign.
    if (x == 0)
        return "0";
    const std::string sign = x < 0 ? "-" : "";
    const double a = std::fabs(x);
    if (a < 1e11 && a >= 1e-9) {
        // Drops decimals until the text, sign included, fits 11 characters: 1234.56789 first fits
        // with six, as "1234.567890", and is trimmed to "1234.56789".
        for (int decimals = 10; decimals >= 0; --decimals) {
            const auto [whole, fraction] = Round(Decimal(a), decimals);
            const std::string text =
                sign + (whole.empty() ? "0" : whole) + (decimals ? "." + fraction : "");
            // With no decimals left the text is taken even when longer, as -12345678901 is with
            // its 12 characters.
            if (text.size() <= 11 || decimals == 0) {
                const std::string trimmed = TrimZeros(text);
                // Fitting the width can round the value away: -0.000000001 fits only as
                // "-0.00000000", so it leaves the loop and becomes "-1E-09".
                if (trimmed != "0" && trimmed != "-0")
                    return trimmed;
                break;
            }
        }
    }
    TDecimal d = Decimal(a);
    int exponent = d.point - 1;
    // Five decimals are the most that fit: "1.23457E+11" has 11 characters, and a minus sign costs
    // one decimal, giving "-1.2346E+11".
    for (int decimals = 5; decimals >= 0; --decimals) {
        TDecimal m = d;
        // Puts the decimal point after the first digit; the true scale stays in exponent.
        m.point = 1;
        auto [whole, fraction] = Round(m, decimals);
        int e = exponent;
        if (whole.size() > 1) { // 9.99999 rounded up to 10
            whole = "1";
            fraction = std::string(static_cast<std::size_t>(decimals), '0');
            ++e;
        }
        char tail[16];
        std::snprintf(tail, sizeof tail, "E%c%02d", e < 0 ? '-' : '+', std::abs(e));
        const std::string mantissa = TrimZeros(whole + (decimals ? "." + fraction : ""));
        const std::string text = sign + mantissa + tail;
        if (text.size() <= 11 || decimals == 0)
            return text;
    }
    return sign + "0";
}

// Digits set into placeholders, right-aligned: the leftmost placeholder takes
// any digits beyond them; "0" pads with a zero, "?" with a space, "#" not at all.
std::vector<std::string> FillWhole(const std::vector<char>& holders, const std::string& digits) {
    // One string per placeholder, in their order. Holders "000" with digits "12345" give "123",
    // "4" and "5". With no placeholders the result is empty and the digits are left to the caller.
    std::vector<std::string> out(holders.size());
    const std::size_t n = holders.size();
    for (std::size_t j = 0; j < n; ++j) {
        const std::size_t at = n - 1 - j;
        if (j < digits.size())
            out[at] = std::string(1, digits[digits.size() - 1 - j]);
        else if (holders[at] == '0')
            out[at] = "0";
        else if (holders[at] == '?')
            out[at] = " ";
    }
    // The first slot takes its own digit again along with the surplus ones.
    if (n > 0 && digits.size() > n)
        out[0] = digits.substr(0, digits.size() - n + 1);
    return out;
}

// The text may hold spaces from "?" placeholders, so only digits are counted. A comma follows a
// digit when a multiple of three digits is still to come: "1234567" becomes "1,234,567", and a
// padded "0005" becomes "0,005".
std::string Group(const std::string& text) {
    std::string out;
    const std::size_t digits =
        static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c)) != 0;
        }));
    std::size_t seen = 0;
    for (char c : text) {
        out += c;
        if (std::isdigit(static_cast<unsigned char>(c)) && ++seen < digits &&
            (digits - seen) % 3 == 0)
            out += ',';
    }
    return out;
}

// x is the magnitude and negative asks for a minus sign; the section must hold a slash. 2.5 in "#
// ?/?" splits into 2 and 0.5, finds 1/2 and gives "2 1/2".
std::string RenderFraction(const TSection& s, double x, bool negative) {
    const std::size_t slash = static_cast<std::size_t>(
        std::find_if(s.begin(), s.end(), [](const TToken& t) { return t.kind == TKind::Slash; }) -
        s.begin());
    // The numerator's placeholders run up to the slash; whole-number ones
    // stand before them, apart.
    std::size_t numFirst = slash;
    while (numFirst > 0 && s[numFirst - 1].kind == TKind::Digit)
        --numFirst;
    std::vector<std::size_t> wholeAt;
    for (std::size_t k = 0; k < numFirst; ++k) {
        if (s[k].kind == TKind::Digit)
            wholeAt.push_back(k);
    }
    std::size_t denEnd = slash + 1;
    // Zero means that the denominator is free; a Denom token starts with 1 to 9, so it is never
    // zero.
    long long fixed = 0;
    if (denEnd < s.size() && s[denEnd].kind == TKind::Denom) {
        fixed = std::atoll(s[denEnd].text.c_str());
        ++denEnd;
    } else {
        while (denEnd < s.size() && s[denEnd].kind == TKind::Digit)
            ++denEnd;
    }
    const int denHolders = static_cast<int>(denEnd - slash - 1);
    const bool withWhole = !wholeAt.empty();
    // Without whole-number placeholders the entire value goes into the fraction, so "?/?" shows
    // 2.5 as "5/2".
    double whole = withWhole ? std::floor(x) : 0;
    const double part = x - whole;
    long long num = 0;
    long long den = 1;
    if (fixed > 0) {
        den = fixed;
        num = std::llround(part * static_cast<double>(den));
    } else {
        // One more than the largest denominator tried: 10 for one placeholder, 100 for two. The
        // max gives a slash without placeholders one digit.
        long long most = 1;
        for (int k = 0; k < std::max(1, denHolders); ++k)
            most *= 10;
        // Larger than any error that can occur, so the first denominator is accepted.
        double best = 2;
        for (long long d = 1; d < most; ++d) {
            const long long n = std::llround(part * static_cast<double>(d));
            const double error = std::fabs(part - static_cast<double>(n) / static_cast<double>(d));
            // The margin stops rounding noise from replacing a fraction by an equal one with
            // larger numbers: 1/2 stays ahead of 2/4. For 0.3 with one digit the winner is 2/7.
            if (error < best - 1e-12) {
                best = error;
                num = n;
                den = d;
            }
        }
    }
    // The fraction rounded up to one: 2.98 in "# ?/16" gives 16/16 and is shown as 3.
    if (withWhole && num == den) {
        whole += 1;
        num = 0;
    }
    // A zero whole part is passed on as no digits, so "#" shows nothing and "0" still pads.
    const std::string wholeDigits =
        whole > 0 ? std::to_string(static_cast<long long>(whole)) : std::string();
    std::string out = negative ? "-" : "";
    if (withWhole) {
        std::vector<char> holders;
        for (std::size_t k : wholeAt)
            holders.push_back(s[k].text[0]);
        // With no fraction left the whole number shows even when zero.
        const auto filled = FillWhole(holders, num == 0 && wholeDigits.empty() ? "0" : wholeDigits);
        // Literals before the last whole-number placeholder are written here; later ones go into
        // the fraction's text, so that they are blanked along with it.
        for (std::size_t k = 0, h = 0; k < numFirst; ++k) {
            if (s[k].kind == TKind::Digit)
                out += filled[h++];
            else if (s[k].kind == TKind::Lit && k < wholeAt.back())
                out += s[k].text;
        }
    }
    // The text between the whole number and the denominator's end.
    std::string fraction;
    const std::size_t from = withWhole ? wholeAt.back() + 1 : 0;
    for (std::size_t k = from; k < numFirst; ++k) {
        if (s[k].kind == TKind::Lit)
            fraction += s[k].text;
    }
    std::vector<char> numHolders;
    for (std::size_t k = numFirst; k < slash; ++k)
        numHolders.push_back(s[k].text[0]);
    std::string numText;
    for (const auto& piece : FillWhole(numHolders, std::to_string(num)))
        numText += piece;
    std::string denText = std::to_string(den);
    if (fixed == 0) {
        for (std::size_t k = slash + 1 + denText.size(); k < denEnd; ++k) {
            if (s[k].text[0] == '?')
                denText += ' ';
            else if (s[k].text[0] == '0')
                denText.insert(denText.begin(), '0');
        }
    }
    fraction += numText + "/" + denText;
    // Spaces of the same width keep columns aligned: 3 in "# ?/?" is "3" and four spaces.
    if (withWhole && num == 0)
        fraction = std::string(fraction.size(), ' ');
    out += fraction;
    for (std::size_t k = denEnd; k < s.size(); ++k) {
        if (s[k].kind == TKind::Lit)
            out += s[k].text;
    }
    return out;
}

// value is the magnitude; the caller decides through negative whether a minus sign is written. The
// steps depend on each other: percent and scaling commas change x before its digits are taken, and
// the digits are rounded before they are dealt out to the placeholders.
std::string RenderNumber(const TSection& s, double value, bool negative) {
    if (Has(s, TKind::General)) {
        std::string out = negative ? "-" : "";
        for (const TToken& t : s) {
            if (t.kind == TKind::General)
                out += General(value);
            else if (t.kind == TKind::Lit)
                out += t.text;
        }
        return out;
    }
    const bool hasDigit = Has(s, TKind::Digit);
    // A slash without any placeholder is printed as plain text by the loop at the end.
    if (Has(s, TKind::Slash) && hasDigit)
        return RenderFraction(s, value, negative);

    double x = value;
    // Each percent sign multiplies by 100, wherever it stands in the section.
    for (const TToken& t : s) {
        if (t.kind == TKind::Percent)
            x *= 100;
    }
    // Where the mantissa ends, where its decimal point stands, which commas
    // group thousands and which scale by a thousand.
    std::size_t expAt = s.size();
    for (std::size_t k = 0; k < s.size(); ++k) {
        if (s[k].kind == TKind::Exp) {
            expAt = k;
            break;
        }
    }
    // Without a decimal point this stays at the mantissa's end, so all its placeholders count as
    // whole-number ones.
    std::size_t pointAt = expAt;
    for (std::size_t k = 0; k < expAt; ++k) {
        if (s[k].kind == TKind::Point) {
            pointAt = k;
            break;
        }
    }
    // The section's size stands for no digit at all.
    std::size_t lastDigit = s.size();
    for (std::size_t k = 0; k < expAt; ++k) {
        if (s[k].kind == TKind::Digit)
            lastDigit = k;
    }
    std::vector<bool> scaling(s.size(), false);
    bool grouping = false;
    if (lastDigit != s.size()) {
        // Commas directly after the last mantissa digit divide by a thousand each: 1500000 in
        // "0.0,," shows 1.5.
        for (std::size_t k = lastDigit + 1; k < expAt && s[k].kind == TKind::Comma; ++k) {
            scaling[k] = true;
            x /= 1000;
        }
        bool digitBefore = false;
        // One comma between whole-number placeholders switches grouping on for the whole number,
        // wherever it stands among them, as in "#,##0".
        for (std::size_t k = 0; k < pointAt; ++k) {
            if (s[k].kind == TKind::Digit)
                digitBefore = true;
            else if (s[k].kind == TKind::Comma && !scaling[k] && digitBefore && k < lastDigit)
                grouping = true;
        }
    }
    std::vector<char> wholeHolders;
    std::vector<char> fractionHolders;
    std::vector<char> expHolders;
    // Sorts the placeholders by where they stand. The loop at the end walks the tokens in the same
    // order, so its counters match these lists.
    for (std::size_t k = 0; k < s.size(); ++k) {
        if (s[k].kind != TKind::Digit)
            continue;
        (k < pointAt ? wholeHolders
         : k < expAt ? fractionHolders
                     : expHolders)
            .push_back(s[k].text[0]);
    }
    const int decimals = static_cast<int>(fractionHolders.size());
    TDecimal d = Decimal(x);
    int exponent = 0;
    std::pair<std::string, std::string> rounded;
    if (expAt < s.size()) {
        // The exponent is a multiple of the count of whole-number placeholders.
        const int step = std::max<int>(1, static_cast<int>(wholeHolders.size()));
        const bool zero = x == 0;
        const int e = zero ? 0 : d.point - 1;
        // The division is floored to work below zero too. In "##0.0E+0" 12345 has e = 4 and
        // exponent 3, giving 12.3E+3; 0.012 has e = -2 and exponent -3, giving 12.0E-3, where
        // integer division would have given 0.
        exponent = static_cast<int>(std::floor(static_cast<double>(e) / step)) * step;
        TDecimal m = d;
        m.point = d.point - exponent;
        rounded = Round(m, decimals);
        // Rounding may add a digit too many: 999.96 in "##0.0E+0" becomes 1000.0, so the exponent
        // goes up to 3 and the original digits are rounded again, giving 1.0E+3.
        if (!zero && static_cast<int>(rounded.first.size()) > step) {
            exponent += step;
            m.point = d.point - exponent;
            rounded = Round(m, decimals);
        }
    } else {
        rounded = Round(d, decimals);
    }
    const auto& [wholeDigits, fractionDigits] = rounded;
    auto wholeText = FillWhole(wholeHolders, wholeDigits);
    // Commas go in after padding, so that filled zeros are grouped too. The result sits in the
    // first slot, and the others stay as empty strings because the output loop still takes one per
    // placeholder.
    if (grouping) {
        std::string joined;
        for (const auto& piece : wholeText)
            joined += piece;
        wholeText.assign(wholeText.size(), std::string());
        if (!wholeText.empty())
            wholeText[0] = Group(joined);
    }
    // Trailing zeros of the fraction: "#" drops them, "?" shows spaces.
    std::vector<std::string> fractionText(fractionHolders.size());
    bool trailing = true;
    for (std::size_t j = fractionHolders.size(); j-- > 0;) {
        const char digit = fractionDigits[j];
        if (trailing && digit == '0' && fractionHolders[j] != '0') {
            fractionText[j] = fractionHolders[j] == '?' ? " " : "";
        } else {
            trailing = false;
            fractionText[j] = std::string(1, digit);
        }
    }
    // Padded to the number of exponent placeholders, so 5 in "E+00" shows "05". A longer exponent
    // is not cut.
    std::string expDigits = std::to_string(std::abs(exponent));
    if (expDigits.size() < expHolders.size())
        expDigits.insert(0, expHolders.size() - expDigits.size(), '0');

    std::string out = negative ? "-" : "";
    std::size_t wi = 0;
    std::size_t fi = 0;
    bool expDone = false;
    for (std::size_t k = 0; k < s.size(); ++k) {
        const TToken& t = s[k];
        switch (t.kind) {
        case TKind::Digit:
            if (k < pointAt) {
                out += wholeText[wi++];
            } else if (k < expAt) {
                out += fractionText[fi++];
            } else if (!expDone) {
                // The first exponent placeholder writes the entire exponent and the rest write
                // nothing.
                out += expDigits;
                expDone = true;
            }
            break;
        case TKind::Point:
            if (k == pointAt) {
                // With no placeholder before the point nothing has shown the whole digits yet:
                // 12.5 in ".00" is "12.50", while 0.5 is ".50".
                if (wholeHolders.empty())
                    out += wholeDigits;
                out += ".";
            } else {
                out += ".";
            }
            break;
        case TKind::Comma:
            // Commas that scale or group have done their work; any other is text.
            if (!scaling[k] && !(grouping && k < pointAt))
                out += ",";
            break;
        case TKind::Exp:
            out += t.text[0];
            // A negative exponent shows its minus sign with either spelling; "E-" leaves a
            // positive one unsigned.
            if (exponent < 0)
                out += '-';
            else if (t.text[1] == '+')
                out += '+';
            break;
        case TKind::Percent:
        case TKind::Slash:
        case TKind::Denom:
        case TKind::Lit:
            out += t.text;
            break;
        default:
            break;
        }
    }
    return out;
}

const char* const kMonths[] = {"January",   "February", "March",    "April",
                               "May",       "June",     "July",     "August",
                               "September", "October",  "November", "December"};
const char* const kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                             "Thursday", "Friday", "Saturday"};

// Pads but never cuts, so 123 elapsed hours in "[hh]" stay "123".
std::string Pad2(long long v) {
    return (v < 10 ? "0" : "") + std::to_string(v);
}

// A day serial as a calendar date. Serial 1 is 1900-01-01 and serial 60 the
// 1900-02-29 the serial calendar counts; serial 0 is day 0 of January 1900.
void SerialDate(long long serial, int& year, int& month, int& day) {
    // Up to serial 60 the date is read off directly, since February 29 does not exist in the real
    // calendar and the arithmetic below could not produce it: 60 - 31 = 29.
    if (serial < 61) {
        year = 1900;
        month = serial <= 31 ? 1 : 2;
        day = static_cast<int>(serial <= 31 ? serial : serial - 31);
        return;
    }
    // Days since 1970-01-01; serial 25569 is that day.
    long long z = serial - 25569 + 719468;
    // Counts in 400-year eras of 146097 days, with years starting on March 1 so that the leap day
    // comes last. Serial 61 gives z = 693960, era 4 and day 109572 of it, then year 300 and day 0
    // of that year: 1900-03-01.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // mp counts months from March, so 10 and 11 are January and February. They belong to the next
    // calendar year, which the line below adds.
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

std::string RenderDate(const TSection& s, double value) {
    // Serials before day 0 or past 9999-12-31 have no date.
    if (value < 0 || value >= 2958466)
        return std::string(8, '#');
    // A first pass over the tokens finds what must be known before any output: the precision to
    // round to, and whether hours run to 12.
    int subDigits = 0;
    bool twelveHour = false;
    for (std::size_t k = 0; k < s.size(); ++k) {
        if (s[k].kind == TKind::Date && (s[k].text[0] == 'a' || s[k].text[0] == 'A'))
            twelveHour = true;
        if (s[k].kind == TKind::Point && k > 0 && s[k - 1].kind == TKind::Date &&
            (s[k - 1].text == "s" || s[k - 1].text == "[s]")) {
            int n = 0;
            while (k + 1 + n < s.size() && s[k + 1 + n].kind == TKind::Digit &&
                   s[k + 1 + n].text == "0")
                ++n;
            // Milliseconds are the finest unit, so three zeros after the seconds' point count at
            // most.
            subDigits = std::min(3, n);
        }
    }
    long long unit = 1000;
    for (int k = 0; k < subDigits; ++k)
        unit /= 10;
    // Rounds the whole value once to the smallest unit shown, before it is split. A carry then
    // runs through to the date: 0.9999999 in whole seconds becomes day 1 at 0:00:00, not 23:59:60.
    const long long ms = std::llround(value * 86400000.0 / static_cast<double>(unit)) * unit;
    const long long serial = ms / 86400000;
    const long long time = ms % 86400000;
    int year = 0;
    int month = 0;
    int day = 0;
    SerialDate(serial, year, month, day);
    // Index 0 is Sunday. Serial 61, 1900-03-01, gives 67 % 7 = 4, a Thursday.
    const int weekday = static_cast<int>((serial + 6) % 7);
    const long long hour = time / 3600000;
    const long long minute = time / 60000 % 60;
    const long long second = time / 1000 % 60;

    // "m" is the minute right after an hour or right before a second.
    auto isMinute = [&](std::size_t k) {
        // Three or more letters are always a month name.
        if (s[k].count > 2)
            return false;
        // Only the nearest date code on each side counts, with literals skipped: "h:mm" and
        // "mm:ss" hold minutes, "m/d/yyyy" a month. AM/PM between an hour and "m" hides the hour.
        for (std::size_t j = k; j-- > 0;) {
            if (s[j].kind != TKind::Date)
                continue;
            if (s[j].text == "h" || s[j].text == "[h]")
                return true;
            break;
        }
        for (std::size_t j = k + 1; j < s.size(); ++j) {
            if (s[j].kind != TKind::Date)
                continue;
            return s[j].text == "s" || s[j].text == "[s]";
        }
        return false;
    };

    std::string out;
    for (std::size_t k = 0; k < s.size(); ++k) {
        const TToken& t = s[k];
        if (t.kind == TKind::Point && k > 0 && s[k - 1].kind == TKind::Date &&
            (s[k - 1].text == "s" || s[k - 1].text == "[s]") && subDigits > 0) {
            char buffer[8];
            // Three digits with leading zeros, of which the first subDigits are shown. The
            // rounding above has already made the others zero.
            std::snprintf(buffer, sizeof buffer, "%03lld", time % 1000);
            out += "." + std::string(buffer, static_cast<std::size_t>(subDigits));
            // Steps over the placeholders just written, which would otherwise appear as literal
            // zeros.
            k += static_cast<std::size_t>(subDigits);
            while (k + 1 < s.size() && s[k + 1].kind == TKind::Digit)
                ++k; // sub-second digits beyond milliseconds show nothing
            continue;
        }
        if (t.kind != TKind::Date) {
            // Other tokens print their own text, so separators such as "/", "." and "," show as
            // written.
            if (t.kind != TKind::General && t.kind != TKind::At)
                out += t.text;
            continue;
        }
        const char code = t.text[0];
        if (code == 'a' || code == 'A') {
            // The half is cut out of the token itself: positions 0 and 3 of "AM/PM", 0 and 2 of
            // "A/P".
            const bool pm = hour >= 12;
            if (t.text.size() == 5)
                out += t.text.substr(pm ? 3 : 0, 2);
            else
                out += t.text.substr(pm ? 2 : 0, 1);
        } else if (t.text == "[h]") {
            // Elapsed codes count from the full value, days included: 1.5 in "[h]" is 36.
            const long long v = ms / 3600000;
            out += t.count >= 2 ? Pad2(v) : std::to_string(v);
        } else if (t.text == "[m]") {
            const long long v = ms / 60000;
            out += t.count >= 2 ? Pad2(v) : std::to_string(v);
        } else if (t.text == "[s]") {
            const long long v = ms / 1000;
            out += t.count >= 2 ? Pad2(v) : std::to_string(v);
        } else if (code == 'y') {
            // One or two letters give the last two digits of the year, more give it in full.
            out += t.count <= 2 ? Pad2(year % 100) : std::to_string(year);
        } else if (code == 'd') {
            out += t.count == 1   ? std::to_string(day)
                   : t.count == 2 ? Pad2(day)
                   : t.count == 3 ? std::string(kDays[weekday], 3)
                                  : std::string(kDays[weekday]);
        } else if (code == 'h') {
            long long h = hour;
            // Hours 0 and 12 both show as 12, and 13 as 1.
            if (twelveHour)
                h = h % 12 == 0 ? 12 : h % 12;
            out += t.count >= 2 ? Pad2(h) : std::to_string(h);
        } else if (code == 's') {
            out += t.count >= 2 ? Pad2(second) : std::to_string(second);
        } else if (code == 'm') {
            if (isMinute(k)) {
                out += t.count >= 2 ? Pad2(minute) : std::to_string(minute);
            } else {
                // From three letters on: "Jan" for three, "January" for four, the first letter for
                // five or more.
                const char* name = kMonths[month - 1];
                out += t.count == 1   ? std::to_string(month)
                       : t.count == 2 ? Pad2(month)
                       : t.count == 3 ? std::string(name, 3)
                       : t.count == 4 ? std::string(name)
                                      : std::string(name, 1);
            }
        }
    }
    return out;
}

// A section's "[>=100]"-like condition: the values it takes.
struct TCondition {
    // None means that no condition was written and holds for any value.
    enum TOp { None, Less, LessEqual, Equal, NotEqual, GreaterEqual, Greater } op = None;
    double limit = 0;

    bool Holds(double v) const {
        switch (op) {
        case Less:
            return v < limit;
        case LessEqual:
            return v <= limit;
        case Equal:
            return v == limit;
        case NotEqual:
            return v != limit;
        case GreaterEqual:
            return v >= limit;
        case Greater:
            return v > limit;
        default:
            return true;
        }
    }
    bool TakesAllFromZero() const {
        // True for "[>=0]" or "[>-5]", but not for "[>0]", which leaves zero out.
        return (op == GreaterEqual && limit <= 0) || (op == Greater && limit < 0);
    }
    // A section that takes no positive number writes its own sign, as the
    // negative section of a plain format does.
    bool OnlyNegative() const {
        // "[<0]" and "[<=-1]" qualify; "[<=0]" does not, because it takes zero as well.
        return (op == Less && limit <= 0) || (op == LessEqual && limit < 0) ||
               (op == Equal && limit < 0);
    }
};

// The first bracket of `raw` that starts with a comparison; a limit that is
// not a number makes no condition.
TCondition ConditionOf(const std::string& raw) {
    // Skips quotes and escapes as SplitSections does, so a bracket inside them is not read as a
    // condition.
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '"') {
            const std::size_t end = raw.find('"', i + 1);
            if (end == std::string::npos)
                break;
            i = end;
        } else if (raw[i] == '\\' || raw[i] == '_' || raw[i] == '*') {
            ++i;
        } else if (raw[i] == '[') {
            const std::size_t end = raw.find(']', i + 1);
            if (end == std::string::npos)
                break;
            const std::string inner = raw.substr(i + 1, end - i - 1);
            i = end;
            // The two-character operators stand first: "<" would also match "<=5" and leave "=5",
            // which is no number.
            static const struct {
                const char* text;
                TCondition::TOp op;
            } ops[] = {{"<=", TCondition::LessEqual}, {">=", TCondition::GreaterEqual},
                       {"<>", TCondition::NotEqual},  {"<", TCondition::Less},
                       {">", TCondition::Greater},    {"=", TCondition::Equal}};
            for (const auto& o : ops) {
                const std::size_t n = std::strlen(o.text);
                if (inner.compare(0, n, o.text) != 0)
                    continue;
                std::string number = inner.substr(n);
                // Spaces before the number are dropped, since from_chars does not skip them.
                number.erase(0, std::min(number.find_first_not_of(' '), number.size()));
                TCondition c;
                const char* first = number.data();
                const char* last = number.data() + number.size();
                // from_chars ignores the locale, so the decimal separator is a point everywhere.
                // It must use the whole text: "100x" gives no condition, and later brackets are
                // not tried.
                const auto [end2, error] = std::from_chars(first, last, c.limit);
                if (error != std::errc() || end2 != last || !std::isfinite(c.limit))
                    return {};
                c.op = o.op;
                return c;
            }
        }
    }
    return {};
}

// numbers holds copies of up to three sections of all, without the text section; conditions runs
// parallel to it by index. text is -1 when the format has no text section.
struct TFormat {
    std::vector<TSection> numbers;      // positive; negative; zero
    std::vector<TCondition> conditions; // of the number sections
    int text = -1;                      // index into all
    std::vector<TSection> all;
    std::vector<TCondition> allConditions;
};

TFormat Parse(const std::string& format) {
    TFormat f;
    // The raw section is read twice because Tokenize drops the conditions.
    for (const std::string& raw : SplitSections(format)) {
        f.all.push_back(Tokenize(raw));
        f.allConditions.push_back(ConditionOf(raw));
    }
    // A section with "@" is the text section; a fourth section is too.
    int textAt = -1;
    // If several sections hold "@", the last one is the text section.
    for (std::size_t k = 0; k < f.all.size(); ++k) {
        if (Has(f.all[k], TKind::At))
            textAt = static_cast<int>(k);
    }
    if (textAt < 0 && f.all.size() >= 4)
        textAt = 3;
    // Leaves numbers empty when the only section is for text, as in "@"; callers must check before
    // taking the first.
    for (std::size_t k = 0; k < f.all.size() && f.numbers.size() < 3; ++k) {
        if (static_cast<int>(k) != textAt) {
            f.numbers.push_back(f.all[k]);
            f.conditions.push_back(f.allConditions[k]);
        }
    }
    f.text = textAt;
    return f;
}

} // namespace

std::string NumberFormatText(double value, const std::string& format) {
    // Infinity and NaN have no digits to lay out, so they are answered before any parsing.
    if (!std::isfinite(value))
        return "#NUM!";
    if (format.empty())
        return General(value);
    const TFormat f = Parse(format);
    // The format is for text alone, as "@" is, so the number is shown in the general form.
    if (f.numbers.empty())
        return General(value);
    const TSection* section = &f.numbers[0];
    bool negative = false;
    double x = value;
    const std::size_t count = f.numbers.size();
    const bool conditional =
        std::any_of(f.conditions.begin(), f.conditions.end(),
                    [](const TCondition& c) { return c.op != TCondition::None; });
    if (conditional) {
        // Conditions stand in the first two sections; where one is missing
        // the plain rule's stands in for it, except that the second of two
        // sections takes every value the first does not.
        TCondition first = f.conditions[0];
        // The limit is still 0 here, so a missing first condition reads as "> 0" when a third
        // section exists to take zero, and as ">= 0" otherwise.
        if (first.op == TCondition::None)
            first.op = count >= 3 ? TCondition::Greater : TCondition::GreaterEqual;
        TCondition second = count >= 2 ? f.conditions[1] : TCondition{};
        const bool secondTakesRest = count == 2 && second.op == TCondition::None;
        // Reads as "< 0", as in a plain format. With a single section this is set too but not
        // used, since the test below asks for two.
        if (second.op == TCondition::None && !secondTakesRest)
            second.op = TCondition::Less;
        const TCondition* chosen = nullptr;
        if (first.Holds(value)) {
            chosen = &first;
        } else if (count >= 2 && (secondTakesRest || second.Holds(value))) {
            section = &f.numbers[1];
            // The rest of a first section that takes every number from
            // zero up holds negatives only: it is the negative section.
            if (secondTakesRest)
                second = first.TakesAllFromZero() ? TCondition{TCondition::Less, 0} : TCondition{};
            chosen = &second;
        } else if (count >= 3) {
            section = &f.numbers[2];
        } else {
            // No section takes the value.
            return std::string(8, '#');
        }
        if (value < 0) {
            // The renderers take the magnitude. The minus sign is left out only when the section
            // takes nothing but negatives: -5 shows as "5.0" in "[>=0]0;0.0", but as "-5.0" in
            // "[>=100]0;0.0". The third section has no condition and keeps the sign.
            x = -value;
            negative = chosen == nullptr || !chosen->OnlyNegative();
        }
        // Negative values have no date and show as a row of "#".
        if (Has(*section, TKind::Date))
            return value < 0 ? std::string(8, '#') : RenderDate(*section, x);
        return RenderNumber(*section, x, negative);
    }
    if (value < 0 && f.numbers.size() >= 2) {
        // The negative section writes its own sign or brackets, so negative stays false: -5 in
        // "0;(0)" is "(5)".
        section = &f.numbers[1];
        x = -value;
    } else if (value == 0 && f.numbers.size() >= 3) {
        section = &f.numbers[2];
    } else if (value < 0) {
        // One section for all numbers: its negatives carry a minus sign.
        negative = true;
        x = -value;
    }
    if (Has(*section, TKind::Date))
        return value < 0 ? std::string(8, '#') : RenderDate(*section, x);
    return RenderNumber(*section, x, negative);
}

// Text passes unchanged when the format has no section for it. Otherwise only "@" and literals are
// written, so the empty fourth section of ";;;" hides the text.
std::string NumberFormatText(const std::string& text, const std::string& format) {
    const TFormat f = Parse(format);
    if (f.text < 0)
        return text;
    std::string out;
    for (const TToken& t : f.all[static_cast<std::size_t>(f.text)]) {
        if (t.kind == TKind::At)
            out += text;
        else if (t.kind == TKind::Lit)
            out += t.text;
    }
    return out;
}

std::string BuiltinNumberFormat(int id) {
    static const std::map<int, std::string> formats = {
        {0, "General"},
        {1, "0"},
        {2, "0.00"},
        {3, "#,##0"},
        {4, "#,##0.00"},
        {5, "\"$\"#,##0_);\\(\"$\"#,##0\\)"},
        {6, "\"$\"#,##0_);[Red]\\(\"$\"#,##0\\)"},
        {7, "\"$\"#,##0.00_);\\(\"$\"#,##0.00\\)"},
        {8, "\"$\"#,##0.00_);[Red]\\(\"$\"#,##0.00\\)"},
        {9, "0%"},
        {10, "0.00%"},
        {11, "0.00E+00"},
        {12, "# ?/?"},
        {13, "# ?\?/?\?"},
        {14, "m/d/yyyy"},
        {15, "d-mmm-yy"},
        {16, "d-mmm"},
        {17, "mmm-yy"},
        {18, "h:mm AM/PM"},
        {19, "h:mm:ss AM/PM"},
        {20, "h:mm"},
        {21, "h:mm:ss"},
        {22, "m/d/yyyy h:mm"},
        {37, "#,##0 ;(#,##0)"},
        {38, "#,##0 ;[Red](#,##0)"},
        {39, "#,##0.00;(#,##0.00)"},
        {40, "#,##0.00;[Red](#,##0.00)"},
        {41, "_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)"},
        {42, "_(\"$\"* #,##0_);_(\"$\"* \\(#,##0\\);_(\"$\"* \"-\"_);_(@_)"},
        {43, "_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"??_);_(@_)"},
        {44, "_(\"$\"* #,##0.00_);_(\"$\"* \\(#,##0.00\\);_(\"$\"* \"-\"??_);_(@_)"},
        {45, "mm:ss"},
        {46, "[h]:mm:ss"},
        {47, "mm:ss.0"},
        {48, "##0.0E+0"},
        {49, "@"},
    };
    auto it = formats.find(id);
    // An id missing from the table, such as 23, falls back to the general format.
    return it == formats.end() ? "General" : it->second;
}

} // namespace office
