#pragma once
// Scratch regions shared by the rectangle lists and the selection region.

#include "platform/gui/Windows.h"

namespace zurorova_rects {

// A scratch region freed with its scope.
class ScratchRgn {
public:
    ScratchRgn() : h(CreateRectRgn(0, 0, 0, 0)) {}
    ~ScratchRgn() { DeleteObject(h); }
    ScratchRgn(const ScratchRgn&) = delete;
    ScratchRgn& operator=(const ScratchRgn&) = delete;
    HRGN h;
};

// The layer's rectangle regions are always made from an ordered rectangle;
// a half-open one without cells must stay without cells.
inline void SetRectOrEmpty(HRGN rgn, int left, int top, int right, int bottom) {
    if (right <= left || bottom <= top) {
        SetRectRgn(rgn, 0, 0, 0, 0);
    } else {
        SetRectRgn(rgn, left, top, right, bottom);
    }
}

inline void SetRectOrEmpty(HRGN rgn, const TRect& r) {
    SetRectOrEmpty(rgn, r.Left, r.Top, r.Right, r.Bottom);
}

} // namespace zurorova_rects
