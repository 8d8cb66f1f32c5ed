/*
 * Checks what nested arrays report and store for plotting: their depth, whether they can be drawn,
 * the flags and preferred graph type derived from units, and their legend labels. Builders stack
 * curves into levels, up to polarisation over theta over phi, and the tests compare results at
 * chosen nodes of these trees. Sub-arrays are shared between copies, and this runs through the
 * tests: pruning and flag setting must leave a copy alone, while legend labels are written through
 * const arrays and show up in those sharing the sub-arrays.
 */
#include "tests/support/TestTrees.h"

#include "BasePack/XYZArray/XYZArray.h"

#include <gtest/gtest.h>

#include <complex>
#include <ostream>
#include <vector>

namespace {

using xyztest::Xs;

// A curve (type 3) over an X of the given quantity and unit, with gain values.
TXYZArray Curve(TKZDataType xType, TKZUnitType xUnit, std::vector<double> xs,
                TKZDataType yType = DT_Gain) {
    // Each Y is a tenth of its X, so equal X lists give equal curves, and an empty list gives a
    // curve without points.
    std::vector<double> ys;
    for (double x : xs)
        ys.push_back(x / 10);
    return xyztest::described::Curve(xs, ys, {xType, xUnit}, {yType});
}

TXYZArray Sweep() {
    return Curve(DT_Frequency, UT_Hertz, {1e9, 2e9, 3e9});
}
TXYZArray PhiCut() {
    return Curve(DT_PhiAngle, UT_Degree, {0, 90, 180, 270});
}

// A complex curve (type 9).
TXYZArray ComplexLeaf() {
    TXYZArray leaf = xyztest::typed::ComplexCurve({1e9, 2e9}, {{1, 2}, {3, 4}}, DT_Frequency);
    leaf.X.SetUnitType(UT_Hertz);
    return leaf;
}

// A level (type 5) holding the children at the given X values.
TXYZArray Level(TKZDataType xType, TKZUnitType xUnit, std::vector<double> xs,
                std::vector<TXYZArray> children) {
    // The two lists run in parallel: child i belongs to X value i, so they need the same length.
    return xyztest::described::Level(xs, children, {xType, xUnit});
}

// Two polarisations over frequency sweeps.
TXYZArray PolarisedSweeps() {
    return Level(DT_Polarization, UT_None, {0, 1}, {Sweep(), Sweep()});
}

// Theta cuts over phi curves.
TXYZArray ThetaLevel() {
    return Level(DT_ThetaAngle, UT_Degree, {0, 90, 180}, {PhiCut(), PhiCut(), PhiCut()});
}

// Two polarisations of a spherical pattern: polarisation, theta, phi.
TXYZArray Spherical() {
    return Level(DT_Polarization, UT_None, {0, 1}, {ThetaLevel(), ThetaLevel()});
}

// Has both axes of a level but no values or children. The frequency description matters to the
// flag test, where such a level is judged by its own X as if it were a curve.
TXYZArray EmptyLevel() {
    TXYZArray level(XYZ_X_AXIS | XYZ_Z_AXIS);
    level.X.SetDataType(DT_Frequency);
    level.X.SetUnitType(UT_Hertz);
    return level;
}

// Cuts the flags down to the graph bits, so that a test can compare these without regard to
// decibel, logarithmic and similar bits.
int32_t GraphField(const TAxisInfo& axis) {
    return axis.GetAxisFlags() & AF_GraphAxisMask;
}

// ---------------------------------------------------------------------------
// Depth

struct DepthCase {
    // A tree with its expected depth along the first branch, its largest and smallest depth over
    // the branches, and the two yes-or-no answers drawn from the depth.
    const char* name;
    TXYZArray tree;
    unsigned depth, max, min;
    bool greaterThan3D, is3D;
};

TEST(GraphSupport, DepthOfRepresentativeTrees) {
    // The first branch decides ZDepth; the range looks at every branch.
    const TXYZArray leafFirst =
        Level(DT_Polarization, UT_None, {0, 1}, {Sweep(), PolarisedSweeps()});
    const TXYZArray levelFirst =
        Level(DT_Polarization, UT_None, {0, 1}, {PolarisedSweeps(), Sweep()});
    // A curve has depth 0 and each level adds 1, even one without children. The "leaf first" row
    // shows that the yes-or-no answers follow the maximum: ZDepth is 1, but a deeper second branch
    // makes the tree greater than 3D.
    const DepthCase cases[] = {
        {"sweep", Sweep(), 0, 0, 0, false, false},
        {"complex leaf", ComplexLeaf(), 0, 0, 0, false, false},
        {"empty level", EmptyLevel(), 1, 1, 1, false, true},
        {"polarised sweeps", PolarisedSweeps(), 1, 1, 1, false, true},
        {"spherical", Spherical(), 2, 2, 2, true, false},
        {"leaf first", leafFirst, 1, 2, 1, true, false},
        {"level first", levelFirst, 2, 2, 1, true, false},
        {"level over an empty level", Level(DT_None, UT_None, {0}, {EmptyLevel()}), 2, 2, 2, true,
         false},
    };
    for (const DepthCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.tree.ZDepth(), c.depth);
        // Neither 99 is a depth that occurs here, so an output left unwritten would fail the
        // comparison.
        unsigned max = 99, min = 99;
        c.tree.ZDepthRange(max, min);
        EXPECT_EQ(max, c.max);
        EXPECT_EQ(min, c.min);
        EXPECT_EQ(c.tree.GreaterThan3D(), c.greaterThan3D);
        EXPECT_EQ(c.tree.Is3D(), c.is3D);
    }
}

TEST(GraphSupport, DepthArrayDescribesTheShape) {
    const TXYZArray tree = Level(DT_None, UT_None, {0, 1, 2}, {Sweep(), Spherical(), EmptyLevel()});
    const TXYZArray shape = tree.ZDepthArray();
    EXPECT_EQ(shape.GetArrayType(), XYZ_X_AXIS | XYZ_Z_AXIS);
    // Each X of the result is the depth of the child at that position: the sweep has 0, the
    // spherical tree 2 and the empty level 1. Every child also gets a Z entry, an empty one where
    // there is nothing below it, so positions in the result match those in the tree.
    EXPECT_EQ(Xs(shape), (std::vector<double>{0, 2, 1}));
    EXPECT_EQ(shape.Z[0].size(), 0u);
    // The same rule one step down: both theta levels have depth 1, and each of their three phi
    // curves has depth 0.
    EXPECT_EQ(Xs(shape.Z[1]), (std::vector<double>{1, 1}));
    EXPECT_EQ(Xs(shape.Z[1].Z[0]), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(shape.Z[2].size(), 0u);

    TXYZArray out;
    // The returned number is the largest of the child depths 0, 2 and 1, so neither the first nor
    // the last child settles it.
    EXPECT_EQ(tree.ZDepthArray(out), 2);
    EXPECT_EQ(Xs(out), Xs(shape));
    EXPECT_EQ(Xs(out.Z[1]), Xs(shape.Z[1]));
    EXPECT_EQ(Xs(out.Z[1].Z[1]), (std::vector<double>{0, 0, 0}));

    // A curve has no children to describe, yet the result is still typed as a level, only without
    // entries.
    EXPECT_EQ(Sweep().ZDepthArray().size(), 0u);
    EXPECT_EQ(Sweep().ZDepthArray().GetArrayType(), XYZ_X_AXIS | XYZ_Z_AXIS);
    EXPECT_EQ(Sweep().ZDepthArray(out), 0);
}

TEST(GraphSupport, DepthArrayAppendsToWhatTheOutputHeld) {
    TXYZArray out = Curve(DT_None, UT_None, {7, 8});
    EXPECT_EQ(PolarisedSweeps().ZDepthArray(out), 0);
    // The output came in as a curve with a Y axis. It leaves as an X and Z array, with 7 and 8
    // kept in front of the two new depths.
    EXPECT_EQ(out.GetArrayType(), XYZ_X_AXIS | XYZ_Z_AXIS);
    EXPECT_EQ(Xs(out), (std::vector<double>{7, 8, 0, 0}));

    // The output may be the array itself.
    TXYZArray self = Spherical();
    EXPECT_EQ(self.ZDepthArray(self), 1);
    // The tree's own X values 0 and 1 stay, and the depths of its two theta levels, 1 and 1, are
    // added behind them. Reading the children and writing the result must not disturb each other
    // when both are one array.
    EXPECT_EQ(Xs(self), (std::vector<double>{0, 1, 1, 1}));
    EXPECT_EQ(self.size(), 4u);
}

// ---------------------------------------------------------------------------
// Graphability

struct GraphableCase {
    // Holds two separate answers. Neither implies the other, as the rows with true/false and
    // false/true show.
    const char* name;
    TXYZArray tree;
    bool graphable, partially;
};

// Takes the array by value, so the flags land on a private copy and the argument can be a
// temporary or a named tree.
TXYZArray WithXFlags(TXYZArray a, int32_t flags) {
    a.X.SetAxisFlags(flags);
    return a;
}

TEST(GraphSupport, GraphabilityOfRepresentativeTrees) {
    // Appending a single number fills X alone, which makes an array without a Y, Z or complex
    // axis.
    TXYZArray xOnly;
    xOnly.push_back(1.0);
    TXYZArray yOnly(XYZ_Y_AXIS);
    yOnly.Y.push_back(1.0);
    TXYZArray zOnly(XYZ_Z_AXIS);
    zOnly.Z.push_back(Sweep());
    zOnly.Z.push_back(Sweep());
    // An empty level is graphable, since no child speaks against it, but not partially graphable,
    // since no child can be drawn. Mixed leaves are the reverse. The patterns 0xE0F00 and 0x60F00
    // differ in the one bit 0x80000, and only the first refuses the array, at a level as well as
    // at a curve.
    const GraphableCase cases[] = {
        {"sweep", Sweep(), true, true},
        {"refused sweep", WithXFlags(Sweep(), 0xE0F00), false, false},
        {"not-graphable bit", WithXFlags(Sweep(), AF_NotGraphable), false, false},
        {"part of the pattern", WithXFlags(Sweep(), 0x60F00), true, true},
        {"X alone", xOnly, false, false},
        {"Y alone", yOnly, false, false},
        {"complex leaf", ComplexLeaf(), false, false},
        {"curve over a category", Curve(DT_Polarization, UT_None, {0, 1}), true, false},
        {"empty level", EmptyLevel(), true, false},
        {"polarised sweeps", PolarisedSweeps(), true, true},
        {"spherical", Spherical(), true, true},
        {"level without X", zOnly, true, true},
        {"complex leaves", Level(DT_Polarization, UT_None, {0, 1}, {ComplexLeaf(), ComplexLeaf()}),
         false, false},
        {"mixed leaves", Level(DT_Polarization, UT_None, {0, 1}, {ComplexLeaf(), Sweep()}), false,
         true},
        {"refused level", WithXFlags(PolarisedSweeps(), 0xE0F00), false, false},
    };
    for (const GraphableCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.tree.IsGraphable(), c.graphable);
        EXPECT_EQ(c.tree.IsPartiallyGraphable(), c.partially);
    }
}

TEST(GraphSupport, MakeGraphablePrunesWhatCannotBeDrawn) {
    // Children: a curve, a complex leaf, a level of complex leaves, an empty
    // curve, a refused level, and a level where one of two branches survives.
    TXYZArray tree =
        Level(DT_Polarization, UT_None, {0, 1, 2, 3, 4, 5},
              {Sweep(), ComplexLeaf(),
               Level(DT_ThetaAngle, UT_Degree, {0, 1}, {ComplexLeaf(), ComplexLeaf()}),
               Curve(DT_Frequency, UT_Hertz, {}), WithXFlags(ThetaLevel(), AF_NotGraphable),
               Level(DT_ThetaAngle, UT_Degree, {10, 20}, {ComplexLeaf(), PhiCut()})});
    // Taken before any pruning and sharing its sub-arrays with the tree, this copy is the
    // reference for both forms of the call.
    const TXYZArray original = tree;

    // The cast selects the const overload, which returns a new array. Called on the non-const
    // tree, the same name prunes in place and returns a reference to the tree itself.
    const TXYZArray pruned = static_cast<const TXYZArray&>(tree).MakeGraphable();
    EXPECT_EQ(tree, original); // the const form leaves the array alone
    // Only the children at X 0 and 5 are left, and each dropped child takes its X value with it.
    // The level of complex leaves goes too, because nothing in it survives, and so does the curve
    // without points.
    EXPECT_EQ(Xs(pruned), (std::vector<double>{0, 5}));
    EXPECT_EQ(pruned.Z[0], Sweep());
    // Pruning reaches inside a level that is kept: its complex leaf at 10 is removed, the phi
    // curve at 20 stays.
    EXPECT_EQ(Xs(pruned.Z[1]), (std::vector<double>{20}));
    EXPECT_EQ(pruned.Z[1].Z[0], PhiCut());
    EXPECT_TRUE(pruned.IsGraphable());

    TXYZArray& same = tree.MakeGraphable();
    EXPECT_EQ(&same, &tree);
    EXPECT_EQ(tree, pruned);
    // The copy taken before shares nothing that the pruning changed.
    EXPECT_EQ(original.size(), 6u);
    // The nested level lost a child in the tree, so this would show 1 if pruning had changed the
    // shared sub-array without detaching it first.
    EXPECT_EQ(original.Z[5].size(), 2u);
    EXPECT_EQ(original.Z[5].Z[0], ComplexLeaf());
}

TEST(GraphSupport, MakeGraphableOfAnUndrawableTreeLeavesNoValues) {
    TXYZArray tree = Level(DT_Polarization, UT_None, {0, 1},
                           {ComplexLeaf(), Level(DT_ThetaAngle, UT_Degree, {0}, {ComplexLeaf()})});
    // Works from the bottom up in effect: the inner level loses its only leaf and, being empty, is
    // then removed from the root along with the direct complex leaf.
    tree.MakeGraphable();
    EXPECT_EQ(tree.size(), 0u);
    EXPECT_EQ(tree.GetArrayType(), XYZ_X_AXIS | XYZ_Z_AXIS);
    EXPECT_FALSE(tree.IsPartiallyGraphable());

    // A refused root is emptied although its curves could be drawn.
    TXYZArray refused = WithXFlags(PolarisedSweeps(), 0xE0F00);
    refused.MakeGraphable();
    EXPECT_EQ(refused.size(), 0u);
    EXPECT_TRUE(refused.Z.empty());
    EXPECT_EQ(refused.X.GetAxisFlags(), 0xE0F00); // the description stays
}

// ---------------------------------------------------------------------------
// Default graph flags

struct LeafFlagsCase {
    // The kind reported for a curve and the graph field written to its X, given the X data type
    // and unit.
    const char* name;
    TKZDataType xType;
    TKZUnitType xUnit;
    long kind;
    int32_t field;
};

TEST(GraphSupport, LeafFlagsFollowTheXUnit) {
    // Lengths, angles, frequency and time report the kinds 1, 2, 3 and 5, a category 7. Angles get
    // 0x61C00 where the other measured quantities share 0x60C00. Hertz does not rescue a
    // polarization axis from being a category, but degrees do.
    const LeafFlagsCase cases[] = {
        {"frequency", DT_Frequency, UT_Hertz, 3, 0x60C00},
        {"time", DT_Time, UT_Second, 5, 0x60C00},
        {"length", DT_Position, UT_Meter, 1, 0x60C00},
        {"degrees", DT_PhiAngle, UT_Degree, 2, 0x61C00},
        {"radians", DT_PhiAngle, UT_Radian, 2, 0x61C00},
        {"category", DT_Polarization, UT_Hertz, 7, 0xE0F00},
        // The unit is looked at before the data type.
        {"category in degrees", DT_Polarization, UT_Degree, 2, 0x61C00},
    };
    for (const LeafFlagsCase& c : cases) {
        SCOPED_TRACE(c.name);
        TXYZArray leaf = Curve(c.xType, c.xUnit, {1, 2});
        // Bits outside the graph field survive; an older field is replaced.
        leaf.X.SetAxisFlags(AF_Decibel | AF_Logarithmic | AF_VSWR | 0xF100);
        long kind = -1;
        // The return value tells how the tree was treated: 1 as a single curve, 2 as a level over
        // curves, 3 as something deeper.
        EXPECT_EQ(leaf.AutoSetGraphFlags(&kind), 1);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(leaf.X.GetAxisFlags(), AF_Decibel | AF_Logarithmic | AF_VSWR | c.field);
    }

    TXYZArray noX(XYZ_Y_AXIS);
    noX.Y.push_back(1);
    noX.X.SetAxisFlags(0x1234);
    long kind = 0;
    EXPECT_EQ(noX.AutoSetGraphFlags(&kind), 1);
    // Without an X axis there is no unit to judge, so the kind is the same 7 as for a category and
    // the flags in the unused X description stay as they were.
    EXPECT_EQ(kind, 7);
    EXPECT_EQ(noX.X.GetAxisFlags(), 0x1234);

    // A level holding no curve is judged as a curve.
    TXYZArray empty = EmptyLevel();
    EXPECT_EQ(empty.AutoSetGraphFlags(&kind), 1);
    EXPECT_EQ(kind, 3);
    EXPECT_EQ(GraphField(empty.X), 0x60C00);
    // The kind is an optional output; a null pointer leaves it out.
    EXPECT_EQ(empty.AutoSetGraphFlags(nullptr), 1);
}

// The units of a level and of the curves below it, the flags the level starts with and the graph
// field it should end with.
struct LevelFlagsCase {
    TKZUnitType outer;
    TKZUnitType inner;
    int32_t before;
    int32_t field;
};

TEST(GraphSupport, LevelOverCurvesFlags) {
    // The flags already present take part in the choice. Degrees over degrees give 0x3000 from 0
    // and from 0x60C00, but 0x61000 from 0xC00. For a hertz level only the unit below matters in
    // these rows: 0x41800 over degrees, 0x40A00 over hertz or metres.
    const LevelFlagsCase cases[] = {
        {UT_Degree, UT_Hertz, 0, 0xA00},        {UT_Degree, UT_Degree, 0, 0x3000},
        {UT_Degree, UT_Degree, 0xC00, 0x61000}, {UT_Degree, UT_Degree, 0x60C00, 0x3000},
        {UT_Degree, UT_Meter, 0, 0x5A00},       {UT_Degree, UT_Meter, 0xC01, 0x60A00},
        {UT_Radian, UT_Radian, 0, 0x3000},      {UT_Meter, UT_Meter, 0, 0x42A00},
        {UT_Meter, UT_Meter, 0xC00, 0x40A00},   {UT_Meter, UT_Degree, 0, 0x41800},
        {UT_Meter, UT_Hertz, 0, 0x40A00},       {UT_Hertz, UT_Degree, 0, 0x41800},
        {UT_Hertz, UT_Meter, 0, 0x40A00},       {UT_Hertz, UT_Hertz, 0xC00, 0x40A00},
    };
    for (const LevelFlagsCase& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.outer) << " over " << int(c.inner) << " from "
                                        << std::hex << c.before);
        // The data types are the same in every row, so only the two units and the starting flags
        // can make the results differ.
        TXYZArray level = Level(DT_Angle, c.outer, {0, 1},
                                {Curve(DT_None, c.inner, {1, 2}), Curve(DT_None, c.inner, {3})});
        level.X.SetAxisFlags(c.before);
        long kind = 0;
        EXPECT_EQ(level.AutoSetGraphFlags(&kind), 2);
        EXPECT_EQ(GraphField(level.X), c.field);
        EXPECT_EQ(level.X.GetAxisFlags() & ~AF_GraphAxisMask, c.before & ~AF_GraphAxisMask);
    }
}

TEST(GraphSupport, LevelFlagsFromMixedAndSpecialCurves) {
    // Lengths and angles below: "mixed".
    TXYZArray mixed = Level(DT_Angle, UT_Degree, {0, 1},
                            {Curve(DT_None, UT_Meter, {1}), Curve(DT_None, UT_Degree, {1})});
    long kind = 0;
    // Kinds 1 and 2 among the curves combine to 3, the kind of a frequency curve, and the level
    // gets the same 0xA00 as degrees over hertz in the table above.
    EXPECT_EQ(mixed.AutoSetGraphFlags(&kind), 2);
    EXPECT_EQ(kind, 3);
    EXPECT_EQ(GraphField(mixed.X), 0xA00);

    // Curves over time or a category leave the level's flags as they were.
    TXYZArray timed = Level(DT_Angle, UT_Degree, {0}, {Curve(DT_Time, UT_Second, {1, 2})});
    timed.X.SetAxisFlags(0x5100);
    EXPECT_EQ(timed.AutoSetGraphFlags(&kind), 2);
    EXPECT_EQ(kind, 5);
    EXPECT_EQ(timed.X.GetAxisFlags(), 0x5100);

    TXYZArray categories =
        Level(DT_Angle, UT_Degree, {0, 1}, {PhiCut(), Curve(DT_Polarization, UT_None, {0, 1})});
    categories.X.SetAxisFlags(0x5100);
    EXPECT_EQ(categories.AutoSetGraphFlags(&kind), 2);
    // One category among the curves is enough to make the whole level a category, although the
    // other child is an ordinary angle curve.
    EXPECT_EQ(kind, 7);
    EXPECT_EQ(categories.X.GetAxisFlags(), 0x5100);
    // Leaving the level's own flags alone does not stop the work below it: both curves still
    // receive the field that fits their own X.
    EXPECT_EQ(GraphField(categories.Z[1].X), 0xE0F00);
    EXPECT_EQ(GraphField(categories.Z[0].X), 0x61C00);

    // A level without X over curves writes nothing.
    TXYZArray noX(XYZ_Z_AXIS);
    noX.Z.push_back(Sweep());
    noX.X.SetAxisFlags(0x5100);
    EXPECT_EQ(noX.AutoSetGraphFlags(&kind), 2);
    EXPECT_EQ(noX.X.GetAxisFlags(), 0x5100);
}

TEST(GraphSupport, DeepTreesAreCartesianUnlessAllCurvesAreAngles) {
    TXYZArray spherical = Spherical();
    long kind = 0;
    // With angles in all the curves the kind stays 2 and the root gets the field of an angle
    // curve. The theta levels are still handled as levels over curves, here degrees over degrees
    // from 0, which gives 0x3000.
    EXPECT_EQ(spherical.AutoSetGraphFlags(&kind), 3);
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(GraphField(spherical.X), 0x61C00);
    EXPECT_EQ(GraphField(spherical.Z[1].X), 0x3000);
    EXPECT_EQ(GraphField(spherical.Z[1].Z[2].X), 0x61C00);

    TXYZArray sweeps =
        Level(DT_Polarization, UT_None, {0, 1}, {PolarisedSweeps(), PolarisedSweeps()});
    EXPECT_EQ(sweeps.AutoSetGraphFlags(&kind), 3);
    EXPECT_EQ(kind, 3);
    // Frequency curves give the root 0x60E00 instead, while the polarised levels below get the
    // 0x40A00 of a non-angle level over hertz.
    EXPECT_EQ(GraphField(sweeps.X), 0x60E00);
    EXPECT_EQ(GraphField(sweeps.Z[0].X), 0x40A00);

    // Written into the description even when the level has no X axis.
    TXYZArray noX(XYZ_Z_AXIS);
    noX.Z.push_back(PolarisedSweeps());
    EXPECT_EQ(noX.AutoSetGraphFlags(nullptr), 3);
    // This differs from a level directly over curves, where a missing X axis means that nothing is
    // written.
    EXPECT_EQ(GraphField(noX.X), 0x60E00);
}

TEST(GraphSupport, SettingFlagsDoesNotReachACopy) {
    const TXYZArray original = Spherical();
    TXYZArray copy = original;
    // The copy shares its sub-arrays with the original, so each node on the way down has to be
    // detached before its flags change. The checks look at the root and at a curve two levels
    // below it.
    copy.AutoSetGraphFlags(nullptr);
    EXPECT_EQ(original.X.GetAxisFlags(), 0);
    EXPECT_EQ(original.Z[0].Z[0].X.GetAxisFlags(), 0);
    // Only flags were changed, so this also shows that they count in the comparison of two arrays,
    // unlike legend labels.
    EXPECT_NE(copy, original);
}

TEST(GraphSupport, PreferredGraphDefault) {
    TXYZArray spherical = Spherical();
    // The polarisation tier on top does not matter: the answer is the same as for a theta level
    // alone, where degrees over degrees give 0x3000.
    EXPECT_EQ(spherical.GetPreferredGraphDefault(true), 0x3000);
    TXYZArray theta = ThetaLevel();
    EXPECT_EQ(theta.GetPreferredGraphDefault(true), 0x3000);
    // With false the two angle tiers are not combined, and the theta level gets the 0x1000 that a
    // single phi curve gets.
    EXPECT_EQ(theta.GetPreferredGraphDefault(false), 0x1000);
    TXYZArray sweeps = PolarisedSweeps();
    EXPECT_EQ(sweeps.GetPreferredGraphDefault(true), 0);
    EXPECT_EQ(sweeps.GetPreferredGraphDefault(false), 0);
    TXYZArray cutsOverFrequency = Level(DT_Frequency, UT_Hertz, {1, 2}, {PhiCut(), PhiCut()});
    // Only the lower tier is in degrees here, which gives 0x1000 instead of the 0x3000 for two
    // angle tiers.
    EXPECT_EQ(cutsOverFrequency.GetPreferredGraphDefault(true), 0x1000);
    // Radians never count.
    TXYZArray radians =
        Level(DT_ThetaAngle, UT_Radian, {0}, {Curve(DT_PhiAngle, UT_Radian, {0, 1})});
    EXPECT_EQ(radians.GetPreferredGraphDefault(true), 0);
    EXPECT_EQ(radians.GetPreferredGraphDefault(false), 0);

    TXYZArray cut = PhiCut();
    // With true a lone curve has no second tier to offer and gets 0; with false its own X in
    // degrees is enough.
    EXPECT_EQ(cut.GetPreferredGraphDefault(true), 0);
    EXPECT_EQ(cut.GetPreferredGraphDefault(false), 0x1000);
    // A level without sub-arrays has nothing to prefer.
    TXYZArray empty = EmptyLevel();
    // Set so that the zeros below cannot be put down to the unit: even in degrees, a level without
    // children yields nothing.
    empty.X.SetUnitType(UT_Degree);
    EXPECT_EQ(empty.GetPreferredGraphDefault(true), 0);
    EXPECT_EQ(empty.GetPreferredGraphDefault(false), 0);
}

// ---------------------------------------------------------------------------
// Legend labels

TEST(GraphSupport, LabelsOfALevelWithXAreItsValueTexts) {
    const TXYZArray polarised = PolarisedSweeps();
    // The call works on a const array because the labels are stored with the children's axes: on Y
    // for a curve, on Z for a level.
    polarised.InitGraphLegendLabels(false, false);
    EXPECT_EQ(polarised.Z[0].Y.GetGraphLegendLabel(), "Horizontal");
    EXPECT_EQ(polarised.Z[1].Y.GetGraphLegendLabel(), "Vertical");

    TXYZArray bands = Level(DT_Frequency, UT_Hertz, {915, 1800}, {PhiCut(), PhiCut()});
    bands.X.SetUnitMultiplier(UM_Mega);
    bands.InitGraphLegendLabels(false, false);
    // The label is the X value formatted with its unit, so the level's multiplier shows in it.
    EXPECT_EQ(bands.Z[0].Y.GetGraphLegendLabel(), "915 MHz");
    EXPECT_EQ(bands.Z[1].Y.GetGraphLegendLabel(), "1800 MHz");
}

TEST(GraphSupport, LabelsOfALevelWithoutXAreNumberedDescriptions) {
    TXYZArray same(XYZ_Z_AXIS);
    same.Z.push_back(Sweep());
    same.Z.push_back(Sweep());
    same.Z.push_back(Sweep());
    same.InitGraphLegendLabels(false, false);
    // The three curves share the description "Gain", so a number counted from 1 is added to tell
    // them apart. When the descriptions already differ, as in the next block, they are used bare.
    EXPECT_EQ(same.Z[0].Y.GetGraphLegendLabel(), "Gain1");
    EXPECT_EQ(same.Z[2].Y.GetGraphLegendLabel(), "Gain3");

    TXYZArray mixed(XYZ_Z_AXIS);
    mixed.Z.push_back(Sweep());
    mixed.Z.push_back(Curve(DT_Frequency, UT_Hertz, {1}, DT_Loss));
    mixed.InitGraphLegendLabels(false, false);
    EXPECT_EQ(mixed.Z[0].Y.GetGraphLegendLabel(), "Gain");
    EXPECT_EQ(mixed.Z[1].Y.GetGraphLegendLabel(), "Loss");

    // Levels are numbered by their Z descriptions.
    TXYZArray levels(XYZ_Z_AXIS);
    levels.Z.push_back(PolarisedSweeps());
    levels.Z.push_back(PolarisedSweeps());
    levels.Z[0].Z.SetDescription("Run");
    levels.Z[1].Z.SetDescription("Run");
    levels.InitGraphLegendLabels(false, false);
    EXPECT_EQ(levels.Z[0].Z.GetGraphLegendLabel(), "Run1");
    EXPECT_EQ(levels.Z[1].Z.GetGraphLegendLabel(), "Run2");
    // Not labelled below without recursion.
    EXPECT_EQ(levels.Z[0].Z[0].Y.GetGraphLegendLabel(), "");
}

TEST(GraphSupport, LabelsKeepExistingTextsUnlessOverwritten) {
    const TXYZArray polarised = PolarisedSweeps();
    polarised.Z[1].Y.SetGraphLegendLabel("mine");
    polarised.InitGraphLegendLabels(false, false);
    EXPECT_EQ(polarised.Z[0].Y.GetGraphLegendLabel(), "Horizontal");
    EXPECT_EQ(polarised.Z[1].Y.GetGraphLegendLabel(), "mine");
    // The first argument chooses between filling only empty labels and replacing all of them,
    // including one set by hand.
    polarised.InitGraphLegendLabels(true, false);
    EXPECT_EQ(polarised.Z[1].Y.GetGraphLegendLabel(), "Vertical");
}

TEST(GraphSupport, RecursiveLabelsCarryTheirContext) {
    const TXYZArray spherical = Spherical();
    spherical.Z.SetGraphLegendLabel("Run");
    spherical.InitGraphLegendLabels(false, true);
    // The label on the root's Z is the context and is put in brackets behind each child's text.
    // That result is the context for the next tier, so the brackets nest: "180\xB0(Vertical(Run))"
    // further down.
    EXPECT_EQ(spherical.Z[0].Z.GetGraphLegendLabel(), "Horizontal(Run)");
    EXPECT_EQ(spherical.Z[1].Z.GetGraphLegendLabel(), "Vertical(Run)");
    EXPECT_EQ(spherical.Z[1].Z[2].Y.GetGraphLegendLabel(), "180\xB0(Vertical(Run))");

    // Without a context of its own the top level adds no suffix.
    const TXYZArray plain = Spherical();
    plain.InitGraphLegendLabels(false, true);
    EXPECT_EQ(plain.Z[0].Z.GetGraphLegendLabel(), "Horizontal");
    EXPECT_EQ(plain.Z[0].Z[1].Y.GetGraphLegendLabel(), "90\xB0(Horizontal)");

    // The context is used only when labelling recursively.
    const TXYZArray flat = Spherical();
    flat.Z.SetGraphLegendLabel("Run");
    flat.InitGraphLegendLabels(false, false);
    EXPECT_EQ(flat.Z[0].Z.GetGraphLegendLabel(), "Horizontal");
    EXPECT_EQ(flat.Z[0].Z[0].Y.GetGraphLegendLabel(), "");
}

TEST(GraphSupport, LabelsAreSeenByEveryArraySharingTheSubArrays) {
    const TXYZArray tree = PolarisedSweeps();
    const TXYZArray sharing = tree;
    tree.InitGraphLegendLabels(false, false);
    // Labelling does not detach the sub-arrays, so the text reaches the copy as well; the next
    // check confirms that both still use the same storage.
    EXPECT_EQ(sharing.Z[1].Y.GetGraphLegendLabel(), "Vertical");
    EXPECT_TRUE(sharing.Z.IsSameAs(tree.Z));
}

TEST(GraphSupport, LabellingLevelsWithoutSubArraysOrCurvesWritesNothing) {
    const TXYZArray empty = EmptyLevel();
    empty.InitGraphLegendLabels(true, true);
    EXPECT_EQ(empty.Z.GetGraphLegendLabel(), "");

    TXYZArray noXEmpty(XYZ_Z_AXIS);
    noXEmpty.InitGraphLegendLabels(true, true);
    // Writing labels must not add entries to a level that had none.
    EXPECT_EQ(noXEmpty.size(), 0u);

    // Complex curves have neither a Y nor a Z axis to label.
    const TXYZArray complex = Level(DT_Polarization, UT_None, {0}, {ComplexLeaf()});
    complex.InitGraphLegendLabels(true, true);
    EXPECT_EQ(complex.Z[0].Y.GetGraphLegendLabel(), "");
    EXPECT_EQ(complex.Z[0].Z.GetGraphLegendLabel(), "");
    EXPECT_EQ(complex.Z[0].C.GetGraphLegendLabel(), "");
}

TEST(GraphSupport, IsGLLSameComparesValuesThenLabels) {
    const TXYZArray a = Spherical();
    const TXYZArray b = Spherical();
    // Both trees are labelled the same way first, so each difference found below comes from the
    // one label or value that is changed afterwards.
    a.InitGraphLegendLabels(false, true);
    b.InitGraphLegendLabels(false, true);
    EXPECT_TRUE(a.IsGLLSame(b));

    // A label that differs three levels down.
    b.Z[1].Z[2].Y.SetGraphLegendLabel("other");
    // Asked from both sides, because the answer must not depend on which tree holds the changed
    // label.
    EXPECT_FALSE(a.IsGLLSame(b));
    EXPECT_FALSE(b.IsGLLSame(a));
    EXPECT_EQ(a, b); // equality ignores the labels

    // A differing value decides whatever the labels.
    TXYZArray c = a;
    // Writing through the non-const copy detaches the path to this curve, so the first tree keeps
    // its value there. The labels came along with the copy, which leaves this single number as the
    // difference.
    c.Z[0].Z[0].Y[0] = 42;
    EXPECT_FALSE(c.IsGLLSame(a));

    // A Z label that differs on the way down.
    const TXYZArray d = Spherical();
    d.InitGraphLegendLabels(false, true);
    // This label sits on a level, not a curve, so the comparison has to look at the Z labels it
    // passes and not just at the curves at the end.
    d.Z[0].Z.SetGraphLegendLabel("other");
    EXPECT_FALSE(a.IsGLLSame(d));

    // Curves compare their Y labels only; other leaves have none.
    const TXYZArray sweep = Sweep();
    const TXYZArray labelled = Sweep();
    labelled.Y.SetGraphLegendLabel("x");
    labelled.X.SetGraphLegendLabel("ignored");
    EXPECT_FALSE(sweep.IsGLLSame(labelled));
    const TXYZArray complexA = ComplexLeaf();
    const TXYZArray complexB = ComplexLeaf();
    complexB.C.SetGraphLegendLabel("ignored");
    // The complex axis has a label of its own, but it takes no part in the comparison.
    EXPECT_TRUE(complexA.IsGLLSame(complexB));

    // A node with Y and Z: the Z label is not looked at.
    TXYZArray yz(XYZ_Y_AXIS | XYZ_Z_AXIS);
    yz.Y.push_back(1);
    yz.Z.push_back(Sweep());
    const TXYZArray yz2 = yz;
    yz2.Z.SetGraphLegendLabel("ignored");
    EXPECT_TRUE(yz.IsGLLSame(yz2));
}

} // namespace
