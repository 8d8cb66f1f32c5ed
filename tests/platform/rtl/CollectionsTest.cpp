// Collections: items joining, moving and leaving, the notifications a
// collection gives (held by BeginUpdate), the list error outside the
// range, IDs, assignment item by item and an owned collection's owner.

#include "platform/rtl/Collections.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

class TNamedItem : public TCollectionItem {
public:
    explicit TNamedItem(TCollection* c) : TCollectionItem(c) {}
    void Assign(const TPersistent* source) override {
        if (const auto* other = dynamic_cast<const TNamedItem*>(source)) {
            name = other->name;
            Changed(false);
            return;
        }
        TCollectionItem::Assign(source);
    }
    void Rename(const std::string& value) {
        name = value;
        Changed(false);
    }
    std::string name;
};

// Records what it is told: "all", an item's name, "+name", "-name".
class TLoggedCollection : public TOwnedCollection {
public:
    explicit TLoggedCollection(TPersistent* owner = nullptr)
        : TOwnedCollection(owner, CollectionItemFactory<TNamedItem>()) {}
    TNamedItem* At(int i) const { return static_cast<TNamedItem*>(GetItem(i)); }
    TNamedItem* AddNamed(const std::string& name) {
        BeginUpdate();
        auto* item = static_cast<TNamedItem*>(Add());
        item->name = name;
        EndUpdate();
        log.clear();
        return item;
    }
    std::string Names() const {
        std::string out;
        for (int i = 0; i < GetCount(); ++i) {
            out += At(i)->name;
        }
        return out;
    }
    std::vector<std::string> log;

protected:
    void Update(TCollectionItem* item) override {
        log.push_back(item == nullptr ? "all" : static_cast<TNamedItem*>(item)->name);
    }
    void Notify(TCollectionItem* item, TOperation op) override {
        log.push_back((op == opInsert ? "+" : "-") + static_cast<TNamedItem*>(item)->name);
    }
};

TEST(Collections, Items) {
    TLoggedCollection c;
    // Add tells of the item once it is made, then of the whole list.
    c.Add();
    EXPECT_EQ(c.log, (std::vector<std::string>{"+", "all"}));
    c.Clear();
    c.log.clear();
    TNamedItem* a = c.AddNamed("a");
    TNamedItem* b = c.AddNamed("b");
    TNamedItem* d = c.AddNamed("d");
    EXPECT_EQ(c.Names(), "abd");
    EXPECT_EQ(b->GetIndex(), 1);
    EXPECT_EQ(b->GetCollection(), &c);

    // An item's change names it; a move tells of all.
    b->Rename("B");
    EXPECT_EQ(c.log, (std::vector<std::string>{"B"}));
    c.log.clear();
    d->SetIndex(0);
    EXPECT_EQ(c.Names(), "daB");
    EXPECT_EQ(c.log, (std::vector<std::string>{"all"}));
    d->SetIndex(99); // past the end: the last place
    EXPECT_EQ(c.Names(), "aBd");

    // Insert at a place; outside 0..Count the list error.
    auto* e = static_cast<TNamedItem*>(c.Insert(1));
    e->name = "e";
    EXPECT_EQ(c.Names(), "aeBd");
    EXPECT_THROW(c.Insert(5), EStringListError);
    try {
        c.GetItem(4);
        FAIL() << "no error";
    } catch (const EStringListError& err) {
        EXPECT_EQ(std::string(err.Message.c_str()), "List index out of bounds (4)");
    }
    EXPECT_THROW(c.GetItem(-1), EStringListError);
    EXPECT_THROW(c.Delete(4), EStringListError);

    // IDs are unique and never reused; FindItemID finds by them.
    const int idE = e->GetID();
    EXPECT_NE(idE, a->GetID());
    EXPECT_EQ(c.FindItemID(idE), e);
    c.log.clear();
    c.Delete(1);
    EXPECT_EQ(c.log, (std::vector<std::string>{"-e", "all"}));
    EXPECT_EQ(c.FindItemID(idE), nullptr);
    EXPECT_GT(c.AddNamed("f")->GetID(), idE);

    // Held changes notify once at the outermost EndUpdate.
    c.log.clear();
    c.BeginUpdate();
    c.BeginUpdate();
    a->Rename("A");
    c.AddNamed("g");
    c.BeginUpdate();
    c.Delete(0);
    c.EndUpdate();
    c.EndUpdate();
    // (AddNamed cleared the log.) Notify is not held, Update is.
    EXPECT_EQ(c.log, (std::vector<std::string>{"-A"}));
    c.log.clear();
    c.EndUpdate();
    EXPECT_EQ(c.log, (std::vector<std::string>{"all"}));
    EXPECT_EQ(c.Names(), "Bdfg");

    // An item destroyed or moved leaves its collection.
    delete c.At(0);
    EXPECT_EQ(c.Names(), "dfg");
    TLoggedCollection other;
    c.At(0)->SetCollection(&other);
    EXPECT_EQ(c.Names(), "fg");
    EXPECT_EQ(other.Names(), "d");
    EXPECT_EQ(other.At(0)->GetCollection(), &other);

    // Assign: as many items as the source, each assigned from its own.
    other.Assign(&c);
    EXPECT_EQ(other.Names(), "fg");
    EXPECT_NE(other.At(0), c.At(0));
    c.SetItem(0, other.At(1));
    EXPECT_EQ(c.Names(), "gg");

    // An owned collection knows its owner; a plain one has none.
    TPersistent owner;
    TLoggedCollection owned(&owner);
    EXPECT_EQ(owned.GetOwner(), &owner);
    TCollection plain(CollectionItemFactory<TNamedItem>());
    EXPECT_EQ(plain.GetOwner(), nullptr);
    plain.Add();
    plain.Add();
    EXPECT_EQ(plain.GetCount(), 2);
}

// Items[i] reads an item and, assigned to, copies another over it in place;
// Assign clears and copies inside one update, so Update hears of the list
// once.
TEST(Collections, ItemsIndexerAndAssignInOneUpdate) {
    TLoggedCollection c;
    c.AddNamed("a");
    c.AddNamed("b");
    TLoggedCollection other;
    TNamedItem* x = other.AddNamed("x");
    EXPECT_EQ(c.Count(), 2);
    TCollectionItem* first = c.Items[0];
    EXPECT_EQ(first, c.At(0));
    c.log.clear();
    c.Items[1] = x;
    EXPECT_EQ(c.Names(), "ax");
    EXPECT_NE(c.At(1), x); // the item stays; its state is the source's
    EXPECT_EQ(c.log, (std::vector<std::string>{"x"}));
    EXPECT_THROW(c.Items[2], EStringListError);

    other.AddNamed("y");
    other.AddNamed("z");
    c.log.clear();
    c.Assign(&other);
    EXPECT_EQ(c.Names(), "xyz");
    const auto updates = std::count(c.log.begin(), c.log.end(), std::string("all"));
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(c.log.back(), "all");
}

} // namespace
