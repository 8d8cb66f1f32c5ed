#pragma once
// Shared by the grid base class's sources: constants of its window work and
// the access of a coordinate by axis.

#include "Grids.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

namespace grids {

// The scroll bars stand for the scrollable lines by a fixed range.
inline constexpr int kScrollMax = 127;
// Window timer of the drag scroll and its period on the layer clock.
inline constexpr UINT_PTR kScrollTimer = 1;
inline constexpr UINT kScrollPeriod = 60;
// A press this near a line's end in the fixed band sizes the line.
inline constexpr int kSizingBefore = 3;
inline constexpr int kSizingAfter = 4;

// The move marker's width; it stands 2 pixels before the boundary's line.
inline constexpr int kMoveMarkerWidth = 5;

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

// A client position computed wide, kept where pixels can stand.
inline int ToInt(int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, INT_MIN / 2, INT_MAX / 2));
}

} // namespace grids

// The shown lines of one axis: the fixed lines 0 .. fixed - 1, then first ..
// last, those of them that start inside the client extent. While every line
// has the default size a line's start is a product; otherwise the starts
// are listed, the fixed lines first. A paint makes one per axis, so that a
// cell's box costs the same for every cell.
struct TCustomGrid::AxisLayout {
    // What the layout was made from, to tell whether it still holds.
    int count = 0;
    int fixed = 0;
    int defaultSize = 0;
    int lineWidth = 0;
    int first = 0;
    unsigned sizesVersion = 0;

    int last = -1;
    bool uniform = true;
    int64_t step = 0; // a line and its grid line, while uniform
    int64_t fixedBoundary = 0;
    std::vector<int> starts; // while not uniform

    bool Shows(int i) const { return (i >= 0 && i < fixed) || (i >= first && i <= last); }
    // The client position of a shown line's first pixel.
    int Start(int i) const {
        int64_t at = 0;
        if (uniform) {
            at = i < fixed ? i * step : fixedBoundary + (i - first) * step;
        } else {
            at = starts[static_cast<size_t>(i < fixed ? i : fixed + (i - first))];
        }
        return static_cast<int>(std::clamp<int64_t>(at, INT_MIN / 2, INT_MAX / 2));
    }
};
