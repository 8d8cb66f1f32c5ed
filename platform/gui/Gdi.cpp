// Device contexts, drawing objects and regions on Qt images.
//
// Every pixel is placed by the layer's own rasterizer (Raster.h), so that the
// pixel rules hold exactly and nothing is antialiased; Qt serves the pixel
// storage, text glyphs, regions and image files. Objects live in a handle
// table: a handle names a slot and its generation, so a stale handle fails
// cleanly. A context holds shared references to what is selected into it, so
// deleting a selected object never leaves it dangling.

#include "GdiExtra.h"
#include "GuiToolkit.h"
#include "Raster.h"
#include "Windows.h"
#include "platform/rtl/AnsiString.h"

#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QRegion>
#include <QString>
#include <QTransform>

#include <algorithm>
#include <array>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>
#include <unordered_map>
#include <vector>

// ---------------------------------------------------------------------------
// Toolkit start-up

#if defined(__SANITIZE_ADDRESS__)
// The font configuration library keeps a few caches for the life of the
// process without a pointer the leak checker can see; only its allocations
// are exempt.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
#endif

// The mutex makes simultaneous first callers wait until the application object exists. An
// application object made by the host program is accepted as it is.
void EnsureGuiToolkit() {
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    if (QCoreApplication::instance() != nullptr) {
        return;
    }
    // Without a chosen platform plugin and without any display, starting the toolkit would abort
    // the process, so the offscreen plugin is selected.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("DISPLAY") == nullptr &&
        std::getenv("WAYLAND_DISPLAY") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    }
    // QApplication keeps references to argc and argv for its whole life, so these must not be
    // locals on the stack.
    static int argc = 1;
    static char name[] = "QuarvelViewer";
    static char* argv[] = {name, nullptr};
    // Kept for the whole run: the toolkit's own clean-up at exit expects the
    // application object to outlive every font and image.
    new QApplication(argc, argv);
    // Starting the application object takes the locale from the environment on Unix. Setting the
    // numeric part back afterwards keeps the decimal point in printf and strtod; done earlier, it
    // would be overwritten.
    std::setlocale(LC_NUMERIC, "C");
}

namespace {

// Drawing coordinates are limited as on the original platform (27 bits), so
// that products of coordinates stay far inside 64 bits.
constexpr int64_t kCoordLimit = int64_t(1) << 27;
// Regions built row by row (ellipses, polygons) are refused above this many
// rows rather than exhausting memory.
constexpr int64_t kMaxRegionRows = 1 << 16;

// Both limits are included. Public calls check device coordinates with this after adding the
// origin, and before narrowing to int or multiplying.
bool InRange(int64_t v) {
    return v >= -kCoordLimit && v <= kCoordLimit;
}

// Division rounding towards minus infinity, where C++ rounds towards zero. -7 / 2 gives q = -3
// with a remainder and different signs, so the result is -4. Blit needs this so that source
// positions just left of zero come out as -1 and not as 0. The divisor must not be zero.
int64_t FloorDiv(int64_t num, int64_t den) {
    int64_t q = num / den;
    if ((num % den != 0) && ((num < 0) != (den < 0))) {
        --q;
    }
    return q;
}

// ---------------------------------------------------------------------------
// Objects and handles

enum class Kind : uint8_t { Pen, Brush, Font, Bitmap, Region, DC };

// `kind` is the tag Lookup checks before it casts down, so each derived type must pass its own
// value. Objects with `stock` set survive DeleteObject, and a stock bitmap may be selected into
// several contexts at once.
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
    // The pixel size asked of Qt. Realize keeps `cell` equal to `ascent` plus `descent` whichever
    // way the height was given.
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
    // Null until Realize first needs the font, then kept as long as the object. `lf` must not
    // change after that, or the cached metrics would no longer match it.
    std::shared_ptr<FontReal> real;
};

struct DcObj;

struct BitmapObj : GdiObject {
    BitmapObj() : GdiObject(Kind::Bitmap) {}
    int width = 0;
    int height = 0;
    int bpp = 1;
    QImage img; // null when width or height is 0
    // The context that has this bitmap selected, or null. It is a plain pointer, so SelectObject,
    // RestoreDC and DeleteDC clear it whenever the selection ends. Stock bitmaps leave it null.
    DcObj* owner = nullptr;
};

struct RegionObj : GdiObject {
    RegionObj() : GdiObject(Kind::Region) {}
    QRegion rgn;
};

// Everything SaveDC and RestoreDC copy as one value. Each selected object is held twice: the
// shared pointer keeps it alive for drawing, the handle next to it is what SelectObject returns as
// the previous object. The two must be changed together.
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
    // Added to logical coordinates to get device coordinates; `pos` is kept in logical ones.
    POINT org;
    // False means that the whole bitmap may be drawn on. True with an empty region means that
    // nothing may.
    bool hasClip = false;
    QRegion clip; // device coordinates
};

// The drawable area of a context: its clip region within its bitmap, in
// device coordinates, as a box plus, when not a single rectangle, bands.
struct ClipArea {
    // Compared with DcObj::clipVersion. That one starts at 1 and this at 0, so the first AreaOf
    // call computes the area.
    uint64_t version = 0;
    bool empty = true;
    // The box of an empty area ends before it starts, so loops running from y0 to y1 do nothing
    // even where `empty` is not tested.
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1; // inclusive bounding box
    bool simple = true;
    struct Band {
        int y0;
        int y1;
        std::vector<std::pair<int, int>> xs; // inclusive column ranges
    };
    std::vector<Band> bands;

    // Needs bands sorted from top to bottom without overlap. The search finds the first band that
    // starts below y, and the one before it is the only candidate. With bands 0-4 and 10-12, y = 7
    // steps back to the first band, whose end at 4 rules it out.
    const Band* BandAt(int64_t y) const {
        auto it = std::upper_bound(bands.begin(), bands.end(), y,
                                   [](int64_t v, const Band& b) { return v < b.y0; });
        if (it == bands.begin()) {
            return nullptr;
        }
        --it;
        return y <= it->y1 ? &*it : nullptr;
    }

    // Takes 64-bit coordinates so that callers can test points before narrowing them. The box is
    // tested first, and for a single rectangle that already settles it.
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
        // After this cut both ends lie within the box and therefore fit an int, which the casts
        // below depend on. The parts are reported from left to right and do not overlap.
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
    // States saved by SaveDC; level n is stored at index n - 1.
    std::vector<DcState> saved;
    int dpi = 96;
    uint64_t clipVersion = 1;
    ClipArea area;
};

class HandleTable {
public:
    // A freed slot is used again before the table grows. Remove has already raised that slot's
    // generation, so the new handle differs from the stale one that named the same slot.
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

    // Returns a shared reference taken under the lock, so the object stays alive for the caller
    // even if another thread removes its handle right after. Null, stale and made-up handles give
    // null.
    std::shared_ptr<GdiObject> Get(const void* handle) {
        size_t index;
        uint32_t generation;
        if (!Decode(handle, index, generation)) {
            return nullptr;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        // A handle carries only the low bits of the generation, so the slot's counter is masked
        // before the two are compared.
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
        // Declared before the lock and so destroyed after it. The object's destructor, which may
        // free a large image, then runs without holding up the table.
        std::shared_ptr<GdiObject> doomed; // released outside the lock
        std::lock_guard<std::mutex> lock(mutex_);
        if (index >= slots_.size() || (slots_[index].generation & kGenMask) != generation ||
            !slots_[index].object) {
            return false;
        }
        doomed = std::move(slots_[index].object);
        // This one step makes every existing copy of the handle stale before the slot is offered
        // for reuse.
        ++slots_[index].generation;
        free_.push_back(index);
        return true;
    }

private:
    static constexpr int kGenBits = 20;
    static constexpr uint32_t kGenMask = (1u << kGenBits) - 1;

    static HGDIOBJ Encode(size_t index, uint32_t generation) {
        // The index is stored plus one, so that no valid handle is null or falls below 2^20. Slot
        // 0 with generation 0 becomes 0x100000, slot 2 with generation 1 becomes 0x300001.
        const uintptr_t v = (static_cast<uintptr_t>(index + 1) << kGenBits) |
                            static_cast<uintptr_t>(generation & kGenMask);
        return reinterpret_cast<HGDIOBJ>(v);
    }
    static bool Decode(const void* handle, size_t& index, uint32_t& generation) {
        const uintptr_t v = reinterpret_cast<uintptr_t>(handle);
        // Null and small integers have no slot part. Without this test the subtraction below would
        // wrap to a huge index.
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
    // Colour tables for 1, 4 and 8 bits per pixel, filled by CreateGlobals and not changed
    // afterwards, so that they can be read without a lock.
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
Globals& G() {
    // The language makes the first call thread-safe, but CreateGlobals must not come back here
    // while it runs, as the pointer is still being initialised.
    static Globals* globals = CreateGlobals();
    return *globals;
}

// The one way from a handle to a typed object. The kind is checked before the static cast, so a
// brush handle passed as a pen gives null and not a misread object.
template <class T> std::shared_ptr<T> Lookup(const void* handle, Kind kind) {
    std::shared_ptr<GdiObject> obj = G().table.Get(handle);
    if (!obj || obj->kind != kind) {
        return nullptr;
    }
    return std::static_pointer_cast<T>(obj);
}

std::shared_ptr<DcObj> LookupDc(HDC dc) {
    return Lookup<DcObj>(dc, Kind::DC);
}
std::shared_ptr<RegionObj> LookupRgn(HRGN rgn) {
    return Lookup<RegionObj>(rgn, Kind::Region);
}
std::shared_ptr<BrushObj> LookupBrush(HBRUSH brush) {
    return Lookup<BrushObj>(brush, Kind::Brush);
}
std::shared_ptr<BitmapObj> LookupBitmap(HBITMAP bmp) {
    return Lookup<BitmapObj>(bmp, Kind::Bitmap);
}

// ---------------------------------------------------------------------------
// Palettes and colours

std::vector<QRgb> MakeVga16() {
    // Written as 0xRRGGBB, the order QRgb uses, and not as a COLORREF, which has red in the low
    // byte. The top byte is added as opaque alpha.
    static const uint32_t colours[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                         0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                         0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    std::vector<QRgb> p;
    for (uint32_t c : colours) {
        p.push_back(0xFF000000u | c);
    }
    return p;
}

// 256 colours arranged so that index i and 255 - i are complementary, which
// keeps XOR drawing on 8-bit bitmaps meaningful: 10 fixed colours at each
// end, grey steps, and a 6 x 6 x 6 colour cube in the middle.
std::vector<QRgb> Make256() {
    static const uint32_t low[10] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080,
                                     0x800080, 0x008080, 0xC0C0C0, 0x808080, 0xA6CAF0};
    std::vector<QRgb> p(256, 0xFF000000u);
    for (int i = 0; i < 10; ++i) {
        p[static_cast<size_t>(i)] = 0xFF000000u | low[i];
        // For example index 1 is 800000 and index 254 its inverse, 7FFFFF.
        p[static_cast<size_t>(255 - i)] = 0xFF000000u | (~low[i] & 0xFFFFFF);
    }
    for (int i = 10; i < 20; ++i) {
        // The ramp runs from 11 at index 10 to 110 at index 19. The mirrored entries get 255 minus
        // that: 244 at index 245 down to 145 at index 236.
        const uint32_t v = static_cast<uint32_t>((i - 9) * 11);
        p[static_cast<size_t>(i)] = 0xFF000000u | (v << 16) | (v << 8) | v;
        const uint32_t w = 255 - v;
        p[static_cast<size_t>(255 - i)] = 0xFF000000u | (w << 16) | (w << 8) | w;
    }
    for (int r = 0; r < 6; ++r) {
        for (int g = 0; g < 6; ++g) {
            for (int b = 0; b < 6; ++b) {
                const uint32_t rv = static_cast<uint32_t>(r * 51);
                const uint32_t gv = static_cast<uint32_t>(g * 51);
                const uint32_t bv = static_cast<uint32_t>(b * 51);
                // The cube fills 20 to 235. Entry 20 + k faces 235 - k, which is the cube colour
                // with 5 - r, 5 - g and 5 - b; since 51 * 5 is 255, the pair is complementary here
                // as well.
                p[static_cast<size_t>(20 + 36 * r + 6 * g + b)] =
                    0xFF000000u | (rv << 16) | (gv << 8) | bv;
            }
        }
    }
    return p;
}

// Null means that the depth stores colours directly. Callers with 1, 4 or 8 may use the result
// without a test.
const std::vector<QRgb>* PaletteFor(int bpp) {
    switch (bpp) {
    case 1:
        return &G().mono;
    case 4:
        return &G().vga16;
    case 8:
        return &G().pal256;
    default:
        return nullptr;
    }
}

// Compares squared distances; bestDist below zero means that nothing was compared yet. Against
// black and white, the grey 0x808080 is 3 * 128 * 128 from black and 3 * 127 * 127 from white, so
// white wins. Where a palette holds a colour twice, the later index is returned: in the 256-colour
// table pure black gives 20, not 0.
uint32_t NearestIndex(const std::vector<QRgb>& palette, COLORREF c) {
    const int r = GetRValue(c);
    const int g = GetGValue(c);
    const int b = GetBValue(c);
    uint32_t best = 0;
    long bestDist = -1;
    for (size_t i = 0; i < palette.size(); ++i) {
        const int dr = qRed(palette[i]) - r;
        const int dg = qGreen(palette[i]) - g;
        const int db = qBlue(palette[i]) - b;
        const long d =
            static_cast<long>(dr) * dr + static_cast<long>(dg) * dg + static_cast<long>(db) * db;
        // On a tie the later entry wins (for black and white: white).
        if (bestDist < 0 || d <= bestDist) {
            best = static_cast<uint32_t>(i);
            bestDist = d;
        }
    }
    return best;
}

// The bits of a pixel value that carry colour. Raster operations work with complements, which set
// all 32 bits, and are cut to this. At 32 bits per pixel the top byte does not count.
uint32_t MaskFor(int bpp) {
    switch (bpp) {
    case 1:
        return 0x1;
    case 4:
        return 0xF;
    case 8:
        return 0xFF;
    case 15:
        return 0x7FFF;
    case 16:
        return 0xFFFF;
    default:
        return 0xFFFFFF;
    }
}

// Converts a COLORREF, with red in the low byte, into the value Surface stores. Depths of 15 and
// 16 drop the low bits: RGB(255, 128, 0) at 16 is 31 << 11 plus 32 << 5, or 0xFC00. Direct depths
// put red on top, so RGB(1, 2, 3) becomes 0x010203.
uint32_t ToDevice(int bpp, COLORREF c) {
    const uint32_t r = GetRValue(c);
    const uint32_t g = GetGValue(c);
    const uint32_t b = GetBValue(c);
    switch (bpp) {
    case 1:
    case 4:
    case 8:
        return NearestIndex(*PaletteFor(bpp), c);
    case 15:
        return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    case 16:
        return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    default:
        return (r << 16) | (g << 8) | b;
    }
}

// The way back from ToDevice. Going there and back need not give the same colour, because the
// stored value may be coarser.
COLORREF FromDevice(int bpp, uint32_t v) {
    switch (bpp) {
    case 1:
    case 4:
    case 8: {
        const std::vector<QRgb>& p = *PaletteFor(bpp);
        // An index beyond the table is read as the last entry instead of past the end.
        const QRgb q = p[std::min<size_t>(v, p.size() - 1)];
        return RGB(static_cast<BYTE>(qRed(q)), static_cast<BYTE>(qGreen(q)),
                   static_cast<BYTE>(qBlue(q)));
    }
    case 15: {
        const uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
        // The top bits are repeated at the bottom so that the range is filled: 31 gives 248 | 7 =
        // 255 and 0 stays 0, while a plain shift would stop at 248.
        return RGB(static_cast<BYTE>((r << 3) | (r >> 2)), static_cast<BYTE>((g << 3) | (g >> 2)),
                   static_cast<BYTE>((b << 3) | (b >> 2)));
    }
    case 16: {
        const uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
        return RGB(static_cast<BYTE>((r << 3) | (r >> 2)), static_cast<BYTE>((g << 2) | (g >> 4)),
                   static_cast<BYTE>((b << 3) | (b >> 2)));
    }
    default:
        return RGB(static_cast<BYTE>((v >> 16) & 0xFF), static_cast<BYTE>((v >> 8) & 0xFF),
                   static_cast<BYTE>(v & 0xFF));
    }
}

// The code minus one is a truth table, one bit for each combination of pen and destination.
// R2_COPYPEN is 13, so t = 12 sets the two terms with p and the result is p. R2_XORPEN is 7, so t
// = 6 leaves p & ~d and ~p & d, an exclusive or. The code must lie between 1 and 16, which SetROP2
// ensures.
uint32_t Rop2(int rop, uint32_t p, uint32_t d, uint32_t mask) {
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

// `table` has one bit for each combination, its index made of pattern (4), source (2) and
// destination (1). SRCCOPY has 0xCC, with bits 2, 3, 6 and 7 set: just the indices with the source
// bit, so the terms add up to s. All bits of a pixel are computed at once.
uint32_t Rop3(uint32_t table, uint32_t p, uint32_t s, uint32_t d, uint32_t mask) {
    uint32_t r = 0;
    for (uint32_t idx = 0; idx < 8; ++idx) {
        if ((table >> idx) & 1) {
            r |= ((idx & 4) ? p : ~p) & ((idx & 2) ? s : ~s) & ((idx & 1) ? d : ~d);
        }
    }
    return r & mask;
}

// ---------------------------------------------------------------------------
// Pixel storage

QImage::Format QtFormatFor(int bpp) {
    switch (bpp) {
    case 1:
        return QImage::Format_Mono;
    // Four-bit pixels are stored one to a byte, like eight-bit ones. Code that copies raw rows
    // from or to callers has to pack or unpack them.
    case 4:
    case 8:
        return QImage::Format_Indexed8;
    case 15:
        return QImage::Format_RGB555;
    case 16:
        return QImage::Format_RGB16;
    case 24:
        // Blue comes first in memory, which is the order Surface::Get and Put assume for their
        // three bytes.
        return QImage::Format_BGR888;
    default:
        return QImage::Format_RGB32;
    }
}

// Depths that are not supported, zero included, become 32 rather than an error.
int NormalizeBpp(UINT bpp) {
    switch (bpp) {
    case 1:
    case 4:
    case 8:
    case 15:
    case 16:
    case 24:
    case 32:
        return static_cast<int>(bpp);
    default:
        return 32;
    }
}

// A plain view of a bitmap's pixels for one operation. It owns nothing, so the image must outlive
// it and must not be detached or replaced while it is in use. A bitmap without pixels gives null
// bits and a size of zero.
struct Surface {
    uchar* bits = nullptr;
    qsizetype bpl = 0;
    int w = 0;
    int h = 0;
    int bpp = 32;
    uint32_t mask = 0xFFFFFF;

    // No bounds are checked here or in Put; callers pass coordinates that went through a ClipArea
    // or were compared with w and h.
    uint32_t Get(int64_t x, int64_t y) const {
        const uchar* row = bits + y * bpl;
        switch (bpp) {
        case 1:
            // The leftmost pixel is the highest bit. For x = 10 this takes byte 1 and shifts by 5.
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
            // The unused fourth byte is kept at 0xFF, as the RGB32 format expects; Get removes it
            // again.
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
        // Plain copies at 32 bits fill whole words at once. Other depths and raster operations go
        // pixel by pixel, since a raster operation must read each old value.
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

// bits() detaches the image if its data is shared with a copy, so the pointer has to be taken from
// the bitmap's own image, and anew for each operation.
Surface SurfaceOf(BitmapObj& bmp) {
    Surface s;
    s.bpp = bmp.bpp;
    s.mask = MaskFor(bmp.bpp);
    if (bmp.img.isNull()) {
        return s;
    }
    s.bits = bmp.img.bits();
    s.bpl = bmp.img.bytesPerLine();
    s.w = bmp.img.width();
    s.h = bmp.img.height();
    return s;
}

// Null is returned only when the pixels cannot be allocated. A width or height of zero or less
// gives a valid bitmap without an image, which SurfaceOf and AreaOf know how to treat.
std::shared_ptr<BitmapObj> NewBitmap(int width, int height, int bpp) {
    auto bmp = std::make_shared<BitmapObj>();
    bmp->width = std::max(0, width);
    bmp->height = std::max(0, height);
    bmp->bpp = bpp;
    if (bmp->width > 0 && bmp->height > 0) {
        QImage img(bmp->width, bmp->height, QtFormatFor(bpp));
        if (img.isNull()) {
            return nullptr;
        }
        if (const std::vector<QRgb>* p = PaletteFor(bpp)) {
            img.setColorTable(QList<QRgb>(p->begin(), p->end()));
        }
        // 3780 dots per metre is 96 dots per inch (96 / 0.0254, rounded), the same as the default
        // of a context.
        img.setDotsPerMeterX(3780);
        img.setDotsPerMeterY(3780);
        bmp->img = std::move(img);
        Surface s = SurfaceOf(*bmp);
        // A fresh bitmap is white. The value goes through ToDevice because white is an index in
        // palette depths, 1 for a monochrome bitmap. CopyBitmapAs relies on this for the part it
        // does not cover.
        const uint32_t white = ToDevice(bpp, 0xFFFFFF);
        for (int y = 0; y < s.h; ++y) {
            s.Run(y, 0, s.w - 1, white, R2_COPYPEN);
        }
    }
    return bmp;
}

Globals* CreateGlobals() {
    // Runs while the static in G() is still being initialised. Everything here must go through
    // `g`; a helper that calls G(), such as PaletteFor or NewBitmap, would enter the same
    // initialisation again.
    auto* g = new Globals;
    g->mono = {0xFF000000u, 0xFFFFFFFFu};
    g->vga16 = MakeVga16();
    g->pal256 = Make256();
    auto addPen = [g](int index, int style, COLORREF c) {
        auto p = std::make_shared<PenObj>();
        p->lp.lopnStyle = static_cast<UINT>(style);
        p->lp.lopnWidth = POINT(1, 0);
        p->lp.lopnColor = c;
        p->stock = true;
        // Only the handle is kept in the array; the table holds the object. Entries that are never
        // filled stay null, and GetStockObject returns them as such.
        g->stock[static_cast<size_t>(index)] = g->table.Add(p);
    };
    auto addBrush = [g](int index, UINT style, COLORREF c) {
        auto b = std::make_shared<BrushObj>();
        b->lb.lbStyle = style;
        b->lb.lbColor = c;
        b->stock = true;
        g->stock[static_cast<size_t>(index)] = g->table.Add(b);
    };
    auto addFont = [g](int index, int height, int weight, const char* face) {
        auto f = std::make_shared<FontObj>();
        f->lf.lfHeight = height;
        f->lf.lfWeight = weight;
        f->lf.lfCharSet = DEFAULT_CHARSET;
        std::strncpy(f->lf.lfFaceName, face, LF_FACESIZE - 1);
        f->stock = true;
        g->stock[static_cast<size_t>(index)] = g->table.Add(f);
    };
    addBrush(WHITE_BRUSH, BS_SOLID, 0xFFFFFF);
    addBrush(LTGRAY_BRUSH, BS_SOLID, 0xC0C0C0);
    addBrush(GRAY_BRUSH, BS_SOLID, 0x808080);
    addBrush(DKGRAY_BRUSH, BS_SOLID, 0x404040);
    addBrush(BLACK_BRUSH, BS_SOLID, 0x000000);
    addBrush(NULL_BRUSH, BS_NULL, 0);
    addPen(WHITE_PEN, PS_SOLID, 0xFFFFFF);
    addPen(BLACK_PEN, PS_SOLID, 0x000000);
    addPen(NULL_PEN, PS_NULL, 0);
    // The sign matters to Realize: 16 asks for a cell 16 pixels high, -11 for an em size of 11
    // pixels.
    addFont(SYSTEM_FONT, 16, FW_BOLD, "System");
    addFont(DEFAULT_GUI_FONT, -11, FW_NORMAL, "MS Shell Dlg");
    // The 1 x 1 monochrome bitmap of a fresh memory context.
    auto mono = std::make_shared<BitmapObj>();
    mono->width = 1;
    mono->height = 1;
    mono->bpp = 1;
    // Made by hand instead of through NewBitmap, which looks up its palette through G().
    mono->img = QImage(1, 1, QImage::Format_Mono);
    mono->img.setColorTable(QList<QRgb>(g->mono.begin(), g->mono.end()));
    mono->img.fill(0u);
    mono->stock = true;
    g->stockBitmap = g->table.Add(mono);
    return g;
}

// ---------------------------------------------------------------------------
// Contexts

void SetBitmapOf(DcState& st, const std::shared_ptr<BitmapObj>& bmp, HGDIOBJ handle) {
    // Sets only the pair of pointer and handle. Callers look after `owner` and the clip version
    // themselves.
    st.bitmap = bmp;
    st.bitmapH = handle;
}

// The area is computed once and kept until the clip version moves. Drawing many small primitives
// then costs one comparison each instead of a region intersection. The reference points into the
// context and changes with the next rebuild.
const ClipArea& AreaOf(DcObj& dc) {
    if (dc.area.version == dc.clipVersion) {
        return dc.area;
    }
    ClipArea a;
    a.version = dc.clipVersion;
    const BitmapObj* bmp = dc.st.bitmap.get();
    const int w = (bmp != nullptr && !bmp->img.isNull()) ? bmp->img.width() : 0;
    const int h = (bmp != nullptr && !bmp->img.isNull()) ? bmp->img.height() : 0;
    if (w > 0 && h > 0) {
        // The clip is always cut to the bitmap, so a pixel that passes Visible or Runs lies within
        // the storage. This is what lets Surface go without bounds checks.
        const QRegion r =
            dc.st.hasClip ? dc.st.clip.intersected(QRect(0, 0, w, h)) : QRegion(0, 0, w, h);
        if (!r.isEmpty()) {
            a.empty = false;
            const QRect box = r.boundingRect();
            a.x0 = box.left();
            a.y0 = box.top();
            a.x1 = box.right();
            a.y1 = box.bottom();
            a.simple = r.rectCount() == 1;
            if (!a.simple) {
                // QRegion lists its rectangles from top to bottom and, within one band, from left
                // to right with equal top and bottom. Rectangles that share both therefore join
                // the current band, and the bands come out sorted as BandAt needs.
                for (const QRect& rc : r) {
                    if (a.bands.empty() || a.bands.back().y0 != rc.top() ||
                        a.bands.back().y1 != rc.bottom()) {
                        a.bands.push_back({rc.top(), rc.bottom(), {}});
                    }
                    a.bands.back().xs.emplace_back(rc.left(), rc.right());
                }
            }
        }
    }
    dc.area = std::move(a);
    return dc.area;
}

// To be called after any change to the clip or to the selected bitmap; without it AreaOf keeps
// returning the old area, which may be larger than the new bitmap.
void ClipChanged(DcObj& dc) {
    ++dc.clipVersion;
}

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

    // The pattern is an 8 x 8 tile fixed to device coordinates and not to the shape, so
    // neighbouring fills join without a seam. At x = 10, y = 2 both remainders are 2 and
    // HS_FDIAGONAL is on.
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

// Colours are converted once per primitive, as the palette search would be far too slow for each
// pixel. The background colour and mode of the context decide how gaps of a dashed line look.
PenInk PenOf(const DcObj& dc, int bpp) {
    PenInk ink;
    const LOGPEN& lp = dc.st.pen->lp;
    ink.style = static_cast<int>(lp.lopnStyle & 0xF);
    ink.none = ink.style == PS_NULL;
    // Wider pens than any device needs are drawn at this width, which keeps
    // the arithmetic of wide lines and outlines small.
    ink.width = std::clamp(static_cast<int>(lp.lopnWidth.x), 1, 1 << 16);
    ink.fg = ToDevice(bpp, lp.lopnColor);
    ink.bg = ToDevice(bpp, dc.st.bkColor);
    ink.opaqueGaps = dc.st.bkMode == OPAQUE;
    ink.rop = dc.st.rop2;
    return ink;
}

// Takes the brush separately from the context, so that FillRect and FillRgn can use one that is
// not selected. Gaps in a hatch still come from the context's background colour and mode.
BrushInk InkOf(const LOGBRUSH& lb, const DcObj& dc, int bpp) {
    BrushInk ink;
    ink.none = lb.lbStyle == BS_NULL;
    ink.hatched = lb.lbStyle == BS_HATCHED;
    ink.hatch = static_cast<int>(lb.lbHatch);
    ink.fg = ToDevice(bpp, lb.lbColor);
    ink.bg = ToDevice(bpp, dc.st.bkColor);
    ink.opaqueBg = dc.st.bkMode == OPAQUE;
    return ink;
}

// Both ends are included, and a reversed range draws nothing, which callers use for empty rows.
// Hatched brushes are decided per pixel: in transparent mode the gaps keep what was there.
void FillRun(Surface& s, const ClipArea& area, int64_t y, int64_t a, int64_t b,
             const BrushInk& brush, int rop) {
    if (brush.none || a > b) {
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

void PenRun(Surface& s, const ClipArea& area, int64_t y, int64_t a, int64_t b, uint32_t v,
            int rop) {
    if (a > b) {
        return;
    }
    area.Runs(y, a, b, [&](int xa, int xb) { s.Run(y, xa, xb, v, rop); });
}

// On/off runs of the one-pixel dash styles.
bool StyleOn(int style, int64_t k) {
    // The lengths alternate between on and off, starting with on.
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
    // For PS_DASH the period is 24. With k = 20 the first run takes off 18 and leaves 2, which
    // falls in the second run, so the pixel is off. k must not be negative.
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
    // A segment without length draws nothing, not even one pixel, as its only point is the end
    // point.
    if (line.steps == 0) {
        return;
    }
    // The count moves on even when nothing can be seen, so the pattern of later segments does not
    // depend on the clip.
    if (pen.none || area.empty) {
        styleCount += line.steps;
        return;
    }
    int thickness = 1;
    if (pen.width > 1) {
        // A wide line is drawn as a short bar across the main direction at each step, so a slanted
        // line needs a longer bar to look equally wide. With 100 steps both ways the length is
        // about 141.4, and a width of 10 gives a bar of 14.
        const double len = std::hypot(static_cast<double>(line.dx), static_cast<double>(line.dy));
        thickness = std::max(1, static_cast<int>(std::lround(pen.width * len / line.steps)));
    }
    // An even bar has its extra pixel on the upper or left side: 4 covers -2 to 1, while 3 covers
    // -1 to 1.
    const int lo = -(thickness / 2);
    const int hi = (thickness - 1) / 2;
    // Only lines one pixel wide are dashed; wider ones with a dash style are drawn solid.
    const bool dashed = pen.width <= 1 && IsDashStyle(pen.style);
    int64_t first;
    int64_t last;
    // Only the steps within the clip box along the main direction are walked, so a line far longer
    // than the bitmap costs no more than its visible part.
    if (line.xMajor) {
        line.StepRange(area.x0, area.x1, first, last);
    } else {
        line.StepRange(area.y0, area.y1, first, last);
    }
    for (int64_t i = first; i <= last; ++i) {
        uint32_t v = pen.fg;
        if (dashed && !StyleOn(pen.style, styleCount + i)) {
            if (!pen.opaqueGaps) {
                continue;
            }
            v = pen.bg;
        }
        int64_t x;
        int64_t y;
        line.At(i, x, y);
        if (thickness == 1) {
            if (area.Visible(x, y)) {
                s.Run(y, x, x, v, pen.rop);
            }
        } else if (line.xMajor) {
            // The bar is cut to the clip box before the loop, as its height may reach tens of
            // thousands of rows.
            const int64_t from = std::max<int64_t>(y + lo, area.y0);
            const int64_t to = std::min<int64_t>(y + hi, area.y1);
            for (int64_t py = from; py <= to; ++py) {
                if (area.Visible(x, py)) {
                    s.Run(py, x, x, v, pen.rop);
                }
            }
        } else {
            PenRun(s, area, y, x + lo, x + hi, v, pen.rop);
        }
    }
    styleCount += line.steps;
}

// Holds a shared reference to the context, since `area` points into it; the context thus outlives
// the drawing call even if its handle is deleted meanwhile.
struct Target {
    std::shared_ptr<DcObj> dc;
    Surface s;
    const ClipArea* area = nullptr;
};

// Resolves a context for drawing; false for a bad handle.
bool Open(HDC handle, Target& t) {
    t.dc = LookupDc(handle);
    if (!t.dc) {
        return false;
    }
    // The bitmap can be used without a test: CreateCompatibleDC selects the stock bitmap, and
    // later selections only replace it. Surface and area belong together and are both out of date
    // once a bitmap or clip is selected.
    t.s = SurfaceOf(*t.dc->st.bitmap);
    t.area = &AreaOf(*t.dc);
    return true;
}

// The sum is made in 64 bits, so it cannot overflow. Callers check InRange afterwards, since the
// origin itself is not limited.
void ToDevicePoint(const DcObj& dc, int64_t& x, int64_t& y) {
    x += dc.st.org.x;
    y += dc.st.org.y;
}

// Rectangle and ellipse: outline with the pen, inside with the brush.
void DrawBox(Target& t, int64_t l, int64_t top, int64_t r, int64_t b, bool ellipse) {
    DcObj& dc = *t.dc;
    const ClipArea& area = *t.area;
    if (area.empty) {
        return;
    }
    const PenInk pen = PenOf(dc, t.s.bpp);
    const BrushInk brush = InkOf(dc.st.brush->lb, dc, t.s.bpp);
    const int rop = dc.st.rop2;
    // Rows are produced only for the visible part plus `margin`, so a huge shape costs no more
    // than the bitmap's height.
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
        // Without a pen the filled shape is one pixel smaller to the right and bottom, as on
        // Windows: a rectangle from 0 to 10 fills columns 0 to 8, since r - 2 is included.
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
    // The pen is centred on the box's edge. A width of 1 gives exactly l to r - 1; a width of 3
    // reaches one pixel further on each side. These four edges are included in the shape.
    int64_t ol = l + lo, ot = top + lo, orr = r - 1 + hi, ob = b - 1 + hi;
    // This style does not let the outline grow beyond the box; the whole width goes inwards.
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
    // The extra rows above and below the clip give the peeling w layers of neighbours to work
    // from, so that the outline near the clip's edge does not depend on where the shape was cut
    // off.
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
            // The inset ellipse may start at another row than the outer one, so rows are matched
            // by y. Rows it does not reach get left 1 and right 0, the mark for "no inside".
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
            // With an outline from 0 to 9 and a width of 2, the inside is 2 to 7 in both
            // directions. Rows above and below are all pen.
            const bool inside = y >= ot + w && y <= ob - w;
            inner.left[k] = inside ? ol + w : 1;
            inner.right[k] = inside ? orr - w : 0;
        }
    }
    for (int64_t i = 0; i < outer.Rows(); ++i) {
        const int64_t y = outer.top + i;
        // Margin rows were needed for the inner shape only and are not drawn.
        if (y < area.y0 || y > area.y1) {
            continue;
        }
        const size_t k = static_cast<size_t>(i);
        const int64_t L = outer.left[k], R = outer.right[k];
        const int64_t il = inner.left[k], ir = inner.right[k];
        if (L > R) {
            continue;
        }
        // Brush and pen parts of a row do not overlap: L to il - 1, il to ir, ir + 1 to R. Each
        // pixel is written once, which matters for operations such as exclusive or, where a second
        // write would undo the first.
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
        // The four sides run clockwise from the top left. Each leaves out its end point, where the
        // next begins, so corners are drawn once, and the shared count carries the dashes round
        // them.
        int64_t count = 0;
        DrawSegment(t.s, area, pen, ol, ot, orr, ot, count);
        DrawSegment(t.s, area, pen, orr, ot, orr, ob, count);
        DrawSegment(t.s, area, pen, orr, ob, ol, ob, count);
        DrawSegment(t.s, area, pen, ol, ob, ol, ot, count);
    }
}

// ---------------------------------------------------------------------------
// Fonts

QString ResolveFamily(const LOGFONTA& lf) {
    // One byte longer than the name field and zeroed, so the text ends even if all bytes of the
    // field are used.
    char face[LF_FACESIZE + 1] = {};
    std::memcpy(face, lf.lfFaceName, LF_FACESIZE);
    const QString name = QString::fromLatin1(face).trimmed();
    const QString key = name.toLower();
    static const char* const sans[] = {"",
                                       "arial",
                                       "helvetica",
                                       "ms sans serif",
                                       "microsoft sans serif",
                                       "ms shell dlg",
                                       "ms shell dlg 2",
                                       "tahoma",
                                       "segoe ui",
                                       "verdana",
                                       "system",
                                       "small fonts"};
    static const char* const serif[] = {"times new roman", "times", "ms serif", "georgia"};
    static const char* const mono[] = {"courier new", "courier",  "fixedsys",
                                       "terminal",    "consolas", "lucida console"};
    // The known names are compared before the installed fonts are asked, so these map to the
    // Liberation families even where a font of that name exists. Case and surrounding spaces do
    // not matter.
    for (const char* s : sans) {
        if (key == QLatin1String(s)) {
            return QStringLiteral("Liberation Sans");
        }
    }
    for (const char* s : serif) {
        if (key == QLatin1String(s)) {
            return QStringLiteral("Liberation Serif");
        }
    }
    for (const char* s : mono) {
        if (key == QLatin1String(s)) {
            return QStringLiteral("Liberation Mono");
        }
    }
    if (QFontDatabase::hasFamily(name)) {
        return name;
    }
    // For an unknown name the two low bits of the pitch decide; only a clear request for fixed
    // pitch gets the monospaced family.
    return (lf.lfPitchAndFamily & 3) == FIXED_PITCH ? QStringLiteral("Liberation Mono")
                                                    : QStringLiteral("Liberation Sans");
}

// Design ascent and descent of a face, per pixel of em size.
std::pair<double, double> DesignMetrics(const QFont& font) {
    Globals& g = G();
    // The size is not part of the key because the values are per em. A bold italic face gets a key
    // like "Liberation Sans/700i".
    const QString key = font.family() + QLatin1Char('/') + QString::number(font.weight()) +
                        (font.italic() ? QStringLiteral("i") : QString());
    // Held during the measuring too, so that each face is measured once and the map is not changed
    // while another thread searches it.
    std::lock_guard<std::mutex> lock(g.metricsMutex);
    auto it = g.metrics.find(key);
    if (it != g.metrics.end()) {
        return it->second;
    }
    QFont big(font);
    // Measured at a large size so that rounding to whole pixels or hints hardly counts, then
    // divided by that size.
    big.setPixelSize(2048);
    const QRawFont raw = QRawFont::fromFont(big);
    // Used when the face cannot be opened; Realize divides by the sum of both numbers, so it must
    // not be zero.
    std::pair<double, double> m(0.905, 0.212);
    if (raw.isValid() && raw.pixelSize() > 0 && raw.ascent() > 0) {
        m = {raw.ascent() / raw.pixelSize(), raw.descent() / raw.pixelSize()};
    }
    g.metrics.emplace(key, m);
    return m;
}

const FontReal& Realize(FontObj& f) {
    // The first use of a font does the work and later uses return the kept result, so drawing,
    // measuring and text metrics agree with each other.
    if (f.real) {
        return *f.real;
    }
    EnsureGuiToolkit();
    auto real = std::make_shared<FontReal>();
    const LOGFONTA& lf = f.lf;
    QFont font(ResolveFamily(lf));
    // Zero or less means "don't care" and becomes 400; other weights are held to the range 100 to
    // 900.
    font.setWeight(static_cast<QFont::Weight>(
        lf.lfWeight <= 0 ? 400 : std::clamp(static_cast<int>(lf.lfWeight), 100, 900)));
    font.setItalic(lf.lfItalic != 0);
    font.setUnderline(lf.lfUnderline != 0);
    font.setStrikeOut(lf.lfStrikeOut != 0);
    font.setKerning(false);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoSubpixelAntialias));
    // Only a size to make the font usable for DesignMetrics, which sets its own; the real one
    // follows below.
    font.setPixelSize(100);
    const std::pair<double, double> m = DesignMetrics(font);
    const double asc = m.first;
    const double desc = m.second;
    // Heights as the original platform reads them: negative is the em size,
    // positive the whole cell; both limited to something drawable.
    int64_t h = std::clamp<int64_t>(lf.lfHeight, -32768, 32768);
    // Height zero asks for a default, here an em size of 12.
    if (h == 0) {
        h = -12;
    }
    // With 0.905 and 0.212 as metrics, a height of 16 gives an em of 14 (16 / 1.117), an ascent of
    // 13 and a descent of 3. The descent is the remainder, so the two always add up to the height
    // asked for.
    if (h > 0) {
        real->cell = static_cast<int>(h);
        real->em =
            std::max(1, static_cast<int>(std::lround(static_cast<double>(h) / (asc + desc))));
        real->ascent = static_cast<int>(std::lround(static_cast<double>(h) * asc / (asc + desc)));
        real->descent = real->cell - real->ascent;
    } else {
        // For -11 and the same metrics the em is 11, the ascent 9.955 rounded up to 10, the
        // descent 2.332 rounded up to 3, and the cell 13. The small subtraction keeps a value that
        // is whole but for rounding error from being raised by one.
        real->em = static_cast<int>(-h);
        real->ascent = static_cast<int>(std::ceil(real->em * asc - 1e-6));
        real->descent = static_cast<int>(std::ceil(real->em * desc - 1e-6));
        real->cell = real->ascent + real->descent;
    }
    font.setPixelSize(real->em);
    const QFontMetricsF fm(font);
    real->externalLeading = std::max(0, static_cast<int>(std::lround(fm.leading())));
    real->aveWidth = std::max(1, static_cast<int>(std::lround(fm.averageCharWidth())));
    real->maxWidth = std::max(1, static_cast<int>(std::lround(fm.maxWidth())));
    real->face = QFontInfo(font).family();
    real->font = font;
    f.real = real;
    return *f.real;
}

// The bytes go through AnsiString to UTF-8 before Qt sees them, so the interpretation of
// characters above 127 lies there. Null text and lengths of zero or less give an empty string.
QString DecodeText(const char* text, int length) {
    if (text == nullptr || length <= 0) {
        return QString();
    }
    const std::string utf8 = AnsiString(text, static_cast<size_t>(length)).ToDisplayUtf8();
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// The sum is rounded once for the whole text, so widths of parts need not add up to the width of
// the whole. Kerning was turned off in Realize.
int TextWidthOf(const FontReal& real, const QString& text) {
    if (text.isEmpty()) {
        return 0;
    }
    const QFontMetricsF fm(real.font);
    return static_cast<int>(std::lround(fm.horizontalAdvance(text)));
}

void SinCos(int escapement, double& s, double& c) {
    // The angle is in tenths of a degree; adding a full turn after the remainder brings negative
    // angles into range, so -900 becomes 2700.
    const int e = ((escapement % 3600) + 3600) % 3600;
    // Quarter turns get exact values. std::cos of half pi is a tiny number rather than zero, which
    // could tip a rounding in the cell's corners.
    switch (e) {
    case 0:
        s = 0;
        c = 1;
        return;
    case 900:
        s = 1;
        c = 0;
        return;
    case 1800:
        s = 0;
        c = -1;
        return;
    case 2700:
        s = -1;
        c = 0;
        return;
    default: {
        const double a = e * std::numbers::pi / 1800.0;
        s = std::sin(a);
        c = std::cos(a);
    }
    }
}

// Text with its cell's top-left (or the alignment's reference point) at
// (x, y), device coordinates. clipRect, when given, further limits it.
void DrawTextAt(Target& t, int64_t x, int64_t y, const QString& text, const QRect* clipRect,
                bool fillCell) {
    DcObj& dc = *t.dc;
    const ClipArea& area = *t.area;
    const FontReal& real = Realize(*dc.st.font);
    const int w = TextWidthOf(real, text);
    const UINT align = dc.st.textAlign;
    double offX = 0;
    // TA_CENTER contains the bit of TA_RIGHT, so all its bits are compared, and before the single
    // bit is tested. TA_BASELINE and TA_BOTTOM below are related in the same way.
    if ((align & TA_CENTER) == TA_CENTER) {
        offX = -(w / 2);
    } else if (align & TA_RIGHT) {
        offX = -w;
    }
    double offY = 0;
    if ((align & TA_BASELINE) == TA_BASELINE) {
        offY = -real.ascent;
    } else if (align & TA_BOTTOM) {
        offY = -real.cell;
    }
    double sn;
    double cs;
    SinCos(dc.st.font->lf.lfEscapement, sn, cs);
    // Text frame (u along the baseline, v down the cell) to device pixels.
    auto map = [&](double u, double v, double& px, double& py) {
        // Positive angles turn counter-clockwise while y grows downwards. At 900 the sine is 1 and
        // the cosine 0, so u moves a point up and v moves it to the right.
        px = static_cast<double>(x) + u * cs + v * sn;
        py = static_cast<double>(y) - u * sn + v * cs;
    };
    int64_t cx0 = area.x0, cy0 = area.y0, cx1 = area.x1, cy1 = area.y1;
    if (clipRect != nullptr) {
        cx0 = std::max<int64_t>(cx0, clipRect->left());
        cy0 = std::max<int64_t>(cy0, clipRect->top());
        cx1 = std::min<int64_t>(cx1, clipRect->right());
        cy1 = std::min<int64_t>(cy1, clipRect->bottom());
    }
    if (area.empty || cx0 > cx1 || cy0 > cy1) {
        return;
    }
    // The rectangle is tested besides the clip area, not merged into it, so the context's clip
    // stays as it is.
    auto visible = [&](int64_t px, int64_t py) {
        return px >= cx0 && px <= cx1 && py >= cy0 && py <= cy1 && area.Visible(px, py);
    };
    double corners[4][2];
    map(offX, offY, corners[0][0], corners[0][1]);
    map(offX + w, offY, corners[1][0], corners[1][1]);
    map(offX + w, offY + real.cell, corners[2][0], corners[2][1]);
    map(offX, offY + real.cell, corners[3][0], corners[3][1]);
    // The cell is filled as a polygon, so that the background of rotated text turns with it. It
    // comes before the glyphs and writes the background colour directly, without the context's
    // raster operation.
    if (fillCell && w > 0) {
        std::vector<raster::Vertex> poly;
        for (const auto& c : corners) {
            poly.push_back({static_cast<int64_t>(std::llround(c[0])),
                            static_cast<int64_t>(std::llround(c[1]))});
        }
        const uint32_t bk = ToDevice(t.s.bpp, dc.st.bkColor);
        raster::PolygonSpans(poly, false, cy0, cy1, [&](int64_t py, int64_t a, int64_t b) {
            area.Runs(py, std::max(a, cx0), std::min(b, cx1),
                      [&](int xa, int xb) { t.s.Run(py, xa, xb, bk, R2_COPYPEN); });
        });
    }
    if (text.isEmpty()) {
        return;
    }
    // Glyphs are drawn black into a scratch image over the text's box (with
    // room for overhangs), then copied in the text colour where set.
    const double margin = real.em / 2.0 + 2.0;
    double bx0 = corners[0][0], bx1 = bx0, by0 = corners[0][1], by1 = by0;
    for (const auto& c : corners) {
        bx0 = std::min(bx0, c[0]);
        bx1 = std::max(bx1, c[0]);
        by0 = std::min(by0, c[1]);
        by1 = std::max(by1, c[1]);
    }
    // The scratch box is cut to the visible part, so its size is bounded by the bitmap, however
    // long the text or large the font.
    const int64_t ix0 = std::max<int64_t>(cx0, static_cast<int64_t>(std::floor(bx0 - margin)));
    const int64_t iy0 = std::max<int64_t>(cy0, static_cast<int64_t>(std::floor(by0 - margin)));
    const int64_t ix1 = std::min<int64_t>(cx1, static_cast<int64_t>(std::ceil(bx1 + margin)));
    const int64_t iy1 = std::min<int64_t>(cy1, static_cast<int64_t>(std::ceil(by1 + margin)));
    if (ix0 > ix1 || iy0 > iy1) {
        return;
    }
    QImage scratch(static_cast<int>(ix1 - ix0 + 1), static_cast<int>(iy1 - iy0 + 1),
                   QImage::Format_ARGB32_Premultiplied);
    if (scratch.isNull()) {
        return;
    }
    scratch.fill(0u);
    {
        // The inner block ends the painter before the image's rows are read below; the pixels are
        // complete only then.
        QPainter p(&scratch);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setRenderHint(QPainter::TextAntialiasing, false);
        p.setFont(real.font);
        p.setPen(QColor(0, 0, 0));
        QTransform tr;
        // The reference point is moved into the scratch image, then the axes are turned. Qt turns
        // clockwise for positive degrees, hence the sign, and the escapement is in tenths.
        tr.translate(static_cast<double>(x - ix0), static_cast<double>(y - iy0));
        tr.rotate(-static_cast<double>(((dc.st.font->lf.lfEscapement % 3600) + 3600) % 3600) /
                  10.0);
        p.setTransform(tr);
        // drawText expects the baseline, so the ascent is added to the top of the cell.
        p.drawText(QPointF(offX, offY + real.ascent), text);
    }
    const uint32_t ink = ToDevice(t.s.bpp, dc.st.textColor);
    for (int sy = 0; sy < scratch.height(); ++sy) {
        const QRgb* row = reinterpret_cast<const QRgb*>(scratch.constScanLine(sy));
        for (int sx = 0; sx < scratch.width(); ++sx) {
            // Each pixel is either set or left, with half coverage as the border, so no mixed
            // colours get into palette bitmaps.
            if (qAlpha(row[sx]) >= 128) {
                const int64_t px = ix0 + sx;
                const int64_t py = iy0 + sy;
                if (visible(px, py)) {
                    t.s.Put(px, py, ink);
                }
            }
        }
    }
    // Moves the current position along the baseline by the text's width, so a following call
    // continues there. Unrotated text moves x only.
    if (align & TA_UPDATECP) {
        dc.st.pos.x += static_cast<int>(std::lround(w * cs));
        dc.st.pos.y -= static_cast<int>(std::lround(w * sn));
    }
}

// ---------------------------------------------------------------------------
// Regions

QRegion RegionFromShape(const raster::RowShape& shape) {
    QList<QRect> rects;
    for (int64_t i = 0; i < shape.Rows(); ++i) {
        const size_t k = static_cast<size_t>(i);
        const int y = static_cast<int>(shape.top + i);
        if (shape.left[k] > shape.right[k]) {
            continue;
        }
        const int l = static_cast<int>(shape.left[k]);
        const int r = static_cast<int>(shape.right[k]);
        // Rows with the same extent grow one rectangle instead of adding new ones: rows 3 to 5,
        // all from 2 to 9, become a single rectangle. The test on the bottom row keeps rectangles
        // apart where an empty row lies between them.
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

// The classification that the region and clip calls return: nothing, one rectangle, or more than
// one.
int RegionType(const QRegion& r) {
    if (r.isEmpty()) {
        return NULLREGION;
    }
    return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Turns half-open edges in any order into a QRect with included edges: 10, 0, 2, 5 becomes columns
// 2 to 9 and rows 0 to 4. Coordinates beyond the limit are moved to it and not refused, and a box
// without width or height gives an empty rectangle.
QRect RectOf(int64_t l, int64_t t, int64_t r, int64_t b) {
    if (r < l) {
        std::swap(l, r);
    }
    if (b < t) {
        std::swap(t, b);
    }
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

// `ok` separates a refusal (out of range or too many rows) from a box without area, which is
// accepted and gives an empty region.
QRegion EllipseRegion(int64_t l, int64_t t, int64_t r, int64_t b, bool& ok) {
    if (r < l) {
        std::swap(l, r);
    }
    if (b < t) {
        std::swap(t, b);
    }
    ok = InRange(l) && InRange(r) && InRange(t) && InRange(b) && (b - t) <= kMaxRegionRows;
    if (!ok || r == l || b == t) {
        return QRegion();
    }
    return RegionFromShape(raster::EllipseShape(l, t, r - 1, b - 1, t, b - 1));
}

// Stands in for the clip of a context that has none, where a region operation needs something to
// start from.
QRegion DeviceArea(DcObj& dc) {
    const BitmapObj* bmp = dc.st.bitmap.get();
    if (bmp == nullptr || bmp->img.isNull()) {
        return QRegion();
    }
    return QRegion(0, 0, bmp->img.width(), bmp->img.height());
}

// The region is in device coordinates. The type returned describes the region itself, not what is
// left of it inside the bitmap; AreaOf does that cut later.
int SetClip(DcObj& dc, const QRegion& rgn) {
    dc.st.hasClip = true;
    dc.st.clip = rgn;
    ClipChanged(dc);
    return RegionType(rgn);
}

// ---------------------------------------------------------------------------
// Block transfers

bool RopUsesSource(uint32_t t) {
    // Compares the table entries that differ only in the source bit, which are two places apart;
    // 0x33 keeps those with the bit off. For 0xCC they differ, so the source counts. For 0xF0,
    // PATCOPY, they are equal and no source is needed.
    return ((t >> 2) ^ t) & 0x33;
}
bool RopUsesPattern(uint32_t t) {
    // The same for the pattern bit, whose entries are four places apart. 0xF0 differs between
    // them, while 0x55, DSTINVERT, does not.
    return ((t >> 4) ^ t) & 0x0F;
}

bool Blit(HDC destH, int64_t x, int64_t y, int64_t w, int64_t h, HDC srcH, int64_t sx, int64_t sy,
          int64_t sw, int64_t sh, DWORD rop) {
    Target t;
    if (!Open(destH, t)) {
        return false;
    }
    // The truth table for Rop3 is the third byte of the operation code. What it depends on decides
    // whether a source context is needed at all; PatBlt passes none.
    const uint32_t table = (rop >> 16) & 0xFF;
    const bool useSrc = RopUsesSource(table);
    std::shared_ptr<DcObj> src;
    if (useSrc) {
        src = LookupDc(srcH);
        if (!src) {
            return false;
        }
    }
    ToDevicePoint(*t.dc, x, y);
    if (!InRange(x) || !InRange(y) || !InRange(w) || !InRange(h) || !InRange(sx) || !InRange(sy) ||
        !InRange(sw) || !InRange(sh)) {
        return false;
    }
    // An empty target is a success without drawing. It also keeps zero out of the divisions below.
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
        // Passing 0, 0 yields the source's origin, which is then added to the start point; widths
        // are not affected.
        int64_t ox = 0;
        int64_t oy = 0;
        ToDevicePoint(*src, ox, oy);
        sx += ox;
        sy += oy;
        BitmapObj& sb = *src->st.bitmap;
        if (sb.img.isNull()) {
            return true;
        }
        srcBk = src->st.bkColor;
        // With source and destination in one bitmap, a scroll would read pixels it has just
        // written. A snapshot of the whole image avoids this for every direction and for
        // stretching.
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
    const BrushInk brush = InkOf(t.dc->st.brush->lb, *t.dc, ds.bpp);
    const bool usePat = RopUsesPattern(table);
    const uint32_t srcBkDev = useSrc ? ToDevice(ss.bpp, srcBk) : 0;
    const uint32_t destText = ToDevice(ds.bpp, t.dc->st.textColor);
    const uint32_t destBk = ToDevice(ds.bpp, t.dc->st.bkColor);
    std::unordered_map<uint32_t, uint32_t> memo;
    // Turns a source pixel into a destination value. Monochrome sources take the destination's
    // colours, 1 the background and 0 the text colour. Colour to monochrome gives 1 where the
    // pixel equals the source context's background colour and 0 elsewhere, which is how masks are
    // made. Other depths go through COLORREF.
    auto convert = [&](uint32_t v) -> uint32_t {
        if (ss.bpp == 1 && ds.bpp == 1) {
            return v;
        }
        if (ss.bpp == 1) {
            return v ? destBk : destText;
        }
        if (ds.bpp == 1) {
            return v == srcBkDev ? 1u : 0u;
        }
        if (ss.bpp == ds.bpp) {
            return v;
        }
        // Finding the nearest palette entry compares up to 256 colours, so each different source
        // value is converted once and remembered.
        auto it = memo.find(v);
        if (it != memo.end()) {
            return it->second;
        }
        const uint32_t d = ToDevice(ds.bpp, FromDevice(ss.bpp, v));
        memo.emplace(v, d);
        return d;
    };
    // A negative width or height mirrors. With x = 10 and w = -5 the columns are 5 to 9; both ends
    // are included here.
    const int64_t dxa = std::min(x, x + w), dxb = std::max(x, x + w) - 1;
    const int64_t dya = std::min(y, y + h), dyb = std::max(y, y + h) - 1;
    // Rows can be copied as bytes only if nothing needs converting, scaling or mirroring and the
    // pixels fill whole bytes.
    const bool plainCopy = table == 0xCC && useSrc && ss.bpp == ds.bpp && sw == w && sh == h &&
                           w > 0 && h > 0 && ds.bpp >= 8;
    for (int64_t py = std::max<int64_t>(dya, area.y0); py <= std::min<int64_t>(dyb, area.y1);
         ++py) {
        // Takes the source row under the middle of the destination row. Shrinking 10 rows to 5
        // reads rows 1, 3, 5, 7 and 9. With a negative height both numerator and divisor are
        // negative, and the rows come out in reverse.
        const int64_t srow = useSrc ? sy + FloorDiv((2 * (py - y) + 1) * sh, 2 * h) : 0;
        if (useSrc && (srow < 0 || srow >= ss.h)) {
            continue;
        }
        area.Runs(py, dxa, dxb, [&](int xa, int xb) {
            if (plainCopy) {
                int64_t a = xa;
                int64_t b = xb;
                // Cuts the run to the columns the source has, so the byte copy does not read
                // outside its rows.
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
            for (int64_t px = xa; px <= xb; ++px) {
                uint32_t s = 0;
                if (useSrc) {
                    const int64_t scol = sx + FloorDiv((2 * (px - x) + 1) * sw, 2 * w);
                    // Where the source has no pixel the destination is left as it was.
                    if (scol < 0 || scol >= ss.w) {
                        continue;
                    }
                    s = convert(ss.Get(scol, srow));
                }
                uint32_t p = 0;
                // Without a brush the pattern counts as zero. The gaps of a hatch take the
                // background colour here in transparent mode as well, since the operation needs a
                // value for every pixel.
                if (usePat && !brush.none) {
                    p = brush.fg;
                    if (brush.hatched && !brush.HatchOn(px, py)) {
                        p = brush.bg;
                    }
                }
                const uint32_t d = ds.Get(px, py);
                ds.Put(px, py, Rop3(table, p, s, d, ds.mask));
            }
        });
    }
    return true;
}

// Nearest-colour copy of a Qt image into a bitmap surface.
void CopyImageInto(const QImage& from, BitmapObj& to) {
    // Copies the part both images share from the top left corner, without scaling. Alpha is
    // dropped by the conversion to RGB32, and each colour is looked up once.
    Surface s = SurfaceOf(to);
    const QImage rgb = from.convertToFormat(QImage::Format_RGB32);
    const int w = std::min(s.w, rgb.width());
    const int h = std::min(s.h, rgb.height());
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

// Bits per pixel a file image was stored with (BMP and PNG headers), 0 when
// unknown.
int StoredDepth(const unsigned char* d, size_t n) {
    // Bytes 28 and 29 of a BMP file hold the bits per pixel, low byte first, so at least 30 bytes
    // must be there. Other file kinds fall through to the PNG test.
    if (n >= 30 && d[0] == 'B' && d[1] == 'M') {
        return d[28] | (d[29] << 8);
    }
    static const unsigned char png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // The first chunk of a PNG has a fixed place: the bit depth is at byte 24 and the colour type
    // at byte 25. Palette images of 2 or 4 bits are reported as 8.
    if (n >= 26 && std::memcmp(d, png, 8) == 0) {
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

} // namespace

// ===========================================================================
// Objects

HGDIOBJ GetStockObject(int index) {
    // Numbers outside the table give null, and so do those within it for which CreateGlobals made
    // no object.
    if (index < 0 || index >= static_cast<int>(G().stock.size())) {
        return nullptr;
    }
    return G().stock[static_cast<size_t>(index)];
}

// Each kind replaces its own part of the state and returns the handle that was there, which
// callers select again when done. Null means that a handle was bad or the selection was refused,
// and the context is then unchanged.
HGDIOBJ SelectObject(HDC dcH, HGDIOBJ object) {
    auto dc = LookupDc(dcH);
    std::shared_ptr<GdiObject> obj = G().table.Get(object);
    if (!dc || !obj) {
        return nullptr;
    }
    DcState& st = dc->st;
    HGDIOBJ previous = nullptr;
    switch (obj->kind) {
    case Kind::Pen:
        previous = st.penH;
        st.pen = std::static_pointer_cast<PenObj>(obj);
        st.penH = object;
        return previous;
    case Kind::Brush:
        previous = st.brushH;
        st.brush = std::static_pointer_cast<BrushObj>(obj);
        st.brushH = object;
        return previous;
    case Kind::Font:
        previous = st.fontH;
        st.font = std::static_pointer_cast<FontObj>(obj);
        st.fontH = object;
        return previous;
    case Kind::Bitmap: {
        auto bmp = std::static_pointer_cast<BitmapObj>(obj);
        // A bitmap belongs to one context at a time, so that no other context draws on it
        // unnoticed. The stock bitmap is exempt, as every fresh context starts with it.
        if (!bmp->stock && bmp->owner != nullptr && bmp->owner != dc.get()) {
            return nullptr;
        }
        previous = st.bitmapH;
        // The old bitmap is released before the new one is claimed; in the other order, selecting
        // the same bitmap again would leave it without an owner.
        if (st.bitmap && st.bitmap->owner == dc.get()) {
            st.bitmap->owner = nullptr;
        }
        SetBitmapOf(st, bmp, object);
        if (!bmp->stock) {
            bmp->owner = dc.get();
        }
        // A new bitmap may have another size, so the cached area must be computed again.
        ClipChanged(*dc);
        return previous;
    }
    case Kind::Region: {
        // The context takes a copy, so the region may be changed or deleted afterwards. The result
        // is the region type cast to a handle and not the previous object.
        const int type = SetClip(*dc, std::static_pointer_cast<RegionObj>(obj)->rgn);
        return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(type));
    }
    default:
        return nullptr;
    }
}

// The three pointers must be valid; they are written without a test, but only when the context
// exists.
bool GetSelectedObjects(HDC dcH, HGDIOBJ* pen, HGDIOBJ* brush, HGDIOBJ* font) {
    auto dc = LookupDc(dcH);
    if (!dc) {
        return false;
    }
    *pen = dc->st.penH;
    *brush = dc->st.brushH;
    *font = dc->st.fontH;
    return true;
}

HGDIOBJ GetCurrentObject(HDC dcH, UINT type) {
    auto dc = LookupDc(dcH);
    if (!dc) {
        return nullptr;
    }
    switch (type) {
    case OBJ_PEN:
        return dc->st.penH;
    case OBJ_BRUSH:
        return dc->st.brushH;
    case OBJ_FONT:
        return dc->st.fontH;
    case OBJ_BITMAP:
        return dc->st.bitmapH;
    default:
        return nullptr;
    }
}

BOOL DeleteObject(HGDIOBJ object) {
    // Deleting removes the handle only. A context that has the object selected keeps its reference
    // and goes on drawing with it. Contexts are refused and need DeleteDC.
    std::shared_ptr<GdiObject> obj = G().table.Get(object);
    if (!obj || obj->kind == Kind::DC) {
        return FALSE;
    }
    // Deleting a stock object reports success and does nothing, so callers need not know where a
    // handle came from.
    if (obj->stock) {
        return TRUE;
    }
    return G().table.Remove(object) ? TRUE : FALSE;
}

DWORD GetObjectType(HGDIOBJ object) {
    std::shared_ptr<GdiObject> obj = G().table.Get(object);
    if (!obj) {
        return 0;
    }
    switch (obj->kind) {
    case Kind::Pen:
        return OBJ_PEN;
    case Kind::Brush:
        return OBJ_BRUSH;
    case Kind::Font:
        return OBJ_FONT;
    case Kind::Bitmap:
        return OBJ_BITMAP;
    case Kind::Region:
        return OBJ_REGION;
    case Kind::DC:
        return OBJ_MEMDC;
    }
    return 0;
}

int GetObjectA(HGDIOBJ object, int size, void* buffer) {
    std::shared_ptr<GdiObject> obj = G().table.Get(object);
    if (!obj) {
        return 0;
    }
    auto copy = [&](const void* data, int n) {
        // Without a buffer the needed size is returned. With a smaller one the structure is cut
        // off, and the number of bytes written is returned.
        if (buffer == nullptr) {
            return n;
        }
        const int m = std::min(n, size);
        if (m <= 0) {
            return 0;
        }
        std::memcpy(buffer, data, static_cast<size_t>(m));
        return m;
    };
    switch (obj->kind) {
    case Kind::Pen:
        return copy(&static_cast<PenObj&>(*obj).lp, sizeof(LOGPEN));
    case Kind::Brush:
        return copy(&static_cast<BrushObj&>(*obj).lb, sizeof(LOGBRUSH));
    case Kind::Font:
        return copy(&static_cast<FontObj&>(*obj).lf, sizeof(LOGFONTA));
    case Kind::Bitmap: {
        const BitmapObj& b = static_cast<BitmapObj&>(*obj);
        BITMAP bm{};
        bm.bmWidth = b.width;
        bm.bmHeight = b.height;
        const int stored = b.bpp == 15 ? 16 : b.bpp;
        // Rows are rounded up to 16 bits: 10 pixels at 1 bit take 2 bytes, 3 pixels at 24 bits
        // take 10. CreateBitmap reads its input with the same formula, so the two must stay in
        // step.
        bm.bmWidthBytes = ((b.width * stored + 15) / 16) * 2;
        bm.bmPlanes = 1;
        bm.bmBitsPixel = static_cast<WORD>(b.bpp);
        return copy(&bm, sizeof(BITMAP));
    }
    default:
        return 0;
    }
}

// Negative widths are stored as 0, and PenOf draws 0 as one pixel. The top byte of the colour is
// cut off, as the conversions use only the lower three.
HPEN CreatePen(int style, int width, COLORREF color) {
    if (style < PS_SOLID || style > PS_INSIDEFRAME) {
        return nullptr;
    }
    auto pen = std::make_shared<PenObj>();
    pen->lp.lopnStyle = static_cast<UINT>(style);
    pen->lp.lopnWidth = POINT(std::max(0, width), 0);
    pen->lp.lopnColor = color & 0xFFFFFF;
    return static_cast<HPEN>(G().table.Add(pen));
}

HPEN CreatePenIndirect(const LOGPEN* pen) {
    if (pen == nullptr) {
        return nullptr;
    }
    return CreatePen(static_cast<int>(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor);
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
    // The hatch number is checked only for hatched brushes; the other two styles do not use it.
    if (lb == nullptr || lb->lbStyle > BS_HATCHED ||
        (lb->lbStyle == BS_HATCHED && lb->lbHatch > static_cast<ULONG_PTR>(HS_DIAGCROSS))) {
        return nullptr;
    }
    auto brush = std::make_shared<BrushObj>();
    brush->lb = *lb;
    brush->lb.lbColor &= 0xFFFFFF;
    return static_cast<HBRUSH>(G().table.Add(brush));
}

HBRUSH CreateSolidBrush(COLORREF color) {
    const LOGBRUSH lb{BS_SOLID, color, 0};
    return CreateBrushIndirect(&lb);
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
    if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) {
        return nullptr;
    }
    const LOGBRUSH lb{BS_HATCHED, color, static_cast<ULONG_PTR>(hatch)};
    return CreateBrushIndirect(&lb);
}

HFONT CreateFontIndirectA(const LOGFONTA* lf) {
    if (lf == nullptr) {
        return nullptr;
    }
    auto font = std::make_shared<FontObj>();
    font->lf = *lf;
    // The caller's field may be full to its last byte, so the end of the name is forced.
    font->lf.lfFaceName[LF_FACESIZE - 1] = '\0';
    return static_cast<HFONT>(G().table.Add(font));
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                  DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, const char* faceName) {
    // All fields start at zero, so copying one byte less than the field holds leaves the name
    // terminated, and a null name stays empty.
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = static_cast<BYTE>(italic != 0);
    lf.lfUnderline = static_cast<BYTE>(underline != 0);
    lf.lfStrikeOut = static_cast<BYTE>(strikeOut != 0);
    lf.lfCharSet = static_cast<BYTE>(charSet);
    lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
    lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
    lf.lfQuality = static_cast<BYTE>(quality);
    lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
    if (faceName != nullptr) {
        std::strncpy(lf.lfFaceName, faceName, LF_FACESIZE - 1);
    }
    return CreateFontIndirectA(&lf);
}

// Zero sizes are allowed and give a bitmap without pixels. Without `bits` the bitmap stays white.
// Null is returned for negative sizes, more than one plane, or when memory for the pixels is
// lacking.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
    if (width < 0 || height < 0 || planes != 1) {
        return nullptr;
    }
    const int bpp = NormalizeBpp(bitsPerPixel);
    std::shared_ptr<BitmapObj> bmp = NewBitmap(width, height, bpp);
    if (!bmp) {
        return nullptr;
    }
    if (bits != nullptr && !bmp->img.isNull()) {
        const int stored = bpp == 15 ? 16 : bpp;
        const size_t rowBytes = static_cast<size_t>(((width * stored + 15) / 16) * 2);
        const auto* src = static_cast<const unsigned char*>(bits);
        Surface s = SurfaceOf(*bmp);
        for (int y = 0; y < height; ++y) {
            const unsigned char* row = src + rowBytes * static_cast<size_t>(y);
            // Two pixels share a byte, the left one in the high half: 0x3A gives 3, then 10. They
            // are spread to one byte each, as the image stores them.
            if (bpp == 4) {
                for (int x = 0; x < width; ++x) {
                    const unsigned char b = row[x / 2];
                    s.Put(x, y, (x & 1) ? (b & 0xF) : (b >> 4));
                }
            } else if (bpp == 32) {
                for (int x = 0; x < width; ++x) {
                    uint32_t v;
                    std::memcpy(&v, row + 4 * x, 4);
                    s.Put(x, y, v & 0xFFFFFF);
                }
            } else {
                // The remaining depths have the same layout in both rows; only the padding
                // differs, 16 bits for the caller and 32 for Qt. The shorter of the two limits the
                // copy.
                std::memcpy(s.bits + s.bpl * y, row,
                            std::min(rowBytes, static_cast<size_t>(s.bpl)));
            }
        }
    }
    return static_cast<HBITMAP>(G().table.Add(bmp));
}

HBITMAP CreateCompatibleBitmap(HDC dcH, int width, int height) {
    // A null context gives 32 bits. Otherwise the depth is that of the selected bitmap, so a fresh
    // memory context, which holds the 1 x 1 monochrome one, yields a monochrome bitmap.
    int bpp = 32;
    if (dcH != nullptr) {
        auto dc = LookupDc(dcH);
        if (!dc) {
            return nullptr;
        }
        bpp = dc->st.bitmap->bpp;
    }
    return CreateBitmap(width, height, 1, static_cast<UINT>(bpp), nullptr);
}

// ===========================================================================
// Contexts

HDC CreateCompatibleDC(HDC dcH) {
    // The argument is only checked. The new context starts from the defaults and takes nothing
    // over from the given one.
    if (dcH != nullptr && !LookupDc(dcH)) {
        return nullptr;
    }
    Globals& g = G();
    auto dc = std::make_shared<DcObj>();
    DcState& st = dc->st;
    st.pen = Lookup<PenObj>(g.stock[BLACK_PEN], Kind::Pen);
    st.penH = g.stock[BLACK_PEN];
    st.brush = Lookup<BrushObj>(g.stock[WHITE_BRUSH], Kind::Brush);
    st.brushH = g.stock[WHITE_BRUSH];
    st.font = Lookup<FontObj>(g.stock[SYSTEM_FONT], Kind::Font);
    st.fontH = g.stock[SYSTEM_FONT];
    SetBitmapOf(st, Lookup<BitmapObj>(g.stockBitmap, Kind::Bitmap), g.stockBitmap);
    HDC handle = static_cast<HDC>(g.table.Add(dc));
    // The handle exists only once the object is in the table, so it is entered afterwards.
    dc->handle = handle;
    return handle;
}

BOOL DeleteDC(HDC dcH) {
    auto dc = LookupDc(dcH);
    if (!dc) {
        return FALSE;
    }
    // The bitmap outlives the context and must be free for another one. Its owner pointer would
    // otherwise refer to a context that is gone.
    if (dc->st.bitmap && dc->st.bitmap->owner == dc.get()) {
        dc->st.bitmap->owner = nullptr;
    }
    return G().table.Remove(dcH) ? TRUE : FALSE;
}

int SaveDC(HDC dcH) {
    auto dc = LookupDc(dcH);
    if (!dc) {
        return 0;
    }
    // Copies the whole state, including shared references, so saved objects stay alive even if
    // they are deleted meanwhile. The result is the level to hand to RestoreDC, starting at 1,
    // with 0 for failure.
    dc->saved.push_back(dc->st);
    return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC dcH, int savedDC) {
    auto dc = LookupDc(dcH);
    if (!dc) {
        return FALSE;
    }
    const int depth = static_cast<int>(dc->saved.size());
    // Negative numbers count back from the latest: with three saved states -1 means 3 and -3 means
    // 1. Zero gives a level outside the range and fails, except through this rule.
    const int level = savedDC < 0 ? depth + savedDC + 1 : savedDC;
    if (level < 1 || level > depth) {
        return FALSE;
    }
    DcState restored = dc->saved[static_cast<size_t>(level - 1)];
    // The saved bitmap may have been selected into another context since. This is checked before
    // anything changes, so a refusal leaves both the current state and the saved ones intact.
    if (restored.bitmap != dc->st.bitmap) {
        if (!restored.bitmap->stock && restored.bitmap->owner != nullptr &&
            restored.bitmap->owner != dc.get()) {
            return FALSE;
        }
        if (dc->st.bitmap->owner == dc.get()) {
            dc->st.bitmap->owner = nullptr;
        }
        if (!restored.bitmap->stock) {
            restored.bitmap->owner = dc.get();
        }
    }
    dc->st = std::move(restored);
    // The restored level and all later ones are dropped; only the earlier ones can still be
    // restored.
    dc->saved.resize(static_cast<size_t>(level - 1));
    ClipChanged(*dc);
    return TRUE;
}

int GetDeviceCaps(HDC dcH, int index) {
    auto dc = LookupDc(dcH);
    if (!dc) {
        return 0;
    }
    // Size and depth are those of the selected bitmap, so the answers change with each selection.
    const BitmapObj& b = *dc->st.bitmap;
    switch (index) {
    case BITSPIXEL:
        return b.bpp == 15 ? 16 : b.bpp;
    case PLANES:
        return 1;
    case HORZRES:
        return b.width;
    case VERTRES:
        return b.height;
    case LOGPIXELSX:
    case LOGPIXELSY:
        return dc->dpi;
    case HORZSIZE:
        // Millimetres from pixels: 960 at 96 dots per inch is 254.
        return static_cast<int>(std::lround(b.width * 25.4 / dc->dpi));
    case VERTSIZE:
        return static_cast<int>(std::lround(b.height * 25.4 / dc->dpi));
    case NUMCOLORS:
        // Palette depths report 2, 16 or 256; -1 stands for more than can be counted this way.
        return b.bpp <= 8 ? (1 << b.bpp) : -1;
    case TECHNOLOGY:
        return DT_RASDISPLAY;
    default:
        return 0;
    }
}

COLORREF SetTextColor(HDC dcH, COLORREF color) {
    auto dc = LookupDc(dcH);
    if (!dc) {
        return CLR_INVALID;
    }
    // Text and background colours are kept without their top byte. A returned old colour can
    // therefore be told from CLR_INVALID, which has it set.
    const COLORREF old = dc->st.textColor;
    dc->st.textColor = color & 0xFFFFFF;
    return old;
}

COLORREF GetTextColor(HDC dcH) {
    auto dc = LookupDc(dcH);
    return dc ? dc->st.textColor : CLR_INVALID;
}

COLORREF SetBkColor(HDC dcH, COLORREF color) {
    auto dc = LookupDc(dcH);
    if (!dc) {
        return CLR_INVALID;
    }
    const COLORREF old = dc->st.bkColor;
    dc->st.bkColor = color & 0xFFFFFF;
    return old;
}

COLORREF GetBkColor(HDC dcH) {
    auto dc = LookupDc(dcH);
    return dc ? dc->st.bkColor : CLR_INVALID;
}

int SetBkMode(HDC dcH, int mode) {
    auto dc = LookupDc(dcH);
    // Valid modes are not zero, so 0 can stand for failure here and in the setters below. An
    // invalid mode changes nothing.
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) {
        return 0;
    }
    const int old = dc->st.bkMode;
    dc->st.bkMode = mode;
    return old;
}

int GetBkMode(HDC dcH) {
    auto dc = LookupDc(dcH);
    return dc ? dc->st.bkMode : 0;
}

int SetROP2(HDC dcH, int rop2) {
    auto dc = LookupDc(dcH);
    // Rop2 takes the code minus one as a four-bit table, so nothing outside 1 to 16 may be stored.
    if (!dc || rop2 < R2_BLACK || rop2 > R2_WHITE) {
        return 0;
    }
    const int old = dc->st.rop2;
    dc->st.rop2 = rop2;
    return old;
}

int GetROP2(HDC dcH) {
    auto dc = LookupDc(dcH);
    return dc ? dc->st.rop2 : 0;
}

int SetPolyFillMode(HDC dcH, int mode) {
    auto dc = LookupDc(dcH);
    if (!dc || (mode != ALTERNATE && mode != WINDING)) {
        return 0;
    }
    const int old = dc->st.fillMode;
    dc->st.fillMode = mode;
    return old;
}

int GetPolyFillMode(HDC dcH) {
    auto dc = LookupDc(dcH);
    return dc ? dc->st.fillMode : 0;
}

UINT SetTextAlign(HDC dcH, UINT align) {
    auto dc = LookupDc(dcH);
    if (!dc) {
        return GDI_ERROR;
    }
    const UINT old = dc->st.textAlign;
    // TA_CENTER and TA_BASELINE contain the bits of TA_RIGHT and TA_BOTTOM, so the mask keeps all
    // alignments DrawTextAt knows and drops other flags.
    dc->st.textAlign = align & (TA_UPDATECP | TA_CENTER | TA_BASELINE);
    return old;
}

UINT GetTextAlign(HDC dcH) {
    auto dc = LookupDc(dcH);
    return dc ? dc->st.textAlign : GDI_ERROR;
}

BOOL SetViewportOrgEx(HDC dcH, int x, int y, POINT* previous) {
    auto dc = LookupDc(dcH);
    if (!dc) {
        return FALSE;
    }
    if (previous != nullptr) {
        *previous = dc->st.org;
    }
    // Moving the origin leaves the clip where it is, since that is kept in device coordinates. The
    // cached area stays valid and no clip change is reported.
    dc->st.org = POINT(x, y);
    return TRUE;
}

BOOL GetViewportOrgEx(HDC dcH, POINT* origin) {
    auto dc = LookupDc(dcH);
    if (!dc || origin == nullptr) {
        return FALSE;
    }
    *origin = dc->st.org;
    return TRUE;
}

BOOL OffsetViewportOrgEx(HDC dcH, int dx, int dy, POINT* previous) {
    auto dc = LookupDc(dcH);
    if (!dc) {
        return FALSE;
    }
    if (previous != nullptr) {
        *previous = dc->st.org;
    }
    dc->st.org.x += dx;
    dc->st.org.y += dy;
    return TRUE;
}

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
    // Kept in logical coordinates; LineTo adds the origin that is in force when it draws, not the
    // one from now.
    dc->st.pos = POINT(x, y);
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
    Target t;
    if (!Open(dcH, t)) {
        return FALSE;
    }
    DcObj& dc = *t.dc;
    int64_t x0 = dc.st.pos.x, y0 = dc.st.pos.y, x1 = x, y1 = y;
    // The position moves even if the line is refused below or lies outside the clip, so the next
    // line starts where the caller expects.
    dc.st.pos = POINT(x, y);
    ToDevicePoint(dc, x0, y0);
    ToDevicePoint(dc, x1, y1);
    if (!InRange(x0) || !InRange(y0) || !InRange(x1) || !InRange(y1)) {
        return FALSE;
    }
    // The dash pattern starts anew with each LineTo. Polyline and Polygon carry the count from
    // side to side.
    int64_t style = 0;
    DrawSegment(t.s, *t.area, PenOf(dc, t.s.bpp), x0, y0, x1, y1, style);
    return TRUE;
}

BOOL Polyline(HDC dcH, const POINT* points, int count) {
    Target t;
    if (points == nullptr || count < 2 || !Open(dcH, t)) {
        return FALSE;
    }
    DcObj& dc = *t.dc;
    const PenInk pen = PenOf(dc, t.s.bpp);
    int64_t style = 0;
    // Segments are checked one by one, so those before a point out of range are already drawn when
    // the call fails. The last point of the whole line is left out.
    for (int i = 0; i + 1 < count; ++i) {
        int64_t x0 = points[i].x, y0 = points[i].y, x1 = points[i + 1].x, y1 = points[i + 1].y;
        ToDevicePoint(dc, x0, y0);
        ToDevicePoint(dc, x1, y1);
        if (!InRange(x0) || !InRange(y0) || !InRange(x1) || !InRange(y1)) {
            return FALSE;
        }
        DrawSegment(t.s, *t.area, pen, x0, y0, x1, y1, style);
    }
    return TRUE;
}

BOOL Polygon(HDC dcH, const POINT* points, int count) {
    Target t;
    if (points == nullptr || count < 2 || !Open(dcH, t)) {
        return FALSE;
    }
    DcObj& dc = *t.dc;
    std::vector<raster::Vertex> poly;
    poly.reserve(static_cast<size_t>(count));
    // Every point is moved and checked before anything is drawn, so a refused polygon leaves no
    // trace.
    for (int i = 0; i < count; ++i) {
        int64_t x = points[i].x, y = points[i].y;
        ToDevicePoint(dc, x, y);
        if (!InRange(x) || !InRange(y)) {
            return FALSE;
        }
        poly.push_back({x, y});
    }
    const ClipArea& area = *t.area;
    if (area.empty) {
        return TRUE;
    }
    const BrushInk brush = InkOf(dc.st.brush->lb, dc, t.s.bpp);
    // The inside comes first and the outline is drawn over its border. The fill mode decides
    // whether inner areas crossed twice count as inside.
    if (!brush.none) {
        raster::PolygonSpans(poly, dc.st.fillMode == WINDING, area.y0, area.y1,
                             [&](int64_t y, int64_t a, int64_t b) {
                                 FillRun(t.s, area, y, a, b, brush, dc.st.rop2);
                             });
    }
    const PenInk pen = PenOf(dc, t.s.bpp);
    int64_t style = 0;
    for (size_t i = 0; i < poly.size(); ++i) {
        const raster::Vertex& a = poly[i];
        // The remainder leads from the last point back to the first and closes the outline. As
        // segments omit their end points, each corner is drawn by the side that starts there.
        const raster::Vertex& b = poly[(i + 1) % poly.size()];
        DrawSegment(t.s, area, pen, a.x, a.y, b.x, b.y, style);
    }
    return TRUE;
}

namespace {

BOOL Box(HDC dcH, int left, int top, int right, int bottom, bool ellipse) {
    Target t;
    if (!Open(dcH, t)) {
        return FALSE;
    }
    // The corners may come in any order. They are sorted before the origin is added, so left stays
    // below right for DrawBox.
    int64_t l = std::min(left, right), r = std::max(left, right);
    int64_t tp = std::min(top, bottom), b = std::max(top, bottom);
    ToDevicePoint(*t.dc, l, tp);
    ToDevicePoint(*t.dc, r, b);
    if (!InRange(l) || !InRange(r) || !InRange(tp) || !InRange(b)) {
        return FALSE;
    }
    DrawBox(t, l, tp, r, b, ellipse);
    return TRUE;
}

// Fills [l, r) x [t, b) (logical) with a brush, ignoring the raster operation.
bool FillBox(Target& t, const BrushInk& ink, int64_t l, int64_t top, int64_t r, int64_t b) {
    ToDevicePoint(*t.dc, l, top);
    ToDevicePoint(*t.dc, r, b);
    if (!InRange(l) || !InRange(r) || !InRange(top) || !InRange(b)) {
        return false;
    }
    // Rows are limited to the clip box first, so a tall rectangle costs only its visible rows. A
    // box whose right edge is not beyond its left draws nothing, because FillRun ignores reversed
    // ranges.
    const ClipArea& area = *t.area;
    for (int64_t y = std::max<int64_t>(top, area.y0); y <= std::min<int64_t>(b - 1, area.y1); ++y) {
        FillRun(t.s, area, y, l, r - 1, ink, R2_COPYPEN);
    }
    return true;
}

} // namespace

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
    return Box(dc, left, top, right, bottom, false);
}

BOOL Ellipse(HDC dc, int left, int top, int right, int bottom) {
    return Box(dc, left, top, right, bottom, true);
}

int FillRect(HDC dcH, const RECT* rect, HBRUSH brushH) {
    Target t;
    // The brush is looked up apart from the context's selection, which stays unchanged.
    auto brush = LookupBrush(brushH);
    if (rect == nullptr || !brush || !Open(dcH, t)) {
        return 0;
    }
    const BrushInk ink = InkOf(brush->lb, *t.dc, t.s.bpp);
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
    const BrushInk ink = InkOf(brush->lb, *t.dc, t.s.bpp);
    // Four strips, each one pixel thick. They meet in the corners, which are written twice; this
    // does not show, since FillBox overwrites instead of combining. Every strip is tried even if
    // an earlier one failed.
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
    // Inverting the same rectangle twice restores it, as each pixel is only complemented.
    return PatBlt(dcH, rect->Left, rect->Top, rect->Right - rect->Left, rect->Bottom - rect->Top,
                  DSTINVERT);
}

BOOL DrawFocusRect(HDC dcH, const RECT* rect) {
    Target t;
    if (rect == nullptr || !Open(dcH, t)) {
        return FALSE;
    }
    int64_t l = rect->Left, tp = rect->Top, r = rect->Right, b = rect->Bottom;
    ToDevicePoint(*t.dc, l, tp);
    ToDevicePoint(*t.dc, r, b);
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
        // Which pixels are chosen depends on device coordinates alone, so drawing the same
        // rectangle again hits the same pixels and removes the frame.
        if (((x + y) & 1) == 0 && area.Visible(x, y)) {
            t.s.Put(x, y, t.s.Get(x, y) ^ all);
        }
    };
    // The horizontal sides include the corners, and the vertical ones below run from tp + 1 to b -
    // 2. The inner tests keep a frame one pixel high or wide from being inverted twice, which
    // would erase it.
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
    if (!t.area->Visible(px, py)) {
        return CLR_INVALID;
    }
    // Returns the colour as stored and not as asked for. At 16 bits per pixel a blue of 128 is
    // kept as 16 and comes back as 132.
    const uint32_t v = ToDevice(t.s.bpp, color);
    t.s.Put(px, py, v);
    return FromDevice(t.s.bpp, v);
}

BOOL SetPixelV(HDC dc, int x, int y, COLORREF color) {
    // Real colours have a zero top byte, so CLR_INVALID can only mean that the pixel was not
    // drawn.
    return SetPixel(dc, x, y, color) != CLR_INVALID ? TRUE : FALSE;
}

COLORREF GetPixel(HDC dcH, int x, int y) {
    Target t;
    if (!Open(dcH, t)) {
        return CLR_INVALID;
    }
    // Reading obeys the clip as well: a point outside it gives CLR_INVALID even if the bitmap has
    // a pixel there.
    int64_t px = x, py = y;
    ToDevicePoint(*t.dc, px, py);
    if (!t.area->Visible(px, py)) {
        return CLR_INVALID;
    }
    return FromDevice(t.s.bpp, t.s.Get(px, py));
}

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
    // Operations that need a source are refused here. The others never look at the null source
    // handle passed on to Blit.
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

// ===========================================================================
// Text

BOOL TextOutA(HDC dcH, int x, int y, const char* text, int length) {
    // A negative length counts as empty text and is not read up to a terminator.
    return ExtTextOutA(dcH, x, y, 0, nullptr, text, length < 0 ? 0 : static_cast<UINT>(length),
                       nullptr);
}

BOOL ExtTextOutA(HDC dcH, int x, int y, UINT options, const RECT* rect, const char* text,
                 UINT length, const int* dx) {
    Target t;
    // Explicit character distances are not accepted. The length is limited so that the cast to int
    // below keeps its value.
    if (dx != nullptr || !Open(dcH, t) || length > 0x7FFFFFFF || (length > 0 && text == nullptr)) {
        return FALSE;
    }
    DcObj& dc = *t.dc;
    int64_t px = x, py = y;
    // With TA_UPDATECP the x and y arguments are ignored and the text starts where the last one
    // ended; DrawTextAt moves the position on.
    if (dc.st.textAlign & TA_UPDATECP) {
        px = dc.st.pos.x;
        py = dc.st.pos.y;
    }
    ToDevicePoint(dc, px, py);
    if (!InRange(px) || !InRange(py)) {
        return FALSE;
    }
    QRect clipRect;
    bool clipped = false;
    if (rect != nullptr) {
        int64_t l = rect->Left, tp = rect->Top, r = rect->Right, b = rect->Bottom;
        ToDevicePoint(dc, l, tp);
        ToDevicePoint(dc, r, b);
        if (!InRange(l) || !InRange(r) || !InRange(tp) || !InRange(b)) {
            return FALSE;
        }
        if (options & ETO_OPAQUE) {
            // A default BrushInk is a solid brush, so only its colour has to be set. The rectangle
            // is filled whatever the background mode is, and also when there is no text.
            BrushInk ink;
            ink.fg = ToDevice(t.s.bpp, dc.st.bkColor);
            const ClipArea& area = *t.area;
            for (int64_t row = std::max<int64_t>(tp, area.y0);
                 row <= std::min<int64_t>(b - 1, area.y1); ++row) {
                FillRun(t.s, area, row, l, r - 1, ink, R2_COPYPEN);
            }
        }
        if (options & ETO_CLIPPED) {
            clipped = true;
            clipRect = r > l && b > tp
                           ? QRect(QPoint(static_cast<int>(l), static_cast<int>(tp)),
                                   QPoint(static_cast<int>(r - 1), static_cast<int>(b - 1)))
                           : QRect(0, 0, 0, 0);
            // Clipping to a rectangle without area hides all text, so the call succeeds at once.
            if (clipRect.isEmpty()) {
                return TRUE;
            }
        }
    }
    const QString s = DecodeText(text, static_cast<int>(length));
    DrawTextAt(t, px, py, s, clipped ? &clipRect : nullptr, dc.st.bkMode == OPAQUE);
    return TRUE;
}

BOOL GetTextExtentPoint32A(HDC dcH, const char* text, int length, SIZE* size) {
    auto dc = LookupDc(dcH);
    if (!dc || size == nullptr || length < 0 || (length > 0 && text == nullptr)) {
        return FALSE;
    }
    // Uses the same font data and width function as DrawTextAt, so measured and drawn widths
    // agree. Escapement is not considered: the size is that of the unrotated cell.
    const FontReal& real = Realize(*dc->st.font);
    size->cx = TextWidthOf(real, DecodeText(text, length));
    size->cy = real.cell;
    return TRUE;
}

BOOL GetTextMetricsA(HDC dcH, TEXTMETRICA* tm) {
    auto dc = LookupDc(dcH);
    if (!dc || tm == nullptr) {
        return FALSE;
    }
    const FontReal& real = Realize(*dc->st.font);
    const LOGFONTA& lf = dc->st.font->lf;
    *tm = TEXTMETRICA{};
    tm->tmHeight = real.cell;
    tm->tmAscent = real.ascent;
    tm->tmDescent = real.descent;
    // The part of the cell that exceeds the em size. An em of 11 with a cell of 13 gives 2.
    tm->tmInternalLeading = std::max(0, real.cell - real.em);
    tm->tmExternalLeading = real.externalLeading;
    tm->tmAveCharWidth = real.aveWidth;
    tm->tmMaxCharWidth = real.maxWidth;
    // Repeats the rule from Realize that a weight of zero or less means normal.
    tm->tmWeight = lf.lfWeight <= 0 ? FW_NORMAL : lf.lfWeight;
    tm->tmDigitizedAspectX = dc->dpi;
    tm->tmDigitizedAspectY = dc->dpi;
    tm->tmFirstChar = ' ';
    tm->tmLastChar = static_cast<char>(0xFF);
    tm->tmDefaultChar = '?';
    tm->tmBreakChar = ' ';
    tm->tmItalic = lf.lfItalic;
    tm->tmUnderlined = lf.lfUnderline;
    tm->tmStruckOut = lf.lfStrikeOut;
    // Bit 0 set means variable pitch, as on the original platform; 6 marks a
    // scalable outline font.
    const bool fixed = real.font.fixedPitch() || real.face == QLatin1String("Liberation Mono");
    // The result is 7 for variable pitch and 6 for fixed.
    tm->tmPitchAndFamily = static_cast<BYTE>(0x06 | (fixed ? 0 : 1));
    tm->tmCharSet = lf.lfCharSet;
    return TRUE;
}

int GetTextFaceA(HDC dcH, int size, char* faceName) {
    auto dc = LookupDc(dcH);
    if (!dc) {
        return 0;
    }
    const QByteArray face = Realize(*dc->st.font).face.toLatin1();
    // A null buffer asks for the space needed, terminator included, while a filled buffer returns
    // the count without it. For "Liberation Sans" that is 16 and 15; with a size of 5 the buffer
    // gets "Libe" and the result is 4.
    if (faceName == nullptr) {
        return static_cast<int>(face.size()) + 1;
    }
    if (size <= 0) {
        return 0;
    }
    const int n = std::min(static_cast<int>(face.size()), size - 1);
    std::memcpy(faceName, face.constData(), static_cast<size_t>(n));
    faceName[n] = '\0';
    return n;
}

// ===========================================================================
// Regions

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    // A rectangle without area still gives a valid handle to an empty region, often made as the
    // target for CombineRgn.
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
    // Null tells that the ellipse was refused; an empty one still gets a handle.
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
        // The first point sets both limits, since starting from zero would wrongly include row 0.
        minY = i == 0 ? points[i].y : std::min<int64_t>(minY, points[i].y);
        maxY = i == 0 ? points[i].y : std::max<int64_t>(maxY, points[i].y);
    }
    if (maxY - minY > kMaxRegionRows) {
        return nullptr;
    }
    QRegion rgn;
    // The spans have included ends and are added one row at a time; QRegion joins equal
    // neighbours. With no points, or none that enclose anything, the region is empty but valid.
    raster::PolygonSpans(poly, fillMode == WINDING, minY, maxY,
                         [&](int64_t y, int64_t a, int64_t b) {
                             rgn += QRect(QPoint(static_cast<int>(a), static_cast<int>(y)),
                                          QPoint(static_cast<int>(b), static_cast<int>(y)));
                         });
    return NewRegion(rgn);
}

int CombineRgn(HRGN dest, HRGN src1, HRGN src2, int mode) {
    // The destination must exist already; its old content is replaced. It may be the same region
    // as a source, as the result is complete before it is assigned.
    auto d = LookupRgn(dest);
    auto a = LookupRgn(src1);
    if (!d || !a) {
        return ERROR;
    }
    // A copy needs one source only, so src2 is not looked up and may be null.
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
    // The moved box is checked in 64 bits beforehand, so on an error the region has not moved. An
    // empty region can go anywhere.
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
    // QRect includes its right and bottom edges while RECT excludes them, hence the added one.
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
    // A rectangle without area touches nothing, even if its position lies inside the region.
    return (!q.isEmpty() && r->rgn.intersects(q)) ? TRUE : FALSE;
}

BOOL EqualRgn(HRGN a, HRGN b) {
    auto ra = LookupRgn(a);
    auto rb = LookupRgn(b);
    if (!ra || !rb) {
        return FALSE;
    }
    // Regions are equal when no point belongs to just one of them, so two empty regions are equal
    // too.
    return ra->rgn.xored(rb->rgn).isEmpty() ? TRUE : FALSE;
}

BOOL FillRgn(HDC dcH, HRGN region, HBRUSH brushH) {
    Target t;
    auto r = LookupRgn(region);
    auto brush = LookupBrush(brushH);
    if (!r || !brush || !Open(dcH, t)) {
        return FALSE;
    }
    const BrushInk ink = InkOf(brush->lb, *t.dc, t.s.bpp);
    // The region is taken as logical: FillBox adds the origin to each rectangle. Its rectangles do
    // not overlap, and the added one turns included edges into excluded ones.
    for (const QRect& rc : r->rgn) {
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
    // A null region removes the clip, which is not the same as selecting an empty one: afterwards
    // the whole bitmap can be drawn on.
    if (region == nullptr) {
        dc->st.hasClip = false;
        dc->st.clip = QRegion();
        ClipChanged(*dc);
        return SIMPLEREGION;
    }
    auto r = LookupRgn(region);
    if (!r) {
        return ERROR;
    }
    // The region is copied and used in device coordinates, so the viewport origin is not added,
    // unlike in ClipWithRect.
    return SetClip(*dc, r->rgn);
}

int ExtSelectClipRgn(HDC dcH, HRGN region, int mode) {
    auto dc = LookupDc(dcH);
    if (!dc) {
        return ERROR;
    }
    // Only a copy accepts a null region, which SelectClipRgn takes as removing the clip.
    if (mode == RGN_COPY) {
        return SelectClipRgn(dcH, region);
    }
    auto r = LookupRgn(region);
    if (!r) {
        return ERROR;
    }
    // Without a clip the whole bitmap is the starting point, so cutting a hole with RGN_DIFF
    // leaves all the rest. From then on the context has a clip of that size.
    const QRegion current = dc->st.hasClip ? dc->st.clip : DeviceArea(*dc);
    switch (mode) {
    case RGN_AND:
        return SetClip(*dc, current.intersected(r->rgn));
    case RGN_OR:
        return SetClip(*dc, current.united(r->rgn));
    case RGN_XOR:
        return SetClip(*dc, current.xored(r->rgn));
    case RGN_DIFF:
        return SetClip(*dc, current.subtracted(r->rgn));
    default:
        return ERROR;
    }
}

namespace {

int ClipWithRect(HDC dcH, int left, int top, int right, int bottom, bool exclude) {
    auto dc = LookupDc(dcH);
    if (!dc) {
        return ERROR;
    }
    int64_t l = left, t = top, r = right, b = bottom;
    // These rectangles are logical and are moved by the origin before they meet the clip, which is
    // in device coordinates.
    ToDevicePoint(*dc, l, t);
    ToDevicePoint(*dc, r, b);
    const QRegion rect(RectOf(l, t, r, b));
    const QRegion current = dc->st.hasClip ? dc->st.clip : DeviceArea(*dc);
    return SetClip(*dc, exclude ? current.subtracted(rect) : current.intersected(rect));
}

} // namespace

int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom) {
    return ClipWithRect(dc, left, top, right, bottom, true);
}

int IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
    return ClipWithRect(dc, left, top, right, bottom, false);
}

int GetClipRgn(HDC dcH, HRGN region) {
    auto dc = LookupDc(dcH);
    auto r = LookupRgn(region);
    if (!dc || !r) {
        return -1;
    }
    // Three answers: 1 with the clip copied into `region`, 0 without a clip and `region` left as
    // it was, -1 for a bad handle.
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
    // Unlike GetClipRgn, this looks at the clip cut to the bitmap, which is what can really be
    // drawn on.
    const ClipArea& area = AreaOf(*dc);
    if (area.empty) {
        *box = RECT();
        return NULLREGION;
    }
    // The device box goes back to logical coordinates by taking the origin off, and the included
    // edges become excluded ones.
    const POINT org = dc->st.org;
    *box = RECT(area.x0 - org.x, area.y0 - org.y, area.x1 + 1 - org.x, area.y1 + 1 - org.y);
    return area.simple ? SIMPLEREGION : COMPLEXREGION;
}

BOOL PtVisible(HDC dcH, int x, int y) {
    auto dc = LookupDc(dcH);
    if (!dc) {
        return FALSE;
    }
    int64_t px = x, py = y;
    ToDevicePoint(*dc, px, py);
    return AreaOf(*dc).Visible(px, py) ? TRUE : FALSE;
}

BOOL RectVisible(HDC dcH, const RECT* rect) {
    auto dc = LookupDc(dcH);
    if (!dc || rect == nullptr) {
        return FALSE;
    }
    int64_t l = rect->Left, t = rect->Top, r = rect->Right, b = rect->Bottom;
    ToDevicePoint(*dc, l, t);
    ToDevicePoint(*dc, r, b);
    const QRect q = RectOf(l, t, r, b);
    if (q.isEmpty()) {
        return FALSE;
    }
    // True as soon as one pixel of the rectangle can be drawn, also when the clip has several
    // parts and the rectangle touches just one.
    const QRegion visible =
        dc->st.hasClip ? dc->st.clip.intersected(DeviceArea(*dc)) : DeviceArea(*dc);
    return visible.intersects(q) ? TRUE : FALSE;
}

// ===========================================================================
// System colours

COLORREF GetSysColor(int index) {
    static const COLORREF colours[31] = {
        RGB(200, 200, 200), RGB(0, 0, 0),       RGB(153, 180, 209), RGB(191, 205, 219),
        RGB(240, 240, 240), RGB(255, 255, 255), RGB(100, 100, 100), RGB(0, 0, 0),
        RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(180, 180, 180), RGB(244, 247, 252),
        RGB(171, 171, 171), RGB(0, 120, 215),   RGB(255, 255, 255), RGB(240, 240, 240),
        RGB(160, 160, 160), RGB(109, 109, 109), RGB(0, 0, 0),       RGB(0, 0, 0),
        RGB(255, 255, 255), RGB(105, 105, 105), RGB(227, 227, 227), RGB(0, 0, 0),
        RGB(255, 255, 225), RGB(0, 0, 0),       RGB(0, 102, 204),   RGB(185, 209, 234),
        RGB(215, 228, 242), RGB(51, 153, 255),  RGB(240, 240, 240)};
    // The bounds match the 31 entries above. Zero, which is black, is returned for unknown
    // numbers, so it cannot be told from a real colour.
    if (index < 0 || index > 30) {
        return 0;
    }
    return colours[index];
}

// ===========================================================================
// Bitmap services

HBITMAP CopyBitmapAs(HBITMAP sourceH, int width, int height, UINT bitsPerPixel) {
    // Makes a bitmap of another size or depth and copies the part both share from the top left,
    // without scaling. What the source does not cover stays white. The source is not changed.
    auto source = LookupBitmap(sourceH);
    if (!source) {
        return nullptr;
    }
    const HBITMAP copy = CreateBitmap(width, height, 1, bitsPerPixel, nullptr);
    auto target = LookupBitmap(copy);
    if (!target) {
        return nullptr;
    }
    // A bitmap without pixels on either side leaves nothing to copy, and the new one is returned
    // as it is.
    if (source->img.isNull() || target->img.isNull()) {
        return copy;
    }
    Surface ss = SurfaceOf(*source);
    Surface ts = SurfaceOf(*target);
    const int w = std::min(ss.w, ts.w);
    const int h = std::min(ss.h, ts.h);
    std::unordered_map<uint32_t, uint32_t> memo;
    for (int y = 0; y < h; ++y) {
        // Rows of equal depth are copied as bytes, as both images use the same layout and palette.
        // Depths 1 and 4 take the loop below, which moves stored values unconverted when the
        // depths agree.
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
    // The copy shares its pixels until one side changes, so this costs little, and conversions
    // below do not touch the bitmap itself.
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
    // Written only after saving has succeeded, so on failure the caller's string keeps its
    // content.
    bytes.assign(data.constData(), static_cast<size_t>(data.size()));
    return true;
}

HBITMAP DecodeBitmap(const void* data, std::size_t size) {
    // The size is limited because it is passed to Qt as an int.
    if (data == nullptr || size == 0 || size > static_cast<std::size_t>(INT32_MAX)) {
        return nullptr;
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    QImage img = QImage::fromData(bytes, static_cast<int>(size));
    if (img.isNull()) {
        return nullptr;
    }
    int bpp = 32;
    // The depth is chosen to lose nothing: 8 bits only if the file's palette is exactly the one
    // used here, 24 only if the file stored 24 without alpha, and 32 for everything else, other
    // palettes included.
    if (img.depth() == 1) {
        bpp = 1;
    } else if (img.format() == QImage::Format_Indexed8 && img.colorCount() == 256 &&
               img.colorTable() == QList<QRgb>(G().pal256.begin(), G().pal256.end())) {
        bpp = 8;
    } else if (StoredDepth(bytes, size) == 24 && !img.hasAlphaChannel()) {
        bpp = 24;
    }
    const HBITMAP handle =
        CreateBitmap(img.width(), img.height(), 1, static_cast<UINT>(bpp), nullptr);
    auto bmp = LookupBitmap(handle);
    if (!bmp) {
        return nullptr;
    }
    if (bpp == 8) {
        // The palettes are equal, so the indices are copied as they are. Going through colours
        // could change them, as NearestIndex prefers the later of two equal entries. Rows are
        // copied one by one because each image may pad them its own way.
        for (int y = 0; y < img.height(); ++y) {
            std::memcpy(bmp->img.scanLine(y), img.constScanLine(y),
                        static_cast<size_t>(img.width()));
        }
    } else {
        CopyImageInto(img, *bmp);
    }
    return handle;
}
