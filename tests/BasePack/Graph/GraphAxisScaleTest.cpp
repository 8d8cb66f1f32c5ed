#include "BasePack/Graph/GraphAxisScale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

TXYZNumericAxis<double> Axis(std::initializer_list<double> values) {
    TXYZNumericAxis<double> axis;
    for (double v : values)
        axis.push_back(v);
    return axis;
}

// A scale that has seen data from min to max.
TGraphAxisScale Scaled(double min, double max, bool log = false) {
    TGraphAxisScale scale;
    scale.SetLogData(log);
    scale.DataMinMax(Axis({min, max}));
    scale.AdjustScaleValues();
    return scale;
}

std::vector<std::string> Labels(const TGraphAxisScale& scale, const std::vector<double>& ticks) {
    std::vector<std::string> labels;
    for (double t : ticks)
        labels.push_back(scale.TickLabel(t).c_str());
    return labels;
}

void ExpectNearAll(const std::vector<double>& actual, const std::vector<double>& expected,
                   const std::string& what) {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], std::fabs(expected[i]) * 1e-12 + 1e-300)
            << what << " at " << i;
}

TEST(GraphAxisScale, Defaults) {
    const TGraphAxisScale scale;
    EXPECT_EQ(scale.DataMax, -inf);
    EXPECT_EQ(scale.DataMin, inf);
    EXPECT_EQ(scale.ScaleMax, 0);
    EXPECT_EQ(scale.Step, 0);
    EXPECT_EQ(scale.Exponent, 0);
    EXPECT_TRUE(scale.AutoMax && scale.AutoMin && scale.AutoLog && scale.AutoStep);
    EXPECT_FALSE(scale.Log || scale.Stepped || scale.FloatingGrid || scale.LogData);
    EXPECT_FALSE(scale.NoZeroScale);
    const TGraphAxisScaleHeader& header = scale.GetHeader();
    const uint8_t zeros[4] = {0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(header.Padding, zeros, 4), 0);
}

TEST(GraphAxisScale, LinearRangesGiveStepsTicksAndExponents) {
    struct Case {
        double min, max;
        bool stepped;
        double scaleMin, scaleMax, step;
        int exponent;
        std::vector<std::string> labels;
    } cases[] = {
        {0, 7, false, 0, 7, 1, 0, {"1", "2", "3", "4", "5", "6"}},
        {0, 4, false, 0, 4, 0.5, 0, {"0.5", "1", "1.5", "2", "2.5", "3", "3.5"}},
        {0, 1.5, false, 0, 1.5, 0.2, 0, {"0.2", "0.4", "0.6", "0.8", "1", "1.2", "1.4"}},
        {0,
         1,
         false,
         0,
         1,
         0.1,
         0,
         {"0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "0.8", "0.9"}},
        {0, 12000, false, 0, 12000, 2000, 3, {"2", "4", "6", "8", "10"}},
        {-12.3, 57.6, true, -20, 60, 10, 0, {"-10", "0", "10", "20", "30", "40", "50"}},
        {0.001, 0.005, false, 0.001, 0.005, 0.001, -3, {"2", "3", "4"}},
        {-5e6,
         5e6,
         false,
         -5e6,
         5e6,
         1e6,
         3,
         {"-4000", "-3000", "-2000", "-1000", "0", "1000", "2000", "3000", "4000"}},
        // Rounded to the quantum (a thousandth of the magnitude), then to steps.
        {0.123456,
         9.87654,
         false,
         0.123,
         9.877,
         1,
         0,
         {"1", "2", "3", "4", "5", "6", "7", "8", "9"}},
        {-0.37, -0.02, true, -0.4, 0, 0.1, 0, {"-0.3", "-0.2", "-0.1"}},
    };
    for (const Case& c : cases) {
        TGraphAxisScale scale;
        scale.SetStepped(c.stepped);
        scale.DataMinMax(Axis({c.min, c.max}));
        scale.AdjustScaleValues();
        const std::string what = std::to_string(c.min) + ".." + std::to_string(c.max);
        EXPECT_NEAR(scale.GetMin(), c.scaleMin, 1e-9 * std::fabs(c.scaleMax - c.scaleMin)) << what;
        EXPECT_NEAR(scale.GetMax(), c.scaleMax, 1e-9 * std::fabs(c.scaleMax - c.scaleMin)) << what;
        EXPECT_NEAR(scale.Step, c.step, 1e-12 * c.step) << what;
        EXPECT_EQ(scale.Exponent, c.exponent) << what;
        EXPECT_DOUBLE_EQ(scale.ExponentFactor, std::pow(10.0, -c.exponent)) << what;
        std::vector<double> ticks;
        EXPECT_TRUE(scale.LinearTicks(ticks)) << what;
        EXPECT_EQ(Labels(scale, ticks), c.labels) << what;
    }
}

TEST(GraphAxisScale, ExponentIsAMultipleOfThreeBelowTheMagnitude) {
    struct Case {
        double m;
        int exponent;
    } cases[] = {{1000, 0}, {999, 0},   {10000, 3},  {12000, 3}, {1e6, 3},    {1e7, 6}, {0.5, 0},
                 {0.05, 0}, {0.01, -3}, {0.001, -3}, {1e-5, -6}, {-12000, 3}, {0, 0}};
    for (const Case& c : cases) {
        TGraphAxisScale scale;
        scale.ComputeLinearScale(c.m, 0, 0);
        EXPECT_EQ(scale.Exponent, c.exponent) << c.m;
        EXPECT_DOUBLE_EQ(scale.ExponentFactor, std::pow(10.0, -c.exponent)) << c.m;
    }
}

TEST(GraphAxisScale, SteppedRangeWithAUserStep) {
    TGraphAxisScale scale;
    scale.SetStepped(true);
    scale.AutoStep = false;
    scale.DataMinMax(Axis({0}));
    scale.AutoMax = scale.AutoMin = false;
    scale.AdjustScaleValues(57.6, -12.3, 10);
    EXPECT_NEAR(scale.GetMin(), -20, 1e-9);
    EXPECT_NEAR(scale.GetMax(), 60, 1e-9);
    EXPECT_NEAR(scale.Step, 10, 1e-9);

    // A step beyond the range is cut to the range.
    scale.AdjustScaleValues(4, 0, 100);
    EXPECT_NEAR(scale.Step, 4, 1e-9);
}

TEST(GraphAxisScale, AnEndRoundedToZeroIsPlainZero) {
    // Ends just below zero round up to a whole step of zero, and ends just
    // above it down; a label of either must read "0", never "-0".
    struct Case {
        const char* name;
        double min, max;
    };
    const Case cases[] = {
        {"maximum below zero", -40.3, -0.3},
        {"minimum above zero", 0.3, 40.3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TGraphAxisScale scale;
        scale.SetStepped(true);
        scale.DataMinMax(Axis({0}));
        scale.AutoMax = scale.AutoMin = false;
        scale.AdjustScaleValues(c.max, c.min, 0);
        const double zeroEnd = c.max < 0 ? scale.GetMax() : scale.GetMin();
        EXPECT_EQ(zeroEnd, 0.0);
        EXPECT_FALSE(std::signbit(zeroEnd));
        EXPECT_EQ(std::string(AnsiString::Format("%g", zeroEnd).c_str()), "0");
    }
}

TEST(GraphAxisScale, NoZeroScaleWidensAFlatDataRange) {
    TGraphAxisScale three;
    three.SetNoZeroScale(true);
    three.DataMinMax(Axis({3, 3}));
    three.AdjustScaleValues();
    EXPECT_NEAR(three.DataMin, 2.7, 1e-12);
    EXPECT_NEAR(three.DataMax, 3.3, 1e-12);
    EXPECT_NEAR(three.GetMin(), 2.7, 1e-9);
    EXPECT_NEAR(three.GetMax(), 3.3, 1e-9);

    TGraphAxisScale zero;
    zero.SetNoZeroScale(true);
    zero.DataMinMax(Axis({0}));
    zero.AdjustScaleValues();
    EXPECT_EQ(zero.GetMin(), -1);
    EXPECT_EQ(zero.GetMax(), 1);

    // Without it the flat range stays flat, with no step and no ticks.
    TGraphAxisScale flat = Scaled(5, 5);
    EXPECT_EQ(flat.GetMin(), 5);
    EXPECT_EQ(flat.GetMax(), 5);
    EXPECT_EQ(flat.Step, 0);
    std::vector<double> ticks{1};
    EXPECT_FALSE(flat.LinearTicks(ticks));
    EXPECT_TRUE(ticks.empty());
}

TEST(GraphAxisScale, WithoutDataThePreviousResultsStay) {
    TGraphAxisScale scale = Scaled(0, 7);
    scale.ResetDataRange();
    EXPECT_EQ(scale.DataMax, -inf);
    EXPECT_EQ(scale.DataMin, inf);
    scale.AutoScale(true);
    scale.AdjustScaleValues();
    EXPECT_EQ(scale.GetMax(), 7);
    EXPECT_EQ(scale.GetMin(), 0);
    EXPECT_EQ(scale.Step, 1);
}

TEST(GraphAxisScale, ValuesThatAreNotFiniteAreSkipped) {
    TGraphAxisScale scale;
    scale.DataMinMax(Axis({nan, 2, inf, -3, -inf}));
    EXPECT_EQ(scale.DataMin, -3);
    EXPECT_EQ(scale.DataMax, 2);
    scale.DataMinMax(Axis({nan, inf}));
    scale.DataMinMax(Axis({}));
    EXPECT_EQ(scale.DataMin, -3);
    EXPECT_EQ(scale.DataMax, 2);
    scale.DataMinMax(Axis({10}));
    EXPECT_EQ(scale.DataMax, 10);

    TGraphAxisScale none;
    none.DataMinMax(Axis({nan, -inf}));
    EXPECT_EQ(none.DataMax, -inf);
    none.AdjustScaleValues();
    EXPECT_EQ(none.GetMax(), 0);

    // A user range that is not a number leaves the computed scale alone.
    TGraphAxisScale user = Scaled(0, 7);
    user.AutoMax = false;
    user.AdjustScaleValues(nan, 0, 0);
    EXPECT_EQ(user.GetMax(), 7);
    user.AdjustScaleValues(inf, 0, 0);
    EXPECT_EQ(user.GetMax(), 7);
    // A step that is not a number is chosen automatically.
    user.AutoStep = false;
    user.AdjustScaleValues(4, 0, nan);
    EXPECT_EQ(user.Step, 0.5);
}

TEST(GraphAxisScale, SetHeaderCopiesAndRecomputes) {
    const TGraphAxisScale data = Scaled(0, 7);
    TGraphAxisScaleHeader header = data.GetHeader();
    header.AutoMax = false;
    header.UserMax = 100;
    header.ScaleMax = -1;
    TGraphAxisScale scale;
    scale.SetHeader(header);
    EXPECT_EQ(scale.GetMax(), 100);
    EXPECT_EQ(scale.GetMin(), 0);
    EXPECT_EQ(scale.Step, 10);
    EXPECT_FALSE(scale.AutoMax);
}

TEST(GraphAxisScale, LogFollowsLogDataWhileAutoLogIsOn) {
    TGraphAxisScale scale = Scaled(1, 1000, true);
    EXPECT_TRUE(scale.IsLog());
    scale.AutoLog = false;
    scale.Log = false;
    scale.AdjustScaleValues();
    EXPECT_FALSE(scale.IsLog());
    EXPECT_EQ(scale.Step, 100);
}

TEST(GraphAxisScale, LogarithmicRanges) {
    struct Case {
        double min, max;
        double scaleMin, scaleMax;
    } cases[] = {
        {0.05, 230, 0.05, 300}, {-1, 100, 0.1, 100}, {1, 1000, 1, 1000},  {0.1, 0.1, 0.1, 0.1},
        {3, 7, 3, 7},           {0.37, 42, 0.3, 50}, {-10, -5, 0.005, 5}, {25, 2500, 20, 3000},
    };
    for (const Case& c : cases) {
        const TGraphAxisScale scale = Scaled(c.min, c.max, true);
        const std::string what = std::to_string(c.min) + ".." + std::to_string(c.max);
        EXPECT_NEAR(scale.GetMin(), c.scaleMin, c.scaleMin * 1e-9) << what;
        EXPECT_NEAR(scale.GetMax(), c.scaleMax, c.scaleMax * 1e-9) << what;
        EXPECT_NEAR(scale.LogMin, std::log10(c.scaleMin), 1e-9) << what;
        EXPECT_NEAR(scale.LogMax, std::log10(c.scaleMax), 1e-9) << what;
        EXPECT_EQ(scale.LogStep, 1) << what;
    }

    // Nothing positive to show: the previous results stay.
    TGraphAxisScale zero = Scaled(1, 1000, true);
    zero.ResetDataRange();
    zero.DataMinMax(Axis({0, 0}));
    zero.AdjustScaleValues();
    EXPECT_EQ(zero.GetMin(), 1);
    EXPECT_EQ(zero.GetMax(), 1000);
}

TEST(GraphAxisScale, DecadeWalks) {
    struct Case {
        double min, max;
        std::vector<double> lines;
        std::vector<TDecadeLabel> labels;
    } cases[] = {
        {1,
         1000,
         {2,  3,  4,  5,  6,   7,   8,   9,   10,  20,  30,  40,  50,
          60, 70, 80, 90, 100, 200, 300, 400, 500, 600, 700, 800, 900},
         {{10, 1}, {100, 2}}},
        {0.05,
         230,
         {0.06, 0.07, 0.08, 0.09, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1,  2,   3,  4,
          5,    6,    7,    8,    9,   10,  20,  30,  40,  50,  60,  70,  80,  90, 100, 200},
         {{0.1, -1}, {1, 0}, {10, 1}, {100, 2}}},
        {3, 7, {4, 5, 6}, {}},
        {20,
         3000,
         {30, 40, 50, 60, 70, 80, 90, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 2000},
         {{100, 2}, {1000, 3}}},
    };
    for (const Case& c : cases) {
        const TGraphAxisScale scale = Scaled(c.min, c.max, true);
        const std::string what = std::to_string(c.min) + ".." + std::to_string(c.max);
        std::vector<double> lines;
        std::vector<TDecadeLabel> labels;
        EXPECT_TRUE(scale.LogTicks(lines, labels)) << what;
        ExpectNearAll(lines, c.lines, what);
        ASSERT_EQ(labels.size(), c.labels.size()) << what;
        for (std::size_t i = 0; i < labels.size(); ++i) {
            EXPECT_NEAR(labels[i].Value, c.labels[i].Value, c.labels[i].Value * 1e-12) << what;
            EXPECT_EQ(labels[i].Exponent, c.labels[i].Exponent) << what;
        }
    }
}

TEST(GraphAxisScale, DecadeWalkOverTheWholeDoubleRange) {
    TGraphAxisScale scale;
    scale.ScaleMin = 1e-300;
    scale.ScaleMax = 1e300;
    scale.LogStep = 1;
    std::vector<double> lines;
    std::vector<TDecadeLabel> labels;
    ASSERT_TRUE(scale.LogTicks(lines, labels));
    ASSERT_EQ(labels.size(), 599u);
    EXPECT_EQ(labels.front().Exponent, -299);
    EXPECT_EQ(labels.back().Exponent, 299);
    ASSERT_EQ(lines.size(), 600u * 9 - 1);
    // Every line is a whole multiple of its decade.
    for (double v : lines) {
        const double mantissa = v / std::pow(10.0, std::floor(std::log10(v) + 1e-12));
        EXPECT_NEAR(mantissa, std::round(mantissa), 1e-9) << v;
    }
}

TEST(GraphAxisScale, LogEndLabels) {
    struct Case {
        double value;
        double mantissa;
        int exponent;
    } cases[] = {{1, 1, 0},   {1000, 1, 3},   {0.05, 5, -2}, {0.1, 1, -1},
                 {300, 3, 2}, {0.001, 1, -3}, {20, 2, 1}};
    for (const Case& c : cases) {
        double mantissa = 0;
        int exponent = 99;
        TGraphAxisScale::LogEndLabel(c.value, std::log10(c.value), mantissa, exponent);
        EXPECT_NEAR(mantissa, c.mantissa, 1e-9) << c.value;
        EXPECT_EQ(exponent, c.exponent) << c.value;
    }
    // A stored log value far outside the doubles never reaches an integer.
    double mantissa = 0;
    int exponent = 0;
    TGraphAxisScale::LogEndLabel(5, 1e300, mantissa, exponent);
    EXPECT_EQ(exponent, 400);
    TGraphAxisScale::LogEndLabel(5, nan, mantissa, exponent);
    EXPECT_EQ(exponent, 0);
    EXPECT_EQ(mantissa, 5);
}

TEST(GraphAxisScale, LinearTickPlacement) {
    TGraphAxisScale scale;
    scale.ScaleMin = -0.3;
    scale.ScaleMax = 0.3;
    scale.Step = 0.1;
    std::vector<double> ticks;
    ASSERT_TRUE(scale.LinearTicks(ticks));
    ExpectNearAll(ticks, {-0.2, -0.1, 0, 0.1, 0.2}, "symmetric");
    EXPECT_EQ(ticks[2], 0.0); // the zero tick is exact

    // The ends themselves are no ticks, even where decimal steps miss them
    // in binary.
    scale.ScaleMin = 0.3;
    scale.ScaleMax = 1;
    ASSERT_TRUE(scale.LinearTicks(ticks));
    ExpectNearAll(ticks, {0.4, 0.5, 0.6, 0.7, 0.8, 0.9}, "0.3..1");

    scale.ScaleMin = 0.05;
    scale.ScaleMax = 1;
    scale.Step = 0.2;
    ASSERT_TRUE(scale.LinearTicks(ticks));
    ExpectNearAll(ticks, {0.2, 0.4, 0.6, 0.8}, "fixed grid");
    scale.FloatingGrid = true;
    ASSERT_TRUE(scale.LinearTicks(ticks));
    ExpectNearAll(ticks, {0.25, 0.45, 0.65, 0.85}, "floating grid");
}

TEST(GraphAxisScale, TickClamps) {
    struct Case {
        const char* what;
        double min, max, step;
        bool drawn;
    } linear[] = {
        {"step 0", 0, 1, 0, false},
        {"negative step", 0, 1, -0.1, false},
        {"step not a number", 0, 1, nan, false},
        {"infinite step", 0, 1, inf, false},
        {"infinite end", 0, inf, 1, false},
        {"10,000 ticks", 0, 1, 1e-4, true},
        {"more than 10,000 ticks", 0, 1, 9e-5, false},
        {"huge range", -1e308, 1e308, 1e300, false},
        {"empty range", 2, 1, 0.1, true},
    };
    for (const auto& c : linear) {
        TGraphAxisScale scale;
        scale.ScaleMin = c.min;
        scale.ScaleMax = c.max;
        scale.Step = c.step;
        std::vector<double> ticks{42};
        EXPECT_EQ(scale.LinearTicks(ticks), c.drawn) << c.what;
        if (!c.drawn) {
            EXPECT_TRUE(ticks.empty()) << c.what;
        }
    }
    TGraphAxisScale many;
    many.ScaleMax = 1;
    many.Step = 1e-4;
    std::vector<double> ticks;
    ASSERT_TRUE(many.LinearTicks(ticks));
    EXPECT_EQ(ticks.size(), 9999u);

    struct LogCase {
        const char* what;
        double min, max, logStep;
        bool drawn;
    } log[] = {
        {"log step 0", 1, 1000, 0, false},
        {"negative log step", 1, 1000, -1, false},
        {"log step not a number", 1, 1000, nan, false},
        {"minimum 0", 0, 1000, 1, false},
        {"negative minimum", -5, 1000, 1, false},
        {"infinite maximum", 1, inf, 1, false},
        {"stalled walk", 1, 1000, 1e-3, false},
        {"fine walk", 1, 10, 0.01, true},
    };
    for (const auto& c : log) {
        TGraphAxisScale scale;
        scale.ScaleMin = c.min;
        scale.ScaleMax = c.max;
        scale.LogStep = c.logStep;
        std::vector<double> lines{42};
        std::vector<TDecadeLabel> labels{{1, 1}};
        EXPECT_EQ(scale.LogTicks(lines, labels), c.drawn) << c.what;
        if (!c.drawn) {
            EXPECT_TRUE(lines.empty()) << c.what;
            EXPECT_TRUE(labels.empty()) << c.what;
        }
    }
}

} // namespace
