#pragma once
// The picture service: a stream over a movable memory block
// (CreateStreamOnHGlobal) and a loader (OleLoadPicture) that decodes the
// first image of a GIF, BMP, ICO or JPEG file image into a reference-counted
// picture. Sizes are in hundredths of a millimetre, a pixel counting as
// 2540 / 96 of them. Other kinds (PNG, metafiles) and images over 32,767
// pixels a side or 67,108,864 pixels fail with CTL_E_INVALIDPICTURE.
//
// A GIF image is the rectangle of its image descriptor, not the logical
// screen: a later frame cut out of an animation shows at its own size.

#include "platform/gui/winapi/Windows.h"
#include "platform/rtl/GlobalMemory.h"
#include "platform/rtl/HResult.h"

#include <cstdint>

inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT CTL_E_INVALIDPICTURE = static_cast<HRESULT>(0x800A01E1u);
inline constexpr bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}
inline constexpr bool FAILED(HRESULT hr) {
    return hr < 0;
}

using ULONG = uint32_t;
using OLE_XSIZE_HIMETRIC = LONG;
using OLE_YSIZE_HIMETRIC = LONG;
using OLE_XPOS_HIMETRIC = LONG;
using OLE_YPOS_HIMETRIC = LONG;

// The interfaces' names for OleLoadPicture.
struct IID {
    uint32_t value;
};
using REFIID = const IID&;
inline constexpr IID IID_IPicture{0x7BF80980u};
inline constexpr IID IID_IStream{0x0000000Cu};

class IUnknown {
public:
    virtual ULONG AddRef() = 0;
    // Frees the object with the last reference.
    virtual ULONG Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

// A readable stream over the bytes of a memory block.
class IStream : public IUnknown {
public:
    virtual HRESULT Read(void* buffer, ULONG count, ULONG* read) = 0;
    // The block the stream reads.
    virtual HRESULT GetHGlobal(HGLOBAL* memory) = 0;
};

class IPicture : public IUnknown {
public:
    virtual HRESULT get_Width(OLE_XSIZE_HIMETRIC* width) = 0;
    virtual HRESULT get_Height(OLE_YSIZE_HIMETRIC* height) = 0;
    // Draws the source rectangle (in hundredths of a millimetre, y counted
    // up from the picture's bottom, so that an upright picture is
    // ySrc = height, cySrc = -height) into (x, y, cx, cy) of the device,
    // leaving transparent pixels out. A source with cySrc >= 0 (upside
    // down) or outside the picture answers E_INVALIDARG.
    virtual HRESULT Render(HDC dc, LONG x, LONG y, LONG cx, LONG cy, OLE_XPOS_HIMETRIC xSrc,
                           OLE_YPOS_HIMETRIC ySrc, OLE_XSIZE_HIMETRIC cxSrc,
                           OLE_YSIZE_HIMETRIC cySrc, const RECT* bounds) = 0;
};

// A stream over the block (a new one of no bytes when memory is null); the
// block is freed with the stream when deleteOnRelease.
HRESULT CreateStreamOnHGlobal(HGLOBAL memory, BOOL deleteOnRelease, IStream** stream);
// Decodes `size` bytes of the stream from its position (all the rest for
// 0). E_NOINTERFACE for another interface than IID_IPicture.
HRESULT OleLoadPicture(IStream* stream, LONG size, BOOL runMode, REFIID iid, void** picture);
