// The text, date and time, logical, lookup and information functions.
#include "ZuroRovaFunctions_p.h"

#include "platform/rtl/ClockService.h"
#include "platform/rtl/SysFormat.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

namespace zurorova_functions {
namespace {

// Handlers for the spreadsheet's text, date, logical, lookup and information functions, which
// AddTextDateLogicalFunctions enters in the function table under their names. A handler gets the
// argument list and writes its answer into result. Arguments are read through UnwrapArgument or
// the ARG macros, and those macros end the handler with the failure as its result. A handler
// refuses input either by storing an error value such as ErrorValue or ErrorNum, or by calling
// Fail(), which makes the whole call "#Syntax!". Nothing is kept between calls, so a result
// depends on the arguments and, for NOW and TODAY, the clock.
constexpr int kMaxRept = 32767;

// ---------------------------------------------------------------------------
// Logical functions

void FnTrue(const Args&, Variant& result) {
    result = Variant(true);
}

void FnFalse(const Args&, Variant& result) {
    result = Variant(false);
}

void FnNot(const Args& a, Variant& result) {
    UNWRAP_ARG(a[0], x);
    result = Variant(!ReadBool(x));
}

// All the arguments are read before the condition is tested, but an error in the branch not taken
// never reaches the result. A missing third argument yields FALSE, while one that is present but
// empty yields 0.
void FnIf(const Args& a, Variant& result) {
    const Variant c = UnwrapArgument(a[0]);
    const Variant yes = UnwrapArgument(a[1]);
    Variant no(false);
    if (a.size() > 2) {
        no = UnwrapArgument(a[2]);
        if (no.IsEmpty()) {
            no = Variant(0);
        }
    }
    // The condition's own error becomes the result here, before ReadBool would have to convert it.
    if (c.IsError()) {
        result = c;
        return;
    }
    result = ReadBool(c) ? yes : no;
}

// The common body of AND and OR. AND stops at the first false value, so AND(FALSE, #N/A) is FALSE.
// OR walks on after a true value, so OR(TRUE, #N/A) is #N/A. When no value counts, AND keeps the
// ErrorValue set at the start and OR gives FALSE.
void Logical(const Args& a, Variant& result, bool isAnd) {
    result = isAnd ? ErrorValue : Variant(false);
    bool any = false;
    bool acc = isAnd;
    // Returns false when the walk stops.
    auto visit = [&](const Variant& v, bool element) {
        // Empty values never count. Text is passed over only as an element of a range; text given
        // directly goes on to ReadBool.
        if (v.IsEmpty() || (element && v.IsText())) {
            return true;
        }
        if (v.IsError()) {
            result = v;
            return false;
        }
        const bool b = ReadBool(v);
        any = true;
        if (isAnd) {
            acc = b;
            result = Variant(b);
            // For AND the value itself says whether to go on: a false one ends the walk with FALSE
            // already stored.
            return b;
        }
        acc = acc || b;
        result = Variant(acc);
        return true;
    };
    // A walk that was stopped has already stored its final result, an error or AND's FALSE, so
    // nothing may overwrite it.
    if (!WalkArguments(
            a, [&](const Variant& e) { return visit(e, true); },
            [&](const Variant& arg) { return visit(arg, false); })) {
        return;
    }
    if (!any && !isAnd) {
        result = Variant(false);
    }
}

void FnAnd(const Args& a, Variant& result) {
    Logical(a, result, true);
}

void FnOr(const Args& a, Variant& result) {
    Logical(a, result, false);
}

// ---------------------------------------------------------------------------
// Date and time

double RoundedToMs(double v) {
    return std::nearbyint(v * 86400000.0) / 86400000.0;
}

// Rounding first lets a serial a hair below midnight decode as the following day, in step with
// TimeOfDayMs, which gives 0 for the same value.
void Decode(double v, int& y, int& m, int& d) {
    DecodeDate(RoundedToMs(v), y, m, d);
}

// Milliseconds since midnight, from 0 to 86399999. The magnitude is used, so -1.25 reads as 6:00
// just as 1.25 does. Rounding comes before the remainder, so a value just short of midnight wraps
// to 0 and not to hour 24. Finite raises before an infinite product could reach the integer cast.
int64_t TimeOfDayMs(double v) {
    return static_cast<int64_t>(
        std::fmod(std::nearbyint(Finite(std::fabs(v) * 86400000.0)), 86400000.0));
}

// Builds a date from year, month and day, letting large months and days carry over. DATE(99, 14,
// 31) becomes year 1999, then February 2000, then 30 days past 1 February, which is 2 March 2000.
void FnDate(const Args& a, Variant& result) {
    double parts[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        UNWRAP_ARG(a[static_cast<std::size_t>(i)], v);
        Variant asInt;
        // The integer conversion only tests whether the part is acceptable; its result is dropped
        // and the part is read again as a real. An empty part counts as 0, which the range test
        // below refuses for month and day but takes for the year as 1900.
        if (!v.IsEmpty() && !TryChangeVarType(asInt, v, varInteger)) {
            result = ErrorValue;
            return;
        }
        parts[i] = v.IsEmpty() ? 0 : ReadReal(v);
    }
    double y = parts[0];
    double m = parts[1];
    const double d = parts[2];
    if (y < 0 || y >= 10000 || d <= 0 || m <= 0) {
        result = ErrorNum;
        return;
    }
    y = std::trunc(y);
    // Years below 1900 are offsets from 1900: 99 means 1999, and 1899 means 3799.
    if (y < 1900) {
        y += 1900;
    }
    m = std::trunc(m);
    const double day = std::trunc(d);
    // Whole years are taken out of the month before it is reduced to 1..12. Month 14 adds floor(13
    // / 12) = 1 year and leaves fmod(13, 12) + 1 = 2. The year is adjusted first because it needs
    // the unreduced month.
    y += std::floor((m - 1) / 12);
    m = std::fmod(m - 1, 12) + 1;
    if (y > 9999) {
        Fail();
    }
    // The day is added to the serial of the first of the month, so a day beyond the month's length
    // runs on into later months.
    const double serial = EncodeDate(static_cast<int>(y), static_cast<int>(m), 1) + day - 1;
    // The year test above cannot catch a large day count that carries the serial past 31 December
    // 9999, so the sum is tested too.
    if (serial >= EncodeDate(9999, 12, 31) + 1) {
        Fail();
    }
    result = Variant::FromDate(serial);
}

// The difference of two dates in the unit named by the third argument, whose case does not matter.
// A start after the end gives ErrorNum, and an unknown unit gives an empty result.
void FnDateDif(const Args& a, Variant& result) {
    const Variant start = UnwrapArgument(a[0]);
    const Variant end = UnwrapArgument(a[1]);
    if (VarCompare(start, end) > 0) {
        result = ErrorNum;
        return;
    }
    const WideString unit = UpperCaseWide(DefaultText(UnwrapArgument(a[2])));
    const double s = ReadReal(start);
    const double e = ReadReal(end);
    int sy = 0;
    int sm = 0;
    int sd = 0;
    int ey = 0;
    int em = 0;
    int ed = 0;
    DecodeDate(s, sy, sm, sd);
    DecodeDate(e, ey, em, ed);
    const std::u16string u = unit.u16();
    if (u == u"Y") {
        // One year is taken off when the end has not yet reached the start's month and day. From
        // 15 March 2000 to 14 March 2001 gives 1 - 1 = 0.
        result = Variant(ey - sy - ((em < sm || (em == sm && ed < sd)) ? 1 : 0));
    } else if (u == u"M") {
        // Counts completed months: from 31 January to 28 February of one year gives 2 - 1 - 1 = 0,
        // as day 28 is before day 31.
        result = Variant((ey - sy) * 12 + em - sm - (ed < sd ? 1 : 0));
    } else if (u == u"D") {
        result = Real(std::trunc(e - s));
    } else if (u == u"MD") {
        result = Variant(ed - sd);
    } else if (u == u"YM") {
        result = Variant(em - sm);
    } else if (u == u"YD") {
        // A 29 February the end year lacks counts as the 28th.
        const int day = std::min(sd, DaysInMonth(ey, sm));
        result = Real(std::trunc(e - EncodeDate(ey, sm, day)));
    } else {
        result = Variant();
    }
}

// Only text is accepted; a number or a date gives ErrorValue even though it could be read as a
// serial. Truncation drops any time of day in the text.
void FnDateValue(const Args& a, Variant& result) {
    UNWRAP_ARG(a[0], x);
    if (!x.IsText()) {
        result = ErrorValue;
        return;
    }
    result = Real(std::trunc(ReadReal(x)));
}

// The counterpart of FnDateValue: also for text only, but it keeps the fraction, so a text read as
// 2.75 gives 0.75.
void FnTimeValue(const Args& a, Variant& result) {
    UNWRAP_ARG(a[0], x);
    if (!x.IsText()) {
        result = ErrorValue;
        return;
    }
    const double v = ReadReal(x);
    result = Real(v - std::trunc(v));
}

// Part selects the year (0), the month (1) or the day (2). As a template argument it makes each
// choice a separate function that fits the table's handler type.
template <int Part> void DatePart(const Args& a, Variant& result) {
    const Variant x = UnwrapArgument(a[0]);
    int y = 0;
    int m = 0;
    int d = 0;
    Decode(ReadReal(x), y, m, d);
    result = Variant(Part == 0 ? y : (Part == 1 ? m : d));
}

// Part selects hour (0), minute (1) or second (2). For 13:45:30 the count is 49530000 ms: 49530000
// / 3600000 = 13, 825 % 60 = 45 and 49530 % 60 = 30.
template <int Part> void TimePart(const Args& a, Variant& result) {
    const Variant x = UnwrapArgument(a[0]);
    const int64_t ms = TimeOfDayMs(ReadReal(x));
    const int64_t value = Part == 0 ? ms / 3600000 : (Part == 1 ? ms / 60000 % 60 : ms / 1000 % 60);
    result = Variant(static_cast<int>(value));
}

// Shifts a date by whole months for EDATE and EOMONTH, a negative count going back. 31 January
// 2023 plus 1 gives index 2023 * 12 + 0 + 1 = 24277, hence year 2023 and month 2, and the day is
// cut from 31 to 28.
double MoveMonths(double start, int months, bool endOfMonth) {
    int y = 0;
    int m = 0;
    int d = 0;
    DecodeDate(start, y, m, d);
    // Counted in 64 bits, because any int is accepted as the number of months and the sum could
    // overflow 32 bits.
    const int64_t index = static_cast<int64_t>(y) * 12 + (m - 1) + months;
    // Division rounding down, also for a negative index, so that nm stays within 1..12. Index -1
    // gives year -1 and month 12, which the year test then refuses; plain division would give year
    // 0 and month 0.
    const int64_t ny = index >= 0 ? index / 12 : -((-index + 11) / 12);
    const int nm = static_cast<int>(index - ny * 12) + 1;
    if (ny < 1 || ny > 9999) {
        Fail();
    }
    const int last = DaysInMonth(static_cast<int>(ny), nm);
    const double date = EncodeDate(static_cast<int>(ny), nm, endOfMonth ? last : std::min(d, last));
    if (endOfMonth) {
        return date;
    }
    // Only EDATE gets here and keeps the time of day; EOMONTH has returned the bare date.
    const double time = std::fabs(start - std::trunc(start));
    return date + time;
}

void FnEDate(const Args& a, Variant& result) {
    const double start = ReadReal(UnwrapArgument(a[0]));
    const int months = ReadInt(UnwrapArgument(a[1]));
    result = Variant::FromDate(MoveMonths(start, months, false));
}

void FnEOMonth(const Args& a, Variant& result) {
    const double start = ReadReal(UnwrapArgument(a[0]));
    const int months = ReadInt(UnwrapArgument(a[1]));
    result = Variant::FromDate(MoveMonths(start, months, true));
}

// Both read the layer's clock service.
void FnNow(const Args&, Variant& result) {
    result = Variant::FromDate(Now());
}

void FnToday(const Args&, Variant& result) {
    result = Variant::FromDate(Date());
}

// Nothing carries over here, unlike in FnDate: 90 minutes or 24 hours fail the call. TIME(6, 0, 0)
// is 21600 / 86400 = 0.25.
void FnTime(const Args& a, Variant& result) {
    const int s = ReadInt(UnwrapArgument(a[2]));
    const int m = ReadInt(UnwrapArgument(a[1]));
    const int h = ReadInt(UnwrapArgument(a[0]));
    if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59) {
        Fail();
    }
    result = Variant::FromDate((h * 3600.0 + m * 60.0 + s) / 86400.0);
}

// The type sets the numbering and is 1 when omitted. Types 1, 2 and 3 give 1, 7 and 6 for a Sunday
// and 2, 1 and 0 for a Monday. Other types give an empty result.
void FnWeekday(const Args& a, Variant& result) {
    const double date = ReadReal(UnwrapArgument(a[0]));
    const int type = a.size() > 1 ? ReadInt(UnwrapArgument(a[1])) : 1;
    const int dow = DayOfWeek(date); // 1 Sunday .. 7 Saturday
    switch (type) {
    case 1:
        result = Variant(dow);
        break;
    case 2:
        result = Variant(dow == 1 ? 7 : dow - 1);
        break;
    case 3:
        result = Variant(dow == 1 ? 6 : dow - 2);
        break;
    default:
        result = Variant();
        break;
    }
}

// ---------------------------------------------------------------------------
// Text

WideString TextOf(const Variant& v) {
    return v.TextValue();
}

void FnChar(const Args& a, Variant& result) {
    NUMBER_ARG(a[0], x);
    const double v = x.AsDouble();
    // The limits apply before truncation, so 0.9 and 255.5 are both refused while 65.7 gives the
    // character of code 65.
    if (v < 1 || v > 255) {
        result = ErrorValue;
        return;
    }
    result = Variant(AnsiString(static_cast<char>(static_cast<int>(std::trunc(v)))));
}

void FnClean(const Args& a, Variant& result) {
    TEXT_ARG(a[0], t);
    std::u16string out;
    const WideString text = TextOf(t);
    for (const char16_t c : text.view()) {
        // Line feed (10) and carriage return (13) are the only control characters below 32 that
        // stay; a tab, for one, is dropped.
        if (c >= 32 || c == 10 || c == 13) {
            out += c;
        }
    }
    result = Variant(WideString(out));
}

void FnCode(const Args& a, Variant& result) {
    TEXT_ARG(a[0], t);
    const WideString s = TextOf(t);
    // An empty text has no character to give a code for, so it yields ErrorValue.
    result = s.IsEmpty() ? ErrorValue : Variant(static_cast<int>(s[1]));
}

void FnConcatenate(const Args& a, Variant& result) {
    WideString out;
    for (const Variant& arg : a) {
        // The macro returns from the whole handler, so the first argument that cannot be read as
        // text replaces everything joined so far.
        TEXT_ARG(arg, t);
        out += TextOf(t);
    }
    result = Variant(out);
}

// RoundDigits takes the count with the opposite sign: two decimals are passed as -2, and a digits
// value of -2, rounding to hundreds, as 2.
double RoundForText(double x, const Variant& digits) {
    return RoundDigits(x, -DigitCount(digits));
}

// Formats with a dollar sign and two decimals unless told otherwise. With two decimals the format
// is "$#,##0.00;($#,##0.00)", whose second section puts negative amounts in parentheses.
void FnDollar(const Args& a, Variant& result) {
    NUMBER_ARG(a[0], x);
    Variant n(2);
    if (a.size() > 1) {
        NUMBER_ARG(a[1], given);
        n = given;
    }
    const double decimals = std::trunc(n.AsDouble());
    std::string f = "$#,##0";
    if (decimals > 0) {
        f.push_back('.');
        // The count is bounded while still a double, so a huge argument neither overflows the cast
        // nor builds an enormous format.
        f.append(static_cast<std::size_t>(std::min(decimals, 60.0)), '0');
    }
    std::string format = f;
    format.append(";(");
    format.append(f);
    format.push_back(')');
    result = Variant(FormatFloat(format, Finite(RoundForText(x.AsDouble(), n))));
}

// Like FnDollar, but with no decimals by default and no second section for negative amounts. The
// currency sign is put in front of the finished text and is not part of the format.
void FnYen(const Args& a, Variant& result) {
    NUMBER_ARG(a[0], x);
    Variant n(0);
    if (a.size() > 1) {
        NUMBER_ARG(a[1], given);
        n = given;
    }
    const double decimals = std::trunc(n.AsDouble());
    std::string f = "#,##0";
    if (decimals > 0) {
        f.push_back('.');
        f.append(static_cast<std::size_t>(std::min(decimals, 60.0)), '0');
    }
    result = Variant(AnsiString("\xA5") + FormatFloat(f, Finite(RoundForText(x.AsDouble(), n))));
}

// Rounds first and formats after. Negative digits still round to the left of the point, but the
// shown decimals are held to 0..18, so FIXED(1234.5, -2) shows 1,200. A true third argument drops
// the thousands separators.
void FnFixed(const Args& a, Variant& result) {
    NUMBER_ARG(a[0], x);
    Variant n(2);
    if (a.size() > 1) {
        NUMBER_ARG(a[1], given);
        n = given;
    }
    bool plain = false;
    if (a.size() > 2) {
        BOOL_ARG(a[2], p);
        plain = p.BoolValue();
    }
    const int64_t digits = std::max<int64_t>(DigitCount(n), 0);
    const double v = Finite(RoundForText(x.AsDouble(), n));
    result = Variant(FloatToStrF(v, plain ? ffFixed : ffNumber, 15,
                                 static_cast<int>(std::min<int64_t>(digits, 18))));
}

void FnExact(const Args& a, Variant& result) {
    TEXT_ARG(a[0], x);
    TEXT_ARG(a[1], y);
    // Texts compare by their UTF-16 code units.
    result = Variant(TextOf(x) == TextOf(y));
}

// Case-sensitive search that returns a position counted from 1. FIND("b", "abcb", 3) searches from
// index 2, finds index 3 and gives 4.
void FnFind(const Args& a, Variant& result) {
    const WideString find = DefaultText(UnwrapArgument(a[0]));
    const WideString within = DefaultText(UnwrapArgument(a[1]));
    int start = 1;
    if (a.size() > 2) {
        const Variant s = UnwrapArgument(a[2]);
        // An omitted start is 1, but one that is given and empty counts as 0 and so ends in
        // ErrorValue below.
        start = s.IsEmpty() ? 0 : ReadInt(s);
    }
    if (start < 1 || start > within.Length() || find.IsEmpty()) {
        result = ErrorValue;
        return;
    }
    const std::size_t at = within.view().find(find.view(), static_cast<std::size_t>(start - 1));
    result = at == std::u16string_view::npos ? ErrorValue : Variant(static_cast<int>(at) + 1);
}

// The body of LEFT and RIGHT; an omitted count is 1. RIGHT("abcd", 2) takes substr(4 - 2), which
// is "cd".
void LeftRight(const Args& a, Variant& result, bool left) {
    TEXT_ARG(a[0], t);
    double n = 1;
    if (a.size() > 1) {
        NUMBER_ARG(a[1], given);
        n = given.AsDouble();
    }
    if (n < 0) {
        result = ErrorValue;
        return;
    }
    const std::u16string s = TextOf(t).u16();
    // The count is limited to the text's length as a double before the cast, so a huge count
    // returns the whole text and RIGHT's subtraction cannot go below zero.
    const std::size_t count =
        static_cast<std::size_t>(std::min(std::trunc(n), static_cast<double>(s.size())));
    result = Variant(WideString(left ? s.substr(0, count) : s.substr(s.size() - count)));
}

void FnLeft(const Args& a, Variant& result) {
    LeftRight(a, result, true);
}

void FnRight(const Args& a, Variant& result) {
    LeftRight(a, result, false);
}

void FnLen(const Args& a, Variant& result) {
    TEXT_ARG(a[0], t);
    result = Variant(TextOf(t).Length());
}

void FnLower(const Args& a, Variant& result) {
    TEXT_ARG(a[0], t);
    result = Variant(LowerCaseWide(TextOf(t)));
}

void FnUpper(const Args& a, Variant& result) {
    TEXT_ARG(a[0], t);
    result = Variant(UpperCaseWide(TextOf(t)));
}

// Takes count characters from a start counted from 1: MID("abcdef", 2, 3) is substr(1, 3), "bcd".
// The start is checked before the count is read, so a bad start decides the result when both are
// bad.
void FnMid(const Args& a, Variant& result) {
    UNWRAP_ARG(a[0], t);
    UNWRAP_ARG(a[1], startValue);
    Variant start;
    if (!TryChangeVarType(start, startValue, varDouble)) {
        result = ErrorValue;
        return;
    }
    if (start.AsDouble() <= 0) {
        result = ErrorValue;
        return;
    }
    UNWRAP_ARG(a[2], countValue);
    Variant count;
    if (!TryChangeVarType(count, countValue, varDouble)) {
        result = ErrorValue;
        return;
    }
    if (count.AsDouble() < 0) {
        result = ErrorValue;
        return;
    }
    const std::u16string s = DefaultText(t).u16();
    const double from = std::trunc(start.AsDouble());
    // A start past the end is no error and gives an empty text.
    if (from > static_cast<double>(s.size())) {
        result = Variant(WideString());
        return;
    }
    const std::size_t n = static_cast<std::size_t>(
        std::min(std::trunc(count.AsDouble()), static_cast<double>(s.size())));
    result = Variant(WideString(s.substr(static_cast<std::size_t>(from) - 1, n)));
}

// A character is a letter when its upper and lower case differ. Anything else is copied and makes
// the next letter a capital, so "it's 3rd" becomes "It'S 3Rd". All three texts are indexed
// together, which requires the case conversions to keep the length.
void FnProper(const Args& a, Variant& result) {
    const WideString t = DefaultText(UnwrapArgument(a[0]));
    const std::u16string upper = UpperCaseWide(t).u16();
    const std::u16string lower = LowerCaseWide(t).u16();
    std::u16string out;
    bool start = true;
    for (std::size_t i = 0; i < upper.size(); ++i) {
        if (upper[i] == lower[i]) {
            out += t.view()[i];
            start = true;
        } else {
            out += start ? upper[i] : lower[i];
            start = false;
        }
    }
    result = Variant(WideString(out));
}

// Swaps count characters from start for the replacement. REPLACE("abcdef", 3, 2, "X") has head 2
// and tail 4, giving "ab" + "X" + "ef".
void FnReplace(const Args& a, Variant& result) {
    TEXT_ARG(a[0], old);
    NUMBER_ARG(a[1], start);
    if (start.AsDouble() <= 0) {
        result = ErrorValue;
        return;
    }
    NUMBER_ARG(a[2], count);
    if (count.AsDouble() < 0) {
        result = ErrorValue;
        return;
    }
    TEXT_ARG(a[3], replacement);
    const std::u16string s = TextOf(old).u16();
    // A start past the end is moved to one after the last character, so the replacement is
    // appended. The limits are applied as doubles, before any cast.
    const double from = std::min(std::trunc(start.AsDouble()), static_cast<double>(s.size()) + 1);
    const std::size_t head = static_cast<std::size_t>(from) - 1;
    const double tailStart =
        std::min(from + std::trunc(count.AsDouble()), static_cast<double>(s.size()) + 1);
    const std::size_t tail = static_cast<std::size_t>(tailStart) - 1;
    result = Variant(WideString(s.substr(0, head) + TextOf(replacement).u16() + s.substr(tail)));
}

void FnRept(const Args& a, Variant& result) {
    TEXT_ARG(a[0], t);
    NUMBER_ARG(a[1], n);
    const double times = std::trunc(n.AsDouble());
    const std::u16string s = TextOf(t).u16();
    if (times <= 0 || s.empty()) {
        result = Variant(WideString());
        return;
    }
    // Checked before anything is allocated.
    if (times * static_cast<double>(s.size()) > kMaxRept) {
        result = ErrorValue;
        return;
    }
    std::u16string out;
    // The text holds at least one unit, so the limit just tested also keeps times within an int.
    for (int i = 0; i < static_cast<int>(times); ++i) {
        out += s;
    }
    result = Variant(WideString(out));
}

// Replaces every occurrence, or only the one numbered by the fourth argument. SUBSTITUTE("a-b-c",
// "-", "+", 2) passes the match at index 1, stops at index 3 and joins "a-b" with "+c". If there
// are fewer matches, the text comes back unchanged.
void FnSubstitute(const Args& a, Variant& result) {
    const WideString t = DefaultText(UnwrapArgument(a[0]));
    const WideString old = DefaultText(UnwrapArgument(a[1]));
    const WideString replacement = DefaultText(UnwrapArgument(a[2]));
    if (old.IsEmpty()) {
        result = Variant(t);
        return;
    }
    if (a.size() < 4) {
        result = Variant(ReplaceWide(t, old, replacement, rfReplaceAll));
        return;
    }
    const double j = std::trunc(ReadReal(UnwrapArgument(a[3])));
    if (j < 1) {
        result = Variant(t);
        return;
    }
    const std::u16string s = t.u16();
    std::size_t pos = 0;
    for (double k = 1;; ++k) {
        const std::size_t at = s.find(old.view(), pos);
        if (at == std::u16string::npos) {
            result = Variant(t);
            return;
        }
        if (k == j) {
            // The text is cut right at the wanted match, so replacing just the first match in the
            // rest hits that one.
            result = Variant(WideString(s.substr(0, at)) +
                             ReplaceWide(WideString(s.substr(at)), old, replacement, 0));
            return;
        }
        // The search goes on after the whole match, so occurrences do not overlap: "aaa" holds
        // "aa" once.
        pos = at + old.Length();
    }
}

void FnT(const Args& a, Variant& result) {
    const Variant x = UnwrapArgument(a[0]);
    result = x.IsText() || x.IsError() ? x : Variant(WideString());
}

// The value's type picks the formatter. An empty value is formatted as 0, while text and logical
// values ignore the format. Separators are normalised first, so that a format typed with the local
// ones is understood.
void FnText(const Args& a, Variant& result) {
    UNWRAP_ARG(a[0], x);
    UNWRAP_ARG(a[1], f);
    WideString format = DefaultText(f);
    NormalizeFormatSeparators(format);
    switch (x.VType()) {
    case varEmpty:
        result = Variant(FormatFloatValue(format, 0));
        break;
    case varCurrency:
        result = Variant(FormatCurrencyValue(format, x.CurrencyScaled()));
        break;
    case varDate:
        result = Variant(FormatDateTimeValue(format, x.AsDouble()));
        break;
    case varOleStr:
    case varString:
        result = x;
        break;
    case varBoolean:
        result = Variant(WideString(x.BoolValue() ? u"TRUE" : u"FALSE"));
        break;
    default:
        result = Variant(FormatFloatValue(format, ReadReal(x)));
        break;
    }
}

void FnTrim(const Args& a, Variant& result) {
    TEXT_ARG(a[0], t);
    std::u16string out;
    const WideString text = TextOf(t);
    for (const char16_t c : text.view()) {
        // Drops a space at the start or after another space. At most one can then remain at the
        // end, which is why a single pop_back below is enough.
        if (c == u' ' && (out.empty() || out.back() == u' ')) {
            continue;
        }
        out += c;
    }
    if (!out.empty() && out.back() == u' ') {
        out.pop_back();
    }
    result = Variant(WideString(out));
}

// Logical values are refused, whether given as such or as text that parses to one. Other text is
// parsed as a cell value: if it stays text the result is ErrorValue, and if it parses to empty the
// result is 0.
void FnValue(const Args& a, Variant& result) {
    UNWRAP_ARG(a[0], x);
    if (x.VType() == varBoolean) {
        result = ErrorValue;
        return;
    }
    if (x.IsText()) {
        Variant v;
        StrToCellValue(v, x.TextValue(), -1, false);
        if (v.IsText() || v.VType() == varBoolean) {
            result = ErrorValue;
            return;
        }
        result = Variant(v.IsEmpty() ? 0.0 : ReadReal(v));
        return;
    }
    result = Variant(ReadReal(x));
}

// ---------------------------------------------------------------------------
// Lookup

void FnChoose(const Args& a, Variant& result) {
    UNWRAP_ARG(a[0], i);
    const double k = std::trunc(ReadReal(i));
    // a[0] is the index itself, so k addresses the choices directly and may run to a.size() - 1.
    // CHOOSE(2, "x", "y") has three arguments and returns a[2].
    if (k < 1 || k > static_cast<double>(a.size()) - 1) {
        result = ErrorValue;
        return;
    }
    result = UnwrapArgument(a[static_cast<std::size_t>(k)]);
}

// Finds the position of an equal key or, failing that, of the largest key below x, and returns the
// item of the third argument there. The keys need not be sorted: with 10, 30, 20 and x = 25 the
// best key moves from 10 to 20, so item 3 is returned. Upper-casing both sides makes text match in
// any case.
void FnLookup(const Args& a, Variant& result) {
    Variant x = UnwrapArgument(a[0]);
    if (x.IsText()) {
        x = Variant(UpperCaseWide(x.TextValue()));
    }
    const Variant& keys = a[1];
    const Variant& results = a[2];
    if (!keys.IsArray()) {
        Fail();
    }
    Variant best;
    int bestIndex = 0;
    for (int i = 1; i <= keys.ArrayHigh(); ++i) {
        Variant key = keys.ArrayItem(i);
        if (key.IsEmpty()) {
            continue;
        }
        if (key.IsText()) {
            key = Variant(UpperCaseWide(key.TextValue()));
        }
        try {
            const int c = VarCompare(key, x);
            if (c == 0) {
                const Variant& r = results.ArrayItem(i);
                result = r.IsEmpty() ? Variant(0) : r;
                return;
            }
            // The strict comparison keeps the first of several equal best keys.
            if (c < 0 && (best.IsEmpty() || VarCompare(best, key) < 0)) {
                best = key;
                bestIndex = i;
            }
        } catch (const Exception&) {
            // A key that cannot be compared is passed over.
        }
    }
    // Items count from 1, so 0 is free to mean that no key was at or below x.
    if (bestIndex == 0) {
        result = ErrorNA;
        return;
    }
    result = results.ArrayItem(bestIndex);
}

// ---------------------------------------------------------------------------
// Information

template <bool (*Test)(const Variant&)> void Is(const Args& a, Variant& result) {
    result = Variant(Test(UnwrapArgument(a[0])));
}

bool IsBlankValue(const Variant& v) {
    return v.IsEmpty();
}
bool IsErrValue(const Variant& v) {
    return v.IsError() && v.ErrorCode() != kErrorNACode;
}
bool IsErrorValue(const Variant& v) {
    return v.IsError();
}
bool IsLogicalValue(const Variant& v) {
    return v.VType() == varBoolean;
}
bool IsNAValue(const Variant& v) {
    return v.IsError() && v.ErrorCode() == kErrorNACode;
}
// The plain opposite of IsTextValue, so empty values and errors also count as non-text.
bool IsNonTextValue(const Variant& v) {
    return !v.IsText();
}
// Dates and logical values are left out, so ISNUMBER is FALSE for a date.
bool IsNumberValue(const Variant& v) {
    const TVarType t = v.VType();
    return t == varSmallint || t == varInteger || t == varSingle || t == varDouble ||
           t == varCurrency || t == varByte;
}
bool IsTextValue(const Variant& v) {
    return v.IsText();
}

// A range stands for its first element, or for an empty value when it has none. Dates and currency
// become plain doubles, text becomes 0, and errors and other kinds pass through unchanged.
void FnN(const Args& a, Variant& result) {
    Variant x = a[0];
    if (x.IsArray()) {
        x = x.ArrayHigh() >= 1 ? x.ArrayItem(1) : Variant();
    }
    switch (x.VType()) {
    case varCurrency:
    case varDate:
        result = Variant(x.AsDouble());
        break;
    case varOleStr:
    case varString:
        result = Variant(0);
        break;
    case varBoolean:
        result = Variant(x.BoolValue() ? 1 : 0);
        break;
    default:
        result = x;
        break;
    }
}

void FnNA(const Args&, Variant& result) {
    result = ErrorNA;
}

} // namespace

// The text, date and time, logical, lookup and information functions, in any
// order: the table sorts them.
void AddTextDateLogicalFunctions(std::vector<TZuroRovaFunction>& table) {
    // The number is the argument count. A positive one lets the handler index that many arguments
    // unchecked: DATE reads a[0] to a[2]. Handlers with optional or open-ended arguments carry a
    // negative one and test a.size() or loop over the list, so the number and the handler must
    // change together.
    const TZuroRovaFunction records[] = {
        {"AND", -1, FnAnd},
        {"CHAR", 1, FnChar},
        {"CHOOSE", -1, FnChoose},
        {"CLEAN", 1, FnClean},
        {"CODE", 1, FnCode},
        {"CONCATENATE", -1, FnConcatenate},
        {"DATE", 3, FnDate},
        {"DATEDIF", 3, FnDateDif},
        {"DATEVALUE", 1, FnDateValue},
        {"DAY", 1, DatePart<2>},
        {"DOLLAR", -2, FnDollar},
        {"EDATE", 2, FnEDate},
        {"EOMONTH", 2, FnEOMonth},
        {"EXACT", 2, FnExact},
        {"FALSE", 0, FnFalse},
        {"FIND", -3, FnFind},
        {"FIXED", -4, FnFixed},
        {"HOUR", 1, TimePart<0>},
        {"IF", -3, FnIf},
        {"ISBLANK", 1, Is<IsBlankValue>},
        {"ISERR", 1, Is<IsErrValue>},
        {"ISERROR", 1, Is<IsErrorValue>},
        {"ISLOGICAL", 1, Is<IsLogicalValue>},
        {"ISNA", 1, Is<IsNAValue>},
        {"ISNONTEXT", 1, Is<IsNonTextValue>},
        {"ISNUMBER", 1, Is<IsNumberValue>},
        {"ISTEXT", 1, Is<IsTextValue>},
        {"LEFT", -2, FnLeft},
        {"LEN", 1, FnLen},
        {"LOOKUP", 3, FnLookup},
        {"LOWER", 1, FnLower},
        {"MID", 3, FnMid},
        {"MINUTE", 1, TimePart<1>},
        {"MONTH", 1, DatePart<1>},
        {"N", 1, FnN},
        {"NA", 0, FnNA},
        {"NOT", 1, FnNot},
        {"NOW", 0, FnNow},
        {"OR", -1, FnOr},
        {"PROPER", 1, FnProper},
        {"REPLACE", 4, FnReplace},
        {"REPT", 2, FnRept},
        {"RIGHT", -2, FnRight},
        {"SECOND", 1, TimePart<2>},
        {"SUBSTITUTE", -5, FnSubstitute},
        {"T", 1, FnT},
        {"TEXT", 2, FnText},
        {"TIME", 3, FnTime},
        {"TIMEVALUE", 1, FnTimeValue},
        {"TODAY", 0, FnToday},
        {"TRIM", 1, FnTrim},
        {"TRUE", 0, FnTrue},
        {"UPPER", 1, FnUpper},
        {"VALUE", 1, FnValue},
        {"WEEKDAY", -2, FnWeekday},
        {"YEAR", 1, DatePart<0>},
        {"YEN", -2, FnYen},
    };
    table.insert(table.end(), std::begin(records), std::end(records));
}

} // namespace zurorova_functions

// Rewrites a format in place from the local separators to '.' and ','. With ',' as decimal and '.'
// as thousands separator, "#.##0,00" becomes "#,##0.00". Both are handled in a single pass, since
// replacing one after the other would merge them.
void NormalizeFormatSeparators(WideString& text) {
    const char16_t dec = DecimalSeparatorWide();
    const char16_t thou = ThousandSeparatorWide();
    for (char16_t& c : text.u16()) {
        if (c == dec) {
            c = u'.';
        } else if (c == thou) {
            c = u',';
        }
    }
}
