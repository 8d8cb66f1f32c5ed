/*
 * Edits, measures and compares a node made of up to four parallel axes, where ArrayType tells
 * which of X, Y, Z and C are present. The elements of Z are nodes themselves, so the node is a
 * tree, and counting points or comparing shapes recurses through it. The length of the first
 * present axis stands for the length of the node, and edits by position go to the present axes
 * together to keep them aligned. Operations whose source may lie inside the target first hold it
 * in a local copy.
 */
#include "XYZArray.h"

TXYZArray::TXYZArray() = default;

TXYZArray::TXYZArray(unsigned short type) : ArrayType(type) {}

TXYZArray& TXYZArray::operator=(const TXYZArray& other) {
    if (this == &other)
        return *this;
    // Assigning a node one of its own descendants is common (a level taken out
    // of a tree): hold the source before the old children are let go.
    const TXYZArray source(other);
    ArrayType = source.ArrayType;
    X = source.X;
    Y = source.Y;
    C = source.C;
    Z = source.Z;
    Name = source.Name;
    return *this;
}

// ---------------------------------------------------------------------------
// Sizes

namespace {
// f of the first present axis in the order X, Y, Z, C; `none` without one.
template <class R, class F> R OfFirstPresentAxis(const TXYZArray& node, F f, R none) {
    // Y is asked only when X is absent, Z only when both are, and C last. Axes of unequal length
    // are not detected here: the first one decides.
    if (node.HasXAxis())
        return f(node.X);
    if (node.HasYAxis())
        return f(node.Y);
    if (node.HasZAxis())
        return f(node.Z);
    if (node.HasCAxis())
        return f(node.C);
    return none;
}
} // namespace

unsigned int TXYZArray::size() const {
    return OfFirstPresentAxis(
        *this, [](const auto& axis) { return axis.size(); }, 0u);
}

unsigned int TXYZArray::max_size() const {
    return OfFirstPresentAxis(
        *this, [](const auto& axis) { return axis.max_size(); }, 0u);
}

bool TXYZArray::empty() const {
    return OfFirstPresentAxis(
        *this, [](const auto& axis) { return axis.empty(); }, true);
}

unsigned int TXYZArray::ChildCount() const {
    if (!HasZAxis())
        return 0;
    // The smaller length keeps loops over Z[i] in range when the axes differ: 5 X values with 3
    // children give 3.
    return std::min(size(), Z.size());
}

// Counts the points of the leaves, not the positions of inner nodes: two leaf children with 3 and
// 4 points give 7. A node with a Z axis but no children gives 0.
unsigned int TXYZArray::TotalSize() const {
    if (!HasZAxis())
        return size();
    unsigned int total = 0;
    const unsigned int n = ChildCount();
    for (unsigned int i = 0; i < n; ++i)
        total += Z[i].TotalSize();
    return total;
}

// Looks one level down only: children of size 3 and 4 give 4, whatever lies beneath them.
unsigned int TXYZArray::MaxZSize() const {
    unsigned int largest = 0;
    const unsigned int n = ChildCount();
    for (unsigned int i = 0; i < n; ++i)
        largest = std::max(largest, Z[i].size());
    return largest;
}

// ---------------------------------------------------------------------------
// Length changes

void TXYZArray::resize(unsigned int n) {
    ForEachPresentAxis([n](auto& axis) { axis.resize(n); });
}

void TXYZArray::resize(unsigned int n, const TXYZElement& e) {
    if (HasXAxis())
        X.resize(n, e.x);
    if (HasYAxis())
        Y.resize(n, e.y);
    if (HasZAxis())
        Z.resize(n, e.z);
    if (HasCAxis())
        C.resize(n, e.c);
}

void TXYZArray::reserve(unsigned int n) {
    ForEachPresentAxis([n](auto& axis) { axis.reserve(n); });
}

void TXYZArray::pop_back() {
    ForEachPresentAxis([](auto& axis) { axis.pop_back(); });
}

void TXYZArray::erase(unsigned int i) {
    ForEachPresentAxis([i](auto& axis) { axis.erase(axis.begin() + i); });
}

void TXYZArray::erase(unsigned int first, unsigned int last) {
    // The range is half open: erase(1, 3) removes positions 1 and 2 from each present axis.
    ForEachPresentAxis(
        [first, last](auto& axis) { axis.erase(axis.begin() + first, axis.begin() + last); });
}

void TXYZArray::insert(unsigned int p, const TXYZElement& e) {
    if (HasXAxis())
        X.insert(X.begin() + p, e.x);
    if (HasYAxis())
        Y.insert(Y.begin() + p, e.y);
    if (HasZAxis())
        Z.insert(Z.begin() + p, e.z);
    if (HasCAxis())
        C.insert(C.begin() + p, e.c);
}

bool TXYZArray::insert(unsigned int p, const TXYZArray& src, unsigned int first,
                       unsigned int last) {
    // Equal types mean that each axis present here is present in the source too. A mismatch is
    // refused before anything changes.
    if (ArrayType != src.ArrayType)
        return false;
    // The source may be a child of this node; hold its bodies while ours move.
    const TXYZArray source(src);
    if (HasXAxis())
        X.insert(X.begin() + p, source.X.begin() + first, source.X.begin() + last);
    if (HasYAxis())
        Y.insert(Y.begin() + p, source.Y.begin() + first, source.Y.begin() + last);
    if (HasZAxis())
        Z.insert(Z.begin() + p, source.Z.begin() + first, source.Z.begin() + last);
    if (HasCAxis())
        C.insert(C.begin() + p, source.C.begin() + first, source.C.begin() + last);
    return true;
}

bool TXYZArray::Append(const TXYZArray& src) {
    if (ArrayType != src.ArrayType)
        return false;
    const TXYZArray source(src);
    if (HasXAxis())
        X.insert(X.end(), source.X.begin(), source.X.end());
    if (HasYAxis())
        Y.insert(Y.end(), source.Y.begin(), source.Y.end());
    if (HasZAxis())
        Z.insert(Z.end(), source.Z.begin(), source.Z.end());
    if (HasCAxis())
        C.insert(C.end(), source.C.begin(), source.C.end());
    return true;
}

void TXYZArray::SetArrayType(unsigned short type) {
    // The length must be read before the type changes, since size() depends on which axes are
    // present. Turning an X node of 5 points into a Y node gives Y 5 elements and then no longer
    // finds them in X, which is cleared.
    const unsigned int n = size();
    ArrayType = type;
    if (HasXAxis())
        X.resize(n);
    else
        X.clear();
    if (HasYAxis())
        Y.resize(n);
    else
        Y.clear();
    if (HasZAxis())
        Z.resize(n);
    else
        Z.clear();
    if (HasCAxis())
        C.resize(n);
    else
        C.clear();
}

// Empties absent axes as well, but keeps ArrayType and Name.
void TXYZArray::clear() {
    X.clear();
    Y.clear();
    Z.clear();
    C.clear();
}

void TXYZArray::ClearAll() {
    X.ClearAll();
    Y.ClearAll();
    Z.ClearAll();
    C.ClearAll();
}

void TXYZArray::ReverseOrder() {
    X.ReverseOrder();
    Y.ReverseOrder();
    Z.ReverseOrder();
    C.ReverseOrder();
}

// ---------------------------------------------------------------------------
// Appending one position

void TXYZArray::push_back(const TXYZElement& e) {
    // The type is left alone even on an empty node, unlike in the overloads below.
    if (HasXAxis())
        X.push_back(e.x);
    if (HasYAxis())
        Y.push_back(e.y);
    if (HasZAxis())
        Z.push_back(e.z);
    if (HasCAxis())
        C.push_back(e.c);
}

void TXYZArray::push_back(double x) {
    // An empty node takes its type from the overload called, replacing any type set earlier. A
    // node that already has points keeps its type, and x then goes to Y if there is no X axis.
    if (size() == 0)
        ArrayType = XYZ_X_AXIS;
    if (HasXAxis())
        X.push_back(x);
    else if (HasYAxis())
        Y.push_back(x);
}

void TXYZArray::push_back(double x, double y) {
    if (size() == 0)
        ArrayType = XYZ_X_AXIS | XYZ_Y_AXIS;
    // On a node that has points, a value without a matching axis is dropped: an X-only node stores
    // x and ignores y.
    if (HasXAxis())
        X.push_back(x);
    if (HasYAxis())
        Y.push_back(y);
}

void TXYZArray::push_back(double x, const TXYZArray& z) {
    if (size() == 0)
        ArrayType = XYZ_X_AXIS | XYZ_Z_AXIS;
    if (HasXAxis())
        X.push_back(x);
    if (HasZAxis())
        Z.push_back(z);
}

void TXYZArray::push_back(double x, std::complex<double> c) {
    if (size() == 0)
        ArrayType = XYZ_X_AXIS | XYZ_C_AXIS;
    if (HasXAxis())
        X.push_back(x);
    if (HasCAxis())
        C.push_back(c);
}

// ---------------------------------------------------------------------------
// Whole-array operations

namespace {

// An empty side never conflicts, because TakeIfBothFilled leaves such an axis as it is.
template <class Axis> bool LengthsConflict(const Axis& a, const Axis& b) {
    return !a.empty() && !b.empty() && a.size() != b.size();
}

template <class Axis> void TakeIfBothFilled(Axis& target, const Axis& source) {
    if (!target.empty() && !source.empty())
        target = source;
}

} // namespace

// Replaces data only in axes filled on both sides; ArrayType and Name stay. With 5 X values on
// both sides and Y empty in the source, X is taken and Y kept. All four lengths are checked first,
// so a false result means nothing was changed.
bool TXYZArray::Assign(const TXYZArray& src) {
    const TXYZArray source(src);
    if (LengthsConflict(X, source.X) || LengthsConflict(Y, source.Y) ||
        LengthsConflict(Z, source.Z) || LengthsConflict(C, source.C))
        return false;
    TakeIfBothFilled(X, source.X);
    TakeIfBothFilled(Y, source.Y);
    TakeIfBothFilled(Z, source.Z);
    TakeIfBothFilled(C, source.C);
    return true;
}

bool TXYZArray::MatchesDimensionalityOf(const TXYZArray& other) const {
    if (size() != other.size() || ArrayType != other.ArrayType)
        return false;
    if (!HasZAxis())
        return true;
    const unsigned int n = ChildCount();
    // Equal sizes do not imply equally many children, since size() may come from X; without this
    // check other.Z[i] could run past its end.
    if (n != other.ChildCount())
        return false;
    for (unsigned int i = 0; i < n; ++i)
        if (!Z[i].MatchesDimensionalityOf(other.Z[i]))
            return false;
    return true;
}

// Compares shape as MatchesDimensionalityOf does, and the X data at each level too; Y and C values
// are not looked at.
bool TXYZArray::MatchesXAxesOf(const TXYZArray& other) const {
    if (size() != other.size() || ArrayType != other.ArrayType)
        return false;
    if (HasXAxis() && !X.HasSameDataAs(other.X))
        return false;
    if (!HasZAxis())
        return true;
    const unsigned int n = ChildCount();
    if (n != other.ChildCount())
        return false;
    for (unsigned int i = 0; i < n; ++i)
        if (!Z[i].MatchesXAxesOf(other.Z[i]))
            return false;
    return true;
}

// Name takes no part: two nodes with the same type and data are equal under different names.
bool TXYZArray::operator==(const TXYZArray& other) const {
    return ArrayType == other.ArrayType && X == other.X && Y == other.Y && Z == other.Z &&
           C == other.C;
}
