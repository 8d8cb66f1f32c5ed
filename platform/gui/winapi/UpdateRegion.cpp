// Update regions: invalidation and validation, WM_PAINT on demand, and the
// default handling of the painting messages.

#include "Integration.h"
#include "LayerInternal.h"
#include "Mdi_p.h"

namespace winlayer {

namespace {

// Checks the window itself and then its parents, so one window with redrawOff set holds back
// painting in its whole subtree. Apply doesn't ask this, so damage still collects meanwhile.
bool RedrawOffInChain(const WindowRecord& w) {
    for (const WindowRecord* r = &w; r != nullptr;
         r = r->parent != nullptr ? Find(r->parent) : nullptr) {
        if (r->redrawOff) {
            return true;
        }
    }
    return false;
}

// region is in the window's client coordinates; consumed by nobody.
void Apply(WindowRecord& w, HRGN region, UINT flags) {
    const int width = ClientWidth(w);
    const int height = ClientHeight(w);
    // Children are always passed a region, so this step concerns only the window the call started
    // with; their frames are marked in the loop below.
    if ((flags & RDW_FRAME) != 0 && region == nullptr) {
        // The non-client area joins the update region as a whole.
        if ((flags & RDW_INVALIDATE) != 0) {
            w.frameDirty = true;
        } else if ((flags & RDW_VALIDATE) != 0) {
            w.frameDirty = false;
        }
    }
    HRGN area = CreateRectRgn(0, 0, width, height);
    if (region != nullptr) {
        CombineRgn(area, area, region, RGN_AND);
    }
    if ((flags & RDW_INVALIDATE) != 0) {
        // CombineRgn needs an existing destination, so an empty region is made first.
        if (w.updateRgn == nullptr) {
            w.updateRgn = CreateRectRgn(0, 0, 0, 0);
        }
        CombineRgn(w.updateRgn, w.updateRgn, area, RGN_OR);
        if ((flags & RDW_ERASE) != 0) {
            w.eraseNeeded = true;
        }
    } else if ((flags & RDW_VALIDATE) != 0 && w.updateRgn != nullptr) {
        CombineRgn(w.updateRgn, w.updateRgn, area, RGN_DIFF);
    }
    if (w.updateRgn != nullptr) {
        RECT box;
        // Keeps the rule that a non-null updateRgn has something to paint, which NeedsPaint relies
        // on. Validating the full client area, or invalidating a rectangle wholly outside it, ends
        // here with null.
        if (GetRgnBox(w.updateRgn, &box) == NULLREGION) {
            DeleteObject(w.updateRgn);
            w.updateRgn = nullptr;
            w.eraseNeeded = false;
            w.paintsInRow = 0;
        }
    }
    // Without either flag the window's style decides: a parent that clips its children leaves them
    // alone. RDW_ALLCHILDREN overrides RDW_NOCHILDREN.
    const bool children = (flags & RDW_ALLCHILDREN) != 0 ||
                          ((flags & RDW_NOCHILDREN) == 0 && (w.style & WS_CLIPCHILDREN) == 0);
    if (children) {
        for (HWND c : std::vector<HWND>(w.children)) {
            WindowRecord* cr = Find(c);
            if (cr == nullptr) {
                continue;
            }
            if ((flags & RDW_INVALIDATE) != 0 && RectInRegion(area, &cr->rect)) {
                // What covered the child covered its frame too.
                cr->frameDirty = true;
            }
            HRGN part = CreateRectRgn(0, 0, 0, 0);
            CombineRgn(part, area, nullptr, RGN_COPY);
            // A child's rect is relative to the parent's client area and its client relative to
            // that rect. With the child at (10, 20) and its client area 2 pixels in, the parent's
            // point (15, 30) becomes (3, 8).
            OffsetRgn(part, -cr->rect.Left - cr->client.Left, -cr->rect.Top - cr->client.Top);
            Apply(*cr, part, flags);
            DeleteObject(part);
        }
    }
    DeleteObject(area);
}

// Paints the window before its children. Both painting steps can run application code that
// destroys the window, so the record is looked up again after each and the old pointer is not
// used.
void UpdateNow(HWND hwnd, bool allChildren) {
    WindowRecord* w = Find(hwnd);
    if (w == nullptr) {
        return;
    }
    if (NeedsPaint(*w)) {
        // The frame first, as BeginPaint would.
        PaintFrameIfDirty(hwnd);
        if ((w = Find(hwnd)) == nullptr) {
            return;
        }
    }
    // Asked a second time because a dirty frame may have been all there was; then no WM_PAINT is
    // sent.
    if (NeedsPaint(*w)) {
        SendMessageA(hwnd, WM_PAINT, 0, 0);
        if ((w = Find(hwnd)) == nullptr) {
            return;
        }
    }
    if (allChildren) {
        // Iterates over a copy, since a paint handler may add or remove children; a handle
        // destroyed meanwhile ends at the null check above.
        for (HWND c : std::vector<HWND>(w->children)) {
            UpdateNow(c, true);
        }
    }
}

} // namespace

bool NeedsPaint(const WindowRecord& w) {
    // A dirty frame counts only if there is one: a 100 by 50 window whose client area is (0, 0,
    // 100, 50) has no non-client area to paint.
    const bool frame = w.frameDirty && !(w.client == RECT(0, 0, w.rect.Width(), w.rect.Height()));
    return (w.updateRgn != nullptr || frame) && IsVisibleChain(w) && !RedrawOffInChain(w);
}

// Default handling for painting, cursor, system command, mouse and menu key messages. Many cases
// only translate their message into another one sent to the same window, such as WM_SYSCOMMAND or
// WM_CONTEXTMENU, so an application can step in at either stage.
LRESULT DefWindowProcRest(WindowRecord& w, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_PAINT:
    case WM_ERASEBKGND:
        return DefaultPaintMessage(w, msg, wParam);
    case WM_MOUSEWHEEL:
    case WM_CONTEXTMENU:
        // Unhandled, they travel up to the parent.
        if ((w.style & WS_CHILD) != 0 && w.parent != nullptr) {
            return SendMessageA(w.parent, msg,
                                msg == WM_CONTEXTMENU ? reinterpret_cast<WPARAM>(w.handle) : wParam,
                                lParam);
        }
        return 0;
    case WM_SETCURSOR:
    case WM_MOUSEACTIVATE: {
        // The parent is asked first; its non-zero answer stands.
        if ((w.style & WS_CHILD) != 0 && w.parent != nullptr) {
            const LRESULT r = SendMessageA(w.parent, msg, wParam, lParam);
            if (r != 0) {
                return r;
            }
        }
        if (msg == WM_MOUSEACTIVATE) {
            // Both possible answers are non-zero, so once a parent reaches this default its
            // children take over that answer.
            const WindowRecord* top = Find(GetAncestor(w.handle, GA_ROOT));
            return top != nullptr && (top->exStyle & WS_EX_NOACTIVATE) != 0 ? MA_NOACTIVATE
                                                                            : MA_ACTIVATE;
        }
        // The low word holds the hit-test code. HTERROR is -2 and arrives as 0xFFFE, so it matches
        // only after the cast to a signed short.
        if (static_cast<short>(LOWORD(static_cast<uintptr_t>(lParam))) == HTERROR) {
            // A press on a window that a modal pop-up disabled: a beep, and
            // the pop-up comes forward.
            const UINT mouse = HIWORD(static_cast<uintptr_t>(lParam));
            if (mouse == WM_LBUTTONDOWN || mouse == WM_RBUTTONDOWN || mouse == WM_MBUTTONDOWN) {
                MessageBeep(MB_OK);
                if (HWND popup = EnabledPopup(GetAncestor(w.handle, GA_ROOT))) {
                    SetForegroundWindow(popup);
                }
            }
            return FALSE;
        }
        // TRUE tells a child that asked its parent first that the cursor is set, and the child
        // then leaves it alone.
        if (LOWORD(static_cast<uintptr_t>(lParam)) == HTCLIENT && w.cls->wc.hCursor != nullptr) {
            SetCursor(w.cls->wc.hCursor);
            return TRUE;
        }
        if (LOWORD(static_cast<uintptr_t>(lParam)) == HTCLIENT) {
            SetCursor(LoadCursorA(nullptr, IDC_ARROW));
        }
        return FALSE;
    }
    case WM_SYSCOMMAND:
        // The low four bits can carry a detail, as in SC_SIZE + WMSZ_BOTTOMRIGHT, 0xF008, which is
        // masked to 0xF000 here.
        switch (wParam & 0xFFF0) {
        case SC_CLOSE:
            SendMessageA(w.handle, WM_CLOSE, 0, 0);
            break;
        case SC_MINIMIZE:
            ShowWindow(w.handle, SW_MINIMIZE);
            break;
        case SC_MAXIMIZE:
            ShowWindow(w.handle, SW_MAXIMIZE);
            break;
        case SC_RESTORE:
            ShowWindow(w.handle, SW_RESTORE);
            break;
        case SC_KEYMENU:
            ClassLibrary().MenuBandMessage(w.handle, msg, wParam, lParam);
            break;
        case SC_MOVE:
        case SC_SIZE:
            // Receives the unmasked wParam, whose low bits name the edge to size.
            RunSizeMove(w.handle, wParam, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            break;
        case SC_VSCROLL:
        case SC_HSCROLL:
            Toolkit().TrackWindowScrollBar(w.handle, (wParam & 0xFFF0) == SC_VSCROLL,
                                           POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            break;
        default:
            break;
        }
        return 0;
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
        if (wParam == static_cast<WPARAM>(HTMENU)) {
            ClassLibrary().MenuBandMessage(w.handle, msg, wParam, lParam);
            return 0;
        }
        if (wParam == static_cast<WPARAM>(HTVSCROLL) || wParam == static_cast<WPARAM>(HTHSCROLL)) {
            // The hit-test code goes into the low bits: HTVSCROLL (7) gives 0xF077, which the mask
            // in WM_SYSCOMMAND brings back to SC_VSCROLL.
            SendMessageA(w.handle, WM_SYSCOMMAND,
                         (wParam == static_cast<WPARAM>(HTVSCROLL) ? SC_VSCROLL : SC_HSCROLL) +
                             wParam,
                         lParam);
            return 0;
        }
        return DefNonClientButton(w, msg, wParam, lParam);
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE) {
            SetFocus(w.handle);
        }
        return 0;
    case WM_CANCELMODE:
        if (GetCapture() == w.handle) {
            ReleaseCapture();
        }
        return 0;
    case WM_RBUTTONUP:
    case WM_NCRBUTTONUP: {
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // WM_RBUTTONUP comes in client coordinates, WM_NCRBUTTONUP already in screen ones, which
        // WM_CONTEXTMENU needs.
        if (msg == WM_RBUTTONUP) {
            ClientToScreen(w.handle, &p);
        }
        SendMessageA(w.handle, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(w.handle),
                     MAKELPARAM(p.x, p.y));
        return 0;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP:
        if (wParam == VK_APPS) {
            // A position of -1 tells the receiver that the menu was asked for by keyboard, with no
            // mouse point to open at.
            SendMessageA(w.handle, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(w.handle), -1);
        } else if (msg == WM_SYSKEYUP &&
                   (wParam == VK_MENU || wParam == VK_LMENU || wParam == VK_F10) &&
                   (wParam == VK_F10 || AltPressedAlone())) {
            // F10 opens the menu band when released; Alt does so only if no other key was used
            // with it. The 0 means that no letter was chosen, unlike in WM_SYSCHAR.
            SendMessageA(w.handle, WM_SYSCOMMAND, SC_KEYMENU, 0);
        }
        return 0;
    case WM_NCMOUSEMOVE:
    case WM_NCLBUTTONUP:
        if (wParam == static_cast<WPARAM>(HTMENU)) {
            ClassLibrary().MenuBandMessage(w.handle, msg, wParam, lParam);
        }
        return 0;
    case WM_SYSCHAR:
        // Alt+letter that no accelerator took opens the menu of that letter.
        if ((lParam & (LPARAM(1) << 29)) != 0 && wParam != VK_TAB && wParam != VK_ESCAPE &&
            wParam != VK_SPACE) {
            SendMessageA(w.handle, WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(wParam));
        }
        return 0;
    case WM_SYSKEYDOWN:
        if (wParam == VK_F10 && (GetKeyState(VK_SHIFT) & 0x8000) != 0) {
            SendMessageA(w.handle, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(w.handle), -1);
        }
        return 0;
    default:
        return 0;
    }
}

} // namespace winlayer

using namespace winlayer;

// Marks first and paints second, so RDW_UPDATENOW also covers what the same call invalidated. A
// region takes precedence over a rectangle; with neither, the whole client area is meant. A null
// window applies the call to each top-level window, in that window's own client coordinates.
BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags) {
    RequireUIThread("RedrawWindow");
    if (hwnd == nullptr) {
        for (HWND top : std::vector<HWND>(Windows().topLevels)) {
            RedrawWindow(top, rect, region, flags);
        }
        return TRUE;
    }
    WindowRecord* w = Find(hwnd);
    if (w == nullptr) {
        return FALSE;
    }
    if ((flags & (RDW_INVALIDATE | RDW_VALIDATE)) != 0) {
        HRGN area = nullptr;
        if (region != nullptr) {
            // Works on a copy, so the caller's region stays its own and only the copy is deleted
            // below.
            area = CreateRectRgn(0, 0, 0, 0);
            CombineRgn(area, region, nullptr, RGN_COPY);
        } else if (rect != nullptr) {
            area = CreateRectRgnIndirect(rect);
        }
        Apply(*w, area, flags);
        if (area != nullptr) {
            DeleteObject(area);
        }
        if ((flags & RDW_INVALIDATE) != 0) {
            Wake();
        }
    }
    if ((flags & (RDW_UPDATENOW | RDW_ERASENOW)) != 0) {
        // The same choice of children as in Apply, so the windows just marked are the ones
        // painted.
        UpdateNow(hwnd, (flags & RDW_ALLCHILDREN) != 0 ||
                            ((flags & RDW_NOCHILDREN) == 0 && (w->style & WS_CLIPCHILDREN) == 0));
    }
    return TRUE;
}

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    RequireUIThread("InvalidateRect");
    return RedrawWindow(hwnd, rect, nullptr, RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
}

BOOL InvalidateRgn(HWND hwnd, HRGN region, BOOL erase) {
    RequireUIThread("InvalidateRgn");
    return RedrawWindow(hwnd, nullptr, region, RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
    RequireUIThread("ValidateRect");
    return RedrawWindow(hwnd, rect, nullptr, RDW_VALIDATE);
}

BOOL ValidateRgn(HWND hwnd, HRGN region) {
    RequireUIThread("ValidateRgn");
    return RedrawWindow(hwnd, nullptr, region, RDW_VALIDATE);
}

// Includes the children whatever the clipping style, unlike RedrawWindow without flags. With
// nothing to paint, no WM_PAINT is sent.
BOOL UpdateWindow(HWND hwnd) {
    RequireUIThread("UpdateWindow");
    if (Find(hwnd) == nullptr) {
        return FALSE;
    }
    UpdateNow(hwnd, true);
    // A shown window shows its new state before the call returns.
    if (Find(hwnd) != nullptr) {
        Toolkit().RepaintHostNow(GetAncestor(hwnd, GA_ROOT));
    }
    return TRUE;
}

// Gives the bounding box in client coordinates, so it can cover more than the region does. A dirty
// frame alone counts as nothing to update, and the box is then empty.
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL) {
    RequireUIThread("GetUpdateRect");
    WindowRecord* w = Find(hwnd);
    if (w == nullptr) {
        return FALSE;
    }
    RECT box{};
    if (w->updateRgn != nullptr) {
        GetRgnBox(w->updateRgn, &box);
    }
    if (rect != nullptr) {
        *rect = box;
    }
    return box.IsEmpty() ? FALSE : TRUE;
}

// Copies into a region the caller has already created and still owns. The answer tells its kind,
// and ERROR means an unknown window or a null region.
int GetUpdateRgn(HWND hwnd, HRGN region, BOOL) {
    RequireUIThread("GetUpdateRgn");
    WindowRecord* w = Find(hwnd);
    if (w == nullptr || region == nullptr) {
        return ERROR;
    }
    if (w->updateRgn == nullptr) {
        SetRectRgn(region, 0, 0, 0, 0);
        return NULLREGION;
    }
    return CombineRgn(region, w->updateRgn, nullptr, RGN_COPY);
}
