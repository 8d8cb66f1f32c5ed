#pragma once
// The spreadsheet server's workbooks in memory, shared by its object model,
// its writer and its readers.

#include "platform/rtl/ComObj.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace office {

// A text of a cell's format that the formats of many cells share: a number
// format or a font's name. Copies share one body, so that a style a file
// gives a hundred thousand cells keeps its texts once however long they are,
// and two formats of one body compare without reading it. A body never
// changes; assigning a text makes a new one.
class TSharedText {
public:
    TSharedText() = default;
    TSharedText(std::string text);
    TSharedText(const char* text) : TSharedText(std::string(text)) {}

    const std::string& str() const { return body_ ? body_->text : Empty(); }
    operator const std::string&() const { return str(); }
    const char* c_str() const { return str().c_str(); }
    std::size_t size() const { return str().size(); }
    bool empty() const { return str().empty(); }
    // The text in 16 bits as the object model answers it, made with the
    // body: every answer shares it.
    const Variant& Wide() const;

    friend bool operator==(const TSharedText& a, const TSharedText& b) {
        return a.body_ == b.body_ || a.str() == b.str();
    }
    friend bool operator==(const TSharedText& a, const std::string& b) { return a.str() == b; }
    friend bool operator==(const TSharedText& a, const char* b) { return a.str() == b; }

private:
    struct TBody {
        std::string text;
        Variant wide;
    };
    static const std::string& Empty();
    std::shared_ptr<const TBody> body_;
};

// The texts the readers and the object model give formats by themselves,
// one body each for the whole program.
const TSharedText& GeneralFormat();   // "General"
const TSharedText& DayFormat();       // "dd/mm/yyyy"
const TSharedText& TimeFormat();      // "hh:mm:ss"
const TSharedText& DefaultFontName(); // "Calibri"

// No colour set.
constexpr int kNoColor = -1;

struct TFontAttrs {
    TSharedText name = DefaultFontName();
    double size = 11;
    int color = 0; // RGB as 0xBBGGRR
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool operator==(const TFontAttrs&) const = default;
};

// One side of a cell's border; style -4142 is no line.
struct TBorderSide {
    int style = -4142;
    int weight = 2;
    int color = 0;
    bool operator==(const TBorderSide&) const = default;
};

// Border indices 7 left, 8 top, 9 bottom, 10 right.
struct TCellFormat {
    TSharedText numberFormat = GeneralFormat();
    TFontAttrs font;
    int fill = kNoColor;
    int horizontal = 1;   // general
    int vertical = -4107; // bottom
    bool wrap = false;
    TBorderSide borders[4]; // left, top, bottom, right
    bool operator==(const TCellFormat&) const = default;
};

struct TCell {
    Variant value;       // empty, double, date, boolean, text (16-bit), error
    std::string formula; // "=..." in the invariant notation, empty for none
    TCellFormat format;
    bool formatted = false; // any format was set on the cell
    std::string comment;    // UTF-8
};

struct TArea {
    int r1 = 1, c1 = 1, r2 = 1, c2 = 1;
    bool Contains(int r, int c) const { return r >= r1 && r <= r2 && c >= c1 && c <= c2; }
    bool Intersects(const TArea& o) const {
        return !(o.r2 < r1 || o.r1 > r2 || o.c2 < c1 || o.c1 > c2);
    }
};

// How much of an area a sheet's merges cover: none of it, a part or all of
// it, told from the merges alone (overlapping ones counted once), so that the
// answer costs what the merges number, whatever the area's size.
enum class TMergeCover { None, Part, All };
TMergeCover MergeCover(const std::vector<TArea>& merges, const TArea& area);
// How many merges MergeCover has looked at since the process started.
std::uint64_t MergesLookedAt();

struct TPictureShape {
    std::vector<unsigned char> bytes;
    double left = 0, top = 0, width = 0, height = 0; // points
};

struct TSheet {
    std::string name = "Sheet1";
    std::map<std::pair<int, int>, TCell> cells; // (row, column) from 1
    std::vector<TArea> merges;
    std::map<int, double> columnWidths; // points
    std::map<int, double> rowHeights;   // points
    std::map<int, bool> hiddenColumns, hiddenRows;
    double defaultRowHeight = 15;
    int splitRow = 0, splitColumn = 0;
    bool frozen = false;
    std::vector<TPictureShape> pictures;

    // Formats of whole columns: every cell of the column without one of
    // its own shows it.
    std::map<int, TCellFormat> columnFormats;

    // A text for the formats of cells that the object model writes: the
    // body of one written a moment ago when it is the same, so that a
    // writer giving cell after cell one number format or font keeps one
    // body of it, not one for each cell.
    TSharedText SharedText(std::string text);
    std::vector<TSharedText> recentTexts;
    std::size_t nextRecentText = 0;

    const TCellFormat& BaseFormat(int c) const {
        static const TCellFormat standard;
        auto it = columnFormats.find(c);
        return it == columnFormats.end() ? standard : it->second;
    }
    // A stored cell starts with its column's format. Cells written in row
    // order land at the end, so that place is tried before a search.
    TCell& At(int r, int c) {
        const std::pair<int, int> key{r, c};
        if (!cells.empty() && std::prev(cells.end())->first < key) {
            auto it = cells.try_emplace(cells.end(), key);
            it->second.format = BaseFormat(c);
            return it->second;
        }
        auto [it, made] = cells.try_emplace(key);
        if (made)
            it->second.format = BaseFormat(c);
        return it->second;
    }
    const TCell* Find(int r, int c) const {
        auto it = cells.find({r, c});
        return it == cells.end() ? nullptr : &it->second;
    }
    // Stored cells reached in row order, each made as At makes it when
    // missing: the cell after the one reached before costs no search.
    class Walk {
    public:
        explicit Walk(TSheet& sheet) : sheet_(sheet), at_(sheet.cells.end()) {}
        TCell& At(int r, int c) {
            auto& cells = sheet_.cells;
            const std::pair<int, int> key{r, c};
            if (at_ != cells.end() && at_->first == key)
                return at_->second;
            const auto next = at_ == cells.end() ? cells.end() : std::next(at_);
            if (next != cells.end() && next->first == key) {
                at_ = next;
                return at_->second;
            }
            const std::size_t before = cells.size();
            // Any position is right for the map; a good one saves its search.
            at_ = cells.try_emplace(next, key);
            if (cells.size() != before)
                at_->second.format = sheet_.BaseFormat(c);
            return at_->second;
        }

    private:
        TSheet& sheet_;
        std::map<std::pair<int, int>, TCell>::iterator at_;
    };
    // The cells holding a value, formula or format, and every merged area;
    // false when there is none.
    bool UsedArea(TArea& area) const;
};

// Points per column-width unit: the width of a digit at the default font.
constexpr double kPointsPerWidthUnit = 5.25;
constexpr double kDefaultColumnWidth = 64 * 0.75; // 64 pixels

struct TWorkbook {
    std::vector<std::shared_ptr<TSheet>> sheets;
    int active = 0;
    std::string path;
};

// Column letters of a number from 1 ("A", "AB").
std::string ColumnLetters(int column);
// Parses "B3" or "$B$3" (column 0 for a row-only, row 0 for a column-only
// corner); false when it names no cell.
bool ParseCellName(std::string_view text, int& row, int& column);

// Writes the workbook as .xlsx; raises EOleException when it cannot.
void WriteXlsx(const TWorkbook& book, const std::string& path);
// What reading a file may keep in memory: the load's ceiling
// (LoadMemoryCeiling), whatever the file's size, so that ordinary content
// opens while it fits the machine. What a small file can make of itself is
// bounded apart from this, by the readers.
std::uint64_t ReadBudget(std::uint64_t fileBytes);

// Reads an .xlsx, .ods or .xls file by its content; raises EOleException,
// its message naming the file and the cause, when it is not one, is damaged
// or breaks the limits on outside input.
std::shared_ptr<TWorkbook> ReadWorkbook(const std::string& path);

// Text of a cell as its number format shows it.
std::string DisplayText(const TCell& cell);

} // namespace office
