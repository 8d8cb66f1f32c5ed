#include "tests/support/TestTrees.h"

#include "BasePack/XYZArray/XYZArray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

using xyztest::Values;
using xyztest::typed::Axis;
using xyztest::typed::Curve;
using xyztest::typed::Level;

// A reference: X values only.
TXYZArray Ref(const std::vector<double>& xs, TKZDataType type = DT_Time) {
    TXYZArray ref(XYZ_X_AXIS);
    ref.X = Axis(xs, type);
    return ref;
}

TEST(TXYZArrayAlign, AlignDataResamplesOntoTheReference) {
    TXYZArray curve = Curve({1, 2, 3}, {10, 20, 30});
    curve.X.SetFormat("%.3f");
    const TXYZArray before = curve;
    const TXYZArray ref = Ref({0, 1.5, 3});

    EXPECT_EQ(curve.AlignData(ref, FT_Linear), XYZIR_Outside); // 0 is extrapolated
    EXPECT_EQ(Values(curve.X), (std::vector<double>{0, 1.5, 3}));
    EXPECT_EQ(Values(curve.Y), (std::vector<double>{0, 15, 30}));
    // The node keeps its own descriptions.
    EXPECT_EQ(curve.X.GetDataType(), DT_Frequency);
    EXPECT_EQ(curve.X.GetFormat(), AnsiString("%.3f"));
    EXPECT_EQ(curve.Y.GetDataType(), DT_Gain);
    // The copy made before is not touched.
    EXPECT_EQ(before.X.size(), 3u);
    EXPECT_EQ(Values(before.Y), (std::vector<double>{10, 20, 30}));

    // Inside the range only: XYZIR_Inside.
    TXYZArray inside = Curve({1, 2, 3}, {10, 20, 30});
    EXPECT_EQ(inside.AlignData(Ref({2.5, 1}), FT_Linear), XYZIR_Inside);
    EXPECT_EQ(Values(inside.Y), (std::vector<double>{25, 10}));
}

TEST(TXYZArrayAlign, AlignDataOutcomes) {
    // Same X values: nothing changes, whatever the descriptions say.
    TXYZArray same = Curve({1, 2}, {5, 6});
    const TXYZArray sameBefore = same;
    EXPECT_EQ(same.AlignData(Ref({1, 2}, DT_PhiAngle), FT_Linear), XYZIR_Inside);
    EXPECT_EQ(same, sameBefore);

    TXYZArray one = Curve({1}, {5});
    EXPECT_EQ(one.AlignData(Ref({1, 2}), FT_Linear), XYZIR_TooFewPoints);
    EXPECT_EQ(one.size(), 1u);

    TXYZArray emptied = Curve({1, 2}, {5, 6});
    EXPECT_EQ(emptied.AlignData(Ref({}), FT_Linear), XYZIR_Inside);
    EXPECT_EQ(emptied.size(), 0u);
    EXPECT_EQ(emptied.Y.size(), 0u);

    // A reference without an X axis gives no values to align onto.
    TXYZArray curve = Curve({1, 2}, {5, 6});
    const TXYZArray curveBefore = curve;
    TXYZArray yOnly(XYZ_Y_AXIS);
    yOnly.Y = Axis({1.5}, DT_Gain);
    EXPECT_EQ(curve.AlignData(yOnly, FT_Linear), XYZIR_AxisTypeMismatch);
    EXPECT_EQ(curve.MergeXAlignData(yOnly, FT_Linear), XYZIR_AxisTypeMismatch);
    EXPECT_EQ(curve.AlignData(TXYZArray(), FT_Linear), XYZIR_AxisTypeMismatch);
    EXPECT_EQ(curve, curveBefore);

    TXYZArray noX(XYZ_Y_AXIS);
    noX.Y = Axis({1, 2}, DT_Gain);
    EXPECT_EQ(noX.AlignData(Ref({1}), FT_Linear), XYZIR_AxisTypeMismatch);

    // Children of different sizes cannot be blended.
    TXYZArray uneven = Level({0, 1}, {Curve({1, 2}, {1, 2}), Curve({1}, {1})});
    const TXYZArray unevenBefore = uneven;
    EXPECT_EQ(uneven.AlignData(Ref({0.5}), FT_Linear), XYZIR_PointCountMismatch);
    EXPECT_EQ(uneven, unevenBefore);

    // A failure on the way commits nothing: Y fails after Z succeeded.
    TXYZArray mixed(XYZ_X_AXIS | XYZ_Y_AXIS | XYZ_Z_AXIS);
    mixed.X = Axis({0, 10}, DT_Frequency);
    mixed.Y = Axis({1, 2}, DT_Gain);
    mixed.Z.push_back(Curve({1}, {1}));
    mixed.Z.push_back(Curve({1}, {3}));
    TXYZArray damaged = mixed;
    damaged.Y.pop_back(); // values and X differ in length
    const TXYZArray damagedBefore = damaged;
    EXPECT_EQ(damaged.AlignData(Ref({5}), FT_Linear), XYZIR_PointCountMismatch);
    EXPECT_EQ(damaged, damagedBefore);
    EXPECT_EQ(mixed.AlignData(Ref({5}), FT_Linear), XYZIR_Inside);
    EXPECT_EQ(Values(mixed.Y), (std::vector<double>{1.5}));
    EXPECT_EQ(Values(mixed.Z[0].Y), (std::vector<double>{2}));

    // A logarithmic fill over X at or below 0 is refused, not computed.
    TXYZArray fromZero = Curve({0, 10}, {1, 2});
    const TXYZArray fromZeroBefore = fromZero;
    EXPECT_EQ(fromZero.AlignData(Ref({5}), FT_Logarithmic), XYZIR_AxisTypeMismatch);
    EXPECT_EQ(fromZero, fromZeroBefore);
}

TEST(TXYZArrayAlign, AlignDataOfComplexValuesAndChildren) {
    TXYZArray complexCurve(XYZ_X_AXIS | XYZ_C_AXIS);
    complexCurve.X = Axis({0, 1}, DT_Frequency);
    complexCurve.C.push_back(0);
    complexCurve.C.push_back(4);
    EXPECT_EQ(complexCurve.AlignData(Ref({0, 0.5, 1}), FT_Linear), XYZIR_Inside);
    ASSERT_EQ(complexCurve.C.size(), 3u);
    EXPECT_EQ(complexCurve.C[0], std::complex<double>(0));
    EXPECT_EQ(complexCurve.C[1], std::complex<double>(4)); // no power of zero: the upper sample
    EXPECT_EQ(complexCurve.C[2], std::complex<double>(4));

    TXYZArray level = Level({0, 10}, {Curve({1, 2}, {0, 10}), Curve({1, 2}, {10, 30})});
    EXPECT_EQ(level.AlignData(Ref({5, 10}), FT_Linear), XYZIR_Inside);
    ASSERT_EQ(level.Z.size(), 2u);
    EXPECT_EQ(Values(level.Z[0].Y), (std::vector<double>{5, 20}));
    EXPECT_EQ(Values(level.Z[1].Y), (std::vector<double>{10, 30}));
}

TEST(TXYZArrayAlign, MergeXAlignDataTakesTheUnion) {
    TXYZArray curve = Curve({1, 3, 5}, {1, 3, 5});
    EXPECT_EQ(curve.MergeXAlignData(Ref({2, 3, 4, 6}), FT_Linear), XYZIR_Outside);
    EXPECT_EQ(Values(curve.X), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Values(curve.Y), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(curve.X.GetDataType(), DT_Frequency);

    TXYZArray repeated = Curve({1, 1, 2}, {7, 8, 9});
    EXPECT_EQ(repeated.MergeXAlignData(Ref({1}), FT_Linear), XYZIR_Inside);
    EXPECT_EQ(Values(repeated.X), (std::vector<double>{1, 1, 2}));
    EXPECT_EQ(Values(repeated.Y), (std::vector<double>{7, 7, 9}));

    TXYZArray one = Curve({1}, {1});
    EXPECT_EQ(one.MergeXAlignData(Ref({2}), FT_Linear), XYZIR_TooFewPoints);
    TXYZArray same = Curve({1, 2}, {1, 2});
    EXPECT_EQ(same.MergeXAlignData(Ref({1, 2}), FT_Linear), XYZIR_Inside);
}

TEST(TXYZArrayAlign, MergeXAlignMergesTheLargerOrTheSecond) {
    // Equal sizes: b is merged with a, then a aligned onto b.
    TXYZArray a = Curve({1, 3, 5}, {10, 30, 50});
    TXYZArray b = Curve({2, 4, 6}, {2, 4, 6});
    EXPECT_EQ(MergeXAlign(a, b, FT_Linear), XYZIR_Outside); // a extrapolated to 6
    const std::vector<double> all{1, 2, 3, 4, 5, 6};
    EXPECT_EQ(Values(a.X), all);
    EXPECT_EQ(Values(b.X), all);
    EXPECT_EQ(Values(a.Y), (std::vector<double>{10, 20, 30, 40, 50, 60}));
    EXPECT_EQ(Values(b.Y), (std::vector<double>{1, 2, 3, 4, 5, 6}));

    // The larger array is merged first; the second step's code counts.
    TXYZArray big = Curve({0, 1, 2, 3}, {0, 1, 2, 3});
    TXYZArray small = Curve({0.5, 1.5}, {5, 15});
    EXPECT_EQ(MergeXAlign(big, small, FT_Linear), XYZIR_Outside);
    EXPECT_EQ(Values(big.X), (std::vector<double>{0, 0.5, 1, 1.5, 2, 3}));
    EXPECT_EQ(Values(small.X), Values(big.X));

    // A failing first step is returned and the second not made.
    TXYZArray single = Curve({1}, {1});
    TXYZArray other = Curve({2}, {2});
    EXPECT_EQ(MergeXAlign(single, other, FT_Linear), XYZIR_TooFewPoints);
    EXPECT_EQ(Values(single.X), (std::vector<double>{1}));
    EXPECT_EQ(Values(other.X), (std::vector<double>{2}));
}

TEST(TXYZArrayAlign, AlignZDataWithXAndLevels) {
    TXYZArray level = Level({0, 1}, {Curve({0, 2}, {0, 2}), Curve({0, 2}, {10, 12})});
    EXPECT_EQ(level.AlignZDataWithX(Ref({1, 3}), FT_Linear), XYZIR_Outside);
    EXPECT_EQ(Values(level.Z[0].Y), (std::vector<double>{1, 3}));
    EXPECT_EQ(Values(level.Z[1].Y), (std::vector<double>{11, 13}));
    EXPECT_EQ(Values(level.X), (std::vector<double>{0, 1})); // the node's own X stays

    // The first failing child stops the pass with nothing changed.
    TXYZArray failing = Level({0, 1}, {Curve({0, 2}, {0, 2}), Curve({0}, {5})});
    const TXYZArray failingBefore = failing;
    EXPECT_EQ(failing.AlignZDataWithX(Ref({1}), FT_Linear), XYZIR_TooFewPoints);
    EXPECT_EQ(failing, failingBefore);
    TXYZArray leaf = Curve({0, 1}, {0, 1});
    EXPECT_EQ(leaf.AlignZDataWithX(Ref({0.5}), FT_Linear), XYZIR_AxisTypeMismatch);

    // Level 2 of a three-level tree: every leaf.
    TXYZArray tree = Level({0, 1}, {level, level});
    TXYZArray copy = tree;
    EXPECT_EQ(tree.AlignLevelWithX(2, Ref({2}), FT_Linear), XYZIR_Inside);
    EXPECT_EQ(Values(tree.Z[1].Z[1].Y), (std::vector<double>{12}));
    EXPECT_EQ(Values(tree.Z[0].Z[0].X), (std::vector<double>{2}));
    EXPECT_EQ(copy.Z[0].Z[0].size(), 2u);
    EXPECT_EQ(copy.AlignLevelWithX(3, Ref({2}), FT_Linear), XYZIR_AxisTypeMismatch);
    EXPECT_EQ(copy.AlignLevelWithX(1, Ref({0.5}), FT_Linear), XYZIR_Inside);
    EXPECT_EQ(copy.Z[0].size(), 1u);
    EXPECT_EQ(copy.AlignLevelWithX(0, Ref({0}), FT_Linear), XYZIR_Inside);
    EXPECT_EQ(copy.size(), 1u);
}

TEST(TXYZArrayAlign, AlignAllDataByReference) {
    // The table's case: curves by frequency under a polarisation level.
    TXYZArray data = Level({1, 2}, {Curve({1, 2, 3}, {10, 20, 30}), Curve({1, 2, 3}, {1, 2, 3})},
                           DT_Polarization);
    TXYZArray ref(XYZ_X_AXIS | XYZ_Z_AXIS);
    ref.X = Axis({0, 1}, DT_None);
    ref.Z.push_back(Ref({1.5, 4}, DT_Frequency));
    ref.Z.push_back(Ref({7}, DT_Height));
    EXPECT_EQ(data.AlignAllDataByType(ref), XYZIR_Outside);
    EXPECT_EQ(Values(data.X), (std::vector<double>{1, 2})); // no polarisation in ref
    EXPECT_EQ(Values(data.Z[0].X), (std::vector<double>{1.5, 4}));
    EXPECT_EQ(Values(data.Z[0].Y), (std::vector<double>{15, 40}));
    EXPECT_EQ(Values(data.Z[1].Y), (std::vector<double>{1.5, 4}));

    // The fill type comes from the node's logarithmic X flag.
    TXYZArray logCurve = Curve({1, 100}, {0, 10});
    logCurve.X.SetAxisFlag(AF_Logarithmic);
    TXYZArray logRef(XYZ_X_AXIS | XYZ_Z_AXIS);
    logRef.Z.push_back(Ref({10}, DT_Frequency));
    logRef.X.push_back(0);
    EXPECT_EQ(logCurve.AlignAllDataByType(logRef), XYZIR_Inside);
    EXPECT_EQ(Values(logCurve.Y), (std::vector<double>{5}));

    // A reference without children is searched for nothing.
    TXYZArray untouched = data;
    EXPECT_EQ(untouched.AlignAllDataByType(Ref({1.5}, DT_Frequency)), XYZIR_Inside);
    EXPECT_EQ(untouched, data);

    // A reference child without positions leaves the node as it is.
    TXYZArray emptyRef(XYZ_X_AXIS | XYZ_Z_AXIS);
    emptyRef.X.push_back(0);
    emptyRef.Z.push_back(Ref({}, DT_Frequency));
    TXYZArray kept = Curve({1, 2}, {1, 2});
    EXPECT_EQ(kept.AlignAllDataByType(emptyRef), XYZIR_Inside);
    EXPECT_EQ(kept.size(), 2u);

    // A failing alignment is reported.
    TXYZArray one = Curve({1}, {1});
    EXPECT_EQ(one.AlignAllDataByType(ref), XYZIR_TooFewPoints);
}

TEST(TXYZArrayAlign, AlignAllDataByReferenceDescendsAlongMatchingLevels) {
    // Reference and data share a polarisation level; the reference's
    // children at equal polarisations hold the frequencies for that
    // polarisation only.
    const TXYZArray original = Level(
        {1, 2}, {Curve({1, 2, 3}, {10, 20, 30}), Curve({1, 2, 3}, {1, 2, 3})}, DT_Polarization);
    TXYZArray data = original;
    TXYZArray sub(XYZ_X_AXIS | XYZ_Z_AXIS);
    sub.X = Axis({0}, DT_None);
    sub.Z.push_back(Ref({2.5}, DT_Frequency));
    TXYZArray ref(XYZ_X_AXIS | XYZ_Z_AXIS);
    ref.X = Axis({2}, DT_Polarization);
    ref.Z.push_back(sub);
    EXPECT_EQ(data.AlignAllDataByType(ref), XYZIR_Inside);
    EXPECT_EQ(Values(data.Z[0].Y), (std::vector<double>{10, 20, 30}));
    EXPECT_EQ(Values(data.Z[1].X), (std::vector<double>{2.5}));
    EXPECT_EQ(Values(data.Z[1].Y), (std::vector<double>{2.5}));

    // User labels match only when the node's label occurs in the reference's.
    TXYZArray labelled = original;
    labelled.X.SetDataType(DT_UserLabel);
    labelled.X.SetLabel("Port|1|2");
    TXYZArray labelledRef = ref;
    labelledRef.X.SetDataType(DT_UserLabel);
    labelledRef.X.SetLabel("Input Port");
    TXYZArray matched = labelled;
    EXPECT_EQ(matched.AlignAllDataByType(labelledRef), XYZIR_Inside);
    EXPECT_EQ(matched.Z[1].size(), 1u);
    labelledRef.X.SetLabel("Output");
    TXYZArray unmatched = labelled;
    EXPECT_EQ(unmatched.AlignAllDataByType(labelledRef), XYZIR_Inside);
    EXPECT_EQ(unmatched.Z[1].size(), 3u);
}

// One child per level, deep: each level hands its child the same reference
// twice over, which must not cost twice per level.
TXYZArray Chain(unsigned int depth) {
    TXYZArray node = Curve({1, 2}, {1, 2});
    for (unsigned int k = 0; k < depth; ++k)
        node = Level({0}, {node}, DT_Height);
    return node;
}

TEST(TXYZArrayAlign, DeepTreesAreWalkedOncePerLevel) {
    TXYZArray ref(XYZ_X_AXIS | XYZ_Z_AXIS);
    ref.X = Axis({0}, DT_None);
    TXYZArray freq = Ref({1.5}, DT_Frequency);
    freq.X.SetFormat("%.1f");
    ref.Z.push_back(freq);

    TXYZArray deep = Chain(200);
    EXPECT_EQ(deep.AlignAllDataByType(ref), XYZIR_Inside);
    deep.SetAllXAxisFormatByType(ref);
    const TXYZArray* leaf = &deep;
    while (leaf->HasZAxis())
        leaf = &leaf->Z[0];
    EXPECT_EQ(Values(leaf->Y), (std::vector<double>{1.5}));
    EXPECT_EQ(leaf->X.GetFormat(), AnsiString("%.1f"));
}

TEST(TXYZArrayAlign, SetAllXAxisFormatByType) {
    TXYZArray data =
        Level({1, 2}, {Curve({1, 2}, {1, 2}), Curve({1, 2}, {1, 2}, DT_Time)}, DT_Polarization);
    data.X.SetFormat("%g");
    TXYZArray ref(XYZ_X_AXIS | XYZ_Z_AXIS);
    ref.X = Axis({0, 1, 2}, DT_None);
    TXYZArray first = Ref({1}, DT_Frequency);
    first.X.SetFormat("%.1f");
    TXYZArray second = Ref({1}, DT_Frequency);
    second.X.SetFormat("%.2f");
    TXYZArray time = Ref({1}, DT_Time);
    time.X.SetFormat("%.0f s");
    ref.Z.push_back(first);
    ref.Z.push_back(second);
    ref.Z.push_back(time);

    data.SetAllXAxisFormatByType(ref);
    EXPECT_EQ(data.Z[0].X.GetFormat(), AnsiString("%.2f")); // the later one
    EXPECT_EQ(data.Z[1].X.GetFormat(), AnsiString("%.0f s"));
    EXPECT_EQ(data.X.GetFormat(), AnsiString("%g")); // no polarisation child in ref
}

TEST(TXYZArrayAlign, CutAtOneValueOfADataType) {
    const TXYZArray curves = Level({1, 2}, {Curve({0, 1}, {0, 10}), Curve({2, 3}, {10, 30})});

    // The root's own type: replaced by its sub-array at x.
    TXYZArray root = curves;
    EXPECT_EQ(root.AlignAllDataByType(DT_ThetaAngle, 1.5), XYZIR_Inside);
    EXPECT_EQ(root.GetArrayType(), XYZ_X_AXIS | XYZ_Y_AXIS);
    EXPECT_EQ(Values(root.X), (std::vector<double>{1, 2}));
    EXPECT_EQ(Values(root.Y), (std::vector<double>{5, 20}));
    root = curves;
    EXPECT_EQ(root.AlignAllDataByType(DT_ThetaAngle, 3), XYZIR_Outside);
    EXPECT_EQ(Values(root.Y), (std::vector<double>{20, 50}));

    // The leaves' type: each leaf one point, their parent a curve of them.
    TXYZArray parent = curves;
    EXPECT_EQ(parent.AlignAllDataByType(DT_Frequency, 0.5), XYZIR_Outside);
    EXPECT_EQ(parent.GetArrayType(), XYZ_X_AXIS | XYZ_Y_AXIS);
    EXPECT_EQ(Values(parent.X), (std::vector<double>{1, 2}));
    EXPECT_EQ(Values(parent.Y), (std::vector<double>{5, -20}));
    EXPECT_TRUE(parent.Z.empty());

    TXYZArray grandparent = Level({7}, {curves}, DT_Height);
    EXPECT_EQ(grandparent.AlignAllDataByType(DT_Frequency, 2.5), XYZIR_Outside);
    EXPECT_TRUE(grandparent.HasZAxis());
    EXPECT_EQ(Values(grandparent.Z[0].Y), (std::vector<double>{25, 20}));

    // A leaf called directly.
    TXYZArray leaf = Curve({0, 1}, {0, 10});
    EXPECT_EQ(leaf.AlignAllDataByType(DT_Frequency, 0.5), XYZIR_Collapsed);
    EXPECT_EQ(Values(leaf.X), (std::vector<double>{0.5}));
    EXPECT_EQ(Values(leaf.Y), (std::vector<double>{5}));
    leaf = Curve({0, 1}, {0, 10});
    EXPECT_EQ(leaf.AlignAllDataByType(DT_Frequency, 2), XYZIR_Collapsed | XYZIR_Outside);

    // Two of three children collapse, the third has no such level.
    TXYZArray partial = Level(
        {1, 2, 3}, {Curve({0, 1}, {0, 1}), Curve({0, 1}, {0, 1}), Curve({0, 1}, {0, 1}, DT_Time)});
    const TXYZArray partialBefore = partial;
    EXPECT_EQ(partial.AlignAllDataByType(DT_Frequency, 0.5), XYZIR_AxisTypeMismatch);
    EXPECT_EQ(partial, partialBefore);

    // Failures leave the node as it was; a type nowhere in the tree is 0.
    TXYZArray failing = curves;
    EXPECT_EQ(failing.AlignAllDataByType(DT_Frequency, kNaN), XYZIR_TooFewPoints);
    EXPECT_EQ(failing, curves);
    EXPECT_EQ(failing.AlignAllDataByType(DT_Voltage, 1), XYZIR_Inside);
    EXPECT_EQ(failing, curves);
    TXYZArray onlyX(XYZ_X_AXIS);
    onlyX.X = Axis({1, 2}, DT_Frequency);
    EXPECT_EQ(onlyX.AlignAllDataByType(DT_Frequency, 1), XYZIR_AxisTypeMismatch);
}

TEST(TXYZArrayAlign, CutAtSeveralPairs) {
    TXYZArray data =
        Level({1, 2}, {Curve({0, 1}, {0, 10}), Curve({0, 1}, {100, 110})}, DT_Polarization);
    TXYZArray reduced = data;
    const TPushVector pairs{double(DT_Frequency), 0.5, double(DT_Polarization), 2};
    EXPECT_EQ(reduced.AlignAllDataByType(pairs), XYZIR_Collapsed);
    EXPECT_EQ(Values(reduced.Y), (std::vector<double>{105}));

    // Only the frequency: a curve over the polarisations.
    TXYZArray byFrequency = data;
    const TPushVector frequencyOnly{double(DT_Frequency), 1, 12345}; // odd tail ignored
    EXPECT_EQ(byFrequency.AlignAllDataByType(frequencyOnly), XYZIR_Inside);
    EXPECT_EQ(Values(byFrequency.Y), (std::vector<double>{10, 110}));

    // A matched level is replaced even when the cut below it fails.
    TXYZArray failing = data;
    const TPushVector missing{double(DT_Polarization), 1, double(DT_Frequency), kNaN};
    EXPECT_EQ(failing.AlignAllDataByType(missing), XYZIR_TooFewPoints);
    EXPECT_EQ(failing.GetArrayType(), XYZ_X_AXIS | XYZ_Y_AXIS);
    EXPECT_EQ(Values(failing.Y), (std::vector<double>{0, 10}));

    TXYZArray notInList = data;
    EXPECT_EQ(notInList.AlignAllDataByType(TPushVector{double(DT_Polarization), 3}),
              XYZIR_NotInList);
    EXPECT_EQ(notInList, data);
}

TEST(TXYZArrayAlign, CutOfComplexLeaves) {
    TXYZArray low(XYZ_X_AXIS | XYZ_C_AXIS);
    low.X = Axis({0, 1}, DT_Frequency);
    low.C.push_back({1, 0});
    low.C.push_back({4, 0});
    TXYZArray high = low;
    high.C[0] = {0, 2};
    TXYZArray data = Level({1, 2}, {low, high});
    EXPECT_EQ(data.AlignAllDataByTypeCmplx(DT_Frequency, 0.5), XYZIR_Inside);
    EXPECT_EQ(data.GetArrayType(), XYZ_X_AXIS | XYZ_C_AXIS);
    ASSERT_EQ(data.C.size(), 2u);
    EXPECT_NEAR(data.C[0].real(), 2, 1e-12);
    // |2i| and |4| meet at their geometric mean, the phases halfway.
    EXPECT_NEAR(data.C[1].real(), 2, 1e-12);
    EXPECT_NEAR(data.C[1].imag(), 2, 1e-12);

    TXYZArray real = Level({1, 2}, {Curve({0, 1}, {0, 1}), Curve({0, 1}, {0, 1})});
    const TXYZArray realBefore = real;
    EXPECT_EQ(real.AlignAllDataByTypeCmplx(DT_Frequency, 0.5), XYZIR_AxisTypeMismatch);
    EXPECT_EQ(real, realBefore);
}

} // namespace
