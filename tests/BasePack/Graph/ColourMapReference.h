#pragma once
// The colour maps painted pixel by pixel, each colour computed for its pixel:
// what the graph's own map painters must reproduce byte for byte. They read
// the geometry and scales a paint of the graph left behind (GraphRect for the
// temperature map, ClipRect for the radar map) and draw onto the canvas.

#include "BasePack/Graph/Graph.h"

namespace mapreference {

// The colour of a value in the rainbow of [lo, hi] (grey when colour is
// false).
TColor RainbowColor(float value, float lo, float hi, bool colour);

void DrawTemperature(const TGraph& g, TCanvas* canvas);
void DrawRadar(const TGraph& g, TCanvas* canvas);

} // namespace mapreference
