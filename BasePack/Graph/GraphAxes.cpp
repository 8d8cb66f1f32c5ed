/*
 * Draws the grid lines and labels of a graph's horizontal and vertical axes, linear or
 * logarithmic. AxisFactor turns a scale and a pixel length into pixels per unit (per decade when
 * logarithmic), and the two Draw functions at the end pass that factor to the painter chosen by
 * the scale's Log flag. The painters take tick values from the scale and map each one as an offset
 * from the left or bottom edge. The linear painters also record the last label's position in the
 * graph, so that labels do not crowd.
 */
#include "GraphPaintSupport.h"

#include <vector>

namespace GraphPaint {

namespace {

void DrawLinearXAxis(TAxisFrame& f, const TGraphAxisScale& s, double factor) {
    TGraph& g = f.g;
    const AnsiString minText = s.TickLabel(s.ScaleMin);
    f.c->TextOut(f.left, f.bottom + 2, minText);
    const AnsiString maxText = s.TickLabel(s.ScaleMax);
    f.c->TextOut(f.right - f.c->TextWidth(maxText), f.bottom + 2, maxText);

    // When LinearTicks refuses the scale, the grid is left out, but the end labels and the
    // exponent are still drawn.
    std::vector<double> ticks;
    g.LastLabelPos = f.left;
    if (s.LinearTicks(ticks)) {
        for (double t : ticks) {
            const int x = TruncInt((t - s.ScaleMin) * factor + f.left + 0.5);
            f.c->MoveTo(x, f.bottom);
            f.c->LineTo(x, f.top);
            const AnsiString label = s.TickLabel(t);
            // Held as long long so that doubling the width cannot overflow an int. With left at 50
            // and a width of 20, the first label needs x above 90; the same two widths are kept
            // clear before the right edge.
            const long long w = f.c->TextWidth(label);
            if (g.LastLabelPos + 2 * w < x && x + 2 * w < f.right) {
                f.c->TextOut(x - static_cast<int>(w) / 2, f.bottom + 2, label);
                g.LastLabelPos = x;
            }
        }
    }
    // Tick labels are already multiplied by ExponentFactor, so with Exponent 3 a tick at 1500
    // reads 1.5 and needs this note to give its size.
    if (s.Exponent != 0) {
        const int h = f.c->TextHeight("0");
        DrawExponentText(f.c, f.fonts.Normal.get(), f.fonts.Small.get(), "(x10",
                         AnsiString::Format("%d", s.Exponent).c_str(), ")", f.right,
                         TruncInt(f.bottom + 1.2 * h), -1);
        SelectFont(f.c, f.fonts.Normal.get());
    }
}

void DrawLinearYAxis(TAxisFrame& f, const TGraphAxisScale& s, double factor, const TRect& paint) {
    TGraph& g = f.g;
    const int labelRight = f.left - f.px / 8;
    const AnsiString minText = s.TickLabel(s.ScaleMin);
    const TSize minSize = f.c->TextExtent(minText);
    f.c->TextOut(labelRight - minSize.cx, f.bottom - minSize.cy, minText);
    const AnsiString maxText = s.TickLabel(s.ScaleMax);
    f.c->TextOut(labelRight - f.c->TextWidth(maxText), f.top, maxText);

    std::vector<double> ticks;
    // Pixel rows grow downwards, so the walk starts at the bottom and the recorded position
    // shrinks. With a text height of 12 and the last label at 300, the next needs y below 276.
    g.LastLabelPos = f.bottom;
    if (s.LinearTicks(ticks)) {
        for (double t : ticks) {
            const int y = TruncInt((t - s.ScaleMin) * factor + f.bottom + 0.5);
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
void DrawLogAxis(TAxisFrame& f, const TGraphAxisScale& s, double factor, bool horizontal) {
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
        // Lines lie strictly above a positive ScaleMin, so log10 is defined here. For a scale of 1
        // to 1000 over 300 pixels the factor is 100, and the value 10 lands 100 pixels from the
        // origin.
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
        // Decade labels get no spacing test, unlike linear ones. A decade end at the scale maximum
        // is not among them, since the end label covers it.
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

} // namespace

double AxisFactor(const TGraphAxisScale& s, int length) {
    // Half the span: finite for any two finite ends, so that data near the
    // end of the doubles still map onto pixels.
    const double half = s.Log ? (s.LogMax - s.LogMin) / 2 : s.ScaleMax / 2 - s.ScaleMin / 2;
    // Zero puts every tick on the origin edge instead of dividing by an empty span.
    if (!Finite(s.ScaleMax) || !Finite(s.ScaleMin) || !Finite(half) || half == 0) {
        return 0;
    }
    // With length 400 and a scale of 0 to 20, half is 10 and the factor 20. A vertical axis needs
    // a negative length, because its painter adds the offset to the bottom edge.
    const double factor = length / 2.0 / half;
    return Finite(factor) ? factor : 0;
}

// The factor must come from the same scale with the same Log setting, as it counts pixels per
// decade in one case and per unit in the other.
void DrawHorizontalAxis(TAxisFrame& f, const TGraphAxisScale& s, double factor) {
    if (s.Log) {
        DrawLogAxis(f, s, factor, true);
    } else {
        DrawLinearXAxis(f, s, factor);
    }
}

void DrawVerticalAxis(TAxisFrame& f, const TGraphAxisScale& s, double factor, const TRect& paint) {
    if (s.Log) {
        DrawLogAxis(f, s, factor, false);
    } else {
        DrawLinearYAxis(f, s, factor, paint);
    }
}

} // namespace GraphPaint
