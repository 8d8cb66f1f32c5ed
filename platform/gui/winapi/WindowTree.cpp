// Parents, owners and z-order: the sibling lists, re-parenting, ancestors,
// enumeration, and the windows under a point.

#include "Integration.h"
#include "LayerInternal.h"

#include <algorithm>

namespace winlayer {

namespace {

// A child answers false even when it carries WS_EX_TOPMOST, because the topmost band exists only
// among windows without a parent.
bool IsTopmost(HWND h) {
    WindowRecord* w = Find(h);
    return w != nullptr && w->parent == nullptr && (w->exStyle & WS_EX_TOPMOST) != 0;
}

} // namespace

// The answer is the live list, which callers edit in place. It is chosen by w.parent at the moment
// of the call, so changing the parent changes which list is meant. A parent handle without a
// record falls back to the top-level list.
std::vector<HWND>& SiblingList(const WindowRecord& w) {
    if (w.parent != nullptr) {
        if (WindowRecord* p = Find(w.parent)) {
            return p->children;
        }
    }
    return Windows().topLevels;
}

// The front of a sibling list is the top of the z-order. Because w is taken out before it is put
// back, the same call serves a new window and one that only moves.
void PlaceInZOrder(WindowRecord& w, HWND after) {
    std::vector<HWND>& list = SiblingList(w);
    std::erase(list, w.handle);
    size_t pos = 0;
    if (after == HWND_BOTTOM) {
        pos = list.size();
    } else if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
        // HWND_TOPMOST and HWND_NOTOPMOST mean no more than the front here. The band follows from
        // WS_EX_TOPMOST in exStyle, so that bit must be up to date before the call.
        pos = 0;
    } else {
        auto it = std::find(list.begin(), list.end(), after);
        // Directly behind `after`: in A, B, C, placing after B gives 2, between B and C. A window
        // that is not a sibling gives the front.
        pos = it == list.end() ? 0 : static_cast<size_t>(it - list.begin()) + 1;
    }
    if (w.parent == nullptr) {
        // Topmost windows stay in the band above the others.
        size_t band = 0;
        while (band < list.size() && IsTopmost(list[band])) {
            ++band;
        }
        // With two topmost windows among five, band is 2: an ordinary window sent to the front
        // moves from 0 to 2, and a topmost one sent to the bottom moves from 5 to 2.
        if ((w.exStyle & WS_EX_TOPMOST) != 0) {
            pos = std::min(pos, band);
        } else {
            pos = std::max(pos, band);
        }
    }
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(pos, list.size())), w.handle);
    if (w.parent == nullptr) {
        // Its floating tool windows (toolbars) stay above it, in their band.
        std::vector<HWND> owned;
        auto self = std::find(list.begin(), list.end(), w.handle);
        // Only windows behind w have to move. They keep their order among themselves: W, X, T1, T2
        // becomes T1, T2, W, X when W owns both tool windows.
        for (auto it = self + 1; it != list.end();) {
            const WindowRecord* r = Find(*it);
            if (r != nullptr && r->owner == w.handle && IsToolPopup(*r) &&
                IsTopmost(*it) == IsTopmost(w.handle)) {
                owned.push_back(*it);
                it = list.erase(it);
            } else {
                ++it;
            }
        }
        self = std::find(list.begin(), list.end(), w.handle);
        list.insert(self, owned.begin(), owned.end());
        TopLevelsChanged();
    }
}

// Call this while w.parent still names the old parent, since that selects the list. The record's
// own parent, owner and children stay as they are.
void Unlink(WindowRecord& w) {
    std::erase(SiblingList(w), w.handle);
    if (w.parent == nullptr) {
        TopLevelsChanged();
    }
}

} // namespace winlayer

using namespace winlayer;

// ---------------------------------------------------------------------------
// Parents, owners, z-order

HWND GetParent(HWND hwnd) {
    RequireUIThread("GetParent");
    WindowRecord* w = Find(hwnd);
    if (w == nullptr) {
        return nullptr;
    }
    // WS_CHILD is tested first, so it wins over WS_POPUP. A window with neither style answers null
    // even if it has an owner.
    if ((w->style & WS_CHILD) != 0) {
        return w->parent;
    }
    return (w->style & WS_POPUP) != 0 ? w->owner : nullptr;
}

// Null is the answer on failure and also for a window that had no parent before. The style bits
// are left alone, so a child moved to the top level keeps WS_CHILD.
HWND SetParent(HWND child, HWND newParent) {
    RequireUIThread("SetParent");
    WindowRecord* w = Find(child);
    if (w == nullptr || (newParent != nullptr && Find(newParent) == nullptr)) {
        return nullptr;
    }
    // A window cannot become its own descendant.
    if (newParent == child || (newParent != nullptr && IsChild(child, newParent))) {
        return nullptr;
    }
    const HWND old = w->parent;
    const bool visible = (w->style & WS_VISIBLE) != 0;
    if (visible && old != nullptr) {
        // Taken before the move, while rect is still relative to the old parent. The numbers are
        // not converted, so afterwards they count from the new parent.
        RECT r = w->rect;
        InvalidateRect(old, &r, TRUE);
    }
    // Unlink needs the old parent and PlaceInZOrder the new one. With the assignment first, the
    // handle would stay behind in the old list.
    Unlink(*w);
    w->parent = newParent;
    PlaceInZOrder(*w, HWND_TOP);
    if (newParent == nullptr && (w->style & WS_CHILD) != 0) {
        // A child set loose floats as a never-activated window that still
        // draws as focused.
        w->captionActive = true;
        w->frameDirty = true;
    }
    if (visible) {
        InvalidateRect(child, nullptr, TRUE);
    }
    // Only a change between having a parent and having none is reported, not a move from one
    // parent to another.
    if ((newParent == nullptr) != (old == nullptr)) {
        Toolkit().TopLevelChanged(child);
    }
    return old;
}

HWND GetAncestor(HWND hwnd, UINT flags) {
    RequireUIThread("GetAncestor");
    WindowRecord* w = Find(hwnd);
    if (w == nullptr) {
        return nullptr;
    }
    switch (flags) {
    case GA_PARENT:
        // Unlike GetParent, this ignores the styles and never answers the owner.
        return w->parent;
    case GA_ROOT: {
        while (w->parent != nullptr) {
            WindowRecord* p = Find(w->parent);
            if (p == nullptr) {
                break;
            }
            w = p;
        }
        return w->handle;
    }
    case GA_ROOTOWNER: {
        HWND h = GetAncestor(hwnd, GA_ROOT);
        // For a button on a dialog owned by a frame, the root is the dialog and the owner chain
        // then leads to the frame.
        for (WindowRecord* r = Find(h); r != nullptr && r->owner != nullptr; r = Find(r->owner)) {
            h = r->owner;
        }
        return h;
    }
    default:
        return nullptr;
    }
}

HWND GetWindow(HWND hwnd, UINT cmd) {
    RequireUIThread("GetWindow");
    WindowRecord* w = Find(hwnd);
    if (w == nullptr) {
        return nullptr;
    }
    if (cmd == GW_CHILD) {
        return w->children.empty() ? nullptr : w->children.front();
    }
    if (cmd == GW_OWNER) {
        return w->owner;
    }
    const std::vector<HWND>& list = SiblingList(*w);
    auto it = std::find(list.begin(), list.end(), hwnd);
    // Past this check the list holds at least hwnd, so front() and back() below are valid.
    if (it == list.end()) {
        return nullptr;
    }
    switch (cmd) {
    case GW_HWNDFIRST:
        return list.front();
    case GW_HWNDLAST:
        return list.back();
    case GW_HWNDNEXT:
        return it + 1 != list.end() ? *(it + 1) : nullptr;
    case GW_HWNDPREV:
        return it != list.begin() ? *(it - 1) : nullptr;
    default:
        return nullptr;
    }
}

HWND GetTopWindow(HWND hwnd) {
    RequireUIThread("GetTopWindow");
    if (hwnd == nullptr) {
        return Windows().topLevels.empty() ? nullptr : Windows().topLevels.front();
    }
    return GetWindow(hwnd, GW_CHILD);
}

namespace {
// Depth first, each window before its descendants. False means the callback stopped the
// enumeration, and it is passed up through every level.
bool EnumDown(HWND parent, WNDENUMPROC callback, LPARAM param) {
    WindowRecord* w = Find(parent);
    if (w == nullptr) {
        return true;
    }
    // A copy, because the callback may create, destroy or reorder windows and so invalidate
    // iterators into the live list. Handles that have died meanwhile are skipped below.
    const std::vector<HWND> children = w->children;
    for (HWND c : children) {
        if (Find(c) == nullptr) {
            continue;
        }
        if (!callback(c, param)) {
            return false;
        }
        if (!EnumDown(c, callback, param)) {
            return false;
        }
    }
    return true;
}
} // namespace

BOOL EnumChildWindows(HWND parent, WNDENUMPROC callback, LPARAM param) {
    RequireUIThread("EnumChildWindows");
    if (callback == nullptr) {
        return FALSE;
    }
    // A null parent lists the top-level windows only, without their descendants.
    if (parent == nullptr) {
        return EnumWindows(callback, param);
    }
    return EnumDown(parent, callback, param) ? TRUE : FALSE;
}

BOOL EnumWindows(WNDENUMPROC callback, LPARAM param) {
    RequireUIThread("EnumWindows");
    if (callback == nullptr) {
        return FALSE;
    }
    // Copied for the same reason as in EnumDown; windows created during the enumeration are not
    // visited.
    const std::vector<HWND> tops = Windows().topLevels;
    for (HWND h : tops) {
        if (Find(h) != nullptr && !callback(h, param)) {
            return FALSE;
        }
    }
    return TRUE;
}

// The climb ends at the first window without WS_CHILD, so an owned popup is no child of its owner.
// A window is not its own child.
BOOL IsChild(HWND parent, HWND hwnd) {
    RequireUIThread("IsChild");
    WindowRecord* w = Find(hwnd);
    while (w != nullptr && (w->style & WS_CHILD) != 0 && w->parent != nullptr) {
        if (w->parent == parent) {
            return TRUE;
        }
        w = Find(w->parent);
    }
    return FALSE;
}

namespace {

// The point counts from the window's outer top-left corner, not its client area. A width of 100
// accepts x from 0 to 99.
bool InWindowShape(const WindowRecord& w, POINT local) {
    if (local.x < 0 || local.y < 0 || local.x >= w.rect.Width() || local.y >= w.rect.Height()) {
        return false;
    }
    return w.windowRgn == nullptr || PtInRegion(w.windowRgn, local.x, local.y);
}

// The deepest window under a point given in w's parent coordinates, or null.
HWND HitDown(HWND hwnd, POINT p) {
    WindowRecord* w = Find(hwnd);
    if (w == nullptr || (w->style & WS_VISIBLE) == 0) {
        return nullptr;
    }
    // For p.x 70, a window at 50 and a client area starting at 4, local.x is 20 and inClient.x is
    // 16, which the children receive as their p.
    const POINT local{p.x - w->rect.Left, p.y - w->rect.Top};
    if (!InWindowShape(*w, local)) {
        return nullptr;
    }
    const POINT inClient{local.x - w->client.Left, local.y - w->client.Top};
    if ((w->style & WS_DISABLED) != 0) {
        // A disabled window takes the point for itself (its parent, for a
        // disabled child, is what the caller ends up with).
        return (w->style & WS_CHILD) != 0 ? w->parent : hwnd;
    }
    // Children lie inside the client area only.
    if (RECT(0, 0, ClientWidth(*w), ClientHeight(*w)).Contains(inClient)) {
        const std::vector<HWND> children = w->children;
        for (HWND c : children) {
            // Front to back, so the topmost child wins. A child that answers null leaves the point
            // to the siblings behind it and finally to this window.
            if (HWND hit = HitDown(c, inClient)) {
                return hit;
            }
        }
    }
    const POINT at = WindowScreenOrigin(*Find(hwnd));
    // The message carries screen coordinates, hence the added origin. Every code but the
    // transparent one, borders and caption included, counts as a hit.
    const LRESULT code =
        SendMessageA(hwnd, WM_NCHITTEST, 0, MAKELPARAM(at.x + local.x, at.y + local.y));
    if (code == -1 /* HTTRANSPARENT */) {
        return nullptr;
    }
    return hwnd;
}

} // namespace

HWND WindowFromPoint(POINT point) {
    RequireUIThread("WindowFromPoint");
    // Copied because the hit-test messages run window code that may change the list.
    const std::vector<HWND> tops = Windows().topLevels;
    for (HWND h : tops) {
        if (HWND hit = HitDown(h, point)) {
            return hit;
        }
    }
    return nullptr;
}

namespace winlayer {

// Searches one window's tree only, so other top-level windows covering the point do not matter.
HWND WindowFromPointIn(HWND top, POINT point) {
    RequireUIThread("WindowFromPointIn");
    return HitDown(top, point);
}

} // namespace winlayer

HWND ChildWindowFromPointEx(HWND parent, POINT point, UINT flags) {
    RequireUIThread("ChildWindowFromPointEx");
    WindowRecord* w = Find(parent);
    // The point is in client coordinates, so the client offset is added to test it against the
    // whole window.
    if (w == nullptr ||
        !InWindowShape(*w, POINT{point.x + w->client.Left, point.y + w->client.Top})) {
        return nullptr;
    }
    // Looks one level down and sends no message, unlike HitDown, so the live list can be walked.
    for (HWND c : w->children) {
        WindowRecord* cr = Find(c);
        if (cr == nullptr) {
            continue;
        }
        if ((flags & CWP_SKIPINVISIBLE) != 0 && (cr->style & WS_VISIBLE) == 0) {
            continue;
        }
        if ((flags & CWP_SKIPDISABLED) != 0 && (cr->style & WS_DISABLED) != 0) {
            continue;
        }
        if ((flags & CWP_SKIPTRANSPARENT) != 0 && (cr->exStyle & WS_EX_TRANSPARENT) != 0) {
            continue;
        }
        if (InWindowShape(*cr, POINT{point.x - cr->rect.Left, point.y - cr->rect.Top})) {
            return c;
        }
    }
    // Inside the parent but on no accepted child, the parent itself is the answer.
    return parent;
}

HWND ChildWindowFromPoint(HWND parent, POINT point) {
    return ChildWindowFromPointEx(parent, point, CWP_ALL);
}
