// The rainbow and its inverse, and the temperature and radar maps judged by
// their pixels.

#include "BasePack/Graph/Graph.h"
#include "tests/support/PixelTools.h"
#include "tests/support/TestTrees.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Levels z0, z0 + dz, ...; each curve over x 0 to 100 with the value of f.
template <class F> TXYZArray Map(int levels, double z0, double dz, F f) {
    const std::vector<double> xs = xyztest::Steps(0, 10, 11);
    const std::vector<double> zs = xyztest::Steps(z0, dz, static_cast<std::size_t>(levels));
    std::vector<TXYZArray> curves;
    for (double z : zs) {
        std::vector<double> ys;
        for (int x = 0; x <= 100; x += 10) {
            ys.push_back(f(z, x));
        }
        curves.push_back(xyztest::SweepInDecibels(xs, ys));
    }
    return xyztest::described::Level(zs, curves, xyztest::Degrees(DT_Angle));
}

struct Painted {
    Painted(TGraph& g, int w = 400, int h = 300) {
        MakeBitmap(bmp, w, h);
        g.Paint(bmp.GetCanvas(), TRect(0, 0, w, h));
    }
    TColor At(int x, int y) { return bmp.GetCanvas()->GetPixel(x, y); }
    TBitmap bmp;
};

} // namespace

TEST(Rainbow, ColoursOfTheStopsAndBetween) {
    TGraph g;
    struct Case {
        const char* name;
        float v, lo, hi;
        TColor expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"middle is aqua", 0.5f, 0, 1, 0xFFFF00},
        {"halfway purple to navy", 1.0f / 12, 0, 1, 0x800040},
        {"top is red", 1, 0, 1, 0x0000FF},
        {"bottom is purple", 0, 0, 1, 0x800080},
        {"above is white", 1.0001f, 0, 1, 0xFFFFFF},
        {"below is black", -0.0001f, 0, 1, 0},
        {"not a number is black", nan, 0, 1, 0},
        {"empty range is black", 3, 3, 3, 0},
        {"infinite range is black", 0, -inf, inf, 0},
        {"lime at four sixths", 40, 0, 60, 0x00FF00},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(g.GetRainbowColor(c.v, c.lo, c.hi), c.expected) << c.name;
    }
    g.ColorOutput = false;
    EXPECT_EQ(g.GetRainbowColor(0.5f, 0, 1), 0x7F7F7F);
    EXPECT_EQ(g.GetRainbowColor(0, 0, 1), 0);
    EXPECT_EQ(g.GetRainbowColor(1, 0, 1), 0xFFFFFF);
}

TEST(Rainbow, ValueReadsBackTheColour) {
    TGraph g;
    EXPECT_FLOAT_EQ(g.GetRainbowValue(0x00FF00, 0, 60), 40);
    EXPECT_FLOAT_EQ(g.GetRainbowValue(0x0000FF, 0, 60), 60);
    EXPECT_FLOAT_EQ(g.GetRainbowValue(0x800080, -30, 30), -30);
    // Every value comes back within one colour step.
    for (int i = 0; i <= 120; ++i) {
        const float v = -50 + i * 0.5f;
        const float back = g.GetRainbowValue(g.GetRainbowColor(v, -50, 10), -50, 10);
        EXPECT_NEAR(back, v, 60.0 / 6 / 255 * 2) << v;
    }
    g.ColorOutput = false;
    EXPECT_NEAR(g.GetRainbowValue(g.GetRainbowColor(0.25f, 0, 1), 0, 1), 0.25, 1.0 / 255);
}

TEST(TemperatureMap, ImageInterpolatesBetweenCurves) {
    TGraph g;
    // Two levels, 0 and 10; the value is the level itself.
    g.Plot(Map(2, 0, 10, [](double z, double) { return z; }));
    g.SetGraphType(GT_Temperature);
    Painted p(g);
    ASSERT_TRUE(g.IsGraphValid());
    const TRect r = g.GetGraphRect();
    // Between two grid lines.
    const int midX = (r.Left + r.Right) / 2 + 7;
    // Rows near the bottom are purple-ish, near the top red; halfway aqua.
    const TColor low = p.At(midX, r.Bottom - 2);
    const TColor high = p.At(midX, r.Top + 2);
    EXPECT_EQ(low & 0xFF0000, 0x800000u);
    EXPECT_EQ(high & 0xFF, 0xFFu);
    double x = 0, y = 0;
    bool found = false;
    ASSERT_TRUE(g.ReadGraphPoint(midX, (r.Top + r.Bottom) / 2, x, y, found, p.bmp.GetCanvas()));
    EXPECT_TRUE(found);
    EXPECT_NEAR(y, 5, 0.5);
}

TEST(TemperatureMap, RowsOutsideTheLevelsAreBlack) {
    TGraph g;
    g.Plot(Map(3, 0, 10, [](double z, double x) { return z + x / 10; }));
    g.SetGraphType(GT_Temperature);
    TGraphAxisScaleHeader h = g.ZScale.GetHeader();
    h.AutoMin = false;
    h.UserMin = -20;
    g.ZScale.SetHeader(h);
    Painted p(g);
    ASSERT_TRUE(g.IsGraphValid());
    const TRect r = g.GetGraphRect();
    const int x = r.Left + (r.Right - r.Left) / 3;
    // The lowest third or so lies below level 0.
    EXPECT_EQ(p.At(x, r.Bottom - 3), 0);
    EXPECT_NE(p.At(x, r.Top + 3), 0);
}

TEST(TemperatureMap, TooFewCurvesDrawOnlyTheFrame) {
    TGraph g;
    g.Plot(Map(1, 0, 10, [](double, double x) { return x; }));
    g.SetGraphType(GT_Temperature);
    Painted p(g);
    EXPECT_FALSE(g.IsGraphValid());
    const TRect r = g.GetGraphRect();
    EXPECT_EQ(p.At(r.Left, (r.Top + r.Bottom) / 2), clBlack);
    EXPECT_EQ(p.At((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2), clWhite);
}

TEST(RadarMap, AnglesOutsideTheZRangeShowWhite) {
    TGraph g;
    // Levels every 10 degrees from 0 to 350.
    g.Plot(Map(36, 0, 10, [](double, double x) { return x; }));
    g.SetGraphType(GT_Radar);
    Painted p(g, 400, 400);
    ASSERT_TRUE(g.IsGraphValid());
    const int cx = g.CenterXPixel;
    const int cy = g.CenterYPixel;
    const int d = g.Radius * 3 / 4;
    // 355 degrees (just left of the top) is outside 0 to 350: white.
    const double a355 = 355 * M_PI / 180;
    EXPECT_EQ(
        p.At(cx + static_cast<int>(std::sin(a355) * d), cy - static_cast<int>(std::cos(a355) * d)),
        clWhite);
    // 90 degrees (right) and 270 (left) are coloured.
    EXPECT_NE(p.At(cx + d, cy + 3), clWhite);
    EXPECT_NE(p.At(cx - d, cy + 3), clWhite);

    double x = 0, y = 0;
    bool found = false;
    EXPECT_TRUE(g.ReadGraphPoint(cx + d, cy + 3, x, y, found, p.bmp.GetCanvas()));
    EXPECT_TRUE(found);
}

TEST(TemperatureMap, SharedXValuesGiveTheSamePicture) {
    // The second data set is the first with a repeated last point in one
    // curve, so its curves no longer share their X values.
    const auto f = [](double z, double x) { return std::sin(z / 7) * 10 + x / 9; };
    TXYZArray shared = Map(6, 0, 10, f);
    TXYZArray own = shared;
    own.Z[3].push_back(100.0, f(30, 100));
    TGraph a;
    a.Plot(shared);
    a.SetGraphType(GT_Temperature);
    TGraph b;
    b.Plot(own);
    b.SetGraphType(GT_Temperature);
    Painted pa(a);
    Painted pb(b);
    ASSERT_TRUE(a.IsGraphValid());
    EXPECT_EQ(Snapshot(pa.bmp), Snapshot(pb.bmp));
}
