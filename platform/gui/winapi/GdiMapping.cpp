// Mapping modes: logical coordinates to device pixels through the window and
// viewport origins and extents, and the selected font at the mapped size.

#include "EmfFormat_p.h"
#include "GdiExtra.h"
#include "Gdi_p.h"

#include <cmath>
#include <cstdlib>

namespace {

using namespace gdi;

// Results far outside any drawable coordinate stay far outside it, without
// overflowing the conversions.
constexpr long double kResultLimit = static_cast<long double>(int64_t(1) << 40);

// v * num / den rounded to the nearest, half away from zero; den is never 0
// (extents are refused at 0).
int64_t ScaleRound(int64_t v, int64_t num, int64_t den) {
    const long double q = static_cast<long double>(v) * num / den;
    return static_cast<int64_t>(std::llroundl(std::clamp(q, -kResultLimit, kResultLimit)));
}

// The context's resolution along each axis; one figure today, kept apart so
// that a device with unequal resolutions changes only here.
int DpiX(const DcObj& dc) {
    return std::max(1, dc.dpi);
}
int DpiY(const DcObj& dc) {
    return std::max(1, dc.dpi);
}

// Logical units per inch of the metric modes; 0 for the others.
int UnitsPerInch(int mode) {
    switch (mode) {
    case MM_LOMETRIC:
        return 254;
    case MM_HIMETRIC:
        return 2540;
    case MM_LOENGLISH:
        return 100;
    case MM_HIENGLISH:
        return 1000;
    case MM_TWIPS:
        return 1440;
    default:
        return 0;
    }
}

void Remap(DcState& st) {
    st.mapped = st.mapMode != MM_TEXT || st.winOrg.x != 0 || st.winOrg.y != 0;
}

// MM_ISOTROPIC keeps a unit as long on y as on x: the viewport extent of the
// axis whose units come out longer is shrunk to match the other's, its sign
// kept and never 0.
void FixIsotropic(const DcObj& dc, DcState& st) {
    if (st.mapMode != MM_ISOTROPIC) {
        return;
    }
    // Inches per logical unit along each axis.
    const long double ux =
        std::fabs(static_cast<long double>(st.vpExt.cx) / st.winExt.cx) / DpiX(dc);
    const long double uy =
        std::fabs(static_cast<long double>(st.vpExt.cy) / st.winExt.cy) / DpiY(dc);
    auto shrink = [](int& ext, long double ratio) {
        const int sign = ext < 0 ? -1 : 1;
        const int64_t v = std::llroundl(std::fabs(static_cast<long double>(ext)) * ratio);
        ext = sign * static_cast<int>(std::clamp<int64_t>(v, 1, INT32_MAX));
    };
    if (ux > uy) {
        shrink(st.vpExt.cx, uy / ux);
    } else if (uy > ux) {
        shrink(st.vpExt.cy, ux / uy);
    }
}

} // namespace

namespace gdi {

void MapToDevice(const DcObj& dc, int64_t& x, int64_t& y) {
    const DcState& st = dc.st;
    x = st.org.x + ScaleRound(x - st.winOrg.x, st.vpExt.cx, st.winExt.cx);
    y = st.org.y + ScaleRound(y - st.winOrg.y, st.vpExt.cy, st.winExt.cy);
}

void ToLogicalPoint(const DcObj& dc, int64_t& x, int64_t& y) {
    const DcState& st = dc.st;
    if (!st.mapped) {
        x -= st.org.x;
        y -= st.org.y;
        return;
    }
    x = st.winOrg.x + ScaleRound(x - st.org.x, st.winExt.cx, st.vpExt.cx);
    y = st.winOrg.y + ScaleRound(y - st.org.y, st.winExt.cy, st.vpExt.cy);
}

int64_t DeviceLengthX(const DcObj& dc, int64_t v) {
    return dc.st.mapped ? std::abs(ScaleRound(v, dc.st.vpExt.cx, dc.st.winExt.cx)) : std::abs(v);
}

int64_t DeviceLengthY(const DcObj& dc, int64_t v) {
    return dc.st.mapped ? std::abs(ScaleRound(v, dc.st.vpExt.cy, dc.st.winExt.cy)) : std::abs(v);
}

int64_t LogicalStepX(const DcObj& dc, int64_t v) {
    return dc.st.mapped ? ScaleRound(v, dc.st.winExt.cx, dc.st.vpExt.cx) : v;
}

int64_t LogicalStepY(const DcObj& dc, int64_t v) {
    return dc.st.mapped ? ScaleRound(v, dc.st.winExt.cy, dc.st.vpExt.cy) : v;
}

std::shared_ptr<FontObj> MappedFontObject(DcObj& dc) {
    const std::shared_ptr<FontObj>& selected = dc.st.font;
    const LOGFONTA& lf = selected->lf;
    // A height or width of h units is h device pixels scaled, its sign kept
    // and at least one pixel; 0 (the default size) stays 0.
    auto scaled = [](LONG v, int64_t device) {
        if (v == 0) {
            return LONG(0);
        }
        const int64_t m = std::clamp<int64_t>(device, 1, 32768);
        return static_cast<LONG>(v < 0 ? -m : m);
    };
    const LONG height = scaled(lf.lfHeight, DeviceLengthY(dc, lf.lfHeight));
    const LONG width = scaled(lf.lfWidth, DeviceLengthX(dc, lf.lfWidth));
    DcObj::MappedFont& m = dc.mappedFont;
    if (m.font && m.height == height && m.width == width && m.from.lock() == selected) {
        return m.font;
    }
    auto font = std::make_shared<FontObj>();
    font->lf = lf;
    font->lf.lfHeight = height;
    font->lf.lfWidth = width;
    m.from = selected;
    m.height = height;
    m.width = width;
    m.font = std::move(font);
    return m.font;
}

const FontReal& MappedFontOf(DcObj& dc) {
    return Realize(*MappedFontObject(dc));
}

} // namespace gdi

using namespace gdi;

// ===========================================================================
// Mapping modes

int SetMapMode(HDC dcH, int mode) {
    DcObj* dc = LookupDc(dcH);
    if (dc == nullptr || mode < MM_TEXT || mode > MM_ANISOTROPIC) {
        return 0;
    }
    DcState& st = dc->st;
    const int old = st.mapMode;
    st.mapMode = mode;
    if (mode == MM_TEXT) {
        st.winExt = SIZE(1, 1);
        st.vpExt = SIZE(1, 1);
    } else if (const int units = UnitsPerInch(mode)) {
        // The scale follows the context's own resolution, so a printer's
        // page and a window map a millimetre to the pixels each has.
        st.winExt = SIZE(units, units);
        st.vpExt = SIZE(DpiX(*dc), -DpiY(*dc));
    } else {
        FixIsotropic(*dc, st);
    }
    Remap(st);
    if (dc->rec) {
        RecValues(*dc, emf::kSetMapMode, {mode});
    }
    return old;
}

int GetMapMode(HDC dcH) {
    const DcObj* dc = LookupDc(dcH);
    return dc != nullptr ? dc->st.mapMode : 0;
}

namespace {

// Extents are the program's to set only in the two scalable modes.
BOOL SetExtent(HDC dcH, int x, int y, SIZE* previous, bool window) {
    DcObj* dc = LookupDc(dcH);
    if (dc == nullptr) {
        return FALSE;
    }
    DcState& st = dc->st;
    SIZE& ext = window ? st.winExt : st.vpExt;
    if (previous != nullptr) {
        *previous = ext;
    }
    if (st.mapMode != MM_ISOTROPIC && st.mapMode != MM_ANISOTROPIC) {
        return TRUE;
    }
    if (x == 0 || y == 0) {
        return FALSE;
    }
    ext = SIZE(x, y);
    FixIsotropic(*dc, st);
    if (dc->rec) {
        RecValues(*dc, window ? emf::kSetWindowExtEx : emf::kSetViewportExtEx, {x, y});
    }
    return TRUE;
}

BOOL GetExtent(HDC dcH, SIZE* extent, bool window) {
    const DcObj* dc = LookupDc(dcH);
    if (dc == nullptr || extent == nullptr) {
        return FALSE;
    }
    *extent = window ? dc->st.winExt : dc->st.vpExt;
    return TRUE;
}

} // namespace

BOOL SetWindowExtEx(HDC dc, int x, int y, SIZE* previous) {
    return SetExtent(dc, x, y, previous, true);
}

BOOL GetWindowExtEx(HDC dc, SIZE* extent) {
    return GetExtent(dc, extent, true);
}

BOOL SetViewportExtEx(HDC dc, int x, int y, SIZE* previous) {
    return SetExtent(dc, x, y, previous, false);
}

BOOL GetViewportExtEx(HDC dc, SIZE* extent) {
    return GetExtent(dc, extent, false);
}

BOOL SetWindowOrgEx(HDC dcH, int x, int y, POINT* previous) {
    DcObj* dc = LookupDc(dcH);
    if (dc == nullptr) {
        return FALSE;
    }
    if (previous != nullptr) {
        *previous = dc->st.winOrg;
    }
    dc->st.winOrg = POINT(x, y);
    Remap(dc->st);
    if (dc->rec) {
        RecValues(*dc, emf::kSetWindowOrgEx, {x, y});
    }
    return TRUE;
}

BOOL GetWindowOrgEx(HDC dcH, POINT* origin) {
    const DcObj* dc = LookupDc(dcH);
    if (dc == nullptr || origin == nullptr) {
        return FALSE;
    }
    *origin = dc->st.winOrg;
    return TRUE;
}

BOOL OffsetWindowOrgEx(HDC dcH, int dx, int dy, POINT* previous) {
    DcObj* dc = LookupDc(dcH);
    if (dc == nullptr) {
        return FALSE;
    }
    if (previous != nullptr) {
        *previous = dc->st.winOrg;
    }
    dc->st.winOrg.x += dx;
    dc->st.winOrg.y += dy;
    Remap(dc->st);
    if (dc->rec) {
        RecValues(*dc, emf::kSetWindowOrgEx, {dc->st.winOrg.x, dc->st.winOrg.y});
    }
    return TRUE;
}

namespace {

// A point that does not fit 32 bits after the conversion fails the call
// there.
BOOL ConvertPoints(HDC dcH, POINT* points, int count, bool toDevice) {
    const DcObj* dc = LookupDc(dcH);
    if (dc == nullptr || count < 0 || (count > 0 && points == nullptr)) {
        return FALSE;
    }
    for (int i = 0; i < count; ++i) {
        int64_t x = points[i].x;
        int64_t y = points[i].y;
        if (toDevice) {
            ToDevicePoint(*dc, x, y);
        } else {
            ToLogicalPoint(*dc, x, y);
        }
        if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) {
            return FALSE;
        }
        points[i] = POINT(static_cast<int>(x), static_cast<int>(y));
    }
    return TRUE;
}

} // namespace

BOOL LPtoDP(HDC dc, POINT* points, int count) {
    return ConvertPoints(dc, points, count, true);
}

BOOL DPtoLP(HDC dc, POINT* points, int count) {
    return ConvertPoints(dc, points, count, false);
}

BOOL SetDeviceResolution(HDC dcH, int pixelsPerInch) {
    DcObj* dc = LookupDc(dcH);
    if (dc == nullptr || pixelsPerInch < 1 || pixelsPerInch > 65536) {
        return FALSE;
    }
    dc->dpi = pixelsPerInch;
    if (UnitsPerInch(dc->st.mapMode) != 0) {
        SetMapMode(dcH, dc->st.mapMode);
    }
    return TRUE;
}
