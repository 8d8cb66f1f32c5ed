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

#include "GdiExtra.h"
#include "Raster.h"
#include "Windows.h"

#include <QFont>
#include <QImage>
#include <QRegion>
#include <QString>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

namespace gdi {

// The layer's readers charge a picture's pixels against what a load may
// take (LoadMemoryCeiling) before they ask the toolkit's image reader, whose
// own allocation limit would otherwise refuse, without a word, a picture
// under that ceiling; this raises the toolkit's limit to the ceiling.
void LetImageReaderTakeTheCeiling();

// Writes n copies of v from p on. Out of line, so that it is compiled once
// with vector stores: inlined into the fill of boxes, the compiler took a run
// for a rare road and wrote it a pixel at a time, four instructions a pixel.
void FillPixels(uint32_t* p, int64_t n, uint32_t v);

// Drawing coordinates are limited as on the original platform (27 bits), so
// that products of coordinates stay far inside 64 bits.
constexpr int64_t kCoordLimit = int64_t(1) << 27;
// Regions built row by row (ellipses, polygons) are refused above this many
// rows rather than exhausting memory.
constexpr int64_t kMaxRegionRows = 1 << 16;

inline bool InRange(int64_t v) {
    return v >= -kCoordLimit && v <= kCoordLimit;
}

using raster::FloorDiv;

// ---------------------------------------------------------------------------
// Pixels of a bitmap

// Binary raster operation `rop` (R2_) of pen value p over destination d.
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

// One pixel value of depth B (4 and 8 share a layout, as do 15 and 16) read
// from and written to a row of a bitmap's pixels.
template <int B> inline uint32_t PixelAt(const uchar* row, int64_t x) {
    if constexpr (B == 1) {
        return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    } else if constexpr (B == 4 || B == 8) {
        return row[x];
    } else if constexpr (B == 15 || B == 16) {
        uint16_t v;
        std::memcpy(&v, row + 2 * x, 2);
        return v;
    } else if constexpr (B == 24) {
        const uchar* p = row + 3 * x;
        return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
               (static_cast<uint32_t>(p[2]) << 16);
    } else {
        uint32_t v;
        std::memcpy(&v, row + 4 * x, 4);
        return v & 0xFFFFFF;
    }
}

template <int B> inline void PixelPut(uchar* row, int64_t x, uint32_t v) {
    if constexpr (B == 1) {
        const uchar bit = static_cast<uchar>(0x80u >> (x & 7));
        if (v & 1) {
            row[x >> 3] |= bit;
        } else {
            row[x >> 3] &= static_cast<uchar>(~bit);
        }
    } else if constexpr (B == 4 || B == 8) {
        row[x] = static_cast<uchar>(v);
    } else if constexpr (B == 15 || B == 16) {
        const uint16_t s = static_cast<uint16_t>(v);
        std::memcpy(row + 2 * x, &s, 2);
    } else if constexpr (B == 24) {
        uchar* p = row + 3 * x;
        p[0] = static_cast<uchar>(v & 0xFF);
        p[1] = static_cast<uchar>((v >> 8) & 0xFF);
        p[2] = static_cast<uchar>((v >> 16) & 0xFF);
    } else {
        const uint32_t s = 0xFF000000u | v;
        std::memcpy(row + 4 * x, &s, 4);
    }
}

// Calls f with std::integral_constant<int, B> for the layout of depth bpp
// (1, 8 for 4 and 8, 16 for 15 and 16, 24, or 32), so that a loop over a
// row is made once per layout rather than asking the depth at each pixel.
template <class F> inline decltype(auto) WithLayout(int bpp, F&& f) {
    switch (bpp) {
    case 1:
        return f(std::integral_constant<int, 1>{});
    case 4:
    case 8:
        return f(std::integral_constant<int, 8>{});
    case 15:
    case 16:
        return f(std::integral_constant<int, 16>{});
    case 24:
        return f(std::integral_constant<int, 24>{});
    default:
        return f(std::integral_constant<int, 32>{});
    }
}

// Where and how a bitmap keeps its pixels; Get and Put read and write one
// pixel value of its depth.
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
            return PixelAt<1>(row, x);
        case 4:
        case 8:
            return PixelAt<8>(row, x);
        case 15:
        case 16:
            return PixelAt<16>(row, x);
        case 24:
            return PixelAt<24>(row, x);
        default:
            return PixelAt<32>(row, x);
        }
    }

    void Put(int64_t x, int64_t y, uint32_t v) {
        uchar* row = bits + y * bpl;
        switch (bpp) {
        case 1:
            PixelPut<1>(row, x, v);
            break;
        case 4:
        case 8:
            PixelPut<8>(row, x, v);
            break;
        case 15:
        case 16:
            PixelPut<16>(row, x, v);
            break;
        case 24:
            PixelPut<24>(row, x, v);
            break;
        default:
            PixelPut<32>(row, x, v);
            break;
        }
    }

    // Writes value v (raster operation rop) at one pixel.
    void Pixel(int64_t x, int64_t y, uint32_t v, int rop) {
        if (rop == R2_COPYPEN) {
            Put(x, y, v);
        } else if (rop != R2_NOP) {
            Put(x, y, Rop2(rop, v, Get(x, y), mask));
        }
    }

    // Writes value v (raster operation rop) over rows [a, b] of column x.
    void Column(int64_t x, int64_t a, int64_t b, uint32_t v, int rop) {
        if (rop == R2_COPYPEN && bpp == 32) {
            const uint32_t c = 0xFF000000u | v;
            for (int64_t y = a; y <= b; ++y) {
                std::memcpy(bits + y * bpl + 4 * x, &c, 4);
            }
            return;
        }
        if (rop == R2_COPYPEN && bpp == 24) {
            uchar* p = bits + a * bpl + 3 * x;
            for (int64_t y = a; y <= b; ++y, p += bpl) {
                p[0] = static_cast<uchar>(v & 0xFF);
                p[1] = static_cast<uchar>((v >> 8) & 0xFF);
                p[2] = static_cast<uchar>((v >> 16) & 0xFF);
            }
            return;
        }
        for (int64_t y = a; y <= b; ++y) {
            Pixel(x, y, v, rop);
        }
    }

    // Writes value v (raster operation rop) over [a, b] on row y.
    void Run(int64_t y, int64_t a, int64_t b, uint32_t v, int rop) {
        if (rop == R2_NOP) {
            return;
        }
        if (rop == R2_COPYPEN && bpp == 32) {
            uint32_t* p = reinterpret_cast<uint32_t*>(bits + y * bpl) + a;
            FillPixels(p, b - a + 1, 0xFF000000u | v);
            return;
        }
        if (rop == R2_COPYPEN && bpp == 24) {
            uchar* p = bits + y * bpl + 3 * a;
            // Four bytes per pixel but the last, the fourth landing on the
            // next pixel's first byte, which that pixel writes again: one
            // store per pixel rather than three.
            const uint32_t c = v & 0xFFFFFF;
            int64_t x = a;
            // A long run (a bitmap's background) sixteen pixels a step,
            // copied from a pattern of them.
            if (b - a >= 64) {
                uchar pattern[48];
                for (int i = 0; i < 16; ++i) {
                    std::memcpy(pattern + 3 * i, &c, 3);
                }
                for (; x + 16 <= b; x += 16, p += sizeof pattern) {
                    std::memcpy(p, pattern, sizeof pattern);
                }
            }
            for (; x < b; ++x, p += 3) {
                std::memcpy(p, &c, 4);
            }
            const uint16_t low = static_cast<uint16_t>(v & 0xFFFF);
            std::memcpy(p, &low, 2);
            p[2] = static_cast<uchar>((v >> 16) & 0xFF);
            return;
        }
        for (int64_t x = a; x <= b; ++x) {
            Put(x, y, rop == R2_COPYPEN ? v : Rop2(rop, v, Get(x, y), mask));
        }
    }
};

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
    // An 8 x 8 monochrome pattern (rows top first, bit 7 leftmost), aligned
    // to the context's brush origin: 0 paints fg, 1 paints bg.
    bool pattern = false;
    uint64_t rows = 0;
    int64_t orgX = 0;
    int64_t orgY = 0;
    // A pattern of any size (a bitmap brush): device values row by row,
    // tiled from the brush origin; `image` points into imageHold or into
    // the brush's own values for 32-bit surfaces.
    const uint32_t* image = nullptr;
    int imageW = 0;
    int imageH = 0;
    std::shared_ptr<const std::vector<uint32_t>> imageHold;

    uint32_t ImageAt(int64_t x, int64_t y) const {
        const int64_t ix = ((x - orgX) % imageW + imageW) % imageW;
        const int64_t iy = ((y - orgY) % imageH + imageH) % imageH;
        return image[iy * imageW + ix];
    }

    bool HatchOn(int64_t x, int64_t y) const {
        if (pattern) {
            const uint64_t row = (rows >> (8 * ((y - orgY) & 7))) & 0xFF;
            return ((row >> (7 - ((x - orgX) & 7))) & 1) == 0;
        }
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

// ---------------------------------------------------------------------------
// Objects and handles

enum class Kind : uint8_t { Pen, Brush, Font, Bitmap, Region, DC, EnhMeta };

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

// The pixels of a bitmap brush, fixed when the brush is made: colours, or
// for a monochrome bitmap which pixels are white (those paint in the
// background colour, the others in the text colour).
struct BrushPattern {
    int width = 0;
    int height = 0;
    bool mono = false;
    std::vector<COLORREF> colours;
    std::vector<uint8_t> white;
    // The colours as 32-bit device values, the surface windows paint on.
    std::vector<uint32_t> device32;
};

struct BrushObj : GdiObject {
    BrushObj() : GdiObject(Kind::Brush) {}
    LOGBRUSH lb{};
    std::shared_ptr<const BrushPattern> pattern; // BS_PATTERN brushes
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
    // Where an underline drawn by the layer (a "&" prefix) sits below the
    // baseline, and how thick it is.
    int underlineOffset = 1;
    int underlineWidth = 1;
    // Where a struck-out font's line sits above the baseline.
    int strikeOutOffset = 3;
    FontReal() {
        for (std::atomic<float>& advance : latin_) {
            advance.store(kUnmeasured, std::memory_order_relaxed);
        }
    }
    // The whole-pixel advance of a character U+0000 to U+00FF: text of
    // these characters is measured and placed glyph by glyph with them, as
    // the original platform places text (control characters advance 0).
    // Each is measured on its first use, from any thread: measuring all of
    // them when the font is made loads every glyph of the face, which costs
    // a start more than all the text it shows.
    float Latin(char16_t c) const {
        const float advance = latin_[c & 0xFF].load(std::memory_order_relaxed);
        return advance != kUnmeasured ? advance : MeasureLatin(c & 0xFF);
    }
    // Glyphs of U+0020 to U+00FF as runs of set pixels around the pen
    // position on the baseline, made on first use (any thread may draw).
    struct Glyph {
        bool made = false;
        struct Run {
            int16_t dy;
            int16_t x0;
            int16_t x1; // inclusive
        };
        std::vector<Run> runs;
    };
    std::mutex glyphMutex;
    std::array<Glyph, 256> glyphs;

private:
    static constexpr float kUnmeasured = -1;
    float MeasureLatin(char16_t c) const;
    // Two threads measuring one character at once store the same value.
    mutable std::array<std::atomic<float>, 256> latin_;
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
    POINT org; // the viewport origin, device coordinates
    POINT brushOrg;
    bool hasClip = false;
    QRegion clip; // device coordinates
    // The mapping of logical to device coordinates. `mapped` is false while
    // the mode is MM_TEXT and the window origin (0, 0): logical coordinates
    // plus org are then device coordinates, the one test every primitive
    // pays for the mapping.
    bool mapped = false;
    int mapMode = MM_TEXT;
    POINT winOrg;
    SIZE winExt{1, 1};
    SIZE vpExt{1, 1};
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

struct EmfRecorder;

struct DcObj : GdiObject {
    DcObj() : GdiObject(Kind::DC) {}
    HDC handle = nullptr;
    DcState st;
    std::vector<DcState> saved;
    int dpi = 96;
    uint64_t clipVersion = 1;
    ClipArea area;
    // The selected bitmap's pixels, taken when the area is rebuilt.
    Surface surface;
    // The pen's ink as last resolved, and what it was resolved from.
    struct PenCache {
        bool valid = false;
        LOGPEN lp{};
        COLORREF bkColor = 0;
        int bkMode = 0;
        int rop2 = 0;
        int bpp = 0;
        PenInk ink;
    };
    mutable PenCache penCache;
    // A window context's visible region (device coordinates): every clip
    // the context is given is intersected with it.
    bool hasSystemClip = false;
    QRegion systemClip;
    // A printer's context (CreatePrinterDC): what GetDeviceCaps answers
    // in place of the selected bitmap's, which it keeps.
    bool printer = false;
    PrinterDeviceCaps printerCaps;
    // What GetDeviceCaps(TECHNOLOGY) answers for such a context.
    int technology = DT_RASPRINTER;
    // A recording context (CreateEnhMetaFileA): its calls become records.
    std::shared_ptr<EmfRecorder> rec;
    // Under a mapping, the selected font made again at its device height,
    // and what it was made from.
    struct MappedFont {
        std::weak_ptr<FontObj> from;
        LONG height = 0;
        LONG width = 0;
        std::shared_ptr<FontObj> font;
    };
    MappedFont mappedFont;
};

// Handles name a slot of this table and the slot's generation. Slots live in
// chunks that never move, so that a handle is resolved without a lock: two
// reads and a generation check (Peek). Adding and removing take the lock,
// since any thread may make or delete objects. A handle of a deleted object
// fails the generation check. Peek's pointer is valid until the object is
// deleted; a thread must not delete an object another thread is drawing
// with, as on the original platform.
class HandleTable {
public:
    HGDIOBJ Add(std::shared_ptr<GdiObject> object) {
        std::lock_guard<std::mutex> lock(mutex_);
        size_t index;
        if (!free_.empty()) {
            index = free_.back();
            free_.pop_back();
        } else {
            if (next_ >= kMaxChunks * kChunkSize) {
                return nullptr;
            }
            index = next_++;
            std::atomic<Slot*>& chunk = chunks_[index >> kChunkBits];
            if (chunk.load(std::memory_order_relaxed) == nullptr) {
                // Kept for the whole run, like the table.
                chunk.store(new Slot[kChunkSize], std::memory_order_release);
            }
        }
        Slot& slot = SlotAt(index);
        slot.raw.store(object.get(), std::memory_order_release);
        slot.object = std::move(object);
        return Encode(index, slot.generation.load(std::memory_order_relaxed));
    }

    // The object a handle names, without a lock; nullptr for a bad or stale
    // handle.
    GdiObject* Peek(const void* handle) const {
        size_t index;
        uint32_t generation;
        if (!Decode(handle, index, generation) || index >= kMaxChunks * kChunkSize) {
            return nullptr;
        }
        const Slot* chunk = chunks_[index >> kChunkBits].load(std::memory_order_acquire);
        if (chunk == nullptr) {
            return nullptr;
        }
        const Slot& slot = chunk[index & (kChunkSize - 1)];
        if ((slot.generation.load(std::memory_order_acquire) & kGenMask) != generation) {
            return nullptr;
        }
        GdiObject* object = slot.raw.load(std::memory_order_acquire);
        // A slot emptied and filled again between the two reads.
        if ((slot.generation.load(std::memory_order_acquire) & kGenMask) != generation) {
            return nullptr;
        }
        return object;
    }

    // Where the generation of a handle's slot lives (slots never move and are
    // never freed) and the generation the handle expects; nullptr for a bad
    // or stale handle. Lets a holder of the object's pointer check it with
    // one read (DirectDc).
    const std::atomic<uint32_t>* GenerationOf(const void* handle, uint32_t& generation) const {
        size_t index;
        if (Peek(handle) == nullptr || !Decode(handle, index, generation)) {
            return nullptr;
        }
        return &chunks_[index >> kChunkBits]
                    .load(std::memory_order_acquire)[index & (kChunkSize - 1)]
                    .generation;
    }

    static constexpr uint32_t kGenMask = (1u << 20) - 1;

    // A shared reference, for holding an object beyond the call (selection).
    std::shared_ptr<GdiObject> Get(const void* handle) {
        size_t index;
        uint32_t generation;
        if (!Decode(handle, index, generation)) {
            return nullptr;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        if (index >= next_ || (SlotAt(index).generation & kGenMask) != generation) {
            return nullptr;
        }
        return SlotAt(index).object;
    }

    // Objects alive now (stock objects included).
    size_t LiveCount() {
        std::lock_guard<std::mutex> lock(mutex_);
        return next_ - free_.size();
    }

    bool Remove(const void* handle) {
        size_t index;
        uint32_t generation;
        if (!Decode(handle, index, generation)) {
            return false;
        }
        std::shared_ptr<GdiObject> doomed; // released outside the lock
        std::lock_guard<std::mutex> lock(mutex_);
        if (index >= next_) {
            return false;
        }
        Slot& slot = SlotAt(index);
        if ((slot.generation & kGenMask) != generation || !slot.object) {
            return false;
        }
        doomed = std::move(slot.object);
        slot.raw.store(nullptr, std::memory_order_release);
        slot.generation.fetch_add(1, std::memory_order_acq_rel);
        free_.push_back(index);
        return true;
    }

private:
    static constexpr int kGenBits = 20;
    static constexpr int kChunkBits = 10;
    static constexpr size_t kChunkSize = size_t(1) << kChunkBits;
    static constexpr size_t kMaxChunks = size_t(1) << 14;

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
        std::atomic<uint32_t> generation{0};
        std::atomic<GdiObject*> raw{nullptr};
        std::shared_ptr<GdiObject> object; // under the lock
    };
    Slot& SlotAt(size_t index) {
        return chunks_[index >> kChunkBits].load(
            std::memory_order_relaxed)[index & (kChunkSize - 1)];
    }

    std::mutex mutex_;
    std::array<std::atomic<Slot*>, kMaxChunks> chunks_{};
    size_t next_ = 0; // slots handed out so far, under the lock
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
    // The screen's pixels per inch, which a memory context made without a
    // reference reports as on Windows; kept by the UI thread as it reads
    // the screen's scale, read by any thread.
    std::atomic<int> screenDpi{96};
};

Globals* CreateGlobals();

// Created once and kept for the whole run: bitmaps and fonts may be released
// by static destructors of other units at exit.
inline Globals& G() {
    static Globals* globals = CreateGlobals();
    return *globals;
}

// The object a handle names if it is of the kind, without a lock (see
// HandleTable); nullptr otherwise.
template <class T> T* Find(const void* handle, Kind kind) {
    GdiObject* obj = G().table.Peek(handle);
    if (obj == nullptr || obj->kind != kind) {
        return nullptr;
    }
    return static_cast<T*>(obj);
}

// A shared reference to the object, for keeping it selected.
template <class T> std::shared_ptr<T> Share(const void* handle, Kind kind) {
    std::shared_ptr<GdiObject> obj = G().table.Get(handle);
    if (!obj || obj->kind != kind) {
        return nullptr;
    }
    return std::static_pointer_cast<T>(obj);
}

inline DcObj* LookupDc(HDC dc) {
    return Find<DcObj>(dc, Kind::DC);
}
inline RegionObj* LookupRgn(HRGN rgn) {
    return Find<RegionObj>(rgn, Kind::Region);
}
inline BrushObj* LookupBrush(HBRUSH brush) {
    return Find<BrushObj>(brush, Kind::Brush);
}
inline BitmapObj* LookupBitmap(HBITMAP bmp) {
    return Find<BitmapObj>(bmp, Kind::Bitmap);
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

// ---------------------------------------------------------------------------
// Pixel storage (GdiPixels.cpp)

QImage::Format QtFormatFor(int bpp);
// Depths a bitmap can have; anything else is 32.
int NormalizeBpp(UINT bpp);

Surface SurfaceOf(BitmapObj& bmp);
// A white bitmap; nullptr when its pixels cannot be had.
std::shared_ptr<BitmapObj> NewBitmap(int width, int height, int bpp);

// ---------------------------------------------------------------------------
// Contexts (GdiContext.cpp)

void SetBitmapOf(DcState& st, const std::shared_ptr<BitmapObj>& bmp, HGDIOBJ handle);
// The context's drawable area, rebuilt when its clip or bitmap changed.
const ClipArea& RebuildArea(DcObj& dc);
inline const ClipArea& AreaOf(DcObj& dc) {
    return dc.area.version == dc.clipVersion ? dc.area : RebuildArea(dc);
}
// Marks the drawable area as changed (clip, bitmap or saved state).
void ClipChanged(DcObj& dc);

struct Target {
    DcObj* dc = nullptr;
    Surface s;
    const ClipArea* area = nullptr;
};

// Resolves a context for drawing; false for a bad handle.
bool Open(HDC handle, Target& t);
// The same for a context already resolved.
void Open(DcObj& dc, Target& t);

// A context reached once through its handle and then directly: Get checks
// only that the handle's generation still holds (the context was not
// deleted), without a table look-up. For a canvas that draws through one
// handle call after call.
class DirectDc {
public:
    void Attach(HDC handle) {
        dc_ = LookupDc(handle);
        generation_ = dc_ != nullptr ? G().table.GenerationOf(handle, expected_) : nullptr;
        if (generation_ == nullptr) {
            dc_ = nullptr;
        }
    }
    DcObj* Get() const {
        if (dc_ == nullptr ||
            (generation_->load(std::memory_order_acquire) & HandleTable::kGenMask) != expected_) {
            return nullptr;
        }
        return dc_;
    }

private:
    DcObj* dc_ = nullptr;
    const std::atomic<uint32_t>* generation_ = nullptr;
    uint32_t expected_ = 0;
};
// Logical to device coordinates under a mapping (GdiMapping.cpp).
void MapToDevice(const DcObj& dc, int64_t& x, int64_t& y);
// Logical to device coordinates: the viewport origin added, or the mapping.
inline void ToDevicePoint(const DcObj& dc, int64_t& x, int64_t& y) {
    if (dc.st.mapped) {
        MapToDevice(dc, x, y);
        return;
    }
    x += dc.st.org.x;
    y += dc.st.org.y;
}
// A rectangle's corners to device coordinates. A mapping may turn a
// rectangle over (y grows upwards in the metric modes): its device corners
// are then put in order, so that it covers the same pixels either way up.
inline void ToDeviceRect(const DcObj& dc, int64_t& l, int64_t& t, int64_t& r, int64_t& b) {
    ToDevicePoint(dc, l, t);
    ToDevicePoint(dc, r, b);
    if (dc.st.mapped) {
        if (l > r) {
            std::swap(l, r);
        }
        if (t > b) {
            std::swap(t, b);
        }
    }
}
// Device to logical coordinates.
void ToLogicalPoint(const DcObj& dc, int64_t& x, int64_t& y);
// Lengths along x or y, logical to device (unsigned) and device to logical
// (signed, so that a device step to the right or down is the logical one).
int64_t DeviceLengthX(const DcObj& dc, int64_t v);
int64_t DeviceLengthY(const DcObj& dc, int64_t v);
int64_t LogicalStepX(const DcObj& dc, int64_t v);
int64_t LogicalStepY(const DcObj& dc, int64_t v);

// ---------------------------------------------------------------------------
// Drawing (GdiDraw.cpp)

// The ink of a pen: its own style, width and colour; background colour and
// mode and the raster operation from the context.
PenInk PenInkOf(const LOGPEN& lp, const DcObj& dc, int bpp);
PenInk PenOf(const DcObj& dc, int bpp);
// LineTo on a resolved context.
BOOL LineToOn(DcObj& dc, int x, int y);
// A brush style of this layer's own: an 8 x 8 pattern packed into lbHatch.
constexpr UINT kPatternBrushStyle = 7;
BrushInk InkOf(const LOGBRUSH& lb, const DcObj& dc, int bpp);
BrushInk InkOf(const BrushObj& brush, const DcObj& dc, int bpp);
// Fills the visible part of [a, b] on row y with the brush.
void FillRun(Surface& s, const ClipArea& area, int64_t y, int64_t a, int64_t b,
             const BrushInk& brush, int rop);
// Fills [l, r) x [t, b) (logical) with a brush, ignoring the raster operation.
bool FillBox(Target& t, const BrushInk& ink, int64_t l, int64_t top, int64_t r, int64_t b);

// ---------------------------------------------------------------------------
// Text (GdiText.cpp)

// The font's metrics and toolkit font, made on first use and kept with the
// font object (so per handle).
const FontReal& Realize(FontObj& font);
// The toolkit family a font of this face name and pitch shows in.
QString FamilyOfFace(const LOGFONTA& lf);
// The selected font at device size: under a mapping its height and width
// are logical units (GdiMapping.cpp).
const FontReal& MappedFontOf(DcObj& dc);
std::shared_ptr<FontObj> MappedFontObject(DcObj& dc);
inline const FontReal& FontOf(DcObj& dc) {
    return dc.st.mapped ? MappedFontOf(dc) : Realize(*dc.st.font);
}
// 8-bit text for display: UTF-8 when it is valid UTF-8 with a byte above
// 0x7F, else Windows-1252; cut at the first NUL. utf8, when given, tells
// which of the two it was.
QString DecodeText(const char* text, int length, bool* utf8 = nullptr);
// The pen position after each unit of s: x[0] = 0, x[i + 1] the end of unit
// i. A tab advances to the next multiple of tabWidth when that is above 0,
// else by nothing. One measure for measuring and drawing alike.
void TextAdvances(const FontReal& real, const QChar* s, int n, double tabWidth,
                  std::vector<double>& x);
// The advance width of text in whole pixels (TextAdvances, rounded).
int TextWidthOf(const FontReal& real, const QString& text);
// Draws text with its cell's top-left (or the point that `align`, TA_
// flags, names) at (x, y), device coordinates; clipRect, when given,
// limits it further; fillCell fills the cell with the background colour.
void DrawTextAt(Target& t, int64_t x, int64_t y, const QString& text, const QRect* clipRect,
                bool fillCell, UINT align);

// ---------------------------------------------------------------------------
// Recording contexts (Metafile.cpp). The drawing calls of a context with a
// recorder call these first, with their logical arguments; nothing else
// changes for the call.

struct EnhMetaObj : GdiObject {
    EnhMetaObj() : GdiObject(Kind::EnhMeta) {}
    std::vector<uint8_t> bytes;
};

// A record of 32-bit values (modes, colours, points, states); the types
// are the record types of EmfFormat_p.h.
void RecValues(DcObj& dc, uint32_t type, std::initializer_list<int32_t> values);
// A shape of a box (Rectangle, Ellipse), logical.
void RecBox(DcObj& dc, uint32_t type, int l, int t, int r, int b);
void RecPoly(DcObj& dc, uint32_t type, const POINT* points, int count);
void RecPolyPolyline(DcObj& dc, const POINT* points, const DWORD* counts, DWORD polylines);
// The pen, brush or font just selected.
void RecSelected(DcObj& dc, Kind kind);
// The clip region just set (none: the whole device).
void RecClip(DcObj& dc);
// Rectangles (logical) filled with a brush, as FillRect and FillRgn do.
void RecFill(DcObj& dc, const BrushObj& brush, const std::vector<QRect>& rects);
// A brush origin (device coordinates).
void RecBrushOrg(DcObj& dc, int x, int y);
void RecText(DcObj& dc, int x, int y, UINT options, const RECT* rect, const QString& text);
// Text a formatter placed (device coordinates), clipped to clipRect.
void RecPlacedText(DcObj& dc, int64_t x, int64_t y, const QString& text, const QRect* clipRect,
                   UINT align);
// A prefix underline a formatter drew (device pixels x0..x1 from row y,
// `rows` high) in the text colour, clipped to clipRect.
void RecUnderline(DcObj& dc, int64_t x0, int64_t x1, int64_t y, int rows, const QRect* clipRect);
// A block transfer; src is null when the operation takes no source.
void RecBlit(DcObj& dc, int64_t x, int64_t y, int64_t w, int64_t h, DcObj* src, int64_t sx,
             int64_t sy, int64_t sw, int64_t sh, DWORD rop, const COLORREF* key);

// ---------------------------------------------------------------------------
// Regions (GdiRegion.cpp)

int RegionType(const QRegion& r);
// Sets the context's clip region (device coordinates); returns its type.
int SetClip(DcObj& dc, const QRegion& rgn);

} // namespace gdi
