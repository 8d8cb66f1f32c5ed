#pragma once
// Internal to the drawing layer: the byte layout of enhanced-metafile
// records (little-endian, every record a multiple of 4 bytes: type, size,
// then its fields), written by recording contexts and read by the player.

#include "Windows.h"

#include <QImage>
#include <QRect>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace emf {

inline constexpr uint32_t kHeader = 1;
inline constexpr uint32_t kPolygon = 3;
inline constexpr uint32_t kPolyline = 4;
inline constexpr uint32_t kPolyPolyline = 7;
inline constexpr uint32_t kSetWindowExtEx = 9;
inline constexpr uint32_t kSetWindowOrgEx = 10;
inline constexpr uint32_t kSetViewportExtEx = 11;
inline constexpr uint32_t kSetViewportOrgEx = 12;
inline constexpr uint32_t kSetBrushOrgEx = 13;
inline constexpr uint32_t kEof = 14;
inline constexpr uint32_t kSetPixelV = 15;
inline constexpr uint32_t kSetMapMode = 17;
inline constexpr uint32_t kSetBkMode = 18;
inline constexpr uint32_t kSetPolyFillMode = 19;
inline constexpr uint32_t kSetRop2 = 20;
inline constexpr uint32_t kSetTextAlign = 22;
inline constexpr uint32_t kSetTextColor = 24;
inline constexpr uint32_t kSetBkColor = 25;
inline constexpr uint32_t kMoveToEx = 27;
inline constexpr uint32_t kExcludeClipRect = 29;
inline constexpr uint32_t kIntersectClipRect = 30;
inline constexpr uint32_t kSaveDc = 33;
inline constexpr uint32_t kRestoreDc = 34;
inline constexpr uint32_t kSelectObject = 37;
inline constexpr uint32_t kCreatePen = 38;
inline constexpr uint32_t kCreateBrushIndirect = 39;
inline constexpr uint32_t kDeleteObject = 40;
inline constexpr uint32_t kEllipse = 42;
inline constexpr uint32_t kRectangle = 43;
inline constexpr uint32_t kLineTo = 54;
inline constexpr uint32_t kFillRgn = 71;
inline constexpr uint32_t kExtSelectClipRgn = 75;
inline constexpr uint32_t kBitBlt = 76;
inline constexpr uint32_t kStretchDiBits = 81;
inline constexpr uint32_t kExtCreateFontIndirectW = 82;
inline constexpr uint32_t kExtTextOutW = 84;
inline constexpr uint32_t kCreateMonoBrush = 93;
inline constexpr uint32_t kCreateDibPatternBrushPt = 94;
inline constexpr uint32_t kTransparentBlt = 116;

// The header with both extensions (pixel format, micrometres).
inline constexpr size_t kHeaderSize = 108;

inline uint32_t Read32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint16_t Read16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

class Writer {
public:
    size_t Size() const { return bytes_.size(); }
    void Reserve(size_t n) {
        // A fresh writer is filled by assign: GCC 12 reads the inlined move
        // of an empty vector's bytes inside resize as out of bounds.
        if (bytes_.empty()) {
            bytes_.assign(n, 0);
        } else {
            bytes_.resize(bytes_.size() + n, 0);
        }
    }
    void Put16(uint16_t v) {
        bytes_.push_back(static_cast<uint8_t>(v & 0xFF));
        bytes_.push_back(static_cast<uint8_t>(v >> 8));
    }
    void Put32(uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            bytes_.push_back(static_cast<uint8_t>((v >> (8 * i)) & 0xFF));
        }
    }
    void PutFloat(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        Put32(v);
    }
    void PutBytes(const void* data, size_t n) {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes_.insert(bytes_.end(), p, p + n);
    }
    void Align() {
        while (bytes_.size() % 4 != 0) {
            bytes_.push_back(0);
        }
    }
    uint32_t Get32(size_t at) const { return Read32(bytes_.data() + at); }
    void Patch32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            bytes_[at + static_cast<size_t>(i)] = static_cast<uint8_t>((v >> (8 * i)) & 0xFF);
        }
    }
    // A record's start: its type and a size patched by End.
    size_t Begin(uint32_t type) {
        const size_t at = bytes_.size();
        Put32(type);
        Put32(0);
        return at;
    }
    void End(size_t at) {
        Align();
        Patch32(at + 4, static_cast<uint32_t>(bytes_.size() - at));
    }
    std::vector<uint8_t>& Bytes() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// RGNDATA: the 32-byte header, then the rectangles (right and bottom
// exclusive).
inline void PutRegion(Writer& w, const std::vector<QRect>& rects) {
    QRect box;
    for (const QRect& r : rects) {
        box = box.united(r);
    }
    w.Put32(32);
    w.Put32(1);
    w.Put32(static_cast<uint32_t>(rects.size()));
    w.Put32(static_cast<uint32_t>(16 * rects.size()));
    auto put = [&](const QRect& r) {
        w.Put32(static_cast<uint32_t>(r.left()));
        w.Put32(static_cast<uint32_t>(r.top()));
        w.Put32(static_cast<uint32_t>(r.right() + 1));
        w.Put32(static_cast<uint32_t>(r.bottom() + 1));
    };
    put(box);
    for (const QRect& r : rects) {
        put(r);
    }
}

struct HeaderInfo {
    RECT bounds;
    RECT frame;
    int deviceW = 0;
    int deviceH = 0;
    int dpi = 96;
    uint32_t records = 0;
    uint32_t handles = 1;
    std::u16string description; // with its NUL, or empty
};

// A device-independent bitmap's pixels, top row first. `index` holds each
// pixel's colour-table index for a 1-bit bitmap (a monochrome brush paints
// index 0 in the text colour and 1 in the background colour), else nothing.
struct DibPixels {
    QImage image; // RGB32
    std::vector<uint8_t> index;
};

// A bitmap's header read: its size, depth, the bytes of its header, masks
// and colour table (what a packed bitmap holds before its rows) and of a
// row.
struct DibHeader {
    int32_t width = 0;
    int32_t height = 0;
    bool topDown = false;
    uint16_t bpp = 0;
    bool masked = false;
    uint32_t headSize = 0;
    uint32_t colours = 0;
    size_t infoBytes = 0;
    uint64_t stride = 0;
};
// False for a header DecodeDib cannot read or cbBmi bytes do not hold.
bool ParseDib(const uint8_t* bmi, size_t cbBmi, DibHeader& header);

// Decodes a bitmap: its header and colour table (cbBmi bytes at bmi) and
// its rows (cbBits bytes at bits). Uncompressed 1, 4 and 8 bits through the
// colour table, 16 bits as 5-5-5 or through bit masks, 24 and 32 bits.
// False for anything else, or for rows or a table the bytes do not hold.
bool DecodeDib(const uint8_t* bmi, size_t cbBmi, const uint8_t* bits, size_t cbBits,
               DibPixels& out);
// The same for a bitmap that a record of `size` bytes at rec places by
// offsets from its start.
bool DecodeDibIn(const uint8_t* rec, size_t size, uint32_t offBmi, uint32_t cbBmi, uint32_t offBits,
                 uint32_t cbBits, DibPixels& out);

// A 32-bit bitmap of an image's pixels (the caller's to delete).
HBITMAP BitmapOf(const QImage& image);

// The brush of a monochrome brush record's pixels: a pattern brush of a
// 1-bit bitmap, as the program made it. nullptr for a bitmap of another
// depth.
HBRUSH MonoBrush(const DibPixels& dib);

// A 1-bit bitmap, as a monochrome brush records it: the 40-byte header, a
// black and white colour table, then rows bottom-up, each padded to 4
// bytes; `white` says per pixel (top row first) whether it is index 1.
// Answers the sizes of the header with its table and of the rows.
void PutMonoDib(Writer& w, int width, int height, const std::vector<uint8_t>& white,
                uint32_t& cbBmi, uint32_t& cbBits);

// Writes the header into the space reserved at the start of body (the
// records follow it) and answers the bytes.
std::vector<uint8_t> Finish(Writer& body, const HeaderInfo& info);

// Whether the bytes are an enhanced metafile whose every record lies inside
// them: the header first (signature, sizes), records of a size that is a
// multiple of 4 and at least 8, the end record last.
bool Valid(const uint8_t* data, size_t size);

} // namespace emf
