#include "viewer/StartUp.h"

#include "viewer/KZExceptionDlg.h"
#include "viewer/MainForm.h"
#include "viewer/QuarvelFileViewForm.h"
#include "viewer/ViewerAboutBox.h"

#include "BasePack/DataFile/DataFile.h"
#include "BasePack/Views/KZImageList.h"
#include "BasePack/Views/KZMultiGraph.h"
#include "BasePack/Views/VCLInterface.h"
#include "BasePack/XYZArray/Tkzexceptions.h"
#include "bars/Qbbar.h"
#include "bars/Qbbarextitems.h"
#include "office/OfficeServers.h"

#include "platform/gui/Forms.h"
#include "platform/gui/GuiToolkit.h"
#include "platform/gui/WinBase.h"
#include "platform/rtl/ClockService.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/SysUtils.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include <sys/stat.h>

namespace {

void Sleep(uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

THandOverWait& Wait() {
    static THandOverWait wait = Sleep;
    return wait;
}

// The longest name an atom holds.
constexpr std::size_t MaxAtomName = 255;

// Adds the path as an atom and posts it; false when it cannot be handed.
bool HandOverFile(HWND running, const AnsiString& path) {
    if (path.Length() == 0 || static_cast<std::size_t>(path.Length()) > MaxAtomName) {
        return false;
    }
    const uint32_t start = ClockTickCount();
    for (;;) {
        const ATOM atom = GlobalAddAtomA(path.c_str());
        if (atom == 0) {
            return false;
        }
        // The table ignores case: a name equal but for case would make the
        // running instance open that other file.
        char name[MaxAtomName + 1] = {};
        const UINT length = GlobalGetAtomNameA(atom, name, sizeof name);
        if (length == static_cast<UINT>(path.Length()) &&
            std::memcmp(name, path.c_str(), length) == 0) {
            if (PostMessageA(running, WM_QUARVELVIEWMSG, 0, atom)) {
                return true;
            }
            GlobalDeleteAtom(atom);
            return false;
        }
        GlobalDeleteAtom(atom);
        if (ClockTickCount() - start >= HandOverPatienceMs) {
            return false;
        }
        Wait()(HandOverRetryMs);
    }
}

} // namespace

THandOverWait SetHandOverWait(THandOverWait wait) {
    THandOverWait previous = Wait();
    Wait() = wait ? std::move(wait) : THandOverWait(Sleep);
    return previous;
}

std::vector<AnsiString> ExpandedArguments(int argc, const char* const* argv) {
    std::vector<AnsiString> paths;
    for (int i = 1; i < argc; ++i) {
        paths.push_back(ExpandFileName(argv[i]));
    }
    return paths;
}

std::size_t HandOverFiles(HWND running, const std::vector<AnsiString>& paths) {
    RegisterQuarvelViewMessage();
    std::size_t handed = 0;
    while (handed < paths.size() && HandOverFile(running, paths[handed])) {
        ++handed;
    }
    return handed;
}

bool HandOverToRunningInstance(const std::vector<AnsiString>& paths,
                               std::vector<AnsiString>& rest) {
    RegisterQuarvelViewMessage();
    rest = paths;
    const HWND running = FindWindowA(nullptr, MainFormCaption);
    if (running == nullptr) {
        return false;
    }
    const std::size_t handed = HandOverFiles(running, paths);
    if (handed == paths.size()) {
        rest.clear();
        return true;
    }
    rest.assign(paths.begin() + static_cast<std::ptrdiff_t>(handed), paths.end());
    return false;
}

void RegisterToolbarTextTargets() {
    static bool registered = false;
    if (registered) {
        return;
    }
    registered = true;
    qbBarUnitStartUp();
    RegisterTextTarget([](TComponent* target, const AnsiString& text) {
        auto* item = dynamic_cast<TqbBarStatic*>(target);
        if (item == nullptr) {
            return false;
        }
        item->SetCaption(text);
        return true;
    });
}

std::unique_ptr<TFileAhead> PrepareFirstGraphAhead(const std::vector<AnsiString>& paths) {
    // Past this size the read alone could outlast the fonts' and add to the
    // start rather than fill its wait.
    constexpr off_t kLargestAhead = 4 << 20;
    struct stat file {};
    if (paths.empty() || stat(paths[0].c_str(), &file) != 0 || !S_ISREG(file.st_mode) ||
        file.st_size > kLargestAhead) {
        return nullptr;
    }
    // Where this read fails, the window reads the file again and says what
    // is wrong with it: this read says nothing.
    std::unique_ptr<TFileAhead> ahead = TFileAhead::Read(paths[0]);
    if (ahead == nullptr) {
        return nullptr;
    }
    TShowExceptionDialogHandler previous =
        SetShowExceptionDialogHandler([](TKZExceptions&, bool) {});
    try {
        ahead->SetGraph(
            TKZMultiGraph::PrepareAhead(ahead->GetDataFile().GetDataArray(DST_FinalData)));
    } catch (...) {
        // Nothing is kept: the window makes its grid itself.
    }
    SetShowExceptionDialogHandler(std::move(previous));
    return ahead;
}

void PrepareViewerStart() {
    // The splash's labels are the first text: the fonts are read meanwhile.
    PrepareFontsAhead();
    // What the viewer's start fills of the heap before its first graph is
    // painted: the toolkit's set-up, the main window, a file's window and a
    // sample's data and graph.
    PrepareHeapAhead(8 << 20);
}

void RunQuarvelViewer(const char* program, const std::vector<AnsiString>& paths) {
    PrepareViewerStart();
    std::vector<const char*> argv{program};
    for (const AnsiString& path : paths) {
        argv.push_back(path.c_str());
    }
    SetProgramArguments(static_cast<int>(argv.size()), argv.data());

    Application->Initialize();
    PrepareViewerAboutBoxPicture();
    if (!paths.empty()) {
        // The first file's window and its graph show them.
        PrepareToolbarPicturesAhead();
    }
    // While the fonts are read on their thread, before the first text needs
    // them, the UI thread would only wait: the first file's graph makes its
    // 3-D grid meanwhile rather than after the main window is up.
    std::unique_ptr<TFileAhead> ahead = PrepareFirstGraphAhead(paths);
    InitVCLInterface();
    RegisterToolbarTextTargets();
    // The table's spreadsheet export and the grids' office exchange talk to
    // the in-process spreadsheet and word processor.
    RegisterOfficeServers();
    SetShowExceptionDialogHandler(
        [](TKZExceptions& e, bool filter) { ShowKZExceptionDialog(e, filter); });
    Application->SetHelpFile(ExtractFilePath(ParamStr(0)) + "QuarvelViewer.hlp");
    TMainForm* mainForm = nullptr;
    Application->CreateForm(mainForm, std::move(ahead));
    Application->Run();
}

TStartUpResult StartQuarvelViewer(int argc, const char* const* argv) {
    const std::vector<AnsiString> paths = ExpandedArguments(argc, argv);
    std::vector<AnsiString> rest;
    if (HandOverToRunningInstance(paths, rest)) {
        return TStartUpResult::HandedOver;
    }
    if (!GuiDisplayAvailable()) {
        std::fprintf(stderr, "%s\n", NoDisplayMessage);
        return TStartUpResult::NoDisplay;
    }
    RunQuarvelViewer(argc > 0 ? argv[0] : "QuarvelViewer", rest);
    return TStartUpResult::Ran;
}
