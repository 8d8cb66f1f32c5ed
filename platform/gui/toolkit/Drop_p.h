#pragma once
// The toolkit's drags over a host, taken before any widget of the host
// sees them: natives accept no drop.

#include "WinUser.h"

class QEvent;

namespace winlayer {

// A drag event for the host of `top` (enter, move, leave or drop), `point`
// its position on the screen: accepted over a window that accepts files
// while the drag carries local files, refused elsewhere; a drop posts
// WM_DROPFILES. True for every drag event, which no one else sees.
bool HostDragEvent(HWND top, QEvent* event, POINT point);

} // namespace winlayer
