// Bytes as a spreadsheet file imported into a small grid through the
// spreadsheet server: the first byte picks the name's ending (.xlsx, .ods,
// .xls; the server reads by content whatever the name), the rest is the
// file. Nothing may crash; a file the server cannot open, or whose sheet
// would cost the grid more than the file's size allows, leaves the grid as
// it was.
#include "FuzzSupport.h"
#include "ZuroRovaGridFuzzSupport.h"
#include "ZuroRovaIniFuzzSupport.h"

#include "office/OfficeServers.h"
#include "platform/gui/Clipbrd.h"
#include "platform/rtl/ComObj.h"
#include "platform/rtl/Dialogs.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// Whether the server opens the file at all.
bool Opens(const std::string& path) {
    try {
        Variant app = CreateOleObject("Excel.Application");
        bool opened = false;
        try {
            app.OlePropertyGet("Workbooks").OleProcedure("Open", Variant(AnsiString(path)));
            opened = true;
        } catch (...) {
        }
        app.OleProcedure("Quit");
        return opened;
    } catch (...) {
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) {
        return 0;
    }
    static const bool ready = [] {
        SetShowMessageHandler([](const AnsiString&) {});
        SetClipboardBackend(MakeMemoryClipboard());
        RegisterOfficeServers();
        return true;
    }();
    (void)ready;
    static const char* const kEndings[] = {".xlsx", ".ods", ".xls"};
    const std::string path =
        qvfuzz::ScratchPath((std::string("book") + kEndings[data[0] % 3]).c_str());
    qvfuzz::WriteBytes(path, data + 1, size - 1);

    // Every file the server opens is imported, whatever its used range: the
    // readers and the import visit what the file holds and refuse what
    // costs more than its size allows.
    const bool opens = Opens(path);
    TComponent form(nullptr);
    TZuroRova* grid = qvfuzz::MakeIniGrid(&form);
    const std::string before = qvfuzz::SavedText(grid);
    bool imported = false;
    try {
        imported = grid->ImportFromExcelFile(AnsiString(path), Variant::Null(), data[0] & 4);
    } catch (...) {
        qvfuzz::Check(false, "the import raises nothing");
    }
    qvfuzz::CheckConsistent(grid, "the import");
    if (!opens) {
        qvfuzz::Check(!imported, "a file the server cannot open imports nothing");
        qvfuzz::Check(qvfuzz::SavedText(grid) == before, "a failed import changes nothing");
    } else if (!imported) {
        // Only a refusal for what the sheet would cost the grid: it leaves
        // the grid as it was.
        qvfuzz::Check(qvfuzz::SavedText(grid) == before, "a refused import changes nothing");
    } else {
        qvfuzz::SavedText(grid);
    }
    std::remove(path.c_str());
    return 0;
}
