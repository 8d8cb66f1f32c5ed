#pragma once
// The operating-system window interface the system is written against:
// window classes and records, parents, owners and z-order, geometry, message
// queues and loops, hooks and timers. Windows' names, numbers and semantics.
//
// A window handle is a small integer that is never reused; a stale or foreign
// handle makes a call fail (FALSE, 0 or null), never crash. Windows belong to
// the UI thread: every call checks that it runs there and aborts otherwise,
// except PostMessage, PostThreadMessage, SendMessage, IsWindow, GetTickCount,
// timeGetTime, GetCurrentThreadId and SendToUIThread, which any thread may
// use.
//
// Coordinates are device pixels. A window's client area lies inside its
// non-client area (frame, edges, caption, scroll-bar bands), which
// WM_NCCALCSIZE decides.

#include "Windows.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

struct HWND__;
struct HINSTANCE__;
struct HHOOK__;
struct HMENU__;
struct HICON__;
struct HCURSOR__;
struct HMONITOR__;
using HWND = HWND__*;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;
using HHOOK = HHOOK__*;
using HMENU = HMENU__*;
using HICON = HICON__*;
using HCURSOR = HCURSOR__*;
using HMONITOR = HMONITOR__*;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using LONG_PTR = intptr_t;
using UINT_PTR = uintptr_t;
using ATOM = WORD;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);
using HOOKPROC = LRESULT (*)(int, WPARAM, LPARAM);
using WNDENUMPROC = BOOL (*)(HWND, LPARAM);

constexpr WORD LOWORD(uintptr_t v) {
    return static_cast<WORD>(v & 0xFFFF);
}
constexpr WORD HIWORD(uintptr_t v) {
    return static_cast<WORD>((v >> 16) & 0xFFFF);
}
constexpr LPARAM MAKELPARAM(int lo, int hi) {
    return static_cast<LPARAM>(static_cast<DWORD>((static_cast<DWORD>(lo) & 0xFFFF) |
                                                  ((static_cast<DWORD>(hi) & 0xFFFF) << 16)));
}
constexpr WPARAM MAKEWPARAM(int lo, int hi) {
    return static_cast<WPARAM>(MAKELPARAM(lo, hi)) & 0xFFFFFFFFu;
}
constexpr LRESULT MAKELRESULT(int lo, int hi) {
    return MAKELPARAM(lo, hi);
}
// Signed coordinates packed into an LPARAM.
constexpr int GET_X_LPARAM(LPARAM l) {
    return static_cast<int16_t>(l & 0xFFFF);
}
constexpr int GET_Y_LPARAM(LPARAM l) {
    return static_cast<int16_t>((l >> 16) & 0xFFFF);
}

// ---------------------------------------------------------------------------
// Messages

inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_MOVE = 0x0003;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_ACTIVATE = 0x0006;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_ENABLE = 0x000A;
inline constexpr UINT WM_SETREDRAW = 0x000B;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_GETTEXT = 0x000D;
inline constexpr UINT WM_GETTEXTLENGTH = 0x000E;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_ERASEBKGND = 0x0014;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
// The system colours changed; sent to every top-level window.
inline constexpr UINT WM_SYSCOLORCHANGE = 0x0015;
// A system setting changed: WParam the SPI_ value set (0 for a general
// change), sent to every top-level window.
inline constexpr UINT WM_SETTINGCHANGE = 0x001A;
// The toolkit's application font changed; sent to every top-level window.
inline constexpr UINT WM_FONTCHANGE = 0x001D;
// A screen was added, removed or resized: WParam the bits per pixel, LParam
// the primary screen's width (low word) and height (high word); sent to
// every top-level window.
inline constexpr UINT WM_DISPLAYCHANGE = 0x007E;
inline constexpr UINT WM_ACTIVATEAPP = 0x001C;
inline constexpr UINT WM_CANCELMODE = 0x001F;
inline constexpr UINT WM_SETCURSOR = 0x0020;
inline constexpr UINT WM_MOUSEACTIVATE = 0x0021;
inline constexpr UINT WM_GETMINMAXINFO = 0x0024;
inline constexpr UINT WM_WINDOWPOSCHANGING = 0x0046;
inline constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
inline constexpr UINT WM_NOTIFY = 0x004E;
inline constexpr UINT WM_CONTEXTMENU = 0x007B;
inline constexpr UINT WM_STYLECHANGING = 0x007C;
inline constexpr UINT WM_STYLECHANGED = 0x007D;
// A window's icons: WM_SETICON (wParam ICON_BIG or ICON_SMALL, lParam the
// HICON, null for none) answers the icon it replaces; WM_GETICON answers the
// window's icon of that size, else its class's hIcon. ICON_SMALL2 asks for
// the small icon, else the big one. A top-level window's host shows them.
inline constexpr UINT WM_GETICON = 0x007F;
inline constexpr UINT WM_SETICON = 0x0080;
inline constexpr WPARAM ICON_SMALL = 0;
inline constexpr WPARAM ICON_BIG = 1;
inline constexpr WPARAM ICON_SMALL2 = 2;
inline constexpr UINT WM_NCCREATE = 0x0081;
inline constexpr UINT WM_NCDESTROY = 0x0082;
inline constexpr UINT WM_NCCALCSIZE = 0x0083;
inline constexpr UINT WM_NCHITTEST = 0x0084;
inline constexpr UINT WM_NCPAINT = 0x0085;
inline constexpr UINT WM_NCACTIVATE = 0x0086;
inline constexpr UINT WM_GETDLGCODE = 0x0087;
inline constexpr UINT WM_NCMOUSEMOVE = 0x00A0;
inline constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;
inline constexpr UINT WM_NCLBUTTONUP = 0x00A2;
inline constexpr UINT WM_NCLBUTTONDBLCLK = 0x00A3;
inline constexpr UINT WM_NCRBUTTONDOWN = 0x00A4;
inline constexpr UINT WM_NCRBUTTONUP = 0x00A5;
inline constexpr UINT WM_NCRBUTTONDBLCLK = 0x00A6;
inline constexpr UINT WM_NCMBUTTONDOWN = 0x00A7;
inline constexpr UINT WM_NCMBUTTONUP = 0x00A8;
inline constexpr UINT WM_NCMBUTTONDBLCLK = 0x00A9;
inline constexpr UINT WM_KEYFIRST = 0x0100;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_DEADCHAR = 0x0103;
inline constexpr UINT WM_SYSKEYDOWN = 0x0104;
inline constexpr UINT WM_SYSKEYUP = 0x0105;
inline constexpr UINT WM_SYSCHAR = 0x0106;
inline constexpr UINT WM_SYSDEADCHAR = 0x0107;
inline constexpr UINT WM_KEYLAST = 0x0109;
inline constexpr UINT WM_IME_STARTCOMPOSITION = 0x010D;
inline constexpr UINT WM_IME_ENDCOMPOSITION = 0x010E;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_SYSCOMMAND = 0x0112;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_MOUSEFIRST = 0x0200;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
inline constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
inline constexpr UINT WM_MBUTTONDOWN = 0x0207;
inline constexpr UINT WM_MBUTTONUP = 0x0208;
inline constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
inline constexpr UINT WM_MOUSEWHEEL = 0x020A;
inline constexpr UINT WM_MOUSELAST = 0x020A;
inline constexpr UINT WM_PARENTNOTIFY = 0x0210;
inline constexpr UINT WM_CAPTURECHANGED = 0x0215;
inline constexpr UINT WM_MOUSELEAVE = 0x02A3;
inline constexpr UINT WM_USER = 0x0400;
inline constexpr UINT WM_APP = 0x8000;

// Help: DefWindowProc turns F1 into WM_HELP and passes WM_HELP of a child
// on to its parent.
inline constexpr UINT WM_HELP = 0x0053;
inline constexpr int HELPINFO_WINDOW = 0x0001;
struct HELPINFO {
    UINT cbSize;
    int iContextType;
    int iCtrlId;
    HANDLE hItemHandle;
    ULONG_PTR dwContextId;
    POINT MousePos;
};

// ---------------------------------------------------------------------------
// Classes and windows

inline constexpr UINT CS_VREDRAW = 0x0001;
inline constexpr UINT CS_HREDRAW = 0x0002;
inline constexpr UINT CS_DBLCLKS = 0x0008;
inline constexpr UINT CS_OWNDC = 0x0020;
inline constexpr UINT CS_PARENTDC = 0x0080;
inline constexpr UINT CS_SAVEBITS = 0x0800;

struct WNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    const char* lpszMenuName;
    const char* lpszClassName;
};
using WNDCLASS = WNDCLASSA;

// Answers the class atom, 0 when the name is taken or the description bad.
ATOM RegisterClassA(const WNDCLASSA* wc);
inline ATOM RegisterClass(const WNDCLASSA* wc) {
    return RegisterClassA(wc);
}
// Fails while a window of the class exists.
BOOL UnregisterClassA(const char* className, HINSTANCE instance);
BOOL GetClassInfoA(HINSTANCE instance, const char* className, WNDCLASSA* wc);
int GetClassNameA(HWND hwnd, char* buffer, int size);

inline constexpr int GCL_STYLE = -26;
inline constexpr int GCLP_HBRBACKGROUND = -10;
inline constexpr int GCLP_HCURSOR = -12;
inline constexpr int GCLP_WNDPROC = -24;
ULONG_PTR GetClassLongPtrA(HWND hwnd, int index);
ULONG_PTR SetClassLongPtrA(HWND hwnd, int index, LONG_PTR value);

inline constexpr DWORD WS_OVERLAPPED = 0x00000000;
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_MINIMIZE = 0x20000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
inline constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
inline constexpr DWORD WS_MAXIMIZE = 0x01000000;
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_DLGFRAME = 0x00400000;
inline constexpr DWORD WS_VSCROLL = 0x00200000;
inline constexpr DWORD WS_HSCROLL = 0x00100000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_THICKFRAME = 0x00040000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;
inline constexpr DWORD WS_GROUP = 0x00020000;
inline constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;

inline constexpr DWORD WS_EX_TOPMOST = 0x00000008;
inline constexpr DWORD WS_EX_NOPARENTNOTIFY = 0x00000004;
inline constexpr DWORD WS_EX_TRANSPARENT = 0x00000020;
inline constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
inline constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
inline constexpr DWORD WS_EX_CONTROLPARENT = 0x00010000;
inline constexpr DWORD WS_EX_NOACTIVATE = 0x08000000;

inline constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);

struct CREATESTRUCTA {
    void* lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    const char* lpszName;
    const char* lpszClass;
    DWORD dwExStyle;
};
using CREATESTRUCT = CREATESTRUCTA;

// Sends WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE and WM_MOVE, then
// WM_PARENTNOTIFY to the parent, then shows the window when WS_VISIBLE is
// given. A WM_NCCREATE answering FALSE or a WM_CREATE answering -1 destroys
// the new window and the call answers null. For a child, menu is its id.
HWND CreateWindowExA(DWORD exStyle, const char* className, const char* windowName, DWORD style,
                     int x, int y, int width, int height, HWND parent, HMENU menu,
                     HINSTANCE instance, void* param);
inline HWND CreateWindowEx(DWORD exStyle, const char* className, const char* windowName,
                           DWORD style, int x, int y, int width, int height, HWND parent,
                           HMENU menu, HINSTANCE instance, void* param) {
    return CreateWindowExA(exStyle, className, windowName, style, x, y, width, height, parent, menu,
                           instance, param);
}
// Hides the window, destroys the windows it owns, sends WM_PARENTNOTIFY to
// the parent, WM_DESTROY to the window and then to its descendants (parents
// first), and WM_NCDESTROY to the descendants and then the window (children
// first). Messages still queued for these windows are dropped.
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsWindowEnabled(HWND hwnd);

// ---------------------------------------------------------------------------
// Parents, owners, z-order

HWND GetParent(HWND hwnd);
// Answers the previous parent; null makes the window a top-level window.
HWND SetParent(HWND child, HWND newParent);
inline constexpr UINT GA_PARENT = 1;
inline constexpr UINT GA_ROOT = 2;
inline constexpr UINT GA_ROOTOWNER = 3;
HWND GetAncestor(HWND hwnd, UINT flags);
inline constexpr UINT GW_HWNDFIRST = 0;
inline constexpr UINT GW_HWNDLAST = 1;
inline constexpr UINT GW_HWNDNEXT = 2;
inline constexpr UINT GW_HWNDPREV = 3;
inline constexpr UINT GW_OWNER = 4;
inline constexpr UINT GW_CHILD = 5;
// Siblings run from the top of the z-order to the bottom.
HWND GetWindow(HWND hwnd, UINT cmd);
HWND GetTopWindow(HWND hwnd);
// Every descendant, depth first, top of the z-order first; stops when the
// callback answers FALSE.
BOOL EnumChildWindows(HWND parent, WNDENUMPROC callback, LPARAM param);
// Top-level windows, top of the z-order first.
BOOL EnumWindows(WNDENUMPROC callback, LPARAM param);
BOOL IsChild(HWND parent, HWND hwnd);
// The deepest visible window under a screen point (a disabled child yields
// its parent; WM_NCHITTEST answering HTTRANSPARENT passes the point on to
// the windows below).
HWND WindowFromPoint(POINT point);
inline constexpr UINT CWP_ALL = 0x0000;
inline constexpr UINT CWP_SKIPINVISIBLE = 0x0001;
inline constexpr UINT CWP_SKIPDISABLED = 0x0002;
inline constexpr UINT CWP_SKIPTRANSPARENT = 0x0004;
// The child of parent holding the client point, parent itself when no child
// holds it, null when the point lies outside parent.
HWND ChildWindowFromPointEx(HWND parent, POINT point, UINT flags);
HWND ChildWindowFromPoint(HWND parent, POINT point);
// A top-level window's menu band: SetMenu gives the window a band of
// SM_CYMENU under its caption, in its non-client area (HTMENU), showing the
// menu's bar; null takes it away. GetMenuItemRect answers the screen
// rectangle of the bar's item (visible items counted from 0).
BOOL SetMenu(HWND hwnd, HMENU menu);
HMENU GetMenu(HWND hwnd);
BOOL DrawMenuBar(HWND hwnd);
BOOL GetMenuItemRect(HWND hwnd, HMENU menu, UINT item, RECT* rect);

// A window's system menu. GetSystemMenu(hwnd, FALSE) answers the menu of a
// window with WS_SYSMENU (null without; TRUE reverts to the standard one and
// answers null; the standard one is all there is here): "&Restore", "&Move",
// "&Size", "Mi&nimize", "Ma&ximize", a separator and "&Close\tAlt+F4"; an
// MDI child's ends "&Close\tCtrl+F4", a separator, "Nex&t\tCtrl+F6". Its
// items carry the SC_ commands, SC_CLOSE is the default, restore, minimise,
// maximise and close show the HBMMENU_POPUP_ bitmaps, and the states follow
// the window's as it is when asked: restore greyed when normal, move and
// size greyed when maximised or minimised (size also without
// WS_THICKFRAME), minimise greyed when minimised or without WS_MINIMIZEBOX,
// maximise when maximised or without WS_MAXIMIZEBOX. The menu lives as long
// as its window. The queries below answer it; another handle fails (-1,
// 0 or FALSE).
inline constexpr UINT MF_BYCOMMAND = 0x0000;
inline constexpr UINT MF_BYPOSITION = 0x0400;
inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_GRAYED = 0x0001;
inline constexpr UINT MF_DISABLED = 0x0002;
inline constexpr UINT MF_BITMAP = 0x0004;
inline constexpr UINT MF_CHECKED = 0x0008;
inline constexpr UINT MF_POPUP = 0x0010;
inline constexpr UINT MF_HILITE = 0x0080;
inline constexpr UINT MF_SEPARATOR = 0x0800;
inline constexpr UINT MF_DEFAULT = 0x1000;
inline constexpr UINT MFT_STRING = MF_STRING;
inline constexpr UINT MFT_BITMAP = MF_BITMAP;
inline constexpr UINT MFT_SEPARATOR = MF_SEPARATOR;
inline constexpr UINT MFS_ENABLED = 0x0000;
inline constexpr UINT MFS_GRAYED = 0x0003;
inline constexpr UINT MFS_DISABLED = MFS_GRAYED;
inline constexpr UINT MFS_CHECKED = MF_CHECKED;
inline constexpr UINT MFS_HILITE = MF_HILITE;
inline constexpr UINT MFS_DEFAULT = MF_DEFAULT;
inline constexpr UINT MIIM_STATE = 0x0001;
inline constexpr UINT MIIM_ID = 0x0002;
inline constexpr UINT MIIM_SUBMENU = 0x0004;
inline constexpr UINT MIIM_CHECKMARKS = 0x0008;
inline constexpr UINT MIIM_TYPE = 0x0010;
inline constexpr UINT MIIM_DATA = 0x0020;
inline constexpr UINT MIIM_STRING = 0x0040;
inline constexpr UINT MIIM_BITMAP = 0x0080;
inline constexpr UINT MIIM_FTYPE = 0x0100;
inline constexpr UINT GMDI_USEDISABLED = 0x0001;
inline constexpr UINT GMDI_GOINTOPOPUPS = 0x0002;
inline const HBITMAP HBMMENU_POPUP_CLOSE = reinterpret_cast<HBITMAP>(8);
inline const HBITMAP HBMMENU_POPUP_RESTORE = reinterpret_cast<HBITMAP>(9);
inline const HBITMAP HBMMENU_POPUP_MAXIMIZE = reinterpret_cast<HBITMAP>(10);
inline const HBITMAP HBMMENU_POPUP_MINIMIZE = reinterpret_cast<HBITMAP>(11);
struct MENUITEMINFOA {
    UINT cbSize;
    UINT fMask;
    UINT fType;
    UINT fState;
    UINT wID;
    HMENU hSubMenu;
    HBITMAP hbmpChecked;
    HBITMAP hbmpUnchecked;
    ULONG_PTR dwItemData;
    char* dwTypeData;
    UINT cch;
    HBITMAP hbmpItem;
};
HMENU GetSystemMenu(HWND hwnd, BOOL revert);
int GetMenuItemCount(HMENU menu);
// MIIM_TYPE and MIIM_STRING copy the text up to cch - 1 bytes and a NUL
// into dwTypeData and set cch to the bytes copied; with dwTypeData null
// cch becomes the text's length.
BOOL GetMenuItemInfoA(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFOA* info);
// The bytes copied (up to max - 1, then a NUL); with buffer null the length.
int GetMenuStringA(HMENU menu, UINT item, char* buffer, int max, UINT flags);
// The default item's command (or position with byPosition); -1 for none, or
// when it is greyed without GMDI_USEDISABLED.
UINT GetMenuDefaultItem(HMENU menu, UINT byPosition, UINT flags);
// The item's MF_ flags (MF_SEPARATOR, MF_GRAYED | MF_DISABLED, MF_CHECKED,
// MF_DEFAULT); 0xFFFFFFFF when there is no such item.
UINT GetMenuState(HMENU menu, UINT item, UINT flags);

// ---------------------------------------------------------------------------
// Window data

inline constexpr int GWLP_WNDPROC = -4;
inline constexpr int GWLP_HINSTANCE = -6;
inline constexpr int GWLP_HWNDPARENT = -8;
inline constexpr int GWLP_ID = -12;
inline constexpr int GWL_STYLE = -16;
inline constexpr int GWL_EXSTYLE = -20;
inline constexpr int GWLP_USERDATA = -21;
// Non-negative indexes address the class's extra bytes. Setting GWL_STYLE or
// GWL_EXSTYLE sends WM_STYLECHANGING and WM_STYLECHANGED.
LONG_PTR GetWindowLongPtrA(HWND hwnd, int index);
LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value);
inline LONG_PTR GetWindowLongPtr(HWND hwnd, int index) {
    return GetWindowLongPtrA(hwnd, index);
}
inline LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value) {
    return SetWindowLongPtrA(hwnd, index, value);
}
inline LONG GetWindowLongA(HWND hwnd, int index) {
    return static_cast<LONG>(GetWindowLongPtrA(hwnd, index));
}
inline LONG SetWindowLongA(HWND hwnd, int index, LONG value) {
    return static_cast<LONG>(SetWindowLongPtrA(hwnd, index, value));
}
inline LONG GetWindowLong(HWND hwnd, int index) {
    return GetWindowLongA(hwnd, index);
}
inline LONG SetWindowLong(HWND hwnd, int index, LONG value) {
    return SetWindowLongA(hwnd, index, value);
}
int GetDlgCtrlID(HWND hwnd);
HWND GetDlgItem(HWND parent, int id);

struct STYLESTRUCT {
    DWORD styleOld;
    DWORD styleNew;
};

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
inline LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return CallWindowProcA(proc, hwnd, msg, wParam, lParam);
}
LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
inline LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

BOOL SetWindowTextA(HWND hwnd, const char* text);
int GetWindowTextA(HWND hwnd, char* buffer, int size);
int GetWindowTextLengthA(HWND hwnd);
inline BOOL SetWindowText(HWND hwnd, const char* text) {
    return SetWindowTextA(hwnd, text);
}
inline int GetWindowText(HWND hwnd, char* buffer, int size) {
    return GetWindowTextA(hwnd, buffer, size);
}
inline int GetWindowTextLength(HWND hwnd) {
    return GetWindowTextLengthA(hwnd);
}

BOOL SetPropA(HWND hwnd, const char* name, HANDLE data);
HANDLE GetPropA(HWND hwnd, const char* name);
HANDLE RemovePropA(HWND hwnd, const char* name);
inline BOOL SetProp(HWND hwnd, const char* name, HANDLE data) {
    return SetPropA(hwnd, name, data);
}
inline HANDLE GetProp(HWND hwnd, const char* name) {
    return GetPropA(hwnd, name);
}
inline HANDLE RemoveProp(HWND hwnd, const char* name) {
    return RemovePropA(hwnd, name);
}

// ---------------------------------------------------------------------------
// Geometry

inline const HWND HWND_TOP = reinterpret_cast<HWND>(0);
inline const HWND HWND_BOTTOM = reinterpret_cast<HWND>(1);
inline const HWND HWND_TOPMOST = reinterpret_cast<HWND>(-1);
inline const HWND HWND_NOTOPMOST = reinterpret_cast<HWND>(-2);
inline const HWND HWND_MESSAGE = reinterpret_cast<HWND>(-3);

inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOREDRAW = 0x0008;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_FRAMECHANGED = 0x0020;
inline constexpr UINT SWP_DRAWFRAME = SWP_FRAMECHANGED;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;
inline constexpr UINT SWP_NOCOPYBITS = 0x0100;
inline constexpr UINT SWP_NOOWNERZORDER = 0x0200;
inline constexpr UINT SWP_NOREPOSITION = SWP_NOOWNERZORDER;
inline constexpr UINT SWP_NOSENDCHANGING = 0x0400;
inline constexpr UINT SWP_NOCLIENTSIZE = 0x0800;
inline constexpr UINT SWP_NOCLIENTMOVE = 0x1000;
inline constexpr UINT SWP_DEFERERASE = 0x2000;
inline constexpr UINT SWP_ASYNCWINDOWPOS = 0x4000;

struct WINDOWPOS {
    HWND hwnd;
    HWND hwndInsertAfter;
    int x;
    int y;
    int cx;
    int cy;
    UINT flags;
};

struct NCCALCSIZE_PARAMS {
    RECT rgrc[3];
    WINDOWPOS* lppos;
};

// x, y are relative to the parent's client area (the screen for a top-level
// window). Sends WM_WINDOWPOSCHANGING (whose handler may change the
// WINDOWPOS), WM_NCCALCSIZE when the size or frame changes, and
// WM_WINDOWPOSCHANGED when anything changed; DefWindowProc turns the latter
// into WM_MOVE and WM_SIZE.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);

inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_NORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_MAXIMIZE = 3;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_SHOWMINNOACTIVE = 7;
inline constexpr int SW_SHOWNA = 8;
inline constexpr int SW_RESTORE = 9;
// Answers whether the window was visible before.
BOOL ShowWindow(HWND hwnd, int command);

BOOL GetWindowRect(HWND hwnd, RECT* rect);
BOOL GetClientRect(HWND hwnd, RECT* rect);
BOOL ClientToScreen(HWND hwnd, POINT* point);
BOOL ScreenToClient(HWND hwnd, POINT* point);
// Maps points from one window's client coordinates to another's (null: the
// screen); answers the offset as MAKELONG(dx, dy), 0 on failure.
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count);
// Answers whether the window was disabled before. Sends WM_ENABLE.
BOOL EnableWindow(HWND hwnd, BOOL enable);
// The window takes the region (nobody else may use or delete it); null
// removes the window's region. Coordinates relative to the window.
int SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw);
int GetWindowRgn(HWND hwnd, HRGN region);
// One window at a time: drawing into it and its descendants goes nowhere
// until LockWindowUpdate(null).
BOOL LockWindowUpdate(HWND hwnd);

// ---------------------------------------------------------------------------
// System metrics and parameters

inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_CXVSCROLL = 2;
inline constexpr int SM_CYHSCROLL = 3;
inline constexpr int SM_CYCAPTION = 4;
inline constexpr int SM_CXBORDER = 5;
inline constexpr int SM_CYBORDER = 6;
inline constexpr int SM_CXDLGFRAME = 7;
inline constexpr int SM_CYDLGFRAME = 8;
inline constexpr int SM_CYVTHUMB = 9;
inline constexpr int SM_CXHTHUMB = 10;
inline constexpr int SM_CXICON = 11;
inline constexpr int SM_CYICON = 12;
inline constexpr int SM_CYMENU = 15;
inline constexpr int SM_CXFULLSCREEN = 16;
inline constexpr int SM_CYFULLSCREEN = 17;
inline constexpr int SM_CYVSCROLL = 20;
inline constexpr int SM_CXHSCROLL = 21;
inline constexpr int SM_CXFRAME = 32;
inline constexpr int SM_CYFRAME = 33;
inline constexpr int SM_CXDOUBLECLK = 36;
inline constexpr int SM_CYDOUBLECLK = 37;
inline constexpr int SM_CXEDGE = 45;
inline constexpr int SM_CYEDGE = 46;
inline constexpr int SM_CXSMICON = 49;
inline constexpr int SM_CYSMICON = 50;
inline constexpr int SM_CYSMCAPTION = 51;
inline constexpr int SM_CXSIZE = 30;
inline constexpr int SM_CYSIZE = 31;
inline constexpr int SM_CXMENUSIZE = 54;
inline constexpr int SM_CYMENUSIZE = 55;
inline constexpr int SM_CXDRAG = 68;
inline constexpr int SM_CYDRAG = 69;
inline constexpr int SM_CXFIXEDFRAME = SM_CXDLGFRAME;
inline constexpr int SM_CYFIXEDFRAME = SM_CYDLGFRAME;
inline constexpr int SM_CXSIZEFRAME = SM_CXFRAME;
inline constexpr int SM_CYSIZEFRAME = SM_CYFRAME;
inline constexpr int SM_SWAPBUTTON = 23;
inline constexpr int SM_CXVIRTUALSCREEN = 78;
inline constexpr int SM_CYVIRTUALSCREEN = 79;
// Fixed sizes times the device pixel ratio s; the screen from the display.
int GetSystemMetrics(int index);

inline constexpr UINT SPI_GETWORKAREA = 0x0030;
// WM_SETTINGCHANGE's WParam when the work area changed.
inline constexpr UINT SPI_SETWORKAREA = 0x002F;
// The non-client metrics, which hold the menu, status and hint fonts.
inline constexpr UINT SPI_GETNONCLIENTMETRICS = 0x0029;
inline constexpr UINT SPI_SETNONCLIENTMETRICS = 0x002A;
inline constexpr UINT SPI_GETICONTITLELOGFONT = 0x001F;
// SPI_GETNONCLIENTMETRICS fills it when cbSize is its size (else FALSE):
// border 1, scroll bars 16, captions 18, small captions 15, menus 18, each
// times the device scale s; every font "MS Sans Serif" of height -11 s, the
// caption's bold. SPI_GETICONTITLELOGFONT answers the same font.
struct NONCLIENTMETRICSA {
    UINT cbSize;
    int iBorderWidth;
    int iScrollWidth;
    int iScrollHeight;
    int iCaptionWidth;
    int iCaptionHeight;
    LOGFONTA lfCaptionFont;
    int iSmCaptionWidth;
    int iSmCaptionHeight;
    LOGFONTA lfSmCaptionFont;
    int iMenuWidth;
    int iMenuHeight;
    LOGFONTA lfMenuFont;
    LOGFONTA lfStatusFont;
    LOGFONTA lfMessageFont;
};
using NONCLIENTMETRICS = NONCLIENTMETRICSA;
inline constexpr UINT SPI_GETDRAGFULLWINDOWS = 0x0026;
BOOL SystemParametersInfoA(UINT action, UINT param, void* value, UINT winIni);
inline BOOL SystemParametersInfo(UINT action, UINT param, void* value, UINT winIni) {
    return SystemParametersInfoA(action, param, value, winIni);
}

inline constexpr DWORD MONITOR_DEFAULTTONULL = 0;
inline constexpr DWORD MONITOR_DEFAULTTOPRIMARY = 1;
inline constexpr DWORD MONITOR_DEFAULTTONEAREST = 2;
inline constexpr DWORD MONITORINFOF_PRIMARY = 1;
struct MONITORINFO {
    DWORD cbSize;
    RECT rcMonitor;
    RECT rcWork;
    DWORD dwFlags;
};
HMONITOR MonitorFromPoint(POINT point, DWORD flags);
BOOL GetMonitorInfoA(HMONITOR monitor, MONITORINFO* info);
inline BOOL GetMonitorInfo(HMONITOR monitor, MONITORINFO* info) {
    return GetMonitorInfoA(monitor, info);
}

// ---------------------------------------------------------------------------
// Queues and loops

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

DWORD GetCurrentThreadId();
// Any thread. Fails for a bad window.
BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
inline BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return PostMessageA(hwnd, msg, wParam, lParam);
}
// A posted message owning its payload: lParam is payload.get(); the queue
// frees the payload after the message was dispatched, or when the message is
// dropped (its window died, the queue was cleared), or at once when the post
// fails.
BOOL PostMessageWithPayload(HWND hwnd, UINT msg, WPARAM wParam, std::shared_ptr<void> payload);
// Only the UI thread has a queue.
BOOL PostThreadMessageA(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam);
inline BOOL PostThreadMessage(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
    return PostThreadMessageA(threadId, msg, wParam, lParam);
}
// Any thread. From another thread the caller waits until the UI thread has
// handled the message at one of its retrieval points; 0 when the window is
// bad or dies first.
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
inline LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return SendMessageA(hwnd, msg, wParam, lParam);
}
// Any thread: runs work on the UI thread the way a sent message runs (at
// once on the UI thread itself) and waits for it. An exception thrown by
// work is thrown again in the caller. False when the layer shut down first.
bool SendToUIThread(const std::function<void()>& work);
// True while the UI thread handles a message sent by another thread.
BOOL InSendMessage();
void PostQuitMessage(int exitCode);

inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;
inline constexpr UINT PM_NOYIELD = 0x0002;
// Retrieval order: sent messages (handled, never returned), posted, input,
// WM_QUIT, WM_PAINT, WM_TIMER. A window filter takes that window and its
// descendants ((HWND)-1: thread messages only); a range of 0, 0 takes every
// message. WM_QUIT is retrieved whatever the filter.
BOOL GetMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax);
BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
inline BOOL GetMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    return GetMessageA(msg, hwnd, filterMin, filterMax);
}
inline BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
    return PeekMessageA(msg, hwnd, filterMin, filterMax, removeFlags);
}
// The class library's step before TranslateMessage: the layer's loops run
// it on every retrieved message and neither translate nor dispatch a
// message it took (answered true). Answers the previous step.
using PreTranslateStep = bool (*)(MSG& msg);
PreTranslateStep SetPreTranslateStep(PreTranslateStep step);
bool PreTranslate(MSG& msg);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
inline LRESULT DispatchMessage(const MSG* msg) {
    return DispatchMessageA(msg);
}
// Waits until the queue holds a message it did not hold at the last look.
BOOL WaitMessage();
LONG GetMessageTime();
DWORD GetMessagePos();

// Any thread.
DWORD GetTickCount();
DWORD timeGetTime();

// The UI thread waits for a worker: serves sent messages (and nothing else)
// until predicate answers true or timeoutMs milliseconds of real time passed
// (a negative timeout waits for ever). Answers the predicate's last answer.
bool WaitWhilePumping(const std::function<bool()>& predicate, int timeoutMs);

// ---------------------------------------------------------------------------
// Hooks

inline constexpr int WH_KEYBOARD = 2;
inline constexpr int WH_CALLWNDPROC = 4;
inline constexpr int WH_MOUSE = 7;
inline constexpr int WH_CALLWNDPROCRET = 12;
inline constexpr int HC_ACTION = 0;
inline constexpr int HC_NOREMOVE = 3;

struct MOUSEHOOKSTRUCT {
    POINT pt;
    HWND hwnd;
    UINT wHitTestCode;
    ULONG_PTR dwExtraInfo;
};
struct CWPSTRUCT {
    LPARAM lParam;
    WPARAM wParam;
    UINT message;
    HWND hwnd;
};
struct CWPRETSTRUCT {
    LRESULT lResult;
    LPARAM lParam;
    WPARAM wParam;
    UINT message;
    HWND hwnd;
};

// Thread hooks of the UI thread; the last installed runs first. A keyboard
// or mouse hook runs when input is retrieved (HC_NOREMOVE when only peeked);
// a non-zero answer drops the message. WH_CALLWNDPROC and WH_CALLWNDPROCRET
// run around every SendMessage. Unhooking inside a hook is safe.
HHOOK SetWindowsHookExA(int idHook, HOOKPROC proc, HINSTANCE instance, DWORD threadId);
inline HHOOK SetWindowsHookEx(int idHook, HOOKPROC proc, HINSTANCE instance, DWORD threadId) {
    return SetWindowsHookExA(idHook, proc, instance, threadId);
}
BOOL UnhookWindowsHookEx(HHOOK hook);
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);

// ---------------------------------------------------------------------------
// Timers

inline constexpr UINT USER_TIMER_MINIMUM = 10;
// A timer of (window, id) replaces one of the same pair; an interval below
// 10 ms becomes 10. Without a window the answer is a new id. A timer that
// fell behind fires once and is due again an interval after it fired.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

// ---------------------------------------------------------------------------
// Update regions

inline constexpr UINT RDW_INVALIDATE = 0x0001;
inline constexpr UINT RDW_INTERNALPAINT = 0x0002;
inline constexpr UINT RDW_ERASE = 0x0004;
inline constexpr UINT RDW_VALIDATE = 0x0008;
inline constexpr UINT RDW_NOINTERNALPAINT = 0x0010;
inline constexpr UINT RDW_NOERASE = 0x0020;
inline constexpr UINT RDW_NOCHILDREN = 0x0040;
inline constexpr UINT RDW_ALLCHILDREN = 0x0080;
inline constexpr UINT RDW_UPDATENOW = 0x0100;
inline constexpr UINT RDW_ERASENOW = 0x0200;
inline constexpr UINT RDW_FRAME = 0x0400;
inline constexpr UINT RDW_NOFRAME = 0x0800;

// A null rectangle means the whole client area. Children share the
// invalidation unless the window has WS_CLIPCHILDREN (RDW_ALLCHILDREN and
// RDW_NOCHILDREN decide for RedrawWindow).
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL InvalidateRgn(HWND hwnd, HRGN region, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT* rect);
BOOL ValidateRgn(HWND hwnd, HRGN region);
BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags);
// Sends WM_PAINT at once when the window has an update region.
BOOL UpdateWindow(HWND hwnd);
// The bounding box of the update region; FALSE when the window is valid.
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase);
int GetUpdateRgn(HWND hwnd, HRGN region, BOOL erase);

// The layer's own loop (modal loops build on it): retrieves, translates and
// dispatches until `done` answers true (checked after every message) or
// WM_QUIT arrives, which it posts again so that every enclosing loop ends
// too. Answers the quit code, or 0 when `done` ended it.
int RunMessageLoop(const std::function<bool()>& done = {});

// ---------------------------------------------------------------------------
// Window contexts and painting
//
// Every shown top-level window has one surface holding it and its
// descendants. A window context draws on that surface through the window's
// origin, within the window's visible region (as Windows computes it) and
// the clip it is given; the two are intersected, so exclusions accumulate.

inline constexpr DWORD DCX_WINDOW = 0x00000001;
inline constexpr DWORD DCX_CACHE = 0x00000002;
inline constexpr DWORD DCX_CLIPCHILDREN = 0x00000008;
inline constexpr DWORD DCX_CLIPSIBLINGS = 0x00000010;
inline constexpr DWORD DCX_PARENTCLIP = 0x00000020;
inline constexpr DWORD DCX_EXCLUDERGN = 0x00000040;
inline constexpr DWORD DCX_INTERSECTRGN = 0x00000080;
inline constexpr DWORD DCX_LOCKWINDOWUPDATE = 0x00000400;

// GetDC clips by the window's own WS_CLIPCHILDREN and WS_CLIPSIBLINGS.
// DCX_PARENTCLIP uses the parent's visible region (ignoring the parent's
// WS_CLIPCHILDREN) with the origin at the window. DCX_EXCLUDERGN and
// DCX_INTERSECTRGN take `clip` (client coordinates; the call owns it).
HDC GetDC(HWND hwnd);
HDC GetDCEx(HWND hwnd, HRGN clip, DWORD flags);
HDC GetWindowDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC dc);

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};
// Empties the update region before anything is painted, sends
// WM_ERASEBKGND when the region asked for erasing, and answers a context
// clipped to the region.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint);

inline constexpr UINT SW_SCROLLCHILDREN = 0x0001;
inline constexpr UINT SW_INVALIDATE = 0x0002;
inline constexpr UINT SW_ERASE = 0x0004;
// Moves the pixels of the client area (or `scroll`) by (dx, dy) within
// `clip`; the uncovered part is put into `updateRgn`/`update` and, with
// SW_INVALIDATE, into the update region.
int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN updateRgn,
                   RECT* update, UINT flags);
BOOL ScrollDC(HDC dc, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN updateRgn,
              RECT* update);

// ---------------------------------------------------------------------------
// Input: capture, focus and activation, keys, cursors

inline constexpr LRESULT HTERROR = -2;
inline constexpr LRESULT HTTRANSPARENT = -1;
inline constexpr LRESULT HTNOWHERE = 0;
inline constexpr LRESULT HTCLIENT = 1;
inline constexpr LRESULT HTCAPTION = 2;
inline constexpr LRESULT HTSYSMENU = 3;
inline constexpr LRESULT HTHSCROLL = 6;
inline constexpr LRESULT HTVSCROLL = 7;
inline constexpr LRESULT HTLEFT = 10;
inline constexpr LRESULT HTRIGHT = 11;
inline constexpr LRESULT HTTOP = 12;
inline constexpr LRESULT HTBOTTOM = 15;
inline constexpr LRESULT HTBOTTOMRIGHT = 17;
inline constexpr LRESULT HTBORDER = 18;

inline constexpr WPARAM MK_LBUTTON = 0x0001;
inline constexpr WPARAM MK_RBUTTON = 0x0002;
inline constexpr WPARAM MK_SHIFT = 0x0004;
inline constexpr WPARAM MK_CONTROL = 0x0008;
inline constexpr WPARAM MK_MBUTTON = 0x0010;
inline constexpr int WHEEL_DELTA = 120;

inline constexpr LRESULT MA_ACTIVATE = 1;
inline constexpr LRESULT MA_ACTIVATEANDEAT = 2;
inline constexpr LRESULT MA_NOACTIVATE = 3;
inline constexpr LRESULT MA_NOACTIVATEANDEAT = 4;

inline constexpr WPARAM WA_INACTIVE = 0;
inline constexpr WPARAM WA_ACTIVE = 1;
inline constexpr WPARAM WA_CLICKACTIVE = 2;

inline constexpr WPARAM SC_KEYMENU = 0xF100;

HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();
// Holds the capture for `hwnd` until the mouse says whether a press at
// `point` (screen coordinates) starts a drag: TRUE once the cursor leaves the
// SM_CXDRAG x SM_CYDRAG box centred on the point; FALSE on a button's
// release, on Escape, when the capture goes elsewhere, or when no button is
// down to begin with. Other input meanwhile is dropped, everything else
// dispatched; the capture is released before it returns.
BOOL DragDetect(HWND hwnd, POINT point);
// Sends WM_KILLFOCUS to the window losing the focus, then WM_SETFOCUS to
// the one taking it; a window of an inactive top-level activates it first.
HWND SetFocus(HWND hwnd);
HWND GetFocus();
// The text cursor of the focus window when that is a native edit ("EDIT"):
// the top left of the cursor in its client coordinates. FALSE (the point
// unchanged) when the focus window is none.
BOOL GetCaretPos(POINT* point);
// The old active window gets WM_NCACTIVATE(FALSE) and
// WM_ACTIVATE(WA_INACTIVE), the new one WM_NCACTIVATE(TRUE) and
// WM_ACTIVATE(WA_ACTIVE), whose default handling gives it the focus.
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();

inline constexpr DWORD TME_LEAVE = 0x00000002;
inline constexpr DWORD TME_QUERY = 0x40000000;
inline constexpr DWORD TME_CANCEL = 0x80000000;
struct TRACKMOUSEEVENT {
    DWORD cbSize;
    DWORD dwFlags;
    HWND hwndTrack;
    DWORD dwHoverTime;
};
BOOL TrackMouseEvent(TRACKMOUSEEVENT* track);

// Virtual keys.
inline constexpr UINT VK_LBUTTON = 0x01;
inline constexpr UINT VK_RBUTTON = 0x02;
inline constexpr UINT VK_MBUTTON = 0x04;
inline constexpr UINT VK_BACK = 0x08;
inline constexpr UINT VK_TAB = 0x09;
inline constexpr UINT VK_RETURN = 0x0D;
inline constexpr UINT VK_SHIFT = 0x10;
inline constexpr UINT VK_CONTROL = 0x11;
inline constexpr UINT VK_MENU = 0x12;
inline constexpr UINT VK_PAUSE = 0x13;
inline constexpr UINT VK_CAPITAL = 0x14;
inline constexpr UINT VK_NUMLOCK = 0x90;
inline constexpr UINT VK_SCROLL = 0x91;
inline constexpr UINT VK_ESCAPE = 0x1B;
inline constexpr UINT VK_SPACE = 0x20;
inline constexpr UINT VK_PRIOR = 0x21;
inline constexpr UINT VK_NEXT = 0x22;
inline constexpr UINT VK_END = 0x23;
inline constexpr UINT VK_HOME = 0x24;
inline constexpr UINT VK_LEFT = 0x25;
inline constexpr UINT VK_UP = 0x26;
inline constexpr UINT VK_RIGHT = 0x27;
inline constexpr UINT VK_DOWN = 0x28;
inline constexpr UINT VK_INSERT = 0x2D;
inline constexpr UINT VK_DELETE = 0x2E;
inline constexpr UINT VK_APPS = 0x5D;
inline constexpr UINT VK_MULTIPLY = 0x6A;
inline constexpr UINT VK_ADD = 0x6B;
inline constexpr UINT VK_SUBTRACT = 0x6D;
inline constexpr UINT VK_F1 = 0x70;
inline constexpr UINT VK_F2 = 0x71;
inline constexpr UINT VK_F10 = 0x79;
inline constexpr UINT VK_F12 = 0x7B;
inline constexpr UINT VK_LSHIFT = 0xA0;
inline constexpr UINT VK_RSHIFT = 0xA1;
inline constexpr UINT VK_LCONTROL = 0xA2;
inline constexpr UINT VK_RCONTROL = 0xA3;
inline constexpr UINT VK_LMENU = 0xA4;
inline constexpr UINT VK_RMENU = 0xA5;

// The state of a key as of the input messages retrieved so far (bit 15:
// down; bit 0: toggled); GetAsyncKeyState as of the input that arrived.
short GetKeyState(int vk);
short GetAsyncKeyState(int vk);
// The key and shift state (bit 8: Shift) that types a character on a US
// keyboard; -1 when none does.
short VkKeyScanA(char ch);
inline short VkKeyScan(char ch) {
    return VkKeyScanA(ch);
}

// Cursors: the system's shapes by IDC_ number; SetCursor shows one over the
// windows of the layer and answers the previous one.
#define MAKEINTRESOURCEA(i)                                                                        \
    (reinterpret_cast<const char*>(static_cast<uintptr_t>(static_cast<WORD>(i))))
inline const char* const IDC_ARROW = MAKEINTRESOURCEA(32512);
inline const char* const IDC_IBEAM = MAKEINTRESOURCEA(32513);
inline const char* const IDC_WAIT = MAKEINTRESOURCEA(32514);
inline const char* const IDC_CROSS = MAKEINTRESOURCEA(32515);
inline const char* const IDC_SIZENWSE = MAKEINTRESOURCEA(32642);
inline const char* const IDC_SIZENESW = MAKEINTRESOURCEA(32643);
inline const char* const IDC_SIZEWE = MAKEINTRESOURCEA(32644);
inline const char* const IDC_SIZENS = MAKEINTRESOURCEA(32645);
inline const char* const IDC_SIZEALL = MAKEINTRESOURCEA(32646);
inline const char* const IDC_NO = MAKEINTRESOURCEA(32648);
inline const char* const IDC_HAND = MAKEINTRESOURCEA(32649);
HCURSOR LoadCursorA(HINSTANCE instance, const char* name);
inline HCURSOR LoadCursor(HINSTANCE instance, const char* name) {
    return LoadCursorA(instance, name);
}
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
BOOL GetCursorPos(POINT* point);

// ---------------------------------------------------------------------------
// The non-client area, window kinds, activation and the desktop

inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
inline constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;
inline constexpr DWORD WS_EX_WINDOWEDGE = 0x00000100;
inline constexpr DWORD WS_EX_STATICEDGE = 0x00020000;

inline constexpr LRESULT HTGROWBOX = 4;
inline constexpr LRESULT HTSIZE = HTGROWBOX;
inline constexpr LRESULT HTMENU = 5;
inline constexpr LRESULT HTMINBUTTON = 8;
inline constexpr LRESULT HTMAXBUTTON = 9;
inline constexpr LRESULT HTTOPLEFT = 13;
inline constexpr LRESULT HTTOPRIGHT = 14;
inline constexpr LRESULT HTBOTTOMLEFT = 16;
inline constexpr LRESULT HTCLOSE = 20;

// WM_NCCALCSIZE answers (wParam TRUE).
inline constexpr LRESULT WVR_ALIGNTOP = 0x0010;
inline constexpr LRESULT WVR_HREDRAW = 0x0100;
inline constexpr LRESULT WVR_VREDRAW = 0x0200;
inline constexpr LRESULT WVR_REDRAW = WVR_HREDRAW | WVR_VREDRAW;

// WM_SIZE kinds.
inline constexpr WPARAM SIZE_RESTORED = 0;
inline constexpr WPARAM SIZE_MINIMIZED = 1;
inline constexpr WPARAM SIZE_MAXIMIZED = 2;

// WM_SYSCOMMAND commands; DefWindowProc turns SC_CLOSE into WM_CLOSE and the
// others into ShowWindow.
inline constexpr WPARAM SC_SIZE = 0xF000;
inline constexpr WPARAM SC_MOVE = 0xF010;
inline constexpr WPARAM SC_MINIMIZE = 0xF020;
inline constexpr WPARAM SC_MAXIMIZE = 0xF030;
inline constexpr WPARAM SC_CLOSE = 0xF060;
inline constexpr WPARAM SC_RESTORE = 0xF120;
// A press on a window's own scroll bar (plus the hit-test code); its default
// handling tracks the bar until the button is released.
inline constexpr WPARAM SC_VSCROLL = 0xF070;
inline constexpr WPARAM SC_HSCROLL = 0xF080;

// Grows a client rectangle into the window rectangle the default
// WM_NCCALCSIZE gives it for these styles (the menu is not counted).
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle);

BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
// Activates and raises the window's top-level window; a hidden window of
// the application hands over to the application's last active top-level.
BOOL SetForegroundWindow(HWND hwnd);
HWND GetForegroundWindow();

// The beep of a refused click. The sound itself goes through a replaceable
// function (tests count the beeps; null restores the default).
inline constexpr UINT MB_OK = 0x00000000;
inline constexpr UINT MB_ICONHAND = 0x00000010;
BOOL MessageBeep(UINT type);
using SoundFunction = void (*)(UINT type);
SoundFunction SetSoundFunction(SoundFunction sound);

// The handler of exceptions that escape a message handler dispatched by the
// toolkit's event loop (they never reach a toolkit frame); null restores the
// default, which reports them on the standard error stream.
using DispatchExceptionHandler = void (*)(std::exception_ptr error);
DispatchExceptionHandler SetDispatchExceptionHandler(DispatchExceptionHandler handler);

// Raw input: where the toolkit's events (and tests) enter the layer. They
// are turned into queued WM_ messages at once: mouse messages go to the
// capture window or the window under the point (after WM_NCHITTEST), key
// messages to the focus window or else the active window. `button` is 1
// (left), 2 (right) or 3 (middle); `point` is in screen coordinates.
enum class RawMouseKind { Move, Press, Release, Wheel, Leave };
void RawMouseInput(RawMouseKind kind, POINT point, int button = 0, int wheelDelta = 0);
// `text` is what the key types (UTF-16), delivered by TranslateMessage as
// one WM_CHAR (or WM_SYSCHAR) per unit; empty types nothing; null lets
// TranslateMessage take the character from the US layout.
void RawKeyInput(bool down, UINT vk, UINT scanCode = 0, bool extended = false,
                 const char16_t* text = nullptr);

// ---------------------------------------------------------------------------
// The clipboard
//
// Formats are Windows' numbers. The window classes' own cut, copy and
// paste reach the class library's clipboard (Clipbrd.h) through these,
// which hand them to its integration (Integration.h).

inline constexpr UINT CF_TEXT = 1;
inline constexpr UINT CF_BITMAP = 2;
inline constexpr UINT CF_METAFILEPICT = 3;
inline constexpr UINT CF_UNICODETEXT = 13;
inline constexpr UINT CF_ENHMETAFILE = 14;

// The clipboard's CF_TEXT bytes; "" when it holds no text.
std::string GetClipboardText();
// Puts bytes on the clipboard as CF_TEXT (other programs see them as text).
void SetClipboardText(const std::string& bytes);
// The clipboard's CF_UNICODETEXT; false when it holds none.
bool GetClipboardUnicodeText(std::u16string& text);

// ---------------------------------------------------------------------------
// Character classes
//
// Any thread. Over the Windows-1252 code page, the ANSI code page of the
// system's texts: the digits 0 to 9 and the code page's letters (A to Z,
// a to z, 0x83, 0x8A, 0x8C, 0x8E, 0x9A, 0x9C, 0x9E, 0x9F, 0xAA, 0xB5, 0xBA
// and 0xC0 to 0xFF but 0xD7 and 0xF7). Superscript digits and fractions are
// not digits.
BOOL IsCharAlphaNumericA(char ch);
// `length` bytes from Windows-1252 to code page 850 (which holds every
// Latin-1 letter) and back, "?" for a character the other page lacks;
// source and dest may be the same buffer. FALSE for a null buffer.
BOOL CharToOemBuffA(const char* source, char* dest, DWORD length);
BOOL OemToCharBuffA(const char* source, char* dest, DWORD length);

// The built-in control classes' messages, styles and notifications, and the
// scroll bars (WinUserControls.h), are part of this interface.
#include "WinUserControls.h"
