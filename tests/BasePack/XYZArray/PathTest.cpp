/*
 * Checks how a tree is rebuilt, and possibly transposed, by walking each path from root to leaf
 * and inserting it into a target. Entry i of the order names the source step used at target level
 * i, with the leaf value as the last step where the form includes it. The same walk comes in three
 * forms: path elements that carry axis descriptions, plain X coordinates, and index paths that
 * write into a target already shaped. The path vector grows and shrinks with the walk, so it must
 * be empty again after a success.
 */
#include "tests/support/TestTrees.h"

#include "BasePack/XYZArray/XYZArray.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

using xyztest::Xs;
using xyztest::Ys;

// Adds descriptions that differ from those of Level, so a test can tell which source axis a
// rebuilt axis took its description from.
TXYZArray Curve(const std::vector<double>& xs, const std::vector<double>& ys) {
    TXYZArray curve = xyztest::pushed::Curve(xs, ys);
    // A label set first: setting one makes the data type a user label.
    curve.X.SetLabel("angle");
    curve.X.SetAxisInfo(DT_Angle, UT_Degree, UM_None, 0, "%.1f");
    curve.Y.SetLabel("gain");
    curve.Y.SetAxisInfo(DT_Gain, UT_Default, UM_None, AF_Decibel, "%.2f");
    return curve;
}

TXYZArray Level(const std::vector<double>& xs, const std::vector<TXYZArray>& children) {
    TXYZArray level = xyztest::pushed::Level(xs, children);
    level.X.SetLabel("frequency");
    level.X.SetAxisInfo(DT_Frequency, UT_Hertz, UM_Mega, 0, "%.3f");
    return level;
}

// Reads through the const Z axis, so that inspecting a result does not go through the modifying
// access.
const TXYZArray& Child(const TXYZArray& a, unsigned int i) {
    return std::as_const(a.Z)[i];
}

// Frees what a failed insertion leaves in a path.
struct Path {
    // Owning raw pointers. After a successful walk the vector is empty; after a throw the
    // remaining steps belong to this struct.
    std::vector<TXYZPathElement*> steps;
    ~Path() {
        // Each unique_ptr takes over one step and deletes it at the end of its own loop pass.
        for (TXYZPathElement* step : steps)
            std::unique_ptr<TXYZPathElement> owned(step);
    }
};

// The root repeats X value 2, and its first leaf is unordered with a repeated
// 10: the first value stored under a combination wins.
TXYZArray Unordered() {
    // Under 2, the first leaf gives 30, 10 and 20 and its second 10 (value 9) is dropped. The
    // third child then adds 40, while its own 10 (value 100) is dropped too. What remains is 10,
    // 20, 30, 40 with 1, 2, 3, 4.
    return Level({2, 1, 2}, {Curve({30, 10, 20, 10}, {3, 1, 2, 9}), Curve({5}, {7}),
                             Curve({10, 40}, {100, 4})});
}

// The order is taken by value so that callers can write it as a braced list.
void Rebuild(const TXYZArray& source, std::vector<unsigned int> order, TXYZArray& target) {
    Path path;
    // The walk starts above the root at -1 and steps down one level at a time, so it must be back
    // at -1 when it ends.
    int level = -1;
    int spare = 0;
    source.BuildRootToLeafPaths(path.steps, level, spare, order, target);
    EXPECT_TRUE(path.steps.empty());
    EXPECT_EQ(level, -1);
}

// ---------------------------------------------------------------------------
// Path-element form

TEST(PathElements, IdentityOrderRebuildsSortedWithoutRepeats) {
    TXYZArray target;
    Rebuild(Unordered(), {0, 1, 2}, target);
    EXPECT_EQ(target.GetArrayType(), XYZ_X_AXIS | XYZ_Z_AXIS);
    EXPECT_EQ(Xs(target), (std::vector<double>{1, 2}));
    EXPECT_EQ(Xs(Child(target, 0)), (std::vector<double>{5}));
    EXPECT_EQ(Ys(Child(target, 0)), (std::vector<double>{7}));
    EXPECT_EQ(Xs(Child(target, 1)), (std::vector<double>{10, 20, 30, 40}));
    EXPECT_EQ(Ys(Child(target, 1)), (std::vector<double>{1, 2, 3, 4}));
    // Nodes made by the insertion carry the descriptions of their sources.
    EXPECT_EQ(target.X.GetDataType(), DT_Frequency);
    EXPECT_EQ(target.X.GetFormat(), AnsiString("%.3f"));
    const TXYZArray& leaf = Child(target, 1);
    EXPECT_EQ(leaf.X.GetDataType(), DT_Angle);
    EXPECT_EQ(leaf.X.GetUnitType(), UT_Degree);
    EXPECT_EQ(leaf.Y.GetDataType(), DT_Gain);
    EXPECT_EQ(leaf.Y.GetAxisFlags(), AF_Decibel);
}

TEST(PathElements, ExchangedOrderTransposesTwoLevels) {
    const TXYZArray source =
        Level({1, 2}, {Curve({10, 20}, {110, 120}), Curve({10, 20}, {210, 220})});
    TXYZArray target;
    // Target level 0 takes source step 1, the angle, and level 1 takes step 0, the frequency. The
    // value stays last.
    Rebuild(source, {1, 0, 2}, target);
    EXPECT_EQ(Xs(target), (std::vector<double>{10, 20}));
    EXPECT_EQ(target.X.GetDataType(), DT_Angle);
    for (unsigned int i = 0; i < 2; ++i) {
        const TXYZArray& child = Child(target, i);
        EXPECT_EQ(child.GetArrayType(), XYZ_X_AXIS | XYZ_Y_AXIS);
        EXPECT_EQ(child.X.GetDataType(), DT_Frequency);
        EXPECT_EQ(child.Y.GetDataType(), DT_Gain);
        EXPECT_EQ(Xs(child), (std::vector<double>{1, 2}));
        // For the root value 10 the two source curves give 110 and 210, and for 20 they give 120
        // and 220.
        EXPECT_EQ(Ys(child), (std::vector<double>{110.0 + 10 * i, 210.0 + 10 * i}));
    }
}

TEST(PathElements, ComplexLeavesCarryTheirValues) {
    TXYZArray leaf;
    // The X values go in as 3, 1, so the complex values have to move with them when the rebuilt
    // leaf is sorted: C[0] becomes 3+4i.
    leaf.push_back(3, std::complex<double>(1, 2));
    leaf.push_back(1, std::complex<double>(3, 4));
    leaf.C.SetAxisInfo(DT_UserLabel, UT_None, UM_None, AF_Magnitude);
    leaf.C.SetLabel("transfer");
    const TXYZArray source = Level({7}, {leaf});
    TXYZArray target;
    Rebuild(source, {0, 1, 2}, target);
    const TXYZArray& rebuilt = Child(target, 0);
    EXPECT_EQ(rebuilt.GetArrayType(), XYZ_X_AXIS | XYZ_C_AXIS);
    EXPECT_EQ(Xs(rebuilt), (std::vector<double>{1, 3}));
    EXPECT_EQ(rebuilt.C[0], std::complex<double>(3, 4));
    EXPECT_EQ(rebuilt.C.GetDataType(), DT_UserLabel);
    EXPECT_EQ(rebuilt.C.GetLabelSetting(), AnsiString("transfer"));
    EXPECT_EQ(rebuilt.C.GetAxisFlags(), AF_Magnitude);
}

TEST(PathElements, OrderNamingTheValueStepThrows) {
    const TXYZArray source = Level({1, 2}, {Curve({10}, {1}), Curve({10}, {2})});
    TXYZArray target;
    Path path;
    int level = -1;
    int spare = 0;
    // Step 2 is the leaf value, and this order puts it at target level 1, where an X value is
    // needed.
    std::vector<unsigned int> order = {0, 2, 1};
    try {
        source.BuildRootToLeafPaths(path.steps, level, spare, order, target);
        ADD_FAILURE() << "no throw";
    } catch (const TKZExceptions& e) {
        EXPECT_EQ(e.GetErrorMessage(),
                  AnsiString("Transpose error: A target dimension does not exist."));
    }
    // The steps on the way stay with the path.
    EXPECT_EQ(path.steps.size(), 3u);
}

// A path that is shorter than the branch already built where it lands, or
// longer than the order, is refused; what was inserted before stays.
TEST(PathElements, PathsThatDoNotFitAreRefused) {
    // Three X levels and a value make four steps, hence the four entries in the order below.
    TXYZArray deep = Level({1}, {Level({10}, {Curve({100}, {5})})});
    TXYZArray target;
    Rebuild(deep, {0, 1, 2, 3}, target);
    const TXYZArray before = target;

    // In the target, 10 under 1 already leads to a further level, while this path would store the
    // value 6 there.
    const TXYZArray shallow = Level({1}, {Curve({10}, {6})});
    EXPECT_THROW(Rebuild(shallow, {0, 1, 2}, target), TKZExceptions);
    EXPECT_EQ(target, before);

    TXYZArray other;
    // The order has three entries for a path of four steps.
    EXPECT_THROW(Rebuild(deep, {0, 1, 2}, other), TKZExceptions);
}

// ---------------------------------------------------------------------------
// X-coordinate form

TEST(CoordinatePaths, RebuildAndTranspose) {
    const TXYZArray source = Unordered();
    TXYZArray same;
    std::vector<double> path;
    std::vector<unsigned int> identity = {0, 1, 2};
    // The path is empty again after each successful walk, so the same vector can serve the next
    // one.
    source.BuildRootToLeafPaths(path, identity, same);
    EXPECT_TRUE(path.empty());
    EXPECT_EQ(Xs(same), (std::vector<double>{1, 2}));
    EXPECT_EQ(Ys(Child(same, 1)), (std::vector<double>{1, 2, 3, 4}));
    // No descriptions travel with plain values.
    EXPECT_EQ(same.X.GetDataType(), DT_None);

    TXYZArray swapped;
    std::vector<unsigned int> exchange = {1, 0, 2};
    source.BuildRootToLeafPaths(path, exchange, swapped);
    // The leaf values of all root entries are merged into one sorted root. Child 1 stands for 10
    // and keeps the value 1, stored first under 2; the later 9 and 100 are dropped.
    EXPECT_EQ(Xs(swapped), (std::vector<double>{5, 10, 20, 30, 40}));
    EXPECT_EQ(Xs(Child(swapped, 1)), (std::vector<double>{2}));
    EXPECT_EQ(Ys(Child(swapped, 1)), (std::vector<double>{1}));
    EXPECT_EQ(Ys(Child(swapped, 4)), (std::vector<double>{4}));
}

TEST(CoordinatePaths, InsertRefusesOrdersThatDoNotFit) {
    struct Case {
        std::vector<double> path;
        std::vector<unsigned int> order;
    };
    // In each case the path ends with the leaf value and the order has to place it last, after at
    // least one X value.
    const std::vector<Case> cases = {
        {{1, 2, 3}, {2, 0, 1}}, // the value where an X value belongs
        {{1, 2, 3}, {0, 1}},    // an order shorter than the path
        {{1, 2, 3}, {0, 1, 7}}, // a value step beyond the path
        {{1}, {0}},             // no leaf value
    };
    // Each case is copied, so Insert gets vectors it is free to modify.
    for (Case c : cases) {
        TXYZArray target;
        EXPECT_THROW(target.Insert(c.path, c.order), TKZExceptions);
    }
}

// ---------------------------------------------------------------------------
// Index-path form

TEST(IndexPaths, ReadLeafValues) {
    const TXYZArray tree =
        Level({2, 3}, {Curve({10, 20}, {210, 220}), Curve({10, 20}, {310, 320})});
    TXYZElement e;
    // Index 1 picks the second curve and index 0 its first point, hence 310. The return value is 0
    // on success and 1 on failure.
    EXPECT_EQ(tree.GetElement(std::vector<unsigned int>{1, 0}, e), 0);
    EXPECT_EQ(e.y, 310);
    // Cleared so that the failing reads can be seen to leave the element alone. They cover an
    // empty path, a root index past the end and a leaf index past the end.
    e.y = 0;
    for (const std::vector<unsigned int>& index : {std::vector<unsigned int>{}, {2, 0}, {0, 9}}) {
        EXPECT_EQ(tree.GetElement(index, e), 1);
        EXPECT_EQ(e.y, 0);
    }
}

TEST(IndexPaths, WriteIntoAShapedTarget) {
    const TXYZArray source =
        Level({2, 3}, {Curve({10, 20}, {210, 220}), Curve({10, 20}, {310, 320})});
    // The target already has the exchanged shape, with angles at the root and frequencies below,
    // because an index path picks existing places and creates none.
    TXYZArray target = Level({10, 20}, {Level({2, 3}, {TXYZArray(), TXYZArray()}),
                                        Level({2, 3}, {TXYZArray(), TXYZArray()})});
    // The target's leaves are plain X axes over the source's root values.
    for (unsigned int i = 0; i < 2; ++i)
        target.Z[i].SetArrayType(XYZ_X_AXIS);
    // Plain indices carry no description, so the one for the leaf values is passed separately and
    // ends up on each target leaf's Y axis.
    TXYZPathElement description;
    description.Type = XYZ_X_AXIS | XYZ_Y_AXIS;
    description.DataType = DT_Gain;
    description.AxisFlags = AF_Decibel;
    description.Format = "%.2f";
    // This order covers the two X levels and has no entry for the value.
    std::vector<unsigned int> order = {1, 0};
    std::vector<unsigned int> index;
    int level = -1;
    source.BuildRootToLeafPaths(source, order, index, target, level, 1, description);
    EXPECT_TRUE(index.empty());
    for (unsigned int i = 0; i < 2; ++i) {
        const TXYZArray& child = Child(target, i);
        EXPECT_EQ(child.GetArrayType(), XYZ_X_AXIS | XYZ_Y_AXIS);
        // Target leaf 0 collects the values at angle 10 from both source curves, 210 and 310, and
        // leaf 1 those at angle 20.
        EXPECT_EQ(Ys(child), (std::vector<double>{210.0 + 10 * i, 310.0 + 10 * i}));
        EXPECT_EQ(child.Y.GetDataType(), DT_Gain);
        EXPECT_EQ(child.Y.GetFormat(), AnsiString("%.2f"));
    }

    // An index path the target lacks is refused.
    TXYZArray small = Level({10}, {Curve({2}, {0})});
    // Index 0 exists at the root, but the leaf below has one point, so index 5 is out of range.
    std::vector<unsigned int> beyond = {0, 5};
    EXPECT_THROW(small.Insert(beyond, TXYZElement(), description), TKZExceptions);
}

} // namespace
