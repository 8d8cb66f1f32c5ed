#pragma once
// Multiple-document windows: the "MDICLIENT" class and its WM_MDI*
// messages, the default procedures of frames and their children, the MDI
// keys, and the messages of the move-and-size loop that DefWindowProc runs
// for SC_MOVE and SC_SIZE. Windows' names, numbers and order.
//
// An MDI client keeps its children in the order they were made, and one of
// them active: raising a child (SetWindowPos to the top without
// SWP_NOACTIVATE sends it WM_CHILDACTIVATE, as a press on it does) makes it
// the active one. The client never scrolls.

#include "WinUser.h"

inline constexpr UINT WM_CHILDACTIVATE = 0x0022;
inline constexpr UINT WM_SIZING = 0x0214;
inline constexpr UINT WM_MOVING = 0x0216;
inline constexpr UINT WM_MDICREATE = 0x0220;
inline constexpr UINT WM_MDIDESTROY = 0x0221;
inline constexpr UINT WM_MDIACTIVATE = 0x0222;
inline constexpr UINT WM_MDIRESTORE = 0x0223;
inline constexpr UINT WM_MDINEXT = 0x0224;
inline constexpr UINT WM_MDIMAXIMIZE = 0x0225;
inline constexpr UINT WM_MDITILE = 0x0226;
inline constexpr UINT WM_MDICASCADE = 0x0227;
inline constexpr UINT WM_MDIICONARRANGE = 0x0228;
inline constexpr UINT WM_MDIGETACTIVE = 0x0229;
inline constexpr UINT WM_ENTERSIZEMOVE = 0x0231;
inline constexpr UINT WM_EXITSIZEMOVE = 0x0232;

inline constexpr DWORD WS_EX_MDICHILD = 0x00000040;
inline constexpr DWORD MDIS_ALLCHILDSTYLES = 0x0001;

// WM_MDITILE: side by side (vertical tiles) or stacked (horizontal tiles).
inline constexpr WPARAM MDITILE_VERTICAL = 0x0000;
inline constexpr WPARAM MDITILE_HORIZONTAL = 0x0001;
inline constexpr WPARAM MDITILE_SKIPDISABLED = 0x0002;

inline constexpr WPARAM SC_NEXTWINDOW = 0xF040;
inline constexpr WPARAM SC_PREVWINDOW = 0xF050;

// WM_SIZING: the edge being dragged.
inline constexpr WPARAM WMSZ_LEFT = 1;
inline constexpr WPARAM WMSZ_RIGHT = 2;
inline constexpr WPARAM WMSZ_TOP = 3;
inline constexpr WPARAM WMSZ_TOPLEFT = 4;
inline constexpr WPARAM WMSZ_TOPRIGHT = 5;
inline constexpr WPARAM WMSZ_BOTTOM = 6;
inline constexpr WPARAM WMSZ_BOTTOMLEFT = 7;
inline constexpr WPARAM WMSZ_BOTTOMRIGHT = 8;

struct MINMAXINFO {
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
};

struct MDICREATESTRUCTA {
    const char* szClass;
    const char* szTitle;
    HINSTANCE hOwner;
    int x;
    int y;
    int cx;
    int cy;
    DWORD style;
    LPARAM lParam;
};

struct CLIENTCREATESTRUCT {
    HMENU hWindowMenu;
    UINT idFirstChild;
};

// The frame's default procedure: WM_SETFOCUS goes on to the active child,
// WM_NCACTIVATE colours its caption too. The frame's owner places the
// client (the class library puts it in the room its aligned controls
// leave).
LRESULT DefFrameProcA(HWND hwnd, HWND client, UINT msg, WPARAM wParam, LPARAM lParam);
inline LRESULT DefFrameProc(HWND hwnd, HWND client, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefFrameProcA(hwnd, client, msg, wParam, lParam);
}
// A child's default procedure: WM_CHILDACTIVATE and WM_SETFOCUS activate
// it, SC_NEXTWINDOW and SC_PREVWINDOW go to the client as WM_MDINEXT,
// WM_CLOSE as WM_MDIDESTROY.
LRESULT DefMDIChildProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
inline LRESULT DefMDIChildProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefMDIChildProcA(hwnd, msg, wParam, lParam);
}
// Ctrl+F6 (Ctrl+Shift+F6: backwards) and Ctrl+F4 for the client's active
// child: sends it WM_SYSCOMMAND with SC_NEXTWINDOW, SC_PREVWINDOW or
// SC_CLOSE and answers TRUE; any other message FALSE. Ctrl+Tab is left to
// the controls (page controls cycle their pages with it).
BOOL TranslateMDISysAccel(HWND client, MSG* msg);
