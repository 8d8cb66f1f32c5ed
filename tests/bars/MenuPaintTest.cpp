// The menu window's pixels (frame, separators, rarely used runs, expand
// button, scroll arrows), personalised menus that open short and expand,
// and the showing animation run by its thread on the virtual clock.

#include "BarsTestSupport.h"

#include "bars/Qbbar_p.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

std::string Rgb(COLORREF c) {
    return std::to_string(GetRValue(c)) + "," + std::to_string(GetGValue(c)) + "," +
           std::to_string(GetBValue(c));
}

std::string SysRgb(int index) {
    return Rgb(GetSysColor(index));
}

// The background of rarely used items.
std::string LightRgb() {
    const int d = qbBarNonrecentlyUsedItemsColorDelta;
    return Rgb(AdjustedSystemColor(COLOR_BTNFACE, d, d, d));
}

RECT ScreenRectOfWindow(HWND hwnd) {
    RECT r{};
    ::GetWindowRect(hwnd, &r);
    return r;
}

// The runs of rows of column x from y0 to y1 whose pixel has that colour,
// as "top-bottom" pairs (bottom inclusive).
std::vector<std::string> Runs(const CapturedImage& image, int x, int y0, int y1, COLORREF colour) {
    std::vector<std::string> runs;
    int start = -1;
    for (int y = y0; y <= y1 + 1; ++y) {
        const bool on = y <= y1 && image.At(x, y) == colour;
        if (on && start < 0) {
            start = y;
        } else if (!on && start >= 0) {
            runs.push_back(std::to_string(start) + "-" + std::to_string(y - 1));
            start = -1;
        }
    }
    return runs;
}

// How many pixels of row y from x0 to x1 have that colour.
int CountInRow(const CapturedImage& image, int y, int x0, int x1, COLORREF colour) {
    int n = 0;
    for (int x = x0; x <= x1; ++x) {
        n += image.At(x, y) == colour ? 1 : 0;
    }
    return n;
}

// ---------------------------------------------------------------------------
// Painting

TEST_F(BarsMenu, Paint) {
    manager_->SetStyle(bmsEnhanced);
    manager_->SetMenusShowRecentItemsFirst(false);
    AddButtons(3);
    links_->GetItem(1)->SetBeginGroup(true);
    TqbBarSubMenuControl* menu = OpenAt(POINT{50, 40});
    HWND hwnd = menu->GetHandle();
    const int r = menu->GetTextHeight();
    const RECT w = ScreenRectOfWindow(hwnd);
    const int W = w.Right - w.Left;
    const int H = w.Bottom - w.Top;
    // Three rows, a separator of 10, 2 above the first row and 4 in all
    // for the frame and the bottom margin.
    EXPECT_EQ(H, 2 + 3 * r + 10 + 4);

    // The frame: a one-pixel column and row of button face on the left and
    // top, a raised outer edge on the right and bottom.
    const CapturedImage frame = LayerTest::CaptureFrame(hwnd);
    EXPECT_EQ(Rgb(frame.At(0, H / 2)), SysRgb(COLOR_BTNFACE));
    EXPECT_EQ(Rgb(frame.At(W / 2, 0)), SysRgb(COLOR_BTNFACE));
    EXPECT_EQ(Rgb(frame.At(W - 1, H / 2)), SysRgb(COLOR_3DDKSHADOW));
    EXPECT_EQ(Rgb(frame.At(W / 2, H - 1)), SysRgb(COLOR_3DDKSHADOW));

    // Inside: a raised inner edge, then a ring of the toolbar brush.
    const CapturedImage client = LayerTest::Capture(hwnd);
    const int cw = client.width;
    const int ch = client.height;
    EXPECT_EQ(cw, W - 2);
    EXPECT_EQ(Rgb(client.At(0, ch / 2)), SysRgb(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(Rgb(client.At(cw / 2, 0)), SysRgb(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(Rgb(client.At(cw - 1, ch / 2)), SysRgb(COLOR_BTNSHADOW));
    EXPECT_EQ(Rgb(client.At(cw / 2, ch - 1)), SysRgb(COLOR_BTNSHADOW));
    EXPECT_EQ(Rgb(client.At(1, ch / 2)), SysRgb(COLOR_BTNFACE));

    // The separator: an etched line across the band's middle between the
    // manager's indents, button face around it.
    const TRect second = links_->GetItem(1)->GetItemRect();
    EXPECT_EQ(second.Top, 2 + r + 10);
    const int line = second.Top - 10 + 4;
    const int indent = manager_->GetSeparatorIndent();
    EXPECT_EQ(Rgb(client.At(cw / 2, line)), SysRgb(COLOR_BTNSHADOW));
    EXPECT_EQ(Rgb(client.At(cw / 2, line + 1)), SysRgb(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(Rgb(client.At(cw / 2, line - 1)), SysRgb(COLOR_BTNFACE));
    EXPECT_EQ(Rgb(client.At(cw / 2, line + 2)), SysRgb(COLOR_BTNFACE));
    EXPECT_EQ(Rgb(client.At(2 + indent - 1, line)), SysRgb(COLOR_BTNFACE));
    EXPECT_EQ(Rgb(client.At(cw - 2 - indent, line)), SysRgb(COLOR_BTNFACE));
    // The space below the last row down to the frame is the items' colour.
    EXPECT_EQ(Rgb(client.At(cw / 2, ch - 3)), SysRgb(COLOR_BTNFACE));
}

TEST_F(BarsMenu, PaintSideBar) {
    // The owner paints the side bar; the items stand right of it.
    auto* popup = new TqbBarPopupMenu(form_);
    popup->SetBarSize(20);
    std::vector<TRect> painted;
    popup->OnPaintBar = [&painted](TObject*, TCanvas* canvas, const TRect& r) {
        painted.push_back(r);
        RECT fill = r;
        HBRUSH red = CreateSolidBrush(RGB(200, 0, 0));
        FillRect(canvas->GetHandle(), &fill, red);
        DeleteObject(red);
    };
    for (const char* caption : {"One", "Two"}) {
        auto* button = new TqbBarButton(form_);
        button->SetCaption(caption);
        popup->GetItemLinks()->Add()->SetItem(button);
    }
    auto* menu = dynamic_cast<TqbBarSubMenuControl*>(popup->GetItemLinks()->CreateBarControl());
    ASSERT_NE(menu, nullptr);
    qbBarShowMenuAt(menu, TPoint(60, 60), 0, 0, false);
    LayerTest::Pump();
    const CapturedImage client = LayerTest::Capture(menu->GetHandle());
    ASSERT_FALSE(painted.empty());
    EXPECT_EQ(painted.back().Left, 2);
    EXPECT_EQ(painted.back().Right, 22);
    EXPECT_EQ(painted.back().Top, 2);
    EXPECT_EQ(painted.back().Bottom, client.height - 2);
    EXPECT_EQ(Rgb(client.At(12, client.height / 2)), Rgb(RGB(200, 0, 0)));
    const TRect one = popup->GetItemLinks()->GetItem(0)->GetItemRect();
    EXPECT_EQ(one.Left, 22);
    EXPECT_EQ(one.Right, client.width - 2);
    const int widest = std::max(popup->GetItemLinks()->GetItem(0)->GetControl()->GetRealWidth(),
                                popup->GetItemLinks()->GetItem(1)->GetControl()->GetRealWidth());
    EXPECT_EQ(client.width + 2, widest + 20 + 6);
    menu->Hide();
    LayerTest::Pump();
}

TEST_F(BarsMenu, PaintTearOffCaption) {
    // The caption band above a detachable menu's items: the inactive
    // caption colour, the active one under the cursor, inside a raised edge
    // and a ring of button face.
    ASSERT_NE(SysRgb(COLOR_ACTIVECAPTION), SysRgb(COLOR_INACTIVECAPTION));
    MakeEditDetachable();
    Click(CentreOf(BarLink(1)));
    TqbBarSubMenuControl* menu = MenuOf(edit_);
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->Detachable());
    HWND hwnd = menu->GetHandle();
    EXPECT_EQ(edit_->GetItemLinks()->GetItem(0)->GetItemRect().Top, 0)
        << "the items start right below the caption area";
    const TRect caption = menu->DetachCaptionRect();
    const int x = (caption.Left + caption.Right) / 2;
    const int y = (caption.Top + caption.Bottom) / 2;
    CapturedImage frame = LayerTest::CaptureFrame(hwnd);
    EXPECT_EQ(Rgb(frame.At(x, y)), SysRgb(COLOR_INACTIVECAPTION));
    EXPECT_EQ(Rgb(frame.At(x, caption.Top - 1)), SysRgb(COLOR_BTNFACE));
    EXPECT_EQ(Rgb(frame.At(x, 1)), SysRgb(COLOR_BTNHIGHLIGHT)) << "the raised inner edge";
    EXPECT_EQ(Rgb(frame.At(x, 0)), SysRgb(COLOR_BTNFACE));

    const RECT w = ScreenRectOfWindow(hwnd);
    MoveTo(POINT{w.Left + x, w.Top + y});
    ASSERT_TRUE(menu->GetDetachCaptionSelected());
    frame = LayerTest::CaptureFrame(hwnd);
    EXPECT_EQ(Rgb(frame.At(x, y)), SysRgb(COLOR_ACTIVECAPTION));
    MoveTo(CentreOf(edit_->GetItemLinks()->GetItem(0)));
    frame = LayerTest::CaptureFrame(hwnd);
    EXPECT_EQ(Rgb(frame.At(x, y)), SysRgb(COLOR_INACTIVECAPTION));
}

TEST_F(BarsMenu, PaintFlat) {
    manager_->SetStyle(bmsFlat);
    AddButtons(2);
    links_->GetItem(1)->SetBeginGroup(true);
    TqbBarSubMenuControl* menu = OpenAt(POINT{50, 40});
    HWND hwnd = menu->GetHandle();
    const RECT w = ScreenRectOfWindow(hwnd);
    const int W = w.Right - w.Left;
    const int r = menu->GetTextHeight();
    EXPECT_EQ(r, menu->GetCanvas()->TextHeight("0") + 6 + 1) << "the flat row is one pixel higher";
    EXPECT_EQ(menu->GetNormalItemHeight(), 20);
    // A flat menu button is two pixels higher than the row; 1 above the
    // first row, a separator of 5, 1 below the last, 2 for the frame and 2
    // for the shadow.
    const int item = links_->GetItem(0)->GetControl()->GetRealHeight();
    EXPECT_EQ(item, r + 2);
    EXPECT_EQ(w.Bottom - w.Top, 1 + 2 * item + 5 + 5);
    const CapturedImage frame = LayerTest::CaptureFrame(hwnd);
    EXPECT_EQ(Rgb(frame.At(0, 10)), SysRgb(COLOR_BTNTEXT));
    EXPECT_EQ(Rgb(frame.At(W - 3, 10)), SysRgb(COLOR_BTNTEXT)) << "the frame left of the shadow";
    const CapturedImage client = LayerTest::Capture(hwnd);
    EXPECT_EQ(Rgb(client.At(0, 10)), SysRgb(COLOR_WINDOW));
    EXPECT_EQ(Rgb(client.At(client.width / 2, 0)), SysRgb(COLOR_WINDOW));

    // The flat separator: the glyph column in the flat toolbar colour, a
    // one-pixel shadow line across the band's middle from the text area on.
    TqbBarItemControl* second = links_->GetItem(1)->GetControl();
    const TRect band = second->SeparatorRect;
    ASSERT_EQ(band.Bottom - band.Top, 5);
    EXPECT_EQ(band.Bottom, links_->GetItem(1)->GetItemRect().Top);
    const int textLeft = band.Left + second->GetTextAreaOffset();
    const int middle = band.Top + 2;
    const int indent = manager_->GetSeparatorIndent();
    EXPECT_EQ(Rgb(client.At(textLeft + indent + 2, middle)), SysRgb(COLOR_BTNSHADOW));
    EXPECT_EQ(Rgb(client.At(band.Right - 1, middle)), SysRgb(COLOR_BTNSHADOW));
    EXPECT_EQ(Rgb(client.At(textLeft + indent + 2, middle - 1)), SysRgb(COLOR_WINDOW));
    EXPECT_EQ(Rgb(client.At(textLeft + indent - 1, middle)), SysRgb(COLOR_WINDOW));
    LOGBRUSH flatBrush{};
    ASSERT_NE(GetObjectA(manager_->GetFlatToolbarsBrush(), sizeof flatBrush, &flatBrush), 0);
    EXPECT_EQ(Rgb(client.At(band.Left + 1, middle)), Rgb(flatBrush.lbColor));
}

// A personalised manager, and four items of which the second and the
// fourth are not among the recently used ones.
void MakePersonalised(TqbBarManager* manager, TqbBarItemLinks* links) {
    manager->SetStyle(bmsEnhanced);
    manager->SetMenusShowRecentItemsFirst(true);
    links->GetItem(1)->SetMostRecentlyUsed(false);
    links->GetItem(3)->SetMostRecentlyUsed(false);
}

// The captions of the visible items.
std::string Visible(TqbBarItemLinks* links) {
    std::string s;
    for (int i = 0; i < links->GetVisibleItemCount(); ++i) {
        s += (i > 0 ? "," : "") + links->GetVisibleItem(i)->GetItem()->GetCaption().std_str();
    }
    return s;
}

POINT MarkCentre(TqbBarSubMenuControl* menu) {
    const TRect m = menu->MarkRect();
    POINT p{(m.Left + m.Right) / 2, (m.Top + m.Bottom) / 2};
    ::ClientToScreen(menu->GetHandle(), &p);
    return p;
}

TEST_F(BarsMenu, PaintRarelyUsedRunsAndExpandButton) {
    AddButtons(4);
    MakePersonalised(manager_, links_.get());
    TqbBarSubMenuControl* menu = OpenAt(POINT{50, 40});
    ASSERT_EQ(Visible(links_.get()), "Item 1,Item 3");
    ASSERT_TRUE(menu->MarkExists());
    const int r = menu->GetTextHeight();
    const RECT w = ScreenRectOfWindow(menu->GetHandle());
    EXPECT_EQ(w.Bottom - w.Top, 2 + 2 * r + r + 4) << "a row for the expand button";

    // The expand button: two chevrons one below the other, symmetric.
    CapturedImage client = LayerTest::Capture(menu->GetHandle());
    const TRect mark = menu->MarkRect();
    EXPECT_EQ(mark.Bottom, client.height - 2);
    EXPECT_EQ(mark.Bottom - mark.Top, menu->GetMarkHeight());
    const COLORREF text = GetSysColor(COLOR_BTNTEXT);
    int glyphLeft = mark.Right;
    int glyphRight = mark.Left;
    for (int y = mark.Top; y < mark.Bottom; ++y) {
        for (int x = mark.Left; x < mark.Right; ++x) {
            if (client.At(x, y) == text) {
                glyphLeft = std::min(glyphLeft, x);
                glyphRight = std::max(glyphRight, x);
            }
        }
    }
    ASSERT_LT(glyphLeft, glyphRight);
    const int centre = (glyphLeft + glyphRight) / 2;
    EXPECT_EQ(Runs(client, centre, mark.Top, mark.Bottom - 1, text).size(), 2u) << "two chevrons";
    EXPECT_EQ(Runs(client, glyphLeft, mark.Top, mark.Bottom - 1, text),
              Runs(client, glyphRight, mark.Top, mark.Bottom - 1, text));
    EXPECT_EQ(Rgb(client.At(mark.Left, mark.Top)), SysRgb(COLOR_BTNFACE));

    // Selected, it is raised and filled with the light brush.
    MoveTo(MarkCentre(menu));
    ASSERT_EQ(menu->GetMarkState(), msSelected);
    client = LayerTest::Capture(menu->GetHandle());
    EXPECT_EQ(Rgb(client.At(mark.Left, mark.Top + 2)), SysRgb(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(Rgb(client.At(mark.Right - 1, mark.Top + 2)), SysRgb(COLOR_BTNSHADOW));
    EXPECT_EQ(Rgb(client.At(mark.Left + 1, mark.Top + 1)), LightRgb());

    // Expanded: each rarely used item stands in a sunken band of the light
    // brush, a shadow line above it and a highlight line above the recent
    // item after it.
    menu->ExpandMenu();
    LayerTest::Pump();
    menu = Menu();
    ASSERT_EQ(Visible(links_.get()), "Item 1,Item 2,Item 3,Item 4");
    EXPECT_FALSE(menu->MarkExists());
    const RECT expanded = ScreenRectOfWindow(menu->GetHandle());
    EXPECT_EQ(expanded.Left, w.Left);
    EXPECT_EQ(expanded.Top, w.Top);
    EXPECT_EQ(expanded.Bottom - expanded.Top, 2 + 4 * r + 3 + 4) << "three boundaries";
    client = LayerTest::Capture(menu->GetHandle());
    const TRect one = links_->GetItem(0)->GetItemRect();
    const TRect two = links_->GetItem(1)->GetItemRect();
    const TRect three = links_->GetItem(2)->GetItemRect();
    const TRect four = links_->GetItem(3)->GetItemRect();
    EXPECT_EQ(two.Top, one.Bottom + 1);
    EXPECT_EQ(three.Top, two.Bottom + 1);
    const int mid = (two.Left + two.Right) / 2;
    EXPECT_EQ(Rgb(client.At(mid, two.Top - 1)), SysRgb(COLOR_BTNSHADOW));
    EXPECT_EQ(Rgb(client.At(mid, three.Top - 1)), SysRgb(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(Rgb(client.At(mid, four.Top - 1)), SysRgb(COLOR_BTNSHADOW));
    for (const TRect& run : {two, four}) {
        const int y = (run.Top + run.Bottom) / 2;
        EXPECT_EQ(Rgb(client.At(run.Left - 1, y)), LightRgb());
        EXPECT_EQ(Rgb(client.At(run.Right, y)), LightRgb());
        EXPECT_EQ(Rgb(client.At(run.Right + 1, y)), LightRgb());
    }
    const int y1 = (one.Top + one.Bottom) / 2;
    EXPECT_EQ(Rgb(client.At(one.Right, y1)), SysRgb(COLOR_BTNFACE)) << "recent: no band";
    // The last item is rarely used: the band goes down to the frame.
    EXPECT_EQ(Rgb(client.At(mid, client.height - 2)), LightRgb());
}

TEST_F(BarsMenu, PaintScrollArrows) {
    manager_->SetStyle(bmsEnhanced);
    LayerTest::SetWorkArea(RECT{0, 0, 800, 200});
    AddButtons(30);
    TqbBarSubMenuControl* menu = OpenAt(POINT{100, 0});
    ASSERT_TRUE(menu->DownArrowExists());
    const COLORREF text = GetSysColor(COLOR_BTNTEXT);

    // The arrow's triangle on the last fitting row, widest at its top, with
    // no caption there.
    auto triangleRows = [&](const CapturedImage& image, const TRect& row) {
        std::vector<int> widths;
        for (int y = row.Top; y < row.Bottom; ++y) {
            const int n = CountInRow(image, y, row.Left, row.Right - 1, text);
            if (n > 0) {
                widths.push_back(n);
            }
        }
        return widths;
    };
    CapturedImage client = LayerTest::Capture(menu->GetHandle());
    const int fitting = menu->GetMaxVisibleCount();
    TRect downRow = links_->GetVisibleItem(fitting - 1)->GetItemRect();
    downRow.Bottom = client.height - 2;
    std::vector<int> down = triangleRows(client, downRow);
    ASSERT_GE(down.size(), 2u);
    for (size_t i = 1; i < down.size(); ++i) {
        EXPECT_EQ(down[i], down[i - 1] - 2) << "pointing down";
    }
    EXPECT_EQ(down.back(), 1);

    // Scrolled, the up arrow takes the top index's row and points up.
    menu->SetTopIndex(3);
    LayerTest::Pump();
    client = LayerTest::Capture(menu->GetHandle());
    const TRect upRow = links_->GetVisibleItem(3)->GetItemRect();
    std::vector<int> up = triangleRows(client, upRow);
    ASSERT_GE(up.size(), 2u);
    EXPECT_EQ(up.front(), 1);
    for (size_t i = 1; i < up.size(); ++i) {
        EXPECT_EQ(up[i], up[i - 1] + 2) << "pointing up";
    }
    EXPECT_EQ(up, std::vector<int>(down.rbegin(), down.rend()));
}

// ---------------------------------------------------------------------------
// Personalised menus

TEST_F(BarsMenu, Personalised) {
    AddButtons(4);
    MakePersonalised(manager_, links_.get());

    // Short: the recently used items and the expand button; left alone for
    // four seconds it expands where it opened.
    TqbBarSubMenuControl* menu = OpenAt(POINT{50, 40});
    EXPECT_EQ(links_->GetMostRecentItemCount(), 2);
    EXPECT_EQ(Visible(links_.get()), "Item 1,Item 3");
    EXPECT_TRUE(menu->MarkExists());
    EXPECT_FALSE(qbBarMenusExpanded());
    const RECT opened = ScreenRectOfWindow(menu->GetHandle());
    Wait(3990);
    EXPECT_EQ(Visible(links_.get()), "Item 1,Item 3");
    Wait(10);
    EXPECT_EQ(Visible(links_.get()), "Item 1,Item 2,Item 3,Item 4");
    EXPECT_TRUE(qbBarMenusExpanded());
    ASSERT_EQ(Menu(), menu) << "the same menu, shown again";
    EXPECT_FALSE(menu->MarkExists());
    EXPECT_EQ(ScreenRectOfWindow(menu->GetHandle()).Top, opened.Top);

    // A new menu mode opens short again.
    CloseMenu();
    menu = OpenAt(POINT{50, 40});
    EXPECT_FALSE(qbBarMenusExpanded());
    EXPECT_EQ(Visible(links_.get()), "Item 1,Item 3");

    // A selection turns the pending expansion into a later highlight of the
    // expand button.
    Wait(1000);
    MoveTo(CentreOf(links_->GetItem(0)));
    ASSERT_EQ(menu->GetSelectedItem(), links_->GetItem(0)->GetControl());
    Wait(3000);
    EXPECT_EQ(menu->GetMarkState(), msNone);
    EXPECT_EQ(Visible(links_.get()), "Item 1,Item 3") << "four seconds after opening";
    Wait(1000);
    EXPECT_EQ(menu->GetMarkState(), msSelected) << "four seconds after the selection";
    Wait(5000);
    EXPECT_EQ(Visible(links_.get()), "Item 1,Item 3") << "only highlighted";

    // Resting on the button for a second expands the menu.
    MoveTo(CentreOf(links_->GetItem(0)));
    EXPECT_EQ(menu->GetMarkState(), msNone);
    MoveTo(MarkCentre(menu));
    EXPECT_EQ(menu->GetMarkState(), msSelected);
    Wait(990);
    EXPECT_EQ(Visible(links_.get()), "Item 1,Item 3");
    Wait(10);
    EXPECT_EQ(Visible(links_.get()), "Item 1,Item 2,Item 3,Item 4");

    // Ctrl+Down expands at once; a second menu opened while menu mode lasts
    // opens expanded.
    CloseMenu();
    menu = OpenAt(POINT{50, 40});
    ASSERT_EQ(Visible(links_.get()), "Item 1,Item 3");
    // Moved meanwhile, it expands where it first opened.
    const RECT before = ScreenRectOfWindow(menu->GetHandle());
    menu->SetBounds(300, 200, before.Right - before.Left, before.Bottom - before.Top);
    Key(true, VK_CONTROL);
    Tap(VK_DOWN);
    Key(false, VK_CONTROL);
    EXPECT_EQ(Visible(links_.get()), "Item 1,Item 2,Item 3,Item 4");
    const RECT after = ScreenRectOfWindow(menu->GetHandle());
    EXPECT_EQ(after.Left, before.Left);
    EXPECT_EQ(after.Top, before.Top);
    TqbBarItemLinks other(manager_, nullptr);
    for (int i = 0; i < 3; ++i) {
        auto* button = new TqbBarButton(form_);
        button->SetCaption(("Other " + std::to_string(i + 1)).c_str());
        other.Add()->SetItem(button);
    }
    other.GetItem(2)->SetMostRecentlyUsed(false);
    auto* second = dynamic_cast<TqbBarSubMenuControl*>(other.CreateBarControl());
    ASSERT_NE(second, nullptr);
    qbBarShowMenuAt(second, TPoint(250, 40), 0, 0, false);
    LayerTest::Pump();
    EXPECT_EQ(other.GetVisibleItemCount(), 3);
    EXPECT_FALSE(second->MarkExists());
    second->Hide();
    LayerTest::Pump();
}

TEST_F(BarsMenu, PersonalisedHint) {
    AddButtons(4);
    MakePersonalised(manager_, links_.get());
    manager_->SetShowFullMenusAfterDelay(false);
    manager_->SetShowHint(true);
    TqbBarSubMenuControl* menu = OpenAt(POINT{50, 40});
    MoveTo(MarkCentre(menu));
    EXPECT_EQ(menu->GetMarkState(), msSelected);
    Wait(1000);
    AnsiString text;
    ASSERT_TRUE(qbBarHintShowing(&text, nullptr));
    EXPECT_EQ(text, AnsiString("Expand (Ctrl-Down)"));
    Wait(4000);
    EXPECT_EQ(Visible(links_.get()), "Item 1,Item 3") << "no timer expands it";
    MoveTo(CentreOf(links_->GetItem(0)));
    EXPECT_EQ(menu->GetMarkState(), msNone);
    EXPECT_FALSE(qbBarHintShowing(nullptr, nullptr));
}

// ---------------------------------------------------------------------------
// Animation

// Runs the animation to its end, one tick of the virtual clock after each
// frame the thread drew; `atFrame` sees the window after each frame.
void RunAnimation(const std::function<void(int frame)>& atFrame = {}) {
    int seen = 0;
    while (qbBarMenuAnimationRunning()) {
        WaitWhilePumping(
            [&] {
                return !qbBarMenuAnimationRunning() ||
                       (qbBarMenuAnimationFramesDrawn() > seen && qbBarMenuAnimationWaitsForTick());
            },
            20000);
        if (!qbBarMenuAnimationRunning()) {
            break;
        }
        seen = qbBarMenuAnimationFramesDrawn();
        if (atFrame) {
            atFrame(seen);
        }
        LayerTest::Advance(1);
    }
    LayerTest::Pump();
}

struct AnimationCase {
    const char* name;
    TqbBarMenuAnimations kind;
    POINT point;
    int ownerWidth, ownerHeight;
    bool leftward, upward;
};

class BarsMenuAnimation : public BarsMenu, public ::testing::WithParamInterface<AnimationCase> {};

TEST_P(BarsMenuAnimation, Frames) {
    const AnimationCase& c = GetParam();
    LayerTest::SetWorkArea(RECT{0, 0, 800, 600});
    manager_->SetStyle(bmsEnhanced);
    manager_->SetMenuAnimations(c.kind);
    AddButtons(5);
    auto* menu = dynamic_cast<TqbBarSubMenuControl*>(links_->CreateBarControl());
    ASSERT_NE(menu, nullptr);
    qbBarShowMenuAt(menu, TPoint(c.point.x, c.point.y), c.ownerWidth, c.ownerHeight, true);
    ASSERT_TRUE(menu->IsAnimating());
    HWND hwnd = menu->GetHandle();
    std::vector<std::string> firstFrame;
    RunAnimation([&](int frame) {
        if (frame != 1) {
            return;
        }
        // The first frame shows the edge of the menu nearest its owner.
        const CapturedImage image = LayerTest::Capture(hwnd);
        firstFrame.push_back(Rgb(image.At(image.width / 2, 0)));
        firstFrame.push_back(Rgb(image.At(image.width / 2, image.height - 1)));
    });
    EXPECT_FALSE(menu->IsAnimating());
    EXPECT_FALSE(qbBarMenuAnimationThreadExists());
    EXPECT_TRUE(IsWindowVisible(hwnd));

    const RECT final = ScreenRectOfWindow(hwnd);
    RECT clientRect{};
    ::GetClientRect(hwnd, &clientRect);
    const int W = clientRect.Right;
    const int H = clientRect.Bottom;
    const int ncW = (final.Right - final.Left) - W;
    const int ncH = (final.Bottom - final.Top) - H;
    const int d = c.kind == maSlide ? 0 : H - W;
    const int step = c.kind == maSlide ? 17 : 8;
    const int distance = c.kind == maSlide ? H : (d > 0 ? W : H);
    std::vector<TRect> expected;
    for (int n = 1; n <= distance / step; ++n) {
        int fw;
        int fh;
        if (d < 0) {
            fh = n * step;
            fw = -d + n * step;
        } else {
            fw = c.kind == maSlide ? W : n * step;
            fh = d + n * step;
        }
        const int x = c.leftward ? final.Left + W - fw : final.Left;
        const int y = c.upward ? final.Top + H - fh : final.Top;
        expected.push_back(TRect(x, y, x + fw + ncW, y + fh + ncH));
    }
    const std::vector<TRect>& frames = qbBarLastMenuAnimationFrames();
    ASSERT_EQ(frames.size(), expected.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].Left, expected[i].Left) << "frame " << i + 1;
        EXPECT_EQ(frames[i].Top, expected[i].Top) << "frame " << i + 1;
        EXPECT_EQ(frames[i].Right, expected[i].Right) << "frame " << i + 1;
        EXPECT_EQ(frames[i].Bottom, expected[i].Bottom) << "frame " << i + 1;
    }
    ASSERT_EQ(firstFrame.size(), 2u);
    if (c.upward) {
        EXPECT_EQ(firstFrame[0], SysRgb(COLOR_BTNHIGHLIGHT)) << "the menu's top edge";
        EXPECT_NE(firstFrame[1], SysRgb(COLOR_BTNSHADOW));
    } else {
        EXPECT_EQ(firstFrame[1], SysRgb(COLOR_BTNSHADOW)) << "the menu's bottom edge";
        EXPECT_NE(firstFrame[0], SysRgb(COLOR_BTNHIGHLIGHT));
    }
    // Painted normally once it ended.
    const CapturedImage done = LayerTest::Capture(hwnd);
    EXPECT_EQ(Rgb(done.At(0, H / 2)), SysRgb(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(Rgb(done.At(W / 2, H - 1)), SysRgb(COLOR_BTNSHADOW));
}

INSTANTIATE_TEST_SUITE_P(
    BarsMenu, BarsMenuAnimation,
    ::testing::Values(AnimationCase{"SlideDown", maSlide, {100, 100}, 0, 0, false, false},
                      AnimationCase{"SlideLeft", maSlide, {750, 100}, 120, 0, true, false},
                      AnimationCase{"SlideUp", maSlide, {100, 590}, 0, 20, false, true},
                      AnimationCase{"SlideLeftUp", maSlide, {750, 590}, 120, 20, true, true},
                      AnimationCase{"UnfoldDown", maUnfold, {100, 100}, 0, 0, false, false},
                      AnimationCase{"UnfoldLeft", maUnfold, {750, 100}, 120, 0, true, false},
                      AnimationCase{"UnfoldUp", maUnfold, {100, 590}, 0, 20, false, true},
                      AnimationCase{"UnfoldLeftUp", maUnfold, {750, 590}, 120, 20, true, true}),
    [](const ::testing::TestParamInfo<AnimationCase>& info) {
        return std::string(info.param.name);
    });

TEST_F(BarsMenu, Animation) {
    manager_->SetStyle(bmsEnhanced);
    manager_->SetMenuAnimations(maSlide);
    AddButtons(5);
    const POINT at{100, 60};

    // The natural place and size, shown at once without animation.
    manager_->SetMenuAnimations(maNone);
    {
        // The count is the last animation's, which an earlier test may have run.
        const int framesBefore = qbBarMenuAnimationFramesDrawn();
        auto* menu = dynamic_cast<TqbBarSubMenuControl*>(links_->CreateBarControl());
        qbBarShowMenuAt(menu, TPoint(at.x, at.y), 0, 0, true);
        EXPECT_FALSE(menu->IsAnimating()) << "maNone";
        EXPECT_TRUE(IsWindowVisible(menu->GetHandle()));
        LayerTest::Pump();
        EXPECT_EQ(qbBarMenuAnimationFramesDrawn(), framesBefore);
    }
    const RECT natural = ScreenRectOfWindow(Menu()->GetHandle());
    CloseMenu();
    manager_->SetMenuAnimations(maSlide);

    // Input during the animation finishes it first: the menu stands whole
    // before the input acts.
    struct Input {
        const char* name;
        std::function<void(TqbBarSubMenuControl*)> send;
    };
    const std::vector<Input> inputs = {
        {"key", [this](TqbBarSubMenuControl*) { Tap(VK_DOWN); }},
        {"press",
         [](TqbBarSubMenuControl* menu) {
             SendMessageA(menu->GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 5));
         }},
        {"move",
         [this, at](TqbBarSubMenuControl*) {
             MoveTo(POINT{at.x + 20, at.y + 5});
         }},
    };
    for (const Input& input : inputs) {
        SCOPED_TRACE(input.name);
        auto* menu = dynamic_cast<TqbBarSubMenuControl*>(links_->CreateBarControl());
        qbBarShowMenuAt(menu, TPoint(at.x, at.y), 0, 0, true);
        ASSERT_TRUE(menu->IsAnimating());
        WaitWhilePumping([] { return qbBarMenuAnimationFramesDrawn() >= 1; }, 20000);
        input.send(menu);
        LayerTest::Pump();
        EXPECT_FALSE(qbBarMenuAnimationRunning());
        EXPECT_FALSE(qbBarMenuAnimationThreadExists());
        const RECT r = ScreenRectOfWindow(menu->GetHandle());
        EXPECT_EQ(r.Top, natural.Top);
        EXPECT_EQ(r.Bottom, natural.Bottom);
        EXPECT_LT(static_cast<int>(qbBarLastMenuAnimationFrames().size()),
                  (natural.Bottom - natural.Top) / 17);
        CloseMenu();
    }

    // Closing mid-animation leaves no thread and no window.
    {
        auto* menu = dynamic_cast<TqbBarSubMenuControl*>(links_->CreateBarControl());
        qbBarShowMenuAt(menu, TPoint(at.x, at.y), 0, 0, true);
        HWND hwnd = menu->GetHandle();
        WaitWhilePumping([] { return qbBarMenuAnimationFramesDrawn() >= 1; }, 20000);
        menu->Hide();
        EXPECT_FALSE(qbBarMenuAnimationRunning());
        EXPECT_FALSE(qbBarMenuAnimationThreadExists());
        EXPECT_FALSE(IsWindow(hwnd));
        EXPECT_EQ(Menu(), nullptr);
    }

    // One animation at a time: a second menu's animation finishes the
    // first one's, which then stands whole.
    {
        auto* first = dynamic_cast<TqbBarSubMenuControl*>(links_->CreateBarControl());
        qbBarShowMenuAt(first, TPoint(at.x, at.y), 0, 0, true);
        WaitWhilePumping([] { return qbBarMenuAnimationFramesDrawn() >= 1; }, 20000);
        TqbBarItemLinks other(manager_, nullptr);
        for (int i = 0; i < 3; ++i) {
            auto* button = new TqbBarButton(form_);
            button->SetCaption(("Other " + std::to_string(i + 1)).c_str());
            other.Add()->SetItem(button);
        }
        auto* second = dynamic_cast<TqbBarSubMenuControl*>(other.CreateBarControl());
        qbBarShowMenuAt(second, TPoint(at.x + 200, at.y), 0, 0, true);
        EXPECT_FALSE(first->IsAnimating());
        EXPECT_TRUE(second->IsAnimating());
        const RECT r = ScreenRectOfWindow(first->GetHandle());
        EXPECT_EQ(r.Bottom - r.Top, natural.Bottom - natural.Top);
        EXPECT_TRUE(IsWindowVisible(first->GetHandle()));
        second->Hide();
        EXPECT_FALSE(qbBarMenuAnimationThreadExists());
        CloseMenu();
    }

    // A menu without items shows at once.
    TqbBarItemLinks empty(manager_, nullptr);
    auto* menu = dynamic_cast<TqbBarSubMenuControl*>(empty.CreateBarControl());
    qbBarShowMenuAt(menu, TPoint(at.x, at.y), 0, 0, true);
    EXPECT_FALSE(menu->IsAnimating()) << "no items";
    EXPECT_TRUE(IsWindowVisible(menu->GetHandle()));
    const RECT r = ScreenRectOfWindow(menu->GetHandle());
    EXPECT_EQ(r.Right - r.Left, 100 + 6);
    EXPECT_EQ(r.Bottom - r.Top, 2 + menu->GetTextHeight() + 4);
    menu->Hide();
    LayerTest::Pump();
}

} // namespace
