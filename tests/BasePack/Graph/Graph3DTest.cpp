// The 3-D views: rotation and its matrix, grid preparation and resampling,
// the animation sweeps tick by tick, and the painter's depth order.

#include "BasePack/Graph/Graph.h"
#include "tests/support/PixelTools.h"
#include "tests/support/TestTrees.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// A pattern: levels theta (outer) from t0 to t1, curves phi from p0 to p1,
// the value from the function.
template <class F>
TXYZArray Pattern(int t0, int t1, int tStep, int p0, int p1, int pStep, F value,
                  TKZDataType outer = DT_ThetaAngle, TKZDataType inner = DT_PhiAngle) {
    std::vector<double> thetas;
    std::vector<TXYZArray> curves;
    for (int t = t0; t <= t1; t += tStep) {
        std::vector<double> phis;
        std::vector<double> values;
        for (int p = p0; p <= p1; p += pStep) {
            phis.push_back(p);
            values.push_back(value(t, p));
        }
        thetas.push_back(t);
        curves.push_back(xyztest::described::Curve(phis, values, xyztest::Degrees(inner)));
    }
    return xyztest::described::Level(thetas, curves, xyztest::Degrees(outer));
}

TXYZArray Dipole(int step = 10) {
    return Pattern(0, 180, step, 0, 360, step, [](int t, int) {
        const double s = std::sin(t * kPi / 180);
        return 20 * std::log10(std::max(s * s, 1e-3));
    });
}

struct Painted {
    Painted(TGraph& g, int w = 300, int h = 300) {
        MakeBitmap(bmp, w, h);
        g.Paint(bmp.GetCanvas(), TRect(0, 0, w, h));
    }
    TColor At(int x, int y) { return bmp.GetCanvas()->GetPixel(x, y); }
    TBitmap bmp;
};

void ExpectMatrix(const float* m, std::initializer_list<double> expected, double tolerance) {
    int i = 0;
    for (double e : expected) {
        EXPECT_NEAR(m[i], e, tolerance) << "entry " << i;
        ++i;
    }
}

bool IsRainbow(TColor c) {
    return c != clWhite && c != clBlack && c != 0x0000FF;
}

} // namespace

TEST(Graph3DRotation, CartesianWrapsAndClampsSphericalDoesNot) {
    TGraph cart;
    cart.Plot(Dipole());
    cart.SetGraphType(GT_Cartesian3D);
    cart.SetAzimuth(-0.5f);
    EXPECT_FLOAT_EQ(cart.GetAzimuth(), static_cast<float>(2 * kPi - 0.5));
    cart.SetElevation(4.0f);
    EXPECT_FLOAT_EQ(cart.GetElevation(), static_cast<float>(kPi));
    cart.SetElevation(-1.0f);
    EXPECT_EQ(cart.GetElevation(), 0.0f);

    TGraph sph;
    sph.Plot(Dipole());
    sph.SetGraphType(GT_Spherical);
    sph.SetAzimuth(-0.5f);
    sph.SetElevation(4.0f);
    EXPECT_EQ(sph.GetAzimuth(), -0.5f);
    EXPECT_EQ(sph.GetElevation(), 4.0f);
}

TEST(Graph3DRotation, AspectAndMagnificationAreClamped) {
    TGraph g;
    g.SetAspect(1);
    EXPECT_EQ(g.Aspect, 2.0f);
    g.SetMagnification(0);
    EXPECT_EQ(g.Magnification, 0.1f);
    g.SetMagnification(1000);
    EXPECT_EQ(g.Magnification, 100.0f);
}

TEST(Graph3DRotation, MatricesOfTheViews) {
    TGraph g;
    g.Set3DScale(0, 0, 0, 5, 1);
    ExpectMatrix(g.ViewMatrix, {1, 0, 0, 0, 1, 0, 0, 0, 1}, 0);
    TVertex v;
    v.x = 0.25f;
    v.y = -2;
    v.z = 7;
    v.Valid = 1;
    const TVertex r = g.RotateVertex(v);
    EXPECT_EQ(r.x, 0.25f);
    EXPECT_EQ(r.y, -2.0f);
    EXPECT_EQ(r.z, 7.0f);
    EXPECT_EQ(r.Valid, 1);

    // Azimuth 90 degrees, elevation 0: x goes to -y on screen rows.
    g.Set3DScale(static_cast<float>(kPi / 2), 0, 0.3f, 5, 1);
    ExpectMatrix(g.ViewMatrix, {0, 1, 0, -1, 0, 0, 0, 0, 1}, 1e-6);

    // The spherical view uses the roll.
    TGraph s;
    s.Plot(Dipole());
    s.SetGraphType(GT_Spherical);
    s.Set3DScale(0, 0, static_cast<float>(kPi / 2), 5, 1);
    ExpectMatrix(s.ViewMatrix, {0, 0, 1, 0, 1, 0, -1, 0, 0}, 1e-6);
}

TEST(Graph3DRotation, SphericalRotateDerivesAnglesThatRebuildTheMatrix) {
    TGraph g;
    g.Plot(Dipole());
    g.SetGraphType(GT_Spherical);
    Painted p(g);
    ASSERT_TRUE(g.IsGraphValid());
    g.Rotate3D(20, -35);
    g.Rotate3D(-7, 12);
    float composed[9];
    std::copy(g.ViewMatrix, g.ViewMatrix + 9, composed);
    g.UpdateRotationMatrix();
    for (int i = 0; i < 9; ++i) {
        EXPECT_NEAR(g.ViewMatrix[i], composed[i], 1e-5) << i;
    }
}

TEST(Graph3DPrep, SphericalGridInRadiansAndPhiThetaExchange) {
    TGraph g;
    g.Plot(Dipole(30));
    g.SetGraphType(GT_Spherical);
    ASSERT_TRUE(g.GridPrepared);
    EXPECT_FALSE(g.LevelsSwapped);
    EXPECT_EQ(g.OuterMinDegrees, 0);
    EXPECT_EQ(g.OuterMaxDegrees, 180);
    EXPECT_EQ(g.InnerMaxDegrees, 360);
    EXPECT_EQ(g.GetPreparedGrid().size(), 180u);
    EXPECT_NEAR(g.GetPreparedGrid().X[179], kPi, 1e-12);

    // Outer phi, inner theta: exchanged, spans with them.
    TGraph swapped;
    swapped.Plot(Pattern(
        0, 360, 30, 0, 180, 30, [](int, int) { return 1.0; }, DT_PhiAngle, DT_ThetaAngle));
    swapped.SetGraphType(GT_Spherical);
    ASSERT_TRUE(swapped.GridPrepared);
    EXPECT_TRUE(swapped.LevelsSwapped);
    EXPECT_EQ(swapped.OuterMaxDegrees, 180);
    EXPECT_EQ(swapped.InnerMaxDegrees, 360);

    // The reverse order is not exchanged.
    TGraph plain;
    plain.Plot(Pattern(
        0, 180, 30, 0, 360, 30, [](int, int) { return 1.0; }, DT_ThetaAngle, DT_PhiAngle));
    plain.SetGraphType(GT_Spherical);
    EXPECT_FALSE(plain.LevelsSwapped);
}

TEST(Graph3DPrep, GridsThatAreNotMade) {
    struct Case {
        const char* name;
        TXYZArray data;
        TGraphType type;
    };
    const auto one = [](int, int) { return 1.0; };
    TXYZArray infiniteLevel = Pattern(0, 90, 45, 0, 90, 45, one);
    infiniteLevel.X[2] = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"single child", Pattern(0, 0, 10, 0, 90, 10, one), GT_Cartesian3D},
        {"span of one degree", Pattern(0, 1, 1, 0, 90, 10, one), GT_Spherical},
        {"span beyond 3600 degrees", Pattern(0, 7200, 3600, 0, 90, 10, one), GT_Spherical},
        {"more than a million points", Pattern(0, 3600, 1800, 0, 3600, 1800, one), GT_Spherical},
        {"level value not finite", infiniteLevel, GT_Spherical},
        {"flat Cartesian range", Pattern(5, 5, 10, 0, 0, 10, one), GT_Cartesian3D},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TGraph g;
        g.Plot(c.data);
        g.SetGraphType(c.type);
        EXPECT_FALSE(g.GridPrepared);
        EXPECT_FALSE(g.GridReady);
        Painted p(g, 200, 150);
        EXPECT_FALSE(g.IsGraphValid());
        EXPECT_EQ(p.At(g.GetGraphRect().Left, g.GetGraphRect().Top + 20), clBlack);
    }
}

TEST(Graph3DPrep, ResamplingToTheGridStep) {
    TGraph g;
    g.Plot(Pattern(0, 180, 10, 0, 357, 3, [](int, int) { return 1.0; }));
    g.SetGraphType(GT_Spherical);
    ASSERT_TRUE(g.GridReady);
    g.SetGridStepSize(5);
    ASSERT_TRUE(g.GridReady);
    const TXYZArray& grid = g.GetSurfaceGrid();
    ASSERT_GT(grid.size(), 0u);
    // 0 to 357 widened to 0 to 360: 73 values, the last set back to 357.
    ASSERT_EQ(grid.Z[0].size(), 73u);
    EXPECT_NEAR(grid.Z[0].X[72], 357 * kPi / 180, 1e-9);
    EXPECT_NEAR(grid.Z[0].X[71], 355 * kPi / 180, 1e-9);
    EXPECT_EQ(grid.size(), 37u);

    TGraph c;
    c.Plot(Pattern(0, 100, 10, 0, 100, 10, [](int t, int p) { return t + p; }));
    c.SetGraphType(GT_Cartesian3D);
    c.SetGridStepSize(30);
    ASSERT_TRUE(c.GridReady);
    EXPECT_EQ(c.GetSurfaceGrid().size(), 4u);
    EXPECT_EQ(c.GetSurfaceGrid().Z[0].size(), 4u);
    EXPECT_EQ(c.GetPreparedGrid().size(), 101u);
}

namespace {

// Everything a preparation of the 3-D grid leaves in the graph.
void ExpectSamePreparation(const TGraph& got, const TGraph& want) {
    EXPECT_EQ(got.GridPrepared, want.GridPrepared);
    EXPECT_EQ(got.GridReady, want.GridReady);
    EXPECT_EQ(got.InnerMinDegrees, want.InnerMinDegrees);
    EXPECT_EQ(got.InnerMaxDegrees, want.InnerMaxDegrees);
    EXPECT_EQ(got.OuterMinDegrees, want.OuterMinDegrees);
    EXPECT_EQ(got.OuterMaxDegrees, want.OuterMaxDegrees);
    EXPECT_EQ(got.InnerRadians, want.InnerRadians);
    EXPECT_EQ(got.OuterRadians, want.OuterRadians);
    EXPECT_EQ(got.LevelsSwapped, want.LevelsSwapped);
    EXPECT_EQ(got.X3DMin, want.X3DMin);
    EXPECT_EQ(got.X3DMax, want.X3DMax);
    EXPECT_EQ(got.Z3DMin, want.Z3DMin);
    EXPECT_EQ(got.Z3DMax, want.Z3DMax);
    EXPECT_TRUE(got.GetPreparedGrid() == want.GetPreparedGrid());
    EXPECT_TRUE(got.GetSurfaceGrid() == want.GetSurfaceGrid());
}

// True when the graphs hold one grid, not two equal ones.
bool SameGrid(const TGraph& a, const TGraph& b) {
    return a.GetPreparedGrid().size() > 0 &&
           a.GetPreparedGrid().X.begin() == b.GetPreparedGrid().X.begin();
}

// Finite everywhere, so that equal grids compare equal: outer phi, inner theta.
double Lobe(int phi, int theta) {
    return 10 * std::log10(1.001 + std::sin(theta * kPi / 180) * (1.5 + std::cos(phi * kPi / 180)));
}

// Outer phi, inner theta: the levels are exchanged on the way.
TXYZArray PhiOuter() {
    return Pattern(0, 360, 30, 0, 180, 15, Lobe, DT_PhiAngle, DT_ThetaAngle);
}

TXYZArray Ramp() {
    return Pattern(0, 100, 10, 0, 100, 10, [](int t, int p) { return t + 0.5 * p; });
}

} // namespace

// A graph handed what a graph plotted ahead of the same data, with its
// settings, takes that grid as it is and ends as if it had made it; a graph
// handed nothing makes its own.
TEST(Graph3DPrep, GridPlottedAheadIsTakenForEqualSettings) {
    struct Case {
        const char* name;
        TGraphType type;
        TXYZArray (*data)();
    };
    const Case cases[] = {
        {"spherical, levels exchanged", GT_Spherical, PhiOuter},
        {"Cartesian", GT_Cartesian3D, Ramp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TGraph ahead;
        ahead.SetGraphType(c.type);
        const TXYZArray data = c.data();
        const std::unique_ptr<TGraphAhead> made = ahead.PlotAhead(data);
        ASSERT_NE(made, nullptr);
        ASSERT_TRUE(ahead.GridReady);

        TGraph taker;
        taker.SetGraphType(c.type);
        taker.Plot(data, made.get());
        EXPECT_TRUE(SameGrid(taker, ahead));
        TGraph fresh;
        fresh.SetGraphType(c.type);
        fresh.Plot(c.data());
        EXPECT_FALSE(SameGrid(fresh, ahead));
        ExpectSamePreparation(taker, fresh);
        EXPECT_TRUE(taker.GetTransposedArray() == fresh.GetTransposedArray());
    }
}

TEST(Graph3DPrep, GridPlottedAheadIsNotTakenForOtherSettings) {
    struct Case {
        const char* name;
        TGraphType aheadType;
        TXYZArray (*data)();
        std::function<void(TGraph&)> settings;
    };
    const Case cases[] = {
        {"another grid step", GT_Spherical, PhiOuter, [](TGraph& g) { g.SetGridStepSize(10); }},
        {"another type", GT_Spherical, Ramp, [](TGraph& g) { g.SetGraphType(GT_Cartesian3D); }},
        {"other Cartesian limits", GT_Cartesian3D, Ramp,
         [](TGraph& g) { g.SetScale(60, 1e9, 10, -1e9); }},
        {"another level order", GT_Spherical, PhiOuter,
         [](TGraph& g) {
             TTranspositionBridge order;
             order.push_back(1);
             order.push_back(0);
             g.SetTranspose(order);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto configured = [&c](TGraph& g) {
            g.SetGraphType(c.aheadType);
            c.settings(g);
        };
        TGraph ahead;
        ahead.SetGraphType(c.aheadType);
        const TXYZArray data = c.data();
        const std::unique_ptr<TGraphAhead> made = ahead.PlotAhead(data);
        ASSERT_NE(made, nullptr);
        ASSERT_TRUE(ahead.GridReady);

        TGraph other;
        configured(other);
        other.Plot(data, made.get());
        EXPECT_FALSE(SameGrid(other, ahead));
        TGraph reference;
        configured(reference);
        reference.Plot(c.data());
        ExpectSamePreparation(other, reference);
        EXPECT_TRUE(other.GetTransposedArray() == reference.GetTransposedArray());
    }
}

// The grid is made of the part a data path leads to: a graph that follows
// another path makes its own.
TEST(Graph3DPrep, GridPlottedAheadIsNotTakenForAnotherDataPath) {
    const TXYZArray data = xyztest::described::Level(
        {1, 2}, {Ramp(), Pattern(0, 100, 10, 0, 100, 10, [](int t, int p) { return t - 0.5 * p; })},
        xyztest::Degrees(DT_ThetaAngle));
    const auto following = [](TGraph& g, unsigned int child) {
        TDataPath path;
        path.SetType(XYZV_Array);
        path.resize(1);
        path[0] = child;
        g.SetDataPath(path);
        g.SetGraphType(GT_Cartesian3D);
    };
    TGraph ahead;
    following(ahead, 0);
    const std::unique_ptr<TGraphAhead> made = ahead.PlotAhead(data);
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(ahead.GridReady);

    TGraph other;
    following(other, 1);
    other.Plot(data, made.get());
    EXPECT_FALSE(SameGrid(other, ahead));
    TGraph reference;
    following(reference, 1);
    reference.Plot(data);
    ASSERT_TRUE(reference.GridReady);
    ExpectSamePreparation(other, reference);
    EXPECT_FALSE(other.GetPreparedGrid() == ahead.GetPreparedGrid());
}

TEST(Graph3DAnimation, PatternPointsSweepTickByTick) {
    TGraph g;
    g.Plot(Dipole(30));
    g.SetGraphType(GT_Spherical);
    Painted p(g);
    g.AnimationMode = 2;
    g.AnimationAzimuthStep = 90;
    g.AnimationElevationStep = 5;
    struct Tick {
        int state;
        float vertical;
        float horizontal;
    };
    const Tick ticks[] = {
        {0, 0, 0},    {1, 90, 0},    {1, 90, 90}, {1, 90, 180},
        {1, 90, 270}, {6, 180, 270}, {0, 0, 0},   {1, 90, 0},
    };
    int n = 0;
    for (const Tick& t : ticks) {
        g.AnimateRotationStep();
        ++n;
        EXPECT_EQ(g.AnimationState, t.state) << "tick " << n;
        EXPECT_EQ(g.VerticalSweep, t.vertical) << "tick " << n;
        EXPECT_EQ(g.HorizontalSweep, t.horizontal) << "tick " << n;
    }
}

TEST(Graph3DAnimation, PatternPointsViewIsTheSavedMatrixTimesTheSweep) {
    TGraph g;
    g.Plot(Dipole(30));
    g.SetGraphType(GT_Spherical);
    Painted p(g);
    g.AnimationMode = 2;
    g.AnimationAzimuthStep = 90;
    g.AnimateRotationStep(); // reset, saves the identity
    g.AnimateRotationStep(); // vertical 90
    // R2(0, 90): rows (0, 0, -1), (0, 1, 0), (1, 0, 0).
    ExpectMatrix(g.ViewMatrix, {0, 0, -1, 0, 1, 0, 1, 0, 0}, 1e-6);
    g.AnimateRotationStep(); // horizontal 90
    ExpectMatrix(g.ViewMatrix, {0, 0, -1, -1, 0, 0, 0, 1, 0}, 1e-6);
}

TEST(Graph3DAnimation, PatternTestPausesAtEachStop) {
    TGraph g;
    g.Plot(Dipole(30));
    g.SetGraphType(GT_Spherical);
    Painted p(g);
    g.AnimationMode = 3;
    g.AnimationAzimuthStep = 90;
    g.AnimationElevationStep = 45;
    struct Tick {
        int count; // ticks of this row
        int state;
        float vertical;
        float horizontal;
        float target;
        int pause;
    };
    const Tick ticks[] = {
        {1, 0, 0, 0, 0, 10},   // reset
        {10, 0, 0, 0, 0, 0},   // the pause runs out
        {1, 3, 45, 0, 90, 0},  // start: vertical step, target horizontal step
        {1, 1, 90, 0, 90, 10}, // reached 90: pause, then horizontal
        {10, 1, 90, 0, 90, 0}, {1, 1, 90, 45, 90, 0}, {1, 1, 90, 90, 180, 10},
    };
    int n = 0;
    for (const Tick& t : ticks) {
        for (int i = 0; i < t.count; ++i) {
            g.AnimateRotationStep();
            ++n;
        }
        EXPECT_EQ(g.AnimationState, t.state) << "tick " << n;
        EXPECT_EQ(g.VerticalSweep, t.vertical) << "tick " << n;
        EXPECT_EQ(g.HorizontalSweep, t.horizontal) << "tick " << n;
        if (n > 1) {
            EXPECT_EQ(g.TargetAngle, t.target) << "tick " << n;
        }
        EXPECT_EQ(g.PauseCounter, t.pause) << "tick " << n;
    }
}

TEST(Graph3DAnimation, ZeroStepStandsAndStandardTumbles) {
    TGraph g;
    g.Plot(Dipole(30));
    g.SetGraphType(GT_Spherical);
    Painted p(g);
    g.AnimationMode = 2;
    g.AnimationAzimuthStep = 0;
    for (int i = 0; i < 50; ++i) {
        g.AnimateRotationStep();
    }
    EXPECT_EQ(g.HorizontalSweep, 0);
    EXPECT_EQ(g.AnimationState, 1);

    g.AnimationMode = 1;
    g.AnimationAzimuthStep = 90;
    g.AnimationElevationStep = 0;
    g.Set3DScale(0, 0, 0, 5, 1);
    g.AnimateRotationStep();
    // R1(90 degrees, 0) x identity: rows (0, 0, 1), (0, 1, 0), (-1, 0, 0).
    ExpectMatrix(g.ViewMatrix, {0, 0, 1, 0, 1, 0, -1, 0, 0}, 1e-6);
    EXPECT_EQ(g.LastAnimationMode, 1);

    // Before a paint nothing moves.
    TGraph fresh;
    fresh.Plot(Dipole(30));
    fresh.SetGraphType(GT_Cartesian3D);
    fresh.AnimateRotationStep();
    EXPECT_EQ(fresh.GetAzimuth(), 0);
}

TEST(Graph3DSort, SortOrdersByDepthAscending) {
    T3DElements v(7);
    const float depths[7] = {0.5f, -1, 3, 0.5f, -7, 2, 0};
    const char* const names[7] = {"0", "1", "2", "3", "4", "5", "6"};
    for (int i = 0; i < 7; ++i) {
        v[static_cast<std::size_t>(i)].Depth = depths[i];
        v[static_cast<std::size_t>(i)].Label = names[i];
    }
    TGraph::Sort3dElements(v, 0, 6);
    for (std::size_t i = 1; i < v.size(); ++i) {
        EXPECT_LE(v[i - 1].Depth, v[i].Depth);
    }
    EXPECT_STREQ(v[0].Label, "4");
    EXPECT_STREQ(v[6].Label, "2");

    // A large list sorts too (the recursion goes into the smaller part).
    T3DElements big(100000);
    for (std::size_t i = 0; i < big.size(); ++i) {
        big[i].Depth = static_cast<float>((i * 7919) % 1000);
    }
    TGraph::Sort3dElements(big, 0, static_cast<int>(big.size()) - 1);
    EXPECT_TRUE(
        std::is_sorted(big.begin(), big.end(),
                       [](const T3DElement& a, const T3DElement& b) { return a.Depth < b.Depth; }));
}

namespace {

T3DElement Square(TColor colour, int left, int top, float depth) {
    T3DElement e;
    e.BrushColor = colour;
    e.PenColor = colour;
    e.PenStyle = psSolid;
    e.PenWidth = 0;
    e.Points[0] = TPoint(left, top);
    e.Points[1] = TPoint(left + 20, top);
    e.Points[2] = TPoint(left + 20, top + 20);
    e.Points[3] = TPoint(left, top + 20);
    e.LastIndex = 3;
    e.Depth = depth;
    return e;
}

// Paints the list the way the surface painters do.
void DrawList(TBitmap& bmp, T3DElements& list) {
    TGraph g;
    auto canvas = std::make_unique<TDrawCanvas>();
    canvas->SetHandle(bmp.GetCanvas()->GetHandle());
    g.DrawCanvas = canvas.get();
    g.DrawSurface(list);
    g.DrawCanvas = nullptr;
}

} // namespace

TEST(Graph3DSurface, FarElementsArePaintedFirst) {
    TBitmap bmp;
    MakeBitmap(bmp, 60, 60);
    // The near face comes first in the list; it still ends on top.
    T3DElements list = {Square(0x0000FF, 10, 10, 0.9f), Square(0x00FF00, 20, 20, -0.4f)};
    DrawList(bmp, list);
    EXPECT_EQ(bmp.GetCanvas()->GetPixel(25, 25), 0x0000FF);
    EXPECT_EQ(bmp.GetCanvas()->GetPixel(35, 35), 0x00FF00);
    EXPECT_EQ(bmp.GetCanvas()->GetPixel(15, 15), 0x0000FF);
}

TEST(Graph3DSurface, EqualDepthsPaintInListOrder) {
    TBitmap bmp;
    MakeBitmap(bmp, 60, 60);
    T3DElements list = {Square(0x0000FF, 10, 10, 0.25f), Square(0x00FF00, 20, 20, 0.25f),
                        Square(0xFF0000, 25, 25, 0.25f)};
    DrawList(bmp, list);
    EXPECT_EQ(bmp.GetCanvas()->GetPixel(22, 22), 0x00FF00);
    EXPECT_EQ(bmp.GetCanvas()->GetPixel(27, 27), 0xFF0000);
    EXPECT_EQ(bmp.GetCanvas()->GetPixel(12, 12), 0x0000FF);
}

TEST(Graph3DSurface, SphericalPaintAndCuts) {
    const auto rainbowRightOfCentre = [](TGraph& g, Painted& p) {
        int left = 0;
        int right = 0;
        const int cx = g.CenterXPixel;
        const int cy = g.CenterYPixel;
        for (int y = cy - 40; y <= cy + 40; ++y) {
            for (int d = 5; d < 60; ++d) {
                right += IsRainbow(p.At(cx + d, y)) ? 1 : 0;
                left += IsRainbow(p.At(cx - d, y)) ? 1 : 0;
            }
        }
        return std::pair<int, int>(left, right);
    };
    TGraph g;
    g.Plot(Dipole(10));
    g.SetGraphType(GT_Spherical);
    g.SetGridStepSize(10);
    g.GetSurface().ShapeType = 0;
    Painted whole(g);
    ASSERT_TRUE(g.IsGraphValid());
    const auto [l0, r0] = rainbowRightOfCentre(g, whole);
    EXPECT_GT(l0, 1000);
    EXPECT_GT(r0, 1000);

    g.SetXCut(GCT_Positive);
    Painted cut(g);
    const auto [l1, r1] = rainbowRightOfCentre(g, cut);
    EXPECT_GT(l1, 1000);
    EXPECT_LT(r1, 50);
}

TEST(Graph3DSurface, CartesianSurfaceShowsTheFrameTextAndColours) {
    TGraph g;
    g.Plot(Pattern(0, 100, 10, 0, 100, 10, [](int t, int p) { return t * p / 100.0; }));
    g.SetGraphType(GT_Cartesian3D);
    Painted p(g, 400, 300);
    ASSERT_TRUE(g.IsGraphValid());
    int rainbow = 0;
    const TRect r = g.GetGraphRect();
    for (int y = r.Top + 1; y < r.Bottom; ++y) {
        for (int x = r.Left + 1; x < r.Right; ++x) {
            rainbow += IsRainbow(p.At(x, y)) ? 1 : 0;
        }
    }
    EXPECT_GT(rainbow, 2000);
    // The frame.
    EXPECT_EQ(p.At(r.Left, (r.Top + r.Bottom) / 2), clBlack);
}

TEST(Graph3DAnimation, CartesianStepsTheAnglesAndSphericalPositionRebases) {
    TGraph c;
    c.Plot(Pattern(0, 100, 10, 0, 100, 10, [](int t, int p) { return t + p; }));
    c.SetGraphType(GT_Cartesian3D);
    Painted pc(c);
    ASSERT_TRUE(c.IsGraphValid());
    c.Set3DScale(1.0f, 1.0f, 0, 5, 1);
    c.AnimationAzimuthStep = 10;
    c.AnimationElevationStep = 5;
    c.AnimateRotationStep();
    EXPECT_NEAR(c.GetAzimuth(), 1.0 - 10 * kPi / 180, 1e-6);
    EXPECT_NEAR(c.GetElevation(), 1.0 - 5 * kPi / 180, 1e-6);

    TGraph s;
    s.Plot(Dipole(30));
    s.SetGraphType(GT_Spherical);
    // Before a paint nothing moves.
    s.SetSphericalPosition(90, 0, true);
    ExpectMatrix(s.ViewMatrix, {1, 0, 0, 0, 1, 0, 0, 0, 1}, 0);
    Painted ps(s);
    s.SetSphericalPosition(90, 0, true);
    ExpectMatrix(s.ViewMatrix, {0, 0, -1, 0, 1, 0, 1, 0, 0}, 1e-6);
    // Without rebasing the sweep starts from the saved view again.
    s.SetSphericalPosition(90, 0, false);
    ExpectMatrix(s.ViewMatrix, {0, 0, -1, 0, 1, 0, 1, 0, 0}, 1e-6);
    // Rebasing composes onto the current view.
    s.SetSphericalPosition(90, 0, true);
    ExpectMatrix(s.ViewMatrix, {-1, 0, 0, 0, 1, 0, 0, 0, -1}, 1e-6);
}

TEST(Graph3DSurface, ReadoutReadsTheColourUnderTheCursor) {
    TGraph g;
    g.Plot(Dipole(10));
    g.SetGraphType(GT_Spherical);
    g.GetSurface().ShapeType = 0;
    Painted p(g);
    ASSERT_TRUE(g.IsGraphValid());
    double x = 1, y = 0;
    bool found = false;
    // Left of the centre, on the surface.
    const int px = g.CenterXPixel - 30;
    const int py = g.CenterYPixel + 25;
    ASSERT_TRUE(g.ReadGraphPoint(px, py, x, y, found, p.bmp.GetCanvas()));
    EXPECT_TRUE(found);
    EXPECT_EQ(x, 0);
    EXPECT_GE(y, g.YScale.ScaleMin);
    EXPECT_LE(y, g.YScale.ScaleMax);
    // Without a canvas the colour maps cannot read.
    EXPECT_FALSE(g.ReadGraphPoint(px, py, x, y, found, nullptr));
}

// The pixels of the spherical view, as a hash of every pixel's colour. The
// references were taken from the view as it painted before its projection
// and sort were reworked for speed; a faster path must paint them unchanged.
struct SphereCase {
    const char* name;
    int step;         // the grid step in degrees
    bool edges;       // the faces outlined, or filled only
    bool gaps;        // values missing (NaN) in a band and at single points
    float vertical;   // the view's position, degrees
    float horizontal; //
    int ticks;        // animation ticks after the first paint
    uint64_t hash;
};

uint64_t PixelHash(TBitmap& bmp) {
    uint64_t h = 1469598103934665603ull;
    for (int y = 0; y < bmp.GetHeight(); ++y) {
        for (int x = 0; x < bmp.GetWidth(); ++x) {
            const uint32_t c = static_cast<uint32_t>(bmp.GetCanvas()->GetPixel(x, y));
            for (int b = 0; b < 4; ++b) {
                h = (h ^ ((c >> (8 * b)) & 0xFF)) * 1099511628211ull;
            }
        }
    }
    return h;
}

TXYZArray SpherePattern(int step, bool gaps) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return Pattern(0, 180, step, 0, 360, step, [gaps, nan](int t, int p) {
        if (gaps && ((t >= 60 && t <= 75) || (t == 120 && p == 90) || (p == 200))) {
            return nan;
        }
        const double s = std::sin(t * kPi / 180);
        return 10 * std::log10(std::max(1e-4, s * s * (1 + 0.2 * std::cos(p * kPi / 90))));
    });
}

class SphereIdentityTest : public testing::TestWithParam<SphereCase> {};

TEST_P(SphereIdentityTest, PaintsTheReferencePixels) {
    const SphereCase& c = GetParam();
    TGraph g;
    g.Plot(SpherePattern(c.step, c.gaps));
    g.SetGraphType(GT_Spherical);
    g.SetGridStepSize(c.step);
    g.SetSurfaceLineType(c.edges ? SLT_Default : SLT_None);
    g.AnimationMode = 1;
    Painted first(g, 400, 300);
    ASSERT_TRUE(g.IsGraphValid());
    if (c.vertical != 0 || c.horizontal != 0) {
        g.SetSphericalPosition(c.vertical, c.horizontal, false);
    }
    for (int i = 0; i < c.ticks; ++i) {
        g.AnimateRotationStep();
    }
    Painted p(g, 400, 300);
    // The view shows rainbow faces at all, so that a blank image cannot pass.
    EXPECT_GT(InkBoxWhere(p.bmp, IsRainbow).Width(), 50);
    EXPECT_EQ(PixelHash(p.bmp), c.hash) << std::hex << "0x" << PixelHash(p.bmp) << "ull";
}

INSTANTIATE_TEST_SUITE_P(
    Views, SphereIdentityTest,
    testing::Values(
        SphereCase{"OneDegreeEdges", 1, true, false, 0, 0, 0, 0xb72865f5ba9b61ebull},
        SphereCase{"OneDegreeEdgesTicked", 1, true, false, 0, 0, 5, 0x851517cbf20807c1ull},
        SphereCase{"OneDegreeFilledOnly", 1, false, false, 0, 0, 3, 0xc5772c65c761e924ull},
        SphereCase{"OneDegreeGaps", 1, true, true, 0, 0, 2, 0x5e8aacd8e1bac3ecull},
        SphereCase{"TwoDegreesTurned", 2, true, false, 40, 125, 0, 0x5b4fe0910eb7971dull},
        SphereCase{"TwoDegreesGapsFilledOnly", 2, false, true, -70, 200, 1, 0x410e6a7297779dc4ull},
        SphereCase{"FiveDegreesEdges", 5, true, false, 0, 0, 0, 0xf78609ff3d86a310ull},
        SphereCase{"FiveDegreesTurnedGaps", 5, true, true, 170, -35, 4, 0xbd15ff8fef90e17aull},
        SphereCase{"FiveDegreesUpsideDown", 5, false, false, 180, 90, 0, 0xbe0f0764e2e86ce8ull}),
    [](const testing::TestParamInfo<SphereCase>& info) { return std::string(info.param.name); });
