#pragma once
// The export of a grid's visible cells as a table of a new document of an
// outside word processor, driven by late-bound calls. It reads the grid
// through its public face (counts, widths, heights, cells and their
// attributes), fires the grid's export progress and changes nothing of the
// grid; the grid closes its editor around an export and owns the choice of
// mode.

#include "ZuroRova.h"

#include <cstdint>

class TZuroRovaWordExport {
public:
    // Mode 0 shows the document to the user, 1 saves it to the file (the
    // format number passed on as it is), 2 leaves it on the clipboard. False
    // when no document can be made (its message shown), on a stop from the
    // progress handler and on any failure.
    static bool Export(TZuroRova& grid, int mode, const AnsiString& fileName, int32_t fileFormat);

private:
    struct TJob;
};
