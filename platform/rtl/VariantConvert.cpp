// Conversions between Variant kinds, the default text, and value arithmetic.
#include "ClockService.h"
#include "SysFormat.h"
#include "SysUtils.h"
#include "Variant.h"

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

bool IsIntegerKind(TVarType t) {
    return t == varSmallint || t == varInteger || t == varByte;
}

bool IsNumberKind(TVarType t) {
    return IsIntegerKind(t) || t == varSingle || t == varDouble || t == varCurrency || t == varDate;
}

std::string Trimmed(const WideString& text) {
    std::string s = text.ToAnsi().c_str();
    std::size_t b = 0;
    while (b < s.size() && (s[b] == ' ' || s[b] == '\t')) {
        ++b;
    }
    std::size_t e = s.size();
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) {
        --e;
    }
    return s.substr(b, e - b);
}

bool StartsWith(std::string_view s, std::string_view p) {
    return !p.empty() && s.size() >= p.size() && s.substr(0, p.size()) == p;
}
bool EndsWith(std::string_view s, std::string_view p) {
    return !p.empty() && s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

std::string_view TrimView(std::string_view s) {
    while (!s.empty() && s.front() == ' ') {
        s.remove_prefix(1);
    }
    while (!s.empty() && s.back() == ' ') {
        s.remove_suffix(1);
    }
    return s;
}

// A number in the user's notation (see TryChangeVarType).
bool ParseLocaleNumber(const std::string& text, double& value) {
    const TFormatSettings& fs = FormatSettings;
    const std::string cur = fs.CurrencyString.c_str();
    std::string_view s = TrimView(text);
    bool negative = false;
    bool signSeen = false;
    bool paren = false;
    bool curSeen = false;
    // Leading decorations.
    for (;;) {
        s = TrimView(s);
        if (!signSeen && !paren && !s.empty() && (s.front() == '+' || s.front() == '-')) {
            negative = s.front() == '-';
            signSeen = true;
            s.remove_prefix(1);
        } else if (!signSeen && !paren && !s.empty() && s.front() == '(') {
            paren = true;
            s.remove_prefix(1);
        } else if (!curSeen && StartsWith(s, cur)) {
            curSeen = true;
            s.remove_prefix(cur.size());
        } else {
            break;
        }
    }
    // Trailing decorations.
    bool closed = false;
    for (;;) {
        s = TrimView(s);
        if (paren && !closed && !s.empty() && s.back() == ')') {
            closed = true;
            s.remove_suffix(1);
        } else if (!signSeen && !paren && !s.empty() && (s.back() == '+' || s.back() == '-')) {
            negative = s.back() == '-';
            signSeen = true;
            s.remove_suffix(1);
        } else if (!curSeen && EndsWith(s, cur)) {
            curSeen = true;
            s.remove_suffix(cur.size());
        } else {
            break;
        }
    }
    if (paren != closed) {
        return false;
    }
    if (paren) {
        negative = true;
    }
    std::string c;
    std::size_t i = 0;
    int digits = 0;
    while (i < s.size()) {
        const char ch = s[i];
        if (ch >= '0' && ch <= '9') {
            c += ch;
            ++digits;
        } else if (ch == fs.ThousandSeparator && ch != fs.DecimalSeparator && digits > 0) {
            // Grouping anywhere in the integer part.
        } else {
            break;
        }
        ++i;
    }
    if (i < s.size() && s[i] == fs.DecimalSeparator) {
        c += '.';
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            c += s[i];
            ++digits;
            ++i;
        }
    }
    if (digits == 0) {
        return false;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        std::string e = "e";
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            e += s[i++];
        }
        int ed = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            e += s[i++];
            ++ed;
        }
        if (ed == 0) {
            return false;
        }
        c += e;
    }
    if (i != s.size()) {
        return false;
    }
    double v = 0;
    const auto res = std::from_chars(c.data(), c.data() + c.size(), v);
    if (res.ptr != c.data() + c.size()) {
        return false;
    }
    if (res.ec == std::errc::result_out_of_range) {
        const std::size_t e = c.find('e');
        if (e == std::string::npos || c.find('-', e) == std::string::npos) {
            return false;
        }
        v = 0;
    } else if (res.ec != std::errc() || !std::isfinite(v)) {
        return false;
    }
    value = negative ? -v : v;
    return true;
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

bool EqualIC(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

int MonthOfName(std::string_view word) {
    static const char* const english[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                            "jul", "aug", "sep", "oct", "nov", "dec"};
    for (int m = 0; m < 12; ++m) {
        if (EqualIC(word, FormatSettings.LongMonthNames[m].c_str()) ||
            EqualIC(word, FormatSettings.ShortMonthNames[m].c_str()) || EqualIC(word, english[m])) {
            return m + 1;
        }
    }
    return 0;
}

struct Token {
    enum Kind { Number, Word, Sep } kind;
    std::string text;
    int digits = 0;
    long long value = 0;
};

// A date typed without its year is in the current one.
int CurrentYear() {
    int year = 0;
    int month = 0;
    int day = 0;
    DecodeDate(Date(), year, month, day);
    return year;
}

// The most tokens, and the longest token, a typed date and time can have
// (a day's and a month's names, three numbers of the date and four of the
// time, their separators and a marker): a longer text is no date, and is
// not cut into tokens that would take many times its size.
constexpr std::size_t kMaxDateTokens = 32;
constexpr std::size_t kMaxDateTokenLength = 64;

// The tokens of a typed date: runs of digits (their value kept to nine
// digits), runs of letters, and single separators; blanks part them and a
// comma is a separator of its own. False, with the tokens so far, for a
// text that has more or longer tokens than a date can have.
bool DateTokens(const std::string& text, std::vector<Token>& tokens) {
    tokens.clear();
    const auto isLetter = [](char c) {
        return static_cast<unsigned char>(c) >= 0x80 || (c >= 'A' && c <= 'Z') ||
               (c >= 'a' && c <= 'z');
    };
    for (std::size_t i = 0; i < text.size();) {
        if (tokens.size() > kMaxDateTokens) {
            return false;
        }
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == ',') {
            ++i;
            if (c == ',') {
                tokens.push_back({Token::Sep, ",", 0, 0});
            }
            continue;
        }
        if (c >= '0' && c <= '9') {
            Token t{Token::Number, "", 0, 0};
            while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
                if (t.digits < 9) {
                    t.value = t.value * 10 + (text[i] - '0');
                }
                t.text += text[i];
                ++t.digits;
                ++i;
                if (t.text.size() > kMaxDateTokenLength) {
                    return false;
                }
            }
            tokens.push_back(t);
        } else if (isLetter(c)) {
            Token t{Token::Word, "", 0, 0};
            while (i < text.size() && isLetter(text[i])) {
                t.text += text[i];
                ++i;
                if (t.text.size() > kMaxDateTokenLength) {
                    return false;
                }
            }
            tokens.push_back(t);
        } else {
            tokens.push_back({Token::Sep, std::string(1, c), 0, 0});
            ++i;
        }
    }
    return tokens.size() <= kMaxDateTokens;
}

// Takes the AM/PM marker out of the tokens, anywhere after the time: `ampm`
// the hours it adds (0 or 12), -1 without one; false for two markers.
bool TakeAmPm(std::vector<Token>& tokens, int& ampm) {
    const TFormatSettings& fs = FormatSettings;
    ampm = -1;
    std::vector<Token> rest;
    for (const Token& t : tokens) {
        if (t.kind == Token::Word &&
            (EqualIC(t.text, fs.TimeAMString.c_str()) || EqualIC(t.text, "AM"))) {
            if (ampm >= 0) {
                return false;
            }
            ampm = 0;
        } else if (t.kind == Token::Word &&
                   (EqualIC(t.text, fs.TimePMString.c_str()) || EqualIC(t.text, "PM"))) {
            if (ampm >= 0) {
                return false;
            }
            ampm = 12;
        } else {
            rest.push_back(t);
        }
    }
    tokens = std::move(rest);
    return true;
}

// Takes the time off the end of the tokens: the first number followed by a
// time separator, or with a marker a lone last number, up to three parts of
// at most two digits. `timePart` the fraction of a day, `hasTime` whether
// there was one; false for a malformed time or a marker without a time.
bool TakeTime(std::vector<Token>& rest, int ampm, double& timePart, bool& hasTime) {
    const std::string timeSeps = std::string(":") + FormatSettings.TimeSeparator;
    const auto isTimeSep = [&](const Token& t) {
        return t.kind == Token::Sep && timeSeps.find(t.text[0]) != std::string::npos;
    };
    std::size_t timeStart = rest.size();
    for (std::size_t i = 0; i + 1 < rest.size(); ++i) {
        if (rest[i].kind == Token::Number && isTimeSep(rest[i + 1])) {
            timeStart = i;
            break;
        }
    }
    if (timeStart == rest.size() && ampm >= 0 && !rest.empty() &&
        rest.back().kind == Token::Number) {
        timeStart = rest.size() - 1;
    }
    timePart = 0;
    hasTime = false;
    if (timeStart == rest.size()) {
        return ampm < 0;
    }
    long long part[3] = {0, 0, 0};
    int count = 0;
    std::size_t i = timeStart;
    while (i < rest.size() && count < 3) {
        if (rest[i].kind != Token::Number || rest[i].digits > 2) {
            return false;
        }
        part[count++] = rest[i].value;
        ++i;
        if (i < rest.size() && isTimeSep(rest[i])) {
            ++i;
            if (i >= rest.size()) {
                return false;
            }
        } else {
            break;
        }
    }
    if (i != rest.size()) {
        return false;
    }
    long long hour = part[0];
    if (ampm >= 0) {
        if (hour < 1 || hour > 12) {
            return false;
        }
        hour = hour % 12 + ampm;
    }
    if (hour > 23 || part[1] > 59 || part[2] > 59) {
        return false;
    }
    timePart = (hour * 3600.0 + part[1] * 60.0 + part[2]) / 86400.0;
    hasTime = true;
    rest.resize(timeStart);
    return true;
}

// Whether the word names a day of the week, long or short.
bool IsDayName(const std::string& word) {
    const TFormatSettings& fs = FormatSettings;
    for (int d = 0; d < 7; ++d) {
        if (EqualIC(word, fs.LongDayNames[d].c_str()) ||
            EqualIC(word, fs.ShortDayNames[d].c_str())) {
            return true;
        }
    }
    return false;
}

// The date's elements (numbers and month names) from what the time left,
// between date separators; a day name may lead. False for another word or
// separator, or for two separators in a row (one trailing separator, as in
// "dd.mm.yyyy.", is tolerated).
bool DateElements(const std::vector<Token>& rest, std::vector<Token>& elems) {
    const std::string dateSeps = std::string("/-.") + FormatSettings.DateSeparator;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const Token& t = rest[i];
        if (t.kind == Token::Sep) {
            if (dateSeps.find(t.text[0]) == std::string::npos && t.text != ",") {
                return false;
            }
            if ((i == 0 || rest[i - 1].kind == Token::Sep) && (i != rest.size() - 1 || i == 0)) {
                return false;
            }
            continue;
        }
        if (t.kind == Token::Word && MonthOfName(t.text) == 0) {
            if (!IsDayName(t.text) || !elems.empty()) {
                return false;
            }
            continue;
        }
        elems.push_back(t);
    }
    return true;
}

// The order of day, month and year in the short date format ("dmy", ...);
// "mdy" when the format does not name all three.
std::string DateOrder() {
    std::string order;
    for (const char c : std::string(FormatSettings.ShortDateFormat.c_str())) {
        const char l = LowerAscii(c);
        if ((l == 'd' || l == 'm' || l == 'y') && order.find(l) == std::string::npos) {
            order += l;
        }
    }
    return order.size() == 3 ? order : std::string("mdy");
}

// The date of two or three elements: a month name fixes the month wherever
// it stands, the numbers take the other slots in the format's order, and a
// missing year is the current one; a two-digit year is of 1930..2029.
bool EncodeDateElements(const std::vector<Token>& elems, double& date) {
    if (elems.size() < 2 || elems.size() > 3) {
        return false;
    }
    int year = -1;
    int month = -1;
    int day = -1;
    int yearDigits = 0;
    std::vector<Token> numbers;
    for (const Token& t : elems) {
        if (t.kind == Token::Word) {
            if (month >= 0) {
                return false;
            }
            month = MonthOfName(t.text);
        } else {
            numbers.push_back(t);
        }
    }
    std::string slots = DateOrder();
    if (month >= 0) {
        slots.erase(slots.find('m'), 1);
    }
    if ((numbers.size() == 2 && month < 0) || (numbers.size() == 1 && month >= 0)) {
        slots.erase(slots.find('y'), 1);
    }
    if (slots.size() != numbers.size()) {
        return false;
    }
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const Token& t = numbers[i];
        switch (slots[i]) {
        case 'd':
            day = static_cast<int>(t.digits > 2 ? -1 : t.value);
            break;
        case 'm':
            month = static_cast<int>(t.digits > 2 ? -1 : t.value);
            break;
        default:
            year = static_cast<int>(t.digits > 4 ? -1 : t.value);
            yearDigits = t.digits;
            break;
        }
    }
    if (year < 0 && yearDigits == 0) {
        year = CurrentYear();
    } else if (yearDigits <= 2) {
        year += year < 30 ? 2000 : 1900;
    } else if (year < 100) {
        return false;
    }
    return TryEncodeDate(year, month, day, date);
}

// A date, a time or both as typed: tokens, the AM/PM marker, the time off
// the end, then the date's elements.
bool ParseDate(const std::string& text, double& value) {
    std::vector<Token> rest;
    if (!DateTokens(text, rest)) {
        return false;
    }
    int ampm = -1;
    if (!TakeAmPm(rest, ampm)) {
        return false;
    }
    double timePart = 0;
    bool hasTime = false;
    if (!TakeTime(rest, ampm, timePart, hasTime)) {
        return false;
    }
    std::vector<Token> elems;
    if (!DateElements(rest, elems)) {
        return false;
    }
    if (elems.empty()) {
        if (!hasTime) {
            return false;
        }
        value = timePart;
        return true;
    }
    double date = 0;
    if (!EncodeDateElements(elems, date)) {
        return false;
    }
    value = date + (date < 0 ? -timePart : timePart);
    return true;
}

bool FitsInt32(double r) {
    return r >= -2147483648.0 && r <= 2147483647.0;
}

bool ToDouble(const Variant& v, double& out) {
    switch (v.VType()) {
    case varEmpty:
        out = 0;
        return true;
    case varBoolean:
        out = v.BoolValue() ? -1 : 0;
        return true;
    case varString:
    case varOleStr:
        return ParseLocaleNumber(Trimmed(v.TextValue()), out);
    default:
        if (IsNumberKind(v.VType())) {
            out = v.AsDouble();
            return true;
        }
        return false;
    }
}

[[noreturn]] void Fail(const char* what) {
    throw EConvertError(what);
}

enum class Op { Add, Sub, Mul, Div };

double Operand(const Variant& v) {
    const TVarType t = v.VType();
    if (t == varEmpty || t == varError || v.IsArray() || v.IsDispatch()) {
        Fail("Invalid variant operation");
    }
    double d = 0;
    if (!ToDouble(v, d)) {
        Fail("Could not convert variant to a number");
    }
    return d;
}

double CheckedResult(double r) {
    if (std::isnan(r)) {
        throw EInvalidOp("Invalid floating point operation");
    }
    if (std::isinf(r)) {
        throw EOverflow("Floating point overflow");
    }
    return r;
}

bool CurrencyFromDouble(double d, int64_t& out) {
    const double scaled = std::nearbyint(d * 10000.0);
    if (!std::isfinite(scaled) || scaled < -9.2233720368547e18 || scaled > 9.2233720368547e18) {
        return false;
    }
    out = static_cast<int64_t>(scaled);
    return true;
}

Variant Arith(const Variant& a, const Variant& b, Op op) {
    if (a.IsNull() || b.IsNull()) {
        return Variant::Null();
    }
    const double x = Operand(a);
    const double y = Operand(b);
    const TVarType ta = a.VType();
    const TVarType tb = b.VType();
    double r = 0;
    switch (op) {
    case Op::Add:
        r = x + y;
        break;
    case Op::Sub:
        r = x - y;
        break;
    case Op::Mul:
        r = x * y;
        break;
    case Op::Div:
        if (y == 0) {
            if (x == 0 || std::isnan(x)) {
                throw EInvalidOp("Invalid floating point operation");
            }
            throw EZeroDivide("Floating point division by zero");
        }
        r = x / y;
        break;
    }
    CheckedResult(r);
    const bool aDate = ta == varDate;
    const bool bDate = tb == varDate;
    const bool aCur = ta == varCurrency;
    const bool bCur = tb == varCurrency;
    if (aDate || bDate) {
        if ((op == Op::Add && !(aDate && bDate)) || (op == Op::Sub && aDate && !bDate)) {
            return Variant::FromDate(r);
        }
        return Variant(r);
    }
    if (aCur || bCur) {
        const bool addSub = op == Op::Add || op == Op::Sub;
        const bool ok =
            (addSub && ((aCur && (bCur || IsIntegerKind(tb))) || (bCur && IsIntegerKind(ta)))) ||
            (op == Op::Mul && ((aCur && IsIntegerKind(tb)) || (bCur && IsIntegerKind(ta))));
        int64_t c = 0;
        if (ok && CurrencyFromDouble(r, c)) {
            return Variant::FromCurrency(c);
        }
        if (ok) {
            throw EOverflow("Currency overflow");
        }
        return Variant(r);
    }
    if (op != Op::Div && IsIntegerKind(ta) && IsIntegerKind(tb) && FitsInt32(r)) {
        return Variant(static_cast<int>(r));
    }
    // A boolean behaves as an integer.
    const bool ia = IsIntegerKind(ta) || ta == varBoolean;
    const bool ib = IsIntegerKind(tb) || tb == varBoolean;
    if (op != Op::Div && ia && ib && FitsInt32(r)) {
        return Variant(static_cast<int>(r));
    }
    return Variant(r);
}

std::u16string_view TextOf(const Variant& v, WideString& holder) {
    holder = v.TextValue();
    return holder.view();
}

bool ToBool(const Variant& v, bool& out) {
    switch (v.VType()) {
    case varEmpty:
        out = false;
        return true;
    case varBoolean:
        out = v.BoolValue();
        return true;
    case varString:
    case varOleStr: {
        const std::string s = Trimmed(v.TextValue());
        if (EqualIC(s, "true")) {
            out = true;
            return true;
        }
        if (EqualIC(s, "false")) {
            out = false;
            return true;
        }
        double d = 0;
        if (ParseLocaleNumber(s, d)) {
            out = d != 0;
            return true;
        }
        return false;
    }
    default:
        if (IsNumberKind(v.VType())) {
            const double d = v.AsDouble();
            if (std::isnan(d)) {
                return false;
            }
            out = d != 0;
            return true;
        }
        return false;
    }
}

} // namespace

WideString VarDefaultText(const Variant& value) {
    switch (value.VType()) {
    case varEmpty:
        return WideString();
    case varBoolean:
        return WideString(value.BoolValue() ? u"-1" : u"0");
    case varSmallint:
    case varInteger:
    case varByte:
        return AnsiToWide(IntToStr(value.AsInt()));
    case varSingle:
        return AnsiToWide(FloatToStrF(value.AsDouble(), ffGeneral, 7, 0));
    case varDouble:
        return AnsiToWide(FloatToStr(value.AsDouble()));
    case varCurrency:
        return AnsiToWide(FormatCurr("0.####", value.CurrencyScaled()));
    case varDate:
        return AnsiToWide(DateTimeToStr(value.AsDouble()));
    case varString:
    case varOleStr:
        return value.TextValue();
    default:
        throw EConvertError("Could not convert variant to text");
    }
}

bool TryChangeVarType(Variant& out, const Variant& source, TVarType kind) {
    const TVarType from = source.VType();
    if (from == kind) {
        out = source;
        return true;
    }
    if (from == varNull || from == varError || source.IsArray() || source.IsDispatch()) {
        return false;
    }
    try {
        switch (kind) {
        case varEmpty:
            out = Variant();
            return true;
        case varOleStr:
            out = Variant(VarDefaultText(source));
            return true;
        case varString:
            out = Variant(VarDefaultText(source).ToAnsi());
            return true;
        case varBoolean: {
            bool b = false;
            if (!ToBool(source, b)) {
                return false;
            }
            out = Variant(b);
            return true;
        }
        case varDate: {
            double d = 0;
            if (source.IsText()) {
                if (!ParseDate(Trimmed(source.TextValue()), d)) {
                    return false;
                }
            } else if (!ToDouble(source, d)) {
                return false;
            }
            if (d < -693593.0 || d >= 2958466.0) {
                return false;
            }
            out = Variant::FromDate(d);
            return true;
        }
        default:
            break;
        }
        double d = 0;
        if (!ToDouble(source, d)) {
            return false;
        }
        switch (kind) {
        case varDouble:
            out = Variant(d);
            return true;
        case varSingle:
            if (std::fabs(d) > 3.4028234663852886e38) {
                return false;
            }
            out = Variant::FromSingle(static_cast<float>(d));
            return true;
        case varCurrency: {
            int64_t c = 0;
            if (!CurrencyFromDouble(d, c)) {
                return false;
            }
            out = Variant::FromCurrency(c);
            return true;
        }
        case varInteger: {
            const double r = std::nearbyint(d);
            if (!std::isfinite(r) || !FitsInt32(r)) {
                return false;
            }
            out = Variant(static_cast<int>(r));
            return true;
        }
        case varSmallint: {
            const double r = std::nearbyint(d);
            if (!std::isfinite(r) || r < -32768 || r > 32767) {
                return false;
            }
            out = Variant::FromSmallint(static_cast<int16_t>(r));
            return true;
        }
        case varByte: {
            const double r = std::nearbyint(d);
            if (!std::isfinite(r) || r < 0 || r > 255) {
                return false;
            }
            out = Variant::FromByte(static_cast<uint8_t>(r));
            return true;
        }
        default:
            return false;
        }
    } catch (const Exception&) {
        return false;
    }
}

Variant VarAdd(const Variant& a, const Variant& b) {
    return Arith(a, b, Op::Add);
}
Variant VarSub(const Variant& a, const Variant& b) {
    return Arith(a, b, Op::Sub);
}
Variant VarMul(const Variant& a, const Variant& b) {
    return Arith(a, b, Op::Mul);
}
Variant VarDiv(const Variant& a, const Variant& b) {
    return Arith(a, b, Op::Div);
}

Variant VarNeg(const Variant& a) {
    if (a.IsNull()) {
        return a;
    }
    const TVarType t = a.VType();
    const double x = Operand(a);
    if (t == varCurrency) {
        return Variant::FromCurrency(-a.CurrencyScaled());
    }
    if (t == varDate) {
        return Variant::FromDate(-x);
    }
    if ((IsIntegerKind(t) || t == varBoolean) && FitsInt32(-x)) {
        return Variant(static_cast<int>(-x));
    }
    return Variant(-x);
}

int VarCompare(const Variant& a, const Variant& b) {
    const TVarType ta = a.VType();
    const TVarType tb = b.VType();
    auto invalid = [](const Variant& v) {
        return v.IsEmpty() || v.IsNull() || v.IsError() || v.IsArray() || v.IsDispatch();
    };
    if (invalid(a) || invalid(b)) {
        Fail("Invalid variant comparison");
    }
    if (a.IsText() && b.IsText()) {
        WideString ha;
        WideString hb;
        const int c = TextOf(a, ha).compare(TextOf(b, hb));
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    if (ta == varBoolean && tb == varBoolean) {
        return static_cast<int>(a.BoolValue()) - static_cast<int>(b.BoolValue()) < 0
                   ? -1
                   : (a.BoolValue() == b.BoolValue() ? 0 : 1);
    }
    if ((ta == varBoolean && b.IsText()) || (a.IsText() && tb == varBoolean)) {
        bool x = false;
        bool y = false;
        if (!ToBool(a, x) || !ToBool(b, y)) {
            Fail("Could not convert variant to a boolean");
        }
        return x == y ? 0 : (!x ? -1 : 1);
    }
    double x = 0;
    double y = 0;
    if (!ToDouble(a, x) || !ToDouble(b, y)) {
        Fail("Could not convert variant to a number");
    }
    if (std::isnan(x) || std::isnan(y)) {
        Fail("Invalid variant comparison");
    }
    return x < y ? -1 : (x > y ? 1 : 0);
}
