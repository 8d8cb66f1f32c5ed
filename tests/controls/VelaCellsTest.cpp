// The list view's special cells on pixels: progress bars, rich text with or
// without the selection's colours, the wallpaper; and the highlight and
// mark tags, progress values and rich text moved between cells and the
// rich edit.

#include "VelaListViewFixture.h"

#include "controls/VelaRichEdit.h"

#include "platform/gui/Graphics.h"

#include <string>
#include <vector>

namespace {

constexpr TColor kBack = static_cast<TColor>(0x00C0FFFF);
constexpr TColor kSelection = static_cast<TColor>(0x00C80000);

COLORREF Rgb(TColor c) {
    return ColorToRGB(c);
}

class VelaCells : public VelaListViewFixture {
protected:
    void Colours() {
        list->SetColor(kBack);
        list->SetSelectionColor(kSelection);
        list->SetSelectionTextColor(clWhite);
    }
    // The cell of column 1 (x 60 to 180) in the row.
    RECT Cell(int row) {
        const RECT r = ItemRect(row);
        return RECT(60, r.Top, 180, r.Bottom);
    }
    // The rightmost column of the rectangle holding the colour; -1 for none.
    static int LastColumnOf(const CapturedImage& image, const RECT& r, COLORREF colour) {
        int last = -1;
        for (int y = r.Top; y < r.Bottom; ++y) {
            for (int x = r.Left; x < r.Right; ++x) {
                if (image.At(x, y) == colour) {
                    last = std::max(last, x);
                }
            }
        }
        return last;
    }
    static RECT All(const CapturedImage& image) { return RECT(0, 0, image.width, image.height); }
    static bool SamePixels(const CapturedImage& image, const RECT& a, const RECT& b) {
        for (int y = 0; y < a.Bottom - a.Top; ++y) {
            for (int x = 0; x < a.Right - a.Left; ++x) {
                if (image.At(a.Left + x, a.Top + y) != image.At(b.Left + x, b.Top + y)) {
                    return false;
                }
            }
        }
        return true;
    }
};

// Progress cells: the bar 2 pixels inside the cell, filled by the number in
// percent and never past its end; a text that is no number draws as 0; the
// text shows the number itself.
TEST_F(VelaCells, Special) {
    Colours();
    AddColumn("Row", 60);
    AddColumn("Value", 120);
    struct Case {
        const char* name;
        const char* text;
        int value;      // GetProgress
        int lastFilled; // the rightmost silver column, -1 none
    };
    // The bar's inside runs from 62 to 177 (116 pixels).
    const Case cases[] = {
        {"40 percent", "{|40", 40, 62 + 46 - 1},
        {"0 percent", "{|0", 0, -1},
        {"100 percent", "{|100", 100, 177},
        {"150 percent: the fill stops at the bar's end", "{|150", 150, 177},
        {"a negative number fills nothing", "{|-20", -20, -1},
        {"blanks around the number", "{| 75 ", 75, 62 + 87 - 1},
        {"letters after the digits: 0", "{|4x", 0, -1},
        {"a hexadecimal number: 0", "{|0x20", 0, -1},
        {"a fraction: 0", "{|40.5", 0, -1},
        {"nothing after the marker: 0", "{|", 0, -1},
    };
    for (const Case& c : cases) {
        AddRow({c.name, c.text});
    }
    Show();
    const CapturedImage image = Picture();
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(list->GetProgress(i, 1), c.value);
        const RECT cell = Cell(i);
        EXPECT_EQ(LastColumnOf(image, cell, Rgb(clSilver)), c.lastFilled);
        // The gray frame closes the bar on the right, inside the cell.
        EXPECT_EQ(image.At(178, cell.Top + 6), Rgb(clGray));
        EXPECT_EQ(image.At(179, cell.Top + 6), Rgb(kBack));
    }
    {
        SCOPED_TRACE("texts that are no number look like 0; 150 shows its own text");
        const auto rowOf = [&](const char* name) {
            for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
                if (std::string(cases[i].name) == name) {
                    return Cell(i);
                }
            }
            return RECT();
        };
        const RECT zero = rowOf("0 percent");
        EXPECT_TRUE(SamePixels(image, zero, rowOf("letters after the digits: 0")));
        EXPECT_TRUE(SamePixels(image, zero, rowOf("nothing after the marker: 0")));
        EXPECT_FALSE(SamePixels(image, rowOf("100 percent"),
                                rowOf("150 percent: the fill stops at the bar's end")));
    }

    // SetProgress writes the marker and the number; GetProgress reads a
    // cell that holds the marker only.
    list->SetProgress(0, 1, 40);
    list->SetProgress(1, 0, 7);
    EXPECT_EQ(list->GetItems()->GetItem(0)->GetSubItems()->Get(0).std_str(), "{|40");
    EXPECT_EQ(list->GetItems()->GetItem(1)->GetCaption().std_str(), "{|7");
    EXPECT_EQ(list->GetProgress(1, 0), 7);
    list->SetTextAtColRow(1, 2, "plain 55");
    EXPECT_EQ(list->GetProgress(2, 1), 0);
}

// Rich text cells: the text 2 pixels inside the cell in its own colours;
// in a selected row on the selection colour in the selection text colour,
// or in its own colours with SelectionRTFKeep.
TEST_F(VelaCells, RichText) {
    Colours();
    list->SetRowSelect(true);
    AddColumn("Row", 60);
    AddColumn("Text", 120);
    const char* red = "{\\rtf1\\ansi{\\colortbl;\\red255\\green0\\blue0;}\\cf1 red text}";
    AddRow({"0", red});
    AddRow({"1", red});
    Show();
    struct Case {
        const char* name;
        bool selected;
        bool keep;
        bool red;    // red text
        bool white;  // white text
        TColor back; // behind the text
    };
    const Case cases[] = {
        {"not selected: its own colours", false, false, true, false, kBack},
        {"selected: the selection colours", true, false, false, true, kSelection},
        {"selected, SelectionRTFKeep: its own colours", true, true, true, false, kBack},
        {"not selected, SelectionRTFKeep", false, true, true, false, kBack},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list->SetSelectionRTFKeep(c.keep);
        list->GetItems()->GetItem(1)->SetSelected(c.selected);
        const CapturedImage image = Picture();
        const RECT cell = Cell(1);
        EXPECT_EQ(Count(image, cell, Rgb(clRed)) > 0, c.red);
        EXPECT_EQ(Count(image, cell, Rgb(clWhite)) > 0, c.white);
        EXPECT_EQ(image.At(cell.Left + 1, cell.Top + 1), Rgb(c.selected ? kSelection : kBack));
        EXPECT_EQ(image.At(cell.Left + 70, cell.Top + 3), Rgb(c.back));
        // The text begins 2 pixels in.
        int first = cell.Right;
        const COLORREF text = Rgb(c.red ? clRed : clWhite);
        for (int y = cell.Top; y < cell.Bottom; ++y) {
            for (int x = cell.Left; x < cell.Right; ++x) {
                if (image.At(x, y) == text) {
                    first = std::min(first, x);
                }
            }
        }
        EXPECT_GE(first, cell.Left + 2);
        EXPECT_LE(first, cell.Left + 5);
        // The unselected row above is untouched.
        EXPECT_GT(Count(image, Cell(0), Rgb(clRed)), 0);
    }

    // On another canvas (a bitmap's, as printing has) a selected row keeps
    // the text's own colours, on the control's colour.
    list->SetSelectionRTFKeep(false);
    list->GetItems()->GetItem(1)->SetSelected(true);
    TBitmap bmp;
    bmp.SetSize(120, 20);
    bmp.GetCanvas()->GetBrush()->SetColor(clWhite);
    bmp.GetCanvas()->FillRect(TRect(0, 0, 120, 20));
    list->RTFPaint(1, 0, bmp.GetCanvas(), TRect(0, 0, 120, 20));
    int redPixels = 0;
    int whitePixels = 0;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 120; ++x) {
            const TColor p = bmp.GetCanvas()->GetPixel(x, y);
            redPixels += p == clRed ? 1 : 0;
            whitePixels += p == clWhite ? 1 : 0;
        }
    }
    EXPECT_GT(redPixels, 0);
    EXPECT_GT(whitePixels, 0);
    EXPECT_EQ(bmp.GetCanvas()->GetPixel(60, 4), kBack);
    EXPECT_EQ(bmp.GetCanvas()->GetPixel(1, 1), clWhite);

    // A canvas whose logical units are not its pixels: the text lands at
    // the device place of the rectangle, and the canvas keeps its mapping.
    struct Mapping {
        const char* name;
        int mode;
        POINT viewportOrigin;
        TRect rect;  // logical
        RECT device; // where the rectangle lies in pixels
    };
    const Mapping mappings[] = {
        {"a moved origin", MM_TEXT, {40, 10}, TRect(0, 0, 60, 20), RECT(40, 10, 100, 30)},
        // 0.1 mm units at 96 pixels per inch, y upwards.
        {"metric units", MM_LOMETRIC, {0, 0}, TRect(0, -53, 159, -106), RECT(0, 20, 60, 40)},
    };
    for (const Mapping& m : mappings) {
        SCOPED_TRACE(m.name);
        TBitmap target;
        target.SetSize(120, 50);
        TCanvas* tc = target.GetCanvas();
        tc->GetBrush()->SetColor(clWhite);
        tc->FillRect(TRect(0, 0, 120, 50));
        const HDC dc = tc->GetHandle();
        SetMapMode(dc, m.mode);
        SetViewportOrgEx(dc, m.viewportOrigin.x, m.viewportOrigin.y, nullptr);
        list->RTFPaint(1, 0, tc, m.rect);
        EXPECT_EQ(GetMapMode(dc), m.mode);
        POINT origin{};
        GetViewportOrgEx(dc, &origin);
        EXPECT_EQ(origin.x, m.viewportOrigin.x);
        SetMapMode(dc, MM_TEXT);
        SetViewportOrgEx(dc, 0, 0, nullptr);
        int inside = 0;
        int outside = 0;
        for (int y = 0; y < 50; ++y) {
            for (int x = 0; x < 120; ++x) {
                if (tc->GetPixel(x, y) != clRed) {
                    continue;
                }
                const bool in = x >= m.device.Left + 1 && x < m.device.Right + 3 &&
                                y >= m.device.Top + 1 && y < m.device.Bottom + 3;
                (in ? inside : outside) += 1;
            }
        }
        EXPECT_GT(inside, 0);
        EXPECT_EQ(outside, 0);
    }

    // Rich text into the rich edit and back: the plain text survives; an
    // empty cell empties the rich edit.
    TVelaRichEdit* rich = list->GetRichEdit();
    ASSERT_NE(rich, nullptr);
    EXPECT_EQ(list->GetRichEdit(), rich);
    list->ItemToRich(0, 0, rich);
    EXPECT_EQ(rich->GetLines()->GetText().Trim().std_str(), "red text");
    list->RichToItem(1, 2, rich);
    const AnsiString stored = list->GetItems()->GetItem(1)->GetSubItems()->Get(2);
    EXPECT_EQ(stored.Pos("{\\rtf"), 1);
    EXPECT_EQ(list->GetItems()->GetItem(1)->GetSubItems()->Get(1).std_str(), "");
    list->ItemToRich(1, 1, rich);
    EXPECT_EQ(rich->GetLines()->GetText().Trim().std_str(), "");
    list->ItemToRich(1, 2, rich);
    EXPECT_EQ(rich->GetLines()->GetText().Trim().std_str(), "red text");
    list->RichToItem(0, -1, rich);
    EXPECT_EQ(list->GetItems()->GetItem(0)->GetCaption().Pos("{\\rtf"), 1);

    // Raised and lowered characters: the offset of the selection in points.
    rich->SetSelStart(0);
    rich->SetSelLength(3);
    rich->SelSuperscript();
    EXPECT_EQ(rich->GetSelAttributes()->GetOffset(), 2);
    rich->SelSubscript();
    EXPECT_EQ(rich->GetSelAttributes()->GetOffset(), -2);
    rich->SelNormal();
    EXPECT_EQ(rich->GetSelAttributes()->GetOffset(), 0);
    // A raised word kept in a cell comes back raised; the rest stays.
    rich->SelSuperscript();
    list->RichToItem(0, 3, rich);
    list->ItemToRich(1, 1, rich);
    list->ItemToRich(0, 3, rich);
    rich->SetSelStart(0);
    rich->SetSelLength(3);
    EXPECT_EQ(rich->GetSelAttributes()->GetOffset(), 2);
    rich->SetSelStart(4);
    rich->SetSelLength(4);
    EXPECT_EQ(rich->GetSelAttributes()->GetOffset(), 0);
}

// Links beyond the painter's own tests: "mailto:" hidden as a scheme, a
// selected row's link in the selection text colour, and a new URLColor
// shown at once.
TEST_F(VelaCells, Links) {
    Colours();
    AddColumn("Row", 60);
    AddColumn("Link", 200);
    AddRow({"0", "http://x.org"});
    AddRow({"1", "mailto:a@b.org"});
    list->SetURLColor(clRed);
    Show();
    const auto cell = [&](int row) {
        const RECT r = ItemRect(row);
        return RECT(60, r.Top, 260, r.Bottom);
    };
    const auto width = [&](const CapturedImage& image, int row) {
        const auto ink = InkColumns(image, cell(row), Rgb(kBack));
        return ink.second - ink.first;
    };
    CapturedImage image = Picture();
    const int mail = width(image, 1);
    list->SetURLShow(true);
    LayerTest::Pump();
    image = LayerTest::Capture(list->GetHandle());
    EXPECT_GT(Count(image, cell(1), Rgb(clRed)), 0);
    EXPECT_LT(width(image, 1), mail - 20);
    list->SetURLFull(true);
    LayerTest::Pump();
    EXPECT_NEAR(width(LayerTest::Capture(list->GetHandle()), 1), mail, 3);

    list->GetItems()->GetItem(1)->SetSelected(true);
    list->SetSubItemSelect(true);
    list->SetColumnIndex(0);
    image = Picture();
    EXPECT_EQ(Count(image, cell(1), Rgb(clRed)), 0);
    EXPECT_GT(Count(image, cell(1), Rgb(clWhite)), 0);
    list->SetURLColor(clBlue);
    LayerTest::Pump();
    image = LayerTest::Capture(list->GetHandle());
    EXPECT_GT(Count(image, cell(0), Rgb(clBlue)), 0);
}

// Highlight and mark tags wrap every match in each caption and sub-item,
// with or without case; taking them off restores the texts; an item index
// outside the list is ignored.
TEST_F(VelaCells, HighlightAndMark) {
    AddColumn("Name", 100);
    AddColumn("Note", 100);
    AddRow({"dipole", "Dipole array"});
    AddRow({"patch", "no dip here"});
    const auto cells = [&] {
        std::vector<std::string> out;
        for (int i = 0; i < list->GetItems()->GetCount(); ++i) {
            TListItem* item = list->GetItems()->GetItem(i);
            out.push_back(item->GetCaption().std_str());
            out.push_back(item->GetSubItems()->Get(0).std_str());
        }
        return out;
    };
    const std::vector<std::string> original = cells();
    list->HilightInList("dip", false);
    EXPECT_EQ(cells(), (std::vector<std::string>{"<hi>dip</hi>ole", "<hi>Dip</hi>ole array",
                                                 "patch", "no <hi>dip</hi> here"}));
    list->UnHilightInList();
    EXPECT_EQ(cells(), original);
    list->HilightInList("dip", true);
    EXPECT_EQ(cells(), (std::vector<std::string>{"<hi>dip</hi>ole", "Dipole array", "patch",
                                                 "no <hi>dip</hi> here"}));
    list->UnHilightInList();

    list->MarkInItem(1, "a", false);
    EXPECT_EQ(cells(),
              (std::vector<std::string>{"dipole", "Dipole array", "p<e>a</e>tch", "no dip here"}));
    list->MarkInItem(2, "a", false);
    list->MarkInItem(-1, "a", false);
    list->UnMarkInItem(5);
    list->HilightInItem(7, "a", false);
    list->UnHilightInItem(-3);
    list->UnMarkInItem(1);
    EXPECT_EQ(cells(), original);
    list->MarkInList("o", false);
    EXPECT_EQ(cells()[0], "dip<e>o</e>le");
    EXPECT_EQ(cells()[3], "n<e>o</e> dip here");
    // Marks and highlights come off apart.
    list->HilightInItem(0, "d", true);
    list->UnMarkInList();
    EXPECT_EQ(cells()[0], "<hi>d</hi>ipole");
    list->UnHilightInItem(0);
    EXPECT_EQ(cells(), original);
}

// The wallpaper tiles the client area from its origin behind every row
// that is not selected and below the rows; scrolling repaints it in place.
TEST_F(VelaCells, Wallpaper) {
    Colours();
    AddColumn("Name", 100);
    AddColumn("Note", 100);
    for (int i = 0; i < 30; ++i) {
        AddRow({"", ""});
    }
    // 7 x 5: red in its top-left pixel, lime elsewhere.
    TBitmap paper;
    paper.SetSize(7, 5);
    paper.GetCanvas()->GetBrush()->SetColor(clLime);
    paper.GetCanvas()->FillRect(TRect(0, 0, 7, 5));
    paper.GetCanvas()->SetPixel(0, 0, clRed);
    list->SetWallpaper(&paper);
    list->GetItems()->GetItem(0)->SetSelected(true);
    Show();
    const auto tiled = [&](const CapturedImage& image, const RECT& except) {
        int wrong = 0;
        EXPECT_GT(image.width, 300);
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                if (x >= except.Left && x < except.Right && y >= except.Top && y < except.Bottom) {
                    continue;
                }
                const COLORREF want = x % 7 == 0 && y % 5 == 0 ? Rgb(clRed) : Rgb(clLime);
                wrong += image.At(x, y) == want ? 0 : 1;
            }
        }
        return wrong;
    };
    {
        SCOPED_TRACE("tiled; the selected caption cell is filled");
        const CapturedImage image = Picture();
        const RECT row = ItemRect(0);
        EXPECT_EQ(image.At(50, row.Top + 5), Rgb(kSelection));
        EXPECT_EQ(tiled(image, RECT(0, row.Top, 100, row.Bottom)), 0);
    }
    {
        SCOPED_TRACE("a repaint of the whole list leaves no earlier text behind");
        list->GetItems()->GetItem(3)->GetSubItems()->Put(0, "http://x.org");
        LayerTest::Pump();
        const RECT row = ItemRect(3);
        const RECT cell(100, row.Top, 200, row.Bottom);
        EXPECT_GT(Count(LayerTest::Capture(list->GetHandle()), cell, Rgb(clBlack)), 0);
        // Links in blue: a repaint that does not erase would keep the black.
        list->SetURLShow(true);
        LayerTest::Pump();
        const CapturedImage image = LayerTest::Capture(list->GetHandle());
        EXPECT_GT(Count(image, cell, Rgb(clBlue)), 0);
        EXPECT_EQ(Count(image, cell, Rgb(clBlack)), 0);
        list->SetURLShow(false);
        list->GetItems()->GetItem(3)->GetSubItems()->Put(0, "");
        LayerTest::Pump();
    }
    {
        SCOPED_TRACE("scrolled by a line: the wallpaper stays in place, the row is gone");
        SendMessageA(list->GetHandle(), WM_VSCROLL, SB_LINEDOWN, 0);
        LayerTest::Pump();
        const CapturedImage image = LayerTest::Capture(list->GetHandle());
        EXPECT_EQ(tiled(image, RECT()), 0);
    }
    {
        SCOPED_TRACE("the wallpaper's pixels as they are at each paint");
        list->GetWallpaper()->GetCanvas()->SetPixel(0, 0, clLime);
        const CapturedImage image = Picture();
        EXPECT_EQ(Count(image, All(image), Rgb(clRed)), 0);
        EXPECT_EQ(Count(image, All(image), Rgb(clLime)), image.width * image.height);
    }
    {
        SCOPED_TRACE("the wallpaper bitmap emptied: the control's colour again");
        list->GetWallpaper()->SetSize(0, 0);
        LayerTest::Pump();
        const CapturedImage image = LayerTest::Capture(list->GetHandle());
        EXPECT_EQ(Count(image, All(image), Rgb(kBack)), image.width * image.height);
    }
    {
        SCOPED_TRACE("set and taken away again");
        list->SetWallpaper(&paper);
        LayerTest::Pump();
        EXPECT_EQ(tiled(LayerTest::Capture(list->GetHandle()), RECT()), 0);
        TBitmap none;
        list->SetWallpaper(&none);
        const CapturedImage image = Picture();
        EXPECT_EQ(Count(image, All(image), Rgb(kBack)), image.width * image.height);
    }
}

} // namespace
