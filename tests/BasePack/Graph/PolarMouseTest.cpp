// The polar painter, and the mouse operations and readout in the geometry
// of the last paint.

#include "BasePack/Graph/Graph.h"
#include "platform/rtl/Filer.h"
#include "tests/support/PixelTools.h"
#include "tests/support/TestTrees.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Gains in dB over angles in degrees.
TXYZArray Cut(const std::vector<double>& angles, const std::vector<double>& values) {
    // The angle axis is described as degrees, so the X values given here are plain degrees and not
    // radians.
    return xyztest::described::Curve(angles, values, xyztest::Degrees(DT_Angle));
}

// The curves at 1, 2, 3... of a data-format level.
TXYZArray Traces(std::initializer_list<TXYZArray> curves) {
    // The level only numbers the curves 1, 2, 3; its axis carries no unit.
    return xyztest::described::Level(xyztest::Steps(1, 1, curves.size()), curves,
                                     {DT_Format, UT_None, UM_None, 0});
}

// Paints in the constructor and keeps the bitmap for reading pixels. The paint also leaves its
// geometry in the graph (centre, radius, plot rectangle), so a test that wants its own geometry
// must set it after creating this object.
struct Painted {
    Painted(TGraph& g, int w = 400, int h = 400) {
        MakeBitmap(bmp, w, h);
        g.Paint(bmp.GetCanvas(), TRect(0, 0, w, h));
    }
    TColor At(int x, int y) { return bmp.GetCanvas()->GetPixel(x, y); }
    TBitmap bmp;
};

// A polar graph with a fixed radius scale.
TGraph Polar(const TXYZArray& data, double lo, double hi) {
    TGraph g;
    g.Plot(data);
    g.SetGraphType(GT_Polar);
    // The header is fetched, changed and set as a whole. Both automatic ends must be off, or the
    // range would follow the data and not lo and hi.
    TGraphAxisScaleHeader h = g.YScale.GetHeader();
    h.AutoMax = h.AutoMin = false;
    h.UserMax = hi;
    h.UserMin = lo;
    g.YScale.SetHeader(h);
    return g;
}

// Black pixels met walking outwards from the centre along an angle
// (clockwise from the top), counted as runs.
int RingsCrossed(Painted& p, const TGraph& g, double degrees) {
    // Counts runs and not pixels, since a ring crossed at a slant can cover several samples in a
    // row. Stopping short of the radius keeps the rim out of the count.
    int runs = 0;
    bool inRun = false;
    // Close to the centre the diameters lie within a pixel of any angle.
    for (int r = 12; r < g.Radius - 1; ++r) {
        // Screen y grows downwards, hence the minus for the cosine: 0 degrees goes up and 90
        // degrees to the right. This is the opposite sense to the data angles, which the painter
        // runs counter-clockwise.
        const int x =
            g.CenterXPixel + static_cast<int>(std::lround(std::sin(degrees * kPi / 180) * r));
        const int y =
            g.CenterYPixel - static_cast<int>(std::lround(std::cos(degrees * kPi / 180) * r));
        const bool black = p.At(x, y) == clBlack;
        if (black && !inRun) {
            ++runs;
        }
        inRun = black;
    }
    return runs;
}

} // namespace

TEST(PolarPainter, AnglesRunCounterClockwiseFromTheTop) {
    // At -2 on a scale of -40 to 0 the trace lies at 38/40 = 0.95 of the radius, a few pixels
    // inside the rim. The middle angle, 90 degrees, is the point searched for.
    const TXYZArray data = Traces({Cut({80, 90, 100}, {-2, -2, -2})});
    for (bool rotated : {false, true}) {
        SCOPED_TRACE(rotated ? "rotated" : "plain");
        TGraph g = Polar(data, -40, 0);
        g.RotatePolarZero = rotated;
        Painted p(g);
        ASSERT_TRUE(g.IsGraphValid());
        const TColor trace = 0x0000FF;
        const int cx = g.CenterXPixel, cy = g.CenterYPixel, R = g.Radius;
        int left = 0, top = 0;
        for (int d = -3; d <= 3; ++d) {
            // Looks at a small patch from 2 to 12 pixels inside the rim, once at the left and once
            // at the top, and counts pixels in the trace's colour.
            for (int k = 2; k <= 12; ++k) {
                left += p.At(cx - R + k, cy + d) == trace ? 1 : 0;
                top += p.At(cx + d, cy - R + k) == trace ? 1 : 0;
            }
        }
        // Exactly one of the two patches may be hit: 90 degrees is at the left in the plain graph
        // and at the top when zero is turned.
        EXPECT_EQ(left > 0, !rotated);
        EXPECT_EQ(top > 0, rotated);
    }
}

TEST(PolarPainter, RingsOnTheStepsAndValuesBelowTheMinimumAtTheCentre) {
    // -50 lies below the scale: the trace runs through the centre.
    TGraph g = Polar(Traces({Cut({45, 90, 225}, {-20, -50, -20})}), -40, 0);
    TGraphAxisScaleHeader h = g.YScale.GetHeader();
    // With a fixed step of 10 the number of rings is known in advance; an automatic step could
    // change it.
    h.AutoStep = false;
    h.UserStep = 10;
    g.YScale.SetHeader(h);
    Painted p(g);
    ASSERT_TRUE(g.IsGraphValid());
    EXPECT_EQ(g.YScale.Step, 10);
    // -30, -20 and -10 ring, none at -40 (the centre) and the rim beyond.
    EXPECT_EQ(RingsCrossed(p, g, 15), 3);
    EXPECT_EQ(p.At(g.CenterXPixel, g.CenterYPixel), 0x0000FF);
}

TEST(PolarPainter, LogarithmicRadiusRings) {
    TGraph g;
    g.Plot(Traces({Cut({0, 180}, {1, 100})}));
    g.SetGraphType(GT_Polar);
    TGraphAxisScaleHeader h = g.YScale.GetHeader();
    h.AutoMax = h.AutoMin = false;
    // AutoLog is switched off together with setting Log, so that the choice of a logarithmic scale
    // is the test's and not the data's.
    h.AutoLog = false;
    h.Log = true;
    h.UserMax = 100;
    h.UserMin = 1;
    g.YScale.SetHeader(h);
    Painted p(g);
    ASSERT_TRUE(g.IsGraphValid());
    // Rings at 2 to 9, 10 and 20 to 90, straight right of the centre (no
    // diameter runs there); none halfway between them.
    const auto black = [&](double r) {
        // Looks 20 pixels above and below the horizontal line through the centre, to avoid the
        // diameter that runs along it.
        const int x = g.CenterXPixel + static_cast<int>(r);
        return p.At(x, g.CenterYPixel + 20) == clBlack || p.At(x, g.CenterYPixel - 20) == clBlack;
    };
    const auto ringAt = [&](double v) {
        // From 1 to 100 there are two decades, so value v lies at log10(v) * Radius / 2 and 10 at
        // half the radius. The 400 is 20 squared: it turns the ring's radius into the horizontal
        // distance on a row 20 pixels off the centre. The ring of 2 must be wider than those 20
        // pixels, which needs a radius of about 130; on a much smaller bitmap the root would be of
        // a negative number.
        const double r = std::sqrt(std::pow(std::log10(v) * g.Radius / 2 + 0.5, 2) - 400);
        // Three neighbouring columns are tried, because rounding can put the ring a pixel to
        // either side.
        return black(std::floor(r)) || black(std::ceil(r)) || black(std::floor(r) - 1);
    };
    for (double v : {2, 3, 4, 5, 6, 7, 8, 9, 10, 20, 30, 40, 50, 60, 70, 80, 90}) {
        EXPECT_TRUE(ringAt(v)) << v;
    }
    // On a logarithmic scale the middle between two rings is their geometric mean: about 24.5
    // between 20 and 30.
    EXPECT_FALSE(ringAt(std::sqrt(20.0 * 30.0)));
    EXPECT_FALSE(ringAt(std::sqrt(2.0 * 3.0)));
}

TEST(PolarPainter, NoTraceOrFlatRangeDrawsTheEmptyDisc) {
    TGraph g = Polar(Traces({Cut({10, 20}, {0, 0})}), -40, 0);
    // Both ends are made equal after the scales have been worked out, which gives the angles a
    // range of zero width. The paint then draws no trace and does not mark the graph as valid.
    g.XScale.ScaleMax = g.XScale.ScaleMin = 5;
    Painted p(g);
    EXPECT_FALSE(g.IsGraphValid());
    // A point a little off the centre and off the vertical and horizontal lines through it, where
    // only the background should show.
    EXPECT_EQ(p.At(g.CenterXPixel + 7, g.CenterYPixel - 3), clWhite);
}

TEST(PolarReadout, InvertsThePaintersMapping) {
    TGraph g = Polar(Traces({Cut({0, 90, 180}, {-10, -20, -30})}), -40, 0);
    Painted p(g);
    ASSERT_TRUE(g.IsGraphValid());
    // Set after the paint, so that a distance in pixels is a percentage of the scale: 50 pixels
    // give -40 + 40 * 50 / 100 = -20.
    g.Radius = 100;
    double angle = 0, value = 0;
    bool found = false;
    // Straight above, 50 pixels away: angle 0, halfway between -40 and 0.
    ASSERT_TRUE(
        g.ReadGraphPoint(g.CenterXPixel, g.CenterYPixel - 50, angle, value, found, nullptr));
    EXPECT_EQ(angle, 0);
    EXPECT_EQ(value, -20);
    EXPECT_FALSE(found);
    // Left: 90 degrees.
    ASSERT_TRUE(
        g.ReadGraphPoint(g.CenterXPixel - 30, g.CenterYPixel, angle, value, found, nullptr));
    EXPECT_NEAR(angle, 90, 1e-9);
    // At the centre: the minimum.
    ASSERT_TRUE(g.ReadGraphPoint(g.CenterXPixel, g.CenterYPixel, angle, value, found, nullptr));
    EXPECT_EQ(value, -40);
    // With zero turned right, the point above reads 90 degrees, as painted.
    g.RotatePolarZero = true;
    ASSERT_TRUE(
        g.ReadGraphPoint(g.CenterXPixel, g.CenterYPixel - 50, angle, value, found, nullptr));
    EXPECT_NEAR(angle, 90, 1e-9);
    // Outside the circle: nothing.
    EXPECT_FALSE(
        g.ReadGraphPoint(g.CenterXPixel + 101, g.CenterYPixel, angle, value, found, nullptr));
}

TEST(PolarReadout, LogarithmicRadiusReadsLogarithmically) {
    TGraph g;
    g.Plot(Traces({Cut({0, 180}, {1, 100})}));
    g.SetGraphType(GT_Polar);
    TGraphAxisScaleHeader h = g.YScale.GetHeader();
    h.AutoMax = h.AutoMin = false;
    h.AutoLog = false;
    h.Log = true;
    h.UserMax = 100;
    h.UserMin = 1;
    g.YScale.SetHeader(h);
    Painted p(g);
    ASSERT_TRUE(g.IsGraphValid());
    g.Radius = 100;
    double angle = 0, value = 0;
    bool found = false;
    ASSERT_TRUE(
        g.ReadGraphPoint(g.CenterXPixel, g.CenterYPixel - 50, angle, value, found, nullptr));
    // Half of the radius is half of the two decades from 1 to 100: 10 to the power 0 + 2 * 0.5.
    EXPECT_NEAR(value, 10, 1e-9);
}

namespace {

// A painted Cartesian graph whose geometry is then fixed: plot 200 wide and
// 100 high, X 0 to 100, Y 0 to 10.
TGraph CartesianGeometry() {
    TGraph g;
    g.Plot(Traces({Cut({0, 100}, {0, 10})}));
    g.SetGraphType(GT_Cartesian);
    // Painting comes first because it marks the graph as valid and writes its own plot rectangle.
    // The scale and rectangle set below would otherwise be replaced.
    Painted p(g);
    // X maximum, Y maximum, X minimum, Y minimum. With the rectangle below one pixel is worth 0.5
    // in X and 0.1 in Y.
    g.SetScale(100, 10, 0, 0);
    g.GraphRect = TRect(10, 10, 210, 110);
    return g;
}

} // namespace

TEST(GraphMouse, PanAndZoomOnLinearAxes) {
    TGraph pan = CartesianGeometry();
    ASSERT_TRUE(pan.IsGraphValid());
    ASSERT_EQ(pan.XScale.ScaleMax, 100);
    // Ten pixels to the right are worth 10 * 100 / 200 = 5, and the range moves down by that much,
    // so the content follows the mouse.
    pan.Pan(10, 0, false);
    EXPECT_EQ(pan.XScale.UserMin, -5);
    EXPECT_EQ(pan.XScale.UserMax, 95);
    EXPECT_FALSE(pan.YScale.AutoMax);
    EXPECT_EQ(pan.YScale.UserMin, 0);

    TGraph zoom = CartesianGeometry();
    // Both ends move inwards by 5: 0 to 5 and 100 to 95.
    zoom.Zoom(10, 0, false);
    EXPECT_EQ(zoom.XScale.UserMin, 5);
    EXPECT_EQ(zoom.XScale.UserMax, 95);

    TGraph zoomMin = CartesianGeometry();
    zoomMin.ZoomMin(10, -10, false);
    EXPECT_EQ(zoomMin.XScale.UserMin, 5);
    EXPECT_EQ(zoomMin.XScale.UserMax, 100);
    // g is -100: dragging up 10 pixels moves the minimum up by 1.
    EXPECT_EQ(zoomMin.YScale.UserMin, 1);

    TGraph zoomMax = CartesianGeometry();
    // The upper end moves down by 10 * 100 / 200 = 5 and the lower end stays.
    zoomMax.ZoomMax(10, 0, false);
    EXPECT_EQ(zoomMax.XScale.UserMax, 95);
    EXPECT_EQ(zoomMax.XScale.UserMin, 0);

    // Dragging up 10 pixels moves the maximum down by 1; the minimum stays.
    TGraph zoomMaxY = CartesianGeometry();
    zoomMaxY.ZoomMax(0, -10, false);
    EXPECT_EQ(zoomMaxY.YScale.UserMax, 9);
    EXPECT_EQ(zoomMaxY.YScale.UserMin, 0);
}

TEST(GraphMouse, PanOnALogAxisMovesByDecades) {
    TGraph g;
    g.Plot(Traces({Cut({1, 1000}, {0, 10})}));
    g.SetGraphType(GT_Cartesian);
    Painted p(g);
    TGraphAxisScaleHeader h = g.XScale.GetHeader();
    h.AutoMax = h.AutoMin = false;
    h.AutoLog = false;
    h.Log = true;
    h.UserMax = 1000;
    h.UserMin = 1;
    g.XScale.SetHeader(h);
    // Three decades over 300 pixels make one decade per 100 pixels, so the drag below divides both
    // ends by 10.
    g.GraphRect = TRect(0, 0, 300, 100);
    ASSERT_TRUE(g.IsGraphValid());
    // Checked first because the expected numbers rest on exactly three decades being drawn.
    ASSERT_EQ(g.XScale.LogMax - g.XScale.LogMin, 3)
        << g.XScale.ScaleMin << " " << g.XScale.ScaleMax;
    g.Pan(100, 0, false);
    EXPECT_NEAR(g.XScale.UserMin, 0.1, 1e-12);
    EXPECT_NEAR(g.XScale.UserMax, 100, 1e-9);
}

TEST(GraphMouse, PolarAndRadarTakeTheRadiusScale) {
    TGraph g = Polar(Traces({Cut({0, 90}, {-10, -20})}), -40, 0);
    Painted p(g);
    g.GraphRect = TRect(0, 0, 200, 100);
    const double xMin = g.XScale.UserMin;
    // Panning a polar graph leaves the radius scale where it is.
    g.Pan(10, 10, false);
    EXPECT_EQ(g.YScale.UserMin, -40);
    // The minimum moves by 10 * 40 / 200 = 2, from -40 to -38. The maximum stays at 0, unlike a
    // Cartesian zoom, which moves both ends.
    g.Zoom(10, 0, false);
    EXPECT_EQ(g.YScale.UserMin, -38);
    EXPECT_EQ(g.YScale.UserMax, 0);
    EXPECT_EQ(g.XScale.UserMin, xMin);

    // One end of the radius scale moves by the mean of both directions:
    // (10 * 40 / 200 + 10 * 40 / -100) / 2 = -1, and (10 * 40 / 200) / 2 = 1.
    for (const bool lower : {true, false}) {
        SCOPED_TRACE(lower ? "ZoomMin" : "ZoomMax");
        TGraph one = Polar(Traces({Cut({0, 90}, {-10, -20})}), -40, 0);
        Painted painted(one);
        one.GraphRect = TRect(0, 0, 200, 100);
        if (lower) {
            one.ZoomMin(10, 10, false);
        } else {
            one.ZoomMax(10, 0, false);
        }
        // The step from above is added to the minimum, -40 - 1 = -41, but taken off the maximum, 0
        // - 1 = -1. The end that is not dragged keeps its value.
        EXPECT_EQ(one.YScale.UserMin, lower ? -41 : -40);
        EXPECT_EQ(one.YScale.UserMax, lower ? 0 : -1);
        EXPECT_EQ(one.XScale.UserMin, xMin);
    }

    TGraph radar;
    std::vector<TXYZArray> cuts;
    for (int z = 0; z < 360; z += 90) {
        cuts.push_back(Cut({0, 10}, {z + 1.0, z + 2.0}));
    }
    radar.Plot(xyztest::described::Level(xyztest::Steps(0, 90, cuts.size()), cuts,
                                         xyztest::Degrees(DT_Angle)));
    radar.SetGraphType(GT_Radar);
    Painted q(radar);
    ASSERT_TRUE(radar.IsGraphValid());
    radar.GraphRect = TRect(0, 0, 200, 100);
    radar.SetScale(10, 400, 0, 0);
    // On the radar graph this moves the X minimum by 20 * 10 / 200 = 1.
    radar.ZoomMin(20, 0, false);
    EXPECT_EQ(radar.XScale.UserMin, 1);
    // The scale is set again because the call before has moved its lower end.
    radar.SetScale(10, 400, 0, 0);
    radar.Zoom(20, 0, false);
    EXPECT_EQ(radar.XScale.UserMin, 0);
    // Zoom moves the Y minimum instead, by 20 * 400 / 200 = 40, and leaves X alone.
    EXPECT_EQ(radar.YScale.UserMin, 40);
}

// Runs every operation on four graph types with a plot rectangle and a radius of zero size, where
// turning pixels into values would mean dividing by zero.
TEST(GraphMouse, ZeroGeometryChangesNothing) {
    using Op = std::function<void(TGraph&)>;
    const std::pair<const char*, Op> ops[] = {
        {"Pan", [](TGraph& g) { g.Pan(5, 5, false); }},
        {"Zoom", [](TGraph& g) { g.Zoom(5, 5, false); }},
        {"ZoomMin", [](TGraph& g) { g.ZoomMin(5, 5, false); }},
        {"ZoomMax", [](TGraph& g) { g.ZoomMax(5, 5, true); }},
        {"Pan3D", [](TGraph& g) { g.Pan3D(5, 5); }},
        {"Pan3DIcon", [](TGraph& g) { g.Pan3DIcon(5, 5); }},
        {"Aspect3D", [](TGraph& g) { g.Aspect3D(5, 5); }},
        {"Zoom3D", [](TGraph& g) { g.Zoom3D(5, 5); }},
        {"Zoom3DIcon", [](TGraph& g) { g.Zoom3DIcon(5, 5); }},
        {"Rotate3D", [](TGraph& g) { g.Rotate3D(5, 5); }},
    };
    for (TGraphType type : {GT_Cartesian, GT_Polar, GT_Spherical, GT_Cartesian3D}) {
        for (const auto& [name, op] : ops) {
            SCOPED_TRACE(std::string(name) + " type " + std::to_string(type));
            TGraph g;
            g.Plot(Traces({Cut({0, 90}, {-10, -20}), Cut({0, 90}, {-5, -25})}));
            g.SetGraphType(type);
            // Set by hand because nothing is painted here. The operations should meet a graph that
            // counts as painted, so that the empty geometry is what stops them.
            g.GraphValid = true;
            g.GraphRect = TRect(50, 50, 50, 50);
            g.Radius = 0;
            TMemoryStream before;
            TWriter w(&before);
            // The complete settings are written out before and after and compared byte by byte, so
            // a change in any stored setting shows up, not just in the ranges.
            g.WriteSettings(&w);
            op(g);
            TMemoryStream after;
            TWriter w2(&after);
            g.WriteSettings(&w2);
            // The sizes must agree before the contents are compared, because memcmp reads the same
            // number of bytes from both streams.
            ASSERT_EQ(before.GetSize(), after.GetSize());
            EXPECT_EQ(std::memcmp(before.Memory(), after.Memory(), before.GetSize()), 0);
            double x = 0, y = 0;
            bool found = false;
            // The result is not checked; the call just has to come back from a geometry of zero
            // size.
            g.ReadGraphPoint(50, 50, x, y, found, nullptr);
        }
    }
}

TEST(GraphMouse, ThreeDOperationsKeepTheirBounds) {
    TGraph g;
    g.Plot(Traces({Cut({0, 90}, {-10, -20}), Cut({0, 90}, {-5, -25})}));
    g.SetGraphType(GT_Spherical);
    g.GraphValid = true;
    g.GraphRect = TRect(0, 0, 200, 100);
    g.Radius = 50;
    // The drags here are far larger than the plot, so that the values run into their limits: 2 for
    // the aspect, 0.01 for the inset size and 0.1 for the magnification.
    g.Aspect3D(-500, -500);
    EXPECT_EQ(g.Aspect, 2.0f);
    g.Zoom3DIcon(-500, 0);
    EXPECT_EQ(g.GetSurface().InsetSize, 0.01);
    g.Zoom3D(-1000, 0);
    // Compared with a float literal, because 0.1 as a double is not equal to 0.1 stored as a
    // float.
    EXPECT_EQ(g.Magnification, 0.1f);
    // Twenty of 200 pixels across and ten of 100 down are each a tenth of the rectangle, and both
    // centre coordinates end at 0.6.
    g.Pan3D(20, 10);
    EXPECT_DOUBLE_EQ(g.CenterX, 0.6);
    EXPECT_DOUBLE_EQ(g.CenterY, 0.6);
    g.Pan3DIcon(20, 0);
    EXPECT_DOUBLE_EQ(g.GetSurface().InsetX, 0.95);
}

// A drag reaches the engine as many small steps. Each step moves the range
// the user asked for, so the rounding of the drawn ends to the tick step
// (the Y axis is stepped) must not pile up: after the drag the range keeps
// its width, and it has moved as far as the pixels dragged.
TEST(GraphMouse, PanInSmallStepsMovesTheRangeByThePixelsDragged) {
    struct Case {
        const char* name;
        bool vertical;
        bool log;
        int pixels; // right or down when positive
    };
    const Case cases[] = {
        {"Y linear, down", true, false, 50},   {"Y linear, up", true, false, -50},
        {"X linear, right", false, false, 40}, {"X linear, left", false, false, -40},
        {"Y log, down", true, true, 30},       {"Y log, up", true, true, -30},
        {"X log, right", false, true, 100},    {"X log, left", false, true, -100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TGraph g;
        g.Plot(Traces({Cut({1, 1000}, {0.5, 50})}));
        g.SetGraphType(GT_Cartesian);
        Painted p(g);
        ASSERT_TRUE(g.IsGraphValid());
        // 300 pixels wide, 200 high.
        g.GraphRect = TRect(0, 0, 300, 200);
        // Has to be a reference: Pan changes the graph's own scale, and the checks after the drag
        // read the new ends through it.
        TGraphAxisScale& s = c.vertical ? g.YScale : g.XScale;
        TGraphAxisScaleHeader h = s.GetHeader();
        h.AutoMax = h.AutoMin = false;
        h.AutoLog = false;
        h.Log = c.log;
        // Ends off the tick steps, so that the drawn range is wider.
        h.UserMin = c.log ? 2 : -20;
        h.UserMax = c.log ? 500 : -2;
        s.SetHeader(h);

        // Measures a range in the unit a pan moves it by: decades on a logarithmic axis, plain
        // differences otherwise. From 2 to 500 that is about 2.4 decades.
        const auto width = [&](double lo, double hi) {
            return c.log ? std::log10(hi) - std::log10(lo) : hi - lo;
        };
        const double before = width(s.UserMin, s.UserMax);
        const double startMin = s.UserMin;
        // What one pixel is worth at the start: the drawn range over the
        // plot's extent.
        const double extent = c.vertical ? 200 : 300;
        const double perPixel = (c.log ? s.LogMax - s.LogMin : s.ScaleMax - s.ScaleMin) / extent;
        const int step = c.pixels > 0 ? 1 : -1;
        // Counts from 0 towards the target one pixel at a time in either direction, so -50 makes
        // 50 calls with a step of -1.
        for (int i = 0; i != c.pixels; i += step) {
            g.Pan(c.vertical ? 0 : step, c.vertical ? step : 0, false);
        }
        // The tolerance is tight because both ends must move by the same amount in each step; a
        // rounding that crept in would add up over the drag.
        EXPECT_NEAR(width(s.UserMin, s.UserMax), before, 1e-9);
        // The content follows the mouse: right moves the range down the
        // axis, down moves it up.
        const double moved = width(startMin, s.UserMin);
        // The signs differ because screen y grows downwards while values grow upwards: 40 pixels
        // to the right are expected as -40 pixels' worth, 50 pixels down as +50.
        const double expected = (c.vertical ? 1 : -1) * c.pixels * perPixel;
        // Fifteen per cent is allowed because the drawn range is rounded anew as it moves, so a
        // pixel need not be worth the same at the end of the drag as at its start.
        EXPECT_NEAR(moved, expected, std::abs(expected) * 0.15)
            << "range " << s.UserMin << " .. " << s.UserMax;
    }
}

TEST(GraphMouse, LogPanFromAZeroBoundDoesNothing) {
    TGraph g = CartesianGeometry();
    TGraphAxisScaleHeader h = g.XScale.GetHeader();
    h.Log = true;
    h.AutoLog = false;
    g.XScale.SetHeader(h);
    // Written after the header has been set, so that the lower end really is 0 when Pan starts.
    // The logarithm of 0 is not finite, and a step computed from it would destroy the range.
    g.XScale.ScaleMin = 0;
    const double max = g.XScale.UserMax;
    g.Pan(10, 0, false);
    EXPECT_EQ(g.XScale.UserMax, max);
}

TEST(GraphMouse, HitTestIncludesTheEdges) {
    TGraph g = CartesianGeometry();
    EXPECT_TRUE(g.IsInGraph(10, 10));
    // The right and bottom edges count as inside, so 210 is a hit and 211 is not.
    EXPECT_TRUE(g.IsInGraph(210, 110));
    EXPECT_FALSE(g.IsInGraph(211, 50));
    TGraph p = Polar(Traces({Cut({0, 90}, {-10, -20})}), -40, 0);
    p.CenterXPixel = 100;
    p.CenterYPixel = 100;
    p.Radius = 50;
    EXPECT_TRUE(p.IsInGraph(150, 100));
    // The offset of 30 and 40 pixels is exactly 50 from the centre and so lies on the circle; 36
    // and 36 below give about 50.9 and miss it.
    EXPECT_TRUE(p.IsInGraph(130, 140));
    EXPECT_FALSE(p.IsInGraph(136, 136));
}

TEST(GraphMouse, CartesianReadoutAndClosestTrace) {
    TGraph g = CartesianGeometry();
    double x = 0, y = 0;
    bool found = false;
    // (110 - 10) * 100 / 200 = 50 across, and (110 - 60) * 10 / 100 = 5 counted up from the bottom
    // edge.
    ASSERT_TRUE(g.ReadGraphPoint(110, 60, x, y, found, nullptr));
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, 5);
    EXPECT_FALSE(g.ReadGraphPoint(5, 60, x, y, found, nullptr));

    TGraph t;
    t.Plot(Traces({Cut({0, 10}, {0, 10}), Cut({0, 10}, {4.8, 4.8})}));
    int trace = 0;
    double value = 0;
    AnsiString name;
    // This search works on the data and needs no paint. At x = 5 the first curve has the value 5
    // between its two points, 0.4 away from 4.6, and the second has 4.8, 0.2 away, so the second
    // wins.
    EXPECT_TRUE(t.FindClosestTracePoint(5, 4.6, 0.1, trace, value, name));
    EXPECT_EQ(trace, 1);
    EXPECT_EQ(value, 4.8);
    EXPECT_TRUE(t.FindClosestTracePoint(2, 2.2, 0.1, trace, value, name));
    EXPECT_EQ(trace, 0);
    t.SetTraceHideFlags({true, true});
    // Hides trace 0 directly as well, so that no visible trace is left whatever the call above
    // does with the first one. The search then fails and reports trace -1.
    t.TraceInfo[0].Flags |= TIF_Hidden;
    EXPECT_FALSE(t.FindClosestTracePoint(5, 4.6, 0.1, trace, value, name));
    EXPECT_EQ(trace, -1);
}
