#pragma once
// What the painters of one graph share: conversions of computed coordinates,
// the fonts of a paint, the trace polyline with its clipping and per-column
// reduction, and the axis procedures of the Cartesian painter (the colour
// maps draw their axes with the same ones).

#include "Graph.h"
#include "GraphFont.h"

#include "platform/gui/Windows.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace GraphPaint {

// Pixel coordinates stay well inside the int range, so that the sums and
// differences of the layout cannot overflow.
inline constexpr double kPixelLimit = 1 << 30;

// Conversion toward zero of a coordinate computed in floating point.
inline int TruncInt(double v) {
    if (!(v == v)) {
        return 0;
    }
    return static_cast<int>(std::clamp(v, -kPixelLimit, kPixelLimit));
}

// The rainbow's colours at its seven stops, from the lowest value up.
inline constexpr TColor kStops[7] = {0x800080, 0x800000, 0xFF0000, 0xFFFF00,
                                     0x00FF00, 0x00FFFF, 0x0000FF};

// The rainbow of one range, with what every colour of it shares worked out
// once: the maps colour every pixel through it, the 3-D views every face.
class TRainbow {
public:
    TRainbow(float lo, float hi, bool colour)
        : lo_(lo), hi_(hi), span_(static_cast<double>(hi) - lo), colour_(colour),
          // No number, or a range that is no range: nothing to show.
          usable_(std::isfinite(span_) && span_ != 0 && std::isfinite(lo)) {}

    TColor operator()(float value) const {
        if (!usable_ || !(value == value)) {
            return 0;
        }
        if (value > hi_) {
            return 0xFFFFFF;
        }
        if (value < lo_) {
            return 0;
        }
        if (!colour_) {
            const int g = static_cast<int>((static_cast<double>(value) - lo_) * 255.9 / span_);
            return static_cast<TColor>(std::clamp(g, 0, 255) * 0x010101);
        }
        const float f = static_cast<float>(6 * (static_cast<double>(value) - lo_) / span_);
        const int i = static_cast<int>(f);
        if (i >= 6) {
            return kStops[6];
        }
        const float t = f - static_cast<float>(i);
        const int32_t c0 = kStops[i];
        const int32_t c1 = kStops[i + 1];
        // Each channel truncated at its own bit position.
        const int32_t r =
            (c0 & 0xFF) + static_cast<int32_t>(t * static_cast<float>((c1 & 0xFF) - (c0 & 0xFF)));
        const int32_t g =
            (c0 & 0xFF00) +
            static_cast<int32_t>(t * static_cast<float>((c1 & 0xFF00) - (c0 & 0xFF00)));
        const int32_t b =
            (c0 & 0xFF0000) +
            static_cast<int32_t>(t * static_cast<float>((c1 & 0xFF0000) - (c0 & 0xFF0000)));
        return static_cast<TColor>((r & 0xFF) | (g & 0xFF00) | (b & 0xFF0000));
    }

private:
    float lo_;
    float hi_;
    double span_;
    bool colour_;
    bool usable_;
};

// The fonts of one Cartesian paint, freed at its end whatever happens.
struct TPainterFonts {
    explicit TPainterFonts(int px)
        : Small(MakeGraphFont(std::max(8, TruncInt(px * 2.0 / 3.0)), 0)),
          Normal(MakeGraphFont(px, 0)), Rotated(MakeGraphFont(px, 900)) {}

    std::unique_ptr<TFont> Small;
    std::unique_ptr<TFont> Normal;
    std::unique_ptr<TFont> Rotated;
};

inline void SelectFont(TCanvas* canvas, const TFont* font) {
    canvas->GetFont()->Assign(font);
}

// The extent of a caption in the rotated font: its length along the reading
// direction and its thickness. A device that reports the extent of rotated
// text already turned measures "XXXXX" no wider than high.
inline TSize RotatedExtent(TCanvas* canvas, const AnsiString& text) {
    const TSize size = canvas->TextExtent(text);
    const TSize probe = canvas->TextExtent("XXXXX");
    if (probe.cx <= probe.cy) {
        return TSize(size.cy, size.cx);
    }
    return size;
}

inline bool Finite(double v) {
    return std::isfinite(v);
}

inline AnsiString MantissaText(double mantissa) {
    return mantissa != 1.0 ? AnsiString::Format("%gx10", mantissa) : AnsiString("10");
}

// ---------------------------------------------------------------------------
// Trace polylines

// A linear axis mapped onto pixels, the half pixel for rounding added: the
// value's half less the half of the scale's start, so that the difference is
// finite for any two finite values.
struct TLinearPixelMap {
    double minHalf;
    double factor2;
    double origin;

    double operator()(double v) const { return (v / 2 - minHalf) * factor2 + origin + 0.5; }
};

// Mapped points of one trace go through here on their way to the canvas.
// Segments are clipped in floating point to a box far outside any device
// (keeping their direction) before they become integers. For a solid pen,
// the points that fall into one pixel column are cut down to the first,
// lowest, highest and last of them: the vertical runs in between cover the
// same pixels, and a million-point trace costs a few thousand lines. A
// dashed trace merges the same way the runs of a column that stay inside
// one dash (drawn as a solid column) or one gap (not drawn at all), and
// walks the pattern only where it turns.
class TTracePolyline {
public:
    TTracePolyline(TDrawCanvas* canvas, bool reduce)
        : canvas_(canvas), reduce_(reduce), dashed_(canvas->DashesDrawn()) {
        // Unreduced, every line is drawn the moment it comes, as it always was.
        if (reduce_) {
            canvas_->BeginBatch();
        }
    }
    ~TTracePolyline() {
        if (reduce_ && !finished_) {
            canvas_->DropBatch();
        }
    }
    TTracePolyline(const TTracePolyline&) = delete;
    TTracePolyline& operator=(const TTracePolyline&) = delete;

    // A point in pixel space, the half pixel for rounding already added.
    void Add(double fx, double fy) {
        const bool inside = Inside(fx) && Inside(fy);
        if (inside && prevInside_) {
            Emit(static_cast<int>(fx), static_cast<int>(fy));
        } else if (!havePrev_) {
            havePrev_ = true;
            if (inside) {
                Start(static_cast<int>(fx), static_cast<int>(fy));
            }
        } else {
            ClippedSegment(fx, fy);
        }
        prevInside_ = inside;
        prevX_ = fx;
        prevY_ = fy;
    }

    // The points 0 to n - 1, point i given by map(i, fx, fy), which returns
    // false for a point that is no number (a Break). The same as Add and
    // Break point by point; the points that stay in the open pixel column
    // are taken in a tight loop.
    template <class Map> void AddAll(unsigned int n, Map map) {
        AddAllWith(n, map, [&](unsigned int i) {
            return dashed_ ? ColumnRun<true>(i, n, map) : ColumnRun<false>(i, n, map);
        });
    }

    // The points xs[i], ys[i] for i from 0 to n - 1 on linear axes: the same
    // as AddAll with a map that breaks the line at a value or a pixel that
    // is no number. A solid column is taken in a loop of its own that keeps
    // nothing but the column in registers.
    void AddAllLinear(unsigned int n, const double* xs, const double* ys, TLinearPixelMap mx,
                      TLinearPixelMap my) {
        auto map = [=](unsigned int i, double& fx, double& fy) {
            const double x = xs[i];
            const double y = ys[i];
            if (!Finite(x) || !Finite(y)) {
                return false;
            }
            fx = mx(x);
            fy = my(y);
            return Finite(fx) && Finite(fy);
        };
        if (dashed_) {
            AddAll(n, map);
            return;
        }
        AddAllWith(n, map, [&](unsigned int i) { return LinearColumnRun(i, n, xs, ys, mx, my); });
    }

    void Finish() {
        Flush();
        if (reduce_) {
            canvas_->EndBatch();
        }
        finished_ = true;
    }

    // A point that is no number: the line stops here and starts afresh at
    // the next point, so that a gap in the data shows as a gap.
    void Break() {
        Flush();
        havePrev_ = false;
        prevInside_ = false;
    }

private:
    static constexpr double kBox = 1e7;

    static bool Inside(double v) { return v >= -kBox && v <= kBox; }

    // What is known of the open pixel column: its first, last, lowest and
    // highest rows (repeats of the previous row left out: a line of no length
    // draws nothing), whether the last point made a new extreme (1 lowest,
    // 2 highest, 0 neither), whether the lowest came before the highest, and
    // the pixels the pen ran down and up the column.
    struct TColumn {
        int x = 0;
        int firstY = 0;
        int lastY = 0;
        int minY = 0;
        int maxY = 0;
        int lastSet = 0;
        bool minFirst = true;
        long long run = 0;

        // The next point's row; a repeat of lastY changes nothing. Written
        // without branches: in a dense trace the rows of one column come in
        // no order a predictor could learn.
        void Step(int y) {
            const bool same = y == lastY;
            const bool newMin = y < minY;
            const bool newMax = y > maxY;
            minY = newMin ? y : minY;
            maxY = newMax ? y : maxY;
            const int set = newMin ? 1 : newMax ? 2 : 0;
            lastSet = same ? lastSet : set;
            minFirst = newMin ? false : newMax ? true : minFirst;
            lastY = y;
        }
    };

    // Takes the points from i on while they land in the open column, as Emit
    // would take them one by one, with the column in registers; returns the
    // first point it left.
    template <bool Dashed, class Map>
    unsigned int ColumnRun(unsigned int i, unsigned int n, Map map) {
        TColumn c = col_;
        const double left = Dashed ? canvas_->DashLeft() : 0;
        unsigned int k = i;
        for (; k < n; ++k) {
            double fx;
            double fy;
            if (!map(k, fx, fy) || !Inside(fx) || !Inside(fy) || static_cast<int>(fx) != c.x) {
                break;
            }
            const int y = static_cast<int>(fy);
            if (Dashed) {
                const long long next = c.run + std::abs(static_cast<long long>(y) - c.lastY);
                if (!(static_cast<double>(next) < left)) {
                    break;
                }
                c.run = next;
            }
            c.Step(y);
        }
        col_ = c;
        if (k > i) {
            // The last point taken is the one the next segment starts from.
            map(k - 1, prevX_, prevY_);
        }
        return k;
    }

    // Every point of AddAll goes through here; the points after the first
    // that stay in the open column go to run(i), which answers the first
    // point it left.
    template <class Map, class Run> void AddAllWith(unsigned int n, Map& map, Run run) {
        unsigned int i = 0;
        while (i < n) {
            double fx;
            double fy;
            if (!map(i, fx, fy)) {
                Break();
                ++i;
                continue;
            }
            if (open_ && prevInside_ && Inside(fx) && Inside(fy) &&
                static_cast<int>(fx) == col_.x) {
                const unsigned int next = run(i);
                if (next > i) {
                    i = next;
                    continue;
                }
            }
            Add(fx, fy);
            ++i;
        }
    }

    // ColumnRun of a solid trace on linear axes. A point stays in the column
    // when its pixel lies strictly between the column's bounds, which a
    // value that is no number, or maps to none, never does; every other
    // point is left to the general road.
    unsigned int LinearColumnRun(unsigned int i, unsigned int n, const double* xs, const double* ys,
                                 TLinearPixelMap mx, TLinearPixelMap my) {
        TColumn c = col_;
        // The pixels that truncate to c.x: [x, x + 1) right of zero,
        // (x - 1, x] left of it, (-1, 1) at zero.
        const double x = c.x;
        // Both inside the box, as the general road requires.
        const double below =
            std::max(c.x > 0 ? std::nextafter(x, 0.0) : x - 1, std::nextafter(-kBox, -kBox - 1));
        const double above =
            std::min(c.x < 0 ? std::nextafter(x, 0.0) : x + 1, std::nextafter(kBox, kBox + 1));
        unsigned int k = i;
        double fx = prevX_;
        double fy = prevY_;
        // A dense trace puts hundreds of points into one column: they are
        // mapped and tested a block at a time, without a branch per point,
        // and a block that stays inside the column's rows so far changes
        // only its last row and whether the last point moved. A block that
        // leaves the column, or any value that maps to no row, is taken
        // point by point below.
        constexpr unsigned int kBlock = 8;
        constexpr unsigned int kPairs = kBlock / 2;
        using Pair = double __attribute__((vector_size(16)));
        using PairMask = long long __attribute__((vector_size(16)));
        // The maps' own steps in the same order, two values at once.
        const auto mapPair = [](Pair v, const TLinearPixelMap& m) {
            return (v / 2 - m.minHalf) * m.factor2 + m.origin + 0.5;
        };
        while (n - k >= kBlock) {
            Pair bx[kPairs];
            Pair by[kPairs];
            PairMask inside = {-1, -1};
            for (unsigned int j = 0; j < kPairs; ++j) {
                Pair vx;
                Pair vy;
                std::memcpy(&vx, xs + k + 2 * j, sizeof vx);
                std::memcpy(&vy, ys + k + 2 * j, sizeof vy);
                bx[j] = mapPair(vx, mx);
                by[j] = mapPair(vy, my);
                inside &= (bx[j] > below) & (bx[j] < above) & (by[j] >= -kBox) & (by[j] <= kBox);
            }
            if ((inside[0] & inside[1]) == 0) {
                break;
            }
            int rows[kBlock];
            for (unsigned int j = 0; j < kBlock; ++j) {
                rows[j] = static_cast<int>(by[j / 2][j % 2]);
            }
            int lowest = rows[0];
            int highest = rows[0];
            bool moved = rows[0] != c.lastY;
            for (unsigned int j = 1; j < kBlock; ++j) {
                lowest = std::min(lowest, rows[j]);
                highest = std::max(highest, rows[j]);
                moved |= rows[j] != rows[j - 1];
            }
            if (lowest >= c.minY && highest <= c.maxY) {
                c.lastSet = moved ? 0 : c.lastSet;
                c.lastY = rows[kBlock - 1];
            } else {
                for (const int y : rows) {
                    c.Step(y);
                }
            }
            fx = bx[kPairs - 1][1];
            fy = by[kPairs - 1][1];
            k += kBlock;
        }
        for (; k < n; ++k) {
            const double px = mx(xs[k]);
            const double py = my(ys[k]);
            if (!(px > below && px < above) || !(py >= -kBox && py <= kBox)) {
                break;
            }
            fx = px;
            fy = py;
            const int y = static_cast<int>(py);
            if (y >= c.minY && y <= c.maxY) {
                // No new extreme, the usual case once a column has a few
                // points: Step would change only these.
                c.lastSet = y == c.lastY ? c.lastSet : 0;
                c.lastY = y;
            } else {
                c.Step(y);
            }
        }
        col_ = c;
        // The last point taken is the one the next segment starts from.
        prevX_ = fx;
        prevY_ = fy;
        return k;
    }

    void ClippedSegment(double fx, double fy) {
        const double dx = fx - prevX_;
        const double dy = fy - prevY_;
        double t0 = 0;
        double t1 = 1;
        int side0 = -1;
        int side1 = -1;
        const double p[4] = {-dx, dx, -dy, dy};
        const double q[4] = {prevX_ + kBox, kBox - prevX_, prevY_ + kBox, kBox - prevY_};
        for (int i = 0; i < 4; ++i) {
            if (p[i] == 0) {
                if (q[i] < 0) {
                    return;
                }
                continue;
            }
            const double t = q[i] / p[i];
            if (p[i] < 0) {
                if (t > t0) {
                    t0 = t;
                    side0 = i;
                }
            } else if (t < t1) {
                t1 = t;
                side1 = i;
            }
        }
        if (t0 > t1) {
            return;
        }
        if (side0 >= 0) {
            // Coming in from far away: start afresh at the edge of the box.
            const TPoint a = EdgePoint(t0, side0, dx, dy);
            Start(a.x, a.y);
        }
        if (side1 >= 0) {
            const TPoint b = EdgePoint(t1, side1, dx, dy);
            Emit(b.x, b.y);
        } else {
            Emit(static_cast<int>(fx), static_cast<int>(fy));
        }
    }

    // The point at t on the side of the box it lies on. The side's own
    // coordinate is exact; the other comes from the ratio t, which keeps its
    // precision when the far end lies astronomically far out.
    TPoint EdgePoint(double t, int side, double dx, double dy) const {
        const double x = side == 0 ? -kBox : side == 1 ? kBox : prevX_ + t * dx;
        const double y = side == 2 ? -kBox : side == 3 ? kBox : prevY_ + t * dy;
        return TPoint(static_cast<int>(std::clamp(x, -kBox, kBox)),
                      static_cast<int>(std::clamp(y, -kBox, kBox)));
    }

    void Start(int x, int y) {
        Flush();
        canvas_->BatchMoveTo(x, y);
        Open(x, y);
    }

    void Emit(int x, int y) {
        if (!reduce_) {
            canvas_->DashedLineTo(x, y);
            return;
        }
        if (open_ && x == col_.x) {
            // A repeat of the previous row is a line of no length, which
            // draws nothing: it must not count as a point that starts a run.
            if (y == col_.lastY) {
                return;
            }
            if (dashed_) {
                // The whole run so far must end inside the piece the column
                // began in; where the pattern turns, the walk takes over.
                const long long next = col_.run + std::abs(static_cast<long long>(y) - col_.lastY);
                if (!(static_cast<double>(next) < canvas_->DashLeft())) {
                    Flush();
                    canvas_->DashedLineTo(x, y);
                    Open(x, y);
                    return;
                }
                col_.run = next;
            }
            col_.Step(y);
            return;
        }
        Flush();
        if (dashed_) {
            canvas_->DashedLineTo(x, y);
        } else {
            canvas_->BatchLineTo(x, y);
        }
        Open(x, y);
    }

    void Open(int x, int y) {
        open_ = reduce_;
        col_ = TColumn();
        col_.x = x;
        col_.firstY = col_.lastY = col_.minY = col_.maxY = y;
    }

    // Draws the column as a chain of vertical runs that covers the same rows
    // as all of its points did. Every point but the last starts a run and so
    // is drawn; the last is drawn only when it lies between the extremes or
    // repeats a value that came before. A wide pen draws the start of a run
    // differently from the line that leaves the column, so the chain must not
    // end on a row that the full chain drew as a start. A dashed column lies
    // inside one piece of the pattern: in a dash it is drawn the same way, in
    // a gap the pen only moves.
    void Flush() {
        if (!open_) {
            return;
        }
        open_ = false;
        const TColumn& c = col_;
        if (c.lastY == c.firstY && c.minY == c.maxY) {
            return;
        }
        if (dashed_) {
            canvas_->DashAdvance(static_cast<double>(c.run));
            if (!canvas_->DashDrawing()) {
                canvas_->BatchMoveTo(c.x, c.lastY);
                return;
            }
        }
        int order[3];
        if (c.lastSet == 1) {
            order[0] = c.maxY;
            order[1] = order[2] = c.lastY;
        } else if (c.lastSet == 2) {
            order[0] = c.minY;
            order[1] = order[2] = c.lastY;
        } else if (c.lastY == c.minY) {
            order[0] = c.minY;
            order[1] = c.maxY;
            order[2] = c.lastY;
        } else if (c.lastY == c.maxY) {
            order[0] = c.maxY;
            order[1] = c.minY;
            order[2] = c.lastY;
        } else {
            order[0] = c.minFirst ? c.minY : c.maxY;
            order[1] = c.minFirst ? c.maxY : c.minY;
            order[2] = c.lastY;
        }
        int penY = c.firstY;
        for (int y : order) {
            if (y != penY) {
                canvas_->BatchLineTo(c.x, y);
                penY = y;
            }
        }
    }

    TDrawCanvas* canvas_;
    bool reduce_;
    // The canvas walks a dash pattern (fixed for the whole trace).
    bool dashed_;
    bool havePrev_ = false;
    bool prevInside_ = false;
    double prevX_ = 0;
    double prevY_ = 0;
    bool open_ = false;
    TColumn col_;
    bool finished_ = false;
};

// What the axis routines share within one paint.
struct TAxisFrame {
    TGraph& g;
    TDrawCanvas* c;
    TPainterFonts& fonts;
    int px;
    int left;
    int top;
    int right;
    int bottom;
};

// The horizontal axis below the plot from scale s, linear or logarithmic,
// with factor pixels per unit (per decade when logarithmic).
void DrawHorizontalAxis(TAxisFrame& f, const TGraphAxisScale& s, double factor);
// The vertical axis left of the plot.
void DrawVerticalAxis(TAxisFrame& f, const TGraphAxisScale& s, double factor, const TRect& paint);

// Pixels per unit of one axis, or 0 when the axis cannot be drawn.
double AxisFactor(const TGraphAxisScale& s, int length);

// A scale the painters cannot map: equal or non-finite ends.
inline bool Degenerate(const TGraphAxisScale& s) {
    return s.ScaleMax == s.ScaleMin || !std::isfinite(s.ScaleMax) || !std::isfinite(s.ScaleMin);
}

// Clamps a projected coordinate before it becomes a pixel.
inline int ClampPixel(double v) {
    if (!(v == v)) {
        return 0;
    }
    return static_cast<int>(std::clamp(v, -1e7, 1e7));
}

} // namespace GraphPaint

namespace GraphPaint {

// Rings of a radius scale about (cx, cy): the linear ticks, or the decade
// walk on a logarithmic scale, mapped onto radius pixels; outline only.
void DrawRings(TDrawCanvas* c, const TGraphAxisScale& s, int cx, int cy, int radius);
// The text block that states a radius scale, from y upwards.
void DrawScaleText(TDrawCanvas* c, TPainterFonts& fonts, const TGraphAxisScale& s, int x, int y,
                   int px);
// Six diameters labelled every 30 degrees: counter-clockwise from the top
// (turned by -90 degrees when rotated), or clockwise for the radar map.
void DrawDiameters(TDrawCanvas* c, int cx, int cy, int radius, bool clockwise, bool rotated);

// The code the colour maps colour their rows with: Portable runs on every
// processor, Wide on those with AVX2 (eight pixels at a time), and both give
// the same pixels. The maps take the widest this processor runs; a test may
// choose another to compare them.
enum class TMapCode { Portable, Wide };
bool MapCodeRuns(TMapCode code);
// From now on, on every thread; a code this processor cannot run is refused.
bool SetMapCode(TMapCode code);
TMapCode CurrentMapCode();

// A picture of colours put row by row onto a canvas, the same pixels as a
// 24-bit bitmap of it copied onto the canvas row span by row span. On a
// canvas that draws into a 24- or 32-bit bitmap without a mapping and within
// a rectangular clip, the colours go straight into the bitmap's rows, so that
// a map costs no picture of its own and no copy; on any other canvas they
// are kept in such a picture, copied at Finish.
class TPixelRows {
public:
    // The picture's top-left corner lands at (x, y) of the canvas.
    TPixelRows(TCanvas* canvas, int x, int y, int width, int height);
    TPixelRows(const TPixelRows&) = delete;
    TPixelRows& operator=(const TPixelRows&) = delete;

    // True when a picture of this place would go straight into the
    // canvas's bitmap: then it writes every pixel of its rows' spans that
    // the canvas's clip lets through, as a fill of the canvas would.
    static bool Direct(TCanvas* canvas, int x, int y, int width, int height);

    // Columns [from, to] of row y take colours[from] to colours[to]; a row
    // is put once at most.
    void Put(int y, int from, int to, const TColor* colours);
    // Bytes per pixel (3 or 4) when the colours go straight into the
    // bitmap, else 0.
    int DirectBytes() const { return direct_ ? bytes_ : 0; }
    // Where they do: the visible part of columns [from, to] of row y,
    // narrowed in place, and the bitmap's byte of its first column; null
    // when none of it shows. A painter that writes the span itself puts
    // the pixels Put would: Store24 or Store32 of each colour's PixelOf.
    uint8_t* Span(int y, int& from, int& to);

    // A colour as the bytes of a bitmap's pixel read as a little-endian
    // number: blue, green, red, 0; and back.
    static uint32_t PixelOf(TColor c) {
        const uint32_t v = static_cast<uint32_t>(c);
        return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
    }
    static TColor ColourOf(uint32_t pixel) { return static_cast<TColor>(PixelOf(pixel)); }
    static void Store24(uint8_t* p, uint32_t pixel) {
        p[0] = static_cast<uint8_t>(pixel & 0xFF);
        p[1] = static_cast<uint8_t>((pixel >> 8) & 0xFF);
        p[2] = static_cast<uint8_t>((pixel >> 16) & 0xFF);
    }
    static void Store32(uint8_t* p, uint32_t pixel) {
        const uint32_t v = 0xFF000000u | pixel;
        std::memcpy(p, &v, sizeof v);
    }

    // Copies a kept picture onto the canvas: the rows put, each over its
    // span.
    void Finish();

private:
    // With probe, only whether the picture would go straight into the
    // bitmap: nothing is kept for it.
    TPixelRows(TCanvas* canvas, int x, int y, int width, int height, bool probe);

    TCanvas* canvas_;
    int x_;
    int y_;
    int width_;
    int height_;
    // Straight into the bitmap: its handle, bytes per pixel, and the
    // visible device box [clipLeft_, clipRight_) x [clipTop_, clipBottom_)
    // with the picture's device origin.
    bool direct_ = false;
    HBITMAP bitmap_ = nullptr;
    int bytes_ = 0;
    int deviceX_ = 0;
    int deviceY_ = 0;
    int clipLeft_ = 0;
    int clipTop_ = 0;
    int clipRight_ = 0;
    int clipBottom_ = 0;
    // Otherwise the picture, blue, green and red bytes per pixel, and each
    // row's span (none where from > to).
    std::size_t stride_ = 0;
    std::vector<uint8_t> bits_;
    std::vector<int> from_;
    std::vector<int> to_;
};

} // namespace GraphPaint
