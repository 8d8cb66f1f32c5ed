#pragma once
// The export of a grid into a new workbook of an outside spreadsheet
// application, driven by late-bound calls. It reads the grid through its
// public face (counts, columns, rows, cells and their attributes), fires the
// grid's export progress and changes nothing of the grid; the grid closes
// its editor around an export and owns the choice of mode.

#include "ZuroRova.h"

#include <cstdint>

class TZuroRovaExcelExport {
public:
    // Mode 0 shows the workbook to the user (in the running instance when
    // there is one), 1 saves it to the file (format 0: the application's
    // default), 2 leaves it on the clipboard. False when the application
    // cannot be obtained (its message shown), on a stop from the progress
    // handler and on any failure.
    static bool Export(TZuroRova& grid, int mode, const AnsiString& fileName, uint32_t fileFormat);

private:
    struct TJob;
};
