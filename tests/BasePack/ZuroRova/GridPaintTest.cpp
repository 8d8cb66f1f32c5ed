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
    using TCustomGrid::CellRect; // the base's box, grid lines included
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

// A large grid painted whole: a form of 800 x 600, a grid of 50 columns and
// 1000 rows with spreadsheet headings, every other cell a number shown as
// "0.00", cells (3, 3) ... (5, 5) selected. Guards the cells' places at the
// default sizes, the selection's fill, the grid lines and the headings of
// selected and unselected columns.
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

// A merged cell reaching under the fixed bands stays off them, and a later
// position of its span does not paint over an earlier one.
TEST_F(GridPaint, MergedCellStaysOffTheFixedBandsAndIsPaintedOnce) {
    ShowSmall(30, 60);
    TZuroRovaCell* merged = grid_->GetCells(2, 2);
    merged->SetAddCols(2);
    merged->SetAddRows(3);
    // Each position of the span asks for a colour of its own: red for the
    // first position painted, blue for the others.
    std::vector<std::pair<int, int>> asked;
    grid_->OnGetDrawState = [&](TComponent*, int col, int row, TGridDrawState&, TColor& colour,
                                TFont*) {
        if (col >= 2 && col <= 4 && row >= 2 && row <= 5) {
            asked.emplace_back(col, row);
            colour = asked.size() == 1 ? clRed : clBlue;
        }
    };
    grid_->SetTopRow(4); // rows 2 and 3 of the span are scrolled away
    CapturedImage img = Paint();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front(), std::make_pair(2, 4));
    const TRect first = grid_->CellRect(2, 4);
    EXPECT_EQ(img.At(first.Left + 4, first.Top + 4), Rgb(255, 0, 0)) << "first position kept";
    const TRect later = grid_->CellRect(4, 5);
    EXPECT_EQ(img.At(later.Left + 4, later.Top + 4), Rgb(0, 0, 255));
    // No grid line runs between the positions of the span.
    EXPECT_EQ(img.At(first.Right - 1, first.Top + 4), Rgb(255, 0, 0));
    // The fixed row above and the fixed column keep their colour.
    const COLORREF fixedColour = ColorToRGB(clBtnFace);
    const TRect heading = grid_->CellRect(3, 0);
    // Inside its raised edges.
    for (int y = heading.Top + 1; y < heading.Bottom - 2; ++y) {
        ASSERT_EQ(img.At(heading.Left + 4, y), fixedColour) << "y " << y;
    }
    // Scrolled left under the fixed column as well.
    grid_->SetLeftCol(3);
    asked.clear();
    img = Paint();
    const TRect rowHeading = grid_->CellRect(0, 4);
    for (int x = rowHeading.Left + 1; x < rowHeading.Right - 2; ++x) {
        ASSERT_EQ(img.At(x, rowHeading.Top + 4), fixedColour) << "x " << x;
    }
    EXPECT_EQ(img.At(grid_->CellRect(3, 4).Left + 4, rowHeading.Top + 4), Rgb(255, 0, 0));
}

// A right-aligned or centred text wider than its cell starts at the cell's
// left, so that its beginning shows; a narrow one keeps its alignment.
TEST_F(GridPaint, TextWiderThanItsCellStartsAtTheLeft) {
    struct Case {
        const char* name;
        TZuroRovaHorizontalAlignment alignment;
        const char16_t* text;
        bool fromLeft;
    };
    const Case cases[] = {
        {"narrow right", haRight, u"MM", false},
        {"narrow centre", haCenter, u"MM", false},
        {"wide right", haRight, u"MMMMMMMMMMMMMMMM", true},
        {"wide centre", haCenter, u"MMMMMMMMMMMMMMMM", true},
        {"narrow left", haLeft, u"MM", true},
    };
    ShowSmall();
    grid_->Options &= ~(pgoAutoIncreaseRowHeights | pgoAutoDecreaseRowHeights);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TZuroRovaCell* cell = grid_->GetCells(2, 3);
        cell->SetWordWrap(false);
        cell->SetHorizontalAlignment(c.alignment);
        cell->SetValue(Variant(WideString(c.text)));
        const CapturedImage img = Paint();
        const TRect box = Box(2, 3);
        const int ink = FirstInk(img, box, kWhite);
        ASSERT_GE(ink, box.Left);
        // The left margin is 2 pixels; the glyph's own bearing adds little.
        EXPECT_EQ(ink <= box.Left + 4, c.fromLeft) << "first ink at " << ink - box.Left;
    }
}

TEST_F(GridPaint, ACellOfThousandsOfLinesLaysOutOnlyWhatItShows) {
    // Whatever its length, a cell's text shows its first lines, or of an
    // unbroken line its start: painted, it looks as those alone do, and
    // lays out only them. The vertical layouts need the text's height,
    // which is counted without laying out a line.
    std::u16string lines;
    for (int i = 0; i < 3000; ++i) {
        for (const char c : "line " + std::to_string(i)) {
            lines += static_cast<char16_t>(c);
        }
        lines += u"\r\n";
    }
    const std::u16string firstLines = lines.substr(0, lines.find(u"line 8"));
    std::u16string letters;
    while (letters.size() < 100000) {
        letters += static_cast<char16_t>(u'a' + letters.size() % 26);
    }
    struct Case {
        const char* name;
        std::u16string text;
        std::u16string shown;
        bool wrap;
        TTextLayout layout;
    };
    const Case cases[] = {
        {"3,000 lines at the top", lines, firstLines, false, tlTop},
        {"3,000 lines at the bottom", lines, firstLines, false, tlBottom},
        {"3,000 lines wrapped, centred", lines, firstLines, true, tlCenter},
        {"an unbroken line of 100,000 letters", letters, letters.substr(0, 200), false, tlTop},
        {"an unbroken line of 100,000 letters wrapped, at the bottom", letters,
         letters.substr(0, 200), true, tlBottom},
    };
    ShowSmall();
    grid_->Options &= ~(pgoAutoIncreaseRowHeights | pgoAutoDecreaseRowHeights);
    grid_->SetRowHeights(3, 60);
    TZuroRovaCell* cell = grid_->GetCells(2, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cell->SetWordWrap(c.wrap);
        grid_->GetAbsoluteCols(2)->SetTextLayout(false, c.layout);
        cell->SetValue(Variant(WideString(c.shown)));
        const CapturedImage expected = Paint();
        cell->SetValue(Variant(WideString(c.text)));
        const TextLayoutCounts before = LayerTest::TextLaidOut();
        const CapturedImage img = Paint();
        const TextLayoutCounts after = LayerTest::TextLaidOut();
        EXPECT_LE(after.lines - before.lines, 8u);
        EXPECT_LE(after.units - before.units, 200u);
        const TRect box = Box(2, 3);
        EXPECT_GT(CountOf(img, box, kBlack), 20);
        for (int y = box.Top; y < box.Bottom; ++y) {
            for (int x = box.Left; x < box.Right; ++x) {
                ASSERT_EQ(img.At(x, y), expected.At(x, y)) << "at " << x << "," << y;
            }
        }
    }
}

// The frame around a selection of one rectangle, none around two.
TEST_F(GridPaint, SelectionFrame) {
    ShowSmall();
    Select(TGridRect{2, 2, 3, 4});
    CapturedImage img = Paint();
    const TRect box = grid_->CellRect(3, 4); // the bottom-right cell with its lines
    const TRect topLeft = grid_->CellRect(2, 2);
    const int midX = box.Left + 20;
    EXPECT_EQ(img.At(midX, box.Bottom - 1), kBlack) << "bottom";
    EXPECT_EQ(img.At(midX, box.Bottom - 2), kBlack);
    EXPECT_EQ(img.At(midX, box.Bottom - 3), kWhite) << "inner line";
    EXPECT_EQ(img.At(box.Right - 1, box.Top + 5), kBlack) << "right";
    EXPECT_EQ(img.At(topLeft.Left + 20, topLeft.Top), kBlack) << "top";
    EXPECT_EQ(img.At(topLeft.Left, topLeft.Top + 5), kBlack) << "left";
    // The cell above draws the frame's outer part over its own grid line.
    EXPECT_EQ(img.At(topLeft.Left + 20, topLeft.Top - 1), kBlack);
    EXPECT_EQ(img.At(topLeft.Left + 20, topLeft.Top - 2), kBlack);
    EXPECT_EQ(img.At(topLeft.Left + 20, topLeft.Top - 3), kWhite);
    const TRect inner = grid_->CellRect(2, 3);
    EXPECT_EQ(img.At(inner.Right - 1, inner.Top + 5), kGridLine) << "no frame inside";

    AddSelection(TGridRect{5, 6, 5, 6});
    img = Paint();
    EXPECT_EQ(img.At(midX, box.Bottom - 1), kGridLine) << "two rectangles: no frame";
    EXPECT_EQ(img.At(midX, box.Bottom - 3), kSelection);
    EXPECT_EQ(img.At(box.Right - 1, box.Top + 5), kGridLine);
    EXPECT_EQ(img.At(topLeft.Left + 20, topLeft.Top - 1), kGridLine);
}

// Check box, button, sort and comment marks.
TEST_F(GridPaint, Marks) {
    ShowSmall();
    grid_->Options &= ~(pgoAutoIncreaseRowHeights | pgoAutoDecreaseRowHeights);
    // Check boxes: the box is centred; checked shows a mark inside.
    TZuroRovaCell* box = grid_->GetCells(2, 2);
    box->SetCheckBox(true);
    TZuroRovaCell* checked = grid_->GetCells(3, 2);
    checked->SetCheckBox(true);
    checked->SetCheckBoxChecked(true);
    // A button with its caption, selected but never in the selection colour.
    TZuroRovaCell* button = grid_->GetCells(4, 4);
    button->SetButton(true);
    button->SetValue(Variant(WideString(u"Go")));
    Select(TGridRect{3, 4, 4, 4}); // the current cell is (3, 4)
    // The sort arrow in the fixed row of column 5, filled red.
    grid_->SortIndicator = true;
    grid_->SortIndicatorColor = clRed;
    grid_->SetSortColumn(5);
    // A comment's red triangle.
    grid_->GetCells(6, 3)->SetHint("note");
    const CapturedImage img = Paint();

    const TRect b = Box(2, 2);
    const int cx = b.Left + b.Width() / 2;
    const int cy = b.Top + b.Height() / 2;
    EXPECT_NE(img.At(cx - 6, cy), kWhite) << "the box's left side";
    EXPECT_NE(img.At(cx + 5, cy), kWhite) << "the box's right side";
    EXPECT_EQ(img.At(cx - 9, cy), kWhite) << "left of the box";
    EXPECT_EQ(img.At(cx - 3, cy), kWhite) << "unchecked inside";
    const TRect c = Box(3, 2);
    int marks = 0;
    for (int y = c.Top; y < c.Bottom; ++y) {
        for (int x = c.Left + c.Width() / 2 - 4; x <= c.Left + c.Width() / 2 + 3; ++x) {
            marks += img.At(x, y) == kBlack ? 1 : 0;
        }
    }
    EXPECT_GT(marks, 3) << "checked mark";

    const TRect k = Box(4, 4);
    const COLORREF face = ColorToRGB(clBtnFace);
    EXPECT_EQ(img.At(k.Left, k.Top + 5), ColorToRGB(clBtnHighlight)) << "raised left edge";
    EXPECT_EQ(img.At(k.Left + 10, k.Bottom - 1), kBlack) << "dark bottom edge";
    EXPECT_EQ(img.At(k.Left + 3, k.Top + 3), face) << "button face, not the selection";
    EXPECT_EQ(CountOf(img, k, kSelection), 0);
    EXPECT_GT(CountOf(img, k, ColorToRGB(clBtnText)), 0) << "caption";
    EXPECT_EQ(FirstInk(img, TRect(k.Left + 3, k.Top + 3, k.Left + 20, k.Bottom - 3), face), -1)
        << "caption centred";

    const TRect s = Box(5, 0);
    EXPECT_EQ(img.At(s.Right - 8, s.Top + 9), Rgb(255, 0, 0)) << "arrow filled";
    EXPECT_EQ(img.At(s.Right - 8, s.Top + 12), kWhite) << "arrow's highlight base";
    EXPECT_EQ(img.At(s.Right - 20, s.Top + 9), face) << "beside the arrow";

    const TRect h = Box(6, 3);
    EXPECT_EQ(img.At(h.Right - 2, h.Top + 1), Rgb(255, 0, 0)) << "comment mark";
    EXPECT_EQ(img.At(h.Right - 5, h.Top + 4), kWhite) << "below the triangle";
}

// Where lines start, a merged cell's client area, the cell under a pixel,
// effective settings without objects, and the one-rectangle edge tests.
TEST_F(GridPaint, Geometry) {
    ShowSmall(30, 60);
    grid_->SetLeftCol(4);
    EXPECT_EQ(grid_->GetX(4), 64) << "the first scrolled column follows the fixed one";
    EXPECT_LT(grid_->GetX(2), 64) << "a column scrolled out lies under the fixed band";
    grid_->SetColWidths(3, 30);
    EXPECT_EQ(grid_->GetX(2), 64 - 30 - 64);
    grid_->SetLeftCol(1);

    TZuroRovaCell* merged = grid_->GetCells(2, 2);
    merged->SetAddCols(1);
    merged->SetAddRows(2);
    EXPECT_EQ(grid_->CellClientRect(merged, 3, 4),
              TRect(grid_->GetX(2), grid_->GetY(2), grid_->GetX(3) + 30 - 1, grid_->GetY(5) - 1));

    int col = 0;
    int row = 0;
    EXPECT_TRUE(grid_->MouseToCell(grid_->GetX(3) + 5, grid_->GetY(6) + 2, col, row));
    EXPECT_EQ(std::make_pair(col, row), std::make_pair(3, 6));
    grid_->SetColCount(5);
    EXPECT_FALSE(grid_->MouseToCell(grid_->GetX(4) + 70, 5, col, row))
        << "right of the last column";
    EXPECT_EQ(col, -1);

    // Effective switches without a cell.
    EXPECT_TRUE(grid_->CellIsEnabled(3, 7)) << "untouched";
    grid_->SetSpreadsheetHeaders(true);
    grid_->GetCols(3)->SetButton(false, true);
    EXPECT_FALSE(grid_->CellIsEnabled(3, 0)) << "a column object in the heading row";
    EXPECT_TRUE(grid_->CellIsButton(3, 7));
    EXPECT_FALSE(grid_->CellIsButton(3, 0));
    EXPECT_EQ(grid_->UsedCells->Count(), 1) << "the queries create no cell";

    // Emptiness: cleared cells count as empty.
    TZuroRovaCell* cleared = grid_->GetCells(1, 8);
    cleared->SetValue(Variant(1.0));
    EXPECT_FALSE(grid_->ColumnIsEmpty(1));
    EXPECT_FALSE(grid_->CellIsEmpty(1, 8));
    cleared->SetValue(Variant());
    EXPECT_TRUE(grid_->ColumnIsEmpty(1));
    EXPECT_TRUE(grid_->CellIsEmpty(1, 8));

    Select(TGridRect{1, 6, 3, 8});
    EXPECT_TRUE(grid_->IsSimpleSelectionTop(2, 6));
    EXPECT_TRUE(grid_->IsSimpleSelectionRightBottom(3, 8));
    EXPECT_FALSE(grid_->IsSimpleSelectionTop(2, 7));
    EXPECT_FALSE(grid_->IsSimpleSelectionLeft(4, 6)) << "not selected";
    AddSelection(TGridRect{4, 9, 4, 9});
    EXPECT_FALSE(grid_->IsSimpleSelectionTop(2, 6)) << "two rectangles";
    EXPECT_FALSE(grid_->IsSimpleSelectionRightBottom(3, 8));
}

} // namespace
