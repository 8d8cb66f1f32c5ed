/*
 * Feeds TXYZVariant values into a TXYZArray by appending, inserting and queueing, then reads back
 * the axes to see what was stored. An empty array takes its axes from the first variant, while a
 * filled one keeps its axes and the variant has to convert to them. FIFO with a number as X drops
 * the oldest positions. FIFO with a text as X numbers the positions from 0 and rolls the texts
 * inside the X Label. That Label carries the whole state of a label queue, entries and drop
 * counter, so some tests plant a state with SetLabel instead of queueing.
 */
#include "tests/support/TestTrees.h"

#include "BasePack/XYZArray/XYZArray.h"
#include "BasePack/XYZArray/Xyzvariant.h"

#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using xyztest::Values;

// The stored X Label of a label queue: text, NUL and the 4 counter bytes.
std::string QueueLabel(const std::string& text, int32_t counter) {
    // The counter goes in low byte first: 3 becomes 03 00 00 00. Expected values built here are
    // compared through std_str(), so the bytes behind the NUL take part in the comparison.
    std::string label = text;
    label.push_back('\0');
    // Shifting the unsigned copy gives the same four bytes for a negative counter without shifting
    // a signed value.
    const auto word = static_cast<uint32_t>(counter);
    for (int i = 0; i < 4; ++i)
        label.push_back(static_cast<char>((word >> (8 * i)) & 0xFF));
    return label;
}

// One point: y at X 0.
TXYZArray Curve(double y) {
    return xyztest::pushed::Curve({y});
}

TEST(VariantAppend, EmptyArrayTakesItsTypeFromTheVariant) {
    TXYZArray values;
    values.push_back(1.0, TXYZVariant(AnsiString("2.5")));
    EXPECT_EQ(values.GetArrayType(), XYZ_X_AXIS | XYZ_Y_AXIS);
    EXPECT_EQ(Values(values.Y), std::vector<double>{2.5});

    TXYZArray level(XYZ_C_AXIS); // an empty array's type is replaced
    level.push_back(1.0, TXYZVariant(Curve(3.0)));
    EXPECT_EQ(level.GetArrayType(), XYZ_X_AXIS | XYZ_Z_AXIS);
    ASSERT_EQ(level.size(), 1u);
    EXPECT_EQ(level.Z[0], Curve(3.0));
}

TEST(VariantAppend, EachPresentAxisTakesItsConversion) {
    TXYZArray all(XYZ_X_AXIS | XYZ_Y_AXIS | XYZ_C_AXIS);
    // One element has to be there first: an empty array would take its axes from the variant and
    // lose the X, Y and C combination under test.
    all.push_back(TXYZElement{});
    TXYZVariant v;
    // For 3+4i the magnitude is 5, so Y and C show two different conversions of one value.
    v = std::complex<double>(3.0, 4.0);
    all.push_back(7.0, v);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all.X[1], 7.0);
    EXPECT_EQ(all.Y[1], 5.0); // the magnitude
    EXPECT_EQ(all.C[1], std::complex<double>(3.0, 4.0));
}

TEST(VariantAppend, RefusedConversionLeavesTheAxesBeforeIt) {
    TXYZArray level;
    level.push_back(0.0, TXYZVariant(Curve(1.0)));
    try {
        // The array is no longer empty, so it stays an X and Z array and the double would have to
        // become a child array.
        level.push_back(1.0, TXYZVariant(2.0));
        FAIL() << "no exception";
    } catch (const TKZExceptions& e) {
        EXPECT_EQ(e.GetErrorMessage(), "Casting double XYZVariant to XYZArray.");
    }
    // X was appended before Z refused, so X has two entries and Z one. A caller that catches the
    // exception holds an array with axes of unequal length.
    EXPECT_EQ(level.GetArrayType(), XYZ_X_AXIS | XYZ_Z_AXIS);
    EXPECT_EQ(Values(level.X), (std::vector<double>{0.0, 1.0}));
    EXPECT_EQ(level.Z.size(), 1u);
}

TEST(VariantAppend, InsertPlacesBeforeThePosition) {
    TXYZArray curve;
    curve.push_back(1.0, TXYZVariant(10.0));
    curve.push_back(3.0, TXYZVariant(30.0));
    // X runs 1, 3, then 1, 2, 3 after this line. Position 3 then equals the size, and the insert
    // at 0 shifts all four entries up.
    curve.insert(1, 2.0, TXYZVariant(20.0));
    curve.insert(3, 4.0, TXYZVariant(40.0)); // at size: appends
    curve.insert(0, 0.0, TXYZVariant(AnsiString("0")));
    EXPECT_EQ(Values(curve.X), (std::vector<double>{0, 1, 2, 3, 4}));
    EXPECT_EQ(Values(curve.Y), (std::vector<double>{0, 10, 20, 30, 40}));

    // Inserting at 0 into an empty array sets the axes from the variant, as push_back does.
    TXYZArray fresh;
    fresh.insert(0, 5.0, TXYZVariant(Curve(1.0)));
    EXPECT_EQ(fresh.GetArrayType(), XYZ_X_AXIS | XYZ_Z_AXIS);
    EXPECT_EQ(fresh.size(), 1u);
}

TEST(ValueQueue, KeepsTheNewestPositions) {
    TXYZArray queue;
    // Five values pass through a maximum of 3, so 0 and 1 fall out and 2, 3, 4 stay.
    for (int i = 0; i < 5; ++i)
        queue.FIFO(3, i * 1.0, TXYZVariant(i * 10.0));
    EXPECT_EQ(queue.GetArrayType(), XYZ_X_AXIS | XYZ_Y_AXIS);
    EXPECT_EQ(Values(queue.X), (std::vector<double>{2, 3, 4}));
    EXPECT_EQ(Values(queue.Y), (std::vector<double>{20, 30, 40}));

    // A lower maximum drops down to it at once.
    queue.FIFO(2, 5.0, TXYZVariant(50.0));
    // Three positions were held. Two of them, 2 and 3, had to go to make room for 5 under the
    // maximum of 2.
    EXPECT_EQ(Values(queue.X), (std::vector<double>{4, 5}));

    TXYZArray level;
    for (int i = 0; i < 4; ++i)
        level.FIFO(2, i * 1.0, TXYZVariant(Curve(i)));
    EXPECT_EQ(Values(level.X), (std::vector<double>{2, 3}));
    EXPECT_EQ(level.Z[0], Curve(2));
    EXPECT_EQ(level.Z[1], Curve(3));
}

// A maximum of 0 would have the queue drop what it is given; it keeps one.
TEST(ValueQueue, MaximumZeroKeepsOnePosition) {
    TXYZArray queue;
    for (int i = 0; i < 3; ++i)
        queue.FIFO(0, i * 1.0, TXYZVariant(i * 10.0));
    EXPECT_EQ(Values(queue.X), std::vector<double>{2});
    EXPECT_EQ(Values(queue.Y), std::vector<double>{20});

    TXYZArray labelled;
    for (int i = 0; i < 3; ++i)
        labelled.FIFO(0, AnsiString("L") + AnsiString(i), TXYZVariant(i * 1.0));
    EXPECT_EQ(Values(labelled.X), std::vector<double>{0});
    EXPECT_EQ(Values(labelled.Y), std::vector<double>{2});
    // No caption was set, so the Label starts with the bar of its only entry. Three calls dropped
    // two positions, hence the counter of 2.
    EXPECT_EQ(labelled.X.GetLabelSetting().std_str(), QueueLabel("|L2", 2));
    EXPECT_EQ(labelled.GetFIFOCounter(), 2);
}

TEST(LabelQueue, RollsLabelsAndCountsDroppedPositions) {
    TXYZArray queue;
    queue.X.SetLabel("Run");
    // The calls for i = 3, 4 and 5 each drop one position, which gives the counter 3. X stays 0,
    // 1, 2 because it holds positions, not a running number.
    for (int i = 0; i < 6; ++i) {
        queue.FIFO(3, AnsiString("L") + AnsiString(i), TXYZVariant(i * 1.0));
        if (i == 2) {
            // Growing: one entry per position, no tail yet.
            EXPECT_EQ(queue.X.GetLabelSetting(), "Run|L0|L1|L2");
            EXPECT_EQ(queue.GetFIFOCounter(), 0);
        }
    }
    EXPECT_EQ(Values(queue.X), (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(Values(queue.Y), (std::vector<double>{3, 4, 5}));
    EXPECT_EQ(queue.X.GetLabelSetting().std_str(), QueueLabel("Run|L3|L4|L5", 3));
    EXPECT_EQ(queue.X.GetDataType(), DT_UserLabel);
    EXPECT_EQ(queue.GetFIFOCounter(), 3);
    // The caption stops at the first bar.
    EXPECT_EQ(queue.X.GetLabel(), "Run");
}

TEST(LabelQueue, MaximumOneKeepsTheNewestLabel) {
    TXYZArray queue;
    queue.FIFO(1, "a", TXYZVariant(1.0));
    EXPECT_EQ(queue.X.GetLabelSetting(), "|a");
    // This first drop is what adds the NUL and counter to the Label; before it the Label was plain
    // text.
    queue.FIFO(1, "b", TXYZVariant(2.0));
    EXPECT_EQ(queue.X.GetLabelSetting().std_str(), QueueLabel("|b", 1));
    queue.FIFO(1, "c", TXYZVariant(3.0));
    EXPECT_EQ(queue.X.GetLabelSetting().std_str(), QueueLabel("|c", 2));
    EXPECT_EQ(queue.GetFIFOCounter(), 2);
    EXPECT_EQ(Values(queue.X), std::vector<double>{0});
    EXPECT_EQ(Values(queue.Y), std::vector<double>{3});
}

TEST(LabelQueue, RaisingTheMaximumAddsBeforeTheTail) {
    TXYZArray queue;
    // The third label pushes out "a", so the counter stands at 1 before the maximum is raised.
    for (const char* label : {"a", "b", "c"})
        queue.FIFO(2, label, TXYZVariant(1.0));
    EXPECT_EQ(queue.X.GetLabelSetting().std_str(), QueueLabel("|b|c", 1));

    // Nothing is dropped here: the counter stays 1 and "d" has to go in front of the NUL, not
    // behind the counter bytes.
    queue.FIFO(3, "d", TXYZVariant(1.0));
    EXPECT_EQ(queue.X.GetLabelSetting().std_str(), QueueLabel("|b|c|d", 1));
    EXPECT_EQ(Values(queue.X), (std::vector<double>{0, 1, 2}));

    queue.FIFO(3, "e", TXYZVariant(1.0));
    EXPECT_EQ(queue.X.GetLabelSetting().std_str(), QueueLabel("|c|d|e", 2));
    EXPECT_EQ(queue.GetFIFOCounter(), 2);
}

TEST(LabelQueue, LabelWithoutEntriesGetsEmptyOnes) {
    // An array filled otherwise, then queued by label: the entries are made up.
    TXYZArray queue;
    for (int i = 0; i < 3; ++i)
        queue.push_back(i * 1.0, TXYZVariant(i * 1.0));
    queue.X.SetLabel("Cap");
    // Three positions without entries count as three empty ones. The first is dropped and "new"
    // follows the other two, giving "Cap", two empty entries and "new".
    queue.FIFO(3, "new", TXYZVariant(9.0));
    EXPECT_EQ(queue.X.GetLabelSetting().std_str(), QueueLabel("Cap|||new", 1));
    EXPECT_EQ(Values(queue.Y), (std::vector<double>{1, 2, 9}));
}

TEST(LabelQueue, CounterWrapsAsItsStoredField) {
    TXYZArray queue;
    queue.FIFO(1, "a", TXYZVariant(1.0));
    // Planting the largest counter in the Label saves two billion calls; the next drop adds one
    // and wraps to INT32_MIN.
    queue.X.SetLabel(AnsiString(QueueLabel("|a", INT32_MAX)));
    queue.FIFO(1, "b", TXYZVariant(2.0));
    EXPECT_EQ(queue.GetFIFOCounter(), INT32_MIN);
}

TEST(LabelQueue, CounterNeedsFourBytesAfterTheNul) {
    TXYZArray queue;
    // The counter is read from the Label alone: the array has no positions and FIFO was never
    // called.
    queue.X.SetLabel(AnsiString(QueueLabel("|a", 7)));
    EXPECT_EQ(queue.GetFIFOCounter(), 7);

    TXYZArray shortTail;
    // The explicit length of 6 keeps the bytes after the NUL: bar, "a", NUL and three counter
    // bytes. One byte short, the counter reads as 0 and not as 5.
    shortTail.X.SetLabel(AnsiString(std::string("|a\0\x05\x00\x00", 6)));
    EXPECT_EQ(shortTail.GetFIFOCounter(), 0);

    // Without the user-label data type there is no queue, whatever the Label.
    TXYZArray none;
    none.X.SetDataType(DT_Frequency);
    EXPECT_EQ(none.GetFIFOCounter(), 0);
}

TEST(LabelQueue, RefusedConversionKeepsWhatWasDropped) {
    TXYZArray queue;
    queue.FIFO(2, "a", TXYZVariant(1.0));
    queue.FIFO(2, "b", TXYZVariant(2.0));
    // The queue is full and holds numbers in Y, so the curve cannot be converted.
    EXPECT_THROW(queue.FIFO(2, "c", TXYZVariant(Curve(1.0))), TKZExceptions);
    // Y lost its oldest value before the conversion was refused.
    EXPECT_EQ(Values(queue.Y), std::vector<double>{2});
    // The Label still names both entries and has no counter, so after the refusal it no longer
    // matches Y, which holds one value.
    EXPECT_EQ(queue.X.GetLabelSetting(), "|a|b");
}

} // namespace
