// The "SysListView32" class's painting: rows in the list's colours or
// owner-drawn through WM_DRAWITEM, cells' texts clipped to their columns.

#include "ListView_p.h"
#include "WinControls.h"

#include <algorithm>

namespace winlayer::listview {

// ---------------------------------------------------------------------------
// Painting

COLORREF Resolve(COLORREF c, int sys) {
    return c == CLR_DEFAULT ? GetSysColor(sys) : c;
}

namespace {

void DrawCellText(HDC dc, const std::string& text, RECT r, int fmt) {
    const UINT align = (fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_RIGHT    ? DT_RIGHT
                       : (fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_CENTER ? DT_CENTER
                                                                     : DT_LEFT;
    r.Left += kTextGap;
    r.Right -= kTextGap;
    if (r.Right > r.Left && !text.empty()) {
        DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r,
                  align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
}

void DrawRow(HWND hwnd, HDC dc, ListState& s, int index, bool focusedWindow) {
    const Item& item = s.items[static_cast<size_t>(index)];
    const bool selected = (item.state & LVIS_SELECTED) != 0 &&
                          (focusedWindow || (Style(hwnd) & LVS_SHOWSELALWAYS) != 0);
    const bool fullRow = (s.exStyle & LVS_EX_FULLROWSELECT) != 0;
    RECT bounds{};
    SubItemRect(hwnd, s, index, 0, LVIR_BOUNDS, &bounds);
    const COLORREF textColour = Resolve(s.text, COLOR_WINDOWTEXT);
    const int columns = std::max(1, static_cast<int>(s.columns.size()));
    for (int col = 0; col < columns; ++col) {
        RECT cell{};
        SubItemRect(hwnd, s, index, col, col == 0 ? LVIR_LABEL : LVIR_BOUNDS, &cell);
        if (col == 0 && !s.columns.empty()) {
            int l = 0;
            ColumnEdges(s, 0, &l, &cell.Right);
        }
        const bool highlight = selected && (fullRow || col == 0);
        RECT label = cell;
        if (col > 0) {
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
                const int size = std::min(13, bounds.Bottom - bounds.Top);
                RECT box(p.stateLeft + 1, bounds.Top + (bounds.Bottom - bounds.Top - size) / 2,
                         p.stateLeft + 1 + size, 0);
                box.Bottom = box.Top + size;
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
            const size_t at = static_cast<size_t>(col - 1);
            if ((s.exStyle & LVS_EX_SUBITEMIMAGES) != 0 && s.images[LVSIL_SMALL] != nullptr &&
                at < item.subImages.size() && item.subImages[at] >= 0) {
                ImageList_Draw(s.images[LVSIL_SMALL], item.subImages[at], dc, cell.Left, cell.Top,
                               ILD_NORMAL);
            }
            DrawCellText(dc, at < item.sub.size() ? item.sub[at] : std::string(), label, fmt);
        }
    }
    if ((item.state & LVIS_FOCUSED) != 0 && focusedWindow) {
        RECT f{};
        SubItemRect(hwnd, s, index, 0, fullRow ? LVIR_BOUNDS : LVIR_LABEL, &f);
        if (!fullRow && !s.columns.empty()) {
            int l = 0;
            ColumnEdges(s, 0, &l, &f.Right);
        }
        DrawFocusRect(dc, &f);
    }
}

} // namespace

void PaintList(HWND hwnd, ListState& s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (!s.redraw) {
        EndPaint(hwnd, &ps);
        return;
    }
    RECT c{};
    GetClientRect(hwnd, &c);
    if (s.back != CLR_NONE) {
        HBRUSH brush = CreateSolidBrush(Resolve(s.back, COLOR_WINDOW));
        FillRect(dc, &c, brush);
        DeleteObject(brush);
    }
    HGDIOBJ oldFont = SelectObject(dc, FontOf(s));
    const int rowHeight = RowHeight(hwnd, s);
    const int headerHeight = HeaderHeight(hwnd, s);
    const bool focusedWindow = GetFocus() == hwnd || (s.edit != nullptr && GetFocus() == s.edit);
    const bool ownerDraw = (Style(hwnd) & LVS_OWNERDRAWFIXED) != 0;
    // The rows within the client area and the box to paint.
    const int bottom = std::min(c.Bottom, ps.rcPaint.Bottom);
    const int last =
        std::min(Count(s), s.top + (bottom - headerHeight + rowHeight - 1) / rowHeight);
    for (int i = s.top; i < last; ++i) {
        RECT bounds{};
        SubItemRect(hwnd, s, i, 0, LVIR_BOUNDS, &bounds);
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
            d.itemState = ((item.state & LVIS_SELECTED) != 0 ? ODS_SELECTED : 0) |
                          ((item.state & LVIS_FOCUSED) != 0 && focusedWindow ? ODS_FOCUS : 0);
            d.hwndItem = hwnd;
            d.hDC = dc;
            d.rcItem = bounds;
            d.itemData = static_cast<ULONG_PTR>(item.param);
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
        for (int y = headerHeight + rowHeight - 1; y < c.Bottom; y += rowHeight) {
            MoveToEx(dc, 0, y, nullptr);
            LineTo(dc, std::min(c.Right, TotalWidth(s) - s.scrollX), y);
        }
        int x = -s.scrollX;
        for (int index : s.order) {
            x += s.columns[static_cast<size_t>(index)].width;
            MoveToEx(dc, x - 1, headerHeight, nullptr);
            LineTo(dc, x - 1, c.Bottom);
        }
        SelectObject(dc, oldPen);
        DeleteObject(pen);
    }
    SelectObject(dc, oldFont);
    EndPaint(hwnd, &ps);
}

} // namespace winlayer::listview
