// Paint dispatch, the Cartesian painter and the redraw of one highlighted
// trace. Every length derives from the font pixel height px, so that a graph
// painted for a printer keeps its proportions.

#include "Graph.h"
#include "GraphPaintSupport.h"

#include "BasePack/XYZArray/Tkzexceptions.h"
#include "platform/gui/UIThread.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <vector>

using namespace GraphPaint;

// ---------------------------------------------------------------------------
// Dispatch

void TGraph::Paint(TCanvas* canvas, TRect rect) {
    CheckVCLThread("Paint called from non-VCL thread.");
    Paint(canvas, canvas, rect);
}

void TGraph::Paint(TCanvas* canvas, TCanvas* reference, TRect rect) {
    CheckVCLThread("Paint called from non-VCL thread.");
    HDC dc = reference->GetHandle();
    // Monochrome means one bit per pixel and a single plane; more of either counts as colour. The
    // reference canvas supplies this and the resolution, while the drawing goes to the other
    // canvas.
    const bool colour = GetDeviceCaps(dc, BITSPIXEL) > 1 || GetDeviceCaps(dc, PLANES) > 1;
    Paint(canvas, rect, reference->GetFont()->GetPixelsPerInch(), colour);
}

void TGraph::Paint(TCanvas* canvas, TRect rect, int dpi, bool colour) {
    CheckVCLThread("Paint called from non-VCL thread.");
    auto drawCanvas = std::make_unique<TDrawCanvas>();
    drawCanvas->SetHandle(canvas->GetHandle());
    // Borrowed for the length of this paint: the local pointer owns the object, so the member has
    // to be cleared before that is released, on both ways out.
    DrawCanvas = drawCanvas.get();
    try {
        // A block written straight into the settings may hold any size.
        const long long points = ClampFontSize(FontSize);
        // Points to pixels at 72 points per inch: 12 points at 96 dpi give 16, at 600 dpi 100. The
        // product is formed in long long and clamped before it is narrowed to int, and the lower
        // limit of 1 covers a dpi of zero or less.
        const long long px = std::max<long long>(dpi, 0) * points / 72;
        FontPixelHeight = static_cast<int>(std::clamp<long long>(px, 1, 65536));
        const int h = FontPixelHeight;

        void (TGraph::*painter)() = &TGraph::PaintCartesian;
        switch (ActualGraphType) {
        case GT_Polar:
            painter = &TGraph::PaintPolar;
            break;
        case GT_Cartesian3D:
        case GT_Spherical:
            painter = &TGraph::Paint3D;
            break;
        case GT_Temperature:
            painter = &TGraph::PaintTemperature;
            break;
        case GT_Radar:
            painter = &TGraph::PaintRadar;
            break;
        default:
            break;
        }
        // The Cartesian painter lays the ground around its plot, whose frame
        // fills the plot itself; a title and the other painters draw on the
        // ground from the start.
        if (painter != &TGraph::PaintCartesian || !Title.IsEmpty()) {
            LayGround(rect, TRect());
        }

        if (!Title.IsEmpty()) {
            auto titleFont = MakeGraphFont(TruncInt(h * 1.2), 0);
            SelectFont(DrawCanvas, titleFont.get());
            DrawCanvas->GetBrush()->SetStyle(bsClear);
            const int width = DrawCanvas->TextWidth(Title);
            DrawCanvas->TextOut(TruncInt((static_cast<double>(rect.Left) + rect.Right - width) / 2),
                                rect.Top, Title);
            DrawCanvas->GetBrush()->SetStyle(bsSolid);
            // The title takes its strip off the top, 24 pixels at a height of 16, before PaintRect
            // is stored, so the painters lay themselves out in what remains.
            rect.Top = TruncInt(rect.Top + 1.5 * h);
        }
        PaintRect = rect;
        ColorOutput = colour;
        // Left at -1, so that a full paint draws all visible traces and not a single highlighted
        // one.
        HighlightedTrace = -1;

        (this->*painter)();
    } catch (...) {
        // Still pending only when nothing was drawn yet.
        LayGround(PaintRect, TRect());
        PendingGround = clNone;
        DrawCanvas = nullptr;
        drawCanvas.reset();
        canvas->Refresh();
        throw;
    }
    // The drawing canvas shares the caller's handle, so it is let go before the caller's canvas is
    // refreshed.
    DrawCanvas = nullptr;
    drawCanvas.reset();
    canvas->Refresh();
}

void TGraph::PaintOnGround(TCanvas* canvas, TRect rect, TColor ground) {
    CheckVCLThread("Paint called from non-VCL thread.");
    // The colour is parked here and used up by the first LayGround of the paint, which lets a
    // painter choose when and where the ground goes.
    PendingGround = ground;
    Paint(canvas, rect);
}

void TGraph::LayGround(const TRect& rect, const TRect& covered) {
    if (PendingGround == clNone) {
        return;
    }
    TBrush* brush = DrawCanvas->GetBrush();
    const TColor colour = brush->GetColor();
    const TBrushStyle style = brush->GetStyle();
    brush->SetColor(PendingGround);
    // Cleared before filling, so that later calls in the same paint do nothing and cannot cover
    // what has been drawn.
    PendingGround = clNone;
    // An empty covered area, or one reaching outside rect, cannot be cut out, so the whole
    // rectangle is filled.
    if (covered.Left >= covered.Right || covered.Top >= covered.Bottom ||
        covered.Left < rect.Left || covered.Right > rect.Right || covered.Top < rect.Top ||
        covered.Bottom > rect.Bottom) {
        DrawCanvas->FillRect(rect);
    } else {
        // Four strips that do not overlap: full width above and below, and between them the left
        // and right sides at the height of the covered area.
        DrawCanvas->FillRect(TRect(rect.Left, rect.Top, rect.Right, covered.Top));
        DrawCanvas->FillRect(TRect(rect.Left, covered.Top, covered.Left, covered.Bottom));
        DrawCanvas->FillRect(TRect(covered.Right, covered.Top, rect.Right, covered.Bottom));
        DrawCanvas->FillRect(TRect(rect.Left, covered.Bottom, rect.Right, rect.Bottom));
    }
    // The painter's brush gets its colour and style back, since the ground can be laid in the
    // middle of its drawing.
    brush->SetColor(colour);
    brush->SetStyle(style);
}

// ---------------------------------------------------------------------------
// Cartesian painter

void TGraph::PaintCartesian() {
    const int px = FontPixelHeight;
    TPainterFonts fonts(px);
    TDrawCanvas* c = DrawCanvas;
    c->SetDashUnit(px);

    const TRect P = PaintRect;
    // Margins for the scales and labels. With px 16 and an area of 640 by 480 at the origin, the
    // plot gets left 64, bottom 444, right 636 and top 2. The px / 4 is an integer division, so px
    // 18 also gives 4.
    const int left = TruncInt(P.Left + 4.0 * px);
    const int bottom = TruncInt(P.Bottom - 2.25 * px);
    const int right = TruncInt(P.Right - static_cast<double>(px / 4));
    int top = TruncInt(P.Top + 0.125 * px);

    // Has to come before the legend is evaluated, because the names are measured in whatever font
    // is selected.
    SelectFont(c, fonts.Normal.get());
    EvaluateLegendEntries(FPlotted, right - left, std::abs(top - bottom));
    if (LegendEntryCount > 0 && top + LegendHeight + LegendMargin >= bottom - px) {
        // So many entries that no plot would be left below them: the graph
        // goes without its legend rather than without its data.
        LegendEntryCount = 0;
        LegendHeight = 0;
    }
    // The plot starts below the legend; with no entries left, just the margin is added.
    top += LegendHeight + LegendMargin;

    TPen* pen = c->GetPen();
    pen->SetColor(clBlack);
    pen->SetWidth(px / 16);
    pen->SetStyle(psSolid);
    // Stored before anything uses it: the legend, the trace mapping and the mouse operations all
    // read their geometry from GraphRect.
    GraphRect = TRect(left, top, right, bottom);
    // A solid pen and brush write every pixel of the frame's box: the ground
    // goes only around it.
    c->GetBrush()->SetStyle(bsSolid);
    LayGround(P, GraphRect);
    c->Rectangle(GraphRect);

    c->GetBrush()->SetStyle(bsClear);
    if (!YLabel.IsEmpty()) {
        SelectFont(c, fonts.Rotated.get());
        const TSize extent = RotatedExtent(c, YLabel);
        // The rotated text runs upwards from its start, so it begins half the spare length above
        // the bottom: for 444 to 44 and a text of 100, it starts at 294 and ends at 194.
        c->TextOut(P.Left + 1, bottom - ((bottom - top) - extent.cx) / 2, YLabel);
    }
    SelectFont(c, fonts.Normal.get());
    if (!XLabel.IsEmpty()) {
        const TSize extent = c->TextExtent(XLabel);
        c->TextOut(left + ((right - left) - extent.cx) / 2, TruncInt(bottom + 1.2 * extent.cy),
                   XLabel);
    }

    // With nothing visible or a flat range, the frame and labels stay but there are no axes,
    // legend or traces.
    if (NumVisibleTraces == 0 || XScale.ScaleMax == XScale.ScaleMin ||
        YScale.ScaleMax == YScale.ScaleMin) {
        return;
    }
    // A range that cannot be mapped onto pixels is drawn like a flat one.
    const double xFactor = AxisFactor(XScale, right - left);
    // The height is passed as a negative number so that larger values get smaller y coordinates.
    const double yFactor = AxisFactor(YScale, top - bottom);
    if (xFactor == 0 || yFactor == 0) {
        return;
    }

    TAxisFrame frame{*this, c, fonts, px, left, top, right, bottom};
    // The factor goes into the member that matches the axis kind; DrawCartesianTrace picks between
    // the two by the same Log flag, also when HighlightTrace calls it later.
    if (XScale.Log) {
        LogXFactor = xFactor;
    } else {
        XFactor = xFactor;
    }
    DrawHorizontalAxis(frame, XScale, xFactor);
    if (YScale.Log) {
        LogYFactor = yFactor;
    } else {
        YFactor = yFactor;
    }
    DrawVerticalAxis(frame, YScale, yFactor, P);

    DrawHorizontalLegend(FPlotted);

    const int k = std::max(1, px / 16);
    // Inset by the width of the frame line, at least one pixel, so traces cannot paint over the
    // frame. Kept as a member because HighlightTrace clips to it again.
    ClipRect = TRect(left + k, top + k, right - k, bottom - k);
    SelectClipRegion(c, TRegion(ClipRect));
    // Drawing the legend has advanced the counter, so it starts over for the traces.
    TraceNumber = 0;
    CRecurseXYZArrayC(
        FPlotted, [this](const TXYZArray& leaf, void*) { return DrawCartesianTrace(leaf); },
        nullptr);
    SelectClipRegion(c, TRegion(nullptr, 0));
    GraphValid = true;
}

void TGraph::InitCanvasTrace(const TTraceInfo& info) {
    // The counter comes from a file: any value picks a table entry.
    const long long k = static_cast<long long>(TraceNumber) + FIFOCounter;
    // The remainder of a negative number is negative in C++, so 10 is added and the remainder
    // taken again: -3 gives 7.
    const int k10 = static_cast<int>((k % 10 + 10) % 10);
    const int k100 = static_cast<int>((k % 100 + 100) % 100);

    TColor colour = info.Color;
    if (colour == -1) {
        colour = ColorOutput ? DefaultTraceColors[k10] : clBlack;
    }
    DrawCanvas->ResetDashPattern();
    // In colour, the style changes after every ten colours: a sum of 23 gives colour 3 and style
    // 2. Without colour, the style changes from trace to trace, as it is what tells them apart.
    DrawCanvas->SetLineStyle(info.LineStyle >= 0 ? info.LineStyle : ColorOutput ? k100 / 10 : k10);
    const int px = FontPixelHeight;
    // A width is a multiple of px / 16, multiplied first to lose less in the division: width 3 at
    // px 24 gives 4, not 3. The 0x80 bit selects the single unit.
    const int width = (info.LineWidth & 0x80) != 0 ? px / 16 : info.LineWidth * px / 16;
    TPen* pen = DrawCanvas->GetPen();
    pen->SetColor(colour);
    pen->SetWidth(width);
    pen->SetStyle(psSolid);
    // Gives the legend name the same colour as its line.
    DrawCanvas->GetFont()->SetColor(colour);
}

bool TGraph::DrawCartesianTrace(const TXYZArray& leaf) {
    if (leaf.size() == 0 || !leaf.HasYAxis() || TraceNumber >= NumTraces) {
        return true;
    }
    const int n = TraceNumber;
    const TTraceInfo info = TraceAt(n);
    if (!info.IsHidden() && (HighlightedTrace < 0 || n == HighlightedTrace)) {
        InitCanvasTrace(info);
        TPen* pen = DrawCanvas->GetPen();
        const int width = pen->GetWidth();
        if (HighlightedTrace >= 0) {
            // A pen of width 0 draws one pixel: three times that is 3.
            pen->SetWidth(std::max(width, 1) * 3);
        }

        // Everything the mapping reads is copied into locals first: the
        // canvas calls in between could otherwise make the compiler read
        // the graph's members again at every point.
        const double left = GraphRect.Left;
        const double bottom = GraphRect.Bottom;
        const bool xLog = XScale.Log;
        const bool yLog = YScale.Log;
        // A log axis has no place for zero or negative values. Such a point is put 1000 plot sizes
        // outside, so the line runs out of the clipped plot instead of breaking.
        const double farLeft = GraphRect.Left - 1000.0 * GraphRect.Width();
        const double farBelow = GraphRect.Bottom + 1000.0 * GraphRect.Height();
        const double xLogMin = XScale.LogMin;
        const double yLogMin = YScale.LogMin;
        const double logXFactor = LogXFactor;
        const double logYFactor = LogYFactor;
        // The shorter of the two arrays sets the count, so neither is read past its end; without x
        // values there are no points.
        const unsigned int count = leaf.HasXAxis() ? std::min(leaf.X.size(), leaf.Y.size()) : 0;
        const double* xs = leaf.X.begin();
        const double* ys = leaf.Y.begin();
        TTracePolyline line(DrawCanvas, ReduceColumns);
        // The halved minimum and the doubled factor belong together; changing one alone would
        // shift or stretch the trace.
        const TLinearPixelMap xMap{XScale.ScaleMin / 2, 2 * XFactor, left};
        const TLinearPixelMap yMap{YScale.ScaleMin / 2, 2 * YFactor, bottom};
        // A point that is no number is a gap in the data: the line stops
        // before it and starts again after it.
        if (!xLog && !yLog) {
            line.AddAllLinear(count, xs, ys, xMap, yMap);
        } else {
            line.AddAll(count, [=](unsigned int i, double& fx, double& fy) {
                const double x = xs[i];
                const double y = ys[i];
                if (!Finite(x) || !Finite(y)) {
                    return false;
                }
                if (!xLog) {
                    fx = xMap(x);
                } else {
                    // With LogMin 0, 100 pixels per decade and left 64, x = 100 lands at 2 * 100 +
                    // 64 + 0.5 = 264.5.
                    fx = x > 0 ? (std::log10(x) - xLogMin) * logXFactor + left + 0.5 : farLeft;
                }
                if (!yLog) {
                    fy = yMap(y);
                } else {
                    fy = y > 0 ? (std::log10(y) - yLogMin) * logYFactor + bottom + 0.5 : farBelow;
                }
                return Finite(fx) && Finite(fy);
            });
        }
        // Finished while the widened pen is still set; the old width comes back afterwards.
        line.Finish();
        if (HighlightedTrace >= 0) {
            pen->SetWidth(width);
        }
    }
    TraceNumber = n + 1;
    return true;
}

void TGraph::HighlightTrace(int trace, TCanvas* canvas) {
    if (ActualGraphType == GT_Cartesian3D || ActualGraphType == GT_Spherical ||
        ActualGraphType == GT_Temperature || ActualGraphType == GT_Radar) {
        return;
    }
    if (trace < 0 || trace >= NumTraces || TraceAt(trace).IsHidden()) {
        return;
    }
    // Draws over the existing picture with the clip, plot box, factors and font height of the last
    // paint, so nothing is laid out again.
    auto drawCanvas = std::make_unique<TDrawCanvas>();
    drawCanvas->SetHandle(canvas->GetHandle());
    DrawCanvas = drawCanvas.get();
    if (ActualGraphType == GT_Polar) {
        SelectClipRegion(DrawCanvas, TRegion(ClipRect, TRegion::Elliptic{}));
    } else {
        SelectClipRegion(DrawCanvas, TRegion(ClipRect));
    }
    // With this set, the trace drawing skips the other traces but still counts them, which keeps
    // the numbering right.
    HighlightedTrace = trace;
    TraceNumber = 0;
    try {
        if (ActualGraphType == GT_Polar) {
            CRecurseXYZArrayC(
                FPlotted, [this](const TXYZArray& leaf, void*) { return DrawPolarTrace(leaf); },
                nullptr);
        } else {
            CRecurseXYZArrayC(
                FPlotted, [this](const TXYZArray& leaf, void*) { return DrawCartesianTrace(leaf); },
                nullptr);
        }
    } catch (...) {
        // The same clean-up as after success: the clip is removed while DrawCanvas still exists,
        // then the canvas is released and the error passed on.
        HighlightedTrace = -1;
        SelectClipRegion(DrawCanvas, TRegion(nullptr, 0));
        DrawCanvas = nullptr;
        drawCanvas.reset();
        canvas->Refresh();
        throw;
    }
    HighlightedTrace = -1;
    SelectClipRegion(DrawCanvas, TRegion(nullptr, 0));
    DrawCanvas = nullptr;
    drawCanvas.reset();
    canvas->Refresh();
}
