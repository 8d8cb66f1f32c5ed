#pragma once
// The non-client frame of a resizable drop-down window that a bar item opens
// next to itself: its geometry and its drawing primitives. The frame is a
// one-pixel border and, when the window may be resized, a strip on the side
// away from the item with a size grip in the corner farthest from the item
// and a close button at the strip's other end. Nothing here keeps state: the
// drop-down window keeps its corner, the two rectangles and the mouse flags.

#include "bars/QbbarTypes.h"
#include "platform/gui/Windows.h"

// Height of the strip together with its separator line: the larger of the
// horizontal scroll bar's height + 2 and the caption button's height, plus 1.
int qbDropDownNCHeight();

// The corner of the drop-down that holds the grip: at the bottom when the
// drop-down reaches below the item, on the right unless it lies wholly left
// of the item's left edge. Both rectangles in one coordinate space.
TqbCorner GetCornerForRects(const TRect& itemRect, const TRect& dropDownRect);

// The hit-test code that sizes a window from the corner (HTTOPLEFT,
// HTTOPRIGHT, HTBOTTOMLEFT, HTBOTTOMRIGHT).
LRESULT GetHitTestByCorner(TqbCorner corner);

// Draws the size grip in that corner of the rectangle, its ridges pointing
// into the corner; the rectangle becomes the grip cell.
void DrawSizeGrip(HDC dc, TRect& rect, TqbCorner corner);

// Draws the close button at the strip's free end (the end opposite the
// grip); the rectangle becomes the button's edge rectangle. The edge shows
// whenever hot, sunken when pressed.
void DrawCloseButton(HDC dc, TRect& rect, bool hot, bool pressed, TqbCorner corner);
