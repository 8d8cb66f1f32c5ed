// "SysListView32", drawn by the layer without a toolkit widget: rows of
// items with sub-items under columns (report view; the other view styles are
// kept and drawn as report), check boxes as state images, selection and
// focus, owner-drawn rows through WM_DRAWITEM, a native "EDIT" child as the
// label editor, a "SysHeader32" child as the column header (its clicks,
// drags and divider double clicks act on the columns), its own scroll bars
// (each shown while there is something to scroll), and notifications to the
// parent.

#include "ListView_p.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace winlayer::listview {

namespace {

// One message to a list view with its state: a handler per message, named
// after what it does, and a switch of one line per message. A handler that
// notifies the parent looks the state up again afterwards: the parent may
// have destroyed the list.
class ListMessage {
public:
    ListMessage(HWND hwnd, ListState& s, UINT msg, WPARAM wParam, LPARAM lParam)
        : hwnd_(hwnd), s_(s), msg_(msg), wParam_(wParam), lParam_(lParam) {}

    LRESULT Dispatch() {
        switch (msg_) {
        case WM_CREATE:
            return Create();
        case WM_NCDESTROY:
            return Forget();
        case WM_PAINT:
            return Paint();
        case WM_ERASEBKGND:
            return 1;
        case WM_SIZE:
        case WM_STYLECHANGED:
            return Remeasure();
        case WM_SETFONT:
            return SetFont();
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(s_.font);
        case WM_SETREDRAW:
            return SetRedraw();
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            return Repaint(0);
        case WM_GETDLGCODE:
            return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case WM_NOTIFY:
            return HeaderNotice();
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            return Press();
        case WM_LBUTTONUP:
            return Release();
        case WM_RBUTTONDOWN:
            return RightPress();
        case WM_RBUTTONUP:
            return RightRelease();
        case WM_CAPTURECHANGED:
            return CaptureLost();
        case WM_TIMER:
            return EditTimer();
        case WM_KEYDOWN:
            return Key();
        case WM_VSCROLL:
        case WM_HSCROLL:
            return ScrollByBar();
        case WM_MOUSEWHEEL:
            return Wheel();

        // Items
        case LVM_GETITEMCOUNT:
            return Count(s_);
        case LVM_INSERTITEMA:
            return InsertItem();
        case LVM_SETITEMA:
            return SetItemOf();
        case LVM_GETITEMA:
            return GetItemOf();
        case LVM_SETITEMTEXTA:
            return SetItemText();
        case LVM_GETITEMTEXTA:
            return GetItemText();
        case LVM_SETITEMSTATE:
            return SetItemState();
        case LVM_GETITEMSTATE:
            return GetItemState();
        case LVM_GETNEXTITEM:
            return FindNextItem();
        case LVM_GETSELECTEDCOUNT:
            return SelectedCount();
        case LVM_DELETEITEM:
            return DeleteItem();
        case LVM_DELETEALLITEMS:
            return DeleteAllItems();
        case LVM_REDRAWITEMS:
            return RedrawItems();
        case LVM_SORTITEMS:
            return Sort();

        // Columns
        case LVM_INSERTCOLUMNA:
            return InsertColumn();
        case LVM_SETCOLUMNA:
            return SetColumn();
        case LVM_GETCOLUMNA:
            return GetColumn();
        case LVM_DELETECOLUMN:
            return DeleteColumn();
        case LVM_GETCOLUMNWIDTH:
            return GetColumnWidth();
        case LVM_SETCOLUMNWIDTH:
            return SetColumnWidthMessage();
        case LVM_SETCOLUMNORDERARRAY:
            return SetColumnOrder();
        case LVM_GETCOLUMNORDERARRAY:
            return GetColumnOrder();
        case LVM_GETHEADER:
            return reinterpret_cast<LRESULT>(s_.header);

        // Geometry and scrolling
        case LVM_GETITEMRECT:
            return GetItemRect();
        case LVM_GETSUBITEMRECT:
            return GetSubItemRect();
        case LVM_HITTEST:
        case LVM_SUBITEMHITTEST:
            return HitTestPoint();
        case LVM_ENSUREVISIBLE:
            return EnsureVisible(hwnd_, s_, static_cast<int>(wParam_), lParam_ != 0);
        case LVM_SCROLL:
            return Scroll();
        case LVM_GETTOPINDEX:
            return s_.top;
        case LVM_GETCOUNTPERPAGE:
            return CountPerPage(hwnd_, s_);
        case LVM_EDITLABELA:
            return reinterpret_cast<LRESULT>(EditLabel(hwnd_, static_cast<int>(wParam_)));
        case LVM_GETEDITCONTROL:
            return reinterpret_cast<LRESULT>(s_.edit);

        // Looks
        case LVM_SETIMAGELIST:
            return SetImageList();
        case LVM_GETIMAGELIST:
            return wParam_ <= LVSIL_STATE ? reinterpret_cast<LRESULT>(s_.images[wParam_]) : 0;
        case LVM_SETEXTENDEDLISTVIEWSTYLE:
            return SetExtendedStyle();
        case LVM_GETEXTENDEDLISTVIEWSTYLE:
            return static_cast<LRESULT>(s_.exStyle);
        case LVM_SETHOVERTIME:
            return std::exchange(s_.hoverTime, static_cast<DWORD>(lParam_));
        case LVM_GETHOVERTIME:
            return static_cast<LRESULT>(s_.hoverTime);
        case LVM_SETTOOLTIPS:
            return reinterpret_cast<LRESULT>(
                std::exchange(s_.tooltips, reinterpret_cast<HWND>(wParam_)));
        case LVM_GETTOOLTIPS:
            return reinterpret_cast<LRESULT>(s_.tooltips);
        case LVM_SETBKCOLOR:
            return SetColour(s_.back);
        case LVM_GETBKCOLOR:
            return static_cast<LRESULT>(Resolve(s_.back, COLOR_WINDOW));
        case LVM_SETTEXTBKCOLOR:
            return SetColour(s_.textBack);
        case LVM_GETTEXTBKCOLOR:
            return static_cast<LRESULT>(
                s_.textBack == CLR_NONE ? CLR_NONE : Resolve(s_.textBack, COLOR_WINDOW));
        case LVM_SETTEXTCOLOR:
            return SetColour(s_.text);
        case LVM_GETTEXTCOLOR:
            return static_cast<LRESULT>(Resolve(s_.text, COLOR_WINDOWTEXT));
        default:
            return Default();
        }
    }

private:
    LRESULT Default() const { return DefWindowProcA(hwnd_, msg_, wParam_, lParam_); }
    POINT Point() const { return POINT{GET_X_LPARAM(lParam_), GET_Y_LPARAM(lParam_)}; }
    bool IsColumn(int col) const { return col >= 0 && col < static_cast<int>(s_.columns.size()); }
    // Invalidates the whole list and answers `result`.
    LRESULT Repaint(LRESULT result) const {
        InvalidateRect(hwnd_, nullptr, TRUE);
        return result;
    }

    // A colour of the list from the message, the list repainted.
    LRESULT SetColour(COLORREF& colour) {
        colour = static_cast<COLORREF>(lParam_);
        return Repaint(TRUE);
    }
    LRESULT Paint() {
        PaintList(hwnd_, s_);
        return 0;
    }
    LRESULT Press() {
        OnPress(hwnd_, s_, Point(), msg_ == WM_LBUTTONDBLCLK);
        return 0;
    }
    LRESULT Release() {
        OnRelease(hwnd_, s_, Point());
        return 0;
    }
    LRESULT CaptureLost() {
        s_.pressed = false;
        return 0;
    }
    LRESULT Key() { return OnKey(hwnd_, s_, wParam_) ? 0 : Default(); }
    LRESULT ScrollByBar() {
        OnScroll(hwnd_, s_, msg_ == WM_VSCROLL ? SB_VERT : SB_HORZ, LOWORD(wParam_));
        return 0;
    }
    LRESULT SetItemOf() {
        return lParam_ != 0 && SetItem(hwnd_, s_, *reinterpret_cast<const LVITEMA*>(lParam_));
    }
    LRESULT GetItemOf() {
        return lParam_ != 0 && GetItem(s_, *reinterpret_cast<LVITEMA*>(lParam_));
    }
    LRESULT FindNextItem() const {
        return NextItem(s_, static_cast<int>(static_cast<LONG_PTR>(wParam_)),
                        static_cast<UINT>(lParam_));
    }

    LRESULT Create() {
        const DWORD buttons = (Style(hwnd_) & LVS_NOSORTHEADER) != 0 ? 0 : HDS_BUTTONS;
        const HWND header = CreateWindowExA(0, "SysHeader32", "", WS_CHILD | HDS_HORZ | buttons, 0,
                                            0, 0, 0, hwnd_, nullptr, nullptr, nullptr);
        if (ListState* p = StateOf(hwnd_)) {
            p->header = header;
        }
        if (ListState* p = StateOf(hwnd_)) {
            Measure(hwnd_, *p);
            Relayout(hwnd_, *p);
        }
        return 0;
    }

    LRESULT Forget() {
        drawn::States<ListState>().erase(hwnd_); // s_ is gone from here on
        return Default();
    }

    LRESULT Remeasure() {
        Measure(hwnd_, s_);
        Relayout(hwnd_, s_);
        return 0;
    }

    LRESULT SetFont() {
        s_.font = reinterpret_cast<HFONT>(wParam_);
        if (s_.header != nullptr) {
            SendMessageA(s_.header, WM_SETFONT, wParam_, lParam_);
        }
        return Remeasure();
    }

    LRESULT SetRedraw() {
        s_.redraw = wParam_ != 0;
        if (s_.header != nullptr) {
            SendMessageA(s_.header, WM_SETREDRAW, wParam_, 0);
        }
        if (s_.redraw) {
            InvalidateRect(hwnd_, nullptr, TRUE);
        }
        return 0;
    }

    LRESULT HeaderNotice() {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam_);
        if (hdr != nullptr && s_.header != nullptr && hdr->hwndFrom == s_.header) {
            return HeaderNotify(hwnd_, s_, hdr);
        }
        return 0;
    }

    LRESULT RightPress() {
        const LVHITTESTINFO h = HitTest(hwnd_, s_, Point());
        if (GetFocus() != hwnd_) {
            SetFocus(hwnd_);
        }
        if (h.iItem >= 0 && StateOf(hwnd_) != nullptr &&
            (s_.items[static_cast<size_t>(h.iItem)].state & LVIS_SELECTED) == 0) {
            MoveTo(hwnd_, h.iItem, false, false);
        }
        return 0;
    }

    LRESULT RightRelease() {
        const POINT pt = Point();
        const LVHITTESTINFO h = HitTest(hwnd_, s_, pt);
        ItemActivate(hwnd_, NM_RCLICK, h.iItem, h.iSubItem, pt);
        return Default();
    }

    LRESULT EditTimer() {
        if (wParam_ != kEditTimer) {
            return Default();
        }
        KillTimer(hwnd_, kEditTimer);
        if (s_.pendingEdit) {
            s_.pendingEdit = false;
            EditLabel(hwnd_, Focused(s_));
        }
        return 0;
    }

    LRESULT Wheel() {
        const int delta = static_cast<short>(HIWORD(wParam_));
        s_.top -= delta / 40;
        Relayout(hwnd_, s_);
        return 0;
    }

    LRESULT InsertItem() {
        const auto* in = reinterpret_cast<const LVITEMA*>(lParam_);
        if (in == nullptr || in->iSubItem != 0) {
            return -1;
        }
        const int at = std::clamp(in->iItem, 0, Count(s_));
        s_.items.insert(s_.items.begin() + at, Item{});
        if (s_.editItem >= at) {
            ++s_.editItem;
        }
        LVITEMA copy = *in;
        copy.iItem = at;
        const UINT stateMask = copy.mask & LVIF_STATE;
        copy.mask &= ~LVIF_STATE;
        SetItem(hwnd_, s_, copy);
        Item& item = s_.items[static_cast<size_t>(at)];
        if (stateMask != 0) {
            item.state = copy.state & copy.stateMask;
        }
        if ((s_.exStyle & LVS_EX_CHECKBOXES) != 0 && (item.state & LVIS_STATEIMAGEMASK) == 0) {
            item.state |= INDEXTOSTATEIMAGEMASK(1);
        }
        Relayout(hwnd_, s_);
        NMLISTVIEW nm{};
        nm.iItem = at;
        Notify(hwnd_, &nm.hdr, LVN_INSERTITEM);
        return at;
    }

    LRESULT SetItemText() {
        auto* in = reinterpret_cast<LVITEMA*>(lParam_);
        if (in == nullptr) {
            return FALSE;
        }
        LVITEMA copy = *in;
        copy.mask = LVIF_TEXT;
        copy.iItem = static_cast<int>(wParam_);
        return SetItem(hwnd_, s_, copy) ? TRUE : FALSE;
    }

    LRESULT GetItemText() {
        auto* out = reinterpret_cast<LVITEMA*>(lParam_);
        if (out == nullptr) {
            return 0;
        }
        out->mask = LVIF_TEXT;
        out->iItem = static_cast<int>(wParam_);
        if (!GetItem(s_, *out) || out->pszText == nullptr) {
            return 0;
        }
        return static_cast<LRESULT>(std::strlen(out->pszText));
    }

    LRESULT SetItemState() {
        const auto* in = reinterpret_cast<const LVITEMA*>(lParam_);
        if (in == nullptr) {
            return FALSE;
        }
        const int item = static_cast<int>(static_cast<LONG_PTR>(wParam_));
        if (item == -1) {
            SetAllStates(hwnd_, in->state, in->stateMask);
            return TRUE;
        }
        return SetState(hwnd_, item, in->state, in->stateMask) ? TRUE : FALSE;
    }

    LRESULT GetItemState() {
        const int item = static_cast<int>(wParam_);
        return ValidItem(s_, item)
                   ? static_cast<LRESULT>(s_.items[static_cast<size_t>(item)].state &
                                          static_cast<UINT>(lParam_))
                   : 0;
    }

    LRESULT SelectedCount() {
        int n = 0;
        for (const Item& i : s_.items) {
            n += (i.state & LVIS_SELECTED) != 0 ? 1 : 0;
        }
        return n;
    }

    LRESULT DeleteItem() {
        const int item = static_cast<int>(wParam_);
        if (!ValidItem(s_, item)) {
            return FALSE;
        }
        DeleteItemAt(hwnd_, s_, item);
        return TRUE;
    }

    LRESULT DeleteAllItems() {
        EndEdit(hwnd_, false);
        ListState* p = StateOf(hwnd_);
        if (p == nullptr) {
            return FALSE;
        }
        NMLISTVIEW nm{};
        nm.iItem = -1;
        Notify(hwnd_, &nm.hdr, LVN_DELETEALLITEMS);
        if ((p = StateOf(hwnd_)) == nullptr) {
            return FALSE;
        }
        p->items.clear();
        p->top = 0;
        p->anchor = -1;
        Relayout(hwnd_, *p);
        return TRUE;
    }

    LRESULT RedrawItems() {
        for (int i = static_cast<int>(wParam_); i <= static_cast<int>(lParam_); ++i) {
            InvalidateItem(hwnd_, s_, i);
        }
        return TRUE;
    }

    LRESULT Sort() {
        const auto compare = reinterpret_cast<PFNLVCOMPARE>(lParam_);
        if (compare == nullptr) {
            return FALSE;
        }
        EndEdit(hwnd_, false);
        ListState* p = StateOf(hwnd_);
        if (p == nullptr) {
            return FALSE;
        }
        // The callback may not touch the list while it sorts a copy.
        std::vector<Item> items = p->items;
        SortItems(items, compare, static_cast<LPARAM>(wParam_));
        if ((p = StateOf(hwnd_)) == nullptr || p->items.size() != items.size()) {
            return FALSE;
        }
        p->items = std::move(items);
        p->anchor = -1;
        return Repaint(TRUE);
    }

    LRESULT InsertColumn() {
        const auto* in = reinterpret_cast<const LVCOLUMNA*>(lParam_);
        if (in == nullptr) {
            return -1;
        }
        const int at =
            std::clamp(static_cast<int>(wParam_), 0, static_cast<int>(s_.columns.size()));
        Column c;
        ColumnFrom(c, *in);
        // The first column is always left-aligned.
        if (at == 0) {
            c.fmt &= ~LVCFMT_JUSTIFYMASK;
        }
        s_.columns.insert(s_.columns.begin() + at, c);
        for (int& o : s_.order) {
            if (o >= at) {
                ++o;
            }
        }
        int position = static_cast<int>(s_.order.size());
        if ((in->mask & LVCF_ORDER) != 0) {
            position = std::clamp(in->iOrder, 0, position);
        } else {
            position = std::min(at, position);
        }
        s_.order.insert(s_.order.begin() + position, at);
        for (Item& item : s_.items) {
            if (at >= 1 && static_cast<size_t>(at - 1) < item.sub.size()) {
                item.sub.insert(item.sub.begin() + (at - 1), std::string());
            }
        }
        PushHeaderItem(s_, at, true);
        PushHeaderOrder(s_);
        Relayout(hwnd_, s_);
        return at;
    }

    LRESULT SetColumn() {
        const auto* in = reinterpret_cast<const LVCOLUMNA*>(lParam_);
        const int col = static_cast<int>(wParam_);
        if (in == nullptr || !IsColumn(col)) {
            return FALSE;
        }
        Column& c = s_.columns[static_cast<size_t>(col)];
        ColumnFrom(c, *in);
        if (col == 0) {
            c.fmt &= ~LVCFMT_JUSTIFYMASK;
        }
        if ((in->mask & LVCF_ORDER) != 0) {
            std::erase(s_.order, col);
            s_.order.insert(s_.order.begin() +
                                std::clamp(in->iOrder, 0, static_cast<int>(s_.order.size())),
                            col);
        }
        PushHeaderItem(s_, col, false);
        PushHeaderOrder(s_);
        Relayout(hwnd_, s_);
        return TRUE;
    }

    LRESULT GetColumn() {
        auto* io = reinterpret_cast<LVCOLUMNA*>(lParam_);
        const int col = static_cast<int>(wParam_);
        if (io == nullptr || !IsColumn(col)) {
            return FALSE;
        }
        const Column& c = s_.columns[static_cast<size_t>(col)];
        if ((io->mask & LVCF_FMT) != 0) {
            io->fmt = c.fmt;
        }
        if ((io->mask & LVCF_WIDTH) != 0) {
            io->cx = c.width;
        }
        if ((io->mask & LVCF_TEXT) != 0) {
            CopyText(c.text, io->pszText, io->cchTextMax);
        }
        if ((io->mask & LVCF_IMAGE) != 0) {
            io->iImage = c.image;
        }
        if ((io->mask & LVCF_SUBITEM) != 0) {
            io->iSubItem = col;
        }
        if ((io->mask & LVCF_ORDER) != 0) {
            io->iOrder = static_cast<int>(std::find(s_.order.begin(), s_.order.end(), col) -
                                          s_.order.begin());
        }
        return TRUE;
    }

    LRESULT DeleteColumn() {
        const int col = static_cast<int>(wParam_);
        if (!IsColumn(col)) {
            return FALSE;
        }
        s_.columns.erase(s_.columns.begin() + col);
        std::erase(s_.order, col);
        for (int& o : s_.order) {
            if (o > col) {
                --o;
            }
        }
        for (Item& item : s_.items) {
            if (col >= 1 && static_cast<size_t>(col - 1) < item.sub.size()) {
                item.sub.erase(item.sub.begin() + (col - 1));
            }
        }
        if (s_.header != nullptr) {
            SendMessageA(s_.header, HDM_DELETEITEM, static_cast<WPARAM>(col), 0);
        }
        Relayout(hwnd_, s_);
        return TRUE;
    }

    LRESULT GetColumnWidth() {
        const int col = static_cast<int>(wParam_);
        return IsColumn(col) ? s_.columns[static_cast<size_t>(col)].width : 0;
    }

    LRESULT SetColumnWidthMessage() {
        const int col = static_cast<int>(wParam_);
        if (!IsColumn(col)) {
            return FALSE;
        }
        SetColumnWidth(hwnd_, s_, col, static_cast<short>(LOWORD(lParam_)));
        return TRUE;
    }

    LRESULT SetColumnOrder() {
        const auto* order = reinterpret_cast<const int*>(lParam_);
        const size_t n = static_cast<size_t>(wParam_);
        if (order == nullptr || n != s_.columns.size()) {
            return FALSE;
        }
        std::vector<int> next(order, order + n);
        std::vector<int> sorted = next;
        std::sort(sorted.begin(), sorted.end());
        for (size_t i = 0; i < n; ++i) {
            if (sorted[i] != static_cast<int>(i)) {
                return FALSE;
            }
        }
        s_.order = std::move(next);
        PushHeaderOrder(s_);
        Relayout(hwnd_, s_);
        return TRUE;
    }

    LRESULT GetColumnOrder() {
        auto* order = reinterpret_cast<int*>(lParam_);
        if (order == nullptr || static_cast<size_t>(wParam_) < s_.order.size()) {
            return FALSE;
        }
        std::copy(s_.order.begin(), s_.order.end(), order);
        return TRUE;
    }

    LRESULT GetItemRect() {
        auto* r = reinterpret_cast<RECT*>(lParam_);
        return r != nullptr && SubItemRect(hwnd_, s_, static_cast<int>(wParam_), 0, r->Left, r)
                   ? TRUE
                   : FALSE;
    }

    LRESULT GetSubItemRect() {
        auto* r = reinterpret_cast<RECT*>(lParam_);
        return r != nullptr && SubItemRect(hwnd_, s_, static_cast<int>(wParam_), r->Top, r->Left, r)
                   ? TRUE
                   : FALSE;
    }

    LRESULT HitTestPoint() {
        auto* info = reinterpret_cast<LVHITTESTINFO*>(lParam_);
        if (info == nullptr) {
            return -1;
        }
        const LVHITTESTINFO h = HitTest(hwnd_, s_, info->pt);
        info->flags = h.flags;
        info->iItem = h.iItem;
        if (msg_ == LVM_SUBITEMHITTEST) {
            info->iSubItem = h.iSubItem;
        } else if (h.iSubItem > 0 && (s_.exStyle & LVS_EX_FULLROWSELECT) == 0) {
            // Outside the caption column only a full-row list answers an
            // item.
            info->flags = LVHT_NOWHERE;
            info->iItem = -1;
        }
        return info->iItem;
    }

    LRESULT Scroll() {
        const int dx = static_cast<int>(wParam_);
        const int dy = static_cast<int>(lParam_);
        const int rows = dy / RowHeight(hwnd_, s_);
        ScrollTo(hwnd_, s_, std::max(0, s_.top + rows), std::max(0, s_.scrollX + dx));
        UpdateScrollBars(hwnd_, s_);
        return TRUE;
    }

    LRESULT SetImageList() {
        if (wParam_ > LVSIL_STATE) {
            return 0;
        }
        const HIMAGELIST old = s_.images[wParam_];
        s_.images[wParam_] = reinterpret_cast<HIMAGELIST>(lParam_);
        Remeasure();
        return reinterpret_cast<LRESULT>(old);
    }

    LRESULT SetExtendedStyle() {
        const DWORD old = s_.exStyle;
        const DWORD mask = wParam_ == 0 ? 0xFFFFFFFF : static_cast<DWORD>(wParam_);
        s_.exStyle = (old & ~mask) | (static_cast<DWORD>(lParam_) & mask);
        if (((old ^ s_.exStyle) & LVS_EX_CHECKBOXES) != 0) {
            for (Item& item : s_.items) {
                item.state &= ~LVIS_STATEIMAGEMASK;
                if ((s_.exStyle & LVS_EX_CHECKBOXES) != 0) {
                    item.state |= INDEXTOSTATEIMAGEMASK(1);
                }
            }
        }
        Remeasure();
        return static_cast<LRESULT>(old);
    }

    HWND hwnd_;
    ListState& s_;
    UINT msg_;
    WPARAM wParam_;
    LPARAM lParam_;
};

} // namespace

} // namespace winlayer::listview

namespace winlayer {

LRESULT ListViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        // The list keeps its own scroll bars: each shows while its range
        // leaves something to scroll.
        if (WindowRecord* w = Find(hwnd)) {
            w->style |= WS_VSCROLL | WS_HSCROLL;
        }
    }
    return drawn::Procedure<listview::ListState, listview::ListMessage>(hwnd, msg, wParam, lParam);
}

} // namespace winlayer
