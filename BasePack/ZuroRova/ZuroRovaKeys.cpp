// The grid's keyboard: arrows, page keys, Home, End and Tab move the current
// cell (over merged cells, past disabled ones), with Shift the anchor, with
// Ctrl the view or the far edges; Enter moves down or up in the spreadsheet
// style or on as Tab; Space and Enter press buttons and check boxes; the
// clipboard keys, Delete, F2 and Escape act on the selection and the editor;
// OnKeyPressEx may rewrite what is typed into the open editor.
//
// A key first works out the new current cell and anchor; only then is the
// editor asked to close, so that a key that moves nothing leaves an edit
// alone.

#include "ZuroRova.h"
#include "ZuroRovaControl_p.h"
#include "ZuroRovaInplaceEdit.h"
#include "ZuroRovaSelection.h"
#include "ZuroRova_p.h"

#include <algorithm>

using zurorova_detail::Guarded;
using zurorova_detail::IndexError;

namespace {

// The cell flag of a button or check box held down by a key or the mouse.
constexpr uint32_t kButtonPushed = 0x80000000u;
constexpr WORD kVkF2 = VK_F1 + 1;

// The positions a cell's span covers; a position alone without a merged cell.
struct Span {
    int startCol;
    int endCol;
    int startRow;
    int endRow;
};

Span SpanAt(const TZuroRova* grid, int col, int row) {
    const TZuroRovaCell* cell = grid->ReadCell(col, row);
    if (!cell || !cell->GetMerged()) {
        return {col, col, row, row};
    }
    Span s{cell->GetStartCol(), cell->GetEndCol(), cell->GetStartRow(), cell->GetEndRow()};
    if (s.startCol < 0 || s.startRow < 0) {
        return {col, col, row, row};
    }
    return s;
}

// Whether a comes before b in the order Tab walks (row by row).
bool Before(TGridCoord a, TGridCoord b) {
    return a.Y < b.Y || (a.Y == b.Y && a.X < b.X);
}

bool Keys(TShiftState shift, TShiftState keys) {
    TShiftState held;
    for (TShiftStateItem item : {ssShift, ssAlt, ssCtrl}) {
        if (shift.Contains(item)) {
            held << item;
        }
    }
    return held == keys;
}

} // namespace

// What a key works out before anything moves: the new current cell and
// anchor, and the bounds they stay within.
struct TZuroRova::TControlPart::TKeyMove {
    TGridCoord nc;
    TGridCoord na;
    int firstCol = 0;
    int firstRow = 0;
    int lastCol = 0;
    int lastRow = 0;
    int visibleRows = 0; // fully visible scrolled rows
    int visibleCols = 0;
    bool rowSelect = false;
};

// ---------------------------------------------------------------------------
// Tab stops and events

bool TZuroRova::GetTabStops(int col) const {
    if (col < 0 || col >= GetColCount()) {
        IndexError();
    }
    const TZuroRovaColumn* column = ReadColumn(col);
    return column ? column->TabStop : true;
}

void TZuroRova::SetTabStops(int col, bool value) {
    if (value != GetTabStops(col)) {
        GetCols(col)->TabStop = value;
    }
}

void TZuroRova::ButtonClicked(int col, int row) {
    if (OnButtonClicked) {
        Guarded([&] { OnButtonClicked(this, col, row); });
    }
}

// ---------------------------------------------------------------------------
// Key down

bool TZuroRova::TControlPart::PushCurrentCell(bool buttonOnly) {
    const int col = g.GetCol();
    const int row = g.GetRow();
    const bool button = g.CellIsButton(col, row);
    const bool checkBox = !buttonOnly && g.CellIsCheckBox(col, row) &&
                          (g.Options & pgoEditing) != 0 && !g.CellIsReadOnly(col, row);
    if (!button && !checkBox) {
        return false;
    }
    TZuroRovaCell* cell = g.GetCells(col, row);
    if (!cell->FlagEnabled(kButtonPushed)) {
        cell->EnableFlag(kButtonPushed);
        cell->Invalidate();
    }
    return true;
}

void TZuroRova::KeyDown(WORD& key, TShiftState shift) {
    if (IsDesigning()) {
        TCustomGrid::KeyDown(key, shift);
        return;
    }
    if (OnKeyDown) {
        Guarded([&] { OnKeyDown(this, key, shift); });
    }
    if ((key >= VK_SHIFT && key <= VK_MENU) || GetRow() < 0 || shift.Contains(ssAlt)) {
        return;
    }
    if (key == VK_ESCAPE && !shift.Contains(ssShift) && !shift.Contains(ssCtrl) && EditorMode()) {
        {
            // Closing discards the edit.
            control_->editor.cancelling = true;
            struct Reset {
                bool& flag;
                ~Reset() { flag = false; }
            } reset{control_->editor.cancelling};
            SetEditorMode(false);
        }
        CheckAlwaysShowEditor();
        return;
    }
    if (key == VK_SPACE && control_->PushCurrentCell(false)) {
        return; // the click follows on the key's release
    }
    if (key == VK_RETURN) {
        if (control_->PushCurrentCell(true)) {
            return;
        }
        const bool excel = (SpreadsheetOptions & soExcelStyleNavigation) != 0;
        if (excel && Keys(shift, {})) {
            key = VK_DOWN;
        } else if (excel && Keys(shift, {ssShift})) {
            key = VK_UP;
            shift = TShiftState{};
        } else if ((Options & pgoEnterThrough) != 0 && !shift.Contains(ssShift) &&
                   !shift.Contains(ssCtrl)) {
            key = VK_TAB;
        }
    }

    TControlPart::TKeyMove m;
    m.nc = ReadFCurrent();
    m.na = ReadFAnchor();
    m.firstCol = FirstSelectableCol();
    m.firstRow = FirstSelectableRow();
    m.lastCol = GetColCount() - 1;
    m.lastRow = GetRowCount() - 1;
    m.visibleRows = GetVisibleRowCount();
    m.visibleCols = VisibleColCount();
    m.rowSelect = (Options & pgoRowSelect) != 0;
    if (shift.Contains(ssCtrl)) {
        control_->CtrlKey(key, shift, m);
    } else {
        control_->PlainKey(key, shift, m);
    }

    const TGridCoord current = ReadFCurrent();
    if (m.nc == current) {
        if (m.na != ReadFAnchor() && !CheckEditorMode()) {
            MoveAnchor(m.na);
            CheckAlwaysShowEditor();
        }
        return;
    }
    if (CheckEditorMode()) {
        return;
    }
    // The view a page key scrolls to; -1 keeps the view.
    int leftCol = -1;
    int topRow = -1;
    const int rows = GetRowCount();
    const int cols = GetColCount();
    const int vr = m.visibleRows;
    const int vc = m.visibleCols;
    const int top = GetTopRow();
    const int left = GetLeftCol();
    if (!shift.Contains(ssCtrl) && key == VK_NEXT) {
        topRow = top + vr < rows - vr ? top + vr - 1 : m.nc.Y < rows - vr ? m.nc.Y : rows - vr;
    } else if (!shift.Contains(ssCtrl) && key == VK_PRIOR) {
        topRow = std::max(top - (vr - 1), GetFixedRows());
    } else if (shift.Contains(ssCtrl) && key == VK_RIGHT) {
        leftCol = left + vc < cols - vc ? left + vc - 1 : m.nc.X < cols - vc ? m.nc.X : cols - vc;
    } else if (shift.Contains(ssCtrl) && key == VK_LEFT) {
        leftCol = std::max(left - (vc - 1), GetFixedCols());
    }
    const bool show = !shift.Contains(ssShift) || key == VK_TAB;
    DoFocusCell(m.nc.X, m.nc.Y, leftCol, topRow, show, true);
    CheckAlwaysShowEditor();
}

void TZuroRova::TControlPart::PlainKey(WORD key, TShiftState shift, TKeyMove& m) {
    const bool extend = shift.Contains(ssShift);
    const TGridCoord current = g.ReadFCurrent();
    const TGridCoord anchor = g.ReadFAnchor();
    // The cell the key starts from: the current cell's, or with Shift the
    // anchor's.
    const TGridCoord from = extend ? anchor : current;
    const Span c = SpanAt(&g, from.X, from.Y);
    const int page = std::max(m.visibleRows - 1, 1);
    // An arrow steps the new current cell on past disabled positions, up to
    // the bound.
    const auto stepPast = [&](int& v, int step, int bound) {
        while (!PositionEnabled(m.nc.X, m.nc.Y) && (step < 0 ? v > bound : v < bound)) {
            v += step;
        }
    };
    // The last row commits the editor.
    const auto commitAtEnd = [this] {
        g.SetEditorMode(false);
        g.CheckAlwaysShowEditor();
    };
    // Up and Down on the anchor: the row beyond the cell, across the view's
    // columns under row select.
    const auto anchorUp = [&](const Span& s) {
        if (s.startRow > m.firstRow) {
            m.na.Y = s.startRow - 1;
            if (m.rowSelect) {
                m.na.X = g.GetLeftCol();
            }
        }
    };
    switch (key) {
    case VK_UP:
        if (extend) {
            anchorUp(c);
        } else if (m.rowSelect) {
            if (current.Y - 1 >= m.firstRow) {
                m.nc.Y = current.Y - 1;
            }
        } else if (c.startRow > m.firstRow) {
            m.nc.Y = c.startRow - 1;
            stepPast(m.nc.Y, -1, m.firstRow);
        }
        break;
    case VK_DOWN:
        if (extend) {
            if (c.endRow < m.lastRow) {
                m.na.Y = c.endRow + 1;
                if (m.rowSelect) {
                    m.na.X = g.GetLeftCol();
                }
            } else {
                commitAtEnd();
            }
        } else if (m.rowSelect) {
            if (current.Y < m.lastRow) {
                m.nc.Y = current.Y + 1;
            } else {
                commitAtEnd();
            }
        } else if (c.endRow < m.lastRow) {
            m.nc.Y = c.endRow + 1;
            stepPast(m.nc.Y, 1, m.lastRow);
        } else {
            commitAtEnd();
        }
        break;
    case VK_LEFT:
        if (m.rowSelect) {
            if (extend) {
                anchorUp(c);
            } else if (c.startRow > m.firstRow) {
                m.nc.Y = c.startRow - 1;
            }
        } else if (c.startCol - 1 >= m.firstCol) {
            if (extend) {
                m.na.X = c.startCol - 1;
            } else {
                m.nc.X = c.startCol - 1;
                stepPast(m.nc.X, -1, m.firstCol);
            }
        }
        break;
    case VK_RIGHT:
        if (m.rowSelect) {
            if (c.endRow < m.lastRow) {
                (extend ? m.na : m.nc).Y = c.endRow + 1;
            }
        } else if (c.endCol + 1 <= m.lastCol) {
            if (extend) {
                m.na.X = c.endCol + 1;
            } else {
                m.nc.X = c.endCol + 1;
                stepPast(m.nc.X, 1, m.lastCol);
            }
        }
        break;
    case VK_HOME:
        if (m.rowSelect) {
            (extend ? m.na : m.nc).Y = m.firstRow;
        } else {
            (extend ? m.na : m.nc).X = m.firstCol;
        }
        break;
    case VK_END:
        if (m.rowSelect) {
            (extend ? m.na : m.nc).Y = m.lastRow;
        } else {
            (extend ? m.na : m.nc).X = m.lastCol;
        }
        break;
    case VK_PRIOR: {
        int& y = (extend ? m.na : m.nc).Y;
        y = std::max(y - page, m.firstRow);
        break;
    }
    case VK_NEXT: {
        int& y = (extend ? m.na : m.nc).Y;
        y = std::min(y + page, m.lastRow);
        break;
    }
    case VK_TAB:
        TabKey(!extend, m);
        break;
    case VK_INSERT:
        if (extend && (g.Options & pgoPaste) != 0) {
            g.PasteFromClipboard();
        }
        break;
    case VK_DELETE:
        if (extend) {
            if ((g.Options & pgoCut) != 0) {
                g.selection_->CutToClipboard();
            }
        } else if ((g.Options & pgoEditing) != 0 && (g.Options & pgoClearCellOnDel) != 0) {
            g.selection_->ClearOnDel();
        }
        break;
    default:
        if (key == kVkF2 && !extend) {
            g.SetEditorMode(true);
        }
        break;
    }
}

void TZuroRova::TControlPart::CtrlKey(WORD key, TShiftState shift, TKeyMove& m) {
    const bool clipboardKeys = Keys(shift, {ssCtrl});
    const int top = g.GetTopRow();
    const int step = std::max(m.visibleCols - 1, 1);
    switch (key) {
    case VK_UP:
        if (top > g.GetFixedRows()) {
            g.SetTopRow(top - 1);
        }
        break;
    case VK_DOWN:
        if (top >= 0 && top + m.visibleRows < g.GetRowCount()) {
            g.SetTopRow(top + 1);
        }
        break;
    case VK_LEFT:
        if (!m.rowSelect) {
            m.nc.X = std::max(m.nc.X - step, m.firstCol);
        }
        break;
    case VK_RIGHT:
        if (!m.rowSelect) {
            m.nc.X = std::min(m.nc.X + step, m.lastCol);
        }
        break;
    case VK_PRIOR:
        if (top >= 0) {
            m.nc.Y = std::max(top, m.firstRow);
        }
        break;
    case VK_NEXT:
        if (top >= 0) {
            m.nc.Y = std::clamp(top + m.visibleRows - 1, m.firstRow, m.lastRow);
        }
        break;
    case VK_HOME:
        m.nc = TGridCoord{m.firstCol, m.firstRow};
        break;
    case VK_END:
        m.nc = TGridCoord{m.lastCol, m.lastRow};
        break;
    case 'C':
    case VK_INSERT:
        if (clipboardKeys && (g.Options & pgoCopy) != 0) {
            g.selection_->CopyToClipboard();
        }
        break;
    case 'V':
        if (clipboardKeys && (g.Options & pgoPaste) != 0) {
            g.PasteFromClipboard();
        }
        break;
    case 'X':
        if (clipboardKeys && (g.Options & pgoCut) != 0) {
            g.selection_->CutToClipboard();
            m.nc = g.ReadFCurrent();
            m.na = g.ReadFAnchor();
        }
        break;
    case 'A':
        if ((g.Options & (pgoRangeSelect | pgoMultiSelect)) != 0) {
            g.SelectAll();
        }
        break;
    default:
        break;
    }
}

// Tab walks row by row (Shift+Tab back) to the next position whose column is
// a tab stop and which is enabled, a merged cell taken at once. At the end it
// wraps with pgoTabThrough; otherwise the current cell stays and, with
// toTabOutOfGrid, the grid hands the Tab to its parent. One full pass without
// a stop (every cell disabled, no tab stop) leaves the current cell too.
void TZuroRova::TControlPart::TabKey(bool forward, TKeyMove& m) {
    if (m.firstCol > m.lastCol || m.firstRow > m.lastRow) {
        return;
    }
    const TGridCoord current = g.ReadFCurrent();
    const bool skipMerged = (g.TabOptions & toSkipMergedRows) != 0;
    const bool wrap = (g.Options & pgoTabThrough) != 0;
    TGridCoord nc = m.nc;
    bool wrapped = false;
    for (;;) {
        const Span c = SpanAt(&g, nc.X, nc.Y);
        const bool atEnd =
            forward ? c.endCol >= m.lastCol &&
                          (nc.Y >= m.lastRow || (skipMerged && c.endRow >= m.lastRow))
                    : c.startCol <= m.firstCol &&
                          (nc.Y <= m.firstRow || (skipMerged && c.startRow <= m.firstRow));
        if (atEnd) {
            if (!wrap) {
                TabOut();
            }
            if (!wrap || wrapped) {
                nc = current;
                break;
            }
            nc = forward ? TGridCoord{m.firstCol, m.firstRow} : TGridCoord{m.lastCol, m.lastRow};
            wrapped = true;
        } else if (forward) {
            if (c.endCol < m.lastCol) {
                nc.X = c.endCol + 1;
            } else {
                nc.X = m.firstCol;
                nc.Y = skipMerged ? c.endRow + 1 : nc.Y + 1;
            }
        } else if (c.startCol > m.firstCol) {
            nc.X = c.startCol - 1;
        } else {
            nc.X = m.lastCol;
            nc.Y = skipMerged ? SpanAt(&g, m.lastCol, c.startRow - 1).startRow : nc.Y - 1;
        }
        // Past the current cell again after wrapping: a whole pass found no
        // stop.
        if (wrapped && !(forward ? Before(nc, current) : Before(current, nc))) {
            nc = current;
            break;
        }
        if (g.GetTabStops(nc.X) && PositionEnabled(nc.X, nc.Y)) {
            break;
        }
    }
    m.nc = nc;
}

void TZuroRova::TControlPart::TabOut() {
    if ((g.TabOptions & toTabOutOfGrid) == 0) {
        return;
    }
    g.SetEditorMode(false);
    if (!g.EditorMode() && g.GetParent() && g.GetParent()->HandleAllocated()) {
        PostMessage(g.GetParent()->GetHandle(), WM_KEYDOWN, VK_TAB, 0);
    }
}

// ---------------------------------------------------------------------------
// Key up and typed characters

void TZuroRova::KeyUp(WORD& key, TShiftState shift) {
    TCustomGrid::KeyUp(key, shift);
    if ((key != VK_SPACE && key != VK_RETURN) || GetRow() < 0) {
        return;
    }
    TZuroRovaCell* cell = ReadCell(GetCol(), GetRow());
    if (!cell || !cell->FlagEnabled(kButtonPushed)) {
        return;
    }
    cell->DisableFlag(kButtonPushed);
    if (cell->GetButton()) {
        cell->Invalidate();
        ButtonClicked(GetCol(), GetRow());
    } else if (cell->GetCheckBox()) {
        cell->SetCheckBoxChecked(!cell->GetCheckBoxChecked());
    }
}

void TZuroRova::KeyPress(char& key) {
    if (IsDesigning()) {
        TCustomGrid::KeyPress(key);
        return;
    }
    if (OnKeyPress) {
        Guarded([&] { OnKeyPress(this, key); });
    }
    // Characters reach the grid here only through the open in-place editor
    // (the grid's WMChar hands them to it), so the handler sees each once.
    // The character is the unit's Windows-1252 byte ("?" outside it): left
    // unchanged, the typed unit goes on unchanged.
    if (key == 0 || !OnKeyPressEx || !EditorMode() || control_->editor.editControl != nullptr ||
        control_->inplaceEdit == nullptr) {
        return;
    }
    int selStart = 0;
    int selLength = 0;
    WideString selText;
    if (!GetEditorSelection(selStart, selLength, selText)) {
        return;
    }
    const WideString text = control_->inplaceEdit->GetText();
    WideString editText = text;
    int position = selStart;
    Guarded([&] { OnKeyPressEx(this, key, GetCol(), GetRow(), editText, position); });
    if (editText != text) {
        control_->inplaceEdit->SetText(editText);
        // Replacing the text drops the caret: it goes where the handler
        // left it, so the character lands there.
        SetEditorSelection(position, 0);
    } else if (position != selStart) {
        SetEditorSelection(position, 0);
    }
}
