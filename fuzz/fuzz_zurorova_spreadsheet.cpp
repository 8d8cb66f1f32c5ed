// Bytes as a spreadsheet file imported into a small grid through the
// spreadsheet server: the first byte picks the name's ending (.xlsx, .ods,
// .xls; the server reads by content whatever the name), the rest is the
// file. Nothing may crash; a file the server cannot open leaves the grid as
// it was; one it opens, of a used range a test grid takes in reasonable
// time, imports.
#include "FuzzSupport.h"
#include "ZuroRovaIniFuzzSupport.h"

#include "BasePack/ZuroRova/ZuroRovaA1.h"
#include "office/OfficeServers.h"
#include "platform/gui/classlib/Clipbrd.h"
#include "platform/rtl/ComObj.h"
#include "platform/rtl/Dialogs.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// The used range of the file's active sheet as the server sees it: false
// when the server cannot open the file.
bool UsedRange(const std::string& path, int64_t& positions, int64_t& lastCol, int64_t& lastRow) {
    try {
        Variant app = CreateOleObject("Excel.Application");
        try {
            app.OlePropertyGet("Workbooks").OleProcedure("Open", Variant(AnsiString(path)));
            const Variant used = app.OlePropertyGet("ActiveSheet").OlePropertyGet("UsedRange");
            const std::string address =
                used.OlePropertyGet("Address", false, false).AsString().std_str();
            const std::size_t colon = address.find(':');
            int32_t c1 = 0, r1 = 0, c2 = 0, r2 = 0;
            if (!SplitA1Name(WideString(AnsiString(address.substr(0, colon).c_str())), c1, r1) ||
                !SplitA1Name(WideString(AnsiString(
                                 (colon == std::string::npos ? address : address.substr(colon + 1))
                                     .c_str())),
                             c2, r2)) {
                throw Exception("no address");
            }
            positions = (int64_t{c2} - c1 + 1) * (int64_t{r2} - r1 + 1);
            lastCol = c2;
            lastRow = r2;
        } catch (...) {
            app.OleProcedure("Quit");
            return false;
        }
        app.OleProcedure("Quit");
        return true;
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

    int64_t positions = 0;
    int64_t lastCol = 0;
    int64_t lastRow = 0;
    const bool opens = UsedRange(path, positions, lastCol, lastRow);
    // Ranges the import refuses, or that take long per input, are left to
    // the tests: the import reads every position through the server.
    if (opens && (positions > 4096 || lastCol > 1024 || lastRow > 65536)) {
        std::remove(path.c_str());
        return 0;
    }
    TComponent form(nullptr);
    TZuroRova* grid = qvfuzz::MakeIniGrid(&form);
    const std::string before = qvfuzz::SavedText(grid);
    bool imported = false;
    try {
        imported = grid->ImportFromExcelFile(AnsiString(path), Variant::Null(), data[0] & 4);
    } catch (...) {
        qvfuzz::Check(false, "the import raises nothing");
    }
    if (!opens) {
        qvfuzz::Check(!imported, "a file the server cannot open imports nothing");
        qvfuzz::Check(qvfuzz::SavedText(grid) == before, "a failed import changes nothing");
    } else {
        qvfuzz::Check(imported, "a file the server opens imports");
        qvfuzz::SavedText(grid);
    }
    std::remove(path.c_str());
    return 0;
}
