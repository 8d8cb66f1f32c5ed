// Item links: the derived lists, the effective group separator, the user
// overrides, the recent list of personalised menus and accelerators. The
// links here belong to a collection with a manager and no owner.

#include "BarsTestSupport.h"

#include <string>
#include <vector>

namespace {

class ItemLinksFixture : public ManagerFixture {
protected:
    void SetUp() override {
        ManagerFixture::SetUp();
        links_ = std::make_unique<TqbBarItemLinks>(manager_, nullptr);
    }
    void TearDown() override {
        links_.reset();
        ManagerFixture::TearDown();
    }
    TqbBarItemLink* AddLink(const char* caption, TqbBarItem** itemOut = nullptr) {
        auto* item = new TqbBarButton(form_.get());
        item->SetCaption(caption);
        TqbBarItemLink* link = links_->Add();
        link->SetItem(item);
        if (itemOut != nullptr) {
            *itemOut = item;
        }
        return link;
    }
    // The captions of a derived list, joined by commas.
    template <class Get> std::string Captions(int count, Get get) {
        std::string s;
        for (int i = 0; i < count; ++i) {
            s += (i > 0 ? "," : "") + std::string(get(i)->GetCaption().c_str());
        }
        return s;
    }
    std::string Available() {
        return Captions(links_->GetAvailableItemCount(),
                        [&](int i) { return links_->GetAvailableItem(i); });
    }
    std::string CanVisible() {
        return Captions(links_->GetCanVisibleItemCount(),
                        [&](int i) { return links_->GetCanVisibleItem(i); });
    }
    std::string Visible() {
        return Captions(links_->GetVisibleItemCount(),
                        [&](int i) { return links_->GetVisibleItem(i); });
    }

    std::unique_ptr<TqbBarItemLinks> links_;
};

class ItemLinks : public ItemLinksFixture {};

TEST_F(ItemLinks, Lists) {
    TqbBarItem* itemD = nullptr;
    TqbBarItemLink* a = AddLink("A");
    TqbBarItemLink* b = AddLink("B");
    TqbBarItemLink* c = AddLink("C");
    TqbBarItemLink* d = AddLink("D", &itemD);
    EXPECT_EQ(Visible(), "A,B,C,D");

    // A hidden item leaves every list; a hidden link stays available.
    itemD->SetVisible(ivNever);
    b->SetVisible(false);
    EXPECT_EQ(Available(), "A,B,C");
    EXPECT_EQ(CanVisible(), "A,C");
    EXPECT_EQ(Visible(), "A,C");
    EXPECT_EQ(d->GetAvailableIndex(), -1);
    EXPECT_EQ(b->GetAvailableIndex(), 1);
    EXPECT_EQ(b->GetCanVisibleIndex(), -1);
    EXPECT_EQ(c->GetVisibleIndex(), 1);
    EXPECT_FALSE(itemD->GetVisibleForUser());
    EXPECT_TRUE(a->GetItem()->GetVisibleForUser());
    itemD->SetVisible(ivInCustomizing);
    EXPECT_EQ(Available(), "A,B,C");
    itemD->SetVisible(ivAlways);
    EXPECT_EQ(Visible(), "A,C,D");

    // The item's side: its links, null outside the range.
    EXPECT_EQ(a->GetItem()->GetLinkCount(), 1);
    EXPECT_EQ(a->GetItem()->GetLinks(0), a);
    EXPECT_EQ(a->GetItem()->GetLinks(-1), nullptr);
    EXPECT_EQ(a->GetItem()->GetLinks(1), nullptr);

    // Setting the item to null frees the link; freeing an item frees its
    // links everywhere.
    TqbBarItem* itemA = a->GetItem();
    TqbBarItemLink* a2 = links_->Add();
    a2->SetItem(itemA);
    EXPECT_EQ(itemA->GetLinkCount(), 2);
    a2->SetItem(nullptr);
    EXPECT_EQ(links_->GetCount(), 4);
    EXPECT_EQ(itemA->GetLinkCount(), 1);
    delete itemD;
    EXPECT_EQ(links_->GetCount(), 3);
    EXPECT_EQ(Visible(), "A,C");
    EXPECT_EQ(links_->GetRecentItemCountInList(), 3);
    links_->Delete(0);
    EXPECT_EQ(itemA->GetLinkCount(), 0);
    EXPECT_EQ(Visible(), "C");
    EXPECT_TRUE(links_->HasItem(c->GetItem()));
    EXPECT_FALSE(links_->HasItem(itemA));

    // While the manager loads a link's visibility waits for Loaded.
    manager_->ComponentState << csLoading;
    c->SetVisible(false);
    EXPECT_TRUE(c->GetVisible());
    manager_->ComponentState >> csLoading;
    links_->Loaded(false);
    EXPECT_TRUE(c->GetVisible());
    links_->Loaded(true);
    EXPECT_FALSE(c->GetVisible());
    EXPECT_EQ(Visible(), "");
}

TEST_F(ItemLinks, BeginGroup) {
    struct Case {
        const char* name;
        bool rawA, rawB, rawC;
        bool visibleA, visibleB;
        const char* effective; // A, B, C
    };
    const Case cases[] = {
        {"hidden separator passes on", true, true, false, true, false, "0,1,1"},
        {"first visible never shows one", true, false, true, true, true, "0,0,1"},
        {"no separator to pass", false, false, false, true, false, "0,0,0"},
        {"passes to the first visible: dropped", false, true, false, false, false, "0,1,0"},
        {"own flag of a later link", false, false, true, false, true, "0,0,1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        links_->Clear();
        TqbBarItemLink* a = AddLink("A");
        TqbBarItemLink* b = AddLink("B");
        TqbBarItemLink* lc = AddLink("C");
        a->SetBeginGroup(c.rawA);
        b->SetBeginGroup(c.rawB);
        lc->SetBeginGroup(c.rawC);
        a->SetVisible(c.visibleA);
        b->SetVisible(c.visibleB);
        const std::string effective = std::to_string(a->GetBeginGroup()) + "," +
                                      std::to_string(b->GetBeginGroup()) + "," +
                                      std::to_string(lc->GetBeginGroup());
        EXPECT_EQ(effective, c.effective);
        EXPECT_EQ(b->GetRawBeginGroup(), c.rawB);
    }
}

TEST_F(ItemLinks, UserOverrides) {
    TqbBarItemLink* link = AddLink("&Open");
    auto* edit = new TqbBarEdit(form_.get());
    TqbBarItemLink* editLink = links_->Add();
    editLink->SetItem(edit);

    struct Case {
        const char* name;
        int value;
        int stored;
    };
    const Case widths[] = {{"below", 5, 20}, {"inside", 250, 250}, {"above", 1000, 600}};
    for (const Case& c : widths) {
        SCOPED_TRACE(c.name);
        editLink->SetUserWidth(c.value);
        EXPECT_EQ(editLink->GetUserWidth(), c.stored);
        EXPECT_EQ(editLink->GetWidth(), c.stored);
        EXPECT_TRUE(editLink->GetUserDefine().Contains(udWidth));
    }
    // Without the override the item's width shows; a button has none.
    editLink->SetUserDefine(TqbBarUserDefines{});
    EXPECT_EQ(editLink->GetUserWidth(), 0);
    EXPECT_EQ(editLink->GetWidth(), 100);
    EXPECT_EQ(link->GetWidth(), 0);

    link->SetUserCaption("&Mine");
    EXPECT_EQ(link->GetCaption(), "&Mine");
    EXPECT_EQ(link->GetItem()->GetCaption(), "&Open");
    link->SetUserPaintStyle(psCaption);
    EXPECT_EQ(link->GetPaintStyle(), psCaption);
    link->SetUserDefine(TqbBarUserDefines{udPaintStyle});
    EXPECT_EQ(link->GetCaption(), "&Open");
    EXPECT_EQ(link->GetUserCaption(), "");
    EXPECT_EQ(link->GetPaintStyle(), psCaption);

    // The manager hears of link changes once it has loaded.
    std::vector<std::string> events;
    manager_->OnItemLinkChange = [&](TqbBarManager*, TqbBarItemLink* l) {
        events.push_back("change " + std::string(l->GetCaption().c_str()));
    };
    manager_->OnItemLinkDelete = [&](TqbBarManager*, TqbBarItemLink* l) {
        events.push_back("delete " + std::string(l->GetCaption().c_str()));
    };
    link->SetBeginGroup(true);
    link->SetBeginGroup(true);
    delete link;
    EXPECT_EQ(events, (std::vector<std::string>{"change &Open", "delete &Open"}));
    manager_->OnItemLinkChange = nullptr;
    manager_->OnItemLinkDelete = nullptr;
}

TEST_F(ItemLinks, Assign) {
    TqbBarItemLink* a = AddLink("A");
    TqbBarItemLink* b = AddLink("B");
    TqbBarItemLink* c = AddLink("C");
    a->SetData(7);
    b->SetBeginGroup(true);
    b->SetVisible(false);
    c->SetUserCaption("Mine");

    TqbBarItemLinks copy(manager_, nullptr);
    copy.Add()->SetItem(a->GetItem());
    copy.Assign(links_.get());
    ASSERT_EQ(copy.GetCount(), 3);
    EXPECT_EQ(copy.GetItem(0)->GetItem(), a->GetItem());
    EXPECT_EQ(copy.GetItem(0)->GetData(), 7);
    EXPECT_FALSE(copy.GetItem(1)->GetVisible());
    // The separator is copied as it shows: C shows hidden B's.
    EXPECT_TRUE(copy.GetItem(1)->GetRawBeginGroup());
    EXPECT_FALSE(c->GetRawBeginGroup());
    EXPECT_TRUE(copy.GetItem(2)->GetRawBeginGroup());
    EXPECT_EQ(copy.GetItem(2)->GetCaption(), "Mine");
    EXPECT_TRUE(copy.GetItem(2)->GetUserDefine().Contains(udCaption));
    EXPECT_EQ(a->GetItem()->GetLinkCount(), 2);
    EXPECT_FALSE(copy.GetAssigning());

    // Freeing the links of the collection's own manager frees them all.
    copy.FreeForeignItems(nullptr);
    EXPECT_EQ(copy.GetCount(), 3);
    copy.FreeForeignItems(manager_);
    EXPECT_EQ(copy.GetCount(), 0);
    EXPECT_EQ(a->GetItem()->GetLinkCount(), 1);
}

TEST_F(ItemLinks, RecentItems) {
    // 101 links with use counts 0 to 100, the most used first.
    std::vector<TqbBarItemLink*> all;
    for (int i = 0; i <= 100; ++i) {
        all.push_back(AddLink(("L" + std::to_string(i)).c_str()));
    }
    for (int i = 0; i <= 100; ++i) {
        all[static_cast<size_t>(i)]->SetLoadedUsage(i, 100 - i);
    }
    links_->Loaded(false);
    for (int i = 0; i <= 100; ++i) {
        ASSERT_EQ(links_->GetRecentItem(i), all[static_cast<size_t>(i)]);
        ASSERT_EQ(all[static_cast<size_t>(i)]->GetUseCount(), 100 - i);
    }
    // With 95 per cent a link needs a use count of at least 5 (5 per cent
    // of the range above the least): the 96 links with 100 down to 5.
    EXPECT_EQ(manager_->GetMostRecentItemsPercents(), 95);
    EXPECT_EQ(links_->GetMostRecentItemCount(), 96);

    // The short menu shows that many, most recent first, in link order.
    all[50]->BringToTopInRecentList(true);
    EXPECT_EQ(all[50]->GetUseCount(), 51);
    EXPECT_EQ(links_->GetRecentItem(0), all[50]);
    links_->SetRecentItemCount(3);
    EXPECT_EQ(Visible(), "L0,L1,L50");
    links_->SetRecentItemCount(0);
    EXPECT_EQ(Visible(), "");
    links_->RestoreRecentItemCount();
    EXPECT_EQ(Visible(), "L0,L1,L50");
    links_->SetRecentItemCount(-1);
    EXPECT_EQ(links_->GetVisibleItemCount(), 101);

    // A threshold that every link meets shows everything: -1.
    manager_->SetMostRecentItemsPercents(100);
    EXPECT_EQ(links_->GetMostRecentItemCount(), -1);

    // The standard style has no personalised menus.
    manager_->SetStyle(bmsStandard);
    EXPECT_EQ(links_->GetMostRecentItemCount(), -1);
    links_->SetRecentItemCount(3);
    EXPECT_EQ(links_->GetRecentItemCount(), -1);
    EXPECT_EQ(links_->GetVisibleItemCount(), 101);
}

TEST_F(ItemLinks, RecentListOrder) {
    TqbBarItemLink* a = AddLink("A");
    TqbBarItemLink* b = AddLink("B");
    TqbBarItemLink* c = AddLink("C");
    // A new link starts with the manager's recent-use count.
    EXPECT_EQ(a->GetUseCount(), 20);

    // A link that is not used often goes to the bottom with no uses.
    b->SetMostRecentlyUsed(false);
    EXPECT_EQ(b->GetUseCount(), 0);
    EXPECT_EQ(links_->GetRecentItem(2), b);
    // Hiding sends a link down, showing brings it up without a use.
    c->SetVisible(false);
    EXPECT_EQ(links_->GetRecentItem(2), c);
    c->SetVisible(true);
    EXPECT_EQ(links_->GetRecentItem(0), c);
    EXPECT_EQ(c->GetUseCount(), 20);

    // Can-visible links come first and keep their order.
    b->SetVisible(false);
    a->SetRecentIndex(2);
    EXPECT_EQ(links_->GetRecentItem(0), c);
    EXPECT_EQ(links_->GetRecentItem(1), b);
    links_->CheckVisibleIntegrity();
    EXPECT_EQ(links_->GetRecentItem(0), c);
    EXPECT_EQ(links_->GetRecentItem(1), a);
    EXPECT_EQ(links_->GetRecentItem(2), b);

    // Without can-visible links the count is -1 (the range is empty).
    a->SetVisible(false);
    c->SetVisible(false);
    EXPECT_EQ(links_->GetMostRecentItemCount(), -1);

    // Save and restore a place; a second collection copies the usage.
    a->SetVisible(true);
    c->SetVisible(true);
    a->SaveRecentIndex();
    a->SetRecentIndex(99);
    EXPECT_EQ(a->GetRecentIndex(), 2);
    a->RestoreRecentIndex();
    TqbBarItemLinks other(manager_, nullptr);
    TqbBarItemLink* copy = other.Add();
    copy->Synchronize(a);
    EXPECT_EQ(copy->GetUseCount(), a->GetUseCount());
}

TEST_F(ItemLinks, Accelerators) {
    struct Case {
        const char* name;
        const char* caption;
        WORD key;
        TShiftState shift;
        bool accel;
    };
    const Case cases[] = {
        {"lower-case letter", "Save &as...", 'A', {}, true},
        {"lower-case with shift", "Save &as...", 'A', {ssShift}, false},
        {"upper-case drops shift", "Save &As...", 'A', {ssShift}, true},
        {"upper-case without shift", "Save &As...", 'A', {}, true},
        {"doubled ampersand skipped", "Fish && &Chips", 'C', {ssShift}, true},
        {"no single ampersand", "Tom && Jerry", 'J', {}, false},
        {"final ampersand", "End&", 'D', {}, false},
        {"another key", "&Open", 'P', {}, false},
        {"alt is the searcher's to drop", "&Open", 'O', {ssAlt}, false},
        {"control is not", "&Open", 'O', {ssCtrl}, false},
        {"digit", "Page &2", '2', {}, true},
        {"the last mark counts", "&Tab &Key", 'K', {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        links_->Clear();
        TqbBarItemLink* link = AddLink(c.caption);
        EXPECT_EQ(link->IsAccel(c.key, c.shift), c.accel);
    }

    // Without a window the search walks the can-visible links behind
    // `After`, each once, the start last.
    links_->Clear();
    TqbBarItemLink* open = AddLink("&Open");
    TqbBarItemLink* save = AddLink("&Save");
    TqbBarItemLink* send = AddLink("Se&nd");
    TqbBarItemLink* sum = AddLink("&Sum");
    TqbBarItemLink* hidden = AddLink("&Show");
    hidden->SetVisible(false);
    EXPECT_EQ(links_->FindItemWithAccel('S', {}, nullptr), save);
    EXPECT_EQ(links_->FindItemWithAccel('S', {}, save), sum);
    EXPECT_EQ(links_->FindItemWithAccel('S', {}, sum), save);
    EXPECT_EQ(links_->FindItemWithAccel('O', {ssAlt}, nullptr), open);
    EXPECT_EQ(links_->FindItemWithAccel('N', {}, open), send);
    EXPECT_EQ(links_->FindItemWithAccel('X', {}, nullptr), nullptr);
    // A disabled item takes no accelerator.
    save->GetItem()->SetEnabled(false);
    EXPECT_EQ(links_->FindItemWithAccel('S', {}, nullptr), sum);
    // From a link of another collection every link is tried once.
    TqbBarItemLinks other(manager_, nullptr);
    TqbBarItemLink* stranger = other.Add();
    EXPECT_EQ(links_->FindItemWithAccel('S', {}, stranger), sum);
    EXPECT_EQ(links_->FindItemWithAccel('X', {}, stranger), nullptr);

    // Navigation needs selectable controls: none without a window.
    EXPECT_EQ(links_->First(), nullptr);
    EXPECT_EQ(links_->Next(stranger), nullptr);
    EXPECT_EQ(links_->Prev(open), nullptr);
}

// The links shown in the row window, where each gets a control.
class ItemLinksInRow : public ItemLinksFixture {
protected:
    void SetUp() override {
        ItemLinksFixture::SetUp();
        form_->SetBounds(0, 0, 400, 300);
        row_ = new TqbTestRowBar(manager_);
        row_->SetParent(form_.get());
        row_->SetBounds(10, 10, 300, 40);
        row_->SetVisible(true);
        form_->Show();
        row_->HandleNeeded();
        row_->ShowLinks(links_.get());
    }
    void TearDown() override {
        delete row_;
        ItemLinksFixture::TearDown();
    }
    TqbTestRowBar* row_ = nullptr;
};

TEST_F(ItemLinksInRow, Navigation) {
    TqbBarItemLink* a = AddLink("&Alpha");
    TqbBarItemLink* b = AddLink("&Beta");
    TqbBarItemLink* c = AddLink("&Gamma");
    TqbBarItemLink* hidden = AddLink("&Hidden");
    hidden->SetVisible(false);
    row_->RepaintBar();
    ASSERT_NE(a->GetControl(), nullptr);
    EXPECT_EQ(hidden->GetControl(), nullptr);
    EXPECT_EQ(links_->GetRealVisibleItemCount(), 3);

    EXPECT_EQ(links_->First(), a);
    EXPECT_EQ(links_->Last(), c);
    EXPECT_EQ(links_->Next(a), b);
    EXPECT_EQ(links_->Next(c), a);
    EXPECT_EQ(links_->Prev(a), c);
    EXPECT_EQ(links_->Prev(b), a);
    EXPECT_EQ(links_->Next(nullptr), a);
    EXPECT_EQ(links_->Prev(nullptr), c);
    // From a link that is not in the list every link is tried once.
    EXPECT_EQ(links_->Next(hidden), a);
    EXPECT_EQ(links_->Prev(hidden), c);
    TqbBarItemLinks other(manager_, nullptr);
    TqbBarItemLink* stranger = other.Add();
    EXPECT_EQ(links_->Next(stranger), a);

    // In a window that is no menu the accelerator search steps like Next.
    EXPECT_EQ(links_->FindItemWithAccel('G', {}, nullptr), c);
    EXPECT_EQ(links_->FindItemWithAccel('A', {ssAlt}, c), a);
    EXPECT_EQ(links_->FindItemWithAccel('A', {}, a), a);
    EXPECT_EQ(links_->FindItemWithAccel('H', {}, nullptr), nullptr);
    EXPECT_EQ(links_->FindItemWithAccel('A', {}, stranger), a);

    // A narrow window shows only the leading links that fit whole.
    row_->SetBounds(10, 10, b->GetItemRect().Right + 1, 40);
    EXPECT_EQ(links_->GetRealVisibleItemCount(), 2);
    EXPECT_EQ(links_->Last(), b);
    EXPECT_EQ(links_->Next(b), a);
    EXPECT_EQ(links_->FindItemWithAccel('G', {}, nullptr), nullptr);
    row_->SetBounds(10, 10, a->GetItemRect().Right, 40);
    EXPECT_EQ(links_->Next(a), a);
}

TEST_F(ItemLinksInRow, Controls) {
    TqbBarItem* item = nullptr;
    TqbBarItemLink* a = AddLink("A", &item);
    TqbBarItemLink* b = AddLink("B");
    row_->RepaintBar();
    ASSERT_NE(a->GetControl(), nullptr);
    EXPECT_EQ(item->GetCurItemLink(), nullptr);
    EXPECT_TRUE(item->HasControls());

    // The item's visibility makes and frees its links' controls; a hidden
    // link keeps none.
    item->SetVisible(ivNever);
    EXPECT_EQ(a->GetControl(), nullptr);
    EXPECT_FALSE(item->HasControls());
    a->SetVisible(false);
    item->SetVisible(ivAlways);
    EXPECT_EQ(a->GetControl(), nullptr);
    a->SetVisible(true);
    EXPECT_NE(a->GetControl(), nullptr);
    EXPECT_EQ(Visible(), "A,B");

    // A link whose control is selected takes the selection with it.
    row_->SetKeySelectedItem(b->GetControl());
    EXPECT_EQ(row_->GetSelectedItem(), b->GetControl());
    b->SetItem(nullptr);
    EXPECT_EQ(row_->GetSelectedItem(), nullptr);
    EXPECT_EQ(links_->GetCount(), 1);

    // The window lays the row out again as the separator changes.
    a->SetBeginGroup(true);
    TqbBarItemLink* c = AddLink("C");
    c->SetBeginGroup(true);
    row_->RepaintBar();
    EXPECT_FALSE(a->GetBeginGroup());
    EXPECT_EQ(c->GetItemRect().Left, a->GetItemRect().Right + row_->GetBeginGroupSize());
}

} // namespace
