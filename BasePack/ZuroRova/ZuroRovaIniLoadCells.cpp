// Loading a grid file, second half: the column, row and cell sections, read
// into entries and checked in full (Check) before the grid changes, then
// applied to new row, column and cell objects, older writers' forms
// included.
//
// Each section is read once. A line of a value section whose key does not
// read as the section's key form is passed over, so the second line of a
// multi-line hint, which the writer keeps as it is, lands on no cell. A key
// beyond the counts the file gives, a flag key or a strictly read value that
// is not a number, and a typed value that does not scan fail the whole load.
// Work follows what the file holds: old files make only the cells that have
// a section, and the font loops visit only the keys present.

#include "ZuroRova.h"
#include "ZuroRovaIniFile.h"
#include "ZuroRovaIniLoad_p.h"
#include "ZuroRova_p.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/Jpeg.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <limits>

using zurorova_detail::IndexError;
using zurorova_detail::kCellHeap;

namespace {

// A node of a balanced tree of the standard library beyond its value.
constexpr int64_t kMapNode = 48;

} // namespace

namespace zurorova_iniload {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads an optional minus and digits from pos; a value beyond 32 bits reads
// as -1. False when no digit follows.
bool ReadKeyNumber(std::string_view text, std::size_t& pos, int32_t& value) {
    // Overflow here is a result of its own, not a failure: the key still counts as a number, so
    // the line keeps the key form and the column or row check then refuses it. A line that merely
    // lacks a number in this place is passed over by the callers.
    bool negative = false;
    if (pos < text.size() && text[pos] == '-') {
        negative = true;
        ++pos;
    }
    const std::size_t first = pos;
    int64_t n = 0;
    bool overflow = false;
    while (pos < text.size() && IsDigit(text[pos])) {
        // Once the number is too large the digits are no longer added up, but they are still
        // stepped over, so that pos ends behind the whole number and the caller finds the '=' or
        // blank where it looks for it. At most 2147483647 * 10 + 9 is ever formed, which 64 bits
        // hold.
        if (!overflow) {
            n = n * 10 + (text[pos] - '0');
            overflow = n > std::numeric_limits<int32_t>::max();
        }
        ++pos;
    }
    if (pos == first) {
        return false;
    }
    value = overflow ? -1 : static_cast<int32_t>(negative ? -n : n);
    return true;
}

} // namespace

// Scans blanks, one optional sign and digits, and stops at the first other character without
// complaint. Text without digits gives 0. end is set to the position behind what was taken, so
// callers with several numbers in one value can go on from there: "12 40" gives 12 with end 2, and
// the text from position 3 gives 40.
int32_t ScanInteger(std::string_view text, std::size_t& end) {
    std::size_t pos = 0;
    while (pos < text.size() && text[pos] == ' ') {
        ++pos;
    }
    bool negative = false;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) {
        negative = text[pos] == '-';
        ++pos;
    }
    int64_t n = 0;
    while (pos < text.size() && IsDigit(text[pos])) {
        // The cap of 2 to the power 32 lies beyond both 32-bit limits, so however many digits
        // follow, n cannot overflow and the clamp below still ends at the right limit.
        // "99999999999" stops at 4294967296 and comes out as 2147483647, with a minus as
        // -2147483648.
        n = std::min<int64_t>(n * 10 + (text[pos] - '0'), int64_t{1} << 32);
        ++pos;
    }
    end = pos;
    n = negative ? -n : n;
    return static_cast<int32_t>(std::clamp<int64_t>(n, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// Accepts only a number directly followed by '=', with no blank or plus sign around it. "12=80"
// gives key 12 and valueStart 3; "12 =80" is refused. key may be changed even when the result is
// false, so callers use it only on true.
bool SplitNumberKey(std::string_view line, int32_t& key, std::size_t& valueStart) {
    std::size_t pos = 0;
    if (!ReadKeyNumber(line, pos, key) || pos >= line.size() || line[pos] != '=') {
        return false;
    }
    valueStart = pos + 1;
    return true;
}

// Accepts "col row=value" with exactly one blank between the numbers: "3 7=Text" gives column 3,
// row 7 and valueStart 4. For an empty value valueStart equals the length of the line, which
// substr still takes and turns into an empty view.
bool SplitCellKey(std::string_view line, int32_t& col, int32_t& row, std::size_t& valueStart) {
    std::size_t pos = 0;
    if (!ReadKeyNumber(line, pos, col) || pos >= line.size() || line[pos] != ' ') {
        return false;
    }
    ++pos;
    if (!ReadKeyNumber(line, pos, row) || pos >= line.size() || line[pos] != '=') {
        return false;
    }
    valueStart = pos + 1;
    return true;
}

} // namespace zurorova_iniload

using namespace zurorova_iniload;

namespace {

using TLoad = TZuroRovaIniReader;
using TEntry = TLoad::TEntry;
using TEntries = TLoad::TEntries;

// How the value of a section's line is read.
enum class TRead : uint8_t {
    Flag,     // the key alone, converted strictly
    Integer,  // the integer scanner
    Strict,   // the class library's strict conversion
    Typed,    // a typed value
    Utf8Text, // 16-bit text, decoded as the file's flag says
    AnsiText, // 16-bit text from the code page
    Text,     // 8-bit text as it is
};

// One section of the file keyed by column: its name, how its values are read, and what one entry
// does to the column. Check stores one list of entries per rule and ApplyColumns finds it again by
// the rule's position, so the position ties the two passes together. Apply may be null, which
// ApplyColumns takes as the column width.
struct TColumnRule {
    const char* Name;
    TRead Read;
    void (*Apply)(TLoad& load, TZuroRovaColumn* column, const TEntry& entry);
};

// The same for a section keyed by row. Every rule of this kind has an Apply function, as ApplyRows
// calls it without a test.
struct TRowRule {
    const char* Name;
    TRead Read;
    void (*Apply)(TLoad& load, TZuroRovaRow* row, const TEntry& entry);
};

// The same for a section keyed by column and row. The rules come from two lists, and ApplyCells
// matches them to the stored sections with one running index over both, so each list must come out
// the same in both passes.
struct TCellRule {
    const char* Name;
    TRead Read;
    void (*Apply)(TLoad& load, TZuroRovaCell* cell, const TEntry& entry);
};

// A column keeps two sets of values, one for its fixed rows and one for the rest; the templates
// below choose between them at compile time.
TZuroRovaColumnValues& Part(TZuroRovaColumn* column, bool fixedRows) {
    return fixedRows ? column->FixedRows : column->Normal;
}

// Both bounds belong to the range.
bool InRange(int32_t value, int32_t low, int32_t high) {
    return value >= low && value <= high;
}

// A value the file gives is the item's own, also where it equals what the
// item would inherit: the setters pass over a value equal to the effective
// one, and the writer wrote it only because it was own.
void OwnAlignment(TZuroRovaColumn* c, bool fixedRows, TZuroRovaHorizontalAlignment value) {
    c->SetHorizontalAlignment(fixedRows, value);
    c->SetParentHorizontalAlignment(fixedRows, false);
}

void OwnColour(TZuroRovaColumn* c, bool fixedRows, TColor value) {
    // These two values say that there is no colour of its own, so the column is left inheriting
    // instead of being given one of them.
    if (value != clNone && value != clDefault) {
        c->SetColor(fixedRows, value);
        c->SetParentColor(fixedRows, false);
    }
}

void OwnColour(TZuroRovaCell* c, TColor value) {
    if (value != clNone && value != clDefault) {
        c->SetColor(value);
        c->SetParentColor(false);
    }
}

// The column's alignment sections: before version 34300 the old codes (1
// right, 2 centre; anything else leaves the column inheriting).
template <bool FixedRows> void OldColumnAlignment(TLoad&, TZuroRovaColumn* c, const TEntry& e) {
    if (e.Number == 1) {
        OwnAlignment(c, FixedRows, haRight);
    } else if (e.Number == 2) {
        OwnAlignment(c, FixedRows, haCenter);
    }
}

template <bool FixedRows> void ColumnAlignment(TLoad&, TZuroRovaColumn* c, const TEntry& e) {
    // From this version on the number is the member's own ordinal, unlike the old codes above. A
    // number outside 0 to 3 does nothing, so the column goes on inheriting.
    if (InRange(e.Number, 0, 3)) {
        OwnAlignment(c, FixedRows, static_cast<TZuroRovaHorizontalAlignment>(e.Number));
    }
}

// An enumeration stored in the column; a value outside its members leaves
// the column's own.
template <class T, T TZuroRovaColumnValues::*Field, bool FixedRows>
void ColumnEnum(TLoad&, TZuroRovaColumn* c, const TEntry& e) {
    // Serves both the alignment and the layout type, which have three members each, numbered 0 to
    // 2. The check must stay before the cast, since the number comes straight from the file.
    if (InRange(e.Number, 0, 2)) {
        Part(c, FixedRows).*Field = static_cast<T>(e.Number);
    }
}

// For sections in which the presence of the key is the whole message. The value stored is part of
// the rule, not of the file: a column named under Col.Enabled is switched off, one named under
// Col.ReadOnly is switched on.
template <bool TZuroRovaColumnValues::*Field, bool FixedRows, bool Value>
void ColumnSwitch(TLoad&, TZuroRovaColumn* c, const TEntry&) {
    Part(c, FixedRows).*Field = Value;
}

// Builds the column rules for one writer version. Check and ApplyColumns each call this and pair
// rules with entries by position, so the result must depend on the version alone. The order is
// also the order of application: where two rules touch the same property, the later one wins.
std::vector<TColumnRule> ColumnRules(int64_t version) {
    std::vector<TColumnRule> rules = {
        {"Col.Movable", TRead::Flag,
         [](TLoad&, TZuroRovaColumn* c, const TEntry&) { c->Movable = false; }},
        {"Col.Resizable", TRead::Flag,
         [](TLoad&, TZuroRovaColumn* c, const TEntry&) { c->Resizable = false; }},
        {"Col.TabStop", TRead::Flag,
         [](TLoad&, TZuroRovaColumn* c, const TEntry&) { c->TabStop = false; }},
        {"Col.Sortable", TRead::Flag,
         [](TLoad&, TZuroRovaColumn* c, const TEntry&) { c->Sortable = false; }},
        {"Col.Width", TRead::Integer, nullptr},
        {"Col.MinWidth", TRead::Integer,
         [](TLoad&, TZuroRovaColumn* c, const TEntry& e) {
             c->MinWidth = static_cast<uint16_t>(e.Number);
         }},
        {"Col.MaxWidth", TRead::Integer,
         [](TLoad&, TZuroRovaColumn* c, const TEntry& e) {
             c->MaxWidth = static_cast<uint16_t>(e.Number);
         }},
        {"Col.GridLineColor", TRead::Integer,
         [](TLoad&, TZuroRovaColumn* c, const TEntry& e) { c->GridLineColor = e.Number; }},
        {"Col.GridLineWidth", TRead::Integer,
         [](TLoad&, TZuroRovaColumn* c, const TEntry& e) {
             c->GridLineWidth = static_cast<uint8_t>(e.Number);
         }},
        {"Col.CustomData", TRead::Typed,
         [](TLoad&, TZuroRovaColumn* c, const TEntry& e) { c->CustomData = e.Value; }},
        {"Col.Color", TRead::Strict,
         [](TLoad&, TZuroRovaColumn* c, const TEntry& e) { OwnColour(c, false, e.Number); }},
        {"Col.FixedRowsColor", TRead::Strict,
         [](TLoad&, TZuroRovaColumn* c, const TEntry& e) { OwnColour(c, true, e.Number); }},
        {"Col.ButtonColor", TRead::Integer,
         [](TLoad&, TZuroRovaColumn* c, const TEntry& e) { c->Normal.ButtonColor = e.Number; }},
        {"Col.FixedRowsButtonColor", TRead::Integer,
         [](TLoad&, TZuroRovaColumn* c, const TEntry& e) { c->FixedRows.ButtonColor = e.Number; }},
        {"Col.Format", TRead::Utf8Text,
         [](TLoad&, TZuroRovaColumn* c, const TEntry& e) {
             c->SetFormat(false, e.Wide);
             c->SetParentFormat(false, false);
         }},
        {"Col.FixedRowsFormat", TRead::Utf8Text,
         [](TLoad&, TZuroRovaColumn* c, const TEntry& e) {
             c->SetFormat(true, e.Wide);
             c->SetParentFormat(true, false);
         }},
        {"Col.ReadOnly", TRead::Flag, ColumnSwitch<&TZuroRovaColumnValues::ReadOnly, false, true>},
        {"Col.FixedRowsReadOnly", TRead::Flag,
         ColumnSwitch<&TZuroRovaColumnValues::ReadOnly, true, true>},
        {"Col.Enabled", TRead::Flag, ColumnSwitch<&TZuroRovaColumnValues::Enabled, false, false>},
        {"Col.FixedRowsEnabled", TRead::Flag,
         ColumnSwitch<&TZuroRovaColumnValues::Enabled, true, false>},
        {"Col.CheckBox", TRead::Flag, ColumnSwitch<&TZuroRovaColumnValues::CheckBox, false, true>},
        {"Col.FixedRowsCheckBox", TRead::Flag,
         ColumnSwitch<&TZuroRovaColumnValues::CheckBox, true, true>},
        {"Col.CheckBoxChecked", TRead::Flag,
         ColumnSwitch<&TZuroRovaColumnValues::CheckBoxChecked, false, true>},
        {"Col.FixedRowsCheckBoxChecked", TRead::Flag,
         ColumnSwitch<&TZuroRovaColumnValues::CheckBoxChecked, true, true>},
        {"Col.Button", TRead::Flag, ColumnSwitch<&TZuroRovaColumnValues::Button, false, true>},
        {"Col.FixedRowsButton", TRead::Flag,
         ColumnSwitch<&TZuroRovaColumnValues::Button, true, true>},
        {"Col.WordWrap", TRead::Flag,
         [](TLoad& l, TZuroRovaColumn* c, const TEntry&) {
             // The key means the opposite of the grid's own setting, so the grid's WordWrap must
             // already hold its loaded value when the columns are applied. With wrapping on in the
             // grid, a column listed here gets it switched off, and the other way round.
             c->SetWordWrap(false, !l.Grid->WordWrap);
         }},
        {"Col.FixedRowsWordWrap", TRead::Flag,
         [](TLoad& l, TZuroRovaColumn* c, const TEntry&) {
             c->SetWordWrap(true, !l.Grid->WordWrap);
         }},
        {"Col.MaxLength", TRead::Integer,
         [](TLoad&, TZuroRovaColumn* c, const TEntry& e) {
             c->Normal.MaxLength = static_cast<uint16_t>(e.Number);
         }},
        {"Col.FixedRowsMaxLength", TRead::Integer,
         [](TLoad&, TZuroRovaColumn* c, const TEntry& e) {
             c->FixedRows.MaxLength = static_cast<uint16_t>(e.Number);
         }},
    };
    // The name of the section and the meaning of its numbers changed together. Only the pair that
    // belongs to the writer's version is looked up; a section under the other name is not read at
    // all.
    if (version < 34300) {
        rules.push_back({"Col.TextAlignment", TRead::Integer, OldColumnAlignment<false>});
        rules.push_back({"Col.FixedRowsTextAlignment", TRead::Integer, OldColumnAlignment<true>});
    } else {
        rules.push_back({"Col.HorizontalAlignment", TRead::Integer, ColumnAlignment<false>});
        rules.push_back(
            {"Col.FixedRowsHorizontalAlignment", TRead::Integer, ColumnAlignment<true>});
    }
    const TColumnRule enums[] = {
        {"Col.GraphicAlignment", TRead::Integer,
         ColumnEnum<TAlignment, &TZuroRovaColumnValues::GraphicAlignment, false>},
        {"Col.FixedRowsGraphicAlignment", TRead::Integer,
         ColumnEnum<TAlignment, &TZuroRovaColumnValues::GraphicAlignment, true>},
        {"Col.TextLayout", TRead::Integer,
         ColumnEnum<TTextLayout, &TZuroRovaColumnValues::TextLayout, false>},
        {"Col.FixedRowsTextLayout", TRead::Integer,
         ColumnEnum<TTextLayout, &TZuroRovaColumnValues::TextLayout, true>},
        {"Col.GraphicLayout", TRead::Integer,
         ColumnEnum<TTextLayout, &TZuroRovaColumnValues::GraphicLayout, false>},
        {"Col.FixedRowsGraphicLayout", TRead::Integer,
         ColumnEnum<TTextLayout, &TZuroRovaColumnValues::GraphicLayout, true>},
        {"Col.CheckBoxAlignment", TRead::Integer,
         ColumnEnum<TAlignment, &TZuroRovaColumnValues::CheckBoxAlignment, false>},
        {"Col.FixedRowsCheckBoxAlignment", TRead::Integer,
         ColumnEnum<TAlignment, &TZuroRovaColumnValues::CheckBoxAlignment, true>},
    };
    // Appended behind the alignment rules in either version, so both branches above must be done
    // before this.
    rules.insert(rules.end(), std::begin(enums), std::end(enums));
    return rules;
}

// No rule here depends on the version, so one fixed table serves both passes. RowSections holds
// its lists in this table's order, and the entries carry the row number in their Col field.
const TRowRule kRowRules[] = {
    {"Row.Movable", TRead::Flag,
     [](TLoad&, TZuroRovaRow* r, const TEntry&) { r->Movable = false; }},
    {"Row.Resizable", TRead::Flag,
     [](TLoad&, TZuroRovaRow* r, const TEntry&) { r->Resizable = false; }},
    {"Row.GridLineColor", TRead::Integer,
     [](TLoad&, TZuroRovaRow* r, const TEntry& e) { r->GridLineColor = e.Number; }},
    {"Row.GridLineWidth", TRead::Integer,
     [](TLoad&, TZuroRovaRow* r, const TEntry& e) {
         r->GridLineWidth = static_cast<uint8_t>(e.Number);
     }},
    {"Row.MinHeight", TRead::Integer,
     [](TLoad&, TZuroRovaRow* r, const TEntry& e) {
         r->MinHeight = static_cast<uint16_t>(e.Number);
     }},
    {"Row.MaxHeight", TRead::Integer,
     [](TLoad&, TZuroRovaRow* r, const TEntry& e) {
         r->MaxHeight = static_cast<uint16_t>(e.Number);
     }},
    {"Row.CustomData", TRead::Typed,
     [](TLoad&, TZuroRovaRow* r, const TEntry& e) { r->CustomData = e.Value; }},
};

// The cell's 2-bit codes (Part of the flag word): the two masks, and the
// largest code that means something (2 for switches, 3 for enumerations).
struct TCodeBits {
    uint32_t Mask1;
    uint32_t Mask2;
    int32_t Largest;
};
// In each pair Mask1 is the higher of two neighbouring bits, and no two of these constants share a
// bit. A new pair has to keep clear of the others, or storing one code would change another
// property of the cell.
constexpr TCodeBits kReadOnly{0x40000000u, 0x20000000u, 2};
constexpr TCodeBits kEnabled{0x10000000u, 0x08000000u, 2};
constexpr TCodeBits kButton{0x00800000u, 0x00400000u, 2};
constexpr TCodeBits kCheckBox{0x00200000u, 0x00100000u, 2};
constexpr TCodeBits kCheckBoxChecked{0x00080000u, 0x00040000u, 2};
constexpr TCodeBits kCheckBoxAlignment{0x00020000u, 0x00010000u, 3};
constexpr TCodeBits kTextLayout{0x00008000u, 0x00004000u, 3};
constexpr TCodeBits kGraphicAlignment{0x00002000u, 0x00001000u, 3};
constexpr TCodeBits kGraphicLayout{0x00000800u, 0x00000400u, 3};

// Writes a code into its two bits, or leaves them as they are when the code is below 0 or above
// the largest. For a switch a 3 would fit into the two bits but is refused, as its largest code is
// 2.
void StoreCode(TZuroRovaCell* cell, const TCodeBits& bits, int32_t code) {
    if (InRange(code, 0, bits.Largest)) {
        cell->Set2Bits(bits.Mask1, bits.Mask2, static_cast<uint8_t>(code));
    }
}

// Codes stored as they are, or (files below 23000) increased by one.
template <const TCodeBits& Bits, bool Shifted>
void CellCode(TLoad&, TZuroRovaCell* c, const TEntry& e) {
    // In the shifted form the file counts from -1: -1 becomes code 0, 0 becomes 1 and, for an
    // enumeration, 2 becomes 3.
    StoreCode(c, Bits, Shifted ? e.Number + 1 : e.Number);
}

template <bool Shifted> void CellMaxLength(TLoad&, TZuroRovaCell* c, const TEntry& e) {
    // Widened before the addition, as the scanner can return the largest 32-bit number and one
    // more would no longer fit.
    const int64_t code = static_cast<int64_t>(e.Number) + (Shifted ? 1 : 0);
    // The upper bound is one more than 16 bits hold because codes run one above the length in the
    // shifted form: an old file's 65535 is stored as 65536 and its -1 as 0. Anything outside
    // leaves the cell's length as it was.
    if (code >= 0 && code <= 65536) {
        c->WriteFMaxLength(static_cast<uint32_t>(code));
    }
}

// A colour code of the cell's record, stored without its setter's repaint.
void StoreCellColour(TZuroRovaCell* cell, TColor TZuroRovaCellProperties::*field, TColor value) {
    // A cell without a record already has default colours, so nothing is allocated for it.
    if (value == clDefault && !cell->Properties) {
        return;
    }
    // In the record 0 stands for the default, so the two meanings are exchanged on the way in: a
    // clDefault from the file is stored as 0, and a real colour 0 (black) is stored as clDefault.
    // Other colours go in unchanged. Whoever reads the field has to turn this round again.
    if (!cell->Properties) {
        cell->Properties = std::make_unique<TZuroRovaCellProperties>();
    }
    (*cell->Properties).*field = value == clDefault ? 0 : (value == 0 ? clDefault : value);
    // A record in which nothing differs from the defaults is given up again. This happens when a
    // cell has two lines in a section and the second one sets the only colour back to clDefault.
    if (cell->Properties->IsDefault()) {
        cell->Properties.reset();
    }
}

template <TColor TZuroRovaCellProperties::*Field>
void CellColour(TLoad&, TZuroRovaCell* c, const TEntry& e) {
    StoreCellColour(c, Field, e.Number);
}

void CellFontPitch(TLoad&, TZuroRovaCell* c, const TEntry& e) {
    // A number outside the enumeration leaves the pitch alone; text that is no number has already
    // stopped the load in Check, since this section is read strictly.
    if (InRange(e.Number, fpDefault, fpFixed)) {
        c->GetFont()->SetPitch(static_cast<TFontPitch>(e.Number));
    }
}

// The cell rules after the values and formulas, in the order they apply;
// "Graphic" and the borders come from their own lists.
std::vector<TCellRule> CellRules(int64_t version) {
    // Files from before 23000 differ in three ways handled below: most codes are one lower, the
    // check box is one combined section, and the text alignment is a plain ordinal.
    const bool old = version < 23000;
    std::vector<TCellRule> rules = {
        {"Cell.Color", TRead::Integer,
         [](TLoad&, TZuroRovaCell* c, const TEntry& e) { OwnColour(c, e.Number); }},
        {"Cell.SelectedColor", TRead::Integer, CellColour<&TZuroRovaCellProperties::SelectedColor>},
        {"Cell.SelectedFontColor", TRead::Integer,
         CellColour<&TZuroRovaCellProperties::SelectedFontColor>},
        {"Cell.ButtonColor", TRead::Integer, CellColour<&TZuroRovaCellProperties::ButtonColor>},
    };
    // The same property has four forms. Below 23000 the number is an ordinal from 0 to 2; up to
    // 34299 it runs from 1 to 3 and is one too high; from 34300 to 34399 the section has a new
    // name and numbers from 1 to 4, still one too high; from 34400 they run from 0 to 3 and are
    // used directly. So a 1 means ordinal 1 in the first and last form and ordinal 0 in the two
    // between.
    if (version < 34300) {
        if (old) {
            rules.push_back({"Cell.TextAlignment", TRead::Integer,
                             [](TLoad&, TZuroRovaCell* c, const TEntry& e) {
                                 if (InRange(e.Number, 0, 2)) {
                                     c->SetTextAlignment(static_cast<TAlignment>(e.Number));
                                     c->SetParentHorizontalAlignment(false);
                                 }
                             }});
        } else {
            rules.push_back({"Cell.TextAlignment", TRead::Integer,
                             [](TLoad&, TZuroRovaCell* c, const TEntry& e) {
                                 if (InRange(e.Number, 1, 3)) {
                                     c->SetTextAlignment(static_cast<TAlignment>(e.Number - 1));
                                     c->SetParentHorizontalAlignment(false);
                                 }
                             }});
        }
    } else if (version < 34400) {
        rules.push_back({"Cell.HorizontalAlignment", TRead::Integer,
                         [](TLoad&, TZuroRovaCell* c, const TEntry& e) {
                             if (InRange(e.Number, 1, 4)) {
                                 c->SetHorizontalAlignment(
                                     static_cast<TZuroRovaHorizontalAlignment>(e.Number - 1));
                                 c->SetParentHorizontalAlignment(false);
                             }
                         }});
    } else {
        rules.push_back({"Cell.HorizontalAlignment", TRead::Integer,
                         [](TLoad&, TZuroRovaCell* c, const TEntry& e) {
                             if (InRange(e.Number, 0, 3)) {
                                 c->SetHorizontalAlignment(
                                     static_cast<TZuroRovaHorizontalAlignment>(e.Number));
                                 c->SetParentHorizontalAlignment(false);
                             }
                         }});
    }
    // Both branches name the same five sections in the same order and differ only in whether one
    // is added to the number. A section added to one branch belongs in the other as well.
    if (old) {
        rules.push_back({"Cell.TextLayout", TRead::Integer, CellCode<kTextLayout, true>});
        rules.push_back(
            {"Cell.GraphicAlignment", TRead::Integer, CellCode<kGraphicAlignment, true>});
        rules.push_back({"Cell.GraphicLayout", TRead::Integer, CellCode<kGraphicLayout, true>});
        rules.push_back({"Cell.MaxLength", TRead::Integer, CellMaxLength<true>});
        rules.push_back({"Cell.ReadOnly", TRead::Integer, CellCode<kReadOnly, true>});
    } else {
        rules.push_back({"Cell.TextLayout", TRead::Integer, CellCode<kTextLayout, false>});
        rules.push_back(
            {"Cell.GraphicAlignment", TRead::Integer, CellCode<kGraphicAlignment, false>});
        rules.push_back({"Cell.GraphicLayout", TRead::Integer, CellCode<kGraphicLayout, false>});
        rules.push_back({"Cell.MaxLength", TRead::Integer, CellMaxLength<false>});
        rules.push_back({"Cell.ReadOnly", TRead::Integer, CellCode<kReadOnly, false>});
    }
    rules.push_back({"Cell.Enabled", TRead::Integer, CellCode<kEnabled, false>});
    // The upper bound includes 34300 itself, although the alignment section already has its new
    // form in that version; the two limits are not the same and should not be merged.
    if (version >= 23000 && version <= 34300) {
        rules.push_back(
            {"Cell.WordWrap", TRead::Integer, [](TLoad&, TZuroRovaCell* c, const TEntry& e) {
                 // In these versions the number is a code: 1 means no wrapping, 2 means wrapping,
                 // and any number but 1 turns it on. The subtraction is done in 64 bits because
                 // the scanner can return the smallest 32-bit number.
                 c->SetWordWrap(static_cast<int64_t>(e.Number) - 1 != 0);
                 c->SetParentWordWrap(false);
             }});
    } else {
        rules.push_back(
            {"Cell.WordWrap", TRead::Integer, [](TLoad&, TZuroRovaCell* c, const TEntry& e) {
                 // Here the number is a plain switch: 0 is off, anything else is on. In both forms
                 // the cell stops following its parent, even when the values agree.
                 c->SetWordWrap(e.Number != 0);
                 c->SetParentWordWrap(false);
             }});
    }
    if (!old) {
        rules.push_back({"Cell.CheckBox", TRead::Integer, CellCode<kCheckBox, false>});
        rules.push_back(
            {"Cell.CheckBoxChecked", TRead::Integer, CellCode<kCheckBoxChecked, false>});
        rules.push_back(
            {"Cell.CheckBoxAlignment", TRead::Integer, CellCode<kCheckBoxAlignment, false>});
    } else {
        // Two characters: checked ("1") or not, then the alignment digit.
        rules.push_back({"CheckBox", TRead::Text, [](TLoad&, TZuroRovaCell* c, const TEntry& e) {
                             // A line in this section is enough to give the cell a check box, even
                             // when its value is empty.
                             StoreCode(c, kCheckBox, 2);
                             const std::string_view v = e.Text.view();
                             // The digit is an ordinal and the stored code is one higher, so "12"
                             // gives a checked box with alignment code 3. Digits from 3 up make
                             // codes above the largest, which StoreCode drops. A value of one
                             // character leaves the alignment alone.
                             if (v.size() >= 2 && v[1] >= '0' && v[1] <= '9') {
                                 StoreCode(c, kCheckBoxAlignment, v[1] - '0' + 1);
                             }
                             // Only a leading '1' counts as checked (code 2). Every other value,
                             // the empty one included, is stored as an explicit unchecked (code
                             // 1).
                             StoreCode(c, kCheckBoxChecked, !v.empty() && v[0] == '1' ? 2 : 1);
                         }});
    }
    rules.push_back({"Cell.Button", TRead::Integer, CellCode<kButton, false>});
    // These sections have one form in all versions and come last. Each changes one attribute of
    // the cell's font, so an attribute without a section keeps what the cell's font already has.
    const TCellRule fonts[] = {
        {"Cell.Font.Name", TRead::Text,
         [](TLoad&, TZuroRovaCell* c, const TEntry& e) { c->GetFont()->SetName(e.Text); }},
        {"Cell.Font.Pitch", TRead::Strict, CellFontPitch},
        {"Cell.Font.Charset", TRead::Strict,
         [](TLoad&, TZuroRovaCell* c, const TEntry& e) {
             c->GetFont()->SetCharset(static_cast<uint8_t>(e.Number));
         }},
        {"Cell.Font.Size", TRead::Strict,
         [](TLoad&, TZuroRovaCell* c, const TEntry& e) { c->GetFont()->SetSize(e.Number); }},
        {"Cell.Font.Style", TRead::Strict,
         [](TLoad&, TZuroRovaCell* c, const TEntry& e) {
             c->GetFont()->SetStyle(StyleFromBits(e.Number));
         }},
        {"Cell.Font.Color", TRead::Strict,
         [](TLoad&, TZuroRovaCell* c, const TEntry& e) { c->GetFont()->SetColor(e.Number); }},
        {"Hint", TRead::Text,
         [](TLoad&, TZuroRovaCell* c, const TEntry& e) { c->SetHint(e.Text); }},
    };
    rules.insert(rules.end(), std::begin(fonts), std::end(fonts));
    return rules;
}

// The rules of the values and formulas, from version 23000.
std::vector<TCellRule> ValueRules(int64_t version) {
    // The formula comes before the value here, and this order is kept when the cells are filled.
    std::vector<TCellRule> rules = {
        {"Formula", TRead::Utf8Text,
         [](TLoad&, TZuroRovaCell* c, const TEntry& e) { c->WriteFFormula(e.Wide); }},
        {"Value", TRead::Typed,
         [](TLoad&, TZuroRovaCell* c, const TEntry& e) { c->Value = e.Value; }},
        {"Cell.CustomData", TRead::Typed,
         [](TLoad&, TZuroRovaCell* c, const TEntry& e) { c->SetCustomData(e.Value); }},
    };
    // Three cases: below 23200 no format section is read; from 23200 to 23299 it is called Format
    // and its text is in the code page whatever the file's flag says; from 23300 it is called
    // Cell.Format and follows the flag. The list therefore has three or four rules, and the number
    // moves the index of all cell sections behind it.
    if (version >= 23200 && version < 23300) {
        rules.push_back({"Format", TRead::AnsiText, [](TLoad&, TZuroRovaCell* c, const TEntry& e) {
                             c->SetFormat(e.Wide);
                             c->SetParentFormat(false);
                         }});
    } else if (version >= 23300) {
        rules.push_back(
            {"Cell.Format", TRead::Utf8Text, [](TLoad&, TZuroRovaCell* c, const TEntry& e) {
                 c->SetFormat(e.Wide);
                 c->SetParentFormat(false);
             }});
    }
    return rules;
}

// The first index is 0 for the normal cells and 1 for the fixed rows. The second is the attribute,
// and ApplyColumns uses these positions as plain numbers: 0 name, 1 pitch, 2 charset, 3 size, 4
// style, 5 colour. Reordering a row means changing the numbers there.
const char* const kFontSections[2][6] = {
    {"Col.Font.Name", "Col.Font.Pitch", "Col.Font.Charset", "Col.Font.Size", "Col.Font.Style",
     "Col.Font.Color"},
    {"Col.FixedRowsFont.Name", "Col.FixedRowsFont.Pitch", "Col.FixedRowsFont.Charset",
     "Col.FixedRowsFont.Size", "Col.FixedRowsFont.Style", "Col.FixedRowsFont.Color"},
};

// Takes both letter cases and returns -1 for anything else, which callers must test before using
// the digit.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Pairs of hexadecimal digits into bytes (an odd last digit is passed
// over); false at a character that is not a hexadecimal digit.
bool HexBytes(std::string_view hex, TMemoryStream& out) {
    const std::size_t count = hex.size() / 2;
    out.SetSize(static_cast<int64_t>(count));
    // Taken only after the size is set, as setting the size may move the stream's memory. The loop
    // then writes exactly the bytes reserved.
    uint8_t* bytes = out.Memory();
    for (std::size_t i = 0; i < count; ++i) {
        const int high = HexDigit(hex[2 * i]);
        const int low = HexDigit(hex[2 * i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        bytes[i] = static_cast<uint8_t>(high * 16 + low);
    }
    // Reading starts at the stream's position, so it is put back to the first byte for the
    // graphic's reader. After a false result the contents are only partly filled and must not be
    // used.
    out.Seek(0, soBeginning);
    return true;
}

// The graphic a Graphic value holds, or none when it does not load: a type
// letter without a kind here, digits that are not hexadecimal, bytes the
// kind's reader refuses.
std::unique_ptr<TGraphic> DecodePicture(std::string_view value) {
    if (value.empty()) {
        return nullptr;
    }
    std::unique_ptr<TGraphic> graphic;
    std::string_view hex;
    bool transparent = false;
    bool hasColour = false;
    uint32_t colour = 0;
    switch (value[0]) {
    case 'B': {
        if (value.size() >= 2 && value[1] == '1') {
            // With the flag set, the value must hold all eight colour digits, which end at
            // position 10; the loop below reads them without further tests.
            if (value.size() < 10) {
                return nullptr;
            }
            for (std::size_t i = 2; i < 10; ++i) {
                const int d = HexDigit(value[i]);
                if (d < 0) {
                    return nullptr;
                }
                // Eight digits of four bits each fill the 32-bit colour exactly, so nothing is
                // shifted out.
                colour = colour * 16 + static_cast<uint32_t>(d);
            }
            transparent = true;
            hasColour = true;
        }
        // The data starts at position 10 whether or not the flag is set. Without the flag the
        // eight characters in between are stepped over unread.
        hex = value.size() > 10 ? value.substr(10) : std::string_view();
        graphic = std::make_unique<TBitmap>();
        break;
    }
    case 'J':
        transparent = value.size() >= 2 && value[1] == '1';
        hex = value.size() > 2 ? value.substr(2) : std::string_view();
        graphic = std::make_unique<TJPEGImage>();
        break;
    case 'I':
        hex = value.substr(1);
        graphic = std::make_unique<TIcon>();
        break;
    case 'M':
        // An enhanced or a placeable Windows metafile, told by its bytes.
        hex = value.substr(1);
        graphic = std::make_unique<TMetafile>();
        break;
    default:
        // Any other letter names no kind.
        return nullptr;
    }
    TMemoryStream stream;
    if (!HexBytes(hex, stream)) {
        return nullptr;
    }
    // Any error the graphic's reader raises is turned into "no picture", and the half-loaded
    // graphic is freed by its owner on the way out.
    try {
        graphic->LoadFromStream(&stream);
    } catch (...) {
        return nullptr;
    }
    if (transparent) {
        graphic->SetTransparent(true);
    }
    // The cast to a bitmap is valid because hasColour is set only in the 'B' branch, which makes a
    // TBitmap.
    if (hasColour) {
        static_cast<TBitmap*>(graphic.get())->SetTransparentColor(static_cast<TColor>(colour));
    }
    return graphic;
}

} // namespace

// ---------------------------------------------------------------------------
// Reading and checking

const std::vector<AnsiString>& TZuroRovaIniReader::Section(const char* name) const {
    // A lasting empty list, so that a reference can be returned when the file has no such section;
    // callers then see the same as for a section without lines. The other references point into
    // Ini, so Ini has to outlive their use.
    static const std::vector<AnsiString> kNone;
    const std::vector<AnsiString>* lines = Ini->FindSection(name);
    return lines ? *lines : kNone;
}

WideString TZuroRovaIniReader::DecodeText(const AnsiString& text, bool utf8) const {
    return utf8 ? Utf8DecodeWide(text) : AnsiToWide(text);
}

Variant TZuroRovaIniReader::ReadValue(const AnsiString& text) {
    Variant value;
    TZuroRovaIniFile::ReadVariant(LocaleFreeNumbers, text, ExportTag, Utf8Strings, value);
    return value;
}

void TZuroRovaIniReader::OutOfRange(const char* cause) const {
    // A load without a file name has nothing to name in the message, so the general index error is
    // raised; the cause text appears only in the refusal that names the file.
    if (Ini->GetFileName().IsEmpty()) {
        IndexError();
    }
    throw EInvalidGridOperation(zurorova_detail::LoadRefusal(Ini->GetFileName(), cause));
}

void TZuroRovaIniReader::CheckColumn(int32_t col) const {
    // Also catches keys too large for 32 bits, which the key reader hands over as -1. With a count
    // of 0 every column is refused.
    if (col < 0 || col >= ColCount) {
        OutOfRange("it names a column outside the grid's column count");
    }
}

void TZuroRovaIniReader::CheckRow(int32_t row) const {
    if (row < 0 || row >= RowCount) {
        OutOfRange("it names a row outside the grid's row count");
    }
}

void TZuroRovaIniReader::CheckCell(int32_t col, int32_t row) const {
    CheckColumn(col);
    CheckRow(row);
}

// Reads the keys of a section that carries no values; whatever follows the '=' is ignored. No line
// is passed over here: a key that is not a number, an empty one included, makes StrToInt raise.
// Keys given twice are returned twice, in the file's order.
std::vector<int32_t> TZuroRovaIniReader::ReadFlagKeys(const char* name, bool columns) {
    std::vector<int32_t> keys;
    const std::vector<AnsiString>& lines = Section(name);
    keys.reserve(lines.size());
    for (const AnsiString& text : lines) {
        const std::string_view line = text.view();
        // A line without '=' is taken as a key as a whole.
        const std::size_t eq = line.find('=');
        const int32_t key = StrToInt(
            AnsiString(eq == std::string_view::npos ? std::string_view() : line.substr(0, eq)));
        if (columns) {
            CheckColumn(key);
        } else {
            CheckRow(key);
        }
        keys.push_back(key);
    }
    return keys;
}

namespace {

// Reads the value of a line as its rule says.
void ReadEntryValue(TLoad& load, TRead read, std::string_view value, TEntry& entry) {
    switch (read) {
    case TRead::Flag:
        break;
    case TRead::Integer:
        entry.Number = ScanInteger(value);
        break;
    case TRead::Strict:
        entry.Number = StrToInt(AnsiString(value));
        break;
    case TRead::Typed:
        entry.Value = load.ReadValue(AnsiString(value));
        break;
    case TRead::Utf8Text:
        entry.Wide = load.DecodeText(AnsiString(value), load.Utf8Strings);
        break;
    case TRead::AnsiText:
        entry.Wide = load.DecodeText(AnsiString(value), false);
        break;
    case TRead::Text:
        entry.Text = AnsiString(value);
        break;
    }
}

// A column- or row-keyed section into entries; flag sections convert every
// key strictly, value sections pass over lines not of the key form.
TEntries ReadLineSection(TLoad& load, const char* name, TRead read, bool columns) {
    TEntries entries;
    if (read == TRead::Flag) {
        const std::vector<int32_t> keys = load.ReadFlagKeys(name, columns);
        // Charged before the reserve, so that a section too large for the memory limit is refused
        // before the memory is taken.
        load.Charge(int64_t(keys.size()) * int64_t(sizeof(TEntry)));
        entries.reserve(keys.size());
        for (int32_t key : keys) {
            // The number goes into Col for rows as well as for columns; everything else in the
            // entry stays empty, since the rule itself holds the value.
            entries.push_back(TEntry{key, 0, 0, 0, {}, {}, {}});
        }
        return entries;
    }
    const std::vector<AnsiString>& lines = load.Section(name);
    // Counts every line, including those that are passed over below, so the amount is an upper
    // bound and matches what the reserve takes. Long texts are added afterwards, entry by entry.
    load.Charge(int64_t(lines.size()) * int64_t(sizeof(TEntry)));
    entries.reserve(lines.size());
    for (const AnsiString& text : lines) {
        const std::string_view line = text.view();
        int32_t key = 0;
        std::size_t start = 0;
        if (!SplitNumberKey(line, key, start)) {
            continue;
        }
        if (columns) {
            load.CheckColumn(key);
        } else {
            load.CheckRow(key);
        }
        TEntry& e = entries.emplace_back();
        e.Col = key;
        ReadEntryValue(load, read, line.substr(start), e);
        load.ChargeEntry(e);
    }
    return entries;
}

// Visits each line of the section that has the form "col row=value", after checking both numbers
// against the grid's counts. The value handed over is a view into the line held by Ini, so a
// visitor that keeps it must copy it. The last argument is the number of lines in the section, for
// reserving.
template <class Visit> void ForEachCellLine(TLoad& load, const char* name, Visit visit) {
    const std::vector<AnsiString>& lines = load.Section(name);
    for (const AnsiString& text : lines) {
        const std::string_view line = text.view();
        int32_t col = 0;
        int32_t row = 0;
        std::size_t start = 0;
        if (!SplitCellKey(line, col, row, start)) {
            continue;
        }
        load.CheckCell(col, row);
        visit(col, row, line.substr(start), lines.size());
    }
}

TEntries ReadCellSection(TLoad& load, const char* name, TRead read) {
    TEntries entries;
    ForEachCellLine(load, name,
                    [&](int32_t col, int32_t row, std::string_view value, std::size_t count) {
                        // Memory is charged and reserved at the first usable line, so a section in
                        // which no line has the cell form costs nothing. After that the list
                        // cannot grow beyond count.
                        if (entries.empty()) {
                            load.Charge(int64_t(count) * int64_t(sizeof(TEntry)));
                            entries.reserve(count);
                        }
                        TEntry& e = entries.emplace_back();
                        e.Col = col;
                        e.Row = row;
                        ReadEntryValue(load, read, value, e);
                        load.ChargeEntry(e);
                    });
    return entries;
}

// The canonical decimal text of a number in 0 .. limit - 1, as the font
// loops look keys up; -1 for any other text.
int32_t CanonicalIndex(std::string_view key, int32_t limit) {
    // Ten characters are enough for any 32-bit number and keep n far from overflowing. "0" is
    // accepted, while "07", "-1" and "+7" give -1; with a limit of 5, "4" gives 4 and "5" gives
    // -1. A caller takes -1 as "not one of ours" and passes over it without failing the load.
    if (key.empty() || key.size() > 10 || (key.size() > 1 && key[0] == '0')) {
        return -1;
    }
    int64_t n = 0;
    for (char c : key) {
        if (c < '0' || c > '9') {
            return -1;
        }
        n = n * 10 + (c - '0');
    }
    return n < limit ? static_cast<int32_t>(n) : -1;
}

// Old files: the text of a cell's own section, each line's value followed
// by CR LF.
AnsiString JoinedValues(const std::vector<AnsiString>& lines) {
    std::string joined;
    for (const AnsiString& text : lines) {
        const std::string_view line = text.view();
        const std::size_t eq = line.find('=');
        // The lines "0=Total" and "1=2024" become "Total", CR LF, "2024", CR LF. The last pair
        // stays on here, and ApplyCells takes it off again.
        joined.append(eq == std::string_view::npos ? line : line.substr(eq + 1));
        joined.append("\r\n");
    }
    return AnsiString(std::move(joined));
}

} // namespace

// Reads every section into the reader's own lists and raises on the first thing that cannot be
// accepted, without touching the grid. Sections are appended in rule order and found again by that
// order when they are applied, so this has to run exactly once on a fresh reader and before any of
// the Apply methods.
void TZuroRovaIniReader::Check() {
    // Columns.
    for (const TColumnRule& rule : ColumnRules(WriterVersion)) {
        ColumnSections.push_back(ReadLineSection(*this, rule.Name, rule.Read, true));
    }
    for (int variant = 0; variant < 2; ++variant) {
        for (int s = 0; s < 6; ++s) {
            const std::vector<AnsiString>& lines = Section(kFontSections[variant][s]);
            for (const AnsiString& text : lines) {
                const std::string_view line = text.view();
                const std::size_t eq = line.find('=');
                // Unlike in the other column sections, a key that is out of range or not in plain
                // decimal form is skipped here and does not stop the load.
                const int32_t index = CanonicalIndex(
                    eq == std::string_view::npos ? line : line.substr(0, eq), ColCount);
                if (index >= 0) {
                    // Charged before the insertion, and also for a repeated key that is then not
                    // inserted; the total may come out slightly high, not low.
                    Charge(kMapNode + int64_t(line.size()));
                    // The first line of a key is the one read.
                    ColumnFonts[variant][s].emplace(index, AnsiString(eq == std::string_view::npos
                                                                          ? std::string_view()
                                                                          : line.substr(eq + 1)));
                }
            }
        }
    }

    // Rows, merges and row heights.
    for (const TRowRule& rule : kRowRules) {
        RowSections.push_back(ReadLineSection(*this, rule.Name, rule.Read, false));
    }
    ForEachCellLine(*this, "Unions",
                    [&](int32_t col, int32_t row, std::string_view value, std::size_t) {
                        // The value holds the right column and the bottom row. For the line "1 2=3
                        // 5", right is 3 and end is 1; one separating character is stepped over
                        // and bottom is 5. Without a second number bottom reads as 0.
                        std::size_t end = 0;
                        const int32_t right = ScanInteger(value, end);
                        const std::size_t blank = end < value.size() ? end + 1 : value.size();
                        const int32_t bottom = ScanInteger(value.substr(blank));
                        // Spans are 16 bits: a merge reaching further cannot be held.
                        const int64_t lastCol = std::min<int64_t>(right, ColCount - 1);
                        const int64_t lastRow = std::min<int64_t>(bottom, RowCount - 1);
                        // The far corner is first cut back to the grid for this test, so a merge
                        // written past the edge is measured by what the grid has. A difference of
                        // 65535 still passes: columns 0 to 65535 are allowed, 0 to 65536 are not.
                        // The entry keeps the numbers as the file gives them.
                        if (lastCol - col > 65535 || lastRow - row > 65535) {
                            OutOfRange("it merges more than 65,536 columns or rows into one cell");
                        }
                        Charge(sizeof(TEntry));
                        TEntry& e = Unions.emplace_back();
                        e.Col = col;
                        e.Row = row;
                        e.Number = right;
                        e.Number2 = bottom;
                    });
    RowHeights = ReadLineSection(*this, "RowHeights", TRead::Integer, false);

    // Cells.
    if (WriterVersion >= 23000) {
        for (const TCellRule& rule : ValueRules(WriterVersion)) {
            CellSections.push_back(ReadCellSection(*this, rule.Name, rule.Read));
        }
    } else {
        // One section per cell, named by its column and row; only the cells
        // inside the counts are read, as a walk over the counts would.
        for (const TZuroRovaIniFile::TSection* section : Ini->GetSections()) {
            const std::string_view name = section->Name.view();
            const std::size_t blank = name.find(' ');
            if (blank == std::string_view::npos) {
                continue;
            }
            // Both halves must be plain decimal numbers inside the counts. Other section names
            // with a blank in them fail this and are left alone, as they need not be cells at all.
            const int32_t col = CanonicalIndex(name.substr(0, blank), ColCount);
            const int32_t row = CanonicalIndex(name.substr(blank + 1), RowCount);
            if (col < 0 || row < 0) {
                continue;
            }
            // A section without lines makes no entry. ApplyCells depends on this: each stored text
            // then ends with at least one CR LF that can be cut off.
            if (section->Lines.empty()) {
                continue;
            }
            TEntry& e = OldCells.emplace_back();
            e.Col = col;
            e.Row = row;
            e.Text = JoinedValues(section->Lines);
            ChargeEntry(e);
        }
        // A name given twice is read once, by its first section.
        std::stable_sort(OldCells.begin(), OldCells.end(), [](const TEntry& a, const TEntry& b) {
            return a.Col != b.Col ? a.Col < b.Col : a.Row < b.Row;
        });
        OldCells.erase(std::unique(OldCells.begin(), OldCells.end(),
                                   [](const TEntry& a, const TEntry& b) {
                                       return a.Col == b.Col && a.Row == b.Row;
                                   }),
                       OldCells.end());
    }
    ForEachCellLine(*this, "Graphic",
                    [&](int32_t col, int32_t row, std::string_view value, std::size_t) {
                        Charge(sizeof(TPictureEntry));
                        TPictureEntry& e = Pictures.emplace_back();
                        e.Col = col;
                        e.Row = row;
                        // Decoded now, but a picture that does not load still makes an entry, with
                        // no graphic in it. ApplyCells needs that entry to take away a picture set
                        // by an earlier line of the same cell.
                        e.Graphic = DecodePicture(value);
                    });
    // These lists go behind those of the value rules, if there are any, and ApplyCells walks them
    // in the same sequence.
    for (const TCellRule& rule : CellRules(WriterVersion)) {
        CellSections.push_back(ReadCellSection(*this, rule.Name, rule.Read));
    }
    const char* const borderSections[2] = {"OuterBorders", "InnerBorders"};
    for (int b = 0; b < 2; ++b) {
        ForEachCellLine(*this, borderSections[b],
                        [&](int32_t col, int32_t row, std::string_view value, std::size_t) {
                            Charge(sizeof(TBorderEntry));
                            TBorderEntry& e = Borders[b].emplace_back();
                            e.Col = col;
                            e.Row = row;
                            // From 23300 a border has four widths and eight colours; before that
                            // it has one colour and one width. The entry remembers which form it
                            // was read in.
                            e.TwelveNumbers = WriterVersion >= 23300;
                            const int n = e.TwelveNumbers ? 12 : 2;
                            std::size_t pos = 0;
                            for (int k = 0; k < n; ++k) {
                                std::size_t end = 0;
                                e.Numbers[k] = ScanInteger(value.substr(pos), end);
                                // Steps over the number and one separator, but not past the end,
                                // where substr would raise. Numbers missing from a short value
                                // read as 0: with "1 2" the position goes from 0 to 2 to 3, and
                                // all later scans find empty text.
                                pos = std::min(value.size(), pos + end + 1);
                            }
                        });
    }

    HiddenCols = ReadFlagKeys("Col.Visible", true);
    HiddenRows = ReadFlagKeys("Row.Visible", false);
    // Has to stay last, as it counts the cells, columns and rows named in all the lists filled
    // above, the hidden ones included. A load that would need too much memory is thus still
    // refused before the grid changes.
    ChargeObjects();
}

// ---------------------------------------------------------------------------
// What the load costs

namespace {

// A block of the allocator holding n bytes: 16-byte steps with a word of
// its own.
constexpr int64_t HeapBlock(int64_t n) {
    // Adds the 8 bytes of the allocator's word and rounds up to 16: 24 bytes take a block of 32,
    // and 25 bytes already take 48.
    return (n + 8 + 15) / 16 * 16;
}

// An 8-bit or UTF-16 text beyond what fits inside its string.
int64_t TextHeap(int64_t units, int64_t unitBytes) {
    // Up to 15 bytes of text are taken to lie inside the string object and cost nothing extra;
    // longer texts pay for a block that also holds the terminator. Seven UTF-16 units are 14 bytes
    // and free, eight are 16 bytes and cost HeapBlock(18), which is 32.
    return units * unitBytes > 15 ? HeapBlock((units + 1) * unitBytes) : 0;
}

// A grid line object as a line collection holds it: the object, its pointer
// and its share of the lookup.
template <class T> constexpr int64_t kLineHeap = HeapBlock(sizeof(T)) + int64_t(sizeof(void*)) + 32;

// The distinct keys of a list, sorted in place.
int64_t DistinctCount(std::vector<uint64_t>& keys) {
    std::sort(keys.begin(), keys.end());
    // Only the count is of use afterwards: what lies behind the distinct keys is left over from
    // the removal, so the caller clears the list before using it again.
    return std::unique(keys.begin(), keys.end()) - keys.begin();
}

// Puts the column into the upper and the row into the lower 32 bits, so two cells have equal keys
// only when both numbers agree. Column 2, row 5 gives 0x0000000200000005. The step through
// uint32_t keeps a sign from spreading into the other half.
uint64_t CellKey(int32_t col, int32_t row) {
    return (uint64_t(uint32_t(col)) << 32) | uint32_t(row);
}

} // namespace

void TZuroRovaIniReader::Charge(int64_t bytes) {
    // Held is a running total for the whole load and is compared with the ceiling at every step.
    // Callers charge an estimate before they take memory where they can, so the refusal comes
    // before the allocation.
    Held += bytes;
    zurorova_detail::CheckLoadMemory(Ini->GetFileName(), Held, Ceiling);
}

void TZuroRovaIniReader::ChargeText() {
    // The file's bytes were held while its lines were made.
    int64_t bytes = Ini->SourceBytes();
    for (const TZuroRovaIniFile::TSection* section : Ini->GetSections()) {
        // Each section pays for its block, a tree node, a long name and the string objects of its
        // lines by capacity, not by count, since the unused places are held too. Only lines too
        // long to fit inside their string add a block of their own.
        bytes += HeapBlock(sizeof(TZuroRovaIniFile::TSection)) + kMapNode +
                 TextHeap(section->Name.Length(), 1) +
                 int64_t(section->Lines.capacity() * sizeof(AnsiString));
        for (const AnsiString& line : section->Lines) {
            bytes += TextHeap(line.Length(), 1);
        }
    }
    Charge(bytes);
}

void TZuroRovaIniReader::ChargeEntry(const TEntry& entry) {
    // Texts are paid twice: in the entry and in the cell that gets a copy;
    // a text value once, as the cell's copy shares the entry's body.
    int64_t text = 0;
    if (entry.Value.VType() == varString || entry.Value.VType() == varOleStr) {
        text += zurorova_detail::WideTextHeap(entry.Value.AsString().Length());
    }
    // For example, ten UTF-16 units are 20 bytes, need a block of 32 and are charged as 64.
    text += 2 * TextHeap(entry.Wide.Length(), 2) + 2 * TextHeap(entry.Text.Length(), 1);
    Charge(text);
}

// Estimates the objects that applying the entries will create. A cell named in five sections
// becomes one cell, so the keys of all lists are gathered and only the distinct ones are paid for.
void TZuroRovaIniReader::ChargeObjects() {
    std::vector<uint64_t> keys;
    // Runs one gathering step over the shared key list. The list itself is charged while it is in
    // use and taken off again afterwards, so only the peak is tested against the ceiling and Held
    // ends where it began. The charge comes after the gathering because the capacity is known only
    // then.
    const auto count = [&](auto&& gather) {
        keys.clear();
        gather();
        Charge(int64_t(keys.capacity() * sizeof(uint64_t)));
        const int64_t n = DistinctCount(keys);
        Held -= int64_t(keys.capacity() * sizeof(uint64_t));
        return n;
    };
    const int64_t cells = count([&] {
        for (const TEntries& section : CellSections) {
            for (const TEntry& e : section) {
                keys.push_back(CellKey(e.Col, e.Row));
            }
        }
        // Merges count as cells too, as does the text of the old per-cell sections, which is empty
        // for newer files.
        for (const TEntries* list : {&OldCells, &Unions}) {
            for (const TEntry& e : *list) {
                keys.push_back(CellKey(e.Col, e.Row));
            }
        }
        for (const TPictureEntry& e : Pictures) {
            keys.push_back(CellKey(e.Col, e.Row));
        }
        for (const std::vector<TBorderEntry>& list : Borders) {
            for (const TBorderEntry& e : list) {
                keys.push_back(CellKey(e.Col, e.Row));
            }
        }
    });
    const int64_t columns = count([&] {
        // Includes the columns that appear only under Col.Width, for which no column object is
        // made; the estimate is on the high side for them.
        for (const TEntries& section : ColumnSections) {
            for (const TEntry& e : section) {
                keys.push_back(uint32_t(e.Col));
            }
        }
        for (const auto& variant : ColumnFonts) {
            for (const TFontSection& section : variant) {
                for (const auto& [key, value] : section) {
                    keys.push_back(uint32_t(key));
                }
            }
        }
        for (const int32_t col : HiddenCols) {
            keys.push_back(uint32_t(col));
        }
    });
    // RowHeights is left out on purpose: ApplyRows hands those numbers to the base grid instead of
    // to row objects.
    const int64_t rows = count([&] {
        for (const TEntries& section : RowSections) {
            for (const TEntry& e : section) {
                keys.push_back(uint32_t(e.Col));
            }
        }
        for (const int32_t row : HiddenRows) {
            keys.push_back(uint32_t(row));
        }
    });
    Charge(cells * kCellHeap + columns * kLineHeap<TZuroRovaColumn> +
           rows * kLineHeap<TZuroRovaRow>);
}

// ---------------------------------------------------------------------------
// Applying

void TZuroRovaIniReader::ApplyColumns() {
    // Built anew from the same version as in Check, so that rule r belongs to ColumnSections[r].
    const std::vector<TColumnRule> rules = ColumnRules(WriterVersion);
    for (std::size_t r = 0; r < rules.size(); ++r) {
        for (const TEntry& e : ColumnSections[r]) {
            // Only Col.Width has no function. Its number is limited to 0 to 65535, so -5 becomes 0
            // and 70000 becomes 65535, and it goes to the base class by name, past the grid's own
            // version of the method.
            if (rules[r].Apply) {
                rules[r].Apply(*this, Grid->GetAbsoluteCols(e.Col), e);
            } else {
                // Col.Width: the base's width of the column, no object made.
                Grid->TCustomGrid::SetColWidths(e.Col, std::clamp(e.Number, 0, 65535));
            }
        }
    }
    // The six font sections of a column are brought together here: the keys of all six are merged
    // into one sorted list without repeats, and each column in it gets one complete font.
    for (int variant = 0; variant < 2; ++variant) {
        std::vector<int32_t> keys;
        for (const TFontSection& section : ColumnFonts[variant]) {
            for (const auto& [key, value] : section) {
                keys.push_back(key);
            }
        }
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        const TFontSection* s = ColumnFonts[variant];
        // Looks an attribute up for one column. Both a missing entry and text that is not a number
        // give the fallback, so a bad font number here does not stop the load the way it does in
        // the strictly read cell sections.
        const auto integer = [&](int section, int32_t key, int fallback) {
            const auto it = s[section].find(key);
            return it == s[section].end() ? fallback : StrToIntDef(it->second, fallback);
        };
        for (int32_t key : keys) {
            TFont font;
            // Every attribute starts from the grid's font, and those without an entry stay that
            // way. The grid's own font therefore has to be loaded before the columns. A column
            // with only a size entry gets the grid's name, style and colour with its own size.
            font.Assign(Grid->GetFont());
            const auto name = s[0].find(key);
            font.SetName(name == s[0].end() ? Grid->GetFont()->GetName() : name->second);
            const int pitch = integer(1, key, font.GetPitch());
            if (InRange(pitch, fpDefault, fpFixed)) {
                font.SetPitch(static_cast<TFontPitch>(pitch));
            }
            font.SetCharset(static_cast<uint8_t>(integer(2, key, font.GetCharset())));
            font.SetSize(integer(3, key, font.GetSize()));
            // The fallback is turned into bits and back, so that a missing entry gives the same
            // style again.
            font.SetStyle(StyleFromBits(integer(4, key, StyleBits(font.GetStyle()))));
            font.SetColor(integer(5, key, font.GetColor()));
            Grid->GetAbsoluteCols(key)->SetFont(variant == 1, font);
        }
    }
}

void TZuroRovaIniReader::ApplyRows() {
    for (std::size_t r = 0; r < std::size(kRowRules); ++r) {
        for (const TEntry& e : RowSections[r]) {
            // The Col field holds the row here, as the row sections were read with a single key.
            kRowRules[r].Apply(*this, Grid->GetAbsoluteRows(e.Col), e);
        }
    }
    for (const TEntry& e : Unions) {
        // The arguments are the first column and row, then the last column and row, in the order
        // the file lists the merges.
        Grid->DoMergeAbsolute(e.Col, e.Row, e.Number, e.Number2);
    }
    for (const TEntry& e : RowHeights) {
        // Limited and passed to the base class in the same way as the column widths, so that no
        // row object is needed for a height alone.
        Grid->TCustomGrid::SetRowHeights(e.Col, std::clamp(e.Number, 0, 65535));
    }
}

void TZuroRovaIniReader::ApplyCells() {
    // One index runs through both groups of rules. It has to advance once per rule, also when a
    // rule's list is empty, or every later rule would be given another section's entries.
    std::size_t section = 0;
    if (WriterVersion >= 23000) {
        for (const TCellRule& rule : ValueRules(WriterVersion)) {
            for (const TEntry& e : CellSections[section]) {
                rule.Apply(*this, Grid->GetAbsoluteCells(e.Col, e.Row), e);
            }
            ++section;
        }
    } else {
        for (const TEntry& e : OldCells) {
            TZuroRovaCell* cell = Grid->GetAbsoluteCells(e.Col, e.Row);
            const std::string_view text = e.Text.view();
            // Cuts off the CR LF that JoinedValues put behind the last line; breaks between the
            // lines stay in the text. The subtraction cannot go below zero, because sections
            // without lines made no entry.
            const std::string_view body = text.substr(0, text.size() - 2);
            // A leading '=' marks a formula, which is stored without it: "=A1+B1" becomes the
            // formula "A1+B1". Anything else is stored as a text value, digits included.
            if (!body.empty() && body[0] == '=') {
                cell->WriteFFormula(AnsiToWide(AnsiString(body.substr(1))));
            } else {
                cell->Value = Variant(AnsiString(body));
            }
        }
    }
    for (TPictureEntry& e : Pictures) {
        TZuroRovaCell* cell = Grid->GetAbsoluteCells(e.Col, e.Row);
        // The entry keeps the ownership of its graphic and passes only a pointer. In the other
        // branch a cell that has no picture gives null and is left as it is, so that a failed
        // picture does not create an empty one.
        if (e.Graphic) {
            cell->GetPicture()->SetGraphic(e.Graphic.get());
        } else if (TPicture* picture = cell->ReadFPicture()) {
            // A later line of the cell that does not load leaves no picture.
            picture->SetGraphic(nullptr);
        }
    }
    // Applied after the values and pictures, with the index carried on from the lists above; for
    // old files it starts at 0 here, as they have no value lists.
    for (const TCellRule& rule : CellRules(WriterVersion)) {
        for (const TEntry& e : CellSections[section]) {
            rule.Apply(*this, Grid->GetAbsoluteCells(e.Col, e.Row), e);
        }
        ++section;
    }
    for (int b = 0; b < 2; ++b) {
        for (const TBorderEntry& e : Borders[b]) {
            TZuroRovaCell* cell = Grid->GetAbsoluteCells(e.Col, e.Row);
            // The index follows the section names in Check: 0 is the outer border, 1 the inner.
            // The cast gives both branches one pointer type, so the code below serves either
            // border.
            TZuroRovaCellInnerBorder* border =
                b == 0 ? static_cast<TZuroRovaCellInnerBorder*>(cell->GetOuterBorder())
                       : cell->GetInnerBorder();
            const int32_t* n = e.Numbers;
            const auto width = [](int32_t v) { return static_cast<uint8_t>(v); };
            if (!e.TwelveNumbers) {
                // In the older form the colour comes first and the width second, the reverse of
                // the longer form, where the widths lead.
                border->SetColor(n[0]);
                border->SetWidth(width(n[1]));
                continue;
            }
            // The first four numbers are the widths of left, top, right and bottom, the next four
            // the colours of the same sides in the same order, and the last four the colours of
            // the corners. Check fills the numbers in the order of the file, so these positions
            // are part of the file's form.
            border->SetWidthLeft(width(n[0]));
            border->SetWidthTop(width(n[1]));
            border->SetWidthRight(width(n[2]));
            border->SetWidthBottom(width(n[3]));
            border->SetColorLeft(n[4]);
            border->SetColorTop(n[5]);
            border->SetColorRight(n[6]);
            border->SetColorBottom(n[7]);
            border->SetColorTopLeft(n[8]);
            border->SetColorTopRight(n[9]);
            border->SetColorBottomLeft(n[10]);
            border->SetColorBottomRight(n[11]);
        }
    }
}

// The keys were checked against the counts when they were read, and a key given twice only hides
// the same column or row again. Columns and rows that are not listed are left as they are; nothing
// here makes one visible.
void TZuroRovaIniReader::ApplyHiding() {
    for (int32_t col : HiddenCols) {
        Grid->GetAbsoluteCols(col)->SetVisible(false);
    }
    for (int32_t row : HiddenRows) {
        Grid->GetAbsoluteRows(row)->SetVisible(false);
    }
}
