#pragma once
// The toolkit's side of the Windows interface's seams (Integration.h): what
// the host files, Natives.cpp and WindowScrollBars.cpp do for the calls the
// Windows interface makes into the toolkit, and the binding that installs
// them. Internal to the toolkit.

#include "LayerInternal.h"

#include <cstdint>
#include <vector>

namespace winlayer {

// Installs the toolkit as the Windows interface's ToolkitIntegration (once;
// BindLayers.cpp calls it before main()).
void BindToolkit();

// HostApplication.cpp: the application object.
void CreateApplication(int& argc, char** argv);
// Host.cpp: the hosts of top-level windows.
void TopLevelChanged(HWND top);
void SurfaceDrawn(HWND top, const RECT& box);
void RepaintHostNow(HWND top);
void ShowDrawnSurfaces();

// Natives.cpp: the built-in control classes and their widgets.
bool RegisterBuiltInClass(const char* name);
void SyncNatives(HWND top);
void ComposeNatives(HWND hwnd, std::vector<uint32_t>& pixels, int width, int height);

// WindowScrollBars.cpp: the windows' own scroll bars. A window with
// WS_HSCROLL or WS_VSCROLL gets its bars when its top-level window's natives
// are placed.
void PlaceWindowBars(HWND top);
void TrackWindowScrollBar(HWND hwnd, bool vertical, POINT screen);
int SetWindowScrollInfo(HWND hwnd, int bar, const SCROLLINFO& info, BOOL redraw);
BOOL GetWindowScrollInfo(HWND hwnd, int bar, SCROLLINFO& info);
void ComposeWindowBars(HWND hwnd, std::vector<uint32_t>& pixels, int width, int height, bool whole);

} // namespace winlayer
