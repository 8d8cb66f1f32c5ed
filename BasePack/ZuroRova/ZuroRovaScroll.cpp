// Column auto-size, the scroll bars' thumbs placed by screen pages, the
// wheel, the scroll-bar veto, the reactions to resizing, the grid line
// width, the totals and the last column's adjustment.
//
// A column is fitted from its own cells only (and the merged cells reaching
// into it), never by visiting its rows, so that a long grid fits a column as
// fast as a short one.

#include "ZuroRova.h"
#include "ZuroRovaControl_p.h"
#include "ZuroRovaRTF.h"
#include "ZuroRova_p.h"
#include "platform/gui/UIThread.h"
#include "platform/gui/WinUserControls.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

using zurorova_detail::Guarded;

namespace {

// Fits columns to their contents and adapts the base grid's scrolling, wheel and resize handling.
// The public auto-size calls all end in DoAutoSizeColumn, which gathers the column's cells from
// UsedCells, asks MeasureColumnCell for each one's width and stores the largest. The callers
// compare the width before and after to learn whether anything changed. Scroll messages for both
// axes meet in WMScrollByPages, which rescales the thumb before the base class scrolls and
// repositions it afterwards.
constexpr UINT kMeasureFlags = DT_CALCRECT | DT_NOPREFIX | DT_NOCLIP;

// DT_CALCRECT makes the call write the text's extent into r instead of drawing. Starting from an
// empty rectangle without word breaking, the result is the width of the longest line, and
// DT_NOPREFIX keeps an ampersand counted as a character.
int TextWidth(TCanvas* canvas, const WideString& text, UINT flags) {
    RECT r{0, 0, 0, 0};
    DrawTextWide(canvas->GetHandle(), text.c_bstr(), static_cast<int>(text.Length()), &r, flags);
    return r.Right - r.Left;
}

// Selects the font into the canvas only when it differs, bold when asked.
void UseFont(TCanvas* canvas, const TFont& font, bool bold) {
    // The style is changed on a copy, so the caller's font never turns bold.
    TFont wanted;
    wanted.Assign(&font);
    if (bold) {
        wanted.SetStyle(wanted.GetStyle() << fsBold);
    }
    TFont* current = canvas->GetFont();
    if (current->GetName() != wanted.GetName() || current->GetSize() != wanted.GetSize() ||
        current->GetStyle() != wanted.GetStyle() || current->GetHeight() != wanted.GetHeight()) {
        current->Assign(&wanted);
    }
}

// Saturates instead of wrapping: 3,000,000,000 becomes 2,147,483,647, where a plain cast would
// give a negative total.
int ClampToInt(int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
}

} // namespace

// ---------------------------------------------------------------------------
// Column auto-size

bool TZuroRova::AutoSizeColumn(int col) {
    if (col < 0 || col >= GetColCount()) {
        return false;
    }
    const int old = TCustomGrid::GetColWidths(col);
    // With byUser false the column's MinWidth and MaxWidth are not applied by DoAutoSizeColumn.
    DoAutoSizeColumn(col, false);
    const bool changed = TCustomGrid::GetColWidths(col) != old;
    // An open editor was placed for the old width, so it is resolved again, but only after a real
    // change.
    if (changed && EditorMode()) {
        ResolveCurrentEditor();
    }
    return changed;
}

bool TZuroRova::AutoSizeColumns() {
    // The count is held at zero or more before the cast, because a negative one would turn into a
    // huge unsigned size.
    std::vector<int> cols(static_cast<std::size_t>(std::max(GetColCount(), 0)));
    for (int c = 0; c < GetColCount(); ++c) {
        cols[static_cast<std::size_t>(c)] = c;
    }
    return AutoSizeColumnsEx(cols);
}

bool TZuroRova::AutoSizeColumnsEx(const std::vector<int>& cols) {
    if (cols.empty()) {
        return false;
    }
    // Keeps the width from before the fit, which can no longer be read once the notices are sent.
    struct Changed {
        int col;
        int old;
    };
    std::vector<Changed> changed;
    // The width notices come after every column is fitted.
    auto handler = std::exchange(OnColumnWidthChanged, nullptr);
    LockUpdates();
    try {
        for (int col : cols) {
            // Indexes outside the grid are skipped, so one bad entry does not stop the others from
            // being fitted.
            if (col < 0 || col >= GetColCount()) {
                continue;
            }
            const int old = TCustomGrid::GetColWidths(col);
            DoAutoSizeColumn(col, false);
            // A column listed twice gets a second record only if its second fit changes the width
            // again.
            if (TCustomGrid::GetColWidths(col) != old) {
                changed.push_back({col, old});
            }
        }
    } catch (...) {
        // The update lock and the detached handler are both put back before the exception goes on;
        // otherwise the grid would stay locked and silent.
        UnlockUpdates();
        OnColumnWidthChanged = std::move(handler);
        throw;
    }
    UnlockUpdates();
    if (!changed.empty()) {
        Invalidate();
    }
    // The handler must be back before the loop below, since the notices are meant for it.
    OnColumnWidthChanged = std::move(handler);
    for (const Changed& c : changed) {
        // A handler may remove columns while the notices run, so the index is checked again and
        // the width is read at that moment.
        if (c.col < GetColCount()) {
            ColumnWidthChanged(c.col, c.old, TCustomGrid::GetColWidths(c.col));
        }
    }
    if (!changed.empty() && EditorMode()) {
        ResolveCurrentEditor();
    }
    return !changed.empty();
}

int TZuroRova::TControlPart::MeasureColumnCell(TZuroRovaCell* cell, int col, bool headingBold,
                                               TCanvas* canvas) {
    // At most one source fills these: the open editor for the current cell, or the stored cell. A
    // result of 0 tells the caller that the cell asks for no room.
    WideString text;
    AnsiString rtf;
    if (g.EditorMode() && g.IsCurrentCell(cell)) {
        // The open editor shows what the cell will hold.
        if (g.host_->HasEditControl()) {
            text = g.host_->GetEditControlText();
        } else if (g.RTFMode) {
            rtf = g.host_->GetEditorRTF();
        } else {
            text = g.host_->GetEditorText();
        }
    } else {
        text = cell->GetPlainText();
        // Rich text counts only for a cell without a format; a formatted cell is measured by its
        // plain text.
        if (g.RTFMode && cell->GetFormat().IsEmpty()) {
            rtf = cell->GetDisplayRTF();
        }
    }
    const bool checkBox = cell->GetCheckBox();
    const TGraphic* graphic = cell->GetGraphic();
    const bool picture = graphic && !graphic->GetEmpty();
    if (text.IsEmpty() && rtf.IsEmpty() && !checkBox && !picture) {
        return 0;
    }
    int w = 0;
    if (!text.IsEmpty() || !rtf.IsEmpty()) {
        const TFont& font = cell->CalcFont();
        // Rich text is laid out by the grid's rich edit, which needs the
        // window; without one its plain text is measured.
        if (!rtf.IsEmpty() && g.HandleAllocated() && IsVCLThread() && !g.IsDesigning()) {
            w = MeasureRTFWidth(g.GetRichEdit(), &g, g.GetCanvas()->GetHandle(), canvas, rtf, font);
        } else {
            // The rich-text editor branch fills only rtf, so without a usable rich edit the cell's
            // stored plain text stands in.
            if (text.IsEmpty()) {
                text = cell->GetPlainText();
            }
            UseFont(canvas, font, headingBold && cell->GetAbsoluteRow() == 0);
            w = TextWidth(canvas, text, kMeasureFlags);
        }
        // Margins and the button's extra room go with text only. Text 40 wide with margins of 2
        // and 2 and a button gives 40 + 4 + 4 = 48.
        w += g.CellMargins.Left + g.CellMargins.Right;
        if (cell->GetButton()) {
            w += 4;
        }
    }
    // Only the heading cell that ends on the last fixed row counts. With two fixed rows, a cell in
    // row 1 or one merged over rows 0 and 1 qualifies, but a plain cell in row 0 does not.
    if (g.SortIndicator && col == g.sortColumn_ && cell->GetEndRow() == g.fixedRows_ - 1) {
        w += 8; // the sort arrow's room
    }
    if (checkBox) {
        // A box beside the text adds its width; a centred one overlays the
        // text and needs its own width only.
        if (cell->GetCheckBoxAlignment() != taCenter) {
            w += CheckBoxGlyphWidth;
        } else {
            w = std::max(w, CheckBoxGlyphWidth);
        }
    }
    // The picture shares the space with the text, so the wider of the two counts rather than their
    // sum.
    if (picture) {
        w = std::max(w, graphic->GetWidth());
    }
    // The inner border lies around whatever was measured, so it is added last, after the
    // comparisons.
    if (const TZuroRovaCellInnerBorder* border = cell->ReadFInnerBorder()) {
        w += border->GetWidthLeft() + border->GetWidthRight();
    }
    return w;
}

// The byUser flag chooses both the fallback and the way of storing. A user's fit of an empty
// column gives the default width and respects the column's limits; a programmatic fit stores
// through SetColWidths and can shrink an empty column to its grid line.
void TZuroRova::DoAutoSizeColumn(int col, bool byUser) {
    if (col < 0 || col >= GetColCount()) {
        return;
    }
    const bool headingBold = spreadsheetHeaders_ &&
                             (SpreadsheetOptions & soExcelStyleHeadingHighlight) != 0 &&
                             SpreadsheetStyle == ssExcel2000;
    const int32_t absCol = ColumnAbsoluteNumber(col);
    // The column's cells, and the merged cells reaching into it from the
    // left, in row order.
    std::vector<TZuroRovaCell*> cells;
    // These starting values form an empty range, so the loop does not run unless the lookup finds
    // cells.
    int first = 0;
    int last = -1;
    UsedCells->MakeListID1(absCol, 0, std::numeric_limits<int32_t>::max(), first, last);
    for (int i = first; i <= last; ++i) {
        cells.push_back(UsedCells->Cell(i));
    }
    for (TZuroRovaDualCollectionItem* item : UsedCells->MergedCells) {
        // Columns are compared by absolute number. For column 5, a cell starting at 3 with AddCols
        // 2 reaches 3 + 2 = 5 and is taken. The strict comparison leaves out cells starting in
        // column 5 itself, which the list above already holds.
        if (item->AbsoluteNumber < absCol && item->AbsoluteNumber + item->AddCols >= absCol) {
            cells.push_back(static_cast<TZuroRovaCell*>(item));
        }
    }
    std::stable_sort(cells.begin(), cells.end(),
                     [](const TZuroRovaCell* a, const TZuroRovaCell* b) {
                         return a->AbsoluteRow < b->AbsoluteRow;
                     });
    // A one-pixel bitmap supplies a canvas without needing the grid's window; measuring draws
    // nothing on it.
    TBitmap bitmap;
    bitmap.SetSize(1, 1);
    TCanvas* canvas = bitmap.GetCanvas();
    int max = 0;
    for (TZuroRovaCell* cell : cells) {
        const int startCol = cell->GetStartCol();
        const int endCol = cell->GetEndCol();
        // Hidden cells are passed over, and a merged cell weighs only on its last visible column:
        // one over columns 2 to 4 counts when column 4 is fitted, not for 2 or 3.
        if (cell->GetStartRow() < 0 || startCol < 0 || (startCol != endCol && endCol != col)) {
            continue;
        }
        int w = control_->MeasureColumnCell(cell, col, headingBold, canvas);
        // The subtraction below can only lower the width, so a cell that is no wider than the
        // maximum already cannot raise it.
        if (w <= max) {
            continue;
        }
        // A merged cell asks of this column what its other columns lack.
        if (startCol != endCol) {
            // A merged cell wanting 200 over columns 2 to 4, with columns 2 and 3 at 60 and 70,
            // asks 200 - 60 - 70 = 70 of column 4.
            for (int c = startCol; c <= endCol; ++c) {
                if (c != col) {
                    w -= TCustomGrid::GetColWidths(c);
                }
            }
        }
        max = std::max(max, w);
    }
    const int line =
        (Options & (pgoFixedVertLine | pgoVertLine)) != 0 ? ColumnGridLineWidth(col) : 0;
    int width = 0;
    // An empty column fitted by code, without spreadsheet headers, ends up only as wide as its
    // grid line.
    if (max > 0 || (!byUser && !spreadsheetHeaders_)) {
        width = max + line;
    } else if (col == 0 && spreadsheetHeaders_) {
        // The row-number heading: room for the largest row number.
        const TZuroRovaColumn* column = ReadColumn(0);
        UseFont(canvas, column ? column->CalcFont(false) : GridFont(), headingBold);
        // Row 0 is the heading, so a grid of 1001 rows measures the text 1000.
        const WideString number(IntToStr(GetRowCount() - 1));
        width = TextWidth(canvas, number, kMeasureFlags | DT_SINGLELINE) + CellMargins.Left +
                CellMargins.Right + line;
    } else {
        width = GetDefaultColWidth();
    }
    if (!byUser) {
        SetColWidths(col, width);
        return;
    }
    // A MaxWidth of 0 means no upper limit. The minimum is applied last and wins a conflict: a
    // maximum of 50 with a minimum of 80 gives 80.
    if (const TZuroRovaColumn* column = ReadColumn(col)) {
        if (column->MaxWidth != 0) {
            width = std::min(width, static_cast<int>(column->MaxWidth));
        }
        width = std::max(width, static_cast<int>(column->MinWidth));
    }
    const int old = TCustomGrid::GetColWidths(col);
    // ColumnResized is called only when the stored width really differs.
    if (width != old) {
        TCustomGrid::SetColWidths(col, width);
        ColumnResized(col, old, width);
    }
}

// ---------------------------------------------------------------------------
// Totals, the last column and the grid line width

int TZuroRova::GetTotalWidth() const {
    // A null list means that no column has a width of its own, so count times default is enough.
    // The product is taken in 64 bits before it is clamped.
    const std::vector<int>* widths = ReadFColWidths();
    if (!widths) {
        return ClampToInt(int64_t(GetColCount()) * GetDefaultColWidth());
    }
    int64_t sum = 0;
    for (int w : *widths) {
        sum += w;
    }
    return ClampToInt(sum);
}

int TZuroRova::GetTotalHeight() const {
    const std::vector<int>* heights = ReadFRowHeights();
    if (!heights) {
        // 200,000,000 rows of height 20 make 4,000,000,000, which the clamp turns into INT_MAX
        // instead of a negative height.
        return ClampToInt(int64_t(GetRowCount()) * GetDefaultRowHeight());
    }
    int64_t sum = 0;
    for (int h : *heights) {
        sum += h;
    }
    return ClampToInt(sum);
}

// Returns true when it has set a width. Growing is tried first, so with both flags set shrinking
// is considered only when no free space remains.
bool TZuroRova::AdjustRightHandColumn(bool grow, bool shrink) {
    const int last = GetColCount() - 1;
    if (last < 0) {
        return false;
    }
    const int clientWidth = GetClientRect().Width();
    TGridDrawInfo info;
    CalcDrawInfo(info);
    // Lines end before the client's edge only when the last one shows.
    if (grow && info.Horz.GridBoundary < clientWidth) {
        SetColWidths(last, TCustomGrid::GetColWidths(last) + clientWidth - info.Horz.GridBoundary);
        return true;
    }
    // Shrinking applies only when exactly one scrollable column is not fully visible: 10 columns
    // with 1 fixed and 8 visible gives 9 == 8 + 1.
    if (shrink && GetColCount() - GetFixedCols() == VisibleColCount() + 1) {
        int64_t left = 0;
        for (int c = 0; c < last; ++c) {
            // Columns scrolled off to the left take no client space. The last column gets what the
            // rest leave, and never less than 0: a client width of 500 with 450 used gives 50.
            if (c >= GetFixedCols() && c < TCustomGrid::GetLeftCol()) {
                continue;
            }
            left += TCustomGrid::GetColWidths(c);
        }
        SetColWidths(last, ClampToInt(std::max<int64_t>(0, clientWidth - left)));
        return true;
    }
    return false;
}

void TZuroRova::SetGridLineWidth(int value) {
    // During loading only the base value is set, so row heights and line widths read from the
    // stream are not overwritten.
    if (IsLoading()) {
        TCustomGrid::SetGridLineWidth(value);
        return;
    }
    TCustomGrid::SetGridLineWidth(value);
    for (int i = 0; i < UsedColumns->Count(); ++i) {
        static_cast<TZuroRovaColumn*>(UsedColumns->Items(i))->GridLineWidth = 255;
    }
    for (int i = 0; i < UsedRows->Count(); ++i) {
        static_cast<TZuroRovaRow*>(UsedRows->Items(i))->GridLineWidth = 255;
    }
    // The default row holds one line of text: margins of 2 and 2, a grid line of 1 and text 16
    // high give 21.
    const int text = static_cast<uint16_t>(host_->TextHeight(GridFont(), u"A"));
    SetDefaultRowHeight(CellMargins.Top + CellMargins.Bottom + GetGridLineWidth() + text);
    Invalidate();
}

// ---------------------------------------------------------------------------
// Scroll bars

void TZuroRova::WMHScroll(TMessage& message) {
    control_->WMScrollByPages(0, message);
}

void TZuroRova::WMVScroll(TMessage& message) {
    control_->WMScrollByPages(1, message);
}

// Axis 0 is horizontal and 1 is vertical. The work runs in a fixed order: rescale a dragged thumb,
// let the base scroll, then place the thumb from the line the base arrived at.
void TZuroRova::TControlPart::WMScrollByPages(int axis, TMessage& message) {
    g.skipErase_ = true;
    // Windows passes zero in LParam for a window's own scroll bars and a handle for a separate
    // scroll bar control, whose messages go to the base unaltered.
    const bool own = message.LParam == 0 && g.HandleAllocated();
    const int bar = axis == 0 ? SB_HORZ : SB_VERT;
    const WORD code = message.WParamLo();
    if (own && (code == SB_THUMBPOSITION || code == SB_THUMBTRACK)) {
        // The thumb reaches max - page + 1 at most; that end stands for the
        // whole range the base scrolls over. Only a positive reach divides.
        SCROLLINFO si{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
        if (GetScrollInfo(g.GetHandle(), bar, &si)) {
            // With a range of 0 to 127 and a page of 28, reach is 101 and whole is 128, so a thumb
            // at 100 is passed on as 100 * 128 / 101, rounded to 127.
            const int64_t reach = (int64_t(si.nMax) - si.nPage + 1) - si.nMin + 1;
            if (reach > 0) {
                const double whole = double(int64_t(si.nMax) - si.nMin + 1);
                const int64_t pos =
                    std::llround(double(message.WParamHi()) * whole / double(reach));
                // The position travels in the high word of WParam, so it is held within 16 bits.
                message.WParam =
                    MAKEWPARAM(code, static_cast<WORD>(std::clamp<int64_t>(pos, 0, 0xFFFF)));
            }
        }
    }
    if (axis == 0) {
        // The base handler is named explicitly; calling the grid's own override would lead
        // straight back here.
        g.TCustomGrid::WMHScroll(message);
    } else {
        g.TCustomGrid::WMVScroll(message);
    }
    if (!own) {
        return;
    }
    SCROLLINFO si{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
    // The base has moved the thumb, so its state is read afresh. At the start and on the last page
    // its placement stands, which keeps both ends exact.
    if (!GetScrollInfo(g.GetHandle(), bar, &si) || si.nPos == 0 ||
        (axis == 0 ? g.IsLastHorzPage() : g.IsLastVertPage())) {
        return;
    }
    // The thumb by screen pages: the page of the first scrolled line and its
    // place on that page.
    const TZuroRovaPage page = axis == 0 ? g.CanonicalPageOfColumn(g.TCustomGrid::GetLeftCol())
                                         : g.CanonicalPageOfRow(g.TCustomGrid::GetTopRow());
    const double pages = axis == 0 ? g.HorzPages() : g.VertPages();
    if (pages <= 0 || page.CountInPage <= 0) {
        return;
    }
    const double whole = double(int64_t(si.nMax) - si.nMin + 1);
    // With a whole of 128 and 4 pages, page 2 starts at 64. Being 5 lines into a page of 10 adds
    // half of an nPage of 28, so the thumb goes to 78.
    const int64_t pos = std::llround(whole / pages * double(page.Page)) +
                        std::llround(double(si.nPage) * page.PosInPage / page.CountInPage);
    if (pos != si.nPos) {
        SCROLLINFO set{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, ClampToInt(pos), 0};
        SetScrollInfo(g.GetHandle(), bar, &set, TRUE);
    }
}

// The question to OnShowScrollBars comes before the base call, so that the client area is worked
// out with the bars the handler left on.
void TZuroRova::WMNCCalcSize(TMessage& message) {
    if (!IsDesigning() && !GridFileLoading && HandleAllocated()) {
        const uint32_t bits = WS_HSCROLL | WS_VSCROLL;
        uint32_t style = static_cast<uint32_t>(GetWindowLongA(GetHandle(), GWL_STYLE));
        // The handler is asked only when a bar appeared or vanished since the last remembered
        // style, not at each frame calculation.
        if ((style & bits) != (control_->lastStyle & bits) && OnShowScrollBars) {
            bool h = (style & WS_HSCROLL) != 0;
            bool v = (style & WS_VSCROLL) != 0;
            Guarded([&] { OnShowScrollBars(this, h, v); });
            // Both bits are rebuilt from the answers. If both bars are on and the handler clears
            // v, only WS_HSCROLL remains; the other style bits pass through.
            const uint32_t answered =
                (style & ~bits) | (h ? uint32_t(WS_HSCROLL) : 0u) | (v ? uint32_t(WS_VSCROLL) : 0u);
            if (answered != style) {
                SetWindowLongA(GetHandle(), GWL_STYLE, static_cast<LONG>(answered));
                style = answered;
            }
        }
        control_->lastStyle = style;
    }
    TCustomGrid::WMNCCalcSize(message);
}

// ---------------------------------------------------------------------------
// The wheel

bool TZuroRova::DoMouseWheelDown(TShiftState shift, TPoint mousePos) {
    // The base gets the first chance. If it declines, the current row moves by one, and true is
    // returned even on the last row, so the wheel counts as handled there too.
    if (TCustomGrid::DoMouseWheelDown(shift, mousePos)) {
        return true;
    }
    const int row = GetRow();
    if (row >= 0 && row < GetRowCount() - 1) {
        SetRow(row + 1);
    }
    return true;
}

bool TZuroRova::DoMouseWheelUp(TShiftState shift, TPoint mousePos) {
    if (TCustomGrid::DoMouseWheelUp(shift, mousePos)) {
        return true;
    }
    const int row = GetRow();
    // The upward stop depends on the options: with two fixed rows that cannot be selected it is
    // row 2, otherwise the first row after the headers.
    const int first = (Options & pgoSelectFixedRows) != 0 ? HeadersOffset() : fixedRows_;
    if (row > first) {
        SetRow(row - 1);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Resizing

void TZuroRova::Resize() {
    try {
        TCustomGrid::Resize();
    } catch (...) {
        // An OnResize handler's failure does not stop the grid's own steps.
    }
    // The scroll range follows the new client size, and the editor is resolved after it.
    UpdateScrollRange();
    if (EditorMode()) {
        ResolveCurrentEditor();
    }
}
