#include "tests/support/TestTrees.h"

#include "BasePack/XYZArray/XYZArray.h"
#include "BasePack/XYZArray/XYZArrayForms.h"
#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <vector>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
// Stands for "output left alone".
const double kUntouched = -12345.0;

using xyztest::Values;
using xyztest::typed::Axis;
using xyztest::typed::Curve;
using xyztest::typed::Level;

using xyztest::typed::ComplexCurve;

TEST(FindInterpolationIndex, SearchPositionsAndCodes) {
    struct Case {
        std::vector<double> xs;
        TKZDataType type;
        double x;
        int code;
        unsigned int hi; // only checked for XYZIR_Inside, XYZIR_Outside, XYZIR_NotInList
    };
    const Case cases[] = {
        {{1, 2, 3}, DT_Frequency, 2, XYZIR_Inside, 1},
        {{1, 2, 3}, DT_Frequency, 1, XYZIR_Inside, 1}, // X[0]: the pair (0, 1)
        {{1, 2, 3}, DT_Frequency, 2.5, XYZIR_Inside, 2},
        {{1, 2, 3}, DT_Frequency, 0.5, XYZIR_Outside, 1},
        {{1, 2, 3}, DT_Frequency, 4, XYZIR_Outside, 2},
        {{3, 2, 1}, DT_Frequency, 2.5, XYZIR_Inside, 1}, // decreasing
        {{3, 2, 1}, DT_Frequency, 4, XYZIR_Outside, 1},
        {{3, 2, 1}, DT_Frequency, 0, XYZIR_Outside, 2},
        {{1, 1, 2, 3}, DT_Frequency, 0, XYZIR_Outside, 2}, // first two distinct values
        {{1, 2, 3, 3}, DT_Frequency, 5, XYZIR_Outside, 2}, // last two distinct values
        {{1, 2, 2, 3}, DT_Frequency, 2, XYZIR_Inside, 1},  // first of equal samples
        {{5, 5, 5}, DT_Frequency, 4, XYZIR_TooFewPoints, 0},
        {{5, 5, 5}, DT_Frequency, 6, XYZIR_TooFewPoints, 0},
        {{5, 5, 5}, DT_Frequency, 5, XYZIR_Inside, 1},
        {{}, DT_Frequency, 1, XYZIR_TooFewPoints, 0},
        {{1, 2, 3}, DT_Frequency, kNaN, XYZIR_TooFewPoints, 0},
        {{1, 2, 4}, DT_Polarization, 3, XYZIR_NotInList, 3},
        {{1, 2, 4}, DT_Polarization, 2, XYZIR_Inside, 1},
        {{1, 2, 4}, DT_Polarization, 1, XYZIR_Inside, 0},
        {{4, 1, 2}, DT_Polarization, 2, XYZIR_Inside, 2}, // lists are not ordered
    };
    for (const Case& c : cases) {
        const TXYZNumericAxis<double> axis = Axis(c.xs, c.type);
        unsigned int hi = 777;
        const int code = FindInterpolationIndex(&c.x, axis, &hi);
        SCOPED_TRACE(testing::Message() << "x=" << c.x << " n=" << c.xs.size());
        EXPECT_EQ(code, c.code);
        if (code < 2 || code == XYZIR_NotInList) {
            EXPECT_EQ(hi, c.hi);
        }
        if (code < 2) {
            EXPECT_LT(hi, c.xs.size());
        }
    }
}

// Successive searches give the scan's index and code whatever the axis and
// whatever order the targets come in.
TEST(TIntervalSearch, GivesTheScansIndexForEveryTargetOrder) {
    struct AxisCase {
        const char* name;
        std::vector<double> xs;
        TKZDataType type;
    };
    const AxisCase axes[] = {
        {"increasing", {0, 1, 2, 3, 5, 8, 13}, DT_None},
        {"decreasing", {13, 8, 5, 3, 2, 1, 0}, DT_None},
        {"runs of equal values", {0, 0, 1, 1, 1, 2, 3, 3}, DT_None},
        {"decreasing with runs", {3, 3, 2, 1, 1, 0, 0}, DT_None},
        {"all equal", {4, 4, 4, 4}, DT_None},
        {"two values", {1, 2}, DT_None},
        {"zigzag", {0, 3, 1, 4, 2, 5}, DT_None},
        {"NaN inside", {0, 1, kNaN, 3, 4}, DT_None},
        {"list axis", {3, 1, 2}, DT_Polarization},
    };
    std::vector<double> forward;
    for (double x = -1.5; x <= 14.5; x += 0.25)
        forward.push_back(x);
    const std::vector<double> backward(forward.rbegin(), forward.rend());
    const std::vector<double> jumping = {2.5, 0.5, 3, 3,    1,   13,   12.9,  -5,   1,    2,   0,
                                         0,   8,   4, kNaN, 3.5, kInf, -kInf, 1.25, 1.25, 0.75};
    const struct {
        const char* name;
        const std::vector<double>* targets;
    } orders[] = {{"forward", &forward}, {"backward", &backward}, {"jumping", &jumping}};
    for (const AxisCase& a : axes) {
        TXYZNumericAxis<double> axis = Axis(a.xs);
        axis.SetDataType(a.type);
        for (const auto& order : orders) {
            SCOPED_TRACE(std::string(a.name) + ", " + order.name);
            XYZInterpolation::TIntervalSearch search(axis);
            for (double x : *order.targets) {
                unsigned int scanned = 999, walked = 999;
                const int scanCode = FindInterpolationIndex(&x, axis, &scanned);
                const int walkCode = search.Find(x, &walked);
                EXPECT_EQ(walkCode, scanCode) << x;
                EXPECT_EQ(walked, scanned) << x;
            }
        }
    }
}

// Resampling a whole axis gives, bit for bit, what the formulas give one
// target at a time, the geometric blend of complex values included (a pair
// across the cut, a zero sample).
TEST(TIntervalSearch, ResamplingMatchesTheFormulasOfEachTarget) {
    const std::vector<double> xs = {0, 1, 2, 3, 4, 5};
    const std::vector<std::complex<double>> cs = {{1, 1}, {-1, 0.5}, {-1, -0.5},
                                                  {0, 0}, {2, -3},   {2, -3}};
    const TXYZArray curve = ComplexCurve(xs, cs);
    TXYZNumericAxis<double> targets;
    for (double x : {0.0, 0.25, 0.5, 0.75, 1.0, 1.5, 1.9, 2.5, 3.5, 4.2, 4.8, 5.0, 5.5, 0.1})
        targets.push_back(x);
    TXYZNumericAxis<std::complex<double>> out;
    EXPECT_EQ(XYZInterpolation::ResampleValues(curve.C, curve.X, targets, FT_Linear, out),
              XYZIR_Outside);
    ASSERT_EQ(out.size(), targets.size());
    for (unsigned int k = 0; k < targets.size(); ++k) {
        const double x = targets[k];
        unsigned int hi = 0;
        ASSERT_LT(FindInterpolationIndex(&x, curve.X, &hi), 2);
        const std::complex<double> expected = InterpolateCmplxGeometric(
            &curve.X[hi - 1], &curve.X[hi], &curve.C[hi - 1], &curve.C[hi], &x);
        EXPECT_EQ(std::memcmp(&out[k], &expected, sizeof expected), 0) << x;
    }

    TXYZNumericAxis<double> ys = Axis({10, 20, 40, 80, 160, 320});
    TXYZNumericAxis<double> real;
    EXPECT_EQ(XYZInterpolation::ResampleValues(ys, curve.X, targets, FT_Logarithmic, real),
              XYZIR_AxisTypeMismatch); // x = 0 on the logarithmic scale
    real = TXYZNumericAxis<double>();
    EXPECT_EQ(XYZInterpolation::ResampleValues(ys, curve.X, targets, FT_Linear, real),
              XYZIR_Outside);
    for (unsigned int k = 0; k < targets.size(); ++k) {
        double y = 0;
        ys.Interpolate(targets[k], curve.X, y, FT_Linear);
        EXPECT_EQ(real[k], y) << targets[k];
    }
}

TEST(TXYZArrayInterpolate, YAtXOnSmallCurves) {
    struct Case {
        std::vector<double> xs;
        std::vector<double> ys;
        TKZDataType type;
        TXYZFillType fill;
        double x;
        int code;
        double y; // kUntouched: y stays as it was
    };
    const double ulpAbove5 = std::nextafter(5.0, 6.0);
    const Case cases[] = {
        {{1, 2, 3}, {10, 20, 30}, DT_Frequency, FT_Linear, 2, XYZIR_Inside, 20},
        {{1, 2, 3}, {10, 20, 30}, DT_Frequency, FT_Linear, 0.5, XYZIR_Outside, 5},
        {{1, 2, 3}, {10, 20, 30}, DT_Frequency, FT_Linear, 4, XYZIR_Outside, 40},
        {{3, 2, 1}, {30, 20, 10}, DT_Frequency, FT_Linear, 2.5, XYZIR_Inside, 25},
        {{1, 100}, {0, 10}, DT_Frequency, FT_Logarithmic, 10, XYZIR_Inside, 5},
        {{1, 100}, {0, 10}, DT_Frequency, FT_Linear, 10, XYZIR_Inside, 10.0 * 9 / 99},
        // Off the geometric midpoint the logarithmic fill is measured in
        // decades from the lower sample: 10 is one decade of three above 1.
        {{1, 1000}, {0, 30}, DT_Frequency, FT_Logarithmic, 10, XYZIR_Inside, 10},
        {{1, 1000}, {0, 30}, DT_Frequency, FT_Logarithmic, 100, XYZIR_Inside, 20},
        {{1000, 1}, {30, 0}, DT_Frequency, FT_Logarithmic, 10, XYZIR_Inside, 10},
        {{10, 100}, {1, 2}, DT_Frequency, FT_Logarithmic, 1000, XYZIR_Outside, 3},
        {{10, 100}, {1, 2}, DT_Frequency, FT_Logarithmic, 1, XYZIR_Outside, 0},
        {{1, 100},
         {0, 10},
         DT_Frequency,
         static_cast<TXYZFillType>(7),
         10,
         XYZIR_Inside,
         10.0 * 9 / 99}, // any other fill is linear
        // One sample: matched with tolerance, never beyond it.
        {{5}, {7}, DT_Frequency, FT_Linear, 5, XYZIR_Inside, 7},
        {{5}, {7}, DT_Frequency, FT_Linear, ulpAbove5, XYZIR_Inside, 7},
        {{5}, {7}, DT_Frequency, FT_Linear, 6, XYZIR_TooFewPoints, kUntouched},
        {{5}, {7}, DT_Frequency, FT_Linear, kInf, XYZIR_TooFewPoints, kUntouched},
        {{5}, {7}, DT_Frequency, FT_Linear, kNaN, XYZIR_TooFewPoints, kUntouched},
        {{}, {}, DT_Frequency, FT_Linear, 1, XYZIR_TooFewPoints, kUntouched},
        // Every X equal: no pair apart from the value itself.
        {{5, 5}, {1, 2}, DT_Frequency, FT_Linear, 4, XYZIR_TooFewPoints, kUntouched},
        {{5, 5}, {1, 2}, DT_Frequency, FT_Linear, 6, XYZIR_TooFewPoints, kUntouched},
        {{5, 5}, {1, 2}, DT_Frequency, FT_Linear, 5, XYZIR_Inside, 1},
        // Logarithms of values at or below 0 are not taken.
        {{0, 10}, {1, 2}, DT_Frequency, FT_Logarithmic, 5, XYZIR_AxisTypeMismatch, kUntouched},
        {{-1, 10}, {1, 2}, DT_Frequency, FT_Logarithmic, 5, XYZIR_AxisTypeMismatch, kUntouched},
        {{1, 10}, {1, 2}, DT_Frequency, FT_Logarithmic, -1, XYZIR_AxisTypeMismatch, kUntouched},
        {{0, 10}, {1, 2}, DT_Frequency, FT_Logarithmic, 0, XYZIR_Inside, 1}, // the sample itself
        // Values and X of different lengths.
        {{1, 2, 3, 4, 5},
         {1, 2, 3, 4},
         DT_Frequency,
         FT_Linear,
         2,
         XYZIR_PointCountMismatch,
         kUntouched},
        // A list axis picks values, never blends them.
        {{1, 2, 4}, {10, 20, 40}, DT_Polarization, FT_Linear, 3, XYZIR_NotInList, kUntouched},
        {{1, 2, 4}, {10, 20, 40}, DT_Polarization, FT_Linear, 2, XYZIR_Inside, 20},
        {{1, 2, 4}, {10, 20, 40}, DT_Polarization, FT_Linear, 1, XYZIR_Inside, 10},
        {{1, 2, 4}, {10, 20, 40}, DT_Polarization, FT_Logarithmic, 4, XYZIR_Inside, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "x=" << c.x << " n=" << c.xs.size() << " fill=" << c.fill);
        const TXYZArray curve = Curve(c.xs, c.ys, c.type);
        double y = kUntouched;
        EXPECT_EQ(curve.Interpolate(c.x, y, c.fill), c.code);
        EXPECT_NEAR(y, c.y, 1e-12);
        // The axis member answers the same.
        double direct = kUntouched;
        EXPECT_EQ(curve.Y.Interpolate(c.x, curve.X, direct, c.fill), c.code);
        EXPECT_EQ(direct, y);
    }
}

TEST(TXYZArrayInterpolate, YAtXNeedsBothAxes) {
    TXYZArray onlyX(XYZ_X_AXIS);
    onlyX.X = Axis({1, 2});
    double y = kUntouched;
    EXPECT_EQ(onlyX.Interpolate(1.5, y, FT_Linear), XYZIR_AxisTypeMismatch);
    TXYZArray level = Level({1, 2}, {Curve({0}, {1}), Curve({0}, {2})});
    EXPECT_EQ(level.Interpolate(1.5, y, FT_Linear), XYZIR_AxisTypeMismatch);
    EXPECT_EQ(y, kUntouched);
}

TEST(TXYZArrayInterpolate, ComplexValues) {
    struct Case {
        std::vector<double> xs;
        std::vector<std::complex<double>> cs;
        TXYZFillType fill;
        double x;
        int code;
        std::complex<double> c;
    };
    using C = std::complex<double>;
    const double root = std::sqrt(1.01);
    const Case cases[] = {
        {{0, 1}, {1, 4}, FT_Linear, 0.5, XYZIR_Inside, 2},         // geometric mean
        {{1, 100}, {1, 4}, FT_Logarithmic, 10, XYZIR_Inside, 2.5}, // parts on log10 X
        // One and two decades of three above the lower sample.
        {{1, 1000}, {C(0, 3), C(30, 0)}, FT_Logarithmic, 10, XYZIR_Inside, C(10, 2)},
        {{1, 1000}, {C(0, 3), C(30, 0)}, FT_Logarithmic, 100, XYZIR_Inside, C(20, 1)},
        {{10, 100}, {C(1, 0), C(2, 1)}, FT_Logarithmic, 1000, XYZIR_Outside, C(3, 2)},
        {{0, 1}, {C(1, 0), C(0, 1)}, FT_Linear, 0.5, XYZIR_Inside, std::polar(1.0, M_PI / 4)},
        // Across the negative real axis the phase goes through 180 degrees.
        {{0, 1}, {C(-1, 0.1), C(-1, -0.1)}, FT_Linear, 0.5, XYZIR_Inside, C(-root, 0)},
        // No power of a complex zero: the upper sample.
        {{0, 1}, {0, 2}, FT_Linear, 0.5, XYZIR_Inside, 2},
        {{0, 1}, {0, 2}, FT_Linear, 3, XYZIR_Outside, 2},
        {{0, 1}, {2, 0}, FT_Linear, 0.5, XYZIR_Inside, 0},
        {{0, 1}, {0, 2}, FT_Linear, 0, XYZIR_Inside, 0}, // the zero sample itself
        {{0, 1}, {C(kInf, 0), 2}, FT_Linear, 0.5, XYZIR_Inside, 2},
        {{5}, {C(1, 2)}, FT_Linear, 5, XYZIR_Inside, C(1, 2)},
        {{5}, {C(1, 2)}, FT_Linear, 6, XYZIR_TooFewPoints, C(-9, -9)},
        {{0, 10}, {1, 2}, FT_Logarithmic, 5, XYZIR_AxisTypeMismatch, C(-9, -9)},
        {{5, 5}, {1, 2}, FT_Linear, 6, XYZIR_TooFewPoints, C(-9, -9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "x=" << c.x << " lower=" << c.cs[0]);
        const TXYZArray curve = ComplexCurve(c.xs, c.cs);
        std::complex<double> value(-9, -9);
        EXPECT_EQ(curve.C.InterpolateCmplx(c.x, curve.X, value, c.fill), c.code);
        EXPECT_NEAR(value.real(), c.c.real(), 1e-12);
        EXPECT_NEAR(value.imag(), c.c.imag(), 1e-12);
    }
}

TEST(TXYZArrayInterpolate, GeometricBlendOfAZeroWidthPairGivesTheUpperSample) {
    const double x0 = 1.0;
    const double x = 2.0;
    const std::complex<double> lower(1, 1);
    const std::complex<double> upper(3, -1);
    const std::complex<double> c = InterpolateCmplxGeometric(&x0, &x0, &lower, &upper, &x);
    EXPECT_EQ(c, upper);
}

TEST(TXYZArrayInterpolate, SubArrayAtX) {
    const TXYZArray low = Curve({0, 1}, {0, 10});
    const TXYZArray high = Curve({2, 3}, {10, 30});
    const TXYZArray level = Level({1, 2}, {low, high});

    TXYZArray result;
    EXPECT_EQ(level.Interpolate(1.5, result, FT_Linear), XYZIR_Inside);
    EXPECT_EQ(result.GetArrayType(), XYZ_X_AXIS | XYZ_Y_AXIS);
    EXPECT_EQ(Values(result.X), (std::vector<double>{1, 2})); // X values blend too
    EXPECT_EQ(Values(result.Y), (std::vector<double>{5, 20}));
    // The children are not touched by the blend.
    EXPECT_EQ(Values(level.Z[0].Y), (std::vector<double>{0, 10}));

    EXPECT_EQ(level.Interpolate(3, result, FT_Linear), XYZIR_Outside); // t = 2
    EXPECT_EQ(Values(result.Y), (std::vector<double>{20, 50}));

    EXPECT_EQ(level.Interpolate(2, result, FT_Linear), XYZIR_Inside);
    EXPECT_TRUE(result.Y.IsSameAs(high.Y)); // the child itself, values shared
    EXPECT_EQ(level.Interpolate(1, result, FT_Linear), XYZIR_Inside);
    EXPECT_EQ(Values(result.Y), (std::vector<double>{0, 10}));
}

TEST(TXYZArrayInterpolate, SubArrayFailuresLeaveTheResultAlone) {
    const TXYZArray sentinel = Curve({42}, {42});
    auto check = [&](const TXYZArray& level, double x, int code) {
        TXYZArray result = sentinel;
        EXPECT_EQ(level.Interpolate(x, result, FT_Linear), code);
        EXPECT_EQ(result, sentinel);
    };
    const TXYZArray two = Curve({0, 1}, {0, 1});
    const TXYZArray three = Curve({0, 1, 2}, {0, 1, 2});

    // Children of different sizes around x.
    check(Level({1, 2}, {two, three}), 1.5, XYZIR_PointCountMismatch);
    check(Level({1, 2}, {two, three}), 1, XYZIR_PointCountMismatch); // X[0] still needs a pair
    TXYZArray result;
    EXPECT_EQ(Level({1, 2}, {two, three}).Interpolate(2, result, FT_Linear), XYZIR_Inside);
    EXPECT_EQ(result.size(), 3u); // the child at X[1] itself

    // One child: only its own X value, exactly.
    const TXYZArray single = Level({5}, {two});
    EXPECT_EQ(single.Interpolate(5, result, FT_Linear), XYZIR_Inside);
    check(single, std::nextafter(5.0, 6.0), XYZIR_TooFewPoints);
    check(Level({}, {}), 5, XYZIR_TooFewPoints);

    check(two, 0.5, XYZIR_AxisTypeMismatch); // no Z axis

    // A level whose Z axis holds fewer children than its X values.
    TXYZArray damaged = Level({1, 2, 3}, {two, two});
    check(damaged, 2.5, XYZIR_PointCountMismatch);

    // Logarithmic fill over X at or below 0.
    const TXYZArray logLevel = Level({0, 10}, {two, two});
    TXYZArray out = sentinel;
    EXPECT_EQ(logLevel.Interpolate(5, out, FT_Linear), XYZIR_Inside);
    out = sentinel;
    EXPECT_EQ(logLevel.Interpolate(5, out, FT_Logarithmic), XYZIR_AxisTypeMismatch);
    EXPECT_EQ(out, sentinel);
}

TEST(TXYZArrayInterpolate, SubArrayBlendsComplexZerosWithoutFailing) {
    const TXYZArray low = ComplexCurve({0, 1}, {0, 1});
    const TXYZArray high = ComplexCurve({0, 1}, {2, 4});
    TXYZArray result;
    EXPECT_EQ(Level({0, 1}, {low, high}).Interpolate(0.5, result, FT_Linear), XYZIR_Inside);
    ASSERT_EQ(result.C.size(), 2u);
    EXPECT_EQ(result.C[0], std::complex<double>(2, 0)); // the other child's value
    EXPECT_NEAR(result.C[1].real(), 2, 1e-12);          // sqrt(1 * 4)
    EXPECT_NEAR(result.C[1].imag(), 0, 1e-12);
}

// Every path that fills logarithmically measures x in decades from the lower
// sample of its pair; a point off the geometric midpoint tells the two ends
// apart (here 10 and 100 between 1 and 1000: a third and two thirds).
TEST(TXYZArrayInterpolate, LogarithmicFillOffTheMidpoint) {
    const TXYZArray low = Curve({1, 1000}, {0, 30});
    const TXYZArray high = Curve({1, 1000}, {300, 330});

    // A whole axis resampled at once.
    TXYZNumericAxis<double> targets = Axis({10, 100});
    TXYZNumericAxis<double> resampled;
    EXPECT_EQ(XYZInterpolation::ResampleValues(low.Y, low.X, targets, FT_Logarithmic, resampled),
              XYZIR_Inside);
    ASSERT_EQ(resampled.size(), 2u);
    EXPECT_NEAR(resampled[0], 10, 1e-12);
    EXPECT_NEAR(resampled[1], 20, 1e-12);

    // A sub-array between two children.
    const TXYZArray level = Level({1, 1000}, {low, high});
    TXYZArray blend;
    EXPECT_EQ(level.Interpolate(10, blend, FT_Logarithmic), XYZIR_Inside);
    ASSERT_EQ(blend.Y.size(), 2u);
    EXPECT_NEAR(blend.Y[0], 100, 1e-9);
    EXPECT_NEAR(blend.Y[1], 130, 1e-9);

    // A point of a tree: the leaves at x = 100 hold 20 and 320; the level
    // takes a third of the way from the first.
    const double point[] = {10, 100};
    double y = kUntouched;
    EXPECT_EQ(level.Interpolate(point, y, FT_Logarithmic), XYZIR_Inside);
    EXPECT_NEAR(y, 120, 1e-9);
}

TEST(TXYZArrayInterpolate, ValueOfATreeAtAPoint) {
    // Leaf k at theta k*10: y = x + 10k, sampled at x = 1, 2, 3.
    const TXYZArray tree =
        Level({0, 10}, {Curve({1, 2, 3}, {1, 2, 3}), Curve({1, 2, 3}, {11, 12, 13})});
    struct Case {
        double point[2];
        int code;
        double y;
    };
    const Case cases[] = {
        {{5, 2}, XYZIR_Inside, 7},
        {{0, 2.5}, XYZIR_Inside, 2.5},
        {{10, 3}, XYZIR_Inside, 13},
        {{5, 4}, XYZIR_Outside, 9},   // outside in the leaves
        {{20, 2}, XYZIR_Outside, 22}, // outside at the top
        {{5, kNaN}, XYZIR_TooFewPoints, kUntouched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point[0] << ", " << c.point[1]);
        double y = kUntouched;
        EXPECT_EQ(tree.Interpolate(c.point, y, FT_Linear), c.code);
        EXPECT_NEAR(y, c.y, 1e-12);
    }

    // A failing upper child leaves y alone even though the lower one answered.
    const TXYZArray uneven = Level({0, 10}, {Curve({1, 2}, {1, 2}), Curve({1}, {5})});
    double y = kUntouched;
    const double point[] = {5, 1.5};
    EXPECT_EQ(uneven.Interpolate(point, y, FT_Linear), XYZIR_TooFewPoints);
    EXPECT_EQ(y, kUntouched);

    // One child: only at its own X value.
    const TXYZArray single = Level({3}, {Curve({1, 2}, {1, 2})});
    const double at3[] = {3, 1.5};
    const double at4[] = {4, 1.5};
    EXPECT_EQ(single.Interpolate(at3, y, FT_Linear), XYZIR_Inside);
    EXPECT_EQ(y, 1.5);
    EXPECT_EQ(single.Interpolate(at4, y, FT_Linear), XYZIR_TooFewPoints);

    // A list level picks its child.
    TXYZArray listed = tree;
    listed.X.SetDataType(DT_Polarization);
    const double pick[] = {10, 2};
    const double missing[] = {5, 2};
    EXPECT_EQ(listed.Interpolate(pick, y, FT_Linear), XYZIR_Inside);
    EXPECT_EQ(y, 12);
    EXPECT_EQ(listed.Interpolate(missing, y, FT_Linear), XYZIR_NotInList);

    const TXYZArray onlyX(XYZ_X_AXIS);
    EXPECT_EQ(onlyX.Interpolate(point, y, FT_Linear), XYZIR_AxisTypeMismatch);
}

TEST(TXYZArrayInterpolate, SlopeBetweenTwoSamples) {
    const TXYZArray curve = Curve({1, 100, 100, -1}, {0, 0, 0, 0});
    EXPECT_DOUBLE_EQ(curve.GetInterpolationSlope(10, 1, 0, FT_Linear), 9.0 / 99);
    EXPECT_DOUBLE_EQ(curve.GetInterpolationSlope(10, 1, 0, FT_Logarithmic), 0.5);
    EXPECT_DOUBLE_EQ(curve.GetInterpolationSlope(1000, 1, 0, FT_Logarithmic), 1.5);
    EXPECT_THROW(curve.GetInterpolationSlope(10, 2, 1, FT_Linear), EZeroDivide);
    EXPECT_THROW(curve.GetInterpolationSlope(10, 2, 1, FT_Logarithmic), EZeroDivide);
    EXPECT_THROW(curve.GetInterpolationSlope(10, 3, 0, FT_Logarithmic), EInvalidOp);
    EXPECT_THROW(curve.GetInterpolationSlope(-10, 1, 0, FT_Logarithmic), EInvalidOp);
    EXPECT_THROW(curve.GetInterpolationSlope(10, 4, 0, FT_Linear), EInvalidOp);
}

TEST(TXYZArrayInterpolate, ScaleArrayMovesTowardsTheOtherArray) {
    TXYZArray a = Level({0, 1}, {Curve({0, 1}, {0, 10}), Curve({0, 1}, {4, 4})});
    const TXYZArray copy = a;
    const TXYZArray b = Level({2, 3}, {Curve({0, 1}, {10, 20}), Curve({0, 1}, {8, 0})});
    a.ScaleArray(0.25, b);
    EXPECT_EQ(Values(a.X), (std::vector<double>{0.5, 1.5}));
    EXPECT_EQ(Values(a.Z[0].Y), (std::vector<double>{2.5, 12.5}));
    EXPECT_EQ(Values(a.Z[1].Y), (std::vector<double>{5, 3}));
    EXPECT_EQ(Values(copy.Z[0].Y), (std::vector<double>{0, 10})); // copies keep their values

    // An other array shorter than this one blends what both have.
    TXYZArray longer = Curve({0, 0, 0}, {1, 1, 1});
    longer.ScaleArray(0.5, Curve({2}, {3}));
    EXPECT_EQ(Values(longer.X), (std::vector<double>{1, 0, 0}));
    EXPECT_EQ(Values(longer.Y), (std::vector<double>{2, 1, 1}));

    // Towards one of its own children.
    TXYZArray self = Level({0, 1}, {Level({4, 6}, {}), Curve({1}, {1})});
    self.ScaleArray(0.5, self.Z[0]);
    EXPECT_EQ(Values(self.X), (std::vector<double>{2, 3.5}));
}

TEST(TXYZArrayInterpolate, ErrorMessages) {
    const char* const general = "Unable to perform interpolation.";
    EXPECT_STREQ(GetXYZIRErrorMessage(0), general);
    EXPECT_STREQ(GetXYZIRErrorMessage(1), general);
    EXPECT_STREQ(GetXYZIRErrorMessage(2), general);
    EXPECT_STREQ(GetXYZIRErrorMessage(7), general);
    EXPECT_STREQ(GetXYZIRErrorMessage(-1), general);
    EXPECT_STREQ(GetXYZIRErrorMessage(XYZIR_Collapsed | XYZIR_NotInList), general);
    EXPECT_STREQ(GetXYZIRErrorMessage(3),
                 "Unable to interpolate due to mismatched number of points across array "
                 "dimensions.");
    EXPECT_STREQ(GetXYZIRErrorMessage(4),
                 "Unable to interpolate due to an insufficient number of points in the array.");
    EXPECT_STREQ(GetXYZIRErrorMessage(5),
                 "Unable to interpolate due to mismatched array axis types.");
    EXPECT_STREQ(GetXYZIRErrorMessage(6), "Item not found in X axis list.");
}

} // namespace
