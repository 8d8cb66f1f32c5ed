// Speed of the window layer's queue and painting, and of formatted text,
// each beside its yardstick: the same work done straight on the toolkit
// (posted events, a painter on an image, font metrics, a blocking call from
// another thread), printed at the end as a ratio to it.

#include "GuiBenchSupport.h"
#include "RatioReporter.h"
#include "platform/gui/BenchKit.h"
#include "platform/gui/WinUser.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

// A window procedure takes no context argument, so the count is global. It needs no atomic:
// CountingProc runs on the window's thread even when a worker sends the message.
long handled = 0;

LRESULT CountingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_USER) {
        ++handled;
        return lParam + 1;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

constexpr int kCols = 50;
constexpr int kRows = 40; // 2,000 cells over 1920 x 1080

// The cells' labels: TextOut at a point, or DrawText centred vertically in
// the cell as a grid draws them (with cellFont, an Arial of 13 pixels).
bool labelsByDrawText = false;
HFONT cellFont = nullptr;

LRESULT GridProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg != WM_PAINT) {
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    PAINTSTRUCT ps;
    // BeginPaint also validates the invalid area; without it WM_PAINT would keep coming back and
    // Drain would not end.
    HDC dc = BeginPaint(hwnd, &ps);
    // Integer division: 1920 / 50 gives 38, so the columns end at 1900 and the last 20 pixels get
    // no cell; 1080 / 40 gives 27 and the rows fill the height exactly.
    const int cw = 1920 / kCols;
    const int ch = 1080 / kRows;
    HBRUSH light = CreateSolidBrush(RGB(255, 255, 255));
    HBRUSH dark = CreateSolidBrush(RGB(230, 230, 240));
    HGDIOBJ oldFont = cellFont != nullptr ? SelectObject(dc, cellFont) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    char text[16];
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kCols; ++c) {
            // FillRect leaves out the right and bottom edges, so the 1 taken off makes a one-pixel
            // gap between cells: row 0, column 1 is {38, 0, 75, 26} and fills x 38 to 74, y 0 to
            // 25.
            RECT cell{c * cw, r * ch, (c + 1) * cw - 1, (r + 1) * ch - 1};
            FillRect(dc, &cell, ((r + c) & 1) != 0 ? dark : light);
            const int n = std::snprintf(text, sizeof text, "%d", r * kCols + c);
            if (labelsByDrawText) {
                RECT inner{cell.Left + 2, cell.Top, cell.Right - 2, cell.Bottom};
                // DT_VCENTER takes effect only together with DT_SINGLELINE; DT_NOPREFIX turns off
                // the special meaning of ampersands.
                DrawTextA(dc, text, n, &inner, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
            } else {
                TextOutA(dc, cell.Left + 2, cell.Top + 2, text, n);
            }
        }
    }
    if (oldFont != nullptr) {
        SelectObject(dc, oldFont);
    }
    // The brushes are made and deleted in each paint, so their cost is part of the measured time.
    // FillRect takes them as arguments, so neither is selected into the context here.
    DeleteObject(light);
    DeleteObject(dark);
    EndPaint(hwnd, &ps);
    return 0;
}

// The procedure is tied to the class, not to the window, so callers with different procedures need
// different class names. WS_VISIBLE is there so that the grid windows can be painted.
HWND MakeWindow(const char* cls, WNDPROC proc, int w, int h) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = cls;
    RegisterClassA(&wc);
    return CreateWindowExA(0, cls, "", WS_POPUP | WS_VISIBLE, 0, 0, w, h, nullptr, nullptr, nullptr,
                           nullptr);
}

// Empties the calling thread's queue and returns without waiting. Called after MakeWindow, it
// keeps the messages of creation and first showing out of the timing.
void Drain() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageA(&msg);
    }
}

void BM_PostedMessagesDispatched(benchmark::State& state) {
    HWND w = MakeWindow("BenchCounter", CountingProc, 10, 10);
    Drain();
    constexpr int kMessages = 1000000;
    for (auto _ : state) {
        handled = 0;
        // The whole million is posted before any is dispatched, so the queue has to hold them all
        // at once; a post refused by a limit would leave handled below kMessages.
        for (int i = 0; i < kMessages; ++i) {
            PostMessageA(w, WM_USER, 0, i);
        }
        Drain();
        if (handled != kMessages) {
            state.SkipWithError("messages lost");
        }
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
    DestroyWindow(w);
}
BENCHMARK(BM_PostedMessagesDispatched)->Unit(benchmark::kMillisecond);

void BM_PlainPostedEventsDispatched(benchmark::State& state) {
    constexpr long kEvents = 1000000;
    for (auto _ : state) {
        if (benchkit::PostedEventsDispatched(kEvents) != kEvents) {
            state.SkipWithError("events lost");
        }
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_PlainPostedEventsDispatched)->Unit(benchmark::kMillisecond);

void BM_PaintCellGrid1920x1080(benchmark::State& state) {
    HWND w = MakeWindow("BenchGrid", GridProc, 1920, 1080);
    Drain();
    for (auto _ : state) {
        // UpdateWindow paints only if something is invalid, so each pass invalidates the whole
        // client area first. It sends WM_PAINT straight to the procedure, past the queue.
        InvalidateRect(w, nullptr, FALSE);
        UpdateWindow(w);
    }
    DestroyWindow(w);
}
BENCHMARK(BM_PaintCellGrid1920x1080)->Unit(benchmark::kMillisecond);

void BM_PaintDrawTextCells1920x1080(benchmark::State& state) {
    // Font and flag are set before the window exists, because a visible window may be painted at
    // once.
    cellFont = CreateFontA(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
    labelsByDrawText = true;
    HWND w = MakeWindow("BenchDrawText", GridProc, 1920, 1080);
    Drain();
    for (auto _ : state) {
        InvalidateRect(w, nullptr, FALSE);
        UpdateWindow(w);
    }
    // The window goes first, so no paint can reach GridProc with a deleted font; resetting both
    // globals gives later grid paints their TextOut labels again.
    DestroyWindow(w);
    labelsByDrawText = false;
    DeleteObject(cellFont);
    cellFont = nullptr;
}
BENCHMARK(BM_PaintDrawTextCells1920x1080)->Unit(benchmark::kMillisecond);

// centred: the labels centred vertically, as DrawText centres them.
void PlainCellGrid(benchmark::State& state, bool centred) {
    benchkit::CellGridPainter painter(1920, 1080, kCols, kRows);
    for (auto _ : state) {
        painter.Paint(centred);
    }
    // A painter that drew no text would have less to do and give a yardstick that is too fast, so
    // that run counts as an error.
    if (painter.LabelPixels() == 0) {
        state.SkipWithError("the plain painter drew no label");
    }
}
void BM_PlainPaintCellGrid1920x1080(benchmark::State& state) {
    PlainCellGrid(state, false);
}
BENCHMARK(BM_PlainPaintCellGrid1920x1080)->Unit(benchmark::kMillisecond);
void BM_PlainPaintCentredCells1920x1080(benchmark::State& state) {
    PlainCellGrid(state, true);
}
BENCHMARK(BM_PlainPaintCentredCells1920x1080)->Unit(benchmark::kMillisecond);

const char* const kWrappedText =
    "The quick brown fox jumps over the lazy dog; a cell text of some length "
    "that wraps over several lines of a narrow column.";

void BM_MeasureWrappedText(benchmark::State& state) {
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font =
        CreateFontA(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
    SelectObject(dc, font);
    for (auto _ : state) {
        // Set up afresh in each pass, as DT_CALCRECT writes the measured size into the rectangle.
        // With DT_WORDBREAK the 120 is the width to wrap at, the same as the plain measure is
        // given, and the bottom receives the height.
        RECT r{0, 0, 120, 0};
        benchmark::DoNotOptimize(DrawTextA(dc, kWrappedText, -1, &r, DT_CALCRECT | DT_WORDBREAK));
    }
    // The font is still selected into dc, so the context has to go before the font is deleted.
    DeleteDC(dc);
    DeleteObject(font);
}
BENCHMARK(BM_MeasureWrappedText)->Unit(benchmark::kMicrosecond);

void BM_PlainMeasureWrappedText(benchmark::State& state) {
    for (auto _ : state) {
        const int height = benchkit::WrappedTextHeight(kWrappedText, 120);
        if (height <= 0) {
            state.SkipWithError("the plain measure gave no height");
            break;
        }
        benchmark::DoNotOptimize(height);
    }
}
BENCHMARK(BM_PlainMeasureWrappedText)->Unit(benchmark::kMicrosecond);

void BM_CrossThreadSendRoundTrip(benchmark::State& state) {
    HWND w = MakeWindow("BenchSend", CountingProc, 10, 10);
    Drain();
    // Has to equal kCalls in the yardstick, because main sets the two runs' times side by side
    // under one label of 20,000 sends.
    constexpr int kSends = 20000;
    for (auto _ : state) {
        std::atomic<bool> done{false};
        std::thread worker([&] {
            for (int i = 0; i < kSends; ++i) {
                SendMessageA(w, WM_USER, 0, i);
            }
            done = true;
        });
        // The sends are carried out on this thread while it pumps; joining at once would leave
        // both threads waiting.
        WaitWhilePumping([&] { return done.load(); }, -1);
        worker.join();
    }
    state.SetItemsProcessed(state.iterations() * kSends);
    state.counters["us_per_round_trip"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kSends),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    DestroyWindow(w);
}
BENCHMARK(BM_CrossThreadSendRoundTrip)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_PlainCrossThreadBlockingCalls(benchmark::State& state) {
    constexpr long kCalls = 20000;
    for (auto _ : state) {
        if (benchkit::CrossThreadBlockingCalls(kCalls) != kCalls) {
            state.SkipWithError("blocking calls lost");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_PlainCrossThreadBlockingCalls)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    qvbench::RatioReporter reporter;
    qvbench::InterleaveRepetitions(argc, argv);
    if (const int status = qvbench::RunGuiBenchmarks(argc, argv, &reporter)) {
        return status;
    }
    // The layer's queue, painter and text measure are its own, not the
    // toolkit's: each is to be no slower than the toolkit doing the same,
    // the queue twice as fast (a plain queue of a few words a message against
    // an event object each), a paint into a window within a tenth of a plain
    // paint into a bitmap.
    struct Pair {
        const char* label;
        const char* name;
        const char* yardstick;
        // Follows the Unit both benchmarks of a row are registered with: microseconds for the
        // wrapped text, milliseconds for the rest.
        const char* unit;
        // Highest ratio of the benchmark's time to the yardstick's that meets the goal: with 0.5
        // and a yardstick of 300 ms, the posted messages may take 150 ms.
        double target;
    };
    const Pair pairs[] = {
        {"1,000,000 posted messages dispatched", "BM_PostedMessagesDispatched",
         "BM_PlainPostedEventsDispatched", "ms", 0.5},
        {"cell grid of 2,000 TextOut labels at 1920 x 1080", "BM_PaintCellGrid1920x1080",
         "BM_PlainPaintCellGrid1920x1080", "ms", 1.1},
        {"cell grid of 2,000 DrawText labels at 1920 x 1080", "BM_PaintDrawTextCells1920x1080",
         "BM_PlainPaintCentredCells1920x1080", "ms", 1.1},
        {"wrapped text measured", "BM_MeasureWrappedText", "BM_PlainMeasureWrappedText", "us", 1.0},
        {"20,000 cross-thread sends (median of 5)", "BM_CrossThreadSendRoundTrip/repeats:5",
         "BM_PlainCrossThreadBlockingCalls/repeats:5", "ms", 1.0},
    };
    for (const Pair& p : pairs) {
        qvbench::PrintRatio(reporter, p.label, p.name, "plain toolkit", p.yardstick, p.unit,
                            p.target);
    }
    return 0;
}
