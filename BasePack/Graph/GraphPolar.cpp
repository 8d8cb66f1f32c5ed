// The polar painter, and the rings, scale text and diameters that the radar
// map draws the same way.

#include "Graph.h"
#include "GraphPaintSupport.h"

#include <algorithm>
#include <cmath>

using namespace GraphPaint;

namespace {

constexpr double kPi = 3.14159265358979323846;

} // namespace

namespace GraphPaint {

// Maps each tick to a ring whose radius is its share of the scale: from 0 to 10 with radius 200
// the factor is 20, so tick 5 gives 100.5, cut to 100. The brush is left as the caller set it, so
// it must be clear beforehand, or a larger ring would paint over any smaller one drawn before it.
void DrawRings(TDrawCanvas* c, const TGraphAxisScale& s, int cx, int cy, int radius) {
    const auto ring = [&](double r) {
        const int k = TruncInt(r);
        c->Ellipse(cx - k, cy - k, cx + k, cy + k);
    };
    if (!s.Log) {
        const double factor = radius / (s.ScaleMax - s.ScaleMin);
        std::vector<double> ticks;
        // Equal scale ends make the division infinite or no number; then no ring is drawn at all.
        if (std::isfinite(factor) && s.LinearTicks(ticks)) {
            for (double t : ticks) {
                ring((t - s.ScaleMin) * factor + 0.5);
            }
        }
        return;
    }
    const double factor = radius / (s.LogMax - s.LogMin);
    std::vector<double> lines;
    std::vector<TDecadeLabel> labels;
    if (!std::isfinite(factor) || !s.LogTicks(lines, labels)) {
        return;
    }
    for (double v : lines) {
        ring((std::log10(v) - s.LogMin) * factor + 0.5);
    }
    for (const TDecadeLabel& label : labels) {
        ring((std::log10(label.Value) - s.LogMin) * factor + 0.5);
    }
}

void DrawScaleText(TDrawCanvas* c, TPainterFonts& fonts, const TGraphAxisScale& s, int x, int y,
                   int px) {
    TFont* normal = fonts.Normal.get();
    TFont* small = fonts.Small.get();
    // Draws one end of a logarithmic scale as mantissa and power of ten. It captures y by
    // reference, so each call also moves the text position for the next.
    const auto logLine = [&](double value, double logValue) {
        if (value > 0 && std::isfinite(value) && std::isfinite(logValue)) {
            double mantissa = 0;
            int exponent = 0;
            TGraphAxisScale::LogEndLabel(value, logValue, mantissa, exponent);
            DrawExponentText(c, normal, small, MantissaText(mantissa).c_str(),
                             AnsiString::Format("%d", exponent).c_str(), "", x, y, 1);
        }
        // The line is used up even when the value cannot be shown, so the other end keeps its
        // place.
        y -= px;
    };
    if (s.Log) {
        c->TextOut(x, y, "Log Scale");
        y -= px;
        logLine(s.ScaleMin, s.LogMin);
        logLine(s.ScaleMax, s.LogMax);
    } else if (s.Exponent == 0) {
        c->TextOut(x, y, AnsiString::Format("Scale: %g/div", s.Step));
        y -= px;
        c->TextOut(x, y, AnsiString::Format("Min: %g", s.ScaleMin));
        y -= px;
        c->TextOut(x, y, AnsiString::Format("Max: %g", s.ScaleMax));
    } else {
        const AnsiString e = AnsiString::Format("%d", s.Exponent);
        DrawExponentText(c, normal, small,
                         AnsiString::Format("Scale:  %gx10", s.Step * s.ExponentFactor).c_str(),
                         e.c_str(), "/div", x, y, 1);
        y -= px;
        DrawExponentText(c, normal, small,
                         AnsiString::Format("Min: %gx10", s.ScaleMin * s.ExponentFactor).c_str(),
                         e.c_str(), "", x, y, 1);
        y -= px;
        DrawExponentText(c, normal, small,
                         AnsiString::Format("Max: %gx10", s.ScaleMax * s.ExponentFactor).c_str(),
                         e.c_str(), "", x, y, 1);
    }
    // DrawDiameters measures and draws its labels in whatever font is selected, so the normal one
    // must be in place again here.
    SelectFont(c, normal);
}

// Each pass draws one full diameter and labels both ends, a and a + 180. With a = 30, radius 100
// and neither flag set, dx is -50 and dy is -86, up and to the left, and 210 lands opposite. When
// rotated, 0 points right and 90 up.
void DrawDiameters(TDrawCanvas* c, int cx, int cy, int radius, bool clockwise, bool rotated) {
    for (int a = 0; a < 180; a += 30) {
        double theta = a * kPi / 180;
        if (rotated) {
            theta -= kPi / 2;
        }
        // Counter-clockwise angles run to the left of the top.
        const double s = clockwise ? std::sin(theta) : -std::sin(theta);
        const double co = std::cos(theta);
        const int dx = TruncInt(s * radius);
        const int dy = TruncInt(-co * radius);
        c->MoveTo(cx + dx, cy + dy);
        c->LineTo(cx - dx, cy - dy);
        for (int end = 0; end < 2; ++end) {
            const AnsiString text = AnsiString::Format("%d", end == 0 ? a : a + 180);
            const TSize size = c->TextExtent(text);
            const int w = size.cx + 2;
            const int h = size.cy;
            // Labels are centred on this distance. On the vertical diameter half a text height is
            // enough to clear the rim; elsewhere a full height is taken. The tolerance stands in
            // for a test against zero, which a computed sine may just miss.
            const double d = std::fabs(s) > 0.001 ? radius + h : radius + h / 2;
            int ex = TruncInt(s * d);
            int ey = TruncInt(-co * d);
            if (end == 1) {
                ex = -ex;
                ey = -ey;
            }
            c->TextOut(cx + ex - w / 2, cy + ey - h / 2, text);
        }
    }
}

} // namespace GraphPaint

// Works from the outside in: margins, legend space, then the disc in what remains. Centre, radius
// and factors must be set before the traces are walked, because DrawPolarTrace reads them from the
// graph. GraphValid is set only at the very end, so the early return does not set it.
void TGraph::PaintPolar() {
    const int px = FontPixelHeight;
    TPainterFonts fonts(px);
    TDrawCanvas* c = DrawCanvas;
    c->SetDashUnit(px);
    const TRect P = PaintRect;
    const int left = P.Left + 4 * px;
    const int bottom = TruncInt(P.Bottom - 2.25 * px);
    int right = P.Right - 2 * px;
    int top = TruncInt(P.Top + 1.125 * px);
    int W = std::abs(right - left);
    int H = std::abs(top - bottom);

    SelectFont(c, fonts.Normal.get());
    bool vertical = EvaluateLegendEntries(FPlotted, W, H);
    if (LegendEntryCount > 0 &&
        (vertical ? W - LegendWidth - LegendMargin < px : H - LegendHeight - LegendMargin < px)) {
        // So many entries that no disc would be left beside them: the graph
        // goes without its legend rather than without its data.
        LegendEntryCount = 0;
        LegendHeight = 0;
        LegendWidth = 0;
        vertical = false;
    }
    // A vertical legend takes its room from the right and a horizontal one from the top, so the
    // disc's centre moves with it.
    if (vertical) {
        right -= LegendWidth + LegendMargin;
        W -= LegendWidth + LegendMargin;
    } else {
        top += LegendHeight + LegendMargin;
        H -= LegendHeight + LegendMargin;
    }
    // The disc fits the shorter side: 600 by 400 gives 200. The legend may have pushed a side
    // below zero, hence the lower bound.
    Radius = std::max(0, std::min(W, H) / 2);
    CenterXPixel = static_cast<int>((static_cast<long long>(left) + right) / 2);
    CenterYPixel = static_cast<int>((static_cast<long long>(bottom) + top) / 2);
    const int cx = CenterXPixel;
    const int cy = CenterYPixel;
    const int R = Radius;

    TPen* pen = c->GetPen();
    pen->SetColor(clBlack);
    pen->SetWidth(px / 16);
    pen->SetStyle(psSolid);
    c->GetBrush()->SetStyle(bsClear);
    GraphRect = TRect(left, top, right, bottom);

    if (!YLabel.IsEmpty()) {
        SelectFont(c, fonts.Rotated.get());
        const TSize extent = RotatedExtent(c, YLabel);
        // The rotated text runs upwards, so it starts half its length below the centre to end up
        // centred on the disc.
        c->TextOut(cx - R - 3 * extent.cy, cy + extent.cx / 2, YLabel);
        SelectFont(c, fonts.Normal.get());
    }
    if (!XLabel.IsEmpty()) {
        const TSize extent = c->TextExtent(XLabel);
        c->TextOut(left + (W - extent.cx) / 2, TruncInt(bottom + 1.2 * extent.cy), XLabel);
    }
    // The white disc is drawn before the scales are tested, so a graph without usable traces still
    // shows it.
    c->GetBrush()->SetStyle(bsSolid);
    c->GetBrush()->SetColor(clWhite);
    c->Ellipse(cx - R, cy - R, cx + R, cy + R);

    if (NumVisibleTraces == 0 || Degenerate(XScale) || Degenerate(YScale)) {
        return;
    }
    XFactor = kPi / 180;
    LastLabelPos = bottom;
    c->Ellipse(cx - R, cy - R, cx + R, cy + R);
    c->GetBrush()->SetStyle(bsClear);
    // Only the factor that fits the scale is set; DrawPolarTrace chooses by the same flag.
    if (YScale.Log) {
        LogYFactor = R / (YScale.LogMax - YScale.LogMin);
    } else {
        YFactor = R / (YScale.ScaleMax - YScale.ScaleMin);
    }
    DrawRings(c, YScale, cx, cy, R);
    DrawScaleText(c, fonts, YScale, TruncInt(P.Left + 0.5 * px), bottom, px);
    DrawDiameters(c, cx, cy, R, false, RotatePolarZero);

    if (LegendEntryCount > 0) {
        if (vertical) {
            DrawVerticalLegend(FPlotted);
        } else {
            DrawHorizontalLegend(FPlotted);
        }
    }
    // The clip is inset by the rim's pen width, at least one pixel, so traces leave the rim
    // intact. It also cuts off values above the scale's end, whose radius exceeds R. The legend
    // lies outside the disc and so is drawn before this.
    const int k = std::max(1, px / 16);
    ClipRect = TRect(cx - R + k, cy - R + k, cx + R - k, cy + R - k);
    SelectClipRegion(c, TRegion(ClipRect, TRegion::Elliptic{}));
    TraceNumber = 0;
    CRecurseXYZArrayC(
        FPlotted, [this](const TXYZArray& leaf, void*) { return DrawPolarTrace(leaf); }, nullptr);
    SelectClipRegion(c, TRegion(nullptr, 0));
    GraphValid = true;
}

// Leaves without points or a Y axis use up no trace number, while hidden traces do, so TraceNumber
// stays in step with TraceAt.
bool TGraph::DrawPolarTrace(const TXYZArray& leaf) {
    if (leaf.size() == 0 || !leaf.HasYAxis() || TraceNumber >= NumTraces) {
        return true;
    }
    const int n = TraceNumber;
    const TTraceInfo info = TraceAt(n);
    // A negative HighlightedTrace draws every visible trace; otherwise only that one is drawn, at
    // three times its width.
    if (!info.IsHidden() && (HighlightedTrace < 0 || n == HighlightedTrace)) {
        InitCanvasTrace(info);
        TPen* pen = DrawCanvas->GetPen();
        const int width = pen->GetWidth();
        if (HighlightedTrace >= 0) {
            pen->SetWidth(std::max(width, 1) * 3);
        }
        const bool yLog = YScale.Log;
        // Without an X axis there are no angles and nothing is drawn; arrays of unequal length are
        // cut to the shorter.
        const unsigned int count = leaf.HasXAxis() ? std::min(leaf.X.size(), leaf.Y.size()) : 0;
        const double* xs = leaf.X.begin();
        const double* ys = leaf.Y.begin();
        const double turn = RotatePolarZero ? kPi / 2 : 0.0;
        TTracePolyline line(DrawCanvas, ReduceColumns);
        for (unsigned int i = 0; i < count; ++i) {
            // The X value is an angle in degrees. The same quarter turn and the minus sign on the
            // sine below match the labels of DrawDiameters.
            const double theta = xs[i] * XFactor - turn;
            double r;
            if (!yLog) {
                r = (ys[i] - YScale.ScaleMin) * YFactor + 0.5;
            } else {
                // Zero and negative values have no logarithm and go to the centre.
                r = ys[i] > 0 ? (std::log10(ys[i]) - YScale.LogMin) * LogYFactor + 0.5 : 0.0;
            }
            // A negative radius would put the point on the opposite side of the disc, so values
            // below the scale's start are held at the centre.
            if (r < 0) {
                r = 0;
            }
            const double fx = CenterXPixel - std::sin(theta) * r;
            const double fy = CenterYPixel - std::cos(theta) * r;
            if (!std::isfinite(fx) || !std::isfinite(fy)) {
                line.Break();
                continue;
            }
            line.Add(fx, fy);
        }
        // Needed on this path: when columns are reduced, a polyline destroyed without it drops its
        // batch.
        line.Finish();
        if (HighlightedTrace >= 0) {
            pen->SetWidth(width);
        }
    }
    TraceNumber = n + 1;
    return true;
}
