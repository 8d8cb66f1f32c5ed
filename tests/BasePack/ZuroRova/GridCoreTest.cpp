// The grid control's core: its defaults, counts and fixed counts with the
// current cell, anchor and top-left following them, hidden and deleted
// lines, scaling, the update lock's gates, row fitting, the scroll thumbs
// and a worker's fill of a hidden, locked grid.

#include "BasePack/ZuroRova/ZuroRovaSelection.h"
#include "GridWindowSupport.h"
#include "ZuroRovaTestSupport.h"

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using zrtest::GridTest;
using zrtest::GridWindowTest;
using zrtest::OpenGrid;

// ---------------------------------------------------------------------------
// Defaults and counts

TEST(GridCore, Defaults) {
    OpenGrid grid(nullptr);
    EXPECT_EQ(grid.GetColCount(), 5);
    EXPECT_EQ(grid.GetRowCount(), 5);
    EXPECT_EQ(grid.GetFixedCols(), 1);
    EXPECT_EQ(grid.GetFixedRows(), 1);
    EXPECT_EQ(grid.AbsoluteFixedCols, 1);
    EXPECT_EQ(grid.AbsoluteFixedRows, 1);
    EXPECT_EQ(grid.GetDefaultColWidth(), 64);
    EXPECT_EQ(grid.GetDefaultRowHeight(), 17);
    EXPECT_EQ(grid.GetWidth(), 324);
    EXPECT_EQ(grid.GetHeight(), 89);
    EXPECT_EQ(grid.UsedCells->Count(), 0);
    EXPECT_EQ(grid.UsedColumns->Count(), 0);
    EXPECT_EQ(grid.UsedRows->Count(), 0);
    EXPECT_EQ(grid.Options, 0x0E8F8CDFu);
    // The grid draws its own lines: the base lays cells out without them
    // and sizes columns and rows in the fixed band.
    EXPECT_EQ(grid.TCustomGrid::GetOptions().Bits(),
              TGridOptions({goRangeSelect, goRowSizing, goColSizing, goTabs}).Bits());
    EXPECT_FALSE(grid.GetDefaultDrawing());
    EXPECT_TRUE(grid.GetVirtualView());
    EXPECT_EQ(std::string(grid.GetFont()->GetName().c_str()), "Arial");
    EXPECT_EQ(grid.GetFont()->GetSize(), 10);
    EXPECT_TRUE(grid.GetShowHint());
    EXPECT_EQ(grid.GetColor(), clWindow);
    EXPECT_EQ(grid.GetFixedColor(), clBtnFace);
    EXPECT_EQ(grid.GetBorderStyle(), bsSingle);
    EXPECT_EQ(grid.GetHost(), static_cast<TZuroRovaHost*>(grid.GetHost()));
    EXPECT_EQ(grid.HeadlessHost(), nullptr);
    // The current cell and the selection start at the first scrolled cell.
    EXPECT_EQ(grid.ReadFCurrent(), (TGridCoord{1, 1}));
    EXPECT_EQ(grid.GetCellSelection()->GetRect(), (TGridRect{1, 1, 1, 1}));
}

struct CountCase {
    const char* name;
    std::function<void(OpenGrid&)> change;
    int cols, rows, fixedCols, fixedRows, baseFixedRows;
    TGridCoord current, anchor, topLeft;
};

TEST(GridCore, Counts) {
    const CountCase cases[] = {
        {"no rows become one",
         [](OpenGrid& g) { g.SetRowCount(0); },
         5,
         1,
         1,
         1,
         0,
         {-1, -1},
         {-1, -1},
         {1, 0}},
        {"too many columns are capped",
         [](OpenGrid& g) { g.SetColCount(134217726); },
         134217725,
         5,
         1,
         1,
         1,
         {1, 1},
         {1, 1},
         {1, 1}},
        {"every row fixed",
         [](OpenGrid& g) { g.SetFixedRows(5); },
         5,
         5,
         1,
         5,
         4,
         {-1, -1},
         {-1, -1},
         {1, 4}},
        {"every row fixed, fixed rows selectable",
         [](OpenGrid& g) {
             g.Options |= pgoSelectFixedRows;
             g.SetFixedRows(5);
         },
         5,
         5,
         1,
         5,
         4,
         {1, 1},
         {1, 1},
         {1, 4}},
        {"fewer rows than fixed ones",
         [](OpenGrid& g) {
             g.SetRowCount(8);
             g.SetFixedRows(5);
             g.SetRowCount(3);
         },
         5,
         3,
         1,
         3,
         2,
         {-1, -1},
         {-1, -1},
         {1, 2}},
        {"the current column past the new count",
         [](OpenGrid& g) {
             g.SetColCount(10);
             g.SetCol(8);
             g.SetColCount(4);
         },
         4,
         5,
         1,
         1,
         1,
         {3, 1},
         {3, 1},
         {3, 1}},
        {"fixed columns keep one scrollable column",
         [](OpenGrid& g) { g.SetFixedCols(9); },
         5,
         5,
         4,
         1,
         1,
         {4, 1},
         {4, 1},
         {4, 1}},
        {"no fixed lines",
         [](OpenGrid& g) {
             g.SetFixedCols(0);
             g.SetFixedRows(0);
         },
         5,
         5,
         0,
         0,
         0,
         {1, 1},
         {1, 1},
         {0, 0}},
        {"row select spans the row",
         [](OpenGrid& g) {
             g.Options |= pgoRowSelect;
             g.SetRowCount(6);
         },
         5,
         6,
         1,
         1,
         1,
         {1, 1},
         {4, 1},
         {1, 1}},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.name);
        OpenGrid grid(nullptr);
        c.change(grid);
        EXPECT_EQ(grid.GetColCount(), c.cols);
        EXPECT_EQ(grid.GetRowCount(), c.rows);
        EXPECT_EQ(grid.GetFixedCols(), c.fixedCols);
        EXPECT_EQ(grid.GetFixedRows(), c.fixedRows);
        EXPECT_EQ(grid.GetBaseFixedRows(), c.baseFixedRows);
        EXPECT_EQ(grid.ReadFCurrent(), c.current);
        EXPECT_EQ(grid.ReadFAnchor(), c.anchor);
        EXPECT_EQ(grid.ReadFTopLeft(), c.topLeft);
        EXPECT_EQ(grid.GetTopRow(), c.fixedRows == c.rows ? -1 : c.topLeft.Y);
        EXPECT_EQ(grid.GetUpdateCount(), 0);
    }
}

class GridCoreObjects : public GridTest {};

TEST_F(GridCoreObjects, ShrinkingDeletesTheObjectsBeyondHiddenOnesToo) {
    grid_->SetColCount(6);
    for (int c = 0; c < 6; ++c) {
        grid_->GetCells(c, 1)->SetValue(Variant(c * 1.0));
    }
    grid_->HideColumn(4);
    ASSERT_EQ(grid_->GetHiddenColCount(), 1);
    grid_->SetColCount(3);
    EXPECT_EQ(grid_->GetHiddenColCount(), 0);
    EXPECT_EQ(grid_->GetAbsoluteColCount(), 3);
    EXPECT_EQ(grid_->ReadAbsoluteColumn(4), nullptr);
    EXPECT_EQ(grid_->ReadAbsoluteCell(3, 1), nullptr);
    EXPECT_EQ(grid_->ReadAbsoluteCell(5, 1), nullptr);
    EXPECT_NE(grid_->ReadAbsoluteCell(2, 1), nullptr);
}

TEST_F(GridCoreObjects, HiddenLines) {
    grid_->SetColCount(6);
    grid_->SetFixedCols(1);
    grid_->SetColWidths(3, 90);
    int hiddenEvents = 0;
    grid_->OnColumnHidden = [&](TComponent*, TZuroRovaColumn*) { ++hiddenEvents; };
    grid_->GetCells(3, 2)->SetValue(Variant(7.0));

    grid_->HideColumn(3);
    EXPECT_EQ(grid_->GetColCount(), 5);
    EXPECT_EQ(hiddenEvents, 1);
    EXPECT_EQ(grid_->ColumnAbsoluteNumber(3), 4);
    EXPECT_EQ(grid_->ColumnVisibleNumber(3), -1);
    EXPECT_EQ(grid_->GetHiddenCols(0)->AbsoluteNumber, 3);
    EXPECT_EQ(grid_->ShowHiddenColumn(0), 3);
    EXPECT_EQ(hiddenEvents, 1);
    EXPECT_EQ(grid_->GetColWidths(3), 90);
    EXPECT_EQ(grid_->ReadCell(3, 2)->Value.AsDouble(), 7.0);
    EXPECT_EQ(grid_->ShowHiddenColumn(0), -1);

    // A fixed column hidden lowers FixedCols but not the absolute count;
    // shown again it is fixed again.
    grid_->HideColumn(0);
    EXPECT_EQ(grid_->GetFixedCols(), 0);
    EXPECT_EQ(grid_->AbsoluteFixedCols, 1);
    EXPECT_EQ(grid_->ShowHiddenColumn(0), 0);
    EXPECT_EQ(grid_->GetFixedCols(), 1);

    // The only scrollable column stays.
    grid_->SetColCount(2);
    grid_->HideColumn(1);
    EXPECT_EQ(grid_->GetColCount(), 2);
    EXPECT_EQ(grid_->GetHiddenColCount(), 0);

    // Rows: a hidden fixed row lowers FixedRows; one row always stays.
    grid_->SetRowCount(4);
    grid_->SetFixedRows(2);
    grid_->HideRow(1);
    EXPECT_EQ(grid_->GetFixedRows(), 1);
    EXPECT_EQ(grid_->GetRowCount(), 3);
    EXPECT_EQ(grid_->ShowHiddenRow(0), 1);
    EXPECT_EQ(grid_->GetFixedRows(), 2);
    grid_->SetRowCount(1);
    grid_->HideRow(0);
    EXPECT_EQ(grid_->GetRowCount(), 1);
}

TEST_F(GridCoreObjects, DeletedColumns) {
    grid_->SetColCount(4);
    Set("B1", Variant(5.0));
    SetF("D1", "B1*2");
    ASSERT_EQ(Get("D1").AsDouble(), 10.0);
    EXPECT_TRUE(grid_->DeleteColumn(1));
    EXPECT_EQ(grid_->GetColCount(), 3);
    // The formula moved to C1 and lost the cell it named.
    EXPECT_EQ(zrtest::Utf8(grid_->GetCells(2, 0)->GetFormula()), "#REF!*2");
    EXPECT_EQ(Text("C1"), "#REF!");

    // The last column stays; an absolute number outside the grid is refused.
    grid_->SetColCount(1);
    EXPECT_FALSE(grid_->DeleteColumn(0));
    EXPECT_FALSE(grid_->DeleteAbsoluteColumn(5));
    EXPECT_EQ(grid_->GetColCount(), 1);

    // A hidden column goes by its absolute number without touching the view.
    grid_->SetColCount(4);
    grid_->HideColumn(2);
    EXPECT_TRUE(grid_->DeleteAbsoluteColumn(2));
    EXPECT_EQ(grid_->GetHiddenColCount(), 0);
    EXPECT_EQ(grid_->GetColCount(), 3);
    EXPECT_EQ(grid_->GetAbsoluteColCount(), 3);
}

TEST_F(GridCoreObjects, WidthsAndHeights) {
    auto* grid = new OpenGrid(form_.get());
    grid->SetHost(new TZuroRovaHeadlessHost(grid), true);
    grid->SetColCount(26);
    TZuroRova* grid_ = grid;
    std::vector<std::vector<int>> events;
    grid_->OnColumnWidthChanged = [&](TComponent*, int i, int o, int n) {
        events.push_back({i, o, n});
    };
    grid_->GetCols(2)->SetMinWidth(20);
    grid_->SetColWidths(2, 5);
    EXPECT_EQ(grid_->GetColWidths(2), 20);
    grid_->SetColWidths(3, 500);
    EXPECT_EQ(grid_->GetColWidths(3), 500);
    EXPECT_NE(grid->ReadFColWidths(), nullptr);
    // Back to the default everywhere: no width array is kept.
    grid_->SetColWidths(2, 64);
    grid_->SetColWidths(3, 64);
    EXPECT_EQ(grid->ReadFColWidths(), nullptr);
    EXPECT_EQ(events, (std::vector<std::vector<int>>{
                          {2, 64, 20}, {3, 64, 500}, {2, 20, 64}, {3, 500, 64}}));
    EXPECT_THROW(grid_->SetColWidths(26, 10), EInvalidGridOperation);
    EXPECT_THROW(grid_->GetRowHeights(-1), EInvalidGridOperation);
    grid_->SetRowHeights(4, -5);
    EXPECT_EQ(grid_->GetRowHeights(4), 0);
}

TEST(GridCore, Scale) {
    for (bool ownWidths : {false, true}) {
        SCOPED_TRACE(ownWidths ? "with a width array" : "without a width array");
        TZuroRova grid(nullptr);
        grid.SetHost(new TZuroRovaHeadlessHost(&grid), true);
        if (ownWidths) {
            grid.SetColWidths(2, 100);
        }
        TZuroRovaCell* cell = grid.GetCells(1, 1);
        cell->GetInnerBorder()->SetWidth(250);
        cell->GetFont()->SetSize(1);
        grid.ChangeScale(120, 96);
        EXPECT_EQ(grid.GetDefaultColWidth(), 80);
        EXPECT_EQ(grid.GetColWidths(1), 80);
        EXPECT_EQ(grid.GetColWidths(2), ownWidths ? 125 : 80);
        EXPECT_EQ(cell->ReadFInnerBorder()->GetWidthLeft(), 255);
        EXPECT_EQ(cell->CalcFont().GetSize(), 1);
        EXPECT_EQ(grid.GetUpdateCount(), 0);
    }
}

// ---------------------------------------------------------------------------
// Row fitting

class GridRefit : public GridTest {};

TEST_F(GridRefit, Rows) {
    const int one = grid_->GetDefaultRowHeight();
    // A vertically merged cell's extra height goes to its last row.
    TZuroRovaCell* tall = grid_->GetCells(1, 2);
    tall->SetAddRows(1);
    tall->SetValue(Variant(WideString(u"a\r\nb\r\nc\r\nd")));
    EXPECT_TRUE(grid_->AutoSizeRow(2));
    const int need = tall->CalcHeight();
    // Its first row holds no cell of its own and keeps the default.
    EXPECT_EQ(grid_->GetRowHeights(2), one);
    EXPECT_EQ(grid_->GetRowHeights(3), need);
    // Fitting the other row of the pair fits the same.
    EXPECT_FALSE(grid_->AutoSizeRow(3));

    // A handler may refuse or decide the height.
    grid_->OnResizeRow = [](TComponent*, int row, int& height, bool& can) {
        if (row == 6) {
            can = false;
        }
        if (row == 7) {
            height = 40;
        }
    };
    grid_->GetCells(1, 6)->SetValue(Variant(WideString(u"x\r\ny")));
    grid_->GetCells(1, 7)->SetValue(Variant(WideString(u"x\r\ny")));
    EXPECT_FALSE(grid_->AutoSizeRow(6));
    EXPECT_EQ(grid_->GetRowHeights(6), one);
    EXPECT_TRUE(grid_->AutoSizeRow(7));
    EXPECT_EQ(grid_->GetRowHeights(7), 40);
    grid_->OnResizeRow = nullptr;

    // Rows out of range are skipped.
    grid_->GetCells(1, 5)->SetValue(Variant(WideString(u"x\r\ny\r\nz")));
    EXPECT_TRUE(grid_->AutoSizeRowsEx({0, 5, 99}));
    EXPECT_GT(grid_->GetRowHeights(5), 2 * one);
    EXPECT_FALSE(grid_->AutoSizeRowsEx({}));
}

// The fit at the end of a lock measures every row in one visit of the cells
// (made column by column here, out of the list's order); a row-size handler
// makes it go row by row. Both give every row the same height: grown for
// lines and wrapped words, back to the default for a tall row emptied,
// nothing for a hidden column's cell, a merged cell over its columns' width.
TEST_F(GridRefit, OneVisitFitsAsRowByRow) {
    const auto fill = [this](const char* name, bool handler) {
        TZuroRova* grid = MakeGrid(name, 8, 60);
        std::vector<int> reported;
        if (handler) {
            grid->OnRowHeightChanged = [&reported](TComponent*, int row, int, int) {
                reported.push_back(row);
            };
        }
        grid->SetColWidths(3, 30);
        grid->SetRowHeights(36, 90);
        grid->GetCols(6)->SetVisible(false);
        grid->DisableControls();
        for (int c = 0; c < 8; ++c) {
            for (int r = 0; r < 60; ++r) {
                if ((r + c) % 7 == 0) {
                    grid->GetAbsoluteCells(c, r)->SetValue(
                        Variant(WideString(u"one\r\ntwo\r\nthree")));
                } else if (c == 3 && r % 5 == 0) {
                    grid->GetAbsoluteCells(c, r)->SetValue(Variant(WideString(u"words that wrap")));
                } else if ((r + 2 * c) % 3 == 0) {
                    grid->GetAbsoluteCells(c, r)->SetValue(Variant(r * 1.25 - c));
                }
            }
        }
        grid->GetAbsoluteCells(6, 43)->SetValue(Variant(WideString(u"a\r\nb\r\nc\r\nd\r\ne")));
        TZuroRovaCell* merged = grid->GetAbsoluteCells(2, 44);
        merged->SetValue(Variant(WideString(u"a long text over two columns")));
        merged->SetAddCols(1);
        grid->EnableControls();
        std::vector<int> heights;
        for (int r = 0; r < grid->GetRowCount(); ++r) {
            heights.push_back(grid->GetRowHeights(r));
        }
        if (handler) {
            EXPECT_FALSE(reported.empty());
        }
        grid->OnRowHeightChanged = nullptr;
        return heights;
    };
    const std::vector<int> once = fill("OneVisit", false);
    const std::vector<int> byRow = fill("RowByRow", true);
    EXPECT_EQ(once, byRow);
    const int one = grid_->GetDefaultRowHeight();
    // Row 7 holds three lines, row 15 wrapped words; rows 1, 36 (tall before)
    // and 43 hold numbers and, in the hidden column only, lines.
    EXPECT_GT(once[7], 2 * one);
    EXPECT_GT(once[15], one);
    EXPECT_EQ(once[1], one);
    EXPECT_EQ(once[36], one);
    EXPECT_EQ(once[43], one);
}

TEST_F(GridRefit, AValueChangeRefitsItsRowOnTheOwnHost) {
    TZuroRova grid(nullptr);
    grid.SetColCount(4);
    grid.SetRowCount(4);
    const int one = grid.GetDefaultRowHeight();
    TZuroRovaCell* cell = grid.GetCells(2, 2);
    cell->SetValue(Variant(WideString(u"one\r\ntwo")));
    EXPECT_GT(grid.GetRowHeights(2), one);
    cell->SetValue(Variant(WideString(u"one")));
    EXPECT_LE(grid.GetRowHeights(2), one);
}

TEST_F(GridRefit, AChainOfStaggeredMergedCellsFitsAsOneRange) {
    // Cells in two columns, each joining two rows, staggered by one row:
    // every row of the chain belongs to one range.
    const int n = 400;
    grid_->SetRowCount(n + 2);
    for (int r = 0; r < n; ++r) {
        TZuroRovaCell* cell = grid_->GetCells(1 + r % 2, r);
        cell->SetAddRows(1);
        cell->SetValue(Variant(WideString(u"a\r\nb\r\nc")));
    }
    int last = -1;
    grid_->DoResizeRow(0, true, true, &last);
    EXPECT_EQ(last, n);
    // From the chain's far end the same range is found.
    grid_->DoResizeRow(n, true, true, &last);
    EXPECT_EQ(last, n);
    for (int r = 0; r < n; ++r) {
        TZuroRovaCell* cell = grid_->ReadCell(1 + r % 2, r);
        EXPECT_GE(grid_->GetRowHeights(r) + grid_->GetRowHeights(r + 1), cell->CalcHeight() - 0)
            << "row " << r;
    }
}

// A shown grid measures rich text through its hidden rich edit: three
// paragraphs need three lines.
class GridRTFRefit : public GridWindowTest {};

TEST_F(GridRTFRefit, RichTextRowsAreFittedByTheRichEdit) {
    OpenGrid* grid = ShowGrid(5, 5, 400, 300);
    grid->RTFMode = true;
    TZuroRovaCell* cell = grid->GetCells(2, 2);
    cell->SetValue(Variant(WideString(u"{\\rtf1 one\\par two\\par three}")));
    const int one = grid->GetDefaultRowHeight();
    EXPECT_GT(grid->GetRowHeights(2), 2 * one);
    cell->SetValue(Variant(WideString(u"{\\rtf1 one}")));
    EXPECT_LE(grid->GetRowHeights(2), one);
}

// ---------------------------------------------------------------------------
// The update lock and the window

class GridLock : public GridWindowTest {};

TEST_F(GridLock, Gates) {
    OpenGrid* grid = ShowGrid(10, 40, 400, 300);
    ASSERT_EQ(UpdateKind(grid), NULLREGION);

    // Two locks, one release: nothing waits to be painted.
    EXPECT_EQ(grid->DisableControls(), 1);
    EXPECT_EQ(grid->DisableControls(), 2);
    grid->Invalidate();
    grid->GetCells(3, 3)->SetValue(Variant(1.0));
    EXPECT_EQ(grid->EnableControls(), 1);
    EXPECT_EQ(UpdateKind(grid), NULLREGION);
    // A locked grid answers no erase as done.
    EXPECT_EQ(SendMessageA(grid->GetHandle(), WM_ERASEBKGND, 0, 0), 0);
    // The last release repaints; a further one does nothing.
    EXPECT_EQ(grid->EnableControls(), 0);
    EXPECT_NE(UpdateKind(grid), NULLREGION);
    LayerTest::Pump();
    EXPECT_EQ(grid->EnableControls(), 0);
    EXPECT_EQ(UpdateKind(grid), NULLREGION);

    // Rows grown under the lock are fitted once at its end, and the scroll
    // range follows.
    const SCROLLINFO before = Bar(grid, SB_VERT);
    grid->DisableControls();
    for (int r = 1; r < 40; ++r) {
        grid->GetCells(2, r)->SetValue(Variant(WideString(u"one\r\ntwo\r\nthree")));
    }
    EXPECT_EQ(grid->GetRowHeights(5), grid->GetDefaultRowHeight());
    grid->EnableControls();
    EXPECT_GT(grid->GetRowHeights(5), 2 * grid->GetDefaultRowHeight());
    LayerTest::Pump();
    const SCROLLINFO after = Bar(grid, SB_VERT);
    EXPECT_LT(after.nPage, before.nPage);

    // An exception inside a batch gives the lock back.
    EXPECT_THROW(grid->SetColWidths(99, 1), EInvalidGridOperation);
    EXPECT_EQ(grid->GetUpdateCount(), 0);
}

// Rows measured ahead under the lock, a slice of cells at a time, are fitted
// at the lock's end as a measure of the whole grid then would fit them; a
// grid that gained cells, rows or columns since is measured again there.
TEST_F(GridLock, RowsMeasuredAheadFitAsTheLocksEndWould) {
    // Cells written column by column, as the table fill writes them, some of
    // them taller than one line; row 26 holds no cell but a height of its own.
    const auto fill = [](OpenGrid* grid) {
        grid->SetRowHeights(26, 3 * grid->GetDefaultRowHeight());
        for (int c = 1; c < 6; ++c) {
            for (int r = 1; r < 25; ++r) {
                const bool tall = (r * c) % 7 == 0;
                grid->GetCells(c, r)->SetValue(
                    tall ? Variant(WideString(c % 2 ? u"a\r\nb" : u"a\r\nb\r\nc"))
                         : Variant(r + c / 10.0));
            }
        }
    };
    const auto heights = [](OpenGrid* grid) {
        std::vector<int> out;
        for (int r = 0; r < grid->GetRowCount(); ++r) {
            out.push_back(grid->GetRowHeights(r));
        }
        return out;
    };
    const Variant fourLines(WideString(u"1\r\n2\r\n3\r\n4"));
    struct Case {
        const char* name;
        // What changes between the measure ahead and the lock's end.
        std::function<void(OpenGrid*)> change;
    };
    const Case cases[] = {
        {"nothing changes", [](OpenGrid*) {}},
        {"a cell added in a row measured short",
         [&](OpenGrid* grid) { grid->GetCells(7, 2)->SetValue(fourLines); }},
        {"a column added, with a tall cell",
         [&](OpenGrid* grid) {
             grid->SetColCount(grid->GetColCount() + 1);
             grid->GetCells(grid->GetColCount() - 1, 3)->SetValue(fourLines);
         }},
        {"a row added, with a tall cell",
         [&](OpenGrid* grid) {
             grid->SetRowCount(grid->GetRowCount() + 1);
             grid->GetCells(1, grid->GetRowCount() - 1)->SetValue(fourLines);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One grid shows at a time: each one's heights are taken before the
        // next is made.
        OpenGrid* whole = ShowGrid(8, 30, 400, 300);
        whole->DisableControls();
        fill(whole);
        c.change(whole);
        whole->EnableControls();
        const std::vector<int> expected = heights(whole);
        ASSERT_GT(expected[7], whole->GetDefaultRowHeight());
        ASSERT_EQ(expected[26], whole->GetDefaultRowHeight());

        OpenGrid* ahead = ShowGrid(8, 30, 400, 300);
        ahead->DisableControls();
        fill(ahead);
        const std::vector<int> before = heights(ahead);
        int slices = 1;
        while (!ahead->MeasureRowsAhead(7)) {
            ++slices;
        }
        EXPECT_GT(slices, 1);
        // Nothing is applied before the lock ends.
        EXPECT_EQ(heights(ahead), before);
        c.change(ahead);
        ahead->EnableControls();
        EXPECT_EQ(heights(ahead), expected);
    }
}

// The lock's end applies what was measured ahead rather than measuring every
// cell again: a text changed in place afterwards keeps the height measured
// (the measuring caller leaves the cells alone meanwhile).
TEST_F(GridLock, TheLocksEndAppliesTheRowsMeasuredAhead) {
    OpenGrid* grid = ShowGrid(4, 6, 400, 300);
    const int normal = grid->GetDefaultRowHeight();
    // Without the lock there is nothing to measure ahead.
    EXPECT_TRUE(grid->MeasureRowsAhead(1));
    grid->DisableControls();
    grid->GetCells(1, 2)->SetValue(Variant(WideString(u"a")));
    grid->GetCells(2, 3)->SetValue(Variant(WideString(u"a\r\nb")));
    while (!grid->MeasureRowsAhead(1)) {
    }
    grid->GetCells(1, 2)->SetValue(Variant(WideString(u"a\r\nb\r\nc")));
    grid->EnableControls();
    EXPECT_EQ(grid->GetRowHeights(2), normal);
    EXPECT_GT(grid->GetRowHeights(3), normal);
}

TEST_F(GridLock, ABaseCountBelowTheAnchorKeepsTheView) {
    OpenGrid* grid = ShowGrid(10, 40, 400, 300);
    grid->WriteFAnchor(TGridCoord{3, 30});
    grid->WriteFTopLeft(TGridCoord{1, 25});
    int topLeftEvents = 0;
    grid->OnTopLeftChanged = [&](TObject*) { ++topLeftEvents; };
    EXPECT_TRUE(grid->UpdateInheritedRowCount(20));
    EXPECT_EQ(grid->ReadFAnchor(), (TGridCoord{3, 19}));
    EXPECT_EQ(grid->ReadFTopLeft().Y, 19);
    EXPECT_EQ(topLeftEvents, 0);
}

TEST_F(GridLock, ThumbsAreAScreenPage) {
    // 1,000 rows of 17 pixels and 50 columns of 64 in a client of 780 x 580.
    OpenGrid* grid = ShowGrid(50, 1000);
    EXPECT_EQ(grid->GetClientWidth(), 780);
    EXPECT_EQ(grid->GetClientHeight(), 580);
    SCROLLINFO v = Bar(grid, SB_VERT);
    SCROLLINFO h = Bar(grid, SB_HORZ);
    EXPECT_EQ(v.nMax, 127);
    EXPECT_EQ(v.nPage, 4u);
    EXPECT_EQ(h.nMax, 127);
    EXPECT_EQ(h.nPage, 27u);
    // 33 rows show below the fixed one; pages overlap by a row.
    EXPECT_EQ(grid->CanonicalPageOfRow(1), (TZuroRovaPage{0, 0, 33, 1}));
    EXPECT_FALSE(grid->IsLastVertPage());
    EXPECT_NEAR(128 / grid->VertPages(), 4.0, 0.5);
    grid->SetTopRow(500);
    LayerTest::Pump();
    EXPECT_EQ(Bar(grid, SB_VERT).nPos, 66);
    grid->SetTopRow(999);
    EXPECT_TRUE(grid->IsLastVertPage());
    // A grid that fits has no bar to size.
    grid->SetRowCount(5);
    LayerTest::Pump();
    EXPECT_EQ(Bar(grid, SB_VERT).nMax, 0);
}

// ---------------------------------------------------------------------------
// A worker's fill

class GridFill : public GridWindowTest {};

TEST_F(GridFill, Worker) {
    OpenGrid* grid = ShowGrid(2, 2, 400, 300);
    grid->Hide();
    grid->DisableControls();
    LayerTest::Pump();
    TRect waitingBefore;
    const int kindBefore = UpdateKind(grid, &waitingBefore);
    const int cells = 100000;
    std::thread worker([grid] {
        grid->SetColCount(11);
        grid->SetRowCount(cells / 10 + 1);
        grid->SetFixedCols(1);
        grid->SetFixedRows(1);
        grid->SetCol(2);
        grid->SetRow(3);
        for (int r = 1; r <= cells / 10; ++r) {
            for (int c = 1; c <= 10; ++c) {
                TZuroRovaCell* cell = grid->GetCells(c, r);
                cell->SetValue(Variant(r + c / 100.0));
                cell->SetFormat(u"0.00");
                cell->SetHorizontalAlignment(haRight);
                if (c == 1) {
                    cell->GetFont()->SetColor(clNavy);
                }
            }
        }
    });
    worker.join();
    // Nothing reached the window meanwhile.
    TRect waitingAfter;
    EXPECT_EQ(UpdateKind(grid, &waitingAfter), kindBefore);
    EXPECT_EQ(waitingAfter, waitingBefore);
    EXPECT_EQ(grid->GetCol(), 2);
    EXPECT_EQ(grid->GetRow(), 3);
    EXPECT_EQ(zrtest::Utf8(grid->GetCells(5, 500)->GetPlainText()), "500.05");

    grid->Show();
    grid->EnableControls();
    EXPECT_NE(UpdateKind(grid), NULLREGION);
    LayerTest::Pump();
    EXPECT_EQ(UpdateKind(grid), NULLREGION);
    const SCROLLINFO v = Bar(grid, SB_VERT);
    EXPECT_EQ(v.nMax, 127);
    EXPECT_GE(v.nPage, 1u);
    EXPECT_LE(v.nPage, 2u);
}

} // namespace
