// The date and text controls an application lends the grid as a cell's
// editor: the cell's text loads into them, the user changes them through
// the toolkit's keys, and what they show on leaving becomes the cell's text.

#include "GridWindowSupport.h"

#include "platform/gui/ComCtrls.h"
#include "platform/gui/Mask.h"
#include "platform/rtl/ClockService.h"
#include "platform/rtl/SysFormat.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using GridEditorKinds = zrtest::LentControlTest;

TDateTime Day(int year, int month, int day) {
    return EncodeDate(year, month, day);
}

TDateTime At(int hour, int minute) {
    TDateTime t = 0;
    EXPECT_TRUE(TryEncodeTime(hour, minute, 0, 0, t));
    return t;
}

// A picker opens on the date or time the cell names (today or midnight when
// it names none, or a day the picker cannot show); the user steps its first
// field with the arrow keys, a field wrapping at its ends, and Tab stores what it shows and leaves.
TEST_F(GridEditorKinds, DateTimePicker) {
    struct Case {
        const char* name;
        TDateTimeKind kind;
        WideString cellText;
        TDateTime loaded; // the picker's date, or its time of day
        std::vector<UINT> keys;
        TDateTime changed;
        const char* stored;
    };
    const Case cases[] = {
        {"date", dtkDate, u"3/14/2026", Day(2026, 3, 14), {VK_UP}, Day(2026, 4, 14), "4/14/2026"},
        {"a field stepped past its end starts over",
         dtkDate,
         u"1/31/2026",
         Day(2026, 1, 31),
         {VK_DOWN},
         Day(2026, 12, 31),
         "12/31/2026"},
        {"date closed as loaded",
         dtkDate,
         u"2/29/2024",
         Day(2024, 2, 29),
         {},
         Day(2024, 2, 29),
         "2/29/2024"},
        {"no date gives today",
         dtkDate,
         u"soon",
         Day(2025, 6, 30),
         {VK_UP},
         Day(2025, 7, 30),
         "7/30/2025"},
        {"a day before the picker's first gives today",
         dtkDate,
         u"1/1/1500",
         Day(2025, 6, 30),
         {},
         Day(2025, 6, 30),
         "6/30/2025"},
        {"time", dtkTime, u"10:30:00 AM", At(10, 30), {VK_UP, VK_UP}, At(12, 30), "12:30:00 PM"},
        {"no time gives midnight",
         dtkTime,
         u"later",
         At(0, 0),
         {VK_DOWN},
         At(23, 0),
         "11:00:00 PM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        LayerTest::Clock().SetNow(Day(2025, 6, 30) + At(15, 45));
        Show();
        SetCell(1, 1, c.cellText);
        auto* picker = Lend<TDateTimePicker>();
        picker->SetKind(c.kind);
        int changes = 0;
        picker->OnChange = [&](TObject*) { ++changes; };
        Open();
        ASSERT_TRUE(grid_->EditorMode());
        const auto shown = [&] {
            return c.kind == dtkTime ? picker->GetTime() : picker->GetDate();
        };
        EXPECT_NEAR(shown(), c.loaded, 1e-9);
        changes = 0;
        for (UINT key : c.keys) {
            Key(key);
        }
        EXPECT_NEAR(shown(), c.changed, 1e-9);
        EXPECT_EQ(changes, static_cast<int>(c.keys.size()));
        EXPECT_TRUE(grid_->EditorMode());
        Key(VK_TAB);
        EXPECT_FALSE(grid_->EditorMode());
        EXPECT_EQ(Cell(1, 1).ToAnsi(), AnsiString(c.stored));
        EXPECT_EQ(grid_->GetCol(), 2);
        EXPECT_TRUE(grid_->Focused());
    }
}

// A calendar opens on the day the cell names (today when it names none, or
// a day the calendar cannot show); the arrow keys walk its days instead of
// leaving the cell, Page Down steps a month, End goes to the month's last
// day; Tab stores the day it shows as a short date and leaves, Escape
// leaves the cell as it was.
TEST_F(GridEditorKinds, MonthCalendar) {
    struct Case {
        const char* name;
        WideString cellText;
        TDateTime loaded;
        std::vector<UINT> keys;
        TDateTime changed;
        UINT leave;
        const char* stored;
    };
    const Case cases[] = {
        {"arrows step days and weeks",
         u"3/14/2026",
         Day(2026, 3, 14),
         {VK_RIGHT, VK_DOWN, VK_DOWN, VK_LEFT},
         Day(2026, 3, 28),
         VK_TAB,
         "3/28/2026"},
        {"steps cross months and years",
         u"12/31/2025",
         Day(2025, 12, 31),
         {VK_RIGHT, VK_UP},
         Day(2025, 12, 25),
         VK_TAB,
         "12/25/2025"},
        {"a month on from its last day ends at the next month's last",
         u"1/31/2024",
         Day(2024, 1, 31),
         {VK_NEXT},
         Day(2024, 2, 29),
         VK_TAB,
         "2/29/2024"},
        {"home and end",
         u"5/17/2026",
         Day(2026, 5, 17),
         {VK_END},
         Day(2026, 5, 31),
         VK_TAB,
         "5/31/2026"},
        {"a time of day is dropped",
         u"3/14/2026 6:30:00 PM",
         Day(2026, 3, 14),
         {},
         Day(2026, 3, 14),
         VK_TAB,
         "3/14/2026"},
        {"no date gives today",
         u"soon",
         Day(2025, 6, 30),
         {VK_LEFT},
         Day(2025, 6, 29),
         VK_TAB,
         "6/29/2025"},
        {"a day before the calendar's first gives today",
         u"1/1/1500",
         Day(2025, 6, 30),
         {},
         Day(2025, 6, 30),
         VK_TAB,
         "6/30/2025"},
        {"escape keeps the cell",
         u"3/14/2026",
         Day(2026, 3, 14),
         {VK_DOWN},
         Day(2026, 3, 21),
         VK_ESCAPE,
         "3/14/2026"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        LayerTest::Clock().SetNow(Day(2025, 6, 30) + At(15, 45));
        Show();
        SetCell(1, 1, c.cellText);
        auto* calendar = Lend<TMonthCalendar>();
        Open();
        ASSERT_TRUE(grid_->EditorMode());
        EXPECT_EQ(calendar->GetDate(), c.loaded);
        for (UINT key : c.keys) {
            Key(key);
        }
        EXPECT_EQ(calendar->GetDate(), c.changed);
        EXPECT_TRUE(grid_->EditorMode());
        EXPECT_EQ(grid_->GetCol(), 1);
        EXPECT_EQ(grid_->GetRow(), 1);
        Key(c.leave);
        EXPECT_FALSE(grid_->EditorMode());
        EXPECT_EQ(Cell(1, 1).ToAnsi(), AnsiString(c.stored));
        EXPECT_EQ(grid_->GetCol(), c.leave == VK_TAB ? 2 : 1);
        EXPECT_TRUE(grid_->Focused());
    }
}

// A masked edit takes the cell's text into its positions and the user's
// characters into the positions that accept them, passing the literals; the
// cell gets the edit's value: literals as the mask keeps them, no blank
// characters.
TEST_F(GridEditorKinds, MaskEdit) {
    struct Case {
        const char* name;
        const char* mask;
        WideString cellText;
        const char* loaded; // the positions shown on opening
        const char* typed;
        const char* shown;
        const char* stored;
    };
    const Case cases[] = {
        // The grid reads the typed date as a date, shown in the short form.
        {"typing fills the positions and passes the literals", "00/00/0000;1;_", u"", "__/__/____",
         "03142026", "03/14/2026", "3/14/2026"},
        {"literals left out of the value", "ll-000;0;_", u"", "__-___", "ab123", "ab-123", "ab123"},
        {"the cell's text loads into the positions", "00/00/0000;0;*", u"03142026", "03/14/2026",
         "", "03/14/2026", "03142026"},
        {"letters made upper case", ">LL-000;1;_", u"", "__-___", "ab123", "AB-123", "AB-123"},
        {"a character a position refuses is dropped", "000;1;_", u"", "___", "1x23", "123", "123"},
        {"escaped mask characters are literals", "\\A\\9-00;1;_", u"", "A9-__", "42", "A9-42",
         "A9-42"},
        {"a letter of the code page fills one position", "LL-0;1;_", u"", "__-_",
         "\xC3\xA9"
         "a1",
         "\xE9"
         "a-1",
         "\xE9"
         "a-1"},
        {"optional positions left blank become spaces", "99-99;1;_", u"", "__-__", "1", "1_-__",
         "1 -  "},
        {"opened and left untouched stores nothing", "00/00/0000;1;_", u"", "__/__/____", "",
         "__/__/____", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Show();
        SetCell(1, 1, c.cellText);
        auto* edit = Lend<TMaskEdit>();
        edit->SetEditMask(c.mask);
        Open();
        ASSERT_TRUE(grid_->EditorMode());
        EXPECT_EQ(edit->GetEditText(), AnsiString(c.loaded));
        zrtest::TypeText(form_->GetHandle(), c.typed);
        EXPECT_EQ(edit->GetEditText(), AnsiString(c.shown));
        EXPECT_TRUE(grid_->EditorMode());
        Key(VK_TAB);
        EXPECT_FALSE(grid_->EditorMode());
        EXPECT_EQ(Cell(1, 1).ToAnsi(), AnsiString(c.stored));
        EXPECT_EQ(grid_->GetCol(), 2);
    }
}

// A masked edit the user left with a required position empty refuses to
// close: the grid reports why, the editor stays open with what was typed,
// and Escape leaves the cell as it was.
TEST_F(GridEditorKinds, MaskEditRefusesAnUnfilledMask) {
    Show();
    SetCell(1, 1, u"01/02/2003");
    auto* edit = Lend<TMaskEdit>();
    edit->SetEditMask("00/00/0000;1;_");
    std::vector<std::string> errors;
    grid_->OnEditControlValidateError = [&](TComponent*, int col, int row,
                                            const AnsiString& message) {
        EXPECT_EQ(col, 1);
        EXPECT_EQ(row, 1);
        errors.emplace_back(message.c_str());
    };
    Open();
    ASSERT_EQ(edit->GetEditText(), AnsiString("01/02/2003"));
    zrtest::TypeText(form_->GetHandle(), "0314");
    EXPECT_EQ(edit->GetEditText(), AnsiString("03/14/____"));
    Key(VK_TAB);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Invalid input value.  Use escape key to abandon changes");
    EXPECT_TRUE(grid_->EditorMode());
    EXPECT_EQ(grid_->GetCol(), 1);
    EXPECT_EQ(edit->GetEditText(), AnsiString("03/14/____"));
    EXPECT_EQ(Cell(1, 1).ToAnsi(), AnsiString("01/02/2003"));
    Key(VK_ESCAPE);
    EXPECT_FALSE(grid_->EditorMode());
    EXPECT_EQ(Cell(1, 1).ToAnsi(), AnsiString("01/02/2003"));
}

} // namespace
