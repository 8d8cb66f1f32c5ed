// Trace legends: one boxed entry per visible, named trace, a sample of its
// line over its name in its colour. Measured before the plot is laid out so
// that the plot can make room, drawn after the axes.

#include "Graph.h"

#include <algorithm>
#include <cmath>

// Sizes and draws the box that names the traces. EvaluateLegendEntries walks the plotted leaves,
// records the width of each shown name and derives the stride, rows and columns; the draw methods
// walk the same leaves and step an entry position by that stride. The shared TraceNumber ties a
// leaf to its TraceInfo entry, so each walk restarts it at 0 and counts hidden traces too.
// Measuring has to come before drawing, with the caption font already selected on DrawCanvas.
bool TGraph::HasLegendEntry(int n) const {
    if (n < 0 || static_cast<std::size_t>(n) >= TraceInfo.size()) {
        return false;
    }
    const TTraceInfo& info = TraceInfo[static_cast<std::size_t>(n)];
    return (info.Flags & (TIF_Hidden | TIF_NoLegend)) == 0 && !info.GetName().IsEmpty();
}

bool TGraph::EvaluateLegendEntries(const TXYZArray& plotted, int width, int height) {
    const int px = FontPixelHeight;
    TraceNumber = 0;
    LegendEntryCount = 0;
    LegendHeight = 0;
    LegendWidth = 0;
    LegendStride = 0;
    LegendMargin = static_cast<int>(px * 0.2);
    // One slot per trace, 0 until measured, lets DrawLegendEntry look up a width by trace number.
    LegendNameWidths.assign(TraceInfo.size(), 0);
    CRecurseXYZArrayC(
        plotted, [this](const TXYZArray& leaf, void*) { return EvaluateLegendEntry(leaf); },
        nullptr);
    if (LegendEntryCount == 0) {
        return false;
    }
    // At least one pixel, so that names that measure nothing still divide.
    LegendStride = std::max(1, LegendStride + px / 2);
    const int m = LegendMargin;
    const int rows = std::max(1, px);
    // Whole rows that fit between the margins, at least 1 because the next statement divides by
    // it: height 300, px 16 and margin 3 give 294 / 16 = 18.
    LegendEntriesPerColumn = std::max(1, (height - 2 * m) / rows);
    // Columns are rounded up, and the gap after the last one is taken off again. With 18 entries
    // per column, 20 entries need 19 / 18 + 1 = 2 columns.
    LegendWidth =
        ((LegendEntryCount - 1) / LegendEntriesPerColumn + 1) * LegendStride + 2 * m - px / 2;
    LegendEntriesPerRow = std::max(1, (width - 2 * m) / LegendStride);
    LegendHeight = ((LegendEntryCount - 1) / LegendEntriesPerRow + 1) * px + 2 * m;
    // Compares the width left beside a vertical legend with the height left under a horizontal
    // one. For 600 by 400, a legend width of 100 and a height of 40, 500 > 360 answers true.
    return width - LegendWidth > height - LegendHeight;
}

bool TGraph::EvaluateLegendEntry(const TXYZArray& leaf) {
    if (leaf.size() == 0) {
        return true;
    }
    const int n = TraceNumber++;
    if (HasLegendEntry(n)) {
        const int w = DrawCanvas->TextWidth(TraceInfo[static_cast<std::size_t>(n)].GetName());
        LegendNameWidths[static_cast<std::size_t>(n)] = w;
        LegendStride = std::max(LegendStride, w);
        ++LegendEntryCount;
    }
    return true;
}

void TGraph::DrawHorizontalLegend(const TXYZArray& plotted) {
    const int m = LegendMargin;
    TraceNumber = 0;
    LegendOriginX = GraphRect.Left;
    LegendOriginY = PaintRect.Top + m;
    DrawCanvas->GetBrush()->SetStyle(bsSolid);
    DrawCanvas->Rectangle(LegendOriginX, LegendOriginY, GraphRect.Right,
                          LegendOriginY + LegendHeight);
    DrawCanvas->GetBrush()->SetStyle(bsClear);
    LegendOriginX += m;
    LegendOriginY += m;
    // The last x at which a full stride still fits. The wrap is tested after an entry is drawn, so
    // a name wider than the row still gets a line of its own.
    LegendRightLimit = GraphRect.Right - LegendStride;
    LegendEntryX = LegendOriginX;
    LegendEntryY = LegendOriginY;
    if (LegendEntryCount == 0) {
        return;
    }
    CRecurseXYZArrayC(
        plotted, [this](const TXYZArray& leaf, void*) { return DrawHorizontalLegendEntry(leaf); },
        nullptr);
}

bool TGraph::DrawHorizontalLegendEntry(const TXYZArray& leaf) {
    if (leaf.size() == 0) {
        return true;
    }
    // DrawLegendEntry reads TraceNumber, so the count goes up after it. A trace without an entry
    // takes a number but no space.
    if (DrawLegendEntry(leaf)) {
        LegendEntryX += LegendStride;
        if (LegendEntryX > LegendRightLimit) {
            LegendEntryX = LegendOriginX;
            LegendEntryY += FontPixelHeight;
        }
    }
    ++TraceNumber;
    return true;
}

void TGraph::DrawVerticalLegend(const TXYZArray& plotted) {
    const int px = FontPixelHeight;
    const int m = LegendMargin;
    TraceNumber = 0;
    LegendOriginX = GraphRect.Right + 2 * px;
    LegendOriginY = GraphRect.Top;
    DrawCanvas->GetBrush()->SetStyle(bsSolid);
    DrawCanvas->Rectangle(LegendOriginX, LegendOriginY, LegendOriginX + LegendWidth,
                          GraphRect.Bottom);
    DrawCanvas->GetBrush()->SetStyle(bsClear);
    LegendOriginX += m;
    LegendOriginY += m;
    // The lowest y at which a row stays clear of the bottom margin: bottom 444, px 16 and margin 3
    // give 425.
    LegendBottomLimit = GraphRect.Bottom - px - m;
    LegendEntryX = LegendOriginX;
    LegendEntryY = LegendOriginY;
    CRecurseXYZArrayC(
        plotted, [this](const TXYZArray& leaf, void*) { return DrawVerticalLegendEntry(leaf); },
        nullptr);
}

bool TGraph::DrawVerticalLegendEntry(const TXYZArray& leaf) {
    if (leaf.size() == 0) {
        return true;
    }
    if (DrawLegendEntry(leaf)) {
        LegendEntryY += FontPixelHeight;
        if (LegendEntryY > LegendBottomLimit) {
            LegendEntryX += LegendStride;
            LegendEntryY = LegendOriginY;
        }
    }
    ++TraceNumber;
    return true;
}

bool TGraph::DrawLegendEntry(const TXYZArray&) {
    const int n = TraceNumber;
    if (!HasLegendEntry(n)) {
        return false;
    }
    const TTraceInfo& info = TraceInfo[static_cast<std::size_t>(n)];
    InitCanvasTrace(info);
    const AnsiString& name = info.GetName();
    DrawCanvas->TextOut(LegendEntryX, LegendEntryY + FontPixelHeight / 16, name);
    // The layout measured the name in the font it is drawn in; the colour
    // set since does not change its width.
    const int width = static_cast<std::size_t>(n) < LegendNameWidths.size()
                          ? LegendNameWidths[static_cast<std::size_t>(n)]
                          : DrawCanvas->TextWidth(name);
    DrawCanvas->MoveTo(LegendEntryX, LegendEntryY);
    DrawCanvas->DashedLineTo(LegendEntryX + width, LegendEntryY);
    return true;
}
