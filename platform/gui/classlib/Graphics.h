#pragma once
// The class library's graphics: colours, pens, brushes, fonts, canvases and
// bitmaps, on top of the drawing interface of Windows.h.
//
// A canvas draws on a device context. Several canvases may share one context
// (a drawing canvas given another canvas's handle): they share its current
// position, clip region and selected objects. Each canvas owns its pen
// (black, solid, 1 pixel, copy mode), brush (white, solid) and font, and
// before each primitive selects whichever of them is not the context's
// current one, or has changed since it was selected. Selecting the brush sets
// the background colour and mode (opaque for a solid brush, transparent
// otherwise); selecting the font sets the text colour; selecting the pen sets
// the raster operation of its mode.
//
// Properties are read and written through Get/Set functions.

#include "Windows.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// ---------------------------------------------------------------------------
// Colours: 0x00BBGGRR; negative values name system colours.

using TColor = int32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clOlive = 0x008080;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clPurple = 0x800080;
inline constexpr TColor clTeal = 0x808000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clAqua = 0xFFFF00;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clLtGray = 0xC0C0C0;
inline constexpr TColor clDkGray = 0x808080;
inline constexpr TColor clMoneyGreen = 0xC0DCC0;
inline constexpr TColor clSkyBlue = 0xF0CAA6;
inline constexpr TColor clCream = 0xF0FBFF;
inline constexpr TColor clMedGray = 0xA4A0A0;

inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;

inline constexpr TColor clSystemColor = static_cast<TColor>(0x80000000u);
inline constexpr TColor clScrollBar = clSystemColor | COLOR_SCROLLBAR;
inline constexpr TColor clBackground = clSystemColor | COLOR_BACKGROUND;
inline constexpr TColor clActiveCaption = clSystemColor | COLOR_ACTIVECAPTION;
inline constexpr TColor clInactiveCaption = clSystemColor | COLOR_INACTIVECAPTION;
inline constexpr TColor clMenu = clSystemColor | COLOR_MENU;
inline constexpr TColor clWindow = clSystemColor | COLOR_WINDOW;
inline constexpr TColor clWindowFrame = clSystemColor | COLOR_WINDOWFRAME;
inline constexpr TColor clMenuText = clSystemColor | COLOR_MENUTEXT;
inline constexpr TColor clWindowText = clSystemColor | COLOR_WINDOWTEXT;
inline constexpr TColor clCaptionText = clSystemColor | COLOR_CAPTIONTEXT;
inline constexpr TColor clActiveBorder = clSystemColor | COLOR_ACTIVEBORDER;
inline constexpr TColor clInactiveBorder = clSystemColor | COLOR_INACTIVEBORDER;
inline constexpr TColor clAppWorkSpace = clSystemColor | COLOR_APPWORKSPACE;
inline constexpr TColor clHighlight = clSystemColor | COLOR_HIGHLIGHT;
inline constexpr TColor clHighlightText = clSystemColor | COLOR_HIGHLIGHTTEXT;
inline constexpr TColor clBtnFace = clSystemColor | COLOR_BTNFACE;
inline constexpr TColor clBtnShadow = clSystemColor | COLOR_BTNSHADOW;
inline constexpr TColor clGrayText = clSystemColor | COLOR_GRAYTEXT;
inline constexpr TColor clBtnText = clSystemColor | COLOR_BTNTEXT;
inline constexpr TColor clInactiveCaptionText = clSystemColor | COLOR_INACTIVECAPTIONTEXT;
inline constexpr TColor clBtnHighlight = clSystemColor | COLOR_BTNHIGHLIGHT;
inline constexpr TColor cl3DDkShadow = clSystemColor | COLOR_3DDKSHADOW;
inline constexpr TColor cl3DLight = clSystemColor | COLOR_3DLIGHT;
inline constexpr TColor clInfoText = clSystemColor | COLOR_INFOTEXT;
inline constexpr TColor clInfoBk = clSystemColor | COLOR_INFOBK;
inline constexpr TColor clHotLight = clSystemColor | COLOR_HOTLIGHT;
inline constexpr TColor clGradientActiveCaption = clSystemColor | COLOR_GRADIENTACTIVECAPTION;
inline constexpr TColor clGradientInactiveCaption = clSystemColor | COLOR_GRADIENTINACTIVECAPTION;
inline constexpr TColor clMenuHighlight = clSystemColor | COLOR_MENUHILIGHT;
inline constexpr TColor clMenuBar = clSystemColor | COLOR_MENUBAR;

// A system colour becomes its fixed value; any other colour is returned as it
// stands (drawing uses its low 24 bits).
COLORREF ColorToRGB(TColor color);

// ---------------------------------------------------------------------------
// Errors

class EInvalidGraphic : public Exception {
public:
    using Exception::Exception;
};
class EInvalidGraphicOperation : public Exception {
public:
    using Exception::Exception;
};

// Readers ask before they allocate: the pixels of a picture, at 4 bytes a
// pixel, are charged against what a load may take (LoadMemoryCeiling), and a
// side is at most MaxPictureSide. EInvalidGraphic "Picture too large (W x H
// pixels): ..." naming the memory it would take and the ceiling, or the
// side's bound (computed in 64 bits; negative sides count by their size).
inline constexpr int64_t MaxPictureSide = 0x7FFFFFFF / 4;
void CheckPictureSize(int64_t width, int64_t height);

// ---------------------------------------------------------------------------
// Pens, brushes, fonts

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
enum TPenMode {
    pmBlack,
    pmWhite,
    pmNop,
    pmNot,
    pmCopy,
    pmNotCopy,
    pmMergePenNot,
    pmMaskPenNot,
    pmMergeNotPen,
    pmMaskNotPen,
    pmMerge,
    pmNotMerge,
    pmMask,
    pmNotMask,
    pmXor,
    pmNotXor
};
enum TBrushStyle {
    bsSolid,
    bsClear,
    bsHorizontal,
    bsVertical,
    bsFDiagonal,
    bsBDiagonal,
    bsCross,
    bsDiagCross
};
enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
enum TFontPitch { fpDefault, fpVariable, fpFixed };

// A set of font styles: Style << fsBold adds, >> removes.
class TFontStyles {
public:
    constexpr TFontStyles() = default;
    TFontStyles& operator<<(TFontStyle s) {
        bits_ = static_cast<uint8_t>(bits_ | (1u << s));
        return *this;
    }
    TFontStyles& operator>>(TFontStyle s) {
        bits_ = static_cast<uint8_t>(bits_ & ~(1u << s));
        return *this;
    }
    constexpr bool Contains(TFontStyle s) const { return (bits_ >> s) & 1u; }
    constexpr bool Empty() const { return bits_ == 0; }
    friend constexpr bool operator==(TFontStyles a, TFontStyles b) { return a.bits_ == b.bits_; }

private:
    uint8_t bits_ = 0;
};

// Base of pens, brushes and fonts: each owns the operating-system object made
// from its current settings, and counts its changes so that a canvas knows
// when to select it again.
class TGraphicsObject : public TPersistent {
public:
    uint32_t GetChangeCount() const { return changes_; }

    // Fired after every change of a setting (never while being destroyed).
    TNotifyEvent OnChange;

protected:
    void Changed() {
        ++changes_;
        if (OnChange) {
            OnChange(this);
        }
    }

private:
    uint32_t changes_ = 0;
};

class TPen : public TGraphicsObject {
public:
    TPen();
    ~TPen() override;

    TColor GetColor() const { return color_; }
    void SetColor(TColor color);
    // 0 and 1 draw one pixel wide; negative widths are ignored.
    int GetWidth() const { return width_; }
    void SetWidth(int width);
    TPenStyle GetStyle() const { return style_; }
    void SetStyle(TPenStyle style);
    TPenMode GetMode() const { return mode_; }
    void SetMode(TPenMode mode);

    // The pen's operating-system object, made on demand; owned by the pen.
    HPEN GetHandle() { return handle_ != nullptr ? handle_ : MakeHandle(); }
    // Takes over a pen object: colour, width and style are read from it and
    // the pen deletes it when done with it.
    void SetHandle(HPEN handle);

    void Assign(const TPersistent* source) override;

private:
    HPEN MakeHandle();
    void DropHandle();

    TColor color_ = clBlack;
    int width_ = 1;
    TPenStyle style_ = psSolid;
    TPenMode mode_ = pmCopy;
    HPEN handle_ = nullptr;
};

class TBitmap;

class TBrush : public TGraphicsObject {
public:
    TBrush();
    ~TBrush() override;

    TColor GetColor() const { return color_; }
    // clNone makes the brush clear; a colour makes a clear brush solid.
    void SetColor(TColor color);
    TBrushStyle GetStyle() const { return style_; }
    void SetStyle(TBrushStyle style);
    // A pattern: while set, the brush fills with the bitmap's pixels,
    // repeated from the context's brush origin, whatever its size, and Style
    // does not apply. A monochrome bitmap paints its black pixels in the
    // context's text colour (a canvas's font colour) and its white ones in
    // its background colour (a canvas's brush Color). The brush keeps its
    // own copy, which Bitmap answers; nullptr or an empty bitmap removes the
    // pattern.
    TBitmap* GetBitmap() const { return bitmap_.get(); }
    void SetBitmap(const TBitmap* bitmap);

    HBRUSH GetHandle() { return handle_ != nullptr ? handle_ : MakeHandle(); }
    void SetHandle(HBRUSH handle);

    void Assign(const TPersistent* source) override;

private:
    HBRUSH MakeHandle();
    void DropHandle();

    TColor color_ = clWhite;
    TBrushStyle style_ = bsSolid;
    std::unique_ptr<TBitmap> bitmap_;
    HBRUSH handle_ = nullptr;
};

// A font: face, height in pixels (negative: character height, positive: cell
// height), colour, styles, pitch, character set and orientation (tenths of a
// degree, counter-clockwise). Size is in points at the font's PixelsPerInch:
// setting Size gives Height = -MulDiv(Size, PixelsPerInch, 72), and Size reads
// back as -MulDiv(Height, 72, PixelsPerInch). A canvas sets its font's
// PixelsPerInch from its device. The font object made for the settings is
// kept until a setting changes, so a canvas that selects it again costs no
// new object and the drawing layer keeps its realised metrics.
class TFont : public TGraphicsObject {
public:
    // "MS Sans Serif", height -11 (8 points at 96 pixels per inch), clWindowText.
    TFont();
    ~TFont() override;

    AnsiString GetName() const;
    void SetName(const AnsiString& name);
    int GetHeight() const { return lf_.lfHeight; }
    void SetHeight(int height);
    int GetSize() const;
    void SetSize(int points);
    TColor GetColor() const { return color_; }
    void SetColor(TColor color);
    TFontStyles GetStyle() const;
    void SetStyle(TFontStyles style);
    TFontPitch GetPitch() const;
    void SetPitch(TFontPitch pitch);
    uint8_t GetCharset() const { return lf_.lfCharSet; }
    void SetCharset(uint8_t charset);
    int GetOrientation() const { return lf_.lfEscapement; }
    void SetOrientation(int tenthsOfDegree);
    int GetPixelsPerInch() const { return pixelsPerInch_; }
    void SetPixelsPerInch(int pixelsPerInch);

    HFONT GetHandle() { return handle_ != nullptr ? handle_ : MakeHandle(); }
    // Takes over a font object (for instance one from CreateFontA): every
    // setting, the weight included, is read from it; the font deletes it.
    void SetHandle(HFONT handle);

    // A number no other font, living or dead, has had: new when the font is
    // made and whenever a setting changes (PixelsPerInch too, which fires no
    // OnChange). What is derived from a font's settings may be kept under it
    // without ever being taken for that of another font made later at the
    // same address.
    uint64_t GetStamp() const { return stamp_; }

    // Copies every setting, the height in pixels included; the
    // PixelsPerInch of this font stays.
    void Assign(const TPersistent* source) override;

protected:
    // Streams Charset (when not DEFAULT_CHARSET), Color, Height, Name,
    // Orientation (when turned), Pitch (when not fpDefault) and Style (when
    // any): an object property "Font" writes them as "Font.Color" and so on.
    void DefineProperties(TFiler* filer) override;

private:
    HFONT MakeHandle();
    void DropHandle();
    void Modified();
    // Every change of a setting goes through here.
    void Changed();
    static uint64_t NewStamp();

    LOGFONTA lf_{};
    TColor color_ = clWindowText;
    int pixelsPerInch_ = 96;
    HFONT handle_ = nullptr;
    uint64_t stamp_ = NewStamp();
};

// ---------------------------------------------------------------------------
// Canvases

class TGraphic;
namespace gdi {
class DirectDc;
}

using TCopyMode = int32_t;
inline constexpr TCopyMode cmBlackness = static_cast<TCopyMode>(BLACKNESS);
inline constexpr TCopyMode cmDstInvert = static_cast<TCopyMode>(DSTINVERT);
inline constexpr TCopyMode cmMergeCopy = static_cast<TCopyMode>(MERGECOPY);
inline constexpr TCopyMode cmMergePaint = static_cast<TCopyMode>(MERGEPAINT);
inline constexpr TCopyMode cmNotSrcCopy = static_cast<TCopyMode>(NOTSRCCOPY);
inline constexpr TCopyMode cmNotSrcErase = static_cast<TCopyMode>(NOTSRCERASE);
inline constexpr TCopyMode cmPatCopy = static_cast<TCopyMode>(PATCOPY);
inline constexpr TCopyMode cmPatInvert = static_cast<TCopyMode>(PATINVERT);
inline constexpr TCopyMode cmPatPaint = static_cast<TCopyMode>(PATPAINT);
inline constexpr TCopyMode cmSrcAnd = static_cast<TCopyMode>(SRCAND);
inline constexpr TCopyMode cmSrcCopy = static_cast<TCopyMode>(SRCCOPY);
inline constexpr TCopyMode cmSrcErase = static_cast<TCopyMode>(SRCERASE);
inline constexpr TCopyMode cmSrcInvert = static_cast<TCopyMode>(SRCINVERT);
inline constexpr TCopyMode cmSrcPaint = static_cast<TCopyMode>(SRCPAINT);
inline constexpr TCopyMode cmWhiteness = static_cast<TCopyMode>(WHITENESS);

class TCanvas : public TPersistent {
public:
    TCanvas();
    ~TCanvas() override;

    // The device context, made when needed (EInvalidGraphicOperation "Canvas
    // does not allow drawing" when this canvas cannot make one), with this
    // canvas's pen, brush and font selected.
    HDC GetHandle();
    // Attaches a context made elsewhere (the canvas does not delete it); its
    // pixels per inch become the font's. nullptr detaches.
    void SetHandle(HDC handle);
    bool HandleAllocated() const { return handle_ != nullptr; }

    TPen* GetPen() const { return pen_.get(); }
    void SetPen(const TPen* pen) { pen_->Assign(pen); }
    TBrush* GetBrush() const { return brush_.get(); }
    void SetBrush(const TBrush* brush) { brush_->Assign(brush); }
    TFont* GetFont() const { return font_.get(); }
    void SetFont(const TFont* font) { font_->Assign(font); }
    TCopyMode GetCopyMode() const { return copyMode_; }
    void SetCopyMode(TCopyMode mode) { copyMode_ = mode; }

    TPoint GetPenPos();
    void SetPenPos(const TPoint& position);
    // -1 (CLR_INVALID) outside the bitmap or the clip region.
    TColor GetPixel(int x, int y);
    void SetPixel(int x, int y, TColor color);
    TRect GetClipRect();

    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    void Rectangle(int left, int top, int right, int bottom);
    void Rectangle(const TRect& rect) { Rectangle(rect.Left, rect.Top, rect.Right, rect.Bottom); }
    void Ellipse(int left, int top, int right, int bottom);
    void Ellipse(const TRect& rect) { Ellipse(rect.Left, rect.Top, rect.Right, rect.Bottom); }
    // count points.
    void Polygon(const TPoint* points, int count);
    void Polyline(const TPoint* points, int count);
    void FillRect(const TRect& rect);
    void FrameRect(const TRect& rect);
    void DrawFocusRect(const TRect& rect);

    // The top-left of the text's cell at (x, y); a solid brush fills the
    // cell behind the text. The current position moves to the text's end.
    void TextOut(int x, int y, const AnsiString& text);
    // Text clipped to rect; a solid brush fills all of rect.
    void TextRect(const TRect& rect, int x, int y, const AnsiString& text);
    TSize TextExtent(const AnsiString& text);
    int TextWidth(const AnsiString& text) { return TextExtent(text).cx; }
    int TextHeight(const AnsiString& text) { return TextExtent(text).cy; }

    void Draw(int x, int y, TGraphic* graphic);
    void StretchDraw(const TRect& rect, TGraphic* graphic);
    // Copies source of canvas into dest, scaled, with the copy mode.
    void CopyRect(const TRect& dest, TCanvas* canvas, const TRect& source);

    // Puts the context's stock objects back in place of this canvas's, so
    // that the next primitive selects them again.
    void Refresh();

    // Fired after each drawing primitive.
    TNotifyEvent OnChange;

protected:
    void Changed() {
        if (OnChange) {
            OnChange(this);
        }
    }
    // Makes a context for a canvas that can; the plain canvas cannot.
    virtual void CreateHandle() {}
    // Selects pen, brush and font as needed; makes the context first.
    void RequiredState();
    void DeselectHandles();

private:
    struct Applied {
        HGDIOBJ handle = nullptr;
        uint32_t changes = 0;
    };

    HDC handle_ = nullptr;
    // The context behind handle_, reached without a look-up per call.
    std::unique_ptr<gdi::DirectDc> direct_;
    std::unique_ptr<TPen> pen_;
    std::unique_ptr<TBrush> brush_;
    std::unique_ptr<TFont> font_;
    TCopyMode copyMode_ = cmSrcCopy;
    Applied penApplied_;
    Applied brushApplied_;
    Applied fontApplied_;
};

class TControl;
struct HWND__;

// The canvas of a control, or of a context handed to it (SetHandle). With a
// control and no context it draws through GetDC of the control's window
// (a windowless control's parent's, moved to the control and clipped to it).
class TControlCanvas : public TCanvas {
public:
    TControlCanvas() = default;
    ~TControlCanvas() override;
    TControl* GetControl() const { return control_; }
    void SetControl(TControl* control);
    // Gives back a context this canvas took from the control's window.
    void FreeHandle();

protected:
    void CreateHandle() override;

private:
    TControl* control_ = nullptr;
    HDC dc_ = nullptr;
    HWND__* dcWindow_ = nullptr;
};

// ---------------------------------------------------------------------------
// Pictures

class TGraphic : public TPersistent {
public:
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    virtual void SetWidth(int width) = 0;
    virtual void SetHeight(int height) = 0;
    virtual bool GetEmpty() const = 0;
    // Draws the picture scaled into rect of the canvas.
    virtual void Draw(TCanvas* canvas, const TRect& rect) = 0;
    virtual void SaveToStream(TStream* stream) = 0;
    virtual void LoadFromStream(TStream* stream) = 0;
    // EFCreateError / EFOpenError when the file cannot be made or opened.
    void SaveToFile(const AnsiString& fileName);
    void LoadFromFile(const AnsiString& fileName);

    // A transparent picture leaves its transparent colour's pixels out when
    // drawn, so that the canvas shows through.
    bool GetTransparent() const { return transparent_; }
    void SetTransparent(bool transparent);

    // An empty picture of the same kind, for copying one (TPicture); null for
    // a kind that cannot be copied.
    virtual std::unique_ptr<TGraphic> NewEmpty() const { return nullptr; }

    // Fired after the picture changed: size, format, pixels drawn through
    // its canvas, a load or an assignment.
    TNotifyEvent OnChange;

protected:
    void Changed() {
        if (OnChange) {
            OnChange(this);
        }
    }

private:
    bool transparent_ = false;
};

enum TPixelFormat {
    pfDevice,
    pf1bit,
    pf4bit,
    pf8bit,
    pf15bit,
    pf16bit,
    pf24bit,
    pf32bit,
    pfCustom
};

// Every bitmap here is device-independent; the handle type is kept as set.
enum TBitmapHandleType { bmDIB, bmDDB };
// tmAuto: the transparent colour is the bottom-left pixel's; tmFixed: the
// colour set.
enum TTransparentMode { tmAuto, tmFixed };

// A bitmap whose pixels can be read back. A new bitmap is 0 x 0 with the
// device's format (32 bits per pixel); new area after a resize is white and
// the old pixels keep their places; a format change maps each pixel to the
// nearest colour of the new format (1 bit: black and white).
class TBitmap : public TGraphic {
public:
    TBitmap();
    ~TBitmap() override;

    TCanvas* GetCanvas();

    int GetWidth() const override { return width_; }
    int GetHeight() const override { return height_; }
    void SetWidth(int width) override { SetSize(width, height_); }
    void SetHeight(int height) override { SetSize(width_, height); }
    void SetSize(int width, int height);
    bool GetEmpty() const override { return width_ == 0 || height_ == 0; }

    TPixelFormat GetPixelFormat() const { return format_; }
    void SetPixelFormat(TPixelFormat format);
    bool GetMonochrome() const { return format_ == pf1bit; }
    void SetMonochrome(bool monochrome);
    HBITMAP GetHandle() const { return bitmap_; }
    TBitmapHandleType GetHandleType() const { return handleType_; }
    void SetHandleType(TBitmapHandleType type) { handleType_ = type; }

    // Row `row` of the pixels (0 the top), writable, in the pixel format's
    // layout: pf24bit has blue, green, red bytes per pixel, pf32bit blue,
    // green, red and an unused byte. Valid until the size or format changes.
    // EInvalidGraphicOperation "Scan line index out of range" outside the
    // bitmap.
    void* GetScanLine(int row);

    // The colour a transparent draw leaves out: in tmAuto the bottom-left
    // pixel's at the time of asking (clDefault for an empty bitmap).
    TColor GetTransparentColor();
    // Sets the colour and the mode tmFixed; clDefault goes back to tmAuto.
    void SetTransparentColor(TColor color);
    TTransparentMode GetTransparentMode() const { return transparentMode_; }
    void SetTransparentMode(TTransparentMode mode);

    std::unique_ptr<TGraphic> NewEmpty() const override { return std::make_unique<TBitmap>(); }
    void Assign(const TPersistent* source) override;
    void Draw(TCanvas* canvas, const TRect& rect) override;

    // A BMP file image.
    void SaveToStream(TStream* stream) override;
    // A BMP or PNG file image; EInvalidGraphic "Bitmap image is not valid"
    // for anything else, and CheckPictureSize's refusal, before any pixel
    // is made, for a header giving a size beyond the bound.
    void LoadFromStream(TStream* stream) override;
    // The bitmap as a PNG file; EFCreateError when the file cannot be made.
    void SavePNG(const AnsiString& fileName);

private:
    class TBitmapCanvas;

    void Replace(HBITMAP bitmap, int width, int height, TPixelFormat format);
    void Encode(const char* format, TStream* stream);

    HBITMAP bitmap_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    TPixelFormat format_ = pfDevice;
    TBitmapHandleType handleType_ = bmDIB;
    TTransparentMode transparentMode_ = tmAuto;
    TColor transparentColor_ = clDefault;
    std::unique_ptr<TBitmapCanvas> canvas_;
};

// An icon: the image an icon file chose. Loading reads the file's
// directory and takes the entry of the largest size, of the deepest colour
// among those: bitmaps of 1, 4, 8, 24 or 32 bits per pixel with their AND
// mask, or a PNG image. A drawn icon leaves the canvas showing where its
// mask says so (a masked pixel of a colour other than black inverts that
// colour of the canvas, as icons do), and a 32-bit entry with an alpha
// channel, or a PNG entry, blends by its alpha instead. The icon keeps the
// file's bytes and writes them back unchanged.
class TIcon : public TGraphic {
public:
    TIcon();
    ~TIcon() override;

    // The chosen entry's size; 0 x 0 while empty.
    int GetWidth() const override { return width_; }
    int GetHeight() const override { return height_; }
    // EInvalidGraphicOperation "Cannot change the size of an icon".
    void SetWidth(int width) override;
    void SetHeight(int height) override;
    bool GetEmpty() const override { return width_ == 0 || height_ == 0; }

    // The chosen entry's bits per pixel (32 for a PNG entry); 0 while empty.
    int GetBitsPerPixel() const { return bitsPerPixel_; }

    // Takes a copy of another icon (bytes and image); other sources as
    // TPersistent does.
    void Assign(const TPersistent* source) override;
    std::unique_ptr<TGraphic> NewEmpty() const override { return std::make_unique<TIcon>(); }

    void Draw(TCanvas* canvas, const TRect& rect) override;
    // The icon file image as it was read; EInvalidGraphicOperation "Cannot
    // save an empty icon" while empty.
    void SaveToStream(TStream* stream) override;
    // Reads the rest of the stream as an icon file image. EInvalidGraphic
    // "Icon image is not valid" for bytes that are no icon, a directory or
    // image cut short, or no entry of a kind read; CheckPictureSize's
    // refusal, before any pixel is made, for a chosen entry beyond the
    // bound. On failure the icon is unchanged.
    void LoadFromStream(TStream* stream) override;

private:
    std::vector<unsigned char> file_;
    int width_ = 0;
    int height_ = 0;
    int bitsPerPixel_ = 0;
    // Rows from the top: 0xAARRGGBB, alpha kept when alpha_.
    std::vector<uint32_t> pixels_;
    // 1 where the canvas shows through (without alpha_).
    std::vector<unsigned char> mask_;
    bool alpha_ = false;
};

// ---------------------------------------------------------------------------
// Metafiles (Metafile.cpp) -- begin

// A picture kept as drawing records (an enhanced metafile), drawn scaled
// into any canvas. Its size is MMWidth x MMHeight (0.01 mm); Width and
// Height are that size in pixels of the screen (96 per inch). Saving writes
// the enhanced bytes, or while Enhanced is false a placeable Windows
// metafile whose units are Inch per inch.
class TMetafile : public TGraphic {
public:
    TMetafile();
    ~TMetafile() override;

    int GetWidth() const override;
    int GetHeight() const override;
    void SetWidth(int width) override;
    void SetHeight(int height) override;
    bool GetEmpty() const override { return handle_ == nullptr; }

    int GetMMWidth() const { return mmWidth_; }
    int GetMMHeight() const { return mmHeight_; }
    void SetMMWidth(int width);
    void SetMMHeight(int height);
    // Units per inch of a placeable Windows metafile (96 until one is
    // loaded or set).
    int GetInch() const { return inch_; }
    void SetInch(int inch);
    bool GetEnhanced() const { return enhanced_; }
    void SetEnhanced(bool enhanced);
    // The metafile's handle; it stays the picture's. SetHandle takes over a
    // handle (null empties the picture) and takes its frame as the size.
    HENHMETAFILE GetHandle() const { return handle_; }
    void SetHandle(HENHMETAFILE handle);
    void Clear() { SetHandle(nullptr); }

    void Assign(const TPersistent* source) override;
    std::unique_ptr<TGraphic> NewEmpty() const override { return std::make_unique<TMetafile>(); }
    // Plays the records with the picture's frame fitted to rect.
    void Draw(TCanvas* canvas, const TRect& rect) override;
    // EInvalidGraphicOperation "Cannot save an empty metafile" while empty.
    void SaveToStream(TStream* stream) override;
    // The rest of the stream: enhanced bytes, a placeable or a plain
    // Windows metafile, told by their first bytes; EInvalidGraphic
    // "Metafile is not valid" for anything else, bytes cut short or records
    // whose sizes do not fit. On failure the picture is unchanged.
    void LoadFromStream(TStream* stream) override;

    // The enhanced bytes and the placeable Windows bytes (empty while
    // empty), as the clipboard carries them.
    std::string EnhancedBytes() const;
    std::string PlaceableBytes() const;
    // Reads either kind of bytes; false (picture unchanged) when they are
    // neither.
    bool LoadFromBytes(const std::string& bytes);

private:
    HENHMETAFILE handle_ = nullptr;
    int mmWidth_ = 0;
    int mmHeight_ = 0;
    int inch_ = 96;
    bool enhanced_ = true;
};

// A canvas whose drawing becomes the metafile's records: made on the
// reference context (its resolution, text measures and size; null: the
// screen), drawing over what the metafile held. Freeing the canvas finishes
// the metafile, which then holds what was drawn; with no size set the
// picture's size is what was drawn.
class TMetafileCanvas : public TCanvas {
public:
    TMetafileCanvas(TMetafile* metafile, HDC referenceDevice);
    ~TMetafileCanvas() override;
    TMetafileCanvas(const TMetafileCanvas&) = delete;
    TMetafileCanvas& operator=(const TMetafileCanvas&) = delete;

private:
    TMetafile* metafile_;
    HDC dc_ = nullptr;
};

// Metafiles -- end

// ---------------------------------------------------------------------------
// A holder of one picture of any kind: files are read by their extension
// (".bmp" and ".png" read as bitmaps, ".ico" as icons, ".jpg" and ".jpeg"
// as JPEG images, ".emf" and ".wmf" as metafiles; other kinds register
// theirs). The picture is owned; Graphic and Assign copy what they are
// given.
class TPicture : public TPersistent {
public:
    TPicture();
    ~TPicture() override;

    // Null while empty.
    TGraphic* GetGraphic() const { return graphic_.get(); }
    // A copy of graphic (null empties the picture). EInvalidGraphicOperation
    // "Cannot copy this kind of picture" for a kind that cannot be copied.
    void SetGraphic(const TGraphic* graphic);
    // The picture as a bitmap: anything else is replaced by an empty bitmap.
    TBitmap* GetBitmap();
    void SetBitmap(const TBitmap* bitmap) { SetGraphic(bitmap); }
    // 0 while empty.
    int GetWidth() const { return graphic_ ? graphic_->GetWidth() : 0; }
    int GetHeight() const { return graphic_ ? graphic_->GetHeight() : 0; }

    // Reads the file into a new picture of the kind its extension names; on
    // any failure the picture stays as it was. EInvalidGraphic "Unknown
    // picture file extension (.ext)" for an extension no kind has taken.
    void LoadFromFile(const AnsiString& fileName);
    // EInvalidGraphicOperation "Cannot save an empty picture" while empty.
    void SaveToFile(const AnsiString& fileName);
    // Reads the rest of the stream into graphic, a new picture of the kind
    // the bytes are known to hold, and holds it; on any failure the picture
    // stays as it was. Null graphic: EInvalidGraphicOperation "No picture
    // to load into".
    void LoadFromStream(TStream* stream, std::unique_ptr<TGraphic> graphic);

    // Takes a picture's graphic, a graphic, or null (empties).
    void Assign(const TPersistent* source) override;

    // Fired after the picture or its graphic changed.
    TNotifyEvent OnChange;

    using TGraphicFactory = std::function<std::unique_ptr<TGraphic>()>;
    // Makes files with the extension (".jpg", case ignored) load as the kind
    // the factory makes; a later registration of an extension wins.
    static void RegisterFileFormat(const AnsiString& extension, const AnsiString& description,
                                   TGraphicFactory factory);

protected:
    // Streams "Data" while a bitmap is held: its class name as a counted
    // string, then the bitmap's bytes. Reading takes only a bitmap; other
    // bytes are EReadError "Invalid property value".
    void DefineProperties(TFiler* filer) override;

private:
    void Take(std::unique_ptr<TGraphic> graphic);
    void Changed();

    std::unique_ptr<TGraphic> graphic_;
};

// Replaces the bitmap's picture with the program's bitmap resource of that
// name (Resources.h); false (bitmap unchanged) when there is none.
bool LoadResourceBitmap(const AnsiString& name, TBitmap* bitmap);
