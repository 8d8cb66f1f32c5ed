#pragma once
// The import of one sheet of a file that an outside spreadsheet application
// opens, driven by late-bound calls. It measures the sheet and refuses it
// before the grid is touched when it does not fit; then it replaces the
// grid's content through the grid's public face (counts, fixed lines,
// widths, heights, columns, cells and their attributes) and fires the grid's
// import progress.

#include "ZuroRova.h"

class TZuroRovaExcelImport {
public:
    // As TZuroRova::ImportFromExcelFile.
    static bool Import(TZuroRova& grid, const AnsiString& fileName, const Variant& sheet,
                       bool importBorders);

private:
    struct TJob;
};
