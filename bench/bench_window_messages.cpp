// Speed of the window layer's queue and painting, and of formatted text.

#include "GuiBenchSupport.h"
#include "platform/gui/WinUser.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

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
    HDC dc = BeginPaint(hwnd, &ps);
    const int cw = 1920 / kCols;
    const int ch = 1080 / kRows;
    HBRUSH light = CreateSolidBrush(RGB(255, 255, 255));
    HBRUSH dark = CreateSolidBrush(RGB(230, 230, 240));
    HGDIOBJ oldFont = cellFont != nullptr ? SelectObject(dc, cellFont) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    char text[16];
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kCols; ++c) {
            RECT cell{c * cw, r * ch, (c + 1) * cw - 1, (r + 1) * ch - 1};
            FillRect(dc, &cell, ((r + c) & 1) != 0 ? dark : light);
            const int n = std::snprintf(text, sizeof text, "%d", r * kCols + c);
            if (labelsByDrawText) {
                RECT inner{cell.Left + 2, cell.Top, cell.Right - 2, cell.Bottom};
                DrawTextA(dc, text, n, &inner, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
            } else {
                TextOutA(dc, cell.Left + 2, cell.Top + 2, text, n);
            }
        }
    }
    if (oldFont != nullptr) {
        SelectObject(dc, oldFont);
    }
    DeleteObject(light);
    DeleteObject(dark);
    EndPaint(hwnd, &ps);
    return 0;
}

HWND MakeWindow(const char* cls, WNDPROC proc, int w, int h) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = cls;
    RegisterClassA(&wc);
    return CreateWindowExA(0, cls, "", WS_POPUP | WS_VISIBLE, 0, 0, w, h, nullptr, nullptr, nullptr,
                           nullptr);
}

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

void BM_PaintCellGrid1920x1080(benchmark::State& state) {
    HWND w = MakeWindow("BenchGrid", GridProc, 1920, 1080);
    Drain();
    for (auto _ : state) {
        InvalidateRect(w, nullptr, FALSE);
        UpdateWindow(w);
    }
    DestroyWindow(w);
}
BENCHMARK(BM_PaintCellGrid1920x1080)->Unit(benchmark::kMillisecond);

// Target: under 16 ms.
void BM_PaintDrawTextCells1920x1080(benchmark::State& state) {
    cellFont = CreateFontA(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
    labelsByDrawText = true;
    HWND w = MakeWindow("BenchDrawText", GridProc, 1920, 1080);
    Drain();
    for (auto _ : state) {
        InvalidateRect(w, nullptr, FALSE);
        UpdateWindow(w);
    }
    DestroyWindow(w);
    labelsByDrawText = false;
    DeleteObject(cellFont);
    cellFont = nullptr;
}
BENCHMARK(BM_PaintDrawTextCells1920x1080)->Unit(benchmark::kMillisecond);

void BM_MeasureWrappedText(benchmark::State& state) {
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateFontA(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
    SelectObject(dc, font);
    const char* text = "The quick brown fox jumps over the lazy dog; a cell text of some length "
                       "that wraps over several lines of a narrow column.";
    for (auto _ : state) {
        RECT r{0, 0, 120, 0};
        benchmark::DoNotOptimize(DrawTextA(dc, text, -1, &r, DT_CALCRECT | DT_WORDBREAK));
    }
    DeleteDC(dc);
    DeleteObject(font);
}
BENCHMARK(BM_MeasureWrappedText)->Unit(benchmark::kMicrosecond);

void BM_CrossThreadSendRoundTrip(benchmark::State& state) {
    HWND w = MakeWindow("BenchSend", CountingProc, 10, 10);
    Drain();
    constexpr int kSends = 20000;
    for (auto _ : state) {
        std::atomic<bool> done{false};
        std::thread worker([&] {
            for (int i = 0; i < kSends; ++i) {
                SendMessageA(w, WM_USER, 0, i);
            }
            done = true;
        });
        WaitWhilePumping([&] { return done.load(); }, -1);
        worker.join();
    }
    state.SetItemsProcessed(state.iterations() * kSends);
    state.counters["us_per_round_trip"] = benchmark::Counter(
        static_cast<double>(state.iterations() * kSends),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    DestroyWindow(w);
}
BENCHMARK(BM_CrossThreadSendRoundTrip)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return qvbench::RunGuiBenchmarks(argc, argv);
}
