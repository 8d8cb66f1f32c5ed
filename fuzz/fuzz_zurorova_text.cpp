// Delimited text from other programs loaded into the grid: the bytes after
// the first as a CSV or tab-delimited file (the first byte picks the form,
// the locale and the column and row offsets) into a 6 x 6 grid with a
// hidden column, a check-box column, a merged cell and an "@" cell. Nothing
// may crash and the counts grow only by what the text holds; the grid saved
// in the same form and loaded into a fresh grid of the same furniture shows
// the same plain texts (the check-box states where boxes show) and has the
// same counts.
#include "FuzzSupport.h"
#include "ZuroRovaGridFuzzSupport.h"

#include "BasePack/ZuroRova/ZuroRova.h"
#include "BasePack/ZuroRova/ZuroRovaHost.h"
#include "platform/rtl/Locale.h"

#include <cstdint>
#include <string>

namespace {

TZuroRova* MakeTextGrid(TComponent* form) {
    auto* grid = new TZuroRova(form);
    grid->SetHost(new TZuroRovaHeadlessHost(grid), true);
    grid->SetColCount(6);
    grid->SetRowCount(6);
    grid->SetSpreadsheetEnabled(true);
    grid->GetAbsoluteCols(2)->SetCheckBox(false, true);
    grid->GetAbsoluteCells(3, 1)->SetFormat(u"@");
    grid->DoMergeAbsolute(1, 3, 2, 4);
    grid->HideColumn(4);
    return grid;
}

bool Load(TZuroRova* grid, bool tab, const std::string& path, int col, int row) {
    return tab ? grid->LoadFromTabDelimited(AnsiString(path), col, row)
               : grid->LoadFromCSV(AnsiString(path), col, row);
}

// What a delimited file carries of a position: nothing for a place a merge
// covers, the box's state where a box shows, else the plain text.
std::u16string Carried(TZuroRova* grid, int col, int row) {
    const TZuroRovaCell* cell = grid->ReadAbsoluteCell(col, row);
    if (cell == nullptr) {
        const TZuroRovaColumn* column = grid->ReadAbsoluteColumn(col);
        const bool fixed = row < grid->AbsoluteFixedRows;
        if (column != nullptr && (fixed ? column->FixedRows : column->Normal).CheckBox) {
            return (fixed ? column->FixedRows : column->Normal).CheckBoxChecked ? u"TRUE"
                                                                                : u"FALSE";
        }
        return u"";
    }
    if (cell->GetAbsoluteCol() != col || cell->GetAbsoluteRow() != row) {
        return u"+";
    }
    if (cell->GetCheckBox()) {
        return cell->GetCheckBoxChecked() ? u"TRUE" : u"FALSE";
    }
    return cell->GetPlainText().u16();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 16384) {
        return 0;
    }
    const uint8_t mode = data[0];
    const bool tab = (mode & 0x40) != 0;
    SetFormatSettingsPreset((mode & 0x80) != 0 ? "de" : "en");
    const int colOffset = mode & 7;
    const int rowOffset = (mode >> 3) & 7;
    const std::string in = qvfuzz::ScratchPath("text_in");
    const std::string out = qvfuzz::ScratchPath("text_out");
    qvfuzz::WriteBytes(in, data + 1, size - 1);

    TComponent form(nullptr);
    TZuroRova* grid = MakeTextGrid(&form);
    qvfuzz::Check(Load(grid, tab, in, colOffset, rowOffset), "a text within the counts loads");
    qvfuzz::CheckConsistent(grid, "the load");
    const int64_t cols = grid->GetAbsoluteColCount();
    const int64_t rows = grid->GetAbsoluteRowCount();
    qvfuzz::Check(cols <= 6 + 7 + int64_t(size) && rows <= 6 + 7 + int64_t(size),
                  "counts grow by what the text needs");
    // A grid grown large is left there: its file would only take time.
    if (cols * rows > 65536) {
        return 0;
    }
    qvfuzz::Check(tab ? grid->SaveToTabDelimited(AnsiString(out))
                      : grid->SaveToCSV(AnsiString(out)),
                  "the grid saves");
    TZuroRova* second = MakeTextGrid(&form);
    qvfuzz::Check(Load(second, tab, out, 0, 0), "the saved text loads");
    qvfuzz::CheckConsistent(second, "loading the saved text");
    qvfuzz::Check(second->GetAbsoluteColCount() == cols && second->GetAbsoluteRowCount() == rows,
                  "the saved text needs the same counts");
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < cols; ++col) {
            qvfuzz::Check(Carried(second, col, row) == Carried(grid, col, row),
                          "the saved text loads the same plain texts");
        }
    }
    return 0;
}
