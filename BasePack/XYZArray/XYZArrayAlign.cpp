// Resampling arrays onto the X values of other arrays: one node, its children
// or a whole level onto a reference, two arrays onto the union of their X
// values, every node onto the reference node of its X data type, and the cut
// of a tree at one value of a data type.
//
// New axes are built aside and committed at the end; a reference is held by a
// copy from the start, so it may even be part of the tree being changed.

#include "XYZArray.h"
#include "XYZArrayForms.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// The children that can be visited: size() by the container's rule, never
// more than the Z axis holds.
unsigned int Children(const TXYZArray& node) {
    return node.HasZAxis() ? std::min(node.size(), node.Z.size()) : 0;
}

// The fill type a node's own X axis asks for.
TXYZFillType FillOf(const TXYZArray& node) {
    return (node.X.GetAxisFlags() & AF_Logarithmic) != 0 ? FT_Logarithmic : FT_Linear;
}

// A values body replaced, the description kept.
template <class Axis> void TakeValues(Axis& target, const Axis& values) {
    const TAxisInfo description(target);
    target = values;
    static_cast<TAxisInfo&>(target) = description;
}

// The value axes of a node resampled at the target X values, built aside.
struct TResampled {
    TXYZNumericAxis<double> Y;
    TXYZNumericAxis<std::complex<double>> C;
    TXYZAxis<TXYZArray> Z;
};

// The node has an X axis and at least two positions. Returns the first code
// of 2 or more, else 1 when anything was extrapolated.
int Resample(const TXYZArray& node, const TXYZAxis<double>& targets, TXYZFillType fill,
             TResampled& out) {
    const unsigned int n = node.size();
    const unsigned int m = targets.size();
    int code = XYZIR_Inside;
    auto note = [&code](int r) {
        if (r == XYZIR_Outside)
            code = XYZIR_Outside;
        return r >= 2;
    };
    if (node.HasZAxis()) {
        if (node.Z.size() != n)
            return XYZIR_PointCountMismatch;
        for (unsigned int k = 1; k < n; ++k)
            if (!node.Z[k].MatchesDimensionalityOf(node.Z[0]))
                return XYZIR_PointCountMismatch;
        out.Z.reserve(m);
        for (unsigned int k = 0; k < m; ++k) {
            TXYZArray child;
            const int r = node.Interpolate(targets[k], child, fill);
            if (note(r))
                return r;
            out.Z.push_back(child);
        }
    }
    if (node.HasYAxis()) {
        const int r = XYZInterpolation::ResampleValues(node.Y, node.X, targets, fill, out.Y);
        if (note(r))
            return r;
    }
    if (node.HasCAxis()) {
        const int r = XYZInterpolation::ResampleValues(node.C, node.X, targets, fill, out.C);
        if (note(r))
            return r;
    }
    return code;
}

void Commit(TXYZArray& node, const TXYZNumericAxis<double>& x, const TResampled& fresh) {
    TakeValues(node.X, x);
    if (node.HasYAxis())
        TakeValues(node.Y, fresh.Y);
    if (node.HasZAxis())
        TakeValues(node.Z, fresh.Z);
    if (node.HasCAxis())
        TakeValues(node.C, fresh.C);
}

// A node corresponds to a reference node of the same X data type; for user
// labels the node's label must also occur within the reference's.
bool TypeMatch(const TXYZArray& node, const TXYZArray& ref) {
    const TKZDataType type = node.X.GetDataType();
    if (type != ref.X.GetDataType())
        return false;
    if (type != DT_UserLabel)
        return true;
    const AnsiString label = node.X.GetLabel();
    return !label.IsEmpty() &&
           ref.X.GetLabel().std_str().find(label.std_str()) != std::string::npos;
}

// The cut of one node at x whose X data type is the one being cut. With
// pairs, the sub-array taken for a node with children is cut further by them.
int CutNode(TXYZArray& node, double x, const TPushVector* pairs, bool complexLeaves) {
    if (!node.HasXAxis())
        return XYZIR_AxisTypeMismatch;
    const TXYZFillType fill = FillOf(node);
    if (node.HasZAxis()) {
        TXYZArray sub;
        int r = node.Interpolate(x, sub, fill);
        if (r >= 2)
            return r;
        if (pairs != nullptr)
            r = sub.AlignAllDataByType(*pairs);
        node = sub;
        return r;
    }
    if (complexLeaves) {
        if (!node.HasCAxis())
            return XYZIR_AxisTypeMismatch;
        std::complex<double> c;
        const int r = node.C.InterpolateCmplx(x, node.X, c, fill);
        if (r >= 2)
            return r;
        node.resize(1);
        node.X[0] = x;
        node.C[0] = c;
        return r | XYZIR_Collapsed;
    }
    if (!node.HasYAxis())
        return XYZIR_AxisTypeMismatch;
    double y = 0.0;
    const int r = node.Interpolate(x, y, fill);
    if (r >= 2)
        return r;
    // A C axis keeps its first value.
    node.resize(1);
    node.X[0] = x;
    node.Y[0] = y;
    return r | XYZIR_Collapsed;
}

// The children of a node not being cut itself, cut on a copy of its Z axis.
// When every child became one point the node becomes a curve of those points
// (its own X values, the children's Y or C values); a partial collapse fails.
template <class Cut> int CutChildren(TXYZArray& node, Cut cut, bool complexLeaves) {
    TXYZAxis<TXYZArray> children(node.Z);
    const unsigned int n = Children(node);
    unsigned int collapsed = 0;
    int code = XYZIR_Inside;
    for (unsigned int k = 0; k < n; ++k) {
        int r = cut(children[k]);
        if ((r & XYZIR_Collapsed) != 0) {
            ++collapsed;
            r &= ~XYZIR_Collapsed;
        }
        if (r >= 2)
            return r;
        if (r == XYZIR_Outside)
            code = XYZIR_Outside;
    }
    if (collapsed == 0) {
        node.Z = children;
        return code;
    }
    if (collapsed != n)
        return XYZIR_AxisTypeMismatch;
    const TXYZAxis<TXYZArray>& points = std::as_const(children);
    const unsigned short valueAxis = complexLeaves ? XYZ_C_AXIS : XYZ_Y_AXIS;
    node.SetArrayType(static_cast<unsigned short>((node.GetArrayType() & ~XYZ_Z_AXIS) | valueAxis));
    if (complexLeaves) {
        const unsigned int m = std::min(n, node.C.size());
        for (unsigned int k = 0; k < m; ++k)
            node.C[k] = points[k].C.empty() ? std::complex<double>() : points[k].C[0];
    } else {
        const unsigned int m = std::min(n, node.Y.size());
        for (unsigned int k = 0; k < m; ++k)
            node.Y[k] = points[k].Y.empty() ? 0.0 : points[k].Y[0];
    }
    return code;
}

} // namespace

// ---------------------------------------------------------------------------
// One node, its children, a level

int TXYZArray::AlignData(const TXYZArray& ref, TXYZFillType fill) {
    if (!HasXAxis() || !ref.HasXAxis())
        return XYZIR_AxisTypeMismatch;
    const TXYZNumericAxis<double> targets(ref.X);
    if (X.HasSameDataAs(targets))
        return XYZIR_Inside;
    if (size() < 2)
        return XYZIR_TooFewPoints;
    TResampled fresh;
    const int code = Resample(*this, targets, fill, fresh);
    if (code >= 2)
        return code;
    Commit(*this, targets, fresh);
    return code;
}

int TXYZArray::AlignZDataWithX(const TXYZArray& ref, TXYZFillType fill) {
    if (!HasZAxis())
        return XYZIR_AxisTypeMismatch;
    TXYZAxis<TXYZArray> children(Z);
    const unsigned int n = ChildCount();
    int code = XYZIR_Inside;
    for (unsigned int k = 0; k < n; ++k) {
        const int r = children[k].AlignData(ref, fill);
        if (r >= 2)
            return r;
        if (r == XYZIR_Outside)
            code = XYZIR_Outside;
    }
    Z = children;
    return code;
}

int TXYZArray::AlignLevelWithX(unsigned int level, const TXYZArray& ref, TXYZFillType fill) {
    if (level == 0)
        return AlignData(ref, fill);
    if (level == 1)
        return AlignZDataWithX(ref, fill);
    if (!HasZAxis())
        return XYZIR_AxisTypeMismatch;
    const TXYZArray reference(ref);
    TXYZAxis<TXYZArray> children(Z);
    const unsigned int n = ChildCount();
    int code = XYZIR_Inside;
    for (unsigned int k = 0; k < n; ++k) {
        const int r = children[k].AlignLevelWithX(level - 1, reference, fill);
        if (r >= 2)
            return r;
        if (r == XYZIR_Outside)
            code = XYZIR_Outside;
    }
    Z = children;
    return code;
}

// ---------------------------------------------------------------------------
// Merging

int TXYZArray::MergeXAlignData(const TXYZArray& ref, TXYZFillType fill) {
    if (!HasXAxis() || !ref.HasXAxis())
        return XYZIR_AxisTypeMismatch;
    const TXYZNumericAxis<double> other(ref.X);
    if (X.HasSameDataAs(other))
        return XYZIR_Inside;
    const unsigned int n = size();
    if (n < 2)
        return XYZIR_TooFewPoints;

    // The ascending union of two ascending axes; other orders merge by the
    // same rule without a meaning of their own.
    const TXYZAxis<double>& own = std::as_const(X);
    const unsigned int m = other.size();
    TXYZNumericAxis<double> merged;
    merged.reserve(n + m);
    unsigned int i = 0;
    unsigned int j = 0;
    while (i < n && j < m) {
        const double a = own[i];
        const double b = other[j];
        if (b > a) {
            merged.push_back(a);
            ++i;
        } else if (b < a) {
            merged.push_back(b);
            ++j;
        } else {
            merged.push_back(a);
            ++i;
            ++j;
        }
    }
    for (; i < n; ++i)
        merged.push_back(own[i]);
    for (; j < m; ++j)
        merged.push_back(other[j]);

    TResampled fresh;
    const int code = Resample(*this, merged, fill, fresh);
    if (code >= 2)
        return code;
    Commit(*this, merged, fresh);
    return code;
}

int MergeXAlign(TXYZArray& a, TXYZArray& b, TXYZFillType fill) {
    if (a.size() > b.size()) {
        const int r = a.MergeXAlignData(b, fill);
        if (r >= 2)
            return r;
        return b.AlignData(a, fill);
    }
    const int r = b.MergeXAlignData(a, fill);
    if (r >= 2)
        return r;
    return a.AlignData(b, fill);
}

// ---------------------------------------------------------------------------
// By data type against a reference tree

void TXYZArray::SetAllXAxisFormatByType(const TXYZArray& ref) {
    const TXYZArray r(ref);
    if (HasZAxis()) {
        const unsigned int n = ChildCount();
        if (r.HasXAxis() && r.HasZAxis() && TypeMatch(*this, r)) {
            const unsigned int rn = r.ChildCount();
            for (unsigned int i = 0; i < rn; ++i)
                for (unsigned int j = 0; j < n; ++j)
                    if (std::as_const(X)[j] == r.X[i])
                        Z[j].SetAllXAxisFormatByType(r.Z[i]);
        }
        // Without a type match the descent would hand every child the same
        // reference as this pass does; only formats change, so once is
        // enough (twice at every level would cost 2^depth on a deep tree).
        for (unsigned int j = 0; j < n; ++j)
            Z[j].SetAllXAxisFormatByType(r);
    }
    const TXYZArray* source = nullptr;
    const unsigned int rn = r.ChildCount();
    for (unsigned int i = 0; i < rn; ++i)
        if (r.Z[i].X.GetDataType() == X.GetDataType())
            source = &r.Z[i];
    if (source != nullptr)
        X.SetFormat(source->X.GetFormat());
}

int TXYZArray::AlignAllDataByType(const TXYZArray& ref) {
    // A reference without children aligns nothing at any depth: the tree is
    // left shared rather than copied node by node.
    if (ref.ChildCount() == 0)
        return XYZIR_Inside;
    const TXYZArray r(ref);
    // Children at the X values of a matching reference first get the
    // reference's own children, in place; their codes do not count. Without
    // a match the pass below already hands every child this reference.
    if (HasZAxis() && r.HasXAxis() && r.HasZAxis() && TypeMatch(*this, r)) {
        const unsigned int n = ChildCount();
        const unsigned int rn = r.ChildCount();
        for (unsigned int i = 0; i < rn; ++i)
            for (unsigned int j = 0; j < n; ++j)
                if (std::as_const(X)[j] == r.X[i])
                    Z[j].AlignAllDataByType(r.Z[i]);
    }
    int code = XYZIR_Inside;
    if (HasZAxis()) {
        TXYZAxis<TXYZArray> children(Z);
        const unsigned int n = ChildCount();
        for (unsigned int k = 0; k < n; ++k) {
            const int c = children[k].AlignAllDataByType(r);
            if (c >= 2)
                return c;
            if (c == XYZIR_Outside)
                code = XYZIR_Outside;
        }
        Z = children;
    }
    const unsigned int rn = r.ChildCount();
    for (unsigned int i = 0; i < rn; ++i) {
        const TXYZArray& target = r.Z[i];
        if (target.X.GetDataType() != X.GetDataType())
            continue;
        if (target.size() == 0)
            return code;
        const int a = AlignData(target, FillOf(*this));
        return a == XYZIR_Inside ? code : a;
    }
    return code;
}

// ---------------------------------------------------------------------------
// Cuts at one value of a data type

int TXYZArray::AlignAllDataByType(TKZDataType type, double x) {
    if (X.GetDataType() == type)
        return CutNode(*this, x, nullptr, false);
    if (HasZAxis())
        return CutChildren(
            *this, [type, x](TXYZArray& child) { return child.AlignAllDataByType(type, x); },
            false);
    return XYZIR_Inside;
}

int TXYZArray::AlignAllDataByType(const TPushVector& pairs) {
    const double type = X.GetDataType();
    // An odd last element has no value to go with it.
    for (std::size_t j = 0; j + 1 < pairs.size(); j += 2)
        if (pairs[j] == type)
            return CutNode(*this, pairs[j + 1], &pairs, false);
    if (HasZAxis())
        return CutChildren(
            *this, [&pairs](TXYZArray& child) { return child.AlignAllDataByType(pairs); }, false);
    return XYZIR_Inside;
}

int TXYZArray::AlignAllDataByTypeCmplx(TKZDataType type, double x) {
    if (X.GetDataType() == type)
        return CutNode(*this, x, nullptr, true);
    if (HasZAxis())
        return CutChildren(
            *this, [type, x](TXYZArray& child) { return child.AlignAllDataByTypeCmplx(type, x); },
            true);
    return XYZIR_Inside;
}
