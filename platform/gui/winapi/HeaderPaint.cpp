// The "SysHeader32" class's painting: each item's text, bitmap or image in
// its format, owner-drawn items through WM_DRAWITEM, the filter buttons,
// and the mark where a dragged item would drop.

#include "Header_p.h"
#include "WinControls.h"

#include <algorithm>

namespace winlayer::header {

namespace {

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

} // namespace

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

} // namespace winlayer::header
