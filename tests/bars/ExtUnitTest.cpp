// The special items' start-up and shut-down: the shared unit state and the
// registrations that run with the core unit's.

#include "BarsTestSupport.h"

#include "bars/Qbbar.h"
#include "bars/Qbbarextitems.h"
#include "platform/rtl/Locale.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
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
    // The unit's thirteen classes follow the core unit's, in their fixed
    // order, each with its control class and all offered to designers.
    const std::vector<std::pair<std::string, std::string>> table = {
        {"TqbBarStatic", "TqbBarStaticControl"},
        {"TqbBarLargeButton", "TqbBarLargeButtonControl"},
        {"TqbBarColorCombo", "TqbBarColorComboControl"},
        {"TqbBarFontNameCombo", "TqbBarComboControl"},
        {"TqbBarDateCombo", "TqbBarDateComboControl"},
        {"TqbBarTreeViewCombo", "TqbBarTreeViewComboControl"},
        {"TqbBarImageCombo", "TqbBarImageComboControl"},
        {"TqbBarToolbarsListItem", "TqbBarToolbarsListItemControl"},
        {"TqbBarSpinEdit", "TqbBarSpinEditControl"},
        {"TqbBarControlContainerItem", "TqbBarControlContainerControl"},
        {"TqbBarProgressItem", "TqbBarProgressControl"},
        {"TqbBarMRUListItem", "TqbBarContainerItemControl"},
        {"TqbBarInPlaceSubItem", "TqbBarInPlaceSubItemControl"},
    };
    std::vector<std::string> expected;
    for (const auto& [item, control] : table) {
        expected.push_back(item);
    }
    const std::vector<std::string> all = RegisteredNames();
    ASSERT_GE(all.size(), expected.size());
    const std::vector<std::string> tail(all.end() - static_cast<long>(expected.size()), all.end());
    EXPECT_EQ(tail, expected);
    const int visible = qbBarVisibleItemCount();
    const int first = qbBarItemCount() - static_cast<int>(table.size());
    for (size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(table[i].first);
        const TqbBarItemClass itemClass = qbBarItemClass(first + static_cast<int>(i));
        EXPECT_EQ(qbBarItemControlClassOf(*itemClass.Type).Name, table[i].second.c_str());
        EXPECT_EQ(qbBarVisibleItemClass(visible - static_cast<int>(table.size() - i)).Name,
                  table[i].first.c_str());
        // The streams know each class by its name.
        EXPECT_TRUE(GetClass(table[i].first.c_str()));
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
    EXPECT_FALSE(GetClass("TqbBarStatic"));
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
