/*
 * Moves, aligns and sorts the levels of TXYZArray trees and checks where each value ends up. Grid
 * builds a tree whose leaf values name their own path, a Transpose or Reorder call moves the
 * levels, and ExpectPermuted looks up the combinations at their new paths through ValueAt. Small
 * hand-made trees cover uneven, empty and too deep branches. Failures arrive as a returned XYZTR
 * code, a thrown int or a TKZExceptions, depending on the entry point and the route it takes. Many
 * of these tests compare the tree with its state before the call, as a refused move must not leave
 * it half done.
 */
#include "tests/support/TestTrees.h"

#include "BasePack/XYZArray/XYZArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <functional>
#include <optional>
#include <vector>

namespace {

// One level of a grid. The same list serves to build the tree and to work out what is expected of
// the result.
struct TLevel {
    TKZDataType type;
    std::vector<double> xs;
};

// A rectangular tree with one level per entry. The X values of the levels lie
// in different decades, so the value stored under a combination (the sum of
// its X values) names the combination.
TXYZArray Grid(const std::vector<TLevel>& levels, std::size_t depth = 0, double sum = 0) {
    // The recursion carries the X values chosen so far in sum: frequency 1000, angle 20 and
    // polarisation 2 store 1022. Levels added to a test must keep these sums distinct, or a
    // misplaced value could pass unnoticed.
    const TLevel& level = levels[depth];
    // The last level becomes a curve with Y values; the levels above it hold children in Z.
    if (depth + 1 == levels.size()) {
        std::vector<double> ys;
        for (double x : level.xs)
            ys.push_back(sum + x);
        TXYZArray leaf = xyztest::described::Curve(level.xs, ys, {level.type, UT_None});
        // A format of its own lets a test see whether the description of the value axis survives a
        // move.
        leaf.Y.SetFormat("%.2f");
        return leaf;
    }
    std::vector<TXYZArray> children;
    for (double x : level.xs)
        children.push_back(Grid(levels, depth + 1, sum + x));
    return xyztest::described::Level(level.xs, children, {level.type, UT_None});
}

using xyztest::pushed::Curve;
using xyztest::pushed::Level;

// The leaf value stored under one X value per depth, found by exact X.
std::optional<double> ValueAt(const TXYZArray& tree, const std::vector<double>& path) {
    const TXYZArray* node = &tree;
    for (std::size_t d = 0; d < path.size(); ++d) {
        unsigned int k = 0;
        // Exact comparison works because the X values are copied through the moves, not computed.
        // With duplicates the first match is taken.
        while (k < node->size() && node->X[k] != path[d])
            ++k;
        if (k == node->size())
            return std::nullopt;
        if (d + 1 == path.size()) {
            // The path has to end on a curve. A node that still has children means the path is too
            // short for this branch.
            if (node->HasZAxis() || !node->HasYAxis())
                return std::nullopt;
            return node->Y[k];
        }
        // The path goes on but the branch has ended.
        if (!node->HasZAxis())
            return std::nullopt;
        node = &node->Z[k];
    }
    // Reached only with an empty path; a longer one returns from within the loop.
    return std::nullopt;
}

// Every point of the grid is found at its permuted path (position p holding
// the X value of level order[p]), every node of depth p runs over that
// level's data type, and there are no other points.
void ExpectPermuted(const TXYZArray& result, const std::vector<TLevel>& levels,
                    const std::vector<unsigned int>& order) {
    // For kThree this is 2 * 3 * 2 = 12. Equal totals together with a hit for each combination
    // rule out surplus points.
    std::size_t points = 1;
    for (const TLevel& level : levels)
        points *= level.xs.size();
    EXPECT_EQ(result.TotalSize(), points);
    std::vector<std::size_t> at(levels.size(), 0);
    for (std::size_t n = 0; n < points; ++n) {
        // The number n is split into one index per level, the last level changing fastest. For
        // kThree, n = 7 gives 7 % 2 = 1 (polarisation 2), then 3 % 3 = 0 (angle 10), then 1 % 2 =
        // 1 (frequency 2000), so the sum is 2012.
        std::size_t rest = n;
        double sum = 0;
        std::vector<double> x(levels.size());
        // The test comes before the decrement takes effect in the body, so the unsigned index
        // covers the last level down to 0 without wrapping.
        for (std::size_t l = levels.size(); l-- > 0;) {
            x[l] = levels[l].xs[rest % levels[l].xs.size()];
            rest /= levels[l].xs.size();
            sum += x[l];
        }
        std::vector<double> path;
        // The lookup path lists the same X values in the order of the result's levels.
        for (unsigned int level : order)
            path.push_back(x[level]);
        const std::optional<double> found = ValueAt(result, path);
        // This ends only the helper, not the calling test; the data type check below is then
        // skipped.
        ASSERT_TRUE(found.has_value()) << "point " << n;
        // The sums are small whole numbers, which a double holds exactly, so no tolerance is
        // needed.
        EXPECT_EQ(*found, sum) << "point " << n;
    }
    // The lambda calls itself through the captured name, which a plain auto variable would not
    // allow.
    std::function<void(const TXYZArray&, std::size_t)> types = [&](const TXYZArray& node,
                                                                   std::size_t depth) {
        // Each node is checked, not just the first branch, since a move rebuilds the description
        // of many nodes.
        EXPECT_EQ(node.X.GetDataType(), levels[order[depth]].type) << "depth " << depth;
        if (!node.HasZAxis()) {
            EXPECT_EQ(node.Y.GetDataType(), DT_Gain);
            return;
        }
        for (unsigned int i = 0; i < node.size(); ++i)
            types(std::as_const(node.Z)[i], depth + 1);
    };
    types(result, 0);
}

// Strictly ascending on all levels: equal neighbours fail too. Nodes with no or one position pass.
bool Ascending(const TXYZArray& node) {
    for (unsigned int i = 1; i < node.size(); ++i)
        if (!(node.X[i - 1] < node.X[i]))
            return false;
    if (node.HasZAxis())
        for (unsigned int i = 0; i < node.size(); ++i)
            if (!Ascending(std::as_const(node.Z)[i]))
                return false;
    return true;
}

// Frequency, angle, polarisation.
const std::vector<TLevel> kThree = {
    {DT_Frequency, {1000, 2000}}, {DT_Angle, {10, 20, 30}}, {DT_Polarization, {1, 2}}};

// ---------------------------------------------------------------------------
// Order-driven transposition

TEST(TransposeOrder, EveryPermutationOfThreeLevelsKeepsEveryPoint) {
    const std::vector<std::vector<unsigned int>> orders = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2},
                                                           {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (const auto& order : orders) {
        SCOPED_TRACE(::testing::PrintToString(order));
        // Transpose works in place, so each order needs a new tree.
        TXYZArray tree = Grid(kThree);
        EXPECT_EQ(tree.Transpose(order), 0);
        ExpectPermuted(tree, kThree, order);
    }
}

TEST(TransposeOrder, EveryPermutationOfFourLevelsKeepsEveryPoint) {
    const std::vector<TLevel> four = {{DT_Frequency, {1000, 2000}},
                                      {DT_PhiAngle, {10, 20, 30}},
                                      {DT_ThetaAngle, {100, 200}},
                                      {DT_Polarization, {1, 2, 3}}};
    // next_permutation stops after the last order in sequence, so all 24 are reached only from a
    // sorted start. The do loop includes this first one, which moves nothing.
    std::vector<unsigned int> order = {0, 1, 2, 3};
    do {
        SCOPED_TRACE(::testing::PrintToString(order));
        TXYZArray tree = Grid(four);
        EXPECT_EQ(tree.Transpose(order), 0);
        ExpectPermuted(tree, four, order);
    } while (std::next_permutation(order.begin(), order.end()));
}

// Long levels in ascending, descending and repeating order move alike.
TEST(TransposeOrder, LongLevelsInAnyOrder) {
    // The angles run from 0 to 390, below the frequency step of 1000 and in steps wider than the
    // polarisations, so the sums still name their combination.
    std::vector<double> ascending;
    for (int i = 0; i < 40; ++i)
        ascending.push_back(10.0 * i);
    std::vector<double> descending(ascending.rbegin(), ascending.rend());
    std::vector<double> unsorted = ascending;
    // Exchanges 30 and 300, which leaves the level neither ascending nor descending.
    std::swap(unsorted[3], unsorted[30]);
    for (const auto& xs : {ascending, descending, unsorted}) {
        const std::vector<TLevel> levels = {
            {DT_Frequency, {1000, 2000}}, {DT_Angle, xs}, {DT_Polarization, {1, 2}}};
        for (const std::vector<unsigned int>& order :
             {std::vector<unsigned int>{1, 0, 2}, {2, 1, 0}, {0, 2, 1}}) {
            TXYZArray tree = Grid(levels);
            EXPECT_EQ(tree.Transpose(order), 0);
            ExpectPermuted(tree, levels, order);
        }
    }
}

TEST(TransposeOrder, ShortOrderMovesOnlyItsLevels) {
    TXYZArray tree = Grid(kThree);
    // Two entries for three levels: the level left out keeps its place, so {1, 0} acts as {1, 0,
    // 2}.
    EXPECT_EQ(tree.Transpose(std::vector<unsigned int>{1, 0}), 0);
    ExpectPermuted(tree, kThree, {1, 0, 2});
}

TEST(TransposeOrder, NothingToDo) {
    const TXYZArray original = Grid(kThree);
    TXYZArray tree = original;
    EXPECT_EQ(tree.Transpose(std::vector<unsigned int>{}), 0);
    EXPECT_EQ(tree, original);
    EXPECT_EQ(tree.Transpose(std::vector<unsigned int>{0, 1, 2}), 0);
    EXPECT_EQ(tree, original);

    TXYZArray leaf = Curve({1, 2}, {3, 4});
    const TXYZArray leafBefore = leaf;
    // A single curve answers 0 even though this order is longer than its one level; there is
    // nothing to move, so it is not treated as a bad order.
    EXPECT_EQ(leaf.Transpose(std::vector<unsigned int>{1, 0}), 0);
    EXPECT_EQ(leaf, leafBefore);
}

TEST(TransposeOrder, RefusedOrdersLeaveTheTreeUnchanged) {
    struct Case {
        std::vector<unsigned int> order;
        int code;
    };
    // Each order is refused for its length, for a number out of range or for a repeat. {2, 0}
    // differs from the accepted {1, 0} in that a short order may only name levels below its own
    // length.
    const std::vector<Case> cases = {
        {{0, 1, 2, 3}, XYZTR_BadOrder}, // longer than the levels
        {{0, 5, 1}, XYZTR_BadOrder},    // names no level
        {{2, 0}, XYZTR_BadOrder},       // names a level beyond its own length
        {{1, 1, 2}, XYZTR_RepeatedLevel}, {{2, 2, 2}, XYZTR_RepeatedLevel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.order));
        TXYZArray tree = Grid(kThree);
        EXPECT_EQ(tree.Transpose(c.order), c.code);
        // The first move of {1, 1, 2} succeeds before the repeat fails: the
        // tree is still the one before the call.
        EXPECT_EQ(tree, Grid(kThree));
    }
}

TEST(TransposeOrder, CopiesTakenBeforeKeepTheirValues) {
    TXYZArray tree = Grid(kThree);
    const TXYZArray copy = tree;
    ASSERT_EQ(tree.Transpose(std::vector<unsigned int>{2, 0, 1}), 0);
    EXPECT_EQ(copy, Grid(kThree));
    // A later write deep in the transposed tree has to stay out of the copy as well.
    tree.Z[0].Z[0].Y[0] = -1;
    EXPECT_EQ(copy, Grid(kThree));
}

// Two children over 10, 20 and 10, 15, 20: the moved level is resampled onto
// the union of its values.
TEST(TransposeOrder, RotationAlignsTheMovedLevel) {
    TXYZArray tree = Level({1, 2}, {Curve({10, 20}, {1, 3}), Curve({10, 15, 20}, {5, 6, 7})});
    ASSERT_EQ(tree.Transpose(std::vector<unsigned int>{1, 0}), 0);
    ASSERT_EQ(tree.size(), 3u);
    EXPECT_EQ(tree.X[0], 10);
    EXPECT_EQ(tree.X[1], 15);
    EXPECT_EQ(tree.X[2], 20);
    // One row per X value of the new top level. At 15 the first curve has no point and gets 2,
    // halfway between 1 and 3; the second has its own 6.
    const std::vector<std::vector<double>> expected = {{1, 5}, {2, 6}, {3, 7}};
    for (unsigned int i = 0; i < 3; ++i) {
        const TXYZArray& child = std::as_const(tree.Z)[i];
        ASSERT_EQ(child.size(), 2u);
        EXPECT_EQ(child.X[0], 1);
        EXPECT_EQ(child.X[1], 2);
        EXPECT_EQ(child.Y[0], expected[i][0]) << i;
        EXPECT_EQ(child.Y[1], expected[i][1]) << i;
    }
}

// A level that cannot be made rectangular (a node of one point is not
// resampled) has combinations with nothing under them: both entry points
// answer a failure and keep the tree.
TEST(TransposeFailure, NothingUnderACombinationIsAFailure) {
    // The second curve has a point at 15 only, so nothing is found for combinations such as X 2
    // with 10.
    const TXYZArray original = Level({1, 2}, {Curve({10, 20}, {1, 2}), Curve({15}, {3})});
    TXYZArray tree = original;
    EXPECT_EQ(tree.Transpose(std::vector<unsigned int>{1, 0}), XYZTR_NotFound);
    EXPECT_EQ(tree, original);
    // The second child is shorter than the first, so this call cannot pair by index either and
    // fails on the move by value.
    EXPECT_EQ(tree.Transpose(0, 1), XYZTR_NotFound);
    EXPECT_EQ(tree, original);
}

// An empty Z axis on the first branch is a level that ZDepth counts but that
// has no node to move.
TEST(TransposeFailure, EmptyZAxisIsAMissingLevel) {
    TXYZArray empty(XYZ_X_AXIS | XYZ_Z_AXIS);
    const TXYZArray original =
        Level({1, 2}, {empty, Level({10, 20}, {Curve({5, 6}, {1, 2}), Curve({5, 6}, {3, 4})})});
    // The depth is counted down the first branch, whose empty node still has a Z axis. Level 2
    // therefore counts as present and is only found missing during the move.
    ASSERT_EQ(original.ZDepth(), 2u);
    TXYZArray tree = original;
    EXPECT_EQ(tree.Transpose(0, 2), XYZTR_MissingLevel);
    EXPECT_EQ(tree, original);
    EXPECT_EQ(tree.Transpose(std::vector<unsigned int>{2, 0, 1}), XYZTR_MissingLevel);
    EXPECT_EQ(tree, original);

    TXYZArray bare(XYZ_X_AXIS | XYZ_Z_AXIS);
    bare.X.push_back(1); // one position, no child to read
    bare.Z.clear();
    TXYZArray target;
    EXPECT_THROW(bare.TransposeFast(target), int);
    // EXPECT_THROW checks the type but not the value, so the call is repeated to read the code.
    try {
        bare.TransposeFast(target);
    } catch (int code) {
        EXPECT_EQ(code, XYZTR_MissingLevel);
    }
    // Transpose turns the same failure into a returned code where TransposeFast throws it.
    EXPECT_EQ(bare.Transpose(0, 1), XYZTR_MissingLevel);
}

TEST(TransposeFailure, RotateBeyondTheLevelsThrowsMissingLevel) {
    TXYZArray tree = Grid(kThree);
    // The levels are numbered 0 to 2, so 3 is the first one beyond them. Rotate throws its code;
    // Transpose below returns it and keeps the tree.
    EXPECT_THROW(tree.Rotate(3), int);
    TXYZArray again = Grid(kThree);
    EXPECT_EQ(again.Transpose(0, 7), XYZTR_MissingLevel);
    EXPECT_EQ(again, Grid(kThree));
}

// ---------------------------------------------------------------------------
// Two-level-number transposition

TEST(TransposePair, MovesLevelBToPositionA) {
    struct Case {
        unsigned int a, b;
        std::vector<unsigned int> order;
    };
    // The levels in between move down by one, so this is no swap: (0, 2) gives {2, 0, 1} and not
    // {2, 1, 0}. The last two cases show that the order of the arguments does not matter.
    const std::vector<Case> cases = {
        {0, 1, {1, 0, 2}}, {0, 2, {2, 0, 1}}, {1, 2, {0, 2, 1}}, {2, 1, {0, 2, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a << "," << c.b);
        TXYZArray tree = Grid(kThree);
        EXPECT_EQ(tree.Transpose(c.a, c.b), 0);
        ExpectPermuted(tree, kThree, c.order);
    }
}

TEST(TransposePair, SameLevelChangesNothing) {
    TXYZArray tree = Grid(kThree);
    EXPECT_EQ(tree.Transpose(1, 1), 0);
    EXPECT_EQ(tree, Grid(kThree));
}

TEST(TransposePair, TwoLevelsExchangeByIndex) {
    const std::vector<TLevel> two = {{DT_PhiAngle, {0, 90, 180, 270}},
                                     {DT_ThetaAngle, {10, 20, 30}}};
    TXYZArray tree = Grid(two);
    // The format is set on the root only, so the "%.2f" found below must come from the old curves.
    tree.Y.SetFormat("%.1f");
    EXPECT_EQ(tree.Transpose(0, 1), 0);
    ExpectPermuted(tree, two, {1, 0});
    // The value axis keeps the description of the values.
    const TXYZArray& child = std::as_const(tree.Z)[0];
    EXPECT_EQ(child.Y.GetDataType(), DT_Gain);
    EXPECT_EQ(child.Y.GetAxisFlags(), AF_Decibel);
    EXPECT_EQ(child.Y.GetFormat(), AnsiString("%.2f"));
}

// Index exchange pairs by index: the first child's X values become the top
// level, and a longer second child contributes its first values.
TEST(TransposePair, IndexExchangeTakesTheFirstChildsValues) {
    TXYZArray tree = Level({1, 2}, {Curve({10, 20}, {1, 3}), Curve({10, 15, 20}, {5, 6, 7})});
    // By index, the second child gives its values at 0 and 1, which are 5 and 6, although its 6
    // belongs to X 15. A move by value would put 7 under 20, so this route suits only children
    // that share their X values.
    ASSERT_EQ(tree.Transpose(0, 1), 0);
    ASSERT_EQ(tree.size(), 2u);
    EXPECT_EQ(tree.X[0], 10);
    EXPECT_EQ(tree.X[1], 20);
    const TXYZArray& second = std::as_const(tree.Z)[1];
    EXPECT_EQ(second.Y[0], 3);
    EXPECT_EQ(second.Y[1], 6);
}

// Complex values are exchanged as the real ones are, with their
// description; and the exchanged curves are each their own, whatever they
// were made from.
TEST(TransposePair, ComplexLevelsExchangeByIndexIntoCurvesOfTheirOwn) {
    using C = std::complex<double>;
    // The imaginary parts are the negated real parts, so a value that lost or flipped one would
    // show.
    TXYZArray first = xyztest::typed::ComplexCurve({10, 20, 30}, {C(1, -1), C(2, -2), C(3, -3)});
    first.C.SetFormat("%.3f");
    const TXYZArray second =
        xyztest::typed::ComplexCurve({10, 20, 30}, {C(4, -4), C(5, -5), C(6, -6)});
    TXYZArray tree = Level({1, 2}, {first, second});
    ASSERT_EQ(tree.Transpose(0, 1), 0);
    ASSERT_EQ(tree.size(), 3u);
    // Row i pairs the values that the two old curves held at index i.
    const std::vector<std::vector<C>> expected = {
        {C(1, -1), C(4, -4)}, {C(2, -2), C(5, -5)}, {C(3, -3), C(6, -6)}};
    for (unsigned int i = 0; i < 3; ++i) {
        const TXYZArray& curve = std::as_const(tree.Z)[i];
        EXPECT_EQ(curve.GetArrayType(), XYZ_X_AXIS | XYZ_C_AXIS) << "curve " << i;
        // Only the first of the old curves was given this format, and all new curves are expected
        // to have it.
        EXPECT_EQ(curve.C.GetFormat(), AnsiString("%.3f")) << "curve " << i;
        ASSERT_EQ(curve.size(), 2u) << "curve " << i;
        EXPECT_EQ(curve.X[0], 1);
        EXPECT_EQ(curve.X[1], 2);
        EXPECT_EQ(curve.C[0], expected[i][0]) << "curve " << i;
        EXPECT_EQ(curve.C[1], expected[i][1]) << "curve " << i;
    }
    // Writing to the first curve must not show in the others, even though all were made in one
    // exchange.
    tree.Z[0].C[0] = C(9, 9);
    tree.Z[0].C.SetFormat("%.1f");
    EXPECT_EQ(std::as_const(tree.Z)[1].C[0], C(2, -2));
    EXPECT_EQ(std::as_const(tree.Z)[2].C.GetFormat(), AnsiString("%.3f"));
}

TEST(TransposePair, RealCurvesExchangedByIndexAreEachTheirOwn) {
    TXYZArray tree =
        Level({1, 2}, {Curve({10, 20, 30}, {1, 2, 3}), Curve({10, 20, 30}, {4, 5, 6})});
    ASSERT_EQ(tree.Transpose(0, 1), 0);
    // The same independence for real values: neither the changed value nor the format may reach
    // the second and third curve.
    tree.Z[0].Y[1] = 99;
    tree.Z[0].Y.SetFormat("%.4f");
    const TXYZArray& middle = std::as_const(tree.Z)[1];
    EXPECT_EQ(middle.Y[0], 2);
    EXPECT_EQ(middle.Y[1], 5);
    EXPECT_NE(middle.Y.GetFormat(), AnsiString("%.4f"));
    EXPECT_EQ(std::as_const(tree.Z)[2].Y[1], 6);
}

// A child shorter than the first cannot be paired by index: the level is
// moved by value, with the short child resampled.
TEST(TransposePair, ShortChildIsMovedByValue) {
    TXYZArray tree = Level({1, 2}, {Curve({10, 15, 20}, {5, 6, 7}), Curve({10, 20}, {1, 3})});
    // The result has the three X values 10, 15, 20. At 15 the short child has no point and gives
    // 2, halfway between 1 and 3.
    ASSERT_EQ(tree.Transpose(0, 1), 0);
    ASSERT_EQ(tree.size(), 3u);
    EXPECT_EQ(tree.X[1], 15);
    const TXYZArray& middle = std::as_const(tree.Z)[1];
    EXPECT_EQ(middle.Y[0], 6);
    EXPECT_EQ(middle.Y[1], 2);
}

TEST(TransposePair, RefusesTreesWithoutXOrZ) {
    // The fallback text makes a call that does not throw show up as a mismatch of messages.
    auto message = [](TXYZArray tree) {
        try {
            tree.Transpose(0, 1);
        } catch (const TKZExceptions& e) {
            return e.GetErrorMessage();
        }
        return AnsiString("no exception");
    };
    const AnsiString noX("TXYZArray Internal Error: Transpose Not Allowed without X-Axis Level in "
                         "Tree Data Structure.");
    const AnsiString single("TXYZArray Internal Error: Attempting to Transpose Single Level Tree "
                            "Data Structure.");
    // A curve has X but no children, so it gets the single level message. The two arrays below
    // lack X, and that is reported first, even where Z is missing as well.
    EXPECT_EQ(message(Curve({1, 2}, {3, 4})), single);
    EXPECT_EQ(message(TXYZArray(XYZ_Z_AXIS)), noX);
    EXPECT_EQ(message(TXYZArray(XYZ_Y_AXIS)), noX);
}

const std::vector<TLevel> kFour = {{DT_Frequency, {1, 2}},
                                   {DT_PhiAngle, {10, 20}},
                                   {DT_ThetaAngle, {100, 200}},
                                   {DT_Polarization, {1000, 2000}}};

TEST(TransposePair, RebuildKeepsMissingCombinationsMissing) {
    TXYZArray tree = Grid(kFour);
    // Branch (2, 20) lacks theta 200, and branch (1, 10) lists its thetas
    // in descending order.
    tree.Z[1].Z[1].erase(1);
    // Gives one branch a different order from the others, so index pairing would mix up its
    // thetas.
    tree.Z[0].Z[0].ReverseOrder();
    // Both levels lie below the root, a case the rebuild handles from the paths of the single
    // points.
    ASSERT_EQ(tree.Transpose(1, 2), 0);
    // The rebuilt tree comes out sorted on all levels, including the branch that was reversed.
    EXPECT_TRUE(Ascending(tree));
    // The full tree has 2 * 2 * 2 * 2 = 16 points; the erased theta took its two polarisations
    // with it.
    EXPECT_EQ(tree.TotalSize(), 14u);
    for (double f : {1, 2})
        for (double phi : {10, 20})
            for (double theta : {100, 200})
                for (double pol : {1000, 2000}) {
                    // Theta now comes before phi in the path, while the stored sum is unchanged by
                    // the move.
                    const std::optional<double> v = ValueAt(tree, {f, theta, phi, pol});
                    if (f == 2 && phi == 20 && theta == 200) {
                        EXPECT_FALSE(v.has_value());
                    } else {
                        ASSERT_TRUE(v.has_value());
                        EXPECT_EQ(*v, f + phi + theta + pol);
                    }
                }
    // The rebuilt branch under frequency 2 and theta 200 holds phi 10 only.
    const TXYZArray& branch = std::as_const(std::as_const(tree.Z)[1].Z)[1];
    // The missing combination is left out instead of being filled in, so sibling branches may
    // differ in size afterwards.
    ASSERT_EQ(branch.size(), 1u);
    EXPECT_EQ(branch.X[0], 10);
}

TEST(TransposePair, ExchangedArgumentsDoTheSame) {
    TXYZArray a = Grid(kFour);
    TXYZArray b = Grid(kFour);
    ASSERT_EQ(a.Transpose(1, 3), 0);
    ASSERT_EQ(b.Transpose(3, 1), 0);
    EXPECT_EQ(a, b);
    // Level 3 moves up to position 1 and levels 1 and 2 each move down by one, whichever way round
    // the arguments are given.
    ExpectPermuted(a, kFour, {0, 3, 1, 2});
}

TEST(TransposePair, RebuildRefusesTheValueLevel) {
    // The X levels are 0 to 2, so 3 stands for the values below them and 9 for nothing at all.
    // With the first argument 1 the refusal is an exception, unlike Transpose(0, 7), which returns
    // a code.
    for (unsigned int b : {3u, 9u}) {
        TXYZArray tree = Grid(kThree);
        try {
            tree.Transpose(1, b);
            // Unlike FAIL, this does not leave the test, so the tree is still compared and the
            // next number is tried.
            ADD_FAILURE() << "no exception for " << b;
        } catch (const TKZExceptions& e) {
            EXPECT_EQ(e.GetErrorMessage(),
                      AnsiString("Transpose error: A target dimension does not exist."));
        }
        EXPECT_EQ(tree, Grid(kThree));
    }
}

// A branch deeper than the first has paths longer than the order built for
// the first branch.
TEST(TransposePair, RebuildRefusesABranchDeeperThanTheFirst) {
    // The first branch has three X levels, counting the root and the curve. This one makes the
    // second branch five levels deep.
    const TXYZArray deep = Level({5}, {Grid({{DT_Angle, {1, 2}}, {DT_Time, {30, 40}}})});
    const TXYZArray original =
        Level({1, 2}, {Level({7}, {Curve({30, 40}, {1, 2})}), Level({8}, {deep})});
    TXYZArray tree = original;
    EXPECT_THROW(tree.Transpose(1, 2), TKZExceptions);
    EXPECT_EQ(tree, original);
}

// ---------------------------------------------------------------------------
// Reorder, MakeRectangular, SortOnX

TEST(Reorder, AppliesAFullOrderOnly) {
    TXYZArray tree = Grid(kThree);
    // Transpose accepts this same short order; Reorder wants one entry for each level.
    std::vector<unsigned int> shortOrder = {1, 0};
    EXPECT_EQ(tree.Reorder(shortOrder), XYZTR_BadOrder);
    // The length is right here, but 7 names no level.
    std::vector<unsigned int> beyond = {0, 1, 7};
    EXPECT_EQ(tree.Reorder(beyond), XYZTR_BadOrder);
    EXPECT_EQ(tree, Grid(kThree));
    std::vector<unsigned int> order = {2, 1, 0};
    EXPECT_EQ(tree.Reorder(order), 0);
    ExpectPermuted(tree, kThree, order);
}

TEST(MakeRectangular, ResamplesEveryLevelBelowTheRoot) {
    TXYZArray tree = Level({2, 1}, {Curve({1, 2}, {10, 20}), Curve({2, 3}, {200, 300})});
    std::vector<std::vector<TXYZArray*>> levels;
    // The lists hold pointers to nodes of the tree, and MakeRectangular works through them. The
    // tree must not be rearranged between the two calls.
    tree.BuildLevelArray(levels);
    EXPECT_EQ(tree.MakeRectangular(levels), 0);
    // The root keeps its order; both curves run over 1, 2, 3.
    EXPECT_EQ(tree.X[0], 2);
    for (unsigned int i = 0; i < 2; ++i) {
        const TXYZArray& child = std::as_const(tree.Z)[i];
        ASSERT_EQ(child.size(), 3u);
        EXPECT_EQ(child.X[0], 1);
        EXPECT_EQ(child.X[1], 2);
        EXPECT_EQ(child.X[2], 3);
    }
    // The first curve rises by 10 per unit of X, which gives 30 at 3. The second rises by 100,
    // which gives 100 at 1.
    EXPECT_EQ(std::as_const(tree.Z)[0].Y[2], 30);  // extrapolated
    EXPECT_EQ(std::as_const(tree.Z)[1].Y[0], 100); // extrapolated
}

TEST(SortOnX, SortsPositionsStably) {
    struct Case {
        std::vector<double> xs, ys, sortedX, sortedY;
    };
    // In the second case both X values occur twice: the entries with X 1 keep their order 2, 4 and
    // those with X 2 keep 1, 3. One position and none are covered too.
    const std::vector<Case> cases = {
        {{3, 1, 2}, {30, 10, 20}, {1, 2, 3}, {10, 20, 30}},
        {{2, 1, 2, 1}, {1, 2, 3, 4}, {1, 1, 2, 2}, {2, 4, 1, 3}},
        {{5}, {50}, {5}, {50}},
        {{}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        TXYZArray curve = Curve(c.xs, c.ys);
        curve.SortOnX();
        ASSERT_EQ(curve.size(), c.sortedX.size());
        for (unsigned int i = 0; i < curve.size(); ++i) {
            EXPECT_EQ(curve.X[i], c.sortedX[i]);
            EXPECT_EQ(curve.Y[i], c.sortedY[i]);
        }
    }
}

TEST(SortOnX, MovesChildrenWithTheirXAndLeavesThemUnsorted) {
    TXYZArray tree = Level({2, 1}, {Curve({9, 8}, {1, 2}), Curve({7}, {3})});
    const TXYZArray copy = tree;
    // Only the root is sorted. The child under 1 comes first, and the curve over 9, 8 moves along
    // but stays descending, so a fully sorted tree needs a call on each node.
    tree.SortOnX();
    EXPECT_EQ(tree.X[0], 1);
    EXPECT_EQ(std::as_const(tree.Z)[0], Curve({7}, {3}));
    EXPECT_EQ(std::as_const(tree.Z)[1], Curve({9, 8}, {1, 2}));
    EXPECT_EQ(copy.X[0], 2); // the copy was not sorted with it
}

TEST(SortOnX, WithoutXAxisNothingHappens) {
    TXYZArray values(XYZ_Y_AXIS);
    values.Y.push_back(3);
    values.Y.push_back(1);
    // With no X to sort by, the values keep their order 3, 1; Y is not used as a substitute.
    values.SortOnX();
    EXPECT_EQ(values.Y[0], 3);
}

} // namespace
