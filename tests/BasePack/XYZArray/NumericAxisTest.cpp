/*
 * Checks the arithmetic, extrema, unit conversion, filling and reversal of TXYZNumericAxis, for
 * real and complex values, and reversal of an axis of child arrays. Copies of an axis share data
 * until one of them changes, so many tests copy an axis first, change the original and then check
 * that the copy kept its values. The other recurring concerns are operands that live inside the
 * axis being changed, and axes that are empty or hold one value.
 */
#include "BasePack/XYZArray/XYZArray.h"
#include "tests/support/TestTrees.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <initializer_list>
#include <limits>
#include <numbers>
#include <vector>

namespace {

using DoubleAxis = TXYZNumericAxis<double>;
using ComplexAxis = TXYZNumericAxis<std::complex<double>>;

// Values go in one at a time with push_back, so the description keeps its defaults until a test
// sets it.
DoubleAxis Axis(std::initializer_list<double> values) {
    DoubleAxis axis;
    for (double v : values)
        axis.push_back(v);
    return axis;
}

using xyztest::Values;

TEST(NumericAxis, ScalarOperators) {
    struct Case {
        const char* name;
        // Each operation is wrapped in a function, so the same case can run on a filled axis and
        // on an empty one.
        std::function<void(DoubleAxis&)> op;
        std::vector<double> expected;
    };
    // On the values 1, -2, 4.
    const Case cases[] = {
        {"+=", [](DoubleAxis& a) { a += 0.5; }, {1.5, -1.5, 4.5}},
        {"-=", [](DoubleAxis& a) { a -= 1.0; }, {0, -3, 3}},
        {"*=", [](DoubleAxis& a) { a *= -2.0; }, {-2, 4, -8}},
        {"/=", [](DoubleAxis& a) { a /= 4.0; }, {0.25, -0.5, 1}},
        {"= scalar", [](DoubleAxis& a) { a = 3.0; }, {3, 3, 3}},
        {"Invert", [](DoubleAxis& a) { a.Invert(); }, {1, -0.5, 0.25}},
        {"Negate", [](DoubleAxis& a) { a.Negate(); }, {-1, 2, -4}},
    };
    for (const Case& c : cases) {
        DoubleAxis axis = Axis({1, -2, 4});
        // Gives the description a value of its own, so that losing it during an operation would
        // show.
        axis.SetDataType(DT_Gain);
        const DoubleAxis before(axis);
        c.op(axis);
        EXPECT_EQ(Values(axis), c.expected) << c.name;
        // The copy made before keeps its values; the description stays shared.
        EXPECT_EQ(Values(before), (std::vector<double>{1, -2, 4})) << c.name;
        // The qualified call compares the description part alone, since the values of the two axes
        // differ by now.
        EXPECT_TRUE(axis.TAxisInfo::IsSameAs(before)) << c.name;
        EXPECT_EQ(axis.GetDataType(), DT_Gain) << c.name;

        DoubleAxis empty;
        // On an empty axis each operation must do nothing. In particular, assigning a scalar sets
        // existing values and does not add one.
        c.op(empty);
        EXPECT_TRUE(empty.empty()) << c.name;
    }
}

TEST(NumericAxis, ScalarTakenFromTheAxisItself) {
    // Normalising by the first value divides every value by it, not by 1
    // once the first value has been divided.
    DoubleAxis axis = Axis({2, 4, 8});
    axis /= axis[0];
    EXPECT_EQ(Values(axis), (std::vector<double>{1, 2, 4}));
    // The axis now holds 1, 2, 4, so 4 is subtracted from each value, including the one it was
    // read from.
    axis -= axis[2];
    EXPECT_EQ(Values(axis), (std::vector<double>{-3, -2, 0}));
    axis = axis[0];
    EXPECT_EQ(Values(axis), (std::vector<double>{-3, -3, -3}));
}

TEST(NumericAxis, AxisOperatorsWorkOverTheShorterAxis) {
    struct Case {
        const char* name;
        std::function<void(DoubleAxis&, const DoubleAxis&)> op;
        // Both directions are listed because the length of the left axis never changes: a longer
        // right side has its tail ignored, and a longer left side keeps its own tail, here 40 and
        // 50.
        std::vector<double> threeByFive; // 3 values combined with 5
        std::vector<double> fiveByThree; // 5 values combined with 3
    };
    const Case cases[] = {
        {"+=",
         [](DoubleAxis& a, const DoubleAxis& b) { a += b; },
         {11, 22, 33},
         {11, 22, 33, 40, 50}},
        {"-=",
         [](DoubleAxis& a, const DoubleAxis& b) { a -= b; },
         {-9, -18, -27},
         {9, 18, 27, 40, 50}},
        {"*=",
         [](DoubleAxis& a, const DoubleAxis& b) { a *= b; },
         {10, 40, 90},
         {10, 40, 90, 40, 50}},
        {"/=",
         [](DoubleAxis& a, const DoubleAxis& b) { a /= b; },
         {0.1, 0.1, 0.1},
         {10, 10, 10, 40, 50}},
    };
    for (const Case& c : cases) {
        DoubleAxis three = Axis({1, 2, 3});
        const DoubleAxis five = Axis({10, 20, 30, 40, 50});
        c.op(three, five);
        ASSERT_EQ(three.size(), 3u) << c.name;
        // EXPECT_DOUBLE_EQ allows a few units in the last place, so quotients such as 3/30 need
        // not be bit-identical to 0.1.
        for (unsigned i = 0; i < 3; ++i)
            EXPECT_DOUBLE_EQ(three[i], c.threeByFive[i]) << c.name << " at " << i;
        EXPECT_EQ(Values(five), (std::vector<double>{10, 20, 30, 40, 50})) << c.name;

        DoubleAxis longer = Axis({10, 20, 30, 40, 50});
        c.op(longer, Axis({1, 2, 3}));
        EXPECT_EQ(Values(longer), c.fiveByThree) << c.name;
    }
}

TEST(NumericAxis, AxisCombinedWithItselfOrASharingCopy) {
    DoubleAxis a = Axis({1, 2, 3});
    // Both operands are the same object, so each element must be read before it is written: 1, 2,
    // 3 doubles to 2, 4, 6 and is then squared to 4, 16, 36.
    a += a;
    EXPECT_EQ(Values(a), (std::vector<double>{2, 4, 6}));
    a *= a;
    EXPECT_EQ(Values(a), (std::vector<double>{4, 16, 36}));

    DoubleAxis b = Axis({1, 2, 3});
    const DoubleAxis shared(b);
    b += shared; // the copy is read after b has its own values
    EXPECT_EQ(Values(b), (std::vector<double>{2, 4, 6}));
    EXPECT_EQ(Values(shared), (std::vector<double>{1, 2, 3}));
    // The copy still holds 1, 2, 3, so subtracting it restores the starting values.
    b -= shared;
    EXPECT_EQ(Values(b), (std::vector<double>{1, 2, 3}));
}

TEST(NumericAxis, DivisionByZeroStoresTheFloatingPointResult) {
    DoubleAxis a = Axis({1, -1, 0});
    // IEEE arithmetic gives 1/0 = infinity, -1/0 = -infinity and 0/0 = NaN. NaN is unequal to
    // itself, hence the isnan check.
    a /= 0.0;
    EXPECT_EQ(a[0], std::numeric_limits<double>::infinity());
    EXPECT_EQ(a[1], -std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(a[2]));
    DoubleAxis b = Axis({0});
    b.Invert();
    EXPECT_EQ(b[0], std::numeric_limits<double>::infinity());
}

TEST(NumericAxis, ComplexOperators) {
    ComplexAxis c;
    c.push_back({1, 2});
    c.push_back({-3, 0.5});
    const ComplexAxis before(c);
    c *= std::complex<double>(2, -1);
    // (1+2i)(2-i) = 4+3i; (-3+0.5i)(2-i) = -5.5+4i
    EXPECT_EQ(c[0], std::complex<double>(4, 3));
    EXPECT_EQ(c[1], std::complex<double>(-5.5, 4));
    EXPECT_EQ(before[0], std::complex<double>(1, 2));

    // Assigning a scalar overwrites the two values and keeps the length at 2.
    c = std::complex<double>(7, -7);
    EXPECT_EQ(c[0], std::complex<double>(7, -7));
    EXPECT_EQ(c[1], std::complex<double>(7, -7));
    EXPECT_EQ(c.size(), 2u);

    // (7-7i) squared is -98i. Had the second value been multiplied by the already changed first
    // one, it would be -686-686i.
    c *= c[0]; // the factor is taken before any value changes
    EXPECT_EQ(c[0], std::complex<double>(0, -98));
    EXPECT_EQ(c[1], std::complex<double>(0, -98));

    ComplexAxis empty;
    empty = std::complex<double>(1, 1);
    EXPECT_TRUE(empty.empty());
}

TEST(NumericAxis, MinMaxAndMax) {
    double mn = 0, mx = 0;
    Axis({3, -1, 7, 2}).MinMax(mn, mx);
    EXPECT_EQ(mn, -1);
    EXPECT_EQ(mx, 7);
    EXPECT_EQ(Axis({3, -1, 7, 2}).Max(), 7);

    // A single value is both minimum and maximum. Being negative, it would also expose a maximum
    // search that starts from 0.
    Axis({-4.5}).MinMax(mn, mx);
    EXPECT_EQ(mn, -4.5);
    EXPECT_EQ(mx, -4.5);
    EXPECT_EQ(Axis({-4.5}).Max(), -4.5);

    // An empty axis has no extrema: the arguments are left alone.
    mn = 11;
    mx = 12;
    DoubleAxis().MinMax(mn, mx);
    EXPECT_EQ(mn, 11);
    EXPECT_EQ(mx, 12);
    // Max has no argument to leave alone, so it returns 0 for an empty axis. A caller cannot tell
    // that from a real maximum of 0 without checking the size.
    EXPECT_EQ(DoubleAxis().Max(), 0);
}

TEST(NumericAxis, IsIncreasingComparesTheEnds) {
    struct Case {
        std::vector<double> values;
        bool increasing;
    };
    // Only the first and last values count: {5, 1, 9} is increasing despite the dip, and {9, 10,
    // 1} is not. Equal ends are not increasing, which covers a single value too, while an empty
    // axis counts as increasing.
    const Case cases[] = {
        {{}, true},      {{5, 1, 9}, true},   {{3}, false},
        {{2, 2}, false}, {{9, 10, 1}, false}, {{-2, -1}, true},
    };
    for (const Case& c : cases) {
        DoubleAxis axis;
        for (double v : c.values)
            axis.push_back(v);
        EXPECT_EQ(axis.IsIncreasing(), c.increasing) << c.values.size() << " values";
    }
}

TEST(NumericAxis, ChangeUnitType) {
    DoubleAxis degrees = Axis({180, -90});
    degrees.SetUnitType(UT_Degree);
    const DoubleAxis before(degrees);

    // A return of 0 means the axis is now in the requested unit, and 1 means no conversion exists.
    // Values and unit change together: 180 becomes pi and -90 becomes -pi/2.
    EXPECT_EQ(degrees.ChangeUnitType(UT_Radian), 0);
    EXPECT_DOUBLE_EQ(degrees[0], std::numbers::pi);
    EXPECT_DOUBLE_EQ(degrees[1], -std::numbers::pi / 2);
    EXPECT_EQ(degrees.GetUnitType(), UT_Radian);
    // The copy needs its old unit as well as its old values; either one without the other would
    // describe wrong angles.
    EXPECT_EQ(before.GetUnitType(), UT_Degree);
    EXPECT_EQ(before[0], 180);

    const DoubleAxis radians(degrees);
    EXPECT_EQ(degrees.ChangeUnitType(UT_Radian), 0); // already there
    EXPECT_TRUE(degrees.IsSameAs(radians));

    EXPECT_EQ(degrees.ChangeUnitType(UT_Degree), 0);
    EXPECT_DOUBLE_EQ(degrees[0], 180);
    EXPECT_EQ(degrees.GetUnitType(), UT_Degree);
    const DoubleAxis again(degrees);
    EXPECT_EQ(degrees.ChangeUnitType(UT_Degree), 0);
    EXPECT_TRUE(degrees.IsSameAs(again));

    DoubleAxis hertz = Axis({180});
    hertz.SetUnitType(UT_Hertz);
    const DoubleAxis hertzBefore(hertz);
    // Conversion between hertz and an angle unit is refused from both sides, and a refused axis
    // keeps its values and its unit.
    EXPECT_EQ(hertz.ChangeUnitType(UT_Radian), 1);
    EXPECT_EQ(degrees.ChangeUnitType(UT_Hertz), 1);
    EXPECT_TRUE(hertz.IsSameAs(hertzBefore));
    EXPECT_EQ(hertz[0], 180);
}

TEST(NumericAxis, Fill) {
    DoubleAxis log4 = Axis({0, 0, 0, 0});
    // Fill keeps the length and overwrites what is there. Four values from 1 to 1000 are three
    // equal ratios of 10; the tolerance grows with the value because the inner points are
    // computed.
    log4.Fill(1, 1000, FT_Logarithmic);
    const double logExpected[] = {1, 10, 100, 1000};
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_NEAR(log4[i], logExpected[i], 1e-12 * logExpected[i]) << i;

    DoubleAxis lin5 = Axis({9, 9, 9, 9, 9});
    // The step is (1 - 0) / 4 = 0.25, which binary floating point holds exactly, so the values can
    // be compared for equality.
    lin5.Fill(0, 1, FT_Linear);
    EXPECT_EQ(Values(lin5), (std::vector<double>{0, 0.25, 0.5, 0.75, 1}));

    DoubleAxis other = Axis({9, 9, 9});
    other.Fill(10, 20, static_cast<TXYZFillType>(7)); // any other type is linear
    EXPECT_EQ(Values(other), (std::vector<double>{10, 15, 20}));

    DoubleAxis one = Axis({9});
    // With one value there is no step to compute, and the start value is stored.
    one.Fill(3, 4, FT_Logarithmic);
    EXPECT_EQ(Values(one), (std::vector<double>{3}));

    DoubleAxis two = Axis({9, 9});
    two.Fill(-3, 4, FT_Logarithmic); // two values take the ends as they are
    EXPECT_EQ(Values(two), (std::vector<double>{-3, 4}));

    DoubleAxis none;
    none.Fill(1, 2, FT_Linear);
    EXPECT_TRUE(none.empty());

    // This copy shares the filled values, so the second Fill must give lin5 its own storage before
    // writing.
    const DoubleAxis kept(lin5);
    lin5.Fill(5, 6, FT_Linear);
    EXPECT_EQ(kept[0], 0);
}

TEST(NumericAxis, ReverseOrder) {
    DoubleAxis even = Axis({1, 2, 3, 4});
    even.SetDataType(DT_Time);
    const DoubleAxis evenBefore(even);
    even.ReverseOrder();
    EXPECT_EQ(Values(even), (std::vector<double>{4, 3, 2, 1}));
    EXPECT_EQ(Values(evenBefore), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_TRUE(even.TAxisInfo::IsSameAs(evenBefore));

    DoubleAxis odd = Axis({1, 2, 3});
    // With an odd count the middle value stays where it is.
    odd.ReverseOrder();
    EXPECT_EQ(Values(odd), (std::vector<double>{3, 2, 1}));

    DoubleAxis single = Axis({5});
    const DoubleAxis singleCopy(single);
    single.ReverseOrder();
    // Reversing one value changes nothing, so the axis must still compare the same as its copy.
    EXPECT_TRUE(single.IsSameAs(singleCopy));

    ComplexAxis c;
    c.push_back({1, 1});
    c.push_back({2, 2});
    c.ReverseOrder();
    EXPECT_EQ(c[0], std::complex<double>(2, 2));

    // Children are swapped as handles: their values are not copied.
    TXYZAxis<TXYZArray> z;
    TXYZArray a, b;
    a.push_back(1.0, 2.0);
    b.push_back(3.0, 4.0);
    z.push_back(a);
    z.push_back(b);
    z.ReverseOrder();
    EXPECT_TRUE(z[0].X.IsSameAs(b.X));
    EXPECT_TRUE(z[1].X.IsSameAs(a.X));
}

} // namespace
