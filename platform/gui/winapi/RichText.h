#pragma once
// The rich edit's RTF, read into paragraphs of runs of formatted text and
// written from them, with no window involved: the rich edit's streams
// (toolkit) put the runs into its document and take them out, and code that
// needs only the text of rich text (a grid cell's value) reads it here.
//
// Read: groups; \rtf1, \ansi, \ansicpg and the font table's \fcharset (every
// byte is Windows-1252); the font table (\fN and names) and the colour
// table; \b \i \ul \strike and their off forms, \ulnone; \fs, \f, \cf,
// \highlight and \cb (the background), \super, \sub, \nosupersub, \up and
// \dn; \plain, \deff; the paragraph's \pard, \ql \qr \qc \qj, \li \ri \fi;
// \par, \line, \tab and the other breaks and characters of text; \~, \'hh;
// \uN with \ucN, a unit at a time (a surrogate's partner may stand in another
// run). Every other control word is skipped, and so is every other
// destination ({\*\...}, \stylesheet, \info, \pict...), \bin N with its N
// bytes. Limits keep a hostile stream cheap: a group nested deeper than 256
// is skipped whole, with all it holds; entries of a table past the 1,024th
// are ignored; numeric parameters are clamped to -32,768..32,767 (\bin's
// count apart, which says how many bytes are no RTF); what follows the
// document's closing brace is ignored. A font or colour index the tables
// lack is the control's default. What the stream leaves unsaid (a run
// without \f, \fs, \cf or \b) is the control's default too, unless \deff
// names a font of the table. The stream's last paragraph mark is the
// document's end: it adds no empty paragraph.

#include "Windows.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace winlayer::rtf {

// Superscript and subscript: unstated is the default's (none).
enum class Script : int8_t { Unstated, None, Super, Sub };

// A character format as a stream states it; what it leaves unsaid is the
// control's default.
struct Format {
    std::u16string face; // empty: the default face
    int halfPoints = 0;  // 0: the default size
    // -1: the default's, 0: off, 1: on.
    int8_t bold = -1;
    int8_t italic = -1;
    int8_t underline = -1;
    int8_t strike = -1;
    bool hasColour = false; // false: the default (automatic) colour
    COLORREF colour = 0;
    bool hasBack = false; // false: no background of its own
    COLORREF back = 0;
    Script script = Script::Unstated;
    int offset = 0; // half-points raised, negative lowered (\up, \dn)

    bool operator==(const Format&) const = default;
};

enum class Align : uint8_t { Left, Right, Centre, Justify };

// A paragraph's format; the default is \pard's.
struct Paragraph {
    Align align = Align::Left;
    int left = 0;  // twips: \li
    int right = 0; // twips: \ri
    int first = 0; // twips the first line starts right of the others: \fi

    bool operator==(const Paragraph&) const = default;
};

// Text of one format: CR ends a paragraph, U+2028 breaks a line within it.
struct Run {
    std::u16string text;
    Format format;
};

// The runs and the format of each paragraph, one more than the runs' CRs.
struct Document {
    std::vector<Run> runs;
    std::vector<Paragraph> paragraphs;
};

// Sizes run from 1 to 1638 points, as the rich edit keeps them.
inline constexpr int kMinHalfPoints = 2;
inline constexpr int kMaxHalfPoints = 3276;
// Half-points \up and \dn move at most, as far as the parameters reach.
inline constexpr int kMaxOffset = 32767;

// Whether the bytes are RTF: they start with "{\rtf".
bool IsRtf(std::string_view bytes);
// The document of an RTF stream (IsRtf); a stream cut short gives what it
// held up to the cut. Adjacent runs differ in format; none is empty.
Document Read(std::string_view bytes);
// The stream of the document: defaultFace is the font table's first entry
// (\deff0), so that a reader elsewhere shows the default face; Read then
// states that face where the runs left it unsaid. Read(Write(doc)) gives
// back the same text and paragraph formats and, in a control whose default
// face is defaultFace, the same character formats, when the text holds no
// NUL and breaks its paragraphs with CR alone.
std::string Write(const Document& doc, const std::u16string& defaultFace);
// The text alone: paragraph and line breaks as CR LF. Bytes that are no RTF
// are Windows-1252 text, returned as they are.
std::u16string PlainText(std::string_view bytes);

} // namespace winlayer::rtf
