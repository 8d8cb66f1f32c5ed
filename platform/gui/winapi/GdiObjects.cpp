// Objects of the drawing layer and their handles: start-up of the toolkit,
// the stock objects, selection, and the creation of pens, brushes, fonts and
// bitmaps.

#include "GdiExtra.h"
#include "Gdi_p.h"
#include "GuiToolkit.h"
#include "Integration.h"
#include "platform/rtl/Sanitizer.h"

#include <QApplication>

#include <clocale>
#include <cstdlib>

// ---------------------------------------------------------------------------
// Toolkit start-up

#if defined(QV_ADDRESS_SANITIZED)
// The font configuration library keeps a few caches for the life of the
// process without a pointer the leak checker can see; only its allocations
// are exempt.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}
#endif

namespace {

bool SetAndNotEmpty(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

} // namespace

bool GuiDisplayAvailable() {
    return SetAndNotEmpty("QT_QPA_PLATFORM") || SetAndNotEmpty("DISPLAY") ||
           SetAndNotEmpty("WAYLAND_DISPLAY");
}

void EnsureGuiToolkit() {
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    if (QCoreApplication::instance() != nullptr) {
        return;
    }
    if (!GuiDisplayAvailable()) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    static int argc = 1;
    static char name[] = "QuarvelViewer";
    static char* argv[] = {name, nullptr};
    // The window layer's own application object, kept for the whole run: the
    // toolkit's own clean-up at exit expects it to outlive every font and
    // image.
    winlayer::Toolkit().CreateApplication(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    winlayer::ClassLibrary().ConnectServices();
}

namespace gdi {

Globals* CreateGlobals() {
    auto* g = new Globals;
    g->mono = {0xFF000000u, 0xFFFFFFFFu};
    g->vga16 = MakeVga16();
    g->pal256 = Make256();
    auto addPen = [g](int index, int style, COLORREF c) {
        auto p = std::make_shared<PenObj>();
        p->lp.lopnStyle = static_cast<UINT>(style);
        p->lp.lopnWidth = POINT(1, 0);
        p->lp.lopnColor = c;
        p->stock = true;
        g->stock[static_cast<size_t>(index)] = g->table.Add(p);
    };
    auto addBrush = [g](int index, UINT style, COLORREF c) {
        auto b = std::make_shared<BrushObj>();
        b->lb.lbStyle = style;
        b->lb.lbColor = c;
        b->stock = true;
        g->stock[static_cast<size_t>(index)] = g->table.Add(b);
    };
    auto addFont = [g](int index, int height, int weight, const char* face) {
        auto f = std::make_shared<FontObj>();
        f->lf.lfHeight = height;
        f->lf.lfWeight = weight;
        f->lf.lfCharSet = DEFAULT_CHARSET;
        std::strncpy(f->lf.lfFaceName, face, LF_FACESIZE - 1);
        f->stock = true;
        g->stock[static_cast<size_t>(index)] = g->table.Add(f);
    };
    addBrush(WHITE_BRUSH, BS_SOLID, 0xFFFFFF);
    addBrush(LTGRAY_BRUSH, BS_SOLID, 0xC0C0C0);
    addBrush(GRAY_BRUSH, BS_SOLID, 0x808080);
    addBrush(DKGRAY_BRUSH, BS_SOLID, 0x404040);
    addBrush(BLACK_BRUSH, BS_SOLID, 0x000000);
    addBrush(NULL_BRUSH, BS_NULL, 0);
    addPen(WHITE_PEN, PS_SOLID, 0xFFFFFF);
    addPen(BLACK_PEN, PS_SOLID, 0x000000);
    addPen(NULL_PEN, PS_NULL, 0);
    addFont(SYSTEM_FONT, 16, FW_BOLD, "System");
    addFont(DEFAULT_GUI_FONT, -11, FW_NORMAL, "MS Shell Dlg");
    // The 1 x 1 monochrome bitmap of a fresh memory context.
    auto mono = std::make_shared<BitmapObj>();
    mono->width = 1;
    mono->height = 1;
    mono->bpp = 1;
    mono->img = QImage(1, 1, QImage::Format_Mono);
    mono->img.setColorTable(QList<QRgb>(g->mono.begin(), g->mono.end()));
    mono->img.fill(0u);
    mono->stock = true;
    g->stockBitmap = g->table.Add(mono);
    return g;
}

} // namespace gdi

using namespace gdi;

// ===========================================================================
// Objects

HGDIOBJ GetStockObject(int index) {
    if (index < 0 || index >= static_cast<int>(G().stock.size())) {
        return nullptr;
    }
    return G().stock[static_cast<size_t>(index)];
}

HGDIOBJ SelectObject(HDC dcH, HGDIOBJ object) {
    auto dc = LookupDc(dcH);
    std::shared_ptr<GdiObject> obj = G().table.Get(object);
    if (!dc || !obj) {
        return nullptr;
    }
    DcState& st = dc->st;
    HGDIOBJ previous = nullptr;
    switch (obj->kind) {
    case Kind::Pen:
        previous = st.penH;
        st.pen = std::static_pointer_cast<PenObj>(obj);
        st.penH = object;
        if (dc->rec) {
            RecSelected(*dc, Kind::Pen);
        }
        return previous;
    case Kind::Brush:
        previous = st.brushH;
        st.brush = std::static_pointer_cast<BrushObj>(obj);
        st.brushH = object;
        if (dc->rec) {
            RecSelected(*dc, Kind::Brush);
        }
        return previous;
    case Kind::Font:
        previous = st.fontH;
        st.font = std::static_pointer_cast<FontObj>(obj);
        st.fontH = object;
        if (dc->rec) {
            RecSelected(*dc, Kind::Font);
        }
        return previous;
    case Kind::Bitmap: {
        auto bmp = std::static_pointer_cast<BitmapObj>(obj);
        // A printer's context keeps its page.
        if (dc->printer) {
            return nullptr;
        }
        if (!bmp->stock && bmp->owner != nullptr && bmp->owner != dc) {
            return nullptr;
        }
        previous = st.bitmapH;
        if (st.bitmap && st.bitmap->owner == dc) {
            st.bitmap->owner = nullptr;
        }
        SetBitmapOf(st, bmp, object);
        if (!bmp->stock) {
            bmp->owner = dc;
        }
        ClipChanged(*dc);
        return previous;
    }
    case Kind::Region: {
        const int type = SetClip(*dc, std::static_pointer_cast<RegionObj>(obj)->rgn);
        if (dc->rec) {
            RecClip(*dc);
        }
        return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(type));
    }
    default:
        return nullptr;
    }
}

bool GetSelectedObjects(HDC dcH, HGDIOBJ* pen, HGDIOBJ* brush, HGDIOBJ* font) {
    auto dc = LookupDc(dcH);
    if (!dc) {
        return false;
    }
    *pen = dc->st.penH;
    *brush = dc->st.brushH;
    *font = dc->st.fontH;
    return true;
}

HGDIOBJ GetCurrentObject(HDC dcH, UINT type) {
    auto dc = LookupDc(dcH);
    if (!dc) {
        return nullptr;
    }
    switch (type) {
    case OBJ_PEN:
        return dc->st.penH;
    case OBJ_BRUSH:
        return dc->st.brushH;
    case OBJ_FONT:
        return dc->st.fontH;
    case OBJ_BITMAP:
        return dc->st.bitmapH;
    default:
        return nullptr;
    }
}

BOOL DeleteObject(HGDIOBJ object) {
    GdiObject* obj = G().table.Peek(object);
    if (!obj || obj->kind == Kind::DC || obj->kind == Kind::EnhMeta) {
        return FALSE;
    }
    if (obj->stock) {
        return TRUE;
    }
    return G().table.Remove(object) ? TRUE : FALSE;
}

DWORD GetObjectType(HGDIOBJ object) {
    GdiObject* obj = G().table.Peek(object);
    if (!obj) {
        return 0;
    }
    switch (obj->kind) {
    case Kind::Pen:
        return OBJ_PEN;
    case Kind::Brush:
        return OBJ_BRUSH;
    case Kind::Font:
        return OBJ_FONT;
    case Kind::Bitmap:
        return OBJ_BITMAP;
    case Kind::Region:
        return OBJ_REGION;
    case Kind::DC:
        return static_cast<DcObj*>(obj)->rec ? OBJ_ENHMETADC : OBJ_MEMDC;
    case Kind::EnhMeta:
        return OBJ_ENHMETAFILE;
    }
    return 0;
}

int GetObjectA(HGDIOBJ object, int size, void* buffer) {
    GdiObject* obj = G().table.Peek(object);
    if (!obj) {
        return 0;
    }
    auto copy = [&](const void* data, int n) {
        if (buffer == nullptr) {
            return n;
        }
        const int m = std::min(n, size);
        if (m <= 0) {
            return 0;
        }
        std::memcpy(buffer, data, static_cast<size_t>(m));
        return m;
    };
    switch (obj->kind) {
    case Kind::Pen:
        return copy(&static_cast<PenObj&>(*obj).lp, sizeof(LOGPEN));
    case Kind::Brush:
        return copy(&static_cast<BrushObj&>(*obj).lb, sizeof(LOGBRUSH));
    case Kind::Font:
        return copy(&static_cast<FontObj&>(*obj).lf, sizeof(LOGFONTA));
    case Kind::Bitmap: {
        const BitmapObj& b = static_cast<BitmapObj&>(*obj);
        BITMAP bm{};
        bm.bmWidth = b.width;
        bm.bmHeight = b.height;
        const int stored = b.bpp == 15 ? 16 : b.bpp;
        bm.bmWidthBytes = ((b.width * stored + 15) / 16) * 2;
        bm.bmPlanes = 1;
        bm.bmBitsPixel = static_cast<WORD>(b.bpp);
        return copy(&bm, sizeof(BITMAP));
    }
    default:
        return 0;
    }
}

HPEN CreatePen(int style, int width, COLORREF color) {
    if (style < PS_SOLID || style > PS_INSIDEFRAME) {
        return nullptr;
    }
    auto pen = std::make_shared<PenObj>();
    pen->lp.lopnStyle = static_cast<UINT>(style);
    pen->lp.lopnWidth = POINT(std::max(0, width), 0);
    pen->lp.lopnColor = color & 0xFFFFFF;
    return static_cast<HPEN>(G().table.Add(pen));
}

HPEN CreatePenIndirect(const LOGPEN* pen) {
    if (pen == nullptr) {
        return nullptr;
    }
    return CreatePen(static_cast<int>(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor);
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
    if (lb != nullptr && lb->lbStyle == BS_PATTERN) {
        return CreatePatternBrush(reinterpret_cast<HBITMAP>(lb->lbHatch));
    }
    if (lb == nullptr || lb->lbStyle > BS_HATCHED ||
        (lb->lbStyle == BS_HATCHED && lb->lbHatch > static_cast<ULONG_PTR>(HS_DIAGCROSS))) {
        return nullptr;
    }
    auto brush = std::make_shared<BrushObj>();
    brush->lb = *lb;
    brush->lb.lbColor &= 0xFFFFFF;
    return static_cast<HBRUSH>(G().table.Add(brush));
}

HBRUSH CreateSolidBrush(COLORREF color) {
    const LOGBRUSH lb{BS_SOLID, color, 0};
    return CreateBrushIndirect(&lb);
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
    if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) {
        return nullptr;
    }
    const LOGBRUSH lb{BS_HATCHED, color, static_cast<ULONG_PTR>(hatch)};
    return CreateBrushIndirect(&lb);
}

HFONT CreateFontIndirectA(const LOGFONTA* lf) {
    if (lf == nullptr) {
        return nullptr;
    }
    auto font = std::make_shared<FontObj>();
    font->lf = *lf;
    font->lf.lfFaceName[LF_FACESIZE - 1] = '\0';
    return static_cast<HFONT>(G().table.Add(font));
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                  DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, const char* faceName) {
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = static_cast<BYTE>(italic != 0);
    lf.lfUnderline = static_cast<BYTE>(underline != 0);
    lf.lfStrikeOut = static_cast<BYTE>(strikeOut != 0);
    lf.lfCharSet = static_cast<BYTE>(charSet);
    lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
    lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
    lf.lfQuality = static_cast<BYTE>(quality);
    lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
    if (faceName != nullptr) {
        std::strncpy(lf.lfFaceName, faceName, LF_FACESIZE - 1);
    }
    return CreateFontIndirectA(&lf);
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
    if (width < 0 || height < 0 || planes != 1) {
        return nullptr;
    }
    const int bpp = NormalizeBpp(bitsPerPixel);
    std::shared_ptr<BitmapObj> bmp = NewBitmap(width, height, bpp);
    if (!bmp) {
        return nullptr;
    }
    if (bits != nullptr && !bmp->img.isNull()) {
        const int stored = bpp == 15 ? 16 : bpp;
        const size_t rowBytes = static_cast<size_t>(((width * stored + 15) / 16) * 2);
        const auto* src = static_cast<const unsigned char*>(bits);
        Surface s = SurfaceOf(*bmp);
        for (int y = 0; y < height; ++y) {
            const unsigned char* row = src + rowBytes * static_cast<size_t>(y);
            if (bpp == 4) {
                for (int x = 0; x < width; ++x) {
                    const unsigned char b = row[x / 2];
                    s.Put(x, y, (x & 1) ? (b & 0xF) : (b >> 4));
                }
            } else if (bpp == 32) {
                for (int x = 0; x < width; ++x) {
                    uint32_t v;
                    std::memcpy(&v, row + 4 * x, 4);
                    s.Put(x, y, v & 0xFFFFFF);
                }
            } else {
                std::memcpy(s.bits + s.bpl * y, row,
                            std::min(rowBytes, static_cast<size_t>(s.bpl)));
            }
        }
    }
    return static_cast<HBITMAP>(G().table.Add(bmp));
}

HBITMAP CreateCompatibleBitmap(HDC dcH, int width, int height) {
    int bpp = 32;
    if (dcH != nullptr) {
        auto dc = LookupDc(dcH);
        if (!dc) {
            return nullptr;
        }
        bpp = dc->st.bitmap->bpp;
    }
    return CreateBitmap(width, height, 1, static_cast<UINT>(bpp), nullptr);
}

// ===========================================================================
// System colours

COLORREF GetSysColor(int index) {
    static const COLORREF colours[31] = {
        RGB(200, 200, 200), RGB(0, 0, 0),       RGB(153, 180, 209), RGB(191, 205, 219),
        RGB(240, 240, 240), RGB(255, 255, 255), RGB(100, 100, 100), RGB(0, 0, 0),
        RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(180, 180, 180), RGB(244, 247, 252),
        RGB(171, 171, 171), RGB(0, 120, 215),   RGB(255, 255, 255), RGB(240, 240, 240),
        RGB(160, 160, 160), RGB(109, 109, 109), RGB(0, 0, 0),       RGB(0, 0, 0),
        RGB(255, 255, 255), RGB(105, 105, 105), RGB(227, 227, 227), RGB(0, 0, 0),
        RGB(255, 255, 225), RGB(0, 0, 0),       RGB(0, 102, 204),   RGB(185, 209, 234),
        RGB(215, 228, 242), RGB(51, 153, 255),  RGB(240, 240, 240)};
    if (index < 0 || index > 30) {
        return 0;
    }
    return colours[index];
}
