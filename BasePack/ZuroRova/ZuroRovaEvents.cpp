// The clipboard's events, the objects attached to cells and the grid line
// colours.
#include "ZuroRova_p.h"

using zurorova_detail::Guarded;
using zurorova_detail::IndexError;

namespace {

void Notify(const TNotifyEvent& handler, TZuroRova* grid) {
    if (handler) {
        Guarded([&] { handler(grid); });
    }
}

} // namespace

void TZuroRova::StartCut() {
    Notify(OnStartCut, this);
}

void TZuroRova::EndCut() {
    Notify(OnEndCut, this);
}

void TZuroRova::StartCopy() {
    Notify(OnStartCopy, this);
}

void TZuroRova::EndCopy() {
    Notify(OnEndCopy, this);
}

void TZuroRova::StartPaste() {
    Notify(OnStartPaste, this);
}

void TZuroRova::EndPaste() {
    Notify(OnEndPaste, this);
}

void TZuroRova::BeforePaste() {
    Notify(OnBeforePaste, this);
}

void TZuroRova::CutCell(TZuroRovaCell* cell, bool& allow) {
    if (OnCutCell) {
        Guarded([&] { OnCutCell(this, cell, allow); });
    }
}

void TZuroRova::CellCut(TZuroRovaCell* cell) {
    if (OnCellCut) {
        Guarded([&] { OnCellCut(this, cell); });
    }
}

void TZuroRova::Paste(int col, int row, TZuroRovaClipboardCell* cell, bool& canPaste) {
    if (OnPaste) {
        Guarded([&] { OnPaste(this, col, row, cell, canPaste); });
    }
}

void TZuroRova::PastePlainText(int col, int row, WideString& text, bool& canPaste) {
    if (OnPastePlainText) {
        Guarded([&] { OnPastePlainText(this, col, row, text, canPaste); });
    }
}

void TZuroRova::PasteGraphics(int col, int row, TGraphic* graphic, bool& canPaste) {
    if (OnPasteGraphics) {
        Guarded([&] { OnPasteGraphics(this, col, row, graphic, canPaste); });
    }
}

// ---------------------------------------------------------------------------
// Objects attached to cells

TPersistent* TZuroRova::GetObjects(int col, int row) const {
    if (col < 0 || row < 0 || col >= GetColCount() || row >= GetRowCount()) {
        IndexError();
    }
    const TZuroRovaCell* cell = ReadCell(col, row);
    return cell ? cell->GetObject() : nullptr;
}

void TZuroRova::SetObjects(int col, int row, TPersistent* object) {
    if (col < 0 || row < 0 || col >= GetColCount() || row >= GetRowCount()) {
        IndexError();
    }
    TZuroRovaCell* cell = object ? GetCells(col, row) : ReadCell(col, row);
    if (!cell) {
        return;
    }
    TPersistent* old = cell->GetObject();
    cell->SetObject(object);
    // An object the grid owns would be lost once nothing refers to it.
    if (old && old != object && (Options & pgoFreeCellObjects) != 0) {
        delete old;
    }
}

// ---------------------------------------------------------------------------
// Grid line colours

void TZuroRova::SetGridLineColor(TColor value) {
    GridLineColor = value;
    if (IsLoading()) {
        return;
    }
    // A new grid colour is meant for every line: the rows' and columns' own
    // colours give way to it; their fixed-band colours are another setting.
    for (int i = 0; i < UsedColumns->Count(); ++i) {
        static_cast<TZuroRovaColumn*>(UsedColumns->Items(i))->GridLineColor = clDefault;
    }
    for (int i = 0; i < UsedRows->Count(); ++i) {
        static_cast<TZuroRovaRow*>(UsedRows->Items(i))->GridLineColor = clDefault;
    }
    host_->Invalidate();
}

void TZuroRova::SetFixedGridLineColor(TColor value) {
    if (value == FixedGridLineColor) {
        return;
    }
    FixedGridLineColor = value;
    if (!IsLoading()) {
        host_->Invalidate();
    }
}
