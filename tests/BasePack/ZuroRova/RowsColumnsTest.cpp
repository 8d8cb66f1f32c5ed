/*
 * Checks how the grid's row, column and cell objects keep settings of their own over inherited
 * ones, and what a change to them does to the grid. A test fetches an item from the grid, changes
 * it, then reads the result back through the item, the grid or the host that counts repaints. The
 * host's Take... calls return what has gathered and start again from nothing, so one whose result
 * is dropped clears earlier activity before the measured step. Many column calls take a leading
 * bool: true addresses the fixed rows, false the normal rows, and the two variants hold separate
 * values.
 */
#include "ZuroRovaTestSupport.h"

namespace {

using zrtest::Utf8;

using RowsColumnsTest = zrtest::Checked<zrtest::FixedGridTest>;

TEST_F(RowsColumnsTest, GridLineSettingsStayNotSetAtTheInheritedValue) {
    TZuroRovaRow* row = grid_->GetAbsoluteRows(4);
    TZuroRovaColumn* fixedColumn = grid_->GetAbsoluteCols(0);
    // The inherited value stores nothing and repaints nothing.
    row->SetGridLineColor(grid_->GridLineColor);
    // Column 0 is a fixed column, so the value it inherits is FixedGridLineColor; a row or column
    // in the normal area compares against GridLineColor.
    fixedColumn->SetGridLineColor(grid_->FixedGridLineColor);
    row->SetGridLineWidth(1);
    EXPECT_FALSE(row->IsGridLineColorStored());
    EXPECT_FALSE(fixedColumn->IsGridLineColorStored());
    EXPECT_FALSE(row->IsGridLineWidthStored());
    EXPECT_EQ(host_->TakeRepaintCount(), 0);
    row->SetGridLineColor(clRed);
    row->SetGridLineWidth(3);
    EXPECT_TRUE(row->IsGridLineColorStored());
    EXPECT_EQ(row->GetGridLineWidth(), 3);
    EXPECT_EQ(grid_->RowGridLineWidth(4), 3);
    EXPECT_EQ(grid_->GridLineColorBottom(5, 4), clRed);
    // One repaint for the colour and one for the width. The reads in between add none.
    EXPECT_EQ(host_->TakeRepaintCount(), 2);
    // clDefault and 255 return to not set.
    row->SetGridLineColor(clDefault);
    row->SetGridLineWidth(255);
    EXPECT_FALSE(row->IsGridLineColorStored());
    EXPECT_FALSE(row->IsGridLineWidthStored());
    EXPECT_EQ(row->GetGridLineColor(), grid_->GridLineColor);
    TZuroRovaColumn* column = grid_->GetAbsoluteCols(3);
    // This colour reaches the column's line only where it crosses a fixed row: row 0 shows clBlue,
    // while row 5 keeps the grid's colour.
    column->SetFixedRowsGridLineColor(clBlue);
    EXPECT_TRUE(column->IsFixedRowsGridLineColorStored());
    EXPECT_EQ(grid_->GridLineColorRight(3, 0), clBlue);
    EXPECT_EQ(grid_->GridLineColorRight(3, 5), grid_->GridLineColor);
    // A hidden row repaints nothing.
    row->SetVisible(false);
    // Clears whatever the earlier setters and the hiding itself have counted, so that the next
    // check sees the colour change alone.
    host_->TakeRepaintCount();
    row->SetGridLineColor(clLime);
    EXPECT_EQ(host_->TakeRepaintCount(), 0);
}

// Hiding takes an item out of the visible numbering but keeps its absolute number and its size.
// With column 3 of 26 hidden, 25 columns remain and visible position 3 leads to absolute column 4;
// showing it again restores both. Hiding it a second time must not lower the count again.
TEST_F(RowsColumnsTest, SetVisibleHidesAndShowsThroughTheGrid) {
    TZuroRovaColumn* column = grid_->GetAbsoluteCols(3);
    grid_->SetColWidths(3, 40);
    column->SetVisible(false);
    EXPECT_FALSE(column->GetVisible());
    EXPECT_EQ(grid_->GetColCount(), 25);
    EXPECT_EQ(grid_->ColumnAbsoluteNumber(3), 4);
    EXPECT_EQ(column->GetWidth(), 40);
    column->SetVisible(false);
    EXPECT_EQ(grid_->GetColCount(), 25);
    column->SetVisible(true);
    EXPECT_TRUE(column->GetVisible());
    EXPECT_EQ(grid_->GetColCount(), 26);
    EXPECT_EQ(grid_->ColumnAbsoluteNumber(3), 3);
    TZuroRovaRow* row = grid_->GetAbsoluteRows(7);
    row->SetVisible(false);
    EXPECT_EQ(grid_->GetRowCount(), 99);
    row->SetVisible(true);
    EXPECT_EQ(grid_->GetRowCount(), 100);
}

TEST_F(RowsColumnsTest, StoredPredicatesFollowTheOwnValues) {
    TZuroRovaColumn* column = grid_->GetAbsoluteCols(2);
    EXPECT_FALSE(column->IsFormatStored(false));
    column->SetFormat(false, u"0.0");
    EXPECT_TRUE(column->IsFormatStored(false));
    EXPECT_FALSE(column->IsFormatStored(true));
    EXPECT_FALSE(column->IsColorStored(true));
    EXPECT_FALSE(column->IsWordWrapStored(false));
    // The first argument picks the normal rows, the second is the value. False counts as an own
    // value here because it differs from what the grid hands down.
    column->SetWordWrap(false, false);
    EXPECT_TRUE(column->IsWordWrapStored(false));
    column->SetHorizontalAlignment(true, haCenter);
    EXPECT_TRUE(column->IsHorizontalAlignmentStored(true));
    EXPECT_FALSE(column->IsHorizontalAlignmentStored(false));
    column->SetColor(true, clYellow);
    EXPECT_TRUE(column->IsColorStored(true));
    EXPECT_FALSE(column->IsButtonColorStored(false));
    column->SetButtonColor(false, clRed);
    EXPECT_TRUE(column->IsButtonColorStored(false));
    TZuroRovaCell* cell = grid_->GetAbsoluteCells(2, 3);
    EXPECT_FALSE(cell->IsFormatStored());
    cell->SetFormat(u"0");
    EXPECT_TRUE(cell->IsFormatStored());
}

// The position of a cell can be changed only while the grid is being designed or loaded. A move
// takes the cell object itself along, so the old position reads as nullptr and the new one returns
// the same pointer. C3 is absolute column 2, row 2, and A1 starts out as 5 * 2 = 10.
TEST_F(RowsColumnsTest, TheDesignerMovesCellsToFreePositions) {
    Set("C3", Variant(5.0));
    SetF("A1", "C3*2");
    TZuroRovaCell* cell = Cell("C3");
    // At run time the position stays.
    cell->SetAbsoluteRow(8);
    EXPECT_EQ(cell->GetAbsoluteRow(), 2);
    grid_->ComponentState << csDesigning;
    cell->SetAbsoluteRow(8);
    EXPECT_EQ(cell->GetAbsoluteRow(), 8);
    EXPECT_EQ(grid_->ReadAbsoluteCell(2, 2), nullptr);
    EXPECT_EQ(grid_->ReadAbsoluteCell(2, 8), cell);
    // The formulas were recalculated: C3 is empty now.
    EXPECT_EQ(Get("A1").AsDouble(), 0.0);
    // A taken position or one outside the grid is refused.
    grid_->GetAbsoluteCells(4, 8);
    cell->SetAbsoluteCol(4);
    cell->SetAbsoluteCol(26);
    cell->SetAbsoluteCol(-1);
    EXPECT_EQ(cell->GetAbsoluteCol(), 2);
    // A stream that is read puts cells where it says.
    grid_->ComponentState >> csDesigning;
    grid_->ComponentState << csLoading;
    cell->SetAbsoluteCol(6);
    grid_->ComponentState >> csLoading;
    EXPECT_EQ(grid_->ReadAbsoluteCell(6, 8), cell);
    EXPECT_EQ(grid_->ReadAbsoluteCell(2, 8), nullptr);
}

// Moving a column carries its width and format to the new number, and the number it leaves falls
// back to the default width of 64. The format is read through a cell of column 5, which shows that
// cells there resolve against the moved column. Rows follow the same pattern with their height.
TEST_F(RowsColumnsTest, TheDesignerMovesAColumnWithItsWidth) {
    TZuroRovaColumn* column = grid_->GetAbsoluteCols(2);
    grid_->SetColWidths(2, 90);
    column->SetFormat(false, u"0.000");
    grid_->ComponentState << csDesigning;
    column->SetAbsoluteNumber(5);
    EXPECT_EQ(column->AbsoluteNumber, 5);
    EXPECT_EQ(grid_->ReadAbsoluteColumn(5), column);
    EXPECT_EQ(grid_->ReadAbsoluteColumn(2), nullptr);
    EXPECT_EQ(grid_->GetColWidths(5), 90);
    EXPECT_EQ(grid_->GetColWidths(2), 64);
    EXPECT_EQ(Utf8(grid_->CellFormat(5, 7)), "0.000");
    // A number taken by another column or outside the grid is refused.
    grid_->GetAbsoluteCols(6);
    column->SetAbsoluteNumber(6);
    column->SetAbsoluteNumber(26);
    EXPECT_EQ(column->AbsoluteNumber, 5);
    TZuroRovaRow* row = grid_->GetAbsoluteRows(3);
    grid_->SetRowHeights(3, 30);
    row->SetAbsoluteNumber(9);
    EXPECT_EQ(grid_->GetRowHeights(9), 30);
    EXPECT_EQ(row->GetHeight(), 30);
}

// The sort never rests on a column that is not sortable. When its column loses that ability, the
// sort passes to the nearest sortable column on the right, or to the left if the right has none. A
// number outside the grid throws instead of being passed on, and so does column 0 once the
// headings occupy it.
TEST_F(RowsColumnsTest, AnUnsortableSortColumnHandsTheSortOn) {
    grid_->SetSortColumn(3);
    grid_->GetAbsoluteCols(4)->SetSortable(false);
    grid_->GetAbsoluteCols(3)->SetSortable(false);
    // Column 4 refuses, column 5 takes it.
    EXPECT_EQ(grid_->GetSortColumn(), 5);
    grid_->SetSortColumn(4);
    EXPECT_EQ(grid_->GetSortColumn(), 5);
    // With nothing sortable to the right, the left takes it.
    grid_->SetSortColumn(25);
    grid_->GetAbsoluteCols(25)->SetSortable(false);
    EXPECT_EQ(grid_->GetSortColumn(), 24);
    EXPECT_THROW(grid_->SetSortColumn(26), EInvalidGridOperation);
    grid_->SetSpreadsheetHeaders(true);
    EXPECT_THROW(grid_->SetSortColumn(0), EInvalidGridOperation);
    // The sort indicator's cell is repainted where the sort goes.
    grid_->SortIndicator = true;
    // Drops the repaints caused by switching the indicator on; the 2 expected below belong to the
    // move of the sort to column 6 alone.
    host_->TakeRepaintCount();
    grid_->SetSortColumn(6);
    EXPECT_EQ(host_->TakeRepaintCount(), 2);
}

// A switch that makes the current cell uneditable has to close an open editor, and undoing the
// switch has to ask for it again. This holds only if the switch applies to the current cell, so
// both the column and the variant matter.
TEST_F(RowsColumnsTest, ColumnSwitchesCloseAndReopenTheEditorOnTheCurrentCell) {
    auto* host = new zrtest::EditingHost(grid_);
    // The editor is open on the current cell (2, 2).
    grid_->SetCol(2);
    grid_->SetRow(2);
    grid_->SetHost(host, true);
    TZuroRovaColumn* column = grid_->GetAbsoluteCols(2);
    column->SetReadOnly(false, true);
    EXPECT_FALSE(host->editorOpen);
    column->SetReadOnly(false, false);
    EXPECT_EQ(host->reopenRequests, 1);
    EXPECT_TRUE(host->editorOpen);
    // The fixed rows' twin does not reach the current cell in a normal row.
    column->SetCheckBox(true, true);
    EXPECT_TRUE(host->editorOpen);
    column->SetCheckBox(false, true);
    EXPECT_FALSE(host->editorOpen);
    column->SetCheckBox(false, false);
    EXPECT_TRUE(host->editorOpen);
    column->SetEnabled(false, false);
    EXPECT_FALSE(host->editorOpen);
    // Another column leaves the editor alone.
    host->editorOpen = true;
    grid_->GetAbsoluteCols(3)->SetButton(false, true);
    EXPECT_TRUE(host->editorOpen);
    grid_->SetHost(nullptr, false);
}

// Where a picture lies in its cell can affect the row height, so a new layout may need the rows
// fitted again, which shows as one repaint of the whole grid. Whole-grid repaints and smaller ones
// are counted separately, hence the two Take... calls.
TEST_F(RowsColumnsTest, ALayoutThatMovesAPictureReFitsTheRows) {
    TZuroRovaColumn* column = grid_->GetAbsoluteCols(2);
    TZuroRovaCell* cell = grid_->GetAbsoluteCells(2, 4);
    TBitmap bitmap;
    bitmap.SetSize(10, 10);
    cell->SetGraphic(&bitmap);
    host_->TakeGridRepaintCount();
    column->SetGraphicLayout(false, tlTop);
    // The picture already lies at the top: the column is only repainted.
    EXPECT_EQ(host_->TakeGridRepaintCount(), 0);
    column->SetGraphicLayout(false, tlBottom);
    EXPECT_EQ(host_->TakeGridRepaintCount(), 1);
    // The cell never got a layout of its own, so it shows the one of its column.
    EXPECT_EQ(cell->GetGraphicLayout(), tlBottom);
    // Without automatic row heights a repaint of the column does.
    grid_->Options &= ~(pgoAutoIncreaseRowHeights | pgoAutoDecreaseRowHeights);
    host_->TakeRepaintCount();
    column->SetGraphicLayout(false, tlCenter);
    EXPECT_EQ(host_->TakeGridRepaintCount(), 0);
    EXPECT_EQ(host_->TakeRepaintCount(), 1);
}

TEST_F(RowsColumnsTest, HeadingCellsResolveTheirOwnSwitches) {
    grid_->SetSpreadsheetHeaders(true);
    TZuroRovaColumn* column = grid_->GetAbsoluteCols(2);
    column->SetCheckBox(true, true);
    column->SetTextLayout(true, tlBottom);
    // The heading row shows no check box and centres its text; the heading
    // column puts its text at the bottom.
    EXPECT_FALSE(grid_->GetAbsoluteCells(2, 0)->GetCheckBox());
    EXPECT_EQ(grid_->GetAbsoluteCells(2, 0)->GetTextLayout(), tlCenter);
    EXPECT_EQ(grid_->GetAbsoluteCells(0, 5)->GetTextLayout(), tlBottom);
    // With two fixed rows, row 1 is a fixed row but not the heading row. There the column's values
    // for fixed rows apply, while row 0 keeps the rules of a heading. Column 3 was never changed,
    // so its normal cell stays at tlTop.
    grid_->SetFixedRows(2);
    EXPECT_TRUE(grid_->GetAbsoluteCells(2, 1)->GetCheckBox());
    EXPECT_EQ(grid_->GetAbsoluteCells(2, 1)->GetTextLayout(), tlBottom);
    EXPECT_EQ(grid_->GetAbsoluteCells(3, 5)->GetTextLayout(), tlTop);
}

TEST_F(RowsColumnsTest, ASpanChangeRepaintsWhatItsOuterBorderTouches) {
    TZuroRovaCell* plain = grid_->GetAbsoluteCells(3, 3);
    host_->TakeRepaintCount();
    plain->SetAddCols(1);
    EXPECT_EQ(host_->TakeRepaintCount(), 1);
    TZuroRovaCell* bordered = grid_->GetAbsoluteCells(6, 6);
    // Setting the border may cause repaints of its own, so the counter is cleared after it and
    // before the span changes.
    bordered->GetOuterBorder()->SetWidth(1);
    host_->TakeRepaintCount();
    bordered->SetAddRows(1);
    // The ring around a 1 x 2 cell.
    EXPECT_EQ(host_->TakeRepaintCount(), 10);
    // Column 25 is the last one, so the ring around this cell would need a column 26. One repaint
    // of the whole grid is expected here in place of single cells.
    TZuroRovaCell* edge = grid_->GetAbsoluteCells(25, 6);
    edge->GetOuterBorder()->SetWidth(1);
    host_->TakeGridRepaintCount();
    edge->SetAddRows(2);
    EXPECT_EQ(host_->TakeGridRepaintCount(), 1);
    // A span beyond the grid is refused.
    edge->SetAddCols(1);
    EXPECT_EQ(edge->AddCols, 0);
    // The current cell tells the selection where it starts.
    auto* host = new zrtest::EditingHost(grid_);
    // The editor is open on the current cell (2, 2).
    grid_->SetCol(2);
    grid_->SetRow(2);
    grid_->SetHost(host, true);
    grid_->GetAbsoluteCells(2, 2)->SetAddCols(2);
    EXPECT_EQ(host->added, (std::vector<std::pair<int, int>>{{2, 2}}));
    grid_->SetHost(nullptr, false);
}

// While loading, properties arrive one at a time, so a false Parent... may come when no own value
// is there. Format and HorizontalAlignment accept that; Color and WordWrap throw unless their
// value was set before. Outside loading, a false Parent... takes over the value that is inherited
// at that moment.
TEST_F(RowsColumnsTest, ParentFlagsWhileLoadingFollowTheStreamOrder) {
    TZuroRovaColumn* column = grid_->GetAbsoluteCols(2);
    TZuroRovaCell* cell = grid_->GetAbsoluteCells(3, 3);
    grid_->ComponentState << csLoading;
    // A false ParentFormat arrives alone (an own empty format is not written).
    column->SetParentFormat(false, false);
    cell->SetParentHorizontalAlignment(false);
    // The others need their value first.
    EXPECT_THROW(column->SetParentColor(false, false), EInvalidGridOperation);
    EXPECT_THROW(cell->SetParentColor(false), EInvalidGridOperation);
    EXPECT_THROW(column->SetParentWordWrap(true, false), EInvalidGridOperation);
    column->SetWordWrap(true, false);
    column->SetParentWordWrap(true, false);
    cell->SetColor(clRed);
    cell->SetParentColor(false);
    grid_->ComponentState >> csLoading;
    EXPECT_FALSE(column->GetParentFormat(false));
    EXPECT_EQ(column->GetFormat(false), WideString());
    EXPECT_FALSE(cell->GetParentHorizontalAlignment());
    EXPECT_FALSE(column->GetWordWrap(true));
    EXPECT_EQ(cell->GetColor(), clRed);
    // At run time a false Parent... freezes the inherited value.
    grid_->HorizontalAlignment = haRight;
    column->SetParentHorizontalAlignment(false, false);
    grid_->HorizontalAlignment = haLeft;
    EXPECT_EQ(column->GetHorizontalAlignment(false), haRight);
    column->SetParentHorizontalAlignment(false, true);
    EXPECT_EQ(column->GetHorizontalAlignment(false), haLeft);
}

// The four inheritable attributes of a column, in both variants: the
// inherited value stores nothing, another one becomes own and refreshes the
// variant's range (Format and WordWrap re-fit the rows of the cells that
// inherit them, HorizontalAlignment and Color repaint the column), a false
// Parent... freezes the grid's value and a true one follows it again; a
// hidden column refreshes nothing.
TEST_F(RowsColumnsTest, ColumnAttributesInheritUntilOwnAndRefreshTheirRange) {
    // One row of the table drives the whole sequence of steps below for one attribute. The lambdas
    // capture nothing, so they convert to plain function pointers, and what they work on has to
    // come in as arguments.
    struct Attribute {
        const char* name;
        // Selects which refresh is expected: true means the rows are fitted again and nothing is
        // repainted, false means one repaint and no row fitted.
        bool refitsRows;
        void (*keep)(TZuroRovaColumn*, bool fixedRows); // sets the effective value again
        void (*own)(TZuroRovaColumn*, bool fixedRows);  // sets a value the grid never has
        bool (*showsOwn)(const TZuroRovaColumn*, bool fixedRows);
        void (*changeGrid)(TZuroRova*);
        bool (*showsGrid)(const TZuroRovaColumn*, bool fixedRows); // the changed value
        bool (*parent)(const TZuroRovaColumn*, bool fixedRows);
        void (*setParent)(TZuroRovaColumn*, bool fixedRows, bool value);
        // Gives one cell a value of its own, so that it no longer depends on the column and must
        // be left out when rows are fitted.
        void (*cellOwns)(TZuroRovaCell*);
    };
    // The own value must differ from the grid's value both before and after changeGrid, or it
    // would store nothing. WordWrap has only two values, so own uses false and the grid stays at
    // true.
    const Attribute attributes[] = {
        {"Format", true, [](TZuroRovaColumn* c, bool f) { c->SetFormat(f, c->GetFormat(f)); },
         [](TZuroRovaColumn* c, bool f) { c->SetFormat(f, u"0.000"); },
         [](const TZuroRovaColumn* c, bool f) { return c->GetFormat(f) == WideString(u"0.000"); },
         [](TZuroRova* g) { g->Format = u"#"; },
         [](const TZuroRovaColumn* c, bool f) { return c->GetFormat(f) == WideString(u"#"); },
         [](const TZuroRovaColumn* c, bool f) { return c->GetParentFormat(f); },
         [](TZuroRovaColumn* c, bool f, bool v) { c->SetParentFormat(f, v); },
         [](TZuroRovaCell* cell) { cell->SetFormat(u"@"); }},
        {"WordWrap", true, [](TZuroRovaColumn* c, bool f) { c->SetWordWrap(f, c->GetWordWrap(f)); },
         [](TZuroRovaColumn* c, bool f) { c->SetWordWrap(f, false); },
         [](const TZuroRovaColumn* c, bool f) { return !c->GetWordWrap(f); },
         [](TZuroRova* g) { g->WordWrap = true; },
         [](const TZuroRovaColumn* c, bool f) { return c->GetWordWrap(f); },
         [](const TZuroRovaColumn* c, bool f) { return c->GetParentWordWrap(f); },
         [](TZuroRovaColumn* c, bool f, bool v) { c->SetParentWordWrap(f, v); },
         [](TZuroRovaCell* cell) { cell->SetWordWrap(false); }},
        {"HorizontalAlignment", false,
         [](TZuroRovaColumn* c, bool f) {
             c->SetHorizontalAlignment(f, c->GetHorizontalAlignment(f));
         },
         [](TZuroRovaColumn* c, bool f) { c->SetHorizontalAlignment(f, haCenter); },
         [](const TZuroRovaColumn* c, bool f) { return c->GetHorizontalAlignment(f) == haCenter; },
         [](TZuroRova* g) { g->HorizontalAlignment = haRight; },
         [](const TZuroRovaColumn* c, bool f) { return c->GetHorizontalAlignment(f) == haRight; },
         [](const TZuroRovaColumn* c, bool f) { return c->GetParentHorizontalAlignment(f); },
         [](TZuroRovaColumn* c, bool f, bool v) { c->SetParentHorizontalAlignment(f, v); },
         [](TZuroRovaCell* cell) { cell->SetHorizontalAlignment(haLeft); }},
        // A normal column inherits the grid's Color, its fixed rows FixedColor.
        {"Color", false, [](TZuroRovaColumn* c, bool f) { c->SetColor(f, c->GetColor(f)); },
         [](TZuroRovaColumn* c, bool f) { c->SetColor(f, clYellow); },
         [](const TZuroRovaColumn* c, bool f) { return c->GetColor(f) == clYellow; },
         [](TZuroRova* g) {
             // Both colours change, because the fixed rows follow FixedColor and the normal rows
             // Color; each variant then has a new value to show.
             g->SetColor(clAqua);
             g->SetFixedColor(clMaroon);
         },
         [](const TZuroRovaColumn* c, bool f) { return c->GetColor(f) == (f ? clMaroon : clAqua); },
         [](const TZuroRovaColumn* c, bool f) { return c->GetParentColor(f); },
         [](TZuroRovaColumn* c, bool f, bool v) { c->SetParentColor(f, v); },
         [](TZuroRovaCell* cell) { cell->SetColor(clRed); }},
    };
    for (const Attribute& a : attributes) {
        for (const bool fixedRows : {false, true}) {
            SCOPED_TRACE(std::string(a.name) +
                         (fixedRows ? " of the fixed rows" : " of the normal rows"));
            const std::string name = std::string(a.name) + (fixedRows ? "F" : "N");
            // Each of the 4 x 2 combinations gets a fresh grid, named for example FormatN or
            // FormatF, so no own value is left over from the run before. grid_ and host_ are
            // pointed at it together, since the counts must come from the host of this grid.
            grid_ = MakeGrid(name.c_str(), 26, 100);
            grid_->SetFixedRows(1);
            grid_->SetFixedCols(1);
            host_ = grid_->HeadlessHost();
            host_->SetRecordResizedRows(true);
            TZuroRovaColumn* column = grid_->GetAbsoluteCols(3);
            // Row 0 is the fixed row; rows 4 and 6 are normal, 6 with a value of its own.
            grid_->GetAbsoluteCells(3, 0);
            grid_->GetAbsoluteCells(3, 4);
            a.cellOwns(grid_->GetAbsoluteCells(3, 6));
            // A braced list, so this is a single row number and not a length: {0} for the fixed
            // rows, {4} for the normal ones. Row 6 is absent because its cell has a value of its
            // own, and the row of the other variant because its value does not change.
            const std::vector<int> inheritingRows{fixedRows ? 0 : 4};
            const std::vector<int> noRows;
            // Reads both records each time, which also empties them for the next step.
            auto expectRefresh = [&](const char* step) {
                SCOPED_TRACE(step);
                if (a.refitsRows) {
                    EXPECT_EQ(host_->TakeResizedRows(), inheritingRows);
                    EXPECT_EQ(host_->TakeRepaintCount(), 0);
                } else {
                    EXPECT_EQ(host_->TakeResizedRows(), noRows);
                    EXPECT_EQ(host_->TakeRepaintCount(), 1);
                }
            };
            host_->TakeResizedRows();
            host_->TakeRepaintCount();

            // Writes back the value the column already shows. It must stay inherited, with no
            // refresh.
            a.keep(column, fixedRows);
            EXPECT_TRUE(a.parent(column, fixedRows));
            EXPECT_EQ(host_->TakeResizedRows(), noRows);
            EXPECT_EQ(host_->TakeRepaintCount(), 0);

            a.own(column, fixedRows);
            EXPECT_FALSE(a.parent(column, fixedRows));
            EXPECT_TRUE(a.parent(column, !fixedRows)) << "the twin stays inherited";
            EXPECT_TRUE(a.showsOwn(column, fixedRows));
            expectRefresh("own value");
            a.changeGrid(grid_);
            EXPECT_TRUE(a.showsOwn(column, fixedRows));
            // A grid colour setter repaints the whole grid by itself; what
            // follows counts the column's own refresh.
            host_->TakeRepaintCount();

            // Dropping the own value shows the value the grid took on in the meantime: Format goes
            // from 0.000 to #. Asking for the same again right after changes nothing and must
            // refresh nothing.
            a.setParent(column, fixedRows, true);
            EXPECT_TRUE(a.parent(column, fixedRows));
            EXPECT_TRUE(a.showsGrid(column, fixedRows));
            expectRefresh("inherited again");
            a.setParent(column, fixedRows, true);
            EXPECT_EQ(host_->TakeResizedRows(), noRows);
            EXPECT_EQ(host_->TakeRepaintCount(), 0);

            // Freezing leaves the visible value as it is, but the value turns from inherited into
            // own, and that alone refreshes the range once.
            a.setParent(column, fixedRows, false);
            EXPECT_FALSE(a.parent(column, fixedRows));
            expectRefresh("frozen");
            a.setParent(column, fixedRows, true);
            host_->TakeResizedRows();
            host_->TakeRepaintCount();

            column->SetVisible(false);
            // Hiding the column repaints, so only that count is cleared. The recorded rows are
            // not, so the check below also shows that hiding fits no row again.
            host_->TakeRepaintCount();
            a.own(column, fixedRows);
            EXPECT_TRUE(a.showsOwn(column, fixedRows));
            EXPECT_EQ(host_->TakeResizedRows(), noRows);
            EXPECT_EQ(host_->TakeRepaintCount(), 0);
        }
    }
}

TEST_F(RowsColumnsTest, AColumnColourIgnoresTheNotSetColours) {
    TZuroRovaColumn* column = grid_->GetAbsoluteCols(3);
    // clNone and clDefault stand for no colour of its own, so setting either one on an inheriting
    // column stores nothing and repaints nothing, in both variants.
    column->SetColor(false, clNone);
    column->SetColor(true, clDefault);
    EXPECT_TRUE(column->GetParentColor(false));
    EXPECT_TRUE(column->GetParentColor(true));
    EXPECT_EQ(host_->TakeRepaintCount(), 0);
    // A fixed column inherits the fixed colour in its normal rows too.
    EXPECT_EQ(grid_->GetAbsoluteCols(0)->GetColor(false), grid_->GetFixedColor());
    EXPECT_EQ(column->GetColor(false), grid_->GetColor());
}

TEST_F(RowsColumnsTest, ItemsReachTheirCells) {
    grid_->GetAbsoluteCols(2)->SetVisible(false);
    TZuroRovaRow* row = grid_->GetAbsoluteRows(5);
    // Visible column 2 is absolute column 3 now.
    EXPECT_EQ(row->GetCells(2)->GetAbsoluteCol(), 3);
    EXPECT_EQ(row->GetAbsoluteCells(2)->GetAbsoluteCol(), 2);
    // With one of 26 columns hidden, the visible numbers run from 0 to 24, so 25 is the first one
    // refused.
    EXPECT_THROW(row->GetCells(25), EInvalidGridOperation);
    TZuroRovaColumn* column = grid_->GetAbsoluteCols(4);
    // Fetching the cells creates them: one in fixed row 0, two in normal rows 6 and 9. These are
    // the cells the lists below count.
    column->GetCells(0);
    column->GetCells(6);
    column->GetAbsoluteCells(9);
    int first = 0;
    // The range includes both ends, so 0 to -1 is an empty one: -1 - 0 + 1 = 0.
    int last = -1;
    // MakeList returns the range for one variant, false giving rows 6 and 9 and true row 0,
    // whereas MakeList2 spans both and gives 3. Once row 0 is the heading row it drops out, which
    // leaves 2.
    column->MakeList(false, first, last);
    EXPECT_EQ(last - first + 1, 2);
    column->MakeList(true, first, last);
    EXPECT_EQ(last - first + 1, 1);
    column->MakeList2(first, last);
    EXPECT_EQ(last - first + 1, 3);
    // With headings, the heading row belongs to neither range.
    grid_->SetSpreadsheetHeaders(true);
    column->MakeList2(first, last);
    EXPECT_EQ(last - first + 1, 2);
    // The number among the hidden columns, counted from 0, or -1 for a visible column. Column 2 is
    // the only one hidden, so it gets 0.
    EXPECT_EQ(column->GetHiddenNumber(), -1);
    EXPECT_EQ(grid_->GetAbsoluteCols(2)->GetHiddenNumber(), 0);
}

} // namespace
