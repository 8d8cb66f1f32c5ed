// Owner-drawn items of the native classes: the parent draws an item
// (WM_DRAWITEM) into a memory context, and the widget shows the picture.

#include "Gdi_p.h"
#include "Natives_p.h"

#include <algorithm>

namespace winlayer::natives {

namespace {

// A bitmap of the item's size under a memory context, given back also when
// the drawing window's handler throws.
struct ItemContext {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp;
    HGDIOBJ oldBitmap;
    HGDIOBJ oldFont = nullptr;
    ItemContext(int w, int h)
        : bmp(CreateBitmap(w, h, 1, 32, nullptr)), oldBitmap(SelectObject(dc, bmp)) {}
    ~ItemContext() {
        if (oldFont != nullptr) {
            SelectObject(dc, oldFont);
        }
        SelectObject(dc, oldBitmap);
        DeleteDC(dc);
        DeleteObject(bmp);
    }
    ItemContext(const ItemContext&) = delete;
    ItemContext& operator=(const ItemContext&) = delete;
};

} // namespace

QImage OwnerDrawnItem(HWND hwnd, const OwnerDrawItem& item) {
    WindowRecord* w = Find(hwnd);
    const RECT& rc = item.rect;
    const int width = std::max(1, static_cast<int>(rc.Width()));
    const int height = std::max(1, static_cast<int>(rc.Height()));
    const HWND drawer = item.notify != nullptr ? item.notify : (w != nullptr ? w->parent : nullptr);
    if (w == nullptr || drawer == nullptr || Find(drawer) == nullptr) {
        return QImage();
    }
    const UINT id = static_cast<UINT>(w->id);
    ItemContext context(width, height);
    HDC dc = context.dc;
    HBRUSH brush = CreateSolidBrush(item.base);
    const RECT all(0, 0, width, height);
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    // The item's rectangle lies on the picture.
    SetViewportOrgEx(dc, -rc.Left, -rc.Top, nullptr);
    if (item.font != nullptr) {
        context.oldFont = SelectObject(dc, item.font);
    }
    SetTextColor(dc, item.text);
    SetBkColor(dc, item.base);
    DRAWITEMSTRUCT dis{item.ctlType, id, item.itemID, item.action, item.state,
                       hwnd,         dc, rc,          item.data};
    SendNotification(drawer, WM_DRAWITEM, id, reinterpret_cast<LPARAM>(&dis));
    QImage img(width, height, QImage::Format_RGB32);
    if (gdi::BitmapObj* b = gdi::LookupBitmap(context.bmp); b != nullptr && !b->img.isNull()) {
        const gdi::Surface s = gdi::SurfaceOf(*b);
        for (int y = 0; y < height && y < s.h; ++y) {
            for (int x = 0; x < width && x < s.w; ++x) {
                const COLORREF c = gdi::FromDevice(s.bpp, s.Get(x, y));
                img.setPixel(x, y, qRgb(GetRValue(c), GetGValue(c), GetBValue(c)));
            }
        }
    }
    img.setDevicePixelRatio(Scale());
    return img;
}

} // namespace winlayer::natives
