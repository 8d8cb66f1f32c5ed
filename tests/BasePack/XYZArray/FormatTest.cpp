/*
 * Checks the text and table cells that a numeric axis produces for its doubles. Small builders
 * make an axis from a description, a data type or a label, and the tests compare its plain text,
 * its text with unit and its variant-plus-mask cell with literal results. The cases run from
 * ordinary numbers, through axes whose values have names, to format strings that must not reach
 * printf as they stand. A file round trip shows that a stored format gets the same treatment when
 * used, and one large sweep takes the C library's own output as the reference for masks.
 */
#include "tests/support/TestTrees.h"

#include "BasePack/XYZArray/File_stream.h"
#include "BasePack/XYZArray/XYZArray.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <ostream>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// An axis holding the given values under the given description.
TXYZNumericAxis<double> AxisOf(const TAxisInfo& info, std::initializer_list<double> values = {}) {
    TXYZNumericAxis<double> axis;
    // Assigning through the base reference replaces the description alone; the value storage
    // belongs to the derived axis and is filled by the loop below.
    static_cast<TAxisInfo&>(axis) = info;
    for (double v : values)
        axis.push_back(v);
    return axis;
}

// Everything but the data type keeps its default, so a test that wants to see whether a unit leaks
// into the text has to set one itself.
TXYZNumericAxis<double> AxisOfType(TKZDataType type) {
    TXYZNumericAxis<double> axis;
    axis.SetDataType(type);
    return axis;
}

// A fresh axis already has the user-label data type, as the name-list test asserts, so setting the
// label is enough: a bar in it turns the axis into one with named values.
TXYZNumericAxis<double> LabelledAxis(const AnsiString& label) {
    TXYZNumericAxis<double> axis;
    axis.SetLabel(label);
    return axis;
}

TEST(ValueFormat, DefaultDescriptionPrintsWithGeneralFormat) {
    const TXYZNumericAxis<double> axis;
    EXPECT_EQ(axis.FormatData(0.5), "0.5");
    // The general format keeps six significant digits, so the seven-digit 1234567 rounds to
    // 1.23457 and moves to the exponent form.
    EXPECT_EQ(axis.FormatData(1234567), "1.23457e+06");
    EXPECT_EQ(axis.FormatData(-0.00125), "-0.00125");
    // A dimensionless value still gets the blank before its (empty) unit.
    EXPECT_EQ(axis.FormatDataWithUnit(0.5), "0.5 ");
}

TEST(ValueFormat, UnitsShapeTheTextButNeverScaleTheValue) {
    TXYZNumericAxis<double> mhz = AxisOf(TAxisInfo(DT_Frequency, UT_Hertz, UM_Mega, 0));
    // The multiplier only supplies the "M" of the unit text. The stored number is taken to be in
    // megahertz already, so 915 is not divided or multiplied.
    EXPECT_EQ(mhz.FormatData(915), "915");
    EXPECT_EQ(mhz.FormatDataWithUnit(915), "915 MHz");

    const TXYZNumericAxis<double> degrees = AxisOf(TAxisInfo(DT_ThetaAngle, UT_Degree, UM_None, 0));
    // The degree sign is the single byte 0xB0 and follows the number directly, while the other
    // units are set off by a blank.
    EXPECT_EQ(degrees.FormatDataWithUnit(45), "45\xB0");

    // The decibel flag changes the unit text only.
    const TXYZNumericAxis<double> gain =
        AxisOf(TAxisInfo(DT_Gain, UT_Isotropic, UM_None, AF_Decibel, "%.1f"));
    EXPECT_EQ(gain.FormatData(3.14159), "3.1");
    EXPECT_EQ(gain.FormatDataWithUnit(3.14159), "3.1 dBi");

    TXYZNumericAxis<double> user;
    user.SetUnits("furlong");
    EXPECT_EQ(user.FormatDataWithUnit(2), "2 furlong");
}

TEST(ValueFormat, IndexFormsReadTheValueAtTheIndexWithoutUnsharing) {
    const TXYZNumericAxis<double> source =
        AxisOf(TAxisInfo(DT_Frequency, UT_Hertz, UM_Kilo, 0), {1.5, 2.5, 3.5});
    // The copy starts out sharing its values with the source. The IsSameAs check comes after the
    // three indexed reads because it would fail if one of them had given the copy storage of its
    // own.
    TXYZNumericAxis<double> copy = source;
    EXPECT_EQ(copy.GetFormattedData(1), "2.5");
    EXPECT_EQ(copy.GetFormattedDataWithUnit(2), "3.5 kHz");
    AnsiString mask;
    EXPECT_EQ(copy.GetFormattedVariant(0, mask).AsDouble(), 1.5);
    EXPECT_TRUE(copy.IsSameAs(source));
}

// Pairs a value with its expected text. The test of flags and literal text also uses it, matching
// each entry by index with a separate list of formats.
struct NameCase {
    double value;
    const char* text;
};

TEST(ValueFormat, EnumeratedNamesFromTheLabel) {
    const TXYZNumericAxis<double> axis = LabelledAxis("Pol|H|V");
    ASSERT_EQ(axis.GetDataType(), DT_UserLabel);
    // The text before the first bar is the axis title, and names count from 0 after it. Values are
    // cut toward zero before the lookup: 1.7 becomes 1 and gives "V", -0.5 becomes 0 and gives
    // "H", -1.5 becomes -1 and finds nothing. The last two rows put the ends of the 32-bit range
    // through the same lookup, where they must simply miss.
    const NameCase cases[] = {{0, "H"}, {1, "V"},   {1.7, "V"},         {-0.5, "H"},        {2, ""},
                              {-1, ""}, {-1.5, ""}, {2147483647.0, ""}, {-2147483648.0, ""}};
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(axis.FormatData(c.value), c.text);
        // Names carry no unit.
        EXPECT_EQ(axis.FormatDataWithUnit(c.value), c.text);
    }

    // An empty name still takes up its index: 0 is "Low", 1 is the empty text between the two bars
    // and 2 is "High".
    const TXYZNumericAxis<double> gaps = LabelledAxis("Band|Low||High");
    EXPECT_EQ(gaps.FormatData(1), "");
    EXPECT_EQ(gaps.FormatData(2), "High");
}

TEST(ValueFormat, ValuesWithoutAnIntegerHaveNoNameAndPrintAsNumbers) {
    TXYZNumericAxis<double> enumerated = LabelledAxis("Pol|H|V");
    // With hertz set, a unit wrongly added to one of the numbers below would show up as "Hz".
    enumerated.SetUnitType(UT_Hertz);
    const TXYZNumericAxis<double> polarization = AxisOfType(DT_Polarization);
    const TXYZNumericAxis<double> dataSet = AxisOfType(DT_DataSet);
    // None of these fits a 32-bit integer even after its fraction is cut off, and converting such
    // a double to int is undefined in C++. The range therefore has to be tested before the
    // conversion, and the value falls back to its number, not to an empty name.
    const NameCase cases[] = {{kNaN, "nan"},
                              {kInf, "inf"},
                              {-kInf, "-inf"},
                              {2147483648.0, "2.14748e+09"},
                              {-2147483649.0, "-2.14748e+09"},
                              {1e300, "1e+300"}};
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(enumerated.FormatData(c.value), c.text);
        // Still a named axis: no unit is added to its numbers.
        EXPECT_EQ(enumerated.FormatDataWithUnit(c.value), c.text);
        EXPECT_EQ(polarization.FormatData(c.value), c.text);
        EXPECT_EQ(dataSet.FormatData(c.value), c.text);
    }
    // The edges of the 32-bit range still have names.
    EXPECT_EQ(dataSet.FormatData(2147483647.9), "Data Set 2147483647");
    // This double lies below the smallest 32-bit integer, yet cutting its fraction gives exactly
    // -2147483648. A range test that compared the uncut value with the limit would wrongly refuse
    // it.
    EXPECT_EQ(dataSet.FormatData(-2147483648.9), "Data Set -2147483648");
}

TEST(ValueFormat, LabelIsReadUpToItsFirstNul) {
    // The explicit length carries the NUL and the text behind it into the string; built from the
    // bare literal it would end at "Mid". Index 2 would be "X" if the name search ran past the
    // NUL.
    const TXYZNumericAxis<double> axis = LabelledAxis(AnsiString("Band|Low|Mid\0|X|Y", 18));
    EXPECT_EQ(axis.FormatData(1), "Mid");
    EXPECT_EQ(axis.FormatData(2), "");

    // A bar behind the NUL does not make a name list.
    TXYZNumericAxis<double> plain = LabelledAxis(AnsiString("Gain\0|A|B", 9));
    // Without a name list the axis prints numbers with their unit, so the unit text shows which of
    // the two paths was taken.
    plain.SetUnitType(UT_Hertz);
    EXPECT_EQ(plain.FormatData(1), "1");
    EXPECT_EQ(plain.FormatDataWithUnit(1), "1 Hz");
}

TEST(ValueFormat, UserLabelWithoutBarPrintsTheNumberWithUnit) {
    TXYZNumericAxis<double> axis = LabelledAxis("Distance");
    axis.SetUnitType(UT_Meter);
    axis.SetUnitMultiplier(UM_Centi);
    EXPECT_EQ(axis.FormatData(12.5), "12.5");
    EXPECT_EQ(axis.FormatDataWithUnit(12.5), "12.5 cm");
}

// One special data type, a value on an axis of that type and the text expected both with and
// without a unit.
struct SpecialCase {
    TKZDataType type;
    double value;
    const char* text;
};

TEST(ValueFormat, SpecialDataTypesNameTheirValues) {
    // A value with no entry prints as its number, also inside a table with gaps: data set type 9
    // is named, 10 is not. For DT_Format the hundreds choose a prefix and the remainder a
    // quantity: 102 gives 1 and 2, "Horizontal Magnitude". Either part may be blank: 809 is "Total
    // " and 1702 just "Magnitude". Remainders of 16 (116), 50 (150) or -2 (-102) have no entry, so
    // the whole number is printed, while -100 has remainder 0 and reads "Real".
    const SpecialCase cases[] = {
        {DT_Polarization, 0, "Horizontal"},
        {DT_Polarization, 13, "Intermediate Channel"},
        {DT_Polarization, 14, "14"},
        {DT_Polarization, -1, "-1"},
        {DT_DataSetType, 1, "Raw Data"},
        {DT_DataSetType, 9, "Raw/Final Data"},
        {DT_DataSetType, 16, "Temporary Data"},
        {DT_DataSetType, 32768, "All Data"},
        {DT_DataSetType, 0, "0"},
        {DT_DataSetType, 3, "3"},
        {DT_DataSetType, 10, "10"},
        {DT_TestPosition, 0, "Center"},
        {DT_TestPosition, 8, "West"},
        {DT_TestPosition, 9, "9"},
        {DT_PointValues, 31, "TIS (dBm)"},
        {DT_PointValues, 6, "Phi BW (\xB0)"},
        {DT_PointValues, 29, "NHPRP \xB1Pi/4 (dBm)"},
        {DT_PointValues, 119, "ICD Frequency (MHz)"},
        {DT_PointValues, 120, "120"},
        {DT_PointValues, -1, "-1"},
        {DT_SParameters, 0, "S11"},
        {DT_SParameters, 3, "S22"},
        {DT_SParameters, 4, "4"},
        {DT_Format, 102, "Horizontal Magnitude"},
        {DT_Format, 1515, "AxialRatio Gain"},
        {DT_Format, 1600, "AxialRatio (1/AR) Real"},
        {DT_Format, 809, "Total "},
        {DT_Format, 9, ""},
        {DT_Format, 1709, ""},
        {DT_Format, 1702, "Magnitude"},
        {DT_Format, -100, "Real"},
        {DT_Format, -102, "-102"},
        {DT_Format, 150, "150"},
        {DT_Format, 116, "116"},
        {DT_CorrectionArray, 5, "Conducted Sensitity"},
        {DT_CorrectionArray, 8, "Z Axis"},
        {DT_CorrectionArray, 9, "9"},
        {DT_StdDataview, 2, "Difference"},
        {DT_StdDataview, 3, "3"},
        {DT_DataSet, 3.9, "Data Set 3"},
        {DT_DataSet, -2, "Data Set -2"},
        // Special types without a table print their numbers.
        {DT_Special, 1, "1"},
        {TKZDataType(0x800A), 2, "2"},
    };
    for (const SpecialCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.type << std::dec << " " << c.value);
        TXYZNumericAxis<double> axis = AxisOfType(c.type);
        axis.SetUnitType(UT_Hertz);
        EXPECT_EQ(axis.FormatData(c.value), c.text);
        // Special axes never show a unit, named or not.
        EXPECT_EQ(axis.FormatDataWithUnit(c.value), c.text);
    }
}

TEST(ValueFormat, DataPointTable) {
    EXPECT_EQ(TXYZAxis<double>::GetDataPointValue(0), "Tot. Rad. Pwr. (dBm)");
    EXPECT_EQ(TXYZAxis<double>::GetDataPointValue(89), "Elliptical Tilt (\xB0)");
    EXPECT_EQ(TXYZAxis<double>::GetDataPointValue(112), "Lower Hem. Total Radiated Pwr(dBm)");
    EXPECT_EQ(TXYZAxis<double>::GetDataPointValue(119), "ICD Frequency (MHz)");
    // Called directly, the table answers an index outside 0 to 119 with an empty text. It is the
    // formatting above it that turns this into the number, as the rows for 120 and -1 in the
    // previous test show.
    EXPECT_EQ(TXYZAxis<double>::GetDataPointValue(120), "");
    EXPECT_EQ(TXYZAxis<double>::GetDataPointValue(-1), "");
    EXPECT_EQ(TXYZAxis<double>::GetDataPointValue(INT_MIN), "");
    // Every index of the table names one distinct value.
    std::set<std::string> names;
    for (int i = 0; i < 120; ++i)
        names.insert(TXYZAxis<double>::GetDataPointValue(i).std_str());
    // The set drops duplicates, so a size of 120 proves that no two indices share a text. The next
    // check is needed too, because one blank entry would still count as a distinct name.
    EXPECT_EQ(names.size(), 120u);
    EXPECT_EQ(names.count(""), 0u);
}

struct MaskCase {
    const char* format;
    double value;
    const char* mask;
};

TEST(ValueFormat, TableCellOfANumberAxisIsTheDoubleWithItsMask) {
    // A "%g" mask follows the digits of the value without its sign: -1234.5 gives "0000.0". With a
    // fixed precision the mask depends on the format alone, so 123.456 and -9e9 both give "0.00".
    // The width in "%8.3e" leaves no padding, and "%%" appears as one percent sign.
    const MaskCase cases[] = {
        {"%g", -1234.5, "0000.0"}, {"%g", 2.5e-07, "0.0e-00"}, {"%g", -0.00125, "0.00000"},
        {"%g", 0.0, "0"},          {"%g", 1e20, "0e+00"},      {"%g", 907.03, "000.00"},
        {"%.2f", 123.456, "0.00"}, {"%.2f", -9e9, "0.00"},     {"%8.3e", 5, "0.000e+00"},
        {"x=%.1f%%", 7, "x=0.0%"},
    };
    for (const MaskCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << " " << c.value);
        TXYZNumericAxis<double> axis =
            AxisOf(TAxisInfo(DT_Gain, UT_Default, UM_None, AF_Decibel, c.format), {c.value});
        // The old content proves that the mask is replaced, not appended to.
        AnsiString mask = "stale";
        const Variant cell = axis.GetFormattedVariant(0, mask);
        EXPECT_EQ(cell.VType(), varDouble);
        EXPECT_EQ(cell.AsDouble(), c.value);
        EXPECT_EQ(mask, c.mask);
    }
}

// The mask of a "%g" axis is the C library's "%g" of the magnitude with every
// significant digit shown as 0, at the switches to the exponent form, at
// rounding carries and ties, at the range's ends, for values that are no
// number and for random ones.
TEST(ValueFormat, GeneralMaskIsTheShapeOfTheCLibrarysText) {
    // These sit where "%g" changes shape. 999999.4 rounds to 999999 and gives "000000", but
    // 999999.5 carries to 1e+06 and gives "0e+00". At the small end 0.000099999951 rounds up to
    // 0.0001 and stays in fixed form, while 9.99999e-5 needs the exponent.
    std::vector<double> values = {0.0,
                                  -0.0,
                                  1e-4,
                                  9.99999e-5,
                                  0.000099999951,
                                  999999.4,
                                  999999.5,
                                  -123456.5,
                                  1e15 + 0.5,
                                  0.1 + 0.2,
                                  std::numeric_limits<double>::denorm_min(),
                                  std::numeric_limits<double>::max(),
                                  -std::numeric_limits<double>::min(),
                                  std::nan(""),
                                  INFINITY,
                                  -INFINITY};
    for (int i = 1; i < 2000; ++i) {
        values.push_back(-40.0 + 0.037 * i);
        values.push_back(std::ldexp(1.0 + i / 4096.0, i % 120 - 60));
        // Exact ties after the sixth digit (8192.125), which round to even,
        // and their neighbours.
        const double tie = std::ldexp(2 * i + 1, -3) + 8192.0 * (i % 7);
        // For i = 1 the tie is 3/8 + 8192 = 8192.375, halfway between 8192.37 and 8192.38. The two
        // neighbours are the closest doubles on either side, so they must round down and up
        // whatever the tie does.
        values.push_back(tie);
        values.push_back(std::nextafter(tie, 0.0));
        values.push_back(std::nextafter(tie, INFINITY));
    }
    // Random bit patterns over the whole range, the same every run.
    uint64_t state = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 20000; ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The low bits of a multiplicative generator modulo a power of two repeat after short
        // periods; folding the high bits into them varies the low end of the mantissa as well.
        const uint64_t bits = state ^ (state >> 29);
        double v = 0;
        static_assert(sizeof v == sizeof bits);
        // Copying the bytes reinterprets the bits without breaking the aliasing rules. The
        // patterns may also come out as subnormals, infinities or NaN, which the comparison below
        // handles like other values.
        std::memcpy(&v, &bits, sizeof v);
        values.push_back(v);
    }
    for (const double v : values) {
        SCOPED_TRACE(testing::Message() << std::hexfloat << v);
        TXYZNumericAxis<double> axis =
            AxisOf(TAxisInfo(DT_Gain, UT_Default, UM_None, AF_Decibel, "%g"), {v});
        char expected[64];
        // The magnitude is printed because the mask carries no sign, which also keeps a negative
        // NaN from printing as "-nan". Exponent digits are turned to 0 in the loop as well, so
        // 1e+20 becomes "0e+00", while "nan" and "inf" hold no digits and stay as they are.
        std::snprintf(expected, sizeof expected, "%g", std::fabs(v));
        for (char* c = expected; *c != '\0'; ++c) {
            if (*c >= '1' && *c <= '9') {
                *c = '0';
            }
        }
        AnsiString mask;
        axis.GetFormattedVariant(0, mask);
        EXPECT_EQ(mask.std_str(), std::string(expected));
    }
}

TEST(ValueFormat, TableCellOfANamedAxisIsItsText) {
    AnsiString mask = "stale";
    TXYZNumericAxis<double> enumerated = LabelledAxis("Pol|H|V");
    enumerated.push_back(1);
    Variant cell = enumerated.GetFormattedVariant(0, mask);
    EXPECT_EQ(cell.VType(), varString);
    EXPECT_EQ(cell.AsString(), "V");
    EXPECT_EQ(mask, "");

    // Data type 1 without names is still a text cell, printed as a number.
    TXYZNumericAxis<double> label = LabelledAxis("Distance");
    label.push_back(2.5);
    mask = "stale";
    cell = label.GetFormattedVariant(0, mask);
    EXPECT_EQ(cell.VType(), varString);
    EXPECT_EQ(cell.AsString(), "2.5");
    EXPECT_EQ(mask, "");

    TXYZNumericAxis<double> special = AxisOfType(DT_Polarization);
    special.push_back(1);
    special.push_back(99);
    EXPECT_EQ(special.GetFormattedVariant(0, mask).AsString(), "Vertical");
    // 99 has no polarization name and its text is a number, but the cell is still a string with an
    // empty mask. The axis's data type decides the kind of cell, not whether the lookup succeeded.
    cell = special.GetFormattedVariant(1, mask);
    EXPECT_EQ(cell.VType(), varString);
    EXPECT_EQ(cell.AsString(), "99");
    EXPECT_EQ(mask, "");
}

TEST(ValueFormat, FormatsThatAreNotOneDoubleConversionPrintAsGeneral) {
    // Each of these would make printf read an argument that is not there, read
    // the double as something else, or write through a pointer.
    const char* const bad[] = {"%d",     "%s",       "%g %g", "%*g",  "%.*f", "%n",
                               "",       "no value", "%",     "%Lf",  "%hg",  "%5.2q",
                               "%1000g", "%.1000f",  "%g%",   "%%",   "%c",   "%p",
                               "%x",     "%a",       "%'g",   "%1$g", "%ls",  "%lld"};
    // The list also holds formats that printf would accept for one double, such as "%a" or
    // "%1000g". What is accepted is narrower than what is valid C: an unusual conversion or an
    // outsized width or precision falls back to the general format too.
    for (const char* format : bad) {
        SCOPED_TRACE(format);
        TXYZNumericAxis<double> axis =
            AxisOf(TAxisInfo(DT_Frequency, UT_Hertz, UM_None, 0, format), {2.5, -1234.5});
        EXPECT_EQ(axis.FormatData(2.5), "2.5");
        EXPECT_EQ(axis.GetFormattedDataWithUnit(1), "-1234.5 Hz");
        AnsiString mask;
        EXPECT_EQ(axis.GetFormattedVariant(1, mask).AsDouble(), -1234.5);
        // The mask has to come from the same fallback as the text; built from the rejected format
        // it would not match the number in the cell.
        EXPECT_EQ(mask, "0000.0");
    }
}

TEST(ValueFormat, FormatsReadFromAFileAreCheckedBeforeUse) {
    const qvtest::TempFolder dir;
    const std::string path = dir.File("formats.bin");
    TXYZArray written;
    written.push_back(2.5, -1234.5);
    written.X.SetFormat("%s%s%n");
    written.Y.SetFormat("%.3f");
    {
        // The block ends the writer's life before the reading stream opens the same path.
        _QRB::_FILE_STREAM out;
        ASSERT_TRUE(out.open(path.c_str(), _QRB::_FILE_STREAM::WRITE));
        ASSERT_TRUE(written.write(out));
    }
    TXYZArray read;
    {
        _QRB::_FILE_STREAM in;
        ASSERT_TRUE(in.open(path.c_str(), _QRB::_FILE_STREAM::READ));
        ASSERT_TRUE(read.read(in));
    }

    // The text is kept as the file has it; only its use is guarded.
    EXPECT_EQ(read.X.GetFormat(), "%s%s%n");
    EXPECT_EQ(read.X.GetFormattedData(0), "2.5");
    EXPECT_EQ(read.X.GetFormattedDataWithUnit(0), "2.5 ");
    AnsiString mask;
    EXPECT_EQ(read.X.GetFormattedVariant(0, mask).AsDouble(), 2.5);
    EXPECT_EQ(mask, "0.0");
    // A usable format from the same file is still honoured, so the fallback is decided for each
    // axis and not for the file as a whole.
    EXPECT_EQ(read.Y.GetFormattedData(0), "-1234.500");
    EXPECT_EQ(read.Y.GetFormattedVariant(0, mask).AsDouble(), -1234.5);
    EXPECT_EQ(mask, "0.000");
}

TEST(ValueFormat, SingleDoubleFormatsWithFlagsAndLiteralText) {
    const NameCase cases[] = {{2.5, "   2.500"},
                              {2.5, "+2.5e+00 %"},
                              {2.5, "2.500000"},
                              {2.5, "2.50000"},
                              {-2.5, "-2.5      |"}};
    // Entry i belongs to case i, and the loop runs over this list, so both lists must keep the
    // same length and order. The "l" in "%lf" changes nothing for a double, "#" keeps the trailing
    // zeros that "%g" drops, and "%-10g|" pads "-2.5" with six blanks before the bar.
    const char* const formats[] = {"%8.3f", "%+.1e %%", "%lf", "%#g", "%-10g|"};
    for (std::size_t i = 0; i < std::size(formats); ++i) {
        SCOPED_TRACE(formats[i]);
        const TXYZNumericAxis<double> axis =
            AxisOf(TAxisInfo(DT_Frequency, UT_Hertz, UM_None, 0, formats[i]));
        EXPECT_EQ(axis.FormatData(cases[i].value), cases[i].text);
    }
    // Only the text before a NUL is the Format.
    const TXYZNumericAxis<double> cut =
        AxisOf(TAxisInfo(DT_Frequency, UT_Hertz, UM_None, 0, AnsiString("%.1f\0%s%s", 9)));
    // 2.25 is exact in binary and so a true tie at one decimal; it rounds to the even digit, 2.2.
    EXPECT_EQ(cut.FormatData(2.25), "2.2");
}

TEST(ValueFormat, LongTextsAreFormattedWhole) {
    const TXYZNumericAxis<double> axis =
        AxisOf(TAxisInfo(DT_Frequency, UT_Hertz, UM_None, 0, "%.300f"));
    const AnsiString text = axis.FormatDataWithUnit(1e300);
    // 301 integer digits, the point, 300 decimals, the blank and "Hz".
    ASSERT_EQ(text.Length(), 301 + 1 + 300 + 3);
    EXPECT_EQ(text.SubString(1, 2), "10");
    // AnsiString counts characters from 1, so the 301 integer digits fill positions 1 to 301 and
    // the point stands at 302. The last check starts four before the end to take in the final five
    // characters.
    EXPECT_EQ(text[302], '.');
    EXPECT_EQ(text.SubString(text.Length() - 4, 5), "00 Hz");
}

} // namespace
