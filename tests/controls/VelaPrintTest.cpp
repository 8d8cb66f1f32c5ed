// The list view's printing: bands of columns, pages and their events, fit
// modes, page texts, repeated rows, the preview's single page, a failing
// print, cells on the page, and pages of a PDF file.

#include "VelaListViewFixture.h"

#include "controls/VelaListView_p.h"

#include "platform/gui/Forms.h"
#include "platform/gui/Printers.h"
#include "platform/gui/Services.h"
#include "platform/rtl/ServiceScope.h"

#include "tests/support/CommonTest.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using PrinterScope = ServiceScope<PrinterService, SetPrinterService>;

// Logical units (tenths of a millimetre) to the recorder's pixels.
int ToPixels(int tenths, int dpi) {
    return static_cast<int>(std::lround(tenths * dpi / 254.0));
}

// The inked bounds of a page within a region of its pixels (with `dark`
// only pixels darker than middle gray); empty when there are none.
TRect InkWithin(const RecordingPrinter::Page& page, const TRect& region, bool dark = false) {
    TRect ink(0, 0, 0, 0);
    bool any = false;
    for (int y = std::max(0, region.Top); y < std::min(page.Height, region.Bottom); ++y) {
        for (int x = std::max(0, region.Left); x < std::min(page.Width, region.Right); ++x) {
            const COLORREF c = page.At(x, y) & 0xFFFFFF;
            if (dark ? GetRValue(c) + GetGValue(c) + GetBValue(c) >= 3 * 128 : c == 0xFFFFFF) {
                continue;
            }
            if (!any) {
                ink = TRect(x, y, x + 1, y + 1);
                any = true;
            } else {
                ink.Left = std::min(ink.Left, x);
                ink.Top = std::min(ink.Top, y);
                ink.Right = std::max(ink.Right, x + 1);
                ink.Bottom = std::max(ink.Bottom, y + 1);
            }
        }
    }
    return ink;
}

std::string Join(const std::vector<std::string>& parts) {
    std::string joined;
    for (const std::string& part : parts) {
        joined += (joined.empty() ? "" : " ") + part;
    }
    return joined;
}

} // namespace

// A list view on the fixture's form and a fresh program printer over a
// recording service at 96 pixels per inch; the events of a print go to a
// log: "page N" for OnPrintPage, "R/C" for each cell printed after the
// first page began (row R, column C).
class VelaPrint : public VelaListViewFixture {
protected:
    void SetUp() override {
        VelaListViewFixture::SetUp();
        recorder = std::make_shared<RecordingPrinter>(kDpi);
        recorder->destinations = {"Office"};
        recorder->defaultDestination = "Office";
        scope = std::make_unique<PrinterScope>(recorder);
        SetPrinter(nullptr);
        list->OnPrintPage = [this](TObject*, TCanvas*, int page, int width, int height) {
            log.push_back("page " + std::to_string(page));
            pageWidth = width;
            pageHeight = height;
        };
        list->OnDrawItemProp = [this](TObject*, int item, int subitem, TOwnerDrawState, TBrush*,
                                      TFont*, const AnsiString&) {
            if (!log.empty()) {
                log.push_back(std::to_string(item) + "/" + std::to_string(subitem + 1));
            }
        };
    }
    void TearDown() override {
        SetPrinter(nullptr);
        scope.reset();
        VelaListViewFixture::TearDown();
    }

    // `columns` columns "C0", "C1"... and `rows` rows "r0", "r1"... with a
    // cell text per column.
    void Fill(int columns, int rows) {
        for (int c = 0; c < columns; ++c) {
            AddColumn(("C" + std::to_string(c)).c_str(), 100);
        }
        for (int r = 0; r < rows; ++r) {
            std::vector<std::string> fields;
            for (int c = 0; c < columns; ++c) {
                fields.push_back("r" + std::to_string(r) + "c" + std::to_string(c));
            }
            AddRow(fields);
        }
    }
    // Every column `width` wide, every row `height` high (before the
    // eighth and the inner margins that printing adds).
    void FixSizes(int width, int height) {
        TPrintsettings* ps = list->GetPrintSettings();
        ps->SetUseFixedWidth(true);
        ps->SetFixedWidth(width);
        ps->SetUseFixedHeight(true);
        ps->SetFixedHeight(height);
    }
    std::string Log() const { return Join(log); }
    const RecordingPrinter::Document& Document() const { return recorder->documents.at(0); }

    static constexpr int kDpi = 96;
    std::shared_ptr<RecordingPrinter> recorder;
    std::unique_ptr<PrinterScope> scope;
    std::vector<std::string> log;
    int pageWidth = 0;
    int pageHeight = 0;
};

TEST_F(VelaPrint, Pagination) {
    {
        SCOPED_TRACE("three bands of a list wider than the page, two rows a page");
        // A4 is about 2,100 tenths of a millimetre wide: one column of 1,500
        // a band. Rows of 900 and an eighth take more than a third of the
        // 2,970 high page, so the captions and five items make three pages
        // a band, each page beginning with OnPrintPage and its index.
        Fill(3, 5);
        FixSizes(1500, 900);
        list->Print();
        EXPECT_EQ(Log(), "page 0 -1/0 0/0 page 1 1/0 2/0 page 2 3/0 4/0 "
                         "page 3 -1/1 0/1 page 4 1/1 2/1 page 5 3/1 4/1 "
                         "page 6 -1/2 0/2 page 7 1/2 2/2 page 8 3/2 4/2");
        ASSERT_EQ(recorder->documents.size(), 1u);
        EXPECT_TRUE(Document().Finished);
        EXPECT_EQ(Document().Pages.size(), 9u);
        EXPECT_EQ(Printer()->GetPageNumber(), 9);
        // The last band's column starts at the left margin; the others
        // keep their widths.
        EXPECT_EQ(list->GetPrintColOffset(2), 0);
        EXPECT_EQ(list->GetPrintColOffset(3), 1500);
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(list->GetPrintColWidth(c), 1500) << c;
        }
        EXPECT_EQ(list->GetPrintColWidth(3), 0);
        EXPECT_EQ(list->GetPrintColOffset(4), 0);
        EXPECT_GT(pageWidth, 1500);
        EXPECT_LT(pageWidth, 3000);
        EXPECT_LT(pageHeight, -2 * (900 + 900 / 8));
        EXPECT_GT(pageHeight, -3 * (900 + 900 / 8));
        // Every page holds its rows' text in its band's column.
        for (size_t p = 0; p < Document().Pages.size(); ++p) {
            const RecordingPrinter::Page& page = Document().Pages[p];
            EXPECT_FALSE(InkWithin(page, TRect(0, 0, page.Width, page.Height)).IsEmpty()) << p;
            EXPECT_TRUE(
                InkWithin(page, TRect(ToPixels(1600, kDpi), 0, page.Width, page.Height)).IsEmpty())
                << p;
        }
    }
    {
        SCOPED_TRACE("repeated rows: item 0 heads every further page of the band");
        log.clear();
        recorder->documents.clear();
        list->GetPrintSettings()->SetFixedWidth(500);
        list->GetPrintSettings()->SetRepeatHeaders(true);
        list->Print();
        EXPECT_EQ(Log(), "page 0 -1/0 -1/1 -1/2 0/0 0/1 0/2 "
                         "page 1 0/0 0/1 0/2 1/0 1/1 1/2 "
                         "page 2 0/0 0/1 0/2 2/0 2/1 2/2 "
                         "page 3 0/0 0/1 0/2 3/0 3/1 3/2 "
                         "page 4 0/0 0/1 0/2 4/0 4/1 4/2");
        EXPECT_EQ(Document().Pages.size(), 5u);
        list->GetPrintSettings()->SetRepeatHeaders(false);
    }
    {
        SCOPED_TRACE("a row taller than the page prints on a page of its own");
        log.clear();
        recorder->documents.clear();
        list->GetPrintSettings()->SetFixedHeight(5000);
        list->Print();
        EXPECT_EQ(Log(), "page 0 -1/0 -1/1 -1/2 page 1 0/0 0/1 0/2 page 2 1/0 1/1 1/2 "
                         "page 3 2/0 2/1 2/2 page 4 3/0 3/1 3/2 page 5 4/0 4/1 4/2");
        EXPECT_EQ(Document().Pages.size(), 6u);
    }
    {
        SCOPED_TRACE("OnPrintNewPage breaks the page before the row it names");
        log.clear();
        recorder->documents.clear();
        list->GetPrintSettings()->SetFixedHeight(100);
        std::vector<int> asked;
        list->OnPrintNewPage = [&asked](TObject*, int row, bool& newPage) {
            asked.push_back(row);
            newPage = row == 2;
        };
        list->Print();
        EXPECT_EQ(Log(), "page 0 -1/0 -1/1 -1/2 0/0 0/1 0/2 1/0 1/1 1/2 "
                         "page 1 2/0 2/1 2/2 3/0 3/1 3/2 4/0 4/1 4/2");
        EXPECT_EQ(asked, (std::vector<int>{0, 1, 2, 3, 4}));
        list->OnPrintNewPage = nullptr;
    }
    {
        SCOPED_TRACE("the job takes the orientation and the job name");
        log.clear();
        recorder->documents.clear();
        list->GetPrintSettings()->SetOrientation(poLandscape);
        list->GetPrintSettings()->SetJobName("Traces");
        list->Print();
        EXPECT_TRUE(Document().Job.Landscape);
        EXPECT_EQ(Document().Job.Title, AnsiString("Traces"));
        EXPECT_GT(pageWidth, -pageHeight);
        list->GetPrintSettings()->SetOrientation(poPortrait);
    }
    {
        SCOPED_TRACE("the preview draws the first page of the first band only");
        log.clear();
        recorder->documents.clear();
        list->GetPrintSettings()->SetFixedWidth(1500);
        list->GetPrintSettings()->SetFixedHeight(900);
        TBitmap sheet;
        sheet.SetWidth(794);
        sheet.SetHeight(1123);
        sheet.GetCanvas()->GetBrush()->SetColor(clWhite);
        sheet.GetCanvas()->FillRect(TRect(0, 0, 794, 1123));
        list->Preview(sheet.GetCanvas(), TRect(0, 0, 794, 1123));
        EXPECT_EQ(Log(), "page 0 -1/0 0/0");
        EXPECT_TRUE(recorder->documents.empty());
        EXPECT_EQ(list->GetPrintColOffset(0), 0);
        EXPECT_EQ(list->GetPrintColOffset(1), 1500);
        // The page is the rectangle in tenths of a millimetre.
        EXPECT_EQ(pageWidth, static_cast<int>(std::lround(254.0 / kDpi * 794)));
        EXPECT_EQ(pageHeight, -static_cast<int>(std::lround(254.0 / kDpi * 1123)));
        // Drawn from the top-left corner down, within the first column, and
        // the canvas is back in pixels afterwards.
        TCanvas* canvas = sheet.GetCanvas();
        int inkRight = 0, inkBottom = 0;
        for (int y = 0; y < 1123; ++y) {
            for (int x = 0; x < 794; ++x) {
                if ((static_cast<COLORREF>(canvas->GetPixel(x, y)) & 0xFFFFFF) != 0xFFFFFF) {
                    inkRight = std::max(inkRight, x);
                    inkBottom = std::max(inkBottom, y);
                }
            }
        }
        EXPECT_GT(inkRight, 0);
        EXPECT_LT(inkRight, ToPixels(1500, kDpi));
        EXPECT_LT(inkBottom, ToPixels(2 * (900 + 900 / 8 + 20), kDpi));
        EXPECT_EQ(GetMapMode(canvas->GetHandle()), MM_TEXT);
    }
}

// Points and tenths of a millimetre, rounded to the nearest.
TEST(VelaPrintFonts, MapFontHeightAndSize) {
    struct Case {
        const char* name;
        int points, tenths;
    };
    const Case cases[] = {
        {"8 points round down from 28.2", 8, 28},   {"10 points round down from 35.3", 10, 35},
        {"12 points round down from 42.3", 12, 42}, {"9 points round up from 31.75", 9, 32},
        {"72 points are an inch", 72, 254},         {"no size", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TVelaListView::MapFontHeight(c.points), c.tenths);
        EXPECT_EQ(TVelaListView::MapFontSize(c.tenths), c.points);
    }
}

// The print widths and offsets follow the column count, past 257 columns.
TEST_F(VelaPrint, ManyColumns) {
    Fill(260, 1);
    FixSizes(5, 100);
    list->GetPrintSettings()->SetLeftSize(10);
    list->Print();
    EXPECT_EQ(
        Log(), "page 0 " + [] {
            std::vector<std::string> cells;
            for (int row = -1; row <= 0; ++row) {
                for (int col = 0; col < 260; ++col) {
                    cells.push_back(std::to_string(row) + "/" + std::to_string(col));
                }
            }
            return Join(cells);
        }());
    EXPECT_EQ(list->GetPrintColWidth(259), 5);
    EXPECT_EQ(list->GetPrintColOffset(259), 10 + 259 * 5);
    EXPECT_EQ(list->GetPrintColOffset(260), 10 + 260 * 5);
    EXPECT_EQ(list->GetPrintColWidth(260), 0);
    EXPECT_EQ(list->GetPrintColOffset(261), 0);
    EXPECT_EQ(list->GetPrintColOffset(-1), 0);
}

// Fit modes on three columns of a fixed width (no spacing with fixed
// widths), on the recorder's page of width W: a column keeps its width or
// takes its share of the room between the margins, within one unit of
// rounding, and the band still holds every column.
TEST_F(VelaPrint, FitToPage) {
    Fill(3, 2);
    struct Case {
        const char* name;
        TFitToPage mode;
        int width;
        int left, right;
        bool centered;
        // OnFitToPage, when not 0: the factor it answers and whether it
        // allows it.
        double customFactor;
        bool customAllow;
        // The expected width of each column for a page of width W, and
        // whether it fills the room (so rounding may take a unit).
        std::function<double(int W)> expected;
        bool fills;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto keep = [](int width) { return [width](int) { return double(width); }; };
    const auto share = [](int right, int left) {
        return [right, left](int W) { return (W - right - left) / 3.0; };
    };
    const Case cases[] = {
        {"never keeps wide columns", fpNever, 1500, 0, 0, false, 0, true, keep(1500), false},
        {"shrink reduces wide columns", fpShrink, 1500, 0, 0, false, 0, true, share(0, 0), true},
        {"shrink leaves narrow columns", fpShrink, 300, 0, 0, false, 0, true, keep(300), false},
        {"shrink fits between the margins", fpShrink, 1500, 100, 200, false, 0, true,
         share(100, 200), true},
        {"grow widens narrow columns", fpGrow, 300, 0, 0, false, 0, true, share(0, 0), true},
        {"grow leaves wide columns", fpGrow, 1500, 0, 0, false, 0, true, keep(1500), false},
        {"always widens narrow columns", fpAlways, 301, 0, 0, false, 0, true, share(0, 0), true},
        {"always reduces wide columns", fpAlways, 1501, 0, 0, false, 0, true, share(0, 0), true},
        {"no room beside the margins leaves the widths", fpAlways, 1500, 5000, 0, false, 0, true,
         keep(1500), false},
        {"custom takes the handler's factor", fpCustom, 1500, 0, 0, false, 0.5, true, keep(750),
         false},
        {"custom refused keeps the widths", fpCustom, 1500, 0, 0, false, 0.5, false, keep(1500),
         false},
        {"custom NaN keeps the widths", fpCustom, 1500, 0, 0, false, nan, true, keep(1500), false},
        {"custom infinity keeps the widths", fpCustom, 1500, 0, 0, false,
         std::numeric_limits<double>::infinity(), true, keep(1500), false},
        {"custom negative keeps the widths", fpCustom, 1500, 0, 0, false, -2, true, keep(1500),
         false},
        {"centered keeps widths and centres the band", fpNever, 500, 0, 0, true, 0, true, keep(500),
         false},
    };
    TPrintsettings* ps = list->GetPrintSettings();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixSizes(c.width, 100);
        ps->SetFitToPage(c.mode);
        ps->SetLeftSize(c.left);
        ps->SetRightSize(c.right);
        ps->SetCentered(c.centered);
        int asked = 0;
        list->OnFitToPage = nullptr;
        if (c.customFactor != 0) {
            list->OnFitToPage = [&c, &asked](TObject*, double& factor, bool& allow) {
                ++asked;
                EXPECT_NE(factor, 1.0);
                factor = c.customFactor;
                allow = c.customAllow;
            };
        }
        list->Print();
        const int W = pageWidth;
        ASSERT_GT(W, 0);
        const double expected = c.expected(W);
        int sum = 0;
        for (int col = 0; col < 3; ++col) {
            const int w = list->GetPrintColWidth(col);
            sum += w;
            if (c.fills) {
                EXPECT_NEAR(w, expected, 1.0) << col;
            } else {
                EXPECT_EQ(w, static_cast<int>(expected)) << col;
            }
        }
        if (c.fills) {
            EXPECT_LE(sum, W - c.left - c.right);
        }
        EXPECT_EQ(asked, c.customFactor != 0 ? 1 : 0);
        // A band that holds every column starts at the left margin, or in
        // the middle when centred; its columns follow one another.
        if (sum <= W - c.right) {
            const int start = c.centered ? (W - sum) / 2 : c.left;
            int at = start;
            for (int col = 0; col < 3; ++col) {
                EXPECT_EQ(list->GetPrintColOffset(col), at) << col;
                at += list->GetPrintColWidth(col);
            }
            EXPECT_EQ(list->GetPrintColOffset(3), at);
            EXPECT_EQ(log.front(), "page 0");
            EXPECT_EQ(std::count(log.begin(), log.end(), std::string("page 1")), 0);
        }
        log.clear();
    }
    {
        SCOPED_TRACE("measured widths with column spacing fill the page between the margins");
        ps->SetUseFixedWidth(false);
        ps->SetColumnSpacing(30);
        ps->SetFitToPage(fpAlways);
        ps->SetLeftSize(150);
        ps->SetRightSize(50);
        ps->SetCentered(false);
        list->OnFitToPage = nullptr;
        list->Print();
        const int spacing = 30 + 20;
        int filled = 0;
        for (int col = 0; col < 3; ++col) {
            EXPECT_GT(list->GetPrintColWidth(col), 0);
            filled += list->GetPrintColWidth(col) + spacing;
            EXPECT_EQ(list->GetPrintColOffset(col + 1),
                      list->GetPrintColOffset(col) + list->GetPrintColWidth(col) + spacing);
        }
        EXPECT_NEAR(filled, pageWidth - 150 - 50, 3);
        EXPECT_EQ(list->GetPrintColOffset(0), 150);
    }
    {
        SCOPED_TRACE("OnPrintSetColumnWidth changes each column's width");
        ps->SetFitToPage(fpNever);
        FixSizes(400, 100);
        list->OnPrintSetColumnWidth = [](TObject*, int col, int& width) { width += col * 100; };
        list->Print();
        EXPECT_EQ(list->GetPrintColWidth(0), 400);
        EXPECT_EQ(list->GetPrintColWidth(1), 500);
        EXPECT_EQ(list->GetPrintColWidth(2), 600);
    }
}

// The page-text slots: the parts join their slot in the order time, date,
// page, title, in front of a left slot's text and behind the others'.
TEST_F(VelaPrint, PageTexts) {
    const TFormatSettings saved = FormatSettings;
    FormatSettings.DateSeparator = '/';
    FormatSettings.TimeSeparator = ':';
    const TDateTime now = 46000.5 + 5.0 / 24 / 60; // 9 December 2025, 12:05
    struct Case {
        const char* name;
        TPrintPosition time, date, page, title;
        std::array<const char*, 6> slots;
    };
    const Case cases[] = {
        {"all top left: title, page, date, time",
         ppTopLeft,
         ppTopLeft,
         ppTopLeft,
         ppTopLeft,
         {"Report Page 3 of 7 09/12/2025 12:05", "", "", "", "", ""}},
        {"all bottom right: time, date, page, title",
         ppBottomRight,
         ppBottomRight,
         ppBottomRight,
         ppBottomRight,
         {"", "", "", "", "12:05 09/12/2025 Page 3 of 7 Report", ""}},
        {"one a slot",
         ppTopRight,
         ppBottomLeft,
         ppTopCenter,
         ppBottomCenter,
         {"", "12:05", "Page 3 of 7", "09/12/2025", "", "Report"}},
        {"none", ppNone, ppNone, ppNone, ppNone, {"", "", "", "", "", ""}},
    };
    TPrintsettings ps;
    ps.SetTitleText("Report");
    ps.SetPagePrefix("Page");
    ps.SetPageSuffix("of 7");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ps.SetTime(c.time);
        ps.SetDate(c.date);
        ps.SetPageNr(c.page);
        ps.SetTitle(c.title);
        const std::array<AnsiString, 6> slots = vela_listview::PageTexts(ps, 3, now);
        for (size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(slots[i], AnsiString(c.slots[i])) << i;
        }
    }
    {
        SCOPED_TRACE("printed: headers and footers on each page, rows below the header");
        Fill(1, 30);
        FixSizes(600, 300);
        TPrintsettings* print = list->GetPrintSettings();
        print->SetTitle(ppTopLeft);
        print->SetTitleText("Report");
        print->SetPageNr(ppBottomCenter);
        print->SetHeaderSize(200);
        list->Print();
        ASSERT_GE(Document().Pages.size(), 2u);
        for (size_t p = 0; p < 2; ++p) {
            const RecordingPrinter::Page& page = Document().Pages[p];
            // The title at y = -HeaderSize, the rows below the header.
            const TRect title = InkWithin(page, TRect(0, 0, page.Width, ToPixels(200, kDpi) + 2));
            EXPECT_TRUE(title.IsEmpty()) << p;
            const TRect header =
                InkWithin(page, TRect(0, ToPixels(200, kDpi) - 1, page.Width, ToPixels(300, kDpi)));
            EXPECT_FALSE(header.IsEmpty()) << p;
            EXPECT_GE(header.Top, ToPixels(200, kDpi) - 1) << p;
            // The page number centred in the footer at the page's bottom.
            const TRect footer = InkWithin(
                page, TRect(0, page.Height - ToPixels(80, kDpi), page.Width, page.Height));
            ASSERT_FALSE(footer.IsEmpty()) << p;
            EXPECT_NEAR((footer.Left + footer.Right) / 2, page.Width / 2, 10) << p;
        }
        // The footers differ: " 1 " and " 2 ".
        const RecordingPrinter::Page& first = Document().Pages[0];
        const RecordingPrinter::Page& second = Document().Pages[1];
        bool differ = false;
        for (int y = first.Height - ToPixels(80, kDpi); y < first.Height && !differ; ++y) {
            for (int x = 0; x < first.Width && !differ; ++x) {
                differ = first.At(x, y) != second.At(x, y);
            }
        }
        EXPECT_TRUE(differ);
    }
    FormatSettings = saved;
}

// Cells on the page: alignments, an HTML cell, check boxes and borders land
// in their cells on the page's pixels.
TEST_F(VelaPrint, Cells) {
    AddColumn("Left", 100);
    AddColumn("Right", 100, taRightJustify);
    AddColumn("Centre", 100, taCenter);
    AddColumn("Html", 100);
    AddRow({"a", "b", "c", "<B>bold</B>"});
    AddRow({"a", "b", "c", "plain"});
    list->SetCheckboxes(true);
    list->GetItems()->GetItem(0)->SetChecked(true);
    FixSizes(400, 200);
    TPrintsettings* ps = list->GetPrintSettings();
    ps->SetLeftSize(100);
    list->Print();
    ASSERT_EQ(Document().Pages.size(), 1u);
    const RecordingPrinter::Page& page = Document().Pages[0];
    // Row 0 lies below the captions' row, whose height and an eighth and
    // two inner margins it takes; its text is near its top.
    const int top = ToPixels(200 + 200 / 8, kDpi);
    const int bottom = ToPixels(2 * (200 + 200 / 8), kDpi);
    const auto cell = [&](int col) {
        return TRect(ToPixels(100 + col * 400, kDpi), top, ToPixels(100 + (col + 1) * 400, kDpi),
                     bottom);
    };
    const TRect left = InkWithin(page, cell(0));
    ASSERT_FALSE(left.IsEmpty());
    EXPECT_LT(left.Right, (cell(0).Left + cell(0).Right) / 2);
    const TRect right = InkWithin(page, cell(1));
    ASSERT_FALSE(right.IsEmpty());
    EXPECT_GT(right.Left, (cell(1).Left + cell(1).Right) / 2);
    const TRect centre = InkWithin(page, cell(2));
    ASSERT_FALSE(centre.IsEmpty());
    EXPECT_NEAR((centre.Left + centre.Right) / 2, (cell(2).Left + cell(2).Right) / 2, 3);
    EXPECT_FALSE(InkWithin(page, cell(3)).IsEmpty());
    // The check box, 16 pixels of the screen wide (42 tenths of a
    // millimetre), at the caption cell's top-left; the text follows it.
    const int boxRight = ToPixels(100 + 42, kDpi);
    EXPECT_FALSE(InkWithin(page, TRect(cell(0).Left, top, boxRight - 1, bottom)).IsEmpty());
    const TRect caption = InkWithin(page, TRect(boxRight, top, cell(0).Right, bottom));
    ASSERT_FALSE(caption.IsEmpty());
    EXPECT_LT(caption.Left, boxRight + ToPixels(40, kDpi));
    // Nothing of the list lies left of the margin or right of the band.
    EXPECT_TRUE(InkWithin(page, TRect(0, 0, ToPixels(100, kDpi) - 1, page.Height)).IsEmpty());
    EXPECT_TRUE(
        InkWithin(page, TRect(ToPixels(1700, kDpi) + 1, 0, page.Width, page.Height)).IsEmpty());

    {
        SCOPED_TRACE("a rich-text cell prints its text inside its cell");
        Show(); // the rich edit lives in the list's window
        list->SetTextAtColRow(3, 1, "{\\rtf1\\ansi {\\b bold} text\\par}");
        list->Print();
        const RecordingPrinter::Page& rich = recorder->documents.back().Pages.at(0);
        const int rowTop = ToPixels(2 * (200 + 200 / 8), kDpi);
        const int rowBottom = ToPixels(3 * (200 + 200 / 8), kDpi);
        const TRect text =
            InkWithin(rich, TRect(ToPixels(1300, kDpi), rowTop, rich.Width, rich.Height), true);
        ASSERT_FALSE(text.IsEmpty());
        EXPECT_LT(text.Bottom, rowBottom);
        EXPECT_LT(text.Right, ToPixels(1700, kDpi));
        // The two words, not the raw rich text, whose braces and control
        // words would fill the cell's width.
        EXPECT_LT(text.Width(), ToPixels(400, kDpi) / 2);
    }
    {
        SCOPED_TRACE("single borders: a line at every offset and along every row's top");
        ps->SetBorders(pbSingle);
        list->Print();
        const RecordingPrinter::Page& bordered = recorder->documents.back().Pages.at(0);
        for (int col = 0; col <= 4; ++col) {
            const TRect line =
                InkWithin(bordered, TRect(ToPixels(100 + col * 400, kDpi) - 1, 0,
                                          ToPixels(100 + col * 400, kDpi) + 2, bordered.Height));
            ASSERT_FALSE(line.IsEmpty()) << col;
            EXPECT_LE(line.Top, 1) << col;
            EXPECT_GE(line.Bottom, bottom) << col;
        }
        // Between the columns' text, the row lines cross the band.
        const int x = ToPixels(100 + 400 - 10, kDpi);
        const TRect lines = InkWithin(bordered, TRect(x, 0, x + 1, bordered.Height));
        EXPECT_LE(lines.Top, 1);
        EXPECT_GE(lines.Bottom, bottom);
    }
    {
        SCOPED_TRACE("check boxes of rows lower than the box stay in their rows");
        // At 300 pixels per inch the boxes of measured 8-point rows (lower
        // than 16 screen pixels) show as one inked run each, the checked one
        // with its mark.
        recorder = std::make_shared<RecordingPrinter>(300);
        recorder->destinations = {"Office"};
        recorder->defaultDestination = "Office";
        scope.reset();
        scope = std::make_unique<PrinterScope>(recorder);
        SetPrinter(nullptr);
        ps->SetUseFixedHeight(false);
        ps->SetBorders(pbNoborder);
        list->Print();
        const RecordingPrinter::Page& small = recorder->documents.at(0).Pages.at(0);
        std::vector<int> runs; // the inked pixels of each run down the box strip
        bool inRun = false;
        for (int y = 0; y < small.Height; ++y) {
            int inked = 0;
            for (int x = ToPixels(100, 300); x < ToPixels(100 + 8, 300); ++x) {
                inked += (small.At(x, y) & 0xFFFFFF) != 0xFFFFFF ? 1 : 0;
            }
            if (inked > 0 && !inRun) {
                runs.push_back(0);
            }
            if (inked > 0) {
                runs.back() += inked;
            }
            inRun = inked > 0;
        }
        ASSERT_EQ(runs.size(), 2u);
        EXPECT_GT(runs[0], runs[1]);
        ps->SetUseFixedHeight(true);
    }
}

// A print that fails drops its document, gives the cursor back and raises;
// the printer is free for the next print.
TEST_F(VelaPrint, Failure) {
    Fill(1, 5);
    FixSizes(500, 900);
    Screen->SetCursor(crCross);
    list->OnPrintPage = [](TObject*, TCanvas*, int page, int, int) {
        if (page == 1) {
            throw Exception("out of paper");
        }
    };
    try {
        list->Print();
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, AnsiString("out of paper"));
    }
    ASSERT_EQ(recorder->documents.size(), 1u);
    EXPECT_TRUE(recorder->documents[0].Aborted);
    EXPECT_FALSE(recorder->documents[0].Finished);
    EXPECT_FALSE(Printer()->GetPrinting());
    EXPECT_EQ(Screen->GetCursor(), crCross);
    list->OnPrintPage = nullptr;
    list->Print();
    ASSERT_EQ(recorder->documents.size(), 2u);
    EXPECT_TRUE(recorder->documents[1].Finished);
    EXPECT_EQ(Screen->GetCursor(), crCross);
    Screen->SetCursor(crDefault);

    // A print while another document is printed raises and leaves that
    // document as it was.
    Printer()->BeginDoc();
    EXPECT_THROW(list->Print(), EPrinter);
    EXPECT_TRUE(Printer()->GetPrinting());
    Printer()->EndDoc();
    EXPECT_TRUE(recorder->documents.back().Finished);

    // A printer that cannot start raises and leaves no document open.
    recorder->refuse = "Office";
    try {
        list->Print();
        ADD_FAILURE() << "no exception";
    } catch (const EPrinter&) {
    }
    EXPECT_FALSE(Printer()->GetPrinting());
}

// On the program's PDF printer: the pages of the file as pdfinfo counts them.
TEST_F(VelaPrint, Pdf) {
    scope.reset();
    scope = std::make_unique<PrinterScope>(std::make_shared<ToolkitPrinters>());
    SetPrinter(nullptr);
    qvtest::TempFolder folder;
    const std::string path = folder.File("list.pdf");
    Fill(2, 2);
    FixSizes(1500, 900);
    TPrinter* printer = Printer();
    printer->SetPrinterIndex(printer->GetPrinters()->IndexOf(kPdfPrinterName));
    printer->SetFileName(path.c_str());
    list->GetPrintSettings()->SetJobName("Traces");
    list->Print();
    // Two bands of two pages: the captions and item 0, then item 1.
    EXPECT_EQ(Log(), "page 0 -1/0 0/0 page 1 1/0 page 2 -1/1 0/1 page 3 1/1");
    EXPECT_EQ(printer->GetPageNumber(), 4);
    std::string pages;
    if (FILE* pipe = popen(("pdfinfo '" + path + "' 2>/dev/null").c_str(), "r")) {
        char line[512];
        while (fgets(line, sizeof line, pipe) != nullptr) {
            const std::string s(line);
            if (s.rfind("Pages:", 0) == 0) {
                pages = s.substr(s.find_first_not_of(' ', 6));
                pages.erase(pages.find_last_not_of("\r\n") + 1);
            }
        }
        pclose(pipe);
    }
    EXPECT_EQ(pages, "4");
}
