// The records of an enhanced metafile read once: each record's fixed
// fields, counts and offsets are checked against its length here, so that
// what reads the typed records may use every field they hold.

#include "MetafileRecords_p.h"

#include "GdiExtra.h"

#include <algorithm>
#include <cmath>

namespace emf {

bool Bitmap::Fits(DibHeader& header) const {
    if (cbBmi < 40 || offBmi > rec.size || cbBmi > rec.size - offBmi || offBits > rec.size ||
        cbBits > rec.size - offBits || !ParseDib(rec.p + offBmi, cbBmi, header)) {
        return false;
    }
    return header.stride * uint64_t(header.height) <= cbBits;
}

namespace {

// The outcome of one record: read and handed over, or bad.
enum class Step { Next, Bad, Stop };

Step Go(bool goOn) {
    return goOn ? Step::Next : Step::Stop;
}

// A region's data at `off` of `cb` bytes inside the record.
bool RegionAt(const Rec& r, size_t off, uint32_t cb, Region& out) {
    if (cb < 32 || off > r.size || cb > r.size - off) {
        return false;
    }
    out.p = r.p + off;
    out.count = Read32(out.p + 8);
    return out.count <= (cb - 32) / 16;
}

// Modes, colours, mapping, positions and shapes of boxes.
Step ReadState(uint32_t type, const Rec& r, Visitor& v) {
    switch (type) {
    case kSetTextColor:
    case kSetBkColor:
    case kSetBkMode:
    case kSetRop2:
    case kSetPolyFillMode:
    case kSetTextAlign:
    case kSetMapMode:
    case kRestoreDc:
        if (r.size < 12) {
            return Step::Bad;
        }
        return Go(v.On(Value{type, r.U(8)}));
    case kSetWindowExtEx:
    case kSetViewportExtEx:
    case kSetWindowOrgEx:
    case kSetViewportOrgEx:
    case kSetBrushOrgEx:
    case kMoveToEx:
    case kLineTo:
        if (r.size < 16) {
            return Step::Bad;
        }
        return Go(v.On(Pair{type, r.At(8), r.At(12)}));
    case kSaveDc:
        return Go(v.OnSaveDc());
    case kSetPixelV:
        if (r.size < 20) {
            return Step::Bad;
        }
        return Go(v.On(Pixel{r.At(8), r.At(12), r.U(16)}));
    case kRectangle:
    case kEllipse:
    case kExcludeClipRect:
    case kIntersectClipRect:
        if (r.size < 24) {
            return Step::Bad;
        }
        return Go(v.On(Box{type, r.At(8), r.At(12), r.At(16), r.At(20)}));
    default:
        return Step::Next;
    }
}

Step ReadLines(uint32_t type, const Rec& r, Visitor& v) {
    if (type == kPolygon || type == kPolyline) {
        if (r.size < 28) {
            return Step::Bad;
        }
        const uint32_t n = r.U(24);
        if (n > (r.size - 28) / 8) {
            return Step::Bad;
        }
        return Go(v.On(Poly{type, Points{r.p + 28, n}}));
    }
    // PolyPolyline
    if (r.size < 32) {
        return Step::Bad;
    }
    const uint32_t lines = r.U(24), total = r.U(28);
    if (lines > (r.size - 32) / 4 || total > (r.size - 32 - 4 * size_t(lines)) / 8) {
        return Step::Bad;
    }
    uint64_t sum = 0;
    for (uint32_t i = 0; i < lines; ++i) {
        sum += r.U(32 + 4 * size_t(i));
    }
    if (sum != total) {
        return Step::Bad;
    }
    return Go(v.On(PolyPolyline{lines, r.p + 32, Points{r.p + 32 + 4 * size_t(lines), total}}));
}

Step ReadObjects(uint32_t type, const Rec& r, Visitor& v) {
    switch (type) {
    case kCreatePen:
        if (r.size < 28) {
            return Step::Bad;
        }
        return Go(v.On(Pen{r.U(8), r.At(12), r.At(16), r.U(24)}));
    case kCreateBrushIndirect:
        if (r.size < 24) {
            return Step::Bad;
        }
        return Go(v.On(Brush{r.U(8), r.U(12), r.U(16), r.At(20)}));
    case kCreateMonoBrush:
    case kCreateDibPatternBrushPt:
        if (r.size < 32) {
            return Step::Bad;
        }
        return Go(v.On(PatternBrush{type, r.U(8), Bitmap{r, r.U(16), r.U(20), r.U(24), r.U(28)}}));
    case kExtCreateFontIndirectW: {
        if (r.size < 12 + 92) {
            return Step::Bad;
        }
        Font f{r.U(8), LOGFONTA{}, r.p + 40};
        LOGFONTA& lf = f.lf;
        lf.lfHeight = r.At(12);
        lf.lfWidth = r.At(16);
        lf.lfEscapement = r.At(20);
        lf.lfOrientation = r.At(24);
        lf.lfWeight = r.At(28);
        const uint8_t* b = r.p + 32;
        lf.lfItalic = b[0];
        lf.lfUnderline = b[1];
        lf.lfStrikeOut = b[2];
        lf.lfCharSet = b[3];
        lf.lfOutPrecision = b[4];
        lf.lfClipPrecision = b[5];
        lf.lfQuality = b[6];
        lf.lfPitchAndFamily = b[7];
        for (int i = 0; i < LF_FACESIZE - 1; ++i) {
            const uint16_t c = Read16(r.p + 40 + 2 * i);
            lf.lfFaceName[i] = c < 0x80 ? static_cast<char>(c) : '?';
            if (c == 0) {
                break;
            }
        }
        return Go(v.On(f));
    }
    case kSelectObject:
    case kDeleteObject:
        if (r.size < 12) {
            return Step::Bad;
        }
        return Go(v.On(Object{type, r.U(8)}));
    case kFillRgn: {
        FillRgn f{};
        if (r.size < 32 || !RegionAt(r, 32, r.U(24), f.region)) {
            return Step::Bad;
        }
        f.brush = r.U(28);
        return Go(v.On(f));
    }
    case kExtSelectClipRgn: {
        if (r.size < 16) {
            return Step::Bad;
        }
        ClipRgn c{r.At(12), r.U(8) == 0, Region{nullptr, 0}};
        if (!c.none && !RegionAt(r, 16, r.U(8), c.region)) {
            return Step::Bad;
        }
        return Go(v.On(c));
    }
    default:
        return Step::Next;
    }
}

Step ReadImages(uint32_t type, const Rec& r, Visitor& v) {
    switch (type) {
    case kBitBlt:
        if (r.size < 100) {
            return Step::Bad;
        }
        return Go(v.On(BitBlt{r.At(24), r.At(28), r.At(32), r.At(36), r.U(40), r.At(44), r.At(48),
                              r.U(96) != 0, Bitmap{r, r.U(84), r.U(88), r.U(92), r.U(96)}}));
    case kStretchDiBits:
        if (r.size < 80) {
            return Step::Bad;
        }
        return Go(v.On(StretchDib{r.At(24), r.At(28), r.At(72), r.At(76), r.At(32), r.At(36),
                                  r.At(40), r.At(44), r.U(64), r.U(68),
                                  Bitmap{r, r.U(48), r.U(52), r.U(56), r.U(60)}}));
    case kTransparentBlt:
        if (r.size < 108) {
            return Step::Bad;
        }
        return Go(v.On(TransparentBlt{r.At(24), r.At(28), r.At(32), r.At(36), r.U(40), r.At(44),
                                      r.At(48), r.At(100), r.At(104),
                                      Bitmap{r, r.U(84), r.U(88), r.U(92), r.U(96)}}));
    case kExtTextOutW: {
        if (r.size < 76) {
            return Step::Bad;
        }
        const uint32_t n = r.U(44), offString = r.U(48), offDx = r.U(72);
        if (offString > r.size || n > (r.size - offString) / 2) {
            return Step::Bad;
        }
        // Advances that do not fit are as good as none.
        const bool hasDx = offDx != 0 && offDx <= r.size && n <= (r.size - offDx) / 4;
        return Go(v.On(Text{r.At(36), r.At(40), n, r.p + offString, r.U(52),
                            RECT(r.At(56), r.At(60), r.At(64), r.At(68)),
                            hasDx ? r.p + offDx : nullptr}));
    }
    default:
        return Step::Next;
    }
}

Step ReadOne(const Rec& r, Visitor& v) {
    const uint32_t type = r.U(0);
    switch (type) {
    case kPolygon:
    case kPolyline:
    case kPolyPolyline:
        return ReadLines(type, r, v);
    case kCreatePen:
    case kCreateBrushIndirect:
    case kCreateMonoBrush:
    case kCreateDibPatternBrushPt:
    case kExtCreateFontIndirectW:
    case kSelectObject:
    case kDeleteObject:
    case kFillRgn:
    case kExtSelectClipRgn:
        return ReadObjects(type, r, v);
    case kBitBlt:
    case kStretchDiBits:
    case kTransparentBlt:
    case kExtTextOutW:
        return ReadImages(type, r, v);
    default:
        return ReadState(type, r, v);
    }
}

} // namespace

Objects::~Objects() {
    for (HGDIOBJ o : objects_) {
        if (o != nullptr) {
            DeleteObject(o);
        }
    }
}

HGDIOBJ Objects::At(uint32_t index) const {
    if (index & 0x80000000u) {
        return GetStockObject(static_cast<int>(index & 0x7FFFFFFF));
    }
    return index < objects_.size() ? objects_[index] : nullptr;
}

void Objects::Store(uint32_t index, HGDIOBJ object) {
    if (index == 0 || index >= 0x10000 || object == nullptr) {
        if (object != nullptr) {
            DeleteObject(object);
        }
        return;
    }
    if (objects_.size() <= index) {
        objects_.resize(index + 1, nullptr);
    }
    if (objects_[index] != nullptr) {
        DeleteObject(objects_[index]);
    }
    objects_[index] = object;
}

void Objects::Make(const Pen& pen) {
    Store(pen.index, CreatePen(pen.style, pen.width, pen.colour));
}

void Objects::Make(const Brush& brush) {
    HBRUSH b = nullptr;
    if (brush.style == BS_SOLID) {
        b = CreateSolidBrush(brush.colour);
    } else if (brush.style == BS_NULL) {
        LOGBRUSH lb{BS_NULL, 0, 0};
        b = CreateBrushIndirect(&lb);
    } else if (brush.style == BS_HATCHED) {
        b = CreateHatchBrush(brush.hatch, brush.colour);
    }
    Store(brush.index, b);
}

void Objects::Make(const PatternBrush& brush) {
    DibPixels dib;
    if (!brush.bitmap.Decode(dib)) {
        return;
    }
    if (brush.type == kCreateMonoBrush) {
        Store(brush.index, MonoBrush(dib));
    } else if (HBITMAP bmp = BitmapOf(dib.image)) {
        Store(brush.index, CreatePatternBrush(bmp));
        DeleteObject(bmp);
    }
}

void Objects::Make(const Font& font) {
    Store(font.index, CreateFontIndirectA(&font.lf));
}

void Objects::Delete(HDC dc, uint32_t index) {
    if (index >= objects_.size() || objects_[index] == nullptr) {
        return;
    }
    // Selected objects stay usable until replaced; the stock ones take
    // their place first.
    HGDIOBJ o = objects_[index];
    HGDIOBJ pen, brush, font;
    GetSelectedObjects(dc, &pen, &brush, &font);
    if (o == pen) {
        SelectObject(dc, GetStockObject(BLACK_PEN));
    } else if (o == brush) {
        SelectObject(dc, GetStockObject(WHITE_BRUSH));
    } else if (o == font) {
        SelectObject(dc, GetStockObject(SYSTEM_FONT));
    }
    DeleteObject(o);
    objects_[index] = nullptr;
}

bool SetPlainValue(HDC dc, const Value& v) {
    switch (v.type) {
    case kSetTextColor:
        SetTextColor(dc, v.value);
        return true;
    case kSetBkColor:
        SetBkColor(dc, v.value);
        return true;
    case kSetBkMode:
        SetBkMode(dc, v.Signed());
        return true;
    case kSetPolyFillMode:
        SetPolyFillMode(dc, v.Signed());
        return true;
    case kSetTextAlign:
        SetTextAlign(dc, v.value);
        return true;
    default:
        return false;
    }
}

bool ObjectVisitor::On(const Object& v) {
    if (v.type == kDeleteObject) {
        objects_.Delete(ObjectDc(), v.index);
    } else if (HGDIOBJ o = objects_.At(v.index)) {
        SelectObject(ObjectDc(), o);
    }
    return true;
}

bool Read(const uint8_t* data, size_t size, Visitor& visitor) {
    if (!Valid(data, size)) {
        return false;
    }
    size_t at = Read32(data + 4);
    while (at < size) {
        const Rec r{data + at, Read32(data + at + 4)};
        if (r.U(0) == kEof) {
            break;
        }
        if (ReadOne(r, visitor) != Step::Next) {
            return false;
        }
        at += r.size;
    }
    return true;
}

} // namespace emf

namespace emf {

std::vector<uint8_t> Finish(Writer& body, const HeaderInfo& info) {
    std::vector<uint8_t>& bytes = body.Bytes();
    Writer head;
    head.Put32(kHeader);
    const size_t descBytes = info.description.size() * 2;
    const uint32_t headSize = static_cast<uint32_t>((kHeaderSize + descBytes + 3) & ~size_t(3));
    head.Put32(headSize);
    for (const RECT& r : {info.bounds, info.frame}) {
        head.Put32(static_cast<uint32_t>(r.Left));
        head.Put32(static_cast<uint32_t>(r.Top));
        head.Put32(static_cast<uint32_t>(r.Right));
        head.Put32(static_cast<uint32_t>(r.Bottom));
    }
    head.Put32(ENHMETA_SIGNATURE);
    head.Put32(0x10000);
    head.Put32(static_cast<uint32_t>(bytes.size()));
    head.Put32(info.records);
    head.Put16(static_cast<uint16_t>(std::min<uint32_t>(info.handles, 0xFFFF)));
    head.Put16(0);
    head.Put32(static_cast<uint32_t>(info.description.size()));
    head.Put32(info.description.empty() ? 0 : static_cast<uint32_t>(kHeaderSize));
    head.Put32(0);
    head.Put32(static_cast<uint32_t>(info.deviceW));
    head.Put32(static_cast<uint32_t>(info.deviceH));
    head.Put32(static_cast<uint32_t>(std::lround(info.deviceW * 25.4 / info.dpi)));
    head.Put32(static_cast<uint32_t>(std::lround(info.deviceH * 25.4 / info.dpi)));
    head.Put32(0);
    head.Put32(0);
    head.Put32(0);
    head.Put32(static_cast<uint32_t>(std::llround(info.deviceW * 25400.0 / info.dpi)));
    head.Put32(static_cast<uint32_t>(std::llround(info.deviceH * 25400.0 / info.dpi)));
    for (char16_t c : info.description) {
        head.Put16(c);
    }
    head.Align();
    std::vector<uint8_t>& h = head.Bytes();
    // The space reserved at the start holds the header exactly.
    std::copy(h.begin(), h.end(), bytes.begin());
    return bytes;
}

bool Valid(const uint8_t* data, size_t size) {
    if (size < 88 || Read32(data) != kHeader || Read32(data + 40) != ENHMETA_SIGNATURE) {
        return false;
    }
    const uint32_t headSize = Read32(data + 4);
    if (headSize < 88 || headSize > size || headSize % 4 != 0) {
        return false;
    }
    size_t at = 0;
    uint32_t type = 0;
    while (at < size) {
        if (size - at < 8) {
            return false;
        }
        type = Read32(data + at);
        const uint32_t n = Read32(data + at + 4);
        if (n < 8 || n % 4 != 0 || n > size - at) {
            return false;
        }
        at += n;
        if (type == kEof) {
            break;
        }
    }
    return type == kEof;
}

namespace {

// A channel of a 16- or 32-bit pixel through its mask, scaled to 8 bits.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0;
    explicit Channel(uint32_t m) : mask(m) {
        if (m == 0) {
            return;
        }
        while (((m >> shift) & 1) == 0) {
            ++shift;
        }
        max = m >> shift;
    }
    uint8_t Of(uint32_t v) const {
        if (max == 0) {
            return 0;
        }
        return static_cast<uint8_t>((uint64_t((v & mask) >> shift) * 255 + max / 2) / max);
    }
};

} // namespace

bool ParseDib(const uint8_t* bmi, size_t cbBmi, DibHeader& d) {
    if (cbBmi < 40) {
        return false;
    }
    d.headSize = Read32(bmi);
    if (d.headSize < 40 || d.headSize > cbBmi) {
        return false;
    }
    d.width = static_cast<int32_t>(Read32(bmi + 4));
    int32_t h = static_cast<int32_t>(Read32(bmi + 8));
    d.bpp = Read16(bmi + 14);
    const uint32_t compression = Read32(bmi + 16);
    const uint32_t used = Read32(bmi + 32);
    d.topDown = h < 0;
    if (h < 0) {
        h = h == INT32_MIN ? 0 : -h;
    }
    d.height = h;
    if (d.width <= 0 || d.height <= 0 || int64_t(d.width) * d.height > (int64_t(1) << 26)) {
        return false;
    }
    if (d.bpp != 1 && d.bpp != 4 && d.bpp != 8 && d.bpp != 16 && d.bpp != 24 && d.bpp != 32) {
        return false;
    }
    d.masked = compression == 3 && (d.bpp == 16 || d.bpp == 32);
    if (compression != 0 && !d.masked) {
        return false;
    }
    // The masks follow a plain header and lie inside a larger one.
    d.infoBytes = d.headSize;
    if (d.masked && d.headSize < 52) {
        d.infoBytes += 12;
    }
    d.colours = 0;
    if (d.bpp <= 8) {
        const uint32_t full = 1u << d.bpp;
        d.colours = used == 0 ? full : std::min(used, full);
    }
    d.infoBytes += 4 * size_t(d.colours);
    if (d.infoBytes > cbBmi) {
        return false;
    }
    d.stride = ((uint64_t(d.width) * d.bpp + 31) / 32) * 4;
    return true;
}

bool DecodeDib(const uint8_t* bmi, size_t cbBmi, const uint8_t* bits, size_t cbBits,
               DibPixels& out) {
    DibHeader d;
    if (!ParseDib(bmi, cbBmi, d) || d.stride * uint64_t(d.height) > cbBits) {
        return false;
    }
    uint32_t rMask = 0x7C00, gMask = 0x03E0, bMask = 0x001F;
    if (d.bpp == 32) {
        rMask = 0xFF0000, gMask = 0xFF00, bMask = 0xFF;
    }
    if (d.masked) {
        rMask = Read32(bmi + 40), gMask = Read32(bmi + 44), bMask = Read32(bmi + 48);
    }
    // Indexes past the colours given are black.
    std::vector<QRgb> table;
    if (d.bpp <= 8) {
        table.assign(size_t(1) << d.bpp, qRgb(0, 0, 0));
        for (uint32_t i = 0; i < d.colours; ++i) {
            const uint8_t* q = bmi + d.headSize + 4 * size_t(i);
            table[i] = qRgb(q[2], q[1], q[0]);
        }
    }
    const int32_t w = d.width, h = d.height;
    QImage image(w, h, QImage::Format_RGB32);
    if (image.isNull()) {
        return false;
    }
    out.index.clear();
    if (d.bpp == 1) {
        out.index.resize(size_t(w) * size_t(h));
    }
    const Channel red(rMask), green(gMask), blue(bMask);
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* src = bits + d.stride * uint64_t(d.topDown ? y : h - 1 - y);
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int32_t x = 0; x < w; ++x) {
            switch (d.bpp) {
            case 1: {
                const uint8_t i = (src[x / 8] >> (7 - x % 8)) & 1;
                out.index[size_t(y) * size_t(w) + size_t(x)] = i;
                row[x] = table[i];
                break;
            }
            case 4:
                row[x] = table[(src[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0x0F];
                break;
            case 8:
                row[x] = table[src[x]];
                break;
            case 16: {
                const uint32_t v = Read16(src + 2 * size_t(x));
                row[x] = qRgb(red.Of(v), green.Of(v), blue.Of(v));
                break;
            }
            case 24:
                row[x] = qRgb(src[3 * size_t(x) + 2], src[3 * size_t(x) + 1], src[3 * size_t(x)]);
                break;
            default: {
                const uint32_t v = Read32(src + 4 * size_t(x));
                row[x] = qRgb(red.Of(v), green.Of(v), blue.Of(v));
                break;
            }
            }
        }
    }
    out.image = std::move(image);
    return true;
}

bool DecodeDibIn(const uint8_t* rec, size_t size, uint32_t offBmi, uint32_t cbBmi, uint32_t offBits,
                 uint32_t cbBits, DibPixels& out) {
    if (cbBmi < 40 || offBmi > size || cbBmi > size - offBmi || offBits > size ||
        cbBits > size - offBits) {
        return false;
    }
    return DecodeDib(rec + offBmi, cbBmi, rec + offBits, cbBits, out);
}

void PutMonoDib(Writer& w, int width, int height, const std::vector<uint8_t>& white,
                uint32_t& cbBmi, uint32_t& cbBits) {
    const uint32_t stride = static_cast<uint32_t>(((width + 31) / 32) * 4);
    cbBmi = 48;
    cbBits = stride * static_cast<uint32_t>(height);
    w.Put32(40);
    w.Put32(static_cast<uint32_t>(width));
    w.Put32(static_cast<uint32_t>(height));
    w.Put16(1);
    w.Put16(1);
    w.Put32(0);
    w.Put32(cbBits);
    w.Put32(3780);
    w.Put32(3780);
    w.Put32(2);
    w.Put32(0);
    w.Put32(0);
    w.Put32(0xFFFFFF);
    std::vector<uint8_t> row(stride, 0);
    for (int y = height - 1; y >= 0; --y) {
        std::fill(row.begin(), row.end(), 0);
        for (int x = 0; x < width; ++x) {
            if (white[static_cast<size_t>(y * width + x)] != 0) {
                row[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
            }
        }
        w.PutBytes(row.data(), row.size());
    }
}

HBITMAP BitmapOf(const QImage& image) {
    HBITMAP bmp = CreateBitmap(image.width(), image.height(), 1, 32, nullptr);
    if (bmp == nullptr) {
        return nullptr;
    }
    for (int y = 0; y < image.height(); ++y) {
        BYTE* row = GetBitmapRow(bmp, y);
        if (row == nullptr) {
            break;
        }
        const QRgb* src = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            row[4 * x] = static_cast<BYTE>(qBlue(src[x]));
            row[4 * x + 1] = static_cast<BYTE>(qGreen(src[x]));
            row[4 * x + 2] = static_cast<BYTE>(qRed(src[x]));
            row[4 * x + 3] = 0;
        }
    }
    return bmp;
}

HBRUSH MonoBrush(const DibPixels& dib) {
    if (dib.index.empty()) {
        return nullptr;
    }
    const int w = dib.image.width(), h = dib.image.height();
    const size_t rowBytes = static_cast<size_t>(((w + 15) / 16) * 2);
    std::vector<uint8_t> bits(rowBytes * static_cast<size_t>(h), 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (dib.index[static_cast<size_t>(y * w + x)] != 0) {
                bits[rowBytes * static_cast<size_t>(y) + static_cast<size_t>(x / 8)] |=
                    static_cast<uint8_t>(0x80 >> (x % 8));
            }
        }
    }
    HBITMAP bmp = CreateBitmap(w, h, 1, 1, bits.data());
    if (bmp == nullptr) {
        return nullptr;
    }
    HBRUSH brush = CreatePatternBrush(bmp);
    DeleteObject(bmp);
    return brush;
}

} // namespace emf
