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
