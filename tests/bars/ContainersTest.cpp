// The control container, the recently-used list and the in-place sub-item:
// the list's order and trimming, display texts of long paths, a control
// placed on a bar and refused to a second container, and links expanded in
// place inside a menu.

#include "BarsTestSupport.h"

#include "bars/Qbbar.h"
#include "bars/Qbbarextitems.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

std::string Joined(TStrings* strings) {
    std::string s;
    for (int i = 0; i < strings->Count(); ++i) {
        s += (i == 0 ? "" : ",") + strings->Get(i).std_str();
    }
    return s;
}

// ---------------------------------------------------------------------------
// The recently-used list

class BarsMru : public ManagerFixture {
protected:
    TqbBarMRUListItem* Mru(std::initializer_list<const char*> texts, int max = 5) {
        auto* mru = new TqbBarMRUListItem(form_.get());
        mru->SetMaxItemCount(max);
        for (const char* s : texts) {
            mru->GetItems()->Add(s);
        }
        return mru;
    }
};

TEST_F(BarsMru, List) {
    struct Row {
        const char* name;
        int max;
        const char* added;
        const char* expected;
    };
    const Row rows[] = {
        {"a new text goes first, the last one drops", 5, "F", "F,A,B,C,D"},
        {"a known text moves to the front", 5, "C", "C,A,B,D,E"},
        {"texts compare without case, the old one stays", 5, "c", "C,A,B,D,E"},
        {"no limit at 0", 0, "F", "F,A,B,C,D,E"},
        {"a smaller limit trims at once", 2, "F", "F,A"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TqbBarMRUListItem* mru = Mru({"A", "B", "C", "D", "E"}, 0);
        mru->SetMaxItemCount(row.max);
        mru->AddItem(row.added, nullptr);
        EXPECT_EQ(Joined(mru->GetItems()), row.expected);
        delete mru;
    }

    // An entry found by its object moves to the front under its old text.
    TObject first;
    TObject second;
    TqbBarMRUListItem* mru = Mru({});
    mru->AddItem("one.raw", &first);
    mru->AddItem("two.raw", &second);
    mru->AddItem("renamed.raw", &first);
    EXPECT_EQ(Joined(mru->GetItems()), "one.raw,two.raw");
    EXPECT_EQ(mru->GetItems()->GetObject(0), &first);
    // Without an object a new text is new.
    mru->AddItem("three.raw", nullptr);
    EXPECT_EQ(Joined(mru->GetItems()), "three.raw,one.raw,two.raw");

    // Removing: by text, or with an empty text by object; unknown ones
    // change nothing.
    mru->RemoveItem("", &second);
    EXPECT_EQ(Joined(mru->GetItems()), "three.raw,one.raw");
    mru->RemoveItem("ONE.RAW", nullptr);
    mru->RemoveItem("missing", &first);
    mru->RemoveItem("", &second);
    EXPECT_EQ(Joined(mru->GetItems()), "three.raw");

    // A negative limit means none.
    mru->SetMaxItemCount(-4);
    EXPECT_EQ(mru->GetMaxItemCount(), 0);
}

TEST_F(BarsMru, RemoveItemOnClick) {
    TqbBarMRUListItem* mru = Mru({"a.raw", "b.raw", "c.raw"});
    std::vector<int> chosen;
    mru->OnClick = [&](TObject*) { chosen.push_back(mru->GetItemIndex()); };
    TqbBarItemLinks menu(manager_, nullptr);

    // Off: the choice stays in the list.
    mru->AddListedItemLinks(&menu, 0, false, nullptr);
    mru->GetButton(1)->Click();
    EXPECT_EQ(Joined(mru->GetItems()), "a.raw,b.raw,c.raw");
    EXPECT_EQ(mru->GetItemIndex(), 1);
    mru->DeleteListedItemLinks(&menu, 0);

    // On: the handler sees the choice, then it leaves the list.
    mru->SetRemoveItemOnClick(true);
    mru->NeedClearItemList();
    mru->AddListedItemLinks(&menu, 0, false, nullptr);
    mru->GetButton(1)->Click();
    EXPECT_EQ(Joined(mru->GetItems()), "a.raw,c.raw");
    EXPECT_EQ(mru->GetItemIndex(), -1);
    mru->DeleteListedItemLinks(&menu, 0);

    // While customising nothing is removed.
    manager_->Customizing(true);
    mru->NeedClearItemList();
    mru->AddListedItemLinks(&menu, 0, false, nullptr);
    mru->GetButton(0)->Click();
    EXPECT_EQ(Joined(mru->GetItems()), "a.raw,c.raw");
    mru->DeleteListedItemLinks(&menu, 0);
    manager_->Customizing(false);
    EXPECT_EQ(chosen, (std::vector<int>{1, 1, 0}));
}

TEST_F(BarsMru, PathEllipsis) {
    TqbBarMRUListItem* mru = Mru({});
    auto width = [](const AnsiString& s) {
        HDC dc = GetDC(nullptr);
        SIZE size{};
        GetTextExtentPoint32A(dc, s.c_str(), s.Length(), &size);
        ReleaseDC(nullptr, dc);
        return static_cast<int>(size.cx);
    };
    EXPECT_EQ(mru->GetDisplayText("C:\\data\\short.raw"), "C:\\data\\short.raw");

    // Paths wider than 300 pixels keep their file name behind an ellipsis,
    // however long they are.
    for (int length : {120, 600, 5000}) {
        SCOPED_TRACE(length);
        const AnsiString path =
            AnsiString("C:\\") + AnsiString(std::string(length, 'd').c_str()) + "\\scan.raw";
        const AnsiString shown = mru->GetDisplayText(path);
        const std::string text = shown.std_str();
        EXPECT_NE(text.find("..."), std::string::npos) << text;
        EXPECT_EQ(text.substr(text.size() - 9), "\\scan.raw");
        EXPECT_LE(width(shown), 300);
        EXPECT_LT(shown.Length(), path.Length());
    }

    // The generated entries show the shortened text after their number.
    const AnsiString longPath = AnsiString("C:\\") + std::string(200, 'x').c_str() + "\\a.raw";
    mru->AddItem(longPath, nullptr);
    TqbBarItemLinks menu(manager_, nullptr);
    mru->AddListedItemLinks(&menu, 0, false, nullptr);
    EXPECT_EQ(mru->GetButton(0)->GetCaption(), "&1 " + mru->GetDisplayText(longPath));
    mru->DeleteListedItemLinks(&menu, 0);
}

// ---------------------------------------------------------------------------
// The control container

class BarsContainer : public ManagerFixture {
protected:
    void SetUp() override {
        ManagerFixture::SetUp();
        form_->SetBounds(0, 0, 400, 200);
        row_ = new TqbTestRowBar(manager_);
        row_->SetParent(form_.get());
        row_->SetBounds(0, 0, 400, 60);
        row_->SetVisible(true);
        form_->Show();
        row_->HandleNeeded();
        LayerTest::Pump();
    }

    void Show(std::initializer_list<TqbBarItem*> items) {
        for (TqbBarItem* item : items) {
            links_.Add()->SetItem(item);
        }
        row_->ShowLinks(&links_);
        Paint();
    }
    void Paint() {
        row_->Invalidate();
        LayerTest::Pump();
        UpdateWindow(row_->GetHandle());
        LayerTest::Pump();
    }
    TqbBarControlContainerItem* Container(const char* name) {
        auto* item = new TqbBarControlContainerItem(form_.get());
        item->SetName(name);
        return item;
    }
    TEdit* Edit(const char* name, int width, int height) {
        auto* edit = new TEdit(form_.get());
        edit->SetName(name);
        edit->SetParent(form_.get());
        edit->SetBounds(0, 100, width, height);
        return edit;
    }

    TqbTestRowBar* row_ = nullptr;
    TqbBarItemLinks links_{nullptr, nullptr};
};

TEST_F(BarsContainer, Control) {
    links_.SetBarManager(manager_);
    TEdit* edit = Edit("Edit1", 80, 22);
    TEdit* other = Edit("Edit2", 50, 21);
    TqbBarControlContainerItem* first = Container("qbFirst");
    TqbBarControlContainerItem* second = Container("qbSecond");
    first->SetControl(edit);
    second->SetControl(other);

    // One control, one container: the second keeps its own.
    try {
        second->SetControl(edit);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, "You cannot assign the same control to more than one "
                             "TqbBarControlContainerItem.");
    }
    EXPECT_EQ(second->GetControl(), other);
    EXPECT_EQ(first->GetControl(), edit);

    // On the bar the control sits on the item's place, as large as itself.
    Show({first});
    TqbBarItemLink* link = links_.GetItem(0);
    EXPECT_EQ(link->GetItemRect(), TRect(0, 0, 80, 22));
    EXPECT_EQ(edit->GetParent(), first->GetPlace());
    EXPECT_EQ(first->GetPlace()->GetParentWindow(), row_->GetHandle());
    EXPECT_TRUE(edit->GetVisible());
    RECT placed{};
    ::GetWindowRect(edit->GetHandle(), &placed);
    RECT bar{};
    ::GetWindowRect(row_->GetHandle(), &bar);
    EXPECT_EQ(placed.Left - bar.Left, 0);
    EXPECT_EQ(placed.Right - placed.Left, 80);
    EXPECT_EQ(placed.Bottom - placed.Top, 22);

    // A control resized by its program lays the bar out again.
    edit->SetWidth(120);
    LayerTest::Pump();
    EXPECT_EQ(link->GetItemRect(), TRect(0, 0, 120, 22));

    // Let go: the control leaves the place and gets its own window
    // procedure back (a resize no longer reaches the item).
    first->SetControl(nullptr);
    EXPECT_EQ(edit->GetParent(), nullptr);
    Paint();
    const TRect empty = link->GetItemRect();
    edit->SetParent(form_.get());
    edit->SetWidth(40);
    LayerTest::Pump();
    EXPECT_EQ(link->GetItemRect(), empty);

    // A control that goes leaves its container empty.
    delete other;
    EXPECT_EQ(second->GetControl(), nullptr);
}

TEST_F(BarsContainer, BarWindowGoes) {
    links_.SetBarManager(manager_);
    TEdit* edit = Edit("Edit1", 80, 22);
    TqbBarControlContainerItem* item = Container("qbHolder");
    item->SetControl(edit);
    Show({item});
    ASSERT_EQ(item->GetPlace()->GetParentWindow(), row_->GetHandle());
    ASSERT_TRUE(edit->HandleAllocated());

    // Before the bar window's handle goes, the place leaves it: the
    // control outlives the window and shows again on the next one.
    row_->DestroyHandle();
    EXPECT_EQ(item->GetPlace()->GetParentWindow(), nullptr);
    EXPECT_FALSE(item->GetPlace()->GetVisible());
    EXPECT_FALSE(edit->HandleAllocated());
    EXPECT_EQ(item->GetControl(), edit);
    row_->HandleNeeded();
    row_->ShowLinks(&links_);
    Paint();
    EXPECT_EQ(item->GetPlace()->GetParentWindow(), row_->GetHandle());
    EXPECT_TRUE(edit->HandleAllocated());
    EXPECT_TRUE(IsWindowVisible(edit->GetHandle()));

    // A link that goes takes its control with it, and the place hides.
    links_.Clear();
    EXPECT_FALSE(item->GetPlace()->GetVisible());
    EXPECT_EQ(item->GetPlace()->GetParentWindow(), nullptr);
}

TEST_F(BarsContainer, Placeholder) {
    links_.SetBarManager(manager_);
    TqbBarControlContainerItem* item = Container("qbHolder");
    auto* button = new TqbBarButton(form_.get());
    button->SetCaption("B");
    Show({item, button});
    TqbBarItemControl* control = links_.GetItem(0)->GetControl();
    ASSERT_NE(control, nullptr);
    // Without a control: its name plus the bar font's point size wide, at
    // least a button high on a toolbar window, the bar's text height here.
    const int nameWidth = row_->GetCanvas()->TextWidth("qbHolder");
    EXPECT_EQ(control->GetWidth(), nameWidth + row_->GetFont()->GetSize());
    EXPECT_EQ(control->GetHeight(), row_->GetTextHeight());
    EXPECT_FALSE(control->CanClicked());
    EXPECT_FALSE(control->CanSelect());

    // A hatched frame in the shadow colour around the name.
    const TRect r = links_.GetItem(0)->GetItemRect();
    const CapturedImage image = LayerTest::Capture(row_->GetHandle());
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    EXPECT_EQ(image.At(r.Left, r.Top), shadow);
    EXPECT_EQ(image.At(r.Right - 1, r.Bottom - 1), shadow);
    int hatch = 0;
    int background = 0;
    for (int x = r.Left + 1; x < r.Left + 9; ++x) {
        const COLORREF c = image.At(x, r.Top + 1);
        hatch += c == shadow ? 1 : 0;
        background += c != shadow ? 1 : 0;
    }
    EXPECT_GT(hatch, 0);
    EXPECT_GT(background, 0);

    // A new name shows at once.
    item->SetName("qbLongerName");
    EXPECT_EQ(control->GetWidth(),
              row_->GetCanvas()->TextWidth("qbLongerName") + row_->GetFont()->GetSize());
    EXPECT_EQ(links_.GetItem(1)->GetItemRect().Left, control->GetWidth());
}

// ---------------------------------------------------------------------------
// The progress item

class BarsProgress : public BarsContainer {
protected:
    TqbBarProgressItem* Progress(int min, int max, int position) {
        auto* item = new TqbBarProgressItem(form_.get());
        item->SetMin(min);
        item->SetMax(max);
        item->SetPosition(position);
        return item;
    }
    // The highlight pixels along the bar's middle row, as a string of "#"
    // (bar colour) and "." (anything else).
    std::string Row(TqbBarProgressControl* control) {
        Paint();
        const TRect bar = control->BarRect();
        const CapturedImage image = LayerTest::Capture(row_->GetHandle());
        const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
        std::string s;
        const int y = (bar.Top + bar.Bottom) / 2;
        for (int x = bar.Left; x < bar.Right; ++x) {
            s += image.At(x, y) == highlight ? '#' : '.';
        }
        return s;
    }
};

TEST_F(BarsProgress, StepIt) {
    struct Row {
        const char* name;
        int min;
        int max;
        int step;
        int position;
        int expected;
    };
    const Row rows[] = {
        {"inside the range", 0, 100, 10, 40, 50},
        {"up to the maximum", 0, 100, 10, 90, 100},
        {"past the maximum wraps to the excess", 0, 100, 10, 95, 5},
        {"below the minimum wraps by the range", 0, 100, -10, 5, 95},
        {"a wrap below the minimum is clamped", 10, 100, 10, 95, 10},
        {"no overflow at the top of the range", 0, INT32_MAX, 10, INT32_MAX - 1, 9},
        {"no overflow at the bottom", INT32_MIN, 0, -10, INT32_MIN + 1, -9},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TqbBarProgressItem* item = Progress(row.min, row.max, row.position);
        item->SetStep(row.step);
        item->StepIt();
        EXPECT_EQ(item->GetPosition(), row.expected);
        delete item;
    }

    // StepBy and Position stay in the range; the range pulls its other end
    // and the position along.
    TqbBarProgressItem* item = Progress(0, 100, 50);
    item->StepBy(70);
    EXPECT_EQ(item->GetPosition(), 100);
    item->SetMin(150);
    EXPECT_EQ(item->GetMax(), 150);
    EXPECT_EQ(item->GetPosition(), 150);
    item->SetMax(-5);
    EXPECT_EQ(item->GetMin(), -5);
    EXPECT_EQ(item->GetPosition(), -5);
    item->SetPosition(1000);
    EXPECT_EQ(item->GetPosition(), -5);
    EXPECT_EQ(item->GetBorderStyle(), sbsLowered);
    EXPECT_EQ(item->GetStep(), 10);
}

TEST_F(BarsProgress, Bar) {
    links_.SetBarManager(manager_);
    TqbBarProgressItem* item = Progress(0, 100, 50);
    item->SetSmooth(true);
    Show({item});
    auto* control = dynamic_cast<TqbBarProgressControl*>(links_.GetItem(0)->GetControl());
    ASSERT_NE(control, nullptr);
    // Width 0: 150 pixels of bar after the caption's part, two apart.
    EXPECT_EQ(control->BarWidth(), 150);
    EXPECT_EQ(control->GetWidth(), control->GetAutoWidth() + 152);
    EXPECT_EQ(control->GetAlignment(), taLeftJustify);
    const TRect r = links_.GetItem(0)->GetItemRect();
    const TRect bar = control->BarRect();
    EXPECT_EQ(bar.Right, r.Right - 1 - 2);
    EXPECT_EQ(bar.Width(), 150);
    // Two thirds of the height inside the border, centred.
    const int inner = r.Height() - 2;
    EXPECT_GE(bar.Height(), MulDiv(inner, 2, 3));
    EXPECT_EQ((bar.Height() - r.Height()) % 2, 0);
    EXPECT_EQ(bar.Top - r.Top, r.Bottom - bar.Bottom);

    // Smooth: the first half filled.
    EXPECT_EQ(Row(control), std::string(75, '#') + std::string(75, '.'));
    // Blocks of two thirds of the thickness with 2-pixel gaps, cut at the
    // fill's end.
    item->SetSmooth(false);
    item->SetPosition(10);
    const int block = MulDiv(bar.Height(), 2, 3);
    std::string blocks;
    while (static_cast<int>(blocks.size()) < 15) {
        blocks += std::string(static_cast<size_t>(block), '#') + "..";
    }
    blocks.resize(15);
    EXPECT_EQ(Row(control), blocks + std::string(135, '.'));

    // An empty range fills nothing; a fixed width shortens the bar.
    item->SetSmooth(true);
    item->SetMax(0);
    EXPECT_EQ(item->GetPosition(), 0);
    EXPECT_EQ(Row(control), std::string(150, '.'));
    item->SetWidth(100);
    Paint();
    EXPECT_EQ(control->BarWidth(), 100 - control->GetAutoWidth() - 2);
    item->SetShowCaption(false);
    EXPECT_EQ(control->BarWidth(), 100 - control->GetAutoWidth() - 4);
}

// ---------------------------------------------------------------------------
// The recently-used list in a menu

class BarsMruMenu : public BarsMenu {};

TEST_F(BarsMruMenu, ChosenEntryLeavesTheMenuClean) {
    auto* mru = new TqbBarMRUListItem(form_);
    mru->SetCaption("&Recent");
    mru->SetRemoveItemOnClick(true);
    for (const char* s : {"c.raw", "b.raw", "a.raw"}) {
        mru->AddItem(s, nullptr);
    }
    std::vector<std::string> chosen;
    mru->OnClick = [&](TObject*) {
        chosen.push_back(mru->GetItems()->Get(mru->GetItemIndex()).std_str());
    };
    file_->GetItemLinks()->Add()->SetItem(mru);
    const int own = file_->GetItemLinks()->GetCount();

    Click(CentreOf(BarLink(0)));
    TqbBarSubMenuControl* menu = MenuOf(file_);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->GetItemLinks()->GetVisibleItemCount(), 6);
    Click(CentreOf(menu->GetItemLinks()->GetVisibleItem(4)));
    EXPECT_EQ(chosen, std::vector<std::string>{"b.raw"});
    EXPECT_EQ(Joined(mru->GetItems()), "a.raw,c.raw");
    EXPECT_EQ(OpenMenus(), "none");
    // Every listed entry left the menu's links, though the list shrank
    // while they showed.
    EXPECT_EQ(file_->GetItemLinks()->GetCount(), own);

    Click(CentreOf(BarLink(0)));
    menu = MenuOf(file_);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetItemLinks()->GetVisibleItemCount(), 5);
    CloseMenu();
    EXPECT_EQ(file_->GetItemLinks()->GetCount(), own);
}

// ---------------------------------------------------------------------------
// The in-place sub-item

class BarsInPlaceSub : public BarsMenu {
protected:
    void SetUp() override {
        BarsMenu::SetUp();
        options_ = new TqbBarInPlaceSubItem(form_);
        options_->SetCaption("&Options");
        for (const char* caption : {"&Wrap", "&Bold"}) {
            auto* button = new TqbBarButton(form_);
            button->SetCaption(caption);
            const std::string name = caption;
            button->OnClick = [this, name](TObject*) { clicked_.push_back(name); };
            options_->GetItemLinks()->Add()->SetItem(button);
        }
        file_->GetItemLinks()->Add()->SetItem(options_);
        exit_ = new TqbBarButton(form_);
        exit_->SetCaption("E&xit");
        file_->GetItemLinks()->Add()->SetItem(exit_);
        options_->OnAfterExpand = [this](TqbBarInPlaceSubItem*, TqbBarItemLink* link) {
            events_.push_back("expanded " + Owner(link));
        };
        options_->OnBeforeCollapse = [this](TqbBarInPlaceSubItem*, TqbBarItemLink* link) {
            events_.push_back("collapsing " + Owner(link));
        };
    }

    static std::string Owner(TqbBarItemLink* link) {
        auto* item = dynamic_cast<TqbBarItem*>(link->GetLinks()->GetOwner());
        return item != nullptr ? GetTextOf(item->GetCaption()).std_str() : "?";
    }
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
    TqbBarSubMenuControl* OpenFileAtOptions() {
        Click(CentreOf(BarLink(0)));
        TqbBarSubMenuControl* menu = MenuOf(file_);
        if (menu == nullptr) {
            return nullptr;
        }
        for (int i = 0; i < 4; ++i) {
            Tap(VK_DOWN);
        }
        return menu;
    }

    TqbBarInPlaceSubItem* options_ = nullptr;
    TqbBarButton* exit_ = nullptr;
    std::vector<std::string> events_;
};

TEST_F(BarsInPlaceSub, Expand) {
    exit_->GetLinks(0)->SetBeginGroup(true);
    TqbBarSubMenuControl* menu = OpenFileAtOptions();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Shown(menu), "New,Open,Save,Options,|Exit");
    EXPECT_EQ(Selected(menu), "&Options");
    const int collapsedHeight = WindowRect(menu).Bottom - WindowRect(menu).Top;
    TqbBarItemControl* header = options_->GetLinks(0)->GetControl();
    ASSERT_NE(header, nullptr);
    // In a menu the header is no sub-menu: one pixel taller than a line.
    EXPECT_FALSE(dynamic_cast<TqbBarSubItemControl*>(header)->HasSubMenu());
    EXPECT_FALSE(header->IsExpandable());
    EXPECT_EQ(header->GetHeight(), menu->GetTextHeight() + 1);
    EXPECT_FALSE(header->WantsKey(VK_LEFT));
    EXPECT_TRUE(header->WantsKey(VK_RIGHT));

    // Right expands: the links follow the header, the menu grows by them
    // and the header stays selected.
    Tap(VK_RIGHT);
    EXPECT_TRUE(options_->GetExpanded());
    EXPECT_EQ(Shown(menu), "New,Open,Save,Options,Wrap,Bold,|Exit");
    EXPECT_EQ(Selected(menu), "&Options");
    const int rows = 2 * menu->GetItemLinks()->GetVisibleItem(4)->GetItemRect().Height();
    EXPECT_EQ(WindowRect(menu).Bottom - WindowRect(menu).Top, collapsedHeight + rows);
    EXPECT_EQ(OpenMenus(), "&File");
    header = options_->GetLinks(0)->GetControl();
    EXPECT_TRUE(header->WantsKey(VK_LEFT));
    EXPECT_FALSE(header->WantsKey(VK_RIGHT));

    // Left collapses it again.
    Tap(VK_LEFT);
    EXPECT_FALSE(options_->GetExpanded());
    EXPECT_EQ(Shown(menu), "New,Open,Save,Options,|Exit");
    EXPECT_EQ(Selected(menu), "&Options");
    EXPECT_EQ(events_, (std::vector<std::string>{"expanded File", "collapsing File"}));

    // A click toggles as well; a chosen link of the expanded item runs.
    Click(CentreOf(options_->GetLinks(0)));
    EXPECT_TRUE(options_->GetExpanded());
    Click(CentreOf(menu->GetItemLinks()->GetVisibleItem(4)));
    EXPECT_EQ(clicked_, (std::vector<std::string>{"&Wrap"}));
    EXPECT_EQ(OpenMenus(), "none");
}

TEST_F(BarsInPlaceSub, HeaderLook) {
    Click(CentreOf(BarLink(0)));
    TqbBarSubMenuControl* menu = MenuOf(file_);
    ASSERT_NE(menu, nullptr);
    TqbBarItemLink* header = options_->GetLinks(0);
    const TRect r = header->GetItemRect();
    CapturedImage image = LayerTest::Capture(menu->GetHandle());
    // A shadow-coloured bar over all but its last row, which shows the
    // menu's background.
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    EXPECT_EQ(image.At(r.Left + 2, r.Top + 1), shadow);
    EXPECT_EQ(image.At(r.Right - 2, r.Bottom - 2), shadow);
    EXPECT_NE(image.At(r.Left + 2, r.Bottom - 1), shadow);
    // The caption and the arrow in the highlight-text colour.
    const COLORREF text = GetSysColor(COLOR_HIGHLIGHTTEXT);
    auto count = [&](int from, int to) {
        int n = 0;
        for (int y = r.Top; y < r.Bottom - 1; ++y) {
            for (int x = from; x < to; ++x) {
                n += image.At(x, y) == text ? 1 : 0;
            }
        }
        return n;
    };
    const int t = menu->GetTextHeight();
    EXPECT_GT(count(r.Left + 5, r.Left + 30), 0);
    EXPECT_GT(count(r.Right - t, r.Right), 0);
    EXPECT_EQ(count(r.Left, r.Left + 5), 0);
}

TEST_F(BarsInPlaceSub, BeginGroupAndLinkOrder) {
    // A second link in Edit: events come per link, in link order.
    edit_->GetItemLinks()->Add()->SetItem(options_);
    options_->SetExpanded(true);
    options_->SetExpanded(false);
    EXPECT_EQ(events_, (std::vector<std::string>{"expanded File", "expanded Edit",
                                                 "collapsing File", "collapsing Edit"}));

    // Kept begin group: the link after the expanded ones starts a group
    // while they show.
    options_->SetKeepBeginGroupWhileExpanded(true);
    TqbBarSubMenuControl* menu = OpenFileAtOptions();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Shown(menu), "New,Open,Save,Options,Exit");
    Tap(VK_RIGHT);
    EXPECT_EQ(Shown(menu), "New,Open,Save,Options,Wrap,Bold,|Exit");
    Tap(VK_LEFT);
    EXPECT_EQ(Shown(menu), "New,Open,Save,Options,Exit");
    CloseAll();

    // On a toolbar it drops its links down as a sub-item does.
    TqbBar* bar = manager_->GetBars()->Add();
    bar->SetCaption("Tools");
    bar->SetRow(1);
    bar->SetDockingStyle(dsTop);
    bar->GetItemLinks()->Add()->SetItem(options_);
    bar->SetVisible(true);
    LayerTest::Pump();
    TqbBarItemLink* onBar = bar->GetItemLinks()->GetItem(0);
    auto* control = dynamic_cast<TqbBarSubItemControl*>(onBar->GetControl());
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(control->HasSubMenu());
    Click(CentreOf(onBar));
    auto* dropped = dynamic_cast<TqbBarSubMenuControl*>(options_->GetItemLinks()->GetBarControl());
    ASSERT_NE(dropped, nullptr);
    EXPECT_EQ(Shown(dropped), "Wrap,Bold");
    EXPECT_FALSE(options_->GetExpanded());
}

} // namespace
