/*
 * Checks, repairs, stores and applies an order of array levels, held as a list in which entry i
 * names the source level that becomes level i. Verify only tests the list, while Validate removes
 * entries until it is usable. ApplyTransform expects a valid list; the two other Apply calls
 * validate first, one on a copy and one on the bridge itself. For arrays whose branches may
 * differ, CheckAlignment marks the levels that share one X axis, and ApplyIndexedLevels uses such
 * flags while it builds the result recursively.
 */
#include "TranspositionBridge.h"
#include "PathSupport.h"

#include <algorithm>
#include <cstdint>

namespace {

using PathSupport::ChildLimit;
using PathSupport::Fail;

} // namespace

// Counts only levels that the shallowest branch also has: a shallowest depth of 2 gives 3 levels.
unsigned int TTranspositionBridge::LevelCount(const TXYZArray& array) {
    unsigned int deepest = 0;
    unsigned int shallowest = 0;
    array.ZDepthRange(deepest, shallowest);
    return shallowest + 1;
}

// The first m entries must be a permutation of 0 to m-1; m distinct values below m can be nothing
// else. An empty list passes. For n = 2, {1,0,2} passes because its third entry is not examined,
// while {2,0} fails.
bool TTranspositionBridge::Verify(unsigned int n) const {
    const unsigned int m = std::min(size(), n);
    std::vector<bool> taken(m, false);
    const TSmartVector<unsigned int>& entries = *this;
    for (unsigned int i = 0; i < m; ++i) {
        const unsigned int e = entries[i];
        if (e >= m || taken[e])
            return false;
        taken[e] = true;
    }
    return true;
}

bool TTranspositionBridge::Verify(const TXYZArray& array) const {
    return Verify(LevelCount(array));
}

bool TTranspositionBridge::Validate(unsigned int n) {
    unsigned int m = std::min(size(), n);
    std::vector<bool> taken(m, false);
    bool unchanged = true;
    unsigned int i = 0;
    while (i < m) {
        // Read through a const reference, since the writable operator would unshare the body even
        // when nothing changes.
        const unsigned int e = static_cast<const TTranspositionBridge&>(*this)[i];
        if (e >= m || taken[e]) {
            erase(begin() + i);
            // Counted again from what is left: with more entries than levels,
            // dropping one entry must not shrink the range the others are
            // checked against.
            m = std::min(size(), n);
            taken.assign(m, false);
            unchanged = false;
            // Starts over because a smaller m can rule out entries already accepted. {1,1} with n
            // = 2 first loses its second 1; then m is 1, the remaining 1 is out of range, and the
            // list ends empty. Each restart follows an erase, so the loop ends.
            i = 0;
            continue;
        }
        taken[e] = true;
        ++i;
    }
    return unchanged;
}

bool TTranspositionBridge::Validate(const TXYZArray& array) {
    return Validate(LevelCount(array));
}

// Cuts trailing entries that equal their own position, as they move nothing: {1,0,2,3} becomes
// {1,0} and {0,1,2} becomes empty. Returns whether anything was cut. The counter is signed so that
// it can reach -1.
bool TTranspositionBridge::Trim() {
    const TSmartVector<unsigned int>& entries = *this;
    int64_t c = static_cast<int64_t>(size()) - 1;
    const int64_t last = c;
    while (c >= 0 && entries[static_cast<unsigned int>(c)] == static_cast<uint64_t>(c))
        --c;
    if (c == last)
        return false;
    resize(static_cast<unsigned int>(c + 1));
    return true;
}

TXYZArray TTranspositionBridge::ApplyTransform(TXYZArray array) const {
    // A valid list of one entry can only be {0}, which moves nothing.
    if (size() >= 2) {
        const std::vector<unsigned int> order(begin(), end());
        // A bad order leaves the array as it was; callers validate first.
        (void)array.Transpose(order);
    }
    return array;
}

TXYZArray TTranspositionBridge::ApplyValidTransform(const TXYZArray& array) const {
    // The copy shares the entries until Validate erases one, so this bridge keeps its list either
    // way.
    TTranspositionBridge valid(*this);
    valid.Validate(array);
    return valid.ApplyTransform(array);
}

TXYZArray TTranspositionBridge::ApplyValidatedTransform(const TXYZArray& array) {
    Validate(array);
    return ApplyTransform(array);
}

void TTranspositionBridge::Write(TWriter* writer) const {
    writer->WriteInteger(1);
    writer->WriteInteger(static_cast<int32_t>(size()));
    PathSupport::WriteEntryWords(writer, *this);
}

void TTranspositionBridge::Read(TReader* reader) {
    const int32_t version = reader->ReadInteger();
    if (version > 1)
        Fail("Newer Transposition Bridge version.");
    const int64_t count = reader->ReadInteger();
    // Assigned only after the whole block was read, so a failure leaves the old entries. Whether
    // they form a permutation is not tested here; that is left to Validate.
    TSmartVector<unsigned int>::operator=(PathSupport::ReadEntryWords(
        reader, count, "Transposition Bridge entry count exceeds the stream."));
}

// Flags are only cleared here, so the caller sets them to true beforehand. The iterators are
// passed by value: each depth keeps its own position while all branches write to the same flags.
void TTranspositionBridge::CheckAlignment(const TXYZArray& node, const TXYZArray& reference,
                                          std::vector<bool>::iterator flag,
                                          std::vector<bool>::iterator end) const {
    if (flag == end)
        return;
    if (*flag && node.X != reference.X)
        *flag = false;
    ++flag;
    if (flag == end)
        return;
    const unsigned int children = ChildLimit(node);
    if (children == 0)
        return;
    // The chain of first children is the reference; a reference that ends
    // early compares as an empty array.
    const TXYZArray empty;
    const TXYZArray& next = ChildLimit(reference) > 0 ? reference.Z[0] : empty;
    for (unsigned int i = 0; i < children; ++i)
        CheckAlignment(node.Z[i], next, flag, end);
}

// Result level `level` runs over source level order[level], and indices collects the chosen
// position under the source level's number. With order {1,0} on a 2 by 3 table, result element
// [2][1] is read through indices {1,2}, that is, child 1, value 2.
TXYZVariant TTranspositionBridge::ApplyIndexedLevels(TXYZArray& source,
                                                     const std::vector<unsigned int>& order,
                                                     unsigned int level, std::vector<int> indices,
                                                     const std::vector<bool>& flags,
                                                     bool ignoreErrors) const {
    if (level < order.size()) {
        const unsigned int s = order[level];
        const TXYZArray* node = &source;
        for (unsigned int k = 0; k < s; ++k) {
            if (ChildLimit(*node) == 0)
                return TXYZVariant();
            node = &node->Z[0];
        }
        const TXYZArray original(*node);
        TXYZArray h(original);
        h.SetArrayType(XYZ_X_AXIS);
        // A level without a flag has not been checked: it is aligned.
        const bool aligned = s < flags.size() && flags[s];
        // A level moved outward is walked before at least one of its former parents is chosen, so
        // a single X has to fit all branches.
        if (level < s && !aligned) {
            const TXYZFillType fill = (h.X.GetAxisFlags() & 0x40) != 0 ? FT_Logarithmic : FT_Linear;
            if (source.AlignLevelWithX(s, h, fill) >= 2)
                Fail("TTranspositionBridge reported \"Error aligning source level.\"");
        }
        if (indices.size() <= s)
            indices.resize(s + 1, 0);
        const unsigned int n = h.X.size();
        try {
            for (unsigned int i = 0; i < n; ++i) {
                indices[s] = static_cast<int>(std::min<unsigned int>(i, INT32_MAX));
                const TXYZVariant result =
                    ApplyIndexedLevels(source, order, level + 1, indices, flags, ignoreErrors);
                // Whether this level holds children or plain values is known only once the first
                // result is built. With an empty X the loop does not run and h keeps just its X
                // axis.
                if (i == 0) {
                    h.SetArrayType(result.IsArrayType() ? XYZ_X_AXIS | XYZ_Z_AXIS
                                                        : XYZ_X_AXIS | XYZ_Y_AXIS);
                    // Positions a failed build does not reach keep the
                    // source node's values.
                    if (h.HasZAxis() && original.HasZAxis() && original.Z.size() == n)
                        h.Z = original.Z;
                    if (h.HasYAxis() && original.HasYAxis() && original.Y.size() == n)
                        h.Y = original.Y;
                }
                if (h.HasZAxis()) {
                    const TXYZArray child = result;
                    h[i] = child;
                } else {
                    const double value = result;
                    h.Y[i] = value;
                }
            }
        } catch (const TKZExceptions&) {
            // With ignoreErrors the level stops at the failing position and returns what it has.
            // An alignment failure is raised outside this try, so the enclosing level catches it,
            // and at the outermost level it always reaches the caller.
            if (!ignoreErrors)
                throw;
        }
        return TXYZVariant(h);
    }

    const TXYZArray* node = &source;
    for (std::size_t k = 0; k < indices.size(); ++k) {
        const int index = indices[k];
        if (index < 0 || static_cast<unsigned int>(index) >= node->size())
            Fail("TTranspositionBridge reported \"Invalid path detected.\"");
        const unsigned int at = static_cast<unsigned int>(index);
        // Without children the path has to end here on a Y value; indices left over mean that the
        // order goes deeper than this branch.
        if (!node->HasZAxis()) {
            if (k + 1 == indices.size() && node->HasYAxis() && at < node->Y.size())
                return TXYZVariant(node->Y[at]);
            Fail("TTranspositionBridge reported \"Can't reach data level.\"");
        }
        if (at >= node->Z.size())
            Fail("TTranspositionBridge reported \"Invalid path detected.\"");
        node = &node->Z[at];
    }
    // The path ended above the values, so the whole subtree is returned and levels beyond the
    // order keep their layout.
    return TXYZVariant(*node);
}
