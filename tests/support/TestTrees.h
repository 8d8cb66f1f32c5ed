#pragma once
// Small trees and axes that the test programs of the data model and what
// uses it share (header only, for programs that link the XYZArray library).

#include "BasePack/XYZArray/XYZArray.h"
#include "tests/support/CommonTest.h"

#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace xyztest {

inline std::vector<double> Values(const TXYZAxis<double>& axis) {
    return std::vector<double>(axis.begin(), axis.end());
}

inline std::vector<double> Xs(const TXYZArray& a) {
    return Values(a.X);
}

inline std::vector<double> Ys(const TXYZArray& a) {
    return Values(a.Y);
}

// n values: first, first + step, first + 2 step...
inline std::vector<double> Steps(double first, double step, std::size_t n) {
    std::vector<double> values;
    for (std::size_t i = 0; i < n; ++i)
        values.push_back(first + step * static_cast<double>(i));
    return values;
}

// An axis description as SetAxisInfo sets it; the format stays "%g".
struct TDescription {
    TKZDataType type = DT_None;
    TKZUnitType unit = UT_Default;
    TKZUnitMultiplier multiplier = UM_None;
    int32_t flags = 0;
};

inline void Describe(TAxisInfo& axis, const TDescription& d) {
    axis.SetAxisInfo(d.type, d.unit, d.multiplier, d.flags);
}

inline constexpr TDescription kMegahertz{DT_Frequency, UT_Hertz, UM_Mega, 0};
inline constexpr TDescription kGigahertz{DT_Frequency, UT_Hertz, UM_Giga, 0};
inline constexpr TDescription kGainInDecibels{DT_Gain, UT_Default, UM_None, AF_Decibel};

// An angle or other quantity in degrees.
inline constexpr TDescription Degrees(TKZDataType type) {
    return {type, UT_Degree, UM_None, 0};
}

// Nodes whose axes carry a data type: X of the given type, Y of DT_Gain.
namespace typed {

inline TXYZNumericAxis<double> Axis(const std::vector<double>& values,
                                    TKZDataType type = DT_Frequency) {
    TXYZNumericAxis<double> axis;
    axis.SetDataType(type);
    for (double v : values)
        axis.push_back(v);
    return axis;
}

inline TXYZArray Curve(const std::vector<double>& xs, const std::vector<double>& ys,
                       TKZDataType type = DT_Frequency) {
    TXYZArray curve(XYZ_X_AXIS | XYZ_Y_AXIS);
    curve.X = Axis(xs, type);
    curve.Y = Axis(ys, DT_Gain);
    return curve;
}

// A level of children at the given X values.
inline TXYZArray Level(const std::vector<double>& xs, const std::vector<TXYZArray>& children,
                       TKZDataType type = DT_ThetaAngle) {
    TXYZArray level(XYZ_X_AXIS | XYZ_Z_AXIS);
    level.X = Axis(xs, type);
    for (const TXYZArray& child : children)
        level.Z.push_back(child);
    return level;
}

// A complex curve (type 9): X of the given type, the values on C.
inline TXYZArray ComplexCurve(const std::vector<double>& xs,
                              const std::vector<std::complex<double>>& cs,
                              TKZDataType type = DT_Frequency) {
    TXYZArray curve(XYZ_X_AXIS | XYZ_C_AXIS);
    curve.X = Axis(xs, type);
    for (const std::complex<double>& c : cs)
        curve.C.push_back(c);
    return curve;
}

} // namespace typed

// Nodes built point by point with push_back, as a reader builds them; the
// axes keep the default description.
namespace pushed {

inline TXYZArray Curve(const std::vector<double>& xs, const std::vector<double>& ys) {
    TXYZArray curve;
    for (std::size_t i = 0; i < xs.size(); ++i)
        curve.push_back(xs[i], ys[i]);
    return curve;
}

inline TXYZArray Level(const std::vector<double>& xs, const std::vector<TXYZArray>& children) {
    TXYZArray level;
    for (std::size_t i = 0; i < xs.size(); ++i)
        level.push_back(xs[i], children[i]);
    return level;
}

// The Y values at X 0, 1, 2...
inline TXYZArray Curve(const std::vector<double>& ys) {
    TXYZArray curve;
    double x = 0;
    for (double y : ys)
        curve.push_back(x++, y);
    return curve;
}

// Y = slope * X at the X values.
inline TXYZArray Line(const std::vector<double>& xs, double slope) {
    TXYZArray curve;
    for (double x : xs)
        curve.push_back(x, slope * x);
    return curve;
}

// One Y value at every X value.
inline TXYZArray Flat(const std::vector<double>& xs, double y) {
    TXYZArray curve;
    for (double x : xs)
        curve.push_back(x, y);
    return curve;
}

// The children at X 0, 1, 2...
inline TXYZArray Level(const std::vector<TXYZArray>& children) {
    TXYZArray level;
    double x = 0;
    for (const TXYZArray& child : children)
        level.push_back(x++, child);
    return level;
}

} // namespace pushed

// Nodes built point by point, then described as the graph tests plot them.
namespace described {

inline TXYZArray Curve(const std::vector<double>& xs, const std::vector<double>& ys,
                       const TDescription& x, const TDescription& y = kGainInDecibels) {
    TXYZArray curve = pushed::Curve(xs, ys);
    Describe(curve.X, x);
    Describe(curve.Y, y);
    return curve;
}

inline TXYZArray Level(const std::vector<double>& xs, const std::vector<TXYZArray>& children,
                       const TDescription& x) {
    TXYZArray level = pushed::Level(xs, children);
    Describe(level.X, x);
    return level;
}

} // namespace described

// A sweep as the graph tests plot it: X in MHz, Y a gain in dB.
inline TXYZArray SweepInDecibels(const std::vector<double>& xs, const std::vector<double>& ys) {
    return described::Curve(xs, ys, kMegahertz);
}

} // namespace xyztest
