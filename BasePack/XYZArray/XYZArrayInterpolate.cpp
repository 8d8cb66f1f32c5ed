// Reading measurement data between its samples: the interval search on an X
// axis, the linear, logarithmic and complex formulas between two samples, and
// the values of axes, sub-arrays and whole trees at an X value.
//
// Arrays come from files, so nothing here trusts the data: a pair of samples
// without a width, a logarithm of a value at or below 0 and a complex zero
// are recognised before the arithmetic and answered with a result code (or
// the upper sample for the geometric complex blend) instead of producing
// infinities, and no position outside an axis is ever read.

#include "XYZArray.h"
#include "XYZArrayForms.h"

#include "BasePack/Utils/Utils.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cmath>

namespace {

// A list axis holds codes (polarisation, data-set type...), not measurements:
// nothing lies between two of its values.
bool IsListAxis(const TAxisInfo& axis) {
    return axis.GetDataType() >= 0x8000;
}

// A single sample is matched with tolerance, because x may come from another
// axis and differ in its last digits. Values that are not finite have no
// tolerance: they match only themselves.
bool MatchesSample(double x, double sample) {
    if (x == sample)
        return true;
    return std::isfinite(x) && std::isfinite(sample) && DComp(x, sample);
}

// Whether the formulas may be used between the samples xLo and xHi for x:
// XYZIR_Inside when they may. At the lower sample itself nothing is divided
// and no logarithm taken.
int CheckPair(double xLo, double xHi, double x, TXYZFillType fill) {
    if (x == xLo)
        return XYZIR_Inside;
    if (fill == FT_Logarithmic) {
        if (!(x > 0) || !(xLo > 0) || !(xHi > 0))
            return XYZIR_AxisTypeMismatch;
        if (std::log10(xHi) - std::log10(xLo) == 0)
            return XYZIR_TooFewPoints;
        return XYZIR_Inside;
    }
    if (xHi - xLo == 0)
        return XYZIR_TooFewPoints;
    return XYZIR_Inside;
}

bool IsFinite(std::complex<double> c) {
    return std::isfinite(c.real()) && std::isfinite(c.imag());
}

// The principal power of a complex base other than zero and a real exponent.
std::complex<double> Power(std::complex<double> base, double exponent) {
    const double magnitude = std::pow(std::abs(base), exponent);
    const double angle = std::arg(base) * exponent;
    return {magnitude * std::cos(angle), magnitude * std::sin(angle)};
}

// upper^t / lower^(t - 1), that is lower^(1 - t) * upper^t. False where the
// powers cannot be formed: a zero sample (its power with a negative exponent
// divides by zero), a value that is not finite, or a result out of range.
bool GeometricBlend(std::complex<double> lower, std::complex<double> upper, double t,
                    std::complex<double>& result) {
    if (!std::isfinite(t) || !IsFinite(lower) || !IsFinite(upper))
        return false;
    if (lower == std::complex<double>() || upper == std::complex<double>())
        return false;
    const std::complex<double> numerator = Power(upper, t);
    const std::complex<double> denominator = Power(lower, t - 1);
    if (!IsFinite(numerator) || !IsFinite(denominator) || denominator == std::complex<double>())
        return false;
    const std::complex<double> blend = numerator / denominator;
    if (!IsFinite(blend))
        return false;
    result = blend;
    return true;
}

// Both operands may share bodies with the target, or be part of it: the
// source is held by a copy before the target is unshared.
void BlendLinear(TXYZNumericAxis<double>& target, const TXYZNumericAxis<double>& source,
                 unsigned int n, double t) {
    const unsigned int m = std::min({n, target.size(), source.size()});
    if (m == 0)
        return;
    double* v = target.begin();
    for (unsigned int k = 0; k < m; ++k)
        v[k] = v[k] + (source[k] - v[k]) * t;
}

} // namespace

// ---------------------------------------------------------------------------
// Result codes

const char* GetXYZIRErrorMessage(int code) {
    switch (code) {
    case XYZIR_PointCountMismatch:
        return "Unable to interpolate due to mismatched number of points across array dimensions.";
    case XYZIR_TooFewPoints:
        return "Unable to interpolate due to an insufficient number of points in the array.";
    case XYZIR_AxisTypeMismatch:
        return "Unable to interpolate due to mismatched array axis types.";
    case XYZIR_NotInList:
        return "Item not found in X axis list.";
    default:
        return "Unable to perform interpolation.";
    }
}

// ---------------------------------------------------------------------------
// Interval search and the formulas between two samples

int FindInterpolationIndex(const double* x, const TXYZAxis<double>& xAxis, unsigned int* index) {
    const unsigned int n = xAxis.size();
    const double value = *x;
    if (n == 0)
        return XYZIR_TooFewPoints;

    if (IsListAxis(xAxis)) {
        for (unsigned int k = 0; k < n; ++k) {
            if (xAxis[k] == value) {
                *index = k;
                return XYZIR_Inside;
            }
        }
        *index = n;
        return XYZIR_NotInList;
    }

    // The direction comes from the end values alone; the values between them
    // are taken to follow it. Every branch below stops inside the axis: when
    // no second distinct value exists (all values equal, or x not a number)
    // there is no pair, and the search says so.
    const bool decreasing = xAxis[n - 1] < xAxis[0];
    const bool beforeStart = decreasing ? value > xAxis[0] : value < xAxis[0];
    const bool afterEnd = decreasing ? value < xAxis[n - 1] : value > xAxis[n - 1];

    if (beforeStart) {
        // The first two distinct values at the start.
        for (unsigned int k = 1; k < n; ++k) {
            if (xAxis[k] != xAxis[0]) {
                *index = k;
                return XYZIR_Outside;
            }
        }
        return XYZIR_TooFewPoints;
    }
    if (afterEnd) {
        // The last two distinct values at the end.
        unsigned int hi = n - 1;
        while (hi > 0 && xAxis[hi] == xAxis[hi - 1])
            --hi;
        if (hi == 0)
            return XYZIR_TooFewPoints;
        *index = hi;
        return XYZIR_Outside;
    }
    for (unsigned int k = 1; k < n; ++k) {
        if (decreasing ? xAxis[k] <= value : xAxis[k] >= value) {
            *index = k;
            return XYZIR_Inside;
        }
    }
    return XYZIR_TooFewPoints;
}

double InterpolateLinear(double xLo, double xHi, const double* yLo, const double* yHi, double x) {
    if (x == xLo)
        return *yLo;
    return *yLo + ((*yHi - *yLo) * (x - xLo)) / (xHi - xLo);
}

double InterpolateLog(double xLo, double xHi, const double* yLo, const double* yHi, double x) {
    if (x == xLo)
        return *yLo;
    const double l = std::log10(x);
    const double l0 = std::log10(xLo);
    const double l1 = std::log10(xHi);
    return *yLo + ((*yHi - *yLo) * (l - l0)) / (l1 - l0);
}

std::complex<double> InterpolateCmplxLog(double xLo, double xHi, const std::complex<double>* cLo,
                                         const std::complex<double>* cHi, double x) {
    if (x == xLo)
        return *cLo;
    const double l = std::log10(x);
    const double l0 = std::log10(xLo);
    const double l1 = std::log10(xHi);
    return *cLo +
           ((*cHi - *cLo) * std::complex<double>(l - l0, 0)) / std::complex<double>(l1 - l0, 0);
}

std::complex<double> InterpolateCmplxGeometric(const double* xLo, const double* xHi,
                                               const std::complex<double>* cLo,
                                               const std::complex<double>* cHi, const double* x) {
    if (*x == *xLo)
        return *cLo;
    std::complex<double> upper = *cHi;
    std::complex<double> lower = *cLo;
    // The principal power has its cut on the negative real axis: a pair on
    // both sides of it is blended in the mirror image, where the phase does
    // not jump, and mirrored back.
    const bool mirrored =
        lower.real() < 0 && upper.real() != 0 &&
        ((upper.imag() < 0 && lower.imag() > 0) || (upper.imag() > 0 && lower.imag() < 0));
    if (mirrored) {
        upper = {-upper.real(), upper.imag()};
        lower = {-lower.real(), lower.imag()};
    }
    const double t = (*x - *xLo) / (*xHi - *xLo);
    std::complex<double> result;
    if (!GeometricBlend(lower, upper, t, result))
        return *cHi;
    if (mirrored)
        result = {-result.real(), result.imag()};
    return result;
}

// ---------------------------------------------------------------------------
// Successive searches on one axis

XYZInterpolation::TIntervalSearch::TIntervalSearch(const TXYZAxis<double>& xAxis) : axis_(xAxis) {
    const unsigned int n = xAxis.size();
    if (n < 2 || IsListAxis(xAxis))
        return;
    const double* v = xAxis.begin();
    decreasing_ = v[n - 1] < v[0];
    // A NaN fails both comparisons, so an axis holding one is not monotone.
    for (unsigned int k = 1; k < n; ++k)
        if (!(decreasing_ ? v[k] <= v[k - 1] : v[k] >= v[k - 1]))
            return;
    monotone_ = true;
}

int XYZInterpolation::TIntervalSearch::Find(double x, unsigned int* index) {
    if (!monotone_ || std::isnan(x))
        return FindInterpolationIndex(&x, axis_, index);
    const double* v = axis_.begin();
    const unsigned int n = axis_.size();
    const bool decreasing = decreasing_;
    if (decreasing ? x > v[0] || x < v[n - 1] : x < v[0] || x > v[n - 1])
        return FindInterpolationIndex(&x, axis_, index); // outside: no walk
    // The scan's answer is the first k from 1 on whose value reaches x; on a
    // monotone axis it never lies before the answer for a smaller x.
    auto reaches = [&](unsigned int k) { return decreasing ? v[k] <= x : v[k] >= x; };
    unsigned int k = 1;
    if (hasLast_ && (decreasing ? x <= last_ : x >= last_)) {
        k = hi_;
        while (!reaches(k))
            ++k;
    } else {
        unsigned int lo = 1;
        unsigned int hi = n - 1; // reaches(n - 1) holds inside the range
        while (lo < hi) {
            const unsigned int mid = lo + (hi - lo) / 2;
            if (reaches(mid))
                hi = mid;
            else
                lo = mid + 1;
        }
        k = lo;
    }
    hasLast_ = true;
    last_ = x;
    hi_ = k;
    *index = k;
    return XYZIR_Inside;
}

// ---------------------------------------------------------------------------
// Values of an axis at x

namespace {

// The geometric blend of one pair of samples for successive x: the
// magnitudes and phases of the pair are taken once, the powers for each x.
class TGeometricPair {
public:
    std::complex<double> At(const double* xLo, const double* xHi, const std::complex<double>* cLo,
                            const std::complex<double>* cHi, const double* x) {
        if (*x == *xLo)
            return *cLo;
        if (!(valid_ && lo_ == cLo && hi_ == cHi))
            Take(cLo, cHi);
        if (!usable_)
            return *cHi;
        const double t = (*x - *xLo) / (*xHi - *xLo);
        if (!std::isfinite(t))
            return *cHi;
        const std::complex<double> numerator = Power(upperAbs_, upperArg_, t);
        const std::complex<double> denominator = Power(lowerAbs_, lowerArg_, t - 1);
        if (!IsFinite(numerator) || !IsFinite(denominator) || denominator == std::complex<double>())
            return *cHi;
        std::complex<double> result = numerator / denominator;
        if (!IsFinite(result))
            return *cHi;
        if (mirrored_)
            result = {-result.real(), result.imag()};
        return result;
    }

private:
    // As Power of a complex base, from its magnitude and phase.
    static std::complex<double> Power(double magnitude, double angle, double exponent) {
        const double m = std::pow(magnitude, exponent);
        const double a = angle * exponent;
        return {m * std::cos(a), m * std::sin(a)};
    }
    // The pair is known by where its samples lie: the values do not change
    // while one axis is resampled.
    void Take(const std::complex<double>* cLo, const std::complex<double>* cHi) {
        valid_ = true;
        lo_ = cLo;
        hi_ = cHi;
        std::complex<double> lower = *cLo;
        std::complex<double> upper = *cHi;
        // As InterpolateCmplxGeometric: a pair across the cut of the
        // principal power is blended in its mirror image.
        mirrored_ =
            lower.real() < 0 && upper.real() != 0 &&
            ((upper.imag() < 0 && lower.imag() > 0) || (upper.imag() > 0 && lower.imag() < 0));
        if (mirrored_) {
            upper = {-upper.real(), upper.imag()};
            lower = {-lower.real(), lower.imag()};
        }
        usable_ = IsFinite(lower) && IsFinite(upper) && lower != std::complex<double>() &&
                  upper != std::complex<double>();
        upperAbs_ = std::abs(upper);
        upperArg_ = std::arg(upper);
        lowerAbs_ = std::abs(lower);
        lowerArg_ = std::arg(lower);
    }

    bool valid_ = false;
    bool usable_ = false;
    bool mirrored_ = false;
    const std::complex<double>* lo_ = nullptr;
    const std::complex<double>* hi_ = nullptr;
    double upperAbs_ = 0, upperArg_ = 0, lowerAbs_ = 0, lowerArg_ = 0;
};

// The formula between two samples for the value type.
struct TRealFormulas {
    double Linear(const double* xLo, const double* xHi, const double* lo, const double* hi,
                  const double* x) {
        return InterpolateLinear(*xLo, *xHi, lo, hi, *x);
    }
    double Log(double xLo, double xHi, const double* lo, const double* hi, double x) {
        return InterpolateLog(xLo, xHi, lo, hi, x);
    }
};
struct TComplexFormulas {
    std::complex<double> Linear(const double* xLo, const double* xHi,
                                const std::complex<double>* lo, const std::complex<double>* hi,
                                const double* x) {
        return pair.At(xLo, xHi, lo, hi, x);
    }
    std::complex<double> Log(double xLo, double xHi, const std::complex<double>* lo,
                             const std::complex<double>* hi, double x) {
        return InterpolateCmplxLog(xLo, xHi, lo, hi, x);
    }
    TGeometricPair pair;
};

// The value of `values` at x, value i belonging to X value i of xAxis; one
// algorithm for real and complex values, the formulas apart.
template <class T, class Formulas>
int AxisValueOf(const TXYZNumericAxis<T>& values, double x, const TXYZAxis<double>& xAxis, T& out,
                TXYZFillType fill, XYZInterpolation::TIntervalSearch& search, Formulas& formulas) {
    const unsigned int n = values.size();
    if (n != xAxis.size())
        return XYZIR_PointCountMismatch;
    if (n < 2) {
        if (n == 1 && MatchesSample(x, xAxis[0])) {
            out = values[0];
            return XYZIR_Inside;
        }
        return XYZIR_TooFewPoints;
    }
    unsigned int hi = 0;
    const int code = search.Find(x, &hi);
    if (code >= 2)
        return code;
    // A list value is taken as it stands: no blend, and position 0 has no
    // lower neighbour anyway.
    if (IsListAxis(xAxis)) {
        out = values[hi];
        return code;
    }
    const unsigned int lo = hi - 1;
    const int pair = CheckPair(xAxis[lo], xAxis[hi], x, fill);
    if (pair != XYZIR_Inside)
        return pair;
    if (fill == FT_Logarithmic)
        out = formulas.Log(xAxis[lo], xAxis[hi], &values[lo], &values[hi], x);
    else
        out = formulas.Linear(&xAxis[lo], &xAxis[hi], &values[lo], &values[hi], &x);
    return code;
}

// Every target in turn, into out: the first code of 2 or more, else 1 when
// anything was extrapolated.
template <class T, class Formulas>
int Resample(const TXYZNumericAxis<T>& values, const TXYZAxis<double>& xAxis,
             const TXYZAxis<double>& targets, TXYZFillType fill, TXYZNumericAxis<T>& out,
             XYZInterpolation::TIntervalSearch& search, Formulas& formulas) {
    const unsigned int m = targets.size();
    int code = XYZIR_Inside;
    out.reserve(m);
    for (unsigned int k = 0; k < m; ++k) {
        T value{};
        const int r = AxisValueOf(values, targets[k], xAxis, value, fill, search, formulas);
        if (r >= 2)
            return r;
        if (r == XYZIR_Outside)
            code = XYZIR_Outside;
        out.push_back(value);
    }
    return code;
}

} // namespace

int XYZInterpolation::AxisValue(const TXYZAxis<double>& values, double x,
                                const TXYZAxis<double>& xAxis, double& y, TXYZFillType fill) {
    TIntervalSearch search(xAxis);
    TRealFormulas formulas;
    return AxisValueOf(static_cast<const TXYZNumericAxis<double>&>(values), x, xAxis, y, fill,
                       search, formulas);
}

int XYZInterpolation::AxisValueCmplx(const TXYZAxis<std::complex<double>>& values, double x,
                                     const TXYZAxis<double>& xAxis, std::complex<double>& c,
                                     TXYZFillType fill) {
    TIntervalSearch search(xAxis);
    TComplexFormulas formulas;
    return AxisValueOf(static_cast<const TXYZNumericAxis<std::complex<double>>&>(values), x, xAxis,
                       c, fill, search, formulas);
}

int XYZInterpolation::ResampleValues(const TXYZNumericAxis<double>& values,
                                     const TXYZAxis<double>& xAxis, const TXYZAxis<double>& targets,
                                     TXYZFillType fill, TXYZNumericAxis<double>& out) {
    TIntervalSearch search(xAxis);
    TRealFormulas formulas;
    return Resample(values, xAxis, targets, fill, out, search, formulas);
}

int XYZInterpolation::ResampleValues(const TXYZNumericAxis<std::complex<double>>& values,
                                     const TXYZAxis<double>& xAxis, const TXYZAxis<double>& targets,
                                     TXYZFillType fill,
                                     TXYZNumericAxis<std::complex<double>>& out) {
    TIntervalSearch search(xAxis);
    TComplexFormulas formulas;
    return Resample(values, xAxis, targets, fill, out, search, formulas);
}

// ---------------------------------------------------------------------------
// Nodes and trees at x

int TXYZArray::Interpolate(double x, double& y, TXYZFillType fill) const {
    if (!HasXAxis() || !HasYAxis())
        return XYZIR_AxisTypeMismatch;
    return Y.Interpolate(x, X, y, fill);
}

int TXYZArray::Interpolate(double x, TXYZArray& result, TXYZFillType fill) const {
    if (!HasXAxis() || !HasZAxis())
        return XYZIR_AxisTypeMismatch;
    const unsigned int n = X.size();
    if (Z.size() != n)
        return XYZIR_PointCountMismatch;
    if (n < 2) {
        if (n == 1 && X[0] == x) {
            result = Z[0];
            return XYZIR_Inside;
        }
        return XYZIR_TooFewPoints;
    }
    unsigned int hi = 0;
    const int code = FindInterpolationIndex(&x, X, &hi);
    if (code >= 2)
        return code;
    // Also every match on a list axis, position 0 included.
    if (X[hi] == x) {
        result = Z[hi];
        return code;
    }
    const unsigned int lo = hi - 1;
    if (!Z[hi].MatchesDimensionalityOf(Z[lo]))
        return XYZIR_PointCountMismatch;
    TXYZArray blend(Z[lo]);
    if (X[lo] != x) {
        const int pair = CheckPair(X[lo], X[hi], x, fill);
        if (pair != XYZIR_Inside)
            return pair;
        blend.ScaleArray(GetInterpolationSlope(x, hi, lo, fill), Z[hi]);
    }
    result = blend;
    return code;
}

int TXYZArray::Interpolate(const double* x, double& y, TXYZFillType fill) const {
    if (HasXAxis() && HasZAxis()) {
        const unsigned int n = X.size();
        if (Z.size() != n)
            return XYZIR_PointCountMismatch;
        if (n < 2) {
            if (n == 1 && X[0] == x[0])
                return Z[0].Interpolate(x + 1, y, fill);
            return XYZIR_TooFewPoints;
        }
        unsigned int hi = 0;
        int code = FindInterpolationIndex(x, X, &hi);
        if (code >= 2)
            return code;
        if (IsListAxis(X)) {
            double value = 0.0;
            const int r = Z[hi].Interpolate(x + 1, value, fill);
            if (r >= 2)
                return r;
            y = value;
            return r == XYZIR_Outside ? XYZIR_Outside : code;
        }
        const unsigned int lo = hi - 1;
        // y is written only once the whole value is known.
        double lower = 0.0;
        int r = Z[lo].Interpolate(x + 1, lower, fill);
        if (r >= 2)
            return r;
        if (r == XYZIR_Outside)
            code = XYZIR_Outside;
        if (X[lo] == x[0]) {
            y = lower;
            return code;
        }
        double upper = 0.0;
        r = Z[hi].Interpolate(x + 1, upper, fill);
        if (r >= 2)
            return r;
        if (r == XYZIR_Outside)
            code = XYZIR_Outside;
        const int pair = CheckPair(X[lo], X[hi], x[0], fill);
        if (pair != XYZIR_Inside)
            return pair;
        y = lower + (upper - lower) * GetInterpolationSlope(x[0], hi, lo, fill);
        return code;
    }
    if (HasXAxis() && HasYAxis())
        return Y.Interpolate(x[0], X, y, fill);
    return XYZIR_AxisTypeMismatch;
}

double TXYZArray::GetInterpolationSlope(double x, unsigned int hi, unsigned int lo,
                                        TXYZFillType fill) const {
    if (hi >= X.size() || lo >= X.size())
        throw EInvalidOp("Invalid floating point operation");
    const double xLo = X[lo];
    const double xHi = X[hi];
    if (fill == FT_Logarithmic) {
        if (!(x > 0) || !(xLo > 0) || !(xHi > 0))
            throw EInvalidOp("Invalid floating point operation");
        const double l = std::log10(x);
        const double l0 = std::log10(xLo);
        const double l1 = std::log10(xHi);
        if (l1 - l0 == 0)
            throw EZeroDivide("Floating point division by zero");
        return (l - l0) / (l1 - l0);
    }
    if (xHi - xLo == 0)
        throw EZeroDivide("Floating point division by zero");
    return (x - xLo) / (xHi - xLo);
}

void TXYZArray::ScaleArray(double t, const TXYZArray& other) {
    // other may be part of this tree or share bodies with it.
    const TXYZArray source(other);
    const unsigned int n = size();
    if (HasXAxis())
        BlendLinear(X, source.X, n, t);
    if (HasYAxis())
        BlendLinear(Y, source.Y, n, t);
    if (HasZAxis()) {
        const unsigned int m = std::min({n, Z.size(), source.Z.size()});
        for (unsigned int k = 0; k < m; ++k)
            Z[k].ScaleArray(t, source.Z[k]);
    }
    if (HasCAxis()) {
        const unsigned int m = std::min({n, C.size(), source.C.size()});
        for (unsigned int k = 0; k < m; ++k) {
            std::complex<double> blend;
            // Where no power can be formed the other array's value is taken,
            // as the geometric blend between two samples does.
            C[k] = GeometricBlend(C[k], source.C[k], t, blend) ? blend : source.C[k];
        }
    }
}
