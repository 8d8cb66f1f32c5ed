// Operations over the values of a whole tree, the extrema of a level's
// children, trapezoidal integration of one curve and the search for an X
// value with the cursor that all arrays share.

#include "XYZArray.h"

#include <cmath>
#include <limits>
#include <utility>

uint32_t TXYZArray::NextSearchIndex = 0;

namespace {

// A node before its children, the children through the writing access of
// the Z axis, so a shared list of children is unshared before one changes.
template <class Op> void ForEachNode(TXYZArray& node, const Op& op) {
    op(node);
    if (!node.HasZAxis())
        return;
    const unsigned int n = std::min(node.size(), node.Z.size());
    for (unsigned int k = 0; k < n; ++k)
        ForEachNode(node.Z[k], op);
}

template <class Op> void ForEachY(TXYZArray& node, const Op& op) {
    ForEachNode(node, [&op](TXYZArray& a) {
        if (a.HasYAxis())
            op(a.Y);
    });
}

template <class Op> void ForEachC(TXYZArray& node, const Op& op) {
    ForEachNode(node, [&op](TXYZArray& a) {
        if (a.HasCAxis())
            op(a.C);
    });
}

// The extrema over the children's own values on one axis. A child without
// values has no extrema and is passed over.
template <class AxisOf>
void ChildrenMinMax(const TXYZArray& node, double& min, double& max, AxisOf axisOf) {
    min = std::numeric_limits<double>::infinity();
    max = -std::numeric_limits<double>::infinity();
    if (!node.HasZAxis())
        return;
    const unsigned int n = node.Z.size();
    for (unsigned int k = 0; k < n; ++k) {
        const TXYZAxis<double>& axis = axisOf(node.Z[k]);
        if (axis.empty())
            continue;
        double cmin = 0.0;
        double cmax = 0.0;
        axis.MinMax(cmin, cmax);
        if (!(max >= cmax))
            max = cmax;
        if (min > cmin)
            min = cmin;
    }
}

constexpr double kDegreesToRadians = 0.017453292519943295;

// The weight of a value at angle x: |sin| of a theta angle unless the caller
// asked for the plain integral, 1 for any other curve.
struct TWeight {
    bool theta = false;
    double factor = 1.0;

    TWeight(const TAxisInfo& xInfo, bool plain) {
        theta = !plain && xInfo.GetDataType() == DT_ThetaAngle;
        factor = xInfo.GetUnitType() == UT_Radian ? 1.0 : kDegreesToRadians;
    }
    double operator()(double x) const { return theta ? std::fabs(std::sin(factor * x)) : 1.0; }
};

// The trapezoidal integral over X of one value axis, real or complex; `mean`
// takes the mean of two weighted values in the arithmetic of the type.
template <class T, class Mean>
int Trapezoidal(const TXYZArray& node, bool hasValues, const TXYZNumericAxis<T>& values, bool plain,
                T& result, Mean mean) {
    result = T();
    if (!node.HasXAxis() || !hasValues)
        return XYZIR_AxisTypeMismatch;
    const unsigned int n = node.size();
    if (n < 2)
        return XYZIR_TooFewPoints;
    if (values.size() != n)
        return XYZIR_PointCountMismatch;
    const TXYZNumericAxis<double>& x = node.X;
    const TWeight w(x, plain);
    T sum = T();
    unsigned int previous = 0;
    for (unsigned int i = 0; i < n; ++i) {
        const T half = mean(values[previous] * w(x[previous]), values[i] * w(x[i]));
        const double width = x[i] - x[previous];
        sum += half * width;
        previous = i;
    }
    result = sum;
    return XYZIR_Inside;
}

} // namespace

// ---------------------------------------------------------------------------
// Whole-tree arithmetic

void TXYZArray::AddToAllY(double s) {
    ForEachY(*this, [s](TXYZNumericAxis<double>& y) { y += s; });
}

void TXYZArray::SubtractFromAllY(double s) {
    ForEachY(*this, [s](TXYZNumericAxis<double>& y) { y -= s; });
}

void TXYZArray::MultiplyAllYBy(double s) {
    ForEachY(*this, [s](TXYZNumericAxis<double>& y) { y *= s; });
}

void TXYZArray::DivideAllYBy(double s) {
    ForEachY(*this, [s](TXYZNumericAxis<double>& y) { y /= s; });
}

// The operand may be one of this tree's own Y axes: a copy holds its values
// as they were, whichever node is changed first.
void TXYZArray::AddToAllY(const TXYZNumericAxis<double>& a) {
    const TXYZNumericAxis<double> operand(a);
    ForEachY(*this, [&operand](TXYZNumericAxis<double>& y) { y += operand; });
}

void TXYZArray::SubtractFromAllY(const TXYZNumericAxis<double>& a) {
    const TXYZNumericAxis<double> operand(a);
    ForEachY(*this, [&operand](TXYZNumericAxis<double>& y) { y -= operand; });
}

void TXYZArray::MultiplyAllYBy(const TXYZNumericAxis<double>& a) {
    const TXYZNumericAxis<double> operand(a);
    ForEachY(*this, [&operand](TXYZNumericAxis<double>& y) { y *= operand; });
}

void TXYZArray::DivideAllYBy(const TXYZNumericAxis<double>& a) {
    const TXYZNumericAxis<double> operand(a);
    ForEachY(*this, [&operand](TXYZNumericAxis<double>& y) { y /= operand; });
}

void TXYZArray::MultiplyAllYBy(std::complex<double> s) {
    ForEachC(*this, [s](TXYZNumericAxis<std::complex<double>>& c) { c *= s; });
}

void TXYZArray::SetAllY(double s) {
    ForEachY(*this, [s](TXYZNumericAxis<double>& y) { y = s; });
}

void TXYZArray::SetAllC(std::complex<double> s) {
    ForEachC(*this, [s](TXYZNumericAxis<std::complex<double>>& c) { c = s; });
}

void TXYZArray::InvertAllY() {
    ForEachY(*this, [](TXYZNumericAxis<double>& y) { y.Invert(); });
}

void TXYZArray::NegateAllY() {
    ForEachY(*this, [](TXYZNumericAxis<double>& y) { y.Negate(); });
}

void TXYZArray::AbsoluteValueAllY() {
    ForEachY(*this, [](TXYZNumericAxis<double>& y) {
        for (double& v : y)
            v = std::fabs(v);
    });
}

void TXYZArray::SetAllYAxisInfo(TKZDataType dataType, TKZUnitType unitType,
                                TKZUnitMultiplier multiplier, long flags, AnsiString format) {
    const int32_t axisFlags = static_cast<int32_t>(flags);
    ForEachY(*this, [&](TXYZNumericAxis<double>& y) {
        y.SetAxisInfo(dataType, unitType, multiplier, axisFlags, format);
    });
}

void TXYZArray::SetAllYAxisFormat(AnsiString format) {
    ForEachY(*this, [&format](TXYZNumericAxis<double>& y) { y.SetFormat(format); });
}

// ---------------------------------------------------------------------------
// Extrema

void TXYZArray::ZXMinMax(double& min, double& max) const {
    ChildrenMinMax(*this, min, max,
                   [](const TXYZArray& child) -> const TXYZAxis<double>& { return child.X; });
}

void TXYZArray::ZYMinMax(double& min, double& max) const {
    ChildrenMinMax(*this, min, max,
                   [](const TXYZArray& child) -> const TXYZAxis<double>& { return child.Y; });
}

// ---------------------------------------------------------------------------
// Integration

int TXYZArray::IntegrateTrapezoidal(double& result, bool plain) const {
    return Trapezoidal(*this, HasYAxis(), Y, plain, result,
                       [](double a, double b) { return (a + b) * 0.5; });
}

int TXYZArray::IntegrateTrapezoidal(std::complex<double>& result, bool plain) const {
    return Trapezoidal(*this, HasCAxis(), C, plain, result,
                       [](std::complex<double> a, std::complex<double> b) {
                           return (a + b) / std::complex<double>(2.0, 0.0);
                       });
}

int TXYZArray::IntegrateRangeTrapezoidal(double x1, double x2, double& result, bool plain) const {
    result = 0.0;
    if (!HasXAxis() || !HasYAxis())
        return XYZIR_AxisTypeMismatch;
    const unsigned int n = size();
    if (n < 2)
        return XYZIR_TooFewPoints;
    if (Y.size() != n)
        return XYZIR_PointCountMismatch;
    // The values of a list axis are codes: there is no interval to integrate
    // over, and a match could be at position 0 with no sample before it.
    if (X.GetDataType() >= 0x8000)
        return XYZIR_AxisTypeMismatch;
    unsigned int h1 = 0;
    unsigned int h2 = 0;
    int code = FindInterpolationIndex(&x1, X, &h1);
    if (code >= 2)
        return code;
    const int code2 = FindInterpolationIndex(&x2, X, &h2);
    if (code2 >= 2)
        return code2;
    if (code2 == XYZIR_Outside)
        code = XYZIR_Outside;

    const TWeight w(X, plain);
    double y1 = InterpolateLinear(X[h1 - 1], X[h1], &Y[h1 - 1], &Y[h1], x1);
    double y2 = InterpolateLinear(X[h2 - 1], X[h2], &Y[h2 - 1], &Y[h2], x2);
    y1 *= w(x1);
    y2 *= w(x2);

    double sum = 0.0;
    double previousX = x1;
    double previousValue = y1;
    for (unsigned int i = h1; i < h2; ++i) {
        const double value = Y[i] * w(X[i]);
        sum += ((previousValue + value) * 0.5) * (X[i] - previousX);
        previousX = X[i];
        previousValue = value;
    }
    sum += ((previousValue + y2) * 0.5) * (x2 - previousX);
    result = sum;
    return code;
}

// ---------------------------------------------------------------------------
// Search

int TXYZArray::GetIndexOf(double x) const {
    if (!HasXAxis())
        return -1;
    const unsigned int n = X.size();
    for (unsigned int k = 0; k < n; ++k) {
        if (X[k] == x) {
            NextSearchIndex = k + 1;
            return static_cast<int>(k);
        }
    }
    return -1;
}

int TXYZArray::GetNextIndexOf(double x) const {
    if (!HasXAxis())
        return -1;
    const unsigned int n = X.size();
    for (unsigned int k = NextSearchIndex; k < n; ++k) {
        if (X[k] == x) {
            NextSearchIndex = k + 1;
            return static_cast<int>(k);
        }
    }
    return -1;
}
