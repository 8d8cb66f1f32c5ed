// Speed of the control core's alignment: a form holding 500 aligned
// controls realigned after its client size changed.

#include "GuiBenchSupport.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// 500 panels: every fifth one takes the client area of a nest of the other
// four sides, so that each align group has work.
std::unique_ptr<TForm> MakeForm(bool windowed) {
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(0, 0, 1920, 1080);
    const TAlign aligns[] = {alTop, alBottom, alLeft, alRight, alNone};
    for (int i = 0; i < 500; ++i) {
        TControl* c = windowed ? static_cast<TControl*>(new TPanel(form.get()))
                               : static_cast<TControl*>(new TPaintBox(form.get()));
        c->SetBounds(i % 40, i % 30, 2, 1);
        c->SetAlign(aligns[i % 5]);
        if (aligns[i % 5] == alNone) {
            c->SetAnchors(TAnchors{akRight, akBottom});
        }
        c->SetParent(form.get());
    }
    return form;
}

void Realign(benchmark::State& state, bool windowed) {
    auto form = MakeForm(windowed);
    int width = 1920;
    for (auto _ : state) {
        width = width == 1920 ? 1900 : 1920;
        form->SetClientWidth(width);
    }
    state.SetLabel(windowed ? "500 windowed panels" : "500 windowless paint boxes");
}

void BM_RealignWindowed(benchmark::State& state) {
    Realign(state, true);
}
BENCHMARK(BM_RealignWindowed)->Unit(benchmark::kMillisecond);

void BM_RealignWindowless(benchmark::State& state) {
    Realign(state, false);
}
BENCHMARK(BM_RealignWindowless)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return qvbench::RunGuiBenchmarks(argc, argv);
}
