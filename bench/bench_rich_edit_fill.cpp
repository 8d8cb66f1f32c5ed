// Speed of filling a rich edit the way the parameters page does: before
// each line the selection attributes and the paragraph are set, then the
// line is added; 200 lines in all. Target: under 30 ms.

#include "GuiBenchSupport.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/Forms.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

void Style(TRichEdit* rich, int style) {
    TTextAttributes* sel = rich->GetSelAttributes();
    TParaAttributes* para = rich->GetParagraph();
    TFontStyles s = sel->GetStyle();
    if (style == 0) {
        para->SetAlignment(taCenter);
        sel->SetStyle(s << fsBold << fsItalic << fsUnderline);
        sel->SetHeight(sel->GetHeight() + 5);
    } else if (style == 1) {
        para->SetAlignment(taCenter);
        sel->SetStyle(s << fsBold);
    } else if (style == 2) {
        sel->SetStyle(s << fsBold << fsUnderline);
        para->SetAlignment(taLeftJustify);
    } else if (style == 3) {
        para->SetFirstIndent(10);
    } else {
        para->SetFirstIndent(0);
        para->SetLeftIndent(0);
        para->SetAlignment(taLeftJustify);
        para->SetNumbering(nsNone);
    }
}

// Title, file name and two blank lines, then blocks of a heading, four
// labelled values and a blank line, up to 200 lines.
void Fill(TRichEdit* rich) {
    TStrings* lines = rich->GetLines();
    rich->GetParagraph()->SetTabCount(1);
    rich->GetParagraph()->SetTab(0, 72);
    lines->Clear();
    Style(rich, 0);
    lines->Add("Spherical near-field scan");
    Style(rich, 1);
    lines->Add("FileName:  sample.raw");
    lines->Add("");
    lines->Add("");
    int added = 4;
    for (int block = 0; added < 200; ++block) {
        const int kind = added % 6 == 4 ? 2 : added % 6 == 3 ? 4 : 3;
        Style(rich, kind);
        if (kind == 2) {
            lines->Add(AnsiString("Frame ") + AnsiString(std::to_string(block).c_str()));
        } else if (kind == 3) {
            lines->Add(AnsiString("szIUTModel:\tmodel ") +
                       AnsiString(std::to_string(added).c_str()));
        } else {
            lines->Add("");
        }
        ++added;
    }
}

// A shown form holding a rich edit over its client area.
std::unique_ptr<TForm> MakePage(TRichEdit*& rich) {
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(0, 0, 640, 480);
    rich = new TRichEdit(form.get());
    rich->SetParent(form.get());
    rich->SetAlign(alClient);
    rich->SetScrollBars(ssBoth);
    form->Show();
    return form;
}

// The same rich edit filled again and again (the next file).
void BM_RichEditFill200(benchmark::State& state) {
    TRichEdit* rich = nullptr;
    auto form = MakePage(rich);
    for (auto _ : state) {
        Fill(rich);
    }
    state.SetLabel(std::to_string(rich->GetLines()->Count()) + " lines");
}
BENCHMARK(BM_RichEditFill200)->Unit(benchmark::kMillisecond);

// A new rich edit's first fill (a new file view); making it is not timed.
void BM_RichEditFirstFill200(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        TRichEdit* rich = nullptr;
        auto form = MakePage(rich);
        state.ResumeTiming();
        Fill(rich);
        state.PauseTiming();
        form.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RichEditFirstFill200)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return qvbench::RunGuiBenchmarks(argc, argv);
}
