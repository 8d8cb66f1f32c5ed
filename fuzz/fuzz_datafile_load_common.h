#pragma once
// What both data-file fuzz targets share: the input goes to a file of this
// process's own under /dev/shm (the loader takes a file name), the dialogs
// stay silent, and a loaded file must survive everything the viewer does
// with it and write back to a file that loads to the very same content.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "BasePack/DataFile/DataFile.h"
#include "FuzzSupport.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Dialogs.h"

namespace qvfuzz {

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    Check(file != nullptr, "read back");
    unsigned char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(file);
    return bytes;
}

inline void Silence() {
    static const bool done = [] {
        SetShowMessageHandler([](const AnsiString&) {});
        SetShowExceptionDialogHandler([](TKZExceptions&, bool) {});
        return true;
    }();
    (void)done;
}

inline bool IsLoadCode(int code) {
    return code == 0 || code == 61 || code == 62 || code == 63 || code == 64 || code == 66 ||
           code == 68;
}

// The stored form of a set, as the binary writer makes it.
inline std::vector<uint8_t> StoredForm(const TParameter& parameters) {
    const std::string path = ScratchPath("stored.bin");
    {
        TParameter copy(parameters);
        _QRB::_FILE_STREAM stream;
        Check(stream.open(path.c_str(), _QRB::_FILE_STREAM::WRITE), "stored form open");
        Check(copy.save(stream), "stored form write");
    }
    std::vector<uint8_t> bytes = ReadBytes(path);
    std::remove(path.c_str());
    return bytes;
}

// What the viewer and the tools do with a loaded file.
inline void Exercise(TDataFile& file) {
    try {
        const TXYZArray& final = file.GetDataArray(DST_FinalData);
        Check(file.IsDataArrayAvailable(DST_FinalData), "available");
        (void) final.size();
    } catch (TKZExceptions&) {
        Check(!file.IsDataArrayAvailable(DST_FinalData), "not available");
    }
    TParameter parameters = file.GetParameters();
    TStringList listing;
    parameters.TextFormatSave("", &listing, "");
    const TParameter merged = parameters.ReturnAllMerged();
    (void)merged;
    AnsiString missing;
    int count = 0;
    parameters.LoadDAWControlRequipred();
    parameters.RequiredFieldsFilled(missing, count);
}

// A small file of known content, written once per process: the object an
// input is loaded into holds it first.
inline const std::string& BaselinePath() {
    static const std::string path = [] {
        const std::string name = ScratchPath("baseline.dat");
        TParameter set;
        set.SetParameter(DAT::szTestMethod, "baseline");
        set.SetParameter(DAT::iTabSelection, 3);
        TXYZArray data;
        data.push_back(1.0, 2.0);
        Check(WriteDataFile(name.c_str(), set, data), "baseline write");
        std::atexit([] { std::remove(ScratchPath("baseline.dat").c_str()); });
        return name;
    }();
    return path;
}

// Puts the input into the scratch file at path and loads it into an object
// that holds the baseline file; the load must end in one of the loader's
// result codes, and one that fails must leave the object as it was. A file
// that loads goes through what the viewer does with it. True when it loaded.
inline bool LoadInput(TDataFile& file, const std::string& path, const uint8_t* data,
                      std::size_t size) {
    Silence();
    Check(file.Load(BaselinePath().c_str(), true) == 0, "baseline loads");
    const TParameter parameters = file.GetParameters();
    const TXYZArray array = file.GetDataArray(DST_WholeArray);
    WriteBytes(path, data, size);
    const int code = file.Load(path.c_str(), true);
    Check(IsLoadCode(code), "result code");
    if (code != 0) {
        Check(file.GetParameters() == parameters, "a failed load keeps the parameters");
        Check(file.GetDataArray(DST_WholeArray) == array, "a failed load keeps the data");
        Check(file.GetFileName() == AnsiString(BaselinePath()), "a failed load keeps the name");
        Check(file.GetVersionRead() == TDataFile::CurrentFormatVersion,
              "a failed load keeps the version");
        return false;
    }
    Exercise(file);
    return true;
}

// A set the XML writer accepts reads back from its file unchanged.
inline void CheckXmlRoundTrip(const TParameter& parameters) {
    const std::string path = ScratchPath("again.prmx");
    TParameter copy(parameters);
    if (copy.SaveXML(path.c_str())) {
        TDataFile again;
        Check(again.Load(path.c_str(), false) == 0, "written XML loads");
        Check(StoredForm(again.GetParameters()) == StoredForm(parameters), "same set from XML");
    }
    std::remove(path.c_str());
}

} // namespace qvfuzz
