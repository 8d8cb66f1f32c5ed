#pragma once
// The writer of a grid file: the grid's settings and print settings, its row
// heights and column widths, and every row, column and cell object, as
// sections of a grid ini file made empty for it. It reads the grid through
// its public face only (what the grid file stores is what a user of the grid
// can set) and writes nothing back to the grid; the editor is closed around
// a save and put back after it.

#include "ZuroRova.h"

#include <vector>

class TZuroRovaIniFile;

class TZuroRovaIniWriter {
public:
    TZuroRovaIniWriter(TZuroRova* grid, TZuroRovaIniFile* ini) : grid_(grid), ini_(ini) {}

    // Into the file, or with a list into the list; true when the text was
    // written, false while the editor stays open or when the file cannot be
    // opened.
    static bool Save(TZuroRova* grid, const AnsiString& fileName, TStrings* strings);

    // The sections, in the order a save writes them.
    void Windows();
    void Settings();
    void PrintSettings();
    void RowHeights(const std::vector<int>* heights);
    void ColWidths(const std::vector<int>* widths);
    void Columns();
    void Rows();
    void Cells();

private:
    void Flag(const AnsiString& section, const AnsiString& key);
    void ColumnFont(const AnsiString& key, const char* section, const TFont& font,
                    const TFont& grid);
    void HeaderFooter(const char* section, TZuroRovaPrintHeaderFooter* part);
    void Column(TZuroRovaColumn* column);
    void Cell(TZuroRovaCell* cell);

    TZuroRova* grid_;
    TZuroRovaIniFile* ini_;
};
