// Reordering the levels of a tree: by rotation of one level to the top of a
// subtree, by exchanging indices of a two-level array, or by rebuilding the
// tree from its root-to-leaf paths; making levels rectangular and sorting one
// node by X.
//
// Both Transpose entry points work on a copy and replace the array only when
// the whole reordering succeeded, so a failure code always means "unchanged".

#include "XYZArray.h"

#include <algorithm>
#include <complex>
#include <memory>
#include <utility>
#include <vector>

namespace {

unsigned int Children(const TXYZArray& node) {
    return node.HasZAxis() ? std::min(node.size(), node.Z.size()) : 0u;
}

// The values of a leaf that the index exchange reads.
unsigned int ValueCount(const TXYZArray& leaf, bool real) {
    if (leaf.HasZAxis())
        return 0;
    if (real)
        return leaf.HasYAxis() ? leaf.Y.size() : 0u;
    return leaf.HasCAxis() ? leaf.C.size() : 0u;
}

// Pairing by index needs every child to be a leaf of the first child's kind
// holding at least as many values as the first child has positions.
bool PairsByIndex(const TXYZArray& node) {
    const unsigned int n = Children(node);
    if (n == 0 || n != node.size())
        return false;
    const TXYZArray& first = node.Z[0];
    const bool real = first.HasYAxis();
    const unsigned int needed = first.size();
    for (unsigned int j = 0; j < n; ++j)
        if (ValueCount(node.Z[j], real) < needed)
            return false;
    return true;
}

// Frees the steps a failed rebuild left in its path.
struct TPathGuard {
    std::vector<TXYZPathElement*> Path;
    TPathGuard() = default;
    TPathGuard(const TPathGuard&) = delete;
    TPathGuard& operator=(const TPathGuard&) = delete;
    ~TPathGuard() {
        for (TXYZPathElement* step : Path)
            std::unique_ptr<TXYZPathElement> owned(step);
    }
};

} // namespace

// ---------------------------------------------------------------------------
// Order-driven transposition

int TXYZArray::Transpose(std::vector<unsigned int> order) {
    const std::size_t levels = static_cast<std::size_t>(ZDepth()) + 1;
    if (levels < 2)
        return 0;
    const std::size_t n = order.size();
    // Checked before the first move: an order that cannot be carried out
    // leaves the tree as it was.
    if (n > levels)
        return XYZTR_BadOrder;
    for (const unsigned int entry : order)
        if (entry >= n)
            return XYZTR_BadOrder;

    TXYZArray work(*this);
    std::vector<unsigned int> current(n);
    std::vector<unsigned int> step(n);
    for (std::size_t p = 0; p < n; ++p)
        current[p] = step[p] = static_cast<unsigned int>(p);
    try {
        for (std::size_t i = 0; i < n; ++i) {
            if (current[i] == order[i])
                continue;
            std::size_t j = 0;
            while (j < n && current[j] != order[i])
                ++j;
            if (j == n)
                return XYZTR_BadOrder;
            // The entry at j comes to i; those from i to j-1 move one place
            // further. A repeated entry (j < i) moves nothing up and only
            // marks position i, where the move then fails.
            const unsigned int moved = current[j];
            for (std::size_t k = j; k > i; --k) {
                current[k] = current[k - 1];
                step[k] = step[k - 1];
            }
            current[i] = moved;
            step[i] = static_cast<unsigned int>(j);
            work.TransposeAligning(step);
            for (std::size_t p = 0; p < n; ++p)
                step[p] = static_cast<unsigned int>(p);
        }
    } catch (int code) {
        return code;
    } catch (...) {
        return -1;
    }
    *this = work;
    return 0;
}

int TXYZArray::TransposeAligning(std::vector<unsigned int> order) {
    const std::size_t levels = static_cast<std::size_t>(ZDepth()) + 1;
    if (levels < 2)
        return 0;
    const std::size_t n = order.size();
    if (n > levels)
        throw static_cast<int>(XYZTR_BadOrder);
    if (n == 0)
        throw static_cast<int>(XYZTR_NoMove);
    if (order[0] != 0) {
        if (order[0] >= n)
            throw static_cast<int>(XYZTR_RepeatedLevel);
        Rotate(order[0]);
        return 0;
    }
    if (n == 1)
        throw static_cast<int>(XYZTR_NoMove);
    std::vector<unsigned int> sub(n - 1);
    for (std::size_t k = 0; k + 1 < n; ++k)
        sub[k] = order[k + 1] - 1;
    const unsigned int children = Children(*this);
    for (unsigned int i = 0; i < children; ++i)
        Z[i].TransposeAligning(sub);
    return 0;
}

int TXYZArray::Rotate(unsigned int level) {
    AlignLevel(static_cast<int>(level), FT_Linear);
    const TXYZArray* first = this;
    for (unsigned int d = 0; d < level; ++d) {
        // An empty Z axis is as much a missing level as no Z axis at all.
        if (!first->HasZAxis() || Children(*first) == 0)
            throw static_cast<int>(XYZTR_MissingLevel);
        first = &first->Z[0];
    }
    TXYZArray rotated(*first);
    rotated.SetArrayType(XYZ_X_AXIS | XYZ_Z_AXIS);
    const unsigned int n = rotated.size();
    for (unsigned int i = 0; i < n; ++i)
        rotated.Z[i] = *this;
    std::vector<unsigned int> order;
    order.push_back(level);
    for (unsigned int d = 0; d < level; ++d)
        order.push_back(d);
    MoveData(rotated, static_cast<int>(level), order);
    *this = rotated;
    return 0;
}

// ---------------------------------------------------------------------------
// Two-level-number transposition

int TXYZArray::Transpose(unsigned int a, unsigned int b) {
    if (!HasXAxis())
        throw TKZExceptions(AnsiString("TXYZArray Internal Error: Transpose Not Allowed without "
                                       "X-Axis Level in Tree Data Structure."));
    if (!HasZAxis())
        throw TKZExceptions(AnsiString("TXYZArray Internal Error: Attempting to Transpose Single "
                                       "Level Tree Data Structure."));
    if (a == b)
        return 0;
    if (a > b)
        std::swap(a, b);
    try {
        TXYZArray work(*this);
        TXYZArray result;
        const unsigned int depth = work.ZDepth();
        if (a == 0 && b == 1 && depth == 1) {
            // Pairing by index would read past a child shorter than the
            // first; such a level is moved by value instead.
            if (PairsByIndex(work)) {
                work.TransposeFast(result);
                *this = result;
            } else {
                work.Rotate(1);
                *this = work;
            }
        } else if (a == 0) {
            work.Rotate(b);
            *this = work;
        } else {
            Transpose(result, a, b);
            *this = result;
        }
    } catch (int code) {
        return code;
    }
    return 0;
}

int TXYZArray::TransposeFast(TXYZArray& target) {
    const TXYZArray all(*this);
    if (Children(all) == 0)
        throw static_cast<int>(XYZTR_MissingLevel);
    if (!PairsByIndex(all))
        throw static_cast<int>(XYZTR_NotFound);
    const TXYZArray first(all.Z[0]);
    const bool real = first.HasYAxis();
    const TAxisInfo& valueAxis = real ? static_cast<const TAxisInfo&>(first.Y) : first.C;
    const TKZDataType dataType = valueAxis.GetDataType();
    const TKZUnitType unitType = valueAxis.GetUnitType();
    const TKZUnitMultiplier multiplier = valueAxis.GetUnitMultiplier();
    const int32_t flags = valueAxis.GetAxisFlags();
    const AnsiString format = valueAxis.GetFormat();

    TXYZArray result(first);
    result.SetArrayType(XYZ_X_AXIS | XYZ_Z_AXIS);
    const unsigned int n = result.size();
    const unsigned int m = all.size();
    // Every new curve starts as the same shape, the old level's positions
    // with an empty value axis, made once: made from the whole level for
    // each curve, every curve would copy and drop the level's children.
    TXYZArray shape(all);
    if (real) {
        shape.SetArrayType(XYZ_X_AXIS | XYZ_Y_AXIS);
        shape.Y.SetAxisInfo(dataType, unitType, multiplier, flags, format);
    } else {
        shape.SetArrayType(XYZ_X_AXIS | XYZ_C_AXIS);
        shape.C.SetAxisInfo(dataType, unitType, multiplier, flags, format);
    }
    // Each new curve gathers one value from every old one: the old curves'
    // values are found once, not through the tree again for every value,
    // and each new curve is unshared once rather than asked at every write.
    std::vector<const double*> ys;
    std::vector<const std::complex<double>*> cs;
    for (unsigned int j = 0; j < m; ++j) {
        if (real)
            ys.push_back(all.Z[j].Y.begin());
        else
            cs.push_back(all.Z[j].C.begin());
    }
    for (unsigned int i = 0; i < n; ++i) {
        TXYZArray& child = result.Z[i];
        child = shape;
        if (real) {
            double* to = child.Y.begin();
            for (unsigned int j = 0; j < m; ++j)
                to[j] = ys[j][i];
        } else {
            std::complex<double>* to = child.C.begin();
            for (unsigned int j = 0; j < m; ++j)
                to[j] = cs[j][i];
        }
    }
    target = result;
    return 0;
}

// ---------------------------------------------------------------------------
// Rebuilding transposition

int TXYZArray::Transpose(TXYZArray& target, unsigned int a, unsigned int b) const {
    target.resize(0);
    const unsigned int depth = ZDepth();
    std::vector<unsigned int> order(depth + 2);
    for (unsigned int p = 0; p < order.size(); ++p)
        order[p] = p;
    if (a >= b || b >= order.size())
        throw TKZExceptions(AnsiString("Transpose error: A target dimension does not exist."));
    const unsigned int moved = order[b];
    order.erase(order.begin() + b);
    order.insert(order.begin() + a, moved);

    TPathGuard guard;
    int level = -1;
    int spare = 0;
    BuildRootToLeafPaths(guard.Path, level, spare, order, target);
    target.AutoReduceAll();
    return 0;
}

// ---------------------------------------------------------------------------
// Order check, rectangular levels, sorting

int TXYZArray::Reorder(std::vector<unsigned int>& order) {
    const std::size_t levels = static_cast<std::size_t>(ZDepth()) + 1;
    if (order.size() != levels)
        return XYZTR_BadOrder;
    for (std::size_t p = 0; p < levels; ++p)
        if (order[p] != p && order[p] >= levels)
            return XYZTR_BadOrder;
    return Transpose(order);
}

int TXYZArray::MakeRectangular(std::vector<std::vector<TXYZArray*>>& levels) {
    // Every union is taken before the first node is resampled.
    std::vector<TXYZArray> unions;
    unions.reserve(levels.size());
    for (const std::vector<TXYZArray*>& nodes : levels) {
        TXYZArray all;
        if (!nodes.empty()) {
            all.SetArrayType(nodes[0]->ArrayType);
            all.X.SetDataType(nodes[0]->X.GetDataType());
        }
        for (const TXYZArray* node : nodes) {
            const unsigned int n = node->HasXAxis() ? std::min(node->size(), node->X.size()) : 0u;
            for (unsigned int i = 0; i < n; ++i) {
                TXYZElement element;
                element.x = node->X[i];
                all.InsertUnique(element);
            }
        }
        unions.push_back(all);
    }
    for (std::size_t d = levels.size(); d-- > 1;)
        for (TXYZArray* node : levels[d])
            node->AlignData(unions[d], FT_Linear);
    return 0;
}

void TXYZArray::SortOnX() {
    if (!HasXAxis())
        return;
    const unsigned int n = std::min(size(), X.size());
    if (n < 2)
        return;
    const bool withY = HasYAxis() && Y.size() >= n;
    const bool withZ = HasZAxis() && Z.size() >= n;
    const bool withC = HasCAxis() && C.size() >= n;
    for (unsigned int m = n - 1; m > 0; --m) {
        bool exchanged = false;
        for (unsigned int i = 0; i < m; ++i) {
            // Values that do not compare are exchanged too, so they drift up.
            if (X[i] <= X[i + 1])
                continue;
            std::swap(X[i], X[i + 1]);
            if (withY)
                std::swap(Y[i], Y[i + 1]);
            if (withZ) {
                const TXYZArray held(Z[i]);
                Z[i] = Z[i + 1];
                Z[i + 1] = held;
            }
            if (withC)
                std::swap(C[i], C[i + 1]);
            exchanged = true;
        }
        if (!exchanged)
            break;
    }
}
