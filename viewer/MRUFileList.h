#pragma once
// The recently-used file list: the last opened files, oldest first, each
// with a short name for the File menu, kept in the viewer's ini file in the
// section "MostRecentFiles" as File0 (the oldest), File1... with the value
// path "|" tag.

#include "platform/rtl/AnsiString.h"
#include "platform/rtl/IniFiles.h"

#include <cstdint>
#include <vector>

struct MRUStruct {
    AnsiString FileName;
    AnsiString DisplayName;
    int32_t Tag = 0;
};

// How many entries the list keeps after an addition; the main window sets
// it again when it creates its list.
extern unsigned MRUCapacity;

class TMRUFileList {
public:
    // The ini file stays the caller's, who writes it to disk (UpdateFile).
    explicit TMRUFileList(TMemIniFile* ini);
    ~TMRUFileList();
    TMRUFileList(const TMRUFileList&) = delete;
    TMRUFileList& operator=(const TMRUFileList&) = delete;

    // "/.../" and the path's name without its folder, behind the path's
    // drive (none here).
    static AnsiString MakeDisplayName(const AnsiString& path);

    // Replaces the entries with those of the ini file's section, in the
    // order its keys stand, each added as AddFile adds it. A value is the
    // path, "|" and the tag: the tag is the text after the last "|", the path
    // all before it, so a path holding "|" reads back whole. Leading "|" and
    // blanks are skipped; a value without a path or without text after its
    // last "|" is skipped.
    void LoadFromIni();
    // Replaces the section with the entries, renumbered from File0.
    void SaveToIni();

    // Appends the path as the newest entry; an entry of the same path (byte
    // for byte) and tag leaves its place, and the oldest entry goes when the
    // list then holds more than MRUCapacity.
    void AddFile(const AnsiString& path, int tag);

    unsigned GetCount() const { return static_cast<unsigned>(entries_.size()); }
    // False, leaving the out value as it was, for an index past the last.
    bool GetDisplayName(unsigned index, AnsiString& name) const;
    bool GetFile(unsigned index, AnsiString& path, int& tag) const;

private:
    std::vector<MRUStruct> entries_;
    TMemIniFile* ini_;
};

// The ini section the list keeps its entries in.
inline constexpr const char* MRUSection = "MostRecentFiles";

// The viewer's ini file: in the user's settings folder.
AnsiString ViewerIniFileName();

// Writes the ini file to disk as the program ends. Nobody is left to show a
// message box then: a failure goes to standard error, and the answer is
// false.
bool UpdateIniFileAtExit(TCustomIniFile& ini);
