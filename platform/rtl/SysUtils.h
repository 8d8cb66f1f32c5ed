#pragma once
// The class library's exception hierarchy and number/text conversions.
// Exception deliberately does not derive from std::exception: callers catch
// the class library's exceptions, the system's TKZExceptions and standard
// exceptions apart.

#include "AnsiString.h"

#include <cstdint>
#include <memory>
#include <string_view>

class Exception {
public:
    explicit Exception(const AnsiString& msg) : Message(msg) {}
    virtual ~Exception() = default;
    Exception(const Exception&) = default;
    Exception& operator=(const Exception&) = default;
    AnsiString Message;
};

class EConvertError : public Exception {
public:
    using Exception::Exception;
};
// An object is not of the class a typecast asks for.
class EInvalidCast : public Exception {
public:
    using Exception::Exception;
};
// A Variant operation its value does not allow (arrays and their bounds).
class EVariantError : public Exception {
public:
    using Exception::Exception;
};
// An array index or dimension outside the array's bounds.
class EVariantBadIndexError : public EVariantError {
public:
    using EVariantError::EVariantError;
};
class EMathError : public Exception {
public:
    using Exception::Exception;
};
class EInvalidOp : public EMathError {
public:
    using EMathError::EMathError;
};
class EZeroDivide : public EMathError {
public:
    using EMathError::EMathError;
};
class EOverflow : public EMathError {
public:
    using EMathError::EMathError;
};

// The user's number, currency and date conventions. The defaults are the
// "en" preset (see Locale.h); separators and markers are Windows-1252 text.
struct TFormatSettings {
    char DecimalSeparator = '.';
    char ThousandSeparator = ',';
    char ListSeparator = ',';
    AnsiString CurrencyString = "$";
    // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $".
    uint8_t CurrencyFormat = 0;
    // 0 "($1)", 1 "-$1", 2 "$-1", 3 "$1-", 4 "(1$)", 5 "-1$", 6 "1-$", 7 "1$-",
    // 8 "-1 $", 9 "-$ 1", 10 "1 $-", 11 "$ 1-", 12 "$ -1", 13 "1- $",
    // 14 "($ 1)", 15 "(1 $)".
    uint8_t NegCurrFormat = 0;
    uint8_t CurrencyDecimals = 2;
    char DateSeparator = '/';
    char TimeSeparator = ':';
    AnsiString TimeAMString = "AM";
    AnsiString TimePMString = "PM";
    AnsiString ShortDateFormat = "m/d/yyyy";
    AnsiString LongDateFormat = "dddd, mmmm d, yyyy";
    AnsiString ShortTimeFormat = "h:nn AMPM";
    AnsiString LongTimeFormat = "h:nn:ss AMPM";
    AnsiString ShortMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    AnsiString LongMonthNames[12] = {"January",   "February", "March",    "April",
                                     "May",       "June",     "July",     "August",
                                     "September", "October",  "November", "December"};
    AnsiString ShortDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    AnsiString LongDayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                  "Thursday", "Friday", "Saturday"};
    // The first day of a calendar week in Windows' numbering: 0 Monday ..
    // 6 Sunday.
    uint8_t FirstDayOfWeek = 6;
};
extern TFormatSettings FormatSettings;

// Integer to text, "%d".
AnsiString IntToStr(long long value);
// 15 significant digits, trailing zeros dropped; fixed notation for decimal
// exponents -5..14, otherwise d.dddE-n; "INF", "-INF", "NAN".
AnsiString FloatToStr(double value);
AnsiString FloatToStr(double value, const TFormatSettings& settings);
// Surrounding blanks ignored; the whole rest must be a C-syntax number that
// fits in 32 bits, else EConvertError.
int StrToInt(const AnsiString& text);
int StrToIntDef(const AnsiString& text, int defaultValue);
bool TryStrToInt(const AnsiString& text, int& value);
// Surrounding blanks ignored; C syntax with a full stop, else EConvertError.
double StrToFloat(const AnsiString& text);
bool TryStrToFloat(const AnsiString& text, double& value);
// As TryStrToFloat, on text in place.
bool TryStrToFloatView(std::string_view text, double& value);
// TryStrToFloat as it read every number once, by the C library's strtod in
// the C locale: the reference the quicker reading is checked against.
bool TryStrToFloatByCLibrary(std::string_view text, double& value);

// C-locale formatting helpers, safe on any thread.
// format must hold exactly one double conversion (see IsSingleDoubleFormat);
// any other format text, null included, formats as "%g".
AnsiString CFormatDouble(const char* format, double value);
// True when format holds exactly one printf conversion of a double: flags
// from "-+ #0", a width and a precision of at most three digits each, an
// optional 'l', one of "eEfFgG"; no '*'. Literal text and "%%" are allowed.
bool IsSingleDoubleFormat(const char* format);

// Shared reading, exclusive writing, for data that several threads read and
// one at a time changes. Readers share it; a writer excludes readers and
// other writers. A thread that holds it may take it again: reading while it
// reads or writes, writing while it writes. A waiting writer holds back
// threads that begin to read afresh (so a stream of readers cannot starve
// it), never a thread that already reads, which would wait for itself.
// A thread that reads may begin to write: it lets go of its reads while it
// waits, so two such threads do not wait for each other, and gets them back
// with the lock. BeginWrite answers false when another writer had the lock
// in the meantime, so what the caller read may have changed. Any thread may
// call every function; an end without its begin is ignored.
class TMultiReadExclusiveWriteSynchronizer {
public:
    TMultiReadExclusiveWriteSynchronizer();
    ~TMultiReadExclusiveWriteSynchronizer();
    TMultiReadExclusiveWriteSynchronizer(const TMultiReadExclusiveWriteSynchronizer&) = delete;
    TMultiReadExclusiveWriteSynchronizer&
    operator=(const TMultiReadExclusiveWriteSynchronizer&) = delete;

    void BeginRead();
    void EndRead();
    bool BeginWrite();
    void EndWrite();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The command line. The start-up records its arguments once, before any
// thread asks; ParamStr(0) is the running executable's absolute path, 1 to
// ParamCount() the arguments as given, any other index empty.
void SetProgramArguments(int argc, const char* const* argv);
int ParamCount();
AnsiString ParamStr(int index);
