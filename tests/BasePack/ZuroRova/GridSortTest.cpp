// Sorting rows by a column, and finding and replacing text in the cells.

#include "ZuroRovaTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using zrtest::Utf8;
using zrtest::W;

// A headless grid of three columns, one fixed row and a few rows below it.
class GridSort : public zrtest::Checked<zrtest::GridTest> {
protected:
    // The fixed rows count towards the grid's row count, so Make(2, 1, 3) gives four rows with the
    // sortable ones at 1 to 3. The counter gives each grid of a test its own name. Both handlers
    // write to the fixture's one event list, so a test that makes several grids clears the list
    // between them.
    TZuroRova* Make(int cols, int fixedRows, int sortedRows) {
        const std::string name = "Sorted" + std::to_string(++made_);
        TZuroRova* grid = MakeGrid(name.c_str(), cols, fixedRows + sortedRows);
        grid->SetFixedRows(fixedRows);
        grid->OnStartSort = [this](TComponent*, bool&) { events.push_back("start"); };
        grid->OnEndSort = [this](TPersistent*) { events.push_back("end"); };
        return grid;
    }
    // GetCells yields a cell to write to even where the position held none, whereas ReadCell can
    // give null.
    static void Put(TZuroRova* grid, int col, int row, const Variant& value) {
        grid->GetCells(col, row)->SetValue(value);
    }
    // The plain texts of a column from a row on.
    static std::vector<std::string> Column(TZuroRova* grid, int col, int from) {
        std::vector<std::string> out;
        // The row count covers visible rows only, so a hidden row is missing from the result.
        // Starting at 1 leaves out a single heading row.
        for (int row = from; row < grid->GetRowCount(); ++row) {
            out.push_back(Utf8(grid->CellPlainText(col, row)));
        }
        return out;
    }
    // Filled by the start and end handlers in the order they fire; a refused sort shows by what is
    // missing here.
    std::vector<std::string> events;
    int made_ = 0;
};

// The keys go to column 0 and the tags t0, t1 and so on to column 1, numbered by starting
// position. The tags after the sort therefore show where each row came from, which tells equal
// keys apart: keys 2, 1, 2, 1 ascending must give t1, t3, t0, t2.
struct OrderCase {
    const char* name;
    std::vector<Variant> keys;
    bool descending;
    std::vector<std::string> keysAfter;
    std::vector<std::string> tagsAfter;
};

TEST_F(GridSort, Order) {
    const std::vector<OrderCase> cases = {
        {"ascending", {3, 1, 2}, false, {"1", "2", "3"}, {"t1", "t2", "t0"}},
        {"descending", {3, 1, 2}, true, {"3", "2", "1"}, {"t0", "t2", "t1"}},
        {"equal keys keep their order ascending",
         {2, 1, 2, 1},
         false,
         {"1", "1", "2", "2"},
         {"t1", "t3", "t0", "t2"}},
        {"equal keys keep their order descending",
         {2, 1, 2, 1},
         true,
         {"2", "2", "1", "1"},
         {"t0", "t2", "t1", "t3"}},
        {"an empty key sorts first", {2, Variant(), 1}, false, {"", "1", "2"}, {"t1", "t2", "t0"}},
        {"texts by their code units",
         {Variant(W("β")), Variant(W("α")), Variant(W("b"))},
         false,
         {"b", "α", "β"},
         {"t2", "t1", "t0"}},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        TZuroRova* grid = Make(2, 1, static_cast<int>(c.keys.size()));
        Put(grid, 0, 0, "heading");
        for (std::size_t i = 0; i < c.keys.size(); ++i) {
            const int row = static_cast<int>(i) + 1;
            // An empty key is left unwritten, so the sort meets a position to which no value was
            // ever given.
            if (!c.keys[i].IsEmpty()) {
                Put(grid, 0, row, c.keys[i]);
            }
            Put(grid, 1, row, AnsiString(("t" + std::to_string(i)).c_str()));
        }
        grid->SetSortColumn(0);
        // Descending order is not the ascending result reversed: keys 2, 1, 2, 1 give t0, t2, t1,
        // t3, where a plain reversal would give t2, t0, t3, t1.
        grid->SetSortDescending(c.descending);
        EXPECT_TRUE(grid->Sort());
        EXPECT_EQ(Column(grid, 0, 1), c.keysAfter);
        EXPECT_EQ(Column(grid, 1, 1), c.tagsAfter);
        // The heading is in the sort column too, so it would take part in the sort if the fixed
        // row were not left out.
        EXPECT_EQ(Utf8(grid->CellPlainText(0, 0)), "heading");
        EXPECT_EQ(events, (std::vector<std::string>{"start", "end"}));
    }
}

// Blocks of rows headed by a merged cell move whole; heights, row objects,
// the current cell and the selection move with their rows; the fixed rows
// stay.
TEST_F(GridSort, OrderMovesBlocksWithTheirRows) {
    // Seven rows in all: 0 and 1 are fixed, 2 to 6 are sorted.
    TZuroRova* grid = Make(3, 2, 5);
    grid->Options |= pgoMultiSelect;
    Put(grid, 1, 0, "h0");
    Put(grid, 1, 1, "h1");
    grid->SetRowHeights(1, 31);
    grid->GetRows(1)->CustomData = Variant(100);
    // Indexed by row minus 2. The 0 for row 3 is only a placeholder and is never written, because
    // the merged key above covers that position.
    const int keys[] = {5, 0, 1, 3, 2}; // row 3 belongs to the block of row 2
    for (int row = 2; row < 7; ++row) {
        if (row != 3) {
            Put(grid, 0, row, keys[row - 2]);
        }
        Put(grid, 1, row, AnsiString(("r" + std::to_string(row)).c_str()));
    }
    // The key 5 now spans rows 2 and 3, so the blocks are 2-3 with key 5, row 4 with 1, row 5 with
    // 3 and row 6 with 2. Sorted, old row 4 goes to 2, 6 to 3, 5 to 4, and the pair 2-3 to 5-6.
    // The expectations below follow from this mapping.
    grid->GetCells(0, 2)->SetAddRows(1);
    grid->SetRowHeights(5, 40);
    grid->GetRows(6)->CustomData = Variant(66);
    // Two selected cells, the current one in row 6.
    ASSERT_TRUE(grid->FocusCell(1, 5));
    ASSERT_TRUE(grid->SetSelectionEx(2, 6, 2, 6));
    grid->SetSortColumn(0);

    ASSERT_TRUE(grid->Sort());
    EXPECT_EQ(Column(grid, 1, 0),
              (std::vector<std::string>{"h0", "h1", "r4", "r6", "r5", "r2", "r3"}));
    EXPECT_EQ(grid->ReadCell(0, 5)->AddRows, 1);
    // A position covered by a merge reads as the merged cell itself, so equal pointers prove that
    // the span came along whole.
    EXPECT_EQ(grid->ReadCell(0, 6), grid->ReadCell(0, 5));
    EXPECT_EQ(grid->GetRowHeights(4), 40);
    // Old row 2 is now here with its default height; the 40 set on this index has left with its
    // own row.
    EXPECT_EQ(grid->GetRowHeights(5), grid->GetDefaultRowHeight());
    EXPECT_EQ(grid->GetRowHeights(1), 31);
    EXPECT_EQ(grid->ReadRow(1)->CustomData.AsInt(), 100);
    EXPECT_EQ(grid->ReadRow(3)->CustomData.AsInt(), 66);
    EXPECT_EQ(grid->GetCol(), 2);
    EXPECT_EQ(grid->GetRow(), 3);
    EXPECT_EQ(zrtest::SelectedPositions(grid), (zrtest::Cells{{1, 4}, {2, 3}}));
}

// Hidden rows move with their blocks and keep their heights; the visible
// rows take their heights along.
TEST_F(GridSort, OrderCarriesHiddenRows) {
    // Keys fall from 4 to 1, so the sort reverses the four rows and the hidden one, key 3, goes
    // from absolute row 2 to 3.
    TZuroRova* grid = Make(2, 1, 4);
    const int keys[] = {4, 3, 2, 1};
    for (int row = 1; row < 5; ++row) {
        Put(grid, 0, row, keys[row - 1]);
        Put(grid, 1, row, AnsiString(("r" + std::to_string(row)).c_str()));
    }
    grid->SetRowHeights(1, 50);
    grid->HideRow(2); // absolute row 2, key 3
    grid->SetSortColumn(0);
    ASSERT_TRUE(grid->Sort());
    // Visible after the sort: keys 1, 2, 4; the hidden key 3 lies between.
    EXPECT_EQ(Column(grid, 0, 1), (std::vector<std::string>{"1", "2", "4"}));
    // Visible index 3 is absolute row 4 while key 3 is hidden. It holds key 4, the row that was
    // given the height 50.
    EXPECT_EQ(grid->GetRowHeights(3), 50);
    // The argument picks among the hidden rows, and the result is the index at which the row
    // appears.
    EXPECT_EQ(grid->ShowHiddenRow(0), 3);
    EXPECT_EQ(Column(grid, 0, 1), (std::vector<std::string>{"1", "2", "3", "4"}));
}

TEST_F(GridSort, OrderShortensAMergeAcrossTheSortColumn) {
    TZuroRova* grid = Make(4, 1, 3);
    Put(grid, 2, 1, 3);
    Put(grid, 0, 2, "m");
    // The merge covers columns 0 to 2 of row 2 and so reaches into sort column 2. Sorting cuts it
    // back to columns 0 and 1, which is the AddCols of 1 checked below, instead of refusing.
    grid->GetCells(0, 2)->SetAddCols(2);
    Put(grid, 2, 3, 1);
    grid->SetSortColumn(2);
    ASSERT_TRUE(grid->Sort());
    // The merge gave way to an empty cell of the sort column, which sorts first.
    EXPECT_EQ(Column(grid, 2, 1), (std::vector<std::string>{"", "1", "3"}));
    EXPECT_EQ(Column(grid, 0, 1), (std::vector<std::string>{"m", "", ""}));
    EXPECT_EQ(grid->ReadCell(0, 1)->AddCols, 1);
    EXPECT_NE(grid->ReadCell(2, 1), grid->ReadCell(0, 1));
}

// addCols and addRows count the positions beyond the cell's own, so 0 and 1 make a cell one column
// wide and two rows high.
struct RefusalCase {
    const char* name;
    int left, top, addCols, addRows;
    bool sorts;
};

// A merged cell outside the sort column must lie inside one block.
TEST_F(GridSort, OrderRefusesToPartAMerge) {
    const std::vector<RefusalCase> cases = {
        {"spanning two blocks", 1, 1, 0, 1, false},
        {"reaching from the fixed rows", 1, 0, 0, 1, false},
        {"inside the block of a merged key", 1, 3, 0, 1, true},
        {"across columns in one row", 1, 1, 1, 0, true},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        TZuroRova* grid = Make(3, 1, 4);
        const int keys[] = {4, 3, 2, 1};
        for (int row = 1; row < 5; ++row) {
            // Row 4 gets no key of its own: the key cell of row 3 is stretched over it below,
            // leaving the blocks 1, 2 and 3-4.
            if (row != 4) {
                Put(grid, 0, row, keys[row - 1]);
            }
        }
        grid->GetCells(0, 3)->SetAddRows(1);
        Put(grid, c.left, c.top, "merged");
        // The pointer is used again after the sort, so the test relies on the cell object
        // surviving the move, not just its value.
        TZuroRovaCell* merged = grid->GetCells(c.left, c.top);
        merged->SetAddCols(static_cast<uint16_t>(c.addCols));
        merged->SetAddRows(static_cast<uint16_t>(c.addRows));
        grid->SetSortColumn(0);
        const std::vector<std::string> before = Column(grid, 0, 0);
        EXPECT_EQ(grid->Sort(), c.sorts);
        if (c.sorts) {
            // The key 2 spans two rows.
            EXPECT_EQ(Column(grid, 0, 1), (std::vector<std::string>{"2", "2", "3", "4"}));
            EXPECT_EQ(merged->AddRows, c.addRows);
        } else {
            // The refusal comes before the start event, so a handler never hears of a sort that
            // cannot take place.
            EXPECT_TRUE(events.empty());
            EXPECT_EQ(Column(grid, 0, 0), before);
            EXPECT_EQ(grid->ReadCell(c.left, c.top), merged);
        }
    }
}

TEST_F(GridSort, OrderEndsUnderAContradictingHandler) {
    const int rows = 200;
    TZuroRova* grid = Make(1, 1, rows);
    for (int row = 1; row <= rows; ++row) {
        Put(grid, 0, row, row);
    }
    int calls = 0;
    grid->OnCompareCells = [&calls](TComponent*, TZuroRovaCell*, TZuroRovaCell*, int& result) {
        // Every cell claims to be greater than every other; some calls fail.
        result = 1;
        // The result is set before the throw. Sort has to absorb the exception and still return
        // true.
        if (++calls % 7 == 0) {
            throw std::runtime_error("handler failure");
        }
    };
    grid->SetSortColumn(0);
    ASSERT_TRUE(grid->Sort());
    // log2 of 200 is about 7.64; rounded up to 8 it allows 1600 calls. The bound shows that
    // contradictory answers cannot keep the sort running.
    EXPECT_LE(calls, rows * 8); // n log2 n for n = 200
    std::vector<int> seen;
    for (int row = 1; row <= rows; ++row) {
        seen.push_back(grid->ReadCell(0, row)->Value.AsInt());
    }
    // No particular order can be expected from such a handler. Sorting the values read back checks
    // only that 1 to 200 are each still there once, with no row lost or doubled.
    std::sort(seen.begin(), seen.end());
    for (int i = 0; i < rows; ++i) {
        EXPECT_EQ(seen[static_cast<std::size_t>(i)], i + 1);
    }
}

TEST_F(GridSort, OrderRewritesFormulasThatFollowTheirCells) {
    TZuroRova* grid = Make(3, 1, 3);
    Put(grid, 0, 1, 3);
    Put(grid, 0, 2, 1);
    Put(grid, 0, 3, 2);
    // Formula rows count from 1, so A2 is column 0, row 1, in the same row as this cell. Key 3
    // sorts last, both land in row 3, and the reference becomes A4.
    grid->GetCells(2, 1)->SetFormula(W("A2*10"));
    // This formula stays in the fixed row, yet its reference must follow the cell that moved.
    grid->GetCells(2, 0)->SetFormula(W("A2"));
    ASSERT_EQ(Utf8(grid->CellPlainText(2, 1)), "30");
    grid->SetSortColumn(0);
    ASSERT_TRUE(grid->Sort());
    EXPECT_EQ(Column(grid, 2, 0), (std::vector<std::string>{"3", "", "", "30"}));
    EXPECT_EQ(Utf8(grid->ReadCell(2, 3)->GetFormula()), "A4*10");
    EXPECT_EQ(Utf8(grid->ReadCell(2, 0)->GetFormula()), "A4");
}

TEST_F(GridSort, OrderNeedsRowsAndPermission) {
    TZuroRova* grid = Make(2, 1, 2);
    Put(grid, 0, 1, 2);
    Put(grid, 0, 2, 1);
    grid->SetSortColumn(0);
    // Replaces the handler set by Make. Refusing here must leave the rows as they were and fire no
    // end event.
    grid->OnStartSort = [this](TComponent*, bool& allow) {
        events.push_back("start");
        allow = false;
    };
    EXPECT_FALSE(grid->Sort());
    EXPECT_EQ(events, (std::vector<std::string>{"start"}));
    EXPECT_EQ(Column(grid, 0, 1), (std::vector<std::string>{"2", "1"}));

    TZuroRova* fixedOnly = Make(2, 1, 0);
    fixedOnly->SetRowCount(2);
    // With both rows fixed nothing is left to sort, so Sort returns false without even asking the
    // start handler.
    fixedOnly->SetFixedRows(2);
    events.clear();
    EXPECT_FALSE(fixedOnly->Sort());
    EXPECT_TRUE(events.empty());
}

TEST_F(GridSort, OrderSettings) {
    TZuroRova* grid = Make(2, 1, 2);
    grid->SetSortOnClick(true);
    EXPECT_TRUE(grid->GetSortOnDblClick());
    // While sorting on click is on, double click reads as on and cannot be turned off; click has
    // to be cleared first.
    grid->SetSortOnDblClick(false);
    EXPECT_TRUE(grid->GetSortOnDblClick());
    grid->SetSortOnClick(false);
    grid->SetSortOnDblClick(false);
    EXPECT_FALSE(grid->GetSortOnDblClick());
    // With two columns the valid indexes are 0 and 1. An index out of range throws, while a column
    // that is not sortable is ignored below and the old choice stays.
    EXPECT_THROW(grid->SetSortColumn(2), EInvalidGridOperation);
    grid->GetCols(1)->Sortable = false;
    grid->SetSortColumn(0);
    grid->SetSortColumn(1);
    EXPECT_EQ(grid->GetSortColumn(), 0);
}

// ---------------------------------------------------------------------------

class GridFind : public zrtest::Checked<zrtest::GridTest> {
protected:
    void SetUp() override {
        GridTest::SetUp();
        grid_ = MakeGrid("Found", 3, 4);
        grid_->GetCells(0, 0)->SetValue("cat");
        grid_->GetCells(1, 0)->SetValue("dog");
        grid_->GetCells(0, 1)->SetValue("a cat");
        grid_->GetCells(1, 1)->SetValue("concatenate");
        grid_->GetCells(0, 2)->SetValue("abab");
        grid_->GetCells(1, 2)->SetFormula(W("1+1"));
        grid_->GetCells(2, 3)->SetFormula(W("A3"));
        // Hooked up last, so that filling the grid does not count and the counter starts at 0 for
        // each test.
        grid_->OnCellValueSet = [this](TComponent*, TZuroRovaCell*) { ++valueEvents; };
    }
    std::pair<int, int> Current() const { return {grid_->GetCol(), grid_->GetRow()}; }
    std::string At(int col, int row) const { return Utf8(grid_->CellPlainText(col, row)); }
    int valueEvents = 0;
};

// In cols, -1 stands for all columns and other entries name single ones; 7 and -2 name none of the
// three, so nothing is found. Without frDown the search runs backward. A failed search leaves the
// current cell where it was, so there at equals from.
struct FindCase {
    const char* name;
    std::pair<int, int> from;
    const char* text;
    TFindOptions options;
    std::vector<int> cols;
    bool found;
    std::pair<int, int> at;
};

TEST_F(GridFind, FindReplace) {
    const std::vector<FindCase> cases = {
        {"the current cell is skipped", {0, 0}, "cat", {frDown}, {-1}, true, {0, 1}},
        {"a part of a word", {0, 1}, "cat", {frDown}, {-1}, true, {1, 1}},
        {"no wrap at the end", {1, 1}, "cat", {frDown}, {-1}, false, {1, 1}},
        {"whole word in a cat", {0, 0}, "cat", {frDown, frWholeWord}, {-1}, true, {0, 1}},
        {"whole word not in concatenate",
         {0, 1},
         "cat",
         {frDown, frWholeWord},
         {-1},
         false,
         {0, 1}},
        {"case ignored", {1, 0}, "CAT", {frDown}, {-1}, true, {0, 1}},
        {"case matched", {1, 0}, "CAT", {frDown, frMatchCase}, {-1}, false, {1, 0}},
        {"backward", {1, 1}, "cat", {}, {-1}, true, {0, 1}},
        {"one column", {0, 0}, "cat", {frDown}, {1}, true, {1, 1}},
        {"a formula's shown value", {0, 0}, "2", {frDown}, {-1}, true, {1, 2}},
        {"no column named", {0, 0}, "cat", {frDown}, {7, -2}, false, {0, 0}},
    };
    for (const FindCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A hit moves the current cell, so each case has to set its own starting point.
        ASSERT_TRUE(grid_->FocusCell(c.from.first, c.from.second));
        EXPECT_EQ(grid_->FindEx(W(c.text), c.options, c.cols), c.found);
        EXPECT_EQ(Current(), c.at);
    }
    EXPECT_EQ(At(0, 0), "cat");
}

TEST_F(GridFind, ReplaceActsOnTheCurrentCell) {
    ASSERT_TRUE(grid_->FocusCell(0, 2));
    // Unlike a plain find, replacing starts with the current cell itself. Case is ignored and both
    // matches in abab are replaced, giving xx.
    EXPECT_TRUE(grid_->FindAndReplace(W("AB"), W("x"), {frDown, frReplace}));
    EXPECT_EQ(Current(), std::make_pair(0, 2));
    EXPECT_EQ(At(0, 2), "xx");
    // The referring formula follows; no value event fires.
    EXPECT_EQ(At(2, 3), "xx");
    EXPECT_EQ(valueEvents, 0);

    // A formula cell is found but kept.
    ASSERT_TRUE(grid_->FocusCell(1, 2));
    // The search matches the shown 2, not the formula text 1+1. The result is false because
    // nothing was replaced, even though the cell matched.
    EXPECT_FALSE(grid_->FindAndReplace(W("2"), W("5"), {frDown, frReplace}));
    EXPECT_EQ(Current(), std::make_pair(1, 2));
    EXPECT_EQ(Utf8(grid_->ReadCell(1, 2)->GetFormula()), "1+1");
    EXPECT_EQ(At(1, 2), "2");

    // So is a read-only one.
    grid_->ReadCell(1, 0)->SetReadOnly(true);
    ASSERT_TRUE(grid_->FocusCell(1, 0));
    EXPECT_FALSE(grid_->FindAndReplace(W("dog"), W("cow"), {frDown, frReplace}));
    EXPECT_EQ(At(1, 0), "dog");
}

TEST_F(GridFind, ReplaceAllGoesOn) {
    ASSERT_TRUE(grid_->FocusCell(0, 0));
    EXPECT_TRUE(grid_->FindAndReplace(W("cat"), W("cow"), {frDown, frReplaceAll}));
    EXPECT_EQ(At(0, 0), "cow");
    EXPECT_EQ(At(0, 1), "a cow");
    EXPECT_EQ(At(1, 1), "concowenate");
    // The current cell ends on the last cell that was changed.
    EXPECT_EQ(Current(), std::make_pair(1, 1));
    // A number stays a number.
    grid_->GetCells(2, 0)->SetValue(12);
    ASSERT_TRUE(grid_->FocusCell(2, 0));
    EXPECT_TRUE(grid_->FindAndReplace(W("1"), W("3"), {frDown, frReplace}));
    // The integer 12 becomes the text 32 and is turned back into a number, which comes out as a
    // double and not as an integer.
    EXPECT_EQ(grid_->ReadCell(2, 0)->Value.VType(), varDouble);
    EXPECT_EQ(At(2, 0), "32");
    EXPECT_FALSE(grid_->Find(WideString(), {frDown}));
}

} // namespace
