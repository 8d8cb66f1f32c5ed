#include "BasePack/XYZArray/Refcount.h"

#include <gtest/gtest.h>

#include <memory>
#include <type_traits>

namespace {

// A body that reports how many of its kind are alive.
struct Probe : RCObject {
    explicit Probe(int& live, int value = 0) : live(&live), value(value) { ++live; }
    Probe(const Probe& other) : RCObject(other), live(other.live), value(other.value) { ++*live; }
    ~Probe() override { --*live; }
    int* live;
    int value;
};

// A body that holds a handle of its own kind, to build chains.
struct Link : RCObject {
    explicit Link(int& live) : live(&live) { ++live; }
    Link(const Link& other) : RCObject(other), next(other.next), live(other.live) { ++*live; }
    ~Link() override { --*live; }
    RCPtr<Link> next;
    int* live;
};

// A pinned body is held by any number of handles without its count moving,
// always counts as shared and is never deleted by a handle; a copy of it is
// an ordinary body.
TEST(RCObject, PinnedBodyNeverCountsNorDies) {
    int live = 0;
    auto* pinned = new Probe(live);
    pinned->pin();
    EXPECT_TRUE(pinned->isPinned());
    EXPECT_TRUE(pinned->isShared());
    {
        RCPtr<Probe> a(pinned);
        RCPtr<Probe> b(a);
        EXPECT_EQ(pinned->count(), 1u);
    }
    EXPECT_EQ(live, 1); // still alive after its last handle went
    EXPECT_EQ(pinned->count(), 1u);
    Probe copy(*pinned);
    EXPECT_FALSE(copy.isPinned());
    EXPECT_FALSE(copy.isShared());
    delete pinned;
}

TEST(RCObject, CountsAndSharing) {
    int live = 0;
    Probe body(live);
    EXPECT_EQ(body.count(), 0u);
    EXPECT_FALSE(body.isShared());
    EXPECT_TRUE(body.isShareable());

    body.removeReference(); // at 0 it stays at 0
    EXPECT_EQ(body.count(), 0u);

    body.addReference();
    EXPECT_EQ(body.count(), 1u);
    EXPECT_FALSE(body.isShared());
    body.addReference();
    EXPECT_TRUE(body.isShared());

    // A copy of a shared body starts unheld and shareable.
    Probe copy(body);
    EXPECT_EQ(copy.count(), 0u);
    EXPECT_TRUE(copy.isShareable());
    EXPECT_EQ(body.count(), 2u);

    // Assigning contents does not hand over the count.
    RCObject held, fresh;
    held.addReference();
    held.addReference();
    fresh = held;
    EXPECT_EQ(fresh.count(), 0u);
    EXPECT_EQ(held.count(), 2u);
    body.removeReference();
    body.removeReference();
}

TEST(RCPtr, NullHandleTouchesNothing) {
    RCPtr<Probe> a(nullptr);
    RCPtr<Probe> b(a);
    RCPtr<Probe> c;
    c = b;
    c = static_cast<Probe*>(nullptr);
    EXPECT_EQ(a.operator->(), nullptr);
    EXPECT_EQ(c.operator->(), nullptr);
    EXPECT_TRUE(a.IsSameAs(b));
}

TEST(RCPtr, CopiesShareOneBodyAndTheLastDeletesIt) {
    int live = 0;
    {
        RCPtr<Probe> a(new Probe(live, 7));
        EXPECT_EQ(a->count(), 1u);
        {
            RCPtr<Probe> b(a);
            EXPECT_TRUE(a.IsSameAs(b));
            EXPECT_EQ(a->count(), 2u);
            EXPECT_EQ((*b).value, 7);
        }
        EXPECT_EQ(a->count(), 1u);
        EXPECT_EQ(live, 1);
    }
    EXPECT_EQ(live, 0);
}

TEST(RCPtr, AssigningTheSameBodyKeepsCountAndBody) {
    int live = 0;
    RCPtr<Probe> a(new Probe(live));
    RCPtr<Probe> b(a);
    a = a;
    EXPECT_EQ(a->count(), 2u);
    a = b;
    EXPECT_EQ(a->count(), 2u);
    a = b.operator->();
    EXPECT_EQ(a->count(), 2u);
    EXPECT_EQ(live, 1);
}

TEST(RCPtr, AssignmentMovesOneCountAndDeletesAtZero) {
    int live = 0;
    RCPtr<Probe> a(new Probe(live, 1));
    RCPtr<Probe> a2(a);
    RCPtr<Probe> b(new Probe(live, 2));
    EXPECT_EQ(live, 2);

    a2 = b; // one count from the first body to the second
    EXPECT_EQ(a->count(), 1u);
    EXPECT_EQ(b->count(), 2u);
    EXPECT_EQ(a2->value, 2);

    a = static_cast<Probe*>(nullptr); // the only handle of the first body
    EXPECT_EQ(live, 1);
    EXPECT_EQ(a.operator->(), nullptr);
}

TEST(RCPtr, IsSameAsIsIdentityNotEquality) {
    int live = 0;
    RCPtr<Probe> a(new Probe(live, 3));
    RCPtr<Probe> b(new Probe(live, 3));
    EXPECT_FALSE(a.IsSameAs(b));
}

TEST(RCPtr, CopyOnWriteProtocol) {
    int live = 0;
    RCPtr<Probe> first(new Probe(live, 1));
    RCPtr<Probe> second(first);
    RCPtr<Probe> third(first);
    ASSERT_EQ(first->count(), 3u);

    // What a holder's MakeUnique does before it writes.
    if (second->isShared())
        second = new Probe(*second);
    second->value = 9;

    EXPECT_EQ(second->count(), 1u);
    EXPECT_EQ(first->count(), 2u);
    EXPECT_TRUE(first.IsSameAs(third));
    EXPECT_EQ(first->value, 1);
    EXPECT_EQ(live, 2);
}

TEST(RCPtr, AssignFromInsideTheReleasedBodyKeepsTheNewBody) {
    int live = 0;
    {
        RCPtr<Link> head(new Link(live));
        head->next = new Link(live);
        head->next->next = new Link(live);
        ASSERT_EQ(live, 3);
        // The old head is released and deleted; the handle assigned from it
        // must survive that.
        head = head->next;
        EXPECT_EQ(live, 2);
        EXPECT_EQ(head->count(), 1u);
        head = head->next;
        EXPECT_EQ(live, 1);
        EXPECT_EQ(head->next.operator->(), nullptr);
    }
    EXPECT_EQ(live, 0);
}

TEST(TRefCounted, IsACopyableTokenWithoutAssignment) {
    static_assert(std::is_default_constructible_v<TRefCounted>);
    static_assert(std::is_copy_constructible_v<TRefCounted>);
    static_assert(!std::is_copy_assignable_v<TRefCounted>);
    // Copies released in any order leave nothing behind (the leak checker
    // watches the shared counter).
    auto first = std::make_unique<TRefCounted>();
    auto second = std::make_unique<TRefCounted>(*first);
    TRefCounted third(*second);
    first.reset();
    second.reset();
    SUCCEED();
}

} // namespace
