#include "XYZArray.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// The children a walk visits: size() by the container's rule, never more
// than the Z axis holds.
unsigned int Children(const TXYZArray& node) {
    return std::min(node.size(), node.Z.size());
}

template <class Callback>
bool LeafWalkC(const TXYZArray& node, const Callback& callback, void* data) {
    if (!node.HasZAxis())
        return callback(node, data);
    const unsigned int n = Children(node);
    for (unsigned int i = 0; i < n; ++i)
        if (!LeafWalkC(node.Z[i], callback, data))
            return false;
    return true;
}

// The non-const element access unshares the Z axis before a child is handed
// out, so what the callback changes is never seen through a copy.
template <class Callback> bool LeafWalk(TXYZArray& node, const Callback& callback, void* data) {
    if (!node.HasZAxis())
        return callback(node, data);
    const unsigned int n = Children(node);
    for (unsigned int i = 0; i < n; ++i)
        if (!LeafWalk(node.Z[i], callback, data))
            return false;
    return true;
}

template <class Callback>
bool LevelWalkC(const TXYZArray& node, unsigned int level, const Callback& callback, void* data) {
    if (level == 0)
        return callback(node, data);
    if (!node.HasZAxis())
        return false;
    const unsigned int n = Children(node);
    for (unsigned int i = 0; i < n; ++i)
        if (!LevelWalkC(node.Z[i], level - 1, callback, data))
            return false;
    return true;
}

template <class Callback>
bool LevelWalk(TXYZArray& node, unsigned int level, const Callback& callback, void* data) {
    if (level == 0)
        return callback(node, data);
    if (!node.HasZAxis())
        return false;
    const unsigned int n = Children(node);
    for (unsigned int i = 0; i < n; ++i)
        if (!LevelWalk(node.Z[i], level - 1, callback, data))
            return false;
    return true;
}

enum class TFlagOp { Set, Add, Remove };

struct TFlagChange {
    TFlagOp op;
    int32_t flags;
};

void ApplyFlags(TAxisInfo& info, const TFlagChange& change) {
    switch (change.op) {
    case TFlagOp::Set:
        info.SetAxisFlags(change.flags);
        break;
    case TFlagOp::Add:
        info.SetAxisFlag(change.flags);
        break;
    case TFlagOp::Remove:
        info.ClearAxisFlag(change.flags);
        break;
    }
}

bool ChangeX(TXYZArray& node, void* data) {
    ApplyFlags(node.X, *static_cast<const TFlagChange*>(data));
    return true;
}
bool ChangeY(TXYZArray& node, void* data) {
    ApplyFlags(node.Y, *static_cast<const TFlagChange*>(data));
    return true;
}
bool ChangeZ(TXYZArray& node, void* data) {
    ApplyFlags(node.Z, *static_cast<const TFlagChange*>(data));
    return true;
}

// True when one of the values is not a number: its bits without the sign
// lie above those of infinity, and the subtraction wraps into the top bit.
bool AnyNaN(const double* p, std::size_t n) {
    constexpr uint64_t kInfinity = 0x7FF0000000000000u;
    constexpr uint64_t kMagnitude = 0x7FFFFFFFFFFFFFFFu;
    uint64_t wrapped = 0;
    for (std::size_t i = 0; i < n; ++i) {
        uint64_t bits;
        std::memcpy(&bits, p + i, sizeof bits);
        wrapped |= kInfinity - (bits & kMagnitude);
    }
    return (wrapped >> 63) != 0;
}

// Compares the X axes of siblings with child 0's, as TXYZAxis::operator==
// does (the same bodies, or equal values and equal descriptions), at the
// speed of memcmp: the reader runs it on every level it reads. Equal bytes
// are equal values unless one is not a number, which equals nothing; other
// bytes (0 against -0, say) are settled value by value.
class TFirstX {
public:
    explicit TFirstX(const TXYZNumericAxis<double>& x) : x_(x) {}

    bool Equals(const TXYZNumericAxis<double>& other) {
        if (other.IsSameAs(x_))
            return true;
        const std::size_t n = x_.size();
        if (other.size() != n || !(static_cast<const TAxisInfo&>(other) == x_))
            return false;
        if (n == 0)
            return true;
        const double* p = other.begin();
        const double* q = x_.begin();
        if (std::memcmp(p, q, n * sizeof(double)) == 0) {
            if (hasNaN_ < 0)
                hasNaN_ = AnyNaN(q, n) ? 1 : 0;
            return hasNaN_ == 0;
        }
        for (std::size_t i = 0; i < n; ++i)
            if (!(p[i] == q[i]))
                return false;
        return true;
    }

private:
    const TXYZNumericAxis<double>& x_;
    int hasNaN_ = -1; // not looked at yet
};

// The flags word is 32 bits wide in every stored form; wider bits have no meaning.
bool ChangeLevel(TXYZArray& root, unsigned int level, TXYZArrayCallback callback, TFlagOp op,
                 long flags) {
    TFlagChange change{op, static_cast<int32_t>(flags)};
    return RecurseXYZArray(root, level, callback, &change);
}

} // namespace

// ---------------------------------------------------------------------------
// Walkers

bool RecurseXYZArray(const TXYZArray& array, TXYZArrayConstCallback callback, void* data) {
    return LeafWalkC(array, callback, data);
}

bool RecurseXYZArray(TXYZArray& array, TXYZArrayCallback callback, void* data) {
    return LeafWalk(array, callback, data);
}

bool RecurseXYZArray(const TXYZArray& array, unsigned int level, TXYZArrayConstCallback callback,
                     void* data) {
    return LevelWalkC(array, level, callback, data);
}

bool RecurseXYZArray(TXYZArray& array, unsigned int level, TXYZArrayCallback callback, void* data) {
    return LevelWalk(array, level, callback, data);
}

bool CRecurseXYZArrayC(const TXYZArray& array, const TXYZArrayConstMethod& callback, void* data) {
    return LeafWalkC(array, callback, data);
}

bool CRecurseXYZArray(TXYZArray& array, const TXYZArrayMethod& callback, void* data) {
    return LeafWalk(array, callback, data);
}

bool CRecurseXYZArrayLC(const TXYZArray& array, unsigned int level,
                        const TXYZArrayConstMethod& callback, void* data) {
    return LevelWalkC(array, level, callback, data);
}

bool CRecurseXYZArrayL(TXYZArray& array, unsigned int level, const TXYZArrayMethod& callback,
                       void* data) {
    return LevelWalk(array, level, callback, data);
}

// ---------------------------------------------------------------------------
// Per-level flag setters

bool TXYZArray::SetZLevelXAxisFlags(unsigned int level, long flags) {
    return ChangeLevel(*this, level, ChangeX, TFlagOp::Set, flags);
}
bool TXYZArray::SetZLevelYAxisFlags(unsigned int level, long flags) {
    return ChangeLevel(*this, level, ChangeY, TFlagOp::Set, flags);
}
bool TXYZArray::SetZLevelZAxisFlags(unsigned int level, long flags) {
    return ChangeLevel(*this, level, ChangeZ, TFlagOp::Set, flags);
}
bool TXYZArray::SetZLevelXAxisFlag(unsigned int level, long flags) {
    return ChangeLevel(*this, level, ChangeX, TFlagOp::Add, flags);
}
bool TXYZArray::SetZLevelYAxisFlag(unsigned int level, long flags) {
    return ChangeLevel(*this, level, ChangeY, TFlagOp::Add, flags);
}
bool TXYZArray::SetZLevelZAxisFlag(unsigned int level, long flags) {
    return ChangeLevel(*this, level, ChangeZ, TFlagOp::Add, flags);
}
bool TXYZArray::ClearZLevelXAxisFlag(unsigned int level, long flags) {
    return ChangeLevel(*this, level, ChangeX, TFlagOp::Remove, flags);
}
bool TXYZArray::ClearZLevelYAxisFlag(unsigned int level, long flags) {
    return ChangeLevel(*this, level, ChangeY, TFlagOp::Remove, flags);
}
bool TXYZArray::ClearZLevelZAxisFlag(unsigned int level, long flags) {
    return ChangeLevel(*this, level, ChangeZ, TFlagOp::Remove, flags);
}

// ---------------------------------------------------------------------------
// Sharing

void TXYZArray::AutoReduce() {
    if (!HasZAxis())
        return;
    const unsigned int n = ChildCount();
    if (n < 2)
        return;
    // Sharing is a matter of storage: the legend label, which lives beside
    // the shared description, stays each child's own.
    TXYZArray& first = Z[0];
    TFirstX firstX(first.X);
    for (unsigned int i = 1; i < n; ++i) {
        TXYZArray& child = Z[i];
        if (child.X.IsSameAs(first.X) || !firstX.Equals(child.X))
            continue;
        child.X.ShareBodies(first.X);
    }
}

void TXYZArray::AutoReduceAll() {
    if (!HasZAxis())
        return;
    AutoReduce();
    const unsigned int n = ChildCount();
    for (unsigned int i = 0; i < n; ++i)
        Z[i].AutoReduceAll();
}

void TXYZArray::ZUnique() {
    X.Unique();
    Y.Unique();
    Z.Unique();
    C.Unique();
    if (!HasZAxis())
        return;
    const unsigned int n = ChildCount();
    for (unsigned int i = 0; i < n; ++i)
        Z[i].ZUnique();
}
