// Where windows are and how they show: SetWindowPos and its messages,
// showing, hiding, minimising and maximising, rectangles and point mapping,
// window regions, and LockWindowUpdate.

#include "Integration.h"
#include "LayerInternal.h"
#include "Mdi_p.h"

#include <algorithm>

using namespace winlayer;

// ---------------------------------------------------------------------------
// Geometry

namespace {

// Invalidates the part of the parent (or, for a top-level window, of the
// windows below) that a window covered at `rect` (parent coordinates).
void ExposeParent(const WindowRecord& w, const RECT& rect) {
    // A window without a parent is skipped here, so the invalidation happens for child windows.
    // Children of the parent are included because siblings may lie in the uncovered area.
    if (w.parent != nullptr) {
        RECT r = rect;
        RedrawWindow(w.parent, &r, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    }
}

} // namespace

// Works in stages on one WINDOWPOS: the window may edit it in WM_WINDOWPOSCHANGING, then z-order,
// client area, rectangle and visibility are applied, painting is invalidated, and
// WM_WINDOWPOSCHANGED reports the result. Each send can run code that destroys the window, so the
// record is looked up again before it is used after one. A window lost before its new rectangle is
// stored gives FALSE; one lost later still gives TRUE.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    RequireUIThread("SetWindowPos");
    WindowRecord* w = Find(hwnd);
    if (w == nullptr) {
        return FALSE;
    }
    // A real window handle must name a sibling, meaning a window with the same parent. This is
    // checked before any message goes out, so a refused call has no side effects. A null
    // insertAfter equals HWND_TOP and passes.
    if ((flags & SWP_NOZORDER) == 0 && insertAfter != HWND_TOP && insertAfter != HWND_BOTTOM &&
        insertAfter != HWND_TOPMOST && insertAfter != HWND_NOTOPMOST) {
        WindowRecord* a = Find(insertAfter);
        if (a == nullptr || a->parent != w->parent) {
            return FALSE;
        }
    }
    const RECT oldRect = w->rect;
    const bool wasVisible = (w->style & WS_VISIBLE) != 0;
    WINDOWPOS wp{hwnd, insertAfter, x, y, std::max(cx, 0), std::max(cy, 0), flags};
    // With SWP_NOMOVE or SWP_NOSIZE the caller's numbers may be anything, so the handler is shown
    // the current values instead.
    if ((flags & SWP_NOMOVE) != 0) {
        wp.x = oldRect.Left;
        wp.y = oldRect.Top;
    }
    if ((flags & SWP_NOSIZE) != 0) {
        wp.cx = oldRect.Width();
        wp.cy = oldRect.Height();
    }
    // Showing a visible window or hiding a hidden one is no change. Dropping the flag keeps it
    // from forcing a repaint or a WM_WINDOWPOSCHANGED further down.
    if ((flags & SWP_SHOWWINDOW) != 0 && wasVisible) {
        wp.flags &= ~SWP_SHOWWINDOW;
    }
    if ((flags & SWP_HIDEWINDOW) != 0 && !wasVisible) {
        wp.flags &= ~SWP_HIDEWINDOW;
    }
    if ((wp.flags & SWP_NOSENDCHANGING) == 0) {
        SendMessageA(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
        if ((w = Find(hwnd)) == nullptr) {
            return FALSE;
        }
        // The handler writes straight into wp and may have left a negative size.
        wp.cx = std::max(wp.cx, 0);
        wp.cy = std::max(wp.cy, 0);
    }
    // Applied a second time because the handler may have set these flags itself, or altered the
    // coordinates while they were set.
    if ((wp.flags & SWP_NOMOVE) != 0) {
        wp.x = oldRect.Left;
        wp.y = oldRect.Top;
    }
    if ((wp.flags & SWP_NOSIZE) != 0) {
        wp.cx = oldRect.Width();
        wp.cy = oldRect.Height();
    }
    const RECT newRect(wp.x, wp.y, wp.x + wp.cx, wp.y + wp.cy);
    const bool moved = newRect.Left != oldRect.Left || newRect.Top != oldRect.Top;
    const bool sized = newRect.Width() != oldRect.Width() || newRect.Height() != oldRect.Height();
    // The flags now describe what really happened, not what was asked for. The client flags set
    // here are provisional and are settled once the client area has been recalculated.
    if (!moved) {
        wp.flags |= SWP_NOMOVE | SWP_NOCLIENTMOVE;
    }
    if (!sized) {
        wp.flags |= SWP_NOSIZE | SWP_NOCLIENTSIZE;
    }
    // The z-order: a move to where the window already is changes nothing.
    bool zChanged = false;
    if ((wp.flags & SWP_NOZORDER) == 0) {
        HWND after = wp.hwndInsertAfter;
        // Only parentless windows carry the topmost bit; for a child the two special values leave
        // the extended style alone.
        if (w->parent == nullptr) {
            if (after == HWND_TOPMOST) {
                w->exStyle |= WS_EX_TOPMOST;
            } else if (after == HWND_NOTOPMOST) {
                w->exStyle &= ~WS_EX_TOPMOST;
            }
        }
        // Comparing the sibling order before and after finds moves without effect: with A, B, C,
        // placing B after A leaves the list equal, and SWP_NOZORDER is set. The topmost values are
        // exempt, since they can change the style bit while the order stays the same, and that
        // still has to be reported.
        const std::vector<HWND> before = SiblingList(*w);
        PlaceInZOrder(*w, after);
        zChanged = SiblingList(*w) != before;
        if (!zChanged && after != HWND_TOPMOST && after != HWND_NOTOPMOST) {
            wp.flags |= SWP_NOZORDER;
        }
    }
    // Copied because the old client rectangle is needed for the comparisons and the painting after
    // the recalculation.
    const RECT oldClient = w->client;
    bool redrawAll = false;
    if (sized || (wp.flags & SWP_FRAMECHANGED) != 0) {
        NCCALCSIZE_PARAMS nc{};
        nc.rgrc[0] = newRect;
        nc.rgrc[1] = oldRect;
        // The client rectangle is stored relative to the window's corner, so the window position
        // is added. A window at (100, 50) with client (4, 23)-(204, 123) gives (104, 73)-(304,
        // 173).
        nc.rgrc[2] = RECT(oldRect.Left + oldClient.Left, oldRect.Top + oldClient.Top,
                          oldRect.Left + oldClient.Right, oldRect.Top + oldClient.Bottom);
        nc.lppos = &wp;
        // WVR_REDRAW is made of two bits, one for width and one for height; both must be present
        // for a full redraw, and the size must really have changed.
        redrawAll = (RecalcClient(hwnd, newRect, &nc) & WVR_REDRAW) == WVR_REDRAW && sized;
        if ((w = Find(hwnd)) == nullptr) {
            return FALSE;
        }
        // The frame is drawn again at its new size.
        w->frameDirty = true;
    }
    w->rect = newRect;
    // Decided anew from the actual client area. A frame change that shifts the client from offset
    // 4 to 6 clears SWP_NOCLIENTMOVE even though the window itself stayed put.
    if (w->client.Left == oldClient.Left && w->client.Top == oldClient.Top && !moved) {
        wp.flags |= SWP_NOCLIENTMOVE;
    } else {
        wp.flags &= ~SWP_NOCLIENTMOVE;
    }
    if (w->client.Width() == oldClient.Width() && w->client.Height() == oldClient.Height()) {
        wp.flags |= SWP_NOCLIENTSIZE;
    } else {
        wp.flags &= ~SWP_NOCLIENTSIZE;
    }
    if ((wp.flags & SWP_SHOWWINDOW) != 0) {
        w->style |= WS_VISIBLE;
    } else if ((wp.flags & SWP_HIDEWINDOW) != 0) {
        w->style &= ~WS_VISIBLE;
    }
    const bool visibleNow = (w->style & WS_VISIBLE) != 0;

    // What has to be painted again.
    if ((wp.flags & SWP_NOREDRAW) == 0) {
        // A window that was hidden covered nothing, so there is nothing to expose. The old
        // rectangle is used, since that is the area being given up.
        if (wasVisible && (moved || sized || !visibleNow || zChanged)) {
            ExposeParent(*w, oldRect);
        }
        if (visibleNow) {
            // Decides between a full repaint and one of the new strips. A move counts for a child
            // but not for a parentless window. A size change counts if the class asks for it in
            // that direction: with CS_HREDRAW alone, growing from 100x50 to 100x80 does not
            // repaint everything, but growing to 120x50 does.
            const UINT cs = w->cls->wc.style;
            const bool whole =
                (wp.flags & SWP_SHOWWINDOW) != 0 || (wp.flags & SWP_NOCOPYBITS) != 0 ||
                (moved && w->parent == nullptr ? false : moved) ||
                (sized && (((cs & CS_HREDRAW) != 0 && newRect.Width() != oldRect.Width()) ||
                           ((cs & CS_VREDRAW) != 0 && newRect.Height() != oldRect.Height()))) ||
                zChanged || (wp.flags & SWP_FRAMECHANGED) != 0 ||
                (oldClient.Left != w->client.Left || oldClient.Top != w->client.Top) || redrawAll;
            if (whole) {
                w->frameDirty = true;
                RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
            } else if (sized) {
                // Only the newly uncovered strips.
                HRGN grown = CreateRectRgn(0, 0, ClientWidth(*w), ClientHeight(*w));
                // Growing from 100x50 to 120x60 leaves a strip 20 wide on the right and one 10
                // high at the bottom. Shrinking in both directions leaves an empty region. Both
                // regions belong to this function and are deleted after use.
                HRGN kept = CreateRectRgn(0, 0, oldClient.Width(), oldClient.Height());
                CombineRgn(grown, grown, kept, RGN_DIFF);
                RedrawWindow(hwnd, nullptr, grown, RDW_INVALIDATE | RDW_ERASE);
                DeleteObject(grown);
                DeleteObject(kept);
            }
        }
    }

    const UINT status = SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER;
    // Something changed if at least one of the three "no" flags is still clear, or if visibility
    // or the frame was involved. A call that repeats the present position, size and order ends up
    // with all three set and sends no WM_WINDOWPOSCHANGED.
    const bool changed = (wp.flags & status) != status ||
                         (wp.flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW | SWP_FRAMECHANGED)) != 0;
    if (changed) {
        // The handler gets a copy, so whatever it writes there cannot alter the flags that are
        // tested below.
        WINDOWPOS done = wp;
        done.x = newRect.Left;
        done.y = newRect.Top;
        done.cx = newRect.Width();
        done.cy = newRect.Height();
        SendMessageA(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&done));
    }
    // A parentless window is reported to the toolkit itself; for a child, the natives are
    // synchronised from its root window.
    if ((w = Find(hwnd)) != nullptr && w->parent == nullptr && changed) {
        Toolkit().TopLevelChanged(hwnd);
    } else if (w != nullptr && changed) {
        Toolkit().SyncNatives(GetAncestor(hwnd, GA_ROOT));
    }
    // A changed frame is drawn at once.
    if ((wp.flags & SWP_FRAMECHANGED) != 0 && (wp.flags & SWP_NOREDRAW) == 0) {
        PaintFrameIfDirty(hwnd);
    }
    // Sent whether or not anything changed, as long as the caller did not pass SWP_NOACTIVATE.
    if ((wp.flags & SWP_NOACTIVATE) == 0 && (w = Find(hwnd)) != nullptr &&
        (w->style & WS_CHILD) != 0) {
        SendMessageA(hwnd, WM_CHILDACTIVATE, 0, 0);
    }
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    RequireUIThread("MoveWindow");
    return SetWindowPos(hwnd, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

namespace {

bool ShowsWithoutActivating(int command) {
    return command == SW_SHOWNA || command == SW_SHOWNOACTIVATE || command == SW_SHOWMINNOACTIVE ||
           command == SW_MINIMIZE;
}

// The next visible top-level window takes over the activation of hwnd.
void PassActivationOn(HWND hwnd) {
    // Does nothing unless hwnd holds the activation, so hiding or minimising an inactive window
    // leaves the active one alone.
    if (GetActiveWindow() != hwnd) {
        return;
    }
    // The first suitable window in the order of topLevels wins. If there is none, next stays null
    // and is passed on as such.
    HWND next = nullptr;
    for (HWND top : Windows().topLevels) {
        WindowRecord* t = Find(top);
        if (top != hwnd && t != nullptr && (t->style & WS_VISIBLE) != 0 &&
            (t->style & WS_MINIMIZE) == 0 && (t->exStyle & WS_EX_NOACTIVATE) == 0 &&
            (t->style & WS_CHILD) == 0) {
            next = top;
            break;
        }
    }
    SetActiveWindow(next);
}

// Minimised, maximised or restored: the rectangle, the style bits and
// WM_SIZE of that kind.
void ChangeState(HWND hwnd, int command) {
    // The caller must have checked that hwnd exists; the record is used without a null test.
    WindowRecord* w = Find(hwnd);
    const bool minimize =
        command == SW_MINIMIZE || command == SW_SHOWMINIMIZED || command == SW_SHOWMINNOACTIVE;
    const bool maximize = command == SW_MAXIMIZE;
    const DWORD wanted = minimize ? WS_MINIMIZE : maximize ? WS_MAXIMIZE : 0;
    if ((w->style & (WS_MINIMIZE | WS_MAXIMIZE)) == wanted) {
        return;
    }
    // Saved only when leaving the normal state. Going from normal to maximised to minimised
    // therefore keeps the normal rectangle, and restoring returns to that one.
    if ((w->style & (WS_MINIMIZE | WS_MAXIMIZE)) == 0) {
        w->restored = w->rect;
    }
    // Must precede the calculation below, because the non-client insets depend on the style.
    w->style = (w->style & ~(WS_MINIMIZE | WS_MAXIMIZE)) | wanted;
    RECT target = w->restored;
    if (maximize) {
        // The client area fills the work area (a child's: its parent's client
        // area), the frame lying outside it.
        RECT area{};
        if (w->parent != nullptr) {
            GetClientRect(w->parent, &area);
        } else {
            // The work area is first reduced by the decorations and then widened by the window's
            // own frame. With a work area 0 to 1000 wide, no decorations and frame insets of 4,
            // the window runs from -4 to 1004 and its client from 0 to 1000.
            SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
            const RECT d = DecorationInsets(*w);
            area = RECT(area.Left + d.Left, area.Top + d.Top, area.Right - d.Right,
                        area.Bottom - d.Bottom);
        }
        const RECT in = NonClientInsets(w->style, w->exStyle);
        target = RECT(area.Left - in.Left, area.Top - in.Top, area.Right + in.Right,
                      area.Bottom + in.Bottom);
    } else if (minimize) {
        // A minimised child moves to its icon place; a parentless window keeps its present
        // rectangle.
        target = w->parent != nullptr ? IconicPlace(hwnd) : w->rect;
    }
    const RECT before = w->client;
    // SWP_FRAMECHANGED makes the client area be recalculated even when the rectangle stays the
    // same.
    SetWindowPos(hwnd, nullptr, target.Left, target.Top, target.Width(), target.Height(),
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    if ((w = Find(hwnd)) == nullptr) {
        return;
    }
    if (minimize ||
        (w->client.Width() == before.Width() && w->client.Height() == before.Height())) {
        // The size did not change, its kind did.
        SendMessageA(hwnd, WM_SIZE,
                     minimize   ? SIZE_MINIMIZED
                     : maximize ? SIZE_MAXIMIZED
                                : SIZE_RESTORED,
                     minimize ? 0 : MAKELPARAM(ClientWidth(*w), ClientHeight(*w)));
    }
    if (minimize && Find(hwnd) != nullptr) {
        PassActivationOn(hwnd);
    }
    if (Find(hwnd) != nullptr) {
        MdiStateChanged(hwnd);
    }
}

} // namespace

// The result tells whether the window was visible before, not whether the call succeeded. It is
// kept in `was`, so it can be returned even if the window is destroyed on the way.
BOOL ShowWindow(HWND hwnd, int command) {
    RequireUIThread("ShowWindow");
    WindowRecord* w = Find(hwnd);
    if (w == nullptr) {
        return FALSE;
    }
    const bool was = (w->style & WS_VISIBLE) != 0;
    const bool show = command != SW_HIDE;
    // SW_SHOWNORMAL counts as a state change only when there is a minimised or maximised state to
    // leave.
    const bool stateChange =
        command == SW_MINIMIZE || command == SW_SHOWMINIMIZED || command == SW_SHOWMINNOACTIVE ||
        command == SW_MAXIMIZE || command == SW_RESTORE ||
        (command == SW_SHOWNORMAL && (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) != 0);
    if (show == was && !stateChange) {
        return was ? TRUE : FALSE;
    }
    if (show != was) {
        // Sent while the visible bit still has its old value, and only when visibility is about to
        // change.
        SendMessageA(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
        if ((w = Find(hwnd)) == nullptr) {
            return was ? TRUE : FALSE;
        }
    }
    const bool quiet =
        (w->style & WS_CHILD) != 0 || ShowsWithoutActivating(command) || command == SW_HIDE;
    if (show && w->parent == nullptr) {
        // Shown without activation: the desktop's activation of it is
        // ignored as well.
        w->noActivate = quiet || (w->exStyle & WS_EX_NOACTIVATE) != 0;
    }
    // The state comes before the visibility, so a hidden window gets its final rectangle first and
    // then appears there.
    if (stateChange) {
        ChangeState(hwnd, command);
        if ((w = Find(hwnd)) == nullptr) {
            return was ? TRUE : FALSE;
        }
    }
    if (show != was) {
        UINT flags = SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER;
        flags |= show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW;
        if (quiet) {
            flags |= SWP_NOACTIVATE;
        }
        // The zeros are ignored because of SWP_NOMOVE and SWP_NOSIZE; this call changes visibility
        // and, for a child shown or hidden, no activation follows.
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, flags);
    }
    // Also reached when only the state changed, so restoring a visible parentless window activates
    // it. A window that ends up minimised is not activated.
    if ((w = Find(hwnd)) != nullptr && w->parent == nullptr) {
        if (show && !quiet && (w->exStyle & WS_EX_NOACTIVATE) == 0 &&
            (w->style & WS_MINIMIZE) == 0) {
            SetActiveWindow(hwnd);
        } else if (!show) {
            PassActivationOn(hwnd);
        }
    }
    return was ? TRUE : FALSE;
}

BOOL IsIconic(HWND hwnd) {
    RequireUIThread("IsIconic");
    WindowRecord* w = Find(hwnd);
    return w != nullptr && (w->style & WS_MINIMIZE) != 0 ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd) {
    RequireUIThread("IsZoomed");
    WindowRecord* w = Find(hwnd);
    return w != nullptr && (w->style & WS_MAXIMIZE) != 0 ? TRUE : FALSE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
    RequireUIThread("GetWindowRect");
    WindowRecord* w = Find(hwnd);
    if (w == nullptr || rect == nullptr) {
        return FALSE;
    }
    // The stored rectangle is in parent coordinates, so only its size is used and the position
    // comes from the screen origin.
    const POINT o = WindowScreenOrigin(*w);
    *rect = RECT(o.x, o.y, o.x + w->rect.Width(), o.y + w->rect.Height());
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
    RequireUIThread("GetClientRect");
    WindowRecord* w = Find(hwnd);
    if (w == nullptr || rect == nullptr) {
        return FALSE;
    }
    *rect = RECT(0, 0, ClientWidth(*w), ClientHeight(*w));
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point) {
    RequireUIThread("ClientToScreen");
    WindowRecord* w = Find(hwnd);
    if (w == nullptr || point == nullptr) {
        return FALSE;
    }
    const POINT o = ScreenOrigin(*w);
    point->x += o.x;
    point->y += o.y;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
    RequireUIThread("ScreenToClient");
    WindowRecord* w = Find(hwnd);
    if (w == nullptr || point == nullptr) {
        return FALSE;
    }
    const POINT o = ScreenOrigin(*w);
    point->x -= o.x;
    point->y -= o.y;
    return TRUE;
}

// Maps by the difference of the two client origins; a null window stands for the screen, with
// origin (0, 0). From an origin at (100, 50) to one at (30, 20) the offset is (70, 30), and point
// (5, 5) becomes (75, 35).
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
    RequireUIThread("MapWindowPoints");
    POINT a{0, 0};
    POINT b{0, 0};
    if (from != nullptr) {
        WindowRecord* w = Find(from);
        if (w == nullptr) {
            return 0;
        }
        a = ScreenOrigin(*w);
    }
    if (to != nullptr) {
        WindowRecord* w = Find(to);
        if (w == nullptr) {
            return 0;
        }
        b = ScreenOrigin(*w);
    }
    const int dx = a.x - b.x;
    const int dy = a.y - b.y;
    for (UINT i = 0; points != nullptr && i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    // The horizontal offset is in the low word and the vertical one in the high word. Zero is
    // ambiguous: it means an unknown window or equal origins.
    return static_cast<int>(MAKELPARAM(dx, dy));
}

// On success the window takes ownership of the region, which the caller must no longer delete; the
// previous one is deleted here. A null region removes the shape. For an unknown window the region
// stays with the caller.
int SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw) {
    RequireUIThread("SetWindowRgn");
    WindowRecord* w = Find(hwnd);
    if (w == nullptr) {
        return 0;
    }
    if (w->windowRgn != nullptr) {
        DeleteObject(w->windowRgn);
    }
    w->windowRgn = region;
    if (redraw && (w->style & WS_VISIBLE) != 0) {
        ExposeParent(*w, w->rect);
        RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    }
    return 1;
}

int GetWindowRgn(HWND hwnd, HRGN region) {
    RequireUIThread("GetWindowRgn");
    WindowRecord* w = Find(hwnd);
    if (w == nullptr || w->windowRgn == nullptr || region == nullptr) {
        return ERROR;
    }
    // The caller's region must already exist, as it receives a copy; the window keeps its own. The
    // result is the kind of region, while ERROR also covers a window without one.
    return CombineRgn(region, w->windowRgn, nullptr, RGN_COPY);
}

namespace winlayer {
// Returns a reference to the single lock slot, so callers read and change the same value.
HWND& LockedWindow() {
    static HWND locked = nullptr;
    return locked;
}
} // namespace winlayer

BOOL LockWindowUpdate(HWND hwnd) {
    RequireUIThread("LockWindowUpdate");
    HWND& locked = LockedWindow();
    if (hwnd == nullptr) {
        if (locked == nullptr) {
            return FALSE;
        }
        // What was drawn while locked went nowhere; paint it again.
        const HWND was = locked;
        // Cleared before the redraw, so that code consulting LockedWindow() meanwhile no longer
        // finds a lock.
        locked = nullptr;
        RedrawWindow(was, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
        return TRUE;
    }
    // One window can be locked at a time; a second request fails until the first is released with
    // a null handle.
    if (locked != nullptr || Find(hwnd) == nullptr) {
        return FALSE;
    }
    locked = hwnd;
    return TRUE;
}
