// Sub-items and list items: the numbered entries a list item makes from its
// strings, its data index both ways, check marks, cycles refused, and the
// links a container lists into a menu's links and takes out again.

#include "BarsTestSupport.h"

#include "bars/Qbbar_p.h"

#include <string>
#include <vector>

namespace {

class BarsSubItem : public ManagerFixture {
protected:
    TqbBarListItem* List(std::initializer_list<const char*> strings) {
        auto* list = new TqbBarListItem(form_.get());
        for (const char* s : strings) {
            list->GetItems()->Add(s);
        }
        return list;
    }

    // The captions of the links, "|" before one that begins a group.
    static std::string Captions(TqbBarItemLinks* links) {
        std::string s;
        for (int i = 0; i < links->GetCount(); ++i) {
            TqbBarItemLink* link = links->GetItem(i);
            s += (i == 0 ? "" : ",");
            s += link->GetRawBeginGroup() ? "|" : "";
            s += link->GetItem()->GetCaption().c_str();
        }
        return s;
    }
};

TEST_F(BarsSubItem, Lists) {
    TqbBarListItem* list = List({"Alpha", "-", "Beta"});
    list->SetCaption("Recent");
    TqbBarItemLinks menu(manager_, nullptr);
    auto* before = new TqbBarButton(form_.get());
    before->SetCaption("Before");
    menu.Add()->SetItem(before);
    TqbBarItemLink* container = menu.Add();
    container->SetItem(list);

    // Listed after the container's link; a separator string starts a group.
    list->AddListedItemLinks(&menu, 2, true, container);
    EXPECT_EQ(Captions(&menu), "Before,Recent,|&1 Alpha,|&2 Beta");
    ASSERT_EQ(list->GetButtonCount(), 2);
    EXPECT_EQ(menu.GetItem(2)->GetRealItemLink(), container);
    EXPECT_TRUE(list->GetButton(0)->GetHint().IsEmpty());
    EXPECT_EQ(list->GetButton(1)->GetTag(), 2);

    // A chosen entry sets ItemIndex to its string and clicks the item once.
    int clicks = 0;
    list->OnClick = [&clicks](TObject*) { ++clicks; };
    list->GetButton(1)->Click();
    EXPECT_EQ(list->GetItemIndex(), 2);
    EXPECT_EQ(list->GetDataIndex(), 1);
    EXPECT_EQ(clicks, 1);

    // Taken out again: only the listed links go.
    list->DeleteListedItemLinks(&menu, 2);
    EXPECT_EQ(Captions(&menu), "Before,Recent");
    // Buttons no longer shown go when the list is cleared.
    list->ClearItemList();
    EXPECT_EQ(list->GetButtonCount(), 0);
}

TEST_F(BarsSubItem, ListsNumbersAndChecks) {
    TqbBarListItem* list = List({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"});
    list->SetItemIndex(0);
    list->SetShowCheck(true);
    TqbBarItemLinks menu(manager_, nullptr);
    list->AddListedItemLinks(&menu, 0, false, nullptr);
    ASSERT_EQ(list->GetButtonCount(), 11);
    // Digits for the first nine, then letters.
    EXPECT_EQ(list->GetButton(8)->GetCaption(), "&9 i");
    EXPECT_EQ(list->GetButton(9)->GetCaption(), "&A j");
    EXPECT_EQ(list->GetButton(10)->GetCaption(), "&B k");
    // The chosen entry is a pressed check button, the others plain.
    EXPECT_EQ(list->GetButton(0)->GetButtonStyle(), bsChecked);
    EXPECT_TRUE(list->GetButton(0)->GetDown());
    EXPECT_EQ(list->GetButton(1)->GetButtonStyle(), bsDefault);
    list->DeleteListedItemLinks(&menu, 0);
    EXPECT_EQ(menu.GetCount(), 0);

    // Without numbers the caption is the display text alone.
    TqbBarListItem* plain = List({"x"});
    plain->SetShowNumbers(false);
    plain->AddListedItemLinks(&menu, 0, false, nullptr);
    EXPECT_EQ(plain->GetButton(0)->GetCaption(), "x");
}

struct DataIndexCase {
    const char* name;
    std::vector<const char*> strings;
    int dataIndex;
    int itemIndex;
};

TEST_F(BarsSubItem, ListsDataIndex) {
    const std::vector<DataIndexCase> cases = {
        {"first real entry", {"-", "a", "b"}, 0, 1},
        {"after a separator", {"a", "-", "b"}, 1, 2},
        {"past the last entry", {"a", "-", "b"}, 2, -1},
        {"far past", {"a", "b"}, 99, -1},
        {"negative", {"-", "a"}, -1, -1},
        {"empty list", {}, 0, -1},
    };
    for (const DataIndexCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto* list = new TqbBarListItem(form_.get());
        for (const char* s : c.strings) {
            list->GetItems()->Add(s);
        }
        list->SetItemIndex(5);
        list->SetDataIndex(c.dataIndex);
        EXPECT_EQ(list->GetItemIndex(), c.itemIndex);
        // Read back, a real entry gives its number, no entry -1.
        EXPECT_EQ(list->GetDataIndex(), c.itemIndex < 0 ? -1 : c.dataIndex);
        delete list;
    }
}

TEST_F(BarsSubItem, ListsFireGetDataFirst) {
    TqbBarListItem* list = List({"old"});
    list->OnGetData = [list](TObject*) {
        list->GetItems()->Clear();
        list->GetItems()->Add("new");
    };
    TqbBarItemLinks menu(manager_, nullptr);
    list->AddListedItemLinks(&menu, 0, true, nullptr);
    EXPECT_EQ(Captions(&menu), "|&1 new");
    list->DeleteListedItemLinks(&menu, 0);
    // Marked for clearing, the next listing makes its buttons afresh.
    list->NeedClearItemList();
    list->GetItems()->Add("more");
    list->AddListedItemLinks(&menu, 0, false, nullptr);
    EXPECT_EQ(Captions(&menu), "|&1 new,&2 more");
}

TEST_F(BarsSubItem, ContainerListsItsVisibleLinks) {
    auto* container = new TqbBarContainerItem(form_.get());
    container->SetCaption("Tools");
    std::vector<TqbBarButton*> buttons;
    for (const char* caption : {"One", "Two", "Three"}) {
        auto* b = new TqbBarButton(form_.get());
        b->SetCaption(caption);
        container->GetItemLinks()->Add()->SetItem(b);
        buttons.push_back(b);
    }
    container->GetItemLinks()->GetItem(1)->SetVisible(false);
    container->GetItemLinks()->GetItem(2)->SetBeginGroup(true);

    TqbBarItemLinks menu(manager_, nullptr);
    TqbBarItemLink* own = menu.Add();
    own->SetItem(container);
    container->AddListedItemLinks(&menu, 1, true, own);
    EXPECT_EQ(Captions(&menu), "Tools,|One,|Three");
    // Its own list is never listed into itself.
    container->AddListedItemLinks(container->GetItemLinks(), 0, false, nullptr);
    EXPECT_EQ(container->GetItemLinks()->GetCount(), 3);

    container->DeleteListedItemLinks(&menu, 1);
    EXPECT_EQ(Captions(&menu), "Tools");
}

TEST_F(BarsSubItem, RecursiveSubItemsRefused) {
    auto* a = new TqbBarSubItem(form_.get());
    auto* b = new TqbBarSubItem(form_.get());
    auto* c = new TqbBarSubItem(form_.get());
    b->GetItemLinks()->Add()->SetItem(c);
    c->GetItemLinks()->Add()->SetItem(a);
    EXPECT_FALSE(a->CanContainItem(a));
    // a inside c inside b: b may not go into a, at any depth.
    EXPECT_FALSE(a->CanContainItem(b));
    EXPECT_FALSE(a->CanContainItem(c));
    EXPECT_TRUE(b->CanContainItem(new TqbBarButton(form_.get())));
    EXPECT_THROW(a->GetItemLinks()->Add()->SetItem(b), Exception);
    EXPECT_EQ(a->GetItemLinks()->GetItem(0)->GetItem(), nullptr);
}

TEST_F(BarsSubItem, SizesAndDetachingBar) {
    auto* sub = new TqbBarSubItem(form_.get());
    sub->SetBarSize(-5);
    EXPECT_EQ(sub->GetBarSize(), 0);
    for (const char* caption : {"A", "B", "C"}) {
        manager_->GetBars()->Add()->SetCaption(caption);
    }
    sub->SetDetachingBar(99);
    EXPECT_EQ(sub->GetDetachingBarIndex(), -1);
    sub->SetDetachingBar(1);
    EXPECT_EQ(sub->GetDetachingBarIndex(), 1);
    EXPECT_EQ(sub->GetDetachingBar()->GetCaption(), "B");
    // The bar's end clears the reference.
    delete manager_->GetBars()->GetItem(1);
    EXPECT_EQ(sub->GetDetachingBar(), nullptr);
    EXPECT_EQ(sub->GetDetachingBarIndex(), -1);
}

} // namespace

// ---------------------------------------------------------------------------
// Sub-items, containers and drop-down buttons on bars and in menus

namespace {

class BarsSubItemMenus : public BarsMenu {
protected:
    // Visible captions of a menu's links, "|" before a group start.
    static std::string Shown(TqbBarSubMenuControl* menu) {
        std::string s;
        TqbBarItemLinks* links = menu->GetItemLinks();
        for (int i = 0; i < links->GetVisibleItemCount(); ++i) {
            TqbBarItemLink* link = links->GetVisibleItem(i);
            s += (i == 0 ? "" : ",");
            s += link->GetBeginGroup() ? "|" : "";
            s += GetTextOf(link->GetItem()->GetCaption()).std_str();
        }
        return s;
    }

    TqbBar* AddToolbar(const char* caption) {
        TqbBar* bar = manager_->GetBars()->Add();
        bar->SetCaption(caption);
        bar->SetRow(1);
        bar->SetDockingStyle(dsTop);
        return bar;
    }
};

TEST_F(BarsSubItemMenus, ContainerExpandsIntoTheMenuAndLeavesOnClose) {
    auto* recent = new TqbBarListItem(form_);
    recent->SetCaption("&Recent");
    recent->GetItems()->Add("a.raw");
    recent->GetItems()->Add("b.raw");
    int clicks = 0;
    recent->OnClick = [&clicks](TObject*) { ++clicks; };
    TqbBarItemLink* link = file_->GetItemLinks()->Add();
    link->SetItem(recent);
    link->SetBeginGroup(true);
    const int own = file_->GetItemLinks()->GetCount();

    Click(CentreOf(BarLink(0)));
    TqbBarSubMenuControl* menu = MenuOf(file_);
    ASSERT_NE(menu, nullptr);
    // In place of the list's own link, its entries, starting the group.
    EXPECT_EQ(Shown(menu), "New,Open,Save,|1 a.raw,2 b.raw");

    // Choosing an entry: its index, one click of the list item, menus shut.
    Click(CentreOf(menu->GetItemLinks()->GetVisibleItem(4)));
    EXPECT_EQ(recent->GetItemIndex(), 1);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(OpenMenus(), "none");
    // The entries left the links with the menu.
    EXPECT_EQ(file_->GetItemLinks()->GetCount(), own);
}

TEST_F(BarsSubItemMenus, ListItemOnAToolbarOpensItsEntries) {
    auto* recent = new TqbBarListItem(form_);
    recent->SetCaption("&Recent");
    for (const char* s : {"one", "-", "two"}) {
        recent->GetItems()->Add(s);
    }
    TqbBar* bar = AddToolbar("Standard");
    bar->GetItemLinks()->Add()->SetItem(recent);
    bar->SetVisible(true);
    LayerTest::Pump();
    TqbBarItemLink* onBar = bar->GetItemLinks()->GetItem(0);
    ASSERT_NE(dynamic_cast<TqbBarContainerItemControl*>(onBar->GetControl()), nullptr);
    // On a toolbar the container shows its own caption, unwrapped.
    EXPECT_EQ(onBar->GetControl()->GetCaption(), "&Recent");

    Click(CentreOf(onBar));
    auto* menu =
        dynamic_cast<TContainerItemSubMenuControl*>(recent->GetItemLinks()->GetBarControl());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetContainerItem(), recent);
    EXPECT_FALSE(menu->GetIsCustomizing());
    // The first visible link shows no separator.
    EXPECT_EQ(Shown(menu), "1 one,|2 two");
    const RECT item = ScreenRectOf(onBar);
    const RECT w = WindowRect(menu);
    EXPECT_EQ(w.Left, item.Left);
    EXPECT_EQ(w.Top, item.Bottom);

    qbBarCloseMenus();
    LayerTest::Pump();
    EXPECT_EQ(recent->GetItemLinks()->GetBarControl(), nullptr);
    EXPECT_EQ(recent->GetItemLinks()->GetCount(), 0);
    // Marked for clearing: the next listing makes fresh entries.
    EXPECT_TRUE(recent->GetNeedClearItemList());
}

TEST_F(BarsSubItemMenus, PopupAndCloseUpOnlyForAMenuThatOpened) {
    std::vector<std::string> events;
    file_->OnPopup = [&](TObject*) { events.push_back("popup"); };
    file_->OnCloseUp = [&](TObject*) { events.push_back("closeup"); };
    // Hovering the item of a bar that is not in menu mode opens nothing.
    MoveTo(CentreOf(BarLink(0)));
    MoveTo(POINT{400, 300});
    EXPECT_TRUE(events.empty());
    Click(CentreOf(BarLink(0)));
    EXPECT_EQ(events, (std::vector<std::string>{"popup"}));
    Tap(VK_ESCAPE);
    Tap(VK_ESCAPE);
    qbBarCloseMenus();
    LayerTest::Pump();
    EXPECT_EQ(events, (std::vector<std::string>{"popup", "closeup"}));
}

TEST_F(BarsSubItemMenus, SubItemSizes) {
    TqbBar* bar = AddToolbar("Standard");
    auto* tools = new TqbBarSubItem(form_);
    tools->SetCaption("&Tools");
    bar->GetItemLinks()->Add()->SetItem(tools);
    bar->GetItemLinks()->Add()->SetItem(file_);
    bar->SetVisible(true);
    LayerTest::Pump();
    TCustomqbBarControl* window = bar->GetControl();
    const int t = window->GetTextHeight();
    const int h = std::abs(window->GetFont()->GetHeight());
    const int captionWidth = window->GetCanvas()->TextWidth("Tools");
    // A caption alone: the font's even height around it, the arrow's half
    // row; on the main menu no arrow.
    EXPECT_EQ(bar->GetItemLinks()->GetItem(0)->GetControl()->GetWidth(),
              captionWidth + h / 2 * 2 + t / 2);
    TqbBarItemControl* onMain = BarLink(0)->GetControl();
    const int fileWidth = bar_->GetControl()->GetCanvas()->TextWidth("File");
    const int mainH = std::abs(bar_->GetControl()->GetFont()->GetHeight());
    EXPECT_EQ(onMain->GetWidth(), fileWidth + mainH / 2 * 2);
    // In a menu: caption + 2T + 3 wide, T high (not flat).
    Click(CentreOf(BarLink(1)));
    TqbBarSubMenuControl* menu = MenuOf(edit_);
    ASSERT_NE(menu, nullptr);
    TqbBarItemControl* insert = edit_->GetItemLinks()->GetItem(2)->GetControl();
    const int mt = menu->GetTextHeight();
    EXPECT_EQ(insert->GetWidth(), menu->GetCanvas()->TextWidth("Insert") + 2 * mt + 3);
    EXPECT_EQ(insert->GetHeight(), mt);
}

TEST_F(BarsSubItemMenus, DropDownButton) {
    auto* popup = new TqbBarPopupMenu(form_);
    std::vector<std::string> events;
    popup->OnPopup = [&](TObject*) { events.push_back("popup"); };
    popup->OnCloseUp = [&](TObject*) { events.push_back("closeup"); };
    for (const char* caption : {"Alpha", "Beta"}) {
        auto* b = new TqbBarButton(form_);
        b->SetCaption(caption);
        const std::string name = caption;
        b->OnClick = [this, name](TObject*) { clicked_.push_back(name); };
        popup->GetItemLinks()->Add()->SetItem(b);
    }
    auto* button = new TqbBarButton(form_);
    button->SetCaption("&Zoom");
    button->SetButtonStyle(bsDropDown);
    button->SetDropDownMenu(popup);
    button->OnClick = [this](TObject*) { clicked_.push_back("Zoom"); };
    TqbBar* bar = AddToolbar("Standard");
    bar->GetItemLinks()->Add()->SetItem(button);
    bar->SetVisible(true);
    LayerTest::Pump();
    TqbBarItemLink* link = bar->GetItemLinks()->GetItem(0);
    auto* control = dynamic_cast<TqbBarButtonControl*>(link->GetControl());
    ASSERT_NE(control, nullptr);
    const RECT r = ScreenRectOf(link);

    // The arrow part drops the menu below the button; no loop of its own.
    Click(POINT{r.Right - 3, (r.Top + r.Bottom) / 2});
    TqbBarSubMenuControl* menu = popup->GetSubMenuControl();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(control->GetDroppedDown());
    EXPECT_FALSE(popup->GetIsRunning());
    EXPECT_FALSE(popup->GetIsDropDown());
    EXPECT_EQ(menu->GetButtonControl(), control);
    EXPECT_EQ(control->GetDropDownMenuControl(), menu);
    EXPECT_EQ(WindowRect(menu).Left, r.Left);
    EXPECT_EQ(WindowRect(menu).Top, r.Bottom);
    EXPECT_TRUE(clicked_.empty());

    // Choosing an entry clicks it and closes the drop-down.
    Click(CentreOf(popup->GetItemLinks()->GetItem(1)));
    EXPECT_EQ(clicked_, std::vector<std::string>{"Beta"});
    EXPECT_EQ(popup->GetSubMenuControl(), nullptr);
    EXPECT_FALSE(control->GetDroppedDown());
    EXPECT_EQ(events, (std::vector<std::string>{"popup", "closeup"}));

    // The button part clicks the button and drops nothing.
    Click(POINT{r.Left + 4, (r.Top + r.Bottom) / 2});
    EXPECT_EQ(clicked_, (std::vector<std::string>{"Beta", "Zoom"}));
    EXPECT_EQ(popup->GetSubMenuControl(), nullptr);

    // The Down key on the selected button drops the menu with its first
    // entry selected.
    bar->GetControl()->BarGetFocus(control);
    LayerTest::Pump();
    Tap(VK_DOWN);
    menu = popup->GetSubMenuControl();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(control->GetDroppedDown());
    EXPECT_EQ(Selected(menu), "Alpha");
    EXPECT_EQ(WindowRect(menu).Top, r.Bottom);
    Tap(VK_ESCAPE);
    qbBarCloseMenus();
    LayerTest::Pump();
    EXPECT_EQ(popup->GetSubMenuControl(), nullptr);
    EXPECT_FALSE(control->GetDroppedDown());

    // A drop-down menu that goes leaves the button.
    delete popup;
    EXPECT_EQ(button->GetDropDownMenu(), nullptr);
    Click(POINT{r.Right - 3, (r.Top + r.Bottom) / 2});
    EXPECT_FALSE(control->GetDroppedDown());
}

} // namespace

namespace {

// A click handler that frees what shows the clicked entry: the chain
// closes and nothing freed is touched.
TEST_F(BarsSubItemMenus, ClickHandlerFreesTheSubItemOrTheContainer) {
    TqbBarSubItem* tools = AddSubItem(bar_->GetItemLinks(), "&Tools", {"&Options"});
    TqbBarItem* options = tools->GetItemLinks()->GetItem(0)->GetItem();
    options->OnClick = [tools](TObject*) { delete tools; };
    bar_->GetControl()->RepaintBar();
    LayerTest::Pump();
    const int barLinks = bar_->GetItemLinks()->GetCount();
    Click(CentreOf(BarLink(barLinks - 1)));
    ASSERT_NE(MenuOf(tools), nullptr);
    Click(CentreOf(tools->GetItemLinks()->GetItem(0)));
    EXPECT_EQ(ActiveBarControl(), nullptr);
    EXPECT_EQ(bar_->GetItemLinks()->GetCount(), barLinks - 1);
    EXPECT_EQ(OpenMenus(), "none");

    // Freed while its menu and a sub-menu of it are open.
    TqbBarSubItem* more = AddSubItem(bar_->GetItemLinks(), "&More", {"&One"});
    TqbBarSubItem* deeper = AddSubItem(more->GetItemLinks(), "&Deeper", {"&Two"});
    bar_->GetControl()->RepaintBar();
    LayerTest::Pump();
    const int windows = BarControlCount();
    Click(CentreOf(BarLink(barLinks - 1)));
    ASSERT_NE(MenuOf(more), nullptr);
    Click(CentreOf(more->GetItemLinks()->GetItem(1)));
    ASSERT_NE(MenuOf(deeper), nullptr);
    delete more;
    LayerTest::Pump();
    EXPECT_EQ(MenuOf(deeper), nullptr);
    EXPECT_EQ(BarControlCount(), windows);
    qbBarCloseMenus();
    LayerTest::Pump();

    auto* recent = new TqbBarListItem(form_);
    recent->SetCaption("&Recent");
    recent->GetItems()->Add("a.raw");
    recent->OnClick = [recent](TObject*) { delete recent; };
    view_->GetItemLinks()->Add()->SetItem(recent);
    Click(CentreOf(BarLink(2)));
    TqbBarSubMenuControl* menu = MenuOf(view_);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->GetItemLinks()->GetVisibleItemCount(), 3);
    Click(CentreOf(menu->GetItemLinks()->GetVisibleItem(2)));
    EXPECT_EQ(OpenMenus(), "none");
    EXPECT_EQ(view_->GetItemLinks()->GetCount(), 2);
}

} // namespace

namespace {

TEST_F(BarsSubItemMenus, GetDataHandlerFreesItsList) {
    auto* recent = new TqbBarListItem(form_);
    recent->SetCaption("&Recent");
    recent->GetItems()->Add("a.raw");
    recent->OnGetData = [recent](TObject*) { delete recent; };
    view_->GetItemLinks()->Add()->SetItem(recent);
    Click(CentreOf(BarLink(2)));
    TqbBarSubMenuControl* menu = MenuOf(view_);
    ASSERT_NE(menu, nullptr);
    // The list went while the menu was made: the menu shows the rest.
    EXPECT_EQ(Shown(menu), "Ruler,Grid");
    qbBarCloseMenus();
    LayerTest::Pump();
    EXPECT_EQ(view_->GetItemLinks()->GetCount(), 2);
}

} // namespace

namespace {

TEST_F(BarsSubItemMenus, DropDownButtonInAMenuOpensBesideIt) {
    auto* popup = new TqbBarPopupMenu(form_);
    auto* alpha = new TqbBarButton(form_);
    alpha->SetCaption("Alpha");
    popup->GetItemLinks()->Add()->SetItem(alpha);
    auto* zoom = new TqbBarButton(form_);
    zoom->SetCaption("&Zoom");
    zoom->SetButtonStyle(bsDropDown);
    zoom->SetDropDownMenu(popup);
    file_->GetItemLinks()->Add()->SetItem(zoom);

    Click(CentreOf(BarLink(0)));
    TqbBarSubMenuControl* fileMenu = MenuOf(file_);
    ASSERT_NE(fileMenu, nullptr);
    TqbBarItemLink* link = file_->GetItemLinks()->GetItem(3);
    auto* control = dynamic_cast<TqbBarButtonControl*>(link->GetControl());
    ASSERT_NE(control, nullptr);
    // The arrow part in a menu: three quarters of the row height.
    EXPECT_EQ(control->ArrowWidth(), fileMenu->GetTextHeight() / 4 * 3 + 1);
    fileMenu->SetKeySelectedItem(control);
    Tap(VK_RIGHT);
    TqbBarSubMenuControl* menu = popup->GetSubMenuControl();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(control->GetDroppedDown());
    const RECT item = ScreenRectOf(link);
    EXPECT_EQ(WindowRect(menu).Left, item.Right);
    EXPECT_EQ(WindowRect(menu).Top, item.Top - 3);
    // Opened by key: its first entry is selected.
    EXPECT_EQ(Selected(menu), "Alpha");
    qbBarCloseMenus();
    LayerTest::Pump();
    EXPECT_EQ(popup->GetSubMenuControl(), nullptr);
}

} // namespace

namespace {

// Pixels of the item's rectangle in its window that have the colour.
int CountColour(TqbBarItemLink* link, int fromRight, int width, COLORREF colour) {
    const CapturedImage image = LayerTest::Capture(link->GetBarControl()->GetHandle());
    const TRect r = link->GetItemRect();
    int n = 0;
    for (int x = r.Right - fromRight; x < r.Right - fromRight + width; ++x) {
        for (int y = r.Top; y < r.Bottom; ++y) {
            n += image.At(x, y) == colour ? 1 : 0;
        }
    }
    return n;
}

TEST_F(BarsSubItemMenus, ArrowsArePainted) {
    TqbBar* bar = AddToolbar("Standard");
    auto* tools = new TqbBarSubItem(form_);
    tools->SetCaption("&Tools");
    bar->GetItemLinks()->Add()->SetItem(tools);
    auto* popup = new TqbBarPopupMenu(form_);
    auto* zoom = new TqbBarButton(form_);
    zoom->SetCaption("&Zoom");
    zoom->SetButtonStyle(bsDropDown);
    zoom->SetDropDownMenu(popup);
    file_->GetItemLinks()->Add()->SetItem(zoom);
    bar->SetVisible(true);
    LayerTest::Pump();
    const COLORREF text = GetSysColor(COLOR_BTNTEXT);

    // A toolbar's sub-item: the down arrow in its last half row, clear of
    // the caption.
    TqbBarItemLink* onBar = bar->GetItemLinks()->GetItem(0);
    const int t = bar->GetControl()->GetTextHeight();
    EXPECT_GT(CountColour(onBar, t / 2, t / 2, text), 0);
    // The main menu's sub-item has nothing after its caption's room.
    TqbBarItemLink* onMain = BarLink(0);
    const int mainH = std::abs(bar_->GetControl()->GetFont()->GetHeight());
    EXPECT_EQ(CountColour(onMain, mainH / 2, mainH / 2, text), 0);

    // In a menu: the sub-item's right arrow and the drop-down button's arrow
    // part at the row's right end.
    Click(CentreOf(BarLink(1)));
    TqbBarSubMenuControl* editMenu = MenuOf(edit_);
    ASSERT_NE(editMenu, nullptr);
    const int mt = editMenu->GetTextHeight();
    EXPECT_GT(CountColour(edit_->GetItemLinks()->GetItem(2), mt, mt, text), 0);
    qbBarCloseMenus();
    LayerTest::Pump();
    Click(CentreOf(BarLink(0)));
    TqbBarItemLink* zoomLink = file_->GetItemLinks()->GetItem(3);
    auto* control = dynamic_cast<TqbBarButtonControl*>(zoomLink->GetControl());
    ASSERT_NE(control, nullptr);
    EXPECT_GT(CountColour(zoomLink, control->ArrowWidth(), control->ArrowWidth(), text), 0);
    // The plain button above it has no arrow there.
    EXPECT_EQ(CountColour(file_->GetItemLinks()->GetItem(2), control->ArrowWidth(),
                          control->ArrowWidth(), text),
              0);
}

} // namespace

namespace {

TEST_F(BarsSubItemMenus, ToolbarKeysOpenASubItem) {
    TqbBar* bar = AddToolbar("Standard");
    TqbBarSubItem* tools = AddSubItem(bar->GetItemLinks(), "&Tools", {"&Options", "&Macros"});
    bar->SetVisible(true);
    LayerTest::Pump();
    TqbBarControl* window = bar->GetControl();
    TqbBarItemControl* control = bar->GetItemLinks()->GetItem(0)->GetControl();
    for (const UINT key : {VK_DOWN, VK_RETURN, VK_UP}) {
        SCOPED_TRACE(key);
        window->BarGetFocus(control);
        LayerTest::Pump();
        EXPECT_FALSE(window->GetMenuTracking());
        Tap(key);
        TqbBarSubMenuControl* menu = MenuOf(tools);
        ASSERT_NE(menu, nullptr);
        EXPECT_TRUE(window->GetMenuTracking());
        // Opened by key: the first entry is selected; below the item.
        EXPECT_EQ(Selected(menu), "&Options");
        EXPECT_EQ(WindowRect(menu).Top, ScreenRectOf(bar->GetItemLinks()->GetItem(0)).Bottom);
        qbBarCloseMenus();
        LayerTest::Pump();
        EXPECT_EQ(MenuOf(tools), nullptr);
    }
}

} // namespace

namespace {

TEST_F(BarsSubItemMenus, CheckedEntryFollowsTheChoice) {
    auto* recent = new TqbBarListItem(form_);
    recent->SetCaption("&Recent");
    for (const char* s : {"a.raw", "b.raw"}) {
        recent->GetItems()->Add(s);
    }
    recent->SetShowCheck(true);
    recent->SetItemIndex(0);
    view_->GetItemLinks()->Add()->SetItem(recent);
    auto downs = [&] {
        std::string s;
        for (int i = 0; i < recent->GetButtonCount(); ++i) {
            s += recent->GetButton(i)->GetDown() ? "1" : "0";
        }
        return s;
    };
    Click(CentreOf(BarLink(2)));
    ASSERT_NE(MenuOf(view_), nullptr);
    EXPECT_EQ(downs(), "10");
    Click(CentreOf(MenuOf(view_)->GetItemLinks()->GetVisibleItem(3)));
    EXPECT_EQ(recent->GetItemIndex(), 1);
    // Listed again, the entries are made afresh with the new choice.
    Click(CentreOf(BarLink(2)));
    ASSERT_NE(MenuOf(view_), nullptr);
    EXPECT_EQ(downs(), "01");
}

} // namespace
