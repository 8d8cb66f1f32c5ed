#pragma once
// Shared by the canvas's sources: the drawing tools (Graphics.cpp), the
// canvas (GraphicsCanvas.cpp) and the pictures (GraphicsPictures.cpp) all
// stand on the layer's GDI and its private device-context machinery.

#include "Graphics.h"

#include "GdiExtra.h"
#include "Gdi_p.h"

// Whether a PNG file image's compressed data (its IDAT chunks) could hold the
// pixels its header declares, even at deflate's best ratio; true for data
// that is no PNG, which the decoder judges. Asked after CheckPictureSize,
// before the toolkit's decoder makes the declared image whole.
bool PngDataHoldsItsPixels(const unsigned char* data, size_t size);
