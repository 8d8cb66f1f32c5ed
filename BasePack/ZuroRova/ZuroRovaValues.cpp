/*
 * Turns typed text into cell values, and cell values into text by a format code. StrToCellValue
 * tries currency, number, date and boolean conversions where they apply, and keeps the text itself
 * when none is accepted. The three value formatters hand the code to the class library's number or
 * date routine, and when the result merely equals the code they try the other routine. Formats of
 * plain zeros take a shortcut in FormatFloatValue, whose length PlainFixedTextLength predicts, so
 * those two must change together. Separators and markers come from the shared FormatSettings at
 * each call, so a change there alters both parsing and formatting from then on.
 */
#include "ZuroRovaValues.h"

#include "platform/gui/RichText.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

const Variant ErrorNull = Variant::FromError(kErrorNullCode);
const Variant ErrorDiv0 = Variant::FromError(kErrorDiv0Code);
const Variant ErrorValue = Variant::FromError(kErrorValueCode);
const Variant ErrorRef = Variant::FromError(kErrorRefCode);
const Variant ErrorName = Variant::FromError(kErrorNameCode);
const Variant ErrorNum = Variant::FromError(kErrorNumCode);
const Variant ErrorNA = Variant::FromError(kErrorNACode);
const Variant ErrorCircRef = Variant::FromError(kErrorCircRefCode);
const Variant ErrorSyntax = Variant::FromError(kErrorSyntaxCode);

// The grid's own check-box sheet is 4 x 3 glyphs of 13 x 13 pixels.
const int CheckBoxGlyphWidth = 13;
const int CheckBoxGlyphHeight = 13;

WideString ErrorDisplayText(int32_t code) {
    switch (code) {
    case kErrorNullCode:
        return u"#NULL!";
    case kErrorDiv0Code:
        return u"#DIV/0!";
    case kErrorValueCode:
        return u"#VALUE!";
    case kErrorRefCode:
        return u"#REF!";
    case kErrorNameCode:
        return u"#NAME?";
    case kErrorNumCode:
        return u"#NUM!";
    case kErrorNACode:
        return u"#N/A";
    case kErrorCircRefCode:
        return u"#CircRef!";
    case kErrorSyntaxCode:
        return u"#Syntax!";
    default:
        return u"#ERROR";
    }
}

bool VarIsStr(const Variant& value) {
    return value.IsText();
}

bool VarIsError(const Variant& value) {
    return value.IsError();
}

// The caller's code is left untouched when the value is no error, so it must not be read after a
// false result.
bool VarIsError(const Variant& value, int32_t& code) {
    if (!value.IsError()) {
        return false;
    }
    code = value.ErrorCode();
    return true;
}

void MakeErrorValue(int32_t code, Variant& value) {
    value = Variant::FromError(code);
}

// An empty value aligns like text; the kinds not listed here, numbers and dates among them, go to
// the right.
TAlignment DefaultValueAlignment(const Variant& value) {
    switch (value.VType()) {
    case varEmpty:
    case varOleStr:
    case varString:
        return taLeftJustify;
    case varError:
    case varBoolean:
        return taCenter;
    default:
        return taRightJustify;
    }
}

// The setting is one byte in the code page. The cast to unsigned char keeps a byte of 0x80 or more
// from turning negative on its way to the conversion.
char16_t DecimalSeparatorWide() {
    return AnsiCharToWide(static_cast<unsigned char>(FormatSettings.DecimalSeparator));
}
char16_t ThousandSeparatorWide() {
    return AnsiCharToWide(static_cast<unsigned char>(FormatSettings.ThousandSeparator));
}
char16_t ListSeparatorWide() {
    return AnsiCharToWide(static_cast<unsigned char>(FormatSettings.ListSeparator));
}

namespace {

bool IsBlank(char c) {
    return c == ' ';
}

// Matches a morning or afternoon marker at position i, ignoring ASCII case. The configured words
// are tried along with the plain "AM" and "PM", and an empty configured word is passed over. Both
// i and pm change only on a match, so a caller can go on from the same place after a miss.
bool IsMarker(const std::string& s, std::size_t& i, bool& pm) {
    auto match = [&](const std::string& word) {
        if (word.empty() || i + word.size() > s.size()) {
            return false;
        }
        for (std::size_t k = 0; k < word.size(); ++k) {
            char a = s[i + k];
            char b = word[k];
            if (a >= 'a' && a <= 'z') {
                a = static_cast<char>(a - 32);
            }
            if (b >= 'a' && b <= 'z') {
                b = static_cast<char>(b - 32);
            }
            if (a != b) {
                return false;
            }
        }
        return true;
    };
    const std::string am = FormatSettings.TimeAMString.c_str();
    const std::string pmText = FormatSettings.TimePMString.c_str();
    for (const auto& [word, isPm] :
         {std::pair<std::string, bool>(am, false), {"AM", false}, {pmText, true}, {"PM", true}}) {
        if (match(word)) {
            i += word.size();
            pm = isPm;
            return true;
        }
    }
    return false;
}

// Skips blanks, then reads digits into value. The position may have moved past blanks even when
// the result is false.
bool ReadNumber(const std::string& s, std::size_t& i, int& value) {
    while (i < s.size() && IsBlank(s[i])) {
        ++i;
    }
    if (i >= s.size() || s[i] < '0' || s[i] > '9') {
        return false;
    }
    value = 0;
    // The limit is tested before each digit is added, so the value never passes 9999 and cannot
    // overflow. "12345" reads as 1234 and leaves the "5" behind, which the caller's check for the
    // end of the text then refuses.
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && value < 1000) {
        value = value * 10 + (s[i] - '0');
        ++i;
    }
    return true;
}

// Looks past blanks for the character c and moves i behind it only when it is there. On a miss the
// position stays before the blanks.
bool FollowedBy(const std::string& s, std::size_t& i, char c) {
    std::size_t j = i;
    while (j < s.size() && IsBlank(s[j])) {
        ++j;
    }
    if (j < s.size() && s[j] == c) {
        i = j + 1;
        return true;
    }
    return false;
}

// Wants three digits straight after each thousand separator. With a comma, "1,234" passes, while
// "1,23" fails because the text ends before the third digit. Text without a separator passes.
bool ThousandsWellPlaced(const WideString& text) {
    const char16_t sep = ThousandSeparatorWide();
    const std::u16string_view v = text.view();
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] != sep) {
            continue;
        }
        for (std::size_t k = 1; k <= 3; ++k) {
            if (i + k >= v.size() || v[i + k] < u'0' || v[i + k] > u'9') {
                return false;
            }
        }
    }
    return true;
}

// The flag must be the one FormatBytes set for the same code; with the other value the bytes would
// be decoded by the wrong scheme.
WideString FromAnsiOrUtf8(const AnsiString& result, bool utf8) {
    return utf8 ? Utf8DecodeWide(result) : AnsiToWide(result);
}

// The code's 8-bit form for the class library's formatters: the code page
// when the code survives it, else UTF-8 bytes passed through as literals.
AnsiString FormatBytes(const WideString& format, bool& utf8) {
    AnsiString ansi;
    utf8 = !IsAnsiText(format, ansi);
    return utf8 ? Utf8EncodeWide(format) : ansi;
}

// The scan starts at the second character, so "0E+00" counts and "E0" does not. The formatters use
// this to recognise a zero whose proper text equals its own format.
bool HasExponentLetterAfterFirst(const WideString& format) {
    const std::u16string_view v = format.view();
    for (std::size_t i = 1; i < v.size(); ++i) {
        if (v[i] == u'E' || v[i] == u'e') {
            return true;
        }
    }
    return false;
}

// Maps one 16-bit unit to one unit by fixed ranges of Latin, Greek and Cyrillic, whatever the
// locale. Text therefore keeps its length and its positions, which ReplaceWide depends on.
// Characters outside the ranges come back unchanged.
char16_t UpperChar(char16_t c) {
    if (c >= u'a' && c <= u'z') {
        return static_cast<char16_t>(c - 32);
    }
    // The exceptions are the division sign 0xF7, which is no letter, and the final sigma 0x3C2,
    // whose place 32 lower holds no character.
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) ||
        (c >= 0x430 && c <= 0x44F)) {
        return static_cast<char16_t>(c - 32);
    }
    // The capital of this letter lies outside Latin-1, so the offset of 32 does not apply.
    if (c == 0xFF) {
        return 0x178;
    }
    if (c >= 0x450 && c <= 0x45F) {
        return static_cast<char16_t>(c - 0x50);
    }
    // In this block capital and small letter are neighbours. Mostly the capital is even, so 0x101
    // becomes 0x100; in the two odd ranges it is odd, so 0x13A becomes 0x139. The four excluded
    // characters have no partner one place away.
    if (c >= 0x100 && c <= 0x17F && c != 0x131 && c != 0x138 && c != 0x149 && c != 0x17F) {
        const bool oddPairs = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if (oddPairs ? (c % 2 == 0) : (c % 2 == 1)) {
            return static_cast<char16_t>(c - 1);
        }
    }
    return c;
}

// The reverse of UpperChar, with the same one-to-one mapping; 0xD7 is the multiplication sign and
// 0x3A2 is unassigned.
char16_t LowerChar(char16_t c) {
    if (c >= u'A' && c <= u'Z') {
        return static_cast<char16_t>(c + 32);
    }
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) ||
        (c >= 0x410 && c <= 0x42F)) {
        return static_cast<char16_t>(c + 32);
    }
    // This must come before the paired range below, where 0x178 is even and would wrongly become
    // 0x179.
    if (c == 0x178) {
        return 0xFF;
    }
    if (c >= 0x400 && c <= 0x40F) {
        return static_cast<char16_t>(c + 0x50);
    }
    // The parity test is the opposite of the one in UpperChar. The dotted capital 0x130 is
    // excluded because its neighbour 0x131 is the dotless letter, not its small form.
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x138 && c != 0x149 && c != 0x17F) {
        const bool oddPairs = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if (oddPairs ? (c % 2 == 1) : (c % 2 == 0)) {
            return static_cast<char16_t>(c + 1);
        }
    }
    return c;
}

} // namespace

// Accepts an hour, then optionally minutes, seconds and milliseconds, with one marker before or
// after. Each later part is looked for only when the one before it was found. The value is written
// only on success, as a fraction of a day: "2:30 pm" gives 14.5 / 24, about 0.604.
bool TryStrToTimeExact(const AnsiString& text, TDateTime& value) {
    const std::string s(text.data(), text.size());
    std::size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) {
        ++i;
    }
    bool leading = false;
    bool pm = false;
    if (IsMarker(s, i, pm)) {
        leading = true;
    }
    int hour = 0;
    int minute = 0;
    int second = 0;
    int msec = 0;
    if (!ReadNumber(s, i, hour)) {
        return false;
    }
    const char timeSep = FormatSettings.TimeSeparator;
    if (FollowedBy(s, i, timeSep)) {
        if (!ReadNumber(s, i, minute)) {
            return false;
        }
        if (FollowedBy(s, i, timeSep)) {
            if (!ReadNumber(s, i, second)) {
                return false;
            }
            if (FollowedBy(s, i, FormatSettings.DecimalSeparator)) {
                if (!ReadNumber(s, i, msec)) {
                    return false;
                }
            }
        }
    }
    bool marker = leading;
    // A closing marker is sought only when none came first. In "am 3 pm" the second marker
    // therefore stays unread and fails the test for the end of the text.
    if (!leading) {
        std::size_t j = i;
        while (j < s.size() && IsBlank(s[j])) {
            ++j;
        }
        if (IsMarker(s, j, pm)) {
            marker = true;
            i = j;
        }
    }
    // With a marker the hour must be on the twelve-hour clock, so "13 pm" is refused. The
    // remainder turns 12 into 0 first: 12 am gives 0, 12 pm gives 12 and 3 pm gives 15.
    if (marker) {
        if (hour < 1 || hour > 12) {
            return false;
        }
        hour = hour % 12 + (pm ? 12 : 0);
    }
    while (i < s.size() && IsBlank(s[i])) {
        ++i;
    }
    // The ranges are checked only now because the hour may have changed above. Anything left over
    // after the blanks makes the whole text invalid.
    if (i != s.size() || hour > 23 || minute > 59 || second > 59 || msec > 999) {
        return false;
    }
    value = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + msec) / 86400000.0;
    return true;
}

// The order of the tests decides the kind: empty, forced text, several lines, currency, then
// number against date, and boolean last. Each path assigns the value, with the text itself as the
// last resort.
void StrToCellValue(Variant& value, const WideString& text, int preferredKind,
                    bool allowApostrophe) {
    if (text.IsEmpty()) {
        value = Variant();
        return;
    }
    // The text is indexed from 1. A leading apostrophe is dropped and forces text, so "'12" is
    // kept as the text "12" and no conversion is tried.
    if (allowApostrophe && text[1] == u'\'') {
        value = Variant(text.SubString(2, text.Length()));
        return;
    }
    // Text with a line feed stays text before any conversion gets to see it.
    if (text.view().find(u'\n') != std::u16string_view::npos) {
        value = Variant(text);
        return;
    }
    const Variant source(text);
    const WideString currency = AnsiToWide(FormatSettings.CurrencyString);
    // Currency is tried when asked for or when the currency symbol stands anywhere in the text. A
    // failed conversion is no end: the text goes on to the number and date tests.
    if (preferredKind == varCurrency || (!currency.IsEmpty() && text.Pos(currency) > 0)) {
        Variant c;
        if (TryChangeVarType(c, source, varCurrency)) {
            value = c;
            return;
        }
    }
    Variant d;
    Variant t;
    // Both conversions are always made, because some texts read as a number and as a date alike;
    // the branches below settle which one wins.
    const bool isDouble = TryChangeVarType(d, source, varDouble);
    const bool isDate = TryChangeVarType(t, source, varDate);
    double strict = 0;
    AnsiString ansi;
    // The strict reading gets only text that the code page can hold. When it cannot, ansi stays
    // empty, which the time branch below relies on.
    const bool strictOk = IsAnsiText(text, ansi) && TryStrToFloatLocale(ansi, strict);
    // The strict number is preferred. If only the looser conversion took the text, it must contain
    // thousand separators in proper places; with a comma, "1,234" may become a number while "1,23"
    // stays text.
    if (isDouble && !isDate) {
        if (strictOk) {
            value = Variant(strict);
        } else if (text.view().find(ThousandSeparatorWide()) == std::u16string_view::npos) {
            value = Variant(text);
        } else {
            value = ThousandsWellPlaced(text) ? d : Variant(text);
        }
        return;
    }
    if (isDate && !isDouble) {
        const double serial = t.AsDouble();
        // A serial from 0 up to but not including 1 is a time without a date. Such text must also
        // pass the strict time reader, or it is kept as text; other serials are accepted as they
        // are.
        if (serial >= 1 || serial < 0) {
            value = t;
            return;
        }
        TDateTime time = 0;
        // The strict reader only confirms the form of the text; the value stored is t, the variant
        // conversion's own result.
        value = TryStrToTimeExact(ansi.IsEmpty() ? text.ToAnsi() : ansi, time) ? t : Variant(text);
        return;
    }
    if (isDouble && isDate) {
        if (strictOk) {
            value = Variant(strict);
            return;
        }
        // The number is written back with grouping and no decimals, and it wins only if that
        // reproduces the typed text. Where one character separates both thousands and dates, a
        // text that does not match is taken as a date. If "1.2.3" converted to 123, it would come
        // back as "123", differ, and be stored as the date.
        const WideString grouped = AnsiToWide(FloatToStrF(d.AsDouble(), ffNumber, 18, 0));
        if (grouped == text) {
            value = d;
        } else if (FormatSettings.ThousandSeparator == FormatSettings.DateSeparator) {
            value = t;
        } else {
            value = Variant(text);
        }
        return;
    }
    Variant b;
    value = TryChangeVarType(b, source, varBoolean) ? b : Variant(text);
}

namespace {

// A format of zeros, or zeros, a point and zeros ("0", "00", "0.0",
// "00.000" ...) is what a column of numbers mostly carries and what each
// paint and re-fit formats again: a value of magnitude below 10^15 is written
// straight from its rounded digits, as the general formatting writes it (a
// minus sign, the integer digits padded with zeros to the count before the
// point, the separator and the decimals). Anything else, and a value that
// rounds to zero (whose text equals the format and is tried as a date), goes
// the general way.
// Whether such a format writes the value that way.
bool PlainFixedValue(double value) {
    // A separator beyond ASCII takes the code page's conversion.
    const double magnitude = std::fabs(value);
    // NaN fails the first comparison and infinity the second, so both go the general way, as zero
    // does.
    return magnitude > 0 && magnitude < 1e15 &&
           static_cast<unsigned char>(FormatSettings.DecimalSeparator) < 0x80;
}

// The counts of zeros before the point and of decimals of such a format,
// when the value is one the format writes that way.
bool PlainFixedShape(std::u16string_view format, double value, std::size_t& intZeros,
                     int& decimals) {
    return PlainFixedFormat(format, intZeros, decimals) && PlainFixedValue(value);
}

// Leaves text untouched when the result is false, and the caller then formats the general way. For
// -7.5 in "00.00" the digits are "7.50"; one zero is padded and the sign put in front, giving
// "-07.50".
bool PlainFixedText(std::u16string_view format, double value, WideString& text) {
    std::size_t intZeros = 0;
    int decimals = 0;
    if (!PlainFixedShape(format, value, intZeros, decimals)) {
        return false;
    }
    const double magnitude = std::fabs(value);
    // The buffer is ample: a magnitude below 10^15 has at most 16 integer digits after rounding,
    // and a format of at most 32 characters has at most 30 decimals, which with the point makes
    // 47.
    char digits[64];
    const auto res = std::to_chars(digits, digits + sizeof digits, magnitude,
                                   std::chars_format::fixed, decimals);
    if (res.ec != std::errc()) {
        return false;
    }
    const char* integer = digits;
    const char* integerEnd = std::find(digits, res.ptr, '.');
    // Drops the zero written before the point for values below one, so that the padding below
    // counts only real digits and does not add one zero too many.
    while (integer != integerEnd && *integer == '0') {
        ++integer;
    }
    bool nonZero = false;
    for (const char* c = integer; c != res.ptr; ++c) {
        nonZero = nonZero || (*c >= '1' && *c <= '9');
    }
    // A value such as 0.004 in "0.00" leaves only zeros here. The general formatting has to handle
    // it, as its text equals the format.
    if (!nonZero) {
        return false;
    }
    std::u16string out;
    out.reserve(static_cast<std::size_t>(res.ptr - digits) + intZeros + 1);
    if (value < 0) {
        out.push_back(u'-');
    }
    for (std::size_t i = static_cast<std::size_t>(integerEnd - integer); i < intZeros; ++i) {
        out.push_back(u'0');
    }
    for (const char* c = integer; c != res.ptr; ++c) {
        out.push_back(*c == '.' ? static_cast<char16_t>(
                                      static_cast<unsigned char>(FormatSettings.DecimalSeparator))
                                : static_cast<char16_t>(*c));
    }
    text = WideString(std::move(out));
    return true;
}

} // namespace

// Reads "00.000" as 2 and 3, and "00" as 2 and 0. It refuses ".0", "0." and formats longer than 32
// characters. The two results mean something only when it returns true, since intZeros is set
// before the tests are finished.
bool PlainFixedFormat(std::u16string_view format, std::size_t& intZeros, int& decimals) {
    if (format.empty() || format.size() > 32) {
        return false;
    }
    const std::size_t point = format.find(u'.');
    // Without a point the search gives the largest size value, which the minimum turns into the
    // length of the format.
    intZeros = std::min(point, format.size());
    if (intZeros == 0 || point == format.size() - 1) {
        return false;
    }
    for (std::size_t i = 0; i < format.size(); ++i) {
        // A second point is refused here, since only the first one is exempt.
        if (format[i] != u'0' && i != point) {
            return false;
        }
    }
    decimals = point == std::u16string_view::npos ? 0 : static_cast<int>(format.size() - point - 1);
    return true;
}

int PlainFixedTextLength(std::u16string_view format, double value) {
    std::size_t intZeros = 0;
    int decimals = 0;
    if (!PlainFixedFormat(format, intZeros, decimals)) {
        return 0;
    }
    return PlainFixedTextLength(intZeros, decimals, value);
}

// Finds the length by comparing magnitudes instead of writing digits. For 999.996 with one zero
// and two decimals there are three integer digits, but the value lies above 999.995 and rounds up
// to "1000.00", so the result is 7. A result of 0 means that the text has to be written to know
// its length.
int PlainFixedTextLength(std::size_t intZeros, int decimals, double value) {
    // The limit on decimals keeps the index into kTenths inside its 32 entries.
    if (decimals < 0 || decimals > 31 || !PlainFixedValue(value)) {
        return 0;
    }
    // Powers of ten up to the largest magnitude written this way; those below
    // one are the nearest reals, close enough for the margins below.
    static constexpr double kTens[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    static constexpr double kTenths[] = {1e0,   1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,
                                         1e-8,  1e-9,  1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15,
                                         1e-16, 1e-17, 1e-18, 1e-19, 1e-20, 1e-21, 1e-22, 1e-23,
                                         1e-24, 1e-25, 1e-26, 1e-27, 1e-28, 1e-29, 1e-30, 1e-31};
    static_assert(std::size(kTenths) == 32);
    const double magnitude = std::fabs(value);
    const double half = 0.5 * kTenths[decimals];
    // Whether a value near half a unit of the last decimal rounds to zero,
    // or one near a power of ten less half a unit gains a digit, only the
    // written digits tell: such values are left to the writing.
    constexpr double kMargin = 1e-9;
    // Such a value rounds to zero or lies too close to tell. PlainFixedText turns down a value
    // that rounds to zero as well, so no length can be promised.
    if (magnitude <= half * (1 + kMargin)) {
        return 0;
    }
    int digits = 0;
    // Counts the integer digits, 0 for a magnitude below one. Stopping at 15 keeps the index
    // inside kTens.
    while (digits < 15 && magnitude >= kTens[digits]) {
        ++digits;
    }
    // From this point on, rounding carries into one more digit: with two decimals and two integer
    // digits it is 99.995.
    const double carry = kTens[digits] - half;
    if (std::fabs(magnitude - carry) <= kTens[digits] * kMargin) {
        return 0;
    }
    if (magnitude > carry) {
        ++digits;
    }
    // Padding and real digits overlap, so the larger count holds: 7 in "000" takes three places,
    // 12345 takes five.
    const std::size_t integer = std::max<std::size_t>(intZeros, static_cast<std::size_t>(digits));
    return static_cast<int>((value < 0 ? 1 : 0) + integer +
                            (decimals > 0 ? 1 + static_cast<std::size_t>(decimals) : 0));
}

// Tries the shortcut for formats of zeros first, then the number formatter, then the date
// formatter. The later steps are needed because a cell's code may be a date code even though its
// value is a plain number.
WideString FormatFloatValue(const WideString& format, double value) {
    if (WideString text; PlainFixedText(format.view(), value, text)) {
        return text;
    }
    bool utf8 = false;
    const AnsiString code = FormatBytes(format, utf8);
    // A percent sign anywhere in the code scales the value, so 0.25 is formatted as 25. The date
    // attempt below takes the value unscaled.
    const bool percent = format.view().find(u'%') != std::u16string_view::npos;
    WideString text = FromAnsiOrUtf8(FormatFloat(code, percent ? value * 100 : value), utf8);
    // Text equal to the code suggests that the code holds no number places, as with "yyyy", so it
    // is tried as a date. Zero in "0E+00" properly reads like its format and must not be handed to
    // the date formatter, which could take the letter as its own.
    if (text == format && !(value == 0 && HasExponentLetterAfterFirst(format))) {
        try {
            const WideString date = FromAnsiOrUtf8(FormatDateTime(code, value), utf8);
            if (!(date == format)) {
                text = date;
            }
        } catch (const Exception&) {
            // A value outside the calendar keeps the number text.
        }
    }
    return text;
}

// The amount is an integer count of ten-thousandths, so 12.5 arrives as 125000. It stays an
// integer where possible to keep its digits exact, and follows the same fallback to a date as
// FormatFloatValue.
WideString FormatCurrencyValue(const WideString& format, int64_t currency) {
    bool utf8 = false;
    const AnsiString code = FormatBytes(format, utf8);
    const bool percent = format.view().find(u'%') != std::u16string_view::npos;
    WideString text;
    if (percent) {
        // Exactly times 100 where it fits; beyond, through a real.
        if (currency > INT64_MAX / 100 || currency < INT64_MIN / 100) {
            // Dividing the raw count by 100 already gives the amount times 100: 125000 becomes
            // 1250, the percentage of 12.5.
            text = FromAnsiOrUtf8(FormatFloat(code, static_cast<double>(currency) / 100.0), utf8);
        } else {
            text = FromAnsiOrUtf8(FormatCurr(code, currency * 100), utf8);
        }
    } else {
        text = FromAnsiOrUtf8(FormatCurr(code, currency), utf8);
    }
    const double real = static_cast<double>(currency) / 10000.0;
    if (text == format && !(real == 0 && HasExponentLetterAfterFirst(format))) {
        try {
            const WideString date = FromAnsiOrUtf8(FormatDateTime(code, real), utf8);
            if (!(date == format)) {
                text = date;
            }
        } catch (const Exception&) {
        }
    }
    return text;
}

// The mirror of FormatFloatValue: the date formatter goes first and the number formatter follows
// when the text only repeats the code. Here a percent sign scales the value for both attempts.
WideString FormatDateTimeValue(const WideString& format, TDateTime value) {
    bool utf8 = false;
    const AnsiString code = FormatBytes(format, utf8);
    const bool percent = format.view().find(u'%') != std::u16string_view::npos;
    WideString text;
    try {
        text = FromAnsiOrUtf8(FormatDateTime(code, percent ? value * 100 : value), utf8);
    } catch (const Exception&) {
        // Setting the text to the format makes the comparison below true, so a value that the date
        // formatter refuses is tried as a number.
        text = format;
    }
    if (text == format) {
        const WideString number =
            FromAnsiOrUtf8(FormatFloat(code, percent ? value * 100 : value), utf8);
        if (!(number == format)) {
            text = number;
        }
    }
    return text;
}

// Inner quotes are doubled so that DequoteWide can tell them from the closing one: a"b becomes
// "a""b".
WideString QuoteWide(const WideString& text) {
    std::u16string out = u"\"";
    for (const char16_t c : text.view()) {
        out += c;
        if (c == u'"') {
            out += c;
        }
    }
    out += u'"';
    return WideString(std::move(out));
}

// Text that does not begin with a quote is returned whole. Otherwise a doubled quote yields one
// quote, and the first single quote ends the result, so anything after it is dropped.
WideString DequoteWide(const WideString& text) {
    const std::u16string_view v = text.view();
    if (v.empty() || v[0] != u'"') {
        return text;
    }
    std::u16string out;
    for (std::size_t i = 1; i < v.size(); ++i) {
        if (v[i] == u'"') {
            if (i + 1 < v.size() && v[i + 1] == u'"') {
                out += u'"';
                ++i;
                continue;
            }
            return WideString(std::move(out));
        }
        out += v[i];
    }
    // No closing quote: what was collected is kept.
    return WideString(std::move(out));
}

char16_t CharUpperWide(char16_t c) {
    return UpperChar(c);
}

char16_t CharLowerWide(char16_t c) {
    return LowerChar(c);
}

// Stops at the terminating zero and accepts a null pointer, for which it does nothing.
void CharUpperWide(char16_t* text) {
    for (; text && *text; ++text) {
        *text = UpperChar(*text);
    }
}

void CharLowerWide(char16_t* text) {
    for (; text && *text; ++text) {
        *text = LowerChar(*text);
    }
}

// Goes by the length alone, so zeros inside the buffer do not end the conversion; a null buffer is
// ignored.
void CharUpperBuffWide(char16_t* buffer, unsigned length) {
    for (unsigned i = 0; buffer && i < length; ++i) {
        buffer[i] = UpperChar(buffer[i]);
    }
}

void CharLowerBuffWide(char16_t* buffer, unsigned length) {
    for (unsigned i = 0; buffer && i < length; ++i) {
        buffer[i] = LowerChar(buffer[i]);
    }
}

WideString UpperCaseWide(const WideString& text) {
    std::u16string out(text.view());
    CharUpperBuffWide(out.data(), static_cast<unsigned>(out.size()));
    return WideString(std::move(out));
}

WideString LowerCaseWide(const WideString& text) {
    std::u16string out(text.view());
    CharLowerBuffWide(out.data(), static_cast<unsigned>(out.size()));
    return WideString(std::move(out));
}

int DrawTextWide(HDC dc, const char16_t* text, int count, RECT* rect, UINT format) {
    return DrawTextW(dc, text, count, rect, format);
}

// Without rfReplaceAll only the first match is replaced. Matches do not overlap and inserted text
// is not searched again: replacing every "aa" in "aaa" with "b" gives "ba".
WideString ReplaceWide(const WideString& text, const WideString& oldPart, const WideString& newPart,
                       int flags) {
    // An empty search part would match at the same position forever when all matches are to be
    // replaced, so it has to be turned away here.
    if (oldPart.IsEmpty() || text.IsEmpty()) {
        return text;
    }
    const bool ignoreCase = (flags & rfIgnoreCase) != 0;
    // The search may run on upper-case copies, but the output is cut from the original text. The
    // positions agree because the case conversion keeps the length.
    const std::u16string hay = ignoreCase ? UpperCaseWide(text).u16() : text.u16();
    const std::u16string needle = ignoreCase ? UpperCaseWide(oldPart).u16() : oldPart.u16();
    std::u16string out;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t at = hay.find(needle, pos);
        if (at == std::u16string::npos) {
            break;
        }
        out.append(text.view().substr(pos, at - pos));
        out += newPart.view();
        pos = at + needle.size();
        if ((flags & rfReplaceAll) == 0) {
            break;
        }
    }
    out.append(text.view().substr(pos));
    return WideString(std::move(out));
}

unsigned UnicodeToUtf8Bytes(char* dest, unsigned destSize, const char16_t* source,
                            unsigned sourceLength) {
    unsigned written = 0;
    for (unsigned i = 0; i < sourceLength; ++i) {
        const AnsiString bytes = Utf8EncodeWide(WideString(source + i, 1));
        const unsigned n = static_cast<unsigned>(bytes.Length());
        if (dest) {
            // Zero is tested first because destSize is unsigned, and subtracting one from it would
            // wrap to a huge limit. With room for 4 and two characters of two bytes each, only the
            // first fits beside the terminating zero, and the result is 3.
            if (destSize == 0 || written + n > destSize - 1) {
                break;
            }
            for (unsigned k = 0; k < n; ++k) {
                dest[written + k] = bytes.data()[k];
            }
        }
        written += n;
    }
    if (dest && destSize > 0) {
        dest[written] = 0;
    }
    return written + 1;
}

unsigned Utf8ToUnicodeChars(char16_t* dest, unsigned destSize, const char* source,
                            unsigned sourceLength) {
    // The whole source is decoded first, even when only the length is wanted; the loop then
    // measures or copies the decoded units.
    const WideString text = Utf8DecodeWide(AnsiString(source, sourceLength));
    unsigned written = 0;
    const std::u16string_view v = text.view();
    for (std::size_t i = 0; i < v.size();) {
        // A surrogate pair is one character: both halves or neither.
        const unsigned n = (v[i] >= 0xD800 && v[i] <= 0xDBFF && i + 1 < v.size()) ? 2 : 1;
        if (dest) {
            if (destSize == 0 || written + n > destSize - 1) {
                break;
            }
            for (unsigned k = 0; k < n; ++k) {
                dest[written + k] = v[i + k];
            }
        }
        written += n;
        i += n;
    }
    if (dest && destSize > 0) {
        dest[written] = 0;
    }
    return written + 1;
}

// The character must survive the way to the code page and back. This refuses one that converts
// only to a similar-looking substitute.
bool IsCodePageChar(char16_t c) {
    char b = 0;
    return WideCharToAnsi(c, b) && AnsiCharToWide(static_cast<unsigned char>(b)) == c;
}

// Fills ansi only when every character has its place in the code page; on failure it is left as
// the caller had it. An empty text succeeds.
bool IsAnsiText(const WideString& text, AnsiString& ansi) {
    for (const char16_t c : text.view()) {
        if (!IsCodePageChar(c)) {
            return false;
        }
    }
    ansi = text.ToAnsi();
    return true;
}

// Quicksort by partition in place; both bounds are inclusive, and a range of one element or none
// is left alone. A NaN compares false with everything, so with one present the result need not be
// ascending.
void SortDoubles(double* values, int low, int high) {
    while (low < high) {
        int i = low;
        int j = high;
        // The pivot is copied because the swaps may move its element. Adding half the distance
        // avoids the overflow that low + high could have.
        const double pivot = values[low + (high - low) / 2];
        while (i <= j) {
            // The strict comparisons stop at elements equal to the pivot, which keeps both scans
            // inside the range.
            while (values[i] < pivot) {
                ++i;
            }
            while (values[j] > pivot) {
                --j;
            }
            // Swapping when i equals j also moves both indexes on, which the loop needs to end.
            // Afterwards low..j and i..high remain to be sorted, and an element left between them
            // equals the pivot.
            if (i <= j) {
                std::swap(values[i], values[j]);
                ++i;
                --j;
            }
        }
        // The smaller part by recursion keeps the depth logarithmic.
        if (j - low < high - i) {
            if (low < j) {
                SortDoubles(values, low, j);
            }
            // The larger part is handled by the next round of the loop instead of a call.
            low = i;
        } else {
            if (i < high) {
                SortDoubles(values, i, high);
            }
            high = j;
        }
    }
}

WideString RtfPlainText(const AnsiString& rtf) {
    const std::string_view bytes(rtf.data(), static_cast<std::size_t>(rtf.Length()));
    // Anything that is not rich text is taken as plain text in the code page.
    if (!winlayer::rtf::IsRtf(bytes)) {
        return AnsiToWide(rtf);
    }
    // The rich edit's own reader, so that a cell's text is what the cell's
    // editor shows.
    return WideString(winlayer::rtf::PlainText(bytes));
}
