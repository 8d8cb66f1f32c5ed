// The date and text controls an application lends the grid as a cell's
// editor: the cell's text loads into them, the user changes them through
// the toolkit's keys, and what they show on leaving becomes the cell's text.

#include "GridWindowSupport.h"

#include "platform/gui/ComCtrls.h"
#include "platform/rtl/ClockService.h"
#include "platform/rtl/SysFormat.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using zrtest::OpenGrid;

class GridEditorKinds : public zrtest::GridWindowTest {
public:
    // A 5 x 6 grid in the upper part of the form, lending the control to
    // every cell, with cell (1, 1) current.
    void Show() {
        grid_ = ShowGrid(5, 6, 600, 400);
        grid_->SetAlign(alNone);
        grid_->SetBounds(0, 0, 600, 300);
        grid_->OnGetEditControl = [this](TComponent*, int, int, TWinControl*& control) {
            control = control_;
        };
        grid_->SetFocus();
        grid_->FocusCell(1, 1);
        LayerTest::Pump();
    }
    template <class C> C* Lend() {
        auto* control = new C(form_.get());
        control->SetVisible(false);
        control->SetParent(form_.get());
        control_ = control;
        return control;
    }
    void Key(UINT vk) {
        LayerTest::QtKey(form_->GetHandle(), true, vk);
        LayerTest::QtKey(form_->GetHandle(), false, vk);
        LayerTest::Pump();
    }
    void Open() {
        grid_->SetEditorMode(true);
        LayerTest::Pump();
    }
    WideString Cell(int col, int row) { return grid_->GetCells(col, row)->GetPlainText(); }
    void SetCell(int col, int row, const WideString& text) {
        grid_->GetCells(col, row)->SetValue(Variant(text));
    }

    OpenGrid* grid_ = nullptr;
    TWinControl* control_ = nullptr;
};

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

} // namespace
