/*
 * Checks arithmetic, axis descriptions, extrema, integration and search on TXYZArray trees against
 * numbers worked out by hand. Level and Curve build small trees: a root holds its children in Z,
 * and the leaves hold X with real Y values, complex C values or both. Tree-wide operations are
 * called on the root and read back at the leaves. Integration writes its result through a
 * reference and returns a code, so both are checked. The search test depends on call order,
 * because the static NextSearchIndex carries over from one call to the next.
 */
#include "tests/support/TestTrees.h"

#include "BasePack/XYZArray/XYZArray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

namespace {

// Expected where no value was found: the minimum comes back as plus infinity and the maximum as
// minus infinity, so min > max.
const double kInf = std::numeric_limits<double>::infinity();

using xyztest::Values;
using xyztest::typed::Axis;
using xyztest::typed::Curve;

TXYZArray Level(const std::vector<double>& xs, const std::vector<TXYZArray>& children) {
    return xyztest::typed::Level(xs, children, DT_PhiAngle);
}

// Three leaves of three values under one level.
TXYZArray ThreeLeaves() {
    // The last leaf mixes signs so that negation and absolute value give different results: {-7,
    // 8, -9} becomes {7, -8, 9} or {7, 8, 9}.
    return Level({0, 1, 2}, {Curve({1, 2, 3}, {1, 2, 3}), Curve({1, 2, 3}, {4, 5, 6}),
                             Curve({1, 2, 3}, {-7, 8, -9})});
}

TEST(TXYZArrayArith, ScalarOperationsReachEveryLeafAndNoCopy) {
    TXYZArray tree = ThreeLeaves();
    const TXYZArray copy = tree;
    tree.AddToAllY(1.5);
    EXPECT_EQ(Values(tree.Z[0].Y), (std::vector<double>{2.5, 3.5, 4.5}));
    EXPECT_EQ(Values(tree.Z[2].Y), (std::vector<double>{-5.5, 9.5, -7.5}));
    EXPECT_EQ(Values(tree.Z[1].X), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(Values(copy.Z[0].Y), (std::vector<double>{1, 2, 3}));

    struct Case {
        void (*apply)(TXYZArray&);
        std::vector<double> leaf2;
    };
    const Case cases[] = {
        {[](TXYZArray& a) { a.SubtractFromAllY(1); }, {-8, 7, -10}},
        {[](TXYZArray& a) { a.MultiplyAllYBy(2.0); }, {-14, 16, -18}},
        {[](TXYZArray& a) { a.DivideAllYBy(2.0); }, {-3.5, 4, -4.5}},
        {[](TXYZArray& a) { a.SetAllY(0.25); }, {0.25, 0.25, 0.25}},
        {[](TXYZArray& a) { a.InvertAllY(); }, {-1.0 / 7, 1.0 / 8, -1.0 / 9}},
        {[](TXYZArray& a) { a.NegateAllY(); }, {7, -8, 9}},
        {[](TXYZArray& a) { a.AbsoluteValueAllY(); }, {7, 8, 9}},
    };
    for (const Case& c : cases) {
        TXYZArray t = copy;
        c.apply(t);
        EXPECT_EQ(Values(t.Z[2].Y), c.leaf2);
        EXPECT_EQ(Values(copy.Z[2].Y), (std::vector<double>{-7, 8, -9}));
    }
}

TEST(TXYZArrayArith, AxisOperandsWorkOverTheShorterLength) {
    TXYZArray tree = ThreeLeaves();
    // Two operand values meet three Y values: 1 + 10 and 2 + 20 change, and the third value stays
    // 3.
    tree.AddToAllY(Axis({10, 20}));
    EXPECT_EQ(Values(tree.Z[0].Y), (std::vector<double>{11, 22, 3}));
    EXPECT_EQ(Values(tree.Z[1].Y), (std::vector<double>{14, 25, 6}));
    tree.MultiplyAllYBy(Axis({2, 2, 2, 2}));
    EXPECT_EQ(Values(tree.Z[0].Y), (std::vector<double>{22, 44, 6}));
    tree.SubtractFromAllY(Axis({22}));
    EXPECT_EQ(Values(tree.Z[0].Y), (std::vector<double>{0, 44, 6}));
    tree.DivideAllYBy(Axis({1, 4, 2}));
    EXPECT_EQ(Values(tree.Z[0].Y), (std::vector<double>{0, 11, 3}));

    // The operand may be one of the tree's own axes: every leaf gets its
    // values as they were before the first leaf changed.
    TXYZArray own = ThreeLeaves();
    // Were the operand read again after leaf 0 had become {2, 4, 6}, leaf 1 would start with 4 + 2
    // = 6 instead of 4 + 1 = 5.
    own.AddToAllY(own.Z[0].Y);
    EXPECT_EQ(Values(own.Z[0].Y), (std::vector<double>{2, 4, 6}));
    EXPECT_EQ(Values(own.Z[1].Y), (std::vector<double>{5, 7, 9}));
    EXPECT_EQ(Values(own.Z[2].Y), (std::vector<double>{-6, 10, -6}));
}

TEST(TXYZArrayArith, ComplexAndRealValuesAreKeptApart) {
    TXYZArray mixed(XYZ_X_AXIS | XYZ_Y_AXIS | XYZ_C_AXIS);
    mixed.X = Axis({1, 2});
    mixed.Y = Axis({1, 2}, DT_Gain);
    mixed.C.push_back({1, 1});
    mixed.C.push_back({0, 2});
    TXYZArray tree = Level({0, 1}, {mixed, Curve({1}, {3})});

    // A complex factor acts on C alone: (1 + i) * i = -1 + i and 2i * i = -2, while Y keeps its
    // values even in the node that has both.
    tree.MultiplyAllYBy(std::complex<double>(0, 1));
    EXPECT_EQ(tree.Z[0].C[0], std::complex<double>(-1, 1));
    EXPECT_EQ(tree.Z[0].C[1], std::complex<double>(-2, 0));
    EXPECT_EQ(Values(tree.Z[0].Y), (std::vector<double>{1, 2}));
    EXPECT_EQ(Values(tree.Z[1].Y), (std::vector<double>{3}));

    tree.MultiplyAllYBy(2.0);
    EXPECT_EQ(tree.Z[0].C[0], std::complex<double>(-1, 1));
    EXPECT_EQ(Values(tree.Z[0].Y), (std::vector<double>{2, 4}));

    tree.SetAllC({5, -5});
    EXPECT_EQ(tree.Z[0].C[1], std::complex<double>(5, -5));
    EXPECT_TRUE(tree.Z[1].C.empty());
}

TEST(TXYZArrayArith, DescriptionsOfEveryYAxis) {
    TXYZArray inner(XYZ_X_AXIS | XYZ_Y_AXIS | XYZ_Z_AXIS);
    inner.X = Axis({0});
    inner.Y = Axis({0}, DT_Gain);
    inner.Z.push_back(Curve({1}, {1}));
    TXYZArray tree = Level({0, 1}, {inner, Curve({1}, {1})});
    tree.Y.SetFormat("%.9f"); // the root has no Y axis
    tree.SetAllYAxisFormat("%.2f dB");
    EXPECT_EQ(tree.Y.GetFormat(), AnsiString("%.9f"));
    EXPECT_EQ(tree.Z[0].Y.GetFormat(), AnsiString("%.2f dB"));
    EXPECT_EQ(tree.Z[0].Z[0].Y.GetFormat(), AnsiString("%.2f dB"));
    EXPECT_EQ(tree.Z[1].Y.GetFormat(), AnsiString("%.2f dB"));

    tree.SetAllYAxisInfo(DT_Power, UT_Watt, UM_Milli, AF_Decibel, "%.1f");
    for (const TXYZArray* node : {&tree.Z[0], &tree.Z[0].Z[0], &tree.Z[1]}) {
        EXPECT_EQ(node->Y.GetDataType(), DT_Power);
        EXPECT_EQ(node->Y.GetUnitType(), UT_Watt);
        EXPECT_EQ(node->Y.GetUnitMultiplier(), UM_Milli);
        EXPECT_EQ(node->Y.GetAxisFlags(), AF_Decibel);
        EXPECT_EQ(node->Y.GetFormat(), AnsiString("%.1f"));
    }
    EXPECT_EQ(tree.Y.GetDataType(), DT_None);
}

TEST(TXYZArrayArith, ExtremaOverTheChildren) {
    const TXYZArray tree =
        Level({0, 1}, {Curve({1, 2, 3, 4, 5}, {0, 1, 0, 1, 0}), Curve({3, 9}, {-4, 7})});
    double min = 0;
    double max = 0;
    // Both outputs are overwritten, not used as a start: with min = 0 carried in, the result would
    // be 0 instead of the smallest X, 1.
    tree.ZXMinMax(min, max);
    EXPECT_EQ(min, 1);
    EXPECT_EQ(max, 9);
    tree.ZYMinMax(min, max);
    EXPECT_EQ(min, -4);
    EXPECT_EQ(max, 7);

    // Children without values have no extrema of their own.
    const TXYZArray gaps = Level(
        {0, 1, 2}, {Curve({}, {}), Curve({3, 9}, {-4, 7}), TXYZArray(XYZ_X_AXIS | XYZ_Y_AXIS)});
    gaps.ZXMinMax(min, max);
    EXPECT_EQ(min, 3);
    EXPECT_EQ(max, 9);
    gaps.ZYMinMax(min, max);
    EXPECT_EQ(min, -4);
    EXPECT_EQ(max, 7);

    // Three ways to have no child values: a level without children, a curve without a Z level, and
    // a level whose one child is empty. min and max hold -4 and 7 before the first pass, so the
    // infinities must be written by the call.
    for (const TXYZArray& none :
         {Level({}, {}), Curve({1, 2}, {1, 2}), Level({0}, {Curve({}, {})})}) {
        none.ZXMinMax(min, max);
        EXPECT_EQ(min, kInf);
        EXPECT_EQ(max, -kInf);
    }
}

TEST(TXYZArrayArith, IntegrateTrapezoidal) {
    double result = 99;
    // Each step adds its width times the mean of its two Y values: 0.5 + 0.5 = 1.
    EXPECT_EQ(Curve({0, 1, 2}, {0, 1, 0}).IntegrateTrapezoidal(result, false), XYZIR_Inside);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(Curve({2, 1, 0}, {0, 1, 0}).IntegrateTrapezoidal(result, false), XYZIR_Inside);
    EXPECT_EQ(result, -1); // a decreasing axis: the negative area
    EXPECT_EQ(Curve({0, 1, 3}, {2, 2, 4}).IntegrateTrapezoidal(result, false), XYZIR_Inside);
    EXPECT_EQ(result, 8);

    result = 99;
    EXPECT_EQ(Curve({1}, {1}).IntegrateTrapezoidal(result, false), XYZIR_TooFewPoints);
    EXPECT_EQ(result, 0);
    result = 99;
    TXYZArray noY(XYZ_X_AXIS);
    noY.X = Axis({0, 1});
    EXPECT_EQ(noY.IntegrateTrapezoidal(result, false), XYZIR_AxisTypeMismatch);
    EXPECT_EQ(result, 0);
    TXYZArray shortY = Curve({0, 1, 2}, {1, 1, 1});
    shortY.Y.pop_back();
    result = 99;
    EXPECT_EQ(shortY.IntegrateTrapezoidal(result, false), XYZIR_PointCountMismatch);
    EXPECT_EQ(result, 0);

    TXYZArray complexCurve(XYZ_X_AXIS | XYZ_C_AXIS);
    complexCurve.X = Axis({0, 1, 2});
    complexCurve.C.push_back({0, 2});
    complexCurve.C.push_back({1, 0});
    complexCurve.C.push_back({0, 2});
    std::complex<double> c(9, 9);
    // Real and imaginary parts are summed independently: (0 + 1) / 2 + (1 + 0) / 2 = 1 and (2 + 0)
    // / 2 + (0 + 2) / 2 = 2.
    EXPECT_EQ(complexCurve.IntegrateTrapezoidal(c, false), XYZIR_Inside);
    EXPECT_EQ(c, std::complex<double>(1, 2));
    EXPECT_EQ(Curve({0, 1}, {0, 1}).IntegrateTrapezoidal(c, false), XYZIR_AxisTypeMismatch);
    EXPECT_EQ(c, std::complex<double>());
}

TEST(TXYZArrayArith, ThetaCurvesAreWeightedBySine) {
    double result = 0;
    const TXYZArray degrees = Curve({0, 90, 180}, {1, 1, 1}, DT_ThetaAngle);
    EXPECT_EQ(degrees.IntegrateTrapezoidal(result, false), XYZIR_Inside);
    // The weights are sin 0, sin 90 and sin 180, so Y acts as {0, 1, 0} and the area is 45 + 45.
    // The tolerance is needed because the computed sine of 180 degrees is not exactly 0.
    EXPECT_NEAR(result, 90, 1e-9);
    EXPECT_EQ(degrees.IntegrateTrapezoidal(result, true), XYZIR_Inside);
    EXPECT_EQ(result, 180);

    TXYZArray radians = Curve({0, M_PI / 2, M_PI}, {1, 1, 1}, DT_ThetaAngle);
    // The unit type decides whether X is converted before the sine is taken; the area stays in the
    // units of X, so it is pi / 2 here.
    radians.X.SetUnitType(UT_Radian);
    EXPECT_EQ(radians.IntegrateTrapezoidal(result, false), XYZIR_Inside);
    EXPECT_NEAR(result, M_PI / 2, 1e-12);

    // Only theta angles are weighted.
    const TXYZArray phi = Curve({0, 90, 180}, {1, 1, 1}, DT_PhiAngle);
    EXPECT_EQ(phi.IntegrateTrapezoidal(result, false), XYZIR_Inside);
    EXPECT_EQ(result, 180);

    // Range form: the end values are interpolated, then weighted.
    EXPECT_EQ(degrees.IntegrateRangeTrapezoidal(0, 90, result, false), XYZIR_Inside);
    EXPECT_NEAR(result, 45, 1e-9);
    EXPECT_EQ(degrees.IntegrateRangeTrapezoidal(45, 135, result, false), XYZIR_Inside);
    // The end values 1 are weighted by sin 45 = sqrt(0.5) and the sample at 90 by 1, which gives
    // two trapezoids of 45 * (sqrt(0.5) + 1) / 2.
    EXPECT_NEAR(result, 45 * (1 + std::sqrt(0.5)), 1e-9);
    EXPECT_EQ(degrees.IntegrateRangeTrapezoidal(45, 135, result, true), XYZIR_Inside);
    EXPECT_EQ(result, 90);
}

TEST(TXYZArrayArith, IntegrateRangeTrapezoidal) {
    const TXYZArray line = Curve({0, 10}, {0, 10});
    struct Case {
        double x1;
        double x2;
        int code;
        double result;
    };
    // The curve is y = x, so 2 to 5 gives 3 * (2 + 5) / 2 = 10.5, and swapped limits give the
    // negative. Limits beyond the data report XYZIR_Outside but still yield an area with the line
    // extended: 5 to 15 gives 10 * (5 + 15) / 2 = 100, and -5 to 5 cancels to 0.
    const Case cases[] = {
        {2, 5, XYZIR_Inside, 10.5},  {-5, 5, XYZIR_Outside, 0}, {5, 2, XYZIR_Inside, -10.5},
        {5, 15, XYZIR_Outside, 100}, {0, 10, XYZIR_Inside, 50},
    };
    for (const Case& c : cases) {
        double result = 99;
        EXPECT_EQ(line.IntegrateRangeTrapezoidal(c.x1, c.x2, result, false), c.code);
        EXPECT_EQ(result, c.result) << c.x1 << " to " << c.x2;
    }

    // Samples between the limits are visited.
    const TXYZArray tent = Curve({0, 1, 2, 3}, {0, 2, 0, 2});
    double result = 0;
    EXPECT_EQ(tent.IntegrateRangeTrapezoidal(0.5, 2.5, result, false), XYZIR_Inside);
    // The interpolated ends are Y = 1 at 0.5 and at 2.5, so the pieces are 0.5 * (1 + 2) / 2, 1 *
    // (2 + 0) / 2 and 0.5 * (0 + 1) / 2.
    EXPECT_EQ(result, 0.75 + 1 + 0.25);

    // No interval to use: a list axis, equal X values, a limit not a number.
    struct Failure {
        TXYZArray curve;
        double x1;
        int code;
    };
    const Failure failures[] = {
        {Curve({1, 2, 4}, {1, 2, 4}, DT_Polarization), 1, XYZIR_AxisTypeMismatch},
        {Curve({3, 3, 3}, {1, 2, 3}), 1, XYZIR_TooFewPoints},
        {Curve({0, 1}, {0, 1}), std::nan(""), XYZIR_TooFewPoints},
        {Curve({0}, {0}), 0, XYZIR_TooFewPoints},
    };
    for (const Failure& f : failures) {
        result = 99;
        EXPECT_EQ(f.curve.IntegrateRangeTrapezoidal(f.x1, 2, result, false), f.code);
        EXPECT_EQ(result, 0);
    }
}

TEST(TXYZArrayArith, SearchWithTheSharedCursor) {
    const TXYZArray curve = Curve({10, 20, 30, 20}, {0, 0, 0, 0});
    // Searches from index 0 and leaves the cursor one past the hit, where GetNextIndexOf goes on.
    EXPECT_EQ(curve.GetIndexOf(20), 1);
    EXPECT_EQ(TXYZArray::NextSearchIndex, 2u);
    EXPECT_EQ(curve.GetNextIndexOf(20), 3);
    EXPECT_EQ(curve.GetNextIndexOf(20), -1);
    EXPECT_EQ(TXYZArray::NextSearchIndex, 4u); // a failed search keeps the cursor
    EXPECT_EQ(curve.GetIndexOf(25), -1);
    EXPECT_EQ(TXYZArray::NextSearchIndex, 4u);

    // One cursor for all arrays.
    const TXYZArray other = Curve({20, 20, 20}, {0, 0, 0});
    // The hit at index 0 sets the cursor to 1, so the search in the other array skips its first 20
    // and answers 1.
    EXPECT_EQ(curve.GetIndexOf(10), 0);
    EXPECT_EQ(other.GetNextIndexOf(20), 1);

    // Without X values there is nothing to match, even for 0, and both searches answer -1.
    EXPECT_EQ(TXYZArray(XYZ_Y_AXIS).GetIndexOf(0), -1);
    EXPECT_EQ(TXYZArray(XYZ_Y_AXIS).GetNextIndexOf(0), -1);
}

} // namespace
