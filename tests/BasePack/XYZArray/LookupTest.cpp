/*
 * Checks two ways of reading a TXYZArray tree: finding a node by data type with an optional X
 * value, text or occurrence number, and reducing the tree by fixing X values. The lookup tests
 * compare addresses, so a hit has to be the node inside the tree and not an equal copy. Both the
 * search and the expected address therefore go through const access. Reduction instead returns a
 * TXYZVariant that holds either a number or a smaller array, and the source tree must come out
 * unchanged.
 */
#include "tests/support/TestTrees.h"

#include "BasePack/XYZArray/XYZArray.h"
#include "BasePack/XYZArray/Xyzvariant.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

using xyztest::Values;
using xyztest::typed::Curve;

// A level of the given type whose children are the given nodes, or plain
// curves (one per X value) when none are given.
TXYZArray Level(TKZDataType type, const std::vector<double>& xs,
                std::vector<TXYZArray> children = {}) {
    // Without explicit children, each X value gets a one-point curve whose X and Y both equal that
    // value.
    if (children.empty())
        for (double x : xs)
            children.push_back(Curve({x}, {x}));
    return xyztest::typed::Level(xs, children, type);
}

TEST(TXYZArrayLookup, IntegerValuesAreTruncated) {
    // The stored 8.7 truncates to 8 and comes before the exact 8 at index 2, so asking for 8 must
    // return child 1: the first match in order wins, not the closest one.
    const TXYZArray root = Level(DT_DataSetType, {1, 8.7, 8});
    EXPECT_EQ(root.GetArrayPtrByXType(DT_DataSetType, 8), &root.Z[1]);
    EXPECT_EQ(root.GetArrayPtrByXType(DT_DataSetType, 1), &root.Z[0]);
    EXPECT_EQ(root.GetArrayPtrByXType(DT_DataSetType, 9), nullptr);
    EXPECT_EQ(root.GetArrayPtrByXType(DT_Polarization, 8), nullptr);
    // With no value given, the node of the type itself is the answer, not one of its children.
    EXPECT_EQ(root.GetArrayPtrByXType(DT_DataSetType), &root);

    // A node of the type without a match is searched below as well.
    const TXYZArray nested =
        Level(DT_DataSetType, {1, 2}, {Level(DT_Polarization, {5}), Level(DT_DataSetType, {3, 8})});
    // The root has the right type but holds 1 and 2, so the search goes on into the children and
    // finds 8 as the second value of the second child.
    EXPECT_EQ(nested.GetArrayPtrByXType(DT_DataSetType, 8), &nested.Z[1].Z[1]);
    EXPECT_EQ(nested.GetArrayPtrByXType(DT_DataSetType, 7), nullptr);
    EXPECT_EQ(nested.GetArrayPtrByXType(DT_Polarization), &nested.Z[0]);
    EXPECT_EQ(nested.GetArrayPtrByXType(DT_Polarization, 5), &nested.Z[0].Z[0]);
    EXPECT_EQ(&nested.GetArrayRefByXType(DT_DataSetType, 3), &nested.Z[1].Z[0]);

    // Truncation toward zero; values without a 32-bit integer match nothing.
    const TXYZArray odd = Level(DT_DataSetType, {kNaN, kInf, -kInf, 3e9, -3e9, 2147483647.5, -0.5});
    // 2147483647.5 truncates to INT_MAX and -0.5 truncates to 0, so both are ordinary matches.
    EXPECT_EQ(odd.GetArrayPtrByXType(DT_DataSetType, 2147483647), &odd.Z[5]);
    EXPECT_EQ(odd.GetArrayPtrByXType(DT_DataSetType, 0), &odd.Z[6]);
    // Neither -infinity nor -3e9 may be clamped to INT_MIN. The next check does the same at the
    // upper end: if infinity or 3e9 counted as INT_MAX, a second occurrence would exist.
    EXPECT_EQ(odd.GetArrayPtrByXType(DT_DataSetType, INT_MIN), nullptr);
    EXPECT_EQ(odd.GetArrayPtrByXType(DT_DataSetType, INT_MAX, 2), nullptr);
    EXPECT_EQ(odd.GetArrayPtrByXType_UsingLogicalOR(DT_DataSetType, 0), &odd.Z[5]);
}

TEST(TXYZArrayLookup, ALeafOfTheTypeAnswersEveryForm) {
    // The leaf has no children to choose from, so a matching type is enough. Its single X value
    // 123.4 equals none of the values asked for below, and the occurrence number 3 is ignored as
    // well.
    const TXYZArray leaf = Curve({123.4}, {1}, DT_DataSetType);
    EXPECT_EQ(leaf.GetArrayPtrByXType(DT_DataSetType), &leaf);
    EXPECT_EQ(leaf.GetArrayPtrByXType(DT_DataSetType, 5), &leaf);
    EXPECT_EQ(leaf.GetArrayPtrByXType(DT_DataSetType, 5.5), &leaf);
    EXPECT_EQ(leaf.GetArrayPtrByXType(DT_DataSetType, AnsiString("nothing")), &leaf);
    EXPECT_EQ(leaf.GetArrayPtrByXType(DT_DataSetType, 5, 3), &leaf);
    EXPECT_EQ(leaf.GetArrayPtrByXType_UsingLogicalOR(DT_DataSetType, 0), &leaf);
    const TXYZArray tree = Level(DT_Polarization, {1, 2}, {Curve({1}, {1}), leaf});
    EXPECT_EQ(tree.GetArrayPtrByXType(DT_DataSetType, 99), &tree.Z[1]);
    EXPECT_EQ(leaf.GetArrayPtrByXType(DT_Frequency, 5), nullptr);
}

TEST(TXYZArrayLookup, DoubleAndTextValues) {
    TXYZArray root =
        Level(DT_Frequency, {1.5, 8, 9},
              {Curve({0}, {0}, DT_Time), Curve({0}, {0}, DT_Time), Curve({0}, {0}, DT_Time)});
    // One representable step above 8, so a plain equality test against 8.0 would miss it.
    root.X[1] = std::nextafter(8.0, 9.0);
    // The format decides what the text lookups below compare with: 9 is stored as a number but
    // reads "9.0", so "9" finds nothing.
    root.X.SetFormat("%.1f");
    const TXYZArray& r = root;
    EXPECT_EQ(r.GetArrayPtrByXType(DT_Frequency, 8.0), &r.Z[1]); // last digits differ
    EXPECT_EQ(r.GetArrayPtrByXType(DT_Frequency, 1.5), &r.Z[0]);
    EXPECT_EQ(r.GetArrayPtrByXType(DT_Frequency, 8.5), nullptr);
    EXPECT_EQ(r.GetArrayPtrByXType(DT_Frequency, kNaN), nullptr);
    // No stored value is infinite here. A tolerance scaled by the requested value would itself be
    // infinite and accept the first entry.
    EXPECT_EQ(r.GetArrayPtrByXType(DT_Frequency, kInf), nullptr);

    TXYZArray infinite =
        Level(DT_Frequency, {5, kInf}, {Curve({0}, {0}, DT_Time), Curve({0}, {0}, DT_Time)});
    // A stored infinity does match an infinite request. A test on the difference alone would fail,
    // because infinity minus infinity is NaN.
    EXPECT_EQ(std::as_const(infinite).GetArrayPtrByXType(DT_Frequency, kInf),
              &std::as_const(infinite).Z[1]);

    EXPECT_EQ(r.GetArrayPtrByXType(DT_Frequency, AnsiString("8.0")), &r.Z[1]);
    EXPECT_EQ(r.GetArrayPtrByXType(DT_Frequency, AnsiString("9.0")), &r.Z[2]);
    EXPECT_EQ(r.GetArrayPtrByXType(DT_Frequency, AnsiString("9")), nullptr);

    // Named values are matched by their names.
    const TXYZArray polarisations = Level(DT_Polarization, {1, 2});
    // The text is taken from the axis itself, so the test does not depend on how the value 2 is
    // spelled.
    const AnsiString second = polarisations.X.GetFormattedData(1);
    EXPECT_EQ(polarisations.GetArrayPtrByXType(DT_Polarization, second), &polarisations.Z[1]);
}

TEST(TXYZArrayLookup, OccurrencesAreCountedPerSearch) {
    const TXYZArray root = Level(DT_DataSetType, {8, 1, 8});
    EXPECT_EQ(root.GetArrayPtrByXType(DT_DataSetType, 8, 2), &root.Z[2]);
    // The same call is repeated to show that no count survives from one search to the next, after
    // a hit here and after a failure below.
    EXPECT_EQ(root.GetArrayPtrByXType(DT_DataSetType, 8, 2), &root.Z[2]);
    EXPECT_EQ(root.GetArrayPtrByXType(DT_DataSetType, 8, 1), &root.Z[0]);
    EXPECT_EQ(root.GetArrayPtrByXType(DT_DataSetType, 8, 3), nullptr);
    EXPECT_EQ(root.GetArrayPtrByXType(DT_DataSetType, 8, 3), nullptr);

    // A count begun in one subtree ends where that subtree's search fails.
    const TXYZArray split =
        Level(DT_Polarization, {1, 2}, {Level(DT_DataSetType, {8}), Level(DT_DataSetType, {8, 8})});
    // The first child holds one 8 and the second holds two. A count carried across would stop at
    // the first 8 of the second child; starting again there gives its second 8.
    EXPECT_EQ(split.GetArrayPtrByXType(DT_DataSetType, 8, 2), &split.Z[1].Z[1]);
}

TEST(TXYZArrayLookup, LogicalOrAppliesAtTheStartOnly) {
    const TXYZArray root = Level(DT_DataSetType, {0, 5});
    // The test is whether the stored or the requested value is nonzero, not whether they are
    // equal: 0 with 8 passes at once, while 0 with 0 fails and 5 with 0 passes.
    EXPECT_EQ(root.GetArrayPtrByXType_UsingLogicalOR(DT_DataSetType, 8), &root.Z[0]);
    EXPECT_EQ(root.GetArrayPtrByXType_UsingLogicalOR(DT_DataSetType, 0), &root.Z[1]);

    const TXYZArray below = Level(DT_Polarization, {1}, {Level(DT_DataSetType, {3, 8})});
    // The start node has another type, so the search below it compares for equality. The OR rule
    // would have accepted 3, the first value, and would also have found something for 9.
    EXPECT_EQ(below.GetArrayPtrByXType_UsingLogicalOR(DT_DataSetType, 8), &below.Z[0].Z[1]);
    EXPECT_EQ(below.GetArrayPtrByXType_UsingLogicalOR(DT_DataSetType, 9), nullptr);
}

TEST(TXYZArrayLookup, MissingTargetThrows) {
    const TXYZArray root = Level(DT_Polarization, {1, 2});
    try {
        root.GetArrayRefByXType(DT_DataSetType, 1);
        FAIL() << "no exception";
    } catch (const TKZExceptions& e) {
        EXPECT_EQ(e.GetErrorMessage(), AnsiString("Target array does not exist."));
    }
}

TEST(TXYZArrayLookup, ReducedArrays) {
    const TXYZArray curve = Curve({1, 2}, {10, 20});
    // 1.5 lies halfway between 1 and 2, so Y is interpolated halfway between 10 and 20. Fixing the
    // X value of a leaf leaves a plain number.
    const TXYZVariant point = curve.GetReducedArray(DT_Frequency, 1.5);
    EXPECT_EQ(point.Type, XYZV_Double);
    EXPECT_EQ(point.Number, 15);
    EXPECT_EQ(curve.size(), 2u);

    const TXYZArray tree =
        Level(DT_Polarization, {1, 2}, {Curve({1, 2}, {10, 20}), Curve({1, 2}, {30, 50})});
    // Each leaf shrinks to one number, 15 and 40, and these become the Y values over the root's X
    // values. The tree loses its Z level.
    const TXYZVariant reduced = tree.GetReducedArray(DT_Frequency, 1.5);
    ASSERT_EQ(reduced.Type, XYZV_Array);
    EXPECT_EQ(reduced.Array.GetArrayType(), XYZ_X_AXIS | XYZ_Y_AXIS);
    EXPECT_EQ(Values(reduced.Array.X), (std::vector<double>{1, 2}));
    EXPECT_EQ(Values(reduced.Array.Y), (std::vector<double>{15, 40}));
    EXPECT_TRUE(tree.HasZAxis());
    EXPECT_EQ(tree.Z[1].size(), 2u);

    const TXYZVariant picked = tree.GetReducedArray(DT_Polarization, 2);
    ASSERT_EQ(picked.Type, XYZV_Array);
    EXPECT_EQ(Values(picked.Array.Y), (std::vector<double>{30, 50}));

    // The list holds type and value in turn: polarization 2 picks the curve {30, 50}, then
    // frequency 2 picks 50 from it.
    const TXYZVariant both =
        tree.GetReducedArray(TPushVector{double(DT_Polarization), 2, double(DT_Frequency), 2});
    EXPECT_EQ(both.Type, XYZV_Double);
    EXPECT_EQ(both.Number, 50);

    try {
        tree.GetReducedArray(DT_Polarization, 3);
        FAIL() << "no exception";
    } catch (const TKZExceptions& e) {
        EXPECT_EQ(e.GetErrorMessage(), AnsiString("Item not found in X axis list."));
    }
    EXPECT_THROW(Curve({1}, {1}).GetReducedArray(DT_Frequency, 2), TKZExceptions);
}

} // namespace
