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
