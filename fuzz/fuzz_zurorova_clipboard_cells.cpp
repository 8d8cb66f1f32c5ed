// Bytes under the clipboard's component format, pasted by the grid's paste
// and by a cell's: a stream from another program or a damaged one. Nothing
// may crash; a stream that cannot be read changes no plain text.
#include "FuzzSupport.h"
#include "ZuroRovaClipboardFuzzSupport.h"
#include "ZuroRovaGridFuzzSupport.h"

#include "platform/rtl/Filer.h"

#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 65536) {
        return 0;
    }
    qvfuzz::UseMemoryClipboard();
    const uint8_t mode = data[0];
    const uint32_t add =
        ((mode & 1) ? pgoAddColsOnPaste : 0u) | ((mode & 2) ? pgoAddRowsOnPaste : 0u);

    bool readable = false;
    try {
        TMemoryStream stream;
        stream.WriteBuffer(data + 1, static_cast<int>(size - 1));
        stream.SetPosition(0);
        TReader reader(&stream);
        std::unique_ptr<TComponent> component(reader.ReadComponent(nullptr));
        readable = component != nullptr;
    } catch (...) {
    }

    TComponent form(nullptr);
    TZuroRova* grid = qvfuzz::MakeClipboardGrid(&form, "Grid1", add);
    qvfuzz::Furnish(grid);
    grid->GetAbsoluteCells(0, 0)->SetValue(Variant(2.5));
    grid->GetAbsoluteCells(5, 0)->SetFormula(u"A1*2");
    const auto before = qvfuzz::PlainTexts(grid);

    Clipboard()->Open();
    SetClipboardBuffer(ComponentClipboardFormat(), data + 1, size - 1);
    Clipboard()->Close();
    qvfuzz::Select(grid, (mode >> 2) % 5, (mode >> 5) % 6, (mode >> 2) % 5, (mode >> 5) % 6);
    (void)grid->PasteFromClipboard();
    (void)grid->GetAbsoluteCells(5, 5)->PasteFromClipboard();
    qvfuzz::Select(grid, 0, 4, 3, 5);
    (void)grid->GetCellSelection()->PasteFromClipboard();
    qvfuzz::CheckConsistent(grid, "the pastes");
    if (!readable) {
        qvfuzz::Check(qvfuzz::PlainTexts(grid) == before, "an unreadable stream changes nothing");
    }
    return 0;
}
