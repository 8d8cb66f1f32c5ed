// Speed of filling a rich edit the way the parameters page does: before
// each line the selection attributes and the paragraph are set, then the
// line is added; 200 lines in all. Beside it the yardstick: the toolkit's
// rich text edit filled with the same lines in the same styles through its
// own cursor, and the ratio of the two printed at the end.

#include "GuiBenchSupport.h"
#include "RatioReporter.h"
#include "platform/gui/BenchKit.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/Forms.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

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

// One line of the page: the style set before it (as Style takes it; -1 keeps
// the style of the line before) and its text.
struct Line {
    int style;
    std::string text;
};

// Title, file name and two blank lines, then blocks of a heading, four
// labelled values and a blank line, up to 200 lines.
std::vector<Line> Page() {
    std::vector<Line> page{
        {0, "Spherical near-field scan"}, {1, "FileName:  sample.raw"}, {-1, ""}, {-1, ""}};
    for (int block = 0; page.size() < 200; ++block) {
        const int added = static_cast<int>(page.size());
        const int kind = added % 6 == 4 ? 2 : added % 6 == 3 ? 4 : 3;
        if (kind == 2) {
            page.push_back({kind, "Frame " + std::to_string(block)});
        } else if (kind == 3) {
            page.push_back({kind, "szIUTModel:\tmodel " + std::to_string(added)});
        } else {
            page.push_back({kind, ""});
        }
    }
    return page;
}

void Fill(TRichEdit* rich, const std::vector<Line>& page) {
    TStrings* lines = rich->GetLines();
    rich->GetParagraph()->SetTabCount(1);
    rich->GetParagraph()->SetTab(0, 72);
    lines->Clear();
    for (const Line& line : page) {
        if (line.style >= 0) {
            Style(rich, line.style);
        }
        lines->Add(AnsiString(line.text.c_str()));
    }
}

// The page in the yardstick's terms: each line's formats as Style sets them.
std::vector<benchkit::StyledLine> PlainPage(const std::vector<Line>& page) {
    std::vector<benchkit::StyledLine> plain;
    int style = 0;
    for (const Line& line : page) {
        style = line.style >= 0 ? line.style : style;
        benchkit::StyledLine l;
        l.text = line.text;
        switch (style) {
        case 0:
            l.bold = l.italic = l.underline = l.centred = true;
            l.extraPoints = 5;
            break;
        case 1:
            l.bold = l.centred = true;
            break;
        case 2:
            l.bold = l.underline = true;
            break;
        case 3:
            l.firstIndent = 10;
            break;
        default:
            break;
        }
        plain.push_back(l);
    }
    return plain;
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
    const std::vector<Line> page = Page();
    TRichEdit* rich = nullptr;
    auto form = MakePage(rich);
    for (auto _ : state) {
        Fill(rich, page);
    }
    state.SetLabel(std::to_string(rich->GetLines()->Count()) + " lines");
}
BENCHMARK(BM_RichEditFill200)->Unit(benchmark::kMillisecond);

// A new rich edit's first fill (a new file view); making it is not timed.
void BM_RichEditFirstFill200(benchmark::State& state) {
    const std::vector<Line> page = Page();
    for (auto _ : state) {
        state.PauseTiming();
        TRichEdit* rich = nullptr;
        auto form = MakePage(rich);
        state.ResumeTiming();
        Fill(rich, page);
        state.PauseTiming();
        form.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RichEditFirstFill200)->Unit(benchmark::kMillisecond);

void BM_PlainRichTextFill200(benchmark::State& state) {
    const std::vector<benchkit::StyledLine> page = PlainPage(Page());
    benchkit::RichTextPage plain;
    for (auto _ : state) {
        plain.Fill(page);
    }
    if (plain.Lines() != static_cast<int>(page.size())) {
        state.SkipWithError("the plain edit did not get every line");
    }
    state.SetLabel(std::to_string(plain.Lines()) + " lines");
}
BENCHMARK(BM_PlainRichTextFill200)->Unit(benchmark::kMillisecond);

void BM_PlainRichTextFirstFill200(benchmark::State& state) {
    const std::vector<benchkit::StyledLine> page = PlainPage(Page());
    for (auto _ : state) {
        state.PauseTiming();
        auto plain = std::make_unique<benchkit::RichTextPage>();
        state.ResumeTiming();
        plain->Fill(page);
        state.PauseTiming();
        plain.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PlainRichTextFirstFill200)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qvbench::RatioReporter reporter;
    qvbench::InterleaveRepetitions(argc, argv);
    if (const int status = qvbench::RunGuiBenchmarks(argc, argv, &reporter)) {
        return status;
    }
    // The rich edit is the toolkit's under the layer's messages: what the
    // layer adds is to cost no more than the toolkit's own work.
    constexpr double kTarget = 2.0;
    qvbench::PrintRatio(reporter, "rich edit filled again with 200 styled lines",
                        "BM_RichEditFill200", "plain toolkit", "BM_PlainRichTextFill200", "ms",
                        kTarget);
    qvbench::PrintRatio(reporter, "new rich edit's first fill of 200 styled lines",
                        "BM_RichEditFirstFill200", "plain toolkit", "BM_PlainRichTextFirstFill200",
                        "ms", kTarget);
    return 0;
}
