/*
 * Checks the walks over a tree of XYZ nodes and the operations that share or separate axis
 * storage. A walk calls a function with each leaf, or with each node of one level, and passes an
 * untyped pointer through, which the tests use to collect what was visited; a false answer ends
 * the walk. The flag setters work on one level in the same way. Copies share storage until one of
 * them changes, so many tests keep a copy and use IsSameAs to see whether storage is still shared.
 */
#include "BasePack/XYZArray/XYZArray.h"
#include "tests/support/TestTrees.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <vector>

namespace {

// A curve (type 3) whose X values are given and whose Y values are y.
TXYZArray Curve(std::initializer_list<double> xs, double y) {
    return xyztest::pushed::Flat(xs, y);
}

using xyztest::pushed::Level;

// Leaves are told apart by their first Y value.
struct Visits {
    // One entry per visit, in order; RecordLeaf stores a Y value here and RecordSize a node size.
    std::vector<double> seen;
    // Visits count from 0, so the default of -1 matches none and the walk runs to its end.
    int stopAt = -1; // answer false on this visit (0-based)
};

// The data pointer must point to a Visits. A node without Y values is recorded as -1, which avoids
// reading Y[0] of an empty axis. The visit is stored before the stop test, so the leaf that stops
// the walk is in the list too.
bool RecordLeaf(const TXYZArray& node, void* data) {
    auto* visits = static_cast<Visits*>(data);
    visits->seen.push_back(node.HasYAxis() && node.size() > 0 ? node.Y[0] : -1.0);
    return static_cast<int>(visits->seen.size()) - 1 != visits->stopAt;
}

// Level nodes are told apart by their size.
bool RecordSize(const TXYZArray& node, void* data) {
    static_cast<Visits*>(data)->seen.push_back(node.size());
    return true;
}

bool DoubleEveryY(TXYZArray& node, void*) {
    for (unsigned int i = 0; i < node.size(); ++i)
        node.Y[i] *= 2;
    return true;
}

// Two levels: three branches holding 2, 1 and 2 curves.
TXYZArray ThreeBranches() {
    // The leaves carry Y values 1 to 5 from left to right, so a wrong order shows at once. By
    // size, level 0 is 3, level 1 is 2, 1, 2 and level 2 is 2, 2, 1, 3, 1.
    return Level({Level({Curve({1, 2}, 1), Curve({1, 2}, 2)}), Level({Curve({1}, 3)}),
                  Level({Curve({1, 2, 3}, 4), Curve({5}, 5)})});
}

TEST(LeafWalk, StartedOnALeafVisitsIt) {
    const TXYZArray leaf = Curve({1, 2}, 7);
    Visits visits;
    EXPECT_TRUE(RecurseXYZArray(leaf, RecordLeaf, &visits));
    EXPECT_EQ(visits.seen, std::vector<double>{7});
}

TEST(LeafWalk, NodeWithoutChildrenIsNoLeaf) {
    // The node has a Y axis as well as a Z axis, but no children. It is not visited, and the walk
    // still answers true because nothing stopped it.
    const TXYZArray empty(XYZ_X_AXIS | XYZ_Z_AXIS | XYZ_Y_AXIS);
    Visits visits;
    EXPECT_TRUE(RecurseXYZArray(empty, RecordLeaf, &visits));
    EXPECT_TRUE(visits.seen.empty());
}

TEST(LeafWalk, VisitsLeftToRightAndStopsOnFalse) {
    const TXYZArray tree = ThreeBranches();
    Visits all;
    EXPECT_TRUE(RecurseXYZArray(tree, RecordLeaf, &all));
    EXPECT_EQ(all.seen, (std::vector<double>{1, 2, 3, 4, 5}));

    Visits stopped;
    // The second visit answers false. Leaf 2 is still recorded, but leaf 3 in the next branch is
    // not reached, so the false must pass up through the branch to the top.
    stopped.stopAt = 1;
    EXPECT_FALSE(RecurseXYZArray(tree, RecordLeaf, &stopped));
    EXPECT_EQ(stopped.seen, (std::vector<double>{1, 2}));

    // The method forms walk alike.
    Visits bound;
    const TXYZArrayConstMethod method = [](const TXYZArray& n, void* d) {
        return RecordLeaf(n, d);
    };
    EXPECT_TRUE(CRecurseXYZArrayC(tree, method, &bound));
    EXPECT_EQ(bound.seen, all.seen);
}

TEST(LeafWalk, ConstWalkUnsharesNothing) {
    const TXYZArray tree = ThreeBranches();
    const TXYZArray copy = tree;
    Visits visits;
    RecurseXYZArray(tree, RecordLeaf, &visits);
    // Both the top level and the level below it must still be shared; a walk that reached the
    // children through non-const access could separate them.
    EXPECT_TRUE(copy.Z.IsSameAs(tree.Z));
    EXPECT_TRUE(copy.Z[0].Z.IsSameAs(tree.Z[0].Z));
}

TEST(LeafWalk, ChangesNeverReachACopy) {
    TXYZArray tree = ThreeBranches();
    const TXYZArray before = tree;
    EXPECT_TRUE(RecurseXYZArray(tree, DoubleEveryY, nullptr));
    // The copy is compared with a newly built tree, so a change that leaked through any shared
    // level would be found. In the changed tree the first curve of branch 2 has Y values of 4,
    // which become 8 up to the last one.
    EXPECT_EQ(before, ThreeBranches());
    EXPECT_EQ(tree.Z[2].Z[0].Y[2], 8.0);

    // A bound method on an object, through the non-const walker.
    struct Counter {
        int leaves = 0;
        bool Count(TXYZArray& node, void*) {
            node.Name = "seen";
            ++leaves;
            return true;
        }
    } counter;
    // Binding the object leaves a callable that takes the node and the data pointer, as the walker
    // expects. It keeps a pointer to counter, which must outlive the walk.
    const TXYZArrayMethod method = std::bind_front(&Counter::Count, &counter);
    EXPECT_TRUE(CRecurseXYZArray(tree, method, nullptr));
    EXPECT_EQ(counter.leaves, 5);
    EXPECT_EQ(tree.Z[1].Z[0].Name, "seen");
    EXPECT_TRUE(before.Z[1].Z[0].Name.IsEmpty());
}

TEST(LevelWalk, LevelZeroIsTheStartingNode) {
    const TXYZArray tree = ThreeBranches();
    Visits visits;
    EXPECT_TRUE(RecurseXYZArray(tree, 0, RecordSize, &visits));
    EXPECT_EQ(visits.seen, std::vector<double>{3});
}

TEST(LevelWalk, VisitsEveryNodeOfTheLevel) {
    const TXYZArray tree = ThreeBranches();
    Visits one;
    EXPECT_TRUE(RecurseXYZArray(tree, 1, RecordSize, &one));
    EXPECT_EQ(one.seen, (std::vector<double>{2, 1, 2}));
    Visits two;
    const TXYZArrayConstMethod method = RecordSize;
    EXPECT_TRUE(CRecurseXYZArrayLC(tree, 2, method, &two));
    // Both curves of branch 0 come first, then the one of branch 1, then the two of branch 2.
    EXPECT_EQ(two.seen, (std::vector<double>{2, 2, 1, 3, 1}));
}

TEST(LevelWalk, BranchEndingAboveTheLevelAnswersFalse) {
    // Branch 1 is a curve: level 2 does not exist below it.
    TXYZArray tree =
        Level({Level({Curve({1, 2}, 1)}), Curve({1}, 2), Level({Curve({1, 2, 3}, 3)})});
    Visits visits;
    // Branch 0 gives the curve of size 2, then branch 1 has no level 2 and the walk ends with
    // false. The curve of size 3 in branch 2 is never visited.
    EXPECT_FALSE(RecurseXYZArray(tree, 2, RecordSize, &visits));
    EXPECT_EQ(visits.seen, std::vector<double>{2});

    // The setters report the same and change only what they visited.
    EXPECT_FALSE(tree.SetZLevelYAxisFlag(2, AF_Decibel));
    // What was set before the walk ended stays set; a false answer does not undo it. Branch 2 lies
    // after the short branch and keeps its flags at 0.
    EXPECT_EQ(tree.Z[0].Z[0].Y.GetAxisFlags(), AF_Decibel);
    EXPECT_EQ(tree.Z[2].Z[0].Y.GetAxisFlags(), 0);
}

TEST(LevelFlags, EachSetterChangesOneAxisOfOneLevel) {
    TXYZArray tree = ThreeBranches();
    const TXYZArray before = tree;
    EXPECT_TRUE(tree.SetZLevelXAxisFlag(1, AF_MultiGraph));
    for (unsigned int i = 0; i < 3; ++i)
        EXPECT_EQ(tree.Z[i].X.GetAxisFlags(), AF_MultiGraph);
    EXPECT_EQ(tree.X.GetAxisFlags(), 0);
    EXPECT_EQ(tree.Z[0].Z[0].X.GetAxisFlags(), 0);
    EXPECT_EQ(before.Z[0].X.GetAxisFlags(), 0);

    // SetZLevelXAxisFlag adds to the flags already there, the Clear form removes just the given
    // one, and SetZLevelXAxisFlags replaces them all: MultiGraph, then MultiGraph with Decibel,
    // then Decibel, then Phase alone.
    EXPECT_TRUE(tree.SetZLevelXAxisFlag(1, AF_Decibel));
    EXPECT_EQ(tree.Z[1].X.GetAxisFlags(), AF_MultiGraph | AF_Decibel);
    EXPECT_TRUE(tree.ClearZLevelXAxisFlag(1, AF_MultiGraph));
    EXPECT_EQ(tree.Z[1].X.GetAxisFlags(), AF_Decibel);
    EXPECT_TRUE(tree.SetZLevelXAxisFlags(1, AF_Phase));
    EXPECT_EQ(tree.Z[2].X.GetAxisFlags(), AF_Phase);

    EXPECT_TRUE(tree.SetZLevelZAxisFlags(0, AF_NoPolar | AF_NoRadar));
    EXPECT_TRUE(tree.ClearZLevelZAxisFlag(0, AF_NoPolar));
    // This sets level 1, while the two calls before it changed level 0, so each level must end
    // with its own flags.
    EXPECT_TRUE(tree.SetZLevelZAxisFlag(1, AF_Logarithmic));
    EXPECT_EQ(tree.Z.GetAxisFlags(), AF_NoRadar);
    EXPECT_EQ(tree.Z[0].Z.GetAxisFlags(), AF_Logarithmic);

    EXPECT_TRUE(tree.SetZLevelYAxisFlags(2, AF_Real | AF_Imaginary));
    EXPECT_TRUE(tree.ClearZLevelYAxisFlag(2, AF_Real));
    EXPECT_EQ(tree.Z[2].Z[1].Y.GetAxisFlags(), AF_Imaginary);
    EXPECT_EQ(tree.Z[2].Y.GetAxisFlags(), 0);
}

TEST(Sharing, AutoReduceSharesEqualSiblingXAxes) {
    TXYZArray level =
        Level({Curve({1, 2, 3}, 1), Curve({1, 2, 3}, 2), Curve({1, 2}, 3), Curve({1, 2, 3}, 4)});
    // The label counts as part of the axis, so child 3 may not share with child 0. The legend
    // label of child 1 does not prevent sharing.
    level.Z[3].X.SetLabel("other"); // equal values, another description
    level.Z[1].X.SetGraphLegendLabel("legend 1");
    const TXYZArray before = level;
    level.AutoReduce();
    EXPECT_TRUE(level.Z[1].X.IsSameAs(level.Z[0].X));
    EXPECT_FALSE(level.Z[2].X.IsSameAs(level.Z[0].X));
    EXPECT_FALSE(level.Z[3].X.IsSameAs(level.Z[0].X));
    // Sharing must not be visible in the values or descriptions, so the tree still equals the copy
    // taken before.
    EXPECT_EQ(level, before);
    // Only storage is shared: the legend label stays the child's own.
    EXPECT_EQ(level.Z[1].X.GetGraphLegendLabel(), "legend 1");
}

// Sharing follows axis equality exactly: a value that is not a number
// equals nothing, and 0 equals -0.
TEST(Sharing, AutoReduceComparesAsEqualityDoes) {
    // Children 0 and 1 hold the same values, but the second is not a number and so differs even
    // from itself. A comparison of bytes would wrongly join them.
    const double nan = std::nan("");
    TXYZArray level = Level(
        {Curve({0.0, nan}, 1), Curve({0.0, nan}, 2), Curve({-0.0, 1}, 3), Curve({0.0, 1}, 4)});
    level.AutoReduce();
    EXPECT_FALSE(level.Z[1].X.IsSameAs(level.Z[0].X));

    TXYZArray zeros =
        Level({Curve({0.0, 1}, 1), Curve({-0.0, 1}, 2), Curve({0.0, 1}, 3), Curve({0.0, 1, 2}, 4)});
    zeros.AutoReduce();
    EXPECT_TRUE(zeros.Z[1].X.IsSameAs(zeros.Z[0].X));
    EXPECT_TRUE(zeros.Z[2].X.IsSameAs(zeros.Z[0].X));
    EXPECT_FALSE(zeros.Z[3].X.IsSameAs(zeros.Z[0].X));

    // Long axes are compared to their last value.
    TXYZArray longer = Level({Curve({}, 1), Curve({}, 2), Curve({}, 3)});
    for (unsigned int c = 0; c < 3; ++c)
        for (int i = 0; i < 200; ++i)
            longer.Z[c].push_back(i, 1.0);
    // Only the last of 200 values differs, so a comparison that stopped early would join this axis
    // to the first.
    longer.Z[2].X[199] = 1000;
    longer.AutoReduce();
    EXPECT_TRUE(longer.Z[1].X.IsSameAs(longer.Z[0].X));
    EXPECT_FALSE(longer.Z[2].X.IsSameAs(longer.Z[0].X));
}

TEST(Sharing, AutoReduceAllAndZUniqueCoverTheWholeTree) {
    TXYZArray tree = Level({Level({Curve({1, 2}, 1), Curve({1, 2}, 2), Curve({1, 2}, 3)}),
                            Level({Curve({4}, 4), Curve({4}, 5)})});
    // Sharing happens among the children of one parent: the three curves of branch 0 share one X
    // axis and the two curves of branch 1 another.
    tree.AutoReduceAll();
    EXPECT_TRUE(tree.Z[0].Z[2].X.IsSameAs(tree.Z[0].Z[0].X));
    EXPECT_TRUE(tree.Z[1].Z[1].X.IsSameAs(tree.Z[1].Z[0].X));

    const TXYZArray copy = tree;
    // This separates the tree from its copy and also undoes the sharing between siblings made
    // above, while all values stay equal.
    tree.ZUnique();
    EXPECT_EQ(tree, copy);
    EXPECT_FALSE(tree.Z.IsSameAs(copy.Z));
    for (unsigned int i = 0; i < 3; ++i) {
        const TXYZArray& leaf = tree.Z[0].Z[i];
        EXPECT_FALSE(leaf.X.IsSameAs(copy.Z[0].Z[i].X));
        EXPECT_FALSE(leaf.Y.IsSameAs(copy.Z[0].Z[i].Y));
        // Leaf 0 is skipped because it would be compared with itself.
        if (i > 0) {
            EXPECT_FALSE(leaf.X.IsSameAs(tree.Z[0].Z[0].X));
        }
    }
    // Nothing the unique tree does is seen through the copy.
    tree.Z[0].Z[0].X[0] = 99;
    EXPECT_EQ(copy.Z[0].Z[0].X[0], 1.0);
}

TEST(Sharing, NodesWithoutChildrenAreLeftAlone) {
    TXYZArray leaf = Curve({1}, 1);
    const TXYZArray copy = leaf;
    // There are no children to compare, so the leaf's own X axis must stay shared with the copy.
    // The empty level below has no first child either, and must be left at size 0.
    leaf.AutoReduce();
    leaf.AutoReduceAll();
    EXPECT_TRUE(leaf.X.IsSameAs(copy.X));
    TXYZArray empty(XYZ_X_AXIS | XYZ_Z_AXIS);
    empty.AutoReduce();
    EXPECT_EQ(empty.size(), 0u);
}

} // namespace
