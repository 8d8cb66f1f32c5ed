#pragma once
// The word processor's document in memory: a body of paragraph blocks and
// tables. Every position of the document is one item: a character, a
// paragraph mark, an inline picture or a check box; the last mark of a
// table cell is the cell's end. A table cell counts once for each item it
// holds, so the position before a cell's end is the end of its text.

#include "platform/rtl/AnsiString.h"
#include "platform/rtl/WideString.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace office_word {

// "Not set": the document's look (the word processor's default) applies.
constexpr int32_t kUnset = -1;
// A read over parts that differ.
constexpr int32_t kUndefined = 9999999;
// A colour that means "automatic".
constexpr int32_t kColorAutomatic = static_cast<int32_t>(0xFF000000);

struct TFontProps {
    WideString name;
    double size = 0;        // points; 0 unset
    int32_t color = kUnset; // 0xBBGGRR
    int8_t bold = kUnset;
    int8_t italic = kUnset;
    int8_t underline = kUnset;
    int8_t strike = kUnset;
    int32_t shading = kUnset; // the text's background, 0xBBGGRR

    auto Key() const {
        return std::tie(name, size, color, bold, italic, underline, strike, shading);
    }
    bool operator<(const TFontProps& other) const { return Key() < other.Key(); }
};

enum class TItemKind : uint8_t { Char, Mark, Picture, CheckBox };

struct TItem {
    TItemKind kind = TItemKind::Char;
    char16_t ch = 0;
    uint8_t align = 0; // a mark's paragraph alignment: 0 left, 1 centre, 2 right, 3 both
    uint32_t font = 0;
    uint32_t object = 0; // a picture's or check box's index
};

// A run of paragraphs; it always ends with a mark.
using TStory = std::vector<TItem>;

struct TBorder {
    bool set = false;
    int32_t color = 0;
    int width = 4; // eighths of a point
};

enum TBorderSide { bsTop, bsLeft, bsBottom, bsRight };

struct TCell {
    TStory story;
    bool covered = false; // inside another cell's merged area
    int rowSpan = 1;
    int colSpan = 1;
    int vAlign = 0; // 0 top, 1 centre, 3 bottom
    int32_t shading = kUnset;
    TBorder borders[4];
};

struct TTable {
    int rows = 0;
    int cols = 0;
    std::vector<TCell> cells;
    std::vector<double> widths; // points per column; 0 unset
    bool deleted = false;
    TCell& At(int row, int col) { return cells[static_cast<std::size_t>(row * cols + col)]; }
};

// A paragraph block (table null) or a table.
struct TBlock {
    TStory story;
    std::shared_ptr<TTable> table;
};

struct TInlinePicture {
    std::string bytes;
    std::string extension; // "png", "jpeg", ...
    std::string mime;
    double width = 0; // points
    double height = 0;
};

struct TCheckField {
    bool value = false;
};

// One stretch of a story that an operation covers.
struct TSegment {
    TStory* story = nullptr;
    int from = 0;
    int to = 0;
    int start = 0;           // the story's first position in the document
    TTable* table = nullptr; // the cell's table, or null in the body
    int row = 0;
    int col = 0;
    bool wholeCell = false;
};

// What a range object stands for. Cell, table and column ranges follow
// their cells as the text changes; a span keeps its positions.
struct TTarget {
    enum Kind { Whole, Span, Cell, Table, Column, Paragraph } kind = Whole;
    int start = 0;
    int end = 0;
    std::weak_ptr<TTable> table;
    int row = 0;
    int col = 0;
    std::shared_ptr<TTarget> parent; // Paragraph: the range whose paragraph it is
    int paragraph = 1;               // from 1; -1 the last
};

class TDocument {
public:
    TDocument();

    std::vector<TBlock> blocks;
    std::vector<TFontProps> fonts;
    std::vector<TInlinePicture> pictures;
    std::vector<TCheckField> fields;
    bool closed = false;
    AnsiString path; // where SaveAs last wrote it

    uint32_t Intern(const TFontProps& font);

    // The document's length in positions.
    int End();
    // The stretches of stories a target covers, in document order. Raises
    // EOleException for a target whose table or cell is gone.
    std::vector<TSegment> Resolve(const TTarget& target);
    // The first and last position the target covers.
    void Bounds(const TTarget& target, int& start, int& end);

    // Text with "\r" for each paragraph mark, "\a" for a cell's end and
    // U+0001 for an inline object.
    WideString Text(const TTarget& target);
    // Replaces the target's text: "\r\n", "\r" and "\n" make paragraph
    // marks. A cell's end and the document's last mark stay.
    void SetText(const TTarget& target, const WideString& text);
    // Inserts items at a position (before the mark that ends there).
    void InsertAt(int position, const TStory& items);
    // Inserts text at the start or end of the target (before its cell's end).
    void InsertText(const TTarget& target, const WideString& text, bool after);
    // Items for a text in the font `font`, paragraphs aligned `align`.
    static TStory TextItems(const WideString& text, uint32_t font, uint8_t align);
    // The item at a position, for the font and alignment inserted text takes.
    const TItem& ItemAt(int position);

    // Replaces each match of the find pattern in the target ("^p" a
    // paragraph mark, "^t" a tab, "^^" a caret in both); once or all.
    // Answers whether something was found.
    bool Replace(const TTarget& target, const WideString& find, const WideString& replacement,
                 bool matchCase, bool wholeWord, bool all);

    // Turns the target's paragraphs into a table, a row each, cells split at
    // `separator`.
    std::shared_ptr<TTable> ConvertToTable(const TTarget& target, char16_t separator, int rows,
                                           int cols);
    // A new empty table before the paragraph holding the position.
    std::shared_ptr<TTable> AddTable(const TTarget& target, int rows, int cols);
    // Merges the rectangle of two cells into the first.
    void Merge(TTable& table, int row1, int col1, int row2, int col2);

    // Document order of the paragraph blocks and of each table's cells.
    void Touch() { indexed_ = false; }
    int StoryStart(const TStory* story);
    std::vector<std::shared_ptr<TTable>> Tables();
    std::shared_ptr<TTable> TableOf(const TTable* table);

private:
    struct Piece {
        TStory* story;
        TTable* table;
        int row;
        int col;
        int start;
    };
    void Index();
    // The piece holding a position (the last piece for the document's end).
    const Piece& Locate(int position);
    std::vector<TSegment> WholeCellSegments(TTable& table, int column);
    std::vector<TSegment> SpanSegments(int start, int end);
    std::map<TFontProps, uint32_t> fontIndex_;
    std::vector<Piece> pieces_;
    std::map<const TStory*, int> starts_;
    bool indexed_ = false;
    int end_ = 0;
};

// Raises EOleException with the message.
[[noreturn]] void Refuse(const AnsiString& message);

// Writes the document as a .docx file: a new file moved over `path`.
void SaveDocx(TDocument& doc, const AnsiString& path);

// Puts the target on the clipboard: an HTML table (or paragraphs) and the
// text, cells tab-delimited and rows on lines of their own.
void CopyToClipboard(TDocument& doc, const TTarget& target);

// The palette index's RGB colour (0xBBGGRR), kUnset for 0 (automatic).
int32_t ColorOfIndex(int index);
// The palette index of an RGB colour, 0 when it is none of the sixteen.
int IndexOfColor(int32_t color);

} // namespace office_word
