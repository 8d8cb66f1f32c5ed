#pragma once
// The non-client frame of a bar item's resizable drop-down window, as the
// window's own WM_NCCALCSIZE, WM_NCPAINT and WM_NCHITTEST handlers call it:
// each lets the default handling run first, keeps the corner and the two
// rectangles these routines return, and answers GetHitTestByCorner(corner)
// for a point in the grip rectangle.

#include "bars/Qbcommon.h"

// The close button with the flat style of bar items: flat draws no 3-D edge
// and no pushed glyph. The rectangle becomes the button's edge rectangle.
void DrawCloseButton(HDC dc, TRect& rect, bool hot, bool pressed, bool flat, TqbCorner corner);

// Shrinks the proposed client rectangle by the border and, when resizing is
// allowed and the item shows a control, by the strip on the side away from
// the control; sets the corner then (else leaves it alone).
void qbBarPopupNCCalcSize(HWND wnd, TRect& clientRect, TqbCorner& corner, TqbBarItem* item,
                          bool allowResizing);

// Paints the whole non-client frame through the window's device context and
// returns the close-button and size-grip rectangles in screen coordinates
// (both empty when resizing is not allowed).
void qbBarPopupNCPaint(HWND wnd, bool allowResizing, bool flat, bool mouseAboveCloseButton,
                       bool closeButtonIsTracking, TRect& closeButtonRect, TRect& gripRect,
                       TqbCorner corner);
