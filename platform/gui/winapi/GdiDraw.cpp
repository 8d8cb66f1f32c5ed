// Lines, shapes and pixels: every pixel placed by the layer's own rasterizer
// (Raster.h), so that the pixel rules hold exactly and nothing is antialiased.

#include "EmfFormat_p.h"
#include "GdiExtra.h"
#include "Gdi_p.h"
#include "Raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace gdi {

void FillPixels(uint32_t* p, int64_t n, uint32_t v) {
    std::fill_n(p, n, v);
}

PenInk PenInkOf(const LOGPEN& lp, const DcObj& dc, int bpp) {
    PenInk ink;
    ink.style = static_cast<int>(lp.lopnStyle & 0xF);
    ink.none = ink.style == PS_NULL;
    // Wider pens than any device needs are drawn at this width, which keeps
    // the arithmetic of wide lines and outlines small. Under a mapping the
    // width is logical units; 0 stays one pixel.
    const int64_t width =
        dc.st.mapped && lp.lopnWidth.x > 0 ? DeviceLengthX(dc, lp.lopnWidth.x) : lp.lopnWidth.x;
    ink.width = static_cast<int>(std::clamp<int64_t>(width, 1, 1 << 16));
    ink.fg = ToDevice(bpp, lp.lopnColor);
    ink.bg = ToDevice(bpp, dc.st.bkColor);
    ink.opaqueGaps = dc.st.bkMode == OPAQUE;
    ink.rop = dc.st.rop2;
    return ink;
}

PenInk PenOf(const DcObj& dc, int bpp) {
    if (dc.st.mapped) {
        // The width depends on the mapping too; no cache for it.
        return PenInkOf(dc.st.pen->lp, dc, bpp);
    }
    DcObj::PenCache& c = dc.penCache;
    const LOGPEN& lp = dc.st.pen->lp;
    if (!c.valid || c.bpp != bpp || c.rop2 != dc.st.rop2 || c.bkMode != dc.st.bkMode ||
        c.bkColor != dc.st.bkColor || c.lp.lopnColor != lp.lopnColor ||
        c.lp.lopnStyle != lp.lopnStyle || c.lp.lopnWidth.x != lp.lopnWidth.x) {
        c.ink = PenInkOf(lp, dc, bpp);
        c.lp = lp;
        c.bkColor = dc.st.bkColor;
        c.bkMode = dc.st.bkMode;
        c.rop2 = dc.st.rop2;
        c.bpp = bpp;
        c.valid = true;
    }
    return c.ink;
}

BrushInk InkOf(const LOGBRUSH& lb, const DcObj& dc, int bpp) {
    BrushInk ink;
    ink.none = lb.lbStyle == BS_NULL;
    ink.hatched = lb.lbStyle == BS_HATCHED;
    ink.hatch = static_cast<int>(lb.lbHatch);
    ink.fg = ToDevice(bpp, lb.lbColor);
    ink.bg = ToDevice(bpp, dc.st.bkColor);
    ink.opaqueBg = dc.st.bkMode == OPAQUE;
    if (lb.lbStyle == kPatternBrushStyle) {
        // Monochrome patterns paint their 0 bits in the text colour and their
        // 1 bits in the background colour, whatever the background mode.
        ink.hatched = true;
        ink.pattern = true;
        ink.rows = lb.lbHatch;
        ink.fg = ToDevice(bpp, dc.st.textColor);
        ink.opaqueBg = true;
        ink.orgX = dc.st.brushOrg.x;
        ink.orgY = dc.st.brushOrg.y;
    }
    return ink;
}

BrushInk InkOf(const BrushObj& brush, const DcObj& dc, int bpp) {
    if (!brush.pattern) {
        return InkOf(brush.lb, dc, bpp);
    }
    const BrushPattern& p = *brush.pattern;
    BrushInk ink;
    ink.imageW = p.width;
    ink.imageH = p.height;
    ink.orgX = dc.st.brushOrg.x;
    ink.orgY = dc.st.brushOrg.y;
    if (!p.mono && bpp == 32) {
        ink.image = p.device32.data();
        return ink;
    }
    auto values = std::make_shared<std::vector<uint32_t>>(p.colours.size() + p.white.size());
    if (p.mono) {
        const uint32_t fg = ToDevice(bpp, dc.st.textColor);
        const uint32_t bg = ToDevice(bpp, dc.st.bkColor);
        for (size_t i = 0; i < p.white.size(); ++i) {
            (*values)[i] = p.white[i] ? bg : fg;
        }
    } else {
        for (size_t i = 0; i < p.colours.size(); ++i) {
            (*values)[i] = ToDevice(bpp, p.colours[i]);
        }
    }
    ink.image = values->data();
    ink.imageHold = std::move(values);
    return ink;
}

void FillRun(Surface& s, const ClipArea& area, int64_t y, int64_t a, int64_t b,
             const BrushInk& brush, int rop) {
    if (brush.none || a > b) {
        return;
    }
    if (brush.image != nullptr) {
        const int64_t w = brush.imageW;
        const uint32_t* row =
            brush.image + ((y - brush.orgY) % brush.imageH + brush.imageH) % brush.imageH * w;
        area.Runs(y, a, b, [&](int xa, int xb) {
            int64_t ix = ((xa - brush.orgX) % w + w) % w;
            for (int64_t x = xa; x <= xb; ++x) {
                s.Pixel(x, y, row[ix], rop);
                if (++ix == w) {
                    ix = 0;
                }
            }
        });
        return;
    }
    area.Runs(y, a, b, [&](int xa, int xb) {
        if (!brush.hatched) {
            s.Run(y, xa, xb, brush.fg, rop);
            return;
        }
        for (int x = xa; x <= xb; ++x) {
            if (brush.HatchOn(x, y)) {
                s.Run(y, x, x, brush.fg, rop);
            } else if (brush.opaqueBg) {
                s.Run(y, x, x, brush.bg, rop);
            }
        }
    });
}

// Fills [l, r) x [t, b) (logical) with a brush, ignoring the raster operation.
bool FillBox(Target& t, const BrushInk& ink, int64_t l, int64_t top, int64_t r, int64_t b) {
    ToDeviceRect(*t.dc, l, top, r, b);
    if (!InRange(l) || !InRange(r) || !InRange(top) || !InRange(b)) {
        return false;
    }
    const ClipArea& area = *t.area;
    for (int64_t y = std::max<int64_t>(top, area.y0); y <= std::min<int64_t>(b - 1, area.y1); ++y) {
        FillRun(t.s, area, y, l, r - 1, ink, R2_COPYPEN);
    }
    return true;
}

} // namespace gdi

namespace {

using namespace gdi;

void PenRun(Surface& s, const ClipArea& area, int64_t y, int64_t a, int64_t b, uint32_t v,
            int rop) {
    if (a > b) {
        return;
    }
    area.Runs(y, a, b, [&](int xa, int xb) { s.Run(y, xa, xb, v, rop); });
}

// On/off runs of the one-pixel dash styles.
bool StyleOn(int style, int64_t k) {
    static const int dash[] = {18, 6};
    static const int dot[] = {3, 3};
    static const int dashDot[] = {9, 6, 3, 6};
    static const int dashDotDot[] = {9, 3, 3, 3, 3, 3};
    const int* runs;
    int count;
    switch (style) {
    case PS_DASH:
        runs = dash;
        count = 2;
        break;
    case PS_DOT:
        runs = dot;
        count = 2;
        break;
    case PS_DASHDOT:
        runs = dashDot;
        count = 4;
        break;
    case PS_DASHDOTDOT:
        runs = dashDotDot;
        count = 6;
        break;
    default:
        return true;
    }
    int period = 0;
    for (int i = 0; i < count; ++i) {
        period += runs[i];
    }
    int64_t m = k % period;
    for (int i = 0; i < count; ++i) {
        if (m < runs[i]) {
            return (i % 2) == 0;
        }
        m -= runs[i];
    }
    return true;
}

bool IsDashStyle(int style) {
    return style >= PS_DASH && style <= PS_DASHDOTDOT;
}

// One line segment in device coordinates, its end point left out. styleCount
// carries the dash pattern on across the segments of one primitive.
void DrawSegment(Surface& s, const ClipArea& area, const PenInk& pen, int64_t x0, int64_t y0,
                 int64_t x1, int64_t y1, int64_t& styleCount) {
    const raster::LineSteps line(x0, y0, x1, y1);
    if (line.steps == 0) {
        return;
    }
    if (pen.none || area.empty) {
        styleCount += line.steps;
        return;
    }
    int thickness = 1;
    if (pen.width > 1) {
        const double len = std::hypot(static_cast<double>(line.dx), static_cast<double>(line.dy));
        thickness = std::max(1, static_cast<int>(std::lround(pen.width * len / line.steps)));
    }
    const int lo = -(thickness / 2);
    const int hi = (thickness - 1) / 2;
    const bool dashed = pen.width <= 1 && IsDashStyle(pen.style);
    int64_t first;
    int64_t last;
    if (line.xMajor) {
        line.StepRange(area.x0, area.x1, first, last);
    } else {
        line.StepRange(area.y0, area.y1, first, last);
    }
    if (first > last) {
        styleCount += line.steps;
        return;
    }
    if (!dashed && thickness == 1 && area.simple && (line.dx == 0 || line.dy == 0)) {
        // Upright and level lines, which reduced traces are made of: one run.
        const int64_t a = line.dx == 0 ? y0 : x0;
        const bool back = (line.dx == 0 ? line.dy : line.dx) < 0;
        const int64_t from = back ? a - last : a + first;
        const int64_t to = back ? a - first : a + last;
        if (line.dx == 0 && x0 >= area.x0 && x0 <= area.x1) {
            s.Column(x0, from, to, pen.fg, pen.rop);
        } else if (line.dy == 0 && y0 >= area.y0 && y0 <= area.y1) {
            s.Run(y0, from, to, pen.fg, pen.rop);
        }
        styleCount += line.steps;
        return;
    }
    raster::LineWalker walk(line, first);
    if (!dashed && thickness == 1 && area.simple && pen.rop == R2_COPYPEN &&
        (s.bpp == 24 || s.bpp == 32)) {
        // The outlines of small faces by the ten thousand, and the slanted
        // lines of a graph's traces in its cache: the pixels of the general
        // loop below, written straight into the rows at the depth the
        // surface has, without asking it per pixel.
        // The steps first to last keep the major axis inside the clip box,
        // and the minor one runs one way only: when both ends lie inside,
        // every pixel between does, and none is tested.
        int64_t endX = 0;
        int64_t endY = 0;
        line.At(last, endX, endY);
        const bool inside = std::min(walk.x, endX) >= area.x0 &&
                            std::max(walk.x, endX) <= area.x1 &&
                            std::min(walk.y, endY) >= area.y0 && std::max(walk.y, endY) <= area.y1;
        uchar* const bits = s.bits;
        const int64_t bpl = s.bpl;
        const int64_t cx0 = area.x0, cx1 = area.x1, cy0 = area.y0, cy1 = area.y1;
        const auto walkInto = [&](auto put) {
            if (inside) {
                walk.Walk(last - first + 1, [=](int64_t x, int64_t y) { put(bits + y * bpl, x); });
                return;
            }
            walk.Walk(last - first + 1, [=](int64_t x, int64_t y) {
                if (x >= cx0 && x <= cx1 && y >= cy0 && y <= cy1) {
                    put(bits + y * bpl, x);
                }
            });
        };
        const uint32_t fg = pen.fg;
        if (s.bpp == 32) {
            walkInto([fg](uchar* row, int64_t x) { PixelPut<32>(row, x, fg); });
        } else {
            walkInto([fg](uchar* row, int64_t x) { PixelPut<24>(row, x, fg); });
        }
        styleCount += line.steps;
        return;
    }
    for (int64_t i = first; i <= last; ++i, walk.Next()) {
        uint32_t v = pen.fg;
        if (dashed && !StyleOn(pen.style, styleCount + i)) {
            if (!pen.opaqueGaps) {
                continue;
            }
            v = pen.bg;
        }
        const int64_t x = walk.x;
        const int64_t y = walk.y;
        if (thickness == 1) {
            if (area.Visible(x, y)) {
                s.Pixel(x, y, v, pen.rop);
            }
        } else if (line.xMajor) {
            const int64_t from = std::max<int64_t>(y + lo, area.y0);
            const int64_t to = std::min<int64_t>(y + hi, area.y1);
            for (int64_t py = from; py <= to; ++py) {
                if (area.Visible(x, py)) {
                    s.Pixel(x, py, v, pen.rop);
                }
            }
        } else {
            PenRun(s, area, y, x + lo, x + hi, v, pen.rop);
        }
    }
    styleCount += line.steps;
}

// Rectangle and ellipse: outline with the pen, inside with the brush.
void DrawBox(Target& t, int64_t l, int64_t top, int64_t r, int64_t b, bool ellipse) {
    DcObj& dc = *t.dc;
    const ClipArea& area = *t.area;
    if (area.empty) {
        return;
    }
    const PenInk pen = PenOf(dc, t.s.bpp);
    const BrushInk brush = InkOf(*dc.st.brush, dc, t.s.bpp);
    const int rop = dc.st.rop2;
    auto shapeOf = [&](int64_t sl, int64_t st, int64_t sr, int64_t sb, int margin) {
        const int64_t from = area.y0 - margin;
        const int64_t to = area.y1 + margin;
        return ellipse ? raster::EllipseShape(sl, st, sr, sb, from, to)
                       : raster::RectShape(sl, st, sr, sb, from, to);
    };
    if (pen.none) {
        if (brush.none) {
            return;
        }
        const raster::RowShape fill = shapeOf(l, top, r - 2, b - 2, 0);
        for (int64_t i = 0; i < fill.Rows(); ++i) {
            const size_t k = static_cast<size_t>(i);
            FillRun(t.s, area, fill.top + i, fill.left[k], fill.right[k], brush, rop);
        }
        return;
    }
    const int w = pen.width;
    const int lo = -(w / 2);
    const int hi = (w - 1) / 2;
    int64_t ol = l + lo, ot = top + lo, orr = r - 1 + hi, ob = b - 1 + hi;
    if (pen.style == PS_INSIDEFRAME && w > 1) {
        ol = l;
        ot = top;
        orr = r - 1;
        ob = b - 1;
    }
    if (orr < ol || ob < ot) {
        return;
    }
    const bool dashed = w <= 1 && IsDashStyle(pen.style);
    const raster::RowShape outer = shapeOf(ol, ot, orr, ob, w + 1);
    // Peeling a rectangle insets it. An ellipse is peeled layer by layer, so
    // that a thin outline has no gaps; a very thick one (where gaps cannot
    // occur) takes the inset ellipse, which costs no walk.
    raster::RowShape inner;
    if (ellipse && w <= 64) {
        inner = raster::Peel(outer, w);
    } else if (ellipse) {
        inner = outer;
        const raster::RowShape inset = raster::EllipseShape(
            ol + w, ot + w, orr - w, ob - w, outer.top, outer.top + outer.Rows() - 1);
        for (int64_t i = 0; i < inner.Rows(); ++i) {
            const size_t k = static_cast<size_t>(i);
            const int64_t j = inner.top + i - inset.top;
            const bool has = j >= 0 && j < inset.Rows();
            inner.left[k] = has ? inset.left[static_cast<size_t>(j)] : 1;
            inner.right[k] = has ? inset.right[static_cast<size_t>(j)] : 0;
        }
    } else {
        inner = outer;
        for (int64_t i = 0; i < inner.Rows(); ++i) {
            const size_t k = static_cast<size_t>(i);
            const int64_t y = inner.top + i;
            const bool inside = y >= ot + w && y <= ob - w;
            inner.left[k] = inside ? ol + w : 1;
            inner.right[k] = inside ? orr - w : 0;
        }
    }
    for (int64_t i = 0; i < outer.Rows(); ++i) {
        const int64_t y = outer.top + i;
        if (y < area.y0 || y > area.y1) {
            continue;
        }
        const size_t k = static_cast<size_t>(i);
        const int64_t L = outer.left[k], R = outer.right[k];
        const int64_t il = inner.left[k], ir = inner.right[k];
        if (L > R) {
            continue;
        }
        if (il <= ir) {
            FillRun(t.s, area, y, il, ir, brush, rop);
        }
        if (dashed && !ellipse) {
            continue;
        }
        if (il <= ir) {
            PenRun(t.s, area, y, L, il - 1, pen.fg, rop);
            PenRun(t.s, area, y, ir + 1, R, pen.fg, rop);
        } else {
            PenRun(t.s, area, y, L, R, pen.fg, rop);
        }
    }
    if (dashed && !ellipse) {
        int64_t count = 0;
        DrawSegment(t.s, area, pen, ol, ot, orr, ot, count);
        DrawSegment(t.s, area, pen, orr, ot, orr, ob, count);
        DrawSegment(t.s, area, pen, orr, ob, ol, ob, count);
        DrawSegment(t.s, area, pen, ol, ob, ol, ot, count);
    }
}

BOOL Box(HDC dcH, int left, int top, int right, int bottom, bool ellipse) {
    Target t;
    if (!Open(dcH, t)) {
        return FALSE;
    }
    int64_t l = std::min(left, right), r = std::max(left, right);
    int64_t tp = std::min(top, bottom), b = std::max(top, bottom);
    ToDeviceRect(*t.dc, l, tp, r, b);
    if (!InRange(l) || !InRange(r) || !InRange(tp) || !InRange(b)) {
        return FALSE;
    }
    if (t.dc->rec) {
        RecBox(*t.dc, ellipse ? emf::kEllipse : emf::kRectangle, left, top, right, bottom);
    }
    DrawBox(t, l, tp, r, b, ellipse);
    return TRUE;
}

// Device coordinates of a polygon and the crossings of its rows, kept per
// thread so that small polygons allocate nothing.
struct PolygonScratch {
    std::vector<raster::Vertex> vertices;
    std::vector<raster::EdgeCross> crossings;

    // The points in device coordinates; nullptr when one is out of range.
    const raster::Vertex* ToDevice(const DcObj& dc, const POINT* points, int count) {
        vertices.resize(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            int64_t x = points[i].x, y = points[i].y;
            ToDevicePoint(dc, x, y);
            if (!InRange(x) || !InRange(y)) {
                return nullptr;
            }
            vertices[static_cast<size_t>(i)] = {x, y};
        }
        return vertices.data();
    }
};

PolygonScratch& ThreadScratch() {
    thread_local PolygonScratch scratch;
    return scratch;
}

// One pixel of a solid colour as the plain roads write it: four bytes at
// once, or two and one for 24 bits.
template <int Bytes> class PlainInk {
public:
    explicit PlainInk(uint32_t v)
        : c_(0xFF000000u | v), low_(static_cast<uint16_t>(v & 0xFFFF)),
          high_(static_cast<uchar>((v >> 16) & 0xFF)) {}

    void Put(uchar* p) const {
        if constexpr (Bytes == 4) {
            std::memcpy(p, &c_, 4);
        } else {
            std::memcpy(p, &low_, 2);
            p[2] = high_;
        }
    }

private:
    uint32_t c_;
    uint16_t low_;
    uchar high_;
};

// The pixels of a solid one-pixel segment that lies wholly inside a plain
// clip, as DrawSegment places them, written without a test per pixel.
template <int Bytes>
void PlainSegment(Surface& s, int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint32_t v) {
    const raster::LineSteps line(x0, y0, x1, y1);
    if (line.steps == 0) {
        return;
    }
    // LineWalker's steps, on a pointer into the rows: the remainder starts
    // at `steps` and moves by twice the minor extent per pixel; where it
    // leaves [0, 2 steps) the minor coordinate moves by one.
    const int64_t minor = line.xMajor ? line.dy : line.dx;
    const int64_t major = line.xMajor ? line.dx : line.dy;
    const ptrdiff_t across = line.xMajor ? static_cast<ptrdiff_t>(s.bpl) : Bytes;
    const ptrdiff_t along = line.xMajor ? Bytes : static_cast<ptrdiff_t>(s.bpl);
    const ptrdiff_t majorStride = major < 0 ? -along : along;
    const ptrdiff_t minorStride = minor < 0 ? -across : across;
    const int64_t den = 2 * line.steps;
    const int64_t step = 2 * minor;
    int64_t rem = line.steps;
    uchar* p = s.bits + y0 * s.bpl + Bytes * x0;
    const PlainInk<Bytes> ink(v);
    for (int64_t i = 0;;) {
        ink.Put(p);
        if (++i == line.steps) {
            break;
        }
        rem += step;
        // Only one side can be left, the one the minor extent points to;
        // masks rather than branches, which the pixels would mispredict.
        const int64_t out =
            minor >= 0 ? -static_cast<int64_t>(rem >= den) : -static_cast<int64_t>(rem < 0);
        rem -= (minor >= 0 ? den : -den) & out;
        p += majorStride + (minorStride & static_cast<ptrdiff_t>(out));
    }
}

// The pixels of every line whose extents in x and y are at most kReach, as
// offsets from its start pixel, taken once from LineWalker: the edges of
// the faces of a fine surface are a few pixels long, and a look-up costs
// less than setting up a walk for each of them.
class ShortLines {
public:
    static constexpr int kReach = 7;

    static const ShortLines& Get() {
        static const ShortLines table;
        return table;
    }

    // The entry of the line (dx, dy), or nullptr when it reaches farther.
    struct Line {
        uint8_t count;
        int8_t x[kReach];
        int8_t y[kReach];
    };
    const Line* Find(int64_t dx, int64_t dy) const {
        if (static_cast<uint64_t>(dx + kReach) >= kSide ||
            static_cast<uint64_t>(dy + kReach) >= kSide) {
            return nullptr;
        }
        return &lines_[(dy + kReach) * kSide + dx + kReach];
    }

private:
    static constexpr int kSide = 2 * kReach + 1;

    ShortLines() {
        for (int dy = -kReach; dy <= kReach; ++dy) {
            for (int dx = -kReach; dx <= kReach; ++dx) {
                Line& l = lines_[(dy + kReach) * kSide + dx + kReach];
                const raster::LineSteps line(0, 0, dx, dy);
                l.count = static_cast<uint8_t>(line.steps);
                if (line.steps == 0) {
                    continue;
                }
                raster::LineWalker walk(line, 0);
                for (int64_t i = 0; i < line.steps; ++i, walk.Next()) {
                    l.x[i] = static_cast<int8_t>(walk.x);
                    l.y[i] = static_cast<int8_t>(walk.y);
                }
            }
        }
    }

    Line lines_[kSide * kSide] = {};
};

// PlainSegment for a line of ShortLines.
template <int Bytes>
void PlainShortSegment(Surface& s, int64_t x0, int64_t y0, const ShortLines::Line& line,
                       uint32_t v) {
    uchar* const start = s.bits + y0 * s.bpl + Bytes * x0;
    const ptrdiff_t bpl = static_cast<ptrdiff_t>(s.bpl);
    const PlainInk<Bytes> ink(v);
    for (int i = 0; i < line.count; ++i) {
        ink.Put(start + line.y[i] * bpl + Bytes * line.x[i]);
    }
}

// The closed outline through the points, each segment as PlainSegment
// draws it.
template <int Bytes>
void PlainOutline(Surface& s, const raster::Vertex* poly, size_t n, uint32_t v) {
    const ShortLines& lines = ShortLines::Get();
    for (size_t i = 0; i < n; ++i) {
        const raster::Vertex& a = poly[i];
        const raster::Vertex& b = poly[i + 1 == n ? 0 : i + 1];
        if (const ShortLines::Line* line = lines.Find(b.x - a.x, b.y - a.y)) {
            PlainShortSegment<Bytes>(s, a.x, a.y, *line, v);
        } else {
            PlainSegment<Bytes>(s, a.x, a.y, b.x, b.y, v);
        }
    }
}

struct PolygonBounds {
    int64_t minX, maxX, minY, maxY;
};

PolygonBounds Bounds(const raster::Vertex* poly, size_t n) {
    PolygonBounds b{poly[0].x, poly[0].x, poly[0].y, poly[0].y};
    for (size_t i = 1; i < n; ++i) {
        b.minX = std::min(b.minX, poly[i].x);
        b.maxX = std::max(b.maxX, poly[i].x);
        b.minY = std::min(b.minY, poly[i].y);
        b.maxY = std::max(b.maxY, poly[i].y);
    }
    return b;
}

// Eight pixels of one colour side by side, as the words that hold them in a
// row of the surface: the bytes PlainInk writes for one pixel, eight times.
template <int Bytes> struct EightPixels {
    explicit EightPixels(uint32_t v) {
        const PlainInk<Bytes> ink(v);
        uchar bytes[8 * Bytes];
        for (int i = 0; i < 8; ++i) {
            ink.Put(bytes + Bytes * i);
        }
        std::memcpy(word, bytes, sizeof bytes);
    }
    uint64_t word[Bytes];
};

// For each set of eight pixels (bit i for pixel i) the words whose bytes of
// those pixels are all ones.
template <int Bytes> class PixelMasks {
public:
    static const PixelMasks& Get() {
        static const PixelMasks masks;
        return masks;
    }

    const uint64_t* operator[](unsigned pixels) const { return words_[pixels]; }

private:
    PixelMasks() {
        for (unsigned m = 0; m < 256; ++m) {
            uchar bytes[8 * Bytes] = {};
            for (int i = 0; i < 8; ++i) {
                if ((m >> i) & 1) {
                    std::memset(bytes + Bytes * i, 0xFF, Bytes);
                }
            }
            std::memcpy(words_[m], bytes, sizeof bytes);
        }
    }

    uint64_t words_[256][Bytes];
};

// A polygon of up to four points within 8 x 8 pixels inside a plain clip,
// with a solid brush or none and a solid one-pixel pen or none, the faces of
// a fine surface: its pixels as the words of SmallPolygons, written eight
// pixels of a row at a time (its neighbours written back as they were),
// the outline over the fill. False, having written nothing, for any other.
template <int Bytes>
bool PaintSmallPolygon(Surface& s, const ClipArea& area, const raster::Vertex* poly, size_t n,
                       const BrushInk& brush, const PenInk& pen, int rop) {
    if (n < 2 || n > 4 || s.w < raster::SmallPolygons::kSide) {
        return false;
    }
    const bool fill = !brush.none;
    const bool outline = !pen.none;
    if ((fill && (rop != R2_COPYPEN || brush.hatched || brush.image != nullptr)) ||
        (outline && (pen.width != 1 || IsDashStyle(pen.style) || pen.rop != R2_COPYPEN))) {
        return false;
    }
    const auto [minX, maxX, minY, maxY] = Bounds(poly, n);
    constexpr int side = raster::SmallPolygons::kSide;
    if (maxX - minX >= side || maxY - minY >= side || minX < area.x0 || maxX > area.x1 ||
        minY < area.y0 || maxY > area.y1) {
        return false;
    }
    // Eight pixels from the box's left side, or the row's last eight.
    const int64_t left = std::min<int64_t>(minX, s.w - side);
    const raster::SmallPolygons& shapes = raster::SmallPolygons::Get();
    const raster::SmallPolygons::Pixels pixels = n == 4   ? shapes.Of<4>(poly, left, minY)
                                                 : n == 3 ? shapes.Of<3>(poly, left, minY)
                                                          : shapes.Of<2>(poly, left, minY);
    const uint64_t inside = fill ? pixels.fill : 0;
    const uint64_t edge = outline ? pixels.outline : 0;
    const PixelMasks<Bytes>& masks = PixelMasks<Bytes>::Get();
    const EightPixels<Bytes> brushRow(brush.fg);
    const EightPixels<Bytes> penRow(pen.fg);
    uint64_t change[Bytes];
    for (int k = 0; k < Bytes; ++k) {
        change[k] = brushRow.word[k] ^ penRow.word[k];
    }
    uchar* p = s.bits + minY * s.bpl + Bytes * left;
    for (int64_t r = 0; r <= maxY - minY; ++r, p += s.bpl) {
        const unsigned e = static_cast<unsigned>(edge >> (8 * r)) & 0xFF;
        const uint64_t* onEdge = masks[e];
        const uint64_t* painted = masks[e | (static_cast<unsigned>(inside >> (8 * r)) & 0xFF)];
        for (int k = 0; k < Bytes; ++k) {
            const uint64_t colour = brushRow.word[k] ^ (change[k] & onEdge[k]);
            uint64_t old;
            std::memcpy(&old, p + 8 * k, 8);
            old = (old & ~painted[k]) | (colour & painted[k]);
            std::memcpy(p + 8 * k, &old, 8);
        }
    }
    return true;
}

// A polygon in device coordinates: inside with the brush, then the closed
// outline with the pen.
void PaintPolygon(Target& t, const raster::Vertex* poly, size_t n, const BrushInk& brush,
                  const PenInk& pen, std::vector<raster::EdgeCross>& crossings) {
    const ClipArea& area = *t.area;
    const DcObj& dc = *t.dc;
    const bool plainCopy = !area.empty && area.simple && (t.s.bpp == 24 || t.s.bpp == 32);
    if (plainCopy &&
        (t.s.bpp == 24 ? PaintSmallPolygon<3>(t.s, area, poly, n, brush, pen, dc.st.rop2)
                       : PaintSmallPolygon<4>(t.s, area, poly, n, brush, pen, dc.st.rop2))) {
        return;
    }
    if (!brush.none) {
        const int rop = dc.st.rop2;
        const auto fill = [&](int64_t y, int64_t a, int64_t b) {
            FillRun(t.s, area, y, a, b, brush, rop);
        };
        if (plainCopy && rop == R2_COPYPEN && !brush.hatched && brush.image == nullptr) {
            // One colour on a plain clip: the rows are within the clip's
            // already, the columns are cut to it here.
            const auto run = [&](int64_t y, int64_t a, int64_t b) {
                a = std::max<int64_t>(a, area.x0);
                b = std::min<int64_t>(b, area.x1);
                if (a <= b) {
                    t.s.Run(y, a, b, brush.fg, R2_COPYPEN);
                }
            };
            if (!raster::MonotoneSpansWith(poly, n, area.y0, area.y1, run)) {
                raster::PolygonSpansWith(poly, n, dc.st.fillMode == WINDING, area.y0, area.y1,
                                         crossings, run);
            }
        } else if (!raster::MonotoneSpansWith(poly, n, area.y0, area.y1, fill)) {
            raster::PolygonSpansWith(poly, n, dc.st.fillMode == WINDING, area.y0, area.y1,
                                     crossings, fill);
        }
    }
    if (plainCopy && !pen.none && pen.width == 1 && !IsDashStyle(pen.style) &&
        pen.rop == R2_COPYPEN) {
        const auto [minX, maxX, minY, maxY] = Bounds(poly, n);
        if (minX >= area.x0 && maxX <= area.x1 && minY >= area.y0 && maxY <= area.y1) {
            // Every pixel of the outline lies within the polygon's box, so
            // within the clip: no test per pixel.
            if (t.s.bpp == 24) {
                PlainOutline<3>(t.s, poly, n, pen.fg);
            } else {
                PlainOutline<4>(t.s, poly, n, pen.fg);
            }
            return;
        }
    }
    int64_t style = 0;
    for (size_t i = 0; i < n; ++i) {
        const raster::Vertex& a = poly[i];
        const raster::Vertex& b = poly[i + 1 == n ? 0 : i + 1];
        DrawSegment(t.s, area, pen, a.x, a.y, b.x, b.y, style);
    }
}

} // namespace

using namespace gdi;

// ===========================================================================
// Drawing

BOOL MoveToEx(HDC dcH, int x, int y, POINT* previous) {
    auto dc = LookupDc(dcH);
    if (!dc) {
        return FALSE;
    }
    if (previous != nullptr) {
        *previous = dc->st.pos;
    }
    dc->st.pos = POINT(x, y);
    if (dc->rec) {
        RecValues(*dc, emf::kMoveToEx, {x, y});
    }
    return TRUE;
}

BOOL GetCurrentPositionEx(HDC dcH, POINT* position) {
    auto dc = LookupDc(dcH);
    if (!dc || position == nullptr) {
        return FALSE;
    }
    *position = dc->st.pos;
    return TRUE;
}

BOOL LineTo(HDC dcH, int x, int y) {
    DcObj* dc = LookupDc(dcH);
    return dc != nullptr ? LineToOn(*dc, x, y) : FALSE;
}

BOOL gdi::LineToOn(DcObj& dc, int x, int y) {
    Target t;
    Open(dc, t);
    if (dc.rec) {
        RecValues(dc, emf::kLineTo, {x, y});
    }
    int64_t x0 = dc.st.pos.x, y0 = dc.st.pos.y, x1 = x, y1 = y;
    dc.st.pos = POINT(x, y);
    ToDevicePoint(dc, x0, y0);
    ToDevicePoint(dc, x1, y1);
    if (!InRange(x0) || !InRange(y0) || !InRange(x1) || !InRange(y1)) {
        return FALSE;
    }
    int64_t style = 0;
    DrawSegment(t.s, *t.area, PenOf(dc, t.s.bpp), x0, y0, x1, y1, style);
    return TRUE;
}

namespace {

// One line through the points (logical), its dash pattern starting afresh;
// false at the first point the mapping takes out of range, with the
// segments before it drawn.
bool StrokeRun(Target& t, const PenInk& pen, const POINT* points, size_t count) {
    int64_t style = 0;
    for (size_t i = 0; i + 1 < count; ++i) {
        int64_t x0 = points[i].x, y0 = points[i].y, x1 = points[i + 1].x, y1 = points[i + 1].y;
        ToDevicePoint(*t.dc, x0, y0);
        ToDevicePoint(*t.dc, x1, y1);
        if (!InRange(x0) || !InRange(y0) || !InRange(x1) || !InRange(y1)) {
            return false;
        }
        DrawSegment(t.s, *t.area, pen, x0, y0, x1, y1, style);
    }
    return true;
}

} // namespace

BOOL Polyline(HDC dcH, const POINT* points, int count) {
    Target t;
    if (points == nullptr || count < 2 || !Open(dcH, t)) {
        return FALSE;
    }
    DcObj& dc = *t.dc;
    if (dc.rec) {
        RecPoly(dc, emf::kPolyline, points, count);
    }
    return StrokeRun(t, PenOf(dc, t.s.bpp), points, static_cast<size_t>(count)) ? TRUE : FALSE;
}

BOOL PolyPolyline(HDC dcH, const POINT* points, const DWORD* counts, DWORD polylines) {
    Target t;
    if (points == nullptr || counts == nullptr || !Open(dcH, t)) {
        return FALSE;
    }
    for (DWORD k = 0; k < polylines; ++k) {
        if (counts[k] < 2) {
            return FALSE;
        }
    }
    DcObj& dc = *t.dc;
    if (dc.rec) {
        RecPolyPolyline(dc, points, counts, polylines);
    }
    const PenInk pen = PenOf(dc, t.s.bpp);
    for (DWORD k = 0; k < polylines; ++k) {
        if (!StrokeRun(t, pen, points, counts[k])) {
            return FALSE;
        }
        points += counts[k];
    }
    return TRUE;
}

BOOL Polygon(HDC dcH, const POINT* points, int count) {
    Target t;
    if (points == nullptr || count < 2 || !Open(dcH, t)) {
        return FALSE;
    }
    PolygonScratch& scratch = ThreadScratch();
    const raster::Vertex* poly = scratch.ToDevice(*t.dc, points, count);
    if (poly == nullptr) {
        return FALSE;
    }
    if (t.dc->rec) {
        RecPoly(*t.dc, emf::kPolygon, points, count);
    }
    if (t.area->empty) {
        return TRUE;
    }
    const DcObj& dc = *t.dc;
    PaintPolygon(t, poly, static_cast<size_t>(count), InkOf(*dc.st.brush, dc, t.s.bpp),
                 PenOf(dc, t.s.bpp), scratch.crossings);
    return TRUE;
}

namespace {

// A recording context keeps faces as the calls they stand for: a pen and a
// brush per face, and its polygon.
BOOL RecordFaces(HDC dcH, const POINT* points, int pointCount, const PolygonFace* faces,
                 int faceCount) {
    BOOL result = TRUE;
    for (int i = 0; i < faceCount; ++i) {
        const PolygonFace& f = faces[i];
        if (f.first < 0 || f.count < 2 || f.first > pointCount - f.count) {
            result = FALSE;
            continue;
        }
        HPEN pen = CreatePen(f.penStyle, f.penWidth, f.penColor);
        if (pen == nullptr) {
            result = FALSE;
            continue;
        }
        HBRUSH brush = f.filled ? CreateSolidBrush(f.brushColor)
                                : static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
        HGDIOBJ oldPen = SelectObject(dcH, pen);
        HGDIOBJ oldBrush = SelectObject(dcH, brush);
        if (!Polygon(dcH, points + f.first, f.count)) {
            result = FALSE;
        }
        SelectObject(dcH, oldPen);
        SelectObject(dcH, oldBrush);
        DeleteObject(pen);
        DeleteObject(brush);
    }
    return result;
}

} // namespace

BOOL PolygonFaces(HDC dcH, const POINT* points, int pointCount, const PolygonFace* faces,
                  int faceCount) {
    Target t;
    if (points == nullptr || pointCount < 0 || faces == nullptr || faceCount < 0 || !Open(dcH, t)) {
        return FALSE;
    }
    if (t.dc->rec) {
        return RecordFaces(dcH, points, pointCount, faces, faceCount);
    }
    const DcObj& dc = *t.dc;
    PolygonScratch& scratch = ThreadScratch();
    BOOL result = TRUE;
    // Pen and brush inks are resolved again only when a face's differ from
    // the previous face's.
    LOGPEN lp{};
    PenInk pen;
    bool penValid = false;
    BrushInk brush;
    COLORREF brushColour = 0;
    bool brushValid = false;
    for (int f = 0; f < faceCount; ++f) {
        const PolygonFace& face = faces[f];
        if (face.count < 2 || face.first < 0 || face.first > pointCount ||
            face.count > pointCount - face.first || face.penStyle < PS_SOLID ||
            face.penStyle > PS_INSIDEFRAME) {
            result = FALSE;
            continue;
        }
        const raster::Vertex* poly = scratch.ToDevice(dc, points + face.first, face.count);
        if (poly == nullptr) {
            result = FALSE;
            continue;
        }
        if (t.area->empty) {
            continue;
        }
        const LOGPEN faceLp{static_cast<UINT>(face.penStyle), POINT(std::max(0, face.penWidth), 0),
                            face.penColor & 0xFFFFFF};
        if (!penValid || faceLp.lopnStyle != lp.lopnStyle || faceLp.lopnWidth.x != lp.lopnWidth.x ||
            faceLp.lopnColor != lp.lopnColor) {
            lp = faceLp;
            pen = PenInkOf(lp, dc, t.s.bpp);
            penValid = true;
        }
        if (!face.filled) {
            brush = BrushInk();
            brush.none = true;
            brushValid = false;
        } else if (!brushValid) {
            brushColour = face.brushColor & 0xFFFFFF;
            const LOGBRUSH lb{BS_SOLID, brushColour, 0};
            brush = InkOf(lb, dc, t.s.bpp);
            brushValid = true;
        } else if ((face.brushColor & 0xFFFFFF) != brushColour) {
            // Of a solid brush's ink only the colour depends on the brush's
            // colour; neighbouring faces differ in nothing else.
            brushColour = face.brushColor & 0xFFFFFF;
            brush.fg = ToDevice(t.s.bpp, brushColour);
        }
        PaintPolygon(t, poly, static_cast<size_t>(face.count), brush, pen, scratch.crossings);
    }
    return result;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
    return Box(dc, left, top, right, bottom, false);
}

BOOL Ellipse(HDC dc, int left, int top, int right, int bottom) {
    return Box(dc, left, top, right, bottom, true);
}

int FillRect(HDC dcH, const RECT* rect, HBRUSH brushH) {
    Target t;
    // A system colour index + 1 stands for that colour's brush.
    const uintptr_t index = reinterpret_cast<uintptr_t>(brushH);
    if (index != 0 && index <= 31) {
        brushH = GetSysColorBrush(static_cast<int>(index) - 1);
    }
    auto brush = LookupBrush(brushH);
    if (rect == nullptr || !brush || !Open(dcH, t)) {
        return 0;
    }
    if (t.dc->rec) {
        RecFill(*t.dc, *brush,
                {QRect(QPoint(rect->Left, rect->Top), QPoint(rect->Right - 1, rect->Bottom - 1))});
    }
    const BrushInk ink = InkOf(*brush, *t.dc, t.s.bpp);
    return FillBox(t, ink, rect->Left, rect->Top, rect->Right, rect->Bottom) ? 1 : 0;
}

int FrameRect(HDC dcH, const RECT* rect, HBRUSH brushH) {
    Target t;
    auto brush = LookupBrush(brushH);
    if (rect == nullptr || !brush || !Open(dcH, t)) {
        return 0;
    }
    const int64_t l = rect->Left, tp = rect->Top, r = rect->Right, b = rect->Bottom;
    if (r <= l || b <= tp) {
        return 1;
    }
    if (t.dc->rec) {
        const int li = rect->Left, ti = rect->Top, ri = rect->Right, bi = rect->Bottom;
        RecFill(*t.dc, *brush,
                {QRect(QPoint(li, ti), QPoint(ri - 1, ti)),
                 QRect(QPoint(li, bi - 1), QPoint(ri - 1, bi - 1)),
                 QRect(QPoint(li, ti), QPoint(li, bi - 1)),
                 QRect(QPoint(ri - 1, ti), QPoint(ri - 1, bi - 1))});
    }
    const BrushInk ink = InkOf(*brush, *t.dc, t.s.bpp);
    bool ok = FillBox(t, ink, l, tp, r, tp + 1);
    ok = FillBox(t, ink, l, b - 1, r, b) && ok;
    ok = FillBox(t, ink, l, tp, l + 1, b) && ok;
    ok = FillBox(t, ink, r - 1, tp, r, b) && ok;
    return ok ? 1 : 0;
}

BOOL InvertRect(HDC dcH, const RECT* rect) {
    if (rect == nullptr) {
        return FALSE;
    }
    return PatBlt(dcH, rect->Left, rect->Top, rect->Right - rect->Left, rect->Bottom - rect->Top,
                  DSTINVERT);
}

BOOL DrawFocusRect(HDC dcH, const RECT* rect) {
    Target t;
    if (rect == nullptr || !Open(dcH, t)) {
        return FALSE;
    }
    int64_t l = rect->Left, tp = rect->Top, r = rect->Right, b = rect->Bottom;
    ToDeviceRect(*t.dc, l, tp, r, b);
    if (!InRange(l) || !InRange(r) || !InRange(tp) || !InRange(b)) {
        return FALSE;
    }
    if (r <= l || b <= tp) {
        return TRUE;
    }
    const ClipArea& area = *t.area;
    const uint32_t all = t.s.mask;
    // Every other pixel of the frame, inverted; each pixel once.
    auto invert = [&](int64_t x, int64_t y) {
        if (((x + y) & 1) == 0 && area.Visible(x, y)) {
            t.s.Put(x, y, t.s.Get(x, y) ^ all);
        }
    };
    for (int64_t x = std::max<int64_t>(l, area.x0); x <= std::min<int64_t>(r - 1, area.x1); ++x) {
        invert(x, tp);
        if (b - 1 != tp) {
            invert(x, b - 1);
        }
    }
    for (int64_t y = std::max<int64_t>(tp + 1, area.y0); y <= std::min<int64_t>(b - 2, area.y1);
         ++y) {
        invert(l, y);
        if (r - 1 != l) {
            invert(r - 1, y);
        }
    }
    return TRUE;
}

COLORREF SetPixel(HDC dcH, int x, int y, COLORREF color) {
    Target t;
    if (!Open(dcH, t)) {
        return CLR_INVALID;
    }
    int64_t px = x, py = y;
    ToDevicePoint(*t.dc, px, py);
    if (t.dc->rec) {
        RecValues(*t.dc, emf::kSetPixelV, {x, y, static_cast<int32_t>(color & 0xFFFFFF)});
        return color & 0xFFFFFF;
    }
    if (!t.area->Visible(px, py)) {
        return CLR_INVALID;
    }
    const uint32_t v = ToDevice(t.s.bpp, color);
    t.s.Put(px, py, v);
    return FromDevice(t.s.bpp, v);
}

BOOL SetPixelV(HDC dc, int x, int y, COLORREF color) {
    return SetPixel(dc, x, y, color) != CLR_INVALID ? TRUE : FALSE;
}

COLORREF GetPixel(HDC dcH, int x, int y) {
    Target t;
    if (!Open(dcH, t)) {
        return CLR_INVALID;
    }
    int64_t px = x, py = y;
    ToDevicePoint(*t.dc, px, py);
    if (!t.area->Visible(px, py)) {
        return CLR_INVALID;
    }
    return FromDevice(t.s.bpp, t.s.Get(px, py));
}
