// Enhanced metafiles played onto a context: every record's sizes and
// counts are checked against its bytes before it is used; records of kinds
// not known here are skipped.

#include "EmfFormat_p.h"
#include "GdiExtra.h"
#include "Gdi_p.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <numeric>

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

namespace {

using namespace gdi;
using emf::Read32;

int32_t I32(const uint8_t* p) {
    return static_cast<int32_t>(Read32(p));
}

int64_t Gcd(int64_t a, int64_t b) {
    return std::gcd(a < 0 ? -a : a, b < 0 ? -b : b);
}

// A ratio num / den kept within 31 bits.
void Reduce(int64_t& num, int64_t& den) {
    const int64_t g = Gcd(num, den);
    if (g > 1) {
        num /= g;
        den /= g;
    }
    while (std::abs(num) > (int64_t(1) << 30) || std::abs(den) > (int64_t(1) << 30)) {
        num /= 2;
        den /= 2;
    }
    if (den == 0) {
        den = 1;
    }
    if (num == 0) {
        num = 1;
    }
}

class Player {
public:
    Player(HDC dest, const uint8_t* data, size_t size, const RECT& rect)
        : dest_(dest), data_(data), size_(size), rect_(rect) {}

    bool Run();

private:
    // One record's fields, checked against its size.
    struct Rec {
        const uint8_t* p;
        uint32_t size;
        bool Has(size_t bytes) const { return bytes <= size; }
        int32_t At(size_t off) const { return I32(p + off); }
        uint32_t U(size_t off) const { return Read32(p + off); }
    };

    void Apply();
    void Play(const Rec& r);
    HGDIOBJ ObjectAt(uint32_t index);
    void Store(uint32_t index, HGDIOBJ object);
    HBITMAP Dib(const Rec& r, uint32_t offBmi, uint32_t cbBmi, uint32_t offBits, uint32_t cbBits);
    QRegion RegionAt(const Rec& r, size_t off, uint32_t cb, bool& ok);
    void Clip(const QRegion* rgn, int mode);

    HDC dest_;
    const uint8_t* data_;
    size_t size_;
    RECT rect_;
    bool bad_ = false;
    // The records' own mapping, kept on a context of the reference's
    // resolution; the picture's device pixels to the destination's device
    // pixels is P: offset + v * num / den per axis.
    HDC shadow_ = nullptr;
    int64_t pxNum_ = 1, pxDen_ = 1, pyNum_ = 1, pyDen_ = 1;
    double pxOff_ = 0, pyOff_ = 0;
    HRGN initialClip_ = nullptr;
    int baseDepth_ = 0;
    std::vector<HGDIOBJ> objects_;
    HGDIOBJ pen0_ = nullptr, brush0_ = nullptr, font0_ = nullptr;
};

HGDIOBJ Player::ObjectAt(uint32_t index) {
    if (index & 0x80000000u) {
        return GetStockObject(static_cast<int>(index & 0x7FFFFFFF));
    }
    return index < objects_.size() ? objects_[index] : nullptr;
}

void Player::Store(uint32_t index, HGDIOBJ object) {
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

// The destination's mapping made the composition of the records' mapping
// and P, so that every logical coordinate of a record is drawn where it
// belongs and pens and fonts scale with the picture.
void Player::Apply() {
    POINT wo, vo;
    SIZE we, ve;
    GetWindowOrgEx(shadow_, &wo);
    GetViewportOrgEx(shadow_, &vo);
    GetWindowExtEx(shadow_, &we);
    GetViewportExtEx(shadow_, &ve);
    int64_t nx = int64_t(ve.cx) * pxNum_, dx = int64_t(we.cx) * pxDen_;
    int64_t ny = int64_t(ve.cy) * pyNum_, dy = int64_t(we.cy) * pyDen_;
    Reduce(nx, dx);
    Reduce(ny, dy);
    const double ox = pxOff_ + static_cast<double>(vo.x) * pxNum_ / pxDen_;
    const double oy = pyOff_ + static_cast<double>(vo.y) * pyNum_ / pyDen_;
    const int vx = static_cast<int>(std::clamp(std::lround(ox), -(1l << 30), 1l << 30));
    const int vy = static_cast<int>(std::clamp(std::lround(oy), -(1l << 30), 1l << 30));
    if (nx == dx && ny == dy) {
        SetMapMode(dest_, MM_TEXT);
    } else {
        SetMapMode(dest_, MM_ANISOTROPIC);
        SetWindowExtEx(dest_, static_cast<int>(dx), static_cast<int>(dy), nullptr);
        SetViewportExtEx(dest_, static_cast<int>(nx), static_cast<int>(ny), nullptr);
    }
    SetWindowOrgEx(dest_, wo.x, wo.y, nullptr);
    SetViewportOrgEx(dest_, vx, vy, nullptr);
}

HBITMAP Player::Dib(const Rec& r, uint32_t offBmi, uint32_t cbBmi, uint32_t offBits,
                    uint32_t cbBits) {
    emf::DibPixels dib;
    if (!emf::DecodeDibIn(r.p, r.size, offBmi, cbBmi, offBits, cbBits, dib)) {
        return nullptr;
    }
    return emf::BitmapOf(dib.image);
}

// A region's rectangles, the picture's device pixels to the destination's.
QRegion Player::RegionAt(const Rec& r, size_t off, uint32_t cb, bool& ok) {
    ok = false;
    if (cb < 32 || off > r.size || cb > r.size - off) {
        return {};
    }
    const uint8_t* p = r.p + off;
    const uint32_t count = Read32(p + 8);
    if (count > (cb - 32) / 16) {
        return {};
    }
    QRegion rgn;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* q = p + 32 + 16 * i;
        const double l = pxOff_ + static_cast<double>(I32(q)) * pxNum_ / pxDen_;
        const double t = pyOff_ + static_cast<double>(I32(q + 4)) * pyNum_ / pyDen_;
        const double rr = pxOff_ + static_cast<double>(I32(q + 8)) * pxNum_ / pxDen_;
        const double b = pyOff_ + static_cast<double>(I32(q + 12)) * pyNum_ / pyDen_;
        auto c = [](double v) {
            return static_cast<int>(std::clamp(std::lround(v), -(1l << 27), 1l << 27));
        };
        const int x0 = c(std::min(l, rr)), x1 = c(std::max(l, rr));
        const int y0 = c(std::min(t, b)), y1 = c(std::max(t, b));
        if (x1 > x0 && y1 > y0) {
            rgn += QRect(x0, y0, x1 - x0, y1 - y0);
        }
    }
    ok = true;
    return rgn;
}

void Player::Clip(const QRegion* rgn, int mode) {
    if (rgn == nullptr) {
        // No clip in the picture: the destination's own.
        SelectClipRgn(dest_, initialClip_);
        return;
    }
    HRGN h = CreateRectRgn(0, 0, 0, 0);
    RegionObj* obj = LookupRgn(h);
    if (obj == nullptr) {
        return;
    }
    obj->rgn = *rgn;
    if (mode == RGN_COPY && initialClip_ != nullptr) {
        CombineRgn(h, h, initialClip_, RGN_AND);
    }
    ExtSelectClipRgn(dest_, h, mode);
    DeleteObject(h);
}

bool Player::Run() {
    if (!emf::Valid(data_, size_)) {
        return false;
    }
    const uint8_t* head = data_;
    const uint32_t headSize = Read32(head + 4);
    // The frame in the reference's device pixels.
    const int32_t devW = I32(head + 72), devH = I32(head + 76);
    double umW = I32(head + 80) * 1000.0, umH = I32(head + 84) * 1000.0;
    if (headSize >= 108) {
        umW = I32(head + 100);
        umH = I32(head + 104);
    }
    if (devW <= 0 || devH <= 0 || umW <= 0 || umH <= 0) {
        return false;
    }
    const double fl = I32(head + 24) * 10.0 * devW / umW, ft = I32(head + 28) * 10.0 * devH / umH;
    const double fr = I32(head + 32) * 10.0 * devW / umW, fb = I32(head + 36) * 10.0 * devH / umH;
    const int64_t frameL = std::llround(fl), frameT = std::llround(ft);
    int64_t frameW = std::llround(fr) - frameL, frameH = std::llround(fb) - frameT;
    if (frameW <= 0 || frameH <= 0) {
        return true;
    }
    // The destination rectangle in its device pixels.
    POINT corners[2] = {POINT(rect_.Left, rect_.Top), POINT(rect_.Right, rect_.Bottom)};
    if (!LPtoDP(dest_, corners, 2)) {
        return false;
    }
    const int64_t rw = int64_t(corners[1].x) - corners[0].x;
    const int64_t rh = int64_t(corners[1].y) - corners[0].y;
    if (rw == 0 || rh == 0) {
        return true;
    }
    pxNum_ = rw, pxDen_ = frameW, pyNum_ = rh, pyDen_ = frameH;
    Reduce(pxNum_, pxDen_);
    Reduce(pyNum_, pyDen_);
    pxOff_ = corners[0].x - static_cast<double>(frameL) * pxNum_ / pxDen_;
    pyOff_ = corners[0].y - static_cast<double>(frameT) * pyNum_ / pyDen_;

    const int depth = SaveDC(dest_);
    if (depth == 0) {
        return false;
    }
    baseDepth_ = depth;
    initialClip_ = CreateRectRgn(0, 0, 0, 0);
    if (GetClipRgn(dest_, initialClip_) != 1) {
        DeleteObject(initialClip_);
        initialClip_ = nullptr;
    }
    // The records begin in the default state.
    SetMapMode(dest_, MM_TEXT);
    SetWindowOrgEx(dest_, 0, 0, nullptr);
    SetTextColor(dest_, 0);
    SetBkColor(dest_, 0xFFFFFF);
    SetBkMode(dest_, OPAQUE);
    SetROP2(dest_, R2_COPYPEN);
    SetPolyFillMode(dest_, ALTERNATE);
    SetTextAlign(dest_, 0);
    SelectObject(dest_, GetStockObject(BLACK_PEN));
    SelectObject(dest_, GetStockObject(WHITE_BRUSH));
    SelectObject(dest_, GetStockObject(SYSTEM_FONT));
    shadow_ = CreatePrinterDC(
        PrinterDeviceCaps{std::max(1, static_cast<int>(std::lround(devW * 25400.0 / umW))), devW,
                          devH, devW, devH, 0, 0},
        nullptr);
    Apply();

    size_t at = headSize;
    while (at < size_ && !bad_) {
        Rec r{data_ + at, Read32(data_ + at + 4)};
        const uint32_t type = Read32(data_ + at);
        if (type == emf::kEof) {
            break;
        }
        Play(r);
        at += r.size;
    }

    RestoreDC(dest_, baseDepth_);
    for (HGDIOBJ o : objects_) {
        if (o != nullptr) {
            DeleteObject(o);
        }
    }
    if (initialClip_ != nullptr) {
        DeleteObject(initialClip_);
    }
    DeleteDC(shadow_);
    return !bad_;
}

void Player::Play(const Rec& r) {
    const uint32_t type = Read32(r.p);
    auto need = [&](size_t n) {
        if (!r.Has(n)) {
            bad_ = true;
            return false;
        }
        return true;
    };
    switch (type) {
    case emf::kSetTextColor:
        if (need(12)) {
            SetTextColor(dest_, r.U(8));
        }
        break;
    case emf::kSetBkColor:
        if (need(12)) {
            SetBkColor(dest_, r.U(8));
        }
        break;
    case emf::kSetBkMode:
        if (need(12)) {
            SetBkMode(dest_, r.At(8));
        }
        break;
    case emf::kSetRop2:
        if (need(12)) {
            SetROP2(dest_, r.At(8));
        }
        break;
    case emf::kSetPolyFillMode:
        if (need(12)) {
            SetPolyFillMode(dest_, r.At(8));
        }
        break;
    case emf::kSetTextAlign:
        if (need(12)) {
            SetTextAlign(dest_, r.U(8));
        }
        break;
    case emf::kSetMapMode:
        if (need(12)) {
            SetMapMode(shadow_, r.At(8));
            Apply();
        }
        break;
    case emf::kSetWindowExtEx:
    case emf::kSetViewportExtEx:
        if (need(16)) {
            (type == emf::kSetWindowExtEx ? SetWindowExtEx : SetViewportExtEx)(shadow_, r.At(8),
                                                                               r.At(12), nullptr);
            Apply();
        }
        break;
    case emf::kSetWindowOrgEx:
    case emf::kSetViewportOrgEx:
        if (need(16)) {
            (type == emf::kSetWindowOrgEx ? SetWindowOrgEx : SetViewportOrgEx)(shadow_, r.At(8),
                                                                               r.At(12), nullptr);
            Apply();
        }
        break;
    case emf::kSetBrushOrgEx:
        if (need(16)) {
            SetBrushOrgEx(
                dest_, static_cast<int>(std::lround(pxOff_ + double(r.At(8)) * pxNum_ / pxDen_)),
                static_cast<int>(std::lround(pyOff_ + double(r.At(12)) * pyNum_ / pyDen_)),
                nullptr);
        }
        break;
    case emf::kSaveDc:
        SaveDC(shadow_);
        SaveDC(dest_);
        break;
    case emf::kRestoreDc:
        if (need(12)) {
            const int rel = r.At(8);
            // Never below the player's own saved state.
            const int depthNow = SaveDC(dest_);
            RestoreDC(dest_, -1);
            if (rel < 0 && depthNow - 1 + rel >= baseDepth_) {
                RestoreDC(dest_, rel);
                RestoreDC(shadow_, rel);
                Apply();
            }
        }
        break;
    case emf::kMoveToEx:
        if (need(16)) {
            MoveToEx(dest_, r.At(8), r.At(12), nullptr);
        }
        break;
    case emf::kLineTo:
        if (need(16)) {
            LineTo(dest_, r.At(8), r.At(12));
        }
        break;
    case emf::kSetPixelV:
        if (need(20)) {
            SetPixelV(dest_, r.At(8), r.At(12), r.U(16));
        }
        break;
    case emf::kRectangle:
    case emf::kEllipse:
        if (need(24)) {
            (type == emf::kRectangle ? Rectangle : Ellipse)(dest_, r.At(8), r.At(12), r.At(16),
                                                            r.At(20));
        }
        break;
    case emf::kExcludeClipRect:
    case emf::kIntersectClipRect:
        if (need(24)) {
            (type == emf::kExcludeClipRect ? ExcludeClipRect : IntersectClipRect)(
                dest_, r.At(8), r.At(12), r.At(16), r.At(20));
        }
        break;
    case emf::kPolygon:
    case emf::kPolyline: {
        if (!need(28)) {
            break;
        }
        const uint32_t n = r.U(24);
        if (n > (r.size - 28) / 8) {
            bad_ = true;
            break;
        }
        std::vector<POINT> pts(n);
        for (uint32_t i = 0; i < n; ++i) {
            pts[i] = POINT(r.At(28 + 8 * i), r.At(32 + 8 * i));
        }
        (type == emf::kPolygon ? Polygon : Polyline)(dest_, pts.data(), static_cast<int>(n));
        break;
    }
    case emf::kPolyPolyline: {
        if (!need(32)) {
            break;
        }
        const uint32_t lines = r.U(24), total = r.U(28);
        if (lines > (r.size - 32) / 4 || total > (r.size - 32 - 4 * size_t(lines)) / 8) {
            bad_ = true;
            break;
        }
        std::vector<DWORD> counts(lines);
        uint64_t sum = 0;
        for (uint32_t i = 0; i < lines; ++i) {
            counts[i] = r.U(32 + 4 * i);
            sum += counts[i];
        }
        if (sum != total) {
            bad_ = true;
            break;
        }
        std::vector<POINT> pts(total);
        const size_t base = 32 + 4 * size_t(lines);
        for (uint32_t i = 0; i < total; ++i) {
            pts[i] = POINT(r.At(base + 8 * i), r.At(base + 8 * i + 4));
        }
        PolyPolyline(dest_, pts.data(), counts.data(), lines);
        break;
    }
    case emf::kCreatePen:
        if (need(28)) {
            Store(r.U(8), CreatePen(r.At(12), r.At(16), r.U(24)));
        }
        break;
    case emf::kCreateBrushIndirect:
        if (need(24)) {
            const uint32_t style = r.U(12);
            HBRUSH b = nullptr;
            if (style == BS_SOLID) {
                b = CreateSolidBrush(r.U(16));
            } else if (style == BS_NULL) {
                LOGBRUSH lb{BS_NULL, 0, 0};
                b = CreateBrushIndirect(&lb);
            } else if (style == BS_HATCHED) {
                b = CreateHatchBrush(r.At(20), r.U(16));
            }
            Store(r.U(8), b);
        }
        break;
    case emf::kCreateMonoBrush:
        if (need(32)) {
            emf::DibPixels dib;
            if (emf::DecodeDibIn(r.p, r.size, r.U(16), r.U(20), r.U(24), r.U(28), dib)) {
                Store(r.U(8), emf::MonoBrush(dib));
            }
        }
        break;
    case emf::kCreateDibPatternBrushPt:
        if (need(32)) {
            HBITMAP bmp = Dib(r, r.U(16), r.U(20), r.U(24), r.U(28));
            if (bmp != nullptr) {
                Store(r.U(8), CreatePatternBrush(bmp));
                DeleteObject(bmp);
            }
        }
        break;
    case emf::kExtCreateFontIndirectW:
        if (need(12 + 92)) {
            LOGFONTA lf{};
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
                const uint16_t c = emf::Read16(r.p + 40 + 2 * i);
                lf.lfFaceName[i] = c < 0x80 ? static_cast<char>(c) : '?';
                if (c == 0) {
                    break;
                }
            }
            Store(r.U(8), CreateFontIndirectA(&lf));
        }
        break;
    case emf::kSelectObject:
        if (need(12)) {
            if (HGDIOBJ o = ObjectAt(r.U(8))) {
                SelectObject(dest_, o);
            }
        }
        break;
    case emf::kDeleteObject:
        if (need(12)) {
            const uint32_t i = r.U(8);
            if (i < objects_.size() && objects_[i] != nullptr) {
                // Selected objects stay usable until replaced; the stock
                // ones take their place first.
                HGDIOBJ o = objects_[i];
                HGDIOBJ pen, brush, font;
                GetSelectedObjects(dest_, &pen, &brush, &font);
                if (o == pen) {
                    SelectObject(dest_, GetStockObject(BLACK_PEN));
                } else if (o == brush) {
                    SelectObject(dest_, GetStockObject(WHITE_BRUSH));
                } else if (o == font) {
                    SelectObject(dest_, GetStockObject(SYSTEM_FONT));
                }
                DeleteObject(o);
                objects_[i] = nullptr;
            }
        }
        break;
    case emf::kFillRgn:
        if (need(32)) {
            const uint32_t cb = r.U(24);
            HGDIOBJ brush = ObjectAt(r.U(28));
            if (cb < 32 || cb > r.size - 32) {
                bad_ = true;
                break;
            }
            const uint32_t count = r.U(32 + 8);
            if (count > (cb - 32) / 16) {
                bad_ = true;
                break;
            }
            if (brush == nullptr) {
                break;
            }
            // Logical rectangles, as FillRgn takes them.
            HRGN h = CreateRectRgn(0, 0, 0, 0);
            if (RegionObj* obj = LookupRgn(h)) {
                for (uint32_t i = 0; i < count; ++i) {
                    const size_t q = 64 + 16 * size_t(i);
                    const int l = r.At(q), t = r.At(q + 4), rr = r.At(q + 8), b = r.At(q + 12);
                    if (rr > l && b > t) {
                        obj->rgn += QRect(l, t, rr - l, b - t);
                    }
                }
                FillRgn(dest_, h, static_cast<HBRUSH>(brush));
            }
            DeleteObject(h);
        }
        break;
    case emf::kExtSelectClipRgn:
        if (need(16)) {
            const uint32_t cb = r.U(8);
            const int mode = r.At(12);
            if (cb == 0) {
                if (mode == RGN_COPY) {
                    Clip(nullptr, RGN_COPY);
                }
                break;
            }
            bool ok = false;
            const QRegion rgn = RegionAt(r, 16, cb, ok);
            if (!ok) {
                bad_ = true;
                break;
            }
            Clip(&rgn, mode);
        }
        break;
    case emf::kBitBlt:
        if (need(100)) {
            const DWORD rop = r.U(40);
            if (r.U(96) == 0) {
                PatBlt(dest_, r.At(24), r.At(28), r.At(32), r.At(36), rop);
                break;
            }
            HBITMAP bmp = Dib(r, r.U(84), r.U(88), r.U(92), r.U(96));
            if (bmp == nullptr) {
                break;
            }
            HDC src = CreateCompatibleDC(nullptr);
            HGDIOBJ old = SelectObject(src, bmp);
            BitBlt(dest_, r.At(24), r.At(28), r.At(32), r.At(36), src, r.At(44), r.At(48), rop);
            SelectObject(src, old);
            DeleteDC(src);
            DeleteObject(bmp);
        }
        break;
    case emf::kStretchDiBits:
    case emf::kTransparentBlt: {
        const bool transparent = type == emf::kTransparentBlt;
        if (!need(transparent ? 108 : 80)) {
            break;
        }
        HBITMAP bmp = transparent ? Dib(r, r.U(84), r.U(88), r.U(92), r.U(96))
                                  : Dib(r, r.U(48), r.U(52), r.U(56), r.U(60));
        if (bmp == nullptr) {
            break;
        }
        HDC src = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(src, bmp);
        if (transparent) {
            TransparentBlt(dest_, r.At(24), r.At(28), r.At(32), r.At(36), src, r.At(44), r.At(48),
                           r.At(100), r.At(104), r.U(40));
        } else {
            StretchBlt(dest_, r.At(24), r.At(28), r.At(72), r.At(76), src, r.At(32), r.At(36),
                       r.At(40), r.At(44), r.U(68));
        }
        SelectObject(src, old);
        DeleteDC(src);
        DeleteObject(bmp);
        break;
    }
    case emf::kExtTextOutW: {
        if (!need(76)) {
            break;
        }
        const int x = r.At(36), y = r.At(40);
        const uint32_t n = r.U(44), offString = r.U(48), options = r.U(52);
        if (offString > r.size || n > (r.size - offString) / 2) {
            bad_ = true;
            break;
        }
        std::u16string text;
        for (uint32_t i = 0; i < n; ++i) {
            text.push_back(static_cast<char16_t>(emf::Read16(r.p + offString + 2 * i)));
        }
        const QByteArray utf8 = QString::fromUtf16(text.data(), static_cast<qsizetype>(n)).toUtf8();
        const RECT rc(r.At(56), r.At(60), r.At(64), r.At(68));
        const bool useRect = (options & (ETO_OPAQUE | ETO_CLIPPED)) != 0;
        ExtTextOutA(dest_, x, y, options & (ETO_OPAQUE | ETO_CLIPPED), useRect ? &rc : nullptr,
                    utf8.constData(), static_cast<UINT>(utf8.size()), nullptr);
        break;
    }
    default:
        break;
    }
}

} // namespace

BOOL PlayEnhMetaFile(HDC dc, HENHMETAFILE metafile, const RECT* rect) {
    const EnhMetaObj* meta = Find<EnhMetaObj>(metafile, Kind::EnhMeta);
    if (meta == nullptr || rect == nullptr || LookupDc(dc) == nullptr) {
        return FALSE;
    }
    // A copy: the records may delete the metafile's handle's neighbours,
    // never the bytes being read.
    const std::vector<uint8_t> bytes = meta->bytes;
    Player player(dc, bytes.data(), bytes.size(), *rect);
    return player.Run() ? TRUE : FALSE;
}
