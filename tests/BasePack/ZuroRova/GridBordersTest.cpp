// The grid's border commands: which sides, corners and widths they write
// into the outer borders of the cells of a rectangle and of their
// neighbours, their refusals, and the painted result.

#include "ShownGrid.h"
#include "ZuroRovaTestSupport.h"

#include <functional>

namespace {

using zrtest::FixedGridTest;

constexpr TColor kRed = clRed;
constexpr TColor kBlue = clBlue;

class GridBorders : public FixedGridTest {
protected:
    TZuroRovaCellOuterBorder* Outer(int col, int row) {
        TZuroRovaCell* cell = grid_->ReadCell(col, row);
        return cell ? cell->ReadFOuterBorder() : nullptr;
    }
    // The eight colours in the order left, top, right, bottom, top-left,
    // top-right, bottom-left, bottom-right; the four widths left to bottom.
    static std::vector<TColor> Colours(const TZuroRovaCellOuterBorder* b) {
        return {b->GetColorLeft(),       b->GetColorTop(),        b->GetColorRight(),
                b->GetColorBottom(),     b->GetColorTopLeft(),    b->GetColorTopRight(),
                b->GetColorBottomLeft(), b->GetColorBottomRight()};
    }
    static std::vector<int> Widths(const TZuroRovaCellOuterBorder* b) {
        return {b->GetWidthLeft(), b->GetWidthTop(), b->GetWidthRight(), b->GetWidthBottom()};
    }
};

TEST_F(GridBorders, AroundASingleCellSetsEverySideCornerAndWidth) {
    ASSERT_TRUE(grid_->BorderAround(TGridRect{3, 4, 3, 4}, kRed, 2));
    const TZuroRovaCellOuterBorder* b = Outer(3, 4);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Colours(b), std::vector<TColor>(8, kRed));
    EXPECT_EQ(Widths(b), std::vector<int>(4, 2));
    // No neighbour had a border, so none was made.
    EXPECT_EQ(grid_->UsedCells->Count(), 1);
}

TEST_F(GridBorders, AroundABlockFramesItAndClosesTheLinesBetweenItsCells) {
    ASSERT_TRUE(grid_->BorderAround(TGridRect{2, 2, 4, 4}, kRed, 2));
    // The corners carry the frame on both their outer sides.
    EXPECT_EQ(Outer(2, 2)->GetColorLeft(), kRed);
    EXPECT_EQ(Outer(2, 2)->GetColorTop(), kRed);
    EXPECT_EQ(Outer(2, 2)->GetColorTopLeft(), kRed);
    EXPECT_EQ(Outer(4, 4)->GetColorRight(), kRed);
    EXPECT_EQ(Outer(4, 4)->GetColorBottom(), kRed);
    EXPECT_EQ(Outer(4, 4)->GetColorBottomRight(), kRed);
    // Along the left edge the lines between the rows keep the grid line's
    // width, so the frame's joins are drawn.
    EXPECT_EQ(Outer(2, 3)->GetWidthLeft(), 2);
    EXPECT_EQ(Outer(2, 3)->GetWidthBottom(), 1);
    EXPECT_EQ(Outer(2, 3)->GetColorBottom(), clNone);
    EXPECT_EQ(Outer(2, 3)->GetColorBottomLeft(), kRed);
    // Along the top edge the same between the columns.
    EXPECT_EQ(Outer(3, 2)->GetWidthTop(), 2);
    EXPECT_EQ(Outer(3, 2)->GetWidthRight(), 1);
    EXPECT_EQ(Outer(3, 2)->GetColorTopRight(), kRed);
    // The middle is not touched.
    EXPECT_EQ(grid_->ReadCell(3, 3), nullptr);
}

TEST_F(GridBorders, EachEdgeWritesItsOwnSideOnly) {
    struct Case {
        const char* name;
        std::function<bool(TZuroRova*, const TGridRect&)> run;
        int col, row; // a cell of the edge, not at a corner
        int side;     // 0 left, 1 top, 2 right, 3 bottom
        int empty;    // a cell of the rectangle's far side, left alone
        int emptyRow;
    };
    const Case cases[] = {
        {"left",
         [](TZuroRova* g, const TGridRect& r) { return g->EdgeLeft(r, kBlue, 3, false, false); }, 2,
         3, 0, 4, 3},
        {"top",
         [](TZuroRova* g, const TGridRect& r) { return g->EdgeTop(r, kBlue, 3, false, false); }, 3,
         2, 1, 3, 4},
        {"right",
         [](TZuroRova* g, const TGridRect& r) { return g->EdgeRight(r, kBlue, 3, false, false); },
         4, 3, 2, 2, 3},
        {"bottom",
         [](TZuroRova* g, const TGridRect& r) { return g->EdgeBottom(r, kBlue, 3, false, false); },
         3, 4, 3, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grid_->ResetCells();
        ASSERT_TRUE(c.run(grid_, TGridRect{2, 2, 4, 4}));
        const TZuroRovaCellOuterBorder* b = Outer(c.col, c.row);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(Colours(b)[c.side], kBlue);
        EXPECT_EQ(Widths(b)[c.side], 3);
        EXPECT_EQ(Colours(b)[(c.side + 2) % 4], clNone);
        EXPECT_EQ(Outer(c.empty, c.emptyRow), nullptr);
    }
}

TEST_F(GridBorders, EdgeCornersCloseOnlyWhereAsked) {
    // Without corners the ends of the left edge are open.
    ASSERT_TRUE(grid_->EdgeLeft(TGridRect{2, 2, 4, 4}, kRed, 2, false, false));
    EXPECT_EQ(Outer(2, 2)->GetColorTopLeft(), clNone);
    EXPECT_EQ(Outer(2, 2)->GetWidthTop(), 0);
    EXPECT_EQ(Outer(2, 4)->GetColorBottomLeft(), clNone);
    EXPECT_EQ(Outer(2, 4)->GetWidthBottom(), 0);
    grid_->ResetCells();
    // The start corner takes the top line's width; the end corner the bottom's.
    ASSERT_TRUE(grid_->EdgeLeft(TGridRect{2, 2, 4, 4}, kRed, 2, true, true));
    EXPECT_EQ(Outer(2, 2)->GetColorTopLeft(), kRed);
    EXPECT_EQ(Outer(2, 2)->GetWidthTop(), 1);
    EXPECT_EQ(Outer(2, 4)->GetColorBottomLeft(), kRed);
    EXPECT_EQ(Outer(2, 4)->GetWidthBottom(), 1);
    grid_->ResetCells();
    // A bottom line above the edge already there takes the corner instead.
    grid_->GetCells(2, 1)->GetOuterBorder()->SetWidthBottom(2);
    ASSERT_TRUE(grid_->EdgeLeft(TGridRect{2, 2, 4, 4}, kRed, 2, true, false));
    EXPECT_EQ(Outer(2, 1)->GetColorBottomLeft(), kRed);
    EXPECT_EQ(Outer(2, 2)->GetColorTopLeft(), clNone);
    EXPECT_EQ(Outer(2, 2)->GetWidthTop(), 0);
}

TEST_F(GridBorders, ANeighbourKeepsWhatIsLeftOfTheSharedLine) {
    struct Case {
        const char* name;
        int line;     // width of the line between column 1 and column 2
        int had;      // the neighbour's right width before
        int width;    // the new left edge's width
        int expected; // the neighbour's right width after
    };
    const Case cases[] = {
        {"thin line, wider neighbour", 1, 2, 1, 0},
        {"thick line keeps the rest", 3, 3, 1, 2},
        {"narrow enough stays", 3, 1, 1, 1},
        {"wider than the line", 1, 1, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grid_->ResetCells();
        grid_->GetCols(1)->SetGridLineWidth(static_cast<uint8_t>(c.line));
        grid_->GetCells(1, 3)->GetOuterBorder()->SetWidthRight(static_cast<uint8_t>(c.had));
        ASSERT_TRUE(grid_->EdgeLeft(TGridRect{2, 3, 2, 3}, kRed, c.width, false, false));
        EXPECT_EQ(Outer(1, 3)->GetWidthRight(), c.expected);
    }
    // A neighbour without an outer border gets none.
    grid_->ResetCells();
    ASSERT_TRUE(grid_->EdgeRight(TGridRect{2, 3, 2, 3}, kRed, 1, false, false));
    EXPECT_EQ(grid_->ReadCell(3, 3), nullptr);
}

TEST_F(GridBorders, AThinBorderOnAThickLineHandsTheRestAcross) {
    // Row 3's bottom line is 3 wide; the cell there already has a bottom of 1.
    grid_->GetRows(3)->SetGridLineWidth(3);
    grid_->GetCells(2, 3)->GetOuterBorder()->SetWidthBottom(1);
    ASSERT_TRUE(grid_->EdgeLeft(TGridRect{2, 3, 2, 4}, kRed, 2, false, false));
    EXPECT_EQ(Outer(2, 4)->GetWidthTop(), 2);
    EXPECT_EQ(Outer(2, 4)->GetColorTopLeft(), kRed);
    EXPECT_EQ(Outer(2, 4)->GetColorTopRight(), clNone);
}

TEST_F(GridBorders, InsideLines) {
    // One row has no line between rows: nothing happens.
    EXPECT_FALSE(grid_->BorderInsideHorizontal(TGridRect{2, 2, 4, 2}, kRed, 2));
    EXPECT_EQ(grid_->UsedCells->Count(), 0);
    EXPECT_FALSE(grid_->BorderInsideVertical(TGridRect{2, 2, 2, 4}, kRed, 2));
    EXPECT_EQ(grid_->UsedCells->Count(), 0);
    EXPECT_FALSE(grid_->BorderInside(TGridRect{2, 2, 2, 2}, kRed, 2));

    // Two rows: the first row's bottoms, nothing below.
    ASSERT_TRUE(grid_->BorderInsideHorizontal(TGridRect{2, 2, 4, 3}, kRed, 2));
    for (int x = 2; x <= 4; ++x) {
        SCOPED_TRACE(x);
        EXPECT_EQ(Outer(x, 2)->GetColorBottom(), kRed);
        EXPECT_EQ(Outer(x, 2)->GetWidthBottom(), 2);
        EXPECT_EQ(Outer(x, 2)->GetColorTop(), clNone);
        EXPECT_EQ(Outer(x, 2)->GetColorRight(), clNone);
        EXPECT_EQ(Outer(x, 2)->GetWidthTop(), 0);
        EXPECT_EQ(grid_->ReadCell(x, 3), nullptr);
    }
    // The joins between the columns are drawn in the line's width.
    EXPECT_EQ(Outer(2, 2)->GetWidthRight(), 1);
    EXPECT_EQ(Outer(2, 2)->GetColorBottomRight(), kRed);

    // Vertical lines on three columns: the first two columns' rights.
    grid_->ResetCells();
    ASSERT_TRUE(grid_->BorderInsideVertical(TGridRect{2, 2, 4, 3}, kBlue, 1));
    EXPECT_EQ(Outer(2, 3)->GetColorRight(), kBlue);
    EXPECT_EQ(Outer(3, 3)->GetColorRight(), kBlue);
    EXPECT_EQ(Outer(4, 3), nullptr);
    EXPECT_EQ(Outer(2, 2)->GetColorBottomRight(), kBlue);

    // Both ways: either direction is enough.
    grid_->ResetCells();
    EXPECT_TRUE(grid_->BorderInside(TGridRect{2, 2, 4, 2}, kRed, 1));
    EXPECT_EQ(Outer(2, 2)->GetColorRight(), kRed);
}

TEST_F(GridBorders, AllAndNone) {
    // A merged cell in the block ends with the block's settings.
    grid_->GetCells(3, 3)->SetAddCols(1);
    ASSERT_TRUE(grid_->BorderAll(TGridRect{2, 2, 4, 4}, kBlue, 3));
    for (int x = 2; x <= 4; ++x) {
        for (int y = 2; y <= 4; ++y) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            ASSERT_NE(Outer(x, y), nullptr);
            EXPECT_EQ(Outer(x, y)->GetColor(), kBlue);
            EXPECT_EQ(Outer(x, y)->GetWidth(), 3);
        }
    }
    EXPECT_EQ(Outer(3, 3), Outer(4, 3));

    host_->TakeRepaintCount();
    ASSERT_TRUE(grid_->UnBorderAll(TGridRect{1, 1, 5, 5}));
    EXPECT_GT(host_->TakeRepaintCount(), 0);
    for (int x = 1; x <= 5; ++x) {
        for (int y = 1; y <= 5; ++y) {
            EXPECT_EQ(Outer(x, y), nullptr);
        }
    }
    // A cell that held only its border keeps no record; the merge stays.
    EXPECT_EQ(grid_->ReadCell(2, 2)->Properties, nullptr);
    EXPECT_EQ(grid_->ReadCell(4, 3)->GetStartCol(), 3);
    // Nothing left to remove.
    EXPECT_FALSE(grid_->UnBorderAll(TGridRect{1, 1, 5, 5}));
    grid_->GetCells(7, 7)->SetValue(Variant(1));
    EXPECT_FALSE(grid_->UnBorderAll(TGridRect{7, 7, 7, 7}));
    EXPECT_EQ(Outer(7, 7), nullptr);
}

TEST_F(GridBorders, RefusedRectanglesChangeNothing) {
    using Run = std::function<bool(TZuroRova*, const TGridRect&)>;
    const std::pair<const char*, Run> commands[] = {
        {"EdgeLeft",
         [](TZuroRova* g, const TGridRect& r) { return g->EdgeLeft(r, kRed, 1, true, true); }},
        {"EdgeRight",
         [](TZuroRova* g, const TGridRect& r) { return g->EdgeRight(r, kRed, 1, true, true); }},
        {"EdgeTop",
         [](TZuroRova* g, const TGridRect& r) { return g->EdgeTop(r, kRed, 1, true, true); }},
        {"EdgeBottom",
         [](TZuroRova* g, const TGridRect& r) { return g->EdgeBottom(r, kRed, 1, true, true); }},
        {"InsideHorizontal",
         [](TZuroRova* g, const TGridRect& r) { return g->BorderInsideHorizontal(r, kRed, 1); }},
        {"InsideVertical",
         [](TZuroRova* g, const TGridRect& r) { return g->BorderInsideVertical(r, kRed, 1); }},
        {"Inside", [](TZuroRova* g, const TGridRect& r) { return g->BorderInside(r, kRed, 1); }},
        {"Around", [](TZuroRova* g, const TGridRect& r) { return g->BorderAround(r, kRed, 1); }},
        {"All", [](TZuroRova* g, const TGridRect& r) { return g->BorderAll(r, kRed, 1); }},
        {"UnBorderAll", [](TZuroRova* g, const TGridRect& r) { return g->UnBorderAll(r); }},
    };
    struct Case {
        const char* name;
        TGridRect rect;
        bool headers;
    };
    // The grid has 26 columns and 100 rows.
    const Case cases[] = {
        {"right before left", TGridRect{4, 2, 3, 4}, false},
        {"bottom above top", TGridRect{2, 4, 4, 3}, false},
        {"negative left", TGridRect{-1, 2, 4, 4}, false},
        {"negative top", TGridRect{2, -1, 4, 4}, false},
        {"past the last column", TGridRect{2, 2, 26, 4}, false},
        {"past the last row", TGridRect{2, 2, 4, 100}, false},
        {"heading column", TGridRect{0, 2, 4, 4}, true},
        {"heading row", TGridRect{2, 0, 4, 4}, true},
    };
    for (const Case& c : cases) {
        grid_->SetSpreadsheetHeaders(c.headers);
        // A bordered cell inside, so that a removal would show.
        grid_->GetCells(3, 3)->GetOuterBorder()->SetWidth(1);
        for (const auto& [name, run] : commands) {
            SCOPED_TRACE(testing::Message() << c.name << ": " << name);
            EXPECT_FALSE(run(grid_, c.rect));
            EXPECT_EQ(grid_->UsedCells->Count(), 1);
            EXPECT_NE(Outer(3, 3), nullptr);
            EXPECT_EQ(Outer(3, 3)->GetColor(), clNone);
        }
    }
    // Without headings the first row and column take borders.
    grid_->SetSpreadsheetHeaders(false);
    EXPECT_TRUE(grid_->BorderAll(TGridRect{0, 0, 0, 0}, kRed, 1));
}

// The commands' borders on the screen: a frame of 2 red pixels around a
// block, drawn over the grid lines outside its cells.
class GridBordersPainted : public ::testing::Test {
protected:
    void SetUp() override { LayerTest::Init(); }
    void TearDown() override { LayerTest::Reset(); }
};

TEST_F(GridBordersPainted, AFrameShowsOnItsFourSides) {
    auto shown = std::make_unique<zrtest::ShownGrid>(6, 8);
    zrtest::OpenGrid* grid = shown->grid;
    ASSERT_TRUE(grid->BorderAround(TGridRect{2, 3, 3, 4}, clRed, 2));
    InvalidateRect(grid->GetHandle(), nullptr, FALSE);
    LayerTest::Pump();
    const CapturedImage img = LayerTest::Capture(grid->GetHandle());
    const TRect a = grid->CellRect(2, 3);
    const TRect b = grid->CellRect(3, 4);
    const COLORREF red = RGB(255, 0, 0);
    const int midY = (a.Top + b.Bottom) / 2;
    const int midX = (a.Left + b.Right) / 2;
    EXPECT_EQ(img.At(a.Left - 1, midY), red);
    EXPECT_EQ(img.At(a.Left - 2, midY), red);
    EXPECT_EQ(img.At(b.Right, midY), red);
    EXPECT_EQ(img.At(midX, a.Top - 1), red);
    EXPECT_EQ(img.At(midX, b.Bottom), red);
    // Inside the frame the cells stay white; outside, the ordinary grid.
    EXPECT_EQ(img.At(a.Left + 4, a.Top + 4), RGB(255, 255, 255));
    EXPECT_NE(img.At(a.Left - 3, midY), red);
    // Removed, the frame goes.
    ASSERT_TRUE(grid->UnBorderAll(TGridRect{2, 3, 3, 4}));
    LayerTest::Pump();
    const CapturedImage after = LayerTest::Capture(grid->GetHandle());
    EXPECT_NE(after.At(a.Left - 1, midY), red);
    EXPECT_NE(after.At(midX, b.Bottom), red);
    shown.reset();
}

} // namespace
