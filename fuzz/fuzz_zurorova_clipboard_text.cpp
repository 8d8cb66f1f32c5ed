// Clipboard text from other programs pasted into the grid: the bytes as
// Unicode text (UTF-8 decoded) or as 8-bit text, by the grid's paste and
// by the selection's, into a grid with a hidden column, a read-only and a
// merged cell; the first byte picks the add-on-paste options and the form.
// Nothing may crash; the grid copied and pasted into a second grid gives
// the same plain texts there.
#include "FuzzSupport.h"
#include "ZuroRovaClipboardFuzzSupport.h"
#include "ZuroRovaGridFuzzSupport.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 8192) {
        return 0;
    }
    qvfuzz::UseMemoryClipboard();
    const uint8_t mode = data[0];
    const uint32_t add =
        ((mode & 1) ? pgoAddColsOnPaste : 0u) | ((mode & 2) ? pgoAddRowsOnPaste : 0u);
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    TComponent form(nullptr);
    TZuroRova* grid = qvfuzz::MakeClipboardGrid(&form, "Grid1", add);
    qvfuzz::Furnish(grid);
    Clipboard()->Clear();
    if (mode & 4) {
        Clipboard()->SetAsText(AnsiString(bytes));
    } else {
        SetClipboardWideText(Utf8DecodeWide(AnsiString(bytes)));
    }
    qvfuzz::Select(grid, 0, 0, 0, 0);
    (void)grid->PasteFromClipboard();
    qvfuzz::Select(grid, 3, 3, 4, 4);
    (void)grid->PasteFromClipboard();
    (void)grid->GetCellSelection()->PasteFromClipboard();
    qvfuzz::CheckConsistent(grid, "the pastes");
    qvfuzz::Check(grid->GetAbsoluteColCount() <= 6 + 8192 &&
                      grid->GetAbsoluteRowCount() <= 6 + 8192,
                  "counts grow by what the text needs");

    // What the grid shows travels whole to a second grid. The hidden column
    // is not copied, so it is left out of the comparison. A grid grown large
    // is left there: its copy would only take time.
    if (int64_t(grid->GetAbsoluteColCount()) * grid->GetAbsoluteRowCount() > 4096 ||
        !grid->CopyToClipboard()) {
        return 0;
    }
    TZuroRova* second = qvfuzz::MakeClipboardGrid(&form, "Grid2", 0);
    second->SetColCount(grid->GetAbsoluteColCount());
    second->SetRowCount(grid->GetAbsoluteRowCount());
    qvfuzz::Select(second, 0, 0, 0, 0);
    (void)second->PasteFromClipboard();
    qvfuzz::CheckConsistent(second, "the copy's paste");
    auto expected = qvfuzz::PlainTexts(grid);
    auto got = qvfuzz::PlainTexts(second);
    for (auto it = expected.begin(); it != expected.end();) {
        it = it->first.first == 2 ? expected.erase(it) : std::next(it);
    }
    qvfuzz::Check(got == expected, "a copy pastes the same plain texts");
    return 0;
}
