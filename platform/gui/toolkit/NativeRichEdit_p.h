#pragma once
// Internal to the toolkit: the rich edit ("RICHEDIT20A") on the toolkit's
// text edit, in files by topic: NativeRichEdit.cpp holds the widget, the
// class procedure with its message handlers and the notifications;
// NativeRichEditText.cpp the text, the selection, the clipboard, the
// length limit and the 8-bit coding; NativeRichEditFormat.cpp the character
// and paragraph formats; NativeRichEditLayout.cpp the visual lines and the
// format ranges; NativeRichEditStream.cpp the streams in and out (RTF by
// NativeRichEditRtf.cpp).
// Character positions are the document's (a paragraph break counts one).

#include "Natives_p.h"
#include "RichEdit.h"

#include <QColor>
#include <QString>
#include <QTextCharFormat>
#include <QTextDocument>

#include <memory>
#include <string>
#include <vector>

class QTextEdit;

namespace winlayer::natives::rich {

constexpr double kTwipsPerPixel = 15.0; // at the document's 96 pixels per inch
constexpr int kNoLimit = 0x7FFFFFFE;

struct RichState {
    DWORD eventMask = 0;
    DWORD bars = 0;                    // the scroll bars the widget shows (WS_VSCROLL, WS_HSCROLL)
    int limit = kNoLimit;              // the characters the user may bring the text to
    bool refusedHigh = false;          // the limit refused a pair's first half
    COLORREF background = CLR_INVALID; // CLR_INVALID: the system's window colour
    QColor textColour;                 // the default text colour; invalid: the system's
    int lastHeight = -1;               // the height last requested
    CHARRANGE lastSel{0, 0};
    int depth = 0;           // messages being handled
    bool formatting = false; // format changes are no change of the text
    // The program gave 8-bit text that is no UTF-8 (Windows-1252): 8-bit
    // answers keep that coding while every character has a byte in it.
    bool singleByte = false;
    bool changed = false;
    bool selMoved = false;
    bool flushPosted = false;
    // Attributes given to an empty selection apply to what is inserted there.
    bool hasInsertFormat = false;
    int insertPos = 0;
    QTextCharFormat insertFormat;
    int revision = 0;
    // The format-range cache: a copy of the document laid out at a width.
    std::unique_ptr<QTextDocument> cache;
    int cacheRevision = -1;
    qreal cacheWidth = -1;
    // The document has no page: changes are not laid out until the widget
    // is painted or something asks for the layout (Materialize).
    bool unlaid = false;
    // The caret moved while there was no layout to scroll it into view.
    bool caretUnseen = false;
    // The scroll position when the layout went: moves the widget made
    // without a layout are not kept.
    int unlaidX = 0;
    int unlaidY = 0;
    // A line width (EM_SETTARGETDEVICE) given while the text was not laid
    // out: the widget would lay it out at once for it.
    bool wrapPending = false;
    LPARAM wrap = 0;
    bool shown = false; // the widget was shown once
};

// Text (NativeRichEditText.cpp)

// 8-bit text as the display edge shows it.
QString Decode(const char* bytes);
int TextLength(QTextDocument* doc);
// Document text with CR for paragraph breaks; CR LF when asked.
QString WinText(const QString& text, bool crlf);
QString RangeText(QTextDocument* doc, int from, int to);
void SetSelection(RichState& st, QTextEdit* edit, int from, int to);
// Replaces the selection with text whose line breaks (CR LF, CR or LF)
// become paragraph breaks; answers the characters inserted.
int Replace(RichState& st, QTextEdit* edit, const QString& text);
// The whole text replaced: it takes the default character format; the
// paragraph format of the first paragraph stays (tab stops set before the
// lines were cleared).
void ReplaceAll(RichState& st, QTextEdit* edit, const QString& text);
QString ClipboardText();
// Pastes the clipboard's text as far as the limit lets it; false when the
// limit cut it.
bool PastePlain(RichState& st, QTextEdit* edit);
// The characters the user may still put in place of the selection.
int Room(const RichState& st, QTextEdit* edit);
// The text's head that takes at most `room` characters of the document (a
// CR LF is one), never half a surrogate pair or half a CR LF.
QString WithinRoom(const QString& text, int room);
// Whether 8-bit text from the program is Windows-1252 rather than UTF-8.
bool SingleByte(const char* bytes);
// Notes the coding of 8-bit text taken: for the whole text (whole), or for
// a part, which can only turn the coding to single bytes.
void Took8Bit(RichState& st, const char* bytes, bool whole);
// Text as 8-bit bytes, in the coding the program used.
std::string Bytes(const RichState& st, const QString& s);
LRESULT CopyOut(const std::string& bytes, char* buffer, size_t size);

// Formats (NativeRichEditFormat.cpp)

QColor QtColour(COLORREF c);
// A character format as it shows: the document's default where the format
// says nothing.
struct Effective {
    QString face;
    double points = 10;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool autoColour = true;
    QColor colour;
    int offset = 0;
    bool autoBack = true; // no background of its own
    QColor back;
    int script = 0; // 0: none, 1: superscript, 2: subscript

    bool operator==(const Effective&) const = default;
};
Effective EffectiveOf(const QTextCharFormat& f, QTextDocument* doc);
// The face the program names, shown in the family the layer shows it in.
void SetFace(QTextCharFormat& f, const QString& face);
// Raises (negative: lowers) the text by the twips, kept exactly with the
// format; 0 takes the offset away.
void SetOffset(QTextCharFormat& f, LONG twips);
// The format an insertion at the caret takes.
QTextCharFormat CaretFormat(RichState& st, QTextEdit* edit);
bool ValidCharRecord(LPARAM lParam);
LRESULT GetCharFormat(RichState& st, QTextEdit* edit, WPARAM wParam, LPARAM lParam);
void SetCharFormat(RichState& st, QTextEdit* edit, WPARAM wParam, const CHARFORMATA& cf);
bool ValidParaRecord(LPARAM lParam);
LRESULT GetParaFormat(QTextEdit* edit, LPARAM lParam);
void SetParaFormat(RichState& st, QTextEdit* edit, const PARAFORMAT& pf);
// A font of the layer's as the default character format, in points.
void SetFontFrom(RichState& st, QTextEdit* edit, HFONT font);
// CLR_INVALID: the system's window colour.
void SetBackground(RichState& st, QTextEdit* edit, COLORREF colour);

// Streams (NativeRichEditStream.cpp): EM_STREAMIN and EM_STREAMOUT of the
// whole text, their answer the characters moved.

LRESULT StreamIn(RichState& st, QTextEdit* edit, WPARAM format, EDITSTREAM* es);
LRESULT StreamOut(RichState& st, QTextEdit* edit, WPARAM format, EDITSTREAM* es);

// Layout (NativeRichEditLayout.cpp)

// A visual line: its first character, its length and its place in the
// document's pixels.
struct Line {
    int start = 0;
    int length = 0;
    qreal top = 0;
    qreal height = 0;
};

// The document stops being laid out until it is seen or asked about (the
// text of a page not chosen may never be); Materialize lays it out as the
// widget would have, scrolling to a caret that moved meanwhile.
void Unlay(RichState& st, QTextEdit* edit);
void Materialize(RichState& st, QTextEdit* edit);
// The line width in twips: 0 wraps at the window, 1 not at all.
void SetWrap(RichState& st, QTextEdit* edit, LPARAM twips);

std::vector<Line> LinesOf(QTextDocument* doc);
int LineOfChar(const std::vector<Line>& lines, int pos);
int FirstVisibleLine(QTextEdit* edit, const std::vector<Line>& lines);
void ScrollToLine(QTextEdit* edit, const std::vector<Line>& lines, int line);
// EM_FORMATRANGE: measures (and with render draws) the range on the
// page's rectangle; a null record frees the cache.
LRESULT FormatRange(RichState& st, QTextEdit* edit, bool render, FORMATRANGE* fr);

} // namespace winlayer::natives::rich
