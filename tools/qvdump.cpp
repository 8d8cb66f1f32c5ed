// qvdump FILE...: loads each data file as the viewer does and lists what it
// holds: the load result, the parameter listing and the tree of the final
// data, or, when it does not load, the file's name and the cause. Dialogs and
// message boxes go to standard error. The exit status is 0 when every file
// loaded.

#include <cstdio>
#include <string>
#include <vector>

#include "BasePack/DataFile/DataFile.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Dialogs.h"

namespace {

// Texts of the data files are Windows-1252; the terminal gets UTF-8.
void PrintLine(const AnsiString& line) {
    std::printf("%s\n", line.ToDisplayUtf8().c_str());
}

// A code's text without the blank that joins it to a name in the dialogs.
AnsiString CodeText(int code) {
    return AnsiString(_KZErrorCodes[code]).TrimRight();
}

bool Dump(const char* path) {
    TDataFile file;
    const int code = file.Load(path, true);
    std::printf("== %s\n", path);
    if (code != 0) {
        // The file apart from the message; a failed load holds nothing of
        // the file, so there is nothing to list.
        std::printf("Result: %d\n", code);
        std::printf("%s: %s\n", path, CodeText(code).ToDisplayUtf8().c_str());
        return false;
    }
    std::printf("Result: 0 Loaded\n");

    std::printf("-- Parameters\n");
    TParameter parameters = file.GetParameters();
    TStringList listing;
    parameters.TextFormatSave("", &listing, "");
    for (int i = 0; i < listing.Count(); ++i)
        PrintLine(listing.Get(i));

    std::printf("-- Final data\n");
    try {
        for (const AnsiString& line : file.GetDataArray(DST_FinalData).Branches())
            PrintLine(line);
    } catch (TKZExceptions& e) {
        PrintLine(e.GetErrorMessage());
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: qvdump FILE...\n");
        return 2;
    }
    SetShowMessageHandler(
        [](const AnsiString& message) { std::fprintf(stderr, "[message] %s\n", message.c_str()); });
    SetShowExceptionDialogHandler([](TKZExceptions& e, bool) {
        std::fprintf(stderr, "[exception dialog] %s\n", e.GetErrorList().c_str());
    });
    CheckDataAwareLabels();

    bool all = true;
    for (int i = 1; i < argc; ++i)
        all = Dump(argv[i]) && all;
    std::fflush(stdout);
    return all ? 0 : 1;
}
