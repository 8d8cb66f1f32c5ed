#pragma once
// One data file of the measurement suite as the viewer sees it: it tells the
// file's form from its name, loads the binary container or the XML form, and
// keeps the file's parameter set and its data array. Load failures are the
// numeric codes of TKZExceptions of the same meaning, returned, never thrown.
//
// The binary container: a 52-byte header text ended by a NUL inside the
// field, the 32-bit format version, the parameter set's stored form and the
// data array's binary form. The XML form is any file whose upper-cased
// extension begins with ".PRMX".

#include <cstdint>

#include "BasePack/XYZArray/Tkzexceptions.h"
#include "BasePack/XYZArray/XYZArray.h"
#include "Parameter.h"
#include "platform/rtl/AnsiString.h"

// Data-set flags: the X values of a data-set type axis (0x8002) say which
// data each sub-array holds. 0x8000 asks for the whole array.
using TKZDataSetType = uint16_t;
enum : TKZDataSetType {
    DST_RawData = 1,
    DST_Corrections = 2,
    DST_CorrectedData = 4,
    DST_FinalData = 8,
    DST_TemporaryData = 16,
    DST_WholeArray = 0x8000
};

class TDataFile {
public:
    // The two header texts a container may carry; writers use the first.
    static constexpr const char* HeaderText = "Quarvel Data File";
    static constexpr const char* BinaryHeaderText = "Quarvel Binary Data File";
    static constexpr int HeaderSize = 52;
    static constexpr int32_t CurrentFormatVersion = 5;

    TDataFile();
    virtual ~TDataFile();
    TDataFile(const TDataFile&) = delete;
    TDataFile& operator=(const TDataFile&) = delete;

    // ecNoError or a load failure code (ecFileOpenError, ecUnsupportedFileType,
    // ecNewerFileVersion, ecFileReadError, ecParameterReadError,
    // ecDatasetReadError); never throws. With loadData false only the
    // parameter set of a binary file is read. A load
    // replaces the parameters, the data, the file name and the version read
    // together; a failed one leaves the object exactly as it was.
    int Load(AnsiString fileName, bool loadData);
    // The XML form; answers 0 and reports a failure by throwing its code
    // (a TKZExceptions::TExceptionCode). On success the parameters and the
    // data are replaced and the version read is 0 (the form has none); a
    // failure changes nothing. The cause of a failure is shown as an
    // exception dialog, innermost first.
    int LoadXML(AnsiString fileName, bool loadData);

    TParameter& GetParameters() { return Parameters; }
    const TParameter& GetParameters() const { return Parameters; }
    // The whole array (0x8000) or the first top-level sub-array whose data-set
    // flags share a bit with `type`; throws TKZExceptions when there is none.
    const TXYZArray& GetDataArray(TKZDataSetType type) const;
    bool IsDataArrayAvailable(TKZDataSetType type) const;
    // The path of the last successful Load; empty before.
    const AnsiString& GetFileName() const { return FileName; }
    int32_t GetVersionRead() const { return VersionRead; }
    int32_t GetCurrentVersion() const { return CurrentVersion; }

    // The viewer writes no data file: these keep the interface and do nothing.
    int Save() { return 0; }
    int SaveXML(AnsiString) { return 1; }
    int SaveAs(AnsiString) { return 0; }
    AnsiString SaveAs(AnsiString name, bool) { return name; }
    void UpdateDatabase() {}
    void SetTestTime() {}
    void SetTestEndTime() {}
    bool HasExports() { return false; }

private:
    // What one load reads, taken over by the object only when it is whole.
    struct TLoaded {
        TParameter Parameters;
        TXYZArray Data;
        int32_t VersionRead = 0;
    };
    int LoadBinary(const AnsiString& fileName, bool loadData, TLoaded& loaded) const;
    void TakeOver(TLoaded& loaded);
    // The index of the first top-level sub-array holding `type`, or -1; false
    // when the array is not split by data-set type at all.
    bool FindDataArray(TKZDataSetType type, int& index) const;

    TParameter Parameters;
    TXYZArray Data;
    AnsiString FileName;
    int32_t CurrentVersion = CurrentFormatVersion;
    int32_t VersionRead = 0;
};

// Writes a binary data file: the first header text, the current version, the
// parameter set's stored form and the array. Used by the project's tools and
// tests; the viewer itself writes no data file. False when the file cannot be
// created or a write fails.
bool WriteDataFile(const AnsiString& fileName, const TParameter& parameters, const TXYZArray& data);
