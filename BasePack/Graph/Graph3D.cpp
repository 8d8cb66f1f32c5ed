// The 3-D views: the regular grid prepared from the plotted array, its
// resampling to the grid step, the view rotation and projection, the
// animation step, and the surface painters with their depth sort.

#include "Graph.h"
#include "GraphPaintSupport.h"

#include "platform/gui/GdiExtra.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

using namespace GraphPaint;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kDegree = kPi / 180;

// Largest spherical grid the preparation makes: a 0.36 degree grid of a
// whole sphere would hold 10^6 points already.
constexpr double kMaxSphericalPoints = 1000000;

using TMatrix = double[9];

void Multiply(const double a[9], const double b[9], double out[9]) {
    double r[9];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            r[3 * i + j] = a[3 * i] * b[j] + a[3 * i + 1] * b[3 + j] + a[3 * i + 2] * b[6 + j];
        }
    }
    std::memcpy(out, r, sizeof r);
}

// The screen rotation: a turn about the screen axes, in radians.
void ScreenRotation(double p, double q, double m[9]) {
    const double cp = std::cos(p), sp = std::sin(p), cq = std::cos(q), sq = std::sin(q);
    const double r[9] = {cp, 0, sp, -sp * sq, cq, cp * sq, -sp * cq, -sq, cp * cq};
    std::memcpy(m, r, sizeof r);
}

// The sweep rotation of a positioner: horizontal h and vertical v, radians.
void SweepRotation(double h, double v, double m[9]) {
    const double ch = std::cos(h), sh = std::sin(h), cv = std::cos(-v), sv = std::sin(-v);
    const double r[9] = {ch * cv, sh * cv, sv, -sh, ch, 0, -sv * ch, -sv * sh, cv};
    std::memcpy(m, r, sizeof r);
}

void Load(const float in[9], double out[9]) {
    for (int i = 0; i < 9; ++i) {
        out[i] = in[i];
    }
}

void Store(const double in[9], float out[9]) {
    for (int i = 0; i < 9; ++i) {
        out[i] = static_cast<float>(in[i]);
    }
}

bool FinitePair(double a, double b) {
    return std::isfinite(a) && std::isfinite(b);
}

// A one-axis array of n values from first to last.
TXYZArray Template(unsigned int n, double first, double last) {
    TXYZArray t;
    t.reserve(n);
    for (unsigned int i = 0; i < n; ++i) {
        t.push_back(0.0);
    }
    t.X.Fill(first, last, FT_Linear);
    return t;
}

bool Aligned(int code) {
    return code <= 2;
}

// Brings one spherical span (whole degrees) to multiples of the grid step:
// the template of the resampled angles, in radians, its ends the span's own.
TXYZArray SpanTemplate(int start, int end, int step) {
    const double g = step;
    double hi = std::round(end / g) * g;
    if (hi < end) {
        hi += g;
    }
    double lo = std::round(start / g) * g;
    if (lo > start) {
        lo -= g;
    }
    const long m = std::lround((hi - lo) / g);
    TXYZArray t = Template(static_cast<unsigned int>(m + 1), lo * kDegree, hi * kDegree);
    t.X[0] = start * kDegree;
    t.X[static_cast<unsigned int>(m)] = end * kDegree;
    return t;
}

} // namespace

// ---------------------------------------------------------------------------
// Rotation

void TGraph::UpdateRotationMatrix() {
    if (ActualGraphType == GT_Cartesian3D) {
        double a = std::fmod(static_cast<double>(Azimuth), kTwoPi);
        if (a < 0) {
            a += kTwoPi;
        }
        Azimuth = static_cast<float>(a);
        if (Elevation < 0) {
            Elevation = 0;
        } else if (Elevation > kPi) {
            Elevation = static_cast<float>(kPi);
        }
    }
    const double a = std::cos(Azimuth), b = std::sin(Azimuth);
    const double c = std::cos(Elevation), d = std::sin(Elevation);
    const double e = std::cos(Roll), f = std::sin(Roll);
    double m[9];
    if (ActualGraphType != GT_Spherical) {
        const double r[9] = {a, b, 0, -b * c, a * c, d, b * d, -a * d, c};
        std::memcpy(m, r, sizeof r);
    } else {
        const std::array<double, 9> r = EulerRotation(a, b, c, d, e, f);
        std::memcpy(m, r.data(), sizeof m);
    }
    Store(m, ViewMatrix);
}

void TGraph::AnglesFromMatrix() {
    const double m0 = ViewMatrix[0], m1 = ViewMatrix[1], m4 = ViewMatrix[4];
    const double m6 = ViewMatrix[6], m7 = ViewMatrix[7], m8 = ViewMatrix[8];
    const double l = std::sqrt(m1 * m1 + m4 * m4);
    Elevation = -m7 == 0 ? 0.0f : static_cast<float>(std::atan2(-m7, l));
    if (l == 0) {
        Roll = 0;
        Azimuth = m1 == 0 ? 0.0f : static_cast<float>(std::atan2(m1, m0));
    } else {
        Azimuth = m1 / l == 0 ? 0.0f : static_cast<float>(std::atan2(m1 / l, m4 / l));
        Roll = -m6 / l == 0 ? 0.0f : static_cast<float>(std::atan2(-m6 / l, m8 / l));
    }
}

void TGraph::Set3DScale(float azimuth, float elevation, float roll, float aspect,
                        float magnification) {
    Azimuth = SaneAngle(azimuth);
    Elevation = SaneAngle(elevation);
    Roll = SaneAngle(roll);
    SetAspect(aspect);
    SetMagnification(magnification);
    UpdateRotationMatrix();
}

TVertex TGraph::RotateVertex(const TVertex& v) const {
    const float* m = ViewMatrix;
    TVertex r;
    r.x = m[0] * v.x + m[1] * v.y + m[2] * v.z;
    r.y = m[3] * v.x + m[4] * v.y + m[5] * v.z;
    r.z = m[6] * v.x + m[7] * v.y + m[8] * v.z;
    r.Valid = v.Valid;
    return r;
}

TPoint TGraph::ProjectVertex(const TVertex& v) const {
    const double s = ProjectionScale / (static_cast<double>(Aspect) - v.z);
    return TPoint(ClampPixel(CenterXPixel + s * v.x), ClampPixel(CenterYPixel - s * v.y));
}

void TGraph::Sort3dElements(T3DElements& v, int lo, int hi) {
    // The partition of the quicksort; the loop takes the larger part so
    // that the recursion, into the smaller one, stays shallow.
    while (lo < hi) {
        const float pivot = v[static_cast<std::size_t>((lo + hi) / 2)].Depth;
        int i = lo;
        int j = hi;
        while (i < j) {
            while (i < hi && v[static_cast<std::size_t>(i)].Depth < pivot) {
                ++i;
            }
            while (lo < j && v[static_cast<std::size_t>(j)].Depth > pivot) {
                --j;
            }
            if (i <= j) {
                std::swap(v[static_cast<std::size_t>(i)], v[static_cast<std::size_t>(j)]);
                ++i;
                --j;
            }
        }
        if (j - lo < hi - i) {
            if (lo < j) {
                Sort3dElements(v, lo, j);
            }
            lo = i;
        } else {
            if (i < hi) {
                Sort3dElements(v, i, hi);
            }
            hi = j;
        }
    }
}

// ---------------------------------------------------------------------------
// Animation

void TGraph::AnimateRotationStep() {
    if (!GraphValid) {
        return;
    }
    if (ActualGraphType == GT_Cartesian3D) {
        Azimuth = static_cast<float>(Azimuth - AnimationAzimuthStep * kDegree);
        Elevation = static_cast<float>(Elevation - AnimationElevationStep * kDegree);
        Azimuth = SaneAngle(Azimuth);
        Elevation = SaneAngle(Elevation);
        UpdateRotationMatrix();
    } else if (ActualGraphType == GT_Spherical) {
        const float hs = AnimationAzimuthStep;
        const float vs = AnimationElevationStep;
        double m[9];
        if (AnimationMode == 2 || AnimationMode == 3) {
            if (LastAnimationMode != AnimationMode) {
                VerticalSweep = 0;
                HorizontalSweep = 0;
                AnimationState = 0;
                PauseCounter = 10;
                std::memcpy(SavedViewMatrix, ViewMatrix, sizeof ViewMatrix);
            } else if (AnimationMode == 2) {
                switch (AnimationState) {
                case 0:
                    VerticalSweep = hs;
                    AnimationState = 1;
                    break;
                case 1:
                    if (HorizontalSweep < 360 - hs) {
                        HorizontalSweep += hs;
                    } else {
                        VerticalSweep += hs;
                        AnimationState = VerticalSweep >= 180 ? 6 : 2;
                    }
                    break;
                case 2:
                    if (HorizontalSweep > 0) {
                        HorizontalSweep -= hs;
                    } else {
                        VerticalSweep += hs;
                        AnimationState = VerticalSweep >= 180 ? 6 : 1;
                    }
                    break;
                default:
                    VerticalSweep = 0;
                    HorizontalSweep = 0;
                    AnimationState = 0;
                    break;
                }
            } else if (PauseCounter > 0 && (AnimationState <= 2 || AnimationState == 6)) {
                --PauseCounter;
            } else {
                switch (AnimationState) {
                case 0:
                    TargetAngle = hs;
                    VerticalSweep = vs;
                    AnimationState = 3;
                    break;
                case 1:
                    if (HorizontalSweep < 360 - hs) {
                        HorizontalSweep += vs;
                        if (HorizontalSweep >= TargetAngle) {
                            HorizontalSweep = TargetAngle;
                            TargetAngle += hs;
                            PauseCounter = 10;
                        }
                    } else {
                        TargetAngle = VerticalSweep + hs;
                        VerticalSweep += vs;
                        AnimationState = TargetAngle < 180 ? 4 : 5;
                    }
                    break;
                case 2:
                    if (HorizontalSweep > 0) {
                        HorizontalSweep -= vs;
                        if (HorizontalSweep <= TargetAngle) {
                            HorizontalSweep = TargetAngle;
                            TargetAngle -= hs;
                            PauseCounter = 10;
                        }
                    } else {
                        HorizontalSweep = 0;
                        TargetAngle = VerticalSweep + hs;
                        VerticalSweep += vs;
                        AnimationState = TargetAngle < 180 ? 3 : 5;
                    }
                    break;
                case 3:
                case 4:
                    VerticalSweep += vs;
                    if (VerticalSweep >= TargetAngle) {
                        VerticalSweep = TargetAngle;
                        const bool forward = AnimationState == 3;
                        TargetAngle = forward ? HorizontalSweep + hs : HorizontalSweep - hs;
                        PauseCounter = 10;
                        AnimationState = VerticalSweep < 180 ? (forward ? 1 : 2) : 5;
                    }
                    break;
                case 5:
                    VerticalSweep += vs;
                    if (VerticalSweep >= 180) {
                        VerticalSweep = 180;
                        PauseCounter = 10;
                        AnimationState = 6;
                    }
                    break;
                case 6:
                    AnimationState = 7;
                    break;
                default:
                    // The way home: one step per tick.
                    if (VerticalSweep > 0) {
                        VerticalSweep -= hs;
                    }
                    if (HorizontalSweep > 0) {
                        HorizontalSweep -= hs;
                    }
                    if (VerticalSweep <= 0 && HorizontalSweep <= 0) {
                        VerticalSweep = 0;
                        HorizontalSweep = 0;
                        AnimationState = 0;
                        PauseCounter = 10;
                    }
                    break;
                }
            }
            double saved[9];
            double sweep[9];
            Load(SavedViewMatrix, saved);
            SweepRotation(HorizontalSweep * kDegree, VerticalSweep * kDegree, sweep);
            Multiply(saved, sweep, m);
        } else {
            double view[9];
            double turn[9];
            Load(ViewMatrix, view);
            ScreenRotation(hs * kDegree, -vs * kDegree, turn);
            Multiply(turn, view, m);
        }
        Store(m, ViewMatrix);
        AnglesFromMatrix();
    }
    LastAnimationMode = AnimationMode;
}

void TGraph::SetSphericalPosition(float vertical, float horizontal, bool rebase) {
    if (!GraphValid) {
        return;
    }
    if (rebase) {
        std::memcpy(SavedViewMatrix, ViewMatrix, sizeof ViewMatrix);
    }
    double saved[9];
    double sweep[9];
    double m[9];
    Load(SavedViewMatrix, saved);
    SweepRotation(horizontal * kDegree, vertical * kDegree, sweep);
    Multiply(saved, sweep, m);
    Store(m, ViewMatrix);
    AnglesFromMatrix();
}

// ---------------------------------------------------------------------------
// Grid preparation

void TGraph::Prep3DData(const TGraphAhead* ahead) {
    GridPrepared = false;
    GridReady = false;
    FGrid.ClearAll();
    FSurfaceGrid.ClearAll();
    if (!FPlotted.HasXAxis() || !FPlotted.HasZAxis()) {
        return;
    }
    UpdateRotationMatrix();
    const unsigned int children = std::min(FPlotted.size(), FPlotted.Z.size());
    for (unsigned int i = 0; i < children; ++i) {
        if (!FPlotted.Z[i].HasXAxis() || !FPlotted.Z[i].HasYAxis()) {
            return;
        }
    }
    if (ahead != nullptr && TakeGridAhead(*ahead)) {
        return;
    }
    TXYZArray grid = FPlotted;
    for (unsigned int i = std::min(grid.size(), grid.Z.size()); i-- > 0;) {
        if (grid.Z[i].size() < 2) {
            grid.erase(i);
        }
    }
    const unsigned int n = std::min(grid.size(), grid.Z.size());
    if (n < 2) {
        return;
    }

    if (ActualGraphType == GT_Spherical) {
        const auto toRadians = [](TXYZNumericAxis<double>& axis, bool& radians) {
            if (axis.GetUnitType() == UT_Radian) {
                radians = true;
                return;
            }
            radians = false;
            axis.SetUnitType(UT_Degree);
            axis.ChangeUnitType(UT_Radian);
        };
        toRadians(grid.X, OuterRadians);
        for (unsigned int i = 0; i < n; ++i) {
            toRadians(grid.Z[i].X, InnerRadians);
        }
        if (!grid.X.IsIncreasing()) {
            grid.ReverseOrder();
        }
        for (unsigned int i = 0; i < n; ++i) {
            if (!grid.Z[i].X.IsIncreasing()) {
                grid.Z[i].ReverseOrder();
            }
        }
        double outerMin = 0, outerMax = 0;
        grid.X.MinMax(outerMin, outerMax);
        double innerMin = std::numeric_limits<double>::infinity();
        double innerMax = -innerMin;
        grid.ZXMinMax(innerMin, innerMax);
        const double spans[4] = {outerMin / kDegree, outerMax / kDegree, innerMin / kDegree,
                                 innerMax / kDegree};
        for (double v : spans) {
            if (!std::isfinite(v) || std::fabs(v) > 1e6) {
                return;
            }
        }
        const double outerLo = std::round(spans[0]), outerHi = std::round(spans[1]);
        const double innerLo = std::round(spans[2]), innerHi = std::round(spans[3]);
        const double outerSpan = outerHi - outerLo;
        const double innerSpan = innerHi - innerLo;
        // Spans too narrow to hold a face or so wide, or fine, that the grid
        // would not fit in memory are not drawn.
        if (outerSpan < 2 || outerSpan > 3600 || innerSpan < 2 || innerSpan > 3600 ||
            outerSpan * innerSpan > kMaxSphericalPoints) {
            return;
        }
        OuterMinDegrees = static_cast<int>(outerLo);
        OuterMaxDegrees = static_cast<int>(outerHi);
        InnerMinDegrees = static_cast<int>(innerLo);
        InnerMaxDegrees = static_cast<int>(innerHi);

        TXYZArray t =
            Template(static_cast<unsigned int>(innerSpan), innerLo * kDegree, innerHi * kDegree);
        if (!Aligned(grid.AlignZDataWithX(t, FT_Linear))) {
            return;
        }
        t = Template(static_cast<unsigned int>(outerSpan), outerLo * kDegree, outerHi * kDegree);
        if (!Aligned(grid.AlignData(t, FT_Linear))) {
            return;
        }
        if (grid.X.GetDataType() == DT_PhiAngle && grid.Z.size() > 0 &&
            grid.Z[0].X.GetDataType() == DT_ThetaAngle) {
            if (grid.Transpose(0, 1) != 0) {
                return;
            }
            std::swap(OuterMinDegrees, InnerMinDegrees);
            std::swap(OuterMaxDegrees, InnerMaxDegrees);
            LevelsSwapped = true;
        } else {
            LevelsSwapped = false;
        }
    } else {
        if (!grid.X.IsIncreasing()) {
            grid.ReverseOrder();
        }
        for (unsigned int i = 0; i < n; ++i) {
            if (!grid.Z[i].X.IsIncreasing()) {
                grid.Z[i].ReverseOrder();
            }
        }
        double zMin = 0, zMax = 0;
        grid.X.MinMax(zMin, zMax);
        double xMin = std::numeric_limits<double>::infinity();
        double xMax = -xMin;
        grid.ZXMinMax(xMin, xMax);
        zMax = std::min(zMax, ZScale.ScaleMax);
        zMin = std::max(zMin, ZScale.ScaleMin);
        xMax = std::min(xMax, XScale.ScaleMax);
        xMin = std::max(xMin, XScale.ScaleMin);
        if (!FinitePair(xMin, xMax) || !FinitePair(zMin, zMax) || !(xMax > xMin) ||
            !(zMax > zMin)) {
            return;
        }
        X3DMax = static_cast<float>(xMax);
        X3DMin = static_cast<float>(xMin);
        Z3DMax = static_cast<float>(zMax);
        Z3DMin = static_cast<float>(zMin);
        TXYZArray t = Template(101, xMin, xMax);
        if (!Aligned(grid.AlignZDataWithX(t, FT_Linear))) {
            return;
        }
        t = Template(101, zMin, zMax);
        if (!Aligned(grid.AlignData(t, FT_Linear))) {
            return;
        }
    }
    FGrid = grid;
    GridPrepared = true;
    InterpolatePlotSurface();
}

namespace {

// What a preparation leaves besides the grids: the spherical view's spans
// and the Cartesian view's limits, as references into a graph.
auto SphericalState(TGraph& g) {
    return std::tie(g.InnerMinDegrees, g.InnerMaxDegrees, g.OuterMinDegrees, g.OuterMaxDegrees,
                    g.InnerRadians, g.OuterRadians, g.LevelsSwapped);
}
auto CartesianState(TGraph& g) {
    return std::tie(g.X3DMin, g.X3DMax, g.Z3DMin, g.Z3DMax);
}

} // namespace

std::unique_ptr<TGraphAhead> TGraph::PlotAhead(const TXYZArray& a) {
    Plot(a);
    if (!GridPrepared) {
        return nullptr;
    }
    auto ahead = std::make_unique<TGraphAhead>();
    ahead->Data = FDataArray;
    ahead->Transposed = FTransposed;
    ahead->Order = FTranspose;
    ahead->Path = FDataPath;
    ahead->Type = ActualGraphType;
    ahead->Step = GridStepSize;
    ahead->Scales = {XScale.ScaleMin, XScale.ScaleMax, ZScale.ScaleMin, ZScale.ScaleMax};
    ahead->Grid = FGrid;
    ahead->Surface = FSurfaceGrid;
    ahead->Ready = GridReady;
    ahead->Spherical = SphericalState(*this);
    ahead->Cartesian = CartesianState(*this);
    return ahead;
}

bool TGraph::TakeGridAhead(const TGraphAhead& ahead) {
    if (ahead.Type != ActualGraphType || ahead.Step != GridStepSize || ahead.Path != FDataPath) {
        return false;
    }
    // Only the Cartesian grid is cut to the scales.
    const std::array<double, 4> scales{XScale.ScaleMin, XScale.ScaleMax, ZScale.ScaleMin,
                                       ZScale.ScaleMax};
    if (ActualGraphType == GT_Cartesian3D && ahead.Scales != scales) {
        return false;
    }
    // Each view sets its own part and leaves the other's as it was.
    if (ActualGraphType == GT_Spherical) {
        SphericalState(*this) = ahead.Spherical;
    } else {
        CartesianState(*this) = ahead.Cartesian;
    }
    FGrid = ahead.Grid;
    FSurfaceGrid = ahead.Surface;
    GridPrepared = true;
    GridReady = ahead.Ready;
    return true;
}

void TGraph::InterpolatePlotSurface() {
    GridReady = false;
    FSurfaceGrid.ClearAll();
    if (!GridPrepared) {
        return;
    }
    const int g = ClampGridStepSize(GridStepSize);
    TXYZArray grid = FGrid;
    TXYZArray inner;
    TXYZArray outer;
    if (ActualGraphType == GT_Spherical) {
        inner = SpanTemplate(InnerMinDegrees, InnerMaxDegrees, g);
        outer = SpanTemplate(OuterMinDegrees, OuterMaxDegrees, g);
    } else if (ActualGraphType == GT_Cartesian3D) {
        const unsigned int m = static_cast<unsigned int>(100 / g + 1);
        inner = Template(m, X3DMin, X3DMax);
        outer = Template(m, Z3DMin, Z3DMax);
    } else {
        return;
    }
    if (!Aligned(grid.AlignZDataWithX(inner, FT_Linear)) ||
        !Aligned(grid.AlignData(outer, FT_Linear))) {
        return;
    }
    FSurfaceGrid = grid;
    GridReady = true;
}

void TGraph::SetGridStepSize(int step) {
    GridStepSize = ClampGridStepSize(step);
    InterpolatePlotSurface();
}

// ---------------------------------------------------------------------------
// Surface painters

void TGraph::Paint3D() {
    const int px = FontPixelHeight;
    TPainterFonts fonts(px);
    TDrawCanvas* c = DrawCanvas;
    const TRect P = PaintRect;
    const int left = TruncInt(P.Left + 0.5 * px);
    const int bottom = TruncInt(P.Bottom - 0.5 * px);
    const int right = P.Right - 6 * px;
    const int top = TruncInt(P.Top + 0.5 * px);
    const int W = std::abs(right - left);
    const int H = std::abs(top - bottom);
    Radius = std::min(W, H) / 2;
    CenterXPixel = TruncInt(left + W * CenterX);
    CenterYPixel = TruncInt(top + H * CenterY);

    TPen* pen = c->GetPen();
    pen->SetColor(clBlack);
    pen->SetWidth(px / 16);
    pen->SetStyle(psSolid);
    GraphRect = TRect(left, top, right, bottom);
    c->Rectangle(GraphRect);

    c->GetBrush()->SetStyle(bsClear);
    if (!YLabel.IsEmpty()) {
        SelectFont(c, fonts.Rotated.get());
        const TSize extent = RotatedExtent(c, YLabel);
        c->TextOut(right + px / 2, bottom - (H - extent.cx) / 2, YLabel);
    }
    SelectFont(c, fonts.Normal.get());

    if (NumTraces == 0 || !GridReady || Degenerate(XScale) || Degenerate(YScale) ||
        Degenerate(ZScale)) {
        return;
    }
    YFactor = H / (YScale.ScaleMax - YScale.ScaleMin);
    c->GetBrush()->SetStyle(bsSolid);
    DrawRainbowScale(right, bottom, top);

    ProjectionScale = Radius * Magnification * (Aspect - 1.0);
    XFactor = 1.5 / (XScale.ScaleMax - XScale.ScaleMin);
    YFactor = 1.0 / (YScale.ScaleMax - YScale.ScaleMin);
    ZFactor = 1.5 / (ZScale.ScaleMax - ZScale.ScaleMin);

    const int k = std::max(1, px / 16);
    ClipRect = TRect(left + k, top + k, right - k, bottom - k);
    SelectClipRegion(c, TRegion(ClipRect));
    TraceNumber = 0;
    c->GetBrush()->SetStyle(bsSolid);
    if (ActualGraphType == GT_Spherical) {
        DrawSphericalSurface(FSurfaceGrid);
    } else {
        DrawPlanarSurface(FSurfaceGrid);
    }

    c->GetBrush()->SetStyle(bsClear);
    c->GetFont()->SetColor(clBlack);
    const int x = left + px / 2;
    int y = top + px / 4;
    c->TextOut(x, y, AnsiString::Format("Azimuth = %.1f", Azimuth * 57.29577951308232));
    y += px;
    c->TextOut(x, y, AnsiString::Format("Elevation = %.1f", Elevation * 57.29577951308232));
    if (ActualGraphType == GT_Spherical) {
        y += px;
        c->TextOut(x, y, AnsiString::Format("Roll = %.1f", Roll * 57.29577951308232));
    }
    SelectClipRegion(c, TRegion(nullptr, 0));
    pen->SetColor(clBlack);
    pen->SetStyle(psSolid);
    pen->SetWidth(px / 16);
    c->Rectangle(GraphRect);
    GraphValid = true;
}

namespace {

// The projected grid of one paint: per grid point its rotated vertex, pixel
// and value; a point is usable when valid, in front of the viewpoint and
// finite.
struct TProjectedGrid {
    std::vector<TVertex> model;
    std::vector<TVertex> rotated;
    std::vector<TPoint> pixels;
    std::vector<float> values;
    std::vector<uint8_t> usable;

    void Resize(std::size_t n) {
        model.assign(n, TVertex());
        rotated.assign(n, TVertex());
        pixels.assign(n, TPoint());
        values.assign(n, 0.0f);
        usable.assign(n, 0);
    }
};

bool CutFails(TCutType cut, float v) {
    return (cut == GCT_Positive && v > 0.001f) || (cut == GCT_Negative && v < -0.001f);
}

bool Within(double v, double lo, double hi) {
    return v >= lo && v <= hi;
}

} // namespace

namespace {

// RotateVertex's sums, kept in registers: a whole vertex built and copied
// through memory made each point wait for its own store to be read back.
void ProjectPoint(const TGraph& g, TProjectedGrid& grid, std::size_t i) {
    const TVertex& v = grid.model[i];
    const float* m = g.ViewMatrix;
    const float rx = m[0] * v.x + m[1] * v.y + m[2] * v.z;
    const float ry = m[3] * v.x + m[4] * v.y + m[5] * v.z;
    const float rz = m[6] * v.x + m[7] * v.y + m[8] * v.z;
    TVertex& r = grid.rotated[i];
    r.x = rx;
    r.y = ry;
    r.z = rz;
    r.Valid = v.Valid;
    const double d = static_cast<double>(g.Aspect) - rz;
    const double s = g.ProjectionScale / d;
    const double px = g.CenterXPixel + s * rx;
    const double py = g.CenterYPixel - s * ry;
    grid.usable[i] =
        v.Valid && d > 0 && std::isfinite(px) && std::isfinite(py) && std::isfinite(rz);
    grid.pixels[i] = TPoint(ClampPixel(px), ClampPixel(py));
}

// Appends a face for every cell of the n by m grid whose four corners are
// usable, filled with the rainbow's colour of their mean value, at their
// mean depth, and outlined with the pen's colour (the fill's without one).
void AddGridFaces(T3DElements& elements, const TProjectedGrid& points, unsigned int n,
                  unsigned int m, const TRainbow& rainbow, std::optional<TColor> pen,
                  TPenStyle style, int width) {
    for (unsigned int i = 1; i < n; ++i) {
        for (unsigned int j = 1; j < m; ++j) {
            const std::size_t c[4] = {(i - 1) * static_cast<std::size_t>(m) + j - 1,
                                      (i - 1) * static_cast<std::size_t>(m) + j,
                                      i * static_cast<std::size_t>(m) + j,
                                      i * static_cast<std::size_t>(m) + j - 1};
            bool ok = true;
            float sum = 0;
            float depth = 0;
            for (std::size_t k : c) {
                ok = ok && points.usable[k];
                sum += points.values[k];
                depth += points.rotated[k].z;
            }
            if (!ok) {
                continue;
            }
            T3DElement& e = elements.emplace_back();
            e.BrushColor = rainbow(sum / 4);
            e.PenColor = pen.value_or(e.BrushColor);
            e.PenStyle = style;
            e.PenWidth = width;
            for (int q = 0; q < 4; ++q) {
                e.Points[q] = points.pixels[c[q]];
            }
            e.LastIndex = 3;
            e.Depth = depth / 4;
        }
    }
}

} // namespace

template <class EndAt>
void TGraph::AddAxisElements(const TVertex& start, int steps, EndAt endAt, TColor colour,
                             const char* letter) {
    TVertex startRotated = RotateVertex(start);
    TPoint from = ProjectVertex(startRotated);
    bool fromOk = static_cast<double>(Aspect) - startRotated.z > 0;
    for (int s = 1; s <= steps; ++s) {
        const TVertex r = RotateVertex(endAt(s));
        const TPoint to = ProjectVertex(r);
        const bool toOk = static_cast<double>(Aspect) - r.z > 0;
        if (fromOk && toOk) {
            T3DElement& e = FElements.emplace_back();
            e.BrushColor = colour;
            e.PenColor = colour;
            e.PenStyle = psSolid;
            e.PenWidth = FontPixelHeight / 16;
            e.Points[0] = from;
            e.Points[1] = to;
            e.LastIndex = 1;
            e.Depth = (startRotated.z + r.z) / 2;
        }
        from = to;
        fromOk = toOk;
        startRotated = r;
    }
    if (fromOk) {
        T3DElement& e = FElements.emplace_back();
        e.BrushColor = clWhite;
        e.Points[0] = from;
        e.LastIndex = 0;
        e.Depth = startRotated.z;
        e.Label = letter;
    }
}

void TGraph::DrawSphericalSurface(const TXYZArray& grid) {
    const unsigned int n = std::min(grid.size(), grid.Z.size());
    const unsigned int m = n > 0 ? grid.Z[0].size() : 0;
    FElements.clear();

    double outerLo = ZScale.ScaleMin, outerHi = ZScale.ScaleMax;
    double innerLo = XScale.ScaleMin, innerHi = XScale.ScaleMax;
    if (!InnerRadians) {
        innerLo *= kDegree;
        innerHi *= kDegree;
    }
    if (!OuterRadians) {
        outerLo *= kDegree;
        outerHi *= kDegree;
    }
    if (LevelsSwapped) {
        std::swap(outerLo, innerLo);
        std::swap(outerHi, innerHi);
    }
    const double yMin = YScale.ScaleMin, yMax = YScale.ScaleMax;

    static thread_local TProjectedGrid points;
    static thread_local std::vector<double> cosPhi;
    static thread_local std::vector<double> sinPhi;
    static thread_local std::vector<double> phiOf;
    points.Resize(static_cast<std::size_t>(n) * m);
    for (unsigned int i = 0; i < n; ++i) {
        const TXYZArray& level = grid.Z[i];
        const double theta = i < grid.X.size() ? grid.X[i] : 0.0;
        const unsigned int count = std::min({m, level.X.size(), level.Y.size()});
        const bool thetaOk = Within(theta, outerLo, outerHi);
        const double st = std::sin(theta), ct = std::cos(theta);
        // The levels' X axes hold the same angles, each level its own copy:
        // their sines and cosines are taken again only when the angles differ
        // bit for bit from those of the previous level or frame.
        if (phiOf.size() != count || (count > 0 && std::memcmp(phiOf.data(), level.X.begin(),
                                                               count * sizeof(double)) != 0)) {
            phiOf.assign(level.X.begin(), level.X.begin() + count);
            cosPhi.resize(count);
            sinPhi.resize(count);
            for (unsigned int j = 0; j < count; ++j) {
                cosPhi[j] = std::cos(level.X[j]);
                sinPhi[j] = std::sin(level.X[j]);
            }
        }
        for (unsigned int j = 0; j < count; ++j) {
            const std::size_t k = static_cast<std::size_t>(i) * m + j;
            const double phi = level.X[j];
            const double v = level.Y[j];
            TVertex& p = points.model[k];
            p.Valid = thetaOk && Within(phi, innerLo, innerHi) && Within(v, yMin, yMax);
            const float r = static_cast<float>(std::max(0.0, (v - yMin) * YFactor));
            p.x = static_cast<float>(r * st * cosPhi[j]);
            p.y = static_cast<float>(r * st * sinPhi[j]);
            p.z = static_cast<float>(r * ct);
            points.values[k] = static_cast<float>(v);
            ProjectPoint(*this, points, k);
            // The cuts once per point rather than once per face it corners.
            points.usable[k] = points.usable[k] && !CutFails(XCut, p.x) && !CutFails(YCut, p.y) &&
                               !CutFails(ZCut, p.z);
        }
    }

    const int width = SurfaceLineType == SLT_Default ? FontPixelHeight / 16 : 0;
    const TRainbow rainbow(static_cast<float>(yMin), static_cast<float>(yMax), ColorOutput);
    AddGridFaces(FElements, points, n, m, rainbow,
                 SurfaceLineType == SLT_None ? std::nullopt : std::optional<TColor>(clBlack),
                 psSolid, width);

    // Axes from the origin, eleven tenths each, and their letters.
    const TColor axisColour = ColorOutput ? 0x0000FF : clBlack;
    const char* letters[3] = {"X", "Y", "Z"};
    for (int a = 0; a < 3; ++a) {
        TVertex start;
        start.Valid = 1;
        AddAxisElements(
            start, 11,
            [a](int s) {
                TVertex end;
                end.Valid = 1;
                (&end.x)[a] = 0.1f * s;
                return end;
            },
            axisColour, letters[a]);
    }

    FSurface.Paint(DrawCanvas, GraphRect, ViewMatrix, Aspect,
                   Radius * (static_cast<double>(Aspect) - 1.0));
    DrawSurface(FElements);
}

void TGraph::DrawPlanarSurface(const TXYZArray& grid) {
    const unsigned int n = std::min(grid.size(), grid.Z.size());
    const unsigned int m = n > 0 ? grid.Z[0].size() : 0;
    FElements.clear();
    const double xc = (XScale.ScaleMin + XScale.ScaleMax) / 2;
    const double yc = (YScale.ScaleMin + YScale.ScaleMax) / 2;
    const double zc = (ZScale.ScaleMin + ZScale.ScaleMax) / 2;

    static thread_local TProjectedGrid points;
    points.Resize(static_cast<std::size_t>(n) * m);
    for (unsigned int i = 0; i < n; ++i) {
        const TXYZArray& level = grid.Z[i];
        const double zv = i < grid.X.size() ? grid.X[i] : 0.0;
        const bool zOk = Within(zv, ZScale.ScaleMin, ZScale.ScaleMax);
        const unsigned int count = std::min({m, level.X.size(), level.Y.size()});
        for (unsigned int j = 0; j < count; ++j) {
            const std::size_t k = static_cast<std::size_t>(i) * m + j;
            const double xv = level.X[j];
            const double v = level.Y[j];
            TVertex& p = points.model[k];
            p.Valid = zOk && Within(xv, XScale.ScaleMin, XScale.ScaleMax) &&
                      Within(v, YScale.ScaleMin, YScale.ScaleMax);
            p.x = static_cast<float>((xv - xc) * XFactor);
            p.y = static_cast<float>((zv - zc) * ZFactor);
            p.z = static_cast<float>((v - yc) * YFactor);
            points.values[k] = static_cast<float>(v);
            ProjectPoint(*this, points, k);
        }
    }

    const TPenStyle style = SurfaceLineType == SLT_None ? psClear : psSolid;
    const int width = SurfaceLineType == SLT_Minimum ? 0 : FontPixelHeight / 16;
    const TRainbow rainbow(static_cast<float>(YScale.ScaleMin), static_cast<float>(YScale.ScaleMax),
                           ColorOutput);
    AddGridFaces(FElements, points, n, m, rainbow, clBlack, style, width);

    const TColor axisColour = ColorOutput ? 0x0000FF : clBlack;
    const char* letters[3] = {"X", "Z", "Y"};
    for (int a = 0; a < 3; ++a) {
        TVertex start;
        start.x = -0.75f;
        start.y = -0.75f;
        start.z = -0.5f;
        start.Valid = 1;
        AddAxisElements(
            start, 14,
            [a, start](int s) {
                TVertex end = start;
                if (a == 0) {
                    end.x = -0.75f + 0.1f * s;
                } else if (a == 1) {
                    end.y = -0.75f + 0.1f * s;
                } else {
                    end.z = -0.5f + s / 15.0f;
                }
                return end;
            },
            axisColour, letters[a]);
    }
    DrawSurface(FElements);
}

void TGraph::DrawSurface(T3DElements& elements) {
    if (elements.empty()) {
        return;
    }
    float zmin = std::numeric_limits<float>::infinity();
    float zmax = -zmin;
    for (const T3DElement& e : elements) {
        zmin = std::min(zmin, e.Depth);
        zmax = std::max(zmax, e.Depth);
    }
    const float k = zmax > zmin ? 65500.0f / (zmax - zmin) : 0.0f;
    // A stable sort on the 16-bit depth part, in two counting passes of one
    // byte each (low, then high): the order of the keys (depth part above
    // the element index) without comparing them, with counts small enough
    // to stay in the nearest cache. slots[i] ends as element i's place.
    static thread_local std::vector<uint16_t> parts;
    static thread_local std::vector<uint32_t> byLow;
    static thread_local std::vector<uint32_t> slots;
    const std::size_t total = elements.size();
    parts.resize(total);
    byLow.resize(total);
    slots.resize(total);
    std::array<uint32_t, 256> low{};
    std::array<uint32_t, 256> high{};
    for (std::size_t i = 0; i < total; ++i) {
        const uint16_t part = k > 0 ? static_cast<uint16_t>(std::clamp(
                                          (elements[i].Depth - zmin) * k + 10, 0.0f, 65535.0f))
                                    : 10;
        parts[i] = part;
        ++low[part & 0xFFu];
        ++high[part >> 8];
    }
    uint32_t lowStart = 0;
    uint32_t highStart = 0;
    for (std::size_t b = 0; b < 256; ++b) {
        lowStart += std::exchange(low[b], lowStart);
        highStart += std::exchange(high[b], highStart);
    }
    for (std::size_t i = 0; i < total; ++i) {
        byLow[low[parts[i] & 0xFFu]++] = static_cast<uint32_t>(i);
    }
    for (const uint32_t i : byLow) {
        slots[i] = high[parts[i] >> 8]++;
    }
    // Each element goes straight to its place in depth order, a face as the
    // drawing layer takes it with its corners in four slots of its own, a
    // text as a mark: the elements are read in the order they were made and
    // only the writes land far apart. The faces then go to the drawing layer
    // in batches, one call each, with the pixels of one Polygon per face; a
    // text ends a batch, so that it is painted over what lies behind it and
    // under what lies in front.
    static thread_local std::vector<POINT> points;
    static thread_local std::vector<PolygonFace> faces;
    faces.resize(total);
    points.resize(total * 4);
    for (std::size_t i = 0; i < total; ++i) {
        const T3DElement& e = elements[i];
        const uint32_t slot = slots[i];
        PolygonFace& f = faces[slot];
        if (e.LastIndex > 0) {
            f.first = static_cast<int>(slot * 4);
            f.count = e.LastIndex + 1;
            f.filled = true;
            f.brushColor = static_cast<COLORREF>(e.BrushColor);
            f.penStyle = static_cast<int>(e.PenStyle);
            f.penWidth = e.PenWidth;
            f.penColor = static_cast<COLORREF>(e.PenColor);
            std::copy(e.Points, e.Points + e.LastIndex + 1, points.begin() + f.first);
        } else {
            f.first = -1 - static_cast<int>(i);
            f.count = 0;
        }
    }

    TDrawCanvas* c = DrawCanvas;
    TBrush* brush = c->GetBrush();
    brush->SetStyle(bsSolid);
    std::size_t start = 0;
    const auto flush = [&](std::size_t end) {
        if (end > start) {
            PolygonFaces(c->GetHandle(), points.data(), static_cast<int>(points.size()),
                         faces.data() + start, static_cast<int>(end - start));
        }
    };
    for (std::size_t s = 0; s < total; ++s) {
        if (faces[s].count == 0) {
            flush(s);
            start = s + 1;
            const T3DElement& e = elements[static_cast<std::size_t>(-1 - faces[s].first)];
            brush->SetColor(e.BrushColor);
            c->TextOut(e.Points[0].x, e.Points[0].y, AnsiString(e.Label != nullptr ? e.Label : ""));
        }
    }
    flush(total);
}
