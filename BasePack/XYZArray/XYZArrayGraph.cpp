// Graph support: how deep a tree is, what of it can be drawn, the default
// graph types of each level and the legend labels of its curves. Nothing is
// kept between calls; the answers are computed from the tree every time.

#include "XYZArray.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cstdint>

namespace {

// The graph patterns written into the X descriptions.
constexpr int32_t kCartesianPolar = 0x60C00;      // automatic Cartesian
constexpr int32_t kPolarCartesian = 0x61C00;      // automatic Polar
constexpr int32_t kNotGraphablePattern = 0xE0F00; // no ordinary type offered
constexpr int32_t kCartesianOnly = 0x60E00;

// Children that can be visited. The container's rule is size(), but a node
// of a damaged tree may hold fewer children than that; never index past them.
unsigned int Children(const TXYZArray& a) {
    return a.HasZAxis() ? std::min(a.size(), a.Z.size()) : 0u;
}

bool FlagsRefuseGraph(int32_t flags) {
    return (flags & kNotGraphablePattern) == kNotGraphablePattern || (flags & AF_NotGraphable) != 0;
}

// A level with X draws real values against X: it needs Y values or sub-arrays.
bool PassesAsXLevel(const TXYZArray& a) {
    return a.HasXAxis() && (a.HasYAxis() || a.HasZAxis()) && !FlagsRefuseGraph(a.X.GetAxisFlags());
}

bool PassesOwnTest(const TXYZArray& a) {
    return PassesAsXLevel(a) || (a.HasZAxis() && !a.HasXAxis());
}

bool IsAngleUnit(TKZUnitType unit) {
    return unit == UT_Degree || unit == UT_Radian;
}

// The pattern of a level whose sub-arrays are curves, from its own X unit and
// the kinds of the curves below (1 lengths, 2 angles, 3 mixed or other).
int32_t PatternOverCurves(TKZUnitType unit, long kinds, bool wasCartesianPolar) {
    const long sort = kinds & 3;
    if (unit == UT_Meter) {
        if (sort == 1)
            return wasCartesianPolar ? 0x40A00 : 0x42A00;
        return sort == 2 ? 0x41800 : 0x40A00;
    }
    if (IsAngleUnit(unit)) {
        if (sort == 1)
            return wasCartesianPolar ? 0x60A00 : 0x5A00;
        if (sort == 2)
            return wasCartesianPolar ? 0x61000 : 0x3000;
        return 0xA00;
    }
    return sort == 2 ? 0x41800 : 0x40A00;
}

bool SameLegendLabels(const TXYZArray& a, const TXYZArray& b) {
    if (a.HasYAxis())
        return a.Y.GetGraphLegendLabel() == b.Y.GetGraphLegendLabel();
    if (!a.HasZAxis())
        return true;
    if (a.Z.GetGraphLegendLabel() != b.Z.GetGraphLegendLabel())
        return false;
    const unsigned int n = std::min(Children(a), Children(b));
    for (unsigned int i = 0; i < n; ++i)
        if (!SameLegendLabels(a.Z[i], b.Z[i]))
            return false;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Depth

unsigned TXYZArray::ZDepth() const {
    if (!HasZAxis())
        return 0;
    if (Children(*this) == 0)
        return 1;
    return 1 + Z[0].ZDepth();
}

void TXYZArray::ZDepthRange(unsigned& max, unsigned& min) const {
    if (!HasZAxis()) {
        max = min = 0;
        return;
    }
    const unsigned int n = Children(*this);
    if (n == 0) {
        max = min = 1;
        return;
    }
    unsigned greatest = 0;
    unsigned smallest = 0x7FFFFFFF;
    for (unsigned int i = 0; i < n; ++i) {
        unsigned childMax = 0;
        unsigned childMin = 0;
        Z[i].ZDepthRange(childMax, childMin);
        greatest = std::max(greatest, childMax);
        smallest = std::min(smallest, childMin);
    }
    max = greatest + 1;
    min = smallest + 1;
}

bool TXYZArray::GreaterThan3D() const {
    unsigned max = 0;
    unsigned min = 0;
    ZDepthRange(max, min);
    return max > 1;
}

bool TXYZArray::Is3D() const {
    unsigned max = 0;
    unsigned min = 0;
    ZDepthRange(max, min);
    return max == 1 && min == 1;
}

TXYZArray TXYZArray::ZDepthArray() const {
    TXYZArray result(XYZ_X_AXIS | XYZ_Z_AXIS);
    const unsigned int n = Children(*this);
    TXYZElement element;
    for (unsigned int i = 0; i < n; ++i) {
        const TXYZArray& child = Z[i];
        if (child.HasZAxis()) {
            element.z = child.ZDepthArray();
            element.x = element.z.size() == 0 ? 1.0 : element.z.X.Max() + 1.0;
        } else {
            element.z.resize(0);
            element.x = 0.0;
        }
        result.push_back(element);
    }
    return result;
}

int TXYZArray::ZDepthArray(TXYZArray& out) const {
    // out may be this array or one of its sub-arrays: walk a copy.
    const TXYZArray self(*this);
    out.SetArrayType(XYZ_X_AXIS | XYZ_Z_AXIS);
    int greatest = 0;
    const unsigned int n = Children(self);
    TXYZElement element;
    for (unsigned int i = 0; i < n; ++i) {
        const TXYZArray& child = self.Z[i];
        element.z.resize(0);
        if (child.HasZAxis())
            element.x = child.ZDepthArray(element.z) + 1;
        else
            element.x = 0.0;
        out.push_back(element);
        if (element.x > greatest)
            greatest = static_cast<int>(element.x);
    }
    return greatest;
}

// ---------------------------------------------------------------------------
// Graphability

bool TXYZArray::IsGraphable() const {
    const unsigned int n = Children(*this);
    for (unsigned int i = 0; i < n; ++i)
        if (!Z[i].IsGraphable())
            return false;
    return PassesOwnTest(*this);
}

bool TXYZArray::IsPartiallyGraphable() const {
    if (HasZAxis()) {
        const unsigned int n = Children(*this);
        bool anyBranch = false;
        for (unsigned int i = 0; i < n && !anyBranch; ++i)
            anyBranch = Z[i].IsPartiallyGraphable();
        if (!anyBranch)
            return false;
    }
    if (HasXAxis()) {
        // Curves over a category (polarisation, data-set type...) are not curves.
        if (HasYAxis() && X.GetDataType() >= DT_Special)
            return false;
        return PassesAsXLevel(*this);
    }
    return HasZAxis();
}

TXYZArray& TXYZArray::MakeGraphable() {
    if (HasZAxis()) {
        unsigned int i = 0;
        while (i < Children(*this)) {
            TXYZArray& child = Z[i];
            child.MakeGraphable();
            if (child.size() == 0)
                erase(i);
            else
                ++i;
        }
    }
    // An emptied level is removed by its parent in turn.
    if (!PassesOwnTest(*this))
        clear();
    return *this;
}

TXYZArray TXYZArray::MakeGraphable() const {
    TXYZArray copy(*this);
    copy.MakeGraphable();
    return copy;
}

// ---------------------------------------------------------------------------
// Default graph flags

int TXYZArray::AutoSetGraphFlags(long* kind) {
    int depth = 0;
    long k = 0;
    const unsigned int n = Children(*this);
    for (unsigned int i = 0; i < n; ++i) {
        long childKind = 0;
        depth = std::max(depth, Z[i].AutoSetGraphFlags(&childKind));
        k |= childKind;
    }

    if (depth == 0) {
        // A curve, or a level that holds no curve: judged by its own X.
        if (!HasXAxis()) {
            k = 7;
        } else {
            switch (X.GetUnitType()) {
            case UT_Second:
                k = 5;
                X.SetGraphAxisFlags(kCartesianPolar);
                break;
            case UT_Meter:
                k = 1;
                X.SetGraphAxisFlags(kCartesianPolar);
                break;
            case UT_Degree:
            case UT_Radian:
                k = 2;
                X.SetGraphAxisFlags(kPolarCartesian);
                break;
            default:
                if (X.GetDataType() >= DT_Special) {
                    k = 7;
                    X.SetGraphAxisFlags(kNotGraphablePattern);
                } else {
                    k = 3;
                    X.SetGraphAxisFlags(kCartesianPolar);
                }
                break;
            }
        }
    } else if (depth == 1) {
        if ((k & 4) == 0 && HasXAxis()) {
            const bool wasCartesianPolar = (X.GetAxisFlags() & kNotGraphablePattern) == 0xC00;
            X.SetGraphAxisFlags(PatternOverCurves(X.GetUnitType(), k, wasCartesianPolar));
        }
    } else {
        X.SetGraphAxisFlags((k & 3) == 2 ? kPolarCartesian : kCartesianOnly);
    }

    if (kind)
        *kind = k;
    return depth + 1;
}

long TXYZArray::GetPreferredGraphDefault(bool threeD) {
    if (threeD) {
        // A level that holds no sub-array has nothing to prefer.
        if (Children(*this) == 0)
            return 0;
        TXYZArray& first = Z[0];
        if (HasXAxis() && first.HasYAxis() && first.HasXAxis()) {
            const bool outerDegrees = X.GetUnitType() == UT_Degree;
            const bool innerDegrees = first.X.GetUnitType() == UT_Degree;
            if (outerDegrees && innerDegrees)
                return 0x3000;
            return innerDegrees ? 0x1000 : 0;
        }
        return first.GetPreferredGraphDefault(true);
    }
    if (HasYAxis() && HasXAxis())
        return X.GetUnitType() == UT_Degree ? 0x1000 : 0;
    if (Children(*this) > 0)
        return Z[0].GetPreferredGraphDefault(false);
    return 0;
}

// ---------------------------------------------------------------------------
// Legend labels

void TXYZArray::InitGraphLegendLabels(bool overwrite, bool recurse) const {
    if (!HasZAxis())
        return;
    const unsigned int n = Children(*this);
    const AnsiString context = Z.GetGraphLegendLabel();
    const AnsiString suffix = recurse && !context.IsEmpty() ? "(" + context + ")" : AnsiString();
    const auto label = [&](const TAxisInfo& axis, const AnsiString& text) {
        if (overwrite || axis.GetGraphLegendLabel().IsEmpty())
            axis.SetGraphLegendLabel(text + suffix);
    };

    if (HasXAxis()) {
        for (unsigned int i = 0; i < n; ++i) {
            const TXYZArray& child = Z[i];
            const AnsiString text = X.GetFormattedDataWithUnit(static_cast<int>(i));
            if (child.HasYAxis())
                label(child.Y, text);
            if (child.HasZAxis()) {
                label(child.Z, text);
                if (recurse)
                    child.InitGraphLegendLabels(overwrite, recurse);
            }
        }
        return;
    }

    // Without X the sub-arrays are told apart by what they hold, numbered
    // when they all hold the same quantity.
    bool numberY = true;
    bool numberZ = true;
    if (n > 0) {
        const TXYZArray& first = Z[0];
        for (unsigned int i = 1; i < n && first.HasYAxis() && numberY; ++i)
            numberY = Z[i].Y.GetDataType() == first.Y.GetDataType();
        for (unsigned int i = 1; i < n && first.HasZAxis() && numberZ; ++i)
            numberZ = Z[i].Z.GetDataType() == first.Z.GetDataType();
    }
    for (unsigned int i = 0; i < n; ++i) {
        const TXYZArray& child = Z[i];
        const AnsiString number = IntToStr(static_cast<long long>(i) + 1);
        if (child.HasYAxis())
            label(child.Y, child.Y.GetDescription() + (numberY ? number : AnsiString()));
        if (child.HasZAxis()) {
            label(child.Z, child.Z.GetDescription() + (numberZ ? number : AnsiString()));
            if (recurse)
                child.InitGraphLegendLabels(overwrite, recurse);
        }
    }
}

bool TXYZArray::IsGLLSame(const TXYZArray& other) const {
    // Equal arrays have equal shapes, so the labels can be compared pairwise
    // without comparing the values again at every level.
    if (*this != other)
        return false;
    return SameLegendLabels(*this, other);
}
