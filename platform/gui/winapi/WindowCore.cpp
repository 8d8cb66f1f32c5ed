// Window classes and records: the table of windows, the class table,
// creation and destruction, and the default window procedure. The rest of
// the window core: WindowTree.cpp (parents, owners, z-order, windows under a
// point), WindowData.cpp (window longs, texts, properties, enabling) and
// WindowPlacement.cpp (position, size, showing and states).

#include "Integration.h"
#include "LayerInternal.h"
#include "UIThread.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace winlayer {

namespace {

// Keeps two tables, window classes by lower-case name and window records by handle, and runs a
// window's life on them. CreateWindowExA finds the class, stores a record under a fresh handle and
// then sends the creation messages, whose answers can still end the window. DestroyWindow hides
// the window, destroys those it owns and takes the tree down in two passes: WM_DESTROY from the
// parent down, WM_NCDESTROY from the children up. Messages run program code that may destroy the
// window, so creation and destruction look the record up again by handle after sending.
// DefWindowProcA answers what a window procedure leaves to it, with text and icons kept in the
// record.
struct ClassTable {
    std::map<std::string, std::shared_ptr<ClassRecord>> byName; // lower-case names
    // Atoms start here and stay below 0x10000 so that FindClass can tell one from a pointer to a
    // name. ForgetClasses leaves the counter as it is.
    ATOM next = 0xC000;
};

// The table is built at the first call, so it does not depend on the order in which static objects
// of other sources are set up.
ClassTable& Classes() {
    static ClassTable t;
    return t;
}
} // namespace

// Only the lookup by name or atom is lost: each window record shares ownership of its class, so
// existing windows keep theirs.
void ForgetClasses() {
    Classes().byName.clear();
}

namespace {

// Null gives an empty string. The cast to unsigned char is needed because tolower is undefined for
// negative char values, which letters beyond ASCII can have.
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
    // The number has to be tested before the name is read: a value such as 0xC001 is an atom, and
    // reading it as a string would touch an invalid address. Atoms are found by a walk through the
    // table, since it is keyed by name.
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

// Does nothing for a window that is not a child or that has WS_EX_NOPARENTNOTIFY. The message
// keeps the handle and id of the first window on its whole way up; the id has only the high 16
// bits of the low double word of wParam.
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
        // The ancestor's procedure may have destroyed the ancestor, so its record is fetched anew
        // before its style and parent are read.
        pr = Find(p);
        if (pr == nullptr || (pr->style & WS_CHILD) == 0 ||
            (pr->exStyle & WS_EX_NOPARENTNOTIFY) != 0) {
            break;
        }
        p = pr->parent;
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
    // Creation and Erase change the table on the UI thread and under the lock. That thread can
    // therefore read without it, while another thread must take it so as not to meet the map in
    // the middle of a change.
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

// The observer runs before the procedure, so it hears of a message even when the procedure
// destroys the window. A window without a procedure gets the default one.
LRESULT CallProc(WindowRecord& w, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (Observer()) {
        Observer()(w.handle, msg, wParam, lParam);
    }
    WNDPROC proc = w.proc;
    return proc != nullptr ? proc(w.handle, msg, wParam, lParam)
                           : DefWindowProcA(w.handle, msg, wParam, lParam);
}

// A window's rect is relative to its parent's client area, and client is relative to the window's
// own corner, so each step up adds both. A child at (10, 20) in a top-level window at (100, 100)
// whose client area starts at (4, 30) gives (114, 150). A parent without a record ends the climb
// with the sum so far.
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

// The corner of the client area instead of the window: if the child at (114, 150) has its client
// area at (2, 2), the answer is (116, 152).
POINT ScreenOrigin(const WindowRecord& w) {
    POINT p = WindowScreenOrigin(w);
    p.x += w.client.Left;
    p.y += w.client.Top;
    return p;
}

// One hidden ancestor hides the window. Only parents count, not owners, and a parent handle
// without a record ends the chain as if it were the top.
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
    // Names are compared in lower case, so "Edit" and "EDIT" are one class. A second registration
    // fails and leaves the first untouched.
    if (t.byName.count(key) != 0) {
        return 0;
    }
    auto cls = std::make_shared<ClassRecord>();
    cls->name = wc->lpszClassName;
    cls->atom = t.next++;
    cls->wc = *wc;
    cls->wc.lpszClassName = nullptr; // the name lives in `name`
    // The caller's string need not outlive the call, so the pointer is not kept; GetClassInfoA
    // therefore answers a null menu name.
    cls->wc.lpszMenuName = nullptr;
    t.byName[key] = cls;
    return cls->atom;
}

BOOL UnregisterClassA(const char* className, HINSTANCE) {
    RequireUIThread("UnregisterClass");
    std::shared_ptr<ClassRecord> cls = FindClass(className);
    // A class stays while windows of it exist; CreateWindowExA raises the count and Erase lowers
    // it.
    if (cls == nullptr || cls->windows > 0) {
        return FALSE;
    }
    // The key comes from the record's own name, because className may be an atom.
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
    // This points into the class record, not to a copy, so the caller may use it only as long as
    // the class exists.
    wc->lpszClassName = cls->name.c_str();
    return TRUE;
}

int GetClassNameA(HWND hwnd, char* buffer, int size) {
    RequireUIThread("GetClassName");
    WindowRecord* w = Find(hwnd);
    if (w == nullptr || buffer == nullptr || size <= 0) {
        return 0;
    }
    // One place is kept for the terminating zero: a size of 5 and the class "Button" give "Butt"
    // and the answer 4.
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

// The class record is shared, so a new style, brush or cursor holds for the existing windows of
// the class too. A new procedure reaches only windows created later, since each window copied its
// procedure at creation. Zero can mean a failure or a previous value of zero.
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

// The two regions belong to the record and go with it. The icon handles are not deleted here.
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
    // The record is moved out of the table under the lock and dies after the lock is released, so
    // the regions are deleted without holding up other threads. An unknown handle changes nothing.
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

namespace {

// Where an overlapped window the program leaves to the system goes: three
// quarters of the work area, in the first place of a cascade from the work
// area's corner, a caption's height apart, that no shown overlapped window
// holds, back to the corner once one would leave the area. The position and
// the size are defaulted apart.
void DefaultOverlappedPlace(int& x, int& y, int& width, int& height) {
    if (x != CW_USEDEFAULT && width != CW_USEDEFAULT) {
        return;
    }
    RECT area{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    // The width alone decides: when it is defaulted, a given height is replaced as well. A work
    // area of 1600 by 1200 gives 1200 by 900.
    if (width == CW_USEDEFAULT) {
        width = std::max(0, static_cast<int>(area.Width()) * 3 / 4);
        height = std::max(0, static_cast<int>(area.Height()) * 3 / 4);
    }
    // In the same way x decides for both coordinates, and y is replaced along with it.
    if (x != CW_USEDEFAULT) {
        return;
    }
    // At least 1: with a step of zero and a taken corner, the loop below would test the same place
    // forever.
    const int step = std::max(1, GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME));
    const auto taken = [](int left, int top) {
        for (HWND h : Windows().topLevels) {
            const WindowRecord* r = Find(h);
            if (r != nullptr && (r->style & (WS_VISIBLE | WS_CHILD | WS_POPUP)) == WS_VISIBLE &&
                r->rect.Left == left && r->rect.Top == top) {
                return true;
            }
        }
        return false;
    };
    int cascade = 0;
    // Moves on only while the place is taken and the next one still fits. With an area of 1600 by
    // 1200 at (0, 0), a window of 1200 by 900 and a step of 30, the height allows ten steps, so
    // the last place is (300, 300).
    while (taken(area.Left + cascade * step, area.Top + cascade * step) &&
           area.Left + (cascade + 1) * step + width <= area.Right &&
           area.Top + (cascade + 1) * step + height <= area.Bottom) {
        ++cascade;
    }
    // The loop can also end on a taken place because the next would not fit; then the corner is
    // used, even if a window is there.
    if (taken(area.Left + cascade * step, area.Top + cascade * step)) {
        cascade = 0;
    }
    x = area.Left + cascade * step;
    y = area.Top + cascade * step;
}

} // namespace

HWND CreateWindowExA(DWORD exStyle, const char* className, const char* windowName, DWORD style,
                     int x, int y, int width, int height, HWND parent, HMENU menu,
                     HINSTANCE instance, void* param) {
    RequireUIThread("CreateWindowEx");
    std::shared_ptr<ClassRecord> cls = FindClass(className);
    // A built-in class is registered when a window first asks for it. An atom is kept out of this,
    // as it is not a string that could be read.
    if (cls == nullptr && reinterpret_cast<uintptr_t>(className) >= 0x10000 &&
        Toolkit().RegisterBuiltInClass(className)) {
        cls = FindClass(className);
    }
    if (cls == nullptr) {
        return nullptr;
    }
    WindowRecord* parentRec = nullptr;
    HWND owner = nullptr;
    // No separate kind of window is made for HWND_MESSAGE: it counts as no parent, so WS_CHILD
    // with it fails below.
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
    // This has to come before the zeros below, which would otherwise replace CW_USEDEFAULT first.
    // Child and popup windows skip it and do get the zeros.
    if (parent == nullptr && (style & (WS_CHILD | WS_POPUP)) == 0) {
        DefaultOverlappedPlace(x, y, width, height);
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
    // The record stays hidden until ShowWindow at the end, so the creation messages run on an
    // invisible window. The CREATESTRUCTA still carries the style as asked for.
    w.style = style & ~WS_VISIBLE;
    w.exStyle = exStyle;
    w.parent = parent;
    w.owner = owner;
    w.rect = RECT(x, y, x + width, y + height);
    w.client = RECT(0, 0, width, height);
    w.restored = w.rect;
    w.instance = instance;
    w.extra.assign(static_cast<size_t>(cls->wc.cbWndExtra), 0);
    // For a child the menu argument is its id. For other windows it is only handed on in the
    // CREATESTRUCTA.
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
        // Erase does not turn the counter back, so a stale handle finds no record instead of a
        // newer window.
        t.next += 2;
        // Only the pointer moves into the table; the record stays where it is in memory, so the
        // reference w remains valid.
        t.records[Key(w.handle)] = std::move(rec);
    }
    // Counted before the first message, because a failed creation already goes through Erase,
    // which lowers the count.
    ++cls->windows;
    const HWND hwnd = w.handle;
    PlaceInZOrder(w, HWND_TOP);

    CREATESTRUCTA cs{param,
                     instance,
                     menu,
                     parent != nullptr ? parent : owner,
                     height,
                     width,
                     y,
                     x,
                     static_cast<LONG>(style),
                     windowName,
                     cls->name.c_str(),
                     exStyle};
    // Zero refuses the window. Since created is still false, its destruction sends no
    // WM_NCDESTROY.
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
    // The region made above covered the whole window; now that the client area is known, it is cut
    // to that size.
    if (WindowRecord* sized = Find(hwnd)) {
        // The first showing paints the client area and the frame.
        SetRectRgn(sized->updateRgn, 0, 0, ClientWidth(*sized), ClientHeight(*sized));
        sized->frameDirty = true;
    }
    // An answer of -1 refuses the window, this time with WM_NCDESTROY to follow. If the window is
    // already gone, DestroyWindow does nothing.
    if (Find(hwnd) == nullptr ||
        SendMessageA(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    WindowRecord* now = Find(hwnd);
    if (now == nullptr) {
        return nullptr;
    }
    // The first size and position are sent directly, the size before the position, each with a
    // fresh look at the record because a handler may destroy the window.
    SendMessageA(hwnd, WM_SIZE, 0, MAKELPARAM(ClientWidth(*now), ClientHeight(*now)));
    if ((now = Find(hwnd)) != nullptr) {
        SendMessageA(
            hwnd, WM_MOVE, 0,
            MAKELPARAM(now->rect.Left + now->client.Left, now->rect.Top + now->client.Top));
    }
    if ((now = Find(hwnd)) != nullptr) {
        SendParentNotify(*now, WM_CREATE);
    }
    // The argument is tested, not the record, from which WS_VISIBLE was taken out above.
    if ((now = Find(hwnd)) != nullptr && (style & WS_VISIBLE) != 0) {
        ShowWindow(hwnd, SW_SHOW);
    }
    return Find(hwnd) != nullptr ? hwnd : nullptr;
}

namespace {

// A parent hears WM_DESTROY while its children still exist, so its handler can still reach them.
void SendDestroyDown(HWND hwnd) {
    WindowRecord* w = Find(hwnd);
    if (w == nullptr) {
        return;
    }
    SendMessageA(hwnd, WM_DESTROY, 0, 0);
    if ((w = Find(hwnd)) == nullptr) {
        return;
    }
    // A copy, because handlers may change the list during the walk. A child that has gone
    // meanwhile is not found and is skipped.
    const std::vector<HWND> children = w->children;
    for (HWND c : children) {
        SendDestroyDown(c);
    }
}

// Children are erased before their parent. For each window the listeners come first, while its
// record can still be found, then WM_NCDESTROY as its last message, and only then is it unlinked
// and erased.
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
    // A child still listed here outlives the record, so its parent handle is cleared before it
    // would name an erased window.
    for (HWND c : std::vector<HWND>(w->children)) {
        if (WindowRecord* cr = Find(c)) {
            cr->parent = nullptr;
        }
    }
    Erase(hwnd);
}

// Marks the whole subtree before any of the destruction messages goes out, so a handler that calls
// DestroyWindow on one of these windows gets FALSE instead of starting a second teardown. No
// program code runs in here, so the list of children needs no copy.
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
    // TRUE here too: handlers of the owned windows may have destroyed this one, which is what the
    // caller asked for.
    if ((w = Find(hwnd)) == nullptr) {
        return TRUE;
    }
    MarkDestroying(hwnd);
    // The ancestors are told before the window itself gets WM_DESTROY, while its record is intact.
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
    // The lock is taken on every thread and there is no demand for the UI thread, so any thread
    // may ask.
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
    // Only the window's own style counts; a disabled parent does not change the answer.
    return w != nullptr && (w->style & WS_DISABLED) == 0 ? TRUE : FALSE;
}

// The window's own icon goes before the class's. ICON_SMALL2 tries the small one, then the big
// one, then the class icon, while ICON_SMALL skips the big one. An unknown kind gives null.
HICON winlayer::WindowIcon(const WindowRecord& w, WPARAM kind) {
    HICON own = nullptr;
    switch (kind) {
    case ICON_BIG:
        own = w.iconBig;
        break;
    case ICON_SMALL:
        own = w.iconSmall;
        break;
    case ICON_SMALL2:
        own = w.iconSmall != nullptr ? w.iconSmall : w.iconBig;
        break;
    default:
        return nullptr;
    }
    if (own == nullptr && w.cls != nullptr) {
        own = w.cls->wc.hIcon;
    }
    return own;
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
        // wParam counts the terminating zero: with 4 and the text "Hello", "Hel" is copied and the
        // answer is 3.
        const size_t n = std::min(static_cast<size_t>(wParam) - 1, w->text.size());
        std::memcpy(buffer, w->text.data(), n);
        buffer[n] = '\0';
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(w->text.size());
    case WM_SETICON: {
        if (wParam != ICON_BIG && wParam != ICON_SMALL) {
            return 0;
        }
        // A reference, so that the same lines read and replace either icon. ICON_SMALL2 can be
        // asked for but not set.
        HICON& slot = wParam == ICON_BIG ? w->iconBig : w->iconSmall;
        const HICON previous = slot;
        slot = reinterpret_cast<HICON>(lParam);
        if (w->parent == nullptr && (w->style & WS_VISIBLE) != 0 && slot != previous) {
            Toolkit().TopLevelChanged(hwnd); // the host's icon
        }
        return reinterpret_cast<LRESULT>(previous);
    }
    case WM_GETICON:
        return reinterpret_cast<LRESULT>(WindowIcon(*w, wParam));
    case WM_KEYDOWN:
        if (wParam == VK_F1) {
            const DWORD pos = GetMessagePos();
            // The position packs two signed 16-bit numbers. The casts keep the sign for screens
            // left of or above the main one: 0xFFF6 becomes -10, not 65526.
            HELPINFO info{
                sizeof(HELPINFO),
                HELPINFO_WINDOW,
                static_cast<int>(w->id),
                hwnd,
                0,
                POINT{static_cast<int16_t>(LOWORD(pos)), static_cast<int16_t>(HIWORD(pos))}};
            SendMessageA(hwnd, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
            return 0;
        }
        break;
    case WM_HELP:
        // Help climbs one parent at a time for as long as the procedures leave it to this default,
        // and ends at a top-level window.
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
        // The WM_MOVE handler may have destroyed or resized the window, so the record is fetched
        // again before its size is read.
        if ((wp->flags & SWP_NOCLIENTSIZE) == 0 && (w = Find(hwnd)) != nullptr) {
            // WS_MINIMIZE is tested first, so a window with both bits reports itself minimized.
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
        // Only the flag changes; turning drawing on again does not repaint anything at this point.
        w->redrawOff = wParam == 0;
        return 0;
    default:
        break;
    }
    // Also reached by WM_KEYDOWN for keys other than F1, which leaves the switch with a break.
    return DefWindowProcRest(*w, msg, wParam, lParam);
}
