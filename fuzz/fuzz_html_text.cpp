// Formatted text from arbitrary bytes: drawn, measured and hit-tested on a
// small bitmap in both variants, stripped of its tags, highlighted and
// unhighlighted, and split into a filter pattern and a text for the match.
// The first two bytes choose the options and the point to hit-test.
#include "FuzzSupport.h"

#include "controls/HtmlText.h"
#include "controls/ListViewUtils.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Painting needs no screen.
void Headless() {
    static const bool set = [] {
        // The last argument 0 keeps a platform already set in the environment, so a run can still
        // choose another one.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return true;
    }();
    (void)set;
}

constexpr int kWidth = 64;
constexpr int kHeight = 48;

// The results of one Render call. The starting numbers are ones CheckOutputs refuses, so a result
// the drawing code leaves unset is noticed; under starts at -2 because -1 is a valid answer, no
// anchor under the point.
struct Outputs {
    AnsiString value, plain, focus;
    int width = -1, height = -1, anchors = -1, under = -2;
    TRect hover;
};

bool Render(TBitmap& bmp, const AnsiString& text, uint8_t flags, int x, int y, bool hitTestOnly,
            bool measureOnly, bool status, Outputs& o) {
    TCanvas* c = bmp.GetCanvas();
    const bool wrap = (flags & 1) != 0;
    const bool selected = (flags & 2) != 0;
    const bool hoverStyle = (flags & 4) != 0;
    // Two bits less one give -1 to 2 for focus and hover alike: flags 0x58 has 3 in bits 3..4 and
    // 2 in bits 5..6, so focus is 2 and hover is 1.
    const int focus = static_cast<int>((flags >> 3) & 3) - 1;
    const int hover = static_cast<int>((flags >> 5) & 3) - 1;
    const bool blink = (flags & 0x80) != 0;
    const TRect area(0, 0, kWidth, kHeight);
    if (status) {
        return DrawStatusFormattedText(c, text, area, nullptr, x, y, focus, hover, 1, hitTestOnly,
                                       measureOnly, false, selected, blink, hoverStyle, wrap, 1.0,
                                       clBlue, clYellow, clRed, clGray, o.value, o.plain, o.focus,
                                       o.width, o.height, o.anchors, o.under, o.hover);
    }
    return DrawFormattedText(c, text, area, nullptr, x, y, focus, hover, 1, hitTestOnly,
                             measureOnly, false, selected, blink, hoverStyle, wrap, 1.0, clBlue,
                             clYellow, clRed, clGray, o.value, o.plain, o.focus, o.width, o.height,
                             o.anchors, o.under, o.hover, nullptr, nullptr);
}

// Anchors count from 1, so under may equal the anchor count. The last check goes one way only: a
// hit without an anchor under the point is accepted.
void CheckOutputs(const Outputs& o, bool hit) {
    qvfuzz::Check(o.width >= 0 && o.height > 0, "size");
    qvfuzz::Check(o.anchors >= 0, "anchor count");
    qvfuzz::Check(o.under == -1 || (o.under >= 1 && o.under <= o.anchors), "anchor under point");
    qvfuzz::Check(o.under == -1 || hit, "an anchor under the point is a hit");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Headless();
    if (size < 2) {
        return 0;
    }
    const uint8_t flags = data[0];
    // One byte gives both coordinates, the low six bits x and the top two one of the rows 5, 17,
    // 29 and 41, so the point stays inside the bitmap: 200 gives x 8 and y 41.
    const int x = data[1] % kWidth;
    const int y = (data[1] / kWidth) * 12 + 5;
    const AnsiString text(reinterpret_cast<const char*>(data + 2), size - 2);

    // One bitmap serves every input of the process and is never freed; the white fill below keeps
    // one input's pixels from reaching the next.
    static TBitmap* bmp = [] {
        auto* b = new TBitmap;
        b->SetPixelFormat(pf24bit);
        b->SetSize(kWidth, kHeight);
        return b;
    }();
    bmp->GetCanvas()->GetBrush()->SetColor(clWhite);
    bmp->GetCanvas()->FillRect(TRect(0, 0, kWidth, kHeight));

    // Each variant is drawn first, and that result is the reference for the hit-test and the
    // measurement, which get the same text, flags and point.
    for (bool status : {false, true}) {
        Outputs drawn;
        const bool drawnHit = Render(*bmp, text, flags, x, y, false, false, status, drawn);
        CheckOutputs(drawn, drawnHit);
        Outputs hit;
        const bool found = Render(*bmp, text, flags, x, y, true, false, status, hit);
        CheckOutputs(hit, found);
        qvfuzz::Check(hit.anchors == drawn.anchors && hit.plain == drawn.plain &&
                          hit.width == drawn.width && hit.height == drawn.height,
                      "hit-testing lays out as drawing does");
        qvfuzz::Check(found == drawnHit && hit.under == drawn.under && hit.value == drawn.value,
                      "hit-testing finds what drawing finds");
        Outputs measured;
        qvfuzz::Check(!Render(*bmp, text, flags, x, y, false, true, status, measured),
                      "measuring never hits");
        CheckOutputs(measured, false);
        qvfuzz::Check(measured.under == -1, "measuring finds no anchor");
        // Only a lower bound holds here: the drawn height may stop at the area's bottom, the
        // measured one does not.
        qvfuzz::Check(measured.height >= drawn.height, "measuring has no bottom limit");
    }

    // Highlighting changes nothing visible and comes off again.
    const AnsiString visible = StripFormattingTags(text);
    const std::string& bytes = text.std_str();
    // Taking the pattern from the text's own start means a text that is not empty contains it at
    // least once as raw bytes.
    const AnsiString pattern(bytes.substr(0, std::min<size_t>(3, bytes.size())));
    const AnsiString marked = InsertHighlightTags(text, pattern, "hi", (flags & 1) != 0);
    qvfuzz::Check(StripFormattingTags(marked) == visible, "highlighting keeps the visible text");
    const AnsiString upper = text.UpperCase();
    // Tags the input brought itself could not be told from the inserted ones, so the exact
    // comparison is made only without them; upper case finds them in any spelling.
    if (upper.Pos("<HI>") == 0 && upper.Pos("</HI>") == 0) {
        qvfuzz::Check(RemoveHighlightTags(marked, "hi") == text, "highlights come off");
    }
    // The filter match on the text split at its first tab.
    const size_t tab = bytes.find('\t');
    const std::string p = bytes.substr(0, tab == std::string::npos ? bytes.size() / 2 : tab);
    // The min matters for an empty text, where p.size() + 1 is 1 and substr would throw for a
    // start past the end.
    const std::string t = bytes.substr(std::min(bytes.size(), p.size() + 1));
    // Matches takes C strings, which end at the first NUL, so both parts are cut there to give
    // Matchstr the same characters.
    const std::string pc = p.substr(0, p.find('\0'));
    const std::string tc = t.substr(0, t.find('\0'));
    qvfuzz::Check(Matches(pc.c_str(), tc.c_str()) == Matchstr(AnsiString(pc), AnsiString(tc)),
                  "Matchstr is Matches");
    return 0;
}
