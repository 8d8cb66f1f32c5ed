#pragma once
// Services of the drawing layer that the operating-system interface lacks:
// conversion of bitmaps between formats and sizes, their file images (BMP,
// PNG), and a quick look at what a context has selected.

#include "Windows.h"

#include <cstddef>
#include <string>

// A new bitmap of the given size and bits per pixel holding the source's
// pixels at the same positions (colours mapped to the nearest the new format
// has); area the source does not cover is white. nullptr on failure.
HBITMAP CopyBitmapAs(HBITMAP source, int width, int height, UINT bitsPerPixel);

// The bitmap as a file image, format "BMP" or "PNG"; false on failure.
bool EncodeBitmap(HBITMAP bitmap, const char* format, std::string& bytes);

// A new bitmap from BMP or PNG bytes, in the format nearest to the image's
// (1, 8, 24 or 32 bits per pixel); nullptr when the bytes are no such image.
HBITMAP DecodeBitmap(const void* data, std::size_t size);

// Starts decoding BMP or PNG bytes on a thread of its own, so that a picture
// a program shows early is decoded while it builds its windows; DecodeBitmap
// of the same bytes then takes that picture, waiting for it where it is not
// done. A picture never asked for is dropped when the process ends.
void DecodeBitmapAhead(const void* data, std::size_t size);

// The pen, brush and font selected into dc, in one look-up (the canvas asks
// before every primitive); false for a bad handle.
bool GetSelectedObjects(HDC dc, HGDIOBJ* pen, HGDIOBJ* brush, HGDIOBJ* font);

// The resolution a context reports as LOGPIXELSX and LOGPIXELSY and maps
// the metric modes with (a printer's page is not the screen); a context in
// a metric mode takes the new scale at once. FALSE for a bad handle or a
// resolution outside 1 to 65,536.
BOOL SetDeviceResolution(HDC dc, int pixelsPerInch);

// Writable pixel row `row` (0 the top) of a bitmap, in its stored layout (24
// bits: blue, green, red bytes per pixel; 32 bits: blue, green, red and an
// unused byte); stays valid until the bitmap is deleted. nullptr for a bad
// handle, an empty bitmap or a row outside it.
BYTE* GetBitmapRow(HBITMAP bitmap, int row);

// One face for PolygonFaces: the points [first, first + count) of the point
// list, filled with a solid brush of brushColor unless filled is false, and
// outlined with the pen CreatePen(penStyle, penWidth, penColor) makes.
struct PolygonFace {
    int first = 0;
    int count = 0;
    bool filled = true;
    COLORREF brushColor = 0;
    int penStyle = PS_SOLID;
    int penWidth = 0;
    COLORREF penColor = 0;
};

// Paints the faces in order with exactly the pixels of one Polygon call per
// face with that face's brush and pen selected; the context's fill mode,
// raster operation, background colour and mode, origin and clip apply to
// every face. Selects and makes no object, so that many small faces cost
// little. A face that Polygon would refuse (fewer than two points, a point
// out of range), whose points lie outside the list or whose pen style is not
// one of CreatePen's paints nothing and makes the result FALSE; the other
// faces are painted.
BOOL PolygonFaces(HDC dc, const POINT* points, int pointCount, const PolygonFace* faces,
                  int faceCount);

// A printer's page in its device pixels: its resolution, the printable
// area's size, the whole sheet's size and where the printable area begins.
struct PrinterDeviceCaps {
    int dpi = 0;
    int width = 0;
    int height = 0;
    int physicalWidth = 0;
    int physicalHeight = 0;
    int offsetX = 0;
    int offsetY = 0;
};

// A printer's context: it draws on `page` (a bitmap of the printable area's
// size, which stays the context's: no other bitmap can be selected) and
// answers GetDeviceCaps as a raster printer of `caps` (LOGPIXELSX/Y the
// resolution, HORZRES/VERTRES the printable area, the PHYSICAL values the
// sheet). A null page makes an information context: the same answers, and
// drawing reaches no page. nullptr for caps without a positive size or
// resolution, or a page that is no bitmap or is selected elsewhere.
HDC CreatePrinterDC(const PrinterDeviceCaps& caps, HBITMAP page);
