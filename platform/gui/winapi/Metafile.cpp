// Recording contexts: the drawing calls of a context made by
// CreateEnhMetaFileA become enhanced-metafile records, and the finished
// bytes are a metafile handle.

#include "EmfFormat_p.h"
#include "GdiExtra.h"
#include "Gdi_p.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>

namespace gdi {

struct EmfRecorder {
    emf::Writer out;
    uint32_t records = 0;
    // The bounds of what was drawn, device pixels, inclusive.
    bool drawn = false;
    int64_t bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;
    bool hasFrame = false;
    RECT frame;
    std::string fileName;
    std::u16string description;
    // Objects recorded: the object (kept alive, so its address stays its
    // own) and its index; indexes of deleted ones are used again.
    struct Held {
        std::shared_ptr<GdiObject> object;
        uint32_t index = 0;
    };
    std::vector<Held> held;
    std::vector<uint32_t> freeIndexes;
    uint32_t nextIndex = 1;
    uint32_t maxIndex = 0;
    // What each kind has selected in the records (object or stock number).
    std::array<const GdiObject*, 3> selected{};
    // The same at each saved state of the context.
    std::vector<std::array<const GdiObject*, 3>> savedSelected;

    size_t Begin(uint32_t type) {
        ++records;
        return out.Begin(type);
    }

    void Bound(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
        if (x0 > x1) {
            std::swap(x0, x1);
        }
        if (y0 > y1) {
            std::swap(y0, y1);
        }
        if (!drawn) {
            bx0 = x0, by0 = y0, bx1 = x1, by1 = y1;
            drawn = true;
            return;
        }
        bx0 = std::min(bx0, x0);
        by0 = std::min(by0, y0);
        bx1 = std::max(bx1, x1);
        by1 = std::max(by1, y1);
    }
};

namespace {

// The device box of a logical box, clamped into 32 bits, put in the bounds.
RECT DeviceBox(DcObj& dc, int64_t l, int64_t t, int64_t r, int64_t b) {
    ToDeviceRect(dc, l, t, r, b);
    dc.rec->Bound(l, t, r, b);
    auto c = [](int64_t v) {
        return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    return RECT(c(l), c(t), c(r), c(b));
}

RECT PointsBox(DcObj& dc, const POINT* points, size_t count) {
    int64_t l = points[0].x, t = points[0].y, r = l, b = t;
    for (size_t i = 1; i < count; ++i) {
        l = std::min<int64_t>(l, points[i].x);
        r = std::max<int64_t>(r, points[i].x);
        t = std::min<int64_t>(t, points[i].y);
        b = std::max<int64_t>(b, points[i].y);
    }
    return DeviceBox(dc, l, t, r, b);
}

int StockIndexOf(HGDIOBJ handle) {
    const auto& stock = G().stock;
    for (size_t i = 0; i < stock.size(); ++i) {
        if (stock[i] != nullptr && stock[i] == handle) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void PutDib(emf::Writer& w, const QImage& image, size_t bmiAt, size_t bitsAt) {
    // A bottom-up 24-bit DIB: the 40-byte header, then rows of blue, green,
    // red padded to 4 bytes.
    const int width = image.width(), height = image.height();
    const uint32_t stride = static_cast<uint32_t>((width * 3 + 3) & ~3);
    w.Patch32(bmiAt, static_cast<uint32_t>(w.Size()));
    w.Put32(40);
    w.Put32(static_cast<uint32_t>(width));
    w.Put32(static_cast<uint32_t>(height));
    w.Put16(1);
    w.Put16(24);
    w.Put32(0);
    w.Put32(stride * static_cast<uint32_t>(height));
    w.Put32(3780);
    w.Put32(3780);
    w.Put32(0);
    w.Put32(0);
    w.Patch32(bitsAt, static_cast<uint32_t>(w.Size()));
    std::vector<uint8_t> row(stride, 0);
    for (int y = height - 1; y >= 0; --y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            row[static_cast<size_t>(3 * x)] = static_cast<uint8_t>(qBlue(line[x]));
            row[static_cast<size_t>(3 * x + 1)] = static_cast<uint8_t>(qGreen(line[x]));
            row[static_cast<size_t>(3 * x + 2)] = static_cast<uint8_t>(qRed(line[x]));
        }
        w.PutBytes(row.data(), row.size());
    }
}

// The record index of an object, recording its creation the first time.
uint32_t IndexOf(EmfRecorder& rec, const std::shared_ptr<GdiObject>& object) {
    for (const auto& h : rec.held) {
        if (h.object == object) {
            return h.index;
        }
    }
    uint32_t index;
    if (!rec.freeIndexes.empty()) {
        index = rec.freeIndexes.back();
        rec.freeIndexes.pop_back();
    } else {
        index = rec.nextIndex++;
    }
    rec.maxIndex = std::max(rec.maxIndex, index);
    rec.held.push_back({object, index});
    emf::Writer& w = rec.out;
    if (object->kind == Kind::Pen) {
        const LOGPEN& lp = static_cast<PenObj&>(*object).lp;
        const size_t at = rec.Begin(emf::kCreatePen);
        w.Put32(index);
        w.Put32(lp.lopnStyle);
        w.Put32(static_cast<uint32_t>(lp.lopnWidth.x));
        w.Put32(0);
        w.Put32(lp.lopnColor);
        w.End(at);
    } else if (object->kind == Kind::Brush) {
        const BrushObj& brush = static_cast<BrushObj&>(*object);
        const bool packed = brush.lb.lbStyle == kPatternBrushStyle;
        if (packed || (brush.pattern && brush.pattern->mono)) {
            // A monochrome pattern as its bits: the colours are the
            // context's when it paints.
            int pw = 8, ph = 8;
            std::vector<uint8_t> white(64);
            if (packed) {
                for (size_t i = 0; i < 64; ++i) {
                    white[i] =
                        static_cast<uint8_t>((brush.lb.lbHatch >> (8 * (i / 8) + 7 - i % 8)) & 1);
                }
            } else {
                pw = brush.pattern->width;
                ph = brush.pattern->height;
                white = brush.pattern->white;
            }
            const size_t at = rec.Begin(emf::kCreateMonoBrush);
            w.Put32(index);
            w.Put32(0); // DIB_RGB_COLORS
            w.Put32(32);
            const size_t cbBmiAt = w.Size();
            w.Put32(0);
            w.Put32(32 + 48);
            const size_t cbBitsAt = w.Size();
            w.Put32(0);
            uint32_t cbBmi = 0, cbBits = 0;
            emf::PutMonoDib(w, pw, ph, white, cbBmi, cbBits);
            w.Patch32(cbBmiAt, cbBmi);
            w.Patch32(cbBitsAt, cbBits);
            w.End(at);
        } else if (brush.pattern && !brush.pattern->colours.empty()) {
            // A bitmap brush as its pixels.
            const BrushPattern& p = *brush.pattern;
            QImage image(p.width, p.height, QImage::Format_RGB32);
            for (int y = 0; y < p.height; ++y) {
                for (int x = 0; x < p.width; ++x) {
                    const COLORREF c = p.colours[static_cast<size_t>(y * p.width + x)];
                    image.setPixel(x, y, qRgb(GetRValue(c), GetGValue(c), GetBValue(c)));
                }
            }
            const size_t at = rec.Begin(emf::kCreateDibPatternBrushPt);
            w.Put32(index);
            w.Put32(0); // DIB_RGB_COLORS
            const size_t bmiAt = w.Size();
            w.Put32(0);
            w.Put32(40);
            const size_t bitsAt = w.Size();
            w.Put32(0);
            w.Put32(static_cast<uint32_t>(((p.width * 3 + 3) & ~3) * p.height));
            const size_t base = at;
            PutDib(w, image, bmiAt, bitsAt);
            // Offsets count from the record's start.
            w.Patch32(bmiAt, w.Get32(bmiAt) - static_cast<uint32_t>(base));
            w.Patch32(bitsAt, w.Get32(bitsAt) - static_cast<uint32_t>(base));
            w.End(at);
        } else {
            const LOGBRUSH& lb = brush.lb;
            const size_t at = rec.Begin(emf::kCreateBrushIndirect);
            w.Put32(index);
            const bool known = lb.lbStyle <= BS_HATCHED;
            w.Put32(known ? lb.lbStyle : BS_SOLID);
            w.Put32(lb.lbColor);
            w.Put32(known ? static_cast<uint32_t>(lb.lbHatch) : 0);
            w.End(at);
        }
    } else {
        const LOGFONTA& lf = static_cast<FontObj&>(*object).lf;
        const size_t at = rec.Begin(emf::kExtCreateFontIndirectW);
        w.Put32(index);
        w.Put32(static_cast<uint32_t>(lf.lfHeight));
        w.Put32(static_cast<uint32_t>(lf.lfWidth));
        w.Put32(static_cast<uint32_t>(lf.lfEscapement));
        w.Put32(static_cast<uint32_t>(lf.lfOrientation));
        w.Put32(static_cast<uint32_t>(lf.lfWeight));
        const uint8_t bytes[8] = {lf.lfItalic,  lf.lfUnderline,     lf.lfStrikeOut,
                                  lf.lfCharSet, lf.lfOutPrecision,  lf.lfClipPrecision,
                                  lf.lfQuality, lf.lfPitchAndFamily};
        w.PutBytes(bytes, 8);
        for (int i = 0; i < LF_FACESIZE; ++i) {
            const char c = i < LF_FACESIZE - 1 ? lf.lfFaceName[i] : 0;
            w.Put16(static_cast<uint8_t>(c));
            if (c == 0) {
                for (int j = i + 1; j < LF_FACESIZE; ++j) {
                    w.Put16(0);
                }
                break;
            }
        }
        w.End(at);
    }
    return index;
}

void PutRect(emf::Writer& w, const RECT& r) {
    w.Put32(static_cast<uint32_t>(r.Left));
    w.Put32(static_cast<uint32_t>(r.Top));
    w.Put32(static_cast<uint32_t>(r.Right));
    w.Put32(static_cast<uint32_t>(r.Bottom));
}

void PutText(emf::Writer& w, size_t at, int x, int y, UINT options, const RECT* rect,
             const QString& text, const std::vector<int>& dx) {
    w.Put32(static_cast<uint32_t>(x));
    w.Put32(static_cast<uint32_t>(y));
    w.Put32(static_cast<uint32_t>(text.size()));
    const size_t offString = w.Size();
    w.Put32(0);
    w.Put32(options);
    PutRect(w, rect != nullptr ? *rect : RECT(0, 0, -1, -1));
    const size_t offDx = w.Size();
    w.Put32(0);
    w.Patch32(offString, static_cast<uint32_t>(w.Size() - at));
    for (QChar c : text) {
        w.Put16(c.unicode());
    }
    w.Align();
    w.Patch32(offDx, static_cast<uint32_t>(w.Size() - at));
    for (int d : dx) {
        w.Put32(static_cast<uint32_t>(d));
    }
}

} // namespace

void RecValues(DcObj& dc, uint32_t type, std::initializer_list<int32_t> values) {
    EmfRecorder& rec = *dc.rec;
    const size_t at = rec.Begin(type);
    for (int32_t v : values) {
        rec.out.Put32(static_cast<uint32_t>(v));
    }
    rec.out.End(at);
    if (type == emf::kSaveDc) {
        rec.savedSelected.push_back(rec.selected);
    } else if (type == emf::kRestoreDc) {
        // RestoreDC records its level relative to the depth, always valid.
        const size_t depth = rec.savedSelected.size();
        const size_t back = static_cast<size_t>(-values.begin()[0]);
        if (back >= 1 && back <= depth) {
            rec.selected = rec.savedSelected[depth - back];
            rec.savedSelected.resize(depth - back);
        }
    } else if (type == emf::kLineTo) {
        DeviceBox(dc, dc.st.pos.x, dc.st.pos.y, values.begin()[0], values.begin()[1]);
    } else if (type == emf::kSetPixelV) {
        DeviceBox(dc, values.begin()[0], values.begin()[1], values.begin()[0], values.begin()[1]);
    }
}

void RecBox(DcObj& dc, uint32_t type, int l, int t, int r, int b) {
    EmfRecorder& rec = *dc.rec;
    DeviceBox(dc, std::min(l, r), std::min(t, b), std::max(l, r) - 1, std::max(t, b) - 1);
    const size_t at = rec.Begin(type);
    PutRect(rec.out, RECT(l, t, r, b));
    rec.out.End(at);
}

void RecPoly(DcObj& dc, uint32_t type, const POINT* points, int count) {
    EmfRecorder& rec = *dc.rec;
    const RECT box = PointsBox(dc, points, static_cast<size_t>(count));
    const size_t at = rec.Begin(type);
    PutRect(rec.out, box);
    rec.out.Put32(static_cast<uint32_t>(count));
    for (int i = 0; i < count; ++i) {
        rec.out.Put32(static_cast<uint32_t>(points[i].x));
        rec.out.Put32(static_cast<uint32_t>(points[i].y));
    }
    rec.out.End(at);
}

void RecPolyPolyline(DcObj& dc, const POINT* points, const DWORD* counts, DWORD polylines) {
    EmfRecorder& rec = *dc.rec;
    uint64_t total = 0;
    for (DWORD k = 0; k < polylines; ++k) {
        total += counts[k];
    }
    if (total == 0 || total > 0x0FFFFFFF) {
        return;
    }
    const RECT box = PointsBox(dc, points, static_cast<size_t>(total));
    const size_t at = rec.Begin(emf::kPolyPolyline);
    PutRect(rec.out, box);
    rec.out.Put32(polylines);
    rec.out.Put32(static_cast<uint32_t>(total));
    for (DWORD k = 0; k < polylines; ++k) {
        rec.out.Put32(counts[k]);
    }
    for (uint64_t i = 0; i < total; ++i) {
        rec.out.Put32(static_cast<uint32_t>(points[i].x));
        rec.out.Put32(static_cast<uint32_t>(points[i].y));
    }
    rec.out.End(at);
}

void RecSelected(DcObj& dc, Kind kind) {
    EmfRecorder& rec = *dc.rec;
    DcState& st = dc.st;
    const size_t slot = kind == Kind::Pen ? 0 : kind == Kind::Brush ? 1 : 2;
    const std::shared_ptr<GdiObject> object =
        kind == Kind::Pen     ? std::static_pointer_cast<GdiObject>(st.pen)
        : kind == Kind::Brush ? std::static_pointer_cast<GdiObject>(st.brush)
                              : std::static_pointer_cast<GdiObject>(st.font);
    const HGDIOBJ handle = kind == Kind::Pen ? st.penH : kind == Kind::Brush ? st.brushH : st.fontH;
    if (rec.selected[slot] == object.get()) {
        return;
    }
    const GdiObject* previous = rec.selected[slot];
    rec.selected[slot] = object.get();
    uint32_t index;
    const int stock = object->stock ? StockIndexOf(handle) : -1;
    if (stock >= 0) {
        index = 0x80000000u | static_cast<uint32_t>(stock);
    } else {
        index = IndexOf(rec, object);
    }
    const size_t at = rec.Begin(emf::kSelectObject);
    rec.out.Put32(index);
    rec.out.End(at);
    // An object the program deleted and no kind still selects is deleted
    // in the records too, so that a long recording holds few objects.
    for (size_t i = 0; i < rec.held.size(); ++i) {
        EmfRecorder::Held& h = rec.held[i];
        auto selects = [&](const std::array<const GdiObject*, 3>& s) {
            return std::find(s.begin(), s.end(), previous) != s.end();
        };
        if (h.object.get() == previous && h.object.use_count() == 1 && !selects(rec.selected) &&
            std::none_of(rec.savedSelected.begin(), rec.savedSelected.end(), selects)) {
            const size_t del = rec.Begin(emf::kDeleteObject);
            rec.out.Put32(h.index);
            rec.out.End(del);
            rec.freeIndexes.push_back(h.index);
            rec.held.erase(rec.held.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
}

void RecClip(DcObj& dc) {
    EmfRecorder& rec = *dc.rec;
    const size_t at = rec.Begin(emf::kExtSelectClipRgn);
    if (!dc.st.hasClip) {
        rec.out.Put32(0);
        rec.out.Put32(RGN_COPY);
        rec.out.End(at);
        return;
    }
    const QRegion& rgn = dc.st.clip;
    const uint32_t n = static_cast<uint32_t>(rgn.rectCount());
    rec.out.Put32(32 + 16 * n);
    rec.out.Put32(RGN_COPY);
    emf::PutRegion(rec.out, std::vector<QRect>(rgn.begin(), rgn.end()));
    rec.out.End(at);
}

void RecFill(DcObj& dc, const BrushObj& brush, const std::vector<QRect>& rects) {
    EmfRecorder& rec = *dc.rec;
    if (rects.empty()) {
        return;
    }
    // The brush need not be selected: it is recorded as an object of its
    // own, held like the selected ones.
    std::shared_ptr<GdiObject> object;
    for (const auto& h : rec.held) {
        if (h.object.get() == &brush) {
            object = h.object;
        }
    }
    uint32_t index = 0;
    if (brush.stock) {
        for (size_t i = 0; i < G().stock.size(); ++i) {
            if (G().table.Peek(G().stock[i]) == &brush) {
                index = 0x80000000u | static_cast<uint32_t>(i);
            }
        }
    }
    if (index == 0) {
        if (!object) {
            // Find the brush's shared reference through the table: the
            // caller holds only its pointer.
            auto copy = std::make_shared<BrushObj>();
            copy->lb = brush.lb;
            copy->pattern = brush.pattern;
            object = copy;
        }
        index = IndexOf(rec, object);
    }
    QRect box;
    for (const QRect& r : rects) {
        box = box.united(r);
    }
    const RECT bounds = DeviceBox(dc, box.left(), box.top(), box.right(), box.bottom());
    const size_t at = rec.Begin(emf::kFillRgn);
    PutRect(rec.out, bounds);
    rec.out.Put32(static_cast<uint32_t>(32 + 16 * rects.size()));
    rec.out.Put32(index);
    emf::PutRegion(rec.out, rects);
    rec.out.End(at);
    // A brush made for this fill only goes again at once.
    if (object.use_count() == 2 && object.get() != rec.selected[1]) {
        for (size_t i = 0; i < rec.held.size(); ++i) {
            if (rec.held[i].object == object) {
                const size_t del = rec.Begin(emf::kDeleteObject);
                rec.out.Put32(rec.held[i].index);
                rec.out.End(del);
                rec.freeIndexes.push_back(rec.held[i].index);
                rec.held.erase(rec.held.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        }
    }
}

void RecBrushOrg(DcObj& dc, int x, int y) {
    EmfRecorder& rec = *dc.rec;
    const size_t at = rec.Begin(emf::kSetBrushOrgEx);
    rec.out.Put32(static_cast<uint32_t>(x));
    rec.out.Put32(static_cast<uint32_t>(y));
    rec.out.End(at);
}

void RecText(DcObj& dc, int x, int y, UINT options, const RECT* rect, const QString& text) {
    EmfRecorder& rec = *dc.rec;
    const FontReal& real = FontOf(dc);
    std::vector<double> adv;
    TextAdvances(real, text.constData(), static_cast<int>(text.size()), 0, adv);
    std::vector<int> dx;
    dx.reserve(static_cast<size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        dx.push_back(static_cast<int>(std::lround(adv[static_cast<size_t>(i + 1)]) -
                                      std::lround(adv[static_cast<size_t>(i)])));
    }
    // The bounds: the text's cell placed as the alignment says (unrotated).
    const int w = static_cast<int>(std::lround(adv.back()));
    const UINT align = dc.st.textAlign;
    int64_t px = x, py = y;
    if (align & TA_UPDATECP) {
        px = dc.st.pos.x;
        py = dc.st.pos.y;
    }
    ToDevicePoint(dc, px, py);
    if ((align & TA_CENTER) == TA_CENTER) {
        px -= w / 2;
    } else if (align & TA_RIGHT) {
        px -= w;
    }
    if ((align & TA_BASELINE) == TA_BASELINE) {
        py -= real.ascent;
    } else if (align & TA_BOTTOM) {
        py -= real.cell;
    }
    const int64_t right = px + std::max(w, 1) - 1, bottom = py + std::max(real.cell, 1) - 1;
    if (!text.isEmpty()) {
        dc.rec->Bound(px, py, right, bottom);
    }
    if (rect != nullptr && (options & ETO_OPAQUE)) {
        DeviceBox(dc, rect->Left, rect->Top, rect->Right - 1, rect->Bottom - 1);
    }
    auto c = [](int64_t v) {
        return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    const size_t at = rec.Begin(emf::kExtTextOutW);
    PutRect(rec.out, RECT(c(px), c(py), c(right), c(bottom)));
    rec.out.Put32(1); // GM_COMPATIBLE
    rec.out.PutFloat(1.0f);
    rec.out.PutFloat(1.0f);
    PutText(rec.out, at, x, y, options & (ETO_OPAQUE | ETO_CLIPPED), rect, text, dx);
    rec.out.End(at);
}

void RecPlacedText(DcObj& dc, int64_t x, int64_t y, const QString& text, const QRect* clipRect,
                   UINT align) {
    const UINT current = dc.st.textAlign;
    if (current != align) {
        RecValues(dc, emf::kSetTextAlign, {static_cast<int32_t>(align)});
    }
    ToLogicalPoint(dc, x, y);
    RECT r;
    if (clipRect != nullptr) {
        int64_t l = clipRect->left(), t = clipRect->top();
        int64_t rr = int64_t(clipRect->right()) + 1, b = int64_t(clipRect->bottom()) + 1;
        ToLogicalPoint(dc, l, t);
        ToLogicalPoint(dc, rr, b);
        r = RECT(static_cast<int>(std::min(l, rr)), static_cast<int>(std::min(t, b)),
                 static_cast<int>(std::max(l, rr)), static_cast<int>(std::max(t, b)));
    }
    RecText(dc, static_cast<int>(x), static_cast<int>(y), clipRect != nullptr ? ETO_CLIPPED : 0,
            clipRect != nullptr ? &r : nullptr, text);
    if (current != align) {
        RecValues(dc, emf::kSetTextAlign, {static_cast<int32_t>(current)});
    }
}

void RecUnderline(DcObj& dc, int64_t x0, int64_t x1, int64_t y, int rows, const QRect* clipRect) {
    QRect line(
        QPoint(static_cast<int>(std::clamp<int64_t>(x0, -kCoordLimit, kCoordLimit)),
               static_cast<int>(std::clamp<int64_t>(y, -kCoordLimit, kCoordLimit))),
        QPoint(static_cast<int>(std::clamp<int64_t>(x1, -kCoordLimit, kCoordLimit)),
               static_cast<int>(std::clamp<int64_t>(y + rows - 1, -kCoordLimit, kCoordLimit))));
    if (clipRect != nullptr) {
        line &= *clipRect;
    }
    if (line.isEmpty()) {
        return;
    }
    // A fill in a brush of the text colour, made for it alone.
    int64_t l = line.left(), t = line.top(), r = int64_t(line.right()) + 1,
            b = int64_t(line.bottom()) + 1;
    ToLogicalPoint(dc, l, t);
    ToLogicalPoint(dc, r, b);
    BrushObj ink;
    ink.lb = LOGBRUSH{BS_SOLID, dc.st.textColor, 0};
    RecFill(dc, ink,
            {QRect(QPoint(static_cast<int>(std::min(l, r)), static_cast<int>(std::min(t, b))),
                   QPoint(static_cast<int>(std::max(l, r)) - 1,
                          static_cast<int>(std::max(t, b)) - 1))});
}

void RecBlit(DcObj& dc, int64_t x, int64_t y, int64_t w, int64_t h, DcObj* src, int64_t sx,
             int64_t sy, int64_t sw, int64_t sh, DWORD rop, const COLORREF* key) {
    EmfRecorder& rec = *dc.rec;
    if (!InRange(x) || !InRange(y) || !InRange(w) || !InRange(h) || w == 0 || h == 0) {
        return;
    }
    const RECT bounds = DeviceBox(dc, x, y, x + w - 1, y + h - 1);
    emf::Writer& out = rec.out;
    if (src == nullptr) {
        const size_t at = rec.Begin(emf::kBitBlt);
        PutRect(out, bounds);
        for (int64_t v : {x, y, w, h}) {
            out.Put32(static_cast<uint32_t>(v));
        }
        out.Put32(rop);
        out.Put32(0);
        out.Put32(0);
        const float identity[6] = {1, 0, 0, 1, 0, 0};
        for (float f : identity) {
            out.PutFloat(f);
        }
        for (int i = 0; i < 6; ++i) { // colour, usage, four offsets and sizes
            out.Put32(0);
        }
        out.End(at);
        return;
    }
    // The source's pixels, device coordinates of its bitmap.
    int64_t dx0 = sx, dy0 = sy, dx1 = sx + sw, dy1 = sy + sh;
    ToDevicePoint(*src, dx0, dy0);
    ToDevicePoint(*src, dx1, dy1);
    if (!InRange(dx0) || !InRange(dy0) || !InRange(dx1) || !InRange(dy1)) {
        return;
    }
    const BitmapObj* bmp = src->st.bitmap.get();
    if (bmp == nullptr || bmp->img.isNull()) {
        return;
    }
    const bool mirrorX = dx1 < dx0, mirrorY = dy1 < dy0;
    const QRect part(
        QPoint(static_cast<int>(std::min(dx0, dx1)), static_cast<int>(std::min(dy0, dy1))),
        QSize(static_cast<int>(std::abs(dx1 - dx0)), static_cast<int>(std::abs(dy1 - dy0))));
    if (part.isEmpty() || int64_t(part.width()) * part.height() > (int64_t(1) << 26)) {
        return;
    }
    // Area outside the source bitmap reads white, as the layer's copies do.
    QImage image(part.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        const QImage from = bmp->img.convertToFormat(QImage::Format_RGB32);
        const QRect inside = part.intersected(from.rect());
        for (int yy = inside.top(); yy <= inside.bottom(); ++yy) {
            const QRgb* s = reinterpret_cast<const QRgb*>(from.constScanLine(yy));
            QRgb* d = reinterpret_cast<QRgb*>(image.scanLine(yy - part.top()));
            for (int xx = inside.left(); xx <= inside.right(); ++xx) {
                d[xx - part.left()] = s[xx];
            }
        }
    }
    image = image.mirrored(mirrorX, mirrorY);
    const bool transparent = key != nullptr;
    const size_t at = rec.Begin(transparent ? emf::kTransparentBlt : emf::kStretchDiBits);
    PutRect(out, bounds);
    size_t bmiAt, bitsAt;
    if (transparent) {
        // EMR_TRANSPARENTBLT: the layout of EMR_STRETCHBLT, the key colour
        // in place of the raster operation.
        for (int64_t v : {x, y, w, h}) {
            out.Put32(static_cast<uint32_t>(v));
        }
        out.Put32(*key);
        out.Put32(0);
        out.Put32(0);
        const float identity[6] = {1, 0, 0, 1, 0, 0};
        for (float f : identity) {
            out.PutFloat(f);
        }
        out.Put32(0);
        out.Put32(0);
        bmiAt = out.Size();
        out.Put32(0);
        out.Put32(40);
        bitsAt = out.Size();
        out.Put32(0);
        out.Put32(static_cast<uint32_t>(((image.width() * 3 + 3) & ~3) * image.height()));
        out.Put32(static_cast<uint32_t>(image.width()));
        out.Put32(static_cast<uint32_t>(image.height()));
    } else {
        out.Put32(static_cast<uint32_t>(x));
        out.Put32(static_cast<uint32_t>(y));
        out.Put32(0);
        out.Put32(0);
        out.Put32(static_cast<uint32_t>(image.width()));
        out.Put32(static_cast<uint32_t>(image.height()));
        bmiAt = out.Size();
        out.Put32(0);
        out.Put32(40);
        bitsAt = out.Size();
        out.Put32(0);
        out.Put32(static_cast<uint32_t>(((image.width() * 3 + 3) & ~3) * image.height()));
        out.Put32(0); // DIB_RGB_COLORS
        out.Put32(rop);
        out.Put32(static_cast<uint32_t>(w));
        out.Put32(static_cast<uint32_t>(h));
    }
    PutDib(out, image, bmiAt, bitsAt);
    out.Patch32(bmiAt, out.Get32(bmiAt) - static_cast<uint32_t>(at));
    out.Patch32(bitsAt, out.Get32(bitsAt) - static_cast<uint32_t>(at));
    out.End(at);
}

} // namespace gdi

using namespace gdi;

HDC CreateEnhMetaFileA(HDC reference, const char* fileName, const RECT* frame,
                       const char* description) {
    PrinterDeviceCaps caps;
    int technology = DT_RASDISPLAY;
    if (reference != nullptr) {
        if (LookupDc(reference) == nullptr) {
            return nullptr;
        }
        caps.dpi = GetDeviceCaps(reference, LOGPIXELSX);
        caps.width = GetDeviceCaps(reference, HORZRES);
        caps.height = GetDeviceCaps(reference, VERTRES);
        technology = GetDeviceCaps(reference, TECHNOLOGY);
    }
    if (reference == nullptr || caps.width <= 1 || caps.height <= 1) {
        // The screen's resolution; its size when the layer knows one.
        caps.dpi = 96;
        caps.width = std::max(1024, GetSystemMetrics(SM_CXSCREEN));
        caps.height = std::max(768, GetSystemMetrics(SM_CYSCREEN));
        technology = DT_RASDISPLAY;
    }
    caps.dpi = std::clamp(caps.dpi, 1, 65536);
    caps.physicalWidth = caps.width;
    caps.physicalHeight = caps.height;
    HDC handle = CreatePrinterDC(caps, nullptr);
    DcObj* dc = LookupDc(handle);
    if (dc == nullptr) {
        return nullptr;
    }
    dc->technology = technology;
    auto rec = std::make_shared<EmfRecorder>();
    if (frame != nullptr) {
        rec->hasFrame = true;
        rec->frame = *frame;
    }
    if (fileName != nullptr) {
        rec->fileName = fileName;
    }
    if (description != nullptr) {
        for (const char* p = description; *p != 0; ++p) {
            rec->description.push_back(static_cast<char16_t>(static_cast<uint8_t>(*p)));
        }
        rec->description.push_back(0);
    }
    // The header's place; written at the end.
    rec->out.Reserve((emf::kHeaderSize + rec->description.size() * 2 + 3) & ~size_t(3));
    dc->rec = rec;
    return handle;
}

namespace {

// The records of a recorder ended and made a metafile handle (written to
// its file when it has one); nullptr when the file cannot be written.
HENHMETAFILE FinishRecording(EmfRecorder& recorder, const PrinterDeviceCaps& caps) {
    EmfRecorder* rec = &recorder;
    emf::Writer& body = rec->out;
    const size_t eof = body.Begin(emf::kEof);
    body.Put32(0);
    body.Put32(16);
    body.Put32(20);
    body.End(eof);
    ++rec->records;

    emf::HeaderInfo info;
    info.deviceW = caps.width;
    info.deviceH = caps.height;
    info.dpi = caps.dpi;
    if (rec->drawn) {
        info.bounds = RECT(static_cast<int>(rec->bx0), static_cast<int>(rec->by0),
                           static_cast<int>(rec->bx1), static_cast<int>(rec->by1));
    } else {
        info.bounds = RECT(0, 0, -1, -1);
    }
    if (rec->hasFrame) {
        info.frame = rec->frame;
    } else {
        // What was drawn, in 0.01 mm.
        auto mm = [&](int64_t v) {
            return static_cast<int>(std::lround(static_cast<double>(v) * 2540.0 / caps.dpi));
        };
        info.frame = rec->drawn
                         ? RECT(mm(rec->bx0), mm(rec->by0), mm(rec->bx1 + 1), mm(rec->by1 + 1))
                         : RECT(0, 0, 0, 0);
    }
    info.records = rec->records + 1;
    info.handles = rec->maxIndex + 1;
    info.description = rec->description;
    auto meta = std::make_shared<EnhMetaObj>();
    meta->bytes = emf::Finish(body, info);
    if (!rec->fileName.empty()) {
        std::ofstream file(rec->fileName, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(meta->bytes.data()),
                   static_cast<std::streamsize>(meta->bytes.size()));
        if (!file) {
            return nullptr;
        }
    }
    return static_cast<HENHMETAFILE>(G().table.Add(meta));
}

// A recorder whose frame is the whole device: a page played back lands at
// the device pixels it was drawn at, whatever part of it was drawn.
std::shared_ptr<EmfRecorder> PageRecorder(const PrinterDeviceCaps& caps) {
    auto rec = std::make_shared<EmfRecorder>();
    rec->hasFrame = true;
    auto mm = [&](int v) {
        return static_cast<int>(std::lround(static_cast<double>(v) * 2540.0 / caps.dpi));
    };
    rec->frame = RECT(0, 0, mm(caps.width), mm(caps.height));
    rec->out.Reserve(emf::kHeaderSize);
    return rec;
}

// Records the context's state as it stands (mapping, modes, colours,
// position, objects, clip), so that records begun afresh draw as the
// context would.
void RecordState(DcObj& dc) {
    const DcState& st = dc.st;
    RecValues(dc, emf::kSetMapMode, {st.mapMode});
    RecValues(dc, emf::kSetWindowExtEx, {st.winExt.cx, st.winExt.cy});
    RecValues(dc, emf::kSetViewportExtEx, {st.vpExt.cx, st.vpExt.cy});
    RecValues(dc, emf::kSetWindowOrgEx, {st.winOrg.x, st.winOrg.y});
    RecValues(dc, emf::kSetViewportOrgEx, {st.org.x, st.org.y});
    RecValues(dc, emf::kSetBkMode, {st.bkMode});
    RecValues(dc, emf::kSetBkColor, {static_cast<int32_t>(st.bkColor)});
    RecValues(dc, emf::kSetTextColor, {static_cast<int32_t>(st.textColor)});
    RecValues(dc, emf::kSetTextAlign, {static_cast<int32_t>(st.textAlign)});
    RecValues(dc, emf::kSetRop2, {st.rop2});
    RecValues(dc, emf::kSetPolyFillMode, {st.fillMode});
    RecValues(dc, emf::kMoveToEx, {st.pos.x, st.pos.y});
    RecBrushOrg(dc, st.brushOrg.x, st.brushOrg.y);
    RecSelected(dc, Kind::Pen);
    RecSelected(dc, Kind::Brush);
    RecSelected(dc, Kind::Font);
    RecClip(dc);
}

} // namespace

HENHMETAFILE CloseEnhMetaFile(HDC handle) {
    DcObj* dc = LookupDc(handle);
    if (dc == nullptr || !dc->rec) {
        return nullptr;
    }
    std::shared_ptr<EmfRecorder> rec = dc->rec;
    const PrinterDeviceCaps caps = dc->printerCaps;
    DeleteDC(handle);
    return FinishRecording(*rec, caps);
}

HDC CreatePrinterRecordingDC(const PrinterDeviceCaps& caps) {
    HDC handle = CreatePrinterDC(caps, nullptr);
    DcObj* dc = LookupDc(handle);
    if (dc == nullptr) {
        return nullptr;
    }
    dc->technology = DT_RASPRINTER;
    dc->rec = PageRecorder(caps);
    return handle;
}

HENHMETAFILE TakeRecordedPage(HDC handle) {
    DcObj* dc = LookupDc(handle);
    if (dc == nullptr || !dc->rec) {
        return nullptr;
    }
    const PrinterDeviceCaps caps = dc->printerCaps;
    std::shared_ptr<EmfRecorder> rec = dc->rec;
    HENHMETAFILE page = FinishRecording(*rec, caps);
    dc->rec = PageRecorder(caps);
    // The saved states first, oldest first, each followed by its save, so
    // that a RestoreDC on the next page finds the state it restores.
    for (DcState& saved : dc->saved) {
        std::swap(dc->st, saved);
        RecordState(*dc);
        std::swap(dc->st, saved);
        RecValues(*dc, emf::kSaveDc, {});
    }
    RecordState(*dc);
    return page;
}

BOOL DeleteEnhMetaFile(HENHMETAFILE metafile) {
    if (Find<EnhMetaObj>(metafile, Kind::EnhMeta) == nullptr) {
        return FALSE;
    }
    return G().table.Remove(metafile) ? TRUE : FALSE;
}

UINT GetEnhMetaFileBits(HENHMETAFILE metafile, UINT size, BYTE* data) {
    const EnhMetaObj* meta = Find<EnhMetaObj>(metafile, Kind::EnhMeta);
    if (meta == nullptr) {
        return 0;
    }
    const UINT n = static_cast<UINT>(meta->bytes.size());
    if (data != nullptr) {
        if (size < n) {
            return 0;
        }
        std::memcpy(data, meta->bytes.data(), n);
    }
    return n;
}

HENHMETAFILE SetEnhMetaFileBits(UINT size, const BYTE* data) {
    if (data == nullptr || !emf::Valid(data, size)) {
        return nullptr;
    }
    auto meta = std::make_shared<EnhMetaObj>();
    meta->bytes.assign(data, data + size);
    return static_cast<HENHMETAFILE>(G().table.Add(meta));
}

UINT GetEnhMetaFileHeader(HENHMETAFILE metafile, UINT size, ENHMETAHEADER* header) {
    const EnhMetaObj* meta = Find<EnhMetaObj>(metafile, Kind::EnhMeta);
    if (meta == nullptr) {
        return 0;
    }
    const uint32_t own = emf::Read32(meta->bytes.data() + 4);
    const UINT full = std::min<UINT>(own, sizeof(ENHMETAHEADER));
    if (header == nullptr) {
        return full;
    }
    const UINT n = std::min(size, full);
    std::memcpy(static_cast<void*>(header), meta->bytes.data(), n);
    return n;
}
