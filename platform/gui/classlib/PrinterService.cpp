// The printer services: the toolkit's printers (a PDF writer and the
// desktop's destinations) and the recording printer of tests.

#include "Services.h"

#include "GdiExtra.h"
#include "GuiToolkit.h"
#include "MetafilePaint_p.h"

#include <QFile>
#include <QImage>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>

namespace {

// The resolution pages are laid out and their text measured at.
constexpr int kPrintDpi = 600;

QString FileNameOf(const AnsiString& name) {
    return QFile::decodeName(QByteArray(name.c_str()));
}

QString TextOf(const AnsiString& text) {
    return QString::fromStdString(text.ToDisplayUtf8());
}

AnsiString FromText(const QString& text) {
    return AnsiString(text.toUtf8().toStdString());
}

TPrinterPage PageOfLayout(const QPageLayout& layout) {
    const QRect full = layout.fullRectPixels(kPrintDpi);
    const QRect paint = layout.paintRectPixels(kPrintDpi);
    TPrinterPage page;
    page.Dpi = kPrintDpi;
    page.Width = paint.width();
    page.Height = paint.height();
    page.PhysicalWidth = full.width();
    page.PhysicalHeight = full.height();
    page.OffsetX = paint.left();
    page.OffsetY = paint.top();
    return page;
}

QPageLayout PdfLayout(bool landscape) {
    return QPageLayout(QPageSize(QPageSize::A4),
                       landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(),
                       QPageLayout::Point);
}

// The page's rows, as the bitmap keeps them (blue, green, red), as an
// image that shares them; null for a page that is no 24-bit bitmap.
QImage ImageOf(HBITMAP page) {
    BITMAP info{};
    if (GetObject(page, sizeof info, &info) == 0 || info.bmBitsPixel != 24 || info.bmHeight < 1) {
        return QImage();
    }
    BYTE* first = GetBitmapRow(page, 0);
    if (first == nullptr) {
        return QImage();
    }
    const qsizetype stride = info.bmHeight > 1 ? GetBitmapRow(page, 1) - first : info.bmWidthBytes;
    return QImage(first, info.bmWidth, info.bmHeight, stride, QImage::Format_BGR888);
}

// Paints a page given as a bitmap at its device pixels, as one image.
bool PaintPage(QPainter& painter, HBITMAP page) {
    const QImage image = ImageOf(page);
    if (image.isNull()) {
        return false;
    }
    // Lossless: a compression that blurs edges would blur every glyph.
    painter.setRenderHint(QPainter::LosslessImageRendering, true);
    painter.drawImage(QPoint(0, 0), image);
    return true;
}

// A PDF file, written beside its name and moved over it when the document
// ends: an aborted or failed document leaves a file of that name as it was.
class PdfDocument : public PrintDocument {
public:
    PdfDocument(const TPrintJob& job, const QString& path, const QPageLayout& layout)
        : file_(path) {
        file_.setDirectWriteFallback(false);
        if (!file_.open(QIODevice::WriteOnly)) {
            return;
        }
        writer_ = std::make_unique<QPdfWriter>(&file_);
        writer_->setResolution(kPrintDpi);
        writer_->setPageLayout(layout);
        writer_->setTitle(TextOf(job.Title));
    }

    bool Open() { return writer_ && painter_.begin(writer_.get()); }

    ~PdfDocument() override {
        if (painter_.isActive()) {
            Abort();
        }
    }

    bool AddPage(HBITMAP page) override { return NextPage() && PaintPage(painter_, page); }

    bool TakesRecords() const override { return true; }

    bool AddRecords(HENHMETAFILE page) override {
        return NextPage() && PaintEnhMetaFile(painter_, page);
    }

    bool Finish() override {
        if (!painter_.isActive() || !painter_.end()) {
            return false;
        }
        writer_.reset();
        return file_.commit();
    }

    void Abort() override {
        if (painter_.isActive()) {
            painter_.end();
        }
        writer_.reset();
        file_.cancelWriting();
    }

private:
    bool NextPage() {
        if (!painter_.isActive() || (pages_ > 0 && !writer_->newPage())) {
            return false;
        }
        ++pages_;
        return true;
    }

    QSaveFile file_;
    std::unique_ptr<QPdfWriter> writer_;
    QPainter painter_;
    int pages_ = 0;
};

class DestinationDocument : public PrintDocument {
public:
    explicit DestinationDocument(const TPrintJob& job) : printer_(QPrinter::HighResolution) {
        printer_.setPrinterName(TextOf(job.Printer));
        printer_.setResolution(kPrintDpi);
        printer_.setFullPage(false);
        printer_.setPageOrientation(job.Landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
        printer_.setCopyCount(job.Copies);
        printer_.setDocName(TextOf(job.Title));
    }

    bool Open() { return printer_.isValid() && painter_.begin(&printer_); }

    ~DestinationDocument() override {
        if (painter_.isActive()) {
            Abort();
        }
    }

    // The painter's origin is the printable area's corner, as the page's.
    bool AddPage(HBITMAP page) override { return NextPage() && PaintPage(painter_, page); }

    bool TakesRecords() const override { return true; }

    bool AddRecords(HENHMETAFILE page) override {
        return NextPage() && PaintEnhMetaFile(painter_, page);
    }

    bool Finish() override { return painter_.isActive() && painter_.end(); }

    void Abort() override {
        printer_.abort();
        if (painter_.isActive()) {
            painter_.end();
        }
    }

private:
    bool NextPage() {
        if (!painter_.isActive() || (pages_ > 0 && !printer_.newPage())) {
            return false;
        }
        ++pages_;
        return true;
    }

    QPrinter printer_;
    QPainter painter_;
    int pages_ = 0;
};

struct Installed {
    std::mutex mutex;
    std::shared_ptr<PrinterService> service;
};

Installed& Slot() {
    static Installed slot;
    return slot;
}

} // namespace

// ---------------------------------------------------------------------------
// The toolkit's printers

std::vector<AnsiString> ToolkitPrinters::Destinations() {
    EnsureGuiToolkit();
    std::vector<AnsiString> names;
    for (const QString& name : QPrinterInfo::availablePrinterNames()) {
        names.push_back(FromText(name));
    }
    return names;
}

AnsiString ToolkitPrinters::DefaultDestination() {
    EnsureGuiToolkit();
    return FromText(QPrinterInfo::defaultPrinterName());
}

bool ToolkitPrinters::PageOf(const AnsiString& printer, bool landscape, TPrinterPage& page) {
    if (printer == kPdfPrinterName) {
        page = PageOfLayout(PdfLayout(landscape));
        return true;
    }
    EnsureGuiToolkit();
    const QPrinterInfo info = QPrinterInfo::printerInfo(TextOf(printer));
    if (info.isNull()) {
        return false;
    }
    QPrinter qprinter(info, QPrinter::HighResolution);
    qprinter.setResolution(kPrintDpi);
    qprinter.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    page = PageOfLayout(qprinter.pageLayout());
    return true;
}

std::unique_ptr<PrintDocument> ToolkitPrinters::Start(const TPrintJob& job) {
    EnsureGuiToolkit();
    // A file name prints to that PDF file whatever the printer, on the
    // printer's own paper and margins, as printing to a file does.
    if (!job.FileName.IsEmpty()) {
        QPageLayout layout = PdfLayout(job.Landscape);
        if (job.Printer != kPdfPrinterName) {
            const QPrinterInfo info = QPrinterInfo::printerInfo(TextOf(job.Printer));
            if (info.isNull()) {
                return nullptr;
            }
            QPrinter qprinter(info, QPrinter::HighResolution);
            qprinter.setResolution(kPrintDpi);
            qprinter.setPageOrientation(job.Landscape ? QPageLayout::Landscape
                                                      : QPageLayout::Portrait);
            layout = qprinter.pageLayout();
        }
        auto document = std::make_unique<PdfDocument>(job, FileNameOf(job.FileName), layout);
        if (!document->Open()) {
            return nullptr;
        }
        return document;
    }
    if (job.Printer == kPdfPrinterName) {
        return nullptr;
    }
    if (QPrinterInfo::printerInfo(TextOf(job.Printer)).isNull()) {
        return nullptr;
    }
    auto document = std::make_unique<DestinationDocument>(job);
    if (!document->Open()) {
        return nullptr;
    }
    return document;
}

// ---------------------------------------------------------------------------
// The recording printer

COLORREF RecordingPrinter::Page::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= Width || y >= Height) {
        return CLR_INVALID;
    }
    return Pixels[static_cast<size_t>(y) * Width + x];
}

TRect RecordingPrinter::Page::Inked() const {
    TRect box(0, 0, 0, 0);
    bool any = false;
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            if (Pixels[static_cast<size_t>(y) * Width + x] == 0xFFFFFF) {
                continue;
            }
            if (!any) {
                box = TRect(x, y, x + 1, y + 1);
                any = true;
            }
            box.Left = std::min(box.Left, x);
            box.Right = std::max(box.Right, x + 1);
            box.Bottom = y + 1;
        }
    }
    return box;
}

bool RecordingPrinter::PageOf(const AnsiString& printer, bool landscape, TPrinterPage& page) {
    bool known = printer == kPdfPrinterName;
    for (const AnsiString& name : destinations) {
        known = known || name == printer;
    }
    if (!known || dpi <= 0) {
        return false;
    }
    const int w = static_cast<int>(std::lround(sheetWidth * double(dpi) / 72));
    const int h = static_cast<int>(std::lround(sheetHeight * double(dpi) / 72));
    page = TPrinterPage();
    page.Dpi = dpi;
    page.Width = page.PhysicalWidth = landscape ? h : w;
    page.Height = page.PhysicalHeight = landscape ? w : h;
    return true;
}

namespace {

class RecordedDocument : public PrintDocument {
public:
    RecordedDocument(RecordingPrinter& owner, size_t index) : owner_(owner), index_(index) {}

    bool AddPage(HBITMAP page) override {
        RecordingPrinter::Document& d = owner_.documents[index_];
        BITMAP info{};
        if (d.Finished || d.Aborted || GetObject(page, sizeof info, &info) == 0 ||
            info.bmBitsPixel != 24) {
            return false;
        }
        RecordingPrinter::Page copy;
        copy.Width = info.bmWidth;
        copy.Height = info.bmHeight;
        copy.Pixels.resize(static_cast<size_t>(copy.Width) * copy.Height);
        for (int y = 0; y < copy.Height; ++y) {
            const BYTE* row = GetBitmapRow(page, y);
            for (int x = 0; x < copy.Width; ++x) {
                copy.Pixels[static_cast<size_t>(y) * copy.Width + x] =
                    RGB(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
            }
        }
        d.Pages.push_back(std::move(copy));
        return true;
    }

    bool Finish() override {
        RecordingPrinter::Document& d = owner_.documents[index_];
        if (d.Aborted) {
            return false;
        }
        d.Finished = true;
        return true;
    }

    void Abort() override { owner_.documents[index_].Aborted = true; }

private:
    RecordingPrinter& owner_;
    size_t index_;
};

} // namespace

std::unique_ptr<PrintDocument> RecordingPrinter::Start(const TPrintJob& job) {
    TPrinterPage page;
    if (job.Printer == refuse || !PageOf(job.Printer, job.Landscape, page)) {
        return nullptr;
    }
    documents.push_back(Document{job, page, {}, false, false});
    return std::make_unique<RecordedDocument>(*this, documents.size() - 1);
}

// ---------------------------------------------------------------------------

std::shared_ptr<PrinterService> GetPrinterService() {
    Installed& slot = Slot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    if (!slot.service) {
        slot.service = std::make_shared<ToolkitPrinters>();
    }
    return slot.service;
}

std::shared_ptr<PrinterService> SetPrinterService(std::shared_ptr<PrinterService> service) {
    Installed& slot = Slot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    std::shared_ptr<PrinterService> previous = std::move(slot.service);
    slot.service = std::move(service);
    return previous;
}
