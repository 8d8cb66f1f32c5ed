// Device contexts: creation, saved states, attributes and the viewport origin.

#include "EmfFormat_p.h"
#include "Gdi_p.h"

#include <QRect>

#include <cmath>

namespace gdi {

// ---------------------------------------------------------------------------
// Contexts

void SetBitmapOf(DcState& st, const std::shared_ptr<BitmapObj>& bmp, HGDIOBJ handle) {
    st.bitmap = bmp;
    st.bitmapH = handle;
}

const ClipArea& RebuildArea(DcObj& dc) {
    ClipArea a;
    a.version = dc.clipVersion;
    const BitmapObj* bmp = dc.st.bitmap.get();
    const int w = (bmp != nullptr && !bmp->img.isNull()) ? bmp->img.width() : 0;
    const int h = (bmp != nullptr && !bmp->img.isNull()) ? bmp->img.height() : 0;
    if (w > 0 && h > 0) {
        QRegion r = dc.st.hasClip ? dc.st.clip.intersected(QRect(0, 0, w, h)) : QRegion(0, 0, w, h);
        if (dc.hasSystemClip) {
            r = r.intersected(dc.systemClip);
        }
        if (!r.isEmpty()) {
            a.empty = false;
            const QRect box = r.boundingRect();
            a.x0 = box.left();
            a.y0 = box.top();
            a.x1 = box.right();
            a.y1 = box.bottom();
            a.simple = r.rectCount() == 1;
            if (!a.simple) {
                for (const QRect& rc : r) {
                    if (a.bands.empty() || a.bands.back().y0 != rc.top() ||
                        a.bands.back().y1 != rc.bottom()) {
                        a.bands.push_back({rc.top(), rc.bottom(), {}});
                    }
                    a.bands.back().xs.emplace_back(rc.left(), rc.right());
                }
            }
        }
    }
    dc.area = std::move(a);
    dc.surface = SurfaceOf(*dc.st.bitmap);
    return dc.area;
}

void ClipChanged(DcObj& dc) {
    ++dc.clipVersion;
}

// Resolves a context for drawing; false for a bad handle.
bool Open(HDC handle, Target& t) {
    DcObj* dc = LookupDc(handle);
    if (dc == nullptr) {
        return false;
    }
    Open(*dc, t);
    return true;
}

void Open(DcObj& dc, Target& t) {
    t.dc = &dc;
    t.area = &AreaOf(dc);
    t.s = dc.surface;
}

} // namespace gdi

using namespace gdi;

// ===========================================================================
// Contexts

HDC CreateCompatibleDC(HDC dcH) {
    if (dcH != nullptr && !LookupDc(dcH)) {
        return nullptr;
    }
    Globals& g = G();
    auto dc = std::make_shared<DcObj>();
    DcState& st = dc->st;
    st.pen = Share<PenObj>(g.stock[BLACK_PEN], Kind::Pen);
    st.penH = g.stock[BLACK_PEN];
    st.brush = Share<BrushObj>(g.stock[WHITE_BRUSH], Kind::Brush);
    st.brushH = g.stock[WHITE_BRUSH];
    st.font = Share<FontObj>(g.stock[SYSTEM_FONT], Kind::Font);
    st.fontH = g.stock[SYSTEM_FONT];
    SetBitmapOf(st, Share<BitmapObj>(g.stockBitmap, Kind::Bitmap), g.stockBitmap);
    // A memory context reports the resolution of the device it is made for,
    // so that text drawn into a bitmap at 2x comes out at the window's size.
    if (dcH != nullptr) {
        dc->dpi = LookupDc(dcH)->dpi;
    } else {
        dc->dpi = g.screenDpi.load(std::memory_order_relaxed);
    }
    HDC handle = static_cast<HDC>(g.table.Add(dc));
    dc->handle = handle;
    return handle;
}

BOOL DeleteDC(HDC dcH) {
    auto dc = LookupDc(dcH);
    if (!dc) {
        return FALSE;
    }
    if (dc->st.bitmap && dc->st.bitmap->owner == dc) {
        dc->st.bitmap->owner = nullptr;
    }
    return G().table.Remove(dcH) ? TRUE : FALSE;
}

int SaveDC(HDC dcH) {
    auto dc = LookupDc(dcH);
    if (!dc) {
        return 0;
    }
    if (dc->rec) {
        RecValues(*dc, emf::kSaveDc, {});
    }
    dc->saved.push_back(dc->st);
    return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC dcH, int savedDC) {
    auto dc = LookupDc(dcH);
    if (!dc) {
        return FALSE;
    }
    const int depth = static_cast<int>(dc->saved.size());
    const int level = savedDC < 0 ? depth + savedDC + 1 : savedDC;
    if (level < 1 || level > depth) {
        return FALSE;
    }
    if (dc->rec) {
        RecValues(*dc, emf::kRestoreDc, {level - depth - 1});
    }
    DcState restored = dc->saved[static_cast<size_t>(level - 1)];
    if (restored.bitmap != dc->st.bitmap) {
        if (!restored.bitmap->stock && restored.bitmap->owner != nullptr &&
            restored.bitmap->owner != dc) {
            return FALSE;
        }
        if (dc->st.bitmap->owner == dc) {
            dc->st.bitmap->owner = nullptr;
        }
        if (!restored.bitmap->stock) {
            restored.bitmap->owner = dc;
        }
    }
    dc->st = std::move(restored);
    dc->saved.resize(static_cast<size_t>(level - 1));
    ClipChanged(*dc);
    return TRUE;
}

namespace {

// A printer's answers: its page, never the bitmap's (an information
// context has none).
int PrinterCaps(const DcObj& dc, int index) {
    const PrinterDeviceCaps& c = dc.printerCaps;
    switch (index) {
    case BITSPIXEL:
        return 24;
    case PLANES:
        return 1;
    case HORZRES:
        return c.width;
    case VERTRES:
        return c.height;
    case LOGPIXELSX:
    case LOGPIXELSY:
        return c.dpi;
    case HORZSIZE:
        return static_cast<int>(std::lround(c.width * 25.4 / c.dpi));
    case VERTSIZE:
        return static_cast<int>(std::lround(c.height * 25.4 / c.dpi));
    case PHYSICALWIDTH:
        return c.physicalWidth;
    case PHYSICALHEIGHT:
        return c.physicalHeight;
    case PHYSICALOFFSETX:
        return c.offsetX;
    case PHYSICALOFFSETY:
        return c.offsetY;
    case NUMCOLORS:
        return -1;
    case TECHNOLOGY:
        return dc.technology;
    default:
        return 0;
    }
}

} // namespace

HDC CreatePrinterDC(const PrinterDeviceCaps& caps, HBITMAP page) {
    if (caps.dpi <= 0 || caps.width <= 0 || caps.height <= 0 || caps.physicalWidth <= 0 ||
        caps.physicalHeight <= 0) {
        return nullptr;
    }
    std::shared_ptr<BitmapObj> bmp;
    if (page != nullptr) {
        bmp = Share<BitmapObj>(page, Kind::Bitmap);
        if (!bmp || bmp->stock || bmp->owner != nullptr) {
            return nullptr;
        }
    }
    HDC handle = CreateCompatibleDC(nullptr);
    DcObj* dc = LookupDc(handle);
    if (dc == nullptr) {
        return nullptr;
    }
    dc->printer = true;
    dc->printerCaps = caps;
    dc->dpi = caps.dpi;
    if (bmp) {
        SetBitmapOf(dc->st, bmp, page);
        bmp->owner = dc;
        ClipChanged(*dc);
    }
    return handle;
}

int GetDeviceCaps(HDC dcH, int index) {
    auto dc = LookupDc(dcH);
    if (!dc) {
        return 0;
    }
    if (dc->printer) {
        return PrinterCaps(*dc, index);
    }
    const BitmapObj& b = *dc->st.bitmap;
    switch (index) {
    case BITSPIXEL:
        return b.bpp == 15 ? 16 : b.bpp;
    case PLANES:
        return 1;
    case HORZRES:
        return b.width;
    case VERTRES:
        return b.height;
    case LOGPIXELSX:
    case LOGPIXELSY:
        return dc->dpi;
    case HORZSIZE:
        return static_cast<int>(std::lround(b.width * 25.4 / dc->dpi));
    case VERTSIZE:
        return static_cast<int>(std::lround(b.height * 25.4 / dc->dpi));
    case NUMCOLORS:
        return b.bpp <= 8 ? (1 << b.bpp) : -1;
    case TECHNOLOGY:
        return DT_RASDISPLAY;
    default:
        return 0;
    }
}

COLORREF SetTextColor(HDC dcH, COLORREF color) {
    auto dc = LookupDc(dcH);
    if (!dc) {
        return CLR_INVALID;
    }
    const COLORREF old = dc->st.textColor;
    dc->st.textColor = color & 0xFFFFFF;
    if (dc->rec) {
        RecValues(*dc, emf::kSetTextColor, {static_cast<int32_t>(dc->st.textColor)});
    }
    return old;
}

COLORREF GetTextColor(HDC dcH) {
    auto dc = LookupDc(dcH);
    return dc ? dc->st.textColor : CLR_INVALID;
}

COLORREF SetBkColor(HDC dcH, COLORREF color) {
    auto dc = LookupDc(dcH);
    if (!dc) {
        return CLR_INVALID;
    }
    const COLORREF old = dc->st.bkColor;
    dc->st.bkColor = color & 0xFFFFFF;
    if (dc->rec) {
        RecValues(*dc, emf::kSetBkColor, {static_cast<int32_t>(dc->st.bkColor)});
    }
    return old;
}

COLORREF GetBkColor(HDC dcH) {
    auto dc = LookupDc(dcH);
    return dc ? dc->st.bkColor : CLR_INVALID;
}

int SetBkMode(HDC dcH, int mode) {
    auto dc = LookupDc(dcH);
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) {
        return 0;
    }
    const int old = dc->st.bkMode;
    dc->st.bkMode = mode;
    if (dc->rec) {
        RecValues(*dc, emf::kSetBkMode, {mode});
    }
    return old;
}

int GetBkMode(HDC dcH) {
    auto dc = LookupDc(dcH);
    return dc ? dc->st.bkMode : 0;
}

int SetROP2(HDC dcH, int rop2) {
    auto dc = LookupDc(dcH);
    if (!dc || rop2 < R2_BLACK || rop2 > R2_WHITE) {
        return 0;
    }
    const int old = dc->st.rop2;
    dc->st.rop2 = rop2;
    if (dc->rec) {
        RecValues(*dc, emf::kSetRop2, {rop2});
    }
    return old;
}

int GetROP2(HDC dcH) {
    auto dc = LookupDc(dcH);
    return dc ? dc->st.rop2 : 0;
}

int SetPolyFillMode(HDC dcH, int mode) {
    auto dc = LookupDc(dcH);
    if (!dc || (mode != ALTERNATE && mode != WINDING)) {
        return 0;
    }
    const int old = dc->st.fillMode;
    dc->st.fillMode = mode;
    if (dc->rec) {
        RecValues(*dc, emf::kSetPolyFillMode, {mode});
    }
    return old;
}

int GetPolyFillMode(HDC dcH) {
    auto dc = LookupDc(dcH);
    return dc ? dc->st.fillMode : 0;
}

UINT SetTextAlign(HDC dcH, UINT align) {
    auto dc = LookupDc(dcH);
    if (!dc) {
        return GDI_ERROR;
    }
    const UINT old = dc->st.textAlign;
    dc->st.textAlign = align & (TA_UPDATECP | TA_CENTER | TA_BASELINE);
    if (dc->rec) {
        RecValues(*dc, emf::kSetTextAlign, {static_cast<int32_t>(dc->st.textAlign)});
    }
    return old;
}

UINT GetTextAlign(HDC dcH) {
    auto dc = LookupDc(dcH);
    return dc ? dc->st.textAlign : GDI_ERROR;
}

BOOL SetViewportOrgEx(HDC dcH, int x, int y, POINT* previous) {
    auto dc = LookupDc(dcH);
    if (!dc) {
        return FALSE;
    }
    if (previous != nullptr) {
        *previous = dc->st.org;
    }
    dc->st.org = POINT(x, y);
    if (dc->rec) {
        RecValues(*dc, emf::kSetViewportOrgEx, {x, y});
    }
    return TRUE;
}

BOOL GetViewportOrgEx(HDC dcH, POINT* origin) {
    auto dc = LookupDc(dcH);
    if (!dc || origin == nullptr) {
        return FALSE;
    }
    *origin = dc->st.org;
    return TRUE;
}

BOOL OffsetViewportOrgEx(HDC dcH, int dx, int dy, POINT* previous) {
    auto dc = LookupDc(dcH);
    if (!dc) {
        return FALSE;
    }
    if (previous != nullptr) {
        *previous = dc->st.org;
    }
    dc->st.org.x += dx;
    dc->st.org.y += dy;
    if (dc->rec) {
        RecValues(*dc, emf::kSetViewportOrgEx, {dc->st.org.x, dc->st.org.y});
    }
    return TRUE;
}
