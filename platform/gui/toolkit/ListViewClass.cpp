// "SysListView32", drawn by the layer without a toolkit widget: rows of
// items with sub-items under columns (report view; the other view styles are
// kept and drawn as report), check boxes as state images, selection and
// focus, owner-drawn rows through WM_DRAWITEM, a native "EDIT" child as the
// label editor, a "SysHeader32" child as the column header (its clicks,
// drags and divider double clicks act on the columns), its own scroll bars
// (each shown while there is something to scroll), and notifications to the
// parent.

#include "CommCtrlList.h"
#include "LayerInternal.h"
#include "WinControls.h"
#include "platform/rtl/ClockService.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// The box's click zone too: HitTest answers LVHT_ONITEMSTATEICON across all 16 pixels, while
// DrawRow paints a box of at most 13 of them, one pixel in from the left.
constexpr int kStateImage = 16;       // the check box's width in the caption cell
constexpr int kCheckedRowHeight = 17; // rows at least this high with boxes or images
// FittingWidth adds this twice to a measured text, so a column sized to fit still has room for the
// whole text once DrawCellText has taken both gaps off.
constexpr int kTextGap = 2;           // text from its cell's edges
// The timer between a release and the label editor: OnRelease starts it, and the next press,
// EditLabel or its own WM_TIMER stops it.
constexpr UINT_PTR kEditTimer = 0x4C56;
constexpr int kDefaultColumnWidth = 50;

// A row. Both sub-item vectors grow only as far as something was set, independently of each other
// and of the number of columns, so a reader checks the size before indexing.
struct Item {
    std::string text;
    // Element 0 is sub-item 1, which is shown in column 1; column 0 shows `text`.
    std::vector<std::string> sub; // sub-items 1..
    // Indexed like `sub`. Gaps are filled with -1, which DrawRow takes as no image.
    std::vector<int> subImages;
    int image = -1;
    int indent = 0;
    // LVIS_ bits. The bits under LVIS_STATEIMAGEMASK hold the check box: state image 1 is
    // unchecked, 2 is checked.
    UINT state = 0;
    // The parent's own value: it goes out with state and delete notifications and with
    // WM_DRAWITEM, and it is what a sort callback compares.
    LPARAM param = 0;
};

// A column by its index, which is also its sub-item number. Where it stands on screen is kept
// apart, in ListState::order, so dragging a column leaves indices and item texts alone.
struct Column {
    std::string text;
    int fmt = LVCFMT_LEFT;
    int width = kDefaultColumnWidth;
    int image = -1;
};

// What one list window keeps between messages. It lives in the map behind Lists() from WM_NCCREATE
// to WM_NCDESTROY. A pointer to it stays good while other lists come and go, but not past its own
// window's destruction, which a parent can cause inside a notification.
struct ListState {
    std::vector<Item> items;
    std::vector<Column> columns;
    // A permutation of 0..columns.size()-1: order[0] is the index of the leftmost column.
    // Inserting or deleting a column must renumber the entries, or ColumnEdges would index outside
    // `columns`.
    std::vector<int> order; // columns by position
    // May be stored out of range for a moment; UpdateScrollBars clamps it, so a change here has to
    // be followed by Relayout.
    int top = 0;            // first shown row
    // How far the columns are shifted left, clamped in the same place as `top`.
    int scrollX = 0;        // pixels
    DWORD exStyle = 0;
    DWORD hoverTime = 400;
    HWND tooltips = nullptr;
    HWND header = nullptr;
    COLORREF back = CLR_DEFAULT;
    COLORREF textBack = CLR_DEFAULT;
    COLORREF text = CLR_DEFAULT;
    // Indexed by the LVSIL_ value. The layout and the painting use the LVSIL_SMALL entry; the
    // others are kept for LVM_GETIMAGELIST.
    HIMAGELIST images[3] = {nullptr, nullptr, nullptr};
    HFONT font = nullptr;
    int rowHeight = 0; // 0: not measured yet
    // While false, PaintList validates the window without drawing; the state, the scrolling and
    // the notifications go on as usual.
    bool redraw = true;
    // The label editor.
    HWND edit = nullptr;
    // Follows its item: InsertItem and DeleteItemAt shift it when a row goes in or out before it.
    // -1 without an editor.
    int editItem = -1;
    // The "EDIT" class's own procedure, which EditorProc hands on to.
    WNDPROC editProc = nullptr;
    // Set while EndEdit runs. The parent's LVN_ENDLABELEDIT handler may take the focus away, and
    // the WM_KILLFOCUS from that would otherwise end the same edit a second time.
    bool ending = false;
    // Mouse state.
    int anchor = -1;
    // True between a press and its release. A lost capture clears it too, and OnRelease then sends
    // no click.
    bool pressed = false;
    bool pressDouble = false;
    // A press that may open the label editor. It takes three steps: OnPress sets it, OnRelease
    // starts the timer, and the timer's message opens the editor if it is still set.
    bool pendingEdit = false;
    // The click notification names the item and column that were pressed, even when the button
    // comes up over another one.
    int pressItem = -1;
    int pressSub = -1;
};

// Built on first use. The map keeps its elements in place when others are added, which the
// ListState references held during a message depend on.
std::unordered_map<HWND, ListState>& Lists() {
    static std::unordered_map<HWND, ListState> l;
    return l;
}

// Null before WM_NCCREATE and after WM_NCDESTROY. Asking again after a call that can run the
// parent's code is how the functions here learn that the list was destroyed meanwhile.
ListState* StateOf(HWND hwnd) {
    auto it = Lists().find(hwnd);
    return it == Lists().end() ? nullptr : &it->second;
}

// Read from the window at each use rather than cached. The row height does depend on it and is
// cached, so WM_STYLECHANGED measures again.
DWORD Style(HWND hwnd) {
    return static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
}

int Count(const ListState& s) {
    return static_cast<int>(s.items.size());
}

// Also turns away -1, the value used throughout for "no item".
bool ValidItem(const ListState& s, int i) {
    return i >= 0 && i < Count(s);
}

// The stock font stands in until WM_SETFONT gives one, so measuring and painting use the same font
// from the start.
HFONT FontOf(const ListState& s) {
    return s.font != nullptr ? s.font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// 0 without a small image list, which makes the icon part of the caption cell collapse to nothing.
int SmallImageWidth(const ListState& s) {
    int cx = 0;
    int cy = 0;
    if (s.images[LVSIL_SMALL] != nullptr) {
        ImageList_GetIconSize(s.images[LVSIL_SMALL], &cx, &cy);
    }
    return cx;
}

// Text height plus 2, raised to kCheckedRowHeight when there are boxes or small images. A font 13
// high gives rows of 15, or 17 with check boxes.
int DefaultRowHeight(HWND hwnd, const ListState& s) {
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, FontOf(s));
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    // The font goes back out before the DC is released; a DC must not be returned with a caller's
    // object still selected.
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    int h = tm.tmHeight + 2;
    if ((s.exStyle & LVS_EX_CHECKBOXES) != 0 || s.images[LVSIL_SMALL] != nullptr) {
        h = std::max(h, kCheckedRowHeight);
    }
    return h;
}

// The row height: the default, or what the parent answers WM_MEASUREITEM
// with for owner-drawn rows.
void Measure(HWND hwnd, ListState& s) {
    int h = DefaultRowHeight(hwnd, s);
    const HWND parent = GetParent(hwnd);
    if ((Style(hwnd) & LVS_OWNERDRAWFIXED) != 0 && parent != nullptr) {
        MEASUREITEMSTRUCT m{};
        m.CtlType = ODT_LISTVIEW;
        m.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
        // Filled in beforehand, so a parent that leaves the structure alone keeps the default
        // height.
        m.itemHeight = static_cast<UINT>(h);
        SendMessageA(parent, WM_MEASUREITEM, m.CtlID, reinterpret_cast<LPARAM>(&m));
        if (m.itemHeight > 0 && m.itemHeight < 32768) {
            h = static_cast<int>(m.itemHeight);
        }
    }
    // At least 1, because CountPerPage, HitTest and PaintList divide by it and because 0 is the
    // mark for "not measured".
    s.rowHeight = std::max(1, h);
}

// Measures on first need. For an owner-drawn list that means a WM_MEASUREITEM to the parent from
// whichever call asks first; afterwards the value holds until Measure runs again.
int RowHeight(HWND hwnd, ListState& s) {
    if (s.rowHeight <= 0) {
        Measure(hwnd, s);
    }
    return s.rowHeight;
}

// Where the first row starts. The header is asked through HDM_LAYOUT, which writes its wanted
// position into `pos`. The answer is 0 when there is no header, when the style hides it or when it
// is not visible, and the rows then begin at the top of the client area.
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

// The sum does not depend on the column order. It is 0 without columns.
int TotalWidth(const ListState& s) {
    int w = 0;
    for (const Column& c : s.columns) {
        w += c.width;
    }
    return w;
}

// Whole rows only: with 200 pixels of client height, a header of 20 and rows of 17, 180 / 17 gives
// 10 and the cut-off eleventh is not counted. It can be 0 in a very short window, so callers that
// step by a page raise it to 1.
int CountPerPage(HWND hwnd, ListState& s) {
    RECT c{};
    GetClientRect(hwnd, &c);
    return std::max(0, (c.Bottom - HeaderHeight(hwnd, s)) / RowHeight(hwnd, s));
}

// Column `col`'s left and right edges in client coordinates.
bool ColumnEdges(const ListState& s, int col, int* left, int* right) {
    int x = -s.scrollX;
    // Adds up widths in screen order until `col` comes by. With order {2, 0, 1}, widths 50, 60, 70
    // and scrollX 10, column 2 takes -10 to 60, so column 0 answers 60 to 110.
    for (int index : s.order) {
        const int w = s.columns[static_cast<size_t>(index)].width;
        if (index == col) {
            *left = x;
            *right = x + w;
            return true;
        }
        x += w;
    }
    // The outputs are untouched here, so a caller that ignores the answer must have filled them
    // first, as SubItemRect does.
    return false;
}

// Rows scrolled off the top get coordinates above the header's lower edge, possibly negative;
// nothing is clipped here.
int RowTop(HWND hwnd, ListState& s, int item) {
    return HeaderHeight(hwnd, s) + (item - s.top) * RowHeight(hwnd, s);
}

// Where the caption cell's parts begin: past the indent, the state image
// and the small image.
struct CaptionParts {
    // Client x coordinates, each at or right of the one before. A part that is absent has no
    // width: without check boxes iconLeft equals stateLeft.
    int stateLeft;
    int iconLeft;
    int labelLeft;
};

// The one place that lays out the caption cell, shared by the hit test, the painting, the
// rectangles and the autosizing, so that they agree. At indent 1 with 16-pixel images, check boxes
// and a cell starting at 0, the box is at 16, the icon at 32 and the label at 48.
CaptionParts CaptionLayout(const ListState& s, const Item& item, int cellLeft) {
    const int imageWidth = SmallImageWidth(s);
    CaptionParts p{};
    // One indent step is an image's width, but 16 at least, so indenting shows in a list without
    // images too.
    p.stateLeft = cellLeft + item.indent * std::max(imageWidth, 16);
    p.iconLeft = p.stateLeft + ((s.exStyle & LVS_EX_CHECKBOXES) != 0 ? kStateImage : 0);
    p.labelLeft = p.iconLeft + imageWidth;
    return p;
}

// The rectangle of one cell part, chosen by an LVIR_ code. It answers for rows outside the client
// area as well. On false `out` is left as it was.
bool SubItemRect(HWND hwnd, ListState& s, int item, int sub, int code, RECT* out) {
    // The maximum lets sub-item 0 through in a list that has no columns yet.
    if (!ValidItem(s, item) || sub < 0 || sub >= std::max(1, static_cast<int>(s.columns.size()))) {
        return false;
    }
    const int top = RowTop(hwnd, s, item);
    const int bottom = top + RowHeight(hwnd, s);
    // The whole width stands for the cell when there are no columns; otherwise ColumnEdges
    // replaces both values.
    int left = -s.scrollX;
    int right = left + TotalWidth(s);
    if (!s.columns.empty()) {
        ColumnEdges(s, sub, &left, &right);
    }
    if (sub == 0) {
        const CaptionParts p = CaptionLayout(s, s.items[static_cast<size_t>(item)], left);
        switch (code) {
        // For the item itself the bounds are the whole row over all columns, not the caption
        // column.
        case LVIR_BOUNDS:
            *out = RECT(-s.scrollX, top, -s.scrollX + TotalWidth(s), bottom);
            return true;
        case LVIR_ICON:
            *out = RECT(p.iconLeft, top, p.labelLeft, bottom);
            return true;
        // In a column narrower than its box and icon the right edge would fall left of the label;
        // the maximum gives an empty rectangle instead of an inverted one.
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
    // With the sub-item image style each such cell gives up the image width, whether or not this
    // item has an image there, so the texts of a column line up.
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
    // The horizontal and the vertical test are separate, so a point beyond a corner gets two
    // flags, such as LVHT_ABOVE with LVHT_TOLEFT. The header's area counts as above.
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
    // With top 5, a header of 20 and rows of 17, y = 60 gives 5 + 40 / 17 = 7. The row may lie
    // past the last item; ValidItem settles that below.
    const int row = s.top + (pt.y - headerHeight) / RowHeight(hwnd, s);
    int col = -1;
    // Goes by column index, with ColumnEdges giving the place on screen. A column of width 0 has
    // no pixel and is not hit.
    for (size_t i = 0; i < s.columns.size(); ++i) {
        int l = 0;
        int r = 0;
        if (ColumnEdges(s, static_cast<int>(i), &l, &r) && pt.x >= l && pt.x < r) {
            col = static_cast<int>(i);
        }
    }
    // Right of the last column is nowhere. Without columns the row alone decides, and the column
    // becomes 0 below.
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
    // The indent in front of the box belongs to the item only with full-row selection, and then it
    // counts as the label. Otherwise iItem stays -1, though iSubItem already says 0.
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
        // The rest of the caption cell, and the whole of a sub-item's cell including its image.
        h.flags = LVHT_ONITEMLABEL;
    }
    h.iItem = row;
    return h;
}

// Sends a notification to the parent; answers its result.
LRESULT Notify(HWND hwnd, NMHDR* hdr, UINT code) {
    // `hdr` must be the start of the notification's structure, since the parent casts it back. The
    // message is sent and not posted: the parent may change or destroy the list before this
    // returns, so callers look the state up again before using it. Without a parent the answer is
    // 0, which SetState reads as consent and EndEdit as a refusal.
    hdr->hwndFrom = hwnd;
    hdr->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(hwnd));
    hdr->code = code;
    const HWND parent = GetParent(hwnd);
    if (parent == nullptr) {
        return 0;
    }
    return SendMessageA(parent, WM_NOTIFY, hdr->idFrom, reinterpret_cast<LPARAM>(hdr));
}

void InvalidateItem(HWND hwnd, ListState& s, int item) {
    RECT r{};
    if (SubItemRect(hwnd, s, item, 0, LVIR_BOUNDS, &r)) {
        RECT c{};
        GetClientRect(hwnd, &c);
        // Widened from the columns' extent to the whole client width.
        r.Left = 0;
        r.Right = c.Right;
        InvalidateRect(hwnd, &r, TRUE);
    }
}

// Changes an item's state within mask, asking the parent first; answers
// whether the state is now as asked.
bool SetState(HWND hwnd, int item, UINT state, UINT mask) {
    // Nearly all state changes come through here and are announced one item at a time. Setting an
    // item's initial state in InsertItem and switching check boxes in SetExtendedStyle write the
    // field directly.
    ListState* s = StateOf(hwnd);
    if (s == nullptr || !ValidItem(*s, item)) {
        return false;
    }
    const UINT old = s->items[static_cast<size_t>(item)].state;
    // Bits outside the mask survive. With LVIS_FOCUSED 1 and LVIS_SELECTED 2, an old state of 3,
    // state 0 and mask 2 give 1: deselected and still focused.
    const UINT now = (old & ~mask) | (state & mask);
    // No change means no notification, which lets SelectRange run over the whole list and disturb
    // only the items that differ.
    if (now == old) {
        return true;
    }
    NMLISTVIEW nm{};
    nm.iItem = item;
    // The parent gets both complete states, not just the masked bits, and can compare them.
    nm.uNewState = now;
    nm.uOldState = old;
    nm.uChanged = LVIF_STATE;
    nm.lParam = s->items[static_cast<size_t>(item)].param;
    // Any answer but 0 is the parent's veto, and the item stays as it is.
    if (Notify(hwnd, &nm.hdr, LVN_ITEMCHANGING) != 0) {
        return false;
    }
    // The parent's handler may have destroyed the list or deleted items, so the pointer and the
    // index are both checked again.
    s = StateOf(hwnd);
    if (s == nullptr || !ValidItem(*s, item)) {
        return false;
    }
    // One focused item at most.
    if ((now & LVIS_FOCUSED) != 0 && (old & LVIS_FOCUSED) == 0) {
        for (int i = 0; i < Count(*s); ++i) {
            if (i != item && (s->items[static_cast<size_t>(i)].state & LVIS_FOCUSED) != 0) {
                // The item that loses the focus is announced in full before the new one is stored.
                // The nested call clears the bit, so it does not enter this block itself and the
                // recursion stops one level down.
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
    // Sent once the state is stored, so a parent that reads the item back sees the new value.
    Notify(hwnd, &nm.hdr, LVN_ITEMCHANGED);
    return true;
}

// Brings the masked bits of the items to `state`. `except` spares the item a caller is about to
// select, so it is not deselected and selected again with a notification for each.
void SetAllStates(HWND hwnd, UINT state, UINT mask, int except = -1) {
    const ListState* s = StateOf(hwnd);
    for (int i = 0; s != nullptr && i < Count(*s); ++i) {
        // The exclusive or leaves the bits that differ: state 3 against a wanted 0 under mask 2
        // gives 2, so the item changes.
        if (i != except && ((s->items[static_cast<size_t>(i)].state ^ state) & mask) != 0) {
            SetState(hwnd, i, state, mask);
            // Looked up after each change; the loop also counts the items anew, since the parent
            // may have removed some.
            s = StateOf(hwnd);
        }
    }
}

// Searches after `start`, so -1 begins with the first item. A flag that is not set does not
// filter, and with both set an item must be focused and selected. Other LVNI_ flags have no
// effect. Answers -1 when nothing is left.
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

// Clamps both scroll positions and then tells the bars. OnScroll and Wheel store whatever their
// arithmetic gives and rely on this.
void UpdateScrollBars(HWND hwnd, ListState& s) {
    RECT c{};
    GetClientRect(hwnd, &c);
    const int page = CountPerPage(hwnd, s);
    // The last page stays full: 100 items at 10 a page stop at top 90. In a window too short for
    // one row the limit is the last item.
    s.top = std::clamp(s.top, 0, std::max(0, Count(s) - std::max(page, 1)));
    s.scrollX = std::clamp(s.scrollX, 0, std::max(0, TotalWidth(s) - c.Right));
    // Scroll ranges include their maximum, so it is the last index, Count - 1; with a page as
    // large as the count there is nothing to scroll.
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

void PlaceEditor(HWND hwnd, ListState& s);
void PlaceHeader(HWND hwnd, ListState& s);

// Needed after a change to the items, columns, sizes or scroll position. The editor is placed
// after the scroll bars because its row depends on `top`, which UpdateScrollBars may just have
// clamped.
void Relayout(HWND hwnd, ListState& s) {
    PlaceHeader(hwnd, s);
    UpdateScrollBars(hwnd, s);
    PlaceEditor(hwnd, s);
    InvalidateRect(hwnd, nullptr, TRUE);
}

// A position that is already current costs no repaint. Other values may be out of range; Relayout
// clamps them.
void ScrollTo(HWND hwnd, ListState& s, int top, int x) {
    if (top != s.top || x != s.scrollX) {
        s.top = top;
        s.scrollX = x;
        Relayout(hwnd, s);
    }
}

// Scrolls by as little as possible: with top 0 and 10 rows a page, item 12 moves top to 3, which
// makes it the last full row. An item above the page becomes the first row.
bool EnsureVisible(HWND hwnd, ListState& s, int item, bool partialOk) {
    if (!ValidItem(s, item)) {
        return false;
    }
    const int page = std::max(1, CountPerPage(hwnd, s));
    int top = s.top;
    if (item < top) {
        // `partialOk` accepts the row just below the last full one, which may show in part.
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
    // Worked out before the hidden case returns, so a header that is shown later already has the
    // right drag style.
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
    // The header writes its height into `pos` and may cut `room` down, which is why `room` is a
    // copy.
    SendMessageA(s.header, HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&layout));
    // The header scrolls with the columns.
    SetWindowPos(s.header, nullptr, -s.scrollX, 0, std::max(c.Right + s.scrollX, TotalWidth(s) + 1),
                 pos.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    // SW_SHOWNA shows the header without activating it.
    if (!IsWindowVisible(s.header)) {
        ShowWindow(s.header, SW_SHOWNA);
    }
}

// The header's item for column `col`, as the column has it.
void PushHeaderItem(ListState& s, int col, bool insert) {
    if (s.header == nullptr) {
        return;
    }
    // The column must already be in `columns` and in `order`, because the position sent below is
    // looked up there.
    const Column& c = s.columns[static_cast<size_t>(col)];
    HDITEMA item{};
    item.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT | HDI_IMAGE | HDI_ORDER;
    item.cxy = c.width;
    // HDITEMA is used for reading and for writing, so its pointer is not const. The text is lent
    // for the length of this call.
    item.pszText = const_cast<char*>(c.text.c_str());
    // The justification and bitmap-on-right bits have the same values in LVCFMT_ and HDF_, so they
    // pass through unconverted.
    item.fmt = HDF_STRING | (c.fmt & (LVCFMT_JUSTIFYMASK | LVCFMT_BITMAP_ON_RIGHT)) |
               ((c.fmt & LVCFMT_IMAGE) != 0 ? HDF_IMAGE : 0);
    item.iImage = c.image;
    item.iOrder =
        static_cast<int>(std::find(s.order.begin(), s.order.end(), col) - s.order.begin());
    SendMessageA(s.header, insert ? HDM_INSERTITEMA : HDM_SETITEMA, static_cast<WPARAM>(col),
                 reinterpret_cast<LPARAM>(&item));
}

// Asks the header for its width first and writes only a different one, since a write comes back to
// the list as a change notification.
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

// The header takes the same layout as `order`: column indices from left to right.
void PushHeaderOrder(ListState& s) {
    if (s.header != nullptr && !s.order.empty()) {
        SendMessageA(s.header, HDM_SETORDERARRAY, s.order.size(),
                     reinterpret_cast<LPARAM>(s.order.data()));
    }
}

// ---------------------------------------------------------------------------
// The label editor.

void EndEdit(HWND hwnd, bool save);

// Stands in front of the "EDIT" procedure while a label is edited, and finds the list through the
// window's parent.
LRESULT EditorProc(HWND edit, UINT msg, WPARAM wParam, LPARAM lParam) {
    const HWND list = GetParent(edit);
    ListState* s = StateOf(list);
    // After EndEdit has let go of this window, the messages that still arrive during its
    // destruction take the default path and cannot end the edit again.
    if (s == nullptr || s->edit != edit) {
        return DefWindowProcA(edit, msg, wParam, lParam);
    }
    // A copy, because EndEdit can run the parent's code, which may destroy the list along with
    // `s`.
    const WNDPROC base = s->editProc;
    switch (msg) {
    case WM_GETDLGCODE:
        // Asks a surrounding dialog for the keys, so that Enter and Esc get here instead of
        // pressing its default or cancel button.
        return CallWindowProcA(base, edit, msg, wParam, lParam) | DLGC_WANTALLKEYS;
    case WM_KEYDOWN:
        if (wParam == VK_RETURN || wParam == VK_ESCAPE) {
            // Enter keeps the text and Esc drops it. The edit window is destroyed by this call, so
            // the message must not be passed on to it.
            EndEdit(list, wParam == VK_RETURN);
            return 0;
        }
        break;
    case WM_CHAR:
        // The characters that belong to those two keys, kept from the edit control.
        if (wParam == '\r' || wParam == 27) {
            return 0;
        }
        break;
    case WM_KILLFOCUS: {
        // The control handles its loss of focus first, while its window still exists; EndEdit then
        // destroys it. Clicking elsewhere therefore saves the text.
        const LRESULT r = CallWindowProcA(base, edit, msg, wParam, lParam);
        EndEdit(list, true);
        return r;
    }
    default:
        break;
    }
    return CallWindowProcA(base, edit, msg, wParam, lParam);
}

// Lays the editor over the item's label, at least 20 pixels wide so that it can be used in a
// narrow column. Does nothing without an editor.
void PlaceEditor(HWND hwnd, ListState& s) {
    if (s.edit == nullptr || !ValidItem(s, s.editItem)) {
        return;
    }
    RECT r{};
    SubItemRect(hwnd, s, s.editItem, 0, LVIR_LABEL, &r);
    SetWindowPos(s.edit, nullptr, r.Left, r.Top, std::max(r.Right - r.Left, 20), r.Bottom - r.Top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// Closes the label editor: read the text, ask the parent, store the text if accepted, forget the
// editor, destroy its window, and give the focus back. Calling it without an editor is harmless,
// which EditLabel, Sort and DeleteAllItems use.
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
    // GetWindowText answers the number of characters it copied, so the resize takes off the room
    // for the terminator.
    buffer.resize(static_cast<size_t>(
        std::max(0, GetWindowTextA(edit, buffer.data(), static_cast<int>(buffer.size())))));
    // Noted before the parent is told, since its handler may move the focus.
    const bool hadFocus = GetFocus() == edit;
    if (ValidItem(*s, item)) {
        NMLVDISPINFOA info{};
        info.item.mask = LVIF_TEXT;
        info.item.iItem = item;
        // A null text tells the parent that the edit was cancelled.
        info.item.pszText = save ? buffer.data() : nullptr;
        info.item.cchTextMax = static_cast<int>(buffer.size()) + 1;
        info.item.lParam = s->items[static_cast<size_t>(item)].param;
        const LRESULT accept = Notify(hwnd, &info.hdr, LVN_ENDLABELEDITA);
        s = StateOf(hwnd);
        // Storing takes a saving end and an answer other than 0. The item is checked again because
        // the parent's handler may have deleted it.
        if (s != nullptr && save && accept != 0 && ValidItem(*s, item)) {
            s->items[static_cast<size_t>(item)].text = buffer;
            InvalidateItem(hwnd, *s, item);
        }
    }
    s = StateOf(hwnd);
    if (s != nullptr) {
        // Cleared before DestroyWindow: the WM_KILLFOCUS that the destruction can cause then finds
        // no editor belonging to the list.
        s->edit = nullptr;
        s->editItem = -1;
        s->ending = false;
    }
    DestroyWindow(edit);
    // The focus returns to the list only if the editor had it, so an edit that ended because the
    // user went elsewhere does not pull it back.
    if (hadFocus && IsWindow(hwnd)) {
        SetFocus(hwnd);
    }
}

// Opens the editor on an item and answers its window, or null if the item is invalid, the parent
// refuses or the list goes away. Selecting, scrolling and focusing can each run the parent's code,
// so the state and the index are checked again between the steps.
HWND EditLabel(HWND hwnd, int item) {
    ListState* s = StateOf(hwnd);
    if (s == nullptr) {
        return nullptr;
    }
    KillTimer(hwnd, kEditTimer);
    s->pendingEdit = false;
    // An edit already under way is ended and saved first; there is one editor at a time.
    EndEdit(hwnd, true);
    s = StateOf(hwnd);
    if (s == nullptr || !ValidItem(*s, item)) {
        return nullptr;
    }
    // The others are deselected in a single-selection list or when this item was not selected.
    // Editing one item of a multiple selection leaves the selection alone.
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
    // Created without WS_VISIBLE and without a size, so nothing shows until the parent has agreed.
    const HWND edit = CreateWindowExA(0, "EDIT", s->items[static_cast<size_t>(item)].text.c_str(),
                                      WS_CHILD | WS_BORDER | ES_AUTOHSCROLL, 0, 0, 0, 0, hwnd,
                                      nullptr, nullptr, nullptr);
    if (edit == nullptr) {
        return nullptr;
    }
    SendMessageA(edit, WM_SETFONT, reinterpret_cast<WPARAM>(FontOf(*s)), FALSE);
    // Set before the procedure is replaced, because EditorProc treats a window that is not the
    // list's `edit` as a stranger. It also lets the parent fetch the editor with
    // LVM_GETEDITCONTROL while it handles LVN_BEGINLABELEDIT.
    s->edit = edit;
    s->editItem = item;
    s->editProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EditorProc)));
    NMLVDISPINFOA info{};
    info.item.mask = LVIF_TEXT;
    info.item.iItem = item;
    info.item.pszText = const_cast<char*>(s->items[static_cast<size_t>(item)].text.c_str());
    info.item.lParam = s->items[static_cast<size_t>(item)].param;
    // Any answer but 0 forbids the edit, and the hidden window is taken down again.
    if (Notify(hwnd, &info.hdr, LVN_BEGINLABELEDITA) != 0) {
        s = StateOf(hwnd);
        // The handler may have ended this edit already, so the fields are cleared only while they
        // still name this window.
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
    // Placed now and not at creation, so that it follows whatever the parent's handler moved or
    // scrolled.
    PlaceEditor(hwnd, *s);
    ShowWindow(edit, SW_SHOW);
    SetFocus(edit);
    return edit;
}

// ---------------------------------------------------------------------------
// Sorting: a stable merge sort that takes the callback's answers as they
// come, so it ends and keeps every item whatever they are.

void SortItems(std::vector<Item>& items, PFNLVCOMPARE compare, LPARAM data) {
    // Has as many elements as the list, as each pass writes every index once.
    std::vector<Item> buffer(items.size());
    // Merges runs of 1, then 2, then 4 and so on. Five items take three passes, and the count of
    // passes depends on the size alone, not on what the callback answers.
    for (size_t width = 1; width < items.size(); width *= 2) {
        for (size_t lo = 0; lo < items.size(); lo += 2 * width) {
            // The limits cut off the last pair of runs. With 5 items and width 1, lo = 4 gives mid
            // = hi = 5, so the single item is simply carried over.
            const size_t mid = std::min(lo + width, items.size());
            const size_t hi = std::min(lo + 2 * width, items.size());
            size_t a = lo;
            size_t b = mid;
            size_t out = lo;
            while (a < mid && b < hi) {
                // The right-hand item goes first only when the left one is strictly greater; equal
                // items keep their order. Both items compared are still in place, as an item is
                // moved out after it has been chosen.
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
        // The merged runs become the input of the next pass and, after the last one, the result.
        items.swap(buffer);
    }
}

// ---------------------------------------------------------------------------
// Painting

COLORREF Resolve(COLORREF c, int sys) {
    // Looked up at each use, so a default colour follows the system's colours. CLR_NONE passes
    // through, and the callers test for it.
    return c == CLR_DEFAULT ? GetSysColor(sys) : c;
}

// `r` is a copy, narrowed by the gap on both sides. DT_NOPREFIX keeps an ampersand as a character,
// and text that is too long ends in an ellipsis.
void DrawCellText(HDC dc, const std::string& text, RECT r, int fmt) {
    const UINT align = (fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_RIGHT    ? DT_RIGHT
                       : (fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_CENTER ? DT_CENTER
                                                                     : DT_LEFT;
    r.Left += kTextGap;
    r.Right -= kTextGap;
    // A cell of 4 pixels or less has nothing left between the gaps and gets no text.
    if (r.Right > r.Left && !text.empty()) {
        DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r,
                  align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
}

// Draws a row the parent does not draw itself: for each column the label's background, then box or
// image, then text, and the focus rectangle last so that it lies on top. The caller saves and
// restores the DC, so the colours set here do not carry over.
void DrawRow(HWND hwnd, HDC dc, ListState& s, int index, bool focusedWindow) {
    const Item& item = s.items[static_cast<size_t>(index)];
    // Without the focus the selection is shown only if LVS_SHOWSELALWAYS asks for it.
    const bool selected = (item.state & LVIS_SELECTED) != 0 &&
                          (focusedWindow || (Style(hwnd) & LVS_SHOWSELALWAYS) != 0);
    const bool fullRow = (s.exStyle & LVS_EX_FULLROWSELECT) != 0;
    RECT bounds{};
    SubItemRect(hwnd, s, index, 0, LVIR_BOUNDS, &bounds);
    const COLORREF textColour = Resolve(s.text, COLOR_WINDOWTEXT);
    const int columns = std::max(1, static_cast<int>(s.columns.size()));
    // Runs over column indices, not screen positions; SubItemRect finds where each one stands.
    // Without columns there is one turn, for the caption.
    for (int col = 0; col < columns; ++col) {
        RECT cell{};
        SubItemRect(hwnd, s, index, col, col == 0 ? LVIR_LABEL : LVIR_BOUNDS, &cell);
        // LVIR_LABEL does not end left of the label's start, so in a very narrow column it would
        // reach into the next one. This puts back the column's true right edge.
        if (col == 0 && !s.columns.empty()) {
            int l = 0;
            ColumnEdges(s, 0, &l, &cell.Right);
        }
        const bool highlight = selected && (fullRow || col == 0);
        RECT label = cell;
        if (col > 0) {
            // Past the image area, so neither the highlight nor the text background covers a
            // sub-item's image.
            SubItemRect(hwnd, s, index, col, LVIR_LABEL, &label);
        }
        if (highlight) {
            HBRUSH b = CreateSolidBrush(GetSysColor(COLOR_HIGHLIGHT));
            FillRect(dc, &label, b);
            DeleteObject(b);
            SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
            SetBkMode(dc, TRANSPARENT);
        } else {
            SetTextColor(dc, textColour);
            SetBkMode(dc, TRANSPARENT);
            // The text background fills the cell's label; CLR_NONE leaves
            // the list's background.
            if (s.textBack != CLR_NONE) {
                HBRUSH b = CreateSolidBrush(Resolve(s.textBack, COLOR_WINDOW));
                FillRect(dc, &label, b);
                DeleteObject(b);
            }
        }
        const int fmt = s.columns.empty() ? LVCFMT_LEFT : s.columns[static_cast<size_t>(col)].fmt;
        if (col == 0) {
            int left = bounds.Left;
            int right = bounds.Right;
            if (!s.columns.empty()) {
                ColumnEdges(s, 0, &left, &right);
            }
            const CaptionParts p = CaptionLayout(s, item, left);
            if ((s.exStyle & LVS_EX_CHECKBOXES) != 0) {
                // At most 13 pixels and not taller than the row. In a 17-pixel row the box starts
                // (17 - 13) / 2 = 2 pixels down.
                const int size = std::min(13, bounds.Bottom - bounds.Top);
                RECT box(p.stateLeft + 1, bounds.Top + (bounds.Bottom - bounds.Top - size) / 2,
                         p.stateLeft + 1 + size, 0);
                box.Bottom = box.Top + size;
                // Only state image 2 counts as checked; 0 and 1 are drawn empty.
                const bool checked = (item.state & LVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2);
                DrawFrameControl(dc, &box, DFC_BUTTON,
                                 DFCS_BUTTONCHECK | (checked ? DFCS_CHECKED : 0));
            }
            if (s.images[LVSIL_SMALL] != nullptr && item.image >= 0) {
                ImageList_Draw(s.images[LVSIL_SMALL], item.image, dc, p.iconLeft, bounds.Top,
                               ILD_NORMAL);
            }
            DrawCellText(dc, item.text, cell, fmt);
        } else {
            // Column 1 shows sub[0].
            const size_t at = static_cast<size_t>(col - 1);
            if ((s.exStyle & LVS_EX_SUBITEMIMAGES) != 0 && s.images[LVSIL_SMALL] != nullptr &&
                at < item.subImages.size() && item.subImages[at] >= 0) {
                ImageList_Draw(s.images[LVSIL_SMALL], item.subImages[at], dc, cell.Left, cell.Top,
                               ILD_NORMAL);
            }
            // A sub-item that was not set is beyond the vector's end and is drawn as empty text.
            DrawCellText(dc, at < item.sub.size() ? item.sub[at] : std::string(), label, fmt);
        }
    }
    if ((item.state & LVIS_FOCUSED) != 0 && focusedWindow) {
        RECT f{};
        SubItemRect(hwnd, s, index, 0, fullRow ? LVIR_BOUNDS : LVIR_LABEL, &f);
        // The same correction of the right edge as for the cell.
        if (!fullRow && !s.columns.empty()) {
            int l = 0;
            ColumnEdges(s, 0, &l, &f.Right);
        }
        DrawFocusRect(dc, &f);
    }
}

// Paints the list in layers: background, the rows inside the update box, then the grid lines over
// them.
void PaintList(HWND hwnd, ListState& s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    // BeginPaint and EndPaint run even with redrawing off, as they validate the window; otherwise
    // WM_PAINT would keep coming. SetRedraw invalidates the whole list when redrawing is turned on
    // again.
    if (!s.redraw) {
        EndPaint(hwnd, &ps);
        return;
    }
    RECT c{};
    GetClientRect(hwnd, &c);
    // This is the list's only background fill, since WM_ERASEBKGND is answered without painting.
    // CLR_NONE leaves what is there.
    if (s.back != CLR_NONE) {
        HBRUSH brush = CreateSolidBrush(Resolve(s.back, COLOR_WINDOW));
        FillRect(dc, &c, brush);
        DeleteObject(brush);
    }
    HGDIOBJ oldFont = SelectObject(dc, FontOf(s));
    const int rowHeight = RowHeight(hwnd, s);
    const int headerHeight = HeaderHeight(hwnd, s);
    // While a label is edited the focus is in the child, yet the list is drawn as focused, so the
    // selection does not fade.
    const bool focusedWindow = GetFocus() == hwnd || (s.edit != nullptr && GetFocus() == s.edit);
    const bool ownerDraw = (Style(hwnd) & LVS_OWNERDRAWFIXED) != 0;
    // The rows within the client area and the box to paint.
    const int bottom = std::min(c.Bottom, ps.rcPaint.Bottom);
    // Rounds up to include a row that shows in part: with a header of 20, rows of 17 and bottom
    // 100, (80 + 16) / 17 = 5 rows.
    const int last =
        std::min(Count(s), s.top + (bottom - headerHeight + rowHeight - 1) / rowHeight);
    for (int i = s.top; i < last; ++i) {
        RECT bounds{};
        SubItemRect(hwnd, s, i, 0, LVIR_BOUNDS, &bounds);
        // Skips rows wholly above the update box or under the header.
        if (bounds.Bottom <= std::max(ps.rcPaint.Top, headerHeight)) {
            continue;
        }
        if (ownerDraw) {
            const HWND parent = GetParent(hwnd);
            if (parent == nullptr) {
                continue;
            }
            const Item& item = s.items[static_cast<size_t>(i)];
            DRAWITEMSTRUCT d{};
            d.CtlType = ODT_LISTVIEW;
            d.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
            d.itemID = static_cast<UINT>(i);
            d.itemAction = ODA_DRAWENTIRE;
            // The parent learns of a selection whether or not the list has the focus and decides
            // itself how to show it; the focus state is passed on only for a focused list.
            d.itemState = ((item.state & LVIS_SELECTED) != 0 ? ODS_SELECTED : 0) |
                          ((item.state & LVIS_FOCUSED) != 0 && focusedWindow ? ODS_FOCUS : 0);
            d.hwndItem = hwnd;
            d.hDC = dc;
            d.rcItem = bounds;
            d.itemData = static_cast<ULONG_PTR>(item.param);
            // The parent may select fonts and colours and leave them in the DC; restoring it gives
            // the next row a clean start.
            const int saved = SaveDC(dc);
            SendMessageA(parent, WM_DRAWITEM, d.CtlID, reinterpret_cast<LPARAM>(&d));
            RestoreDC(dc, saved);
            if (StateOf(hwnd) != &s) {
                break;
            }
            continue;
        }
        const int saved = SaveDC(dc);
        DrawRow(hwnd, dc, s, i, focusedWindow);
        RestoreDC(dc, saved);
    }
    if ((s.exStyle & LVS_EX_GRIDLINES) != 0) {
        HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNFACE));
        HGDIOBJ oldPen = SelectObject(dc, pen);
        // On the last pixel line of each row, and on through the empty space below the items. With
        // a header of 20 and rows of 17 the first line is at y = 36.
        for (int y = headerHeight + rowHeight - 1; y < c.Bottom; y += rowHeight) {
            MoveToEx(dc, 0, y, nullptr);
            LineTo(dc, std::min(c.Right, TotalWidth(s) - s.scrollX), y);
        }
        int x = -s.scrollX;
        for (int index : s.order) {
            x += s.columns[static_cast<size_t>(index)].width;
            // One pixel inside the column's right edge.
            MoveToEx(dc, x - 1, headerHeight, nullptr);
            LineTo(dc, x - 1, c.Bottom);
        }
        // The pen must be out of the DC before it can be deleted.
        SelectObject(dc, oldPen);
        DeleteObject(pen);
    }
    SelectObject(dc, oldFont);
    EndPaint(hwnd, &ps);
}

// ---------------------------------------------------------------------------
// Items and columns

void CopyText(const std::string& text, char* out, int size) {
    if (out == nullptr || size <= 0) {
        return;
    }
    // `size` counts the terminator: "Hello" into a buffer of 4 becomes "Hel". A null or empty
    // buffer is left alone above.
    const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

// A text that changed is announced to the parent, as the item's state is,
// with LVIF_TEXT in uChanged.
void NotifyTextChanged(HWND hwnd, const LVITEMA& in) {
    NMLISTVIEW nm{};
    nm.iItem = in.iItem;
    nm.iSubItem = in.iSubItem;
    nm.uChanged = LVIF_TEXT;
    Notify(hwnd, &nm.hdr, LVN_ITEMCHANGED);
}

// Changes the fields named by the mask. A sub-item has only a text and an image, so the other mask
// bits count just for sub-item 0. A null text is taken as empty.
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
            // Grown as far as this sub-item; those in between come out empty.
            if (item.sub.size() <= at) {
                item.sub.resize(at + 1);
            }
            // Compared before the write, so that setting the same text again sends no
            // notification.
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
        // A negative indent would shift the box left of its cell.
        item.indent = std::max(0, in.iIndent);
    }
    InvalidateItem(hwnd, s, in.iItem);
    if (textChanged) {
        NotifyTextChanged(hwnd, in);
    }
    // Last, and through SetState, so the parent is asked. Its refusal becomes the answer even
    // though the other fields have been stored by then.
    if ((in.mask & LVIF_STATE) != 0) {
        return SetState(hwnd, in.iItem, in.state, in.stateMask);
    }
    return true;
}

// Fills in the fields named by the mask. The value, indent and state belong to the whole row and
// are answered for a sub-item too.
bool GetItem(const ListState& s, LVITEMA& out) {
    if (!ValidItem(s, out.iItem) || out.iSubItem < 0) {
        return false;
    }
    const Item& item = s.items[static_cast<size_t>(out.iItem)];
    // The maximum keeps sub-item 0 from wrapping round to a huge index; for it the caption is used
    // instead.
    const size_t at = static_cast<size_t>(std::max(out.iSubItem - 1, 0));
    if ((out.mask & LVIF_TEXT) != 0) {
        // A sub-item that exists as a column but was not set answers an empty text, and below an
        // image of -1.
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

// Takes over the fields named by the mask and leaves the rest, so it serves new and existing
// columns. LVCF_ORDER is left to the callers, because a move changes the shared order and not just
// this column.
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

// Measured in the list's font, the one DrawRow paints with.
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
    // The caption sets a lower limit when the header counts. A column without items otherwise fits
    // to 0.
    int w = header ? TextWidth(hwnd, s, s.columns[static_cast<size_t>(col)].text) + 12 : 0;
    for (int i = 0; i < Count(s); ++i) {
        const Item& item = s.items[static_cast<size_t>(i)];
        // For the gaps DrawCellText takes off: a text 40 wide asks for 44.
        int extra = 2 * kTextGap;
        const std::string* text = &item.text;
        static const std::string empty;
        if (col == 0) {
            // Laid out from 0, so labelLeft is the width of the indent, box and icon in front of
            // the text.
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

// `col` must be valid; the callers check it. The two autosize codes are negative, so they are
// replaced by a measured width before negatives are cut to 0.
void SetColumnWidth(HWND hwnd, ListState& s, int col, int width) {
    if (width == LVSCW_AUTOSIZE || width == LVSCW_AUTOSIZE_USEHEADER) {
        width = FittingWidth(hwnd, s, col, width == LVSCW_AUTOSIZE_USEHEADER);
    }
    // Stored before the header is told: the header's change notification comes back through
    // HeaderNotify, finds the width equal and stops there.
    s.columns[static_cast<size_t>(col)].width = std::max(0, width);
    PushHeaderWidth(s, col);
    Relayout(hwnd, s);
}

// The header's notifications: passed on to the parent (which may refuse
// what it may refuse), then acted on.
LRESULT HeaderNotify(HWND hwnd, ListState& s, NMHDR* hdr) {
    const UINT code = hdr->code;
    // Read only after the code has been checked below, because a bare NMHDR has no further fields.
    auto* nm = reinterpret_cast<NMHEADERA*>(hdr);
    const HWND parent = GetParent(hwnd);
    LRESULT answer = 0;
    if (parent != nullptr) {
        // The parent sees the header's notification as it came, with the header as sender.
        answer = SendMessageA(parent, WM_NOTIFY, hdr->idFrom, reinterpret_cast<LPARAM>(hdr));
    }
    ListState* p = StateOf(hwnd);
    if (p != &s) {
        return answer;
    }
    // Only the header's own notifications carry an item (NM_RCLICK is a bare
    // NMHDR).
    if (code > HDN_FIRST || code <= HDN_FIRST - 100) {
        // The header's codes count down from HDN_FIRST, hence a range that looks reversed. Others
        // go back with the parent's answer.
        return answer;
    }
    const int col = nm->iItem;
    const bool valid = col >= 0 && col < static_cast<int>(s.columns.size());
    switch (code) {
    case HDN_ITEMCLICKA:
        if (valid) {
            NMLISTVIEW lv{};
            // A column click names no item; the column is in iSubItem.
            lv.iItem = -1;
            lv.iSubItem = col;
            Notify(hwnd, &lv.hdr, LVN_COLUMNCLICK);
        }
        return 0;
    case HDN_TRACKA:
    case HDN_ITEMCHANGEDA:
        // Acts only on a width that differs, which ends the round trip between the list's and the
        // header's own changes.
        if (valid && nm->pitem != nullptr && (nm->pitem->mask & HDI_WIDTH) != 0 &&
            s.columns[static_cast<size_t>(col)].width != nm->pitem->cxy) {
            s.columns[static_cast<size_t>(col)].width = std::max(0, nm->pitem->cxy);
            Relayout(hwnd, s);
        }
        return answer;
    case HDN_DIVIDERDBLCLICKA:
        // The parent can keep its column width by answering anything but 0.
        if (valid && answer == 0) {
            SetColumnWidth(hwnd, s, col, LVSCW_AUTOSIZE);
        }
        return 0;
    case HDN_BEGINDRAG:
        // 1 refuses the drag, here when the extended style does not allow it.
        return (s.exStyle & LVS_EX_HEADERDRAGDROP) == 0 ? 1 : answer;
    case HDN_ENDDRAG:
        if (answer != 0 || !valid || nm->pitem == nullptr || (nm->pitem->mask & HDI_ORDER) == 0 ||
            (s.exStyle & LVS_EX_HEADERDRAGDROP) == 0) {
            // Tells the header to leave its item where it was, so both sides keep the old order.
            return 1;
        }
        // The header moves its item on this answer; the columns follow.
        std::erase(s.order, col);
        // The column is taken out first, so iOrder is its place in the finished row: {0, 1, 2}
        // with column 0 sent to 2 becomes {1, 2} and then {1, 2, 0}.
        s.order.insert(s.order.begin() +
                           std::clamp(nm->pitem->iOrder, 0, static_cast<int>(s.order.size())),
                       col);
        Relayout(hwnd, s);
        return 0;
    default:
        return answer;
    }
}

// ---------------------------------------------------------------------------
// Input

UINT KeyFlags() {
    UINT f = 0;
    // The key's down state is the top bit, so it reads as a negative number.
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
    // The anchor may lie on either side of the item.
    const int lo = std::min(anchor, item);
    const int hi = std::max(anchor, item);
    const ListState* s = StateOf(hwnd);
    for (int i = 0; s != nullptr && i < Count(*s); ++i) {
        // One pass selects inside the range and deselects outside it; items that are already right
        // pass without a notification.
        SetState(hwnd, i, i >= lo && i <= hi ? LVIS_SELECTED : 0, LVIS_SELECTED);
        s = StateOf(hwnd);
    }
}

// Switches between state images 1 and 2; an item with none counts as unchecked. It goes through
// SetState, so the parent can refuse.
void ToggleCheck(HWND hwnd, int item) {
    const ListState* s = StateOf(hwnd);
    if (s == nullptr || !ValidItem(*s, item)) {
        return;
    }
    const bool checked = (s->items[static_cast<size_t>(item)].state & LVIS_STATEIMAGEMASK) ==
                         INDEXTOSTATEIMAGEMASK(2);
    SetState(hwnd, item, INDEXTOSTATEIMAGEMASK(checked ? 1 : 2), LVIS_STATEIMAGEMASK);
}

// Focus (and selection) moved to `item` by the keyboard or a press.
void MoveTo(HWND hwnd, int item, bool extend, bool toggle) {
    ListState* s = StateOf(hwnd);
    if (s == nullptr || !ValidItem(*s, item)) {
        return;
    }
    // A single-selection list ignores Ctrl and Shift and takes the plain path at the end.
    const bool multi = (Style(hwnd) & LVS_SINGLESEL) == 0;
    // Ctrl flips this item and leaves the others. The item also becomes the anchor for a later
    // Shift selection.
    if (toggle && multi) {
        const bool on = (s->items[static_cast<size_t>(item)].state & LVIS_SELECTED) == 0;
        SetState(hwnd, item, (on ? LVIS_SELECTED : 0) | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        if ((s = StateOf(hwnd)) != nullptr) {
            s->anchor = item;
        }
    } else if (extend && multi && s->anchor >= 0) {
        // The anchor stays put, so repeated Shift moves turn around it: from anchor 3, going to 6
        // selects 3 to 6, and then going to 1 selects 1 to 3.
        const int anchor = s->anchor;
        SelectRange(hwnd, anchor, item);
        SetState(hwnd, item, LVIS_FOCUSED, LVIS_FOCUSED);
    } else {
        // The others are cleared first and this item spared, so a click on the selected item does
        // not flicker through a deselection.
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

// Tells the parent of a click, double click or right click with the modifier keys. `item` is -1
// for a click on empty space.
void ItemActivate(HWND hwnd, UINT code, int item, int sub, POINT pt) {
    NMITEMACTIVATE nm{};
    nm.iItem = item;
    nm.iSubItem = sub;
    nm.ptAction = pt;
    nm.uKeyFlags = KeyFlags();
    Notify(hwnd, &nm.hdr, code);
}

// Handles both single and double presses. The hit test and the old focus and selection are taken
// first, because the later steps change them and the label edit depends on how things were before
// the press.
void OnPress(HWND hwnd, ListState& s, POINT pt, bool doubleClick) {
    // The second press of a double click arrives before the timer has run out and so stops the
    // label editor from opening.
    KillTimer(hwnd, kEditTimer);
    const LVHITTESTINFO h = HitTest(hwnd, s, pt);
    const int focusedBefore = Focused(s);
    const bool wasSelected =
        ValidItem(s, h.iItem) && (s.items[static_cast<size_t>(h.iItem)].state & LVIS_SELECTED) != 0;
    // If a label is being edited, this takes the focus from its editor, which ends and saves the
    // edit.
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
    // With the capture the release arrives even if the mouse has left the window.
    SetCapture(hwnd);
    // A press on empty space clears the selection unless Ctrl is held. The press is already
    // recorded, so its release still sends a click, with item -1.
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
    // Only marks the edit as pending. The timer starts on release, once it is known that the press
    // was completed.
    if (p != nullptr && !doubleClick && keys == 0 && h.iItem == focusedBefore && wasSelected &&
        (h.flags & LVHT_ONITEMLABEL) != 0 && h.iSubItem == 0 &&
        (Style(hwnd) & LVS_EDITLABELS) != 0) {
        p->pendingEdit = true;
    }
    // After the check box and the edit test, as it changes the selection they look at.
    MoveTo(hwnd, h.iItem, (keys & MK_SHIFT) != 0, (keys & MK_CONTROL) != 0);
}

// Completes a press. A release without one, or after the capture was lost, does nothing.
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
        // Waits out the double-click time, in which a second press would still cancel the edit.
        SetTimer(hwnd, kEditTimer, ClockDoubleClickTime(), nullptr);
    }
    // Last, since the parent's handler may destroy the list.
    ItemActivate(hwnd, p->pressDouble ? NM_DBLCLK : NM_CLICK, p->pressItem, p->pressSub, pt);
}

// Answers whether the key was dealt with; on false the caller hands it to the default procedure.
// The parent hears of each key first.
bool OnKey(HWND hwnd, ListState& s, WPARAM vk) {
    NMLVKEYDOWN nk{};
    nk.wVKey = static_cast<WORD>(vk);
    Notify(hwnd, &nk.hdr, LVN_KEYDOWN);
    ListState* p = StateOf(hwnd);
    if (p == nullptr || p != &s) {
        // The list is gone, so true keeps the key from being handled any further.
        return true;
    }
    const int focused = Focused(s);
    const int page = std::max(1, CountPerPage(hwnd, s));
    const int last = Count(s) - 1;
    int target = -1;
    switch (vk) {
    case VK_UP:
        // Without a focused item the first key press goes to the first row.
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
        // Moves a page less one row, so that one row stays in view: with 10 rows a page, 25 goes
        // to 16. At least one row is moved.
        target = focused < 0 ? 0 : std::max(0, focused - (page - 1 > 0 ? page - 1 : 1));
        break;
    case VK_NEXT:
        target = focused < 0 ? 0 : std::min(last, focused + (page - 1 > 0 ? page - 1 : 1));
        break;
    case VK_LEFT:
    case VK_RIGHT:
        // One row height in pixels per key press.
        ScrollTo(hwnd, s, s.top,
                 s.scrollX + (vk == VK_LEFT ? -RowHeight(hwnd, s) : RowHeight(hwnd, s)));
        UpdateScrollBars(hwnd, s);
        return true;
    case VK_SPACE:
        if ((s.exStyle & LVS_EX_CHECKBOXES) != 0 && focused >= 0) {
            ToggleCheck(hwnd, focused);
        }
        // Taken even when there is no box to switch, so the space key goes no further.
        return true;
    default:
        return false;
    }
    // In an empty list `last` is -1 while a target may be 0, so both are tested.
    if (target >= 0 && last >= 0) {
        MoveTo(hwnd, target, GetKeyState(VK_SHIFT) < 0, false);
    }
    return true;
}

// Works out a raw position from the bar's code and lets Relayout bring it into range.
void OnScroll(HWND hwnd, ListState& s, int bar, int code) {
    RECT c{};
    GetClientRect(hwnd, &c);
    if (bar == SB_VERT) {
        const int page = std::max(1, CountPerPage(hwnd, s));
        int top = s.top;
        switch (code) {
        case SB_LINEUP:
            top -= 1;
            break;
        case SB_LINEDOWN:
            top += 1;
            break;
        case SB_PAGEUP:
            top -= page;
            break;
        case SB_PAGEDOWN:
            top += page;
            break;
        case SB_TOP:
            top = 0;
            break;
        case SB_BOTTOM:
            // One past the last item on purpose; the clamp turns it into the last full page.
            top = Count(s);
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: {
            // Asked from the bar, because the position in the message has only 16 bits and a long
            // list can exceed that.
            SCROLLINFO si{sizeof(SCROLLINFO), SIF_TRACKPOS, 0, 0, 0, 0, 0};
            GetScrollInfo(hwnd, SB_VERT, &si);
            top = si.nTrackPos;
            break;
        }
        default:
            return;
        }
        s.top = top;
        Relayout(hwnd, s);
        return;
    }
    int x = s.scrollX;
    switch (code) {
    case SB_LINELEFT:
        x -= 8;
        break;
    case SB_LINERIGHT:
        x += 8;
        break;
    case SB_PAGELEFT:
        x -= c.Right;
        break;
    case SB_PAGERIGHT:
        x += c.Right;
        break;
    case SB_LEFT:
        x = 0;
        break;
    case SB_RIGHT:
        x = TotalWidth(s);
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
        SCROLLINFO si{sizeof(SCROLLINFO), SIF_TRACKPOS, 0, 0, 0, 0, 0};
        GetScrollInfo(hwnd, SB_HORZ, &si);
        x = si.nTrackPos;
        break;
    }
    default:
        return;
    }
    s.scrollX = x;
    Relayout(hwnd, s);
}

// Removes an item after telling the parent. An edit of this very item is cancelled first, and the
// index is checked again after each call that may run the parent's code.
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
    // Sent while the item still exists, with its value in lParam, so the parent can release what
    // belongs to it.
    Notify(hwnd, &nm.hdr, LVN_DELETEITEM);
    p = StateOf(hwnd);
    if (p == nullptr || !ValidItem(*p, item)) {
        return;
    }
    p->items.erase(p->items.begin() + item);
    // An edited item further down moves up by one, and its index with it.
    if (p->editItem > item) {
        --p->editItem;
    }
    // Keeps the anchor on an existing item, or -1 once the list is empty.
    if (p->anchor >= Count(*p)) {
        p->anchor = Count(*p) - 1;
    }
    Relayout(hwnd, *p);
}

// One message to a list view with its state: a handler per message, named
// after what it does, and a switch of one line per message. A handler that
// notifies the parent looks the state up again afterwards: the parent may
// have destroyed the list.
class ListMessage {
public:
    // Lives for one message. `s_` refers into the map behind Lists(), so it must not be used after
    // something has destroyed the window.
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
            // Says the background is done; PaintList fills it, which avoids painting it twice.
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
            // The highlight and the focus rectangle depend on the focus, so the list is repainted
            // when it comes or goes.
            return Repaint(0);
        case WM_GETDLGCODE:
            // In a dialog the arrow keys and characters then come to the list instead of moving
            // between controls.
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
            // The bound keeps the index within the three entries.
            return wParam_ <= LVSIL_STATE ? reinterpret_cast<LRESULT>(s_.images[wParam_]) : 0;
        case LVM_SETEXTENDEDLISTVIEWSTYLE:
            return SetExtendedStyle();
        case LVM_GETEXTENDEDLISTVIEWSTYLE:
            return static_cast<LRESULT>(s_.exStyle);
        case LVM_SETHOVERTIME:
            // Answers the previous time, like the other setters that exchange a value.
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
    // Signed halves: while the mouse is captured, a point left of or above the window is negative.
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
        // Something else took the mouse, so the press is dropped.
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

    // Makes the header child and gives the list its first layout. The header has no buttons to
    // click under LVS_NOSORTHEADER. It is created without a size and without WS_VISIBLE; Relayout
    // places and shows it.
    LRESULT Create() {
        const DWORD buttons = (Style(hwnd_) & LVS_NOSORTHEADER) != 0 ? 0 : HDS_BUTTONS;
        const HWND header = CreateWindowExA(0, "SysHeader32", "", WS_CHILD | HDS_HORZ | buttons, 0,
                                            0, 0, 0, hwnd_, nullptr, nullptr, nullptr);
        if (ListState* p = StateOf(hwnd_)) {
            p->header = header;
        }
        if (ListState* p = StateOf(hwnd_)) {
            // The row height comes first, as the scroll bars are computed from it.
            Measure(hwnd_, *p);
            Relayout(hwnd_, *p);
        }
        return 0;
    }

    LRESULT Forget() {
        // From here StateOf answers null, which tells functions still waiting on a notification
        // that the list is gone. Default uses the copied message fields alone.
        Lists().erase(hwnd_); // s_ is gone from here on
        return Default();
    }

    // For changes that can alter the row height: size, style, font, image list or extended style.
    LRESULT Remeasure() {
        Measure(hwnd_, s_);
        Relayout(hwnd_, s_);
        return 0;
    }

    LRESULT SetFont() {
        // The handle is used as given and is not deleted by the list, so it must stay valid while
        // it is set.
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
        // Whatever changed while drawing was off is shown by one full repaint.
        if (s_.redraw) {
            InvalidateRect(hwnd_, nullptr, TRUE);
        }
        return 0;
    }

    LRESULT HeaderNotice() {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam_);
        // Notifications from other windows are answered with 0.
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
        // A right press on a selected item keeps the selection, so a context menu can act on
        // several items.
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
        // The default procedure turns the right release into WM_CONTEXTMENU, after the parent has
        // had NM_RCLICK.
        return Default();
    }

    LRESULT EditTimer() {
        if (wParam_ != kEditTimer) {
            return Default();
        }
        // A window timer repeats until it is stopped, and this one is wanted once.
        KillTimer(hwnd_, kEditTimer);
        // KillTimer does not take back a WM_TIMER already in the queue; the flag, which a new
        // press clears, catches that case.
        if (s_.pendingEdit) {
            s_.pendingEdit = false;
            EditLabel(hwnd_, Focused(s_));
        }
        return 0;
    }

    LRESULT Wheel() {
        // One notch is 120, so it moves three rows; turning away from the user is positive and
        // scrolls up.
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
        // An index past the end appends, and a negative one inserts at the front.
        const int at = std::clamp(in->iItem, 0, Count(s_));
        s_.items.insert(s_.items.begin() + at, Item{});
        // An editor open at or after the new row stays with its item. -1 is below each possible
        // `at` and is left alone.
        if (s_.editItem >= at) {
            ++s_.editItem;
        }
        LVITEMA copy = *in;
        copy.iItem = at;
        const UINT stateMask = copy.mask & LVIF_STATE;
        // The initial state is stored directly below, so a new item does not raise state
        // notifications that a parent could refuse.
        copy.mask &= ~LVIF_STATE;
        SetItem(hwnd_, s_, copy);
        Item& item = s_.items[static_cast<size_t>(at)];
        if (stateMask != 0) {
            item.state = copy.state & copy.stateMask;
        }
        // With check boxes on, a new item starts unchecked unless the caller gave a state image.
        if ((s_.exStyle & LVS_EX_CHECKBOXES) != 0 && (item.state & LVIS_STATEIMAGEMASK) == 0) {
            item.state |= INDEXTOSTATEIMAGEMASK(1);
        }
        Relayout(hwnd_, s_);
        NMLISTVIEW nm{};
        // Sent when the item is complete and laid out.
        nm.iItem = at;
        Notify(hwnd_, &nm.hdr, LVN_INSERTITEM);
        return at;
    }

    LRESULT SetItemText() {
        auto* in = reinterpret_cast<LVITEMA*>(lParam_);
        if (in == nullptr) {
            return FALSE;
        }
        // The item comes from wParam and the mask is forced, so of the caller's structure the
        // sub-item and text count. It works on a copy and leaves the original unchanged.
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
        // The length of what arrived in the buffer, which is shorter than the item's text if it
        // was cut.
        return static_cast<LRESULT>(std::strlen(out->pszText));
    }

    LRESULT SetItemState() {
        const auto* in = reinterpret_cast<const LVITEMA*>(lParam_);
        if (in == nullptr) {
            return FALSE;
        }
        const int item = static_cast<int>(static_cast<LONG_PTR>(wParam_));
        // -1 addresses the whole list. The answer is then TRUE even if the parent refused some of
        // the items.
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
        // The edited item is about to go, so its text is dropped.
        EndEdit(hwnd_, false);
        ListState* p = StateOf(hwnd_);
        if (p == nullptr) {
            return FALSE;
        }
        NMLISTVIEW nm{};
        nm.iItem = -1;
        // One notification for the whole list; no LVN_DELETEITEM follows for the single items.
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
        // Both ends are included. Indices without an item are passed over by InvalidateItem.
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
        // Sorting moves the items, and the editor is tied to an index.
        EndEdit(hwnd_, false);
        ListState* p = StateOf(hwnd_);
        if (p == nullptr) {
            return FALSE;
        }
        // The callback may not touch the list while it sorts a copy.
        std::vector<Item> items = p->items;
        // The callback gets the two items' lParam values and the message's wParam, not indices.
        SortItems(items, compare, static_cast<LPARAM>(wParam_));
        // If the callback destroyed the list or changed its number of items, the sorted copy no
        // longer matches and is dropped.
        if ((p = StateOf(hwnd_)) == nullptr || p->items.size() != items.size()) {
            return FALSE;
        }
        p->items = std::move(items);
        // The anchor was an index into the old order.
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
        // Columns at or after the new one move up by one index, and the order must follow.
        // Inserting at 1 turns {1, 0} into {2, 0}; at position 1 the new column then gives {2, 1,
        // 0}.
        for (int& o : s_.order) {
            if (o >= at) {
                ++o;
            }
        }
        int position = static_cast<int>(s_.order.size());
        if ((in->mask & LVCF_ORDER) != 0) {
            position = std::clamp(in->iOrder, 0, position);
        } else {
            // Without a wanted position the column goes to the place that equals its index.
            position = std::min(at, position);
        }
        s_.order.insert(s_.order.begin() + position, at);
        for (Item& item : s_.items) {
            // Texts of later sub-items move along with their columns. Shorter vectors need
            // nothing, since a missing text already counts as empty. Inserting at 0 leaves the
            // texts at their sub-item numbers.
            if (at >= 1 && static_cast<size_t>(at - 1) < item.sub.size()) {
                item.sub.insert(item.sub.begin() + (at - 1), std::string());
            }
        }
        // After `order` is complete, because the header item carries its position. The whole order
        // is then sent, so both sides agree on the other columns too.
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
            // Taken out before it is put back, so the wanted position is the final one and the
            // column appears once.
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
            // The position on screen, found by looking the index up in the order.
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
        // Closes the gap in the numbering: deleting column 0 from {2, 0, 1} leaves {2, 1}, which
        // becomes {1, 0}.
        for (int& o : s_.order) {
            if (o > col) {
                --o;
            }
        }
        for (Item& item : s_.items) {
            // The column's text goes with it, so the later ones line up again. For column 0 no
            // text is removed.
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
        // The low word is read as signed, so that the autosize codes -1 and -2 arrive as such.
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
        // Accepts only a permutation of the column indices: sorted, it must read 0, 1, 2 and so
        // on. {2, 0, 2} sorts to {0, 2, 2} and fails at the second place. Nothing is changed on a
        // refusal.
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
        // wParam is the room in the caller's array, which must hold the whole order.
        if (order == nullptr || static_cast<size_t>(wParam_) < s_.order.size()) {
            return FALSE;
        }
        std::copy(s_.order.begin(), s_.order.end(), order);
        return TRUE;
    }

    LRESULT GetItemRect() {
        auto* r = reinterpret_cast<RECT*>(lParam_);
        // The rectangle is input too: its left field carries the LVIR_ code and is then
        // overwritten with the result.
        return r != nullptr && SubItemRect(hwnd_, s_, static_cast<int>(wParam_), 0, r->Left, r)
                   ? TRUE
                   : FALSE;
    }

    LRESULT GetSubItemRect() {
        auto* r = reinterpret_cast<RECT*>(lParam_);
        // Here the top field carries the sub-item and the left field the LVIR_ code.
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
        // Only this message reports the column; the plain hit test leaves iSubItem as it came.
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
        // The vertical distance comes in pixels and is cut to whole rows: 40 pixels at a row
        // height of 17 scroll 2 rows.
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
        // Small images can raise the row height and they shift the labels.
        Remeasure();
        return reinterpret_cast<LRESULT>(old);
    }

    LRESULT SetExtendedStyle() {
        const DWORD old = s_.exStyle;
        // A mask of 0 means that all styles are set. Otherwise styles outside it stay: 0x20 with
        // mask and value 4 becomes 0x24.
        const DWORD mask = wParam_ == 0 ? 0xFFFFFFFF : static_cast<DWORD>(wParam_);
        s_.exStyle = (old & ~mask) | (static_cast<DWORD>(lParam_) & mask);
        // Switching the boxes on gives each item state image 1, unchecked; switching them off
        // clears the state images, so earlier checks are not remembered. The parent is not
        // notified of this.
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

namespace winlayer {

// The window procedure of the class. It creates the state on WM_NCCREATE, and every later message
// goes through a ListMessage built for it.
LRESULT ListViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        // Made before the default handling, so the messages that follow during creation find it.
        // The assignment also resets an entry left under the same handle.
        Lists()[hwnd] = ListState{};
        // The list keeps its own scroll bars: each shows while its range
        // leaves something to scroll.
        if (WindowRecord* w = Find(hwnd)) {
            w->style |= WS_VSCROLL | WS_HSCROLL;
        }
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    ListState* s = StateOf(hwnd);
    // Messages that arrive before WM_NCCREATE or after WM_NCDESTROY have no state to work on.
    if (s == nullptr) {
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    return ListMessage(hwnd, *s, msg, wParam, lParam).Dispatch();
}

} // namespace winlayer
