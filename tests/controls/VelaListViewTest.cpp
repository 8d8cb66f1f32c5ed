// The list view on a borderless form: row painting on pixels, check box
// clicks, cell texts and the owner-drawn header with its column layout.

#include "VelaListViewFixture.h"

#include "platform/gui/Graphics.h"

#include <functional>

namespace {

// A background no drawing of the tests uses.
constexpr TColor kBack = static_cast<TColor>(0x00C0FFFF);
constexpr TColor kSelection = static_cast<TColor>(0x00C80000); // blue

COLORREF Rgb(TColor c) {
    return ColorToRGB(c);
}

// A glyph of w x h: a white border (its transparent colour, taken from the
// bottom-left pixel) around a block of `colour`.
std::unique_ptr<TBitmap> Glyph(int w, int h, TColor colour) {
    auto bmp = std::make_unique<TBitmap>();
    bmp->SetSize(w, h);
    bmp->GetCanvas()->GetBrush()->SetColor(clWhite);
    bmp->GetCanvas()->FillRect(TRect(0, 0, w, h));
    bmp->GetCanvas()->GetBrush()->SetColor(colour);
    bmp->GetCanvas()->FillRect(TRect(1, 1, w - 1, h - 1));
    return bmp;
}

class VelaListView : public VelaListViewFixture {
protected:
    void Colours() {
        list->SetColor(kBack);
        list->SetSelectionColor(kSelection);
        list->SetSelectionTextColor(clWhite);
    }
    // The list of the graph settings dialog: two columns, three traces.
    void Traces() {
        Colours();
        AddColumn("Trace", 60);
        AddColumn("Name", 150);
        AddRow({"1", "dipole"});
        AddRow({"2", "patch"});
        AddRow({"3", "horn"});
    }
    std::vector<std::string> events;
    void RecordChecks() {
        list->OnCheckboxClick = [this](TObject*, int item, bool state) {
            events.push_back("checkbox " + std::to_string(item) + " " + (state ? "1" : "0"));
        };
    }
};

// Rows are ItemHeight high whatever the font; 0 and negative heights are
// ignored; a new height re-measures the rows.
TEST_F(VelaListView, RowPaintingHeights) {
    Traces();
    list->GetFont()->SetSize(20);
    Show();
    EXPECT_EQ(ItemRect(1).Top - ItemRect(0).Top, 13);
    list->SetItemHeight(0);
    list->SetItemHeight(-1);
    LayerTest::Pump();
    EXPECT_EQ(list->GetItemHeight(), 13);
    EXPECT_EQ(ItemRect(1).Top - ItemRect(0).Top, 13);
    list->SetItemHeight(21);
    LayerTest::Pump();
    EXPECT_EQ(ItemRect(1).Top - ItemRect(0).Top, 21);
}

// Which cells of a selected row take the selection colours.
TEST_F(VelaListView, RowPaintingSelection) {
    struct Case {
        const char* name;
        bool rowSelect;
        bool subItemSelect;
        int currentColumn;
        bool caption; // the caption cell selected
        bool name2;   // the name cell selected
    };
    const Case cases[] = {
        {"plain: only the caption", false, false, 0, true, false},
        {"plain, current column 1: still the caption", false, false, 1, true, false},
        {"row select: every cell", true, false, 0, true, true},
        {"sub-item select: the current cell", false, true, 1, false, true},
        {"sub-item select on the caption", false, true, 0, true, false},
    };
    Traces();
    Show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list->SetRowSelect(c.rowSelect);
        list->SetSubItemSelect(c.subItemSelect);
        list->SetColumnIndex(c.currentColumn);
        list->SelectItem(1);
        const CapturedImage image = Picture();
        const RECT row = ItemRect(1);
        const int y = row.Top + 6;
        // Right ends of the cells hold background only.
        EXPECT_EQ(image.At(55, y), Rgb(c.caption ? kSelection : kBack));
        EXPECT_EQ(image.At(200, y), Rgb(c.name2 ? kSelection : kBack));
        // The row above is not selected.
        EXPECT_EQ(image.At(55, ItemRect(0).Top + 6), Rgb(kBack));
    }
}

// The system check box: 14 x 14 at +2, centred vertically, the caption 18
// pixels in; two glyphs replace it, one glyph alone does not.
TEST_F(VelaListView, RowPaintingCheckBoxes) {
    Traces();
    list->SetItemHeight(20);
    list->SetCheckboxes(true);
    list->GetItems()->GetItem(0)->SetChecked(true);
    Show();
    {
        SCOPED_TRACE("system check box");
        const CapturedImage image = Picture();
        const RECT row = ItemRect(1);
        const RECT box(0, row.Top, 18, row.Bottom);
        // Columns 2..15 and rows top+3..top+16 hold the box.
        EXPECT_EQ(InkColumns(image, box, Rgb(kBack)), std::make_pair(2, 15));
        for (int y = row.Top; y < row.Bottom; ++y) {
            const bool inBox = y >= row.Top + 3 && y < row.Top + 17;
            EXPECT_EQ(image.At(8, y) != Rgb(kBack), inBox) << "y " << y;
        }
        // The caption starts 18 in, after the margin of 2.
        const auto text = InkColumns(image, RECT(16, row.Top, 60, row.Bottom), Rgb(kBack));
        EXPECT_GE(text.first, 20);
        EXPECT_LE(text.first, 22);
        // Checked and unchecked boxes differ inside.
        const CapturedImage again = Picture();
        int differ = 0;
        for (int y = 3; y < 17; ++y) {
            for (int x = 3; x < 15; ++x) {
                differ += again.At(x, ItemRect(0).Top + y) != again.At(x, row.Top + y) ? 1 : 0;
            }
        }
        EXPECT_GT(differ, 5);
    }
    const auto green = Glyph(10, 10, clLime);
    const auto red = Glyph(10, 10, clRed);
    {
        SCOPED_TRACE("one glyph only: the system box");
        list->SetCheckTrueGlyph(green.get());
        const CapturedImage image = Picture();
        EXPECT_EQ(Count(image, RECT(0, 0, 60, 60), Rgb(clLime)), 0);
        EXPECT_EQ(InkColumns(image, RECT(0, ItemRect(1).Top, 18, ItemRect(1).Bottom), Rgb(kBack)),
                  std::make_pair(2, 15));
    }
    {
        SCOPED_TRACE("both glyphs");
        list->SetCheckFalseGlyph(red.get());
        const CapturedImage image = Picture();
        const RECT checked = ItemRect(0);
        const RECT unchecked = ItemRect(1);
        // The glyph at +2, centred: its block in rows top+6..top+13, columns 3..10.
        EXPECT_EQ(image.At(3, checked.Top + 6), Rgb(clLime));
        EXPECT_EQ(image.At(10, checked.Top + 13), Rgb(clLime));
        EXPECT_EQ(image.At(10, checked.Top + 14), Rgb(kBack));
        EXPECT_EQ(image.At(3, unchecked.Top + 6), Rgb(clRed));
        // The transparent border shows the background.
        EXPECT_EQ(image.At(2, checked.Top + 6), Rgb(kBack));
        EXPECT_EQ(Count(image, RECT(0, 0, 60, 80), Rgb(clRed)), 2 * 64);
        // The caption moves by the glyph's width + 4.
        const auto text =
            InkColumns(image, RECT(12, unchecked.Top, 60, unchecked.Bottom), Rgb(kBack));
        EXPECT_GE(text.first, 16);
        EXPECT_LE(text.first, 18);
    }
}

// Plain text ends in an ellipsis unless it holds a carriage return; cells
// of formatted text, progress and rich text are not drawn as plain text.
TEST_F(VelaListView, RowPaintingCellKinds) {
    Colours();
    AddColumn("Kind", 60);
    AddColumn("Text", 120);
    const char* rows[][2] = {
        {"ellipsis", "WWWWWWWWWWWWWWWWWWWWWWWW"},
        {"return", "WWWWWWWWWWWWWWWWWWWWWWWW\rX"},
        {"html", "<FONT COLOR=\"clRed\">patch</FONT>"},
        {"progress", "{|40"},
        {"rtf", "{\\rtf1\\ansi x}"},
        {"inside", "a{|40"},
        {"plain", "dipole"},
    };
    for (const auto& r : rows) {
        AddRow({r[0], r[1]});
    }
    Show();
    const CapturedImage image = Picture();
    const auto cell = [&](int row) {
        const RECT r = ItemRect(row);
        return RECT(60, r.Top, 180, r.Bottom);
    };
    const auto inkIn = [&](int row, int left, int right, int top, int bottom) {
        const RECT r = cell(row);
        return Count(image, RECT(left, r.Top + top, right, r.Top + bottom), Rgb(clBlack));
    };
    {
        SCOPED_TRACE("ellipsis: the last 8 columns hold only low dots");
        EXPECT_EQ(inkIn(0, 168, 178, 0, 7), 0);
        EXPECT_GT(inkIn(0, 168, 178, 7, 13), 0);
        EXPECT_GT(inkIn(0, 62, 100, 0, 7), 0);
    }
    {
        SCOPED_TRACE("carriage return: no ellipsis, the W's run on");
        EXPECT_GT(inkIn(1, 168, 178, 0, 7), 0);
    }
    {
        SCOPED_TRACE("html: red text");
        EXPECT_GT(Count(image, cell(2), Rgb(clRed)), 10);
    }
    {
        SCOPED_TRACE("progress: 40 percent filled in silver inside a gray frame");
        const RECT r = cell(3);
        // The bar 2 pixels inside the cell (60..180), its frame 1 further out.
        EXPECT_EQ(image.At(61, r.Top + 6), Rgb(clGray));
        EXPECT_EQ(image.At(62, r.Top + 3), Rgb(clSilver));
        EXPECT_EQ(image.At(62 + 45, r.Top + 3), Rgb(clSilver));
        EXPECT_EQ(image.At(62 + 47, r.Top + 3), Rgb(clWhite));
        EXPECT_EQ(image.At(177, r.Top + 3), Rgb(clWhite));
    }
    {
        SCOPED_TRACE("rich text: not its source as plain text");
        const auto ink = InkColumns(image, cell(4), Rgb(kBack));
        EXPECT_LT(ink.second, 60 + 2 + 40);
    }
    {
        SCOPED_TRACE("a marker further inside: plain text from the left");
        const auto ink = InkColumns(image, cell(5), Rgb(kBack));
        EXPECT_GE(ink.first, 62);
        EXPECT_LE(ink.first, 64);
        EXPECT_EQ(Count(image, cell(5), Rgb(clSilver)), 0);
    }
    {
        SCOPED_TRACE("plain text");
        EXPECT_GT(inkIn(6, 62, 120, 0, 13), 10);
    }
}

// The detail line: sub-item Column - 1 in the detail font below a split
// line, indented, inside the row's ItemHeight.
TEST_F(VelaListView, RowPaintingDetailLine) {
    Traces();
    list->SetItemHeight(32);
    TDetails* d = list->GetDetailView();
    d->SetVisible(true);
    d->SetColumn(2);
    d->SetHeight(16);
    d->SetIndent(30);
    d->SetSplitLine(true);
    d->SetColumn(-1); // ignored
    d->SetHeight(-5); // ignored
    EXPECT_EQ(d->GetColumn(), 2);
    EXPECT_EQ(d->GetHeight(), 16);
    list->GetItems()->GetItem(0)->GetSubItems()->Add("WWWW detail");
    Show();
    const CapturedImage image = Picture();
    const RECT row = ItemRect(0);
    // The split line across the cells at top + 16.
    EXPECT_EQ(image.At(5, row.Top + 16), Rgb(clBlack));
    EXPECT_EQ(image.At(205, row.Top + 16), Rgb(clBlack));
    // The detail text in blue, from the indent on.
    const auto blue = InkColumns(image, RECT(0, row.Top + 17, 400, row.Bottom), Rgb(kBack));
    EXPECT_GE(blue.first, 30);
    EXPECT_GT(Count(image, RECT(0, row.Top + 17, 400, row.Bottom), Rgb(clBlue)), 10);
    // The main line stays above.
    EXPECT_EQ(Count(image, RECT(0, row.Top, 400, row.Top + 16), Rgb(clBlue)), 0);
}

} // namespace
