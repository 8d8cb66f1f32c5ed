// The "SysListView32" class's items and columns: sorting by the caller's
// comparison, an item's text and values set and read, the columns' widths,
// and the header child's notifications acting on the columns.

#include "ListView_p.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace winlayer::listview {

// ---------------------------------------------------------------------------
// Sorting: a stable merge sort that takes the callback's answers as they
// come, so it ends and keeps every item whatever they are.

void SortItems(std::vector<Item>& items, PFNLVCOMPARE compare, LPARAM data) {
    std::vector<Item> buffer(items.size());
    for (size_t width = 1; width < items.size(); width *= 2) {
        for (size_t lo = 0; lo < items.size(); lo += 2 * width) {
            const size_t mid = std::min(lo + width, items.size());
            const size_t hi = std::min(lo + 2 * width, items.size());
            size_t a = lo;
            size_t b = mid;
            size_t out = lo;
            while (a < mid && b < hi) {
                if (compare(items[a].param, items[b].param, data) > 0) {
                    buffer[out++] = std::move(items[b++]);
                } else {
                    buffer[out++] = std::move(items[a++]);
                }
            }
            while (a < mid) {
                buffer[out++] = std::move(items[a++]);
            }
            while (b < hi) {
                buffer[out++] = std::move(items[b++]);
            }
        }
        items.swap(buffer);
    }
}

// ---------------------------------------------------------------------------
// Items and columns

void CopyText(const std::string& text, char* out, int size) {
    if (out == nullptr || size <= 0) {
        return;
    }
    const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

namespace {

// A text that changed is announced to the parent, as the item's state is,
// with LVIF_TEXT in uChanged.
void NotifyTextChanged(HWND hwnd, const LVITEMA& in) {
    NMLISTVIEW nm{};
    nm.iItem = in.iItem;
    nm.iSubItem = in.iSubItem;
    nm.uChanged = LVIF_TEXT;
    Notify(hwnd, &nm.hdr, LVN_ITEMCHANGED);
}

} // namespace

bool SetItem(HWND hwnd, ListState& s, const LVITEMA& in) {
    if (!ValidItem(s, in.iItem) || in.iSubItem < 0) {
        return false;
    }
    Item& item = s.items[static_cast<size_t>(in.iItem)];
    const std::string text = in.pszText != nullptr ? in.pszText : "";
    bool textChanged = false;
    if (in.iSubItem > 0) {
        const size_t at = static_cast<size_t>(in.iSubItem - 1);
        if ((in.mask & LVIF_TEXT) != 0) {
            if (item.sub.size() <= at) {
                item.sub.resize(at + 1);
            }
            textChanged = item.sub[at] != text;
            item.sub[at] = text;
        }
        if ((in.mask & LVIF_IMAGE) != 0) {
            if (item.subImages.size() <= at) {
                item.subImages.resize(at + 1, -1);
            }
            item.subImages[at] = in.iImage;
        }
        InvalidateItem(hwnd, s, in.iItem);
        if (textChanged) {
            NotifyTextChanged(hwnd, in);
        }
        return true;
    }
    if ((in.mask & LVIF_TEXT) != 0) {
        textChanged = item.text != text;
        item.text = text;
    }
    if ((in.mask & LVIF_IMAGE) != 0) {
        item.image = in.iImage;
    }
    if ((in.mask & LVIF_PARAM) != 0) {
        item.param = in.lParam;
    }
    if ((in.mask & LVIF_INDENT) != 0) {
        item.indent = std::max(0, in.iIndent);
    }
    InvalidateItem(hwnd, s, in.iItem);
    if (textChanged) {
        NotifyTextChanged(hwnd, in);
    }
    if ((in.mask & LVIF_STATE) != 0) {
        return SetState(hwnd, in.iItem, in.state, in.stateMask);
    }
    return true;
}

bool GetItem(const ListState& s, LVITEMA& out) {
    if (!ValidItem(s, out.iItem) || out.iSubItem < 0) {
        return false;
    }
    const Item& item = s.items[static_cast<size_t>(out.iItem)];
    const size_t at = static_cast<size_t>(std::max(out.iSubItem - 1, 0));
    if ((out.mask & LVIF_TEXT) != 0) {
        CopyText(out.iSubItem == 0      ? item.text
                 : at < item.sub.size() ? item.sub[at]
                                        : std::string(),
                 out.pszText, out.cchTextMax);
    }
    if ((out.mask & LVIF_IMAGE) != 0) {
        out.iImage = out.iSubItem == 0            ? item.image
                     : at < item.subImages.size() ? item.subImages[at]
                                                  : -1;
    }
    if ((out.mask & LVIF_PARAM) != 0) {
        out.lParam = item.param;
    }
    if ((out.mask & LVIF_INDENT) != 0) {
        out.iIndent = item.indent;
    }
    if ((out.mask & LVIF_STATE) != 0) {
        out.state = item.state & out.stateMask;
    }
    return true;
}

void ColumnFrom(Column& c, const LVCOLUMNA& in) {
    if ((in.mask & LVCF_FMT) != 0) {
        c.fmt = in.fmt;
    }
    if ((in.mask & LVCF_WIDTH) != 0) {
        c.width = std::max(0, in.cx);
    }
    if ((in.mask & LVCF_TEXT) != 0) {
        c.text = in.pszText != nullptr ? in.pszText : "";
    }
    if ((in.mask & LVCF_IMAGE) != 0) {
        c.image = in.iImage;
    }
}

namespace {

int TextWidth(HWND hwnd, const ListState& s, const std::string& text) {
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, FontOf(s));
    SIZE size{};
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    return size.cx;
}

// The width that shows every cell of the column (and its caption with
// LVSCW_AUTOSIZE_USEHEADER).
int FittingWidth(HWND hwnd, ListState& s, int col, bool header) {
    int w = header ? TextWidth(hwnd, s, s.columns[static_cast<size_t>(col)].text) + 12 : 0;
    for (int i = 0; i < Count(s); ++i) {
        const Item& item = s.items[static_cast<size_t>(i)];
        int extra = 2 * kTextGap;
        const std::string* text = &item.text;
        static const std::string empty;
        if (col == 0) {
            const CaptionParts p = CaptionLayout(s, item, 0);
            extra += p.labelLeft;
        } else {
            const size_t at = static_cast<size_t>(col - 1);
            text = at < item.sub.size() ? &item.sub[at] : &empty;
        }
        w = std::max(w, TextWidth(hwnd, s, *text) + extra);
    }
    return w;
}

} // namespace

void SetColumnWidth(HWND hwnd, ListState& s, int col, int width) {
    if (width == LVSCW_AUTOSIZE || width == LVSCW_AUTOSIZE_USEHEADER) {
        width = FittingWidth(hwnd, s, col, width == LVSCW_AUTOSIZE_USEHEADER);
    }
    s.columns[static_cast<size_t>(col)].width = std::max(0, width);
    PushHeaderWidth(s, col);
    Relayout(hwnd, s);
}

// The header's notifications: passed on to the parent (which may refuse
// what it may refuse), then acted on.
LRESULT HeaderNotify(HWND hwnd, ListState& s, NMHDR* hdr) {
    const UINT code = hdr->code;
    auto* nm = reinterpret_cast<NMHEADERA*>(hdr);
    const HWND parent = GetParent(hwnd);
    LRESULT answer = 0;
    if (parent != nullptr) {
        answer = SendMessageA(parent, WM_NOTIFY, hdr->idFrom, reinterpret_cast<LPARAM>(hdr));
    }
    ListState* p = StateOf(hwnd);
    if (p != &s) {
        return answer;
    }
    // Only the header's own notifications carry an item (NM_RCLICK is a bare
    // NMHDR).
    if (code > HDN_FIRST || code <= HDN_FIRST - 100) {
        return answer;
    }
    const int col = nm->iItem;
    const bool valid = col >= 0 && col < static_cast<int>(s.columns.size());
    switch (code) {
    case HDN_ITEMCLICKA:
        if (valid) {
            NMLISTVIEW lv{};
            lv.iItem = -1;
            lv.iSubItem = col;
            Notify(hwnd, &lv.hdr, LVN_COLUMNCLICK);
        }
        return 0;
    case HDN_TRACKA:
    case HDN_ITEMCHANGEDA:
        if (valid && nm->pitem != nullptr && (nm->pitem->mask & HDI_WIDTH) != 0 &&
            s.columns[static_cast<size_t>(col)].width != nm->pitem->cxy) {
            s.columns[static_cast<size_t>(col)].width = std::max(0, nm->pitem->cxy);
            Relayout(hwnd, s);
        }
        return answer;
    case HDN_DIVIDERDBLCLICKA:
        if (valid && answer == 0) {
            SetColumnWidth(hwnd, s, col, LVSCW_AUTOSIZE);
        }
        return 0;
    case HDN_BEGINDRAG:
        return (s.exStyle & LVS_EX_HEADERDRAGDROP) == 0 ? 1 : answer;
    case HDN_ENDDRAG:
        if (answer != 0 || !valid || nm->pitem == nullptr || (nm->pitem->mask & HDI_ORDER) == 0 ||
            (s.exStyle & LVS_EX_HEADERDRAGDROP) == 0) {
            return 1;
        }
        // The header moves its item on this answer; the columns follow.
        std::erase(s.order, col);
        s.order.insert(s.order.begin() +
                           std::clamp(nm->pitem->iOrder, 0, static_cast<int>(s.order.size())),
                       col);
        Relayout(hwnd, s);
        return 0;
    default:
        return answer;
    }
}

} // namespace winlayer::listview
