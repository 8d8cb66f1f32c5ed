// The manager's item categories: edits of the list carry the items'
// categories along; a category's items visibility spares hand-set items.

#include "BarsTestSupport.h"

#include "platform/gui/Forms.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class Categories : public ::testing::Test {
protected:
    void SetUp() override {
        LayerTest::Init();
        form = std::make_unique<TForm>(nullptr);
        manager = new TqbBarManager(form.get());
    }
    void TearDown() override {
        form.reset();
        LayerTest::Reset();
    }

    // Categories A, B, C (no "Default") with one item each, named after it.
    void ThreeCategories() {
        TStrings* list = manager->GetCategories();
        list->Clear();
        for (const char* name : {"A", "B", "C"}) {
            list->Add(name);
            auto* item = new TqbBarButton(form.get());
            item->SetName(AnsiString("Item") + name);
            item->SetCategory(list->Count() - 1);
            items.push_back(item);
        }
    }
    std::string Names() const {
        std::string text;
        TStrings* list = manager->GetCategories();
        for (int i = 0; i < list->Count(); ++i) {
            text += (i > 0 ? "," : "") + std::string(list->Strings[i].c_str());
        }
        return text;
    }
    std::string ItemCategories() const {
        std::string text;
        for (size_t i = 0; i < items.size(); ++i) {
            text += (i > 0 ? "," : "") + std::to_string(items[i]->GetCategory());
        }
        return text;
    }

    std::unique_ptr<TForm> form;
    TqbBarManager* manager = nullptr;
    std::vector<TqbBarButton*> items;
};

TEST_F(Categories, Edits) {
    EXPECT_EQ(Names(), "Default");
    ThreeCategories();
    EXPECT_EQ(Names(), "A,B,C");
    // A record moves with its category.
    manager->SetCategoryVisible(0, false);

    struct Step {
        const char* name;
        std::function<void(TStrings*)> edit;
        const char* names;
        const char* categories;
    };
    const Step steps[] = {
        {"move first to last", [](TStrings* l) { l->Move(0, 2); }, "B,C,A", "2,0,1"},
        {"move last to first", [](TStrings* l) { l->Move(2, 0); }, "A,B,C", "0,1,2"},
        {"move to the middle", [](TStrings* l) { l->Move(2, 1); }, "A,C,B", "0,2,1"},
        {"exchange", [](TStrings* l) { l->Exchange(0, 2); }, "B,C,A", "2,0,1"},
        {"bad exchange", [](TStrings* l) { l->Exchange(0, 5); }, "B,C,A", "2,0,1"},
        {"bad move", [](TStrings* l) { l->Move(-1, 1); }, "B,C,A", "2,0,1"},
        {"insert at the start", [](TStrings* l) { l->Insert(0, "N"); }, "N,B,C,A", "3,1,2"},
        {"append", [](TStrings* l) { l->Insert(4, "Z"); }, "N,B,C,A,Z", "3,1,2"},
        {"delete an empty one", [](TStrings* l) { l->Delete(0); }, "B,C,A,Z", "2,0,1"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.edit(manager->GetCategories());
        EXPECT_EQ(Names(), s.names);
        EXPECT_EQ(ItemCategories(), s.categories);
    }
    EXPECT_FALSE(manager->GetCategoryVisible(2)); // A's record came along
    EXPECT_TRUE(manager->GetCategoryVisible(0));

    // Deleting a category destroys its items and moves the later ones down.
    manager->GetCategories()->Delete(1); // C, holding ItemC
    EXPECT_EQ(Names(), "B,A,Z");
    EXPECT_EQ(manager->GetItemCount(), 2);
    EXPECT_EQ(manager->GetItemByName("ItemC"), nullptr);
    EXPECT_EQ(manager->GetItemByName("ItemA")->GetCategory(), 1);
    EXPECT_EQ(manager->GetItemByName("ItemB")->GetCategory(), 0);
    manager->GetCategories()->Delete(7); // out of range: nothing
    EXPECT_EQ(Names(), "B,A,Z");

    // Another manager's list is copied with copies of its records.
    TForm otherForm(nullptr);
    auto* other = new TqbBarManager(&otherForm);
    other->SetCategories(manager->GetCategories());
    EXPECT_EQ(other->GetCategories()->Count(), 3);
    EXPECT_FALSE(other->GetCategoryVisible(1));
    other->SetCategoryVisible(1, true);
    EXPECT_FALSE(manager->GetCategoryVisible(1));

    // Deleting the last category leaves "Default".
    manager->GetCategories()->Delete(2);
    manager->GetCategories()->Delete(1);
    manager->GetCategories()->Delete(0);
    EXPECT_EQ(Names(), "Default");
    EXPECT_EQ(manager->GetItemCount(), 0);
}

TEST_F(Categories, ItemsVisibility) {
    ThreeCategories();
    auto* second = new TqbBarButton(form.get());
    second->SetCategory(0);
    auto* byHand = new TqbBarButton(form.get());
    byHand->SetCategory(0);
    byHand->SetVisible(ivInCustomizing);

    EXPECT_EQ(manager->GetCategoryItemsVisible(0), ivAlways);
    EXPECT_EQ(manager->GetCategoryItemsVisible(9), ivNever);
    EXPECT_EQ(manager->GetCountByCategory(0), 2); // not the one shown only customising
    manager->SetCategoryItemsVisible(0, ivNever);
    EXPECT_EQ(manager->GetCategoryItemsVisible(0), ivNever);
    EXPECT_EQ(items[0]->GetVisible(), ivNever);
    EXPECT_EQ(second->GetVisible(), ivNever);
    EXPECT_EQ(byHand->GetVisible(), ivInCustomizing); // set apart by hand
    EXPECT_EQ(items[1]->GetVisible(), ivAlways);
    EXPECT_FALSE(manager->GetLockUpdate());
    std::vector<TqbBarItem*> list;
    EXPECT_EQ(manager->GetAllItemsByCategory(0, list), 3);
    EXPECT_EQ(manager->GetItemsByCategory(0, list), 0);
    EXPECT_EQ(manager->GetItemByCategory(0, 0), nullptr);
    EXPECT_EQ(manager->GetItemByCategory(1, 0), items[1]);
    EXPECT_EQ(manager->GetAllItemsByCategory(5, list), 0);
    EXPECT_EQ(manager->GetCountByCategory(5), 0);

    // Back to ivAlways: the items that followed come back; the one set by
    // hand before stays as it is.
    items[0]->SetVisible(ivInCustomizing);
    manager->SetCategoryItemsVisible(0, ivAlways);
    EXPECT_EQ(second->GetVisible(), ivAlways);
    EXPECT_EQ(items[0]->GetVisible(), ivInCustomizing);
    EXPECT_EQ(byHand->GetVisible(), ivInCustomizing);

    // Category visibility and the real index among the visible ones.
    EXPECT_TRUE(manager->GetCategoryVisible(1));
    EXPECT_FALSE(manager->GetCategoryVisible(3));
    manager->SetCategoryVisible(0, false);
    EXPECT_EQ(manager->GetCategoryRealIndex(0), 1);
    EXPECT_EQ(manager->GetCategoryRealIndex(1), 2);
    EXPECT_EQ(manager->GetCategoryRealIndex(2), -1);
    manager->SetCategoryVisible(0, true);
    EXPECT_EQ(manager->GetCategoryRealIndex(1), 1);
    // A record made by SetCategoryVisible keeps the category's items as
    // they are (ivAlways), also through a load.
    manager->SetCategoryVisible(2, false);
    EXPECT_EQ(manager->GetCategoryItemsVisible(2), ivAlways);
    EXPECT_EQ(items[2]->GetVisible(), ivAlways);
}

} // namespace
