// The grid's appearance and option settings: behaviour options, the
// spreadsheet look (headings, heading highlight, selection colours, comment
// marks), colours and font. Each setter keeps what depends on it consistent:
// options that exclude each other, the base grid's own option set, grid line
// colours that would vanish against a new background, the default row height
// after a font change, and cell-level colours that a new grid-wide colour
// supersedes.

#include "ZuroRova.h"
#include "ZuroRovaCalc.h"
#include "ZuroRovaControl_p.h"
#include "ZuroRovaSelection.h"
#include "ZuroRovaValues.h"
#include "ZuroRova_p.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/Menus.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <memory>

namespace {

constexpr TColor kSilver = 0xC0C0C0;
constexpr TColor kGrey = 0x808080;
// The selection colours of the two spreadsheet styles.
constexpr TColor kSelectionXP = 0xEACAB6;   // red 182, green 202, blue 234
constexpr TColor kSelection2000 = 0xCAB2A9; // red 169, green 178, blue 202

// The heading column is at least this wide at design time.
constexpr int kMinHeadingWidth = 26;

bool Has(uint32_t set, uint32_t member) {
    return (set & member) != 0;
}

bool SameRGB(TColor a, TColor b) {
    return ColorToRGB(a) == ColorToRGB(b);
}

// Everything of a font that sets the size of its text; the colour does not.
bool SameMetrics(const TFont& a, const TFont& b) {
    return a.GetName() == b.GetName() && a.GetHeight() == b.GetHeight() &&
           a.GetStyle() == b.GetStyle() && a.GetPitch() == b.GetPitch() &&
           a.GetCharset() == b.GetCharset() && a.GetOrientation() == b.GetOrientation();
}

// Settles the options that exclude each other in a new set against the old
// one: the option just switched on wins.
uint32_t ReconcileOptions(uint32_t old, uint32_t value) {
    const auto added = [&](uint32_t member) { return Has(value, member) && !Has(old, member); };
    // Selecting fixed cells against moving lines.
    if (added(pgoSelectFixedRows)) {
        value &= ~pgoColMoving;
    } else if (Has(value, pgoColMoving)) {
        value &= ~pgoSelectFixedRows;
    }
    if (added(pgoSelectFixedCols)) {
        value &= ~pgoRowMoving;
    } else if (Has(value, pgoRowMoving)) {
        value &= ~pgoSelectFixedCols;
    }
    // Row select against the editor.
    if (added(pgoRowSelect)) {
        value &= ~(pgoAlwaysShowEditor | pgoEditing);
    } else if (added(pgoAlwaysShowEditor)) {
        value = (value & ~(pgoRowSelect | pgoRangeSelect)) | pgoEditing;
    } else if (Has(value, pgoRowSelect)) {
        value &= ~(pgoAlwaysShowEditor | pgoEditing);
    } else if (Has(value, pgoAlwaysShowEditor)) {
        value = (value & ~pgoRangeSelect) | pgoEditing;
    }
    return value;
}

// The base grid's options with the ones the grid's options decide taken over.
// The line options stay off: the grid draws its own lines, and the base lays
// the cells out without them.
TGridOptions BaseOptions(TGridOptions base, uint32_t options, bool designing) {
    struct Mapping {
        uint32_t option;
        TGridOption baseOption;
    };
    static constexpr Mapping kMapped[] = {
        {pgoRangeSelect, goRangeSelect},     {pgoRowSelect, goRowSelect},
        {pgoColSizing, goColSizing},         {pgoRowSizing, goRowSizing},
        {pgoColMoving, goColMoving},         {pgoRowMoving, goRowMoving},
        {pgoThumbTracking, goThumbTracking},
    };
    const auto take = [&](uint32_t option, TGridOption baseOption) {
        if (Has(options, option)) {
            base << baseOption;
        } else {
            base >> baseOption;
        }
    };
    for (const Mapping& m : kMapped) {
        take(m.option, m.baseOption);
    }
    if (designing) {
        take(pgoDrawFocusSelected, goDrawFocusSelected);
    }
    base >> goFixedVertLine >> goFixedHorzLine >> goVertLine >> goHorzLine;
    return base;
}

} // namespace

// ---------------------------------------------------------------------------
// Options

void TZuroRova::SetOptions(uint32_t value) {
    if (value == Options) {
        return;
    }
    const bool loading = IsLoading();
    const bool designing = IsDesigning();
    bool reinitialise = false;
    if (!loading) {
        if (!designing && !EditorCloses()) {
            return;
        }
        reinitialise = Has(Options, pgoRowSelect) && !Has(value, pgoRowSelect);
        value = ReconcileOptions(Options, value);
    }
    Options = value;
    WriteFOptions(BaseOptions(TCustomGrid::GetOptions(), Options, designing && !loading));
    if (loading) {
        Initialize();
        return;
    }
    if (designing) {
        Initialize();
        host_->Invalidate();
        return;
    }
    if (reinitialise) {
        Initialize();
    } else {
        CheckSelection();
    }
    host_->Invalidate();
    ReopenEditor();
}

void TZuroRova::SetEditorOptions(uint8_t value) {
    if (!IsLoading()) {
        const bool cursorAtEnd = (value & eoCursorAtEnd) != 0;
        const bool selectAll = (value & eoSelectAll) != 0;
        if (cursorAtEnd && selectAll) {
            const bool selectAllIsNew =
                (EditorOptions & eoSelectAll) == 0 && (EditorOptions & eoCursorAtEnd) != 0;
            value &= static_cast<uint8_t>(selectAllIsNew ? ~eoCursorAtEnd : ~eoSelectAll);
        }
    }
    EditorOptions = value;
    // The editor's menu offers Paste only when pasting is allowed.
    if (!IsDesigning() && control_->editorMenu != nullptr) {
        control_->editorMenu->GetItems()->Items(4)->SetEnabled((value & eoAllowPaste) != 0);
    }
}

// ---------------------------------------------------------------------------
// The spreadsheet look

void TZuroRova::InvalidateHeadings() {
    host_->InvalidateGridRect(TRect(0, 0, GetColCount() - 1, 0));
    if (GetRowCount() > 1) {
        host_->InvalidateGridRect(TRect(0, 1, 0, GetRowCount() - 1));
    }
}

int TZuroRova::HeadingColumnWidth() {
    // The widest row number, in the heading font, with the cell margins and
    // the column's line.
    TFont font;
    font.Assign(GetFont());
    if ((SpreadsheetOptions & soExcelStyleHeadingHighlight) != 0 &&
        SpreadsheetStyle == ssExcel2000) {
        font.SetStyle(font.GetStyle() << fsBold);
    }
    TBitmap bitmap;
    bitmap.SetSize(1, 1);
    TCanvas* canvas = bitmap.GetCanvas();
    canvas->GetFont()->Assign(&font);
    const WideString text(IntToStr(GetRowCount() - 1));
    RECT rect{0, 0, 0, 0};
    DrawTextWide(canvas->GetHandle(), text.c_bstr(), static_cast<int>(text.Length()), &rect,
                 DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
    int width = rect.Right - rect.Left + CellMargins.Left + CellMargins.Right;
    if (Has(Options, pgoFixedVertLine | pgoVertLine)) {
        width += ColumnGridLineWidth(0);
    }
    return std::max(kMinHeadingWidth, width);
}

void TZuroRova::SetSpreadsheetHeaders(bool value) {
    if (value == spreadsheetHeaders_) {
        return;
    }
    if (IsLoading()) {
        spreadsheetHeaders_ = value;
        Initialize();
        return;
    }
    if (!EditorCloses()) {
        return;
    }
    // Formulas keep naming their cells across the renaming, also when a
    // step fails half-way.
    FormulasToCellIDs();
    try {
        if (value) {
            if (GetFixedCols() == 0) {
                SetFixedCols(1);
            }
            if (fixedRows_ == 0) {
                SetFixedRows(1);
            }
            // The sort leaves the column that is about to show the row numbers.
            if (sortColumn_ == 0) {
                for (int col = 1; col < GetColCount(); ++col) {
                    SetSortColumn(col);
                    if (sortColumn_ == col) {
                        break;
                    }
                }
            }
        }
        spreadsheetHeaders_ = value;
        InvalidateHeadings();
        if (IsDesigning()) {
            TCustomGrid::SetColWidths(0, value ? HeadingColumnWidth() : GetDefaultColWidth());
        }
    } catch (...) {
        FormulasFromCellIDs();
        throw;
    }
    FormulasFromCellIDs();
    RecalculateFormulas(nullptr);
    ReopenEditor();
}

void TZuroRova::SetSpreadsheetStyle(TZuroRovaSpreadsheetStyle value) {
    SpreadsheetStyle = value;
    if (IsLoading()) {
        return;
    }
    // Written directly: cells keep their own selection colours.
    SelectionColor = value == ssExcelXP ? kSelectionXP : kSelection2000;
    SpreadsheetOptions = kDefaultSpreadsheetOptions;
    host_->Invalidate();
}

void TZuroRova::SetSpreadsheetOptions(uint8_t value) {
    if (IsLoading()) {
        SpreadsheetOptions = value;
        return;
    }
    if (value == SpreadsheetOptions) {
        return;
    }
    const uint8_t changed = value ^ SpreadsheetOptions;
    // While the grid is locked or hidden, headings and comment marks are not
    // painted, so their change needs no repaint; a selection style change
    // always does.
    const bool shown = IsDesigning() || (GetVisible() && GetUpdateLockCount() == 0);
    const bool headings = shown && spreadsheetHeaders_ &&
                          (changed & (soExcelStyleHeadings | soExcelStyleHeadingHighlight)) != 0;
    const bool comments = shown && (changed & soExcelStyleComments) != 0 && UsedCells->Count() > 0;
    const bool whole = comments || (changed & soExcelStyleSelection) != 0;
    SpreadsheetOptions = value;
    if (whole) {
        host_->Invalidate();
    } else if (headings) {
        InvalidateHeadings();
    }
}

void TZuroRova::SetHideSelection(bool value) {
    if (value == HideSelection) {
        return;
    }
    const bool before = VisualizeSelection();
    HideSelection = value;
    if (VisualizeSelection() != before) {
        host_->Invalidate();
    }
}

void TZuroRova::SetEndEllipsis(bool value) {
    EndEllipsis = value;
    if (!IsLoading()) {
        host_->Invalidate();
    }
}

// ---------------------------------------------------------------------------
// Colours

void TZuroRova::SetColor(TColor value) {
    if (value == clNone || value == clDefault) {
        return;
    }
    TCustomGrid::SetColor(value);
}

void TZuroRova::CMColorChanged(TMessage&) {
    if (IsLoading() || IniLoading) {
        return;
    }
    // The brush paints the background the grid does not cover.
    GetBrush()->SetColor(GetColor());
    if (SameRGB(GetColor(), GridLineColor)) {
        GridLineColor = SameRGB(GetColor(), kSilver) ? kGrey : kSilver;
    }
    host_->Invalidate();
}

void TZuroRova::SetFixedColor(TColor value) {
    if (value == clNone || value == clDefault) {
        return;
    }
    if (IsLoading() || IniLoading) {
        TCustomGrid::SetFixedColor(value);
        return;
    }
    if (SameRGB(value, FixedGridLineColor)) {
        FixedGridLineColor = SameRGB(value, clBlack) ? kGrey : clBlack;
    }
    // An indicator that matched the heading background keeps matching it.
    if (TCustomGrid::GetFixedColor() == SortIndicatorColor) {
        SortIndicatorColor = value;
    }
    TCustomGrid::SetFixedColor(value);
    host_->Invalidate();
}

void TZuroRova::InvalidateSelectedCells() {
    if (GetUpdateLockCount() != 0) {
        return;
    }
    std::vector<TRect> rects;
    ReadRegionRects(selection_->GetRegion().Handle(), rects);
    for (const TRect& r : rects) {
        host_->InvalidateGridRect(TRect(r.Left, r.Top, r.Right - 1, r.Bottom - 1));
    }
}

void TZuroRova::SetSelectionColor(TColor value) {
    SelectionColor = value;
    if (IsLoading()) {
        return;
    }
    // The cells' own selected colours go (0 is "not set" in a cell's record).
    for (int i = 0; i < UsedCells->Count(); ++i) {
        if (TZuroRovaCell* cell = UsedCells->Cell(i); cell->Properties) {
            cell->Properties->SelectedColor = 0;
        }
    }
    InvalidateSelectedCells();
}

void TZuroRova::SetSelectionFontColor(TColor value) {
    SelectionFontColor = value;
    if (IsLoading()) {
        return;
    }
    for (int i = 0; i < UsedCells->Count(); ++i) {
        if (TZuroRovaCell* cell = UsedCells->Cell(i); cell->Properties) {
            cell->Properties->SelectedFontColor = 0;
        }
    }
    InvalidateSelectedCells();
}

void TZuroRova::SetButtonColor(TColor value) {
    if (IsLoading()) {
        ButtonColor = value;
        return;
    }
    bool buttons = false;
    for (int i = 0; i < UsedColumns->Count(); ++i) {
        auto* column = static_cast<TZuroRovaColumn*>(UsedColumns->Items(i));
        buttons = buttons || column->Normal.Button || column->FixedRows.Button;
        column->Normal.ButtonColor = clDefault;
        column->FixedRows.ButtonColor = clDefault;
    }
    // A cell's own button switch is code 2 of its button bits; an inherited
    // one is its column's and counted there.
    for (int i = 0; i < UsedCells->Count(); ++i) {
        TZuroRovaCell* cell = UsedCells->Cell(i);
        buttons = buttons || cell->Get2Bits(0x00800000u, 0x00400000u) == 2;
        if (cell->Properties) {
            cell->Properties->ButtonColor = 0;
        }
    }
    const bool changed = buttons && !SameRGB(ButtonColor, value);
    ButtonColor = value;
    if (changed) {
        host_->Invalidate();
    }
}

// ---------------------------------------------------------------------------
// Font

void TZuroRova::CMFontChanged(TMessage&) {
    if (!appliedFont_) {
        return;
    }
    const TFont& font = *GetFont();
    if (IsLoading() || IniLoading) {
        appliedFont_->Assign(&font);
        return;
    }
    const bool colour = appliedFont_->GetColor() != font.GetColor();
    const bool metrics = !SameMetrics(*appliedFont_, font);
    if (colour && !metrics) {
        appliedFont_->Assign(&font);
        host_->Invalidate();
        return;
    }
    if (scaling_) {
        // Scaling sets the row heights itself.
        appliedFont_->Assign(&font);
        if (colour) {
            host_->Invalidate();
        }
        return;
    }
    // A font that also changed its colour repaints through the lock's
    // release.
    const int held = GetUpdateLockCount();
    const bool locked = DisableControls() > held;
    const int text = static_cast<uint16_t>(host_->TextHeight(font, u"A"));
    SetDefaultRowHeight(CellMargins.Top + CellMargins.Bottom + GetGridLineWidth() + text);
    appliedFont_->Assign(&font);
    if (locked) {
        EnableControls();
    } else if (colour) {
        host_->Invalidate();
    }
}
