// Speed of forms made of native controls: a dialog-sized form of 100
// natives (edits, memos, buttons, check boxes, list boxes) built, shown,
// painted and destroyed; and one character typed as raw input until the
// edit's OnChange has run. Each is measured beside its yardstick, the same
// work done straight on the toolkit's widgets, and printed as a ratio to it.

#include "GuiBenchSupport.h"
#include "RatioReporter.h"
#include "platform/gui/BenchKit.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/UIThread.h"
#include "platform/gui/WinUser.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Messages until none is waiting; the last, empty look lets the toolkit
// run its round (its natives paint there).
void Drain() {
    Application->ProcessMessages();
}

// 100 natives in a 10 x 10 grid of 78 x 26 cells.
std::unique_ptr<TForm> MakeForm() {
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBorderStyle(bsDialog);
    form->SetCaption("Natives");
    form->SetBounds(10, 10, 820, 320);
    for (int i = 0; i < 100; ++i) {
        const int left = 4 + (i % 10) * 80;
        const int top = 4 + (i / 10) * 28;
        TWinControl* c = nullptr;
        switch (i % 5) {
        case 0: {
            auto* edit = new TEdit(form.get());
            edit->SetText("edit");
            c = edit;
            break;
        }
        case 1: {
            auto* button = new TButton(form.get());
            button->SetCaption("&Button");
            c = button;
            break;
        }
        case 2: {
            auto* box = new TCheckBox(form.get());
            box->SetCaption("Check");
            box->SetChecked(i % 2 == 0);
            c = box;
            break;
        }
        case 3: {
            auto* list = new TListBox(form.get());
            for (const char* item : {"one", "two", "three"}) {
                list->GetItems()->Add(item);
            }
            c = list;
            break;
        }
        default: {
            auto* memo = new TMemo(form.get());
            memo->GetLines()->Add("first line");
            memo->GetLines()->Add("second line");
            c = memo;
            break;
        }
        }
        c->SetBounds(left, top, 78, 26);
        c->SetParent(form.get());
    }
    return form;
}

void BM_FormOf100NativesBuiltShownPaintedDestroyed(benchmark::State& state) {
    for (auto _ : state) {
        auto form = MakeForm();
        form->Show();
        Drain();
        UpdateWindow(form->GetHandle());
        Drain();
        form.reset();
        Drain();
    }
}
BENCHMARK(BM_FormOf100NativesBuiltShownPaintedDestroyed)->Unit(benchmark::kMillisecond);

void BM_PlainFormOf100ControlsBuiltShownPaintedDestroyed(benchmark::State& state) {
    for (auto _ : state) {
        if (benchkit::FormOf100ControlsBuiltShownPaintedDestroyed() != 100) {
            state.SkipWithError("the plain form did not get its 100 controls");
            break;
        }
    }
}
BENCHMARK(BM_PlainFormOf100ControlsBuiltShownPaintedDestroyed)->Unit(benchmark::kMillisecond);

void BM_TypedCharacterToOnChange(benchmark::State& state) {
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBounds(10, 10, 300, 100);
    auto* edit = new TEdit(form.get());
    edit->SetBounds(8, 8, 200, 24);
    edit->SetParent(form.get());
    int changes = 0;
    edit->OnChange = [&changes](TObject*) { ++changes; };
    form->Show();
    Drain();
    edit->SetFocus();
    Drain();
    int typed = 0;
    for (auto _ : state) {
        if (++typed % 200 == 0) {
            // A line that keeps growing would measure the widget's layout.
            state.PauseTiming();
            edit->SetText("");
            Drain();
            state.ResumeTiming();
        }
        const int before = changes;
        RawKeyInput(true, 'A', 0, false, u"a");
        RawKeyInput(false, 'A');
        for (int round = 0; changes == before && round < 1000; ++round) {
            Drain();
        }
        if (changes == before) {
            state.SkipWithError("the typed character never reached OnChange");
            break;
        }
    }
    state.SetLabel("raw key down and up until OnChange");
}
BENCHMARK(BM_TypedCharacterToOnChange)->Unit(benchmark::kMicrosecond);

void BM_PlainTypedCharacterToTextChanged(benchmark::State& state) {
    benchkit::TypingTarget target;
    int typed = 0;
    for (auto _ : state) {
        if (++typed % 200 == 0) {
            state.PauseTiming();
            target.Clear();
            state.ResumeTiming();
        }
        if (!target.TypeCharacter()) {
            state.SkipWithError("the typed character never changed the plain edit");
            break;
        }
    }
    state.SetLabel("key press and release posted until textChanged");
}
BENCHMARK(BM_PlainTypedCharacterToTextChanged)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    RecordVCLThread();
    EnsureGuiToolkit();
    Application->Initialize();
    qvbench::RatioReporter reporter;
    qvbench::InterleaveRepetitions(argc, argv);
    if (const int status = qvbench::RunGuiBenchmarks(argc, argv, &reporter)) {
        return status;
    }
    // The natives are the toolkit's widgets under the layer's window model:
    // a form of them is to cost no more than the toolkit's own form, and a
    // typed character at most twice the toolkit's own delivery.
    constexpr double kFormTarget = 1.0;
    constexpr double kTypingTarget = 2.0;
    qvbench::PrintRatio(reporter, "form of 100 natives built, shown, painted, destroyed",
                        "BM_FormOf100NativesBuiltShownPaintedDestroyed", "plain toolkit",
                        "BM_PlainFormOf100ControlsBuiltShownPaintedDestroyed", "ms", kFormTarget);
    qvbench::PrintRatio(reporter, "typed character to OnChange", "BM_TypedCharacterToOnChange",
                        "plain toolkit", "BM_PlainTypedCharacterToTextChanged", "us",
                        kTypingTarget);
    return 0;
}
