// The 3-D views, the polar, temperature and radar painters and the device
// models: nothing is prepared or drawn, and a graph of those types is never
// marked valid.

#include "Graph.h"

// Prepares nothing.
void TGraph::Prep3DData() {}

// Keeps no scale.
void TGraph::Set3DScale(float, float, float, float, float) {}

// Keeps no rotation.
void TGraph::UpdateRotationMatrix() {}

// Turns nothing.
void TGraph::AnimateRotationStep() {}

// Draws nothing; a polar graph stays invalid.
void TGraph::PaintPolar() {}

// Draws nothing and lets the walk over the traces go on.
bool TGraph::DrawPolarTrace(const TXYZArray&) {
    return true;
}

// Draws nothing; a Cartesian 3-D or spherical graph stays invalid.
void TGraph::Paint3D() {}

// Draws nothing; a temperature graph stays invalid.
void TGraph::PaintTemperature() {}

// Draws nothing; a radar graph stays invalid.
void TGraph::PaintRadar() {}

// Builds no model: the overlay holds its settings only.
void T3DSurface::InitSurface() {}
