// Stored toolbar layouts: a shown form whose manager has 10 docked bars of
// 20 named buttons (each bar on a row of its own) saves its layout to an
// ini file, and loads it back, every bar hidden and shown again in its row.
// Each is judged against the yardstick measured in the same run (target: no
// slower): the toolkit's own main window of ten toolbars of 20 tool
// buttons, its state written to a settings ini file, and read back with the
// toolbars laid out and painted again.

#include "GuiBenchSupport.h"
#include "RatioReporter.h"
#include "bars/Qbbar.h"
#include "platform/gui/BenchKit.h"
#include "platform/gui/Forms.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Both the loop in LayoutForm and the checks after the timed loops use this count. The toolkit's
// window is held to it too, so a new value must suit that window as well, and the "10 bars of 20
// links" text in main is written out by hand.
constexpr int kBars = 10;
constexpr int kButtons = 20;

// Only the form is deleted, in the destructor; the manager and the buttons are made with it as
// their argument and get no delete of their own. Copying is barred because two copies would delete
// the same form.
struct LayoutForm {
    TForm* form = nullptr;
    TqbBarManager* manager = nullptr;

    LayoutForm() {
        form = NewForm<TForm>(nullptr);
        form->SetName("MainForm");
        form->SetBorderStyle(bsNone);
        form->SetBounds(0, 0, 1000, 600);
        manager = new TqbBarManager(form);
        manager->SetName("BarManager1");
        for (int b = 0; b < kBars; ++b) {
            TqbBar* bar = manager->GetBars()->Add();
            bar->SetCaption(("Bar " + std::to_string(b)).c_str());
            bar->SetDockingStyle(dsTop);
            // Bars 0 to 9 ask for rows 0 to 9, one bar to a row, which is what the row count in
            // BM_LayoutLoadIni checks.
            bar->SetRow(b);
            bar->SetOneOnRow(true);
            for (int i = 0; i < kButtons; ++i) {
                auto* button = new TqbBarButton(form);
                // The bar number keeps the name unique across the form: the eighth button of the
                // fourth bar is Button3_7, while its caption "Button 7" recurs in every bar.
                button->SetName(("Button" + std::to_string(b) + "_" + std::to_string(i)).c_str());
                button->SetCaption(("Button " + std::to_string(i)).c_str());
                TqbBarItemLink* link = bar->GetItemLinks()->Add();
                link->SetItem(button);
                // True for i == 10 alone, so the 11th button opens a second group of ten.
                link->SetBeginGroup(i == kButtons / 2);
            }
            bar->SetVisible(true);
        }
        form->Show();
        // Paints at once, so that the first paint does not fall into a timed loop.
        UpdateWindow(form->GetHandle());
    }
    ~LayoutForm() { delete form; }
    LayoutForm(const LayoutForm&) = delete;
    LayoutForm& operator=(const LayoutForm&) = delete;

    // A bar without a control counts as not shown.
    int ShownBars() const {
        int shown = 0;
        for (int b = 0; b < manager->GetBars()->GetCount(); ++b) {
            shown += manager->GetBars()->GetItem(b)->GetControl() != nullptr ? 1 : 0;
        }
        return shown;
    }
};

void BM_LayoutSaveIni(benchmark::State& state) {
    LayoutForm f;
    qvbench::TempFile file("bench_bars_layout");
    for (auto _ : state) {
        f.manager->SaveToIniFile(file.Path().c_str());
    }
    if (file.Path().empty()) {
        state.SkipWithError("no temporary file");
    }
}
BENCHMARK(BM_LayoutSaveIni)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_LayoutLoadIni(benchmark::State& state) {
    LayoutForm f;
    qvbench::TempFile file("bench_bars_layout");
    // Saved once before the timing starts, so the loop measures loading alone.
    f.manager->SaveToIniFile(file.Path().c_str());
    for (auto _ : state) {
        f.manager->LoadFromIniFile(file.Path().c_str());
        // Carries out the form's pending paint inside the timed step instead of leaving it queued.
        UpdateWindow(f.form->GetHandle());
    }
    // Both tests are needed: ten bars crowded into one row would pass the first and fail the
    // second.
    if (f.ShownBars() != kBars ||
        f.manager->GetBars()->GetDockControl(dsTop)->GetRowCount() != kBars) {
        state.SkipWithError("the bars were not shown again in their rows");
    }
}
BENCHMARK(BM_LayoutLoadIni)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_ToolkitStateSave(benchmark::State& state) {
    benchkit::ToolbarStateStore store;
    qvbench::TempFile file("bench_bars_layout_peer");
    bool saved = true;
    for (auto _ : state) {
        // Save stands left of && so that it runs even after a failure; the other way round, later
        // iterations would time nothing.
        saved = store.Save(file.Path()) && saved;
    }
    if (!saved) {
        state.SkipWithError("the toolkit's settings were not written");
    }
}
BENCHMARK(BM_ToolkitStateSave)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_ToolkitStateRestore(benchmark::State& state) {
    benchkit::ToolbarStateStore store;
    qvbench::TempFile file("bench_bars_layout_peer");
    // Restore needs a written file, so this comes before the loop.
    store.Save(file.Path());
    bool restored = true;
    for (auto _ : state) {
        restored = store.Restore(file.Path()) && restored;
    }
    if (!restored || store.VisibleToolbars() != kBars) {
        state.SkipWithError("the toolkit's state was not restored");
    }
}
BENCHMARK(BM_ToolkitStateRestore)
    ->Unit(benchmark::kMillisecond)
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
    // The "/repeats:5" suffix comes from Repetitions(5); change one and the other must follow, or
    // the name no longer matches.
    qvbench::PrintRatio(reporter, "layout of 10 bars of 20 links saved to an ini file",
                        "BM_LayoutSaveIni/repeats:5", "toolkit main window's saveState",
                        "BM_ToolkitStateSave/repeats:5", "ms", 1.0);
    qvbench::PrintRatio(reporter, "layout loaded from the ini file, bars shown again",
                        "BM_LayoutLoadIni/repeats:5", "toolkit main window's restoreState",
                        "BM_ToolkitStateRestore/repeats:5", "ms", 1.0);
    // The ratios do not affect the exit code; only a failed run does.
    return 0;
}
