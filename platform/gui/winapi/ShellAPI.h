#pragma once
// Files dropped on a window from the desktop's file manager. A window that
// accepts files (DragAcceptFiles) gets a posted WM_DROPFILES whose wParam is
// the drop's handle; the names are read with DragQueryFileA and the drop is
// let go with DragFinish, or else when the message's handler returns. A
// handle let go reads as a drop of no files.

#include "WinUser.h"

struct HDROP__;
using HDROP = HDROP__*;

inline constexpr DWORD WS_EX_ACCEPTFILES = 0x00000010;
inline constexpr UINT WM_DROPFILES = 0x0233;

// Sets or clears WS_EX_ACCEPTFILES.
void DragAcceptFiles(HWND hwnd, BOOL accept);
// index 0xFFFFFFFF: the number of files. Otherwise the length of the
// index-th name without its NUL when `buffer` is null, else at most size − 1
// of its bytes and a NUL, answering the bytes copied. 0 for an index past
// the end or a handle let go.
UINT DragQueryFileA(HDROP drop, UINT index, char* buffer, UINT size);
inline UINT DragQueryFile(HDROP drop, UINT index, char* buffer, UINT size) {
    return DragQueryFileA(drop, index, buffer, size);
}
// Where the files were dropped, in the client coordinates of the window
// that got them; TRUE when that is inside its client area.
BOOL DragQueryPoint(HDROP drop, POINT* point);
void DragFinish(HDROP drop);

// ---------------------------------------------------------------------------
// File information: the system image list holds the program's own icons, a
// document (index 0) and a folder (index 1), in a small (16 x 16) and a
// large (32 x 32) list.

using DWORD_PTR = uintptr_t;

inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;

inline constexpr UINT SHGFI_LARGEICON = 0x000000;
inline constexpr UINT SHGFI_SMALLICON = 0x000001;
inline constexpr UINT SHGFI_USEFILEATTRIBUTES = 0x000010;
inline constexpr UINT SHGFI_ICON = 0x000100;
inline constexpr UINT SHGFI_DISPLAYNAME = 0x000200;
inline constexpr UINT SHGFI_TYPENAME = 0x000400;
inline constexpr UINT SHGFI_SYSICONINDEX = 0x004000;

struct SHFILEINFOA {
    HICON hIcon;
    int iIcon;
    DWORD dwAttributes;
    char szDisplayName[260];
    char szTypeName[80];
};

// Without SHGFI_USEFILEATTRIBUTES the path must name an existing file or
// folder (0 otherwise); with it, `attributes` alone decide (a directory is a
// folder). SHGFI_SYSICONINDEX answers the system image list (small with
// SHGFI_SMALLICON) and sets iIcon; SHGFI_ICON also sets hIcon (the
// program's icon resource, not to be destroyed); SHGFI_DISPLAYNAME the last
// part of the path, SHGFI_TYPENAME "File folder" or "File". Otherwise the
// answer is 1 on success; 0 with a null info or an unusable path.
DWORD_PTR SHGetFileInfoA(const char* path, DWORD attributes, SHFILEINFOA* info, UINT infoSize,
                         UINT flags);
inline DWORD_PTR SHGetFileInfo(const char* path, DWORD attributes, SHFILEINFOA* info, UINT infoSize,
                               UINT flags) {
    return SHGetFileInfoA(path, attributes, info, infoSize, flags);
}
