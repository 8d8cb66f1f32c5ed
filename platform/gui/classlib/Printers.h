#pragma once
// The program's printer: documents printed page by page on a canvas in the
// printer's device pixels, through the printer service (Services.h). The
// printers are the PDF printer ("PDF"), then the desktop's destinations.
// A FileName sends the document to that PDF file whatever the printer; the
// file is written when the document ends, and an aborted document leaves a
// file of that name as it was.
//
//     TPrinter* printer = Printer();
//     printer->SetFileName("report.pdf"); // when the PDF printer is chosen
//     printer->BeginDoc();
//     printer->GetCanvas()->TextOut(100, 100, "page 1");
//     printer->NewPage();
//     ...
//     printer->EndDoc();
//
// Each page is drawn through the canvas's context, which answers
// GetDeviceCaps as a raster printer and measures text at the printer's
// resolution, and is handed to the service when the next page begins or
// the document ends: as the records of its drawing to a service that prints
// them as vectors and text (the toolkit's printers), else as a bitmap of
// the printable area's size.
// UI thread only.

#include "Graphics.h"
#include "Services.h"
#include "Windows.h"

#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

#include <memory>

class EPrinter : public Exception {
public:
    using Exception::Exception;
};

enum TPrinterOrientation { poPortrait, poLandscape };

class TPrinter;

// The printer's canvas: its context is the printer's (Handle), the page
// while printing, otherwise an information context of the chosen printer.
class TPrinterCanvas : public TCanvas {
public:
    explicit TPrinterCanvas(TPrinter* printer) : printer_(printer) {}

    // Attaches the printer's context; the font keeps its size in points at
    // the printer's resolution (a plain canvas keeps its height in pixels,
    // which on a printer would print screen sizes tiny).
    void Attach(HDC handle);

protected:
    void CreateHandle() override;

private:
    TPrinter* printer_;
};

class TPrinter : public TPersistent {
public:
    TPrinter();
    // Aborts a document still being printed.
    ~TPrinter() override;

    // The printers' names: "PDF", then the destinations the desktop
    // reports. Read from the printer service on first use and by Refresh.
    TStrings* GetPrinters();
    void Refresh();

    // The chosen printer's index in Printers. Setting -1 chooses the
    // desktop's default destination, or "PDF" when there is none; another
    // index outside Printers raises EPrinter "Printer index out of range",
    // and a change while printing "Printing in progress".
    int GetPrinterIndex();
    void SetPrinterIndex(int index);

    // Changing these while printing raises "Printing in progress".
    TPrinterOrientation GetOrientation() const { return orientation_; }
    void SetOrientation(TPrinterOrientation orientation);
    int GetCopies() const { return copies_; }
    // Below 1 counts as 1.
    void SetCopies(int copies);
    // Where the document is written as PDF, whatever the printer; the PDF
    // printer needs one.
    const AnsiString& GetFileName() const { return fileName_; }
    void SetFileName(const AnsiString& fileName);

    // The document's title, as the printer shows it.
    AnsiString Title;

    // Starts a document at page 1: EPrinter "Printing in progress" while
    // one is printed, "There is no default printer currently selected"
    // without a printer, "The PDF printer needs a file name to print to"
    // for the PDF printer without FileName (before any page is drawn, so
    // EndDoc never meets it), and the service's refusal as "Cannot create
    // file " + FileName or "Printer selected is not valid".
    void BeginDoc();
    // Prints the page drawn so far and starts a white one.
    void NewPage();
    // Prints the last page and ends the document; PageNumber then tells
    // how many pages it had.
    void EndDoc();
    // Drops the document: nothing of it is printed, Aborted is true until
    // the next BeginDoc.
    void Abort();
    // NewPage, EndDoc and Abort raise "Printer is not currently printing"
    // outside a document; a page the service cannot print aborts the
    // document and raises "Printer selected is not valid".

    bool GetAborted() const { return aborted_; }
    bool GetPrinting() const { return printing_; }
    int GetPageNumber() const { return pageNumber_; }

    // The printable area of the chosen printer in the chosen orientation,
    // in device pixels (HORZRES, VERTRES).
    int GetPageWidth();
    int GetPageHeight();

    TCanvas* GetCanvas() { return canvas_.get(); }
    // The printer's context: the page's while printing, otherwise an
    // information context (GetDeviceCaps, measuring text).
    HDC GetHandle();

private:
    struct Chosen {
        AnsiString name;
        TPrinterPage page;
    };
    void CheckPrinting(bool printing) const;
    void LoadPrinters();
    // The chosen printer's name and page; EPrinter "There is no default
    // printer currently selected" when there is none.
    Chosen Choose();
    void DropInformationContext();
    void EndContexts();
    void EmitPage();
    void ClearPage();
    void FailPrinting();

    std::unique_ptr<TStringList> printers_;
    bool loaded_ = false;
    int printerIndex_ = -1;
    TPrinterOrientation orientation_ = poPortrait;
    int copies_ = 1;
    AnsiString fileName_;
    bool printing_ = false;
    bool aborted_ = false;
    int pageNumber_ = 0;
    std::unique_ptr<TPrinterCanvas> canvas_;
    HDC dc_ = nullptr;
    // The page's bitmap; null while the page is recorded.
    HBITMAP page_ = nullptr;
    std::shared_ptr<PrinterService> service_;
    std::unique_ptr<PrintDocument> document_;
};

// The program's printer, made on first use.
TPrinter* Printer();
// Installs a printer and answers the previous one (the caller's to free);
// null makes a fresh one on the next call to Printer().
std::unique_ptr<TPrinter> SetPrinter(std::unique_ptr<TPrinter> printer);
