#include "FileUtils.h"

#include <cstring>
#include <sys/stat.h>

bool FileExists(const AnsiString& fileName) {
    if (fileName.IsEmpty() || std::memchr(fileName.data(), '\0', fileName.size()) != nullptr)
        return false;
    struct stat info {};
    if (::stat(fileName.c_str(), &info) != 0)
        return false;
    return S_ISREG(info.st_mode);
}

AnsiString ExtractFileExt(const AnsiString& fileName) {
    const int dot = fileName.LastDelimiter("./");
    if (dot == 0 || fileName[dot] != '.')
        return AnsiString();
    return fileName.SubString(dot, fileName.Length() - dot + 1);
}

AnsiString AnsiUpperCase(const AnsiString& text) {
    return text.UpperCase();
}
