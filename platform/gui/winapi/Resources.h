#pragma once
// The program's resources: bitmaps, cursors, icons and texts of our own,
// compiled into the executable from resources/*.qrc (a folder per kind:
// bitmaps/, cursors/, icons/, strings/) and found by file name without
// its extension, whatever the case. A missing name gives null (or "" for a
// text), never an exception.
//
// Pictures may be PNG, BMP or XPM; a cursor's hot spot is the one of its XPM
// header (x_hotspot y_hotspot after the four numbers), else its top-left
// corner. Texts are "name=text" lines of the files in strings/; lines
// beginning with ";" are comments.
//
// Call on the UI thread.

#include "WinUser.h"

#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/GlobalMemory.h"
#include "platform/rtl/SysUtils.h"

#include <cstdint>
#include <string>
#include <vector>

// The program's module; what the class library passes as `HInstance`.
extern HINSTANCE HInstance;

// The bitmap resource of that name as a PNG file image; false (png
// unchanged) when there is none or it does not read.
bool LoadResourceBitmapPng(const AnsiString& name, std::string& png);

// A cursor the window core's SetCursor takes: the system shapes by IDC_
// number (as LoadCursorA gives them) and the program's cursors by name; any
// other number finds the cursor named by its digits ("8019", the hand).
// The same name gives the same handle; cursors live as long as the program.
HCURSOR LoadResourceCursor(HINSTANCE instance, const char* name);

// An icon of the program's by name; icons live as long as the program.
HICON LoadIconA(HINSTANCE instance, const char* name);
inline HICON LoadIcon(HINSTANCE instance, const char* name) {
    return LoadIconA(instance, name);
}

// A picture of a resource cursor or icon, for the toolkit side to show.
struct TResourceImage {
    int width = 0;
    int height = 0;
    // Row by row from the top, 0xAARRGGBB.
    std::vector<uint32_t> pixels;
    POINT hotspot{0, 0};
};
// False for a handle that is no resource cursor (a system shape included).
bool GetResourceCursorImage(HCURSOR cursor, TResourceImage& image);
bool GetResourceIconImage(HICON icon, TResourceImage& image);

// The text of that name; "" when there is none.
AnsiString LoadResourceString(const AnsiString& name);

// Raw-data resources: the files of rcdata/ (the program's resources/rcdata/
// and those a test program compiles in), found by file name without its
// extension, whatever the case. A number made with MAKEINTRESOURCEA finds
// the resource named by its digits. The bytes live as long as the program.
struct HRSRC__;
using HRSRC = HRSRC__*;
#define RT_RCDATA MAKEINTRESOURCEA(10)
// Null when there is no such resource or the type is not RT_RCDATA.
HRSRC FindResourceA(HMODULE module, const char* name, const char* type);
inline HRSRC FindResource(HMODULE module, const char* name, const char* type) {
    return FindResourceA(module, name, type);
}
// A handle to the resource's bytes; LockResource gives their address.
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
DWORD SizeofResource(HMODULE module, HRSRC resource);
const void* LockResource(HGLOBAL resource);

class EResNotFound : public Exception {
public:
    using Exception::Exception;
};

// The bytes of a raw-data resource as a stream; EResNotFound "Resource NAME
// not found" when there is none (a number is named by its digits).
class TResourceStream : public TMemoryStream {
public:
    TResourceStream(HINSTANCE instance, const AnsiString& name, const char* type);
    TResourceStream(HINSTANCE instance, int id, const char* type);

private:
    void Load(HINSTANCE instance, const char* name, const char* type);
};
