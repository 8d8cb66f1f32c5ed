// The menu window: placement against the work area, scrolling by the
// arrows, the one pending sub-menu delay, keys and the tear-off, through
// raw input on the virtual clock.

#include "BarsTestSupport.h"

#include "bars/Qbbar_p.h"

#include "platform/gui/Forms.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace {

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

const RECT kArea{0, 0, 800, 600};

// Each row opens a menu of `items` against the work area `area`.
const Placement kPlacements[] = {
    {"fits",
     kArea,
     3,
     {100, 100},
     0,
     0,
     [](int, int) { return 100; },
     [](int, int) { return 100; },
     [](int, int H) { return H; },
     false},
    // A sub-menu right of an item 120 wide that does not fit right of it
    // opens on the item's left side.
    {"flips beside the owner",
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
    {"clamps at the right without room left",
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
    {"flips above the owner",
     kArea,
     3,
     {100, 590},
     0,
     20,
     [](int, int) { return 100; },
     [](int, int H) { return 590 - 20 - H; },
     [](int, int H) { return H; },
     false},
    // Too long to fit below, more room below than above: shortened to the
    // work area's bottom, scrolling.
    {"shortens and scrolls",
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
    {"context menu upward",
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
    {"context menu taller than the area",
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
    {"clamps to the area's left",
     RECT{200, 0, 800, 600},
     3,
     {150, 100},
     0,
     0,
     [](int, int) { return 200; },
     [](int, int) { return 100; },
     [](int, int H) { return H; },
     false},
    {"clamps to the area's right",
     RECT{0, 0, 500, 600},
     3,
     {480, 100},
     0,
     0,
     [](int W, int) { return 500 - W; },
     [](int, int) { return 100; },
     [](int, int H) { return H; },
     false},
};

TEST_F(BarsMenu, KeepOnScreen) {
    for (const Placement& c : kPlacements) {
        SCOPED_TRACE(c.name);
        links_->Clear();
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
        CloseMenu();
    }
}

// ---------------------------------------------------------------------------
// Scrolling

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

TEST_F(BarsMenu, OpenAndKeys) {
    // A click on a main-menu item opens its menu at (item left, item bottom).
    const RECT fileRect = ScreenRectOf(BarLink(0));
    Click(CentreOf(BarLink(0)));
    TqbBarSubMenuControl* menu = MenuOf(file_);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(OpenMenus(), "&File");
    RECT r{};
    ::GetWindowRect(menu->GetHandle(), &r);
    EXPECT_EQ(r.Left, fileRect.Left);
    EXPECT_EQ(r.Top, fileRect.Bottom);
    EXPECT_EQ(ActiveBarControl(), menu);
    EXPECT_EQ(Selected(menu), "-");
    EXPECT_EQ(GetFocus(), box_->GetHandle()) << "a menu takes no focus";

    // Down, Up, Tab, End and Home move the selection, round the ends.
    const std::vector<std::pair<UINT, const char*>> steps{
        {VK_DOWN, "&New"}, {VK_DOWN, "&Open"}, {VK_UP, "&New"},  {VK_TAB, "&Open"},
        {VK_END, "&Save"}, {VK_DOWN, "&New"},  {VK_UP, "&Save"}, {VK_HOME, "&New"}};
    for (const auto& [key, expected] : steps) {
        Tap(key);
        EXPECT_EQ(Selected(menu), expected) << "after key " << key;
    }
    // Enter clicks the selected item and closes the chain.
    Tap(VK_DOWN);
    Tap(VK_RETURN);
    EXPECT_EQ(clicked_, std::vector<std::string>{"&Open"});
    EXPECT_EQ(OpenMenus(), "none");
    EXPECT_EQ(ActiveBarControl(), nullptr);
    EXPECT_TRUE(box_->log.empty()) << "keys never reach the focused control";
    EXPECT_EQ(GetFocus(), box_->GetHandle());
}

TEST_F(BarsMenu, EscapeLeftRightAndAlt) {
    Click(CentreOf(BarLink(1)));
    TqbBarSubMenuControl* editMenu = MenuOf(edit_);
    ASSERT_NE(editMenu, nullptr);
    // Right on a sub-item opens its sub-menu beside it.
    Tap(VK_END);
    Tap(VK_UP);
    EXPECT_EQ(Selected(editMenu), "&Insert");
    Tap(VK_RIGHT);
    EXPECT_EQ(OpenMenus(), "&Edit,&Insert");
    TqbBarSubMenuControl* insertMenu = MenuOf(insert_);
    ASSERT_NE(insertMenu, nullptr);
    RECT ir{};
    ::GetWindowRect(insertMenu->GetHandle(), &ir);
    const RECT insertRow = ScreenRectOf(edit_->GetItemLinks()->GetItem(2));
    EXPECT_EQ(ir.Left, insertRow.Right);
    EXPECT_EQ(ir.Top, insertRow.Top - editMenu->GetBorderSize());
    // Escape closes only the sub-menu; Left from a sub-menu too.
    Tap(VK_ESCAPE);
    EXPECT_EQ(OpenMenus(), "&Edit");
    EXPECT_EQ(Selected(editMenu), "&Insert");
    Tap(VK_RIGHT);
    EXPECT_EQ(OpenMenus(), "&Edit,&Insert");
    Tap(VK_LEFT);
    EXPECT_EQ(OpenMenus(), "&Edit");

    // Left and Right in a first-level menu reach the neighbouring menus.
    Tap(VK_HOME);
    Tap(VK_RIGHT);
    EXPECT_EQ(OpenMenus(), "&View");
    Tap(VK_LEFT);
    EXPECT_EQ(OpenMenus(), "&Edit");
    Tap(VK_LEFT);
    EXPECT_EQ(OpenMenus(), "&File");

    // Escape in a first-level menu closes it and ends menu tracking.
    Tap(VK_ESCAPE);
    EXPECT_EQ(OpenMenus(), "none");
    EXPECT_FALSE(bar_->GetControl()->GetMenuTracking());

    // Alt closes the whole chain.
    Click(CentreOf(BarLink(1)));
    Tap(VK_END);
    Tap(VK_RIGHT);
    ASSERT_EQ(OpenMenus(), "&Edit,F&ormat");
    Tap(VK_MENU);
    EXPECT_EQ(OpenMenus(), "none");
    EXPECT_EQ(ActiveBarControl(), nullptr);
    EXPECT_TRUE(clicked_.empty());
    EXPECT_TRUE(box_->log.empty()) << "keys never reach the focused control";
}

// ---------------------------------------------------------------------------
// The sub-menu delay

TEST_F(BarsMenu, SubMenuDelay) {
    Click(CentreOf(BarLink(1)));
    TqbBarSubMenuControl* editMenu = MenuOf(edit_);
    ASSERT_NE(editMenu, nullptr);
    TqbBarItemLink* insertLink = edit_->GetItemLinks()->GetItem(2);
    TqbBarItemLink* formatLink = edit_->GetItemLinks()->GetItem(3);

    // Resting on a sub-item opens its menu after 400 ms, not before.
    MoveTo(CentreOf(insertLink));
    EXPECT_EQ(Selected(editMenu), "&Insert");
    EXPECT_EQ(qbBarPendingSubMenuControl(), insertLink->GetControl());
    LayerTest::Advance(399);
    LayerTest::Pump();
    EXPECT_EQ(OpenMenus(), "&Edit");
    LayerTest::Advance(1);
    LayerTest::Pump();
    EXPECT_EQ(OpenMenus(), "&Edit,&Insert");
    EXPECT_EQ(qbBarPendingSubMenuControl(), nullptr);

    // Moving to a sibling sub-item closes the first menu at once; the
    // sibling is the one pending control and opens 400 ms later.
    MoveTo(CentreOf(formatLink));
    EXPECT_EQ(OpenMenus(), "&Edit");
    EXPECT_EQ(qbBarPendingSubMenuControl(), formatLink->GetControl());
    LayerTest::Advance(399);
    LayerTest::Pump();
    EXPECT_EQ(OpenMenus(), "&Edit");
    LayerTest::Advance(1);
    LayerTest::Pump();
    EXPECT_EQ(OpenMenus(), "&Edit,F&ormat");

    // Into the open sub-menu: its item stays selected in the parent and the
    // sub-menu stays open; so it does over the parent's separator band.
    TqbBarSubMenuControl* formatMenu = MenuOf(format_);
    ASSERT_NE(formatMenu, nullptr);
    MoveTo(CentreOf(format_->GetItemLinks()->GetItem(0)));
    EXPECT_EQ(Selected(formatMenu), "&Bold");
    EXPECT_EQ(Selected(editMenu), "F&ormat");
    LayerTest::Advance(1000);
    LayerTest::Pump();
    EXPECT_EQ(OpenMenus(), "&Edit,F&ormat");
    const TRect insertRow = insertLink->GetItemRect();
    POINT band{(insertRow.Left + insertRow.Right) / 2, insertRow.Top - 4};
    ::ClientToScreen(editMenu->GetHandle(), &band);
    MoveTo(band);
    EXPECT_EQ(Selected(editMenu), "F&ormat");
    LayerTest::Advance(1000);
    LayerTest::Pump();
    EXPECT_EQ(OpenMenus(), "&Edit,F&ormat");

    // Moving to a plain item leaves the open menu for the delay, then
    // closes it.
    MoveTo(CentreOf(edit_->GetItemLinks()->GetItem(0)));
    EXPECT_EQ(Selected(editMenu), "Cu&t");
    EXPECT_EQ(OpenMenus(), "&Edit,F&ormat");
    EXPECT_EQ(qbBarPendingSubMenuControl(), formatLink->GetControl());
    LayerTest::Advance(400);
    LayerTest::Pump();
    EXPECT_EQ(OpenMenus(), "&Edit");
    EXPECT_EQ(qbBarPendingSubMenuControl(), nullptr);

    // A pending opening dies with the chain: no menu opens afterwards.
    MoveTo(CentreOf(insertLink));
    ASSERT_EQ(qbBarPendingSubMenuControl(), insertLink->GetControl());
    Tap(VK_MENU);
    EXPECT_EQ(OpenMenus(), "none");
    LayerTest::Advance(1000);
    LayerTest::Pump();
    EXPECT_EQ(OpenMenus(), "none");
}

// ---------------------------------------------------------------------------
// Tear-off

TEST_F(BarsMenu, TearOff) {
    MakeEditDetachable();
    {
        SCOPED_TRACE("leaving the area floats the bar under the cursor");
        ASSERT_NE(OpenOnCaption(), nullptr);
        // The caption under the cursor explains itself.
        Wait(1000);
        AnsiString hint;
        RECT hintRect{};
        EXPECT_TRUE(qbBarHintShowing(&hint, &hintRect));
        EXPECT_EQ(hint.std_str(), "Drag to make this menu float");
        // Within 15 pixels of the caption nothing happens yet.
        const POINT near{caption_.x, caption_.y - 15};
        const POINT away{caption_.x + 200, caption_.y + 150};
        const POINT further{caption_.x + 250, caption_.y + 180};
        const int half = GetSmallCaptionHeight() / 2;
        bool floatingDuring = true;
        bool menuDuring = true;
        bool capturedDuring = false;
        RECT first{};
        PressCaption({Move(near), [&] { floatingDuring = Floating(); },
                      [&] { menuDuring = MenuOf(edit_) != nullptr; }, Move(away),
                      [&] {
                          capturedDuring = GetCapture() != nullptr;
                          if (Floating()) {
                              first = WindowRect(detaching_->GetControl());
                          }
                      },
                      Move(further), Release(further)});
        LayerTest::Pump();
        EXPECT_FALSE(floatingDuring) << "inside the threshold area";
        EXPECT_TRUE(menuDuring);
        EXPECT_TRUE(capturedDuring);
        // Leaving the area shows the bar 100 pixels left of the cursor ...
        EXPECT_EQ(first.Left, away.x - 100);
        EXPECT_EQ(first.Top, away.y - half);
        // ... and from then on it moves with the cursor at its horizontal
        // centre, half a small caption height below its top.
        EXPECT_TRUE(Floating());
        const RECT r = WindowRect(detaching_->GetControl());
        EXPECT_EQ(r.Left + (r.Right - r.Left) / 2, further.x);
        EXPECT_EQ(r.Top, further.y - half);
        EXPECT_EQ(GetCapture(), nullptr);
        EXPECT_EQ(OpenMenus(), "none");
        EXPECT_FALSE(qbBarMenuDetaching(manager_));
    }
    CloseAll();
    {
        SCOPED_TRACE("coming back re-opens the menu");
        ASSERT_NE(OpenOnCaption(), nullptr);
        const POINT away{caption_.x + 200, caption_.y + 150};
        bool floatingDuring = false;
        bool menuDuring = true;
        PressCaption({Move(away), [&] { floatingDuring = Floating(); },
                      [&] { menuDuring = MenuOf(edit_) != nullptr; }, Move(caption_)});
        LayerTest::Pump();
        EXPECT_TRUE(floatingDuring);
        EXPECT_FALSE(menuDuring) << "the menu closes once the drag is under way";
        EXPECT_FALSE(Floating());
        EXPECT_EQ(OpenMenus(), "&Edit");
        EXPECT_EQ(GetCapture(), nullptr);
    }
    CloseAll();
    {
        SCOPED_TRACE("Escape cancels");
        ASSERT_NE(OpenOnCaption(), nullptr);
        const POINT away{caption_.x + 200, caption_.y + 150};
        PressCaption({Move(away), Press(VK_ESCAPE)});
        LayerTest::Pump();
        Key(false, VK_ESCAPE);
        EXPECT_FALSE(Floating());
        EXPECT_EQ(OpenMenus(), "&Edit");
        EXPECT_EQ(GetCapture(), nullptr);
        EXPECT_FALSE(qbBarMenuDetaching(manager_));
        EXPECT_TRUE(box_->log.empty());
    }
    CloseAll();
    {
        SCOPED_TRACE("no tear-off from the detaching bar's own toolbar");
        edit_->SetDetachingBar(bar_->GetIndex());
        ASSERT_NE(OpenOnCaption(), nullptr);
        TqbBarSubMenuControl* menu = MenuOf(edit_);
        EXPECT_FALSE(menu->CanDetach());
        PressCaption({});
        EXPECT_EQ(GetCapture(), nullptr);
        EXPECT_EQ(OpenMenus(), "&Edit");
        EXPECT_TRUE(bar_->GetVisible());
    }
    CloseAll();
}

// ---------------------------------------------------------------------------
// Clicks outside

// A left release outside closes a chain opened from a bar window but not a
// root popup menu; a press outside closes either.
TEST_F(BarsMenu, ReleaseAndPressOutside) {
    const POINT outside{500, 420};
    Click(CentreOf(BarLink(1)));
    ASSERT_EQ(OpenMenus(), "&Edit");
    Mouse(RawMouseKind::Release, outside, 1);
    EXPECT_EQ(OpenMenus(), "none");
    EXPECT_EQ(ActiveBarControl(), nullptr);

    AddButtons(3);
    OpenAt(POINT{300, 100});
    ASSERT_NE(Menu(), nullptr);
    Mouse(RawMouseKind::Move, outside);
    Mouse(RawMouseKind::Release, outside, 1);
    EXPECT_NE(Menu(), nullptr) << "a root popup stays open on a release";
    Mouse(RawMouseKind::Press, outside, 1);
    EXPECT_EQ(Menu(), nullptr);
    Mouse(RawMouseKind::Release, outside, 1);
}

// A click on a button's arrow while its drop-down menu is open closes the
// menu and does not open it again.
TEST_F(BarsMenu, DropDownArrowClosesItsMenu) {
    auto* popup = new TqbBarPopupMenu(form_);
    for (const char* caption : {"Keep", "Text only"}) {
        auto* entry = new TqbBarButton(form_);
        entry->SetCaption(caption);
        popup->GetItemLinks()->Add()->SetItem(entry);
    }
    int opened = 0;
    popup->OnPopup = [&](TObject*) { ++opened; };
    auto* paste = new TqbBarButton(form_);
    paste->SetCaption("&Paste");
    paste->SetButtonStyle(bsDropDown);
    paste->SetDropDownMenu(popup);
    TqbBar* tools = manager_->GetBars()->Add();
    tools->SetCaption("Tools");
    tools->GetItemLinks()->Add()->SetItem(paste);
    tools->SetRow(1);
    tools->SetDockingStyle(dsTop);
    tools->SetVisible(true);
    LayerTest::Pump();
    const RECT r = ScreenRectOf(tools->GetItemLinks()->GetItem(0));
    const POINT arrow{r.Right - 3, (r.Top + r.Bottom) / 2};

    LayerTest::Advance(1000);
    Mouse(RawMouseKind::Move, arrow);
    Mouse(RawMouseKind::Press, arrow, 1);
    Mouse(RawMouseKind::Release, arrow, 1);
    ASSERT_NE(popup->GetSubMenuControl(), nullptr);
    EXPECT_EQ(opened, 1);
    LayerTest::Advance(1000);
    Mouse(RawMouseKind::Press, arrow, 1);
    Mouse(RawMouseKind::Release, arrow, 1);
    EXPECT_EQ(opened, 1) << "the closing click opened nothing";
    EXPECT_EQ(popup->GetSubMenuControl(), nullptr);
    EXPECT_EQ(ActiveBarControl(), nullptr);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_FALSE(tools->GetControl()->GetIgnoreMouseClick());
    // The next click opens it again.
    LayerTest::Advance(1000);
    Mouse(RawMouseKind::Press, arrow, 1);
    Mouse(RawMouseKind::Release, arrow, 1);
    EXPECT_EQ(opened, 2);
    EXPECT_NE(popup->GetSubMenuControl(), nullptr);
}

// ---------------------------------------------------------------------------
// Container items

// The captions of a collection's links, "|" before a group start.
std::string Captions(TqbBarItemLinks* links) {
    std::string out;
    for (int i = 0; i < links->GetCount(); ++i) {
        TqbBarItemLink* link = links->GetItem(i);
        out += (i == 0 ? "" : ",");
        out += link->GetRawBeginGroup() ? "|" : "";
        out += link->GetItem()->GetCaption().std_str();
    }
    return out;
}

// An open menu shows a container's listed links in the container's place
// and takes them out again when it closes; two links of one list ask it for
// its data once.
TEST_F(BarsMenu, ContainersExpandWhileOpen) {
    AddButtons(1);
    auto* recent = new TqbBarListItem(form_);
    recent->SetCaption("&Recent");
    recent->GetItems()->Add("a.raw");
    recent->GetItems()->Add("b.raw");
    int dataAsked = 0;
    recent->OnGetData = [&](TObject*) { ++dataAsked; };
    links_->Add()->SetItem(recent);
    AddButtons(1);
    links_->Add()->SetItem(recent);
    const std::string closed = Captions(links_.get());
    ASSERT_EQ(closed, "Item 1,&Recent,Item 3,&Recent");

    TqbBarSubMenuControl* menu = OpenAt(POINT{100, 100});
    EXPECT_EQ(Captions(links_.get()), "Item 1,|&1 a.raw,&2 b.raw,Item 3,|&1 a.raw,&2 b.raw");
    EXPECT_EQ(dataAsked, 1);
    EXPECT_EQ(links_->GetVisibleItemCount(), 6);
    // Every listed link shows with a control of the menu.
    for (int i = 0; i < links_->GetVisibleItemCount(); ++i) {
        TqbBarItemControl* control = links_->GetVisibleItem(i)->GetControl();
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->GetParent(), menu);
    }
    // Choosing a listed entry closes the menu; the list is as before.
    Tap(VK_DOWN);
    Tap(VK_DOWN);
    Tap(VK_DOWN);
    EXPECT_EQ(Selected(menu), "&2 b.raw");
    Tap(VK_RETURN);
    EXPECT_EQ(Menu(), nullptr);
    EXPECT_EQ(recent->GetItemIndex(), 1);
    EXPECT_EQ(Captions(links_.get()), closed);
    EXPECT_EQ(links_->GetItem(1)->GetIndex(), 1);

    // Opened again: listed again, asked again.
    OpenAt(POINT{100, 100});
    EXPECT_EQ(Captions(links_.get()), "Item 1,|&1 a.raw,&2 b.raw,Item 3,|&1 a.raw,&2 b.raw");
    EXPECT_EQ(dataAsked, 2);
    CloseMenu();
    EXPECT_EQ(Captions(links_.get()), closed);
}

// ---------------------------------------------------------------------------
// Context keys

// The Apps key on its release and Shift+F10 on its press open the popup
// menu bound to the focused control; F10 with Ctrl as well, or Apps going
// down, opens nothing.
TEST_F(BarsMenu, ContextKeys) {
    auto* popup = new TqbBarPopupMenu(form_);
    auto* entry = new TqbBarButton(form_);
    entry->SetCaption("Cut");
    popup->GetItemLinks()->Add()->SetItem(entry);
    TqbBarPopupMenuLink* link = manager_->GetPopupMenuLinks()->Add();
    link->SetControl(box_);
    link->SetPopupMenu(popup);
    int opened = 0;
    popup->OnPopup = [&](TObject*) { ++opened; };

    struct Case {
        const char* name;
        std::vector<std::pair<bool, UINT>> keys;
        int opens;
    };
    const Case cases[] = {
        {"Shift+F10", {{true, VK_SHIFT}, {true, VK_F10}, {false, VK_F10}, {false, VK_SHIFT}}, 1},
        {"Ctrl+Shift+F10",
         {{true, VK_CONTROL},
          {true, VK_SHIFT},
          {true, VK_F10},
          {false, VK_F10},
          {false, VK_SHIFT},
          {false, VK_CONTROL}},
         0},
        {"Apps goes down", {{true, VK_APPS}}, 0},
        {"Apps comes up", {{false, VK_APPS}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opened = 0;
        bool shown = false;
        bool focusKept = false;
        if (c.opens > 0) {
            // The popup's loop: note the menu, then close it.
            LayerTest::OnModalIdle([&] {
                shown = popup->GetSubMenuControl() != nullptr;
                focusKept = GetFocus() == box_->GetHandle();
                qbBarCloseMenus();
            });
        }
        for (const auto& [down, vk] : c.keys) {
            Key(down, vk);
        }
        EXPECT_EQ(opened, c.opens);
        EXPECT_EQ(shown, c.opens > 0);
        EXPECT_EQ(focusKept, c.opens > 0) << "the open menu leaves the focus where it was";
        EXPECT_EQ(popup->GetSubMenuControl(), nullptr);
        EXPECT_EQ(GetFocus(), box_->GetHandle());
    }
    // The keys that opened a popup never reached the control.
    for (const std::string& seen : box_->log) {
        EXPECT_NE(seen, std::to_string(WM_KEYUP) + " " + std::to_string(VK_APPS));
    }
}

} // namespace
