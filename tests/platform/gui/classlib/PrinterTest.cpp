// The printer: documents and their pages, the printer's context and its
// device capabilities, choosing a printer, the errors, and PDF files.

#include "platform/gui/Printers.h"
#include "platform/gui/Services.h"
#include "platform/rtl/ServiceScope.h"

#include "tests/support/CommonTest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using PrinterScope = ServiceScope<PrinterService, SetPrinterService>;

std::string Describe(const TRect& r) {
    return std::to_string(r.Left) + "," + std::to_string(r.Top) + "," + std::to_string(r.Right) +
           "," + std::to_string(r.Bottom);
}

// A fresh program printer on a recording service while it lives, and the
// old service and a fresh printer after.
class RecordedPrinting {
public:
    explicit RecordedPrinting(int dpi = 96)
        : recorder_(std::make_shared<RecordingPrinter>(dpi)), scope_(recorder_) {
        SetPrinter(nullptr);
    }
    ~RecordedPrinting() { SetPrinter(nullptr); }
    RecordedPrinting(const RecordedPrinting&) = delete;
    RecordedPrinting& operator=(const RecordedPrinting&) = delete;

    RecordingPrinter& Recorder() { return *recorder_; }

private:
    std::shared_ptr<RecordingPrinter> recorder_;
    PrinterScope scope_;
};

// What pdfinfo says about a file: its "Pages:", "Page size:" and "Title:"
// values, "" when it cannot read the file.
struct PdfFacts {
    std::string pages;
    std::string pageSize;
    std::string title;
};

PdfFacts PdfInfo(const std::string& path) {
    PdfFacts facts;
    const std::string command = "pdfinfo '" + path + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return facts;
    }
    char line[512];
    while (fgets(line, sizeof line, pipe) != nullptr) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) {
            s.pop_back();
        }
        const auto value = [&](const char* key) {
            const std::string k(key);
            if (s.rfind(k, 0) != 0) {
                return std::string();
            }
            const size_t start = s.find_first_not_of(' ', k.size());
            return start == std::string::npos ? std::string() : s.substr(start);
        };
        if (s.rfind("Pages:", 0) == 0) {
            facts.pages = value("Pages:");
        } else if (s.rfind("Page size:", 0) == 0) {
            facts.pageSize = value("Page size:");
        } else if (s.rfind("Title:", 0) == 0) {
            facts.title = value("Title:");
        }
    }
    pclose(pipe);
    return facts;
}

// A page of a PDF file as pdftoppm renders it at `dpi`: its size and its
// pixels (red, green, blue bytes row by row); empty when it cannot.
struct RenderedPage {
    int width = 0;
    int height = 0;
    std::string rgb;

    // The pixel's colour, or CLR_INVALID outside the page.
    COLORREF At(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) {
            return CLR_INVALID;
        }
        const size_t i = (static_cast<size_t>(y) * width + x) * 3;
        return RGB(static_cast<uint8_t>(rgb[i]), static_cast<uint8_t>(rgb[i + 1]),
                   static_cast<uint8_t>(rgb[i + 2]));
    }
};

// Within 2 in each channel: the renderer's colour conversion may move a
// channel by one.
::testing::AssertionResult Near(COLORREF actual, COLORREF expected) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int a = static_cast<int>((actual >> shift) & 0xFF);
        const int e = static_cast<int>((expected >> shift) & 0xFF);
        if (actual == CLR_INVALID || a - e > 2 || e - a > 2) {
            char text[64];
            std::snprintf(text, sizeof text, "0x%06X, not near 0x%06X",
                          static_cast<unsigned>(actual), static_cast<unsigned>(expected));
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

RenderedPage RenderPdfPage(const std::string& path, int page, int dpi) {
    RenderedPage rendered;
    const std::string command = "pdftoppm -r " + std::to_string(dpi) + " -f " +
                                std::to_string(page) + " -l " + std::to_string(page) + " '" + path +
                                "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return rendered;
    }
    std::string bytes;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        bytes.append(buffer, n);
    }
    pclose(pipe);
    int maxValue = 0;
    int consumed = 0;
    if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &rendered.width, &rendered.height, &maxValue,
                    &consumed) != 3 ||
        maxValue != 255) {
        return RenderedPage();
    }
    rendered.rgb = bytes.substr(static_cast<size_t>(consumed) + 1);
    if (rendered.rgb.size() != static_cast<size_t>(rendered.width) * rendered.height * 3) {
        return RenderedPage();
    }
    return rendered;
}

} // namespace

TEST(Printer, Documents) {
    RecordedPrinting recorded;
    RecordingPrinter& recorder = recorded.Recorder();
    recorder.destinations = {"Office", "Lab"};
    recorder.defaultDestination = "Lab";
    TPrinter* printer = Printer();
    ASSERT_EQ(printer->GetPrinters()->Count(), 3);
    EXPECT_EQ(printer->GetPrinters()->Strings[0], AnsiString("PDF"));
    EXPECT_EQ(printer->GetPrinterIndex(), 2);
    EXPECT_FALSE(printer->GetPrinting());
    EXPECT_EQ(printer->GetPageNumber(), 0);

    printer->Title = "Trace report";
    printer->SetCopies(2);
    printer->BeginDoc();
    EXPECT_TRUE(printer->GetPrinting());
    EXPECT_FALSE(printer->GetAborted());
    EXPECT_EQ(printer->GetPageNumber(), 1);
    TCanvas* canvas = printer->GetCanvas();
    EXPECT_EQ(canvas->GetHandle(), printer->GetHandle());
    canvas->GetBrush()->SetColor(clRed);
    canvas->FillRect(TRect(10, 10, 50, 30));
    printer->NewPage();
    EXPECT_EQ(printer->GetPageNumber(), 2);
    // The canvas draws on the new page with the objects it had.
    canvas->FillRect(TRect(700, 1000, 720, 1010));
    canvas->GetBrush()->SetColor(clBlue);
    canvas->FillRect(TRect(0, 0, 5, 5));
    printer->NewPage();
    EXPECT_EQ(printer->GetPageNumber(), 3);
    printer->EndDoc();
    EXPECT_FALSE(printer->GetPrinting());
    EXPECT_FALSE(printer->GetAborted());
    EXPECT_EQ(printer->GetPageNumber(), 3) << "after EndDoc, the page count";

    ASSERT_EQ(recorder.documents.size(), 1u);
    const RecordingPrinter::Document& doc = recorder.documents[0];
    EXPECT_EQ(doc.Job.Printer, AnsiString("Lab"));
    EXPECT_EQ(doc.Job.Title, AnsiString("Trace report"));
    EXPECT_EQ(doc.Job.Copies, 2);
    EXPECT_FALSE(doc.Job.Landscape);
    EXPECT_TRUE(doc.Finished);
    EXPECT_FALSE(doc.Aborted);
    ASSERT_EQ(doc.Pages.size(), 3u);
    // A4 at 96 pixels per inch.
    for (const RecordingPrinter::Page& page : doc.Pages) {
        EXPECT_EQ(page.Width, 793);
        EXPECT_EQ(page.Height, 1123);
    }
    struct Expected {
        const char* name;
        size_t page;
        TRect inked;
        int x, y;
        COLORREF color;
    };
    const Expected pages[] = {
        {"first page: the red box only", 0, TRect(10, 10, 50, 30), 10, 29, clRed},
        {"second page: nothing of the first", 1, TRect(0, 0, 720, 1010), 710, 1005, clRed},
        {"second page's blue corner", 1, TRect(0, 0, 720, 1010), 0, 0, clBlue},
        {"third page: white", 2, TRect(0, 0, 0, 0), 10, 10, clWhite},
    };
    for (const Expected& e : pages) {
        const RecordingPrinter::Page& page = doc.Pages[e.page];
        EXPECT_EQ(page.Inked(), e.inked) << e.name << ": " << Describe(page.Inked());
        EXPECT_EQ(page.At(e.x, e.y), e.color) << e.name;
    }
    EXPECT_EQ(doc.Pages[1].At(30, 20), clWhite) << "the first page's drawing was cleared";

    // An aborted document prints nothing and says so until the next one.
    printer->BeginDoc();
    canvas->FillRect(TRect(0, 0, 10, 10));
    printer->NewPage();
    printer->Abort();
    EXPECT_TRUE(printer->GetAborted());
    EXPECT_FALSE(printer->GetPrinting());
    ASSERT_EQ(recorder.documents.size(), 2u);
    EXPECT_TRUE(recorder.documents[1].Aborted);
    EXPECT_FALSE(recorder.documents[1].Finished);
    printer->BeginDoc();
    EXPECT_FALSE(printer->GetAborted());
    EXPECT_EQ(printer->GetPageNumber(), 1);
    printer->EndDoc();
    EXPECT_EQ(printer->GetPageNumber(), 1);
    ASSERT_EQ(recorder.documents.size(), 3u);
    EXPECT_EQ(recorder.documents[2].Pages.size(), 1u);
}

TEST(Printer, ErrorsKeepTheDocumentsState) {
    RecordedPrinting recorded;
    RecordingPrinter& recorder = recorded.Recorder();
    recorder.destinations = {"Office", "Broken"};
    recorder.refuse = "Broken";
    struct Case {
        const char* name;
        bool printing; // a document is begun first
        std::function<void(TPrinter*)> setup;
        std::function<void(TPrinter*)> action;
        const char* message;
    };
    const auto none = [](TPrinter*) {};
    const Case cases[] = {
        {"new page outside a document", false, none, [](TPrinter* p) { p->NewPage(); },
         "Printer is not currently printing"},
        {"end outside a document", false, none, [](TPrinter* p) { p->EndDoc(); },
         "Printer is not currently printing"},
        {"abort outside a document", false, none, [](TPrinter* p) { p->Abort(); },
         "Printer is not currently printing"},
        {"a second document", true, none, [](TPrinter* p) { p->BeginDoc(); },
         "Printing in progress"},
        {"another printer while printing", true, none, [](TPrinter* p) { p->SetPrinterIndex(0); },
         "Printing in progress"},
        {"orientation while printing", true, none,
         [](TPrinter* p) { p->SetOrientation(poLandscape); }, "Printing in progress"},
        {"copies while printing", true, none, [](TPrinter* p) { p->SetCopies(3); },
         "Printing in progress"},
        {"PDF without a file name", false, [](TPrinter* p) { p->SetPrinterIndex(0); },
         [](TPrinter* p) { p->BeginDoc(); }, "The PDF printer needs a file name to print to"},
        {"index past the list", false, none, [](TPrinter* p) { p->SetPrinterIndex(3); },
         "Printer index out of range"},
        {"index below -1", false, none, [](TPrinter* p) { p->SetPrinterIndex(-2); },
         "Printer index out of range"},
        {"a destination that refuses", false, [](TPrinter* p) { p->SetPrinterIndex(2); },
         [](TPrinter* p) { p->BeginDoc(); }, "Printer selected is not valid"},
    };
    for (const Case& c : cases) {
        SetPrinter(nullptr);
        TPrinter* printer = Printer();
        printer->SetPrinterIndex(1);
        c.setup(printer);
        if (c.printing) {
            printer->BeginDoc();
        }
        std::string message = "(none)";
        try {
            c.action(printer);
        } catch (const EPrinter& e) {
            message = e.Message.c_str();
        }
        EXPECT_EQ(message, c.message) << c.name;
        EXPECT_EQ(printer->GetPrinting(), c.printing) << c.name;
        if (c.printing) {
            printer->EndDoc();
            EXPECT_EQ(printer->GetPageNumber(), 1) << c.name;
        }
    }
}

TEST(Printer, ChoosingAPrinter) {
    RecordedPrinting recorded;
    RecordingPrinter& recorder = recorded.Recorder();
    struct Case {
        const char* name;
        std::vector<AnsiString> destinations;
        AnsiString standard;
        int index;
    };
    const Case cases[] = {
        {"no destinations: PDF", {}, "", 0},
        {"no default: PDF", {"Office", "Lab"}, "", 0},
        {"the default", {"Office", "Lab"}, "Office", 1},
        {"a default that is not listed: PDF", {"Office"}, "Gone", 0},
        {"a destination named PDF is not listed twice", {"PDF", "Lab"}, "Lab", 1},
    };
    for (const Case& c : cases) {
        recorder.destinations = c.destinations;
        recorder.defaultDestination = c.standard;
        SetPrinter(nullptr);
        TPrinter* printer = Printer();
        EXPECT_EQ(printer->GetPrinterIndex(), c.index) << c.name;
        TStrings* names = printer->GetPrinters();
        EXPECT_EQ(names->Strings[0], AnsiString("PDF")) << c.name;
        EXPECT_EQ(names->Count(),
                  static_cast<int>(c.destinations.size()) + 1 -
                      (c.destinations.empty() || c.destinations[0] != "PDF" ? 0 : 1))
            << c.name;
    }

    // A choice survives a refresh while its printer is still there; -1
    // goes back to the default.
    recorder.destinations = {"Office", "Lab"};
    recorder.defaultDestination = "Office";
    SetPrinter(nullptr);
    TPrinter* printer = Printer();
    printer->SetPrinterIndex(2);
    recorder.destinations = {"Plotter", "Office", "Lab"};
    printer->Refresh();
    EXPECT_EQ(printer->GetPrinterIndex(), 3);
    EXPECT_EQ(printer->GetPrinters()->Strings[3], AnsiString("Lab"));
    printer->SetPrinterIndex(-1);
    EXPECT_EQ(printer->GetPrinterIndex(), 2);
    printer->SetFileName("out.pdf");
    printer->SetPrinterIndex(0);
    printer->BeginDoc();
    printer->EndDoc();
    ASSERT_EQ(recorder.documents.size(), 1u);
    EXPECT_EQ(recorder.documents[0].Job.Printer, AnsiString("PDF"));
    EXPECT_EQ(recorder.documents[0].Job.FileName, AnsiString("out.pdf"));
}

TEST(Printer, DeviceCapsAreThePagesInDevicePixels) {
    RecordedPrinting recorded;
    RecordingPrinter& recorder = recorded.Recorder();
    struct Case {
        const char* name;
        int dpi;
        TPrinterOrientation orientation;
        int width, height;
    };
    const Case cases[] = {
        {"96 pixels per inch, portrait", 96, poPortrait, 793, 1123},
        {"300 pixels per inch, landscape", 300, poLandscape, 3508, 2479},
    };
    recorder.destinations = {"Office"};
    recorder.defaultDestination = "Office";
    for (const Case& c : cases) {
        recorder.dpi = c.dpi;
        SetPrinter(nullptr);
        TPrinter* printer = Printer();
        printer->SetOrientation(c.orientation);
        for (const bool printing : {false, true}) {
            const std::string name = std::string(c.name) + (printing ? ", printing" : "");
            if (printing) {
                printer->BeginDoc();
            }
            HDC dc = printer->GetHandle();
            EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER) << name;
            EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), c.dpi) << name;
            EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), c.dpi) << name;
            EXPECT_EQ(GetDeviceCaps(dc, HORZRES), c.width) << name;
            EXPECT_EQ(GetDeviceCaps(dc, VERTRES), c.height) << name;
            EXPECT_EQ(printer->GetPageWidth(), c.width) << name;
            EXPECT_EQ(printer->GetPageHeight(), c.height) << name;
            EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), c.width) << name;
            EXPECT_EQ(GetDeviceCaps(dc, PHYSICALHEIGHT), c.height) << name;
            EXPECT_EQ(GetDeviceCaps(dc, PHYSICALOFFSETX), 0) << name;
            EXPECT_EQ(GetDeviceCaps(dc, PHYSICALOFFSETY), 0) << name;
            const bool landscape = c.orientation == poLandscape;
            EXPECT_EQ(GetDeviceCaps(dc, HORZSIZE), landscape ? 297 : 210) << name;
            EXPECT_EQ(GetDeviceCaps(dc, VERTSIZE), landscape ? 210 : 297) << name;
            // The canvas's font keeps its size in points at the printer's
            // resolution, also when set before the canvas has its context.
            printer->GetCanvas()->GetFont()->SetSize(12);
            const int textHeight = printer->GetCanvas()->TextHeight("Hg");
            EXPECT_EQ(printer->GetCanvas()->GetFont()->GetHeight(), -MulDiv(12, c.dpi, 72)) << name;
            EXPECT_GE(textHeight, c.dpi / 6) << name;
            EXPECT_LE(textHeight, c.dpi / 3) << name;
            // A printer's context keeps its page.
            HBITMAP other = CreateBitmap(4, 4, 1, 24, nullptr);
            EXPECT_EQ(SelectObject(dc, other), nullptr) << name;
            DeleteObject(other);
        }
        printer->EndDoc();
        ASSERT_FALSE(recorder.documents.empty());
        const RecordingPrinter::Document& doc = recorder.documents.back();
        EXPECT_EQ(doc.Job.Landscape, c.orientation == poLandscape) << c.name;
        ASSERT_EQ(doc.Pages.size(), 1u) << c.name;
        EXPECT_EQ(doc.Pages[0].Width, c.width) << c.name;
        EXPECT_EQ(doc.Pages[0].Height, c.height) << c.name;
    }
}

TEST(Printer, PdfPagesAreWrittenToTheFile) {
    const PrinterScope scope(std::make_shared<ToolkitPrinters>());
    SetPrinter(nullptr);
    const qvtest::TempFolder folder;
    TPrinter* printer = Printer();
    printer->SetPrinterIndex(printer->GetPrinters()->IndexOf("PDF"));
    EXPECT_EQ(printer->GetPageWidth(), 4958);
    EXPECT_EQ(printer->GetPageHeight(), 7017);
    EXPECT_EQ(GetDeviceCaps(printer->GetHandle(), LOGPIXELSY), 600);

    struct Case {
        const char* name;
        TPrinterOrientation orientation;
        int pages;
        const char* size;
    };
    const Case cases[] = {
        {"three pages upright", poPortrait, 3, "595 x 842 pts (A4)"},
        {"one page on its side", poLandscape, 1, "842 x 595 pts (A4)"},
    };
    for (const Case& c : cases) {
        const std::string path = folder.File(std::string(c.name) + ".pdf");
        printer->SetOrientation(c.orientation);
        printer->SetFileName(path.c_str());
        printer->Title = c.name;
        printer->BeginDoc();
        for (int page = 1; page <= c.pages; ++page) {
            if (page > 1) {
                printer->NewPage();
            }
            printer->GetCanvas()->GetBrush()->SetColor(clNavy);
            printer->GetCanvas()->FillRect(TRect(600, 400, 600 + 300 * page, 900));
        }
        printer->EndDoc();
        EXPECT_EQ(printer->GetPageNumber(), c.pages) << c.name;
        const PdfFacts facts = PdfInfo(path);
        EXPECT_EQ(facts.pages, std::to_string(c.pages)) << c.name;
        EXPECT_EQ(facts.pageSize, c.size) << c.name;
        EXPECT_EQ(facts.title, c.name);
        // The last page, at a tenth of the printer's resolution: its box
        // whole where it was drawn, white around it.
        const RenderedPage last = RenderPdfPage(path, c.pages, 60);
        const int right = (600 + 300 * c.pages) / 10;
        EXPECT_EQ(last.width, c.orientation == poLandscape ? 702 : 496) << c.name;
        int holes = 0;
        for (int y = 41; y < 89; ++y) {
            for (int x = 61; x < right - 1; ++x) {
                holes += Near(last.At(x, y), clNavy) ? 0 : 1;
            }
        }
        EXPECT_EQ(holes, 0) << c.name;
        EXPECT_TRUE(Near(last.At(right + 1, 60), clWhite)) << c.name;
        EXPECT_TRUE(Near(last.At(58, 60), clWhite)) << c.name;
        EXPECT_TRUE(Near(last.At(75, 38), clWhite)) << c.name;
        EXPECT_TRUE(Near(last.At(75, 92), clWhite)) << c.name;
    }

    // An aborted document leaves no file; a file that cannot be made is
    // named in the error.
    const std::string dropped = folder.File("dropped.pdf");
    printer->SetOrientation(poPortrait);
    printer->SetFileName(dropped.c_str());
    printer->BeginDoc();
    printer->NewPage();
    printer->Abort();
    EXPECT_FALSE(std::filesystem::exists(dropped));
    const std::string unwritable = folder.File("missing/folder.pdf");
    printer->SetFileName(unwritable.c_str());
    std::string message;
    try {
        printer->BeginDoc();
    } catch (const EPrinter& e) {
        message = e.Message.c_str();
    }
    EXPECT_EQ(message, "Cannot create file " + unwritable);
    EXPECT_FALSE(printer->GetPrinting());

    // A file of the document's name stays as it was until the document
    // ends, and after an aborted one; the folder keeps no other file.
    const std::string kept = folder.File("kept.pdf");
    {
        FILE* f = std::fopen(kept.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("earlier", f);
        std::fclose(f);
    }
    const auto contents = [&]() {
        std::string text;
        if (FILE* f = std::fopen(kept.c_str(), "rb")) {
            char buffer[64];
            const size_t n = std::fread(buffer, 1, sizeof buffer, f);
            text.assign(buffer, n);
            std::fclose(f);
        }
        return text;
    };
    const auto entries = [&]() {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
            count += entry.is_regular_file() ? 1 : 0;
        }
        return count;
    };
    const int before = entries();
    printer->SetFileName(kept.c_str());
    printer->BeginDoc();
    printer->Abort();
    EXPECT_EQ(contents(), "earlier") << "aborted";
    EXPECT_EQ(entries(), before) << "aborted";
    printer->BeginDoc();
    printer->NewPage();
    EXPECT_EQ(contents(), "earlier") << "while printing";
    printer->EndDoc();
    EXPECT_EQ(contents().substr(0, 5), "%PDF-") << "ended";
    EXPECT_EQ(PdfInfo(kept).pages, "2");
    EXPECT_EQ(entries(), before) << "ended";
    SetPrinter(nullptr);
}

// What the canvas draws lands on the PDF page where it was drawn: lines,
// fills, text and a bitmap, read back at 96 pixels per inch (a 600-pixel
// step on the printer is 96 pixels on the rendering).
TEST(Printer, Canvas) {
    const PrinterScope scope(std::make_shared<ToolkitPrinters>());
    SetPrinter(nullptr);
    const qvtest::TempFolder folder;
    const std::string path = folder.File("canvas.pdf");
    TPrinter* printer = Printer();
    printer->SetPrinterIndex(printer->GetPrinters()->IndexOf("PDF"));
    printer->SetFileName(path.c_str());
    printer->BeginDoc();
    TCanvas* canvas = printer->GetCanvas();
    // A green line 60 printer pixels thick from (600, 600) to (3000, 600).
    canvas->GetPen()->SetColor(clGreen);
    canvas->GetPen()->SetWidth(60);
    canvas->MoveTo(600, 600);
    canvas->LineTo(3000, 600);
    // A red box from (600, 1200) to (1800, 1800).
    canvas->GetBrush()->SetColor(clRed);
    canvas->FillRect(TRect(600, 1200, 1800, 1800));
    // Black text in a 40-point font at (600, 2400).
    canvas->GetBrush()->SetStyle(bsClear);
    canvas->GetFont()->SetColor(clBlack);
    canvas->GetFont()->SetSize(40);
    canvas->TextOut(600, 2400, "WWWW");
    const TSize text = canvas->TextExtent("WWWW");
    // A blue 4 x 4 bitmap stretched over (2400, 1200) to (3000, 1800).
    TBitmap bitmap;
    bitmap.SetWidth(4);
    bitmap.SetHeight(4);
    bitmap.GetCanvas()->GetBrush()->SetColor(clBlue);
    bitmap.GetCanvas()->FillRect(TRect(0, 0, 4, 4));
    canvas->StretchDraw(TRect(2400, 1200, 3000, 1800), &bitmap);
    printer->EndDoc();

    const RenderedPage page = RenderPdfPage(path, 1, 96);
    ASSERT_EQ(page.width, 794);
    struct Spot {
        const char* name;
        int x, y;
        COLORREF color;
    };
    const Spot spots[] = {
        {"the line", 300, 96, clGreen},
        {"above the line", 300, 88, clWhite},
        {"past the line's end", 490, 96, clWhite},
        {"the box", 200, 240, clRed},
        {"right of the box", 300, 240, clWhite},
        {"the bitmap", 450, 240, clBlue},
        {"below the bitmap", 450, 300, clWhite},
        {"left of the text", 90, 400, clWhite},
    };
    for (const Spot& spot : spots) {
        EXPECT_TRUE(Near(page.At(spot.x, spot.y), spot.color)) << spot.name;
    }
    // The text inks its own extent and nothing below it.
    int inked = 0;
    int below = 0;
    const int left = 96;
    const int top = 384;
    const int right = left + text.cx * 96 / 600;
    const int bottom = top + text.cy * 96 / 600;
    for (int y = top; y < bottom + 40; ++y) {
        for (int x = left; x < right; ++x) {
            const bool dark = Near(page.At(x, y), clBlack);
            (y < bottom ? inked : below) += dark ? 1 : 0;
        }
    }
    EXPECT_GT(inked, (right - left) * (bottom - top) / 10);
    EXPECT_EQ(below, 0);
    SetPrinter(nullptr);
}
