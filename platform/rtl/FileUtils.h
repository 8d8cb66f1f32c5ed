#pragma once
// File-name and file-system helpers of the class library. Names are the file
// system's bytes; "/" is the only path separator.

#include "AnsiString.h"

#include <string_view>

// True only for an existing regular file (a link to one counts); a
// directory, a device or a name with an embedded NUL is no file.
bool FileExists(const AnsiString& fileName);
// From the last dot of the name's last component, dot included; empty when
// no dot follows the last "/".
AnsiString ExtractFileExt(const AnsiString& fileName);
// The name after the last "/" (all of it when there is none).
AnsiString ExtractFileName(const AnsiString& fileName);
// Everything up to and including the last "/"; empty when there is none.
AnsiString ExtractFilePath(const AnsiString& fileName);
// Always empty: names here have no drive, and a caller joining drive and
// name gets the name alone.
AnsiString ExtractFileDrive(const AnsiString& fileName);
// The absolute form of the name: a relative one is taken against the working
// directory; then "." and empty components go and ".." removes the
// component before it (none above the root), by the text alone, so symbolic
// links are kept as named. A trailing "/" stays. Empty for an empty name; a
// relative name comes back as given when the working directory is unknown.
AnsiString ExpandFileName(const AnsiString& fileName);
// ASCII letters upper-cased; every other byte stays as it is.
AnsiString AnsiUpperCase(const AnsiString& text);

// Replaces the file's content with the bytes as one step: they go to a new
// file beside it, which is then renamed over the old one, so a failed write
// (full disk, size limit, no permission) leaves the old file as it was. A
// symbolic link keeps pointing at the file it names; an existing file keeps
// its permissions. EFCreateError when the file cannot be written.
void ReplaceFileContents(const AnsiString& fileName, std::string_view bytes);
