// The grid paints its cells on a shown form: grid lines, backgrounds from
// cell, column and grid, the selection and heading looks, texts, buttons,
// check boxes, indicators, merged cells and the selection frame, read back
// from the window's surface.

#include "BasePack/ZuroRova/ZuroRova.h"
#include "BasePack/ZuroRova/ZuroRovaSelection.h"
#include "platform/gui/Forms.h"
#include "platform/gui/LayerTest.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr COLORREF Rgb(int r, int g, int b) {
    return static_cast<COLORREF>(r | (g << 8) | (b << 16));
}

constexpr COLORREF kWhite = Rgb(255, 255, 255);
constexpr COLORREF kBlack = Rgb(0, 0, 0);
constexpr COLORREF kSelection = Rgb(182, 202, 234);
constexpr COLORREF kGridLine = Rgb(192, 192, 192);
constexpr COLORREF kHeadingXP = Rgb(239, 237, 222);
constexpr COLORREF kHeadingXPPartly = Rgb(193, 210, 238);
constexpr COLORREF kHeading2000 = Rgb(212, 208, 200);
constexpr COLORREF kHeadingLine = Rgb(128, 128, 128);
constexpr COLORREF kHeadingLineXPPartly = Rgb(49, 106, 197);

// A grid that opens its protected painters to the tests.
class PaintGrid : public TZuroRova {
public:
    using TZuroRova::TZuroRova;
    using TZuroRova::WriteFAnchor;
    using TZuroRova::WriteFCurrent;
};

class GridPaint : public ::testing::Test {
protected:
    void SetUp() override {
        LayerTest::Init();
        saved_ = FormatSettings;
        SetFormatSettingsPreset("en");
        form_ = std::make_unique<TForm>(nullptr);
        form_->SetBorderStyle(bsNone);
        form_->SetBounds(0, 0, 800, 600);
        form_->SetClientSize(800, 600);
        grid_ = new PaintGrid(form_.get());
        grid_->SetParent(form_.get());
        grid_->SetAlign(alClient);
        grid_->SetBorderStyle(bsNone);
    }
    void TearDown() override {
        form_.reset();
        FormatSettings = saved_;
        LayerTest::Reset();
    }

    void Show() {
        form_->Show();
        LayerTest::Pump();
    }
    // Paints the whole grid again and reads its client area back.
    CapturedImage Paint() {
        InvalidateRect(grid_->GetHandle(), nullptr, FALSE);
        LayerTest::Pump();
        return LayerTest::Capture(grid_->GetHandle());
    }
    // The selection is the rectangle; the current cell its top-left.
    void Select(const TGridRect& r) {
        grid_->WriteFCurrent(TGridCoord{r.Left, r.Top});
        grid_->WriteFAnchor(TGridCoord{r.Right, r.Bottom});
        grid_->GetCellSelection()->Assign(r);
    }
    void AddSelection(const TGridRect& r) {
        grid_->GetCellSelection()->AddGridRect(r, false, false);
    }
    // A small grid: 8 columns, 10 rows, one fixed row and column, shown.
    void ShowSmall(int cols = 8, int rows = 10) {
        grid_->SetColCount(cols);
        grid_->SetRowCount(rows);
        Show();
    }
    TRect Box(int col, int row) {
        return grid_->CellClientRect(grid_->ReadCell(col, row), col, row);
    }
    // A pixel well inside the cell, past the selection frame.
    static COLORREF Inside(const CapturedImage& img, const TRect& r) {
        return img.At(r.Left + 4, r.Top + 4);
    }
    // The leftmost column of the rectangle holding a pixel other than the
    // background; -1 when there is none.
    static int FirstInk(const CapturedImage& img, const TRect& r, COLORREF background) {
        for (int x = r.Left; x < r.Right; ++x) {
            for (int y = r.Top; y < r.Bottom; ++y) {
                if (img.At(x, y) != background) {
                    return x;
                }
            }
        }
        return -1;
    }
    static int CountOf(const CapturedImage& img, const TRect& r, COLORREF colour) {
        int n = 0;
        for (int y = r.Top; y < r.Bottom; ++y) {
            for (int x = r.Left; x < r.Right; ++x) {
                n += img.At(x, y) == colour ? 1 : 0;
            }
        }
        return n;
    }

    std::unique_ptr<TForm> form_;
    PaintGrid* grid_ = nullptr;
    TFormatSettings saved_;
};

// The look the issue asks for: a form of 800 x 600, a grid of 50 columns
// and 1000 rows with headings, every other cell a number shown as "0.00",
// cells (3, 3) ... (5, 5) selected.
TEST_F(GridPaint, AcceptancePixels) {
    grid_->SetColCount(50);
    grid_->SetRowCount(1000);
    grid_->SetSpreadsheetHeaders(true);
    // A column is 64 wide and a row 17 high, each with its line; rows that
    // get texts are fitted to the layer's font below.
    EXPECT_EQ(grid_->CellClientRect(nullptr, 4, 4), TRect(256, 68, 319, 84));
    for (int r = 1; r < 40; ++r) {
        for (int c = 1; c < 14; ++c) {
            if ((r + c) % 2 == 0) {
                TZuroRovaCell* cell = grid_->GetCells(c, r);
                cell->SetFormat(WideString(u"0.00"));
                cell->SetValue(Variant(r + c / 100.0));
            }
        }
    }
    Show();
    Select(TGridRect{3, 3, 5, 5});
    const CapturedImage img = Paint();

    EXPECT_EQ(img.At(259, 70), kSelection) << "inside selected cell 4,4";
    EXPECT_EQ(img.At(515, 138), kWhite) << "inside cell 8,8";
    EXPECT_EQ(img.At(575, 138), kGridLine) << "cell 8,8's right grid line";
    EXPECT_EQ(img.At(515, 2), kHeadingXP) << "heading of column 8";
    EXPECT_EQ(img.At(259, 2), kHeadingXPPartly) << "heading of selected column 4";
}

// Backgrounds: the cell's colour over its column's over the grid's; the
// selection colour, except on the focused current cell; disabled text.
TEST_F(GridPaint, Colours) {
    ShowSmall();
    grid_->GetCells(2, 2)->SetColor(clRed);
    grid_->GetCols(3)->SetColor(false, clLime);
    grid_->GetCells(3, 3)->SetColor(clYellow); // a cell in the coloured column
    CapturedImage img = Paint();
    EXPECT_EQ(Inside(img, Box(2, 2)), Rgb(255, 0, 0)) << "cell colour";
    EXPECT_EQ(Inside(img, Box(3, 2)), Rgb(0, 255, 0)) << "column colour without a cell";
    EXPECT_EQ(Inside(img, Box(3, 3)), Rgb(255, 255, 0)) << "cell over column";
    EXPECT_EQ(Inside(img, Box(4, 2)), kWhite) << "grid colour";
    EXPECT_EQ(Inside(img, Box(4, 0)), ColorToRGB(clBtnFace)) << "fixed colour";

    // The current cell (2, 5) of a focused grid keeps its own colour unless
    // the focused cell is drawn selected.
    grid_->SetFocus();
    LayerTest::Pump();
    ASSERT_TRUE(grid_->Focused());
    Select(TGridRect{2, 5, 4, 6});
    img = Paint();
    EXPECT_EQ(Inside(img, Box(3, 5)), kSelection);
    EXPECT_EQ(Inside(img, Box(4, 6)), kSelection);
    EXPECT_EQ(Inside(img, Box(2, 5)), kWhite) << "focused current cell";
    EXPECT_EQ(Inside(img, Box(5, 5)), kWhite) << "outside the selection";
    grid_->Options |= pgoDrawFocusSelected;
    img = Paint();
    EXPECT_EQ(Inside(img, Box(2, 5)), kSelection) << "focused cell drawn selected";
    grid_->Options &= ~pgoDrawFocusSelected;

    // A cell's own selection colour.
    grid_->GetCells(4, 6)->SetSelectedColor(clAqua);
    img = Paint();
    EXPECT_EQ(Inside(img, Box(4, 6)), Rgb(0, 255, 255));

    // Disabled text: a highlight copy one pixel right and down under a
    // shadow copy.
    TZuroRovaCell* cell = grid_->GetCells(6, 8);
    cell->SetColor(clYellow);
    cell->SetValue(Variant(WideString(u"MMM")));
    img = Paint();
    const TRect box = Box(6, 8);
    EXPECT_EQ(CountOf(img, box, ColorToRGB(clBtnShadow)), 0);
    const int enabledInk = FirstInk(img, box, Rgb(255, 255, 0));
    ASSERT_GT(enabledInk, 0);
    cell->SetEnabled(false);
    img = Paint();
    EXPECT_GT(CountOf(img, box, ColorToRGB(clBtnShadow)), 0) << "shadow copy";
    EXPECT_GT(CountOf(img, box, ColorToRGB(clBtnHighlight)), 0) << "highlight copy";
    EXPECT_EQ(CountOf(img, box, ColorToRGB(clWindowText)), 0) << "no text in its own colour";
}

// The heading looks: a partly selected line, a wholly selected one, the
// two-line exceptions and the older style.
TEST_F(GridPaint, HeadingColours) {
    grid_->SetSpreadsheetHeaders(true);
    ShowSmall();
    Select(TGridRect{2, 1, 2, 9}); // the whole of column 2
    CapturedImage img = Paint();
    EXPECT_EQ(Inside(img, Box(2, 0)), kBlack) << "wholly selected column";
    EXPECT_EQ(Inside(img, Box(0, 3)), kHeadingXPPartly) << "partly selected row";
    EXPECT_EQ(Inside(img, Box(4, 0)), kHeadingXP) << "column not selected";
    const TRect line = Box(0, 3);
    EXPECT_EQ(img.At(line.Left + 3, line.Bottom), kHeadingLineXPPartly) << "partly selected line";
    EXPECT_EQ(img.At(Box(5, 0).Left + 3, Box(5, 0).Bottom), kHeadingLine);
    // The corner shows the whole-selection look only for everything.
    EXPECT_EQ(Inside(img, Box(0, 0)), kHeadingXP);
    Select(TGridRect{1, 1, 7, 9});
    img = Paint();
    EXPECT_EQ(Inside(img, Box(0, 0)), kBlack) << "everything selected";
    EXPECT_EQ(Inside(img, Box(0, 5)), kBlack) << "wholly selected row";

    // The older style keeps the grey heading, bold and raised when selected.
    grid_->SpreadsheetStyle = ssExcel2000;
    Select(TGridRect{3, 2, 3, 2});
    img = Paint();
    const TRect partly = Box(3, 0);
    const TRect plain = Box(5, 0);
    EXPECT_EQ(Inside(img, partly), kHeading2000);
    EXPECT_EQ(Inside(img, plain), kHeading2000);
    // Partly selected: raised on all sides over the grid lines; otherwise
    // an inner raised line on the left only.
    EXPECT_EQ(img.At(partly.Left + 1, partly.Top + 4), ColorToRGB(clBtnHighlight));
    EXPECT_EQ(img.At(partly.Left + 20, partly.Bottom), ColorToRGB(cl3DDkShadow));
    EXPECT_EQ(img.At(plain.Left, plain.Top + 4), ColorToRGB(clBtnHighlight));
    EXPECT_EQ(img.At(plain.Left + 20, plain.Bottom), kHeadingLine);
}

TEST_F(GridPaint, TwoLineGridsNeverShowAWhollySelectedHeading) {
    struct Case {
        const char* name;
        int cols;
        int rows;
        TGridRect selection;
        int col; // the heading looked at
        int row;
        COLORREF expected;
    };
    const Case cases[] = {
        {"row heading, two columns", 2, 6, {1, 3, 1, 3}, 0, 3, kHeadingXPPartly},
        {"column heading, two rows", 6, 2, {3, 1, 3, 1}, 3, 0, kHeadingXPPartly},
        {"corner, two columns", 2, 6, {1, 1, 1, 5}, 0, 0, kHeadingXP},
        {"row heading, three columns", 3, 6, {1, 3, 2, 3}, 0, 3, kBlack},
        {"column heading, three rows", 6, 3, {3, 1, 3, 2}, 3, 0, kBlack},
    };
    grid_->SetSpreadsheetHeaders(true);
    Show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grid_->SetColCount(c.cols);
        grid_->SetRowCount(c.rows);
        Select(c.selection);
        const CapturedImage img = Paint();
        EXPECT_EQ(Inside(img, Box(c.col, c.row)), c.expected);
    }
}

} // namespace
