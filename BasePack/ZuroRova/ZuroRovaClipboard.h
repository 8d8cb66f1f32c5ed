#pragma once
// Clipboard exchange of cells: the text form that copies write and pastes
// read, and the free routines they share.
//
// Text form: the fields of a row are separated by TAB, rows by CR LF, with
// nothing after the last field or row. A field holding CR LF travels as LF
// inside double quotes (inner quotes doubled); any other field as it is.
// Reading is lenient with other programs: the text ends at its first NUL,
// and a text without any CR has each LF outside a quoted field read as CR
// LF, so that a range copied where lines end with LF alone pastes as rows.

#include "ZuroRova.h"

#include "platform/gui/classlib/Clipbrd.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Every line break becomes CR LF: a lone CR or a lone LF gets its partner.
void NormalizeLineBreaks(WideString& text);
// Without the leading and trailing characters below 33.
WideString TrimWide(const WideString& text);
// A non-empty text, normalised, as a 16-bit text value; empty text clears.
void WideTextToVariant(Variant& value, const WideString& text);

// The clipboard's Unicode text, else its 8-bit text widened; up to the
// first NUL either way.
WideString GetClipboardWideText();
// Puts the text as 8-bit and as Unicode text, in the caller's clipboard
// session when one is open.
void SetClipboardWideText(const WideString& text);
// Puts a block of bytes under a format.
void SetClipboardBuffer(UINT format, const void* data, std::size_t size);

// One cell's text as a field of the text form.
WideString ClipboardTextField(const WideString& plainText);
// The text as a paste reads it: cut at its first NUL, LF-only lines read as
// CR LF.
WideString ClipboardTextToRead(const WideString& text);
// A text that names one value: no TAB but a final one, no CR LF but a final
// one.
bool ClipboardTextIsSingleValue(const WideString& text);
// The value of such a text: one final TAB or CR LF dropped, then dequoted
// when it is one whole quoted text.
WideString ClipboardSingleValue(const WideString& text);
// Whether the text is one whole quoted text: a quote, then characters with
// every quote doubled, then the closing quote as the last character.
bool IsWholeQuotedText(std::u16string_view text);

// A field of a text block: its place from the block's first field and its
// text, dequoted when it holds an LF and is one whole quoted text.
struct TZuroRovaClipboardField {
    int64_t Col = 0;
    int64_t Row = 0;
    WideString Text;
};
// Splits a text as read (ClipboardTextToRead) into its fields: a field ends
// at a TAB (the next column), at CR LF (the next row, from the first column)
// or at the end; a final TAB or CR LF adds no field.
std::vector<TZuroRovaClipboardField> SplitClipboardText(const WideString& text);
