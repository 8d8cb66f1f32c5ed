// The grid's mouse through the toolkit's input: buttons and check boxes held
// down in cells, heading clicks that sort and long presses that move a
// column, sizing rows and columns by their lines, dragging the selection,
// the editor over its cell and picking cell names into a formula, on the
// virtual clock.

#include "GridMouseSupport.h"
#include "ZuroRovaTestSupport.h"

#include "BasePack/ZuroRova/ZuroRovaInplaceEdit.h"
#include "BasePack/ZuroRova/ZuroRovaSelection.h"
#include "platform/gui/LayerTest.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using zrtest::GridMouseTest;
using zrtest::OpenGrid;
using zrtest::Utf8;

// The cell's pushed flag, which painting reads.
bool Pushed(TZuroRovaCell* cell) {
    return cell->FlagEnabled(0x80000000u);
}

class GridMouse : public GridMouseTest {
protected:
    // The plain texts of a column from row 1 on.
    std::vector<std::string> Column(int col) {
        std::vector<std::string> out;
        for (int row = 1; row < grid_->GetRowCount(); ++row) {
            out.push_back(Utf8(grid_->CellPlainText(col, row)));
        }
        return out;
    }
    // A grid of A1 names with the editor open on A1 (column 1, row 1).
    OpenGrid* ShowEditing() {
        OpenGrid* grid = Show(6, 8);
        grid->SetSpreadsheetHeaders(true);
        grid->SetSpreadsheetEnabled(true);
        grid->SetFocus();
        LayerTest::Pump();
        // Wide enough that the formulas never grow the row.
        grid->SetColWidths(1, 400);
        EXPECT_TRUE(grid->FocusCell(1, 1));
        ClickCell(1, 1);
        EXPECT_TRUE(grid->EditorMode());
        return grid;
    }
    void Type(const char* text) {
        LayerTest::QtInputMethodCommit(form_->GetHandle(), text);
        LayerTest::Pump();
    }
    std::string EditorText() { return Utf8(grid_->GetInplaceEditor()->GetText()); }
    // A press on one cell, held for ms, released over another.
    void HeldDrag(int col0, int row0, int col1, int row1, uint32_t ms) {
        const TPoint a = Centre(col0, row0);
        const TPoint b = Centre(col1, row1);
        LayerTest::Advance(1000);
        Move(a.x, a.y);
        Press(a.x, a.y);
        LayerTest::Advance(ms);
        Move(b.x, b.y);
        Release(b.x, b.y);
    }
};

TEST_F(GridMouse, Buttons) {
    OpenGrid* grid = Show(6, 8);
    std::vector<std::pair<int, int>> clicked;
    grid->OnButtonClicked = [&](TComponent*, int col, int row) { clicked.emplace_back(col, row); };
    std::vector<std::tuple<int, int, bool>> checked;
    grid->OnCheckBoxChanged = [&](TComponent*, int col, int row, bool on) {
        checked.emplace_back(col, row, on);
    };
    int dblClicks = 0;
    grid->OnDblClick = [&](TObject*) { ++dblClicks; };
    TZuroRovaCell* button = grid->GetCells(2, 3);
    button->SetButton(true);
    const TPoint b = Centre(2, 3);

    // Held down it shows pushed; released over it, it clicks.
    LayerTest::Advance(1000);
    Press(b.x, b.y);
    EXPECT_TRUE(Pushed(button));
    EXPECT_TRUE(clicked.empty());
    Release(b.x, b.y);
    EXPECT_FALSE(Pushed(button));
    EXPECT_EQ(clicked, (std::vector<std::pair<int, int>>{{2, 3}}));

    // Released elsewhere: no click, and the button comes up as the mouse leaves.
    clicked.clear();
    LayerTest::Advance(1000);
    Press(b.x, b.y);
    const TPoint away = Centre(4, 5);
    Move(away.x, away.y);
    EXPECT_FALSE(Pushed(button));
    Release(away.x, away.y);
    EXPECT_TRUE(clicked.empty());

    // A double click on a button presses it again and is no double click.
    DoubleClick(b.x, b.y);
    EXPECT_EQ(clicked.size(), 2u);
    EXPECT_EQ(dblClicks, 0);
    const TPoint plain = Centre(4, 2);
    DoubleClick(plain.x, plain.y);
    EXPECT_EQ(dblClicks, 1) << "OnDblClick fires once for a double click";

    // A check box turns at each click, unless it is read-only, the grid is
    // not editable, or Ctrl or Shift is held.
    TZuroRovaCell* box = grid->GetCells(3, 4);
    box->SetCheckBox(true);
    ClickCell(3, 4);
    EXPECT_TRUE(box->GetCheckBoxChecked());
    ClickCell(3, 4);
    EXPECT_FALSE(box->GetCheckBoxChecked());
    EXPECT_EQ(checked, (std::vector<std::tuple<int, int, bool>>{{3, 4, true}, {3, 4, false}}));
    Key(VK_CONTROL, true);
    ClickCell(3, 4);
    Key(VK_CONTROL, false);
    box->SetReadOnly(true);
    ClickCell(3, 4);
    box->SetReadOnly(false);
    grid->SetOptions(grid->Options & ~pgoEditing);
    ClickCell(3, 4);
    EXPECT_FALSE(box->GetCheckBoxChecked());
    EXPECT_EQ(checked.size(), 2u);
    EXPECT_EQ(clicked.size(), 2u);
}

TEST_F(GridMouse, Headings) {
    OpenGrid* grid = Show(4, 4);
    const char* values[2][3] = {{"3", "1", "2"}, {"c", "a", "b"}};
    for (int col = 1; col <= 2; ++col) {
        for (int row = 1; row <= 3; ++row) {
            grid->GetCells(col, row)->SetValue(Variant(values[col - 1][row - 1]));
        }
    }
    grid->SetSortOnClick(true);
    grid->SetOptions(grid->Options | pgoColMoving);
    std::vector<std::pair<int, int>> moved;
    grid->OnColumnMoved = [&](TComponent*, int from, int to) { moved.emplace_back(from, to); };
    using Texts = std::vector<std::string>;

    // A short click on a heading that may move sorts and moves nothing.
    ClickCell(1, 0);
    EXPECT_EQ(Column(1), (Texts{"1", "2", "3"}));
    EXPECT_EQ(Column(2), (Texts{"a", "b", "c"}));
    EXPECT_TRUE(moved.empty());

    // A long press shows the marker after half a second and moves the column.
    const TPoint heading = Centre(1, 0);
    const int edge = ColumnStart(1);
    const int y = Centre(1, 2).y;
    LayerTest::Advance(1000);
    Move(heading.x, heading.y);
    Press(heading.x, heading.y);
    const COLORREF before = LayerTest::Capture(grid->GetHandle()).At(edge, y);
    LayerTest::Advance(400);
    EXPECT_EQ(LayerTest::Capture(grid->GetHandle()).At(edge, y), before) << "not yet";
    LayerTest::Advance(200);
    EXPECT_NE(LayerTest::Capture(grid->GetHandle()).At(edge, y), before) << "the marker";
    const TPoint target = Centre(3, 0);
    Move(target.x, target.y);
    Release(target.x, target.y);
    EXPECT_EQ(moved, (std::vector<std::pair<int, int>>{{1, 3}}));
    EXPECT_EQ(Column(1), (Texts{"a", "b", "c"}));
    EXPECT_EQ(Column(3), (Texts{"1", "2", "3"}));
    EXPECT_EQ(LayerTest::Capture(grid->GetHandle()).At(edge, y), before) << "marker gone";

    // The release ended the press's sort click: later plain clicks sort
    // nothing.
    ClickCell(2, 2);
    ClickCell(0, 2);
    EXPECT_EQ(Column(3), (Texts{"1", "2", "3"}));

    // A long press released where it began is a click on the heading: the
    // sort column's direction turns.
    const TPoint sorted = Centre(3, 0);
    LayerTest::Advance(1000);
    Move(sorted.x, sorted.y);
    Press(sorted.x, sorted.y);
    LayerTest::Advance(600);
    Release(sorted.x, sorted.y);
    EXPECT_EQ(Column(3), (Texts{"3", "2", "1"}));
    EXPECT_EQ(moved.size(), 1u);

    // A column that may not be dragged is not moved; its short click sorts.
    moved.clear();
    grid->OnColumnStartDrag = [](TComponent*, int index, bool& can) { can = index != 1; };
    LayerTest::Advance(1000);
    const TPoint first = Centre(1, 0);
    Move(first.x, first.y);
    Press(first.x, first.y);
    LayerTest::Advance(600);
    Move(target.x, target.y);
    Release(target.x, target.y);
    EXPECT_TRUE(moved.empty());
    EXPECT_EQ(Column(1), (Texts{"a", "b", "c"}));
}

TEST_F(GridMouse, Selection) {
    OpenGrid* grid = Show(8, 60, 600, 400);
    grid->SetOptions(grid->Options | pgoMultiSelect);
    const auto rect = [&] { return grid->GetCellSelection()->GetRect(); };

    // A press moves the current cell and the selection with it.
    ClickCell(5, 6);
    EXPECT_EQ(grid->ReadFCurrent(), (TGridCoord{5, 6}));
    EXPECT_EQ(rect(), (TGridRect{5, 6, 5, 6}));
    // A drag selects the rectangle from the pressed cell to the release.
    const TPoint from = Centre(2, 2);
    const TPoint to = Centre(4, 5);
    Drag(from.x, from.y, to.x, to.y);
    EXPECT_EQ(grid->ReadFCurrent(), (TGridCoord{2, 2}));
    EXPECT_EQ(grid->ReadFAnchor(), (TGridCoord{4, 5}));
    EXPECT_EQ(rect(), (TGridRect{2, 2, 4, 5}));
    EXPECT_EQ(grid->GetGridState(), gsNormal);
    // A drag over the fixed band goes no further than the first cells.
    Drag(to.x, to.y, Centre(0, 0).x, Centre(0, 0).y);
    EXPECT_EQ(grid->ReadFCurrent(), (TGridCoord{4, 5}));
    EXPECT_EQ(rect(), (TGridRect{1, 1, 4, 5}));

    std::vector<std::pair<int, int>> deselected;
    grid->GetCellSelection()->OnCellDeselected = [&](TComponent*, int col, int row) {
        deselected.emplace_back(col, row);
    };
    ASSERT_TRUE(grid->SetSelection(2, 2, 4, 3));
    ASSERT_EQ(grid->ReadFCurrent(), (TGridCoord{2, 2}));
    // Ctrl+click takes a selected cell out, never the current cell.
    Key(VK_CONTROL, true);
    ClickCell(3, 3);
    ClickCell(2, 2);
    Key(VK_CONTROL, false);
    EXPECT_EQ(zrtest::SelectedPositions(grid),
              (zrtest::Cells{{2, 2}, {3, 2}, {4, 2}, {2, 3}, {4, 3}}));
    EXPECT_EQ(deselected, (std::vector<std::pair<int, int>>{{3, 3}}));
    EXPECT_EQ(grid->ReadFCurrent(), (TGridCoord{2, 2}));

    // The auto-scroll of a drag outside the cells.
    const TRect client = grid->GetClientRect();
    grid->SetOptions(grid->Options & ~pgoMultiSelect);
    const TPoint start = Centre(2, 3);
    LayerTest::Advance(1000);
    Move(start.x, start.y);
    Press(start.x, start.y);
    ASSERT_EQ(grid->GetGridState(), gsSelecting);
    // Dragged to the bottom row shown, then below the cells: two ticks of
    // the scroll within the half second move nothing.
    Move(start.x, client.Bottom - 2);
    const TGridCoord anchor = grid->ReadFAnchor();
    ASSERT_GT(anchor.Y, 3);
    const int top = grid->GetTopRow();
    Move(start.x, client.Bottom + 20);
    LayerTest::Advance(60);
    LayerTest::Advance(60);
    EXPECT_EQ(grid->GetTopRow(), top);
    EXPECT_EQ(grid->ReadFAnchor(), anchor);
    // Past it the anchor goes on down and the grid scrolls after it.
    LayerTest::Advance(500);
    EXPECT_GT(grid->ReadFAnchor().Y, anchor.Y);
    EXPECT_GT(grid->GetTopRow(), top);
    EXPECT_EQ(grid->ReadFCurrent(), (TGridCoord{2, 3}));
    // The release ends it: the clock moves nothing more.
    Release(start.x, client.Bottom + 20);
    const TGridCoord released = grid->ReadFAnchor();
    const int releasedTop = grid->GetTopRow();
    LayerTest::Advance(1000);
    EXPECT_EQ(grid->ReadFAnchor(), released);
    EXPECT_EQ(grid->GetTopRow(), releasedTop);
    EXPECT_EQ(grid->GetCellSelection()->GetRect(), (TGridRect{2, 3, 2, released.Y}));
}

// The open editor stays on its cell when the view scrolls and when a row
// above it changes its height.
TEST_F(GridMouse, TheEditorFollowsItsCell) {
    OpenGrid* grid = Show(6, 40, 500, 300);
    grid->SetFocus();
    LayerTest::Pump();
    ClickCell(2, 4);
    ClickCell(2, 4);
    ASSERT_TRUE(grid->EditorMode());
    TZuroRovaInplaceEdit* editor = grid->GetInplaceEditor();
    const TRect before = editor->GetBoundsRect();
    ASSERT_EQ(before, grid->EditRect(2, 4));
    SendMessageA(grid->GetHandle(), WM_VSCROLL, SB_LINEDOWN, 0);
    LayerTest::Pump();
    ASSERT_EQ(grid->GetTopRow(), 2);
    EXPECT_TRUE(grid->EditorMode());
    EXPECT_EQ(editor->GetBoundsRect(), grid->EditRect(2, 4));
    EXPECT_LT(editor->GetBoundsRect().Top, before.Top);
    const TRect scrolled = editor->GetBoundsRect();
    grid->SetRowHeights(3, grid->GetRowHeights(3) + 25);
    LayerTest::Pump();
    EXPECT_EQ(editor->GetBoundsRect(), grid->EditRect(2, 4));
    EXPECT_EQ(editor->GetBoundsRect().Top, scrolled.Top + 25);
    // Scrolled under the fixed row it hides; back in view it shows again.
    for (int i = 0; i < 3; ++i) {
        SendMessageA(grid->GetHandle(), WM_VSCROLL, SB_LINEDOWN, 0);
    }
    LayerTest::Pump();
    EXPECT_FALSE(IsWindowVisible(editor->GetHandle()));
    for (int i = 0; i < 4; ++i) {
        SendMessageA(grid->GetHandle(), WM_VSCROLL, SB_LINEUP, 0);
    }
    LayerTest::Pump();
    EXPECT_TRUE(IsWindowVisible(editor->GetHandle()));
    EXPECT_EQ(editor->GetBoundsRect(), grid->EditRect(2, 4));
    EXPECT_TRUE(grid->EditorMode());
}

TEST_F(GridMouse, FormulaPick) {
    OpenGrid* grid = ShowEditing();
    Type("=");
    // A click puts the cell's name in at the caret; the editor and the
    // current cell stay.
    ClickCell(2, 2);
    EXPECT_EQ(EditorText(), "=B2");
    EXPECT_TRUE(grid->EditorMode());
    EXPECT_TRUE(grid->GetInplaceEditor()->Focused());
    EXPECT_EQ(grid->ReadFCurrent(), (TGridCoord{1, 1}));
    EXPECT_EQ(grid->GetFormulaPickTarget(), nullptr);
    Type("+");

    // Held half a second and released over another cell: a range.
    const TPoint b = Centre(2, 2);
    LayerTest::Advance(1000);
    Move(b.x, b.y);
    Press(b.x, b.y);
    // While held the current cell does not move.
    EXPECT_NE(grid->GetFormulaPickTarget(), nullptr);
    EXPECT_FALSE(grid->FocusCell(4, 4));
    EXPECT_EQ(grid->ReadFCurrent(), (TGridCoord{1, 1}));
    LayerTest::Advance(500);
    const TPoint c5 = Centre(3, 5);
    Move(c5.x, c5.y);
    Release(c5.x, c5.y);
    EXPECT_EQ(EditorText(), "=B2+B2:C5");
    EXPECT_TRUE(grid->EditorMode());
    EXPECT_EQ(grid->ReadFCurrent(), (TGridCoord{1, 1}));
    EXPECT_EQ(grid->GetCellSelection()->GetRect(), (TGridRect{1, 1, 1, 1}));

    // Released early, or over the pressed cell, it stays one name.
    struct Case {
        const char* name;
        int col0, row0;
        uint32_t held;
        int col1, row1;
        const char* added;
    };
    const Case cases[] = {
        {"released within the half second", 2, 3, 499, 4, 6, "+B3"},
        {"held but released over the same cell", 2, 4, 600, 2, 4, "+B4"},
    };
    std::string expected = EditorText();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Type("+");
        HeldDrag(c.col0, c.row0, c.col1, c.row1, c.held);
        expected += c.added;
        EXPECT_EQ(EditorText(), expected);
        EXPECT_TRUE(grid->EditorMode());
    }

    // A picked name replaces the selected text; Enter stores the formula.
    grid->GetInplaceEditor()->SelectAll();
    Type("=");
    ClickCell(3, 2);
    EXPECT_EQ(EditorText(), "=C2");
    grid->GetCells(3, 2)->SetValue(Variant(7));
    Key(VK_RETURN, true);
    Key(VK_RETURN, false);
    EXPECT_FALSE(grid->EditorMode());
    EXPECT_EQ(Utf8(grid->GetCells(1, 1)->GetFormula()), "C2");
}

// Without a formula, or where no name may be picked, a click on another cell
// is an ordinary one: the editor closes and the current cell moves.
TEST_F(GridMouse, FormulaPickRefused) {
    struct Case {
        const char* name;
        const char* text;
        std::function<void(OpenGrid*)> setup;
        int col, row;
    };
    const Case cases[] = {
        {"no formula", "12", [](OpenGrid*) {}, 2, 2},
        {"without the option", "=1",
         [](OpenGrid* g) {
             g->SetSpreadsheetOptions(g->SpreadsheetOptions & ~TZuroRova::soMouseBuildUpFormula);
         },
         2, 2},
        {"without spreadsheet mode", "=1", [](OpenGrid* g) { g->SetSpreadsheetEnabled(false); }, 2,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenGrid* grid = ShowEditing();
        c.setup(grid);
        Type(c.text);
        ClickCell(c.col, c.row);
        EXPECT_FALSE(grid->EditorMode());
        EXPECT_EQ(grid->ReadFCurrent(), (TGridCoord{c.col, c.row}));
        EXPECT_EQ(grid->GetFormulaPickTarget(), nullptr);
        form_.reset();
    }
    // A heading is no cell to name: the press closes the editor.
    OpenGrid* grid = ShowEditing();
    Type("=");
    ClickCell(0, 3);
    EXPECT_FALSE(grid->EditorMode());
    EXPECT_EQ(grid->GetFormulaPickTarget(), nullptr);
}

TEST_F(GridMouse, AnotherCellEndsTheHint) {
    OpenGrid* grid = Show(6, 6);
    grid->SetHint("the grid");
    grid->GetCells(1, 1)->SetValue(Variant("a"));
    grid->GetCells(2, 1)->SetValue(Variant("b"));
    const TPoint a = Centre(1, 1);
    const TPoint a2(a.x + 3, a.y);
    const TPoint b = Centre(2, 1);
    const TPoint empty = Centre(4, 4);
    Move(a.x, a.y);
    LayerTest::Advance(600);
    ASSERT_EQ(LayerTest::ShownHint(), "the grid");
    Move(a2.x, a2.y);
    EXPECT_EQ(LayerTest::ShownHint(), "the grid") << "the same cell keeps it";
    Move(b.x, b.y);
    EXPECT_EQ(LayerTest::ShownHint(), "") << "another cell ends it";
    // Resting on the new cell from that move on shows it again.
    LayerTest::Advance(600);
    ASSERT_EQ(LayerTest::ShownHint(), "the grid");
    Move(empty.x, empty.y);
    EXPECT_EQ(LayerTest::ShownHint(), "") << "a position without a cell ends it too";
}

TEST_F(GridMouse, HeadingSelection) {
    OpenGrid* grid = Show(5, 6);
    grid->SetSpreadsheetHeaders(true);
    grid->SetSpreadsheetOptions(grid->SpreadsheetOptions | TZuroRova::soColRowHeadingClickSelect);
    ClickCell(2, 0);
    EXPECT_TRUE(grid->IsEntireColumnSelected(2));
    EXPECT_FALSE(grid->IsColumnSelected(3));
    Key(VK_CONTROL, true);
    ClickCell(4, 0);
    Key(VK_CONTROL, false);
    EXPECT_TRUE(grid->IsEntireColumnSelected(2));
    EXPECT_TRUE(grid->IsEntireColumnSelected(4));
    EXPECT_FALSE(grid->IsColumnSelected(3));
    ClickCell(0, 3);
    EXPECT_TRUE(grid->IsEntireRowSelected(3));
    EXPECT_FALSE(grid->IsEntireColumnSelected(2));
    Key(VK_SHIFT, true);
    ClickCell(0, 5);
    Key(VK_SHIFT, false);
    for (int row = 3; row <= 5; ++row) {
        EXPECT_TRUE(grid->IsEntireRowSelected(row)) << row;
    }
    EXPECT_FALSE(grid->IsRowSelected(2));
}

TEST_F(GridMouse, Sizing) {
    OpenGrid* grid = Show(6, 10);
    std::vector<std::vector<int>> colsResized;
    std::vector<std::vector<int>> rowsResized;
    grid->OnColumnResized = [&](TComponent*, int i, int o, int n) {
        colsResized.push_back({i, o, n});
    };
    grid->OnRowResized = [&](TComponent*, int i, int o, int n) {
        rowsResized.push_back({i, o, n});
    };
    const int def = grid->GetDefaultColWidth();
    const int heading = Centre(3, 0).y;

    // A column's line dragged in the heading row.
    const int end2 = ColumnStart(2) + def;
    Drag(end2, heading, end2 + 30, heading);
    EXPECT_EQ(grid->GetColWidths(2), def + 30);
    EXPECT_EQ(colsResized, (std::vector<std::vector<int>>{{2, def, def + 30}}));

    // Dragged past the line's start: 0, not a wrap; a minimum still holds.
    const int end3 = ColumnStart(3) + def;
    Drag(end3, heading, ColumnStart(3) - 20, heading);
    EXPECT_EQ(grid->GetColWidths(3), 0);
    grid->GetCols(4)->SetMinWidth(7);
    const int end4 = ColumnStart(4) + def;
    Drag(end4, heading, ColumnStart(4) - 20, heading);
    EXPECT_EQ(grid->GetColWidths(4), 7);

    // Rows in the fixed column: a minimum height holds, no maximum limits.
    const int rowHead = Centre(0, 5).x;
    const int h = grid->GetRowHeights(3);
    grid->GetRows(3)->SetMinHeight(static_cast<uint16_t>(h - 4));
    const int end = RowStart(3) + h;
    Drag(rowHead, end, rowHead, end + 100);
    EXPECT_EQ(grid->GetRowHeights(3), h + 100);
    const int endNow = RowStart(3) + grid->GetRowHeights(3);
    Drag(rowHead, endNow, rowHead, RowStart(3) + 2);
    EXPECT_EQ(grid->GetRowHeights(3), h - 4);
    EXPECT_EQ(rowsResized, (std::vector<std::vector<int>>{{3, h, h + 100}, {3, h + 100, h - 4}}));
    const int endMin = RowStart(3) + grid->GetRowHeights(3);
    Drag(rowHead, endMin, rowHead, 0);
    EXPECT_EQ(grid->GetRowHeights(3), h - 4) << "below the row's start: the minimum";
    EXPECT_EQ(rowsResized.size(), 2u) << "an unchanged height reports nothing";

    // A double click on a row's line fits the row.
    rowsResized.clear();
    grid->SetOptions(grid->Options & ~(pgoAutoIncreaseRowHeights | pgoAutoDecreaseRowHeights));
    grid->GetCells(1, 6)->SetValue(Variant(WideString(u"one\r\ntwo\r\nthree")));
    const int before = grid->GetRowHeights(6);
    const int fitted = grid->GetCells(1, 6)->CalcHeight();
    ASSERT_GT(fitted, before);
    const int end6 = RowStart(6) + before;
    DoubleClick(rowHead, end6);
    EXPECT_EQ(grid->GetRowHeights(6), fitted);
    EXPECT_EQ(rowsResized, (std::vector<std::vector<int>>{{6, before, fitted}}));
    EXPECT_EQ(grid->GetGridState(), gsNormal);
}

} // namespace
