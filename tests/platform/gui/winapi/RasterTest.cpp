// The raster's incremental paths (the line walker, the narrow floor division,
// the fill that follows one edge per side) must give exactly the pixels of
// their general counterparts.

#include "platform/gui/Raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <utility>
#include <vector>

TEST(Raster, LineWalkerGivesThePixelsOfAt) {
    struct Line {
        int64_t x0, y0, x1, y1;
    };
    const Line lines[] = {{0, 0, 10, 3},   {0, 0, -10, 3},  {0, 0, 10, -3},    {0, 0, -10, -3},
                          {0, 0, 3, 10},   {0, 0, -3, 10},  {0, 0, 3, -10},    {0, 0, -3, -10},
                          {5, 5, 12, 12},  {5, 5, -2, 12},  {0, 0, 7, 0},      {0, 0, 0, -7},
                          {-4, 9, 97, 40}, {3, -8, -61, 7}, {0, 0, 1000, 999}, {0, 0, 2, 1}};
    for (const Line& l : lines) {
        const raster::LineSteps line(l.x0, l.y0, l.x1, l.y1);
        for (int64_t first : {int64_t(0), line.steps / 3}) {
            raster::LineWalker walk(line, first);
            for (int64_t i = first; i < line.steps; ++i, walk.Next()) {
                int64_t x, y;
                line.At(i, x, y);
                ASSERT_EQ(walk.x, x)
                    << l.x0 << "," << l.y0 << " to " << l.x1 << "," << l.y1 << " step " << i;
                ASSERT_EQ(walk.y, y)
                    << l.x0 << "," << l.y0 << " to " << l.x1 << "," << l.y1 << " step " << i;
            }
        }
    }
}

// The quotient rounded toward minus infinity, for divisors that are powers of
// two (a shift) and on both sides of the 32-bit range where the division
// takes its narrower path: q * den <= num and
// num - q * den < |den| (signs mirrored for a negative divisor).
TEST(Raster, FloorDivRoundsDownInAndBeyondThirtyTwoBits) {
    struct Case {
        const char* name;
        int64_t num;
        int64_t den;
    };
    const int64_t big = int64_t(1) << 40;
    const Case cases[] = {
        {"exact positive", 12, 4},
        {"positive remainder", 13, 4},
        {"negative remainder", -13, 4},
        {"exact negative", -12, 4},
        {"zero", 0, 7},
        {"smallest 32-bit numerator", INT32_MIN, 3},
        {"largest 32-bit numerator", INT32_MAX, 2},
        {"just below 32 bits", int64_t(INT32_MIN) - 1, 3},
        {"just above 32 bits", int64_t(INT32_MAX) + 1, 3},
        {"largest 32-bit divisor", -5, INT32_MAX},
        {"divisor beyond 32 bits", -5, int64_t(INT32_MAX) + 1},
        {"wide numerator", -big - 1, 1000},
        {"power of two, negative", -13, 8},
        {"power of two, exact negative", -16, 8},
        {"by one", -7, 1},
        {"by two, negative", -7, 2},
        {"wide power of two", -big - 3, int64_t(1) << 33},
        {"negative divisor", 13, -4},
        {"negative divisor and numerator", -13, -4},
        {"smallest numerator by minus one", INT32_MIN, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int64_t q = raster::FloorDiv(c.num, c.den);
        const __int128 product = static_cast<__int128>(q) * c.den;
        const __int128 rest = static_cast<__int128>(c.num) - product;
        if (c.den > 0) {
            EXPECT_GE(rest, 0);
            EXPECT_LT(rest, c.den);
            // The polygon edges' variants for positive divisors agree.
            EXPECT_EQ(raster::FloorDivPositive(c.num, c.den), q);
            EXPECT_EQ(raster::CeilDivPositive(c.num, c.den), -raster::FloorDiv(-c.num, c.den));
            EXPECT_EQ(raster::CeilDivPositive(c.num, c.den), q + (rest != 0 ? 1 : 0));
        } else {
            EXPECT_LE(rest, 0);
            EXPECT_GT(rest, c.den);
        }
    }
}

namespace {

struct Span {
    int64_t y, a, b;
    bool operator==(const Span&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Span& s) {
    return os << "row " << s.y << " [" << s.a << ", " << s.b << "]";
}

std::vector<Span> GeneralSpans(const std::vector<raster::Vertex>& poly, bool winding, int64_t from,
                               int64_t to) {
    std::vector<Span> spans;
    std::vector<raster::EdgeCross> crossings;
    raster::PolygonSpansWith(poly.data(), poly.size(), winding, from, to, crossings,
                             [&](int64_t y, int64_t a, int64_t b) {
                                 spans.push_back({y, a, b});
                             });
    return spans;
}

// The spans of the two-sided fill, or nothing and false when it declines.
bool MonotoneSpans(const std::vector<raster::Vertex>& poly, int64_t from, int64_t to,
                   std::vector<Span>& spans) {
    spans.clear();
    return raster::MonotoneSpansWith(poly.data(), poly.size(), from, to,
                                     [&](int64_t y, int64_t a, int64_t b) {
                                         spans.push_back({y, a, b});
                                     });
}

// The convex hull of the points, counter-clockwise on the screen's axes.
std::vector<raster::Vertex> Hull(std::vector<raster::Vertex> p) {
    std::sort(p.begin(), p.end(), [](const raster::Vertex& a, const raster::Vertex& b) {
        return a.x != b.x ? a.x < b.x : a.y < b.y;
    });
    const auto cross = [](const raster::Vertex& o, const raster::Vertex& a,
                          const raster::Vertex& b) {
        return static_cast<__int128>(a.x - o.x) * (b.y - o.y) -
               static_cast<__int128>(a.y - o.y) * (b.x - o.x);
    };
    std::vector<raster::Vertex> h(2 * p.size());
    size_t k = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        while (k >= 2 && cross(h[k - 2], h[k - 1], p[i]) <= 0) {
            --k;
        }
        h[k++] = p[i];
    }
    for (size_t i = p.size() - 1, t = k + 1; i-- > 0;) {
        while (k >= t && cross(h[k - 2], h[k - 1], p[i]) <= 0) {
            --k;
        }
        h[k++] = p[i];
    }
    h.resize(k > 1 ? k - 1 : k);
    return h;
}

// The row windows a fill is asked for: everything, cut at the top, at the
// bottom, one row inside, and wholly above and below the polygon; for a
// polygon of millions of rows, windows of a few rows at its top, middle and
// bottom.
std::vector<std::pair<int64_t, int64_t>> RowWindows(const std::vector<raster::Vertex>& poly) {
    int64_t lo = poly[0].y, hi = poly[0].y;
    for (const raster::Vertex& v : poly) {
        lo = std::min(lo, v.y);
        hi = std::max(hi, v.y);
    }
    const int64_t mid = lo + (hi - lo) / 2;
    if (hi - lo > 10000) {
        return {{lo - 5, lo + 40}, {mid - 20, mid + 20}, {hi - 40, hi + 5}};
    }
    const int64_t far = int64_t(1) << 40;
    return {{-far, far},      {mid, far}, {-far, mid},   {mid, mid},
            {lo + 1, hi - 2}, {hi, far},  {-far, lo - 1}};
}

// Checks that the two-sided fill gives the general scan's spans under both
// fill rules, from every starting vertex and in both directions round.
void ExpectSameSpans(const std::vector<raster::Vertex>& poly) {
    for (bool reversed : {false, true}) {
        std::vector<raster::Vertex> p = poly;
        if (reversed) {
            std::reverse(p.begin(), p.end());
        }
        for (size_t start = 0; start < p.size(); ++start) {
            std::vector<raster::Vertex> q(p.begin() + static_cast<ptrdiff_t>(start), p.end());
            q.insert(q.end(), p.begin(), p.begin() + static_cast<ptrdiff_t>(start));
            for (const auto& [from, to] : RowWindows(q)) {
                SCOPED_TRACE(testing::Message()
                             << "start " << start << (reversed ? " reversed" : "") << " rows "
                             << from << ".." << to);
                std::vector<Span> spans;
                ASSERT_TRUE(MonotoneSpans(q, from, to, spans));
                const std::vector<Span> alternate = GeneralSpans(q, false, from, to);
                EXPECT_EQ(spans, alternate);
                EXPECT_EQ(spans, GeneralSpans(q, true, from, to));
            }
        }
    }
}

} // namespace

// Convex polygons (and others that each row crosses twice) take the fill that
// follows one edge per side down the rows; its spans must be the general
// scan's, row for row, under either fill rule and any row window.
TEST(Raster, TwoSidedFillGivesTheGeneralScansSpans) {
    struct Case {
        const char* name;
        std::vector<raster::Vertex> points;
    };
    const int64_t huge = int64_t(1) << 27;
    const Case cases[] = {
        {"square", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}},
        {"sphere face", {{402, 117}, {406, 118}, {405, 122}, {401, 121}}},
        {"triangle", {{0, 7}, {5, 0}, {10, 7}}},
        {"flat-topped triangle", {{0, 0}, {9, 0}, {4, 13}}},
        {"flat-bottomed triangle", {{4, -13}, {9, 0}, {0, 0}}},
        {"all points equal", {{3, 3}, {3, 3}, {3, 3}, {3, 3}}},
        {"collinear, slanted", {{0, 0}, {2, 3}, {4, 6}, {6, 9}}},
        {"collinear, upright", {{5, 0}, {5, 4}, {5, 9}}},
        {"collinear, level", {{0, 5}, {4, 5}, {9, 5}}},
        {"upright edges", {{2, 0}, {2, 9}, {8, 12}, {8, 3}}},
        {"level edges", {{1, 0}, {9, 0}, {12, 6}, {-2, 6}}},
        {"one pixel", {{4, 4}, {5, 4}, {5, 5}, {4, 5}}},
        {"less than a pixel wide", {{4, 0}, {5, 0}, {4, 9}}},
        {"one row high", {{0, 3}, {9, 3}, {7, 4}, {2, 4}}},
        {"thin sliver", {{0, 0}, {1000, 1}, {999, 2}}},
        {"steep sliver", {{0, 0}, {1, 1000}, {2, 999}}},
        {"negative coordinates", {{-9, -9}, {-2, -12}, {3, -4}, {-5, 1}}},
        {"repeated vertex", {{0, 0}, {6, 0}, {6, 0}, {6, 6}, {0, 6}}},
        {"vertices along an edge", {{0, 0}, {3, 2}, {6, 4}, {9, 6}, {0, 6}}},
        {"crossed bow tie (rows cross twice)", {{0, 0}, {10, 10}, {0, 10}, {10, 0}}},
        {"concave but monotone", {{0, 0}, {10, 0}, {4, 5}, {10, 10}, {0, 10}}},
        {"huge", {{-huge, -huge}, {huge, -huge + 3}, {huge - 7, huge}, {-huge + 1, huge - 5}}},
        {"huge sliver", {{-huge, 0}, {huge, 1}, {huge, 2}}},
        {"hexagon", {{4, 0}, {10, 1}, {13, 6}, {9, 11}, {3, 10}, {0, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectSameSpans(c.points);
    }
}

// Random convex quadrilaterals and triangles (the hull of four points) at
// small, sub-pixel-like, screen and huge scales, about the origin.
TEST(Raster, TwoSidedFillMatchesOnRandomConvexPolygons) {
    std::mt19937_64 random(20261213);
    struct Scale {
        const char* name;
        int64_t extent;
        int64_t offset;
        int count;
    };
    const Scale scales[] = {{"within three pixels", 3, 0, 400},
                            {"small faces", 12, 400, 400},
                            {"screen", 300, -50, 60},
                            {"huge", int64_t(1) << 27, 0, 200}};
    for (const Scale& s : scales) {
        SCOPED_TRACE(s.name);
        std::uniform_int_distribution<int64_t> coord(-s.extent, s.extent);
        for (int k = 0; k < s.count; ++k) {
            std::vector<raster::Vertex> points(4);
            for (raster::Vertex& v : points) {
                v = {std::clamp<int64_t>(s.offset + coord(random), -(int64_t(1) << 27),
                                         int64_t(1) << 27),
                     std::clamp<int64_t>(s.offset + coord(random), -(int64_t(1) << 27),
                                         int64_t(1) << 27)};
            }
            const std::vector<raster::Vertex> hull = Hull(points);
            if (hull.size() < 3) {
                continue;
            }
            ExpectSameSpans(hull);
            if (HasFailure()) {
                return;
            }
        }
    }
}

// Polygons that some row crosses more than twice are left to the general scan.
TEST(Raster, TwoSidedFillDeclinesPolygonsWithMoreCrossings) {
    struct Case {
        const char* name;
        std::vector<raster::Vertex> points;
    };
    const Case cases[] = {
        {"bow tie standing up", {{0, 0}, {10, 10}, {10, 0}, {0, 10}}},
        {"arrow head", {{0, 0}, {5, 4}, {10, 0}, {5, 10}}},
        {"there and back twice", {{0, 0}, {7, 5}, {0, 0}, {7, 5}}},
        {"comb", {{0, 0}, {2, 8}, {4, 0}, {6, 8}, {8, 0}, {8, 10}, {0, 10}}},
        {"star", {{5, 0}, {7, 10}, {0, 3}, {10, 3}, {3, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Span> spans;
        EXPECT_FALSE(MonotoneSpans(c.points, -100, 100, spans));
        EXPECT_TRUE(spans.empty());
    }
}

namespace {

// The pixels of a polygon within the 8 x 8 box at (left, top) as the general
// roads place them, bit 8 * row + column: the scan's spans under either rule
// and the walker's lines round it. A pixel outside the box fails the test.
raster::SmallPolygons::Pixels GeneralPixels(const std::vector<raster::Vertex>& poly, bool winding,
                                            int64_t left, int64_t top) {
    raster::SmallPolygons::Pixels pixels;
    const auto bit = [&](int64_t x, int64_t y) {
        EXPECT_TRUE(x >= left && x < left + 8 && y >= top && y < top + 8)
            << "pixel " << x << "," << y << " outside the box";
        return uint64_t{1} << (8 * (y - top) + (x - left));
    };
    for (const Span& s : GeneralSpans(poly, winding, top - 2, top + 10)) {
        for (int64_t x = s.a; x <= s.b; ++x) {
            pixels.fill |= bit(x, s.y);
        }
    }
    for (size_t i = 0; i < poly.size(); ++i) {
        const raster::Vertex& a = poly[i];
        const raster::Vertex& b = poly[(i + 1) % poly.size()];
        const raster::LineSteps line(a.x, a.y, b.x, b.y);
        if (line.steps == 0) {
            continue;
        }
        raster::LineWalker walk(line, 0);
        for (int64_t k = 0; k < line.steps; ++k, walk.Next()) {
            pixels.outline |= bit(walk.x, walk.y);
        }
    }
    return pixels;
}

raster::SmallPolygons::Pixels SmallPixels(const std::vector<raster::Vertex>& poly, int64_t left,
                                          int64_t top) {
    const raster::SmallPolygons& shapes = raster::SmallPolygons::Get();
    switch (poly.size()) {
    case 2:
        return shapes.Of<2>(poly.data(), left, top);
    case 3:
        return shapes.Of<3>(poly.data(), left, top);
    default:
        return shapes.Of<4>(poly.data(), left, top);
    }
}

// The small polygon's words against the general roads, with the box at the
// polygon's top-left corner and, where it leaves room, further left, as a
// face at the right side of a surface has it.
void ExpectGeneralPixels(const std::vector<raster::Vertex>& poly) {
    int64_t minX = poly[0].x, maxX = poly[0].x, minY = poly[0].y;
    for (const raster::Vertex& v : poly) {
        minX = std::min(minX, v.x);
        maxX = std::max(maxX, v.x);
        minY = std::min(minY, v.y);
    }
    for (int64_t left = minX; left >= maxX - 7; --left) {
        SCOPED_TRACE(testing::Message() << "box left " << left);
        const raster::SmallPolygons::Pixels small = SmallPixels(poly, left, minY);
        for (bool winding : {false, true}) {
            const raster::SmallPolygons::Pixels general = GeneralPixels(poly, winding, left, minY);
            EXPECT_EQ(small.fill, general.fill) << std::hex << (winding ? "winding" : "alternate");
            EXPECT_EQ(small.outline, general.outline) << std::hex;
        }
    }
}

} // namespace

// Polygons of two to four points within 8 x 8 pixels, the faces of a fine
// surface, take their pixels from tables of edges and lines: they must be the
// general scan's (either rule) and the line walker's.
TEST(Raster, SmallPolygonsHaveTheGeneralRoadsPixels) {
    struct Case {
        const char* name;
        std::vector<raster::Vertex> points;
    };
    const Case cases[] = {
        {"sphere face", {{402, 117}, {406, 118}, {405, 122}, {401, 121}}},
        {"whole box", {{0, 0}, {7, 0}, {7, 7}, {0, 7}}},
        {"whole box, other diagonal first", {{7, 0}, {7, 7}, {0, 7}, {0, 0}}},
        {"triangle", {{0, 7}, {3, 0}, {7, 7}}},
        {"steepest edges", {{0, 0}, {1, 7}, {0, 7}}},
        {"flattest edges", {{0, 0}, {7, 1}, {7, 0}}},
        {"two points", {{1, 1}, {6, 4}}},
        {"all points equal", {{3, 3}, {3, 3}, {3, 3}, {3, 3}}},
        {"one row", {{0, 3}, {7, 3}, {2, 3}}},
        {"one column", {{5, 0}, {5, 7}, {5, 2}}},
        {"one pixel", {{4, 4}, {5, 4}, {5, 5}, {4, 5}}},
        {"bow tie", {{0, 0}, {7, 7}, {0, 7}, {7, 0}}},
        {"bow tie standing up", {{0, 0}, {7, 7}, {7, 0}, {0, 7}}},
        {"arrow head", {{0, 0}, {3, 3}, {7, 0}, {3, 7}}},
        {"there and back twice", {{0, 0}, {7, 5}, {0, 0}, {7, 5}}},
        {"repeated vertex", {{0, 0}, {6, 0}, {6, 0}, {6, 6}}},
        {"negative coordinates", {{-9, -9}, {-2, -12}, {-3, -6}, {-8, -5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectGeneralPixels(c.points);
    }
    // Every edge and line reaches the tables' corners in some of these.
    std::mt19937_64 random(1512);
    std::uniform_int_distribution<int64_t> coord(0, 7);
    std::uniform_int_distribution<int64_t> place(-300, 300);
    for (int k = 0; k < 6000; ++k) {
        const int64_t dx = place(random), dy = place(random);
        std::vector<raster::Vertex> points(static_cast<size_t>(2 + k % 3));
        for (raster::Vertex& v : points) {
            v = {dx + coord(random), dy + coord(random)};
        }
        SCOPED_TRACE(testing::Message() << "random polygon " << k);
        ExpectGeneralPixels(points);
        if (HasFailure()) {
            return;
        }
    }
}
