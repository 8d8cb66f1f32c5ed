#pragma once
// The common control classes' messages, styles and records, with Windows'
// numbers: "SysTabControl32" (the tab strip), "msctls_trackbar32",
// "msctls_progress32", "msctls_statusbar32" and "SysHeader32" (those WinUser.h
// does not declare already), the notifications they share, and the image
// lists' handle functions, which the tab strip and the menu band draw with
// and the class library implements.

#include "WinUser.h"

// ---------------------------------------------------------------------------
// Messages and styles

inline constexpr UINT CCM_SETBKCOLOR = 0x2001;

inline constexpr DWORD TCS_BOTTOM = 0x0002;
inline constexpr UINT TCM_GETIMAGELIST = TCM_FIRST + 2;
inline constexpr UINT TCM_SETIMAGELIST = TCM_FIRST + 3;
inline constexpr UINT TCM_GETITEMA = TCM_FIRST + 5;
inline constexpr UINT TCM_SETITEMA = TCM_FIRST + 6;
inline constexpr UINT TCM_DELETEITEM = TCM_FIRST + 8;
inline constexpr UINT TCM_DELETEALLITEMS = TCM_FIRST + 9;
inline constexpr UINT TCM_HITTEST = TCM_FIRST + 13;
inline constexpr UINT TCM_ADJUSTRECT = TCM_FIRST + 40;
inline constexpr UINT TCIF_IMAGE = 0x0002;
inline constexpr UINT TCIF_PARAM = 0x0008;
inline constexpr UINT TCHT_NOWHERE = 0x0001;
inline constexpr UINT TCHT_ONITEMICON = 0x0002;
inline constexpr UINT TCHT_ONITEMLABEL = 0x0004;
inline constexpr UINT TCHT_ONITEM = TCHT_ONITEMICON | TCHT_ONITEMLABEL;

// TCM_HITTEST's point (client coordinates) and answer.
struct TCHITTESTINFO {
    POINT pt;
    UINT flags;
};

inline constexpr DWORD TBS_AUTOTICKS = 0x0001;
inline constexpr DWORD TBS_VERT = 0x0002;
inline constexpr DWORD TBS_TOP = 0x0004;
inline constexpr DWORD TBS_LEFT = 0x0004;
inline constexpr DWORD TBS_BOTH = 0x0008;
inline constexpr DWORD TBS_NOTICKS = 0x0010;
inline constexpr DWORD TBS_FIXEDLENGTH = 0x0040;
inline constexpr UINT TBM_GETPOS = WM_USER;
inline constexpr UINT TBM_GETRANGEMIN = WM_USER + 1;
inline constexpr UINT TBM_GETRANGEMAX = WM_USER + 2;
inline constexpr UINT TBM_SETPOS = WM_USER + 5;
inline constexpr UINT TBM_SETRANGE = WM_USER + 6;
inline constexpr UINT TBM_SETRANGEMIN = WM_USER + 7;
inline constexpr UINT TBM_SETRANGEMAX = WM_USER + 8;
inline constexpr UINT TBM_SETTICFREQ = WM_USER + 20;
inline constexpr UINT TBM_SETPAGESIZE = WM_USER + 21;
inline constexpr UINT TBM_GETPAGESIZE = WM_USER + 22;
inline constexpr UINT TBM_SETLINESIZE = WM_USER + 23;
inline constexpr UINT TBM_GETLINESIZE = WM_USER + 24;
inline constexpr UINT TBM_GETTHUMBRECT = WM_USER + 25;
inline constexpr UINT TBM_GETCHANNELRECT = WM_USER + 26;
inline constexpr UINT TBM_SETTHUMBLENGTH = WM_USER + 27;
inline constexpr UINT TBM_GETTHUMBLENGTH = WM_USER + 28;
// Scroll codes a track bar sends with WM_HSCROLL / WM_VSCROLL.
inline constexpr WORD TB_LINEUP = 0;
inline constexpr WORD TB_LINEDOWN = 1;
inline constexpr WORD TB_PAGEUP = 2;
inline constexpr WORD TB_PAGEDOWN = 3;
inline constexpr WORD TB_THUMBPOSITION = 4;
inline constexpr WORD TB_THUMBTRACK = 5;
inline constexpr WORD TB_TOP = 6;
inline constexpr WORD TB_BOTTOM = 7;
inline constexpr WORD TB_ENDTRACK = 8;

inline constexpr UINT PBM_SETRANGE = WM_USER + 1;
inline constexpr UINT PBM_SETPOS = WM_USER + 2;
inline constexpr UINT PBM_DELTAPOS = WM_USER + 3;
inline constexpr UINT PBM_SETSTEP = WM_USER + 4;
inline constexpr UINT PBM_STEPIT = WM_USER + 5;
inline constexpr UINT PBM_SETRANGE32 = WM_USER + 6;
inline constexpr UINT PBM_GETRANGE = WM_USER + 7;
inline constexpr UINT PBM_GETPOS = WM_USER + 8;

struct PBRANGE {
    int iLow;
    int iHigh;
};

// One step of PBM_STEPIT: past either end the position starts over from the
// other.
inline int ProgressStep(int pos, int step, int min, int max) {
    const int next = pos + step;
    return next > max ? min : next < min ? max : next;
}

inline constexpr DWORD SBARS_SIZEGRIP = 0x0100;
inline constexpr UINT SB_SETTEXTA = WM_USER + 1;
inline constexpr UINT SB_GETTEXTA = WM_USER + 2;
inline constexpr UINT SB_GETTEXTLENGTHA = WM_USER + 3;
inline constexpr UINT SB_SETPARTS = WM_USER + 4;
inline constexpr UINT SB_GETPARTS = WM_USER + 6;
inline constexpr UINT SB_GETBORDERS = WM_USER + 7;
inline constexpr UINT SB_SIMPLE = WM_USER + 9;
inline constexpr UINT SB_GETRECT = WM_USER + 10;
inline constexpr UINT SB_ISSIMPLE = WM_USER + 14;
inline constexpr UINT SB_SETBKCOLOR = CCM_SETBKCOLOR;
// The part number of the simple-mode text.
inline constexpr WPARAM SB_SIMPLEID = 0x00FF;
inline constexpr WPARAM SBT_NOBORDERS = 0x0100;
inline constexpr WPARAM SBT_POPOUT = 0x0200;
inline constexpr WPARAM SBT_RTLREADING = 0x0400; // the text reads right to left
inline constexpr WPARAM SBT_NOTABPARSING = 0x0800;
inline constexpr WPARAM SBT_OWNERDRAW = 0x1000;
// The most parts a status bar keeps.
inline constexpr int kStatusBarMaxParts = 128;

// ---------------------------------------------------------------------------
// Notifications common to the control classes.

inline constexpr UINT NM_FIRST = 0;
inline constexpr UINT NM_CLICK = NM_FIRST - 2;
inline constexpr UINT NM_DBLCLK = NM_FIRST - 3;
inline constexpr UINT NM_RETURN = NM_FIRST - 4;
inline constexpr UINT NM_RCLICK = NM_FIRST - 5;
inline constexpr UINT NM_RDBLCLK = NM_FIRST - 6;
inline constexpr UINT NM_SETFOCUS = NM_FIRST - 7;
inline constexpr UINT NM_KILLFOCUS = NM_FIRST - 8;

// ---------------------------------------------------------------------------
// "SysHeader32", the column header: items side by side in their display
// order, each with a width, a text, a bitmap or image-list image and, with
// HDS_FILTERBAR, a filter typed below it.

inline constexpr DWORD HDS_HORZ = 0x0000;
inline constexpr DWORD HDS_BUTTONS = 0x0002;
inline constexpr DWORD HDS_HOTTRACK = 0x0004;
inline constexpr DWORD HDS_HIDDEN = 0x0008;
inline constexpr DWORD HDS_DRAGDROP = 0x0040;
inline constexpr DWORD HDS_FULLDRAG = 0x0080;
inline constexpr DWORD HDS_FILTERBAR = 0x0100;

inline constexpr UINT HDM_FIRST = 0x1200;
inline constexpr UINT HDM_GETITEMCOUNT = HDM_FIRST + 0;
inline constexpr UINT HDM_INSERTITEMA = HDM_FIRST + 1;
inline constexpr UINT HDM_DELETEITEM = HDM_FIRST + 2;
inline constexpr UINT HDM_GETITEMA = HDM_FIRST + 3;
inline constexpr UINT HDM_SETITEMA = HDM_FIRST + 4;
inline constexpr UINT HDM_LAYOUT = HDM_FIRST + 5;
inline constexpr UINT HDM_HITTEST = HDM_FIRST + 6;
inline constexpr UINT HDM_GETITEMRECT = HDM_FIRST + 7;
inline constexpr UINT HDM_SETIMAGELIST = HDM_FIRST + 8;
inline constexpr UINT HDM_GETIMAGELIST = HDM_FIRST + 9;
inline constexpr UINT HDM_ORDERTOINDEX = HDM_FIRST + 15;
inline constexpr UINT HDM_GETORDERARRAY = HDM_FIRST + 17;
inline constexpr UINT HDM_SETORDERARRAY = HDM_FIRST + 18;
inline constexpr UINT HDM_SETFILTERCHANGETIMEOUT = HDM_FIRST + 22;
inline constexpr UINT HDM_EDITFILTER = HDM_FIRST + 23;
inline constexpr UINT HDM_CLEARFILTER = HDM_FIRST + 24;

// HDITEMA's mask: which members a call reads or fills.
inline constexpr UINT HDI_WIDTH = 0x0001;
inline constexpr UINT HDI_HEIGHT = HDI_WIDTH;
inline constexpr UINT HDI_TEXT = 0x0002;
inline constexpr UINT HDI_FORMAT = 0x0004;
inline constexpr UINT HDI_LPARAM = 0x0008;
inline constexpr UINT HDI_BITMAP = 0x0010;
inline constexpr UINT HDI_IMAGE = 0x0020;
inline constexpr UINT HDI_ORDER = 0x0080;
inline constexpr UINT HDI_FILTER = 0x0100;

inline constexpr int HDF_LEFT = 0x0000;
inline constexpr int HDF_RIGHT = 0x0001;
inline constexpr int HDF_CENTER = 0x0002;
inline constexpr int HDF_JUSTIFYMASK = 0x0003;
inline constexpr int HDF_IMAGE = 0x0800;
inline constexpr int HDF_BITMAP_ON_RIGHT = 0x1000;
inline constexpr int HDF_BITMAP = 0x2000;
inline constexpr int HDF_STRING = 0x4000;
inline constexpr int HDF_OWNERDRAW = 0x8000;

// A filter's type: text (HD_TEXTFILTERA) or a number (int); HDFT_HASNOVALUE
// marks an empty one.
inline constexpr UINT HDFT_ISSTRING = 0x0000;
inline constexpr UINT HDFT_ISNUMBER = 0x0001;
inline constexpr UINT HDFT_HASNOVALUE = 0x8000;
// The most bytes a text filter keeps (its terminating zero not counted).
inline constexpr int kHeaderFilterMaxText = 255;

// HDM_HITTEST's answer.
inline constexpr UINT HHT_NOWHERE = 0x0001;
inline constexpr UINT HHT_ONHEADER = 0x0002;
inline constexpr UINT HHT_ONDIVIDER = 0x0004;
inline constexpr UINT HHT_ONDIVOPEN = 0x0008;
inline constexpr UINT HHT_ONFILTER = 0x0010;
inline constexpr UINT HHT_ONFILTERBUTTON = 0x0020;
inline constexpr UINT HHT_ABOVE = 0x0100;
inline constexpr UINT HHT_BELOW = 0x0200;
inline constexpr UINT HHT_TORIGHT = 0x0400;
inline constexpr UINT HHT_TOLEFT = 0x0800;

// Owner-drawn header items come to the parent as WM_DRAWITEM of this type.
inline constexpr UINT ODT_HEADER = 100;

inline constexpr UINT HDN_FIRST = static_cast<UINT>(-300);
inline constexpr UINT HDN_ITEMCHANGINGA = HDN_FIRST - 0;
inline constexpr UINT HDN_ITEMCHANGEDA = HDN_FIRST - 1;
inline constexpr UINT HDN_ITEMCLICKA = HDN_FIRST - 2;
inline constexpr UINT HDN_ITEMDBLCLICKA = HDN_FIRST - 3;
inline constexpr UINT HDN_DIVIDERDBLCLICKA = HDN_FIRST - 5;
inline constexpr UINT HDN_BEGINTRACKA = HDN_FIRST - 6;
inline constexpr UINT HDN_ENDTRACKA = HDN_FIRST - 7;
inline constexpr UINT HDN_TRACKA = HDN_FIRST - 8;
inline constexpr UINT HDN_BEGINDRAG = HDN_FIRST - 10;
inline constexpr UINT HDN_ENDDRAG = HDN_FIRST - 11;
inline constexpr UINT HDN_FILTERCHANGE = HDN_FIRST - 12;
inline constexpr UINT HDN_FILTERBTNCLICK = HDN_FIRST - 13;

struct HDITEMA {
    UINT mask;
    int cxy;
    char* pszText;
    HBITMAP hbm;
    int cchTextMax;
    int fmt;
    LPARAM lParam;
    int iImage;
    int iOrder;
    UINT type;      // the filter's HDFT_ type
    void* pvFilter; // HD_TEXTFILTERA or int
    UINT state;
};

struct HD_TEXTFILTERA {
    char* pszText;
    int cchTextMax;
};

// HDM_LAYOUT: the rectangle the header is to share (its top moves below
// the header) and the place the header is to take.
struct HDLAYOUT {
    RECT* prc;
    WINDOWPOS* pwpos;
};

struct HDHITTESTINFO {
    POINT pt;
    UINT flags;
    int iItem;
};

struct NMHEADERA {
    NMHDR hdr;
    int iItem;
    int iButton; // 0 left, 1 right, 2 middle
    HDITEMA* pitem;
};

struct NMHDFILTERBTNCLICK {
    NMHDR hdr;
    int iItem;
    RECT rc;
};

// ---------------------------------------------------------------------------
// Image lists: equal-sized images, each with the mask of its transparent
// pixels, drawn by index.

struct ImageListRecord;
using HIMAGELIST = ImageListRecord*;

inline constexpr UINT ILC_MASK = 0x0001;
inline constexpr UINT ILC_COLOR = 0x0000;
inline constexpr UINT ILC_COLOR24 = 0x0018;
inline constexpr UINT ILC_COLOR32 = 0x0020;

inline constexpr UINT ILD_NORMAL = 0x0000;
inline constexpr UINT ILD_TRANSPARENT = 0x0001;
inline constexpr UINT ILD_MASK = 0x0010;

// Colours of the image-list calls: no colour (transparent), and the list's
// own background colour.
inline constexpr COLORREF CLR_NONE = 0xFFFFFFFF;
inline constexpr COLORREF CLR_DEFAULT = 0xFF000000;

// The largest side of an image-list image, in pixels.
inline constexpr int kImageListMaxSide = 4096;

// Images of cx x cy pixels (1 to 4096 each); the list masks its images only
// with ILC_MASK. initial and grow are hints. Null on bad sizes.
// The images are designed at 96 pixels per inch: a context of n times that
// resolution gets every image pixel as n x n device pixels (a printer's
// one to one), and ImageList_GetIconSize answers the size they take on the
// screen, so that what lays out the images agrees with what draws them.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
BOOL ImageList_Destroy(HIMAGELIST list);
int ImageList_GetImageCount(HIMAGELIST list);
// The images' size as drawn on the screen (device pixels).
BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy);
// Sets the images' own size (as ImageList_Create) and removes every image.
BOOL ImageList_SetIconSize(HIMAGELIST list, int cx, int cy);
// Adds the images of a bitmap cut into pieces of the list's width (a
// narrower bitmap gives one image; parts outside the bitmap are
// transparent); mask, 1 bit per pixel, marks transparent pixels white.
// Answers the index of the first image added, -1 on failure.
int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);
// The same with the pixels of colour `mask` transparent (CLR_DEFAULT: the
// colour of the bitmap's top-left pixel); those pixels become black.
int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask);
// index -1 removes every image.
BOOL ImageList_Remove(HIMAGELIST list, int index);
// The background colour that ILD_NORMAL paints under transparent pixels;
// CLR_NONE (the start) leaves them out. Answers the previous colour.
COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF color);
COLORREF ImageList_GetBkColor(HIMAGELIST list);
// Draws an image at (x, y): ILD_TRANSPARENT leaves the transparent pixels
// out, ILD_NORMAL paints them in the background colour (or leaves them out
// when it is CLR_NONE), ILD_MASK draws the mask itself (black image, white
// transparent pixels).
BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style);
// The same within dx x dy drawn pixels of the image (0: all of it), with the
// background colour bk (CLR_DEFAULT: the list's, CLR_NONE: none). fg is not
// used.
BOOL ImageList_DrawEx(HIMAGELIST list, int index, HDC dc, int x, int y, int dx, int dy, COLORREF bk,
                      COLORREF fg, UINT style);
// The layer's own: the embossed look of a disabled image (the class
// library's disabled images), its visible pixels that are not white in the
// highlight colour one image pixel right and down, then in the shadow colour in
// place.
BOOL ImageList_DrawDisabled(HIMAGELIST list, int index, HDC dc, int x, int y);
