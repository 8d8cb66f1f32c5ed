// Mouse operations and the readout, in the geometry of the last paint. Each
// does nothing (or answers false) before a paint, for a type it does not
// serve, when a divisor it needs is 0, or when it would store a value that
// is no finite number.

#include "Graph.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Turns mouse movements into new axis ranges, view angles and positions, and turns a pixel back
// into data values. The range operations scale a pixel distance by the axis span over the plot
// size, build a TRangeChange per axis and hand them to Apply, which writes all of them or none.
// The 3D operations change the centre, aspect, magnification or rotation directly, as fractions of
// the plot box or of Radius. The two lookups at the end read the scales and plotted data without
// changing them. All of this relies on GraphRect, Radius and the computed scale ends being up to
// date.
constexpr double kPi = 3.14159265358979323846;

// The extent of an axis in the unit that is linear in pixels: decades on a log axis, data units
// otherwise. An axis from 1 to 1000 spans 3 when logarithmic and 999 when linear.
double Span(const TGraphAxisScale& s) {
    return s.Log ? s.LogMax - s.LogMin : s.ScaleMax - s.ScaleMin;
}

// A copy of the scale's header with the automatic ends off and the user
// ends set, written back; false (and nothing written) when not finite.
bool SetUserRange(TGraphAxisScale& s, double userMin, double userMax) {
    if (!std::isfinite(userMin) || !std::isfinite(userMax)) {
        return false;
    }
    TGraphAxisScaleHeader h = s.GetHeader();
    h.AutoMax = false;
    h.AutoMin = false;
    h.UserMin = userMin;
    h.UserMax = userMax;
    s.SetHeader(h);
    return true;
}

// A bound moved by d: added on a linear axis, a factor 10^d on a log axis.
double Shifted(const TGraphAxisScale& s, double bound, double d) {
    if (!s.Log) {
        return bound + d;
    }
    // Written as a negated comparison so that NaN is caught along with zero and negative bounds.
    // The NaN returned here makes Change clear its ok flag, and Apply then refuses the whole
    // operation.
    if (!(bound > 0)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    // A bound of 100 moved by -0.5 becomes 10^1.5, about 31.6.
    return std::pow(10.0, std::log10(bound) + d);
}

// The change of both ends of a scale: computes both before writing either,
// so that an operation changes both scales or neither.
struct TRangeChange {
    // Points at the graph's own scale and does not own it; min and max are the finished new
    // bounds, not offsets.
    TGraphAxisScale* s;
    double min;
    double max;
    bool ok;
};

// The bound a drag moves is the asked-for one, not the computed one: the
// computed ends are rounded outwards to the tick step, so moving them would
// widen the range a little at every mouse event of a drag. A log axis
// shows a bound that is no positive number from its computed end instead.
double UserBound(const TGraphAxisScale& s, double user, double computed) {
    return s.Log && !(user > 0) ? computed : user;
}

// Works out the new ends without touching the scale. The offsets are tested as well as the
// results, so an unusable drag distance is caught here.
TRangeChange Change(TGraphAxisScale& s, double dMin, double dMax) {
    const double mn = Shifted(s, UserBound(s, s.UserMin, s.ScaleMin), dMin);
    const double mx = Shifted(s, UserBound(s, s.UserMax, s.ScaleMax), dMax);
    return {&s, mn, mx,
            std::isfinite(dMin) && std::isfinite(dMax) && std::isfinite(mn) && std::isfinite(mx)};
}

// Two passes: the first must see every change before the second writes any, otherwise a bad
// vertical range would leave the horizontal one already moved.
bool Apply(std::initializer_list<TRangeChange> changes) {
    for (const TRangeChange& c : changes) {
        if (!c.ok) {
            return false;
        }
    }
    for (const TRangeChange& c : changes) {
        SetUserRange(*c.s, c.min, c.max);
    }
    return true;
}

// A test for divisors and spans. Negative values pass, so a scale running backwards can still be
// dragged.
bool Usable(double v) {
    return std::isfinite(v) && v != 0;
}

} // namespace

void TGraph::Pan(int dx, int dy, bool z) {
    if (!GraphValid || ActualGraphType == GT_Polar || ActualGraphType == GT_Radar) {
        return;
    }
    const double w = GraphRect.Right - GraphRect.Left;
    const double g = GraphRect.Top - GraphRect.Bottom;
    TGraphAxisScale& h = z ? ZScale : XScale;
    if (w == 0 || g == 0 || !Usable(Span(h)) || !Usable(Span(YScale))) {
        return;
    }
    // Top minus bottom is negative, which turns the downward pixel axis into the upward data axis.
    // With a span of 10 on 500 pixels, dragging right by 50 gives dh = 1, and a range of 0 to 10
    // becomes -1 to 9, so the data follow the mouse.
    const double dh = dx * Span(h) / w;
    const double dv = dy * Span(YScale) / g;
    Apply({Change(h, -dh, -dh), Change(YScale, -dv, -dv)});
}

void TGraph::Zoom(int dx, int dy, bool z) {
    if (!GraphValid) {
        return;
    }
    const double w = GraphRect.Right - GraphRect.Left;
    const double g = GraphRect.Top - GraphRect.Bottom;
    if (w == 0 || g == 0) {
        return;
    }
    if (ActualGraphType == GT_Polar || ActualGraphType == GT_Radar) {
        // The radius scale, linearly whatever its log flag.
        const double span = YScale.ScaleMax - YScale.ScaleMin;
        if (!Usable(span)) {
            return;
        }
        // Here the two directions act on different ends: dx moves the inner bound and dy the outer
        // one. Because g is negative, dragging up lowers the outer bound.
        SetUserRange(YScale, YScale.UserMin + dx * span / w, YScale.UserMax - dy * span / g);
        return;
    }
    TGraphAxisScale& h = z ? ZScale : XScale;
    if (!Usable(Span(h)) || !Usable(Span(YScale))) {
        return;
    }
    const double dh = dx * Span(h) / w;
    const double dv = dy * Span(YScale) / g;
    // Opposite signs move the ends towards each other: a span of 10 on 500 pixels and dx = 50 turn
    // 0 to 10 into 1 to 9. Dragging left, or down for the vertical axis, widens the range.
    Apply({Change(h, dh, -dh), Change(YScale, dv, -dv)});
}

void TGraph::ZoomEnd(int dx, int dy, bool z, bool lower) {
    if (!GraphValid) {
        return;
    }
    const double w = GraphRect.Right - GraphRect.Left;
    const double g = GraphRect.Top - GraphRect.Bottom;
    if (w == 0 || g == 0) {
        return;
    }
    if (ActualGraphType == GT_Polar) {
        const double span = YScale.ScaleMax - YScale.ScaleMin;
        if (!Usable(span)) {
            return;
        }
        // One radius scale takes both directions, so their mean is used. With a span of 20 on a
        // 400 by 400 plot, 40 pixels right and 40 up give (2 + 2) * 0.5 = 2.
        const double d = (dx * span / w + dy * span / g) * 0.5;
        if (lower) {
            SetUserRange(YScale, YScale.UserMin + d, YScale.UserMax);
        } else {
            SetUserRange(YScale, YScale.UserMin, YScale.UserMax - d);
        }
        return;
    }
    TGraphAxisScale& h = z ? ZScale : XScale;
    if (!Usable(Span(h)) || !Usable(Span(YScale))) {
        return;
    }
    const double dh = dx * Span(h) / w;
    const double dv = dy * Span(YScale) / g;
    // The end that stays gets an offset of 0 but is still written back as a user bound, since
    // SetUserRange switches off both automatic ends.
    if (lower) {
        Apply({Change(h, dh, 0), Change(YScale, dv, 0)});
    } else {
        Apply({Change(h, 0, -dh), Change(YScale, 0, -dv)});
    }
}

void TGraph::Pan3D(int dx, int dy) {
    if (!GraphValid || (ActualGraphType != GT_Cartesian3D && ActualGraphType != GT_Spherical)) {
        return;
    }
    const double w = GraphRect.Right - GraphRect.Left;
    const double g = GraphRect.Top - GraphRect.Bottom;
    if (w == 0 || g == 0) {
        return;
    }
    // The centre moves by a fraction of the plot box: 50 pixels on a width of 500 add 0.1. Both
    // coordinates are checked before either is stored.
    const double x = CenterX + dx / w;
    const double y = CenterY - dy / g;
    if (std::isfinite(x) && std::isfinite(y)) {
        CenterX = x;
        CenterY = y;
    }
}

void TGraph::Pan3DIcon(int dx, int dy) {
    if (!GraphValid || ActualGraphType != GT_Spherical) {
        return;
    }
    const double w = GraphRect.Right - GraphRect.Left;
    const double g = GraphRect.Top - GraphRect.Bottom;
    if (w == 0 || g == 0) {
        return;
    }
    const double x = FSurface.InsetX + dx / w;
    const double y = FSurface.InsetY - dy / g;
    if (std::isfinite(x) && std::isfinite(y)) {
        FSurface.InsetX = x;
        FSurface.InsetY = y;
    }
}

void TGraph::Aspect3D(int dx, int dy) {
    if (!GraphValid || (ActualGraphType != GT_Cartesian3D && ActualGraphType != GT_Spherical) ||
        Radius == 0) {
        return;
    }
    const double a = Aspect;
    // The change is proportional to the present value, and both directions add up: at Radius 200,
    // dx = 20 with dy = 0 asks for 1.1 times the aspect, while dx = 20 with dy = -20 leaves it as
    // it is.
    SetAspect(static_cast<float>(a + a * dx / Radius + a * dy / Radius));
}

void TGraph::Zoom3D(int dx, int dy) {
    if (!GraphValid || (ActualGraphType != GT_Cartesian3D && ActualGraphType != GT_Spherical) ||
        Radius == 0) {
        return;
    }
    const double m = Magnification;
    SetMagnification(static_cast<float>(m + m * dx / Radius + m * dy / Radius));
}

void TGraph::Zoom3DIcon(int dx, int dy) {
    if (!GraphValid || ActualGraphType != GT_Spherical || Radius == 0) {
        return;
    }
    const double size =
        FSurface.InsetSize + static_cast<double>(dx) / Radius + static_cast<double>(dy) / Radius;
    if (std::isfinite(size)) {
        // The floor of 0.01 keeps a long inward drag from bringing the size to zero or below.
        // Unlike Zoom3D, the step is added and does not depend on the present size.
        FSurface.InsetSize = std::max(size, 0.01);
    }
}

void TGraph::Rotate3D(int dx, int dy) {
    if (!GraphValid || Radius == 0) {
        return;
    }
    if (ActualGraphType == GT_Cartesian3D) {
        // Here the angles lead and the matrix is rebuilt from them; the spherical branch works the
        // other way round, from matrix to angles.
        Azimuth = static_cast<float>(Azimuth + -2.0 * dx / Radius);
        Elevation = static_cast<float>(Elevation + -2.0 * dy / Radius);
        UpdateRotationMatrix();
    } else if (ActualGraphType == GT_Spherical) {
        const double p = 2.0 * dx / Radius;
        const double q = -2.0 * dy / Radius;
        const double cp = std::cos(p), sp = std::sin(p), cq = std::cos(q), sq = std::sin(q);
        // A turn by p about the second axis followed by one by q about the first, in radians: dx =
        // 100 at Radius 200 gives p = 1. It multiplies ViewMatrix from the left, so the turn is
        // relative to the present view.
        const double r[9] = {cp, 0, sp, -sp * sq, cq, cp * sq, -sp * cq, -sq, cp * cq};
        double out[9];
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                out[3 * i + j] = r[3 * i] * ViewMatrix[j] + r[3 * i + 1] * ViewMatrix[3 + j] +
                                 r[3 * i + 2] * ViewMatrix[6 + j];
            }
        }
        // Copied back after the full product is ready, because each row of the result reads all
        // three rows of the old matrix.
        for (int i = 0; i < 9; ++i) {
            ViewMatrix[i] = static_cast<float>(out[i]);
        }
        AnglesFromMatrix();
    }
}

bool TGraph::IsInGraph(int x, int y) const {
    if (ActualGraphType == GT_Polar || ActualGraphType == GT_Radar) {
        // Squares soon leave the range of int: an offset of 50000 gives 2.5e9. Points exactly on
        // the circle count as inside.
        const long long ddx = static_cast<long long>(x) - CenterXPixel;
        const long long ddy = static_cast<long long>(y) - CenterYPixel;
        const long long r = Radius;
        return ddx * ddx + ddy * ddy <= r * r;
    }
    return GraphRect.Left <= x && x <= GraphRect.Right && GraphRect.Top <= y &&
           y <= GraphRect.Bottom;
}

bool TGraph::ReadGraphPoint(int x, int y, double& xValue, double& yValue, bool& colourFound,
                            TCanvas* canvas) {
    colourFound = false;
    if (!GraphValid || !IsInGraph(x, y)) {
        return false;
    }
    TColor colour = 0;
    if (canvas != nullptr) {
        static const int offsets[9][2] = {{0, 0},  {0, 1},  {0, -1}, {1, 0},  {1, 1},
                                          {1, -1}, {-1, 0}, {-1, 1}, {-1, -1}};
        // The pixel itself comes first, then its eight neighbours, so a thin line can be missed by
        // one pixel. Black, white and -1 do not count as a trace colour.
        for (const auto& o : offsets) {
            const TColor c = canvas->GetPixel(x + o[0], y + o[1]);
            if (c != 0 && c != -1 && c != 0xFFFFFF) {
                colourFound = true;
                colour = c;
                break;
            }
        }
    }
    switch (ActualGraphType) {
    case GT_Polar: {
        const double ddx = static_cast<double>(x) - CenterXPixel;
        const double ddy = static_cast<double>(y) - CenterYPixel;
        const TGraphAxisScale& s = YScale;
        if (Radius == 0) {
            return false;
        }
        // The centre has no direction, so it reads as angle 0 and the inner end of the scale.
        if (ddx == 0 && ddy == 0) {
            xValue = 0;
            yValue = s.ScaleMin;
            return true;
        }
        // The inverse of the painter's mapping, its turn and its log radius
        // included.
        double angle = std::atan2(-ddx, -ddy) * 180 / kPi;
        if (RotatePolarZero) {
            angle += 90;
        }
        angle = std::fmod(angle, 360.0);
        if (angle < 0) {
            angle += 360;
        }
        const double d = std::sqrt(ddx * ddx + ddy * ddy);
        double v;
        if (s.Log) {
            v = std::pow(10.0, s.LogMin + d * (s.LogMax - s.LogMin) / Radius);
        } else {
            v = s.ScaleMin + d * (s.ScaleMax - s.ScaleMin) / Radius;
        }
        if (!std::isfinite(v)) {
            return false;
        }
        xValue = angle;
        yValue = v;
        return true;
    }
    case GT_Cartesian3D:
    case GT_Spherical:
    case GT_Temperature:
    case GT_Radar:
        // These types have no inverse from position to value, so the reading comes from the colour
        // alone; without a canvas the answer is false.
        if (!colourFound) {
            return false;
        }
        yValue = GetRainbowValue(colour, static_cast<float>(YScale.ScaleMin),
                                 static_cast<float>(YScale.ScaleMax));
        xValue = 0;
        return true;
    default: {
        const double w = GraphRect.Right - GraphRect.Left;
        const double g = GraphRect.Top - GraphRect.Bottom;
        if (w == 0 || g == 0) {
            return false;
        }
        const double ddx = static_cast<double>(x) - GraphRect.Left;
        // Measured up from the bottom edge, so both ddy and g are negative and their ratio is
        // positive: top 100, bottom 500 and y = 200 give -300 / -400 = 0.75, or 7.5 on a scale of
        // 0 to 10.
        const double ddy = static_cast<double>(y) - GraphRect.Bottom;
        const TGraphAxisScale& xs = XScale;
        const TGraphAxisScale& ys = YScale;
        const double xv = xs.Log ? std::pow(10.0, xs.LogMin + ddx * (xs.LogMax - xs.LogMin) / w)
                                 : xs.ScaleMin + ddx * (xs.ScaleMax - xs.ScaleMin) / w;
        const double yv = ys.Log ? std::pow(10.0, ys.LogMin + ddy * (ys.LogMax - ys.LogMin) / g)
                                 : ys.ScaleMin + ddy * (ys.ScaleMax - ys.ScaleMin) / g;
        if (!std::isfinite(xv) || !std::isfinite(yv)) {
            return false;
        }
        xValue = xv;
        yValue = yv;
        return true;
    }
    }
}

bool TGraph::FindClosestTracePoint(double x, double y, double tolerance, int& trace, double& value,
                                   AnsiString& name) {
    double best = std::numeric_limits<double>::infinity();
    int bestTrace = -1;
    AnsiString bestName;
    int k = 0;
    const TXYZFillType fill = XScale.Log ? FT_Logarithmic : FT_Linear;
    CRecurseXYZArrayC(
        FPlotted,
        [&](const TXYZArray& leaf, void*) {
            if (leaf.size() == 0) {
                return true;
            }
            const TTraceInfo info = TraceAt(k);
            if (!info.IsHidden()) {
                double v = 0;
                const int code = leaf.Interpolate(x, v, fill);
                // The first usable value beats the infinite start, and the strict comparison keeps
                // the earlier trace on a tie.
                if ((code == 0 || code == 1) && std::fabs(v - y) < std::fabs(best - y)) {
                    best = v;
                    bestTrace = k;
                    bestName = info.GetName();
                }
            }
            // Hidden traces are counted as well, so that k stays the index TraceAt expects.
            ++k;
            return true;
        },
        nullptr);
    // The results are written even when the answer is false: -1, infinity and an empty name if
    // nothing matched, or the nearest trace if it lies beyond the tolerance.
    trace = bestTrace;
    value = best;
    name = bestName;
    if (bestTrace < 0) {
        return false;
    }
    const double span = YScale.ScaleMax - YScale.ScaleMin;
    // The tolerance is a fraction of the vertical range: 0.02 on a span of 10 accepts a distance
    // of up to 0.2.
    return span != 0 && std::fabs(best - y) / std::fabs(span) <= tolerance;
}
