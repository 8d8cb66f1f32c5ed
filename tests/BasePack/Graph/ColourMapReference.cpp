// The colour maps as they were painted pixel by pixel, every colour of the
// rainbow computed for its pixel and the picture handed to the canvas through
// a bitmap: the yardstick that the painters of the graph engine must match
// byte for byte.

#include "ColourMapReference.h"

#include "platform/gui/Windows.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace mapreference {

namespace {

// Written 0xBBGGRR, red in the lowest byte: purple, navy, blue, aqua, lime, yellow, red. Seven
// stops bound six equal segments, hence the factor 6 in TRainbow.
constexpr TColor kStops[7] = {0x800080, 0x800000, 0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF, 0x0000FF};
constexpr double kPi = 3.14159265358979323846;

// The rainbow of one range, with what every colour of it shares worked out
// once: the maps colour every pixel through it.
class TRainbow {
public:
    // The span is taken in double so that two large finite floats do not overflow. usable_ reads
    // span_ and must stay declared after it. A reversed range counts as usable, but every number
    // then lies above hi or below lo and never reaches the divisions.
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
            // The factor 255.9 lets the top of the range reach 255 after truncation; the middle
            // gives 127.95, so grey 0x7F7F7F. Multiplying by 0x010101 copies the level into all
            // three channels.
            const int g = static_cast<int>((static_cast<double>(value) - lo_) * 255.9 / span_);
            return static_cast<TColor>(std::clamp(g, 0, 255) * 0x010101);
        }
        // Position counted in segments: 40 in 0 to 60 gives 6 * 40 / 60 = 4, so i is 4, t is 0 and
        // the colour is exactly stop 4, lime.
        const float f = static_cast<float>(6 * (static_cast<double>(value) - lo_) / span_);
        const int i = static_cast<int>(f);
        // The top value gives 6, as can a value just below it once rounded to float; there is no
        // stop 7 to mix with.
        if (i >= 6) {
            return kStops[6];
        }
        const float t = f - static_cast<float>(i);
        const int32_t c0 = kStops[i];
        const int32_t c1 = kStops[i + 1];
        // Each channel truncated at its own bit position.
        const int32_t r =
            (c0 & 0xFF) + static_cast<int32_t>(t * static_cast<float>((c1 & 0xFF) - (c0 & 0xFF)));
        // Green and blue are mixed without shifting them down, so the fraction leaves bits below
        // the channel. From yellow to red at t = 0.5 green is 0xFF00 - 0x7F80 = 0x7F80, and the
        // final mask keeps 0x7F00.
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

// The two neighbours of a value in an ascending axis, searched from the last
// result, which moves little from one pixel to the next.
struct TBracket {
    const double* a = nullptr;
    unsigned int n = 0;
    // Index of the upper neighbour found last; the next search starts here.
    unsigned int q = 1;

    void Reset(const double* values, unsigned int count) {
        a = values;
        n = count;
        q = 1;
    }

    // False when v lies outside; otherwise lower index q - 1 (or 0 for a
    // single value) and the fraction toward q.
    bool Find(double v, unsigned int& lower, double& fraction) {
        // The comparisons are negated so that a NaN is refused too, and the count is tested first
        // because an empty axis has no a[0] to read.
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
        // Down, then up, ends at the smallest q from 1 whose a[q] is not below v, wherever the
        // search began; the old q only saves steps. With 0, 10, 20 the value 10 gives lower 0 and
        // fraction 1, the value 15 gives lower 1 and fraction 0.5.
        while (q > 1 && a[q - 1] >= v) {
            --q;
        }
        while (q < n - 1 && a[q] < v) {
            ++q;
        }
        lower = q - 1;
        const double d = a[q] - a[q - 1];
        // The neighbours can be equal when the axis starts with a repeated value; the fraction is
        // then 0 instead of a division by zero.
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
    // A leaf without both axes gives a curve of length 0, on which TBracket::Find finds nothing.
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

    explicit TMapSampler(const TXYZArray& p) : plotted(p) {
        // The smallest of the three sizes bounds the level index, so with two or more levels both
        // Z[l] and Z[l + 1] exist.
        levelCount = std::min({p.size(), p.Z.size(), p.X.size()});
        levels.Reset(p.X.begin(), levelCount);
    }

    // Must succeed before Value is called: it picks the curves on both sides of z and leaves the
    // fraction between them in fz. On false the curves and fraction of the last level stay.
    bool SetLevel(double z) {
        unsigned int l = 0;
        if (!levels.Find(z, l, fz)) {
            return false;
        }
        if (l != currentLevel) {
            currentLevel = l;
            lower = CurveOf(plotted.Z[l]);
            // With one level both sides are the same curve and fz is 0, so the mix returns that
            // curve's value.
            upper = levelCount > 1 ? CurveOf(plotted.Z[l + 1]) : lower;
            lowerX.Reset(lower.x, lower.n);
            upperX.Reset(upper.x, upper.n);
        }
        return true;
    }

    bool Value(double x, double& v) {
        unsigned int a = 0, b = 0;
        double fa = 0, fb = 0;
        if (!lowerX.Find(x, a, fa) || !upperX.Find(x, b, fb)) {
            return false;
        }
        // First along x on each curve, then across the levels: 4 on the lower and 8 on the upper
        // curve with fz 0.25 give 5.
        const double lo = lowerX.At(lower.y, a, fa);
        const double hi = upperX.At(upper.y, b, fb);
        v = lo + (hi - lo) * fz;
        return true;
    }
};

// A 24-bit picture, blue, green and red bytes per pixel, rows padded to a
// multiple of two bytes.
class PixelImage {
public:
    PixelImage(int width, int height);
    uint8_t* Row(int y) { return bits_.data() + static_cast<std::size_t>(y) * stride_; }
    static void Put(uint8_t* row, int x, TColor colour) {
        // TColor keeps red in the lowest byte while the bitmap wants blue first, so the order is
        // reversed.
        row[3 * x] = static_cast<uint8_t>((colour >> 16) & 0xFF);
        row[3 * x + 1] = static_cast<uint8_t>((colour >> 8) & 0xFF);
        row[3 * x + 2] = static_cast<uint8_t>(colour & 0xFF);
    }
    void Draw(TCanvas* canvas, int x, int y) const;
    void DrawRows(TCanvas* canvas, int x, int y, const std::vector<int>& from,
                  const std::vector<int>& to) const;

private:
    int width_;
    int height_;
    std::size_t stride_;
    std::vector<uint8_t> bits_;
};

// Members are initialised in the order declared, so the clamped width and height are ready for the
// stride. A row of 3 pixels has 72 bits: (72 + 15) / 16 = 5 words, 10 bytes instead of 9, the word
// alignment CreateBitmap expects.
PixelImage::PixelImage(int width, int height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)),
      stride_(static_cast<std::size_t>(((width_ * 24 + 15) / 16) * 2)),
      bits_(stride_ * static_cast<std::size_t>(height_)) {}

void PixelImage::Draw(TCanvas* canvas, int x, int y) const {
    std::vector<int> from(static_cast<std::size_t>(height_), 0);
    std::vector<int> to(static_cast<std::size_t>(height_), width_ - 1);
    DrawRows(canvas, x, y, from, to);
}

// from and to hold the first and last column to copy, both inclusive, with one entry for each row.
// A row with from above to is left out, and the canvas keeps what it had there.
void PixelImage::DrawRows(TCanvas* canvas, int x, int y, const std::vector<int>& from,
                          const std::vector<int>& to) const {
    if (width_ == 0 || height_ == 0) {
        return;
    }
    HDC dc = canvas->GetHandle();
    HBITMAP bitmap = CreateBitmap(width_, height_, 1, 24, bits_.data());
    if (bitmap == nullptr) {
        return;
    }
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, bitmap);
    bool whole = true;
    for (int r = 0; r < height_ && whole; ++r) {
        whole =
            from[static_cast<std::size_t>(r)] == 0 && to[static_cast<std::size_t>(r)] == width_ - 1;
    }
    if (whole) {
        BitBlt(dc, x, y, width_, height_, memory, 0, 0, SRCCOPY);
    } else {
        for (int r = 0; r < height_; ++r) {
            const int a = from[static_cast<std::size_t>(r)];
            const int b = to[static_cast<std::size_t>(r)];
            if (a <= b) {
                BitBlt(dc, x + a, y + r, b - a + 1, 1, memory, a, r, SRCCOPY);
            }
        }
    }
    // A bitmap cannot be deleted while selected into a device context, so the old one goes back
    // first. dc belongs to the canvas and is not released here.
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(bitmap);
}

// True when every curve of the map has the X values of the first: the
// brackets of a pixel column are then the same for every row.
bool CurvesShareX(const TXYZArray& plotted, unsigned int levels) {
    if (levels == 0) {
        return false;
    }
    const TCurve first = CurveOf(plotted.Z[0]);
    for (unsigned int l = 1; l < levels; ++l) {
        const TCurve c = CurveOf(plotted.Z[l]);
        // Lengths are compared first, so std::equal never reads past the end of the first curve.
        if (c.n != first.n || !std::equal(c.x, c.x + c.n, first.x)) {
            return false;
        }
    }
    return first.n > 0;
}

} // namespace

TColor RainbowColor(float value, float lo, float hi, bool colour) {
    return TRainbow(lo, hi, colour)(value);
}

void DrawTemperature(const TGraph& g, TCanvas* canvas) {
    const TXYZArray& plotted = g.GetPlottedArray();
    const int W = g.GraphRect.Right - g.GraphRect.Left;
    const int H = g.GraphRect.Bottom - g.GraphRect.Top;
    if (W <= 0 || H <= 0 || !plotted.Is3D()) {
        return;
    }
    const TGraphAxisScale& xs = g.XScale;
    const TGraphAxisScale& zs = g.ZScale;
    // Scale units per pixel, or decades per pixel on a logarithmic axis.
    const double dx = xs.Log ? (xs.LogMax - xs.LogMin) / W : (xs.ScaleMax - xs.ScaleMin) / W;
    const double dz = zs.Log ? (zs.LogMax - zs.LogMin) / H : (zs.ScaleMax - zs.ScaleMin) / H;
    // The X values of the columns, the same for every row.
    std::vector<double> columns(static_cast<std::size_t>(W));
    for (int col = 0; col < W; ++col) {
        columns[static_cast<std::size_t>(col)] =
            xs.Log ? std::pow(10.0, xs.LogMin + col * dx) : xs.ScaleMin + col * dx;
    }
    const TRainbow rainbow(static_cast<float>(g.YScale.ScaleMin),
                           static_cast<float>(g.YScale.ScaleMax), g.ColorOutput);
    PixelImage image(W, H);
    TMapSampler sampler(plotted);

    // Curves that share their X values: each column's bracket once.
    const bool shared = CurvesShareX(plotted, sampler.levelCount);
    std::vector<int> lowerIndex;
    std::vector<double> fraction;
    // The bracket depends only on the column here, so it is found once and serves all rows; -1
    // marks a column outside the curves.
    if (shared) {
        const TCurve first = CurveOf(plotted.Z[0]);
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

    // Rows run from the bottom up so that z rises from the scale's minimum and the level bracket
    // only moves forward.
    for (int r = H - 1; r >= 0; --r) {
        uint8_t* row = image.Row(r);
        const double z =
            zs.Log ? std::pow(10.0, zs.LogMin + (H - 1 - r) * dz) : zs.ScaleMin + (H - 1 - r) * dz;
        if (!sampler.SetLevel(z)) {
            std::fill(row, row + 3 * static_cast<std::size_t>(W), 0);
            continue;
        }
        if (shared) {
            const double* yl = sampler.lower.y;
            const double* yu = sampler.upper.y;
            // All curves have the same length here, so one test covers both. The formulas below
            // are those of TMapSampler::Value and must stay in step with it, as both branches have
            // to give the same picture.
            const bool single = sampler.lower.n == 1;
            const double fz = sampler.fz;
            for (int col = 0; col < W; ++col) {
                const int a = lowerIndex[static_cast<std::size_t>(col)];
                if (a < 0) {
                    PixelImage::Put(row, col, 0);
                    continue;
                }
                const double f = fraction[static_cast<std::size_t>(col)];
                const double lo = single ? yl[0] : yl[a] + (yl[a + 1] - yl[a]) * f;
                const double hi = single ? yu[0] : yu[a] + (yu[a + 1] - yu[a]) * f;
                PixelImage::Put(row, col, rainbow(static_cast<float>(lo + (hi - lo) * fz)));
            }
            continue;
        }
        // Each row starts at the left again, so the search does too instead of walking back from
        // the last column.
        sampler.lowerX.q = 1;
        sampler.upperX.q = 1;
        for (int col = 0; col < W; ++col) {
            double v = 0;
            const TColor colour = sampler.Value(columns[static_cast<std::size_t>(col)], v)
                                      ? rainbow(static_cast<float>(v))
                                      : 0;
            PixelImage::Put(row, col, colour);
        }
    }
    image.Draw(canvas, g.GraphRect.Left, g.GraphRect.Top);
}

void DrawRadar(const TGraph& g, TCanvas* canvas) {
    const TXYZArray& plotted = g.GetPlottedArray();
    const TRect S = g.ClipRect;
    const int sw = S.Right - S.Left;
    const int sh = S.Bottom - S.Top;
    if (sw <= 0 || sh <= 0 || !plotted.Is3D()) {
        return;
    }
    int size = std::min(sw, sh);
    // An odd size gives the disc a centre pixel: 400 becomes 401 with f = 200, and u and w run
    // from -200 to 200.
    if (size % 2 == 0) {
        ++size;
    }
    const int f = size / 2;
    const TGraphAxisScale& xs = g.XScale;
    // A picture of one pixel has f = 0; the divisor 1 avoids a division by zero.
    const double step = xs.Log ? (xs.LogMax - xs.LogMin) / std::max(f, 1)
                               : (xs.ScaleMax - xs.ScaleMin) / std::max(f, 1);
    const double zMin = g.ZScale.ScaleMin;
    const double zMax = g.ZScale.ScaleMax;
    const TRainbow rainbow(static_cast<float>(g.YScale.ScaleMin),
                           static_cast<float>(g.YScale.ScaleMax), g.ColorOutput);

    PixelImage image(size, size);
    // from above to marks a row with nothing painted yet; the first pixel inside the disc sets
    // from, and each one moves to.
    std::vector<int> from(static_cast<std::size_t>(size), 1);
    std::vector<int> to(static_cast<std::size_t>(size), 0);
    TMapSampler sampler(plotted);
    for (int w = f; w >= -f; --w) {
        const int r = f - w;
        uint8_t* row = image.Row(r);
        for (int u = -f; u <= f; ++u) {
            const double d = std::sqrt(static_cast<double>(u) * u + static_cast<double>(w) * w);
            if (d > f) {
                continue;
            }
            const int col = u + f;
            if (from[static_cast<std::size_t>(r)] > to[static_cast<std::size_t>(r)]) {
                from[static_cast<std::size_t>(r)] = col;
            }
            to[static_cast<std::size_t>(r)] = col;
            // With u before w, 0 is up and angles grow clockwise: right gives 90, left -90. The
            // centre has no direction and takes 0.
            double angle = (u == 0 && w == 0) ? 0.0 : std::atan2(u, w) * 180 / kPi;
            bool inside = true;
            // Whole turns bring the angle into the Z range if any can: with 0 to 350, -90 becomes
            // 270 and is shown, while -5 becomes 355 and lies outside.
            if (angle < zMin) {
                angle += 360 * std::ceil((zMin - angle) / 360);
                inside = angle <= zMax;
            } else if (angle > zMax) {
                angle -= 360 * std::ceil((angle - zMax) / 360);
                inside = angle >= zMin;
            }
            TColor colour = 0;
            double v = 0;
            if (inside) {
                // The distance from the centre is the X value: the centre is the scale's minimum,
                // d = f its maximum.
                const double rho =
                    xs.Log ? std::pow(10.0, xs.LogMin + d * step) : xs.ScaleMin + d * step;
                if (sampler.SetLevel(angle) && sampler.Value(rho, v)) {
                    colour = rainbow(static_cast<float>(v));
                }
            }
            // Black lets the white disc show through.
            PixelImage::Put(row, col, colour == 0 ? clWhite : colour);
        }
    }
    image.DrawRows(canvas, S.Left + (sw - size) / 2, S.Top + (sh - size) / 2, from, to);
}

} // namespace mapreference
