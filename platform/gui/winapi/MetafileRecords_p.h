#pragma once
// Internal to the drawing layer: the records of an enhanced metafile read
// once, each one's fields checked against its length, and handed as typed
// records to a visitor (the player onto a context, the painter through a
// toolkit painter, the converter to Windows records).

#include "EmfFormat_p.h"

namespace emf {

// A record's bytes; every offset a typed record reads lies inside them.
struct Rec {
    const uint8_t* p = nullptr;
    uint32_t size = 0;
    int32_t At(size_t off) const { return static_cast<int32_t>(Read32(p + off)); }
    uint32_t U(size_t off) const { return Read32(p + off); }
};

// One value: SetTextColor, SetBkColor, SetBkMode, SetRop2, SetPolyFillMode,
// SetTextAlign, SetMapMode, RestoreDC.
struct Value {
    uint32_t type;
    uint32_t value;
    int32_t Signed() const { return static_cast<int32_t>(value); }
};
// Two values: the window's and viewport's extents and origins, the brush
// origin, MoveToEx, LineTo.
struct Pair {
    uint32_t type;
    int32_t x, y;
};
struct Pixel {
    int32_t x, y;
    uint32_t colour;
};
// A box: Rectangle, Ellipse, ExcludeClipRect, IntersectClipRect.
struct Box {
    uint32_t type;
    int32_t l, t, r, b;
};
// Points of 32-bit coordinates.
struct Points {
    const uint8_t* p;
    uint32_t count;
    int32_t X(size_t i) const { return static_cast<int32_t>(Read32(p + 8 * i)); }
    int32_t Y(size_t i) const { return static_cast<int32_t>(Read32(p + 8 * i + 4)); }
};
// Polygon, Polyline.
struct Poly {
    uint32_t type;
    Points points;
};
// Lines whose counts add up to the points' count.
struct PolyPolyline {
    uint32_t lines;
    const uint8_t* counts;
    Points points;
    uint32_t Count(size_t k) const { return Read32(counts + 4 * k); }
};
struct Pen {
    uint32_t index;
    int32_t style, width;
    uint32_t colour;
};
struct Brush {
    uint32_t index;
    uint32_t style;
    uint32_t colour;
    int32_t hatch;
};
// A bitmap a record places by offsets from its start; not read yet, so
// that a record whose bitmap cannot be read may still do the rest.
struct Bitmap {
    Rec rec;
    uint32_t offBmi, cbBmi, offBits, cbBits;
    bool Decode(DibPixels& out) const {
        return DecodeDibIn(rec.p, rec.size, offBmi, cbBmi, offBits, cbBits, out);
    }
    // Whether the header can be read and every row is there.
    bool Fits(DibHeader& header) const;
};
// CreateMonoBrush, CreateDIBPatternBrushPt.
struct PatternBrush {
    uint32_t type;
    uint32_t index;
    Bitmap bitmap;
};
struct Font {
    uint32_t index;
    LOGFONTA lf;         // the face's characters past Latin-1 as '?'
    const uint8_t* face; // 32 UTF-16 characters
};
// SelectObject, DeleteObject.
struct Object {
    uint32_t type;
    uint32_t index;
};
// A region's rectangles (right and bottom exclusive) and its box.
struct Region {
    const uint8_t* p; // the region's data: 32 bytes of header, the rectangles
    uint32_t count;
    RECT At(size_t i) const {
        const uint8_t* q = p + 32 + 16 * i;
        return RECT(static_cast<int32_t>(Read32(q)), static_cast<int32_t>(Read32(q + 4)),
                    static_cast<int32_t>(Read32(q + 8)), static_cast<int32_t>(Read32(q + 12)));
    }
    RECT Bounds() const {
        return RECT(static_cast<int32_t>(Read32(p + 16)), static_cast<int32_t>(Read32(p + 20)),
                    static_cast<int32_t>(Read32(p + 24)), static_cast<int32_t>(Read32(p + 28)));
    }
};
struct FillRgn {
    uint32_t brush;
    Region region;
};
// ExtSelectClipRgn; `none` for the record without a region.
struct ClipRgn {
    int32_t mode;
    bool none;
    Region region;
};
// BitBlt: a source bitmap only when `hasSource`.
struct BitBlt {
    int32_t x, y, w, h;
    uint32_t rop;
    int32_t sx, sy;
    bool hasSource;
    Bitmap bitmap;
};
struct StretchDib {
    int32_t x, y, w, h;
    int32_t sx, sy, sw, sh;
    uint32_t usage, rop;
    Bitmap bitmap;
};
struct TransparentBlt {
    int32_t x, y, w, h;
    uint32_t key;
    int32_t sx, sy, sw, sh;
    Bitmap bitmap;
};
// ExtTextOutW: the characters, and the advances when the record has them.
struct Text {
    int32_t x, y;
    uint32_t count;
    const uint8_t* chars;
    uint32_t options;
    RECT rect;
    const uint8_t* dx; // count advances, or null
    char16_t At(size_t i) const { return static_cast<char16_t>(Read16(chars + 2 * i)); }
    int32_t Dx(size_t i) const { return static_cast<int32_t>(Read32(dx + 4 * i)); }
};

// Each answers whether the reading goes on; false ends it as a failure.
class Visitor {
public:
    virtual ~Visitor() = default;
    virtual bool On(const Value&) { return true; }
    virtual bool On(const Pair&) { return true; }
    virtual bool OnSaveDc() { return true; }
    virtual bool On(const Pixel&) { return true; }
    virtual bool On(const Box&) { return true; }
    virtual bool On(const Poly&) { return true; }
    virtual bool On(const PolyPolyline&) { return true; }
    virtual bool On(const Pen&) { return true; }
    virtual bool On(const Brush&) { return true; }
    virtual bool On(const PatternBrush&) { return true; }
    virtual bool On(const Font&) { return true; }
    virtual bool On(const Object&) { return true; }
    virtual bool On(const FillRgn&) { return true; }
    virtual bool On(const ClipRgn&) { return true; }
    virtual bool On(const BitBlt&) { return true; }
    virtual bool On(const StretchDib&) { return true; }
    virtual bool On(const TransparentBlt&) { return true; }
    virtual bool On(const Text&) { return true; }
};

// The objects records make, as objects of the drawing layer kept by the
// records' indexes (stock objects by their number with the high bit set),
// for those that draw the records through contexts of the layer.
class Objects {
public:
    Objects() = default;
    Objects(const Objects&) = delete;
    Objects& operator=(const Objects&) = delete;
    ~Objects();
    HGDIOBJ At(uint32_t index) const;
    void Make(const Pen& pen);
    void Make(const Brush& brush);
    void Make(const PatternBrush& brush);
    void Make(const Font& font);
    // Deletes one; when `dc` has it selected, the stock one of its kind
    // takes its place first.
    void Delete(HDC dc, uint32_t index);

private:
    void Store(uint32_t index, HGDIOBJ object);
    std::vector<HGDIOBJ> objects_;
};

// Sets what a value record sets on the context when it is one of the
// colours or modes every drawing of the records keeps as it is (text and
// background colours, background mode, fill mode, text alignment); false
// for a record of another kind.
bool SetPlainValue(HDC dc, const Value& v);

// A visitor that draws through contexts of the layer: the pens, brushes and
// fonts the records make kept by their indexes, and selected into or
// deleted from the context ObjectDc names.
class ObjectVisitor : public Visitor {
public:
    bool On(const Pen& v) override {
        objects_.Make(v);
        return true;
    }
    bool On(const Brush& v) override {
        objects_.Make(v);
        return true;
    }
    bool On(const PatternBrush& v) override {
        objects_.Make(v);
        return true;
    }
    bool On(const Font& v) override {
        objects_.Make(v);
        return true;
    }
    bool On(const Object& v) override;
    using Visitor::On;

protected:
    // The context whose selection the records change.
    virtual HDC ObjectDc() const = 0;
    // The object a record made at `index`, or nullptr.
    HGDIOBJ ObjectAt(uint32_t index) const { return objects_.At(index); }

private:
    Objects objects_;
};

// Hands the records of an enhanced metafile, from the one after its header
// to its end record, to the visitor; records of other kinds are passed
// over. False for bytes that are no enhanced metafile (Valid), a record
// too short for its fields or whose counts run past it (what came before
// it was handed over), or a visitor that stopped.
bool Read(const uint8_t* data, size_t size, Visitor& visitor);

} // namespace emf
