// Palettes, colour conversion, raster operations and pixel storage.

#include "Gdi_p.h"

#include <QList>

namespace gdi {

// ---------------------------------------------------------------------------
// Palettes and colours

std::vector<QRgb> MakeVga16() {
    static const uint32_t colours[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                         0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                         0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    std::vector<QRgb> p;
    for (uint32_t c : colours) {
        p.push_back(0xFF000000u | c);
    }
    return p;
}

// 256 colours arranged so that index i and 255 - i are complementary, which
// keeps XOR drawing on 8-bit bitmaps meaningful: 10 fixed colours at each
// end, grey steps, and a 6 x 6 x 6 colour cube in the middle.
std::vector<QRgb> Make256() {
    static const uint32_t low[10] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080,
                                     0x800080, 0x008080, 0xC0C0C0, 0x808080, 0xA6CAF0};
    std::vector<QRgb> p(256, 0xFF000000u);
    for (int i = 0; i < 10; ++i) {
        p[static_cast<size_t>(i)] = 0xFF000000u | low[i];
        p[static_cast<size_t>(255 - i)] = 0xFF000000u | (~low[i] & 0xFFFFFF);
    }
    for (int i = 10; i < 20; ++i) {
        const uint32_t v = static_cast<uint32_t>((i - 9) * 11);
        p[static_cast<size_t>(i)] = 0xFF000000u | (v << 16) | (v << 8) | v;
        const uint32_t w = 255 - v;
        p[static_cast<size_t>(255 - i)] = 0xFF000000u | (w << 16) | (w << 8) | w;
    }
    for (int r = 0; r < 6; ++r) {
        for (int g = 0; g < 6; ++g) {
            for (int b = 0; b < 6; ++b) {
                const uint32_t rv = static_cast<uint32_t>(r * 51);
                const uint32_t gv = static_cast<uint32_t>(g * 51);
                const uint32_t bv = static_cast<uint32_t>(b * 51);
                p[static_cast<size_t>(20 + 36 * r + 6 * g + b)] =
                    0xFF000000u | (rv << 16) | (gv << 8) | bv;
            }
        }
    }
    return p;
}

const std::vector<QRgb>* PaletteFor(int bpp) {
    switch (bpp) {
    case 1:
        return &G().mono;
    case 4:
        return &G().vga16;
    case 8:
        return &G().pal256;
    default:
        return nullptr;
    }
}

uint32_t NearestIndex(const std::vector<QRgb>& palette, COLORREF c) {
    const int r = GetRValue(c);
    const int g = GetGValue(c);
    const int b = GetBValue(c);
    uint32_t best = 0;
    long bestDist = -1;
    for (size_t i = 0; i < palette.size(); ++i) {
        const int dr = qRed(palette[i]) - r;
        const int dg = qGreen(palette[i]) - g;
        const int db = qBlue(palette[i]) - b;
        const long d =
            static_cast<long>(dr) * dr + static_cast<long>(dg) * dg + static_cast<long>(db) * db;
        // On a tie the later entry wins (for black and white: white).
        if (bestDist < 0 || d <= bestDist) {
            best = static_cast<uint32_t>(i);
            bestDist = d;
        }
    }
    return best;
}

uint32_t MaskFor(int bpp) {
    switch (bpp) {
    case 1:
        return 0x1;
    case 4:
        return 0xF;
    case 8:
        return 0xFF;
    case 15:
        return 0x7FFF;
    case 16:
        return 0xFFFF;
    default:
        return 0xFFFFFF;
    }
}

uint32_t ToDevice(int bpp, COLORREF c) {
    const uint32_t r = GetRValue(c);
    const uint32_t g = GetGValue(c);
    const uint32_t b = GetBValue(c);
    switch (bpp) {
    case 1:
    case 4:
    case 8:
        return NearestIndex(*PaletteFor(bpp), c);
    case 15:
        return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    case 16:
        return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    default:
        return (r << 16) | (g << 8) | b;
    }
}

COLORREF FromDevice(int bpp, uint32_t v) {
    switch (bpp) {
    case 1:
    case 4:
    case 8: {
        const std::vector<QRgb>& p = *PaletteFor(bpp);
        const QRgb q = p[std::min<size_t>(v, p.size() - 1)];
        return RGB(static_cast<BYTE>(qRed(q)), static_cast<BYTE>(qGreen(q)),
                   static_cast<BYTE>(qBlue(q)));
    }
    case 15: {
        const uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
        return RGB(static_cast<BYTE>((r << 3) | (r >> 2)), static_cast<BYTE>((g << 3) | (g >> 2)),
                   static_cast<BYTE>((b << 3) | (b >> 2)));
    }
    case 16: {
        const uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
        return RGB(static_cast<BYTE>((r << 3) | (r >> 2)), static_cast<BYTE>((g << 2) | (g >> 4)),
                   static_cast<BYTE>((b << 3) | (b >> 2)));
    }
    default:
        return RGB(static_cast<BYTE>((v >> 16) & 0xFF), static_cast<BYTE>((v >> 8) & 0xFF),
                   static_cast<BYTE>(v & 0xFF));
    }
}

uint32_t Rop3(uint32_t table, uint32_t p, uint32_t s, uint32_t d, uint32_t mask) {
    uint32_t r = 0;
    for (uint32_t idx = 0; idx < 8; ++idx) {
        if ((table >> idx) & 1) {
            r |= ((idx & 4) ? p : ~p) & ((idx & 2) ? s : ~s) & ((idx & 1) ? d : ~d);
        }
    }
    return r & mask;
}

// ---------------------------------------------------------------------------
// Pixel storage

QImage::Format QtFormatFor(int bpp) {
    switch (bpp) {
    case 1:
        return QImage::Format_Mono;
    case 4:
    case 8:
        return QImage::Format_Indexed8;
    case 15:
        return QImage::Format_RGB555;
    case 16:
        return QImage::Format_RGB16;
    case 24:
        return QImage::Format_BGR888;
    default:
        return QImage::Format_RGB32;
    }
}

int NormalizeBpp(UINT bpp) {
    switch (bpp) {
    case 1:
    case 4:
    case 8:
    case 15:
    case 16:
    case 24:
    case 32:
        return static_cast<int>(bpp);
    default:
        return 32;
    }
}

Surface SurfaceOf(BitmapObj& bmp) {
    Surface s;
    s.bpp = bmp.bpp;
    s.mask = MaskFor(bmp.bpp);
    if (bmp.img.isNull()) {
        return s;
    }
    s.bits = bmp.img.bits();
    s.bpl = bmp.img.bytesPerLine();
    s.w = bmp.img.width();
    s.h = bmp.img.height();
    return s;
}

std::shared_ptr<BitmapObj> NewBitmap(int width, int height, int bpp) {
    auto bmp = std::make_shared<BitmapObj>();
    bmp->width = std::max(0, width);
    bmp->height = std::max(0, height);
    bmp->bpp = bpp;
    if (bmp->width > 0 && bmp->height > 0) {
        QImage img(bmp->width, bmp->height, QtFormatFor(bpp));
        if (img.isNull()) {
            return nullptr;
        }
        if (const std::vector<QRgb>* p = PaletteFor(bpp)) {
            img.setColorTable(QList<QRgb>(p->begin(), p->end()));
        }
        img.setDotsPerMeterX(3780);
        img.setDotsPerMeterY(3780);
        bmp->img = std::move(img);
        Surface s = SurfaceOf(*bmp);
        const uint32_t white = ToDevice(bpp, 0xFFFFFF);
        for (int y = 0; y < s.h; ++y) {
            s.Run(y, 0, s.w - 1, white, R2_COPYPEN);
        }
    }
    return bmp;
}

} // namespace gdi
