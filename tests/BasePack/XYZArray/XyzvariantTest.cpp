/*
 * Tests a tagged value that can hold text, a double, a complex number or an array and converts
 * implicitly to each of these. The tag decides which member a conversion reads, and an impossible
 * conversion throws a TKZExceptions with a fixed message. RefusalOf and As turn that exception
 * into a string, so allowed and refused conversions can stand side by side in one table. Text is
 * written with the global decimal separator but parsed without regard to it, and some tests change
 * that global.
 */
#include "BasePack/XYZArray/Xyzvariant.h"

#include "platform/rtl/SysUtils.h"
#include "tests/support/CommonTest.h"

#include <gtest/gtest.h>

#include <complex>
#include <functional>
#include <string>

namespace {

// The message of the TKZExceptions that `convert` throws; "" when it throws none.
std::string RefusalOf(const std::function<void()>& convert) {
    // Only TKZExceptions is turned into text. An exception of another type passes through and
    // makes the test fail.
    try {
        convert();
    } catch (const TKZExceptions& e) {
        return e.GetErrorMessage().std_str();
    }
    return "";
}

// The refusal of the implicit conversion to T.
template <class T> std::string As(const TXYZVariant& v) {
    return RefusalOf([&] {
        // Copy initialization allows only implicit conversions, so this would not compile if the
        // conversion operator were explicit.
        const T converted = v;
        (void)converted;
    });
}

TXYZVariant OfType(TXYZVariantType type) {
    // Only the tag is set and the members keep their defaults, so a difference between two such
    // variants can come from the tag alone.
    TXYZVariant v;
    v.Type = type;
    return v;
}

// The separator is a global, and DoubleConversions expects "0.5" before it switches to a comma.
// The tests therefore need a full stop in place when they start.
class TXYZVariantTest : public qvtest::FullStopDecimals {};

TEST_F(TXYZVariantTest, DefaultVariantRefusesEveryConversion) {
    // The variant is const, so the conversions have to work without changing it.
    const TXYZVariant v;
    EXPECT_EQ(v.Type, XYZV_Undefined);
    EXPECT_FALSE(v.IsArrayType());
    EXPECT_EQ(As<double>(v), "Casting undefined XYZVariant to double.");
    EXPECT_EQ(As<AnsiString>(v), "Casting undefined XYZVariant to AnsiString.");
    EXPECT_EQ(As<TXYZArray>(v), "Casting undefined XYZVariant to XYZArray.");
    EXPECT_EQ(As<std::complex<double>>(v), "Casting undefined XYZVariant to complex double.");
}

// Every kind, by its group, against the four conversions: "" means allowed.
TEST_F(TXYZVariantTest, ConversionsFollowTheGroupOfTheTag) {
    const std::string arrayToDouble = "Casting XYZArray XYZVariant to double.";
    const std::string arrayToText = "Casting XYZArray XYZVariant to AnsiString.";
    const std::string arrayToComplex = "Casting XYZArray XYZVariant to complex double.";
    const std::string undefinedToDouble = "Casting undefined XYZVariant to double.";
    const std::string undefinedToText = "Casting undefined XYZVariant to AnsiString.";
    const std::string undefinedToArray = "Casting undefined XYZVariant to XYZArray.";
    const std::string undefinedToComplex = "Casting undefined XYZVariant to complex double.";
    struct Row {
        // The tag is kept as an int so that the table can list numbers up to 255 and cast them
        // when the variant is made.
        int type;
        std::string toDouble, toText, toArray, toComplex;
        bool isArray;
    };
    // Tags 1 to 4 count as text, 5 to 7 as double, 8 to 10 as arrays and 11 to 12 as complex. A
    // new kind has to join the right group in all four conversions and in IsArrayType.
    const Row rows[] = {
        {1, "", "", "Casting AnsiString XYZVariant to XYZArray.", "", false},
        {2, "", "", "Casting AnsiString XYZVariant to XYZArray.", "", false},
        {3, "", "", "Casting AnsiString XYZVariant to XYZArray.", "", false},
        {4, "", "", "Casting AnsiString XYZVariant to XYZArray.", "", false},
        {5, "", "", "Casting double XYZVariant to XYZArray.", "", false},
        {6, "", "", "Casting double XYZVariant to XYZArray.", "", false},
        {7, "", "", "Casting double XYZVariant to XYZArray.", "", false},
        {8, arrayToDouble, arrayToText, "", arrayToComplex, true},
        {9, arrayToDouble, arrayToText, "", arrayToComplex, true},
        {10, arrayToDouble, arrayToText, "", arrayToComplex, true},
        {11, "", "", "Casting complex double XYZVariant to XYZArray.", "", false},
        {12, "", "", "Casting complex double XYZVariant to XYZArray.", "", false},
        // The one kind that only the text conversion takes for an array.
        {13, undefinedToDouble, arrayToText, undefinedToArray, undefinedToComplex, false},
        {14, undefinedToDouble, undefinedToText, undefinedToArray, undefinedToComplex, false},
        {255, undefinedToDouble, undefinedToText, undefinedToArray, undefinedToComplex, false},
    };
    for (const Row& row : rows) {
        // Puts the tag number into each failure message, since all rows run through the same
        // checks.
        SCOPED_TRACE(row.type);
        const TXYZVariant v = OfType(static_cast<TXYZVariantType>(row.type));
        EXPECT_EQ(As<double>(v), row.toDouble);
        EXPECT_EQ(As<AnsiString>(v), row.toText);
        EXPECT_EQ(As<TXYZArray>(v), row.toArray);
        EXPECT_EQ(As<std::complex<double>>(v), row.toComplex);
        EXPECT_EQ(v.IsArrayType(), row.isArray);
    }
}

TEST_F(TXYZVariantTest, StringParsesItsLeadingNumber) {
    const TXYZVariant v(AnsiString("12.5 dB"));
    EXPECT_EQ(v.Type, XYZV_String);
    const double d = v;
    const std::complex<double> c = v;
    const AnsiString s = v;
    EXPECT_EQ(d, 12.5);
    // The complex conversion also parses the text: the leading 12.5 becomes the real part, the
    // imaginary part is 0 and " dB" is ignored.
    EXPECT_EQ(c, std::complex<double>(12.5, 0.0));
    EXPECT_EQ(s, "12.5 dB");

    struct Case {
        const char* text;
        double value;
    };
    // Text without a leading number gives 0. Leading blanks are skipped and an exponent is read,
    // so "  -3e2x" gives -300. A comma ends the number, so "7,5" gives 7.
    const Case cases[] = {{"abc", 0.0}, {"", 0.0}, {"  -3e2x", -300.0}, {"7,5", 7.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const double parsed = TXYZVariant(AnsiString(c.text));
        EXPECT_EQ(parsed, c.value);
    }
}

TEST_F(TXYZVariantTest, ParsingIgnoresTheUsersDecimalSeparator) {
    FormatSettings.DecimalSeparator = ',';
    // Parsing by the comma set above would stop at the full stop and give 0 instead of 0.25.
    const double d = TXYZVariant(AnsiString("0.25"));
    EXPECT_EQ(d, 0.25);
}

TEST_F(TXYZVariantTest, DoubleConversions) {
    const TXYZVariant v(0.5);
    EXPECT_EQ(v.Type, XYZV_Double);
    const AnsiString s = v;
    const std::complex<double> c = v;
    const double d = v;
    EXPECT_EQ(s, "0.5");
    EXPECT_EQ(c, std::complex<double>(0.5, 0.0));
    EXPECT_EQ(d, 0.5);
    EXPECT_EQ(As<TXYZArray>(v), "Casting double XYZVariant to XYZArray.");

    // The text uses the user's decimal separator and 15 significant digits.
    FormatSettings.DecimalSeparator = ',';
    const AnsiString shown = TXYZVariant(1.0 / 3.0);
    // One third is cut to fifteen threes after the separator.
    EXPECT_EQ(shown, "0,333333333333333");
}

TEST_F(TXYZVariantTest, ComplexConversions) {
    TXYZVariant v;
    v = std::complex<double>(3.0, 4.0);
    EXPECT_EQ(v.Type, XYZV_Complex);
    // A complex value becomes a double through its magnitude: the root of 9 + 16 is 5, not the
    // real part 3.
    const double magnitude = v;
    const AnsiString s = v;
    const std::complex<double> c = v;
    EXPECT_EQ(magnitude, 5.0);
    EXPECT_EQ(s, "(3, 4)");
    EXPECT_EQ(c, std::complex<double>(3.0, 4.0));
    EXPECT_EQ(As<TXYZArray>(v), "Casting complex double XYZVariant to XYZArray.");

    v = std::complex<double>(-0.5, 1e20);
    const AnsiString big = v;
    // Both parts use the same number format, which turns to an exponent without a plus sign for
    // 1e20.
    EXPECT_EQ(big, "(-0.5, 1E20)");
}

TEST_F(TXYZVariantTest, ArrayConvertsOnlyToArray) {
    TXYZArray curve;
    curve.push_back(1.0, 2.0);
    curve.push_back(2.0, 4.0);
    const TXYZVariant v(curve);
    EXPECT_EQ(v.Type, XYZV_Array);
    EXPECT_TRUE(v.IsArrayType());
    const TXYZArray back = v;
    EXPECT_EQ(back, curve);
    EXPECT_TRUE(back.X.IsSameAs(curve.X)); // shares, copies nothing
    EXPECT_EQ(As<double>(v), "Casting XYZArray XYZVariant to double.");
    EXPECT_EQ(As<AnsiString>(v), "Casting XYZArray XYZVariant to AnsiString.");
    EXPECT_EQ(As<std::complex<double>>(v), "Casting XYZArray XYZVariant to complex double.");
}

TEST_F(TXYZVariantTest, RefusalIsAPlainMessageAndLeavesTheVariant) {
    const TXYZVariant v(2.0);
    try {
        const TXYZArray a = v;
        FAIL() << "no exception";
    } catch (const TKZExceptions& e) {
        // The refusal carries its message alone, with no further lines and no standard error code.
        EXPECT_EQ(e.GetErrorList(), "Casting double XYZVariant to XYZArray.");
        EXPECT_EQ(e.GetFirstStandardError(), TKZExceptions::ecNoError);
    }
    // The failed conversion changed nothing, so the same variant still gives its double.
    const double d = v;
    EXPECT_EQ(d, 2.0);
}

TEST_F(TXYZVariantTest, AssignmentsKeepTheOtherMembersAsTheyWere) {
    TXYZArray curve;
    curve.push_back(1.0, 2.0);
    // The label marks the description, so that it can be recognised after the values have been
    // dropped.
    curve.X.SetLabel("Channel");

    TXYZVariant v(curve);
    // This text is planted by hand to prove that assigning a number empties the text member.
    v.Text = "stale";
    v = 7.5;
    EXPECT_EQ(v.Type, XYZV_Double);
    EXPECT_EQ(v.Number, 7.5);
    EXPECT_TRUE(v.Text.IsEmpty());
    // The array keeps its type and descriptions, without values.
    EXPECT_EQ(v.Array.GetArrayType(), XYZ_X_AXIS | XYZ_Y_AXIS);
    EXPECT_EQ(v.Array.size(), 0u);
    EXPECT_EQ(v.Array.X.GetLabelSetting(), "Channel");
    // The variant shared the curve's bodies, so dropping its values must not empty the curve.
    EXPECT_EQ(curve.size(), 1u); // the source array is not touched

    // A string assignment leaves the number behind, but the tag decides.
    v = AnsiString("42 Hz");
    EXPECT_EQ(v.Type, XYZV_String);
    EXPECT_EQ(v.Number, 7.5);
    // The tag says text, so 42 is parsed from "42 Hz" and the leftover 7.5 is not used.
    const double parsed = v;
    EXPECT_EQ(parsed, 42.0);

    v = std::complex<double>(1.0, 1.0);
    EXPECT_TRUE(v.Text.IsEmpty());
    EXPECT_EQ(v.Number, 7.5);

    v = curve;
    EXPECT_EQ(v.Type, XYZV_Array);
    EXPECT_EQ(v.Array, curve);
    // Assigning an array leaves the complex member as it was; as with the number, the tag keeps it
    // from being read.
    EXPECT_EQ(v.Complex, std::complex<double>(1.0, 1.0));
    EXPECT_TRUE(v.Text.IsEmpty());
}

} // namespace
