// The About box and the start-up splash: the splash stays on top for about
// six seconds of the clock, across the tick counter's wrap as well, and
// frees itself; the About box waits for its OK however long it is open.
// Sizes are those of 96 pixels per inch times the layer's scale: the tests
// run at a device scale of 2 as well, where the box, its picture and its
// lines are twice their size.

#include "ViewerTestSupport.h"

#include "viewer/ViewerAboutBox.h"

#include "platform/gui/Graphics.h"

#include <cstdint>
#include <string>
#include <vector>

using namespace viewertest;

namespace {

using AboutBox = LayerFixture;

constexpr COLORREF Gold = RGB(230, 189, 109);

// Where a pixel of the picture (its own coordinates) begins in the form's
// client: inside the panel's single border, each of its pixels a square
// of the screen's.
POINT PictureToForm(TViewerAboutBox* box, int x, int y) {
    const int s = LayerTest::LayerScale();
    return POINT{box->pnlSplash->GetLeft() + s + x * s, box->pnlSplash->GetTop() + s + y * s};
}

int PixelsOf(const CapturedImage& shot, const TRect& r, COLORREF colour) {
    int n = 0;
    for (int y = r.Top; y < r.Bottom; ++y) {
        for (int x = r.Left; x < r.Right; ++x) {
            n += shot.At(x, y) == colour ? 1 : 0;
        }
    }
    return n;
}

TEST_F(AboutBox, Splash) {
    struct Case {
        const char* name;
        uint32_t startTick;
    };
    const Case cases[] = {
        {"from tick 0", 0},
        {"3000 ms before the counter wraps", UINT32_MAX - 2999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayerTest::Clock().SetTickCount(c.startTick);
        auto* splash = NewForm<TViewerAboutBox>(Application);
        splash->ShowSplash();
        LayerTest::Pump();
        EXPECT_TRUE(splash->GetVisible());
        EXPECT_FALSE(splash->IsModal());
        EXPECT_EQ(splash->GetFormStyle(), fsStayOnTop);
        EXPECT_FALSE(splash->bnOk->GetVisible());

        std::vector<std::string> states;
        for (int step = 1; step <= 3; ++step) {
            LayerTest::Advance(2000);
            TViewerAboutBox* open = OpenForm<TViewerAboutBox>();
            states.push_back(std::to_string(step * 2000) + (open == nullptr      ? " freed"
                                                            : open->GetVisible() ? " open"
                                                                                 : " hidden"));
        }
        EXPECT_EQ(states, (std::vector<std::string>{"2000 open", "4000 open", "6000 freed"}));
        LayerTest::Reset();
    }
}

// The picture fills the panel inside its border, and the version line is
// drawn over it in the labels' gold.
TEST_F(AboutBox, SplashShowsThePictureAndTheVersion) {
    auto* splash = NewForm<TViewerAboutBox>(Application);
    splash->ShowSplash();
    LayerTest::Pump();
    EXPECT_EQ(splash->lbVersion->GetCaption(), " Version 1.08.01 ");
    const CapturedImage shot = LayerTest::Capture(splash->GetHandle());
    const int s = LayerTest::LayerScale();
    ASSERT_EQ(shot.width, 389 * s);
    ASSERT_EQ(shot.height, 391 * s);
    // The gold rule of the picture's row 252, a whole square of the
    // screen's pixels for each of its own, and the main lobe's fill.
    const POINT rule = PictureToForm(splash, 100, 252);
    EXPECT_EQ(PixelsOf(shot, TRect(rule.x, rule.y, rule.x + s, rule.y + s), Gold), s * s);
    EXPECT_NE(shot.At(rule.x, rule.y - 1), Gold);
    EXPECT_NE(shot.At(rule.x, rule.y + s), Gold);
    const POINT lobe = PictureToForm(splash, 190, 100);
    EXPECT_EQ(shot.At(lobe.x, lobe.y), RGB(46, 134, 222));
    const POINT v = PictureToForm(splash, 0, 0);
    const TRect version = splash->lbVersion->GetBoundsRect();
    EXPECT_GT(PixelsOf(shot,
                       TRect(version.Left + v.x, version.Top + v.y, version.Right + v.x,
                             version.Bottom + v.y),
                       Gold),
              20);
}

// Each line over the picture is bold 16-pixel Arial in the gold, placed at
// the left of the picture and sized to its caption; so too when the box is
// built while its lines' face is still being laid out ahead, and the two
// boxes look alike.
TEST_F(AboutBox, PictureLinesAreSizedToTheirCaptionsInTheirFace) {
    const int s = LayerTest::LayerScale();
    TFont face;
    face.SetName("Arial");
    face.SetHeight(-16 * s);
    face.SetStyle(TFontStyles() << fsBold);
    TBitmap bmp;
    bmp.SetSize(4, 4);
    bmp.GetCanvas()->SetFont(&face);
    std::vector<CapturedImage> shots;
    for (const bool ahead : {false, true}) {
        SCOPED_TRACE(ahead ? "laid out ahead" : "plain");
        if (ahead) {
            PrepareViewerAboutBoxPicture();
        }
        auto* splash = NewForm<TViewerAboutBox>(Application);
        struct Line {
            TLabel3D* label;
            int top;
            const char* caption;
        };
        const Line lines[] = {{splash->lbVersion, 262, " Version 1.08.01 "},
                              {splash->lbOrigin, 284, "Antenna measurement file viewer"},
                              {splash->lbSuite, 308, "Part of the Quarvel measurement suite"}};
        for (const Line& line : lines) {
            SCOPED_TRACE(line.caption);
            TFont* font = line.label->GetFont();
            EXPECT_EQ(font->GetName(), "Arial");
            EXPECT_EQ(font->GetHeight(), -16 * s);
            EXPECT_TRUE(font->GetStyle().Contains(fsBold));
            EXPECT_EQ(ColorToRGB(font->GetColor()), Gold);
            EXPECT_EQ(line.label->GetCaption(), line.caption);
            // The black edge that raises the line grows with it.
            EXPECT_EQ(line.label->GetShift(), 2 * s);
            const TSize extent = bmp.GetCanvas()->TextExtent(line.caption);
            EXPECT_EQ(line.label->GetBoundsRect(),
                      TRect(16 * s, line.top * s, 16 * s + extent.cx, line.top * s + extent.cy));
        }
        splash->ShowSplash();
        LayerTest::Pump();
        shots.push_back(LayerTest::Capture(splash->GetHandle()));
        delete splash;
    }
    ASSERT_EQ(shots[0].width, shots[1].width);
    ASSERT_EQ(shots[0].height, shots[1].height);
    int differing = 0;
    for (int y = 0; y < shots[0].height; ++y) {
        for (int x = 0; x < shots[0].width; ++x) {
            differing += shots[0].At(x, y) != shots[1].At(x, y) ? 1 : 0;
        }
    }
    EXPECT_EQ(differing, 0);
}

// The box ends by its OK only: Return (the default button), a click on it,
// or Escape, which a box with one button answers with it.
TEST_F(AboutBox, AboutBoxWaitsForOk) {
    struct Case {
        const char* name;
        UINT key; // 0: a click on OK
        const char16_t* text;
    };
    for (const Case& c : {Case{"Return", VK_RETURN, u"\r"}, Case{"a click on OK", 0, nullptr},
                          Case{"Escape", VK_ESCAPE, u"\x1b"}}) {
        SCOPED_TRACE(c.name);
        auto* box = NewForm<TViewerAboutBox>(Application);
        LayerTest::OnModalIdle([&] {
            EXPECT_EQ(box->GetCaption(), "About Quarvel Viewer");
            EXPECT_EQ(box->GetClientWidth(), 389 * LayerTest::LayerScale());
            EXPECT_EQ(box->GetClientHeight(), 391 * LayerTest::LayerScale());
            EXPECT_EQ(GetWindowLongA(box->GetHandle(), GWL_STYLE) & WS_SYSMENU, 0);
            EXPECT_TRUE(box->bnOk->GetVisible());
            // Far beyond the splash's time: the timer leaves the box alone.
            LayerTest::Advance(20000);
        });
        LayerTest::OnModalIdle([&] {
            EXPECT_TRUE(box->IsModal());
            EXPECT_TRUE(box->GetVisible());
            if (c.key == 0) {
                Click(box->bnOk);
            } else {
                Key(c.key, c.text);
            }
        });
        EXPECT_EQ(box->ShowModal(), 1);
        // Hidden, not freed: the caller frees the About box.
        EXPECT_FALSE(box->GetVisible());
        EXPECT_EQ(OpenForm<TViewerAboutBox>(), box);
        delete box;
    }
}

} // namespace
