// "SysHeader32", drawn by the layer without a toolkit widget: items side by
// side in their display order, each with a text, a bitmap or image-list
// image and a format; dividers tracked with the mouse, items clicked and
// dragged to a new place, owner-drawn items through WM_DRAWITEM to the
// parent, and with HDS_FILTERBAR a filter per item typed in a native "EDIT"
// field below it, announced once typing pauses. Notifications go to the
// parent as WM_NOTIFY in their ANSI form.

#include "Header_p.h"

#include <algorithm>
#include <cstring>

namespace winlayer::header {

namespace {

POINT PointOf(LPARAM lParam) {
    return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
}

// One message to a header with its state: a handler per message, named
// after what it does, and a switch of one line per message.
class HeaderMessage {
public:
    HeaderMessage(HWND hwnd, HeaderState& s, UINT msg, WPARAM wParam, LPARAM lParam)
        : hwnd_(hwnd), s_(s), msg_(msg), wParam_(wParam), lParam_(lParam),
          count_(static_cast<int>(s.items.size())) {}

    LRESULT Dispatch() {
        switch (msg_) {
        case WM_CREATE:
            return Create();
        case WM_NCDESTROY:
            return Forget();
        case WM_PAINT:
            return PaintHeader();
        case WM_ERASEBKGND:
            return 1;
        case WM_SIZE:
            return Resize();
        case WM_STYLECHANGED:
            return ChangeStyle();
        case WM_SETFONT:
            return SetFont();
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(s_.font);
        case WM_SETREDRAW:
            return SetRedraw();
        case WM_SETCURSOR:
            return SetDividerCursor();
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            return Press();
        case WM_MOUSEMOVE:
            return Move();
        case WM_LBUTTONUP:
            return Release();
        case WM_MOUSELEAVE:
            return LeaveHot();
        case WM_RBUTTONUP:
            return NotifyRightClick();
        case WM_CAPTURECHANGED:
            return LoseCapture();
        case WM_COMMAND:
            return FilterEditCommand();
        case WM_TIMER:
            return FilterTimer();
        case HDM_GETITEMCOUNT:
            return count_;
        case HDM_INSERTITEMA:
            return InsertItem();
        case HDM_DELETEITEM:
            return DeleteItem();
        case HDM_GETITEMA:
            return GetItemInfo();
        case HDM_SETITEMA:
            return SetItemInfo();
        case HDM_LAYOUT:
            return Layout();
        case HDM_HITTEST:
            return HitTestPoint();
        case HDM_GETITEMRECT:
            return GetItemRect();
        case HDM_SETIMAGELIST:
            return SetImageList();
        case HDM_GETIMAGELIST:
            return reinterpret_cast<LRESULT>(s_.images);
        case HDM_ORDERTOINDEX:
            return OrderToIndex();
        case HDM_GETORDERARRAY:
            return GetOrderArray();
        case HDM_SETORDERARRAY:
            return SetOrderArray();
        case HDM_SETFILTERCHANGETIMEOUT:
            return SetFilterTimeout();
        case HDM_EDITFILTER:
            return EditFilter();
        case HDM_CLEARFILTER:
            return ClearFilter();
        default:
            return Default();
        }
    }

private:
    LRESULT Default() const { return DefWindowProcA(hwnd_, msg_, wParam_, lParam_); }
    POINT Point() const { return PointOf(lParam_); }
    int Index() const { return static_cast<int>(wParam_); }
    bool IsItem(int index) const { return index >= 0 && index < count_; }

    LRESULT PaintHeader() {
        Paint(hwnd_, s_);
        return 0;
    }
    LRESULT Press() {
        MouseDown(hwnd_, s_, Point(), msg_ == WM_LBUTTONDBLCLK);
        return 0;
    }
    LRESULT Move() {
        MouseMove(hwnd_, s_, Point());
        return 0;
    }
    LRESULT Release() {
        MouseUp(hwnd_, s_, Point());
        return 0;
    }
    void Repaint() const { InvalidateRect(hwnd_, nullptr, TRUE); }

    LRESULT Create() {
        // The layer sends the ANSI forms; the parent is asked as the
        // system's header asks, and its answer kept.
        if (const HWND parent = GetParent(hwnd_)) {
            s_.parentAnsi = SendMessageA(parent, WM_NOTIFYFORMAT, reinterpret_cast<WPARAM>(hwnd_),
                                         NF_QUERY) != NFR_UNICODE;
        }
        SyncFilters(hwnd_, s_);
        return 0;
    }

    LRESULT Forget() {
        KillTimer(hwnd_, kFilterTimer);
        drawn::States<HeaderState>().erase(hwnd_); // s_ is gone from here on
        return Default();
    }

    LRESULT Resize() {
        PlaceFilters(hwnd_, s_);
        Repaint();
        return 0;
    }

    LRESULT ChangeStyle() {
        SyncFilters(hwnd_, s_);
        Repaint();
        return 0;
    }

    LRESULT SetFont() {
        s_.font = reinterpret_cast<HFONT>(wParam_);
        for (const Item& item : s_.items) {
            if (item.filterEdit != nullptr) {
                SendMessageA(item.filterEdit, WM_SETFONT, reinterpret_cast<WPARAM>(FontOf(s_)), 0);
            }
        }
        PlaceFilters(hwnd_, s_);
        if (lParam_ != 0) {
            Repaint();
        }
        return 0;
    }

    LRESULT SetRedraw() {
        Default();
        if (wParam_ != 0) {
            Repaint();
        }
        return 0;
    }

    LRESULT SetDividerCursor() {
        if (LOWORD(static_cast<DWORD>(lParam_)) == HTCLIENT) {
            POINT pt{};
            GetCursorPos(&pt);
            ScreenToClient(hwnd_, &pt);
            UINT flags = 0;
            HitTest(hwnd_, s_, pt, &flags);
            if (s_.mode == Mode::Track || (flags & (HHT_ONDIVIDER | HHT_ONDIVOPEN)) != 0) {
                SetCursor(LoadCursorA(nullptr, IDC_SIZEWE));
                return TRUE;
            }
        }
        return Default();
    }

    LRESULT LeaveHot() {
        if (s_.hot >= 0) {
            s_.hot = -1;
            Repaint();
        }
        return 0;
    }

    LRESULT NotifyRightClick() {
        NMHDR nm{hwnd_, static_cast<UINT_PTR>(GetDlgCtrlID(hwnd_)), NM_RCLICK};
        if (const HWND parent = GetParent(hwnd_)) {
            SendMessageA(parent, WM_NOTIFY, nm.idFrom, reinterpret_cast<LPARAM>(&nm));
        }
        return 0;
    }

    LRESULT LoseCapture() {
        if (s_.mode != Mode::None && reinterpret_cast<HWND>(lParam_) != hwnd_) {
            // Taken away: the gesture ends without effect.
            s_.mode = Mode::None;
            s_.item = -1;
            Repaint();
        }
        return 0;
    }

    LRESULT FilterEditCommand() {
        if (HIWORD(static_cast<DWORD>(wParam_)) == EN_CHANGE && !s_.settingFilter) {
            FilterTyped(hwnd_, s_, reinterpret_cast<HWND>(lParam_));
        }
        return 0;
    }

    LRESULT FilterTimer() {
        if (wParam_ != kFilterTimer) {
            return Default();
        }
        KillTimer(hwnd_, kFilterTimer);
        const int item = s_.filterPending;
        s_.filterPending = -2;
        if (item != -2) {
            NotifyItem(hwnd_, HDN_FILTERCHANGE, item);
        }
        return 0;
    }

    LRESULT InsertItem() {
        const auto* in = reinterpret_cast<const HDITEMA*>(lParam_);
        if (in == nullptr || Index() < 0) {
            return -1;
        }
        return Insert(hwnd_, s_, Index(), *in);
    }

    LRESULT DeleteItem() {
        if (!IsItem(Index())) {
            return FALSE;
        }
        Delete(hwnd_, s_, Index());
        return TRUE;
    }

    LRESULT GetItemInfo() {
        auto* out = reinterpret_cast<HDITEMA*>(lParam_);
        if (out == nullptr || !IsItem(Index())) {
            return FALSE;
        }
        GetItem(s_, Index(), *out);
        return TRUE;
    }

    LRESULT SetItemInfo() {
        const auto* in = reinterpret_cast<const HDITEMA*>(lParam_);
        if (in == nullptr || !IsItem(Index())) {
            return FALSE;
        }
        return ChangeItem(hwnd_, Index(), *in) ? TRUE : FALSE;
    }

    LRESULT Layout() {
        auto* layout = reinterpret_cast<HDLAYOUT*>(lParam_);
        if (layout == nullptr || layout->prc == nullptr || layout->pwpos == nullptr) {
            return FALSE;
        }
        RECT& room = *layout->prc;
        const int height =
            (Style(hwnd_) & HDS_HIDDEN) != 0
                ? 0
                : std::min(LayoutHeight(hwnd_, s_), std::max(0, room.Bottom - room.Top));
        *layout->pwpos =
            WINDOWPOS{hwnd_, nullptr, room.Left, room.Top, room.Right - room.Left, height, 0};
        room.Top += height;
        return TRUE;
    }

    LRESULT HitTestPoint() {
        auto* info = reinterpret_cast<HDHITTESTINFO*>(lParam_);
        if (info == nullptr) {
            return -1;
        }
        info->iItem = HitTest(hwnd_, s_, info->pt, &info->flags);
        return info->iItem;
    }

    LRESULT GetItemRect() {
        auto* rect = reinterpret_cast<RECT*>(lParam_);
        if (rect == nullptr || !IsItem(Index())) {
            return FALSE;
        }
        *rect = ItemRect(hwnd_, s_, Index());
        return TRUE;
    }

    LRESULT SetImageList() {
        const HIMAGELIST previous = s_.images;
        s_.images = reinterpret_cast<HIMAGELIST>(lParam_);
        Repaint();
        return reinterpret_cast<LRESULT>(previous);
    }

    LRESULT OrderToIndex() {
        const int position = Index();
        return IsItem(position) ? s_.order[static_cast<size_t>(position)]
                                : static_cast<LRESULT>(wParam_);
    }

    LRESULT GetOrderArray() {
        auto* out = reinterpret_cast<int*>(lParam_);
        if (out == nullptr || Index() != count_) {
            return FALSE;
        }
        std::copy(s_.order.begin(), s_.order.end(), out);
        return TRUE;
    }

    LRESULT SetOrderArray() {
        const auto* in = reinterpret_cast<const int*>(lParam_);
        if (in == nullptr || Index() != count_) {
            return FALSE;
        }
        std::vector<int> order(in, in + count_);
        std::vector<int> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        for (int i = 0; i < count_; ++i) {
            if (sorted[static_cast<size_t>(i)] != i) {
                return FALSE; // not a permutation of the items
            }
        }
        s_.order = std::move(order);
        PlaceFilters(hwnd_, s_);
        Repaint();
        return TRUE;
    }

    LRESULT SetFilterTimeout() {
        const UINT previous = s_.filterTimeout;
        s_.filterTimeout = static_cast<UINT>(std::max<LPARAM>(0, lParam_));
        return static_cast<LRESULT>(previous);
    }

    LRESULT EditFilter() {
        const int index = Index();
        if (!IsItem(index) || s_.items[static_cast<size_t>(index)].filterEdit == nullptr) {
            return FALSE;
        }
        const HWND edit = s_.items[static_cast<size_t>(index)].filterEdit;
        SetFocus(edit);
        SendMessageA(edit, EM_SETSEL, 0, -1);
        return TRUE;
    }

    LRESULT ClearFilter() {
        const int index = Index();
        if (index != -1 && !IsItem(index)) {
            return FALSE;
        }
        for (int i = 0; i < count_; ++i) {
            if (index == -1 || i == index) {
                Item& item = s_.items[static_cast<size_t>(i)];
                SetFilter(item, item.filterType | HDFT_HASNOVALUE, nullptr);
                ShowFilterText(s_, item);
            }
        }
        NotifyItem(hwnd_, HDN_FILTERCHANGE, index);
        return TRUE;
    }

    HWND hwnd_;
    HeaderState& s_;
    UINT msg_;
    WPARAM wParam_;
    LPARAM lParam_;
    int count_;
};

} // namespace

} // namespace winlayer::header

namespace winlayer {

LRESULT HeaderProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return drawn::Procedure<header::HeaderState, header::HeaderMessage>(hwnd, msg, wParam, lParam);
}

} // namespace winlayer
