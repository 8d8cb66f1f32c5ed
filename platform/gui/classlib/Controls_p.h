#pragma once
// What the control core's sources share: the window procedure of the class
// library's windows and the table from windows to their controls.

#include "Controls.h"

LRESULT ControlWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Runs a message through the control's WindowProc, as its window procedure
// does.
void MainWndProc(TWinControl* control, TMessage& message);

namespace controls_internal {

// The control whose window is being created; its window procedure binds the
// window to it at the first message.
TWinControl*& CreatingControl();
void Bind(HWND hwnd, TWinControl* control);
void Unbind(HWND hwnd);
// Installs the key step in the layer's loops (once).
void InstallKeyStep();
// Follows the control under the mouse: CM_MOUSELEAVE to the old one,
// CM_MOUSEENTER to the new one.
void MouseOver(TControl* control);
// A control is going away: capture, mouse tracking and forms forget it.
void Forget(TControl* control);
// The application's hints: the mouse moved over control (the message in
// its client coordinates), it left the program's windows, a control goes.
void HintMouseMove(TControl* control, const TMessage& message);
void HintMouseLeft();
void HintControlGone(TControl* control);
// A drag of a control: its mouse messages run the drag (true when taken);
// a control that goes leaves it.
bool DragStep(TControl* control, TMessage& message);
void DragControlGone(TControl* control);
// The standard window class of a control, registered on first use.
void EnsureClass(TCreateParams& params, WNDPROC& defaultProc);
// The screen's cursor table: a cursor put into slot `index`, if any; and
// the screen-wide cursor (crDefault for none).
bool ScreenCursorSlot(TCursor index, HCURSOR& cursor);
TCursor ScreenCursor();
// Runs work with csCustomPaint in the control's state (taken out again
// also when work throws).
void WithCustomPaint(TControlState& state, const std::function<void()>& work);
// A control's own painting: `paint` draws on `canvas` over `dc` with the
// control's font and colour.
void PaintOnCanvas(TControlCanvas& canvas, HDC dc, const TFont* font, TColor color,
                   TControlState& state, const std::function<void()>& paint);
// Creates a control's window with an id of its own, so that owner draw finds
// it by id (WM_MEASUREITEM names no window) already while it is created.
HWND CreateWithOwnId(const TCreateParams& params);

} // namespace controls_internal
