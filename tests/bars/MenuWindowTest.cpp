// The menu window: placement against the work area, scrolling by the
// arrows, the one pending sub-menu delay, keys and the tear-off, through
// raw input on the virtual clock.

#include "BarsTestSupport.h"

#include "bars/Qbbar_p.h"

#include "platform/gui/Forms.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

RECT WindowRect(TWinControl* control) {
    RECT r{};
    ::GetWindowRect(control->GetHandle(), &r);
    return r;
}

// A form with a manager and a collection of menu links that no bar owns:
// its window is a menu window.
class MenuFixture : public ::testing::Test {
protected:
    void SetUp() override {
        LayerTest::Init();
        Application->CreateForm(form_);
        form_->SetBorderStyle(bsNone);
        form_->SetBounds(0, 0, 400, 300);
        manager_ = new TqbBarManager(form_);
        links_ = std::make_unique<TqbBarItemLinks>(manager_, nullptr);
        form_->Show();
        LayerTest::Pump();
    }

    void TearDown() override {
        CloseMenu();
        links_.reset();
        delete form_;
        LayerTest::Reset();
    }

    void AddButtons(int count, TqbBarItemLinks* links = nullptr) {
        if (links == nullptr) {
            links = links_.get();
        }
        for (int i = 0; i < count; ++i) {
            auto* button = new TqbBarButton(form_);
            const std::string caption = "Item " + std::to_string(links->GetCount() + 1);
            button->SetCaption(caption.c_str());
            button->OnClick = [this, caption](TObject*) { clicked_.push_back(caption); };
            links->Add()->SetItem(button);
        }
    }

    TqbBarSubMenuControl* OpenAt(POINT point, int ownerWidth = 0, int ownerHeight = 0) {
        auto* menu = dynamic_cast<TqbBarSubMenuControl*>(links_->CreateBarControl());
        EXPECT_NE(menu, nullptr);
        qbBarShowMenuAt(menu, TPoint(point.x, point.y), ownerWidth, ownerHeight, false);
        LayerTest::Pump();
        return menu;
    }

    TqbBarSubMenuControl* Menu() const {
        return dynamic_cast<TqbBarSubMenuControl*>(links_->GetBarControl());
    }

    void CloseMenu() {
        qbBarCloseMenus();
        if (TqbBarSubMenuControl* menu = Menu()) {
            menu->Hide();
        }
        LayerTest::Pump();
    }

    void Mouse(RawMouseKind kind, POINT screen, int button = 0) {
        RawMouseInput(kind, screen, button);
        LayerTest::Pump();
    }
    void MoveTo(POINT screen) { Mouse(RawMouseKind::Move, screen); }
    void Key(bool down, UINT vk) {
        RawKeyInput(down, vk);
        LayerTest::Pump();
    }
    void Tap(UINT vk) {
        Key(true, vk);
        Key(false, vk);
    }
    // Steps the virtual clock in pieces so that every timer due fires.
    void Wait(unsigned ms) {
        for (unsigned done = 0; done < ms; done += 10) {
            LayerTest::Advance(std::min(10u, ms - done));
            LayerTest::Pump();
        }
    }

    // The caption of the selected item of a bar window, "-" for none.
    static std::string Selected(TCustomqbBarControl* window) {
        TqbBarItemControl* c = window != nullptr ? window->GetSelectedItem() : nullptr;
        return c == nullptr ? "-" : c->GetItemLink()->GetItem()->GetCaption().std_str();
    }

    // The centre of a link's rectangle on the screen.
    static POINT CentreOf(TqbBarItemLink* link) {
        const TRect r = link->GetItemRect();
        POINT p{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
        ::ClientToScreen(link->GetBarControl()->GetHandle(), &p);
        return p;
    }

    TForm* form_ = nullptr;
    TqbBarManager* manager_ = nullptr;
    std::unique_ptr<TqbBarItemLinks> links_;
    std::vector<std::string> clicked_;
};

// ---------------------------------------------------------------------------
// Keeping the menu on the screen

struct Placement {
    const char* name;
    RECT area;
    int items;
    POINT point;
    int ownerWidth, ownerHeight;
    // Expected from the menu's natural width W and height H.
    std::function<int(int W, int H)> left, top, height;
    bool downArrow;
};

class BarsMenuKeepOnScreen : public MenuFixture, public ::testing::WithParamInterface<Placement> {};

TEST_P(BarsMenuKeepOnScreen, Placement) {
    const Placement& c = GetParam();
    AddButtons(c.items);
    // The natural size, where the menu fits.
    LayerTest::SetWorkArea(RECT{0, 0, 2000, 2000});
    TqbBarSubMenuControl* menu = OpenAt(POINT{10, 10});
    const RECT natural = WindowRect(menu);
    const int W = natural.Right - natural.Left;
    const int H = natural.Bottom - natural.Top;
    CloseMenu();
    ASSERT_EQ(Menu(), nullptr) << "a closed menu frees itself";

    LayerTest::SetWorkArea(c.area);
    menu = OpenAt(c.point, c.ownerWidth, c.ownerHeight);
    const RECT r = WindowRect(menu);
    EXPECT_EQ(r.Left, c.left(W, H));
    EXPECT_EQ(r.Top, c.top(W, H));
    EXPECT_EQ(r.Right - r.Left, W);
    EXPECT_EQ(r.Bottom - r.Top, c.height(W, H));
    EXPECT_EQ(menu->DownArrowExists(), c.downArrow);
    EXPECT_FALSE(menu->UpArrowExists());
}

const RECT kArea{0, 0, 800, 600};

INSTANTIATE_TEST_SUITE_P(
    BarsMenu, BarsMenuKeepOnScreen,
    ::testing::Values(Placement{"Fits",
                                kArea,
                                3,
                                {100, 100},
                                0,
                                0,
                                [](int, int) { return 100; },
                                [](int, int) { return 100; },
                                [](int, int H) { return H; },
                                false},
                      // A sub-menu right of an item 120 wide that does not fit right of
                      // it opens on the item's left side.
                      Placement{"FlipsBesideTheOwner",
                                kArea,
                                3,
                                {750, 100},
                                120,
                                0,
                                [](int W, int) { return 750 - 120 - W; },
                                [](int, int) { return 100; },
                                [](int, int H) { return H; },
                                false},
                      // With no more room left of the owner the menu is pushed back.
                      Placement{"ClampsAtTheRightWithoutRoomLeft",
                                kArea,
                                3,
                                {790, 100},
                                780,
                                0,
                                [](int W, int) { return 800 - W; },
                                [](int, int) { return 100; },
                                [](int, int H) { return H; },
                                false},
                      // Below a toolbar item 20 high near the bottom: above the item.
                      Placement{"FlipsAboveTheOwner",
                                kArea,
                                3,
                                {100, 590},
                                0,
                                20,
                                [](int, int) { return 100; },
                                [](int, int H) { return 590 - 20 - H; },
                                [](int, int H) { return H; },
                                false},
                      // Too long to fit below, more room below than above: shortened
                      // to the work area's bottom, scrolling.
                      Placement{"ShortensAndScrolls",
                                kArea,
                                40,
                                {100, 50},
                                0,
                                20,
                                [](int, int) { return 100; },
                                [](int, int) { return 50; },
                                [](int, int) { return 550; },
                                true},
                      // A context menu near the bottom opens upward from its point.
                      Placement{"ContextMenuUpward",
                                kArea,
                                3,
                                {100, 590},
                                0,
                                0,
                                [](int, int) { return 100; },
                                [](int, int H) { return 590 - H; },
                                [](int, int H) { return H; },
                                false},
                      // A context menu taller than the area starts at its top and scrolls.
                      Placement{"ContextMenuTallerThanTheArea",
                                kArea,
                                40,
                                {100, 300},
                                0,
                                0,
                                [](int, int) { return 100; },
                                [](int, int) { return 0; },
                                [](int, int) { return 600; },
                                true},
                      // The work area's own left and right edges, not the screen's.
                      Placement{"ClampsToTheAreaLeft",
                                RECT{200, 0, 800, 600},
                                3,
                                {150, 100},
                                0,
                                0,
                                [](int, int) { return 200; },
                                [](int, int) { return 100; },
                                [](int, int H) { return H; },
                                false},
                      Placement{"ClampsToTheAreaRight",
                                RECT{0, 0, 500, 600},
                                3,
                                {480, 100},
                                0,
                                0,
                                [](int W, int) { return 500 - W; },
                                [](int, int) { return 100; },
                                [](int, int H) { return H; },
                                false}),
    [](const ::testing::TestParamInfo<Placement>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Scrolling

using BarsMenu = MenuFixture;

TEST_F(BarsMenu, Scroll) {
    LayerTest::SetWorkArea(RECT{0, 0, 800, 400});
    AddButtons(40);
    TqbBarSubMenuControl* menu = OpenAt(POINT{100, 0}, 0, 0);
    ASSERT_TRUE(menu->DownArrowExists());
    const int fitting = menu->GetMaxVisibleCount();
    ASSERT_GT(fitting, 2);
    EXPECT_EQ(menu->VisibleCount(), fitting - 1) << "the down arrow takes a row";

    // Rest the cursor on the down arrow: one item per 80 ms tick.
    TqbBarItemLink* arrowRow = links_->GetVisibleItem(fitting - 1);
    const POINT onArrow = CentreOf(arrowRow);
    MoveTo(onArrow);
    EXPECT_TRUE(menu->IsScrolling());
    EXPECT_EQ(Selected(menu), "-") << "the arrow takes no selection";
    Wait(79);
    EXPECT_EQ(menu->GetTopIndex(), 0);
    Wait(1);
    EXPECT_EQ(menu->GetTopIndex(), 1);
    Wait(80);
    EXPECT_EQ(menu->GetTopIndex(), 2);
    EXPECT_TRUE(menu->UpArrowExists());

    // To the end: the arrow goes, the timer stops and the item under the
    // cursor is selected.
    Wait(80 * 60);
    EXPECT_FALSE(menu->DownArrowExists());
    EXPECT_FALSE(menu->IsScrolling());
    const int top = menu->GetTopIndex();
    EXPECT_EQ(top + menu->GetMaxVisibleCount(), 40) << "the last item shows";
    EXPECT_EQ(Selected(menu), "Item 40");
    const int lastTick = top;
    Wait(400);
    EXPECT_EQ(menu->GetTopIndex(), lastTick) << "no scrolling past the end";

    // Items removed while scrolled pull TopIndex back: no empty space below.
    MoveTo(POINT{600, 380});
    for (int i = 0; i < 5; ++i) {
        delete links_->GetItem(links_->GetCount() - 1);
    }
    LayerTest::Pump();
    EXPECT_LT(menu->GetTopIndex(), lastTick);
    EXPECT_EQ(menu->GetTopIndex() + menu->GetMaxVisibleCount(), 35);
    EXPECT_FALSE(menu->DownArrowExists());

    // The up arrow scrolls back one per tick.
    const int before = menu->GetTopIndex();
    MoveTo(CentreOf(links_->GetVisibleItem(before)));
    Wait(80);
    EXPECT_EQ(menu->GetTopIndex(), before - 1);
}

TEST_F(BarsMenu, KeysScrollTheSelectionIntoView) {
    LayerTest::SetWorkArea(RECT{0, 0, 800, 400});
    AddButtons(40);
    TqbBarSubMenuControl* menu = OpenAt(POINT{100, 0}, 0, 0);
    const int fitting = menu->GetMaxVisibleCount();
    // End selects the last item and scrolls it into view, Home back.
    Tap(VK_END);
    EXPECT_EQ(Selected(menu), "Item 40");
    EXPECT_FALSE(menu->DownArrowExists());
    EXPECT_EQ(menu->GetTopIndex() + menu->GetMaxVisibleCount(), 40);
    Tap(VK_HOME);
    EXPECT_EQ(Selected(menu), "Item 1");
    EXPECT_EQ(menu->GetTopIndex(), 0);
    // Down past the last shown item scrolls by one.
    for (int i = 1; i < fitting; ++i) {
        Tap(VK_DOWN);
    }
    EXPECT_EQ(Selected(menu), "Item " + std::to_string(fitting));
    EXPECT_GT(menu->GetTopIndex(), 0);
    const TRect r = links_->GetVisibleItem(fitting - 1)->GetItemRect();
    EXPECT_GT(r.Bottom, r.Top) << "the selected item is placed";
}

} // namespace
