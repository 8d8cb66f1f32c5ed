// The spreadsheet application's server: an application object holding
// workbooks in memory, reached through late-bound calls as an outside
// spreadsheet application is. Ranges answer a read over several cells with
// Null when the cells differ, as callers that read whole ranges rely on.

#include "office/NumberFormatText.h"
#include "office/OfficeServers_p.h"
#include "office/Workbook_p.h"

#include "platform/gui/Clipbrd.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/Jpeg.h"
#include "platform/gui/Services.h"
#include "platform/rtl/SysFormat.h"
#include "platform/rtl/Utf8.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <unistd.h>

using namespace office;

namespace {

// The error value of a missing argument.
constexpr int32_t kParamNotFound = static_cast<int32_t>(0x80020004);

bool Missing(const std::vector<Variant>& args, std::size_t i) {
    return i >= args.size() || args[i].IsEmpty() ||
           (args[i].IsError() && args[i].ErrorCode() == kParamNotFound);
}

std::string Utf8(const Variant& v) {
    if (v.VType() == varOleStr) {
        return Utf8EncodeWide(v.TextValue()).c_str();
    }
    return v.AsString().c_str();
}

Variant Wide(const std::string& utf8) {
    return Variant(Utf8DecodeWide(AnsiString(utf8)));
}

[[noreturn]] void Refuse(const std::string& message) {
    throw EOleException(AnsiString(message));
}

int NeedInt(const std::vector<Variant>& args, std::size_t i, const char* what) {
    if (Missing(args, i)) {
        Refuse(std::string(what) + " needs an argument");
    }
    return args[i].AsInt();
}

class TApplication;

// A rectangle of one sheet; the objects below hold their sheet alive.
struct TRangeRef {
    std::shared_ptr<TSheet> sheet;
    TArea rect;
    TApplication* application = nullptr;
    std::weak_ptr<TWorkbook> book;
};

Variant MakeRange(const TRangeRef& ref);

using TCells = std::map<std::pair<int, int>, TCell>;

// The first stored cell at or after the key, stepping on from `from` when
// every cell before `from` lies before the key: a range's next row mostly
// starts at the next cell or one of the few after it, which costs less than
// a search from the top.
TCells::const_iterator SeekFrom(const TCells& cells, TCells::const_iterator from,
                                const std::pair<int, int>& key) {
    for (int step = 0; step < 4; ++step, ++from) {
        if (from == cells.end() || !(from->first < key))
            return from;
    }
    return cells.lower_bound(key);
}

// Stored cells looked up in row order, each from the one looked up before.
class TCellScan {
public:
    explicit TCellScan(const TCells& cells) : cells_(cells), at_(cells.begin()) {}
    const TCell* Find(int r, int c) {
        const std::pair<int, int> key{r, c};
        at_ = key < last_ ? cells_.lower_bound(key) : SeekFrom(cells_, at_, key);
        last_ = key;
        return at_ != cells_.end() && at_->first == key ? &at_->second : nullptr;
    }

private:
    const TCells& cells_;
    TCells::const_iterator at_;
    std::pair<int, int> last_{0, 0};
};

// Reads one attribute over every cell of a range: its value when all agree,
// else Null.
// A range of whole columns: its formats live with the columns.
bool WholeColumns(const TRangeRef& ref) {
    return ref.rect.r1 == 1 && ref.rect.r2 == 1048576;
}

// Reads one attribute over every cell of a range: its value when all agree,
// else Null. Positions without a stored cell answer as their column.
template <typename Get> Variant Uniform(const TRangeRef& ref, Get get) {
    Variant first;
    bool any = false;
    bool mixed = false;
    TCell blank;
    // Every attribute read so depends on the cell's format alone: a stored
    // cell formatted as the stored cell before it answers the same.
    const TCellFormat* last = nullptr;
    auto take = [&](const TCell& cell) {
        const bool stored = &cell != &blank;
        if (stored && last != nullptr && cell.format == *last)
            return;
        last = stored ? &cell.format : nullptr;
        Variant v = get(cell);
        if (!any) {
            first = v;
            any = true;
        } else if (!mixed && !VarSameValue(first, v)) {
            mixed = true;
        }
    };
    if (WholeColumns(ref)) {
        for (int c = ref.rect.c1; c <= ref.rect.c2 && !mixed; ++c) {
            blank.format = ref.sheet->BaseFormat(c);
            take(blank);
        }
        // The stored cells of the columns, row by row: each row's run found
        // from its first column, so a few columns of a wide sheet cost
        // their own cells only.
        const auto& cells = ref.sheet->cells;
        for (auto it = cells.lower_bound({ref.rect.r1, ref.rect.c1});
             it != cells.end() && !mixed;) {
            const auto [r, c] = it->first;
            if (c < ref.rect.c1) {
                it = cells.lower_bound({r, ref.rect.c1});
            } else if (c > ref.rect.c2) {
                if (r == ref.rect.r2)
                    break;
                it = cells.lower_bound({r + 1, ref.rect.c1});
            } else {
                take(it->second);
                ++it;
            }
        }
        return mixed ? Variant::Null() : first;
    }
    // Row by row along the stored cells, a position without one answering
    // as its column. Blank positions answer only by the formats of their
    // columns, so a stretch of them is asked once per column format it
    // crosses, and rows without a stored cell are all alike: one of them is
    // asked. The cost follows the stored cells, not the range's extent.
    const auto& cells = ref.sheet->cells;
    const auto& columnFormats = ref.sheet->columnFormats;
    static const TCellFormat standard;
    const auto blanks = [&](int from, int to) {
        int covered = 0;
        for (auto f = columnFormats.lower_bound(from);
             f != columnFormats.end() && f->first <= to && !mixed; ++f) {
            blank.format = f->second;
            take(blank);
            ++covered;
        }
        if (from <= to && covered < to - from + 1 && !mixed) {
            blank.format = standard;
            take(blank);
        }
    };
    bool blankRowAsked = false;
    int expected = ref.rect.r1;
    for (auto it = cells.lower_bound({ref.rect.r1, ref.rect.c1});
         it != cells.end() && it->first.first <= ref.rect.r2 && !mixed;) {
        const int r = it->first.first;
        if (r > expected && !blankRowAsked) {
            blanks(ref.rect.c1, ref.rect.c2);
            blankRowAsked = true;
        }
        int next = ref.rect.c1;
        for (;
             it != cells.end() && it->first.first == r && it->first.second <= ref.rect.c2 && !mixed;
             ++it) {
            if (it->first.second < next)
                continue;
            blanks(next, it->first.second - 1);
            take(it->second);
            next = it->first.second + 1;
        }
        blanks(next, ref.rect.c2);
        expected = r + 1;
        it = cells.lower_bound({r + 1, ref.rect.c1});
    }
    if (expected <= ref.rect.r2 && !blankRowAsked && !mixed)
        blanks(ref.rect.c1, ref.rect.c2);
    return mixed ? Variant::Null() : first;
}

// Sets one attribute on every cell of a range; whole columns set it on the
// columns and on the cells they already hold.
template <typename Set> void ForEach(const TRangeRef& ref, Set set) {
    if (WholeColumns(ref)) {
        for (int c = ref.rect.c1; c <= ref.rect.c2; ++c) {
            TCell column;
            column.format = ref.sheet->BaseFormat(c);
            set(column);
            ref.sheet->columnFormats[c] = column.format;
        }
        for (auto& [at, cell] : ref.sheet->cells) {
            if (ref.rect.Contains(at.first, at.second)) {
                cell.formatted = true;
                set(cell);
            }
        }
        return;
    }
    TSheet::Walk walk(*ref.sheet);
    for (int r = ref.rect.r1; r <= ref.rect.r2; ++r) {
        for (int c = ref.rect.c1; c <= ref.rect.c2; ++c) {
            TCell& cell = walk.At(r, c);
            cell.formatted = true;
            set(cell);
        }
    }
}

std::string Address(const TArea& rect, bool rowAbsolute, bool columnAbsolute) {
    auto corner = [&](int r, int c) {
        return std::string(columnAbsolute ? "$" : "") + ColumnLetters(c) +
               (rowAbsolute ? "$" : "") + std::to_string(r);
    };
    std::string text = corner(rect.r1, rect.c1);
    if (rect.r1 != rect.r2 || rect.c1 != rect.c2) {
        text += ":" + corner(rect.r2, rect.c2);
    }
    return text;
}

// A value written through Value: a leading apostrophe makes text, a text
// that reads as a number becomes the number.
void StoreValue(TCell& cell, const Variant& value) {
    cell.formula.clear();
    if (value.IsText()) {
        std::string text = Utf8(value);
        if (!text.empty() && text[0] == '\'') {
            cell.value = Wide(text.substr(1));
            return;
        }
        if (!text.empty() && text[0] == '=') {
            cell.formula = text;
            cell.value = Variant();
            return;
        }
        char* end = nullptr;
        const double number = std::strtod(text.c_str(), &end);
        if (!text.empty() && end && *end == 0 && std::isfinite(number)) {
            cell.value = Variant(number);
            return;
        }
        cell.value = Wide(text);
        return;
    }
    switch (value.VType()) {
    case varEmpty:
    case varNull:
        cell.value = Variant();
        return;
    case varSmallint:
    case varInteger:
    case varSingle:
    case varDouble:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
        cell.value = Variant(value.AsDouble());
        return;
    case varCurrency:
        cell.value = Variant(static_cast<double>(value.CurrencyScaled()) / 10000.0);
        return;
    case varDate:
        cell.value = Variant::FromDate(value.AsDouble());
        if (cell.format.numberFormat == "General") {
            cell.format.numberFormat = DayFormat();
        }
        return;
    case varBoolean:
    case varError:
        cell.value = value;
        return;
    default:
        Refuse("the value cannot be stored in a cell");
    }
}

// The members of every font object of a range, built once. A value written
// is made once into what each cell takes: the cells of a range share a name.
std::shared_ptr<TOleClass<TRangeRef>> FontClass() {
    auto font = std::make_shared<TOleClass<TRangeRef>>();
    auto attr = [&](const char* name, auto read, auto setter) {
        font->AddProperty(
            name,
            [read](const TRangeRef& ref, const std::vector<Variant>&) {
                return Uniform(ref, [&](const TCell& c) { return read(c.format.font); });
            },
            [setter](const TRangeRef& ref, const std::vector<Variant>&, const Variant& v) {
                const auto set = setter(ref, v);
                ForEach(ref, [&](TCell& c) { set(c.format.font); });
            });
    };
    attr(
        "Name", [](const TFontAttrs& f) { return f.name.Wide(); },
        [](const TRangeRef& ref, const Variant& v) {
            return [name = ref.sheet->SharedText(Utf8(v))](TFontAttrs& f) { f.name = name; };
        });
    attr(
        "Size", [](const TFontAttrs& f) { return Variant(f.size); },
        [](const TRangeRef&, const Variant& v) {
            return [size = v.AsDouble()](TFontAttrs& f) { f.size = size; };
        });
    attr(
        "Color", [](const TFontAttrs& f) { return Variant(static_cast<double>(f.color)); },
        [](const TRangeRef&, const Variant& v) {
            return [color = static_cast<int>(v.AsDouble())](TFontAttrs& f) { f.color = color; };
        });
    attr(
        "Bold", [](const TFontAttrs& f) { return Variant(f.bold); },
        [](const TRangeRef&, const Variant& v) {
            return [on = v.AsBool()](TFontAttrs& f) { f.bold = on; };
        });
    attr(
        "Italic", [](const TFontAttrs& f) { return Variant(f.italic); },
        [](const TRangeRef&, const Variant& v) {
            return [on = v.AsBool()](TFontAttrs& f) { f.italic = on; };
        });
    // Underline answers the application's constants: single 2, none -4142.
    attr(
        "Underline", [](const TFontAttrs& f) { return Variant(f.underline ? 2 : -4142); },
        [](const TRangeRef&, const Variant& v) {
            return [on = v.VType() == varBoolean ? v.AsBool() : v.AsInt() != -4142](TFontAttrs& f) {
                f.underline = on;
            };
        });
    attr(
        "StrikeThrough", [](const TFontAttrs& f) { return Variant(f.strike); },
        [](const TRangeRef&, const Variant& v) {
            return [on = v.AsBool()](TFontAttrs& f) { f.strike = on; };
        });
    return font;
}

Variant FontObject(const TRangeRef& ref) {
    static const std::shared_ptr<const TOleClass<TRangeRef>> cls = FontClass();
    return Variant::FromDispatch(cls->MakeObject(ref));
}

// The members of every interior object of a range, built once.
std::shared_ptr<TOleClass<TRangeRef>> InteriorClass() {
    auto interior = std::make_shared<TOleClass<TRangeRef>>();
    interior->AddProperty(
        "Color",
        [](const TRangeRef& ref, const std::vector<Variant>&) {
            // No fill reads as white, as a sheet shows it.
            return Uniform(ref, [](const TCell& c) {
                return Variant(
                    static_cast<double>(c.format.fill == kNoColor ? 0xFFFFFF : c.format.fill));
            });
        },
        [](const TRangeRef& ref, const std::vector<Variant>&, const Variant& v) {
            ForEach(ref, [&](TCell& c) { c.format.fill = static_cast<int>(v.AsDouble()); });
        });
    interior->AddProperty("ColorIndex", [](const TRangeRef& ref, const std::vector<Variant>&) {
        return Uniform(
            ref, [](const TCell& c) { return Variant(c.format.fill == kNoColor ? -4142 : 1); });
    });
    return interior;
}

Variant InteriorObject(const TRangeRef& ref) {
    static const std::shared_ptr<const TOleClass<TRangeRef>> cls = InteriorClass();
    return Variant::FromDispatch(cls->MakeObject(ref));
}

// Sides of a border index: 7 left, 8 top, 9 bottom, 10 right, 11 inside
// vertical, 12 inside horizontal; all four outer sides without an index.
// Inside lines are each cell's right or bottom side but the last.
template <typename Side> void BorderSidesAt(const TArea& rect, int r, int c, int index, Side side) {
    switch (index) {
    case 7:
        if (c == rect.c1)
            side(0);
        break;
    case 8:
        if (r == rect.r1)
            side(1);
        break;
    case 9:
        if (r == rect.r2)
            side(2);
        break;
    case 10:
        if (c == rect.c2)
            side(3);
        break;
    case 11:
        if (c < rect.c2)
            side(3);
        if (c > rect.c1)
            side(0);
        break;
    case 12:
        if (r < rect.r2)
            side(2);
        if (r > rect.r1)
            side(1);
        break;
    default:
        for (int s = 0; s < 4; ++s)
            side(s);
    }
}

template <typename Visit> void BorderSides(const TRangeRef& ref, int index, Visit visit) {
    for (int r = ref.rect.r1; r <= ref.rect.r2; ++r) {
        for (int c = ref.rect.c1; c <= ref.rect.c2; ++c) {
            auto side = [&](int s) { visit(r, c, s); };
            switch (index) {
            case 7:
                if (c == ref.rect.c1)
                    side(0);
                break;
            case 8:
                if (r == ref.rect.r1)
                    side(1);
                break;
            case 9:
                if (r == ref.rect.r2)
                    side(2);
                break;
            case 10:
                if (c == ref.rect.c2)
                    side(3);
                break;
            // An inside line is the right side of one cell and the left side
            // of the next: both hold it, so every cell of the range is
            // formatted and the used range covers it.
            case 11:
                if (c < ref.rect.c2)
                    side(3);
                if (c > ref.rect.c1)
                    side(0);
                break;
            case 12:
                if (r < ref.rect.r2)
                    side(2);
                if (r > ref.rect.r1)
                    side(1);
                break;
            default:
                for (int s = 0; s < 4; ++s)
                    side(s);
            }
        }
    }
}

// The sides of a cell that a border index names on whole columns: left,
// top, bottom, right as 0 to 3.
std::vector<int> SidesOf(int index) {
    switch (index) {
    case 7:
        return {0};
    case 8:
        return {1};
    case 9:
    case 12:
        return {2};
    case 10:
    case 11:
        return {3};
    default:
        return {0, 1, 2, 3};
    }
}

// A border of a range: the sides of its index.
struct TBorderRef {
    TRangeRef ref;
    int index = 0;
};

// The members of every border object, built once.
std::shared_ptr<TOleClass<TBorderRef>> BorderClass() {
    auto border = std::make_shared<TOleClass<TBorderRef>>();
    auto attr = [&](const char* name, int TBorderSide::*field) {
        border->AddProperty(
            name,
            [field](const TBorderRef& self, const std::vector<Variant>&) {
                const TRangeRef& ref = self.ref;
                const int index = self.index;
                if (WholeColumns(ref)) {
                    // Whole columns answer from their formats and stored
                    // cells; the sides of an index are read on every cell.
                    const Variant mixedSides = Variant::FromError(-1);
                    const Variant v = Uniform(ref, [&](const TCell& cell) {
                        Variant common;
                        bool any = false;
                        for (int s : SidesOf(index)) {
                            const Variant side(cell.format.borders[s].*field);
                            if (any && !VarSameValue(common, side))
                                return mixedSides;
                            common = side;
                            any = true;
                        }
                        return common;
                    });
                    return VarSameValue(v, mixedSides) ? Variant::Null() : v;
                }
                Variant first;
                bool any = false;
                bool mixed = false;
                const auto take = [&](const TBorderSide& side) {
                    Variant v(side.*field);
                    if (!any) {
                        first = v;
                        any = true;
                    } else if (!VarSameValue(first, v)) {
                        mixed = true;
                    }
                };
                // The stored cells of the range, each with the sides its
                // place gives it; every side of a position without a cell
                // reads as no line, asked once. The cost follows the stored
                // cells, not the range's extent.
                const TArea& rect = ref.rect;
                const long long width = rect.c2 - rect.c1 + 1;
                const long long height = rect.r2 - rect.r1 + 1;
                const long long places = index == 7 || index == 10    ? height
                                         : index == 8 || index == 9   ? width
                                         : index == 11 && width == 1  ? 0
                                         : index == 12 && height == 1 ? 0
                                                                      : width * height;
                long long visited = 0;
                const auto& cells = ref.sheet->cells;
                for (auto it = cells.lower_bound({rect.r1, rect.c1});
                     it != cells.end() && it->first.first <= rect.r2 && !mixed;) {
                    const auto [r, c] = it->first;
                    if (c < rect.c1) {
                        it = cells.lower_bound({r, rect.c1});
                        continue;
                    }
                    if (c > rect.c2) {
                        it = cells.lower_bound({r + 1, rect.c1});
                        continue;
                    }
                    bool counted = false;
                    BorderSidesAt(rect, r, c, index, [&](int side) {
                        take(it->second.format.borders[side]);
                        if (!counted) {
                            ++visited;
                            counted = true;
                        }
                    });
                    ++it;
                }
                if (visited < places && !mixed)
                    take(TBorderSide());
                return mixed ? Variant::Null() : first;
            },
            [field](const TBorderRef& self, const std::vector<Variant>&, const Variant& v) {
                const TRangeRef& ref = self.ref;
                const int index = self.index;
                const int value = static_cast<int>(v.AsDouble());
                auto put = [&](TBorderSide& side) {
                    side.*field = value;
                    // A weight or colour given to no line draws a continuous one.
                    if (field != &TBorderSide::style && side.style == -4142) {
                        side.style = 1;
                    }
                };
                if (WholeColumns(ref)) {
                    ForEach(ref, [&](TCell& cell) {
                        for (int s : SidesOf(index))
                            put(cell.format.borders[s]);
                    });
                    return;
                }
                TSheet::Walk walk(*ref.sheet);
                BorderSides(ref, index, [&](int r, int c, int s) {
                    TCell& cell = walk.At(r, c);
                    cell.formatted = true;
                    TBorderSide& side = cell.format.borders[s];
                    side.*field = value;
                    // A weight or colour given to no line draws a continuous one.
                    if (field != &TBorderSide::style && side.style == -4142) {
                        side.style = 1;
                    }
                });
            });
    };
    attr("LineStyle", &TBorderSide::style);
    attr("Weight", &TBorderSide::weight);
    attr("Color", &TBorderSide::color);
    return border;
}

Variant BorderObject(const TRangeRef& ref, int index) {
    if (index != 0 && (index < 7 || index > 12)) {
        Refuse("no border of index " + std::to_string(index));
    }
    static const std::shared_ptr<const TOleClass<TBorderRef>> cls = BorderClass();
    return Variant::FromDispatch(cls->MakeObject(TBorderRef{ref, index}));
}

class TApplication : public std::enable_shared_from_this<TApplication> {
public:
    std::vector<std::shared_ptr<TWorkbook>> books;
    bool visible = false;
    bool displayAlerts = true;
    int sheetsInNewWorkbook = 1;
    std::shared_ptr<TWorkbook> Active() {
        if (books.empty()) {
            Refuse("no workbook is open");
        }
        return books.back();
    }
    std::shared_ptr<TSheet> ActiveSheet() {
        auto book = Active();
        return book->sheets.at(static_cast<std::size_t>(book->active));
    }
    void Show();
};

void CheckCell(int r, int c) {
    if (r < 1 || r > 1048576 || c < 1 || c > 16384) {
        Refuse("no cell at row " + std::to_string(r) + ", column " + std::to_string(c));
    }
}

TArea RangeOfAddress(const std::string& address) {
    const std::size_t colon = address.find(':');
    TArea rect;
    int r = 0;
    int c = 0;
    if (!ParseCellName(address.substr(0, colon), r, c)) {
        Refuse("not a range address: " + address);
    }
    rect.r1 = rect.r2 = r;
    rect.c1 = rect.c2 = c;
    if (colon != std::string::npos) {
        if (!ParseCellName(address.substr(colon + 1), r, c)) {
            Refuse("not a range address: " + address);
        }
        rect.r2 = r;
        rect.c2 = c;
    }
    // Whole columns ("B:C") or rows ("2:3").
    if (rect.r1 == 0)
        rect.r1 = 1, rect.r2 = rect.r2 == 0 ? 1048576 : rect.r2;
    if (rect.c1 == 0)
        rect.c1 = 1, rect.c2 = rect.c2 == 0 ? 16384 : rect.c2;
    if (rect.r1 > rect.r2)
        std::swap(rect.r1, rect.r2);
    if (rect.c1 > rect.c2)
        std::swap(rect.c1, rect.c2);
    CheckCell(rect.r1, rect.c1);
    CheckCell(rect.r2, rect.c2);
    return rect;
}

// A range's object from a Variant argument that holds one.
TArea RectOf(const Variant& v);

double ColumnWidthPoints(const TSheet& sheet, int c) {
    auto it = sheet.columnWidths.find(c);
    return it == sheet.columnWidths.end() ? kDefaultColumnWidth : it->second;
}
double RowHeightPoints(const TSheet& sheet, int r) {
    auto it = sheet.rowHeights.find(r);
    return it == sheet.rowHeights.end() ? sheet.defaultRowHeight : it->second;
}

std::string TabText(const TRangeRef& ref) {
    std::string text;
    for (int r = ref.rect.r1; r <= ref.rect.r2; ++r) {
        for (int c = ref.rect.c1; c <= ref.rect.c2; ++c) {
            const TCell* cell = ref.sheet->Find(r, c);
            if (cell)
                text += DisplayText(*cell);
            text += c < ref.rect.c2 ? "\t" : "\r\n";
        }
    }
    return text;
}

std::string HtmlEscape(const std::string& text) {
    std::string out;
    for (char ch : text) {
        switch (ch) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += ch;
        }
    }
    return out;
}

std::string HtmlTable(const TRangeRef& ref) {
    std::string html = "<table>";
    for (int r = ref.rect.r1; r <= ref.rect.r2; ++r) {
        html += "<tr>";
        for (int c = ref.rect.c1; c <= ref.rect.c2; ++c) {
            const TCell* cell = ref.sheet->Find(r, c);
            html += "<td>" + HtmlEscape(cell ? DisplayText(*cell) : std::string()) + "</td>";
        }
        html += "</tr>";
    }
    return html + "</table>";
}

// ---- The range as a picture ----
// Screen pixels per point: the picture is drawn as the sheet shows at 96
// dots per inch.
int PointsToPixels(double points) {
    return static_cast<int>(std::lround(points * 96.0 / 72.0));
}

// Line widths of the border weights: hairline and thin 1, medium 2, thick 3.
int BorderPixels(int weight) {
    return weight == -4138 ? 2 : weight == 4 ? 3 : 1;
}

// The range drawn as the sheet shows it: each cell's fill, light grid
// lines, its borders over them and its text as its format shows it, in
// its font and alignment; a merged area as one cell at its first cell;
// hidden lines left out. Refused when the picture would pass 32,767 pixels
// a side or a million cells.
void CopyRangePicture(const TRangeRef& ref) {
    const TSheet& sheet = *ref.sheet;
    const TArea& a = ref.rect;
    if (static_cast<long long>(a.r2 - a.r1 + 1) * (a.c2 - a.c1 + 1) > 1000000)
        Refuse("the range is too large for a picture");
    std::vector<int> xs{0};
    std::vector<int> ys{0};
    for (int c = a.c1; c <= a.c2; ++c) {
        const bool hidden = sheet.hiddenColumns.count(c) && sheet.hiddenColumns.at(c);
        xs.push_back(xs.back() + (hidden ? 0 : PointsToPixels(ColumnWidthPoints(sheet, c))));
        if (xs.back() > 32767)
            Refuse("the range is too large for a picture");
    }
    for (int r = a.r1; r <= a.r2; ++r) {
        const bool hidden = sheet.hiddenRows.count(r) && sheet.hiddenRows.at(r);
        ys.push_back(ys.back() + (hidden ? 0 : PointsToPixels(RowHeightPoints(sheet, r))));
        if (ys.back() > 32767)
            Refuse("the range is too large for a picture");
    }
    if (xs.back() == 0 || ys.back() == 0)
        Refuse("the range shows nothing to copy as a picture");
    const auto x = [&](int c) { return xs[static_cast<std::size_t>(c - a.c1)]; };
    const auto y = [&](int r) { return ys[static_cast<std::size_t>(r - a.r1)]; };
    // The area a cell paints: its merge clipped to the range, or itself.
    const auto areaOf = [&](int r, int c, bool& covered) {
        covered = false;
        for (const TArea& m : sheet.merges) {
            if (m.Contains(r, c)) {
                TArea clipped{std::max(m.r1, a.r1), std::max(m.c1, a.c1), std::min(m.r2, a.r2),
                              std::min(m.c2, a.c2)};
                covered = clipped.r1 != r || clipped.c1 != c;
                return clipped;
            }
        }
        return TArea{r, c, r, c};
    };

    TMetafile picture;
    picture.SetWidth(xs.back());
    picture.SetHeight(ys.back());
    {
        TMetafileCanvas canvas(&picture, nullptr);
        HDC dc = canvas.GetHandle();
        const auto fill = [&](int l, int t, int r, int b, int colour) {
            if (l < r && t < b) {
                canvas.GetBrush()->SetColor(static_cast<TColor>(colour));
                canvas.FillRect(TRect(l, t, r, b));
            }
        };
        fill(0, 0, xs.back(), ys.back(), 0xFFFFFF);
        for (int r = a.r1; r <= a.r2; ++r) {
            for (int c = a.c1; c <= a.c2; ++c) {
                bool covered = false;
                const TArea area = areaOf(r, c, covered);
                if (covered)
                    continue;
                const int l = x(area.c1), t = y(area.r1);
                const int rt = x(area.c2 + 1), b = y(area.r2 + 1);
                if (l >= rt || t >= b)
                    continue;
                const TCell* cell = sheet.Find(r, c);
                const TCellFormat& format = cell ? cell->format : sheet.BaseFormat(c);
                fill(l, t, rt, b, format.fill != kNoColor ? format.fill : 0xFFFFFF);
                // The grid lines on the right and at the bottom.
                fill(rt - 1, t, rt, b, 0xD9D9D9);
                fill(l, b - 1, rt, b, 0xD9D9D9);
                const std::string text = cell ? DisplayText(*cell) : std::string();
                if (text.empty())
                    continue;
                TFont* font = canvas.GetFont();
                font->SetName(AnsiString(format.font.name));
                font->SetHeight(-std::max(1, PointsToPixels(format.font.size)));
                TFontStyles style;
                if (format.font.bold)
                    style << fsBold;
                if (format.font.italic)
                    style << fsItalic;
                if (format.font.underline)
                    style << fsUnderline;
                if (format.font.strike)
                    style << fsStrikeOut;
                font->SetStyle(style);
                font->SetColor(static_cast<TColor>(format.font.color));
                const bool number = cell->value.VType() == varDouble ||
                                    cell->value.VType() == varDate ||
                                    cell->value.VType() == varCurrency;
                UINT flags = DT_NOPREFIX;
                flags |= format.horizontal == -4108 || format.horizontal == 7 ? DT_CENTER
                         : format.horizontal == -4152 || (format.horizontal == 1 && number)
                             ? DT_RIGHT
                             : DT_LEFT;
                if (format.wrap) {
                    flags |= DT_WORDBREAK;
                } else {
                    flags |= DT_SINGLELINE;
                    flags |= format.vertical == -4160   ? DT_TOP
                             : format.vertical == -4108 ? DT_VCENTER
                                                        : DT_BOTTOM;
                }
                const WideString wide = Utf8DecodeWide(AnsiString(text));
                RECT box{l + 2, t + 1, rt - 3, b - 2};
                SetBkMode(dc, TRANSPARENT);
                DrawTextW(dc, wide.c_bstr(), static_cast<int>(wide.Length()), &box, flags);
            }
        }
        // The borders over the fills and grid lines of every cell.
        for (int r = a.r1; r <= a.r2; ++r) {
            for (int c = a.c1; c <= a.c2; ++c) {
                const TCell* cell = sheet.Find(r, c);
                if (!cell)
                    continue;
                const int l = x(c), t = y(r), rt = x(c + 1), b = y(r + 1);
                if (l >= rt || t >= b)
                    continue;
                const TBorderSide* s = cell->format.borders;
                const auto w = [&](int i) {
                    return s[i].style == -4142 ? 0 : BorderPixels(s[i].weight);
                };
                fill(l, t, l + w(0), b, s[0].color);
                fill(l, t, rt, t + w(1), s[1].color);
                fill(l, b - w(2), rt, b, s[2].color);
                fill(rt - w(3), t, rt, b, s[3].color);
            }
        }
    }
    // On the clipboard as an enhanced metafile, offered also as a Windows
    // metafile picture.
    Clipboard()->Assign(&picture);
}

// ---- end of the range as a picture ----

// Values and formulas of several cells come as a two-dimensional array.
template <typename Read> Variant CellsRead(const TRangeRef& ref, Read read) {
    static const TCell blank{};
    const int rows = ref.rect.r2 - ref.rect.r1 + 1;
    const int columns = ref.rect.c2 - ref.rect.c1 + 1;
    if (rows == 1 && columns == 1) {
        const TCell* cell = ref.sheet->Find(ref.rect.r1, ref.rect.c1);
        return read(cell ? *cell : blank);
    }
    if (static_cast<long long>(rows) * columns > 16777216) {
        Refuse("the range is too large to read at once");
    }
    Variant array = VarArrayCreate({1, rows, 1, columns}, varVariant);
    TCellScan scan(ref.sheet->cells);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const TCell* cell = scan.Find(ref.rect.r1 + r, ref.rect.c1 + c);
            array.PutElement(read(cell ? *cell : blank), r + 1, c + 1);
        }
    }
    return array;
}

template <typename Write> void CellsWrite(const TRangeRef& ref, const Variant& v, Write write) {
    TSheet::Walk walk(*ref.sheet);
    const int rows = ref.rect.r2 - ref.rect.r1 + 1;
    const int columns = ref.rect.c2 - ref.rect.c1 + 1;
    if (v.IsArray()) {
        // An array fills the range from its first element, whatever its
        // bounds; positions it does not reach are left as they are, as
        // are elements beyond the range.
        const bool twoDimensions = VarArrayDimCount(v) == 2;
        const int lowRow = VarArrayLowBound(v, 1);
        const int highRow = twoDimensions ? VarArrayHighBound(v, 1) : lowRow;
        const int lowColumn = twoDimensions ? VarArrayLowBound(v, 2) : VarArrayLowBound(v, 1);
        const int highColumn = twoDimensions ? VarArrayHighBound(v, 2) : VarArrayHighBound(v, 1);
        for (int r = 0; r < rows && lowRow + r <= highRow; ++r) {
            for (int c = 0; c < columns && lowColumn + c <= highColumn; ++c) {
                write(walk.At(ref.rect.r1 + r, ref.rect.c1 + c),
                      twoDimensions ? v.GetElement(lowRow + r, lowColumn + c)
                                    : v.GetElement(lowColumn + c));
            }
        }
        return;
    }
    for (int r = ref.rect.r1; r <= ref.rect.r2; ++r) {
        for (int c = ref.rect.c1; c <= ref.rect.c2; ++c) {
            write(walk.At(r, c), v);
        }
    }
}

// What a range holds: values, formulas, texts and number formats.
void AddRangeContents(TOleClass<TRangeRef>& range) {
    auto value = [](const TCell& c) {
        // A formula without a stored result answers an empty text.
        if (!c.formula.empty() && c.value.IsEmpty()) {
            return Variant(WideString());
        }
        return c.value;
    };
    range.AddProperty(
        "Value",
        [value](const TRangeRef& ref, const std::vector<Variant>&) {
            return CellsRead(ref, value);
        },
        [](const TRangeRef& ref, const std::vector<Variant>&, const Variant& v) {
            CellsWrite(ref, v, [](TCell& cell, const Variant& x) { StoreValue(cell, x); });
        });
    range.AddProperty(
        "Formula",
        [](const TRangeRef& ref, const std::vector<Variant>&) {
            return CellsRead(ref, [](const TCell& c) {
                if (!c.formula.empty())
                    return Wide(c.formula);
                if (c.value.IsEmpty())
                    return Variant(WideString());
                if (c.value.VType() == varDouble || c.value.VType() == varDate)
                    return Variant(WideString(Utf8DecodeWide(FloatToStr(c.value.AsDouble()))));
                // A 16-bit text answers as it is stored, without a copy.
                if (c.value.VType() == varOleStr)
                    return c.value;
                return Variant(c.value.TextValue().size() || c.value.IsText()
                                   ? c.value.TextValue()
                                   : Utf8DecodeWide(c.value.AsString()));
            });
        },
        [](const TRangeRef& ref, const std::vector<Variant>&, const Variant& v) {
            CellsWrite(ref, v, [](TCell& cell, const Variant& x) {
                const std::string text = Utf8(x);
                if (!text.empty() && text[0] == '=') {
                    // The invariant notation: "," between arguments, "." in numbers.
                    int depth = 0;
                    for (char ch : text) {
                        depth += ch == '(' ? 1 : ch == ')' ? -1 : 0;
                        if (depth < 0)
                            Refuse("the formula's parentheses do not match");
                    }
                    if (depth != 0)
                        Refuse("the formula's parentheses do not match");
                    cell.formula = text;
                    cell.value = Variant();
                } else {
                    StoreValue(cell, x);
                }
            });
        });
    range.AddProperty("Text", [](const TRangeRef& ref, const std::vector<Variant>&) {
        const TCell* cell = ref.sheet->Find(ref.rect.r1, ref.rect.c1);
        return Wide(cell ? DisplayText(*cell) : std::string());
    });
    range.AddProperty(
        "NumberFormat",
        [](const TRangeRef& ref, const std::vector<Variant>&) {
            // Every cell of a format answers its one text.
            return Uniform(ref, [](const TCell& c) { return c.format.numberFormat.Wide(); });
        },
        [](const TRangeRef& ref, const std::vector<Variant>&, const Variant& v) {
            // The cells given the format share it.
            const TSharedText format = ref.sheet->SharedText(Utf8(v));
            ForEach(ref, [&](TCell& c) { c.format.numberFormat = format; });
        });
}

// How a range looks: fonts, fills, borders, alignment, wrapping and merges.
void AddRangeLooks(TOleClass<TRangeRef>& range) {
    range.AddProperty(
        "Font", [](const TRangeRef& ref, const std::vector<Variant>&) { return FontObject(ref); });
    range.AddProperty("Interior", [](const TRangeRef& ref, const std::vector<Variant>&) {
        return InteriorObject(ref);
    });
    range.AddProperty("Borders", [](const TRangeRef& ref, const std::vector<Variant>& args) {
        return BorderObject(ref, Missing(args, 0) ? 0 : args[0].AsInt());
    });
    range.AddMethod("BorderAround", [](const TRangeRef& ref, const std::vector<Variant>& args) {
        const int style = Missing(args, 0) ? 1 : args[0].AsInt();
        const int weight = Missing(args, 1) ? 2 : args[1].AsInt();
        const int color = Missing(args, 3) ? 0 : static_cast<int>(args[3].AsDouble());
        for (int index : {7, 8, 9, 10}) {
            TSheet::Walk walk(*ref.sheet);
            BorderSides(ref, index, [&](int r, int c, int s) {
                TCell& cell = walk.At(r, c);
                cell.formatted = true;
                cell.format.borders[s] = TBorderSide{style, weight, color};
            });
        }
        return Variant(true);
    });
    auto intAttr = [&](const char* name, int TCellFormat::*field) {
        range.AddProperty(
            name,
            [field](const TRangeRef& ref, const std::vector<Variant>&) {
                return Uniform(ref, [field](const TCell& c) { return Variant(c.format.*field); });
            },
            [field](const TRangeRef& ref, const std::vector<Variant>&, const Variant& v) {
                const int value = v.AsInt();
                ForEach(ref, [&](TCell& c) { c.format.*field = value; });
            });
    };
    intAttr("HorizontalAlignment", &TCellFormat::horizontal);
    intAttr("VerticalAlignment", &TCellFormat::vertical);
    range.AddProperty(
        "WrapText",
        [](const TRangeRef& ref, const std::vector<Variant>&) {
            return Uniform(ref, [](const TCell& c) { return Variant(c.format.wrap); });
        },
        [](const TRangeRef& ref, const std::vector<Variant>&, const Variant& v) {
            const bool wrap = v.AsBool();
            ForEach(ref, [&](TCell& c) { c.format.wrap = wrap; });
        });
    range.AddMethod("Merge", [](const TRangeRef& ref, const std::vector<Variant>&) {
        auto& merges = ref.sheet->merges;
        merges.erase(std::remove_if(merges.begin(), merges.end(),
                                    [&](const TArea& m) { return m.Intersects(ref.rect); }),
                     merges.end());
        if (ref.rect.r1 != ref.rect.r2 || ref.rect.c1 != ref.rect.c2) {
            merges.push_back(ref.rect);
        }
        return Variant();
    });
    range.AddProperty("MergeCells", [](const TRangeRef& ref, const std::vector<Variant>&) {
        switch (MergeCover(ref.sheet->merges, ref.rect)) {
        case TMergeCover::None:
            return Variant(false);
        case TMergeCover::All:
            return Variant(true);
        default:
            return Variant::Null();
        }
    });
    range.AddProperty("MergeArea", [](const TRangeRef& ref, const std::vector<Variant>&) {
        TRangeRef area = ref;
        area.rect = TArea{ref.rect.r1, ref.rect.c1, ref.rect.r1, ref.rect.c1};
        for (const TArea& m : ref.sheet->merges) {
            if (m.Contains(ref.rect.r1, ref.rect.c1))
                area.rect = m;
        }
        return MakeRange(area);
    });
}

// Where a range lies and its size: addresses, widths, heights, places.
void AddRangeGeometry(TOleClass<TRangeRef>& range) {
    range.AddProperty("Address", [](const TRangeRef& ref, const std::vector<Variant>& args) {
        const bool rowAbsolute = Missing(args, 0) || args[0].AsBool();
        const bool columnAbsolute = Missing(args, 1) || args[1].AsBool();
        return Variant(AnsiString(Address(ref.rect, rowAbsolute, columnAbsolute)));
    });
    range.AddProperty(
        "ColumnWidth",
        [](const TRangeRef& ref, const std::vector<Variant>&) {
            const double w = ColumnWidthPoints(*ref.sheet, ref.rect.c1);
            for (int c = ref.rect.c1 + 1; c <= ref.rect.c2; ++c) {
                if (ColumnWidthPoints(*ref.sheet, c) != w)
                    return Variant::Null();
            }
            return Variant(w / kPointsPerWidthUnit);
        },
        [](const TRangeRef& ref, const std::vector<Variant>&, const Variant& v) {
            const double w = v.AsDouble();
            if (!(w >= 0 && w <= 255))
                Refuse("a column width lies from 0 to 255");
            for (int c = ref.rect.c1; c <= ref.rect.c2; ++c) {
                ref.sheet->columnWidths[c] = w * kPointsPerWidthUnit;
            }
        });
    range.AddProperty(
        "RowHeight",
        [](const TRangeRef& ref, const std::vector<Variant>&) {
            const double h = RowHeightPoints(*ref.sheet, ref.rect.r1);
            for (int r = ref.rect.r1 + 1; r <= ref.rect.r2 && r <= ref.rect.r1 + 1048576; ++r) {
                if (RowHeightPoints(*ref.sheet, r) != h)
                    return Variant::Null();
            }
            return Variant(h);
        },
        [](const TRangeRef& ref, const std::vector<Variant>&, const Variant& v) {
            const double h = v.AsDouble();
            if (!(h >= 0 && h <= 409.5))
                Refuse("a row height lies from 0 to 409.5 points");
            // The whole sheet's rows set the default height.
            if (ref.rect.r1 == 1 && ref.rect.r2 == 1048576) {
                ref.sheet->defaultRowHeight = h;
                ref.sheet->rowHeights.clear();
                return;
            }
            for (int r = ref.rect.r1; r <= ref.rect.r2; ++r)
                ref.sheet->rowHeights[r] = h;
        });
    range.AddProperty("Width", [](const TRangeRef& ref, const std::vector<Variant>&) {
        double w = 0;
        for (int c = ref.rect.c1; c <= ref.rect.c2; ++c)
            w += ColumnWidthPoints(*ref.sheet, c);
        return Variant(w);
    });
    range.AddProperty("Height", [](const TRangeRef& ref, const std::vector<Variant>&) {
        double h = 0;
        for (int r = ref.rect.r1; r <= ref.rect.r2 && r <= ref.rect.r1 + 65536; ++r)
            h += RowHeightPoints(*ref.sheet, r);
        return Variant(h);
    });
    range.AddProperty("Left", [](const TRangeRef& ref, const std::vector<Variant>&) {
        double x = 0;
        for (int c = 1; c < ref.rect.c1; ++c)
            x += ColumnWidthPoints(*ref.sheet, c);
        return Variant(x);
    });
    range.AddProperty("Top", [](const TRangeRef& ref, const std::vector<Variant>&) {
        double y = 0;
        for (int r = 1; r < ref.rect.r1 && r < 65536; ++r)
            y += RowHeightPoints(*ref.sheet, r);
        return Variant(y);
    });
    range.AddProperty(
        "Hidden", [](const TRangeRef&, const std::vector<Variant>&) { return Variant(false); },
        [](const TRangeRef& ref, const std::vector<Variant>&, const Variant& v) {
            const bool hidden = v.AsBool();
            if (ref.rect.r1 == 1 && ref.rect.r2 == 1048576) {
                for (int c = ref.rect.c1; c <= ref.rect.c2; ++c)
                    ref.sheet->hiddenColumns[c] = hidden;
            } else {
                for (int r = ref.rect.r1; r <= ref.rect.r2; ++r)
                    ref.sheet->hiddenRows[r] = hidden;
            }
        });
}

// The parts of a range and what is done to it: counts, rows, columns,
// cells, deleting, copying and comments.
void AddRangeParts(TOleClass<TRangeRef>& range) {
    range.AddProperty("Count", [](const TRangeRef& ref, const std::vector<Variant>&) {
        const long long rows = ref.rect.r2 - ref.rect.r1 + 1;
        const long long columns = ref.rect.c2 - ref.rect.c1 + 1;
        return Variant(static_cast<double>(rows * columns));
    });
    range.AddProperty("Columns", [](const TRangeRef& ref, const std::vector<Variant>& args) {
        TRangeRef sub = ref;
        if (!Missing(args, 0)) {
            const int i = args[0].AsInt();
            if (i < 1 || i > ref.rect.c2 - ref.rect.c1 + 1)
                Refuse("no such column of the range");
            sub.rect.c1 = sub.rect.c2 = ref.rect.c1 + i - 1;
            return MakeRange(sub);
        }
        auto columnsObject = std::make_shared<TOleDispatchObject>();
        const int count = ref.rect.c2 - ref.rect.c1 + 1;
        columnsObject->AddProperty("Count",
                                   [count](const std::vector<Variant>&) { return Variant(count); });
        columnsObject->AddMethod("Item", [ref](const std::vector<Variant>& a) {
            TRangeRef s = ref;
            s.rect.c1 = s.rect.c2 = ref.rect.c1 + NeedInt(a, 0, "Item") - 1;
            return MakeRange(s);
        });
        // The collection is the range seen by columns: Columns(i) of it is
        // the range's own i-th column (an export deletes the last one so).
        columnsObject->AddProperty("Columns", [ref](const std::vector<Variant>& a) {
            return MakeRange(ref).OleInvoke("Columns", TOleInvokeKind::PropertyGet, a);
        });
        return Variant::FromDispatch(columnsObject);
    });
    range.AddProperty("Rows", [](const TRangeRef& ref, const std::vector<Variant>& args) {
        TRangeRef sub = ref;
        if (!Missing(args, 0)) {
            const int i = args[0].AsInt();
            if (i < 1 || i > ref.rect.r2 - ref.rect.r1 + 1)
                Refuse("no such row of the range");
            sub.rect.r1 = sub.rect.r2 = ref.rect.r1 + i - 1;
            return MakeRange(sub);
        }
        auto rowsObject = std::make_shared<TOleDispatchObject>();
        const int count = ref.rect.r2 - ref.rect.r1 + 1;
        rowsObject->AddProperty("Count",
                                [count](const std::vector<Variant>&) { return Variant(count); });
        rowsObject->AddProperty("Rows", [ref](const std::vector<Variant>& a) {
            return MakeRange(ref).OleInvoke("Rows", TOleInvokeKind::PropertyGet, a);
        });
        return Variant::FromDispatch(rowsObject);
    });
    range.AddProperty("EntireRow", [](const TRangeRef& ref, const std::vector<Variant>&) {
        TRangeRef sub = ref;
        sub.rect.c1 = 1;
        sub.rect.c2 = 16384;
        return MakeRange(sub);
    });
    // Deleting cells shifts those after them left (a column) or up (rows).
    range.AddMethod("Delete", [](const TRangeRef& ref, const std::vector<Variant>&) {
        const bool wholeRows = ref.rect.c1 == 1 && ref.rect.c2 == 16384;
        const int rowsGone = ref.rect.r2 - ref.rect.r1 + 1;
        const int columnsGone = ref.rect.c2 - ref.rect.c1 + 1;
        // In place: the cells of the range go, those after them move over
        // the gap keeping their order, so each lands just before the next.
        auto& cells = ref.sheet->cells;
        const auto shift = [&](std::map<std::pair<int, int>, TCell>::iterator it, int rows,
                               int columns) {
            const auto next = std::next(it);
            auto node = cells.extract(it);
            node.key().first -= rows;
            node.key().second -= columns;
            cells.insert(next, std::move(node));
            return next;
        };
        if (wholeRows) {
            auto it = cells.erase(cells.lower_bound({ref.rect.r1, 0}),
                                  cells.lower_bound({ref.rect.r2 + 1, 0}));
            while (it != cells.end())
                it = shift(it, rowsGone, 0);
        } else {
            for (auto it = cells.lower_bound({ref.rect.r1, 0});
                 it != cells.end() && it->first.first <= ref.rect.r2;) {
                const auto [r, c] = it->first;
                if (c < ref.rect.c1)
                    it = cells.lower_bound({r, ref.rect.c1});
                else if (c <= ref.rect.c2)
                    it = cells.erase(it);
                else
                    it = shift(it, 0, columnsGone);
            }
        }
        auto& merges = ref.sheet->merges;
        merges.erase(std::remove_if(merges.begin(), merges.end(),
                                    [&](const TArea& m) {
                                        return wholeRows
                                                   ? (m.r1 <= ref.rect.r2 && m.r2 >= ref.rect.r1)
                                                   : m.Intersects(ref.rect);
                                    }),
                     merges.end());
        return Variant();
    });
    range.AddMethod("Select",
                    [](const TRangeRef&, const std::vector<Variant>&) { return Variant(true); });
    range.AddMethod("Copy", [](const TRangeRef& ref, const std::vector<Variant>&) {
        TClipboardData data;
        data.Set("text/plain", TabText(ref));
        data.Set("text/html", HtmlTable(ref));
        GetClipboardBackend()->Write(data);
        return Variant(true);
    });
    range.AddMethod("CopyPicture", [](const TRangeRef& ref, const std::vector<Variant>&) {
        CopyRangePicture(ref);
        return Variant(true);
    });
    range.AddMethod("AddComment", [](const TRangeRef& ref, const std::vector<Variant>& args) {
        TCell& cell = ref.sheet->At(ref.rect.r1, ref.rect.c1);
        if (!cell.comment.empty())
            Refuse("the cell already has a comment");
        cell.comment = Missing(args, 0) ? std::string() : Utf8(args[0]);
        return Variant();
    });
    range.AddProperty("Comment", [](const TRangeRef& ref, const std::vector<Variant>&) {
        const TCell* cell = ref.sheet->Find(ref.rect.r1, ref.rect.c1);
        if (!cell || cell->comment.empty())
            return Variant();
        auto comment = std::make_shared<TOleDispatchObject>();
        const std::string text = cell->comment;
        comment->AddMethod("Text", [text](const std::vector<Variant>&) { return Wide(text); });
        return Variant::FromDispatch(comment);
    });
    // The positions of the range that hold anything (a value, formula,
    // format or comment, or the first cell of a merged area) as runs along
    // the rows: an array of rows (row, first column, last column), top to
    // bottom; 0 when there is none. A reader that visits these visits what
    // the sheet has, whatever the extent of its used range.
    range.AddProperty("StoredCells", [](const TRangeRef& ref, const std::vector<Variant>&) {
        std::vector<std::pair<int, int>> at;
        const TArea& rect = ref.rect;
        const auto& cells = ref.sheet->cells;
        for (auto it = cells.lower_bound({rect.r1, rect.c1});
             it != cells.end() && it->first.first <= rect.r2;) {
            const auto [r, c] = it->first;
            if (c < rect.c1) {
                it = cells.lower_bound({r, rect.c1});
            } else if (c > rect.c2) {
                it = cells.lower_bound({r + 1, rect.c1});
            } else {
                const TCell& cell = it->second;
                if (!cell.value.IsEmpty() || !cell.formula.empty() || cell.formatted ||
                    !cell.comment.empty()) {
                    at.emplace_back(r, c);
                }
                ++it;
            }
        }
        const std::size_t stored = at.size();
        for (const TArea& m : ref.sheet->merges) {
            if (rect.Contains(m.r1, m.c1))
                at.emplace_back(m.r1, m.c1);
        }
        if (at.size() != stored) {
            std::sort(at.begin(), at.end());
            at.erase(std::unique(at.begin(), at.end()), at.end());
        }
        std::vector<std::array<int, 3>> runs;
        for (const auto& [r, c] : at) {
            if (!runs.empty() && runs.back()[0] == r && runs.back()[2] + 1 == c)
                runs.back()[2] = c;
            else
                runs.push_back({r, c, c});
        }
        if (runs.empty())
            return Variant(0);
        const int n = static_cast<int>(runs.size());
        Variant array = VarArrayCreate({1, n, 1, 3}, varVariant);
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < 3; ++j)
                array.PutElement(
                    Variant(runs[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]), i + 1,
                    j + 1);
        }
        return array;
    });
    range.AddProperty("Cells", [](const TRangeRef& ref, const std::vector<Variant>& args) {
        TRangeRef sub = ref;
        sub.rect.r1 = sub.rect.r2 = ref.rect.r1 + NeedInt(args, 0, "Cells") - 1;
        sub.rect.c1 = sub.rect.c2 = ref.rect.c1 + NeedInt(args, 1, "Cells") - 1;
        CheckCell(sub.rect.r1, sub.rect.c1);
        return MakeRange(sub);
    });
}

// The members of every range object, built once: a range object holds
// only its rectangle of a sheet.
std::shared_ptr<TOleClass<TRangeRef>> RangeClass() {
    auto cls = std::make_shared<TOleClass<TRangeRef>>();
    AddRangeContents(*cls);
    AddRangeLooks(*cls);
    AddRangeGeometry(*cls);
    AddRangeParts(*cls);
    return cls;
}

Variant MakeRange(const TRangeRef& ref) {
    static const std::shared_ptr<const TOleClass<TRangeRef>> cls = RangeClass();
    return Variant::FromDispatch(cls->MakeObject(ref));
}

// The corner cells of a range argument, through its address.
TArea RectOf(const Variant& v) {
    if (!v.IsDispatch()) {
        return RangeOfAddress(Utf8(v));
    }
    const Variant address = v.OlePropertyGet("Address", false, false);
    return RangeOfAddress(address.AsString().c_str());
}

Variant WindowObject(const std::shared_ptr<TApplication>& app) {
    auto window = std::make_shared<TOleDispatchObject>();
    auto sheet = [app] { return app->ActiveSheet(); };
    window->AddProperty(
        "SplitRow", [sheet](const std::vector<Variant>&) { return Variant(sheet()->splitRow); },
        [sheet](const std::vector<Variant>&, const Variant& v) {
            const int n = v.AsInt();
            if (n < 0 || n >= 1048576)
                Refuse("no such split row");
            sheet()->splitRow = n;
        });
    window->AddProperty(
        "SplitColumn",
        [sheet](const std::vector<Variant>&) { return Variant(sheet()->splitColumn); },
        [sheet](const std::vector<Variant>&, const Variant& v) {
            const int n = v.AsInt();
            if (n < 0 || n >= 16384)
                Refuse("no such split column");
            sheet()->splitColumn = n;
        });
    window->AddProperty(
        "FreezePanes", [sheet](const std::vector<Variant>&) { return Variant(sheet()->frozen); },
        [sheet](const std::vector<Variant>&, const Variant& v) { sheet()->frozen = v.AsBool(); });
    window->AddMethod("Activate", [](const std::vector<Variant>&) { return Variant(true); });
    return Variant::FromDispatch(window);
}

Variant ShapesObject(const TRangeRef& at) {
    auto shapes = std::make_shared<TOleDispatchObject>();
    auto sheet = at.sheet;
    shapes->AddProperty("Count", [sheet](const std::vector<Variant>&) {
        return Variant(static_cast<int>(sheet->pictures.size()));
    });
    shapes->AddMethod("AddPicture", [sheet](const std::vector<Variant>& args) {
        if (args.size() < 7)
            Refuse("AddPicture needs a file and its place");
        TPictureShape picture;
        const std::string file = Utf8(args[0]);
        std::FILE* f = std::fopen(file.c_str(), "rb");
        if (!f)
            Refuse("the picture file cannot be read: " + file);
        unsigned char buffer[65536];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
            picture.bytes.insert(picture.bytes.end(), buffer, buffer + n);
            if (picture.bytes.size() > (64u << 20)) {
                std::fclose(f);
                Refuse("the picture file is too large");
            }
        }
        std::fclose(f);
        picture.left = args[3].AsDouble();
        picture.top = args[4].AsDouble();
        picture.width = args[5].AsDouble();
        picture.height = args[6].AsDouble();
        sheet->pictures.push_back(std::move(picture));
        return Variant(true);
    });
    shapes->AddMethod("Item", [sheet](const std::vector<Variant>& args) {
        const int i = NeedInt(args, 0, "Item");
        if (i < 1 || i > static_cast<int>(sheet->pictures.size()))
            Refuse("no such shape");
        const TPictureShape& p = sheet->pictures[static_cast<std::size_t>(i - 1)];
        auto shape = std::make_shared<TOleDispatchObject>();
        const double left = p.left;
        const double top = p.top;
        shape->AddProperty("Left", [left](const std::vector<Variant>&) { return Variant(left); });
        shape->AddProperty("Top", [top](const std::vector<Variant>&) { return Variant(top); });
        // The picture as an enhanced metafile holding its image at its
        // pixel size: the clipboard offers it in both metafile formats.
        const std::shared_ptr<const std::vector<unsigned char>> bytes(sheet, &p.bytes);
        shape->AddMethod("CopyPicture", [bytes](const std::vector<Variant>&) -> Variant {
            std::unique_ptr<TGraphic> image;
            for (int kind = 0; kind < 2 && !image; ++kind) {
                std::unique_ptr<TGraphic> g;
                if (kind == 0)
                    g = std::make_unique<TBitmap>();
                else
                    g = std::make_unique<TJPEGImage>();
                TMemoryStream stream;
                if (!bytes->empty())
                    stream.Write(bytes->data(), static_cast<int>(bytes->size()));
                stream.Seek(0, soBeginning);
                try {
                    g->LoadFromStream(&stream);
                    image = std::move(g);
                } catch (const Exception&) {
                }
            }
            if (!image || image->GetEmpty())
                Refuse("the picture cannot be read");
            TMetafile metafile;
            metafile.SetWidth(image->GetWidth());
            metafile.SetHeight(image->GetHeight());
            {
                TMetafileCanvas canvas(&metafile, nullptr);
                canvas.StretchDraw(TRect(0, 0, image->GetWidth(), image->GetHeight()), image.get());
            }
            Clipboard()->Assign(&metafile);
            return Variant(true);
        });
        return Variant::FromDispatch(shape);
    });
    return Variant::FromDispatch(shapes);
}

Variant SheetObject(const std::shared_ptr<TApplication>& app,
                    const std::shared_ptr<TSheet>& sheet) {
    auto object = std::make_shared<TOleDispatchObject>();
    TRangeRef whole{sheet, TArea{1, 1, 1048576, 16384}, app.get(), {}};
    object->AddProperty(
        "Name", [sheet](const std::vector<Variant>&) { return Wide(sheet->name); },
        [sheet](const std::vector<Variant>&, const Variant& v) { sheet->name = Utf8(v); });
    object->AddProperty("Cells", [whole](const std::vector<Variant>& args) {
        if (Missing(args, 0))
            return MakeRange(whole);
        TRangeRef cell = whole;
        cell.rect.r1 = cell.rect.r2 = NeedInt(args, 0, "Cells");
        cell.rect.c1 = cell.rect.c2 = NeedInt(args, 1, "Cells");
        CheckCell(cell.rect.r1, cell.rect.c1);
        return MakeRange(cell);
    });
    object->AddProperty("Range", [whole](const std::vector<Variant>& args) {
        if (Missing(args, 0))
            Refuse("Range needs an address or two cells");
        TRangeRef range = whole;
        range.rect = RectOf(args[0]);
        if (!Missing(args, 1)) {
            const TArea other = RectOf(args[1]);
            range.rect =
                TArea{std::min(range.rect.r1, other.r1), std::min(range.rect.c1, other.c1),
                      std::max(range.rect.r2, other.r2), std::max(range.rect.c2, other.c2)};
        }
        return MakeRange(range);
    });
    object->AddProperty("Columns", [whole](const std::vector<Variant>& args) {
        TRangeRef column = whole;
        if (Missing(args, 0))
            return MakeRange(column);
        if (args[0].IsText()) {
            const std::string letters = Utf8(args[0]);
            const TArea rect = RangeOfAddress(
                letters.find(':') == std::string::npos ? letters + ":" + letters : letters);
            column.rect.c1 = rect.c1;
            column.rect.c2 = rect.c2;
        } else {
            column.rect.c1 = column.rect.c2 = args[0].AsInt();
        }
        CheckCell(1, column.rect.c1);
        CheckCell(1, column.rect.c2);
        return MakeRange(column);
    });
    object->AddProperty("Rows", [whole](const std::vector<Variant>& args) {
        TRangeRef row = whole;
        if (Missing(args, 0))
            return MakeRange(row);
        row.rect.r1 = row.rect.r2 = args[0].AsInt();
        CheckCell(row.rect.r1, 1);
        return MakeRange(row);
    });
    object->AddProperty("UsedRange", [whole](const std::vector<Variant>&) {
        TRangeRef used = whole;
        if (!whole.sheet->UsedArea(used.rect))
            used.rect = TArea{};
        return MakeRange(used);
    });
    object->AddProperty("Comments", [sheet](const std::vector<Variant>&) {
        int count = 0;
        for (const auto& [at, cell] : sheet->cells)
            count += cell.comment.empty() ? 0 : 1;
        auto comments = std::make_shared<TOleDispatchObject>();
        comments->AddProperty("Count",
                              [count](const std::vector<Variant>&) { return Variant(count); });
        return Variant::FromDispatch(comments);
    });
    object->AddProperty("Shapes",
                        [whole](const std::vector<Variant>&) { return ShapesObject(whole); });
    object->AddMethod("Activate", [](const std::vector<Variant>&) { return Variant(true); });
    return Variant::FromDispatch(object);
}

Variant SheetsObject(const std::shared_ptr<TApplication>& app,
                     const std::shared_ptr<TWorkbook>& book) {
    auto sheets = std::make_shared<TOleDispatchObject>();
    auto item = [app, book](const std::vector<Variant>& args) {
        if (Missing(args, 0))
            Refuse("a sheet is asked for by name or number");
        if (args[0].IsText()) {
            const std::string name = Utf8(args[0]);
            for (const auto& s : book->sheets) {
                if (s->name == name)
                    return SheetObject(app, s);
            }
            Refuse("no sheet named " + name);
        }
        const int i = args[0].AsInt();
        if (i < 1 || i > static_cast<int>(book->sheets.size()))
            Refuse("no sheet of that number");
        return SheetObject(app, book->sheets[static_cast<std::size_t>(i - 1)]);
    };
    sheets->AddMethod("Item", item);
    // A new sheet after the others, made the active one.
    sheets->AddMethod("Add", [app, book](const std::vector<Variant>&) {
        if (book->sheets.size() >= 255)
            Refuse("a workbook holds at most 255 sheets");
        auto sheet = std::make_shared<TSheet>();
        int n = static_cast<int>(book->sheets.size()) + 1;
        auto taken = [&](const std::string& name) {
            for (const auto& s : book->sheets) {
                if (s->name == name)
                    return true;
            }
            return false;
        };
        while (taken("Sheet" + std::to_string(n)))
            ++n;
        sheet->name = "Sheet" + std::to_string(n);
        book->sheets.push_back(sheet);
        book->active = static_cast<int>(book->sheets.size()) - 1;
        return SheetObject(app, sheet);
    });
    sheets->AddProperty("Count", [book](const std::vector<Variant>&) {
        return Variant(static_cast<int>(book->sheets.size()));
    });
    return Variant::FromDispatch(sheets);
}

void TApplication::Show() {
    auto book = Active();
    // The user's own program opens a copy of the workbook, kept for it.
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    std::string path = (folder / "workbookXXXXXX.xlsx").string();
    const int fd = error ? -1 : mkstemps(path.data(), 5);
    if (fd < 0) {
        Refuse("no temporary file can be made");
    }
    close(fd);
    WriteXlsx(*book, path);
    if (!GetShellService()->Open(AnsiString(path))) {
        Refuse("the workbook cannot be shown: " + path);
    }
}

Variant WorkbookObject(const std::shared_ptr<TApplication>& app,
                       const std::shared_ptr<TWorkbook>& book) {
    auto object = std::make_shared<TOleDispatchObject>();
    object->AddProperty("Worksheets", [app, book](const std::vector<Variant>& args) {
        Variant sheets = SheetsObject(app, book);
        return Missing(args, 0) ? sheets : sheets.OleFunction("Item", args[0]);
    });
    object->AddProperty("Sheets", [app, book](const std::vector<Variant>& args) {
        Variant sheets = SheetsObject(app, book);
        return Missing(args, 0) ? sheets : sheets.OleFunction("Item", args[0]);
    });
    object->AddProperty("ActiveSheet", [app, book](const std::vector<Variant>&) {
        return SheetObject(app, book->sheets.at(static_cast<std::size_t>(book->active)));
    });
    object->AddMethod("SaveAs", [book](const std::vector<Variant>& args) {
        if (Missing(args, 0))
            Refuse("SaveAs needs a file name");
        if (!Missing(args, 1) && args[1].AsInt() != 0) {
            Refuse("only the default workbook format (.xlsx) is written");
        }
        const std::string path = Utf8(args[0]);
        WriteXlsx(*book, path);
        book->path = path;
        return Variant(true);
    });
    object->AddMethod("Close", [app, book](const std::vector<Variant>&) {
        auto& books = app->books;
        books.erase(std::remove(books.begin(), books.end(), book), books.end());
        return Variant(true);
    });
    object->AddMethod("Activate", [](const std::vector<Variant>&) { return Variant(true); });
    return Variant::FromDispatch(object);
}

Variant WorkbooksObject(const std::shared_ptr<TApplication>& app) {
    auto object = std::make_shared<TOleDispatchObject>();
    object->AddMethod("Add", [app](const std::vector<Variant>&) {
        auto book = std::make_shared<TWorkbook>();
        for (int i = 1; i <= std::max(1, app->sheetsInNewWorkbook); ++i) {
            auto sheet = std::make_shared<TSheet>();
            sheet->name = "Sheet" + std::to_string(i);
            book->sheets.push_back(sheet);
        }
        app->books.push_back(book);
        return WorkbookObject(app, book);
    });
    object->AddMethod("Open", [app](const std::vector<Variant>& args) {
        if (Missing(args, 0))
            Refuse("Open needs a file name");
        auto book = ReadWorkbook(Utf8(args[0]));
        app->books.push_back(book);
        return WorkbookObject(app, book);
    });
    object->AddProperty("Count", [app](const std::vector<Variant>&) {
        return Variant(static_cast<int>(app->books.size()));
    });
    return Variant::FromDispatch(object);
}

std::shared_ptr<IOleDispatch> ApplicationObject() {
    auto app = std::make_shared<TApplication>();
    auto object = std::make_shared<TOleDispatchObject>();
    // The members hold the application; it lives as long as its object.
    object->AddProperty(
        "Visible", [app](const std::vector<Variant>&) { return Variant(app->visible); },
        [app](const std::vector<Variant>&, const Variant& v) {
            const bool show = v.AsBool();
            if (show && !app->visible && !app->books.empty())
                app->Show();
            app->visible = show;
        });
    object->AddProperty(
        "DisplayAlerts", [app](const std::vector<Variant>&) { return Variant(app->displayAlerts); },
        [app](const std::vector<Variant>&, const Variant& v) { app->displayAlerts = v.AsBool(); });
    object->AddProperty(
        "SheetsInNewWorkbook",
        [app](const std::vector<Variant>&) { return Variant(app->sheetsInNewWorkbook); },
        [app](const std::vector<Variant>&, const Variant& v) {
            const int n = v.AsInt();
            if (n < 1 || n > 255)
                Refuse("a new workbook has 1 to 255 sheets");
            app->sheetsInNewWorkbook = n;
        });
    object->AddProperty("Workbooks",
                        [app](const std::vector<Variant>&) { return WorkbooksObject(app); });
    object->AddProperty("ActiveWorkbook", [app](const std::vector<Variant>&) {
        return WorkbookObject(app, app->Active());
    });
    object->AddProperty("ActiveSheet", [app](const std::vector<Variant>&) {
        return SheetObject(app, app->ActiveSheet());
    });
    object->AddProperty("Sheets", [app](const std::vector<Variant>& args) {
        Variant sheets = SheetsObject(app, app->Active());
        return Missing(args, 0) ? sheets : sheets.OleFunction("Item", args[0]);
    });
    object->AddProperty("Worksheets", [app](const std::vector<Variant>& args) {
        Variant sheets = SheetsObject(app, app->Active());
        return Missing(args, 0) ? sheets : sheets.OleFunction("Item", args[0]);
    });
    object->AddProperty("ActiveWindow", [app](const std::vector<Variant>&) {
        app->Active();
        return WindowObject(app);
    });
    // Quit discards every workbook, saved or not.
    object->AddMethod("Quit", [app](const std::vector<Variant>&) {
        app->books.clear();
        return Variant();
    });
    return object;
}

} // namespace

namespace office {

namespace {
std::atomic<std::uint64_t> g_mergesLookedAt{0};
} // namespace

TMergeCover MergeCover(const std::vector<TArea>& merges, const TArea& area) {
    g_mergesLookedAt.fetch_add(merges.size(), std::memory_order_relaxed);
    // The merges clipped to the area, as the rows where each starts and
    // stops covering its columns.
    struct TEdge {
        int row;
        int delta;
        int c1, c2; // columns c1 to c2 - 1
    };
    std::vector<TEdge> edges;
    std::vector<int> columns;
    for (const TArea& m : merges) {
        if (!m.Intersects(area) || m.r1 > m.r2 || m.c1 > m.c2)
            continue;
        const TArea c{std::max(m.r1, area.r1), std::max(m.c1, area.c1), std::min(m.r2, area.r2),
                      std::min(m.c2, area.c2)};
        if (c.r1 == area.r1 && c.c1 == area.c1 && c.r2 == area.r2 && c.c2 == area.c2)
            return TMergeCover::All;
        edges.push_back({c.r1, 1, c.c1, c.c2 + 1});
        edges.push_back({c.r2 + 1, -1, c.c1, c.c2 + 1});
        columns.push_back(c.c1);
        columns.push_back(c.c2 + 1);
    }
    if (edges.empty())
        return TMergeCover::None;
    std::sort(edges.begin(), edges.end(),
              [](const TEdge& a, const TEdge& b) { return a.row < b.row; });
    std::sort(columns.begin(), columns.end());
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
    // Over the columns' slices, how many merges cover each node's slices
    // whole, and how many columns below the node some merge covers.
    const std::size_t slices = columns.size() - 1;
    std::vector<int> count(4 * slices, 0);
    std::vector<int64_t> covered(4 * slices, 0);
    const auto slice = [&](int column) {
        return static_cast<std::size_t>(std::lower_bound(columns.begin(), columns.end(), column) -
                                        columns.begin());
    };
    const auto update = [&](auto& self, std::size_t node, std::size_t lo, std::size_t hi,
                            std::size_t from, std::size_t to, int delta) -> void {
        if (to <= lo || hi <= from)
            return;
        if (from <= lo && hi <= to) {
            count[node] += delta;
        } else {
            const std::size_t mid = (lo + hi) / 2;
            self(self, 2 * node, lo, mid, from, to, delta);
            self(self, 2 * node + 1, mid, hi, from, to, delta);
        }
        if (count[node] > 0)
            covered[node] = columns[hi] - columns[lo];
        else if (hi - lo == 1)
            covered[node] = 0;
        else
            covered[node] = covered[2 * node] + covered[2 * node + 1];
    };
    // The covered cells added up band by band down the rows, overlapping
    // merges counted once.
    int64_t total = 0;
    for (std::size_t i = 0; i < edges.size();) {
        const int row = edges[i].row;
        for (; i < edges.size() && edges[i].row == row; ++i)
            update(update, 1, 0, slices, slice(edges[i].c1), slice(edges[i].c2), edges[i].delta);
        if (i < edges.size())
            total += covered[1] * (edges[i].row - row);
    }
    const int64_t whole = int64_t{area.r2 - area.r1 + 1} * (area.c2 - area.c1 + 1);
    return total == whole ? TMergeCover::All : TMergeCover::Part;
}

std::uint64_t MergesLookedAt() {
    return g_mergesLookedAt.load(std::memory_order_relaxed);
}

bool TSheet::UsedArea(TArea& area) const {
    bool any = false;
    auto add = [&](const TArea& r) {
        if (!any) {
            area = r;
            any = true;
            return;
        }
        area.r1 = std::min(area.r1, r.r1);
        area.c1 = std::min(area.c1, r.c1);
        area.r2 = std::max(area.r2, r.r2);
        area.c2 = std::max(area.c2, r.c2);
    };
    for (const auto& [at, cell] : cells) {
        if (!cell.value.IsEmpty() || !cell.formula.empty() || cell.formatted ||
            !cell.comment.empty()) {
            add(TArea{at.first, at.second, at.first, at.second});
        }
    }
    for (const TArea& m : merges)
        add(m);
    return any;
}

std::string ColumnLetters(int column) {
    std::string letters;
    while (column > 0) {
        const int digit = (column - 1) % 26;
        letters.insert(letters.begin(), static_cast<char>('A' + digit));
        column = (column - 1) / 26;
    }
    return letters;
}

bool ParseCellName(std::string_view text, int& row, int& column) {
    std::size_t i = 0;
    if (i < text.size() && text[i] == '$')
        ++i;
    long long c = 0;
    std::size_t letters = 0;
    while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i]))) {
        c = c * 26 + (std::toupper(static_cast<unsigned char>(text[i])) - 'A' + 1);
        if (c > 16384)
            return false;
        ++i;
        ++letters;
    }
    if (i < text.size() && text[i] == '$')
        ++i;
    long long r = 0;
    std::size_t digits = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        r = r * 10 + (text[i] - '0');
        if (r > 1048576)
            return false;
        ++i;
        ++digits;
    }
    if (i != text.size() || (letters == 0 && digits == 0))
        return false;
    if ((digits > 0 && r == 0))
        return false;
    row = static_cast<int>(r);
    column = static_cast<int>(c);
    return true;
}

std::string DisplayText(const TCell& cell) {
    const Variant& v = cell.value;
    const std::string& format = cell.format.numberFormat;
    switch (v.VType()) {
    case varEmpty:
        return std::string();
    case varBoolean:
        return v.BoolValue() ? "TRUE" : "FALSE";
    case varError:
        return "#N/A";
    case varDate:
        // A date typed in without a format shows as one all the same.
        return NumberFormatText(v.AsDouble(),
                                format.empty() || format == "General" ? "dd/mm/yyyy" : format);
    case varDouble:
        return NumberFormatText(v.AsDouble(), format);
    default:
        return NumberFormatText(v.IsText() ? std::string(Utf8EncodeWide(v.TextValue()).c_str())
                                           : std::string(v.AsString().c_str()),
                                format);
    }
}

} // namespace office

std::shared_ptr<IOleDispatch> SpreadsheetApplication() {
    return ApplicationObject();
}
