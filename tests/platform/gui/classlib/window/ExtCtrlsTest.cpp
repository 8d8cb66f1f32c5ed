// Panels, bevels, paint boxes and timers.

#include "platform/gui/ExtCtrls.h"
#include "WindowTestSupport.h"
#include "platform/gui/Forms.h"

#include <memory>
#include <vector>

using namespace wintest;

namespace {

class ExtControls : public LayerFixture {};

// The form has no owner, so the returned pointer alone frees it, along with the controls created
// with the form as their owner. Without a border, a control's bounds are also its coordinates in a
// capture of the form.
std::unique_ptr<TForm> MakeForm() {
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(20, 20, 200, 120);
    return form;
}

// Captured pixels are plain RGB values, so the system colour constants are resolved before they
// are compared.
const COLORREF kHighlight = ColorToRGB(clBtnHighlight);
const COLORREF kShadow = ColorToRGB(clBtnShadow);
const COLORREF kFace = ColorToRGB(clBtnFace);

} // namespace

TEST_F(ExtControls, RaisedPanelIsLightAtTheTopLeftAndDarkAtTheBottomRight) {
    auto form = MakeForm();
    // The constructor argument is the owner, which frees the panel; SetParent decides where it
    // appears. Both are needed. No bevel is set here, so this panel shows the default, raised one.
    auto* panel = new TPanel(form.get());
    panel->SetParent(form.get());
    panel->SetBounds(10, 10, 100, 40);
    auto* lowered = new TPanel(form.get());
    lowered->SetParent(form.get());
    lowered->SetBounds(10, 60, 100, 40);
    lowered->SetBevelOuter(bvLowered);
    form->Show();
    LayerTest::Pump();
    // A panel has a window of its own, so the capture starts at its corner and the last pixel of
    // 100 by 40 is (99, 39).
    const CapturedImage raised = LayerTest::Capture(panel->GetHandle());
    EXPECT_EQ(raised.At(0, 0), kHighlight);
    EXPECT_EQ(raised.At(50, 0), kHighlight);
    EXPECT_EQ(raised.At(0, 20), kHighlight);
    EXPECT_EQ(raised.At(99, 39), kShadow);
    EXPECT_EQ(raised.At(50, 39), kShadow);
    EXPECT_EQ(raised.At(99, 20), kShadow);
    EXPECT_EQ(raised.At(50, 20), kFace);
    const CapturedImage sunk = LayerTest::Capture(lowered->GetHandle());
    EXPECT_EQ(sunk.At(0, 0), kShadow);
    EXPECT_EQ(sunk.At(99, 39), kHighlight);
}

TEST_F(ExtControls, Frame3DDrawsRingsAndLeavesTheInside) {
    TBitmap bitmap;
    bitmap.SetSize(10, 8);
    TCanvas* canvas = bitmap.GetCanvas();
    canvas->GetBrush()->SetColor(clWhite);
    // White differs from both ring colours, so an untouched inside can be recognised.
    canvas->FillRect(TRect(0, 0, 10, 8));
    TRect r(0, 0, 10, 8);
    // The rectangle is passed by reference and comes back as what is left inside. Two rings take 2
    // pixels from each side: (0, 0, 10, 8) becomes (2, 2, 8, 6).
    Frame3D(canvas, r, clRed, clBlue, 2);
    EXPECT_EQ(r, TRect(2, 2, 8, 6));
    EXPECT_EQ(canvas->GetPixel(0, 0), clRed);
    EXPECT_EQ(canvas->GetPixel(1, 1), clRed);
    EXPECT_EQ(canvas->GetPixel(5, 0), clRed);
    EXPECT_EQ(canvas->GetPixel(9, 7), clBlue);
    // The bottom right corner of the second ring, one pixel in from (9, 7).
    EXPECT_EQ(canvas->GetPixel(8, 6), clBlue);
    EXPECT_EQ(canvas->GetPixel(5, 7), clBlue);
    EXPECT_EQ(canvas->GetPixel(9, 4), clBlue);
    EXPECT_EQ(canvas->GetPixel(5, 4), clWhite);
}

TEST_F(ExtControls, BevelBoxAndLines) {
    auto form = MakeForm();
    form->SetColor(clWhite);
    auto* box = new TBevel(form.get());
    box->SetParent(form.get());
    box->SetBounds(10, 10, 20, 20);
    auto* line = new TBevel(form.get());
    line->SetParent(form.get());
    line->SetBounds(40, 10, 30, 10);
    line->SetShape(bsTopLine);
    line->SetStyle(bsRaised);
    form->Show();
    LayerTest::Pump();
    // The bevels are looked up in the form's picture, at the form's coordinates. The box from 10
    // to 30 ends at pixel 29.
    const CapturedImage image = LayerTest::Capture(form->GetHandle());
    EXPECT_EQ(image.At(10, 10), kShadow);    // lowered box: dark top-left
    EXPECT_EQ(image.At(29, 29), kHighlight); // light bottom-right
    // The box draws its outline only, and the form's white stays visible inside.
    EXPECT_EQ(image.At(20, 20), RGB(255, 255, 255));
    EXPECT_EQ(image.At(50, 10), kHighlight); // raised top line
    // The line is two rows, light on 10 and dark on 11. Row 12 is the form again, although the
    // bevel is 10 high.
    EXPECT_EQ(image.At(50, 11), kShadow);
    EXPECT_EQ(image.At(50, 12), RGB(255, 255, 255));
}

TEST_F(ExtControls, PaintBoxPaintsThroughOnPaintAtItsOrigin) {
    auto form = MakeForm();
    auto* box = new TPaintBox(form.get());
    box->SetParent(form.get());
    box->SetBounds(30, 20, 40, 30);
    // The handler is stored in the box it captures, so the plain pointer cannot outlive its
    // target.
    box->OnPaint = [box](TObject*) {
        box->GetCanvas()->GetBrush()->SetColor(clLime);
        // Coordinates start at the box's corner, (30, 20) on the form. The fill overshoots on all
        // four sides, and the clip ends it at x = 69 and y = 49; the checks at 29 and 70 look just
        // outside.
        box->GetCanvas()->FillRect(TRect(-10, -10, 100, 100)); // clipped to the box
    };
    form->Show();
    LayerTest::Pump();
    const CapturedImage image = LayerTest::Capture(form->GetHandle());
    EXPECT_EQ(image.At(30, 20), RGB(0, 255, 0));
    EXPECT_EQ(image.At(69, 49), RGB(0, 255, 0));
    EXPECT_EQ(image.At(29, 20), kFace);
    EXPECT_EQ(image.At(70, 49), kFace);
    EXPECT_EQ(box->GetAccessibleRole(), ROLE_SYSTEM_GRAPHIC);
}

TEST_F(ExtControls, ImageDrawsItsPictureAtItsSizeOrStretched) {
    auto form = MakeForm();
    TBitmap bitmap;
    bitmap.SetSize(4, 3);
    bitmap.GetCanvas()->GetBrush()->SetColor(clRed);
    bitmap.GetCanvas()->FillRect(TRect(0, 0, 4, 3));
    auto* plain = new TImage(form.get());
    plain->SetParent(form.get());
    plain->SetBounds(10, 10, 20, 20);
    plain->GetPicture()->SetBitmap(&bitmap);
    EXPECT_FALSE(plain->ControlStyle.Contains(csOpaque)); // smaller than the control
    auto* stretched = new TImage(form.get());
    stretched->SetParent(form.get());
    stretched->SetBounds(40, 10, 20, 20);
    // Set before the picture here, so opacity has to be worked out when the picture arrives.
    // Stretched, it covers the control completely.
    stretched->SetStretch(true);
    stretched->GetPicture()->SetBitmap(&bitmap);
    EXPECT_TRUE(stretched->ControlStyle.Contains(csOpaque));
    auto* sized = new TImage(form.get());
    sized->SetParent(form.get());
    sized->SetBounds(70, 10, 20, 20);
    sized->SetAutoSize(true);
    sized->GetPicture()->SetBitmap(&bitmap);
    // The position stays and the size becomes that of the picture: 70 + 4 = 74 and 10 + 3 = 13.
    EXPECT_EQ(sized->GetBoundsRect(), TRect(70, 10, 74, 13));
    stretched->SetTransparent(true);
    EXPECT_FALSE(stretched->ControlStyle.Contains(csOpaque));
    EXPECT_TRUE(stretched->GetPicture()->GetGraphic()->GetTransparent());
    // Switched back so that the pixel checks below find the stretched picture painted solid.
    stretched->SetTransparent(false);
    form->Show();
    LayerTest::Pump();
    const CapturedImage image = LayerTest::Capture(form->GetHandle());
    // The last pixel of the 4 by 3 picture placed at (10, 10). One further right or down, the
    // form's face colour shows.
    EXPECT_EQ(image.At(13, 12), RGB(255, 0, 0));
    EXPECT_EQ(image.At(14, 12), kFace);
    EXPECT_EQ(image.At(13, 13), kFace);
    EXPECT_EQ(image.At(40, 10), RGB(255, 0, 0));
    EXPECT_EQ(image.At(59, 29), RGB(255, 0, 0));
    EXPECT_EQ(image.At(73, 12), RGB(255, 0, 0));
}

TEST_F(ExtControls, PanelsAccessibleNameIsItsCaption) {
    // No owner, parent or handle: the name and role have to be available without a window on the
    // screen.
    TPanel panel(nullptr);
    panel.SetCaption("Measurements");
    EXPECT_EQ(panel.GetAccessibleName(), "Measurements");
    EXPECT_EQ(panel.GetAccessibleRole(), ROLE_SYSTEM_GROUPING);
}

TEST_F(ExtControls, TimerFiresEveryIntervalWhileEnabled) {
    TTimer timer(nullptr);
    std::vector<DWORD> ticks;
    const DWORD start = GetTickCount();
    // The timer is enabled from the start but has no handler yet, so it begins to run when the
    // handler is set below.
    timer.SetInterval(100);
    timer.SetOnTimer([&](TObject*) { ticks.push_back(GetTickCount() - start); });
    LayerTest::Advance(350);
    // Exact times can be compared because the test moves the clock itself. Of the 350 ms, the last
    // 50 do not complete an interval.
    EXPECT_EQ(ticks, (std::vector<DWORD>{100, 200, 300}));
    timer.SetEnabled(false);
    LayerTest::Advance(300);
    EXPECT_EQ(ticks.size(), 3u);
    timer.SetEnabled(true);
    // One interval gives one tick, so the ticks missed during the pause were not saved up.
    LayerTest::Advance(100);
    EXPECT_EQ(ticks.size(), 4u);
    // Without a handler it does not run; the interval 0 stops it too.
    timer.SetInterval(0);
    LayerTest::Advance(300);
    EXPECT_EQ(ticks.size(), 4u);
}

TEST_F(ExtControls, TimerHandlerThatDisablesPumpsAndEnablesKeepsTicking) {
    TTimer timer(nullptr);
    // Kept off while the interval and handler are set, so that the run starts from one known
    // moment.
    timer.SetEnabled(false);
    timer.SetInterval(50);
    int ticks = 0;
    int nested = 0;
    HWND posted = Top(0, 0, 10, 10);
    Handlers()[posted] = [&](HWND h, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        if (msg == WM_USER) {
            ++nested;
        }
        return DefWindowProcA(h, msg, w, l);
    };
    timer.SetOnTimer([&](TObject*) {
        // Stops the timer before pumping, so the loop below cannot enter this handler again
        // through another tick.
        timer.SetEnabled(false);
        ++ticks;
        PostMessageA(posted, WM_USER, 0, 0);
        MSG msg;
        // The null window takes messages for any window of this thread, which is how the posted
        // WM_USER is handled before the tick ends.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        // Starts a new interval. Ticks fall at 50, 100, 150 and 200 ms, so 220 ms give four.
        timer.SetEnabled(true);
    });
    timer.SetEnabled(true);
    LayerTest::Advance(220);
    EXPECT_EQ(ticks, 4);
    EXPECT_EQ(nested, 4); // the pump inside the handler ran
    DestroyWindow(posted);
}
