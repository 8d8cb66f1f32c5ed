/*
 * Checks the collections that hold a grid's rows and cells: how they number, find, insert, delete,
 * move and copy their items, and how spans, hidden rows and cell IDs follow. The tests work on the
 * inherited grid_, and some replace it with a fresh grid; the two helpers read grid_ at each call,
 * so they follow the replacement. A test fills the list through At, which creates cells, and
 * judges the result through Existing, which only looks. Positions are zero-based (column, row);
 * the ID1 operations act on columns and the ID2 operations on rows.
 */
#include "ZuroRovaTestSupport.h"

#include "platform/rtl/Sanitizer.h"

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using zrtest::GridTest;
using zrtest::Utf8;
using zrtest::W;

class CollectionsTest : public zrtest::Checked<GridTest> {
protected:
    // Creates the cell when the place is empty. Under a merged cell it answers the merged cell, so
    // the result's own position can differ from the arguments.
    TZuroRovaCell* At(int col, int row) { return grid_->GetAbsoluteCells(col, row); }
    // Null when the place has no cell of its own, even if another cell's span covers it; that
    // makes it fit for checking that a cell is gone.
    TZuroRovaCell* Existing(int col, int row) { return grid_->UsedCells->FindCell(col, row); }
};

TEST_F(CollectionsTest, NumberingWithHiddenRows) {
    TZuroRovaCollection& rows = *grid_->UsedRows;
    // With nothing hidden the two numberings agree, even before any row item has been made.
    EXPECT_EQ(rows.VisibleToAbsolute(4), 4);
    EXPECT_EQ(rows.AbsoluteToVisible(4), 4);
    EXPECT_EQ(rows.GetHiddenItems(0), nullptr);

    // Items 0 to 9 must exist for the look-ups below: they make 50 a number past the last item.
    for (int r = 0; r < 10; ++r) {
        grid_->GetAbsoluteRows(r);
    }
    grid_->HideRow(2); // absolute 2
    grid_->HideRow(4); // visible 4 is absolute 5 now
    EXPECT_EQ(grid_->GetRowCount(), 98);
    EXPECT_EQ(rows.HiddenCount, 2);
    // Absolute 2 and 5 are hidden, so the visible rows run 0, 1, 3, 4, 6: visible 2 is absolute 3
    // and visible 4 is absolute 6. A hidden row has no visible number and gives -1.
    EXPECT_EQ(rows.VisibleToAbsolute(2), 3);
    EXPECT_EQ(rows.VisibleToAbsolute(4), 6);
    EXPECT_EQ(rows.AbsoluteToVisible(5), -1);
    EXPECT_EQ(rows.AbsoluteToVisible(6), 4);
    // Hidden rows have a numbering of their own, in absolute order: absolute 2 is hidden item 0
    // and absolute 5 is hidden item 1.
    EXPECT_EQ(rows.AbsoluteToHidden(5), 1);
    ASSERT_NE(rows.GetHiddenItems(1), nullptr);
    EXPECT_EQ(rows.GetHiddenItems(1)->AbsoluteNumber, 5);

    // A failed search still sets index to the place where the item would belong: the end of the
    // list for 50, the front for -1.
    int index = 0;
    TZuroRovaCollectionItem* item = nullptr;
    EXPECT_FALSE(rows.FindItemID(50, index, item));
    EXPECT_EQ(index, rows.Count());
    EXPECT_FALSE(rows.FindItemID(-1, index, item));
    EXPECT_EQ(index, 0);

    // The argument counts among the hidden rows, so 0 means absolute row 2, not absolute row 0,
    // which was never hidden.
    grid_->ShowHiddenRow(0);
    EXPECT_EQ(rows.HiddenCount, 1);
    EXPECT_EQ(grid_->GetRowCount(), 99);
}

TEST_F(CollectionsTest, MovingARowRenumbersTheOthers) {
    TZuroRovaCollection& rows = *grid_->UsedRows;
    for (int r = 0; r <= 6; ++r) {
        grid_->GetAbsoluteRows(r)->Flags = static_cast<uint32_t>(r); // tag each item
    }
    // Item 2 goes to 5 and items 3 to 5 each step down by one. The tags travel with the items
    // while the numbers are dealt out afresh, so the tags read 0, 1, 3, 4, 5, 2, 6 against numbers
    // 0 to 6.
    rows.MoveID(2, 5);
    const int expectedTag[7] = {0, 1, 3, 4, 5, 2, 6};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(rows.Items(i)->AbsoluteNumber, i);
        EXPECT_EQ(static_cast<int>(rows.Items(i)->Flags), expectedTag[i]);
    }
}

TEST_F(CollectionsTest, DeletingAColumnNarrowsSpansAndMovesCells) {
    At(1, 0)->SetAddCols(3); // columns 1..4
    At(3, 2)->SetAddCols(2); // columns 3..5
    At(3, 5)->SetValue(Variant(1.0));
    At(7, 5)->SetValue(Variant(2.0));
    // Three outcomes meet here. The span 1..4 loses a column and becomes 1..3. The span 3..5
    // starts on the deleted column, yet its cell survives at column 3 covering 3..4. The plain
    // cell at (3, 5) goes, and the one in column 7 moves to 6.
    grid_->UsedCells->DeleteID1(3);
    EXPECT_EQ(Existing(1, 0)->AddCols, 2);
    EXPECT_EQ(Existing(3, 2)->AddCols, 1);
    EXPECT_EQ(Existing(3, 5), nullptr);
    ASSERT_NE(Existing(6, 5), nullptr);
    EXPECT_EQ(Existing(6, 5)->Value.AsDouble(), 2);
}

TEST_F(CollectionsTest, DeletingManyCellsOfAColumnLeavesColumnOrder) {
    for (int r = 0; r < 30; ++r) {
        At(2, r)->SetValue(Variant(r * 1.0));
        At(4, r)->SetValue(Variant(r * 1.0));
    }
    // The two columns are filled alternately. Removing 30 cells must leave exactly the other 30,
    // each renumbered from column 4 to 3.
    grid_->UsedCells->DeleteID1(2);
    EXPECT_EQ(grid_->UsedCells->Count(), 30);
    for (int i = 0; i < grid_->UsedCells->Count(); ++i) {
        EXPECT_EQ(grid_->UsedCells->Cell(i)->AbsoluteNumber, 3);
    }
}

TEST_F(CollectionsTest, SpansDestroyCoveredCellsAndTrackMergedCells) {
    At(0, 1)->SetValue(Variant(1.0));
    At(0, 2)->SetValue(Variant(2.0));
    TZuroRovaCell* top = At(0, 0);
    // Covers rows 0 to 2 of column 0, so the cells at rows 1 and 2 are destroyed, and reading a
    // covered place answers the cell that owns the span.
    top->SetAddRows(2);
    EXPECT_EQ(Existing(0, 1), nullptr);
    EXPECT_EQ(Existing(0, 2), nullptr);
    EXPECT_EQ(grid_->UsedCells->MergedCells.size(), 1u);
    EXPECT_EQ(grid_->ReadAbsoluteCell(0, 2), top);
    // MergedCells lists only cells that have a span, so going back to none must take the cell off
    // the list.
    top->SetAddRows(0);
    EXPECT_TRUE(grid_->UsedCells->MergedCells.empty());
    // Widening destroys only what the new columns cover, beside every row of
    // the span; what lies below or beyond stays.
    At(5, 4)->SetValue(Variant(3.0));
    At(5, 5)->SetValue(Variant(4.0));
    At(6, 4)->SetValue(Variant(5.0));
    TZuroRovaCell* left = At(4, 4);
    // Covers (5, 4) only. The cell at (5, 5) is one row below the span and (6, 4) one column
    // beyond it.
    left->SetAddCols(1);
    EXPECT_EQ(Existing(5, 4), nullptr);
    ASSERT_NE(Existing(5, 5), nullptr);
    ASSERT_NE(Existing(6, 4), nullptr);
    // The block is now columns 4..5 by rows 4..5, which takes in (5, 5). The cell keeps a single
    // entry in MergedCells although it spans both ways.
    left->SetAddRows(1);
    EXPECT_EQ(Existing(5, 5), nullptr);
    EXPECT_NE(Existing(6, 4), nullptr);
    EXPECT_EQ(grid_->UsedCells->MergedCells.size(), 1u);
    // A span reaching beyond the grid is refused.
    TZuroRovaCell* edge = At(20, 0);
    // Column 20 plus 6 is 26, one past the last column, 25. The whole request is refused rather
    // than cut down to 5.
    edge->SetAddCols(6);
    EXPECT_EQ(edge->AddCols, 0);
}

TEST_F(CollectionsTest, TruncatingAndInsertingColumns) {
    At(2, 0)->SetAddCols(5);
    At(6, 3)->SetValue(Variant(1.0));
    // The span 2..7 is cut to 2..3, leaving one added column, and the cell at column 6 is removed.
    grid_->UsedCells->DeleteID1Up(4);
    EXPECT_EQ(Existing(2, 0)->AddCols, 1);
    // MaxCol is the highest column in which a cell itself sits; the end of a span, here column 3,
    // does not count.
    EXPECT_EQ(grid_->UsedCells->MaxCol, 2);
    // A span at its 16-bit limit is left as it is when a column is inserted.
    TZuroRovaCell* wide = At(0, 9);
    // SetSpanID1 accepts a span far beyond the grid's 26 columns, which SetAddCols refuses, so the
    // limit can be reached here.
    wide->SetSpanID1(65535);
    // Column 1 lies inside the wide span, which would otherwise grow by one. The cell at (2, 0)
    // still moves to column 3.
    grid_->UsedCells->InsertID1(1);
    EXPECT_EQ(wide->AddCols, 65535);
    EXPECT_EQ(Existing(3, 0)->AbsoluteNumber, 3);
}

// A moved column or row takes its cells along, the ones in between shift by
// one toward where it came from, and a span along the move is dropped.
TEST_F(CollectionsTest, MovingAColumnOrARowShiftsTheOnesBetween) {
    struct Case {
        const char* name;
        const char* grid;
        bool columns;
        int from;
        int to;
        int expected[5]; // the value found at positions 0..4 afterwards
    };
    // Position k starts with the value k. Moving 1 to 3 lifts out the 1, slides 2 and 3 down, and
    // puts the 1 back at position 3: 0, 2, 3, 1, 4. Moving 4 to 2 slides 2 and 3 up instead: 0, 1,
    // 4, 2, 3.
    const Case cases[] = {
        {"column forward", "MoveA", true, 1, 3, {0, 2, 3, 1, 4}},
        {"column backward", "MoveB", true, 3, 0, {3, 0, 1, 2, 4}},
        {"row forward", "MoveC", false, 0, 4, {1, 2, 3, 4, 0}},
        {"row backward", "MoveD", false, 4, 2, {0, 1, 4, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grid_ = MakeGrid(c.grid, 26, 100);
        for (int k = 0; k < 5; ++k)
            (c.columns ? At(k, 0) : At(0, k))->SetValue(Variant(k * 1.0));
        // Sits on the moved line but at position 8 across, clear of the numbered cells at position
        // 0, so its span covers none of them.
        TZuroRovaCell* merged = c.columns ? At(c.from, 8) : At(8, c.from);
        if (c.columns)
            merged->SetAddCols(1);
        else
            merged->SetAddRows(1);
        ASSERT_EQ(grid_->UsedCells->MergedCells.size(), 1u);
        // The last two arguments are the highest column and row of the 26 by 100 grid.
        if (c.columns)
            grid_->UsedCells->MoveID1(c.from, c.to, 25, 99);
        else
            grid_->UsedCells->MoveID2(c.from, c.to, 25, 99);
        for (int k = 0; k < 5; ++k) {
            TZuroRovaCell* cell = c.columns ? Existing(k, 0) : Existing(0, k);
            ASSERT_NE(cell, nullptr) << k;
            EXPECT_EQ(cell->Value.AsDouble(), c.expected[k]) << k;
        }
        // The pointer taken before the move is still used: the cell is renumbered in place, not
        // replaced by a new one.
        EXPECT_EQ(c.columns ? merged->AbsoluteNumber : merged->AbsoluteRow, c.to);
        EXPECT_FALSE(merged->GetMerged());
        EXPECT_TRUE(grid_->UsedCells->MergedCells.empty());
    }
}

// One scenario run along each axis, written in (line, across) positions: the
// cells, spans and highest positions end the same, transposed.
TEST_F(CollectionsTest, LineOperationsActAlikeOnColumnsAndRows) {
    for (const TZuroRovaAxis axis : {TZuroRovaAxis::Columns, TZuroRovaAxis::Rows}) {
        const bool columns = axis == TZuroRovaAxis::Columns;
        SCOPED_TRACE(columns ? "columns" : "rows");
        // A square grid gives both axes the same limits, so the same figures hold for both runs.
        grid_ = MakeGrid(columns ? "Columns" : "Rows", 26, 26);
        TZuroRovaDualCollection& cells = *grid_->UsedCells;
        // These lambdas swap the coordinates for the row run, so everything below can be written
        // once.
        auto at = [&](int line, int across) {
            return columns ? At(line, across) : At(across, line);
        };
        auto existing = [&](int line, int across) {
            return columns ? Existing(line, across) : Existing(across, line);
        };
        auto span = [&](const TZuroRovaCell* c) { return columns ? c->AddCols : c->AddRows; };
        auto max = [&] { return columns ? cells.MaxCol : cells.MaxRow; };
        auto maxAcross = [&] { return columns ? cells.MaxRow : cells.MaxCol; };

        TZuroRovaCell* wide = at(1, 0);
        TZuroRovaCell* narrow = at(2, 5);
        if (columns) {
            wide->SetAddCols(3);   // lines 1 to 4
            narrow->SetAddCols(2); // lines 2 to 4
        } else {
            wide->SetAddRows(3);
            narrow->SetAddRows(2);
        }
        at(3, 2)->SetValue(Variant(1.0));
        at(3, 7)->SetValue(Variant(3.0));
        at(6, 2)->SetValue(Variant(2.0));

        // The cells whose own position is on line 3, by their position across.
        int first = 0;
        int last = -1;
        cells.MakeList(axis, 3, 0, 10, first, last);
        ASSERT_EQ(last - first + 1, 2);
        EXPECT_EQ(cells.Cell(first)->Value.AsDouble(), 1);
        EXPECT_EQ(cells.Cell(last)->Value.AsDouble(), 3);
        cells.MakeList(axis, 3, 3, 10, first, last);
        EXPECT_EQ(last - first + 1, 1);
        // An empty result is marked by last being -1.
        cells.MakeList(axis, 3, 8, 10, first, last);
        EXPECT_EQ(last, -1);

        cells.DeleteLine(axis, 3);
        EXPECT_EQ(span(wide), 2);
        EXPECT_EQ(span(narrow), 1);
        EXPECT_EQ(existing(3, 2), nullptr);
        ASSERT_NE(existing(5, 2), nullptr);
        EXPECT_EQ(existing(5, 2)->Value.AsDouble(), 2);
        EXPECT_EQ(max(), 5);
        EXPECT_EQ(maxAcross(), 5); // the cell 7 across went with line 3

        cells.InsertLine(axis, 2);
        EXPECT_EQ(span(wide), 3); // it reached over line 2
        EXPECT_EQ(existing(3, 5), narrow);
        EXPECT_EQ(span(narrow), 1);
        ASSERT_NE(existing(6, 2), nullptr);
        EXPECT_EQ(max(), 6);

        cells.DeleteLinesFrom(axis, 3);
        EXPECT_EQ(span(wide), 1); // now ends before line 3
        EXPECT_EQ(cells.Count(), 1);
        EXPECT_EQ(max(), 1);
        EXPECT_EQ(maxAcross(), 0);
    }
}

TEST_F(CollectionsTest, RangesOfAColumn) {
    int first = 0;
    int last = 0;
    // With no cells at all, first is 0 and last is -1, so a loop from first to last runs zero
    // times.
    grid_->UsedCells->MakeListID1(3, 0, 10, first, last);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, -1);
    At(3, 2)->SetValue(Variant(1.0));
    At(3, 5)->SetValue(Variant(1.0));
    At(4, 1)->SetValue(Variant(1.0));
    grid_->UsedCells->MakeListID1(3, 0, 10, first, last);
    // Rows 2 and 5 of column 3 are neighbours in the list; the cell in column 4 stays out although
    // its row is within the range.
    EXPECT_EQ(last - first, 1);
    // A range whose end is below its start is empty, even though a cell exists at row 5.
    grid_->UsedCells->MakeListID1(3, 5, 4, first, last);
    EXPECT_EQ(last, -1);
}

TEST_F(CollectionsTest, IdsAreNeverReusedAndFoundByLookup) {
    TZuroRovaCell* a = At(1, 1);
    // The ID is copied out first because the cell may not be read once it is destroyed.
    const int32_t id = a->ID;
    grid_->UsedCells->DestroyCell(a);
    TZuroRovaCell* b = At(1, 1);
    EXPECT_NE(b->ID, id);
    EXPECT_EQ(grid_->UsedCells->FindItemID(b->ID), b);
    EXPECT_EQ(grid_->UsedCells->FindItemID(id), nullptr);
}

// The index of cells by ID is built at the first look-up; cells made,
// destroyed and copied in afterwards are found or not as before it existed.
TEST_F(CollectionsTest, TheIdIndexFollowsTheCellsAfterItsFirstLookUp) {
    TZuroRovaCell* a = At(2, 2);
    TZuroRovaCell* b = At(3, 4);
    const int32_t aId = a->ID;
    // This call builds the index. The cell c below is made after it, so it is found only if new
    // cells are entered as well.
    EXPECT_EQ(grid_->UsedCells->FindItemID(aId), a);
    EXPECT_EQ(grid_->UsedCells->FindItemID(b->ID), b);
    EXPECT_EQ(grid_->UsedCells->FindItemID(-1), nullptr);
    TZuroRovaCell* c = At(5, 6);
    EXPECT_EQ(grid_->UsedCells->FindItemID(c->ID), c);
    grid_->UsedCells->DestroyCell(a);
    EXPECT_EQ(grid_->UsedCells->FindItemID(aId), nullptr);
    // Row 4 goes, and c moves up from row 6 to 5. An ID belongs to the cell and not to its place,
    // so it still finds c.
    grid_->DeleteRow(4);
    EXPECT_EQ(grid_->UsedCells->FindItemID(c->ID), c);
    // A copied list holds new cells under new IDs.
    auto other = std::make_unique<TZuroRovaDualCollection>(grid_);
    other->Assign(grid_->UsedCells.get());
    for (int i = 0; i < other->Count(); ++i) {
        TZuroRovaCell* copy = other->Cell(i);
        EXPECT_EQ(other->FindItemID(copy->ID), copy);
    }
    // The loop above has already looked up IDs in this list, so the new cell must join an index
    // that exists.
    TZuroRovaCell* d = other->AddCell(7, 7);
    EXPECT_EQ(other->FindItemID(d->ID), d);
}

// A cell asked for by its place is made the first time and the same cell is
// answered afterwards, in whatever order the places come; every cell made is
// found by its place and by its ID, with or without the index of IDs built
// beforehand, and under a merged cell the merged cell answers.
TEST_F(CollectionsTest, CellsAskedForByPlaceAreMadeOnceAndFoundEverywhere) {
    std::vector<std::pair<int, int>> places;
    for (int c = 0; c < 12; ++c) {
        for (int r = 0; r < 30; ++r) {
            places.emplace_back(c, r);
        }
    }
    std::vector<std::pair<int, int>> across = places;
    // The stable sort keeps the columns in order within each row, giving a true left-to-right
    // walk.
    std::stable_sort(across.begin(), across.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
    std::vector<std::pair<int, int>> backwards(places.rbegin(), places.rend());
    std::vector<std::pair<int, int>> shuffled = places;
    // A fixed seed keeps the order the same from run to run, so a failure can be repeated.
    std::mt19937 random{58};
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    const struct {
        const char* name;
        const std::vector<std::pair<int, int>>& order;
        bool idIndex;
        bool merged;
    } cases[] = {
        {"down the columns", places, false, false},
        {"across the rows", across, false, false},
        {"backwards", backwards, false, false},
        {"at random", shuffled, false, false},
        {"at random, IDs indexed first", shuffled, true, false},
        {"down the columns beside a merged cell", places, false, true},
    };
    int grids = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        grid_ = MakeGrid(("Places" + std::to_string(++grids)).c_str(), 26, 100);
        TZuroRovaCell* merged = nullptr;
        if (c.merged) {
            // Covers columns 3..4 and rows 4..6, six of the places that will be asked for.
            merged = At(3, 4);
            merged->SetSpanID1(1);
            merged->SetSpanID2(2);
        }
        if (c.idIndex) {
            // Lies outside the 12 by 30 places, so it is part of the count taken before and never
            // one of the cells made in the loop.
            TZuroRovaCell* first = At(20, 90);
            ASSERT_EQ(grid_->UsedCells->FindItemID(first->ID), first);
        }
        const int before = grid_->UsedCells->Count();
        std::map<std::pair<int, int>, TZuroRovaCell*> made;
        for (const auto& place : c.order) {
            made[place] = At(place.first, place.second);
        }
        const auto covered = [&](const std::pair<int, int>& p) {
            return merged != nullptr && p.first >= 3 && p.first <= 4 && p.second >= 4 &&
                   p.second <= 6;
        };
        // Each uncovered place adds one cell: 360 without a merged cell, and 354 with it, since
        // all six covered places answer the merged cell that was counted before.
        int expected = before;
        for (const auto& [place, cell] : made) {
            if (covered(place)) {
                EXPECT_EQ(cell, merged) << place.first << "," << place.second;
                continue;
            }
            expected += merged == nullptr || place != std::make_pair(3, 4) ? 1 : 0;
            EXPECT_EQ(cell->AbsoluteNumber, place.first);
            EXPECT_EQ(cell->AbsoluteRow, place.second);
            EXPECT_EQ(Existing(place.first, place.second), cell);
            EXPECT_EQ(grid_->UsedCells->FindItemID(cell->ID), cell);
        }
        EXPECT_EQ(grid_->UsedCells->Count(), expected);
        // Asked again, in another order: the same cells, none new.
        for (const auto& place : backwards) {
            EXPECT_EQ(At(place.first, place.second), made[place]);
        }
        EXPECT_EQ(grid_->UsedCells->Count(), expected);
    }
}

TEST_F(CollectionsTest, IndexErrorsOutsideTheGrid) {
    EXPECT_THROW(grid_->GetAbsoluteCells(26, 0), EInvalidGridOperation);
    EXPECT_THROW(grid_->GetCells(0, 100), EInvalidGridOperation);
    // Column AA has index 26, just past Z at 25. CellByName throws for it, while CellByName2
    // returns null, as it also does for text that is no cell name.
    EXPECT_THROW(grid_->CellByName("AA1"), EInvalidGridOperation);
    EXPECT_EQ(grid_->CellByName2("AA1"), nullptr);
    EXPECT_EQ(grid_->CellByName2("nonsense"), nullptr);
    // Written out by hand because the message is checked too; FAIL is reached only if nothing was
    // thrown.
    try {
        grid_->GetAbsoluteRows(-1);
        FAIL();
    } catch (const EInvalidGridOperation& e) {
        EXPECT_EQ(std::string(e.Message.c_str()), "Grid index out of range");
    }
}

TEST_F(CollectionsTest, AssignCopiesHiddenCountAndCells) {
    grid_->GetAbsoluteRows(3);
    grid_->HideRow(3);
    TZuroRova* copy = MakeGrid("Copy", 26, 100);
    // The target starts with a hidden row of its own. A count of 1 after Assign, not 2, shows that
    // the old items were replaced and not added to.
    copy->GetAbsoluteRows(1)->Hide();
    copy->UsedRows->Assign(grid_->UsedRows.get());
    EXPECT_EQ(copy->UsedRows->HiddenCount, 1);
    At(2, 2)->SetValue(Variant(5.0));
    At(2, 2)->SetAddRows(1);
    copy->UsedCells->Assign(grid_->UsedCells.get());
    ASSERT_NE(copy->UsedCells->FindCell(2, 2), nullptr);
    EXPECT_EQ(copy->UsedCells->FindCell(2, 2)->Value.AsDouble(), 5);
    // The span came along with the cell, and the target's own list of merged cells was filled to
    // match.
    EXPECT_EQ(copy->UsedCells->MergedCells.size(), 1u);
}

// The cells of a list live in blocks of its own: made, deleted (lines and
// the lines beyond), made again where others went, renumbered, re-sorted,
// copied to another list, and the two grids gone in either order, every
// cell keeps its value and place, and with both grids every block goes.
TEST_F(CollectionsTest, CellsKeepTheirValuesThroughDeletesRefillsMovesAndCopies) {
    using TPlace = std::pair<int, int>;
    for (const bool copyGoesFirst : {false, true}) {
        SCOPED_TRACE(copyGoesFirst ? "the copy goes first" : "the original goes first");
        // The baseline for the last check of the round: the block bytes must come back to this
        // figure.
        const std::size_t blocksBefore = ZuroRovaCellBlockBytes();
        TZuroRova* original = MakeGrid("Original", 40, 1200);
        TZuroRovaDualCollection& cells = *original->UsedCells;
        // A plain map from place to value that repeats each list operation by simple arithmetic,
        // as the answer to compare with.
        std::map<TPlace, double> model;
        const auto put = [&](int col, int row, double value) {
            cells.AddCell(col, row)->Value = Variant(value);
            model[{col, row}] = value;
        };
        // Applies one operation to the model. The function gives the new place or nothing for a
        // deleted one. A second map is built because shifting within the first could overwrite
        // entries not yet moved.
        const auto renumber = [&](auto to) {
            std::map<TPlace, double> next;
            for (const auto& [place, value] : model) {
                if (const std::optional<TPlace> moved = to(place)) {
                    next[*moved] = value;
                }
            }
            model = std::move(next);
        };
        const auto expectModel = [&](const TZuroRovaDualCollection& list) {
            // Equal counts rule out leftover cells, and the loop then proves that none is missing.
            // An ASSERT leaves only this lambda, which is why the callers wrap it in
            // ASSERT_NO_FATAL_FAILURE.
            ASSERT_EQ(list.Count(), static_cast<int>(model.size()));
            for (const auto& [place, value] : model) {
                const TZuroRovaCell* cell = list.FindCell(place.first, place.second);
                ASSERT_NE(cell, nullptr) << place.first << "," << place.second;
                ASSERT_EQ(cell->GetAbsoluteCol(), place.first);
                ASSERT_EQ(cell->GetAbsoluteRow(), place.second);
                ASSERT_EQ(cell->Value.AsDouble(), value) << place.first << "," << place.second;
            }
        };

        // More cells than one block holds.
        for (int row = 0; row < 1000; ++row) {
            for (int col = 0; col < 30; ++col) {
                // The value encodes the place, and rows stay below 10000, so no two cells share a
                // value and a mix-up shows.
                put(col, row, col * 10000 + row);
            }
        }
        cells.DeleteID2Up(800);
        renumber([](TPlace p) { return p.second >= 800 ? std::nullopt : std::optional(p); });
        for (int k = 0; k < 10; ++k) {
            // Each deletion brings the next row down to 100, so the ten rounds remove the original
            // rows 100 to 109 and leave rows 0 to 789.
            cells.DeleteID2(100);
            renumber([](TPlace p) -> std::optional<TPlace> {
                if (p.second == 100) {
                    return std::nullopt;
                }
                return TPlace{p.first, p.second > 100 ? p.second - 1 : p.second};
            });
        }
        cells.DeleteID1(5);
        renumber([](TPlace p) -> std::optional<TPlace> {
            if (p.first == 5) {
                return std::nullopt;
            }
            return TPlace{p.first > 5 ? p.first - 1 : p.first, p.second};
        });
        ASSERT_NO_FATAL_FAILURE(expectModel(cells));
        // Starts right after the last remaining row, 789, and uses the 29 columns left, so each
        // place is free. Negative values tell the refilled cells from the first ones.
        for (int row = 790; row < 990; ++row) {
            for (int col = 0; col < 29; ++col) {
                put(col, row, -(col * 10000 + row));
            }
        }
        // Row 3 goes to 500 and rows 4 to 500 step down by one. The limits 39 and 1199 are the
        // last column and row of this grid.
        cells.MoveID2(3, 500, 39, 1199);
        renumber([](TPlace p) {
            if (p.second == 3) {
                return TPlace{p.first, 500};
            }
            return TPlace{p.first, p.second > 3 && p.second <= 500 ? p.second - 1 : p.second};
        });
        cells.InsertID1(2);
        renumber([](TPlace p) { return TPlace{p.first >= 2 ? p.first + 1 : p.first, p.second}; });
        // Changing the sort order rearranges the list but must not alter a place or a value, so
        // the model is not renumbered.
        cells.SetSortOrder(1);
        cells.SetSortOrder(2);
        ASSERT_NO_FATAL_FAILURE(expectModel(cells));

        TZuroRova* copy = MakeGrid("Copy", 40, 1200);
        copy->UsedCells->Assign(&cells);
        ASSERT_NO_FATAL_FAILURE(expectModel(*copy->UsedCells));
        // After this, cells may refer to a destroyed list, so the check below goes through the
        // grid that was kept. It fails if the copy still leans on the original's cells, or the
        // reverse.
        delete (copyGoesFirst ? copy : original);
        TZuroRova* kept = copyGoesFirst ? original : copy;
        ASSERT_NO_FATAL_FAILURE(expectModel(*kept->UsedCells));
        delete kept;
        EXPECT_EQ(ZuroRovaCellBlockBytes(), blocksBefore);
    }
}

#ifdef QV_ADDRESS_SANITIZED
TEST_F(CollectionsTest, ACellDeletedIsNotReadAgain) {
    // The threadsafe style runs the test program anew for the death check instead of carrying on
    // from a plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TZuroRovaCell* cell = grid_->UsedCells->AddCell(3, 4);
    grid_->UsedCells->DestroyCell(cell);
    // Only the address is formed here. The volatile type keeps the compiler from dropping the read
    // below, whose result is unused.
    const auto* row = static_cast<volatile const int32_t*>(&cell->AbsoluteRow);
    // AddressSanitizer gives this report for memory marked unusable while still allocated; freed
    // heap memory is reported in other words. The match thus shows that the cell's slot is
    // poisoned inside its block.
    EXPECT_DEATH(static_cast<void>(*row), "use-after-poison");
}
#endif

} // namespace
