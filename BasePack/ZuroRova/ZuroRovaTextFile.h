#pragma once
// Delimited text of a grid's cells: kind 0 is comma-separated with the
// locale's list separator, kind 1 tab-delimited. The writer reads the cells
// and the columns' check boxes of every line behind the headings; the reader
// measures a text, refuses it before anything changes when it does not fit,
// then grows the counts once and stores its fields into cells. Both reach the
// grid only through its cell access (ZuroRovaCellAccess.h).

#include "ZuroRovaCellAccess.h"

#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Classes.h"

#include <cstdint>
#include <string_view>

class TZuroRovaTextWriter {
public:
    TZuroRovaTextWriter(TZuroRovaCellAccess cells, int kind) : cells_(cells), kind_(kind) {}

    // The file's bytes: 8-bit text when every character has its byte in the
    // code page and the bytes do not read back as UTF-8, else UTF-8 behind a
    // byte-order mark.
    AnsiString Bytes() const;
    // Writes the bytes to the file; false (nothing written) while the editor
    // stays open.
    bool SaveToFile(const AnsiString& fileName);
    // One TAB-separated line per shown row behind the headings, the list
    // cleared first; false while the editor stays open.
    bool SaveToStrings(TStrings* strings);

private:
    TZuroRovaCellAccess cells_;
    int kind_;
};

class TZuroRovaTextReader {
public:
    TZuroRovaTextReader(TZuroRovaCellAccess cells, int kind) : cells_(cells), kind_(kind) {}

    // The text's first field goes to the offsets behind the headings. False,
    // with nothing changed, for negative offsets, a text that needs more than
    // the largest counts or an editor that stays open; EReadError, with
    // nothing changed, for a text whose cells would take more memory than
    // the machine gives a load (LoadMemoryCeiling).
    bool Load(std::string_view bytes, int colOffset, int rowOffset);
    // False without a change for a missing file; the refusal for memory
    // names the file.
    bool LoadFile(const AnsiString& fileName, int colOffset, int rowOffset);

private:
    bool LoadWithin(std::string_view bytes, int colOffset, int rowOffset, int64_t ceiling);

    TZuroRovaCellAccess cells_;
    int kind_;
    AnsiString fileName_;
};
