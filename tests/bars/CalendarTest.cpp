// The date navigator: its 42-day grid for either first day of the week, the
// hit test of leading and trailing days, painting of adjacent-month days
// and of today's frame, the keyboard moves, the mouse selection and its
// restoring, the arrow repeat, the month list and Today and Clear.

#include "BarsTestSupport.h"

#include "bars/Qbbar.h"
#include "bars/Qbbarextitems.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/SysFormat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The navigator with its key handling reachable, as the combo's control
// forwards keys to it.
class KeyedNavigator : public TqbBarDateNavigator {
public:
    using TqbBarDateNavigator::TqbBarDateNavigator;
    void Key(WORD key, TShiftState shift = TShiftState{}) { KeyDown(key, shift); }
};

std::string DateString(TDateTime date) {
    if (date == qbNullDate) {
        return "null";
    }
    return FormatDateTime("yyyy-mm-dd", date).c_str();
}

TDateTime Ymd(int y, int m, int d) {
    return EncodeDate(y, m, d);
}

// Tuesday 9 December 2025, noon.
constexpr TDateTime kToday = 46000.5;

// A borderless shown form at (0, 0), 500 x 500, on the virtual clock
// (today Tuesday 9 December 2025), weeks from Sunday unless a test says.
class BarsCalendar : public ::testing::Test {
protected:
    void SetUp() override {
        LayerTest::Init();
        LayerTest::Clock().SetNow(kToday);
        qbBarUnitStartUp();
        UsePreset("en");
        Application->CreateForm(form_);
        form_->SetBorderStyle(bsNone);
        form_->SetBounds(0, 0, 500, 500);
        form_->Show();
        LayerTest::Pump();
    }
    void TearDown() override {
        delete form_;
        LayerTest::Clock().SetNow(kToday);
        UsePreset("en");
        LayerTest::Reset();
    }

    static void UsePreset(const char* name) {
        qbBarExtItemsShutDown();
        ASSERT_TRUE(SetFormatSettingsPreset(name));
        qbBarExtItemsStartUp();
    }

    // A navigator in the form at (20, 20), or in pop-up mode a loose
    // window at (100, 100) as the date combo drops it down.
    KeyedNavigator* Make(bool popup) {
        auto* nav = new KeyedNavigator(form_);
        nav->SetPopupMode(popup);
        nav->SetShowClearButton(popup);
        nav->OnDateTimeChanged = [this](TObject* sender) {
            changes_.push_back(
                DateString(dynamic_cast<TqbBarCustomCalendar*>(sender)->GetSelStart()));
        };
        nav->SetParent(form_);
        if (popup) {
            nav->HandleNeeded();
            SetWindowPos(nav->GetHandle(), nullptr, 100, 100, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        } else {
            nav->SetBounds(20, 20, 0, 0);
            nav->Show();
        }
        LayerTest::Pump();
        nav_ = nav;
        return nav;
    }

    void Show(TDateTime date) {
        nav_->SetFirstDate(date);
        nav_->SetSelStart(date);
        LayerTest::Pump();
    }

    POINT Screen(POINT client) const {
        ClientToScreen(nav_->GetHandle(), &client);
        return client;
    }
    POINT CellPoint(int col, int row) const {
        const TRect days = nav_->GetDaysRect();
        return POINT{days.Left + col * nav_->GetCellWidth() + nav_->GetCellWidth() / 2,
                     days.Top + row * nav_->GetCellHeight() + nav_->GetCellHeight() / 2};
    }
    static POINT Centre(const TRect& r) {
        return POINT{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    }

    void Mouse(RawMouseKind kind, POINT client, int button = 1) {
        RawMouseInput(kind, Screen(client), button);
        LayerTest::Pump();
    }
    void Press(POINT client) {
        LayerTest::Advance(1000); // never the second press of a double click
        Mouse(RawMouseKind::Move, client, 0);
        Mouse(RawMouseKind::Press, client);
    }
    void Click(POINT client) {
        Press(client);
        Mouse(RawMouseKind::Release, client);
    }

    // Whether a pixel of the colour lies in the rectangle of the captured
    // client area.
    bool HasColor(const TRect& r, COLORREF color) {
        const CapturedImage image = LayerTest::Capture(nav_->GetHandle());
        for (int y = r.Top; y < r.Bottom; ++y) {
            for (int x = r.Left; x < r.Right; ++x) {
                if (image.At(x, y) == color) {
                    return true;
                }
            }
        }
        return false;
    }
    TRect Cell(int col, int row) const {
        const TRect days = nav_->GetDaysRect();
        const int cw = nav_->GetCellWidth();
        const int ch = nav_->GetCellHeight();
        return TRect(days.Left + col * cw, days.Top + row * ch, days.Left + (col + 1) * cw,
                     days.Top + (row + 1) * ch);
    }

    TForm* form_ = nullptr;
    KeyedNavigator* nav_ = nullptr;
    std::vector<std::string> changes_;
};

// Every month shows 42 days from the locale's first day of the week, at
// least one day of the month before; leading and trailing days are hit like
// the month's own.
TEST_F(BarsCalendar, Grid) {
    struct Row {
        const char* name;
        const char* preset;
        TDateTime month;
        TDateTime first;
        TDateTime last;
    };
    const Row rows[] = {
        // 1 December 2025 is a Monday.
        {"Sunday first, month from Monday", "en", Ymd(2025, 12, 1), Ymd(2025, 11, 30),
         Ymd(2026, 1, 10)},
        {"Monday first, month from Monday: a whole week before", "de", Ymd(2025, 12, 1),
         Ymd(2025, 11, 24), Ymd(2026, 1, 4)},
        // 1 February 2026 is a Sunday.
        {"Sunday first, month from Sunday: a whole week before", "en", Ymd(2026, 2, 1),
         Ymd(2026, 1, 25), Ymd(2026, 3, 7)},
        {"Monday first, month from Sunday", "de", Ymd(2026, 2, 1), Ymd(2026, 1, 26),
         Ymd(2026, 3, 8)},
        // A leap February.
        {"Monday first, February 2024", "de", Ymd(2024, 2, 1), Ymd(2024, 1, 29), Ymd(2024, 3, 10)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        UsePreset(row.preset);
        Make(false);
        Show(row.month + 14);
        EXPECT_EQ(DateString(nav_->GetFirstDate()), DateString(row.month));
        EXPECT_EQ(DateString(nav_->GetRealFirstDate()), DateString(row.first));
        EXPECT_EQ(DateString(nav_->GetRealLastDate()), DateString(row.last));
        EXPECT_EQ(nav_->GetRealLastDate() - nav_->GetRealFirstDate(), 41);
        EXPECT_EQ(nav_->ColOfDate(row.first), 0);
        // The hit test agrees with the grid at its corners.
        EXPECT_EQ(DateString(nav_->PosToDateTime(TPoint(CellPoint(0, 0).x, CellPoint(0, 0).y))),
                  DateString(row.first));
        EXPECT_EQ(DateString(nav_->PosToDateTime(TPoint(CellPoint(6, 5).x, CellPoint(6, 5).y))),
                  DateString(row.last));
        // Outside the day grid there is no date.
        const TRect name = nav_->GetMonthNameRect();
        EXPECT_EQ(nav_->PosToDateTime(TPoint(Centre(name).x, Centre(name).y)), qbNullDate);
        EXPECT_EQ(nav_->PosToDateTime(TPoint(-1, CellPoint(0, 0).y)), qbNullDate);

        // A click on a leading day selects it and keeps the month shown.
        changes_.clear();
        Click(CellPoint(0, 0));
        EXPECT_EQ(DateString(nav_->GetSelStart()), DateString(row.first));
        EXPECT_EQ(DateString(nav_->GetFirstDate()), DateString(row.month));
        EXPECT_EQ(changes_, std::vector<std::string>{DateString(row.first)});
        delete nav_;
        nav_ = nullptr;
    }
}

// Days of adjacent months are grey unless selected; today's frame is drawn
// on them too.
TEST_F(BarsCalendar, AdjacentDaysPaint) {
    // Today, 30 November 2025, is the leading day of December's grid.
    LayerTest::Clock().SetNow(Ymd(2025, 11, 30) + 0.5);
    Make(false);
    Show(Ymd(2025, 12, 15));
    const COLORREF grey = GetSysColor(COLOR_GRAYTEXT);
    const COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
    const TRect leading = Cell(0, 0);
    const TRect trailing = Cell(6, 5);
    const TRect own = Cell(3, 2); // 17 December
    EXPECT_TRUE(HasColor(leading, grey));
    EXPECT_FALSE(HasColor(leading, text));
    EXPECT_TRUE(HasColor(trailing, grey));
    EXPECT_TRUE(HasColor(own, text));
    EXPECT_FALSE(HasColor(own, grey));
    const CapturedImage image = LayerTest::Capture(nav_->GetHandle());
    const COLORREF frame = 0x000080;
    EXPECT_EQ(image.At(leading.Left, leading.Top), frame);
    EXPECT_EQ(image.At(leading.Right - 1, leading.Bottom - 1), frame);
    EXPECT_NE(image.At(trailing.Left, trailing.Top), frame);

    // The selected day takes the selection's colours, in whichever month:
    // readable text on the button face.
    nav_->SetSelStart(Ymd(2026, 1, 10));
    LayerTest::Pump();
    EXPECT_EQ(DateString(nav_->GetFirstDate()), "2025-12-01");
    EXPECT_TRUE(HasColor(trailing, GetSysColor(COLOR_BTNFACE)));
    EXPECT_TRUE(HasColor(trailing, GetSysColor(COLOR_BTNTEXT)));
    EXPECT_FALSE(HasColor(trailing, grey));
    EXPECT_FALSE(HasColor(trailing, GetSysColor(COLOR_WINDOW)));
}

// In pop-up mode the keys move the single selected date; the grid follows.
TEST_F(BarsCalendar, Keys) {
    struct Row {
        const char* name;
        const char* preset;
        TDateTime from;
        WORD key;
        bool ctrl;
        TDateTime to;
        TDateTime shown;
    };
    const Row rows[] = {
        {"Page Down cuts to February's end", "en", Ymd(2026, 1, 31), VK_NEXT, false,
         Ymd(2026, 2, 28), Ymd(2026, 2, 1)},
        {"Page Down into a leap February", "en", Ymd(2024, 1, 31), VK_NEXT, false, Ymd(2024, 2, 29),
         Ymd(2024, 2, 1)},
        // 1 March 2026 is a Sunday: March's grid starts 22 February, so the
        // 1st of February is shown among January's trailing days.
        {"Page Up from the 1st shows the month before", "en", Ymd(2026, 3, 1), VK_PRIOR, false,
         Ymd(2026, 2, 1), Ymd(2026, 1, 1)},
        {"Up from the first row moves the view", "en", Ymd(2025, 12, 2), VK_UP, false,
         Ymd(2025, 11, 25), Ymd(2025, 11, 1)},
        {"Down one week", "en", Ymd(2025, 12, 30), VK_DOWN, false, Ymd(2026, 1, 6),
         Ymd(2025, 12, 1)},
        {"Left onto a leading day keeps the month", "en", Ymd(2026, 1, 1), VK_LEFT, false,
         Ymd(2025, 12, 31), Ymd(2026, 1, 1)},
        {"Right", "en", Ymd(2025, 12, 9), VK_RIGHT, false, Ymd(2025, 12, 10), Ymd(2025, 12, 1)},
        // Thursday 11 December 2025.
        {"Home: the week's Sunday", "en", Ymd(2025, 12, 11), VK_HOME, false, Ymd(2025, 12, 7),
         Ymd(2025, 12, 1)},
        {"Home: the week's Monday", "de", Ymd(2025, 12, 11), VK_HOME, false, Ymd(2025, 12, 8),
         Ymd(2025, 12, 1)},
        {"End: the week's Saturday", "en", Ymd(2025, 12, 11), VK_END, false, Ymd(2025, 12, 13),
         Ymd(2025, 12, 1)},
        {"End: the week's Sunday", "de", Ymd(2025, 12, 11), VK_END, false, Ymd(2025, 12, 14),
         Ymd(2025, 12, 1)},
        {"Ctrl+Home: the month's first", "en", Ymd(2025, 12, 11), VK_HOME, true, Ymd(2025, 12, 1),
         Ymd(2025, 12, 1)},
        {"Ctrl+End: the month's last", "en", Ymd(2026, 2, 11), VK_END, true, Ymd(2026, 2, 28),
         Ymd(2026, 2, 1)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        UsePreset(row.preset);
        Make(true);
        Show(row.from);
        changes_.clear();
        nav_->Key(row.key, row.ctrl ? TShiftState{ssCtrl} : TShiftState{});
        EXPECT_EQ(DateString(nav_->GetSelStart()), DateString(row.to));
        EXPECT_EQ(DateString(nav_->GetSelFinish()), DateString(row.to));
        EXPECT_EQ(DateString(nav_->GetFirstDate()), DateString(row.shown));
        EXPECT_TRUE(changes_.empty());
        delete nav_;
        nav_ = nullptr;
    }

    // Return reports the date; outside pop-up mode keys move nothing.
    Make(true);
    Show(Ymd(2025, 12, 24));
    nav_->Key(VK_RETURN);
    EXPECT_EQ(changes_, std::vector<std::string>{"2025-12-24"});
    delete nav_;
    Make(false);
    Show(Ymd(2025, 12, 24));
    nav_->Key(VK_RIGHT);
    nav_->Key(VK_RETURN);
    EXPECT_EQ(DateString(nav_->GetSelStart()), "2025-12-24");
    EXPECT_EQ(changes_, std::vector<std::string>{"2025-12-24"});
}

// The null selection (Clear) keeps the month shown and paints no selected
// day; any date brings its month back.
TEST_F(BarsCalendar, NullSelectionKeepsMonth) {
    Make(true);
    Show(Ymd(2025, 12, 24));
    nav_->SetSelStart(qbNullDate);
    LayerTest::Pump();
    EXPECT_EQ(nav_->GetSelStart(), qbNullDate);
    EXPECT_EQ(DateString(nav_->GetFirstDate()), "2025-12-01");
    EXPECT_EQ(nav_->PosToDateTime(TPoint(CellPoint(3, 2).x, CellPoint(3, 2).y)), Ymd(2025, 12, 17));
    EXPECT_FALSE(HasColor(nav_->GetDaysRect(), GetSysColor(COLOR_BTNFACE)));
    // The keys start from today when nothing is selected.
    nav_->Key(VK_RIGHT);
    EXPECT_EQ(DateString(nav_->GetSelStart()), "2025-12-10");
    nav_->SetSelStart(Ymd(2027, 5, 5));
    EXPECT_EQ(DateString(nav_->GetFirstDate()), "2027-05-01");
}

// At the calendar's ends the grid's cells beyond them are blank and hold no
// date; steps past the ends stay where they are.
TEST_F(BarsCalendar, CalendarEnds) {
    Make(true);
    Show(Ymd(9999, 12, 31));
    nav_->StepToFuture();
    EXPECT_EQ(DateString(nav_->GetFirstDate()), "9999-12-01");
    for (const WORD key : {VK_RIGHT, VK_NEXT, VK_DOWN}) {
        nav_->Key(key);
        EXPECT_EQ(DateString(nav_->GetSelStart()), "9999-12-31");
    }
    // 31 December 9999 is a Friday, in column 5 of row 4: after it the
    // cells are blank.
    EXPECT_EQ(DateString(nav_->PosToDateTime(TPoint(CellPoint(5, 4).x, CellPoint(5, 4).y))),
              "9999-12-31");
    EXPECT_EQ(nav_->PosToDateTime(TPoint(CellPoint(6, 4).x, CellPoint(6, 4).y)), qbNullDate);
    EXPECT_EQ(nav_->PosToDateTime(TPoint(CellPoint(0, 5).x, CellPoint(0, 5).y)), qbNullDate);
    for (const TRect& blank : {Cell(6, 4), Cell(0, 5)}) {
        EXPECT_FALSE(HasColor(blank, GetSysColor(COLOR_GRAYTEXT)));
        EXPECT_FALSE(HasColor(blank, GetSysColor(COLOR_WINDOWTEXT)));
    }

    Show(Ymd(1, 1, 1)); // a Monday
    nav_->StepToPast();
    EXPECT_EQ(DateString(nav_->GetFirstDate()), "0001-01-01");
    nav_->Key(VK_LEFT);
    nav_->Key(VK_PRIOR);
    EXPECT_EQ(DateString(nav_->GetSelStart()), "0001-01-01");
    EXPECT_EQ(nav_->PosToDateTime(TPoint(CellPoint(0, 0).x, CellPoint(0, 0).y)), qbNullDate);
    Click(CellPoint(0, 0));
    EXPECT_EQ(DateString(nav_->GetSelStart()), "0001-01-01");
    EXPECT_TRUE(changes_.empty());
}

// A drag over the days moves the selection; leaving the window, and a
// release outside, restore the date selected before the press.
TEST_F(BarsCalendar, Mouse) {
    Make(false);
    Show(Ymd(2025, 12, 10)); // Wednesday, column 3 of row 1
    Press(CellPoint(4, 1));
    EXPECT_EQ(DateString(nav_->GetSelStart()), "2025-12-11");
    Mouse(RawMouseKind::Move, CellPoint(5, 3), 1);
    EXPECT_EQ(DateString(nav_->GetSelStart()), "2025-12-26");
    EXPECT_EQ(DateString(nav_->GetSelFinish()), "2025-12-26");
    Mouse(RawMouseKind::Move, POINT{-5, CellPoint(5, 3).y}, 1);
    EXPECT_EQ(DateString(nav_->GetSelStart()), "2025-12-10");
    Mouse(RawMouseKind::Move, CellPoint(1, 2), 1);
    EXPECT_EQ(DateString(nav_->GetSelStart()), "2025-12-15");
    Mouse(RawMouseKind::Release, POINT{nav_->GetWidth() + 10, 5});
    EXPECT_EQ(DateString(nav_->GetSelStart()), "2025-12-10");
    EXPECT_TRUE(changes_.empty());

    // A release inside but on no date restores it as well.
    Press(CellPoint(2, 2));
    Mouse(RawMouseKind::Release, Centre(nav_->GetMonthNameRect()));
    EXPECT_EQ(DateString(nav_->GetSelStart()), "2025-12-10");
    EXPECT_TRUE(changes_.empty());

    // A release on a date reports it.
    Press(CellPoint(2, 2));
    Mouse(RawMouseKind::Move, CellPoint(6, 2), 1);
    Mouse(RawMouseKind::Release, CellPoint(6, 2));
    EXPECT_EQ(changes_, std::vector<std::string>{"2025-12-20"});

    // A lost capture ends the drag as a release outside would.
    changes_.clear();
    Press(CellPoint(0, 4));
    EXPECT_EQ(DateString(nav_->GetSelStart()), "2025-12-28");
    SendMessageA(nav_->GetHandle(), WM_CANCELMODE, 0, 0);
    LayerTest::Pump();
    EXPECT_EQ(DateString(nav_->GetSelStart()), "2025-12-20");
    EXPECT_TRUE(changes_.empty());
}

// A press on an arrow steps at once and every 170 ms while the cursor
// stays on that arrow; the release ends it and selects nothing.
TEST_F(BarsCalendar, ArrowRepeat) {
    Make(false);
    Show(Ymd(2025, 12, 10));
    const POINT right = Centre(nav_->GetRightArrowRect());
    Press(right);
    EXPECT_EQ(DateString(nav_->GetFirstDate()), "2026-01-01");
    EXPECT_EQ(nav_->GetArrowTimer(), 2u);
    LayerTest::Advance(169);
    EXPECT_EQ(DateString(nav_->GetFirstDate()), "2026-01-01");
    LayerTest::Advance(1);
    EXPECT_EQ(DateString(nav_->GetFirstDate()), "2026-02-01");
    LayerTest::Advance(170);
    EXPECT_EQ(DateString(nav_->GetFirstDate()), "2026-03-01");
    // Off the arrow the timer runs on but steps nothing.
    Mouse(RawMouseKind::Move, CellPoint(3, 3), 1);
    LayerTest::Advance(340);
    EXPECT_EQ(DateString(nav_->GetFirstDate()), "2026-03-01");
    EXPECT_EQ(DateString(nav_->GetSelStart()), "2025-12-10");
    Mouse(RawMouseKind::Move, right, 1);
    LayerTest::Advance(170);
    EXPECT_EQ(DateString(nav_->GetFirstDate()), "2026-04-01");
    Mouse(RawMouseKind::Release, right);
    EXPECT_EQ(nav_->GetArrowTimer(), 0u);
    LayerTest::Advance(500);
    EXPECT_EQ(DateString(nav_->GetFirstDate()), "2026-04-01");
    EXPECT_TRUE(changes_.empty());

    const POINT left = Centre(nav_->GetLeftArrowRect());
    Press(left);
    EXPECT_EQ(nav_->GetArrowTimer(), 1u);
    LayerTest::Advance(170);
    Mouse(RawMouseKind::Release, left);
    EXPECT_EQ(DateString(nav_->GetFirstDate()), "2026-02-01");
    EXPECT_EQ(DateString(nav_->GetSelStart()), "2025-12-10");
}

// The month list: centred on the month name with the shown month in its
// middle row; the hovered row is chosen at the release; beyond its edges it
// scrolls at a speed by the distance.
TEST_F(BarsCalendar, MonthList) {
    Make(false);
    Show(Ymd(2025, 12, 10));
    Press(Centre(nav_->GetMonthNameRect()));
    TAMonthListBox* list = nav_->GetMonthList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(DateString(list->GetTopDate()), "2025-09-01");
    EXPECT_EQ(list->GetItemHeight(), nav_->GetHeaderHeight() - 2);
    RECT lr{};
    GetWindowRect(list->GetHandle(), &lr);
    EXPECT_EQ(lr.Right - lr.Left, 2 + 6 * nav_->GetCellWidth());
    EXPECT_EQ(lr.Bottom - lr.Top, 2 + 7 * list->GetItemHeight());
    const POINT name = Screen(Centre(nav_->GetMonthNameRect()));
    EXPECT_LE(std::abs((lr.Left + lr.Right) / 2 - name.x), 1);
    EXPECT_LE(std::abs((lr.Top + lr.Bottom) / 2 - name.y), 1);
    EXPECT_TRUE(IsWindowVisible(list->GetHandle()));
    EXPECT_EQ(list->GetDate(), qbNullDate);

    auto moveToList = [&](int x, int y) {
        POINT p{x, y};
        ClientToScreen(list->GetHandle(), &p);
        ScreenToClient(nav_->GetHandle(), &p);
        Mouse(RawMouseKind::Move, p, 1);
    };
    const int rowHeight = list->GetItemHeight();
    const int listHeight = 7 * rowHeight;
    moveToList(10, 5 * rowHeight + 1);
    EXPECT_EQ(list->GetSelectedRow(), 5);
    EXPECT_EQ(DateString(list->GetDate()), "2026-02-01");

    struct Speed {
        const char* name;
        int y;
        UINT_PTR id;
    };
    const Speed speeds[] = {
        // The first pixel beyond an edge is 1 away.
        {"1 below", listHeight, 6},
        {"12 below", listHeight + 11, 7},
        {"30 below", listHeight + 29, 8},
        {"40 below", listHeight + 39, 9},
        {"200 below", listHeight + 199, 9},
        {"1 above", -1, 4},
        {"24 above", -24, 2},
        {"100 above", -100, 1},
    };
    for (const Speed& s : speeds) {
        SCOPED_TRACE(s.name);
        moveToList(10, s.y);
        EXPECT_EQ(list->GetTimerId(), s.id);
        EXPECT_EQ(list->GetSelectedRow(), -1);
        EXPECT_EQ(list->GetDate(), qbNullDate);
    }
    // 40 pixels below: one month forward every 50 ms.
    moveToList(10, listHeight + 39);
    EXPECT_EQ(DateString(list->GetTopDate()), "2025-09-01");
    LayerTest::Advance(49);
    EXPECT_EQ(DateString(list->GetTopDate()), "2025-09-01");
    LayerTest::Advance(1);
    EXPECT_EQ(DateString(list->GetTopDate()), "2025-10-01");
    LayerTest::Advance(100);
    EXPECT_EQ(DateString(list->GetTopDate()), "2025-12-01");
    // One pixel above: one month back every 500 ms.
    moveToList(10, -1);
    LayerTest::Advance(499);
    EXPECT_EQ(DateString(list->GetTopDate()), "2025-12-01");
    LayerTest::Advance(1);
    EXPECT_EQ(DateString(list->GetTopDate()), "2025-11-01");
    // Inside again the scrolling stops.
    moveToList(10, 1);
    EXPECT_EQ(list->GetTimerId(), 0u);
    LayerTest::Advance(1000);
    EXPECT_EQ(DateString(list->GetTopDate()), "2025-11-01");
    // The release shows the hovered month and keeps the selection.
    Mouse(RawMouseKind::Release, Centre(nav_->GetMonthNameRect()));
    EXPECT_EQ(nav_->GetMonthList(), nullptr);
    EXPECT_EQ(DateString(nav_->GetFirstDate()), "2025-11-01");
    EXPECT_EQ(DateString(nav_->GetSelStart()), "2025-12-10");
    EXPECT_TRUE(changes_.empty());

    // Released outside every row: the month stays.
    Press(Centre(nav_->GetMonthNameRect()));
    ASSERT_NE(nav_->GetMonthList(), nullptr);
    Mouse(RawMouseKind::Release, POINT{-30, -30});
    EXPECT_EQ(nav_->GetMonthList(), nullptr);
    EXPECT_EQ(DateString(nav_->GetFirstDate()), "2025-11-01");
}

// Today and Clear in pop-up mode: pressed while the cursor is on them,
// acting only when released there.
TEST_F(BarsCalendar, TodayAndClear) {
    Make(true);
    Show(Ymd(2026, 3, 15));
    const TRect today = nav_->GetTodayButtonRect();
    const TRect clear = nav_->GetClearButtonRect();
    ASSERT_GT(today.Width(), 0);
    ASSERT_GT(clear.Width(), 0);
    // Both buttons on one line at the bottom, three equal gaps.
    EXPECT_EQ(today.Top, clear.Top);
    EXPECT_EQ(today.Bottom, nav_->GetClientHeight() - nav_->GetButtonsRegionHeight() +
                                nav_->GetButtonsOffset() + nav_->GetButtonsHeight());
    EXPECT_LE(std::abs(today.Left - (clear.Left - today.Right)), 1);
    EXPECT_LE(std::abs(today.Left - (nav_->GetClientWidth() - clear.Right)), 1);

    // Released beside Today: nothing.
    Press(Centre(today));
    EXPECT_TRUE(nav_->GetTodayPressed());
    Mouse(RawMouseKind::Move, POINT{today.Right + 2, today.Top}, 1);
    EXPECT_FALSE(nav_->GetTodayPressed());
    Mouse(RawMouseKind::Release, POINT{today.Right + 2, today.Top});
    EXPECT_EQ(DateString(nav_->GetSelStart()), "2026-03-15");
    EXPECT_TRUE(changes_.empty());

    // Off and back on: today.
    Press(Centre(today));
    Mouse(RawMouseKind::Move, POINT{5, 5}, 1);
    Mouse(RawMouseKind::Move, Centre(today), 1);
    EXPECT_TRUE(nav_->GetTodayPressed());
    Mouse(RawMouseKind::Release, Centre(today));
    EXPECT_EQ(DateString(nav_->GetSelStart()), "2025-12-09");
    EXPECT_EQ(changes_, std::vector<std::string>{"2025-12-09"});

    // Clear: the null date, reported; the month stays.
    changes_.clear();
    Click(Centre(clear));
    EXPECT_EQ(nav_->GetSelStart(), qbNullDate);
    EXPECT_EQ(changes_, std::vector<std::string>{"null"});
    EXPECT_EQ(DateString(nav_->GetFirstDate()), "2025-12-01");

    // A press elsewhere in the button area does nothing.
    changes_.clear();
    Click(POINT{2, clear.Top + 1});
    EXPECT_EQ(nav_->GetSelStart(), qbNullDate);
    EXPECT_TRUE(changes_.empty());

    // Without buttons there is no button area.
    const int withButtons = nav_->GetHeight();
    nav_->SetShowTodayButton(false);
    nav_->SetShowClearButton(false);
    EXPECT_EQ(nav_->GetHeight(), withButtons - nav_->GetButtonsRegionHeight());
    EXPECT_EQ(nav_->GetTodayButtonRect().Width(), 0);
}

} // namespace
