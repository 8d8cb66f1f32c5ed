/*
 * Checks what cell borders, cell margins and grid line settings report, and how many repaints a
 * change to them asks of the host. The tests share one cell at column 3, row 3, and read the
 * host's repaint counter, which starts again from zero each time it is taken. A count therefore
 * covers everything since the previous take, so a test that prepares more cells or margins has to
 * empty the counter before the change it measures.
 */
#include "ZuroRovaTestSupport.h"

namespace {

// Gives each test a fresh grid with the cell at (3, 3) already fetched. The counter is emptied
// last, so that neither building the grid nor fetching the cell shows up in a test's first count.
class BordersTest : public zrtest::FixedGridTest {
protected:
    void SetUp() override {
        FixedGridTest::SetUp();
        cell_ = grid_->GetAbsoluteCells(3, 3);
        host_->TakeRepaintCount();
    }
    TZuroRovaCell* cell_ = nullptr;
};

TEST_F(BordersTest, ANewBorderTakesTheGridLinesColours) {
    // A cell's left edge is the line of the column before it, and its bottom edge the line of its
    // own row. Column 2 therefore colours the left side of cell (3, 3) and row 3 its bottom, while
    // the top, which belongs to row 2, keeps the grid's colour.
    grid_->GetAbsoluteCols(2)->SetGridLineColor(clRed);
    grid_->GetAbsoluteRows(3)->SetGridLineColor(clBlue);
    TZuroRovaCellInnerBorder* border = cell_->GetInnerBorder();
    EXPECT_EQ(border->GetColor(), clNone);
    EXPECT_EQ(border->GetWidth(), 0);
    EXPECT_EQ(border->EffectiveColorLeft(), clRed);
    EXPECT_EQ(border->EffectiveColorTopLeft(), clRed);
    EXPECT_EQ(border->EffectiveColorBottom(), clBlue);
    EXPECT_EQ(border->EffectiveColorBottomRight(), grid_->GridLineColor);
    EXPECT_EQ(border->EffectiveColorTop(), grid_->GridLineColor);
    // The border keeps the cell's record.
    EXPECT_NE(cell_->Properties, nullptr);
    EXPECT_THROW(cell_->SetInnerBorder(border), EInvalidGridOperation);
}

TEST_F(BordersTest, CommonColourAndWidthAndWhatAStreamWrites) {
    TZuroRovaCellInnerBorder* border = cell_->GetInnerBorder();
    border->SetColorTop(clRed);
    // No side has a width: nothing to repaint.
    EXPECT_EQ(host_->TakeRepaintCount(), 0);
    // The common colour is clNone as soon as the sides differ: here the top is red and the others
    // are unset.
    EXPECT_EQ(border->GetColor(), clNone);
    EXPECT_TRUE(border->IsColorTopStored());
    EXPECT_FALSE(border->IsColorLeftStored());
    EXPECT_FALSE(border->IsColorBottomRightStored());
    border->SetWidth(2);
    border->SetWidthLeft(1);
    // Left is 1 and the other sides are 2, so there is no common width and the getter answers 0.
    // Each side must then be stored by itself.
    EXPECT_EQ(border->GetWidth(), 0);
    EXPECT_TRUE(border->IsWidthLeftStored() && border->IsWidthTopStored() &&
                border->IsWidthRightStored() && border->IsWidthBottomStored());
    border->SetColor(clGreen);
    EXPECT_EQ(border->GetColor(), clGreen);
    // With one colour all round, the common value is enough and the single sides are not written.
    EXPECT_FALSE(border->IsColorTopStored());
    // clNone returns a side to the grid line's colour.
    border->SetColorLeft(clNone);
    EXPECT_EQ(border->EffectiveColorLeft(), cell_->GridLineColorLeft());
}

struct RepaintCase {
    // Becomes part of the GoogleTest name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    bool outer;
    void (*change)(TZuroRovaCellInnerBorder*);
    int repaints; // for cell (3, 3): 8 neighbours, 1 for the cell itself
};

class BorderRepaints : public BordersTest, public ::testing::WithParamInterface<RepaintCase> {};

TEST_P(BorderRepaints, RepaintWhatShowsTheChange) {
    const RepaintCase& c = GetParam();
    TZuroRovaCellInnerBorder* border =
        c.outer ? static_cast<TZuroRovaCellInnerBorder*>(cell_->GetOuterBorder())
                : cell_->GetInnerBorder();
    // The counter was last emptied in SetUp, so the count also includes fetching the border; the
    // cases expecting 0 show that this asks for no repaint.
    c.change(border);
    EXPECT_EQ(host_->TakeRepaintCount(), c.repaints);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BorderRepaints,
    ::testing::Values(RepaintCase{"InnerWidth", false,
                                  [](TZuroRovaCellInnerBorder* b) { b->SetWidthLeft(2); }, 1},
                      RepaintCase{"InnerSameWidth", false,
                                  [](TZuroRovaCellInnerBorder* b) { b->SetWidthLeft(0); }, 0},
                      RepaintCase{"InnerColourOfAWideSide", false,
                                  [](TZuroRovaCellInnerBorder* b) {
                                      // One repaint for the width and one for the colour. The
                                      // width must come first, because colouring a side of width 0
                                      // repaints nothing.
                                      b->SetWidthTop(1);
                                      b->SetColorTop(clRed);
                                  },
                                  2},
                      RepaintCase{"InnerCornerNeedsBothSides", false,
                                  [](TZuroRovaCellInnerBorder* b) {
                                      // Only the width counts: the left side is still 0 wide, so
                                      // the top left corner is not drawn and its colour changes
                                      // nothing visible.
                                      b->SetWidthTop(1);
                                      b->SetColorTopLeft(clRed);
                                  },
                                  1},
                      RepaintCase{"OuterLeftWidthRepaintsTheNeighbours", true,
                                  [](TZuroRovaCellInnerBorder* b) { b->SetWidthLeft(2); }, 8},
                      RepaintCase{"OuterRightWidthRepaintsTheCellToo", true,
                                  [](TZuroRovaCellInnerBorder* b) { b->SetWidthRight(2); }, 9},
                      RepaintCase{"OuterAllWidths", true,
                                  [](TZuroRovaCellInnerBorder* b) { b->SetWidth(1); }, 9},
                      RepaintCase{"OuterColourWithoutWidths", true,
                                  [](TZuroRovaCellInnerBorder* b) { b->SetColor(clRed); }, 0},
                      RepaintCase{"OuterBottomColour", true,
                                  [](TZuroRovaCellInnerBorder* b) {
                                      // The width repaints 8 neighbours and the cell, 9 in all,
                                      // and the colour of the now visible side repaints the same
                                      // 9, which makes 18.
                                      b->SetWidthBottom(1);
                                      b->SetColorBottom(clRed);
                                  },
                                  18}),
    [](const ::testing::TestParamInfo<RepaintCase>& info) { return info.param.name; });

TEST_F(BordersTest, AnOuterBorderAtTheLastColumnRepaintsTheGrid) {
    TZuroRovaCell* edge = grid_->GetAbsoluteCells(25, 3);
    host_->TakeRepaintCount();
    // At the last column a single repaint of the whole grid replaces the 8 separate ones that the
    // same change costs at (3, 3).
    edge->GetOuterBorder()->SetWidthLeft(1);
    EXPECT_EQ(host_->TakeRepaintCount(), 1);
    grid_->ComponentState << csLoading;
    // While csLoading is set the width is stored without a repaint, and clearing the flag does not
    // make up for it.
    edge->GetOuterBorder()->SetWidthLeft(3);
    grid_->ComponentState >> csLoading;
    EXPECT_EQ(host_->TakeRepaintCount(), 0);
    EXPECT_EQ(edge->GetOuterBorder()->GetWidthLeft(), 3);
}

TEST_F(BordersTest, MarginsSetTheDefaultRowHeight) {
    const int a = host_->TextHeight(*grid_->GetFont(), u"A");
    ASSERT_GT(a, 0);
    grid_->CellMargins.SetTop(3);
    // The height is 1 plus both margins plus the height of a line: a + 4 with a top margin of 3,
    // and a + 6 once the bottom margin is 2.
    EXPECT_EQ(grid_->GetDefaultRowHeight(), 1 + 3 + 0 + a);
    EXPECT_EQ(host_->TakeRepaintCount(), 1);
    grid_->CellMargins.SetTop(3);
    EXPECT_EQ(host_->TakeRepaintCount(), 0);
    grid_->CellMargins.SetBottom(2);
    EXPECT_EQ(grid_->GetDefaultRowHeight(), 1 + 3 + 2 + a);
    // While loading only the value is stored.
    grid_->ComponentState << csLoading;
    grid_->CellMargins.SetTop(9);
    grid_->ComponentState >> csLoading;
    EXPECT_EQ(grid_->CellMargins.Top, 9);
    // Clearing the flag does not recompute the height: it stays a + 6, although the stored top
    // margin of 9 would give a + 12.
    EXPECT_EQ(grid_->GetDefaultRowHeight(), 1 + 3 + 2 + a);
    // Left and right re-fit the rows through one update.
    host_->TakeRepaintCount();
    grid_->CellMargins.SetLeft(5);
    EXPECT_EQ(host_->TakeRepaintCount(), 1);
}

TEST_F(BordersTest, GridLineQueriesFollowTheOptionsAndTheEdges) {
    EXPECT_TRUE(cell_->HasRightGridLine());
    EXPECT_TRUE(cell_->HasTopGridLine());
    grid_->Options &= ~(pgoVertLine | pgoHorzLine);
    EXPECT_FALSE(cell_->HasRightGridLine());
    EXPECT_FALSE(cell_->HasBottomGridLine());
    EXPECT_FALSE(cell_->HasTopGridLine());
    // The line above the first normal row is a fixed line.
    TZuroRovaCell* below = grid_->GetAbsoluteCells(3, 1);
    // Clearing pgoHorzLine does not affect this line; it goes only when pgoFixedHorzLine is
    // cleared too.
    EXPECT_TRUE(below->HasTopGridLine());
    grid_->Options &= ~pgoFixedHorzLine;
    EXPECT_FALSE(below->HasTopGridLine());
    EXPECT_FALSE(grid_->GetAbsoluteCells(3, 0)->HasTopGridLine());
    // The first visible column's left line is the fixed line colour.
    grid_->FixedGridLineColor = clMaroon;
    // Column 0 has no column before it and row 0 no row above it to supply a colour, so both outer
    // lines use FixedGridLineColor.
    EXPECT_EQ(grid_->GetAbsoluteCells(0, 4)->GridLineColorLeft(), clMaroon);
    EXPECT_EQ(grid_->GetAbsoluteCells(4, 0)->GridLineColorTop(), clMaroon);
}

} // namespace
