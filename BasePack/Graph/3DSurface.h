#pragma once
// The device-shape overlay of the spherical view: which model of the device
// under test is drawn in an inset, and how it is oriented. It holds the
// settings only; no model is built or drawn.

#include "platform/rtl/AnsiString.h"

#include <cstdint>

class T3DSurface {
public:
    // Rebuilds the model for the shape type; with no models, it does nothing.
    void InitSurface();

    // Every vertex added is multiplied by it.
    float Scale = 1.0f;
    // The shape file of the user-defined shape (type 1).
    AnsiString FileName;
    // Which face is up, 0 to 5 for "+Z", "-Z", "+X", "-X", "+Y", "-Y", and
    // which way the front points, 0 to 3.
    int Top = 0;
    int Front = 0;
    // The inset's centre as fractions of the plot rectangle from its
    // top-left corner, and its size as a fraction of the painter's size.
    double InsetX = 0.85;
    double InsetY = 0.15;
    double InsetSize = 0.25;
    // 0 "None", 1 "User Defined", 2 to 12 the built-in shapes.
    uint8_t ShapeType = 0;
};
