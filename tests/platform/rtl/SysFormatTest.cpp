/*
 * Checks the mask-driven writing of reals, dates and currency, the calendar arithmetic,
 * locale-bound number reading and UTF-8 conversion against literal expected texts. The formatting
 * routines read the global FormatSettings, so the fixture loads the "en" preset before each test,
 * and a test that wants German output switches the preset itself. Expected texts hold single-byte
 * characters, such as \x80 for the euro sign, and not UTF-8.
 */
#include "platform/rtl/SysFormat.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Utf8.h"
#include "tests/support/CommonTest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

class SysFormatTest : public qvtest::FullStopDecimals {
protected:
    // The preset is loaded after the base set-up, so its values stand whatever the base has
    // written.
    void SetUp() override {
        FullStopDecimals::SetUp();
        SetFormatSettingsPreset("en");
    }
};

TEST_F(SysFormatTest, FormatFloatCodes) {
    struct Case {
        const char* format;
        double value;
        const char* text;
    };
    // A mask has up to three sections, for positive, negative and zero values: "0;(0);zero" turns
    // -3 into "(3)". '#' drops a digit that '0' would show, so 0.5 becomes ".5", and -0.4 rounds
    // to 0 and loses its sign.
    const Case cases[] = {
        {"0.00", 3.14159, "3.14"},
        {"#.##", 0.5, ".5"},
        {"0.##", 1.0, "1"},
        {"#,##0", 1234567.0, "1,234,567"},
        {"0000", 12.0, "0012"},
        {"00-00", 1234.0, "12-34"},
        {"0.0E+00", 12345.0, "1.2E+04"},
        {"0.00e-0", 0.000123, "1.23e-4"},
        {"0;(0);zero", -3.0, "(3)"},
        {"0;(0);zero", 0.0, "zero"},
        {"\"x\"0", 5.0, "x5"},
        {"0", -0.4, "0"},
        {"0", -2.0, "-2"},
        {"", 1e20, "1E20"},
        {"Hello", 1.0, "Hello"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(std::string(FormatFloat(c.format, c.value).c_str()), c.text);
    }
    // In the mask ',' and '.' stay codes under each preset; only the written characters change.
    SetFormatSettingsPreset("de");
    EXPECT_EQ(std::string(FormatFloat("#,##0.00", 1234.5).c_str()), "1.234,50");
}

TEST_F(SysFormatTest, FormatDateTimeCodes) {
    // A date is a count of days with the time as a fraction: 13:07:09 is 47229 of 86400 seconds,
    // about 0.5466.
    const double value = EncodeDate(2024, 3, 5) + (13 * 3600 + 7 * 60 + 9) / 86400.0;
    struct Case {
        const char* format;
        const char* text;
    };
    // "mm" is the month, 03, in a date but the minutes, 07, after "hh". An am/pm code turns hour
    // 13 into 1.
    const Case cases[] = {
        {"yyyy-mm-dd", "2024-03-05"},       {"d/m/yy", "5/3/24"},
        {"hh:mm:ss", "13:07:09"},           {"h:nn am/pm", "1:07 pm"},
        {"dddd d mmmm", "Tuesday 5 March"}, {"ddd mmm", "Tue Mar"},
        {"\"at\" t", "at 1:07 PM"},         {"c", "3/5/2024 1:07:09 PM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(std::string(FormatDateTime(c.format, value).c_str()), c.text);
    }
    // A billion days is some 2.7 million years, so it must throw and not print a year.
    EXPECT_THROW(FormatDateTime("yyyy", 1e9), EConvertError);
    EXPECT_EQ(std::string(DateTimeToStr(0.5).c_str()), "12:00:00 PM");
}

TEST_F(SysFormatTest, CalendarRoutines) {
    // Day 0 is 30 December 1899, which makes 1 January 1900 day 2.
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
    EXPECT_EQ(EncodeDate(1900, 1, 1), 2);
    EXPECT_EQ(EncodeDate(2000, 1, 1), 36526);
    int y = 0;
    int m = 0;
    int d = 0;
    // 36585 is 59 days after 1 January 2000, hence 29 February; the .75, six in the evening, must
    // not move the date.
    DecodeDate(36585.75, y, m, d);
    EXPECT_EQ(y * 10000 + m * 100 + d, 20000229);
    // Day 2 was a Monday and gives 2, so the week counts from Sunday as 1.
    EXPECT_EQ(DayOfWeek(2), 2);
    EXPECT_THROW(EncodeDate(2001, 2, 29), EConvertError);
    EXPECT_EQ(DaysInMonth(1900, 2), 28);
}

TEST_F(SysFormatTest, StrictLocaleNumbers) {
    double v = 0;
    EXPECT_TRUE(TryStrToFloatLocale(" 1.5e3 ", v));
    EXPECT_EQ(v, 1500);
    // A bare exponent letter is let through here, while TryStrToFloat refuses "1e".
    EXPECT_TRUE(TryStrToFloatLocale("2e", v));
    EXPECT_EQ(v, 2);
    EXPECT_FALSE(TryStrToFloatLocale("1,000", v));
    EXPECT_FALSE(TryStrToFloatLocale("1e999", v));
    EXPECT_FALSE(TryStrToFloatLocale("$1", v));
    SetFormatSettingsPreset("de");
    EXPECT_TRUE(TryStrToFloatLocale("-1,25", v));
    EXPECT_EQ(v, -1.25);
    EXPECT_FALSE(TryStrToFloatLocale("1.25", v));
}

TEST_F(SysFormatTest, CurrencyAndFixedTexts) {
    // The currency argument counts ten-thousandths: -12345000 is -1234.5.
    EXPECT_EQ(std::string(CurrToStrF(-12345000, ffCurrency, 2).c_str()), "($1,234.50)");
    EXPECT_EQ(std::string(FloatToStrF(1234.567, ffNumber, 15, 1).c_str()), "1,234.6");
    // 1e16 needs 17 digits before the point, more than the precision of 15, so fixed notation
    // gives way to scientific.
    EXPECT_EQ(std::string(FloatToStrF(1e16, ffFixed, 15, 2).c_str()), "1E16");
    SetFormatSettingsPreset("de");
    EXPECT_EQ(std::string(CurrToStrF(10000, ffCurrency, 2).c_str()), "1,00 \x80");
    EXPECT_EQ(std::string(CurrToStrF(-10000, ffCurrency, 2).c_str()), "-1,00 \x80");
}

TEST_F(SysFormatTest, PresetsAndTheEnvironmentLocale) {
    EXPECT_FALSE(SetFormatSettingsPreset("fr"));
    ASSERT_TRUE(SetFormatSettingsPreset("de"));
    EXPECT_EQ(FormatSettings.ListSeparator, ';');
    EXPECT_EQ(std::string(FormatSettings.ShortDateFormat.c_str()), "dd.mm.yyyy");

    const char* saved = std::getenv("LC_ALL");
    // The text is copied because the setenv calls below may invalidate the pointer getenv
    // returned.
    const std::optional<std::string> keep =
        saved ? std::optional<std::string>(saved) : std::nullopt;
    setenv("LC_ALL", "C", 1);
    InitFormatSettingsFromEnvironment();
    EXPECT_EQ(FormatSettings.DecimalSeparator, '.');
    EXPECT_EQ(std::string(FormatSettings.ShortDateFormat.c_str()), "m/d/yyyy");
    EXPECT_EQ(FormatSettings.ListSeparator, ',');
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    InitFormatSettingsFromEnvironment();
    // A system without the German locale does not give a decimal comma, and these checks are then
    // passed over.
    if (FormatSettings.DecimalSeparator == ',') {
        EXPECT_EQ(FormatSettings.ListSeparator, ';');
        EXPECT_EQ(FormatSettings.ThousandSeparator, '.');
        EXPECT_EQ(std::string(FormatSettings.ShortDateFormat.c_str()), "dd.mm.yyyy");
        EXPECT_EQ(std::string(FormatSettings.CurrencyString.c_str()), "\x80");
        EXPECT_EQ(std::string(FormatSettings.LongMonthNames[2].c_str()), "M\xE4rz");
    }
    // A failed EXPECT does not leave the test, so the variable is still put back. One that was
    // unset is removed, not set empty.
    if (keep) {
        setenv("LC_ALL", keep->c_str(), 1);
    } else {
        unsetenv("LC_ALL");
    }
}

TEST_F(SysFormatTest, Utf8RoundTripsEveryUnit) {
    std::u16string all;
    // Steps of 7 also land on surrogates. Most stand alone and must survive the round trip; 0xDBFC
    // followed by 0xDC03 forms a real pair.
    for (char32_t c = 1; c < 0x10000; c += 7) {
        all += static_cast<char16_t>(c);
    }
    EXPECT_EQ(Utf8DecodeWide(Utf8EncodeWide(WideString(all))), WideString(all));
    EXPECT_TRUE(IsValidUtf8(AnsiString("\xE2\x82\xAC")));
    // C0 80 is an overlong form of the zero character, which UTF-8 forbids.
    EXPECT_FALSE(IsValidUtf8(AnsiString("\xC0\x80")));
}

// Placeholders after an exponent, even past other characters, belong to the
// exponent as its width: they never index digits the number does not have.
TEST_F(SysFormatTest, PlaceholdersAfterTheExponentAreItsDigits) {
    struct Case {
        const char* format;
        double value;
        const char* text;
    };
    // The width stops at four digits: the six placeholders of the first mask give 0001, and the
    // literal e follows them. The third mask counts 1 + 2 placeholders for 003, with its blank
    // after.
    const Case cases[] = {
        {"0e-0e00000", 0.1, "1e-0001e"},
        {"0e-0e00000000000000000000000000000000000000", 2.7, "3e0000e"},
        {"0.0E+0 00", 1234.0, "1.2E+003 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(std::string(FormatFloat(c.format, c.value).c_str()), c.text);
    }
}

} // namespace
