// The "SysListView32" class's input: the label editor (a native "EDIT"
// child), the mouse's presses and releases, the keys and the scroll bars.

#include "ListView_p.h"
#include "platform/rtl/ClockService.h"

#include <algorithm>

namespace winlayer::listview {

namespace {

LRESULT EditorProc(HWND edit, UINT msg, WPARAM wParam, LPARAM lParam) {
    const HWND list = GetParent(edit);
    ListState* s = StateOf(list);
    if (s == nullptr || s->edit != edit) {
        return DefWindowProcA(edit, msg, wParam, lParam);
    }
    const WNDPROC base = s->editProc;
    switch (msg) {
    case WM_GETDLGCODE:
        return CallWindowProcA(base, edit, msg, wParam, lParam) | DLGC_WANTALLKEYS;
    case WM_KEYDOWN:
        if (wParam == VK_RETURN || wParam == VK_ESCAPE) {
            EndEdit(list, wParam == VK_RETURN);
            return 0;
        }
        break;
    case WM_CHAR:
        if (wParam == '\r' || wParam == 27) {
            return 0;
        }
        break;
    case WM_KILLFOCUS: {
        const LRESULT r = CallWindowProcA(base, edit, msg, wParam, lParam);
        EndEdit(list, true);
        return r;
    }
    default:
        break;
    }
    return CallWindowProcA(base, edit, msg, wParam, lParam);
}

} // namespace

void PlaceEditor(HWND hwnd, ListState& s) {
    if (s.edit == nullptr || !ValidItem(s, s.editItem)) {
        return;
    }
    RECT r{};
    SubItemRect(hwnd, s, s.editItem, 0, LVIR_LABEL, &r);
    SetWindowPos(s.edit, nullptr, r.Left, r.Top, std::max(r.Right - r.Left, 20), r.Bottom - r.Top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void EndEdit(HWND hwnd, bool save) {
    ListState* s = StateOf(hwnd);
    if (s == nullptr || s->edit == nullptr || s->ending) {
        return;
    }
    s->ending = true;
    const HWND edit = s->edit;
    const int item = s->editItem;
    // The whole text, however long.
    std::string buffer(static_cast<size_t>(std::max(0, GetWindowTextLengthA(edit))) + 1, '\0');
    buffer.resize(static_cast<size_t>(
        std::max(0, GetWindowTextA(edit, buffer.data(), static_cast<int>(buffer.size())))));
    const bool hadFocus = GetFocus() == edit;
    if (ValidItem(*s, item)) {
        NMLVDISPINFOA info{};
        info.item.mask = LVIF_TEXT;
        info.item.iItem = item;
        info.item.pszText = save ? buffer.data() : nullptr;
        info.item.cchTextMax = static_cast<int>(buffer.size()) + 1;
        info.item.lParam = s->items[static_cast<size_t>(item)].param;
        const LRESULT accept = Notify(hwnd, &info.hdr, LVN_ENDLABELEDITA);
        s = StateOf(hwnd);
        if (s != nullptr && save && accept != 0 && ValidItem(*s, item)) {
            s->items[static_cast<size_t>(item)].text = buffer;
            InvalidateItem(hwnd, *s, item);
        }
    }
    s = StateOf(hwnd);
    if (s != nullptr) {
        s->edit = nullptr;
        s->editItem = -1;
        s->ending = false;
    }
    DestroyWindow(edit);
    if (hadFocus && IsWindow(hwnd)) {
        SetFocus(hwnd);
    }
}

HWND EditLabel(HWND hwnd, int item) {
    ListState* s = StateOf(hwnd);
    if (s == nullptr) {
        return nullptr;
    }
    KillTimer(hwnd, kEditTimer);
    s->pendingEdit = false;
    EndEdit(hwnd, true);
    s = StateOf(hwnd);
    if (s == nullptr || !ValidItem(*s, item)) {
        return nullptr;
    }
    if ((Style(hwnd) & LVS_SINGLESEL) != 0 ||
        (s->items[static_cast<size_t>(item)].state & LVIS_SELECTED) == 0) {
        SetAllStates(hwnd, 0, LVIS_SELECTED, item);
    }
    SetState(hwnd, item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    s = StateOf(hwnd);
    if (s == nullptr || !ValidItem(*s, item)) {
        return nullptr;
    }
    EnsureVisible(hwnd, *s, item, false);
    if (GetFocus() != hwnd) {
        SetFocus(hwnd);
    }
    s = StateOf(hwnd);
    if (s == nullptr || !ValidItem(*s, item)) {
        return nullptr;
    }
    const HWND edit = CreateWindowExA(0, "EDIT", s->items[static_cast<size_t>(item)].text.c_str(),
                                      WS_CHILD | WS_BORDER | ES_AUTOHSCROLL, 0, 0, 0, 0, hwnd,
                                      nullptr, nullptr, nullptr);
    if (edit == nullptr) {
        return nullptr;
    }
    SendMessageA(edit, WM_SETFONT, reinterpret_cast<WPARAM>(FontOf(*s)), FALSE);
    s->edit = edit;
    s->editItem = item;
    s->editProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EditorProc)));
    NMLVDISPINFOA info{};
    info.item.mask = LVIF_TEXT;
    info.item.iItem = item;
    info.item.pszText = const_cast<char*>(s->items[static_cast<size_t>(item)].text.c_str());
    info.item.lParam = s->items[static_cast<size_t>(item)].param;
    if (Notify(hwnd, &info.hdr, LVN_BEGINLABELEDITA) != 0) {
        s = StateOf(hwnd);
        if (s != nullptr && s->edit == edit) {
            s->edit = nullptr;
            s->editItem = -1;
        }
        DestroyWindow(edit);
        return nullptr;
    }
    s = StateOf(hwnd);
    if (s == nullptr || s->edit != edit) {
        return nullptr;
    }
    SendMessageA(edit, EM_SETSEL, 0, -1);
    PlaceEditor(hwnd, *s);
    ShowWindow(edit, SW_SHOW);
    SetFocus(edit);
    return edit;
}

// ---------------------------------------------------------------------------
// Input

namespace {

UINT KeyFlags() {
    UINT f = 0;
    if (GetKeyState(VK_SHIFT) < 0) {
        f |= MK_SHIFT;
    }
    if (GetKeyState(VK_CONTROL) < 0) {
        f |= MK_CONTROL;
    }
    return f;
}

// Selects the range between the anchor and `item`, and nothing else.
void SelectRange(HWND hwnd, int anchor, int item) {
    const int lo = std::min(anchor, item);
    const int hi = std::max(anchor, item);
    const ListState* s = StateOf(hwnd);
    for (int i = 0; s != nullptr && i < Count(*s); ++i) {
        SetState(hwnd, i, i >= lo && i <= hi ? LVIS_SELECTED : 0, LVIS_SELECTED);
        s = StateOf(hwnd);
    }
}

void ToggleCheck(HWND hwnd, int item) {
    const ListState* s = StateOf(hwnd);
    if (s == nullptr || !ValidItem(*s, item)) {
        return;
    }
    const bool checked = (s->items[static_cast<size_t>(item)].state & LVIS_STATEIMAGEMASK) ==
                         INDEXTOSTATEIMAGEMASK(2);
    SetState(hwnd, item, INDEXTOSTATEIMAGEMASK(checked ? 1 : 2), LVIS_STATEIMAGEMASK);
}

} // namespace

// Focus (and selection) moved to `item` by the keyboard or a press.
void MoveTo(HWND hwnd, int item, bool extend, bool toggle) {
    ListState* s = StateOf(hwnd);
    if (s == nullptr || !ValidItem(*s, item)) {
        return;
    }
    const bool multi = (Style(hwnd) & LVS_SINGLESEL) == 0;
    if (toggle && multi) {
        const bool on = (s->items[static_cast<size_t>(item)].state & LVIS_SELECTED) == 0;
        SetState(hwnd, item, (on ? LVIS_SELECTED : 0) | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        if ((s = StateOf(hwnd)) != nullptr) {
            s->anchor = item;
        }
    } else if (extend && multi && s->anchor >= 0) {
        const int anchor = s->anchor;
        SelectRange(hwnd, anchor, item);
        SetState(hwnd, item, LVIS_FOCUSED, LVIS_FOCUSED);
    } else {
        SetAllStates(hwnd, 0, LVIS_SELECTED, item);
        SetState(hwnd, item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        if ((s = StateOf(hwnd)) != nullptr) {
            s->anchor = item;
        }
    }
    if ((s = StateOf(hwnd)) != nullptr) {
        EnsureVisible(hwnd, *s, item, false);
    }
}

void ItemActivate(HWND hwnd, UINT code, int item, int sub, POINT pt) {
    NMITEMACTIVATE nm{};
    nm.iItem = item;
    nm.iSubItem = sub;
    nm.ptAction = pt;
    nm.uKeyFlags = KeyFlags();
    Notify(hwnd, &nm.hdr, code);
}

void OnPress(HWND hwnd, ListState& s, POINT pt, bool doubleClick) {
    KillTimer(hwnd, kEditTimer);
    const LVHITTESTINFO h = HitTest(hwnd, s, pt);
    const int focusedBefore = Focused(s);
    const bool wasSelected =
        ValidItem(s, h.iItem) && (s.items[static_cast<size_t>(h.iItem)].state & LVIS_SELECTED) != 0;
    if (GetFocus() != hwnd) {
        SetFocus(hwnd);
    }
    ListState* p = StateOf(hwnd);
    if (p == nullptr) {
        return;
    }
    p->pressed = true;
    p->pressDouble = doubleClick;
    p->pressItem = h.iItem;
    p->pressSub = h.iSubItem;
    p->pendingEdit = false;
    SetCapture(hwnd);
    if (h.iItem < 0) {
        if ((KeyFlags() & MK_CONTROL) == 0) {
            SetAllStates(hwnd, 0, LVIS_SELECTED);
        }
        return;
    }
    const UINT keys = KeyFlags();
    if ((h.flags & LVHT_ONITEMSTATEICON) != 0 && (p->exStyle & LVS_EX_CHECKBOXES) != 0) {
        ToggleCheck(hwnd, h.iItem);
    }
    // A slow second click on the focused, selected item's label edits it.
    p = StateOf(hwnd);
    if (p != nullptr && !doubleClick && keys == 0 && h.iItem == focusedBefore && wasSelected &&
        (h.flags & LVHT_ONITEMLABEL) != 0 && h.iSubItem == 0 &&
        (Style(hwnd) & LVS_EDITLABELS) != 0) {
        p->pendingEdit = true;
    }
    MoveTo(hwnd, h.iItem, (keys & MK_SHIFT) != 0, (keys & MK_CONTROL) != 0);
}

void OnRelease(HWND hwnd, ListState& s, POINT pt) {
    if (!s.pressed) {
        return;
    }
    s.pressed = false;
    if (GetCapture() == hwnd) {
        ReleaseCapture();
    }
    ListState* p = StateOf(hwnd);
    if (p == nullptr) {
        return;
    }
    if (p->pendingEdit) {
        SetTimer(hwnd, kEditTimer, ClockDoubleClickTime(), nullptr);
    }
    ItemActivate(hwnd, p->pressDouble ? NM_DBLCLK : NM_CLICK, p->pressItem, p->pressSub, pt);
}

bool OnKey(HWND hwnd, ListState& s, WPARAM vk) {
    NMLVKEYDOWN nk{};
    nk.wVKey = static_cast<WORD>(vk);
    Notify(hwnd, &nk.hdr, LVN_KEYDOWN);
    ListState* p = StateOf(hwnd);
    if (p == nullptr || p != &s) {
        return true;
    }
    const int focused = Focused(s);
    const int page = std::max(1, CountPerPage(hwnd, s));
    const int last = Count(s) - 1;
    int target = -1;
    switch (vk) {
    case VK_UP:
        target = focused < 0 ? 0 : std::max(0, focused - 1);
        break;
    case VK_DOWN:
        target = focused < 0 ? 0 : std::min(last, focused + 1);
        break;
    case VK_HOME:
        target = 0;
        break;
    case VK_END:
        target = last;
        break;
    case VK_PRIOR:
        target = focused < 0 ? 0 : std::max(0, focused - (page - 1 > 0 ? page - 1 : 1));
        break;
    case VK_NEXT:
        target = focused < 0 ? 0 : std::min(last, focused + (page - 1 > 0 ? page - 1 : 1));
        break;
    case VK_LEFT:
    case VK_RIGHT:
        ScrollTo(hwnd, s, s.top,
                 s.scrollX + (vk == VK_LEFT ? -RowHeight(hwnd, s) : RowHeight(hwnd, s)));
        UpdateScrollBars(hwnd, s);
        return true;
    case VK_SPACE:
        if ((s.exStyle & LVS_EX_CHECKBOXES) != 0 && focused >= 0) {
            ToggleCheck(hwnd, focused);
        }
        return true;
    default:
        return false;
    }
    if (target >= 0 && last >= 0) {
        MoveTo(hwnd, target, GetKeyState(VK_SHIFT) < 0, false);
    }
    return true;
}

static_assert(SB_LINEUP == SB_LINELEFT && SB_LINEDOWN == SB_LINERIGHT && SB_PAGEUP == SB_PAGELEFT &&
              SB_PAGEDOWN == SB_PAGERIGHT && SB_TOP == SB_LEFT && SB_BOTTOM == SB_RIGHT);

void OnScroll(HWND hwnd, ListState& s, int bar, int code) {
    // The vertical bar counts rows, the horizontal one pixels; both bars'
    // codes share their numbers, so one switch serves either.
    const bool vertical = bar == SB_VERT;
    int& pos = vertical ? s.top : s.scrollX;
    int line = 1;
    int page = 0;
    int end = 0;
    if (vertical) {
        page = std::max(1, CountPerPage(hwnd, s));
        end = Count(s);
    } else {
        RECT c{};
        GetClientRect(hwnd, &c);
        line = 8;
        page = c.Right;
        end = TotalWidth(s);
    }
    int next = pos;
    switch (code) {
    case SB_LINEUP:
        next -= line;
        break;
    case SB_LINEDOWN:
        next += line;
        break;
    case SB_PAGEUP:
        next -= page;
        break;
    case SB_PAGEDOWN:
        next += page;
        break;
    case SB_TOP:
        next = 0;
        break;
    case SB_BOTTOM:
        next = end;
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
        SCROLLINFO si{sizeof(SCROLLINFO), SIF_TRACKPOS, 0, 0, 0, 0, 0};
        GetScrollInfo(hwnd, bar, &si);
        next = si.nTrackPos;
        break;
    }
    default:
        return;
    }
    pos = next;
    Relayout(hwnd, s);
}

void DeleteItemAt(HWND hwnd, ListState& s, int item) {
    if (s.edit != nullptr && s.editItem == item) {
        EndEdit(hwnd, false);
    }
    ListState* p = StateOf(hwnd);
    if (p == nullptr || !ValidItem(*p, item)) {
        return;
    }
    NMLISTVIEW nm{};
    nm.iItem = item;
    nm.lParam = p->items[static_cast<size_t>(item)].param;
    Notify(hwnd, &nm.hdr, LVN_DELETEITEM);
    p = StateOf(hwnd);
    if (p == nullptr || !ValidItem(*p, item)) {
        return;
    }
    p->items.erase(p->items.begin() + item);
    if (p->editItem > item) {
        --p->editItem;
    }
    if (p->anchor >= Count(*p)) {
        p->anchor = Count(*p) - 1;
    }
    Relayout(hwnd, *p);
}

} // namespace winlayer::listview
