#pragma once
// Internal to the toolkit: the rich edit's RTF, read into runs of text with
// their character formats and written from them (NativeRichEditRtf.cpp). It
// knows nothing of the document the runs go into or come from
// (NativeRichEditStream.cpp does).
//
// Read: groups; the font and colour tables; \b \i \ul \strike and their off
// forms; \fs, \f, \cf, \plain, \deff; \par, \line, \tab and the other breaks
// and characters of text; \'hh (Windows-1252); \uN with \ucN, a unit
// at a time (a surrogate's partner may stand in another run). Every other
// control word is skipped, and so is every other destination ({\*\...},
// \stylesheet, \info, \pict...), \bin N with its N bytes. A group nested
// deeper than 100 is skipped whole, with all it holds. A font or colour
// index the tables lack is the control's default. What the stream leaves
// unsaid (a run without \f, \fs, \cf or \b) is the control's default too,
// unless \deff names a font of the table. The stream's last paragraph mark
// is the document's end: it adds no empty paragraph.

#include "Windows.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace winlayer::natives::rich::rtf {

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

    bool operator==(const Format&) const = default;
};

// Text of one format: CR ends a paragraph, U+2028 breaks a line within it.
struct Run {
    std::u16string text;
    Format format;
};

// Sizes run from 1 to 1638 points, as the rich edit keeps them.
inline constexpr int kMinHalfPoints = 2;
inline constexpr int kMaxHalfPoints = 3276;

// Whether the bytes are RTF: they start with "{\rtf".
bool IsRtf(std::string_view bytes);
// The runs of an RTF stream (IsRtf); a stream cut short gives what it held
// up to the cut. Adjacent runs differ in format; none is empty.
std::vector<Run> Read(std::string_view bytes);
// The stream of the runs: defaultFace is the font table's first entry
// (\deff0), so that a reader elsewhere shows the default face; Read then
// states that face where the runs left it unsaid. Read(Write(runs)) gives
// back the same text and, in a control whose default face is defaultFace,
// the same formats, when the text holds no NUL and breaks its paragraphs
// with CR alone.
std::string Write(const std::vector<Run>& runs, const std::u16string& defaultFace);

} // namespace winlayer::natives::rich::rtf
