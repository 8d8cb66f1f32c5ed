#pragma once
// Pixel geometry of the drawing primitives, independent of any surface: which
// pixels a line, a rectangle, an ellipse or a polygon covers. All ranges are
// inclusive pixel columns and rows; coordinates are 64-bit so that sums and
// products of 32-bit device coordinates cannot overflow.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace raster {

// num / den rounded toward minus infinity.
inline int64_t FloorDiv(int64_t num, int64_t den) {
    // Small edges and lines divide by 1, 2 or 4 more often than not: for a
    // power of two the arithmetic shift is the floor already.
    if (den > 0 && (den & (den - 1)) == 0) {
        return num >> std::countr_zero(static_cast<uint64_t>(den));
    }
    // Pixel coordinates mostly fit 32 bits, where the division is several
    // times cheaper than the 64-bit one and gives the same quotient.
    if (den > 0 && den <= INT32_MAX && num >= INT32_MIN && num <= INT32_MAX) {
        const int32_t n = static_cast<int32_t>(num);
        const int32_t d = static_cast<int32_t>(den);
        const int32_t q = n / d;
        return (n % d != 0 && n < 0) ? q - 1 : q;
    }
    int64_t q = num / den;
    if ((num % den != 0) && ((num < 0) != (den < 0))) {
        --q;
    }
    return q;
}

// num / den rounded up and down for den > 0: one 32-bit division with the
// remainder's sign as the correction when both fit, which is nearly always,
// without FloorDiv's branches on the divisor, which the varying heights of
// small polygon edges would mispredict.
inline int64_t CeilDivPositive(int64_t num, int64_t den) {
    if (num >= INT32_MIN && num <= INT32_MAX && den <= INT32_MAX) [[likely]] {
        const int32_t n = static_cast<int32_t>(num);
        const int32_t d = static_cast<int32_t>(den);
        const int32_t q = n / d;
        return static_cast<int64_t>(q) + (n - q * d > 0 ? 1 : 0);
    }
    return -FloorDiv(-num, den);
}

inline int64_t FloorDivPositive(int64_t num, int64_t den) {
    if (num >= INT32_MIN && num <= INT32_MAX && den <= INT32_MAX) [[likely]] {
        const int32_t n = static_cast<int32_t>(num);
        const int32_t d = static_cast<int32_t>(den);
        const int32_t q = n / d;
        return static_cast<int64_t>(q) - (n - q * d < 0 ? 1 : 0);
    }
    return FloorDiv(num, den);
}

// Rows top..top+size-1, each covering the columns [left, right]; a row with
// left > right is empty. Describes convex shapes (rectangles, ellipses).
struct RowShape {
    int64_t top = 0;
    std::vector<int64_t> left;
    std::vector<int64_t> right;

    int64_t Rows() const { return static_cast<int64_t>(left.size()); }
};

// The rows of the rectangle [l, r] x [t, b] that lie within [rowFrom, rowTo].
RowShape RectShape(int64_t l, int64_t t, int64_t r, int64_t b, int64_t rowFrom, int64_t rowTo);

// The ellipse inscribed in the pixel box [l, r] x [t, b]: it touches all four
// sides and every row of the box holds at least its centre column(s).
RowShape EllipseShape(int64_t l, int64_t t, int64_t r, int64_t b, int64_t rowFrom, int64_t rowTo);

// Removes the shape's boundary layer (pixels with a 4-neighbour outside)
// `times` times. Rows next to the ends of the computed row window are only
// right when the window reaches `times` + 1 rows beyond the rows used.
RowShape Peel(const RowShape& shape, int times);

// Horizontal runs [x0, x1] on row y.
using SpanSink = std::function<void(int64_t y, int64_t x0, int64_t x1)>;

struct Vertex {
    int64_t x;
    int64_t y;
};

// Pixels whose top-left corner lies inside the closed polygon (left and top
// edges inside, right and bottom edges outside), for rows [rowFrom, rowTo].
void PolygonSpans(const std::vector<Vertex>& points, bool winding, int64_t rowFrom, int64_t rowTo,
                  const SpanSink& sink);

// Where a polygon edge crosses a row: the first pixel column at or right of
// it, and whether the edge runs down (1) or up (-1).
struct EdgeCross {
    int64_t x;
    int dir;
};

// PolygonSpans over n points, with the caller's scratch storage and any
// callable as sink: no allocation once the scratch holds n crossings, which
// keeps many small polygons cheap.
template <class Sink>
void PolygonSpansWith(const Vertex* points, size_t n, bool winding, int64_t rowFrom, int64_t rowTo,
                      std::vector<EdgeCross>& crossings, Sink&& sink) {
    if (n < 3) {
        return;
    }
    int64_t minY = points[0].y;
    int64_t maxY = points[0].y;
    for (size_t i = 1; i < n; ++i) {
        minY = std::min(minY, points[i].y);
        maxY = std::max(maxY, points[i].y);
    }
    const int64_t from = std::max(minY, rowFrom);
    const int64_t to = std::min(maxY - 1, rowTo);
    for (int64_t y = from; y <= to; ++y) {
        crossings.clear();
        for (size_t i = 0; i < n; ++i) {
            const Vertex& a = points[i];
            const Vertex& b = points[i + 1 == n ? 0 : i + 1];
            if (a.y == b.y) {
                continue;
            }
            const Vertex& top = a.y < b.y ? a : b;
            const Vertex& bottom = a.y < b.y ? b : a;
            if (y < top.y || y >= bottom.y) {
                continue;
            }
            // First pixel column whose corner lies on or right of the edge.
            const int64_t den = bottom.y - top.y;
            const int64_t num = top.x * den + (y - top.y) * (bottom.x - top.x);
            crossings.push_back({-FloorDiv(-num, den), a.y < b.y ? 1 : -1});
        }
        if (crossings.size() == 2) {
            if (crossings[1].x < crossings[0].x) {
                std::swap(crossings[0], crossings[1]);
            }
        } else {
            std::sort(crossings.begin(), crossings.end(),
                      [](const EdgeCross& p, const EdgeCross& q) { return p.x < q.x; });
        }
        if (!winding) {
            for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
                if (crossings[i + 1].x > crossings[i].x) {
                    sink(y, crossings[i].x, crossings[i + 1].x - 1);
                }
            }
        } else {
            int count = 0;
            for (size_t i = 0; i + 1 < crossings.size(); ++i) {
                count += crossings[i].dir;
                if (count != 0 && crossings[i + 1].x > crossings[i].x) {
                    sink(y, crossings[i].x, crossings[i + 1].x - 1);
                }
            }
        }
    }
}

// Where one polygon edge crosses the rows from a given row down: the first
// pixel column whose corner lies on or right of the edge (the crossing of
// PolygonSpansWith), stepped from row to row by adding the edge's slope as a
// whole part and a remainder, so that only an edge's first two rows divide.
class EdgeWalk {
public:
    // The edge from top to bottom (top.y < bottom.y) at row y.
    void Start(const Vertex& top, const Vertex& bottom, int64_t y) {
        den_ = bottom.y - top.y;
        dx_ = bottom.x - top.x;
        const int64_t num = top.x * den_ + (y - top.y) * dx_;
        x = CeilDivPositive(num, den_);
        rem_ = x * den_ - num;
        sloped_ = false;
    }

    // The crossing of the next row.
    void Next() {
        if (!sloped_) {
            whole_ = FloorDivPositive(dx_, den_);
            part_ = dx_ - whole_ * den_;
            sloped_ = true;
        }
        // rem_ stays x * den - num within [0, den) as num grows by dx.
        x += whole_;
        rem_ -= part_;
        if (rem_ < 0) {
            rem_ += den_;
            ++x;
        }
    }

    int64_t x = 0;

private:
    int64_t den_ = 1;
    int64_t dx_ = 0;
    int64_t rem_ = 0;
    int64_t whole_ = 0;
    int64_t part_ = 0;
    bool sloped_ = false;
};

// The spans of PolygonSpansWith for a polygon that every row crosses exactly
// twice: walking round it, y only falls (or stays) from its top vertex to its
// bottom one and only rises (or stays) back, as along any convex polygon. Such
// a polygon has the same pixels under both fill rules, and each row's two
// crossings come from one edge of each side, followed down the rows instead of
// testing every edge on every row. Returns false, having called nothing, when
// the polygon is not of that kind; the general scan then applies.
template <class Sink>
bool MonotoneSpansWith(const Vertex* points, size_t n, int64_t rowFrom, int64_t rowTo,
                       Sink&& sink) {
    if (n < 3) {
        return true;
    }
    // Count the turns of direction in y round the polygon, level edges
    // aside; the top vertex is where a rising edge is followed by a falling
    // one (screen rows grow downwards).
    int firstSign = 0;
    int lastSign = 0;
    int turns = 0;
    size_t top = 0;
    int64_t minY = points[0].y;
    int64_t maxY = points[0].y;
    for (size_t i = 0; i < n; ++i) {
        const int64_t y0 = points[i].y;
        const int64_t y1 = points[i + 1 == n ? 0 : i + 1].y;
        minY = std::min(minY, y0);
        maxY = std::max(maxY, y0);
        if (y0 == y1) {
            continue;
        }
        const int sign = y1 > y0 ? 1 : -1;
        if (firstSign == 0) {
            firstSign = sign;
        } else if (sign != lastSign) {
            ++turns;
            if (sign > 0) {
                top = i;
            }
        }
        lastSign = sign;
    }
    if (firstSign == 0) {
        return true; // one row of height zero: no pixels
    }
    if (lastSign != firstSign) {
        ++turns;
        if (firstSign > 0) {
            // The first falling edge begins the polygon: the top vertex is
            // where the first edge that moves in y starts.
            top = 0;
            while (points[top].y == points[top + 1 == n ? 0 : top + 1].y) {
                ++top;
            }
        }
    }
    if (turns != 2) {
        return false;
    }
    const int64_t from = std::max(minY, rowFrom);
    const int64_t to = std::min(maxY - 1, rowTo);
    // One side follows the edges forwards from the top vertex, the other
    // backwards; each keeps the edge that covers the current row.
    size_t fa = top;
    size_t fb = top + 1 == n ? 0 : top + 1;
    size_t ba = top;
    size_t bb = top == 0 ? n - 1 : top - 1;
    EdgeWalk forward;
    EdgeWalk backward;
    for (int64_t y = from; y <= to; ++y) {
        if (y == from || points[fb].y <= y) {
            while (points[fb].y <= y) {
                fa = fb;
                fb = fb + 1 == n ? 0 : fb + 1;
            }
            forward.Start(points[fa], points[fb], y);
        } else {
            forward.Next();
        }
        if (y == from || points[bb].y <= y) {
            while (points[bb].y <= y) {
                ba = bb;
                bb = bb == 0 ? n - 1 : bb - 1;
            }
            backward.Start(points[ba], points[bb], y);
        } else {
            backward.Next();
        }
        const int64_t x0 = forward.x;
        const int64_t x1 = backward.x;
        if (x0 < x1) {
            sink(y, x0, x1 - 1);
        } else if (x1 < x0) {
            sink(y, x1, x0 - 1);
        }
    }
    return true;
}

// The pixels of the line from (x0, y0) to (x1, y1), its end point left out:
// max(|dx|, |dy|) pixels, one per step along the major axis. Only the steps
// whose major coordinate lies in [majorFrom, majorTo] of the box are walked.
struct LineSteps {
    int64_t x0 = 0, y0 = 0;
    int64_t dx = 0, dy = 0;
    int64_t steps = 0;  // pixels in the whole line
    bool xMajor = true; // |dx| >= |dy|

    LineSteps(int64_t ax0, int64_t ay0, int64_t ax1, int64_t ay1);
    // Pixel of step i, 0 <= i < steps.
    void At(int64_t i, int64_t& x, int64_t& y) const;
    // The steps whose pixel column (x-major) or row (y-major) lies within
    // [from, to]; first > last when none.
    void StepRange(int64_t from, int64_t to, int64_t& first, int64_t& last) const;
};

inline LineSteps::LineSteps(int64_t ax0, int64_t ay0, int64_t ax1, int64_t ay1)
    : x0(ax0), y0(ay0), dx(ax1 - ax0), dy(ay1 - ay0) {
    const int64_t adx = dx < 0 ? -dx : dx;
    const int64_t ady = dy < 0 ? -dy : dy;
    xMajor = adx >= ady;
    steps = xMajor ? adx : ady;
}

inline void LineSteps::StepRange(int64_t from, int64_t to, int64_t& first, int64_t& last) const {
    const int64_t start = xMajor ? x0 : y0;
    const bool negative = xMajor ? dx < 0 : dy < 0;
    if (!negative) {
        first = from - start;
        last = to - start;
    } else {
        first = start - to;
        last = start - from;
    }
    first = std::max<int64_t>(first, 0);
    last = std::min<int64_t>(last, steps - 1);
}

// Walks a line's pixels from step `first` on, one step per Next(), giving
// exactly the pixels of LineSteps::At without a division per pixel.
class LineWalker {
public:
    LineWalker(const LineSteps& line, int64_t first) : xMajor_(line.xMajor) {
        const int64_t minor = line.xMajor ? line.dy : line.dx;
        const int64_t major = line.xMajor ? line.dx : line.dy;
        den_ = 2 * line.steps;
        step_ = 2 * minor;
        if (first == 0 && line.steps > 0) {
            // The start pixel and the remainder steps / (2 steps) leaves,
            // without the two divisions that a walk from the start does not
            // need: unclipped lines, the common case, start there.
            x = line.x0;
            y = line.y0;
            rem_ = line.steps;
        } else {
            line.At(first, x, y);
            const int64_t num = 2 * first * minor + line.steps;
            rem_ = num - FloorDiv(num, den_) * den_;
        }
        inc_ = major < 0 ? -1 : 1;
    }

    void Next() {
        // |step_| <= den_, so one correction keeps the remainder in range.
        rem_ += step_;
        int64_t minor = 0;
        if (rem_ >= den_) {
            rem_ -= den_;
            minor = 1;
        } else if (rem_ < 0) {
            rem_ += den_;
            minor = -1;
        }
        if (xMajor_) {
            x += inc_;
            y += minor;
        } else {
            y += inc_;
            x += minor;
        }
    }

    // Calls put(x, y) for the pixel the walker stands on and the count - 1
    // after it, then stands after them: Next() with the walk held in locals,
    // which the caller's stores through a pixel pointer cannot make the
    // compiler read back from memory at every pixel.
    template <class Put> void Walk(int64_t count, Put put) {
        if (xMajor_) {
            WalkAlong<true>(count, put);
        } else {
            WalkAlong<false>(count, put);
        }
    }

    int64_t x = 0;
    int64_t y = 0;

private:
    template <bool XMajor, class Put> void WalkAlong(int64_t count, Put& put) {
        int64_t major = XMajor ? x : y;
        int64_t minor = XMajor ? y : x;
        int64_t rem = rem_;
        const int64_t den = den_;
        const int64_t step = step_;
        const int64_t inc = inc_;
        for (int64_t i = 0; i < count; ++i) {
            if constexpr (XMajor) {
                put(major, minor);
            } else {
                put(minor, major);
            }
            rem += step;
            if (rem >= den) {
                rem -= den;
                ++minor;
            } else if (rem < 0) {
                rem += den;
                --minor;
            }
            major += inc;
        }
        x = XMajor ? major : minor;
        y = XMajor ? minor : major;
        rem_ = rem;
    }

    bool xMajor_;
    int64_t den_ = 1;
    int64_t step_ = 0;
    int64_t rem_ = 0;
    int64_t inc_ = 1;
};

// The fill and the outline of a polygon whose points lie within a box of
// 8 x 8 pixels, as the faces of a fine surface do, each as one word of
// pixels: bit 8 * row + column, counted from the box's top-left corner.
// Every edge and every line of such a polygon is one of a few hundred,
// whose pixels come from tables made once by the general walks; the
// polygon's pixels are then its edges' words, shifted into place and
// combined, with no walk and no branch on its shape.
class SmallPolygons {
public:
    static constexpr int kSide = 8;

    static const SmallPolygons& Get() {
        static const SmallPolygons tables;
        return tables;
    }

    struct Pixels {
        // PolygonSpansWith's pixels under the alternate rule. A polygon of
        // up to four points has them under the winding rule too: its edges
        // cannot wind round any point twice.
        uint64_t fill = 0;
        // The closed outline through the points, each segment as
        // LineWalker walks it, its end point left out.
        uint64_t outline = 0;
    };

    // The pixels of the polygon of N points, every one of them within the
    // box whose top-left corner is (left, top).
    template <size_t N> Pixels Of(const Vertex* points, int64_t left, int64_t top) const {
        Pixels pixels;
        for (size_t i = 0; i < N; ++i) {
            const Vertex& a = points[i];
            const Vertex& b = points[i + 1 == N ? 0 : i + 1];
            const int64_t minX = std::min(a.x, b.x) - left;
            const int64_t minY = std::min(a.y, b.y) - top;
            pixels.outline |= lines_[b.y - a.y + kReach][b.x - a.x + kReach] << (8 * minY + minX);
            // A pixel is inside when an odd number of its row's crossings
            // lie at or left of it, that is an odd number right of it (a row
            // has an even number): the sum, without carries, of the pixels
            // left of each crossing. The table's pixels start at the edge's
            // left end; the columns between the box's left side and it are
            // left of every crossing of the edge.
            const bool down = a.y < b.y;
            const Edge& edge =
                edges_[down ? b.y - a.y : a.y - b.y][(down ? b.x - a.x : a.x - b.x) + kReach];
            const uint64_t before = edge.rows * ((uint64_t{1} << minX) - 1);
            pixels.fill ^= ((edge.left << minX) | before) << (8 * minY);
        }
        return pixels;
    }

private:
    static constexpr int kReach = kSide - 1;

    // An edge of `rows` rows from its upper end down: per row the pixels
    // left of its crossing, from the edge's left end; and a bit at the first
    // column of each of its rows.
    struct Edge {
        uint64_t left = 0;
        uint64_t rows = 0;
    };

    SmallPolygons();

    Edge edges_[kSide][2 * kReach + 1];
    uint64_t lines_[2 * kReach + 1][2 * kReach + 1] = {};
};

} // namespace raster
