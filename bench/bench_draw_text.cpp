// Speed of formatted text: a 1920 x 1080 window of 2,000 cells, each filled
// and labelled by DrawText as a grid paints them (target: a paint under
// 16 ms), and measuring wrapped text.

#include "platform/gui/GuiToolkit.h"
#include "platform/gui/WinUser.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The divisions in GridProc truncate: 1920 / 50 gives cells 38 pixels wide and 1080 / 40 gives 27
// high, so the columns end at 1900 and the last 20 pixels of the width stay unpainted.
constexpr int kCols = 50;
constexpr int kRows = 40; // 2,000 cells over 1920 x 1080

// Shared with GridProc, which selects it on every paint: it is created before the window and
// deleted only after the window is destroyed.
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
    HGDIOBJ oldFont = SelectObject(dc, cellFont);
    SetBkMode(dc, TRANSPARENT);
    char text[16];
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kCols; ++c) {
            // One pixel short on the right and bottom, which leaves a gap between neighbours:
            // column 1 runs from 38 to 75, column 2 starts at 76.
            RECT cell{c * cw, r * ch, (c + 1) * cw - 1, (r + 1) * ch - 1};
            FillRect(dc, &cell, ((r + c) & 1) != 0 ? dark : light);
            const int n = std::snprintf(text, sizeof text, "%d", r * kCols + c);
            RECT inner{cell.Left + 2, cell.Top, cell.Right - 2, cell.Bottom};
            DrawTextA(dc, text, n, &inner, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        }
    }
    // The font must be out of the DC before EndPaint, as it outlives this paint and is deleted
    // later.
    SelectObject(dc, oldFont);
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

// Empties the queue without blocking, so that messages from creating the window are handled before
// timing starts.
void Drain() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageA(&msg);
    }
}

void BM_PaintDrawTextCells1920x1080(benchmark::State& state) {
    cellFont = CreateFontA(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
    HWND w = MakeWindow("BenchDrawText", GridProc, 1920, 1080);
    Drain();
    for (auto _ : state) {
        // UpdateWindow paints only when something is invalid, and does so before it returns, so
        // each iteration times one whole paint.
        InvalidateRect(w, nullptr, FALSE);
        UpdateWindow(w);
    }
    DestroyWindow(w);
    DeleteObject(cellFont);
    state.counters["target_ms"] = 16;
}
BENCHMARK(BM_PaintDrawTextCells1920x1080)->Unit(benchmark::kMillisecond);

void BM_MeasureWrappedText(benchmark::State& state) {
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateFontA(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
    SelectObject(dc, font);
    const char* text = "The quick brown fox jumps over the lazy dog; a cell text of some length "
                       "that wraps over several lines of a narrow column.";
    for (auto _ : state) {
        // DT_CALCRECT writes the measured size back into the rectangle, so every iteration starts
        // again from the 120 pixel width.
        RECT r{0, 0, 120, 0};
        benchmark::DoNotOptimize(DrawTextA(dc, text, -1, &r, DT_CALCRECT | DT_WORDBREAK));
    }
    // The font is still selected, so the DC goes first.
    DeleteDC(dc);
    DeleteObject(font);
}
BENCHMARK(BM_MeasureWrappedText)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // Must precede the toolkit's start; the 0 keeps a platform already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    EnsureGuiToolkit();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
