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

// The pen, brush and font selected into dc, in one look-up (the canvas asks
// before every primitive); false for a bad handle.
bool GetSelectedObjects(HDC dc, HGDIOBJ* pen, HGDIOBJ* brush, HGDIOBJ* font);
