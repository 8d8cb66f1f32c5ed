// Printing a range of cells: whole documents, single pages, documents in
// parts and a range scaled into a rectangle of a page. A job first plans its
// pages (the lines printed, the page's measures, the fitting scale, the cut
// into row bands and column pages), then paints them one by one; each cell
// is painted by ZuroRovaPrintCells.cpp.

#include "ZuroRovaPrinter.h"
#include "ZuroRova_p.h"
#include "platform/gui/Printers.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Turns a range of grid lines into printed pages. The public calls come down to DoPrint or
// DoPrintAt, which each build a TZuroRovaPrinter for one job. Print fills a TPagePlan in a fixed
// order, MeasureLines, MeasurePage, FitToPages, CutPages and PaintPages, because each step reads
// what the earlier ones left in the plan and in the ratio and scale members. A ratio is printer
// pixels per screen pixel; a scale is that ratio after fitting. PrintAt works without a plan, but
// both ways end in PrintCell, which queues outer borders for PrintOuterBorders.
int Round(long double value) {
    return static_cast<int>(std::floor(value + 0.5L));
}

// Falls back to 96 both when there is no screen context and when the device answers zero or less,
// so the ratios never divide by zero.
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
    // Grid column or row numbers, not positions, so they index the size vectors directly.
    std::vector<int> lines;
    int repeated = 0;   // how many of the first lines are repeated fixed ones
    // Counts the repeated lines too, but not the leading grid line, which the users of a band add
    // themselves.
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
    // Compares the position of the last pixel, hence the minus one on both sides: at scale 2 and
    // room 100 a far edge of 50 gives 98 against 99 and fits, while 51 gives 100 and does not.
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
        // A fixed line that itself opens a band gets no repeats in front of it: the repeated set
        // already holds that line, and it would be printed twice.
        const bool isFixed = std::find(fixed.begin(), fixed.end(), line) != fixed.end();
        const long long roomHere = bands.empty() ? firstRoom : room;
        if (!bands.empty() && !isFixed && !fixed.empty() &&
            fits(gridLine + fixedSize + size, roomHere)) {
            band.lines = fixed;
            band.repeated = static_cast<int>(fixed.size());
            band.size = fixedSize;
        }
        // Added without testing the room, so each band has at least one line of its own and an
        // oversized line cannot stall the cut.
        band.lines.push_back(line);
        band.size += size;
        bands.push_back(std::move(band));
    }
    return bands;
}

long long Sum(const std::vector<int>& lines, const std::vector<int>& sizes) {
    long long sum = 0;
    for (const int line : lines) {
        sum += sizes[static_cast<size_t>(line)];
    }
    return sum;
}

} // namespace

// A job's pages: the lines printed with their sizes in grid pixels (zero-
// sized ones left out), the fixed lines repeated, the room on a page in
// printer pixels and the cut into pages; then what painting left for the
// job's answer.
struct TZuroRovaPrinter::TPagePlan {
    bool continuing = false; // a document in parts goes on on the current page
    // Indexed by grid line number from zero to the end of the range; entries before the range stay
    // zero.
    std::vector<int> colSizes;
    std::vector<int> rowSizes;
    std::vector<int> cols;
    std::vector<int> rows;
    // Subsets of cols and rows, empty unless repeating is switched on and the range begins among
    // the fixed lines.
    std::vector<int> fixedCols;
    std::vector<int> fixedRows;
    int firstTop = 0; // where the first page's cells begin
    // The height of the text alone; footerHeight_ also has the distance above it.
    int footerText = 0;
    long long roomX = 0;
    long long roomY = 0;
    // Differs from roomY only when continuing, where the first page's cells begin at firstTop and
    // no header is drawn.
    long long firstRoomY = 0;
    std::vector<Band> colPages;
    std::vector<Band> rowBands;
    int usedHeight = 0; // grid pixels the last band takes
    int lastTop = 0;    // the last page's top and header
    int lastHeader = 0;
};

TZuroRovaPrinter::TZuroRovaPrinter(TZuroRova& grid, TCanvas* canvas)
    : grid_(grid), canvas_(canvas) {}

// PaintPages calls this for each page it starts, including those it only passes over on the way to
// a single requested page.
void TZuroRova::PrintPageBegin(int page) {
    if (OnPrintPageBegin) {
        zurorova_detail::Guarded([&] { OnPrintPageBegin(this, page); });
    }
}

void TZuroRova::PrintPageContinued(int page) {
    if (OnPrintPageContinued) {
        zurorova_detail::Guarded([&] { OnPrintPageContinued(this, page); });
    }
}

int TZuroRova::Print() {
    // Becomes 1, leaving out row and column 0, when the grid has spreadsheet headers but the
    // options do not ask for them in print; otherwise 0.
    const int first = GetSpreadsheetHeaders() && (PrintOptions & poPrintSpreadsheetHeaders) == 0;
    // Page -1 stands for all pages, and mode 0 for a document opened and closed within this one
    // call.
    return DoPrint(Printer()->GetCanvas(), -1, 0, 0, first, first, GetColCount() - 1,
                   GetRowCount() - 1, 0);
}

int TZuroRova::PrintPage(int page) {
    // Negative numbers must stop here, since DoPrint would take -1 as all pages. Page 0 goes
    // through and prints nothing.
    if (page < 0) {
        return -1;
    }
    const int first = GetSpreadsheetHeaders() && (PrintOptions & poPrintSpreadsheetHeaders) == 0;
    return DoPrint(Printer()->GetCanvas(), page, 0, 0, first, first, GetColCount() - 1,
                   GetRowCount() - 1, 0);
}

int TZuroRova::PrintRange(int fromCol, int fromRow, int toCol, int toRow) {
    // Tested here because the sizes and cells are later looked up by these numbers without another
    // check. The range is taken as given, so headers are printed if it includes them.
    if (fromCol < 0 || fromRow < 0 || toCol >= GetColCount() || toRow >= GetRowCount() ||
        fromCol > toCol || fromRow > toRow) {
        return -1;
    }
    return DoPrint(Printer()->GetCanvas(), -1, 0, 0, fromCol, fromRow, toCol, toRow, 0);
}

int TZuroRova::BeginPrint() {
    const int first = GetSpreadsheetHeaders() && (PrintOptions & poPrintSpreadsheetHeaders) == 0;
    // Mode 1 opens the document and leaves it open. The answer is the height used on the last page
    // in screen pixels, which can serve as the offset of the next part.
    return DoPrint(Printer()->GetCanvas(), -1, 1, 0, first, first, GetColCount() - 1,
                   GetRowCount() - 1, 0);
}

// Mode 2 goes on on the current page and leaves the document open. The first cells begin at
// position, a fraction of the page's height, plus offset, in screen pixels.
int TZuroRova::ContinuePrint(int offset, long double position) {
    const int first = GetSpreadsheetHeaders() && (PrintOptions & poPrintSpreadsheetHeaders) == 0;
    return DoPrint(Printer()->GetCanvas(), -1, 2, offset, first, first, GetColCount() - 1,
                   GetRowCount() - 1, position);
}

// Mode 3 places its cells as mode 2 does, then draws the last page's footer and closes the
// document.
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

int TZuroRova::DoPrint(TCanvas* canvas, int page, int mode, int offset, int fromCol, int fromRow,
                       int toCol, int toRow, long double position) {
    // The printer object lives for this one call, so no scale or queued border reaches the next
    // job. What a later part needs to know goes back to the caller as the return value.
    return TZuroRovaPrinter(*this, canvas)
        .Print(page, mode, offset, fromCol, fromRow, toCol, toRow, position);
}

bool TZuroRova::DoPrintAt(TRect& rect, bool shrink, bool expand, int fromCol, int fromRow,
                          int toCol, int toRow) {
    // A null canvas here makes PrintAt take the printer's own; in Print a null canvas means that
    // pages are only counted.
    return TZuroRovaPrinter(*this, nullptr)
        .PrintAt(rect, shrink, expand, fromCol, fromRow, toCol, toRow);
}

// Serves both for measuring and for drawing: the height is worked out and returned either way, and
// draw only adds the painting. No lines give 0, by which the callers also drop the distance to the
// cells.
int TZuroRovaPrinter::HeaderFooterText(TCanvas* canvas, TZuroRovaPrintHeaderFooter* part,
                                       const TRect& r, bool draw) const {
    if (part->GetLines()->Count() == 0) {
        return 0;
    }
    AnsiString text = part->GetLines()->GetText();
    // Trailing line breaks would count as empty lines and make the measured part too high.
    while (!text.IsEmpty() && (text[text.Length()] == '\n' || text[text.Length()] == '\r')) {
        text = text.SubString(1, text.Length() - 1);
    }
    const WideString wide = AnsiToWide(text);
    const bool fontColors = (grid_.PrintOptions & TZuroRova::poUseFontColors) != 0;
    // Scaled by the plain device ratio and not by scaleY_, so fitting the cells to pages does not
    // change the size of headers and footers.
    ScalePrintFont(canvas, part->GetFont(), !fontColors, ratioY_, ratioY_);
    canvas->GetBrush()->SetColor(clWhite);
    const UINT align = part->Alignment == taRightJustify ? DT_RIGHT
                       : part->Alignment == taCenter     ? DT_CENTER
                                                         : DT_LEFT;
    const UINT flags = DT_WORDBREAK | DT_NOPREFIX | align;
    TRect m = r;
    // DT_CALCRECT only measures and alters the rectangle it is given, so it works on the copy m
    // and the drawing below starts again from r.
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

int TZuroRovaPrinter::Print(int page, int mode, int offset, int fromCol, int fromRow, int toCol,
                            int toRow, long double position) {
    // Comes before anything is measured or begun, so a refusal leaves the printer as it was.
    if (grid_.CheckEditorMode()) {
        return -1;
    }
    // Runs on every way out from here on, the early returns and exceptions included.
    struct Restore {
        TZuroRova& grid;
        ~Restore() {
            // An exception leaving a destructor while another one is in flight would end the
            // program, so it is swallowed.
            try {
                grid.CheckAlwaysShowEditor();
            } catch (...) {
            }
        }
    } restore{grid_};

    printer_ = Printer();
    TPagePlan plan;
    plan.continuing = mode == 2 || mode == 3;
    // A part can only go on in a document that is already open; without one there is no current
    // page to use.
    if (plan.continuing && !printer_->GetPrinting()) {
        throw EPrinter("Printer is not currently printing");
    }
    // Written as a negated test so that NaN falls to 0 as well, along with negatives and values of
    // 1 or more.
    if (!(position >= 0 && position < 1)) {
        position = 0;
    }
    gridLines_ = (grid_.PrintOptions & TZuroRova::poPrintGridLines) != 0;
    // With grid lines off this is 0, and the strip kept for the line before the first row and
    // column vanishes from all later sums.
    gridLine_ = gridLines_ ? grid_.GetGridLineWidth() : 0;
    MeasureLines(plan, fromCol, fromRow, toCol, toRow);
    // Nothing to print begins no document.
    if (plan.cols.empty() || plan.rows.empty()) {
        return 0;
    }
    MeasurePage(plan, offset, position);
    FitToPages(plan);
    CutPages(plan);

    // Each row band is printed once for each column page: 2 column pages and 3 bands make 6 pages.
    const int totalPages = static_cast<int>(plan.colPages.size() * plan.rowBands.size());
    // Any canvas but the printer's is a preview: its pages are drawn over
    // one another and no printer document is begun (the printer's context
    // answers as the reference device without one).
    const bool preview = canvas_ != nullptr && canvas_ != printer_->GetCanvas();
    // A page past the last prints nothing and begins no document; its
    // preview is a white page.
    if (page != -1 && (page < 1 || page > totalPages) && !preview) {
        return 0;
    }
    // Counting only: the plan is complete at this point, so the answer comes without painting or
    // opening a document.
    if (canvas_ == nullptr) {
        return totalPages;
    }
    PaintPages(plan, page, mode, preview);
    if (preview) {
        return totalPages;
    }
    if (mode == 1 || mode == 2) {
        // Converts the lower edge of the last band from printer to screen pixels. At ratio and
        // scale 6.25, with the cells starting at 300 and 200 grid pixels used, it gives 200 + 48 =
        // 248; as the next offset, 248 * 6.25 = 1550 is the same edge again.
        return Round(static_cast<long double>(plan.usedHeight) * scaleY_ / ratioY_ +
                     static_cast<long double>(plan.lastTop + plan.lastHeader) / ratioY_);
    }
    printer_->EndDoc();
    return printer_->GetPageNumber();
}

// Hidden lines drop out here, so later steps need not test for them. On an empty grid toCol or
// toRow is -1, the loops do not run and Print returns 0.
void TZuroRovaPrinter::MeasureLines(TPagePlan& plan, int fromCol, int fromRow, int toCol,
                                    int toRow) const {
    // A line without its grid line when none are printed; zero-sized lines
    // are left out.
    plan.colSizes.assign(static_cast<size_t>(toCol) + 1, 0);
    plan.rowSizes.assign(static_cast<size_t>(toRow) + 1, 0);
    for (int c = fromCol; c <= toCol; ++c) {
        // A column of 65 with a grid line of 1 counts 65 when lines are printed and 64 when they
        // are not.
        const int w = grid_.GetColWidths(c) - (gridLines_ ? 0 : grid_.ColumnGridLineWidth(c));
        plan.colSizes[static_cast<size_t>(c)] = std::max(0, w);
        if (w > 0) {
            plan.cols.push_back(c);
        }
    }
    for (int r = fromRow; r <= toRow; ++r) {
        const int h = grid_.GetRowHeights(r) - (gridLines_ ? 0 : grid_.RowGridLineWidth(r));
        plan.rowSizes[static_cast<size_t>(r)] = std::max(0, h);
        if (h > 0) {
            plan.rows.push_back(r);
        }
    }
    // Picked from plan.cols, so hidden fixed columns and those before the range are not repeated:
    // with 3 fixed columns and a range from column 1, columns 1 and 2 are.
    if ((grid_.PrintOptions & TZuroRova::poRepeatFixedCols) != 0 &&
        fromCol < grid_.GetFixedCols()) {
        for (const int c : plan.cols) {
            if (c < grid_.GetFixedCols()) {
                plan.fixedCols.push_back(c);
            }
        }
    }
    if ((grid_.PrintOptions & TZuroRova::poRepeatFixedRows) != 0 &&
        fromRow < grid_.GetFixedRows()) {
        for (const int r : plan.rows) {
            if (r < grid_.GetFixedRows()) {
                plan.fixedRows.push_back(r);
            }
        }
    }
}

void TZuroRovaPrinter::MeasurePage(TPagePlan& plan, int offset, long double position) {
    HDC printerDC = printer_->GetHandle();
    // The ratios come first because HeaderFooterText scales its font by them. A 600 dpi printer
    // and a 96 dpi screen give 6.25.
    ratioX_ = static_cast<long double>(GetDeviceCaps(printerDC, LOGPIXELSX)) /
              ScreenPixelsPerInch(LOGPIXELSX);
    ratioY_ = static_cast<long double>(GetDeviceCaps(printerDC, LOGPIXELSY)) /
              ScreenPixelsPerInch(LOGPIXELSY);
    scaleX_ = ratioX_;
    scaleY_ = ratioY_;
    pageWidth_ = printer_->GetPageWidth();
    pageHeight_ = printer_->GetPageHeight();
    const TZuroRovaPrintMargins& margins = *grid_.PrintMargins;
    // Margins are fractions of the page's size: 0.05 of 4800 pixels is 240.
    left_ = Round(margins.Left * pageWidth_);
    right_ = Round(margins.Right * pageWidth_);
    top_ = Round(margins.Top * pageHeight_);
    bottom_ = Round(margins.Bottom * pageHeight_);
    // Position and offset are measured from the page's top edge, so the top margin is not added
    // when continuing.
    plan.firstTop =
        plan.continuing ? Round(pageHeight_ * position) + Round(offset * ratioY_) : top_;

    // The header's and footer's heights, measured on the printer's canvas.
    TCanvas* measure = printer_->GetCanvas();
    const TRect textRoom(left_, top_, pageWidth_ - right_, pageHeight_ - bottom_);
    const int headerText = HeaderFooterText(measure, grid_.PrintHeader.get(), textRoom, false);
    // The distance is a fraction of the page's height and counts only when there is text to keep
    // apart from the cells.
    headerHeight_ =
        headerText > 0 ? headerText + Round(pageHeight_ * grid_.PrintHeader->Distance) : 0;
    plan.footerText = HeaderFooterText(measure, grid_.PrintFooter.get(), textRoom, false);
    footerHeight_ = plan.footerText > 0
                        ? plan.footerText + Round(pageHeight_ * grid_.PrintFooter->Distance)
                        : 0;

    plan.roomX = pageWidth_ - left_ - right_;
    // With a height of 6600, margins of 300 each, a header of 150 and a footer of 100, the cells
    // get 5750.
    plan.roomY = pageHeight_ - top_ - bottom_ - headerHeight_ - footerHeight_;
    // No header is taken off here, as a continued page draws none. With the same numbers and a
    // firstTop of 2000, 4200 remain.
    plan.firstRoomY =
        plan.continuing ? pageHeight_ - plan.firstTop - bottom_ - footerHeight_ : plan.roomY;
}

// Works on totals as if lines could be split anywhere, so its result is an estimate; CutPages
// shrinks further if whole lines need more pages.
void TZuroRovaPrinter::FitToPages(const TPagePlan& plan) {
    // Expanding, then shrinking, the aspect kept.
    const long long totalW = Sum(plan.cols, plan.colSizes);
    const long long totalH = Sum(plan.rows, plan.rowSizes);
    const long long fixedW = Sum(plan.fixedCols, plan.colSizes);
    const long long fixedH = Sum(plan.fixedRows, plan.rowSizes);
    const TZuroRovaPrintToFitOptions& fit = *grid_.PrintToFitOptions;
    // Relates the room of all the pages to what they must hold: the lines, a leading grid line per
    // page and the fixed lines again on each page after the first. A total of 1000 on one page
    // with room 4000, no grid line and scale 6.25 gives 4000 / 1000 / 6.25 = 0.64.
    const auto fitFactor = [&](int pages, long long total, long long fixed, long long room,
                               long double scale) {
        const long double sum = static_cast<long double>(total) + pages * gridLine_ +
                                static_cast<long double>(pages - 1) * fixed;
        return sum > 0 ? static_cast<long double>(room) * pages / sum / scale : 1.0L;
    };
    if (fit.ExpandToPagesWide > 0 || fit.ExpandToPagesTall > 0) {
        // Starting at 1 and taking the larger value means this step never shrinks. When both
        // directions are set, the one needing more growth decides.
        long double factor = 1;
        if (fit.ExpandToPagesWide > 0) {
            factor = std::max(
                factor, fitFactor(fit.ExpandToPagesWide, totalW, fixedW, plan.roomX, scaleX_));
        }
        if (fit.ExpandToPagesTall > 0) {
            factor = std::max(
                factor, fitFactor(fit.ExpandToPagesTall, totalH, fixedH, plan.roomY, scaleY_));
        }
        scaleX_ *= factor;
        scaleY_ *= factor;
    }
    // Reads the scales as expanding left them, so where the two wishes conflict shrinking has the
    // last word. Starting at 1 and taking the smaller value, it never enlarges.
    if (fit.ShrinkToPagesWide > 0 || fit.ShrinkToPagesTall > 0) {
        long double factor = 1;
        if (fit.ShrinkToPagesWide > 0) {
            factor = std::min(
                factor, fitFactor(fit.ShrinkToPagesWide, totalW, fixedW, plan.roomX, scaleX_));
        }
        if (fit.ShrinkToPagesTall > 0) {
            factor = std::min(
                factor, fitFactor(fit.ShrinkToPagesTall, totalH, fixedH, plan.roomY, scaleY_));
        }
        scaleX_ *= factor;
        scaleY_ *= factor;
    }
}

void TZuroRovaPrinter::CutPages(TPagePlan& plan) {
    // The scales shrink by steps of 0.99 until the pages fit the pages
    // asked for; the first fitting step is found by bisection.
    const TZuroRovaPrintToFitOptions& fit = *grid_.PrintToFitOptions;
    // Writes its result into the plan at each trial and reports whether the page limits hold; a
    // limit of 0 means none in that direction.
    const auto cut = [&](long double sx, long double sy) {
        plan.colPages = CutBands(plan.cols, plan.colSizes, plan.fixedCols, gridLine_, sx,
                                 plan.roomX, plan.roomX);
        plan.rowBands = CutBands(plan.rows, plan.rowSizes, plan.fixedRows, gridLine_, sy,
                                 plan.firstRoomY, plan.roomY);
        return (fit.ShrinkToPagesWide == 0 || plan.colPages.size() <= fit.ShrinkToPagesWide) &&
               (fit.ShrinkToPagesTall == 0 || plan.rowBands.size() <= fit.ShrinkToPagesTall);
    };
    if (cut(scaleX_, scaleY_)) {
        return;
    }
    const long double sx = scaleX_;
    const long double sy = scaleY_;
    const auto tryStep = [&](long long k) {
        // Each trial starts from the saved scales and not from the last trial, so steps can be
        // tried in any order. Step 5 is about 0.951 of the start.
        const long double f = std::pow(0.99L, static_cast<long double>(k));
        return cut(sx * f, sy * f);
    };
    // Far enough that every line is under a printer pixel.
    constexpr long long kLastStep = 4096;
    long long fails = 0;
    long long fitsAt = 1;
    // Doubles the step until one fits, keeping the last failure as the lower bound. If step 5 is
    // the first to fit, 1, 2 and 4 fail and 8 fits; the halving below then tries 6 and 5, and
    // stops with 4 failing and 5 fitting.
    while (fitsAt < kLastStep && !tryStep(fitsAt)) {
        fails = fitsAt;
        fitsAt *= 2;
    }
    fitsAt = std::min(fitsAt, kLastStep);
    // Relies on smaller scales still fitting once a larger one does. Step 4096 is accepted as the
    // upper bound without a trial.
    while (fitsAt - fails > 1) {
        const long long mid = fails + (fitsAt - fails) / 2;
        (tryStep(mid) ? fitsAt : fails) = mid;
    }
    const long double f = std::pow(0.99L, static_cast<long double>(fitsAt));
    scaleX_ = sx * f;
    scaleY_ = sy * f;
    // The last trial may have been a failing step, so the plan is cut once more at the scales
    // chosen.
    cut(scaleX_, scaleY_);
}

// Walks through all pages even when a single one is wanted, so that page numbers and header
// heights come out the same way; printed_ decides what is painted.
void TZuroRovaPrinter::PaintPages(TPagePlan& plan, int page, int mode, bool preview) {
    const bool everyPage = page == -1;
    TCanvas* c = canvas_;
    c->GetBrush()->SetStyle(bsSolid);
    c->GetPen()->SetStyle(psSolid);
    if (preview) {
        c->GetBrush()->SetColor(clWhite);
        // A preview clears the whole clip area once, before the first page.
        c->FillRect(c->GetClipRect());
    } else if (!plan.continuing) {
        printer_->BeginDoc();
    }
    int pageIndex = 0;
    plan.lastTop = top_;
    plan.lastHeader = 0;
    const auto startPage = [&](bool firstBand) {
        outerBorders_.clear();
        // The requested page counts from 1, pageIndex from 0. Set before the header, which is
        // drawn only if this page is printed.
        printed_ = everyPage || page == pageIndex + 1;
        grid_.PrintPageBegin(preview ? pageIndex + 1 : printer_->GetPageNumber());
        // All column pages of a continued first band begin at firstTop and have no header, because
        // that band was cut to firstRoomY.
        const int top = plan.continuing && firstBand ? plan.firstTop : top_;
        int header = 0;
        if (!(plan.continuing && firstBand)) {
            const TRect r(left_, top_, pageWidth_ - right_, pageHeight_ - bottom_);
            // Measured again on the canvas being painted, and also for pages that are passed over,
            // where only the drawing is left out.
            const int text = HeaderFooterText(c, grid_.PrintHeader.get(), r, printed_);
            header = text > 0 ? text + Round(pageHeight_ * grid_.PrintHeader->Distance) : 0;
        }
        plan.lastTop = top;
        plan.lastHeader = header;
    };
    const auto endPage = [&](bool withFooter) {
        if (printed_) {
            // Borders come after all of the page's cells, since a neighbour painted later would
            // cover them.
            PrintOuterBorders();
            if (withFooter && footerHeight_ > 0) {
                const int bottom = pageHeight_ - bottom_;
                // The text's rectangle ends at the bottom margin, and the distance reserved in
                // footerHeight_ stays free above it.
                const TRect r(left_, bottom - plan.footerText, pageWidth_ - right_, bottom);
                HeaderFooterText(c, grid_.PrintFooter.get(), r, true);
            }
        }
    };

    try {
        // The page is already open, so the continued event takes the place of the begin event, and
        // the values startPage would set are set by hand.
        if (plan.continuing) {
            grid_.PrintPageContinued(printer_->GetPageNumber());
            outerBorders_.clear();
            printed_ = true;
            plan.lastTop = plan.firstTop;
            plan.lastHeader = 0;
        } else {
            startPage(true);
        }
        // Goes across before going down: with 2 column pages, page 4 is the second band's second
        // column page, as index 3 is 1 * 2 + 1.
        for (size_t b = 0; b < plan.rowBands.size(); ++b) {
            for (size_t p = 0; p < plan.colPages.size(); ++p) {
                if (b > 0 || p > 0) {
                    // Must come before NewPage and startPage: it paints on the page being left and
                    // still needs that page's printed_ and queued borders.
                    endPage(true);
                    ++pageIndex;
                    // When one page is picked, the passed-over pages must not feed paper, so the
                    // document stays on its single sheet.
                    if (everyPage && !preview) {
                        printer_->NewPage();
                    }
                    startPage(b == 0);
                }
                if (printed_) {
                    PaintPage(plan, p, b, left_, plan.lastTop + plan.lastHeader);
                }
            }
        }
        // Includes the leading grid line, so Print can turn it into the lower edge for the next
        // part.
        plan.usedHeight = static_cast<int>(gridLine_ + plan.rowBands.back().size);
        // In modes 1 and 2 the last page is still to be continued, so its footer is left to the
        // part that finishes it.
        endPage(mode == 0 || mode == 3);
    } catch (...) {
        outerBorders_.clear();
        throw;
    }
    outerBorders_.clear();
}

// Places the cells of one column page and one band. The origin is the corner of the cell area,
// below any header.
void TZuroRovaPrinter::PaintPage(const TPagePlan& plan, size_t colPageIndex, size_t bandIndex,
                                 int originX, int originY) {
    const Band& colPage = plan.colPages[colPageIndex];
    const Band& band = plan.rowBands[bandIndex];
    // The lines' offsets in grid pixels from the page's origin.
    std::vector<long long> xs(colPage.lines.size() + 1);
    std::vector<long long> ys(band.lines.size() + 1);
    // Offsets begin after the strip in which the first row and column draw their leading grid
    // lines.
    xs[0] = gridLine_;
    ys[0] = gridLine_;
    for (size_t i = 0; i < colPage.lines.size(); ++i) {
        xs[i + 1] = xs[i] + plan.colSizes[static_cast<size_t>(colPage.lines[i])];
    }
    for (size_t i = 0; i < band.lines.size(); ++i) {
        ys[i + 1] = ys[i] + plan.rowSizes[static_cast<size_t>(band.lines[i])];
    }
    // Scales the running offset and not each size, so rounding errors do not add up. Sizes of 3 at
    // scale 1.5 have edges at 0, 5, 9 and 14.
    const auto edge = [](int origin, long long offset, long double scale) {
        return origin + Round(static_cast<long double>(offset) * scale);
    };
    // The scaled end grows until the scaled size is at least the scale
    // times the size.
    const auto grownEnd = [](int start, int end, long long size, long double scale) {
        // Keeps rounding from making a cell smaller than its exact size: from 5 to 9 is 4, under
        // 4.5, so the end becomes 10 and overlaps the next cell by a pixel. The tiny tolerance
        // stops floating-point noise from adding a pixel.
        while (size > 0 && static_cast<long double>(end - start) <
                               static_cast<long double>(size) * scale - 1e-9L) {
            ++end;
        }
        return end;
    };
    repeatingRows_ = band.repeated > 0;
    // The first line of the band that is not a repeat.
    resumeRow_ = band.repeated < static_cast<int>(band.lines.size())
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
                // A cell that cannot be read is left blank and the rest of the page goes on.
                cell = grid_.ReadCell(col, row);
            } catch (const Exception&) {
                continue;
            }
            if (cell && cell->GetMerged() && cell->GetStartCol() >= 0 && cell->GetStartRow() >= 0) {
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
                // Takes in only the lines present on this page. If columns 2 to 4 are merged and
                // the page ends with 3, the cell covers 2 and 3 here and is printed again over 4
                // on the next page.
                while (lastI + 1 < colPage.lines.size() && inCols(lastI + 1)) {
                    ++lastI;
                }
                while (lastJ + 1 < band.lines.size() && inRows(lastJ + 1)) {
                    ++lastJ;
                }
            }
            const int l = edge(originX, xs[i], scaleX_);
            const int t = edge(originY, ys[j], scaleY_);
            const int r =
                grownEnd(l, edge(originX, xs[lastI + 1], scaleX_), xs[lastI + 1] - xs[i], scaleX_);
            const int bt =
                grownEnd(t, edge(originY, ys[lastJ + 1], scaleY_), ys[lastJ + 1] - ys[j], scaleY_);
            // The flags for first column and row tell PrintCell where leading grid lines are due,
            // as no cell before this one on the page has drawn them.
            PrintCell(col, row, TRect(l, t, r, bt), i == 0, j == 0,
                      static_cast<int>(j) < band.repeated);
        }
    }
}

void TZuroRovaPrinter::PrintOuterBorders() {
    for (const TOuterBorder& border : outerBorders_) {
        PrintOuterBorder(border.Rect, border.Cell, scaleX_, scaleY_);
    }
    outerBorders_.clear();
}

// Paints one cell in three steps whose order matters: content first, then the grid lines over it,
// then the outer border queued for later. The rectangle includes the cell's right and bottom grid
// lines.
void TZuroRovaPrinter::PrintCell(int col, int row, const TRect& rect, bool firstColOnPage,
                                 bool firstRowOnPage, bool repeatedRow) {
    TZuroRova& g = grid_;
    TCanvas* canvas = canvas_;
    TZuroRovaCell* cell = g.ReadCell(col, row);
    int endCol = col;
    int endRow = row;
    if (cell && cell->GetMerged() && cell->GetEndCol() >= 0 && cell->GetEndRow() >= 0) {
        // Kept inside the grid, because grid line widths and colours are looked up by these end
        // numbers.
        endCol = std::min(cell->GetEndCol(), g.GetColCount() - 1);
        endRow = std::min(cell->GetEndRow(), g.GetRowCount() - 1);
    }
    const bool fixed = cell ? cell->GetFixed() : col < g.GetFixedCols() || row < g.GetFixedRows();
    // 1. The colour and font, as the draw-state event leaves them.
    TColor colour = cell ? cell->GetColor() : g.CellColor(col, row);
    TFont font;
    // A copy, so what the draw-state event changes holds for this printing and does not reach the
    // cell's or the grid's own font.
    font.Assign(cell ? &cell->CalcFont() : &g.CellFont(col, row));
    TGridDrawState state;
    if (fixed) {
        state << gdFixed;
    }
    g.GetDrawState(col, row, state, colour, &font);
    cellFixed_ = fixed;

    // The content leaves out the right and bottom grid lines drawn.
    const bool horz = (g.Options & (fixed ? pgoFixedHorzLine : pgoHorzLine)) != 0;
    const bool vert = (g.Options & (fixed ? pgoFixedVertLine : pgoVertLine)) != 0;
    // A merged cell takes the line of its last row. A line of 1 becomes 6 at scale 6.25, but at
    // 0.4 it rounds to 0 and is not drawn.
    const int bottomLine = gridLines_ && horz ? Round(g.RowGridLineWidth(endRow) * scaleY_) : 0;
    const int rightLine = gridLines_ && vert ? Round(g.ColumnGridLineWidth(endCol) * scaleX_) : 0;
    TRect content(rect.Left, rect.Top, rect.Right - rightLine, rect.Bottom - bottomLine);

    // 2. The content.
    const int absCol = g.ColumnAbsoluteNumber(col);
    const int absRow = g.RowAbsoluteNumber(row);
    const WideString plain = cell ? cell->GetPlainText() : WideString();
    // Heading cells get their automatic heading only while they have no text of their own;
    // otherwise they print like other cells.
    if (g.GetSpreadsheetHeaders() && (absCol == 0 || absRow == 0) && plain.IsEmpty()) {
        PrintSpreadsheetHeading(content, absCol, absRow, &font, scaleY_, ratioY_);
    } else {
        // A separate rectangle for the inner border and content, as content itself is needed
        // unchanged for the outer border at the end.
        TRect inner = content;
        PrintInnerBorder(inner, cell, scaleX_, scaleY_);
        // The first kind that matches wins, so a cell counted as both button and check box prints
        // as a button.
        if (g.CellIsButton(col, row)) {
            PrintButton(inner, cell);
        } else if (g.CellIsCheckBox(col, row)) {
            PrintCheckBox(inner, g.CellCheckBoxChecked(col, row), g.CellCheckBoxAlignment(col, row),
                          scaleX_, scaleY_, ratioX_, ratioY_, cell, colour, &font);
        } else {
            PrintText(inner, cell, scaleX_, scaleY_, ratioX_, ratioY_, colour, &font);
        }
    }

    // 3. The grid lines, after the content.
    if (!gridLines_) {
        return;
    }
    const auto fill = [&](const TRect& r, TColor c) {
        // A line that scaled down to nothing would give an empty rectangle; it is skipped before a
        // brush is made.
        if (r.Left < r.Right && r.Top < r.Bottom) {
            HBRUSH brush = CreateSolidBrush(ColorToRGB(c));
            RECT rr{r.Left, r.Top, r.Right, r.Bottom};
            FillRect(canvas->GetHandle(), &rr, brush);
            DeleteObject(brush);
        }
    };
    // Fixed cells use the grid's one fixed line colour and ignore own; either kind falls back to
    // black when its option is off.
    const auto lineColour = [&](TColor own) {
        if (fixed) {
            return (g.PrintOptions & TZuroRova::poUseFixedGridLineColor) != 0 ? g.FixedGridLineColor
                                                                              : clBlack;
        }
        return (g.PrintOptions & TZuroRova::poUseGridLineColor) != 0 ? own : clBlack;
    };
    const int gridTop = Round(gridLine_ * scaleY_);
    const int gridLeft = Round(gridLine_ * scaleX_);
    int topLine = 0;
    if (horz && bottomLine > 0) {
        fill(TRect(rect.Left, rect.Bottom - bottomLine, rect.Right, rect.Bottom),
             lineColour(g.GridLineColorBottom(endCol, endRow)));
    }
    // Only the first row on a page draws a line above itself, since further down the previous
    // row's bottom line already stands there. It lies outside rect, in the strip kept before the
    // first row.
    if (horz && firstRowOnPage && gridTop > 0 &&
        (fixed || !repeatingRows_ || repeatedRow || row < resumeRow_)) {
        fill(TRect(rect.Left, rect.Top - gridTop, rect.Right, rect.Top),
             lineColour(g.GridLineColorBottom(endCol, endRow)));
        topLine = gridTop;
    }
    if (vert && rightLine > 0) {
        fill(TRect(rect.Right - rightLine, rect.Top, rect.Right, rect.Bottom),
             lineColour(g.GridLineColorRight(endCol, endRow)));
    }
    // The same for the first column's left side. In fixed cells the line reaches up by topLine to
    // close the corner with the line above; topLine is still 0 if none was drawn.
    if (vert && firstColOnPage && gridLeft > 0) {
        const TColor own = fixed ? g.FixedGridLineColor : g.GridLineColor;
        fill(TRect(rect.Left - gridLeft, rect.Top - (fixed ? topLine : 0), rect.Left, rect.Bottom),
             lineColour(own));
    }
    // The outer border, painted over the neighbours at the page's end.
    const TZuroRovaCellOuterBorder* outer = cell ? cell->ReadFOuterBorder() : nullptr;
    // Queued with content, so the border keeps clear of the right and bottom grid lines.
    if (outer && (outer->GetWidthLeft() > 0 || outer->GetWidthTop() > 0 ||
                  outer->GetWidthRight() > 0 || outer->GetWidthBottom() > 0)) {
        outerBorders_.push_back({content, cell});
    }
}

// Scales the range into rect and paints it at once, without cutting pages, drawing headers or
// beginning a document or page. On success rect's right and bottom come back as the edges of the
// cell painted last.
bool TZuroRovaPrinter::PrintAt(TRect& rect, bool shrink, bool expand, int fromCol, int fromRow,
                               int toCol, int toRow) {
    TZuroRova& g = grid_;
    if (g.CheckEditorMode()) {
        return false;
    }
    bool ok = true;
    try {
        printer_ = Printer();
        if (canvas_ == nullptr) {
            canvas_ = printer_->GetCanvas();
        }
        gridLines_ = (g.PrintOptions & TZuroRova::poPrintGridLines) != 0;
        gridLine_ = gridLines_ ? g.GetGridLineWidth() : 0;
        HDC dc = printer_->GetHandle();
        ratioX_ = static_cast<long double>(GetDeviceCaps(dc, LOGPIXELSX)) /
                  ScreenPixelsPerInch(LOGPIXELSX);
        ratioY_ = static_cast<long double>(GetDeviceCaps(dc, LOGPIXELSY)) /
                  ScreenPixelsPerInch(LOGPIXELSY);
        scaleX_ = ratioX_;
        scaleY_ = ratioY_;
        const int pageWidth = printer_->GetPageWidth();
        const int pageHeight = printer_->GetPageHeight();
        // 1. The range's size.
        const auto colWidth = [&](int c) {
            return std::max(0, g.GetColWidths(c) - (gridLines_ ? 0 : g.ColumnGridLineWidth(c)));
        };
        const auto rowHeight = [&](int r) {
            return std::max(0, g.GetRowHeights(r) - (gridLines_ ? 0 : g.RowGridLineWidth(r)));
        };
        // Starts with the leading grid line, so the scaled total covers all that is painted.
        long long totalW = gridLine_;
        long long totalH = gridLine_;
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
                // A range of 200 by 100 at scale 6.25 takes 1250 by 625; in 3000 by 1000 the
                // factors are 2.4 and 1.6, so the scale becomes 10 and the height is filled
                // exactly.
                const long double factor =
                    std::min(width / (totalW * scaleX_), height / (totalH * scaleY_));
                if (factor > 1) {
                    scaleX_ *= factor;
                    scaleY_ *= factor;
                }
            }
            if (shrink) {
                if (width < totalW * scaleX_) {
                    const long double s = width / totalW;
                    // Must come before scaleX_ is replaced, since the change is worked out from
                    // its old value.
                    scaleY_ *= s / scaleX_;
                    scaleX_ = s;
                }
                // Tested with the scales the width has already reduced. The same range in 1000 by
                // 400 goes to scale 5 for the width, still needs 500 in height, and ends at 4,
                // taking 800 by 400.
                if (height < totalH * scaleY_) {
                    const long double s = height / totalH;
                    scaleX_ *= s / scaleY_;
                    scaleY_ = s;
                }
            }
        }
        // 4. Every cell whose top-left lies in the range.
        printed_ = true;
        outerBorders_.clear();
        const int originX = rect.Left;
        const int originY = rect.Top;
        // If no cell is painted, these keep the rectangle's own edges.
        int lastRight = rect.Right;
        int lastBottom = rect.Bottom;
        long long x = gridLine_;
        for (int col = fromCol; col <= toCol; ++col) {
            const int w = colWidth(col);
            long long y = gridLine_;
            for (int row = fromRow; row <= toRow; ++row) {
                const int h = rowHeight(row);
                TZuroRovaCell* cell = g.ReadCell(col, row);
                long long spanW = w;
                long long spanH = h;
                if (cell && cell->GetMerged()) {
                    // Unlike PaintPage, this prints a merged cell only from its starting cell, so
                    // one that begins before the range does not appear.
                    if (cell->GetStartCol() != col || cell->GetStartRow() != row) {
                        // The row's height still counts, or the cells below would move up.
                        y += h;
                        continue;
                    }
                    // The span follows the merge to its end, past toCol if need be, and stops at
                    // the grid's last column.
                    for (int c = col + 1; c <= std::min(cell->GetEndCol(), g.GetColCount() - 1);
                         ++c) {
                        spanW += colWidth(c);
                    }
                    for (int r = row + 1; r <= std::min(cell->GetEndRow(), g.GetRowCount() - 1);
                         ++r) {
                        spanH += rowHeight(r);
                    }
                }
                if (spanW > 0 && spanH > 0) {
                    // Both edges are rounded from running offsets, so neighbouring cells share an
                    // edge without gaps.
                    const int l = originX + Round(x * scaleX_);
                    const int t = originY + Round(y * scaleY_);
                    const int r = originX + Round((x + spanW) * scaleX_);
                    const int b = originY + Round((y + spanH) * scaleY_);
                    PrintCell(col, row, TRect(l, t, r, b), col == fromCol, row == fromRow, false);
                    lastRight = r;
                    lastBottom = b;
                }
                y += h;
            }
            x += w;
        }
        // 5. The outer borders over everything.
        PrintOuterBorders();
        rect.Right = lastRight;
        rect.Bottom = lastBottom;
    } catch (...) {
        // Any failure becomes a false answer and drops the queued borders. The edges set in step 2
        // may already stand in rect.
        outerBorders_.clear();
        ok = false;
    }
    // Runs after success and failure alike; an error in here does not change the answer.
    try {
        g.CheckAlwaysShowEditor();
    } catch (...) {
    }
    return ok;
}
