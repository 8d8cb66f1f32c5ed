// Structure edits of the grid (inserting, deleting and moving lines), merging
// and the default cell comparison, on the headless host.

#include "ZuroRovaTestSupport.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using zrtest::Utf8;
using zrtest::W;

class GridStructure : public zrtest::Checked<zrtest::GridTest> {
protected:
    void SetUp() override {
        GridTest::SetUp();
        grid_->SetColCount(4);
        grid_->SetRowCount(6);
    }
    std::string Formula(int col, int row) {
        const TZuroRovaCell* cell = grid_->ReadCell(col, row);
        return cell ? Utf8(cell->GetFormula()) : "-";
    }
    std::string Shown(int col, int row) { return Utf8(grid_->CellPlainText(col, row)); }
    // The plain texts of column A, top to bottom.
    std::string ColumnA() {
        std::string out;
        for (int row = 0; row < grid_->GetRowCount(); ++row) {
            out += (row ? "," : "") + Shown(0, row);
        }
        return out;
    }
};

TEST_F(GridStructure, Edits) {
    Set("A5", Variant(5.0));
    Set("A2", Variant(7.0));
    SetF("B1", "A5*2");
    SetF("C1", "A2+1");
    SetF("D1", "SUM(A3:A6)");
    ASSERT_EQ(Get("B1").AsDouble(), 10.0);

    // Deleting row 2: the reference below moves up, the one to row 2 breaks,
    // a range loses a line.
    ASSERT_TRUE(grid_->DeleteRow(1));
    EXPECT_EQ(grid_->GetRowCount(), 5);
    EXPECT_EQ(Formula(1, 0), "A4*2");
    EXPECT_EQ(Get("B1").AsDouble(), 10.0);
    EXPECT_EQ(Formula(2, 0), "#REF!+1");
    EXPECT_EQ(Text("C1"), "#REF!");
    EXPECT_EQ(Formula(3, 0), "SUM(A2:A5)");
    EXPECT_EQ(Get("D1").AsDouble(), 5.0);

    // Inserting a row moves the lines from it on, with their heights and
    // references; the new line has the default height.
    grid_->SetRowHeights(2, 40);
    ASSERT_TRUE(grid_->InsertRow(1));
    EXPECT_EQ(grid_->GetRowCount(), 6);
    EXPECT_EQ(Formula(1, 0), "A5*2");
    EXPECT_EQ(Shown(0, 4), "5");
    EXPECT_EQ(grid_->GetRowHeights(3), 40);
    EXPECT_EQ(grid_->GetRowHeights(1), grid_->GetDefaultRowHeight());
    ASSERT_TRUE(grid_->InsertColumn(0));
    EXPECT_EQ(grid_->GetColCount(), 5);
    EXPECT_EQ(Formula(2, 0), "B5*2");
    EXPECT_EQ(Get("C1").AsDouble(), 10.0);

    // Out of range, and an editor that stays open, change nothing.
    EXPECT_FALSE(grid_->DeleteRow(-1));
    EXPECT_FALSE(grid_->DeleteRow(6));
    EXPECT_FALSE(grid_->InsertRow(6));
    EXPECT_FALSE(grid_->InsertColumn(-1));
    auto* host = new zrtest::RecordingHost(grid_);
    grid_->SetHost(host, true);
    host->editorOpen = true;
    host->editorRefuses = true;
    EXPECT_FALSE(grid_->DeleteRow(0));
    EXPECT_FALSE(grid_->InsertRow(0));
    EXPECT_FALSE(grid_->MoveRow(0, 1));
    EXPECT_FALSE(grid_->MergeHoriz(0, 1, 0, W("-")));
    EXPECT_EQ(grid_->GetRowCount(), 6);
    EXPECT_EQ(Formula(2, 0), "B5*2");
    EXPECT_EQ(grid_->GetUpdateCount(), 0);

    // The selection follows its rows.
    host->editorRefuses = false;
    grid_->SetOptions(grid_->GetOptions() | pgoMultiSelect | pgoRangeSelect);
    ASSERT_TRUE(grid_->SetSelection(1, 3, 2, 4));
    ASSERT_TRUE(grid_->DeleteRow(0));
    EXPECT_EQ(zrtest::SelectedPositions(grid_), (zrtest::Cells{{1, 2}, {2, 2}, {1, 3}, {2, 3}}));
    ASSERT_TRUE(grid_->InsertRow(0));
    EXPECT_EQ(zrtest::SelectedPositions(grid_), (zrtest::Cells{{1, 3}, {2, 3}, {1, 4}, {2, 4}}));
}

TEST_F(GridStructure, EditsKeepTheCurrentCellAndTheFixedBand) {
    // The only row stays.
    grid_->SetRowCount(1);
    EXPECT_FALSE(grid_->DeleteRow(0));
    EXPECT_EQ(grid_->GetRowCount(), 1);

    // Deleting the last row leaves the current cell on the new last row;
    // deleting the current row keeps it at its index.
    grid_->SetRowCount(5);
    ASSERT_TRUE(grid_->FocusCell(1, 4));
    ASSERT_TRUE(grid_->DeleteRow(4));
    EXPECT_EQ(grid_->GetRow(), 3);
    EXPECT_EQ(grid_->GetCol(), 1);
    ASSERT_TRUE(grid_->FocusCell(1, 1));
    ASSERT_TRUE(grid_->DeleteRow(1));
    EXPECT_EQ(grid_->GetRow(), 1);

    // A fixed line deleted or inserted changes the fixed band by one.
    grid_->SetRowCount(6);
    grid_->SetFixedRows(2);
    grid_->SetFixedCols(1);
    ASSERT_TRUE(grid_->DeleteRow(0));
    EXPECT_EQ(grid_->GetFixedRows(), 1);
    EXPECT_EQ(grid_->AbsoluteFixedRows, 1);
    ASSERT_TRUE(grid_->InsertRow(0));
    EXPECT_EQ(grid_->GetFixedRows(), 2);
    EXPECT_EQ(grid_->GetBaseFixedRows(), 2);
    ASSERT_TRUE(grid_->InsertColumn(0));
    EXPECT_EQ(grid_->GetFixedCols(), 2);
    EXPECT_EQ(grid_->AbsoluteFixedCols, 2);
    ASSERT_TRUE(grid_->InsertRow(3));
    EXPECT_EQ(grid_->GetFixedRows(), 2);

    // A hidden row goes by its absolute number without touching the view.
    grid_->SetFixedRows(0);
    grid_->SetFixedCols(0);
    Set("A4", Variant(4.0));
    SetF("B1", "A4+1");
    const int rows = grid_->GetRowCount();
    grid_->HideRow(3);
    ASSERT_EQ(grid_->GetHiddenRowCount(), 1);
    ASSERT_TRUE(grid_->DeleteAbsoluteRow(3));
    EXPECT_EQ(grid_->GetHiddenRowCount(), 0);
    EXPECT_EQ(grid_->GetRowCount(), rows - 1);
    EXPECT_EQ(Formula(1, 0), "#REF!+1");
    EXPECT_FALSE(grid_->DeleteAbsoluteRow(grid_->GetAbsoluteRowCount()));
}

TEST_F(GridStructure, EditsMoveLinesAndTellOnce) {
    for (int row = 0; row < 6; ++row) {
        grid_->GetCells(0, row)->SetValue(Variant(static_cast<double>(row + 1)));
    }
    SetF("B6", "A1*10");
    grid_->SetRowHeights(0, 33);
    std::vector<std::pair<int, int>> rowMoves;
    std::vector<std::pair<int, int>> colMoves;
    grid_->OnRowMoved = [&](TComponent*, int from, int to) {
        rowMoves.emplace_back(from, to);
        throw std::runtime_error("handler fails");
    };
    grid_->OnColumnMoved = [&](TComponent*, int from, int to) { colMoves.emplace_back(from, to); };

    ASSERT_TRUE(grid_->MoveRow(0, 3));
    EXPECT_EQ(ColumnA(), "2,3,4,1,5,6");
    EXPECT_EQ(Formula(1, 5), "A4*10");
    EXPECT_EQ(Get("B6").AsDouble(), 10.0);
    EXPECT_EQ(grid_->GetRowHeights(3), 33);
    EXPECT_EQ(rowMoves, (std::vector<std::pair<int, int>>{{0, 3}}));
    EXPECT_FALSE(grid_->MoveRow(2, 2));
    EXPECT_FALSE(grid_->MoveRow(0, 6));

    // A row's absolute number set at run time moves it through the grid.
    grid_->GetRows(3)->SetAbsoluteNumber(0);
    EXPECT_EQ(ColumnA(), "1,2,3,4,5,6");
    EXPECT_EQ(rowMoves.size(), 2u);
    EXPECT_EQ(rowMoves.back(), std::make_pair(3, 0));

    // Nothing crosses the fixed band's edge.
    grid_->SetFixedRows(1);
    EXPECT_FALSE(grid_->MoveRow(3, 0));
    EXPECT_FALSE(grid_->MoveRow(0, 3));
    EXPECT_EQ(ColumnA(), "1,2,3,4,5,6");
    EXPECT_EQ(rowMoves.size(), 2u);

    // The sort column follows its column through moves and inserts.
    grid_->SetSortColumn(2);
    ASSERT_EQ(grid_->GetSortColumn(), 2);
    ASSERT_TRUE(grid_->MoveColumn(2, 0));
    EXPECT_EQ(grid_->GetSortColumn(), 0);
    ASSERT_TRUE(grid_->MoveColumn(3, 0));
    EXPECT_EQ(grid_->GetSortColumn(), 1);
    ASSERT_TRUE(grid_->MoveColumn(1, 3));
    EXPECT_EQ(grid_->GetSortColumn(), 3);
    ASSERT_TRUE(grid_->MoveColumn(0, 2));
    EXPECT_EQ(grid_->GetSortColumn(), 3);
    ASSERT_TRUE(grid_->InsertColumn(3));
    EXPECT_EQ(grid_->GetSortColumn(), 4);
    grid_->SetSortColumn(1);
    ASSERT_TRUE(grid_->InsertColumn(2));
    EXPECT_EQ(grid_->GetSortColumn(), 1);
    EXPECT_EQ(colMoves, (std::vector<std::pair<int, int>>{{2, 0}, {3, 0}, {1, 3}, {0, 2}}));

    // A column's absolute number at run time; a hidden target is refused.
    TZuroRovaColumn* column = grid_->GetCols(1);
    column->SetAbsoluteNumber(2);
    EXPECT_EQ(column->AbsoluteNumber, 2);
    EXPECT_EQ(colMoves.back(), std::make_pair(1, 2));
    grid_->HideColumn(0);
    grid_->GetCols(0)->SetAbsoluteNumber(0);
    EXPECT_EQ(colMoves.size(), 5u);
}

TEST_F(GridStructure, Merge) {
    // A1 to C1 by rows: a separator after each taken cell but the last
    // column's; B1, without a cell, adds nothing.
    Set("A1", Variant(W("a")));
    Set("C1", Variant(W("c")));
    ASSERT_EQ(grid_->ReadCell(1, 0), nullptr);
    ASSERT_TRUE(grid_->MergeHoriz(0, 2, 0, W("S")));
    TZuroRovaCell* a1 = grid_->ReadCell(0, 0);
    EXPECT_EQ(Utf8(a1->GetPlainText()), "aSc");
    EXPECT_EQ(a1->AddCols, 2);
    EXPECT_EQ(grid_->ReadCell(2, 0), a1);
    EXPECT_EQ(grid_->UsedCells->FindCell(2, 0), nullptr);
    EXPECT_FALSE(grid_->MergeHoriz(1, 2, 0, W("S")));

    // Both separators, by rows and by columns.
    auto block = [&](int col, int row) {
        const char* texts[] = {"a", "b", "c", "d"};
        for (int i = 0; i < 4; ++i) {
            grid_->GetCells(col + i % 2, row + i / 2)->SetValue(Variant(W(texts[i])));
        }
    };
    block(0, 2);
    ASSERT_TRUE(grid_->MergeRect(TGridRect{0, 2, 1, 3}, true, W(","), W(";")));
    EXPECT_EQ(Shown(0, 2), "a,b;c,d");
    block(2, 2);
    ASSERT_TRUE(grid_->MergeRect(TGridRect{2, 2, 3, 3}, false, W(","), W(";")));
    EXPECT_EQ(Shown(2, 2), "a;c,b;d");

    // A lone value keeps its kind.
    Set("B6", Variant(5));
    ASSERT_TRUE(grid_->MergeRect(TGridRect{0, 4, 2, 5}, true, W("-"), W("-")));
    EXPECT_EQ(grid_->ReadCell(0, 4)->Value.VType(), varInteger);
    EXPECT_EQ(grid_->ReadCell(0, 4)->Value.AsInt(), 5);

    // Refused: one position, reversed, outside, straddling a fixed band.
    EXPECT_FALSE(grid_->MergeHoriz(3, 3, 0, W("-")));
    EXPECT_FALSE(grid_->MergeHoriz(3, 1, 1, W("-")));
    EXPECT_FALSE(grid_->MergeHoriz(2, 4, 1, W("-")));
    grid_->SetFixedRows(1);
    grid_->SetFixedCols(1);
    EXPECT_FALSE(grid_->MergeHoriz(0, 1, 1, W("-")));
    EXPECT_FALSE(grid_->MergeVert(1, 0, 1, W("-")));
    EXPECT_EQ(grid_->UsedCells->MergedCells.size(), 4u);
}

// The consistency check finds each kind of broken merge; each damage is
// repaired before the grid goes.
TEST_F(GridStructure, ConsistencyCheckFindsBrokenMerges) {
    // B2:C3 merged by the grid, the cells A3 and D3 beside it.
    ASSERT_TRUE(grid_->MergeRect(TGridRect{1, 1, 2, 2}, true, W(""), W("")));
    TZuroRovaCell* b2 = grid_->ReadCell(1, 1);
    TZuroRovaCell* a3 = grid_->GetCells(0, 2);
    TZuroRovaCell* d3 = grid_->GetCells(3, 2);
    TZuroRovaDualCollection& cells = *grid_->UsedCells;
    std::string fault;
    ASSERT_TRUE(ZuroRovaCellsConsistent(cells, fault)) << fault;

    struct Damage {
        const char* name;
        std::function<void()> damage;
        std::function<void()> repair;
        const char* finds;
    };
    const Damage damages[] = {
        {"a span the merged list does not know", [&] { d3->AddRows = 1; }, [&] { d3->AddRows = 0; },
         "missing from MergedCells"},
        {"a cell listed as merged without a span", [&] { cells.MergedCells.push_back(d3); },
         [&] { cells.MergedCells.pop_back(); }, "without a span"},
        {"a merged cell listed twice", [&] { cells.MergedCells.push_back(b2); },
         [&] { cells.MergedCells.pop_back(); }, "listed twice"},
        {"a span reaching into another",
         [&] {
             a3->AddCols = 1;
             cells.MergedCells.push_back(a3);
         },
         [&] {
             a3->AddCols = 0;
             cells.MergedCells.pop_back();
         },
         "overlap"},
        {"a span over another cell's position",
         [&] {
             b2->AddCols = 2;
             cells.MergedChanged();
         },
         [&] {
             b2->AddCols = 1;
             cells.MergedChanged();
         },
         "lies inside the span"},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        d.damage();
        fault.clear();
        EXPECT_FALSE(ZuroRovaCellsConsistent(cells, fault));
        EXPECT_NE(fault.find(d.finds), std::string::npos) << fault;
        d.repair();
        fault.clear();
        EXPECT_TRUE(ZuroRovaCellsConsistent(cells, fault)) << fault;
    }
}

TEST_F(GridStructure, MergeGivesTheValueWithoutTheFormula) {
    Set("D6", Variant(3.0));
    SetF("A1", "D6*2");
    Set("B1", Variant(W("x")));
    ASSERT_TRUE(grid_->MergeHoriz(0, 1, 0, W("-")));
    EXPECT_EQ(Text("A1"), "6-x");
    EXPECT_EQ(Formula(0, 0), "");
    Set("D6", Variant(4.0));
    EXPECT_EQ(Text("A1"), "6-x");

    // The merged cell's own value is its formula's: the formula stays.
    SetF("A2", "D6*2");
    ASSERT_TRUE(grid_->MergeHoriz(0, 2, 1, W("-")));
    EXPECT_EQ(Formula(0, 1), "D6*2");
    Set("D6", Variant(5.0));
    EXPECT_EQ(Get("A2").AsDouble(), 10.0);
}

TEST_F(GridStructure, MergeGrowsOverCrossingMerges) {
    grid_->DoMergeAbsolute(1, 1, 2, 2);
    grid_->DoMergeAbsolute(2, 3, 3, 4);
    // A1:B2 meets B2:C3, which meets C4:D5 once the block reaches row 3.
    ASSERT_TRUE(grid_->MergeRect(TGridRect{0, 0, 1, 1}, true, W(""), W("")));
    const TZuroRovaCell* a1 = grid_->ReadCell(0, 0);
    EXPECT_EQ(a1->AddCols, 2);
    EXPECT_EQ(a1->AddRows, 2);
    ASSERT_TRUE(grid_->MergeRect(TGridRect{0, 2, 2, 3}, true, W(""), W("")));
    EXPECT_EQ(a1->AddCols, 3);
    EXPECT_EQ(a1->AddRows, 4);
    EXPECT_EQ(grid_->UsedCells->MergedCells.size(), 1u);

    // The loaders' merge is cut at the counts and leaves values and the
    // screen alone.
    Set("C6", Variant(1.0));
    TZuroRovaHeadlessHost* host = grid_->HeadlessHost();
    host->TakeRepaintCount();
    grid_->DoMergeAbsolute(1, 5, 10, 10);
    const TZuroRovaCell* b6 = grid_->ReadCell(1, 5);
    ASSERT_NE(b6, nullptr);
    EXPECT_EQ(b6->AddCols, 2);
    EXPECT_EQ(b6->AddRows, 0);
    EXPECT_TRUE(b6->Value.IsEmpty());
    EXPECT_EQ(grid_->UsedCells->FindCell(2, 5), nullptr);
    EXPECT_EQ(host->TakeRepaintCount(), 0);
}

TEST_F(GridStructure, InsertRowExJoinsTheLeadingColumns) {
    ASSERT_TRUE(grid_->InsertRowEx(2, 1, true));
    EXPECT_EQ(grid_->GetRowCount(), 7);
    EXPECT_EQ(grid_->ReadCell(0, 1)->AddRows, 1);
    EXPECT_EQ(grid_->ReadCell(1, 1)->AddRows, 1);
    EXPECT_EQ(grid_->ReadCell(1, 2), grid_->ReadCell(1, 1));
    EXPECT_EQ(grid_->ReadCell(2, 1), nullptr);
    // Inserted inside that merge: the merge grows over the new row instead.
    ASSERT_TRUE(grid_->InsertRowEx(2, 1, true));
    EXPECT_EQ(grid_->ReadCell(0, 1)->AddRows, 2);
    EXPECT_EQ(grid_->UsedCells->MergedCells.size(), 2u);
    // At the end of the grid the new row is the last one.
    ASSERT_TRUE(grid_->InsertRowEx(1, 7, true));
    EXPECT_EQ(grid_->GetRowCount(), 9);
    EXPECT_EQ(grid_->ReadCell(0, 7)->AddRows, 1);
    EXPECT_FALSE(grid_->InsertRowEx(1, 9, false));
}

// A host whose selection fails: a merge at the current cell meets it inside
// the edit.
class FailingSelectionHost : public TZuroRovaHeadlessHost {
public:
    using TZuroRovaHeadlessHost::TZuroRovaHeadlessHost;
    void SelectionAddCoord(int, int, int, int) override { throw std::runtime_error("fails"); }
};

TEST_F(GridStructure, AFailingEditGivesTheLocksBack) {
    ASSERT_TRUE(grid_->FocusCell(0, 0));
    grid_->SetHost(new FailingSelectionHost(grid_), true);
    EXPECT_THROW(grid_->MergeHoriz(0, 1, 0, W("-")), std::runtime_error);
    EXPECT_EQ(grid_->GetUpdateCount(), 0);
    EXPECT_TRUE(grid_->InsertRow(0));
    EXPECT_EQ(grid_->GetUpdateCount(), 0);
}

// ---------------------------------------------------------------------------

class GridCompare : public zrtest::Checked<zrtest::GridTest> {};

TEST_F(GridCompare, Default) {
    struct Case {
        const char* name;
        Variant first;
        Variant second;
        int expected;
    };
    const Variant none;
    const Case cases[] = {
        {"two empty cells are equal", none, none, 0},
        {"empty before a number", none, Variant(1.0), -1},
        {"a number after empty", Variant(1.0), none, 1},
        {"empty before a text", none, Variant(W("a")), -1},
        {"alpha before beta", Variant(W("α")), Variant(W("β")), -1},
        {"beta after alpha", Variant(W("β")), Variant(W("α")), 1},
        {"case counts: B before a", Variant(W("B")), Variant(W("a")), -1},
        {"equal texts", Variant(W("x")), Variant(W("x")), 0},
        {"8-bit text against 16-bit text", Variant("b"), Variant(W("a")), 1},
        {"number against text by shown texts", Variant(10.0), Variant(W("9")), -1},
        {"reals by value", Variant(2.5), Variant(10.0), -1},
        {"integer against real", Variant(3), Variant(2.5), 1},
        {"integers by value", Variant(3), Variant(12), -1},
        {"equal integers", Variant(7), Variant(7), 0},
        {"true (-1) before false (0)", Variant(true), Variant(false), -1},
        {"date against real", Variant::FromDate(2.0), Variant(1.5), 1},
        {"currency against integer", Variant::FromCurrency(25000), Variant(2), 1},
        {"an error by its shown text", Variant::FromError(7), Variant(5), -1},
    };
    TZuroRovaCell* c1 = grid_->GetCells(0, 0);
    TZuroRovaCell* c2 = grid_->GetCells(1, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c1->Value = c.first;
        c2->Value = c.second;
        EXPECT_EQ(grid_->DefaultCompareCells(c1, c2), c.expected);
    }
}

TEST_F(GridCompare, Dispatcher) {
    TZuroRovaCell* c1 = grid_->GetCells(0, 0);
    TZuroRovaCell* c2 = grid_->GetCells(1, 0);
    int result = 5;
    EXPECT_FALSE(grid_->CompareCells(c1, c2, result));
    EXPECT_EQ(result, 5);
    grid_->OnCompareCells = [&](TComponent* sender, TZuroRovaCell* a, TZuroRovaCell* b, int& r) {
        EXPECT_EQ(sender, grid_);
        r = a == c1 && b == c2 ? -1 : 1;
        throw std::runtime_error("handler fails");
    };
    EXPECT_TRUE(grid_->CompareCells(c1, c2, result));
    EXPECT_EQ(result, -1);
}

} // namespace
