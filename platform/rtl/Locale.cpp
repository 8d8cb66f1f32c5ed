/*
 * Fills the global FormatSettings with number, currency, date and time conventions, either from a
 * named preset or from the POSIX locale variables. The environment path starts from a default
 * TFormatSettings, opens one locale object per category, converts each text to Windows-1252 and
 * overwrites just the fields the locale can express, so a failed lookup leaves a default standing.
 * Both paths replace FormatSettings as a whole, so the one that runs last wins. The process locale
 * is touched solely by the numeric reset at the end.
 */
#include "Locale.h"

#include "SysUtils.h"
#include "Utf8.h"
#include "WideString.h"

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <locale.h>
#include <string>

namespace {

// The name POSIX gives a category: the first of these that is set and not
// empty.
const char* LocaleNameFor(const char* categoryVariable) {
    for (const char* variable : {"LC_ALL", categoryVariable, "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) {
            return value;
        }
    }
    // Null is a valid answer here: IsPlainC reads it as the C locale.
    return nullptr;
}

// Names such as C.UTF-8 match by the "C." prefix. For all of these no locale is opened, so the
// caller keeps the TFormatSettings defaults instead of the C locale's own values.
bool IsPlainC(const char* name) {
    return !name || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0 ||
           std::strncmp(name, "C.", 2) == 0;
}

// A locale object of our own leaves the process locale and other threads
// untouched.
struct LocaleHandle {
    locale_t loc = static_cast<locale_t>(nullptr);
    LocaleHandle(int mask, const char* name) {
        if (!IsPlainC(name)) {
            // A null base fills the categories outside the mask from the C locale, so a handle
            // should be asked just for items of its own category. If the locale is not installed,
            // newlocale returns null and the handle tests false, as for plain C.
            loc = newlocale(mask, name, static_cast<locale_t>(nullptr));
        }
    }
    ~LocaleHandle() {
        // freelocale must not be given a null handle. Texts obtained through the handle may die
        // with it, so they have to be copied before its scope ends.
        if (loc) {
            freelocale(loc);
        }
    }
    // A copy would free the same locale object twice.
    LocaleHandle(const LocaleHandle&) = delete;
    LocaleHandle& operator=(const LocaleHandle&) = delete;
    explicit operator bool() const { return loc != static_cast<locale_t>(nullptr); }
};

// The locale's text in Windows-1252, false when it has no such form. Locale
// texts are UTF-8 in the locales this program meets; a text that is not
// UTF-8 is taken as it is.
bool ToAnsi(const char* text, AnsiString& out) {
    // Empty counts as a failure, which lets callers keep their default. A caller for whom empty is
    // meaningful has to test for it first.
    if (!text || !*text) {
        return false;
    }
    const AnsiString bytes(text);
    if (!IsValidUtf8(bytes)) {
        out = bytes;
        return true;
    }
    const WideString wide = Utf8DecodeWide(bytes);
    // Every character is tried before out is written, so a text that fails halfway leaves out
    // unchanged.
    for (const char16_t c : wide.view()) {
        char b = 0;
        if (!WideCharToAnsi(c, b)) {
            return false;
        }
    }
    out = wide.ToAnsi();
    return true;
}

// The length is checked after conversion, so a character of several UTF-8 bytes can qualify: a
// no-break space, C2 A0, becomes the single byte A0. AnsiString counts from 1.
bool OneChar(const char* text, char& out) {
    AnsiString a;
    if (!ToAnsi(text, a) || a.Length() != 1) {
        return false;
    }
    out = a[1];
    return true;
}

// strftime conversions to the class library's letters; false for one it
// cannot express.
bool TranslateTimeFormat(const char* fmt, AnsiString& out, char* separator) {
    // For example "%d.%m.%Y" becomes "dd.mm.yyyy" with separator '.'. The caller sets the
    // separator to 0 beforehand, and it may have been written even when the result is false,
    // whereas out changes on success alone.
    if (!fmt || !*fmt) {
        return false;
    }
    std::string r;
    for (const char* p = fmt; *p; ++p) {
        if (*p != '%') {
            // The first literal that is neither an ASCII letter nor a space is taken, and later
            // ones don't replace it. Separators inside a composite such as %T are not seen here.
            if (separator && *separator == 0 && !(*p >= 'a' && *p <= 'z') &&
                !(*p >= 'A' && *p <= 'Z') && *p != ' ') {
                *separator = *p;
            }
            r += *p;
            continue;
        }
        ++p;
        // Padding, case and alternative-form modifiers have no counterpart and are dropped, so
        // "%-d" gives "dd" just as "%d" does.
        while (*p == '-' || *p == '_' || *p == '0' || *p == '^' || *p == '#' || *p == 'E' ||
               *p == 'O') {
            ++p;
        }
        switch (*p) {
        case 'd':
            r += "dd";
            break;
        case 'e':
            r += "d";
            break;
        case 'm':
            r += "mm";
            break;
        case 'Y':
            r += "yyyy";
            break;
        case 'y':
            r += "yy";
            break;
        case 'H':
        case 'I':
            r += "hh";
            break;
        case 'k':
        case 'l':
            r += "h";
            break;
        case 'M':
            // Minutes are "nn" because "mm" already stands for the month.
            r += "nn";
            break;
        case 'S':
            r += "ss";
            break;
        case 'p':
        case 'P':
            r += "AMPM";
            break;
        case 'b':
        case 'h':
            r += "mmm";
            break;
        case 'B':
            r += "mmmm";
            break;
        case 'a':
            r += "ddd";
            break;
        case 'A':
            r += "dddd";
            break;
        case 'T':
            r += "hh:nn:ss";
            break;
        case 'R':
            r += "hh:nn";
            break;
        case 'r':
            r += "hh:nn:ss AMPM";
            break;
        case 'D':
            r += "mm/dd/yy";
            break;
        case 'F':
            r += "yyyy-mm-dd";
            break;
        case '%':
            r += '%';
            break;
        // A format ending in a lone '%' also lands here, since *p is then the terminator;
        // returning keeps the loop from stepping past it.
        default:
            return false;
        }
    }
    AnsiString a;
    if (!ToAnsi(r.c_str(), a)) {
        return false;
    }
    out = a;
    return true;
}

// The locale's first day of the week in Windows' numbering (0 Monday ..
// 6 Sunday): its first weekday counts from 1 at the day its week starts on,
// which the locale gives as a date (yyyymmdd). False when the locale has no
// usable answer.
bool FirstDayOfWeekOf(locale_t loc, uint8_t& out) {
    const char* first = nl_langinfo_l(_NL_TIME_FIRST_WEEKDAY, loc);
    // A word item comes back in the pointer's bits.
    const auto start = static_cast<uint32_t>(
        reinterpret_cast<uintptr_t>(nl_langinfo_l(_NL_TIME_WEEK_1STDAY, loc)));
    // The item is a small number stored in a byte, not a digit character.
    if (first == nullptr || *first < 1 || *first > 7) {
        return false;
    }
    // The date is split by decimal places: 19971130 gives 1997, 11 and 30. The month check below
    // also keeps the index into offsets within 0 to 11.
    const int year = static_cast<int>(start / 10000);
    const int month = static_cast<int>(start / 100 % 100);
    const int day = static_cast<int>(start % 100);
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > 31) {
        return false;
    }
    // Day of the week of that date, 0 Sunday (Sakamoto's method).
    static const int offsets[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count with the year before, so that a leap day falls at the end of the
    // counted year.
    const int y = month < 3 ? year - 1 : year;
    const int sunday0 = (y + y / 4 - y / 100 + y / 400 + offsets[month - 1] + day) % 7;
    // For 19971130 the sum is 1997 + 499 - 19 + 4 + 2 + 30 = 2513, and 2513 % 7 is 0, a Sunday.
    // With *first at 2 this gives 1, Monday, which the next step turns into 0; with *first at 1 it
    // gives 0, which becomes 6, Sunday.
    const int firstSunday0 = (sunday0 + *first - 1) % 7;
    out = static_cast<uint8_t>((firstSunday0 + 6) % 7);
    return true;
}

} // namespace

// Names are compared exactly, case included. An unknown or null name returns false and leaves
// FormatSettings as it was.
bool SetFormatSettingsPreset(const char* name) {
    if (!name) {
        return false;
    }
    if (std::strcmp(name, "en") == 0) {
        // Starting from fresh defaults clears whatever an earlier preset or the environment had
        // set.
        FormatSettings = TFormatSettings();
        FormatSettings.ShortTimeFormat = "h:nn AMPM";
        FormatSettings.LongTimeFormat = "h:nn:ss AMPM";
        return true;
    }
    if (std::strcmp(name, "de") == 0) {
        TFormatSettings s;
        s.DecimalSeparator = ',';
        s.ThousandSeparator = '.';
        s.ListSeparator = ';';
        // The euro sign in Windows-1252.
        s.CurrencyString = "\x80";
        // Format 3 writes the amount, a space and the symbol; negative format 8 is the same with a
        // leading minus.
        s.CurrencyFormat = 3;
        s.NegCurrFormat = 8;
        s.CurrencyDecimals = 2;
        s.DateSeparator = '.';
        s.TimeSeparator = ':';
        s.TimeAMString = "";
        s.TimePMString = "";
        s.ShortDateFormat = "dd.mm.yyyy";
        s.LongDateFormat = "dddd, d. mmmm yyyy";
        s.ShortTimeFormat = "hh:nn";
        s.LongTimeFormat = "hh:nn:ss";
        const char* shortMonths[12] = {"Jan", "Feb", "Mrz", "Apr", "Mai", "Jun",
                                       "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
        // The texts are Windows-1252 bytes. A hex escape runs on as long as hex digits follow, so
        // \xE4 ends here just because 'r' is not one.
        const char* longMonths[12] = {"Januar",    "Februar", "M\xE4rz",  "April",
                                      "Mai",       "Juni",    "Juli",     "August",
                                      "September", "Oktober", "November", "Dezember"};
        // Day names start with Sunday at index 0, while FirstDayOfWeek counts from Monday, so the
        // 0 set below means Monday.
        const char* shortDays[7] = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
        const char* longDays[7] = {"Sonntag",    "Montag",  "Dienstag", "Mittwoch",
                                   "Donnerstag", "Freitag", "Samstag"};
        for (int i = 0; i < 12; ++i) {
            s.ShortMonthNames[i] = shortMonths[i];
            s.LongMonthNames[i] = longMonths[i];
        }
        for (int i = 0; i < 7; ++i) {
            s.ShortDayNames[i] = shortDays[i];
            s.LongDayNames[i] = longDays[i];
        }
        s.FirstDayOfWeek = 0;
        FormatSettings = s;
        return true;
    }
    return false;
}

void InitFormatSettingsFromEnvironment() {
    TFormatSettings s;
    {
        const LocaleHandle numeric(LC_NUMERIC_MASK, LocaleNameFor("LC_NUMERIC"));
        if (numeric) {
            char c = 0;
            if (OneChar(nl_langinfo_l(RADIXCHAR, numeric.loc), c)) {
                s.DecimalSeparator = c;
            }
            const char* group = nl_langinfo_l(THOUSEP, numeric.loc);
            if (group && *group && OneChar(group, c)) {
                s.ThousandSeparator = c;
            } else if (s.DecimalSeparator == ',') {
                s.ThousandSeparator = '.';
            }
        }
    }
    // With equal separators a number such as 1,234 could not be read unambiguously. This also
    // covers a locale of which just one of the two could be converted.
    if (s.ThousandSeparator == s.DecimalSeparator) {
        s.ThousandSeparator = s.DecimalSeparator == ',' ? '.' : ',';
    }
    // POSIX locales have no list separator, so it is derived to differ from the decimal one.
    s.ListSeparator = s.DecimalSeparator == ',' ? ';' : ',';
    {
        const LocaleHandle money(LC_MONETARY_MASK, LocaleNameFor("LC_MONETARY"));
        if (money) {
            AnsiString cur;
            if (ToAnsi(nl_langinfo_l(__CURRENCY_SYMBOL, money.loc), cur)) {
                s.CurrencyString = cur;
            }
            const char* digits = nl_langinfo_l(__FRAC_DIGITS, money.loc);
            // An unspecified value is reported as CHAR_MAX, which this range rejects.
            if (digits && *digits >= 0 && *digits <= 4) {
                s.CurrencyDecimals = static_cast<uint8_t>(*digits);
            }
            const char* pPre = nl_langinfo_l(__P_CS_PRECEDES, money.loc);
            const char* pSep = nl_langinfo_l(__P_SEP_BY_SPACE, money.loc);
            if (pPre && pSep && (*pPre == 0 || *pPre == 1)) {
                const bool precedes = *pPre == 1;
                const bool space = *pSep == 1;
                // A symbol after the amount with a space gives 3, as in the German preset.
                s.CurrencyFormat =
                    static_cast<uint8_t>(precedes ? (space ? 2 : 0) : (space ? 3 : 1));
            }
            const char* nPre = nl_langinfo_l(__N_CS_PRECEDES, money.loc);
            const char* nSep = nl_langinfo_l(__N_SEP_BY_SPACE, money.loc);
            const char* nPos = nl_langinfo_l(__N_SIGN_POSN, money.loc);
            if (nPre && nSep && nPos && (*nPre == 0 || *nPre == 1)) {
                const bool precedes = *nPre == 1;
                const bool space = *nSep == 1;
                switch (*nPos) {
                // Parentheses around amount and symbol: 14 is ($ 1), 0 is ($1), 15 is (1 $) and 4
                // is (1$).
                case 0:
                    s.NegCurrFormat =
                        static_cast<uint8_t>(precedes ? (space ? 14 : 0) : (space ? 15 : 4));
                    break;
                // Leading minus: 9 is -$ 1, 1 is -$1, 8 is -1 $ and 5 is -1$.
                case 1:
                case 3:
                    s.NegCurrFormat =
                        static_cast<uint8_t>(precedes ? (space ? 9 : 1) : (space ? 8 : 5));
                    break;
                // Trailing minus: 11 is $ 1-, 3 is $1-, 10 is 1 $- and 7 is 1$-.
                case 2:
                case 4:
                    s.NegCurrFormat =
                        static_cast<uint8_t>(precedes ? (space ? 11 : 3) : (space ? 10 : 7));
                    break;
                default:
                    break;
                }
            }
        }
    }
    {
        const LocaleHandle time(LC_TIME_MASK, LocaleNameFor("LC_TIME"));
        if (time) {
            AnsiString text;
            char dateSep = 0;
            if (TranslateTimeFormat(nl_langinfo_l(D_FMT, time.loc), text, &dateSep)) {
                s.ShortDateFormat = text;
                if (dateSep) {
                    s.DateSeparator = dateSep;
                }
            }
            char timeSep = 0;
            if (TranslateTimeFormat(nl_langinfo_l(T_FMT, time.loc), text, &timeSep)) {
                s.LongTimeFormat = text;
                // The locale offers a single time format here, so the short form shows seconds too
                // if the long one does.
                s.ShortTimeFormat = text;
                if (timeSep) {
                    s.TimeSeparator = timeSep;
                }
            }
            // A locale without markers writes none.
            const char* am = nl_langinfo_l(AM_STR, time.loc);
            const char* pm = nl_langinfo_l(PM_STR, time.loc);
            // This case needs its own branch because ToAnsi refuses empty texts, which would leave
            // the default markers in place.
            if (am && pm && !*am && !*pm) {
                s.TimeAMString = "";
                s.TimePMString = "";
            } else {
                AnsiString a;
                if (ToAnsi(am, a)) {
                    s.TimeAMString = a;
                }
                if (ToAnsi(pm, a)) {
                    s.TimePMString = a;
                }
            }
            // The name items are consecutive constants, January first and, for days, Sunday first,
            // matching the arrays. Each name that cannot be converted keeps its default on its
            // own.
            for (int i = 0; i < 12; ++i) {
                AnsiString a;
                if (ToAnsi(nl_langinfo_l(static_cast<nl_item>(MON_1 + i), time.loc), a)) {
                    s.LongMonthNames[i] = a;
                }
                if (ToAnsi(nl_langinfo_l(static_cast<nl_item>(ABMON_1 + i), time.loc), a)) {
                    s.ShortMonthNames[i] = a;
                }
            }
            for (int i = 0; i < 7; ++i) {
                AnsiString a;
                if (ToAnsi(nl_langinfo_l(static_cast<nl_item>(DAY_1 + i), time.loc), a)) {
                    s.LongDayNames[i] = a;
                }
                if (ToAnsi(nl_langinfo_l(static_cast<nl_item>(ABDAY_1 + i), time.loc), a)) {
                    s.ShortDayNames[i] = a;
                }
            }
            // The result can be ignored because the field is written on success alone.
            FirstDayOfWeekOf(time.loc, s.FirstDayOfWeek);
        }
    }
    FormatSettings = s;
}

// Makes the C library's number functions, such as printf and strtod, use '.' as the decimal point
// throughout the process. FormatSettings is not affected.
void ResetNumericLocaleToC() {
    std::setlocale(LC_NUMERIC, "C");
}
