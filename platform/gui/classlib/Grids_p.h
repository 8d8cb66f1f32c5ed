#pragma once
// Shared by the grid base class's sources: constants of its window work and
// the access of a coordinate by axis.

#include "Grids.h"

namespace grids {

// The scroll bars stand for the scrollable lines by a fixed range.
inline constexpr int kScrollMax = 127;
// Window timer of the drag scroll and its period on the layer clock.
inline constexpr UINT_PTR kScrollTimer = 1;
inline constexpr UINT kScrollPeriod = 60;
// A press this near a line's end in the fixed band sizes the line.
inline constexpr int kSizingBefore = 3;
inline constexpr int kSizingAfter = 4;

// Axis 0 is the column (X), axis 1 the row (Y).
inline int& At(TGridCoord& c, int axis) {
    return axis == 0 ? c.X : c.Y;
}
inline int At(const TGridCoord& c, int axis) {
    return axis == 0 ? c.X : c.Y;
}
inline const TGridAxisDrawInfo& At(const TGridDrawInfo& info, int axis) {
    return axis == 0 ? info.Horz : info.Vert;
}

} // namespace grids
