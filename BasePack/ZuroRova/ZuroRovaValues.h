#pragma once
// The value layer of the grid: cell value kinds, the error values formulas
// produce, typed text to cell values, formatting by a cell's format code, and
// the small 16-bit text services the rest of the grid leans on.

#include "platform/gui/Windows.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysFormat.h"
#include "platform/rtl/Utf8.h"
#include "platform/rtl/Variant.h"
#include "platform/rtl/WideString.h"

#include <cstdint>
#include <string_view>

// Error codes (automation codes of the spreadsheet errors and the grid's own).
constexpr int32_t kErrorNullCode = static_cast<int32_t>(0x800A07D0u);
constexpr int32_t kErrorDiv0Code = static_cast<int32_t>(0x800A07D7u);
constexpr int32_t kErrorValueCode = static_cast<int32_t>(0x800A07DFu);
constexpr int32_t kErrorRefCode = static_cast<int32_t>(0x800A07E7u);
constexpr int32_t kErrorNameCode = static_cast<int32_t>(0x800A07EDu);
constexpr int32_t kErrorNumCode = static_cast<int32_t>(0x800A07F4u);
constexpr int32_t kErrorNACode = static_cast<int32_t>(0x800A07FAu);
constexpr int32_t kErrorCircRefCode = -1;
constexpr int32_t kErrorSyntaxCode = -2;

extern const Variant ErrorNull;
extern const Variant ErrorDiv0;
extern const Variant ErrorValue;
extern const Variant ErrorRef;
extern const Variant ErrorName;
extern const Variant ErrorNum;
extern const Variant ErrorNA;
extern const Variant ErrorCircRef;
extern const Variant ErrorSyntax;

// Size of one check box image of the grid's check-box sheet.
extern const int CheckBoxGlyphWidth;
extern const int CheckBoxGlyphHeight;

// The text a cell shows for an error code; "#ERROR" for a code outside the table.
WideString ErrorDisplayText(int32_t code);

bool VarIsStr(const Variant& value);
bool VarIsError(const Variant& value);
bool VarIsError(const Variant& value, int32_t& code);
void MakeErrorValue(int32_t code, Variant& value);

TAlignment DefaultValueAlignment(const Variant& value);

// Typed or pasted text to a cell value; never fails. preferredKind is a kind
// code or -1.
void StrToCellValue(Variant& value, const WideString& text, int preferredKind,
                    bool allowApostrophe);
// Strict time of day of the whole text.
bool TryStrToTimeExact(const AnsiString& text, TDateTime& value);

WideString FormatFloatValue(const WideString& format, double value);
// The length of the text FormatFloatValue gives the value in a format of
// zeros with at most one point ("0", "00.000"), known without writing it: a
// minus sign, the integer digits padded with zeros, the decimal separator and
// the decimals. 0 for any other format, and where only the written digits
// tell (a value at the edge of rounding to zero or to one digit more).
int PlainFixedTextLength(std::u16string_view format, double value);
// The same read in two steps, for many values of one format: the counts of
// zeros before the point and of decimals of a format of zeros with at most
// one point (false for any other format), then the length of a value's text.
bool PlainFixedFormat(std::u16string_view format, std::size_t& intZeros, int& decimals);
int PlainFixedTextLength(std::size_t intZeros, int decimals, double value);
WideString FormatCurrencyValue(const WideString& format, int64_t currency);
WideString FormatDateTimeValue(const WideString& format, TDateTime value);

WideString QuoteWide(const WideString& text);
WideString DequoteWide(const WideString& text);
WideString UpperCaseWide(const WideString& text);
WideString LowerCaseWide(const WideString& text);
// In-place case conversion behind the two above: one character, a text ending
// at its NUL, or a buffer of a length.
char16_t CharUpperWide(char16_t c);
char16_t CharLowerWide(char16_t c);
void CharUpperWide(char16_t* text);
void CharLowerWide(char16_t* text);
void CharUpperBuffWide(char16_t* buffer, unsigned length);
void CharLowerBuffWide(char16_t* buffer, unsigned length);
constexpr int rfReplaceAll = 1;
constexpr int rfIgnoreCase = 2;
WideString ReplaceWide(const WideString& text, const WideString& oldPart, const WideString& newPart,
                       int flags);

// Buffer coders behind Utf8EncodeWide and Utf8DecodeWide. They never write
// past destSize: output stops at the last whole character that fits, one
// place stays free for the terminating zero, and the result is the count
// written plus one. Without a destination they return the count needed plus
// one.
unsigned UnicodeToUtf8Bytes(char* dest, unsigned destSize, const char16_t* source,
                            unsigned sourceLength);
unsigned Utf8ToUnicodeChars(char16_t* dest, unsigned destSize, const char* source,
                            unsigned sourceLength);

bool IsCodePageChar(char16_t c);
bool IsAnsiText(const WideString& text, AnsiString& ansi);

// Draws (or with DT_CALCRECT measures) 16-bit text on a device context;
// count -1 takes the text to its NUL. Returns the height of the text.
int DrawTextWide(HDC dc, const char16_t* text, int count, RECT* rect, UINT format);

char16_t DecimalSeparatorWide();
char16_t ThousandSeparatorWide();
char16_t ListSeparatorWide();

// True on the NT family of the platform, the family this layer stands for.
inline bool IsNTPlatform() {
    return true;
}

// Ascending in-place sort of values[low..high].
void SortDoubles(double* values, int low, int high);

// The plain text of rich text as the layer's rich edit reads it
// (platform/gui/RichText.h): groups, control words, \par and \line (line
// breaks as CR LF), \tab, \'hh in Windows-1252, \uN with \ucN, and skipped
// destinations. Text that does not start with "{\rtf" is returned as it is.
WideString RtfPlainText(const AnsiString& rtf);
