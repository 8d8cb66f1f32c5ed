#include "platform/rtl/Variant.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/SysFormat.h"
#include "platform/rtl/SysUtils.h"

#include "tests/support/CommonTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

class VariantTest : public qvtest::FullStopDecimals {};

TEST_F(VariantTest, KindCodesAreTheClassLibrarys) {
    // Grid files store these codes, so they are fixed values.
    EXPECT_EQ(varEmpty, 0);
    EXPECT_EQ(varNull, 1);
    EXPECT_EQ(varSmallint, 2);
    EXPECT_EQ(varInteger, 3);
    EXPECT_EQ(varSingle, 4);
    EXPECT_EQ(varDouble, 5);
    EXPECT_EQ(varCurrency, 6);
    EXPECT_EQ(varDate, 7);
    EXPECT_EQ(varOleStr, 8);
    EXPECT_EQ(varError, 10);
    EXPECT_EQ(varBoolean, 11);
    EXPECT_EQ(varByte, 17);
    EXPECT_EQ(varWord, 18);
    EXPECT_EQ(varLongWord, 19);
    EXPECT_EQ(varInt64, 20);
    EXPECT_EQ(varString, 256);

    EXPECT_EQ(Variant().VType(), varEmpty);
    EXPECT_EQ(Variant::Null().VType(), varNull);
    EXPECT_EQ(Variant(2.5).VType(), varDouble);
    EXPECT_EQ(Variant(7).VType(), varInteger);
    EXPECT_EQ(Variant(true).VType(), varBoolean);
    EXPECT_EQ(Variant(AnsiString("x")).VType(), varString);
    EXPECT_EQ(Variant("x").VType(), varString);

    Variant v(1.5);
    v.Clear();
    EXPECT_TRUE(v.IsEmpty());
    EXPECT_TRUE(Variant::Null().IsNull());
}

TEST_F(VariantTest, ConvertsBetweenNumbersAndText) {
    EXPECT_EQ(Variant(1e20).AsString(), "1E20");
    EXPECT_EQ(Variant(0.1 + 0.2).AsString(), "0.3");
    EXPECT_EQ(Variant(-42).AsString(), "-42");
    EXPECT_EQ(Variant(std::numeric_limits<double>::infinity()).AsString(), "INF");
    FormatSettings.DecimalSeparator = ',';
    EXPECT_EQ(static_cast<AnsiString>(Variant(2.5)), "2,5");
    FormatSettings.DecimalSeparator = '.';

    EXPECT_EQ(Variant("2.5").AsDouble(), 2.5);
    EXPECT_EQ(Variant(" -1e3 ").AsDouble(), -1000.0);
    EXPECT_EQ(static_cast<double>(Variant(7)), 7.0);
    EXPECT_EQ(Variant(2.5).AsDouble(), 2.5);

    EXPECT_EQ(Variant("12").AsInt(), 12);
    EXPECT_EQ(Variant("2.6").AsInt(), 3);
    EXPECT_EQ(static_cast<int>(Variant(-8)), -8);

    EXPECT_EQ(Variant(AnsiString("a\0b", 3)).AsString(), AnsiString("a\0b", 3));
}

TEST_F(VariantTest, DoubleToIntRoundsHalvesToEvenWithinTheRange) {
    struct Case {
        double value;
        int expected;
    };
    const Case cases[] = {{2.5, 2},
                          {3.5, 4},
                          {-2.5, -2},
                          {2.4999, 2},
                          {-0.6, -1},
                          {0.0, 0},
                          {2147483647.0, 2147483647},
                          {-2147483648.0, -2147483647 - 1},
                          {2147483647.4, 2147483647}};
    for (const Case& c : cases) {
        EXPECT_EQ(Variant(c.value).AsInt(), c.expected) << c.value;
    }
    const double outside[] = {2147483647.5,
                              2147483648.0,
                              -2147483649.0,
                              1e300,
                              std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN()};
    for (const double v : outside) {
        EXPECT_THROW(Variant(v).AsInt(), EConvertError) << v;
    }
    EXPECT_THROW(Variant("1e10").AsInt(), EConvertError);
    EXPECT_THROW(Variant("nan").AsInt(), EConvertError);
}

TEST_F(VariantTest, ImpossibleConversionsRaiseTheConversionError) {
    EXPECT_THROW(Variant("abc").AsDouble(), EConvertError);
    EXPECT_THROW(Variant("").AsDouble(), EConvertError);
    EXPECT_THROW(Variant("1,5").AsDouble(), EConvertError);
    EXPECT_THROW(Variant("abc").AsInt(), EConvertError);
    EXPECT_THROW(Variant("maybe").AsBool(), EConvertError);
    EXPECT_THROW(Variant::Null().AsDouble(), EConvertError);
    EXPECT_THROW(Variant::Null().AsInt(), EConvertError);
    EXPECT_THROW(Variant::Null().AsString(), EConvertError);
    EXPECT_THROW(Variant::Null().AsBool(), EConvertError);
    try {
        Variant("abc").AsDouble();
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message, "'abc' is not a valid floating point value");
    }
    try {
        Variant::Null().AsDouble();
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message, "Could not convert variant of type (Null) into type (Double)");
    }
}

TEST_F(VariantTest, DatesTakeBlanksBetweenTheirParts) {
    // Blanks separate a date's parts as "/" does, in the short date
    // format's order; a leading day name is read over. A marker makes a
    // lone last number the hour.
    struct Case {
        const char* name;
        const char* preset;
        const char16_t* text;
        bool ok;
        int year, month, day;
        double time;
    };
    const Case cases[] = {
        {"month first in en", "en", u"1 2 2026", true, 2026, 1, 2, 0},
        {"day first in de", "de", u"1 2 2026", true, 2026, 2, 1, 0},
        {"several blanks", "de", u" 15  2   2026 ", true, 2026, 2, 15, 0},
        {"blanks and a separator mixed", "en", u"12 24/2025", true, 2025, 12, 24, 0},
        {"leading day name", "en", u"Fri 1 2 2026", true, 2026, 1, 2, 0},
        {"with a time", "de", u"1 2 2026 10:30", true, 2026, 2, 1, 10.5 / 24},
        {"two-digit year", "de", u"1 2 26", true, 2026, 2, 1, 0},
        {"four parts", "en", u"1 2 3 2026", false, 0, 0, 0, 0},
        {"no such day", "de", u"30 2 2026", false, 0, 0, 0, 0},
        // The time's marker, a month's name and a trailing separator.
        {"an afternoon marker", "en", u"1/2/2026 3:15 PM", true, 2026, 1, 2, 15.25 / 24},
        {"a lone hour before a marker", "en", u"1/2/2026 12 PM", true, 2026, 1, 2, 0.5},
        {"a month's name", "en", u"2 Jan 2026", true, 2026, 1, 2, 0},
        {"a trailing separator", "de", u"1.2.2026.", true, 2026, 2, 1, 0},
        {"two markers", "en", u"1/2/2026 3:15 AM PM", false, 0, 0, 0, 0},
        {"a marker without a time", "en", u"1/2/2026 PM", false, 0, 0, 0, 0},
        {"an hour past twelve before a marker", "en", u"1/2/2026 13:00 PM", false, 0, 0, 0, 0},
        // A date spelled out at length still reads; a text of more parts or
        // longer ones than any date has is no date, however it begins.
        {"names, seconds and a marker", "en", u"Friday, 2 January 2026 3:15:36 PM", true, 2026, 1,
         2, (15 * 3600 + 15 * 60 + 36) / 86400.0},
        {"a date followed by many words", "en",
         u"1/2/2026 and then a great many words that no date could ever hold within it", false, 0,
         0, 0, 0},
        {"a month's name run on", "en",
         u"2 Januaryyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy 2026", false, 0, 0,
         0, 0},
    };
    const TFormatSettings saved = FormatSettings;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(SetFormatSettingsPreset(c.preset));
        Variant out;
        ASSERT_EQ(TryChangeVarType(out, Variant(WideString(c.text)), varDate), c.ok);
        if (c.ok) {
            EXPECT_EQ(out.VType(), varDate);
            EXPECT_DOUBLE_EQ(out.AsDouble(), EncodeDate(c.year, c.month, c.day) + c.time);
        }
    }
    FormatSettings = saved;
}

TEST_F(VariantTest, EmptyAndBooleanConversions) {
    const Variant empty;
    EXPECT_EQ(empty.AsDouble(), 0.0);
    EXPECT_EQ(empty.AsInt(), 0);
    EXPECT_EQ(empty.AsString(), "");
    EXPECT_FALSE(empty.AsBool());

    EXPECT_EQ(Variant(true).AsInt(), -1);
    EXPECT_EQ(Variant(true).AsDouble(), -1.0);
    EXPECT_EQ(Variant(false).AsInt(), 0);
    EXPECT_EQ(Variant(true).AsString(), "True");
    EXPECT_EQ(Variant(false).AsString(), "False");
    EXPECT_TRUE(Variant("true").AsBool());
    EXPECT_FALSE(Variant(" FALSE ").AsBool());
    EXPECT_TRUE(Variant("-1").AsBool());
    EXPECT_FALSE(Variant("0").AsBool());
    EXPECT_TRUE(Variant(0.5).AsBool());
    EXPECT_FALSE(Variant(0).AsBool());
    EXPECT_THROW(Variant(std::numeric_limits<double>::quiet_NaN()).AsBool(), EConvertError);
}

TEST_F(VariantTest, Equality) {
    EXPECT_EQ(Variant(), Variant());
    EXPECT_EQ(Variant::Null(), Variant::Null());
    EXPECT_FALSE(Variant() == Variant::Null());
    EXPECT_EQ(Variant(1), Variant(1.0));
    EXPECT_EQ(Variant(2.5), Variant(2.5));
    EXPECT_FALSE(Variant(2.5) == Variant(2.6));
    EXPECT_FALSE(Variant(1) == Variant(2));
    EXPECT_EQ(Variant("abc"), Variant(AnsiString("abc")));
    EXPECT_FALSE(Variant("abc") == Variant("ABC"));
    EXPECT_FALSE(Variant(AnsiString("a\0b", 3)) == Variant(AnsiString("a\0c", 3)));
    EXPECT_EQ(Variant(true), Variant(true));
    EXPECT_FALSE(Variant(true) == Variant(false));
    // Different kinds other than the numeric ones never match.
    EXPECT_FALSE(Variant(1) == Variant("1"));
    EXPECT_FALSE(Variant(1.0) == Variant(true));
    EXPECT_FALSE(Variant() == Variant(0));
    EXPECT_FALSE(Variant() == Variant(""));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(Variant(nan) == Variant(nan));
}

} // namespace
