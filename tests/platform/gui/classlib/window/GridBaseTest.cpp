// The grid base class: its window-free state (counts, fixed counts, sizes,
// the current cell, anchor and top-left following them), the paint loop's
// order and update region, the scroll bars and their codes, sizing by the
// fixed band's lines with the XOR line, and the timed scroll of a selection
// dragged below the cells.

#include "WindowTestSupport.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/Grids.h"
#include "platform/gui/WinUserControls.h"

#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace wintest;

namespace {

class GridBase : public LayerFixture {};

// A grid that records its hooks and opens its protected operations.
class RecGrid : public TCustomGrid {
public:
    using TCustomGrid::CalcMaxTopLeft;
    using TCustomGrid::MoveColRow;
    using TCustomGrid::MoveColumn;
    using TCustomGrid::MoveRow;
    using TCustomGrid::ReadFAnchor;
    using TCustomGrid::ReadFColWidths;
    using TCustomGrid::ReadFCurrent;
    using TCustomGrid::ReadFRowHeights;
    using TCustomGrid::ReadFTopLeft;
    using TCustomGrid::TCustomGrid;

    struct Call {
        int col;
        int row;
        TRect rect;
        TGridDrawState state;
    };
    std::vector<Call> calls;
    std::vector<std::pair<int, int>> sizeChanges; // the old counts
    int topLeftChanges = 0;
    // DrawCell fills its cell in this colour unless clNone.
    TColor fill = clNone;
    // DrawCell of (0, 0) excludes this rectangle from the paint.
    TRect exclude;
    // SelectCell refuses this cell.
    TGridCoord refuse{-1, -1};

    std::vector<std::pair<int, int>> Positions() const {
        std::vector<std::pair<int, int>> out;
        for (const Call& c : calls) {
            out.emplace_back(c.col, c.row);
        }
        return out;
    }

protected:
    void DrawCell(int col, int row, const TRect& rect, TGridDrawState state) override {
        calls.push_back(Call{col, row, rect, state});
        HDC dc = GetCanvas()->GetHandle();
        if (col == 0 && row == 0 && !exclude.IsEmpty()) {
            ExcludeClipRect(dc, exclude.Left, exclude.Top, exclude.Right, exclude.Bottom);
        }
        if (fill != clNone) {
            HBRUSH b = CreateSolidBrush(ColorToRGB(fill));
            FillRect(dc, &rect, b);
            DeleteObject(b);
        }
    }
    bool SelectCell(int col, int row) override { return TGridCoord{col, row} != refuse; }
    void SizeChanged(int oldColCount, int oldRowCount) override {
        sizeChanges.emplace_back(oldColCount, oldRowCount);
    }
    void TopLeftChanged() override { ++topLeftChanges; }
};

// A borderless grid at (10, 10) of a borderless form whose client area is
// at the screen's origin: the grid's client point (x, y) is (x + 10, y + 10)
// on the screen.
struct Shown {
    std::unique_ptr<TForm> form = PlainForm(0, 0, 600, 400);
    RecGrid* grid = nullptr;

    explicit Shown(int width, int height, int cols = 5, int rows = 5) {
        grid = new RecGrid(form.get());
        grid->SetParent(form.get());
        grid->SetBorderStyle(bsNone);
        grid->SetBounds(10, 10, width, height);
        grid->SetColCount(cols);
        grid->SetRowCount(rows);
        form->Show();
        LayerTest::Pump();
    }
    HWND H() const { return grid->GetHandle(); }
    bool Shows(DWORD bit) const { return HasStyle(H(), bit); }
    SCROLLINFO Info(int bar) const { return WindowBarInfo(H(), bar); }
    void Scroll(UINT msg, WORD code, WORD pos = 0) {
        SendMessageA(H(), msg, MAKEWPARAM(code, pos), 0);
        LayerTest::Pump();
    }
    void Repaint() {
        grid->calls.clear();
        InvalidateRect(H(), nullptr, FALSE);
        UpdateWindow(H());
    }
    static POINT Screen(int x, int y) { return POINT{x + 10, y + 10}; }
    void Mouse(RawMouseKind kind, int x, int y) {
        RawMouseInput(kind, Screen(x, y), kind == RawMouseKind::Move ? 0 : 1);
        LayerTest::Pump();
    }
};

// The paint order of a grid showing columns and rows 0 to 4, one of each
// fixed: the fixed corner, the fixed row, the fixed column, then the
// scrolled cells row by row from the left.
std::vector<std::pair<int, int>> FiveByFiveOrder() {
    std::vector<std::pair<int, int>> out = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0},
                                            {0, 1}, {0, 2}, {0, 3}, {0, 4}};
    for (int row = 1; row <= 4; ++row) {
        for (int col = 1; col <= 4; ++col) {
            out.emplace_back(col, row);
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// State without a window

TEST_F(GridBase, ConstructorValues) {
    RecGrid grid(nullptr);
    EXPECT_EQ(grid.GetColCount(), 5);
    EXPECT_EQ(grid.GetRowCount(), 5);
    EXPECT_EQ(grid.GetFixedCols(), 1);
    EXPECT_EQ(grid.GetFixedRows(), 1);
    EXPECT_EQ(grid.GetDefaultColWidth(), 64);
    EXPECT_EQ(grid.GetDefaultRowHeight(), 24);
    EXPECT_EQ(grid.GetGridLineWidth(), 1);
    EXPECT_EQ(grid.GetColor(), clWindow);
    EXPECT_EQ(grid.GetFixedColor(), clBtnFace);
    EXPECT_EQ(grid.GetScrollBars(), ssBoth);
    EXPECT_EQ(grid.GetOptions().Bits(), 0x001F); // four line options and range select
    EXPECT_TRUE(grid.GetDefaultDrawing());
    EXPECT_TRUE(grid.GetTabStop());
    EXPECT_EQ(grid.GetBorderStyle(), bsSingle);
    EXPECT_TRUE(grid.GetCtl3D());
    EXPECT_EQ(grid.ReadFCurrent(), (TGridCoord{1, 1}));
    EXPECT_EQ(grid.GetSelection(), (TGridRect{1, 1, 1, 1}));
    EXPECT_EQ(grid.GetGridState(), gsNormal);
    // The numbering of the 16-bit option set.
    EXPECT_EQ((TGridOptions{goEditing}).Bits(), 1u << 10);
    EXPECT_EQ((TGridOptions{goTabs}).Bits(), 1u << 11);
    EXPECT_EQ((TGridOptions{goAlwaysShowEditor}).Bits(), 1u << 13);
    EXPECT_EQ((TGridOptions{goThumbTracking}).Bits(), 1u << 14);
}

struct CountCase {
    const char* name;
    void (*apply)(RecGrid&);
    int cols, rows, fixedCols, fixedRows;
    TGridCoord current, anchor, topLeft;
};

const CountCase kCountCases[] = {
    {"FewerRowsPullTheCellsUp",
     [](RecGrid& g) { g.SetRowCount(4); },
     10,
     4,
     1,
     1,
     {8, 3},
     {3, 2},
     {2, 3}},
    {"FewerColumnsPullTheCellsLeft",
     [](RecGrid& g) { g.SetColCount(3); },
     3,
     10,
     1,
     1,
     {2, 8},
     {2, 2},
     {2, 3}},
    {"MoreFixedRowsPushTheCellsDown",
     [](RecGrid& g) { g.SetFixedRows(5); },
     10,
     10,
     1,
     5,
     {8, 8},
     {3, 5},
     {2, 5}},
    {"ACountDownToTheFixedLinesLeavesOneToScroll",
     [](RecGrid& g) {
         g.SetFixedCols(3);
         g.SetColCount(3);
     },
     3,
     10,
     2,
     1,
     {2, 8},
     {2, 2},
     {2, 3}},
    {"NoFixedLinesLetTheCellsStay",
     [](RecGrid& g) { g.SetFixedCols(0); },
     10,
     10,
     0,
     1,
     {8, 8},
     {3, 2},
     {2, 3}},
};

class Counts : public LayerFixture, public ::testing::WithParamInterface<CountCase> {};

TEST_P(Counts, CurrentAnchorAndTopLeftFollow) {
    const CountCase& c = GetParam();
    RecGrid grid(nullptr);
    grid.SetColCount(10);
    grid.SetRowCount(10);
    grid.MoveColRow(3, 2, true, false);
    grid.MoveColRow(8, 8, false, false);
    grid.SetLeftCol(2);
    grid.SetTopRow(3);
    grid.sizeChanges.clear();
    c.apply(grid);
    EXPECT_EQ(grid.GetColCount(), c.cols);
    EXPECT_EQ(grid.GetRowCount(), c.rows);
    EXPECT_EQ(grid.GetFixedCols(), c.fixedCols);
    EXPECT_EQ(grid.GetFixedRows(), c.fixedRows);
    EXPECT_EQ(grid.ReadFCurrent(), c.current);
    EXPECT_EQ(grid.ReadFAnchor(), c.anchor);
    EXPECT_EQ(grid.ReadFTopLeft(), c.topLeft);
}

INSTANTIATE_TEST_SUITE_P(GridBase, Counts, ::testing::ValuesIn(kCountCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GridBase, CountsRefuseWhatLeavesNoScrollableLine) {
    RecGrid grid(nullptr);
    EXPECT_THROW(grid.SetFixedRows(5), EInvalidGridOperation);
    EXPECT_THROW(grid.SetFixedCols(-1), EInvalidGridOperation);
    EXPECT_THROW(grid.SetRowCount(0), EInvalidGridOperation);
    try {
        grid.SetColWidths(5, 10);
        ADD_FAILURE() << "no error";
    } catch (const EInvalidGridOperation& e) {
        EXPECT_EQ(e.Message, "Grid index out of range");
    }
    // A count change reports the old counts once.
    grid.SetRowCount(7);
    grid.SetRowCount(7);
    EXPECT_EQ(grid.sizeChanges, (std::vector<std::pair<int, int>>{{5, 5}}));
}

TEST_F(GridBase, SizeArraysExistOnlyWhileALineHasItsOwnSize) {
    RecGrid grid(nullptr);
    EXPECT_EQ(grid.ReadFColWidths(), nullptr);
    grid.SetColWidths(2, 64); // the default: still no array
    EXPECT_EQ(grid.ReadFColWidths(), nullptr);
    grid.SetColWidths(2, 80);
    ASSERT_NE(grid.ReadFColWidths(), nullptr);
    EXPECT_EQ(*grid.ReadFColWidths(), (std::vector<int>{64, 64, 80, 64, 64}));
    EXPECT_EQ(grid.ReadFRowHeights(), nullptr);
    // New lines get the default; a new default drops the array.
    grid.SetColCount(6);
    EXPECT_EQ(grid.ReadFColWidths()->size(), 6u);
    EXPECT_EQ(grid.GetColWidths(5), 64);
    grid.SetDefaultColWidth(50);
    EXPECT_EQ(grid.ReadFColWidths(), nullptr);
    EXPECT_EQ(grid.GetColWidths(2), 50);

    // Scaling: 64 becomes 80, with and without an array.
    grid.SetDefaultColWidth(64);
    grid.SetRowHeights(3, 40);
    grid.ChangeScale(120, 96);
    EXPECT_EQ(grid.GetDefaultColWidth(), 80);
    EXPECT_EQ(grid.ReadFColWidths(), nullptr);
    EXPECT_EQ(grid.GetRowHeights(3), 50);
    EXPECT_EQ(grid.GetRowHeights(2), 30);
}

TEST_F(GridBase, MovedLinesTakeTheirSizeAndCellsWithThem) {
    RecGrid grid(nullptr);
    grid.SetColCount(6);
    grid.SetColWidths(1, 10);
    grid.MoveColRow(1, 2, true, false);
    grid.MoveColRow(3, 2, false, false); // anchor (1, 2), current (3, 2)
    grid.MoveColumn(1, 4);
    EXPECT_EQ(*grid.ReadFColWidths(), (std::vector<int>{64, 64, 64, 64, 10, 64}));
    EXPECT_EQ(grid.ReadFAnchor(), (TGridCoord{4, 2}));
    EXPECT_EQ(grid.ReadFCurrent(), (TGridCoord{2, 2}));
    grid.MoveRow(2, 1);
    EXPECT_EQ(grid.ReadFCurrent(), (TGridCoord{2, 1}));
    EXPECT_EQ(grid.ReadFRowHeights(), nullptr);
}

TEST_F(GridBase, MoveColRowChecksAndMayBeRefused) {
    RecGrid grid(nullptr);
    grid.SetOptions(TGridOptions{goRangeSelect});
    EXPECT_THROW(grid.MoveColRow(9, 9, true, true), EInvalidGridOperation);
    EXPECT_THROW(grid.MoveColRow(-1, 1, true, true), EInvalidGridOperation);
    grid.refuse = TGridCoord{3, 3};
    grid.MoveColRow(3, 3, true, true);
    EXPECT_EQ(grid.ReadFCurrent(), (TGridCoord{1, 1}));
    // Without moving the anchor the selection spans both.
    grid.MoveColRow(2, 4, false, false);
    EXPECT_EQ(grid.GetSelection(), (TGridRect{1, 1, 2, 4}));
    // Row select spans the anchor across the row.
    grid.SetOptions(TGridOptions{goRowSelect});
    grid.MoveColRow(3, 2, true, false);
    EXPECT_EQ(grid.GetSelection(), (TGridRect{1, 2, 4, 2}));
}

TEST_F(GridBase, AWorkersChangesToAHiddenLockedGridReachTheWindowWhenShownAndUnlocked) {
    Shown s(300, 200);
    ASSERT_FALSE(s.Shows(WS_VSCROLL));
    s.grid->Hide();
    s.grid->LockUpdates();
    std::thread worker([g = s.grid] {
        g->SetRowCount(1000);
        g->SetColCount(50);
        g->SetFixedRows(2);
        g->SetRowHeights(10, 40);
        g->SetTopRow(500);
        g->SetRow(700); // scrolls as the window would, without asking it
    });
    worker.join();
    LayerTest::Pump();
    EXPECT_FALSE(s.Shows(WS_VSCROLL)); // nothing reached the window yet
    s.grid->Show();
    LayerTest::Pump();
    EXPECT_FALSE(s.Shows(WS_VSCROLL)); // still locked
    s.grid->calls.clear();
    EXPECT_EQ(s.grid->UnlockUpdates(), 0);
    LayerTest::Pump();
    EXPECT_TRUE(s.Shows(WS_VSCROLL));
    EXPECT_TRUE(s.Shows(WS_HSCROLL));
    EXPECT_EQ(s.Info(SB_VERT).nMax, 127);
    EXPECT_FALSE(s.grid->calls.empty());
    const int top = s.grid->GetTopRow();
    EXPECT_EQ(top, 700 - s.grid->VisibleRowCount() + 1);
    EXPECT_EQ(s.grid->calls.back().row, top + s.grid->VisibleRowCount());
}

// ---------------------------------------------------------------------------
// Painting

TEST_F(GridBase, PaintOrder) {
    Shown s(400, 200);
    s.grid->SetDefaultDrawing(false);
    s.grid->fill = clRed;
    s.Repaint();
    EXPECT_EQ(s.grid->Positions(), FiveByFiveOrder());
    EXPECT_EQ(s.grid->calls[0].state, TGridDrawState{gdFixed});
    const RecGrid::Call& cell = s.grid->calls[9 + 2 * 4 + 1]; // (2, 3)
    EXPECT_EQ(cell.rect, TRect(130, 75, 194, 99));
    EXPECT_EQ(cell.state, TGridDrawState{});

    // The room past the last line gets the grid's colour, nothing else.
    CapturedImage img = LayerTest::Capture(s.H());
    EXPECT_EQ(img.At(330, 10), ColorToRGB(clWindow));
    EXPECT_EQ(img.At(10, 130), ColorToRGB(clWindow));
    EXPECT_EQ(img.At(140, 80), RGB(255, 0, 0));

    // Only the cells the update region meets.
    s.grid->calls.clear();
    RECT part{130, 75, 194, 99};
    InvalidateRect(s.H(), &part, FALSE);
    UpdateWindow(s.H());
    EXPECT_EQ(s.grid->Positions(), (std::vector<std::pair<int, int>>{{2, 3}}));
    part = RECT{100, 20, 140, 30}; // across a line: four cells
    s.grid->calls.clear();
    InvalidateRect(s.H(), &part, FALSE);
    UpdateWindow(s.H());
    EXPECT_EQ(s.grid->Positions(),
              (std::vector<std::pair<int, int>>{{1, 0}, {2, 0}, {1, 1}, {2, 1}}));

    // An exclusion made by one DrawCell holds for the rest of the paint: the
    // cell is still called but its fill does not show.
    s.grid->fill = clBlue;
    s.grid->exclude = TRect(65, 0, 129, 24); // cell (1, 0)
    s.Repaint();
    EXPECT_EQ(s.grid->calls.size(), 25u);
    img = LayerTest::Capture(s.H());
    EXPECT_EQ(img.At(100, 10), RGB(255, 0, 0));
    EXPECT_EQ(img.At(140, 10), RGB(0, 0, 255));
}

TEST_F(GridBase, PartlyVisibleLinesArePaintedAndDefaultDrawingDrawsLines) {
    Shown s(300, 110, 10, 10);
    s.grid->SetScrollBars(ssNone);
    s.Repaint();
    // Columns 0 to 4 and rows 0 to 4 meet the client area, the last of each
    // in part.
    EXPECT_EQ(s.grid->Positions(), FiveByFiveOrder());
    EXPECT_EQ(s.grid->calls[4].rect, TRect(260, 0, 324, 24));
    EXPECT_EQ(s.grid->VisibleColCount(), 3);
    EXPECT_EQ(s.grid->VisibleRowCount(), 3);
    // The base fills fixed cells with the fixed colour, others with the
    // grid's; lines are black in the fixed band and silver elsewhere.
    const CapturedImage img = LayerTest::Capture(s.H());
    EXPECT_EQ(img.At(30, 10), ColorToRGB(clBtnFace));
    EXPECT_EQ(img.At(100, 60), ColorToRGB(clWindow));
    EXPECT_EQ(img.At(64, 10), RGB(0, 0, 0));
    EXPECT_EQ(img.At(129, 10), RGB(0, 0, 0));
    EXPECT_EQ(img.At(129, 60), RGB(192, 192, 192));
    EXPECT_EQ(img.At(100, 49), RGB(192, 192, 192));
    EXPECT_EQ(s.grid->MouseCoord(129, 60), (TGridCoord{1, 2}));
    EXPECT_EQ(s.grid->MouseCoord(130, 60), (TGridCoord{2, 2}));
    EXPECT_EQ(s.grid->MouseCoord(-1, 60), (TGridCoord{-1, -1}));
    EXPECT_EQ(s.grid->MouseCoord(10, 300), (TGridCoord{-1, -1}));
}

// ---------------------------------------------------------------------------
// Scroll bars

TEST_F(GridBase, ScrollBars) {
    Shown s(300, 200, 10, 30);
    const int bw = GetSystemMetrics(SM_CXVSCROLL);
    const int bh = GetSystemMetrics(SM_CYHSCROLL);
    ASSERT_TRUE(s.Shows(WS_VSCROLL));
    ASSERT_TRUE(s.Shows(WS_HSCROLL));
    EXPECT_EQ(s.grid->GetClientRect(), TRect(0, 0, 300 - bw, 200 - bh));
    SCROLLINFO v = s.Info(SB_VERT);
    EXPECT_EQ(v.nMin, 0);
    EXPECT_EQ(v.nMax, 127);
    EXPECT_EQ(v.nPos, 0);
    // The largest top row that still fills the client area.
    const int rowsShown = (200 - bh - 25) / 25;
    const int maxTop = 30 - rowsShown;
    EXPECT_EQ(s.grid->CalcMaxTopLeft().Y, maxTop);
    EXPECT_EQ(s.grid->VisibleRowCount(), rowsShown);

    struct Step {
        const char* name;
        WORD code;
        WORD pos;
        int top;
    };
    const Step steps[] = {
        {"line down", SB_LINEDOWN, 0, 2},
        {"page down", SB_PAGEDOWN, 0, 2 + rowsShown},
        {"line up", SB_LINEUP, 0, 1 + rowsShown},
        {"thumb tracked without the option", SB_THUMBTRACK, 127, 1 + rowsShown},
        {"thumb at the end", SB_THUMBPOSITION, 127, maxTop},
        {"page down past the end", SB_PAGEDOWN, 0, maxTop},
        {"page up", SB_PAGEUP, 0, maxTop - rowsShown},
        {"thumb at the start", SB_THUMBPOSITION, 0, 1},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.name);
        s.Scroll(WM_VSCROLL, st.code, st.pos);
        EXPECT_EQ(s.grid->GetTopRow(), st.top);
        EXPECT_EQ(s.Info(SB_VERT).nPos, MulDiv(st.top - 1, 127, maxTop - 1));
    }
    s.grid->SetOptions(TGridOptions{goThumbTracking});
    s.Scroll(WM_VSCROLL, SB_THUMBTRACK, 64);
    EXPECT_EQ(s.grid->GetTopRow(), 1 + MulDiv(64, maxTop - 1, 127));
    s.Scroll(WM_HSCROLL, SB_LINEDOWN);
    EXPECT_EQ(s.grid->GetLeftCol(), 2);
    EXPECT_GT(s.Info(SB_HORZ).nPos, 0);

    // A repaint after a scroll starts at the new top-left.
    s.Repaint();
    ASSERT_GT(s.grid->calls.size(), 9u);
    EXPECT_EQ(s.grid->calls[1].col, 2);

    // An axis that fits loses its bar and its range.
    s.grid->SetColCount(3);
    LayerTest::Pump();
    EXPECT_FALSE(s.Shows(WS_HSCROLL));
    EXPECT_EQ(s.grid->GetLeftCol(), 1);
    EXPECT_EQ(s.Info(SB_HORZ).nMax, 0);
    // ScrollBars keeps a bar off.
    s.grid->SetScrollBars(ssHorizontal);
    EXPECT_FALSE(s.Shows(WS_VSCROLL));

    EXPECT_THROW(s.grid->MoveColRow(9, 9, true, true), EInvalidGridOperation);
}

TEST_F(GridBase, MovingTheCurrentCellScrollsTheLeast) {
    Shown s(300, 200, 10, 30);
    const int rowsShown = s.grid->VisibleRowCount();
    s.grid->MoveColRow(1, 20, true, true);
    EXPECT_EQ(s.grid->GetTopRow(), 20 - rowsShown + 1); // the last row shown
    s.grid->MoveColRow(1, 10, true, true);
    EXPECT_EQ(s.grid->GetTopRow(), 10);   // the first row shown
    s.grid->MoveColRow(0, 0, true, true); // in the fixed band: no scroll
    EXPECT_EQ(s.grid->GetTopRow(), 10);
    EXPECT_EQ(s.grid->topLeftChanges, 2);
}

// ---------------------------------------------------------------------------
// Mouse

TEST_F(GridBase, SizingLine) {
    Shown s(400, 200);
    s.grid->SetOptions(
        TGridOptions{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goColSizing});
    LayerTest::Pump();
    const CapturedImage before = LayerTest::Capture(s.H());
    // Column 1 ends at 129: a press at 131 in the fixed row sizes it.
    s.Mouse(RawMouseKind::Move, 131, 10);
    s.Mouse(RawMouseKind::Press, 131, 10);
    EXPECT_EQ(s.grid->GetGridState(), gsColSizing);
    const auto differing = [&](const CapturedImage& img) {
        std::vector<int> xs;
        for (int x = 0; x < img.width; ++x) {
            for (int y = 0; y < img.height; ++y) {
                if (img.At(x, y) != before.At(x, y)) {
                    xs.push_back(x);
                    break;
                }
            }
        }
        return xs;
    };
    // The dotted XOR line stands at the mouse, and nowhere else.
    EXPECT_EQ(differing(LayerTest::Capture(s.H())), std::vector<int>{131});
    s.Mouse(RawMouseKind::Move, 150, 60);
    EXPECT_EQ(differing(LayerTest::Capture(s.H())), std::vector<int>{150});
    // Back where it began and released: the same size, the surface as before.
    s.Mouse(RawMouseKind::Move, 131, 60);
    s.Mouse(RawMouseKind::Release, 131, 60);
    EXPECT_EQ(s.grid->GetGridState(), gsNormal);
    EXPECT_EQ(s.grid->ReadFColWidths(), nullptr);
    EXPECT_TRUE(differing(LayerTest::Capture(s.H())).empty());

    // Dragged on and released, the width follows the mouse; never below 0.
    s.Mouse(RawMouseKind::Move, 131, 10);
    s.Mouse(RawMouseKind::Press, 131, 10);
    s.Mouse(RawMouseKind::Move, 171, 10);
    s.Mouse(RawMouseKind::Release, 171, 10);
    EXPECT_EQ(s.grid->GetColWidths(1), 104);
    s.Mouse(RawMouseKind::Move, 171, 10);
    s.Mouse(RawMouseKind::Press, 171, 10);
    s.Mouse(RawMouseKind::Move, 20, 10);
    s.Mouse(RawMouseKind::Release, 20, 10);
    EXPECT_EQ(s.grid->GetColWidths(1), 0);
    // Off the fixed band or without the option there is no sizing.
    s.Mouse(RawMouseKind::Move, 195, 60);
    s.Mouse(RawMouseKind::Press, 195, 60);
    EXPECT_NE(s.grid->GetGridState(), gsColSizing);
    s.Mouse(RawMouseKind::Release, 195, 60);
}

TEST_F(GridBase, ASelectionDraggedBelowTheCellsScrollsEverySixtyMilliseconds) {
    Shown s(300, 200, 10, 30);
    const int rowsShown = s.grid->VisibleRowCount();
    s.Mouse(RawMouseKind::Move, 100, 40);
    s.Mouse(RawMouseKind::Press, 100, 40); // cell (1, 1)
    EXPECT_EQ(s.grid->GetGridState(), gsSelecting);
    EXPECT_EQ(s.grid->GetSelection(), (TGridRect{1, 1, 1, 1}));
    s.Mouse(RawMouseKind::Move, 100, 250);
    EXPECT_EQ(s.grid->GetTopRow(), 1);
    LayerTest::Advance(59);
    EXPECT_EQ(s.grid->GetTopRow(), 1);
    LayerTest::Advance(1);
    EXPECT_EQ(s.grid->GetTopRow(), 2);
    LayerTest::Advance(120);
    EXPECT_EQ(s.grid->GetTopRow(), 4);
    // The selection reaches the last row shown; the anchor stays.
    EXPECT_EQ(s.grid->GetSelection(), (TGridRect{1, 1, 1, 4 + rowsShown - 1}));
    s.Mouse(RawMouseKind::Release, 100, 250);
    EXPECT_EQ(s.grid->GetGridState(), gsNormal);
    LayerTest::Advance(240);
    EXPECT_EQ(s.grid->GetTopRow(), 4);
}

TEST_F(GridBase, SplitCursorsOverTheFixedBandsLines) {
    Shown s(400, 200);
    s.grid->SetOptions(TGridOptions{goFixedVertLine, goFixedHorzLine, goColSizing, goRowSizing});
    struct Spot {
        const char* name;
        int x, y;
        TCursor cursor;
    };
    // Column 1 ends at 129, row 1 at 49; -3 to +4 pixels of an end count.
    const Spot spots[] = {
        {"column end in the fixed row", 129, 10, crHSplit},
        {"three before it", 126, 10, crHSplit},
        {"four past it", 133, 10, crHSplit},
        {"five past it", 134, 10, crDefault},
        {"row end in the fixed column", 20, 51, crVSplit},
        {"a column end among the cells", 129, 60, crDefault},
    };
    for (const Spot& sp : spots) {
        SCOPED_TRACE(sp.name);
        SetCursor(nullptr);
        s.Mouse(RawMouseKind::Move, sp.x, sp.y);
        SendMessageA(s.H(), WM_SETCURSOR, reinterpret_cast<WPARAM>(s.H()), HTCLIENT);
        if (sp.cursor == crDefault) {
            EXPECT_NE(GetCursor(), CursorHandle(crHSplit));
            EXPECT_NE(GetCursor(), CursorHandle(crVSplit));
        } else {
            EXPECT_EQ(GetCursor(), CursorHandle(sp.cursor));
        }
    }
}

TEST_F(GridBase, DialogCodeAsksForArrowsAndTabsWithTheOption) {
    Shown s(300, 200);
    EXPECT_EQ(SendMessageA(s.H(), WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS);
    s.grid->SetOptions(TGridOptions{goTabs});
    EXPECT_EQ(SendMessageA(s.H(), WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS | DLGC_WANTTAB);
}

} // namespace
