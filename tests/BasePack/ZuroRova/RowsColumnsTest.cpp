#include "ZuroRovaTestSupport.h"

namespace {

using zrtest::GridTest;
using zrtest::Utf8;

class RowsColumnsTest : public GridTest {
protected:
    void SetUp() override {
        GridTest::SetUp();
        grid_->SetFixedRows(1);
        grid_->SetFixedCols(1);
        host_ = grid_->HeadlessHost();
        host_->TakeRepaintCount();
    }
    TZuroRovaHeadlessHost* host_ = nullptr;
};

TEST_F(RowsColumnsTest, GridLineSettingsStayNotSetAtTheInheritedValue) {
    TZuroRovaRow* row = grid_->GetAbsoluteRows(4);
    TZuroRovaColumn* fixedColumn = grid_->GetAbsoluteCols(0);
    // The inherited value stores nothing and repaints nothing.
    row->SetGridLineColor(grid_->GridLineColor);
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
    EXPECT_EQ(host_->TakeRepaintCount(), 2);
    // clDefault and 255 return to not set.
    row->SetGridLineColor(clDefault);
    row->SetGridLineWidth(255);
    EXPECT_FALSE(row->IsGridLineColorStored());
    EXPECT_FALSE(row->IsGridLineWidthStored());
    EXPECT_EQ(row->GetGridLineColor(), grid_->GridLineColor);
    TZuroRovaColumn* column = grid_->GetAbsoluteCols(3);
    column->SetFixedRowsGridLineColor(clBlue);
    EXPECT_TRUE(column->IsFixedRowsGridLineColorStored());
    EXPECT_EQ(grid_->GridLineColorRight(3, 0), clBlue);
    EXPECT_EQ(grid_->GridLineColorRight(3, 5), grid_->GridLineColor);
    // A hidden row repaints nothing.
    row->SetVisible(false);
    host_->TakeRepaintCount();
    row->SetGridLineColor(clLime);
    EXPECT_EQ(host_->TakeRepaintCount(), 0);
}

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

TEST_F(RowsColumnsTest, TheDesignerMovesCellsToFreePositions) {
    Set("C3", Variant(5.0));
    SetF("A1", "C3*2");
    TZuroRovaCell* cell = Cell("C3");
    // At run time the position stays.
    cell->SetAbsoluteRow(8);
    EXPECT_EQ(cell->GetAbsoluteRow(), 2);
    grid_->Designing = true;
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
    grid_->Designing = false;
    grid_->Loading = true;
    cell->SetAbsoluteCol(6);
    grid_->Loading = false;
    EXPECT_EQ(grid_->ReadAbsoluteCell(6, 8), cell);
    EXPECT_EQ(grid_->ReadAbsoluteCell(2, 8), nullptr);
}

TEST_F(RowsColumnsTest, TheDesignerMovesAColumnWithItsWidth) {
    TZuroRovaColumn* column = grid_->GetAbsoluteCols(2);
    grid_->SetColWidths(2, 90);
    column->SetFormat(false, u"0.000");
    grid_->Designing = true;
    column->SetAbsoluteNumber(5);
    EXPECT_EQ(column->AbsoluteNumber, 5);
    EXPECT_EQ(grid_->ReadAbsoluteColumn(5), column);
    EXPECT_EQ(grid_->ReadAbsoluteColumn(2), nullptr);
    EXPECT_EQ(grid_->GetHost()->GetColWidths(5), 90);
    EXPECT_EQ(grid_->GetHost()->GetColWidths(2), 64);
    EXPECT_EQ(Utf8(grid_->CellFormat(5, 7)), "0.000");
    // A number taken by another column or outside the grid is refused.
    grid_->GetAbsoluteCols(6);
    column->SetAbsoluteNumber(6);
    column->SetAbsoluteNumber(26);
    EXPECT_EQ(column->AbsoluteNumber, 5);
    TZuroRovaRow* row = grid_->GetAbsoluteRows(3);
    grid_->SetRowHeights(3, 30);
    row->SetAbsoluteNumber(9);
    EXPECT_EQ(grid_->GetHost()->GetRowHeights(9), 30);
    EXPECT_EQ(row->GetHeight(), 30);
}

} // namespace
