// Root-to-leaf paths: a tree taken apart into one path per leaf value and
// paths inserted into another tree in a new level order. The rebuilding
// transposition runs on the path-element form.
//
// Trees come from files, so a path is never trusted to fit the order or the
// nodes already built: where it does not, the insertion stops with the
// transpose error instead of reading or writing past an axis.

#include "XYZArray.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace {

const char* const kNoTargetDimension = "Transpose error: A target dimension does not exist.";

[[noreturn]] void ThrowNoTargetDimension() {
    throw TKZExceptions(AnsiString(kNoTargetDimension));
}

// The positions that can be visited: size() by the container's rule, never
// more than the axis read at them holds.
template <class Axis> unsigned int Fits(const TXYZArray& node, const Axis& axis) {
    return std::min(node.size(), axis.size());
}

unsigned int Children(const TXYZArray& node) {
    return node.HasZAxis() ? Fits(node, node.Z) : 0u;
}

// Exact comparison: equal unless one is greater than the other.
bool Matches(double a, double b) {
    return !(a > b) && !(b > a);
}

void Describe(TXYZPathElement& step, const TAxisInfo& axis, const TXYZArray& source) {
    step.UnitMultiplier = axis.GetUnitMultiplier();
    step.DataType = axis.GetDataType();
    step.UnitType = axis.GetUnitType();
    step.AxisFlags = axis.GetAxisFlags();
    step.Format = axis.GetFormat();
    step.Label = axis.GetLabelSetting();
    step.Source = &source;
}

// The path owns its steps from the moment they are appended.
TXYZPathElement& AppendStep(std::vector<TXYZPathElement*>& path) {
    auto step = std::make_unique<TXYZPathElement>();
    path.push_back(nullptr);
    path.back() = step.release();
    return *path.back();
}

void DropLastStep(std::vector<TXYZPathElement*>& path) {
    if (path.empty())
        return;
    std::unique_ptr<TXYZPathElement> last(path.back());
    path.pop_back();
}

void TakeDescription(TAxisInfo& axis, const TXYZPathElement& step) {
    axis.SetLabel(step.Label);
    axis.SetAxisInfo(step.DataType, step.UnitType, step.UnitMultiplier,
                     static_cast<int32_t>(step.AxisFlags), step.Format);
}

// The position of x in a node with positions: where it is, or where it goes
// (before the first larger value, else at the end); found tells which.
unsigned int Locate(const TXYZArray& node, double x, bool& found) {
    const unsigned int n = Fits(node, node.X);
    for (unsigned int i = 0; i < n; ++i) {
        if (node.X[i] > x) {
            found = false;
            return i;
        }
        if (Matches(node.X[i], x)) {
            found = true;
            return i;
        }
    }
    found = false;
    return n;
}

// A node that already has positions must be of the kind the path needs
// there: an X axis, and sub-arrays above the leaves or the leaf's value axis.
bool KindFits(const TXYZArray& node, unsigned short kind) {
    if (!node.HasXAxis() || node.X.size() != node.size())
        return false;
    if ((kind & XYZ_Z_AXIS) != 0)
        return node.HasZAxis() && node.Z.size() == node.size();
    if ((kind & XYZ_Y_AXIS) != 0)
        return node.HasYAxis() && node.Y.size() == node.size();
    return node.HasCAxis() && node.C.size() == node.size();
}

// Puts the element at its X position in node, or finds the position holding
// it already; answers the position. An empty node first becomes `kind`, with
// room for `expected` positions.
unsigned int Place(TXYZArray& node, const TXYZElement& element, unsigned short kind,
                   unsigned int expected, bool& created) {
    created = node.size() == 0;
    if (created) {
        node.SetArrayType(kind);
        if (expected > 0)
            node.reserve(expected);
        node.push_back(element);
        return 0;
    }
    if (!KindFits(node, kind))
        ThrowNoTargetDimension();
    bool found = false;
    const unsigned int i = Locate(node, element.x, found);
    if (!found) {
        if (i < node.size())
            node.insert(i, element);
        else
            node.push_back(element);
    }
    return i;
}

} // namespace

// ---------------------------------------------------------------------------
// Path-element form

void TXYZArray::BuildRootToLeafPaths(std::vector<TXYZPathElement*>& path, int& level, int& spare,
                                     std::vector<unsigned int>& order, TXYZArray& target) const {
    ++level;
    if (HasZAxis()) {
        const unsigned int n = Children(*this);
        for (unsigned int i = 0; i < n; ++i) {
            TXYZPathElement& step = AppendStep(path);
            step.Type = ArrayType;
            if (HasXAxis() && i < X.size())
                step.X = X[i];
            else if (i < C.size())
                step.C = C[i];
            Describe(step, X, *this);
            Z[i].BuildRootToLeafPaths(path, level, spare, order, target);
        }
    } else {
        const bool real = HasYAxis();
        const unsigned int n = std::min(Fits(*this, X), real ? Y.size() : C.size());
        for (unsigned int j = 0; j < n; ++j) {
            TXYZPathElement& xStep = AppendStep(path);
            xStep.Type = ArrayType & XYZ_X_AXIS;
            xStep.X = X[j];
            Describe(xStep, X, *this);
            TXYZPathElement& valueStep = AppendStep(path);
            if (real) {
                valueStep.Type = ArrayType & XYZ_Y_AXIS;
                valueStep.Y = Y[j];
                Describe(valueStep, Y, *this);
            } else {
                valueStep.Type = ArrayType & XYZ_C_AXIS;
                valueStep.C = C[j];
                Describe(valueStep, C, *this);
            }
            target.Insert(path, order);
            DropLastStep(path);
            DropLastStep(path);
        }
    }
    // The step our parent appended for this node.
    DropLastStep(path);
    --level;
}

void TXYZArray::Insert(std::vector<TXYZPathElement*>& path, std::vector<unsigned int>& order) {
    const std::size_t m = path.size();
    if (m < 2 || order.size() < m)
        ThrowNoTargetDimension();
    TXYZArray* node = this;
    for (std::size_t j = 0; j + 2 <= m; ++j) {
        const unsigned int s = order[j];
        if (s > m - 2)
            ThrowNoTargetDimension();
        const TXYZPathElement& xStep = *path[s];
        const bool last = j == m - 2;
        TXYZElement element;
        element.x = xStep.X;
        unsigned short kind = XYZ_X_AXIS | XYZ_Z_AXIS;
        const TXYZPathElement* valueStep = nullptr;
        if (last) {
            if (order[j + 1] >= m)
                ThrowNoTargetDimension();
            valueStep = path[order[j + 1]];
            if ((valueStep->Type & XYZ_Y_AXIS) != 0) {
                kind = XYZ_X_AXIS | XYZ_Y_AXIS;
                element.y = valueStep->Y;
            } else {
                kind = XYZ_X_AXIS | XYZ_C_AXIS;
                element.c = valueStep->C;
            }
        }
        bool created = false;
        const unsigned int expected = xStep.Source != nullptr ? xStep.Source->size() : 0u;
        const unsigned int i = Place(*node, element, kind, expected, created);
        if (created) {
            // A node made here carries the descriptions of the axes its
            // values come from.
            if (last) {
                if (kind == (XYZ_X_AXIS | XYZ_Y_AXIS))
                    TakeDescription(node->Y, *valueStep);
                else
                    TakeDescription(node->C, *valueStep);
            }
            TakeDescription(node->X, xStep);
        }
        if (!last)
            node = &node->Z[i];
    }
}

// ---------------------------------------------------------------------------
// X-coordinate form

void TXYZArray::BuildRootToLeafPaths(std::vector<double>& path, std::vector<unsigned int>& order,
                                     TXYZArray& target) const {
    if (HasZAxis()) {
        const unsigned int n = std::min(Children(*this), X.size());
        for (unsigned int i = 0; i < n; ++i) {
            path.push_back(X[i]);
            Z[i].BuildRootToLeafPaths(path, order, target);
        }
    } else {
        // Only leaves with X and Y values have paths of this form.
        const unsigned int n = HasYAxis() ? std::min(Fits(*this, X), Y.size()) : 0u;
        for (unsigned int j = 0; j < n; ++j) {
            path.push_back(X[j]);
            path.push_back(Y[j]);
            target.Insert(path, order);
            path.pop_back();
            path.pop_back();
        }
    }
    if (!path.empty())
        path.pop_back();
}

void TXYZArray::Insert(std::vector<double>& path, std::vector<unsigned int>& order) {
    const std::size_t m = path.size();
    if (m < 2 || order.size() < m)
        ThrowNoTargetDimension();
    TXYZArray* node = this;
    for (std::size_t j = 0; j + 2 <= m; ++j) {
        const unsigned int s = order[j];
        if (s > m - 2)
            ThrowNoTargetDimension();
        const bool last = j == m - 2;
        TXYZElement element;
        element.x = path[s];
        unsigned short kind = XYZ_X_AXIS | XYZ_Z_AXIS;
        if (last) {
            if (order[j + 1] >= m)
                ThrowNoTargetDimension();
            element.y = path[order[j + 1]];
            kind = XYZ_X_AXIS | XYZ_Y_AXIS;
        }
        bool created = false;
        const unsigned int i = Place(*node, element, kind, 0, created);
        if (!last)
            node = &node->Z[i];
    }
}

// ---------------------------------------------------------------------------
// Index-path form

void TXYZArray::BuildRootToLeafPaths(const TXYZArray& source, std::vector<unsigned int>& order,
                                     std::vector<unsigned int>& index, TXYZArray& target,
                                     int& level, int depth, TXYZPathElement& description) const {
    ++level;
    if (HasZAxis() && level < depth) {
        const unsigned int n = Children(*this);
        for (unsigned int i = 0; i < n; ++i) {
            index.push_back(i);
            Z[i].BuildRootToLeafPaths(source, order, index, target, level, depth, description);
        }
    } else {
        const unsigned int n = size();
        TXYZElement element;
        std::vector<unsigned int> permuted;
        for (unsigned int j = 0; j < n; ++j) {
            index.push_back(j);
            if (order.size() < index.size())
                ThrowNoTargetDimension();
            permuted.clear();
            for (std::size_t p = 0; p < index.size(); ++p) {
                if (order[p] >= index.size())
                    ThrowNoTargetDimension();
                permuted.push_back(index[order[p]]);
            }
            if (source.GetElement(index, element) != 0)
                ThrowNoTargetDimension();
            target.Insert(permuted, element, description);
            index.pop_back();
        }
    }
    if (!index.empty())
        index.pop_back();
    --level;
}

int TXYZArray::GetElement(std::vector<unsigned int> index, TXYZElement& element) const {
    if (index.empty())
        return 1;
    const TXYZArray* node = this;
    std::size_t d = 0;
    while (d + 1 < index.size() && node->HasZAxis()) {
        if (index[d] >= Children(*node))
            return 1;
        node = &node->Z[index[d]];
        ++d;
    }
    const unsigned int p = index[d];
    if (node->HasYAxis()) {
        if (p >= node->Y.size())
            return 1;
        element.y = node->Y[p];
    } else {
        if (p >= node->C.size())
            return 1;
        element.c = node->C[p];
    }
    return 0;
}

void TXYZArray::Insert(std::vector<unsigned int>& index, const TXYZElement& element,
                       TXYZPathElement& description) {
    if (index.empty())
        ThrowNoTargetDimension();
    TXYZArray* node = this;
    std::size_t d = 0;
    while (d + 1 < index.size() && node->HasZAxis()) {
        if (index[d] >= Children(*node))
            ThrowNoTargetDimension();
        node = &node->Z[index[d]];
        ++d;
    }
    const unsigned int p = index[d];
    if (p >= node->size())
        ThrowNoTargetDimension();
    if (p == 0) {
        const bool real = description.Type == (XYZ_X_AXIS | XYZ_Y_AXIS);
        node->SetArrayType(real ? XYZ_X_AXIS | XYZ_Y_AXIS : XYZ_X_AXIS | XYZ_C_AXIS);
        TAxisInfo& axis = real ? static_cast<TAxisInfo&>(node->Y) : node->C;
        axis.SetAxisInfo(description.DataType, description.UnitType, description.UnitMultiplier,
                         static_cast<int32_t>(description.AxisFlags), description.Format);
    }
    if (node->HasYAxis() && p < node->Y.size())
        node->Y[p] = element.y;
    else if (node->HasCAxis() && p < node->C.size())
        node->C[p] = element.c;
    else
        ThrowNoTargetDimension();
}
