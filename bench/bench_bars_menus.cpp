// Menu windows of the toolbar library. A popup menu of 40 buttons with
// short cuts (Ctrl+A...) opened at a point (its window made, laid out,
// painted and shown) and closed, against the yardstick measured in the same
// run: the toolkit's own pop-up menu of 40 actions with short cuts shown,
// painted and hidden. Target: no slower than it. Also a scroll tick of a
// menu of 200 items cut to the screen (the top index one further and the
// window repainted), reported against a whole repaint of the same menu.

#include "GuiBenchSupport.h"
#include "RatioReporter.h"
#include "bars/Qbbar.h"
#include "platform/gui/BenchKit.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Menus.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

// A shown form with its manager, and links that no bar owns: their window
// is a menu window.
struct MenuForm {
    TForm* form = nullptr;
    TqbBarManager* manager = nullptr;
    std::unique_ptr<TqbBarItemLinks> links;

    explicit MenuForm(int items) {
        form = NewForm<TForm>(nullptr);
        form->SetBorderStyle(bsNone);
        form->SetBounds(0, 0, 600, 400);
        manager = new TqbBarManager(form);
        manager->SetStyle(bmsEnhanced);
        manager->SetMenusShowRecentItemsFirst(false);
        links = std::make_unique<TqbBarItemLinks>(manager, nullptr);
        for (int i = 0; i < items; ++i) {
            auto* button = new TqbBarButton(form);
            button->SetCaption(("Command " + std::to_string(i + 1)).c_str());
            button->SetShortCut(ShortCut(static_cast<WORD>('A' + i % 26), TShiftState() << ssCtrl));
            links->Add()->SetItem(button);
        }
        form->Show();
        UpdateWindow(form->GetHandle());
    }
    ~MenuForm() {
        if (TqbBarSubMenuControl* menu = Menu()) {
            menu->Hide();
        }
        links.reset();
        delete form;
    }
    MenuForm(const MenuForm&) = delete;
    MenuForm& operator=(const MenuForm&) = delete;

    TqbBarSubMenuControl* Open() {
        auto* menu = dynamic_cast<TqbBarSubMenuControl*>(links->CreateBarControl());
        qbBarShowMenuAt(menu, TPoint(100, 50), 0, 0, false);
        return menu;
    }
    TqbBarSubMenuControl* Menu() const {
        return links != nullptr ? dynamic_cast<TqbBarSubMenuControl*>(links->GetBarControl())
                                : nullptr;
    }
};

void BM_MenuOpenClose(benchmark::State& state) {
    MenuForm f(40);
    int height = 0;
    for (auto _ : state) {
        TqbBarSubMenuControl* menu = f.Open();
        RECT r{};
        GetWindowRect(menu->GetHandle(), &r);
        height = r.Bottom - r.Top;
        menu->Hide();
    }
    if (height <= 40 * 10 || f.Menu() != nullptr) {
        state.SkipWithError("the menu was not laid out and closed");
    }
}
BENCHMARK(BM_MenuOpenClose)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_ToolkitMenuShowHide(benchmark::State& state) {
    int height = 0;
    for (auto _ : state) {
        height = benchkit::PopupMenuOf40ActionsShownPaintedHidden();
    }
    if (height <= 40) {
        state.SkipWithError("the toolkit's menu was not shown");
    }
}
BENCHMARK(BM_ToolkitMenuShowHide)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// One tick of the scroll timer's work: the next top index and the repaint;
// at the end the menu starts from the top again.
void BM_MenuScrollTick(benchmark::State& state) {
    MenuForm f(200);
    TqbBarSubMenuControl* menu = f.Open();
    HWND hwnd = menu->GetHandle();
    int ticks = 0;
    for (auto _ : state) {
        menu->SetTopIndex(menu->DownArrowExists() ? menu->GetTopIndex() + 1 : 0);
        UpdateWindow(hwnd);
        ++ticks;
    }
    if (menu->GetMaxVisibleCount() >= 200 || ticks == 0) {
        state.SkipWithError("the menu of 200 items was not cut to the screen");
    }
}
BENCHMARK(BM_MenuScrollTick)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_MenuRepaint(benchmark::State& state) {
    MenuForm f(200);
    TqbBarSubMenuControl* menu = f.Open();
    HWND hwnd = menu->GetHandle();
    for (auto _ : state) {
        InvalidateRect(hwnd, nullptr, TRUE);
        UpdateWindow(hwnd);
    }
}
BENCHMARK(BM_MenuRepaint)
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
    qvbench::PrintRatio(reporter, "popup menu of 40 buttons opened and closed",
                        "BM_MenuOpenClose/repeats:5", "toolkit pop-up menu",
                        "BM_ToolkitMenuShowHide/repeats:5", "ms", 1.0);
    const double tick = reporter.Time("BM_MenuScrollTick/repeats:5");
    const double repaint = reporter.Time("BM_MenuRepaint/repeats:5");
    if (tick > 0 && repaint > 0) {
        std::printf("scroll tick of a menu of 200 items: %.1f us, whole repaint %.1f us: ratio "
                    "%.2f (reported)\n",
                    tick, repaint, tick / repaint);
    }
    return 0;
}
