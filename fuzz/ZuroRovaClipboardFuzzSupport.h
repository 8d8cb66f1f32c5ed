#pragma once
// The grids the clipboard fuzz targets paste into, on the memory clipboard:
// 6 x 6 cells with formulas on, absolute column 2 hidden, cell (1, 1) read
// only and (3, 3) merged with its right neighbour; and what the targets
// compare, the plain texts of the cells by absolute position.
#include "BasePack/ZuroRova/ZuroRova.h"
#include "BasePack/ZuroRova/ZuroRovaClipboard.h"
#include "BasePack/ZuroRova/ZuroRovaHost.h"
#include "BasePack/ZuroRova/ZuroRovaSelection.h"
#include "platform/gui/Clipbrd.h"
#include "platform/rtl/Locale.h"

#include <map>
#include <string>
#include <utility>

namespace qvfuzz {

inline void UseMemoryClipboard() {
    static const bool once = [] {
        SetClipboardBackend(MakeMemoryClipboard());
        SetFormatSettingsPreset("en");
        return true;
    }();
    (void)once;
}

inline TZuroRova* MakeClipboardGrid(TComponent* form, const char* name, uint32_t addOptions) {
    auto* grid = new TZuroRova(form);
    grid->SetHost(new TZuroRovaHeadlessHost(grid), true);
    grid->SetName(name);
    grid->SetColCount(6);
    grid->SetRowCount(6);
    grid->SetFixedCols(0);
    grid->SetFixedRows(0);
    grid->SetSpreadsheetEnabled(true);
    grid->SetOptions((grid->GetOptions() & ~(pgoAddColsOnPaste | pgoAddRowsOnPaste)) | addOptions);
    return grid;
}

// The first grid's furniture: a hidden column, a read-only and a merged cell.
inline void Furnish(TZuroRova* grid) {
    grid->GetAbsoluteCells(1, 1)->SetValue(Variant(WideString(u"locked")));
    grid->GetAbsoluteCells(1, 1)->SetReadOnly(true);
    grid->GetAbsoluteCells(3, 3)->SetValue(Variant(WideString(u"merged")));
    grid->DoMergeAbsolute(3, 3, 4, 3);
    grid->HideColumn(2);
}

// Plain texts by absolute position of every cell that starts there.
inline std::map<std::pair<int, int>, std::u16string> PlainTexts(TZuroRova* grid) {
    std::map<std::pair<int, int>, std::u16string> texts;
    for (int row = 0; row < grid->GetAbsoluteRowCount(); ++row) {
        for (int col = 0; col < grid->GetAbsoluteColCount(); ++col) {
            const TZuroRovaCell* cell = grid->ReadAbsoluteCell(col, row);
            if (cell && cell->GetAbsoluteCol() == col && cell->GetAbsoluteRow() == row) {
                const std::u16string text = cell->GetPlainText().u16();
                if (!text.empty()) {
                    texts[{col, row}] = text;
                }
            }
        }
    }
    return texts;
}

inline void Select(TZuroRova* grid, int left, int top, int right, int bottom) {
    grid->FocusCell(left, top);
    grid->GetCellSelection()->AddGridRect(TGridRect{left, top, right, bottom}, true, false);
}

} // namespace qvfuzz
