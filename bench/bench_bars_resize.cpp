// Resize steps of a form with docked toolbars: a form 1000 x 600 whose top
// dock holds 10 toolbars of 20 glyph buttons (a group separator before the
// 11th), resized to 900 wide and back, each step laid out and repainted
// (UpdateWindow). Two arrangements: each bar in its own row (all 200
// buttons shown) and all ten in one row (shortened and truncated). Each is
// judged as the median step against the yardstick measured in the same run
// (target: no slower): the toolkit's
// own main window with ten toolbars of 20 tool buttons doing the same
// resize and repaint, with a toolbar break between the bars or all in one
// line.

#include "GuiBenchSupport.h"
#include "RatioReporter.h"
#include "bars/Qbbar.h"
#include "platform/gui/BenchKit.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/ImgList.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr int kBars = 10;
constexpr int kButtons = 20;

// The form, its manager with a 16 x 16 image list, and the ten bars.
struct ToolbarForm {
    TForm* form = nullptr;
    TqbBarManager* manager = nullptr;
    std::unique_ptr<TImageList> images;

    explicit ToolbarForm(bool oneRow) {
        form = NewForm<TForm>(nullptr);
        form->SetBorderStyle(bsNone);
        form->SetBounds(0, 0, 1000, 600);
        images = std::make_unique<TImageList>(nullptr);
        TBitmap glyph;
        glyph.SetWidth(16);
        glyph.SetHeight(16);
        glyph.GetCanvas()->GetBrush()->SetColor(TColor(RGB(255, 0, 255)));
        glyph.GetCanvas()->FillRect(TRect(0, 0, 16, 16));
        glyph.GetCanvas()->GetBrush()->SetColor(TColor(RGB(0, 0, 255)));
        glyph.GetCanvas()->FillRect(TRect(3, 3, 13, 13));
        images->AddMasked(&glyph, TColor(RGB(255, 0, 255)));
        manager = new TqbBarManager(form);
        manager->SetImages(images.get());
        for (int b = 0; b < kBars; ++b) {
            TqbBar* bar = manager->GetBars()->Add();
            bar->SetCaption(("Bar " + std::to_string(b)).c_str());
            bar->SetDockingStyle(dsTop);
            bar->SetRow(oneRow ? 0 : b);
            // Made one by one, each bar opens its own row.
            bar->SetOneOnRow(!oneRow);
            bar->SetDockedLeft(oneRow ? b * 100 : 0);
            for (int i = 0; i < kButtons; ++i) {
                auto* button = new TqbBarButton(form);
                button->SetCaption(("Button " + std::to_string(i)).c_str());
                button->SetImageIndex(0);
                TqbBarItemLink* link = bar->GetItemLinks()->Add();
                link->SetItem(button);
                link->SetBeginGroup(i == kButtons / 2);
            }
            bar->SetVisible(true);
        }
        form->Show();
        UpdateWindow(form->GetHandle());
    }
    ~ToolbarForm() { delete form; }
    ToolbarForm(const ToolbarForm&) = delete;
    ToolbarForm& operator=(const ToolbarForm&) = delete;

    // The buttons of every bar that show.
    int ShownButtons() const {
        int shown = 0;
        for (int b = 0; b < manager->GetBars()->GetCount(); ++b) {
            TqbBarItemLinks* links = manager->GetBars()->GetItem(b)->GetItemLinks();
            for (int i = 0; i < links->GetCount(); ++i) {
                shown += links->GetItem(i)->GetItemRect().IsEmpty() ? 0 : 1;
            }
        }
        return shown;
    }
};

void BM_DockedToolbarsResizeStep(benchmark::State& state) {
    const bool oneRow = state.range(0) != 0;
    ToolbarForm f(oneRow);
    int width = 1000;
    for (auto _ : state) {
        width = width == 1000 ? 900 : 1000;
        f.form->SetClientWidth(width);
        UpdateWindow(f.form->GetHandle());
    }
    // The step did its work: every button shows in separate rows, fewer in
    // one row at 1000 pixels.
    const int shown = f.ShownButtons();
    if (!oneRow && shown != kBars * kButtons) {
        state.SkipWithError(
            ("not every button shows with a row for each bar: " + std::to_string(shown)).c_str());
    }
    if (oneRow && (shown == 0 || shown >= kBars * kButtons)) {
        state.SkipWithError("the bars of one row were not shortened");
    }
    state.SetLabel(oneRow ? "ten bars in one row" : "a row for each bar");
}
BENCHMARK(BM_DockedToolbarsResizeStep)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_ToolkitToolbarsResizeStep(benchmark::State& state) {
    const bool oneLine = state.range(0) != 0;
    benchkit::ToolbarWindowResizer window(oneLine);
    int width = 1000;
    for (auto _ : state) {
        width = width == 1000 ? 900 : 1000;
        window.Resize(width);
    }
    if (window.Width() != width || window.ToolbarsBottom() <= 0) {
        state.SkipWithError("the toolkit's window did not take the width");
    }
}
BENCHMARK(BM_ToolkitToolbarsResizeStep)
    ->Arg(0)
    ->Arg(1)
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
    for (int oneRow = 0; oneRow <= 1; ++oneRow) {
        const std::string arg = std::to_string(oneRow) + "/repeats:5";
        qvbench::PrintRatio(reporter,
                            std::string("resize step, ") +
                                (oneRow != 0 ? "ten bars in one row" : "a row for each bar"),
                            "BM_DockedToolbarsResizeStep/" + arg, "toolkit toolbars",
                            "BM_ToolkitToolbarsResizeStep/" + arg, "ms", 1.0);
    }
    return 0;
}
