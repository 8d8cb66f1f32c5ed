#pragma once
// The operating-system drawing interface the system is written against:
// device contexts, pens, brushes, fonts, bitmaps and regions, addressed by
// handles. Handles are opaque values; a stale or foreign handle makes a call
// fail (FALSE, 0, nullptr or ERROR), never crash.
//
// Device contexts follow the model the painters rely on: everything drawn
// goes through the context's current pen, brush, font, colours, modes,
// current position and clip region, shared by all who draw on the context.
// Pixel rules: a line leaves out its end point; a rectangle or ellipse leaves
// out its right and bottom edges; text is placed by the top-left of its cell.
// Nothing is antialiased.
//
// Coordinates are 32-bit; a drawing coordinate beyond +-2^27 makes the
// primitive draw nothing (the current position still moves).

#include "platform/rtl/Types.h"

#include <cstdint>

using BOOL = int;
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = unsigned int;
using LONG = int32_t;
using COLORREF = uint32_t;
using ULONG_PTR = uintptr_t;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

using POINT = TPoint;
using SIZE = TSize;
using RECT = TRect;

struct HDC__;
struct HGDIOBJ__;
struct HPEN__;
struct HBRUSH__;
struct HFONT__;
struct HBITMAP__;
struct HRGN__;
using HANDLE = void*;
using HGDIOBJ = void*;
using HDC = HDC__*;
using HPEN = HPEN__*;
using HBRUSH = HBRUSH__*;
using HFONT = HFONT__*;
using HBITMAP = HBITMAP__*;
using HRGN = HRGN__*;

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) |
           (static_cast<COLORREF>(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) {
    return static_cast<BYTE>(c & 0xFF);
}
constexpr BYTE GetGValue(COLORREF c) {
    return static_cast<BYTE>((c >> 8) & 0xFF);
}
constexpr BYTE GetBValue(COLORREF c) {
    return static_cast<BYTE>((c >> 16) & 0xFF);
}
inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// a * b / c with a 64-bit intermediate, rounded half away from zero; -1 when
// c is 0 or the result does not fit.
inline int MulDiv(int a, int b, int c) {
    if (c == 0) {
        return -1;
    }
    const int64_t num = static_cast<int64_t>(a) * b;
    const int64_t den = c;
    const int64_t absNum = num < 0 ? -num : num;
    const int64_t absDen = den < 0 ? -den : den;
    int64_t q = (absNum + absDen / 2) / absDen;
    if ((num < 0) != (den < 0)) {
        q = -q;
    }
    if (q > INT32_MAX || q < INT32_MIN) {
        return -1;
    }
    return static_cast<int>(q);
}

// ---------------------------------------------------------------------------
// Object types, stock objects

inline constexpr DWORD OBJ_PEN = 1;
inline constexpr DWORD OBJ_BRUSH = 2;
inline constexpr DWORD OBJ_DC = 3;
inline constexpr DWORD OBJ_FONT = 6;
inline constexpr DWORD OBJ_BITMAP = 7;
inline constexpr DWORD OBJ_REGION = 8;
inline constexpr DWORD OBJ_MEMDC = 10;

inline constexpr int WHITE_BRUSH = 0;
inline constexpr int LTGRAY_BRUSH = 1;
inline constexpr int GRAY_BRUSH = 2;
inline constexpr int DKGRAY_BRUSH = 3;
inline constexpr int BLACK_BRUSH = 4;
inline constexpr int NULL_BRUSH = 5;
inline constexpr int HOLLOW_BRUSH = NULL_BRUSH;
inline constexpr int WHITE_PEN = 6;
inline constexpr int BLACK_PEN = 7;
inline constexpr int NULL_PEN = 8;
inline constexpr int SYSTEM_FONT = 13;
inline constexpr int DEFAULT_GUI_FONT = 17;

HGDIOBJ GetStockObject(int index);
// Selects a pen, brush, font or bitmap (memory contexts only; a bitmap can be
// selected into one context at a time) and answers the object it replaces.
// A region is copied as the clip region; the answer is then its region type.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
HGDIOBJ GetCurrentObject(HDC dc, UINT type);
// An object still selected into a context stays usable there until it is
// replaced; stock objects are never deleted.
BOOL DeleteObject(HGDIOBJ object);
DWORD GetObjectType(HGDIOBJ object);
// Copies the object's description (LOGPEN, LOGBRUSH, LOGFONTA, BITMAP) and
// answers the bytes copied; with a null buffer answers the size needed.
int GetObjectA(HGDIOBJ object, int size, void* buffer);
inline int GetObject(HGDIOBJ object, int size, void* buffer) {
    return GetObjectA(object, size, buffer);
}

// ---------------------------------------------------------------------------
// Pens and brushes

inline constexpr int PS_SOLID = 0;
inline constexpr int PS_DASH = 1;
inline constexpr int PS_DOT = 2;
inline constexpr int PS_DASHDOT = 3;
inline constexpr int PS_DASHDOTDOT = 4;
inline constexpr int PS_NULL = 5;
inline constexpr int PS_INSIDEFRAME = 6;

struct LOGPEN {
    UINT lopnStyle;
    POINT lopnWidth;
    COLORREF lopnColor;
};

// Width 0 or 1 is a one-pixel pen; the dash styles are drawn only by
// one-pixel pens, wider ones draw solid. Wide lines have flat ends.
HPEN CreatePen(int style, int width, COLORREF color);
HPEN CreatePenIndirect(const LOGPEN* pen);

inline constexpr UINT BS_SOLID = 0;
inline constexpr UINT BS_NULL = 1;
inline constexpr UINT BS_HOLLOW = BS_NULL;
inline constexpr UINT BS_HATCHED = 2;
// A bitmap brush (CreatePatternBrush; CreateBrushIndirect takes the bitmap's
// handle in lbHatch). Its LOGBRUSH answers lbHatch 0: the brush holds a copy.
inline constexpr UINT BS_PATTERN = 3;

inline constexpr int HS_HORIZONTAL = 0;
inline constexpr int HS_VERTICAL = 1;
inline constexpr int HS_FDIAGONAL = 2;
inline constexpr int HS_BDIAGONAL = 3;
inline constexpr int HS_CROSS = 4;
inline constexpr int HS_DIAGCROSS = 5;

struct LOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    ULONG_PTR lbHatch;
};

HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH CreateHatchBrush(int hatch, COLORREF color);
HBRUSH CreateBrushIndirect(const LOGBRUSH* brush);

// ---------------------------------------------------------------------------
// Fonts

inline constexpr int LF_FACESIZE = 32;
inline constexpr int FW_DONTCARE = 0;
inline constexpr int FW_NORMAL = 400;
inline constexpr int FW_BOLD = 700;
inline constexpr BYTE ANSI_CHARSET = 0;
inline constexpr BYTE DEFAULT_CHARSET = 1;
inline constexpr BYTE OUT_DEFAULT_PRECIS = 0;
inline constexpr BYTE CLIP_DEFAULT_PRECIS = 0;
inline constexpr BYTE DEFAULT_QUALITY = 0;
inline constexpr BYTE NONANTIALIASED_QUALITY = 3;
inline constexpr BYTE DEFAULT_PITCH = 0;
inline constexpr BYTE FIXED_PITCH = 1;
inline constexpr BYTE VARIABLE_PITCH = 2;

struct LOGFONTA {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    char lfFaceName[LF_FACESIZE];
};

// height < 0: the character height (em) in pixels; height > 0: the cell
// height (ascent + descent); 0: a default size. Escapement in tenths of a
// degree, counter-clockwise, turns the text about its reference point
// (orientation follows it). Width, precision and quality are kept but not
// used: glyphs have their natural width and are never smoothed. "Arial" and
// the other common face names resolve to the Liberation faces.
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                  DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, const char* faceName);
HFONT CreateFontIndirectA(const LOGFONTA* font);
inline HFONT CreateFont(int height, int width, int escapement, int orientation, int weight,
                        DWORD italic, DWORD underline, DWORD strikeOut, DWORD charSet,
                        DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                        DWORD pitchAndFamily, const char* faceName) {
    return CreateFontA(height, width, escapement, orientation, weight, italic, underline, strikeOut,
                       charSet, outPrecision, clipPrecision, quality, pitchAndFamily, faceName);
}
inline HFONT CreateFontIndirect(const LOGFONTA* font) {
    return CreateFontIndirectA(font);
}

struct TEXTMETRICA {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    char tmFirstChar;
    char tmLastChar;
    char tmDefaultChar;
    char tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};
using TEXTMETRIC = TEXTMETRICA;

// Font families (EnumFontFamiliesExA).
inline constexpr DWORD RASTER_FONTTYPE = 0x0001;
inline constexpr DWORD DEVICE_FONTTYPE = 0x0002;
inline constexpr DWORD TRUETYPE_FONTTYPE = 0x0004;
inline constexpr BYTE TMPF_FIXED_PITCH = 0x01;
inline constexpr BYTE TMPF_VECTOR = 0x02;
inline constexpr BYTE TMPF_TRUETYPE = 0x04;

struct ENUMLOGFONTEXA {
    LOGFONTA elfLogFont;
    BYTE elfFullName[64];
    BYTE elfStyle[32];
    BYTE elfScript[32];
};
struct NEWTEXTMETRICA : TEXTMETRICA {
    DWORD ntmFlags;
    UINT ntmSizeEM;
    UINT ntmCellHeight;
    UINT ntmAvgWidth;
};
struct FONTSIGNATURE {
    DWORD fsUsb[4];
    DWORD fsCsb[2];
};
struct NEWTEXTMETRICEXA {
    NEWTEXTMETRICA ntmTm;
    FONTSIGNATURE ntmFontSig;
};
// Receives an ENUMLOGFONTEXA and a NEWTEXTMETRICEXA (through their first
// members), the font type and the caller's value (an LPARAM); 0 stops the
// enumeration.
using FONTENUMPROCA = int (*)(const LOGFONTA* font, const TEXTMETRICA* metrics, DWORD fontType,
                              intptr_t lParam);

// Calls proc once per family of the font service (FontService.h), in the
// service's order: every family for an empty lfFaceName, else only the
// family of that name (ignoring case). A family is TRUETYPE_FONTTYPE when
// its outlines scale, else RASTER_FONTTYPE. A family whose name is not one
// Latin-1 face name of at most LF_FACESIZE - 1 bytes is left out: no font
// could be made from it. Answers the last value proc answered (1 when it
// was never called). The context and flags are not used.
int EnumFontFamiliesExA(HDC dc, LOGFONTA* font, FONTENUMPROCA proc, intptr_t lParam, DWORD flags);

// ---------------------------------------------------------------------------
// Bitmaps

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    void* bmBits;
};

// bitsPerPixel 1, 4, 8, 15, 16, 24 or 32 (anything else: 32). A new bitmap
// is white (bits == nullptr); otherwise bits are rows of the device format,
// top row first, each padded to 16 bits.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
// A bitmap with the format of the bitmap selected into dc (32 bits per pixel
// for a null dc).
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);

// ---------------------------------------------------------------------------
// Device contexts

// A memory context holds a 1 x 1 monochrome bitmap until one is selected.
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
// Saves the context's state (objects, colours, modes, position, clip) on its
// stack; answers the new depth, 0 on failure.
int SaveDC(HDC dc);
// A positive level restores that saved state; a negative one counts back
// from the latest.
BOOL RestoreDC(HDC dc, int savedDC);

inline constexpr int HORZSIZE = 4;
inline constexpr int VERTSIZE = 6;
inline constexpr int HORZRES = 8;
inline constexpr int VERTRES = 10;
inline constexpr int BITSPIXEL = 12;
inline constexpr int PLANES = 14;
inline constexpr int NUMCOLORS = 24;
inline constexpr int LOGPIXELSX = 88;
inline constexpr int LOGPIXELSY = 90;
inline constexpr int TECHNOLOGY = 2;
inline constexpr int DT_RASDISPLAY = 1;
inline constexpr int DT_RASPRINTER = 2;
// A printer's whole sheet and where its printable area (HORZRES x VERTRES)
// begins on it, in device pixels; 0 on other devices.
inline constexpr int PHYSICALWIDTH = 110;
inline constexpr int PHYSICALHEIGHT = 111;
inline constexpr int PHYSICALOFFSETX = 112;
inline constexpr int PHYSICALOFFSETY = 113;
int GetDeviceCaps(HDC dc, int index);

COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF GetBkColor(HDC dc);
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);

// Binary raster operations of pens and brush fills.
inline constexpr int R2_BLACK = 1;
inline constexpr int R2_NOTMERGEPEN = 2;
inline constexpr int R2_MASKNOTPEN = 3;
inline constexpr int R2_NOTCOPYPEN = 4;
inline constexpr int R2_MASKPENNOT = 5;
inline constexpr int R2_NOT = 6;
inline constexpr int R2_XORPEN = 7;
inline constexpr int R2_NOTMASKPEN = 8;
inline constexpr int R2_MASKPEN = 9;
inline constexpr int R2_NOTXORPEN = 10;
inline constexpr int R2_NOP = 11;
inline constexpr int R2_MERGENOTPEN = 12;
inline constexpr int R2_COPYPEN = 13;
inline constexpr int R2_MERGEPENNOT = 14;
inline constexpr int R2_MERGEPEN = 15;
inline constexpr int R2_WHITE = 16;
int SetROP2(HDC dc, int rop2);
int GetROP2(HDC dc);

inline constexpr int ALTERNATE = 1;
inline constexpr int WINDING = 2;
int SetPolyFillMode(HDC dc, int mode);
int GetPolyFillMode(HDC dc);

inline constexpr UINT TA_NOUPDATECP = 0;
inline constexpr UINT TA_UPDATECP = 1;
inline constexpr UINT TA_LEFT = 0;
inline constexpr UINT TA_RIGHT = 2;
inline constexpr UINT TA_CENTER = 6;
inline constexpr UINT TA_TOP = 0;
inline constexpr UINT TA_BOTTOM = 8;
inline constexpr UINT TA_BASELINE = 24;
inline constexpr UINT GDI_ERROR = 0xFFFFFFFF;
UINT SetTextAlign(HDC dc, UINT align);
UINT GetTextAlign(HDC dc);

// Mapping modes: drawing calls take logical coordinates, which the mode
// maps to device pixels as
//   device = (logical - window origin) * viewport extent / window extent
//            + viewport origin.
// MM_TEXT maps one unit to one pixel, y downwards. The metric modes map a
// unit to a length (0.1 mm, 0.01 mm, 0.01 inch, 0.001 inch, 1/1440 inch) at
// the context's LOGPIXELSX/Y, with y upwards, so a page lies below y = 0.
// MM_ISOTROPIC and MM_ANISOTROPIC take the extents the program sets, and
// the isotropic mode shrinks the viewport extent that would make one axis's
// units larger than the other's. Pens, fonts (height -h is an em of h
// units), text measures, clip rectangles and the clip box are logical; clip
// regions, the brush origin and GetDeviceCaps stay in device units. The
// mapping belongs to the context's saved state.
inline constexpr int MM_TEXT = 1;
inline constexpr int MM_LOMETRIC = 2;
inline constexpr int MM_HIMETRIC = 3;
inline constexpr int MM_LOENGLISH = 4;
inline constexpr int MM_HIENGLISH = 5;
inline constexpr int MM_TWIPS = 6;
inline constexpr int MM_ISOTROPIC = 7;
inline constexpr int MM_ANISOTROPIC = 8;
// Answers the previous mode, 0 for a bad context or mode. Entering a metric
// mode sets its extents; entering MM_ISOTROPIC or MM_ANISOTROPIC keeps the
// current ones.
int SetMapMode(HDC dc, int mode);
int GetMapMode(HDC dc);
// Extents are taken only in MM_ISOTROPIC and MM_ANISOTROPIC (other modes
// answer TRUE and keep theirs); a zero extent fails.
BOOL SetWindowExtEx(HDC dc, int x, int y, SIZE* previous);
BOOL GetWindowExtEx(HDC dc, SIZE* extent);
BOOL SetViewportExtEx(HDC dc, int x, int y, SIZE* previous);
BOOL GetViewportExtEx(HDC dc, SIZE* extent);
BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* previous);
BOOL GetWindowOrgEx(HDC dc, POINT* origin);
BOOL OffsetWindowOrgEx(HDC dc, int dx, int dy, POINT* previous);
// The viewport origin is in device coordinates.
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* previous);
BOOL GetViewportOrgEx(HDC dc, POINT* origin);
BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, POINT* previous);
// Converts count points in place, rounding to the nearest unit.
BOOL LPtoDP(HDC dc, POINT* points, int count);
BOOL DPtoLP(HDC dc, POINT* points, int count);

// ---------------------------------------------------------------------------
// Drawing

BOOL MoveToEx(HDC dc, int x, int y, POINT* previous);
BOOL GetCurrentPositionEx(HDC dc, POINT* position);
// From the current position to (x, y), leaving out (x, y); moves there.
BOOL LineTo(HDC dc, int x, int y);
// Each segment as LineTo; the last point is left out. The current position
// is neither used nor changed.
BOOL Polyline(HDC dc, const POINT* points, int count);
// Several polylines in one call: counts[i] points each (at least 2), one
// after the other in points; each drawn as Polyline draws it.
BOOL PolyPolyline(HDC dc, const POINT* points, const DWORD* counts, DWORD polylines);
// Filled with the brush (fill mode), outlined with the pen, closed.
BOOL Polygon(HDC dc, const POINT* points, int count);
// Outline with the pen and fill with the brush; right and bottom edges left
// out. Without a pen the fill is one pixel smaller in each direction.
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
// Brush fills ignore the pen and the binary raster operation.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
BOOL InvertRect(HDC dc, const RECT* rect);
// The dotted XOR frame of a focused item; drawing it twice removes it.
BOOL DrawFocusRect(HDC dc, const RECT* rect);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);
BOOL SetPixelV(HDC dc, int x, int y, COLORREF color);
// CLR_INVALID outside the bitmap or the clip region.
COLORREF GetPixel(HDC dc, int x, int y);

// Ternary raster operations of block transfers.
inline constexpr DWORD SRCCOPY = 0x00CC0020;
inline constexpr DWORD SRCPAINT = 0x00EE0086;
inline constexpr DWORD SRCAND = 0x008800C6;
inline constexpr DWORD SRCINVERT = 0x00660046;
inline constexpr DWORD SRCERASE = 0x00440328;
inline constexpr DWORD NOTSRCCOPY = 0x00330008;
inline constexpr DWORD NOTSRCERASE = 0x001100A6;
inline constexpr DWORD MERGECOPY = 0x00C000CA;
inline constexpr DWORD MERGEPAINT = 0x00BB0226;
inline constexpr DWORD PATCOPY = 0x00F00021;
inline constexpr DWORD PATPAINT = 0x00FB0A09;
inline constexpr DWORD PATINVERT = 0x005A0049;
inline constexpr DWORD DSTINVERT = 0x00550009;
inline constexpr DWORD BLACKNESS = 0x00000042;
inline constexpr DWORD WHITENESS = 0x00FF0062;
BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);
// Colour to monochrome: the source's background colour becomes white, every
// other colour black. Monochrome to colour: black becomes the destination's
// text colour, white its background colour.
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop);
// Nearest-pixel scaling; a negative size mirrors.
BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, int sw,
                int sh, DWORD rop);
// StretchBlt with SRCCOPY that leaves out every source pixel of the colour
// `transparent`, so that the destination shows through.
BOOL TransparentBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy,
                    int sw, int sh, UINT transparent);

// ---------------------------------------------------------------------------
// Text

// The bytes are Windows-1252 text, or UTF-8 when they are valid UTF-8 with a
// byte above 0x7F; the text ends at the first NUL.
BOOL TextOutA(HDC dc, int x, int y, const char* text, int length);
inline BOOL TextOut(HDC dc, int x, int y, const char* text, int length) {
    return TextOutA(dc, x, y, text, length);
}
inline constexpr UINT ETO_OPAQUE = 0x0002;
inline constexpr UINT ETO_CLIPPED = 0x0004;
// ETO_OPAQUE fills rect with the background colour; ETO_CLIPPED clips the
// text to rect. dx (per-character advances) must be null.
BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, const char* text,
                 UINT length, const int* dx);
inline BOOL ExtTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, const char* text,
                       UINT length, const int* dx) {
    return ExtTextOutA(dc, x, y, options, rect, text, length, dx);
}
// The extent of unrotated text: advance width and cell height.
BOOL GetTextExtentPoint32A(HDC dc, const char* text, int length, SIZE* size);
inline BOOL GetTextExtentPoint32(HDC dc, const char* text, int length, SIZE* size) {
    return GetTextExtentPoint32A(dc, text, length, size);
}
BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics);
inline BOOL GetTextMetrics(HDC dc, TEXTMETRICA* metrics) {
    return GetTextMetricsA(dc, metrics);
}
// The face actually used for the selected font (after substitution).
int GetTextFaceA(HDC dc, int size, char* faceName);
inline int GetTextFace(HDC dc, int size, char* faceName) {
    return GetTextFaceA(dc, size, faceName);
}

// Formatted text in a rectangle. Measuring (DT_CALCRECT) and drawing lay
// the text out alike, so a rectangle measured with some flags and drawn
// with the same flags shows the text on the same lines, unclipped.
inline constexpr UINT DT_TOP = 0x00000000;
inline constexpr UINT DT_LEFT = 0x00000000;
inline constexpr UINT DT_CENTER = 0x00000001;
inline constexpr UINT DT_RIGHT = 0x00000002;
inline constexpr UINT DT_VCENTER = 0x00000004;
inline constexpr UINT DT_BOTTOM = 0x00000008;
inline constexpr UINT DT_WORDBREAK = 0x00000010;
inline constexpr UINT DT_SINGLELINE = 0x00000020;
inline constexpr UINT DT_EXPANDTABS = 0x00000040;
inline constexpr UINT DT_TABSTOP = 0x00000080;
inline constexpr UINT DT_NOCLIP = 0x00000100;
inline constexpr UINT DT_EXTERNALLEADING = 0x00000200;
inline constexpr UINT DT_CALCRECT = 0x00000400;
inline constexpr UINT DT_NOPREFIX = 0x00000800;
inline constexpr UINT DT_EDITCONTROL = 0x00002000;
inline constexpr UINT DT_PATH_ELLIPSIS = 0x00004000;
inline constexpr UINT DT_END_ELLIPSIS = 0x00008000;
inline constexpr UINT DT_MODIFYSTRING = 0x00010000;
inline constexpr UINT DT_HIDEPREFIX = 0x00100000;

struct DRAWTEXTPARAMS {
    UINT cbSize;    // sizeof(DRAWTEXTPARAMS)
    int iTabLength; // in average character widths
    int iLeftMargin;
    int iRightMargin;
    UINT uiLengthDrawn; // out: the characters laid out
};

// Lines break at CR, LF and CR LF unless DT_SINGLELINE; DT_WORDBREAK also
// breaks between words where a line would pass the right edge (inside a
// word only with DT_EDITCONTROL). A line is the font's cell high, plus its
// external leading with DT_EXTERNALLEADING; a line break ending the text
// adds no line, and an empty text is one line. DT_VCENTER and DT_BOTTOM
// place a single line. "&" underlines the next character and "&&" shows
// "&" (a last "&" stays), unless DT_NOPREFIX; DT_HIDEPREFIX leaves the
// underline out. DT_END_ELLIPSIS ends a line that does not fit in "...";
// DT_PATH_ELLIPSIS puts "..." in its middle, keeping what follows the last
// "\" or "/". DT_EXPANDTABS advances tabs to every 8 average character
// widths (DT_TABSTOP: the count in bits 8-15 of the flags, which then mean
// no other flag). DT_CALCRECT draws nothing and sets the rectangle's right
// and bottom to the text's extent (a line wider than the rectangle widens
// it, and the text is laid out again at that width). Without DT_NOCLIP the
// text is clipped to the rectangle. With DT_EDITCONTROL a line that would
// show only in part below the first is left out.
// count -1: the text ends at its NUL. Answers the text's height (with
// DT_VCENTER or DT_BOTTOM, from the rectangle's top to the text's bottom);
// 0 on failure. A writable text with DT_MODIFYSTRING gets a single line as
// shown, when an ellipsis changed it, and a NUL; the buffer must hold four
// characters more than count.
int DrawTextA(HDC dc, const char* text, int count, RECT* rect, UINT format);
int DrawTextA(HDC dc, char* text, int count, RECT* rect, UINT format);
// Margins narrow the rectangle for the layout; iTabLength sets the tab stops
// with DT_TABSTOP. params may be null.
int DrawTextExA(HDC dc, const char* text, int count, RECT* rect, UINT format,
                DRAWTEXTPARAMS* params);
int DrawTextExA(HDC dc, char* text, int count, RECT* rect, UINT format, DRAWTEXTPARAMS* params);
// The same for UTF-16 text.
int DrawTextW(HDC dc, const char16_t* text, int count, RECT* rect, UINT format);
int DrawTextW(HDC dc, char16_t* text, int count, RECT* rect, UINT format);
int DrawTextExW(HDC dc, const char16_t* text, int count, RECT* rect, UINT format,
                DRAWTEXTPARAMS* params);
int DrawTextExW(HDC dc, char16_t* text, int count, RECT* rect, UINT format, DRAWTEXTPARAMS* params);
inline int DrawText(HDC dc, const char* text, int count, RECT* rect, UINT format) {
    return DrawTextA(dc, text, count, rect, format);
}
inline int DrawText(HDC dc, char* text, int count, RECT* rect, UINT format) {
    return DrawTextA(dc, text, count, rect, format);
}
inline int DrawTextEx(HDC dc, const char* text, int count, RECT* rect, UINT format,
                      DRAWTEXTPARAMS* params) {
    return DrawTextExA(dc, text, count, rect, format, params);
}
inline int DrawTextEx(HDC dc, char* text, int count, RECT* rect, UINT format,
                      DRAWTEXTPARAMS* params) {
    return DrawTextExA(dc, text, count, rect, format, params);
}

// ---------------------------------------------------------------------------
// Regions and clipping

inline constexpr int ERROR = 0;
inline constexpr int NULLREGION = 1;
inline constexpr int SIMPLEREGION = 2;
inline constexpr int COMPLEXREGION = 3;
inline constexpr int RGN_ERROR = ERROR;

inline constexpr int RGN_AND = 1;
inline constexpr int RGN_OR = 2;
inline constexpr int RGN_XOR = 3;
inline constexpr int RGN_DIFF = 4;
inline constexpr int RGN_COPY = 5;

// Regions leave out the right and bottom edges of their rectangle; the
// ellipse of CreateEllipticRgn covers the pixels that Ellipse with a
// one-pixel pen would draw.
HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT* rect);
HRGN CreateEllipticRgn(int left, int top, int right, int bottom);
HRGN CreateEllipticRgnIndirect(const RECT* rect);
HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode);
// dest := src1 (op) src2; RGN_COPY ignores src2. Answers the region type.
int CombineRgn(HRGN dest, HRGN src1, HRGN src2, int mode);
BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom);
int OffsetRgn(HRGN region, int dx, int dy);
int GetRgnBox(HRGN region, RECT* box);
BOOL PtInRegion(HRGN region, int x, int y);
BOOL RectInRegion(HRGN region, const RECT* rect);
BOOL EqualRgn(HRGN a, HRGN b);
BOOL FillRgn(HDC dc, HRGN region, HBRUSH brush);

// A region as rectangles: the 32-byte header, then the rectangles in bands
// from top to bottom and from left to right within a band.
inline constexpr DWORD RDH_RECTANGLES = 1;
struct RGNDATAHEADER {
    DWORD dwSize;   // of the header, 32
    DWORD iType;    // RDH_RECTANGLES
    DWORD nCount;   // rectangles
    DWORD nRgnSize; // bytes of the rectangles
    RECT rcBound;
};
struct RGNDATA {
    RGNDATAHEADER rdh;
    char Buffer[1];
};
static_assert(sizeof(RGNDATAHEADER) == 32);
// Answers the bytes the header and the rectangles take, and fills data when
// it is given and size holds them all: a null data or too small a buffer
// learns the size needed, and nothing is written. An unknown region answers 0.
DWORD GetRegionData(HRGN region, DWORD size, RGNDATA* data);

// The context keeps a copy; a null region removes the clipping. Answers the
// type of the new clip region.
int SelectClipRgn(HDC dc, HRGN region);
// Combines the clip region (the whole device when there is none) with region.
int ExtSelectClipRgn(HDC dc, HRGN region, int mode);
int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom);
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
// 1 and a copy in region when a clip region is set, 0 when none, -1 on error.
int GetClipRgn(HDC dc, HRGN region);
// The bounding box of what can be drawn, in logical coordinates.
int GetClipBox(HDC dc, RECT* box);
BOOL PtVisible(HDC dc, int x, int y);
BOOL RectVisible(HDC dc, const RECT* rect);

// ---------------------------------------------------------------------------
// System colours (fixed values)

inline constexpr int COLOR_SCROLLBAR = 0;
inline constexpr int COLOR_BACKGROUND = 1;
inline constexpr int COLOR_ACTIVECAPTION = 2;
inline constexpr int COLOR_INACTIVECAPTION = 3;
inline constexpr int COLOR_MENU = 4;
inline constexpr int COLOR_WINDOW = 5;
inline constexpr int COLOR_WINDOWFRAME = 6;
inline constexpr int COLOR_MENUTEXT = 7;
inline constexpr int COLOR_WINDOWTEXT = 8;
inline constexpr int COLOR_CAPTIONTEXT = 9;
inline constexpr int COLOR_ACTIVEBORDER = 10;
inline constexpr int COLOR_INACTIVEBORDER = 11;
inline constexpr int COLOR_APPWORKSPACE = 12;
inline constexpr int COLOR_HIGHLIGHT = 13;
inline constexpr int COLOR_HIGHLIGHTTEXT = 14;
inline constexpr int COLOR_BTNFACE = 15;
inline constexpr int COLOR_BTNSHADOW = 16;
inline constexpr int COLOR_GRAYTEXT = 17;
inline constexpr int COLOR_BTNTEXT = 18;
inline constexpr int COLOR_INACTIVECAPTIONTEXT = 19;
inline constexpr int COLOR_BTNHIGHLIGHT = 20;
inline constexpr int COLOR_3DDKSHADOW = 21;
inline constexpr int COLOR_3DLIGHT = 22;
inline constexpr int COLOR_INFOTEXT = 23;
inline constexpr int COLOR_INFOBK = 24;
inline constexpr int COLOR_HOTLIGHT = 26;
inline constexpr int COLOR_GRADIENTACTIVECAPTION = 27;
inline constexpr int COLOR_GRADIENTINACTIVECAPTION = 28;
inline constexpr int COLOR_MENUHILIGHT = 29;
inline constexpr int COLOR_MENUBAR = 30;
// 0 for an index outside 0..30.
COLORREF GetSysColor(int index);

// The window interface lives beside the drawing interface.
#include "WinBase.h"
#include "WinUser.h"

// ---------------------------------------------------------------------------
// Drawing additions of the window layer (WinDraw.cpp)

// A brush that fills with the bitmap's pixels, the bitmap repeated from
// the brush origin in both directions, whatever its size. A monochrome
// bitmap's black pixels paint in the text colour and its white ones in the
// background colour. The brush keeps a copy: the bitmap may be changed or
// deleted afterwards. nullptr for an empty bitmap.
HBRUSH CreatePatternBrush(HBITMAP bitmap);
// The pattern's origin in device coordinates.
BOOL SetBrushOrgEx(HDC dc, int x, int y, POINT* previous);
BOOL GetBrushOrgEx(HDC dc, POINT* origin);
// A solid brush of a system colour, owned by the layer (never deleted).
HBRUSH GetSysColorBrush(int index);
// The region's border, width x height thick, inside the region.
BOOL FrameRgn(HDC dc, HRGN region, HBRUSH brush, int width, int height);

inline constexpr UINT BDR_RAISEDOUTER = 0x0001;
inline constexpr UINT BDR_SUNKENOUTER = 0x0002;
inline constexpr UINT BDR_RAISEDINNER = 0x0004;
inline constexpr UINT BDR_SUNKENINNER = 0x0008;
inline constexpr UINT EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER;
inline constexpr UINT EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER;
inline constexpr UINT EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER;
inline constexpr UINT EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER;
inline constexpr UINT BF_LEFT = 0x0001;
inline constexpr UINT BF_TOP = 0x0002;
inline constexpr UINT BF_RIGHT = 0x0004;
inline constexpr UINT BF_BOTTOM = 0x0008;
inline constexpr UINT BF_RECT = BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM;
inline constexpr UINT BF_MIDDLE = 0x0800;
inline constexpr UINT BF_SOFT = 0x1000;
inline constexpr UINT BF_ADJUST = 0x2000;
inline constexpr UINT BF_FLAT = 0x4000;
inline constexpr UINT BF_MONO = 0x8000;
// Classic 3-D borders in the system colours; BF_ADJUST shrinks rect by the
// borders drawn.
BOOL DrawEdge(HDC dc, RECT* rect, UINT edge, UINT flags);

// ---------------------------------------------------------------------------
// Enhanced metafiles (Metafile.cpp, MetafilePlay.cpp)
//
// A recording context keeps every drawing call as enhanced-metafile records
// (the standard EMR_ layout, little-endian) and draws nothing itself; it
// answers GetDeviceCaps, measures text and maps the metric modes as its
// reference context does (the screen at 96 dots per inch when there is
// none). A metafile is the bytes: EMR_HEADER, the records, EMR_EOF.

struct HENHMETAFILE__;
using HENHMETAFILE = HENHMETAFILE__*;

inline constexpr DWORD ENHMETA_SIGNATURE = 0x464D4520;
inline constexpr DWORD OBJ_ENHMETADC = 12;
inline constexpr DWORD OBJ_ENHMETAFILE = 13;

struct ENHMETAHEADER {
    DWORD iType; // EMR_HEADER, 1
    DWORD nSize;
    RECT rclBounds; // device pixels drawn, inclusive
    RECT rclFrame;  // the picture, 0.01 mm, right and bottom edges left out
    DWORD dSignature;
    DWORD nVersion;
    DWORD nBytes;
    DWORD nRecords;
    WORD nHandles;
    WORD sReserved;
    DWORD nDescription;
    DWORD offDescription;
    DWORD nPalEntries;
    SIZE szlDevice;      // the reference device, pixels
    SIZE szlMillimeters; // and millimetres
    DWORD cbPixelFormat;
    DWORD offPixelFormat;
    DWORD bOpenGL;
    SIZE szlMicrometers;
};
static_assert(sizeof(ENHMETAHEADER) == 108);

// A recording context. frame (0.01 mm, right and bottom left out; null:
// what is drawn)
// becomes the picture's frame; fileName, when given, gets the bytes at
// CloseEnhMetaFile; description is stored as the header's text.
HDC CreateEnhMetaFileA(HDC reference, const char* fileName, const RECT* frame,
                       const char* description);
// Ends the recording and deletes the context; nullptr for a context that
// is not recording (or a file that cannot be written).
HENHMETAFILE CloseEnhMetaFile(HDC dc);
// Plays the records onto dc with the picture's frame fitted to rect
// (logical coordinates of dc); records it does not know are skipped. The
// context's state is as it was afterwards. FALSE for a bad handle, or when
// a record's sizes or counts do not fit its bytes (what came before it is
// drawn).
BOOL PlayEnhMetaFile(HDC dc, HENHMETAFILE metafile, const RECT* rect);
BOOL DeleteEnhMetaFile(HENHMETAFILE metafile);
// Copies the bytes when data holds them all; answers their size (0 for a
// bad handle).
UINT GetEnhMetaFileBits(HENHMETAFILE metafile, UINT size, BYTE* data);
// A metafile of a copy of the bytes; nullptr when they are no enhanced
// metafile (header, sizes, the end record).
HENHMETAFILE SetEnhMetaFileBits(UINT size, const BYTE* data);
// Copies min(size, the header's size) bytes of the header; with a null
// header answers its size; 0 for a bad handle.
UINT GetEnhMetaFileHeader(HENHMETAFILE metafile, UINT size, ENHMETAHEADER* header);
// The picture as Windows-metafile records (no placeable header), in
// MM_ANISOTROPIC logical units of the frame at the reference's resolution
// (the screen's for a null reference); other map modes are refused. Copies
// when data holds them all; answers their size, 0 on failure.
UINT GetWinMetaFileBits(HENHMETAFILE metafile, UINT size, BYTE* data, int mapMode, HDC reference);
// Windows-metafile records (no placeable header) as an enhanced metafile
// whose frame is `frame` (0.01 mm; null: what is drawn); nullptr when they
// are no metafile.
HENHMETAFILE SetWinMetaFileBits(UINT size, const BYTE* data, HDC reference, const RECT* frame);
