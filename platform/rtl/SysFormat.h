#pragma once
// The class library's user-facing number, currency and date formatting and
// its calendar routines. Everything reads FormatSettings at each call, so a
// change of the settings takes effect with the next conversion.
//
// A date-time is a double: days since 30 December 1899, the time of day as
// the fraction (the proleptic Gregorian calendar; day 2 is 1 January 1900).
// A currency amount is a signed 64-bit integer holding the amount times 10000.

#include "AnsiString.h"
#include "SysUtils.h"

#include <cstdint>

using TDateTime = double;

enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// The class library's format-code language: up to three sections separated by
// ";" (positive; negative, printed without its minus sign; zero), "0" and "#"
// digit placeholders, "." the decimal point, "," anywhere before it for digit
// grouping, "E+" "E-" "e+" "e-" for exponent form, "..." and '...' literals;
// every other character is copied. "," and "." print the locale separators.
// An empty code gives the general form (FloatToStr).
AnsiString FormatFloat(const AnsiString& format, double value);
AnsiString FormatCurr(const AnsiString& format, int64_t currency);
// Date and time codes: c d dd ddd dddd ddddd dddddd m mm mmm mmmm (minutes
// right after an hour) yy yyyy h hh n nn s ss z zzz t tt am/pm a/p ampm "/" ":"
// and quoted literals; an empty code is "c". Values outside 1 January 0001 to
// 31 December 9999 raise EConvertError.
AnsiString FormatDateTime(const AnsiString& format, TDateTime value);

AnsiString FloatToStrF(double value, TFloatFormat format, int precision, int digits);
AnsiString CurrToStrF(int64_t currency, TFloatFormat format, int digits);
// Short date, a blank and long time; the time is left out at midnight and the
// date on day 0.
AnsiString DateTimeToStr(TDateTime value);

// The strict conversion under FormatSettings: blanks around, a sign, digits
// with at most one locale decimal separator, an optional exponent whose
// digits may be missing; nothing else. A value beyond the double range fails.
bool TryStrToFloatLocale(const AnsiString& text, double& value);

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
// False for a year outside 1..9999, a month outside 1..12 or a day outside
// the month.
bool TryEncodeDate(int year, int month, int day, TDateTime& value);
// Raises EConvertError where TryEncodeDate fails.
TDateTime EncodeDate(int year, int month, int day);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& value);
// The date part of a value (time and sign ignored as the class library does
// for non-negative serials); raises EConvertError outside 0001..9999.
void DecodeDate(TDateTime value, int& year, int& month, int& day);
// The time of day, rounded to whole milliseconds.
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec);
// 1 = Sunday .. 7 = Saturday.
int DayOfWeek(TDateTime value);
