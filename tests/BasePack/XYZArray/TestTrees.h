#pragma once
// Small trees, axes and printers that several XYZArray test programs share.

#include "BasePack/XYZArray/XYZArray.h"

#include <ostream>
#include <vector>

// Failures show the text, not the bytes of the object.
inline void PrintTo(const AnsiString& text, std::ostream* os) {
    *os << '"' << text.std_str() << '"';
}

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

} // namespace pushed

} // namespace xyztest
