// Formatted text: DrawFormattedText of 10 KB of report lines, each with bold,
// coloured, anchored and italic text, into a 600-pixel-wide bitmap, beside
// two yardsticks measured in the same run: the toolkit's HTML document
// (setHtml, setTextWidth(600), drawContents of the same text) and the
// layer's DrawText of the same text without its tags, word-wrapped at 600.
// The target: no slower than the toolkit's document.

#include "GuiBenchSupport.h"
#include "RatioReporter.h"
#include "controls/HtmlText.h"
#include "platform/gui/BenchKit.h"
#include "platform/gui/Graphics.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Builds one tagged report text, draws it repeatedly through three routes and compares their
// times. The two layer benchmarks draw on a Surface, whose constructor lays the text out once to
// learn its height, while the toolkit benchmark has a painter of its own. Checks of the result run
// after the timed loops, so they cost nothing in the figures. The entry point runs everything
// through one reporter and then prints ratios looked up by benchmark name.
constexpr int kWidth = 600;

// Lines "Line <B>n</B> of the ... <BR>" up to 10 KB.
const std::string& ReportText() {
    // Built on the first call and shared after that, so every benchmark gets identical bytes.
    static const std::string text = [] {
        std::string s;
        for (int n = 1; s.size() < 10 * 1024; ++n) {
            const std::string num = std::to_string(n);
            s += "Line <B>" + num +
                 "</B> of the <FONT COLOR=\"#FF0000\">report</FONT>, see <A HREF=\"x" + num +
                 "\">entry " + num + "</A> and <I>notes</I>.<BR>";
        }
        return s;
    }();
    return text;
}

// A white bitmap exactly as wide as the wrap width and tall enough for the whole text; `height`
// keeps the measured layout height for later comparison.
struct Surface {
    TBitmap bitmap;
    int height = 0;
    Surface() {
        bitmap.SetPixelFormat(pf24bit);
        bitmap.SetSize(kWidth, 10);
        Prepare();
        // Tall enough for every line.
        AnsiString value, plain, focus;
        int w = 0, anchors = 0, under = -1;
        TRect hover;
        // Differs from the timed call only in its one-pixel-high area and the second flag after
        // the scale; of its results only `height` is kept.
        DrawFormattedText(bitmap.GetCanvas(), AnsiString(ReportText()), TRect(0, 0, kWidth, 1),
                          nullptr, -1, -1, -1, -1, 1, false, true, false, false, true, false, true,
                          1.0, clBlue, clNone, clNone, clGray, value, plain, focus, w, height,
                          anchors, under, hover, nullptr, nullptr);
        bitmap.SetSize(kWidth, height + 4);
        // Font and brush are set again after the resize, so drawing uses the same font as the
        // measurement.
        Prepare();
    }
    void Prepare() {
        TCanvas* c = bitmap.GetCanvas();
        c->GetFont()->SetName("Arial");
        c->GetFont()->SetHeight(-11);
        c->GetFont()->SetColor(clBlack);
        c->GetBrush()->SetColor(clWhite);
    }
    void Clear() { bitmap.GetCanvas()->FillRect(TRect(0, 0, kWidth, bitmap.GetHeight())); }
};

void BM_DrawFormattedText10KB(benchmark::State& state) {
    Surface s;
    const AnsiString text(ReportText());
    const TRect area(0, 0, kWidth, s.bitmap.GetHeight());
    AnsiString value, plain, focus;
    int w = 0, h = 0, anchors = 0, under = -1;
    TRect hover;
    for (auto _ : state) {
        s.Clear();
        DrawFormattedText(s.bitmap.GetCanvas(), text, area, nullptr, -1, -1, -1, -1, 1, false,
                          false, false, false, true, false, true, 1.0, clBlue, clNone, clNone,
                          clGray, value, plain, focus, w, h, anchors, under, hover, nullptr,
                          nullptr);
    }
    // One anchor per line, every line drawn.
    int lines = 0;
    // Counts the line-end tags, stepping 4 characters past each match, the length of the tag; 93
    // for this text.
    for (size_t at = 0; (at = ReportText().find("<BR>", at)) != std::string::npos; at += 4) {
        ++lines;
    }
    if (h != s.height || anchors != lines) {
        state.SkipWithError("the text was not laid out whole");
    }
    // The last line's report word in red, its anchor in blue.
    bool red = false, blue = false;
    // Scans the bottom 14 rows, enough for a line of the 11-pixel font. Red comes from the FONT
    // tag, blue from the link colour passed to the call.
    for (int y = h - 14; y < h; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const TColor c = s.bitmap.GetCanvas()->GetPixel(x, y);
            red = red || c == clRed;
            blue = blue || c == clBlue;
        }
    }
    if (!red || !blue) {
        state.SkipWithError("the last line was not drawn");
    }
    state.counters["lines"] = lines;
}
// The repetition count becomes part of the reported name ("/repeats:20"), which the ratio lookups
// spell out, so change both together.
BENCHMARK(BM_DrawFormattedText10KB)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(20)
    ->ReportAggregatesOnly(true);

void BM_ToolkitHtmlDocument10KB(benchmark::State& state) {
    benchkit::HtmlDocumentPainter painter(kWidth);
    for (auto _ : state) {
        painter.Paint(ReportText());
    }
    if (painter.Height() <= 0) {
        state.SkipWithError("the document laid out nothing");
    }
}
BENCHMARK(BM_ToolkitHtmlDocument10KB)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(20)
    ->ReportAggregatesOnly(true);

void BM_DrawTextStripped10KB(benchmark::State& state) {
    Surface s;
    std::string plain = StripFormattingTags(AnsiString(ReportText())).std_str();
    HDC dc = s.bitmap.GetCanvas()->GetHandle();
    for (auto _ : state) {
        s.Clear();
        // Handle and background mode are renewed after each fill, so the text never depends on the
        // state the canvas left.
        dc = s.bitmap.GetCanvas()->GetHandle();
        SetBkMode(dc, TRANSPARENT);
        RECT r{1, 0, kWidth, s.bitmap.GetHeight()};
        DrawTextA(dc, plain.data(), static_cast<int>(plain.size()), &r, DT_WORDBREAK | DT_NOPREFIX);
    }
}
BENCHMARK(BM_DrawTextStripped10KB)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(20)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    qvbench::RatioReporter reporter;
    qvbench::InterleaveRepetitions(argc, argv);
    const int status = qvbench::RunGuiBenchmarks(argc, argv, &reporter);
    qvbench::PrintRatio(reporter, "DrawFormattedText of 10 KB",
                        "BM_DrawFormattedText10KB/repeats:20", "toolkit HTML document",
                        "BM_ToolkitHtmlDocument10KB/repeats:20", "ms", 1.0);
    // The last argument is 0 rather than 1.0 because only the toolkit comparison has a target.
    qvbench::PrintRatio(reporter, "DrawFormattedText of 10 KB",
                        "BM_DrawFormattedText10KB/repeats:20", "DrawText of the stripped text",
                        "BM_DrawTextStripped10KB/repeats:20", "ms", 0);
    // The exit status is that of the benchmark run; the ratios do not affect it.
    return status;
}
