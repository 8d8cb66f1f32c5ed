#pragma once
// What the graph fuzz targets share: a headless drawing surface and a small
// 3-D array to plot.

#include "BasePack/Graph/Graph.h"

#include <cstdlib>

#if defined(__clang__) && !defined(__SANITIZE_ADDRESS__)
#if __has_feature(address_sanitizer)
// The font configuration library keeps caches for the life of the process
// that the leak checker cannot see; under gcc the drawing layer exempts
// them itself. Each fuzz program includes this header once.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
#endif
#endif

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

// Paints the graph into a small bitmap and exercises the readout.
inline void PaintSmall(TGraph& g) {
    TBitmap bmp;
    bmp.SetPixelFormat(pf24bit);
    bmp.SetSize(96, 72);
    g.Paint(bmp.GetCanvas(), TRect(0, 0, 96, 72), 96, true);
    double x = 0, y = 0;
    bool found = false;
    g.ReadGraphPoint(48, 36, x, y, found, bmp.GetCanvas());
    g.AnimateRotationStep();
}

} // namespace GraphFuzz
