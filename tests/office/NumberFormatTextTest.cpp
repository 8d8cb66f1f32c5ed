// The text a cell shows for its value under a number format code, worked
// out by hand from the code's rules: every built-in format of the workbook
// file, then custom codes with sections, literals, padding, fill, fractions,
// scaling, exponents, dates on the serial calendar, elapsed times and
// sections that conditions choose.

#include "office/NumberFormatText.h"
#include "tests/office/OfficeServersFixture.h"
#include "tests/support/SourcePaths.h"

#include "platform/rtl/ComObj.h"
#include "platform/rtl/Utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using office::BuiltinNumberFormat;
using office::NumberFormatText;

namespace {

// One row of the built-in table. Both the value and the expected text are literals, so a row fails
// when the number's code or the way the code is applied changes.
struct TBuiltinCase {
    // Becomes the suffix of the test's name, so it must be unique within the table and hold only
    // letters, digits and underscores, or GoogleTest rejects the suite.
    const char* name;
    // The number format id, turned into a code by BuiltinNumberFormat when the test runs. The row
    // therefore checks the id's code and its rendering together.
    int id;
    double value;
    // Compared character by character. Leading and trailing blanks are part of the expectation,
    // since padding codes produce them.
    const char* text;
};

// 13:05:09 as a fraction of a day.
constexpr double k130509 = (13 * 3600 + 5 * 60 + 9) / 86400.0;

// Rounding works on the decimal digits: 2.675 is stored slightly below that value in binary, yet
// must give 2.68. A carry can move the exponent, as 99999 becomes 1.00E+05, or wrap the clock, as
// 0.999999999 becomes 0:00:00. A fraction that is zero leaves blanks of its own width, so 2 under
// id 12 is followed by four spaces, one for the separator and three for the fraction. The serial
// calendar has a 29 February 1900 at 60, so 59 is 28 February and 61 is 1 March.
const TBuiltinCase kBuiltins[] = {
    {"Id0General", 0, 1234.5, "1234.5"},
    {"Id0GeneralElevenCharacters", 0, 1.0 / 3, "0.333333333"},
    {"Id0GeneralLarge", 0, 1e12, "1E+12"},
    {"Id1RoundsHalfUp", 1, 1234.5, "1235"},
    {"Id1Negative", 1, -1234.5, "-1235"},
    {"Id2DecimalRounding", 2, 2.675, "2.68"},
    {"Id2NegativeFraction", 2, -0.5, "-0.50"},
    {"Id3Thousands", 3, 1234567.4, "1,234,567"},
    {"Id3Zero", 3, 0, "0"},
    {"Id4", 4, 1234.567, "1,234.57"},
    {"Id5PositivePadded", 5, 1234, "$1,234 "},
    {"Id5NegativeParenthesised", 5, -1234, "($1,234)"},
    {"Id6RedNegative", 6, -1234.4, "($1,234)"},
    {"Id7PositivePadded", 7, 1234.5, "$1,234.50 "},
    {"Id7NegativeBelowOne", 7, -0.25, "($0.25)"},
    {"Id8RedNegative", 8, -1234.5, "($1,234.50)"},
    {"Id9PercentHalfUp", 9, 0.125, "13%"},
    {"Id10", 10, 0.12345, "12.35%"},
    {"Id11", 11, 12345, "1.23E+04"},
    {"Id11SmallNumber", 11, 0.000123, "1.23E-04"},
    {"Id11RoundsIntoNextPower", 11, 99999, "1.00E+05"},
    {"Id11Zero", 11, 0, "0.00E+00"},
    {"Id12Quarter", 12, 1.25, "1 1/4"},
    {"Id12BelowOne", 12, 0.5, " 1/2"},
    {"Id12WholeNumberBlanksFraction", 12, 2, "2    "},
    {"Id12ZeroBlanksFraction", 12, 0, "0    "},
    {"Id12BestOneDigit", 12, 3.14159265, "3 1/7"},
    {"Id13PaddedDigits", 13, 1.25, "1  1/4 "},
    {"Id13BestTwoDigits", 13, 3.14159265, "3 14/99"},
    {"Id14", 14, 45000, "3/15/2023"},
    {"Id14SerialOne", 14, 1, "1/1/1900"},
    {"Id14SerialFiftyNine", 14, 59, "2/28/1900"},
    {"Id14SerialSixtyLeapDay", 14, 60, "2/29/1900"},
    {"Id14SerialSixtyOne", 14, 61, "3/1/1900"},
    {"Id14SerialZero", 14, 0, "1/0/1900"},
    {"Id15", 15, 45000, "15-Mar-23"},
    {"Id15February1900", 15, 32, "1-Feb-00"},
    {"Id16LeapDay", 16, 60, "29-Feb"},
    {"Id17", 17, 45000, "Mar-23"},
    {"Id18Evening", 18, 0.75, "6:00 PM"},
    {"Id18Midnight", 18, 0, "12:00 AM"},
    {"Id18Noon", 18, 0.5, "12:00 PM"},
    {"Id19", 19, k130509, "1:05:09 PM"},
    {"Id20", 20, 0.75, "18:00"},
    {"Id20TimeOfDateTime", 20, 45000.25, "6:00"},
    {"Id21", 21, k130509, "13:05:09"},
    {"Id21RoundsToTheSecond", 21, 0.999999999, "0:00:00"},
    {"Id22", 22, 45000.5, "3/15/2023 12:00"},
    {"Id23General", 23, 1234.5, "1234.5"},
    {"Id24General", 24, -2.5, "-2.5"},
    {"Id25General", 25, 7, "7"},
    {"Id26General", 26, 0.25, "0.25"},
    {"Id27General", 27, 45000, "45000"},
    {"Id28General", 28, 1, "1"},
    {"Id29General", 29, 100, "100"},
    {"Id30General", 30, 0.5, "0.5"},
    {"Id31General", 31, 12, "12"},
    {"Id32General", 32, 3.75, "3.75"},
    {"Id33General", 33, -1, "-1"},
    {"Id34General", 34, 99, "99"},
    {"Id35General", 35, 10.5, "10.5"},
    {"Id36General", 36, 2, "2"},
    {"Id37Positive", 37, 1234, "1,234 "},
    {"Id37Negative", 37, -1234, "(1,234)"},
    {"Id38RedNegative", 38, -5, "(5)"},
    {"Id38Positive", 38, 5, "5 "},
    {"Id39Negative", 39, -1234.5, "(1,234.50)"},
    {"Id40ZeroTakesFirstSection", 40, 0, "0.00"},
    {"Id41Positive", 41, 1234, " 1,234 "},
    {"Id41Negative", 41, -1234, " (1,234)"},
    {"Id41Zero", 41, 0, " - "},
    {"Id42Positive", 42, 1234, " $1,234 "},
    {"Id42Zero", 42, 0, " $- "},
    {"Id43Zero", 43, 0, " -   "},
    {"Id43Positive", 43, 1234.5, " 1,234.50 "},
    {"Id44Negative", 44, -1234.5, " $(1,234.50)"},
    {"Id44Zero", 44, 0, " $-   "},
    {"Id45MinutesAndSeconds", 45, (2 * 3600 + 65) / 86400.0, "01:05"},
    {"Id46ElapsedHours", 46, 1.5, "36:00:00"},
    {"Id46ElapsedHoursMinutesSeconds", 46, 2.25 + 61 / 86400.0, "54:01:01"},
    {"Id47Tenths", 47, 75.24 / 86400, "01:15.2"},
    {"Id48Engineering", 48, 12345, "12.3E+3"},
    {"Id48EngineeringBelowOne", 48, 0.5, "500.0E-3"},
    {"Id48EngineeringMillions", 48, 1234567, "1.2E+6"},
    {"Id49NumberAsGeneral", 49, 1234.5, "1234.5"},
};

// Needs no set-up or shared state: each row is a pure call from value and code to text.
class BuiltinFormats : public testing::TestWithParam<TBuiltinCase> {};

// The failure message adds the code the id resolved to, which tells a wrong code in the built-in
// table from a wrong rendering of the right code.
TEST_P(BuiltinFormats, ShowTheValue) {
    const TBuiltinCase& c = GetParam();
    EXPECT_EQ(NumberFormatText(c.value, BuiltinNumberFormat(c.id)), c.text)
        << "format " << BuiltinNumberFormat(c.id);
}

// The generator replaces GoogleTest's numeric suffixes, so a row keeps its test name when others
// are inserted before it. The custom suite uses the same prefix, which is allowed because the
// fixture class differs.
INSTANTIATE_TEST_SUITE_P(NumberFormatText, BuiltinFormats, testing::ValuesIn(kBuiltins),
                         [](const testing::TestParamInfo<TBuiltinCase>& info) {
                             return std::string(info.param.name);
                         });

// Unlike the built-in rows, these carry the code itself, so that sections, conditions and scaling
// can be tried in combinations no built-in id has.
struct TCustomCase {
    const char* name;
    // The code as a C++ literal: a quote or backslash of the format is escaped once more here, so
    // \\$ in the source is the two characters \$ in the code.
    const char* format;
    double value;
    // UTF-8 bytes. The euro row splits its literal after the sign because a hex escape takes every
    // hex digit that follows, and would otherwise swallow the 5 of 5.00.
    const char* text;
};

const TCustomCase kCustoms[] = {
    {"PaddedPositive", "#,##0.00_);[Red](#,##0.00)", 1234.5, "1,234.50 "},
    {"RedNegativeSection", "#,##0.00_);[Red](#,##0.00)", -1234.5, "(1,234.50)"},
    {"ZeroSectionLiteral", "0.00;-0.00;\"zero\";\"text: \"@", 0, "zero"},
    {"NegativeSectionOwnSign", "0.00;-0.00;\"zero\";\"text: \"@", -2, "-2.00"},
    {"EmptyZeroSection", "0;;", 0, ""},
    {"EmptyNegativeSection", "0;;", -5, ""},
    {"EscapedCharacter", "\\$#,##0.0", 1234.56, "$1,234.6"},
    {"ScaledToMillions", "0.0,,\"M\"", 1234567, "1.2M"},
    {"ScaledToThousandsGrouped", "#,##0,", 1234567, "1,235"},
    {"LiteralsBetweenDigits", "000-00-0000", 123456789, "123-45-6789"},
    {"LeadingZeros", "00000", 42, "00042"},
    {"FixedDenominator", "# ?/8", 2.3, "2 2/8"},
    {"ImproperFraction", "?/?", 1.25, "5/4"},
    {"ElapsedHoursMinutes", "[h]:mm", 1.75, "42:00"},
    {"ElapsedMinutes", "[m]:ss", 0.05, "72:00"},
    {"ElapsedSeconds", "[s]", 1.0 / 24, "3600"},
    {"LongDate", "dddd, mmmm d, yyyy", 45000, "Wednesday, March 15, 2023"},
    {"WeekdayOfSerialOne", "ddd d mmm yyyy", 1, "Sun 1 Jan 1900"},
    {"WeekdayOfSerialZero", "ddd d mmm yyyy", 0, "Sat 0 Jan 1900"},
    {"TwoDigitYearMonthAsNumber", "yy-mm-dd hh:mm:ss", 61.5, "00-03-01 12:00:00"},
    {"MonthInitial", "mmmmm", 45000, "M"},
    {"Milliseconds", "h:mm:ss.000", (43200 + 1.234) / 86400, "12:00:01.234"},
    {"LowerCaseAmPm", "h am/pm", 0.75, "6 pm"},
    {"CurrencyWithLocale", "[$\xe2\x82\xac-407]#,##0.00", 5,
     "\xe2\x82\xac"
     "5.00"},
    {"QuotedPrefix", "\"Total: \"0.0", 3.25, "Total: 3.3"},
    {"FillGivesNothing", "0.00*-", 1.5, "1.50"},
    {"OptionalWholeDigit", "#.##", 0.5, ".5"},
    {"OptionalDecimal", "0.0#", 1.5, "1.5"},
    {"SpaceForDecimal", "0.??", 1.5, "1.5 "},
    {"GeneralSections", "General;[Red]-General", -3, "-3"},
    {"NegativeExponent", "0.00E+00", -12345, "-1.23E+04"},
    {"ExponentSignOnlyWhenNegative", "0.00E-00", 12345, "1.23E04"},
    {"DateBeforeDayZero", "d-mmm-yy", -1, "########"},
    {"ConditionChoosesFirst", "[>=100]0;[Red]0.00", 150, "150"},
    {"ConditionAtItsLimit", "[>=100]0;[Red]0.00", 100, "100"},
    {"ConditionFailsToSecond", "[>=100]0;[Red]0.00", 5, "5.00"},
    {"ConditionSecondKeepsMinus", "[>=100]0;[Red]0.00", -5, "-5.00"},
    {"NegativeConditionDropsMinus", "[<0]\"neg \"0;[>0]\"pos \"0;\"zero\"", -5, "neg 5"},
    {"PositiveCondition", "[<0]\"neg \"0;[>0]\"pos \"0;\"zero\"", 7, "pos 7"},
    {"NeitherConditionTakesThird", "[<0]\"neg \"0;[>0]\"pos \"0;\"zero\"", 0, "zero"},
    {"MixedSignConditionKeepsMinus", "[<=2]\"Low \"0;[>=4]\"High \"0;\"Avg \"0", -1, "-Low 1"},
    {"SecondCondition", "[<=2]\"Low \"0;[>=4]\"High \"0;\"Avg \"0", 4, "High 4"},
    {"BetweenConditionsThird", "[<=2]\"Low \"0;[>=4]\"High \"0;\"Avg \"0", 3.4, "Avg 3"},
    {"NoSectionForTheValue", "[>100]0;[<-100]0", 5, "########"},
    {"FirstConditionNegativeRestSecond", "[<0]0;0.0", -5, "5"},
    {"RestOfAllFromZeroIsNegativeSection", "[>=0]0.0;(0.0)", -2.5, "(2.5)"},
    {"RestSecondOfNegativeCondition", "[<0]0;0.0", 5, "5.0"},
    {"ConditionEqual", "[=1]\"one\";0", 1, "one"},
    {"ConditionEqualOtherValue", "[=1]\"one\";0", 2, "2"},
    {"ConditionWithPhoneNumber", "[>9999999](000) 000-0000;000-0000", 2065896325, "(206) 589-6325"},
    {"ConditionShortPhoneNumber", "[>9999999](000) 000-0000;000-0000", 8896523, "889-6523"},
    {"ConditionAfterColour", "[Red][<=-25]0;[Blue][>=25]0;0", -30, "30"},
    {"ConditionChoosesTime", "[<1]h:mm;d-mmm", 0.5, "12:00"},
    {"ConditionChoosesDate", "[<1]h:mm;d-mmm", 45000, "15-Mar"},
    {"ConditionThreeSectionsSecondPlainNegative", "[>=100]0;(0);\"small\"", -5, "(5)"},
    {"ConditionThreeSectionsRestThird", "[>=100]0;(0);\"small\"", 5, "small"},
    {"ConditionSpacedLimit", "[> 1.5]\"big\";\"small\"", 2, "big"},
    {"ConditionBadLimitIsNoCondition", "[>x]0;(0)", -2, "(2)"},
};

// A separate class from BuiltinFormats because a parameterised fixture is tied to one parameter
// type.
class CustomFormats : public testing::TestWithParam<TCustomCase> {};

// The code goes in just as the table has it, without a lookup by id, so a failure here lies in
// parsing or rendering the code.
TEST_P(CustomFormats, ShowTheValue) {
    const TCustomCase& c = GetParam();
    EXPECT_EQ(NumberFormatText(c.value, c.format), c.text) << "format " << c.format;
}

INSTANTIATE_TEST_SUITE_P(NumberFormatText, CustomFormats, testing::ValuesIn(kCustoms),
                         [](const testing::TestParamInfo<TCustomCase>& info) {
                             // A custom row's name follows the same rule as a built-in one: unique
                             // in its table, with no spaces or punctuation.
                             return std::string(info.param.name);
                         });

// Text goes to the text section, or shows as it is without one.
TEST(NumberFormatText, TextValues) {
    struct {
        const char* name;
        // A std::string, not a pointer, so the row owns its copy of the code that
        // BuiltinNumberFormat returns and does not depend on how long that result lives.
        std::string format;
        const char* text;
        const char* shown;
    } const cases[] = {
        {"FourthSection", "0.00;-0.00;\"zero\";\"text: \"@", "x", "text: x"},
        {"AccountingTextSection", BuiltinNumberFormat(41).c_str(), "abc", " abc "},
        {"TextFormat", "@", "abc", "abc"},
        {"SuffixToText", "@\" kg\"", "5", "5 kg"},
        {"NoTextSection", "m/d/yyyy", "abc", "abc"},
        {"NumberSectionsOnly", "0.00;(0.00)", "12", "12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The std::string makes the value a text even when it looks like a number: "12" under
        // 0.00;(0.00) must stay 12 and not become 12.00.
        EXPECT_EQ(NumberFormatText(std::string(c.text), c.format), c.shown);
    }
}

} // namespace

// A range's Text as the import reads it: the cell's number format applied
// to its value, not a stand-in.
TEST_F(OfficeServers, TextFollowsTheNumberFormat) {
    // Filled in by NewSheet, which takes it by reference; the tests that need the application
    // afterwards use it from here.
    Variant app;
    Variant sheet = NewSheet(app);
    struct {
        const char* name;
        // The variant's type matters as well as its value: the date rows go in as date variants,
        // the others as plain numbers, and both must reach the format as the same kind of serial
        // number.
        Variant value;
        const char* format;
        const char* text;
    } const cases[] = {
        {"AccountingNegative", Variant(-1234.5),
         "_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"??_);_(@_)", " (1,234.50)"},
        {"RedSection", Variant(-3.0), "#,##0.00_);[Red](#,##0.00)", "(3.00)"},
        {"LeapDayOfSerialCalendar", Variant::FromDate(60), "m/d/yyyy", "2/29/1900"},
        {"DateBeforeMarch1900", Variant::FromDate(59), "d-mmm-yy", "28-Feb-00"},
        {"ElapsedTime", Variant(1.5), "[h]:mm:ss", "36:00:00"},
    };
    // Each case gets a fresh cell in column 1, so a format or value left by one case cannot affect
    // the next.
    int row = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Variant cell = sheet.OlePropertyGet("Cells", row++, 1);
        cell.OlePropertySet("Value", c.value);
        cell.OlePropertySet("NumberFormat", c.format);
        // The expected side is wrapped in std::string because EXPECT_EQ would compare two char
        // pointers by address.
        EXPECT_EQ(Utf8EncodeWide(cell.OlePropertyGet("Text").TextValue()).c_str(),
                  std::string(c.text));
    }
}

// A writer that gives cell after cell one number format and one font, as
// the grid's export does, leaves one text of each that the cells share: the
// answers of every cell are the one body.
TEST_F(OfficeServers, FormatsWrittenCellByCellShareTheirTexts) {
    Variant app;
    Variant sheet = NewSheet(app);
    // These hold every answer until the comparisons at the end. If an answer were released
    // earlier, its body's address could be used again and two different bodies could seem to be
    // one.
    std::vector<Variant> formats, names;
    for (int row = 1; row <= 3; ++row) {
        Variant cell = sheet.OlePropertyGet("Cells", row, 1);
        cell.OlePropertySet("Value", Variant(row * 1.5));
        cell.OlePropertySet("NumberFormat", "0.000");
        cell.OlePropertyGet("Font").OlePropertySet("Name", "Arial");
    }
    // Reading starts only after all rows are written, and through newly fetched cell objects, so
    // the answers come from what the sheet stores.
    for (int row = 1; row <= 3; ++row) {
        const Variant cell = sheet.OlePropertyGet("Cells", row, 1);
        formats.push_back(cell.OlePropertyGet("NumberFormat"));
        names.push_back(cell.OlePropertyGet("Font").OlePropertyGet("Name"));
    }
    EXPECT_EQ(Utf8EncodeWide(formats[2].TextValue()).c_str(), std::string("0.000"));
    EXPECT_EQ(Utf8EncodeWide(names[2].TextValue()).c_str(), std::string("Arial"));
    // Sharing the format must not mix up the values: row 3 holds 3 * 1.5, so 0.000 shows 4.500.
    EXPECT_EQ(Utf8EncodeWide(sheet.OlePropertyGet("Cells", 3, 1).OlePropertyGet("Text").TextValue())
                  .c_str(),
              std::string("4.500"));
    for (int i = 1; i < 3; ++i) {
        // The addresses are compared, not the characters. Equal texts in separate bodies would
        // fail here, which is the point of the test; the first row serves as the reference for the
        // other two.
        EXPECT_EQ(&formats[i].OleText(), &formats[0].OleText()) << "row " << i + 1;
        EXPECT_EQ(&names[i].OleText(), &names[0].OleText()) << "row " << i + 1;
    }
}

// numformats.xlsx of tests/data/office: built-in format numbers the file
// names without a code, a custom code, and dates around 1900-02-29.
TEST_F(OfficeServers, OpenedWorkbookTextsFollowTheirFormats) {
    Variant app = CreateOleObject("Excel.Application");
    // The result of Open is not kept: the sheet is reached through ActiveSheet, so the test relies
    // on the opened workbook becoming the active one.
    app.OlePropertyGet("Workbooks")
        .OleFunction("Open", qvtest::TestData("/office/numformats.xlsx"));
    Variant sheet = app.OlePropertyGet("ActiveSheet");
    struct {
        const char* name;
        // Column in row 1 of the file's sheet. The table must stay in step with the workbook's
        // cells.
        int column;
        const char* format;
        const char* text;
    } const cases[] = {
        {"BuiltinAccounting", 1,
         "_(\"$\"* #,##0.00_);_(\"$\"* \\(#,##0.00\\);_(\"$\"* \"-\"??_);_(@_)", " $(1,234.50)"},
        {"BuiltinDateSerial59", 2, "m/d/yyyy", "2/28/1900"},
        {"BuiltinDateSerial60", 3, "m/d/yyyy", "2/29/1900"},
        {"CustomRedSection", 4, "#,##0.00_);[Red](#,##0.00)", "(3.00)"},
        {"BuiltinElapsedHours", 5, "[h]:mm:ss", "36:00:00"},
        {"BuiltinDayMonth", 6, "d-mmm", "1-Jan"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Variant cell = sheet.OlePropertyGet("Cells", 1, c.column);
        // The code is checked before the text, so a failure shows whether the file's format number
        // was resolved wrongly or a correct code was rendered wrongly.
        EXPECT_EQ(Utf8EncodeWide(cell.OlePropertyGet("NumberFormat").TextValue()).c_str(),
                  std::string(c.format));
        EXPECT_EQ(Utf8EncodeWide(cell.OlePropertyGet("Text").TextValue()).c_str(),
                  std::string(c.text));
    }
}

// A text's format decorates what the sheet shows; the saved file keeps the
// text itself.
TEST_F(OfficeServers, SavedTextIsNotItsShownText) {
    Variant app;
    Variant sheet = NewSheet(app);
    Variant a1 = sheet.OlePropertyGet("Cells", 1, 1);
    a1.OlePropertySet("Value", Variant(WideString(u"abc")));
    // The brackets are quoted because a bare [ in a format code opens a colour, condition or
    // elapsed-time field.
    a1.OlePropertySet("NumberFormat", "\"[\"@\"]\"");
    EXPECT_EQ(Utf8EncodeWide(a1.OlePropertyGet("Text").TextValue()).c_str(), std::string("[abc]"));
    app.OlePropertyGet("ActiveWorkbook").OleProcedure("SaveAs", Path("text.xlsx"));
    app.OleProcedure("Quit");

    // Opening the file again by its path gives a workbook built from what was saved, not the one
    // that was edited.
    Variant opened = app.OlePropertyGet("WorkBooks").OleFunction("Open", Path("text.xlsx"));
    Variant back = opened.OlePropertyGet("ActiveSheet").OlePropertyGet("Cells", 1, 1);
    EXPECT_EQ(Utf8EncodeWide(back.OlePropertyGet("Value").TextValue()).c_str(), std::string("abc"));
    // The decoration appears exactly once, so the format was saved beside the plain text. Had the
    // shown text been stored as the value, applying the format again would give [[abc]].
    EXPECT_EQ(Utf8EncodeWide(back.OlePropertyGet("Text").TextValue()).c_str(),
              std::string("[abc]"));
}
