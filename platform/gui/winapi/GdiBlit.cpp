// Block transfers between contexts, and bitmap conversion and file images.

#include "GdiExtra.h"
#include "Gdi_p.h"
#include "platform/rtl/MemoryCeiling.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QV_SHUFFLED_ROWS 1
#else
#define QV_SHUFFLED_ROWS 0
#endif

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

// Per-row working values of a transfer, kept per thread so that a transfer
// allocates nothing once a row of its width has been seen.
struct RowBuffers {
    std::vector<int32_t> cols;
    std::vector<uint32_t> s;
    std::vector<uint32_t> p;
    std::vector<uint32_t> d;
    std::vector<uint8_t> skip;
    void Reserve(size_t n) {
        if (cols.size() < n) {
            cols.resize(n);
            s.resize(n);
            p.resize(n);
            d.resize(n);
            skip.resize(n);
        }
    }
};

// How a source value becomes a destination value.
enum class Conversion {
    Same,     // same layout, or 24 and 32 bits (both 0xRRGGBB)
    FromMono, // set bits the background colour, clear ones the text colour
    ToMono,   // the source's background colour set, every other clear
    Nearest,  // through the colour, to the nearest the destination has
};

Conversion ConversionOf(int sourceBpp, int destBpp) {
    if (sourceBpp == 1 && destBpp == 1) {
        return Conversion::Same;
    }
    if (sourceBpp == 1) {
        return Conversion::FromMono;
    }
    if (destBpp == 1) {
        return Conversion::ToMono;
    }
    const bool sourceRgb = sourceBpp == 24 || sourceBpp == 32;
    const bool destRgb = destBpp == 24 || destBpp == 32;
    if (sourceBpp == destBpp || (sourceRgb && destRgb)) {
        return Conversion::Same;
    }
    return Conversion::Nearest;
}

// Conversions to the nearest colour already worked out in one transfer.
struct ConversionMemo {
    std::unordered_map<uint32_t, uint32_t> values;
    bool hasLast = false;
    uint32_t lastFrom = 0;
    uint32_t lastTo = 0;
};

void Convert(Conversion conversion, uint32_t* v, const uint8_t* skip, size_t n, uint32_t destText,
             uint32_t destBk, uint32_t srcBk, int sourceBpp, int destBpp, ConversionMemo& memo) {
    switch (conversion) {
    case Conversion::Same:
        return;
    case Conversion::FromMono:
        for (size_t i = 0; i < n; ++i) {
            v[i] = v[i] != 0 ? destBk : destText;
        }
        return;
    case Conversion::ToMono:
        for (size_t i = 0; i < n; ++i) {
            v[i] = v[i] == srcBk ? 1u : 0u;
        }
        return;
    case Conversion::Nearest:
        for (size_t i = 0; i < n; ++i) {
            if (skip[i] != 0) {
                continue;
            }
            if (memo.hasLast && memo.lastFrom == v[i]) {
                v[i] = memo.lastTo;
                continue;
            }
            const uint32_t from = v[i];
            auto it = memo.values.find(from);
            uint32_t to;
            if (it != memo.values.end()) {
                to = it->second;
            } else {
                to = ToDevice(destBpp, FromDevice(sourceBpp, from));
                memo.values.emplace(from, to);
            }
            memo.hasLast = true;
            memo.lastFrom = from;
            memo.lastTo = to;
            v[i] = to;
        }
        return;
    }
}

template <class Op>
void CombineWith(const uint32_t* p, const uint32_t* s, uint32_t* d, size_t n, uint32_t mask,
                 Op op) {
    for (size_t i = 0; i < n; ++i) {
        d[i] = op(p[i], s[i], d[i]) & mask;
    }
}

// d = raster operation `table` of p, s and d, element by element: the
// operations that blits use most in closed form, the rest through Rop3.
void CombineRow(uint32_t table, const uint32_t* p, const uint32_t* s, uint32_t* d, size_t n,
                uint32_t mask) {
    switch (table) {
    case 0x00: // BLACKNESS
        CombineWith(p, s, d, n, mask, [](uint32_t, uint32_t, uint32_t) { return 0u; });
        return;
    case 0xFF: // WHITENESS
        CombineWith(p, s, d, n, mask, [](uint32_t, uint32_t, uint32_t) { return ~0u; });
        return;
    case 0xCC: // SRCCOPY
        CombineWith(p, s, d, n, mask, [](uint32_t, uint32_t sv, uint32_t) { return sv; });
        return;
    case 0x33: // NOTSRCCOPY
        CombineWith(p, s, d, n, mask, [](uint32_t, uint32_t sv, uint32_t) { return ~sv; });
        return;
    case 0xEE: // SRCPAINT
        CombineWith(p, s, d, n, mask, [](uint32_t, uint32_t sv, uint32_t dv) { return sv | dv; });
        return;
    case 0x88: // SRCAND
        CombineWith(p, s, d, n, mask, [](uint32_t, uint32_t sv, uint32_t dv) { return sv & dv; });
        return;
    case 0x66: // SRCINVERT
        CombineWith(p, s, d, n, mask, [](uint32_t, uint32_t sv, uint32_t dv) { return sv ^ dv; });
        return;
    case 0x44: // SRCERASE
        CombineWith(p, s, d, n, mask, [](uint32_t, uint32_t sv, uint32_t dv) { return sv & ~dv; });
        return;
    case 0x11: // NOTSRCERASE
        CombineWith(p, s, d, n, mask,
                    [](uint32_t, uint32_t sv, uint32_t dv) { return ~(sv | dv); });
        return;
    case 0xBB: // MERGEPAINT
        CombineWith(p, s, d, n, mask, [](uint32_t, uint32_t sv, uint32_t dv) { return ~sv | dv; });
        return;
    case 0xC0: // MERGECOPY
        CombineWith(p, s, d, n, mask, [](uint32_t pv, uint32_t sv, uint32_t) { return pv & sv; });
        return;
    case 0xE2: // the pattern where the source is set, the destination elsewhere
        CombineWith(p, s, d, n, mask,
                    [](uint32_t pv, uint32_t sv, uint32_t dv) { return (pv & sv) | (~sv & dv); });
        return;
    case 0xB8: // the pattern where the source is clear, the destination elsewhere
        CombineWith(p, s, d, n, mask,
                    [](uint32_t pv, uint32_t sv, uint32_t dv) { return (pv & ~sv) | (sv & dv); });
        return;
    case 0xF0: // PATCOPY
        CombineWith(p, s, d, n, mask, [](uint32_t pv, uint32_t, uint32_t) { return pv; });
        return;
    case 0x5A: // PATINVERT
        CombineWith(p, s, d, n, mask, [](uint32_t pv, uint32_t, uint32_t dv) { return pv ^ dv; });
        return;
    case 0x55: // DSTINVERT
        CombineWith(p, s, d, n, mask, [](uint32_t, uint32_t, uint32_t dv) { return ~dv; });
        return;
    case 0xAA: // the destination unchanged
        CombineWith(p, s, d, n, mask, [](uint32_t, uint32_t, uint32_t dv) { return dv; });
        return;
    default:
        for (size_t i = 0; i < n; ++i) {
            d[i] = Rop3(table, p[i], s[i], d[i], mask);
        }
        return;
    }
}

// A row of n 0xRRGGBB values moved between the 24- and 32-bit layouts, which
// hold them alike (a 32-bit pixel's top byte set, as the surfaces keep it),
// in one loop per pair of layouts rather than a layout asked at each pixel,
// four pixels (three 24-bit words) a step where words are little-endian:
// the splash picture moves its 150,000 pixels this way twice.
#if QV_SHUFFLED_ROWS
// Four pixels to a step, their three bytes each spread to four with the
// fourth opaque. Each load reads four bytes past the twelve it uses: the
// caller leaves at least six pixels' bytes from the first.
[[gnu::target("ssse3")]] size_t SpreadRgbRow(const uchar* from, uchar* to, size_t n) {
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    size_t i = 0;
    for (; i + 6 <= n; i += 4) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 3 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 4 * i),
                         _mm_or_si128(_mm_shuffle_epi8(bytes, spread), opaque));
    }
    return i;
}

bool ShuffledRows() {
    static const bool has = __builtin_cpu_supports("ssse3") != 0;
    return has;
}
#endif

void MoveRgbRow(const uchar* from, int fromBpp, uchar* to, int toBpp, size_t n) {
    constexpr bool kLittle = std::endian::native == std::endian::little;
    size_t i = 0;
    if (fromBpp == 24 && toBpp == 32) {
#if QV_SHUFFLED_ROWS
        // A picture of 24 bits drawn into a window passes here for every
        // row at every paint.
        if (ShuffledRows()) {
            i = SpreadRgbRow(from, to, n);
        }
#endif
        if constexpr (kLittle) {
            for (; i + 4 <= n; i += 4) {
                uint32_t w[3];
                std::memcpy(w, from + 3 * i, 12);
                const uint32_t v[4] = {0xFF000000u | w[0], 0xFF000000u | (w[0] >> 24) | (w[1] << 8),
                                       0xFF000000u | (w[1] >> 16) | (w[2] << 16),
                                       0xFF000000u | (w[2] >> 8)};
                std::memcpy(to + 4 * i, v, 16);
            }
        }
        for (; i < n; ++i) {
            PixelPut<32>(to, static_cast<int64_t>(i), PixelAt<24>(from, static_cast<int64_t>(i)));
        }
    } else if (fromBpp == 32 && toBpp == 24) {
        if constexpr (kLittle) {
            for (; i + 4 <= n; i += 4) {
                uint32_t v[4];
                std::memcpy(v, from + 4 * i, 16);
                const uint32_t w[3] = {(v[0] & 0xFFFFFF) | (v[1] << 24),
                                       ((v[1] >> 8) & 0xFFFF) | (v[2] << 16),
                                       ((v[2] >> 16) & 0xFF) | (v[3] << 8)};
                std::memcpy(to + 3 * i, w, 12);
            }
        }
        for (; i < n; ++i) {
            PixelPut<24>(to, static_cast<int64_t>(i), PixelAt<32>(from, static_cast<int64_t>(i)));
        }
    } else { // 32 to 32 bits
        for (; i < n; ++i) {
            PixelPut<32>(to, static_cast<int64_t>(i), PixelAt<32>(from, static_cast<int64_t>(i)));
        }
    }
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
    const Conversion conversion = useSrc ? ConversionOf(ss.bpp, ds.bpp) : Conversion::Same;
    const int64_t dxa = std::min(x, x + w), dxb = std::max(x, x + w) - 1;
    const int64_t dya = std::min(y, y + h), dyb = std::max(y, y + h) - 1;
    const bool keyed = keyColour != nullptr && useSrc;
    const uint32_t key = keyed ? ToDevice(ss.bpp, *keyColour) : 0;
    const bool sameScale =
        table == 0xCC && useSrc && !keyed && sw == w && sh == h && w > 0 && h > 0;
    const bool plainCopy = sameScale && ss.bpp == ds.bpp && ds.bpp >= 8;
    // 24 and 32 bits hold the same 0xRRGGBB values: a copy between them
    // moves values without converting them.
    const bool rgbCopy = sameScale && ss.bpp != ds.bpp && (ss.bpp == 24 || ss.bpp == 32) &&
                         (ds.bpp == 24 || ds.bpp == 32);
    // The columns the clip lets through, and the source column of each
    // (-1 where it falls outside the source): the same for every row.
    const int64_t cx0 = std::max<int64_t>(dxa, area.x0);
    const int64_t cx1 = std::min<int64_t>(dxb, area.x1);
    if (cx0 > cx1) {
        return true;
    }
    thread_local RowBuffers buffers;
    if (!plainCopy && !rgbCopy) {
        buffers.Reserve(static_cast<size_t>(cx1 - cx0 + 1));
        if (useSrc) {
            for (int64_t px = cx0; px <= cx1; ++px) {
                const int64_t scol = sx + FloorDiv((2 * (px - x) + 1) * sw, 2 * w);
                buffers.cols[static_cast<size_t>(px - cx0)] =
                    scol < 0 || scol >= ss.w ? -1 : static_cast<int32_t>(scol);
            }
        }
    }
    ConversionMemo memo;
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
            if (rgbCopy) {
                const int64_t a = std::max<int64_t>(xa, x - sx);
                const int64_t b = std::min<int64_t>(xb, x - sx + ss.w - 1);
                if (a > b) {
                    return;
                }
                MoveRgbRow(ss.bits + srow * ss.bpl + (a - x + sx) * (ss.bpp / 8), ss.bpp,
                           ds.bits + py * ds.bpl + a * (ds.bpp / 8), ds.bpp,
                           static_cast<size_t>(b - a + 1));
                return;
            }
            // The run a row at a time: source, pattern and destination
            // values side by side, then the raster operation over them all.
            const size_t n = static_cast<size_t>(xb - xa + 1);
            const size_t off = static_cast<size_t>(xa - cx0);
            uint32_t* sv = buffers.s.data();
            uint32_t* pv = buffers.p.data();
            uint32_t* dv = buffers.d.data();
            uint8_t* skip = buffers.skip.data();
            bool anySkip = false;
            if (useSrc) {
                const uchar* srcRow = ss.bits + srow * ss.bpl;
                const int32_t* cols = buffers.cols.data() + off;
                WithLayout(ss.bpp, [&](auto layout) {
                    constexpr int B = decltype(layout)::value;
                    for (size_t i = 0; i < n; ++i) {
                        const int32_t c = cols[i];
                        uint32_t raw = 0;
                        bool left = c < 0;
                        if (!left) {
                            raw = PixelAt<B>(srcRow, c);
                            left = keyed && raw == key;
                        }
                        skip[i] = left ? 1 : 0;
                        anySkip = anySkip || left;
                        sv[i] = raw;
                    }
                });
                Convert(conversion, sv, skip, n, destText, destBk, srcBkDev, ss.bpp, ds.bpp, memo);
            } else {
                std::fill_n(sv, n, 0u);
            }
            if (usePat && !brush.none && (brush.image != nullptr || brush.hatched)) {
                for (size_t i = 0; i < n; ++i) {
                    const int64_t px = xa + static_cast<int64_t>(i);
                    uint32_t p = brush.fg;
                    if (brush.image != nullptr) {
                        p = brush.ImageAt(px, py);
                    } else if (!brush.HatchOn(px, py)) {
                        p = brush.bg;
                    }
                    pv[i] = p;
                }
            } else {
                std::fill_n(pv, n, usePat && !brush.none ? brush.fg : 0u);
            }
            uchar* destRow = ds.bits + py * ds.bpl;
            WithLayout(ds.bpp, [&](auto layout) {
                constexpr int B = decltype(layout)::value;
                for (size_t i = 0; i < n; ++i) {
                    dv[i] = PixelAt<B>(destRow, xa + static_cast<int64_t>(i));
                }
                CombineRow(table, pv, sv, dv, n, ds.mask);
                for (size_t i = 0; i < n; ++i) {
                    if (!anySkip || skip[i] == 0) {
                        PixelPut<B>(destRow, xa + static_cast<int64_t>(i), dv[i]);
                    }
                }
            });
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
    if (to.bpp == 24 || to.bpp == 32) {
        // These depths keep the toolkit's red, green and blue as they are:
        // a picture's pixels need no look-up (a splash has 150,000 of them).
        // The toolkit's 32-bit pixels are 0xFFRRGGBB words, as the 32-bit layout's.
        for (int y = 0; y < h; ++y) {
            MoveRgbRow(rgb.constScanLine(y), 32, s.bits + static_cast<qsizetype>(y) * s.bpl, to.bpp,
                       static_cast<size_t>(std::max(w, 0)));
        }
        return;
    }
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

const unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// Bits per pixel a file image was stored with (BMP and PNG headers), 0 when
// unknown.
int StoredDepth(const unsigned char* d, size_t n) {
    if (n >= 30 && d[0] == 'B' && d[1] == 'M') {
        return d[28] | (d[29] << 8);
    }
    if (n >= 26 && std::memcmp(d, kPngSignature, sizeof kPngSignature) == 0) {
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

// The toolkit's built-in format a picture's first bytes name (BMP, PNG), or
// none.
const char* BuiltInFormat(const unsigned char* d, size_t n) {
    if (n >= 8 && std::memcmp(d, kPngSignature, sizeof kPngSignature) == 0) {
        return "png";
    }
    if (n >= 2 && d[0] == 'B' && d[1] == 'M') {
        return "bmp";
    }
    return nullptr;
}

// A reader left to detect the format first loads every image plugin the
// toolkit has, to ask each whether it knows the bytes, which costs a start
// of the program more than the picture it shows: bytes of a built-in format
// go to its decoder alone, and only what that refuses to the search.
QImage DecodeImage(const unsigned char* d, size_t n) {
    QImage image;
    if (const char* format = BuiltInFormat(d, n)) {
        QBuffer buffer;
        buffer.setData(reinterpret_cast<const char*>(d), static_cast<qsizetype>(n));
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, format);
        reader.setAutoDetectImageFormat(false);
        if (reader.read(&image)) {
            return image;
        }
    }
    return QImage::fromData(d, static_cast<int>(n));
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

void gdi::LetImageReaderTakeTheCeiling() {
    // Raised only, and never past what the toolkit's megabytes can count: a
    // decoder started earlier may still be reading the bound.
    static std::mutex raising;
    const int64_t megabytes = std::min<int64_t>(LoadMemoryCeiling() >> 20, INT32_MAX);
    std::lock_guard<std::mutex> lock(raising);
    if (QImageReader::allocationLimit() != 0 && QImageReader::allocationLimit() < megabytes) {
        QImageReader::setAllocationLimit(static_cast<int>(megabytes));
    }
}

namespace {

// The bitmap a decoded picture becomes: 1 bit for a two-colour picture, 8
// for one in the layer's own 256 colours, 24 for a 24-bit file without
// alpha, else 32. Made apart from the handle table, so that a decoder
// thread makes it whole.
std::shared_ptr<BitmapObj> BitmapOfDecoded(const QImage& img, const unsigned char* bytes,
                                           std::size_t size) {
    int bpp = 32;
    if (img.depth() == 1) {
        bpp = 1;
    } else if (img.format() == QImage::Format_Indexed8 && img.colorCount() == 256 &&
               img.colorTable() == QList<QRgb>(G().pal256.begin(), G().pal256.end())) {
        bpp = 8;
    } else if (StoredDepth(bytes, size) == 24 && !img.hasAlphaChannel()) {
        bpp = 24;
    }
    std::shared_ptr<BitmapObj> bmp = NewBitmap(img.width(), img.height(), bpp);
    if (!bmp || bmp->img.isNull()) {
        return bmp;
    }
    if (bpp == 8) {
        for (int y = 0; y < img.height(); ++y) {
            std::memcpy(bmp->img.scanLine(y), img.constScanLine(y),
                        static_cast<size_t>(img.width()));
        }
    } else {
        CopyImageInto(img, *bmp);
    }
    return bmp;
}

// Pictures decoded on threads of their own (DecodeBitmapAhead) until the
// decode of the same bytes takes them.
class PicturesAhead {
public:
    ~PicturesAhead() {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const std::unique_ptr<Entry>& e : entries_) {
            e->decoder.join();
        }
    }
    void Start(const unsigned char* data, std::size_t size) {
        auto e = std::make_unique<Entry>();
        e->bytes.assign(data, data + size);
        Entry* entry = e.get();
        gdi::LetImageReaderTakeTheCeiling();
        std::lock_guard<std::mutex> lock(mutex_);
        // The picture is also turned into its bitmap there: that copy is
        // as much work as the decode for a large picture.
        entry->decoder = std::thread([entry] {
            const QImage image = DecodeImage(entry->bytes.data(), entry->bytes.size());
            if (!image.isNull()) {
                entry->bitmap = BitmapOfDecoded(image, entry->bytes.data(), entry->bytes.size());
            }
        });
        entries_.push_back(std::move(e));
    }
    // The bitmap of exactly these bytes decoded ahead (null when they are
    // no picture), waiting for its decoder; false when none was started.
    bool Take(const unsigned char* data, std::size_t size, std::shared_ptr<BitmapObj>& bitmap) {
        std::unique_ptr<Entry> taken;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (auto it = entries_.begin(); it != entries_.end(); ++it) {
                const std::vector<unsigned char>& b = (*it)->bytes;
                if (b.size() == size && std::memcmp(b.data(), data, size) == 0) {
                    taken = std::move(*it);
                    entries_.erase(it);
                    break;
                }
            }
        }
        if (!taken) {
            return false;
        }
        taken->decoder.join();
        bitmap = std::move(taken->bitmap);
        return true;
    }

private:
    struct Entry {
        std::vector<unsigned char> bytes;
        std::shared_ptr<BitmapObj> bitmap;
        std::thread decoder;
    };
    std::mutex mutex_;
    std::vector<std::unique_ptr<Entry>> entries_;
};

PicturesAhead& Ahead() {
    // Destroyed at exit, where it waits for decoders still running.
    static PicturesAhead ahead;
    return ahead;
}

} // namespace

void DecodeBitmapAhead(const void* data, std::size_t size) {
    if (data == nullptr || size == 0 || size > static_cast<std::size_t>(INT32_MAX)) {
        return;
    }
    Ahead().Start(static_cast<const unsigned char*>(data), size);
}

HBITMAP DecodeBitmap(const void* data, std::size_t size) {
    if (data == nullptr || size == 0 || size > static_cast<std::size_t>(INT32_MAX)) {
        return nullptr;
    }
    gdi::LetImageReaderTakeTheCeiling();
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::shared_ptr<BitmapObj> bmp;
    if (!Ahead().Take(bytes, size, bmp)) {
        const QImage img = DecodeImage(bytes, size);
        if (img.isNull()) {
            return nullptr;
        }
        bmp = BitmapOfDecoded(img, bytes, size);
    }
    if (!bmp) {
        return nullptr;
    }
    return static_cast<HBITMAP>(G().table.Add(std::move(bmp)));
}

BYTE* GetBitmapRow(HBITMAP bitmapH, int row) {
    auto bmp = LookupBitmap(bitmapH);
    if (!bmp || bmp->img.isNull() || row < 0 || row >= bmp->img.height()) {
        return nullptr;
    }
    // bits() keeps the image unshared, so the row stays where it is.
    return bmp->img.bits() + static_cast<qsizetype>(row) * bmp->img.bytesPerLine();
}
