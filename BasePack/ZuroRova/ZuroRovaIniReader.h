#pragma once
// The reader of a grid file, shared by the two sources that read it
// (ZuroRovaIniLoad.cpp: the version and the grid's own keys and print
// settings; ZuroRovaIniLoadCells.cpp: rows, columns and cells). The grid
// keeps the walk of a load (its update lock, its flags, the emptied lists
// and the finishing steps) and hands the reader the grid and the ini text.
//
// A load either completes or leaves the grid as it was: Check reads every
// row, column and cell section into the entries below and raises on anything
// the later steps would fail on, before the grid is touched; the Apply steps
// then only write what was checked: the grid's settings, its counts, and new
// row, column and cell objects in the lists the walk emptied.

#include "ZuroRova.h"

#include "platform/rtl/MemoryCeiling.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class TZuroRovaIniFile;

class TZuroRovaIniReader {
public:
    TZuroRovaIniReader(TZuroRova* grid, TZuroRovaIniFile* ini, bool fromFile)
        : Grid(grid), Ini(ini), FromFile(fromFile) {}

    TZuroRova* Grid;
    TZuroRovaIniFile* Ini;
    bool FromFile;

    int64_t WriterVersion = 0;
    bool LocaleFreeNumbers = false;
    bool Utf8Strings = false;
    AnsiString ExportTag;
    // The counts the file gives, as the count setters take them.
    int ColCount = 5;
    int RowCount = 5;

    // One line of a row, column or cell section as read: the key (a column
    // or row number, or a cell's column and row), what its value gave.
    struct TEntry {
        int32_t Col = 0;
        int32_t Row = 0;
        int32_t Number = 0;
        int32_t Number2 = 0;
        Variant Value;
        WideString Wide;
        AnsiString Text;
    };
    using TEntries = std::vector<TEntry>;
    struct TBorderEntry {
        int32_t Col = 0;
        int32_t Row = 0;
        bool TwelveNumbers = false;
        int32_t Numbers[12] = {};
    };
    struct TPictureEntry {
        int32_t Col = 0;
        int32_t Row = 0;
        std::unique_ptr<TGraphic> Graphic; // none: the picture did not load
    };
    // The keys of one of the column font sections present, with the first
    // value of each.
    using TFontSection = std::map<int32_t, AnsiString>;

    // Sections by their rule, in the order the rules are applied.
    std::vector<TEntries> ColumnSections;
    std::vector<TEntries> RowSections;
    std::vector<TEntries> CellSections;
    TFontSection ColumnFonts[2][6];
    TEntries Unions;
    TEntries RowHeights;
    TEntries OldCells; // below 23000: one section per cell
    std::vector<TPictureEntry> Pictures;
    std::vector<TBorderEntry> Borders[2]; // outer, inner
    std::vector<int32_t> HiddenCols;
    std::vector<int32_t> HiddenRows;

    // The version and the decoding flags (raises EConvertError for a
    // version text that does not follow the pattern).
    void ReadVersion();
    // The counts and the export tag the checks need.
    void ReadCounts();
    // Reads and checks every row, column and cell section.
    void Check();

    // What the load holds so far, against the ceiling the machine gave it as
    // it started: the ini text first, then each entry as it is read, and
    // after the check the rows, columns and cells the entries will make.
    // Passing it raises before the grid changes.
    int64_t Ceiling = LoadMemoryCeiling();
    int64_t Held = 0;
    void ChargeText();
    void Charge(int64_t bytes);
    void ChargeEntry(const TEntry& entry);
    void ChargeObjects();

    // The steps that change the grid.
    void ApplyGridKeys();
    void ApplyPrintSettings();
    void ApplyColumnCount();
    void ApplyColumns();
    void ApplyRowCount();
    void ApplyRows();
    void ApplyCells();
    void ApplyHiding();

    // Pitch, charset, style and colour of a font from prefix + "Pitch" and
    // so on, each defaulting to the font's own.
    void ReadFontRest(const char* section, const char* prefix, TFont& font);

    // Reading helpers.
    // The section's lines as read (none for a missing section).
    const std::vector<AnsiString>& Section(const char* name) const;
    WideString DecodeText(const AnsiString& text, bool utf8) const;
    Variant ReadValue(const AnsiString& text);
    void CheckColumn(int32_t col) const;
    void CheckRow(int32_t row) const;
    void CheckCell(int32_t col, int32_t row) const;
    // Refuses a key outside what the grid can hold: a file's refusal names
    // the file and the cause, as its other refusals do; a caller's lines
    // get the grid's own "Grid index out of range".
    [[noreturn]] void OutOfRange(const char* cause) const;
    // The keys of a flag section, each converted strictly and checked
    // against a count.
    std::vector<int32_t> ReadFlagKeys(const char* name, bool columns);
};
