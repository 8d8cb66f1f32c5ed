// Paint dispatch, the Cartesian painter and the redraw of one highlighted
// trace. Every length derives from the font pixel height px, so that a graph
// painted for a printer keeps its proportions.

#include "Graph.h"

#include "BasePack/XYZArray/Tkzexceptions.h"
#include "platform/gui/UIThread.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// Pixel coordinates stay well inside the int range, so that the sums and
// differences of the layout cannot overflow.
constexpr double kPixelLimit = 1 << 30;

// Conversion toward zero of a coordinate computed in floating point.
int TruncInt(double v) {
    if (!(v == v)) {
        return 0;
    }
    return static_cast<int>(std::clamp(v, -kPixelLimit, kPixelLimit));
}

std::unique_ptr<TFont> MakeGraphFont(int height, int escapement) {
    auto font = std::make_unique<TFont>();
    font->SetHandle(CreateFontA(height, 0, escapement, escapement, 800, 0, 0, 0, DEFAULT_CHARSET, 6,
                                0, 2, 0x21, "Arial"));
    return font;
}

// The fonts of one Cartesian paint, freed at its end whatever happens.
struct TPainterFonts {
    explicit TPainterFonts(int px)
        : Small(MakeGraphFont(std::max(8, TruncInt(px * 2.0 / 3.0)), 0)),
          Normal(MakeGraphFont(px, 0)), Rotated(MakeGraphFont(px, 900)) {}

    std::unique_ptr<TFont> Small;
    std::unique_ptr<TFont> Normal;
    std::unique_ptr<TFont> Rotated;
};

void SelectFont(TCanvas* canvas, const TFont* font) {
    canvas->GetFont()->Assign(font);
}

// The extent of a caption in the rotated font: its length along the reading
// direction and its thickness. A device that reports the extent of rotated
// text already turned measures "XXXXX" no wider than high.
TSize RotatedExtent(TCanvas* canvas, const AnsiString& text) {
    const TSize size = canvas->TextExtent(text);
    const TSize probe = canvas->TextExtent("XXXXX");
    if (probe.cx <= probe.cy) {
        return TSize(size.cy, size.cx);
    }
    return size;
}

bool Finite(double v) {
    return std::isfinite(v);
}

AnsiString MantissaText(double mantissa) {
    return mantissa != 1.0 ? AnsiString::Format("%gx10", mantissa) : AnsiString("10");
}

// ---------------------------------------------------------------------------
// Trace polylines

// Mapped points of one trace go through here on their way to the canvas.
// Segments are clipped in floating point to a box far outside any device
// (keeping their direction) before they become integers. For a solid pen,
// the points that fall into one pixel column are cut down to the first,
// lowest, highest and last of them: the vertical runs in between cover the
// same pixels, and a million-point trace costs a few thousand lines.
class TTracePolyline {
public:
    TTracePolyline(TDrawCanvas* canvas, bool reduce) : canvas_(canvas), reduce_(reduce) {}

    // A point in pixel space, the half pixel for rounding already added.
    void Add(double fx, double fy) {
        const bool inside = Inside(fx) && Inside(fy);
        if (inside && prevInside_) {
            Emit(static_cast<int>(fx), static_cast<int>(fy));
        } else if (!havePrev_) {
            havePrev_ = true;
            if (inside) {
                Start(static_cast<int>(fx), static_cast<int>(fy));
            }
        } else {
            ClippedSegment(fx, fy);
        }
        prevInside_ = inside;
        prevX_ = fx;
        prevY_ = fy;
    }

    void Finish() { Flush(); }

private:
    static constexpr double kBox = 1e7;

    static bool Inside(double v) { return v >= -kBox && v <= kBox; }

    void ClippedSegment(double fx, double fy) {
        const double dx = fx - prevX_;
        const double dy = fy - prevY_;
        double t0 = 0;
        double t1 = 1;
        int side0 = -1;
        int side1 = -1;
        const double p[4] = {-dx, dx, -dy, dy};
        const double q[4] = {prevX_ + kBox, kBox - prevX_, prevY_ + kBox, kBox - prevY_};
        for (int i = 0; i < 4; ++i) {
            if (p[i] == 0) {
                if (q[i] < 0) {
                    return;
                }
                continue;
            }
            const double t = q[i] / p[i];
            if (p[i] < 0) {
                if (t > t0) {
                    t0 = t;
                    side0 = i;
                }
            } else if (t < t1) {
                t1 = t;
                side1 = i;
            }
        }
        if (t0 > t1) {
            return;
        }
        if (side0 >= 0) {
            // Coming in from far away: start afresh at the edge of the box.
            const TPoint a = EdgePoint(t0, side0, dx, dy);
            Start(a.x, a.y);
        }
        if (side1 >= 0) {
            const TPoint b = EdgePoint(t1, side1, dx, dy);
            Emit(b.x, b.y);
        } else {
            Emit(static_cast<int>(fx), static_cast<int>(fy));
        }
    }

    // The point at t on the side of the box it lies on. The side's own
    // coordinate is exact; the other comes from the ratio t, which keeps its
    // precision when the far end lies astronomically far out.
    TPoint EdgePoint(double t, int side, double dx, double dy) const {
        const double x = side == 0 ? -kBox : side == 1 ? kBox : prevX_ + t * dx;
        const double y = side == 2 ? -kBox : side == 3 ? kBox : prevY_ + t * dy;
        return TPoint(static_cast<int>(std::clamp(x, -kBox, kBox)),
                      static_cast<int>(std::clamp(y, -kBox, kBox)));
    }

    void Start(int x, int y) {
        Flush();
        canvas_->MoveTo(x, y);
        Open(x, y);
    }

    void Emit(int x, int y) {
        if (!reduce_) {
            canvas_->DashedLineTo(x, y);
            return;
        }
        if (open_ && x == colX_) {
            ++seq_;
            lastY_ = y;
            if (y < minY_) {
                minY_ = y;
                minSeq_ = seq_;
            }
            if (y > maxY_) {
                maxY_ = y;
                maxSeq_ = seq_;
            }
            return;
        }
        Flush();
        canvas_->LineTo(x, y);
        Open(x, y);
    }

    void Open(int x, int y) {
        open_ = reduce_;
        colX_ = x;
        firstY_ = lastY_ = minY_ = maxY_ = y;
        seq_ = minSeq_ = maxSeq_ = 0;
    }

    // Draws the column as a chain of vertical runs that covers the same rows
    // as all of its points did. Every point but the last starts a run and so
    // is drawn; the last is drawn only when it lies between the extremes or
    // repeats a value that came before. A wide pen draws the start of a run
    // differently from the line that leaves the column, so the chain must not
    // end on a row that the full chain drew as a start.
    void Flush() {
        if (!open_) {
            return;
        }
        open_ = false;
        if (seq_ == 0) {
            return;
        }
        int order[3];
        if (lastY_ == minY_ && minSeq_ == seq_) {
            order[0] = maxY_;
            order[1] = order[2] = lastY_;
        } else if (lastY_ == maxY_ && maxSeq_ == seq_) {
            order[0] = minY_;
            order[1] = order[2] = lastY_;
        } else if (lastY_ == minY_) {
            order[0] = minY_;
            order[1] = maxY_;
            order[2] = lastY_;
        } else if (lastY_ == maxY_) {
            order[0] = maxY_;
            order[1] = minY_;
            order[2] = lastY_;
        } else {
            order[0] = minSeq_ <= maxSeq_ ? minY_ : maxY_;
            order[1] = minSeq_ <= maxSeq_ ? maxY_ : minY_;
            order[2] = lastY_;
        }
        int penY = firstY_;
        for (int y : order) {
            if (y != penY) {
                canvas_->LineTo(colX_, y);
                penY = y;
            }
        }
    }

    TDrawCanvas* canvas_;
    bool reduce_;
    bool havePrev_ = false;
    bool prevInside_ = false;
    double prevX_ = 0;
    double prevY_ = 0;
    bool open_ = false;
    int colX_ = 0;
    int firstY_ = 0;
    int lastY_ = 0;
    int minY_ = 0;
    int maxY_ = 0;
    int seq_ = 0;
    int minSeq_ = 0;
    int maxSeq_ = 0;
};

} // namespace

// ---------------------------------------------------------------------------
// Dispatch

void TGraph::Paint(TCanvas* canvas, TRect rect) {
    CheckVCLThread("Paint called from non-VCL thread.");
    Paint(canvas, canvas, rect);
}

void TGraph::Paint(TCanvas* canvas, TCanvas* reference, TRect rect) {
    CheckVCLThread("Paint called from non-VCL thread.");
    HDC dc = reference->GetHandle();
    const bool colour = GetDeviceCaps(dc, BITSPIXEL) > 1 || GetDeviceCaps(dc, PLANES) > 1;
    Paint(canvas, rect, reference->GetFont()->GetPixelsPerInch(), colour);
}

void TGraph::Paint(TCanvas* canvas, TRect rect, int dpi, bool colour) {
    CheckVCLThread("Paint called from non-VCL thread.");
    auto drawCanvas = std::make_unique<TDrawCanvas>();
    drawCanvas->SetHandle(canvas->GetHandle());
    DrawCanvas = drawCanvas.get();
    try {
        // A block written straight into the settings may hold any size.
        const long long points = ClampFontSize(FontSize);
        const long long px = std::max<long long>(dpi, 0) * points / 72;
        FontPixelHeight = static_cast<int>(std::clamp<long long>(px, 1, 65536));
        const int h = FontPixelHeight;

        if (!Title.IsEmpty()) {
            auto titleFont = MakeGraphFont(TruncInt(h * 1.2), 0);
            SelectFont(DrawCanvas, titleFont.get());
            DrawCanvas->GetBrush()->SetStyle(bsClear);
            const int width = DrawCanvas->TextWidth(Title);
            DrawCanvas->TextOut(TruncInt((static_cast<double>(rect.Left) + rect.Right - width) / 2),
                                rect.Top, Title);
            DrawCanvas->GetBrush()->SetStyle(bsSolid);
            rect.Top = TruncInt(rect.Top + 1.5 * h);
        }
        PaintRect = rect;
        ColorOutput = colour;
        HighlightedTrace = -1;

        switch (ActualGraphType) {
        case GT_Polar:
            PaintPolar();
            break;
        case GT_Cartesian3D:
        case GT_Spherical:
            Paint3D();
            break;
        case GT_Temperature:
            PaintTemperature();
            break;
        case GT_Radar:
            PaintRadar();
            break;
        default:
            PaintCartesian();
            break;
        }
    } catch (...) {
        DrawCanvas = nullptr;
        drawCanvas.reset();
        canvas->Refresh();
        throw;
    }
    DrawCanvas = nullptr;
    drawCanvas.reset();
    canvas->Refresh();
}

// ---------------------------------------------------------------------------
// Cartesian painter

namespace {

// What the axis routines share within one Cartesian paint.
struct TAxisFrame {
    TGraph& g;
    TDrawCanvas* c;
    TPainterFonts& fonts;
    int px;
    int left;
    int top;
    int right;
    int bottom;
};

void DrawLinearXAxis(TAxisFrame& f) {
    TGraph& g = f.g;
    const TGraphAxisScale& s = g.XScale;
    const AnsiString minText = s.TickLabel(s.ScaleMin);
    f.c->TextOut(f.left, f.bottom + 2, minText);
    const AnsiString maxText = s.TickLabel(s.ScaleMax);
    f.c->TextOut(f.right - f.c->TextWidth(maxText), f.bottom + 2, maxText);

    std::vector<double> ticks;
    g.LastLabelPos = f.left;
    if (s.LinearTicks(ticks)) {
        for (double t : ticks) {
            const int x = TruncInt((t - s.ScaleMin) * g.XFactor + f.left + 0.5);
            f.c->MoveTo(x, f.bottom);
            f.c->LineTo(x, f.top);
            const AnsiString label = s.TickLabel(t);
            const long long w = f.c->TextWidth(label);
            if (g.LastLabelPos + 2 * w < x && x + 2 * w < f.right) {
                f.c->TextOut(x - static_cast<int>(w) / 2, f.bottom + 2, label);
                g.LastLabelPos = x;
            }
        }
    }
    if (s.Exponent != 0) {
        const int h = f.c->TextHeight("0");
        DrawExponentText(f.c, f.fonts.Normal.get(), f.fonts.Small.get(), "(x10",
                         AnsiString::Format("%d", s.Exponent).c_str(), ")", f.right,
                         TruncInt(f.bottom + 1.2 * h), -1);
        SelectFont(f.c, f.fonts.Normal.get());
    }
}

void DrawLinearYAxis(TAxisFrame& f, const TRect& paint) {
    TGraph& g = f.g;
    const TGraphAxisScale& s = g.YScale;
    const int labelRight = f.left - f.px / 8;
    const AnsiString minText = s.TickLabel(s.ScaleMin);
    const TSize minSize = f.c->TextExtent(minText);
    f.c->TextOut(labelRight - minSize.cx, f.bottom - minSize.cy, minText);
    const AnsiString maxText = s.TickLabel(s.ScaleMax);
    f.c->TextOut(labelRight - f.c->TextWidth(maxText), f.top, maxText);

    std::vector<double> ticks;
    g.LastLabelPos = f.bottom;
    if (s.LinearTicks(ticks)) {
        for (double t : ticks) {
            const int y = TruncInt((t - s.ScaleMin) * g.YFactor + f.bottom + 0.5);
            f.c->MoveTo(f.left, y);
            f.c->LineTo(f.right, y);
            const AnsiString label = s.TickLabel(t);
            const TSize size = f.c->TextExtent(label);
            const long long h = size.cy;
            if (y < g.LastLabelPos - 2 * h && f.top < y - 2 * h) {
                f.c->TextOut(labelRight - size.cx, y - size.cy / 2, label);
                g.LastLabelPos = y;
            }
        }
    }
    if (s.Exponent != 0) {
        DrawExponentText(f.c, f.fonts.Normal.get(), f.fonts.Small.get(), "(x10",
                         AnsiString::Format("%d", s.Exponent).c_str(), ")", paint.Left + f.px,
                         TruncInt(f.top + 1.2 * f.px), 1);
        SelectFont(f.c, f.fonts.Normal.get());
    }
}

void DrawLogEndLabel(TAxisFrame& f, double value, double logValue, int x, int y, int align) {
    if (!(value > 0) || !Finite(value) || !Finite(logValue)) {
        return;
    }
    double mantissa = 0;
    int exponent = 0;
    TGraphAxisScale::LogEndLabel(value, logValue, mantissa, exponent);
    DrawExponentText(f.c, f.fonts.Normal.get(), f.fonts.Small.get(), MantissaText(mantissa).c_str(),
                     AnsiString::Format("%d", exponent).c_str(), "", x, y, align);
}

// The decade walk of a logarithmic axis: grid lines, and powers of ten at
// the decade ends.
void DrawLogAxis(TAxisFrame& f, bool horizontal) {
    TGraph& g = f.g;
    const TGraphAxisScale& s = horizontal ? g.XScale : g.YScale;
    const double factor = horizontal ? g.LogXFactor : g.LogYFactor;
    const int origin = horizontal ? f.left : f.bottom;
    const int labelRight = f.left - f.px / 8;

    if (horizontal) {
        DrawLogEndLabel(f, s.ScaleMin, s.LogMin, f.left, f.bottom + 2, 1);
        DrawLogEndLabel(f, s.ScaleMax, s.LogMax, f.right, f.bottom + 2, -1);
    } else {
        DrawLogEndLabel(f, s.ScaleMin, s.LogMin, labelRight, f.bottom - f.px, -1);
        DrawLogEndLabel(f, s.ScaleMax, s.LogMax, labelRight, f.top, -1);
    }

    std::vector<double> lines;
    std::vector<TDecadeLabel> labels;
    if (s.LogTicks(lines, labels)) {
        const auto at = [&](double v) {
            return TruncInt((std::log10(v) - s.LogMin) * factor + origin + 0.5);
        };
        for (double v : lines) {
            const int p = at(v);
            if (horizontal) {
                f.c->MoveTo(p, f.bottom);
                f.c->LineTo(p, f.top);
            } else {
                f.c->MoveTo(f.left, p);
                f.c->LineTo(f.right, p);
            }
        }
        for (const TDecadeLabel& label : labels) {
            const int p = at(label.Value);
            const AnsiString exponent = AnsiString::Format("%d", label.Exponent);
            if (horizontal) {
                DrawExponentText(f.c, f.fonts.Normal.get(), f.fonts.Small.get(), "10",
                                 exponent.c_str(), "", p, f.bottom + 2, 0);
            } else {
                DrawExponentText(f.c, f.fonts.Normal.get(), f.fonts.Small.get(), "10",
                                 exponent.c_str(), "", labelRight, p - f.px / 2, -1);
            }
        }
    }
    SelectFont(f.c, f.fonts.Normal.get());
}

// Pixels per unit of one axis, or 0 when the axis cannot be drawn.
double AxisFactor(const TGraphAxisScale& s, int length) {
    const double span = s.Log ? s.LogMax - s.LogMin : s.ScaleMax - s.ScaleMin;
    if (!Finite(s.ScaleMax) || !Finite(s.ScaleMin) || !Finite(span) || span == 0) {
        return 0;
    }
    const double factor = length / span;
    return Finite(factor) ? factor : 0;
}

} // namespace

void TGraph::PaintCartesian() {
    const int px = FontPixelHeight;
    TPainterFonts fonts(px);
    TDrawCanvas* c = DrawCanvas;
    c->SetDashUnit(px);

    const TRect P = PaintRect;
    const int left = TruncInt(P.Left + 4.0 * px);
    const int bottom = TruncInt(P.Bottom - 2.25 * px);
    const int right = TruncInt(P.Right - static_cast<double>(px / 4));
    int top = TruncInt(P.Top + 0.125 * px);

    SelectFont(c, fonts.Normal.get());
    EvaluateLegendEntries(FPlotted, right - left, std::abs(top - bottom));
    if (LegendEntryCount > 0 && top + LegendHeight + LegendMargin >= bottom - px) {
        // So many entries that no plot would be left below them: the graph
        // goes without its legend rather than without its data.
        LegendEntryCount = 0;
        LegendHeight = 0;
    }
    top += LegendHeight + LegendMargin;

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
        c->TextOut(P.Left + 1, bottom - ((bottom - top) - extent.cx) / 2, YLabel);
    }
    SelectFont(c, fonts.Normal.get());
    if (!XLabel.IsEmpty()) {
        const TSize extent = c->TextExtent(XLabel);
        c->TextOut(left + ((right - left) - extent.cx) / 2, TruncInt(bottom + 1.2 * extent.cy),
                   XLabel);
    }

    if (NumVisibleTraces == 0 || XScale.ScaleMax == XScale.ScaleMin ||
        YScale.ScaleMax == YScale.ScaleMin) {
        return;
    }
    // A range that cannot be mapped onto pixels is drawn like a flat one.
    const double xFactor = AxisFactor(XScale, right - left);
    const double yFactor = AxisFactor(YScale, top - bottom);
    if (xFactor == 0 || yFactor == 0) {
        return;
    }

    TAxisFrame frame{*this, c, fonts, px, left, top, right, bottom};
    if (XScale.Log) {
        LogXFactor = xFactor;
        DrawLogAxis(frame, true);
    } else {
        XFactor = xFactor;
        DrawLinearXAxis(frame);
    }
    if (YScale.Log) {
        LogYFactor = yFactor;
        DrawLogAxis(frame, false);
    } else {
        YFactor = yFactor;
        DrawLinearYAxis(frame, P);
    }

    DrawHorizontalLegend(FPlotted);

    const int k = std::max(1, px / 16);
    ClipRect = TRect(left + k, top + k, right - k, bottom - k);
    SelectClipRegion(c, TRegion(ClipRect));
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
    const int k10 = static_cast<int>((k % 10 + 10) % 10);
    const int k100 = static_cast<int>((k % 100 + 100) % 100);

    TColor colour = info.Color;
    if (colour == -1) {
        colour = ColorOutput ? DefaultTraceColors[k10] : clBlack;
    }
    DrawCanvas->ResetDashPattern();
    DrawCanvas->SetLineStyle(info.LineStyle >= 0 ? info.LineStyle : ColorOutput ? k100 / 10 : k10);
    const int px = FontPixelHeight;
    const int width = (info.LineWidth & 0x80) != 0 ? px / 16 : info.LineWidth * px / 16;
    TPen* pen = DrawCanvas->GetPen();
    pen->SetColor(colour);
    pen->SetWidth(width);
    pen->SetStyle(psSolid);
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

        const TRect& r = GraphRect;
        const bool xLog = XScale.Log;
        const bool yLog = YScale.Log;
        const double farLeft = r.Left - 1000.0 * r.Width();
        const double farBelow = r.Bottom + 1000.0 * r.Height();
        const unsigned int count = leaf.HasXAxis() ? std::min(leaf.X.size(), leaf.Y.size()) : 0;
        const double* xs = leaf.X.begin();
        const double* ys = leaf.Y.begin();
        TTracePolyline line(DrawCanvas, ReduceColumns && DrawCanvas->GetLineStyle() == 0);
        for (unsigned int i = 0; i < count; ++i) {
            const double x = xs[i];
            const double y = ys[i];
            // On a linear axis a value that is not finite maps to one that is
            // not finite either, which the test below catches.
            if ((xLog && !Finite(x)) || (yLog && !Finite(y))) {
                continue;
            }
            double fx;
            if (!xLog) {
                fx = (x - XScale.ScaleMin) * XFactor + r.Left + 0.5;
            } else {
                fx = x > 0 ? (std::log10(x) - XScale.LogMin) * LogXFactor + r.Left + 0.5 : farLeft;
            }
            double fy;
            if (!yLog) {
                fy = (y - YScale.ScaleMin) * YFactor + r.Bottom + 0.5;
            } else {
                fy = y > 0 ? (std::log10(y) - YScale.LogMin) * LogYFactor + r.Bottom + 0.5
                           : farBelow;
            }
            if (Finite(fx) && Finite(fy)) {
                line.Add(fx, fy);
            }
        }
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
    auto drawCanvas = std::make_unique<TDrawCanvas>();
    drawCanvas->SetHandle(canvas->GetHandle());
    DrawCanvas = drawCanvas.get();
    SelectClipRegion(DrawCanvas, TRegion(ClipRect));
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
