// The toolbar library's special items.
//
// The drop-down date navigator (158 x 163 in the bar's edit font, pop-up
// mode with Today and Clear) repainted whole, against the yardstick
// measured in the same run: the toolkit's calendar widget of 264 x 149
// rendered into an image. Target: no slower than the toolkit's calendar.
//
// The colour combo's drop-down: a click on the drop-down button of a colour
// combo docked on a toolbar (press and release through the layer's input
// queue) until its list of 16 owner-drawn entries (swatch, frames, name) is
// measured, shown and painted, then closed. Reported against the yardstick
// measured in the same run: the same click on the library's plain string
// combo holding the same 16 names, drawn as plain text.

#include "GuiBenchSupport.h"
#include "RatioReporter.h"
#include "bars/Qbbar.h"
#include "bars/Qbbarextitems.h"
#include "platform/gui/BenchKit.h"
#include "platform/gui/Forms.h"
#include "platform/rtl/SysFormat.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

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

// A shown form whose docked toolbar holds one string combo (width 120).
struct ComboForm {
    TForm* form = nullptr;
    TqbBarManager* manager = nullptr;
    TqbBarCustomCombo* combo = nullptr;

    explicit ComboForm(bool colour) {
        form = NewForm<TForm>(nullptr);
        form->SetBorderStyle(bsNone);
        form->SetBounds(0, 0, 600, 400);
        manager = new TqbBarManager(form);
        manager->SetStyle(bmsEnhanced);
        auto* colorCombo = new TqbBarColorCombo(form);
        if (colour) {
            combo = colorCombo;
        } else {
            // The plain combo lists the colour combo's names.
            combo = new TqbBarCombo(form);
            combo->SetItems(colorCombo->GetItems());
            combo->SetItemIndex(0);
        }
        combo->SetWidth(120);
        TqbBar* bar = manager->GetBars()->Add();
        bar->SetCaption("Items");
        bar->GetItemLinks()->Add()->SetItem(combo);
        bar->SetDockingStyle(dsTop);
        bar->SetVisible(true);
        form->Show();
        UpdateWindow(form->GetHandle());
    }
    ~ComboForm() { delete form; }
    ComboForm(const ComboForm&) = delete;
    ComboForm& operator=(const ComboForm&) = delete;

    // Clicks the drop-down button and paints the list; true when the list
    // showed every entry.
    bool DropDownPainted() {
        TqbBarItemLink* link = combo->GetLinks(0);
        auto* control =
            link != nullptr ? dynamic_cast<TCustomqbBarComboControl*>(link->GetControl()) : nullptr;
        if (control == nullptr) {
            return false;
        }
        HWND barWindow = link->GetBarControl()->GetHandle();
        const TRect button = control->GetButtonRect();
        POINT point{(button.Left + button.Right) / 2, (button.Top + button.Bottom) / 2};
        ClientToScreen(barWindow, &point);
        // As a user's click arrives: through the layer's input queue.
        RawMouseInput(RawMouseKind::Move, point);
        RawMouseInput(RawMouseKind::Press, point, 1);
        Application->ProcessMessages();
        RawMouseInput(RawMouseKind::Release, point, 1);
        Application->ProcessMessages();
        HWND list = combo->GetDropDownWindow();
        const bool shown = list != nullptr && IsWindowVisible(list) &&
                           combo->GetListBox()->Count() == kqbBarStandardColorCount;
        if (list != nullptr) {
            UpdateWindow(list);
        }
        control->SetDroppedDown(false);
        manager->HideAll();
        Application->ProcessMessages();
        return shown;
    }
};

void DropDownBenchmark(benchmark::State& state, bool colour) {
    ComboForm f(colour);
    // The first click lays the bar out and makes the list's window.
    bool shown = f.DropDownPainted();
    for (auto _ : state) {
        shown = f.DropDownPainted() && shown;
    }
    if (!shown) {
        state.SkipWithError("the drop-down list did not show its 16 entries");
    }
}

void BM_ColorComboDropDown(benchmark::State& state) {
    DropDownBenchmark(state, true);
}
BENCHMARK(BM_ColorComboDropDown)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_StringComboDropDown(benchmark::State& state) {
    DropDownBenchmark(state, false);
}
BENCHMARK(BM_StringComboDropDown)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    qvbench::RatioReporter reporter;
    qvbench::InterleaveRepetitions(argc, argv);
    const int status = qvbench::RunGuiBenchmarks(argc, argv, &reporter);
    if (status != 0) {
        return status;
    }
    qvbench::PrintRatio(reporter, "date navigator 158 x 163 painted",
                        "BM_DateNavigatorPaint/repeats:5", "toolkit calendar 264 x 149 rendered",
                        "BM_ToolkitCalendarRender/repeats:5", "ms", 1.0);
    const double colour = reporter.Time("BM_ColorComboDropDown/repeats:5");
    const double plain = reporter.Time("BM_StringComboDropDown/repeats:5");
    if (colour > 0 && plain > 0) {
        std::printf("colour combo drop-down (16 owner-drawn entries), click to painted list: "
                    "%.1f us, plain string combo %.1f us: ratio %.2f (reported)\n",
                    colour, plain, colour / plain);
    }
    return 0;
}
