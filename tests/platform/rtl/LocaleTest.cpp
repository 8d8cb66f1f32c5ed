/*
 * Checks how the run-time library turns the locale environment variables into FormatSettings, and
 * that doing so leaves the C library's own numeric locale untouched. The tests write to
 * process-wide state: environment variables, the global FormatSettings and the LC_NUMERIC locale.
 * The fixture therefore records that state before a test and restores it afterwards. The German
 * cases need the de_DE.UTF-8 locale on the machine.
 */
#include "platform/rtl/Locale.h"
#include "platform/rtl/SysUtils.h"

#include "tests/support/CommonTest.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

// SetUp and TearDown both walk this array, and saved_ matches it by index. A test that changes
// another variable must add it here, or the change leaks into later tests.
const char* const kVariables[] = {"LC_ALL", "LC_NUMERIC", "LANG"};

// Saves the locale variables, FormatSettings and the process's numeric
// locale, and puts them back afterwards.
class LocaleTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : kVariables) {
            const char* value = std::getenv(name);
            // The value is copied because a later setenv may invalidate getenv's pointer. nullopt
            // keeps "unset" distinct from "set but empty", so TearDown can restore either.
            saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
        }
        savedSettings_ = FormatSettings;
    }
    void TearDown() override {
        for (std::size_t i = 0; i < saved_.size(); ++i) {
            if (saved_[i]) {
                setenv(kVariables[i], saved_[i]->c_str(), 1);
            } else {
                unsetenv(kVariables[i]);
            }
        }
        FormatSettings = savedSettings_;
    }

    // A null value removes the variable, while "" leaves it set but empty; the separator cases
    // rely on both.
    static void SetOrUnset(const char* name, const char* value) {
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }

private:
    std::vector<std::optional<std::string>> saved_;
    TFormatSettings savedSettings_;
    // As a member it is built before SetUp and destroyed after TearDown, so it spans the whole
    // test.
    const qvtest::NumericLocale numeric_{nullptr};
};

TEST_F(LocaleTest, DecimalSeparatorComesFromTheEnvironment) {
    struct Case {
        const char* lcAll;
        const char* lcNumeric;
        const char* lang;
        char separator;
    };
    const std::vector<Case> cases = {
        {"de_DE.UTF-8", nullptr, nullptr, ','},
        {"de_DE.UTF-8", "C", "C", ','},
        {nullptr, "de_DE.UTF-8", "C", ','},
        {nullptr, nullptr, "de_DE.UTF-8", ','},
        // An empty variable counts as unset.
        {"", "", "de_DE.UTF-8", ','},
        // The first variable that is set wins, even when it names "C".
        {"C", "de_DE.UTF-8", "de_DE.UTF-8", '.'},
        {nullptr, "C.UTF-8", "de_DE.UTF-8", '.'},
        {"xx_NOWHERE.UTF-8", nullptr, nullptr, '.'},
        {nullptr, nullptr, nullptr, '.'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lcAll ? c.lcAll : "-") + " / " +
                     (c.lcNumeric ? c.lcNumeric : "-") + " / " + (c.lang ? c.lang : "-"));
        SetOrUnset("LC_ALL", c.lcAll);
        SetOrUnset("LC_NUMERIC", c.lcNumeric);
        SetOrUnset("LANG", c.lang);
        // No case expects '?', so a separator left by the previous case cannot pass for a fresh
        // result.
        FormatSettings.DecimalSeparator = '?';
        InitFormatSettingsFromEnvironment();
        EXPECT_EQ(FormatSettings.DecimalSeparator, c.separator);
    }
}

TEST_F(LocaleTest, FirstDayOfWeekInWindowsNumbering) {
    // The German locale counts its week from a Sunday and starts it on the
    // second day: Monday, 0 in Windows' numbering. Without a locale the
    // "en" preset's Sunday (6) stands.
    struct Case {
        const char* name;
        const char* all;
        int expected;
    };
    const Case cases[] = {
        {"German locale starts on Monday", "de_DE.UTF-8", 0},
        {"C locale keeps the preset's Sunday", "C", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetOrUnset("LC_ALL", c.all);
        unsetenv("LANG");
        // 3 is neither expected value, so the init call itself must write the 0 or 6.
        FormatSettings.FirstDayOfWeek = 3;
        InitFormatSettingsFromEnvironment();
        EXPECT_EQ(FormatSettings.FirstDayOfWeek, c.expected);
    }
    // The last case left 6, so "de" must change it to 0 and "en" must change it back.
    ASSERT_TRUE(SetFormatSettingsPreset("de"));
    EXPECT_EQ(FormatSettings.FirstDayOfWeek, 0);
    ASSERT_TRUE(SetFormatSettingsPreset("en"));
    EXPECT_EQ(FormatSettings.FirstDayOfWeek, 6);
}

TEST_F(LocaleTest, InitLeavesTheProcessLocaleAlone) {
    std::setlocale(LC_NUMERIC, "C");
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    InitFormatSettingsFromEnvironment();
    // Stops here if the German settings were not picked up, since the "C" checks below would then
    // prove nothing.
    ASSERT_EQ(FormatSettings.DecimalSeparator, ',') << "is the de_DE.UTF-8 locale installed?";
    // With a null locale, setlocale only reports the current one.
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    EXPECT_STREQ(std::localeconv()->decimal_point, ".");
    // The user-facing conversion follows the user's separator.
    EXPECT_EQ(FloatToStr(1.5), "1,5");
}

TEST_F(LocaleTest, ResetNumericLocaleToCRestoresTheFullStop) {
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr)
        << "is the de_DE.UTF-8 locale installed?";
    // Proves the comma is in force first, so the full stop below can only come from the reset.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    ResetNumericLocaleToC();
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    EXPECT_STREQ(std::localeconv()->decimal_point, ".");
}

} // namespace
