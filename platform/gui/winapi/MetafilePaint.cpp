// Enhanced metafiles painted through a toolkit painter: a printer's pages
// become vectors, real text and images in the printed document rather than
// pixels. The records' state (objects, mapping, modes, colours, clip) is
// kept on a context of the records' device that draws nothing; each drawing
// record reads it there and paints in device pixels.

#include "MetafilePaint_p.h"

#include "Gdi_p.h"
#include "MetafileRecords_p.h"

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

class Painter : public emf::ObjectVisitor {
public:
    Painter(QPainter& painter, const uint8_t* data, size_t size)
        : p_(painter), data_(data), size_(size) {}

    bool Run();

    // The records that make and select objects are the base's.
    using emf::ObjectVisitor::On;
    bool On(const emf::Value& v) override;
    bool On(const emf::Pair& v) override;
    bool OnSaveDc() override {
        SaveDC(shadow_);
        return true;
    }
    bool On(const emf::Pixel& v) override;
    bool On(const emf::Box& v) override;
    bool On(const emf::Poly& v) override;
    bool On(const emf::PolyPolyline& v) override;
    bool On(const emf::FillRgn& v) override;
    bool On(const emf::ClipRgn& v) override;
    bool On(const emf::BitBlt& v) override;
    bool On(const emf::StretchDib& v) override;
    bool On(const emf::TransparentBlt& v) override;
    bool On(const emf::Text& v) override {
        SyncClip();
        Text(v);
        return true;
    }

private:
    HDC ObjectDc() const override { return shadow_; }
    std::vector<QPointF> DevicePoints(const emf::Points& points) const;
    void Picture(const QImage& decoded, int64_t x, int64_t y, int64_t w, int64_t h, QRect source,
                 const uint32_t* key);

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
    void Shape(const emf::Box& box);
    void Lines(const std::vector<QPointF>& points, bool closed);
    void Text(const emf::Text& r);
    void Image(const QRectF& target, const QImage& image, const QRect& source);
    const QRawFont& RawFontOf(const FontReal& real);

    QPainter& p_;
    const uint8_t* data_;
    size_t size_;
    HDC shadow_ = nullptr;
    DcObj* dc_ = nullptr;
    int baseDepth_ = 0;
    bool clipOn_ = false;
    QRegion clip_;
    std::unordered_map<QString, QRawFont> rawFonts_;
};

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

void Painter::Shape(const emf::Box& v) {
    QRectF box = DeviceBox(v.l, v.t, v.r, v.b);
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
    if (v.type == emf::kRectangle) {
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

void Painter::Text(const emf::Text& r) {
    const int x = r.x, y = r.y;
    const uint32_t n = r.count, options = r.options;
    DcObj& dc = *dc_;
    const FontReal& real = FontOf(dc);
    QString text(static_cast<qsizetype>(n), Qt::Uninitialized);
    for (uint32_t i = 0; i < n; ++i) {
        text[i] = QChar(r.At(i));
    }
    // Where each character begins: the advances the records measured at
    // the device's resolution, else the layer's own measure.
    std::vector<double> at;
    if (r.dx != nullptr) {
        at.assign(size_t(n) + 1, 0.0);
        for (uint32_t i = 0; i < n; ++i) {
            at[i + 1] = at[i] + r.Dx(i);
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
    const QRectF rect =
        hasRect ? DeviceBox(r.rect.Left, r.rect.Top, r.rect.Right, r.rect.Bottom) : QRectF();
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

    const bool ok = emf::Read(data_, size_, *this);

    p_.restore();
    DeleteDC(shadow_);
    return ok;
}

bool Painter::On(const emf::Value& v) {
    HDC dc = shadow_;
    if (emf::SetPlainValue(dc, v)) {
        return true;
    }
    switch (v.type) {
    case emf::kSetRop2:
        // Every binary raster operation paints as copying the pen.
        break;
    case emf::kSetMapMode:
        SetMapMode(dc, v.Signed());
        break;
    case emf::kRestoreDc: {
        const int rel = v.Signed();
        const int depth = static_cast<int>(dc_->saved.size());
        // Never below the records' own first state.
        if (rel < 0 && depth + rel >= baseDepth_) {
            RestoreDC(dc, rel);
        }
        break;
    }
    default:
        break;
    }
    return true;
}

bool Painter::On(const emf::Pair& v) {
    HDC dc = shadow_;
    switch (v.type) {
    case emf::kSetWindowExtEx:
        SetWindowExtEx(dc, v.x, v.y, nullptr);
        break;
    case emf::kSetViewportExtEx:
        SetViewportExtEx(dc, v.x, v.y, nullptr);
        break;
    case emf::kSetWindowOrgEx:
        SetWindowOrgEx(dc, v.x, v.y, nullptr);
        break;
    case emf::kSetViewportOrgEx:
        SetViewportOrgEx(dc, v.x, v.y, nullptr);
        break;
    case emf::kSetBrushOrgEx:
        SetBrushOrgEx(dc, v.x, v.y, nullptr);
        break;
    case emf::kMoveToEx:
        MoveToEx(dc, v.x, v.y, nullptr);
        break;
    case emf::kLineTo: {
        SyncClip();
        const POINT from = dc_->st.pos;
        Lines({Device(from.x, from.y), Device(v.x, v.y)}, false);
        MoveToEx(dc, v.x, v.y, nullptr);
        break;
    }
    default:
        break;
    }
    return true;
}

bool Painter::On(const emf::Pixel& v) {
    SyncClip();
    const QPointF at = Device(v.x, v.y);
    p_.fillRect(QRectF(at, QSizeF(1, 1)), ColorOf(v.colour));
    return true;
}

bool Painter::On(const emf::Box& v) {
    if (v.type == emf::kRectangle || v.type == emf::kEllipse) {
        SyncClip();
        Shape(v);
    } else {
        (v.type == emf::kExcludeClipRect ? ExcludeClipRect : IntersectClipRect)(shadow_, v.l, v.t,
                                                                                v.r, v.b);
    }
    return true;
}

std::vector<QPointF> Painter::DevicePoints(const emf::Points& points) const {
    std::vector<QPointF> pts(points.count);
    for (uint32_t i = 0; i < points.count; ++i) {
        pts[i] = Device(points.X(i), points.Y(i));
    }
    return pts;
}

bool Painter::On(const emf::Poly& v) {
    const std::vector<QPointF> pts = DevicePoints(v.points);
    SyncClip();
    if (v.type == emf::kPolyline) {
        Lines(pts, false);
        return true;
    }
    if (pts.size() < 2) {
        return true;
    }
    QPainterPath path;
    path.setFillRule(FillRule());
    const QPointF half(0.5, 0.5);
    path.moveTo(pts[0] + half);
    for (size_t i = 1; i < pts.size(); ++i) {
        path.lineTo(pts[i] + half);
    }
    path.closeSubpath();
    const QBrush brush = SelectedBrush();
    if (brush.style() != Qt::NoBrush) {
        FillGaps(p_, brush, dc_->st, path);
        p_.fillPath(path, brush);
    }
    Lines(pts, true);
    return true;
}

bool Painter::On(const emf::PolyPolyline& v) {
    SyncClip();
    size_t at = 0;
    for (uint32_t k = 0; k < v.lines; ++k) {
        const uint32_t count = v.Count(k);
        std::vector<QPointF> pts(count);
        for (uint32_t i = 0; i < count; ++i, ++at) {
            pts[i] = Device(v.points.X(at), v.points.Y(at));
        }
        Lines(pts, false);
    }
    return true;
}

bool Painter::On(const emf::FillRgn& v) {
    const BrushObj* brush = LookupBrush(static_cast<HBRUSH>(ObjectAt(v.brush)));
    if (brush == nullptr) {
        return true;
    }
    SyncClip();
    // Logical rectangles, as FillRgn takes them.
    QPainterPath path;
    for (uint32_t i = 0; i < v.region.count; ++i) {
        const RECT q = v.region.At(i);
        if (q.Right > q.Left && q.Bottom > q.Top) {
            path.addRect(DeviceBox(q.Left, q.Top, q.Right, q.Bottom));
        }
    }
    const QBrush qbrush = BrushOf(*brush);
    if (qbrush.style() != Qt::NoBrush) {
        FillGaps(p_, qbrush, dc_->st, path);
        p_.fillPath(path, qbrush);
    }
    return true;
}

bool Painter::On(const emf::ClipRgn& v) {
    if (v.none) {
        if (v.mode == RGN_COPY) {
            SelectClipRgn(shadow_, nullptr);
        }
        return true;
    }
    HRGN h = CreateRectRgn(0, 0, 0, 0);
    if (RegionObj* obj = LookupRgn(h)) {
        for (uint32_t i = 0; i < v.region.count; ++i) {
            const RECT q = v.region.At(i);
            if (q.Right > q.Left && q.Bottom > q.Top) {
                obj->rgn += QRect(q.Left, q.Top, q.Right - q.Left, q.Bottom - q.Top);
            }
        }
        ExtSelectClipRgn(shadow_, h, v.mode);
    }
    DeleteObject(h);
    return true;
}

bool Painter::On(const emf::BitBlt& v) {
    const DWORD rop = v.rop;
    const QRectF box = DeviceBox(v.x, v.y, int64_t(v.x) + v.w, int64_t(v.y) + v.h);
    SyncClip();
    if (!v.hasSource || !UsesSource(rop)) {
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
        return true;
    }
    emf::DibPixels dib;
    if (v.bitmap.Decode(dib)) {
        Image(box, dib.image,
              QRect(v.sx, v.sy, static_cast<int>(box.width()), static_cast<int>(box.height())));
    }
    return true;
}

bool Painter::On(const emf::StretchDib& v) {
    emf::DibPixels dib;
    if (!v.bitmap.Decode(dib) || !UsesSource(v.rop)) {
        return true;
    }
    Picture(dib.image, v.x, v.y, v.w, v.h, QRect(v.sx, v.sy, v.sw, v.sh), nullptr);
    return true;
}

bool Painter::On(const emf::TransparentBlt& v) {
    emf::DibPixels dib;
    if (v.bitmap.Decode(dib)) {
        Picture(dib.image, v.x, v.y, v.w, v.h, QRect(v.sx, v.sy, v.sw, v.sh), &v.key);
    }
    return true;
}

// Part of a decoded bitmap drawn into a logical box; with a key, pixels of
// that colour are left out.
void Painter::Picture(const QImage& decoded, int64_t x, int64_t y, int64_t w, int64_t h,
                      QRect source, const uint32_t* key) {
    // A target whose device corners are the other way round shows the
    // picture mirrored.
    const QPointF a = Device(x, y), b = Device(x + w, y + h);
    const bool mirrorX = b.x() < a.x(), mirrorY = b.y() < a.y();
    QRect part = source.normalized().intersected(decoded.rect());
    if (part.isEmpty()) {
        return;
    }
    QImage image = decoded.copy(part);
    if (key != nullptr) {
        const QRgb k = qRgb(GetRValue(*key), GetGValue(*key), GetBValue(*key));
        image = image.convertToFormat(QImage::Format_ARGB32);
        for (int yy = 0; yy < image.height(); ++yy) {
            QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(yy));
            for (int xx = 0; xx < image.width(); ++xx) {
                if ((row[xx] & 0xFFFFFF) == (k & 0xFFFFFF)) {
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
