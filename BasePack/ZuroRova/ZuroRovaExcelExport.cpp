// The grid into a workbook of an outside spreadsheet application, driven by
// late-bound calls, and what the automation exports and the import share:
// temporary files, pixel to point conversion and the invariant formula
// notation.

#include "ZuroRovaExcelExport.h"
#include "ZuroRovaA1.h"
#include "ZuroRovaValues.h"
#include "ZuroRova_p.h"

#include "platform/gui/Windows.h"
#include "platform/rtl/ComObj.h"
#include "platform/rtl/Dialogs.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The resolution of the device the grid's canvas draws on: its window's,
// else the screen's.
int GridDpi(const TZuroRova& grid, int index) {
    const HWND wnd = grid.HandleAllocated() ? const_cast<TZuroRova&>(grid).GetHandle() : nullptr;
    int dpi = 96;
    if (HDC dc = GetDC(wnd)) {
        dpi = GetDeviceCaps(dc, index);
        ReleaseDC(wnd, dc);
    }
    return dpi > 0 ? dpi : 96;
}

} // namespace

namespace zurorova_detail {

AnsiString TempFilesFolder() {
    const DWORD length = GetTempPathA(0, nullptr);
    std::vector<char> buffer(length + 1, '\0');
    GetTempPathA(static_cast<DWORD>(buffer.size()), buffer.data());
    return AnsiString(buffer.data());
}

AnsiString MakeTempFileName() {
    char buffer[MAX_PATH] = {};
    if (GetTempFileNameA(TempFilesFolder().c_str(), "", 0, buffer) == 0) {
        throw Exception("Cannot create a temporary file");
    }
    return AnsiString(buffer);
}

double PixelsToPointsX(const TZuroRova& grid, double pixels) {
    return pixels / GridDpi(grid, LOGPIXELSX) * 72;
}

double PixelsToPointsY(const TZuroRova& grid, double pixels) {
    return pixels / GridDpi(grid, LOGPIXELSY) * 72;
}

void ConvertFormulaSeparators(WideString& formula) {
    bool quoted = false;
    for (char16_t& ch : formula.u16()) {
        if (ch == u'"') {
            quoted = !quoted;
        } else if (!quoted && ch == static_cast<char16_t>(FormatSettings.ListSeparator)) {
            ch = u',';
        } else if (!quoted && ch == static_cast<char16_t>(FormatSettings.DecimalSeparator)) {
            ch = u'.';
        }
    }
}

} // namespace zurorova_detail

using namespace zurorova_detail;

namespace {

constexpr int kMaxSheetCols = 256;
constexpr int kMaxSheetRows = 65536;
// The application's enumeration values.
constexpr int kAlignTop = -4160;
constexpr int kAlignCenter = -4108;
constexpr int kAlignBottom = -4107;
constexpr int kAlignGeneral = 1;
constexpr int kAlignLeft = -4131;
constexpr int kAlignRight = -4152;
constexpr int kLineNone = -4142;
constexpr int kLineContinuous = 1;
constexpr int kWeightThin = 2;
constexpr int kWeightMedium = -4138;
constexpr int kWeightThick = 4;
constexpr int kEdgeLeft = 7;
constexpr int kEdgeTop = 8;
constexpr int kEdgeBottom = 9;
constexpr int kEdgeRight = 10;
constexpr int kInsideVertical = 11;
constexpr int kInsideHorizontal = 12;

const char kProgId[] = "Excel.Application";

int Rgb(TColor color) {
    return static_cast<int>(ColorToRGB(color));
}

Variant Small(int value) {
    return Variant::FromSmallint(static_cast<int16_t>(value));
}

// Every CR LF as a single LF.
WideString ToLf(WideString text) {
    std::u16string& s = text.u16();
    std::u16string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == u'\r' && i + 1 < s.size() && s[i + 1] == u'\n') {
            continue;
        }
        out += s[i];
    }
    return WideString(std::move(out));
}

AnsiString ToLf(const AnsiString& text) {
    std::string out;
    const std::string in(text.c_str(), static_cast<std::size_t>(text.Length()));
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '\r' && i + 1 < in.size() && in[i + 1] == '\n') {
            continue;
        }
        out += in[i];
    }
    return AnsiString(out.c_str());
}

int VerticalCode(TTextLayout layout) {
    switch (layout) {
    case tlTop:
        return kAlignTop;
    case tlCenter:
        return kAlignCenter;
    default:
        return kAlignBottom;
    }
}

int HorizontalCode(TZuroRovaHorizontalAlignment alignment) {
    switch (alignment) {
    case haLeft:
        return kAlignLeft;
    case haCenter:
        return kAlignCenter;
    case haRight:
        return kAlignRight;
    default:
        return kAlignGeneral;
    }
}

// A line width as the application's line style or weight on a border.
void PutEdgeWidth(const Variant& border, int width) {
    if (width == 0) {
        border.OlePropertySet("LineStyle", kLineNone);
    } else if (width == 1) {
        border.OlePropertySet("Weight", kWeightThin);
    } else if (width == 2) {
        border.OlePropertySet("Weight", kWeightMedium);
    } else {
        border.OlePropertySet("Weight", kWeightThick);
    }
}

} // namespace

struct TZuroRovaExcelExport::TJob {
    TZuroRova& grid;
    const int mode;
    Variant app;
    Variant book;
    Variant sheet;
    bool wasVisible = false;
    // Attached to an instance the user already had (mode 0): never asked to
    // quit.
    bool attached = false;
    bool stop = false;
    int32_t step = 0;
    int32_t totalSteps = 0;
    int SH = 0;
    int R = 0;
    int Q = 0;
    int P = 0;
    int O = 0;

    TJob(TZuroRova& g, int m) : grid(g), mode(m) {}

    void Step() {
        ++step;
        grid.ExportProgress(step, totalSteps, stop);
    }

    Variant Cells(int row, int col) const { return sheet.OlePropertyGet("Cells", row, col); }
    // The corners are asked for in order, first corner first.
    Variant Range(int r1, int c1, int r2, int c2) const {
        const Variant first = Cells(r1, c1);
        const Variant second = Cells(r2, c2);
        return sheet.OlePropertyGet("Range", first, second);
    }

    void Obtain() {
        if (mode == 0) {
            ProgIDToClassID(kProgId);
            try {
                app = GetActiveOleObject(kProgId);
                attached = true;
            } catch (const EOleSysError& e) {
                if (e.ErrorCode != kOleUnavailable) {
                    throw;
                }
                app = CreateOleObject(kProgId);
            }
        } else {
            app = CreateOleObject(kProgId);
        }
        wasVisible = app.OlePropertyGet("Visible").AsBool();
        if (wasVisible) {
            app.OlePropertySet("Visible", false);
        }
        app.OlePropertySet("DisplayAlerts", false);
    }

    void Count() {
        SH = grid.GetSpreadsheetHeaders() ? 1 : 0;
        R = grid.GetAbsoluteRowCount() - SH;
        Q = grid.GetAbsoluteColCount() - SH;
        P = grid.AbsoluteFixedRows - SH;
        O = grid.AbsoluteFixedCols - SH;
        int64_t total = 2LL * Q + 1 + 5 * (P > 0) + 5 * (O > 0) + 5 * (R > P) + (O > 0 || P > 0) +
                        grid.GetHiddenColCount() + grid.GetHiddenRowCount() +
                        grid.UsedRows->Count() + grid.UsedCells->Count();
        if (grid.ReadFRowHeights() != nullptr) {
            for (int v = SH; v < grid.GetRowCount(); ++v) {
                total += grid.GetRowHeights(v) != grid.GetDefaultRowHeight();
            }
        }
        totalSteps = static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
    }

    void PutFont(const Variant& font, const TFont& f) {
        font.OlePropertySet("Name", f.GetName());
        font.OlePropertySet("Size", f.GetSize());
        font.OlePropertySet("Color", Rgb(f.GetColor()));
        const TFontStyles style = f.GetStyle();
        if (style.Contains(fsBold)) {
            font.OlePropertySet("Bold", true);
        }
        if (style.Contains(fsItalic)) {
            font.OlePropertySet("Italic", true);
        }
        if (style.Contains(fsUnderline)) {
            font.OlePropertySet("Underline", true);
        }
        if (style.Contains(fsStrikeOut)) {
            font.OlePropertySet("StrikeThrough", true);
        }
    }

    void ColumnPass() {
        for (int a = SH; a < grid.GetAbsoluteColCount() && !stop; ++a) {
            TZuroRovaColumn* col = grid.GetAbsoluteCols(a);
            Variant c = sheet.OlePropertyGet("Columns", a - SH + 1);
            c.OlePropertySet("WrapText", col->GetWordWrap(false));
            const int pixels =
                col->GetHidden() ? col->HeldWidth : grid.GetColWidths(grid.ColumnVisibleNumber(a));
            const double unit = c.OlePropertyGet("ColumnWidth").AsDouble();
            const double width = c.OlePropertyGet("Width").AsDouble();
            if (width == 0) {
                throw Exception("Division by zero");
            }
            c.OlePropertySet("ColumnWidth",
                             Variant(pixels * unit / width * 72 / GridDpi(grid, LOGPIXELSX)));
            const TTextLayout layout = col->Normal.TextLayout;
            if (layout != tlBottom) {
                c.OlePropertySet("VerticalAlignment", Small(VerticalCode(layout)));
            }
            const TZuroRovaHorizontalAlignment align = col->GetHorizontalAlignment(false);
            if (align != haGeneral) {
                c.OlePropertySet("HorizontalAlignment", HorizontalCode(align));
            }
            PutFont(c.OlePropertyGet("Font"), col->CalcFont(false));
            Step();
        }
    }

    void RowHeights() {
        sheet.OlePropertyGet("Rows").OlePropertySet(
            "RowHeight", Variant(PixelsToPointsY(grid, grid.GetDefaultRowHeight())));
        Step();
        if (stop || grid.ReadFRowHeights() == nullptr) {
            return;
        }
        for (int v = SH; v < grid.GetRowCount() && !stop; ++v) {
            const int height = grid.GetRowHeights(v);
            if (height == grid.GetDefaultRowHeight()) {
                continue;
            }
            const double points = std::min(PixelsToPointsY(grid, height), 409.5);
            const int s = grid.RowAbsoluteNumber(v) - SH + 1;
            sheet.OlePropertyGet("Rows", s).OlePropertySet("RowHeight", Variant(points));
            Step();
        }
    }

    void Backgrounds() {
        const int window = Rgb(clWindow);
        const int fixed = Rgb(grid.GetFixedColor());
        const int body = Rgb(grid.GetColor());
        struct Block {
            bool on;
            int r1, c1, r2, c2;
            int color;
        };
        const Block blocks[] = {{P > 0, P, Q, 1, 1, fixed},
                                {O > 0, R, O, 1, 1, fixed},
                                {R > P, R, Q, P + 1, O + 1, body}};
        for (const Block& b : blocks) {
            if (!b.on || stop) {
                continue;
            }
            if (b.color != window) {
                Range(b.r1, b.c1, b.r2, b.c2)
                    .OlePropertyGet("Interior")
                    .OlePropertySet("Color", b.color);
            }
            Step();
        }
    }

    struct LineBlock {
        bool on;
        int r1, c1, r2, c2;
        int border;
        uint32_t option;
        bool fixed;
    };
    std::vector<LineBlock> LineBlocks() const {
        const int wideCol = std::min(Q + 1, kMaxSheetCols);
        const int tallRow = std::min(R + 1, kMaxSheetRows);
        return {{P > 0, P, wideCol, 1, 1, kInsideVertical, pgoFixedVertLine, true},
                {P > 0, P + 1, Q, 1, 1, kInsideHorizontal, pgoFixedHorzLine, true},
                {O > 0, R, O + 1, 1, 1, kInsideVertical, pgoFixedVertLine, true},
                {O > 0, tallRow, O, 1, 1, kInsideHorizontal, pgoFixedHorzLine, true},
                {R > P, R, wideCol, P + 1, O + 1, kInsideVertical, pgoVertLine, false},
                {R > P, tallRow, Q, P + 1, O + 1, kInsideHorizontal, pgoHorzLine, false}};
    }

    void GridLines() {
        const int width = grid.GetGridLineWidth();
        for (const LineBlock& b : LineBlocks()) {
            if (!b.on || stop) {
                continue;
            }
            const Variant border =
                Range(b.r1, b.c1, b.r2, b.c2).OlePropertyGet("Borders", b.border);
            if ((grid.GetOptions() & b.option) == 0 || width == 0) {
                border.OlePropertySet("LineStyle", kLineNone);
            } else if (width == 1) {
                border.OlePropertySet("LineStyle", kLineContinuous);
            } else if (width == 2) {
                border.OlePropertySet("Weight", kWeightMedium);
            } else {
                border.OlePropertySet("Weight", kWeightThick);
            }
            Step();
        }
        for (const LineBlock& b : LineBlocks()) {
            if (!b.on || stop) {
                continue;
            }
            Range(b.r1, b.c1, b.r2, b.c2)
                .OlePropertyGet("Borders", b.border)
                .OlePropertySet("Color",
                                Rgb(b.fixed ? grid.FixedGridLineColor : grid.GridLineColor));
            Step();
        }
    }

    void ColumnPass2() {
        for (int a = SH; a < grid.GetAbsoluteColCount() && !stop; ++a) {
            TZuroRovaColumn* col = grid.GetAbsoluteCols(a);
            const int c = a - SH + 1;
            const bool fixed = a < grid.AbsoluteFixedCols;
            Variant range;
            const auto Column = [&]() -> const Variant& {
                if (range.IsEmpty()) {
                    range = Range(R, c, 1, c);
                }
                return range;
            };
            if (Rgb(col->GetColor(false)) != Rgb(fixed ? grid.GetFixedColor() : grid.GetColor())) {
                Column()
                    .OlePropertyGet("Interior")
                    .OlePropertySet("Color", Rgb(col->GetColor(false)));
            }
            if (col->GetGridLineWidth() != grid.GetGridLineWidth()) {
                PutEdgeWidth(Column().OlePropertyGet("Borders", kEdgeRight),
                             col->GetGridLineWidth());
            }
            const TColor lineColor = col->GetGridLineColor();
            if (Rgb(lineColor) != Rgb(fixed ? grid.FixedGridLineColor : grid.GridLineColor)) {
                Column()
                    .OlePropertyGet("Borders", kEdgeRight)
                    .OlePropertySet("Color", Rgb(lineColor));
            }
            Step();
        }
    }

    void UsedRows() {
        const TZuroRovaCollection& rows = *grid.UsedRows;
        for (int i = 0; i < rows.Count() && !stop; ++i) {
            const auto* row = static_cast<const TZuroRovaRow*>(rows.Items(i));
            const int r = row->AbsoluteNumber - SH + 1;
            // The heading row has no sheet row.
            if (r >= 1) {
                Variant range;
                if (row->GetGridLineWidth() != grid.GetGridLineWidth()) {
                    range = Range(r, Q, r, 1);
                    PutEdgeWidth(range.OlePropertyGet("Borders", kEdgeBottom),
                                 row->GetGridLineWidth());
                }
                if (row->GetGridLineColor() != grid.GridLineColor) {
                    if (range.IsEmpty()) {
                        range = Range(r, Q, r, 1);
                    }
                    range.OlePropertyGet("Borders", kEdgeBottom)
                        .OlePropertySet("Color", Rgb(row->GetGridLineColor()));
                }
            }
            Step();
        }
    }

    void CellBorders(TZuroRovaCell* cell, const Variant& range) {
        const TZuroRovaCellOuterBorder* border = cell->ReadFOuterBorder();
        if (border == nullptr || (border->GetWidthLeft() == 0 && border->GetWidthTop() == 0 &&
                                  border->GetWidthRight() == 0 && border->GetWidthBottom() == 0)) {
            return;
        }
        const int width = border->GetWidth();
        if (width != 0 && border->GetColor() != clNone) {
            const Variant weight = width == 1   ? EmptyParam
                                   : width == 2 ? Variant(kWeightMedium)
                                                : Variant(kWeightThick);
            range.OleProcedure("BorderAround", EmptyParam, weight, EmptyParam,
                               Rgb(border->GetColor()));
            return;
        }
        struct Side {
            int index;
            int width;
            TColor color;
        };
        const Side sides[] = {
            {kEdgeLeft, border->GetWidthLeft(), border->EffectiveColorLeft()},
            {kEdgeTop, border->GetWidthTop(), border->EffectiveColorTop()},
            {kEdgeRight, border->GetWidthRight(), border->EffectiveColorRight()},
            {kEdgeBottom, border->GetWidthBottom(), border->EffectiveColorBottom()}};
        for (const Side& s : sides) {
            if (s.width == 0) {
                continue;
            }
            const Variant b = range.OlePropertyGet("Borders", s.index);
            b.OlePropertySet("Color", Rgb(s.color));
            if (s.width == 2) {
                b.OlePropertySet("Weight", kWeightMedium);
            } else if (s.width >= 3) {
                b.OlePropertySet("Weight", kWeightThick);
            }
        }
    }

    void CellFormat(TZuroRovaCell* cell, TZuroRovaColumn* col, const Variant& range) {
        if (cell->GetTextLayout() != col->Normal.TextLayout) {
            range.OlePropertySet("VerticalAlignment", Small(VerticalCode(cell->GetTextLayout())));
        }
        if (cell->GetHorizontalAlignment() != col->GetHorizontalAlignment(false)) {
            range.OlePropertySet("HorizontalAlignment",
                                 HorizontalCode(cell->GetHorizontalAlignment()));
        }
        const TFont& cf = cell->CalcFont();
        const TFont& kf = col->CalcFont(false);
        if (&cf != &kf) {
            Variant font;
            const auto Font = [&]() -> const Variant& {
                if (font.IsEmpty()) {
                    font = range.OlePropertyGet("Font");
                }
                return font;
            };
            if (!(cf.GetName() == kf.GetName())) {
                Font().OlePropertySet("Name", cf.GetName());
            }
            if (cf.GetSize() != kf.GetSize()) {
                Font().OlePropertySet("Size", cf.GetSize());
            }
            if (Rgb(cf.GetColor()) != Rgb(kf.GetColor())) {
                Font().OlePropertySet("Color", Rgb(cf.GetColor()));
            }
            const TFontStyles a = cf.GetStyle();
            const TFontStyles b = kf.GetStyle();
            const std::pair<TFontStyle, const char*> styles[] = {{fsBold, "Bold"},
                                                                 {fsItalic, "Italic"},
                                                                 {fsUnderline, "Underline"},
                                                                 {fsStrikeOut, "StrikeThrough"}};
            for (const auto& [style, name] : styles) {
                if (a.Contains(style) != b.Contains(style)) {
                    Font().OlePropertySet(name, a.Contains(style));
                }
            }
        }
        if (cell->GetColor() != col->GetColor(false)) {
            range.OlePropertyGet("Interior").OlePropertySet("Color", Rgb(cell->GetColor()));
        }
        if (cell->GetWordWrap() != col->GetWordWrap(false)) {
            range.OlePropertySet("WrapText", cell->GetWordWrap());
        }
        if (!cell->GetMerged()) {
            CellBorders(cell, range);
        }
    }

    void CellContent(TZuroRovaCell* cell, const Variant& range) {
        bool written = false;
        WideString formula = cell->GetFormula();
        if (!formula.IsEmpty() && formula.Pos(u"!") == 0) {
            ConvertFormulaSeparators(formula);
            try {
                range.OlePropertySet("Formula", WideString(u"=") + ToLf(formula));
            } catch (const EOleError&) {
                range.OlePropertySet("Value", ErrorNA);
            }
            written = true;
        }
        if (!written) {
            const Variant& value = cell->Value;
            const TVarType kind = value.VType();
            if (kind == varEmpty) {
                // nothing
            } else if (kind == varDate) {
                const double days = value.AsDouble();
                range.OlePropertySet("Value", days > 0 ? value : Variant(days));
            } else if (value.IsText()) {
                const WideString text = grid.RTFMode ? cell->GetPlainText() : value.TextValue();
                range.OlePropertySet("Value", WideString(u"'") + ToLf(text));
            } else {
                try {
                    range.OlePropertySet("Value", Variant::ByRef(value));
                } catch (const EOleError&) {
                    range.OlePropertySet("Value", ErrorNA);
                }
            }
        }
        WideString format = cell->GetFormat();
        if (!format.IsEmpty()) {
            const char dec = FormatSettings.DecimalSeparator;
            const char tho = FormatSettings.ThousandSeparator;
            if (dec != '.' || tho != ',') {
                for (char16_t& ch : format.u16()) {
                    if (ch == u'.') {
                        ch = static_cast<char16_t>(static_cast<unsigned char>(dec));
                    } else if (ch == u',') {
                        ch = static_cast<char16_t>(static_cast<unsigned char>(tho));
                    }
                }
            }
            try {
                range.OlePropertySet("NumberFormat", Variant::ByRef(Variant(format)));
            } catch (const EOleError&) {
            }
        }
        const AnsiString hint = cell->GetHint();
        if (!hint.IsEmpty()) {
            range.OleProcedure("AddComment", ToLf(hint));
        }
        const TPicture* picture = cell->ReadFPicture();
        if (picture != nullptr && picture->GetGraphic() != nullptr) {
            CellPicture(cell, picture->GetGraphic(), range);
        }
    }

    void CellPicture(TZuroRovaCell* cell, TGraphic* graphic, const Variant& range) {
        const AnsiString temp = MakeTempFileName();
        try {
            graphic->SaveToFile(temp);
            const double w = PixelsToPointsX(grid, graphic->GetWidth());
            const double h = PixelsToPointsY(grid, graphic->GetHeight());
            double left = range.OlePropertyGet("Left").AsDouble();
            double top = range.OlePropertyGet("Top").AsDouble();
            const TAlignment align = cell->GetGraphicAlignment();
            const TTextLayout layout = cell->GetGraphicLayout();
            if (align != taLeftJustify) {
                const double room =
                    range.OlePropertyGet("MergeArea").OlePropertyGet("Width").AsDouble() - w;
                left += align == taRightJustify ? room : room / 2;
            }
            if (layout != tlTop) {
                const double room =
                    range.OlePropertyGet("MergeArea").OlePropertyGet("Height").AsDouble() - h;
                top += layout == tlBottom ? room : room / 2;
            }
            sheet.OlePropertyGet("Shapes").OleProcedure(
                "AddPicture", temp, false, true, Variant::FromSingle(static_cast<float>(left)),
                Variant::FromSingle(static_cast<float>(top)),
                Variant::FromSingle(static_cast<float>(w)),
                Variant::FromSingle(static_cast<float>(h)));
        } catch (...) {
            std::remove(temp.c_str());
            throw;
        }
        std::remove(temp.c_str());
    }

    void UsedCells() {
        TZuroRovaDualCollection& cells = *grid.UsedCells;
        for (int i = 0; i < cells.Count() && !stop; ++i) {
            TZuroRovaCell* cell = cells.Cell(i);
            const int r = cell->GetAbsoluteRow() - SH + 1;
            const int c = cell->GetAbsoluteCol() - SH + 1;
            // A heading cell has no sheet position.
            if (r >= 1 && c >= 1) {
                TZuroRovaColumn* col = grid.GetAbsoluteCols(cell->GetAbsoluteCol());
                const Variant range = Cells(r, c);
                if (!cell->GetMerged()) {
                    CellFormat(cell, col, range);
                    CellContent(cell, range);
                } else {
                    CellFormat(cell, col, range);
                    const AnsiString address = IntegerToAlpha(c) + IntToStr(r) + ":" +
                                               IntegerToAlpha(c + cell->AddCols) +
                                               IntToStr(r + cell->AddRows);
                    {
                        const Variant merged =
                            sheet.OlePropertyGet("Range", Variant::ByRef(Variant(address)));
                        merged.OleProcedure("Merge", false);
                        CellBorders(cell, merged);
                    }
                    CellContent(cell, range);
                }
            }
            Step();
        }
    }

    void Panes() {
        if (stop || (O <= 0 && P <= 0)) {
            return;
        }
        const Variant window = app.OlePropertyGet("ActiveWindow");
        if (O > 0) {
            const Variant split(O);
            window.OlePropertySet("SplitColumn", Variant::ByRef(split));
        }
        if (P > 0) {
            const Variant split(P);
            window.OlePropertySet("SplitRow", Variant::ByRef(split));
        }
        window.OlePropertySet("FreezePanes", true);
        Step();
    }

    void Hidden() {
        for (int i = 0; i < grid.GetHiddenColCount() && !stop; ++i) {
            const int c = grid.GetHiddenCols(i)->AbsoluteNumber - SH + 1;
            if (c >= 1) {
                try {
                    sheet.OlePropertyGet("Columns", IntegerToAlpha(c))
                        .OlePropertySet("Hidden", true);
                } catch (const EOleError&) {
                }
            }
            Step();
        }
        for (int i = 0; i < grid.GetHiddenRowCount() && !stop; ++i) {
            const int r = grid.GetHiddenRows(i)->AbsoluteNumber - SH + 1;
            if (r >= 1) {
                sheet.OlePropertyGet("Rows", r).OlePropertySet("Hidden", true);
            }
            Step();
        }
    }

    AnsiString SavePath(const AnsiString& fileName) const {
        if (fileName.Pos("/") != 0) {
            return fileName;
        }
        return ExtractFilePath(ParamStr(0)) + fileName;
    }

    // Shows the workbook left open again in an application that was visible.
    void ShowAgain() {
        app.OlePropertySet("Visible", true);
        app.OlePropertyGet("ActiveWindow").OleProcedure("Activate");
    }

    void Finish(const AnsiString& fileName, uint32_t fileFormat) {
        if (stop) {
            sheet = Unassigned;
            if (wasVisible || attached) {
                book.OleProcedure("Close", false);
                book = Unassigned;
                if (wasVisible) {
                    ShowAgain();
                }
            } else {
                book = Unassigned;
                app.OleProcedure("Quit");
            }
            return;
        }
        if (step != totalSteps) {
            AssertionFailure("every export step was counted");
        }
        if (mode == 0 || mode == 1) {
            Variant used = sheet.OlePropertyGet("UsedRange");
            if (Q < kMaxSheetCols) {
                const Variant cols = used.OlePropertyGet("Columns");
                cols.OlePropertyGet("Columns", cols.OlePropertyGet("Count")).OleProcedure("Delete");
            }
            if (R < kMaxSheetRows) {
                const Variant rows = used.OlePropertyGet("Rows");
                rows.OlePropertyGet("Rows", rows.OlePropertyGet("Count"))
                    .OlePropertyGet("EntireRow")
                    .OleProcedure("Delete");
            }
            used = Unassigned;
        }
        if (mode == 1) {
            Cells(1, 1).OleProcedure("Select");
            sheet = Unassigned;
            const Variant path(SavePath(fileName));
            if (fileFormat == 0) {
                book.OleProcedure("SaveAs", Variant::ByRef(path));
            } else {
                const Variant format(static_cast<int>(fileFormat));
                book.OleProcedure("SaveAs", Variant::ByRef(path), Variant::ByRef(format));
            }
            book = Unassigned;
            app.OleProcedure("Quit");
        } else if (mode == 0) {
            Cells(1, 1).OleProcedure("Select");
            sheet = Unassigned;
            book = Unassigned;
            ShowAgain();
        } else {
            Range(R, Q, 1, 1).OleProcedure("Copy");
            sheet = Unassigned;
            book = Unassigned;
            app.OleProcedure("Quit");
        }
    }

    // After a failure: the export's own application quits; one the user had
    // keeps everything but the export's workbook, which closes unsaved.
    void Abandon() noexcept {
        sheet = Unassigned;
        try {
            if (attached) {
                if (!book.IsEmpty()) {
                    book.OleProcedure("Close", false);
                }
                book = Unassigned;
                if (wasVisible) {
                    app.OlePropertySet("Visible", true);
                }
            } else {
                book = Unassigned;
                app.OleProcedure("Quit");
            }
        } catch (...) {
        }
        book = Unassigned;
    }

    bool Run(const AnsiString& fileName, uint32_t fileFormat) {
        try {
            Obtain();
        } catch (const Exception& e) {
            ShowMessage(e.Message);
            return false;
        } catch (const std::exception& e) {
            ShowMessage(e.what());
            return false;
        }
        try {
            Count();
            app.OlePropertySet("SheetsInNewWorkbook", 1);
            book = app.OlePropertyGet("Workbooks").OleFunction("Add");
            sheet = app.OlePropertyGet("ActiveSheet");
            ColumnPass();
            if (!stop) {
                RowHeights();
            }
            Backgrounds();
            GridLines();
            ColumnPass2();
            UsedRows();
            UsedCells();
            Panes();
            Hidden();
            Finish(fileName, fileFormat);
            return !stop;
        } catch (...) {
            Abandon();
            return false;
        }
    }
};

bool TZuroRovaExcelExport::Export(TZuroRova& grid, int mode, const AnsiString& fileName,
                                  uint32_t fileFormat) {
    CoInitialize(nullptr);
    bool result = false;
    {
        TJob run(grid, mode);
        result = run.Run(fileName, fileFormat);
        run.app = Unassigned;
    }
    CoUninitialize();
    return result;
}

bool TZuroRova::DoExportToExcel(int mode, const AnsiString& fileName, uint32_t fileFormat) {
    return TZuroRovaExcelExport::Export(*this, mode, fileName, fileFormat);
}

bool TZuroRova::ExportToExcel() {
    return zurorova_detail::ExportOutsideEditor(
        *this, [this] { return DoExportToExcel(0, AnsiString(), 0); });
}

bool TZuroRova::ExportToExcelClipboard() {
    return zurorova_detail::ExportOutsideEditor(
        *this, [this] { return DoExportToExcel(2, AnsiString(), 0); });
}

bool TZuroRova::ExportToExcelFile(const AnsiString& fileName, uint32_t fileFormat) {
    return zurorova_detail::ExportOutsideEditor(
        *this, [&] { return DoExportToExcel(1, fileName, fileFormat); });
}
