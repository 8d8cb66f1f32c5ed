// Rich text of grid cells drawn into a bitmap and measured, headless: the
// measures agree with the layout they measure, and drawing lands inside its
// rectangle in the colours given.

#include "BasePack/ZuroRova/ZuroRovaRTF.h"
#include "platform/gui/Forms.h"
#include "platform/gui/LayerTest.h"
#include "tests/support/PixelTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

class GridRTF : public ::testing::Test {
protected:
    void SetUp() override {
        LayerTest::Init();
        form_ = std::make_unique<TForm>(nullptr);
        form_->SetBounds(0, 0, 300, 200);
        font_.SetName("Arial");
        font_.SetHeight(-13);
        font_.SetColor(clBlue);
        MakeBitmap(measure_, 8, 8);
        MakeBitmap(bmp_, 200, 100);
        line_ = Height("{\\rtf1 A}", 500);
    }
    void TearDown() override {
        form_.reset();
        LayerTest::Reset();
    }

    HDC MeasureDC() { return measure_.GetCanvas()->GetHandle(); }

    int Height(const char* rtf, int width, TRichEdit* rich = nullptr) {
        return MeasureRTFHeight(rich, form_.get(), MeasureDC(), rtf, font_, TRect(0, 0, width, 0));
    }
    int Width(const char* rtf) {
        return MeasureRTFWidth(nullptr, form_.get(), MeasureDC(), measure_.GetCanvas(), rtf, font_);
    }
    // A rich edit of the form's, as the grid keeps one.
    TRichEdit* GridRichEdit() {
        auto* rich = new TRichEdit(form_.get());
        rich->SetVisible(false);
        rich->SetParent(form_.get());
        return rich;
    }

    void Draw(const char* rtf, const TRect& rect, TAlignment alignment = taLeftJustify,
              bool enabled = true, double scaleX = 0, double scaleY = 0,
              TRichEdit* rich = nullptr) {
        DrawRTF(rich, form_.get(), bmp_.GetCanvas()->GetHandle(), rtf, rect, clYellow, font_,
                alignment, true, enabled, scaleX, scaleY);
    }
    void Clear() {
        bmp_.GetCanvas()->GetBrush()->SetColor(clWhite);
        bmp_.GetCanvas()->FillRect(TRect(0, 0, bmp_.GetWidth(), bmp_.GetHeight()));
    }

    std::unique_ptr<TForm> form_;
    TFont font_;
    TBitmap measure_;
    // The picture drawn into, and the height of one line in the font.
    TBitmap bmp_;
    int line_ = 0;
};

// The least height at which the whole text of `rich` fits the width, found
// one pixel at a time.
int LinearLeastHeight(TRichEdit* rich, HDC dc, int width) {
    GETTEXTLENGTHEX gl{GTL_DEFAULT, CP_UNICODE};
    const auto length =
        SendMessageA(rich->GetHandle(), EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&gl), 0);
    for (int height = 0; height <= RTFMeasureLimit; ++height) {
        FORMATRANGE fr{};
        InitFormatRange(fr, dc, TRect(0, 0, width, height));
        if (SendMessageA(rich->GetHandle(), EM_FORMATRANGE, FALSE, reinterpret_cast<LPARAM>(&fr)) >=
            length) {
            return height;
        }
    }
    return RTFMeasureLimit;
}

TEST_F(GridRTF, FormatRangeCoversTheRectangleInTwips) {
    const int dpi = GetDeviceCaps(MeasureDC(), LOGPIXELSX);
    ASSERT_GT(dpi, 0);
    FORMATRANGE fr{};
    InitFormatRange(fr, MeasureDC(), TRect(dpi, dpi / 2, 3 * dpi, 2 * dpi));
    EXPECT_EQ(fr.hdc, MeasureDC());
    EXPECT_EQ(fr.hdcTarget, MeasureDC());
    EXPECT_EQ(fr.rc.Left, 1440);
    EXPECT_EQ(fr.rc.Top, 720);
    EXPECT_EQ(fr.rc.Right, 3 * 1440);
    EXPECT_EQ(fr.rc.Bottom, 2 * 1440);
    EXPECT_EQ(fr.rcPage.Right, fr.rc.Right);
    EXPECT_EQ(fr.rcPage.Bottom, fr.rc.Bottom);
    EXPECT_EQ(fr.chrg.cpMin, 0);
    EXPECT_EQ(fr.chrg.cpMax, -1);
    // A missing context has no resolution: the page is empty.
    FORMATRANGE none{};
    InitFormatRange(none, nullptr, TRect(0, 0, 100, 100));
    EXPECT_EQ(none.rc.Right, 0);
    EXPECT_EQ(none.rc.Bottom, 0);
}

TEST_F(GridRTF, Measure) {
    const int line = Height("{\\rtf1 A}", 500);
    ASSERT_GT(line, 0);

    // An empty text takes one empty line and the width of "A"; the canvas
    // keeps its own font.
    measure_.GetCanvas()->GetFont()->SetHeight(-30);
    EXPECT_EQ(Height("", 500), line);
    EXPECT_EQ(Height("{\\rtf1 }", 500), line);
    const int widthOfA = Width("{\\rtf1 }");
    EXPECT_EQ(measure_.GetCanvas()->GetFont()->GetHeight(), -30);
    measure_.GetCanvas()->GetFont()->Assign(&font_);
    EXPECT_EQ(widthOfA, measure_.GetCanvas()->TextWidth("A"));

    // Many short lines grow the page downwards, not sideways.
    const char* column = "{\\rtf1 a\\par b\\par c\\par d\\par e\\par f}";
    const int narrow = Width(column);
    EXPECT_LE(narrow, 2 * measure_.GetCanvas()->TextWidth("m"));
    EXPECT_EQ(Height(column, narrow), 6 * line);

    // A page too narrow for any character still gives a height, and a text
    // taller than the limit measures as the limit.
    const int zeroWide = Height("{\\rtf1 Hello}", 0);
    EXPECT_GE(zeroWide, line);
    EXPECT_LE(zeroWide, RTFMeasureLimit);
    const std::string endless = "{\\rtf1 " + std::string(4000, 'x') + "}";
    EXPECT_EQ(Height(endless.c_str(), 10), RTFMeasureLimit);
}

// The width is the least at which no paragraph wraps: one pixel less makes
// the text taller than its paragraphs.
TEST_F(GridRTF, MeasuredWidthIsTheLeastWithoutWrapping) {
    struct Case {
        const char* name;
        const char* rtf;
        int paragraphs;
    };
    const Case cases[] = {
        {"one line", "{\\rtf1 The quick brown fox}", 1},
        {"longest line in the middle", "{\\rtf1 short\\par a much longer line\\par mid}", 3},
        {"longest line last", "{\\rtf1 ab\\par abcdef\\par abcdefghijkl}", 3},
        {"empty paragraph between", "{\\rtf1 first\\par\\par third line}", 3},
    };
    const int line = Height("{\\rtf1 A}", 500);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int width = Width(c.rtf);
        ASSERT_GT(width, 0);
        EXPECT_EQ(Height(c.rtf, width), c.paragraphs * line);
        EXPECT_GT(Height(c.rtf, width - 1), c.paragraphs * line);
    }
}

TEST_F(GridRTF, BisectedHeightIsTheLinearSearchsLeastHeight) {
    struct Case {
        const char* name;
        const char* rtf;
        int width;
    };
    const Case cases[] = {
        {"one word", "{\\rtf1 word}", 200},
        {"sentence wrapped", "{\\rtf1 The quick brown fox jumps over the lazy dog}", 60},
        {"paragraphs", "{\\rtf1 one\\par two\\par three\\par four}", 200},
        {"trailing break", "{\\rtf1 last line\\par}", 200},
        {"escaped characters", "{\\rtf1 caf\\'e9 \\u8364? 10\\tab x}", 30},
        {"plain text", "not rich text at all, wrapped", 40},
        {"narrow page", "{\\rtf1 ab cd}", 1},
    };
    TRichEdit* rich = GridRichEdit();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int bisected = Height(c.rtf, c.width, rich);
        // The grid's control now holds the text in the font.
        EXPECT_EQ(bisected, LinearLeastHeight(rich, MeasureDC(), c.width));
        EXPECT_GT(bisected, 0);
    }
}

TEST_F(GridRTF, WorksInTheGivenControlOrAFreedTemporaryOne) {
    TRichEdit* rich = GridRichEdit();
    const int controls = form_->ControlCount();
    Height("{\\rtf1 caf\\'e9\\par two}", 100, rich);
    // The control shows the text that the grid's reader takes from the cell.
    EXPECT_EQ(rich->GetLines()->Count(), 2);
    EXPECT_EQ(rich->GetLines()->Get(0), AnsiString("caf\xC3\xA9"));
    Height("{\\rtf1 text}", 100);
    Width("{\\rtf1 text}");
    TBitmap bmp;
    MakeBitmap(bmp, 50, 20);
    DrawRTF(nullptr, form_.get(), bmp.GetCanvas()->GetHandle(), "{\\rtf1 text}",
            TRect(0, 0, 50, 20), clWhite, font_, taLeftJustify, true, true, 0, 0);
    EXPECT_GT(CountOf(bmp, clBlue), 0);
    EXPECT_EQ(form_->ControlCount(), controls);
}

} // namespace

namespace {

bool Inside(const TRect& inner, const TRect& outer) {
    return inner.Left >= outer.Left && inner.Top >= outer.Top && inner.Right <= outer.Right &&
           inner.Bottom <= outer.Bottom;
}

// Two paragraphs in each alignment: the lines' background and the text's
// ink lie in the rectangle, in the colours given, and both paragraphs take
// the alignment.
TEST_F(GridRTF, Draw) {
    struct Case {
        const char* name;
        TAlignment alignment;
    };
    const Case cases[] = {
        {"left", taLeftJustify},
        {"right", taRightJustify},
        {"centre", taCenter},
    };
    const TRect rect(20, 30, 180, 80);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clear();
        Draw("{\\rtf1 Hi\\par Hello World}", rect, c.alignment);
        const int total = bmp_.GetWidth() * bmp_.GetHeight();
        EXPECT_EQ(CountOf(bmp_, clWhite) + CountOf(bmp_, clYellow) + CountOf(bmp_, clBlue), total);
        EXPECT_EQ(InkBox(bmp_, clYellow),
                  TRect(rect.Left, rect.Top, rect.Right, rect.Top + 2 * line_));
        EXPECT_TRUE(Inside(InkBox(bmp_, clBlue), rect));
        for (int paragraph = 0; paragraph < 2; ++paragraph) {
            SCOPED_TRACE(paragraph);
            const int top = rect.Top + paragraph * line_;
            const TRect ink = InkBox(bmp_, clBlue, top, top + line_);
            ASSERT_GT(ink.Right, ink.Left);
            switch (c.alignment) {
            case taLeftJustify:
                EXPECT_LE(ink.Left - rect.Left, 3);
                break;
            case taRightJustify:
                EXPECT_LE(rect.Right - ink.Right, 3);
                break;
            case taCenter:
                EXPECT_LE(std::abs((ink.Left + ink.Right) - (rect.Left + rect.Right)), 6);
                break;
            }
        }
    }
}

TEST_F(GridRTF, LinesBelowTheRectangleAreLeftOut) {
    const TRect rect(20, 10, 180, 10 + line_ + line_ / 2);
    Draw("{\\rtf1 one\\par two\\par three}", rect);
    EXPECT_EQ(InkBox(bmp_, clYellow), TRect(rect.Left, rect.Top, rect.Right, rect.Top + line_));
    EXPECT_TRUE(
        Inside(InkBox(bmp_, clBlue), TRect(rect.Left, rect.Top, rect.Right, rect.Top + line_)));
}

TEST_F(GridRTF, DisabledTextIsGrey) {
    const TRect rect(20, 30, 180, 80);
    Draw("{\\rtf1 Hello World}", rect, taLeftJustify, false);
    const TColor grey = static_cast<TColor>(ColorToRGB(clGrayText));
    EXPECT_EQ(CountOf(bmp_, clBlue), 0);
    EXPECT_GT(CountOf(bmp_, grey), 0);
    EXPECT_TRUE(Inside(InkBox(bmp_, grey), rect));
    // The grid's control draws the next enabled cell in its font's colour.
    TRichEdit* rich = GridRichEdit();
    Draw("{\\rtf1 Hello World}", rect, taLeftJustify, false, 0, 0, rich);
    Draw("{\\rtf1 Hello World}", rect, taLeftJustify, true, 0, 0, rich);
    EXPECT_GT(CountOf(bmp_, clBlue), 0);
    EXPECT_EQ(InkBox(bmp_, grey, 0, bmp_.GetHeight()), TRect(0, 0, 0, 0));
}

// A printer's zoom draws the text zoomed inside its zoomed rectangle, and
// the context's mapping is the caller's again afterwards; without a zoom
// the mapping is not touched at all.
TEST_F(GridRTF, ZoomsThroughTheContextsMappingAndRestoresIt) {
    struct Case {
        const char* name;
        double scale;
    };
    const Case cases[] = {
        {"screen", 0},
        {"printing at the page's size", 1.0},
        {"printing shrunk to half", 0.5},
        {"printing zoomed", 1.25},
    };
    const TRect rect(10, 10, 150, 60);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clear();
        HDC dc = bmp_.GetCanvas()->GetHandle();
        SetViewportOrgEx(dc, 5, 7, nullptr);
        Draw("{\\rtf1 Hello}", rect, taLeftJustify, true, c.scale, c.scale);
        POINT origin{};
        GetViewportOrgEx(dc, &origin);
        EXPECT_EQ(origin.x, 5);
        EXPECT_EQ(origin.y, 7);
        EXPECT_EQ(GetMapMode(dc), MM_TEXT);
        SIZE window{};
        SIZE viewport{};
        GetWindowExtEx(dc, &window);
        GetViewportExtEx(dc, &viewport);
        EXPECT_EQ(window.cx, 1);
        EXPECT_EQ(window.cy, 1);
        EXPECT_EQ(viewport.cx, 1);
        EXPECT_EQ(viewport.cy, 1);
        SetViewportOrgEx(dc, 0, 0, nullptr);
        // The line's background covers the zoomed rectangle's width and a
        // zoomed line, from the zoomed corner on; the ink lies inside it.
        const double z = c.scale == 0 ? 1.0 : c.scale;
        const TRect lines = InkBox(bmp_, clYellow);
        EXPECT_NEAR(lines.Left, 5 + rect.Left * z, 1);
        EXPECT_NEAR(lines.Top, 7 + rect.Top * z, 1);
        EXPECT_NEAR(lines.Right, 5 + rect.Right * z, 1);
        EXPECT_NEAR(lines.Bottom - lines.Top, line_ * z, 1);
        const TRect ink = InkBox(bmp_, clBlue);
        ASSERT_GT(ink.Right, ink.Left);
        EXPECT_TRUE(Inside(ink, lines));
    }
}

} // namespace
