// SetScrollInfo and GetScrollInfo. A "SCROLLBAR" control answers them
// itself; a window's own bars are shown by the toolkit and reached through
// its integration, so that the window classes drawn here set their bars
// without this layer linking the one above it.

#include "Integration.h"
#include "LayerInternal.h"

int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL redraw) {
    winlayer::RequireUIThread("SetScrollInfo");
    if (bar == SB_CTL) {
        return static_cast<int>(
            SendMessageA(hwnd, SBM_SETSCROLLINFO, redraw, reinterpret_cast<LPARAM>(info)));
    }
    if (info == nullptr) {
        return 0;
    }
    return winlayer::Toolkit().SetWindowScrollInfo(hwnd, bar, *info, redraw);
}

BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info) {
    winlayer::RequireUIThread("GetScrollInfo");
    if (bar == SB_CTL) {
        return static_cast<BOOL>(
            SendMessageA(hwnd, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(info)));
    }
    if (info == nullptr) {
        return FALSE;
    }
    return winlayer::Toolkit().GetWindowScrollInfo(hwnd, bar, *info);
}
