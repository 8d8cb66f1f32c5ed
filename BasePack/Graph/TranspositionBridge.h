#pragma once
// The level order in which a view takes the nesting levels of a measurement
// tree: entry k is the source level that becomes level k. Levels beyond the
// entries keep their natural order. Copies share their entries until one of
// them is changed.

#include "SmartVector.h"

#include "BasePack/XYZArray/XYZArray.h"
#include "BasePack/XYZArray/Xyzvariant.h"

#include <vector>

class TReader;
class TWriter;

class TTranspositionBridge : public TSmartVector<unsigned int> {
public:
    TTranspositionBridge() = default;
    TTranspositionBridge(const TTranspositionBridge&) = default;
    TTranspositionBridge& operator=(const TTranspositionBridge&) = default;
    ~TTranspositionBridge() override = default;

    // The number of levels every branch of the tree has: its smallest Z depth
    // plus one.
    static unsigned int LevelCount(const TXYZArray& array);

    // The leading min(size, n) entries are distinct and each below that count.
    bool Verify(unsigned int n) const;
    bool Verify(const TXYZArray& array) const;
    // Erases bad entries until the rest verifies; true when nothing was erased.
    bool Validate(unsigned int n);
    bool Validate(const TXYZArray& array);
    // Drops trailing entries that stand in their natural place; true when any
    // went.
    bool Trim();

    // The array with its levels reordered; a bad order leaves it as it was.
    TXYZArray ApplyTransform(TXYZArray array) const;
    // Validates a private copy of the bridge against the array first.
    TXYZArray ApplyValidTransform(const TXYZArray& array) const;
    // Validates the bridge itself against the array first.
    TXYZArray ApplyValidatedTransform(const TXYZArray& array);

    void Write(TWriter* writer) const;
    // Refuses a newer version and a count the stream cannot hold before
    // anything is changed.
    void Read(TReader* reader);

    // Clears the flag of every level (from flag on) where some node's X axis
    // differs from the X axis of the reference's first-child chain.
    void CheckAlignment(const TXYZArray& node, const TXYZArray& reference,
                        std::vector<bool>::iterator flag, std::vector<bool>::iterator end) const;
    // Rebuilds the transposed tree level by level from source. indices holds
    // one chosen index per source level (grown as the levels need it; the
    // final walk uses all of them), flags one flag per source level (set: the
    // level's X axes already agree, as CheckAlignment leaves them; a missing
    // flag counts as clear).
    TXYZVariant ApplyIndexedLevels(TXYZArray& source, const std::vector<unsigned int>& order,
                                   unsigned int level, std::vector<int> indices,
                                   const std::vector<bool>& flags, bool ignoreErrors) const;
};
