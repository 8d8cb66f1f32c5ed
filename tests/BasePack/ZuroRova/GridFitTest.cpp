// Column auto-size, the sizing hit zone, the scroll bars' thumbs by screen
// pages, the scroll-bar veto, the totals, the last column's adjustment and
// the wheel, on a shown grid driven through the toolkit's input.

#include "GridMouseSupport.h"

#include "platform/gui/LayerTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

using zrtest::GridMouseTest;
using zrtest::OpenGrid;

// The width of a text in the grid's font, as a canvas measures it.
int TextWidthIn(const TFont& font, const char* text) {
    TBitmap bitmap;
    bitmap.SetSize(1, 1);
    bitmap.GetCanvas()->GetFont()->Assign(&font);
    return bitmap.GetCanvas()->TextWidth(text);
}

class GridFit : public GridMouseTest {};
class GridWheel : public GridMouseTest {};

TEST_F(GridFit, Columns) {
    OpenGrid* grid = Show(6, 12);
    const int margins = grid->CellMargins.Left + grid->CellMargins.Right;
    const int line = grid->GetGridLineWidth();
    ASSERT_EQ(line, 1);
    const TFont& font = grid->GridFont();

    // An empty column fitted by the program shrinks to its line.
    EXPECT_TRUE(grid->AutoSizeColumn(4));
    EXPECT_EQ(grid->GetColWidths(4), line);
    EXPECT_FALSE(grid->AutoSizeColumn(4)) << "nothing changed the second time";
    EXPECT_FALSE(grid->AutoSizeColumn(6));
    EXPECT_FALSE(grid->AutoSizeColumn(-1));

    // The same column fitted by the user (a double-click on its heading
    // border) gets the default width, reported as a user's sizing.
    std::vector<std::vector<int>> resized;
    grid->OnColumnResized = [&](TComponent*, int i, int o, int n) { resized.push_back({i, o, n}); };
    grid->SetColWidths(4, 30);
    const int border = ColumnStart(4) + grid->GetColWidths(4);
    const TPoint heading = Centre(4, 0);
    DoubleClick(border, heading.y);
    EXPECT_EQ(grid->GetColWidths(4), grid->GetDefaultColWidth());
    EXPECT_EQ(resized, (std::vector<std::vector<int>>{{4, 30, grid->GetDefaultColWidth()}}));

    // The widest line of a multi-line text decides.
    grid->GetCells(2, 3)->SetValue(Variant(WideString(u"ab\r\na much longer line\r\nx")));
    grid->GetCells(2, 5)->SetValue(Variant(WideString(u"short")));
    EXPECT_TRUE(grid->AutoSizeColumn(2));
    EXPECT_EQ(grid->GetColWidths(2), TextWidthIn(font, "a much longer line") + margins + line);

    // A merged cell across columns 2 and 3 widens column 3 by what the two
    // together lack; column 2 alone does not count it.
    grid->GetCells(2, 3)->SetValue(Variant());
    grid->GetCells(2, 5)->SetValue(Variant());
    grid->SetColWidths(2, 40);
    ASSERT_TRUE(grid->MergeHoriz(2, 3, 7, u""));
    grid->GetCells(2, 7)->SetValue(Variant(WideString(u"a text wider than forty pixels")));
    const int needed = TextWidthIn(font, "a text wider than forty pixels") + margins;
    EXPECT_TRUE(grid->AutoSizeColumn(3));
    EXPECT_EQ(grid->GetColWidths(3), needed - 40 + line);
    EXPECT_TRUE(grid->AutoSizeColumn(2));
    EXPECT_EQ(grid->GetColWidths(2), line);

    // The bulk fit reports each change after every column is fitted.
    grid->SetColWidths(1, 10);
    grid->SetColWidths(5, 10);
    grid->GetCells(1, 2)->SetValue(Variant(WideString(u"one")));
    grid->GetCells(5, 2)->SetValue(Variant(WideString(u"five five")));
    std::vector<std::vector<int>> changes;
    grid->OnColumnWidthChanged = [&](TComponent*, int i, int o, int n) {
        changes.push_back({i, o, n, grid->GetColWidths(1), grid->GetColWidths(5)});
    };
    EXPECT_TRUE(grid->AutoSizeColumnsEx({5, 99, 1}));
    const int w1 = TextWidthIn(font, "one") + margins + line;
    const int w5 = TextWidthIn(font, "five five") + margins + line;
    EXPECT_EQ(changes, (std::vector<std::vector<int>>{{5, 10, w5, w1, w5}, {1, 10, w1, w1, w5}}));
    EXPECT_FALSE(grid->AutoSizeColumnsEx({}));
}

TEST_F(GridFit, HeadingColumn) {
    struct Case {
        const char* name;
        int rows;
        const char* largest;
    };
    const Case cases[] = {{"ten rows", 10, "9"}, {"ten thousand rows", 10000, "9999"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenGrid* grid = Show(4, c.rows);
        grid->SetSpreadsheetHeaders(true);
        grid->SetColWidths(0, 5);
        EXPECT_TRUE(grid->AutoSizeColumn(0));
        EXPECT_EQ(grid->GetColWidths(0), TextWidthIn(grid->GridFont(), c.largest) +
                                             grid->CellMargins.Left + grid->CellMargins.Right +
                                             grid->GetGridLineWidth());
        // With headings an empty data column keeps the default width.
        grid->SetColWidths(2, 5);
        grid->AutoSizeColumn(2);
        EXPECT_EQ(grid->GetColWidths(2), grid->GetDefaultColWidth());
        form_.reset();
    }
}

TEST_F(GridFit, Sizing) {
    OpenGrid* grid = Show(8, 20);
    const int colEnd = ColumnStart(2) + grid->GetColWidths(2); // between columns 2 and 3
    const int rowEnd = RowStart(3) + grid->GetRowHeights(3);   // between rows 3 and 4
    const int inHeading = Centre(5, 0).y;
    const int inRowHeading = Centre(0, 9).x;
    struct Case {
        const char* name;
        int x, y;
        bool sizes;
    };
    const Case cases[] = {
        {"3 before a column's end", colEnd - 3, inHeading, true},
        {"4 before a column's end", colEnd - 4, inHeading, false},
        {"on a column's end", colEnd, inHeading, true},
        {"4 after a column's end", colEnd + 4, inHeading, true},
        {"5 after a column's end", colEnd + 5, inHeading, false},
        {"a column's end below the fixed rows", colEnd, Centre(5, 6).y, false},
        {"3 before a row's end", inRowHeading, rowEnd - 3, true},
        {"4 after a row's end", inRowHeading, rowEnd + 4, true},
        {"5 after a row's end", inRowHeading, rowEnd + 5, false},
        {"a row's end right of the fixed columns", Centre(4, 3).x, rowEnd, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(grid->Sizing(c.x, c.y), c.sizes);
    }
    // The cursor tells the two sizings and a cell apart.
    const auto cursorAt = [&](int x, int y) {
        Move(x, y);
        return LayerTest::HostCursor(form_->GetHandle());
    };
    const std::string overColumnLine = cursorAt(colEnd, inHeading);
    const std::string overRowLine = cursorAt(inRowHeading, rowEnd);
    const std::string overCell = cursorAt(Centre(4, 6).x, Centre(4, 6).y);
    EXPECT_NE(overColumnLine, overCell);
    EXPECT_NE(overRowLine, overCell);
    EXPECT_NE(overColumnLine, overRowLine);
    // A line inside a merged cell, or one that may not be sized, is refused.
    ASSERT_TRUE(grid->MergeHoriz(2, 3, 0, u""));
    EXPECT_FALSE(grid->Sizing(colEnd, inHeading));
    EXPECT_EQ(cursorAt(colEnd, inHeading), overCell);
    grid->GetCells(2, 0)->Unmerge();
    EXPECT_TRUE(grid->Sizing(colEnd, inHeading));
    grid->GetCols(2)->Resizable = false;
    EXPECT_FALSE(grid->Sizing(colEnd, inHeading));
    grid->GetRows(3)->Resizable = false;
    EXPECT_FALSE(grid->Sizing(inRowHeading, rowEnd));
    // Without the sizing options nothing sizes.
    grid->GetRows(3)->Resizable = true;
    grid->SetOptions(grid->Options & ~(pgoRowSizing | pgoColSizing));
    EXPECT_FALSE(grid->Sizing(inRowHeading, rowEnd));
}

TEST_F(GridFit, Scroll) {
    OpenGrid* grid = Show(6, 200, 400, 300);
    const HWND h = grid->GetHandle();
    // The thumb is placed by screen pages: the page of the top row and the
    // top row's place on that page.
    for (int step = 0; step < 6; ++step) {
        SendMessageA(h, WM_VSCROLL, SB_PAGEDOWN, 0);
        const SCROLLINFO si = Bar(grid, SB_VERT);
        const TZuroRovaPage page = grid->CanonicalPageOfRow(grid->GetTopRow());
        const int expected =
            static_cast<int>(std::lround(128.0 / grid->VertPages() * double(page.Page)) +
                             std::lround(double(si.nPage) * page.PosInPage / page.CountInPage));
        EXPECT_EQ(si.nPos, expected) << "after " << step + 1 << " pages";
    }
    // The thumb at the end of its reach shows the last rows.
    const SCROLLINFO si = Bar(grid, SB_VERT);
    ASSERT_GT(si.nPage, 1u);
    SendMessageA(h, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, si.nMax - si.nPage + 1), 0);
    EXPECT_TRUE(grid->IsLastVertPage());
    SendMessageA(h, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 0), 0);
    EXPECT_EQ(grid->GetTopRow(), 1);
    EXPECT_EQ(Bar(grid, SB_VERT).nPos, 0);

    // Totals, with and without widths of their own.
    EXPECT_EQ(grid->GetTotalWidth(), 6 * grid->GetDefaultColWidth());
    EXPECT_EQ(grid->GetTotalHeight(), 200 * grid->GetDefaultRowHeight());
    grid->SetColWidths(2, 100);
    grid->SetRowHeights(5, 3);
    EXPECT_EQ(grid->GetTotalWidth(), 5 * grid->GetDefaultColWidth() + 100);
    EXPECT_EQ(grid->GetTotalHeight(), 199 * grid->GetDefaultRowHeight() + 3);
}

TEST_F(GridFit, ScrollBarsAsked) {
    OpenGrid* grid = Show(4, 3, 400, 300);
    std::vector<std::pair<bool, bool>> asked;
    grid->OnShowScrollBars = [&](TComponent*, bool& hBar, bool& vBar) {
        asked.emplace_back(hBar, vBar);
        vBar = false; // the application never shows the vertical bar
    };
    const auto style = [&] { return GetWindowLongA(grid->GetHandle(), GWL_STYLE); };
    grid->SetRowCount(100);
    LayerTest::Pump();
    EXPECT_EQ(style() & WS_VSCROLL, 0) << "vetoed";
    ASSERT_FALSE(asked.empty());
    EXPECT_TRUE(asked.front().second) << "asked as the bar was about to show";
    // The horizontal bar comes when the columns need it; the veto holds.
    asked.clear();
    grid->SetColCount(40);
    LayerTest::Pump();
    EXPECT_NE(std::find(asked.begin(), asked.end(), std::make_pair(true, false)), asked.end());
    EXPECT_NE(style() & WS_HSCROLL, 0);
    EXPECT_EQ(style() & WS_VSCROLL, 0);
    // Without a handler the grid's bars follow the grid.
    grid->OnShowScrollBars = nullptr;
    grid->SetRowCount(101);
    LayerTest::Pump();
    EXPECT_NE(style() & WS_VSCROLL, 0);
}

TEST_F(GridFit, ResizeAfterAFailingHandler) {
    OpenGrid* grid = Show(4, 12, 400, 400);
    ASSERT_EQ(GetWindowLongA(grid->GetHandle(), GWL_STYLE) & WS_VSCROLL, 0);
    int resizes = 0;
    grid->OnResize = [&](TObject*) {
        ++resizes;
        throw Exception("the handler fails");
    };
    EXPECT_NO_THROW(form_->SetBounds(0, 0, 400, 120));
    LayerTest::Pump();
    EXPECT_GT(resizes, 0);
    EXPECT_NE(GetWindowLongA(grid->GetHandle(), GWL_STYLE) & WS_VSCROLL, 0)
        << "the scroll range still follows the new size";
}

TEST_F(GridFit, RightHandColumn) {
    OpenGrid* grid = Show(3, 5, 400, 300);
    const int client = grid->GetClientRect().Width();
    const int def = grid->GetDefaultColWidth();
    // Grow: the last column takes the gap.
    EXPECT_FALSE(grid->AdjustRightHandColumn(false, true));
    EXPECT_TRUE(grid->AdjustRightHandColumn(true, false));
    EXPECT_EQ(grid->GetColWidths(2), client - 2 * def);
    EXPECT_FALSE(grid->AdjustRightHandColumn(true, true)) << "the columns fill the client";
    // Shrink: a last column that alone sticks out ends at the edge.
    grid->SetColWidths(2, client);
    EXPECT_FALSE(grid->AdjustRightHandColumn(true, false));
    EXPECT_TRUE(grid->AdjustRightHandColumn(false, true));
    EXPECT_EQ(grid->GetColWidths(2), client - 2 * def);
    // Two columns out of view: nothing to shrink.
    grid->SetColCount(12);
    EXPECT_FALSE(grid->AdjustRightHandColumn(false, true));
}

TEST_F(GridFit, GridLineWidth) {
    OpenGrid* grid = Show(4, 6);
    grid->GetCols(1)->SetGridLineWidth(3);
    grid->GetRows(2)->SetGridLineWidth(4);
    const int text = grid->GetHost()->TextHeight(grid->GridFont(), u"A");
    grid->SetGridLineWidth(2);
    EXPECT_EQ(grid->GetGridLineWidth(), 2);
    EXPECT_EQ(grid->GetCols(1)->GetGridLineWidth(), 2) << "the column's own width is gone";
    EXPECT_EQ(grid->GetRows(2)->GetGridLineWidth(), 2);
    EXPECT_EQ(grid->GetDefaultRowHeight(),
              grid->CellMargins.Top + grid->CellMargins.Bottom + 2 + text);
}

TEST_F(GridWheel, Rows) {
    OpenGrid* grid = Show(5, 6);
    int parentWheels = 0;
    form_->OnMouseWheel = [&](TObject*, TShiftState, int, TPoint, bool& handled) {
        ++parentWheels;
        handled = true;
    };
    const TPoint centre = Centre(2, 2);
    ASSERT_EQ(grid->GetRow(), 1);
    Wheel(centre.x, centre.y, -WHEEL_DELTA);
    EXPECT_EQ(grid->GetRow(), 2) << "one row per notch";
    Wheel(centre.x, centre.y, -2 * WHEEL_DELTA);
    EXPECT_EQ(grid->GetRow(), 4);
    Wheel(centre.x, centre.y, -WHEEL_DELTA / 2);
    EXPECT_EQ(grid->GetRow(), 4) << "half a notch waits";
    Wheel(centre.x, centre.y, -WHEEL_DELTA / 2);
    EXPECT_EQ(grid->GetRow(), 5);
    // The last row: nothing moves, and the wheel does not reach the form.
    parentWheels = 0;
    Wheel(centre.x, centre.y, -WHEEL_DELTA);
    EXPECT_EQ(grid->GetRow(), 5);
    EXPECT_EQ(parentWheels, 0);
    Wheel(centre.x, centre.y, 3 * WHEEL_DELTA);
    EXPECT_EQ(grid->GetRow(), 2);
    Wheel(centre.x, centre.y, 3 * WHEEL_DELTA);
    EXPECT_EQ(grid->GetRow(), 1) << "the first data row stops it";
    EXPECT_EQ(parentWheels, 0) << "whole notches stay with the grid";
    EXPECT_EQ(grid->GetCol(), 1);
    // A handler of the notches that takes them leaves the row alone.
    int downs = 0;
    grid->OnMouseWheelDown = [&](TObject*, TShiftState, TPoint, bool& handled) {
        ++downs;
        handled = true;
    };
    Wheel(centre.x, centre.y, -2 * WHEEL_DELTA);
    EXPECT_EQ(downs, 2);
    EXPECT_EQ(grid->GetRow(), 1);
    grid->OnMouseWheelDown = nullptr;
    // With selectable fixed rows the wheel enters them.
    grid->SetOptions(grid->Options | pgoSelectFixedRows);
    Wheel(centre.x, centre.y, WHEEL_DELTA);
    EXPECT_EQ(grid->GetRow(), 0);
}

} // namespace
