// The grid's current cell from code: the guarded moves and what they
// refuse, the permission events, the view they scroll to, the update lock
// given back when a move fails, the walk Loaded makes for a current cell the
// application accepts, and disabling the current cell; leaving the grid and
// closing its form while the in-place editor holds an edit it cannot store.

#include "ShownGrid.h"
#include "ZuroRovaTestSupport.h"

#include "BasePack/ZuroRova/ZuroRovaInplaceEdit.h"
#include "BasePack/ZuroRova/ZuroRovaSelection.h"
#include "platform/gui/LayerTest.h"
#include "platform/gui/StdCtrls.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

using zrtest::Cells;
using zrtest::OpenGrid;
using zrtest::ShownGrid;

// The base's row select follows the grid's option.
void SetRowSelect(TZuroRova* grid) {
    // The grid has an Options member of its own, so the base's set is reached by a cast to
    // TCustomGrid. That set is read out, changed and written back whole, which keeps its other
    // options as they were. Without the second step the two option sets would disagree about row
    // select.
    grid->Options |= pgoRowSelect;
    TGridOptions base = static_cast<TCustomGrid*>(grid)->GetOptions();
    base << goRowSelect;
    static_cast<TCustomGrid*>(grid)->SetOptions(base);
}

// A shown grid of 10 columns and 30 rows, one fixed of each, in 400 x 300
// pixels: six columns and seventeen rows show.
class GridFocus : public ::testing::Test {
protected:
    void SetUp() override { LayerTest::Init(); }
    // Both holders go before LayerTest::Reset, so the controls are destroyed while the layer they
    // were made on is still as the test left it.
    void TearDown() override {
        shown_.reset();
        owner_.reset();
        LayerTest::Reset();
    }
    // Replaces the grid of an earlier call. The new ShownGrid is built before the assignment
    // destroys the old one, so both exist for a moment, and a pointer kept from an earlier call
    // must not be used afterwards.
    OpenGrid* Show() {
        shown_ = std::make_unique<ShownGrid>(10, 30);
        return shown_->grid;
    }
    // A grid that is never shown, on its own host.
    template <class G = OpenGrid> G* Hidden(int cols, int rows) {
        // The owner is made on first use and shared by the hidden grids of a test. They pile up
        // under it, in a table loop too, and are freed together in TearDown, so a caller never
        // deletes one.
        if (!owner_) {
            owner_ = std::make_unique<TComponent>(nullptr);
        }
        auto* grid = new G(owner_.get());
        grid->SetVisible(false);
        grid->SetColCount(cols);
        grid->SetRowCount(rows);
        return grid;
    }
    // The shown grid with an edit below it on its form and the grid's exits
    // counted; the grid focused.
    OpenGrid* ShowWithEdit() {
        // Show comes first because the edit needs the form it creates. The form owns the edit, so
        // edit_ is a plain pointer that dies with shown_.
        OpenGrid* grid = Show();
        edit_ = new TEdit(shown_->form.get());
        edit_->SetParent(shown_->form.get());
        // The top at 310 puts the edit below the 300 pixels of the grid, so the two do not overlap
        // and a click at y 320 reaches the edit.
        edit_->SetBounds(0, 310, 100, 24);
        grid->OnExit = [this](TObject*) { ++exits_; };
        LayerTest::Pump();
        grid->SetFocus();
        LayerTest::Pump();
        return grid;
    }
    std::unique_ptr<ShownGrid> shown_;
    std::unique_ptr<TComponent> owner_;
    TEdit* edit_ = nullptr;
    // Starts at zero for each test, as the framework builds a new fixture object every time.
    int exits_ = 0;
};

// Runs each case on a fresh grid whose current cell is (1, 1): setup, one move, then the current
// cell, the whole selection and the update lock are compared. A refused move is expected to leave
// (1, 1) both current and selected.
TEST_F(GridFocus, Moves) {
    struct Case {
        const char* name;
        std::function<void(OpenGrid*)> setup;
        // Returns an optional so that SetCol and SetRow, which give no answer, can share the table
        // with the functions that do.
        std::function<std::optional<bool>(OpenGrid*)> move;
        std::optional<bool> result; // none for the property setters
        TGridCoord current;
        // The complete selection, not a part of it. For the move to (3, 0) the anchor stays at (1,
        // 1), so the set spans columns 1 to 3 and rows 0 to 1, six cells.
        Cells selected;
    };
    // One added column and one added row make (3, 3) cover (3, 3) to (4, 4). A move to (4, 4)
    // keeps that position as the current cell, while the selection takes in the four positions of
    // the span.
    const auto merge = [](OpenGrid* g) {
        TZuroRovaCell* cell = g->GetCells(3, 3);
        cell->SetAddCols(1);
        cell->SetAddRows(1);
    };
    const Case cases[] = {
        {"a scrolled cell",
         nullptr,
         [](OpenGrid* g) { return g->FocusCell(3, 4); },
         true,
         {3, 4},
         {{3, 4}}},
        {"the current cell itself",
         nullptr,
         [](OpenGrid* g) { return g->FocusCell(1, 1); },
         true,
         {1, 1},
         {{1, 1}}},
        {"a fixed column",
         nullptr,
         [](OpenGrid* g) { return g->FocusCell(0, 4); },
         false,
         {1, 1},
         {{1, 1}}},
        // A target in a fixed band leaves the anchor where it was.
        {"a fixed row made selectable",
         [](OpenGrid* g) { g->Options |= pgoSelectFixedRows; },
         [](OpenGrid* g) { return g->FocusCell(3, 0); },
         true,
         {3, 0},
         {{1, 0}, {2, 0}, {3, 0}, {1, 1}, {2, 1}, {3, 1}}},
        {"the heading row, fixed rows selectable",
         [](OpenGrid* g) {
             // With headings on, row 0 stays closed although fixed rows are selectable: the same
             // FocusCell(3, 0) that succeeds in the case before is refused here.
             g->SetSpreadsheetHeaders(true);
             g->Options |= pgoSelectFixedRows;
         },
         [](OpenGrid* g) { return g->FocusCell(3, 0); },
         false,
         {1, 1},
         {{1, 1}}},
        {"the heading column, fixed columns selectable",
         [](OpenGrid* g) {
             // The same rule for column 0: the headings win over pgoSelectFixedCols.
             g->SetSpreadsheetHeaders(true);
             g->Options |= pgoSelectFixedCols;
         },
         [](OpenGrid* g) { return g->FocusCell(0, 3); },
         false,
         {1, 1},
         {{1, 1}}},
        {"past the last column",
         nullptr,
         [](OpenGrid* g) { return g->FocusCell(10, 3); },
         false,
         {1, 1},
         {{1, 1}}},
        {"a disabled cell",
         [](OpenGrid* g) { g->GetCells(3, 4)->SetEnabled(false); },
         [](OpenGrid* g) { return g->FocusCell(3, 4); },
         false,
         {1, 1},
         {{1, 1}}},
        {"a cell of a disabled column",
         [](OpenGrid* g) { g->GetCols(3)->SetEnabled(false, false); },
         [](OpenGrid* g) { return g->FocusCell(3, 4); },
         false,
         {1, 1},
         {{1, 1}}},
        {"adding a second cell",
         [](OpenGrid* g) { g->FocusCell(2, 2); },
         [](OpenGrid* g) { return g->FocusCellEx(5, 6); },
         true,
         {5, 6},
         {{2, 2}, {5, 6}}},
        {"a position inside a merged cell",
         merge,
         [](OpenGrid* g) { return g->FocusCell(4, 4); },
         true,
         {4, 4},
         {{3, 3}, {4, 3}, {3, 4}, {4, 4}}},
        {"Col along the row",
         nullptr,
         [](OpenGrid* g) {
             // The setter changes the column and keeps the row, so (1, 1) becomes (4, 1) and the
             // selection follows.
             g->SetCol(4);
             return std::nullopt;
         },
         std::nullopt,
         {4, 1},
         {{4, 1}}},
        {"Col onto a fixed column",
         nullptr,
         [](OpenGrid* g) {
             // A setter has no result to report a refusal with; the position simply stays as it
             // was.
             g->SetCol(0);
             return std::nullopt;
         },
         std::nullopt,
         {1, 1},
         {{1, 1}}},
        {"Row down the column",
         [](OpenGrid* g) { g->FocusCell(2, 1); },
         [](OpenGrid* g) {
             g->SetRow(7);
             return std::nullopt;
         },
         std::nullopt,
         {2, 7},
         {{2, 7}}},
        {"Row past the last row",
         nullptr,
         [](OpenGrid* g) {
             // Rows run from 0 to 29, so 30 is the first index out of range. It is ignored,
             // without an exception and without being cut back to 29.
             g->SetRow(30);
             return std::nullopt;
         },
         std::nullopt,
         {1, 1},
         {{1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenGrid* grid = Show();
        // The expectations of the refused moves rest on this starting point.
        ASSERT_EQ(grid->ReadFCurrent(), (TGridCoord{1, 1}));
        if (c.setup) {
            c.setup(grid);
        }
        const std::optional<bool> result = c.move(grid);
        if (c.result) {
            EXPECT_EQ(result, c.result);
        }
        EXPECT_EQ(grid->ReadFCurrent(), c.current);
        EXPECT_EQ(zrtest::SelectedPositions(grid), c.selected);
        // Checked after refused moves as well: a path that returns early must still give back a
        // lock it took.
        EXPECT_EQ(grid->GetUpdateLockCount(), 0);
    }
}

// A move has to close the in-place editor before it may change the current cell. When the host
// says the editor stays open, both focus functions return false and both setters do nothing.
TEST_F(GridFocus, TheEditorThatStaysOpenRefusesEveryMove) {
    // An editor whose value cannot be committed.
    struct Refusing : zrtest::EditingHost {
        using EditingHost::EditingHost;
        bool CloseEditor() override { return false; }
    };
    OpenGrid* grid = Show();
    auto* host = new Refusing(grid);
    grid->SetHost(host, true);
    EXPECT_FALSE(grid->FocusCell(3, 4));
    EXPECT_FALSE(grid->FocusCellEx(3, 4));
    grid->SetCol(3);
    grid->SetRow(4);
    EXPECT_EQ(grid->ReadFCurrent(), (TGridCoord{1, 1}));
    // The editor was never closed, so a refused move has no reason to ask the host to open it
    // again.
    EXPECT_EQ(host->reopenRequests, 0);
    // The current cell itself needs no closing.
    EXPECT_TRUE(grid->FocusCell(1, 1));
}

// Follows the two permission events through shown and unshown moves. The handlers capture their
// switches by reference, so the test changes the answers between moves without installing them
// anew.
TEST_F(GridFocus, ThePermissionEventsDecideAndAFailingHandlerPermits) {
    OpenGrid* grid = Show();
    int clicks = 0;
    grid->OnClick = [&](TObject*) { ++clicks; };
    std::vector<std::pair<int, int>> asked;
    std::set<std::pair<int, int>> refusedCells{{3, 4}};
    grid->OnSelectCell = [&](TComponent*, int col, int row, bool& can) {
        asked.emplace_back(col, row);
        // Throws after the question is recorded and before the answer is written, so the move has
        // to go by the permission it began with.
        if (col == 6) {
            throw std::runtime_error("handler fails");
        }
        can = refusedCells.count({col, row}) == 0;
    };
    bool rangeAllows = false;
    int rangeAsks = 0;
    grid->OnSelectRange = [&](TComponent*, int, int, bool& can) {
        ++rangeAsks;
        can = rangeAllows;
    };

    // A refusal leaves the current cell, the selection and the click alone.
    EXPECT_FALSE(grid->FocusCell(3, 4));
    EXPECT_EQ(grid->ReadFCurrent(), (TGridCoord{1, 1}));
    EXPECT_EQ(zrtest::SelectedPositions(grid), (Cells{{1, 1}}));
    EXPECT_EQ(clicks, 0);

    // A failing handler counts as permission.
    EXPECT_TRUE(grid->FocusCell(6, 2));
    EXPECT_EQ(grid->ReadFCurrent(), (TGridCoord{6, 2}));
    EXPECT_EQ(clicks, 1);

    // OnSelectRange is asked only for a move that is not shown, and before
    // OnSelectCell.
    asked.clear();
    EXPECT_EQ(rangeAsks, 0);
    // The two -1 values give no view to scroll to, and the first flag, false, makes this a move
    // that is not shown, the kind that asks OnSelectRange.
    EXPECT_FALSE(grid->DoFocusCell(2, 2, -1, -1, false, true));
    EXPECT_EQ(rangeAsks, 1);
    // The range refusal ends the move at once, so OnSelectCell is not reached.
    EXPECT_TRUE(asked.empty());
    rangeAllows = true;
    EXPECT_TRUE(grid->DoFocusCell(2, 2, -1, -1, false, true));
    EXPECT_EQ(grid->ReadFCurrent(), (TGridCoord{2, 2}));
    // An exception from this handler counts as permission too, just as with OnSelectCell.
    grid->OnSelectRange = [](TComponent*, int, int, bool&) { throw std::runtime_error("fails"); };
    EXPECT_TRUE(grid->DoFocusCell(2, 3, -1, -1, false, true));
    EXPECT_EQ(grid->ReadFCurrent(), (TGridCoord{2, 3}));
    // The three moves that succeeded, to (6, 2), (2, 2) and (2, 3), gave one click each; the two
    // refused ones gave none.
    EXPECT_EQ(clicks, 3);
}

TEST_F(GridFocus, ARefusalEndsASelectionDrag) {
    OpenGrid* grid = Show();
    // Refuses column 4 alone, so the press on (2, 2) below is still accepted and can start the
    // drag.
    grid->OnSelectCell = [](TComponent*, int col, int, bool& can) { can = col != 4; };
    // A press on a cell starts a selection drag (range select is on).
    const TRect box = grid->CellRect(2, 2);
    // Three pixels inside the cell's corner, which keeps the press on the cell and off its border.
    SendMessageA(shown_->H(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(box.Left + 3, box.Top + 3));
    ASSERT_EQ(grid->GetGridState(), gsSelecting);
    EXPECT_FALSE(grid->FocusCell(4, 2));
    // The state falls back to normal although the button is still down; otherwise later mouse
    // moves would go on extending the selection.
    EXPECT_EQ(grid->GetGridState(), gsNormal);
    // Completes the press, so that no button is left held when the grid is destroyed.
    SendMessageA(shown_->H(), WM_LBUTTONUP, 0, MAKELPARAM(box.Left + 3, box.Top + 3));
}

// The steps build on each other: each starts from the view the one before left, and the selectable
// fixed bands are switched on as they are needed.
TEST_F(GridFocus, AMoveScrollsToTheViewGivenOrToATargetInAFixedBand) {
    OpenGrid* grid = Show();
    // The view given is taken and the target is shown within it.
    EXPECT_TRUE(grid->DoFocusCell(5, 20, 3, 10, true, true));
    // The view given is used exactly as asked, because (5, 20) already shows in a view that begins
    // at (3, 10).
    EXPECT_EQ(grid->ReadFTopLeft(), (TGridCoord{3, 10}));
    EXPECT_EQ(grid->ReadFCurrent(), (TGridCoord{5, 20}));

    // A fixed column of a row below the view: the rows scroll until it is
    // the last wholly visible one, the columns back to the first scrolling.
    grid->Options |= pgoSelectFixedCols;
    EXPECT_TRUE(grid->FocusCell(0, 27));
    EXPECT_EQ(grid->ReadFCurrent(), (TGridCoord{0, 27}));
    EXPECT_EQ(grid->GetLeftCol(), 1);
    // The rows scroll no further than needed. With fifteen whole rows showing, the top row becomes
    // 13, as 13 + 15 - 1 = 27.
    EXPECT_EQ(grid->GetTopRow() + grid->GetVisibleRowCount() - 1, 27);

    // Above the view: the row becomes the top row.
    EXPECT_TRUE(grid->FocusCell(0, 5));
    // Row 5 lies above the top row left by the previous move, so scrolling up stops as soon as it
    // is the first one showing.
    EXPECT_EQ(grid->GetTopRow(), 5);

    // A fixed row: the rows go back to the first scrolling one and the
    // column shows.
    grid->Options |= pgoSelectFixedRows;
    EXPECT_TRUE(grid->FocusCell(9, 0));
    EXPECT_EQ(grid->ReadFCurrent(), (TGridCoord{9, 0}));
    EXPECT_EQ(grid->GetTopRow(), 1);
    // Column 9 ends as the last wholly visible one. With five whole columns that makes the left
    // column 5, while the fixed row itself needs no scrolling.
    EXPECT_EQ(grid->GetLeftCol() + grid->VisibleColCount() - 1, 9);
}

// Under row select the column asked for does not count: the current cell goes to the first
// selectable column and the horizontal scroll position stays. The application must hear of one
// scroll at most, whatever the move does inside.
TEST_F(GridFocus, RowSelectKeepsTheLeftColumnAndReportsAScrollOnce) {
    struct Case {
        const char* name;
        bool headers;
        bool fixedColsSelectable;
        int currentCol;
    };
    // The current column expected is 1 where column 0 is fixed and closed, 0 where fixed columns
    // may be selected, and 1 again under headings, which close column 0 in spite of the option.
    const Case cases[] = {
        {"plain", false, false, 1},
        {"fixed columns selectable", false, true, 0},
        {"fixed columns selectable under headings", true, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenGrid* grid = Show();
        grid->SetSpreadsheetHeaders(c.headers);
        if (c.fixedColsSelectable) {
            grid->Options |= pgoSelectFixedCols;
        }
        SetRowSelect(grid);
        // Scrolled before the counter is installed, so this change is not among the reports
        // counted.
        grid->SetLeftCol(3);
        int reports = 0;
        grid->OnTopLeftChanged = [&](TObject*) { ++reports; };

        EXPECT_TRUE(grid->FocusCell(2, 5));
        EXPECT_EQ(grid->ReadFCurrent(), (TGridCoord{c.currentCol, 5}));
        EXPECT_EQ(grid->GetLeftCol(), 3);
        // Row 5 is already in view and the left column is kept, so there is nothing to report,
        // even though column 2 lies left of the view.
        EXPECT_EQ(reports, 0);
        // The last column belongs to the selection although column 2 was asked for: the row is
        // selected as a whole.
        EXPECT_EQ(zrtest::SelectedPositions(grid).count({9, 5}), 1u);

        EXPECT_TRUE(grid->FocusCell(2, 25));
        EXPECT_EQ(grid->ReadFCurrent(), (TGridCoord{c.currentCol, 25}));
        EXPECT_EQ(grid->GetLeftCol(), 3);
        EXPECT_GT(grid->GetTopRow(), 1);
        // Row 25 is below the view, so the rows do scroll, and the application is told exactly
        // once.
        EXPECT_EQ(reports, 1);
        // The application's handler must still be in place when the move is over.
        EXPECT_TRUE(grid->OnTopLeftChanged != nullptr);
    }
}

// A grid whose top-left report fails while armed.
class FailingScrollGrid : public OpenGrid {
public:
    using OpenGrid::OpenGrid;
    // Off at first, so that scrolling done as preparation goes through; the test switches it on
    // just before the move that is to fail.
    bool armed = false;

protected:
    // The inherited method runs first, so the usual report is made and the failure strikes
    // afterwards, with the new view already set.
    void TopLeftChanged() override {
        OpenGrid::TopLeftChanged();
        if (armed) {
            throw EInvalidGridOperation("scroll failed");
        }
    }
};

// A failure while scrolling must reach the caller, yet leave no trace: the update lock is back at
// zero and the application's scroll handler is installed and working.
TEST_F(GridFocus, AMoveThatFailsGivesTheLockAndTheHandlerBack) {
    struct Case {
        const char* name;
        bool rowSelect;
        int leftCol;
    };
    // The two cases scroll for different reasons. In the first the left column 4 is given. In the
    // second -1 gives none, and row select has the grid scrolled to column 3 beforehand.
    const Case cases[] = {
        {"a view given", false, 4},
        {"row select scrolling back", true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* grid = Hidden<FailingScrollGrid>(10, 30);
        if (c.rowSelect) {
            SetRowSelect(grid);
            grid->SetLeftCol(3);
        }
        int reports = 0;
        grid->OnTopLeftChanged = [&](TObject*) { ++reports; };
        grid->armed = true;
        EXPECT_THROW(grid->DoFocusCell(2, 25, c.leftCol, -1, true, true), EInvalidGridOperation);
        EXPECT_EQ(grid->GetUpdateLockCount(), 0);
        ASSERT_TRUE(grid->OnTopLeftChanged != nullptr);
        grid->armed = false;
        // The failed move may have made reports of its own, so the check below counts from here
        // and not from zero.
        const int before = reports;
        // A plain scroll after the failure gives one report, which shows that the handler is
        // connected again and nothing still holds reports back.
        grid->SetTopRow(2);
        EXPECT_EQ(reports, before + 1);
    }
}

// Focused answers for one particular grid. The second grid on the same form shows that it is not
// enough for some grid to have the focus.
TEST_F(GridFocus, FocusedIsTheGridWindowHavingTheFocus) {
    OpenGrid* grid = Show();
    auto* other = new TZuroRova(shown_->form.get());
    other->SetParent(shown_->form.get());
    other->SetBounds(0, 310, 100, 20);
    LayerTest::Pump();
    grid->SetFocus();
    LayerTest::Pump();
    EXPECT_TRUE(grid->Focused());
    other->SetFocus();
    LayerTest::Pump();
    EXPECT_FALSE(grid->Focused());
    // A grid that was never shown answers false instead of failing.
    EXPECT_FALSE(Hidden(3, 3)->Focused());
}

// ---------------------------------------------------------------------------
// The moves of the mouse and the keys

// Reaches the grid's timed-scroll step, which the base's timer calls.
struct TimedScrollStep : TZuroRova {
    // Naming the member through the derived class satisfies protected access. The pointer it
    // yields belongs to the class that declares the method, so it can be applied to a plain
    // TZuroRova without casting the object.
    static void Tick(TZuroRova* grid, TGridScrollDirection direction) {
        (grid->*&TimedScrollStep::TimedScroll)(direction);
    }
};

// Runs MoveAnchor and MoveCurrent from a grid focused at (2, 2) and compares current cell, anchor,
// selection and view. MoveAnchor drags the far corner of the selection while the current cell
// stays; MoveCurrent moves the current cell and takes the anchor along on request.
TEST_F(GridFocus, Anchor) {
    struct Case {
        const char* name;
        std::function<void(OpenGrid*)> setup;
        // After the column and row, MoveCurrent takes three flags: whether the anchor moves too,
        // whether the cell is scrolled into view, and whether the selection is replaced instead of
        // added to. The cases switch them off one at a time.
        std::function<void(OpenGrid*)> move;
        TGridCoord current;
        TGridCoord anchor;
        // Left, top, right and bottom. Being a bound, it can be larger than the selection: adding
        // (5, 7) to (2, 2) gives {2, 2, 5, 7} though just two cells were named.
        TGridRect selection; // the selection's bounding rectangle
        int leftCol;
        int topRow;
    };
    const auto none = [](OpenGrid*) {};
    const auto noRange = [](OpenGrid* g) { g->Options &= ~pgoRangeSelect; };
    const auto rowSelect = [](OpenGrid* g) { SetRowSelect(g); };
    const Case cases[] = {
        {"MoveAnchor extends the selection and keeps the current cell",
         none,
         [](OpenGrid* g) {
             g->MoveAnchor({4, 5});
         },
         {2, 2},
         {4, 5},
         {2, 2, 4, 5},
         1,
         1},
        {"MoveAnchor behind the current cell",
         none,
         [](OpenGrid* g) {
             // The anchor may lie before the current cell; the rectangle is still given with the
             // smaller column and row first.
             g->MoveAnchor({1, 1});
         },
         {2, 2},
         {1, 1},
         {1, 1, 2, 2},
         1,
         1},
        {"MoveAnchor without pgoRangeSelect moves the current cell",
         noRange,
         [](OpenGrid* g) {
             // Without range select there is nothing to extend, so the current cell goes along and
             // the selection shrinks to that one cell.
             g->MoveAnchor({4, 5});
         },
         {4, 5},
         {4, 5},
         {4, 5, 4, 5},
         1,
         1},
        {"MoveAnchor below the view scrolls it into view",
         none,
         [](OpenGrid* g) {
             // Fifteen whole rows show, so row 25 becomes the last of them when the top row is 25
             // - 14 = 11.
             g->MoveAnchor({2, 25});
         },
         {2, 2},
         {2, 25},
         {2, 2, 2, 25},
         1,
         25 - 14},
        {"MoveAnchor to a fixed column scrolls back to the first column",
         [](OpenGrid* g) { g->SetLeftCol(3); },
         [](OpenGrid* g) {
             // Column 0 is fixed and cannot be scrolled to; the view goes back to the first
             // scrolling column, 1, so that the selected stretch from column 0 to column 2 shows
             // unbroken.
             g->MoveAnchor({0, 5});
         },
         {2, 2},
         {0, 5},
         {0, 2, 2, 5},
         1,
         1},
        {"MoveAnchor under row select takes the whole row",
         rowSelect,
         [](OpenGrid* g) {
             // The column given, 3, is replaced by the last one, 9, so the rectangle covers full
             // rows 2 to 6. The current cell stands in column 1 because row select was already on
             // when it was focused.
             g->MoveAnchor({3, 6});
         },
         {1, 2},
         {9, 6},
         {1, 2, 9, 6},
         1,
         1},
        {"a refused range leaves everything",
         [](OpenGrid* g) {
             g->OnSelectRange = [](TComponent*, int, int, bool& can) { can = false; };
         },
         [](OpenGrid* g) {
             g->MoveAnchor({4, 5});
         },
         {2, 2},
         {2, 2},
         {2, 2, 2, 2},
         1,
         1},
        {"MoveCurrent moves both and replaces the selection",
         none,
         [](OpenGrid* g) { g->MoveCurrent(5, 7, true, true, true); },
         {5, 7},
         {5, 7},
         {5, 7, 5, 7},
         1,
         1},
        {"MoveCurrent without the anchor keeps it",
         none,
         [](OpenGrid* g) { g->MoveCurrent(5, 7, false, true, true); },
         {5, 7},
         {2, 2},
         {5, 7, 5, 7},
         1,
         1},
        {"MoveCurrent adding to the selection",
         none,
         [](OpenGrid* g) { g->MoveCurrent(5, 7, true, true, false); },
         {5, 7},
         {5, 7},
         {2, 2, 5, 7},
         1,
         1},
        {"MoveCurrent below the view scrolls when shown",
         none,
         [](OpenGrid* g) { g->MoveCurrent(8, 25, true, true, true); },
         {8, 25},
         {8, 25},
         {8, 25, 8, 25},
         8 - 5 + 1,
         25 - 14},
        {"MoveCurrent not shown leaves the view",
         none,
         [](OpenGrid* g) { g->MoveCurrent(8, 25, true, false, true); },
         {8, 25},
         {8, 25},
         {8, 25, 8, 25},
         1,
         1},
        {"MoveCurrent under row select keeps the left column",
         rowSelect,
         [](OpenGrid* g) {
             // Column 1 lies left of this view, yet under row select the left column stays 3 and
             // just the rows scroll, to top row 11.
             g->SetLeftCol(3);
             g->MoveCurrent(1, 25, true, true, true);
         },
         {1, 25},
         {9, 25},
         {1, 25, 9, 25},
         3,
         25 - 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenGrid* grid = Show();
        // 5 scrolled columns and 15 scrolled rows show wholly.
        ASSERT_EQ(grid->VisibleColCount(), 5);
        // The expected views are worked out from these two counts, for example 8 - 5 + 1 = 4 as
        // the left column that makes column 8 the last whole one. With other counts the table
        // would no longer hold.
        ASSERT_EQ(grid->GetVisibleRowCount(), 15);
        // Setup runs before the focusing move, so options such as row select already shape the
        // starting position. The handler that refuses ranges does not disturb that move, because a
        // shown move does not ask OnSelectRange.
        c.setup(grid);
        ASSERT_TRUE(grid->FocusCell(2, 2));
        c.move(grid);
        EXPECT_EQ(grid->ReadFCurrent(), c.current);
        EXPECT_EQ(grid->ReadFAnchor(), c.anchor);
        EXPECT_EQ(grid->GetCellSelection()->GetRect(), c.selection);
        EXPECT_EQ(grid->GetLeftCol(), c.leftCol);
        EXPECT_EQ(grid->GetTopRow(), c.topRow);
        EXPECT_EQ(grid->GetUpdateLockCount(), 0);
    }
}

TEST_F(GridFocus, AnchorMovesRepaintWhatChangedOrAllAfterAScroll) {
    OpenGrid* grid = Show();
    ASSERT_TRUE(grid->FocusCell(2, 2));
    // Within the view: the cells that joined the selection, not the grid.
    shown_->Settle();
    grid->MoveAnchor({3, 3});
    HRGN joined = shown_->Boxes({{3, 2}, {2, 3}, {3, 3}}, 0);
    HRGN update = shown_->Update();
    // CombineRgn needs an existing region to write its result to, so an empty one is made first.
    HRGN missed = CreateRectRgn(0, 0, 0, 0);
    // The joined cells minus the update region leave nothing, so all three will be repainted. The
    // update region itself may be larger.
    EXPECT_EQ(CombineRgn(missed, joined, update, RGN_DIFF), NULLREGION);
    HRGN client = shown_->Client();
    // The upper bound: a move within the view must not repaint the whole client area.
    EXPECT_FALSE(EqualRgn(update, client));
    DeleteObject(joined);
    DeleteObject(update);
    DeleteObject(missed);
    // Scrolled: the whole grid.
    shown_->Settle();
    grid->MoveAnchor({3, 25});
    EXPECT_TRUE(zrtest::UpdateIs(*shown_, client));
}

TEST_F(GridFocus, TimedScrollWaitsHalfASecondFromTheMouseStamp) {
    OpenGrid* grid = Show();
    ASSERT_TRUE(grid->FocusCell(2, 2));
    // Starts the waiting time that the ticks below are measured against.
    grid->StampMouseTime();
    // Two ticks of the scroll timer within the half second move nothing.
    LayerTest::Advance(60);
    TimedScrollStep::Tick(grid, TGridScrollDirection{sdDown});
    LayerTest::Advance(60);
    // 120 milliseconds have passed since the stamp, still too few, so the direction asked makes no
    // difference.
    TimedScrollStep::Tick(grid, TGridScrollDirection{sdDown, sdRight});
    EXPECT_EQ(grid->ReadFAnchor(), (TGridCoord{2, 2}));
    EXPECT_EQ(grid->ReadFCurrent(), (TGridCoord{2, 2}));
    // After it the anchor moves a line each way asked.
    LayerTest::Advance(400);
    // 60 + 60 + 400 = 520 milliseconds since the stamp, just over the half second, so this tick is
    // the first to act.
    TimedScrollStep::Tick(grid, TGridScrollDirection{sdDown, sdRight});
    EXPECT_EQ(grid->ReadFAnchor(), (TGridCoord{3, 3}));
    EXPECT_EQ(grid->ReadFCurrent(), (TGridCoord{2, 2}));
    EXPECT_EQ(grid->GetCellSelection()->GetRect(), (TGridRect{2, 2, 3, 3}));
    // Never past the fixed lines or the last line.
    grid->MoveAnchor({1, 1});
    // One step up and left from (1, 1) would be (0, 0), inside the fixed lines, so the anchor
    // stays.
    TimedScrollStep::Tick(grid, TGridScrollDirection{sdUp, sdLeft});
    EXPECT_EQ(grid->ReadFAnchor(), (TGridCoord{1, 1}));
    grid->MoveAnchor({9, 29});
    TimedScrollStep::Tick(grid, TGridScrollDirection{sdDown, sdRight});
    EXPECT_EQ(grid->ReadFAnchor(), (TGridCoord{9, 29}));
}

// ---------------------------------------------------------------------------
// Leaving the grid

TEST_F(GridFocus, Exit) {
    // One long story on a single form: an edit that may not be stored blocks first the closing and
    // then the change of focus, until the handler allows it. The counts of asked and exits_ carry
    // over from step to step.
    OpenGrid* grid = ShowWithEdit();
    TCustomForm* form = shown_->form.get();
    const HWND top = form->GetHandle();
    // Sends real pointer input to the top window, so hit testing and the change of focus take
    // their usual course instead of being called directly.
    const auto click = [&](POINT at) {
        LayerTest::QtMouse(top, RawMouseKind::Move, at);
        LayerTest::QtMouse(top, RawMouseKind::Press, at, 1);
        LayerTest::QtMouse(top, RawMouseKind::Release, at, 1);
        LayerTest::Pump();
    };
    // A press on the form's frame, which tells the focused control first.
    const auto pressFrame = [&] {
        SendMessageA(top, WM_NCLBUTTONDOWN, static_cast<WPARAM>(HTNOWHERE), MAKELPARAM(1, 1));
        LayerTest::Pump();
    };
    const POINT onEdit{50, 320};
    // Captured by reference in the handler below; setting it to true later is what lets the edit
    // be stored.
    bool allow = false;
    grid->OnCellChanged = [&](TComponent*, int, int, const WideString&, WideString&,
                              bool& allowExit) { allowExit = allow; };
    ASSERT_TRUE(grid->FocusCell(2, 2));
    // VK_F1 + 1 is F2, the key that opens the in-place editor on the current cell.
    LayerTest::QtKey(top, true, VK_F1 + 1);
    LayerTest::QtKey(top, false, VK_F1 + 1);
    LayerTest::Pump();
    zrtest::TypeText(top, "ab");
    ASSERT_TRUE(grid->EditorMode());
    TZuroRovaInplaceEdit* editor = grid->GetInplaceEditor();
    ASSERT_TRUE(editor->Focused());

    // Closing the form is refused while the edit cannot be stored, without
    // asking the form's handler; two presses on the frame hook its close
    // query once.
    int asked = 0;
    form->OnCloseQuery = [&](TObject*, bool&) { ++asked; };
    pressFrame();
    pressFrame();
    LayerTest::QtClose(top);
    LayerTest::Pump();
    EXPECT_TRUE(form->GetVisible());
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(grid->EditorMode());
    // The hook is gone: the form's handler answers the next query.
    bool canClose = true;
    ASSERT_TRUE(form->OnCloseQuery != nullptr);
    // Called directly, as the form would do it. With the grid's hook still in place the count
    // would not rise, since the edit is still open and cannot be stored.
    form->OnCloseQuery(form, canClose);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(canClose);

    // A click on the edit gives the focus back to the grid, the editor
    // staying open, and typing goes on in it.
    click(onEdit);
    EXPECT_FALSE(edit_->Focused());
    EXPECT_TRUE(grid->Focused());
    EXPECT_EQ(form->GetActiveControl(), grid);
    EXPECT_TRUE(grid->EditorMode());
    // An exit that was refused is not reported to the application.
    EXPECT_EQ(exits_, 0);
    zrtest::TypeText(top, "c");
    EXPECT_EQ(zrtest::Utf8(editor->GetText()), "abc");
    // The typed text lives in the editor alone; the cell stays empty until the edit is accepted.
    EXPECT_EQ(zrtest::Utf8(grid->ReadCell(2, 2)->GetPlainText()), "");

    // With the focus on the grid after the refused exit, a press on the
    // frame still guards the open edit: the form stays and keeps it.
    pressFrame();
    LayerTest::QtClose(top);
    LayerTest::Pump();
    EXPECT_TRUE(form->GetVisible());
    // The one question counted is the direct call above; the refused close added none.
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(grid->EditorMode());
    EXPECT_EQ(zrtest::Utf8(editor->GetText()), "abc");

    // Once the edit can be stored, the focus leaves and the form closes.
    allow = true;
    click(onEdit);
    EXPECT_TRUE(edit_->Focused());
    EXPECT_FALSE(grid->EditorMode());
    EXPECT_EQ(zrtest::Utf8(grid->ReadCell(2, 2)->GetPlainText()), "abc");
    // Two clicks tried to leave the grid, but only the one that succeeded counts as an exit.
    EXPECT_EQ(exits_, 1);
    // No edit is open any more, so this press leaves nothing to guard and the close query reaches
    // the form's own handler.
    pressFrame();
    LayerTest::QtClose(top);
    LayerTest::Pump();
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(form->GetVisible());
}

TEST_F(GridFocus, AGridGoingFirstGivesTheFormItsCloseQueryBack) {
    OpenGrid* grid = ShowWithEdit();
    TCustomForm* form = shown_->form.get();
    int asked = 0;
    form->OnCloseQuery = [&](TObject*, bool&) { ++asked; };
    grid->DoCancelMode();
    // The grid goes before its form. It leaves its owner's list as it is destroyed, so the form
    // does not free it a second time.
    delete grid;
    bool canClose = true;
    // A handler still bound to the deleted grid would be called on freed memory here; the count
    // shows that the form's own handler answers.
    form->OnCloseQuery(form, canClose);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(canClose);
}

// ---------------------------------------------------------------------------
// Loaded

TEST_F(GridFocus, LoadedOffersTheCurrentCellAndWalksOnWhenRefused) {
    struct Case {
        const char* name;
        // Which of the two events Loaded is to raise. An event left out is not raised even though
        // its handler is installed.
        uint8_t events;
        TGridCoord streamed;
        Cells refused;
        TGridCoord current;
        int clicks;
        int asks; // SelectCell questions
    };
    const uint8_t both = TZuroRova::leOnSelectCell | TZuroRova::leOnClick;
    // The 20 positions of a grid of five columns and four rows, the fixed ones included.
    const Cells everything = [] {
        Cells all;
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 5; ++c) {
                all.insert({c, r});
            }
        }
        return all;
    }();
    // The walk goes right, then to the first data column of the next row, and ends at the last
    // cell without wrapping. With everything refused from (2, 2) it asks about three cells in row
    // 2 and four in row 3, seven in total, and the streamed cell stays current. The click comes
    // once, whether or not a cell was accepted.
    const Case cases[] = {
        {"no events", 0, {2, 1}, {}, {2, 1}, 0, 0},
        {"the click alone", TZuroRova::leOnClick, {2, 1}, {{2, 1}}, {2, 1}, 1, 0},
        {"the current cell accepted", both, {2, 1}, {}, {2, 1}, 1, 1},
        {"the next two refused", both, {2, 1}, {{2, 1}, {3, 1}}, {4, 1}, 1, 3},
        {"on to the next row", both, {3, 1}, {{3, 1}, {4, 1}}, {1, 2}, 1, 3},
        {"nothing accepted", both, {2, 2}, everything, {2, 2}, 1, 7},
        {"refused at the last cell", both, {4, 3}, {{4, 3}}, {4, 3}, 1, 1},
        {"without the click", TZuroRova::leOnSelectCell, {2, 1}, {{2, 1}}, {3, 1}, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenGrid* grid = Hidden(5, 4);
        // Imitates streaming: the position is written straight to the fields while the grid counts
        // as loading, so no move is made and no event is raised for it.
        grid->ComponentState << csLoading;
        grid->LoadedEvents = c.events;
        grid->WriteFCurrent(c.streamed);
        grid->WriteFAnchor(c.streamed);
        grid->ComponentState >> csLoading;
        int clicks = 0;
        int asks = 0;
        grid->OnClick = [&](TObject*) { ++clicks; };
        grid->OnSelectCell = [&](TComponent*, int col, int row, bool& can) {
            ++asks;
            can = c.refused.count({col, row}) == 0;
        };
        grid->Loaded();
        EXPECT_EQ(grid->ReadFCurrent(), c.current);
        EXPECT_EQ(clicks, c.clicks);
        EXPECT_EQ(asks, c.asks);
        // When the walk has moved on, the cell it found must be the whole selection.
        if (c.current.X != c.streamed.X || c.current.Y != c.streamed.Y) {
            EXPECT_EQ(zrtest::SelectedPositions(grid), (Cells{{c.current.X, c.current.Y}}));
        }
    }
}

// ---------------------------------------------------------------------------
// Disabling the current cell

class CellSwitches : public GridFocus {};

// Disabling the current cell passes the focus to the next enabled cell, to the right, then down,
// then round to the start. If there is none, the grid is left without a current cell.
TEST_F(CellSwitches, Setters) {
    struct Case {
        const char* name;
        int cols, rows;
        std::function<void(OpenGrid*)> setup; // puts the current cell there
        TGridCoord cell;                      // the cell disabled
        TGridCoord current;                   // afterwards; (-1, -1) for none
    };
    // The returned function copies the four numbers, so it can run after this call is over. They
    // count the added lines: 2 and 1 make a cell three columns wide and two rows high.
    const auto mergeAt = [](int col, int row, int addCols, int addRows) {
        return [=](OpenGrid* g) {
            TZuroRovaCell* cell = g->GetCells(col, row);
            cell->SetAddCols(static_cast<uint16_t>(addCols));
            cell->SetAddRows(static_cast<uint16_t>(addRows));
        };
    };
    const Case cases[] = {
        {"a single cell hands on to its right",
         6,
         6,
         [](OpenGrid* g) { g->FocusCell(2, 2); },
         {2, 2},
         {3, 2}},
        {"the last column hands on to the next row",
         6,
         6,
         [](OpenGrid* g) { g->FocusCell(5, 2); },
         {5, 2},
         {1, 3}},
        {"the last cell hands on round to the start",
         6,
         6,
         [](OpenGrid* g) { g->FocusCell(5, 5); },
         {5, 5},
         {1, 1}},
        {"a disabled neighbour is passed over",
         6,
         6,
         [](OpenGrid* g) {
             // Disabled before the grid is focused, so the hand-over from (2, 2) has to step over
             // (3, 2) and lands on (4, 2).
             g->GetCells(3, 2)->SetEnabled(false);
             g->FocusCell(2, 2);
         },
         {2, 2},
         {4, 2}},
        {"a merged cell hands on past its span",
         6,
         6,
         [&](OpenGrid* g) {
             // The cell covers (1, 1) to (2, 2) and is current at (2, 2). The search continues
             // from that position, so it finds (3, 2) in the second row and not (3, 1).
             mergeAt(1, 1, 1, 1)(g);
             g->FocusCell(2, 2);
         },
         {1, 1},
         {3, 2}},
        {"a merged cell covering every selectable cell leaves none current",
         4,
         3,
         [&](OpenGrid* g) {
             // With one fixed line each way, columns 1 to 3 and rows 1 to 2 are selectable, and
             // the merged cell covers those six positions.
             mergeAt(1, 1, 2, 1)(g);
             g->FocusCell(2, 2);
         },
         {1, 1},
         {-1, -1}},
        {"the only enabled cell leaves none current",
         3,
         3,
         [](OpenGrid* g) {
             // Three of the four selectable cells are switched off, which leaves (1, 1), where a
             // new grid already has its current cell.
             g->GetCells(2, 1)->SetEnabled(false);
             g->GetCells(1, 2)->SetEnabled(false);
             g->GetCells(2, 2)->SetEnabled(false);
         },
         {1, 1},
         {-1, -1}},
        {"a cell that is not current moves nothing",
         6,
         6,
         [](OpenGrid* g) { g->FocusCell(2, 2); },
         {4, 4},
         {2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenGrid* grid = Hidden(c.cols, c.rows);
        c.setup(grid);
        TZuroRovaCell* cell = grid->GetCells(c.cell.X, c.cell.Y);
        cell->SetEnabled(false);
        EXPECT_FALSE(cell->GetEnabled());
        EXPECT_EQ(grid->ReadFCurrent(), c.current);
        // Having no current cell is written as (-1, -1). The anchor must match and the selection
        // must be empty, so that nothing points at a disabled cell.
        if (c.current.X < 0) {
            EXPECT_EQ(grid->ReadFAnchor(), (TGridCoord{-1, -1}));
            EXPECT_TRUE(grid->GetCellSelection()->IsEmpty());
        } else {
            EXPECT_TRUE(grid->IsCellSelected(c.current.X, c.current.Y));
        }
    }
}

TEST_F(CellSwitches, EnablingStoresOnlyAChangeAndLoadingMovesNothing) {
    OpenGrid* grid = Hidden(6, 6);
    TZuroRovaCell* cell = grid->GetCells(2, 2);
    // The cell is enabled already, so this stores nothing and the cell keeps following the
    // default.
    cell->SetEnabled(true);
    EXPECT_FALSE(cell->IsEnabledStored());
    grid->FocusCell(2, 2);
    grid->ComponentState << csLoading;
    // While loading, the position comes from the stream, so disabling the current cell must not
    // move it.
    cell->SetEnabled(false);
    grid->ComponentState >> csLoading;
    EXPECT_FALSE(cell->GetEnabled());
    EXPECT_EQ(grid->ReadFCurrent(), (TGridCoord{2, 2}));
    cell->SetEnabled(true);
    EXPECT_TRUE(cell->GetEnabled());
    // Enabling after a disabling is a real change, so the value stays stored although it equals
    // the one the cell started with.
    EXPECT_TRUE(cell->IsEnabledStored());

    // In the form designer an enabled merged cell becomes current at its
    // top-left when the current cell lies inside it.
    TZuroRovaCell* merged = grid->GetCells(3, 3);
    merged->SetAddCols(1);
    merged->SetAddRows(1);
    merged->SetEnabled(false);
    grid->ComponentState << csDesigning;
    // Inside the span (3, 3) to (4, 4) but not at its top-left; enabling the cell in the designer
    // is expected to bring the current cell to (3, 3).
    grid->WriteFCurrent(TGridCoord{4, 4});
    grid->WriteFAnchor(TGridCoord{4, 4});
    merged->SetEnabled(true);
    grid->ComponentState >> csDesigning;
    EXPECT_TRUE(merged->GetEnabled());
    EXPECT_EQ(grid->ReadFCurrent(), (TGridCoord{3, 3}));
}

} // namespace
