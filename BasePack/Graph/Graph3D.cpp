// The 3-D views, the polar, temperature and radar painters and the device
// models come with the next part of the engine. Until then these keep their
// places: nothing is prepared or drawn, and a graph of those types is never
// marked valid.

#include "Graph.h"

void TGraph::Prep3DData() {}

void TGraph::Set3DScale(float, float, float, float, float) {}

void TGraph::UpdateRotationMatrix() {}

void TGraph::AnimateRotationStep() {}

void TGraph::PaintPolar() {}

bool TGraph::DrawPolarTrace(const TXYZArray&) {
    return true;
}

void TGraph::Paint3D() {}

void TGraph::PaintTemperature() {}

void TGraph::PaintRadar() {}

void T3DSurface::InitSurface() {}
