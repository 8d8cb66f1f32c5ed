#include "GraphAxisScale.h"

#include "BasePack/Utils/Utils.h"

#include <algorithm>
#include <cmath>

namespace {

double p10(int n) {
    return std::pow(10.0, n);
}

// trunc(log10 x) for a positive finite x, as an integer; |log10| stays below
// 400 for every finite double.
int TruncLog10(double x) {
    return static_cast<int>(std::trunc(std::log10(x)));
}

// The decade of x: trunc(log10 x) for x >= 1, one lower below 1, so that an
// exact negative power of ten starts one decade lower.
int DecadeOf(double x) {
    const double f = std::log10(x);
    const int g = static_cast<int>(std::trunc(f));
    return f >= 0 ? g : g - 1;
}

// Points that lie within this fraction of a step from an end count as on it:
// multiples of a decimal step are rarely exact in binary.
constexpr double EndTolerance = 1e-9;

} // namespace

void TGraphAxisScale::SetHeader(const TGraphAxisScaleHeader& header) {
    static_cast<TGraphAxisScaleHeader&>(*this) = header;
    AdjustScaleValues();
}

void TGraphAxisScale::AdjustScaleValues(double max, double min, double step) {
    UserMax = max;
    UserMin = min;
    UserStep = step;
    AdjustScaleValues();
}

void TGraphAxisScale::AdjustScaleValues() {
    // No data yet (or a range that is not a range): keep what was computed.
    if (!std::isfinite(DataMax) || !std::isfinite(DataMin))
        return;
    if (NoZeroScale && FComp(DataMax, DataMin)) {
        double d = std::fabs(DataMax * 0.1);
        if (d == 0)
            d = 1;
        // Next to the end of the doubles the range widens by what is left.
        const double room = std::numeric_limits<double>::max() - std::fabs(DataMax);
        if (d > room && room > 0)
            d = room;
        if (std::isfinite(DataMax + d)) {
            DataMax += d;
            DataMin -= std::isfinite(DataMin - d) ? d : 0;
        } else {
            DataMin -= 2 * d;
        }
    }
    if (AutoMax)
        UserMax = DataMax;
    if (AutoMin)
        UserMin = DataMin;
    if (AutoLog)
        Log = LogData;
    if (Log)
        ComputeLogScale(UserMax, UserMin);
    else
        ComputeLinearScale(UserMax, UserMin, UserStep);
}

void TGraphAxisScale::ResetDataRange() {
    DataMax = -std::numeric_limits<double>::infinity();
    DataMin = std::numeric_limits<double>::infinity();
}

void TGraphAxisScale::DataMinMax(const TXYZNumericAxis<double>& axis) {
    bool any = false;
    double lo = 0;
    double hi = 0;
    for (const double v : axis) {
        if (!std::isfinite(v))
            continue;
        if (!any) {
            lo = hi = v;
            any = true;
        } else {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    if (!any)
        return;
    // Written so that a range that is not a number gives way too.
    if (!(DataMax >= hi))
        DataMax = hi;
    if (!(DataMin <= lo))
        DataMin = lo;
}

void TGraphAxisScale::AutoScale(bool on) {
    AutoMax = AutoMin = on;
    AdjustScaleValues();
}

void TGraphAxisScale::ComputeLinearScale(double max, double min, double step) {
    if (!std::isfinite(max) || !std::isfinite(min))
        return;
    double m = std::max(std::fabs(max), std::fabs(min));
    const int exponent = m > 0 ? ((TruncLog10(m) - 1) / 3) * 3 : 0;

    const double range = std::fabs(max - min);
    m = std::min(m, range * 1000);
    if (step > range)
        step = range;

    if (m > 0) {
        const double q = p10(TruncLog10(m) - 3);
        if (q > 0 && std::isfinite(q)) {
            // Rounding outwards must not leave the doubles.
            const auto outward = [](double v) { return std::isfinite(v); };
            if (std::fabs(max / q) < 2147483647.0) {
                const double m2 = std::trunc(max / q + (max > 0 ? 0.999999 : -0.0000001)) * q;
                max = outward(m2) ? m2 : max;
            }
            if (std::fabs(min / q) < 2147483647.0) {
                const double m2 = std::trunc(min / q - (min < 0 ? 0.999999 : -0.0000001)) * q;
                min = outward(m2) ? m2 : min;
            }
            const double s2 = std::trunc(step / q + 0.999999) * q;
            step = outward(s2) ? s2 : step;
        }
    }

    if (AutoStep || !(step > 0)) {
        const double d = std::fabs(max - min);
        if (!std::isfinite(d) || d <= 0) {
            step = 0.2 * d;
        } else {
            const int e = TruncLog10(d);
            const double unit = p10(e);
            const double g = d / unit;
            step = unit * (g > 5 ? 1 : g > 2 ? 0.5 : g > 1 ? 0.2 : 0.1);
        }
    }

    if (Stepped && step > 0 && std::isfinite(step)) {
        if (std::fabs(max / step) < 2147483647.0) {
            const double m2 = std::trunc(max / step + (max > 0 ? 0.999999 : -0.000001)) * step;
            max = std::isfinite(m2) ? m2 : max;
        }
        if (std::fabs(min / step) < 2147483647.0) {
            const double m2 = std::trunc(min / step - (min < 0 ? 0.999999 : -0.000001)) * step;
            min = std::isfinite(m2) ? m2 : min;
        }
    }

    Exponent = exponent;
    ExponentFactor = p10(-exponent);
    // Rounding a small negative end to a whole step truncates to minus zero,
    // which every label would print as "-0": adding zero makes it plain.
    ScaleMax = max + 0.0;
    ScaleMin = min + 0.0;
    Step = step;
}

void TGraphAxisScale::ComputeLogScale(double max, double min) {
    if (!std::isfinite(max) || !std::isfinite(min))
        return;
    if (!(min > 0))
        min = std::fabs(max) * 0.001;
    if (max < min)
        max = min * 1000;
    // Nothing positive to show (or a range beyond the doubles): keep the
    // previous results, as for missing data.
    if (!(min > 0) || !std::isfinite(max))
        return;

    // Lower bound: the largest multiple of the decade step not above min,
    // within one millionth.
    const double h = p10(DecadeOf(min));
    if (!(h > 0) || !std::isfinite(h))
        return;
    double lower;
    if (min <= h) {
        lower = h;
        for (int j = 1; j <= 10 && lower > min; ++j)
            lower = h - j * (h / 10);
    } else {
        int k = 1;
        while (k < 100 && (min - (k + 1) * h) / min > -0.000001)
            ++k;
        lower = k * h;
    }

    // Upper bound: the smallest multiple of the decade step not below max.
    const double r = p10(DecadeOf(max));
    if (!(r > 0) || !std::isfinite(r))
        return;
    double upper = r;
    for (int k = 2; k <= 100 && max > upper; ++k)
        upper = k * r;
    if (max < r) {
        for (int j = 1; j < 10 && r - j * (r / 10) >= max; ++j)
            upper = r - j * (r / 10);
    }
    if (!std::isfinite(upper))
        upper = max;

    ScaleMin = lower;
    LogMin = std::log10(lower);
    ScaleMax = upper;
    LogMax = std::log10(upper);
    LogStep = 1;
}

bool TGraphAxisScale::LinearTicks(std::vector<double>& ticks) const {
    ticks.clear();
    const double step = Step;
    if (!(step > 0) || !std::isfinite(step) || !std::isfinite(ScaleMin) || !std::isfinite(ScaleMax))
        return false;
    const double first = FloatingGrid ? ScaleMin + step : std::trunc(ScaleMin / step) * step;
    const double span = (ScaleMax - first) / step;
    // The ends are no ticks: a span of n + 1 steps holds n of them.
    if (!std::isfinite(span) || span > MaxTickCount + 1)
        return false;
    const double low = ScaleMin + step * EndTolerance;
    const double high = ScaleMax - step * EndTolerance;
    // Each tick is counted from the first rather than summed, so that the
    // error does not grow along the axis.
    for (unsigned int k = 0; k <= MaxTickCount + 1; ++k) {
        double t = first + k * step;
        if (!(t < high))
            break;
        if (std::fabs(t / step) < 0.000001)
            t = 0;
        if (t > low)
            ticks.push_back(t);
    }
    return true;
}

bool TGraphAxisScale::LogTicks(std::vector<double>& lines,
                               std::vector<TDecadeLabel>& labels) const {
    lines.clear();
    labels.clear();
    if (!(LogStep > 0) || !std::isfinite(LogStep) || !(ScaleMin > 0) || !std::isfinite(ScaleMin) ||
        !std::isfinite(ScaleMax))
        return false;
    const double low = ScaleMin * (1 + EndTolerance);
    const double high = ScaleMax * (1 - EndTolerance);
    unsigned int steps = 0;
    double v = ScaleMin;
    while (v < high) {
        // log10 of a power of ten that binary cannot hold exactly may fall
        // just short of the whole number: the decade is the one whose
        // bounds really hold v.
        // The margin is wider than the end tolerance, so that the walk
        // always starts clear of the decade's end and moves on.
        int e = static_cast<int>(std::floor(std::log10(v)));
        if (p10(e + 1) <= v * (1 + 2 * EndTolerance))
            ++e;
        else if (p10(e) > v * (1 + 2 * EndTolerance))
            --e;
        const double base = p10(e);
        const double minor = base * LogStep;
        const double decadeEnd = 10 * base;
        const double start = v;
        double w = start;
        for (unsigned int j = 0;; ++j) {
            if (++steps > MaxTickCount) {
                lines.clear();
                labels.clear();
                return false;
            }
            w = start + j * minor;
            if (w >= decadeEnd * (1 - EndTolerance) || w >= high)
                break;
            if (w > low)
                lines.push_back(w);
        }
        if (decadeEnd < high)
            labels.push_back({decadeEnd, e + 1});
        // A walk that lands on the decade end starts the next decade there
        // exactly, so the next decade's lines are whole multiples again.
        v = std::fabs(w - decadeEnd) <= decadeEnd * EndTolerance ? decadeEnd : w;
    }
    return true;
}

AnsiString TGraphAxisScale::TickLabel(double value) const {
    return AnsiString::Format("%g", value * ExponentFactor);
}

void TGraphAxisScale::LogEndLabel(double value, double logValue, double& mantissa, int& exponent) {
    if (!std::isfinite(value) || !std::isfinite(logValue)) {
        mantissa = value;
        exponent = 0;
        return;
    }
    double e = logValue >= 0 ? std::trunc(logValue) : std::trunc(logValue - 0.99995);
    // A stored log value far outside the doubles' range cannot be meant.
    e = std::clamp(e, -400.0, 400.0);
    exponent = static_cast<int>(e);
    mantissa = value / p10(exponent);
}
