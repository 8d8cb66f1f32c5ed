// Windows-metafile records: an enhanced metafile converted to them, and
// them played onto a recording context to make an enhanced metafile. Every
// record's size and counts are checked against its bytes.

#include "GdiExtra.h"
#include "Gdi_p.h"
#include "MetafileRecords_p.h"

#include <QString>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <set>

namespace {

using namespace gdi;
using emf::Read16;
using emf::Read32;

int32_t I32(const uint8_t* p) {
    return static_cast<int32_t>(Read32(p));
}
// Coordinates, sizes and modes in the Windows records are signed words, so 0xFFFF has to come out
// as -1 and not as 65535. RestoreDC depends on this for its relative level.
int16_t I16(const uint8_t* p) {
    return static_cast<int16_t>(Read16(p));
}
// Saturates instead of wrapping: 40000 becomes 32767, where a plain cast would give -25536 and
// throw the point to the other side of the picture. Negative values keep their two's complement
// form, so -1 is written as 0xFFFF.
uint16_t Clamp16(int64_t v) {
    return static_cast<uint16_t>(static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767)));
}

// Function numbers shared by both directions: ToWmf writes records under them and FromWmf switches
// on them. A few, such as TextOut, PolyPolygon and the viewport records, are only read here, since
// the writer does not produce them.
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
    // For records made of a fixed list of words. One with points, text or a bitmap is built by
    // hand instead: Start, then Word, Dword or Bytes, then Finish.
    void Record(uint16_t function, std::initializer_list<uint16_t> params) {
        Start(function);
        for (uint16_t v : params) {
            Word(v);
        }
        Finish();
    }
    // Opens a record by noting its offset and leaving two zero words for the size, which Finish
    // fills in. There is one offset for the whole writer, so a record must be finished before the
    // next one starts.
    void Start(uint16_t function) {
        at_ = bytes_.size();
        Word(0);
        Word(0);
        Word(function);
    }
    // Low byte first whatever the machine's own order is: 0x1234 goes out as 34 12. Dword builds
    // on this, low word first.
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
        // Record sizes are counted in words, so an odd run gets a zero byte: five characters take
        // six bytes. The test looks at the whole buffer, which works because everything written
        // before it in words left the buffer even.
        if (bytes_.size() % 2 != 0) {
            bytes_.push_back(0);
        }
    }
    void Finish() {
        // The size covers the three words of size and function as well as the parameters, so a
        // SaveDC record without parameters counts 3. The largest size is kept along the way
        // because the file header has to state it.
        const uint32_t words = static_cast<uint32_t>((bytes_.size() - at_) / 2);
        maxRecord_ = std::max(maxRecord_, words);
        for (int i = 0; i < 4; ++i) {
            bytes_[at_ + static_cast<size_t>(i)] = static_cast<uint8_t>((words >> (8 * i)) & 0xFF);
        }
    }
    // Appends the end record and puts the nine-word header in front. It can be called once only,
    // since the end record goes into the writer's own buffer. The header is built last because it
    // needs the total size, the largest record and the number of object slots.
    std::vector<uint8_t> Done(uint16_t objects) {
        Record(kMetaEof, {});
        std::vector<uint8_t> out;
        auto w16 = [&](uint16_t v) {
            out.push_back(static_cast<uint8_t>(v & 0xFF));
            out.push_back(static_cast<uint8_t>(v >> 8));
        };
        // The file's size in words, header included: a picture with nothing but the end record has
        // 6 bytes of records and gives 9 + 3 = 12.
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
    // The records alone, without the file header, which Done puts before them.
    std::vector<uint8_t> bytes_;
    size_t at_ = 0;
    uint32_t maxRecord_ = 0;
};

// Keeps two things in step while the enhanced records arrive: a shadow context that takes their
// mapping and saved states, and a model of the object table a reader of the output will build.
// Coordinates go through the first and object numbers through the second before anything is
// written.
class ToWmf : public emf::Visitor {
public:
    ToWmf(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Run(std::vector<uint8_t>& out);

    bool On(const emf::Value& v) override;
    bool On(const emf::Pair& v) override;
    // Saved on the shadow too, so that the matching RestoreDC brings back the mapping later
    // coordinates must pass through. The output needs its own record for the colours, modes, clip
    // and selection.
    bool OnSaveDc() override {
        SaveDC(shadow_);
        out_.Record(kMetaSaveDc, {});
        return true;
    }
    bool On(const emf::Pixel& v) override;
    bool On(const emf::Box& v) override;
    bool On(const emf::Poly& v) override;
    bool On(const emf::PolyPolyline& v) override;
    bool On(const emf::Pen& v) override;
    bool On(const emf::Brush& v) override;
    bool On(const emf::PatternBrush& v) override;
    bool On(const emf::Font& v) override;
    bool On(const emf::Object& v) override;
    bool On(const emf::FillRgn& v) override;
    bool On(const emf::ClipRgn& v) override;
    bool On(const emf::BitBlt& v) override;
    bool On(const emf::StretchDib& v) override;
    bool On(const emf::Text& v) override;

private:
    // Sums of two fields arrive as 64-bit values.
    void Point(int64_t x, int64_t y, int64_t& dx, int64_t& dy) {
        // A far corner such as x + w can exceed 32 bits: 2147483647 + 10 is held at 2147483647
        // here instead of wrapping to a negative number.
        auto c = [](int64_t v) {
            return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
        };
        POINT pt(c(x), c(y));
        // The shadow's current mapping turns logical units into device pixels, so mapping records
        // must have reached it before the coordinates that follow them. The results are handed
        // back as 64-bit values, so callers can subtract two of them without overflow.
        LPtoDP(shadow_, &pt, 1);
        dx = pt.x;
        dy = pt.y;
    }
    void Rect(uint16_t function, const emf::Box& box) {
        // The corners are sorted after the mapping, because a negative extent can swap them. The
        // words go out as bottom, right, top, left: device corners (10, 20) and (50, 5) are
        // written 20, 50, 5, 10.
        int64_t l, t, rr, b;
        Point(box.l, box.t, l, t);
        Point(box.r, box.b, rr, b);
        out_.Record(function, {Clamp16(std::max(t, b)), Clamp16(std::max(l, rr)),
                               Clamp16(std::min(t, b)), Clamp16(std::min(l, rr))});
    }
    // Device length of a logical length along x (or y).
    int64_t Length(int32_t v, bool alongY) {
        // Takes only the scale of the mapping, not its origins, and drops the sign of the extents.
        // With a window extent of 1000 and a viewport extent of 500, a length of 30 becomes 15.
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
        // The records that create objects carry no slot number: a reader gives each one its lowest
        // free slot, as FromWmf::Add does. With slots {5, 0, 7} a new object 9 therefore goes to
        // slot 1. Call this once for each creating record, in the order they are written, or every
        // later select and delete names the wrong object.
        while (i < slots_.size() && slots_[i] != 0) {
            ++i;
        }
        if (i == slots_.size()) {
            slots_.push_back(0);
        }
        slots_[i] = emfIndex;
        return static_cast<uint16_t>(i);
    }
    // The slot an enhanced index holds now, or -1 when it was not made or has been deleted. Look
    // it up again after anything that makes or deletes objects, since an index can move to another
    // slot.
    int SlotOf(uint32_t emfIndex) const {
        for (size_t i = 0; i < slots_.size(); ++i) {
            if (slots_[i] == emfIndex) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    // A bitmap packed: its header, masks and colours, then its rows.
    void PutPackedDib(const emf::Bitmap& bitmap, const emf::DibHeader& d) {
        // The enhanced record may leave a gap between header and rows; here the rows follow
        // directly after the header's infoBytes, which is where the player looks for them. The
        // header must have been filled by a successful Fits, which vouches for the rows being
        // inside the record.
        out_.Bytes(bitmap.rec.p + bitmap.offBmi, d.infoBytes);
        out_.Bytes(bitmap.rec.p + bitmap.offBits,
                   static_cast<size_t>(d.stride * uint64_t(d.height)));
    }
    // Points in Windows units after a count, as polygons and lines take them.
    void PutPoints(const emf::Points& points, size_t from, uint32_t count) {
        // The count is cut to 16 bits, so callers turn away more than 0x7FFF points first. Points
        // are written x before y, unlike the positions of MoveTo and LineTo.
        out_.Word(static_cast<uint16_t>(count));
        for (size_t i = from; i < from + count; ++i) {
            int64_t x, y;
            Point(points.X(i), points.Y(i), x, y);
            out_.Word(Clamp16(x));
            out_.Word(Clamp16(y));
        }
    }
    // A pattern brush's pixels and the brush origin its Windows record
    // was made for.
    struct Pattern {
        // The decoded pixels are kept for as long as the brush lives, because a change of the
        // brush origin means writing the brush record again from them.
        emf::DibPixels pixels;
        bool mono = false;
        POINT at{};
    };
    void PutPattern(uint32_t emfIndex, Pattern& pattern);
    void Remake(uint32_t emfIndex, Pattern& pattern, bool select);
    void Stock(uint32_t index);

    const uint8_t* data_;
    size_t size_;
    // Lives only during Run, which makes it before the first record and deletes it after the last.
    // Nothing is drawn on it; it is there for its mapping and its saved states.
    HDC shadow_ = nullptr;
    WmfWriter out_;
    // The model of the reader's object table. Freed entries are reused and the vector does not
    // shrink, so its size ends up as the largest number of objects alive at once.
    std::vector<uint32_t> slots_; // EMF index per WMF slot, 0 free
    std::map<uint32_t, Pattern> patterns_;
    // Lets a select be recognised as that of a brush. Selecting a pen or font must leave
    // selectedBrush_ alone, and the indexes themselves do not tell the kinds apart.
    std::set<uint32_t> brushes_; // plain brushes, by EMF index
    uint32_t selectedBrush_ = 0; // a pattern's EMF index, 0 for another brush
    POINT brushOrg_{};
    // Stock objects made on first use, one WMF object each.
    std::vector<std::pair<uint32_t, uint16_t>> stock_;
};

// The pattern as a brush record of the lowest free slot, its pixels moved
// by the brush origin, since these records keep none.
void ToWmf::PutPattern(uint32_t emfIndex, Pattern& pattern) {
    // Set before the pixels are read, because the lookup below shifts by it. Later the stored
    // origin is compared with the current one to tell whether the record is out of date.
    pattern.at = brushOrg_;
    const QImage& image = pattern.pixels.image;
    const int w = image.width(), h = image.height();
    auto from = [&](int x, int y) {
        // A remainder that stays in range for negative differences: with a width of 8 and an
        // origin of 3, column 0 gives -3, then 5, so it shows the pattern's column 5. The
        // subtraction is done in 64 bits because the origin comes straight from a record and may
        // be near the limits of an int.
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
        // Rows of three bytes a pixel rounded up to a multiple of four: five pixels take 15 bytes
        // and a stride of 16.
        const uint32_t stride = static_cast<uint32_t>((w * 3 + 3) & ~3);
        // Writes a 40-byte bitmap header by hand: three 32-bit fields, the two 16-bit ones for one
        // plane and 24 bits a pixel, then six more 32-bit fields. The height is positive, so the
        // rows must follow from the bottom up.
        for (uint32_t v : {40u, static_cast<uint32_t>(w), static_cast<uint32_t>(h)}) {
            dib.Put32(v);
        }
        dib.Put16(1);
        dib.Put16(24);
        for (uint32_t v : {0u, stride * static_cast<uint32_t>(h), 0u, 0u, 0u, 0u}) {
            dib.Put32(v);
        }
        // The lookup indexes pixels as sy * w + sx, which holds only for an image of 32 bits a
        // pixel, whose rows follow one another without padding. An image of another depth would be
        // misread here.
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
    // The slot number is not needed here, as the record does not carry one, but the table must
    // take the entry so that it matches what the reader does on this record.
    Slot(emfIndex);
    out_.Start(kMetaDibCreatePatternBrush);
    // The style tells the player how to colour the brush: BS_PATTERN takes the context's colours
    // for a two-colour bitmap, while the other value keeps the bitmap's own.
    out_.Word(static_cast<uint16_t>(pattern.mono ? BS_PATTERN : kDibPatternStyle));
    out_.Word(0); // DIB_RGB_COLORS
    out_.Bytes(dib.Bytes().data(), dib.Size());
    out_.Finish();
}

// A pattern made again for the brush origin now; selected again when it
// was.
void ToWmf::Remake(uint32_t emfIndex, Pattern& pattern, bool select) {
    // The old brush is deleted before the new one is written, so the new one takes the lowest free
    // slot, which need not be the one just freed. With slots {0, 7}, remaking 7 moves it from slot
    // 1 to slot 0.
    if (const int slot = SlotOf(emfIndex); slot >= 0) {
        out_.Record(kMetaDeleteObject, {static_cast<uint16_t>(slot)});
        slots_[static_cast<size_t>(slot)] = 0;
    }
    PutPattern(emfIndex, pattern);
    // The slot is looked up afresh because it may have changed. The select is needed since
    // deleting a selected brush makes the player fall back to a white one, and later shapes would
    // be filled with that.
    if (select) {
        out_.Record(kMetaSelectObject, {static_cast<uint16_t>(SlotOf(emfIndex))});
    }
}

void ToWmf::Stock(uint32_t index) {
    // The high bit keeps stock numbers apart from the indexes of made objects, so both can share
    // the slot table. Callers may pass the number with or without the bit.
    const uint32_t key = index | 0x80000000u;
    for (const auto& s : stock_) {
        if (s.first == key) {
            out_.Record(kMetaSelectObject, {s.second});
            return;
        }
    }
    const int n = static_cast<int>(index & 0x7FFFFFFF);
    const uint16_t slot = Slot(key);
    // These records have no stock objects, so an equal one is created on first use. The two colour
    // words of the white pen, 0xFFFF and 0x00FF, together make 0x00FFFFFF; the width of 0 stands
    // for the thinnest line.
    if (n == WHITE_PEN || n == BLACK_PEN || n == NULL_PEN) {
        out_.Record(kMetaCreatePenIndirect,
                    {static_cast<uint16_t>(n == NULL_PEN ? PS_NULL : PS_SOLID), 0, 0,
                     static_cast<uint16_t>(n == WHITE_PEN ? 0xFFFF : 0),
                     static_cast<uint16_t>(n == WHITE_PEN ? 0x00FF : 0)});
    } else if (n <= NULL_BRUSH) {
        // Indexed by the stock number, which for brushes runs from white at 0 to the null brush at
        // 5. Number 2 gives 128, written as the words 0x8080 and 0x0080, that is the colour
        // 0x00808080.
        const uint8_t grey[] = {255, 192, 128, 64, 0, 0};
        const uint8_t g = grey[n];
        out_.Record(kMetaCreateBrushIndirect,
                    {static_cast<uint16_t>(n == NULL_BRUSH ? BS_NULL : BS_SOLID),
                     static_cast<uint16_t>(g | (g << 8)), g, 0});
    } else {
        // Any other stock number becomes a font. The nine zero words fill the 18 bytes before the
        // face name, so the reader finds the name at the right place; its six bytes include the
        // closing zero.
        out_.Start(kMetaCreateFontIndirect);
        for (int i = 0; i < 9; ++i) {
            out_.Word(0);
        }
        const char face[] = "Arial";
        out_.Bytes(reinterpret_cast<const uint8_t*>(face), sizeof face);
        out_.Finish();
    }
    // Remembered so that the next use of the same stock object writes only a select and takes no
    // further slot.
    stock_.push_back({key, slot});
    out_.Record(kMetaSelectObject, {slot});
}

bool ToWmf::On(const emf::Value& v) {
    switch (v.type) {
    case emf::kSetTextColor:
    case emf::kSetBkColor:
        // A colour is split into its low and high word, which the player reads back as one 32-bit
        // value.
        out_.Record(
            v.type == emf::kSetTextColor ? kMetaSetTextColor : kMetaSetBkColor,
            {static_cast<uint16_t>(v.value & 0xFFFF), static_cast<uint16_t>(v.value >> 16)});
        return true;
    case emf::kSetBkMode:
    case emf::kSetRop2:
    case emf::kSetPolyFillMode:
    case emf::kSetTextAlign: {
        const uint16_t f = v.type == emf::kSetBkMode      ? kMetaSetBkMode
                           : v.type == emf::kSetRop2      ? kMetaSetRop2
                           : v.type == emf::kSetTextAlign ? kMetaSetTextAlign
                                                          : kMetaSetPolyFillMode;
        out_.Record(f, {static_cast<uint16_t>(v.value), 0});
        return true;
    }
    // The map mode goes to the shadow alone. The output keeps the one mapping Run writes at its
    // start, and a second one in the records would scale the already converted coordinates again.
    case emf::kSetMapMode:
        SetMapMode(shadow_, v.Signed());
        return true;
    case emf::kRestoreDc:
        // Undone on both sides, as OnSaveDc saved on both. The level is passed on unchanged when
        // it fits a signed word, so a relative -1 stays -1.
        RestoreDC(shadow_, v.Signed());
        out_.Record(
            kMetaRestoreDc,
            {static_cast<uint16_t>(static_cast<int16_t>(std::clamp(v.Signed(), -32768, 32767)))});
        return true;
    default:
        return true;
    }
}

bool ToWmf::On(const emf::Pair& v) {
    // The four mapping kinds change only the shadow and write nothing; their effect shows in the
    // coordinates of the records that come after them.
    switch (v.type) {
    case emf::kSetWindowExtEx:
        SetWindowExtEx(shadow_, v.x, v.y, nullptr);
        return true;
    case emf::kSetViewportExtEx:
        SetViewportExtEx(shadow_, v.x, v.y, nullptr);
        return true;
    case emf::kSetWindowOrgEx:
        SetWindowOrgEx(shadow_, v.x, v.y, nullptr);
        return true;
    case emf::kSetViewportOrgEx:
        SetViewportOrgEx(shadow_, v.x, v.y, nullptr);
        return true;
    case emf::kSetBrushOrgEx:
        // Only the selected pattern is dealt with at once. Others keep the origin they were
        // written for, and are compared with the current one when they are selected or used to
        // fill a region.
        brushOrg_ = POINT(v.x, v.y);
        // The Windows records have no brush origin: a selected pattern is
        // made again, moved to it.
        if (auto it = patterns_.find(selectedBrush_);
            it != patterns_.end() && it->second.at != brushOrg_) {
            Remake(selectedBrush_, it->second, true);
        }
        return true;
    case emf::kMoveToEx:
    case emf::kLineTo: {
        int64_t x, y;
        Point(v.x, v.y, x, y);
        // Positions are written y first, the reverse of the order in point lists. The player reads
        // them back with x as its second word.
        out_.Record(v.type == emf::kMoveToEx ? kMetaMoveTo : kMetaLineTo, {Clamp16(y), Clamp16(x)});
        return true;
    }
    default:
        return true;
    }
}

bool ToWmf::On(const emf::Pixel& v) {
    int64_t x, y;
    Point(v.x, v.y, x, y);
    out_.Record(kMetaSetPixel, {static_cast<uint16_t>(v.colour & 0xFFFF),
                                static_cast<uint16_t>(v.colour >> 16), Clamp16(y), Clamp16(x)});
    return true;
}

bool ToWmf::On(const emf::Box& v) {
    Rect(v.type == emf::kRectangle         ? kMetaRectangle
         : v.type == emf::kEllipse         ? kMetaEllipse
         : v.type == emf::kExcludeClipRect ? kMetaExcludeClipRect
                                           : kMetaIntersectClipRect,
         v);
    return true;
}

bool ToWmf::On(const emf::Poly& v) {
    // Too many points fail the whole conversion instead of leaving out one shape: the point count
    // has to fit the record's word.
    if (v.points.count > 0x7FFF) {
        return false;
    }
    out_.Start(v.type == emf::kPolygon ? kMetaPolygon : kMetaPolyline);
    PutPoints(v.points, 0, v.points.count);
    out_.Finish();
    return true;
}

bool ToWmf::On(const emf::PolyPolyline& v) {
    // Index of the current line's first point. With counts 3 and 2 the second line starts at point
    // 3. There is no check against the number of points, because the reader hands over only
    // records whose counts add up to it.
    size_t at = 0;
    for (uint32_t k = 0; k < v.lines; ++k) {
        const uint32_t n = v.Count(k);
        if (n > 0x7FFF) {
            return false;
        }
        out_.Start(kMetaPolyline);
        PutPoints(v.points, at, n);
        out_.Finish();
        at += n;
    }
    return true;
}

bool ToWmf::On(const emf::Pen& v) {
    // The slot is taken just before the record that makes the pen. The width is scaled along x
    // only, so one narrower than half a pixel comes out as 0.
    Slot(v.index);
    out_.Record(kMetaCreatePenIndirect,
                {static_cast<uint16_t>(v.style), Clamp16(Length(v.width, false)), 0,
                 static_cast<uint16_t>(v.colour & 0xFFFF), static_cast<uint16_t>(v.colour >> 16)});
    return true;
}

bool ToWmf::On(const emf::Brush& v) {
    Slot(v.index);
    brushes_.insert(v.index);
    out_.Record(kMetaCreateBrushIndirect,
                {static_cast<uint16_t>(v.style), static_cast<uint16_t>(v.colour & 0xFFFF),
                 static_cast<uint16_t>(v.colour >> 16), static_cast<uint16_t>(v.hatch)});
    return true;
}

bool ToWmf::On(const emf::PatternBrush& v) {
    // The bitmap goes over whole; a monochrome one as a pattern, whose
    // colours the context gives. One that cannot be read is a grey.
    const bool mono = v.type == emf::kCreateMonoBrush;
    Pattern pattern;
    // A bitmap that cannot be decoded does not stop the conversion. The grey brush still takes a
    // slot under the index, so records that select or delete it later find something and the slots
    // after it do not shift.
    if (!v.bitmap.Decode(pattern.pixels) || (mono && pattern.pixels.index.empty())) {
        Slot(v.index);
        out_.Record(kMetaCreateBrushIndirect, {BS_SOLID, 0x8080, 0x80, 0});
        return true;
    }
    pattern.mono = mono;
    // PutPattern stores the origin in the pattern, so it has to run before the pattern is moved
    // into the map.
    PutPattern(v.index, pattern);
    patterns_[v.index] = std::move(pattern);
    return true;
}

bool ToWmf::On(const emf::Font& v) {
    Slot(v.index);
    const LOGFONTA& lf = v.lf;
    out_.Start(kMetaCreateFontIndirect);
    // The sign of the height survives the scaling because it has a meaning: negative asks for a
    // character height, positive for a cell height. At half scale -24 becomes -12.
    out_.Word(Clamp16(lf.lfHeight < 0 ? -Length(-lf.lfHeight, true) : Length(lf.lfHeight, true)));
    out_.Word(Clamp16(Length(lf.lfWidth, false)));
    out_.Word(Clamp16(lf.lfEscapement));
    out_.Word(Clamp16(lf.lfOrientation));
    out_.Word(Clamp16(lf.lfWeight));
    // Eight single-byte settings followed by a 32-byte face name, zero-filled. The loop below
    // copies at most 31 characters, so the name is closed by a zero even when the source is not. A
    // character beyond one byte becomes a question mark.
    uint8_t tail[8 + 32] = {lf.lfItalic,  lf.lfUnderline,     lf.lfStrikeOut,
                            lf.lfCharSet, lf.lfOutPrecision,  lf.lfClipPrecision,
                            lf.lfQuality, lf.lfPitchAndFamily};
    for (int i = 0; i < 31; ++i) {
        const uint16_t c = Read16(v.face + 2 * i);
        if (c == 0) {
            break;
        }
        tail[8 + i] = c < 0x100 ? static_cast<uint8_t>(c) : '?';
    }
    out_.Bytes(tail, sizeof tail);
    out_.Finish();
    return true;
}

bool ToWmf::On(const emf::Object& v) {
    const uint32_t index = v.index;
    // Deleting frees the slot for the next object, as the player does. The index is also dropped
    // from the pattern and brush tables, since a later record may give it to an object of another
    // kind.
    if (v.type == emf::kDeleteObject) {
        if (const int slot = SlotOf(index); slot >= 0) {
            out_.Record(kMetaDeleteObject, {static_cast<uint16_t>(slot)});
            slots_[static_cast<size_t>(slot)] = 0;
        }
        patterns_.erase(index);
        brushes_.erase(index);
        if (selectedBrush_ == index) {
            selectedBrush_ = 0;
        }
        return true;
    }
    if (index & 0x80000000u) {
        Stock(index & 0x7FFFFFFF);
        // Stock numbers up to NULL_BRUSH are brushes, so a pattern selected before is no longer
        // current. A stock pen or font leaves it selected, and it must go on following the brush
        // origin.
        if ((index & 0x7FFFFFFF) <= NULL_BRUSH) {
            selectedBrush_ = 0;
        }
    } else if (auto it = patterns_.find(index); it != patterns_.end()) {
        selectedBrush_ = index;
        // A pattern written for another origin is made again and selected by Remake; otherwise its
        // existing record is selected as it is.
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

bool ToWmf::On(const emf::FillRgn& v) {
    // A pen-less rectangle per rectangle, in the region's brush.
    const uint32_t brush = v.brush;
    // An index that was never made fills nothing and is no failure. A stock brush is let through
    // here, since it may not have a slot yet and is made further down.
    const int slot = (brush & 0x80000000u) ? -1 : SlotOf(brush);
    if (slot < 0 && !(brush & 0x80000000u)) {
        return true;
    }
    if (auto it = patterns_.find(brush); it != patterns_.end() && it->second.at != brushOrg_) {
        // Made again outside the saved state, so that its slot stays.
        Remake(brush, it->second, brush == selectedBrush_);
    }
    // The null pen and the region's brush are selected only inside this saved state, so the
    // picture's own pen and brush come back afterwards and selectedBrush_ stays right. The shadow
    // needs no save, as nothing here changes its mapping.
    out_.Record(kMetaSaveDc, {});
    Stock(NULL_PEN);
    // Looked up again because the remake or the null pen may have changed the table. A stock brush
    // used before is found here too, as it is stored under its number with the high bit set.
    if (const int now = SlotOf(brush); now >= 0) {
        out_.Record(kMetaSelectObject, {static_cast<uint16_t>(now)});
    } else {
        Stock(brush & 0x7FFFFFFF);
    }
    for (uint32_t i = 0; i < v.region.count; ++i) {
        const RECT q = v.region.At(i);
        int64_t l, t, rr, b;
        // The rectangles of a filled region are in logical units and pass through the mapping,
        // unlike those of a clip region.
        Point(q.Left, q.Top, l, t);
        Point(q.Right, q.Bottom, rr, b);
        // Without a pen a rectangle fills one pixel less each way.
        out_.Record(kMetaRectangle, {Clamp16(std::max(t, b) + 1), Clamp16(std::max(l, rr) + 1),
                                     Clamp16(std::min(t, b)), Clamp16(std::min(l, rr))});
    }
    // The word is -1, which restores the state saved last.
    out_.Record(kMetaRestoreDc, {0xFFFF});
    return true;
}

bool ToWmf::On(const emf::ClipRgn& v) {
    if (v.none || v.mode == RGN_COPY) {
        // No clip first; a region copied is then its box.
        out_.Record(kMetaSelectClipRegion, {0});
        if (v.none) {
            return true;
        }
    }
    // The region's box, already in device pixels: the Windows units.
    const RECT box = v.region.Bounds();
    out_.Record(kMetaIntersectClipRect,
                {Clamp16(box.Bottom), Clamp16(box.Right), Clamp16(box.Top), Clamp16(box.Left)});
    return true;
}

bool ToWmf::On(const emf::BitBlt& v) {
    // Blits with a source bitmap are passed over without failing; the ones that only paint with
    // the brush go on as PatBlt.
    if (v.hasSource) {
        return true;
    }
    int64_t l, t, rr, b;
    Point(v.x, v.y, l, t);
    // The far corner is mapped and the size taken as a difference in device pixels, so size and
    // position are rounded alike and neighbouring areas still meet. Adding in 64 bits avoids
    // overflow before Point limits the value.
    Point(int64_t(v.x) + v.w, int64_t(v.y) + v.h, rr, b);
    out_.Record(kMetaPatBlt,
                {static_cast<uint16_t>(v.rop & 0xFFFF), static_cast<uint16_t>(v.rop >> 16),
                 Clamp16(b - t), Clamp16(rr - l), Clamp16(t), Clamp16(l)});
    return true;
}

bool ToWmf::On(const emf::StretchDib& v) {
    const emf::Bitmap& bm = v.bitmap;
    const uint32_t size = bm.rec.size;
    // Each offset is checked before it is subtracted from the size, so nothing wraps: an offset of
    // 0xFFFFFFF0 plus a length of 0x20 would be 0x10 in 32 bits and look valid. Such a record
    // fails the conversion, whereas a bitmap that merely does not fit the reader is skipped below.
    if (bm.cbBmi < 40 || bm.offBmi > size || bm.cbBmi > size - bm.offBmi || bm.offBits > size ||
        bm.cbBits > size - bm.offBits || uint64_t(bm.cbBmi) + bm.cbBits > 0x7FFF0000) {
        return false;
    }
    // Only bitmaps the Windows reader takes go over (every row there).
    emf::DibHeader d;
    if (!bm.Fits(d)) {
        return true;
    }
    int64_t l, t, rr, b;
    Point(v.x, v.y, l, t);
    Point(int64_t(v.x) + v.w, int64_t(v.y) + v.h, rr, b);
    // The parameters are eleven words: raster operation, colour usage, source height, width, y and
    // x, then the same four for the destination. The player expects the bitmap 22 bytes in, so
    // nothing may be added between. Source values are bitmap pixels and are not mapped.
    out_.Start(kMetaStretchDib);
    out_.Dword(v.rop);
    out_.Word(static_cast<uint16_t>(v.usage));
    out_.Word(Clamp16(v.sh));
    out_.Word(Clamp16(v.sw));
    out_.Word(Clamp16(v.sy));
    out_.Word(Clamp16(v.sx));
    out_.Word(Clamp16(b - t));
    out_.Word(Clamp16(rr - l));
    out_.Word(Clamp16(t));
    out_.Word(Clamp16(l));
    PutPackedDib(bm, d);
    out_.Finish();
    return true;
}

bool ToWmf::On(const emf::Text& v) {
    const uint32_t n = v.count;
    if (n > 0x7FFF) {
        return false;
    }
    int64_t x, y;
    Point(v.x, v.y, x, y);
    // The rectangle is written only when one of these two options is set. The reader decides from
    // the same option word whether four words precede the text, so the two must agree.
    const bool withRect = (v.options & (ETO_OPAQUE | ETO_CLIPPED)) != 0;
    out_.Start(kMetaExtTextOut);
    out_.Word(Clamp16(y));
    out_.Word(Clamp16(x));
    out_.Word(static_cast<uint16_t>(n));
    out_.Word(static_cast<uint16_t>(v.options & (ETO_OPAQUE | ETO_CLIPPED)));
    if (withRect) {
        int64_t l, t, rr, b;
        Point(v.rect.Left, v.rect.Top, l, t);
        Point(v.rect.Right, v.rect.Bottom, rr, b);
        // Here the order is left, top, right, bottom, unlike the shape records.
        out_.Word(Clamp16(std::min(l, rr)));
        out_.Word(Clamp16(std::min(t, b)));
        out_.Word(Clamp16(std::max(l, rr)));
        out_.Word(Clamp16(std::max(t, b)));
    }
    std::vector<uint8_t> text(n);
    for (uint32_t i = 0; i < n; ++i) {
        const char16_t c = v.At(i);
        text[i] = c < 0x100 ? static_cast<uint8_t>(c) : '?';
    }
    out_.Bytes(text.data(), text.size());
    out_.Finish();
    return true;
}

// Works out the reference's resolution from the header, sets up the shadow context with it, writes
// one mapping covering the frame and then lets the reader feed the records to the On methods. On
// failure the caller's vector is left as it was.
bool ToWmf::Run(std::vector<uint8_t>& out) {
    if (!emf::Valid(data_, size_)) {
        return false;
    }
    const int32_t devW = I32(data_ + 72), devH = I32(data_ + 76);
    const uint32_t headSize = Read32(data_ + 4);
    // The width of the device in millimetres, turned into micrometres. Headers long enough to hold
    // the finer value replace it, which avoids the rounding to whole millimetres.
    double umW = I32(data_ + 80) * 1000.0;
    if (headSize >= 108) {
        umW = I32(data_ + 100);
    }
    // Also keeps the division below from meeting zero.
    if (devW <= 0 || devH <= 0 || umW <= 0) {
        return false;
    }
    // 1920 pixels over 508000 micrometres give 96 dots an inch. The frame is in hundredths of a
    // millimetre, so with that resolution an edge at 2540 falls on pixel 96.
    const double dpi = devW * 25400.0 / umW;
    auto px = [&](int32_t v) { return std::llround(v * dpi / 2540.0); };
    const int64_t fl = px(I32(data_ + 24)), ft = px(I32(data_ + 28));
    const int64_t fr = px(I32(data_ + 32)), fb = px(I32(data_ + 36));
    shadow_ = CreatePrinterDC(PrinterDeviceCaps{std::max(1, static_cast<int>(std::lround(dpi))),
                                                devW, devH, devW, devH, 0, 0},
                              nullptr);
    // These must come before all converted records: they make the frame, in device pixels, the
    // window of the whole picture. Origin and extent are written y first, and an extent is at
    // least 1 so that a reader never scales by zero.
    out_.Record(kMetaSetMapMode, {MM_ANISOTROPIC});
    out_.Record(kMetaSetWindowOrg, {Clamp16(ft), Clamp16(fl)});
    out_.Record(kMetaSetWindowExt,
                {Clamp16(std::max<int64_t>(1, fb - ft)), Clamp16(std::max<int64_t>(1, fr - fl))});
    const bool ok = emf::Read(data_, size_, *this);
    // Released before the result is looked at, so that both ways out free it.
    DeleteDC(shadow_);
    if (!ok) {
        return false;
    }
    // The header's object count is the size of the slot table, which tells a reader how many slots
    // it needs at most.
    out = out_.Done(static_cast<uint16_t>(std::min<size_t>(slots_.size(), 0xFFFF)));
    return true;
}

// ---------------------------------------------------------------------------
// Windows records played onto a context.

class FromWmf {
public:
    // Borrows both the context and the bytes, which must outlive Run.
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
        // A null entry means a free slot, so an object that could not be made is replaced by a
        // stock brush. Left null, the slot would go to the next object, and every later index in
        // the file would be off.
        objects_[i] = object != nullptr ? object : GetStockObject(NULL_BRUSH);
    }
    bool Play(uint16_t function, const uint8_t* p, size_t n);
    // Each plays the records of its kinds and answers whether they were
    // sound, nothing for another kind.
    std::optional<bool> PlayState(uint16_t function, const uint8_t* p, size_t n);
    std::optional<bool> PlayShapes(uint16_t function, const uint8_t* p, size_t n);
    std::optional<bool> PlayOutput(uint16_t function, const uint8_t* p, size_t n);
    std::optional<bool> PlayObjects(uint16_t function, const uint8_t* p, size_t n);

    HDC dc_;
    const uint8_t* data_;
    // placeholder
    size_t size_;
    // Without a frame a logical unit stays one pixel of the picture.
    bool unitIsPixel_;
    std::vector<HGDIOBJ> objects_;
};

// Modes, colours, mapping, saved states and positions; nothing for a
// record of another kind.
std::optional<bool> FromWmf::PlayState(uint16_t function, const uint8_t* p, size_t n) {
    // p: the parameters, n bytes of them.
    auto w = [&](size_t i) { return I16(p + 2 * i); };
    // Asked before any parameter is read, since the lambda that reads words does no check itself.
    // A record too short for its fields answers false, which ends the playing.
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
        // The parameters come y first, so x is the second word. The viewport kinds are checked for
        // length but change nothing, because SetWinMetaFileBits has already placed the viewport.
        if (function == kMetaSetWindowOrg) {
            SetWindowOrgEx(dc_, w(1), w(0), nullptr);
        } else if (function == kMetaSetWindowExt) {
            SetWindowExtEx(dc_, w(1), w(0), nullptr);
            // Making the viewport extent equal to the window's keeps the scale at one: a window of
            // 300 by 200 units covers 300 by 200 pixels.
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
    default:
        // No value means the function is not of this group, which Play takes as a sign to ask the
        // next one. False would mean a damaged record.
        return std::nullopt;
    }
}

std::optional<bool> FromWmf::PlayShapes(uint16_t function, const uint8_t* p, size_t n) {
    // p: the parameters, n bytes of them.
    auto w = [&](size_t i) { return I16(p + 2 * i); };
    auto need = [&](size_t words) { return 2 * words <= n; };
    switch (function) {
    case kMetaRectangle:
    case kMetaEllipse:
    case kMetaExcludeClipRect:
    case kMetaIntersectClipRect: {
        if (!need(4)) {
            return false;
        }
        // Stored last argument first, the order ToWmf::Rect writes.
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
        // One word for the count and two for each point. Checking this before the vector is made
        // also keeps a false count from causing a large allocation.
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
        // Checked in three steps, each covering what the next one reads: the number of polygons,
        // their counts, then all the points the counts add up to.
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
        // A word index that runs on through all polygons. With counts 3 and 4 the points start at
        // word 3, after the number and two counts; the first polygon uses words 3 to 8 and the
        // second starts at 9.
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
    default:
        return std::nullopt;
    }
}

std::optional<bool> FromWmf::PlayOutput(uint16_t function, const uint8_t* p, size_t n) {
    // p: the parameters, n bytes of them.
    auto w = [&](size_t i) { return I16(p + 2 * i); };
    auto need = [&](size_t words) { return 2 * words <= n; };
    switch (function) {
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
        // The text is padded to whole words and the position follows it. Five characters take
        // three words, so y is word 4 and x is word 5.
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
        // From here on the position is in bytes: four words of fixed fields, then eight bytes of
        // rectangle if an option asks for it.
        size_t at = 8;
        RECT rc;
        if (options != 0) {
            if (n < at + 8) {
                return false;
            }
            rc = RECT(I16(p + 8), I16(p + 10), I16(p + 12), I16(p + 14));
            at += 8;
        }
        // The record is known to reach the text's start, so the subtraction cannot go below zero.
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
        // A bitmap of a kind not supported is skipped and playing goes on, as long as there are 40
        // bytes for its header. With fewer the record counts as damaged.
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
        // The bitmap is taken out of the memory context before either is deleted, as a bitmap
        // should not be deleted while selected.
        SelectObject(mem, old);
        DeleteDC(mem);
        DeleteObject(bmp);
        return true;
    }
    default:
        return std::nullopt;
    }
}

// Objects made, selected and deleted, and clip regions; any other record
// making an object takes a slot.
std::optional<bool> FromWmf::PlayObjects(uint16_t function, const uint8_t* p, size_t n) {
    // p: the parameters, n bytes of them.
    auto w = [&](size_t i) { return I16(p + 2 * i); };
    auto need = [&](size_t words) { return 2 * words <= n; };
    switch (function) {
    case kMetaCreatePenIndirect:
        if (!need(5)) {
            return false;
        }
        // Clamping serves as a range test: a style that the clamp leaves unchanged is used, and
        // another, such as 256, becomes a solid pen. The third word is skipped, so the colour
        // starts at byte 6.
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
        // Null and hatched brushes are told apart; every other style becomes a solid brush of the
        // record's colour. A hatch out of range is moved to the nearest valid one.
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
        // Stops at the end of the record, at a closing zero or after LF_FACESIZE - 1 characters,
        // whichever is first. The structure starts out zeroed, so the name is terminated in all
        // three cases.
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
        // A number past the table or of a free slot is ignored, and playing goes on.
        if (i >= objects_.size() || objects_[i] == nullptr) {
            return true;
        }
        if (function == kMetaSelectObject) {
            SelectObject(dc_, objects_[i]);
        } else {
            // A selected object is first replaced by the stock one of its kind, so that the
            // context does not keep using a deleted object. Clearing the entry then frees the slot
            // for the next Add, the behaviour Slot on the writing side counts on.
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
    case kMetaDibCreatePatternBrush: {
        // Style, colour use, then the bitmap packed; a monochrome pattern
        // takes its colours from the context.
        emf::DibPixels pixels;
        emf::DibHeader d;
        HBRUSH brush = nullptr;
        // The length test must stay first: it keeps n - 4 from wrapping for a very short record.
        // On any failure the brush stays null and Add still fills the slot.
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

bool FromWmf::Play(uint16_t function, const uint8_t* p, size_t n) {
    // p: the parameters, n bytes of them.
    for (auto play : {&FromWmf::PlayState, &FromWmf::PlayShapes, &FromWmf::PlayOutput}) {
        // Tests whether there is an answer, not whether it is true: a damaged record of a known
        // kind ends the search with false.
        if (const std::optional<bool> done = (this->*play)(function, p, n)) {
            return *done;
        }
    }
    // Has to come last and can be read without a test, since PlayObjects gives an answer for every
    // function, unknown ones included.
    return *PlayObjects(function, p, n);
}

bool FromWmf::Run() {
    // The header is nine words, or 18 bytes. Of its fields only the type and its own size are
    // examined; the records are then bounded by the real length of the data, not by the sizes the
    // header states.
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
        // A record is at least the three words of its head; a size of zero would keep the loop in
        // place for ever. The size is held in 64 bits so that doubling it cannot wrap.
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
    // Data that stops without an end record counts as a failure, even though its records have been
    // played.
    return ended;
}

} // namespace

// Follows the usual two calls: with no buffer it returns the size needed, with one it copies the
// bytes. The conversion runs in full both times. Zero stands for any failure, a buffer too small
// included, and then nothing is written.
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
        // The frame is in hundredths of a millimetre: at 96 dots an inch a width of 2540 becomes
        // 96 pixels. The horizontal resolution serves for both directions.
        const int dpi = GetDeviceCaps(rec, LOGPIXELSX);
        SetViewportOrgEx(rec, MulDiv(frame->Left, dpi, 2540), MulDiv(frame->Top, dpi, 2540),
                         nullptr);
        const int w = MulDiv(frame->Right - frame->Left, dpi, 2540);
        const int h = MulDiv(frame->Bottom - frame->Top, dpi, 2540);
        SetViewportExtEx(rec, std::max(1, w), std::max(1, h), nullptr);
    }
    const bool ok = FromWmf(rec, data, size, frame == nullptr).Run();
    // Closed whether or not the playing went well, because closing is what ends the recording
    // context. After a failure the partly recorded picture is deleted and not handed out.
    HENHMETAFILE mf = CloseEnhMetaFile(rec);
    if (!ok) {
        DeleteEnhMetaFile(mf);
        return nullptr;
    }
    return mf;
}
