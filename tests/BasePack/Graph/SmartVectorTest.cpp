/*
 * Checks that TSmartVector shares one body between copies and parts them on the first write, using
 * unsigned int elements. Make builds the inputs, and Values reads results through a const
 * reference so that looking at a vector does not unshare it. Sharing is observed with IsSameAs and
 * by comparing const begin() addresses; hence std::as_const, since access through a non-const
 * member may unshare the body.
 */
#include "BasePack/Graph/SmartVector.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using TIndexVector = TSmartVector<unsigned int>;

TIndexVector Make(std::initializer_list<unsigned int> values) {
    TIndexVector v;
    for (unsigned int x : values)
        v.push_back(x);
    return v;
}

std::vector<unsigned int> Values(const TIndexVector& v) {
    return std::vector<unsigned int>(v.begin(), v.end());
}

TEST(SmartVector, CopySharesUntilWrittenThrough) {
    TIndexVector a = Make({1, 2, 3});
    TIndexVector b(a);
    EXPECT_TRUE(b.IsSameAs(a));
    EXPECT_EQ(std::as_const(a).begin(), std::as_const(b).begin());

    b.push_back(4);
    EXPECT_FALSE(b.IsSameAs(a));
    EXPECT_EQ(Values(a), (std::vector<unsigned int>{1, 2, 3}));
    EXPECT_EQ(Values(b), (std::vector<unsigned int>{1, 2, 3, 4}));
    EXPECT_TRUE(a != b);
    EXPECT_FALSE(a == b);
}

TEST(SmartVector, EachWritingMemberUnsharesAndLeavesTheOtherHolderAlone) {
    const TIndexVector original = Make({5, 6, 7});
    const unsigned int* body = original.begin();
    // Each call starts from a fresh copy that shares original's body, so a change made by one
    // member cannot mask a failure in the next.
    auto check = [&](const char* what, auto change) {
        TIndexVector copy(original);
        change(copy);
        EXPECT_FALSE(copy.IsSameAs(original)) << what;
        EXPECT_EQ(original.begin(), body) << what;
        EXPECT_EQ(Values(original), (std::vector<unsigned int>{5, 6, 7})) << what;
    };
    check("operator[]", [](TIndexVector& v) { v[0] = 9; });
    check("front", [](TIndexVector& v) { v.front() = 9; });
    check("back", [](TIndexVector& v) { v.back() = 9; });
    check("begin", [](TIndexVector& v) { *v.begin() = 9; });
    check("pop_back", [](TIndexVector& v) { v.pop_back(); });
    check("clear", [](TIndexVector& v) { v.clear(); });
    check("resize", [](TIndexVector& v) { v.resize(1); });
    check("erase", [](TIndexVector& v) { v.erase(v.begin()); });
}

TEST(SmartVector, ReadingDoesNotUnshare) {
    const TIndexVector a = Make({1, 2});
    TIndexVector b(a);
    // b itself is non-const, so b[1] would select the writing operator[] and could unshare; the
    // const reference forces the reading overloads.
    const TIndexVector& cb = b;
    EXPECT_EQ(cb[1], 2u);
    EXPECT_EQ(cb.size(), 2u);
    unsigned int sum = 0;
    for (unsigned int x : cb)
        sum += x;
    EXPECT_EQ(sum, 3u);
    EXPECT_TRUE(b.IsSameAs(a));
}

TEST(SmartVector, WritingAnUnsharedVectorStaysInPlace) {
    TIndexVector a = Make({1, 2, 3});
    const unsigned int* before = std::as_const(a).begin();
    a[1] = 20;
    a.front() = 10;
    EXPECT_EQ(std::as_const(a).begin(), before);
    EXPECT_EQ(Values(a), (std::vector<unsigned int>{10, 20, 3}));

    // Once the other holder has gone, the body is written in place again.
    TIndexVector b(a);
    b[0] = 1;
    // Taken only after the write has parted b from a. c then shares this body until its block
    // ends, and its destructor must give up that share for the next write to keep the address.
    const unsigned int* own = std::as_const(b).begin();
    { TIndexVector c(b); }
    b[0] = 2;
    EXPECT_EQ(std::as_const(b).begin(), own);
}

TEST(SmartVector, Equality) {
    EXPECT_TRUE(TIndexVector() == TIndexVector());
    EXPECT_TRUE(Make({0}) != TIndexVector());
    EXPECT_TRUE(Make({1, 2}) == Make({1, 2}));
    EXPECT_TRUE(Make({1, 2}) != Make({2, 1}));
    // The common elements match, so only the length tells these two apart.
    EXPECT_TRUE(Make({1, 2}) != Make({1, 2, 0}));
    const TIndexVector a = Make({4});
    const TIndexVector b(a);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);
}

TEST(SmartVector, ResizeAppendsZerosAndResizeToZeroKeepsAnOwnBody) {
    TIndexVector a = Make({7});
    a.resize(3);
    EXPECT_EQ(Values(a), (std::vector<unsigned int>{7, 0, 0}));

    TIndexVector b(a);
    b.resize(0);
    EXPECT_EQ(b.size(), 0u);
    EXPECT_FALSE(b.IsSameAs(a));
    // An emptied vector still holds a body distinct from that of a default-constructed one.
    EXPECT_FALSE(b.IsSameAs(TIndexVector()));
    EXPECT_EQ(a.size(), 3u);
}

TEST(SmartVector, AssignmentSharesAndSelfAssignmentKeepsTheBody) {
    TIndexVector a = Make({1});
    TIndexVector b = Make({2, 3});
    b = a;
    EXPECT_TRUE(b.IsSameAs(a));
    EXPECT_EQ(Values(b), (std::vector<unsigned int>{1}));
    TIndexVector& alias = a;
    a = alias;
    // Self-assignment may neither clear nor clone the body, because b must still share it.
    EXPECT_TRUE(a.IsSameAs(b));
    EXPECT_EQ(Values(a), (std::vector<unsigned int>{1}));
}

TEST(SmartVector, InsertJoinsRangesIncludingItsOwnElements) {
    TIndexVector a = Make({1, 2});
    const TIndexVector tail = Make({3, 4});
    a.insert(a.end(), tail.begin(), tail.end());
    EXPECT_EQ(Values(a), (std::vector<unsigned int>{1, 2, 3, 4}));

    // Its own elements, inserted in front of themselves.
    TIndexVector keep(a);
    const TIndexVector& ca = a;
    // The source range lies in elements that the insertion shifts, while keep shares the body. The
    // values 1, 2 must therefore survive both the unsharing and the shift.
    a.insert(a.begin(), ca.begin(), ca.begin() + 2);
    EXPECT_EQ(Values(a), (std::vector<unsigned int>{1, 2, 1, 2, 3, 4}));
    EXPECT_EQ(Values(keep), (std::vector<unsigned int>{1, 2, 3, 4}));
}

TEST(SmartVector, PositionsTakenBeforeACopyStayMeaningful) {
    TIndexVector a = Make({1, 2, 3});
    TIndexVector::iterator at = a.begin() + 1;
    TIndexVector copy(a); // a is shared again: the next write unshares it
    // The position was taken before copy existed. Erasing has to unshare first and then remove the
    // same place, index 1, from a's new body.
    a.erase(at);
    EXPECT_EQ(Values(a), (std::vector<unsigned int>{1, 3}));
    EXPECT_EQ(Values(copy), (std::vector<unsigned int>{1, 2, 3}));
}

TEST(SmartVector, PushBackOfAnOwnElement) {
    TIndexVector a = Make({8});
    // The argument may refer into the storage being grown, so its value must outlive any
    // reallocation on the way from 1 to 41 elements.
    for (int i = 0; i < 40; ++i)
        a.push_back(a[0]);
    EXPECT_EQ(a.size(), 41u);
    EXPECT_EQ(a[40], 8u);
}

} // namespace
