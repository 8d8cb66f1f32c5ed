// Single positions of a tree by index path, sorted insertion of X values, the
// nodes of each depth, level alignment, lookup by X coordinates and the
// refilling of a level from another tree: the machinery under the level moves.
//
// Failures inside this machinery are plain ints thrown to the Transpose entry
// points. An index path or a coordinate that leaves the tree is answered as
// such (false, -1, or a thrown code), never by reading past an axis.

#include "XYZArray.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

namespace {

// Exact comparison: equal unless one is greater than the other, so that a
// NaN on either side matches.
bool Matches(double a, double b) {
    return !(a > b) && !(b > a);
}

unsigned int Children(const TXYZArray& node) {
    return node.HasZAxis() ? std::min(node.size(), node.Z.size()) : 0u;
}

// The X values of a node that can be read, one per position.
unsigned int XPositions(const TXYZArray& node) {
    return node.HasXAxis() ? std::min(node.size(), node.X.size()) : 0u;
}

// The node index[0..depth-1] leads to, or null when the path leaves the tree.
TXYZArray* Descend(TXYZArray* node, const unsigned int* index, unsigned int depth) {
    for (unsigned int d = 0; d < depth; ++d) {
        if (!node->HasZAxis() || index[d] >= Children(*node))
            return nullptr;
        node = &node->Z[index[d]];
    }
    return node;
}

// The description of a value axis taken from the axis its values came from:
// the computed caption as label, then type, units, flags and format.
void TakeDescription(TAxisInfo& target, const TAxisInfo& source) {
    target.SetLabel(source.GetLabel());
    target.SetAxisInfo(source.GetDataType(), source.GetUnitType(), source.GetUnitMultiplier(),
                       source.GetAxisFlags(), source.GetFormat());
}

// The first position of a node whose X value matches q. A refill looks up
// every combination of a level, so it remembers which nodes have strictly
// ascending X values (no NaN, no repeats): there the first match is the only
// one and a binary search finds it, instead of a scan per lookup.
struct TSearchCache {
    std::unordered_map<const TXYZArray*, bool> ascending;
};

// What one refill keeps across its lookups. The search cache is left out
// when the target is the source itself, whose nodes the refill changes.
struct TRefill {
    TSearchCache* cache = nullptr;
    std::vector<double> q;
    TXYZData found;
};

constexpr unsigned int kScanLength = 16;

bool StrictlyAscending(const TXYZArray& node, unsigned int n) {
    for (unsigned int i = 1; i < n; ++i)
        if (!(node.X[i - 1] < node.X[i]))
            return false;
    return true;
}

unsigned int FirstMatch(const TXYZArray& node, double q, TSearchCache* cache) {
    const unsigned int n = XPositions(node);
    if (cache != nullptr && n > kScanLength) {
        auto [entry, added] = cache->ascending.try_emplace(&node, false);
        if (added)
            entry->second = StrictlyAscending(node, n);
        if (entry->second) {
            if (std::isnan(q))
                return 0; // a NaN matches the first value
            const double* first = node.X.begin();
            const double* at = std::lower_bound(first, first + n, q);
            const auto k = static_cast<unsigned int>(at - first);
            return k < n && Matches(*at, q) ? k : n;
        }
    }
    unsigned int k = 0;
    while (k < n && !Matches(node.X[k], q))
        ++k;
    return k;
}

int NothingFound(TXYZData& data) {
    data.Type = 0;
    data.Source = nullptr;
    return -1;
}

// q is working storage for the coordinates in tree order.
int Lookup(const TXYZArray& root, const std::vector<double>& x,
           const std::vector<unsigned int>& order, TXYZData& data, std::vector<double>& q,
           TSearchCache* cache) {
    if (order.size() != x.size())
        throw static_cast<int>(XYZTR_BadOrder);
    q.assign(order.size(), 0.0);
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (order[i] >= q.size())
            throw static_cast<int>(XYZTR_BadOrder);
        q[order[i]] = x[i];
    }
    data.Type = 0;
    data.Source = nullptr;
    const TXYZArray* node = &root;
    for (std::size_t j = 0; j < q.size(); ++j) {
        const unsigned int k = FirstMatch(*node, q[j], cache);
        // Nothing is stored under a coordinate that the node lacks.
        if (k >= XPositions(*node))
            return NothingFound(data);
        if (node->HasZAxis()) {
            if (k >= node->Z.size())
                return NothingFound(data);
            node = &node->Z[k];
            data.Type = XYZ_Z_AXIS;
            data.Source = node;
            continue;
        }
        if (node->HasYAxis() && k < node->Y.size()) {
            data.Type = XYZ_Y_AXIS;
            data.Element.y = node->Y[k];
            data.Source = node;
            return 0;
        }
        if (!node->HasYAxis() && node->HasCAxis() && k < node->C.size()) {
            data.Type = XYZ_C_AXIS;
            data.Element.c = node->C[k];
            data.Source = node;
            return 0;
        }
        // A node with X values only holds nothing under them.
        return NothingFound(data);
    }
    return -1;
}

void Refill(const TXYZArray& source, TXYZArray& target, int depth,
            const std::vector<unsigned int>& order, int& level, std::vector<double>& x,
            TRefill& refill) {
    if (target.HasZAxis() && level < depth) {
        ++level;
        const unsigned int n = std::min(Children(target), XPositions(target));
        for (unsigned int i = 0; i < n; ++i) {
            x.push_back(target.X[i]);
            Refill(source, target.Z[i], depth, order, level, x, refill);
            x.pop_back();
        }
        --level;
        return;
    }
    const unsigned int n = XPositions(target);
    TXYZData& found = refill.found;
    for (unsigned int j = 0; j < n; ++j) {
        x.push_back(target.X[j]);
        Lookup(source, x, order, found, refill.q, refill.cache);
        switch (found.Type) {
        case XYZ_Y_AXIS:
            target.SetArrayType(XYZ_X_AXIS | XYZ_Y_AXIS);
            if (j == 0)
                TakeDescription(target.Y, found.Source->Y);
            target.Y[j] = found.Element.y;
            break;
        case XYZ_C_AXIS:
            target.SetArrayType(XYZ_X_AXIS | XYZ_C_AXIS);
            if (j == 0)
                TakeDescription(target.C, found.Source->C);
            target.C[j] = found.Element.c;
            break;
        case XYZ_Z_AXIS:
            target.SetArrayType(XYZ_X_AXIS | XYZ_Z_AXIS);
            target.Z[j] = *found.Source;
            break;
        default:
            // Nothing under this combination: a failure, never a success code.
            throw static_cast<int>(XYZTR_NotFound);
        }
        x.pop_back();
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Element access

TXYZElement TXYZArray::GetElement(unsigned int i) const {
    TXYZElement element;
    if (HasZAxis() && i < Z.size())
        element.z = Z[i];
    if (HasYAxis() && i < Y.size())
        element.y = Y[i];
    if (HasXAxis() && i < X.size())
        element.x = X[i];
    if (HasCAxis() && i < C.size())
        element.c = C[i];
    return element;
}

bool TXYZArray::GetElement(unsigned int* index, unsigned int depth, TXYZElement& element,
                           unsigned short& type) {
    TXYZArray* node = Descend(this, index, depth);
    if (node == nullptr)
        return false;
    const unsigned int p = index[depth];
    if (p >= node->size())
        return false;
    type = node->ArrayType;
    if (node->HasXAxis() && p < node->X.size())
        element.x = node->X[p];
    if (node->HasYAxis() && p < node->Y.size())
        element.y = node->Y[p];
    if (node->HasZAxis() && p < node->Z.size())
        element.z = node->Z[p];
    if (node->HasCAxis() && p < node->C.size())
        element.c = node->C[p];
    return true;
}

bool TXYZArray::SetElement(unsigned int* index, unsigned int depth, TXYZElement& element,
                           unsigned short mask) {
    TXYZArray* node = Descend(this, index, depth);
    if (node == nullptr)
        return false;
    const unsigned int p = index[depth];
    if (p >= node->size())
        return false;
    const unsigned short bits = mask & node->ArrayType;
    if ((bits & XYZ_X_AXIS) != 0 && p < node->X.size())
        node->X[p] = element.x;
    if ((bits & XYZ_Y_AXIS) != 0 && p < node->Y.size())
        node->Y[p] = element.y;
    if ((bits & XYZ_Z_AXIS) != 0 && p < node->Z.size())
        node->Z[p] = element.z;
    if ((bits & XYZ_C_AXIS) != 0 && p < node->C.size())
        node->C[p] = element.c;
    return true;
}

bool TXYZArray::TransposeDataFrom(TXYZArray& source, unsigned int depth, unsigned int* index,
                                  unsigned int* counts, unsigned int a, unsigned int b) {
    if (depth > b)
        return false;
    if (depth != b) {
        for (index[depth] = 0; index[depth] < counts[depth]; ++index[depth])
            if (!TransposeDataFrom(source, depth + 1, index, counts, a, b))
                return false;
        return true;
    }
    for (index[b] = 0; index[b] < counts[b]; ++index[b]) {
        TXYZElement element;
        unsigned short type = 0;
        if (!source.GetElement(index, b, element, type))
            return false;
        std::swap(index[a], index[b]);
        // This array carries its own X axes: only values and sub-arrays move.
        const bool written = SetElement(index, b, element, type & 0xE);
        std::swap(index[a], index[b]);
        if (!written)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Sorted insertion and level arrays

int TXYZArray::InsertUnique(const TXYZElement& element) {
    TXYZElement working;
    working.x = element.x;
    const unsigned int n = size();
    if (n == 0) {
        push_back(working);
        return 0;
    }
    if (!HasXAxis())
        return -1;
    // Inserting into a node whose present axes differ in length would write
    // past the shorter ones.
    if ((HasYAxis() && Y.size() != n) || (HasZAxis() && Z.size() != n) ||
        (HasCAxis() && C.size() != n))
        return -1;
    for (unsigned int i = 0; i < n; ++i) {
        if (X[i] > working.x) {
            insert(i, working);
            return static_cast<int>(i);
        }
        if (Matches(X[i], working.x))
            return static_cast<int>(i);
    }
    push_back(working);
    return static_cast<int>(n);
}

void TXYZArray::BuildLevelArray(std::vector<std::vector<TXYZArray*>>& levels) {
    int level = -1;
    BuildLevelArray(levels, level);
}

void TXYZArray::BuildLevelArray(std::vector<std::vector<TXYZArray*>>& levels, int& level) {
    ++level;
    if (static_cast<std::size_t>(level) < levels.size())
        levels[static_cast<std::size_t>(level)].push_back(this);
    else
        levels.push_back({this});
    const unsigned int n = Children(*this);
    for (unsigned int i = 0; i < n; ++i)
        Z[i].BuildLevelArray(levels, level);
    --level;
}

// ---------------------------------------------------------------------------
// Level alignment

int TXYZArray::AlignLevel(int level, TXYZFillType fill) {
    std::vector<std::vector<TXYZArray*>> levels;
    BuildLevelArray(levels);
    // A level the tree does not reach has no nodes to align: the move that
    // asked for it lacks that level.
    if (level < 0 || static_cast<std::size_t>(level) >= levels.size())
        throw static_cast<int>(XYZTR_MissingLevel);
    std::vector<TXYZArray*>& nodes = levels[static_cast<std::size_t>(level)];
    if (nodes.size() == 1)
        return 0;
    const TXYZArray& first = *nodes[0];
    if (!first.HasXAxis())
        return 0;
    bool same = true;
    for (std::size_t k = 1; k < nodes.size() && same; ++k)
        same = nodes[k]->X.HasSameDataAs(first.X);
    if (same)
        return 0;

    TXYZArray all(first.ArrayType);
    all.X.SetLabel(first.X.GetLabel());
    all.X.SetAxisInfo(first.X.GetDataType(), first.X.GetUnitType(), first.X.GetUnitMultiplier(),
                      first.X.GetAxisFlags(), first.X.GetFormat());
    for (const TXYZArray* node : nodes) {
        const unsigned int n = XPositions(*node);
        for (unsigned int i = 0; i < n; ++i) {
            TXYZElement element;
            element.x = node->X[i];
            all.InsertUnique(element);
        }
    }
    // A node that cannot be resampled keeps its X values; the lookups of the
    // move that follows then find nothing there and report it.
    for (TXYZArray* node : nodes)
        node->AlignData(all, fill);
    return 0;
}

// ---------------------------------------------------------------------------
// Lookup by coordinates and level refill

int TXYZArray::GetData(std::vector<double>& x, std::vector<unsigned int>& order,
                       TXYZData& data) const {
    std::vector<double> q;
    return Lookup(*this, x, order, data, q, nullptr);
}

void TXYZArray::MoveData(TXYZArray& target, int depth, std::vector<unsigned int>& order) {
    int level = 0;
    std::vector<double> x;
    MoveData(target, depth, order, level, x);
}

void TXYZArray::MoveData(TXYZArray& target, int depth, std::vector<unsigned int>& order, int& level,
                         std::vector<double>& x) {
    TSearchCache cache;
    TRefill refill;
    if (&target != this)
        refill.cache = &cache;
    Refill(*this, target, depth, order, level, x, refill);
}
