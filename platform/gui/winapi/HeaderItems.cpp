// The "SysHeader32" class's items and their places: where each item and
// its filter field lie, hit testing, notifications to the parent, the
// filters' values, and items set, read, inserted, moved and deleted.

#include "Header_p.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace winlayer::header {

bool HasFilterBar(HWND hwnd) {
    return (Style(hwnd) & HDS_FILTERBAR) != 0;
}

// The height HDM_LAYOUT gives the header: the font's line with a margin,
// twice that with the filter bar.
int LayoutHeight(HWND hwnd, const HeaderState& s) {
    const int line = drawn::LineHeight(hwnd, FontOf(s)) + 6;
    return HasFilterBar(hwnd) ? 2 * line : line;
}

// The bottom of the items' titles: with the filter bar the upper half of the
// window, the filters taking the lower one.
int TitleBottom(HWND hwnd) {
    RECT c{};
    GetClientRect(hwnd, &c);
    return HasFilterBar(hwnd) ? c.Bottom / 2 : c.Bottom;
}

int PositionOf(const HeaderState& s, int item) {
    for (size_t k = 0; k < s.order.size(); ++k) {
        if (s.order[k] == item) {
            return static_cast<int>(k);
        }
    }
    return -1;
}

// The item's rectangle over the whole height (title and filter).
RECT ItemRect(HWND hwnd, const HeaderState& s, int item) {
    int left = 0;
    int right = 0;
    if (!drawn::EdgesInOrder(s.order, s.items, item, 0, &left, &right)) {
        return RECT(0, 0, 0, 0);
    }
    RECT c{};
    GetClientRect(hwnd, &c);
    return RECT(left, 0, right, c.Bottom);
}

RECT FilterButtonRect(HWND hwnd, const RECT& item) {
    const int top = TitleBottom(hwnd);
    const int side = std::min(item.Bottom - top, std::max(0, (item.Right - item.Left) / 2));
    return RECT(item.Right - side, top, item.Right, item.Bottom);
}

int HitTest(HWND hwnd, const HeaderState& s, POINT pt, UINT* flags) {
    RECT c{};
    GetClientRect(hwnd, &c);
    UINT outside = 0;
    if (pt.x < 0) {
        outside |= HHT_TOLEFT;
    } else if (pt.x >= c.Right) {
        outside |= HHT_TORIGHT;
    }
    if (pt.y < 0) {
        outside |= HHT_ABOVE;
    } else if (pt.y >= c.Bottom) {
        outside |= HHT_BELOW;
    }
    if (outside != 0) {
        *flags = outside;
        return -1;
    }
    // The nearest divider within reach; right of a divider followed by
    // zero-width items, the last of those opens.
    int best = -1;
    int bestDistance = kDividerSlop + 1;
    UINT bestFlags = 0;
    int right = 0;
    for (size_t k = 0; k < s.order.size(); ++k) {
        right += s.items[static_cast<size_t>(s.order[k])].width;
        const int distance = std::abs(pt.x - right);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = s.order[k];
            bestFlags = HHT_ONDIVIDER;
            if (pt.x >= right) {
                size_t next = k + 1;
                while (next < s.order.size() &&
                       s.items[static_cast<size_t>(s.order[next])].width == 0) {
                    best = s.order[next];
                    bestFlags = HHT_ONDIVOPEN;
                    ++next;
                }
            }
        }
    }
    if (best >= 0) {
        *flags = bestFlags;
        return best;
    }
    for (int index : s.order) {
        const RECT r = ItemRect(hwnd, s, index);
        if (pt.x >= r.Left && pt.x < r.Right) {
            if (HasFilterBar(hwnd) && pt.y >= TitleBottom(hwnd)) {
                const RECT button = FilterButtonRect(hwnd, r);
                *flags = pt.x >= button.Left ? HHT_ONFILTERBUTTON : HHT_ONFILTER;
            } else {
                *flags = HHT_ONHEADER;
            }
            return index;
        }
    }
    *flags = HHT_NOWHERE;
    return -1;
}

namespace {

LRESULT Notify(HWND hwnd, UINT code, NMHEADERA& nm) {
    const HWND parent = GetParent(hwnd);
    if (parent == nullptr) {
        return 0;
    }
    nm.hdr.hwndFrom = hwnd;
    nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(hwnd));
    nm.hdr.code = code;
    return SendMessageA(parent, WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
}

} // namespace

LRESULT NotifyItem(HWND hwnd, UINT code, int item, HDITEMA* pitem, int button) {
    NMHEADERA nm{};
    nm.iItem = item;
    nm.iButton = button;
    nm.pitem = pitem;
    return Notify(hwnd, code, nm);
}

// The filter fields sit below their items, left of the filter buttons.
void PlaceFilters(HWND hwnd, HeaderState& s) {
    const int top = TitleBottom(hwnd);
    for (size_t i = 0; i < s.items.size(); ++i) {
        const HWND edit = s.items[i].filterEdit;
        if (edit == nullptr) {
            continue;
        }
        const RECT r = ItemRect(hwnd, s, static_cast<int>(i));
        const RECT button = FilterButtonRect(hwnd, r);
        const int left = r.Left + 1;
        const int width = std::max(0, button.Left - 1 - left);
        const int height = std::max(0, r.Bottom - 1 - (top + 1));
        MoveWindow(edit, left, top + 1, width, height, TRUE);
    }
}

void ShowFilterText(HeaderState& s, Item& item) {
    if (item.filterEdit == nullptr) {
        return;
    }
    std::string text;
    if ((item.filterType & HDFT_HASNOVALUE) == 0) {
        text = (item.filterType & HDFT_ISNUMBER) != 0 ? std::to_string(item.filterNumber)
                                                      : item.filterText;
    }
    s.settingFilter = true;
    SetWindowTextA(item.filterEdit, text.c_str());
    s.settingFilter = false;
}

// Filter fields exist exactly while the style has the filter bar.
void SyncFilters(HWND hwnd, HeaderState& s) {
    const bool bar = HasFilterBar(hwnd);
    for (Item& item : s.items) {
        if (bar && item.filterEdit == nullptr) {
            item.filterEdit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL,
                                              0, 0, 0, 0, hwnd, nullptr, nullptr, nullptr);
            if (item.filterEdit != nullptr) {
                SendMessageA(item.filterEdit, WM_SETFONT, reinterpret_cast<WPARAM>(FontOf(s)), 0);
                SendMessageA(item.filterEdit, EM_LIMITTEXT, kHeaderFilterMaxText, 0);
                ShowFilterText(s, item);
            }
        } else if (!bar && item.filterEdit != nullptr) {
            const HWND edit = item.filterEdit;
            item.filterEdit = nullptr;
            DestroyWindow(edit);
        }
    }
    PlaceFilters(hwnd, s);
}

// An int read from the start of a number filter's text: optional sign,
// digits, saturating; empty (no digits) gives no value.
bool ParseNumber(const std::string& text, int* value) {
    size_t at = 0;
    while (at < text.size() && text[at] == ' ') {
        ++at;
    }
    const bool negative = at < text.size() && text[at] == '-';
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
        ++at;
    }
    long long v = 0;
    bool any = false;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        any = true;
        v = std::min<long long>(v * 10 + (text[at] - '0'), static_cast<long long>(INT_MAX) + 1);
    }
    if (!any) {
        return false;
    }
    v = negative ? -v : std::min<long long>(v, INT_MAX);
    *value = static_cast<int>(v);
    return true;
}

// Takes a filter's new value as SETITEM gives it.
void SetFilter(Item& item, UINT type, const void* value) {
    const UINT base = type & HDFT_ISNUMBER;
    if ((type & HDFT_HASNOVALUE) != 0 || value == nullptr) {
        item.filterType = base | HDFT_HASNOVALUE;
        item.filterText.clear();
        item.filterNumber = 0;
        return;
    }
    item.filterType = base;
    if (base == HDFT_ISNUMBER) {
        item.filterNumber = *static_cast<const int*>(value);
        item.filterText.clear();
    } else {
        const auto* filter = static_cast<const HD_TEXTFILTERA*>(value);
        const char* text = filter->pszText != nullptr ? filter->pszText : "";
        item.filterText.assign(text, strnlen(text, kHeaderFilterMaxText));
        if (item.filterText.empty()) {
            item.filterType |= HDFT_HASNOVALUE;
        }
    }
}

// Copies the members the mask names into `out`.
void GetItem(const HeaderState& s, int index, HDITEMA& out) {
    const Item& item = s.items[static_cast<size_t>(index)];
    if ((out.mask & HDI_WIDTH) != 0) {
        out.cxy = item.width;
    }
    if ((out.mask & HDI_TEXT) != 0 && out.pszText != nullptr && out.cchTextMax > 0) {
        const size_t n = std::min(item.text.size(), static_cast<size_t>(out.cchTextMax - 1));
        std::memcpy(out.pszText, item.text.data(), n);
        out.pszText[n] = '\0';
    }
    if ((out.mask & HDI_FORMAT) != 0) {
        out.fmt = item.fmt;
    }
    if ((out.mask & HDI_LPARAM) != 0) {
        out.lParam = item.data;
    }
    if ((out.mask & HDI_BITMAP) != 0) {
        out.hbm = item.bitmap;
    }
    if ((out.mask & HDI_IMAGE) != 0) {
        out.iImage = item.image;
    }
    if ((out.mask & HDI_ORDER) != 0) {
        out.iOrder = PositionOf(s, index);
    }
    if ((out.mask & HDI_FILTER) != 0) {
        // The caller's type says what pvFilter points to; it is filled only
        // when the item's filter is of that type.
        const UINT asked = out.type & HDFT_ISNUMBER;
        const UINT held = item.filterType & HDFT_ISNUMBER;
        if (out.pvFilter != nullptr && asked == held) {
            if (held == HDFT_ISNUMBER) {
                *static_cast<int*>(out.pvFilter) = item.filterNumber;
            } else {
                auto* filter = static_cast<HD_TEXTFILTERA*>(out.pvFilter);
                if (filter->pszText != nullptr && filter->cchTextMax > 0) {
                    const size_t n = std::min(item.filterText.size(),
                                              static_cast<size_t>(filter->cchTextMax - 1));
                    std::memcpy(filter->pszText, item.filterText.data(), n);
                    filter->pszText[n] = '\0';
                }
            }
        }
        out.type = item.filterType;
    }
}

void MoveToPosition(HeaderState& s, int item, int position) {
    const int from = PositionOf(s, item);
    if (from < 0) {
        return;
    }
    s.order.erase(s.order.begin() + from);
    position = std::clamp(position, 0, static_cast<int>(s.order.size()));
    s.order.insert(s.order.begin() + position, item);
}

namespace {

// Applies the members the mask names to the item.
void ApplyItem(HWND hwnd, HeaderState& s, int index, const HDITEMA& in) {
    Item& item = s.items[static_cast<size_t>(index)];
    if ((in.mask & HDI_WIDTH) != 0) {
        item.width = std::max(0, in.cxy);
    }
    if ((in.mask & HDI_TEXT) != 0) {
        item.text = in.pszText != nullptr ? in.pszText : "";
    }
    if ((in.mask & HDI_FORMAT) != 0) {
        item.fmt = in.fmt;
    }
    if ((in.mask & HDI_LPARAM) != 0) {
        item.data = in.lParam;
    }
    if ((in.mask & HDI_BITMAP) != 0) {
        item.bitmap = in.hbm;
    }
    if ((in.mask & HDI_IMAGE) != 0) {
        item.image = in.iImage;
    }
    if ((in.mask & HDI_ORDER) != 0) {
        MoveToPosition(s, index, in.iOrder);
    }
    if ((in.mask & HDI_FILTER) != 0) {
        SetFilter(item, in.type, in.pvFilter);
        ShowFilterText(s, item);
    }
    PlaceFilters(hwnd, s);
    InvalidateRect(hwnd, nullptr, TRUE);
}

} // namespace

// A change the parent may refuse (HDN_ITEMCHANGINGA non-zero), told after
// with HDN_ITEMCHANGEDA. Answers whether it was made.
bool ChangeItem(HWND hwnd, int index, HDITEMA change) {
    HDITEMA asked = change;
    if (NotifyItem(hwnd, HDN_ITEMCHANGINGA, index, &asked) != 0) {
        return false;
    }
    HeaderState* s = FindHeader(hwnd);
    if (s == nullptr || index < 0 || index >= static_cast<int>(s->items.size())) {
        return false;
    }
    ApplyItem(hwnd, *s, index, change);
    HDITEMA told = change;
    NotifyItem(hwnd, HDN_ITEMCHANGEDA, index, &told);
    return true;
}

int Insert(HWND hwnd, HeaderState& s, int index, const HDITEMA& in) {
    const int count = static_cast<int>(s.items.size());
    index = std::clamp(index, 0, count);
    for (int& o : s.order) {
        if (o >= index) {
            ++o;
        }
    }
    s.items.insert(s.items.begin() + index, Item{});
    // Indexes held across messages follow the items.
    for (int* held : {&s.item, &s.hot, &s.filterPending}) {
        if (*held >= index) {
            ++*held;
        }
    }
    const int position =
        (in.mask & HDI_ORDER) != 0 ? std::clamp(in.iOrder, 0, count) : std::min(index, count);
    s.order.insert(s.order.begin() + position, index);
    HDITEMA rest = in;
    rest.mask &= ~HDI_ORDER;
    ApplyItem(hwnd, s, index, rest);
    SyncFilters(hwnd, s);
    return index;
}

void Delete(HWND hwnd, HeaderState& s, int index) {
    const HWND edit = s.items[static_cast<size_t>(index)].filterEdit;
    s.items.erase(s.items.begin() + index);
    s.order.erase(s.order.begin() + PositionOf(s, index));
    for (int& o : s.order) {
        if (o > index) {
            --o;
        }
    }
    if (s.item == index) {
        EndGesture(hwnd, s);
    } else if (s.item > index) {
        --s.item;
    }
    s.hot = s.hot == index ? -1 : s.hot > index ? s.hot - 1 : s.hot;
    s.filterPending = s.filterPending == index  ? -1
                      : s.filterPending > index ? s.filterPending - 1
                                                : s.filterPending;
    if (edit != nullptr) {
        DestroyWindow(edit);
    }
    PlaceFilters(hwnd, s);
    InvalidateRect(hwnd, nullptr, TRUE);
}

// The position a dragged item takes when dropped at x: that of the item
// under x, the ends beyond them.
int DropPosition(HWND hwnd, const HeaderState& s, int x) {
    for (size_t k = 0; k < s.order.size(); ++k) {
        const RECT r = ItemRect(hwnd, s, s.order[k]);
        if (x < r.Right) {
            return static_cast<int>(k);
        }
    }
    return std::max(0, static_cast<int>(s.order.size()) - 1);
}

} // namespace winlayer::header
