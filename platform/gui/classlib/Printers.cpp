// The program's printer: choosing a printer, the document's pages and the
// contexts they are drawn through.

#include "Printers.h"

#include "GdiExtra.h"
#include "MetafilePaint_p.h"

#include <cstring>
#include <utility>

namespace {

const char* const kPrinting = "Printing in progress";
const char* const kNotPrinting = "Printer is not currently printing";
const char* const kNoDefault = "There is no default printer currently selected";
const char* const kIndexRange = "Printer index out of range";
const char* const kNotValid = "Printer selected is not valid";
const char* const kNoFileName = "The PDF printer needs a file name to print to";

PrinterDeviceCaps CapsOf(const TPrinterPage& page) {
    PrinterDeviceCaps caps;
    caps.dpi = page.Dpi;
    caps.width = page.Width;
    caps.height = page.Height;
    caps.physicalWidth = page.PhysicalWidth;
    caps.physicalHeight = page.PhysicalHeight;
    caps.offsetX = page.OffsetX;
    caps.offsetY = page.OffsetY;
    return caps;
}

} // namespace

void TPrinterCanvas::Attach(HDC handle) {
    TFont* font = GetFont();
    const int size = font->GetSize();
    const int ppi = font->GetPixelsPerInch();
    SetHandle(handle);
    if (handle != nullptr && font->GetPixelsPerInch() != ppi) {
        font->SetSize(size);
    }
}

void TPrinterCanvas::CreateHandle() {
    Attach(printer_->GetHandle());
}

TPrinter::TPrinter() : canvas_(std::make_unique<TPrinterCanvas>(this)) {}

TPrinter::~TPrinter() {
    if (printing_ && document_) {
        document_->Abort();
    }
    document_.reset();
    canvas_->SetHandle(nullptr);
    EndContexts();
}

void TPrinter::CheckPrinting(bool printing) const {
    if (printing_ != printing) {
        throw EPrinter(printing ? kNotPrinting : kPrinting);
    }
}

void TPrinter::LoadPrinters() {
    if (loaded_) {
        return;
    }
    printers_ = std::make_unique<TStringList>();
    // The PDF printer first: it is always there, so its index never moves
    // when queues come and go.
    printers_->Add(kPdfPrinterName);
    for (const AnsiString& name : GetPrinterService()->Destinations()) {
        // A destination of the PDF printer's name would be unreachable.
        if (name != kPdfPrinterName) {
            printers_->Add(name);
        }
    }
    loaded_ = true;
}

TStrings* TPrinter::GetPrinters() {
    LoadPrinters();
    return printers_.get();
}

void TPrinter::Refresh() {
    CheckPrinting(false);
    AnsiString chosen;
    if (loaded_ && printerIndex_ >= 0) {
        chosen = printers_->Strings[printerIndex_];
    }
    loaded_ = false;
    LoadPrinters();
    // The chosen printer stays chosen where it still is; otherwise the
    // default is.
    printerIndex_ = chosen.IsEmpty() ? -1 : printers_->IndexOf(chosen);
    DropInformationContext();
}

int TPrinter::GetPrinterIndex() {
    LoadPrinters();
    if (printerIndex_ >= 0) {
        return printerIndex_;
    }
    const AnsiString standard = GetPrinterService()->DefaultDestination();
    const int index = standard.IsEmpty() ? -1 : printers_->IndexOf(standard);
    return index >= 0 ? index : printers_->IndexOf(kPdfPrinterName);
}

void TPrinter::SetPrinterIndex(int index) {
    CheckPrinting(false);
    LoadPrinters();
    if (index < -1 || index >= printers_->Count()) {
        throw EPrinter(kIndexRange);
    }
    printerIndex_ = index;
    DropInformationContext();
}

void TPrinter::SetOrientation(TPrinterOrientation orientation) {
    CheckPrinting(false);
    if (orientation != orientation_) {
        orientation_ = orientation;
        DropInformationContext();
    }
}

void TPrinter::SetCopies(int copies) {
    CheckPrinting(false);
    copies_ = copies < 1 ? 1 : copies;
}

void TPrinter::SetFileName(const AnsiString& fileName) {
    CheckPrinting(false);
    fileName_ = fileName;
}

TPrinter::Chosen TPrinter::Choose() {
    const int index = GetPrinterIndex();
    Chosen chosen;
    chosen.name = printers_->Strings[index];
    if (!GetPrinterService()->PageOf(chosen.name, orientation_ == poLandscape, chosen.page) ||
        chosen.page.Dpi <= 0 || chosen.page.Width <= 0 || chosen.page.Height <= 0) {
        throw EPrinter(kNoDefault);
    }
    return chosen;
}

int TPrinter::GetPageWidth() {
    return GetDeviceCaps(GetHandle(), HORZRES);
}

int TPrinter::GetPageHeight() {
    return GetDeviceCaps(GetHandle(), VERTRES);
}

HDC TPrinter::GetHandle() {
    if (dc_ == nullptr) {
        const Chosen chosen = Choose();
        dc_ = CreatePrinterDC(CapsOf(chosen.page), nullptr);
        if (dc_ == nullptr) {
            throw EPrinter(kNotValid);
        }
    }
    return dc_;
}

void TPrinter::DropInformationContext() {
    if (!printing_) {
        canvas_->SetHandle(nullptr);
        EndContexts();
    }
}

void TPrinter::EndContexts() {
    if (dc_ != nullptr) {
        DeleteDC(dc_);
        dc_ = nullptr;
    }
    if (page_ != nullptr) {
        DeleteObject(page_);
        page_ = nullptr;
    }
}

void TPrinter::BeginDoc() {
    CheckPrinting(false);
    const Chosen chosen = Choose();
    const bool pdf = chosen.name == kPdfPrinterName;
    // Checked here rather than at EndDoc: no page is drawn for nothing.
    if (pdf && fileName_.IsEmpty()) {
        throw EPrinter(kNoFileName);
    }
    canvas_->SetHandle(nullptr);
    EndContexts();
    TPrintJob job;
    job.Printer = chosen.name;
    job.FileName = fileName_;
    job.Title = Title;
    job.Copies = copies_;
    job.Landscape = orientation_ == poLandscape;
    service_ = GetPrinterService();
    document_ = service_->Start(job);
    if (!document_) {
        service_.reset();
        throw EPrinter(!fileName_.IsEmpty() ? AnsiString("Cannot create file ") + fileName_
                                            : AnsiString(kNotValid));
    }
    if (document_->TakesRecords()) {
        // The page's drawing is kept as records, played as vectors and text
        // when the page is printed; text is measured at the printer's
        // resolution all the same.
        dc_ = CreatePrinterRecordingDC(CapsOf(chosen.page));
    } else {
        // The page is 24 bits a pixel: a quarter less than 32 on a sheet of
        // millions of pixels, and every colour still exact.
        page_ = CreateBitmap(chosen.page.Width, chosen.page.Height, 1, 24, nullptr);
        dc_ = page_ != nullptr ? CreatePrinterDC(CapsOf(chosen.page), page_) : nullptr;
    }
    if (dc_ == nullptr) {
        document_->Abort();
        document_.reset();
        service_.reset();
        EndContexts();
        throw EPrinter("Not enough memory for the printer's page");
    }
    printing_ = true;
    aborted_ = false;
    pageNumber_ = 1;
    canvas_->Attach(dc_);
}

void TPrinter::ClearPage() {
    if (page_ == nullptr) {
        return; // a recorded page begins empty
    }
    const int height = GetDeviceCaps(dc_, VERTRES);
    const int width = GetDeviceCaps(dc_, HORZRES);
    for (int y = 0; y < height; ++y) {
        if (BYTE* row = GetBitmapRow(page_, y)) {
            std::memset(row, 0xFF, static_cast<size_t>(width) * 3);
        }
    }
}

void TPrinter::FailPrinting() {
    // Only a page or the end of a document under way fails, so the abort
    // finds the printer printing.
    Abort();
    throw EPrinter(kNotValid);
}

void TPrinter::EmitPage() {
    bool printed;
    if (page_ == nullptr) {
        HENHMETAFILE records = TakeRecordedPage(dc_);
        printed = records != nullptr && document_->AddRecords(records);
        if (records != nullptr) {
            DeleteEnhMetaFile(records);
        }
    } else {
        printed = document_->AddPage(page_);
    }
    if (!printed) {
        FailPrinting();
    }
}

void TPrinter::NewPage() {
    CheckPrinting(true);
    EmitPage();
    ClearPage();
    ++pageNumber_;
    // The context keeps its state; the canvas selects its objects anew.
    canvas_->Refresh();
}

void TPrinter::EndDoc() {
    CheckPrinting(true);
    EmitPage();
    if (!document_->Finish()) {
        FailPrinting();
    }
    document_.reset();
    service_.reset();
    printing_ = false;
    aborted_ = false;
    canvas_->SetHandle(nullptr);
    EndContexts();
}

void TPrinter::Abort() {
    CheckPrinting(true);
    document_->Abort();
    document_.reset();
    service_.reset();
    printing_ = false;
    aborted_ = true;
    canvas_->SetHandle(nullptr);
    EndContexts();
}

// ---------------------------------------------------------------------------

namespace {

std::unique_ptr<TPrinter>& ThePrinter() {
    static std::unique_ptr<TPrinter> printer;
    return printer;
}

} // namespace

TPrinter* Printer() {
    std::unique_ptr<TPrinter>& printer = ThePrinter();
    if (!printer) {
        printer = std::make_unique<TPrinter>();
    }
    return printer.get();
}

std::unique_ptr<TPrinter> SetPrinter(std::unique_ptr<TPrinter> printer) {
    std::unique_ptr<TPrinter> previous = std::move(ThePrinter());
    ThePrinter() = std::move(printer);
    return previous;
}
