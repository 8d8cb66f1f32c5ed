// The MDI client: its children in the order they were made, the active one
// and the maximised one, the WM_MDI* messages, the arrangements (cascade,
// tiles, icons), the default procedures of frames and children, and the
// MDI keys.

#include "Integration.h"
#include "Mdi_p.h"

#include <algorithm>
#include <map>

namespace winlayer {

namespace {

constexpr UINT kKeyF4 = 0x73;
constexpr UINT kKeyF6 = 0x75;

struct ClientState {
    HWND frame = nullptr;
    std::vector<HWND> children; // in the order they were made
    HWND active = nullptr;
    HWND maximised = nullptr;
    UINT nextId = 0xFF00;
};

std::map<HWND, ClientState>& Clients() {
    static std::map<HWND, ClientState> clients;
    return clients;
}

ClientState* StateOf(HWND client) {
    auto it = Clients().find(client);
    return it != Clients().end() ? &it->second : nullptr;
}

bool Contains(const std::vector<HWND>& list, HWND h) {
    return std::find(list.begin(), list.end(), h) != list.end();
}

// The cascade step: a caption and a frame, sharing a line.
int Step() {
    return GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME) - 1;
}

SIZE IconSize() {
    return SIZE{160 * GetSystemMetrics(SM_CXBORDER),
                GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYFRAME)};
}

RECT ClientArea(HWND client) {
    RECT r{};
    GetClientRect(client, &r);
    return r;
}

bool Dying(HWND hwnd) {
    const WindowRecord* w = Find(hwnd);
    return w == nullptr || w->destroying;
}

// The client's children from the top of the z-order down that an
// arrangement or the next-window keys may take.
std::vector<HWND> ZOrdered(HWND client, const ClientState& c, bool iconsToo, bool skipDisabled) {
    std::vector<HWND> out;
    const WindowRecord* cr = Find(client);
    if (cr == nullptr) {
        return out;
    }
    for (HWND h : cr->children) {
        const WindowRecord* w = Find(h);
        if (w == nullptr || w->destroying || !Contains(c.children, h) ||
            (w->style & WS_VISIBLE) == 0) {
            continue;
        }
        if ((!iconsToo && (w->style & WS_MINIMIZE) != 0) ||
            (skipDisabled && (w->style & WS_DISABLED) != 0)) {
            continue;
        }
        out.push_back(h);
    }
    return out;
}

// The frame's title on the desktop carries the maximised child's caption;
// the frame's own text stays what it is.
void ShowMaximisedInTitle(const ClientState& c) {
    WindowRecord* frame = Find(c.frame);
    if (frame == nullptr) {
        return;
    }
    std::string suffix;
    if (const WindowRecord* child = Find(c.maximised)) {
        suffix = " - [" + child->text + "]";
    }
    if (suffix != frame->titleSuffix) {
        frame->titleSuffix = suffix;
        if (frame->parent == nullptr && (frame->style & WS_VISIBLE) != 0) {
            Toolkit().TopLevelChanged(c.frame);
        }
    }
}

void SetMaximised(ClientState& c, HWND child) {
    if (c.maximised == child) {
        ShowMaximisedInTitle(c);
        return;
    }
    c.maximised = child;
    ShowMaximisedInTitle(c);
    if (MdiMenuBandHook()) {
        MdiMenuBandHook()(c.frame, child);
    }
}

bool FocusWithin(HWND hwnd) {
    const HWND focus = GetFocus();
    return focus == hwnd || (focus != nullptr && IsChild(hwnd, focus));
}

// Makes `child` the active one (null: none). A maximised child hands its
// state on to the new one.
void Activate(HWND client, HWND child) {
    ClientState* c = StateOf(client);
    if (c == nullptr || child == c->active || (child != nullptr && !Contains(c->children, child))) {
        return;
    }
    const HWND old = c->active != nullptr && !Dying(c->active) ? c->active : nullptr;
    c->active = child;
    if (child != nullptr) {
        SetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        if (old != nullptr && IsZoomed(old)) {
            ShowWindow(child, SW_MAXIMIZE);
            ShowWindow(old, SW_RESTORE);
        }
    }
    const bool frameActive = GetActiveWindow() == c->frame;
    if (old != nullptr && IsWindow(old)) {
        SendMessageA(old, WM_NCACTIVATE, FALSE, 0);
        SendMessageA(old, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(old),
                     reinterpret_cast<LPARAM>(child));
    }
    if (child != nullptr && IsWindow(child) && StateOf(client) != nullptr &&
        StateOf(client)->active == child) {
        SendMessageA(child, WM_NCACTIVATE, frameActive ? TRUE : FALSE, 0);
        SendMessageA(child, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(old),
                     reinterpret_cast<LPARAM>(child));
        // A window procedure that did not place the focus inside gets it on
        // the child itself.
        if (frameActive && IsWindow(child) && !FocusWithin(child)) {
            SetFocus(child);
        }
    }
}

// The next child below `from` in the z-order (wrapping), or the one at the
// bottom going backwards.
void ActivateNext(HWND client, HWND from, bool backwards) {
    ClientState* c = StateOf(client);
    if (c == nullptr) {
        return;
    }
    if (from == nullptr) {
        from = c->active;
    }
    const std::vector<HWND> list = ZOrdered(client, *c, true, true);
    if (list.empty()) {
        return;
    }
    if (backwards) {
        if (list.back() != from) {
            Activate(client, list.back());
        }
        return;
    }
    auto it = std::find(list.begin(), list.end(), from);
    const HWND next =
        it == list.end() ? list.front() : (it + 1 != list.end() ? *(it + 1) : list.front());
    if (next == from) {
        return;
    }
    Activate(client, next);
    if (from != nullptr && IsWindow(from)) {
        // The one left goes to the bottom, so that the keys visit every child.
        SetWindowPos(from, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
}

RECT IconSlot(const RECT& area, int index) {
    const SIZE icon = IconSize();
    const int perRow = std::max(1, static_cast<int>(area.Width() / std::max(1, icon.cx)));
    const int col = index % perRow;
    const int row = index / perRow;
    const int x = area.Left + col * icon.cx;
    const int y = area.Bottom - (row + 1) * icon.cy;
    return RECT(x, y, x + icon.cx, y + icon.cy);
}

// Puts the minimised children into the slots from the bottom left, in the
// order they were made; answers the height the icon rows take.
int ArrangeIcons(HWND client) {
    ClientState* c = StateOf(client);
    if (c == nullptr) {
        return 0;
    }
    const RECT area = ClientArea(client);
    int index = 0;
    int top = area.Bottom;
    for (HWND h : std::vector<HWND>(c->children)) {
        const WindowRecord* w = Find(h);
        if (w == nullptr || w->destroying || (w->style & WS_MINIMIZE) == 0 ||
            (w->style & WS_VISIBLE) == 0) {
            continue;
        }
        const RECT slot = IconSlot(area, index++);
        top = std::min(top, static_cast<int>(slot.Top));
        SetWindowPos(h, nullptr, slot.Left, slot.Top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return area.Bottom - top;
}

void RestoreMaximised(ClientState& c) {
    if (c.maximised != nullptr && IsWindow(c.maximised)) {
        ShowWindow(c.maximised, SW_RESTORE);
    }
}

// Cascading and tiling give a maximised child back its place and line the
// icons up along the bottom first; the room above the icons is theirs.
RECT RoomToArrange(HWND client, ClientState& c) {
    RestoreMaximised(c);
    const int iconRows = ArrangeIcons(client);
    RECT area = ClientArea(client);
    area.Bottom -= iconRows;
    return area;
}

void Cascade(HWND client, WPARAM how) {
    ClientState* c = StateOf(client);
    if (c == nullptr) {
        return;
    }
    const RECT area = RoomToArrange(client, *c);
    std::vector<HWND> list = ZOrdered(client, *c, false, (how & MDITILE_SKIPDISABLED) != 0);
    // From the bottom of the z-order up, the active one last.
    std::reverse(list.begin(), list.end());
    if (auto it = std::find(list.begin(), list.end(), c->active); it != list.end()) {
        list.erase(it);
        list.push_back(c->active);
    }
    const int s = std::max(1, Step());
    const int m = std::max(0, static_cast<int>(area.Height()) / (3 * s));
    const int cx = std::max(0, static_cast<int>(area.Width()) - m * s);
    const int cy = std::max(0, static_cast<int>(area.Height()) - m * s);
    for (size_t k = 0; k < list.size(); ++k) {
        const int offset = s * static_cast<int>(k % static_cast<size_t>(m + 1));
        SetWindowPos(list[k], nullptr, area.Left + offset, area.Top + offset, cx, cy,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

int CeilSqrt(int n) {
    int r = 1;
    while (r * r < n) {
        ++r;
    }
    return r;
}

// Side by side (vertical tiles) or stacked: up to three in one line, more
// in ceil(sqrt(n)) lines, the later lines taking one more where n does not
// divide; every edge lies on an exact share of the room.
void Tile(HWND client, WPARAM how) {
    ClientState* c = StateOf(client);
    if (c == nullptr) {
        return;
    }
    const RECT area = RoomToArrange(client, *c);
    const std::vector<HWND> list = ZOrdered(client, *c, false, (how & MDITILE_SKIPDISABLED) != 0);
    const int n = static_cast<int>(list.size());
    if (n == 0) {
        return;
    }
    const bool sideBySide = (how & MDITILE_HORIZONTAL) == 0;
    const int lines = n <= 3 ? n : CeilSqrt(n);
    const int across = sideBySide ? area.Width() : area.Height();
    const int along = sideBySide ? area.Height() : area.Width();
    int index = 0;
    for (int line = 0; line < lines; ++line) {
        const int count = n / lines + (line >= lines - n % lines ? 1 : 0);
        const int a0 = across * line / lines;
        const int a1 = across * (line + 1) / lines;
        for (int i = 0; i < count && index < n; ++i, ++index) {
            const int b0 = along * i / count;
            const int b1 = along * (i + 1) / count;
            const RECT r = sideBySide ? RECT(a0, b0, a1, b1) : RECT(b0, a0, b1, a1);
            SetWindowPos(list[static_cast<size_t>(index)], nullptr, area.Left + r.Left,
                         area.Top + r.Top, r.Width(), r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
}

HWND Create(HWND client, const MDICREATESTRUCTA* mcs) {
    ClientState* c = StateOf(client);
    if (c == nullptr || mcs == nullptr) {
        return nullptr;
    }
    int x = mcs->x;
    int y = mcs->y;
    int cx = mcs->cx;
    int cy = mcs->cy;
    // A default place and size: the client less m steps each way, at the
    // k-th step for the k-th child (wrapping after m).
    const RECT area = ClientArea(client);
    const int s = std::max(1, Step());
    const int m = std::max(0, static_cast<int>(area.Height()) / (3 * s));
    const int k = static_cast<int>(c->children.size());
    if (x == CW_USEDEFAULT) {
        x = y = s * (k % (m + 1));
    }
    if (cx == CW_USEDEFAULT) {
        cx = std::max(0, static_cast<int>(area.Width()) - m * s);
        cy = std::max(0, static_cast<int>(area.Height()) - m * s);
    }
    DWORD style = mcs->style | WS_CHILD | WS_CLIPSIBLINGS;
    if ((GetWindowLongA(client, GWL_STYLE) & static_cast<LONG>(MDIS_ALLCHILDSTYLES)) == 0) {
        style |= WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    }
    const bool visible = (style & WS_VISIBLE) != 0;
    const bool maximise = (style & WS_MAXIMIZE) != 0;
    const bool minimise = (style & WS_MINIMIZE) != 0;
    style &= ~(WS_VISIBLE | WS_MAXIMIZE | WS_MINIMIZE | WS_POPUP);
    const UINT id = c->nextId++;
    const HWND child =
        CreateWindowExA(WS_EX_MDICHILD, mcs->szClass, mcs->szTitle, style, x, y, cx, cy, client,
                        reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), mcs->hOwner,
                        reinterpret_cast<void*>(mcs->lParam));
    if (child == nullptr || (c = StateOf(client)) == nullptr) {
        return child;
    }
    c->children.push_back(child);
    if (visible) {
        ShowWindow(child, minimise ? SW_SHOWMINNOACTIVE : SW_SHOW);
        if (!minimise) {
            Activate(client, child);
        }
        if (maximise && IsWindow(child)) {
            ShowWindow(child, SW_MAXIMIZE);
        }
    }
    return IsWindow(child) ? child : nullptr;
}

// A child went: it leaves the list; the active one hands over to the next.
void Forget(HWND hwnd) {
    if (Clients().erase(hwnd) != 0) {
        return;
    }
    for (auto& [client, c] : Clients()) {
        if (!Contains(c.children, hwnd)) {
            continue;
        }
        std::erase(c.children, hwnd);
        if (c.maximised == hwnd) {
            SetMaximised(c, nullptr);
        }
        if (c.active == hwnd) {
            c.active = nullptr;
            if (!Dying(client)) {
                const std::vector<HWND> rest = ZOrdered(client, c, true, false);
                if (!rest.empty()) {
                    Activate(client, rest.front());
                }
            }
        }
        return;
    }
}

void Listen() {
    static bool listening = false;
    if (!listening) {
        listening = true;
        DestroyListeners().push_back([](HWND hwnd) { Forget(hwnd); });
    }
}

} // namespace

std::function<void(HWND, HWND)>& MdiMenuBandHook() {
    static std::function<void(HWND, HWND)> hook;
    return hook;
}

std::vector<HWND> MdiChildren(HWND client) {
    const ClientState* c = StateOf(client);
    return c != nullptr ? c->children : std::vector<HWND>{};
}

HWND MdiClientOf(HWND child) {
    const WindowRecord* w = Find(child);
    if (w == nullptr || (w->exStyle & WS_EX_MDICHILD) == 0 || StateOf(w->parent) == nullptr) {
        return nullptr;
    }
    return w->parent;
}

void MdiActivateOnPress(HWND target) {
    for (HWND h = target; h != nullptr;) {
        const WindowRecord* w = Find(h);
        if (w == nullptr || (w->style & WS_CHILD) == 0) {
            return;
        }
        if (HWND client = MdiClientOf(h)) {
            if (StateOf(client)->active != h) {
                // Raising it activates it, through WM_CHILDACTIVATE.
                SetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
            }
            return;
        }
        h = w->parent;
    }
}

void MdiStateChanged(HWND hwnd) {
    const HWND client = MdiClientOf(hwnd);
    ClientState* c = StateOf(client);
    if (c == nullptr) {
        return;
    }
    if (IsZoomed(hwnd)) {
        const HWND before = c->maximised;
        SetMaximised(*c, hwnd);
        // One maximised child at a time.
        if (before != nullptr && before != hwnd && IsWindow(before) && IsZoomed(before)) {
            ShowWindow(before, SW_RESTORE);
        }
    } else if (c->maximised == hwnd) {
        SetMaximised(*c, nullptr);
    }
}

RECT IconicPlace(HWND hwnd) {
    const WindowRecord* w = Find(hwnd);
    if (w == nullptr) {
        return RECT();
    }
    if (w->parent == nullptr) {
        return w->rect;
    }
    const RECT area = ClientArea(w->parent);
    const WindowRecord* p = Find(w->parent);
    for (int index = 0;; ++index) {
        const RECT slot = IconSlot(area, index);
        bool taken = false;
        for (HWND s : p->children) {
            const WindowRecord* sw = Find(s);
            if (s != hwnd && sw != nullptr && (sw->style & WS_MINIMIZE) != 0 &&
                (sw->style & WS_VISIBLE) != 0 && sw->rect.Left == slot.Left &&
                sw->rect.Top == slot.Top) {
                taken = true;
                break;
            }
        }
        if (!taken || index > 10000) {
            return slot;
        }
    }
}

LRESULT MdiClientProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE: {
        Listen();
        ClientState c;
        c.frame = GetParent(hwnd);
        const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        if (cs != nullptr && cs->lpCreateParams != nullptr) {
            const auto* ccs = static_cast<const CLIENTCREATESTRUCT*>(cs->lpCreateParams);
            c.nextId = ccs->idFirstChild;
        }
        Clients()[hwnd] = c;
        return 0;
    }
    case WM_MDICREATE:
        return reinterpret_cast<LRESULT>(
            Create(hwnd, reinterpret_cast<const MDICREATESTRUCTA*>(lParam)));
    case WM_MDIDESTROY: {
        const HWND child = reinterpret_cast<HWND>(wParam);
        ClientState* c = StateOf(hwnd);
        if (c == nullptr || !Contains(c->children, child)) {
            return 0;
        }
        if (c->active == child) {
            const std::vector<HWND> rest = ZOrdered(hwnd, *c, true, false);
            for (HWND h : rest) {
                if (h != child) {
                    Activate(hwnd, h);
                    break;
                }
            }
        }
        DestroyWindow(child);
        return 0;
    }
    case WM_MDIACTIVATE:
        Activate(hwnd, reinterpret_cast<HWND>(wParam));
        return 0;
    case WM_MDINEXT:
        ActivateNext(hwnd, reinterpret_cast<HWND>(wParam), lParam != 0);
        return 0;
    case WM_MDIMAXIMIZE: {
        const HWND child = reinterpret_cast<HWND>(wParam);
        if (ClientState* c = StateOf(hwnd); c != nullptr && Contains(c->children, child)) {
            Activate(hwnd, child);
            ShowWindow(child, SW_MAXIMIZE);
        }
        return 0;
    }
    case WM_MDIRESTORE: {
        const HWND child = reinterpret_cast<HWND>(wParam);
        if (ClientState* c = StateOf(hwnd); c != nullptr && Contains(c->children, child)) {
            ShowWindow(child, SW_RESTORE);
        }
        return 0;
    }
    case WM_MDITILE:
        Tile(hwnd, wParam);
        return TRUE;
    case WM_MDICASCADE:
        Cascade(hwnd, wParam);
        return TRUE;
    case WM_MDIICONARRANGE:
        ArrangeIcons(hwnd);
        return 0;
    case WM_MDIGETACTIVE: {
        const ClientState* c = StateOf(hwnd);
        const HWND active = c != nullptr ? c->active : nullptr;
        if (auto* maximised = reinterpret_cast<BOOL*>(lParam)) {
            *maximised = active != nullptr && IsZoomed(active) ? TRUE : FALSE;
        }
        return reinterpret_cast<LRESULT>(active);
    }
    case WM_SIZE:
        // The maximised child fills the client, the icons stay along its
        // bottom.
        if (ClientState* c = StateOf(hwnd)) {
            if (c->maximised != nullptr && IsWindow(c->maximised)) {
                const WindowRecord* w = Find(c->maximised);
                const RECT in = NonClientInsets(w->style, w->exStyle);
                const RECT area = ClientArea(hwnd);
                SetWindowPos(c->maximised, nullptr, -in.Left, -in.Top,
                             area.Width() + in.Left + in.Right, area.Height() + in.Top + in.Bottom,
                             SWP_NOZORDER | SWP_NOACTIVATE);
            }
            ArrangeIcons(hwnd);
        }
        return 0;
    case WM_SETFOCUS:
        if (const ClientState* c = StateOf(hwnd);
            c != nullptr && c->active != nullptr &&
            (GetWindowLongA(c->active, GWL_STYLE) & static_cast<LONG>(WS_MINIMIZE)) == 0) {
            SetFocus(c->active);
        }
        return 0;
    case WM_ERASEBKGND: {
        RECT r = ClientArea(hwnd);
        FillRect(reinterpret_cast<HDC>(wParam), &r, GetSysColorBrush(COLOR_APPWORKSPACE));
        return 1;
    }
    case WM_NCDESTROY:
        Clients().erase(hwnd);
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

} // namespace winlayer

using namespace winlayer;

LRESULT DefFrameProcA(HWND hwnd, HWND client, UINT msg, WPARAM wParam, LPARAM lParam) {
    RequireUIThread("DefFrameProc");
    const ClientState* c = StateOf(client);
    switch (msg) {
    case WM_SETFOCUS:
        if (c != nullptr && c->active != nullptr && IsWindow(c->active) && !IsIconic(c->active)) {
            SetFocus(c->active);
            return 0;
        }
        break;
    case WM_NCACTIVATE:
        if (c != nullptr && c->active != nullptr && IsWindow(c->active)) {
            SendMessageA(c->active, WM_NCACTIVATE, wParam, 0);
        }
        break;
    default:
        break;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

LRESULT DefMDIChildProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    RequireUIThread("DefMDIChildProc");
    const HWND client = MdiClientOf(hwnd);
    if (client == nullptr) {
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    switch (msg) {
    case WM_CHILDACTIVATE:
        Activate(client, hwnd);
        return 0;
    case WM_SETFOCUS:
        if (StateOf(client)->active != hwnd) {
            Activate(client, hwnd);
        }
        break;
    case WM_SYSCOMMAND:
        switch (wParam & 0xFFF0) {
        case SC_NEXTWINDOW:
            ActivateNext(client, hwnd, false);
            return 0;
        case SC_PREVWINDOW:
            ActivateNext(client, hwnd, true);
            return 0;
        case SC_MAXIMIZE:
            Activate(client, hwnd);
            break;
        default:
            break;
        }
        break;
    case WM_CLOSE:
        SendMessageA(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(hwnd), 0);
        return 0;
    case WM_SHOWWINDOW:
        // The active child hidden hands over to the next one shown.
        if (wParam == FALSE && StateOf(client)->active == hwnd) {
            HWND next = nullptr;
            for (HWND h : ZOrdered(client, *StateOf(client), true, false)) {
                if (h != hwnd) {
                    next = h;
                    break;
                }
            }
            Activate(client, next);
        }
        break;
    case WM_SETTEXT: {
        const LRESULT r = DefWindowProcA(hwnd, msg, wParam, lParam);
        if (ClientState* c = StateOf(client); c != nullptr && c->maximised == hwnd) {
            ShowMaximisedInTitle(*c);
        }
        return r;
    }
    default:
        break;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

BOOL TranslateMDISysAccel(HWND client, MSG* msg) {
    RequireUIThread("TranslateMDISysAccel");
    if (msg == nullptr || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) {
        return FALSE;
    }
    const ClientState* c = StateOf(client);
    if (c == nullptr || c->active == nullptr || !IsWindowEnabled(c->active)) {
        return FALSE;
    }
    if (GetKeyState(VK_CONTROL) >= 0 || GetKeyState(VK_MENU) < 0) {
        return FALSE;
    }
    WPARAM command = 0;
    if (msg->wParam == kKeyF6) {
        command = GetKeyState(VK_SHIFT) < 0 ? SC_PREVWINDOW : SC_NEXTWINDOW;
    } else if (msg->wParam == kKeyF4) {
        command = SC_CLOSE;
    } else {
        return FALSE;
    }
    SendMessageA(c->active, WM_SYSCOMMAND, command, MAKELPARAM(static_cast<int>(msg->wParam), 0));
    return TRUE;
}
