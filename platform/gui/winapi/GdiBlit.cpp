// Block transfers between contexts, and bitmap conversion and file images.

#include "GdiExtra.h"
#include "Gdi_p.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <unordered_map>

namespace {

using namespace gdi;

// ---------------------------------------------------------------------------
// Block transfers

bool RopUsesSource(uint32_t t) {
    return ((t >> 2) ^ t) & 0x33;
}
bool RopUsesPattern(uint32_t t) {
    return ((t >> 4) ^ t) & 0x0F;
}

// A block's corner and size to device coordinates. Under a mapping the
// size is the difference of the mapped corners, so a block the mapping
// turns over keeps its sign there (and mirrors against one that it does
// not).
void BlockToDevice(const DcObj& dc, int64_t& x, int64_t& y, int64_t& w, int64_t& h) {
    if (!dc.st.mapped) {
        ToDevicePoint(dc, x, y);
        return;
    }
    int64_t x1 = x + w, y1 = y + h;
    ToDevicePoint(dc, x, y);
    ToDevicePoint(dc, x1, y1);
    w = x1 - x;
    h = y1 - y;
}

// keyColour, when given, names the source colour that is left out.
bool Blit(HDC destH, int64_t x, int64_t y, int64_t w, int64_t h, HDC srcH, int64_t sx, int64_t sy,
          int64_t sw, int64_t sh, DWORD rop, const COLORREF* keyColour = nullptr) {
    Target t;
    if (!Open(destH, t)) {
        return false;
    }
    const uint32_t table = (rop >> 16) & 0xFF;
    const bool useSrc = RopUsesSource(table);
    DcObj* src = nullptr;
    if (useSrc) {
        src = LookupDc(srcH);
        if (!src) {
            return false;
        }
    }
    if (t.dc->rec) {
        RecBlit(*t.dc, x, y, w, h, src, sx, sy, sw, sh, rop, keyColour);
    }
    BlockToDevice(*t.dc, x, y, w, h);
    if (!InRange(x) || !InRange(y) || !InRange(w) || !InRange(h) || !InRange(sx) || !InRange(sy) ||
        !InRange(sw) || !InRange(sh)) {
        return false;
    }
    if (w == 0 || h == 0) {
        return true;
    }
    const ClipArea& area = *t.area;
    if (area.empty) {
        return true;
    }
    Surface& ds = t.s;
    // Source pixels, copied first when source and destination are one image.
    QImage srcCopy;
    Surface ss;
    COLORREF srcBk = 0;
    if (useSrc) {
        if (sw == 0 || sh == 0) {
            return true;
        }
        BlockToDevice(*src, sx, sy, sw, sh);
        if (!InRange(sx) || !InRange(sy) || !InRange(sw) || !InRange(sh)) {
            return false;
        }
        if (sw == 0 || sh == 0) {
            return true;
        }
        BitmapObj& sb = *src->st.bitmap;
        if (sb.img.isNull()) {
            return true;
        }
        srcBk = src->st.bkColor;
        if (src->st.bitmap == t.dc->st.bitmap) {
            srcCopy = sb.img.copy();
            ss.bpp = sb.bpp;
            ss.mask = MaskFor(sb.bpp);
            ss.bits = srcCopy.bits();
            ss.bpl = srcCopy.bytesPerLine();
            ss.w = srcCopy.width();
            ss.h = srcCopy.height();
        } else {
            ss = SurfaceOf(sb);
        }
    }
    const BrushInk brush = InkOf(*t.dc->st.brush, *t.dc, ds.bpp);
    const bool usePat = RopUsesPattern(table);
    const uint32_t srcBkDev = useSrc ? ToDevice(ss.bpp, srcBk) : 0;
    const uint32_t destText = ToDevice(ds.bpp, t.dc->st.textColor);
    const uint32_t destBk = ToDevice(ds.bpp, t.dc->st.bkColor);
    std::unordered_map<uint32_t, uint32_t> memo;
    auto convert = [&](uint32_t v) -> uint32_t {
        if (ss.bpp == 1 && ds.bpp == 1) {
            return v;
        }
        if (ss.bpp == 1) {
            return v ? destBk : destText;
        }
        if (ds.bpp == 1) {
            return v == srcBkDev ? 1u : 0u;
        }
        if (ss.bpp == ds.bpp) {
            return v;
        }
        auto it = memo.find(v);
        if (it != memo.end()) {
            return it->second;
        }
        const uint32_t d = ToDevice(ds.bpp, FromDevice(ss.bpp, v));
        memo.emplace(v, d);
        return d;
    };
    const int64_t dxa = std::min(x, x + w), dxb = std::max(x, x + w) - 1;
    const int64_t dya = std::min(y, y + h), dyb = std::max(y, y + h) - 1;
    const bool keyed = keyColour != nullptr && useSrc;
    const uint32_t key = keyed ? ToDevice(ss.bpp, *keyColour) : 0;
    const bool plainCopy = table == 0xCC && useSrc && !keyed && ss.bpp == ds.bpp && sw == w &&
                           sh == h && w > 0 && h > 0 && ds.bpp >= 8;
    for (int64_t py = std::max<int64_t>(dya, area.y0); py <= std::min<int64_t>(dyb, area.y1);
         ++py) {
        const int64_t srow = useSrc ? sy + FloorDiv((2 * (py - y) + 1) * sh, 2 * h) : 0;
        if (useSrc && (srow < 0 || srow >= ss.h)) {
            continue;
        }
        area.Runs(py, dxa, dxb, [&](int xa, int xb) {
            if (plainCopy) {
                int64_t a = xa;
                int64_t b = xb;
                a = std::max<int64_t>(a, x - sx);
                b = std::min<int64_t>(b, x - sx + ss.w - 1);
                if (a > b) {
                    return;
                }
                const int bytes =
                    ds.bpp == 24 ? 3 : (ds.bpp == 32 ? 4 : (ds.bpp == 8 || ds.bpp == 4 ? 1 : 2));
                std::memmove(ds.bits + py * ds.bpl + a * bytes,
                             ss.bits + srow * ss.bpl + (a - x + sx) * bytes,
                             static_cast<size_t>((b - a + 1) * bytes));
                return;
            }
            for (int64_t px = xa; px <= xb; ++px) {
                uint32_t s = 0;
                if (useSrc) {
                    const int64_t scol = sx + FloorDiv((2 * (px - x) + 1) * sw, 2 * w);
                    if (scol < 0 || scol >= ss.w) {
                        continue;
                    }
                    const uint32_t raw = ss.Get(scol, srow);
                    if (keyed && raw == key) {
                        continue;
                    }
                    s = convert(raw);
                }
                uint32_t p = 0;
                if (usePat && !brush.none) {
                    p = brush.fg;
                    if (brush.image != nullptr) {
                        p = brush.ImageAt(px, py);
                    } else if (brush.hatched && !brush.HatchOn(px, py)) {
                        p = brush.bg;
                    }
                }
                const uint32_t d = ds.Get(px, py);
                ds.Put(px, py, Rop3(table, p, s, d, ds.mask));
            }
        });
    }
    return true;
}

// Nearest-colour copy of a Qt image into a bitmap surface.
void CopyImageInto(const QImage& from, BitmapObj& to) {
    Surface s = SurfaceOf(to);
    const QImage rgb = from.convertToFormat(QImage::Format_RGB32);
    const int w = std::min(s.w, rgb.width());
    const int h = std::min(s.h, rgb.height());
    std::unordered_map<uint32_t, uint32_t> memo;
    for (int y = 0; y < h; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const uint32_t c = row[x] & 0xFFFFFF;
            auto it = memo.find(c);
            uint32_t v;
            if (it != memo.end()) {
                v = it->second;
            } else {
                v = ToDevice(to.bpp, RGB(static_cast<BYTE>(qRed(c)), static_cast<BYTE>(qGreen(c)),
                                         static_cast<BYTE>(qBlue(c))));
                memo.emplace(c, v);
            }
            s.Put(x, y, v);
        }
    }
}

// Bits per pixel a file image was stored with (BMP and PNG headers), 0 when
// unknown.
int StoredDepth(const unsigned char* d, size_t n) {
    if (n >= 30 && d[0] == 'B' && d[1] == 'M') {
        return d[28] | (d[29] << 8);
    }
    static const unsigned char png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (n >= 26 && std::memcmp(d, png, 8) == 0) {
        const int bitDepth = d[24];
        const int colourType = d[25];
        switch (colourType) {
        case 0:
            return bitDepth == 1 ? 1 : 32;
        case 2:
            return bitDepth == 8 ? 24 : 32;
        case 3:
            return bitDepth == 1 ? 1 : 8;
        default:
            return 32;
        }
    }
    return 0;
}

} // namespace

using namespace gdi;

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
    if (RopUsesSource((rop >> 16) & 0xFF)) {
        return FALSE;
    }
    return Blit(dc, x, y, width, height, nullptr, 0, 0, width, height, rop) ? TRUE : FALSE;
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop) {
    return Blit(dest, x, y, width, height, source, sx, sy, width, height, rop) ? TRUE : FALSE;
}

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, int sw,
                int sh, DWORD rop) {
    return Blit(dest, x, y, width, height, source, sx, sy, sw, sh, rop) ? TRUE : FALSE;
}

BOOL TransparentBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy,
                    int sw, int sh, UINT transparent) {
    const COLORREF key = transparent & 0xFFFFFF;
    return Blit(dest, x, y, width, height, source, sx, sy, sw, sh, SRCCOPY, &key) ? TRUE : FALSE;
}

// ===========================================================================
// Bitmap services

HBITMAP CopyBitmapAs(HBITMAP sourceH, int width, int height, UINT bitsPerPixel) {
    auto source = LookupBitmap(sourceH);
    if (!source) {
        return nullptr;
    }
    const HBITMAP copy = CreateBitmap(width, height, 1, bitsPerPixel, nullptr);
    auto target = LookupBitmap(copy);
    if (!target) {
        return nullptr;
    }
    if (source->img.isNull() || target->img.isNull()) {
        return copy;
    }
    Surface ss = SurfaceOf(*source);
    Surface ts = SurfaceOf(*target);
    const int w = std::min(ss.w, ts.w);
    const int h = std::min(ss.h, ts.h);
    std::unordered_map<uint32_t, uint32_t> memo;
    for (int y = 0; y < h; ++y) {
        if (ss.bpp == ts.bpp && ss.bpp != 1 && ss.bpp != 4) {
            const int bytes = ss.bpp == 24 ? 3 : (ss.bpp == 32 ? 4 : (ss.bpp == 8 ? 1 : 2));
            std::memcpy(ts.bits + ts.bpl * y, ss.bits + ss.bpl * y,
                        static_cast<size_t>(w) * static_cast<size_t>(bytes));
            continue;
        }
        for (int x = 0; x < w; ++x) {
            const uint32_t v = ss.Get(x, y);
            if (ss.bpp == ts.bpp) {
                ts.Put(x, y, v);
                continue;
            }
            auto it = memo.find(v);
            uint32_t d;
            if (it != memo.end()) {
                d = it->second;
            } else {
                d = ToDevice(ts.bpp, FromDevice(ss.bpp, v));
                memo.emplace(v, d);
            }
            ts.Put(x, y, d);
        }
    }
    return copy;
}

bool EncodeBitmap(HBITMAP bitmapH, const char* format, std::string& bytes) {
    auto bmp = LookupBitmap(bitmapH);
    if (!bmp || bmp->img.isNull() || format == nullptr) {
        return false;
    }
    QByteArray data;
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::WriteOnly)) {
        return false;
    }
    QImage img = bmp->img;
    if (bmp->bpp == 15 || bmp->bpp == 16) {
        img = img.convertToFormat(QImage::Format_RGB888);
    } else if (bmp->bpp == 32 && std::strcmp(format, "PNG") == 0) {
        // Stored with an (opaque) alpha channel, so that the file reads back
        // as 32 bits per pixel rather than 24.
        img = img.convertToFormat(QImage::Format_ARGB32);
    }
    if (!img.save(&buffer, format)) {
        return false;
    }
    bytes.assign(data.constData(), static_cast<size_t>(data.size()));
    return true;
}

HBITMAP DecodeBitmap(const void* data, std::size_t size) {
    if (data == nullptr || size == 0 || size > static_cast<std::size_t>(INT32_MAX)) {
        return nullptr;
    }
    // The toolkit's reader takes pictures up to the layer's bound of 256 MiB
    // (its own default may be lower); the class library checks the bound
    // before it asks.
    static const bool limited = [] {
        if (QImageReader::allocationLimit() < 256) {
            QImageReader::setAllocationLimit(256);
        }
        return true;
    }();
    (void)limited;
    const auto* bytes = static_cast<const unsigned char*>(data);
    QImage img = QImage::fromData(bytes, static_cast<int>(size));
    if (img.isNull()) {
        return nullptr;
    }
    int bpp = 32;
    if (img.depth() == 1) {
        bpp = 1;
    } else if (img.format() == QImage::Format_Indexed8 && img.colorCount() == 256 &&
               img.colorTable() == QList<QRgb>(G().pal256.begin(), G().pal256.end())) {
        bpp = 8;
    } else if (StoredDepth(bytes, size) == 24 && !img.hasAlphaChannel()) {
        bpp = 24;
    }
    const HBITMAP handle =
        CreateBitmap(img.width(), img.height(), 1, static_cast<UINT>(bpp), nullptr);
    auto bmp = LookupBitmap(handle);
    if (!bmp) {
        return nullptr;
    }
    if (bpp == 8) {
        for (int y = 0; y < img.height(); ++y) {
            std::memcpy(bmp->img.scanLine(y), img.constScanLine(y),
                        static_cast<size_t>(img.width()));
        }
    } else {
        CopyImageInto(img, *bmp);
    }
    return handle;
}

BYTE* GetBitmapRow(HBITMAP bitmapH, int row) {
    auto bmp = LookupBitmap(bitmapH);
    if (!bmp || bmp->img.isNull() || row < 0 || row >= bmp->img.height()) {
        return nullptr;
    }
    // bits() keeps the image unshared, so the row stays where it is.
    return bmp->img.bits() + static_cast<qsizetype>(row) * bmp->img.bytesPerLine();
}
