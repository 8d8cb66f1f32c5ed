// Item groups: members, recursion refused, nested Enabled and Visible, and
// members that go.

#include "BarsTestSupport.h"

#include "platform/gui/Forms.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class Groups : public ::testing::Test {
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

    std::unique_ptr<TForm> form;
    TqbBarManager* manager = nullptr;
};

TEST_F(Groups, Members) {
    TqbBarGroup* a = manager->CreateGroup();
    TqbBarGroup* b = manager->CreateGroup();
    EXPECT_EQ(a->GetBarManager(), manager);
    EXPECT_EQ(a->GetOwner(), form.get());
    EXPECT_EQ(a->GetIndex(), 0);
    EXPECT_EQ(b->GetIndex(), 1);
    auto* outer = new TqbBarButton(form.get());
    auto* inner = new TqbBarButton(form.get());
    auto* other = new TqbBarButton(form.get());

    // One membership; what is neither an item nor a group is refused.
    a->Add(outer);
    a->Add(outer);
    a->Add(nullptr);
    TComponent stranger(nullptr);
    a->Add(&stranger);
    EXPECT_EQ(a->GetCount(), 1);

    b->Add(inner);
    a->Add(b);
    EXPECT_EQ(a->GetCount(), 2);
    EXPECT_EQ(a->IndexOf(b), 1);
    // Recursion is refused and leaves both groups unchanged.
    auto errorOf = [](TqbBarGroup* group, TComponent* member) -> std::string {
        try {
            group->Add(member);
        } catch (const Exception& e) {
            return e.Message.c_str();
        }
        return "";
    };
    EXPECT_EQ(errorOf(b, a), "You cannot create recursive groups");
    EXPECT_EQ(errorOf(a, a), "You cannot create recursive groups");
    TqbBarGroup* c = manager->CreateGroup();
    c->Add(a);
    EXPECT_EQ(errorOf(b, c), "You cannot create recursive groups");
    EXPECT_EQ(a->GetCount(), 2);
    EXPECT_EQ(b->GetCount(), 1);
    EXPECT_EQ(c->GetCount(), 1);

    // Nested Visible and Enabled reach the members of the nested group.
    a->SetVisible(ivNever);
    EXPECT_EQ(b->GetVisible(), ivNever);
    EXPECT_EQ(inner->GetVisible(), ivNever);
    EXPECT_EQ(outer->GetVisible(), ivNever);
    EXPECT_EQ(other->GetVisible(), ivAlways);
    EXPECT_FALSE(manager->GetLockUpdate());
    a->SetEnabled(false);
    EXPECT_FALSE(b->GetEnabled());
    EXPECT_FALSE(inner->GetEnabled());
    EXPECT_TRUE(other->GetEnabled());
    c->SetEnabled(true); // unchanged: nothing happens
    EXPECT_FALSE(inner->GetEnabled());
    c->SetEnabled(false);
    c->SetEnabled(true);
    EXPECT_TRUE(inner->GetEnabled());
    EXPECT_TRUE(outer->GetEnabled());

    // Reordering and taking out.
    a->Move(1, 0);
    EXPECT_EQ(a->GetItem(0), b);
    EXPECT_THROW(a->GetItem(2), Exception);
    a->Remove(other); // not a member: nothing
    EXPECT_EQ(a->GetCount(), 2);
    c->SetIndex(0);
    EXPECT_EQ(manager->GetGroup(0), c);
    EXPECT_EQ(a->GetIndex(), 1);

    // A freed item leaves its group; a freed group leaves its manager and
    // the groups that held it.
    delete inner;
    EXPECT_EQ(b->GetCount(), 0);
    delete b;
    EXPECT_EQ(a->GetCount(), 1);
    EXPECT_EQ(a->GetItem(0), outer);
    EXPECT_EQ(manager->GetGroupCount(), 2);
}

} // namespace
