// The "SysListView32" class's geometry and state: where rows, cells and the
// caption's parts lie, hit testing, the items' states and the
// notifications of their changes, scrolling with the window's own bars, and
// the "SysHeader32" child kept over the columns.

#include "ListView_p.h"

#include <algorithm>

namespace winlayer::listview {

int Count(const ListState& s) {
    return static_cast<int>(s.items.size());
}

bool ValidItem(const ListState& s, int i) {
    return i >= 0 && i < Count(s);
}

namespace {

int SmallImageWidth(const ListState& s) {
    int cx = 0;
    int cy = 0;
    if (s.images[LVSIL_SMALL] != nullptr) {
        ImageList_GetIconSize(s.images[LVSIL_SMALL], &cx, &cy);
    }
    return cx;
}

int DefaultRowHeight(HWND hwnd, const ListState& s) {
    int h = drawn::LineHeight(hwnd, FontOf(s)) + 2;
    if ((s.exStyle & LVS_EX_CHECKBOXES) != 0 || s.images[LVSIL_SMALL] != nullptr) {
        h = std::max(h, kCheckedRowHeight);
    }
    return h;
}

} // namespace

// The row height: the default, or what the parent answers WM_MEASUREITEM
// with for owner-drawn rows.
void Measure(HWND hwnd, ListState& s) {
    int h = DefaultRowHeight(hwnd, s);
    const HWND parent = GetParent(hwnd);
    if ((Style(hwnd) & LVS_OWNERDRAWFIXED) != 0 && parent != nullptr) {
        MEASUREITEMSTRUCT m{};
        m.CtlType = ODT_LISTVIEW;
        m.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
        m.itemHeight = static_cast<UINT>(h);
        SendMessageA(parent, WM_MEASUREITEM, m.CtlID, reinterpret_cast<LPARAM>(&m));
        if (m.itemHeight > 0 && m.itemHeight < 32768) {
            h = static_cast<int>(m.itemHeight);
        }
    }
    s.rowHeight = std::max(1, h);
}

int RowHeight(HWND hwnd, ListState& s) {
    if (s.rowHeight <= 0) {
        Measure(hwnd, s);
    }
    return s.rowHeight;
}

int HeaderHeight(HWND hwnd, const ListState& s) {
    if (s.header == nullptr || (Style(hwnd) & LVS_NOCOLUMNHEADER) != 0 ||
        !IsWindowVisible(s.header)) {
        return 0;
    }
    RECT room{};
    GetClientRect(hwnd, &room);
    WINDOWPOS pos{};
    HDLAYOUT layout{&room, &pos};
    SendMessageA(s.header, HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&layout));
    return pos.cy;
}

int TotalWidth(const ListState& s) {
    int w = 0;
    for (const Column& c : s.columns) {
        w += c.width;
    }
    return w;
}

int CountPerPage(HWND hwnd, ListState& s) {
    RECT c{};
    GetClientRect(hwnd, &c);
    return std::max(0, (c.Bottom - HeaderHeight(hwnd, s)) / RowHeight(hwnd, s));
}

// Column `col`'s left and right edges in client coordinates.
bool ColumnEdges(const ListState& s, int col, int* left, int* right) {
    return drawn::EdgesInOrder(s.order, s.columns, col, -s.scrollX, left, right);
}

namespace {

int RowTop(HWND hwnd, ListState& s, int item) {
    return HeaderHeight(hwnd, s) + (item - s.top) * RowHeight(hwnd, s);
}

} // namespace

CaptionParts CaptionLayout(const ListState& s, const Item& item, int cellLeft) {
    const int imageWidth = SmallImageWidth(s);
    CaptionParts p{};
    p.stateLeft = cellLeft + item.indent * std::max(imageWidth, 16);
    p.iconLeft = p.stateLeft + ((s.exStyle & LVS_EX_CHECKBOXES) != 0 ? kStateImage : 0);
    p.labelLeft = p.iconLeft + imageWidth;
    return p;
}

bool SubItemRect(HWND hwnd, ListState& s, int item, int sub, int code, RECT* out) {
    if (!ValidItem(s, item) || sub < 0 || sub >= std::max(1, static_cast<int>(s.columns.size()))) {
        return false;
    }
    const int top = RowTop(hwnd, s, item);
    const int bottom = top + RowHeight(hwnd, s);
    int left = -s.scrollX;
    int right = left + TotalWidth(s);
    if (!s.columns.empty()) {
        ColumnEdges(s, sub, &left, &right);
    }
    if (sub == 0) {
        const CaptionParts p = CaptionLayout(s, s.items[static_cast<size_t>(item)], left);
        switch (code) {
        case LVIR_BOUNDS:
            *out = RECT(-s.scrollX, top, -s.scrollX + TotalWidth(s), bottom);
            return true;
        case LVIR_ICON:
            *out = RECT(p.iconLeft, top, p.labelLeft, bottom);
            return true;
        case LVIR_LABEL:
            *out = RECT(p.labelLeft, top, std::max(p.labelLeft, right), bottom);
            return true;
        case LVIR_SELECTBOUNDS:
            *out = RECT(p.iconLeft, top, std::max(p.labelLeft, right), bottom);
            return true;
        default:
            return false;
        }
    }
    const int icon = (s.exStyle & LVS_EX_SUBITEMIMAGES) != 0 ? SmallImageWidth(s) : 0;
    switch (code) {
    case LVIR_BOUNDS:
    case LVIR_SELECTBOUNDS:
        *out = RECT(left, top, right, bottom);
        return true;
    case LVIR_ICON:
        *out = RECT(left, top, left + icon, bottom);
        return true;
    case LVIR_LABEL:
        *out = RECT(left + icon, top, std::max(left + icon, right), bottom);
        return true;
    default:
        return false;
    }
}

// The hit test: item, column and where on the item.
LVHITTESTINFO HitTest(HWND hwnd, ListState& s, POINT pt) {
    LVHITTESTINFO h{};
    h.pt = pt;
    h.iItem = -1;
    h.iSubItem = -1;
    RECT c{};
    GetClientRect(hwnd, &c);
    const int headerHeight = HeaderHeight(hwnd, s);
    if (pt.x < 0) {
        h.flags |= LVHT_TOLEFT;
    } else if (pt.x >= c.Right) {
        h.flags |= LVHT_TORIGHT;
    }
    if (pt.y < headerHeight) {
        h.flags |= LVHT_ABOVE;
    } else if (pt.y >= c.Bottom) {
        h.flags |= LVHT_BELOW;
    }
    if (h.flags != 0) {
        return h;
    }
    const int row = s.top + (pt.y - headerHeight) / RowHeight(hwnd, s);
    int col = -1;
    for (size_t i = 0; i < s.columns.size(); ++i) {
        int l = 0;
        int r = 0;
        if (ColumnEdges(s, static_cast<int>(i), &l, &r) && pt.x >= l && pt.x < r) {
            col = static_cast<int>(i);
        }
    }
    if (!ValidItem(s, row) || (col < 0 && !s.columns.empty())) {
        h.flags = LVHT_NOWHERE;
        return h;
    }
    col = std::max(col, 0);
    h.iSubItem = col;
    int left = -s.scrollX;
    int right = left + TotalWidth(s);
    if (!s.columns.empty()) {
        ColumnEdges(s, 0, &left, &right);
    }
    const CaptionParts p = CaptionLayout(s, s.items[static_cast<size_t>(row)], left);
    if (col == 0 && pt.x < p.stateLeft) {
        h.flags = LVHT_NOWHERE;
        if ((s.exStyle & LVS_EX_FULLROWSELECT) == 0) {
            return h;
        }
        h.flags = LVHT_ONITEMLABEL;
    } else if (col == 0 && pt.x < p.iconLeft) {
        h.flags = LVHT_ONITEMSTATEICON;
    } else if (col == 0 && pt.x < p.labelLeft) {
        h.flags = LVHT_ONITEMICON;
    } else {
        h.flags = LVHT_ONITEMLABEL;
    }
    h.iItem = row;
    return h;
}

// Sends a notification to the parent; answers its result.
LRESULT Notify(HWND hwnd, NMHDR* hdr, UINT code) {
    hdr->hwndFrom = hwnd;
    hdr->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(hwnd));
    hdr->code = code;
    const HWND parent = GetParent(hwnd);
    if (parent == nullptr) {
        return 0;
    }
    return SendMessageA(parent, WM_NOTIFY, hdr->idFrom, reinterpret_cast<LPARAM>(hdr));
}

// The row across the whole client width, found without the columns' edges:
// filling an item's sub-items one message each stays linear in the columns.
void InvalidateItem(HWND hwnd, ListState& s, int item) {
    if (!ValidItem(s, item)) {
        return;
    }
    RECT c{};
    GetClientRect(hwnd, &c);
    const int top = RowTop(hwnd, s, item);
    RECT r(0, top, c.Right, top + RowHeight(hwnd, s));
    InvalidateRect(hwnd, &r, TRUE);
}

// Changes an item's state within mask, asking the parent first; answers
// whether the state is now as asked.
bool SetState(HWND hwnd, int item, UINT state, UINT mask) {
    ListState* s = StateOf(hwnd);
    if (s == nullptr || !ValidItem(*s, item)) {
        return false;
    }
    const UINT old = s->items[static_cast<size_t>(item)].state;
    const UINT now = (old & ~mask) | (state & mask);
    if (now == old) {
        return true;
    }
    NMLISTVIEW nm{};
    nm.iItem = item;
    nm.uNewState = now;
    nm.uOldState = old;
    nm.uChanged = LVIF_STATE;
    nm.lParam = s->items[static_cast<size_t>(item)].param;
    if (Notify(hwnd, &nm.hdr, LVN_ITEMCHANGING) != 0) {
        return false;
    }
    s = StateOf(hwnd);
    if (s == nullptr || !ValidItem(*s, item)) {
        return false;
    }
    // One focused item at most.
    if ((now & LVIS_FOCUSED) != 0 && (old & LVIS_FOCUSED) == 0) {
        for (int i = 0; i < Count(*s); ++i) {
            if (i != item && (s->items[static_cast<size_t>(i)].state & LVIS_FOCUSED) != 0) {
                SetState(hwnd, i, 0, LVIS_FOCUSED);
                s = StateOf(hwnd);
                if (s == nullptr || !ValidItem(*s, item)) {
                    return false;
                }
            }
        }
    }
    s->items[static_cast<size_t>(item)].state = now;
    InvalidateItem(hwnd, *s, item);
    Notify(hwnd, &nm.hdr, LVN_ITEMCHANGED);
    return true;
}

void SetAllStates(HWND hwnd, UINT state, UINT mask, int except) {
    const ListState* s = StateOf(hwnd);
    for (int i = 0; s != nullptr && i < Count(*s); ++i) {
        if (i != except && ((s->items[static_cast<size_t>(i)].state ^ state) & mask) != 0) {
            SetState(hwnd, i, state, mask);
            s = StateOf(hwnd);
        }
    }
}

int NextItem(const ListState& s, int start, UINT flags) {
    for (int i = std::max(start + 1, 0); i < Count(s); ++i) {
        const UINT st = s.items[static_cast<size_t>(i)].state;
        if (((flags & LVNI_FOCUSED) == 0 || (st & LVIS_FOCUSED) != 0) &&
            ((flags & LVNI_SELECTED) == 0 || (st & LVIS_SELECTED) != 0)) {
            return i;
        }
    }
    return -1;
}

int Focused(const ListState& s) {
    return NextItem(s, -1, LVNI_FOCUSED);
}

void UpdateScrollBars(HWND hwnd, ListState& s) {
    RECT c{};
    GetClientRect(hwnd, &c);
    const int page = CountPerPage(hwnd, s);
    s.top = std::clamp(s.top, 0, std::max(0, Count(s) - std::max(page, 1)));
    s.scrollX = std::clamp(s.scrollX, 0, std::max(0, TotalWidth(s) - c.Right));
    SCROLLINFO v{sizeof(SCROLLINFO),      SIF_ALL, 0, std::max(0, Count(s) - 1),
                 static_cast<UINT>(page), s.top,   0};
    SetScrollInfo(hwnd, SB_VERT, &v, TRUE);
    SCROLLINFO h{sizeof(SCROLLINFO),
                 SIF_ALL,
                 0,
                 std::max(0, TotalWidth(s) - 1),
                 static_cast<UINT>(std::max(0, c.Right)),
                 s.scrollX,
                 0};
    SetScrollInfo(hwnd, SB_HORZ, &h, TRUE);
}

void Relayout(HWND hwnd, ListState& s) {
    PlaceHeader(hwnd, s);
    UpdateScrollBars(hwnd, s);
    PlaceEditor(hwnd, s);
    InvalidateRect(hwnd, nullptr, TRUE);
}

void ScrollTo(HWND hwnd, ListState& s, int top, int x) {
    if (top != s.top || x != s.scrollX) {
        s.top = top;
        s.scrollX = x;
        Relayout(hwnd, s);
    }
}

bool EnsureVisible(HWND hwnd, ListState& s, int item, bool partialOk) {
    if (!ValidItem(s, item)) {
        return false;
    }
    const int page = std::max(1, CountPerPage(hwnd, s));
    int top = s.top;
    if (item < top) {
        top = item;
    } else if (item >= top + page && !(partialOk && item == top + page)) {
        top = item - page + 1;
    }
    ScrollTo(hwnd, s, top, s.scrollX);
    return true;
}

// ---------------------------------------------------------------------------
// The header child, when its class exists.

void PlaceHeader(HWND hwnd, ListState& s) {
    if (s.header == nullptr) {
        return;
    }
    const bool hidden = (Style(hwnd) & LVS_NOCOLUMNHEADER) != 0;
    // Dragging columns follows the extended style.
    const auto headerStyle = static_cast<DWORD>(GetWindowLongA(s.header, GWL_STYLE));
    const DWORD wanted = (s.exStyle & LVS_EX_HEADERDRAGDROP) != 0
                             ? headerStyle | HDS_DRAGDROP | HDS_FULLDRAG
                             : headerStyle & ~(HDS_DRAGDROP | HDS_FULLDRAG);
    if (wanted != headerStyle) {
        SetWindowLongA(s.header, GWL_STYLE, static_cast<LONG>(wanted));
    }
    if (hidden) {
        ShowWindow(s.header, SW_HIDE);
        return;
    }
    RECT c{};
    GetClientRect(hwnd, &c);
    RECT room = c;
    WINDOWPOS pos{};
    HDLAYOUT layout{&room, &pos};
    SendMessageA(s.header, HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&layout));
    // The header scrolls with the columns.
    SetWindowPos(s.header, nullptr, -s.scrollX, 0, std::max(c.Right + s.scrollX, TotalWidth(s) + 1),
                 pos.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    if (!IsWindowVisible(s.header)) {
        ShowWindow(s.header, SW_SHOWNA);
    }
}

// The header's item for column `col`, as the column has it.
void PushHeaderItem(ListState& s, int col, bool insert) {
    if (s.header == nullptr) {
        return;
    }
    const Column& c = s.columns[static_cast<size_t>(col)];
    HDITEMA item{};
    item.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT | HDI_IMAGE | HDI_ORDER;
    item.cxy = c.width;
    item.pszText = const_cast<char*>(c.text.c_str());
    item.fmt = HDF_STRING | (c.fmt & (LVCFMT_JUSTIFYMASK | LVCFMT_BITMAP_ON_RIGHT)) |
               ((c.fmt & LVCFMT_IMAGE) != 0 ? HDF_IMAGE : 0);
    item.iImage = c.image;
    item.iOrder =
        static_cast<int>(std::find(s.order.begin(), s.order.end(), col) - s.order.begin());
    SendMessageA(s.header, insert ? HDM_INSERTITEMA : HDM_SETITEMA, static_cast<WPARAM>(col),
                 reinterpret_cast<LPARAM>(&item));
}

void PushHeaderWidth(ListState& s, int col) {
    if (s.header == nullptr) {
        return;
    }
    HDITEMA item{};
    item.mask = HDI_WIDTH;
    if (SendMessageA(s.header, HDM_GETITEMA, static_cast<WPARAM>(col),
                     reinterpret_cast<LPARAM>(&item)) &&
        item.cxy != s.columns[static_cast<size_t>(col)].width) {
        item.cxy = s.columns[static_cast<size_t>(col)].width;
        SendMessageA(s.header, HDM_SETITEMA, static_cast<WPARAM>(col),
                     reinterpret_cast<LPARAM>(&item));
    }
}

void PushHeaderOrder(ListState& s) {
    if (s.header != nullptr && !s.order.empty()) {
        SendMessageA(s.header, HDM_SETORDERARRAY, s.order.size(),
                     reinterpret_cast<LPARAM>(s.order.data()));
    }
}

} // namespace winlayer::listview
