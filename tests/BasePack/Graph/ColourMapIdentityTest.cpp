// The temperature and radar maps of the graph engine give, byte for byte, the
// pixels of the maps painted pixel by pixel (ColourMapReference): over scales
// and ranges, logarithmic and reversed axes, values that are no number or
// infinite, pixels outside the data, sizes down to one pixel, data with gaps,
// bitmap formats and canvases with an origin or a clip; by each code the
// maps can colour their rows with that this processor runs.

#include "BasePack/Graph/DrawCanvas.h"
#include "BasePack/Graph/Graph.h"
#include "BasePack/Graph/GraphPaintSupport.h"
#include "ColourMapReference.h"
#include "tests/support/PixelTools.h"

#include "platform/gui/Windows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// levels curves at z0, z0 + dz, ... of points values each, x from x0 in steps
// of dx; value(level, point, z, x) gives Y.
TXYZArray Grid(int levels, double z0, double dz, int points, double x0, double dx,
               const std::function<double(int, int, double, double)>& value) {
    TXYZArray top;
    for (int i = 0; i < levels; ++i) {
        const double z = z0 + i * dz;
        TXYZArray curve;
        for (int j = 0; j < points; ++j) {
            const double x = x0 + j * dx;
            curve.push_back(x, value(i, j, z, x));
        }
        curve.X.SetAxisInfo(DT_PhiAngle, UT_Degree, UM_None, 0);
        curve.Y.SetAxisInfo(DT_Gain, UT_Default, UM_None, AF_Decibel);
        top.push_back(z, curve);
    }
    top.X.SetAxisInfo(DT_ThetaAngle, UT_Degree, UM_None, 0);
    return top;
}

// A dipole-like pattern over 0 to 180 (levels) and 0 to 360 (points).
TXYZArray Pattern(int levels, int points) {
    return Grid(levels, 0, 180.0 / (levels - 1), points, 0, 360.0 / (points - 1),
                [](int, int, double t, double p) {
                    const double s = std::sin(t * kPi / 180);
                    return 10 *
                           std::log10(std::max(1e-4, s * s * (1 + 0.2 * std::cos(p * kPi / 90))));
                });
}

double Wave(int, int, double z, double x) {
    return std::sin(z / 17) * 20 + std::cos(x / 23) * 7;
}

// Curves of their own X values and lengths: no two alike.
TXYZArray OwnX() {
    TXYZArray top;
    for (int i = 0; i < 12; ++i) {
        TXYZArray curve;
        const int n = 5 + 7 * i;
        for (int j = 0; j < n; ++j) {
            const double x = 300.0 * j / (n - 1) + (j % 3) * 0.37;
            curve.push_back(x, Wave(i, j, i * 30.0, x));
        }
        curve.X.SetAxisInfo(DT_PhiAngle, UT_Degree, UM_None, 0);
        curve.Y.SetAxisInfo(DT_Gain, UT_Default, UM_None, AF_Decibel);
        top.push_back(i * 30.0, curve);
    }
    top.X.SetAxisInfo(DT_ThetaAngle, UT_Degree, UM_None, 0);
    return top;
}

// Curves at the given levels sharing the given X values.
TXYZArray Levels(const std::vector<double>& levels, const std::vector<double>& xs) {
    TXYZArray top;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        TXYZArray curve;
        for (std::size_t j = 0; j < xs.size(); ++j) {
            curve.push_back(xs[j],
                            Wave(static_cast<int>(i), static_cast<int>(j), levels[i], xs[j]));
        }
        curve.X.SetAxisInfo(DT_PhiAngle, UT_Degree, UM_None, 0);
        curve.Y.SetAxisInfo(DT_Gain, UT_Default, UM_None, AF_Decibel);
        top.push_back(levels[i], curve);
    }
    top.X.SetAxisInfo(DT_ThetaAngle, UT_Degree, UM_None, 0);
    return top;
}

// From 0 at the first corner to 1.01 at the last of Grid(2, 0, 90, 2, 0,
// 300, ...): a map of it passes through every colour of a range inside.
double Ramp(int, int, double z, double x) {
    return x / 300 + z / 90 * 0.01;
}

// Values that are no number or infinite here and there.
double Holes(int i, int j, double z, double x) {
    if ((i * 7 + j) % 11 == 0) {
        return kNaN;
    }
    if ((i + j * 3) % 17 == 0) {
        return (i + j) % 2 ? kInf : -kInf;
    }
    return Wave(i, j, z, x);
}

void SetRange(TGraphAxisScale& s, double lo, double hi) {
    s.ScaleMin = lo;
    s.ScaleMax = hi;
}

void SetLog(TGraphAxisScale& s, double lo, double hi) {
    s.Log = true;
    s.LogMin = lo;
    s.LogMax = hi;
    s.ScaleMin = std::pow(10.0, lo);
    s.ScaleMax = std::pow(10.0, hi);
}

// A map compared with the per-pixel paint, or a whole paint compared with
// its paint through a picture.
struct MapCase {
    const char* name;
    TGraphType type;
    TXYZArray data;
    // Scales, output and area: for a map, after the paint that lays the
    // graph out; for a whole paint, after the plot.
    std::function<void(TGraph&)> adjust;
    int width = 400;
    int height = 300;
    // Of a whole paint.
    int dpi = 96;
    TPixelFormat format = pf24bit;
    // The context's state for both painters: a viewport origin and a clip.
    POINT origin{0, 0};
    bool clip = false;
};

// Runs check once by each code this processor runs, the code named in its
// failures; the maps' own choice again after.
void ForEachMapCode(const std::function<void()>& check) {
    using GraphPaint::TMapCode;
    const TMapCode before = GraphPaint::CurrentMapCode();
    const struct {
        const char* name;
        TMapCode code;
    } codes[] = {{"portable code", TMapCode::Portable}, {"wide code", TMapCode::Wide}};
    for (const auto& c : codes) {
        if (GraphPaint::SetMapCode(c.code)) {
            SCOPED_TRACE(c.name);
            check();
        }
    }
    GraphPaint::SetMapCode(before);
}

std::string FirstDifference(TBitmap& a, TBitmap& b) {
    const int bytes = a.GetPixelFormat() == pf24bit ? 3 : 4;
    for (int y = 0; y < a.GetHeight(); ++y) {
        const auto* ra = static_cast<const unsigned char*>(a.GetScanLine(y));
        const auto* rb = static_cast<const unsigned char*>(b.GetScanLine(y));
        for (int x = 0; x < a.GetWidth(); ++x) {
            if (std::memcmp(ra + x * bytes, rb + x * bytes, static_cast<std::size_t>(bytes)) != 0) {
                char text[96];
                std::snprintf(text, sizeof text, "pixel (%d, %d): engine %06X, reference %06X", x,
                              y, static_cast<unsigned>(a.GetCanvas()->GetPixel(x, y)),
                              static_cast<unsigned>(b.GetCanvas()->GetPixel(x, y)));
                return text;
            }
        }
    }
    return "";
}

// A bitmap of the case's size and format, in a colour that neither painter
// uses, with the case's origin and clip on its context.
void Prepare(TBitmap& bmp, const MapCase& c) {
    MakeBitmap(bmp, c.width, c.height, c.format);
    TCanvas* canvas = bmp.GetCanvas();
    canvas->GetBrush()->SetColor(static_cast<TColor>(0x3C5A78));
    canvas->FillRect(TRect(0, 0, c.width, c.height));
    HDC dc = canvas->GetHandle();
    SetViewportOrgEx(dc, c.origin.x, c.origin.y, nullptr);
    if (c.clip) {
        IntersectClipRect(dc, c.width / 5, c.height / 4, c.width * 3 / 4, c.height * 2 / 3);
    }
}

void ExpectSamePixelsBy(const MapCase& c) {
    TGraph g;
    g.Plot(c.data);
    g.SetGraphType(c.type);
    TBitmap layout;
    MakeBitmap(layout, c.width, c.height, c.format);
    g.Paint(layout.GetCanvas(), TRect(0, 0, c.width, c.height));
    if (c.adjust) {
        c.adjust(g);
    }

    TBitmap engine;
    TBitmap reference;
    Prepare(engine, c);
    Prepare(reference, c);
    TDrawCanvas drawCanvas;
    drawCanvas.SetHandle(engine.GetCanvas()->GetHandle());
    g.DrawCanvas = &drawCanvas;
    if (c.type == GT_Radar) {
        g.DrawRadar();
        g.DrawCanvas = nullptr;
        mapreference::DrawRadar(g, reference.GetCanvas());
    } else {
        g.DrawTemperature();
        g.DrawCanvas = nullptr;
        mapreference::DrawTemperature(g, reference.GetCanvas());
    }
    EXPECT_EQ(FirstDifference(engine, reference), "");
    // The reference drew something, so the comparison saw the map.
    EXPECT_NE(Snapshot(reference), [&] {
        TBitmap empty;
        Prepare(empty, c);
        return Snapshot(empty);
    }());
}

void ExpectSamePixels(const MapCase& c) {
    SCOPED_TRACE(c.name);
    ForEachMapCode([&] { ExpectSamePixelsBy(c); });
}

} // namespace

// The first float above a whose reference colour differs from a's, for a
// below b of different colours: where the colour steps.
float StepAbove(float a, float b, float lo, float hi, bool colour) {
    const TColor ca = mapreference::RainbowColor(a, lo, hi, colour);
    while (std::nextafter(a, b) != b) {
        const float m = a + (b - a) / 2;
        const float mid = m > a && m < b ? m : std::nextafter(a, b);
        if (mapreference::RainbowColor(mid, lo, hi, colour) == ca) {
            a = mid;
        } else {
            b = mid;
        }
    }
    return b;
}

// The yardstick and the engine both give the colours worked out by hand
// from the rainbow's stops (purple 800080, dark blue 800000, blue FF0000,
// cyan FFFF00, green 00FF00, yellow 00FFFF, red 0000FF, each step one sixth
// of the range, each channel moved by the step's fraction and truncated)
// and from the grey ramp (value * 255.9 / span, truncated), so that a fault
// shared by both cannot pass.
TEST(ColourMapIdentity, RainbowMatchesHandWorkedColours) {
    struct Case {
        const char* name;
        bool colour;
        float lo, hi, value;
        TColor expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"the bottom is purple", true, 0, 6, 0, 0x800080},
        // Half way from purple to dark blue: red falls from 80 to 40.
        {"half a step from purple", true, 0, 6, 0.5f, 0x800040},
        // Blue rises from 80 by half of 7F: 80 + 3F.8, truncated to BF.
        {"half way from dark blue to blue", true, 0, 6, 1.5f, 0xBF0000},
        {"the fourth stop is cyan", true, 0, 6, 3, 0xFFFF00},
        // Red rises from 0 by half of FF: 7F.8, truncated to 7F.
        {"half way from green to yellow", true, 0, 6, 4.5f, 0x00FF7F},
        {"the top is red", true, 0, 6, 6, 0x0000FF},
        {"above the range is white", true, 0, 6, 7, 0xFFFFFF},
        {"below the range is black", true, 0, 6, -1, 0},
        {"no number is black", true, 0, 6, nan, 0},
        {"a range of no width shows nothing", true, 2, 2, 2, 0},
        {"grey: the bottom is black", false, 0, 10, 0, 0},
        // 5 * 255.9 / 10 = 127.95, truncated to 7F.
        {"grey: the middle", false, 0, 10, 5, 0x7F7F7F},
        // 255.9 truncated to FF.
        {"grey: the top is white", false, 0, 10, 10, 0xFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TGraph g;
        g.ColorOutput = c.colour;
        EXPECT_EQ(mapreference::RainbowColor(c.value, c.lo, c.hi, c.colour), c.expected);
        EXPECT_EQ(g.GetRainbowColor(c.value, c.lo, c.hi), c.expected);
    }
}

TEST(ColourMapIdentity, RainbowOfEveryValueClass) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Range {
        const char* name;
        float lo, hi;
    };
    const Range ranges[] = {{"unit", 0, 1},
                            {"decibels", -40, 3.5f},
                            {"wide", -1e30f, 1e30f},
                            {"narrow", 1, 1.0001f},
                            {"reversed", 1, 0},
                            {"empty", 2, 2},
                            {"no number", nan, 1},
                            {"infinite", -inf, inf},
                            {"small", 1e-30f, 3e-30f},
                            {"across zero", -1e-3f, 2e-3f},
                            // Cells per unit beyond the floats, and
                            // distances from the bottom beyond them.
                            {"span of a few tiny floats", 1e-38f, 1.5e-38f},
                            {"nearly every float", -3e38f, 3e38f}};
    for (const Range& r : ranges) {
        for (const bool colour : {true, false}) {
            TGraph g;
            g.ColorOutput = colour;
            const auto expectSame = [&](float v) {
                ASSERT_EQ(g.GetRainbowColor(v, r.lo, r.hi),
                          mapreference::RainbowColor(v, r.lo, r.hi, colour))
                    << r.name << (colour ? " colour " : " grey ") << v;
            };
            // A fine sweep across and beyond the range, and both sides of
            // every step of the colour the sweep passes.
            const double lo = std::isfinite(r.lo) ? r.lo : -1;
            const double hi = std::isfinite(r.hi) ? r.hi : 1;
            const double span = hi - lo != 0 ? hi - lo : 1;
            for (const float v : {nan, inf, -inf, r.lo, r.hi, 0.0f, -0.0f}) {
                expectSame(v);
            }
            float previous = static_cast<float>(lo - span / 30);
            for (int i = -199; i <= 6200 && !::testing::Test::HasFailure(); ++i) {
                const float v = static_cast<float>(lo + span * i / 6000.0);
                expectSame(v);
                if (v > previous && mapreference::RainbowColor(previous, r.lo, r.hi, colour) !=
                                        mapreference::RainbowColor(v, r.lo, r.hi, colour)) {
                    const float step = StepAbove(previous, v, r.lo, r.hi, colour);
                    expectSame(step);
                    expectSame(std::nextafter(step, -inf));
                }
                previous = v;
            }
        }
    }
}

TEST(ColourMapIdentity, TemperatureMapsMatchThePerPixelPaint) {
    const std::vector<MapCase> cases = {
        {"pattern of 37 curves", GT_Temperature, Pattern(37, 73), nullptr},
        {"pattern at 800 x 600", GT_Temperature, Pattern(181, 361), nullptr, 800, 600},
        {"pattern at 32 bits", GT_Temperature, Pattern(19, 37), nullptr, 400, 300, 96, pf32bit},
        {"grey output", GT_Temperature, Pattern(19, 37), [](TGraph& g) { g.ColorOutput = false; }},
        {"curves of their own X", GT_Temperature, OwnX(), nullptr},
        {"values that are no number or infinite", GT_Temperature, Grid(9, 0, 10, 31, 0, 10, Holes),
         nullptr},
        {"range narrower than the data: white above, black below", GT_Temperature,
         Grid(9, 0, 10, 31, 0, 10, Wave), [](TGraph& g) { SetRange(g.YScale, -5, 5); }},
        {"reversed value range", GT_Temperature, Grid(9, 0, 10, 31, 0, 10, Wave),
         [](TGraph& g) { SetRange(g.YScale, 20, -20); }},
        {"value range of no number", GT_Temperature, Grid(9, 0, 10, 31, 0, 10, Wave),
         [](TGraph& g) { SetRange(g.YScale, kNaN, 20); }},
        {"infinite value range", GT_Temperature, Grid(9, 0, 10, 31, 0, 10, Wave),
         [](TGraph& g) { SetRange(g.YScale, -kInf, kInf); }},
        {"empty value range", GT_Temperature, Grid(9, 0, 10, 31, 0, 10, Wave),
         [](TGraph& g) { SetRange(g.YScale, 3, 3); }},
        {"X and levels wider than the data", GT_Temperature, Grid(9, 0, 10, 31, 0, 10, Wave),
         [](TGraph& g) {
             SetRange(g.XScale, -100, 450);
             SetRange(g.ZScale, -30, 120);
         }},
        {"reversed X and levels", GT_Temperature, Grid(9, 0, 10, 31, 0, 10, Wave),
         [](TGraph& g) {
             SetRange(g.XScale, 300, 0);
             SetRange(g.ZScale, 80, 0);
         }},
        {"logarithmic X and levels", GT_Temperature, Grid(9, 1, 12, 31, 1, 10, Wave),
         [](TGraph& g) {
             SetLog(g.XScale, 0, 2.5);
             SetLog(g.ZScale, 0, 2);
         }},
        {"one pixel", GT_Temperature, Grid(9, 0, 10, 31, 0, 10, Wave),
         [](TGraph& g) { g.GraphRect = TRect(50, 40, 51, 41); }},
        {"odd size", GT_Temperature, Grid(9, 0, 10, 31, 0, 10, Wave),
         [](TGraph& g) { g.GraphRect = TRect(13, 7, 13 + 131, 7 + 77); }},
        {"a ramp through every colour, white above and black below", GT_Temperature,
         Grid(2, 0, 90, 2, 0, 300, Ramp), [](TGraph& g) { SetRange(g.YScale, 0.05, 0.95); }, 800,
         600},
        {"a ramp over a range of a few hundred floats", GT_Temperature,
         Grid(2, 0, 90, 2, 0, 300, Ramp), [](TGraph& g) { SetRange(g.YScale, 0.5, 0.50001); }, 800,
         600},
        {"one curve of one point", GT_Temperature, Grid(2, 0, 10, 1, 5, 10, Wave), nullptr},
        {"levels of one point each", GT_Temperature, Grid(5, 0, 10, 1, 5, 10, Wave),
         [](TGraph& g) { SetRange(g.XScale, 0, 10); }},
        {"an origin and a clip on the canvas", GT_Temperature, Pattern(19, 37), nullptr, 400, 300,
         96, pf24bit, POINT{-17, 9}, true},
        {"32 bits with an origin and a clip", GT_Temperature, Pattern(19, 37), nullptr, 400, 300,
         96, pf32bit, POINT{11, -5}, true},
    };
    for (const MapCase& c : cases) {
        ExpectSamePixels(c);
    }
}

TEST(ColourMapIdentity, RadarMapsMatchThePerPixelPaint) {
    const std::vector<MapCase> cases = {
        {"pattern of 37 curves", GT_Radar, Pattern(37, 73), nullptr},
        {"pattern at 800 x 600", GT_Radar, Pattern(181, 361), nullptr, 800, 600},
        {"pattern at 32 bits", GT_Radar, Pattern(19, 37), nullptr, 400, 300, 96, pf32bit},
        {"grey output", GT_Radar, Pattern(19, 37), [](TGraph& g) { g.ColorOutput = false; }},
        {"curves of their own X", GT_Radar, OwnX(), nullptr},
        {"full circle of angles", GT_Radar, Grid(37, -180, 10, 31, 0, 10, Wave), nullptr},
        {"angles beyond a turn", GT_Radar, Grid(9, 0, 10, 31, 0, 10, Wave),
         [](TGraph& g) { SetRange(g.ZScale, 200, 1000); }},
        {"values that are no number or infinite", GT_Radar, Grid(36, 0, 10, 31, 0, 10, Holes),
         nullptr},
        {"range narrower than the data", GT_Radar, Grid(36, 0, 10, 31, 0, 10, Wave),
         [](TGraph& g) { SetRange(g.YScale, -5, 5); }},
        {"value range of no number", GT_Radar, Grid(36, 0, 10, 31, 0, 10, Wave),
         [](TGraph& g) { SetRange(g.YScale, kNaN, 5); }},
        {"reversed radius", GT_Radar, Grid(36, 0, 10, 31, 0, 10, Wave),
         [](TGraph& g) { SetRange(g.XScale, 300, 0); }},
        {"radius beyond the data", GT_Radar, Grid(36, 0, 10, 31, 0, 10, Wave),
         [](TGraph& g) { SetRange(g.XScale, -50, 500); }},
        {"logarithmic radius", GT_Radar, Grid(36, 0, 10, 31, 1, 10, Wave),
         [](TGraph& g) { SetLog(g.XScale, 0, 2.5); }},
        {"one pixel", GT_Radar, Grid(36, 0, 10, 31, 0, 10, Wave),
         [](TGraph& g) { g.ClipRect = TRect(60, 50, 61, 51); }},
        {"two pixels", GT_Radar, Grid(36, 0, 10, 31, 0, 10, Wave),
         [](TGraph& g) { g.ClipRect = TRect(60, 50, 62, 52); }},
        {"odd and not square", GT_Radar, Grid(36, 0, 10, 31, 0, 10, Wave),
         [](TGraph& g) { g.ClipRect = TRect(21, 9, 21 + 97, 9 + 131); }},
        {"an origin and a clip on the canvas", GT_Radar, Pattern(19, 37), nullptr, 400, 300, 96,
         pf24bit, POINT{23, -11}, true},
        {"levels and radii unevenly spaced", GT_Radar,
         Levels({-170, -169, -150, -90, -89.5, 0, 1, 3, 7, 15, 40, 90, 170, 179},
                {0, 0.5, 2, 9, 30, 31, 100, 250, 299, 300}),
         nullptr},
        {"levels and radii repeated", GT_Radar,
         Levels({0, 30, 30, 60, 90, 90, 90, 120, 350}, {0, 10, 10, 20, 150, 150, 300}), nullptr},
        {"descending levels", GT_Radar, Grid(36, 350, -10, 31, 0, 10, Wave), nullptr},
        {"descending radii", GT_Radar, Grid(36, 0, 10, 31, 300, -10, Wave), nullptr},
        {"a ramp through every colour, white above and black below", GT_Radar,
         Grid(2, 0, 359, 2, 0, 300, Ramp), [](TGraph& g) { SetRange(g.YScale, 0.05, 0.95); }, 800,
         600},
        {"two levels", GT_Radar, Grid(2, 20, 200, 31, 0, 10, Wave), nullptr},
        {"levels of one point each", GT_Radar, Grid(36, 0, 10, 1, 5, 10, Wave),
         [](TGraph& g) { SetRange(g.XScale, 0, 10); }},
        {"32 bits with an origin and a clip", GT_Radar, Pattern(19, 37), nullptr, 400, 300, 96,
         pf32bit, POINT{-9, 13}, true},
        // Rows broken by a hole about the centre and a sector without
        // levels: several runs among the data, apart, each cut by the clip.
        {"runs apart in a row", GT_Radar, Grid(30, 20, 10, 31, 2, 10, Wave),
         [](TGraph& g) { SetRange(g.XScale, -40, 340); }},
        {"runs apart in a row, clipped", GT_Radar, Grid(30, 20, 10, 31, 2, 10, Wave),
         [](TGraph& g) { SetRange(g.XScale, -40, 340); }, 400, 300, 96, pf24bit, POINT{17, 5},
         true},
        {"runs apart in a row, clipped, at 32 bits", GT_Radar, Grid(30, 20, 10, 31, 2, 10, Wave),
         [](TGraph& g) { SetRange(g.XScale, -40, 340); }, 400, 300, 96, pf32bit, POINT{-13, 7},
         true},
    };
    for (const MapCase& c : cases) {
        ExpectSamePixels(c);
    }
}

// Where the pixels of a radar map lie among the data is kept from one paint
// to the next: maps painted one after another, each differing from the one
// before in one thing only, all match the per-pixel paint.
TEST(ColourMapIdentity, RadarMapsInTurnMatchThePerPixelPaint) {
    std::vector<double> levels;
    for (int i = 0; i < 36; ++i) {
        levels.push_back(i * 10.0);
    }
    std::vector<double> radii;
    for (int j = 0; j < 31; ++j) {
        radii.push_back(j * 10.0);
    }
    std::vector<double> movedLevel = levels;
    movedLevel[7] = 70.25;
    std::vector<double> movedRadius = radii;
    movedRadius[9] = 90.5;
    const TXYZArray holes = Grid(36, 0, 10, 31, 0, 10, Holes);
    const std::vector<MapCase> cases = {
        {"first map", GT_Radar, Levels(levels, radii), nullptr},
        {"other values", GT_Radar, holes, nullptr},
        {"the first again", GT_Radar, Levels(levels, radii), nullptr},
        {"one level moved", GT_Radar, Levels(movedLevel, radii), nullptr},
        {"one radius moved", GT_Radar, Levels(levels, movedRadius), nullptr},
        {"one level fewer", GT_Radar,
         Levels(std::vector<double>(levels.begin(), levels.end() - 1), radii), nullptr},
        {"other range of levels", GT_Radar, Levels(levels, radii),
         [](TGraph& g) { SetRange(g.ZScale, -10, 340); }},
        {"other radius scale", GT_Radar, Levels(levels, radii),
         [](TGraph& g) { SetRange(g.XScale, 0, 310); }},
        {"logarithmic radius scale", GT_Radar, Levels(levels, radii),
         [](TGraph& g) { SetLog(g.XScale, 0, 2.5); }},
        {"smaller disc", GT_Radar, Levels(levels, radii),
         [](TGraph& g) { g.ClipRect = TRect(40, 30, 40 + 151, 30 + 151); }},
        {"the first once more", GT_Radar, Levels(levels, radii), nullptr},
    };
    for (const MapCase& c : cases) {
        ExpectSamePixels(c);
    }
}

namespace {

// A whole paint of the map, labels, colour bar and axes included, gives the
// same pixels on a canvas the map writes straight into and on one whose clip
// has a hole, where the map goes through a picture copied onto the canvas:
// the area under it is painted as it always was there, white. The hole's
// one pixel is left out of the comparison.
void ExpectSameWholePaintBy(const MapCase& c) {
    TBitmap straight;
    TBitmap copied;
    Prepare(straight, c);
    Prepare(copied, c);
    // The hole: the first pixel the clip shows.
    HDC hole = copied.GetCanvas()->GetHandle();
    RECT box{};
    ASSERT_EQ(GetClipBox(hole, &box), SIMPLEREGION);
    ExcludeClipRect(hole, box.Left, box.Top, box.Left + 1, box.Top + 1);
    const int holeX = box.Left + c.origin.x;
    const int holeY = box.Top + c.origin.y;
    ASSERT_EQ(GetClipBox(straight.GetCanvas()->GetHandle(), &box), SIMPLEREGION);
    ASSERT_EQ(GetClipBox(hole, &box), COMPLEXREGION);
    for (TBitmap* bmp : {&straight, &copied}) {
        TGraph g;
        g.SetTitle("Map");
        g.Plot(c.data);
        g.SetGraphType(c.type);
        if (c.adjust) {
            c.adjust(g);
        }
        g.Paint(bmp->GetCanvas(), TRect(0, 0, c.width, c.height), c.dpi, true);
    }
    const std::size_t bytes = c.format == pf24bit ? 3 : 4;
    std::memcpy(static_cast<unsigned char*>(straight.GetScanLine(holeY)) + holeX * bytes,
                static_cast<unsigned char*>(copied.GetScanLine(holeY)) + holeX * bytes, bytes);
    EXPECT_EQ(FirstDifference(straight, copied), "");
}

void ExpectSameWholePaint(const MapCase& c) {
    SCOPED_TRACE(c.name);
    ForEachMapCode([&] { ExpectSameWholePaintBy(c); });
}

} // namespace

TEST(ColourMapIdentity, WholePaintsMatchTheirPaintThroughAPicture) {
    const auto scales = [](double x0, double x1, double z0, double z1) {
        return [=](TGraph& g) {
            SetRange(g.XScale, x0, x1);
            SetRange(g.ZScale, z0, z1);
        };
    };
    std::vector<MapCase> cases;
    for (const TGraphType type : {GT_Temperature, GT_Radar}) {
        const std::vector<MapCase> each = {
            {"pattern at 800 x 600", type, Pattern(181, 361), nullptr, 800, 600},
            {"pattern at 32 bits", type, Pattern(19, 37), nullptr, 400, 300, 96, pf32bit},
            {"thick lines at 288 dpi", type, Pattern(37, 73), nullptr, 900, 700, 288},
            {"odd size at 120 dpi", type, Pattern(19, 37), nullptr, 333, 211, 120},
            {"too small for a map", type, Pattern(19, 37), nullptr, 90, 70},
            {"values that are no number or infinite", type, Grid(36, 0, 10, 31, 0, 10, Holes),
             nullptr},
            {"value range of no number: all black", type, Grid(36, 0, 10, 31, 0, 10, Wave),
             [](TGraph& g) { SetRange(g.YScale, kNaN, 5); }},
            {"X and levels wider than the data", type, Grid(36, 0, 10, 31, 0, 10, Wave),
             scales(-100, 450, -30, 400)},
            {"reversed X and levels", type, Grid(36, 0, 10, 31, 0, 10, Wave),
             scales(300, 0, 350, 0)},
            {"data apart from both ends of X and levels", type, Grid(30, 20, 10, 31, 2, 10, Wave),
             scales(-40, 340, -10, 350)},
            {"logarithmic X and levels", type, Grid(36, 1, 10, 31, 1, 10, Wave),
             [](TGraph& g) {
                 SetLog(g.XScale, 0, 2.5);
                 SetLog(g.ZScale, 0, 2.6);
             }},
            {"curves of their own X", type, OwnX(), nullptr},
            {"degenerate X scale: no map", type, Grid(9, 0, 10, 31, 0, 10, Wave),
             scales(5, 5, 0, 80)},
            {"one curve: no map", type, Grid(1, 0, 10, 31, 0, 10, Wave), nullptr},
            {"an origin and a clip", type, Pattern(19, 37), nullptr, 400, 300, 96, pf24bit,
             POINT{-17, 9}, true},
            {"32 bits with an origin and a clip", type, Pattern(19, 37), nullptr, 400, 300, 96,
             pf32bit, POINT{11, -5}, true},
            {"an origin that pushes the map partly off the bitmap", type, Pattern(19, 37), nullptr,
             400, 300, 96, pf24bit, POINT{-150, 120}},
        };
        cases.insert(cases.end(), each.begin(), each.end());
    }
    for (const MapCase& c : cases) {
        ExpectSameWholePaint(c);
    }
}

// The radar map paints no white disc under a map that covers it: that rests
// on the inside of an ellipse of a one-pixel outline lying within the map's
// disc, whose pixels (u, w) about the ellipse's box centre have u * u + w * w
// no greater than the square of the radius. Every radius up to 160 and a few
// larger, at a centre near the bitmap's corner so that the clip cuts them.
TEST(ColourMapIdentity, EllipseInsideLiesInTheRadarDisc) {
    std::vector<int> radii;
    for (int r = 1; r <= 160; ++r) {
        radii.push_back(r);
    }
    for (const int r : {211, 256, 333, 500, 999}) {
        radii.push_back(r);
    }
    for (const int r : radii) {
        for (const bool cut : {false, true}) {
            SCOPED_TRACE(std::to_string(r) + (cut ? " cut by the clip" : ""));
            const int side = 2 * r + 3;
            TBitmap bmp;
            MakeBitmap(bmp, side, side, pf24bit);
            TCanvas* canvas = bmp.GetCanvas();
            canvas->GetBrush()->SetColor(clBlack);
            canvas->FillRect(TRect(0, 0, side, side));
            // The centre at (c, c), or at the bitmap's top-left corner.
            const int c = cut ? 0 : r + 1;
            canvas->GetPen()->SetColor(clBlack);
            canvas->GetPen()->SetWidth(1);
            canvas->GetBrush()->SetColor(clWhite);
            canvas->Ellipse(c - r, c - r, c + r, c + r);
            int inside = 0;
            for (int y = 0; y < side; ++y) {
                const auto* row = static_cast<const unsigned char*>(bmp.GetScanLine(y));
                for (int x = 0; x < side; ++x) {
                    if (row[3 * x] == 0) {
                        continue;
                    }
                    ++inside;
                    const long long u = x - c;
                    const long long w = y - c;
                    ASSERT_LE(u * u + w * w, static_cast<long long>(r) * r)
                        << "pixel (" << x << ", " << y << ")";
                }
            }
            // The brush painted: the check saw the ellipse's inside.
            if (r > 1) {
                EXPECT_GT(inside, 0);
            }
        }
    }
}
