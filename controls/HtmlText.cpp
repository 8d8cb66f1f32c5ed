// Formatted text: one line at a time, a measuring pass that decides what the
// line holds and how high it is, then a second pass over the same text that
// draws it (or hit-tests it) at the line's aligned place.

#include "controls/HtmlText.h"

#include "platform/gui/ImgList.h"
#include "platform/gui/Windows.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

namespace {

// ---------------------------------------------------------------------------
// Text helpers

char Upper(char c) {
    // Works on ASCII letters alone, whatever the locale is, so Windows-1252 letters above 0x7F
    // pass through unchanged.
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The copy has the same length as the source, so a position found in it indexes the original too.
// Attribute and InsertHighlightTags rely on this.
std::string UpperOf(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        c = Upper(c);
    }
    return out;
}

// The word must already be upper-case, as only the text's side is folded. The start may lie past
// the end of the text; that is simply no match.
bool StartsWithNoCase(std::string_view s, size_t at, std::string_view upperWord) {
    if (at > s.size() || s.size() - at < upperWord.size()) {
        return false;
    }
    for (size_t i = 0; i < upperWord.size(); ++i) {
        if (Upper(s[at + i]) != upperWord[i]) {
            return false;
        }
    }
    return true;
}

// Line breaks do not count as blanks here, so an attribute's name has to follow a space or a tab
// to be recognised.
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Whole numbers read saturating at `limit`; false when there is no digit.
bool ReadNumber(std::string_view s, size_t at, int64_t limit, int64_t& value) {
    size_t i = at;
    int64_t v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        // Clamping at each digit keeps a long string of digits from overflowing. With a limit of
        // 1638, "99999" goes 9, 99, 999, 1638, 1638.
        v = std::min<int64_t>(limit, v * 10 + (s[i] - '0'));
        ++i;
    }
    // Without a digit the caller's value stays as it was.
    if (i == at) {
        return false;
    }
    value = v;
    return true;
}

// A value that is a whole number and nothing else, saturating at `limit`.
bool WholeNumber(std::string_view s, int64_t limit, int64_t& value) {
    // Blanks at both ends are trimmed first, so " 12 " gives 12 while "12px" is refused.
    size_t b = 0;
    size_t e = s.size();
    while (b < e && IsBlank(s[b])) {
        ++b;
    }
    while (e > b && IsBlank(s[e - 1])) {
        --e;
    }
    int64_t v = 0;
    // Cutting the view at the end alone keeps the start index valid without shifting it.
    if (!ReadNumber(s.substr(0, e), b, limit, v)) {
        return false;
    }
    size_t i = b;
    // ReadNumber does not tell where it stopped, so the digits are walked again; anything left
    // before the trimmed end makes the value invalid.
    while (i < e && s[i] >= '0' && s[i] <= '9') {
        ++i;
    }
    if (i != e) {
        return false;
    }
    value = v;
    return true;
}

// Entities, each decoded where it starts; what a decoded entity gives is
// never read again.
struct Entity {
    const char* name;   // upper case, without "&" and ";"
    const char* full;   // in the text of the full variant
    const char* status; // in the status bar's variant (null: no entity there)
};

// Decoded before layout (outside tags).
constexpr Entity kEarly[] = {
    {"QUOT", "\"", "\""},       {"SECT", "\xA7", nullptr}, {"PERMIL", "\x89", nullptr},
    {"REG", "\xAE", nullptr},   {"COPY", "\xA9", nullptr}, {"PARA", "\xB6", nullptr},
    {"TRADE", "\x99", nullptr}, {"EURO", "\x80", nullptr},
};
// Decoded in each run just before it is measured: "&amp;" waits until then
// too, so that its ampersand is never read as the start of another entity.
constexpr Entity kLate[] = {
    {"AMP", "&&", "&"},
    {"NBSP", " ", nullptr},
    {"LT", "<", "<"},
    {"GT", ">", ">"},
};

// The entity starting at s[at] ("&name;"), its length and replacement.
template <size_t N>
const char* EntityAt(std::string_view s, size_t at, const Entity (&table)[N], bool status,
                     size_t& length) {
    // The caller has already seen the "&" at this position; only the name and the ";" are compared
    // here. The first entry of the table that matches wins.
    for (const Entity& e : table) {
        const char* out = status ? e.status : e.full;
        if (out == nullptr) {
            continue;
        }
        const size_t n = std::strlen(e.name);
        // The two extra characters are the "&" and the ";": "&lt;" has a name of 2 and a length of
        // 4. The size check comes first because it also guards the read of the ";".
        if (at + n + 2 <= s.size() && StartsWithNoCase(s, at + 1, e.name) && s[at + n + 1] == ';') {
            length = n + 2;
            return out;
        }
    }
    return nullptr;
}

// The attribute's value: the characters between the two double quotes after
// the name, the name following a blank (and not followed by `notFollowedBy`).
bool Attribute(std::string_view tag, std::string_view upperTag, std::string_view name,
               std::string& value, std::string_view notFollowedBy = {}) {
    // The search starts behind the "<", so looking at the character before a match is valid.
    size_t at = 1;
    while ((at = upperTag.find(name, at)) != std::string_view::npos) {
        const size_t end = at + name.size();
        const bool boundary = IsBlank(upperTag[at - 1]);
        // The blank before the name keeps COLOR from matching inside BGCOLOR, and the excluded
        // suffix keeps BGCOLOR from matching BGCOLORTO. A rejected match moves the search on by
        // one character.
        if (boundary &&
            (notFollowedBy.empty() || upperTag.substr(end).rfind(notFollowedBy, 0) != 0)) {
            // Names are found in the upper-cased copy but quotes and value are taken from the
            // original tag, so the value keeps its case. A missing quote ends the search with no
            // value.
            const size_t q1 = tag.find('"', end);
            if (q1 == std::string_view::npos) {
                return false;
            }
            const size_t q2 = tag.find('"', q1 + 1);
            if (q2 == std::string_view::npos) {
                return false;
            }
            value.assign(tag.substr(q1 + 1, q2 - q1 - 1));
            return true;
        }
        at += 1;
    }
    return false;
}

// Where the attribute's name ends, npos when absent.
size_t AttributeEnd(std::string_view upperTag, std::string_view name) {
    // Serves attributes whose value may stand without quotes or is examined by the caller itself,
    // such as SIZE and ALIGN. The same blank rule as in Attribute applies.
    size_t at = 1;
    while ((at = upperTag.find(name, at)) != std::string_view::npos) {
        if (IsBlank(upperTag[at - 1])) {
            return at + name.size();
        }
        at += 1;
    }
    return std::string_view::npos;
}

// Lower-case digits give -1, so callers pass upper-cased text.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// "#RRGGBB" from the "#" on; a pair that is short or not hexadecimal is 0.
TColor HexColor(std::string_view upperValue, size_t hash) {
    // Each channel starts at 0 and is skipped when its two digits are not there. "#FF8000" gives
    // 255, 128 and 0, and "#FF" gives 255, 0 and 0.
    int parts[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        const size_t at = hash + 1 + static_cast<size_t>(2 * k);
        if (at + 2 > upperValue.size()) {
            continue;
        }
        const int hi = HexDigit(upperValue[at]);
        const int lo = HexDigit(upperValue[at + 1]);
        parts[k] = hi < 0 || lo < 0 ? 0 : hi * 16 + lo;
    }
    // RGB puts red into the lowest byte, so "#FF8000" becomes 0x0080FF and not 0xFF8000.
    return static_cast<TColor>(
        RGB(static_cast<BYTE>(parts[0]), static_cast<BYTE>(parts[1]), static_cast<BYTE>(parts[2])));
}

// A colour attribute's value: a name when it holds "CL", hexadecimal when it
// holds "#"; false for anything else.
bool ParseColor(std::string_view value, TColor& color) {
    // The test for a name comes before the test for "#". A name is lower-cased because
    // HtmlColorFromName compares exactly; an unknown name gives 0, which is black, and still
    // counts as a colour.
    const std::string upper = UpperOf(value);
    if (upper.find("CL") != std::string::npos) {
        std::string lower(value);
        for (char& c : lower) {
            c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        }
        color = HtmlColorFromName(AnsiString(lower));
        return true;
    }
    const size_t hash = upper.find('#');
    if (hash != std::string::npos) {
        color = HexColor(upper, hash);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// The renderer

enum class Variant { Full, Status };

// Describes a font by the properties that tags can change, and serves as the key under which
// FontOf finds a font already created. A new property belongs here too, as the comparison covers
// the fields of this type and nothing else.
struct FontDesc {
    std::string face;
    int32_t height = 0;
    bool bold = false, italic = false, underline = false, strike = false;
    int32_t escapement = 0;
    bool operator==(const FontDesc&) const = default;
};

// Everything the tags change; a line's passes each start from the state the
// previous line ended with.
struct State {
    // Changed freely by tags; the matching GDI font is looked up only when text is measured or
    // drawn.
    FontDesc font;
    int fontIndex = -1; // the realised font of `font`, -1 until asked
    TColor text = clBlack;
    TColor brush = clNone;
    bool sub = false, sup = false, shadow = false, error = false, hidden = false;
    bool paraBackground = false;
    int align = 0; // 0 left, 1 right, 2 centre
    int64_t indent = 0;
    int listLevel = 0;
    // Numbers the images through the whole text, so that the image under the point can be told
    // from the others while drawing.
    int imageCount = 0;
    // Anchors.
    int anchorNumber = 0;
    // An anchor may run over several lines, so its number, value and start travel with the state
    // from line to line.
    bool inAnchor = false;
    std::string anchorValue;
    // Counted from the line's left edge; LayoutLine sets it to 0 when the anchor continues on a
    // new line.
    int64_t anchorStartX = 0;
    // Tell CloseAnchor which of the two saved colours below hold something to put back.
    bool anchorBrushChanged = false, anchorTextChanged = false;
    TColor anchorSavedBrush = clNone, anchorSavedText = clBlack;
    bool focusOpen = false;
    int64_t focusStartX = 0;
    // What closing tags restore.
    TColor fontSavedBrush = clNone;
    // There is one saved pair and no stack: a highlight opened inside another overwrites what the
    // outer one saved.
    TColor hiSavedText = clBlack, hiSavedBrush = clNone;
    TColor paraSavedBrush = clNone;
};

// What one line's measuring pass found.
struct LineMetrics {
    // The whole line is height + sub + sup high: with 20, 5 and 5 it takes 30 pixels. The image
    // offset moves text up within the line and adds no height.
    int64_t height = 0;                  // the tallest run or image
    int64_t sub = 0, sup = 0, image = 0; // offsets
    int64_t width = 0;                   // x at the end, trailing blank taken off
    // One entry for each visible run, in order. The second pass takes its widths from here, so it
    // places runs just where the measuring pass counted them.
    std::vector<int64_t> runWidths;
};

// Tells LayoutLine where to cut the line: behind the tag, or in front of it so that the next line
// reads the tag again.
enum class TagResult { Consumed, EndLineAfter, EndLineBefore };

// Borrowed pointers to the caller's variables, which must outlive the renderer. Run resets them at
// the start except anchorValue and hoverRect, which are written only when an anchor is hit.
struct Outputs {
    AnsiString* anchorValue;
    AnsiString* plainText;
    AnsiString* focusAnchorValue;
    int* width;
    int* height;
    int* anchorCount;
    int* anchorUnderPoint;
    TRect* hoverRect;
};

// The settings of one call, unchanged while the renderer works. The focused anchor is counted from
// 0 and the hovered one from 1, since anchors are numbered from 1 and the focus test adds one; -1
// matches no anchor in either.
struct Params {
    Variant variant = Variant::Full;
    TCustomImageList* images = nullptr;
    int x = 0, y = 0;
    int focusAnchor = -1;
    int hoverAnchor = -1;
    int shadowOffset = 1;
    bool hitTestOnly = false, measureOnly = false, printing = false, selected = false,
         blinkOn = false, hoverStyle = false, wordWrap = false;
    double resolutionFactor = 1.0;
    TColor anchorColor = clBlue, hoverColor = clNone, hoverTextColor = clNone, shadowColor = clGray;
    THtmlPictureCache* cache = nullptr;
    THtmlPictureContainer* container = nullptr;
};

// Half the int range leaves headroom for arithmetic on the results: the greatest possible
// difference of two clamped values, 1073741823 - (-1073741824), is exactly INT32_MAX.
int Clamp32(int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2));
}

// A tag's name as the renderer tells tags apart: the first three letters
// of the upper-cased name, and whether a name starts with a word.
struct TagName {
    // A view of a string local to ApplyTag, so a TagName must not be kept beyond that call.
    std::string_view upper; // the whole tag, upper-cased
    size_t start;           // where the name starts
    bool full;              // the full variant's rules
    // The closing bracket counts as a letter here: "<B>" gives 'B', '>' and '\0'. That is how a
    // bare tag is told from a longer name.
    char c0, c1, c2;
    // Compares a prefix, so a word that includes ">" matches just the bare tag: "I>" matches "<I>"
    // but not "<IMG>".
    bool Is(std::string_view word) const { return upper.substr(start).rfind(word, 0) == 0; }
};

// Lays out one text on one canvas. Run walks the lines and has LayoutLine read each of them up to
// twice, from the same starting State: once to fill LineMetrics, then to draw or hit-test with
// those metrics. Tags must therefore change the state alike in both passes wherever size or
// position depends on it. Fonts, the chosen colours and loaded bitmaps are kept across lines to
// save GDI calls.
class Renderer {
public:
    // Keeps references to the settings and outputs, not copies; Draw holds both in locals declared
    // before the renderer.
    Renderer(TCanvas* canvas, const Params& p, const Outputs& out)
        : canvas_(canvas), p_(p), out_(out) {}
    ~Renderer();
    bool Run(const AnsiString& text, const TRect& rect);

private:
    // A created GDI font with the measurements layout asks for again and again. The renderer owns
    // the handle and deletes it in its destructor.
    struct RealFont {
        FontDesc desc;
        HFONT handle = nullptr;
        int64_t height = 0; // of a line of text ("gh")
        int64_t blank = 0;
    };
    // One pass over a line's text.
    struct Pass {
        bool measuring = false; // the first pass: decides the line
        bool drawing = false;
        bool hitTesting = false;
        // The aligned left edge of the line on the canvas; x below is counted from it.
        int64_t left = 0;
        int64_t top = 0;
        int64_t x = 0;
        LineMetrics* m = nullptr;
        // The next entry of runWidths to use in the second pass.
        size_t runIndex = 0;
        // Set by the first list item on the line, so that a second one can break the line.
        bool liOnLine = false;
        bool ended = false;
        // Width of the blank that ends the latest run, or 0. LayoutLine takes it off at the end so
        // that it does not push right-aligned or centred text to the left.
        int64_t trailingBlank = 0;
        // A line may be broken before a run only when this is set; otherwise the run continues a
        // word that a tag has split.
        bool lastBlank = false;
        bool haveText = false;
        // Set when a line that may not wrap is full: Run then skips to the end of the text.
        bool dropRest = false;
        // Text height of the font the line starts with. It is the least height of the line and the
        // height of hit areas and focus rectangles.
        int64_t gh = 0;
    };

    std::string Prepare(const AnsiString& text) const;
    std::string DecodeRun(std::string_view raw) const;
    std::string DecodeValue(std::string_view raw) const;
    size_t LayoutLine(State& st, Pass& pass, size_t begin, size_t end);
    TagResult ApplyTag(State& st, Pass& pass, std::string_view tag);
    TagResult CloseTag(State& st, Pass& pass, const TagName& name);
    void TextRun(State& st, Pass& pass, const std::string& run);
    void Image(State& st, Pass& pass, std::string_view tag, std::string_view upper,
               TagResult& result);
    void ListItem(State& st, Pass& pass, TagResult& result);
    void Paragraph(State& st, Pass& pass, std::string_view tag, std::string_view upper);
    void Body(State& st, Pass& pass, std::string_view tag, std::string_view upper);
    void Font(State& st, Pass& pass, std::string_view tag, std::string_view upper);
    void OpenAnchor(State& st, Pass& pass, std::string value);
    void CloseAnchor(State& st, Pass& pass);

    // Drawing.
    const RealFont& FontOf(State& st);
    void Use(State& st);
    void UseColors(TColor text, TColor brush);
    void Fill(const TRect& r, TColor color);
    void Line(int64_t x0, int64_t y0, int64_t x1, int64_t y1, TColor color);
    void Polyline(const std::vector<POINT>& points, TColor color);
    void DrawRun(State& st, Pass& pass, const std::string& run, int64_t w);
    // Call after anything else has drawn on the canvas: it may have selected its own font or
    // colours into the device context, so the remembered ones no longer count and are set anew at
    // the next use.
    void CanvasUsed() { selectedFont_ = nullptr, textKnown_ = false, bkKnown_ = false; }
    int64_t Measure(State& st, const std::string& run);
    void FocusRect(int64_t l, int64_t r, int64_t bottom, int64_t gh);
    void Tile(THtmlPicture* picture, TBitmap* bitmap);
    // Where normal text would stand without an image offset: below the room for superscripts and
    // above the room for subscripts.
    int64_t LineBottom(const Pass& pass) const { return pass.top + pass.m->height + pass.m->sup; }
    THtmlPicture* PictureOf(const std::string& source);
    TBitmap* StatusBitmap(const std::string& source);

    TCanvas* canvas_;
    const Params& p_;
    const Outputs& out_;
    HDC dc_ = nullptr;
    // What SaveDC returned; 0 means that there is nothing to restore.
    int saved_ = 0;
    // The canvas font's full description. FontOf starts from it, so settings that no tag touches,
    // such as the character set, carry over.
    LOGFONTA baseLf_{};
    FontDesc base_;
    TColor baseText_ = clBlack;
    // The brush colour the canvas came with. It stands for the background: behind transparent
    // pictures and animation frames, and as the text colour while blinking text is off.
    TColor entryBrush_ = clWhite;
    int ppiX_ = 96, ppiY_ = 96;
    TRect area_;
    // Grows until the renderer ends; State::fontIndex points into it, so entries must not be
    // removed or reordered.
    std::vector<RealFont> fonts_;
    // The font known to be selected, null when that is unknown.
    HFONT selectedFont_ = nullptr;
    bool textKnown_ = false;
    COLORREF text_ = 0;
    bool bkKnown_ = false;
    bool bkOpaque_ = false;
    COLORREF bk_ = 0;
    // Colour of the last line drawn, handed to the canvas's pen when Run ends; clNone when none
    // was drawn.
    TColor lastPen_ = clNone;
    UINT format_ = 0;
    // Hit-testing: the anchor whose part was hit, waiting for its end.
    int hitAnchor_ = 0;
    // Number of the image under the point. Image sets it just before it draws, so the replacement
    // picture shows in the same pass.
    int hoverImage_ = -1;
    bool result_ = false;
    // The tags and runs passed around are views into this string, so it must stay unchanged while
    // lines are laid out.
    std::string prepared_;
    // Bitmaps by source as written. A null entry records that loading failed, so a bad source is
    // tried once per call.
    std::map<std::string, std::unique_ptr<TBitmap>> bitmaps_;
};

// The device context is restored first, which takes the renderer's fonts out of it, as GDI does
// not delete a font that is still selected. After a complete Run nothing is left to restore; this
// covers an exception thrown on the way.
Renderer::~Renderer() {
    if (dc_ != nullptr && saved_ != 0) {
        RestoreDC(dc_, saved_);
    }
    for (RealFont& f : fonts_) {
        DeleteObject(f.handle);
    }
}

// Builds the text that the layout reads: the "<#" form resolved, the early entities decoded and,
// in the full variant, line breaks turned into tags. The late entities stay as written for
// DecodeRun.
std::string Renderer::Prepare(const AnsiString& text) const {
    std::string s = text.std_str();
    // "<#...>" once shows as "#...".
    const size_t hash = s.find("<#");
    // The closing bracket is removed before the opening one because it lies further on, so the
    // first removal does not shift the second position. "<#b>" becomes "#b", and only the first
    // such group is treated.
    if (hash != std::string::npos) {
        const size_t gt = s.find('>', hash);
        if (gt != std::string::npos) {
            s.erase(gt, 1);
        }
        s.erase(hash, 1);
    }
    // The early entities, outside tags, in one pass.
    std::string out;
    out.reserve(s.size() + 16);
    const bool status = p_.variant == Variant::Status;
    for (size_t i = 0; i < s.size();) {
        const char c = s[i];
        if (c == '<') {
            // Tags are copied untouched, and their attribute values are decoded later by
            // DecodeValue. A "<" that is never closed takes the rest of the text with it.
            const size_t gt = s.find('>', i);
            const size_t stop = gt == std::string::npos ? s.size() : gt + 1;
            out.append(s, i, stop - i);
            i = stop;
            continue;
        }
        if (c == '&') {
            size_t n = 0;
            if (const char* rep = EntityAt(s, i, kEarly, status, n)) {
                out += rep;
                i += n;
                continue;
            }
            // A late entity is copied whole and left for DecodeRun. Decoding "&lt;" here would put
            // a "<" into the text that the layout would then read as a tag.
            if (EntityAt(s, i, kLate, status, n) != nullptr) {
                out.append(s, i, n);
                i += n;
                continue;
            }
        }
        out += c;
        ++i;
    }
    // The status variant keeps CR and LF in its text; there a line ends only through tags.
    if (status) {
        return out;
    }
    // Line breaks become <BR>.
    std::string lines;
    lines.reserve(out.size());
    for (char c : out) {
        // The break comes from the CR and the LF is dropped, so CR LF gives one line break and a
        // lone LF gives none.
        if (c == '\n') {
            continue;
        }
        if (c == '\r') {
            lines += "<BR>";
        } else {
            lines += c;
        }
    }
    return lines;
}

// Called for each run right before it is measured or drawn, when the text has already been cut at
// the tags; a decoded "<" is then plain text. In the full variant "&amp;" gives "&&", which
// DrawText shows as one ampersand, while the status variant draws without prefixes and takes a
// single one.
std::string Renderer::DecodeRun(std::string_view raw) const {
    if (raw.find('&') == std::string_view::npos) {
        return std::string(raw);
    }
    const bool status = p_.variant == Variant::Status;
    std::string out;
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size();) {
        size_t n = 0;
        if (raw[i] == '&') {
            if (const char* rep = EntityAt(raw, i, kLate, status, n)) {
                out += rep;
                i += n;
                continue;
            }
        }
        out += raw[i++];
    }
    return out;
}

// Values of attributes keep what they hold, their entities decoded once, an
// ampersand as itself.
std::string Renderer::DecodeValue(std::string_view raw) const {
    if (raw.find('&') == std::string_view::npos) {
        return std::string(raw);
    }
    const bool status = p_.variant == Variant::Status;
    std::string out;
    for (size_t i = 0; i < raw.size();) {
        size_t n = 0;
        if (raw[i] == '&') {
            // Handled before the tables, because the late table would give "&&" in the full
            // variant. That doubling is meant for DrawText and would spoil an address or a name.
            if (StartsWithNoCase(raw, i, "&AMP;")) {
                out += '&';
                i += 5;
                continue;
            }
            // Values were not touched by Prepare, so both tables are tried here. The index jumps
            // past the entity, so its replacement is not decoded again.
            const char* rep = EntityAt(raw, i, kEarly, status, n);
            if (rep == nullptr) {
                rep = EntityAt(raw, i, kLate, status, n);
            }
            if (rep != nullptr) {
                out += rep;
                i += n;
                continue;
            }
        }
        out += raw[i++];
    }
    return out;
}

// Finds the font for the state's description or creates and measures it, then stores its index in
// the state. The returned reference holds until the next new font is added, which may move the
// vector's contents.
const Renderer::RealFont& Renderer::FontOf(State& st) {
    // The description is compared as well as the index, so tags can change the font without having
    // to reset the index.
    if (st.fontIndex >= 0 && fonts_[static_cast<size_t>(st.fontIndex)].desc == st.font) {
        return fonts_[static_cast<size_t>(st.fontIndex)];
    }
    for (size_t i = 0; i < fonts_.size(); ++i) {
        if (fonts_[i].desc == st.font) {
            st.fontIndex = static_cast<int>(i);
            return fonts_[i];
        }
    }
    LOGFONTA lf = baseLf_;
    lf.lfHeight = st.font.height;
    lf.lfWeight = st.font.bold ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = st.font.italic ? 1 : 0;
    lf.lfUnderline = st.font.underline ? 1 : 0;
    lf.lfStrikeOut = st.font.strike ? 1 : 0;
    lf.lfEscapement = st.font.escapement;
    // Orientation follows escapement because GDI's default graphics mode turns the characters
    // together with the line.
    lf.lfOrientation = st.font.escapement;
    // Cleared first and filled one byte short of its size, so that a long face name is cut and
    // still ends with a zero.
    std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
    std::memcpy(lf.lfFaceName, st.font.face.data(),
                std::min(st.font.face.size(), sizeof lf.lfFaceName - 1));
    RealFont f;
    f.desc = st.font;
    f.handle = CreateFontIndirectA(&lf);
    // The font has to be selected to be measured; the former one is put back afterwards and noted
    // as the selected font, so that Use starts from what the context really holds.
    const HGDIOBJ old = SelectObject(dc_, f.handle);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc_, &tm);
    // The external leading is included to match DT_EXTERNALLEADING in the drawing flags.
    f.height = static_cast<int64_t>(tm.tmHeight) + tm.tmExternalLeading;
    SIZE blank{};
    GetTextExtentPoint32A(dc_, " ", 1, &blank);
    f.blank = blank.cx;
    SelectObject(dc_, old);
    selectedFont_ = static_cast<HFONT>(old);
    fonts_.push_back(std::move(f));
    st.fontIndex = static_cast<int>(fonts_.size() - 1);
    return fonts_.back();
}

// Selects the state's font unless it is in place already, which saves a GDI call for each run in
// an unchanged font.
void Renderer::Use(State& st) {
    const RealFont& f = FontOf(st);
    if (selectedFont_ != f.handle) {
        SelectObject(dc_, f.handle);
        selectedFont_ = f.handle;
    }
}

// Sets text colour and background only where they differ from what was last set. clNone as the
// brush means a transparent background.
void Renderer::UseColors(TColor text, TColor brush) {
    const COLORREF t = ColorToRGB(text) & 0xFFFFFF;
    if (!textKnown_ || t != text_) {
        SetTextColor(dc_, t);
        text_ = t;
        textKnown_ = true;
    }
    const bool opaque = brush != clNone;
    const COLORREF b = opaque ? (ColorToRGB(brush) & 0xFFFFFF) : 0;
    // Going from transparent to opaque counts as a change by itself, so the 0 stored for a
    // transparent background is not mistaken for a black one already set.
    if (!bkKnown_ || opaque != bkOpaque_ || (opaque && b != bk_)) {
        SetBkMode(dc_, opaque ? OPAQUE : TRANSPARENT);
        if (opaque) {
            SetBkColor(dc_, b);
        }
        bkOpaque_ = opaque;
        bk_ = b;
        bkKnown_ = true;
    }
}

// An absent colour or an empty rectangle draws nothing, so callers need not check.
void Renderer::Fill(const TRect& r, TColor color) {
    if (color == clNone || r.Right <= r.Left || r.Bottom <= r.Top) {
        return;
    }
    const HBRUSH brush = CreateSolidBrush(ColorToRGB(color) & 0xFFFFFF);
    FillRect(dc_, &r, brush);
    DeleteObject(brush);
}

void Renderer::Line(int64_t x0, int64_t y0, int64_t x1, int64_t y1, TColor color) {
    Polyline({POINT(Clamp32(x0), Clamp32(y0)), POINT(Clamp32(x1), Clamp32(y1))}, color);
}

void Renderer::Polyline(const std::vector<POINT>& points, TColor color) {
    const HPEN pen = CreatePen(PS_SOLID, 1, ColorToRGB(color) & 0xFFFFFF);
    // The old pen goes back before the new one is deleted, since GDI cannot delete a pen in use.
    const HGDIOBJ old = SelectObject(dc_, pen);
    ::Polyline(dc_, points.data(), static_cast<int>(points.size()));
    SelectObject(dc_, old);
    DeleteObject(pen);
    lastPen_ = color;
}

// Gives a run's width as DrawText will draw it. Plain runs take the direct measurement; runs with
// prefix ampersands or tabs go through DrawText itself, because their width differs from the sum
// of their characters: "&&" is drawn as one "&".
int64_t Renderer::Measure(State& st, const std::string& run) {
    Use(st);
    const bool prefixes = p_.variant == Variant::Full && run.find('&') != std::string::npos;
    if (prefixes || run.find('\t') != std::string::npos) {
        RECT r{0, 0, 0, 0};
        // DT_CALCRECT measures without drawing. The ellipsis flag is left out so that the full
        // width comes back and not a shortened one.
        DrawTextA(dc_, run.data(), static_cast<int>(run.size()), &r,
                  (format_ & ~DT_END_ELLIPSIS) | DT_CALCRECT);
        return r.Right - r.Left;
    }
    SIZE size{};
    GetTextExtentPoint32A(dc_, run.data(), static_cast<int>(run.size()), &size);
    return size.cx;
}

// Draws one run with its shadow and error mark at the pass's position. Runs are aligned to the
// bottom of their rectangle, so moving the bottom is what raises or lowers them.
void Renderer::DrawRun(State& st, Pass& pass, const std::string& run, int64_t w) {
    const LineMetrics& m = *pass.m;
    int64_t bottom = LineBottom(pass) - m.image;
    // In a line of height 20 with sup and sub of 5 each, normal text ends at top + 25, superscript
    // at top + 20 and subscript at top + 30. Superscript wins when both are set.
    if (st.sup) {
        bottom -= m.sup;
    } else if (st.sub) {
        bottom += m.sub;
    }
    const int64_t left = pass.left + pass.x;
    Use(st);
    // The shadow goes first, so that the text covers it, and has no background of its own.
    if (st.shadow) {
        UseColors(p_.shadowColor, clNone);
        RECT s{Clamp32(left + p_.shadowOffset), Clamp32(pass.top + p_.shadowOffset),
               Clamp32(static_cast<int64_t>(area_.Right) + p_.shadowOffset),
               Clamp32(bottom + p_.shadowOffset)};
        DrawTextA(dc_, run.data(), static_cast<int>(run.size()), &s, format_);
    }
    UseColors(st.text, st.brush);
    // The rectangle reaches to the area's right edge and not to the run's width; this is the limit
    // at which DT_END_ELLIPSIS shortens text that may not wrap.
    RECT r{Clamp32(left), Clamp32(pass.top), area_.Right, Clamp32(bottom)};
    DrawTextA(dc_, run.data(), static_cast<int>(run.size()), &r, format_);
    // List bullets are passed with a width of 0 and so get no zigzag.
    if (st.error && w > 0) {
        // A zigzag under the run: two pixels across, two up or down.
        std::vector<POINT> zig;
        const int64_t b = bottom - 1;
        for (int64_t i = 0; i <= w; i += 2) {
            zig.emplace_back(Clamp32(left + i), Clamp32((i / 2) % 2 == 0 ? b : b - 2));
        }
        Polyline(zig, clRed);
    }
}

// The rectangle stands out one pixel on either side of the text. DrawFocusRect inverts pixels, so
// drawing the same rectangle twice would remove it.
void Renderer::FocusRect(int64_t l, int64_t r, int64_t bottom, int64_t gh) {
    RECT f{Clamp32(l - 1), Clamp32(bottom - gh), Clamp32(r + 1), Clamp32(bottom)};
    DrawFocusRect(dc_, &f);
}

// Handles one stretch of text without tags: it grows the line and decides whether the run fits, or
// places the run for hit-testing and drawing, and then moves x on.
void Renderer::TextRun(State& st, Pass& pass, const std::string& run) {
    const RealFont& f = FontOf(st);
    if (pass.measuring) {
        // Hidden text counts in the line's height too, as this comes before the test for it.
        pass.m->height = std::max(pass.m->height, f.height);
        if (st.sub) {
            // Subscripts and superscripts shift by a quarter of their font's height: 4 pixels for
            // a font 16 high.
            pass.m->sub = std::max(pass.m->sub, f.height / 4);
        }
        if (st.sup) {
            pass.m->sup = std::max(pass.m->sup, f.height / 4);
        }
    }
    // Hidden text joins the plain text but takes no width, and it adds no entry to runWidths, so
    // both passes skip it alike.
    if (st.hidden) {
        if (pass.measuring) {
            *out_.plainText += AnsiString(run);
        }
        return;
    }
    int64_t w = 0;
    if (pass.measuring) {
        w = Measure(st, run);
        pass.m->runWidths.push_back(w);
        const int64_t lineWidth = static_cast<int64_t>(area_.Right) - area_.Left;
        // A run stays when it ends before the right edge, when it is as wide as the line and would
        // fit nowhere, or when no blank precedes it. On a line of 100 with x at 80, a word of 30
        // after a blank moves on; a word of 120 stays.
        const bool fits = pass.x + w < lineWidth || w >= lineWidth || !pass.lastBlank;
        if (!fits) {
            if (p_.wordWrap) {
                // The run belongs to the next line, so its width must not stay in this line's
                // list. The position has not moved past it, and the next line starts with it.
                pass.m->runWidths.pop_back();
                pass.ended = true;
                return;
            }
            // Without wrapping, the run that crosses the edge is still kept and drawn, shortened
            // by the ellipsis; what follows it is dropped.
            if (pass.haveText) {
                pass.dropRest = true;
            }
        }
        *out_.plainText += AnsiString(run);
    } else if (pass.runIndex < pass.m->runWidths.size()) {
        // Taking widths in the order they were measured keeps the second pass in step and saves
        // measuring again.
        w = pass.m->runWidths[pass.runIndex++];
    } else {
        w = Measure(st, run);
    }
    // The point is compared with the run's own width and with a band of the starting font's height
    // above the text's bottom, not with the whole height of the line.
    if (pass.hitTesting && st.inAnchor) {
        const int64_t px = static_cast<int64_t>(p_.x) - pass.left;
        const int64_t bottom = LineBottom(pass) - pass.m->image;
        if (px >= pass.x && px <= pass.x + w && p_.y > bottom - pass.gh && p_.y < bottom) {
            // The value is reported at once, while the rectangle and the number wait for
            // CloseAnchor, when the anchor's right end is known.
            hitAnchor_ = st.anchorNumber;
            *out_.anchorValue = AnsiString(st.anchorValue);
            result_ = true;
        }
    }
    if (pass.drawing) {
        DrawRun(st, pass, run, w);
        if (st.inAnchor && st.anchorNumber == p_.focusAnchor + 1) {
            *out_.focusAnchorValue = AnsiString(st.anchorValue);
        }
    }
    pass.x += w;
    pass.lastBlank = !run.empty() && run.back() == ' ';
    pass.trailingBlank = pass.lastBlank ? f.blank : 0;
    pass.haveText = true;
}

// Runs one pass over the text from begin up to end or to where the line breaks, and returns where
// the next line starts. The measuring pass gets the end of the text as its limit and finds the
// break; the second pass gets that break as its limit and stops at the same place.
size_t Renderer::LayoutLine(State& st, Pass& pass, size_t begin, size_t end) {
    const std::string& t = prepared_;
    if (st.inAnchor) {
        st.anchorStartX = 0;
    }
    if (st.focusOpen) {
        st.focusStartX = 0;
    }
    // A paragraph's background continues on its further lines here, before any text is drawn. On
    // the paragraph's first line the tag itself paints it.
    if (pass.drawing && st.paraBackground && st.brush != clNone) {
        Fill(TRect(area_.Left, Clamp32(pass.top), area_.Right,
                   Clamp32(pass.top + pass.m->height + pass.m->sub + pass.m->sup)),
             st.brush);
    }
    size_t p = begin;
    while (p < end && !pass.ended) {
        size_t runEnd = t.find('<', p);
        // A tag behind the limit belongs to the next line, so the run is cut at the limit.
        if (runEnd == std::string::npos || runEnd > end) {
            runEnd = end;
        }
        // With wrapping, text is handed on a word at a time, the blank staying with the word
        // before it: "one two" gives "one " and "two".
        if (p_.wordWrap) {
            const size_t blank = std::string_view(t).substr(p, runEnd - p).find(' ');
            if (blank != std::string_view::npos) {
                runEnd = p + blank + 1;
            }
        }
        if (runEnd > p) {
            TextRun(st, pass, DecodeRun(std::string_view(t).substr(p, runEnd - p)));
            if (pass.ended) {
                break;
            }
            p = runEnd;
            if (pass.dropRest) {
                break;
            }
        }
        if (p >= end || t[p] != '<') {
            continue;
        }
        // A "<" needs at least two more characters to make a tag. With fewer, as in a text ending
        // in "a<b", the rest is dropped.
        if (t.size() - p <= 2) {
            p = t.size();
            break;
        }
        const size_t gt = t.find('>', p);
        // A tag without its ">" ends the text: nothing from the "<" on is shown.
        if (gt == std::string::npos) {
            p = t.size();
            break;
        }
        const TagResult r = ApplyTag(st, pass, std::string_view(t).substr(p, gt + 1 - p));
        // The position stays on the tag, so the next line reads it first.
        if (r == TagResult::EndLineBefore) {
            pass.ended = true;
            break;
        }
        p = gt + 1;
        if (r == TagResult::EndLineAfter) {
            pass.ended = true;
            break;
        }
    }
    pass.x -= pass.trailingBlank;
    // The focused anchor goes on past this line: the part on this line gets its own rectangle, and
    // focusOpen stays set for the next one.
    if (pass.drawing && st.focusOpen) {
        FocusRect(pass.left + st.focusStartX, pass.left + pass.x, LineBottom(pass) - pass.m->image,
                  pass.gh);
    }
    return p;
}

// Numbers the anchor and notes where it starts. Its look is changed only while drawing; the widths
// come from the measuring pass, so an underline or a colour cannot shift the layout.
void Renderer::OpenAnchor(State& st, Pass& pass, std::string value) {
    ++st.anchorNumber;
    st.inAnchor = true;
    st.anchorValue = std::move(value);
    st.anchorStartX = pass.x;
    st.anchorBrushChanged = st.anchorTextChanged = false;
    const int n = st.anchorNumber;
    const bool hovered = n == p_.hoverAnchor;
    if (pass.drawing) {
        // With hoverStyle on, anchors are underlined and take hover colours only while hovered;
        // with it off, anchors are underlined in any case.
        if (!(p_.hoverStyle && !hovered)) {
            st.font.underline = true;
            if (hovered && p_.hoverColor != clNone) {
                st.anchorSavedBrush = st.brush;
                st.anchorBrushChanged = true;
                st.brush = p_.hoverColor;
            }
            if (hovered && p_.hoverTextColor != clNone) {
                st.anchorSavedText = st.text;
                st.anchorTextChanged = true;
                st.text = p_.hoverTextColor;
            }
        }
        // Unless the text is selected, the anchor colour replaces the current one, including a
        // hover text colour just set. The exception is a hovered anchor with hoverStyle on and a
        // hover text colour given.
        if (!p_.selected && !(hovered && p_.hoverStyle && p_.hoverTextColor != clNone)) {
            // The colour may have been saved a few lines above; saving again would store the hover
            // colour in place of the one before the tag.
            if (!st.anchorTextChanged) {
                st.anchorSavedText = st.text;
                st.anchorTextChanged = true;
            }
            st.text = p_.anchorColor;
        }
        if (n == p_.focusAnchor + 1) {
            st.focusOpen = true;
            st.focusStartX = pass.x;
        }
    }
}

// Undoes OpenAnchor's look, finishes the focus rectangle and completes a pending hit.
void Renderer::CloseAnchor(State& st, Pass& pass) {
    st.font.underline = false;
    // An end tag without an open anchor still removes underlining and returns the text to the
    // canvas font's colour.
    if (!st.inAnchor) {
        if (pass.drawing && !p_.selected) {
            st.text = baseText_;
        }
        return;
    }
    if (pass.drawing) {
        if (st.anchorBrushChanged) {
            st.brush = st.anchorSavedBrush;
        }
        if (st.anchorTextChanged) {
            st.text = st.anchorSavedText;
        }
        // Outside a selection the text returns to the canvas font's colour and not to the colour
        // before the anchor; the saved colour takes effect for selected text.
        if (!p_.selected) {
            st.text = baseText_;
        }
        if (st.focusOpen) {
            FocusRect(pass.left + st.focusStartX, pass.left + pass.x,
                      LineBottom(pass) - pass.m->image, pass.gh);
            st.focusOpen = false;
        }
    }
    // Completes a hit found in a run or an image of this anchor. An anchor that began on an
    // earlier line had its start set to 0, so the rectangle covers its part on the closing line.
    if (pass.hitTesting && hitAnchor_ == st.anchorNumber) {
        *out_.hoverRect = TRect(Clamp32(pass.left + st.anchorStartX), Clamp32(pass.top),
                                Clamp32(pass.left + pass.x), Clamp32(LineBottom(pass)));
        *out_.anchorUnderPoint = st.anchorNumber;
        hitAnchor_ = 0;
    }
    st.inAnchor = false;
}

// Face and size change in both passes because they affect widths. The background needs no
// measuring and changes while drawing only. Selected text keeps its colours.
void Renderer::Font(State& st, Pass& pass, std::string_view tag, std::string_view upper) {
    std::string value;
    if (Attribute(tag, upper, "FACE", value)) {
        st.font.face = DecodeValue(value);
    }
    TColor color = clBlack;
    if (!p_.selected && Attribute(tag, upper, "COLOR", value) && ParseColor(value, color)) {
        st.text = color;
    }
    if (pass.drawing && !p_.selected && Attribute(tag, upper, "BGCOLOR", value) &&
        ParseColor(value, color)) {
        st.fontSavedBrush = st.brush;
        st.brush = color;
    }
    const size_t size = AttributeEnd(upper, "SIZE");
    if (size != std::string_view::npos) {
        size_t i = size;
        // Skips blanks, "=" and an opening quote, so SIZE=3 and SIZE="3" read the same.
        while (i < upper.size() && (IsBlank(upper[i]) || upper[i] == '=' || upper[i] == '"')) {
            ++i;
        }
        int64_t points = 0;
        if (ReadNumber(upper, i, 1638, points) && points >= 1) {
            static const int kSizes[] = {8, 10, 12, 14, 16};
            // Sizes 1 to 5 are steps and larger numbers are points. SIZE="3" means 12 points,
            // which at 96 pixels per inch is 12 * 96 / 72 = 16 pixels; the minus sign asks GDI for
            // character height instead of cell height. A size of 0 is ignored.
            if (points <= 5) {
                points = kSizes[points - 1];
            }
            st.font.height = -MulDiv(static_cast<int>(points), ppiY_, 72);
        }
    }
}

void Renderer::Body(State& st, Pass& pass, std::string_view tag, std::string_view upper) {
    (void)st;
    // Backgrounds cover the whole area, whatever line the tag is on, so the tag has to come before
    // the text it should lie behind.
    if (!pass.drawing) {
        return;
    }
    std::string value;
    if (Attribute(tag, upper, "BACKGROUND", value)) {
        const std::string source = DecodeValue(value);
        if (p_.variant == Variant::Status) {
            // The status variant takes a background from a file only; other sources draw nothing.
            if (StartsWithNoCase(source, 0, "FILE://")) {
                Tile(nullptr, StatusBitmap(source));
            }
        } else {
            Tile(PictureOf(source), nullptr);
        }
    }
    TColor color = clBlack;
    if (Attribute(tag, upper, "BGCOLOR", value) && ParseColor(value, color)) {
        Fill(area_, color);
    }
}

// Repeats the picture from the area's top-left corner over the visible
// part of the area. The picture is first repeated into a block at least 64
// pixels a side, so that a tiny picture costs few copies.
void Renderer::Tile(THtmlPicture* picture, TBitmap* bitmap) {
    // A picture is first drawn once into this bitmap, scaled from 96 pixels per inch to the
    // canvas, so that from here on pictures and bitmaps are repeated by the same code.
    TBitmap unit;
    if (picture != nullptr && !picture->GetEmpty()) {
        const int w = MulDiv(picture->GetMaxWidth(), ppiX_, 96);
        const int h = MulDiv(picture->GetMaxHeight(), ppiY_, 96);
        if (w < 1 || h < 1 || w > 32767 || h > 32767) {
            return;
        }
        unit.SetPixelFormat(pf24bit);
        unit.SetSize(w, h);
        TCanvas* c = unit.GetCanvas();
        // Transparent parts of the picture show the canvas's own brush colour.
        c->GetBrush()->SetColor(entryBrush_);
        c->FillRect(TRect(0, 0, w, h));
        picture->SetStretch(true);
        picture->Draw(c, TRect(0, 0, w, h));
        bitmap = &unit;
    }
    if (bitmap == nullptr || bitmap->GetEmpty()) {
        return;
    }
    const int w = bitmap->GetWidth();
    const int h = bitmap->GetHeight();
    // Rounds up to at least 64 pixels: a width of 10 is repeated (64 + 9) / 10 = 7 times, giving
    // 70, and a width of 100 is taken once.
    const int nx = std::max(1, (64 + w - 1) / w);
    const int ny = std::max(1, (64 + h - 1) / h);
    TBitmap block;
    block.SetPixelFormat(pf24bit);
    block.SetSize(nx * w, ny * h);
    const HDC blockDc = block.GetCanvas()->GetHandle();
    const HDC unitDc = bitmap->GetCanvas()->GetHandle();
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            BitBlt(blockDc, i * w, j * h, w, h, unitDc, 0, 0, SRCCOPY);
        }
    }
    const int64_t bw = static_cast<int64_t>(nx) * w;
    const int64_t bh = static_cast<int64_t>(ny) * h;
    TRect visible = area_;
    RECT clip{};
    // Limiting the work to the clip box saves copies outside it. If the box cannot be had, the
    // whole area counts as visible.
    if (GetClipBox(dc_, &clip) != ERROR) {
        visible = TRect(std::max(visible.Left, clip.Left), std::max(visible.Top, clip.Top),
                        std::min(visible.Right, clip.Right), std::min(visible.Bottom, clip.Bottom));
    }
    if (visible.IsEmpty()) {
        return;
    }
    // Starts at the last block edge at or before the visible part, so the pattern stays tied to
    // the area's corner when only a part is repainted. With the area at 1, a block of 70 and the
    // visible part from 150, it starts at 1 + 149 / 70 * 70 = 141.
    const int64_t firstX = area_.Left + (visible.Left - area_.Left) / bw * bw;
    const int64_t firstY = area_.Top + (visible.Top - area_.Top) / bh * bh;
    for (int64_t y = firstY; y < visible.Bottom; y += bh) {
        for (int64_t x = firstX; x < visible.Right; x += bw) {
            // Cuts each block to the visible part; the same offsets are then applied to the
            // source, so that a cut block shows the right part of the pattern.
            const int64_t l = std::max<int64_t>(x, visible.Left);
            const int64_t t = std::max<int64_t>(y, visible.Top);
            const int64_t r = std::min<int64_t>(x + bw, visible.Right);
            const int64_t b = std::min<int64_t>(y + bh, visible.Bottom);
            BitBlt(dc_, static_cast<int>(l), static_cast<int>(t), static_cast<int>(r - l),
                   static_cast<int>(b - t), blockDc, static_cast<int>(l - x),
                   static_cast<int>(t - y), SRCCOPY);
        }
    }
}

void Renderer::Paragraph(State& st, Pass& pass, std::string_view tag, std::string_view upper) {
    std::string value;
    // Alignment and indent are set in both passes and stay in the state: they hold for the
    // following lines and are not reset by the end tag. Run aligns the line by what the measuring
    // pass ended with.
    if (Attribute(tag, upper, "ALIGN", value)) {
        const std::string u = UpperOf(value);
        if (u.find("RIGHT") != std::string::npos) {
            st.align = 1;
        } else if (u.find("LEFT") != std::string::npos) {
            st.align = 0;
        } else if (u.find("CENTER") != std::string::npos) {
            st.align = 2;
        }
    }
    const bool full = p_.variant == Variant::Full;
    int64_t indent = 0;
    if (full && Attribute(tag, upper, "INDENT", value) && WholeNumber(value, 32767, indent)) {
        st.indent = indent;
    }
    if (!pass.drawing) {
        return;
    }
    TColor from = clBlack;
    // The suffix "TO" is excluded so that a tag holding only BGCOLORTO is not taken for one with a
    // start colour.
    if (!Attribute(tag, upper, "BGCOLOR", value, "TO") || !ParseColor(value, from)) {
        return;
    }
    st.paraSavedBrush = st.brush;
    st.paraBackground = true;
    // The band can be painted at once although its text comes later, because the measuring pass
    // has already found the line's full height.
    const int64_t bandBottom = pass.top + pass.m->height + pass.m->sub + pass.m->sup;
    TColor to = clBlack;
    if (full && Attribute(tag, upper, "BGCOLORTO", value) && ParseColor(value, to)) {
        const COLORREF a = ColorToRGB(from) & 0xFFFFFF;
        const COLORREF b = ColorToRGB(to) & 0xFFFFFF;
        const int64_t width = static_cast<int64_t>(area_.Right) - area_.Left;
        // Paints the gradient as 64 strips, the first in the start colour and the last in the end
        // colour.
        for (int i = 0; i < 64; ++i) {
            const auto mix = [i](int ca, int cb) {
                // Weighs by i / 63 in whole numbers, rounding to the nearest in either direction.
                // From 0 to 255, strip 1 gives (510 + 63) / 126 = 4 and strip 63 gives 255.
                return static_cast<BYTE>(ca + ((cb - ca) * 2 * i + (cb >= ca ? 63 : -63)) / 126);
            };
            const TColor c = static_cast<TColor>(RGB(mix(GetRValue(a), GetRValue(b)),
                                                     mix(GetGValue(a), GetGValue(b)),
                                                     mix(GetBValue(a), GetBValue(b))));
            const int64_t x0 = area_.Left + width * i / 64;
            // Each strip reaches one pixel into the next, which then paints over it; the last one
            // is cut at the area's edge.
            const int64_t x1 = area_.Left + width * (i + 1) / 64 + 1;
            Fill(TRect(Clamp32(x0), Clamp32(pass.top), Clamp32(std::min<int64_t>(x1, area_.Right)),
                       Clamp32(bandBottom)),
                 c);
        }
        // Text is drawn transparent so that the gradient shows through. It also means that further
        // lines of the paragraph get no band, as LayoutLine finds no brush to fill with.
        st.brush = clNone;
    } else {
        st.brush = from;
        Fill(TRect(area_.Left, Clamp32(pass.top), area_.Right, Clamp32(bandBottom)), from);
    }
}

void Renderer::ListItem(State& st, Pass& pass, TagResult& result) {
    // Each list level moves the text in by 12 pixels.
    const int64_t advance = 12 * static_cast<int64_t>(st.listLevel);
    if (pass.liOnLine) {
        // A second item on the line starts the next one; its advance still
        // counts in this line's width.
        pass.x += advance;
        pass.trailingBlank = 0;
        result = TagResult::EndLineBefore;
        return;
    }
    pass.liOnLine = true;
    pass.x += advance;
    pass.trailingBlank = 0;
    if (pass.drawing && !st.hidden) {
        // Windows-1252's bullet on odd levels, "o" on even ones, in the
        // current font.
        const std::string bullet = st.listLevel % 2 != 0 ? std::string("\x95") : std::string("o");
        const int64_t keep = pass.x;
        // The bullet sits 12 pixels left of the item's text: on level 2 the text starts at 24 and
        // the bullet at 12. The position is put back afterwards, so the bullet takes no room.
        pass.x -= 12;
        DrawRun(st, pass, bullet, 0);
        pass.x = keep;
    }
}

// Finds the picture a source names, by the rules given in the interface header. A source with ":"
// but without "://" names none. The pointer belongs to the container or the cache.
THtmlPicture* Renderer::PictureOf(const std::string& source) {
    if (source.find(':') == std::string::npos) {
        return p_.container != nullptr ? p_.container->FindPicture(AnsiString(source)) : nullptr;
    }
    if (source.find("://") == std::string::npos || p_.cache == nullptr) {
        return nullptr;
    }
    const AnsiString address(source);
    if (p_.cache->FindPicture(address) == nullptr) {
        if (THtmlPicture* added = p_.cache->AddPicture()) {
            // Must precede the load: the size is needed at once for the layout, and a picture
            // arriving later would find the line already measured.
            added->SetAsynchronous(false);
            added->LoadFromURL(address);
        }
    }
    // Looked up again instead of returning the added picture, so one that did not take on this
    // address gives null.
    return p_.cache->FindPicture(address);
}

// A bitmap of the status bar's variant: "res://name" from the program's
// resources, "file://path" from a regular file; null when there is none.
TBitmap* Renderer::StatusBitmap(const std::string& source) {
    // Both passes ask for the same bitmap, so the first result, good or bad, is kept for the rest
    // of the call.
    auto it = bitmaps_.find(source);
    if (it != bitmaps_.end()) {
        return it->second.get();
    }
    auto bitmap = std::make_unique<TBitmap>();
    bool loaded = false;
    if (StartsWithNoCase(source, 0, "RES://")) {
        loaded =
            source.size() > 6 && LoadResourceBitmap(AnsiString(source.substr(6)), bitmap.get());
    } else if (StartsWithNoCase(source, 0, "FILE://")) {
        const std::string path = source.substr(7);
        struct stat info {};
        // Only a regular file is opened; a directory, a pipe or a device counts as no picture.
        if (!path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            try {
                bitmap->LoadFromFile(AnsiString(path));
                loaded = !bitmap->GetEmpty();
            } catch (...) {
                loaded = false;
            }
        }
    }
    // The pointer is taken before ownership moves into the map, which keeps the bitmap until the
    // renderer ends.
    TBitmap* result = loaded ? bitmap.get() : nullptr;
    bitmaps_.emplace(source, loaded ? std::move(bitmap) : nullptr);
    return result;
}

// Finds out what the tag shows and how large it lies, then measures, hit-tests or draws it. At
// most one of image-list index, bitmap and picture is set; a source that yields nothing leaves the
// size at 0.
void Renderer::Image(State& st, Pass& pass, std::string_view tag, std::string_view upper,
                     TagResult& result) {
    ++st.imageCount;
    const int number = st.imageCount;
    std::string value;
    std::string source;
    if (Attribute(tag, upper, "SRC", value)) {
        source = DecodeValue(value);
    }
    int64_t givenW = 0, givenH = 0;
    // A given size counts only when both width and height are whole numbers; otherwise the natural
    // size is used.
    const bool hasW = Attribute(tag, upper, "WIDTH", value) && WholeNumber(value, 32767, givenW);
    const bool hasH = Attribute(tag, upper, "HEIGHT", value) && WholeNumber(value, 32767, givenH);
    const bool status = p_.variant == Variant::Status;
    const std::string usource = UpperOf(source);

    // What to draw and how large it lies.
    int index = -1;
    THtmlPicture* picture = nullptr;
    TBitmap* bitmap = nullptr;
    int64_t w = 0, h = 0;
    // "idx:3" takes image 3 of the image list, counted from 0. A number past the end leaves the
    // size at 0, so nothing is shown.
    if (usource.rfind("IDX:", 0) == 0) {
        int64_t i = 0;
        if (p_.images != nullptr &&
            WholeNumber(std::string_view(usource).substr(4), INT32_MAX, i) &&
            i < p_.images->GetCount()) {
            index = static_cast<int>(i);
            w = p_.images->GetWidth();
            h = p_.images->GetHeight();
            if (status) {
                if (p_.printing) {
                    w = std::llround(static_cast<double>(w) * p_.resolutionFactor);
                    h = std::llround(static_cast<double>(h) * p_.resolutionFactor);
                }
            } else {
                // Outside the status variant, sizes are meant at 96 pixels per inch: an image 16
                // wide takes 24 pixels at 144.
                w = MulDiv(static_cast<int>(w), ppiX_, 96);
                h = MulDiv(static_cast<int>(h), ppiY_, 96);
            }
        }
    } else if (status) {
        if (usource.rfind("RES://", 0) == 0 || usource.rfind("FILE://", 0) == 0) {
            bitmap = StatusBitmap(source);
            if (bitmap != nullptr) {
                w = hasW && hasH ? givenW : bitmap->GetWidth();
                h = hasW && hasH ? givenH : bitmap->GetHeight();
                if (p_.printing) {
                    w = std::llround(static_cast<double>(w) * p_.resolutionFactor);
                    h = std::llround(static_cast<double>(h) * p_.resolutionFactor);
                }
            }
        }
    } else if (usource.rfind("SSYS:", 0) != 0 && usource.rfind("LSYS:", 0) != 0) {
        picture = PictureOf(source);
        if (picture != nullptr && !picture->GetEmpty()) {
            w = MulDiv(static_cast<int>(hasW && hasH ? givenW : picture->GetMaxWidth()), ppiX_, 96);
            h = MulDiv(static_cast<int>(hasW && hasH ? givenH : picture->GetMaxHeight()), ppiY_,
                       96);
        } else {
            picture = nullptr;
        }
    }
    w = std::clamp<int64_t>(w, 0, 1 << 20);
    h = std::clamp<int64_t>(h, 0, 1 << 20);
    if (w <= 0 || h <= 0) {
        return; // nothing to show: no room taken
    }
    const int64_t lineWidth = static_cast<int64_t>(area_.Right) - area_.Left;
    if (pass.measuring) {
        // An image that would cross the right edge moves to the next line, even when text may not
        // wrap. One as wide as the line stays, since it would fit no better there.
        if (pass.x + w > lineWidth && w < lineWidth) {
            result = TagResult::EndLineBefore;
            // The next line reads this tag again and counts it then; without this the image would
            // be numbered twice.
            --st.imageCount;
            return;
        }
        pass.m->height = std::max(pass.m->height, h);
        const size_t align = AttributeEnd(upper, "ALIGN");
        if (align != std::string_view::npos) {
            const size_t q = upper.find('"', align);
            if (q != std::string_view::npos) {
                if (StartsWithNoCase(upper, q + 1, "TOP")) {
                    // Raises the line's text beside the image. With an image of 40 and text of 16,
                    // TOP lifts the text by 24 to the upper edge and MIDDLE by 12; without either
                    // it stands at the bottom.
                    pass.m->image = pass.m->height - pass.gh;
                } else if (StartsWithNoCase(upper, q + 1, "MIDDLE")) {
                    pass.m->image = (pass.m->height - pass.gh) / 2;
                }
            }
        }
    }
    const int64_t left = pass.left + pass.x;
    if (pass.hitTesting && st.inAnchor && p_.x > left && p_.x < left + w && p_.y > pass.top &&
        p_.y < pass.top + h) {
        hitAnchor_ = st.anchorNumber;
        *out_.anchorValue = AnsiString(st.anchorValue);
        // Must be set before the drawing below, which compares it to decide whether the ALT
        // picture shows.
        hoverImage_ = number;
        result_ = true;
    }
    if (pass.drawing) {
        const TRect box(Clamp32(left), Clamp32(pass.top), Clamp32(left + w), Clamp32(pass.top + h));
        if (index >= 0) {
            if (p_.printing) {
                // For printing, the list's image is copied into a bitmap because it has to be
                // enlarged by the resolution factor, while the list draws at its own size.
                TBitmap one;
                p_.images->GetBitmap(index, &one);
                const TRect stretched(
                    box.Left, box.Top,
                    Clamp32(box.Left + std::llround(p_.images->GetWidth() * p_.resolutionFactor)),
                    Clamp32(box.Top + std::llround(p_.images->GetHeight() * p_.resolutionFactor)));
                canvas_->StretchDraw(stretched, &one);
            } else {
                p_.images->Draw(canvas_, box.Left, box.Top, index);
            }
            // The image list drew through the canvas, so the font and colours remembered for the
            // context can no longer be relied on.
            CanvasUsed();
        } else if (bitmap != nullptr) {
            canvas_->StretchDraw(box, bitmap);
            CanvasUsed();
        } else if (picture != nullptr) {
            // Over the anchor, the picture named by ALT shows instead.
            std::string alt;
            if (hoverImage_ == number && Attribute(tag, upper, "ALT", alt)) {
                THtmlPicture* other = PictureOf(DecodeValue(alt));
                if (other != nullptr && !other->GetEmpty()) {
                    picture = other;
                }
            }
            if (hasW && hasH) {
                picture->SetStretch(true);
                picture->Draw(canvas_, box);
            } else if (picture->GetFrameCount() > 1) {
                // A frame may cover only part of the animation's area, so the area is cleared
                // first and the frame is then placed at its own offset, scaled like the size.
                Fill(box, entryBrush_);
                const int64_t fl = MulDiv(picture->GetFrameLeft(), ppiX_, 96);
                const int64_t ft = MulDiv(picture->GetFrameTop(), ppiY_, 96);
                picture->Draw(canvas_, TRect(Clamp32(left + fl), Clamp32(pass.top + ft),
                                             Clamp32(left + w), Clamp32(pass.top + h)));
            } else {
                picture->Draw(canvas_, box);
            }
            CanvasUsed();
        }
    }
    pass.x += w;
    pass.trailingBlank = 0;
    pass.haveText = true;
    // With no blank behind the image, a word that follows directly stays on its line.
    pass.lastBlank = false;
}

// An end tag undoes what its start tag set.
TagResult Renderer::CloseTag(State& st, Pass& pass, const TagName& name) {
    TagResult result = TagResult::Consumed;
    const bool full = name.full;
    const char c1 = name.c1;
    const auto is = [&](std::string_view word) { return name.Is(word); };
    switch (name.c0) {
    case 'A':
        CloseAnchor(st, pass);
        break;
    case 'B':
        // "</B>" ends bold; other end tags starting with B, such as that of blinking text, give
        // back the canvas font's colour.
        if (c1 == '>') {
            st.font.bold = false;
        } else if (pass.drawing) {
            st.text = baseText_;
        }
        break;
    case 'E':
        if (full) {
            st.error = false;
        }
        break;
    case 'F':
        // Goes back to the canvas's own font and not to an enclosing font tag's, as font settings
        // are not stacked.
        st.font.face = base_.face;
        st.font.height = base_.height;
        if (pass.drawing && !p_.selected) {
            st.text = baseText_;
            st.brush = st.fontSavedBrush;
        }
        break;
    case 'H':
        if (full && c1 == 'I' && pass.drawing) {
            st.text = st.hiSavedText;
            st.brush = st.hiSavedBrush;
        }
        break;
    case 'I':
        if (full ? (c1 != 'N' && c1 != 'M') : is("I>")) {
            st.font.italic = false;
        }
        break;
    case 'L':
        if (full) {
            result = TagResult::EndLineAfter;
        }
        break;
    case 'P':
        result = TagResult::EndLineAfter;
        // Background changes belong to the drawing pass, so they are undone there alone; the line
        // break applies to both passes.
        if (pass.drawing) {
            st.brush = st.paraSavedBrush;
            st.paraBackground = false;
        }
        break;
    case 'R':
        st.font.escapement = 0;
        break;
    case 'S':
        if (full ? c1 == 'U' : (is("SUB>") || is("SUP>"))) {
            st.sub = st.sup = false;
        } else if (full ? c1 == 'H' : is("SHAD")) {
            st.shadow = false;
        } else if (full || is("S>")) {
            st.font.strike = false;
        }
        break;
    case 'U':
        if (c1 == 'L') {
            // Ends a list level while one is open; at level 0 the tag ends underlining instead.
            if (st.listLevel > 0) {
                --st.listLevel;
            } else {
                st.font.underline = false;
            }
        } else {
            st.font.underline = false;
        }
        break;
    case 'Z':
        st.hidden = false;
        break;
    default:
        break;
    }
    return result;
}

// Applies one tag to the state and tells how it affects the line. It runs in both passes, so
// whatever must happen once, such as adding to the plain text, checks which pass it is.
TagResult Renderer::ApplyTag(State& st, Pass& pass, std::string_view tag) {
    TagResult result = TagResult::Consumed;
    const std::string upperText = UpperOf(tag);
    const std::string_view upper(upperText);
    const bool full = p_.variant == Variant::Full;
    const bool closing = upper.size() > 1 && upper[1] == '/';
    const size_t n0 = closing ? 2 : 1; // where the name starts
    // A tag too short for a letter gets '\0', which matches no case.
    const char c0 = n0 < upper.size() ? upper[n0] : '\0';
    const char c1 = n0 + 1 < upper.size() ? upper[n0 + 1] : '\0';
    const char c2 = n0 + 2 < upper.size() ? upper[n0 + 2] : '\0';
    const TagName name{upper, n0, full, c0, c1, c2};
    if (closing) {
        return CloseTag(st, pass, name);
    }
    // The status bar's variant knows some tags only written in full.
    const auto is = [&](std::string_view word) { return name.Is(word); };

    switch (c0) {
    case 'A': {
        std::string value;
        bool found = false;
        if (full) {
            // The full variant takes the first quoted text in the tag, whatever the attribute is
            // called; the status variant asks for HREF. Without a value no anchor opens and none
            // is counted.
            const size_t q1 = tag.find('"');
            const size_t q2 = q1 == std::string_view::npos ? q1 : tag.find('"', q1 + 1);
            if (q2 != std::string_view::npos) {
                value.assign(tag.substr(q1 + 1, q2 - q1 - 1));
                found = true;
            }
        } else {
            found = Attribute(tag, upper, "HREF", value);
        }
        if (found) {
            OpenAnchor(st, pass, DecodeValue(value));
        }
        break;
    }
    case 'B':
        if (c1 == 'R') {
            if (pass.measuring) {
                *out_.plainText += '\r';
            }
            result = TagResult::EndLineAfter;
        } else if (c1 == 'L') {
            if (!p_.blinkOn) {
                // While blinking text is off it is drawn in the background's colour, so it keeps
                // its room and the line does not move.
                st.text = entryBrush_;
            }
        } else if (c1 == 'O') {
            Body(st, pass, tag, upper);
        } else {
            st.font.bold = true;
        }
        break;
    case 'E':
        if (full && pass.drawing) {
            st.error = true;
        }
        break;
    case 'F':
        Font(st, pass, tag, upper);
        break;
    case 'H':
        if (full && c1 == 'I') {
            if (pass.drawing) {
                st.hiSavedText = st.text;
                st.hiSavedBrush = st.brush;
                st.brush = clHighlight;
                st.text = clHighlightText;
            }
        } else if (c1 == 'R' || !full) {
            result = TagResult::EndLineAfter;
            if (pass.drawing) {
                // The rule runs just below the line's content, from the line's left edge to the
                // area's right one.
                const int64_t y = pass.top + pass.m->height + pass.m->sub + pass.m->sup;
                Line(pass.left, y, area_.Right, y, clBlack);
            }
        }
        break;
    case 'I':
        if (full ? (c1 == 'N' && c2 == 'D') : is("IND")) {
            std::string value;
            int64_t x = 0;
            // Moves right only: a position already passed is ignored, so text is not drawn over
            // itself.
            if (Attribute(tag, upper, "X", value) && WholeNumber(value, 32767, x) && x > pass.x) {
                pass.x = x;
                pass.trailingBlank = 0;
            }
        } else if (full ? (c1 == 'M' && c2 == 'G') : is("IMG")) {
            Image(st, pass, tag, upper, result);
        } else if (full ? (c1 != 'N' && c1 != 'M') : is("I>")) {
            st.font.italic = true;
        }
        break;
    case 'L':
        ListItem(st, pass, result);
        break;
    case 'P':
        Paragraph(st, pass, tag, upper);
        break;
    case 'R': {
        // The first quoted number after the first "A" of the attributes.
        const size_t blank = upper.find_first_of(" \t");
        // The search starts after the first blank, so an "A" in the tag's own name is not taken
        // for the attribute.
        const size_t a = blank == std::string_view::npos ? blank : upper.find('A', blank);
        const size_t q = a == std::string_view::npos ? a : upper.find('"', a);
        if (q != std::string_view::npos) {
            size_t i = q + 1;
            const bool negative = i < upper.size() && upper[i] == '-';
            int64_t degrees = 0;
            if (ReadNumber(upper, negative ? i + 1 : i, 1 << 20, degrees)) {
                // GDI counts in tenths of a degree. "-45" gives -450, and "405" is first brought
                // down to 45 and gives 450.
                degrees %= 360;
                st.font.escapement = static_cast<int32_t>((negative ? -degrees : degrees) * 10);
            }
        }
        break;
    }
    case 'S':
        if (full ? (c1 == 'U' && c2 == 'B') : is("SUB>")) {
            st.sub = true;
        } else if (full ? (c1 == 'U' && c2 == 'P') : is("SUP>")) {
            st.sup = true;
        } else if (full ? c1 == 'H' : is("SHAD")) {
            st.shadow = true;
        } else if (full ? c1 != 'U' : is("S>")) {
            st.font.strike = true;
        }
        break;
    case 'U':
        if (c1 == 'L') {
            // Both passes count the level, since ListItem derives the item's indent from it.
            ++st.listLevel;
            if (full) {
                result = TagResult::EndLineAfter;
            }
        } else {
            st.font.underline = true;
        }
        break;
    case 'Z':
        st.hidden = true;
        break;
    default:
        break;
    }
    return result;
}

// Sets up the device context, prepares the text and lays out line after line, then puts the
// context back and reports sizes and the hit. True means that the point hit an anchor and the call
// was not for measuring alone.
bool Renderer::Run(const AnsiString& text, const TRect& rect) {
    *out_.plainText = AnsiString();
    *out_.focusAnchorValue = AnsiString();
    *out_.width = 0;
    *out_.height = 0;
    *out_.anchorCount = 0;
    *out_.anchorUnderPoint = -1;
    // Comes after the outputs are reset, so a call without a canvas still returns defined sizes
    // and counts.
    if (canvas_ == nullptr) {
        return false;
    }
    TFont* font = canvas_->GetFont();
    dc_ = canvas_->GetHandle();
    // Saved before the first change, so that RestoreDC brings back the font, colours and
    // background mode together.
    saved_ = SaveDC(dc_);
    GetObjectA(font->GetHandle(), sizeof baseLf_, &baseLf_);
    base_.face = font->GetName().std_str();
    base_.height = font->GetHeight();
    const TFontStyles styles = font->GetStyle();
    base_.bold = styles.Contains(fsBold);
    base_.italic = styles.Contains(fsItalic);
    base_.underline = styles.Contains(fsUnderline);
    base_.strike = styles.Contains(fsStrikeOut);
    base_.escapement = 0;
    baseText_ = font->GetColor();
    entryBrush_ = canvas_->GetBrush()->GetColor();
    ppiX_ = std::max(1, GetDeviceCaps(dc_, LOGPIXELSX));
    ppiY_ = std::max(1, GetDeviceCaps(dc_, LOGPIXELSY));
    SetBkMode(dc_, TRANSPARENT);
    format_ = DT_BOTTOM | DT_SINGLELINE | DT_EXPANDTABS | DT_EXTERNALLEADING;
    // The ellipsis marks text cut at the right edge; wrapped text continues on the next line and
    // needs none.
    if (!p_.wordWrap) {
        format_ |= DT_END_ELLIPSIS;
    }
    if (p_.variant == Variant::Status) {
        // Without prefixes a single "&" is drawn as itself, which matches the single one the
        // status variant decodes "&amp;" to.
        format_ |= DT_NOPREFIX | DT_NOCLIP;
    }

    area_ = rect;
    // Keeps one pixel free on the left; widths and alignment are counted from here.
    area_.Left += 1;
    prepared_ = Prepare(text);
    const std::string& t = prepared_;

    State st;
    st.font = base_;
    st.text = baseText_;
    int64_t top = area_.Top;
    int64_t totalHeight = 0;
    int64_t widest = 0;
    size_t pos = 0;
    while (pos < t.size()) {
        // Kept because the second pass has to start from the same state as the first, not from the
        // one the first pass ended with.
        const State lineStart = st;
        State ms = lineStart;
        LineMetrics m;
        Pass measure;
        measure.measuring = true;
        measure.left = area_.Left;
        measure.top = top;
        measure.m = &m;
        // Taken before any tag is read, so that a line without text still has the height of the
        // current font.
        measure.gh = FontOf(ms).height;
        m.height = measure.gh;
        size_t next = LayoutLine(ms, measure, pos, t.size());
        const size_t lineEnd = next;
        if (next == pos) {
            // Every line takes something, so that no rectangle stalls here.
            next = std::min(t.size(), pos + 1);
        }
        m.width = measure.x;
        widest = std::max(widest, m.width);

        int64_t left = area_.Left;
        const int64_t areaWidth = static_cast<int64_t>(area_.Right) - area_.Left;
        if (ms.align == 1) {
            // Text wider than the area stays at its left edge, so its start remains visible.
            if (area_.Right - m.width > area_.Left) {
                left = area_.Right - m.width;
            }
        } else if (ms.align == 2) {
            if (areaWidth - m.width > 0) {
                // Half of the free room goes to the left: a line of 40 in an area of 100 moves in
                // by 30.
                left += (areaWidth - m.width) / 2;
            }
        }
        left += ms.indent;

        if (!p_.measureOnly) {
            State ds = lineStart;
            Pass second;
            // Hit-testing runs along with drawing, so one call can both paint the text and report
            // the anchor under the point.
            second.drawing = !p_.hitTestOnly;
            second.hitTesting = true;
            second.left = left;
            second.top = top;
            second.m = &m;
            second.gh = measure.gh;
            LayoutLine(ds, second, pos, lineEnd);
            // The state after the second pass goes on to the next line because it carries what
            // only drawing sets, such as highlight colours and an open focus rectangle.
            st = std::move(ds);
        } else {
            st = std::move(ms);
        }
        const int64_t lineHeight = m.height + m.sub + m.sup;
        top += lineHeight;
        totalHeight += lineHeight;
        // With the rest of the text dropped, the loop ends after this line.
        pos = measure.dropRest ? t.size() : next;
        // Stops when another line of this height would cross the area's bottom. The check follows
        // the drawing, so at least one line is shown, and when only measuring it is skipped so
        // that the height covers the whole text.
        if (!p_.measureOnly && top + measure.gh > area_.Bottom) {
            break;
        }
    }
    // An empty text still reports the height of one line.
    if (totalHeight == 0) {
        totalHeight = FontOf(st).height;
    }
    *out_.width = Clamp32(widest);
    *out_.height = Clamp32(totalHeight);
    *out_.anchorCount = st.anchorNumber;

    // Takes the renderer's fonts out of the context before the destructor deletes them. Clearing
    // the number keeps the destructor from restoring a second time.
    RestoreDC(dc_, saved_);
    saved_ = 0;
    SetBkMode(dc_, TRANSPARENT);
    // The canvas's pen takes on the colour of the last line drawn, whether a rule or an error
    // zigzag.
    if (lastPen_ != clNone) {
        canvas_->GetPen()->SetColor(lastPen_);
    }
    return result_ && !p_.measureOnly;
}

bool Draw(Variant variant, TCanvas* canvas, const AnsiString& text, const TRect& rect,
          TCustomImageList* images, int x, int y, int focusAnchor, int hoverAnchor,
          int shadowOffset, bool hitTestOnly, bool measureOnly, bool printing, bool selected,
          bool blinkOn, bool hoverStyle, bool wordWrap, double resolutionFactor, TColor anchorColor,
          TColor hoverColor, TColor hoverTextColor, TColor shadowColor, AnsiString& anchorValue,
          AnsiString& plainText, AnsiString& focusAnchorValue, int& width, int& height,
          int& anchorCount, int& anchorUnderPoint, TRect& hoverRect, THtmlPictureCache* cache,
          THtmlPictureContainer* container) {
    // Gathers the arguments for the renderer. The settings and output pointers are locals declared
    // before it, so they outlive the references it holds.
    Params p;
    p.variant = variant;
    p.images = images;
    p.x = x;
    p.y = y;
    p.focusAnchor = focusAnchor;
    p.hoverAnchor = hoverAnchor;
    p.shadowOffset = shadowOffset;
    p.hitTestOnly = hitTestOnly;
    p.measureOnly = measureOnly;
    p.printing = printing;
    p.selected = selected;
    p.blinkOn = blinkOn;
    p.hoverStyle = hoverStyle;
    p.wordWrap = wordWrap;
    // An infinite, undefined, zero or negative factor counts as 1, and a large one is limited to
    // 1000, so that scaled image sizes stay within range.
    p.resolutionFactor = std::isfinite(resolutionFactor) && resolutionFactor > 0
                             ? std::min(resolutionFactor, 1000.0)
                             : 1.0;
    p.anchorColor = anchorColor;
    p.hoverColor = hoverColor;
    p.hoverTextColor = hoverTextColor;
    p.shadowColor = shadowColor;
    p.cache = cache;
    p.container = container;
    const Outputs out{&anchorValue, &plainText,   &focusAnchorValue, &width,
                      &height,      &anchorCount, &anchorUnderPoint, &hoverRect};
    Renderer r(canvas, p, out);
    return r.Run(text, rect);
}

} // namespace

// Expects a lower-case name, since the comparison is exact; ParseColor lower-cases before it
// calls.
TColor HtmlColorFromName(const AnsiString& name) {
    struct Named {
        const char* name;
        TColor color;
    };
    static const Named plain[] = {
        {"clred", RGB(255, 0, 0)},       {"clblack", RGB(0, 0, 0)},
        {"clblue", RGB(0, 0, 255)},      {"clgreen", RGB(0, 128, 0)},
        {"claqua", RGB(0, 255, 255)},    {"clyellow", RGB(255, 255, 0)},
        {"clfuchsia", RGB(255, 0, 255)}, {"clwhite", RGB(255, 255, 255)},
        {"cllime", RGB(0, 255, 0)},      {"clsilver", RGB(192, 192, 192)},
        {"clgray", RGB(128, 128, 128)},  {"clolive", RGB(128, 128, 0)},
        {"clnavy", RGB(0, 0, 128)},      {"clpurple", RGB(128, 0, 128)},
        {"clteal", RGB(0, 128, 128)},    {"clmaroon", RGB(128, 0, 0)},
    };
    // The order is part of the result: a name's place gives the system colour's number, so entries
    // must not be moved or left out.
    static const char* const system[] = {
        "clbackground",
        "clactivecaption",
        "clinactivecaption",
        "clmenu",
        "clwindow",
        "clwindowframe",
        "clmenutext",
        "clwindowtext",
        "clcaptiontext",
        "clactiveborder",
        "clinactiveborder",
        "clappworkspace",
        "clhighlight",
        "clhighlighttext",
        "clbtnface",
        "clbtnshadow",
        "clgraytext",
        "clbtntext",
        "clinactivecaptiontext",
        "clbtnhighlight",
        "cl3ddkshadow",
        "cl3dlight",
        "clinfotext",
        "clinfobk",
    };
    for (const Named& n : plain) {
        // Black is 0, the same as the value for an unknown name, so it falls through and ends in
        // the last return with the right colour.
        if (name == n.name && n.color != 0) {
            return n.color;
        }
    }
    for (size_t i = 0; i < std::size(system); ++i) {
        if (name == system[i]) {
            // System colours carry the top bit and their index: "clbackground" gives 0x80000000
            // and "clbtnface", the fifteenth name, gives 0x8000000E after the constant's low bit
            // is counted.
            return static_cast<TColor>(0x80000000u + static_cast<uint32_t>(i + 1));
        }
    }
    return 0;
}

// The full variant: pictures may come from the image list, the container and the cache.
bool DrawFormattedText(TCanvas* canvas, const AnsiString& text, const TRect& rect,
                       TCustomImageList* images, int x, int y, int focusAnchor, int hoverAnchor,
                       int shadowOffset, bool hitTestOnly, bool measureOnly, bool printing,
                       bool selected, bool blinkOn, bool hoverStyle, bool wordWrap,
                       double resolutionFactor, TColor anchorColor, TColor hoverColor,
                       TColor hoverTextColor, TColor shadowColor, AnsiString& anchorValue,
                       AnsiString& plainText, AnsiString& focusAnchorValue, int& width, int& height,
                       int& anchorCount, int& anchorUnderPoint, TRect& hoverRect,
                       THtmlPictureCache* cache, THtmlPictureContainer* container) {
    return Draw(Variant::Full, canvas, text, rect, images, x, y, focusAnchor, hoverAnchor,
                shadowOffset, hitTestOnly, measureOnly, printing, selected, blinkOn, hoverStyle,
                wordWrap, resolutionFactor, anchorColor, hoverColor, hoverTextColor, shadowColor,
                anchorValue, plainText, focusAnchorValue, width, height, anchorCount,
                anchorUnderPoint, hoverRect, cache, container);
}

// The full variant without wrapping, focus, hover or outside pictures: images can come from the
// image list alone. The results that belong to those features go into locals and are dropped.
bool DrawFormattedTextSimple(TCanvas* canvas, const AnsiString& text, const TRect& rect,
                             TCustomImageList* images, int x, int y, bool hitTestOnly,
                             bool measureOnly, bool printing, bool selected, bool blinkOn,
                             double resolutionFactor, TColor anchorColor, AnsiString& anchorValue,
                             AnsiString& plainText, int& width, int& height) {
    AnsiString focusValue;
    int anchors = 0;
    int under = -1;
    TRect hover;
    return DrawFormattedText(canvas, text, rect, images, x, y, -1, -1, 1, hitTestOnly, measureOnly,
                             printing, selected, blinkOn, false, false, resolutionFactor,
                             anchorColor, clNone, clNone, clGray, anchorValue, plainText,
                             focusValue, width, height, anchors, under, hover, nullptr, nullptr);
}

// Same layout code under the status variant's rules, with fewer entities and stricter tag names.
// It takes no container or cache, as its bitmaps come from StatusBitmap.
bool DrawStatusFormattedText(TCanvas* canvas, const AnsiString& text, const TRect& rect,
                             TCustomImageList* images, int x, int y, int focusAnchor,
                             int hoverAnchor, int shadowOffset, bool hitTestOnly, bool measureOnly,
                             bool printing, bool selected, bool blinkOn, bool hoverStyle,
                             bool wordWrap, double resolutionFactor, TColor anchorColor,
                             TColor hoverColor, TColor hoverTextColor, TColor shadowColor,
                             AnsiString& anchorValue, AnsiString& plainText,
                             AnsiString& focusAnchorValue, int& width, int& height,
                             int& anchorCount, int& anchorUnderPoint, TRect& hoverRect) {
    return Draw(Variant::Status, canvas, text, rect, images, x, y, focusAnchor, hoverAnchor,
                shadowOffset, hitTestOnly, measureOnly, printing, selected, blinkOn, hoverStyle,
                wordWrap, resolutionFactor, anchorColor, hoverColor, hoverTextColor, shadowColor,
                anchorValue, plainText, focusAnchorValue, width, height, anchorCount,
                anchorUnderPoint, hoverRect, nullptr, nullptr);
}

// ---------------------------------------------------------------------------
// Tags and highlighting

AnsiString StripFormattingTags(const AnsiString& text) {
    // Entities stay as written; only what stands between "<" and ">" goes, so "a<b>x</b>" gives
    // "ax".
    const std::string& s = text.std_str();
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const size_t lt = s.find('<', i);
        if (lt == std::string::npos) {
            out.append(s, i, std::string::npos);
            break;
        }
        out.append(s, i, lt - i);
        const size_t gt = s.find('>', lt);
        if (gt == std::string::npos) {
            break; // a "<" without ">" ends the visible text
        }
        i = gt + 1;
    }
    return AnsiString(std::move(out));
}

// Searches the text as it reads without its tags, so a match may run across a tag, and puts the
// new tags in at the matching places of the tagged text. The tag's name is given without brackets.
AnsiString InsertHighlightTags(const AnsiString& text, const AnsiString& pattern,
                               const AnsiString& tag, bool matchCase) {
    const std::string& s = text.std_str();
    // An empty pattern would match everywhere without moving the search on, so it is turned away
    // first.
    if (pattern.IsEmpty()) {
        return text;
    }
    // The visible characters and where each stands in the text.
    std::string visible;
    std::vector<size_t> at;
    for (size_t i = 0; i < s.size();) {
        if (s[i] == '<') {
            const size_t gt = s.find('>', i);
            // Text from an unclosed "<" on is not searched, but the copy at the end still carries
            // it over.
            if (gt == std::string::npos) {
                break;
            }
            i = gt + 1;
            continue;
        }
        visible += s[i];
        at.push_back(i);
        ++i;
    }
    std::string needle = pattern.std_str();
    if (!matchCase) {
        visible = UpperOf(visible);
        needle = UpperOf(needle);
    }
    // Text position of visible position v (from 1): right after the
    // (v-1)-th visible character, the start for v = 1.
    const auto place = [&](size_t v) { return v <= 1 ? size_t{0} : at[v - 2] + 1; };
    std::vector<std::pair<size_t, bool>> inserts; // position, opening
    for (size_t from = 0; (from = visible.find(needle, from)) != std::string::npos;
         from += needle.size()) {
        inserts.emplace_back(place(from + 1), true);
        inserts.emplace_back(place(from + needle.size() + 1), false);
    }
    if (inserts.empty()) {
        return text;
    }
    const std::string open = "<" + tag.std_str() + ">";
    const std::string close = "</" + tag.std_str() + ">";
    std::string out;
    out.reserve(s.size() + inserts.size() / 2 * (open.size() + close.size()));
    size_t copied = 0;
    // Positions come in rising order because matches are found from left to right. Where two
    // matches touch, the closing tag was added first and so stands before the next opening one.
    for (const auto& [pos, opening] : inserts) {
        out.append(s, copied, pos - copied);
        copied = pos;
        out += opening ? open : close;
    }
    out.append(s, copied, std::string::npos);
    return AnsiString(std::move(out));
}

namespace {

// Removes every occurrence of `what` (ignoring case), again where a removal
// brings one together: each character is taken in turn and an occurrence is
// dropped as soon as its last character arrives, which leaves what repeated
// removal of the first occurrence leaves.
std::string RemoveAll(const std::string& s, const std::string& what) {
    // There is no last character to compare with below, so an empty word returns the text
    // unchanged.
    if (what.empty()) {
        return s;
    }
    const std::string upperWhat = UpperOf(what);
    const size_t n = upperWhat.size();
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        out += c;
        // The last character is compared first because it rules out most positions cheaply.
        // Removing "<hi>" from "<h<hi>i>" drops the inner one, and the remaining "<h" and "i>"
        // then meet and go as well.
        if (out.size() >= n && Upper(c) == upperWhat.back() &&
            StartsWithNoCase(out, out.size() - n, upperWhat)) {
            out.resize(out.size() - n);
        }
    }
    return out;
}

} // namespace

// Opening tags go first, then closing ones, ignoring case. Only the bare form "<tag>" matches; a
// tag with attributes stays.
AnsiString RemoveHighlightTags(const AnsiString& text, const AnsiString& tag) {
    const std::string s = RemoveAll(text.std_str(), "<" + tag.std_str() + ">");
    return AnsiString(RemoveAll(s, "</" + tag.std_str() + ">"));
}
