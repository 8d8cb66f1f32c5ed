// The seven-colour rainbow, its inverse for the readout, the colour bar, and
// the two colour-map painters: the temperature map (X across, levels up) and
// the radar map (levels as angles, X as radius).

#include "Graph.h"
#include "GraphPaintSupport.h"

#include "platform/gui/GdiExtra.h"
#include "platform/gui/Windows.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QV_WIDE_MAPS 1
#else
#define QV_WIDE_MAPS 0
#endif

using namespace GraphPaint;

namespace {

constexpr double kPi = 3.14159265358979323846;

int Channel(TColor c, int shift) {
    return static_cast<int>((static_cast<uint32_t>(c) >> shift) & 0xFF);
}

// The values of a row's columns, as the maps colour them: value[x - first],
// or where value is null, base[x] + slope[x] * fz rounded to a float.
struct TRowValues {
    const float* value = nullptr;
    int first = 0;
    const double* base = nullptr;
    const double* slope = nullptr;
    double fz = 0;

    float At(int x) const {
        return value != nullptr ? value[x - first] : static_cast<float>(base[x] + slope[x] * fz);
    }
};

// The rainbow of one range as a table. The colour of a value is a step
// function of it that never comes back to a colour it has left, so its steps
// are found once by halving the span of floats between two values of
// different colours. The range is cut into cells of equal width; a cell holds
// its colour, or the one step inside it with the colours on either side, or
// (rarely) marks that it holds more steps, whose values are then computed.
// Every colour is the one TRainbow gives for the value.
class TRainbowTable {
    // A cell's colours are pixels of a bitmap's row (TPixelRows::PixelOf),
    // below its step and from it on. A cell that holds more than one step
    // has kExact on both sides, so that a lookup picks its side without a
    // test of its own and sees the mark only in what it picked. The cell
    // after the last, all kExact, stands for the values outside the range,
    // no number, and every value of a range without cells.
    struct Cell {
        float step = std::numeric_limits<float>::infinity();
        uint32_t side[2] = {0, 0};
        uint32_t unused = 0;
    };
    static constexpr std::size_t kCells = 8192;
    static constexpr uint32_t kExact = 0xFFFFFFFFu;

public:
    TRainbowTable(float lo, float hi, bool colour)
        : exact_(lo, hi, colour), lo_(lo), hi_(hi), colour_(colour),
          usable_(std::isfinite(static_cast<double>(hi) - lo) &&
                  static_cast<double>(hi) - lo != 0 && std::isfinite(lo)) {
        if (usable_ && lo < hi) {
            Build();
        } else {
            cells_.assign(kCells + 1,
                          Cell{std::numeric_limits<float>::infinity(), {kExact, kExact}});
        }
    }

    bool Fits(float lo, float hi, bool colour) const {
        return SameFloat(lo, lo_) && SameFloat(hi, hi_) && colour == colour_;
    }

    // The table's lookup with its cells, range and scale held by value: a
    // loop that writes colours keeps them in registers, where the table's
    // own members would be read again after every colour stored.
    class TLookup {
    public:
        // Without cells, no value lies in the range [lo_, hi_] it tests.
        explicit TLookup(const TRainbowTable& t)
            : table_(&t), cells_(t.cells_.data()),
              lo_(t.built_ ? t.lo_ : std::numeric_limits<float>::infinity()),
              hi_(t.built_ ? t.hi_ : -std::numeric_limits<float>::infinity()), origin_(t.lo_),
              scale_(t.scale_) {}

        TColor operator()(float value) const {
            return TPixelRows::ColourOf(Pixel(value, CellIndex(value)));
        }

        // The cell of a value. Without a branch, so that a loop of them runs
        // in vector registers.
        int32_t CellIndex(float value) const {
            float position = (value - origin_) * scale_;
            position = position > 0 ? position : 0;
            position = position < static_cast<float>(kCells - 1) ? position
                                                                 : static_cast<float>(kCells - 1);
            const bool inside = (value >= lo_) & (value <= hi_);
            return inside ? static_cast<int32_t>(position) : static_cast<int32_t>(kCells);
        }

        // The pixel of a value whose CellIndex is cell.
        uint32_t Pixel(float value, int32_t cell) const {
            const Cell& c = cells_[cell];
            const uint32_t pixel = c.side[value >= c.step ? 1 : 0];
            if (pixel == kExact) [[unlikely]] {
                return TPixelRows::PixelOf(table_->exact_(value));
            }
            return pixel;
        }

        // Columns [from, to] of a row of values into the bitmap's bytes
        // from p (3 or 4 a pixel, as TPixelRows::Store24 and Store32 put
        // them), eight at a time, with the pixel 0 put as black. Where the
        // processor runs AVX2 alone.
        [[gnu::target("avx2")]] void PutWide(const TRowValues& row, int from, int to, uint8_t* p,
                                             int bytes, uint32_t black) const;

    private:
        const TRainbowTable* table_;
        const Cell* cells_;
        float lo_;
        float hi_;
        float origin_;
        float scale_;
    };

    TColor operator()(float value) const { return TLookup(*this)(value); }

private:
    static bool SameFloat(float a, float b) {
        uint32_t x = 0;
        uint32_t y = 0;
        std::memcpy(&x, &a, sizeof x);
        std::memcpy(&y, &b, sizeof y);
        return x == y;
    }
    // Floats in their order as integers, both zeros at 0.
    static int64_t Order(float v) {
        uint32_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        return (bits & 0x80000000u) != 0 ? -static_cast<int64_t>(bits & 0x7FFFFFFFu)
                                         : static_cast<int64_t>(bits);
    }
    static float FromOrder(int64_t o) {
        const uint32_t bits =
            o < 0 ? static_cast<uint32_t>(-o) | 0x80000000u : static_cast<uint32_t>(o);
        float v = 0;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    // Rises with the value, as every operation in it does; what
    // TLookup::CellIndex gives for a value in the range.
    std::size_t CellOf(float value) const {
        float position = (value - lo_) * scale_;
        position = position > 0 ? position : 0;
        return position < static_cast<float>(kCells - 1) ? static_cast<std::size_t>(position)
                                                         : kCells - 1;
    }

    struct Step {
        float at;
        TColor colour;
    };
    // The steps between the floats of order a and b, whose colours differ.
    void Split(int64_t a, TColor ca, int64_t b, TColor cb, std::vector<Step>& steps) const {
        if (b - a == 1) {
            steps.push_back({FromOrder(b), cb});
            return;
        }
        const int64_t m = a + (b - a) / 2;
        const TColor cm = exact_(FromOrder(m));
        if (cm != ca) {
            Split(a, ca, m, cm, steps);
        }
        if (cm != cb) {
            Split(m, cm, b, cb, steps);
        }
    }

    void Build() {
        scale_ = static_cast<float>(static_cast<double>(kCells) / (static_cast<double>(hi_) - lo_));
        std::vector<Step> steps;
        const TColor first = exact_(lo_);
        const TColor last = exact_(hi_);
        if (first != last) {
            Split(Order(lo_), first, Order(hi_), last, steps);
        }
        cells_.assign(kCells + 1, Cell{});
        cells_[kCells] = Cell{std::numeric_limits<float>::infinity(), {kExact, kExact}};
        built_ = true;
        // The colour in force at the start of each cell, walking the steps.
        std::size_t next = 0;
        TColor current = first;
        for (std::size_t k = 0; k < kCells; ++k) {
            Cell& cell = cells_[k];
            // Steps at the first float of this cell (or of an earlier one).
            while (next < steps.size() && CellOf(steps[next].at) <= k &&
                   CellOf(std::nextafter(steps[next].at, -std::numeric_limits<float>::infinity())) <
                       k) {
                current = steps[next].colour;
                ++next;
            }
            cell.side[0] = TPixelRows::PixelOf(current);
            cell.side[1] = cell.side[0];
            // Steps inside this cell.
            int inside = 0;
            while (next < steps.size() && CellOf(steps[next].at) == k) {
                if (inside == 0) {
                    cell.step = steps[next].at;
                    cell.side[1] = TPixelRows::PixelOf(steps[next].colour);
                }
                ++inside;
                current = steps[next].colour;
                ++next;
            }
            if (inside > 1) {
                cell.side[0] = kExact;
                cell.side[1] = kExact;
            }
        }
    }

    TRainbow exact_;
    float lo_;
    float hi_;
    bool colour_;
    bool usable_;
    float scale_ = 0;
    bool built_ = false;
    std::vector<Cell> cells_;
};

#if QV_WIDE_MAPS
// What CellIndex and Pixel do, lane by lane: the vector minimum and maximum
// choose as their conditions do, no number included.
[[gnu::target("avx2")]] void TRainbowTable::TLookup::PutWide(const TRowValues& row, int from,
                                                             int to, uint8_t* p, int bytes,
                                                             uint32_t black) const {
    const __m256 origin = _mm256_set1_ps(origin_);
    const __m256 scale = _mm256_set1_ps(scale_);
    const __m256 zero = _mm256_setzero_ps();
    const __m256 last = _mm256_set1_ps(static_cast<float>(kCells - 1));
    const __m256 lo = _mm256_set1_ps(lo_);
    const __m256 hi = _mm256_set1_ps(hi_);
    const __m256i outside = _mm256_set1_epi32(static_cast<int>(kCells));
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i exact = _mm256_set1_epi32(static_cast<int>(kExact));
    const __m256i blackPixel = _mm256_set1_epi32(static_cast<int>(black));
    const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i packed = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,
                                            0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m256d fz = _mm256_set1_pd(row.fz);
    // A cell is four words: its step, its two sides and one unused.
    static_assert(sizeof(Cell) == 4 * sizeof(float) && offsetof(Cell, side) == sizeof(float));
    const float* steps = &cells_[0].step;
    const int* sides = reinterpret_cast<const int*>(&cells_[0].step);
    // The stores of three-byte pixels write four bytes past the eight
    // pixels: two more pixels of the span take them.
    const int spare = bytes == 3 ? 2 : 0;
    int x = from;
    for (; x + 7 + spare <= to; x += 8) {
        __m256 v;
        if (row.value != nullptr) {
            v = _mm256_loadu_ps(row.value + (x - row.first));
        } else {
            const __m256d a = _mm256_add_pd(_mm256_loadu_pd(row.base + x),
                                            _mm256_mul_pd(_mm256_loadu_pd(row.slope + x), fz));
            const __m256d b = _mm256_add_pd(_mm256_loadu_pd(row.base + x + 4),
                                            _mm256_mul_pd(_mm256_loadu_pd(row.slope + x + 4), fz));
            v = _mm256_set_m128(_mm256_cvtpd_ps(b), _mm256_cvtpd_ps(a));
        }
        __m256 position = _mm256_mul_ps(_mm256_sub_ps(v, origin), scale);
        position = _mm256_min_ps(_mm256_max_ps(position, zero), last);
        const __m256 inside =
            _mm256_and_ps(_mm256_cmp_ps(v, lo, _CMP_GE_OQ), _mm256_cmp_ps(v, hi, _CMP_LE_OQ));
        const __m256i cell =
            _mm256_blendv_epi8(outside, _mm256_cvttps_epi32(position), _mm256_castps_si256(inside));
        const __m256i at = _mm256_slli_epi32(cell, 2);
        const __m256 step = _mm256_i32gather_ps(steps, at, 4);
        // The side from the step on is the second: one word further.
        const __m256i above = _mm256_castps_si256(_mm256_cmp_ps(v, step, _CMP_GE_OQ));
        __m256i pixel =
            _mm256_i32gather_epi32(sides, _mm256_sub_epi32(_mm256_add_epi32(at, one), above), 4);
        // No number is black whatever the range; other marked values are
        // computed.
        pixel = _mm256_andnot_si256(_mm256_castps_si256(_mm256_cmp_ps(v, v, _CMP_UNORD_Q)), pixel);
        const __m256i marked = _mm256_cmpeq_epi32(pixel, exact);
        if (!_mm256_testz_si256(marked, marked)) [[unlikely]] {
            alignas(32) float values[8];
            alignas(32) uint32_t pixels[8];
            _mm256_store_ps(values, v);
            _mm256_store_si256(reinterpret_cast<__m256i*>(pixels), pixel);
            for (int k = 0; k < 8; ++k) {
                if (pixels[k] == kExact) {
                    pixels[k] = TPixelRows::PixelOf(table_->exact_(values[k]));
                }
            }
            pixel = _mm256_load_si256(reinterpret_cast<const __m256i*>(pixels));
        }
        pixel = _mm256_or_si256(
            pixel, _mm256_and_si256(_mm256_cmpeq_epi32(pixel, _mm256_setzero_si256()), blackPixel));
        if (bytes == 3) {
            const __m256i three = _mm256_shuffle_epi8(pixel, packed);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(three));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 12),
                             _mm256_extracti128_si256(three, 1));
            p += 24;
        } else {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_or_si256(pixel, opaque));
            p += 32;
        }
    }
    for (; x <= to; ++x, p += bytes) {
        const float v = row.At(x);
        uint32_t pixel = Pixel(v, CellIndex(v));
        pixel = pixel == 0 ? black : pixel;
        if (bytes == 3) {
            TPixelRows::Store24(p, pixel);
        } else {
            TPixelRows::Store32(p, pixel);
        }
    }
}
#endif

bool WideRuns() {
#if QV_WIDE_MAPS
    return __builtin_cpu_supports("avx2") != 0;
#else
    return false;
#endif
}

std::atomic<TMapCode>& MapCode() {
    static std::atomic<TMapCode> code{WideRuns() ? TMapCode::Wide : TMapCode::Portable};
    return code;
}

bool WideMaps() {
    return MapCode().load(std::memory_order_relaxed) == TMapCode::Wide;
}

// Columns [from, to] of row y of the values, with the pixel 0 put as black,
// by the wide code straight into the bitmap; false, with nothing put, where
// the rows go through a picture or the wide code does not run.
bool PutWideRow(TPixelRows& rows, const TRainbowTable::TLookup& lookup, int y, int from, int to,
                const TRowValues& values, uint32_t black) {
#if QV_WIDE_MAPS
    const int bytes = rows.DirectBytes();
    if (bytes == 0 || !WideMaps()) {
        return false;
    }
    if (uint8_t* p = rows.Span(y, from, to)) {
        lookup.PutWide(values, from, to, p, bytes, black);
    }
    return true;
#else
    (void)rows, (void)lookup, (void)y, (void)from, (void)to, (void)values, (void)black;
    return false;
#endif
}

// The tables of the two ranges last used on this thread (a map's and its
// colour bar's), kept for the next paint.
const TRainbowTable& RainbowTableOf(float lo, float hi, bool colour) {
    thread_local std::unique_ptr<TRainbowTable> recent[2];
    if (recent[0] && recent[0]->Fits(lo, hi, colour)) {
        return *recent[0];
    }
    std::swap(recent[0], recent[1]);
    if (!recent[0] || !recent[0]->Fits(lo, hi, colour)) {
        recent[0] = std::make_unique<TRainbowTable>(lo, hi, colour);
    }
    return *recent[0];
}

// The two neighbours of a value in an ascending axis, searched from the last
// result, which moves little from one pixel to the next.
struct TBracket {
    const double* a = nullptr;
    unsigned int n = 0;
    unsigned int q = 1;

    void Reset(const double* values, unsigned int count) {
        a = values;
        n = count;
        q = 1;
    }

    // False when v lies outside; otherwise lower index q - 1 (or 0 for a
    // single value) and the fraction toward q.
    bool Find(double v, unsigned int& lower, double& fraction) {
        if (n == 0 || !(v >= a[0]) || !(v <= a[n - 1])) {
            return false;
        }
        if (n == 1) {
            lower = 0;
            fraction = 0;
            q = 1;
            return true;
        }
        if (q < 1 || q > n - 1) {
            q = 1;
        }
        while (q > 1 && a[q - 1] >= v) {
            --q;
        }
        while (q < n - 1 && a[q] < v) {
            ++q;
        }
        lower = q - 1;
        const double d = a[q] - a[q - 1];
        fraction = d != 0 ? (v - a[q - 1]) / d : 0;
        return true;
    }

    double At(const double* y, unsigned int lower, double fraction) const {
        if (n == 1) {
            return y[0];
        }
        return y[lower] + (y[lower + 1] - y[lower]) * fraction;
    }
};

// A curve of the map: its X values and Y values, up to their common length.
struct TCurve {
    const double* x = nullptr;
    const double* y = nullptr;
    unsigned int n = 0;
};

TCurve CurveOf(const TXYZArray& leaf) {
    TCurve c;
    if (leaf.HasXAxis() && leaf.HasYAxis()) {
        c.x = leaf.X.begin();
        c.y = leaf.Y.begin();
        c.n = std::min(leaf.X.size(), leaf.Y.size());
    }
    return c;
}

// The map's value at level value z and x, by the brackets of the last pixel.
struct TMapSampler {
    const TXYZArray& plotted;
    TBracket levels;
    TBracket lowerX;
    TBracket upperX;
    TCurve lower;
    TCurve upper;
    unsigned int levelCount = 0;
    unsigned int currentLevel = ~0u;
    double fz = 0;
    // The X brackets go on from where they were when the level changes,
    // rather than from the start of the new curves: on ascending axes a
    // search finds the same bracket from wherever it starts.
    bool keepX = false;

    // The curves of the levels, taken once: the level changes from one
    // pixel to the next near a radar map's centre.
    std::vector<TCurve> curves;

    explicit TMapSampler(const TXYZArray& p) : plotted(p) {
        levelCount = std::min({p.size(), p.Z.size(), p.X.size()});
        levels.Reset(p.X.begin(), levelCount);
        curves.reserve(levelCount);
        for (unsigned int l = 0; l < levelCount; ++l) {
            curves.push_back(CurveOf(p.Z[l]));
        }
    }

    bool SetLevel(double z) {
        unsigned int l = 0;
        if (!levels.Find(z, l, fz)) {
            return false;
        }
        if (l != currentLevel) {
            currentLevel = l;
            lower = curves[l];
            upper = levelCount > 1 ? curves[l + 1] : lower;
            if (keepX) {
                lowerX.a = lower.x;
                lowerX.n = lower.n;
                upperX.a = upper.x;
                upperX.n = upper.n;
            } else {
                lowerX.Reset(lower.x, lower.n);
                upperX.Reset(upper.x, upper.n);
            }
        }
        return true;
    }

    bool Value(double x, double& v) {
        unsigned int a = 0, b = 0;
        double fa = 0, fb = 0;
        if (!lowerX.Find(x, a, fa) || !upperX.Find(x, b, fb)) {
            return false;
        }
        const double lo = lowerX.At(lower.y, a, fa);
        const double hi = upperX.At(upper.y, b, fb);
        v = lo + (hi - lo) * fz;
        return true;
    }
};

} // namespace

namespace GraphPaint {

bool MapCodeRuns(TMapCode code) {
    return code == TMapCode::Portable || WideRuns();
}

bool SetMapCode(TMapCode code) {
    if (!MapCodeRuns(code)) {
        return false;
    }
    MapCode().store(code);
    return true;
}

TMapCode CurrentMapCode() {
    return MapCode().load();
}

} // namespace GraphPaint

// ---------------------------------------------------------------------------
// Rainbow

TColor TGraph::GetRainbowColor(float value, float lo, float hi) const {
    // Asked one colour at a time (a face's, a step of the colour bar): the
    // rainbow answers a few thousand of them for less than a table of the
    // range takes to build, and the maps' tables stay cached.
    return TRainbow(lo, hi, ColorOutput)(value);
}

float TGraph::GetRainbowValue(TColor colour, float lo, float hi) const {
    if (!ColorOutput) {
        return static_cast<float>(lo + (colour & 0xFF) * (static_cast<double>(hi) - lo) / 255);
    }
    const int r = Channel(colour, 0), g = Channel(colour, 8), b = Channel(colour, 16);
    const auto distance = [&](int cr, int cg, int cb) {
        return (cr - r) * (cr - r) + (cg - g) * (cg - g) + (cb - b) * (cb - b);
    };
    int nearest = 0;
    int best = -1;
    for (int s = 0; s < 7; ++s) {
        const int d =
            distance(Channel(kStops[s], 0), Channel(kStops[s], 8), Channel(kStops[s], 16));
        if (best < 0 || d < best) {
            best = d;
            nearest = s;
        }
    }
    int bestJ = 0;
    int bestK = 0;
    best = -1;
    for (int j = std::max(nearest - 1, 0); j <= std::min(nearest + 1, 6) - 1; ++j) {
        const TColor a = kStops[j];
        const TColor z = kStops[j + 1];
        for (int k = 0; k <= 255; ++k) {
            const auto mix = [&](int shift) {
                return Channel(a, shift) + (Channel(z, shift) - Channel(a, shift)) * k / 255;
            };
            const int d = distance(mix(0), mix(8), mix(16));
            if (best < 0 || d < best) {
                best = d;
                bestJ = j;
                bestK = k;
            }
        }
    }
    return static_cast<float>(lo + (static_cast<double>(hi) - lo) * (bestJ + bestK / 255.0) / 6);
}

void TGraph::DrawRainbowScale(int x, int bottom, int top) {
    TDrawCanvas* c = DrawCanvas;
    const int px = FontPixelHeight;
    const int barLeft = x + 2 * px;
    const int b = TruncInt(1.5 * px);
    const int n = std::abs(top - bottom);
    TBrush* brush = c->GetBrush();
    TPen* pen = c->GetPen();
    brush->SetStyle(bsSolid);
    pen->SetStyle(psClear);
    for (int i = 0; i < n; ++i) {
        brush->SetColor(GetRainbowColor(static_cast<float>(n - i), 0, static_cast<float>(n)));
        c->Rectangle(barLeft, top + i, barLeft + b, top + i + 2);
    }
    pen->SetStyle(psSolid);
    pen->SetColor(clBlack);
    brush->SetStyle(bsClear);
    c->Rectangle(barLeft, bottom, barLeft + b, top);

    const TGraphAxisScale& s = YScale;
    const int labelX = x + 4 * px;
    const int h = c->TextHeight("0");
    c->TextOut(labelX, bottom - h, AnsiString::Format("%g", s.ScaleMin));
    c->TextOut(labelX, top, AnsiString::Format("%g", s.ScaleMax));
    std::vector<double> ticks;
    LastLabelPos = bottom;
    if (s.Step > 0 && std::isfinite(s.Step) && s.LinearTicks(ticks)) {
        const double factor = std::abs(top - bottom) / (s.ScaleMax - s.ScaleMin);
        for (double t : ticks) {
            const int y = TruncInt(bottom - (t - s.ScaleMin) * factor);
            if (y < LastLabelPos - 2 * h && top < y - 2 * h) {
                c->TextOut(labelX, y - h / 2, AnsiString::Format("%g", t));
                LastLabelPos = y;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Temperature map

void TGraph::PaintTemperature() {
    const int px = FontPixelHeight;
    TPainterFonts fonts(px);
    TDrawCanvas* c = DrawCanvas;
    const TRect P = PaintRect;
    const int left = P.Left + 4 * px;
    const int bottom = TruncInt(P.Bottom - 2.25 * px);
    const int right = P.Right - 6 * px;
    const int top = TruncInt(P.Top + 0.125 * px);

    TPen* pen = c->GetPen();
    pen->SetColor(clBlack);
    pen->SetWidth(px / 16);
    pen->SetStyle(psSolid);
    GraphRect = TRect(left, top, right, bottom);
    const bool drawn = NumTraces >= 2 && !Degenerate(XScale) && !Degenerate(YScale) &&
                       !Degenerate(ZScale) && AxisFactor(XScale, right - left) != 0 &&
                       AxisFactor(ZScale, top - bottom) != 0 && AxisFactor(YScale, 1) != 0;
    // A map that goes straight into the bitmap colours every pixel of the
    // frame the clip shows, black where the data has no value; the white
    // under it would only be painted over, so the frame's outline alone.
    const bool covered =
        drawn && FPlotted.Is3D() && TPixelRows::Direct(c, left, top, right - left, bottom - top);
    // The colour first: a brush given a colour paints.
    c->GetBrush()->SetColor(clWhite);
    c->GetBrush()->SetStyle(covered ? bsClear : bsSolid);
    c->Rectangle(GraphRect);

    c->GetBrush()->SetStyle(bsClear);
    SelectFont(c, fonts.Rotated.get());
    if (!YLabel.IsEmpty()) {
        const TSize extent = RotatedExtent(c, YLabel);
        c->TextOut(right + px / 2, bottom - ((bottom - top) - extent.cx) / 2, YLabel);
    }
    if (!ZLabel.IsEmpty()) {
        const TSize extent = RotatedExtent(c, ZLabel);
        c->TextOut(P.Left + 1, bottom - ((bottom - top) - extent.cx) / 2, ZLabel);
    }
    SelectFont(c, fonts.Normal.get());
    if (!XLabel.IsEmpty()) {
        const TSize extent = c->TextExtent(XLabel);
        c->TextOut(left + ((right - left) - extent.cx) / 2, TruncInt(bottom + 1.2 * extent.cy),
                   XLabel);
    }

    if (!drawn) {
        return;
    }
    const double xFactor = AxisFactor(XScale, right - left);
    const double zFactor = AxisFactor(ZScale, top - bottom);
    YFactor = std::abs(top - bottom) / (YScale.ScaleMax - YScale.ScaleMin);
    DrawRainbowScale(right, bottom, top);
    DrawTemperature();
    c->GetBrush()->SetStyle(bsClear);
    pen->SetColor(clBlack);
    pen->SetStyle(psSolid);
    pen->SetWidth(px / 16);
    c->Rectangle(GraphRect);

    TAxisFrame frame{*this, c, fonts, px, left, top, right, bottom};
    DrawHorizontalAxis(frame, XScale, xFactor);
    DrawVerticalAxis(frame, ZScale, zFactor, P);
    GraphValid = true;
}

namespace {

// True when every curve of the map has the X values of the first: the
// brackets of a pixel column are then the same for every row.
bool CurvesShareX(const TXYZArray& plotted, unsigned int levels) {
    if (levels == 0) {
        return false;
    }
    const TCurve first = CurveOf(plotted.Z[0]);
    // Values equal to the bit are equal unless they are no number; others
    // may still be equal (the two zeros).
    const bool numbers = std::all_of(first.x, first.x + first.n, [](double v) { return v == v; });
    for (unsigned int l = 1; l < levels; ++l) {
        const TCurve c = CurveOf(plotted.Z[l]);
        if (c.n != first.n) {
            return false;
        }
        const bool same = (c.n == 0 || std::memcmp(c.x, first.x, c.n * sizeof(double)) == 0)
                              ? numbers
                              : std::equal(c.x, c.x + c.n, first.x);
        if (!same) {
            return false;
        }
    }
    return first.n > 0;
}

// The values of columns [0, n) of a temperature map's row between two
// curves, as the map colours them, and their cells in the table. The lookup
// is a copy, so that the values stored cannot be taken to change it: the
// loop runs in vector registers.
void TemperatureRow(const TRainbowTable::TLookup lookup, int n, const double* base,
                    const double* slope, double fz, float* value, int32_t* cell) {
    for (int k = 0; k < n; ++k) {
        const float v = static_cast<float>(base[k] + slope[k] * fz);
        value[k] = v;
        cell[k] = lookup.CellIndex(v);
    }
}

// Columns [from, to] of row y in the pixels pixelAt(x) gives
// (TPixelRows::PixelOf), which depend on the column alone. Where the
// picture goes straight into the bitmap only the visible columns are
// coloured, in the bitmap's own rows; otherwise through line, the picture's
// row.
template <class PixelAt>
void PutRow(TPixelRows& rows, TColor* line, int y, int from, int to, PixelAt pixelAt) {
    if (const int bytes = rows.DirectBytes()) {
        uint8_t* p = rows.Span(y, from, to);
        if (p == nullptr) {
            return;
        }
        if (bytes == 3) {
            // Four bytes at a time, the fourth overwritten by the next
            // pixel; the last pixel's three alone.
            for (int x = from; x < to; ++x, p += 3) {
                const uint32_t pixel = pixelAt(x);
                std::memcpy(p, &pixel, sizeof pixel);
            }
            TPixelRows::Store24(p, pixelAt(to));
        } else {
            for (int x = from; x <= to; ++x, p += 4) {
                TPixelRows::Store32(p, pixelAt(x));
            }
        }
        return;
    }
    for (int x = from; x <= to; ++x) {
        line[x] = TPixelRows::ColourOf(pixelAt(x));
    }
    rows.Put(y, from, to, line);
}

} // namespace

void TGraph::DrawTemperature() {
    const int W = GraphRect.Right - GraphRect.Left;
    const int H = GraphRect.Bottom - GraphRect.Top;
    if (W <= 0 || H <= 0 || !FPlotted.Is3D()) {
        return;
    }
    const TGraphAxisScale& xs = XScale;
    const TGraphAxisScale& zs = ZScale;
    const double dx = xs.Log ? (xs.LogMax - xs.LogMin) / W : (xs.ScaleMax - xs.ScaleMin) / W;
    const double dz = zs.Log ? (zs.LogMax - zs.LogMin) / H : (zs.ScaleMax - zs.ScaleMin) / H;
    // The X values of the columns, the same for every row.
    std::vector<double> columns(static_cast<std::size_t>(W));
    for (int col = 0; col < W; ++col) {
        columns[static_cast<std::size_t>(col)] =
            xs.Log ? std::pow(10.0, xs.LogMin + col * dx) : xs.ScaleMin + col * dx;
    }
    const TRainbowTable& rainbow = RainbowTableOf(static_cast<float>(YScale.ScaleMin),
                                                  static_cast<float>(YScale.ScaleMax), ColorOutput);
    TPixelRows rows(DrawCanvas, GraphRect.Left, GraphRect.Top, W, H);
    std::vector<TColor> line(static_cast<std::size_t>(W));
    TMapSampler sampler(FPlotted);

    // Curves that share their X values: each column's bracket and weight
    // once.
    const bool shared = CurvesShareX(FPlotted, sampler.levelCount);
    std::vector<int> lowerIndex;
    std::vector<double> fraction;
    std::vector<double> lower;
    std::vector<double> upper;
    std::vector<double> rise;
    std::vector<float> values;
    std::vector<int32_t> cells;
    unsigned int pairLevel = ~0u;
    if (shared) {
        // A column outside the data keeps no number and no rise, and so
        // the colour of no number, black.
        lower.assign(static_cast<std::size_t>(W), std::numeric_limits<double>::quiet_NaN());
        upper.resize(static_cast<std::size_t>(W));
        rise.resize(static_cast<std::size_t>(W));
        values.resize(static_cast<std::size_t>(W));
        cells.resize(static_cast<std::size_t>(W));
        const TCurve first = CurveOf(FPlotted.Z[0]);
        TBracket bracket;
        bracket.Reset(first.x, first.n);
        lowerIndex.resize(static_cast<std::size_t>(W));
        fraction.resize(static_cast<std::size_t>(W));
        for (int col = 0; col < W; ++col) {
            unsigned int l = 0;
            double f = 0;
            const bool inside = bracket.Find(columns[static_cast<std::size_t>(col)], l, f);
            lowerIndex[static_cast<std::size_t>(col)] = inside ? static_cast<int>(l) : -1;
            fraction[static_cast<std::size_t>(col)] = f;
        }
    }

    for (int r = H - 1; r >= 0; --r) {
        const double z =
            zs.Log ? std::pow(10.0, zs.LogMin + (H - 1 - r) * dz) : zs.ScaleMin + (H - 1 - r) * dz;
        if (!sampler.SetLevel(z)) {
            PutRow(rows, line.data(), r, 0, W - 1, [](int) { return uint32_t(0); });
            continue;
        }
        if (shared) {
            // The values of the two curves at each column, and their
            // difference, once for the rows between the same two curves;
            // the upper curve's values are the lower ones of the next pair.
            if (sampler.currentLevel != pairLevel) {
                const bool next = pairLevel != ~0u && sampler.currentLevel == pairLevel + 1;
                pairLevel = sampler.currentLevel;
                const double* yl = sampler.lower.y;
                const double* yu = sampler.upper.y;
                const bool single = sampler.lower.n == 1;
                for (int col = 0; col < W; ++col) {
                    const int a = lowerIndex[static_cast<std::size_t>(col)];
                    if (a < 0) {
                        continue;
                    }
                    const double f = fraction[static_cast<std::size_t>(col)];
                    const double lo = next     ? upper[static_cast<std::size_t>(col)]
                                      : single ? yl[0]
                                               : yl[a] + (yl[a + 1] - yl[a]) * f;
                    const double hi = single ? yu[0] : yu[a] + (yu[a + 1] - yu[a]) * f;
                    lower[static_cast<std::size_t>(col)] = lo;
                    upper[static_cast<std::size_t>(col)] = hi;
                    rise[static_cast<std::size_t>(col)] = hi - lo;
                }
            }
            // The row's values and their cells in one loop of vector
            // instructions, then their colours.
            const double fz = sampler.fz;
            const TRainbowTable::TLookup colourOf(rainbow);
            if (PutWideRow(rows, colourOf, r, 0, W - 1,
                           TRowValues{nullptr, 0, lower.data(), rise.data(), fz}, 0)) {
                continue;
            }
            float* value = values.data();
            int32_t* cell = cells.data();
            TemperatureRow(colourOf, W, lower.data(), rise.data(), fz, value, cell);
            PutRow(rows, line.data(), r, 0, W - 1,
                   [&](int col) { return colourOf.Pixel(value[col], cell[col]); });
        } else {
            sampler.lowerX.q = 1;
            sampler.upperX.q = 1;
            for (int col = 0; col < W; ++col) {
                double v = 0;
                line[static_cast<std::size_t>(col)] =
                    sampler.Value(columns[static_cast<std::size_t>(col)], v)
                        ? rainbow(static_cast<float>(v))
                        : 0;
            }
            rows.Put(r, 0, W - 1, line.data());
        }
    }
    rows.Finish();
}

// ---------------------------------------------------------------------------
// Radar map

void TGraph::PaintRadar() {
    const int px = FontPixelHeight;
    TPainterFonts fonts(px);
    TDrawCanvas* c = DrawCanvas;
    const TRect P = PaintRect;
    const int left = P.Left + 4 * px;
    const int bottom = TruncInt(P.Bottom - 2.25 * px);
    const int right = P.Right - 6 * px;
    const int top = TruncInt(P.Top + 1.125 * px);
    const int W = std::abs(right - left);
    const int H = std::abs(top - bottom);
    Radius = std::max(0, (std::min(W, H) - 1) / 2);
    CenterXPixel = static_cast<int>((static_cast<long long>(left) + right) / 2);
    CenterYPixel = static_cast<int>((static_cast<long long>(bottom) + top) / 2);
    const int cx = CenterXPixel;
    const int cy = CenterYPixel;
    const int R = Radius;

    TPen* pen = c->GetPen();
    pen->SetColor(clBlack);
    pen->SetWidth(px / 16);
    pen->SetStyle(psSolid);
    c->GetBrush()->SetStyle(bsClear);
    GraphRect = TRect(left, top, right, bottom);

    SelectFont(c, fonts.Rotated.get());
    if (!YLabel.IsEmpty()) {
        const TSize extent = RotatedExtent(c, YLabel);
        c->TextOut(right + px / 2, bottom - ((bottom - top) - extent.cx) / 2, YLabel);
    }
    if (!XLabel.IsEmpty()) {
        const TSize extent = RotatedExtent(c, XLabel);
        c->TextOut(cx - R - 3 * extent.cy, cy + extent.cx / 2, XLabel);
    }
    SelectFont(c, fonts.Normal.get());
    if (!ZLabel.IsEmpty()) {
        const TSize extent = c->TextExtent(ZLabel);
        c->TextOut(left + (W - extent.cx) / 2, TruncInt(bottom + 1.2 * extent.cy), ZLabel);
    }
    const bool drawn = NumTraces >= 2 && !Degenerate(XScale) && !Degenerate(YScale) &&
                       !Degenerate(ZScale) && AxisFactor(XScale, 1) != 0 &&
                       AxisFactor(YScale, 1) != 0;
    // A map that goes straight into the bitmap colours every pixel of the
    // disc of radius R about (cx, cy) the clip shows, white where the data
    // has no value. Inside an outline of one pixel the ellipse's brush
    // covers only pixels of that disc: such a pixel has its four neighbours
    // within the ellipse, of radius R about a centre half a pixel up and
    // left of the disc's, and one of them lies at least as far from that
    // centre as the pixel from the disc's. The white would only be painted
    // over. A wider pen moves the ellipse's centre further and thins its
    // rim unevenly, so that its inside may reach past the disc: painted
    // white as always.
    const bool covered = drawn && R > 0 && px / 16 <= 1 && FPlotted.Is3D() &&
                         TPixelRows::Direct(c, cx - R, cy - R, 2 * R + 1, 2 * R + 1);
    // The colour first: a brush given a colour paints.
    c->GetBrush()->SetColor(clWhite);
    c->GetBrush()->SetStyle(covered ? bsClear : bsSolid);
    c->Ellipse(cx - R, cy - R, cx + R, cy + R);

    if (!drawn) {
        return;
    }
    YFactor = H / (YScale.ScaleMax - YScale.ScaleMin);
    DrawRainbowScale(right, bottom, top);
    ClipRect = TRect(cx - R, cy - R, cx + R, cy + R);
    DrawRadar();

    XFactor = kPi / 180;
    LastLabelPos = bottom;
    c->GetBrush()->SetStyle(bsClear);
    pen->SetColor(clBlack);
    pen->SetStyle(psSolid);
    pen->SetWidth(px / 16);
    c->Ellipse(cx - R, cy - R, cx + R, cy + R);
    DrawRings(c, XScale, cx, cy, R);
    DrawScaleText(c, fonts, XScale, TruncInt(P.Left + 0.5 * px), bottom, px);
    DrawDiameters(c, cx, cy, R, true, false);
    GraphValid = true;
}

namespace {

// True when the levels and the X values of every curve of the map ascend
// (none is no number). Curves that share their X values ascend when the
// first does.
bool AxesAscending(const TXYZArray& plotted, unsigned int levels, bool sharedX) {
    const auto ascending = [](const double* a, unsigned int n) {
        for (unsigned int i = 1; i < n; ++i) {
            if (!(a[i - 1] <= a[i])) {
                return false;
            }
        }
        return n == 0 || a[0] == a[0];
    };
    if (!ascending(plotted.X.begin(), levels)) {
        return false;
    }
    const unsigned int curves = sharedX ? std::min(levels, 1u) : levels;
    for (unsigned int l = 0; l < curves; ++l) {
        const TCurve c = CurveOf(plotted.Z[l]);
        if (!ascending(c.x, c.n)) {
            return false;
        }
    }
    return true;
}

// The disc of radius f: for each row w (f down to -f) the last column u of
// the disc, and the angle in degrees of each pixel (u, w) with u >= 0; the
// angle of (-u, w) is its negative, as atan2's is. Made once per radius and
// kept for the next paint on this thread: the angles are most of a map's
// work and depend on nothing else.
struct TRadarDisc {
    int f = -1;
    std::vector<int> reach;
    std::vector<std::size_t> start;
    std::vector<double> angles;

    static bool Inside(int u, int w, int f) {
        return !(std::sqrt(static_cast<double>(u) * u + static_cast<double>(w) * w) > f);
    }

    void Make(int radius) {
        f = radius;
        const std::size_t rows = static_cast<std::size_t>(2 * f + 1);
        reach.assign(rows, -1);
        start.assign(rows, 0);
        angles.clear();
        for (int w = f; w >= -f; --w) {
            const std::size_t r = static_cast<std::size_t>(f - w);
            int u = static_cast<int>(
                std::sqrt(std::max(0.0, static_cast<double>(f) * f - static_cast<double>(w) * w)));
            while (u < f && Inside(u + 1, w, f)) {
                ++u;
            }
            while (u >= 0 && !Inside(u, w, f)) {
                --u;
            }
            reach[r] = u;
            start[r] = angles.size();
            for (int c = 0; c <= u; ++c) {
                angles.push_back((c == 0 && w == 0) ? 0.0 : std::atan2(c, w) * 180 / kPi);
            }
        }
    }
};

const TRadarDisc& RadarDiscOf(int f) {
    thread_local TRadarDisc disc;
    if (disc.f != f) {
        disc.Make(f);
    }
    return disc;
}

bool SameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool SameBits(const std::vector<double>& a, const double* b, unsigned int n) {
    return a.size() == n && (n == 0 || std::memcmp(a.data(), b, n * sizeof(double)) == 0);
}

// The step of a radar map's radius scale per pixel, on a disc of radius f.
double RadarStep(const TGraphAxisScale& xs, int f) {
    return xs.Log ? (xs.LogMax - xs.LogMin) / std::max(f, 1)
                  : (xs.ScaleMax - xs.ScaleMin) / std::max(f, 1);
}

// The radius a radar map's pixel (u, w) from the centre stands for.
double RadarRadius(const TGraphAxisScale& xs, double step, int u, int w) {
    const double d = std::sqrt(static_cast<double>(u) * u + static_cast<double>(w) * w);
    return xs.Log ? std::pow(10.0, xs.LogMin + d * step) : xs.ScaleMin + d * step;
}

// An angle brought into the range of the levels by whole turns; false when
// no turn brings it there. Within one turn of the range the number of turns
// is 1, which the quotient's ceiling gives too.
bool IntoLevelRange(double& angle, double zMin, double zMax) {
    if (angle < zMin) {
        const double gap = zMin - angle;
        angle += gap <= 360 ? 360.0 : 360 * std::ceil(gap / 360);
        return angle <= zMax;
    }
    if (angle > zMax) {
        const double gap = angle - zMax;
        angle -= gap <= 360 ? 360.0 : 360 * std::ceil(gap / 360);
        return angle >= zMin;
    }
    return true;
}

// Where each pixel of a radar map's disc of radius f lies among the data,
// for ascending levels and X values shared by every curve: the bracket of
// its radius (the same in every curve) and of its angle among the levels.
// Neither depends on the Y values, so the brackets are kept for the next
// paint on this thread while the disc, the radius scale, the range of the
// levels, the levels and the X values stay the same to the bit; a map of
// other data or on another scale makes them anew.
struct TRadarPolar {
    // What the brackets were found from.
    int f = -1;
    bool log = false;
    double logMin = 0;
    double logMax = 0;
    double scaleMin = 0;
    double scaleMax = 0;
    double zMin = 0;
    double zMax = 0;
    std::vector<double> levels;
    std::vector<double> radii;

    // The radii's brackets of the quarter disc, row m (|w|) from
    // quarterStart[m], column |u|: lower index (-1 outside the data) and
    // fraction. The pixel (u, m) lies as far out as (m, u).
    std::vector<std::size_t> quarterStart;
    std::vector<int32_t> radialIndex;
    std::vector<double> radialFraction;
    // The levels' brackets of each pixel of the disc, row r from
    // rowStart[r] at its first column: lower index (-1 where the angle
    // falls outside the levels) and fraction.
    std::vector<std::size_t> rowStart;
    std::vector<int32_t> levelIndex;
    std::vector<double> levelFraction;
    // The runs of each row whose pixels lie among the data (both brackets
    // found), row r's from spanStart[r]: first and last u of each, in
    // order. The pixels between them have no value.
    std::vector<std::size_t> spanStart;
    std::vector<int32_t> spans;

    bool Fits(int radius, const TGraphAxisScale& xs, double lo, double hi, const double* z,
              unsigned int zn, const double* x, unsigned int xn) const {
        return f == radius && log == xs.Log && SameBits(logMin, xs.LogMin) &&
               SameBits(logMax, xs.LogMax) && SameBits(scaleMin, xs.ScaleMin) &&
               SameBits(scaleMax, xs.ScaleMax) && SameBits(zMin, lo) && SameBits(zMax, hi) &&
               SameBits(levels, z, zn) && SameBits(radii, x, xn);
    }

    void Make(const TRadarDisc& disc, const TGraphAxisScale& xs, double lo, double hi,
              const double* z, unsigned int zn, const double* x, unsigned int xn) {
        f = disc.f;
        log = xs.Log;
        logMin = xs.LogMin;
        logMax = xs.LogMax;
        scaleMin = xs.ScaleMin;
        scaleMax = xs.ScaleMax;
        zMin = lo;
        zMax = hi;
        levels.assign(z, z + zn);
        radii.assign(x, x + xn);

        const double step = RadarStep(xs, f);
        TBracket radial;
        radial.Reset(radii.data(), xn);
        quarterStart.assign(static_cast<std::size_t>(f + 2), 0);
        for (int m = 0; m <= f; ++m) {
            quarterStart[static_cast<std::size_t>(m + 1)] =
                quarterStart[static_cast<std::size_t>(m)] +
                static_cast<std::size_t>(disc.reach[static_cast<std::size_t>(f - m)] + 1);
        }
        const std::size_t quarter = quarterStart[static_cast<std::size_t>(f + 1)];
        radialIndex.assign(quarter, -1);
        radialFraction.assign(quarter, 0);
        for (int m = 0; m <= f; ++m) {
            const int reach = disc.reach[static_cast<std::size_t>(f - m)];
            for (int u = m; u <= reach; ++u) {
                unsigned int a = 0;
                double fa = 0;
                const bool found = radial.Find(RadarRadius(xs, step, u, m), a, fa);
                const int32_t index = found ? static_cast<int32_t>(a) : -1;
                const std::size_t here =
                    quarterStart[static_cast<std::size_t>(m)] + static_cast<std::size_t>(u);
                const std::size_t mirror =
                    quarterStart[static_cast<std::size_t>(u)] + static_cast<std::size_t>(m);
                radialIndex[here] = index;
                radialFraction[here] = fa;
                radialIndex[mirror] = index;
                radialFraction[mirror] = fa;
            }
        }

        TBracket bracket;
        bracket.Reset(levels.data(), zn);
        const std::size_t rows = static_cast<std::size_t>(2 * f + 1);
        rowStart.assign(rows + 1, 0);
        for (std::size_t r = 0; r < rows; ++r) {
            rowStart[r + 1] = rowStart[r] + static_cast<std::size_t>(2 * disc.reach[r] + 1);
        }
        levelIndex.assign(rowStart[rows], -1);
        levelFraction.assign(rowStart[rows], 0);
        for (std::size_t r = 0; r < rows; ++r) {
            const int reach = disc.reach[r];
            const double* angles = disc.angles.data() + disc.start[r];
            for (int u = -reach; u <= reach; ++u) {
                double angle = u >= 0 ? angles[u] : -angles[-u];
                unsigned int l = 0;
                double fz = 0;
                if (IntoLevelRange(angle, zMin, zMax) && bracket.Find(angle, l, fz)) {
                    const std::size_t p = rowStart[r] + static_cast<std::size_t>(u + reach);
                    levelIndex[p] = static_cast<int32_t>(l);
                    levelFraction[p] = fz;
                }
            }
        }

        spanStart.assign(rows + 1, 0);
        spans.clear();
        for (std::size_t r = 0; r < rows; ++r) {
            const int reach = disc.reach[r];
            const int m = f - static_cast<int>(r);
            const int32_t* radial =
                radialIndex.data() + quarterStart[static_cast<std::size_t>(m < 0 ? -m : m)];
            const int32_t* level = levelIndex.data() + rowStart[r];
            int from = 0;
            bool open = false;
            for (int u = -reach; u <= reach + 1; ++u) {
                const bool inside = u <= reach && (radial[u < 0 ? -u : u] |
                                                   level[static_cast<std::size_t>(u + reach)]) >= 0;
                if (inside && !open) {
                    from = u;
                } else if (!inside && open) {
                    spans.push_back(from);
                    spans.push_back(u - 1);
                }
                open = inside;
            }
            spanStart[r + 1] = spans.size();
        }
    }
};

const TRadarPolar& RadarPolarOf(const TRadarDisc& disc, const TGraphAxisScale& xs, double zMin,
                                double zMax, const double* z, unsigned int zn, const double* x,
                                unsigned int xn) {
    thread_local TRadarPolar polar;
    if (!polar.Fits(disc.f, xs, zMin, zMax, z, zn, x, xn)) {
        polar.Make(disc, xs, zMin, zMax, z, zn, x, xn);
    }
    return polar;
}

// The values of a row's pixels in turn, as floats, and their cells in the
// table (see TemperatureRow).
void CellsOf(const TRainbowTable::TLookup lookup, int n, const float* value, int32_t* cell) {
    for (int k = 0; k < n; ++k) {
        cell[k] = lookup.CellIndex(value[k]);
    }
}

// The values of n pixels of a run of a radar map's row that lies among the
// data, as TBracket::At and TMapSampler::Value give them: pixel j has its
// levels' bracket at level[j] and its radii's at radial[j * step], so that
// either half of a row walks the radii from the centre out. The choices of
// the data's shape are made once, outside the loop.
template <bool kSingle, bool kPairs>
void RadarRunValues(const TCurve* curves, const int32_t* radialIndex, const double* radialFraction,
                    int step, const int32_t* levelIndex, const double* levelFraction, int n,
                    float* value) {
    for (int j = 0; j < n; ++j) {
        const std::ptrdiff_t k = static_cast<std::ptrdiff_t>(j) * step;
        const unsigned int i = static_cast<unsigned>(radialIndex[k]);
        const double fa = radialFraction[k];
        const double fz = levelFraction[j];
        const int32_t l = levelIndex[j];
        const double* lower = curves[l].y;
        const double* upper = kPairs ? curves[l + 1].y : lower;
        const double lo = kSingle ? lower[0] : lower[i] + (lower[i + 1] - lower[i]) * fa;
        const double hi = kSingle ? upper[0] : upper[i] + (upper[i + 1] - upper[i]) * fa;
        value[j] = static_cast<float>(lo + (hi - lo) * fz);
    }
}

// Columns [from, to] of row y white, where the rows go straight into the
// bitmap: every byte of a white pixel is 0xFF in either format.
void PutWhite(TPixelRows& rows, int y, int from, int to) {
    if (uint8_t* p = rows.Span(y, from, to)) {
        std::memset(p, 0xFF,
                    static_cast<std::size_t>(to - from + 1) *
                        static_cast<std::size_t>(rows.DirectBytes()));
    }
}

} // namespace

void TGraph::DrawRadar() {
    const TRect S = ClipRect;
    const int sw = S.Right - S.Left;
    const int sh = S.Bottom - S.Top;
    if (sw <= 0 || sh <= 0 || !FPlotted.Is3D()) {
        return;
    }
    int size = std::min(sw, sh);
    if (size % 2 == 0) {
        ++size;
    }
    const int f = size / 2;
    const TGraphAxisScale& xs = XScale;
    const double step = RadarStep(xs, f);
    const double zMin = ZScale.ScaleMin;
    const double zMax = ZScale.ScaleMax;
    const TRainbowTable& rainbow = RainbowTableOf(static_cast<float>(YScale.ScaleMin),
                                                  static_cast<float>(YScale.ScaleMax), ColorOutput);
    const TRadarDisc& disc = RadarDiscOf(f);

    TPixelRows rows(DrawCanvas, S.Left + (sw - size) / 2, S.Top + (sh - size) / 2, size, size);
    std::vector<TColor> line(static_cast<std::size_t>(size));
    TMapSampler sampler(FPlotted);
    const bool sharedX = CurvesShareX(FPlotted, sampler.levelCount);
    sampler.keepX = AxesAscending(FPlotted, sampler.levelCount, sharedX);
    // Ascending X values shared by every curve: the bracket of a radius is
    // the same in every curve and the same from wherever the search starts,
    // and so is a level's on the ascending levels. The radii's brackets are
    // found once for the pixels (u, w), (-u, w), (u, -w) and (-u, -w), and
    // for the same four with u and w swapped.
    if (sampler.keepX && sharedX) {
        const TCurve first = CurveOf(FPlotted.Z[0]);
        const TRadarPolar& polar = RadarPolarOf(disc, xs, zMin, zMax, FPlotted.X.begin(),
                                                sampler.levelCount, first.x, first.n);
        const TCurve* curves = sampler.curves.data();
        const bool pairs = sampler.levelCount > 1;
        const bool single = first.n == 1;
        const TRainbowTable::TLookup colourOf(rainbow);
        const auto runValues =
            single ? (pairs ? RadarRunValues<true, true> : RadarRunValues<true, false>)
                   : (pairs ? RadarRunValues<false, true> : RadarRunValues<false, false>);
        const bool direct = rows.DirectBytes() != 0;
        std::vector<float> values(static_cast<std::size_t>(size));
        std::vector<int32_t> cells(static_cast<std::size_t>(size));
        for (int w = f; w >= -f; --w) {
            const int r = f - w;
            const int reach = disc.reach[static_cast<std::size_t>(r)];
            if (reach < 0) {
                continue;
            }
            // Pixel u of the row at u + reach, its radius at |u|.
            const std::size_t quarter =
                polar.quarterStart[static_cast<std::size_t>(w < 0 ? -w : w)];
            const int32_t* radialIndex = polar.radialIndex.data() + quarter;
            const double* radialFraction = polar.radialFraction.data() + quarter;
            const std::size_t row = polar.rowStart[static_cast<std::size_t>(r)];
            const int32_t* levelIndex = polar.levelIndex.data() + row;
            const double* levelFraction = polar.levelFraction.data() + row;
            float* value = values.data();
            const int32_t* span = polar.spans.data() + polar.spanStart[static_cast<std::size_t>(r)];
            const int32_t* spansEnd =
                polar.spans.data() + polar.spanStart[static_cast<std::size_t>(r) + 1];
            // Columns x = u + f. Between the runs among the data the pixels
            // have no value, which the table colours black and the map
            // shows white: put as white where the rows go straight into the
            // bitmap, and as no number in a picture's row.
            int next = -reach;
            for (; span != spansEnd; span += 2) {
                const int from = span[0];
                const int to = span[1];
                if (direct) {
                    if (next < from) {
                        PutWhite(rows, r, next + f, from - 1 + f);
                    }
                } else {
                    std::fill(value + (next + reach), value + (from + reach),
                              std::numeric_limits<float>::quiet_NaN());
                }
                // Left of the centre the radii's brackets are walked from
                // |u| down, right of it from |u| up.
                if (from < 0) {
                    const int last = std::min(to, -1);
                    runValues(curves, radialIndex - from, radialFraction - from, -1,
                              levelIndex + (from + reach), levelFraction + (from + reach),
                              last - from + 1, value + (from + reach));
                }
                if (to >= 0) {
                    const int first = std::max(from, 0);
                    runValues(curves, radialIndex + first, radialFraction + first, 1,
                              levelIndex + (first + reach), levelFraction + (first + reach),
                              to - first + 1, value + (first + reach));
                }
                if (direct && !PutWideRow(rows, colourOf, r, from + f, to + f,
                                          TRowValues{value, f - reach}, 0xFFFFFF)) {
                    int32_t* cell = cells.data() + (from + reach);
                    CellsOf(colourOf, to - from + 1, value + (from + reach), cell);
                    PutRow(rows, line.data(), r, from + f, to + f, [&](int x) {
                        const std::size_t p = static_cast<std::size_t>(x - f + reach);
                        const uint32_t pixel = colourOf.Pixel(value[p], cells.data()[p]);
                        return pixel == 0 ? uint32_t(0xFFFFFF) : pixel;
                    });
                }
                next = to + 1;
            }
            if (direct) {
                if (next <= reach) {
                    PutWhite(rows, r, next + f, reach + f);
                }
                continue;
            }
            std::fill(value + (next + reach), value + (2 * reach + 1),
                      std::numeric_limits<float>::quiet_NaN());
            int32_t* cell = cells.data();
            CellsOf(colourOf, 2 * reach + 1, value, cell);
            // Black lets the white disc show through.
            PutRow(rows, line.data(), r, f - reach, f + reach, [&](int x) {
                const std::size_t p = static_cast<std::size_t>(x - f + reach);
                const uint32_t pixel = colourOf.Pixel(value[p], cell[p]);
                return pixel == 0 ? uint32_t(0xFFFFFF) : pixel;
            });
        }
        rows.Finish();
        return;
    }
    for (int w = f; w >= -f; --w) {
        const int r = f - w;
        const int reach = disc.reach[static_cast<std::size_t>(r)];
        const double* angles = disc.angles.data() + disc.start[static_cast<std::size_t>(r)];
        for (int u = -reach; u <= reach; ++u) {
            double angle = u >= 0 ? angles[u] : -angles[-u];
            TColor colour = 0;
            double v = 0;
            if (IntoLevelRange(angle, zMin, zMax) && sampler.SetLevel(angle) &&
                sampler.Value(RadarRadius(xs, step, u, w), v)) {
                colour = rainbow(static_cast<float>(v));
            }
            // Black lets the white disc show through.
            line[static_cast<std::size_t>(u + f)] = colour == 0 ? clWhite : colour;
        }
        if (reach >= 0) {
            rows.Put(r, f - reach, f + reach, line.data());
        }
    }
    rows.Finish();
}

// ---------------------------------------------------------------------------
// Pictures

namespace GraphPaint {

namespace {
constexpr int64_t kBlitLimit = int64_t(1) << 27;
}

TPixelRows::TPixelRows(TCanvas* canvas, int x, int y, int width, int height)
    : TPixelRows(canvas, x, y, width, height, false) {}

bool TPixelRows::Direct(TCanvas* canvas, int x, int y, int width, int height) {
    return TPixelRows(canvas, x, y, width, height, true).direct_;
}

TPixelRows::TPixelRows(TCanvas* canvas, int x, int y, int width, int height, bool probe)
    : canvas_(canvas), x_(x), y_(y), width_(std::max(width, 0)), height_(std::max(height, 0)) {
    if (width_ == 0 || height_ == 0) {
        return;
    }
    HDC dc = canvas->GetHandle();
    POINT window{};
    POINT viewport{};
    RECT box{};
    BITMAP info{};
    bitmap_ = static_cast<HBITMAP>(GetCurrentObject(dc, OBJ_BITMAP));
    const int region = GetClipBox(dc, &box);
    if (bitmap_ != nullptr && GetObject(bitmap_, sizeof info, &info) > 0 &&
        (info.bmBitsPixel == 24 || info.bmBitsPixel == 32) && GetMapMode(dc) == MM_TEXT &&
        GetWindowOrgEx(dc, &window) && window.x == 0 && window.y == 0 &&
        GetViewportOrgEx(dc, &viewport) && (region == SIMPLEREGION || region == NULLREGION)) {
        const int64_t dx = static_cast<int64_t>(x) + viewport.x;
        const int64_t dy = static_cast<int64_t>(y) + viewport.y;
        // Where a copy would refuse the coordinates, the picture goes the
        // copy's way.
        if (std::abs(dx) <= kBlitLimit && std::abs(dy) <= kBlitLimit && width_ <= kBlitLimit &&
            height_ <= kBlitLimit) {
            direct_ = true;
            bytes_ = info.bmBitsPixel / 8;
            deviceX_ = static_cast<int>(dx);
            deviceY_ = static_cast<int>(dy);
            if (region == SIMPLEREGION) {
                clipLeft_ = static_cast<int>(box.Left + static_cast<int64_t>(viewport.x));
                clipTop_ = static_cast<int>(box.Top + static_cast<int64_t>(viewport.y));
                clipRight_ = static_cast<int>(box.Right + static_cast<int64_t>(viewport.x));
                clipBottom_ = static_cast<int>(box.Bottom + static_cast<int64_t>(viewport.y));
            }
            return;
        }
    }
    if (probe) {
        return;
    }
    stride_ = static_cast<std::size_t>(((width_ * 24 + 15) / 16) * 2);
    bits_.assign(stride_ * static_cast<std::size_t>(height_), 0);
    from_.assign(static_cast<std::size_t>(height_), 1);
    to_.assign(static_cast<std::size_t>(height_), 0);
}

uint8_t* TPixelRows::Span(int y, int& from, int& to) {
    const int row = deviceY_ + y;
    if (row < clipTop_ || row >= clipBottom_) {
        return nullptr;
    }
    const int a = std::max(deviceX_ + from, clipLeft_);
    const int b = std::min(deviceX_ + to + 1, clipRight_);
    BYTE* bits = a < b ? GetBitmapRow(bitmap_, row) : nullptr;
    if (bits == nullptr) {
        return nullptr;
    }
    from = a - deviceX_;
    to = b - 1 - deviceX_;
    return bits + static_cast<std::size_t>(a) * static_cast<std::size_t>(bytes_);
}

void TPixelRows::Put(int y, int from, int to, const TColor* colours) {
    if (direct_) {
        uint8_t* p = Span(y, from, to);
        if (p == nullptr) {
            return;
        }
        if (bytes_ == 3) {
            for (int x = from; x <= to; ++x, p += 3) {
                Store24(p, PixelOf(colours[x]));
            }
        } else {
            for (int x = from; x <= to; ++x, p += 4) {
                Store32(p, PixelOf(colours[x]));
            }
        }
        return;
    }
    if (y < 0 || y >= height_) {
        return;
    }
    from_[static_cast<std::size_t>(y)] = from;
    to_[static_cast<std::size_t>(y)] = to;
    uint8_t* row = bits_.data() + static_cast<std::size_t>(y) * stride_;
    for (int x = from; x <= to; ++x) {
        const TColor colour = colours[x];
        row[3 * x] = static_cast<uint8_t>((colour >> 16) & 0xFF);
        row[3 * x + 1] = static_cast<uint8_t>((colour >> 8) & 0xFF);
        row[3 * x + 2] = static_cast<uint8_t>(colour & 0xFF);
    }
}

void TPixelRows::Finish() {
    if (direct_ || width_ == 0 || height_ == 0) {
        return;
    }
    HDC dc = canvas_->GetHandle();
    HBITMAP bitmap = CreateBitmap(width_, height_, 1, 24, bits_.data());
    if (bitmap == nullptr) {
        return;
    }
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, bitmap);
    bool whole = true;
    for (int r = 0; r < height_ && whole; ++r) {
        whole = from_[static_cast<std::size_t>(r)] == 0 &&
                to_[static_cast<std::size_t>(r)] == width_ - 1;
    }
    if (whole) {
        BitBlt(dc, x_, y_, width_, height_, memory, 0, 0, SRCCOPY);
    } else {
        for (int r = 0; r < height_; ++r) {
            const int a = from_[static_cast<std::size_t>(r)];
            const int b = to_[static_cast<std::size_t>(r)];
            if (a <= b) {
                BitBlt(dc, x_ + a, y_ + r, b - a + 1, 1, memory, a, r, SRCCOPY);
            }
        }
    }
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(bitmap);
}

} // namespace GraphPaint
