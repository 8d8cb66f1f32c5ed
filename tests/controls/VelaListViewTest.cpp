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
public:
    void Heights();
    void Selection();
    void CheckBoxes();
    void CellKinds();
    void DetailLine();
    void ImagesAndIndents();
    void ManyColumns();
    void UpdateBracket();
    void OwnerDrawnClicks();
    void ClicksWithoutOwnerDraw();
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
void VelaListView::Heights() {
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
    // OnDrawItem follows each painted row with its rectangle.
    std::vector<std::string> drawn;
    list->OnDrawItem = [&](TObject*, TCanvas* canvas, int index, const TRect& r, TOwnerDrawState) {
        EXPECT_NE(canvas, nullptr);
        drawn.push_back(std::to_string(index) + " " + std::to_string(r.Top) + "-" +
                        std::to_string(r.Bottom));
    };
    Picture();
    EXPECT_EQ(drawn, (std::vector<std::string>{"0 0-21", "1 21-42", "2 42-63"}));
    list->OnDrawItem = nullptr;
}

// Which cells of a selected row take the selection colours.
void VelaListView::Selection() {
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
void VelaListView::CheckBoxes() {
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
void VelaListView::CellKinds() {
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
        {"link", "http://x.org"},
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
    {
        SCOPED_TRACE("a link as plain text without URLShow");
        EXPECT_EQ(Count(image, cell(7), Rgb(clBlue)), 0);
    }
    {
        SCOPED_TRACE("a link with URLShow: blue, underlined, without its scheme");
        list->SetURLShow(true);
        const CapturedImage shown = Picture();
        const RECT r = cell(7);
        EXPECT_GT(Count(shown, r, Rgb(clBlue)), 10);
        const auto ink = InkColumns(shown, r, Rgb(kBack));
        TBitmap bmp;
        bmp.SetSize(10, 10);
        bmp.GetCanvas()->GetFont()->Assign(list->GetFont());
        EXPECT_LT(ink.second - ink.first, bmp.GetCanvas()->TextWidth("http://x.org") - 8);
        // The underline: a row of blue under the text, as wide as the ink.
        int widest = 0;
        for (int y = r.Top; y < r.Bottom; ++y) {
            widest = std::max(widest, Count(shown, RECT(r.Left, y, r.Right, y + 1), Rgb(clBlue)));
        }
        EXPECT_GE(widest, ink.second - ink.first);
        list->SetURLFull(true);
        const CapturedImage full = Picture();
        const auto fullInk = InkColumns(full, r, Rgb(kBack));
        EXPECT_GT(fullInk.second - fullInk.first, ink.second - ink.first + 8);
    }
}

// The detail line: sub-item Column - 1 in the detail font below a split
// line, indented, inside the row's ItemHeight.
void VelaListView::DetailLine() {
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

// A click at x <= 14 toggles the check once without selecting; at x = 15
// the row is selected and the check box event follows only a toggle of the
// base class; Space announces the toggle the control then makes.
void VelaListView::OwnerDrawnClicks() {
    Traces();
    list->SetCheckboxes(true);
    RecordChecks();
    Show();
    TListItem* second = list->GetItems()->GetItem(1);
    const int y = ItemRect(1).Top + 6;
    Click(14, y);
    EXPECT_EQ(events, (std::vector<std::string>{"checkbox 1 1"}));
    EXPECT_TRUE(second->GetChecked());
    EXPECT_FALSE(second->GetSelected());
    EXPECT_EQ(list->GetCurrentItem(), 1);
    Click(0, y);
    EXPECT_FALSE(second->GetChecked());
    EXPECT_EQ(events.back(), "checkbox 1 0");

    // At x = 15 the base class has the click: it selects and, on its check
    // box, toggles, which is told once.
    events.clear();
    Click(15, y);
    EXPECT_TRUE(second->GetSelected());
    EXPECT_TRUE(second->GetChecked());
    EXPECT_EQ(events, (std::vector<std::string>{"checkbox 1 1"}));
    // On the label it only selects.
    events.clear();
    Click(100, ItemRect(2).Top + 6);
    EXPECT_TRUE(list->GetItems()->GetItem(2)->GetSelected());
    EXPECT_FALSE(list->GetItems()->GetItem(2)->GetChecked());
    EXPECT_TRUE(events.empty());

    // Space on the current item: the new state first, then the toggle.
    events.clear();
    Key(VK_SPACE);
    EXPECT_EQ(events, (std::vector<std::string>{"checkbox 2 1"}));
    EXPECT_TRUE(list->GetItems()->GetItem(2)->GetChecked());
    // Not while sub-items are edited.
    list->SetSubItemEdit(true);
    events.clear();
    Key(VK_SPACE);
    EXPECT_TRUE(events.empty());
}

// Without owner drawing a click at x <= 14 is the base class's: it selects,
// toggles on its check box and the toggle is told.
void VelaListView::ClicksWithoutOwnerDraw() {
    Traces();
    list->SetOwnerDraw(false);
    list->SetCheckboxes(true);
    RecordChecks();
    Show();
    Click(10, ItemRect(1).Top + 8);
    EXPECT_EQ(events, (std::vector<std::string>{"checkbox 1 1"}));
    EXPECT_TRUE(list->GetItems()->GetItem(1)->GetSelected());
}

// Cell texts by column and row, padding, points, ClearInit, Clear,
// SelectItem scrolling and the version.
TEST_F(VelaListView, TextAccessors) {
    Traces();
    AddColumn("Freq", 50);
    AddColumn("Gain", 50);
    TListItem* first = list->GetItems()->GetItem(0);
    list->SetTextAtColRow(3, 0, "x");
    EXPECT_EQ(first->GetSubItems()->Count(), 3);
    EXPECT_EQ(list->GetTextAtColRow(1, 0), "dipole");
    EXPECT_EQ(list->GetTextAtColRow(2, 0), "");
    EXPECT_EQ(list->GetTextAtColRow(3, 0), "x");
    list->SetTextAtColRow(0, 0, "caption");
    list->SetTextAtColRow(4, 0, "past the columns");
    list->SetTextAtColRow(1, 3, "past the rows");
    EXPECT_EQ(first->GetCaption(), "caption");
    EXPECT_EQ(first->GetSubItems()->Count(), 3);

    struct Read {
        const char* name;
        int col;
        int row;
        const char* text;
    };
    const Read reads[] = {
        {"column caption", 1, -1, "Name"}, {"column caption out of range", 9, -1, ""},
        {"item caption", 0, 1, "2"},       {"negative column: the caption", -3, 1, "2"},
        {"sub-item", 1, 2, "horn"},        {"missing sub-item", 2, 2, ""},
        {"row out of range", 0, 3, ""},
    };
    for (const Read& r : reads) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(list->GetTextAtColRow(r.col, r.row), r.text);
    }

    Show();
    int item = 7;
    int column = 7;
    const int y = ItemRect(2).Top + 6;
    EXPECT_TRUE(list->GetIndexAtPoint(70, y, item, column));
    EXPECT_EQ(item, 2);
    EXPECT_EQ(column, 1);
    EXPECT_EQ(list->GetTextAtPoint(70, y), "horn");
    EXPECT_EQ(list->GetTextAtPoint(10, y), "3");
    EXPECT_FALSE(list->GetIndexAtPoint(70, 150, item, column));
    EXPECT_EQ(item, 2); // a miss leaves both
    EXPECT_EQ(column, 1);
    EXPECT_EQ(list->GetTextAtPoint(70, 150), "");
    EXPECT_EQ(list->GetTextAtPoint(390, y), "");

    // ClearInit keeps and adds columns, empties their captions, makes rows.
    list->ClearInit(5, 6);
    EXPECT_EQ(list->GetColumns()->GetCount(), 6);
    EXPECT_EQ(list->GetItems()->GetCount(), 5);
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(list->GetColumns()->GetItem(c)->GetCaption(), "");
    }
    EXPECT_EQ(list->GetItems()->GetItem(4)->GetSubItems()->Count(), 6);
    EXPECT_EQ(list->GetItems()->GetItem(4)->GetImageIndex(), -1);
    list->GetColumns()->GetItem(2)->SetCaption("kept column");
    list->Clear();
    EXPECT_EQ(list->GetItems()->GetCount(), 0);
    EXPECT_EQ(list->GetColumns()->GetCount(), 6);
    EXPECT_EQ(list->GetColumns()->GetItem(2)->GetCaption(), "");

    // SelectItem scrolls the row fully into view.
    for (int i = 0; i < 40; ++i) {
        AddRow({"r" + std::to_string(i)});
    }
    LayerTest::Pump();
    const int visible = list->GetVisibleItems();
    EXPECT_EQ(visible, list->GetClientHeight() / 13);
    list->SelectItem(30);
    LayerTest::Pump();
    const RECT r = ItemRect(30);
    EXPECT_GE(r.Top, 0);
    EXPECT_LE(r.Bottom, 200);
    EXPECT_TRUE(list->GetItems()->GetItem(30)->GetSelected());
    EXPECT_TRUE(list->GetItems()->GetItem(30)->GetFocused());

    // Extended styles read back as the set written.
    list->SetExtendedStyles(TLVExtendedStyles{lvxGridLines, lvxCheckboxes, lvxTwoClickActivate});
    const TLVExtendedStyles styles = list->GetExtendedStyles();
    EXPECT_TRUE(styles.Contains(lvxGridLines));
    EXPECT_TRUE(styles.Contains(lvxCheckboxes));
    EXPECT_TRUE(styles.Contains(lvxTwoClickActivate));
    EXPECT_FALSE(styles.Contains(lvxFullRowSelect));
    list->SetExtendedViewStyle(LVS_EX_GRIDLINES, false);
    EXPECT_FALSE(list->GetExtendedStyles().Contains(lvxGridLines));

    EXPECT_EQ(list->GetVersionNr(), 0x01060000);
    EXPECT_EQ(list->GetVersionString(), "1.6.0.0 Apr, 2003");
}

class VelaHeader : public VelaListViewFixture {
public:
    void StretchAndAutoSize();
    void SwapAndMove();
    void Notifications();
    void Prepare() override {
        list->SetColor(kBack);
        list->SetShowColumnHeaders(true);
    }
    RECT HeaderRect() {
        RECT r{};
        GetWindowRect(list->HeaderHandle(), &r);
        POINT p{r.Left, r.Top};
        ScreenToClient(list->GetHandle(), &p);
        return RECT(p.x, p.y, p.x + r.Width(), p.y + r.Height());
    }
    std::vector<int> Order() {
        const std::vector<int> order = list->ColumnOrder();
        return order;
    }
    std::vector<std::string> events;
};

// The owner-drawn header: its height follows HeaderHeight, HeaderColor
// fills it and the area right of the last column, and the sort glyph is
// the one the owner-drawn header has always shown.
TEST_F(VelaHeader, OwnerDrawn) {
    AddColumn("Trace", 100);
    AddColumn("Name", 150, taRightJustify);
    AddRow({"1", "dipole"});
    Show();
    {
        SCOPED_TRACE("styles and font of the header not owner-drawn");
        const HWND header = list->HeaderHandle();
        const auto style = [&] { return static_cast<DWORD>(GetWindowLongA(header, GWL_STYLE)); };
        list->SetHeaderFlatStyle(true);
        EXPECT_EQ(style() & HDS_BUTTONS, 0u);
        list->SetHeaderFlatStyle(false);
        EXPECT_NE(style() & HDS_BUTTONS, 0u);
        list->SetHeaderHotTrack(true);
        EXPECT_NE(style() & HDS_HOTTRACK, 0u);
        list->SetHeaderDragDrop(true);
        EXPECT_TRUE(list->GetExtendedStyles().Contains(lvxHeaderDragDrop));
        const int before = HeaderRect().Bottom;
        TFont big;
        big.SetHeight(-24);
        list->SetHeaderFont(&big);
        LayerTest::Pump();
        EXPECT_GT(HeaderRect().Bottom, before + 8);
        EXPECT_EQ(ItemRect(0).Top, HeaderRect().Bottom);
    }
    list->SetHeaderOwnerDraw(true);
    LayerTest::Pump();
    const int h13 = HeaderRect().Bottom;
    list->SetHeaderHeight(30);
    LayerTest::Pump();
    const int h30 = HeaderRect().Bottom;
    EXPECT_GT(h30, h13);
    EXPECT_GT(h30, 30);
    EXPECT_EQ(ItemRect(0).Top, h30); // the rows move below it

    {
        SCOPED_TRACE("button face without a colour");
        const CapturedImage image = Picture();
        EXPECT_EQ(image.At(50, 5), Rgb(clBtnFace));
        EXPECT_EQ(image.At(99, 5), Rgb(static_cast<TColor>(0x808080))); // the divider line
    }
    {
        SCOPED_TRACE("red, also past the last column");
        list->SetHeaderColor(clRed);
        const CapturedImage image = Picture();
        EXPECT_EQ(image.At(50, 5), Rgb(clRed));
        EXPECT_EQ(image.At(300, 5), Rgb(clRed));
        EXPECT_EQ(image.At(399, 5), Rgb(clRed));
        EXPECT_EQ(image.At(300, h30 + 5), Rgb(kBack));
    }

    const auto up = Glyph(10, 10, clLime);
    const auto down = Glyph(10, 10, clBlue);
    list->SetUpGlyph(up.get());
    list->SetDownGlyph(down.get());
    list->SetSortShow(true);
    list->SetSortColumn(0);
    list->SetSortImage(0);
    const RECT item0(0, 0, 100, h30);
    struct Case {
        const char* name;
        bool ownerDraw;
        TSortDirection direction;
        TColor shown;
        TColor hidden;
    };
    const Case cases[] = {
        {"owner-drawn ascending: the down glyph", true, sdAscending, clBlue, clLime},
        {"owner-drawn descending: the up glyph", true, sdDescending, clLime, clBlue},
        {"not owner-drawn ascending: the up glyph", false, sdAscending, clLime, clBlue},
        {"not owner-drawn descending: the down glyph", false, sdDescending, clBlue, clLime},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list->SetHeaderOwnerDraw(c.ownerDraw);
        list->SetSortDirection(c.direction);
        list->SetSortImage(0);
        const CapturedImage image = Picture();
        EXPECT_EQ(Count(image, item0, Rgb(c.shown)), 64);
        EXPECT_EQ(Count(image, item0, Rgb(c.hidden)), 0);
        // Only the sorted column shows a glyph.
        EXPECT_EQ(Count(image, RECT(100, 0, 250, h30), Rgb(c.shown)), 0);
    }
}

// Stretching the right column, auto-sized widths, swapping and moving
// columns, the right click on a header item and refused tracking.
void VelaHeader::StretchAndAutoSize() {
    AddColumn("Trace", 100);
    AddColumn("Name", 150);
    Show();
    {
        SCOPED_TRACE("stretch");
        list->SetBounds(0, 0, 300, 200);
        EXPECT_EQ(list->GetColumns()->GetItem(1)->GetWidth(), 150); // not yet on
        list->SetStretchColumn(true);
        EXPECT_TRUE(list->GetColumnSize()->GetStretch());
        EXPECT_EQ(list->GetColumns()->GetItem(1)->GetWidth(), 199);
        list->SetBounds(0, 0, 400, 200);
        LayerTest::Pump();
        EXPECT_EQ(list->GetClientWidth(), 400);
        EXPECT_EQ(list->GetColumns()->GetItem(1)->GetWidth(), 299);
        // Wider than the client: left alone.
        list->GetColumns()->GetItem(0)->SetWidth(450);
        list->SetBounds(0, 0, 390, 200);
        LayerTest::Pump();
        EXPECT_EQ(list->GetColumns()->GetItem(1)->GetWidth(), 299);
        list->SetStretchColumn(false);
        list->GetColumns()->GetItem(0)->SetWidth(100);
        list->SetBounds(0, 0, 400, 200);
        LayerTest::Pump();
        EXPECT_EQ(list->GetColumns()->GetItem(1)->GetWidth(), 299);
    }
    {
        SCOPED_TRACE("auto size");
        list->AutoSizeColumn(0); // no items: nothing
        EXPECT_EQ(list->GetColumns()->GetItem(0)->GetWidth(), 100);
        list->SetCheckboxes(true);
        AddRow({"a", "WWWWWW"});
        AddRow({"WWWW", "i"});
        TBitmap bmp;
        bmp.SetSize(10, 10);
        bmp.GetCanvas()->GetFont()->Assign(list->GetFont());
        list->AutoSizeColumn(0);
        EXPECT_EQ(list->GetColumns()->GetItem(0)->GetWidth(),
                  bmp.GetCanvas()->TextWidth("WWWW") + 16 + 10);
        list->AutoSizeColumn(1);
        EXPECT_EQ(list->GetColumns()->GetItem(1)->GetWidth(),
                  bmp.GetCanvas()->TextWidth("WWWWWW") + 10);
        // What OnDrawItemProp makes of a cell is what counts.
        list->OnDrawItemProp = [](TObject*, int, int, TOwnerDrawState, TBrush*, TFont* font,
                                  const AnsiString&) { font->SetSize(font->GetSize() * 2); };
        list->AutoSizeColumn(1);
        EXPECT_GT(list->GetColumns()->GetItem(1)->GetWidth(),
                  bmp.GetCanvas()->TextWidth("WWWWWW") * 3 / 2 + 10);
        list->OnDrawItemProp = nullptr;
    }
}

// Swapping and moving display positions: each case from the order 0, 1, 2.
void VelaHeader::SwapAndMove() {
    AddColumn("A", 50);
    AddColumn("B", 150);
    AddColumn("C", 100);
    AddRow({"", "WWWWWWWWWWWW", "c"});
    Show();
    struct Case {
        const char* name;
        bool swap;
        int a;
        int b;
        std::vector<int> order;
    };
    const Case cases[] = {
        {"swap the ends", true, 0, 2, {2, 1, 0}},
        {"swap neighbours", true, 1, 0, {1, 0, 2}},
        {"swap with the count: nothing", true, 0, 3, {0, 1, 2}},
        {"swap a negative position: nothing", true, -1, 1, {0, 1, 2}},
        {"swap one with itself: nothing", true, 1, 1, {0, 1, 2}},
        {"move the first to the end", false, 0, 2, {1, 2, 0}},
        {"move the last to the front", false, 2, 0, {2, 0, 1}},
        {"move past the end: nothing", false, 0, 3, {0, 1, 2}},
        {"move from a negative position: nothing", false, -1, 0, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> start{0, 1, 2};
        SendMessageA(list->GetHandle(), LVM_SETCOLUMNORDERARRAY, 3,
                     reinterpret_cast<LPARAM>(start.data()));
        if (c.swap) {
            list->SwapColumns(c.a, c.b);
        } else {
            list->MoveColumn(c.a, c.b);
        }
        EXPECT_EQ(Order(), c.order);
    }
    // The rows are painted in the display order: B's wide text first.
    std::vector<int> order{1, 0, 2};
    SendMessageA(list->GetHandle(), LVM_SETCOLUMNORDERARRAY, 3,
                 reinterpret_cast<LPARAM>(order.data()));
    const CapturedImage image = Picture();
    const RECT row = ItemRect(0);
    const auto ink = InkColumns(image, RECT(0, row.Top, 200, row.Bottom), Rgb(kBack));
    EXPECT_LE(ink.first, 4);
    EXPECT_GT(ink.second, 60);
    EXPECT_LT(ink.second, 150);
}

// Header notifications: a right click names the item under the mouse; a
// refused start leaves the width; an allowed one ends with both events.
void VelaHeader::Notifications() {
    AddColumn("A", 100);
    AddColumn("B", 100);
    AddColumn("C", 100);
    list->OnColumnRClick = [this](TObject*, int c) {
        events.push_back("rclick " + std::to_string(c));
    };
    list->OnStartColumnTrack = [this](TObject*, int c, bool& allow) {
        events.push_back("start " + std::to_string(c));
        allow = c != 0;
    };
    list->OnEndColumnTrack = [this](TObject*, int c) {
        events.push_back("end " + std::to_string(c));
    };
    list->OnColumnSized = [this](TObject*, int c) {
        events.push_back("sized " + std::to_string(c));
    };
    Show();
    Click(250, 5, 2);
    EXPECT_EQ(events, (std::vector<std::string>{"rclick 2"}));

    const auto drag = [&](int from, int to) {
        Mouse(RawMouseKind::Move, from, 5);
        Mouse(RawMouseKind::Press, from, 5, 1);
        Mouse(RawMouseKind::Move, (from + to) / 2, 5);
        Mouse(RawMouseKind::Move, to, 5);
        Mouse(RawMouseKind::Release, to, 5, 1);
    };
    events.clear();
    drag(100, 140); // column 0's divider: refused
    EXPECT_EQ(list->GetColumns()->GetItem(0)->GetWidth(), 100);
    EXPECT_EQ(events, (std::vector<std::string>{"start 0"}));
    events.clear();
    drag(200, 230); // column 1's divider
    EXPECT_EQ(list->GetColumns()->GetItem(1)->GetWidth(), 130);
    EXPECT_EQ(events, (std::vector<std::string>{"start 1", "end 1", "sized 1"}));
}

// The small image after the check box (at +18) or at +2, centred; the
// caption after it; 16 pixels per indent level; sub-item images only with
// SubImages.
void VelaListView::ImagesAndIndents() {
    Traces();
    TImageList images(nullptr, 10, 10);
    TBitmap picture;
    picture.SetSize(10, 10);
    picture.GetCanvas()->GetBrush()->SetColor(clFuchsia);
    picture.GetCanvas()->FillRect(TRect(0, 0, 10, 10));
    ASSERT_EQ(images.Add(&picture, nullptr), 0);
    list->SetSmallImages(&images);
    list->SetCheckboxes(true);
    list->GetItems()->GetItem(0)->SetImageIndex(0);
    list->GetItems()->GetItem(1)->SetImageIndex(0);
    list->GetItems()->GetItem(1)->SetIndent(1);
    list->GetItems()->GetItem(2)->SetSubItemImage(0, 0);
    Show();
    const CapturedImage image = Picture();
    const RECT row0 = ItemRect(0);
    const int fuchsia = static_cast<int>(Rgb(clFuchsia));
    // Centred in the 13-pixel row: rows top+1..top+10.
    EXPECT_EQ(InkColumns(image, RECT(16, row0.Top, 60, row0.Bottom), Rgb(kBack)).first, 18);
    EXPECT_EQ(Count(image, RECT(18, row0.Top, 28, row0.Bottom), fuchsia), 100);
    EXPECT_EQ(image.At(18, row0.Top + 1), Rgb(clFuchsia));
    // The caption after the image: 18 + 10 + 2 and the margin.
    const auto text = InkColumns(image, RECT(29, row0.Top, 60, row0.Bottom), Rgb(kBack));
    EXPECT_GE(text.first, 32);
    EXPECT_LE(text.first, 34);
    // One indent level moves the caption, not the image, by 16.
    const RECT row1 = ItemRect(1);
    EXPECT_EQ(image.At(18, row1.Top + 1), Rgb(clFuchsia));
    const auto indented = InkColumns(image, RECT(29, row1.Top, 60, row1.Bottom), Rgb(kBack));
    EXPECT_GE(indented.first, 48);
    EXPECT_LE(indented.first, 50);
    // Sub-item images only with SubImages.
    const RECT row2 = ItemRect(2);
    EXPECT_EQ(Count(image, RECT(60, row2.Top, 210, row2.Bottom), fuchsia), 0);
    list->SetSubImages(true);
    EXPECT_TRUE(list->GetExtendedStyles().Contains(lvxSubItemImages));
    const CapturedImage shown = Picture();
    EXPECT_EQ(shown.At(62, row2.Top + 1), Rgb(clFuchsia));
    list->SetSmallImages(nullptr);
}

// The column order is as long as the columns: 260 of them paint, the last
// ones too.
void VelaListView::ManyColumns() {
    Colours();
    for (int i = 0; i < 260; ++i) {
        AddColumn("", 1);
    }
    AddRow({"x"});
    list->SetRowSelect(true);
    Show();
    list->SelectItem(0);
    const CapturedImage image = Picture();
    EXPECT_EQ(list->ColumnOrder().size(), 260u);
    EXPECT_EQ(image.At(258, ItemRect(0).Top + 6), Rgb(kSelection));
    EXPECT_EQ(image.At(262, ItemRect(0).Top + 6), Rgb(kBack));
}

// Inside BeginUpdate and EndUpdate, nested, no row is painted and the
// header's owner drawing is not switched; the last EndUpdate paints again.
void VelaListView::UpdateBracket() {
    Traces();
    Show();
    int painted = 0;
    list->OnDrawItem = [&](TObject*, TCanvas*, int, const TRect&, TOwnerDrawState) { ++painted; };
    Picture();
    EXPECT_EQ(painted, 3);
    list->BeginUpdate();
    list->BeginUpdate();
    list->SetTextAtColRow(1, 0, "");
    list->SetHeaderOwnerDraw(true);
    EXPECT_FALSE(list->GetHeaderOwnerDraw());
    painted = 0;
    Picture();
    list->EndUpdate();
    Picture();
    EXPECT_EQ(painted, 0);
    list->EndUpdate();
    list->EndUpdate(); // one too many: nothing
    Picture();
    EXPECT_EQ(painted, 3);
    list->OnDrawItem = nullptr;
}

TEST_F(VelaListView, RowPainting) {
    const struct {
        const char* name;
        void (VelaListView::*run)();
    } cases[] = {
        {"fixed row heights", &VelaListView::Heights},
        {"selection colours", &VelaListView::Selection},
        {"check boxes and glyphs", &VelaListView::CheckBoxes},
        {"plain, HTML, progress and rich-text cells", &VelaListView::CellKinds},
        {"the detail line", &VelaListView::DetailLine},
        {"images and indents", &VelaListView::ImagesAndIndents},
        {"more columns than 257", &VelaListView::ManyColumns},
        {"the update bracket", &VelaListView::UpdateBracket},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        events.clear();
        (this->*c.run)();
    }
}

TEST_F(VelaListView, CheckClicks) {
    const struct {
        const char* name;
        void (VelaListView::*run)();
    } cases[] = {
        {"owner drawn", &VelaListView::OwnerDrawnClicks},
        {"without owner drawing", &VelaListView::ClicksWithoutOwnerDraw},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        events.clear();
        (this->*c.run)();
    }
}

TEST_F(VelaHeader, ColumnLayout) {
    const struct {
        const char* name;
        void (VelaHeader::*run)();
    } cases[] = {
        {"stretch and auto size", &VelaHeader::StretchAndAutoSize},
        {"swap and move", &VelaHeader::SwapAndMove},
        {"header notifications", &VelaHeader::Notifications},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        events.clear();
        (this->*c.run)();
    }
}

} // namespace
