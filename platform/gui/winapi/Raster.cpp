/*
 * Computes pixel coverage row by row, without touching a surface. Rectangles and ellipses clip
 * their rows through BoxRows and come out as a RowShape, which Peel can then thin from the
 * outside. General polygons go to the scan template in the header. SmallPolygons prepares its
 * tables with the same crossing rule and line walk as the general code, so a change to either has
 * to be made in both places or small and large polygons will differ.
 */
#include "Raster.h"

#include <algorithm>
#include <cmath>

namespace raster {

namespace {

// The rows of the box (both ends included) within rowFrom ... rowTo: the
// shape starts at the first of them; 0 when there are none.
size_t BoxRows(int64_t l, int64_t t, int64_t r, int64_t b, int64_t rowFrom, int64_t rowTo,
               RowShape& shape) {
    // A box of rows 2 to 9 in a window of 5 to 20 starts at 5 and has 5 rows. A box with r < l has
    // none.
    const int64_t from = std::max(t, rowFrom);
    const int64_t to = std::min(b, rowTo);
    shape.top = from;
    return to < from || r < l ? 0 : static_cast<size_t>(to - from + 1);
}

} // namespace

RowShape RectShape(int64_t l, int64_t t, int64_t r, int64_t b, int64_t rowFrom, int64_t rowTo) {
    RowShape shape;
    const size_t rows = BoxRows(l, t, r, b, rowFrom, rowTo, shape);
    shape.left.assign(rows, l);
    shape.right.assign(rows, r);
    return shape;
}

RowShape EllipseShape(int64_t l, int64_t t, int64_t r, int64_t b, int64_t rowFrom, int64_t rowTo) {
    RowShape shape;
    const size_t rows = BoxRows(l, t, r, b, rowFrom, rowTo, shape);
    if (rows == 0) {
        return shape;
    }
    const int64_t from = shape.top;
    // Half a pixel beyond the outer pixel centres, so that the outline
    // reaches every side of the box.
    const double cx = (static_cast<double>(l) + static_cast<double>(r)) / 2.0;
    const double cy = (static_cast<double>(t) + static_cast<double>(b)) / 2.0;
    const double a = (static_cast<double>(r) - static_cast<double>(l)) / 2.0 + 0.5;
    const double bb = (static_cast<double>(b) - static_cast<double>(t)) / 2.0 + 0.5;
    const int64_t centreLeft = static_cast<int64_t>(std::floor(cx));
    const int64_t centreRight = static_cast<int64_t>(std::ceil(cx));
    shape.left.resize(rows);
    shape.right.resize(rows);
    for (size_t i = 0; i < rows; ++i) {
        // For the box 0 to 4 both ways, the centre is 2 and the half axes 2.5. Row 0 gives dy =
        // -0.8 and dx = 1.5, so columns 1 to 3; row 2 gives columns 0 to 4.
        const double dy = (static_cast<double>(from + static_cast<int64_t>(i)) - cy) / bb;
        const double q = std::max(0.0, 1.0 - dy * dy);
        const double dx = a * std::sqrt(q);
        // The tiny allowance keeps a column whose exact position is a whole number from being lost
        // to floating-point error.
        const int64_t lo = static_cast<int64_t>(std::ceil(cx - dx - 1e-9));
        const int64_t hi = static_cast<int64_t>(std::floor(cx + dx + 1e-9));
        // The centre columns keep a narrow row from coming out empty, and the box limits keep it
        // from sticking out.
        shape.left[i] = std::max(l, std::min(lo, centreLeft));
        shape.right[i] = std::min(r, std::max(hi, centreRight));
    }
    return shape;
}

RowShape Peel(const RowShape& shape, int times) {
    RowShape cur = shape;
    for (int k = 0; k < times; ++k) {
        bool any = false;
        for (int64_t i = 0; i < cur.Rows() && !any; ++i) {
            any = cur.left[static_cast<size_t>(i)] <= cur.right[static_cast<size_t>(i)];
        }
        if (!any) {
            break;
        }
        RowShape next = cur;
        const int64_t n = cur.Rows();
        for (int64_t i = 0; i < n; ++i) {
            const size_t s = static_cast<size_t>(i);
            int64_t lo = cur.left[s] + 1;
            int64_t hi = cur.right[s] - 1;
            // The first and last rows have nothing beyond them, so they vanish whole. The pair 1,
            // 0 marks an empty row and also empties its neighbours in the next pass.
            if (i == 0 || i == n - 1) {
                lo = 1;
                hi = 0;
            } else {
                // A pixel stays if its left, right, upper and lower neighbours are covered.
                // Reading cur while writing next keeps a pass to one layer: a 5 x 5 square becomes
                // 3 x 3.
                lo = std::max({lo, cur.left[s - 1], cur.left[s + 1]});
                hi = std::min({hi, cur.right[s - 1], cur.right[s + 1]});
            }
            if (cur.left[s] > cur.right[s]) {
                lo = 1;
                hi = 0;
            }
            next.left[s] = lo;
            next.right[s] = hi;
        }
        cur = std::move(next);
    }
    return cur;
}

void PolygonSpans(const std::vector<Vertex>& points, bool winding, int64_t rowFrom, int64_t rowTo,
                  const SpanSink& sink) {
    std::vector<EdgeCross> crossings;
    PolygonSpansWith(points.data(), points.size(), winding, rowFrom, rowTo, crossings, sink);
}

SmallPolygons::SmallPolygons() {
    // Starts at 1: level edges cross no row, so their entries stay zero.
    for (int rows = 1; rows < kSide; ++rows) {
        for (int dx = -kReach; dx <= kReach; ++dx) {
            Edge& edge = edges_[rows][dx + kReach];
            for (int r = 0; r < rows; ++r) {
                // PolygonSpansWith's crossing of an edge from (0, 0) down
                // to (dx, rows), from the edge's left end.
                const int64_t x = -FloorDiv(-int64_t{r} * dx, rows) - std::min(0, dx);
                edge.left |= ((uint64_t{1} << x) - 1) << (8 * r);
                edge.rows |= uint64_t{1} << (8 * r);
            }
        }
    }
    for (int dy = -kReach; dy <= kReach; ++dy) {
        for (int dx = -kReach; dx <= kReach; ++dx) {
            const LineSteps line(0, 0, dx, dy);
            if (line.steps == 0) {
                continue;
            }
            uint64_t& bits = lines_[dy + kReach][dx + kReach];
            LineWalker walk(line, 0);
            for (int64_t i = 0; i < line.steps; ++i, walk.Next()) {
                // Subtracting the negative extent moves the line into the box's corner, where Of
                // expects it before shifting.
                bits |= uint64_t{1} << (8 * (walk.y - std::min(0, dy)) + walk.x - std::min(0, dx));
            }
        }
    }
}

// Needs at least one step, since the division is by 2 * steps.
void LineSteps::At(int64_t i, int64_t& x, int64_t& y) const {
    // The minor coordinate is rounded to the nearest pixel, halves upwards.
    if (xMajor) {
        x = x0 + (dx < 0 ? -i : i);
        // With dx = 4 and dy = 2, step 1 lies at 0.5 and gives 1; with dy = -2 it lies at -0.5 and
        // gives 0.
        y = y0 + FloorDiv(2 * i * dy + steps, 2 * steps);
    } else {
        y = y0 + (dy < 0 ? -i : i);
        x = x0 + FloorDiv(2 * i * dx + steps, 2 * steps);
    }
}

} // namespace raster
