// Enhanced metafiles played onto a context: the records' reader checks
// every record's sizes and counts; records of kinds not known here are
// skipped.

#include "GdiExtra.h"
#include "Gdi_p.h"
#include "MetafileRecords_p.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <numeric>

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

class Player : public emf::ObjectVisitor {
public:
    Player(HDC dest, const uint8_t* data, size_t size, const RECT& rect)
        : dest_(dest), data_(data), size_(size), rect_(rect) {}

    bool Run();

    // The records that make and select objects are the base's.
    using emf::ObjectVisitor::On;
    bool On(const emf::Value& v) override;
    bool On(const emf::Pair& v) override;
    bool OnSaveDc() override;
    bool On(const emf::Pixel& v) override;
    bool On(const emf::Box& v) override;
    bool On(const emf::Poly& v) override;
    bool On(const emf::PolyPolyline& v) override;
    bool On(const emf::FillRgn& v) override;
    bool On(const emf::ClipRgn& v) override;
    bool On(const emf::BitBlt& v) override;
    bool On(const emf::StretchDib& v) override;
    bool On(const emf::TransparentBlt& v) override;
    bool On(const emf::Text& v) override;

private:
    HDC ObjectDc() const override { return dest_; }
    void Apply();
    // The picture's device pixels of a region to the destination's.
    QRegion RegionOf(const emf::Region& region) const;
    void Clip(const QRegion* rgn, int mode);
    // A bitmap selected into a memory context for a transfer; nothing
    // when the bitmap cannot be read.
    template <typename F> void WithSource(const emf::Bitmap& bitmap, F draw);

    HDC dest_;
    const uint8_t* data_;
    size_t size_;
    RECT rect_;
    // The records' own mapping, kept on a context of the reference's
    // resolution; the picture's device pixels to the destination's device
    // pixels is P: offset + v * num / den per axis.
    HDC shadow_ = nullptr;
    int64_t pxNum_ = 1, pxDen_ = 1, pyNum_ = 1, pyDen_ = 1;
    double pxOff_ = 0, pyOff_ = 0;
    HRGN initialClip_ = nullptr;
    int baseDepth_ = 0;
};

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

QRegion Player::RegionOf(const emf::Region& region) const {
    QRegion rgn;
    for (uint32_t i = 0; i < region.count; ++i) {
        const RECT q = region.At(i);
        const double l = pxOff_ + static_cast<double>(q.Left) * pxNum_ / pxDen_;
        const double t = pyOff_ + static_cast<double>(q.Top) * pyNum_ / pyDen_;
        const double rr = pxOff_ + static_cast<double>(q.Right) * pxNum_ / pxDen_;
        const double b = pyOff_ + static_cast<double>(q.Bottom) * pyNum_ / pyDen_;
        auto c = [](double v) {
            return static_cast<int>(std::clamp(std::lround(v), -(1l << 27), 1l << 27));
        };
        const int x0 = c(std::min(l, rr)), x1 = c(std::max(l, rr));
        const int y0 = c(std::min(t, b)), y1 = c(std::max(t, b));
        if (x1 > x0 && y1 > y0) {
            rgn += QRect(x0, y0, x1 - x0, y1 - y0);
        }
    }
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

    const bool ok = emf::Read(data_, size_, *this);

    RestoreDC(dest_, baseDepth_);
    if (initialClip_ != nullptr) {
        DeleteObject(initialClip_);
    }
    DeleteDC(shadow_);
    return ok;
}

bool Player::On(const emf::Value& v) {
    if (emf::SetPlainValue(dest_, v)) {
        return true;
    }
    switch (v.type) {
    case emf::kSetRop2:
        SetROP2(dest_, v.Signed());
        break;
    case emf::kSetMapMode:
        SetMapMode(shadow_, v.Signed());
        Apply();
        break;
    case emf::kRestoreDc: {
        const int rel = v.Signed();
        // Never below the player's own saved state.
        const int depthNow = SaveDC(dest_);
        RestoreDC(dest_, -1);
        if (rel < 0 && depthNow - 1 + rel >= baseDepth_) {
            RestoreDC(dest_, rel);
            RestoreDC(shadow_, rel);
            Apply();
        }
        break;
    }
    default:
        break;
    }
    return true;
}

bool Player::On(const emf::Pair& v) {
    switch (v.type) {
    case emf::kSetWindowExtEx:
        SetWindowExtEx(shadow_, v.x, v.y, nullptr);
        Apply();
        break;
    case emf::kSetViewportExtEx:
        SetViewportExtEx(shadow_, v.x, v.y, nullptr);
        Apply();
        break;
    case emf::kSetWindowOrgEx:
        SetWindowOrgEx(shadow_, v.x, v.y, nullptr);
        Apply();
        break;
    case emf::kSetViewportOrgEx:
        SetViewportOrgEx(shadow_, v.x, v.y, nullptr);
        Apply();
        break;
    case emf::kSetBrushOrgEx:
        SetBrushOrgEx(dest_, static_cast<int>(std::lround(pxOff_ + double(v.x) * pxNum_ / pxDen_)),
                      static_cast<int>(std::lround(pyOff_ + double(v.y) * pyNum_ / pyDen_)),
                      nullptr);
        break;
    case emf::kMoveToEx:
        MoveToEx(dest_, v.x, v.y, nullptr);
        break;
    case emf::kLineTo:
        LineTo(dest_, v.x, v.y);
        break;
    default:
        break;
    }
    return true;
}

bool Player::OnSaveDc() {
    SaveDC(shadow_);
    SaveDC(dest_);
    return true;
}

bool Player::On(const emf::Pixel& v) {
    SetPixelV(dest_, v.x, v.y, v.colour);
    return true;
}

bool Player::On(const emf::Box& v) {
    switch (v.type) {
    case emf::kRectangle:
        Rectangle(dest_, v.l, v.t, v.r, v.b);
        break;
    case emf::kEllipse:
        Ellipse(dest_, v.l, v.t, v.r, v.b);
        break;
    case emf::kExcludeClipRect:
        ExcludeClipRect(dest_, v.l, v.t, v.r, v.b);
        break;
    default:
        IntersectClipRect(dest_, v.l, v.t, v.r, v.b);
        break;
    }
    return true;
}

std::vector<POINT> PointsOf(const emf::Points& points) {
    std::vector<POINT> pts(points.count);
    for (uint32_t i = 0; i < points.count; ++i) {
        pts[i] = POINT(points.X(i), points.Y(i));
    }
    return pts;
}

bool Player::On(const emf::Poly& v) {
    const std::vector<POINT> pts = PointsOf(v.points);
    (v.type == emf::kPolygon ? Polygon : Polyline)(dest_, pts.data(),
                                                   static_cast<int>(v.points.count));
    return true;
}

bool Player::On(const emf::PolyPolyline& v) {
    std::vector<DWORD> counts(v.lines);
    for (uint32_t i = 0; i < v.lines; ++i) {
        counts[i] = v.Count(i);
    }
    const std::vector<POINT> pts = PointsOf(v.points);
    PolyPolyline(dest_, pts.data(), counts.data(), v.lines);
    return true;
}

bool Player::On(const emf::FillRgn& v) {
    HGDIOBJ brush = ObjectAt(v.brush);
    if (brush == nullptr) {
        return true;
    }
    // Logical rectangles, as FillRgn takes them.
    HRGN h = CreateRectRgn(0, 0, 0, 0);
    if (RegionObj* obj = LookupRgn(h)) {
        for (uint32_t i = 0; i < v.region.count; ++i) {
            const RECT q = v.region.At(i);
            if (q.Right > q.Left && q.Bottom > q.Top) {
                obj->rgn += QRect(q.Left, q.Top, q.Right - q.Left, q.Bottom - q.Top);
            }
        }
        FillRgn(dest_, h, static_cast<HBRUSH>(brush));
    }
    DeleteObject(h);
    return true;
}

bool Player::On(const emf::ClipRgn& v) {
    if (v.none) {
        if (v.mode == RGN_COPY) {
            Clip(nullptr, RGN_COPY);
        }
        return true;
    }
    const QRegion rgn = RegionOf(v.region);
    Clip(&rgn, v.mode);
    return true;
}

template <typename F> void Player::WithSource(const emf::Bitmap& bitmap, F draw) {
    emf::DibPixels dib;
    if (!bitmap.Decode(dib)) {
        return;
    }
    HBITMAP bmp = emf::BitmapOf(dib.image);
    if (bmp == nullptr) {
        return;
    }
    HDC src = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(src, bmp);
    draw(src);
    SelectObject(src, old);
    DeleteDC(src);
    DeleteObject(bmp);
}

bool Player::On(const emf::BitBlt& v) {
    if (!v.hasSource) {
        PatBlt(dest_, v.x, v.y, v.w, v.h, v.rop);
        return true;
    }
    WithSource(v.bitmap,
               [&](HDC src) { BitBlt(dest_, v.x, v.y, v.w, v.h, src, v.sx, v.sy, v.rop); });
    return true;
}

bool Player::On(const emf::StretchDib& v) {
    WithSource(v.bitmap, [&](HDC src) {
        StretchBlt(dest_, v.x, v.y, v.w, v.h, src, v.sx, v.sy, v.sw, v.sh, v.rop);
    });
    return true;
}

bool Player::On(const emf::TransparentBlt& v) {
    WithSource(v.bitmap, [&](HDC src) {
        TransparentBlt(dest_, v.x, v.y, v.w, v.h, src, v.sx, v.sy, v.sw, v.sh, v.key);
    });
    return true;
}

bool Player::On(const emf::Text& v) {
    std::u16string text;
    for (uint32_t i = 0; i < v.count; ++i) {
        text.push_back(v.At(i));
    }
    const QByteArray utf8 =
        QString::fromUtf16(text.data(), static_cast<qsizetype>(v.count)).toUtf8();
    const bool useRect = (v.options & (ETO_OPAQUE | ETO_CLIPPED)) != 0;
    ExtTextOutA(dest_, v.x, v.y, v.options & (ETO_OPAQUE | ETO_CLIPPED),
                useRect ? &v.rect : nullptr, utf8.constData(), static_cast<UINT>(utf8.size()),
                nullptr);
    return true;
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
