// The drag of a toolbar through its window: the choice between floating and
// the dock under the pointer, Ctrl keeping a bar floating, the wait before
// a floating bar docks (each move restarts it), a refused style keeping the
// bar where it is, Escape and capture loss ending the drag where the bar
// is, a bar freed during its drag, and the exact rectangles of a drag from
// the top dock into the left one. The drag's loop takes its input from
// modal idle steps on the virtual clock.

#include "BarsTestSupport.h"

#include "bars/QbbarConsistency.h"
#include "bars/Qbbar_p.h"

#include "platform/gui/Forms.h"
#include "platform/gui/ImgList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string R(const RECT& r) {
    return std::to_string(r.Left) + "," + std::to_string(r.Top) + "," + std::to_string(r.Right) +
           "," + std::to_string(r.Bottom);
}

// A borderless form at (0, 0) with a 640 x 400 client area, its manager
// (enhanced, a 16 x 16 image list) and one bar of three glyph buttons.
class DragDock : public ::testing::Test {
protected:
    void SetUp() override {
        LayerTest::Init();
        LayerTest::Clock().SetTickCount(0);
        form_ = NewForm<TForm>(nullptr);
        form_->SetBorderStyle(bsNone);
        form_->SetBounds(0, 0, 640, 400);
        images_ = std::make_unique<TImageList>(nullptr);
        TBitmap glyph;
        glyph.SetWidth(16);
        glyph.SetHeight(16);
        glyph.GetCanvas()->GetBrush()->SetColor(TColor(RGB(0, 0, 255)));
        glyph.GetCanvas()->FillRect(TRect(0, 0, 16, 16));
        images_->AddMasked(&glyph, TColor(RGB(255, 0, 255)));
        manager_ = new TqbBarManager(form_);
        manager_->SetStyle(bmsEnhanced);
        manager_->SetImages(images_.get());
        bar_ = manager_->GetBars()->Add();
        bar_->SetCaption("Format");
        for (const char* caption : {"&Bold", "&Italic", "&Underline"}) {
            auto* button = new TqbBarButton(form_);
            button->SetCaption(caption);
            button->SetImageIndex(0);
            bar_->GetItemLinks()->Add()->SetItem(button);
        }
        manager_->OnBarDockingStyleChange = [this](TqbBarManager*, TqbBar*) { ++styleChanges_; };
    }

    void TearDown() override {
        std::string fault;
        EXPECT_TRUE(qbBarManagerDocksConsistent(*manager_, fault)) << fault;
        delete form_;
        images_.reset();
        LayerTest::Reset();
    }

    void Show(TqbBarDockingStyle style, int row, int left) {
        bar_->SetDockingStyle(style);
        bar_->SetRow(row);
        bar_->SetDockedLeft(left);
        bar_->SetFloatLeft(300);
        bar_->SetFloatTop(200);
        bar_->SetFloatClientWidth(69);
        // A floating bar of a hidden form is placed but not shown.
        form_->Show();
        SetActiveWindow(form_->GetHandle());
        bar_->SetVisible(true);
        LayerTest::Pump();
        styleChanges_ = 0;
    }

    HWND Window() const {
        return bar_->GetControl() != nullptr ? bar_->GetControl()->GetHandle() : nullptr;
    }
    RECT WindowRect() const {
        RECT r{};
        GetWindowRect(Window(), &r);
        return r;
    }
    TqbBarDockingStyle Style() const {
        return bar_->GetControl() != nullptr ? bar_->GetControl()->GetDockingStyle() : dsNone;
    }
    // A point of the drag area: the grip of a docked bar, the caption of a
    // floating one (after the mark at its start).
    POINT Grip() const {
        const RECT r = WindowRect();
        return Style() == dsNone ? POINT{r.Left + 40, r.Top + 8} : POINT{r.Left + 4, r.Top + 13};
    }

    // Presses at `from`; the drag's loop then runs `steps`, one each time it
    // waits.
    void Drag(POINT from, std::vector<std::function<void()>> steps) {
        // Far from the last press in time: no double click.
        LayerTest::Advance(1000);
        RawMouseInput(RawMouseKind::Move, from, 0);
        LayerTest::Pump();
        for (auto& step : steps) {
            LayerTest::OnModalIdle(std::move(step));
        }
        RawMouseInput(RawMouseKind::Press, from, 1);
        LayerTest::Pump();
    }
    static std::function<void()> MoveTo(POINT p) {
        return [p] { RawMouseInput(RawMouseKind::Move, p, 0); };
    }
    static std::function<void()> ReleaseAt(POINT p) {
        return [p] { RawMouseInput(RawMouseKind::Release, p, 1); };
    }
    static std::function<void()> Key(bool down, UINT vk) {
        return [down, vk] { RawKeyInput(down, vk); };
    }
    std::function<void()> Note(std::vector<TqbBarDockingStyle>& seen) {
        return [this, &seen] { seen.push_back(Style()); };
    }
    static std::function<void()> Advance(uint32_t ms) {
        return [ms] { LayerTest::Advance(ms); };
    }

    TForm* form_ = nullptr;
    std::unique_ptr<TImageList> images_;
    TqbBarManager* manager_ = nullptr;
    TqbBar* bar_ = nullptr;
    int styleChanges_ = 0;
};

TEST_F(DragDock, Rules) {
    const POINT inTopZone{100, 4};
    const POINT inTopZone2{120, 6};
    const POINT middle{300, 250};

    {
        SCOPED_TRACE("a floating bar docks after resting 21 ms, each move restarting the wait");
        Show(dsNone, 0, 0);
        ASSERT_EQ(manager_->GetWaitForDockingTime(), 21);
        std::vector<TqbBarDockingStyle> seen;
        Drag(Grip(), {MoveTo(inTopZone), Advance(20), Note(seen), MoveTo(inTopZone2), Advance(20),
                      Note(seen), Advance(1), Note(seen), ReleaseAt(inTopZone2)});
        ASSERT_EQ(seen.size(), 3u);
        EXPECT_EQ(seen[0], dsNone);
        EXPECT_EQ(seen[1], dsNone);
        EXPECT_EQ(seen[2], dsTop);
        EXPECT_EQ(Style(), dsTop);
        EXPECT_FALSE(manager_->GetBars()->GetMoving());
        EXPECT_EQ(GetCapture(), nullptr);
    }
    {
        SCOPED_TRACE("Ctrl keeps the bar floating; releasing it re-evaluates at once");
        std::vector<TqbBarDockingStyle> seen;
        Drag(Grip(),
             {MoveTo(middle), Note(seen), Key(true, VK_CONTROL), MoveTo(inTopZone), Advance(100),
              Note(seen), Key(false, VK_CONTROL), Advance(21), Note(seen), Key(true, VK_CONTROL),
              Note(seen), Key(false, VK_CONTROL), Advance(21), Note(seen), ReleaseAt(inTopZone)});
        ASSERT_EQ(seen.size(), 5u);
        EXPECT_EQ(seen[0], dsNone);
        EXPECT_EQ(seen[1], dsNone);
        EXPECT_EQ(seen[2], dsTop);
        // Pressing Ctrl over a dock floats the bar at once.
        EXPECT_EQ(seen[3], dsNone);
        EXPECT_EQ(seen[4], dsTop);
        EXPECT_EQ(bar_->GetDockingStyle(), dsTop);
    }
    {
        SCOPED_TRACE("a refused style keeps the bar in place");
        bar_->SetNotDocking(TqbBarDockingStyles{dsNone});
        ASSERT_EQ(Style(), dsTop);
        const RECT before = WindowRect();
        Drag(Grip(), {MoveTo(middle), ReleaseAt(middle)});
        EXPECT_EQ(Style(), dsTop);
        EXPECT_EQ(R(WindowRect()), R(before));
        bar_->SetNotDocking(TqbBarDockingStyles{});
    }
    {
        SCOPED_TRACE("Escape ends the drag where the bar is");
        Drag(Grip(), {MoveTo(middle), Key(true, VK_ESCAPE), MoveTo(inTopZone)});
        EXPECT_EQ(Style(), dsNone);
        EXPECT_FALSE(manager_->GetBars()->GetMoving());
        const RECT r = WindowRect();
        EXPECT_TRUE(r.Left < middle.x && middle.x < r.Right && r.Top < middle.y &&
                    middle.y < r.Bottom)
            << R(r);
        LayerTest::Pump();
        EXPECT_EQ(Style(), dsNone);
    }
    {
        SCOPED_TRACE("losing the capture ends the drag like a release");
        const POINT there{200, 300};
        // The loop notices the loss when it next wakes.
        Drag(Grip(), {MoveTo(there), [this] {
                          SetCapture(form_->GetHandle());
                          PostMessageA(form_->GetHandle(), WM_NULL, 0, 0);
                      }});
        EXPECT_FALSE(manager_->GetBars()->GetMoving());
        const RECT r = WindowRect();
        EXPECT_TRUE(r.Left <= there.x && there.x < r.Right) << R(r);
        ReleaseCapture();
    }
}

TEST_F(DragDock, BarFreedDuringTheDragEndsIt) {
    Show(dsTop, 0, 0);
    Drag(Grip(), {MoveTo(POINT{300, 250}),
                  [this] {
                      delete bar_;
                      bar_ = nullptr;
                  },
                  MoveTo(POINT{10, 200})});
    EXPECT_FALSE(manager_->GetBars()->GetMoving());
    EXPECT_EQ(manager_->GetBars()->GetMovingBarControl(), nullptr);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(manager_->GetBars()->GetCount(), 0);
}

TEST_F(DragDock, ToLeftDock) {
    Show(dsTop, 0, 200);
    EXPECT_EQ(R(WindowRect()), "200,0,290,26");
    Drag(POINT{204, 13}, {MoveTo(POINT{10, 200}), ReleaseAt(POINT{10, 200})});
    EXPECT_EQ(Style(), dsLeft);
    EXPECT_EQ(R(WindowRect()), "0,156,27,243");
    TqbDockControl* left = manager_->GetBars()->GetDockControl(dsLeft);
    ASSERT_NE(left, nullptr);
    RECT dock{};
    GetWindowRect(left->GetHandle(), &dock);
    EXPECT_EQ(R(dock), "0,0,27,400");
    EXPECT_EQ(bar_->GetDockingStyle(), dsLeft);
    EXPECT_EQ(styleChanges_, 1);
}

} // namespace

namespace {

// The layout as a toolbar window uses it, through its messages: the same
// form and bar.
using ToolbarWindowLayout = DragDock;

TEST_F(ToolbarWindowLayout, SizingAndWorkArea) {
    Show(dsNone, 0, 0);
    const RECT start = WindowRect();
    const int ncX = bar_->BarNCSizeX(dsNone);
    const int ncY = bar_->BarNCSizeY(dsNone);
    // Three buttons in a row of 69; a right edge 15 pixels in keeps two
    // whole buttons a row, two rows.
    RECT r{start.Left, start.Top, start.Right - 15, start.Bottom};
    SendMessageA(Window(), WM_SIZING, WMSZ_RIGHT, reinterpret_cast<LPARAM>(&r));
    const int buttonWidth = (start.Right - start.Left - ncX) / 3;
    const int buttonHeight = start.Bottom - start.Top - ncY;
    EXPECT_EQ(R(r), R(RECT{start.Left, start.Top, start.Left + 2 * buttonWidth + ncX,
                           start.Top + 2 * buttonHeight + ncY}));
    // A corner changes nothing.
    r = RECT{start.Left - 50, start.Top - 50, start.Right, start.Bottom};
    SendMessageA(Window(), WM_SIZING, WMSZ_TOPLEFT, reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(R(r), R(start));

    // Placed wholly below the work area, it comes back to its bottom edge.
    POINT centre{(start.Left + start.Right) / 2, (start.Top + start.Bottom) / 2};
    const RECT work = GetWorkArea(centre);
    SetWindowPos(Window(), nullptr, start.Left, work.Bottom + 100, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    const RECT moved = WindowRect();
    EXPECT_EQ(moved.Bottom, work.Bottom);
    EXPECT_EQ(moved.Left, start.Left);
    // Partly below it stays.
    SetWindowPos(Window(), nullptr, start.Left, work.Bottom - 10, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(WindowRect().Top, work.Bottom - 10);
}

} // namespace

namespace {

// A docked toolbar window's group separator: 6 pixels, 5 in the flat look.
TEST_F(ToolbarWindowLayout, SeparatorOfTheLook) {
    bar_->GetItemLinks()->GetItem(2)->SetBeginGroup(true);
    Show(dsTop, 0, 0);
    struct Case {
        const char* name;
        TqbBarManagerStyle style;
        int gap;
    };
    const Case cases[] = {
        {"enhanced", bmsEnhanced, 6}, {"flat", bmsFlat, 5}, {"standard", bmsStandard, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager_->SetStyle(c.style);
        LayerTest::Pump();
        const TRect second = bar_->GetItemLinks()->GetItem(1)->GetItemRect();
        const TRect third = bar_->GetItemLinks()->GetItem(2)->GetItemRect();
        ASSERT_FALSE(third.IsEmpty());
        EXPECT_EQ(third.Left - second.Right, c.gap);
    }
}

// The glyphs are designed at 96 pixels per inch: at the screen's scale s a
// docked bar's buttons are s times their size, and each glyph, from the
// image list or a button's own bitmap, is drawn s times as wide and high in
// its colours.
class BarGlyphs : public DragDock {};

TEST_F(BarGlyphs, ButtonsAndGlyphsTakeTheScreensScale) {
    // Each glyph's bottom-left pixel is its transparent one.
    const auto picture = [](TBitmap& b, COLORREF colour, COLORREF clear) {
        b.SetWidth(16);
        b.SetHeight(16);
        b.GetCanvas()->GetBrush()->SetColor(TColor(colour));
        b.GetCanvas()->FillRect(TRect(0, 0, 16, 16));
        b.GetCanvas()->GetBrush()->SetColor(TColor(clear));
        b.GetCanvas()->FillRect(TRect(0, 15, 1, 16));
    };
    TBitmap blueGlyph;
    picture(blueGlyph, RGB(0, 0, 255), RGB(255, 0, 255));
    images_->Clear();
    ASSERT_EQ(images_->AddMasked(&blueGlyph, TColor(RGB(255, 0, 255))), 0);
    auto* own = new TqbBarButton(form_);
    TBitmap red;
    picture(red, RGB(255, 0, 0), RGB(255, 255, 255));
    own->SetGlyph(&red);
    bar_->GetItemLinks()->Add()->SetItem(own);
    Show(dsTop, 0, 0);
    const int s = LayerTest::LayerScale();
    EXPECT_EQ(manager_->GetButtonWidth(), 23 * s);
    EXPECT_EQ(manager_->GetButtonHeight(), 22 * s);
    EXPECT_EQ(manager_->GetGlyphSize(), 16 * s);

    const CapturedImage shot = LayerTest::Capture(form_->GetHandle());
    struct Extent {
        int count = 0;
        int left = 1 << 30;
        int right = -1;
        int top = 1 << 30;
        int bottom = -1;
    };
    const auto extent = [&](COLORREF colour) {
        Extent e;
        for (int y = 0; y < shot.height; ++y) {
            for (int x = 0; x < shot.width; ++x) {
                if (shot.At(x, y) == colour) {
                    ++e.count;
                    e.left = std::min(e.left, x);
                    e.right = std::max(e.right, x + 1);
                    e.top = std::min(e.top, y);
                    e.bottom = std::max(e.bottom, y + 1);
                }
            }
        }
        return e;
    };
    // Three buttons of the list's blue glyph side by side, then the red one.
    const Extent blue = extent(RGB(0, 0, 255));
    EXPECT_EQ(blue.count, 3 * (16 * 16 - 1) * s * s);
    EXPECT_EQ(blue.bottom - blue.top, 16 * s);
    EXPECT_EQ(blue.right - blue.left, 2 * 23 * s + 16 * s);
    const Extent redShown = extent(RGB(255, 0, 0));
    EXPECT_EQ(redShown.count, (16 * 16 - 1) * s * s);
    EXPECT_EQ(redShown.right - redShown.left, 16 * s);
    EXPECT_EQ(redShown.bottom - redShown.top, 16 * s);
    EXPECT_EQ(redShown.top, blue.top);
}

} // namespace
