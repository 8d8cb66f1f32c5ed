// One sheet of a spreadsheet file into the grid, read through an outside
// spreadsheet application driven by late-bound calls: values, formulas,
// number formats, merged areas, alignments, fonts, fills, borders, widths,
// heights, frozen panes, comments and pictures.

#include "ZuroRovaImport.h"
#include "ZuroRovaA1.h"
#include "ZuroRovaCalc.h"
#include "ZuroRovaValues.h"
#include "ZuroRova_p.h"

#include "platform/gui/Clipbrd.h"
#include "platform/gui/Windows.h"
#include "platform/rtl/ComObj.h"
#include "platform/rtl/Dialogs.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/MemoryCeiling.h"
#include "platform/rtl/SysFormat.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cwctype>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

using namespace zurorova_detail;

namespace zurorova_detail {

int PointsToPixelsX(const TZuroRova& grid, double points) {
    return static_cast<int>(std::lround(points / PixelsToPointsX(grid, 1)));
}

int PointsToPixelsY(const TZuroRova& grid, double points) {
    return static_cast<int>(std::lround(points / PixelsToPointsY(grid, 1)));
}

void SplitRangeAddress(const WideString& address, int32_t& c1, int32_t& r1, int32_t& c2,
                       int32_t& r2) {
    const int colon = address.Pos(u":");
    const WideString first = colon == 0 ? address : address.SubString(1, colon - 1);
    const WideString second =
        colon == 0 ? address : address.SubString(colon + 1, address.Length() - colon);
    if (!SplitA1Name(first, c1, r1) || !SplitA1Name(second, c2, r2)) {
        throw Exception("The used range's address cannot be read");
    }
}

bool IsNamedNumberFormat(const WideString& format) {
    const std::u16string& s = format.u16();
    if (s.empty() || !std::iswupper(static_cast<wint_t>(s[0]))) {
        return false;
    }
    return std::all_of(s.begin() + 1, s.end(), [](char16_t ch) {
        return ch == u' ' || std::iswlower(static_cast<wint_t>(ch));
    });
}

namespace {

void ReplaceAll(std::u16string& text, const std::u16string& from, const std::u16string& to) {
    for (std::size_t at = text.find(from); at != std::u16string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

} // namespace

void NumberFormatToInvariant(WideString& format) {
    const char16_t dec = static_cast<unsigned char>(FormatSettings.DecimalSeparator);
    const char16_t tho = static_cast<unsigned char>(FormatSettings.ThousandSeparator);
    for (char16_t& ch : format.u16()) {
        if (ch == dec) {
            ch = u'.';
        } else if (ch == tho) {
            ch = u',';
        }
    }
}

WideString PlainNumberFormat(const WideString& format) {
    std::u16string s = format.u16();
    ReplaceAll(s, u"_)", u" ");
    ReplaceAll(s, u"_(", u" ");
    ReplaceAll(s, u"??", u"  ");
    ReplaceAll(s, u"[Red]", u"");
    return WideString(std::move(s));
}

bool HasFill(const WideString& plain) {
    return plain.u16().find(u"* ") != std::u16string::npos;
}

WideString FillNumberFormat(const WideString& plain, const WideString& shown, double value) {
    const std::u16string& s = plain.u16();
    for (int i = 0; i <= 17; ++i) {
        std::u16string candidate = s;
        ReplaceAll(candidate, u"* ", std::u16string(static_cast<std::size_t>(i), u' '));
        if (FormatFloatValue(WideString(candidate), value) == shown) {
            return WideString(candidate);
        }
    }
    return plain;
}

bool MatchDateFormat(const WideString& format, double value, const WideString& shown,
                     WideString& result) {
    const AnsiString ansi = WideToAnsi(format);
    const std::string text(ansi.c_str(), static_cast<std::size_t>(ansi.Length()));
    std::string letters;
    for (char ch : text) {
        if (std::isalpha(static_cast<unsigned char>(ch)) && letters.find(ch) == std::string::npos) {
            letters += ch;
        }
    }
    // 3^n trials; a format of more than 12 distinct letters is no date's.
    if (letters.size() > 12) {
        return false;
    }
    static const char kDmy[] = {'d', 'm', 'y'};
    std::vector<int> digit(letters.size(), 0);
    for (;;) {
        std::string candidate = text;
        for (char& ch : candidate) {
            const std::size_t i = letters.find(ch);
            if (i != std::string::npos && std::isalpha(static_cast<unsigned char>(ch))) {
                ch = kDmy[digit[i]];
            }
        }
        if (AnsiToWide(FormatDateTime(AnsiString(candidate.c_str()), value)) == shown) {
            result = AnsiToWide(AnsiString(candidate.c_str()));
            return true;
        }
        // Counting order: the last letter changes fastest.
        std::size_t k = digit.size();
        while (k > 0 && digit[k - 1] == 2) {
            digit[k - 1] = 0;
            --k;
        }
        if (k == 0) {
            return false;
        }
        ++digit[k - 1];
    }
}

void FormulaToLocale(WideString& formula) {
    bool quoted = false;
    for (char16_t& ch : formula.u16()) {
        if (ch == u'"') {
            quoted = !quoted;
        } else if (!quoted && ch == u',') {
            ch = static_cast<unsigned char>(FormatSettings.ListSeparator);
        } else if (!quoted && ch == u'.') {
            ch = static_cast<unsigned char>(FormatSettings.DecimalSeparator);
        }
    }
}

bool IsFormulaText(const WideString& formula, const Variant& value) {
    if (formula.Length() == 0 || formula.u16()[0] != u'=') {
        return false;
    }
    return !(value.VType() == varOleStr && value.OleText() == formula);
}

} // namespace zurorova_detail

namespace {

const char kProgId[] = "Excel.Application";
// The largest line count the grid takes.
constexpr int64_t kMaxGridLines = 134217725;
// What the grid spends on one cell it makes (the cell, its places in the
// collections and the import's note of it), and on one column or row.
constexpr uint64_t kGridCellCost = sizeof(TZuroRovaCell) + 96;
constexpr uint64_t kGridLineCost = 64;

constexpr int kLineNone = -4142;

// The seven font attributes in the order the cell pass reads them.
enum { fColor, fName, fSize, fBold, fItalic, fUnderline, fStrike, fCount };
const char* const kFontMembers[fCount] = {"Color",  "Name",      "Size",         "Bold",
                                          "Italic", "Underline", "Strikethrough"};

bool MapHorizontal(const Variant& v, TZuroRovaHorizontalAlignment& out) {
    if (v.IsNull() || v.IsEmpty()) {
        return false;
    }
    switch (v.AsInt()) {
    case 1:
    case 5:
        out = haGeneral;
        return true;
    case -4131:
    case -4130:
        out = haLeft;
        return true;
    case -4108:
    case -4117:
    case 7:
        out = haCenter;
        return true;
    case -4152:
        out = haRight;
        return true;
    default:
        return false;
    }
}

bool MapVertical(const Variant& v, TTextLayout& out) {
    if (v.IsNull() || v.IsEmpty()) {
        return false;
    }
    switch (v.AsInt()) {
    case -4160:
    case -4130:
        out = tlTop;
        return true;
    case -4108:
    case -4117:
        out = tlCenter;
        return true;
    case -4107:
        out = tlBottom;
        return true;
    default:
        return false;
    }
}

// The grid width of an application border weight; 0 for none of the four.
int WeightWidth(int weight) {
    switch (weight) {
    case 1:
    case 2:
        return 1;
    case -4138:
        return 2;
    case 4:
        return 3;
    default:
        return 0;
    }
}

// The text of a Variant the application answered as a 16-bit or 8-bit text.
WideString WideOf(const Variant& v) {
    if (v.VType() == varOleStr) {
        return v.TextValue();
    }
    return AnsiToWide(v.AsString());
}

// Every LF not already after a CR becomes CR LF.
WideString ToCrLf(const WideString& text) {
    std::u16string out;
    const std::u16string& s = text.u16();
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == u'\n' && (i == 0 || s[i - 1] != u'\r')) {
            out += u'\r';
        }
        out += s[i];
    }
    return WideString(std::move(out));
}

bool Uniform(const Variant& v) {
    return !v.IsNull();
}

} // namespace

namespace {
// The budget refusal, told apart from the application's failures.
class EImportBudget : public Exception {
public:
    using Exception::Exception;
};
} // namespace

struct TZuroRovaExcelImport::TJob {
    TZuroRova& grid;
    Variant app;
    Variant sheet;
    Variant used;
    Variant formulas;
    Variant values;
    // The positions the sheet holds anything at, when the application tells
    // them: visited instead of every position of the used range, column by
    // column, each with the run along its row whose values and formulas
    // came in one answer.
    struct TRun {
        int row = 0, first = 0, last = 0;
        Variant values, formulas;
    };
    struct TPosition {
        int c = 0, r = 0;
        std::size_t run = 0;
    };
    bool sparse = false;
    std::vector<TRun> runs;
    std::vector<TPosition> positions;
    const TRun* current = nullptr;
    bool formulasFailed = false;
    bool controlsDisabled = false;
    bool stop = false;
    bool hasComments = false;
    int SH = 0;
    int32_t c1 = 1, r1 = 1, c2 = 1, r2 = 1;
    int64_t step = 0;
    int64_t totalSteps = 0;

    // Answers over the used range.
    Variant uFormat, uMerge, uHorizontal, uVertical, uInterior, uLineStyle, uWeight, uRowHeight;
    Variant uFont[fCount];
    // Answers of the current sheet column, read where the used range's was Null.
    Variant cFormat, cMerge, cHorizontal, cVertical, cColorIndex, cLineStyle, cWeight;
    Variant cFont[fCount];

    explicit TJob(TZuroRova& g) : grid(g) {}

    void Progress() {
        grid.ImportProgress(static_cast<int32_t>(std::min<int64_t>(step, INT32_MAX)),
                            static_cast<int32_t>(std::min<int64_t>(totalSteps, INT32_MAX)), stop);
    }

    Variant Cells(int r, int c) const { return sheet.OlePropertyGet("Cells", r, c); }

    // The element of an answer over the used range for a sheet position.
    const Variant& Element(const Variant& answer, int r, int c) const {
        if (!answer.IsArray()) {
            return answer;
        }
        if (sparse) {
            return answer.ArrayItem(c - current->first + 1);
        }
        // Row by row, the column running fastest.
        return answer.ArrayItem((r - r1) * (c2 - c1 + 1) + (c - c1) + 1);
    }

    // An answer over the used range is one value or an array of its shape.
    void CheckShape(const Variant& answer) const {
        if (answer.IsArray() &&
            (VarArrayDimCount(answer) != 2 || VarArrayLowBound(answer, 1) != 1 ||
             VarArrayHighBound(answer, 1) != r2 - r1 + 1 || VarArrayLowBound(answer, 2) != 1 ||
             VarArrayHighBound(answer, 2) != c2 - c1 + 1)) {
            throw Exception("The used range's values do not fit its address");
        }
    }

    void OpenSheet(const AnsiString& path, const Variant& which) {
        app.OlePropertySet("DisplayAlerts", false);
        app.OlePropertyGet("WorkBooks").OleProcedure("Open", Variant::ByRef(Variant(path)));
        if (which.IsNull()) {
            sheet = app.OlePropertyGet("ActiveSheet");
        } else if (which.VType() == varString) {
            const Variant name(AnsiToWide(which.AsString()));
            sheet = app.OlePropertyGet("Sheets", Variant::ByRef(name));
        } else {
            const Variant index(which.AsInt());
            sheet = app.OlePropertyGet("Sheets", Variant::ByRef(index));
        }
        used = sheet.OlePropertyGet("UsedRange");
        SplitRangeAddress(WideOf(used.OlePropertyGet("Address", false, false)), c1, r1, c2, r2);
        // A whole-rows address names no column.
        if (c1 == 0) {
            c1 = 1;
        }
        if (c2 == 0) {
            c2 = 256;
        }
    }

    // The used range must be one the grid holds.
    bool Fits() const {
        if (c1 < 1 || r1 < 1 || c2 < c1 || r2 < r1) {
            return false;
        }
        const int sh = grid.GetSpreadsheetHeaders() ? 1 : 0;
        return sh + int64_t{c2} <= kMaxGridLines && sh + int64_t{r2} <= kMaxGridLines;
    }

    // Asks where the sheet holds anything. An application that cannot tell
    // leaves every position of the used range to be visited.
    void FindStored() {
        Variant answer;
        try {
            answer = used.OlePropertyGet("StoredCells");
        } catch (const Exception&) {
            return;
        }
        if (!answer.IsArray()) {
            // 0: the sheet holds nothing.
            sparse = !answer.IsEmpty() && !answer.IsNull() && answer.AsInt() == 0;
            positionCount = 0;
            return;
        }
        if (VarArrayDimCount(answer) != 2 || VarArrayLowBound(answer, 1) != 1 ||
            VarArrayLowBound(answer, 2) != 1 || VarArrayHighBound(answer, 2) != 3) {
            throw Exception("The sheet's stored cells cannot be read");
        }
        const int n = VarArrayHighBound(answer, 1);
        runs.reserve(static_cast<std::size_t>(std::max(n, 0)));
        int64_t count = 0;
        for (int i = 1; i <= n; ++i) {
            TRun run;
            run.row = answer.GetElement(i, 1).AsInt();
            run.first = answer.GetElement(i, 2).AsInt();
            run.last = answer.GetElement(i, 3).AsInt();
            if (run.row < r1 || run.row > r2 || run.first < c1 || run.last > c2 ||
                run.last < run.first) {
                throw Exception("The sheet's stored cells lie outside its used range");
            }
            count += run.last - run.first + 1;
            runs.push_back(std::move(run));
        }
        sparse = true;
        // Refused before the positions are listed: the budget says whether
        // they may be.
        positionCount = count;
    }

    int64_t positionCount = -1;

    // The ceiling of this import, the machine's as it started.
    uint64_t ceiling = 0;

    [[noreturn]] void RefuseBudget(const AnsiString& path, uint64_t need) const {
        throw EImportBudget(
            LoadMemoryRefusal(path, static_cast<int64_t>(std::min<uint64_t>(need, INT64_MAX)),
                              static_cast<int64_t>(ceiling)));
    }

    // What the grid will spend on its cells and lines, against the import's
    // ceiling, before anything of the grid changes or a position is listed.
    uint64_t CheckBudget(const AnsiString& path) const {
        const uint64_t visited =
            sparse ? static_cast<uint64_t>(std::max<int64_t>(positionCount, 0))
                   : static_cast<uint64_t>((int64_t{c2} - c1 + 1) * (int64_t{r2} - r1 + 1));
        const uint64_t lines = static_cast<uint64_t>(c2) + static_cast<uint64_t>(r2);
        // Both stay far below 2^64: at most 2^54 positions and 2^28 lines.
        const uint64_t cost = visited * kGridCellCost + lines * kGridLineCost;
        if (cost > ceiling) {
            RefuseBudget(path, cost);
        }
        return cost;
    }

    // Adds what the cells' texts will take to the cells' cost. A text value
    // is a body the application may hand to a thousand cells: the cells
    // share it (and the one copy with CR before each LF made of it), so it
    // is charged once, by the identity of its body, with room for those
    // CRs. A formula is compiled into each cell of its own, so each is
    // charged in full; a formula answer that repeats the cell's text is no
    // formula. Refused as soon as the sum passes the budget, before the
    // grid changes.
    void CheckTexts(const AnsiString& path, uint64_t cost) const {
        const auto add = [&](std::size_t units, std::size_t breaks) {
            cost += static_cast<uint64_t>(
                WideTextHeap(static_cast<int64_t>(units) + static_cast<int64_t>(breaks)));
            if (cost > ceiling) {
                RefuseBudget(path, cost);
            }
        };
        const auto breaks = [](auto view) {
            return static_cast<std::size_t>(std::count(view.begin(), view.end(), '\n'));
        };
        std::unordered_set<const void*> charged;
        const auto value = [&](const Variant& v) {
            if (v.VType() == varOleStr && charged.insert(&v.OleText()).second) {
                add(v.OleText().u16().size(), breaks(v.OleText().view()));
            } else if (v.VType() == varString && charged.insert(&v.StringText()).second) {
                add(v.StringText().size(), breaks(v.StringText().view()));
            }
        };
        const auto formula = [&](const Variant& f, const Variant& v) {
            if (f.VType() == varOleStr) {
                const WideString& text = f.OleText();
                if (text.u16().rfind(u'=', 0) == 0 &&
                    !(v.VType() == varOleStr && (&v.OleText() == &text || v.OleText() == text))) {
                    add(text.u16().size(), breaks(text.view()));
                }
            } else if (f.VType() == varString && f.StringText().view().rfind('=', 0) == 0) {
                add(f.StringText().size(), breaks(f.StringText().view()));
            }
        };
        // The element i of an answer, the answer itself when it is one value.
        const auto item = [](const Variant& answer, int i) -> const Variant& {
            static const Variant none = Variant();
            if (!answer.IsArray()) {
                return i == 1 ? answer : none;
            }
            return i <= answer.ArrayHigh() ? answer.ArrayItem(i) : none;
        };
        const auto count = [](const Variant& answer) {
            return answer.IsArray() ? answer.ArrayHigh() : 1;
        };
        // The values first, so that a refusal comes before the formulas are
        // measured: where a cell has no formula they repeat its text.
        const auto chargeAll = [&](const Variant& values, const Variant& formulas,
                                   bool formulasOnly) {
            for (int i = 1; i <= count(formulasOnly ? formulas : values); ++i) {
                if (formulasOnly) {
                    formula(item(formulas, i), item(values, i));
                } else {
                    value(item(values, i));
                }
            }
        };
        for (bool formulasOnly : {false, true}) {
            if (sparse) {
                for (const TRun& run : runs) {
                    chargeAll(run.values, run.formulas, formulasOnly);
                }
            } else {
                chargeAll(values, formulas, formulasOnly);
            }
        }
    }

    // Lists the positions column by column and reads each run's values and
    // formulas in one answer each.
    void ReadRuns() {
        positions.reserve(static_cast<std::size_t>(std::max<int64_t>(positionCount, 0)));
        for (std::size_t i = 0; i < runs.size(); ++i) {
            for (int c = runs[i].first; c <= runs[i].last; ++c) {
                positions.push_back(TPosition{c, runs[i].row, i});
            }
        }
        std::sort(positions.begin(), positions.end(), [](const TPosition& a, const TPosition& b) {
            return a.c != b.c ? a.c < b.c : a.r < b.r;
        });
        for (TRun& run : runs) {
            const Variant range = run.first == run.last
                                      ? Cells(run.row, run.first)
                                      : sheet.OlePropertyGet("Range", Cells(run.row, run.first),
                                                             Cells(run.row, run.last));
            run.values = range.OlePropertyGet("Value");
            if (!formulasFailed) {
                try {
                    run.formulas = range.OlePropertyGet("Formula");
                } catch (const Exception&) {
                    formulasFailed = true;
                }
            }
            const int width = run.last - run.first + 1;
            for (const Variant* answer : {&run.values, &run.formulas}) {
                if (answer->IsArray() &&
                    (VarArrayDimCount(*answer) != 2 || VarArrayHighBound(*answer, 1) != 1 ||
                     VarArrayHighBound(*answer, 2) != width)) {
                    throw Exception("The used range's values do not fit its address");
                }
                if (!answer->IsArray() && width != 1 && !answer->IsEmpty()) {
                    throw Exception("The used range's values do not fit its address");
                }
            }
        }
    }

    void Clear() {
        grid.DisableControls();
        controlsDisabled = true;
        SH = grid.GetSpreadsheetHeaders() ? 1 : 0;
        // Cells leave the formula list before their rows and columns go.
        grid.UsedCells.reset();
        grid.UsedColumns->Clear();
        grid.UsedRows->Clear();
        grid.UsedCells = std::make_unique<TZuroRovaDualCollection>(&grid);
        grid.Format = WideString();
        grid.CellMargins.Left = 2;
        grid.CellMargins.Top = 0;
        grid.CellMargins.Right = 2;
        grid.CellMargins.Bottom = 0;
        grid.SetColCount(SH + c2);
        grid.SetRowCount(SH + r2);
    }

    void Panes() {
        const Variant window = app.OlePropertyGet("ActiveWindow");
        if (window.OlePropertyGet("FreezePanes").AsBool()) {
            grid.SetFixedCols(window.OlePropertyGet("SplitColumn").AsInt() + SH);
            grid.SetFixedRows(window.OlePropertyGet("SplitRow").AsInt() + SH);
        } else {
            grid.SetFixedCols(SH);
            grid.SetFixedRows(SH);
        }
        grid.SetSpreadsheetHeaders(SH != 0);
    }

    void LeftColumns() {
        for (int c = 1; c < c1; ++c) {
            const double w = sheet.OlePropertyGet("Columns", c).OlePropertyGet("Width").AsInt();
            grid.SetColWidths(c + SH - 1, PointsToPixelsX(grid, w));
        }
    }

    // The values and formulas of the positions to visit; the grid is not
    // touched.
    void ReadValues() {
        if (sparse) {
            ReadRuns();
        } else {
            try {
                formulas = used.OlePropertyGet("Formula");
            } catch (const Exception&) {
                formulasFailed = true;
            }
            values = used.OlePropertyGet("Value");
            CheckShape(values);
            if (!formulasFailed) {
                CheckShape(formulas);
            }
        }
    }

    void ReadUsedRange() {
        uFormat = used.OlePropertyGet("NumberFormat");
        uMerge = used.OlePropertyGet("MergeCells");
        uHorizontal = used.OlePropertyGet("HorizontalAlignment");
        uVertical = used.OlePropertyGet("VerticalAlignment");
        const Variant font = used.OlePropertyGet("Font");
        for (int i = 0; i < fCount; ++i) {
            uFont[i] = font.OlePropertyGet(kFontMembers[i]);
        }
        uInterior = used.OlePropertyGet("Interior").OlePropertyGet("Color");
        const Variant borders = used.OlePropertyGet("Borders");
        uLineStyle = borders.OlePropertyGet("LineStyle");
        uWeight = borders.OlePropertyGet("Weight");
        uRowHeight = used.OlePropertyGet("RowHeight");
        hasComments = sheet.OlePropertyGet("Comments").OlePropertyGet("Count").AsInt() > 0;
    }

    void GridAttributes() {
        TFont* font = grid.GetFont();
        if (Uniform(uFont[fName])) {
            font->SetName(WideToAnsi(WideOf(uFont[fName])));
        }
        if (Uniform(uFont[fSize])) {
            font->SetSize(static_cast<int>(std::lround(uFont[fSize].AsDouble())));
        }
        if (Uniform(uFont[fColor])) {
            font->SetColor(static_cast<TColor>(uFont[fColor].AsInt()));
        }
        TFontStyles style = font->GetStyle();
        const auto Style = [&](const Variant& v, TFontStyle s, bool on) {
            if (Uniform(v)) {
                if (on) {
                    style << s;
                } else {
                    style >> s;
                }
            }
        };
        Style(uFont[fBold], fsBold, Uniform(uFont[fBold]) && uFont[fBold].AsBool());
        Style(uFont[fItalic], fsItalic, Uniform(uFont[fItalic]) && uFont[fItalic].AsBool());
        Style(uFont[fStrike], fsStrikeOut, Uniform(uFont[fStrike]) && uFont[fStrike].AsBool());
        Style(uFont[fUnderline], fsUnderline,
              Uniform(uFont[fUnderline]) && uFont[fUnderline].AsInt() != kLineNone);
        font->SetStyle(style);
        // A mixed fill leaves the grid's colour as it is.
        if (Uniform(uInterior)) {
            grid.SetColor(static_cast<TColor>(uInterior.AsInt()));
        }
    }

    void RowHeights() {
        if (uRowHeight.IsNull()) {
            for (int r = r1; r <= r2; ++r) {
                const double h =
                    sheet.OlePropertyGet("Rows", r).OlePropertyGet("RowHeight").AsInt();
                grid.TCustomGrid::SetRowHeights(r + SH - 1, PointsToPixelsY(grid, h));
            }
        } else {
            grid.SetDefaultRowHeight(PointsToPixelsY(grid, uRowHeight.AsInt()));
        }
    }

    void ColumnPass() {
        for (int c = c1; c <= c2 && !stop; ++c) {
            TZuroRovaColumn* g = grid.GetCols(c + SH - 1);
            const Variant column = sheet.OlePropertyGet("Columns", c);
            g->SetWidth(PointsToPixelsX(grid, column.OlePropertyGet("Width").AsInt()));
            const auto Read = [&](const Variant& over, const char* member) {
                return over.IsNull() ? column.OlePropertyGet(member) : Variant();
            };
            cFormat = Read(uFormat, "NumberFormat");
            cMerge = Read(uMerge, "MergeCells");
            cHorizontal = Read(uHorizontal, "HorizontalAlignment");
            cVertical = Read(uVertical, "VerticalAlignment");
            {
                Variant font;
                for (int i = 0; i < fCount; ++i) {
                    cFont[i] = Variant();
                    if (uFont[i].IsNull()) {
                        if (font.IsEmpty()) {
                            font = column.OlePropertyGet("Font");
                        }
                        cFont[i] = font.OlePropertyGet(kFontMembers[i]);
                    }
                }
            }
            cLineStyle = Variant();
            cWeight = Variant();
            if (uLineStyle.IsNull() || uWeight.IsNull()) {
                const Variant borders = column.OlePropertyGet("Borders");
                if (uLineStyle.IsNull()) {
                    cLineStyle = borders.OlePropertyGet("LineStyle");
                }
                if (uWeight.IsNull()) {
                    cWeight = borders.OlePropertyGet("Weight");
                }
            }
            TZuroRovaHorizontalAlignment h;
            if (MapHorizontal(Uniform(uHorizontal) ? uHorizontal : cHorizontal, h)) {
                g->SetHorizontalAlignment(false, h);
                g->SetHorizontalAlignment(true, h);
            }
            TTextLayout v;
            if (MapVertical(Uniform(uVertical) ? uVertical : cVertical, v)) {
                g->SetTextLayout(false, v);
                g->SetTextLayout(true, v);
            }
            ColumnFont(g);
            const Variant interior = column.OlePropertyGet("Interior");
            cColorIndex = interior.OlePropertyGet("ColorIndex");
            // A mixed fill leaves the column's colour as it is.
            const Variant fill = interior.OlePropertyGet("Color");
            if (Uniform(fill)) {
                g->SetColor(false, static_cast<TColor>(fill.AsInt()));
                g->SetColor(true, g->GetColor(false));
            }
            if (sparse) {
                for (; next < positions.size() && positions[next].c == c && !stop; ++next) {
                    current = &runs[positions[next].run];
                    CellPass(positions[next].r, c);
                }
            } else {
                for (int r = r1; r <= r2 && !stop; ++r) {
                    CellPass(r, c);
                }
            }
        }
    }

    std::size_t next = 0;

    void ColumnFont(TZuroRovaColumn* g) {
        const TFont& base = *grid.GetFont();
        for (bool fixedRows : {false, true}) {
            TFont* font = nullptr;
            const auto Own = [&]() -> TFont* {
                if (font == nullptr) {
                    font = g->GetFont(fixedRows);
                }
                return font;
            };
            if (Uniform(cFont[fName]) && !cFont[fName].IsEmpty()) {
                const AnsiString name = WideToAnsi(WideOf(cFont[fName]));
                if (!(name == base.GetName())) {
                    Own()->SetName(name);
                }
            }
            if (Uniform(cFont[fSize]) && !cFont[fSize].IsEmpty()) {
                const int size = static_cast<int>(std::lround(cFont[fSize].AsDouble()));
                if (size != base.GetSize()) {
                    Own()->SetSize(size);
                }
            }
            if (Uniform(cFont[fColor]) && !cFont[fColor].IsEmpty()) {
                const auto color = static_cast<TColor>(cFont[fColor].AsInt());
                if (color != base.GetColor()) {
                    Own()->SetColor(color);
                }
            }
            const std::pair<int, TFontStyle> styles[] = {{fBold, fsBold},
                                                         {fItalic, fsItalic},
                                                         {fUnderline, fsUnderline},
                                                         {fStrike, fsStrikeOut}};
            for (const auto& [i, s] : styles) {
                const Variant& v = cFont[i];
                if (v.IsNull() || v.IsEmpty()) {
                    continue;
                }
                const bool on = i == fUnderline ? v.AsInt() != kLineNone : v.AsBool();
                if (on != base.GetStyle().Contains(s)) {
                    TFontStyles st = Own()->GetStyle();
                    Own()->SetStyle(on ? (st << s) : (st >> s));
                }
            }
        }
    }

    void CellPass(int r, int c) {
        const int gc = c + SH - 1;
        const int gr = r + SH - 1;
        ++step;
        TZuroRovaCell* cell = grid.GetCells(gc, gr);
        Variant x;
        const auto X = [&]() -> const Variant& {
            if (x.IsEmpty()) {
                x = Cells(r, c);
            }
            return x;
        };
        if (cell->GetStartCol() == cell->GetEndCol()) {
            if (!Merge(r, c, X)) {
                return;
            }
            cell = grid.GetCells(gc, gr);
            CellValue(cell, r, c, X);
            if (hasComments) {
                const Variant comment = X().OlePropertyGet("Comment");
                if (comment.IsDispatch()) {
                    grid.SetShowHint(true);
                    cell->SetHint(WideToAnsi(WideOf(comment.OlePropertyGet("Text"))));
                }
            }
            if (!(Uniform(cColorIndex) && cColorIndex.AsInt() == kLineNone)) {
                const Variant fill = X().OlePropertyGet("Interior").OlePropertyGet("Color");
                if (Uniform(fill)) {
                    cell->SetColor(static_cast<TColor>(fill.AsInt()));
                }
            }
            CellFont(cell, X);
            CellAlignment(cell, r, c, gc, gr, X);
        }
        if (importBorders) {
            CellBorders(cell, X);
        }
        Progress();
    }

    // Merged areas: false when the position lies inside an area but not at
    // its top left, which is then skipped.
    template <class GetX> bool Merge(int r, int c, GetX& X) {
        Variant m = Uniform(uMerge) ? uMerge : Uniform(cMerge) ? cMerge : Variant();
        if (m.IsEmpty() || m.IsNull()) {
            m = X().OlePropertyGet("MergeCells");
        }
        if (m.IsNull() || !m.AsBool()) {
            return true;
        }
        int32_t mc1, mr1, mc2, mr2;
        SplitRangeAddress(
            WideOf(X().OlePropertyGet("MergeArea").OlePropertyGet("Address", false, false)), mc1,
            mr1, mc2, mr2);
        if (mr1 != r || mc1 != c) {
            return false;
        }
        grid.DoMergeAbsolute(mc1 + SH - 1, mr1 + SH - 1, mc2 + SH - 1, mr2 + SH - 1);
        return true;
    }

    // What the import makes of one number format the application answers:
    // its text, and for each value checked the grid's style whose format
    // shows the cells of that value, if any. The cells of a format share
    // all of it, so that the text is read, converted and checked once per
    // format and value, not once per cell, and the cells take the grid's
    // one copy of the format without it being read again: a long format
    // on many cells costs its length once, and the shown text of a cell is
    // made when it is drawn.
    struct TValueKey {
        int column = 0;
        uint64_t bits = 0;
        bool operator==(const TValueKey&) const = default;
    };
    struct TValueHash {
        std::size_t operator()(const TValueKey& key) const {
            return std::hash<uint64_t>()(key.bits ^ (static_cast<uint64_t>(key.column) << 40));
        }
    };
    struct TFormatPlan {
        WideString format;
        bool named = false;
        // Longer than a workbook's own editor lets a format be: checked at
        // its first value only (see KeyOf).
        bool isLong = false;
        // The format in the invariant notation and without the padding
        // codes the grid does not know (PlainNumberFormat), made at the
        // first number, and whether a fill is left in it.
        bool prepared = false;
        WideString plain;
        bool fill = false;
        // The style of the format as the cells of text show it, made at
        // the first (-1 before); and each value's in each column (the
        // shown text may depend on the column's width): the style of the
        // format the check gave, or -1 when the grid cannot show the value
        // as the application does.
        int64_t textStyle = -1;
        std::unordered_map<TValueKey, int64_t, TValueHash> numbers, currencies, dates;
    };

    // The plans by their format's text, and those of the answers asked
    // last by their body: every cell of one format that the application
    // answers with one body finds its plan without its text being read. The
    // answers are held so that their bodies stay theirs.
    std::unordered_map<std::u16string, TFormatPlan> plans;
    struct TRecentPlan {
        Variant answer;
        TFormatPlan* plan = nullptr;
    };
    static constexpr std::size_t kRecentPlans = 4;
    TRecentPlan recentPlans[kRecentPlans];
    std::size_t nextRecentPlan = 0;

    static const void* TextBody(const Variant& v) {
        return v.VType() == varOleStr   ? static_cast<const void*>(&v.OleText())
               : v.VType() == varString ? static_cast<const void*>(&v.StringText())
                                        : nullptr;
    }

    TFormatPlan& Plan(const Variant& answer) {
        const void* body = TextBody(answer);
        if (body != nullptr) {
            for (const TRecentPlan& recent : recentPlans) {
                if (recent.plan != nullptr && TextBody(recent.answer) == body) {
                    return *recent.plan;
                }
            }
        }
        WideString text = WideOf(answer);
        auto [at, made] = plans.try_emplace(text.u16());
        TFormatPlan& plan = at->second;
        if (made) {
            plan.named = text.Length() == 0 || IsNamedNumberFormat(text);
            plan.isLong = text.Length() > kLongFormat;
            plan.format = std::move(text);
        }
        if (body != nullptr) {
            recentPlans[nextRecentPlan] = TRecentPlan{answer, &plan};
            nextRecentPlan = (nextRecentPlan + 1) % kRecentPlans;
        }
        return plan;
    }

    static void Prepare(TFormatPlan& plan) {
        if (plan.prepared) {
            return;
        }
        WideString invariant = plan.format;
        NumberFormatToInvariant(invariant);
        plan.plain = PlainNumberFormat(invariant);
        plan.fill = HasFill(plan.plain);
        plan.prepared = true;
    }

    // The format a number check tries for a value the application shows as
    // text: the plain one, its fill the spaces that reproduce the text.
    static WideString Candidate(const TFormatPlan& plan, const WideString& text, double value) {
        return plan.fill ? FillNumberFormat(plan.plain, text, value) : plan.plain;
    }

    // The grid's own copy of a format, in the style a new cell takes
    // with it (no colour of its own yet).
    int64_t StyleOf(const WideString& format) const {
        return grid.UsedCells->InternStyle(format, 0);
    }
    const WideString* FormatOf(int64_t style) const {
        return style < 0 ? nullptr : &grid.UsedCells->Style(static_cast<uint32_t>(style)).Format;
    }

    // The check of a value, made at its first cell: check answers the
    // format that shows it as the application does, or false.
    template <class Check>
    const WideString* Checked(std::unordered_map<TValueKey, int64_t, TValueHash>& by,
                              const TValueKey& key, Check check) const {
        auto [at, made] = by.try_emplace(key, -1);
        if (made) {
            WideString format;
            if (check(format)) {
                at->second = StyleOf(format);
            }
        }
        return FormatOf(at->second);
    }

    // A check makes a text as long as the format at the least, on each
    // side. A format of ordinary length is checked for each value in each
    // column, as what the grid shows must be what the application shows.
    // One longer than any written by hand is no ordinary workbook's: its
    // first check stands for every value and column, so that a file
    // giving it to many values costs its length once, not once per value.
    static constexpr int kLongFormat = 255;
    static TValueKey KeyOf(const TFormatPlan& plan, int column, uint64_t bits) {
        return plan.isLong ? TValueKey{} : TValueKey{column, bits};
    }
    static TValueKey KeyOf(const TFormatPlan& plan, int column, double value) {
        uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        return KeyOf(plan, column, bits);
    }

    // The format as the cells of text take it, null for a named one.
    const WideString* TextFormat(TFormatPlan& plan) const {
        if (plan.named) {
            return nullptr;
        }
        if (plan.textStyle < 0) {
            plan.textStyle = StyleOf(plan.format);
        }
        return FormatOf(plan.textStyle);
    }

    // The application's answer of the cell's number format: the used
    // range's or the column's when uniform, else the cell's own.
    template <class GetX> Variant FormatAnswer(GetX& X) const {
        if (Uniform(uFormat)) {
            return uFormat;
        }
        if (Uniform(cFormat) && !cFormat.IsEmpty()) {
            return cFormat;
        }
        return X().OlePropertyGet("NumberFormat");
    }

    template <class GetX> void CellValue(TZuroRovaCell* cell, int r, int c, GetX& X) {
        const Variant& v = Element(sparse ? current->values : values, r, c);
        if (v.IsEmpty()) {
            return;
        }
        WideString formula;
        if (!formulasFailed) {
            // Only a text beginning with "=" can be a formula.
            const Variant& f = Element(sparse ? current->formulas : formulas, r, c);
            if (f.VType() == varOleStr ? f.OleText().u16().rfind(u'=', 0) == 0
                                       : f.IsText() && f.AsString().Pos("=") == 1) {
                formula = WideOf(f);
            }
        } else {
            try {
                formula = WideOf(X().OlePropertyGet("Formula"));
            } catch (const Exception&) {
                formula = v.IsText() ? WideOf(v) : WideString();
            }
        }
        if (IsFormulaText(formula, v)) {
            grid.SetSpreadsheetEnabled(true);
            WideString text = formula.SubString(2, formula.Length() - 1);
            FormulaToLocale(text);
            cell->WriteFFormula(text);
        }
        TFormatPlan& plan = Plan(FormatAnswer(X));
        const auto shown = [&] { return WideOf(X().OlePropertyGet("Text")); };
        const WideString* format = nullptr;
        switch (v.VType()) {
        case varDouble:
        case varSingle:
        case varInteger:
        case varSmallint: {
            const double d = v.AsDouble();
            cell->Value = Variant(d);
            if (!plan.named) {
                Prepare(plan);
                format = Checked(plan.numbers, KeyOf(plan, c, d), [&](WideString& out) {
                    const WideString text = shown();
                    out = Candidate(plan, text, d);
                    return FormatFloatValue(out, d) == text;
                });
            }
            break;
        }
        case varCurrency: {
            cell->Value = v;
            if (!plan.named) {
                Prepare(plan);
                const int64_t scaled = v.CurrencyScaled();
                format = Checked(plan.currencies, KeyOf(plan, c, static_cast<uint64_t>(scaled)),
                                 [&](WideString& out) {
                                     const WideString text = shown();
                                     out = Candidate(plan, text, v.AsDouble());
                                     return FormatCurrencyValue(out, scaled) == text;
                                 });
            }
            break;
        }
        case varDate: {
            double days = v.AsDouble();
            if (days <= 59) {
                days += 1;
            }
            cell->Value = Variant::FromDate(days);
            if (!plan.named) {
                format = Checked(plan.dates, KeyOf(plan, c, days), [&](WideString& out) {
                    return MatchDateFormat(plan.format, days, shown(), out);
                });
            }
            break;
        }
        case varBoolean:
            cell->Value = v;
            break;
        case varOleStr:
        case varString:
            cell->Value = GridText(v);
            format = TextFormat(plan);
            break;
        default:
            cell->Value = v;
            format = TextFormat(plan);
            break;
        }
        if (format != nullptr) {
            cell->SetFormat(*format);
        }
    }

    // A text as the grid holds it, 16-bit with CR before each LF: looked at
    // once per body of the application's, so that the cells showing one
    // text share one text, as CheckTexts charged it, and the text is not
    // scanned again for each of them. A text without a line break is
    // shared as it is.
    Variant GridText(const Variant& v) {
        const void* body = v.VType() == varOleStr ? static_cast<const void*>(&v.OleText())
                                                  : static_cast<const void*>(&v.StringText());
        auto made = gridTexts.find(body);
        if (made == gridTexts.end()) {
            const bool plain =
                v.VType() == varOleStr && v.OleText().u16().find(u'\n') == std::u16string::npos;
            made = gridTexts.emplace(body, plain ? v : Variant(ToCrLf(v.TextValue()))).first;
        }
        return made->second;
    }

    // The texts GridText gave, by the body they came from: one entry for
    // each body, which was charged more than that, while the answers that
    // hold the bodies live, for the import.
    std::unordered_map<const void*, Variant> gridTexts;

    template <class GetX> void CellFont(TZuroRovaCell* cell, GetX& X) {
        Variant font;
        for (int i = 0; i < fCount; ++i) {
            if (!uFont[i].IsNull() || !cFont[i].IsNull()) {
                continue;
            }
            if (font.IsEmpty()) {
                font = X().OlePropertyGet("Font");
            }
            const Variant v = font.OlePropertyGet(kFontMembers[i]);
            if (v.IsNull() && i != fUnderline) {
                continue;
            }
            const TFont& shown = cell->CalcFont();
            switch (i) {
            case fColor:
                if (static_cast<TColor>(v.AsInt()) != shown.GetColor()) {
                    cell->GetFont()->SetColor(static_cast<TColor>(v.AsInt()));
                }
                break;
            case fName: {
                const AnsiString name = WideToAnsi(WideOf(v));
                if (!(name == shown.GetName())) {
                    cell->GetFont()->SetName(name);
                }
                break;
            }
            case fSize: {
                const int size = static_cast<int>(std::lround(v.AsDouble()));
                if (size != shown.GetSize()) {
                    cell->GetFont()->SetSize(size);
                }
                break;
            }
            default: {
                const TFontStyle s = i == fBold     ? fsBold
                                     : i == fItalic ? fsItalic
                                     : i == fStrike ? fsStrikeOut
                                                    : fsUnderline;
                const bool on =
                    i == fUnderline ? !v.IsNull() && v.AsInt() != kLineNone : v.AsBool();
                if (on != shown.GetStyle().Contains(s)) {
                    TFontStyles st = cell->GetFont()->GetStyle();
                    cell->GetFont()->SetStyle(on ? (st << s) : (st >> s));
                }
            }
            }
        }
    }

    template <class GetX>
    void CellAlignment(TZuroRovaCell* cell, int r, int c, int gc, int gr, GetX& X) {
        if (uHorizontal.IsNull() && cHorizontal.IsNull()) {
            Variant h = X().OlePropertyGet("HorizontalAlignment");
            if (h.IsNull()) {
                h = Variant(1);
            }
            if (h.AsInt() == 7) {
                // Centre across selection reaches right over the cells that
                // share it and, after the first, the value before them.
                int k = c + 1;
                while (k <= c2 && Cells(r, k).OlePropertyGet("HorizontalAlignment").AsInt() == 7) {
                    if (k >= c + 2) {
                        const Variant a = Cells(r, k).OlePropertyGet("Value");
                        const Variant b = Cells(r, k - 1).OlePropertyGet("Value");
                        if (a.VType() != b.VType() || !VarSameValue(a, b)) {
                            break;
                        }
                    }
                    ++k;
                }
                if (k - 1 > c) {
                    grid.MergeHoriz(gc, k + SH - 2, gr, WideString());
                    cell = grid.GetCells(gc, gr);
                }
                cell->SetHorizontalAlignment(haCenter);
            } else {
                TZuroRovaHorizontalAlignment a;
                if (MapHorizontal(h, a)) {
                    cell->SetHorizontalAlignment(a);
                }
            }
        }
        if (uVertical.IsNull() && cVertical.IsNull()) {
            TTextLayout layout;
            if (MapVertical(X().OlePropertyGet("VerticalAlignment"), layout)) {
                cell->Set2Bits(0x00008000u, 0x00004000u, static_cast<uint8_t>(layout + 1));
            }
        }
    }

    bool importBorders = false;

    template <class GetX> void CellBorders(TZuroRovaCell* cell, GetX& X) {
        const Variant borders = X().OlePropertyGet("Borders");
        const Variant color = borders.OlePropertyGet("Color");
        const Variant style = Uniform(uLineStyle) ? uLineStyle
                              : (Uniform(cLineStyle) && !cLineStyle.IsEmpty())
                                  ? cLineStyle
                                  : borders.OlePropertyGet("LineStyle");
        const Variant weight = Uniform(uWeight) ? uWeight
                               : (Uniform(cWeight) && !cWeight.IsEmpty())
                                   ? cWeight
                                   : borders.OlePropertyGet("Weight");
        if (!style.IsNull() && !weight.IsNull() && !color.IsNull() && color.AsInt() != 0) {
            if (style.AsInt() == kLineNone) {
                return;
            }
            const int w = WeightWidth(weight.AsInt());
            if (w != 0) {
                TZuroRovaCellOuterBorder* outer = cell->GetOuterBorder();
                outer->SetColor(static_cast<TColor>(color.AsInt()));
                outer->SetWidth(static_cast<uint8_t>(w));
            }
            return;
        }
        for (int index : {9, 10}) {
            const Variant edge = X().OlePropertyGet("Borders", index);
            const Variant ec = edge.OlePropertyGet("Color");
            const Variant es = edge.OlePropertyGet("LineStyle");
            const Variant ew = edge.OlePropertyGet("Weight");
            if (ec.IsNull() || es.IsNull() || ew.IsNull() || es.AsInt() == kLineNone) {
                continue;
            }
            const int w = WeightWidth(ew.AsInt());
            if (w == 0) {
                continue;
            }
            const auto col = static_cast<TColor>(ec.AsInt());
            TZuroRovaCellOuterBorder* outer = cell->GetOuterBorder();
            if (index == 9) {
                const bool hadRight = outer->GetWidthRight() != 0;
                outer->SetColorBottom(col);
                outer->SetColorBottomLeft(col);
                outer->SetColorBottomRight(col);
                outer->SetWidthBottom(static_cast<uint8_t>(w));
                if (!hadRight) {
                    outer->SetWidthRight(
                        static_cast<uint8_t>(grid.ColumnGridLineWidth(cell->GetEndCol())));
                }
            } else {
                const bool hadBottom = outer->GetWidthBottom() != 0;
                outer->SetColorRight(col);
                outer->SetColorTopRight(col);
                outer->SetColorBottomRight(col);
                outer->SetWidthRight(static_cast<uint8_t>(w));
                if (!hadBottom) {
                    outer->SetWidthBottom(
                        static_cast<uint8_t>(grid.RowGridLineWidth(cell->GetEndRow())));
                }
            }
        }
    }

    // A column whose every row shows one format takes it as its own. The
    // rows without a cell show the column's or grid's format alike, so each
    // run of them is asked once, and each cell once: a cell's own format in
    // place, where the cells given one format share one copy.
    void ColumnFormats() {
        if (!uFormat.IsNull() || stop) {
            return;
        }
        const int rows = grid.GetAbsoluteRowCount();
        if (rows <= SH) {
            return;
        }
        for (int a = SH; a < grid.GetAbsoluteColCount(); ++a) {
            const WideString first = grid.AbsoluteCellFormat(a, SH);
            const TZuroRovaCell* head = grid.ReadAbsoluteCell(a, SH);
            const WideString* firstOwn = head != nullptr ? head->OwnFormat() : nullptr;
            const auto shows = [&](const TZuroRovaCell* cell, int at) {
                if (const WideString* own = cell->OwnFormat()) {
                    return own == firstOwn || *own == first;
                }
                return grid.AbsoluteCellFormat(a, at) == first;
            };
            int from = 0;
            int to = -1;
            grid.UsedCells->MakeListID1(a, SH, rows - 1, from, to);
            bool same = true;
            int r = SH;
            const auto gapUntil = [&](int end) {
                // Rows r .. end - 1 hold no cell of their own.
                if (r < end) {
                    same = same && grid.AbsoluteCellFormat(a, r) == first;
                    const int fixed = grid.AbsoluteFixedRows;
                    if (same && fixed > r && fixed < end) {
                        same = grid.AbsoluteCellFormat(a, fixed) == first;
                    }
                }
            };
            for (int i = from; i <= to && same; ++i) {
                const TZuroRovaCell* cell = grid.UsedCells->Cell(i);
                const int at = cell->GetAbsoluteRow();
                if (at < r) {
                    continue;
                }
                gapUntil(at);
                same = same && shows(cell, at);
                r = at + 1;
            }
            gapUntil(rows);
            if (!same) {
                continue;
            }
            TZuroRovaColumn* col = grid.GetAbsoluteCols(a);
            col->SetFormat(false, first);
            col->SetFormat(true, first);
            col->MakeList2(from, to);
            for (int i = from; i <= to; ++i) {
                grid.UsedCells->Cell(i)->SetParentFormat(true);
            }
        }
    }

    // The grid's cell under a sheet position counted from its first column
    // and row, whatever is scrolled into view; false past the grid.
    bool CellAt(int px, int py, int& col, int& row) const {
        col = -1;
        row = -1;
        int64_t x = 0;
        for (int c = 0; c < grid.GetColCount(); ++c) {
            x += grid.GetColWidths(c);
            if (px < x) {
                col = c;
                break;
            }
        }
        int64_t y = 0;
        for (int r = 0; r < grid.GetRowCount(); ++r) {
            y += grid.GetRowHeights(r);
            if (py < y) {
                row = r;
                break;
            }
        }
        return col >= 0 && row >= 0;
    }

    void Pictures() {
        const Variant shapes = sheet.OlePropertyGet("Shapes");
        const int count = shapes.OlePropertyGet("Count").AsInt();
        for (int i = 1; i <= count; ++i) {
            try {
                const Variant shape = shapes.OleFunction("Item", i);
                int px = PointsToPixelsX(grid, shape.OlePropertyGet("Left").AsInt());
                int py = PointsToPixelsY(grid, shape.OlePropertyGet("Top").AsInt());
                if (SH != 0) {
                    px += grid.GetColWidths(0);
                    py += grid.GetRowHeights(0);
                }
                int col = 0;
                int row = 0;
                if (!CellAt(px, py, col, row)) {
                    continue;
                }
                shape.OleProcedure("CopyPicture");
                TClipboard* clipboard = Clipboard();
                if (clipboard->HasFormat(CF_METAFILEPICT)) {
                    HGLOBAL block = clipboard->GetAsHandle(CF_METAFILEPICT);
                    std::string bytes;
                    if (block != nullptr) {
                        const auto* p = static_cast<const char*>(GlobalLock(block));
                        bytes.assign(p, GlobalSize(block));
                        GlobalUnlock(block);
                    }
                    TMetafile metafile;
                    if (metafile.LoadFromBytes(bytes)) {
                        grid.GetCells(col, row)->SetGraphic(&metafile);
                    }
                    clipboard->Clear();
                }
            } catch (...) {
                // One picture's failure leaves the others to come.
            }
        }
    }

    void Ending() {
        sheet = Unassigned;
        used = Unassigned;
        app.OleProcedure("Quit");
        app = Unassigned;
        CoUninitialize();
        RecalculateFormulas(nullptr);
        grid.Initialize();
        grid.CheckSelection();
        if (grid.GetSpreadsheetHeaders()) {
            grid.AutoSizeColumn(0);
        }
        EnableWithoutRefit();
        grid.GridFileLoading = false;
    }

    // Releases the update lock without re-fitting the imported row heights.
    void EnableWithoutRefit() {
        if (!controlsDisabled) {
            return;
        }
        controlsDisabled = false;
        const uint32_t options = grid.GetOptions();
        grid.SetOptions(options & ~(pgoAutoIncreaseRowHeights | pgoAutoDecreaseRowHeights));
        grid.EnableControls();
        grid.SetOptions(options);
    }

    // The application quits and every object goes; the grid is not asked.
    void Release() noexcept {
        formulas = Unassigned;
        values = Unassigned;
        used = Unassigned;
        sheet = Unassigned;
        try {
            app.OleProcedure("Quit");
        } catch (...) {
        }
        app = Unassigned;
        CoUninitialize();
    }

    void Abandon() noexcept {
        grid.GridFileLoading = false;
        Release();
        try {
            RecalculateFormulas(nullptr);
            grid.Initialize();
            if (controlsDisabled) {
                controlsDisabled = false;
                grid.EnableControls();
            }
        } catch (...) {
        }
    }
};

bool TZuroRova::ImportFromExcelFile(const AnsiString& fileName, const Variant& sheet,
                                    bool importBorders) {
    return TZuroRovaExcelImport::Import(*this, fileName, sheet, importBorders);
}

bool TZuroRovaExcelImport::Import(TZuroRova& grid, const AnsiString& fileName, const Variant& sheet,
                                  bool importBorders) {
    const AnsiString path =
        fileName.Pos("/") != 0 ? fileName : ExtractFilePath(ParamStr(0)) + fileName;
    if (!FileExists(path) || grid.CheckEditorMode()) {
        return false;
    }
    const HRESULT init = CoInitialize(nullptr);
    if (init != S_OK && init != S_FALSE) {
        grid.CheckAlwaysShowEditor();
        return false;
    }
    TJob run(grid);
    run.ceiling = static_cast<uint64_t>(LoadMemoryCeiling());
    run.importBorders = importBorders;
    try {
        run.app = CreateOleObject(kProgId);
    } catch (const Exception& e) {
        ShowMessage(e.Message);
        CoUninitialize();
        grid.CheckAlwaysShowEditor();
        return false;
    } catch (const std::exception& e) {
        ShowMessage(e.what());
        CoUninitialize();
        grid.CheckAlwaysShowEditor();
        return false;
    }
    bool result = false;
    try {
        grid.GridFileLoading = true;
        try {
            run.OpenSheet(path, sheet);
        } catch (const Exception& e) {
            // The application refused the file, for what it would cost or
            // for what is wrong with it: the user is told which file and
            // why, and the grid was not touched.
            grid.GridFileLoading = false;
            run.Release();
            ShowMessage(e.Message.Pos(path) != 0
                            ? e.Message
                            : "The workbook " + path + " cannot be read: " + e.Message);
            grid.CheckAlwaysShowEditor();
            return false;
        }
        if (!run.Fits()) {
            // Nothing of the grid was touched yet, and nothing is.
            grid.GridFileLoading = false;
            run.Release();
            grid.CheckAlwaysShowEditor();
            return false;
        }
        run.FindStored();
        try {
            const uint64_t cellCost = run.CheckBudget(path);
            run.ReadValues();
            run.CheckTexts(path, cellCost);
        } catch (const EImportBudget& e) {
            // Refused before the grid was touched: it stays as it was.
            grid.GridFileLoading = false;
            run.Release();
            ShowMessage(e.Message);
            grid.CheckAlwaysShowEditor();
            return false;
        }
        run.Clear();
        run.Panes();
        run.LeftColumns();
        run.totalSteps =
            (run.sparse ? run.positionCount
                        : (int64_t{run.c2} - run.c1 + 1) * (int64_t{run.r2} - run.r1 + 1)) +
            3;
        run.ReadUsedRange();
        run.GridAttributes();
        run.RowHeights();
        run.ColumnPass();
        run.ColumnFormats();
        if (!run.stop) {
            ++run.step;
            run.Progress();
            run.formulas = Unassigned;
            run.values = Unassigned;
            ++run.step;
            if (!run.stop) {
                run.Progress();
            }
        }
        if (!run.stop) {
            run.Pictures();
            ++run.step;
            run.Progress();
            if (run.step != run.totalSteps) {
                AssertionFailure("every import step was counted");
            }
        }
        run.Ending();
        result = !run.stop;
    } catch (...) {
        run.Abandon();
        result = false;
    }
    grid.CheckAlwaysShowEditor();
    return result;
}
