// Printing a range of cells on the program's printer: whole documents,
// single pages, documents in parts and a range scaled into a rectangle of a
// page. The cells are laid out in grid pixels, scaled to the printer by the
// ratio of the resolutions and by fitting, and cut into row bands and
// column pages; each cell is painted by ZuroRovaPrintCells.cpp.

#include "ZuroRova.h"
#include "ZuroRova_p.h"
#include "platform/gui/Printers.h"

#include <algorithm>
#include <cmath>
#include <vector>

using zurorova_detail::Guarded;

namespace {

int Round(long double value) {
    return static_cast<int>(std::floor(value + 0.5L));
}

int ScreenPixelsPerInch(int axis) {
    HDC dc = GetDC(nullptr);
    const int dpi = dc ? GetDeviceCaps(dc, axis) : 96;
    if (dc) {
        ReleaseDC(nullptr, dc);
    }
    return dpi > 0 ? dpi : 96;
}

// One page's lines along an axis: the lines in order, the repeated fixed
// lines first.
struct Band {
    std::vector<int> lines;
    int repeated = 0;   // how many of the first lines are repeated fixed ones
    long long size = 0; // grid pixels the band's lines take
};

// Cuts lines into bands that fit `room` printer pixels at `scale`: a line
// whose far edge would pass the room starts the next band, so a line wider
// than the room has a band of its own. From the second band on the fixed
// lines come first again, unless with the next line they leave no room: a
// band always advances.
std::vector<Band> CutBands(const std::vector<int>& lines, const std::vector<int>& sizes,
                           const std::vector<int>& fixed, long long gridLine, long double scale,
                           long long firstRoom, long long room) {
    std::vector<Band> bands;
    long long fixedSize = 0;
    for (const int f : fixed) {
        fixedSize += sizes[static_cast<size_t>(f)];
    }
    const auto fits = [&](long long farEdge, long long available) {
        return static_cast<long double>(farEdge - 1) * scale <=
               static_cast<long double>(available - 1);
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        const int line = lines[i];
        const long long size = sizes[static_cast<size_t>(line)];
        if (!bands.empty()) {
            Band& band = bands.back();
            const long long roomHere = bands.size() == 1 ? firstRoom : room;
            if (fits(gridLine + band.size + size, roomHere)) {
                band.lines.push_back(line);
                band.size += size;
                continue;
            }
        }
        Band band;
        const bool isFixed = std::find(fixed.begin(), fixed.end(), line) != fixed.end();
        const long long roomHere = bands.empty() ? firstRoom : room;
        if (!bands.empty() && !isFixed && !fixed.empty() &&
            fits(gridLine + fixedSize + size, roomHere)) {
            band.lines = fixed;
            band.repeated = static_cast<int>(fixed.size());
            band.size = fixedSize;
        }
        band.lines.push_back(line);
        band.size += size;
        bands.push_back(std::move(band));
    }
    return bands;
}

} // namespace

struct TZuroRova::TPrintJobState {
    TPrinter* printer = nullptr;
    TCanvas* canvas = nullptr;
    int page = -1;
    int mode = 0;
    long double scaleX = 1, scaleY = 1, ratioX = 1, ratioY = 1;
    int pageWidth = 0, pageHeight = 0;
    int left = 0, top = 0, right = 0, bottom = 0;
    int headerHeight = 0, footerHeight = 0;
    bool gridLines = false;
    int gridLine = 0;
    bool printed = false;  // the current page is printed
    int firstPageRow = -1; // the first row (not repeated) on the page
    int firstPageCol = -1;
    bool repeatingRows = false;
    int resumeRow = -1;
};

void TZuroRova::PrintPageBegin(int page) {
    if (OnPrintPageBegin) {
        Guarded([&] { OnPrintPageBegin(this, page); });
    }
}

void TZuroRova::PrintPageContinued(int page) {
    if (OnPrintPageContinued) {
        Guarded([&] { OnPrintPageContinued(this, page); });
    }
}

int TZuroRova::Print() {
    const int first = GetSpreadsheetHeaders() && (PrintOptions & poPrintSpreadsheetHeaders) == 0;
    return DoPrint(Printer()->GetCanvas(), -1, 0, 0, first, first, GetColCount() - 1,
                   GetRowCount() - 1, 0);
}

int TZuroRova::PrintPage(int page) {
    if (page < 0) {
        return -1;
    }
    const int first = GetSpreadsheetHeaders() && (PrintOptions & poPrintSpreadsheetHeaders) == 0;
    return DoPrint(Printer()->GetCanvas(), page, 0, 0, first, first, GetColCount() - 1,
                   GetRowCount() - 1, 0);
}

int TZuroRova::PrintRange(int fromCol, int fromRow, int toCol, int toRow) {
    if (fromCol < 0 || fromRow < 0 || toCol >= GetColCount() || toRow >= GetRowCount() ||
        fromCol > toCol || fromRow > toRow) {
        return -1;
    }
    return DoPrint(Printer()->GetCanvas(), -1, 0, 0, fromCol, fromRow, toCol, toRow, 0);
}

int TZuroRova::BeginPrint() {
    const int first = GetSpreadsheetHeaders() && (PrintOptions & poPrintSpreadsheetHeaders) == 0;
    return DoPrint(Printer()->GetCanvas(), -1, 1, 0, first, first, GetColCount() - 1,
                   GetRowCount() - 1, 0);
}

int TZuroRova::ContinuePrint(int offset, long double position) {
    const int first = GetSpreadsheetHeaders() && (PrintOptions & poPrintSpreadsheetHeaders) == 0;
    return DoPrint(Printer()->GetCanvas(), -1, 2, offset, first, first, GetColCount() - 1,
                   GetRowCount() - 1, position);
}

int TZuroRova::EndPrint(int offset, long double position) {
    const int first = GetSpreadsheetHeaders() && (PrintOptions & poPrintSpreadsheetHeaders) == 0;
    return DoPrint(Printer()->GetCanvas(), -1, 3, offset, first, first, GetColCount() - 1,
                   GetRowCount() - 1, position);
}

bool TZuroRova::PrintAt(TRect& rect, bool shrink, bool expand) {
    const int first = GetSpreadsheetHeaders() && (PrintOptions & poPrintSpreadsheetHeaders) == 0;
    return DoPrintAt(rect, shrink, expand, first, first, GetColCount() - 1, GetRowCount() - 1);
}

bool TZuroRova::PrintRangeAt(int fromCol, int fromRow, int toCol, int toRow, TRect& rect,
                             bool shrink, bool expand) {
    if (fromCol < 0 || fromRow < 0 || toCol >= GetColCount() || toRow >= GetRowCount() ||
        fromCol > toCol || fromRow > toRow) {
        return false;
    }
    return DoPrintAt(rect, shrink, expand, fromCol, fromRow, toCol, toRow);
}

namespace {

// Draws (or only measures) a header's or footer's lines word-wrapped in
// the rectangle; answers the text's height, 0 without lines.
int HeaderFooterText(TCanvas* canvas, TZuroRovaPrintHeaderFooter* part, const TRect& r,
                     long double ratioY, bool useFontColors, bool draw) {
    if (part->GetLines()->Count() == 0) {
        return 0;
    }
    AnsiString text = part->GetLines()->GetText();
    while (!text.IsEmpty() && (text[text.Length()] == '\n' || text[text.Length()] == '\r')) {
        text = text.SubString(1, text.Length() - 1);
    }
    const WideString wide = AnsiToWide(text);
    TZuroRova::ScalePrintFont(canvas, part->GetFont(), !useFontColors, ratioY, ratioY);
    canvas->GetBrush()->SetColor(clWhite);
    const UINT align = part->Alignment == taRightJustify ? DT_RIGHT
                       : part->Alignment == taCenter     ? DT_CENTER
                                                         : DT_LEFT;
    const UINT flags = DT_WORDBREAK | DT_NOPREFIX | align;
    TRect m = r;
    const int height = DrawTextWide(canvas->GetHandle(), wide.c_bstr(),
                                    static_cast<int>(wide.Length()), &m, flags | DT_CALCRECT);
    if (draw) {
        TRect d = r;
        SetBkMode(canvas->GetHandle(), TRANSPARENT);
        DrawTextWide(canvas->GetHandle(), wide.c_bstr(), static_cast<int>(wide.Length()), &d,
                     flags);
    }
    return height;
}

} // namespace

int TZuroRova::DoPrint(TCanvas* canvas, int page, int mode, int offset, int fromCol, int fromRow,
                       int toCol, int toRow, long double position) {
    if (CheckEditorMode()) {
        return -1;
    }
    struct Restore {
        TZuroRova* grid;
        ~Restore() {
            try {
                grid->CheckAlwaysShowEditor();
            } catch (...) {
            }
        }
    } restore{this};

    TPrintJobState job;
    job.printer = Printer();
    job.canvas = canvas;
    job.page = page;
    job.mode = mode;
    const bool continuing = mode == 2 || mode == 3;
    if (continuing && !job.printer->GetPrinting()) {
        throw EPrinter("Printer is not currently printing");
    }
    if (!(position >= 0 && position < 1)) {
        position = 0;
    }

    // 1. Zero-width columns at both ends are skipped.
    job.gridLines = (PrintOptions & poPrintGridLines) != 0;
    const auto colWidth = [&](int c) {
        const int w = GetColWidths(c) - (job.gridLines ? 0 : ColumnGridLineWidth(c));
        return std::max(0, w);
    };
    const auto rowHeight = [&](int r) {
        const int h = GetRowHeights(r) - (job.gridLines ? 0 : RowGridLineWidth(r));
        return std::max(0, h);
    };
    std::vector<int> colSizes(static_cast<size_t>(toCol) + 1, 0);
    std::vector<int> rowSizes(static_cast<size_t>(toRow) + 1, 0);
    std::vector<int> cols;
    std::vector<int> rows;
    for (int c = fromCol; c <= toCol; ++c) {
        colSizes[static_cast<size_t>(c)] = colWidth(c);
        if (colSizes[static_cast<size_t>(c)] > 0) {
            cols.push_back(c);
        }
    }
    for (int r = fromRow; r <= toRow; ++r) {
        rowSizes[static_cast<size_t>(r)] = rowHeight(r);
        if (rowSizes[static_cast<size_t>(r)] > 0) {
            rows.push_back(r);
        }
    }
    // Nothing to print begins no document.
    if (cols.empty() || rows.empty()) {
        return 0;
    }
    std::vector<int> fixedCols;
    std::vector<int> fixedRows;
    if ((PrintOptions & poRepeatFixedCols) != 0 && fromCol < GetFixedCols()) {
        for (const int c : cols) {
            if (c < GetFixedCols()) {
                fixedCols.push_back(c);
            }
        }
    }
    if ((PrintOptions & poRepeatFixedRows) != 0 && fromRow < GetFixedRows()) {
        for (const int r : rows) {
            if (r < GetFixedRows()) {
                fixedRows.push_back(r);
            }
        }
    }
    job.gridLine = job.gridLines ? GetGridLineWidth() : 0;

    HDC printerDC = job.printer->GetHandle();
    job.ratioX = static_cast<long double>(GetDeviceCaps(printerDC, LOGPIXELSX)) /
                 ScreenPixelsPerInch(LOGPIXELSX);
    job.ratioY = static_cast<long double>(GetDeviceCaps(printerDC, LOGPIXELSY)) /
                 ScreenPixelsPerInch(LOGPIXELSY);
    job.scaleX = job.ratioX;
    job.scaleY = job.ratioY;
    job.pageWidth = job.printer->GetPageWidth();
    job.pageHeight = job.printer->GetPageHeight();
    job.left = Round(PrintMargins->Left * job.pageWidth);
    job.right = Round(PrintMargins->Right * job.pageWidth);
    job.top = Round(PrintMargins->Top * job.pageHeight);
    job.bottom = Round(PrintMargins->Bottom * job.pageHeight);
    const int firstTop =
        continuing ? Round(job.pageHeight * position) + Round(offset * job.ratioY) : job.top;

    // The header's and footer's heights, measured on the printer's canvas.
    TCanvas* measure = job.printer->GetCanvas();
    const bool fontColors = (PrintOptions & poUseFontColors) != 0;
    const TRect textRoom(job.left, job.top, job.pageWidth - job.right, job.pageHeight - job.bottom);
    const int headerText =
        HeaderFooterText(measure, PrintHeader.get(), textRoom, job.ratioY, fontColors, false);
    job.headerHeight =
        headerText > 0 ? headerText + Round(job.pageHeight * PrintHeader->Distance) : 0;
    const int footerText =
        HeaderFooterText(measure, PrintFooter.get(), textRoom, job.ratioY, fontColors, false);
    job.footerHeight =
        footerText > 0 ? footerText + Round(job.pageHeight * PrintFooter->Distance) : 0;

    const long long roomX = job.pageWidth - job.left - job.right;
    const long long roomY =
        job.pageHeight - job.top - job.bottom - job.headerHeight - job.footerHeight;
    const long long firstRoomY =
        continuing ? job.pageHeight - firstTop - job.bottom - job.footerHeight : roomY;

    // 5. Fitting: expand, then shrink, the aspect kept.
    long long totalW = 0;
    long long totalH = 0;
    long long fixedW = 0;
    long long fixedH = 0;
    for (const int c : cols) {
        totalW += colSizes[static_cast<size_t>(c)];
    }
    for (const int r : rows) {
        totalH += rowSizes[static_cast<size_t>(r)];
    }
    for (const int c : fixedCols) {
        fixedW += colSizes[static_cast<size_t>(c)];
    }
    for (const int r : fixedRows) {
        fixedH += rowSizes[static_cast<size_t>(r)];
    }
    const TZuroRovaPrintToFitOptions& fit = *PrintToFitOptions;
    const auto fitFactor = [&](int pages, long long total, long long fixed, long long room,
                               long double scale) {
        const long double sum = static_cast<long double>(total) + pages * job.gridLine +
                                static_cast<long double>(pages - 1) * fixed;
        return sum > 0 ? static_cast<long double>(room) * pages / sum / scale : 1.0L;
    };
    if (fit.ExpandToPagesWide > 0 || fit.ExpandToPagesTall > 0) {
        long double factor = 1;
        if (fit.ExpandToPagesWide > 0) {
            factor = std::max(factor,
                              fitFactor(fit.ExpandToPagesWide, totalW, fixedW, roomX, job.scaleX));
        }
        if (fit.ExpandToPagesTall > 0) {
            factor = std::max(factor,
                              fitFactor(fit.ExpandToPagesTall, totalH, fixedH, roomY, job.scaleY));
        }
        job.scaleX *= factor;
        job.scaleY *= factor;
    }
    if (fit.ShrinkToPagesWide > 0 || fit.ShrinkToPagesTall > 0) {
        long double factor = 1;
        if (fit.ShrinkToPagesWide > 0) {
            factor = std::min(factor,
                              fitFactor(fit.ShrinkToPagesWide, totalW, fixedW, roomX, job.scaleX));
        }
        if (fit.ShrinkToPagesTall > 0) {
            factor = std::min(factor,
                              fitFactor(fit.ShrinkToPagesTall, totalH, fixedH, roomY, job.scaleY));
        }
        job.scaleX *= factor;
        job.scaleY *= factor;
    }

    // 6. The page count check: the scales shrink by steps of 0.99 until
    // the pages fit; the first fitting step is found by bisection.
    const auto cut = [&](long double sx, long double sy, std::vector<Band>& colPages,
                         std::vector<Band>& rowBands) {
        colPages = CutBands(cols, colSizes, fixedCols, job.gridLine, sx, roomX, roomX);
        rowBands = CutBands(rows, rowSizes, fixedRows, job.gridLine, sy, firstRoomY, roomY);
    };
    const auto fitsPages = [&](const std::vector<Band>& colPages,
                               const std::vector<Band>& rowBands) {
        return (fit.ShrinkToPagesWide == 0 || colPages.size() <= fit.ShrinkToPagesWide) &&
               (fit.ShrinkToPagesTall == 0 || rowBands.size() <= fit.ShrinkToPagesTall);
    };
    std::vector<Band> colPages;
    std::vector<Band> rowBands;
    cut(job.scaleX, job.scaleY, colPages, rowBands);
    if (!fitsPages(colPages, rowBands)) {
        const long double sx = job.scaleX;
        const long double sy = job.scaleY;
        const auto tryStep = [&](long long k) {
            const long double f = std::pow(0.99L, static_cast<long double>(k));
            cut(sx * f, sy * f, colPages, rowBands);
            return fitsPages(colPages, rowBands);
        };
        // Far enough that every line is under a printer pixel.
        constexpr long long kLastStep = 4096;
        long long fails = 0;
        long long fitsAt = 1;
        while (fitsAt < kLastStep && !tryStep(fitsAt)) {
            fails = fitsAt;
            fitsAt *= 2;
        }
        fitsAt = std::min(fitsAt, kLastStep);
        while (fitsAt - fails > 1) {
            const long long mid = fails + (fitsAt - fails) / 2;
            (tryStep(mid) ? fitsAt : fails) = mid;
        }
        const long double f = std::pow(0.99L, static_cast<long double>(fitsAt));
        job.scaleX = sx * f;
        job.scaleY = sy * f;
        cut(job.scaleX, job.scaleY, colPages, rowBands);
    }

    const int totalPages = static_cast<int>(colPages.size() * rowBands.size());
    const bool everyPage = page == -1;
    // Any canvas but the printer's is a preview: its pages are drawn over
    // one another and no printer document is begun (the printer's context
    // answers as the reference device without one).
    const bool preview = canvas != nullptr && canvas != job.printer->GetCanvas();
    // A page past the last prints nothing and begins no document; its
    // preview is a white page.
    if (!everyPage && (page < 1 || page > totalPages) && !preview) {
        return 0;
    }
    if (canvas == nullptr) {
        return totalPages;
    }

    // 2. The first page.
    TCanvas* c = canvas;
    c->GetBrush()->SetStyle(bsSolid);
    c->GetPen()->SetStyle(psSolid);
    if (preview) {
        c->GetBrush()->SetColor(clWhite);
        c->FillRect(c->GetClipRect());
    } else if (!continuing) {
        job.printer->BeginDoc();
    }
    int pageIndex = 0;
    int usedHeight = 0;
    int lastTop = job.top;
    int lastHeader = 0;
    const auto startPage = [&](bool firstBand) {
        printOuterBorders_.clear();
        job.printed = everyPage || page == pageIndex + 1;
        PrintPageBegin(preview ? pageIndex + 1 : job.printer->GetPageNumber());
        const int top = continuing && firstBand ? firstTop : job.top;
        int header = 0;
        if (!(continuing && firstBand)) {
            const TRect r(job.left, job.top, job.pageWidth - job.right,
                          job.pageHeight - job.bottom);
            const int text =
                HeaderFooterText(c, PrintHeader.get(), r, job.ratioY, fontColors, job.printed);
            header = text > 0 ? text + Round(job.pageHeight * PrintHeader->Distance) : 0;
        }
        lastTop = top;
        lastHeader = header;
    };
    const auto endPage = [&](bool withFooter) {
        if (job.printed) {
            PrintOuterBorders(job);
            if (withFooter && job.footerHeight > 0) {
                const int bottom = job.pageHeight - job.bottom;
                const TRect r(job.left, bottom - footerText, job.pageWidth - job.right, bottom);
                HeaderFooterText(c, PrintFooter.get(), r, job.ratioY, fontColors, true);
            }
        }
    };

    try {
        if (continuing) {
            PrintPageContinued(job.printer->GetPageNumber());
            printOuterBorders_.clear();
            job.printed = true;
            lastTop = firstTop;
            lastHeader = 0;
        } else {
            startPage(true);
        }
        for (size_t b = 0; b < rowBands.size(); ++b) {
            const Band& band = rowBands[b];
            for (size_t p = 0; p < colPages.size(); ++p) {
                if (b > 0 || p > 0) {
                    endPage(true);
                    ++pageIndex;
                    if (everyPage && !preview) {
                        job.printer->NewPage();
                    }
                    startPage(b == 0);
                }
                if (!job.printed) {
                    continue;
                }
                const Band& colPage = colPages[p];
                const int originX = job.left;
                const int originY = lastTop + lastHeader;
                // The lines' offsets in grid pixels from the page's origin.
                std::vector<long long> xs(colPage.lines.size() + 1);
                std::vector<long long> ys(band.lines.size() + 1);
                xs[0] = job.gridLine;
                ys[0] = job.gridLine;
                for (size_t i = 0; i < colPage.lines.size(); ++i) {
                    xs[i + 1] = xs[i] + colSizes[static_cast<size_t>(colPage.lines[i])];
                }
                for (size_t i = 0; i < band.lines.size(); ++i) {
                    ys[i + 1] = ys[i] + rowSizes[static_cast<size_t>(band.lines[i])];
                }
                const auto edge = [](int origin, long long offset, long double scale) {
                    return origin + Round(static_cast<long double>(offset) * scale);
                };
                // The scaled end grows until the scaled size is at least the
                // scale times the size.
                const auto grownEnd = [](int start, int end, long long size, long double scale) {
                    while (size > 0 && static_cast<long double>(end - start) <
                                           static_cast<long double>(size) * scale - 1e-9L) {
                        ++end;
                    }
                    return end;
                };
                job.firstPageCol = colPage.lines.front();
                job.firstPageRow = band.lines.front();
                job.repeatingRows = band.repeated > 0;
                job.resumeRow = band.repeated < static_cast<int>(band.lines.size())
                                    ? band.lines[static_cast<size_t>(band.repeated)]
                                    : -1;
                for (size_t i = 0; i < colPage.lines.size(); ++i) {
                    const int col = colPage.lines[i];
                    for (size_t j = 0; j < band.lines.size(); ++j) {
                        const int row = band.lines[j];
                        size_t lastI = i;
                        size_t lastJ = j;
                        TZuroRovaCell* cell = nullptr;
                        try {
                            cell = ReadCell(col, row);
                        } catch (const Exception&) {
                            continue;
                        }
                        if (cell && cell->GetMerged() && cell->GetStartCol() >= 0 &&
                            cell->GetStartRow() >= 0) {
                            const int sc = cell->GetStartCol();
                            const int ec = cell->GetEndCol();
                            const int sr = cell->GetStartRow();
                            const int er = cell->GetEndRow();
                            const auto inCols = [&](size_t k) {
                                return colPage.lines[k] >= sc && colPage.lines[k] <= ec;
                            };
                            const auto inRows = [&](size_t k) {
                                return band.lines[k] >= sr && band.lines[k] <= er;
                            };
                            // Printed once per page, at its first line there.
                            if ((i > 0 && inCols(i - 1)) || (j > 0 && inRows(j - 1))) {
                                continue;
                            }
                            while (lastI + 1 < colPage.lines.size() && inCols(lastI + 1)) {
                                ++lastI;
                            }
                            while (lastJ + 1 < band.lines.size() && inRows(lastJ + 1)) {
                                ++lastJ;
                            }
                        }
                        const int l = edge(originX, xs[i], job.scaleX);
                        const int t = edge(originY, ys[j], job.scaleY);
                        const int r = grownEnd(l, edge(originX, xs[lastI + 1], job.scaleX),
                                               xs[lastI + 1] - xs[i], job.scaleX);
                        const int bt = grownEnd(t, edge(originY, ys[lastJ + 1], job.scaleY),
                                                ys[lastJ + 1] - ys[j], job.scaleY);
                        PrintCell(job, col, row, TRect(l, t, r, bt), i == 0, j == 0,
                                  static_cast<int>(j) < band.repeated);
                    }
                }
            }
        }
        usedHeight = static_cast<int>(job.gridLine + rowBands.back().size);
        endPage(mode == 0 || mode == 3);
    } catch (...) {
        printOuterBorders_.clear();
        throw;
    }
    printOuterBorders_.clear();

    // 12. The result.
    if (preview) {
        return totalPages;
    }
    if (mode == 1 || mode == 2) {
        return Round(static_cast<long double>(usedHeight) * job.scaleY / job.ratioY +
                     static_cast<long double>(lastTop + lastHeader) / job.ratioY);
    }
    job.printer->EndDoc();
    return job.printer->GetPageNumber();
}

void TZuroRova::PrintOuterBorders(TPrintJobState& job) {
    for (TPrintOuterBorder& border : printOuterBorders_) {
        PrintOuterBorder(job.canvas, border.Rect, border.Cell, job.scaleX, job.scaleY);
    }
    printOuterBorders_.clear();
}

void TZuroRova::PrintCell(TPrintJobState& job, int col, int row, const TRect& rect,
                          bool firstColOnPage, bool firstRowOnPage, bool repeatedRow) {
    TCanvas* canvas = job.canvas;
    TZuroRovaCell* cell = ReadCell(col, row);
    int endCol = col;
    int endRow = row;
    if (cell && cell->GetMerged() && cell->GetEndCol() >= 0 && cell->GetEndRow() >= 0) {
        endCol = std::min(cell->GetEndCol(), GetColCount() - 1);
        endRow = std::min(cell->GetEndRow(), GetRowCount() - 1);
    }
    const bool fixed = cell ? cell->GetFixed() : col < GetFixedCols() || row < GetFixedRows();
    // 1. The colour and font, as the draw-state event leaves them.
    TColor colour = cell ? cell->GetColor() : CellColor(col, row);
    TFont font;
    font.Assign(cell ? &cell->CalcFont() : &CellFont(col, row));
    TGridDrawState state;
    if (fixed) {
        state << gdFixed;
    }
    GetDrawState(col, row, state, colour, &font);
    printCellFixed_ = fixed;

    // The content leaves out the right and bottom grid lines drawn.
    const bool horz = (Options & (fixed ? pgoFixedHorzLine : pgoHorzLine)) != 0;
    const bool vert = (Options & (fixed ? pgoFixedVertLine : pgoVertLine)) != 0;
    const int bottomLine = job.gridLines && horz ? Round(RowGridLineWidth(endRow) * job.scaleY) : 0;
    const int rightLine =
        job.gridLines && vert ? Round(ColumnGridLineWidth(endCol) * job.scaleX) : 0;
    TRect content(rect.Left, rect.Top, rect.Right - rightLine, rect.Bottom - bottomLine);

    // 2. The content.
    const int absCol = ColumnAbsoluteNumber(col);
    const int absRow = RowAbsoluteNumber(row);
    const WideString plain = cell ? cell->GetPlainText() : WideString();
    if (GetSpreadsheetHeaders() && (absCol == 0 || absRow == 0) && plain.IsEmpty()) {
        PrintSpreadsheetHeading(canvas, content, absCol, absRow, &font, job.scaleY, job.ratioY);
    } else {
        TRect inner = content;
        PrintInnerBorder(canvas, inner, cell, job.scaleX, job.scaleY);
        if (CellIsButton(col, row)) {
            PrintButton(canvas, inner, cell, job.scaleX, job.scaleY);
        } else if (CellIsCheckBox(col, row)) {
            PrintCheckBox(canvas, inner, CellCheckBoxChecked(col, row),
                          CellCheckBoxAlignment(col, row), job.scaleX, job.scaleY, job.ratioX,
                          job.ratioY, cell, colour, &font);
        } else {
            PrintText(canvas, inner, cell, job.scaleX, job.scaleY, job.ratioX, job.ratioY, colour,
                      &font);
        }
    }

    // 3. The grid lines, after the content.
    if (!job.gridLines) {
        return;
    }
    const auto fill = [&](const TRect& r, TColor c) {
        if (r.Left < r.Right && r.Top < r.Bottom) {
            HBRUSH brush = CreateSolidBrush(ColorToRGB(c));
            RECT rr{r.Left, r.Top, r.Right, r.Bottom};
            FillRect(canvas->GetHandle(), &rr, brush);
            DeleteObject(brush);
        }
    };
    const auto lineColour = [&](TColor own) {
        if (fixed) {
            return (PrintOptions & poUseFixedGridLineColor) != 0 ? FixedGridLineColor : clBlack;
        }
        return (PrintOptions & poUseGridLineColor) != 0 ? own : clBlack;
    };
    const int gridTop = Round(job.gridLine * job.scaleY);
    const int gridLeft = Round(job.gridLine * job.scaleX);
    int topLine = 0;
    if (horz && bottomLine > 0) {
        fill(TRect(rect.Left, rect.Bottom - bottomLine, rect.Right, rect.Bottom),
             lineColour(GridLineColorBottom(endCol, endRow)));
    }
    if (horz && firstRowOnPage && gridTop > 0 &&
        (fixed || !job.repeatingRows || repeatedRow || row < job.resumeRow)) {
        fill(TRect(rect.Left, rect.Top - gridTop, rect.Right, rect.Top),
             lineColour(GridLineColorBottom(endCol, endRow)));
        topLine = gridTop;
    }
    if (vert && rightLine > 0) {
        fill(TRect(rect.Right - rightLine, rect.Top, rect.Right, rect.Bottom),
             lineColour(GridLineColorRight(endCol, endRow)));
    }
    if (vert && firstColOnPage && gridLeft > 0) {
        const TColor own = fixed ? FixedGridLineColor : GridLineColor;
        fill(TRect(rect.Left - gridLeft, rect.Top - (fixed ? topLine : 0), rect.Left, rect.Bottom),
             lineColour(own));
    }
    // The outer border, painted over the neighbours at the page's end.
    const TZuroRovaCellOuterBorder* outer = cell ? cell->ReadFOuterBorder() : nullptr;
    if (outer && (outer->GetWidthLeft() > 0 || outer->GetWidthTop() > 0 ||
                  outer->GetWidthRight() > 0 || outer->GetWidthBottom() > 0)) {
        printOuterBorders_.push_back({content, cell});
    }
}

bool TZuroRova::DoPrintAt(TRect& rect, bool shrink, bool expand, int fromCol, int fromRow,
                          int toCol, int toRow) {
    if (CheckEditorMode()) {
        return false;
    }
    bool ok = true;
    try {
        TPrintJobState job;
        job.printer = Printer();
        job.canvas = job.printer->GetCanvas();
        job.gridLines = (PrintOptions & poPrintGridLines) != 0;
        job.gridLine = job.gridLines ? GetGridLineWidth() : 0;
        HDC dc = job.printer->GetHandle();
        job.ratioX = static_cast<long double>(GetDeviceCaps(dc, LOGPIXELSX)) /
                     ScreenPixelsPerInch(LOGPIXELSX);
        job.ratioY = static_cast<long double>(GetDeviceCaps(dc, LOGPIXELSY)) /
                     ScreenPixelsPerInch(LOGPIXELSY);
        job.scaleX = job.ratioX;
        job.scaleY = job.ratioY;
        const int pageWidth = job.printer->GetPageWidth();
        const int pageHeight = job.printer->GetPageHeight();
        // 1. The range's size.
        const auto colWidth = [&](int c) {
            return std::max(0, GetColWidths(c) - (job.gridLines ? 0 : ColumnGridLineWidth(c)));
        };
        const auto rowHeight = [&](int r) {
            return std::max(0, GetRowHeights(r) - (job.gridLines ? 0 : RowGridLineWidth(r)));
        };
        long long totalW = job.gridLine;
        long long totalH = job.gridLine;
        for (int c = fromCol; c <= toCol; ++c) {
            totalW += colWidth(c);
        }
        for (int r = fromRow; r <= toRow; ++r) {
            totalH += rowHeight(r);
        }
        // 2. An empty or overlong rectangle takes the page's edge.
        if (rect.Left >= rect.Right || rect.Right > pageWidth) {
            rect.Right = pageWidth;
        }
        if (rect.Top >= rect.Bottom || rect.Bottom > pageHeight) {
            rect.Bottom = pageHeight;
        }
        // 3. Expanding or shrinking into the rectangle, the aspect kept.
        const long double width = rect.Width();
        const long double height = rect.Height();
        if (totalW > 0 && totalH > 0) {
            // Expanding stops where the first side fills the rectangle:
            // growing on to the other side would print past the first.
            if (expand) {
                const long double factor =
                    std::min(width / (totalW * job.scaleX), height / (totalH * job.scaleY));
                if (factor > 1) {
                    job.scaleX *= factor;
                    job.scaleY *= factor;
                }
            }
            if (shrink) {
                if (width < totalW * job.scaleX) {
                    const long double s = width / totalW;
                    job.scaleY *= s / job.scaleX;
                    job.scaleX = s;
                }
                if (height < totalH * job.scaleY) {
                    const long double s = height / totalH;
                    job.scaleX *= s / job.scaleY;
                    job.scaleY = s;
                }
            }
        }
        // 4. Every cell whose top-left lies in the range.
        job.printed = true;
        printOuterBorders_.clear();
        const int originX = rect.Left;
        const int originY = rect.Top;
        int lastRight = rect.Right;
        int lastBottom = rect.Bottom;
        long long x = job.gridLine;
        for (int col = fromCol; col <= toCol; ++col) {
            const int w = colWidth(col);
            long long y = job.gridLine;
            for (int row = fromRow; row <= toRow; ++row) {
                const int h = rowHeight(row);
                TZuroRovaCell* cell = ReadCell(col, row);
                long long spanW = w;
                long long spanH = h;
                if (cell && cell->GetMerged()) {
                    if (cell->GetStartCol() != col || cell->GetStartRow() != row) {
                        y += h;
                        continue;
                    }
                    for (int c = col + 1; c <= std::min(cell->GetEndCol(), GetColCount() - 1);
                         ++c) {
                        spanW += colWidth(c);
                    }
                    for (int r = row + 1; r <= std::min(cell->GetEndRow(), GetRowCount() - 1);
                         ++r) {
                        spanH += rowHeight(r);
                    }
                }
                if (spanW > 0 && spanH > 0) {
                    const int l = originX + Round(x * job.scaleX);
                    const int t = originY + Round(y * job.scaleY);
                    const int r = originX + Round((x + spanW) * job.scaleX);
                    const int b = originY + Round((y + spanH) * job.scaleY);
                    PrintCell(job, col, row, TRect(l, t, r, b), col == fromCol, row == fromRow,
                              false);
                    lastRight = r;
                    lastBottom = b;
                }
                y += h;
            }
            x += w;
        }
        // 5. The outer borders over everything.
        PrintOuterBorders(job);
        rect.Right = lastRight;
        rect.Bottom = lastBottom;
    } catch (...) {
        printOuterBorders_.clear();
        ok = false;
    }
    try {
        CheckAlwaysShowEditor();
    } catch (...) {
    }
    return ok;
}
