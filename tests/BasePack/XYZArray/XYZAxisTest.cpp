/*
 * Tests a single axis apart from any array, with doubles, complex numbers and child arrays as
 * values. An axis has two bodies that are shared separately, its values and its description:
 * IsSameAs on the axis looks at the values, and the call qualified with TAxisInfo looks at the
 * description. Most tests copy an axis, act on one holder and check what the other still sees.
 * With child arrays there is a further demand, since the source of an assignment can lie inside
 * the values that the target is about to release.
 */
#include "BasePack/XYZArray/XYZArray.h"
#include "tests/support/TestTrees.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <initializer_list>
#include <limits>
#include <vector>

namespace {

using DoubleAxis = TXYZNumericAxis<double>;
using ComplexAxis = TXYZNumericAxis<std::complex<double>>;
using ArrayAxis = TXYZAxis<TXYZArray>;

// Two calls with the same numbers give separate bodies, so comparing their results has to read the
// values. The equality tests depend on that.
DoubleAxis Axis(std::initializer_list<double> values) {
    DoubleAxis axis;
    for (double v : values)
        axis.push_back(v);
    return axis;
}

using xyztest::Values;

TXYZArray Curve(std::initializer_list<double> xs) {
    return xyztest::pushed::Line(xs, 10);
}

TEST(TXYZAxis, WriteThroughACopyIsNeverSeenThroughTheSource) {
    // The source is const so that reading it uses the const access. A non-const begin() or
    // operator[] counts as a write and would unshare it.
    const DoubleAxis source = Axis({1, 2, 3});
    DoubleAxis copy(source);
    DoubleAxis sibling(source);
    ASSERT_TRUE(copy.IsSameAs(source));

    copy[1] = 20;
    EXPECT_EQ(Values(source), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(Values(copy), (std::vector<double>{1, 20, 3}));
    EXPECT_FALSE(copy.IsSameAs(source));
    EXPECT_TRUE(sibling.IsSameAs(source)); // the other holders still share
    // The description was not written: it is still shared.
    EXPECT_TRUE(copy.TAxisInfo::IsSameAs(source));

    // Every writer unshares first.
    struct Writer {
        const char* name;
        // A plain function pointer is enough, because the lambdas in the table capture nothing.
        void (*write)(DoubleAxis&);
    };
    // Entries such as reserve and MakeUnique alter no value but must still separate the copy,
    // because they work on the storage itself.
    const Writer writers[] = {
        {"begin", [](DoubleAxis& a) { *a.begin() = 9; }},
        {"end", [](DoubleAxis& a) { *(a.end() - 1) = 9; }},
        {"resize", [](DoubleAxis& a) { a.resize(1); }},
        {"resize value", [](DoubleAxis& a) { a.resize(5, 9); }},
        {"reserve", [](DoubleAxis& a) { a.reserve(100); }},
        {"push_back", [](DoubleAxis& a) { a.push_back(9); }},
        {"pop_back", [](DoubleAxis& a) { a.pop_back(); }},
        {"erase", [](DoubleAxis& a) { a.erase(a.begin()); }},
        {"erase range", [](DoubleAxis& a) { a.erase(a.begin(), a.begin() + 2); }},
        {"insert", [](DoubleAxis& a) { a.insert(a.begin(), 9); }},
        {"MakeUnique", [](DoubleAxis& a) { a.MakeUnique(); }},
    };
    for (const Writer& w : writers) {
        // Each writer gets a fresh copy. A copy used before would already be separate, and a
        // writer that fails to unshare would go unnoticed.
        DoubleAxis writer(source);
        w.write(writer);
        EXPECT_FALSE(writer.IsSameAs(source)) << w.name;
        EXPECT_EQ(Values(source), (std::vector<double>{1, 2, 3})) << w.name;
    }
}

TEST(TXYZAxis, ReadingNeverSeparatesCopies) {
    // Both axes are const, so indexing and iterators go through the reading access and leave the
    // body shared.
    const DoubleAxis a = Axis({4, 5, 6});
    const DoubleAxis b(a);
    double sum = a[0] + b[2];
    sum += *a.begin() + *(b.end() - 1);
    // Each of the two lines above adds the first and the last value, 4 + 6, which makes 20.
    EXPECT_EQ(sum, 20);
    EXPECT_EQ(a.size(), 3u);
    EXPECT_FALSE(a.empty());
    EXPECT_GE(a.max_size(), 3u);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);
    EXPECT_TRUE(a.HasSameDataAs(b));
    double mn = 0, mx = 0;
    a.MinMax(mn, mx);
    EXPECT_TRUE(a.IsIncreasing());
    EXPECT_EQ(a.Max(), 6);
    EXPECT_TRUE(a.IsSameAs(b));
}

TEST(TXYZAxis, ClearAbandonsTheBodyWithoutCopying) {
    DoubleAxis a = Axis({1, 2});
    a.SetAxisInfo(DT_Frequency, UT_Hertz, UM_None, 0);
    const DoubleAxis b(a);
    // The other holder keeps the old values; this axis just lets go of them and starts empty.
    a.clear();
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(Values(b), (std::vector<double>{1, 2}));
    EXPECT_EQ(a.GetDataType(), DT_Frequency); // description kept
    EXPECT_TRUE(a.TAxisInfo::IsSameAs(b));

    DoubleAxis c(b);
    c.ClearAll();
    EXPECT_TRUE(c.empty());
    // The qualified operator compares descriptions only. Here the description is back to its
    // default, while b keeps DT_Frequency because only c let go of it.
    EXPECT_TRUE(c.TAxisInfo::operator==(TAxisInfo()));
    EXPECT_EQ(b.GetDataType(), DT_Frequency);
    EXPECT_EQ(b.size(), 2u);
}

TEST(TXYZAxis, Equality) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const DoubleAxis withNan = Axis({1, nan});
    const DoubleAxis itsCopy(withNan);
    // Equal to its own copy without reading a value (NaN is unequal to itself).
    EXPECT_TRUE(withNan == itsCopy);
    // A second axis built from the same numbers has its own body, so the values are compared and
    // NaN makes them unequal.
    EXPECT_FALSE(withNan == Axis({1, nan}));

    DoubleAxis sameValues = Axis({1, 2});
    sameValues.SetDataType(DT_Time);
    const DoubleAxis plain = Axis({1, 2});
    // HasSameDataAs looks at the values alone, while operator== also needs equal descriptions.
    EXPECT_TRUE(sameValues.HasSameDataAs(plain));
    EXPECT_FALSE(sameValues == plain);
    EXPECT_TRUE(sameValues != plain);

    DoubleAxis legendA = Axis({1, 2}), legendB = Axis({1, 2});
    legendA.SetGraphLegendLabel("A");
    legendB.SetGraphLegendLabel("B");
    // The legend label takes no part in equality, unlike the data type above.
    EXPECT_TRUE(legendA == legendB);

    EXPECT_TRUE(DoubleAxis() == DoubleAxis());
    EXPECT_FALSE(DoubleAxis() == Axis({0}));
    EXPECT_FALSE(Axis({1, 2}).HasSameDataAs(Axis({1, 3})));
    EXPECT_FALSE(Axis({1, 2}).HasSameDataAs(Axis({1, 2, 3})));

    ComplexAxis c1, c2;
    c1.push_back({1, 2});
    // The real parts agree and only the imaginary parts differ, so both must be compared.
    c2.push_back({1, -2});
    EXPECT_FALSE(c1 == c2);
    c2[0] = {1, 2};
    EXPECT_TRUE(c1 == c2);
}

TEST(TXYZAxis, UniqueUnsharesDescriptionAndValues) {
    DoubleAxis a = Axis({1, 2, 3});
    a.SetFormat("%.2f");
    DoubleAxis b(a);
    b.Unique();
    EXPECT_FALSE(b.TAxisInfo::IsSameAs(a));
    EXPECT_FALSE(b.IsSameAs(a));
    // Unsharing makes separate bodies with the same content: the axes stay equal although they no
    // longer share.
    EXPECT_TRUE(b == a);
    b[0] = 100;
    b.SetFormat("%e");
    EXPECT_EQ(a[0], 1);
    EXPECT_EQ(a.GetFormat(), "%.2f");

    // Through the base: the typed axis's own Unique runs.
    DoubleAxis c(a);
    // Unique must dispatch to the typed axis. If only the base part ran, the description would be
    // separated and the values would stay shared.
    TAxisInfo& asInfo = c;
    asInfo.Unique();
    EXPECT_FALSE(c.IsSameAs(a));
    EXPECT_FALSE(c.TAxisInfo::IsSameAs(a));
}

TEST(TXYZAxis, ResizeEraseInsert) {
    DoubleAxis a = Axis({1, 2});
    a.resize(4);
    EXPECT_EQ(Values(a), (std::vector<double>{1, 2, 0, 0}));
    a.resize(6, 7.5);
    EXPECT_EQ(Values(a), (std::vector<double>{1, 2, 0, 0, 7.5, 7.5}));
    a.resize(3);
    EXPECT_EQ(Values(a), (std::vector<double>{1, 2, 0}));

    // The returned position is that of the value after the removed one: {1, 2, 0} without index 1
    // leaves 0 there.
    double* next = a.erase(a.begin() + 1);
    EXPECT_EQ(*next, 0);
    EXPECT_EQ(Values(a), (std::vector<double>{1, 0}));
    double* inserted = a.insert(a.begin() + 1, 5);
    // begin() is asked for again after the insertion, because growing may move the storage and
    // leave older pointers dangling.
    EXPECT_EQ(inserted, a.begin() + 1);
    EXPECT_EQ(Values(a), (std::vector<double>{1, 5, 0}));
    next = a.erase(a.begin(), a.begin() + 2);
    EXPECT_EQ(next, a.begin());
    EXPECT_EQ(Values(a), (std::vector<double>{0}));

    const DoubleAxis other = Axis({8, 9});
    a.insert(a.begin(), other.begin(), other.end());
    EXPECT_EQ(Values(a), (std::vector<double>{8, 9, 0}));
    // A range of the axis's own values is copied before the storage moves.
    a.insert(a.end(), a.begin(), a.end());
    EXPECT_EQ(Values(a), (std::vector<double>{8, 9, 0, 8, 9, 0}));
    a.insert(a.begin() + 1, a.begin() + 3, a.begin() + 5);
    // The inserted range was positions 3 and 4, the values 8 and 9, placed after the first 8.
    // Reading them after the tail had shifted would pick up the wrong values.
    EXPECT_EQ(Values(a), (std::vector<double>{8, 8, 9, 9, 0, 8, 9, 0}));

    a.reserve(1000);
    EXPECT_EQ(a.size(), 8u);

    DoubleAxis empty;
    empty.pop_back(); // nothing to remove: stays empty
    EXPECT_TRUE(empty.empty());
}

TEST(TXYZAxis, AssignmentSharesValuesAndDescription) {
    DoubleAxis a = Axis({1, 2});
    a.SetDataType(DT_Gain);
    a.SetGraphLegendLabel("legend");
    DoubleAxis b = Axis({7});
    b = a;
    EXPECT_TRUE(b.IsSameAs(a));
    // Plain assignment takes the legend label along with the bodies; ShareBodies, tested further
    // down, does not.
    EXPECT_EQ(b.GetGraphLegendLabel(), "legend");
    b = b;
    EXPECT_TRUE(b.IsSameAs(a));
}

TEST(TXYZAxis, ChildrenAreCopiedOneLevelAtATime) {
    ArrayAxis z;
    z.push_back(Curve({1, 2, 3}));
    z.push_back(Curve({4, 5}));
    const ArrayAxis original(z);

    z[0].X[0] = -1; // unshares z's list of children, then child 0's X
    EXPECT_EQ(original[0].X[0], 1);
    EXPECT_EQ(z[0].X[0], -1);
    // Child 1 was copied as a handle only: its bodies are still shared.
    EXPECT_TRUE(z[1].X.IsSameAs(original[1].X));
    EXPECT_TRUE(z[0].Y.IsSameAs(original[0].Y));
    // A difference inside one child is enough to make the two lists unequal.
    EXPECT_FALSE(z == original);
    EXPECT_TRUE(z[1] == original[1]);
}

TEST(TXYZAxis, AssigningAnAxisFromInsideItsOwnChildren) {
    ArrayAxis z;
    TXYZArray child(XYZ_X_AXIS | XYZ_Z_AXIS);
    child.push_back(1.0, Curve({1, 2}));
    // The inner Z gets a data type of its own, so the test can tell that the description came over
    // together with the values.
    child.Z.SetDataType(DT_Polarization);
    z.push_back(child);
    // The only holder of z's children lets them go while taking a grandchild list.
    z = z[0].Z;
    // The list that held the node is replaced by that node's own Z, whose single entry is the
    // curve {1, 2}.
    ASSERT_EQ(z.size(), 1u);
    EXPECT_EQ(z.GetDataType(), DT_Polarization);
    EXPECT_EQ(z[0].X[1], 2);
}

// Sharing bodies is assignment without the legend label, which stays the
// axis's own; it is safe from inside the axis's own children as well.
TEST(TXYZAxis, SharingBodiesKeepsTheLegendLabel) {
    DoubleAxis a = Axis({1, 2});
    a.SetDataType(DT_Gain);
    a.SetGraphLegendLabel("a's");
    DoubleAxis b = Axis({7});
    b.SetGraphLegendLabel("b's");
    // The values and the data type come from a, but b keeps the label it was given.
    b.ShareBodies(a);
    EXPECT_TRUE(b.IsSameAs(a));
    EXPECT_EQ(b.GetGraphLegendLabel(), "b's");
    b[0] = 5; // a write unshares first
    EXPECT_EQ(Values(a), (std::vector<double>{1, 2}));
    EXPECT_EQ(Values(b), (std::vector<double>{5, 2}));

    ArrayAxis z;
    TXYZArray child(XYZ_X_AXIS | XYZ_Z_AXIS);
    child.push_back(1.0, Curve({1, 2}));
    child.Z.SetDataType(DT_Polarization);
    z.push_back(child);
    z.SetGraphLegendLabel("z's");
    z.ShareBodies(z[0].Z); // the only holder of z's children lets them go
    ASSERT_EQ(z.size(), 1u);
    EXPECT_EQ(z.GetDataType(), DT_Polarization);
    EXPECT_EQ(z.GetGraphLegendLabel(), "z's");
    EXPECT_EQ(z[0].X[1], 2);
}

TEST(TXYZAxis, EmplacedValueIsBuiltInPlaceAfterUnsharing) {
    ArrayAxis z;
    z.push_back(Curve({1}));
    const ArrayAxis copy(z);
    TXYZArray& added = z.emplace_back(static_cast<unsigned short>(XYZ_X_AXIS | XYZ_C_AXIS));
    // The reference must point into the new body, not into the one still shared with the copy. By
    // now z is its own holder, so indexing it moves nothing.
    EXPECT_EQ(&added, &z[1]);
    EXPECT_EQ(added.GetArrayType(), XYZ_X_AXIS | XYZ_C_AXIS);
    EXPECT_EQ(z.size(), 2u);
    EXPECT_EQ(copy.size(), 1u);
}

TEST(TXYZAxis, ComplexAndArrayAxesReadAndWrite) {
    ComplexAxis c;
    c.resize(2);
    EXPECT_EQ(c[1], std::complex<double>(0, 0));
    c.resize(3, {1, 1});
    EXPECT_EQ(c[2], std::complex<double>(1, 1));

    ArrayAxis z;
    z.resize(2);
    // Children added by a plain resize are untyped and empty.
    EXPECT_EQ(z[1].GetArrayType(), 0);
    EXPECT_EQ(z[1].size(), 0u);
}

// Complex values live with an allocator that can leave room unwritten; a
// plain resize still gives zeros, also where values stood before a cut.
TEST(TXYZAxis, ComplexResizeGivesZerosAndRoomIsOnlyForOverwriting) {
    ComplexAxis c;
    // Room for all four values lets the later growth reuse the same storage, where the cut-off
    // values 2 to 4 may still stand. Zeros must therefore be written, not assumed.
    c.reserve(4);
    for (int i = 1; i <= 4; ++i)
        c.push_back({1.0 * i, -1.0 * i});
    c.resize(1);
    c.resize(4);
    EXPECT_EQ(c[0], std::complex<double>(1, -1));
    for (unsigned int i = 1; i < 4; ++i)
        EXPECT_EQ(c[i], std::complex<double>(0, 0)) << i;

    // Holding a copy makes the next resize unshare first; the copy must stay at four values.
    const ComplexAxis copy = c;
    c.resize_for_overwrite(6);
    // The two new positions are written before anything reads them, since resize_for_overwrite
    // does not promise their content. The first four values are kept.
    c[4] = {5, 5};
    c[5] = {6, 6};
    EXPECT_EQ(c.size(), 6u);
    EXPECT_EQ(c[3], std::complex<double>(0, 0));
    EXPECT_EQ(c[5], std::complex<double>(6, 6));
    EXPECT_EQ(copy.size(), 4u);
    c.resize_for_overwrite(2);
    EXPECT_EQ(c.size(), 2u);
    EXPECT_EQ(c[1], std::complex<double>(0, 0));
}

} // namespace
