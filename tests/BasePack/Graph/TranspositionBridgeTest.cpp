/*
 * Checks a list of level numbers that reorders the nested levels of a TXYZArray, from repairing
 * the list to applying and streaming it. The helpers build small trees whose leaf Y values tell
 * which indexes led to them, so a value can be recognised after its levels have moved. The last
 * tests drive a rebuild that also takes one alignment flag per level, and compare its result with
 * the plain transform.
 */
#include "BasePack/Graph/TranspositionBridge.h"

#include "BasePack/XYZArray/Tkzexceptions.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Filer.h"
#include "platform/rtl/SysUtils.h"
#include "tests/support/CommonTest.h"
#include "tests/support/TestTrees.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TTranspositionBridge Bridge(std::initializer_list<unsigned int> entries) {
    TTranspositionBridge bridge;
    for (unsigned int e : entries)
        bridge.push_back(e);
    return bridge;
}

std::vector<unsigned int> Entries(const TTranspositionBridge& bridge) {
    return std::vector<unsigned int>(bridge.begin(), bridge.end());
}

// Copies the message while the exception is still alive. Another exception type passes through and
// fails the calling test, and a call that throws nothing returns a marker that matches none of the
// expected messages.
template <class F> std::string ThrownMessage(F f) {
    try {
        f();
    } catch (const TKZExceptions& e) {
        return e.GetErrorMessage().c_str();
    }
    return "(nothing thrown)";
}

// Three levels: 2 x 3 x 4, X values 10+i, 20+j, 30+k, leaf Y = 100i + 10j + k.
TXYZArray ThreeLevels() {
    using xyztest::Steps;
    using xyztest::pushed::Curve;
    using xyztest::pushed::Level;
    // Built from the inside out because Level takes finished children. The digits of a leaf Y are
    // its source indexes: i = 1, j = 2, k = 3 gives 123, wherever a transform moves it.
    std::vector<TXYZArray> middles;
    for (int i = 0; i < 2; ++i) {
        std::vector<TXYZArray> leaves;
        for (int j = 0; j < 3; ++j)
            leaves.push_back(Curve(Steps(30, 1, 4), Steps(100 * i + 10 * j, 1, 4)));
        middles.push_back(Level(Steps(20, 1, 3), leaves));
    }
    return Level(Steps(10, 1, 2), middles);
}

// Root X {10, 11}; leaf i has X = xs[i] and Y = 100 i + X.
TXYZArray TwoLevels(const std::vector<std::vector<double>>& xs) {
    // Y is linear in X within a leaf, so the value between two samples is known too: in leaf 1
    // over {0, 2, 4}, Y at X = 1 is 101.
    std::vector<TXYZArray> leaves;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        std::vector<double> ys;
        for (double x : xs[i])
            ys.push_back(100.0 * static_cast<double>(i) + x);
        leaves.push_back(xyztest::pushed::Curve(xs[i], ys));
    }
    return xyztest::pushed::Level(xyztest::Steps(10, 1, leaves.size()), leaves);
}

// Two children per level, the leaves over X 0 and 1.
TXYZArray Chain(unsigned int levels) {
    // One level gives the bare leaf; further levels wrap two equal copies, so Y depends on the
    // innermost index alone.
    TXYZArray node = xyztest::pushed::Curve({1, 2});
    for (unsigned int l = 1; l < levels; ++l)
        node = xyztest::pushed::Level({node, node});
    return node;
}

TEST(TranspositionBridge, LevelCountIsTheShallowestBranchPlusOne) {
    EXPECT_EQ(TTranspositionBridge::LevelCount(ThreeLevels()), 3u);
    EXPECT_EQ(TTranspositionBridge::LevelCount(Chain(4)), 4u);
    const TXYZArray leaf = xyztest::pushed::Curve({1}, {2});
    EXPECT_EQ(TTranspositionBridge::LevelCount(leaf), 1u);
    TXYZArray uneven = ThreeLevels();
    // Child 1 becomes a bare leaf while child 0 keeps its middle level, so the shortest way down
    // is the root and that leaf: 2 levels, not 3.
    uneven.Z[1] = leaf;
    EXPECT_EQ(TTranspositionBridge::LevelCount(uneven), 2u);
}

// The rows fit one rule: with n the smaller of entry count and level count, the first n entries
// must be a permutation of 0 to n - 1. So {1, 2} fails on three levels because 0 is missing.
// Validate drops offending entries until the rule holds: {0, 5, 0} loses the 5 and one 0.
TEST(TranspositionBridge, VerifyAndValidate) {
    struct Case {
        std::vector<unsigned int> entries;
        unsigned int levels;
        bool verifies;
        std::vector<unsigned int> validated;
    } cases[] = {
        {{1, 0}, 3, true, {1, 0}},
        {{1, 2}, 3, false, {}},
        {{0, 5, 0}, 3, false, {0}},
        {{3, 2, 1, 0, 4}, 4, true, {3, 2, 1, 0, 4}},
        {{}, 3, true, {}},
        {{7}, 3, false, {}},
        {{0}, 3, true, {0}},
        {{2, 0, 1}, 3, true, {2, 0, 1}},
        {{0, 0}, 2, false, {0}},
        {{1, 1}, 2, false, {}},
        // More entries than levels: after an erasure the rest is checked
        // against the levels it still covers, so the result verifies.
        {{5, 1, 1}, 2, false, {}},
        {{5, 1, 0}, 2, false, {1, 0}},
    };
    for (const Case& c : cases) {
        TTranspositionBridge bridge;
        for (unsigned int e : c.entries)
            bridge.push_back(e);
        // Verify runs first because Validate edits the list. Validate returns true when it had
        // nothing to remove, so both calls share one expected value.
        EXPECT_EQ(bridge.Verify(c.levels), c.verifies) << ::testing::PrintToString(c.entries);
        EXPECT_EQ(bridge.Validate(c.levels), c.verifies) << ::testing::PrintToString(c.entries);
        EXPECT_EQ(Entries(bridge), c.validated) << ::testing::PrintToString(c.entries);
        EXPECT_TRUE(bridge.Verify(c.levels)) << ::testing::PrintToString(c.entries);
    }
    EXPECT_TRUE(Bridge({1, 0}).Verify(ThreeLevels()));
    EXPECT_FALSE(Bridge({1, 2}).Verify(ThreeLevels()));
}

// Trim removes trailing entries that equal their own position, since they move nothing, and stops
// at the first that differs: {2, 1, 2} loses its last two entries. The {2} left over would not
// verify, so Trim does not replace Validate.
TEST(TranspositionBridge, Trim) {
    struct Case {
        std::vector<unsigned int> entries;
        bool trimmed;
        std::vector<unsigned int> after;
    } cases[] = {
        {{0, 1, 2}, true, {}}, {{2, 1, 2}, true, {2}},       {{1, 0}, false, {1, 0}},
        {{}, false, {}},       {{1, 0, 2, 3}, true, {1, 0}},
    };
    for (const Case& c : cases) {
        TTranspositionBridge bridge;
        for (unsigned int e : c.entries)
            bridge.push_back(e);
        EXPECT_EQ(bridge.Trim(), c.trimmed) << ::testing::PrintToString(c.entries);
        EXPECT_EQ(Entries(bridge), c.after) << ::testing::PrintToString(c.entries);
    }
}

TEST(TranspositionBridge, ExchangingTheOuterLevels) {
    const TXYZArray source = ThreeLevels();
    const TXYZArray out = Bridge({1, 0}).ApplyTransform(source);
    ASSERT_EQ(out.size(), 3u);
    for (unsigned int j = 0; j < 3; ++j) {
        EXPECT_EQ(out.X[j], 20 + j);
        ASSERT_EQ(out.Z[j].size(), 2u);
        for (unsigned int i = 0; i < 2; ++i) {
            EXPECT_EQ(out.Z[j].X[i], 10 + i);
            const TXYZArray& leaf = out.Z[j].Z[i];
            ASSERT_EQ(leaf.size(), 4u);
            for (unsigned int k = 0; k < 4; ++k) {
                EXPECT_EQ(leaf.X[k], 30 + k);
                EXPECT_EQ(leaf.Y[k], 100 * i + 10 * j + k);
            }
        }
    }
    // The source is a value: it keeps its order.
    EXPECT_EQ(source.size(), 2u);
    EXPECT_EQ(source.Z[1].Z[2].Y[3], 123);
}

TEST(TranspositionBridge, OrdersThatChangeNothing) {
    const TXYZArray source = ThreeLevels();
    // A list shorter than the tree leaves the deeper levels in place, so {0} and the empty list
    // act like the full identity.
    EXPECT_TRUE(Bridge({0}).ApplyTransform(source) == source);
    EXPECT_TRUE(Bridge({}).ApplyTransform(source) == source);
    EXPECT_TRUE(Bridge({0, 1, 2}).ApplyTransform(source) == source);

    // Longer than the levels: the data model refuses it before moving anything.
    const TXYZArray four = Chain(4);
    // Verify accepts this list, so its answer alone does not promise a transform. A reversal would
    // show: the leaf values 1 and 2 would follow the outermost index instead of the innermost.
    const TTranspositionBridge longer = Bridge({3, 2, 1, 0, 4});
    EXPECT_TRUE(longer.Verify(four));
    EXPECT_TRUE(longer.ApplyTransform(four) == four);
}

TEST(TranspositionBridge, ValidFormsValidateACopyOrTheBridgeItself) {
    const TXYZArray source = ThreeLevels();
    const TXYZArray expected = Bridge({1, 0}).ApplyTransform(source);

    // 7 names no level of this tree, so the usable part is {1, 0}. This form leaves the const
    // bridge as it was; the one below gives the same tree but drops the 7 from the bridge.
    const TTranspositionBridge bad = Bridge({1, 0, 7});
    EXPECT_TRUE(bad.ApplyValidTransform(source) == expected);
    EXPECT_EQ(Entries(bad), (std::vector<unsigned int>{1, 0, 7}));

    TTranspositionBridge mended = Bridge({1, 0, 7});
    EXPECT_TRUE(mended.ApplyValidatedTransform(source) == expected);
    EXPECT_EQ(Entries(mended), (std::vector<unsigned int>{1, 0}));
}

// ---- Stream block ----

using qvtest::LoadStream;
using qvtest::StreamBytes;

TEST(TranspositionBridgeStream, WritesExactBytesAndReadsThemBack) {
    TMemoryStream stream;
    TWriter writer(&stream);
    Bridge({2, 0, 0x10203}).Write(&writer);
    // The writer is still alive, so Write must have handed its bytes to the stream by the time it
    // returns. The fourth byte is the entry count, 3 here and 0 for the empty bridge below.
    // Entries take four bytes, low byte first, so 0x10203 ends the block as 03 02 01 00.
    EXPECT_EQ(StreamBytes(stream), (std::vector<uint8_t>{0x02, 0x01, 0x02, 0x03, 2, 0, 0, 0, 0, 0,
                                                         0, 0, 0x03, 0x02, 0x01, 0x00}));
    stream.SetPosition(0);
    TReader reader(&stream);
    // Starting with an entry shows that Read replaces the old contents instead of appending.
    TTranspositionBridge back = Bridge({9});
    back.Read(&reader);
    EXPECT_EQ(Entries(back), (std::vector<unsigned int>{2, 0, 0x10203}));
    EXPECT_EQ(reader.BytesLeft(), 0);

    TMemoryStream empty;
    TWriter emptyWriter(&empty);
    TTranspositionBridge().Write(&emptyWriter);
    EXPECT_EQ(StreamBytes(empty), (std::vector<uint8_t>{0x02, 0x01, 0x02, 0x00}));
}

TEST(TranspositionBridgeStream, VersionZeroReadsAsVersionOne) {
    TMemoryStream stream;
    LoadStream(stream, {0x02, 0x00, 0x02, 0x01, 5, 0, 0, 0});
    TReader reader(&stream);
    TTranspositionBridge bridge;
    bridge.Read(&reader);
    EXPECT_EQ(Entries(bridge), (std::vector<unsigned int>{5}));
}

// Read may change the bridge only once the whole block has proved readable. With a count of 2, the
// entries need 8 bytes and 7 are there: the first could be read but must not be kept.
TEST(TranspositionBridgeStream, RefusalsLeaveTheBridgeUnchanged) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;
    } cases[] = {
        {"version 2", {0x02, 0x02, 0x02, 0x00}, "Newer Transposition Bridge version."},
        {"negative count", {0x02, 0x01, 0x02, 0xFF}, nullptr},
        {"count beyond the stream", {0x02, 0x01, 0x02, 0x02, 1, 0, 0, 0, 2, 0, 0}, nullptr},
        {"huge count", {0x02, 0x01, 0x04, 0xFF, 0xFF, 0xFF, 0x7F}, nullptr},
        {"cut short", {0x02, 0x01}, nullptr},
    };
    for (const Case& c : cases) {
        TMemoryStream stream;
        LoadStream(stream, c.bytes);
        TReader reader(&stream);
        TTranspositionBridge bridge = Bridge({1, 0});
        bool refused = false;
        std::string message;
        try {
            bridge.Read(&reader);
        } catch (const TKZExceptions& e) {
            refused = true;
            message = e.GetErrorMessage().c_str();
        } catch (const Exception&) {
            // The filer's own error for a value cut short.
            refused = true;
        }
        EXPECT_TRUE(refused) << c.what;
        // The filer's own error leaves message empty, so a row that names a text passes only if
        // the bridge itself refused.
        if (c.message) {
            EXPECT_EQ(message, c.message) << c.what;
        }
        EXPECT_EQ(Entries(bridge), (std::vector<unsigned int>{1, 0})) << c.what;
    }
}

// ---- Alignment check and level rebuild ----

TEST(TranspositionBridge, CheckAlignmentClearsTheLevelsThatDiffer) {
    const TTranspositionBridge bridge;
    const TXYZArray aligned = TwoLevels({{0, 1, 2}, {0, 1, 2}});
    // One flag per level, the root first. A difference clears a flag, so they must start true.
    std::vector<bool> flags(2, true);
    bridge.CheckAlignment(aligned, aligned, flags.begin(), flags.end());
    EXPECT_EQ(flags, (std::vector<bool>{true, true}));

    const TXYZArray skewed = TwoLevels({{0, 1, 2}, {0, 2, 4}});
    // Flag 1 is cleared even with the tree as its own reference, so leaves are not just compared
    // with their counterparts: {0, 1, 2} and {0, 2, 4} differ within the level.
    flags.assign(2, true);
    bridge.CheckAlignment(skewed, skewed, flags.begin(), flags.end());
    EXPECT_EQ(flags, (std::vector<bool>{true, false}));

    // A reference that ends above a level compares as an empty array there.
    const TXYZArray shortReference = xyztest::pushed::Flat({10, 11}, 1);
    flags.assign(3, true);
    // The third flag has no level to check in a two-level tree and keeps its value.
    bridge.CheckAlignment(aligned, shortReference, flags.begin(), flags.end());
    EXPECT_EQ(flags, (std::vector<bool>{true, false, true}));

    // Fewer flags than levels: the walk stops at the last flag.
    std::vector<bool> one(1, true);
    bridge.CheckAlignment(skewed, skewed, one.begin(), one.end());
    EXPECT_EQ(one, (std::vector<bool>{true}));
}

TEST(TranspositionBridge, ApplyIndexedLevelsRebuildsAnAlignedTree) {
    const TTranspositionBridge bridge;
    TXYZArray source = TwoLevels({{0, 1, 2}, {0, 1, 2}});
    const TXYZVariant result =
        bridge.ApplyIndexedLevels(source, {1, 0}, 0, {0, 0}, {true, true}, false);
    ASSERT_TRUE(result.IsArrayType());
    const TXYZArray& out = result.Array;
    const TXYZArray expected = Bridge({1, 0}).ApplyTransform(source);
    ASSERT_EQ(out.size(), 3u);
    // The leaf X becomes the root and the old root X the inner axis, so the value at k = 2, i = 1
    // is 102.
    for (unsigned int k = 0; k < 3; ++k) {
        EXPECT_EQ(out.X[k], k);
        ASSERT_EQ(out.Z[k].size(), 2u);
        for (unsigned int i = 0; i < 2; ++i) {
            EXPECT_EQ(out.Z[k].X[i], 10 + i);
            EXPECT_EQ(out.Z[k].Y[i], 100 * i + k);
            EXPECT_EQ(out.Z[k].Y[i], expected.Z[k].Y[i]);
        }
    }
}

TEST(TranspositionBridge, ApplyIndexedLevelsAlignsALevelWhoseFlagIsClear) {
    const TTranspositionBridge bridge;
    TXYZArray source = TwoLevels({{0, 1, 2}, {0, 2, 4}});
    // No flags at all: every level counts as unchecked and is aligned.
    const TXYZVariant result = bridge.ApplyIndexedLevels(source, {1, 0}, 0, {}, {}, false);
    ASSERT_TRUE(result.IsArrayType());
    const TXYZArray& out = result.Array;
    ASSERT_EQ(out.size(), 3u);
    // The positions 0, 1, 2 come from the first leaf. The second stores 100, 102, 104 at X 0, 2,
    // 4, so picking by index would give 102 at k = 1 where 101 is expected.
    for (unsigned int k = 0; k < 3; ++k) {
        ASSERT_EQ(out.Z[k].size(), 2u);
        EXPECT_DOUBLE_EQ(out.Z[k].Y[0], k);
        EXPECT_DOUBLE_EQ(out.Z[k].Y[1], 100 + k);
    }
}

TEST(TranspositionBridge, ApplyIndexedLevelsErrors) {
    const TTranspositionBridge bridge;
    // The second leaf is shorter, and the flags say not to align it.
    TXYZArray source = TwoLevels({{0, 1, 2}, {0, 1}});
    // Leaf 1 holds two values, so the row for k = 2 finds nothing there at index 2.
    EXPECT_EQ(ThrownMessage([&] {
                  bridge.ApplyIndexedLevels(source, {1, 0}, 0, {0, 0}, {true, true}, false);
              }),
              "TTranspositionBridge reported \"Invalid path detected.\"");

    // With the last argument true the gap is accepted: row 2 is kept and starts with the 2 from
    // leaf 0.
    const TXYZVariant partial =
        bridge.ApplyIndexedLevels(source, {1, 0}, 0, {0, 0}, {true, true}, true);
    ASSERT_TRUE(partial.IsArrayType());
    ASSERT_EQ(partial.Array.size(), 3u);
    EXPECT_EQ(partial.Array.Z[2].Y[0], 2);

    EXPECT_EQ(ThrownMessage([&] {
                  bridge.ApplyIndexedLevels(source, {}, 0, {0, 0, 0}, {}, false);
              }),
              "TTranspositionBridge reported \"Can't reach data level.\"");
    EXPECT_EQ(ThrownMessage([&] { bridge.ApplyIndexedLevels(source, {}, 0, {-1}, {}, false); }),
              "TTranspositionBridge reported \"Invalid path detected.\"");

    // A source level deeper than the tree gives an undefined value.
    const TXYZVariant none = bridge.ApplyIndexedLevels(source, {2}, 0, {}, {}, false);
    // Unlike the bad indexes above, this is not thrown but reported through the type, so a caller
    // must look at the type before using the array.
    EXPECT_EQ(none.Type, XYZV_Undefined);
}

} // namespace
