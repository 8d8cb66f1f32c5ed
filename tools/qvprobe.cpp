// qvprobe [--page N] [--wait N] [--timeout S] [--first-paint] [--graph-rect] [--peak-rss]
//         [--input-rects] [--traces PATH] [FILE...]
//
// Starts the viewer with FILE as its arguments, exactly as QuarvelViewer
// does (the same start-up, the program's services, the real clock), and
// watches it from outside through a timer of its own and the component
// tree. As a second start it prints "handed-over". As the first:
//   ready                              the main window shows
//   dialog CAPTION: TEXT               each modal dialog (CR and LF as \r
//                                      and \n), then its default button is
//                                      pressed
// once the children and the dialogs answered number N (--wait, else the
// FILE count), every child's table fill has finished and, with --page, that
// page of every child (chosen as soon as the children are there, while the
// tables may still fill) shows painted:
//   main CAPTION children N
//   child I CAPTION
//   pages I C1,C2,C3 active A
//   parameters I FIRST-LINE
//   graph I.J type T valid V ink K     T: the type drawn; K: pixels neither black,
//                                      white nor grey
//   table I rows R cols C filling F    F: 1 while the table's worker runs
//   table-row I 1<TAB>CELL<TAB>CELL... the cells of the table's row 1
//   menu-file ITEM|ITEM|...
//   first-paint T main M               with --first-paint: milliseconds from
//                                      the process's start (platform/rtl/ProcessClock.h)
//                                      until a graph holding a plot first
//                                      finished a WM_PAINT, and until the main
//                                      window first did; -1 when none did yet
// With --graph-rect, as soon as a graph holding a plot first finished a
// WM_PAINT (before the report):
//   graph-rect T X Y W H               T as first-paint's; the graph's client
//                                      area on the screen, so that a watcher
//                                      of the screen can tell when the paint
//                                      reached it
// With --input-rects, in place of the report and the exit, the places on the
// screen that a driver of its input needs, of the first child, as
//   rect NAME X Y W H                  NAME: tab-parameters, tab-graph,
//                                      tab-table (the page control's tabs),
//                                      graph (the first graph's client
//                                      area), table (the table's),
//                                      cartesian, zoom and pan (the graph
//                                      toolbar's buttons)
//   input-ready
// and the viewer runs on, its probe's timer stopped, until it is ended.
// With --traces, at the report (or before the places of --input-rects), the
// traces the first child's first graph draws as lines (its plotted array's
// leaves that hold points and are not hidden, each with the points the
// Cartesian painter maps) go to PATH as the benchmarks' yardsticks read
// them: a 32-bit count of traces, then for each a 32-bit count of points
// and its X and Y values as doubles;
//   traces N                           N: the traces written, -1 when the
//                                      file could not be written or the
//                                      graph's own count of its visible
//                                      traces differs
// Otherwise it closes the main window as File > Exit does; with --peak-rss, once
// the loop has ended:
//   rss-kb PHASE R hwm H               VmRSS and VmHWM at each report point:
//                                      start (main entered), main-window (its
//                                      first message, before a file opens),
//                                      ready, report, end
//   peak-rss-phase PHASE               the first point whose VmHWM is within
//                                      1 % of the peak: the peak came before it
//   peak-rss-kb K                      VmHWM at the end of the run (the
//                                      highest reading)
// Exit status 0; 1 after S seconds (30 by default) without the report, or
// without a display.
//
// The paints are seen from outside the viewer: a hook on the layer's sent
// messages finds each graph's and the main window's handle as its first
// message arrives and puts a window procedure of the probe's in front of
// the control's (GWLP_WNDPROC), which passes every message on and notes when
// a WM_PAINT has returned.

#include "viewer/KZExceptionDlg.h"
#include "viewer/MainForm.h"
#include "viewer/QuarvelFileViewForm.h"
#include "viewer/StartUp.h"

#include "BasePack/Views/KZGraph.h"
#include "BasePack/Views/KZMultiGraph.h"
#include "BasePack/Views/KZZuroRova.h"

#include "platform/gui/Forms.h"
#include "platform/gui/GuiToolkit.h"
#include "platform/gui/LayerTest.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Utf8.h"

#include "platform/rtl/ProcessClock.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

struct Options {
    int page = -1;
    int wait = -1;
    int timeout = 30;
    bool firstPaint = false;
    bool graphRect = false;
    bool peakRss = false;
    bool inputRects = false;
    std::string traces;
    std::vector<std::string> files;
};

Options options;
const auto started = std::chrono::steady_clock::now();
bool readyShown = false;
bool reported = false;
bool timedOut = false;
int answered = 0;
TCustomForm* lastDialog = nullptr;
int paintRounds = 0;
UINT_PTR tickTimer = 0;

// ---- Paints watched through the window-procedure chain ----

// The windows whose procedure the probe stands in front of, with the one it
// passes each message on to.
struct Watched {
    WNDPROC next = nullptr;
    bool graph = false;
};
std::map<HWND, Watched> watched;
double firstGraphPaintMs = -1;
double firstMainPaintMs = -1;

LRESULT WatchingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    const auto it = watched.find(hwnd);
    if (it == watched.end()) {
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    const Watched w = it->second;
    if (msg == WM_NCDESTROY) {
        watched.erase(it);
    }
    const LRESULT result = CallWindowProc(w.next, hwnd, msg, wParam, lParam);
    if (msg != WM_PAINT) {
        return result;
    }
    if (w.graph && firstGraphPaintMs < 0) {
        // A graph without a plot paints its empty frame: not what a user waits for.
        auto* graph = dynamic_cast<TKZGraph*>(TWinControl::FindControl(hwnd));
        if (graph != nullptr && graph->IsGraphValid()) {
            firstGraphPaintMs = qvclock::MsSinceProcessStart();
            if (options.graphRect) {
                RECT client;
                POINT origin;
                GetClientRect(hwnd, &client);
                ClientToScreen(hwnd, &origin);
                std::printf("graph-rect %.0f %d %d %d %d\n", firstGraphPaintMs, origin.x, origin.y,
                            client.Width(), client.Height());
                std::fflush(stdout);
            }
        }
    } else if (!w.graph && firstMainPaintMs < 0) {
        firstMainPaintMs = qvclock::MsSinceProcessStart();
    }
    return result;
}

struct Phase {
    const char* name;
    long rss;
    long hwm;
};
std::vector<Phase> phases;

void NotePhase(const char* name) {
    if (options.peakRss) {
        phases.push_back(
            {name, qvclock::StatusKilobytes("VmRSS"), qvclock::StatusKilobytes("VmHWM")});
    }
}

HHOOK sentHook = nullptr;

// Every message sent on the UI thread passes here first: a graph or the main
// window seen for the first time gets the probe's procedure in front of its
// own, before anything could have painted it.
LRESULT SentMessageHook(int code, WPARAM wParam, LPARAM lParam) {
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && sent != nullptr && watched.find(sent->hwnd) == watched.end()) {
        TWinControl* control = TWinControl::FindControl(sent->hwnd);
        const bool graph = dynamic_cast<TKZGraph*>(control) != nullptr;
        const bool main = dynamic_cast<TMainForm*>(control) != nullptr;
        if (graph || main) {
            if (main) {
                NotePhase("main-window");
            }
            Watched w;
            w.graph = graph;
            w.next = reinterpret_cast<WNDPROC>(SetWindowLongPtr(
                sent->hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WatchingProc)));
            watched[sent->hwnd] = w;
        }
    }
    return CallNextHookEx(sentHook, code, wParam, lParam);
}

std::string Escaped(const AnsiString& text) {
    std::string out;
    for (const char c : text.std_str()) {
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

TMainForm* Main() {
    return dynamic_cast<TMainForm*>(Application->GetMainForm());
}

std::vector<TQuarvelFileViewForm*> Children() {
    std::vector<TQuarvelFileViewForm*> children;
    TMainForm* main = Main();
    for (int i = 0; main != nullptr && i < main->GetMDIChildCount(); ++i) {
        if (auto* view = dynamic_cast<TQuarvelFileViewForm*>(main->MDIChildren(i))) {
            children.push_back(view);
        }
    }
    return children;
}

// The text of a modal dialog: the exception dialog's memo, else its labels.
std::string DialogText(TCustomForm* form) {
    if (auto* exception = dynamic_cast<TKZExceptionDlg*>(form)) {
        return Escaped(exception->mException->GetText());
    }
    std::string text;
    for (int i = 0; i < form->ComponentCount(); ++i) {
        if (auto* label = dynamic_cast<TLabel*>(form->Components(i))) {
            text += Escaped(label->GetCaption());
        }
    }
    return text;
}

// Whether a modal dialog is open: the report waits until the code that
// showed it has gone on (a failed file is put on the recent list after its
// dialog closes).
bool ModalOpen() {
    for (int i = 0; i < Screen->GetFormCount(); ++i) {
        if (Screen->Forms(i)->IsModal()) {
            return true;
        }
    }
    return false;
}

// Presses the default button of the modal dialog open now, if any.
void AnswerDialogs() {
    for (int i = 0; i < Screen->GetFormCount(); ++i) {
        TCustomForm* form = Screen->Forms(i);
        if (!form->IsModal() || form == lastDialog) {
            continue;
        }
        std::printf("dialog %s: %s\n", form->GetCaption().c_str(), DialogText(form).c_str());
        std::fflush(stdout);
        lastDialog = form;
        ++answered;
        for (int k = 0; k < form->ComponentCount(); ++k) {
            auto* button = dynamic_cast<TButton*>(form->Components(k));
            if (button != nullptr && button->GetDefault()) {
                button->Click();
                return;
            }
        }
        form->SetModalResult(mrOk);
        return;
    }
}

// Pixels of the plot rectangle (the engine's, in cache coordinates, which
// start inside the graph's frame) that are neither black, white nor grey.
long Ink(TKZGraph* graph) {
    const CapturedImage image = LayerTest::Capture(graph->GetHandle());
    const TRect plot = graph->GetGraph().GetGraphRect();
    const int frame = graph->GetFrameWidth();
    long ink = 0;
    for (int y = plot.Top; y < plot.Bottom; ++y) {
        for (int x = plot.Left; x < plot.Right; ++x) {
            const COLORREF c = image.At(x + frame, y + frame);
            if (c != CLR_INVALID &&
                !(GetRValue(c) == GetGValue(c) && GetGValue(c) == GetBValue(c))) {
                ++ink;
            }
        }
    }
    return ink;
}

void Report(TMainForm* main) {
    const std::vector<TQuarvelFileViewForm*> children = Children();
    std::printf("main %s children %zu\n", main->GetCaption().c_str(), children.size());
    for (std::size_t i = 0; i < children.size(); ++i) {
        TQuarvelFileViewForm* view = children[i];
        std::printf("child %zu %s\n", i, view->GetCaption().c_str());
        std::string captions;
        for (int p = 0; p < view->PageControl1->GetPageCount(); ++p) {
            captions += (p == 0 ? "" : ",") + view->PageControl1->Pages(p)->GetCaption().std_str();
        }
        std::printf("pages %zu %s active %d\n", i, captions.c_str(),
                    view->PageControl1->GetActivePageIndex());
        TStrings* lines = view->RichEdit1->GetLines();
        std::printf("parameters %zu %s\n", i, lines->Count() > 0 ? lines->Get(0).c_str() : "");
        TKZMultiGraph* multi = view->GetMultiGraph();
        for (int j = 0; multi != nullptr && j < multi->GetGraphCount(); ++j) {
            TKZGraph* graph = multi->GetGraph(j);
            if (graph == nullptr) {
                continue;
            }
            std::printf("graph %zu.%d type %d valid %d ink %ld\n", i, j,
                        static_cast<int>(graph->GetActualGraphType()),
                        graph->IsGraphValid() ? 1 : 0, graph->HandleAllocated() ? Ink(graph) : 0L);
        }
        if (TKZZuroRova* table = view->GetTableView()) {
            std::printf("table %zu rows %d cols %d filling %d\n", i, table->GetRowCount(),
                        table->GetColCount(), table->IsFilling() ? 1 : 0);
            std::string cells;
            for (int col = 0; table->GetRowCount() > 1 && col < table->GetColCount(); ++col) {
                cells += "\t" + Utf8EncodeWide(table->CellPlainText(col, 1)).std_str();
            }
            std::printf("table-row %zu 1%s\n", i, cells.c_str());
        }
    }
    std::string menu;
    for (int i = 0; i < main->File1->GetCount(); ++i) {
        menu += (i == 0 ? "" : "|") + main->File1->Items(i)->GetCaption().std_str();
    }
    std::printf("menu-file %s\n", menu.c_str());
    if (options.firstPaint) {
        std::printf("first-paint %.0f main %.0f\n", firstGraphPaintMs, firstMainPaintMs);
    }
    std::fflush(stdout);
}

void ReportMemory() {
    if (!options.peakRss) {
        return;
    }
    NotePhase("end");
    // The kernel adds up resident pages per CPU in batches, so VmHWM read at
    // two points may even fall a little: the peak is the highest reading and
    // its phase the first point within 1 % of it.
    long peak = 0;
    for (const Phase& phase : phases) {
        std::printf("rss-kb %s %ld hwm %ld\n", phase.name, phase.rss, phase.hwm);
        peak = std::max(peak, phase.hwm);
    }
    const char* peakPhase = "end";
    for (const Phase& phase : phases) {
        if (phase.hwm * 100 >= peak * 99) {
            peakPhase = phase.name;
            break;
        }
    }
    std::printf("peak-rss-phase %s\npeak-rss-kb %ld\n", peakPhase, peak);
    std::fflush(stdout);
}

// The lines a paint of the graph draws, one per visible trace, in its order:
// the leaves the painter walks, each cut to the points it maps.
std::vector<const TXYZArray*> DrawnTraces(const TGraph& graph) {
    std::vector<const TXYZArray*> drawn;
    int n = 0;
    CRecurseXYZArrayC(
        graph.GetPlottedArray(),
        [&](const TXYZArray& leaf, void*) {
            if (leaf.size() == 0 || !leaf.HasYAxis() || n >= graph.NumTraces) {
                return true;
            }
            const auto k = static_cast<std::size_t>(n++);
            if (k >= graph.TraceInfo.size() || !graph.TraceInfo[k].IsHidden()) {
                drawn.push_back(&leaf);
            }
            return true;
        },
        nullptr);
    return drawn;
}

// Writes the traces of the first child's first graph to options.traces;
// answers how many, -1 when it could not.
int WriteTraces() {
    const std::vector<TQuarvelFileViewForm*> children = Children();
    TKZMultiGraph* multi = children.empty() ? nullptr : children.front()->GetMultiGraph();
    TKZGraph* control = multi != nullptr ? multi->GetGraph(0) : nullptr;
    if (control == nullptr) {
        return -1;
    }
    const TGraph& graph = control->GetGraph();
    const std::vector<const TXYZArray*> drawn = DrawnTraces(graph);
    if (static_cast<int>(drawn.size()) != graph.NumVisibleTraces) {
        return -1;
    }
    std::FILE* out = std::fopen(options.traces.c_str(), "wb");
    if (out == nullptr) {
        return -1;
    }
    const auto count = static_cast<uint32_t>(drawn.size());
    bool ok = std::fwrite(&count, sizeof count, 1, out) == 1;
    for (const TXYZArray* leaf : drawn) {
        const uint32_t points = leaf->HasXAxis() ? std::min(leaf->X.size(), leaf->Y.size()) : 0;
        ok = ok && std::fwrite(&points, sizeof points, 1, out) == 1 &&
             std::fwrite(leaf->X.begin(), sizeof(double), points, out) == points &&
             std::fwrite(leaf->Y.begin(), sizeof(double), points, out) == points;
    }
    ok = std::fclose(out) == 0 && ok;
    return ok ? static_cast<int>(count) : -1;
}

void PrintRect(const char* name, TControl* control, TRect client) {
    const TPoint origin = control->ClientToScreen(TPoint(client.Left, client.Top));
    std::printf("rect %s %d %d %d %d\n", name, origin.x, origin.y, client.Width(), client.Height());
}

// The places a driver of the first child's input clicks, presses and looks
// at; false when the child has no graph or no table to show them.
bool PrintInputRects() {
    const std::vector<TQuarvelFileViewForm*> children = Children();
    if (children.empty()) {
        return false;
    }
    TQuarvelFileViewForm* view = children.front();
    TKZMultiGraph* multi = view->GetMultiGraph();
    TKZGraph* graph = multi != nullptr ? multi->GetGraph(0) : nullptr;
    TKZZuroRova* table = view->GetTableView();
    if (graph == nullptr || table == nullptr || view->PageControl1->GetPageCount() < 3) {
        return false;
    }
    const char* tabs[] = {"tab-parameters", "tab-graph", "tab-table"};
    for (int i = 0; i < 3; ++i) {
        RECT r{};
        SendMessage(view->PageControl1->GetHandle(), TCM_GETITEMRECT, static_cast<WPARAM>(i),
                    reinterpret_cast<LPARAM>(&r));
        PrintRect(tabs[i], view->PageControl1, TRect(r.Left, r.Top, r.Right, r.Bottom));
    }
    PrintRect("graph", graph, graph->GetClientRect());
    PrintRect("table", table, table->GetClientRect());
    PrintRect("cartesian", view->ToolButton1, view->ToolButton1->GetClientRect());
    PrintRect("zoom", view->ToolButton7, view->ToolButton7->GetClientRect());
    PrintRect("pan", view->ToolButton8, view->ToolButton8->GetClientRect());
    std::printf("input-ready\n");
    std::fflush(stdout);
    return true;
}

void Tick(HWND, UINT, UINT_PTR, DWORD) {
    TMainForm* main = Main();
    const auto elapsed = std::chrono::steady_clock::now() - started;
    if (!reported && elapsed > std::chrono::seconds(options.timeout)) {
        std::printf("timeout\n");
        std::fflush(stdout);
        timedOut = true;
        reported = true;
        if (main != nullptr) {
            main->FileExitItem->Click();
        }
        return;
    }
    if (main == nullptr) {
        return;
    }
    if (!readyShown && IsWindowVisible(main->GetHandle())) {
        std::printf("ready\n");
        std::fflush(stdout);
        readyShown = true;
        NotePhase("ready");
    }
    AnswerDialogs();
    if (reported || !readyShown || ModalOpen()) {
        return;
    }
    const std::vector<TQuarvelFileViewForm*> children = Children();
    const int wanted = options.wait >= 0 ? options.wait : static_cast<int>(options.files.size());
    if (static_cast<int>(children.size()) + answered < wanted) {
        return;
    }
    // The page is chosen as soon as the files are in, as a user would click
    // it, whether or not their tables are still filling.
    if (options.page >= 0) {
        for (TQuarvelFileViewForm* view : children) {
            if (view->PageControl1->GetActivePageIndex() != options.page) {
                view->PageControl1->SetActivePageIndex(options.page);
            }
            UpdateWindow(view->GetHandle());
        }
    }
    // The tables fill on their workers, which the loop serves meanwhile.
    for (TQuarvelFileViewForm* view : children) {
        if (view->GetTableView() != nullptr && view->GetTableView()->IsFilling()) {
            return;
        }
    }
    if (options.page >= 0) {
        // A few rounds of the queue so the pages have painted.
        if (++paintRounds < 3) {
            return;
        }
    }
    reported = true;
    if (!options.traces.empty()) {
        std::printf("traces %d\n", WriteTraces());
        std::fflush(stdout);
    }
    if (options.inputRects) {
        // From here the input comes from outside, and no timer of the
        // probe's runs beside what it causes.
        KillTimer(nullptr, tickTimer);
        if (!PrintInputRects()) {
            main->FileExitItem->Click();
        }
        return;
    }
    Report(main);
    NotePhase("report");
    main->FileExitItem->Click();
}

int Usage() {
    std::fprintf(stderr, "usage: qvprobe [--page N] [--wait N] [--timeout S] [--first-paint] "
                         "[--graph-rect] [--peak-rss] [--input-rects] [--traces PATH] "
                         "[FILE...]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto number = [&](int& value) {
            if (i + 1 >= argc) {
                return false;
            }
            int parsed = 0;
            if (!TryStrToInt(argv[++i], parsed) || parsed < 0) {
                return false;
            }
            value = parsed;
            return true;
        };
        if (arg == "--page") {
            if (!number(options.page)) {
                return Usage();
            }
        } else if (arg == "--wait") {
            if (!number(options.wait)) {
                return Usage();
            }
        } else if (arg == "--timeout") {
            if (!number(options.timeout)) {
                return Usage();
            }
        } else if (arg == "--first-paint") {
            options.firstPaint = true;
        } else if (arg == "--graph-rect") {
            options.graphRect = true;
        } else if (arg == "--peak-rss") {
            options.peakRss = true;
        } else if (arg == "--input-rects") {
            options.inputRects = true;
        } else if (arg == "--traces") {
            if (i + 1 >= argc) {
                return Usage();
            }
            options.traces = argv[++i];
        } else if (arg.rfind("--", 0) == 0) {
            return Usage();
        } else {
            options.files.push_back(arg);
        }
    }
    NotePhase("start");
    std::vector<const char*> args{argv[0]};
    for (const std::string& file : options.files) {
        args.push_back(file.c_str());
    }
    const std::vector<AnsiString> paths =
        ExpandedArguments(static_cast<int>(args.size()), args.data());
    std::vector<AnsiString> rest;
    if (HandOverToRunningInstance(paths, rest)) {
        std::printf("handed-over\n");
        return 0;
    }
    if (!GuiDisplayAvailable()) {
        std::fprintf(stderr, "%s\n", NoDisplayMessage);
        return 1;
    }
    // The viewer's own start prepares its start before it starts the
    // toolkit (RunQuarvelViewer does so first); the probe starts the toolkit
    // earlier, for its timer and hook, so it prepares first too.
    PrepareViewerStart();
    Application->Initialize();
    // The shortest interval the layer keeps: the page is chosen as soon as
    // the files are in, so --first-paint holds little of the probe's wait.
    tickTimer = SetTimer(nullptr, 0, USER_TIMER_MINIMUM, Tick);
    sentHook = SetWindowsHookEx(WH_CALLWNDPROC, SentMessageHook, nullptr, 0);
    RunQuarvelViewer(argv[0], rest);
    ReportMemory();
    return timedOut ? 1 : 0;
}
