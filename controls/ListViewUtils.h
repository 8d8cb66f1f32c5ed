#pragma once
// Free routines of the list view, offered to applications too: code-page
// conversion, CSV and line-file conversions, the filter pattern matcher,
// small string counters, a date stepper, a rectangle formatter and the
// progress bar of progress cells. All work on 8-bit strings; none keeps
// state.

#include "platform/gui/Graphics.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/SysFormat.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Types.h"

#include <cstdint>

// The string from the ANSI code page (Windows-1252) to the OEM one (850), and
// back; the length stays.
void StringToOem(AnsiString& text);
void OemToString(AnsiString& text);

// Every run of c in s collapsed to one c.
AnsiString DoubleToSingleChar(char c, const AnsiString& s);

// The CR of every CR LF dropped, the result in double quotes.
void LineFeedsToCSV(AnsiString& text);
// Every LF becomes CR LF.
void CSVToLineFeeds(AnsiString& text);

// a to z upper-cased, nothing else.
AnsiString UpStr(const AnsiString& s);

// The filter match: pattern and text cut to 255 characters each.
bool Matchstr(const AnsiString& pattern, const AnsiString& text);
// The filter match of a pattern against a text, byte-wise and case-sensitive
// over at most 255 characters of each:
// - ">v", ">=v", "<v", "<=v" compare the whole text with the value v (blanks
//   before it skipped; it ends at a blank, "&", "|" or the end; at most 19
//   characters); "^" joins the two tests by or, "&" by and; a "!" in the
//   pattern counts a missing test as present (and passed);
// - otherwise, or when no comparison decided, a wildcard match of the whole
//   pattern: "*" any run, "?" any one character, "!" inverts the result.
// Linear in pattern times text, however many "*" the pattern holds.
bool Matches(const char* pattern, const char* text);

// CR becomes TAB and LF becomes backspace (8), so that a multi-line text
// fits on one line of a file; FileToLf reverses it, all lines or the first.
AnsiString LfToFile(const AnsiString& s);
AnsiString FileToLf(const AnsiString& s, bool multiLine);
// The text before the first CR (all of it without one); that part, the CR
// and an LF right after it leave the string, and so does the rest unless
// keepRest.
AnsiString GetNextLine(AnsiString& s, bool keepRest);
// 1 plus the CRs with countLines, else 1.
int LinesInText(const AnsiString& s, bool countLines);

// "[left:top][right:bottom]".
AnsiString RectString(const TRect& r);
// With the locale's decimal separator ",", the first "," becomes ".".
AnsiString FixDecimalSeparator(const AnsiString& s);

// The date stepped by days alone, years alone or months alone (16-bit
// arithmetic; months wrap into the year before or after once), else by
// increment. EConvertError for a date that does not exist (31 April).
TDateTime GetNextDate(TDateTime date, uint16_t years, uint16_t months, uint16_t days,
                      TDateTime increment);

// The position (from 1) of the first c in s that is not one of a doubled
// pair (a c at the very end always counts); 0 for none.
int SinglePos(char c, const AnsiString& s);
// How many times SinglePos finds a c, each search going on after the last.
int NumSingleChar(char c, const AnsiString& s);

// A progress bar of `value` percent inside rect, 2 pixels in: the filled
// part in colorFrom with the text "value%" in fontColorFrom, the rest in
// colorTo with the text in fontColorTo, the text centred across both and a
// gray frame around. The fill stays within the bar whatever the value.
void DrawProgress(TCanvas* canvas, const TRect& rect, TColor colorFrom, TColor fontColorFrom,
                  TColor colorTo, TColor fontColorTo, int value);

// The formats a date and a time are shown in unless set otherwise.
inline constexpr const char* kDefaultDateFormat = "mm/dd/yyyy";
inline constexpr const char* kDefaultTimeFormat = "hh:mm:ss";
