// The frame styles as pixels on a bitmap, the rectangle each frame takes,
// and the group and frame controls as a user sees them on a shown form.

#include "BasePack/Views/PTFrame.h"

#include "platform/gui/Forms.h"
#include "platform/gui/LayerTest.h"

#include "tests/support/PixelTools.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr TColor kMagenta = static_cast<TColor>(0xFF00FF);

// The colours the styles draw in, by their values on a bitmap.
std::map<TColor, char> StyleLegend() {
    return {{kMagenta, '.'},
            {static_cast<TColor>(ColorToRGB(clBtnShadow)), 's'},
            {static_cast<TColor>(ColorToRGB(clBtnHighlight)), 'h'},
            {static_cast<TColor>(ColorToRGB(clBtnFace)), 'f'},
            {static_cast<TColor>(ColorToRGB(cl3DDkShadow)), 'd'},
            {static_cast<TColor>(ColorToRGB(clWindowFrame)), 'w'},
            {clYellow, 'y'}};
}

struct StyleCase {
    const char* name;
    TPTFrameStyle style;
    std::vector<std::string> picture;
};

class Frames : public ::testing::Test {
protected:
    void SetUp() override {
        LayerTest::Init();
        form_.reset(NewForm<TForm>(nullptr));
        form_->SetBorderStyle(bsNone);
        form_->SetBounds(0, 0, 300, 200);
        form_->SetColor(clYellow);
        form_->Show();
        LayerTest::Pump();
    }
    void TearDown() override {
        form_.reset();
        LayerTest::Reset();
    }

    TColor Shown(int x, int y) {
        const CapturedImage image = LayerTest::Capture(form_->GetHandle());
        return static_cast<TColor>(image.At(x, y));
    }

    std::unique_ptr<TForm> form_;
};

// Counts the frame paints of a group.
class CountingGroup : public TPTGroup {
public:
    using TPTGroup::TPTGroup;
    int framePaints = 0;

protected:
    void PaintNonClient(TCanvas* canvas, const TRect& rect) override {
        ++framePaints;
        TPTGroup::PaintNonClient(canvas, rect);
    }
};

} // namespace

// Each style drawn into the inclusive rectangle (1, 1, 6, 5) of an 8 x 7
// bitmap, with a yellow brush (the single frame's fill, the group's
// background).
TEST_F(Frames, Styles) {
    const std::vector<StyleCase> cases = {
        {"none",
         ptfsNone,
         {"........", "........", "........", "........", "........", "........", "........"}},
        {"lowered",
         ptfsLowered,
         {"........", ".sssssh.", ".sdddfh.", ".sd..fh.", ".sffffh.", ".hhhhhh.", "........"}},
        {"raised",
         ptfsRaised,
         {"........", ".hhhhhd.", ".hfffsd.", ".hf..sd.", ".hssssd.", ".dddddd.", "........"}},
        {"dint",
         ptfsDint,
         {"........", ".sssssh.", ".s....h.", ".s....h.", ".s....h.", ".hhhhhh.", "........"}},
        {"bump",
         ptfsBump,
         {"........", ".hhhhhs.", ".h....s.", ".h....s.", ".h....s.", ".ssssss.", "........"}},
        {"single",
         ptfsSingle,
         {"........", ".wwwwww.", ".wyyyyw.", ".wyyyyw.", ".wyyyyw.", ".wwwwww.", "........"}},
        {"horizontal line",
         ptfsHorzLine,
         {"........", ".ssssss.", ".hhhhhh.", "........", "........", "........", "........"}},
        {"horizontal edge",
         ptfsHorzEdge,
         {"........", ".ssssss.", ".hhhhhh.", "........", ".ssssss.", ".hhhhhh.", "........"}},
        {"vertical line",
         ptfsVertLine,
         {"........", ".sh.....", ".sh.....", ".sh.....", ".sh.....", ".sh.....", "........"}},
        {"vertical edge",
         ptfsVertEdge,
         {"........", ".sh..sh.", ".sh..sh.", ".sh..sh.", ".sh..sh.", ".sh..sh.", "........"}},
        // An etched line two pixels high less one, at half the reserve of a
        // group without caption, on the brush's colour.
        {"group",
         ptfsGroup,
         {"........", ".yyyyyy.", ".sssssy.", ".shhhsh.", ".sssssh.", ".yhhhhh.", "........"}},
    };
    for (const StyleCase& c : cases) {
        SCOPED_TRACE(c.name);
        TBitmap bmp;
        MakeBitmap(bmp, 8, 7);
        TCanvas* canvas = bmp.GetCanvas();
        canvas->GetBrush()->SetColor(kMagenta);
        canvas->FillRect(TRect(0, 0, 8, 7));
        canvas->GetBrush()->SetColor(clYellow);
        DrawFrame(c.style, canvas, TRect(1, 1, 6, 5));
        EXPECT_EQ(Picture(bmp, StyleLegend()), c.picture);
    }
}

TEST_F(Frames, AdjustRectForFrame) {
    struct Case {
        const char* name;
        TPTFrameStyle style;
        TRect expected;
    };
    const Case cases[] = {
        {"none", ptfsNone, TRect(10, 20, 110, 220)},
        {"group", ptfsGroup, TRect(10, 20, 110, 220)},
        {"lowered", ptfsLowered, TRect(12, 22, 108, 218)},
        {"raised", ptfsRaised, TRect(12, 22, 108, 218)},
        {"dint", ptfsDint, TRect(11, 21, 109, 219)},
        {"bump", ptfsBump, TRect(11, 21, 109, 219)},
        {"single", ptfsSingle, TRect(11, 21, 109, 219)},
        {"horizontal line", ptfsHorzLine, TRect(10, 22, 110, 220)},
        {"horizontal edge", ptfsHorzEdge, TRect(10, 22, 110, 218)},
        {"vertical line", ptfsVertLine, TRect(12, 20, 110, 220)},
        {"vertical edge", ptfsVertEdge, TRect(12, 20, 108, 220)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRect r(10, 20, 110, 220);
        AdjustRectForFrame(c.style, r);
        EXPECT_EQ(r, c.expected);
    }
}

// A disabled caption is embossed: a highlight copy one pixel right of and
// below the shadow-coloured text, and no ink in the font's own colour.
TEST_F(Frames, GroupCaptionEmboss) {
    for (const bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        TBitmap bmp;
        MakeBitmap(bmp, 120, 40);
        TCanvas* canvas = bmp.GetCanvas();
        canvas->GetFont()->SetColor(clBlack);
        canvas->GetFont()->SetSize(14);
        const int h = canvas->TextHeight("0");
        DrawGroupFrame(canvas, TRect(0, 0, 119, 39), "MWM", enabled, clYellow);
        // Inside the caption's cell the etched line is covered.
        const int textRight = 8 + canvas->TextWidth("MWM");
        TBitmap cell;
        MakeBitmap(cell, textRight - 10, h - 2);
        cell.GetCanvas()->CopyRect(TRect(0, 0, cell.GetWidth(), cell.GetHeight()), canvas,
                                   TRect(10, 1, textRight, h - 1));
        const TColor shadow = static_cast<TColor>(ColorToRGB(clBtnShadow));
        const TColor highlight = static_cast<TColor>(ColorToRGB(clBtnHighlight));
        if (enabled) {
            EXPECT_GT(CountOf(cell, clBlack), 0);
            EXPECT_EQ(CountOf(cell, shadow), 0);
            EXPECT_EQ(CountOf(cell, highlight), 0);
            continue;
        }
        EXPECT_EQ(CountOf(cell, clBlack), 0);
        ASSERT_GT(CountOf(cell, shadow), 0);
        const TRect ink = InkBox(cell, shadow);
        const TRect raised = InkBox(cell, highlight);
        EXPECT_EQ(raised.Right, ink.Right + 1);
        EXPECT_EQ(raised.Bottom, ink.Bottom + 1);
    }
}

// The client area a group leaves its children: 2 pixels at the top without
// caption, the height of "0" in its font with one, 2 on the other sides; a
// frame style of the drawing library reserves its own width.
TEST_F(Frames, Group) {
    auto* group = new TPTGroup(form_.get());
    group->SetParent(form_.get());
    group->GetFont()->SetSize(16);
    group->SetBounds(10, 10, 120, 80);
    LayerTest::Pump();

    TBitmap probe;
    MakeBitmap(probe, 4, 4);
    probe.GetCanvas()->SetFont(group->GetFont());
    const int captionHeight = probe.GetCanvas()->TextHeight("0");
    ASSERT_GT(captionHeight, 2);

    struct Case {
        const char* name;
        const char* caption;
        TPTFrameStyle style;
        TRect client; // in the group's window
    };
    const Case cases[] = {
        {"group without caption", "", ptfsGroup, TRect(2, 2, 118, 78)},
        {"group with caption", "Band", ptfsGroup, TRect(2, captionHeight, 118, 78)},
        {"lowered", "Band", ptfsLowered, TRect(2, 2, 118, 78)},
        {"single", "", ptfsSingle, TRect(1, 1, 119, 79)},
        {"horizontal edge", "", ptfsHorzEdge, TRect(0, 2, 120, 78)},
        {"none", "Band", ptfsNone, TRect(0, 0, 120, 80)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        group->SetCaption(c.caption);
        group->SetFrameStyle(c.style);
        LayerTest::Pump();
        const TPoint origin = group->ScreenToClient(form_->ClientToScreen(TPoint(10, 10)));
        const TRect client(-origin.x, -origin.y, -origin.x + group->GetClientWidth(),
                           -origin.y + group->GetClientHeight());
        EXPECT_EQ(client, c.client);
    }
}

// The frame on the screen is the draw routine's: a disabled group with a
// caption, outside its client area, pixel for pixel.
TEST_F(Frames, GroupPaintsItsFrame) {
    auto* group = new TPTGroup(form_.get());
    group->SetParent(form_.get());
    group->SetColor(clWhite);
    group->GetFont()->SetColor(clBlack);
    group->SetCaption("Band");
    group->SetBounds(10, 10, 100, 60);
    group->SetEnabled(false);
    LayerTest::Pump();

    TBitmap expected;
    MakeBitmap(expected, 100, 60);
    expected.GetCanvas()->SetFont(group->GetFont());
    DrawGroupFrame(expected.GetCanvas(), TRect(0, 0, 99, 59), "Band", false, clWhite);

    const TPoint origin = group->ScreenToClient(form_->ClientToScreen(TPoint(10, 10)));
    const TRect client(-origin.x, -origin.y, -origin.x + group->GetClientWidth(),
                       -origin.y + group->GetClientHeight());
    int differences = 0;
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 100; ++x) {
            if (client.Contains(TPoint(x, y))) {
                continue;
            }
            differences += Shown(10 + x, 10 + y) != expected.GetCanvas()->GetPixel(x, y) ? 1 : 0;
        }
    }
    EXPECT_EQ(differences, 0);
}

// A change of style makes the window take its new frame and paint it once.
TEST_F(Frames, GroupStyleChangeRedrawsFrameOnce) {
    auto* group = new CountingGroup(form_.get());
    group->SetParent(form_.get());
    group->SetBounds(10, 10, 100, 60);
    LayerTest::Pump();
    group->framePaints = 0;

    group->SetFrameStyle(ptfsLowered);
    LayerTest::Pump();
    EXPECT_EQ(group->framePaints, 1);
    EXPECT_EQ(Shown(10, 10), static_cast<TColor>(ColorToRGB(clBtnShadow)));
    EXPECT_EQ(Shown(11, 11), static_cast<TColor>(ColorToRGB(cl3DDkShadow)));
    EXPECT_EQ(Shown(109, 69), static_cast<TColor>(ColorToRGB(clBtnHighlight)));

    group->framePaints = 0;
    group->SetFrameStyle(ptfsLowered);
    LayerTest::Pump();
    EXPECT_EQ(group->framePaints, 0);
}

// A disabled group disables its children; enabling it enables them again.
TEST_F(Frames, GroupEnablesChildren) {
    auto* group = new TPTGroup(form_.get());
    group->SetParent(form_.get());
    auto* child = new TPTFrame(form_.get());
    child->SetParent(group);
    LayerTest::Pump();
    group->SetEnabled(false);
    EXPECT_FALSE(child->GetEnabled());
    group->SetEnabled(true);
    EXPECT_TRUE(child->GetEnabled());
}

// The frame control's interior: its colour, or the parent's through it
// when the colour is clNone.
TEST_F(Frames, FrameBackground) {
    struct Case {
        const char* name;
        TColor colour;
        TColor interior;
    };
    const Case cases[] = {
        {"white", clWhite, clWhite},
        {"no colour", clNone, clYellow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto frame = std::make_unique<TPTFrame>(nullptr);
        frame->SetParent(form_.get());
        frame->SetBounds(20, 20, 60, 40);
        frame->SetColor(c.colour);
        LayerTest::Pump();
        EXPECT_EQ(Shown(20, 20), static_cast<TColor>(ColorToRGB(clBtnShadow)));
        EXPECT_EQ(Shown(21, 21), static_cast<TColor>(ColorToRGB(cl3DDkShadow)));
        EXPECT_EQ(Shown(24, 24), c.interior);
        frame.reset();
        LayerTest::Pump();
    }
}
