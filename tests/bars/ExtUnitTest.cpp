// The special items' start-up and shut-down: the shared unit state and the
// registrations that run with the core unit's.

#include "BarsTestSupport.h"

#include "bars/Qbbarextitems.h"
#include "platform/rtl/Locale.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class BarsExtUnit : public ::testing::Test {
protected:
    void SetUp() override {
        LayerTest::Init();
        qbBarUnitStartUp();
    }
    void TearDown() override {
        // Back to the state every other test starts from.
        qbBarExtItemsShutDown();
        SetFormatSettingsPreset("en");
        qbBarExtItemsStartUp();
        LayerTest::Reset();
    }
};

std::vector<std::string> RegisteredNames() {
    std::vector<std::string> names;
    for (int i = 0; i < qbBarItemCount(); ++i) {
        names.push_back(qbBarItemClass(i).Name.c_str());
    }
    return names;
}

TEST_F(BarsExtUnit, Startup) {
    ASSERT_TRUE(qbBarExtItemsStarted());
    // The unit's classes follow the core unit's, in their fixed order, and
    // are all offered to designers.
    const std::vector<std::string> expected = {
        "TqbBarStatic",         "TqbBarLargeButton",
        "TqbBarTreeViewCombo",  "TqbBarControlContainerItem",
        "TqbBarProgressItem",   "TqbBarMRUListItem",
        "TqbBarInPlaceSubItem",
    };
    const std::vector<std::string> all = RegisteredNames();
    ASSERT_GE(all.size(), expected.size());
    ASSERT_FALSE(all.empty());
    const std::vector<std::string> tail(all.end() - static_cast<long>(expected.size()), all.end());
    EXPECT_EQ(tail, expected);
    EXPECT_EQ(qbBarItemControlClassOf(typeid(TqbBarMRUListItem)).Name,
              "TqbBarContainerItemControl");
    const int visible = qbBarVisibleItemCount();
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(qbBarVisibleItemClass(visible - static_cast<int>(expected.size() - i)).Name,
                  expected[i].c_str());
    }

    EXPECT_EQ(qbBarTodayCaption(), "Today");
    EXPECT_EQ(qbBarClearCaption(), "Clear");
    ASSERT_NE(qbBarColorDialog(), nullptr);
    ASSERT_NE(qbBarFontDialog(), nullptr);
    ASSERT_NE(qbBarTrueTypeFontBitmap(), nullptr);
    EXPECT_EQ(qbBarTrueTypeFontBitmap()->GetWidth(), 13);
    EXPECT_EQ(qbBarNonTrueTypeFontBitmap()->GetHeight(), 13);

    // Shut-down takes every class of the unit out and frees the shared
    // state; the core unit's classes stay.
    qbBarExtItemsShutDown();
    EXPECT_FALSE(qbBarExtItemsStarted());
    EXPECT_EQ(qbBarItemCount(), static_cast<int>(all.size() - expected.size()));
    EXPECT_FALSE(qbBarItemControlClassOf(typeid(TqbBarInPlaceSubItem)));
    EXPECT_EQ(qbBarColorDialog(), nullptr);
    EXPECT_EQ(qbBarTrueTypeFontBitmap(), nullptr);
    EXPECT_EQ(qbBarTodayCaption(), "");
    qbBarExtItemsStartUp();
    EXPECT_EQ(RegisteredNames(), all);
}

// The locale counts weeks from Monday (0) to Sunday (6); the calendar
// from Sunday (0) to Saturday (6).
TEST_F(BarsExtUnit, FirstDayOfWeek) {
    struct Row {
        const char* name;
        int localeDay;
        int calendarDay;
    };
    const Row rows[] = {
        {"sunday", 6, 0}, {"monday", 0, 1}, {"wednesday", 2, 3}, {"saturday", 5, 6}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        qbBarExtItemsShutDown();
        FormatSettings.FirstDayOfWeek = static_cast<uint8_t>(row.localeDay);
        qbBarExtItemsStartUp();
        EXPECT_EQ(qbBarFirstDayOfWeek(), row.calendarDay);
    }
    for (const auto& [preset, day] : {std::pair{"en", 0}, std::pair{"de", 1}}) {
        SCOPED_TRACE(preset);
        qbBarExtItemsShutDown();
        ASSERT_TRUE(SetFormatSettingsPreset(preset));
        qbBarExtItemsStartUp();
        EXPECT_EQ(qbBarFirstDayOfWeek(), day);
    }
}

} // namespace
