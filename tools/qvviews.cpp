// qvviews FILE OUT.png [--size WxH] [--split] [--count N] [--layout LIST]
//         [--settings] [--export FILE]
//
// Loads FILE as the viewer does and shows its final data in a multi-graph:
// a borderless form of client W x H (800 x 600 unless given) holding the
// multi-graph aligned to its client. With --split the array's Z axis gets the
// flag 0x80, which makes each graphable sub-array a graph of its own. The
// multi-graph plots the array, then takes N graphs (--count), then each
// layout of the comma-separated LIST in order (panes, tabs). Once every
// showing graph has painted, the form's surface is saved as a PNG and the
// tool prints:
//   graphs N                          the graph count
//   sources S0,S1,...                 each graph's sub-array (-1: the whole)
//   layout T                          the effective layout (0 default,
//                                     1 panes, 2 tabs)
//   graph I L,T,R,B cache W,H valid V on P
//                                     per graph: its bounds in the
//                                     multi-graph's client coordinates, its
//                                     cache's size, whether the engine got
//                                     through to the data, and what holds it
//                                     (self, pane or sheet)
//   splitter K POSITION PROPORTION    per splitter made
//   tabs C0|C1|...                    every tab sheet's caption
//   settings 02 02 ...                with --settings: the bytes of the
//                                     multi-graph's settings stream
//   export N                          with --export: the first graph's
//                                     ExportGraphic of FILE (its kind by the
//                                     extension: .emf, .wmf, .bmp, .jpg), N
//                                     its result (0 written, -1 a kind it
//                                     does not write); for a FILE ending in
//                                     .xls, .csv or .txt (any case) the
//                                     table view's ExportToFile instead, of
//                                     the final data laid out unthreaded
//                                     with the file's export header, the
//                                     spreadsheet server registered
//   table ROWSxCOLS                   with a table export: the table's size
// Exit status: 0 when the PNG was written, 1 for a usage error, 2 when FILE
// does not load, 3 when its data does not plot, the graphs never painted or
// the PNG was not written.

#include "BasePack/DataFile/DataFile.h"
#include "BasePack/Views/KZMultiGraph.h"
#include "BasePack/Views/KZZuroRova.h"
#include "BasePack/Views/VCLInterface.h"
#include "BasePack/XYZArray/Tkzexceptions.h"

#include "office/OfficeServers.h"
#include "platform/gui/Forms.h"
#include "platform/gui/GuiToolkit.h"
#include "platform/gui/LayerTest.h"
#include "platform/gui/UIThread.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/Dialogs.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/Filer.h"
#include "platform/rtl/SysUtils.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The flag of a Z axis whose graphable sub-arrays show as graphs of their own.
constexpr int32_t kSplitFlag = 0x80;

struct Options {
    const char* file = nullptr;
    const char* png = nullptr;
    int width = 800;
    int height = 600;
    bool split = false;
    bool hasCount = false;
    int count = 0;
    std::vector<TMultiGraphType> layouts;
    bool settings = false;
    const char* exportFile = nullptr;
};

int Usage() {
    std::fprintf(stderr, "usage: qvviews FILE OUT.png [--size WxH] [--split] [--count N] "
                         "[--layout LIST] [--settings] [--export FILE]\n"
                         "  W, H 1 to 16384 (default 800 x 600); LIST: panes and tabs, "
                         "separated by commas\n");
    return 1;
}

bool ReadInt(const std::string& text, int low, int high, int& value) {
    return !text.empty() && TryStrToInt(AnsiString(text.c_str()), value) && value >= low &&
           value <= high;
}

bool ParseSize(const std::string& text, Options& o) {
    const std::size_t x = text.find('x');
    return x != std::string::npos && ReadInt(text.substr(0, x), 1, 16384, o.width) &&
           ReadInt(text.substr(x + 1), 1, 16384, o.height);
}

bool ParseLayouts(const std::string& text, Options& o) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(',', start);
        const std::string name = text.substr(start, end == std::string::npos ? end : end - start);
        if (name == "panes") {
            o.layouts.push_back(MGT_Panes);
        } else if (name == "tabs") {
            o.layouts.push_back(MGT_Tabs);
        } else {
            return false;
        }
        if (end == std::string::npos) {
            return true;
        }
        start = end + 1;
    }
}

bool ParseArgs(int argc, char** argv, Options& o) {
    std::vector<const char*> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--split") {
            o.split = true;
        } else if (a == "--settings") {
            o.settings = true;
        } else if (a == "--export") {
            if (!hasValue) {
                return false;
            }
            o.exportFile = argv[++i];
        } else if (a == "--size" || a == "--count" || a == "--layout") {
            if (!hasValue) {
                return false;
            }
            const std::string value = argv[++i];
            if (a == "--size" && !ParseSize(value, o)) {
                return false;
            }
            if (a == "--count") {
                // The multi-graph clamps the count itself.
                if (!ReadInt(value, INT32_MIN, INT32_MAX, o.count)) {
                    return false;
                }
                o.hasCount = true;
            }
            if (a == "--layout" && !ParseLayouts(value, o)) {
                return false;
            }
        } else if (a.size() > 1 && a[0] == '-') {
            return false;
        } else {
            positional.push_back(argv[i]);
        }
    }
    if (positional.size() != 2) {
        return false;
    }
    o.file = positional[0];
    o.png = positional[1];
    return true;
}

void Drain() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Pumps until no showing graph waits for a paint; false when one still does
// after many rounds.
bool PumpUntilPainted(TKZMultiGraph* multi) {
    for (int round = 0; round < 200; ++round) {
        Drain();
        bool waiting = false;
        for (int i = 0; i < multi->GetGraphCount(); ++i) {
            TKZGraph* graph = multi->GetGraph(i);
            if (graph == nullptr || !graph->Showing()) {
                continue;
            }
            const HWND window = graph->GetHandle();
            if (GetUpdateRect(window, nullptr, FALSE)) {
                UpdateWindow(window);
                waiting = true;
            }
        }
        if (!waiting) {
            MSG msg;
            if (!PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
                return true;
            }
        }
    }
    return false;
}

const char* Holder(TKZMultiGraph* multi, TKZGraph* graph) {
    TWinControl* parent = graph->GetParent();
    if (parent == multi) {
        return "self";
    }
    if (dynamic_cast<TPTPane*>(parent) != nullptr) {
        return "pane";
    }
    if (dynamic_cast<TTabSheet*>(parent) != nullptr) {
        return "sheet";
    }
    return "other";
}

// The extensions the table view exports rather than the graph.
bool IsTableExport(const char* path) {
    const AnsiString extension = AnsiUpperCase(ExtractFileExt(AnsiString(path)));
    return extension == ".XLS" || extension == ".CSV" || extension == ".TXT";
}

// The final data in a hidden table view of the form's, exported to the file.
void ExportTable(TForm* form, TDataFile& file, const TXYZArray& array, const char* path) {
    auto* table = new TKZZuroRova(form);
    table->SetVisible(false);
    table->SetParent(form);
    table->SetDataFile(&file);
    const bool filled = table->FillTableUnthreaded(array);
    std::printf("table %dx%d%s\n", table->GetRowCount(), table->GetColCount(),
                filled ? "" : " (not filled)");
    std::printf("export %d\n", table->ExportToFile(AnsiString(path)));
}

void PrintReport(TKZMultiGraph* multi, const Options& o) {
    const int count = multi->GetGraphCount();
    std::printf("graphs %d\n", count);
    std::printf("sources");
    for (int i = 0; i < count; ++i) {
        std::printf("%c%d", i == 0 ? ' ' : ',', multi->GetSourceIndex(i));
    }
    std::printf("\nlayout %d\n", static_cast<int>(multi->GetMultiGraphType()));
    const TPoint origin = multi->ClientToScreen(TPoint(0, 0));
    for (int i = 0; i < count; ++i) {
        TKZGraph* graph = multi->GetGraph(i);
        if (graph == nullptr) {
            std::printf("graph %d none\n", i);
            continue;
        }
        const TPoint at = graph->ClientToScreen(TPoint(0, 0));
        const int left = at.x - origin.x;
        const int top = at.y - origin.y;
        const TBitmap* cache = graph->GetCache();
        std::printf("graph %d %d,%d,%d,%d cache %d,%d valid %d on %s\n", i, left, top,
                    left + graph->GetWidth(), top + graph->GetHeight(), cache->GetWidth(),
                    cache->GetHeight(), graph->IsGraphValid() ? 1 : 0, Holder(multi, graph));
    }
    for (int k = 0; k < TKZMultiGraph::MaxGraphs - 1; ++k) {
        if (const TPTSplitter* splitter = multi->GetSplitter(k)) {
            std::printf("splitter %d %d %.3f\n", k, splitter->GetPosition(),
                        static_cast<double>(splitter->GetProportion()));
        }
    }
    std::printf("tabs ");
    if (const TPageControl* pages = multi->GetPageControl()) {
        for (int p = 0; p < pages->GetPageCount(); ++p) {
            std::printf("%s%s", p == 0 ? "" : "|",
                        pages->GetPage(p)->GetCaption().ToDisplayUtf8().c_str());
        }
    }
    std::printf("\n");
    if (o.settings) {
        TMemoryStream stream;
        {
            TWriter writer(&stream);
            multi->WriteSettings(&writer);
        }
        std::printf("settings");
        const auto* bytes = stream.Memory();
        for (int64_t n = 0; n < stream.GetSize(); ++n) {
            std::printf(" %02X", bytes[n]);
        }
        std::printf("\n");
    }
    if (o.exportFile != nullptr && !IsTableExport(o.exportFile)) {
        TKZGraph* graph = count > 0 ? multi->GetGraph(0) : nullptr;
        const int result = graph != nullptr ? graph->ExportGraphic(AnsiString(o.exportFile)) : -1;
        std::printf("export %d\n", result);
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    if (!ParseArgs(argc, argv, o)) {
        return Usage();
    }
    SetShowMessageHandler(
        [](const AnsiString& message) { std::fprintf(stderr, "[message] %s\n", message.c_str()); });
    SetShowExceptionDialogHandler([](TKZExceptions& e, bool) {
        std::fprintf(stderr, "[exception dialog] %s\n", e.GetErrorList().c_str());
    });

    TDataFile file;
    const int code = file.Load(o.file, true);
    if (code != 0) {
        // The code's text ends in a blank meant to join it to a name.
        std::fprintf(stderr, "qvviews: %s: %s\n", o.file,
                     AnsiString(_KZErrorCodes[code]).TrimRight().ToDisplayUtf8().c_str());
        return 2;
    }
    TXYZArray array = file.GetDataArray(DST_FinalData);
    if (o.split) {
        array.Z.SetAxisFlag(kSplitFlag);
    }

    RecordVCLThread();
    EnsureGuiToolkit();
    InitVCLInterface();
    RegisterOfficeServers();
    int status = 0;
    {
        auto form = std::make_unique<TForm>(nullptr);
        form->SetCaption("qvviews");
        form->SetBorderStyle(bsNone);
        form->SetClientSize(o.width, o.height);
        auto* multi = new TKZMultiGraph(form.get());
        multi->SetParent(form.get());
        multi->SetAlign(alClient);
        form->Show();
        // The form's first paint is served before the graphs plot: what a
        // child paints before that round does not stay on the surface.
        Drain();
        try {
            multi->Plot(array);
            if (o.hasCount) {
                multi->SetGraphCount(o.count);
            }
            for (const TMultiGraphType layout : o.layouts) {
                multi->SetMultiGraphType(layout);
            }
        } catch (TKZExceptions& e) {
            std::fprintf(stderr, "qvviews: %s: %s\n", o.file,
                         e.GetErrorList().ToDisplayUtf8().c_str());
            status = 3;
        }
        if (status == 0 && !PumpUntilPainted(multi)) {
            std::fprintf(stderr, "qvviews: the graphs never painted\n");
            status = 3;
        }
        if (status == 0) {
            PrintReport(multi, o);
            if (o.exportFile != nullptr && IsTableExport(o.exportFile)) {
                ExportTable(form.get(), file, array, o.exportFile);
                std::fflush(stdout);
            }
            const CapturedImage image = LayerTest::Capture(form->GetHandle());
            if (!LayerTest::SavePng(image, o.png)) {
                std::fprintf(stderr, "qvviews: cannot write %s\n", o.png);
                status = 3;
            }
        }
    }
    DoneVCLInterface();
    return status;
}
