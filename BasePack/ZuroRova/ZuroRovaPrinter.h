#pragma once
// The printing of a grid: a range of its cells laid out in grid pixels,
// scaled to the printer by the ratio of the resolutions and by fitting, cut
// into row bands and column pages and painted cell by cell on a canvas. One
// printer object serves one job (or one painter call) and holds the job's
// state; the grid keeps the print settings and the page events.

#include "ZuroRova.h"

#include <vector>

class TPrinter;

class TZuroRovaPrinter {
public:
    // Draws on the canvas; a null canvas only counts pages.
    TZuroRovaPrinter(TZuroRova& grid, TCanvas* canvas);
    TZuroRovaPrinter(const TZuroRovaPrinter&) = delete;
    TZuroRovaPrinter& operator=(const TZuroRovaPrinter&) = delete;

    // Page -1 prints every page; mode 0 a whole document, 1 begins one, 2
    // continues it, 3 ends it. Any canvas but the printer's is a preview:
    // its pages are drawn over one another and no document is begun.
    // Answers as TZuroRova::Print and its kin.
    int Print(int page, int mode, int offset, int fromCol, int fromRow, int toCol, int toRow,
              long double position);
    // The range into a rectangle of the page already begun, as
    // TZuroRova::PrintRangeAt; a null canvas is the printer's.
    bool PrintAt(TRect& rect, bool shrink, bool expand, int fromCol, int fromRow, int toCol,
                 int toRow);

    // The cell painters, at the scales (printer pixels per grid pixel after
    // fitting) and ratios (printer over screen pixels per inch).
    void PrintText(const TRect& rect, TZuroRovaCell* cell, long double scaleX, long double scaleY,
                   long double ratioX, long double ratioY, TColor color, TFont* font);
    void PrintCheckBox(const TRect& rect, bool checked, TAlignment alignment, long double scaleX,
                       long double scaleY, long double ratioX, long double ratioY,
                       TZuroRovaCell* cell, TColor color, TFont* font);
    void PrintButton(const TRect& rect, TZuroRovaCell* cell);
    void PrintSpreadsheetHeading(const TRect& rect, int col, int row, TFont* font,
                                 long double scaleY, long double ratioY);
    // Paints the inner border inside the rectangle and shrinks it to the
    // room within.
    void PrintInnerBorder(TRect& rect, TZuroRovaCell* cell, long double scaleX, long double scaleY);
    void PrintOuterBorder(const TRect& rect, TZuroRovaCell* cell, long double scaleX,
                          long double scaleY);
    void PrintGraphic(const TRect& rect, TGraphic* graphic, TAlignment alignment,
                      TTextLayout layout, long double scaleX, long double scaleY);
    // Gives the canvas the font at target over reference of its size, in
    // device pixels, never below 1 pixel; black with forceBlack.
    static void ScalePrintFont(TCanvas* canvas, const TFont* font, bool forceBlack,
                               long double target, long double reference);

private:
    struct TPagePlan;
    struct TOuterBorder {
        TRect Rect;
        TZuroRovaCell* Cell;
    };

    // Planning the pages: the lines printed and their sizes, the page's
    // measures, the fitting scale and the cut into pages.
    void MeasureLines(TPagePlan& plan, int fromCol, int fromRow, int toCol, int toRow) const;
    void MeasurePage(TPagePlan& plan, int offset, long double position);
    void FitToPages(const TPagePlan& plan);
    void CutPages(TPagePlan& plan);
    // Painting: every page of the plan (or the one asked for), then one
    // page's cells from its origin.
    void PaintPages(TPagePlan& plan, int page, int mode, bool preview);
    void PaintPage(const TPagePlan& plan, size_t colPage, size_t band, int originX, int originY);
    // Draws (or only measures) a header or footer; answers its text's height.
    int HeaderFooterText(TCanvas* canvas, TZuroRovaPrintHeaderFooter* part, const TRect& r,
                         bool draw) const;
    // One cell of a page: its position, rectangles and the page's state.
    void PrintCell(int col, int row, const TRect& rect, bool firstColOnPage, bool firstRowOnPage,
                   bool repeatedRow);
    void PrintOuterBorders();
    // The background of a cell's rectangle as the print options choose it.
    void FillBackground(const TRect& rect, TColor color);

    TZuroRova& grid_;
    TCanvas* canvas_;
    TPrinter* printer_ = nullptr;
    long double scaleX_ = 1, scaleY_ = 1, ratioX_ = 1, ratioY_ = 1;
    int pageWidth_ = 0, pageHeight_ = 0;
    int left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
    int headerHeight_ = 0, footerHeight_ = 0;
    bool gridLines_ = false;
    int gridLine_ = 0;
    bool printed_ = false; // the current page is printed
    // The page's row band begins with repeated fixed rows, and the first
    // row that is not one of them.
    bool repeatingRows_ = false;
    int resumeRow_ = -1;
    // Painted over the neighbours at the page's end.
    std::vector<TOuterBorder> outerBorders_;
    // Whether the cell being printed is fixed: the painters choose its
    // background by it.
    bool cellFixed_ = false;
};
