/*
 * Loads a data file into the object, answers queries about its data array, and writes the binary
 * form. Load picks the reader by extension; the binary reader fills a separate TLoaded, which is
 * taken over only after every step has succeeded, so a failed read leaves the old contents in
 * place. The data queries share one search over the X axis, whose values are bit flags naming the
 * content of the matching Z sub-array. The writer emits the same sequence that the reader expects:
 * header, version, parameters, array.
 */
#include "DataFile.h"

#include <cmath>
#include <cstring>
#include <exception>

#include "BasePack/XYZArray/File_stream.h"
#include "platform/rtl/Dialogs.h"
#include "platform/rtl/FileUtils.h"

TDataFile::TDataFile() = default;

TDataFile::~TDataFile() = default;

int TDataFile::Load(AnsiString fileName, bool loadData) {
    try {
        const AnsiString extension = AnsiUpperCase(ExtractFileExt(fileName));
        int result = 0;
        // SubString counts from 1, so this compares the dot and four letters; a longer extension
        // such as ".prmx2" also goes to the XML reader.
        if (extension.SubString(1, 5) == ".PRMX") {
            result = LoadXML(fileName, loadData);
        } else {
            TLoaded loaded;
            result = LoadBinary(fileName, loadData, loaded);
            if (result == 0)
                TakeOver(loaded);
        }
        if (result == 0)
            FileName = fileName;
        return result;
    } catch (TKZExceptions::TExceptionCode code) {
        return code;
    } catch (const std::exception& e) {
        ShowMessage(AnsiString("Standard C++ Exception ") + e.what());
        return TKZExceptions::ecFileReadError;
    } catch (...) {
        return TKZExceptions::ecFileReadError;
    }
}

// After a load without data, loaded.Data is still a default array, so the previous file's data
// does not linger beside the new parameters.
void TDataFile::TakeOver(TLoaded& loaded) {
    Parameters = std::move(loaded.Parameters);
    Data = loaded.Data;
    VersionRead = loaded.VersionRead;
}

int TDataFile::LoadBinary(const AnsiString& fileName, bool loadData, TLoaded& loaded) const {
    // Only a regular file is opened: a directory opens on this system but
    // reads nothing, and a named pipe would wait for a writer forever.
    if (!FileExists(fileName))
        return TKZExceptions::ecFileOpenError;
    _QRB::_FILE_STREAM stream;
    if (!stream.open(fileName, _QRB::_FILE_STREAM::READ))
        return TKZExceptions::ecFileOpenError;

    char header[HeaderSize];
    if (!stream.read(header, HeaderSize))
        return TKZExceptions::ecFileReadError;
    // The NUL must be found inside the 52 bytes first, otherwise strcmp would read past the field.
    // Bytes after the NUL are not compared.
    if (std::memchr(header, '\0', HeaderSize) == nullptr ||
        (std::strcmp(header, HeaderText) != 0 && std::strcmp(header, BinaryHeaderText) != 0))
        return TKZExceptions::ecUnsupportedFileType;

    unsigned char version[4];
    if (!stream.read(version, 4))
        return TKZExceptions::ecFileReadError;
    // The version is stored low byte first and assembled by shifts, so the result does not depend
    // on the machine's byte order: 05 00 00 00 gives 5.
    loaded.VersionRead = static_cast<int32_t>(
        static_cast<uint32_t>(version[0]) | static_cast<uint32_t>(version[1]) << 8 |
        static_cast<uint32_t>(version[2]) << 16 | static_cast<uint32_t>(version[3]) << 24);
    // No writer ever wrote a negative version: such a field is no format
    // this reader knows.
    if (loaded.VersionRead > CurrentVersion || loaded.VersionRead < 0)
        return TKZExceptions::ecNewerFileVersion;

    if (!loaded.Parameters.load(stream))
        return TKZExceptions::ecParameterReadError;
    if (loadData && !loaded.Data.read(stream))
        return TKZExceptions::ecDatasetReadError;
    return 0;
}

// Three outcomes: false when the array is not split by type, true with index -1 when it is split
// but holds no match, and true with an index when one is found.
bool TDataFile::FindDataArray(TKZDataSetType type, int& index) const {
    index = -1;
    if (!Data.HasXAxis() || !Data.HasZAxis() || Data.X.GetDataType() != DT_DataSetType)
        return false;
    const unsigned int size = Data.size();
    for (unsigned int i = 0; i < size && i < Data.X.size(); ++i) {
        const double x = Data.X[i];
        // A value that is no number, or none an integer can hold, names no
        // data set.
        if (!std::isfinite(x) || x <= -2147483649.0 || x >= 2147483648.0)
            continue;
        const int32_t flags = static_cast<int32_t>(x);
        // One shared bit is enough: flags 5 (raw and corrected) match a request for 4. An X value
        // without a Z sub-array beside it is passed over.
        if ((flags & type) == 0 || i >= Data.Z.size())
            continue;
        index = static_cast<int>(i);
        return true;
    }
    return true;
}

const TXYZArray& TDataFile::GetDataArray(TKZDataSetType type) const {
    // Answered before the search, so it works on an array without data-set flags too. The
    // reference points into this object and shows other contents after the next load.
    if (type == DST_WholeArray)
        return Data;
    int index = -1;
    if (!FindDataArray(type, index))
        throw TKZExceptions(AnsiString("Datafile \"") + FileName +
                            "\" does not contain individually identified data arrays.");
    if (index < 0)
        throw TKZExceptions(AnsiString("Requested data array does not exist in datafile \"") +
                            FileName + "\".");
    return Data.Z[static_cast<unsigned int>(index)];
}

bool TDataFile::IsDataArrayAvailable(TKZDataSetType type) const {
    int index = -1;
    return FindDataArray(type, index) && index >= 0;
}

bool WriteDataFile(const AnsiString& fileName, const TParameter& parameters,
                   const TXYZArray& data) {
    _QRB::_FILE_STREAM stream;
    if (!stream.open(fileName, _QRB::_FILE_STREAM::WRITE))
        return false;
    // Zero-filled first, so the 17-character text is followed by 35 zero bytes, one of which is
    // the NUL that the reader looks for.
    char header[TDataFile::HeaderSize] = {};
    std::strcpy(header, TDataFile::HeaderText);
    const uint32_t version = static_cast<uint32_t>(TDataFile::CurrentFormatVersion);
    const unsigned char versionBytes[4] = {static_cast<unsigned char>(version & 0xFF),
                                           static_cast<unsigned char>(version >> 8 & 0xFF),
                                           static_cast<unsigned char>(version >> 16 & 0xFF),
                                           static_cast<unsigned char>(version >> 24 & 0xFF)};
    // The copy keeps the caller's set out of the saving. The chain below stops at the first failed
    // write.
    TParameter set(parameters);
    return stream.write(header, TDataFile::HeaderSize) && stream.write(versionBytes, 4) &&
           set.save(stream) && data.write(stream);
}
