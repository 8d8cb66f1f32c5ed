/*
 * Exercises nested X/Y/Z/C arrays, where a node pairs its X positions with real values, complex
 * values or child arrays. Small trees are built with leaf values that encode their own path, so a
 * wrong step shows up as a wrong number. The checks run from access by index path, through sorted
 * insertion and per-depth node lists, to resampling a level, lookup by coordinates and refilling a
 * level from another tree. Refused operations are followed by whole-tree comparisons where the
 * tree must stay unchanged. Depending on the call, failure is reported as false, as -1 or as a
 * thrown int.
 */
#include "tests/support/TestTrees.h"

#include "BasePack/XYZArray/XYZArray.h"

#include <gtest/gtest.h>

#include <limits>
#include <utility>
#include <vector>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

using xyztest::Xs;
using xyztest::Ys;
using xyztest::pushed::Curve;
using xyztest::pushed::Level;

// Root over 2, 3; leaves over 10, 20 with values 100 * root + leaf.
TXYZArray TwoByTwo() {
    // The value names its path: 310 can only come from root position 3 and leaf position 10.
    return Level({2, 3}, {Curve({10, 20}, {210, 220}), Curve({10, 20}, {310, 320})});
}

// ---------------------------------------------------------------------------
// Element access by index path

TEST(ElementAccess, PositionOfOneNode) {
    // The array starts without axes, and pushing a complex value makes it a complex node. The
    // parts such a node does not have come back as zero, and the child as an array of type 0.
    TXYZArray c;
    c.push_back(1.5, std::complex<double>(2, 3));
    const TXYZElement e = c.GetElement(0);
    EXPECT_EQ(e.x, 1.5);
    EXPECT_EQ(e.c, std::complex<double>(2, 3));
    EXPECT_EQ(e.y, 0);
    EXPECT_EQ(e.z.GetArrayType(), 0);

    const TXYZArray tree = TwoByTwo();
    // On a branch the element carries the whole child in z, so one call yields both the root
    // position and the curve under it.
    const TXYZElement branch = tree.GetElement(1);
    EXPECT_EQ(branch.x, 3);
    EXPECT_EQ(branch.z, Curve({10, 20}, {310, 320}));
}

TEST(ElementAccess, ReadAndWriteByIndexPath) {
    TXYZArray tree = TwoByTwo();
    const TXYZArray copy = tree;
    // Read from the root down: 1 picks the child under X = 3, then 0 picks its first position,
    // giving x = 10 and y = 310. The depth argument is the index of the last entry used, so depth
    // 1 consumes two entries.
    unsigned int index[] = {1, 0};
    TXYZElement e;
    unsigned short type = 0;
    ASSERT_TRUE(tree.GetElement(index, 1, e, type));
    EXPECT_EQ(type, XYZ_X_AXIS | XYZ_Y_AXIS);
    EXPECT_EQ(e.x, 10);
    EXPECT_EQ(e.y, 310);

    // Both fields are changed so that the mask has something to hold back: 99 must not arrive, -1
    // must.
    e.x = 99;
    e.y = -1;
    // Only the Y bit: X stays.
    ASSERT_TRUE(tree.SetElement(index, 1, e, XYZ_Y_AXIS));
    // Reading through as_const selects const access, so the check itself does not ask for a
    // writable child.
    EXPECT_EQ(std::as_const(tree.Z)[1].X[0], 10);
    EXPECT_EQ(std::as_const(tree.Z)[1].Y[0], -1);
    EXPECT_EQ(copy, TwoByTwo()); // the copy shared bodies and kept its values

    // The mask meets the node's type word: a Z bit on a leaf writes nothing.
    TXYZElement other;
    other.z = Curve({1}, {1});
    ASSERT_TRUE(tree.SetElement(index, 1, other, XYZ_Z_AXIS));
    EXPECT_FALSE(std::as_const(tree.Z)[1].HasZAxis());

    // A whole child replaced at depth 0.
    unsigned int top[] = {0};
    // The mask 0xF offers every part, but the root has only X and Z, so the 7 and the one-point
    // curve are what get stored.
    other.x = 7;
    ASSERT_TRUE(tree.SetElement(top, 0, other, 0xF));
    EXPECT_EQ(tree.X[0], 7);
    EXPECT_EQ(std::as_const(tree.Z)[0], Curve({1}, {1}));
}

TEST(ElementAccess, PathsLeavingTheTreeAnswerFalse) {
    TXYZArray leaf = Curve({1, 2}, {3, 4});
    TXYZArray tree = TwoByTwo();
    struct Case {
        TXYZArray* array;
        std::vector<unsigned int> index;
        unsigned int depth;
    };
    // Each path fails at a different point of the descent, and each holds depth + 1 entries so
    // that the calls never read past the vector.
    const std::vector<Case> cases = {
        {&leaf, {0, 0}, 1},    // a leaf met too early
        {&tree, {2, 0}, 1},    // no child 2
        {&tree, {0, 5}, 1},    // no position 5
        {&tree, {0, 0, 0}, 2}, // below the leaves
    };
    for (const Case& c : cases) {
        std::vector<unsigned int> index = c.index;
        TXYZElement e;
        // 42 and 99 are markers: a failed read must leave both output arguments as the caller set
        // them.
        e.y = 42;
        unsigned short type = 99;
        EXPECT_FALSE(c.array->GetElement(index.data(), c.depth, e, type));
        EXPECT_EQ(type, 99);
        EXPECT_EQ(e.y, 42);
        EXPECT_FALSE(c.array->SetElement(index.data(), c.depth, e, 0xF));
    }
    // Compared only after all the cases, so a partial write by any of the refused SetElement calls
    // would show here.
    EXPECT_EQ(tree, TwoByTwo());
    EXPECT_EQ(leaf, Curve({1, 2}, {3, 4}));
}

TEST(ElementAccess, TransposeDataFromExchangesTwoIndices) {
    // The source is 2 by 3, the target 3 by 2. Value 21 sits at root 1, leaf 20 in the source and
    // must land at root 20, leaf 1 in the target.
    TXYZArray source =
        Level({1, 2}, {Curve({10, 20, 30}, {11, 21, 31}), Curve({10, 20, 30}, {12, 22, 32})});
    // The target already has the exchanged X axes.
    TXYZArray target =
        Level({10, 20, 30}, {Curve({1, 2}, {0, 0}), Curve({1, 2}, {0, 0}), Curve({1, 2}, {0, 0})});
    unsigned int index[2] = {0, 0};
    // The counts follow the source's depths: two root positions, three leaf positions. The last
    // two arguments of the call name the depths to exchange.
    unsigned int counts[2] = {2, 3};
    ASSERT_TRUE(target.TransposeDataFrom(source, 0, index, counts, 0, 1));
    for (unsigned int i = 0; i < 3; ++i) {
        const TXYZArray& child = std::as_const(target.Z)[i];
        EXPECT_EQ(Xs(child), (std::vector<double>{1, 2})); // X never written
        // For i = 1 this expects 21 and 22, the source's second leaf position taken from both of
        // its children.
        EXPECT_EQ(Ys(child), (std::vector<double>{11.0 + 10 * i, 12.0 + 10 * i}));
    }
    // A count beyond the source stops the walk with false.
    unsigned int tooMany[2] = {3, 3};
    // The source has no third root position, so a count of 3 at depth 0 cannot be walked to the
    // end.
    EXPECT_FALSE(target.TransposeDataFrom(source, 0, index, tooMany, 0, 1));
}

// ---------------------------------------------------------------------------
// Sorted insertion and level arrays

TEST(InsertUnique, KeepsTheXAxisAscending) {
    // The result is the position of the value whether it was inserted or already there: 2 into {1,
    // 3} and 3 into {1, 3} both give 1, and only the axis afterwards tells them apart.
    struct Case {
        std::vector<double> xs;
        double x;
        int result;
        std::vector<double> after;
    };
    const std::vector<Case> cases = {
        {{}, 4, 0, {4}},           {{1, 3}, 2, 1, {1, 2, 3}},
        {{1, 3}, 3, 1, {1, 3}},    {{1, 3}, 5, 2, {1, 3, 5}},
        {{1, 3}, 0, 0, {0, 1, 3}}, {{1, 3}, kNaN, 0, {1, 3}}, // a NaN matches the first value
    };
    for (const Case& c : cases) {
        TXYZArray a(XYZ_X_AXIS);
        for (double x : c.xs)
            a.X.push_back(x);
        TXYZElement e;
        e.x = c.x;
        EXPECT_EQ(a.InsertUnique(e), c.result) << c.x;
        EXPECT_EQ(Xs(a), c.after) << c.x;
    }
}

TEST(InsertUnique, NodeWithoutXAxis) {
    TXYZArray values(XYZ_Y_AXIS);
    values.Y.push_back(1);
    TXYZElement e;
    e.x = 2;
    // Without an X axis there is nothing to sort by, so the answer is -1 and the single Y value
    // stays alone.
    EXPECT_EQ(values.InsertUnique(e), -1);
    EXPECT_EQ(values.size(), 1u);
}

TEST(BuildLevelArray, NodesByDepthInDepthFirstOrder) {
    // The branches have three children and one, so the order of the leaves proves that the first
    // branch is finished before the second begins.
    TXYZArray tree =
        Level({1, 2}, {Level({1, 2, 3}, {Curve({1}, {11}), Curve({1}, {12}), Curve({1}, {13})}),
                       Level({1}, {Curve({1}, {21})})});
    std::vector<std::vector<TXYZArray*>> levels;
    tree.BuildLevelArray(levels);
    ASSERT_EQ(levels.size(), 3u);
    EXPECT_EQ(levels[0].size(), 1u);
    // The entries point at the tree's own nodes, not at copies, so they are usable only while
    // those nodes stay in place.
    EXPECT_EQ(levels[0][0], &tree);
    EXPECT_EQ(levels[1].size(), 2u);
    // This one is an ASSERT because the loop below indexes four entries.
    ASSERT_EQ(levels[2].size(), 4u);
    const double expected[] = {11, 12, 13, 21};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(levels[2][i]->Y[0], expected[i]);
    // A second call appends behind the entries already there.
    tree.BuildLevelArray(levels);
    EXPECT_EQ(levels[2].size(), 8u);
}

// ---------------------------------------------------------------------------
// Level alignment

TEST(AlignLevel, EqualLevelIsLeftAlone) {
    TXYZArray tree = TwoByTwo();
    const TXYZArray copy = tree;
    EXPECT_EQ(tree.AlignLevel(1, FT_Linear), 0);
    EXPECT_EQ(tree, copy);
}

TEST(AlignLevel, UnequalLevelGoesOntoTheUnion) {
    // The union of {1, 2} and {2, 3} is {1, 2, 3}. The first curve is extrapolated to 30 at X = 3
    // and the second to 100 at X = 1, yet the result is still 0.
    TXYZArray tree = Level({1, 2}, {Curve({1, 2}, {10, 20}), Curve({2, 3}, {200, 300})});
    tree.Z[0].X.SetAxisInfo(DT_Frequency, UT_Hertz, UM_Mega, 0, "%.3f");
    EXPECT_EQ(tree.AlignLevel(1, FT_Linear), 0);
    const TXYZArray& first = std::as_const(tree.Z)[0];
    const TXYZArray& second = std::as_const(tree.Z)[1];
    EXPECT_EQ(Xs(first), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(Xs(second), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(Ys(first), (std::vector<double>{10, 20, 30}));
    EXPECT_EQ(Ys(second), (std::vector<double>{100, 200, 300}));
    // Each node keeps its own description.
    EXPECT_EQ(first.X.GetDataType(), DT_Frequency);
}

TEST(AlignLevel, LevelBeyondTheTree) {
    TXYZArray tree = TwoByTwo();
    // Level 0 is the root alone, which has no sibling to differ from. The leaves are level 1, so
    // level 2 is the first one missing.
    EXPECT_EQ(tree.AlignLevel(0, FT_Linear), 0);
    try {
        tree.AlignLevel(2, FT_Linear);
        ADD_FAILURE() << "no throw";
    } catch (int code) {
        EXPECT_EQ(code, XYZTR_MissingLevel);
    }
    EXPECT_THROW(tree.AlignLevel(-1, FT_Linear), int);
    EXPECT_EQ(tree, TwoByTwo());
}

// Two nodes at depth 2 under different parents: no node-count rule refuses
// a level that has no more nodes than its number.
TEST(AlignLevel, TwoNodesAtDepthTwo) {
    TXYZArray tree = Level({1}, {Level({5, 6}, {Curve({1, 2}, {1, 2}), Curve({2, 3}, {2, 3})})});
    EXPECT_EQ(tree.AlignLevel(2, FT_Linear), 0);
    EXPECT_EQ(Xs(std::as_const(std::as_const(tree.Z)[0].Z)[1]), (std::vector<double>{1, 2, 3}));
}

// ---------------------------------------------------------------------------
// Lookup by coordinates and level refill

TEST(GetData, LooksUpByCoordinatesInAnyOrder) {
    const TXYZArray tree = TwoByTwo();
    // The order {1, 0} pairs 2 with the root and 10 with the leaves, which leads to 210.
    std::vector<double> x = {10, 2};
    std::vector<unsigned int> order = {1, 0};
    TXYZData data;
    EXPECT_EQ(tree.GetData(x, order, data), 0);
    EXPECT_EQ(data.Type, XYZ_Y_AXIS);
    EXPECT_EQ(data.Element.y, 210);
    EXPECT_EQ(data.Source, &std::as_const(tree.Z)[0]);

    // Coordinates that end above the leaves name the sub-array reached.
    std::vector<double> top = {3};
    std::vector<unsigned int> one = {0};
    // Here -1 does not mean that nothing was found: Type and Source still describe the child under
    // 3. Callers must look at them to tell this from a miss.
    EXPECT_EQ(tree.GetData(top, one, data), -1);
    EXPECT_EQ(data.Type, XYZ_Z_AXIS);
    EXPECT_EQ(data.Source, &std::as_const(tree.Z)[1]);
}

TEST(GetData, ComplexLeavesAndMissingCoordinates) {
    TXYZArray c;
    c.push_back(1, std::complex<double>(1, -1));
    const TXYZArray tree = Level({7}, {c});
    TXYZData data;
    std::vector<unsigned int> order = {0, 1};
    std::vector<double> x = {7, 1};
    EXPECT_EQ(tree.GetData(x, order, data), 0);
    EXPECT_EQ(data.Type, XYZ_C_AXIS);
    EXPECT_EQ(data.Element.c, std::complex<double>(1, -1));

    // A coordinate no X value matches finds nothing, even where a later
    // coordinate would.
    std::vector<double> missing = {8, 7};
    EXPECT_EQ(tree.GetData(missing, order, data), -1);
    // The same data object held the complex hit from before, so these checks also show that a miss
    // clears the earlier result.
    EXPECT_EQ(data.Type, 0);
    EXPECT_EQ(data.Source, nullptr);
}

TEST(GetData, OrderThatDoesNotFitThrowsOne) {
    const TXYZArray tree = TwoByTwo();
    TXYZData data;
    std::vector<double> x = {2, 10};
    // One order is too short for two coordinates, the other names a coordinate index 2 that does
    // not exist.
    std::vector<unsigned int> shortOrder = {0};
    std::vector<unsigned int> beyond = {0, 2};
    for (auto* order : {&shortOrder, &beyond}) {
        try {
            tree.GetData(x, *order, data);
            ADD_FAILURE() << "no throw";
        } catch (int code) {
            EXPECT_EQ(code, XYZTR_BadOrder);
        }
    }
}

TEST(MoveData, RefillsALevelFromTheSource) {
    TXYZArray source = TwoByTwo();
    // The description is set on the first leaf's Y so that the check below can see it carried over
    // along with the values.
    source.Z[0].Y.SetAxisInfo(DT_Gain, UT_Default, UM_None, AF_Decibel, "%.1f");
    // A target over the leaf X values, each child a copy of the source: the
    // leaf level comes to the top.
    TXYZArray target = Level({10, 20}, {source, source});
    // The target's root holds the source's leaf coordinate and its children the source's root
    // coordinate, hence the swapped order.
    std::vector<unsigned int> order = {1, 0};
    source.MoveData(target, 1, order);
    for (unsigned int i = 0; i < 2; ++i) {
        const TXYZArray& child = std::as_const(target.Z)[i];
        // The children began as two-level copies of the source, so this shows that the refill
        // turned them into plain curves.
        EXPECT_EQ(child.GetArrayType(), XYZ_X_AXIS | XYZ_Y_AXIS);
        EXPECT_EQ(Xs(child), (std::vector<double>{2, 3}));
        // The child under 20 collects 220 and 320, one value from each of the source's curves.
        EXPECT_EQ(Ys(child), (std::vector<double>{210.0 + 10 * i, 310.0 + 10 * i}));
        EXPECT_EQ(child.Y.GetDataType(), DT_Gain);
        EXPECT_EQ(child.Y.GetFormat(), AnsiString("%.1f"));
    }
}

TEST(MoveData, NothingUnderACombinationThrowsNotFound) {
    // The leaf has position 10 but no value axis, so the path 2, 10 exists and still yields no
    // value to move.
    TXYZArray xOnly(XYZ_X_AXIS);
    xOnly.X.push_back(10);
    TXYZArray source = Level({2}, {xOnly});
    TXYZArray target = Level({10}, {source});
    std::vector<unsigned int> order = {1, 0};
    try {
        source.MoveData(target, 1, order);
        ADD_FAILURE() << "no throw";
    } catch (int code) {
        EXPECT_NE(code, 0);
        EXPECT_EQ(code, XYZTR_NotFound);
    }
}

} // namespace
