// qvgrid OUT.png [--size WxH] [--rows N] [--cols N] [--headers]
//        [--style xp|2000] [--select L,T,R,B] [--top ROW] [--rect C,R]...
//        [--log] [--fill-thread N] [--empty] [--formulas] [--script FILE]
//        [--locale en|de]
//
// Shows a form whose client (800 x 600 unless given) a grid fills: 1,000
// rows x 50 columns unless given, one fixed row and column, every other
// cell the number row + column / 100 shown with the format "0.00" (with
// --empty no cell and no format; --formulas turns formulas on). Applies the
// options, runs the script (--script FILE, "-" for standard input; the
// language and its lines are in qvgrid_script.cpp) on a clipboard in memory
// and the layer's virtual clock with the grid focused (not with
// --fill-thread) under the number conventions of --locale (the layer's
// preset of that name: decimal and thousand separators, the list separator
// that CSV text uses; "en" unless given), pumps until the grid painted, saves the grid's client
// area as PNG and prints:
//   grid cols=C rows=R top=T left=L client=WxH
//   vscroll MIN MAX PAGE POS
//   hscroll MIN MAX PAGE POS
//   rect C,R L,T,R,B        per --rect: the cell's box less its grid lines
//   drawcell C,R C,R ...    with --log: the cells a whole-grid repaint drew,
//                           in the order it drew them
//   fill cells=N stall_ms=X with --fill-thread N: a worker writes the
//                           counts and N cells into the hidden, locked grid
//                           while a 10 ms timer runs on the UI thread; X is
//                           the timer's longest gap less 10 ms up to the
//                           first paint.
// Errors go to standard error with exit status 1 (2 for bad arguments and a
// script line that cannot be read).

#include "qvgrid_script.h"

#include "BasePack/ZuroRova/ZuroRova.h"
#include "office/OfficeServers.h"
#include "platform/gui/Clipbrd.h"
#include "platform/gui/Forms.h"
#include "platform/gui/GuiToolkit.h"
#include "platform/gui/LayerTest.h"
#include "platform/gui/UIThread.h"
#include "platform/gui/Windows.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Options {
    const char* png = nullptr;
    int width = 800;
    int height = 600;
    int rows = 1000;
    int cols = 50;
    bool headers = false;
    const char* locale = "en";
    const char* style = nullptr;
    bool select = false;
    TGridRect selection;
    int top = -1;
    std::vector<TGridCoord> rects;
    bool log = false;
    long fill = -1;
    bool empty = false;
    bool formulas = false;
    const char* script = nullptr;
};

// The grid with a record of its paints and, while logging, of the cells it
// drew.
class TLoggedGrid : public TZuroRova {
public:
    using TZuroRova::TZuroRova;
    bool logging = false;
    std::vector<TGridCoord> drawn;
    std::atomic<int> paints{0};

protected:
    void DrawCell(int col, int row, const TRect& rect, TGridDrawState state) override {
        if (logging) {
            drawn.push_back(TGridCoord{col, row});
        }
        TZuroRova::DrawCell(col, row, rect, state);
    }
    void Paint() override {
        TZuroRova::Paint();
        if (GetUpdateCount() == 0) {
            ++paints;
        }
    }
};

int Usage() {
    std::fprintf(stderr, "usage: qvgrid OUT.png [--size WxH] [--rows N] [--cols N] [--headers] "
                         "[--style xp|2000] [--select L,T,R,B] [--top ROW] [--rect C,R]... [--log] "
                         "[--fill-thread N] [--empty] [--formulas] [--script FILE] "
                         "[--locale en|de]\n");
    return 2;
}

// Integers separated by `sep`, exactly `count` of them, each at least `min`.
bool ParseInts(const char* text, char sep, int count, int min, int* out) {
    const std::string s(text);
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = s.find(sep, start);
        parts.push_back(s.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    if (static_cast<int>(parts.size()) != count) {
        return false;
    }
    for (int n = 0; n < count; ++n) {
        if (!TryStrToInt(AnsiString(parts[static_cast<std::size_t>(n)].c_str()), out[n]) ||
            out[n] < min) {
            return false;
        }
    }
    return true;
}

bool ParseArgs(int argc, char** argv, Options& o) {
    if (argc < 2 || argv[1][0] == '-') {
        return false;
    }
    o.png = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        int v[4] = {};
        if (a == "--headers") {
            o.headers = true;
        } else if (a == "--log") {
            o.log = true;
        } else if (a == "--empty") {
            o.empty = true;
        } else if (a == "--formulas") {
            o.formulas = true;
        } else if (!hasValue) {
            return false;
        } else if (a == "--size" && ParseInts(argv[i + 1], 'x', 2, 1, v)) {
            o.width = v[0];
            o.height = v[1];
            ++i;
        } else if (a == "--rows" && ParseInts(argv[i + 1], ',', 1, 2, v)) {
            o.rows = v[0];
            ++i;
        } else if (a == "--cols" && ParseInts(argv[i + 1], ',', 1, 2, v)) {
            o.cols = v[0];
            ++i;
        } else if (a == "--style" &&
                   (std::strcmp(argv[i + 1], "xp") == 0 || std::strcmp(argv[i + 1], "2000") == 0)) {
            o.style = argv[++i];
        } else if (a == "--select" && ParseInts(argv[i + 1], ',', 4, 0, v)) {
            o.select = true;
            o.selection = TGridRect{v[0], v[1], v[2], v[3]};
            ++i;
        } else if (a == "--top" && ParseInts(argv[i + 1], ',', 1, 0, v)) {
            o.top = v[0];
            ++i;
        } else if (a == "--rect" && ParseInts(argv[i + 1], ',', 2, 0, v)) {
            o.rects.push_back(TGridCoord{v[0], v[1]});
            ++i;
        } else if (a == "--fill-thread" && ParseInts(argv[i + 1], ',', 1, 0, v)) {
            o.fill = v[0];
            ++i;
        } else if (a == "--script") {
            o.script = argv[++i];
        } else if (a == "--locale" &&
                   (std::strcmp(argv[i + 1], "en") == 0 || std::strcmp(argv[i + 1], "de") == 0)) {
            o.locale = argv[++i];
        } else {
            return false;
        }
    }
    return true;
}

// Dispatches what the queue holds; with `wait`, first waits for a message.
void PumpOnce(bool wait, const std::function<void(const MSG&)>& seen = {}) {
    MSG msg;
    if (wait) {
        if (GetMessageA(&msg, nullptr, 0, 0) <= 0) {
            return;
        }
        if (seen) {
            seen(msg);
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (seen) {
            seen(msg);
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Pumps until the grid painted once more than `before` times; false when
// it never did.
bool PumpUntilPainted(TLoggedGrid* grid, int before,
                      const std::function<void(const MSG&)>& seen = {}) {
    for (int round = 0; round < 200 && grid->paints <= before; ++round) {
        PumpOnce(false, seen);
        if (grid->paints <= before) {
            UpdateWindow(grid->GetHandle());
        }
    }
    return grid->paints > before;
}

void DefaultFill(TZuroRova* grid) {
    grid->Format = u"0.00";
    for (int r = 1; r < grid->GetRowCount(); ++r) {
        for (int c = 1; c < grid->GetColCount(); ++c) {
            grid->GetCells(c, r)->SetValue(Variant(r + c / 100.0));
        }
    }
}

// The worker's part of a fill: counts that hold `cells` cells, then the
// cells row by row. No window is touched: the grid is hidden and locked.
void WorkerFill(TZuroRova* grid, const Options& o, long cells) {
    const int perRow = o.cols - 1;
    const long rowsNeeded = perRow > 0 ? (cells + perRow - 1) / perRow + 1 : 1;
    grid->SetColCount(o.cols);
    grid->SetRowCount(static_cast<int>(std::max<long>(o.rows, rowsNeeded)));
    long written = 0;
    for (int r = 1; written < cells && r < grid->GetRowCount(); ++r) {
        for (int c = 1; written < cells && c < grid->GetColCount(); ++c, ++written) {
            grid->GetCells(c, r)->SetValue(Variant(r + c / 100.0));
        }
    }
}

void PrintBar(const char* name, HWND handle, int bar) {
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    if (!GetScrollInfo(handle, bar, &si)) {
        si = SCROLLINFO{};
    }
    std::printf("%s %d %d %u %d\n", name, si.nMin, si.nMax, si.nPage, si.nPos);
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    if (!ParseArgs(argc, argv, o)) {
        return Usage();
    }
    if (o.script != nullptr && o.fill >= 0) {
        // A script runs on the virtual clock; the fill's stall is real time.
        std::fprintf(stderr, "qvgrid: --script and --fill-thread exclude each other\n");
        return 2;
    }
    if (o.script != nullptr) {
        // The script's input and timers run on the layer's virtual clock,
        // as the tests' do: time moves only with its `wait`.
        LayerTest::Init();
    } else {
        RecordVCLThread();
        EnsureGuiToolkit();
    }
    SetFormatSettingsPreset(o.locale);

    auto form = std::make_unique<TForm>(nullptr);
    form->SetCaption("qvgrid");
    form->SetClientSize(o.width, o.height);
    auto* grid = new TLoggedGrid(form.get());
    grid->SetName("Grid1");
    grid->SetParent(form.get());
    grid->SetAlign(alClient);
    try {
        if (o.fill < 0) {
            grid->SetColCount(o.cols);
            grid->SetRowCount(o.rows);
            if (!o.empty) {
                DefaultFill(grid);
            }
        } else {
            grid->Format = u"0.00";
        }
        if (o.headers) {
            grid->SetSpreadsheetHeaders(true);
        }
        if (o.formulas) {
            grid->SetSpreadsheetEnabled(true);
        }
        if (o.style != nullptr) {
            // Through the setter, which also gives the style its selection
            // colour.
            grid->SetSpreadsheetStyle(std::strcmp(o.style, "xp") == 0 ? ssExcelXP : ssExcel2000);
        }
    } catch (Exception& e) {
        std::fprintf(stderr, "qvgrid: %s\n", e.Message.c_str());
        return 1;
    }

    long stallMs = -1;
    if (o.fill < 0) {
        form->Show();
    } else {
        // The grid is hidden and locked before the worker starts; the timer
        // runs on the form from the start to the grid's first paint.
        grid->SetVisible(false);
        grid->DisableControls();
        form->Show();
        PumpOnce(false);
        using Clock = std::chrono::steady_clock;
        std::atomic<bool> done{false};
        Clock::time_point last = Clock::now();
        Clock::duration longest{};
        const auto tick = [&](const MSG& msg) {
            if (msg.message == WM_TIMER && msg.hwnd == form->GetHandle()) {
                const Clock::time_point now = Clock::now();
                longest = std::max(longest, now - last);
                last = now;
            }
        };
        const HWND formWindow = form->GetHandle();
        SetTimer(formWindow, 1, 10, nullptr);
        std::thread worker([&] {
            WorkerFill(grid, o, o.fill);
            done = true;
            PostMessageA(formWindow, WM_NULL, 0, 0);
        });
        while (!done) {
            PumpOnce(true, tick);
        }
        worker.join();
        const int before = grid->paints;
        grid->EnableControls();
        grid->SetVisible(true);
        PumpUntilPainted(grid, before, tick);
        KillTimer(formWindow, 1);
        stallMs = std::max<long>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(longest).count() - 10);
    }

    if (o.select) {
        const TGridRect& r = o.selection;
        if (!grid->SetSelection(r.Left, r.Top, r.Right, r.Bottom)) {
            std::fprintf(stderr, "qvgrid: --select: the grid refused %d,%d,%d,%d\n", r.Left, r.Top,
                         r.Right, r.Bottom);
            return 1;
        }
    }
    if (o.top >= 0) {
        grid->SetTopRow(o.top);
    }
    if (o.script != nullptr) {
        // The script's clipboard lives in this process: a run neither reads
        // nor changes the desktop's.
        SetClipboardBackend(MakeMemoryClipboard());
        // The office servers answer the export commands until "servers off".
        SetOfficeServerRegistration(RegisterOfficeServers);
        RegisterOfficeServers();
        grid->SetFocus();
        PumpOnce(false);
        const bool standardInput = std::strcmp(o.script, "-") == 0;
        std::FILE* in = standardInput ? stdin : std::fopen(o.script, "rb");
        if (in == nullptr) {
            std::fprintf(stderr, "qvgrid: cannot read %s\n", o.script);
            return 2;
        }
        const int status = RunGridScript(grid, in, standardInput ? "stdin" : o.script);
        if (!standardInput) {
            std::fclose(in);
        }
        if (status != 0) {
            return status;
        }
    }
    grid->Invalidate();
    if (!PumpUntilPainted(grid, grid->paints)) {
        std::fprintf(stderr, "qvgrid: the grid never painted\n");
        return 1;
    }

    const TRect client = grid->GetClientRect();
    std::printf("grid cols=%d rows=%d top=%d left=%d client=%dx%d\n", grid->GetColCount(),
                grid->GetRowCount(), grid->GetTopRow(), grid->GetLeftCol(), client.Width(),
                client.Height());
    PrintBar("vscroll", grid->GetHandle(), SB_VERT);
    PrintBar("hscroll", grid->GetHandle(), SB_HORZ);
    for (const TGridCoord& c : o.rects) {
        if (c.X >= grid->GetColCount() || c.Y >= grid->GetRowCount()) {
            std::fprintf(stderr, "qvgrid: --rect %d,%d lies outside the grid\n", c.X, c.Y);
            return 1;
        }
        TRect r = grid->TCustomGrid::CellRect(c.X, c.Y);
        if (r.Right > r.Left) {
            r.Right -= grid->ColumnGridLineWidth(c.X);
        }
        if (r.Bottom > r.Top) {
            r.Bottom -= grid->RowGridLineWidth(c.Y);
        }
        std::printf("rect %d,%d %d,%d,%d,%d\n", c.X, c.Y, r.Left, r.Top, r.Right, r.Bottom);
    }
    if (o.log) {
        grid->drawn.clear();
        grid->logging = true;
        grid->Invalidate();
        PumpUntilPainted(grid, grid->paints);
        grid->logging = false;
        std::printf("drawcell");
        for (const TGridCoord& c : grid->drawn) {
            std::printf(" %d,%d", c.X, c.Y);
        }
        std::printf("\n");
    }
    if (o.fill >= 0) {
        std::printf("fill cells=%ld stall_ms=%ld\n", o.fill, stallMs);
    }
    std::fflush(stdout);

    const CapturedImage image = LayerTest::Capture(grid->GetHandle());
    if (!LayerTest::SavePng(image, o.png)) {
        std::fprintf(stderr, "qvgrid: cannot write %s\n", o.png);
        return 1;
    }
    form.reset();
    return 0;
}
