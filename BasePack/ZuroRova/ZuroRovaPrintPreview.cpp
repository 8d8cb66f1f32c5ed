// The print preview: the pages the printing code lays out, drawn into a
// metafile that has the printer's context as its reference device, so the
// text is measured and the cells are cut into pages exactly as they print.
// The metafile is the size of the printer's page and goes to an image
// control as its picture.

#include "ZuroRova.h"
#include "ZuroRova_p.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Printers.h"

#include <algorithm>

int TZuroRova::PrintPreview(TImage* image, int page) {
    const int first = GetSpreadsheetHeaders() && (PrintOptions & poPrintSpreadsheetHeaders) == 0;
    return DoPrintPreview(image, page, first, first, GetColCount() - 1, GetRowCount() - 1);
}

int TZuroRova::PrintPreviewRange(int fromCol, int fromRow, int toCol, int toRow, TImage* image,
                                 int page) {
    if (fromCol < 0 || fromRow < 0 || toCol >= GetColCount() || toRow >= GetRowCount() ||
        fromCol > toCol || fromRow > toRow) {
        return -1;
    }
    return DoPrintPreview(image, page, fromCol, fromRow, toCol, toRow);
}

int TZuroRova::PrintPreviewMetafile(TMetafile* metafile, int page, int fromCol, int fromRow,
                                    int toCol, int toRow) {
    if (metafile == nullptr) {
        return DoPrint(nullptr, page, 0, 0, fromCol, fromRow, toCol, toRow, 0);
    }
    TPrinter* printer = Printer();
    HDC reference = printer->GetHandle();
    // The printer's page in hundredths of a millimetre: the metafile's frame.
    const int dpiX = std::max(1, GetDeviceCaps(reference, LOGPIXELSX));
    const int dpiY = std::max(1, GetDeviceCaps(reference, LOGPIXELSY));
    TMetafile drawn;
    drawn.SetMMWidth(MulDiv(printer->GetPageWidth(), 2540, dpiX));
    drawn.SetMMHeight(MulDiv(printer->GetPageHeight(), 2540, dpiY));
    int pages = 0;
    {
        TMetafileCanvas canvas(&drawn, reference);
        pages = DoPrint(&canvas, page, 0, 0, fromCol, fromRow, toCol, toRow, 0);
    }
    // An editor that stays open leaves the picture as it was.
    if (pages >= 0) {
        metafile->Assign(&drawn);
    }
    return pages;
}

int TZuroRova::DoPrintPreview(TImage* image, int page, int fromCol, int fromRow, int toCol,
                              int toRow) {
    if (image == nullptr) {
        return PrintPreviewMetafile(nullptr, page, fromCol, fromRow, toCol, toRow);
    }
    TMetafile metafile;
    const int pages = PrintPreviewMetafile(&metafile, page, fromCol, fromRow, toCol, toRow);
    if (pages < 0) {
        return pages;
    }
    image->SetAutoSize(false);
    image->SetStretch(true);
    image->SetAlign(alNone);
    if (metafile.GetWidth() > 0) {
        image->SetHeight(MulDiv(image->GetWidth(), metafile.GetHeight(), metafile.GetWidth()));
    }
    image->GetPicture()->SetGraphic(&metafile);
    return pages;
}
