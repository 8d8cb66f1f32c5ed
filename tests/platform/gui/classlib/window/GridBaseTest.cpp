// The grid base class: its window-free state (counts, fixed counts, sizes,
// the current cell, anchor and top-left following them), the paint loop's
// order and update region, the scroll bars and their codes, sizing by the
// fixed band's lines with the XOR line, and the timed scroll of a selection
// dragged below the cells.

#include "WindowTestSupport.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/Grids.h"
#include "platform/gui/WinUserControls.h"

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

using namespace wintest;

namespace {

class GridBase : public LayerFixture {};

// A grid that records its hooks and opens its protected operations.
class RecGrid : public TCustomGrid {
public:
    using TCustomGrid::CalcMaxTopLeft;
    using TCustomGrid::GetRedraw;
    using TCustomGrid::MoveColRow;
    using TCustomGrid::MoveColumn;
    using TCustomGrid::MoveRow;
    using TCustomGrid::ReadFAnchor;
    using TCustomGrid::ReadFColWidths;
    using TCustomGrid::ReadFCurrent;
    using TCustomGrid::ReadFRepaintPending;
    using TCustomGrid::ReadFRowHeights;
    using TCustomGrid::ReadFTopLeft;
    using TCustomGrid::TCustomGrid;
    using TCustomGrid::WriteFRepaintPending;

    struct Call {
        int col;
        int row;
        TRect rect;
        TGridDrawState state;
    };
    std::vector<Call> calls;
    std::vector<std::pair<int, int>> sizeChanges; // the old counts
    int topLeftChanges = 0;
    // ColumnMoved and RowMoved: 'C' or 'R', from, to.
    std::vector<std::tuple<char, int, int>> moved;
    // Each DrawCell's CellRect, when it differs from the rectangle given.
    std::vector<std::pair<int, int>> boxMismatches;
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
        if (CellRect(col, row) != rect) {
            boxMismatches.emplace_back(col, row);
        }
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
    void ColumnMoved(int from, int to) override { moved.emplace_back('C', from, to); }
    void RowMoved(int from, int to) override { moved.emplace_back('R', from, to); }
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

// The columns (rows) where two captures of one window differ.
std::vector<int> DifferingLines(const CapturedImage& a, const CapturedImage& b, bool columns) {
    std::vector<int> out;
    const int across = columns ? a.width : a.height;
    const int along = columns ? a.height : a.width;
    for (int i = 0; i < across; ++i) {
        for (int j = 0; j < along; ++j) {
            const int x = columns ? i : j;
            const int y = columns ? j : i;
            if (a.At(x, y) != b.At(x, y)) {
                out.push_back(i);
                break;
            }
        }
    }
    return out;
}

std::vector<int> Span(int first, int last) {
    std::vector<int> out;
    for (int i = first; i <= last; ++i) {
        out.push_back(i);
    }
    return out;
}

// What the window shows after a paint of all of it, from nothing left over.
CapturedImage Repainted(HWND h) {
    InvalidateRect(h, nullptr, FALSE);
    UpdateWindow(h);
    return LayerTest::Capture(h);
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

// ---------------------------------------------------------------------------
// Moving lines

TEST_F(GridBase, AColumnMoveShowsAnXorMarkerAndRepaintsOnlyTheMovedColumns) {
    Shown s(400, 200);
    s.grid->SetOptions(
        TGridOptions{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goColMoving});
    // Columns: 0 at 0..63, its line at 64; 1 at 65..104 (40 wide); 2 at
    // 106..169; 3 at 171..234; 4 at 236..299.
    s.grid->SetColWidths(1, 40);
    s.grid->SetFocus();
    LayerTest::Pump();
    const CapturedImage before = LayerTest::Capture(s.H());
    const auto marker = [&] { return DifferingLines(before, LayerTest::Capture(s.H()), true); };

    s.Mouse(RawMouseKind::Move, 80, 10);
    s.Mouse(RawMouseKind::Press, 80, 10);
    EXPECT_EQ(s.grid->GetGridState(), gsColMoving);
    // Five pixels about the line before column 1, XOR white: the black line
    // turns white, the fixed colour its inverse.
    EXPECT_EQ(marker(), Span(62, 66));
    const CapturedImage pressed = LayerTest::Capture(s.H());
    EXPECT_EQ(pressed.At(64, 10), RGB(255, 255, 255));
    EXPECT_EQ(pressed.At(63, 10), ColorToRGB(clBtnFace) ^ 0xFFFFFFu);
    // Over column 3 among the cells: the line past it.
    s.Mouse(RawMouseKind::Move, 200, 120);
    EXPECT_EQ(marker(), Span(233, 237));
    // Over the fixed column the target stays.
    s.Mouse(RawMouseKind::Move, 20, 120);
    EXPECT_EQ(marker(), Span(233, 237));
    // Back on the column itself and released: nothing moved, the surface as
    // it was byte for byte.
    s.Mouse(RawMouseKind::Move, 80, 150);
    EXPECT_EQ(marker(), Span(62, 66));
    s.Mouse(RawMouseKind::Release, 80, 150);
    EXPECT_EQ(s.grid->GetGridState(), gsNormal);
    EXPECT_TRUE(s.grid->moved.empty());
    EXPECT_TRUE(marker().empty());

    // Column 1 onto column 3: the lines from one to the other repaint, the
    // rest of the surface stays as it was.
    s.Mouse(RawMouseKind::Move, 80, 10);
    s.Mouse(RawMouseKind::Press, 80, 10);
    s.Mouse(RawMouseKind::Move, 200, 10);
    s.grid->calls.clear();
    s.Mouse(RawMouseKind::Release, 200, 10);
    EXPECT_EQ(s.grid->moved, (std::vector<std::tuple<char, int, int>>{{'C', 1, 3}}));
    EXPECT_EQ(*s.grid->ReadFColWidths(), (std::vector<int>{64, 64, 64, 40, 64}));
    EXPECT_EQ(s.grid->Positions(), (std::vector<std::pair<int, int>>{{1, 0},
                                                                     {2, 0},
                                                                     {3, 0},
                                                                     {1, 1},
                                                                     {2, 1},
                                                                     {3, 1},
                                                                     {1, 2},
                                                                     {2, 2},
                                                                     {3, 2},
                                                                     {1, 3},
                                                                     {2, 3},
                                                                     {3, 3},
                                                                     {1, 4},
                                                                     {2, 4},
                                                                     {3, 4}}));
    const CapturedImage after = LayerTest::Capture(s.H());
    for (int x : DifferingLines(before, after, true)) {
        EXPECT_TRUE(x >= 65 && x < 236) << x;
    }
    // Column 1 is 64 wide now: its line is where column 2 was.
    EXPECT_EQ(before.At(129, 10), ColorToRGB(clBtnFace));
    EXPECT_EQ(after.At(129, 10), RGB(0, 0, 0));
}

TEST_F(GridBase, ARowMoveHeldBelowTheCellsScrollsEverySixtyMillisecondsAndLeavesNoMark) {
    Shown s(300, 200, 5, 30);
    s.grid->SetOptions(
        TGridOptions{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRowMoving});
    s.grid->SetFocus();
    LayerTest::Pump();
    const int rowsShown = s.grid->VisibleRowCount();
    s.Mouse(RawMouseKind::Move, 20, 60);
    s.Mouse(RawMouseKind::Press, 20, 60); // the fixed cell of row 2
    EXPECT_EQ(s.grid->GetGridState(), gsRowMoving);
    s.Mouse(RawMouseKind::Move, 20, 250);
    LayerTest::Advance(59);
    EXPECT_EQ(s.grid->GetTopRow(), 1);
    LayerTest::Advance(1);
    EXPECT_EQ(s.grid->GetTopRow(), 2);
    LayerTest::Advance(60);
    EXPECT_EQ(s.grid->GetTopRow(), 3);
    LayerTest::Pump();
    // The marker outlives the scroll's repaint: five rows about the line
    // past the last row wholly shown, the target.
    const CapturedImage held = LayerTest::Capture(s.H());
    const int boundary = 25 + rowsShown * 25 - 1;
    s.Mouse(RawMouseKind::Release, 20, 250);
    EXPECT_EQ(s.grid->moved,
              (std::vector<std::tuple<char, int, int>>{{'R', 2, 3 + rowsShown - 1}}));
    // The view stays; the timer stopped.
    LayerTest::Advance(240);
    EXPECT_EQ(s.grid->GetTopRow(), 3);
    LayerTest::Pump();
    const CapturedImage released = LayerTest::Capture(s.H());
    EXPECT_TRUE(DifferingLines(released, Repainted(s.H()), true).empty());
    // Rows of one height look alike wherever they moved: what was held
    // differs from the result by the marker alone.
    EXPECT_EQ(DifferingLines(held, released, false), Span(boundary - 2, boundary + 2));
}

// A mouse state cut short: neither the press nor the drag leaves a mark,
// a size or a move behind, and the timer stops.
struct CutCase {
    const char* name;
    TGridOptions options;
    int rows;
    POINT press;
    POINT drag;
    uint32_t held; // ms of the layer clock with the mouse held at drag
};

const CutCase kCutCases[] = {
    {"SizingAColumn", TGridOptions{goFixedVertLine, goColSizing}, 5, {131, 10}, {150, 60}, 0},
    {"MovingAColumn", TGridOptions{goFixedVertLine, goColMoving}, 5, {80, 10}, {200, 60}, 0},
    {"MovingARowPastTheCells",
     TGridOptions{goFixedHorzLine, goRowMoving},
     30,
     {20, 60},
     {20, 250},
     60},
    {"Selecting", TGridOptions{goRangeSelect}, 30, {100, 40}, {100, 250}, 60},
};

class CutShort : public LayerFixture, public ::testing::WithParamInterface<CutCase> {};

TEST_P(CutShort, CancelModeOrLosingTheCaptureEndsTheMouseState) {
    const CutCase& c = GetParam();
    for (const bool byCapture : {false, true}) {
        SCOPED_TRACE(byCapture ? "capture taken" : "WM_CANCELMODE");
        Shown s(300, 200, 5, c.rows);
        s.grid->SetOptions(c.options);
        s.grid->SetFocus();
        LayerTest::Pump();
        const CapturedImage before = LayerTest::Capture(s.H());
        s.Mouse(RawMouseKind::Move, c.press.x, c.press.y);
        s.Mouse(RawMouseKind::Press, c.press.x, c.press.y);
        ASSERT_NE(s.grid->GetGridState(), gsNormal);
        s.Mouse(RawMouseKind::Move, c.drag.x, c.drag.y);
        LayerTest::Advance(c.held);
        const int top = s.grid->GetTopRow();
        if (byCapture) {
            SetCapture(s.form->GetHandle());
        } else {
            SendMessageA(s.H(), WM_CANCELMODE, 0, 0);
        }
        EXPECT_EQ(s.grid->GetGridState(), gsNormal);
        LayerTest::Advance(240);
        EXPECT_EQ(s.grid->GetTopRow(), top);
        LayerTest::Pump();
        const CapturedImage after = LayerTest::Capture(s.H());
        EXPECT_TRUE(DifferingLines(after, Repainted(s.H()), true).empty());
        if (c.held == 0) {
            EXPECT_TRUE(DifferingLines(before, after, true).empty());
        }
        ReleaseCapture();
        s.Mouse(RawMouseKind::Release, c.drag.x, c.drag.y);
        EXPECT_TRUE(s.grid->moved.empty());
        EXPECT_EQ(s.grid->ReadFColWidths(), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(GridBase, CutShort, ::testing::ValuesIn(kCutCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Messages

TEST_F(GridBase, WithRedrawOffNothingReachesTheScreenUntilItComesBackOn) {
    Shown s(400, 200);
    s.grid->fill = clRed;
    s.Repaint();
    const CapturedImage before = LayerTest::Capture(s.H());
    SendMessageA(s.H(), WM_SETREDRAW, FALSE, 0);
    EXPECT_FALSE(s.grid->GetRedraw());
    s.grid->calls.clear();
    s.grid->fill = clBlue;
    s.grid->SetColWidths(2, 100);
    s.grid->Invalidate();
    LayerTest::Pump();
    UpdateWindow(s.H());
    SendMessageA(s.H(), WM_PAINT, 0, 0);
    EXPECT_TRUE(s.grid->calls.empty());
    EXPECT_TRUE(DifferingLines(before, LayerTest::Capture(s.H()), true).empty());
    SendMessageA(s.H(), WM_SETREDRAW, TRUE, 0);
    LayerTest::Pump();
    EXPECT_EQ(s.grid->calls.size(), 25u);
    const CapturedImage after = LayerTest::Capture(s.H());
    EXPECT_EQ(after.At(140, 80), RGB(0, 0, 255));
    EXPECT_EQ(after.At(220, 80), RGB(0, 0, 255)); // inside the wider column 2
}

// A grid that records the virtuals the window's messages reach.
class HookGrid : public RecGrid {
public:
    using RecGrid::RecGrid;
    std::vector<std::string> log;

protected:
    void KeyDown(WORD& key, TShiftState shift) override {
        log.push_back("down " + std::to_string(key));
        RecGrid::KeyDown(key, shift);
    }
    void KeyUp(WORD& key, TShiftState shift) override {
        log.push_back("up " + std::to_string(key));
        RecGrid::KeyUp(key, shift);
    }
    void KeyPress(char& key) override {
        log.push_back(std::string("press ") + key);
        RecGrid::KeyPress(key);
    }
    bool DoMouseWheelDown(TShiftState, TPoint) override {
        log.emplace_back("wheel down");
        return true;
    }
    bool DoMouseWheelUp(TShiftState, TPoint) override {
        log.emplace_back("wheel up");
        return true;
    }
    void ShowingChanged() override { log.push_back(Showing() ? "showing" : "hidden"); }
    void Resized() override { log.emplace_back("resized"); }
    void WMNCPaint(TMessage& message) override {
        log.emplace_back("ncpaint");
        RecGrid::WMNCPaint(message);
    }
};

TEST_F(GridBase, KeysWheelShowingSizeAndFramePaintReachTheirVirtuals) {
    std::unique_ptr<TForm> form = PlainForm(0, 0, 600, 400);
    auto* grid = new HookGrid(form.get());
    grid->SetParent(form.get());
    grid->SetBounds(10, 10, 300, 200);
    form->Show();
    LayerTest::Pump();
    const HWND h = grid->GetHandle();
    const auto take = [&] { return std::exchange(grid->log, {}); };
    using Log = std::vector<std::string>;
    take();

    // Keys reach the key virtuals; the base moves nothing on its own.
    SendMessageA(h, WM_KEYDOWN, VK_DOWN, 0);
    SendMessageA(h, WM_CHAR, 'a', 0);
    SendMessageA(h, WM_KEYUP, VK_DOWN, 0);
    EXPECT_EQ(take(), (Log{"down 40", "press a", "up 40"}));
    EXPECT_EQ(grid->ReadFCurrent(), (TGridCoord{1, 1}));

    // The wheel: a notch a call, parts of a notch adding up.
    const LPARAM at = MAKELPARAM(50, 50);
    EXPECT_EQ(SendMessageA(h, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), at), 1);
    SendMessageA(h, WM_MOUSEWHEEL, MAKEWPARAM(0, 240), at);
    SendMessageA(h, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-60)), at);
    EXPECT_EQ(take(), (Log{"wheel down", "wheel up", "wheel up"}));
    SendMessageA(h, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-60)), at);
    EXPECT_EQ(take(), (Log{"wheel down"}));

    // Showing changes once each way; a new size once.
    grid->Hide();
    grid->Show();
    EXPECT_EQ(take(), (Log{"hidden", "showing"}));
    grid->SetBounds(10, 10, 320, 210);
    EXPECT_EQ(take(), (Log{"resized"}));

    // The frame: the sunken edge of a single border with the 3-D look.
    SendMessageA(h, WM_NCPAINT, 1, 0);
    EXPECT_EQ(take(), (Log{"ncpaint"}));
    const CapturedImage frame = LayerTest::CaptureFrame(h);
    EXPECT_EQ(frame.At(0, 0), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(frame.At(frame.width - 1, frame.height - 1), GetSysColor(COLOR_BTNHIGHLIGHT));
}

TEST_F(GridBase, TheBaseLeavesTheWheelToItsParent) {
    Shown s(300, 200, 10, 30);
    EXPECT_EQ(SendMessageA(s.H(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)),
                           MAKELPARAM(50, 50)),
              0);
    EXPECT_EQ(s.grid->GetTopRow(), 1);
    EXPECT_EQ(s.grid->ReadFCurrent(), (TGridCoord{1, 1}));
}

TEST_F(GridBase, FocusRepaintsTheCurrentCellAlone) {
    Shown s(400, 200);
    auto* edit = AddControl<EditControl>(s.form.get(), "Edit", TRect(10, 300, 110, 320));
    edit->SetFocus();
    LayerTest::Pump();
    const TRect cell = s.grid->CellRect(1, 1);
    const auto updateBox = [&] {
        HRGN rgn = CreateRectRgn(0, 0, 0, 0);
        GetUpdateRgn(s.H(), rgn, FALSE);
        RECT box{};
        GetRgnBox(rgn, &box);
        DeleteObject(rgn);
        return box;
    };
    const COLORREF plain = LayerTest::Capture(s.H()).At(cell.Left, cell.Top);
    s.grid->SetFocus();
    EXPECT_EQ(updateBox(), cell);
    LayerTest::Pump();
    EXPECT_NE(LayerTest::Capture(s.H()).At(cell.Left, cell.Top), plain); // the focus rectangle
    edit->SetFocus();
    EXPECT_EQ(updateBox(), cell);
    LayerTest::Pump();
    EXPECT_EQ(LayerTest::Capture(s.H()).At(cell.Left, cell.Top), plain);
}

TEST_F(GridBase, AMovesRepaintDeferredUnderTheLockCanBeTakenBack) {
    Shown s(300, 200);
    const auto update = [&] {
        HRGN rgn = CreateRectRgn(0, 0, 0, 0);
        const int kind = GetUpdateRgn(s.H(), rgn, FALSE);
        RECT box{};
        GetRgnBox(rgn, &box);
        DeleteObject(rgn);
        return std::make_pair(kind, box);
    };
    ASSERT_FALSE(s.grid->ReadFRepaintPending());
    // Taken back: the unlock repaints nothing.
    s.grid->LockUpdates();
    s.grid->MoveColRow(2, 2, true, false);
    EXPECT_TRUE(s.grid->ReadFRepaintPending());
    s.grid->WriteFRepaintPending(false);
    s.grid->UnlockUpdates();
    EXPECT_EQ(update().first, NULLREGION);
    // Left waiting: the unlock repaints the grid.
    s.grid->LockUpdates();
    s.grid->MoveColRow(3, 3, true, false);
    s.grid->UnlockUpdates();
    EXPECT_FALSE(s.grid->ReadFRepaintPending());
    EXPECT_EQ(update().second, s.grid->GetClientRect());
}

TEST_F(GridBase, AScrollRepaintsTheClientOncePerMessage) {
    Shown s(300, 200, 10, 30);
    const HWND h = s.H();
    const TRect client = s.grid->GetClientRect();
    struct Step {
        const char* name;
        WORD code;
        WORD pos;
        int paints;
    };
    const Step steps[] = {
        {"line down", SB_LINEDOWN, 0, 1},
        {"page down", SB_PAGEDOWN, 0, 1},
        {"thumb position", SB_THUMBPOSITION, 64, 1},
        {"top", SB_TOP, 0, 1},
        {"line up at the top", SB_LINEUP, 0, 0},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.name);
        LayerTest::Pump();
        LayerTest::StartTrace({h});
        SendMessageA(h, WM_VSCROLL, MAKEWPARAM(st.code, st.pos), 0);
        HRGN rgn = CreateRectRgn(0, 0, 0, 0);
        const int kind = GetUpdateRgn(h, rgn, FALSE);
        RECT box{};
        GetRgnBox(rgn, &box);
        DeleteObject(rgn);
        if (st.paints > 0) {
            EXPECT_EQ(box, client);
        } else {
            EXPECT_EQ(kind, NULLREGION);
        }
        LayerTest::Pump();
        LayerTest::StopTrace();
        int paints = 0;
        for (UINT msg : LayerTest::TracedNumbers()) {
            paints += msg == WM_PAINT ? 1 : 0;
        }
        EXPECT_EQ(paints, st.paints);
    }
}

// ---------------------------------------------------------------------------
// Cost

TEST_F(GridBase, AHundredAndThirtyFourMillionRowsOfTheDefaultHeightNeedNoArrayAndNoWalk) {
    constexpr int n = 134217725;
    Shown s(300, 200);
    s.grid->SetRowCount(n);
    LayerTest::Pump();
    const int rowsShown = s.grid->VisibleRowCount();
    ASSERT_GT(rowsShown, 1);
    EXPECT_TRUE(s.Shows(WS_VSCROLL));
    EXPECT_EQ(s.Info(SB_VERT).nMax, 127);
    EXPECT_EQ(s.grid->CalcMaxTopLeft().Y, n - rowsShown);
    // The last row: scrolled to as the last wholly shown, at the thumb's end.
    s.grid->SetRow(n - 1);
    LayerTest::Pump();
    EXPECT_EQ(s.grid->GetTopRow(), n - rowsShown);
    EXPECT_EQ(s.Info(SB_VERT).nPos, 127);
    const int lastTop = 25 + (rowsShown - 1) * 25;
    EXPECT_EQ(s.grid->CellRect(1, n - 1), TRect(65, lastTop, 129, lastTop + 24));
    EXPECT_EQ(s.grid->MouseCoord(70, lastTop + 3), (TGridCoord{1, n - 1}));
    EXPECT_EQ(s.grid->GetRowHeights(n - 1), 24);
    EXPECT_EQ(s.grid->ReadFRowHeights(), nullptr);
    // A paint draws the rows shown and no others.
    s.Repaint();
    EXPECT_EQ(s.grid->calls.size(), 5u * static_cast<size_t>(1 + rowsShown));
    EXPECT_EQ(s.grid->calls.back().row, n - 1);
    EXPECT_TRUE(s.grid->boxMismatches.empty());
    s.Scroll(WM_VSCROLL, SB_THUMBPOSITION, 64);
    EXPECT_EQ(s.grid->GetTopRow(), 1 + MulDiv(64, n - rowsShown - 1, 127));
    EXPECT_EQ(s.grid->ReadFRowHeights(), nullptr);
}

struct ScreenCase {
    const char* name;
    int ownWidthCol; // a column with its own width, or -1
};

class FullScreen : public LayerFixture, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(FullScreen, APaintDrawsEachCellShownOnceWithTheBoxCellRectGives) {
    std::unique_ptr<TForm> form = PlainForm(0, 0, 1940, 1100);
    auto* grid = new RecGrid(form.get());
    grid->SetParent(form.get());
    grid->SetBorderStyle(bsNone);
    grid->SetBounds(0, 0, 1920, 1080);
    grid->SetColCount(100);
    grid->SetRowCount(1000);
    if (GetParam().ownWidthCol >= 0) {
        grid->SetColWidths(GetParam().ownWidthCol, 10);
    }
    form->Show();
    LayerTest::Pump();
    grid->SetLeftCol(40);
    grid->SetTopRow(500);
    LayerTest::Pump();
    // The lines shown, counted apart from the grid: fixed, then from the
    // top-left while they start inside the client area.
    const TRect client = grid->GetClientRect();
    const auto shown = [&](int extent, int first, int count, auto size) {
        int n = 1;
        for (int pos = size(0) + 1, i = first; i < count && pos < extent; ++i, ++n) {
            pos += size(i) + 1;
        }
        return n;
    };
    const int cols = shown(client.Right, 40, 100, [&](int i) { return grid->GetColWidths(i); });
    const int rows = shown(client.Bottom, 500, 1000, [](int) { return 24; });
    grid->calls.clear();
    InvalidateRect(grid->GetHandle(), nullptr, FALSE);
    UpdateWindow(grid->GetHandle());
    EXPECT_EQ(grid->calls.size(), static_cast<size_t>(cols * rows));
    EXPECT_TRUE(grid->boxMismatches.empty());
    std::vector<std::pair<int, int>> positions = grid->Positions();
    std::sort(positions.begin(), positions.end());
    EXPECT_EQ(std::adjacent_find(positions.begin(), positions.end()), positions.end());
    // The cell past the narrow column lies 10 pixels on.
    const int left = 65 + (GetParam().ownWidthCol == 45 ? 5 * 65 + 11 : 6 * 65);
    EXPECT_EQ(grid->CellRect(46, 501).Left, left);
}

INSTANTIATE_TEST_SUITE_P(GridBase, FullScreen,
                         ::testing::Values(ScreenCase{"EverySizeTheDefault", -1},
                                           ScreenCase{"OneColumnOfItsOwnWidth", 45}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
