// The printer: documents and their pages, the printer's context and its
// device capabilities, choosing a printer, the errors, and PDF files.

#include "platform/gui/Printers.h"
#include "platform/gui/Services.h"
#include "platform/rtl/ServiceScope.h"

#include "tests/support/CommonTest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using PrinterScope = ServiceScope<PrinterService, SetPrinterService>;

// The message of the EPrinter the action raises, "(none)" when it raises
// none.
std::string PrinterError(TPrinter* printer, const std::function<void(TPrinter*)>& action) {
    try {
        action(printer);
    } catch (const EPrinter& e) {
        return e.Message.c_str();
    }
    return "(none)";
}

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

// The text of a PDF file's pages as pdftotext reads it ("" when it cannot),
// or with `boxes` its words' boxes in points as pdftotext -bbox writes them.
std::string PdfText(const std::string& path, bool boxes = false) {
    const std::string command =
        std::string("pdftotext ") + (boxes ? "-bbox " : "") + "'" + path + "' - 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return std::string();
    }
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        text.append(buffer, n);
    }
    pclose(pipe);
    return text;
}

// A word's box in points from pdftotext -bbox output; all zero when the
// word is not there.
struct WordBox {
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

WordBox FindWord(const std::string& boxes, const std::string& word) {
    WordBox box;
    const std::string end = ">" + word + "</word>";
    const size_t at = boxes.find(end);
    if (at == std::string::npos) {
        return box;
    }
    const size_t start = boxes.rfind("<word", at);
    const std::string tag = boxes.substr(start, at - start);
    std::sscanf(tag.c_str(), "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &box.xMin,
                &box.yMin, &box.xMax, &box.yMax);
    return box;
}

// The program's printer on the toolkit's printers, choosing "PDF" and
// printing to `path`.
TPrinter* PdfPrinter(const std::string& path) {
    SetPrinter(nullptr);
    TPrinter* printer = Printer();
    printer->SetPrinterIndex(printer->GetPrinters()->IndexOf("PDF"));
    printer->SetFileName(path.c_str());
    return printer;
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
        const std::string message = PrinterError(printer, c.action);
        EXPECT_EQ(message, c.message) << c.name;
        EXPECT_EQ(printer->GetPrinting(), c.printing) << c.name;
        if (c.printing) {
            printer->EndDoc();
            EXPECT_EQ(printer->GetPageNumber(), 1) << c.name;
        }
    }
}

namespace {

// A recording printer whose documents cannot take a page, or cannot be
// ended, as when the printer goes away in the middle of a job.
class FailingPrinter : public RecordingPrinter {
public:
    enum class Fails { Page, End };
    explicit FailingPrinter(Fails fails) : fails_(fails) {}

    std::unique_ptr<PrintDocument> Start(const TPrintJob& job) override {
        return std::make_unique<Failing>(RecordingPrinter::Start(job), fails_);
    }

private:
    class Failing : public PrintDocument {
    public:
        Failing(std::unique_ptr<PrintDocument> kept, Fails fails)
            : kept_(std::move(kept)), fails_(fails) {}
        bool AddPage(HBITMAP page) override {
            return fails_ != Fails::Page && kept_->AddPage(page);
        }
        bool TakesRecords() const override { return kept_->TakesRecords(); }
        bool AddRecords(HENHMETAFILE page) override {
            return fails_ != Fails::Page && kept_->AddRecords(page);
        }
        bool Finish() override { return fails_ != Fails::End && kept_->Finish(); }
        void Abort() override { kept_->Abort(); }

    private:
        std::unique_ptr<PrintDocument> kept_;
        Fails fails_;
    };

    Fails fails_;
};

} // namespace

// A page or an end the printer cannot take drops the document, and the
// printer is left printing nothing.
TEST(Printer, AFailedPageOrEndAbortsTheDocument) {
    struct Case {
        const char* name;
        FailingPrinter::Fails fails;
        std::function<void(TPrinter*)> action;
    };
    const Case cases[] = {
        {"a page the printer cannot take", FailingPrinter::Fails::Page,
         [](TPrinter* p) { p->NewPage(); }},
        {"an end the printer cannot take", FailingPrinter::Fails::End,
         [](TPrinter* p) { p->EndDoc(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto failing = std::make_shared<FailingPrinter>(c.fails);
        failing->destinations = {"Office"};
        PrinterScope scope(failing);
        SetPrinter(nullptr);
        TPrinter* printer = Printer();
        printer->SetPrinterIndex(1);
        printer->BeginDoc();
        const std::string message = PrinterError(printer, c.action);
        EXPECT_EQ(message, "Printer selected is not valid");
        EXPECT_FALSE(printer->GetPrinting());
        EXPECT_TRUE(printer->GetAborted());
        ASSERT_EQ(failing->documents.size(), 1u);
        EXPECT_TRUE(failing->documents[0].Aborted);
        EXPECT_FALSE(failing->documents[0].Finished);
        SetPrinter(nullptr);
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
    // The context's clip box is the page, as layouts read it.
    RECT clipBox;
    EXPECT_EQ(GetClipBox(printer->GetHandle(), &clipBox), SIMPLEREGION);
    EXPECT_EQ(clipBox, RECT(0, 0, 4958, 7017));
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
    // A number in a 10-point font right-aligned at x = 4200.
    canvas->GetFont()->SetSize(10);
    SetTextAlign(canvas->GetHandle(), TA_RIGHT | TA_TOP);
    canvas->TextOut(4200, 3000, "1234.567");
    SetTextAlign(canvas->GetHandle(), TA_LEFT | TA_TOP);
    const int numberWidth = canvas->TextWidth("1234.567");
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

    // The page holds text, not a picture of it: pdftotext reads the words,
    // and a right-aligned number ends where the printer measured its end.
    const std::string words = PdfText(path);
    EXPECT_NE(words.find("WWWW"), std::string::npos) << words;
    EXPECT_NE(words.find("1234.567"), std::string::npos) << words;
    const WordBox number = FindWord(PdfText(path, true), "1234.567");
    EXPECT_NEAR(number.xMax, 4200 * 72.0 / 600, 0.5);
    EXPECT_NEAR(number.xMax - number.xMin, numberWidth * 72.0 / 600, 0.5);
    // A vector page is small: an image of the page would be far larger.
    EXPECT_LT(std::filesystem::file_size(path), 60000u);
    SetPrinter(nullptr);
}

// A printed page has no pixels underneath to combine with: raster
// operations other than copying print as copying (a pen or brush in its
// own colour, a bitmap as it is); one that reads neither pattern nor
// source prints nothing, and black and white print black and white.
TEST(Printer, RasterOperationsPrintAsCopying) {
    const PrinterScope scope(std::make_shared<ToolkitPrinters>());
    const qvtest::TempFolder folder;
    const std::string path = folder.File("rops.pdf");
    TPrinter* printer = PdfPrinter(path);
    printer->BeginDoc();
    HDC dc = printer->GetHandle();
    // A yellow ground under all but the first row, so that an operation
    // that combined would show another colour there.
    HBRUSH yellow = CreateSolidBrush(RGB(255, 255, 0));
    const RECT ground(0, 1200, 4800, 3600);
    FillRect(dc, &ground, yellow);
    TBitmap green;
    green.SetWidth(64);
    green.SetHeight(64);
    green.GetCanvas()->GetBrush()->SetColor(clLime);
    green.GetCanvas()->FillRect(TRect(0, 0, 64, 64));
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    HPEN red = CreatePen(PS_SOLID, 120, RGB(255, 0, 0));
    struct Case {
        const char* name;
        int x, y; // the top-left corner of a 600 x 600 box, printer pixels
        std::function<void(int, int)> draw;
        COLORREF expected;
    };
    const Case cases[] = {
        {"a pen xor-ed on white", 0, 0,
         [&](int x, int y) {
             SelectObject(dc, red);
             SetROP2(dc, R2_XORPEN);
             MoveToEx(dc, x, y + 300, nullptr);
             LineTo(dc, x + 600, y + 300);
             SetROP2(dc, R2_COPYPEN);
         },
         clRed},
        {"a pen inverting yellow", 600, 1200,
         [&](int x, int y) {
             SelectObject(dc, red);
             SetROP2(dc, R2_NOT);
             MoveToEx(dc, x, y + 300, nullptr);
             LineTo(dc, x + 600, y + 300);
             SetROP2(dc, R2_COPYPEN);
         },
         clRed},
        {"a brush inverting yellow", 1200, 1200,
         [&](int x, int y) {
             SelectObject(dc, blue);
             PatBlt(dc, x, y, 600, 600, PATINVERT);
         },
         clBlue},
        {"a bitmap xor-ed on yellow", 1800, 1200,
         [&](int x, int y) {
             StretchBlt(dc, x, y, 600, 600, green.GetCanvas()->GetHandle(), 0, 0, 64, 64,
                        SRCINVERT);
         },
         clLime},
        {"a bitmap and-ed on yellow", 2400, 1200,
         [&](int x, int y) {
             // The bitmap's 64 pixels square around the box's middle.
             BitBlt(dc, x + 268, y + 268, 64, 64, green.GetCanvas()->GetHandle(), 0, 0, SRCAND);
         },
         clLime},
        {"black", 3000, 1200, [&](int x, int y) { PatBlt(dc, x, y, 600, 600, BLACKNESS); },
         clBlack},
        {"white on yellow", 3600, 1200,
         [&](int x, int y) { PatBlt(dc, x, y, 600, 600, WHITENESS); }, clWhite},
        {"inverting the page prints nothing", 600, 2400,
         [&](int x, int y) { PatBlt(dc, x, y, 600, 600, DSTINVERT); }, RGB(255, 255, 0)},
    };
    for (const Case& c : cases) {
        c.draw(c.x, c.y);
    }
    SelectObject(dc, GetStockObject(BLACK_PEN));
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    printer->EndDoc();
    DeleteObject(yellow);
    DeleteObject(blue);
    DeleteObject(red);

    const RenderedPage page = RenderPdfPage(path, 1, 96);
    ASSERT_EQ(page.width, 794);
    for (const Case& c : cases) {
        // The box's middle, at 96 pixels per inch.
        EXPECT_TRUE(Near(page.At((c.x + 300) * 96 / 600, (c.y + 300) * 96 / 600), c.expected))
            << c.name;
    }
    SetPrinter(nullptr);
}

// Map modes, extents and origins convert points alike on a bitmap's
// context and on the printer's, and what the printer's context fills
// through them lands on the printed page where LPtoDP puts it, also on a
// page after the mode was set and after a saved state is restored there.
TEST(MapModes, Cases) {
    struct Case {
        const char* name;
        int mode;
        SIZE windowExt, viewportExt;
        POINT windowOrg, viewportOrg;
        POINT logical;
        POINT at96, at600; // the device point on a 96- and a 600-dpi context
    };
    const Case cases[] = {
        {"text mode, viewport origin",
         MM_TEXT,
         {1, 1},
         {1, 1},
         {0, 0},
         {100, 50},
         {10, 20},
         {110, 70},
         {110, 70}},
        {"text mode, window origin",
         MM_TEXT,
         {1, 1},
         {1, 1},
         {10, 10},
         {0, 0},
         {300, 320},
         {290, 310},
         {290, 310}},
        {"tenths of a millimetre",
         MM_LOMETRIC,
         {1, 1},
         {1, 1},
         {0, 0},
         {0, 0},
         {254, -508},
         {96, 192},
         {600, 1200}},
        {"hundredths of a millimetre",
         MM_HIMETRIC,
         {1, 1},
         {1, 1},
         {0, 0},
         {0, 0},
         {5080, -2540},
         {192, 96},
         {1200, 600}},
        {"hundredths of an inch",
         MM_LOENGLISH,
         {1, 1},
         {1, 1},
         {0, 0},
         {0, 0},
         {300, -150},
         {288, 144},
         {1800, 900}},
        {"thousandths of an inch",
         MM_HIENGLISH,
         {1, 1},
         {1, 1},
         {0, 0},
         {0, 0},
         {1000, -3000},
         {96, 288},
         {600, 1800}},
        {"twips", MM_TWIPS, {1, 1}, {1, 1}, {0, 0}, {0, 0}, {2880, -1440}, {192, 96}, {1200, 600}},
        {"millimetres moved by the window origin",
         MM_LOMETRIC,
         {1, 1},
         {1, 1},
         {100, -100},
         {0, 0},
         {354, -354},
         {96, 96},
         {600, 600}},
        {"anisotropic, y upwards",
         MM_ANISOTROPIC,
         {1000, 1000},
         {500, -250},
         {0, 0},
         {100, 400},
         {200, 400},
         {200, 300},
         {200, 300}},
        {"isotropic keeps the smaller scale",
         MM_ISOTROPIC,
         {100, 100},
         {400, 200},
         {0, 0},
         {0, 0},
         {150, 100},
         {300, 200},
         {300, 200}},
    };
    auto apply = [](HDC dc, const Case& c) {
        SetMapMode(dc, c.mode);
        SetWindowExtEx(dc, c.windowExt.cx, c.windowExt.cy, nullptr);
        SetViewportExtEx(dc, c.viewportExt.cx, c.viewportExt.cy, nullptr);
        SetWindowOrgEx(dc, c.windowOrg.x, c.windowOrg.y, nullptr);
        SetViewportOrgEx(dc, c.viewportOrg.x, c.viewportOrg.y, nullptr);
    };
    auto check = [&](HDC dc, const Case& c, POINT expected, const char* context) {
        apply(dc, c);
        EXPECT_EQ(GetMapMode(dc), c.mode) << c.name << " on " << context;
        POINT p = c.logical;
        EXPECT_TRUE(LPtoDP(dc, &p, 1));
        EXPECT_EQ(p.x, expected.x) << c.name << " on " << context;
        EXPECT_EQ(p.y, expected.y) << c.name << " on " << context;
        EXPECT_TRUE(DPtoLP(dc, &p, 1));
        EXPECT_EQ(p.x, c.logical.x) << c.name << " back on " << context;
        EXPECT_EQ(p.y, c.logical.y) << c.name << " back on " << context;
    };

    TBitmap bitmap;
    bitmap.SetWidth(64);
    bitmap.SetHeight(64);
    HDC bitmapDc = bitmap.GetCanvas()->GetHandle();
    ASSERT_EQ(GetDeviceCaps(bitmapDc, LOGPIXELSY), 96);
    for (const Case& c : cases) {
        check(bitmapDc, c, c.at96, "a bitmap");
    }

    // On the printer: each case on a page of its own, a green box filled
    // through the mapping from the case's point to 240 pixels right of and
    // below it.
    const PrinterScope scope(std::make_shared<ToolkitPrinters>());
    const qvtest::TempFolder folder;
    const std::string path = folder.File("mapped.pdf");
    TPrinter* printer = PdfPrinter(path);
    printer->BeginDoc();
    HDC dc = printer->GetHandle();
    HBRUSH green = CreateSolidBrush(RGB(0, 128, 0));
    auto fill = [&](POINT device) {
        POINT corners[2] = {device, POINT(device.x + 240, device.y + 240)};
        DPtoLP(dc, corners, 2);
        const RECT box(std::min(corners[0].x, corners[1].x), std::min(corners[0].y, corners[1].y),
                       std::max(corners[0].x, corners[1].x), std::max(corners[0].y, corners[1].y));
        FillRect(dc, &box, green);
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        if (i > 0) {
            printer->NewPage();
        }
        check(dc, cases[i], cases[i].at600, "the printer");
        fill(cases[i].at600);
    }
    // The last mode carries over to the next page, and so does a state
    // saved before it.
    SetMapMode(dc, MM_TEXT);
    SetViewportOrgEx(dc, 0, 0, nullptr);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SaveDC(dc);
    apply(dc, cases[2]);
    printer->NewPage();
    POINT lometric = cases[2].logical;
    LPtoDP(dc, &lometric, 1);
    EXPECT_EQ(lometric.x, 600);
    fill(lometric);
    RestoreDC(dc, -1);
    EXPECT_EQ(GetMapMode(dc), MM_TEXT);
    fill(POINT(2400, 2400));
    printer->EndDoc();
    DeleteObject(green);

    for (size_t i = 0; i < std::size(cases); ++i) {
        const RenderedPage page = RenderPdfPage(path, static_cast<int>(i) + 1, 96);
        const POINT at = cases[i].at600;
        // The box's middle, and beyond its far corner.
        EXPECT_TRUE(Near(page.At((at.x + 120) * 96 / 600, (at.y + 120) * 96 / 600), RGB(0, 128, 0)))
            << cases[i].name;
        EXPECT_TRUE(Near(page.At((at.x + 300) * 96 / 600, (at.y + 300) * 96 / 600), clWhite))
            << cases[i].name;
    }
    const RenderedPage last = RenderPdfPage(path, static_cast<int>(std::size(cases)) + 1, 96);
    EXPECT_TRUE(Near(last.At(720 * 96 / 600, 1320 * 96 / 600), RGB(0, 128, 0)))
        << "the mode carried over";
    EXPECT_TRUE(Near(last.At(2520 * 96 / 600, 2520 * 96 / 600), RGB(0, 128, 0)))
        << "the state restored on the next page";
    SetPrinter(nullptr);
}

// More of what a page's records print: filled shapes, a bitmap with a
// transparent colour, text on an opaque background, text cut by its
// clipping rectangle (the cut part inks nothing, the text is still text)
// and turned text.
TEST(Printer, CanvasShapesClipsAndTurnedText) {
    const PrinterScope scope(std::make_shared<ToolkitPrinters>());
    const qvtest::TempFolder folder;
    const std::string path = folder.File("shapes.pdf");
    TPrinter* printer = PdfPrinter(path);
    printer->BeginDoc();
    TCanvas* canvas = printer->GetCanvas();
    HDC dc = printer->GetHandle();
    canvas->GetPen()->SetStyle(psClear);
    canvas->GetBrush()->SetColor(clRed);
    canvas->Ellipse(600, 600, 1800, 1800);
    canvas->GetBrush()->SetColor(clBlue);
    const TPoint triangle[] = {TPoint(2400, 600), TPoint(3600, 600), TPoint(2400, 1800)};
    canvas->Polygon(triangle, 3);
    // A bitmap whose left half is the transparent colour, over yellow.
    canvas->GetBrush()->SetColor(clYellow);
    canvas->FillRect(TRect(600, 2400, 1800, 3000));
    TBitmap bitmap;
    bitmap.SetWidth(8);
    bitmap.SetHeight(8);
    bitmap.GetCanvas()->GetBrush()->SetColor(clFuchsia);
    bitmap.GetCanvas()->FillRect(TRect(0, 0, 4, 8));
    bitmap.GetCanvas()->GetBrush()->SetColor(clNavy);
    bitmap.GetCanvas()->FillRect(TRect(4, 0, 8, 8));
    TransparentBlt(dc, 600, 2400, 1200, 600, bitmap.GetCanvas()->GetHandle(), 0, 0, 8, 8,
                   RGB(255, 0, 255));
    // "...." in 40 points on a lime background: above the dots the cell is
    // lime.
    canvas->GetFont()->SetSize(40);
    canvas->GetFont()->SetColor(clBlack);
    canvas->GetBrush()->SetStyle(bsSolid);
    canvas->GetBrush()->SetColor(clLime);
    canvas->TextOut(2400, 2400, "....");
    const TSize dots = canvas->TextExtent("....");
    // "WWWW" clipped to its left half.
    canvas->GetBrush()->SetStyle(bsClear);
    const TSize wide = canvas->TextExtent("WWWW");
    const RECT half(600, 3600, 600 + wide.cx / 2, 3600 + wide.cy);
    ExtTextOutA(dc, 600, 3600, ETO_CLIPPED, &half, "WWWW", 4, nullptr);
    // "Upward" turned a quarter to the left.
    canvas->GetFont()->SetSize(20);
    const int upwardHeight = canvas->TextHeight("Upward");
    canvas->GetFont()->SetOrientation(900);
    canvas->TextOut(4200, 6000, "Upward");
    printer->EndDoc();

    const RenderedPage page = RenderPdfPage(path, 1, 96);
    ASSERT_EQ(page.width, 794);
    auto at = [&](int x, int y) { return page.At(x * 96 / 600, y * 96 / 600); };
    struct Spot {
        const char* name;
        int x, y; // printer pixels
        COLORREF color;
    };
    const Spot spots[] = {
        {"the ellipse's middle", 1200, 1200, clRed},
        {"outside the ellipse's corner", 650, 650, clWhite},
        {"inside the triangle", 2600, 800, clBlue},
        {"beyond the triangle's long side", 3400, 1600, clWhite},
        {"through the transparent half", 900, 2700, clYellow},
        {"the bitmap's other half", 1500, 2700, clNavy},
        {"the text's background above the dots", 2400 + dots.cx / 2, 2400 + dots.cy / 8, clLime},
    };
    for (const Spot& spot : spots) {
        EXPECT_TRUE(Near(at(spot.x, spot.y), spot.color)) << spot.name;
    }
    int leftInk = 0;
    int rightInk = 0;
    for (int y = 3600; y < 3600 + wide.cy; y += 6) {
        for (int x = 600; x < 600 + wide.cx; x += 6) {
            // A rendered pixel either side of the cut may blend both.
            if (!Near(at(x, y), clWhite) && std::abs(x - half.Right) > 12) {
                (x < half.Right ? leftInk : rightInk) += 1;
            }
        }
    }
    EXPECT_GT(leftInk, 0);
    EXPECT_EQ(rightInk, 0) << "the clipped half";
    // Turned text inks a column above its start, not a row.
    int column = 0;
    int row = 0;
    for (int d = 60; d < 700; d += 6) {
        column += Near(at(4200 + upwardHeight / 2, 6000 - d), clWhite) ? 0 : 1;
        row += Near(at(4200 + d, 6000 + upwardHeight / 2), clWhite) ? 0 : 1;
    }
    EXPECT_GT(column, 0);
    EXPECT_EQ(row, 0);
    const std::string words = PdfText(path);
    EXPECT_NE(words.find("WWWW"), std::string::npos) << words;
    EXPECT_NE(words.find("Upward"), std::string::npos) << words;
    SetPrinter(nullptr);
}
