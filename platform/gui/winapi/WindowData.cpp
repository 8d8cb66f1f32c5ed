// Window data: window longs and styles, control identifiers, texts,
// properties, and enabling.

#include "LayerInternal.h"

#include <cstring>

using namespace winlayer;

// ---------------------------------------------------------------------------
// Window data

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
    RequireUIThread("GetWindowLongPtr");
    WindowRecord* w = Find(hwnd);
    if (w == nullptr) {
        return 0;
    }
    switch (index) {
    case GWLP_WNDPROC:
        return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE:
        return reinterpret_cast<LONG_PTR>(w->instance);
    // A child answers with its parent and other windows with their owner. SetWindowLongPtrA
    // mirrors this for owners but leaves a child's parent alone.
    case GWLP_HWNDPARENT:
        return reinterpret_cast<LONG_PTR>((w->style & WS_CHILD) != 0 ? w->parent : w->owner);
    case GWLP_ID:
        return w->id;
    case GWL_STYLE:
        // The cast to signed LONG comes before the widening: with a 32-bit LONG, a style with its
        // top bit set, such as WS_POPUP, comes out negative. SetWindowLongPtrA casts it back to
        // DWORD, which drops the extension again.
        return static_cast<LONG_PTR>(static_cast<LONG>(w->style));
    case GWL_EXSTYLE:
        return static_cast<LONG_PTR>(static_cast<LONG>(w->exStyle));
    case GWLP_USERDATA:
        return w->userData;
    default:
        break;
    }
    // Other indexes are byte offsets into the extra bytes, and a whole LONG_PTR must fit. With 16
    // extra bytes and an 8-byte LONG_PTR, offset 8 passes and 9 gives 0. Negative values are
    // refused first because the unsigned sum would wrap: -4 plus 8 gives 4.
    if (index < 0 || static_cast<size_t>(index) + sizeof(LONG_PTR) > w->extra.size()) {
        return 0;
    }
    LONG_PTR v = 0;
    // Copied bytewise because the offset need not be aligned for a LONG_PTR.
    std::memcpy(&v, w->extra.data() + index, sizeof v);
    return v;
}

LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
    RequireUIThread("SetWindowLongPtr");
    WindowRecord* w = Find(hwnd);
    if (w == nullptr) {
        return 0;
    }
    // Read before anything changes, since the cases below return the old value to the caller.
    const LONG_PTR previous = GetWindowLongPtrA(hwnd, index);
    switch (index) {
    case GWLP_WNDPROC:
        w->proc = reinterpret_cast<WNDPROC>(value);
        return previous;
    case GWLP_HINSTANCE:
        w->instance = reinterpret_cast<HINSTANCE>(value);
        return previous;
    case GWLP_HWNDPARENT:
        if ((w->style & WS_CHILD) == 0) {
            w->owner = reinterpret_cast<HWND>(value);
        }
        return previous;
    case GWLP_ID:
        w->id = value;
        return previous;
    case GWLP_USERDATA:
        w->userData = value;
        return previous;
    case GWL_STYLE:
    case GWL_EXSTYLE: {
        // The handler of WM_STYLECHANGING gets a pointer to this structure and may alter styleNew,
        // so what is stored below is ss.styleNew and not `value`.
        STYLESTRUCT ss{static_cast<DWORD>(previous), static_cast<DWORD>(value)};
        const WPARAM which = static_cast<WPARAM>(static_cast<intptr_t>(index));
        SendMessageA(hwnd, WM_STYLECHANGING, which, reinterpret_cast<LPARAM>(&ss));
        // The handler may have destroyed the window, which would leave the earlier record pointer
        // dangling.
        if ((w = Find(hwnd)) == nullptr) {
            return 0;
        }
        // The visible bit is taken from the record as it stands after the message, not from
        // `previous`, so a show or hide done by the handler survives.
        if (index == GWL_STYLE) {
            // Visibility changes only through ShowWindow and SetWindowPos.
            w->style = (ss.styleNew & ~WS_VISIBLE) | (w->style & WS_VISIBLE);
        } else {
            w->exStyle = ss.styleNew;
        }
        SendMessageA(hwnd, WM_STYLECHANGED, which, reinterpret_cast<LPARAM>(&ss));
        return previous;
    }
    default:
        break;
    }
    if (index < 0 || static_cast<size_t>(index) + sizeof(LONG_PTR) > w->extra.size()) {
        return 0;
    }
    std::memcpy(w->extra.data() + index, &value, sizeof value);
    return previous;
}

int GetDlgCtrlID(HWND hwnd) {
    RequireUIThread("GetDlgCtrlID");
    WindowRecord* w = Find(hwnd);
    return w != nullptr && (w->style & WS_CHILD) != 0 ? static_cast<int>(w->id) : 0;
}

HWND GetDlgItem(HWND parent, int id) {
    RequireUIThread("GetDlgItem");
    WindowRecord* w = Find(parent);
    if (w == nullptr) {
        return nullptr;
    }
    // Searches direct children, not grandchildren. Where two children share an id, the first in
    // the list wins.
    for (HWND c : w->children) {
        WindowRecord* cr = Find(c);
        if (cr != nullptr && cr->id == id) {
            return c;
        }
    }
    return nullptr;
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    RequireUIThread("CallWindowProc");
    if (proc == nullptr) {
        return 0;
    }
    return proc(hwnd, msg, wParam, lParam);
}

BOOL SetWindowTextA(HWND hwnd, const char* text) {
    RequireUIThread("SetWindowText");
    if (Find(hwnd) == nullptr) {
        return FALSE;
    }
    // The text is stored by whoever handles WM_SETTEXT, so a window procedure can change or refuse
    // it. Its nonzero reply becomes TRUE.
    return SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text != nullptr ? text : ""))
               ? TRUE
               : FALSE;
}

int GetWindowTextA(HWND hwnd, char* buffer, int size) {
    RequireUIThread("GetWindowText");
    if (Find(hwnd) == nullptr || buffer == nullptr || size <= 0) {
        return 0;
    }
    // Terminated beforehand, so the caller reads an empty string if the window procedure writes
    // nothing.
    buffer[0] = '\0';
    return static_cast<int>(SendMessageA(hwnd, WM_GETTEXT, static_cast<WPARAM>(size),
                                         reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthA(HWND hwnd) {
    RequireUIThread("GetWindowTextLength");
    if (Find(hwnd) == nullptr) {
        return 0;
    }
    return static_cast<int>(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

BOOL SetPropA(HWND hwnd, const char* name, HANDLE data) {
    RequireUIThread("SetProp");
    WindowRecord* w = Find(hwnd);
    if (w == nullptr || name == nullptr) {
        return FALSE;
    }
    // Setting a name a second time replaces the earlier handle, which is not released here.
    w->props[name] = data;
    return TRUE;
}

HANDLE GetPropA(HWND hwnd, const char* name) {
    RequireUIThread("GetProp");
    WindowRecord* w = Find(hwnd);
    if (w == nullptr || name == nullptr) {
        return nullptr;
    }
    auto it = w->props.find(name);
    // A null result can mean either that the property is absent or that null was stored under it.
    return it != w->props.end() ? it->second : nullptr;
}

HANDLE RemovePropA(HWND hwnd, const char* name) {
    RequireUIThread("RemoveProp");
    WindowRecord* w = Find(hwnd);
    if (w == nullptr || name == nullptr) {
        return nullptr;
    }
    auto it = w->props.find(name);
    if (it == w->props.end()) {
        return nullptr;
    }
    HANDLE data = it->second;
    w->props.erase(it);
    return data;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
    RequireUIThread("EnableWindow");
    WindowRecord* w = Find(hwnd);
    if (w == nullptr) {
        return FALSE;
    }
    const bool wasDisabled = (w->style & WS_DISABLED) != 0;
    if (enable != 0 && wasDisabled) {
        w->style &= ~WS_DISABLED;
        SendMessageA(hwnd, WM_ENABLE, TRUE, 0);
    } else if (enable == 0 && !wasDisabled) {
        w->style |= WS_DISABLED;
        // The listeners run when the window already counts as disabled but has not yet been told.
        // One of them may destroy it, hence the lookup before WM_ENABLE is sent.
        for (auto& listener : DisableListeners()) {
            listener(hwnd);
        }
        if (Find(hwnd) != nullptr) {
            SendMessageA(hwnd, WM_ENABLE, FALSE, 0);
        }
    }
    // Reports the state before the call: TRUE if the window was disabled. It uses the saved flag
    // because the record may be gone by now.
    return wasDisabled ? TRUE : FALSE;
}

namespace winlayer {
std::vector<std::function<void(HWND)>>& DisableListeners() {
    // Built on the first call, so listeners can be added during static initialisation whatever the
    // order of the source files.
    static std::vector<std::function<void(HWND)>> l;
    return l;
}
} // namespace winlayer
