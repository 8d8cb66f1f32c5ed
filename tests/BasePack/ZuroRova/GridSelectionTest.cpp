// The grid's multi-rectangle selection: its states, how it follows
// structural edits, what it repaints, how it enumerates, clears and bulk-sets
// the selected cells.

#include "BasePack/ZuroRova/ZuroRovaSelection.h"
#include "ShownGrid.h"
#include "ZuroRovaTestSupport.h"
#include "platform/gui/Graphics.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using zrtest::Cells;
using zrtest::ExpectConsistent;
using zrtest::GridTest;
using zrtest::RecordingHost;
using GR = TZuroRovaGridRect;

// The tests clear these two bits in SpreadsheetOptions to switch off one repaint effect at a time,
// so the values must stay equal to the bits the grid itself checks.
constexpr uint8_t soExcelStyleHeadingHighlight = 0x02;
constexpr uint8_t soExcelStyleSelection = 0x04;

// Cells of an inclusive rectangle.
Cells CellsOf(const GR& r) {
    // Both ends count: {2, 2, 4, 3} gives 3 x 2 = 6 positions. A rectangle with Right below Left
    // or Bottom below Top gives none, because the loops never run.
    Cells cells;
    for (int y = r.Top; y <= r.Bottom; ++y) {
        for (int x = r.Left; x <= r.Right; ++x) {
            cells.insert({x, y});
        }
    }
    return cells;
}

// A union: a position that lies in several parts is kept once. Expectations may therefore list
// overlapping areas, such as an old and a new frame, without working out the overlap.
Cells Join(std::initializer_list<Cells> parts) {
    Cells out;
    for (const Cells& p : parts) {
        out.insert(p.begin(), p.end());
    }
    return out;
}

// The cells of the recorded rectangles (inclusive), failing the test when
// one is repainted twice.
Cells RectCells(const RecordingHost& host) {
    Cells out;
    for (const TRect& r : host.rects) {
        for (const auto& c : CellsOf(GR{r.Left, r.Top, r.Right, r.Bottom})) {
            // insert answers false for a position that is already there, which is how an overlap
            // between two recorded rectangles shows. EXPECT rather than ASSERT lets the collection
            // finish, so the caller still compares the full area.
            EXPECT_TRUE(out.insert(c).second)
                << "cell " << c.first << "," << c.second << " repainted twice";
        }
    }
    return out;
}

// A grid of 10 columns and 12 rows, one fixed row and column, on a recording
// host, with an empty selection.
class GridSelection : public GridTest {
protected:
    void SetUp() override {
        GridTest::SetUp();
        host_ = new RecordingHost(grid_);
        grid_->SetHost(host_, true);
        grid_->SetColCount(10);
        grid_->SetRowCount(12);
        grid_->SetFixedCols(1);
        grid_->SetFixedRows(1);
        // This selection is built beside the one the grid keeps for itself (GetCellSelection).
        // Edits made through sel_ are therefore tested alone, and the grid's own state gets its
        // tests in GridStates and GridQueries. The rectangle of -1 makes it start empty.
        sel_ = std::make_unique<TZuroRovaSelection>(grid_, GR{-1, -1, -1, -1});
        // What the shape changes above asked of the window is not counted.
        host_->Reset();
    }
    // Runs after each test, so every scenario also ends with a check of the internal consistency
    // of both the selection and the grid. The checks need both objects alive, and sel_, which was
    // built on grid_, goes before the base class tears down.
    void TearDown() override {
        std::string fault;
        EXPECT_TRUE(ZuroRovaSelectionConsistent(*sel_, fault)) << fault;
        ExpectConsistent(*grid_);
        sel_.reset();
        GridTest::TearDown();
    }

    // The selected cells of the board 0 ... 13 x 0 ... 15.
    Cells Selected() const {
        // The probe reaches past the 10 columns and 12 rows so that positions pushed out by an
        // insert still show: row 11 becomes row 12. Whatever lies beyond column 13 or row 15 goes
        // unseen, which is why the test on the huge grid asks the selection directly.
        Cells cells;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 14; ++x) {
                if (sel_->IsCoordSelected(x, y)) {
                    cells.insert({x, y});
                }
            }
        }
        return cells;
    }
    // A cell at (col, row) spanning the given extra columns and rows.
    TZuroRovaCell* Merge(int col, int row, int addCols, int addRows) {
        // The counts are extra ones: Merge(3, 4, 2, 1) covers 3 columns and 2 rows. The returned
        // cell is the top left one, and ReadCell gives the same object for the covered positions.
        // The arguments must fit 16 unsigned bits because of the casts.
        TZuroRovaCell* cell = grid_->GetCells(col, row);
        cell->SetAddCols(static_cast<uint16_t>(addCols));
        cell->SetAddRows(static_cast<uint16_t>(addRows));
        return cell;
    }

    RecordingHost* host_ = nullptr;
    std::unique_ptr<TZuroRovaSelection> sel_;
};

// Works in three stages on one selection: the overall state after adding rectangles, the column
// and row queries with headings on, and the Was... queries, which answer from a saved state while
// the selection changes.
TEST_F(GridSelection, States) {
    struct Row {
        const char* name;
        std::vector<GR> added;
        // In each row of the table exactly one of the three holds. Simple means that the selected
        // positions form one rectangle, however many rectangles were added; multiple means that
        // they do not.
        bool empty, simple, multiple;
        GR bounds;
        int64_t count;
        bool everything;
    };
    // The joining pair covers columns 2 ... 6 of rows 2 ... 3, so 5 x 2 = 10 positions in one
    // rectangle. The overlapping pair shares columns 2 ... 3 of rows 2 ... 3, and these 4
    // positions count once: 9 + 12 - 4 = 17.
    const Row rows[] = {
        {"nothing", {}, true, false, false, {-1, -1, -1, -1}, 0, false},
        {"one cell", {{3, 4, 3, 4}}, false, true, false, {3, 4, 3, 4}, 1, false},
        {"two rectangles joining into one",
         {{2, 2, 4, 3}, {5, 2, 6, 3}},
         false,
         true,
         false,
         {2, 2, 6, 3},
         10,
         false},
        {"overlapping rectangles",
         {{1, 1, 3, 3}, {2, 2, 5, 4}},
         false,
         false,
         true,
         {1, 1, 5, 4},
         9 + 12 - 4,
         false},
        {"apart", {{1, 1, 1, 1}, {8, 10, 9, 11}}, false, false, true, {1, 1, 9, 11}, 5, false},
        {"everything but the heading row and column",
         {{1, 1, 9, 11}},
         false,
         true,
         false,
         {1, 1, 9, 11},
         99,
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A negative Left empties the selection whatever the other three numbers are; the first
        // row then expects bounds of -1 on all sides. The rows share sel_, so each one has to
        // start with this.
        sel_->Assign({-1, 0, 0, 0});
        for (const GR& r : row.added) {
            // The first flag replaces the old selection instead of adding to it, the second asks
            // for a repaint. RemoveCoord differs: its first flag asks for the repaint, its second
            // for the OnCellDeselected notifications.
            sel_->AddGridRect(r, false, false);
        }
        EXPECT_EQ(sel_->IsEmpty(), row.empty);
        EXPECT_EQ(sel_->IsSimple(), row.simple);
        EXPECT_EQ(sel_->IsMultiple(), row.multiple);
        EXPECT_EQ(sel_->GetRect(), row.bounds);
        EXPECT_EQ(sel_->GetLeft(), row.bounds.Left);
        EXPECT_EQ(sel_->GetBottom(), row.bounds.Bottom);
        EXPECT_EQ(sel_->GetCount(), row.count);
        EXPECT_EQ(sel_->IsEverythingSelected(), row.everything);
    }

    // Without headings the heading offset h is 0: everything starts at (0, 0).
    sel_->Assign({1, 1, 9, 11});
    EXPECT_FALSE(sel_->IsEverythingSelected());
    sel_->AddGridRect({0, 0, 9, 11}, true, false);
    EXPECT_TRUE(sel_->IsEverythingSelected());
    // Headings raise h to 1, so the rectangle that was not everything a few steps above now is,
    // without row 0 and column 0.
    grid_->SetSpreadsheetHeaders(true);
    sel_->Assign({1, 1, 9, 11});
    EXPECT_TRUE(sel_->IsEverythingSelected());

    // Columns are asked over rows h ... RowCount - 1, rows over columns
    // h ... ColCount - 1.
    sel_->Assign({2, 1, 2, 11});
    // Together with the rectangle before it, row 5 now holds column 2 and columns 4 ... 9. Only
    // columns 1 and 3 are missing, which is enough for the entire-row query to say no.
    sel_->AddGridRect({4, 5, 9, 5}, false, false);
    sel_->AddGridRect({1, 7, 3, 7}, false, false);
    struct Line {
        const char* name;
        // The four queries share this signature, so a member pointer lets one table drive them
        // all.
        bool (TZuroRovaSelection::*query)(int) const;
        int index;
        bool expected;
    };
    const Line lines[] = {
        {"column of the whole-column rectangle", &TZuroRovaSelection::IsEntireColSelected, 2, true},
        {"column with one row selected", &TZuroRovaSelection::IsColSelected, 5, true},
        {"column with one row is not entire", &TZuroRovaSelection::IsEntireColSelected, 5, false},
        {"unselected column", &TZuroRovaSelection::IsColSelected, 0, false},
        {"row from column 4 to the end", &TZuroRovaSelection::IsRowSelected, 5, true},
        {"row missing column 1 ... 3", &TZuroRovaSelection::IsEntireRowSelected, 5, false},
        {"row 7 from column 1 to 3", &TZuroRovaSelection::IsEntireRowSelected, 7, false},
        {"row 3 meets the column", &TZuroRovaSelection::IsRowSelected, 3, true},
    };
    for (const Line& line : lines) {
        SCOPED_TRACE(line.name);
        // unique_ptr has no ->* operator, hence the get().
        EXPECT_EQ((sel_.get()->*line.query)(line.index), line.expected);
    }
    // Adds the missing columns 1 and 3 (2 is selected already), so row 5 is complete from 1 to 9.
    // The query has to put the answer together from several rectangles.
    sel_->AddGridRect({1, 5, 3, 5}, false, false);
    EXPECT_TRUE(sel_->IsEntireRowSelected(5));
    // The snapshot must be taken before the removal: the Was... queries read it, while the Is...
    // queries read the live selection. Column 2 loses row 4 and is no longer entire, yet it still
    // was.
    sel_->SaveState();
    sel_->RemoveCoord(2, 4, false, false);
    EXPECT_FALSE(sel_->IsEntireColSelected(2));
    EXPECT_TRUE(sel_->WasEntireColSelected(2));
    EXPECT_TRUE(sel_->WasColSelected(2));
    EXPECT_FALSE(sel_->WasColSelected(0));
    EXPECT_TRUE(sel_->WasEntireRowSelected(5));
    EXPECT_TRUE(sel_->WasRowSelected(7));

    // The heading row and column are outside these questions.
    sel_->Assign({0, 0, 0, 0});
    // Position (0, 0) is selected, but with h at 1 column 0 is asked over rows 1 ... 11 and row 0
    // over columns 1 ... 9. Neither range meets it.
    EXPECT_FALSE(sel_->IsColSelected(0));
    EXPECT_FALSE(sel_->IsRowSelected(0));
}

// AddCoord and RemoveCoord widen a position to what it stands for, a merged span or a whole row.
// Assign takes its rectangle as given, which is how the test gets a span that is only partly
// selected.
TEST_F(GridSelection, CoordsFollowMergedCellsAndRowSelect) {
    TZuroRovaCell* merged = Merge(3, 4, 2, 1); // columns 3 ... 5, rows 4 ... 5
    // (4, 5) lies inside the span and is not its top left position, yet all six positions of the
    // span become selected.
    sel_->AddCoord(4, 5, false, false);
    EXPECT_EQ(Selected(), CellsOf({3, 4, 5, 5}));
    EXPECT_TRUE(sel_->Contains(merged));

    sel_->AddCoord(7, 2, false, false);
    // A different position of the span than the one added; still the whole span goes, and only (7,
    // 2) remains.
    sel_->RemoveCoord(5, 4, false, false);
    EXPECT_EQ(Selected(), CellsOf({7, 2, 7, 2}));
    EXPECT_FALSE(sel_->Contains(merged));

    // Replace makes the covering span the whole selection.
    sel_->AddCoord(3, 5, true, false);
    // The exact bounds also prove that (7, 2) is gone: had it stayed, they would be {3, 2, 7, 5}.
    EXPECT_EQ(sel_->GetRect(), (GR{3, 4, 5, 5}));

    // A cell in part selected counts for a merged cell only.
    TZuroRovaCell* plain = grid_->GetCells(8, 8);
    sel_->Assign({8, 8, 8, 8});
    EXPECT_TRUE(sel_->Contains(plain));
    sel_->Assign({4, 5, 4, 5});
    EXPECT_TRUE(sel_->Contains(merged));
    EXPECT_FALSE(sel_->Contains(plain));

    // Under row select a position stands for its row from the first
    // selectable column: the fixed column counts with pgoSelectFixedCols.
    grid_->Options |= pgoRowSelect;
    sel_->AddCoord(6, 8, true, false);
    EXPECT_EQ(Selected(), CellsOf({1, 8, 9, 8}));
    grid_->Options |= pgoSelectFixedCols;
    sel_->AddCoord(2, 9, false, false);
    EXPECT_EQ(Selected(), Join({CellsOf({1, 8, 9, 8}), CellsOf({0, 9, 9, 9})}));
    // Row 8 was added as columns 1 ... 9, before the fixed column became selectable. Its removal
    // now stands for columns 0 ... 9 and covers all that was added.
    sel_->RemoveCoord(4, 8, false, false);
    EXPECT_EQ(Selected(), CellsOf({0, 9, 9, 9}));
}

// Covers the fourth argument of RemoveCoord: which positions OnCellDeselected hears of, in which
// order, and what a throwing handler does to the removal.
TEST_F(GridSelection, RemovalNotifiesEachDeselectedCellOnce) {
    Merge(2, 2, 1, 2); // columns 2 ... 3, rows 2 ... 4
    sel_->Assign({1, 1, 6, 6});
    std::vector<std::pair<int, int>> told;
    sel_->OnCellDeselected = [&](TComponent* sender, int col, int row) {
        EXPECT_EQ(sender, grid_);
        told.emplace_back(col, row);
    };
    // Removing one position takes out the span's 2 x 3 = 6 positions, but the handler is called
    // once, with the top left position of the merged cell.
    sel_->RemoveCoord(3, 4, false, true);
    EXPECT_EQ(told, (std::vector<std::pair<int, int>>{{2, 2}}));
    EXPECT_FALSE(sel_->IsCoordSelected(2, 2));
    EXPECT_FALSE(sel_->IsCoordSelected(3, 4));

    // A whole row, column by column; nothing without Notify.
    told.clear();
    grid_->Options |= pgoRowSelect;
    sel_->RemoveCoord(5, 6, false, false);
    EXPECT_TRUE(told.empty());
    sel_->RemoveCoord(5, 5, false, true);
    std::vector<std::pair<int, int>> row5;
    // The selection reached only column 6, yet columns 7 ... 9 are told too: under row select the
    // notifications follow the row that the position stands for, not the positions that were
    // selected in it.
    for (int col = 1; col < 10; ++col) {
        row5.emplace_back(col, 5);
    }
    EXPECT_EQ(told, row5);

    // A failing handler ends the notifications without reaching the caller.
    told.clear();
    sel_->OnCellDeselected = [&](TComponent*, int col, int row) {
        told.emplace_back(col, row);
        // The second call throws, so exactly two calls are expected out of the nine that row 1
        // would give. The row is deselected all the same: the removal does not depend on the
        // handlers finishing.
        if (told.size() == 2) {
            throw std::runtime_error("handler fails");
        }
    };
    EXPECT_NO_THROW(sel_->RemoveCoord(1, 1, false, true));
    EXPECT_EQ(told.size(), 2u);
    EXPECT_FALSE(sel_->IsRowSelected(1));
}

// ReplaceGridRect takes one rectangle out and puts another in, both widened to the merged spans
// they touch, and leaves the rest of the selection alone.
TEST_F(GridSelection, ReplaceGridRectTakesTheSpansOfBothRectangles) {
    Merge(2, 2, 1, 1); // columns 2 ... 3, rows 2 ... 3
    Merge(6, 6, 2, 0); // columns 6 ... 8, row 6
    sel_->Assign({1, 1, 4, 4});
    sel_->AddGridRect({8, 9, 8, 9}, false, false);
    // The old rectangle meets the first span in part: the whole span goes;
    // the new one meets the second in part: the whole span comes.
    sel_->ReplaceGridRect({3, 3, 4, 4}, {5, 5, 6, 6}, false);
    // The old rectangle touches the first span at (3, 3), so (2, 2), (3, 2) and (2, 3) go as well.
    // The new one touches the second span at (6, 6), which brings columns 7 ... 8 of row 6. (8, 9)
    // lies in neither and stays.
    const Cells expected = Join(
        {CellsOf({1, 1, 4, 1}), CellsOf({1, 2, 1, 4}), CellsOf({4, 2, 4, 2}), CellsOf({2, 4, 2, 4}),
         CellsOf({8, 9, 8, 9}), CellsOf({5, 5, 6, 5}), CellsOf({5, 6, 8, 6})});
    EXPECT_EQ(Selected(), expected);
}

// Edits on a model of the same cells: each maps an old position to its new
// one, or to none.
using Mapping = std::function<bool(int&, int&)>;

// Checks each structural edit against a plain model: the positions selected before the edit are
// mapped one by one, and the result must equal the selection after it. The edits go to the
// selection alone; the grid keeps its 10 columns and 12 rows.
TEST_F(GridSelection, Changes) {
    struct Row {
        const char* name;
        std::function<void(TZuroRovaSelection&)> edit;
        Mapping map;
    };
    // Gives the new index of a line after a move; the lines between the two ends close the gap.
    // Moving 2 to 7 turns 2 into 7 and 3 ... 7 into 2 ... 6; moving 9 to 3 turns 9 into 3 and 3
    // ... 8 into 4 ... 9. Lines outside that range keep their index.
    const auto moveLine = [](int from, int to) {
        return [=](int& v) {
            if (v == from) {
                v = to;
            } else if (from < to && v > from && v <= to) {
                --v;
            } else if (from > to && v >= to && v < from) {
                ++v;
            }
        };
    };
    const Row rows[] = {
        {"insert row 4", [](TZuroRovaSelection& s) { s.InsertRow(4); },
         [](int&, int& y) {
             // The line at the insert index moves too, and the new line is not selected even
             // inside a rectangle. Column 8, selected in rows 3 ... 11, becomes row 3 and rows 5
             // ... 12, with a gap at row 4.
             y += y >= 4 ? 1 : 0;
             return true;
         }},
        {"insert column 2", [](TZuroRovaSelection& s) { s.InsertColumn(2); },
         [](int& x, int&) {
             x += x >= 2 ? 1 : 0;
             return true;
         }},
        {"delete row 5", [](TZuroRovaSelection& s) { s.DeleteRow(5); },
         [](int&, int& y) {
             // The positions of the deleted line vanish from the model, and those behind it move
             // up by one: row 6 becomes row 5.
             if (y == 5) {
                 return false;
             }
             y -= y > 5 ? 1 : 0;
             return true;
         }},
        {"delete column 3", [](TZuroRovaSelection& s) { s.DeleteColumn(3); },
         [](int& x, int&) {
             if (x == 3) {
                 return false;
             }
             x -= x > 3 ? 1 : 0;
             return true;
         }},
        {"move row 2 down to 7", [](TZuroRovaSelection& s) { s.MoveRow(2, 7); },
         [=](int&, int& y) {
             moveLine(2, 7)(y);
             return true;
         }},
        {"move row 9 up to 3", [](TZuroRovaSelection& s) { s.MoveRow(9, 3); },
         [=](int&, int& y) {
             moveLine(9, 3)(y);
             return true;
         }},
        {"move column 1 right to 5", [](TZuroRovaSelection& s) { s.MoveColumn(1, 5); },
         [=](int& x, int&) {
             moveLine(1, 5)(x);
             return true;
         }},
        {"move column 8 left to 2", [](TZuroRovaSelection& s) { s.MoveColumn(8, 2); },
         [=](int& x, int&) {
             moveLine(8, 2)(x);
             return true;
         }},
        {"move row onto itself", [](TZuroRovaSelection& s) { s.MoveRow(4, 4); },
         [](int&, int&) { return true; }},
    };
    // Rows and columns with and without selected cells, some of them partly.
    const std::vector<GR> pattern = {
        {1, 1, 3, 3}, {5, 2, 8, 2}, {2, 5, 2, 10}, {6, 7, 9, 9}, {8, 3, 8, 11}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sel_->Assign({-1, 0, 0, 0});
        for (const GR& r : pattern) {
            sel_->AddGridRect(r, false, false);
        }
        Cells expected;
        // The pairs are taken by value because map changes x and y in place, which the elements of
        // a set do not allow. The loop has to finish before the edit runs, since it reads the
        // selection as it was.
        for (auto [x, y] : Selected()) {
            if (row.map(x, y)) {
                expected.insert({x, y});
            }
        }
        row.edit(*sel_);
        EXPECT_EQ(Selected(), expected);
    }
}

// Covers the three operations that bring the selection in line with the grid: Invert within the
// selectable area, Check after the counts shrank, and RowSelect with its fallback on the current
// row.
TEST_F(GridSelection, CheckInvertAndRowSelect) {
    // Invert stays inside the selectable area and repaints the whole grid.
    sel_->Assign({2, 2, 9, 11});
    // The selectable area is columns 1 ... 9 by rows 1 ... 11. With {2, 2, 9, 11} selected, what
    // is left of it is row 1 and column 1.
    EXPECT_TRUE(sel_->Invert());
    EXPECT_EQ(Selected(), Join({CellsOf({1, 1, 9, 1}), CellsOf({1, 2, 1, 11})}));
    EXPECT_EQ(host_->wholeGrid, 1);
    // Only fixed rows become selectable: row 0 joins the area, column 0 stays out. Inverting an
    // empty selection therefore gives the whole new area.
    grid_->Options |= pgoSelectFixedRows;
    sel_->Assign({-1, 0, 0, 0});
    EXPECT_TRUE(sel_->Invert());
    EXPECT_EQ(Selected(), CellsOf({1, 0, 9, 11}));

    // Check drops what the smaller counts and the fixed area leave out.
    grid_->Options &= ~pgoSelectFixedRows;
    // The option is off again, so row 0 is no longer allowed. Of this rectangle, 6 columns and 8
    // rows leave columns 1 ... 5 and rows 1 ... 7.
    sel_->Assign({0, 0, 9, 11});
    grid_->SetColCount(6);
    grid_->SetRowCount(8);
    sel_->Check();
    EXPECT_EQ(Selected(), CellsOf({1, 1, 5, 7}));

    // RowSelect widens every selected row; an empty selection takes the
    // current row, or stays empty without one.
    sel_->Assign({2, 2, 2, 3});
    sel_->AddGridRect({4, 6, 4, 6}, false, false);
    // The arguments are the first and last column to select. Rows 2, 3 and 6 have a selected
    // position and are widened to 1 ... 5; rows 4 and 5 have none and stay out.
    sel_->RowSelect(1, 5);
    EXPECT_EQ(Selected(), Join({CellsOf({1, 2, 5, 3}), CellsOf({1, 6, 5, 6})}));
    // Every row fixed: the grid has no current cell.
    grid_->SetFixedRows(grid_->GetRowCount());
    ASSERT_EQ(grid_->GetRow(), -1);
    sel_->Assign({-1, 0, 0, 0});
    sel_->RowSelect(1, 5);
    EXPECT_TRUE(sel_->IsEmpty());
    grid_->SetFixedRows(1);
    // The selection is still empty from the step above. A current row exists again, so the same
    // call now selects row 4.
    grid_->SetRow(4);
    sel_->RowSelect(1, 5);
    EXPECT_EQ(Selected(), CellsOf({1, 4, 5, 4}));
}

// Follows one selection through growth, replacement and removal, and compares what the host was
// asked to repaint. A change between simple and multiple costs the whole grid; a change within
// either state costs only the cells that differ.
TEST_F(GridSelection, Repaints) {
    // With the option on, the cells along the outline would repaint too, as
    // RepaintsTheFrameOfASingleRectangle shows. Off, only the bare difference is recorded.
    grid_->SpreadsheetOptions &= ~soExcelStyleSelection;
    sel_->Assign({2, 2, 4, 4});

    // Growing a rectangle repaints the new cells alone.
    sel_->AddGridRect({2, 2, 6, 5}, false, true);
    EXPECT_EQ(host_->wholeGrid, 0);
    EXPECT_EQ(RectCells(*host_), Join({CellsOf({5, 2, 6, 5}), CellsOf({2, 5, 4, 5})}));

    // Replacing repaints what left and what came, not what stayed.
    host_->Reset();
    // From {2, 2, 6, 5} to {3, 3, 7, 5}: row 2 and column 2 leave, column 7 comes, and the shared
    // columns 3 ... 6 of rows 3 ... 5 must not be recorded.
    sel_->AddGridRect({3, 3, 7, 5}, true, true);
    EXPECT_EQ(RectCells(*host_),
              Join({CellsOf({2, 2, 6, 2}), CellsOf({2, 3, 2, 5}), CellsOf({7, 3, 7, 5})}));

    // Nothing changed, nothing repainted.
    host_->Reset();
    // (4, 4) already lies inside {3, 3, 7, 5}, so the selection before and after is the same even
    // though a repaint was asked for.
    sel_->AddCoord(4, 4, false, true);
    EXPECT_TRUE(host_->rects.empty());
    EXPECT_EQ(host_->wholeGrid, 0);

    // A rectangle that does not join the simple selection makes it
    // multiple: the whole grid, and nothing else.
    host_->Reset();
    sel_->AddGridRect({9, 9, 9, 9}, false, true);
    EXPECT_EQ(host_->wholeGrid, 1);
    EXPECT_TRUE(host_->rects.empty());
    // Multiple to multiple again repaints the change.
    host_->Reset();
    sel_->RemoveCoord(7, 5, true, false);
    EXPECT_EQ(host_->wholeGrid, 0);
    EXPECT_EQ(RectCells(*host_), CellsOf({7, 5, 7, 5}));

    // Everything selected (and a cell beyond, so that it stays multiple),
    // then one cell removed: the whole grid.
    sel_->Assign({0, 0, 9, 11});
    // Without this extra rectangle, the removal below would turn a simple selection into a
    // multiple one, and that alone repaints the whole grid. With it the state is multiple before
    // and after, so the whole repaint can only come from everything no longer being selected.
    sel_->AddGridRect({12, 12, 12, 12}, false, false);
    host_->Reset();
    sel_->RemoveCoord(5, 5, true, false);
    EXPECT_EQ(host_->wholeGrid, 1);
    EXPECT_TRUE(host_->rects.empty());

    // Changes without Invalidate repaint nothing.
    host_->Reset();
    sel_->AddGridRect({1, 1, 1, 1}, true, false);
    sel_->RemoveCoord(1, 1, false, false);
    EXPECT_EQ(host_->wholeGrid, 0);
    EXPECT_TRUE(host_->rects.empty());
}

// With soExcelStyleSelection on, a change of a single rectangle repaints the old outline, the new
// outline and the changed cells; the interior that stays selected is left alone.
TEST_F(GridSelection, RepaintsTheFrameOfASingleRectangle) {
    ASSERT_NE(grid_->SpreadsheetOptions & soExcelStyleSelection, 0);
    // The frame lies on a rectangle's outline, over the cells either side.
    const auto frame = [](const GR& r) {
        Cells out;
        for (const auto& c : CellsOf({r.Left - 1, r.Top - 1, r.Right + 1, r.Bottom + 1})) {
            // Only positions strictly inside the rectangle are free of the frame. For {2, 2, 6, 7}
            // that is columns 3 ... 5 of rows 3 ... 6, cut out of columns 1 ... 7 by rows 1 ... 8.
            // A rectangle one or two columns wide has no inner position at all.
            const bool inner =
                c.first > r.Left && c.first < r.Right && c.second > r.Top && c.second < r.Bottom;
            if (!inner && c.first >= 0 && c.second >= 0) {
                out.insert(c);
            }
        }
        return out;
    };
    sel_->Assign({2, 2, 6, 7});
    sel_->AddGridRect({2, 2, 7, 7}, false, true);
    EXPECT_EQ(RectCells(*host_),
              Join({frame({2, 2, 6, 7}), frame({2, 2, 7, 7}), CellsOf({7, 2, 7, 7})}));
    // (4, 4) is inside both rectangles and selected before and after, so a repaint there would be
    // wasted work.
    EXPECT_EQ(RectCells(*host_).count({4, 4}), 0u);

    // Emptied: the old frame and its cells, cut at the grid's edge.
    host_->Reset();
    sel_->Assign({1, 9, 9, 11});
    // Assign itself asks for no repaint. InvalidateChanges compares the selection with the state
    // saved here, so the save has to stand between the two Assign calls.
    sel_->SaveState();
    sel_->Assign({-1, 0, 0, 0});
    sel_->InvalidateChanges();
    Cells cut;
    for (const auto& c : Join({frame({1, 9, 9, 11}), CellsOf({1, 9, 9, 11})})) {
        // The frame helper drops negative positions only. The ring around {1, 9, 9, 11} reaches
        // column 10 and row 12, which the grid of 10 by 12 does not have.
        if (c.first < 10 && c.second < 12) {
            cut.insert(c);
        }
    }
    EXPECT_EQ(RectCells(*host_), cut);
    EXPECT_EQ(host_->wholeGrid, 0);

    // Without the option only the changed cells.
    grid_->SpreadsheetOptions &= ~soExcelStyleSelection;
    host_->Reset();
    sel_->Assign({2, 2, 6, 7});
    sel_->AddGridRect({2, 2, 7, 7}, false, true);
    EXPECT_EQ(RectCells(*host_), CellsOf({7, 2, 7, 7}));
}

// Heading cells are recorded in host_->cells, apart from the rectangles in host_->rects. A heading
// repaints when its state changes between plain, lit and entirely selected, and only if it is in
// view or belongs to a fixed line.
TEST_F(GridSelection, RepaintsTheHeadingsWhoseHighlightChanged) {
    grid_->SetSpreadsheetHeaders(true);
    grid_->SetFixedCols(2);
    grid_->SpreadsheetOptions &= ~soExcelStyleSelection;
    // The view starts at column 2 and row 1 and reaches 3 columns and 4 rows further: columns 2
    // ... 5 and rows 1 ... 5. Column 1 is fixed and lies outside it.
    sel_->Viewport = [] { return TZuroRovaViewport{2, 1, 3, 4}; };
    // Hands out the recorded headings and resets the host, so each expectation sees only the step
    // just before it. Going through a set removes the order, and with it any repeated heading.
    const auto painted = [&] {
        const Cells c(host_->cells.begin(), host_->cells.end());
        host_->Reset();
        return c;
    };

    sel_->AddCoord(4, 3, false, true);
    EXPECT_EQ(painted(), (Cells{{4, 0}, {0, 3}}));

    // Of columns 5 ... 8 only column 5 is in view; row 3 was lit already.
    sel_->AddGridRect({4, 3, 8, 3}, false, true);
    EXPECT_EQ(painted(), (Cells{{5, 0}}));

    // The whole column: its heading changes from lit to entirely selected,
    // column 5 goes out; of the rows only those in view (1 ... 5) repaint.
    sel_->AddGridRect({4, 1, 4, 11}, true, true);
    EXPECT_EQ(painted(), (Cells{{4, 0}, {5, 0}, {0, 1}, {0, 2}, {0, 4}, {0, 5}}));

    // The fixed column 1 always counts.
    sel_->AddGridRect({1, 1, 1, 11}, true, true);
    EXPECT_EQ(painted(), (Cells{{1, 0}, {4, 0}}));

    // Without the highlight option no heading is repainted.
    grid_->SpreadsheetOptions &= ~soExcelStyleHeadingHighlight;
    sel_->AddGridRect({3, 1, 3, 11}, true, true);
    // Shows that the change did repaint cells, so the empty heading list below comes from the
    // option and not from a step that did nothing.
    EXPECT_FALSE(host_->rects.empty());
    EXPECT_EQ(painted(), Cells{});
}

// InvalidateCells repaints all selected cells rather than a change. It does nothing while the host
// is not visible or the controls are disabled, whereas the repaints of changes in the other tests
// are recorded without visible being set.
TEST_F(GridSelection, InvalidateCellsOnlyWhenShown) {
    sel_->Assign({2, 2, 3, 3});
    sel_->AddGridRect({6, 8, 6, 9}, false, false);
    sel_->InvalidateCells();
    EXPECT_TRUE(host_->rects.empty());
    host_->visible = true;
    grid_->DisableControls();
    sel_->InvalidateCells();
    EXPECT_TRUE(host_->rects.empty());
    grid_->EnableControls();
    // Drops whatever EnableControls may have asked for, so the rectangles below come from
    // InvalidateCells alone.
    host_->Reset();
    sel_->InvalidateCells();
    EXPECT_EQ(RectCells(*host_), Join({CellsOf({2, 2, 3, 3}), CellsOf({6, 8, 6, 9})}));
}

// Positions are numbered 0 ... GetCount() - 1. ReadCell reports the position and the cell if there
// is one, while GetCells makes the missing cell.
TEST_F(GridSelection, Enumeration) {
    // Two rectangles in three bands: row 1 alone, then rows 2 ... 3 where
    // both meet; each rectangle of a band row by row.
    sel_->Assign({5, 1, 6, 3});
    sel_->AddGridRect({1, 2, 2, 3}, false, false);
    // In the band of rows 2 ... 3 the left rectangle is listed completely before the right one, so
    // (1, 3) comes before (5, 2). The order does not run straight across a grid row.
    const std::vector<std::pair<int, int>> order = {{5, 1}, {6, 1}, {1, 2}, {2, 2}, {1, 3},
                                                    {2, 3}, {5, 2}, {6, 2}, {5, 3}, {6, 3}};
    ASSERT_EQ(sel_->GetCount(), 10);
    std::vector<std::pair<int, int>> seen;
    for (int64_t i = 0; i < sel_->GetCount(); ++i) {
        int col = 0;
        int row = 0;
        // The position is filled in although no cell exists there. The count of used cells after
        // the loop confirms that reading made none.
        EXPECT_EQ(sel_->ReadCell(i, col, row), nullptr);
        seen.emplace_back(col, row);
    }
    EXPECT_EQ(seen, order);
    EXPECT_EQ(grid_->UsedCells->Count(), 0);

    // Index 3 is (2, 2): two positions of row 1, then (1, 2).
    TZuroRovaCell* made = sel_->GetCells(3);
    EXPECT_EQ(made, grid_->ReadCell(2, 2));
    int col = 0;
    int row = 0;
    EXPECT_EQ(sel_->ReadCell(3, col, row), made);

    // Outside 0 ... GetCount() - 1: an error from GetCells, none from ReadCell.
    for (int64_t bad : {int64_t(-1), sel_->GetCount()}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(sel_->GetCells(bad), EInvalidGridOperation);
        EXPECT_EQ(sel_->ReadCell(bad, col, row), nullptr);
        EXPECT_EQ(col, -1);
    }
    // Still only the cell made for index 3: the failing calls left nothing behind.
    EXPECT_EQ(grid_->UsedCells->Count(), 1);
}

// GetCount counts positions and GetUniqueCount counts cells, so the two differ as soon as a merged
// cell is selected.
TEST_F(GridSelection, MergedCellsCountOnce) {
    TZuroRovaCell* merged = Merge(3, 3, 1, 1); // columns 3 ... 4, rows 3 ... 4
    sel_->Assign({2, 2, 4, 4});
    EXPECT_EQ(sel_->GetCount(), 9);
    // The merged cell takes 4 of the 9 positions and counts for one: 9 - 4 + 1 = 6.
    EXPECT_EQ(sel_->GetUniqueCount(), 6);
    // Every covered position gives the merged cell.
    int hits = 0;
    for (int64_t i = 0; i < sel_->GetCount(); ++i) {
        hits += sel_->GetCells(i) == merged ? 1 : 0;
    }
    EXPECT_EQ(hits, 4);

    TZuroRovaCellList list;
    EXPECT_TRUE(sel_->CollectCells(list));
    // The list is copied while locked, so it can be unlocked before the checks, which may leave
    // the test early.
    const std::vector<TZuroRovaCell*> cells = list.LockList();
    list.UnlockList();
    ASSERT_EQ(cells.size(), 6u);
    EXPECT_EQ(cells[0], grid_->ReadCell(2, 2));
    // The merged cell appears once, where its first position falls: after (2, 2), (3, 2), (4, 2)
    // and (2, 3) comes (3, 3), index 4.
    EXPECT_EQ(cells[4], merged);
    TZuroRovaCellList none;
    sel_->Assign({-1, 0, 0, 0});
    EXPECT_FALSE(sel_->CollectCells(none));
    EXPECT_EQ(none.Count(), 0);

    // Part of the span selected: its selected positions count once.
    sel_->Assign({4, 2, 5, 4});
    // Two columns by three rows are 6 positions; (4, 3) and (4, 4) both belong to the merged cell
    // and count as one.
    EXPECT_EQ(sel_->GetUniqueCount(), 6 - 1);

    struct Row {
        const char* name;
        std::vector<GR> rects;
        bool single, empty;
        std::pair<int, int> cellAt; // (-1, -1): no cell
    };
    // A single cell may be one position, a whole merged span or just a part of it, which still
    // answers with the cell at (3, 3). One column more, and it is no longer single.
    const Row rows[] = {
        {"empty", {}, false, true, {-1, -1}},
        {"one position", {{7, 8, 7, 8}}, true, false, {7, 8}},
        {"exactly the merged cell", {{3, 3, 4, 4}}, true, false, {3, 3}},
        {"within the merged cell", {{3, 4, 4, 4}}, true, false, {3, 3}},
        {"beyond the merged cell", {{3, 3, 5, 4}}, false, false, {-1, -1}},
        {"two positions without a cell", {{7, 7, 7, 8}}, false, false, {-1, -1}},
        {"two rectangles", {{7, 7, 7, 7}, {9, 9, 9, 9}}, false, false, {-1, -1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sel_->Assign({-1, 0, 0, 0});
        for (const GR& r : row.rects) {
            sel_->AddGridRect(r, false, false);
        }
        TZuroRovaCell* cell = nullptr;
        bool empty = false;
        EXPECT_EQ(sel_->IsSingleCell(cell, empty), row.single);
        EXPECT_EQ(empty, row.empty);
        if (row.cellAt.first < 0) {
            EXPECT_EQ(cell, nullptr);
        } else {
            // Nothing made a cell at (7, 8) before this, so IsSingleCell creates the one it hands
            // out, unlike ReadCell.
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell, grid_->ReadCell(row.cellAt.first, row.cellAt.second));
        }
    }
}

// One row holds every kind of position the clearing treats differently: empty, plain, read-only,
// button and a checked column default. The later steps test the handler's veto, the flag that
// ignores read-only, and the editor.
TEST_F(GridSelection, Clear) {
    grid_->GetCells(2, 2)->SetValue(Variant(5));
    TZuroRovaCell* readOnly = grid_->GetCells(3, 2);
    readOnly->SetValue(Variant(6));
    readOnly->SetReadOnly(true);
    TZuroRovaCell* button = grid_->GetCells(4, 2);
    button->SetValue(Variant(7));
    button->SetButton(true);
    TZuroRovaCell* formula = grid_->GetCells(8, 8);
    // C3 is column 2, row 2 in the grid's count from 0, the cell holding 5, hence 10. The formula
    // lies outside the selection, so its later 0 can only come from recalculation.
    formula->SetFormula(zrtest::W("C3*2"));
    ASSERT_EQ(formula->Value.AsDouble(), 10.0);
    TZuroRovaColumn* checks = grid_->GetCols(5);
    // The check box belongs to the column, and (5, 2) has no cell of its own. To be unchecked
    // there without touching the rest of the column, the position needs a cell.
    checks->SetCheckBox(false, true);
    checks->SetCheckBoxChecked(false, true);

    std::vector<std::pair<int, int>> asked, cleared;
    sel_->OnClearCell = [&](TComponent*, int col, int row, bool& canClear) {
        // Records which positions reach the handler. The read-only cell, the button and the empty
        // position are passed over before it is asked, so only (2, 2) and (5, 2) appear.
        asked.emplace_back(col, row);
        canClear = true;
    };
    sel_->OnCellCleared = [&](TComponent*, int col, int row) {
        cleared.emplace_back(col, row);
        // Thrown after the first cell, yet the second is still cleared and reported. This differs
        // from OnCellDeselected, where a throwing handler ends the notifications.
        throw std::runtime_error("ignored");
    };
    sel_->Assign({1, 2, 5, 2});
    sel_->ClearOnDel();

    EXPECT_TRUE(grid_->ReadCell(2, 2)->Value.IsEmpty());
    EXPECT_EQ(formula->Value.AsDouble(), 0.0) << "the referring formula recalculates";
    EXPECT_EQ(readOnly->Value.AsInt(), 6);
    EXPECT_EQ(button->Value.AsInt(), 7) << "a button cell without formula or picture stays";
    TZuroRovaCell* made = grid_->ReadCell(5, 2);
    ASSERT_NE(made, nullptr) << "the checked default check box got a cell";
    EXPECT_FALSE(made->GetCheckBoxChecked());
    EXPECT_EQ(grid_->ReadCell(1, 2), nullptr) << "an empty position gets no cell";
    const std::vector<std::pair<int, int>> expected = {{2, 2}, {5, 2}};
    EXPECT_EQ(asked, expected);
    EXPECT_EQ(cleared, expected);

    // Ignoring read-only clears it; a refusing handler keeps a cell.
    grid_->GetCells(2, 2)->SetValue(Variant(1));
    // Refuses column 2 only. The argument true of DoClear then lifts the read-only protection of
    // (3, 2), while (2, 2) keeps its 1.
    sel_->OnClearCell = [&](TComponent*, int col, int, bool& canClear) { canClear = col != 2; };
    sel_->DoClear(true);
    EXPECT_TRUE(readOnly->Value.IsEmpty());
    EXPECT_EQ(grid_->ReadCell(2, 2)->Value.AsInt(), 1);

    // Clear closes the editor first and lets it reopen; a refusing editor
    // stops it.
    sel_->OnClearCell = nullptr;
    host_->editorOpen = true;
    host_->editorRefuses = true;
    // The editor will not close, so nothing may be cleared and no reopening requested. The handler
    // was removed above, so a kept value can only be due to the editor.
    sel_->Clear(false);
    EXPECT_EQ(grid_->ReadCell(2, 2)->Value.AsInt(), 1);
    EXPECT_EQ(host_->reopenRequests, 0);
    host_->editorRefuses = false;
    sel_->Clear(false);
    EXPECT_TRUE(grid_->ReadCell(2, 2)->Value.IsEmpty());
    EXPECT_FALSE(host_->editorOpen);
    EXPECT_EQ(host_->reopenRequests, 1);
}

// Below the position limit the setters make a cell for each empty position they reach, in contrast
// to the Bulk test.
TEST_F(GridSelection, BulkSettersReachEveryPosition) {
    TZuroRovaCell* merged = Merge(2, 2, 1, 0);
    sel_->Assign({2, 2, 4, 3});
    sel_->SetColor(clRed);
    sel_->SetReadOnly(true);
    // The cells are read-only by now and still take the value: the bulk setter is not held back by
    // that flag.
    sel_->SetValue(Variant(3));
    for (const auto& [x, y] : CellsOf({2, 2, 4, 3})) {
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        TZuroRovaCell* cell = grid_->ReadCell(x, y);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->GetColor(), clRed);
        EXPECT_TRUE(cell->GetReadOnly());
        EXPECT_EQ(cell->Value.AsInt(), 3);
    }
    EXPECT_EQ(grid_->ReadCell(2, 3)->GetColor(), clRed);
    EXPECT_EQ(grid_->ReadCell(3, 2), merged);
    // Six positions, of which (2, 2) and (3, 2) share the merged cell, make five cells.
    EXPECT_EQ(grid_->UsedCells->Count(), 5);
    EXPECT_EQ(grid_->ReadCell(5, 2), nullptr);
}

// Whole columns of the largest grid: far more positions than the limit, so
// the operations act on the existing cells of the selection at once.
TEST_F(GridSelection, Bulk) {
    constexpr int kRows = 134217725;
    grid_->SetColCount(20);
    grid_->SetRowCount(kRows);
    TZuroRovaCell* top = grid_->GetCells(3, 5);
    TZuroRovaCell* bottom = grid_->GetCells(2, kRows - 1);
    TZuroRovaCell* fixed = grid_->GetCells(0, 7);
    TZuroRovaCell* outside = grid_->GetCells(19, 9);
    // Two cells inside the coming selection and two beside it, in column 0 and column 19, so that
    // both reaching too little and reaching too far would show.
    for (TZuroRovaCell* c : {top, bottom, fixed, outside}) {
        c->SetValue(Variant(1));
    }

    sel_->Assign({1, 1, 18, kRows - 1});
    // The cast comes before the multiplication: 18 x 134217724 is 2415919032, more than a 32-bit
    // int holds.
    EXPECT_EQ(sel_->GetCount(), int64_t(18) * (kRows - 1));
    // Guards the premise of the test: at or below the limit, the operations would make cells for
    // empty positions and the checks below would mean something else.
    ASSERT_GT(sel_->GetCount(), TZuroRovaSelection::kPositionLimit);

    sel_->SetColor(clRed);
    EXPECT_EQ(top->GetColor(), clRed);
    EXPECT_EQ(bottom->GetColor(), clRed);
    EXPECT_NE(fixed->GetColor(), clRed);
    EXPECT_NE(outside->GetColor(), clRed);
    EXPECT_EQ(grid_->UsedCells->Count(), 4) << "no cell is made for an empty position";

    TZuroRovaCellList list;
    EXPECT_TRUE(sel_->CollectCells(list));
    // The order goes by row before column: (3, 5) comes before the cell in column 2 of the last
    // row.
    EXPECT_EQ(list.LockList(), (std::vector<TZuroRovaCell*>{top, bottom}));
    list.UnlockList();

    sel_->ClearOnDel();
    EXPECT_TRUE(top->Value.IsEmpty());
    EXPECT_TRUE(bottom->Value.IsEmpty());
    EXPECT_EQ(fixed->Value.AsInt(), 1);
    EXPECT_EQ(outside->Value.AsInt(), 1);
    EXPECT_EQ(grid_->UsedCells->Count(), 4);

    // Rows and columns widen, move and count band by band.
    sel_->Assign({3, 1, 3, kRows - 1});
    sel_->RowSelect(1, 6);
    EXPECT_EQ(sel_->GetCount(), int64_t(6) * (kRows - 1));
    sel_->DeleteRow(1);
    EXPECT_EQ(sel_->GetRect(), (GR{1, 1, 6, kRows - 2}));
    // Column 1 goes to 10 and columns 2 ... 6 become 1 ... 5, so the one rectangle splits in two.
    // The number of positions does not change.
    sel_->MoveColumn(1, 10);
    EXPECT_FALSE(sel_->IsColSelected(6));
    EXPECT_TRUE(sel_->IsColSelected(10));
    EXPECT_TRUE(sel_->IsMultiple());
    EXPECT_EQ(sel_->GetCount(), int64_t(6) * (kRows - 2));
    EXPECT_EQ(sel_->GetUniqueCount(), sel_->GetCount());
}

// ---------------------------------------------------------------------------
// The grid's own selection state: the current cell, the anchor and the
// selection object that the grid keeps in step.

TEST_F(GridSelection, GridStates) {
    // An absent result or anchor means that the row does not check it, not that the grid has none;
    // a grid without a current cell is written as -1, -1.
    struct Row {
        const char* name;
        // Changes the grid; answers what the operation under test answered.
        std::function<std::optional<bool>(TZuroRova*, RecordingHost*)> act;
        std::optional<bool> result;
        TGridCoord current;
        std::optional<TGridCoord> anchor;
        Cells selected;
    };
    const TGridCoord start{1, 1};
    const Row rows[] = {
        {"Initialize on five by five",
         [](TZuroRova* g, RecordingHost*) {
             g->SetColCount(5);
             g->SetRowCount(5);
             g->Initialize();
             return std::optional<bool>();
         },
         std::nullopt,
         start,
         start,
         {{1, 1}}},
        {"Initialize under row select",
         [](TZuroRova* g, RecordingHost*) {
             g->Options |= pgoRowSelect;
             g->Initialize();
             return std::optional<bool>();
         },
         std::nullopt, start, TGridCoord{9, 1}, CellsOf({1, 1, 9, 1})},
        {"every row fixed, checked twice",
         [](TZuroRova* g, RecordingHost*) {
             // All 12 rows become fixed, so no current cell is possible. The second check must
             // leave that state as it is.
             g->SetFixedRows(12);
             g->CheckSelection();
             return std::optional<bool>();
         },
         std::nullopt,
         {-1, -1},
         TGridCoord{-1, -1},
         {}},
        {"a rectangle right before left",
         [](TZuroRova* g, RecordingHost*) { return g->SetSelection(3, 2, 1, 4); },
         false,
         start,
         start,
         {{1, 1}}},
        {"a rectangle in the fixed row",
         [](TZuroRova* g, RecordingHost*) { return g->SetSelection(1, 0, 2, 2); },
         false,
         start,
         start,
         {{1, 1}}},
        {"a rectangle past the last row",
         [](TZuroRova* g, RecordingHost*) { return g->SetSelection(1, 1, 2, 12); },
         false,
         start,
         start,
         {{1, 1}}},
        {"a rectangle in the fixed row made selectable",
         [](TZuroRova* g, RecordingHost*) {
             g->Options |= pgoSelectFixedRows;
             return g->SetSelection(1, 0, 2, 2);
         },
         true,
         {1, 0},
         TGridCoord{2, 2},
         CellsOf({1, 0, 2, 2})},
        {"a second rectangle added",
         [](TZuroRova* g, RecordingHost*) {
             // SetSelectionEx adds to the selection where SetSelection replaces it. In both, the
             // current cell becomes the top left corner of the new rectangle and the anchor its
             // bottom right.
             g->SetSelection(1, 1, 2, 2);
             return g->SetSelectionEx(5, 6, 7, 8);
         },
         true,
         {5, 6},
         TGridCoord{7, 8},
         Join({CellsOf({1, 1, 2, 2}), CellsOf({5, 6, 7, 8})})},
        {"a second rectangle replacing",
         [](TZuroRova* g, RecordingHost*) {
             g->SetSelection(1, 1, 2, 2);
             return g->SetSelection(5, 6, 7, 8);
         },
         true,
         {5, 6},
         TGridCoord{7, 8},
         CellsOf({5, 6, 7, 8})},
        {"a rectangle widened by row select",
         [](TZuroRova* g, RecordingHost*) {
             g->Options |= pgoRowSelect;
             return g->SetSelection(3, 2, 5, 4);
         },
         true,
         {1, 2},
         TGridCoord{9, 4},
         CellsOf({1, 2, 9, 4})},
        {"a rectangle while the editor stays open",
         [](TZuroRova* g, RecordingHost* h) {
             // An editor that refuses to close blocks the whole call: it answers false, and
             // current cell, anchor and selection stay as they were.
             h->editorRefuses = true;
             return g->SetSelection(2, 2, 3, 3);
         },
         false,
         start,
         start,
         {{1, 1}}},
        {"everything, the current cell staying",
         [](TZuroRova* g, RecordingHost*) { return g->SelectAll(); }, true, start, start,
         CellsOf({1, 1, 9, 11})},
        {"everything under headings with fixed cells selectable",
         [](TZuroRova* g, RecordingHost*) {
             // The current cell goes to (3, 2), the first cell that is not fixed, while the
             // selection starts at (1, 1): the fixed cells are selectable, the headings in row 0
             // and column 0 are not.
             g->SetSpreadsheetHeaders(true);
             g->SetFixedCols(3);
             g->SetFixedRows(2);
             g->Options |= pgoSelectFixedCols | pgoSelectFixedRows;
             return g->SelectAll();
         },
         true,
         {3, 2},
         std::nullopt,
         CellsOf({1, 1, 9, 11})},
        {"everything under headings, fixed cells not selectable",
         [](TZuroRova* g, RecordingHost*) {
             g->SetSpreadsheetHeaders(true);
             g->SetFixedCols(3);
             return g->SelectAll();
         },
         true,
         {3, 1},
         std::nullopt,
         CellsOf({3, 1, 9, 11})},
        {"everything while the editor stays open",
         [](TZuroRova* g, RecordingHost* h) {
             h->editorRefuses = true;
             return g->SelectAll();
         },
         false,
         start,
         start,
         {{1, 1}}},
        {"the current column beyond a shrunk count",
         [](TZuroRova* g, RecordingHost*) {
             // Column 8 disappears when the count drops to 5. Current cell, anchor and selection
             // move together to the last column, 4, and keep row 3.
             g->SetSelection(8, 3, 8, 3);
             g->SetColCount(5);
             return std::optional<bool>();
         },
         std::nullopt,
         {4, 3},
         TGridCoord{4, 3},
         {{4, 3}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A fresh grid like the fixture's.
        auto* grid = MakeGrid("States", 10, 12);
        auto* host = new RecordingHost(grid);
        grid->SetHost(host, true);
        grid->SetFixedCols(1);
        grid->SetFixedRows(1);
        ASSERT_EQ(grid->GetCol(), start.X);
        ASSERT_EQ(grid->GetRow(), start.Y);
        const std::optional<bool> result = r.act(grid, host);
        if (r.result) {
            EXPECT_EQ(result, r.result);
        }
        EXPECT_EQ(grid->GetCol(), r.current.X);
        EXPECT_EQ(grid->GetRow(), r.current.Y);
        if (r.anchor) {
            // GetSelection spans the current cell and the anchor, so the anchor is the corner
            // opposite the current cell: with current (1, 1) and {1, 1, 9, 1} it is (9, 1). After
            // SelectAll this rectangle is still the single cell (1, 1), which is why the selected
            // positions are compared separately.
            const TGridRect base = grid->GetSelection();
            const TGridCoord anchor{base.Left == r.current.X ? base.Right : base.Left,
                                    base.Top == r.current.Y ? base.Bottom : base.Top};
            EXPECT_EQ(anchor, *r.anchor);
        }
        EXPECT_EQ(zrtest::SelectedPositions(grid), r.selected);
        delete grid;
    }
}

TEST_F(GridSelection, GridQueries) {
    grid_->SetSpreadsheetHeaders(true);
    // A merged cell is selected when any part of it is.
    Merge(3, 3, 1, 2);
    ASSERT_TRUE(grid_->SetSelection(3, 3, 3, 3));
    for (const auto& [col, row] : CellsOf({3, 3, 4, 5})) {
        EXPECT_TRUE(grid_->IsCellSelected(col, row)) << col << "," << row;
    }
    EXPECT_FALSE(grid_->IsCellSelected(5, 5));
    // The selection itself stores only (3, 3). It is the grid's query that looks up the merged
    // cell behind a position, so the two answers differ for the same coordinates.
    EXPECT_FALSE(grid_->GetCellSelection()->IsCoordSelected(4, 5));

    // Columns and rows count from the headings on.
    ASSERT_TRUE(grid_->SetSelection(2, 1, 2, 11));
    EXPECT_TRUE(grid_->IsColumnSelected(2));
    EXPECT_TRUE(grid_->IsEntireColumnSelected(2));
    EXPECT_FALSE(grid_->IsColumnSelected(3));
    EXPECT_TRUE(grid_->IsRowSelected(5));
    // Row 5 holds column 2 alone, which makes it selected but not entire.
    EXPECT_FALSE(grid_->IsEntireRowSelected(5));
    EXPECT_FALSE(grid_->IsEverythingSelected());
    ASSERT_TRUE(grid_->SetSelection(1, 5, 9, 5));
    EXPECT_TRUE(grid_->IsEntireRowSelected(5));
    EXPECT_FALSE(grid_->IsEntireColumnSelected(2));
    ASSERT_TRUE(grid_->SelectAll());
    EXPECT_TRUE(grid_->IsEverythingSelected());
}

// A grid shown on a form: what each move asks its window to repaint, read
// before anything paints it.
TEST_F(GridSelection, ShownGridRepaints) {
    LayerTest::Init();
    // Resets the layer on every way out, including an ASSERT that returns early. Being declared
    // before the loop, it is destroyed after the last shown grid.
    struct ResetLayer {
        ~ResetLayer() { LayerTest::Reset(); }
    } resetLayer;
    struct Case {
        const char* name;
        std::function<void(zrtest::OpenGrid*)> setup; // before the grid settles
        std::function<bool(zrtest::OpenGrid*)> move;
        // The cells whose boxes make the update region, grown by the frame's
        // reach; empty for the whole client area.
        Cells cells;
        int grow;
        // This flag, not an empty cell set, selects the whole client area: the refused move also
        // has no cells, but expects an empty update region.
        bool whole;
    };
    const auto at = [](int col, int row) {
        // Captures by value because the returned function runs long after the call to at has
        // ended.
        return [=](zrtest::OpenGrid* g) { return g->FocusCell(col, row); };
    };
    const auto from22 = [](uint8_t clear) {
        return [=](zrtest::OpenGrid* g) {
            // The complement is computed as int, so it is cast back to the 8 bits of the options.
            // With 0 nothing is cleared and the frame stays on.
            g->SpreadsheetOptions &= static_cast<uint8_t>(~clear);
            g->FocusCell(2, 2);
        };
    };
    const Case cases[] = {
        {"a move with the frame: both frames and what they cover", from22(0), at(5, 7),
         Join({CellsOf({1, 1, 3, 3}), CellsOf({4, 6, 6, 8})}), 3, false},
        {"a move without the frame: the two cells", from22(soExcelStyleSelection), at(5, 7),
         Cells{{2, 2}, {5, 7}}, 0, false},
        {"a move under headings: the headings whose highlight changed",
         [&](zrtest::OpenGrid* g) {
             g->SetSpreadsheetHeaders(true);
             from22(soExcelStyleSelection)(g);
         },
         at(5, 7), Cells{{2, 2}, {5, 7}, {2, 0}, {5, 0}, {0, 2}, {0, 7}}, 0, false},
        {"onto a merged cell: its span with the frame",
         [&](zrtest::OpenGrid* g) {
             // The span covers columns 4 ... 5 and rows 6 ... 7, and the move goes to its bottom
             // right position. The expected area is nevertheless the whole span with one cell
             // around it: columns 3 ... 6, rows 5 ... 8.
             TZuroRovaCell* cell = g->GetCells(4, 6);
             cell->SetAddCols(1);
             cell->SetAddRows(1);
             from22(0)(g);
         },
         at(5, 7), Join({CellsOf({1, 1, 3, 3}), CellsOf({3, 5, 6, 8})}), 3, false},
        {"a refused move: nothing", from22(0), at(0, 5), Cells{}, 0, false},
        {"a second rectangle: the whole grid", from22(0),
         [](zrtest::OpenGrid* g) { return g->FocusCellEx(5, 7); }, Cells{}, 0, true},
        {"out of everything selected: the whole grid",
         [&](zrtest::OpenGrid* g) {
             from22(0)(g);
             // Everything is selected when the move starts, and leaving that state repaints the
             // whole grid, as the Repaints test shows for the bare selection.
             g->SelectAll();
         },
         at(5, 7), Cells{}, 0, true},
        {"a move that scrolls: the whole grid", from22(0), at(9, 29), Cells{}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zrtest::ShownGrid shown(10, 30);
        c.setup(shown.grid);
        shown.Settle();
        // After settling, nothing may be waiting to be painted. Otherwise the region read after
        // the move would include areas that the move did not ask for.
        ASSERT_TRUE(zrtest::UpdateIs(shown, CreateRectRgn(0, 0, 0, 0)));
        // The answer of the move is not looked at; a refused move shows by an update region that
        // stays empty.
        c.move(shown.grid);
        if (c.whole) {
            EXPECT_TRUE(zrtest::UpdateIs(shown, shown.Client()));
        } else {
            EXPECT_TRUE(zrtest::UpdateIs(
                shown, shown.Boxes(std::vector<std::pair<int, int>>(c.cells.begin(), c.cells.end()),
                                   c.grow)));
        }
    }
}

} // namespace
