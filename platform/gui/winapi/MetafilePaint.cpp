// Enhanced metafiles painted through a toolkit painter: a printer's pages
// become vectors, real text and images in the printed document rather than
// pixels. The records' state (objects, mapping, modes, colours, clip) is
// kept on a context of the records' device that draws nothing; each drawing
// record reads it there and paints in device pixels.

#include "MetafilePaint_p.h"

#include "EmfFormat_p.h"
#include "Gdi_p.h"

#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRawFont>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <unordered_map>

namespace {

using namespace gdi;
using emf::Read32;

int32_t I32(const uint8_t* p) {
    return static_cast<int32_t>(Read32(p));
}

QColor ColorOf(COLORREF c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// Whether a ternary raster operation reads the pattern (the brush) or the
// source: its truth table differs where only that input differs.
bool UsesPattern(DWORD rop) {
    const uint32_t t = (rop >> 16) & 0xFF;
    return ((t >> 4) & 0x0F) != (t & 0x0F);
}
bool UsesSource(DWORD rop) {
    const uint32_t t = (rop >> 16) & 0xFF;
    return ((t >> 2) & 0x33) != (t & 0x33);
}

class Painter {
public:
    Painter(QPainter& painter, const uint8_t* data, size_t size)
        : p_(painter), data_(data), size_(size) {}

    bool Run();

private:
    struct Rec {
        const uint8_t* p;
        uint32_t size;
        bool Has(size_t bytes) const { return bytes <= size; }
        int32_t At(size_t off) const { return I32(p + off); }
        uint32_t U(size_t off) const { return Read32(p + off); }
    };

    void Play(const Rec& r);
    HGDIOBJ ObjectAt(uint32_t index);
    void Store(uint32_t index, HGDIOBJ object);
    QImage Dib(const Rec& r, uint32_t offBmi, uint32_t cbBmi, uint32_t offBits, uint32_t cbBits);

    // Logical to device pixels through the records' mapping.
    QPointF Device(int64_t x, int64_t y) const {
        ToDevicePoint(*dc_, x, y);
        return QPointF(static_cast<double>(x), static_cast<double>(y));
    }
    // A logical box's device pixels, corners in order.
    QRectF DeviceBox(int64_t l, int64_t t, int64_t r, int64_t b) const {
        ToDeviceRect(*dc_, l, t, r, b);
        return QRectF(
            QPointF(static_cast<double>(std::min(l, r)), static_cast<double>(std::min(t, b))),
            QPointF(static_cast<double>(std::max(l, r)), static_cast<double>(std::max(t, b))));
    }
    void SyncClip();
    // The selected pen as the painter's (NoPen for a null pen); width is
    // its device width.
    QPen PenOf(double& width) const;
    QBrush BrushOf(const BrushObj& brush) const;
    QBrush SelectedBrush() const { return BrushOf(*dc_->st.brush); }
    Qt::FillRule FillRule() const {
        return dc_->st.fillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill;
    }
    void Shape(uint32_t type, const Rec& r);
    void Lines(const std::vector<QPointF>& points, bool closed);
    void Text(const Rec& r);
    void Image(const QRectF& target, const QImage& image, const QRect& source);
    const QRawFont& RawFontOf(const FontReal& real);

    QPainter& p_;
    const uint8_t* data_;
    size_t size_;
    bool bad_ = false;
    HDC shadow_ = nullptr;
    DcObj* dc_ = nullptr;
    int baseDepth_ = 0;
    std::vector<HGDIOBJ> objects_;
    bool clipOn_ = false;
    QRegion clip_;
    std::unordered_map<QString, QRawFont> rawFonts_;
};

HGDIOBJ Painter::ObjectAt(uint32_t index) {
    if (index & 0x80000000u) {
        return GetStockObject(static_cast<int>(index & 0x7FFFFFFF));
    }
    return index < objects_.size() ? objects_[index] : nullptr;
}

void Painter::Store(uint32_t index, HGDIOBJ object) {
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

QImage Painter::Dib(const Rec& r, uint32_t offBmi, uint32_t cbBmi, uint32_t offBits,
                    uint32_t cbBits) {
    emf::DibPixels dib;
    if (!emf::DecodeDibIn(r.p, r.size, offBmi, cbBmi, offBits, cbBits, dib)) {
        return QImage();
    }
    return dib.image;
}

void Painter::SyncClip() {
    const DcState& st = dc_->st;
    if (st.hasClip == clipOn_ && (!clipOn_ || st.clip == clip_)) {
        return;
    }
    clipOn_ = st.hasClip;
    clip_ = st.clip;
    if (clipOn_) {
        p_.setClipRegion(clip_);
    } else {
        p_.setClipping(false);
    }
}

QPen Painter::PenOf(double& width) const {
    const LOGPEN& lp = dc_->st.pen->lp;
    const int style = static_cast<int>(lp.lopnStyle & 0x0F);
    if (style == PS_NULL) {
        width = 0;
        return QPen(Qt::NoPen);
    }
    width = std::max<double>(1, static_cast<double>(DeviceLengthX(*dc_, lp.lopnWidth.x)));
    QPen pen(ColorOf(lp.lopnColor));
    pen.setWidthF(width);
    pen.setJoinStyle(width > 1 ? Qt::RoundJoin : Qt::MiterJoin);
    pen.setCapStyle(width > 1 ? Qt::RoundCap : Qt::FlatCap);
    // Styled lines are a pixel wide, as the layer draws them; wider ones
    // are solid.
    if (width <= 1) {
        switch (style) {
        case PS_DASH:
            pen.setStyle(Qt::DashLine);
            break;
        case PS_DOT:
            pen.setStyle(Qt::DotLine);
            break;
        case PS_DASHDOT:
            pen.setStyle(Qt::DashDotLine);
            break;
        case PS_DASHDOTDOT:
            pen.setStyle(Qt::DashDotDotLine);
            break;
        default:
            break;
        }
    }
    return pen;
}

QBrush Painter::BrushOf(const BrushObj& brush) const {
    const LOGBRUSH& lb = brush.lb;
    if (lb.lbStyle == BS_NULL) {
        return QBrush(Qt::NoBrush);
    }
    if (lb.lbStyle == kPatternBrushStyle) {
        // An 8 x 8 monochrome pattern: its 0 bits in the text colour, its 1
        // bits in the background colour.
        QImage image(8, 8, QImage::Format_RGB32);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                const bool white = ((lb.lbHatch >> (8 * y + 7 - x)) & 1) != 0;
                image.setPixel(x, y, ColorOf(white ? dc_->st.bkColor : dc_->st.textColor).rgb());
            }
        }
        QBrush b(image);
        b.setTransform(QTransform::fromTranslate(dc_->st.brushOrg.x, dc_->st.brushOrg.y));
        return b;
    }
    if (brush.pattern && (!brush.pattern->colours.empty() || brush.pattern->mono)) {
        const BrushPattern& pat = *brush.pattern;
        QImage image(pat.width, pat.height, QImage::Format_RGB32);
        for (int y = 0; y < pat.height; ++y) {
            for (int x = 0; x < pat.width; ++x) {
                const size_t i = static_cast<size_t>(y * pat.width + x);
                const COLORREF c = !pat.mono      ? pat.colours[i]
                                   : pat.white[i] ? dc_->st.bkColor
                                                  : dc_->st.textColor;
                image.setPixel(x, y, qRgb(GetRValue(c), GetGValue(c), GetBValue(c)));
            }
        }
        QBrush b(image);
        b.setTransform(QTransform::fromTranslate(dc_->st.brushOrg.x, dc_->st.brushOrg.y));
        return b;
    }
    if (lb.lbStyle == BS_HATCHED) {
        Qt::BrushStyle style = Qt::HorPattern;
        switch (lb.lbHatch) {
        case HS_VERTICAL:
            style = Qt::VerPattern;
            break;
        case HS_FDIAGONAL:
            style = Qt::FDiagPattern;
            break;
        case HS_BDIAGONAL:
            style = Qt::BDiagPattern;
            break;
        case HS_CROSS:
            style = Qt::CrossPattern;
            break;
        case HS_DIAGCROSS:
            style = Qt::DiagCrossPattern;
            break;
        default:
            break;
        }
        return QBrush(ColorOf(lb.lbColor), style);
    }
    return QBrush(ColorOf(lb.lbColor));
}

// A hatched brush fills its gaps with the background colour in opaque
// mode: that fill first.
void FillGaps(QPainter& p, const QBrush& brush, const DcState& st, const QPainterPath& path) {
    const Qt::BrushStyle s = brush.style();
    if (st.bkMode == OPAQUE && s >= Qt::HorPattern && s <= Qt::DiagCrossPattern) {
        p.fillPath(path, ColorOf(st.bkColor));
    }
}

void Painter::Lines(const std::vector<QPointF>& points, bool closed) {
    double width = 0;
    const QPen pen = PenOf(width);
    if (points.size() < 2 || pen.style() == Qt::NoPen) {
        return;
    }
    // A pixel's centre is half a pixel in; a line's last point is not
    // drawn, so a thin open line ends at the last pixel's near edge.
    QPainterPath path;
    const QPointF half(0.5, 0.5);
    path.moveTo(points[0] + half);
    for (size_t i = 1; i < points.size(); ++i) {
        QPointF to = points[i] + half;
        if (!closed && i + 1 == points.size() && width <= 1) {
            const QPointF d = to - (points[i - 1] + half);
            const double len = std::hypot(d.x(), d.y());
            if (len > 0) {
                to -= d * (0.5 / len);
            }
        }
        path.lineTo(to);
    }
    if (closed) {
        path.closeSubpath();
    }
    p_.strokePath(path, pen);
}

void Painter::Shape(uint32_t type, const Rec& r) {
    QRectF box = DeviceBox(r.At(8), r.At(12), r.At(16), r.At(20));
    double width = 0;
    const QPen pen = PenOf(width);
    const QBrush brush = SelectedBrush();
    // The outline runs through the border pixels' centres: the shape covers
    // [left, right) x [top, bottom) as the layer fills it.
    QRectF outline = box.adjusted(0.5, 0.5, -0.5, -0.5);
    if ((dc_->st.pen->lp.lopnStyle & 0x0F) == PS_INSIDEFRAME && width > 1) {
        outline = box.adjusted(width / 2, width / 2, -width / 2, -width / 2);
    }
    if (outline.width() < 0 || outline.height() < 0) {
        return;
    }
    QPainterPath path;
    if (type == emf::kRectangle) {
        path.addRect(outline);
    } else {
        path.addEllipse(outline);
    }
    if (brush.style() != Qt::NoBrush) {
        FillGaps(p_, brush, dc_->st, path);
        p_.fillPath(path, brush);
    }
    if (pen.style() != Qt::NoPen) {
        p_.strokePath(path, pen);
    }
}

void Painter::Image(const QRectF& target, const QImage& image, const QRect& source) {
    if (image.isNull() || target.isEmpty()) {
        return;
    }
    p_.drawImage(target, image, source);
}

const QRawFont& Painter::RawFontOf(const FontReal& real) {
    const QString key = real.font.key();
    auto it = rawFonts_.find(key);
    if (it == rawFonts_.end()) {
        it = rawFonts_.emplace(key, QRawFont::fromFont(real.font)).first;
    }
    return it->second;
}

void Painter::Text(const Rec& r) {
    if (!r.Has(76)) {
        bad_ = true;
        return;
    }
    const int x = r.At(36), y = r.At(40);
    const uint32_t n = r.U(44), offString = r.U(48), options = r.U(52), offDx = r.U(72);
    if (offString > r.size || n > (r.size - offString) / 2) {
        bad_ = true;
        return;
    }
    DcObj& dc = *dc_;
    const FontReal& real = FontOf(dc);
    QString text(static_cast<qsizetype>(n), Qt::Uninitialized);
    for (uint32_t i = 0; i < n; ++i) {
        text[i] = QChar(emf::Read16(r.p + offString + 2 * i));
    }
    // Where each character begins: the advances the records measured at
    // the device's resolution, else the layer's own measure.
    std::vector<double> at;
    if (offDx != 0 && offDx <= r.size && n <= (r.size - offDx) / 4) {
        at.assign(size_t(n) + 1, 0.0);
        for (uint32_t i = 0; i < n; ++i) {
            at[i + 1] = at[i] + r.At(offDx + 4 * size_t(i));
        }
    } else {
        TextAdvances(real, text.constData(), static_cast<int>(n), 0, at);
        for (double& v : at) {
            v = std::round(v);
        }
    }
    const int w = static_cast<int>(std::lround(at.back()));
    const UINT align = dc.st.textAlign;
    int64_t ax = x, ay = y;
    if (align & TA_UPDATECP) {
        ax = dc.st.pos.x;
        ay = dc.st.pos.y;
    }
    const QPointF anchor = Device(ax, ay);
    const bool hasRect = (options & (ETO_OPAQUE | ETO_CLIPPED)) != 0;
    const QRectF rect = hasRect ? DeviceBox(r.At(56), r.At(60), r.At(64), r.At(68)) : QRectF();
    if ((options & ETO_OPAQUE) && !rect.isEmpty()) {
        p_.fillRect(rect, ColorOf(dc.st.bkColor));
    }
    const bool clipped = (options & ETO_CLIPPED) != 0;
    if (clipped && rect.isEmpty()) {
        return;
    }
    double offX = 0;
    if ((align & TA_CENTER) == TA_CENTER) {
        offX = -(w / 2);
    } else if (align & TA_RIGHT) {
        offX = -w;
    }
    double top = 0;
    if ((align & TA_BASELINE) == TA_BASELINE) {
        top = -real.ascent;
    } else if (align & TA_BOTTOM) {
        top = -real.cell;
    }
    const int escapement = ((dc.st.font->lf.lfEscapement % 3600) + 3600) % 3600;
    const double baseline = top + real.ascent;
    const QRawFont& raw = RawFontOf(real);
    QList<quint32> glyphs;
    QList<quint32> starts;
    glyphs.reserve(static_cast<qsizetype>(n));
    starts.reserve(static_cast<qsizetype>(n));
    bool whole = raw.isValid();
    for (uint32_t i = 0; i < n && whole; ++i) {
        const QChar c = text[i];
        int units = 1;
        if (c.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) {
            units = 2;
        }
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0)) {
            continue; // control characters ink nothing
        }
        quint32 glyph = 0;
        int count = 1;
        if (!raw.glyphIndexesForChars(text.constData() + i, units, &glyph, &count) || count != 1 ||
            (glyph == 0 && !c.isSpace())) {
            // A character the font lacks: the toolkit's fallback below.
            whole = false;
            break;
        }
        glyphs.push_back(glyph);
        starts.push_back(i);
        i += static_cast<uint32_t>(units - 1);
    }
    // Text whose cell lies inside its clipping rectangle (a cell's number,
    // mostly) needs no clip of its own.
    const bool inside =
        escapement == 0 && rect.contains(QRectF(anchor.x() + offX, anchor.y() + top, w, real.cell));
    // The text's frame: its origin the anchor, x along the baseline. Upright
    // unclipped text (most of a page) is placed without changing the
    // painter's state.
    const bool framed = (clipped && !inside) || escapement != 0 || !whole;
    QPointF origin = anchor;
    if (framed) {
        p_.save();
        if (clipped && !inside) {
            p_.setClipRect(rect, clipOn_ ? Qt::IntersectClip : Qt::ReplaceClip);
        }
        p_.translate(anchor);
        if (escapement != 0) {
            p_.rotate(-escapement / 10.0);
        }
        origin = QPointF(0, 0);
    }
    if (dc.st.bkMode == OPAQUE && w > 0) {
        p_.fillRect(QRectF(origin.x() + offX, origin.y() + top, w, real.cell),
                    ColorOf(dc.st.bkColor));
    }
    p_.setPen(ColorOf(dc.st.textColor));
    if (whole) {
        if (!glyphs.isEmpty()) {
            QList<QPointF> positions;
            positions.reserve(glyphs.size());
            for (quint32 i : starts) {
                positions.push_back(QPointF(origin.x() + offX + at[i], origin.y() + baseline));
            }
            QGlyphRun run;
            run.setRawFont(raw);
            run.setGlyphIndexes(glyphs);
            run.setPositions(positions);
            run.setUnderline(real.font.underline());
            run.setStrikeOut(real.font.strikeOut());
            p_.drawGlyphRun(QPointF(0, 0), run);
        }
    } else if (w > 0) {
        // The toolkit places the text and finds fonts for what this one
        // lacks; squeezed or stretched to the measured width, so that it
        // ends where the layout put its end.
        p_.setFont(real.font);
        const double natural = QFontMetricsF(real.font, p_.device()).horizontalAdvance(text);
        if (natural > 0) {
            p_.translate(offX, baseline);
            p_.scale(w / natural, 1);
            p_.drawText(QPointF(0, 0), text);
        }
    }
    if (framed) {
        p_.restore();
    }
    if (align & TA_UPDATECP) {
        double sn = 0, cs = 1;
        if (escapement != 0) {
            const double a = escapement * std::numbers::pi / 1800.0;
            sn = std::sin(a);
            cs = std::cos(a);
        }
        dc.st.pos.x += static_cast<int>(LogicalStepX(dc, std::lround(w * cs)));
        dc.st.pos.y += static_cast<int>(LogicalStepY(dc, -std::lround(w * sn)));
    }
}

bool Painter::Run() {
    if (!emf::Valid(data_, size_)) {
        return false;
    }
    const uint32_t headSize = Read32(data_ + 4);
    const int32_t devW = I32(data_ + 72), devH = I32(data_ + 76);
    double umW = I32(data_ + 80) * 1000.0;
    if (headSize >= 108) {
        umW = I32(data_ + 100);
    }
    if (devW <= 0 || devH <= 0 || umW <= 0) {
        return false;
    }
    // The records' device, for their mapping and fonts.
    const int dpi = std::clamp(static_cast<int>(std::lround(devW * 25400.0 / umW)), 1, 65536);
    shadow_ = CreatePrinterDC(PrinterDeviceCaps{dpi, devW, devH, devW, devH, 0, 0}, nullptr);
    dc_ = LookupDc(shadow_);
    if (dc_ == nullptr) {
        return false;
    }
    baseDepth_ = 0;
    p_.save();
    p_.setRenderHint(QPainter::LosslessImageRendering, true);
    p_.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p_.setClipping(false);

    size_t at = headSize;
    while (at < size_ && !bad_) {
        Rec r{data_ + at, Read32(data_ + at + 4)};
        if (Read32(data_ + at) == emf::kEof) {
            break;
        }
        Play(r);
        at += r.size;
    }

    p_.restore();
    DeleteDC(shadow_);
    for (HGDIOBJ o : objects_) {
        if (o != nullptr) {
            DeleteObject(o);
        }
    }
    return !bad_;
}

void Painter::Play(const Rec& r) {
    const uint32_t type = Read32(r.p);
    auto need = [&](size_t n) {
        if (!r.Has(n)) {
            bad_ = true;
            return false;
        }
        return true;
    };
    HDC dc = shadow_;
    switch (type) {
    case emf::kSetTextColor:
        if (need(12)) {
            SetTextColor(dc, r.U(8));
        }
        break;
    case emf::kSetBkColor:
        if (need(12)) {
            SetBkColor(dc, r.U(8));
        }
        break;
    case emf::kSetBkMode:
        if (need(12)) {
            SetBkMode(dc, r.At(8));
        }
        break;
    case emf::kSetRop2:
        // Every binary raster operation paints as copying the pen.
        break;
    case emf::kSetPolyFillMode:
        if (need(12)) {
            SetPolyFillMode(dc, r.At(8));
        }
        break;
    case emf::kSetTextAlign:
        if (need(12)) {
            SetTextAlign(dc, r.U(8));
        }
        break;
    case emf::kSetMapMode:
        if (need(12)) {
            SetMapMode(dc, r.At(8));
        }
        break;
    case emf::kSetWindowExtEx:
    case emf::kSetViewportExtEx:
        if (need(16)) {
            (type == emf::kSetWindowExtEx ? SetWindowExtEx : SetViewportExtEx)(dc, r.At(8),
                                                                               r.At(12), nullptr);
        }
        break;
    case emf::kSetWindowOrgEx:
    case emf::kSetViewportOrgEx:
        if (need(16)) {
            (type == emf::kSetWindowOrgEx ? SetWindowOrgEx : SetViewportOrgEx)(dc, r.At(8),
                                                                               r.At(12), nullptr);
        }
        break;
    case emf::kSetBrushOrgEx:
        if (need(16)) {
            SetBrushOrgEx(dc, r.At(8), r.At(12), nullptr);
        }
        break;
    case emf::kSaveDc:
        SaveDC(dc);
        break;
    case emf::kRestoreDc:
        if (need(12)) {
            const int rel = r.At(8);
            const int depth = static_cast<int>(dc_->saved.size());
            // Never below the records' own first state.
            if (rel < 0 && depth + rel >= baseDepth_) {
                RestoreDC(dc, rel);
            }
        }
        break;
    case emf::kMoveToEx:
        if (need(16)) {
            MoveToEx(dc, r.At(8), r.At(12), nullptr);
        }
        break;
    case emf::kLineTo:
        if (need(16)) {
            SyncClip();
            const POINT from = dc_->st.pos;
            Lines({Device(from.x, from.y), Device(r.At(8), r.At(12))}, false);
            MoveToEx(dc, r.At(8), r.At(12), nullptr);
        }
        break;
    case emf::kSetPixelV:
        if (need(20)) {
            SyncClip();
            const QPointF at = Device(r.At(8), r.At(12));
            p_.fillRect(QRectF(at, QSizeF(1, 1)), ColorOf(r.U(16)));
        }
        break;
    case emf::kRectangle:
    case emf::kEllipse:
        if (need(24)) {
            SyncClip();
            Shape(type, r);
        }
        break;
    case emf::kExcludeClipRect:
    case emf::kIntersectClipRect:
        if (need(24)) {
            (type == emf::kExcludeClipRect ? ExcludeClipRect : IntersectClipRect)(
                dc, r.At(8), r.At(12), r.At(16), r.At(20));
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
        std::vector<QPointF> pts(n);
        for (uint32_t i = 0; i < n; ++i) {
            pts[i] = Device(r.At(28 + 8 * i), r.At(32 + 8 * i));
        }
        SyncClip();
        if (type == emf::kPolyline) {
            Lines(pts, false);
            break;
        }
        if (n < 2) {
            break;
        }
        QPainterPath path;
        path.setFillRule(FillRule());
        const QPointF half(0.5, 0.5);
        path.moveTo(pts[0] + half);
        for (uint32_t i = 1; i < n; ++i) {
            path.lineTo(pts[i] + half);
        }
        path.closeSubpath();
        const QBrush brush = SelectedBrush();
        if (brush.style() != Qt::NoBrush) {
            FillGaps(p_, brush, dc_->st, path);
            p_.fillPath(path, brush);
        }
        Lines(pts, true);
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
        uint64_t sum = 0;
        for (uint32_t i = 0; i < lines; ++i) {
            sum += r.U(32 + 4 * i);
        }
        if (sum != total) {
            bad_ = true;
            break;
        }
        SyncClip();
        size_t at = 32 + 4 * size_t(lines);
        for (uint32_t k = 0; k < lines; ++k) {
            const uint32_t count = r.U(32 + 4 * k);
            std::vector<QPointF> pts(count);
            for (uint32_t i = 0; i < count; ++i, at += 8) {
                pts[i] = Device(r.At(at), r.At(at + 4));
            }
            Lines(pts, false);
        }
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
            const QImage image = Dib(r, r.U(16), r.U(20), r.U(24), r.U(28));
            if (!image.isNull()) {
                HBITMAP bmp = CreateBitmap(image.width(), image.height(), 1, 32, nullptr);
                if (bmp != nullptr) {
                    for (int y = 0; y < image.height(); ++y) {
                        if (BYTE* row = GetBitmapRow(bmp, y)) {
                            std::memcpy(row, image.constScanLine(y),
                                        static_cast<size_t>(image.width()) * 4);
                        }
                    }
                    Store(r.U(8), CreatePatternBrush(bmp));
                    DeleteObject(bmp);
                }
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
                SelectObject(dc, o);
            }
        }
        break;
    case emf::kDeleteObject:
        if (need(12)) {
            const uint32_t i = r.U(8);
            if (i < objects_.size() && objects_[i] != nullptr) {
                HGDIOBJ o = objects_[i];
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
                objects_[i] = nullptr;
            }
        }
        break;
    case emf::kFillRgn:
        if (need(32)) {
            const uint32_t cb = r.U(24);
            if (cb < 32 || cb > r.size - 32) {
                bad_ = true;
                break;
            }
            const uint32_t count = r.U(32 + 8);
            if (count > (cb - 32) / 16) {
                bad_ = true;
                break;
            }
            const BrushObj* brush = LookupBrush(static_cast<HBRUSH>(ObjectAt(r.U(28))));
            if (brush == nullptr) {
                break;
            }
            SyncClip();
            // Logical rectangles, as FillRgn takes them.
            QPainterPath path;
            for (uint32_t i = 0; i < count; ++i) {
                const size_t q = 64 + 16 * size_t(i);
                const int l = r.At(q), t = r.At(q + 4), rr = r.At(q + 8), b = r.At(q + 12);
                if (rr > l && b > t) {
                    path.addRect(DeviceBox(l, t, rr, b));
                }
            }
            const QBrush qbrush = BrushOf(*brush);
            if (qbrush.style() != Qt::NoBrush) {
                FillGaps(p_, qbrush, dc_->st, path);
                p_.fillPath(path, qbrush);
            }
        }
        break;
    case emf::kExtSelectClipRgn:
        if (need(16)) {
            const uint32_t cb = r.U(8);
            const int mode = r.At(12);
            if (cb == 0) {
                if (mode == RGN_COPY) {
                    SelectClipRgn(dc, nullptr);
                }
                break;
            }
            if (cb < 32 || cb > r.size - 16) {
                bad_ = true;
                break;
            }
            const uint8_t* q = r.p + 16;
            const uint32_t count = Read32(q + 8);
            if (count > (cb - 32) / 16) {
                bad_ = true;
                break;
            }
            HRGN h = CreateRectRgn(0, 0, 0, 0);
            if (RegionObj* obj = LookupRgn(h)) {
                for (uint32_t i = 0; i < count; ++i) {
                    const uint8_t* e = q + 32 + 16 * size_t(i);
                    const int l = I32(e), t = I32(e + 4), rr = I32(e + 8), b = I32(e + 12);
                    if (rr > l && b > t) {
                        obj->rgn += QRect(l, t, rr - l, b - t);
                    }
                }
                ExtSelectClipRgn(dc, h, mode);
            }
            DeleteObject(h);
        }
        break;
    case emf::kBitBlt:
        if (need(100)) {
            const DWORD rop = r.U(40);
            const QRectF box = DeviceBox(r.At(24), r.At(28), int64_t(r.At(24)) + r.At(32),
                                         int64_t(r.At(28)) + r.At(36));
            SyncClip();
            if (r.U(96) == 0 || !UsesSource(rop)) {
                // Copying the pattern, or black or white.
                const uint32_t t = (rop >> 16) & 0xFF;
                if (UsesPattern(rop)) {
                    const QBrush brush = SelectedBrush();
                    if (brush.style() != Qt::NoBrush) {
                        QPainterPath path;
                        path.addRect(box);
                        FillGaps(p_, brush, dc_->st, path);
                        p_.fillRect(box, brush);
                    }
                } else if (t == 0x00 || t == 0xFF) {
                    p_.fillRect(box, t == 0 ? Qt::black : Qt::white);
                }
                break;
            }
            const QImage image = Dib(r, r.U(84), r.U(88), r.U(92), r.U(96));
            Image(box, image,
                  QRect(r.At(44), r.At(48), static_cast<int>(box.width()),
                        static_cast<int>(box.height())));
        }
        break;
    case emf::kStretchDiBits:
    case emf::kTransparentBlt: {
        const bool transparent = type == emf::kTransparentBlt;
        if (!need(transparent ? 108 : 80)) {
            break;
        }
        QImage image = transparent ? Dib(r, r.U(84), r.U(88), r.U(92), r.U(96))
                                   : Dib(r, r.U(48), r.U(52), r.U(56), r.U(60));
        if (image.isNull()) {
            break;
        }
        const int64_t x = r.At(24), y = r.At(28);
        const int64_t w = transparent ? r.At(32) : r.At(72);
        const int64_t h = transparent ? r.At(36) : r.At(76);
        const QRect source = transparent ? QRect(r.At(44), r.At(48), r.At(100), r.At(104))
                                         : QRect(r.At(32), r.At(36), r.At(40), r.At(44));
        if (!transparent && !UsesSource(r.U(68))) {
            break;
        }
        // A target whose device corners are the other way round shows the
        // picture mirrored.
        const QPointF a = Device(x, y), b = Device(x + w, y + h);
        const bool mirrorX = b.x() < a.x(), mirrorY = b.y() < a.y();
        QRect part = source.normalized().intersected(image.rect());
        if (part.isEmpty()) {
            break;
        }
        image = image.copy(part);
        if (transparent) {
            const QRgb key = qRgb(GetRValue(r.U(40)), GetGValue(r.U(40)), GetBValue(r.U(40)));
            image = image.convertToFormat(QImage::Format_ARGB32);
            for (int yy = 0; yy < image.height(); ++yy) {
                QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(yy));
                for (int xx = 0; xx < image.width(); ++xx) {
                    if ((row[xx] & 0xFFFFFF) == (key & 0xFFFFFF)) {
                        row[xx] = 0;
                    }
                }
            }
        }
        if (mirrorX || mirrorY) {
            image = image.mirrored(mirrorX, mirrorY);
        }
        SyncClip();
        Image(QRectF(a, b).normalized(), image, image.rect());
        break;
    }
    case emf::kExtTextOutW:
        SyncClip();
        Text(r);
        break;
    default:
        break;
    }
}

} // namespace

bool PaintEnhMetaFile(QPainter& painter, HENHMETAFILE metafile) {
    const EnhMetaObj* meta = Find<EnhMetaObj>(metafile, Kind::EnhMeta);
    if (meta == nullptr || !painter.isActive()) {
        return false;
    }
    Painter player(painter, meta->bytes.data(), meta->bytes.size());
    return player.Run();
}
