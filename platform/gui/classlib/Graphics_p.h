#pragma once
// Shared by the canvas's sources: the drawing tools (Graphics.cpp), the
// canvas (GraphicsCanvas.cpp) and the pictures (GraphicsPictures.cpp) all
// stand on the layer's GDI and its private device-context machinery.

#include "Graphics.h"

#include "GdiExtra.h"
#include "Gdi_p.h"
