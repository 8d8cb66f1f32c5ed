#pragma once
// What the window layer's sources share about multiple-document windows and
// the non-client mouse: the client's procedure and children, the hooks the
// window core calls when a child changes state or is pressed, and the
// seam where the menu band shows a maximised child's icon and buttons.

#include "LayerInternal.h"
#include "Mdi.h"

#include <functional>
#include <vector>

namespace winlayer {

// The "MDICLIENT" class's procedure.
LRESULT MdiClientProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The client's children in the order they were made (null client: none).
std::vector<HWND> MdiChildren(HWND client);
// The client an MDI child belongs to, or null.
HWND MdiClientOf(HWND child);

// A press (before its message is queued) on `target`: the MDI child it lies
// in, when not the active one, is raised and so activated.
void MdiActivateOnPress(HWND target);
// A window was minimised, maximised or restored: an MDI child's client
// follows (the maximised child, the frame's title, the menu band).
void MdiStateChanged(HWND hwnd);
// Where a child window lies once minimised: the first free icon slot along
// its parent's bottom (window rectangle, parent coordinates).
RECT IconicPlace(HWND hwnd);

// The menu band of an MDI frame shows the icon and the minimise, restore
// and close buttons of its maximised child; told of every change (a null
// child: none maximised any more). The menus install it.
std::function<void(HWND frame, HWND maximisedChild)>& MdiMenuBandHook();
// The frame's non-client paint has them drawn into its band
// (ClassLibraryIntegration::DrawMdiBandButtons). Where the band shows the
// icon (HTSYSMENU) or a button (HTMINBUTTON, HTMAXBUTTON for restore,
// HTCLOSE), in screen coordinates; empty when it shows none. The class
// library's (MenuBand.cpp): nothing in this layer calls it.
RECT MdiBandButtonRect(HWND frame, LRESULT hit);

// A caption button's rectangle (HTMINBUTTON, HTMAXBUTTON, HTCLOSE) in
// window coordinates, empty when the window has none; and the button drawn
// pressed or up.
RECT CaptionButtonRect(const WindowRecord& w, LRESULT hit);
void DrawCaptionButton(WindowRecord& w, LRESULT hit, bool pushed);

// DefWindowProc for WM_NCLBUTTONDOWN and WM_NCLBUTTONDBLCLK: caption
// buttons tracked from press to release, SC_MOVE from the caption, SC_SIZE
// from the frame, a double click on the caption toggling maximised.
LRESULT DefNonClientButton(WindowRecord& w, UINT msg, WPARAM wParam, LPARAM lParam);
// The move-and-size loop of WM_SYSCOMMAND SC_MOVE and SC_SIZE.
void RunSizeMove(HWND hwnd, WPARAM command, POINT start);

} // namespace winlayer
