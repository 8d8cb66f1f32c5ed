// "SysHeader32", drawn by the layer without a toolkit widget: items side by
// side in their display order, each with a text, a bitmap or image-list
// image and a format; dividers tracked with the mouse, items clicked and
// dragged to a new place, owner-drawn items through WM_DRAWITEM to the
// parent, and with HDS_FILTERBAR a filter per item typed in a native "EDIT"
// field below it, announced once typing pauses. Notifications go to the
// parent as WM_NOTIFY in their ANSI form.

#include "CommCtrl.h"
#include "LayerInternal.h"
#include "WinControls.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kMargin = 6;      // between an item's edge, picture and text
constexpr int kDividerSlop = 4; // the divider answers this far either side
constexpr UINT_PTR kFilterTimer = 1;
constexpr UINT kDefaultFilterTimeout = 1000;

struct Item {
    std::string text;
    int width = 0;
    int fmt = HDF_LEFT | HDF_STRING;
    LPARAM data = 0;
    HBITMAP bitmap = nullptr;
    int image = -1;
    UINT filterType = HDFT_ISSTRING | HDFT_HASNOVALUE;
    std::string filterText;
    int filterNumber = 0;
    HWND filterEdit = nullptr;
};

enum class Mode { None, Press, Track, Drag };

struct HeaderState {
    std::vector<Item> items;
    std::vector<int> order; // item index at each display position
    HFONT font = nullptr;
    HIMAGELIST images = nullptr;
    UINT filterTimeout = kDefaultFilterTimeout;
    int filterPending = -2; // -2 nothing typed, -1 several items, else the item
    bool settingFilter = false;
    int hot = -1;
    // The mouse's gesture under way.
    Mode mode = Mode::None;
    int item = -1;       // the pressed, tracked or dragged item
    int pressX = 0;      // where the press was (client x)
    int trackOffset = 0; // the press's distance from the tracked divider
    int trackWidth = 0;  // the width tracked so far
    bool inside = false; // the pressed item is under the mouse
    int dragX = 0;
    bool dragRefused = false; // asked once per press
    bool parentAnsi = true;
};

std::unordered_map<HWND, HeaderState>& Headers() {
    static std::unordered_map<HWND, HeaderState> h;
    return h;
}

HeaderState* FindHeader(HWND hwnd) {
    auto it = Headers().find(hwnd);
    return it == Headers().end() ? nullptr : &it->second;
}

DWORD Style(HWND hwnd) {
    return static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
}

bool HasFilterBar(HWND hwnd) {
    return (Style(hwnd) & HDS_FILTERBAR) != 0;
}

HFONT FontOf(const HeaderState& s) {
    return s.font != nullptr ? s.font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// The height HDM_LAYOUT gives the header: the font's line with a margin,
// twice that with the filter bar.
int LayoutHeight(HWND hwnd, const HeaderState& s) {
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, FontOf(s));
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    const int line = static_cast<int>(tm.tmHeight) + 6;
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
    RECT c{};
    GetClientRect(hwnd, &c);
    int left = 0;
    for (int index : s.order) {
        const int width = s.items[static_cast<size_t>(index)].width;
        if (index == item) {
            return RECT(left, 0, left + width, c.Bottom);
        }
        left += width;
    }
    return RECT(0, 0, 0, 0);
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

LRESULT NotifyItem(HWND hwnd, UINT code, int item, HDITEMA* pitem = nullptr, int button = 0) {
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

void EndGesture(HWND hwnd, HeaderState& s);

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

void DrawBitmap(HDC dc, HBITMAP bitmap, int x, const RECT& box) {
    BITMAP info{};
    if (GetObjectA(bitmap, sizeof info, &info) == 0) {
        return;
    }
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, bitmap);
    const int y = box.Top + (box.Bottom - box.Top - static_cast<int>(info.bmHeight)) / 2;
    const int width = std::min(static_cast<int>(info.bmWidth), std::max(0, box.Right - x));
    BitBlt(dc, x, y, width, static_cast<int>(info.bmHeight), source, 0, 0, SRCCOPY);
    SelectObject(source, old);
    DeleteDC(source);
}

int BitmapWidth(HBITMAP bitmap) {
    BITMAP info{};
    return bitmap != nullptr && GetObjectA(bitmap, sizeof info, &info) != 0
               ? static_cast<int>(info.bmWidth)
               : 0;
}

void DrawItem(HWND hwnd, HDC dc, const HeaderState& s, int index, RECT r) {
    const Item& item = s.items[static_cast<size_t>(index)];
    const DWORD style = Style(hwnd);
    const bool pushed =
        s.mode == Mode::Press && s.item == index && s.inside && (style & HDS_BUTTONS) != 0;
    DrawEdge(dc, &r, pushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    if ((item.fmt & HDF_OWNERDRAW) != 0) {
        const HWND parent = GetParent(hwnd);
        if (parent != nullptr) {
            DRAWITEMSTRUCT draw{};
            draw.CtlType = ODT_HEADER;
            draw.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
            draw.itemID = static_cast<UINT>(index);
            draw.itemAction = ODA_DRAWENTIRE;
            draw.itemState = pushed ? ODS_SELECTED : 0;
            draw.hwndItem = hwnd;
            draw.hDC = dc;
            draw.rcItem = r;
            draw.itemData = static_cast<ULONG_PTR>(item.data);
            const int saved = SaveDC(dc);
            SendMessageA(parent, WM_DRAWITEM, draw.CtlID, reinterpret_cast<LPARAM>(&draw));
            RestoreDC(dc, saved);
        }
        return;
    }
    RECT box(r.Left + kMargin, r.Top + 2, r.Right - kMargin, r.Bottom - 2);
    if (pushed) {
        box = RECT(box.Left + 1, box.Top + 1, box.Right + 1, box.Bottom + 1);
    }
    if ((item.fmt & HDF_IMAGE) != 0 && s.images != nullptr && item.image >= 0 &&
        item.image < ImageList_GetImageCount(s.images)) {
        int cx = 0;
        int cy = 0;
        ImageList_GetIconSize(s.images, &cx, &cy);
        ImageList_Draw(s.images, item.image, dc, box.Left,
                       box.Top + (box.Bottom - box.Top - cy) / 2, ILD_TRANSPARENT);
        box.Left += cx + kMargin;
    }
    if ((item.fmt & HDF_BITMAP) != 0 && item.bitmap != nullptr) {
        const int width = BitmapWidth(item.bitmap);
        if ((item.fmt & HDF_BITMAP_ON_RIGHT) != 0) {
            DrawBitmap(dc, item.bitmap, std::max(box.Left, box.Right - width), box);
            box.Right -= width + kMargin;
        } else {
            DrawBitmap(dc, item.bitmap, box.Left, box);
            box.Left += width + kMargin;
        }
    }
    if ((item.fmt & HDF_STRING) != 0 && !item.text.empty() && box.Right > box.Left) {
        const int justify = item.fmt & HDF_JUSTIFYMASK;
        const UINT align = justify == HDF_RIGHT    ? DT_RIGHT
                           : justify == HDF_CENTER ? DT_CENTER
                                                   : DT_LEFT;
        const bool hot = (style & HDS_HOTTRACK) != 0 && s.hot == index;
        SetTextColor(dc, GetSysColor(hot ? COLOR_HOTLIGHT : COLOR_BTNTEXT));
        DrawTextA(dc, item.text.c_str(), static_cast<int>(item.text.size()), &box,
                  align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
}

void DrawFilterButton(HDC dc, RECT button) {
    if (button.Right - button.Left < 4) {
        return;
    }
    DrawFrameControl(dc, &button, DFC_BUTTON, DFCS_BUTTONPUSH);
    // A funnel: a triangle narrowing to a stem.
    const int cx = (button.Left + button.Right) / 2;
    const int top = button.Top + (button.Bottom - button.Top) / 2 - 3;
    HBRUSH ink = CreateSolidBrush(GetSysColor(COLOR_BTNTEXT));
    for (int row = 0; row < 4; ++row) {
        RECT line(cx - 3 + row, top + row, cx + 4 - row, top + row + 1);
        FillRect(dc, &line, ink);
    }
    RECT stem(cx, top + 4, cx + 1, top + 7);
    FillRect(dc, &stem, ink);
    DeleteObject(ink);
}

void Paint(HWND hwnd, const HeaderState& s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT c{};
    GetClientRect(hwnd, &c);
    HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    FillRect(dc, &c, face);
    DeleteObject(face);
    HGDIOBJ oldFont = SelectObject(dc, FontOf(s));
    SetBkMode(dc, TRANSPARENT);
    const bool bar = HasFilterBar(hwnd);
    const int titleBottom = TitleBottom(hwnd);
    for (int index : s.order) {
        const RECT whole = ItemRect(hwnd, s, index);
        if (whole.Right <= whole.Left) {
            continue;
        }
        const RECT title(whole.Left, 0, whole.Right, titleBottom);
        const int saved = SaveDC(dc);
        // An owner may paint past its item, as it may on Windows: items drawn
        // later cover it, so what stays is the area right of the last item.
        const bool owner = (s.items[static_cast<size_t>(index)].fmt & HDF_OWNERDRAW) != 0;
        IntersectClipRect(dc, owner ? 0 : title.Left, title.Top, owner ? c.Right : title.Right,
                          title.Bottom);
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        DrawItem(hwnd, dc, s, index, title);
        RestoreDC(dc, saved);
        if (bar) {
            RECT filter(whole.Left, titleBottom, whole.Right, whole.Bottom);
            DrawEdge(dc, &filter, EDGE_RAISED, BF_RECT);
            DrawFilterButton(dc, FilterButtonRect(hwnd, whole));
        }
    }
    HBRUSH mark = CreateSolidBrush(GetSysColor(COLOR_BTNTEXT));
    if (s.mode == Mode::Track && (Style(hwnd) & HDS_FULLDRAG) == 0 && s.item >= 0) {
        // Without full drag the width shows as a line until the release.
        const RECT r = ItemRect(hwnd, s, s.item);
        RECT line(r.Left + s.trackWidth, 0, r.Left + s.trackWidth + 1, c.Bottom);
        FillRect(dc, &line, mark);
    }
    if (s.mode == Mode::Drag && s.item >= 0) {
        // Where the dragged item would go.
        const int position = DropPosition(hwnd, s, s.dragX);
        const RECT r = ItemRect(hwnd, s, s.order[static_cast<size_t>(position)]);
        const int x = position > PositionOf(s, s.item) ? r.Right - 2 : r.Left;
        RECT line(x, 0, x + 2, c.Bottom);
        FillRect(dc, &line, mark);
    }
    DeleteObject(mark);
    SelectObject(dc, oldFont);
    EndPaint(hwnd, &ps);
}

void EndGesture(HWND hwnd, HeaderState& s) {
    s.mode = Mode::None;
    s.item = -1;
    if (GetCapture() == hwnd) {
        ReleaseCapture();
    }
    InvalidateRect(hwnd, nullptr, TRUE);
}

void StartFilterTimer(HWND hwnd, HeaderState& s, int item) {
    s.filterPending = s.filterPending == -2 || s.filterPending == item ? item : -1;
    SetTimer(hwnd, kFilterTimer, s.filterTimeout, nullptr);
}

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
        Headers().erase(hwnd_); // s_ is gone from here on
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

namespace winlayer {

LRESULT HeaderProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        Headers()[hwnd] = HeaderState{};
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    HeaderState* found = FindHeader(hwnd);
    if (found == nullptr) {
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    return HeaderMessage(hwnd, *found, msg, wParam, lParam).Dispatch();
}

} // namespace winlayer
