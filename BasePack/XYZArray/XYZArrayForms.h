#pragma once
// What the binary and the XML readers of an array share; not for use outside
// this module.

#include "XYZArray.h"

namespace XYZArrayForms {
// The container's rule: every present axis as long as the shortest present
// one. A file may state different counts; values beyond the shortest axis
// have no partner, so they are dropped rather than walked past.
void CutToShortestAxis(TXYZArray& node);
} // namespace XYZArrayForms

namespace XYZInterpolation {
// Successive interval searches on one axis. Where the axis is monotone (no
// NaN, values in the direction of its end values), a target at or beyond the
// previous one walks on from the previous interval and one that goes back is
// found by binary search; elsewhere every search is FindInterpolationIndex's
// scan. Either way the index and code are the scan's.
class TIntervalSearch {
public:
    explicit TIntervalSearch(const TXYZAxis<double>& xAxis);
    int Find(double x, unsigned int* index);

private:
    const TXYZAxis<double>& axis_;
    bool monotone_ = false;
    bool decreasing_ = false;
    bool hasLast_ = false;
    double last_ = 0.0;
    unsigned int hi_ = 1;
};

// values (value i belonging to X value i of xAxis) at every target in turn,
// appended to out: the first code of 2 or more, else 1 when anything was
// extrapolated. The same values as AxisValue and AxisValueCmplx give one
// target at a time.
int ResampleValues(const TXYZNumericAxis<double>& values, const TXYZAxis<double>& xAxis,
                   const TXYZAxis<double>& targets, TXYZFillType fill,
                   TXYZNumericAxis<double>& out);
int ResampleValues(const TXYZNumericAxis<std::complex<double>>& values,
                   const TXYZAxis<double>& xAxis, const TXYZAxis<double>& targets,
                   TXYZFillType fill, TXYZNumericAxis<std::complex<double>>& out);
} // namespace XYZInterpolation
