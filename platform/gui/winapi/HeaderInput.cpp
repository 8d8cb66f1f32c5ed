// The "SysHeader32" class's mouse gestures (pressing an item, tracking a
// divider, dragging an item to a new place) and the typing in its filter
// fields, announced once typing pauses.

#include "Header_p.h"

#include <algorithm>

namespace winlayer::header {

void EndGesture(HWND hwnd, HeaderState& s) {
    s.mode = Mode::None;
    s.item = -1;
    if (GetCapture() == hwnd) {
        ReleaseCapture();
    }
    InvalidateRect(hwnd, nullptr, TRUE);
}

namespace {

void StartFilterTimer(HWND hwnd, HeaderState& s, int item) {
    s.filterPending = s.filterPending == -2 || s.filterPending == item ? item : -1;
    SetTimer(hwnd, kFilterTimer, s.filterTimeout, nullptr);
}

} // namespace

// A filter field's text changed by typing: the filter takes it, and the
// change is announced once typing pauses for the time-out.
void FilterTyped(HWND hwnd, HeaderState& s, HWND edit) {
    for (size_t i = 0; i < s.items.size(); ++i) {
        Item& item = s.items[i];
        if (item.filterEdit != edit) {
            continue;
        }
        char buffer[kHeaderFilterMaxText + 1] = {};
        GetWindowTextA(edit, buffer, sizeof buffer);
        const std::string text = buffer;
        const UINT base = item.filterType & HDFT_ISNUMBER;
        if (base == HDFT_ISNUMBER) {
            int value = 0;
            if (ParseNumber(text, &value)) {
                SetFilter(item, base, &value);
            } else {
                SetFilter(item, base | HDFT_HASNOVALUE, nullptr);
            }
        } else {
            HD_TEXTFILTERA filter{const_cast<char*>(text.c_str()), kHeaderFilterMaxText};
            SetFilter(item, base, &filter);
        }
        StartFilterTimer(hwnd, s, static_cast<int>(i));
        return;
    }
}

void MouseDown(HWND hwnd, HeaderState& s, POINT pt, bool doubleClick) {
    UINT flags = 0;
    const int index = HitTest(hwnd, s, pt, &flags);
    if (index < 0) {
        return;
    }
    if ((flags & (HHT_ONDIVIDER | HHT_ONDIVOPEN)) != 0) {
        if (doubleClick) {
            NotifyItem(hwnd, HDN_DIVIDERDBLCLICKA, index);
            return;
        }
        HDITEMA item{};
        item.mask = HDI_WIDTH;
        item.cxy = s.items[static_cast<size_t>(index)].width;
        if (NotifyItem(hwnd, HDN_BEGINTRACKA, index, &item) != 0) {
            return; // refused
        }
        HeaderState* now = FindHeader(hwnd);
        if (now == nullptr || index >= static_cast<int>(now->items.size())) {
            return;
        }
        const RECT r = ItemRect(hwnd, *now, index);
        now->mode = Mode::Track;
        now->item = index;
        now->trackWidth = now->items[static_cast<size_t>(index)].width;
        now->trackOffset = pt.x - (r.Left + now->trackWidth);
        SetCapture(hwnd);
        return;
    }
    if ((flags & HHT_ONFILTERBUTTON) != 0) {
        NMHDFILTERBTNCLICK nm{};
        nm.hdr.hwndFrom = hwnd;
        nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(hwnd));
        nm.hdr.code = HDN_FILTERBTNCLICK;
        nm.iItem = index;
        nm.rc = FilterButtonRect(hwnd, ItemRect(hwnd, s, index));
        const HWND parent = GetParent(hwnd);
        if (parent != nullptr &&
            SendMessageA(parent, WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm)) != 0) {
            NotifyItem(hwnd, HDN_FILTERCHANGE, index);
        }
        return;
    }
    if ((flags & HHT_ONHEADER) != 0) {
        s.mode = Mode::Press;
        s.item = index;
        s.inside = true;
        s.pressX = pt.x;
        s.dragRefused = false;
        SetCapture(hwnd);
        InvalidateRect(hwnd, nullptr, TRUE);
    }
}

void MouseMove(HWND hwnd, HeaderState& s, POINT pt) {
    const DWORD style = Style(hwnd);
    if ((style & HDS_HOTTRACK) != 0 && s.mode == Mode::None) {
        UINT flags = 0;
        const int index = HitTest(hwnd, s, pt, &flags);
        const int hot = (flags & HHT_ONHEADER) != 0 ? index : -1;
        if (hot != s.hot) {
            s.hot = hot;
            InvalidateRect(hwnd, nullptr, TRUE);
            TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, hwnd, 0};
            TrackMouseEvent(&track);
        }
    }
    switch (s.mode) {
    case Mode::Track: {
        const RECT r = ItemRect(hwnd, s, s.item);
        const int width = std::max(0, pt.x - s.trackOffset - r.Left);
        if (width == s.trackWidth) {
            return;
        }
        const int index = s.item;
        HDITEMA item{};
        item.mask = HDI_WIDTH;
        item.cxy = width;
        NotifyItem(hwnd, HDN_TRACKA, index, &item);
        HeaderState* now = FindHeader(hwnd);
        if (now == nullptr || now->mode != Mode::Track) {
            return;
        }
        now->trackWidth = width;
        if ((style & HDS_FULLDRAG) != 0) {
            HDITEMA change{};
            change.mask = HDI_WIDTH;
            change.cxy = width;
            ChangeItem(hwnd, index, change);
        } else {
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        return;
    }
    case Mode::Press: {
        const RECT r = ItemRect(hwnd, s, s.item);
        const bool inside = pt.x >= r.Left && pt.x < r.Right && pt.y >= 0 && pt.y < r.Bottom;
        if (inside != s.inside) {
            s.inside = inside;
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        if ((style & HDS_DRAGDROP) != 0 && !s.dragRefused &&
            std::abs(pt.x - s.pressX) > std::max(1, GetSystemMetrics(SM_CXDRAG))) {
            const int index = s.item;
            const bool refused = NotifyItem(hwnd, HDN_BEGINDRAG, index) != 0;
            HeaderState* now = FindHeader(hwnd);
            if (now == nullptr || now->mode != Mode::Press) {
                return;
            }
            if (refused) {
                // The press goes on as a press.
                now->dragRefused = true;
                return;
            }
            now->mode = Mode::Drag;
            now->dragX = pt.x;
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        return;
    }
    case Mode::Drag:
        if (pt.x != s.dragX) {
            s.dragX = pt.x;
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        return;
    case Mode::None:
        return;
    }
}

void MouseUp(HWND hwnd, HeaderState& s, POINT pt) {
    const int index = s.item;
    const Mode mode = s.mode;
    if (mode == Mode::None) {
        return;
    }
    const int width = s.trackWidth;
    const bool inside = s.inside;
    const int position = DropPosition(hwnd, s, pt.x);
    EndGesture(hwnd, s);
    switch (mode) {
    case Mode::Track: {
        HDITEMA item{};
        item.mask = HDI_WIDTH;
        item.cxy = width;
        NotifyItem(hwnd, HDN_ENDTRACKA, index, &item);
        HeaderState* now = FindHeader(hwnd);
        if (now != nullptr && index < static_cast<int>(now->items.size()) &&
            now->items[static_cast<size_t>(index)].width != width) {
            HDITEMA change{};
            change.mask = HDI_WIDTH;
            change.cxy = width;
            ChangeItem(hwnd, index, change);
        }
        return;
    }
    case Mode::Press:
        if (inside && (Style(hwnd) & HDS_BUTTONS) != 0) {
            NotifyItem(hwnd, HDN_ITEMCLICKA, index, nullptr, 0);
        }
        return;
    case Mode::Drag: {
        HDITEMA item{};
        item.mask = HDI_ORDER;
        item.iOrder = position;
        if (NotifyItem(hwnd, HDN_ENDDRAG, index, &item) != 0) {
            return; // the parent keeps the order
        }
        HeaderState* now = FindHeader(hwnd);
        if (now != nullptr && index < static_cast<int>(now->items.size())) {
            MoveToPosition(*now, index, position);
            PlaceFilters(hwnd, *now);
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        return;
    }
    case Mode::None:
        return;
    }
}

} // namespace winlayer::header
