// The grid printed on a recording printer at the screen's resolution (one
// printer pixel per grid pixel unless fitted): pages, fitting, repeated
// fixed lines, documents in parts, printing into a rectangle, the faults,
// and the cell painters on a bitmap.

#include "BasePack/ZuroRova/ZuroRova.h"
#include "ZuroRovaTestSupport.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/LayerTest.h"
#include "platform/gui/Printers.h"
#include "platform/gui/Services.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kGreen = RGB(0, 128, 0);
constexpr COLORREF kGridLine = RGB(192, 192, 192);

// A4 at 96 pixels per inch.
constexpr int kPageWidth = 793;
constexpr int kPageHeight = 1123;

class GridPrint : public ::testing::Test {
protected:
    void SetUp() override {
        LayerTest::Init();
        form_ = std::make_unique<TForm>(nullptr);
        grid_ = new TZuroRova(form_.get());
        grid_->SetParent(form_.get());
        // Columns of 100 and rows of 20 pixels, grid lines of 1 included.
        grid_->SetDefaultColWidth(100);
        grid_->SetDefaultRowHeight(20);
        grid_->SetFixedCols(0);
        grid_->SetFixedRows(0);
        grid_->SetSpreadsheetHeaders(false);
        Printer()->SetFileName("grid.pdf");
    }
    void TearDown() override {
        form_.reset();
        LayerTest::Reset();
    }

    void Size(int cols, int rows) {
        grid_->SetColCount(cols);
        grid_->SetRowCount(rows);
    }
    void Paint(int col, int row, TColor colour) { grid_->GetCells(col, row)->SetColor(colour); }
    const std::vector<RecordingPrinter::Document>& Documents() {
        return LayerTest::Printing().documents;
    }
    // The first ink below y on the page's column x, -1 when none.
    static int FirstInkDown(const RecordingPrinter::Page& page, int x, int y) {
        for (; y < page.Height; ++y) {
            if (page.At(x, y) != kWhite) {
                return y;
            }
        }
        return -1;
    }

    std::unique_ptr<TForm> form_;
    TZuroRova* grid_ = nullptr;
};

TEST_F(GridPrint, Pages) {
    // 100 rows of 20 pixels: 56 fit a page (1 + 56 * 20 <= 1123).
    Size(3, 100);
    Paint(1, 0, kRed);
    Paint(1, 55, kBlue);
    Paint(1, 56, kGreen);
    EXPECT_EQ(grid_->Print(), 2);
    ASSERT_EQ(Documents().size(), 1u);
    const RecordingPrinter::Document& doc = Documents()[0];
    EXPECT_TRUE(doc.Finished);
    ASSERT_EQ(doc.Pages.size(), 2u);
    struct Spot {
        const char* name;
        size_t page;
        int x, y;
        COLORREF colour;
    };
    const Spot spots[] = {
        {"row 0 below the top grid line", 0, 150, 5, kRed},
        {"the top grid line", 0, 150, 0, kGridLine},
        {"the row's bottom grid line", 0, 150, 20, kGridLine},
        {"the column's right grid line", 0, 100, 10, kGridLine},
        {"the next column is white", 0, 250, 5, kWhite},
        {"row 55 last on the first page", 0, 150, 1 + 55 * 20 + 5, kBlue},
        {"row 56 first on the second page", 1, 150, 5, kGreen},
        {"past the last column", 1, 350, 5, kWhite},
    };
    for (const Spot& s : spots) {
        EXPECT_EQ(doc.Pages[s.page].At(s.x, s.y), s.colour) << s.name;
    }
    // The second page holds rows 56 .. 99 and the grid's three columns.
    EXPECT_EQ(doc.Pages[1].Inked(), TRect(0, 0, 301, 1 + 44 * 20));

    // One page of the two: the document has that page alone.
    EXPECT_EQ(grid_->PrintPage(2), 1);
    ASSERT_EQ(Documents().size(), 2u);
    ASSERT_EQ(Documents()[1].Pages.size(), 1u);
    EXPECT_EQ(Documents()[1].Pages[0].At(150, 5), kGreen);

    // A header and a footer: the cells move below the header, the footer
    // sits on the page's bottom margin, and fewer rows fit.
    grid_->PrintHeader->GetLines()->Add("Head");
    grid_->PrintHeader->SetDistance(0.01);
    grid_->PrintFooter->GetLines()->Add("Foot");
    grid_->PrintMargins->SetBottom(0.05);
    grid_->PrintMargins->SetLeft(0.1);
    const int pages = grid_->PrintRange(0, 0, 2, 99);
    EXPECT_EQ(pages, 2);
    ASSERT_EQ(Documents().size(), 3u);
    const RecordingPrinter::Page& first = Documents()[2].Pages[0];
    const int left = 79; // 0.1 of 793, rounded
    EXPECT_EQ(first.Inked().Left, left) << "the left margin";
    const int cellsTop = FirstInkDown(first, left + 150, 0);
    const int headerInk = FirstInkDown(first, left + 2, 0);
    EXPECT_GT(headerInk, -1);
    EXPECT_LT(headerInk, cellsTop - 11) << "the header above the distance";
    EXPECT_EQ(first.At(left + 150, cellsTop + 5), kRed);
    // The footer's text ends on the bottom margin, 56 pixels from the edge.
    EXPECT_LE(first.Inked().Bottom, kPageHeight - 56);
    EXPECT_GT(first.Inked().Bottom, kPageHeight - 56 - 30);
    // Fewer rows fit: row 55 went to the second page.
    EXPECT_NE(FirstInkDown(Documents()[2].Pages[1], left + 150, 0), -1);
    bool blueOnSecond = false;
    for (int y = 0; y < kPageHeight && !blueOnSecond; ++y) {
        blueOnSecond = Documents()[2].Pages[1].At(left + 150, y) == kBlue;
    }
    EXPECT_TRUE(blueOnSecond);

    // Without grid lines each line's grid-line width comes off its size,
    // and no line is drawn.
    grid_->PrintHeader->GetLines()->Clear();
    grid_->PrintFooter->GetLines()->Clear();
    grid_->PrintMargins->SetBottom(0);
    grid_->PrintMargins->SetLeft(0);
    grid_->PrintOptions &= static_cast<uint16_t>(~TZuroRova::poPrintGridLines);
    EXPECT_EQ(grid_->PrintRange(1, 0, 1, 0), 1);
    EXPECT_EQ(Documents()[3].Pages[0].Inked(), TRect(0, 0, 99, 19));
}

TEST_F(GridPrint, FitToPages) {
    // 20 columns of 100 pixels are three pages wide; shrunk to one.
    Size(20, 3);
    Paint(19, 0, kRed);
    EXPECT_EQ(grid_->Print(), 3);
    grid_->PrintToFitOptions->ShrinkToPagesWide = 1;
    EXPECT_EQ(grid_->Print(), 1);
    ASSERT_EQ(Documents().size(), 2u);
    const TRect inked = Documents()[1].Pages[0].Inked();
    // The first fitting step of 0.99 from the page's width over the total:
    // the grid ends inside the page, and one step less would not fit.
    EXPECT_LE(inked.Right, kPageWidth);
    EXPECT_GT(inked.Right * 100, kPageWidth * 98);
    // The last column's red lies at its end.
    EXPECT_EQ(Documents()[1].Pages[0].At(inked.Right - 5, 3), kRed);

    // Expanded: a narrow grid grows to the page's width, its aspect kept.
    grid_->PrintToFitOptions->ShrinkToPagesWide = 0;
    grid_->PrintToFitOptions->ExpandToPagesWide = 1;
    Size(2, 3);
    Paint(1, 2, kBlue);
    EXPECT_EQ(grid_->Print(), 1);
    const RecordingPrinter::Page& grown = Documents()[2].Pages[0];
    EXPECT_GE(grown.Inked().Right, kPageWidth - 2);
    // 3 rows of 20 at about 793 / 201 the scale.
    EXPECT_NEAR(grown.Inked().Bottom, 61 * kPageWidth / 201, 3);
    EXPECT_EQ(grown.At(kPageWidth - 20, grown.Inked().Bottom - 20), kBlue);

    // Shrunk to one page tall: 4,000 rows, and the font stops at a pixel.
    grid_->PrintToFitOptions->ExpandToPagesWide = 0;
    grid_->PrintToFitOptions->ShrinkToPagesTall = 1;
    Size(2, 4000);
    grid_->GetCells(0, 0)->SetValue(Variant(WideString(u"text")));
    EXPECT_EQ(grid_->Print(), 1);
    EXPECT_LE(Documents()[3].Pages[0].Inked().Bottom, kPageHeight);
}

TEST_F(GridPrint, RepeatFixed) {
    // One fixed row and 100 data rows: every page begins with the fixed row.
    Size(2, 101);
    grid_->SetFixedRows(1);
    Paint(1, 0, kBlue);
    Paint(1, 1, kRed);
    grid_->PrintOptions |= TZuroRova::poRepeatFixedRows;
    const int pages = grid_->Print();
    EXPECT_EQ(pages, 2);
    ASSERT_EQ(Documents().size(), 1u);
    for (const RecordingPrinter::Page& page : Documents()[0].Pages) {
        EXPECT_EQ(page.At(150, 5), kBlue);
    }
    // Without repeating, the second page begins with a data row.
    grid_->PrintOptions &= static_cast<uint16_t>(~TZuroRova::poRepeatFixedRows);
    EXPECT_EQ(grid_->Print(), 2);
    EXPECT_NE(Documents()[1].Pages[1].At(150, 5), kBlue);

    // Fixed columns repeated at the left of every further column page.
    Size(16, 2);
    grid_->SetFixedRows(0);
    grid_->SetFixedCols(1);
    Paint(0, 0, kGreen);
    grid_->PrintOptions |= TZuroRova::poRepeatFixedCols;
    const int wide = grid_->Print();
    EXPECT_EQ(wide, 3);
    for (const RecordingPrinter::Page& page : Documents()[2].Pages) {
        EXPECT_EQ(page.At(50, 5), kGreen);
    }

    // A fixed row that leaves no room for the next row is not repeated;
    // every page still advances.
    Size(2, 4);
    grid_->SetFixedCols(0);
    grid_->SetFixedRows(1);
    grid_->SetRowHeights(0, 1000);
    grid_->SetRowHeights(1, 200);
    grid_->SetRowHeights(2, 200);
    grid_->SetRowHeights(3, 200);
    const int tall = grid_->Print();
    EXPECT_EQ(tall, 2);
    ASSERT_EQ(Documents().size(), 4u);
    ASSERT_EQ(Documents()[3].Pages.size(), 2u);
    EXPECT_NE(Documents()[3].Pages[1].At(150, 5), kBlue) << "the fixed row stays off";
}

TEST_F(GridPrint, BeginContinueEnd) {
    Size(2, 3);
    Paint(1, 0, kRed);
    const int bottom = grid_->BeginPrint();
    // Three rows of 20 below the top grid line.
    EXPECT_EQ(bottom, 61);
    EXPECT_TRUE(Printer()->GetPrinting());
    // The caller draws between the parts.
    Printer()->GetCanvas()->GetBrush()->SetColor(clBlue);
    Printer()->GetCanvas()->FillRect(TRect(300, bottom, 320, bottom + 20));
    const int second = grid_->ContinuePrint(bottom + 20, 0);
    EXPECT_EQ(second, bottom + 20 + 61);
    // A position on the page: half of it, plus the offset.
    EXPECT_EQ(grid_->EndPrint(0, 0.5L), 1);
    ASSERT_EQ(Documents().size(), 1u);
    const RecordingPrinter::Page& page = Documents()[0].Pages[0];
    EXPECT_EQ(page.At(150, 5), kRed) << "the first part";
    EXPECT_EQ(page.At(310, bottom + 10), kBlue) << "the caller's drawing";
    EXPECT_EQ(page.At(150, bottom + 20 + 5), kRed) << "the second part, 20 pixels lower";
    EXPECT_EQ(page.At(150, bottom + 15), kWhite) << "the gap";
    EXPECT_EQ(page.At(150, kPageHeight / 2 + 1 + 5), kRed) << "the third at half the page";

    // A part that passes the page's end goes on to the next page.
    Size(2, 40);
    grid_->BeginPrint();
    EXPECT_EQ(grid_->EndPrint(0, 0.9L), 2);
    EXPECT_EQ(Documents()[1].Pages.size(), 2u);
}

TEST_F(GridPrint, PrintAt) {
    Size(2, 3);
    Paint(1, 2, kRed);
    Printer()->BeginDoc();
    // An empty rectangle is the whole page; expanded, the grid fills the
    // page's width, the side that fills first.
    TRect whole(0, 0, 0, 0);
    EXPECT_TRUE(grid_->PrintAt(whole, false, true));
    EXPECT_GE(whole.Right, kPageWidth - 2);
    EXPECT_LE(whole.Right, kPageWidth);
    // Shrunk into a small rectangle further down, the grid ends inside it.
    Printer()->NewPage();
    TRect small(100, 500, 300, 600);
    EXPECT_TRUE(grid_->PrintAt(small, true, false));
    EXPECT_LE(small.Right, 300);
    EXPECT_LE(small.Bottom, 600);
    EXPECT_GE(small.Right, 299);
    Printer()->EndDoc();
    ASSERT_EQ(Documents().size(), 1u);
    const RecordingPrinter::Page& second = Documents()[0].Pages[1];
    const TRect inked = second.Inked();
    EXPECT_EQ(inked.Left, 100);
    EXPECT_EQ(inked.Top, 500);
    EXPECT_EQ(inked.Right, small.Right);
    EXPECT_EQ(second.At(small.Right - 10, small.Bottom - 3), kRed);
    // A bad range is false, and so is printing without a document's page.
    EXPECT_FALSE(grid_->PrintRangeAt(0, 0, 5, 0, small, true, false));
}

TEST_F(GridPrint, Faults) {
    Size(3, 3);
    struct Case {
        const char* name;
        std::function<int()> print;
        int result;
    };
    const Case cases[] = {
        {"a negative page", [&] { return grid_->PrintPage(-2); }, -1},
        {"a page past the last", [&] { return grid_->PrintPage(2); }, 0},
        {"page 0", [&] { return grid_->PrintPage(0); }, 0},
        {"a range past the grid", [&] { return grid_->PrintRange(0, 0, 3, 2); }, -1},
        {"a range turned round", [&] { return grid_->PrintRange(2, 0, 1, 2); }, -1},
        {"columns all of zero width",
         [&] {
             grid_->SetColWidths(1, 0);
             return grid_->PrintRange(1, 0, 1, 2);
         },
         0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.print(), c.result) << c.name;
        EXPECT_TRUE(Documents().empty()) << c.name << ": no document";
    }

    // A column wider than the page prints on a page of its own, cut at the
    // paper's edge; the next column starts the next page.
    grid_->SetColWidths(0, 2000);
    grid_->SetColWidths(1, 100);
    Paint(0, 0, kRed);
    Paint(2, 0, kBlue);
    EXPECT_EQ(grid_->Print(), 2);
    ASSERT_EQ(Documents().size(), 1u);
    EXPECT_EQ(Documents()[0].Pages[0].At(kPageWidth - 1, 5), kRed);
    EXPECT_EQ(Documents()[0].Pages[1].At(150, 5), kBlue);
    EXPECT_EQ(Documents()[0].Pages[1].At(50, 5), kWhite) << "column 1";

    // A page event that raises is swallowed; the events see every page.
    std::vector<int> begun;
    grid_->OnPrintPageBegin = [&](TObject*, int page) {
        begun.push_back(page);
        throw Exception("handler");
    };
    EXPECT_EQ(grid_->Print(), 2);
    EXPECT_EQ(begun, (std::vector<int>{1, 2}));

    // Continuing without a document is the printer's error.
    EXPECT_THROW(grid_->ContinuePrint(0, 0), EPrinter);

    // An editor that stays open prints nothing and begins no document; one
    // that closes is asked back once the printing is done.
    auto* host = new zrtest::RecordingHost(grid_);
    grid_->SetHost(host, true);
    host->editorOpen = true;
    host->editorRefuses = true;
    const size_t before = Documents().size();
    TRect rect(0, 0, 0, 0);
    EXPECT_EQ(grid_->Print(), -1);
    EXPECT_EQ(grid_->BeginPrint(), -1);
    EXPECT_FALSE(grid_->PrintAt(rect, false, false));
    EXPECT_EQ(Documents().size(), before);
    EXPECT_FALSE(Printer()->GetPrinting());
    host->editorRefuses = false;
    host->reopenRequests = 0;
    EXPECT_EQ(grid_->Print(), 2);
    EXPECT_EQ(host->reopenRequests, 1);
}

// The metafile played at its own size onto a bitmap: the pixels, row by
// row, comparable with a recorded page's.
std::vector<COLORREF> Played(TMetafile* metafile) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf32bit);
    bitmap.SetSize(metafile->GetWidth(), metafile->GetHeight());
    bitmap.GetCanvas()->GetBrush()->SetColor(clFuchsia);
    bitmap.GetCanvas()->FillRect(TRect(0, 0, bitmap.GetWidth(), bitmap.GetHeight()));
    bitmap.GetCanvas()->Draw(0, 0, metafile);
    std::vector<COLORREF> pixels;
    for (int y = 0; y < bitmap.GetHeight(); ++y) {
        const auto* row = static_cast<const unsigned char*>(bitmap.GetScanLine(y));
        for (int x = 0; x < bitmap.GetWidth(); ++x) {
            pixels.push_back(RGB(row[4 * x + 2], row[4 * x + 1], row[4 * x]));
        }
    }
    return pixels;
}

// How many pixels differ, and the first that does.
std::string Differences(const std::vector<COLORREF>& played, const RecordingPrinter::Page& page) {
    if (played.size() != page.Pixels.size()) {
        return "sizes differ";
    }
    size_t count = 0;
    size_t first = 0;
    for (size_t i = 0; i < played.size(); ++i) {
        if (played[i] != page.Pixels[i]) {
            first = count == 0 ? i : first;
            ++count;
        }
    }
    if (count == 0) {
        return "";
    }
    return std::to_string(count) + " pixels, first at (" +
           std::to_string(first % static_cast<size_t>(page.Width)) + ", " +
           std::to_string(first / static_cast<size_t>(page.Width)) + ")";
}

TEST_F(GridPrint, Preview) {
    // Two pages with text, colours, a header and a footer; the PDF printer
    // without a file name: a preview begins no document.
    Size(3, 100);
    Paint(1, 0, kRed);
    Paint(1, 55, kBlue);
    Paint(1, 56, kGreen);
    grid_->GetCells(0, 0)->SetValue(Variant(WideString(u"first")));
    grid_->GetCells(2, 70)->SetValue(Variant(WideString(u"second")));
    grid_->PrintHeader->GetLines()->Add("Head");
    grid_->PrintFooter->GetLines()->Add("Foot");
    grid_->PrintFooter->Alignment = taRightJustify;
    ASSERT_EQ(grid_->Print(), 2);
    ASSERT_EQ(Documents().size(), 1u);
    Printer()->SetFileName("");

    std::vector<int> begun;
    grid_->OnPrintPageBegin = [&](TObject*, int page) { begun.push_back(page); };
    TImage* image = new TImage(form_.get());
    image->SetParent(form_.get());
    image->SetAutoSize(true);
    image->SetAlign(alTop);
    image->SetWidth(400);
    for (int n = 1; n <= 2; ++n) {
        begun.clear();
        EXPECT_EQ(grid_->PrintPreview(image, n), 2) << "page " << n;
        auto* metafile = dynamic_cast<TMetafile*>(image->GetPicture()->GetGraphic());
        ASSERT_NE(metafile, nullptr) << "page " << n;
        // The printer's page: A4 at the recording printer's 96 per inch.
        EXPECT_EQ(metafile->GetWidth(), kPageWidth);
        EXPECT_EQ(metafile->GetHeight(), kPageHeight);
        EXPECT_EQ(metafile->GetMMWidth(), MulDiv(kPageWidth, 2540, 96));
        EXPECT_EQ(Differences(Played(metafile), Documents()[0].Pages[static_cast<size_t>(n - 1)]),
                  "")
            << "page " << n << " as printed";
        EXPECT_EQ(begun, (std::vector<int>{1, 2})) << "the events see the pages' numbers";
    }
    EXPECT_FALSE(image->GetAutoSize());
    EXPECT_TRUE(image->GetStretch());
    EXPECT_EQ(image->GetAlign(), alNone);
    EXPECT_EQ(image->GetHeight(), MulDiv(image->GetWidth(), kPageHeight, kPageWidth));
    EXPECT_EQ(Documents().size(), 1u) << "no document";
    EXPECT_FALSE(Printer()->GetPrinting());

    // Every page over one another: without a header, page 2's rows 56 to
    // 99 over page 1's first 44 rows, and page 1's rows below them.
    grid_->PrintHeader->GetLines()->Clear();
    grid_->PrintFooter->GetLines()->Clear();
    EXPECT_EQ(grid_->PrintPreview(image, -1), 2);
    std::vector<COLORREF> all = Played(dynamic_cast<TMetafile*>(image->GetPicture()->GetGraphic()));
    const auto at = [&](int x, int y) { return all[static_cast<size_t>(y * kPageWidth + x)]; };
    EXPECT_EQ(at(150, 5), kGreen) << "page 2's row 56 over page 1's row 0";
    EXPECT_EQ(at(150, 1 + 55 * 20 + 5), kBlue) << "page 1's row 55";
    EXPECT_EQ(at(150, 1 + 44 * 20 + 5), kWhite) << "page 1's row 44";

    // A page past the last is white; the pages are still counted.
    EXPECT_EQ(grid_->PrintPreview(image, 3), 2);
    all = Played(dynamic_cast<TMetafile*>(image->GetPicture()->GetGraphic()));
    EXPECT_EQ(std::count(all.begin(), all.end(), kWhite), static_cast<long>(all.size()));

    // Without an image the pages are only counted: a grid three pages wide.
    Size(20, 3);
    begun.clear();
    EXPECT_EQ(grid_->PrintPreview(nullptr, -1), 3);
    EXPECT_TRUE(begun.empty()) << "nothing drawn";
    EXPECT_EQ(Documents().size(), 1u);

    // A bad range answers -1 and leaves the picture; nothing to print is 0.
    image->GetPicture()->SetGraphic(nullptr);
    EXPECT_EQ(grid_->PrintPreviewRange(0, 0, 20, 2, image, 1), -1);
    EXPECT_EQ(grid_->PrintPreviewRange(2, 0, 1, 2, image, 1), -1);
    EXPECT_EQ(image->GetPicture()->GetGraphic(), nullptr);
    grid_->SetColWidths(4, 0);
    EXPECT_EQ(grid_->PrintPreviewRange(4, 0, 4, 2, image, 1), 0);
    EXPECT_EQ(grid_->PrintPreviewRange(5, 0, 5, 2, image, 1), 1);
    // An editor that stays open previews nothing and leaves the picture.
    auto* host = new zrtest::RecordingHost(grid_);
    grid_->SetHost(host, true);
    host->editorOpen = true;
    host->editorRefuses = true;
    TGraphic* before = image->GetPicture()->GetGraphic();
    EXPECT_EQ(grid_->PrintPreview(image, 1), -1);
    EXPECT_EQ(image->GetPicture()->GetGraphic(), before);
    host->editorRefuses = false;
    host->reopenRequests = 0;
    EXPECT_EQ(grid_->PrintPreview(nullptr, -1), 3);
    EXPECT_EQ(host->reopenRequests, 1) << "the editor asked back";

    // At another resolution the metafile keeps the page's size and records
    // at the printer's pixels: a cell of 100 grid pixels is 200 wide.
    LayerTest::Printing().dpi = 192;
    SetPrinter(nullptr);
    Size(3, 3);
    Paint(1, 1, kBlue);
    EXPECT_EQ(grid_->PrintPreview(image, 1), 1);
    auto* fine = dynamic_cast<TMetafile*>(image->GetPicture()->GetGraphic());
    ASSERT_NE(fine, nullptr);
    EXPECT_NEAR(fine->GetWidth(), kPageWidth, 1);
    EXPECT_NEAR(fine->GetHeight(), kPageHeight, 1);
    ENHMETAHEADER header{};
    ASSERT_GE(GetEnhMetaFileHeader(fine->GetHandle(), sizeof header, &header), 88u);
    const int width = Printer()->GetPageWidth();
    const int height = Printer()->GetPageHeight();
    EXPECT_EQ(header.szlDevice.cx, width);
    EXPECT_EQ(header.szlDevice.cy, height);
    // Played at the printer's pixels: row 0 (red) lies at 2 * 1 .. 2 * 21,
    // row 1 (blue) at 2 * 21 .. 2 * 41, column 1 at 2 * 101 .. 2 * 201.
    TBitmap big;
    big.SetPixelFormat(pf32bit);
    big.SetSize(width, height);
    TCanvas* c = big.GetCanvas();
    c->GetBrush()->SetColor(clFuchsia);
    c->FillRect(TRect(0, 0, width, height));
    fine->Draw(c, TRect(0, 0, width, height));
    EXPECT_EQ(c->GetPixel(2 * 150, 2 * 30), static_cast<TColor>(kBlue));
    EXPECT_EQ(c->GetPixel(2 * 150, 2 * 10), static_cast<TColor>(kRed));
    EXPECT_EQ(c->GetPixel(2 * 101 + 2, 2 * 10), static_cast<TColor>(kRed));
    EXPECT_EQ(c->GetPixel(2 * 101 - 3, 2 * 10), static_cast<TColor>(kWhite));
    EXPECT_EQ(c->GetPixel(2 * 350, 2 * 10), static_cast<TColor>(kWhite)) << "the page filled";
}

// The painters on a bitmap at twice the grid's size.
class GridPrintCells : public GridPrint {
protected:
    void SetUp() override {
        GridPrint::SetUp();
        bitmap_.SetPixelFormat(pf24bit);
        bitmap_.SetWidth(200);
        bitmap_.SetHeight(100);
        canvas_ = bitmap_.GetCanvas();
        canvas_->GetBrush()->SetColor(clWhite);
        canvas_->FillRect(TRect(0, 0, 200, 100));
    }
    COLORREF At(int x, int y) { return canvas_->GetPixel(x, y); }
    // The leftmost and rightmost columns holding ink, -1 for none.
    std::pair<int, int> InkedColumns(const TRect& r) {
        int first = -1;
        int last = -1;
        for (int x = r.Left; x < r.Right; ++x) {
            for (int y = r.Top; y < r.Bottom; ++y) {
                if (At(x, y) != kWhite) {
                    first = first < 0 ? x : first;
                    last = x;
                    break;
                }
            }
        }
        return {first, last};
    }

    TBitmap bitmap_;
    TCanvas* canvas_ = nullptr;
    long double two_ = 2;
    long double one_ = 1;
};

TEST_F(GridPrintCells, Painters) {
    Size(3, 3);
    TZuroRovaCell* cell = grid_->GetCells(1, 1);
    TFont font;
    font.Assign(&cell->CalcFont());

    // An inner border of 2, 0, 2, 0 at scale 2: two strips 4 pixels wide,
    // no corners, and the rectangle shrinks by them.
    cell->GetInnerBorder()->SetWidth(0);
    cell->GetInnerBorder()->SetWidthLeft(2);
    cell->GetInnerBorder()->SetWidthRight(2);
    cell->GetInnerBorder()->SetColor(clRed);
    TRect r(10, 10, 60, 30);
    grid_->PrintInnerBorder(canvas_, r, cell, two_, two_);
    EXPECT_EQ(r, TRect(14, 10, 56, 30));
    EXPECT_EQ(At(10, 10), kRed);
    EXPECT_EQ(At(13, 29), kRed);
    EXPECT_EQ(At(14, 15), kWhite);
    EXPECT_EQ(At(56, 15), kRed);
    EXPECT_EQ(At(30, 10), kWhite) << "no top strip";
    // Without its colour option the border prints black.
    grid_->PrintOptions &= static_cast<uint16_t>(~TZuroRova::poUseInnerBorderColors);
    r = TRect(10, 40, 60, 60);
    grid_->PrintInnerBorder(canvas_, r, cell, two_, two_);
    EXPECT_EQ(At(10, 45), kBlack);
    cell->GetInnerBorder()->SetWidth(0);

    // With every colour option off, a coloured cell with red text prints
    // black text on white.
    canvas_->FillRect(TRect(0, 0, 200, 100));
    grid_->PrintOptions = TZuroRova::poPrintGridLines;
    cell->SetValue(Variant(WideString(u"WWW")));
    cell->SetColor(clYellow);
    font.SetColor(clRed);
    grid_->PrintText(canvas_, TRect(0, 0, 100, 40), cell, one_, one_, one_, one_, clYellow, &font);
    int black = 0;
    int other = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 100; ++x) {
            const COLORREF c = At(x, y);
            black += c == kBlack ? 1 : 0;
            other += c != kBlack && c != kWhite && (GetRValue(c) != GetGValue(c)) ? 1 : 0;
        }
    }
    EXPECT_GT(black, 10);
    EXPECT_EQ(other, 0) << "no yellow, no red";

    // A right-aligned text wider than its cell prints from the left.
    grid_->PrintOptions = 0x0FF4;
    canvas_->FillRect(TRect(0, 0, 200, 100));
    cell->SetValue(Variant(WideString(u"WWWWWWWWWWWWWWWWWWWW")));
    cell->SetTextAlignment(taRightJustify);
    cell->SetWordWrap(false);
    grid_->PrintText(canvas_, TRect(0, 0, 60, 20), cell, one_, one_, one_, one_, clWhite, &font);
    EXPECT_LE(InkedColumns(TRect(0, 0, 60, 20)).first, 4) << "begins at the left margin";
    cell->SetValue(Variant(WideString(u"W")));
    canvas_->FillRect(TRect(0, 0, 200, 100));
    grid_->PrintText(canvas_, TRect(0, 0, 60, 20), cell, one_, one_, one_, one_, clWhite, &font);
    EXPECT_GT(InkedColumns(TRect(0, 0, 60, 20)).first, 30) << "a fitting text is right-aligned";

    // A centred check box leaves the text the whole cell, behind the box.
    canvas_->FillRect(TRect(0, 0, 200, 100));
    cell->SetTextAlignment(taLeftJustify);
    cell->SetValue(Variant(WideString(u"WWWWWW")));
    grid_->PrintCheckBox(canvas_, TRect(0, 0, 120, 20), true, taCenter, one_, one_, one_, one_,
                         cell, clWhite, &font);
    EXPECT_LE(InkedColumns(TRect(0, 0, 40, 20)).first, 4) << "the text from the cell's left";
    // A left box pushes the text right of it.
    canvas_->FillRect(TRect(0, 0, 200, 100));
    grid_->PrintCheckBox(canvas_, TRect(0, 0, 120, 20), false, taLeftJustify, one_, one_, one_,
                         one_, cell, clWhite, &font);
    const auto boxed = InkedColumns(TRect(0, 0, 120, 20));
    EXPECT_EQ(boxed.first, 0) << "the box at the left";

    // A heading cell with its own text prints the text, not the letters.
    grid_->PrintOptions = TZuroRova::poPrintGridLines;
    grid_->SetSpreadsheetHeaders(true);
    grid_->GetCells(1, 0)->SetValue(Variant(WideString(u"own")));
    EXPECT_EQ(grid_->GetCells(1, 0)->GetPlainText(), WideString(u"own"));
    canvas_->FillRect(TRect(0, 0, 200, 100));
    grid_->PrintSpreadsheetHeading(canvas_, TRect(0, 0, 60, 20), 2, 0, &font, one_, one_);
    const auto letters = InkedColumns(TRect(0, 0, 60, 20));
    EXPECT_GT(letters.first, 20) << "the letter B centred";
    EXPECT_LT(letters.second, 40);
    grid_->SetFixedRows(1);
    grid_->PrintOptions |= TZuroRova::poPrintSpreadsheetHeaders;
    EXPECT_EQ(grid_->PrintRange(1, 0, 1, 0), 1);
    const RecordingPrinter::Page& page = Documents().back().Pages[0];
    // "own" from the left margin, not a centred letter.
    EXPECT_LT(page.Inked().Left, 10);

    // ScalePrintFont never goes below a pixel.
    TZuroRova::ScalePrintFont(canvas_, &font, true, 0.0001L, 1);
    EXPECT_EQ(canvas_->GetFont()->GetHeight(), -1);
    EXPECT_EQ(canvas_->GetFont()->GetColor(), clBlack);
}

} // namespace
