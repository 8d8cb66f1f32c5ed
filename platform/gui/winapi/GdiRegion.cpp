// Regions and the clip region of a context.

#include "Gdi_p.h"
#include "Raster.h"

#include <QList>
#include <QRect>

#include <cstring>

namespace gdi {

// Builds region objects and keeps the clip region of a drawing context, with toolkit regions as
// the storage for both. Callers give rectangles whose right and bottom edges lie outside the area,
// while toolkit rectangles include their last pixel, so edges lose one on the way in and gain one
// on the way out. Changes that install a clip go through SetClip, which stores it and then calls
// ClipChanged; Recorded comes after, so that a recording context notes the new clip and not the
// old one. Clip calls that combine start from the current clip, or from the whole device area when
// none is set.
int RegionType(const QRegion& r) {
    if (r.isEmpty()) {
        return NULLREGION;
    }
    return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Records the clip a call just set on a recording context; answers its type.
int Recorded(DcObj& dc, int type) {
    if (dc.rec) {
        RecClip(dc);
    }
    return type;
}

// An empty region still counts as a clip: hasClip stays true and GetClipRgn answers 1 for it,
// unlike a context with no clip at all. ClipChanged must follow both assignments, since it is told
// of the new state.
int SetClip(DcObj& dc, const QRegion& rgn) {
    dc.st.hasClip = true;
    dc.st.clip = rgn;
    ClipChanged(dc);
    return RegionType(rgn);
}

} // namespace gdi

namespace {

using namespace gdi;

// Turns one inclusive span per row into a region, gathering equal rows into taller rectangles
// first so that fewer pieces have to be united.
QRegion RegionFromShape(const raster::RowShape& shape) {
    QList<QRect> rects;
    for (int64_t i = 0; i < shape.Rows(); ++i) {
        const size_t k = static_cast<size_t>(i);
        const int y = static_cast<int>(shape.top + i);
        // A left edge beyond the right one marks a row without pixels.
        if (shape.left[k] > shape.right[k]) {
            continue;
        }
        const int l = static_cast<int>(shape.left[k]);
        const int r = static_cast<int>(shape.right[k]);
        // Rows merge only when both edges match and the last rectangle ends directly above. Rows
        // 5, 6 and 7 spanning 2 to 9 become one rectangle; a skipped row between them would start
        // a second one.
        if (!rects.isEmpty() && rects.back().left() == l && rects.back().right() == r &&
            rects.back().bottom() == y - 1) {
            rects.back().setBottom(y);
        } else {
            rects.push_back(QRect(QPoint(l, y), QPoint(r, y)));
        }
    }
    QRegion rgn;
    for (const QRect& r : rects) {
        rgn += r;
    }
    return rgn;
}

// Accepts corners in either order and answers an inclusive rectangle. Edges 10, 20, 4, 25 are
// swapped to 4, 20, 10, 25 and give pixels 4 to 9 across and 20 to 24 down.
QRect RectOf(int64_t l, int64_t t, int64_t r, int64_t b) {
    if (r < l) {
        std::swap(l, r);
    }
    if (b < t) {
        std::swap(t, b);
    }
    // Clamping comes before the test for emptiness, so a rectangle wholly beyond the limit
    // collapses onto it and comes out empty. It also makes the casts to int below fit.
    l = std::clamp(l, -kCoordLimit, kCoordLimit);
    r = std::clamp(r, -kCoordLimit, kCoordLimit);
    t = std::clamp(t, -kCoordLimit, kCoordLimit);
    b = std::clamp(b, -kCoordLimit, kCoordLimit);
    if (r == l || b == t) {
        return QRect();
    }
    return QRect(QPoint(static_cast<int>(l), static_cast<int>(t)),
                 QPoint(static_cast<int>(r - 1), static_cast<int>(b - 1)));
}

HRGN NewRegion(const QRegion& rgn) {
    auto obj = std::make_shared<RegionObj>();
    obj->rgn = rgn;
    return static_cast<HRGN>(G().table.Add(obj));
}

// Sets ok to false only for coordinates out of range or too many rows. A box without width or
// height is no failure: it gives an empty region with ok true.
QRegion EllipseRegion(int64_t l, int64_t t, int64_t r, int64_t b, bool& ok) {
    if (r < l) {
        std::swap(l, r);
    }
    if (b < t) {
        std::swap(t, b);
    }
    // Tested after the swaps, so b - t cannot be negative and the row limit really bounds the
    // height.
    ok = InRange(l) && InRange(r) && InRange(t) && InRange(b) && (b - t) <= kMaxRegionRows;
    if (!ok || r == l || b == t) {
        return QRegion();
    }
    return RegionFromShape(raster::EllipseShape(l, t, r - 1, b - 1, t, b - 1));
}

// Stands in for the clip when none is set. Without a usable bitmap it is empty, so intersecting
// with it leaves nothing and uniting with it leaves just the other region.
QRegion DeviceArea(DcObj& dc) {
    // A printer's or a recording context's device is its page, drawn on or not.
    if (dc.printer) {
        return QRegion(0, 0, dc.printerCaps.width, dc.printerCaps.height);
    }
    const BitmapObj* bmp = dc.st.bitmap.get();
    if (bmp == nullptr || bmp->img.isNull()) {
        return QRegion();
    }
    return QRegion(0, 0, bmp->img.width(), bmp->img.height());
}

} // namespace

using namespace gdi;

// ===========================================================================
// Regions

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    // Coordinates beyond the limit are clamped here, whereas the ellipse and polygon calls refuse
    // them with a null handle.
    return NewRegion(QRegion(RectOf(left, top, right, bottom)));
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
    if (rect == nullptr) {
        return nullptr;
    }
    return CreateRectRgn(rect->Left, rect->Top, rect->Right, rect->Bottom);
}

HRGN CreateEllipticRgn(int left, int top, int right, int bottom) {
    bool ok;
    const QRegion rgn = EllipseRegion(left, top, right, bottom, ok);
    return ok ? NewRegion(rgn) : nullptr;
}

HRGN CreateEllipticRgnIndirect(const RECT* rect) {
    if (rect == nullptr) {
        return nullptr;
    }
    return CreateEllipticRgn(rect->Left, rect->Top, rect->Right, rect->Bottom);
}

HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode) {
    if (points == nullptr || count < 0 || (fillMode != ALTERNATE && fillMode != WINDING)) {
        return nullptr;
    }
    std::vector<raster::Vertex> poly;
    int64_t minY = 0, maxY = 0;
    for (int i = 0; i < count; ++i) {
        if (!InRange(points[i].x) || !InRange(points[i].y)) {
            return nullptr;
        }
        poly.push_back({points[i].x, points[i].y});
        // The first point seeds both bounds. Starting from 0 instead would stretch a polygon at
        // rows 100 to 120 into a scan of rows 0 to 120 and could trip the row limit.
        minY = i == 0 ? points[i].y : std::min<int64_t>(minY, points[i].y);
        maxY = i == 0 ? points[i].y : std::max<int64_t>(maxY, points[i].y);
    }
    if (maxY - minY > kMaxRegionRows) {
        return nullptr;
    }
    QRegion rgn;
    // Each span includes both its ends, so a and b go into the rectangle unchanged; the region
    // unites the spans as they arrive.
    raster::PolygonSpans(poly, fillMode == WINDING, minY, maxY,
                         [&](int64_t y, int64_t a, int64_t b) {
                             rgn += QRect(QPoint(static_cast<int>(a), static_cast<int>(y)),
                                          QPoint(static_cast<int>(b), static_cast<int>(y)));
                         });
    return NewRegion(rgn);
}

// The destination must already exist and may also be a source, because the result is complete
// before it is assigned. An unknown mode leaves it untouched.
int CombineRgn(HRGN dest, HRGN src1, HRGN src2, int mode) {
    auto d = LookupRgn(dest);
    auto a = LookupRgn(src1);
    if (!d || !a) {
        return ERROR;
    }
    // Copying is settled before src2 is looked up, so that handle may be null in this mode.
    if (mode == RGN_COPY) {
        d->rgn = a->rgn;
        return RegionType(d->rgn);
    }
    auto b = LookupRgn(src2);
    if (!b) {
        return ERROR;
    }
    switch (mode) {
    case RGN_AND:
        d->rgn = a->rgn.intersected(b->rgn);
        break;
    case RGN_OR:
        d->rgn = a->rgn.united(b->rgn);
        break;
    case RGN_XOR:
        d->rgn = a->rgn.xored(b->rgn);
        break;
    case RGN_DIFF:
        d->rgn = a->rgn.subtracted(b->rgn);
        break;
    default:
        return ERROR;
    }
    return RegionType(d->rgn);
}

BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom) {
    auto r = LookupRgn(region);
    if (!r) {
        return FALSE;
    }
    r->rgn = QRegion(RectOf(left, top, right, bottom));
    return TRUE;
}

int OffsetRgn(HRGN region, int dx, int dy) {
    auto r = LookupRgn(region);
    if (!r) {
        return ERROR;
    }
    const QRect box = r->rgn.boundingRect();
    // The whole bounding box is checked before anything moves, so a refused offset leaves the
    // region as it was. The sums are made in 64 bits, where a large dx cannot overflow. An empty
    // region has no position to check.
    if (!r->rgn.isEmpty() &&
        (!InRange(int64_t(box.left()) + dx) || !InRange(int64_t(box.right()) + dx) ||
         !InRange(int64_t(box.top()) + dy) || !InRange(int64_t(box.bottom()) + dy))) {
        return ERROR;
    }
    r->rgn.translate(dx, dy);
    return RegionType(r->rgn);
}

int GetRgnBox(HRGN region, RECT* box) {
    auto r = LookupRgn(region);
    if (!r || box == nullptr) {
        return ERROR;
    }
    if (r->rgn.isEmpty()) {
        *box = RECT();
        return NULLREGION;
    }
    const QRect b = r->rgn.boundingRect();
    *box = RECT(b.left(), b.top(), b.right() + 1, b.bottom() + 1);
    return RegionType(r->rgn);
}

BOOL PtInRegion(HRGN region, int x, int y) {
    auto r = LookupRgn(region);
    return (r && r->rgn.contains(QPoint(x, y))) ? TRUE : FALSE;
}

BOOL RectInRegion(HRGN region, const RECT* rect) {
    auto r = LookupRgn(region);
    if (!r || rect == nullptr) {
        return FALSE;
    }
    const QRect q = RectOf(rect->Left, rect->Top, rect->Right, rect->Bottom);
    // One shared pixel is enough; a rectangle without area meets nothing.
    return (!q.isEmpty() && r->rgn.intersects(q)) ? TRUE : FALSE;
}

BOOL EqualRgn(HRGN a, HRGN b) {
    auto ra = LookupRgn(a);
    auto rb = LookupRgn(b);
    if (!ra || !rb) {
        return FALSE;
    }
    // Two regions are equal when no pixel belongs to just one of them, and then their exclusive-or
    // is empty.
    return ra->rgn.xored(rb->rgn).isEmpty() ? TRUE : FALSE;
}

DWORD GetRegionData(HRGN region, DWORD size, RGNDATA* data) {
    auto r = LookupRgn(region);
    if (!r) {
        return 0;
    }
    // The toolkit keeps its rectangles banded already: by top, then by left.
    const QRegion& rgn = r->rgn;
    // An empty region counts 0 rectangles and needs the header alone. A caller can pass null data
    // to learn the size first.
    const auto count = static_cast<DWORD>(rgn.rectCount());
    const DWORD rects = count * static_cast<DWORD>(sizeof(RECT));
    const DWORD needed = static_cast<DWORD>(sizeof(RGNDATAHEADER)) + rects;
    if (data == nullptr || size < needed) {
        return needed;
    }
    data->rdh.dwSize = sizeof(RGNDATAHEADER);
    data->rdh.iType = RDH_RECTANGLES;
    data->rdh.nCount = count;
    data->rdh.nRgnSize = rects;
    data->rdh.rcBound = RECT();
    if (!rgn.isEmpty()) {
        const QRect b = rgn.boundingRect();
        data->rdh.rcBound = RECT(b.left(), b.top(), b.right() + 1, b.bottom() + 1);
    }
    // The rectangles follow the header directly and are copied as bytes, so the output position
    // needs no particular alignment.
    auto* out = reinterpret_cast<unsigned char*>(data) + sizeof(RGNDATAHEADER);
    for (const QRect& q : rgn) {
        const RECT rc(q.left(), q.top(), q.right() + 1, q.bottom() + 1);
        std::memcpy(out, &rc, sizeof(RECT));
        out += sizeof(RECT);
    }
    return needed;
}

BOOL FillRgn(HDC dcH, HRGN region, HBRUSH brushH) {
    Target t;
    auto r = LookupRgn(region);
    auto brush = LookupBrush(brushH);
    if (!r || !brush || !Open(dcH, t)) {
        return FALSE;
    }
    // The fill is recorded before any painting, so the recording has it even if a box fails below.
    if (t.dc->rec) {
        RecFill(*t.dc, *brush, std::vector<QRect>(r->rgn.begin(), r->rgn.end()));
    }
    const BrushInk ink = InkOf(*brush, *t.dc, t.s.bpp);
    for (const QRect& rc : r->rgn) {
        // The far edges are widened before adding one. A failing box ends the call, and the boxes
        // already painted stay.
        if (!FillBox(t, ink, rc.left(), rc.top(), int64_t(rc.right()) + 1,
                     int64_t(rc.bottom()) + 1)) {
            return FALSE;
        }
    }
    return TRUE;
}

int SelectClipRgn(HDC dcH, HRGN region) {
    auto dc = LookupDc(dcH);
    if (!dc) {
        return ERROR;
    }
    // A null region removes the clip instead of setting an empty one. This path does not use
    // SetClip, which would turn hasClip on, so it notifies and records by itself in the same
    // order.
    if (region == nullptr) {
        dc->st.hasClip = false;
        dc->st.clip = QRegion();
        ClipChanged(*dc);
        if (dc->rec) {
            RecClip(*dc);
        }
        return SIMPLEREGION;
    }
    auto r = LookupRgn(region);
    if (!r) {
        return ERROR;
    }
    // The clip is a copy, so changing the region object later does not affect the context.
    return Recorded(*dc, SetClip(*dc, r->rgn));
}

int ExtSelectClipRgn(HDC dcH, HRGN region, int mode) {
    auto dc = LookupDc(dcH);
    if (!dc) {
        return ERROR;
    }
    // Handled first because this is the one mode where a null region is allowed; the others need a
    // real one to combine with.
    if (mode == RGN_COPY) {
        return SelectClipRgn(dcH, region);
    }
    auto r = LookupRgn(region);
    if (!r) {
        return ERROR;
    }
    // With no clip set, RGN_DIFF of a 10 by 10 corner on a 100 by 50 bitmap leaves the bitmap's
    // area without that corner, and that becomes an explicit clip.
    const QRegion current = dc->st.hasClip ? dc->st.clip : DeviceArea(*dc);
    switch (mode) {
    case RGN_AND:
        return Recorded(*dc, SetClip(*dc, current.intersected(r->rgn)));
    case RGN_OR:
        return Recorded(*dc, SetClip(*dc, current.united(r->rgn)));
    case RGN_XOR:
        return Recorded(*dc, SetClip(*dc, current.xored(r->rgn)));
    case RGN_DIFF:
        return Recorded(*dc, SetClip(*dc, current.subtracted(r->rgn)));
    default:
        return ERROR;
    }
}

namespace {

// The rectangle arrives in logical units and is converted to device pixels, the units the clip is
// kept in.
int ClipWithRect(HDC dcH, int left, int top, int right, int bottom, bool exclude) {
    auto dc = LookupDc(dcH);
    if (!dc) {
        return ERROR;
    }
    int64_t l = left, t = top, r = right, b = bottom;
    ToDeviceRect(*dc, l, t, r, b);
    const QRect box = RectOf(l, t, r, b);
    // Painters exclude the same bands cell after cell: a rectangle the clip
    // no longer meets leaves it as it is, and the clip's users keep what
    // they derived from it.
    if (exclude && dc->st.hasClip && !dc->st.clip.intersects(box)) {
        // Nothing changed, so neither ClipChanged nor the recorder is called. Without a clip this
        // shortcut is not taken, and the device area becomes the clip even if the rectangle misses
        // it.
        return RegionType(dc->st.clip);
    }
    const QRegion rect(box);
    const QRegion current = dc->st.hasClip ? dc->st.clip : DeviceArea(*dc);
    // Intersecting with an empty rectangle leaves an empty clip and answers NULLREGION.
    return Recorded(*dc,
                    SetClip(*dc, exclude ? current.subtracted(rect) : current.intersected(rect)));
}

} // namespace

int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom) {
    return ClipWithRect(dc, left, top, right, bottom, true);
}

int IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
    return ClipWithRect(dc, left, top, right, bottom, false);
}

// Answers -1 for a bad handle, 0 for no clip, with the region left alone, and 1 after copying. The
// clip is copied as it was set, not cut to the device area.
int GetClipRgn(HDC dcH, HRGN region) {
    auto dc = LookupDc(dcH);
    auto r = LookupRgn(region);
    if (!dc || !r) {
        return -1;
    }
    if (!dc->st.hasClip) {
        return 0;
    }
    r->rgn = dc->st.clip;
    return 1;
}

int GetClipBox(HDC dcH, RECT* box) {
    auto dc = LookupDc(dcH);
    if (!dc || box == nullptr) {
        return ERROR;
    }
    if (dc->printer) {
        // A printer's device is its page, whether it is drawn on, recorded
        // or only asked.
        const QRegion visible =
            dc->st.hasClip ? dc->st.clip.intersected(DeviceArea(*dc)) : DeviceArea(*dc);
        if (visible.isEmpty()) {
            *box = RECT();
            return NULLREGION;
        }
        const QRect q = visible.boundingRect();
        int64_t l = q.left(), t = q.top(), r = int64_t(q.right()) + 1, b = int64_t(q.bottom()) + 1;
        ToLogicalPoint(*dc, l, t);
        ToLogicalPoint(*dc, r, b);
        *box = RECT(static_cast<int>(l), static_cast<int>(t), static_cast<int>(r),
                    static_cast<int>(b));
        // The type describes the visible region itself, so a box around several rectangles is
        // reported as COMPLEXREGION.
        return RegionType(visible);
    }
    // The area's bounds include their last pixel, hence the added one before conversion to logical
    // units.
    const ClipArea& area = AreaOf(*dc);
    if (area.empty) {
        *box = RECT();
        return NULLREGION;
    }
    // Corner by corner: under a metric mode the box's bottom lies below its
    // top, at a smaller y.
    int64_t l = area.x0, t = area.y0, r = int64_t(area.x1) + 1, b = int64_t(area.y1) + 1;
    ToLogicalPoint(*dc, l, t);
    ToLogicalPoint(*dc, r, b);
    *box = RECT(static_cast<int>(l), static_cast<int>(t), static_cast<int>(r), static_cast<int>(b));
    return area.simple ? SIMPLEREGION : COMPLEXREGION;
}

BOOL PtVisible(HDC dcH, int x, int y) {
    auto dc = LookupDc(dcH);
    if (!dc) {
        return FALSE;
    }
    int64_t px = x, py = y;
    ToDevicePoint(*dc, px, py);
    if (dc->printer) {
        const QRegion visible =
            dc->st.hasClip ? dc->st.clip.intersected(DeviceArea(*dc)) : DeviceArea(*dc);
        // The range tests come before the casts, since a converted point may not fit in an int.
        return InRange(px) && InRange(py) &&
                       visible.contains(QPoint(static_cast<int>(px), static_cast<int>(py)))
                   ? TRUE
                   : FALSE;
    }
    return AreaOf(*dc).Visible(px, py) ? TRUE : FALSE;
}

BOOL RectVisible(HDC dcH, const RECT* rect) {
    auto dc = LookupDc(dcH);
    if (!dc || rect == nullptr) {
        return FALSE;
    }
    int64_t l = rect->Left, t = rect->Top, r = rect->Right, b = rect->Bottom;
    ToDeviceRect(*dc, l, t, r, b);
    const QRect q = RectOf(l, t, r, b);
    if (q.isEmpty()) {
        return FALSE;
    }
    // In device pixels, a clip of 0, 0, 10, 10 and a rectangle of 9, 9, 20, 20 share pixel 9, 9
    // and count as visible; a rectangle starting at 10, 10 does not.
    const QRegion visible =
        dc->st.hasClip ? dc->st.clip.intersected(DeviceArea(*dc)) : DeviceArea(*dc);
    return visible.intersects(q) ? TRUE : FALSE;
}
