// The test kit's printing: what Printer() prints is recorded, page by page,
// and every test starts with a fresh printer and recording.

#include "WindowTestSupport.h"
#include "platform/gui/Printers.h"
#include "platform/gui/Services.h"

#include <string>

using namespace wintest;

namespace {

class PrintingKit : public LayerFixture {};

// The height of the ink the printer's canvas leaves for "Trace" in a
// 10-point font at `dpi`.
int PrintedTextHeight(int dpi) {
    LayerTest::Printing().dpi = dpi;
    TPrinter* printer = Printer();
    printer->SetFileName("kit.pdf");
    printer->BeginDoc();
    printer->GetCanvas()->GetFont()->SetName("Liberation Sans");
    printer->GetCanvas()->GetFont()->SetSize(10);
    printer->GetCanvas()->TextOut(20, 20, "Trace");
    printer->EndDoc();
    const RecordingPrinter::Page& page = LayerTest::Printing().documents.back().Pages.at(0);
    return page.Inked().Bottom - page.Inked().Top;
}

} // namespace

TEST_F(PrintingKit, PagesAreRecordedAtTheChosenResolution) {
    const int at96 = PrintedTextHeight(96);
    const int at300 = PrintedTextHeight(300);
    ASSERT_GT(at96, 5);
    // The same points at three and a eighth times the pixels.
    EXPECT_GE(at300 * 100, at96 * 290) << at96 << " and " << at300;
    EXPECT_LE(at300 * 100, at96 * 340) << at96 << " and " << at300;
    ASSERT_EQ(LayerTest::Printing().documents.size(), 2u);
    EXPECT_EQ(LayerTest::Printing().documents[1].Format.Width, 2479);
    EXPECT_EQ(LayerTest::Printing().documents[0].Job.FileName, AnsiString("kit.pdf"));
}

TEST_F(PrintingKit, ResetGivesAFreshPrinterAndRecording) {
    LayerTest::Printing().destinations = {"Office"};
    Printer()->SetPrinterIndex(1);
    Printer()->SetFileName("kit.pdf");
    Printer()->BeginDoc();
    Printer()->GetCanvas()->Rectangle(0, 0, 10, 10);
    // A test that ends while printing leaves nothing behind.
    LayerTest::Reset();
    EXPECT_TRUE(LayerTest::Printing().documents.empty());
    EXPECT_FALSE(Printer()->GetPrinting());
    EXPECT_EQ(Printer()->GetPrinters()->Count(), 1);
    EXPECT_EQ(Printer()->GetPrinterIndex(), 0);
    EXPECT_TRUE(Printer()->GetFileName().IsEmpty());
}
