// The special items of the toolbar library.
//
// The colour combo's drop-down: a click on the drop-down button of a colour
// combo docked on a toolbar (press and release sent to the bar window) until
// its list of 16 owner-drawn entries (swatch, frames, name) is measured,
// shown and painted, then closed. Reported against the yardstick measured
// in the same run: the same click on the library's plain string combo
// holding the same 16 names, drawn as plain text.

#include "GuiBenchSupport.h"
#include "RatioReporter.h"
#include "bars/Qbbar.h"
#include "bars/Qbbarextitems.h"
#include "platform/gui/Forms.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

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
        // Where the start-up does not register the colour combo, it is
        // registered here (the manager started the unit).
        if (!qbBarItemControlClassOf(typeid(TqbBarColorCombo))) {
            qbBarRegisterItem(
                qbItemClassOf<TqbBarColorCombo>("TqbBarColorCombo"),
                qbItemControlClassOf<TqbBarColorComboControl>("TqbBarColorComboControl"), true);
        }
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
    const int status = qvbench::RunGuiBenchmarks(argc, argv, &reporter);
    if (status != 0) {
        return status;
    }
    const double colour = reporter.Time("BM_ColorComboDropDown/repeats:5");
    const double plain = reporter.Time("BM_StringComboDropDown/repeats:5");
    if (colour > 0 && plain > 0) {
        std::printf("colour combo drop-down (16 owner-drawn entries), click to painted list: "
                    "%.1f us, plain string combo %.1f us: ratio %.2f (reported)\n",
                    colour, plain, colour / plain);
    }
    return 0;
}
