// Windows-metafile records: an enhanced metafile converted to them, and
// them played onto a recording context to make an enhanced metafile. Every
// record's size and counts are checked against its bytes.

#include "EmfFormat_p.h"
#include "GdiExtra.h"
#include "Gdi_p.h"

#include <QString>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

namespace {

using namespace gdi;
using emf::Read16;
using emf::Read32;

int32_t I32(const uint8_t* p) {
    return static_cast<int32_t>(Read32(p));
}
int16_t I16(const uint8_t* p) {
    return static_cast<int16_t>(Read16(p));
}
uint16_t Clamp16(int64_t v) {
    return static_cast<uint16_t>(static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767)));
}

constexpr uint16_t kMetaEof = 0x0000;
constexpr uint16_t kMetaSaveDc = 0x001E;
constexpr uint16_t kMetaSetBkMode = 0x0102;
constexpr uint16_t kMetaSetMapMode = 0x0103;
constexpr uint16_t kMetaSetRop2 = 0x0104;
constexpr uint16_t kMetaSetPolyFillMode = 0x0106;
constexpr uint16_t kMetaRestoreDc = 0x0127;
constexpr uint16_t kMetaSelectObject = 0x012D;
constexpr uint16_t kMetaSelectClipRegion = 0x012C;
constexpr uint16_t kMetaSetTextAlign = 0x012E;
constexpr uint16_t kMetaDeleteObject = 0x01F0;
constexpr uint16_t kMetaSetBkColor = 0x0201;
constexpr uint16_t kMetaSetTextColor = 0x0209;
constexpr uint16_t kMetaSetWindowOrg = 0x020B;
constexpr uint16_t kMetaSetWindowExt = 0x020C;
constexpr uint16_t kMetaSetViewportOrg = 0x020D;
constexpr uint16_t kMetaSetViewportExt = 0x020E;
constexpr uint16_t kMetaLineTo = 0x0213;
constexpr uint16_t kMetaMoveTo = 0x0214;
constexpr uint16_t kMetaCreatePenIndirect = 0x02FA;
constexpr uint16_t kMetaCreateFontIndirect = 0x02FB;
constexpr uint16_t kMetaCreateBrushIndirect = 0x02FC;
constexpr uint16_t kMetaPolygon = 0x0324;
constexpr uint16_t kMetaPolyline = 0x0325;
constexpr uint16_t kMetaExcludeClipRect = 0x0415;
constexpr uint16_t kMetaIntersectClipRect = 0x0416;
constexpr uint16_t kMetaEllipse = 0x0418;
constexpr uint16_t kMetaRectangle = 0x041B;
constexpr uint16_t kMetaSetPixel = 0x041F;
constexpr uint16_t kMetaDibCreatePatternBrush = 0x0142;
constexpr uint16_t kMetaTextOut = 0x0521;
constexpr uint16_t kMetaPolyPolygon = 0x0538;
constexpr uint16_t kMetaPatBlt = 0x061D;
constexpr uint16_t kMetaExtTextOut = 0x0A32;
constexpr uint16_t kMetaStretchDib = 0x0F43;
// The style of a pattern brush of a colour bitmap.
constexpr uint16_t kDibPatternStyle = 6;

// ---------------------------------------------------------------------------
// Enhanced to Windows records. The Windows records' logical units are the
// enhanced picture's device pixels: each enhanced record's coordinates pass
// through its own mapping (kept on a context of the reference's
// resolution), so the Windows records need no mapping of their own.

class WmfWriter {
public:
    void Record(uint16_t function, std::initializer_list<uint16_t> params) {
        Start(function);
        for (uint16_t v : params) {
            Word(v);
        }
        Finish();
    }
    void Start(uint16_t function) {
        at_ = bytes_.size();
        Word(0);
        Word(0);
        Word(function);
    }
    void Word(uint16_t v) {
        bytes_.push_back(static_cast<uint8_t>(v & 0xFF));
        bytes_.push_back(static_cast<uint8_t>(v >> 8));
    }
    void Dword(uint32_t v) {
        Word(static_cast<uint16_t>(v & 0xFFFF));
        Word(static_cast<uint16_t>(v >> 16));
    }
    void Bytes(const uint8_t* p, size_t n) {
        bytes_.insert(bytes_.end(), p, p + n);
        if (bytes_.size() % 2 != 0) {
            bytes_.push_back(0);
        }
    }
    void Finish() {
        const uint32_t words = static_cast<uint32_t>((bytes_.size() - at_) / 2);
        maxRecord_ = std::max(maxRecord_, words);
        for (int i = 0; i < 4; ++i) {
            bytes_[at_ + static_cast<size_t>(i)] = static_cast<uint8_t>((words >> (8 * i)) & 0xFF);
        }
    }
    std::vector<uint8_t> Done(uint16_t objects) {
        Record(kMetaEof, {});
        std::vector<uint8_t> out;
        auto w16 = [&](uint16_t v) {
            out.push_back(static_cast<uint8_t>(v & 0xFF));
            out.push_back(static_cast<uint8_t>(v >> 8));
        };
        const uint32_t words = static_cast<uint32_t>(9 + bytes_.size() / 2);
        w16(1);
        w16(9);
        w16(0x0300);
        w16(static_cast<uint16_t>(words & 0xFFFF));
        w16(static_cast<uint16_t>(words >> 16));
        w16(objects);
        w16(static_cast<uint16_t>(maxRecord_ & 0xFFFF));
        w16(static_cast<uint16_t>(maxRecord_ >> 16));
        w16(0);
        out.insert(out.end(), bytes_.begin(), bytes_.end());
        return out;
    }

private:
    std::vector<uint8_t> bytes_;
    size_t at_ = 0;
    uint32_t maxRecord_ = 0;
};

class ToWmf {
public:
    ToWmf(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Run(std::vector<uint8_t>& out);

private:
    struct Rec {
        const uint8_t* p;
        uint32_t size;
        int32_t At(size_t off) const { return I32(p + off); }
        uint32_t U(size_t off) const { return Read32(p + off); }
    };
    // Sums of two fields arrive as 64-bit values.
    void Point(int64_t x, int64_t y, int64_t& dx, int64_t& dy) {
        auto c = [](int64_t v) {
            return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
        };
        POINT pt(c(x), c(y));
        LPtoDP(shadow_, &pt, 1);
        dx = pt.x;
        dy = pt.y;
    }
    void Rect(uint16_t function, const Rec& r, size_t off) {
        int64_t l, t, rr, b;
        Point(r.At(off), r.At(off + 4), l, t);
        Point(r.At(off + 8), r.At(off + 12), rr, b);
        out_.Record(function, {Clamp16(std::max(t, b)), Clamp16(std::max(l, rr)),
                               Clamp16(std::min(t, b)), Clamp16(std::min(l, rr))});
    }
    // Device length of a logical length along x (or y).
    int64_t Length(int32_t v, bool alongY) {
        SIZE we, ve;
        GetWindowExtEx(shadow_, &we);
        GetViewportExtEx(shadow_, &ve);
        const double s =
            alongY ? std::fabs(double(ve.cy) / we.cy) : std::fabs(double(ve.cx) / we.cx);
        return std::llround(v * s);
    }
    uint16_t Slot(uint32_t emfIndex) {
        // The lowest free slot, as readers fill their object tables.
        size_t i = 0;
        while (i < slots_.size() && slots_[i] != 0) {
            ++i;
        }
        if (i == slots_.size()) {
            slots_.push_back(0);
        }
        slots_[i] = emfIndex;
        return static_cast<uint16_t>(i);
    }
    int SlotOf(uint32_t emfIndex) const {
        for (size_t i = 0; i < slots_.size(); ++i) {
            if (slots_[i] == emfIndex) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    // Whether a record's bitmap is one the Windows reader takes, with every
    // row there.
    static bool BitmapFits(const Rec& r, uint32_t offBmi, uint32_t cbBmi, uint32_t offBits,
                           uint32_t cbBits, emf::DibHeader& d) {
        if (cbBmi < 40 || offBmi > r.size || cbBmi > r.size - offBmi || offBits > r.size ||
            cbBits > r.size - offBits || !emf::ParseDib(r.p + offBmi, cbBmi, d)) {
            return false;
        }
        return d.stride * uint64_t(d.height) <= cbBits;
    }
    // The bitmap packed: its header, masks and colours, then its rows.
    void PutPackedDib(const Rec& r, uint32_t offBmi, uint32_t offBits, const emf::DibHeader& d) {
        out_.Bytes(r.p + offBmi, d.infoBytes);
        out_.Bytes(r.p + offBits, static_cast<size_t>(d.stride * uint64_t(d.height)));
    }
    // A pattern brush's pixels and the brush origin its Windows record
    // was made for.
    struct Pattern {
        emf::DibPixels pixels;
        bool mono = false;
        POINT at{};
    };
    void PutPattern(uint32_t emfIndex, Pattern& pattern);
    void Remake(uint32_t emfIndex, Pattern& pattern, bool select);
    void Stock(uint32_t index);
    bool Play(const Rec& r);

    const uint8_t* data_;
    size_t size_;
    HDC shadow_ = nullptr;
    WmfWriter out_;
    std::vector<uint32_t> slots_; // EMF index per WMF slot, 0 free
    std::map<uint32_t, Pattern> patterns_;
    std::set<uint32_t> brushes_; // plain brushes, by EMF index
    uint32_t selectedBrush_ = 0; // a pattern's EMF index, 0 for another brush
    POINT brushOrg_{};
    // Stock objects made on first use, one WMF object each.
    std::vector<std::pair<uint32_t, uint16_t>> stock_;
};

// The pattern as a brush record of the lowest free slot, its pixels moved
// by the brush origin, since these records keep none.
void ToWmf::PutPattern(uint32_t emfIndex, Pattern& pattern) {
    pattern.at = brushOrg_;
    const QImage& image = pattern.pixels.image;
    const int w = image.width(), h = image.height();
    auto from = [&](int x, int y) {
        const int sx = static_cast<int>(((int64_t(x) - pattern.at.x) % w + w) % w);
        const int sy = static_cast<int>(((int64_t(y) - pattern.at.y) % h + h) % h);
        return static_cast<size_t>(sy) * static_cast<size_t>(w) + static_cast<size_t>(sx);
    };
    emf::Writer dib;
    if (pattern.mono) {
        std::vector<uint8_t> white(static_cast<size_t>(w) * static_cast<size_t>(h));
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                white[static_cast<size_t>(y * w + x)] = pattern.pixels.index[from(x, y)];
            }
        }
        uint32_t cbBmi = 0, cbBits = 0;
        emf::PutMonoDib(dib, w, h, white, cbBmi, cbBits);
    } else {
        const uint32_t stride = static_cast<uint32_t>((w * 3 + 3) & ~3);
        for (uint32_t v : {40u, static_cast<uint32_t>(w), static_cast<uint32_t>(h)}) {
            dib.Put32(v);
        }
        dib.Put16(1);
        dib.Put16(24);
        for (uint32_t v : {0u, stride * static_cast<uint32_t>(h), 0u, 0u, 0u, 0u}) {
            dib.Put32(v);
        }
        const QRgb* px = reinterpret_cast<const QRgb*>(image.constBits());
        for (int y = h - 1; y >= 0; --y) {
            for (int x = 0; x < w; ++x) {
                const QRgb c = px[from(x, y)];
                const uint8_t bgr[3] = {static_cast<uint8_t>(qBlue(c)),
                                        static_cast<uint8_t>(qGreen(c)),
                                        static_cast<uint8_t>(qRed(c))};
                dib.PutBytes(bgr, 3);
            }
            dib.Align();
        }
    }
    Slot(emfIndex);
    out_.Start(kMetaDibCreatePatternBrush);
    out_.Word(static_cast<uint16_t>(pattern.mono ? BS_PATTERN : kDibPatternStyle));
    out_.Word(0); // DIB_RGB_COLORS
    out_.Bytes(dib.Bytes().data(), dib.Size());
    out_.Finish();
}

// A pattern made again for the brush origin now; selected again when it
// was.
void ToWmf::Remake(uint32_t emfIndex, Pattern& pattern, bool select) {
    if (const int slot = SlotOf(emfIndex); slot >= 0) {
        out_.Record(kMetaDeleteObject, {static_cast<uint16_t>(slot)});
        slots_[static_cast<size_t>(slot)] = 0;
    }
    PutPattern(emfIndex, pattern);
    if (select) {
        out_.Record(kMetaSelectObject, {static_cast<uint16_t>(SlotOf(emfIndex))});
    }
}

void ToWmf::Stock(uint32_t index) {
    const uint32_t key = index | 0x80000000u;
    for (const auto& s : stock_) {
        if (s.first == key) {
            out_.Record(kMetaSelectObject, {s.second});
            return;
        }
    }
    const int n = static_cast<int>(index & 0x7FFFFFFF);
    const uint16_t slot = Slot(key);
    if (n == WHITE_PEN || n == BLACK_PEN || n == NULL_PEN) {
        out_.Record(kMetaCreatePenIndirect,
                    {static_cast<uint16_t>(n == NULL_PEN ? PS_NULL : PS_SOLID), 0, 0,
                     static_cast<uint16_t>(n == WHITE_PEN ? 0xFFFF : 0),
                     static_cast<uint16_t>(n == WHITE_PEN ? 0x00FF : 0)});
    } else if (n <= NULL_BRUSH) {
        const uint8_t grey[] = {255, 192, 128, 64, 0, 0};
        const uint8_t g = grey[n];
        out_.Record(kMetaCreateBrushIndirect,
                    {static_cast<uint16_t>(n == NULL_BRUSH ? BS_NULL : BS_SOLID),
                     static_cast<uint16_t>(g | (g << 8)), g, 0});
    } else {
        out_.Start(kMetaCreateFontIndirect);
        for (int i = 0; i < 9; ++i) {
            out_.Word(0);
        }
        const char face[] = "Arial";
        out_.Bytes(reinterpret_cast<const uint8_t*>(face), sizeof face);
        out_.Finish();
    }
    stock_.push_back({key, slot});
    out_.Record(kMetaSelectObject, {slot});
}

bool ToWmf::Play(const Rec& r) {
    const uint32_t type = r.U(0);
    auto need = [&](size_t n) { return n <= r.size; };
    switch (type) {
    case emf::kSetTextColor:
    case emf::kSetBkColor:
        if (!need(12)) {
            return false;
        }
        out_.Record(type == emf::kSetTextColor ? kMetaSetTextColor : kMetaSetBkColor,
                    {static_cast<uint16_t>(r.U(8) & 0xFFFF), static_cast<uint16_t>(r.U(8) >> 16)});
        return true;
    case emf::kSetBkMode:
    case emf::kSetRop2:
    case emf::kSetPolyFillMode:
    case emf::kSetTextAlign: {
        if (!need(12)) {
            return false;
        }
        const uint16_t f = type == emf::kSetBkMode      ? kMetaSetBkMode
                           : type == emf::kSetRop2      ? kMetaSetRop2
                           : type == emf::kSetTextAlign ? kMetaSetTextAlign
                                                        : kMetaSetPolyFillMode;
        out_.Record(f, {static_cast<uint16_t>(r.U(8)), 0});
        return true;
    }
    case emf::kSetMapMode:
    case emf::kSetWindowExtEx:
    case emf::kSetViewportExtEx:
    case emf::kSetWindowOrgEx:
    case emf::kSetViewportOrgEx:
        if (!need(type == emf::kSetMapMode ? 12 : 16)) {
            return false;
        }
        if (type == emf::kSetMapMode) {
            SetMapMode(shadow_, r.At(8));
        } else if (type == emf::kSetWindowExtEx) {
            SetWindowExtEx(shadow_, r.At(8), r.At(12), nullptr);
        } else if (type == emf::kSetViewportExtEx) {
            SetViewportExtEx(shadow_, r.At(8), r.At(12), nullptr);
        } else if (type == emf::kSetWindowOrgEx) {
            SetWindowOrgEx(shadow_, r.At(8), r.At(12), nullptr);
        } else {
            SetViewportOrgEx(shadow_, r.At(8), r.At(12), nullptr);
        }
        return true;
    case emf::kSaveDc:
        SaveDC(shadow_);
        out_.Record(kMetaSaveDc, {});
        return true;
    case emf::kRestoreDc:
        if (!need(12)) {
            return false;
        }
        RestoreDC(shadow_, r.At(8));
        out_.Record(kMetaRestoreDc, {static_cast<uint16_t>(
                                        static_cast<int16_t>(std::clamp(r.At(8), -32768, 32767)))});
        return true;
    case emf::kMoveToEx:
    case emf::kLineTo: {
        if (!need(16)) {
            return false;
        }
        int64_t x, y;
        Point(r.At(8), r.At(12), x, y);
        out_.Record(type == emf::kMoveToEx ? kMetaMoveTo : kMetaLineTo, {Clamp16(y), Clamp16(x)});
        return true;
    }
    case emf::kSetPixelV: {
        if (!need(20)) {
            return false;
        }
        int64_t x, y;
        Point(r.At(8), r.At(12), x, y);
        out_.Record(kMetaSetPixel, {static_cast<uint16_t>(r.U(16) & 0xFFFF),
                                    static_cast<uint16_t>(r.U(16) >> 16), Clamp16(y), Clamp16(x)});
        return true;
    }
    case emf::kRectangle:
    case emf::kEllipse:
    case emf::kExcludeClipRect:
    case emf::kIntersectClipRect:
        if (!need(24)) {
            return false;
        }
        Rect(type == emf::kRectangle         ? kMetaRectangle
             : type == emf::kEllipse         ? kMetaEllipse
             : type == emf::kExcludeClipRect ? kMetaExcludeClipRect
                                             : kMetaIntersectClipRect,
             r, 8);
        return true;
    case emf::kPolygon:
    case emf::kPolyline: {
        if (!need(28)) {
            return false;
        }
        const uint32_t n = r.U(24);
        if (n > (r.size - 28) / 8 || n > 0x7FFF) {
            return false;
        }
        out_.Start(type == emf::kPolygon ? kMetaPolygon : kMetaPolyline);
        out_.Word(static_cast<uint16_t>(n));
        for (uint32_t i = 0; i < n; ++i) {
            int64_t x, y;
            Point(r.At(28 + 8 * i), r.At(32 + 8 * i), x, y);
            out_.Word(Clamp16(x));
            out_.Word(Clamp16(y));
        }
        out_.Finish();
        return true;
    }
    case emf::kPolyPolyline: {
        if (!need(32)) {
            return false;
        }
        const uint32_t lines = r.U(24), total = r.U(28);
        if (lines > (r.size - 32) / 4 || total > (r.size - 32 - 4 * size_t(lines)) / 8) {
            return false;
        }
        size_t base = 32 + 4 * size_t(lines);
        uint64_t used = 0;
        for (uint32_t k = 0; k < lines; ++k) {
            const uint32_t n = r.U(32 + 4 * k);
            if (n > total - used || n > 0x7FFF) {
                return false;
            }
            out_.Start(kMetaPolyline);
            out_.Word(static_cast<uint16_t>(n));
            for (uint32_t i = 0; i < n; ++i) {
                int64_t x, y;
                Point(r.At(base), r.At(base + 4), x, y);
                base += 8;
                out_.Word(Clamp16(x));
                out_.Word(Clamp16(y));
            }
            out_.Finish();
            used += n;
        }
        return true;
    }
    case emf::kCreatePen: {
        if (!need(28)) {
            return false;
        }
        const uint16_t slot = Slot(r.U(8));
        out_.Record(kMetaCreatePenIndirect,
                    {static_cast<uint16_t>(r.U(12)), Clamp16(Length(r.At(16), false)), 0,
                     static_cast<uint16_t>(r.U(24) & 0xFFFF),
                     static_cast<uint16_t>(r.U(24) >> 16)});
        (void)slot;
        return true;
    }
    case emf::kCreateBrushIndirect: {
        if (!need(24)) {
            return false;
        }
        Slot(r.U(8));
        brushes_.insert(r.U(8));
        const uint32_t colour = r.U(16);
        out_.Record(kMetaCreateBrushIndirect,
                    {static_cast<uint16_t>(r.U(12)), static_cast<uint16_t>(colour & 0xFFFF),
                     static_cast<uint16_t>(colour >> 16), static_cast<uint16_t>(r.U(20))});
        return true;
    }
    case emf::kCreateMonoBrush:
    case emf::kCreateDibPatternBrushPt: {
        if (!need(32)) {
            return false;
        }
        // The bitmap goes over whole; a monochrome one as a pattern, whose
        // colours the context gives. One that cannot be read is a grey.
        const bool mono = type == emf::kCreateMonoBrush;
        Pattern pattern;
        if (!emf::DecodeDibIn(r.p, r.size, r.U(16), r.U(20), r.U(24), r.U(28), pattern.pixels) ||
            (mono && pattern.pixels.index.empty())) {
            Slot(r.U(8));
            out_.Record(kMetaCreateBrushIndirect, {BS_SOLID, 0x8080, 0x80, 0});
            return true;
        }
        pattern.mono = mono;
        PutPattern(r.U(8), pattern);
        patterns_[r.U(8)] = std::move(pattern);
        return true;
    }
    case emf::kSetBrushOrgEx:
        if (!need(16)) {
            return false;
        }
        brushOrg_ = POINT(r.At(8), r.At(12));
        // The Windows records have no brush origin: a selected pattern is
        // made again, moved to it.
        if (auto it = patterns_.find(selectedBrush_);
            it != patterns_.end() && it->second.at != brushOrg_) {
            Remake(selectedBrush_, it->second, true);
        }
        return true;
    case emf::kExtCreateFontIndirectW: {
        if (!need(12 + 92)) {
            return false;
        }
        Slot(r.U(8));
        out_.Start(kMetaCreateFontIndirect);
        const int32_t h = r.At(12);
        out_.Word(Clamp16(h < 0 ? -Length(-h, true) : Length(h, true)));
        out_.Word(Clamp16(Length(r.At(16), false)));
        out_.Word(Clamp16(r.At(20)));
        out_.Word(Clamp16(r.At(24)));
        out_.Word(Clamp16(r.At(28)));
        uint8_t tail[8 + 32] = {};
        std::memcpy(tail, r.p + 32, 8);
        for (int i = 0; i < 31; ++i) {
            const uint16_t c = Read16(r.p + 40 + 2 * i);
            if (c == 0) {
                break;
            }
            tail[8 + i] = c < 0x100 ? static_cast<uint8_t>(c) : '?';
        }
        out_.Bytes(tail, sizeof tail);
        out_.Finish();
        return true;
    }
    case emf::kSelectObject: {
        if (!need(12)) {
            return false;
        }
        const uint32_t index = r.U(8);
        if (index & 0x80000000u) {
            Stock(index & 0x7FFFFFFF);
            const uint32_t n = index & 0x7FFFFFFF;
            if (n <= NULL_BRUSH) {
                selectedBrush_ = 0;
            }
        } else if (auto it = patterns_.find(index); it != patterns_.end()) {
            selectedBrush_ = index;
            if (it->second.at != brushOrg_) {
                Remake(index, it->second, true);
            } else if (const int slot = SlotOf(index); slot >= 0) {
                out_.Record(kMetaSelectObject, {static_cast<uint16_t>(slot)});
            }
        } else if (const int slot = SlotOf(index); slot >= 0) {
            out_.Record(kMetaSelectObject, {static_cast<uint16_t>(slot)});
            if (brushes_.count(index) != 0) {
                selectedBrush_ = 0;
            }
        }
        return true;
    }
    case emf::kDeleteObject: {
        if (!need(12)) {
            return false;
        }
        if (const int slot = SlotOf(r.U(8)); slot >= 0) {
            out_.Record(kMetaDeleteObject, {static_cast<uint16_t>(slot)});
            slots_[static_cast<size_t>(slot)] = 0;
        }
        patterns_.erase(r.U(8));
        brushes_.erase(r.U(8));
        if (selectedBrush_ == r.U(8)) {
            selectedBrush_ = 0;
        }
        return true;
    }
    case emf::kFillRgn: {
        if (!need(32)) {
            return false;
        }
        const uint32_t cb = r.U(24);
        if (cb < 32 || cb > r.size - 32) {
            return false;
        }
        const uint32_t count = r.U(40);
        if (count > (cb - 32) / 16) {
            return false;
        }
        // A pen-less rectangle per rectangle, in the region's brush.
        const uint32_t brush = r.U(28);
        const int slot = (brush & 0x80000000u) ? -1 : SlotOf(brush);
        if (slot < 0 && !(brush & 0x80000000u)) {
            return true;
        }
        if (auto it = patterns_.find(brush); it != patterns_.end() && it->second.at != brushOrg_) {
            // Made again outside the saved state, so that its slot stays.
            Remake(brush, it->second, brush == selectedBrush_);
        }
        out_.Record(kMetaSaveDc, {});
        Stock(NULL_PEN);
        if (const int now = SlotOf(brush); now >= 0) {
            out_.Record(kMetaSelectObject, {static_cast<uint16_t>(now)});
        } else {
            Stock(brush & 0x7FFFFFFF);
        }
        for (uint32_t i = 0; i < count; ++i) {
            const size_t q = 64 + 16 * size_t(i);
            int64_t l, t, rr, b;
            Point(r.At(q), r.At(q + 4), l, t);
            Point(r.At(q + 8), r.At(q + 12), rr, b);
            // Without a pen a rectangle fills one pixel less each way.
            out_.Record(kMetaRectangle, {Clamp16(std::max(t, b) + 1), Clamp16(std::max(l, rr) + 1),
                                         Clamp16(std::min(t, b)), Clamp16(std::min(l, rr))});
        }
        out_.Record(kMetaRestoreDc, {0xFFFF});
        return true;
    }
    case emf::kExtSelectClipRgn: {
        if (!need(16)) {
            return false;
        }
        const uint32_t cb = r.U(8);
        const int mode = r.At(12);
        if (cb == 0 || mode == RGN_COPY) {
            // No clip first; a region copied is then its box.
            out_.Record(kMetaSelectClipRegion, {0});
            if (cb == 0) {
                return true;
            }
        }
        if (cb < 32 || cb > r.size - 16) {
            return false;
        }
        // The region's box, already in device pixels: the Windows units.
        out_.Record(kMetaIntersectClipRect, {Clamp16(r.At(16 + 28)), Clamp16(r.At(16 + 24)),
                                             Clamp16(r.At(16 + 20)), Clamp16(r.At(16 + 16))});
        return true;
    }
    case emf::kBitBlt: {
        if (!need(100)) {
            return false;
        }
        if (r.U(96) != 0) {
            return true;
        }
        int64_t l, t, rr, b;
        Point(r.At(24), r.At(28), l, t);
        Point(int64_t(r.At(24)) + r.At(32), int64_t(r.At(28)) + r.At(36), rr, b);
        out_.Record(kMetaPatBlt,
                    {static_cast<uint16_t>(r.U(40) & 0xFFFF), static_cast<uint16_t>(r.U(40) >> 16),
                     Clamp16(b - t), Clamp16(rr - l), Clamp16(t), Clamp16(l)});
        return true;
    }
    case emf::kStretchDiBits: {
        if (!need(80)) {
            return false;
        }
        const uint32_t offBmi = r.U(48), cbBmi = r.U(52), offBits = r.U(56), cbBits = r.U(60);
        if (cbBmi < 40 || offBmi > r.size || cbBmi > r.size - offBmi || offBits > r.size ||
            cbBits > r.size - offBits || uint64_t(cbBmi) + cbBits > 0x7FFF0000) {
            return false;
        }
        // Only bitmaps the Windows reader takes go over (every row there).
        emf::DibHeader d;
        if (!BitmapFits(r, offBmi, cbBmi, offBits, cbBits, d)) {
            return true;
        }
        int64_t l, t, rr, b;
        Point(r.At(24), r.At(28), l, t);
        Point(int64_t(r.At(24)) + r.At(72), int64_t(r.At(28)) + r.At(76), rr, b);
        out_.Start(kMetaStretchDib);
        out_.Dword(r.U(68));
        out_.Word(static_cast<uint16_t>(r.U(64)));
        out_.Word(Clamp16(r.At(44)));
        out_.Word(Clamp16(r.At(40)));
        out_.Word(Clamp16(r.At(36)));
        out_.Word(Clamp16(r.At(32)));
        out_.Word(Clamp16(b - t));
        out_.Word(Clamp16(rr - l));
        out_.Word(Clamp16(t));
        out_.Word(Clamp16(l));
        PutPackedDib(r, offBmi, offBits, d);
        out_.Finish();
        return true;
    }
    case emf::kExtTextOutW: {
        if (!need(76)) {
            return false;
        }
        const uint32_t n = r.U(44), offString = r.U(48), options = r.U(52);
        if (offString > r.size || n > (r.size - offString) / 2 || n > 0x7FFF) {
            return false;
        }
        int64_t x, y;
        Point(r.At(36), r.At(40), x, y);
        const bool withRect = (options & (ETO_OPAQUE | ETO_CLIPPED)) != 0;
        out_.Start(kMetaExtTextOut);
        out_.Word(Clamp16(y));
        out_.Word(Clamp16(x));
        out_.Word(static_cast<uint16_t>(n));
        out_.Word(static_cast<uint16_t>(options & (ETO_OPAQUE | ETO_CLIPPED)));
        if (withRect) {
            int64_t l, t, rr, b;
            Point(r.At(56), r.At(60), l, t);
            Point(r.At(64), r.At(68), rr, b);
            out_.Word(Clamp16(std::min(l, rr)));
            out_.Word(Clamp16(std::min(t, b)));
            out_.Word(Clamp16(std::max(l, rr)));
            out_.Word(Clamp16(std::max(t, b)));
        }
        std::vector<uint8_t> text(n);
        for (uint32_t i = 0; i < n; ++i) {
            const uint16_t c = Read16(r.p + offString + 2 * i);
            text[i] = c < 0x100 ? static_cast<uint8_t>(c) : '?';
        }
        out_.Bytes(text.data(), text.size());
        out_.Finish();
        return true;
    }
    default:
        return true;
    }
}

bool ToWmf::Run(std::vector<uint8_t>& out) {
    if (!emf::Valid(data_, size_)) {
        return false;
    }
    const int32_t devW = I32(data_ + 72), devH = I32(data_ + 76);
    const uint32_t headSize = Read32(data_ + 4);
    double umW = I32(data_ + 80) * 1000.0;
    if (headSize >= 108) {
        umW = I32(data_ + 100);
    }
    if (devW <= 0 || devH <= 0 || umW <= 0) {
        return false;
    }
    const double dpi = devW * 25400.0 / umW;
    auto px = [&](int32_t v) { return std::llround(v * dpi / 2540.0); };
    const int64_t fl = px(I32(data_ + 24)), ft = px(I32(data_ + 28));
    const int64_t fr = px(I32(data_ + 32)), fb = px(I32(data_ + 36));
    shadow_ = CreatePrinterDC(PrinterDeviceCaps{std::max(1, static_cast<int>(std::lround(dpi))),
                                                devW, devH, devW, devH, 0, 0},
                              nullptr);
    out_.Record(kMetaSetMapMode, {MM_ANISOTROPIC});
    out_.Record(kMetaSetWindowOrg, {Clamp16(ft), Clamp16(fl)});
    out_.Record(kMetaSetWindowExt,
                {Clamp16(std::max<int64_t>(1, fb - ft)), Clamp16(std::max<int64_t>(1, fr - fl))});
    bool ok = true;
    size_t at = headSize;
    while (at < size_ && ok) {
        Rec r{data_ + at, Read32(data_ + at + 4)};
        if (r.U(0) == emf::kEof) {
            break;
        }
        ok = Play(r);
        at += r.size;
    }
    DeleteDC(shadow_);
    if (!ok) {
        return false;
    }
    out = out_.Done(static_cast<uint16_t>(std::min<size_t>(slots_.size(), 0xFFFF)));
    return true;
}

// ---------------------------------------------------------------------------
// Windows records played onto a context.

class FromWmf {
public:
    FromWmf(HDC dc, const uint8_t* data, size_t size, bool unitIsPixel)
        : dc_(dc), data_(data), size_(size), unitIsPixel_(unitIsPixel) {}
    bool Run();

private:
    void Add(HGDIOBJ object) {
        size_t i = 0;
        while (i < objects_.size() && objects_[i] != nullptr) {
            ++i;
        }
        if (i == objects_.size()) {
            objects_.push_back(nullptr);
        }
        objects_[i] = object != nullptr ? object : GetStockObject(NULL_BRUSH);
    }
    bool Play(uint16_t function, const uint8_t* p, size_t n);

    HDC dc_;
    const uint8_t* data_;
    size_t size_;
    // Without a frame a logical unit stays one pixel of the picture.
    bool unitIsPixel_;
    std::vector<HGDIOBJ> objects_;
};

bool FromWmf::Play(uint16_t function, const uint8_t* p, size_t n) {
    // p: the parameters, n bytes of them.
    auto w = [&](size_t i) { return I16(p + 2 * i); };
    auto need = [&](size_t words) { return 2 * words <= n; };
    switch (function) {
    case kMetaSetBkColor:
    case kMetaSetTextColor:
        if (!need(2)) {
            return false;
        }
        (function == kMetaSetBkColor ? SetBkColor : SetTextColor)(dc_, Read32(p) & 0xFFFFFF);
        return true;
    case kMetaSetBkMode:
    case kMetaSetMapMode:
    case kMetaSetRop2:
    case kMetaSetPolyFillMode:
    case kMetaSetTextAlign:
        if (!need(1)) {
            return false;
        }
        if (function == kMetaSetBkMode) {
            SetBkMode(dc_, w(0));
        } else if (function == kMetaSetMapMode) {
            // The picture's own mapping stays: the frame is the window.
        } else if (function == kMetaSetRop2) {
            SetROP2(dc_, w(0));
        } else if (function == kMetaSetPolyFillMode) {
            SetPolyFillMode(dc_, w(0));
        } else {
            SetTextAlign(dc_, static_cast<UINT>(Read16(p)));
        }
        return true;
    case kMetaSetWindowOrg:
    case kMetaSetWindowExt:
    case kMetaSetViewportOrg:
    case kMetaSetViewportExt:
        if (!need(2)) {
            return false;
        }
        if (function == kMetaSetWindowOrg) {
            SetWindowOrgEx(dc_, w(1), w(0), nullptr);
        } else if (function == kMetaSetWindowExt) {
            SetWindowExtEx(dc_, w(1), w(0), nullptr);
            if (unitIsPixel_) {
                SetViewportExtEx(dc_, w(1), w(0), nullptr);
            }
        }
        return true;
    case kMetaSaveDc:
        SaveDC(dc_);
        return true;
    case kMetaRestoreDc:
        if (!need(1)) {
            return false;
        }
        RestoreDC(dc_, w(0));
        return true;
    case kMetaMoveTo:
    case kMetaLineTo:
        if (!need(2)) {
            return false;
        }
        if (function == kMetaMoveTo) {
            MoveToEx(dc_, w(1), w(0), nullptr);
        } else {
            LineTo(dc_, w(1), w(0));
        }
        return true;
    case kMetaSetPixel:
        if (!need(4)) {
            return false;
        }
        SetPixelV(dc_, w(3), w(2), Read32(p) & 0xFFFFFF);
        return true;
    case kMetaRectangle:
    case kMetaEllipse:
    case kMetaExcludeClipRect:
    case kMetaIntersectClipRect: {
        if (!need(4)) {
            return false;
        }
        const int b = w(0), r = w(1), t = w(2), l = w(3);
        if (function == kMetaRectangle) {
            Rectangle(dc_, l, t, r, b);
        } else if (function == kMetaEllipse) {
            Ellipse(dc_, l, t, r, b);
        } else if (function == kMetaExcludeClipRect) {
            ExcludeClipRect(dc_, l, t, r, b);
        } else {
            IntersectClipRect(dc_, l, t, r, b);
        }
        return true;
    }
    case kMetaPolygon:
    case kMetaPolyline: {
        if (!need(1)) {
            return false;
        }
        const size_t count = Read16(p);
        if (!need(1 + 2 * count)) {
            return false;
        }
        std::vector<POINT> pts(count);
        for (size_t i = 0; i < count; ++i) {
            pts[i] = POINT(w(1 + 2 * i), w(2 + 2 * i));
        }
        (function == kMetaPolygon ? Polygon : Polyline)(dc_, pts.data(), static_cast<int>(count));
        return true;
    }
    case kMetaPolyPolygon: {
        if (!need(1)) {
            return false;
        }
        const size_t polys = Read16(p);
        if (!need(1 + polys)) {
            return false;
        }
        size_t total = 0;
        for (size_t i = 0; i < polys; ++i) {
            total += Read16(p + 2 + 2 * i);
        }
        if (!need(1 + polys + 2 * total)) {
            return false;
        }
        size_t at = 1 + polys;
        for (size_t k = 0; k < polys; ++k) {
            const size_t count = Read16(p + 2 + 2 * k);
            std::vector<POINT> pts(count);
            for (size_t i = 0; i < count; ++i, at += 2) {
                pts[i] = POINT(w(at), w(at + 1));
            }
            Polygon(dc_, pts.data(), static_cast<int>(count));
        }
        return true;
    }
    case kMetaCreatePenIndirect:
        if (!need(5)) {
            return false;
        }
        Add(CreatePen(std::clamp<int>(Read16(p), PS_SOLID, PS_INSIDEFRAME) == Read16(p) ? Read16(p)
                                                                                        : PS_SOLID,
                      w(1), Read32(p + 6) & 0xFFFFFF));
        return true;
    case kMetaCreateBrushIndirect: {
        if (!need(4)) {
            return false;
        }
        const uint16_t style = Read16(p);
        const COLORREF colour = Read32(p + 2) & 0xFFFFFF;
        HBRUSH b;
        if (style == BS_NULL) {
            LOGBRUSH lb{BS_NULL, 0, 0};
            b = CreateBrushIndirect(&lb);
        } else if (style == BS_HATCHED) {
            b = CreateHatchBrush(std::clamp<int>(Read16(p + 6), HS_HORIZONTAL, HS_DIAGCROSS),
                                 colour);
        } else {
            b = CreateSolidBrush(colour);
        }
        Add(b);
        return true;
    }
    case kMetaCreateFontIndirect: {
        if (!need(9)) {
            return false;
        }
        LOGFONTA lf{};
        lf.lfHeight = w(0);
        lf.lfWidth = w(1);
        lf.lfEscapement = w(2);
        lf.lfOrientation = w(3);
        lf.lfWeight = w(4);
        lf.lfItalic = p[10];
        lf.lfUnderline = p[11];
        lf.lfStrikeOut = p[12];
        lf.lfCharSet = p[13];
        lf.lfOutPrecision = p[14];
        lf.lfClipPrecision = p[15];
        lf.lfQuality = p[16];
        lf.lfPitchAndFamily = p[17];
        for (size_t i = 0; i < LF_FACESIZE - 1 && 18 + i < n; ++i) {
            lf.lfFaceName[i] = static_cast<char>(p[18 + i]);
            if (p[18 + i] == 0) {
                break;
            }
        }
        Add(CreateFontIndirectA(&lf));
        return true;
    }
    case kMetaSelectObject:
    case kMetaDeleteObject: {
        if (!need(1)) {
            return false;
        }
        const size_t i = Read16(p);
        if (i >= objects_.size() || objects_[i] == nullptr) {
            return true;
        }
        if (function == kMetaSelectObject) {
            SelectObject(dc_, objects_[i]);
        } else {
            HGDIOBJ pen, brush, font;
            GetSelectedObjects(dc_, &pen, &brush, &font);
            if (objects_[i] == pen) {
                SelectObject(dc_, GetStockObject(BLACK_PEN));
            } else if (objects_[i] == brush) {
                SelectObject(dc_, GetStockObject(WHITE_BRUSH));
            } else if (objects_[i] == font) {
                SelectObject(dc_, GetStockObject(SYSTEM_FONT));
            }
            DeleteObject(objects_[i]);
            objects_[i] = nullptr;
        }
        return true;
    }
    case kMetaPatBlt:
        if (!need(6)) {
            return false;
        }
        PatBlt(dc_, w(5), w(4), w(3), w(2), Read32(p));
        return true;
    case kMetaTextOut: {
        if (!need(1)) {
            return false;
        }
        const size_t count = Read16(p);
        const size_t words = (count + 1) / 2;
        if (!need(1 + words + 2)) {
            return false;
        }
        TextOutA(dc_, w(2 + words), w(1 + words), reinterpret_cast<const char*>(p + 2),
                 static_cast<int>(count));
        return true;
    }
    case kMetaExtTextOut: {
        if (!need(4)) {
            return false;
        }
        const int y = w(0), x = w(1);
        const size_t count = Read16(p + 4);
        const UINT options = Read16(p + 6) & (ETO_OPAQUE | ETO_CLIPPED);
        size_t at = 8;
        RECT rc;
        if (options != 0) {
            if (n < at + 8) {
                return false;
            }
            rc = RECT(I16(p + 8), I16(p + 10), I16(p + 12), I16(p + 14));
            at += 8;
        }
        if (count > n - at) {
            return false;
        }
        ExtTextOutA(dc_, x, y, options, options != 0 ? &rc : nullptr,
                    reinterpret_cast<const char*>(p + at), static_cast<UINT>(count), nullptr);
        return true;
    }
    case kMetaStretchDib: {
        if (!need(11)) {
            return false;
        }
        const DWORD rop = Read32(p);
        const int sh = w(3), sw = w(4), sy = w(5), sx = w(6), dh = w(7), dw = w(8), dy = w(9),
                  dx = w(10);
        const uint8_t* dib = p + 22;
        const size_t dibSize = n - 22;
        emf::DibHeader d;
        if (!emf::ParseDib(dib, dibSize, d)) {
            return dibSize >= 40; // a kind of bitmap not read here
        }
        emf::DibPixels pixels;
        if (!emf::DecodeDib(dib, d.infoBytes, dib + d.infoBytes, dibSize - d.infoBytes, pixels)) {
            return false;
        }
        HBITMAP bmp = emf::BitmapOf(pixels.image);
        if (bmp == nullptr) {
            return true;
        }
        HDC mem = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(mem, bmp);
        StretchBlt(dc_, dx, dy, dw, dh, mem, sx, sy, sw, sh, rop);
        SelectObject(mem, old);
        DeleteDC(mem);
        DeleteObject(bmp);
        return true;
    }
    case kMetaDibCreatePatternBrush: {
        // Style, colour use, then the bitmap packed; a monochrome pattern
        // takes its colours from the context.
        emf::DibPixels pixels;
        emf::DibHeader d;
        HBRUSH brush = nullptr;
        if (need(2) && emf::ParseDib(p + 4, n - 4, d) &&
            emf::DecodeDib(p + 4, d.infoBytes, p + 4 + d.infoBytes, n - 4 - d.infoBytes, pixels)) {
            if (Read16(p) == BS_PATTERN && !pixels.index.empty()) {
                brush = emf::MonoBrush(pixels);
            } else if (HBITMAP bmp = emf::BitmapOf(pixels.image)) {
                brush = CreatePatternBrush(bmp);
                DeleteObject(bmp);
            }
        }
        Add(brush);
        return true;
    }
    case kMetaSelectClipRegion:
        // Regions are not read: selecting one, or none, leaves no clip.
        SelectClipRgn(dc_, nullptr);
        return true;
    default:
        // Other records take an object slot when they make an object
        // (palettes, regions, other brushes); their slot is kept empty.
        if (function == 0x00F7 || function == 0x06FF || function == 0x01F9) {
            Add(nullptr);
        }
        return true;
    }
}

bool FromWmf::Run() {
    if (size_ < 18) {
        return false;
    }
    const uint16_t type = Read16(data_), headerWords = Read16(data_ + 2);
    if ((type != 1 && type != 2) || headerWords != 9) {
        return false;
    }
    size_t at = 18;
    bool ended = false;
    while (at + 6 <= size_) {
        const uint64_t words = Read32(data_ + at);
        const uint16_t function = Read16(data_ + at + 4);
        if (words < 3 || words * 2 > size_ - at) {
            return false;
        }
        if (function == kMetaEof) {
            ended = true;
            break;
        }
        if (!Play(function, data_ + at + 6, static_cast<size_t>(words * 2 - 6))) {
            return false;
        }
        at += static_cast<size_t>(words * 2);
    }
    for (HGDIOBJ o : objects_) {
        if (o != nullptr) {
            DeleteObject(o);
        }
    }
    return ended;
}

} // namespace

UINT GetWinMetaFileBits(HENHMETAFILE metafile, UINT size, BYTE* data, int mapMode, HDC reference) {
    (void)reference;
    const EnhMetaObj* meta = Find<EnhMetaObj>(metafile, Kind::EnhMeta);
    if (meta == nullptr || mapMode != MM_ANISOTROPIC) {
        return 0;
    }
    std::vector<uint8_t> out;
    if (!ToWmf(meta->bytes.data(), meta->bytes.size()).Run(out)) {
        return 0;
    }
    const UINT n = static_cast<UINT>(out.size());
    if (data != nullptr) {
        if (size < n) {
            return 0;
        }
        std::memcpy(data, out.data(), n);
    }
    return n;
}

HENHMETAFILE SetWinMetaFileBits(UINT size, const BYTE* data, HDC reference, const RECT* frame) {
    if (data == nullptr) {
        return nullptr;
    }
    HDC rec = CreateEnhMetaFileA(reference, nullptr, frame, nullptr);
    if (rec == nullptr) {
        return nullptr;
    }
    // The records' window fills the frame: the recording context maps it
    // there; without a frame a unit is a pixel.
    SetMapMode(rec, MM_ANISOTROPIC);
    if (frame != nullptr) {
        const int dpi = GetDeviceCaps(rec, LOGPIXELSX);
        SetViewportOrgEx(rec, MulDiv(frame->Left, dpi, 2540), MulDiv(frame->Top, dpi, 2540),
                         nullptr);
        const int w = MulDiv(frame->Right - frame->Left, dpi, 2540);
        const int h = MulDiv(frame->Bottom - frame->Top, dpi, 2540);
        SetViewportExtEx(rec, std::max(1, w), std::max(1, h), nullptr);
    }
    const bool ok = FromWmf(rec, data, size, frame == nullptr).Run();
    HENHMETAFILE mf = CloseEnhMetaFile(rec);
    if (!ok) {
        DeleteEnhMetaFile(mf);
        return nullptr;
    }
    return mf;
}
