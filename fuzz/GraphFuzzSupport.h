#pragma once
// What the graph fuzz targets share: a headless drawing surface and a small
// 3-D array to plot.

#include "BasePack/Graph/Graph.h"

#include <algorithm>
#include <cstdlib>

namespace GraphFuzz {

// Painting needs no screen.
inline void Headless() {
    static const bool set = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return true;
    }();
    (void)set;
}

// A pattern of 3 levels of 4 angles each, over 20 by 30 degrees, so that
// its grid stays small.
inline TXYZArray SmallPattern() {
    TXYZArray top;
    for (int t = 0; t <= 20; t += 10) {
        TXYZArray curve;
        for (int p = 0; p <= 30; p += 10) {
            curve.push_back(p, -0.1 * t + 0.02 * p);
        }
        curve.X.SetAxisInfo(DT_PhiAngle, UT_Degree, UM_None, 0);
        curve.Y.SetAxisInfo(DT_Gain, UT_Default, UM_None, AF_Decibel);
        top.push_back(t, curve);
    }
    top.X.SetAxisInfo(DT_ThetaAngle, UT_Degree, UM_None, 0);
    return top;
}

// The resolution a graph is painted at: the screen's, unless the graph's
// font would then stand taller than half the bitmap. A stored font may be as
// large as 500 points (667 pixels at the screen's resolution); text larger
// than the room the graph leaves beside it reaches no code that text of half
// the bitmap's height does not, while making its glyphs takes nearly all of
// the target's time (seconds per input under the sanitizers).
inline int PaintResolution(const TGraph& g, int height) {
    const int points = std::max(1, g.GetFontSize());
    return std::clamp(height / 2 * 72 / points, 1, 96);
}

// Paints the graph into a small bitmap and exercises the readout.
inline void PaintSmall(TGraph& g) {
    constexpr int kWidth = 96;
    constexpr int kHeight = 72;
    TBitmap bmp;
    bmp.SetPixelFormat(pf24bit);
    bmp.SetSize(kWidth, kHeight);
    g.Paint(bmp.GetCanvas(), TRect(0, 0, kWidth, kHeight), PaintResolution(g, kHeight), true);
    double x = 0, y = 0;
    bool found = false;
    g.ReadGraphPoint(kWidth / 2, kHeight / 2, x, y, found, bmp.GetCanvas());
    g.AnimateRotationStep();
}

} // namespace GraphFuzz
