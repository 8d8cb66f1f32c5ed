// The toolbar library's special items. The drop-down date navigator
// (158 x 163 in the bar's edit font, pop-up mode with Today and Clear)
// repainted whole, against the yardstick measured in the same run: the
// toolkit's calendar widget of 264 x 149 rendered into an image. Target:
// under 1 ms median.

#include "GuiBenchSupport.h"
#include "RatioReporter.h"
#include "bars/Qbbarextitems.h"
#include "platform/gui/BenchKit.h"
#include "platform/gui/Forms.h"
#include "platform/rtl/SysFormat.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

constexpr double kNavigatorTargetMilliseconds = 1.0;

// A shown form with its manager, and the navigator as a date combo drops
// it down: pop-up mode, both buttons, the manager's edit font, December
// 2025 with the 9th selected.
struct NavigatorForm {
    TForm* form = nullptr;
    TqbBarDateNavigator* navigator = nullptr;

    NavigatorForm() {
        form = NewForm<TForm>(nullptr);
        form->SetBorderStyle(bsNone);
        form->SetBounds(0, 0, 400, 300);
        auto* manager = new TqbBarManager(form);
        manager->SetStyle(bmsEnhanced);
        form->Show();
        navigator = new TqbBarDateNavigator(form);
        navigator->GetFont()->SetHandle(CloneFont(manager->GetEditFontHandle()));
        navigator->SetPopupMode(true);
        navigator->SetShowClearButton(true);
        navigator->SetFirstDate(EncodeDate(2025, 12, 1));
        navigator->SetSelStart(EncodeDate(2025, 12, 9));
        navigator->SetParent(form);
        SetWindowPos(navigator->GetHandle(), nullptr, 60, 60, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        UpdateWindow(navigator->GetHandle());
    }
    ~NavigatorForm() { delete form; }
    NavigatorForm(const NavigatorForm&) = delete;
    NavigatorForm& operator=(const NavigatorForm&) = delete;
};

void BM_DateNavigatorPaint(benchmark::State& state) {
    NavigatorForm f;
    HWND hwnd = f.navigator->GetHandle();
    for (auto _ : state) {
        InvalidateRect(hwnd, nullptr, FALSE);
        UpdateWindow(hwnd);
    }
    RECT r{};
    GetWindowRect(hwnd, &r);
    state.SetLabel(std::to_string(r.Right - r.Left) + " x " + std::to_string(r.Bottom - r.Top));
    // The selected day's cell shows the selection's colour.
    const TRect days = f.navigator->GetDaysRect();
    HDC dc = GetDC(hwnd);
    const COLORREF selected = GetPixel(dc, days.Left + 2 * f.navigator->GetCellWidth() + 2,
                                       days.Top + f.navigator->GetCellHeight() + 2);
    ReleaseDC(hwnd, dc);
    if (r.Right - r.Left != 158 || r.Bottom - r.Top != 163 ||
        selected == GetSysColor(COLOR_WINDOW)) {
        state.SkipWithError("the navigator was not laid out and painted at 158 x 163");
    }
}
BENCHMARK(BM_DateNavigatorPaint)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_ToolkitCalendarRender(benchmark::State& state) {
    benchkit::CalendarWidgetRenderer calendar;
    for (auto _ : state) {
        calendar.Render();
    }
    if (calendar.Pixel(132, 100) == calendar.Pixel(0, 0) &&
        calendar.Pixel(132, 10) == calendar.Pixel(0, 0)) {
        state.SkipWithError("the toolkit's calendar was not rendered");
    }
}
BENCHMARK(BM_ToolkitCalendarRender)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    qvbench::RatioReporter reporter;
    const int status = qvbench::RunGuiBenchmarks(argc, argv, &reporter);
    if (status != 0) {
        return status;
    }
    const double paint = reporter.Time("BM_DateNavigatorPaint/repeats:5");
    const double peer = reporter.Time("BM_ToolkitCalendarRender/repeats:5");
    if (paint > 0 && peer > 0) {
        std::printf("date navigator 158 x 163 painted: %.3f ms, toolkit calendar 264 x 149 "
                    "rendered %.3f ms: ratio %.2f (target < %.0f ms: %s)\n",
                    paint, peer, paint / peer, kNavigatorTargetMilliseconds,
                    paint < kNavigatorTargetMilliseconds ? "met" : "NOT met");
    }
    return 0;
}
