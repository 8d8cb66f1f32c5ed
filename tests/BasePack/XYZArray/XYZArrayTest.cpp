/*
 * Checks a tree-shaped array whose type word selects which of the axes X, Y, Z and C are present,
 * with Z holding child arrays. The tests build small trees with Curve and Level, edit them, and
 * compare values, type words and axis descriptions. Copies share axis bodies until a write, so
 * several tests keep an earlier copy and use IsSameAs to tell real sharing from mere equality.
 * Others pass a node one of its own children as the source, which must survive while the storage
 * around it is replaced. The tests share no objects and can run in any order.
 */
#include "BasePack/XYZArray/XYZArray.h"
#include "tests/support/TestTrees.h"

#include <gtest/gtest.h>

#include <complex>
#include <initializer_list>
#include <vector>

namespace {

using xyztest::Values;

// A curve (type 3) with y = 10 x.
TXYZArray Curve(std::initializer_list<double> xs) {
    return xyztest::pushed::Line(xs, 10);
}

// A level (type 5) whose children are the given curves, at x = 0, 1, 2...
using xyztest::pushed::Level;

TEST(TXYZArray, DefaultAndTypedConstruction) {
    const TXYZArray empty;
    EXPECT_EQ(empty.GetArrayType(), 0);
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_TRUE(empty.empty());
    // The limit follows the type word: with no axis present there is nowhere to store a value, so
    // it is 0, while the equally empty level below has a positive limit.
    EXPECT_EQ(empty.max_size(), 0u);
    EXPECT_EQ(empty.TotalSize(), 0u);
    EXPECT_EQ(empty.MaxZSize(), 0u);
    EXPECT_TRUE(empty.Name.IsEmpty());
    EXPECT_FALSE(empty.HasXAxis() || empty.HasYAxis() || empty.HasZAxis() || empty.HasCAxis());

    const TXYZArray level(XYZ_X_AXIS | XYZ_Z_AXIS);
    EXPECT_EQ(level.size(), 0u);
    EXPECT_TRUE(level.empty());
    EXPECT_GT(level.max_size(), 0u);
    EXPECT_TRUE(level.HasXAxis());
    EXPECT_TRUE(level.HasZAxis());
    EXPECT_FALSE(level.HasYAxis());
    EXPECT_FALSE(level.HasCAxis());

    // 0x38 is 0x20 + 0x10 + 0x08. The 0x08 bit is the C axis, so HasCAxis sees it, and the two
    // higher bits are simply carried along.
    const TXYZArray odd(0x38); // unknown bits are kept as they are
    EXPECT_EQ(odd.GetArrayType(), 0x38);
    EXPECT_TRUE(odd.HasCAxis());
}

TEST(TXYZArray, PushBackGivesAnEmptyArrayItsType) {
    TXYZArray pair;
    pair.push_back(1.0, 2.0);
    EXPECT_EQ(pair.GetArrayType(), 3);
    EXPECT_EQ(pair.size(), 1u);

    // The type starts as 9 (1 + 8), but the array holds no values, so pushing a pair replaces it
    // with 3 instead of trying to fit the pair into X and C.
    TXYZArray wasComplex(XYZ_X_AXIS | XYZ_C_AXIS);
    wasComplex.push_back(1.0, 2.0);
    EXPECT_EQ(wasComplex.GetArrayType(), 3);
    EXPECT_EQ(Values(wasComplex.Y), (std::vector<double>{2}));

    TXYZArray single;
    single.push_back(4.0);
    EXPECT_EQ(single.GetArrayType(), 1);
    EXPECT_EQ(Values(single.X), (std::vector<double>{4}));

    TXYZArray complexCurve;
    // The type of the second argument picks the axis: a complex value goes to C, giving 1 + 8 = 9.
    complexCurve.push_back(1.0, std::complex<double>(2, 3));
    EXPECT_EQ(complexCurve.GetArrayType(), 9);
    EXPECT_EQ(complexCurve.C[0], std::complex<double>(2, 3));

    // The curves have 2, 3 and 1 points. size() counts the children (3), TotalSize() adds up their
    // points (2 + 3 + 1 = 6) and MaxZSize() takes the longest (3).
    const TXYZArray level = Level({Curve({1, 2}), Curve({1, 2, 3}), Curve({5})});
    EXPECT_EQ(level.GetArrayType(), 5);
    EXPECT_EQ(level.size(), 3u);
    EXPECT_EQ(level.TotalSize(), 6u);
    EXPECT_EQ(level.MaxZSize(), 3u);
    EXPECT_EQ(Values(level.X), (std::vector<double>{0, 1, 2}));

    // A non-empty array keeps its type; the single double goes to Y without X.
    TXYZArray yOnly(XYZ_Y_AXIS);
    // Filling Y directly makes the array non-empty before the single push, so type 2 has to
    // survive it.
    yOnly.Y.push_back(7);
    yOnly.push_back(8.0);
    EXPECT_EQ(yOnly.GetArrayType(), XYZ_Y_AXIS);
    EXPECT_EQ(Values(yOnly.Y), (std::vector<double>{7, 8}));
    EXPECT_TRUE(yOnly.X.empty());

    // The element form appends to the present axes only; type 0 stays empty.
    TXYZElement e;
    e.x = 1;
    e.y = 2;
    e.c = {3, 4};
    TXYZArray none;
    none.push_back(e);
    EXPECT_EQ(none.GetArrayType(), 0);
    EXPECT_TRUE(none.X.empty());
    TXYZArray xc(XYZ_X_AXIS | XYZ_C_AXIS);
    // Type 9 takes x and c from the element; its y = 2 is dropped because Y is absent.
    xc.push_back(e);
    EXPECT_EQ(xc.size(), 1u);
    EXPECT_TRUE(xc.Y.empty());
    EXPECT_EQ(xc.C[0], std::complex<double>(3, 4));
}

TEST(TXYZArray, SizeIsTheFirstPresentAxis) {
    struct Case {
        unsigned short type;
        unsigned int expected;
    };
    // Axes of different lengths, so each type shows which one it reads.
    const Case cases[] = {
        {0x0, 0}, {0x1, 1}, {0x2, 2}, {0x3, 1}, {0x4, 3},  {0x6, 2},
        {0x8, 4}, {0xC, 3}, {0xA, 2}, {0xF, 1}, {0x10, 0},
    };
    for (const Case& c : cases) {
        TXYZArray a(c.type);
        // All four axes are filled whatever the type says. Type 0x4 must still answer 3 from Z,
        // although the absent X holds one value.
        a.X.resize(1);
        a.Y.resize(2);
        a.Z.resize(3);
        a.C.resize(4);
        EXPECT_EQ(a.size(), c.expected) << "type " << c.type;
        EXPECT_EQ(a.empty(), c.expected == 0) << "type " << c.type;
    }
}

TEST(TXYZArray, ChildrenBeyondTheZAxisAreNeverVisited) {
    // A node whose Y axis is longer than its list of children, as a damaged
    // file can give: size() says 4, there are 2 children.
    TXYZArray node(XYZ_Y_AXIS | XYZ_Z_AXIS);
    node.Y.resize(4);
    node.Z.push_back(Curve({1, 2}));
    node.Z.push_back(Curve({3}));
    EXPECT_EQ(node.size(), 4u);
    // The sum covers the two real children, 2 + 1 = 3. A loop up to size() would go on to indexes
    // 2 and 3, which Z does not have.
    EXPECT_EQ(node.TotalSize(), 3u);
    EXPECT_EQ(node.MaxZSize(), 2u);
    TXYZArray other(node);
    // Both nodes still have four Y values, so only the number of children, 2 against 1, can make
    // the shapes differ.
    other.Z.pop_back();
    EXPECT_FALSE(node.MatchesDimensionalityOf(other));
    EXPECT_TRUE(node.MatchesDimensionalityOf(node));
}

// Changing the type keeps the present axes equally long: an added axis is filled up to the current
// size, and a removed one loses its values but not its description.
TEST(TXYZArray, SetArrayType) {
    TXYZArray a;
    for (int i = 0; i < 10; ++i)
        a.push_back(i, 2.0 * i);
    a.X.SetDataType(DT_Frequency);

    TXYZArray withC(a);
    // 11 is 1 + 2 + 8, so X and Y stay and C is added with ten zeros.
    withC.SetArrayType(11);
    ASSERT_EQ(withC.C.size(), 10u);
    for (unsigned i = 0; i < 10; ++i)
        EXPECT_EQ(withC.C[i], std::complex<double>(0, 0));
    EXPECT_EQ(withC.size(), 10u);

    TXYZArray yOnly(a);
    yOnly.SetArrayType(2);
    EXPECT_TRUE(yOnly.X.empty());
    EXPECT_EQ(yOnly.X.GetDataType(), DT_Frequency); // description kept
    EXPECT_EQ(yOnly.size(), 10u);
    EXPECT_EQ(yOnly.Y[9], 18);

    // A level turned into a curve: children go, Y appears with zeros.
    TXYZArray level = Level({Curve({1}), Curve({2})});
    level.SetArrayType(XYZ_X_AXIS | XYZ_Y_AXIS);
    EXPECT_TRUE(level.Z.empty());
    EXPECT_EQ(Values(level.Y), (std::vector<double>{0, 0}));

    TXYZArray grown(XYZ_X_AXIS);
    grown.X.push_back(1);
    grown.SetArrayType(XYZ_X_AXIS | XYZ_Z_AXIS);
    // The new Z gets one untyped child to match the single X value.
    ASSERT_EQ(grown.Z.size(), 1u);
    EXPECT_EQ(grown.Z[0].GetArrayType(), 0);

    TXYZArray unknownBits(a);
    // 0x43 is 0x40 + 3. The known axes are the same as before, so the ten points stay although the
    // type word changes.
    unknownBits.SetArrayType(0x43);
    EXPECT_EQ(unknownBits.GetArrayType(), 0x43);
    EXPECT_EQ(unknownBits.size(), 10u);
    EXPECT_FALSE(unknownBits == a); // the type word is compared whole
}

// Positions refer to whole points: each edit has to change all present axes together, or X and Y
// would fall out of step.
TEST(TXYZArray, InsertEraseResize) {
    TXYZArray a = Curve({1, 2, 3});
    TXYZElement e;
    e.x = 9;
    e.y = 90;
    a.insert(a.size(), e); // at the end: appends
    EXPECT_EQ(Values(a.X), (std::vector<double>{1, 2, 3, 9}));
    EXPECT_EQ(Values(a.Y), (std::vector<double>{10, 20, 30, 90}));
    a.insert(0, e);
    EXPECT_EQ(Values(a.X), (std::vector<double>{9, 1, 2, 3, 9}));

    a.erase(2, 2); // an empty range changes nothing
    EXPECT_EQ(a.size(), 5u);
    // The end index is not included: positions 1 and 2 go, turning {9, 1, 2, 3, 9} into {9, 3, 9}.
    a.erase(1, 3);
    EXPECT_EQ(Values(a.X), (std::vector<double>{9, 3, 9}));
    EXPECT_EQ(Values(a.Y), (std::vector<double>{90, 30, 90}));
    a.erase(0);
    EXPECT_EQ(Values(a.X), (std::vector<double>{3, 9}));
    a.pop_back();
    EXPECT_EQ(Values(a.X), (std::vector<double>{3}));
    EXPECT_EQ(Values(a.Y), (std::vector<double>{30}));

    a.resize(3);
    EXPECT_EQ(Values(a.X), (std::vector<double>{3, 0, 0}));
    EXPECT_EQ(Values(a.Y), (std::vector<double>{30, 0, 0}));
    a.resize(5, e);
    EXPECT_EQ(Values(a.X), (std::vector<double>{3, 0, 0, 9, 9}));
    EXPECT_EQ(Values(a.Y), (std::vector<double>{30, 0, 0, 90, 90}));
    a.reserve(100);
    EXPECT_EQ(a.size(), 5u);
    EXPECT_TRUE(a.C.empty()); // absent axes are left alone

    // Levels: the children move with their X values.
    TXYZArray level = Level({Curve({1}), Curve({1, 2}), Curve({1, 2, 3})});
    level.erase(1);
    EXPECT_EQ(level.size(), 2u);
    // Removing the middle child moves the three-point curve from index 2 to index 1.
    EXPECT_EQ(level.Z[1].size(), 3u);
    TXYZElement child;
    child.x = 7;
    child.z = Curve({4, 5, 6, 7});
    level.insert(1, child);
    EXPECT_EQ(Values(level.X), (std::vector<double>{0, 7, 2}));
    // The children now have 1, 4 and 3 points, which makes 8.
    EXPECT_EQ(level.TotalSize(), 8u);
    level.resize(4);
    EXPECT_EQ(level.Z[3].GetArrayType(), 0);
    level.resize(5, child);
    EXPECT_EQ(level.Z[4], child.z);
    EXPECT_EQ(level.X[4], 7);
}

TEST(TXYZArray, InsertRangeAndAppend) {
    TXYZArray a = Curve({1, 2});
    a.X.SetDataType(DT_Time);
    TXYZArray src = Curve({5, 6, 7});
    src.X.SetDataType(DT_Frequency);

    // The range [1, 3) of the source is the points 6 and 7, and they go in before position 1 of
    // the target.
    EXPECT_TRUE(a.insert(1, src, 1, 3));
    EXPECT_EQ(Values(a.X), (std::vector<double>{1, 6, 7, 2}));
    EXPECT_EQ(Values(a.Y), (std::vector<double>{10, 60, 70, 20}));
    EXPECT_EQ(a.X.GetDataType(), DT_Time); // this array's descriptions stay

    EXPECT_TRUE(a.Append(src));
    EXPECT_EQ(Values(a.X), (std::vector<double>{1, 6, 7, 2, 5, 6, 7}));
    EXPECT_EQ(a.X.GetDataType(), DT_Time);
    EXPECT_EQ(Values(src.X), (std::vector<double>{5, 6, 7}));

    const TXYZArray before(a);
    TXYZArray complexCurve;
    complexCurve.push_back(1.0, std::complex<double>(1, 1));
    // The type words differ (9 against 3), so both calls return false and must leave the target
    // alone.
    EXPECT_FALSE(a.Append(complexCurve));
    EXPECT_FALSE(a.insert(0, complexCurve, 0, 1));
    EXPECT_TRUE(a == before);
    EXPECT_TRUE(a.X.IsSameAs(before.X)); // not even unshared

    // The source may be one of this node's own children.
    TXYZArray tree = Level({Level({Curve({1})}), Level({Curve({2}), Curve({3})})});
    // This copy keeps the expected content, because the append changes the very list of children
    // that its argument lives in.
    const TXYZArray second = tree.Z[1];
    EXPECT_TRUE(tree.Append(tree.Z[1]));
    // The appended child has two children of its own, so 2 + 2 = 4. Inserting the single child of
    // tree.Z[0] then makes 5.
    EXPECT_EQ(tree.size(), 4u);
    EXPECT_EQ(tree.Z[3], second.Z[1]);
    EXPECT_TRUE(tree.insert(0, tree.Z[0], 0, 1));
    EXPECT_EQ(tree.size(), 5u);
}

TEST(TXYZArray, AssignTakesTheAxesFilledInBoth) {
    TXYZArray three = Curve({1, 2, 3});
    TXYZArray four = Curve({1, 2, 3, 4});
    const TXYZArray threeBefore(three);
    // The X and Y axes are filled on both sides but have 3 and 4 values. The call is refused
    // before any axis is replaced, so both still share with the earlier copy.
    EXPECT_FALSE(three.Assign(four));
    EXPECT_TRUE(three.X.IsSameAs(threeBefore.X));
    EXPECT_TRUE(three.Y.IsSameAs(threeBefore.Y));

    TXYZArray empty;
    // No axis is filled in both arrays, so there is nothing to take. That counts as success, and
    // the type stays 0.
    EXPECT_TRUE(empty.Assign(four));
    EXPECT_TRUE(empty == TXYZArray());

    TXYZArray target = Curve({7, 8, 9});
    target.Y.clear(); // Y empty here: it keeps its own values and description
    target.Y.SetDataType(DT_Gain);
    target.Name = "target";
    const TXYZArray source = Curve({1, 2, 3});
    EXPECT_TRUE(target.Assign(source));
    EXPECT_TRUE(target.X.IsSameAs(source.X));
    EXPECT_TRUE(target.Y.empty());
    EXPECT_EQ(target.Y.GetDataType(), DT_Gain);
    // Only axes are taken over, so the name stays. Plain assignment behaves differently and
    // replaces the name as well.
    EXPECT_EQ(target.Name, "target");
    EXPECT_EQ(target.GetArrayType(), 3);

    // From one of its own children.
    TXYZArray tree(XYZ_X_AXIS | XYZ_Z_AXIS);
    tree.push_back(1.0, Level({Curve({1})}));
    // The source sits inside the Z that is being replaced. Both nodes have one point, so the sizes
    // fit, and the inner level's curve moves up to become the direct child.
    EXPECT_TRUE(tree.Assign(tree.Z[0]));
    EXPECT_EQ(tree.Z[0], Curve({1}));
}

TEST(TXYZArray, Equality) {
    TXYZArray a = Level({Curve({1, 2}), Curve({3})});
    TXYZArray b = Level({Curve({1, 2}), Curve({3})});
    a.Name = "first";
    b.Name = "second";
    EXPECT_TRUE(a == b); // names take no part

    TXYZArray c(b);
    c.C.SetDataType(DT_Gain); // an absent axis's description still counts
    EXPECT_FALSE(a == c);
    EXPECT_TRUE(a != c);

    TXYZArray d(b);
    // Child 1 was built from x = 3, so its y was 30. The write unshares d on the way down, which
    // is why a and b remain equal.
    d[1].Y[0] = 31; // deep in a child
    EXPECT_FALSE(a == d);
    EXPECT_TRUE(a == b);

    TXYZArray e(b);
    e[0].X.SetFormat("%.1f"); // Format is compared only on request
    EXPECT_TRUE(a == e);
}

TEST(TXYZArray, MatchingShapesAndXAxes) {
    TXYZArray a = Level({Curve({1, 2}), Curve({3})});
    TXYZArray b = Level({Curve({1, 2}), Curve({3})});
    // Descriptions and Y values are changed here because neither comparison below may look at
    // them.
    b.X.SetDataType(DT_Frequency);
    b[0].X.SetDataType(DT_Time);
    b[1].Y[0] = 99;
    EXPECT_TRUE(a.MatchesXAxesOf(b));
    EXPECT_TRUE(a.MatchesDimensionalityOf(b));

    TXYZArray shifted(b);
    // One x goes from 3 to 4 while all lengths stay the same: the X axes differ, the shape does
    // not.
    shifted[1].X[0] = 4;
    EXPECT_FALSE(a.MatchesXAxesOf(shifted));
    EXPECT_TRUE(a.MatchesDimensionalityOf(shifted));

    TXYZArray reshaped = Level({Curve({1, 2}), Curve({3, 4})});
    EXPECT_FALSE(a.MatchesDimensionalityOf(reshaped));
    TXYZArray retyped(a);
    // The child keeps its single point, but its type goes from 3 to 9, and types are part of the
    // shape.
    retyped[1].SetArrayType(XYZ_X_AXIS | XYZ_C_AXIS);
    EXPECT_FALSE(a.MatchesDimensionalityOf(retyped));
}

TEST(TXYZArray, CopiesShareEveryAxisUntilOneIsWritten) {
    const TXYZArray source = Level({Curve({1, 2}), Curve({3})});
    TXYZArray copy(source);
    EXPECT_TRUE(copy.X.IsSameAs(source.X));
    // Y and C are absent from type 5, yet their bodies are shared by the copy too.
    EXPECT_TRUE(copy.Y.IsSameAs(source.Y));
    EXPECT_TRUE(copy.C.IsSameAs(source.C));
    EXPECT_TRUE(copy.Z.IsSameAs(source.Z));

    // Readers keep everything shared.
    EXPECT_EQ(copy.size(), 2u);
    EXPECT_EQ(copy.TotalSize(), 3u);
    EXPECT_EQ(copy.MaxZSize(), 2u);
    EXPECT_TRUE(copy == source);
    EXPECT_TRUE(copy.MatchesXAxesOf(source));
    // The cast selects the const access to Z. Indexing through the non-const axis counts as a
    // write and would unshare the list of children.
    EXPECT_EQ(static_cast<const TXYZArray&>(copy).Z[0].size(), 2u);
    EXPECT_TRUE(copy.Z.IsSameAs(source.Z));

    // A change unshares the axis it touches, and nothing else.
    copy.X[0] = 100;
    EXPECT_FALSE(copy.X.IsSameAs(source.X));
    EXPECT_TRUE(copy.Z.IsSameAs(source.Z));
    EXPECT_EQ(source.X[0], 0);

    // Through operator[]: the list of children is unshared, the child's own
    // axes only when they are written.
    copy[1].Y[0] = -1;
    EXPECT_FALSE(copy.Z.IsSameAs(source.Z));
    EXPECT_EQ(source.Z[1].Y[0], 30);
    EXPECT_TRUE(copy.Z[0].X.IsSameAs(source.Z[0].X));
    EXPECT_TRUE(copy.Z[1].X.IsSameAs(source.Z[1].X));

    TXYZArray assigned;
    assigned = source;
    EXPECT_TRUE(assigned.Z.IsSameAs(source.Z));
    // Self-assignment must not let go of the bodies before taking them again.
    assigned = assigned;
    EXPECT_TRUE(assigned == source);
}

TEST(TXYZArray, ANodeAssignedOneOfItsOwnChildren) {
    TXYZArray tree = Level({Level({Curve({1, 2})}), Curve({3})});
    tree.Name = "root";
    const TXYZArray child = tree.Z[0];
    tree = tree[0]; // the tree was the children's only holder
    // The assigned node lived in the list of children that the assignment gives up, so its content
    // has to be held before that list is released.
    EXPECT_TRUE(tree == child);
    // The child had no name, and assignment copies that as well, so "root" is gone.
    EXPECT_EQ(tree.Name, "");
    tree = tree.Z[0];
    EXPECT_EQ(Values(tree.X), (std::vector<double>{1, 2}));
}

TEST(TXYZArray, ClearClearAllAndReverseOrder) {
    TXYZArray a = Curve({1, 2, 3});
    a.X.SetDataType(DT_Frequency);
    const TXYZArray before(a);

    TXYZArray cleared(a);
    // Clearing drops the values but keeps type and descriptions; ClearAll below also resets the
    // descriptions, and still keeps the type.
    cleared.clear();
    EXPECT_EQ(cleared.GetArrayType(), 3);
    EXPECT_EQ(cleared.size(), 0u);
    EXPECT_EQ(cleared.X.GetDataType(), DT_Frequency);

    TXYZArray all(a);
    all.ClearAll();
    EXPECT_EQ(all.GetArrayType(), 3);
    EXPECT_EQ(all.size(), 0u);
    EXPECT_EQ(all.X.GetDataType(), DT_None);
    // Both cleared arrays shared bodies with this one, and emptying them must not reach it.
    EXPECT_TRUE(a == before);

    a.ReverseOrder();
    EXPECT_EQ(Values(a.X), (std::vector<double>{3, 2, 1}));
    EXPECT_EQ(Values(a.Y), (std::vector<double>{30, 20, 10}));
    EXPECT_EQ(Values(before.X), (std::vector<double>{1, 2, 3}));

    TXYZArray level = Level({Curve({1}), Curve({1, 2})});
    level.ReverseOrder();
    EXPECT_EQ(Values(level.X), (std::vector<double>{1, 0}));
    // The children change places together with their X values, so the two-point curve now comes
    // first.
    EXPECT_EQ(level.Z[0].size(), 2u);
    EXPECT_EQ(Values(level.Z[1].X), (std::vector<double>{1})); // children not reversed inside
}

} // namespace
