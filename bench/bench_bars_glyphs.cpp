// Glyph cells of the toolbar library: TransparentDraw of a 16 x 16 glyph
// into 23 x 22 cells, enabled, greyed and disabled, from a bitmap and from
// an image list, 200 cells per round. Each look is reported as the median
// time per glyph against the yardstick measured in the same run: the
// toolkit drawing the same glyph through a mask made from its transparent
// colour (enabled) or as the disabled icon its style generates (disabled).
// The target: at most 5 times the toolkit's time per glyph in every look.

#include "GuiBenchSupport.h"
#include "RatioReporter.h"
#include "bars/Qbbar.h"
#include "platform/gui/BenchKit.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/ImgList.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr int kCells = 200;
constexpr double kTargetRatio = 5.0;

enum Look { kEnabled, kGreyed, kDisabled };

const char* LookName(Look look) {
    switch (look) {
    case kEnabled:
        return "enabled";
    case kGreyed:
        return "greyed";
    default:
        return "disabled";
    }
}

// The glyph, a row of 200 cells to draw into, and an image list holding the
// same glyph.
struct Cells {
    TBitmap glyph;
    TBitmap target;
    std::unique_ptr<TImageList> images;
    HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);

    Cells() {
        glyph.SetWidth(16);
        glyph.SetHeight(16);
        TCanvas* c = glyph.GetCanvas();
        c->GetBrush()->SetColor(TColor(RGB(255, 0, 255)));
        c->FillRect(TRect(0, 0, 16, 16));
        c->GetBrush()->SetColor(TColor(RGB(0, 0, 255)));
        c->FillRect(TRect(3, 3, 13, 13));
        target.SetPixelFormat(pf24bit);
        target.SetSize(23 * kCells, 22);
        images = std::make_unique<TImageList>(nullptr);
        images->AddMasked(&glyph, TColor(RGB(255, 0, 255)));
    }

    void DrawAll(Look look, bool fromList) {
        HDC dc = target.GetCanvas()->GetHandle();
        for (int i = 0; i < kCells; ++i) {
            const RECT cell{i * 23, 0, i * 23 + 23, 22};
            const RECT glyphRect{i * 23 + 3, 3, i * 23 + 19, 19};
            TransparentDraw(dc, face, cell, glyphRect, fromList ? nullptr : &glyph,
                            fromList ? images.get() : nullptr, fromList ? 0 : -1, look != kDisabled,
                            look == kGreyed, false, false, false, clNone);
        }
    }
};

void BM_TransparentDraw(benchmark::State& state) {
    const Look look = static_cast<Look>(state.range(0));
    const bool fromList = state.range(1) != 0;
    Cells cells;
    for (auto _ : state) {
        cells.DrawAll(look, fromList);
    }
    // The middle of the last cell shows the glyph's square in some colour.
    const COLORREF centre =
        GetPixel(cells.target.GetCanvas()->GetHandle(), 23 * (kCells - 1) + 10, 10);
    if (centre == GetSysColor(COLOR_BTNFACE)) {
        state.SkipWithError("the glyph was not drawn");
    }
    state.SetItemsProcessed(state.iterations() * kCells);
    state.SetLabel(std::string(LookName(look)) + (fromList ? " image list" : " bitmap"));
}
BENCHMARK(BM_TransparentDraw)
    ->ArgsProduct({{kEnabled, kGreyed, kDisabled}, {0, 1}})
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_ToolkitGlyphCells(benchmark::State& state) {
    const bool disabled = state.range(0) != 0;
    benchkit::GlyphCellPainter painter;
    for (auto _ : state) {
        for (int i = 0; i < kCells; ++i) {
            painter.Draw(disabled);
        }
    }
    if (painter.Pixel(10, 10) == 0xF0F0F0u) {
        state.SkipWithError("the toolkit drew no glyph");
    }
    state.SetItemsProcessed(state.iterations() * kCells);
}
BENCHMARK(BM_ToolkitGlyphCells)
    ->Arg(0)
    ->Arg(1)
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
    for (int look = kEnabled; look <= kDisabled; ++look) {
        for (int list = 0; list <= 1; ++list) {
            const std::string name = "BM_TransparentDraw/" + std::to_string(look) + "/" +
                                     std::to_string(list) + "/repeats:5";
            const std::string peer = std::string("BM_ToolkitGlyphCells/") +
                                     (look == kDisabled ? "1" : "0") + "/repeats:5";
            const double perGlyph = reporter.Time(name) / kCells;
            const double peerPerGlyph = reporter.Time(peer) / kCells;
            if (perGlyph <= 0 || peerPerGlyph <= 0) {
                continue;
            }
            const double ratio = perGlyph / peerPerGlyph;
            std::printf("TransparentDraw %s from %s: %.2f us per glyph, toolkit %.2f us: ratio "
                        "%.2f (target <= %.1f: %s)\n",
                        LookName(static_cast<Look>(look)), list != 0 ? "an image list" : "a bitmap",
                        perGlyph, peerPerGlyph, ratio, kTargetRatio,
                        ratio <= kTargetRatio ? "met" : "NOT met");
        }
    }
    return 0;
}
