// Window classes and records: creation and destruction, parents, owners and
// z-order, window data, geometry and the default window procedure.

#include "Integration.h"
#include "LayerInternal.h"
#include "Mdi_p.h"
#include "UIThread.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <strings.h>

namespace winlayer {

namespace {

struct ClassTable {
    std::map<std::string, std::shared_ptr<ClassRecord>> byName; // lower-case names
    ATOM next = 0xC000;
};

ClassTable& Classes() {
    static ClassTable t;
    return t;
}
} // namespace

void ForgetClasses() {
    Classes().byName.clear();
}

namespace {

std::string Lower(const char* s) {
    std::string r = s != nullptr ? s : "";
    for (char& c : r) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return r;
}

MessageObserver& Observer() {
    static MessageObserver o;
    return o;
}

// Class names may be given as atoms.
std::shared_ptr<ClassRecord> FindClass(const char* name) {
    ClassTable& t = Classes();
    const uintptr_t value = reinterpret_cast<uintptr_t>(name);
    if (value != 0 && value < 0x10000) {
        for (auto& [key, cls] : t.byName) {
            if (cls->atom == value) {
                return cls;
            }
        }
        return nullptr;
    }
    auto it = t.byName.find(Lower(name));
    return it != t.byName.end() ? it->second : nullptr;
}

std::vector<HWND>& SiblingList(const WindowRecord& w) {
    if (w.parent != nullptr) {
        if (WindowRecord* p = Find(w.parent)) {
            return p->children;
        }
    }
    return Windows().topLevels;
}

bool IsTopmost(HWND h) {
    WindowRecord* w = Find(h);
    return w != nullptr && w->parent == nullptr && (w->exStyle & WS_EX_TOPMOST) != 0;
}

// Puts h into its sibling list after `after` (HWND_TOP, HWND_BOTTOM or a
// sibling), keeping topmost top-level windows above the others.
void PlaceInZOrder(WindowRecord& w, HWND after) {
    std::vector<HWND>& list = SiblingList(w);
    std::erase(list, w.handle);
    size_t pos = 0;
    if (after == HWND_BOTTOM) {
        pos = list.size();
    } else if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
        pos = 0;
    } else {
        auto it = std::find(list.begin(), list.end(), after);
        pos = it == list.end() ? 0 : static_cast<size_t>(it - list.begin()) + 1;
    }
    if (w.parent == nullptr) {
        // Topmost windows stay in the band above the others.
        size_t band = 0;
        while (band < list.size() && IsTopmost(list[band])) {
            ++band;
        }
        if ((w.exStyle & WS_EX_TOPMOST) != 0) {
            pos = std::min(pos, band);
        } else {
            pos = std::max(pos, band);
        }
    }
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(pos, list.size())), w.handle);
    if (w.parent == nullptr) {
        TopLevelsChanged();
    }
}

void SendParentNotify(WindowRecord& w, UINT event) {
    if ((w.style & WS_CHILD) == 0 || (w.exStyle & WS_EX_NOPARENTNOTIFY) != 0) {
        return;
    }
    // Every ancestor hears of it, nearest first, up to a top-level window or
    // one that opted out.
    HWND child = w.handle;
    for (HWND p = w.parent; p != nullptr;) {
        WindowRecord* pr = Find(p);
        if (pr == nullptr) {
            break;
        }
        SendMessageA(p, WM_PARENTNOTIFY, MAKEWPARAM(event, static_cast<int>(w.id)),
                     reinterpret_cast<LPARAM>(child));
        pr = Find(p);
        if (pr == nullptr || (pr->style & WS_CHILD) == 0 ||
            (pr->exStyle & WS_EX_NOPARENTNOTIFY) != 0) {
            break;
        }
        p = pr->parent;
    }
}

void Unlink(WindowRecord& w) {
    std::erase(SiblingList(w), w.handle);
    if (w.parent == nullptr) {
        TopLevelsChanged();
    }
}

} // namespace

WindowTable& Windows() {
    static WindowTable t;
    return t;
}

WindowRecord* Find(HWND hwnd) {
    if (hwnd == nullptr) {
        return nullptr;
    }
    WindowTable& t = Windows();
    if (!IsVCLThread()) {
        std::lock_guard<std::mutex> lock(t.mutex);
        auto it = t.records.find(Key(hwnd));
        return it != t.records.end() ? it->second.get() : nullptr;
    }
    auto it = t.records.find(Key(hwnd));
    return it != t.records.end() ? it->second.get() : nullptr;
}

void SetMessageObserver(MessageObserver observer) {
    Observer() = std::move(observer);
}

LRESULT CallProc(WindowRecord& w, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (Observer()) {
        Observer()(w.handle, msg, wParam, lParam);
    }
    WNDPROC proc = w.proc;
    return proc != nullptr ? proc(w.handle, msg, wParam, lParam)
                           : DefWindowProcA(w.handle, msg, wParam, lParam);
}

POINT WindowScreenOrigin(const WindowRecord& w) {
    POINT p{w.rect.Left, w.rect.Top};
    for (HWND h = w.parent; h != nullptr;) {
        WindowRecord* pr = Find(h);
        if (pr == nullptr) {
            break;
        }
        p.x += pr->rect.Left + pr->client.Left;
        p.y += pr->rect.Top + pr->client.Top;
        h = pr->parent;
    }
    return p;
}

POINT ScreenOrigin(const WindowRecord& w) {
    POINT p = WindowScreenOrigin(w);
    p.x += w.client.Left;
    p.y += w.client.Top;
    return p;
}

bool IsVisibleChain(const WindowRecord& w) {
    const WindowRecord* r = &w;
    while (r != nullptr) {
        if ((r->style & WS_VISIBLE) == 0) {
            return false;
        }
        r = r->parent != nullptr ? Find(r->parent) : nullptr;
    }
    return true;
}

} // namespace winlayer

using namespace winlayer;

// ---------------------------------------------------------------------------
// Classes

ATOM RegisterClassA(const WNDCLASSA* wc) {
    RequireUIThread("RegisterClass");
    if (wc == nullptr || wc->lpszClassName == nullptr || wc->lpszClassName[0] == '\0' ||
        wc->cbWndExtra < 0 || wc->cbWndExtra > 4096 || wc->cbClsExtra < 0) {
        return 0;
    }
    ClassTable& t = Classes();
    const std::string key = Lower(wc->lpszClassName);
    if (t.byName.count(key) != 0) {
        return 0;
    }
    auto cls = std::make_shared<ClassRecord>();
    cls->name = wc->lpszClassName;
    cls->atom = t.next++;
    cls->wc = *wc;
    cls->wc.lpszClassName = nullptr; // the name lives in `name`
    cls->wc.lpszMenuName = nullptr;
    t.byName[key] = cls;
    return cls->atom;
}

BOOL UnregisterClassA(const char* className, HINSTANCE) {
    RequireUIThread("UnregisterClass");
    std::shared_ptr<ClassRecord> cls = FindClass(className);
    if (cls == nullptr || cls->windows > 0) {
        return FALSE;
    }
    Classes().byName.erase(Lower(cls->name.c_str()));
    return TRUE;
}

BOOL GetClassInfoA(HINSTANCE, const char* className, WNDCLASSA* wc) {
    RequireUIThread("GetClassInfo");
    std::shared_ptr<ClassRecord> cls = FindClass(className);
    if (cls == nullptr || wc == nullptr) {
        return FALSE;
    }
    *wc = cls->wc;
    wc->lpszClassName = cls->name.c_str();
    return TRUE;
}

int GetClassNameA(HWND hwnd, char* buffer, int size) {
    RequireUIThread("GetClassName");
    WindowRecord* w = Find(hwnd);
    if (w == nullptr || buffer == nullptr || size <= 0) {
        return 0;
    }
    const int n = std::min<int>(size - 1, static_cast<int>(w->cls->name.size()));
    std::memcpy(buffer, w->cls->name.data(), static_cast<size_t>(n));
    buffer[n] = '\0';
    return n;
}

ULONG_PTR GetClassLongPtrA(HWND hwnd, int index) {
    RequireUIThread("GetClassLongPtr");
    WindowRecord* w = Find(hwnd);
    if (w == nullptr) {
        return 0;
    }
    switch (index) {
    case GCL_STYLE:
        return w->cls->wc.style;
    case GCLP_HBRBACKGROUND:
        return reinterpret_cast<ULONG_PTR>(w->cls->wc.hbrBackground);
    case GCLP_HCURSOR:
        return reinterpret_cast<ULONG_PTR>(w->cls->wc.hCursor);
    case GCLP_WNDPROC:
        return reinterpret_cast<ULONG_PTR>(w->cls->wc.lpfnWndProc);
    default:
        return 0;
    }
}

ULONG_PTR SetClassLongPtrA(HWND hwnd, int index, LONG_PTR value) {
    RequireUIThread("SetClassLongPtr");
    WindowRecord* w = Find(hwnd);
    if (w == nullptr) {
        return 0;
    }
    const ULONG_PTR previous = GetClassLongPtrA(hwnd, index);
    WNDCLASSA& wc = w->cls->wc;
    switch (index) {
    case GCL_STYLE:
        wc.style = static_cast<UINT>(value);
        break;
    case GCLP_HBRBACKGROUND:
        wc.hbrBackground = reinterpret_cast<HBRUSH>(value);
        break;
    case GCLP_HCURSOR:
        wc.hCursor = reinterpret_cast<HCURSOR>(value);
        break;
    case GCLP_WNDPROC:
        wc.lpfnWndProc = reinterpret_cast<WNDPROC>(value);
        break;
    default:
        return 0;
    }
    return previous;
}

// ---------------------------------------------------------------------------
// Creation and destruction

namespace {

void Release(WindowRecord& w) {
    if (w.updateRgn != nullptr) {
        DeleteObject(w.updateRgn);
    }
    if (w.windowRgn != nullptr) {
        DeleteObject(w.windowRgn);
    }
}

void Erase(HWND hwnd) {
    WindowTable& t = Windows();
    std::unique_ptr<WindowRecord> gone;
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        auto it = t.records.find(Key(hwnd));
        if (it == t.records.end()) {
            return;
        }
        gone = std::move(it->second);
        t.records.erase(it);
    }
    --gone->cls->windows;
    Release(*gone);
}

} // namespace

namespace winlayer {
// Hooks of the other parts of the layer into destruction (focus, capture,
// hosts); set by them at start.
std::vector<std::function<void(HWND)>>& DestroyListeners() {
    static std::vector<std::function<void(HWND)>> l;
    return l;
}
} // namespace winlayer

HWND CreateWindowExA(DWORD exStyle, const char* className, const char* windowName, DWORD style,
                     int x, int y, int width, int height, HWND parent, HMENU menu,
                     HINSTANCE instance, void* param) {
    RequireUIThread("CreateWindowEx");
    std::shared_ptr<ClassRecord> cls = FindClass(className);
    if (cls == nullptr && reinterpret_cast<uintptr_t>(className) >= 0x10000 &&
        Toolkit().RegisterBuiltInClass(className)) {
        cls = FindClass(className);
    }
    if (cls == nullptr) {
        return nullptr;
    }
    WindowRecord* parentRec = nullptr;
    HWND owner = nullptr;
    if (parent == HWND_MESSAGE) {
        parent = nullptr;
    }
    if (parent != nullptr) {
        parentRec = Find(parent);
        if (parentRec == nullptr) {
            return nullptr;
        }
        if ((style & WS_CHILD) == 0) {
            // A top-level window is owned by the root of the given window.
            owner = GetAncestor(parent, GA_ROOT);
            parentRec = nullptr;
            parent = nullptr;
        }
    } else if ((style & WS_CHILD) != 0) {
        return nullptr; // a child needs a parent
    }
    if ((style & (WS_CHILD | WS_POPUP)) == 0) {
        // An overlapped window always has a caption.
        style |= WS_CAPTION | WS_CLIPSIBLINGS;
    }
    if (x == CW_USEDEFAULT) {
        x = 0;
        y = 0;
    }
    if (width == CW_USEDEFAULT) {
        width = 0;
        height = 0;
    }
    width = std::max(width, 0);
    height = std::max(height, 0);

    auto rec = std::make_unique<WindowRecord>();
    WindowRecord& w = *rec;
    w.cls = cls;
    w.proc = cls->wc.lpfnWndProc;
    w.style = style & ~WS_VISIBLE;
    w.exStyle = exStyle;
    w.parent = parent;
    w.owner = owner;
    w.rect = RECT(x, y, x + width, y + height);
    w.client = RECT(0, 0, width, height);
    w.restored = w.rect;
    w.instance = instance;
    w.extra.assign(static_cast<size_t>(cls->wc.cbWndExtra), 0);
    if ((style & WS_CHILD) != 0) {
        w.id = static_cast<LONG_PTR>(reinterpret_cast<intptr_t>(menu));
    }
    // The window's area starts invalid so that its first showing paints it.
    w.updateRgn = CreateRectRgn(0, 0, width, height);
    w.eraseNeeded = true;
    WindowTable& t = Windows();
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        w.handle = reinterpret_cast<HWND>(t.next);
        t.next += 2;
        t.records[Key(w.handle)] = std::move(rec);
    }
    ++cls->windows;
    const HWND hwnd = w.handle;
    PlaceInZOrder(w, HWND_TOP);

    CREATESTRUCTA cs{param,   instance,   menu,       parent != nullptr ? parent : owner,
                     height,  width,      y,          x,
                     static_cast<LONG>(style), windowName, cls->name.c_str(), exStyle};
    if (SendMessageA(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) == 0) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    if (WindowRecord* again = Find(hwnd)) {
        again->created = true;
    } else {
        return nullptr;
    }
    RecalcClient(hwnd, Find(hwnd)->rect, nullptr);
    if (WindowRecord* sized = Find(hwnd)) {
        // The first showing paints the client area and the frame.
        SetRectRgn(sized->updateRgn, 0, 0, ClientWidth(*sized), ClientHeight(*sized));
        sized->frameDirty = true;
    }
    if (Find(hwnd) == nullptr || SendMessageA(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    WindowRecord* now = Find(hwnd);
    if (now == nullptr) {
        return nullptr;
    }
    SendMessageA(hwnd, WM_SIZE, 0, MAKELPARAM(ClientWidth(*now), ClientHeight(*now)));
    if ((now = Find(hwnd)) != nullptr) {
        SendMessageA(
            hwnd, WM_MOVE, 0,
            MAKELPARAM(now->rect.Left + now->client.Left, now->rect.Top + now->client.Top));
    }
    if ((now = Find(hwnd)) != nullptr) {
        SendParentNotify(*now, WM_CREATE);
    }
    if ((now = Find(hwnd)) != nullptr && (style & WS_VISIBLE) != 0) {
        ShowWindow(hwnd, SW_SHOW);
    }
    return Find(hwnd) != nullptr ? hwnd : nullptr;
}

namespace {

void SendDestroyDown(HWND hwnd) {
    WindowRecord* w = Find(hwnd);
    if (w == nullptr) {
        return;
    }
    SendMessageA(hwnd, WM_DESTROY, 0, 0);
    if ((w = Find(hwnd)) == nullptr) {
        return;
    }
    const std::vector<HWND> children = w->children;
    for (HWND c : children) {
        SendDestroyDown(c);
    }
}

void SendNcDestroyUp(HWND hwnd) {
    WindowRecord* w = Find(hwnd);
    if (w == nullptr) {
        return;
    }
    const std::vector<HWND> children = w->children;
    for (HWND c : children) {
        SendNcDestroyUp(c);
    }
    if ((w = Find(hwnd)) == nullptr) {
        return;
    }
    for (auto& listener : DestroyListeners()) {
        listener(hwnd);
    }
    DropWindowMessages(hwnd);
    if (w->created) {
        SendMessageA(hwnd, WM_NCDESTROY, 0, 0);
    }
    if ((w = Find(hwnd)) == nullptr) {
        return;
    }
    Unlink(*w);
    for (HWND c : std::vector<HWND>(w->children)) {
        if (WindowRecord* cr = Find(c)) {
            cr->parent = nullptr;
        }
    }
    Erase(hwnd);
}

void MarkDestroying(HWND hwnd) {
    WindowRecord* w = Find(hwnd);
    if (w == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(Windows().mutex);
        w->destroying = true;
    }
    for (HWND c : w->children) {
        MarkDestroying(c);
    }
}

} // namespace

BOOL DestroyWindow(HWND hwnd) {
    RequireUIThread("DestroyWindow");
    WindowRecord* w = Find(hwnd);
    if (w == nullptr || w->destroying) {
        return FALSE;
    }
    if ((w->style & WS_VISIBLE) != 0) {
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        if ((w = Find(hwnd)) == nullptr) {
            return TRUE;
        }
    }
    // Owned windows go first.
    std::vector<HWND> owned;
    for (HWND top : Windows().topLevels) {
        WindowRecord* o = Find(top);
        if (o != nullptr && o->owner == hwnd) {
            owned.push_back(top);
        }
    }
    for (HWND o : owned) {
        DestroyWindow(o);
    }
    if ((w = Find(hwnd)) == nullptr) {
        return TRUE;
    }
    MarkDestroying(hwnd);
    SendParentNotify(*w, WM_DESTROY);
    SendDestroyDown(hwnd);
    SendNcDestroyUp(hwnd);
    return TRUE;
}

BOOL IsWindow(HWND hwnd) {
    if (hwnd == nullptr) {
        return FALSE;
    }
    WindowTable& t = Windows();
    std::lock_guard<std::mutex> lock(t.mutex);
    return t.records.count(Key(hwnd)) != 0 ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
    RequireUIThread("IsWindowVisible");
    WindowRecord* w = Find(hwnd);
    return w != nullptr && IsVisibleChain(*w) ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
    RequireUIThread("IsWindowEnabled");
    WindowRecord* w = Find(hwnd);
    return w != nullptr && (w->style & WS_DISABLED) == 0 ? TRUE : FALSE;
}

// ---------------------------------------------------------------------------
// Parents, owners, z-order

HWND GetParent(HWND hwnd) {
    RequireUIThread("GetParent");
    WindowRecord* w = Find(hwnd);
    if (w == nullptr) {
        return nullptr;
    }
    if ((w->style & WS_CHILD) != 0) {
        return w->parent;
    }
    return (w->style & WS_POPUP) != 0 ? w->owner : nullptr;
}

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
        RECT r = w->rect;
        InvalidateRect(old, &r, TRUE);
    }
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
bool EnumDown(HWND parent, WNDENUMPROC callback, LPARAM param) {
    WindowRecord* w = Find(parent);
    if (w == nullptr) {
        return true;
    }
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
    const std::vector<HWND> tops = Windows().topLevels;
    for (HWND h : tops) {
        if (Find(h) != nullptr && !callback(h, param)) {
            return FALSE;
        }
    }
    return TRUE;
}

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
            if (HWND hit = HitDown(c, inClient)) {
                return hit;
            }
        }
    }
    const POINT at = WindowScreenOrigin(*Find(hwnd));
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
    const std::vector<HWND> tops = Windows().topLevels;
    for (HWND h : tops) {
        if (HWND hit = HitDown(h, point)) {
            return hit;
        }
    }
    return nullptr;
}

HWND ChildWindowFromPointEx(HWND parent, POINT point, UINT flags) {
    RequireUIThread("ChildWindowFromPointEx");
    WindowRecord* w = Find(parent);
    if (w == nullptr ||
        !InWindowShape(*w, POINT{point.x + w->client.Left, point.y + w->client.Top})) {
        return nullptr;
    }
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
    return parent;
}

HWND ChildWindowFromPoint(HWND parent, POINT point) {
    return ChildWindowFromPointEx(parent, point, CWP_ALL);
}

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
    case GWLP_HWNDPARENT:
        return reinterpret_cast<LONG_PTR>((w->style & WS_CHILD) != 0 ? w->parent : w->owner);
    case GWLP_ID:
        return w->id;
    case GWL_STYLE:
        return static_cast<LONG_PTR>(static_cast<LONG>(w->style));
    case GWL_EXSTYLE:
        return static_cast<LONG_PTR>(static_cast<LONG>(w->exStyle));
    case GWLP_USERDATA:
        return w->userData;
    default:
        break;
    }
    if (index < 0 || static_cast<size_t>(index) + sizeof(LONG_PTR) > w->extra.size()) {
        return 0;
    }
    LONG_PTR v = 0;
    std::memcpy(&v, w->extra.data() + index, sizeof v);
    return v;
}

LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
    RequireUIThread("SetWindowLongPtr");
    WindowRecord* w = Find(hwnd);
    if (w == nullptr) {
        return 0;
    }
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
        STYLESTRUCT ss{static_cast<DWORD>(previous), static_cast<DWORD>(value)};
        const WPARAM which = static_cast<WPARAM>(static_cast<intptr_t>(index));
        SendMessageA(hwnd, WM_STYLECHANGING, which, reinterpret_cast<LPARAM>(&ss));
        if ((w = Find(hwnd)) == nullptr) {
            return 0;
        }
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
    return SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text != nullptr ? text : ""))
               ? TRUE
               : FALSE;
}

int GetWindowTextA(HWND hwnd, char* buffer, int size) {
    RequireUIThread("GetWindowText");
    if (Find(hwnd) == nullptr || buffer == nullptr || size <= 0) {
        return 0;
    }
    buffer[0] = '\0';
    return static_cast<int>(
        SendMessageA(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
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

// ---------------------------------------------------------------------------
// Geometry

namespace {

// Invalidates the part of the parent (or, for a top-level window, of the
// windows below) that a window covered at `rect` (parent coordinates).
void ExposeParent(const WindowRecord& w, const RECT& rect) {
    if (w.parent != nullptr) {
        RECT r = rect;
        RedrawWindow(w.parent, &r, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    }
}

} // namespace

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    RequireUIThread("SetWindowPos");
    WindowRecord* w = Find(hwnd);
    if (w == nullptr) {
        return FALSE;
    }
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
    if ((flags & SWP_NOMOVE) != 0) {
        wp.x = oldRect.Left;
        wp.y = oldRect.Top;
    }
    if ((flags & SWP_NOSIZE) != 0) {
        wp.cx = oldRect.Width();
        wp.cy = oldRect.Height();
    }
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
        wp.cx = std::max(wp.cx, 0);
        wp.cy = std::max(wp.cy, 0);
    }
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
        if (w->parent == nullptr) {
            if (after == HWND_TOPMOST) {
                w->exStyle |= WS_EX_TOPMOST;
            } else if (after == HWND_NOTOPMOST) {
                w->exStyle &= ~WS_EX_TOPMOST;
            }
        }
        const std::vector<HWND> before = SiblingList(*w);
        PlaceInZOrder(*w, after);
        zChanged = SiblingList(*w) != before;
        if (!zChanged && after != HWND_TOPMOST && after != HWND_NOTOPMOST) {
            wp.flags |= SWP_NOZORDER;
        }
    }
    const RECT oldClient = w->client;
    bool redrawAll = false;
    if (sized || (wp.flags & SWP_FRAMECHANGED) != 0) {
        NCCALCSIZE_PARAMS nc{};
        nc.rgrc[0] = newRect;
        nc.rgrc[1] = oldRect;
        nc.rgrc[2] = RECT(oldRect.Left + oldClient.Left, oldRect.Top + oldClient.Top,
                          oldRect.Left + oldClient.Right, oldRect.Top + oldClient.Bottom);
        nc.lppos = &wp;
        redrawAll = (RecalcClient(hwnd, newRect, &nc) & WVR_REDRAW) == WVR_REDRAW && sized;
        if ((w = Find(hwnd)) == nullptr) {
            return FALSE;
        }
        // The frame is drawn again at its new size.
        w->frameDirty = true;
    }
    w->rect = newRect;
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
        if (wasVisible && (moved || sized || !visibleNow || zChanged)) {
            ExposeParent(*w, oldRect);
        }
        if (visibleNow) {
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
                HRGN kept = CreateRectRgn(0, 0, oldClient.Width(), oldClient.Height());
                CombineRgn(grown, grown, kept, RGN_DIFF);
                RedrawWindow(hwnd, nullptr, grown, RDW_INVALIDATE | RDW_ERASE);
                DeleteObject(grown);
                DeleteObject(kept);
            }
        }
    }

    const UINT status = SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER;
    const bool changed = (wp.flags & status) != status ||
                         (wp.flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW | SWP_FRAMECHANGED)) != 0;
    if (changed) {
        WINDOWPOS done = wp;
        done.x = newRect.Left;
        done.y = newRect.Top;
        done.cx = newRect.Width();
        done.cy = newRect.Height();
        SendMessageA(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&done));
    }
    if ((w = Find(hwnd)) != nullptr && w->parent == nullptr && changed) {
        Toolkit().TopLevelChanged(hwnd);
    } else if (w != nullptr && changed) {
        Toolkit().SyncNatives(GetAncestor(hwnd, GA_ROOT));
    }
    // A changed frame is drawn at once.
    if ((wp.flags & SWP_FRAMECHANGED) != 0 && (wp.flags & SWP_NOREDRAW) == 0) {
        PaintFrameIfDirty(hwnd);
    }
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
    if (GetActiveWindow() != hwnd) {
        return;
    }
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
    WindowRecord* w = Find(hwnd);
    const bool minimize =
        command == SW_MINIMIZE || command == SW_SHOWMINIMIZED || command == SW_SHOWMINNOACTIVE;
    const bool maximize = command == SW_MAXIMIZE;
    const DWORD wanted = minimize ? WS_MINIMIZE : maximize ? WS_MAXIMIZE : 0;
    if ((w->style & (WS_MINIMIZE | WS_MAXIMIZE)) == wanted) {
        return;
    }
    if ((w->style & (WS_MINIMIZE | WS_MAXIMIZE)) == 0) {
        w->restored = w->rect;
    }
    w->style = (w->style & ~(WS_MINIMIZE | WS_MAXIMIZE)) | wanted;
    RECT target = w->restored;
    if (maximize) {
        // The client area fills the work area (a child's: its parent's client
        // area), the frame lying outside it.
        RECT area{};
        if (w->parent != nullptr) {
            GetClientRect(w->parent, &area);
        } else {
            SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
            const RECT d = DecorationInsets(*w);
            area = RECT(area.Left + d.Left, area.Top + d.Top, area.Right - d.Right,
                        area.Bottom - d.Bottom);
        }
        const RECT in = NonClientInsets(w->style, w->exStyle);
        target = RECT(area.Left - in.Left, area.Top - in.Top, area.Right + in.Right,
                      area.Bottom + in.Bottom);
    } else if (minimize) {
        target = w->parent != nullptr ? IconicPlace(hwnd) : w->rect;
    }
    const RECT before = w->client;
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

BOOL ShowWindow(HWND hwnd, int command) {
    RequireUIThread("ShowWindow");
    WindowRecord* w = Find(hwnd);
    if (w == nullptr) {
        return FALSE;
    }
    const bool was = (w->style & WS_VISIBLE) != 0;
    const bool show = command != SW_HIDE;
    const bool stateChange =
        command == SW_MINIMIZE || command == SW_SHOWMINIMIZED || command == SW_SHOWMINNOACTIVE ||
        command == SW_MAXIMIZE || command == SW_RESTORE ||
        (command == SW_SHOWNORMAL && (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) != 0);
    if (show == was && !stateChange) {
        return was ? TRUE : FALSE;
    }
    if (show != was) {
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
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, flags);
    }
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
    return static_cast<int>(MAKELPARAM(dx, dy));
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
        for (auto& listener : DisableListeners()) {
            listener(hwnd);
        }
        if (Find(hwnd) != nullptr) {
            SendMessageA(hwnd, WM_ENABLE, FALSE, 0);
        }
    }
    return wasDisabled ? TRUE : FALSE;
}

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
    return CombineRgn(region, w->windowRgn, nullptr, RGN_COPY);
}

namespace winlayer {
HWND& LockedWindow() {
    static HWND locked = nullptr;
    return locked;
}
std::vector<std::function<void(HWND)>>& DisableListeners() {
    static std::vector<std::function<void(HWND)>> l;
    return l;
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
        locked = nullptr;
        RedrawWindow(was, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
        return TRUE;
    }
    if (locked != nullptr || Find(hwnd) == nullptr) {
        return FALSE;
    }
    locked = hwnd;
    return TRUE;
}

// ---------------------------------------------------------------------------
// The default window procedure

LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    RequireUIThread("DefWindowProc");
    WindowRecord* w = Find(hwnd);
    if (w == nullptr) {
        return 0;
    }
    switch (msg) {
    case WM_NCCREATE: {
        const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        if (cs != nullptr && cs->lpszName != nullptr) {
            w->text = cs->lpszName;
        }
        if (w->parent == nullptr) {
            TopLevelsChanged();
        }
        return TRUE;
    }
    case WM_SETTEXT:
        w->text = lParam != 0 ? reinterpret_cast<const char*>(lParam) : "";
        if (w->parent == nullptr) {
            TopLevelsChanged();
            if ((w->style & WS_VISIBLE) != 0) {
                Toolkit().TopLevelChanged(hwnd); // the host's title
            }
        }
        return TRUE;
    case WM_GETTEXT: {
        auto* buffer = reinterpret_cast<char*>(lParam);
        if (buffer == nullptr || wParam == 0) {
            return 0;
        }
        const size_t n = std::min(static_cast<size_t>(wParam) - 1, w->text.size());
        std::memcpy(buffer, w->text.data(), n);
        buffer[n] = '\0';
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(w->text.size());
    case WM_KEYDOWN:
        if (wParam == VK_F1) {
            const DWORD pos = GetMessagePos();
            HELPINFO info{sizeof(HELPINFO), HELPINFO_WINDOW, static_cast<int>(w->id), hwnd, 0,
                          POINT{static_cast<int16_t>(LOWORD(pos)), static_cast<int16_t>(HIWORD(pos))}};
            SendMessageA(hwnd, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
            return 0;
        }
        break;
    case WM_HELP:
        if ((w->style & WS_CHILD) != 0 && w->parent != nullptr) {
            return SendMessageA(w->parent, WM_HELP, wParam, lParam);
        }
        return 0;
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_WINDOWPOSCHANGED: {
        const auto* wp = reinterpret_cast<const WINDOWPOS*>(lParam);
        if (wp == nullptr) {
            return 0;
        }
        // Both tell of the client area.
        if ((wp->flags & SWP_NOCLIENTMOVE) == 0) {
            SendMessageA(hwnd, WM_MOVE, 0,
                         MAKELPARAM(wp->x + w->client.Left, wp->y + w->client.Top));
        }
        if ((wp->flags & SWP_NOCLIENTSIZE) == 0 && (w = Find(hwnd)) != nullptr) {
            const WPARAM kind = (w->style & WS_MINIMIZE) != 0   ? SIZE_MINIMIZED
                                : (w->style & WS_MAXIMIZE) != 0 ? SIZE_MAXIMIZED
                                                                : SIZE_RESTORED;
            SendMessageA(hwnd, WM_SIZE, kind, MAKELPARAM(ClientWidth(*w), ClientHeight(*w)));
        }
        return 0;
    }
    case WM_NCCALCSIZE:
    case WM_NCHITTEST:
    case WM_NCPAINT:
    case WM_NCACTIVATE:
        return DefNonClient(*w, msg, wParam, lParam);
    case WM_SETREDRAW:
        w->redrawOff = wParam == 0;
        return 0;
    default:
        break;
    }
    return DefWindowProcRest(*w, msg, wParam, lParam);
}
