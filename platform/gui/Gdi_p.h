#pragma once
// Internal to the drawing layer (platform/gui/Gdi*.cpp): the object and
// context model behind the handles of Windows.h. Nothing outside this folder
// includes it; it may change with every release of the layer.
//
// Objects live in a handle table: a handle names a slot and its generation,
// so a stale handle fails cleanly. A context holds shared references to what
// is selected into it, so deleting a selected object never leaves it
// dangling. A context draws into its target bitmap through the origin of its
// viewport, within its clip (ClipArea, device coordinates).

#include "Windows.h"

#include <QFont>
#include <QImage>
#include <QRegion>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace gdi {

// Drawing coordinates are limited as on the original platform (27 bits), so
// that products of coordinates stay far inside 64 bits.
constexpr int64_t kCoordLimit = int64_t(1) << 27;
// Regions built row by row (ellipses, polygons) are refused above this many
// rows rather than exhausting memory.
constexpr int64_t kMaxRegionRows = 1 << 16;

inline bool InRange(int64_t v) {
    return v >= -kCoordLimit && v <= kCoordLimit;
}

inline int64_t FloorDiv(int64_t num, int64_t den) {
    int64_t q = num / den;
    if ((num % den != 0) && ((num < 0) != (den < 0))) {
        --q;
    }
    return q;
}

// ---------------------------------------------------------------------------
// Objects and handles

enum class Kind : uint8_t { Pen, Brush, Font, Bitmap, Region, DC };

struct GdiObject {
    explicit GdiObject(Kind k) : kind(k) {}
    virtual ~GdiObject() = default;
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;
    Kind kind;
    bool stock = false;
};

struct PenObj : GdiObject {
    PenObj() : GdiObject(Kind::Pen) {}
    LOGPEN lp{};
};

struct BrushObj : GdiObject {
    BrushObj() : GdiObject(Kind::Brush) {}
    LOGBRUSH lb{};
};

// A font made concrete: the Qt font and the cell metrics reported for it.
struct FontReal {
    QFont font;
    QString face;
    int em = 12;
    int ascent = 0;
    int descent = 0;
    int cell = 0;
    int externalLeading = 0;
    int aveWidth = 0;
    int maxWidth = 0;
};

struct FontObj : GdiObject {
    FontObj() : GdiObject(Kind::Font) {}
    LOGFONTA lf{};
    std::shared_ptr<FontReal> real;
};

struct DcObj;

struct BitmapObj : GdiObject {
    BitmapObj() : GdiObject(Kind::Bitmap) {}
    int width = 0;
    int height = 0;
    int bpp = 1;
    QImage img; // null when width or height is 0
    DcObj* owner = nullptr;
};

struct RegionObj : GdiObject {
    RegionObj() : GdiObject(Kind::Region) {}
    QRegion rgn;
};

struct DcState {
    std::shared_ptr<PenObj> pen;
    HGDIOBJ penH = nullptr;
    std::shared_ptr<BrushObj> brush;
    HGDIOBJ brushH = nullptr;
    std::shared_ptr<FontObj> font;
    HGDIOBJ fontH = nullptr;
    std::shared_ptr<BitmapObj> bitmap;
    HGDIOBJ bitmapH = nullptr;
    COLORREF textColor = 0;
    COLORREF bkColor = 0xFFFFFF;
    int bkMode = OPAQUE;
    int rop2 = R2_COPYPEN;
    int fillMode = ALTERNATE;
    UINT textAlign = 0;
    POINT pos;
    POINT org;
    bool hasClip = false;
    QRegion clip; // device coordinates
};

// The drawable area of a context: its clip region within its bitmap, in
// device coordinates, as a box plus, when not a single rectangle, bands.
struct ClipArea {
    uint64_t version = 0;
    bool empty = true;
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1; // inclusive bounding box
    bool simple = true;
    struct Band {
        int y0;
        int y1;
        std::vector<std::pair<int, int>> xs; // inclusive column ranges
    };
    std::vector<Band> bands;

    const Band* BandAt(int64_t y) const {
        auto it = std::upper_bound(bands.begin(), bands.end(), y,
                                   [](int64_t v, const Band& b) { return v < b.y0; });
        if (it == bands.begin()) {
            return nullptr;
        }
        --it;
        return y <= it->y1 ? &*it : nullptr;
    }

    bool Visible(int64_t x, int64_t y) const {
        if (empty || x < x0 || x > x1 || y < y0 || y > y1) {
            return false;
        }
        if (simple) {
            return true;
        }
        const Band* b = BandAt(y);
        if (b == nullptr) {
            return false;
        }
        for (const auto& r : b->xs) {
            if (x >= r.first && x <= r.second) {
                return true;
            }
        }
        return false;
    }

    // Calls f(xa, xb) for the visible parts of the run [a, b] on row y.
    template <class F> void Runs(int64_t y, int64_t a, int64_t b, F&& f) const {
        if (empty || y < y0 || y > y1) {
            return;
        }
        a = std::max<int64_t>(a, x0);
        b = std::min<int64_t>(b, x1);
        if (a > b) {
            return;
        }
        if (simple) {
            f(static_cast<int>(a), static_cast<int>(b));
            return;
        }
        const Band* band = BandAt(y);
        if (band == nullptr) {
            return;
        }
        for (const auto& r : band->xs) {
            const int64_t lo = std::max<int64_t>(a, r.first);
            const int64_t hi = std::min<int64_t>(b, r.second);
            if (lo <= hi) {
                f(static_cast<int>(lo), static_cast<int>(hi));
            }
        }
    }
};

struct DcObj : GdiObject {
    DcObj() : GdiObject(Kind::DC) {}
    HDC handle = nullptr;
    DcState st;
    std::vector<DcState> saved;
    int dpi = 96;
    uint64_t clipVersion = 1;
    ClipArea area;
};

class HandleTable {
public:
    HGDIOBJ Add(std::shared_ptr<GdiObject> object) {
        std::lock_guard<std::mutex> lock(mutex_);
        size_t index;
        if (!free_.empty()) {
            index = free_.back();
            free_.pop_back();
        } else {
            index = slots_.size();
            slots_.emplace_back();
        }
        Slot& slot = slots_[index];
        slot.object = std::move(object);
        return Encode(index, slot.generation);
    }

    std::shared_ptr<GdiObject> Get(const void* handle) {
        size_t index;
        uint32_t generation;
        if (!Decode(handle, index, generation)) {
            return nullptr;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        if (index >= slots_.size() || (slots_[index].generation & kGenMask) != generation) {
            return nullptr;
        }
        return slots_[index].object;
    }

    bool Remove(const void* handle) {
        size_t index;
        uint32_t generation;
        if (!Decode(handle, index, generation)) {
            return false;
        }
        std::shared_ptr<GdiObject> doomed; // released outside the lock
        std::lock_guard<std::mutex> lock(mutex_);
        if (index >= slots_.size() || (slots_[index].generation & kGenMask) != generation ||
            !slots_[index].object) {
            return false;
        }
        doomed = std::move(slots_[index].object);
        ++slots_[index].generation;
        free_.push_back(index);
        return true;
    }

private:
    static constexpr int kGenBits = 20;
    static constexpr uint32_t kGenMask = (1u << kGenBits) - 1;

    static HGDIOBJ Encode(size_t index, uint32_t generation) {
        const uintptr_t v = (static_cast<uintptr_t>(index + 1) << kGenBits) |
                            static_cast<uintptr_t>(generation & kGenMask);
        return reinterpret_cast<HGDIOBJ>(v);
    }
    static bool Decode(const void* handle, size_t& index, uint32_t& generation) {
        const uintptr_t v = reinterpret_cast<uintptr_t>(handle);
        if ((v >> kGenBits) == 0) {
            return false;
        }
        index = static_cast<size_t>((v >> kGenBits) - 1);
        generation = static_cast<uint32_t>(v & kGenMask);
        return true;
    }

    struct Slot {
        uint32_t generation = 0;
        std::shared_ptr<GdiObject> object;
    };
    std::mutex mutex_;
    std::vector<Slot> slots_;
    std::vector<size_t> free_;
};

struct Globals {
    HandleTable table;
    std::array<HGDIOBJ, 18> stock{};
    HGDIOBJ stockBitmap = nullptr;
    std::vector<QRgb> mono;
    std::vector<QRgb> vga16;
    std::vector<QRgb> pal256;
    std::mutex metricsMutex;
    // Design ascent and descent per em, per face and style.
    std::map<QString, std::pair<double, double>> metrics;
};

Globals* CreateGlobals();

// Created once and kept for the whole run: bitmaps and fonts may be released
// by static destructors of other units at exit.
inline Globals& G() {
    static Globals* globals = CreateGlobals();
    return *globals;
}

template <class T> std::shared_ptr<T> Lookup(const void* handle, Kind kind) {
    std::shared_ptr<GdiObject> obj = G().table.Get(handle);
    if (!obj || obj->kind != kind) {
        return nullptr;
    }
    return std::static_pointer_cast<T>(obj);
}

inline std::shared_ptr<DcObj> LookupDc(HDC dc) {
    return Lookup<DcObj>(dc, Kind::DC);
}
inline std::shared_ptr<RegionObj> LookupRgn(HRGN rgn) {
    return Lookup<RegionObj>(rgn, Kind::Region);
}
inline std::shared_ptr<BrushObj> LookupBrush(HBRUSH brush) {
    return Lookup<BrushObj>(brush, Kind::Brush);
}
inline std::shared_ptr<BitmapObj> LookupBitmap(HBITMAP bmp) {
    return Lookup<BitmapObj>(bmp, Kind::Bitmap);
}

// ---------------------------------------------------------------------------
// Palettes and colours (GdiPixels.cpp)

// The fixed palettes of 4- and 8-bit bitmaps (made once, in Globals).
std::vector<QRgb> MakeVga16();
std::vector<QRgb> Make256();
const std::vector<QRgb>* PaletteFor(int bpp);
uint32_t MaskFor(int bpp);
// A colour as a pixel value of the given depth (nearest palette entry for
// 1, 4 and 8 bits), and back.
uint32_t ToDevice(int bpp, COLORREF c);
COLORREF FromDevice(int bpp, uint32_t v);
// Ternary raster operation `table` over pattern, source and destination.
uint32_t Rop3(uint32_t table, uint32_t p, uint32_t s, uint32_t d, uint32_t mask);

inline uint32_t Rop2(int rop, uint32_t p, uint32_t d, uint32_t mask) {
    const uint32_t t = static_cast<uint32_t>(rop - 1);
    uint32_t r = 0;
    if (t & 8) {
        r |= p & d;
    }
    if (t & 4) {
        r |= p & ~d;
    }
    if (t & 2) {
        r |= ~p & d;
    }
    if (t & 1) {
        r |= ~p & ~d;
    }
    return r & mask;
}

// ---------------------------------------------------------------------------
// Pixel storage (GdiPixels.cpp)

QImage::Format QtFormatFor(int bpp);
// Depths a bitmap can have; anything else is 32.
int NormalizeBpp(UINT bpp);

struct Surface {
    uchar* bits = nullptr;
    qsizetype bpl = 0;
    int w = 0;
    int h = 0;
    int bpp = 32;
    uint32_t mask = 0xFFFFFF;

    uint32_t Get(int64_t x, int64_t y) const {
        const uchar* row = bits + y * bpl;
        switch (bpp) {
        case 1:
            return (row[x >> 3] >> (7 - (x & 7))) & 1u;
        case 4:
        case 8:
            return row[x];
        case 15:
        case 16: {
            uint16_t v;
            std::memcpy(&v, row + 2 * x, 2);
            return v;
        }
        case 24: {
            const uchar* p = row + 3 * x;
            return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                   (static_cast<uint32_t>(p[2]) << 16);
        }
        default: {
            uint32_t v;
            std::memcpy(&v, row + 4 * x, 4);
            return v & 0xFFFFFF;
        }
        }
    }

    void Put(int64_t x, int64_t y, uint32_t v) {
        uchar* row = bits + y * bpl;
        switch (bpp) {
        case 1: {
            const uchar bit = static_cast<uchar>(0x80u >> (x & 7));
            if (v & 1) {
                row[x >> 3] |= bit;
            } else {
                row[x >> 3] &= static_cast<uchar>(~bit);
            }
            break;
        }
        case 4:
        case 8:
            row[x] = static_cast<uchar>(v);
            break;
        case 15:
        case 16: {
            const uint16_t s = static_cast<uint16_t>(v);
            std::memcpy(row + 2 * x, &s, 2);
            break;
        }
        case 24: {
            uchar* p = row + 3 * x;
            p[0] = static_cast<uchar>(v & 0xFF);
            p[1] = static_cast<uchar>((v >> 8) & 0xFF);
            p[2] = static_cast<uchar>((v >> 16) & 0xFF);
            break;
        }
        default: {
            const uint32_t s = 0xFF000000u | v;
            std::memcpy(row + 4 * x, &s, 4);
            break;
        }
        }
    }

    // Writes value v (raster operation rop) over [a, b] on row y.
    void Run(int64_t y, int64_t a, int64_t b, uint32_t v, int rop) {
        if (rop == R2_NOP) {
            return;
        }
        if (rop == R2_COPYPEN && bpp == 32) {
            uint32_t* p = reinterpret_cast<uint32_t*>(bits + y * bpl) + a;
            std::fill_n(p, b - a + 1, 0xFF000000u | v);
            return;
        }
        for (int64_t x = a; x <= b; ++x) {
            Put(x, y, rop == R2_COPYPEN ? v : Rop2(rop, v, Get(x, y), mask));
        }
    }
};

Surface SurfaceOf(BitmapObj& bmp);
// A white bitmap; nullptr when its pixels cannot be had.
std::shared_ptr<BitmapObj> NewBitmap(int width, int height, int bpp);

// ---------------------------------------------------------------------------
// Contexts (GdiContext.cpp)

void SetBitmapOf(DcState& st, const std::shared_ptr<BitmapObj>& bmp, HGDIOBJ handle);
// The context's drawable area, rebuilt when its clip or bitmap changed.
const ClipArea& AreaOf(DcObj& dc);
// Marks the drawable area as changed (clip, bitmap or saved state).
void ClipChanged(DcObj& dc);

struct Target {
    std::shared_ptr<DcObj> dc;
    Surface s;
    const ClipArea* area = nullptr;
};

// Resolves a context for drawing; false for a bad handle.
bool Open(HDC handle, Target& t);
// Logical to device coordinates: the viewport origin added.
inline void ToDevicePoint(const DcObj& dc, int64_t& x, int64_t& y) {
    x += dc.st.org.x;
    y += dc.st.org.y;
}

// ---------------------------------------------------------------------------
// Drawing (GdiDraw.cpp)

// What a pen draws with, resolved for one primitive.
struct PenInk {
    bool none = false;
    int width = 1;
    int style = PS_SOLID;
    uint32_t fg = 0;
    uint32_t bg = 0;
    bool opaqueGaps = true;
    int rop = R2_COPYPEN;
};

struct BrushInk {
    bool none = false;
    bool hatched = false;
    int hatch = 0;
    uint32_t fg = 0;
    uint32_t bg = 0;
    bool opaqueBg = true;

    bool HatchOn(int64_t x, int64_t y) const {
        const int64_t mx = x & 7, my = y & 7;
        switch (hatch) {
        case HS_HORIZONTAL:
            return my == 0;
        case HS_VERTICAL:
            return mx == 0;
        case HS_FDIAGONAL:
            return mx == my;
        case HS_BDIAGONAL:
            return mx == 7 - my;
        case HS_CROSS:
            return mx == 0 || my == 0;
        default:
            return mx == my || mx == 7 - my;
        }
    }
};

PenInk PenOf(const DcObj& dc, int bpp);
BrushInk InkOf(const LOGBRUSH& lb, const DcObj& dc, int bpp);
// Fills the visible part of [a, b] on row y with the brush.
void FillRun(Surface& s, const ClipArea& area, int64_t y, int64_t a, int64_t b,
             const BrushInk& brush, int rop);
// Fills [l, r) x [t, b) (logical) with a brush, ignoring the raster operation.
bool FillBox(Target& t, const BrushInk& ink, int64_t l, int64_t top, int64_t r, int64_t b);

// ---------------------------------------------------------------------------
// Regions (GdiRegion.cpp)

int RegionType(const QRegion& r);
// Sets the context's clip region (device coordinates); returns its type.
int SetClip(DcObj& dc, const QRegion& rgn);

} // namespace gdi
