// Finding the sub-array of a tree by the data type of an X axis and one of
// its values, and reducing a tree at one position of a data type.

#include "XYZArray.h"
#include "Xyzvariant.h"

#include "BasePack/Utils/Utils.h"

#include <algorithm>
#include <cmath>

namespace {

// X values of a lookup are truncated toward zero to 32 bits. A value that is
// not finite or does not fit has no integer and so matches nothing.
bool Truncate(double value, int& result) {
    if (!std::isfinite(value) || !(value > -2147483649.0) || !(value < 2147483648.0))
        return false;
    result = static_cast<int>(value);
    return true;
}

bool TruncatesTo(double value, int wanted) {
    int truncated = 0;
    return Truncate(value, truncated) && truncated == wanted;
}

// Tolerant, for values that may differ in their last digits; a value that
// is not finite matches only itself.
bool NearlyEquals(double value, double wanted) {
    if (value == wanted)
        return true;
    return std::isfinite(value) && std::isfinite(wanted) && DComp(value, wanted);
}

unsigned int Children(const TXYZArray& node) {
    return node.HasZAxis() ? std::min(node.size(), node.Z.size()) : 0;
}

bool IsOfType(const TXYZArray& node, TKZDataType type) {
    return node.HasXAxis() && node.X.GetDataType() == type;
}

// The search shared by the value forms: at a node of the type, the child at
// the first X value that passes the test (the node itself when it is a
// leaf); otherwise, or when no value passes, the children's subtrees in
// order.
template <class Test>
const TXYZArray* Find(const TXYZArray& node, TKZDataType type, const Test& test) {
    if (IsOfType(node, type)) {
        if (!node.HasZAxis())
            return &node;
        const unsigned int n = std::min(node.X.size(), node.Z.size());
        for (unsigned int i = 0; i < n; ++i)
            if (test(node, i))
                return &node.Z[i];
    }
    const unsigned int n = Children(node);
    for (unsigned int i = 0; i < n; ++i)
        if (const TXYZArray* found = Find(node.Z[i], type, test))
            return found;
    return nullptr;
}

// The occurrence form counts matches across the nodes of one search; a node
// whose search fails starts the count again.
const TXYZArray* FindOccurrence(const TXYZArray& node, TKZDataType type, int value, int occurrence,
                                int& counter) {
    if (IsOfType(node, type)) {
        if (!node.HasZAxis())
            return &node;
        const unsigned int n = std::min(node.X.size(), node.Z.size());
        for (unsigned int i = 0; i < n; ++i) {
            if (TruncatesTo(node.X[i], value))
                ++counter;
            if (counter == occurrence) {
                counter = 0;
                return &node.Z[i];
            }
        }
    }
    const unsigned int n = Children(node);
    for (unsigned int i = 0; i < n; ++i)
        if (const TXYZArray* found = FindOccurrence(node.Z[i], type, value, occurrence, counter))
            return found;
    counter = 0;
    return nullptr;
}

// The reduced copy: a single double once it became one point, else the
// array; a failure throws the text of its code.
TXYZVariant Reduced(const TXYZArray& copy, int code) {
    if ((code & XYZIR_Collapsed) != 0)
        return TXYZVariant(copy.Y.empty() ? 0.0 : copy.Y[0]);
    if (code > 2)
        throw TKZExceptions(AnsiString(GetXYZIRErrorMessage(code)));
    return TXYZVariant(copy);
}

} // namespace

const TXYZArray* TXYZArray::GetArrayPtrByXType(TKZDataType type) const {
    if (IsOfType(*this, type))
        return this;
    const unsigned int n = Children(*this);
    for (unsigned int i = 0; i < n; ++i)
        if (const TXYZArray* found = Z[i].GetArrayPtrByXType(type))
            return found;
    return nullptr;
}

const TXYZArray* TXYZArray::GetArrayPtrByXType(TKZDataType type, int value) const {
    return Find(*this, type, [value](const TXYZArray& node, unsigned int i) {
        return TruncatesTo(node.X[i], value);
    });
}

const TXYZArray* TXYZArray::GetArrayPtrByXType(TKZDataType type, double value) const {
    return Find(*this, type, [value](const TXYZArray& node, unsigned int i) {
        return NearlyEquals(node.X[i], value);
    });
}

const TXYZArray* TXYZArray::GetArrayPtrByXType(TKZDataType type, AnsiString text) const {
    return Find(*this, type, [&text](const TXYZArray& node, unsigned int i) {
        return node.X.GetFormattedData(static_cast<int>(i)) == text;
    });
}

const TXYZArray* TXYZArray::GetArrayPtrByXType(TKZDataType type, int value, int occurrence) const {
    int counter = 0;
    return FindOccurrence(*this, type, value, occurrence, counter);
}

const TXYZArray* TXYZArray::GetArrayPtrByXType_UsingLogicalOR(TKZDataType type, int value) const {
    // Only the start node takes the OR test; below it the plain value test.
    if (IsOfType(*this, type)) {
        if (!HasZAxis())
            return this;
        const unsigned int n = std::min(X.size(), Z.size());
        for (unsigned int i = 0; i < n; ++i) {
            int truncated = 0;
            if (Truncate(X[i], truncated) && (truncated | value) != 0)
                return &Z[i];
        }
    }
    const unsigned int n = Children(*this);
    for (unsigned int i = 0; i < n; ++i)
        if (const TXYZArray* found = Z[i].GetArrayPtrByXType(type, value))
            return found;
    return nullptr;
}

const TXYZArray& TXYZArray::GetArrayRefByXType(TKZDataType type, int value) const {
    const TXYZArray* found = GetArrayPtrByXType(type, value);
    if (found == nullptr)
        throw TKZExceptions(AnsiString("Target array does not exist."));
    return *found;
}

TXYZVariant TXYZArray::GetReducedArray(TKZDataType type, double position) const {
    TXYZArray copy(*this);
    const int code = copy.AlignAllDataByType(type, position);
    return Reduced(copy, code);
}

TXYZVariant TXYZArray::GetReducedArray(const TPushVector& reductions) const {
    TXYZArray copy(*this);
    const int code = copy.AlignAllDataByType(reductions);
    return Reduced(copy, code);
}
