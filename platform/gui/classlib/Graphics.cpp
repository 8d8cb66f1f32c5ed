#include "Graphics.h"

#include "GdiExtra.h"
#include "Gdi_p.h"
#include "Jpeg.h"
#include "Resources.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/Filer.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

void CheckPictureSize(int64_t width, int64_t height) {
    width = width < 0 ? -width : width;
    height = height < 0 ? -height : height;
    // Each side of a file header fits in 32 bits, so the product does not
    // overflow; a larger side is too large in any case.
    const int64_t limit = MaxPicturePixelBytes / 4;
    if (width > limit || height > limit || width * height > limit) {
        throw EInvalidGraphic(AnsiString::Format("Picture too large (%lld x %lld pixels)",
                                                 static_cast<long long>(width),
                                                 static_cast<long long>(height)));
    }
}

COLORREF ColorToRGB(TColor color) {
    if (color < 0) {
        return GetSysColor(color & 0xFF);
    }
    return static_cast<COLORREF>(color);
}

// ===========================================================================
// Pens

TPen::TPen() = default;

TPen::~TPen() {
    DropHandle();
}

void TPen::DropHandle() {
    if (handle_ != nullptr) {
        DeleteObject(handle_);
        handle_ = nullptr;
    }
}

void TPen::SetColor(TColor color) {
    if (color != color_) {
        color_ = color;
        DropHandle();
        Changed();
    }
}

void TPen::SetWidth(int width) {
    if (width >= 0 && width != width_) {
        width_ = width;
        DropHandle();
        Changed();
    }
}

void TPen::SetStyle(TPenStyle style) {
    if (style != style_) {
        style_ = style;
        DropHandle();
        Changed();
    }
}

void TPen::SetMode(TPenMode mode) {
    if (mode != mode_) {
        mode_ = mode;
        // The mode is no part of the pen object; the canvas applies it when
        // it selects the pen.
        Changed();
    }
}

HPEN TPen::MakeHandle() {
    handle_ = CreatePen(static_cast<int>(style_), width_, ColorToRGB(color_));
    return handle_;
}

void TPen::SetHandle(HPEN handle) {
    LOGPEN lp{};
    if (handle == nullptr || GetObjectA(handle, sizeof(lp), &lp) != sizeof(lp)) {
        return;
    }
    DropHandle();
    handle_ = handle;
    color_ = static_cast<TColor>(lp.lopnColor & 0xFFFFFF);
    width_ = lp.lopnWidth.x;
    style_ = lp.lopnStyle <= PS_INSIDEFRAME ? static_cast<TPenStyle>(lp.lopnStyle) : psSolid;
    Changed();
}

void TPen::Assign(const TPersistent* source) {
    const auto* pen = dynamic_cast<const TPen*>(source);
    if (pen == nullptr) {
        TPersistent::Assign(source);
        return;
    }
    if (pen == this) {
        return;
    }
    color_ = pen->color_;
    width_ = pen->width_;
    style_ = pen->style_;
    mode_ = pen->mode_;
    DropHandle();
    Changed();
}

// ===========================================================================
// Brushes

TBrush::TBrush() = default;

TBrush::~TBrush() {
    DropHandle();
}

void TBrush::DropHandle() {
    if (handle_ != nullptr) {
        DeleteObject(handle_);
        handle_ = nullptr;
    }
}

void TBrush::SetColor(TColor color) {
    // clNone stands for no fill; a real colour fills a clear brush again.
    const TBrushStyle style = color == clNone ? bsClear : (style_ == bsClear ? bsSolid : style_);
    if (color != color_ || style != style_) {
        color_ = color;
        style_ = style;
        DropHandle();
        Changed();
    }
}

void TBrush::SetStyle(TBrushStyle style) {
    if (style != style_) {
        style_ = style;
        DropHandle();
        Changed();
    }
}

void TBrush::SetBitmap(const TBitmap* bitmap) {
    if (bitmap == nullptr || bitmap->GetEmpty()) {
        if (!bitmap_) {
            return;
        }
        bitmap_.reset();
    } else {
        if (bitmap == bitmap_.get()) {
            return;
        }
        auto copy = std::make_unique<TBitmap>();
        copy->Assign(bitmap);
        bitmap_ = std::move(copy);
    }
    DropHandle();
    Changed();
}

HBRUSH TBrush::MakeHandle() {
    if (bitmap_) {
        handle_ = CreatePatternBrush(bitmap_->GetHandle());
        if (handle_ != nullptr) {
            return handle_;
        }
    }
    LOGBRUSH lb{BS_SOLID, ColorToRGB(color_), 0};
    if (style_ == bsClear) {
        lb.lbStyle = BS_NULL;
    } else if (style_ != bsSolid) {
        lb.lbStyle = BS_HATCHED;
        lb.lbHatch = static_cast<ULONG_PTR>(style_ - bsHorizontal);
    }
    handle_ = CreateBrushIndirect(&lb);
    return handle_;
}

void TBrush::SetHandle(HBRUSH handle) {
    LOGBRUSH lb{};
    if (handle == nullptr || GetObjectA(handle, sizeof(lb), &lb) != sizeof(lb)) {
        return;
    }
    DropHandle();
    handle_ = handle;
    bitmap_.reset();
    color_ = static_cast<TColor>(lb.lbColor & 0xFFFFFF);
    if (lb.lbStyle == BS_NULL) {
        style_ = bsClear;
    } else if (lb.lbStyle == BS_HATCHED && lb.lbHatch <= static_cast<ULONG_PTR>(HS_DIAGCROSS)) {
        style_ = static_cast<TBrushStyle>(bsHorizontal + static_cast<int>(lb.lbHatch));
    } else {
        style_ = bsSolid;
    }
    Changed();
}

void TBrush::Assign(const TPersistent* source) {
    const auto* brush = dynamic_cast<const TBrush*>(source);
    if (brush == nullptr) {
        TPersistent::Assign(source);
        return;
    }
    if (brush == this) {
        return;
    }
    color_ = brush->color_;
    style_ = brush->style_;
    if (brush->bitmap_) {
        auto copy = std::make_unique<TBitmap>();
        copy->Assign(brush->bitmap_.get());
        bitmap_ = std::move(copy);
    } else {
        bitmap_.reset();
    }
    DropHandle();
    Changed();
}

// ===========================================================================
// Fonts

TFont::TFont() {
    lf_.lfHeight = -11;
    lf_.lfWeight = FW_NORMAL;
    lf_.lfCharSet = DEFAULT_CHARSET;
    std::strncpy(lf_.lfFaceName, "MS Sans Serif", LF_FACESIZE - 1);
}

TFont::~TFont() {
    if (handle_ != nullptr) {
        DeleteObject(handle_);
    }
}

void TFont::DropHandle() {
    if (handle_ != nullptr) {
        DeleteObject(handle_);
        handle_ = nullptr;
    }
}

void TFont::Modified() {
    DropHandle();
    Changed();
}

void TFont::Changed() {
    stamp_ = NewStamp();
    TGraphicsObject::Changed();
}

uint64_t TFont::NewStamp() {
    // Fonts are made on more than one thread (a worker filling a grid).
    static std::atomic<uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

AnsiString TFont::GetName() const {
    char face[LF_FACESIZE + 1] = {};
    std::memcpy(face, lf_.lfFaceName, LF_FACESIZE);
    return AnsiString(face);
}

void TFont::SetName(const AnsiString& name) {
    // The face name is what it holds up to its first NUL and its size: a
    // name that is empty there is no name, like an empty one, rather than a
    // nameless font that no saved name could give back.
    const std::size_t length = std::min<size_t>(std::strlen(name.c_str()), LF_FACESIZE - 1);
    if (length == 0 || std::string_view(name.c_str(), length) == GetName().view()) {
        return;
    }
    std::memset(lf_.lfFaceName, 0, LF_FACESIZE);
    std::memcpy(lf_.lfFaceName, name.c_str(), length);
    Modified();
}

void TFont::SetHeight(int height) {
    if (height != lf_.lfHeight) {
        lf_.lfHeight = height;
        Modified();
    }
}

int TFont::GetSize() const {
    return -MulDiv(lf_.lfHeight, 72, pixelsPerInch_);
}

void TFont::SetSize(int points) {
    SetHeight(-MulDiv(points, pixelsPerInch_, 72));
}

void TFont::SetColor(TColor color) {
    if (color != color_) {
        color_ = color;
        // The colour is no part of the font object; the canvas applies it as
        // the text colour when it selects the font.
        Changed();
    }
}

TFontStyles TFont::GetStyle() const {
    TFontStyles s;
    if (lf_.lfWeight >= FW_BOLD) {
        s << fsBold;
    }
    if (lf_.lfItalic) {
        s << fsItalic;
    }
    if (lf_.lfUnderline) {
        s << fsUnderline;
    }
    if (lf_.lfStrikeOut) {
        s << fsStrikeOut;
    }
    return s;
}

void TFont::SetStyle(TFontStyles style) {
    if (style == GetStyle()) {
        return;
    }
    // A heavier weight than bold, taken from a font object, survives as long
    // as the style stays bold.
    if (style.Contains(fsBold) && lf_.lfWeight < FW_BOLD) {
        lf_.lfWeight = FW_BOLD;
    } else if (!style.Contains(fsBold) && lf_.lfWeight >= FW_BOLD) {
        lf_.lfWeight = FW_NORMAL;
    }
    lf_.lfItalic = style.Contains(fsItalic) ? 1 : 0;
    lf_.lfUnderline = style.Contains(fsUnderline) ? 1 : 0;
    lf_.lfStrikeOut = style.Contains(fsStrikeOut) ? 1 : 0;
    Modified();
}

TFontPitch TFont::GetPitch() const {
    switch (lf_.lfPitchAndFamily & 3) {
    case VARIABLE_PITCH:
        return fpVariable;
    case FIXED_PITCH:
        return fpFixed;
    default:
        return fpDefault;
    }
}

void TFont::SetPitch(TFontPitch pitch) {
    if (pitch == GetPitch()) {
        return;
    }
    const BYTE bits = pitch == fpVariable ? VARIABLE_PITCH : (pitch == fpFixed ? FIXED_PITCH : 0);
    lf_.lfPitchAndFamily = static_cast<BYTE>((lf_.lfPitchAndFamily & ~3) | bits);
    Modified();
}

void TFont::SetCharset(uint8_t charset) {
    if (charset != lf_.lfCharSet) {
        lf_.lfCharSet = charset;
        Modified();
    }
}

void TFont::SetOrientation(int tenthsOfDegree) {
    if (tenthsOfDegree != lf_.lfEscapement || tenthsOfDegree != lf_.lfOrientation) {
        lf_.lfEscapement = tenthsOfDegree;
        lf_.lfOrientation = tenthsOfDegree;
        Modified();
    }
}

void TFont::SetPixelsPerInch(int pixelsPerInch) {
    if (pixelsPerInch > 0 && pixelsPerInch != pixelsPerInch_) {
        pixelsPerInch_ = pixelsPerInch;
        stamp_ = NewStamp();
    }
}

HFONT TFont::MakeHandle() {
    handle_ = CreateFontIndirectA(&lf_);
    return handle_;
}

void TFont::SetHandle(HFONT handle) {
    LOGFONTA lf{};
    if (handle == nullptr || handle == handle_ ||
        GetObjectA(handle, sizeof(lf), &lf) != sizeof(lf)) {
        return;
    }
    DropHandle();
    lf_ = lf;
    handle_ = handle;
    Changed();
}

void TFont::Assign(const TPersistent* source) {
    const auto* font = dynamic_cast<const TFont*>(source);
    if (font == nullptr) {
        TPersistent::Assign(source);
        return;
    }
    if (font == this) {
        return;
    }
    lf_ = font->lf_;
    color_ = font->color_;
    Modified();
}

// ===========================================================================
// Canvases

namespace {

int Rop2Of(TPenMode mode) {
    static const int rops[] = {R2_BLACK,       R2_WHITE,      R2_NOP,         R2_NOT,
                               R2_COPYPEN,     R2_NOTCOPYPEN, R2_MERGEPENNOT, R2_MASKPENNOT,
                               R2_MERGENOTPEN, R2_MASKNOTPEN, R2_MERGEPEN,    R2_NOTMERGEPEN,
                               R2_MASKPEN,     R2_NOTMASKPEN, R2_XORPEN,      R2_NOTXORPEN};
    return rops[mode];
}

} // namespace

TCanvas::TCanvas()
    : direct_(std::make_unique<gdi::DirectDc>()), pen_(std::make_unique<TPen>()),
      brush_(std::make_unique<TBrush>()), font_(std::make_unique<TFont>()) {}

TCanvas::~TCanvas() {
    SetHandle(nullptr);
}

HDC TCanvas::GetHandle() {
    RequiredState();
    return handle_;
}

void TCanvas::SetHandle(HDC handle) {
    if (handle == handle_) {
        return;
    }
    if (handle_ != nullptr) {
        DeselectHandles();
    }
    handle_ = handle;
    direct_->Attach(handle);
    penApplied_ = Applied();
    brushApplied_ = Applied();
    fontApplied_ = Applied();
    if (handle_ != nullptr) {
        const int ppi = GetDeviceCaps(handle_, LOGPIXELSY);
        if (ppi > 0) {
            font_->SetPixelsPerInch(ppi);
        }
    }
}

void TCanvas::RequiredState() {
    if (handle_ == nullptr) {
        CreateHandle();
        if (handle_ == nullptr) {
            throw EInvalidGraphicOperation("Canvas does not allow drawing");
        }
    }
    HGDIOBJ selectedPen = nullptr;
    HGDIOBJ selectedBrush = nullptr;
    HGDIOBJ selectedFont = nullptr;
    if (const gdi::DcObj* dc = direct_->Get()) {
        selectedPen = dc->st.penH;
        selectedBrush = dc->st.brushH;
        selectedFont = dc->st.fontH;
    } else {
        GetSelectedObjects(handle_, &selectedPen, &selectedBrush, &selectedFont);
    }
    const HPEN pen = pen_->GetHandle();
    if (selectedPen != pen || penApplied_.handle != pen ||
        penApplied_.changes != pen_->GetChangeCount()) {
        SelectObject(handle_, pen);
        SetROP2(handle_, Rop2Of(pen_->GetMode()));
        penApplied_ = {pen, pen_->GetChangeCount()};
    }
    const HBRUSH brush = brush_->GetHandle();
    if (selectedBrush != brush || brushApplied_.handle != brush ||
        brushApplied_.changes != brush_->GetChangeCount()) {
        SelectObject(handle_, brush);
        if (brush_->GetStyle() == bsSolid) {
            SetBkColor(handle_, ColorToRGB(brush_->GetColor()));
            SetBkMode(handle_, OPAQUE);
        } else {
            SetBkColor(handle_, ~ColorToRGB(brush_->GetColor()) & 0xFFFFFF);
            SetBkMode(handle_, TRANSPARENT);
        }
        brushApplied_ = {brush, brush_->GetChangeCount()};
    }
    const HFONT font = font_->GetHandle();
    if (selectedFont != font || fontApplied_.handle != font ||
        fontApplied_.changes != font_->GetChangeCount()) {
        SelectObject(handle_, font);
        SetTextColor(handle_, ColorToRGB(font_->GetColor()));
        fontApplied_ = {font, font_->GetChangeCount()};
    }
}

void TCanvas::DeselectHandles() {
    if (handle_ == nullptr) {
        return;
    }
    // Only this canvas's own objects are put back: another canvas on the same
    // context may have its objects selected.
    if (penApplied_.handle != nullptr && GetCurrentObject(handle_, OBJ_PEN) == penApplied_.handle) {
        SelectObject(handle_, GetStockObject(BLACK_PEN));
    }
    if (brushApplied_.handle != nullptr &&
        GetCurrentObject(handle_, OBJ_BRUSH) == brushApplied_.handle) {
        SelectObject(handle_, GetStockObject(HOLLOW_BRUSH));
    }
    if (fontApplied_.handle != nullptr &&
        GetCurrentObject(handle_, OBJ_FONT) == fontApplied_.handle) {
        SelectObject(handle_, GetStockObject(SYSTEM_FONT));
    }
    penApplied_ = Applied();
    brushApplied_ = Applied();
    fontApplied_ = Applied();
}

void TCanvas::Refresh() {
    DeselectHandles();
}

TPoint TCanvas::GetPenPos() {
    RequiredState();
    if (const gdi::DcObj* dc = direct_->Get()) {
        return dc->st.pos;
    }
    POINT p;
    GetCurrentPositionEx(handle_, &p);
    return p;
}

void TCanvas::SetPenPos(const TPoint& position) {
    MoveTo(position.x, position.y);
}

TColor TCanvas::GetPixel(int x, int y) {
    RequiredState();
    return static_cast<TColor>(::GetPixel(handle_, x, y));
}

void TCanvas::SetPixel(int x, int y, TColor color) {
    RequiredState();
    ::SetPixel(handle_, x, y, ColorToRGB(color));
    Changed();
}

TRect TCanvas::GetClipRect() {
    RequiredState();
    RECT r;
    GetClipBox(handle_, &r);
    return r;
}

void TCanvas::MoveTo(int x, int y) {
    RequiredState();
    gdi::DcObj* dc = direct_->Get();
    // A recording context keeps the move as a record.
    if (dc != nullptr && !dc->rec) {
        dc->st.pos = POINT(x, y);
    } else {
        MoveToEx(handle_, x, y, nullptr);
    }
}

void TCanvas::LineTo(int x, int y) {
    RequiredState();
    if (gdi::DcObj* dc = direct_->Get()) {
        gdi::LineToOn(*dc, x, y);
    } else {
        ::LineTo(handle_, x, y);
    }
    Changed();
}

void TCanvas::Rectangle(int left, int top, int right, int bottom) {
    RequiredState();
    ::Rectangle(handle_, left, top, right, bottom);
    Changed();
}

void TCanvas::Ellipse(int left, int top, int right, int bottom) {
    RequiredState();
    ::Ellipse(handle_, left, top, right, bottom);
    Changed();
}

void TCanvas::Polygon(const TPoint* points, int count) {
    RequiredState();
    ::Polygon(handle_, points, count);
    Changed();
}

void TCanvas::Polyline(const TPoint* points, int count) {
    RequiredState();
    ::Polyline(handle_, points, count);
    Changed();
}

void TCanvas::FillRect(const TRect& rect) {
    RequiredState();
    ::FillRect(handle_, &rect, brush_->GetHandle());
    Changed();
}

void TCanvas::FrameRect(const TRect& rect) {
    RequiredState();
    ::FrameRect(handle_, &rect, brush_->GetHandle());
    Changed();
}

void TCanvas::DrawFocusRect(const TRect& rect) {
    RequiredState();
    ::DrawFocusRect(handle_, &rect);
    Changed();
}

void TCanvas::TextOut(int x, int y, const AnsiString& text) {
    RequiredState();
    ExtTextOutA(handle_, x, y, 0, nullptr, text.data(), static_cast<UINT>(text.size()), nullptr);
    MoveToEx(handle_, x + TextWidth(text), y, nullptr);
    Changed();
}

void TCanvas::TextRect(const TRect& rect, int x, int y, const AnsiString& text) {
    RequiredState();
    const UINT options = ETO_CLIPPED | (brush_->GetStyle() != bsClear ? ETO_OPAQUE : 0);
    ExtTextOutA(handle_, x, y, options, &rect, text.data(), static_cast<UINT>(text.size()),
                nullptr);
    Changed();
}

TSize TCanvas::TextExtent(const AnsiString& text) {
    RequiredState();
    SIZE size;
    if (!GetTextExtentPoint32A(handle_, text.data(), text.Length(), &size)) {
        return TSize();
    }
    return size;
}

void TCanvas::Draw(int x, int y, TGraphic* graphic) {
    if (graphic == nullptr || graphic->GetEmpty()) {
        return;
    }
    graphic->Draw(this, TRect(x, y, x + graphic->GetWidth(), y + graphic->GetHeight()));
    Changed();
}

void TCanvas::StretchDraw(const TRect& rect, TGraphic* graphic) {
    if (graphic == nullptr || graphic->GetEmpty()) {
        return;
    }
    graphic->Draw(this, rect);
    Changed();
}

void TCanvas::CopyRect(const TRect& dest, TCanvas* canvas, const TRect& source) {
    if (canvas == nullptr) {
        return;
    }
    RequiredState();
    const HDC from = canvas->GetHandle();
    StretchBlt(handle_, dest.Left, dest.Top, dest.Width(), dest.Height(), from, source.Left,
               source.Top, source.Width(), source.Height(), static_cast<DWORD>(copyMode_));
    Changed();
}

// ===========================================================================
// Pictures

void TGraphic::SetTransparent(bool transparent) {
    if (transparent != transparent_) {
        transparent_ = transparent;
        Changed();
    }
}

void TGraphic::SaveToFile(const AnsiString& fileName) {
    TFileStream stream(fileName, fmCreate);
    SaveToStream(&stream);
}

void TGraphic::LoadFromFile(const AnsiString& fileName) {
    TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(&stream);
}

// The bitmap's own canvas: a memory context holding the bitmap.
class TBitmap::TBitmapCanvas : public TCanvas {
public:
    explicit TBitmapCanvas(TBitmap* owner) : owner_(owner) {}
    ~TBitmapCanvas() override {
        SetHandle(nullptr);
        if (dc_ != nullptr) {
            DeleteDC(dc_);
        }
    }
    HDC GetHandleRaw() { return dc_; }

protected:
    void CreateHandle() override {
        if (dc_ == nullptr) {
            dc_ = CreateCompatibleDC(nullptr);
            if (dc_ == nullptr) {
                return;
            }
            SelectObject(dc_, owner_->bitmap_);
        }
        SetHandle(dc_);
    }

private:
    TBitmap* owner_;
    HDC dc_ = nullptr;
};

namespace {

UINT BitsOf(TPixelFormat format) {
    switch (format) {
    case pf1bit:
        return 1;
    case pf4bit:
        return 4;
    case pf8bit:
        return 8;
    case pf15bit:
        return 15;
    case pf16bit:
        return 16;
    case pf24bit:
        return 24;
    default:
        return 32;
    }
}

TPixelFormat FormatOf(int bits) {
    switch (bits) {
    case 1:
        return pf1bit;
    case 4:
        return pf4bit;
    case 8:
        return pf8bit;
    case 15:
        return pf15bit;
    case 16:
        return pf16bit;
    case 24:
        return pf24bit;
    default:
        return pf32bit;
    }
}

} // namespace

TBitmap::TBitmap() {
    bitmap_ = CreateBitmap(0, 0, 1, BitsOf(format_), nullptr);
    canvas_ = std::make_unique<TBitmapCanvas>(this);
    canvas_->OnChange = [this](TPersistent*) { Changed(); };
}

TBitmap::~TBitmap() {
    canvas_.reset();
    if (bitmap_ != nullptr) {
        DeleteObject(bitmap_);
    }
}

TCanvas* TBitmap::GetCanvas() {
    return canvas_.get();
}

void TBitmap::Replace(HBITMAP bitmap, int width, int height, TPixelFormat format) {
    if (bitmap == nullptr) {
        throw EInvalidGraphicOperation("Out of system resources");
    }
    const HDC dc = canvas_->GetHandleRaw();
    if (dc != nullptr) {
        SelectObject(dc, bitmap);
    }
    if (bitmap_ != nullptr) {
        DeleteObject(bitmap_);
    }
    bitmap_ = bitmap;
    width_ = width;
    height_ = height;
    format_ = format;
    Changed();
}

void TBitmap::SetSize(int width, int height) {
    width = std::max(0, width);
    height = std::max(0, height);
    if (width == width_ && height == height_) {
        return;
    }
    Replace(CopyBitmapAs(bitmap_, width, height, BitsOf(format_)), width, height, format_);
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
    if (format == format_ || format == pfCustom) {
        return;
    }
    if (BitsOf(format) == BitsOf(format_)) {
        format_ = format;
        Changed();
        return;
    }
    Replace(CopyBitmapAs(bitmap_, width_, height_, BitsOf(format)), width_, height_, format);
}

void TBitmap::SetMonochrome(bool monochrome) {
    if (monochrome) {
        SetPixelFormat(pf1bit);
    } else if (format_ == pf1bit) {
        SetPixelFormat(pfDevice);
    }
}

void TBitmap::Assign(const TPersistent* source) {
    const auto* other = dynamic_cast<const TBitmap*>(source);
    if (other == nullptr) {
        TGraphic::Assign(source);
        return;
    }
    if (other == this) {
        return;
    }
    SetTransparent(other->GetTransparent());
    transparentMode_ = other->transparentMode_;
    transparentColor_ = other->transparentColor_;
    Replace(CopyBitmapAs(other->bitmap_, other->width_, other->height_, BitsOf(other->format_)),
            other->width_, other->height_, other->format_);
}

void TBitmap::Draw(TCanvas* canvas, const TRect& rect) {
    if (canvas == nullptr || GetEmpty()) {
        return;
    }
    const HDC source = canvas_->GetHandle();
    const HDC dest = canvas->GetHandle();
    COLORREF text = 0;
    COLORREF back = 0;
    if (GetMonochrome()) {
        // A monochrome bitmap keeps its black and white on a colour canvas.
        text = SetTextColor(dest, 0x000000);
        back = SetBkColor(dest, 0xFFFFFF);
    }
    if (GetTransparent()) {
        TransparentBlt(dest, rect.Left, rect.Top, rect.Width(), rect.Height(), source, 0, 0, width_,
                       height_, ColorToRGB(GetTransparentColor()) & 0xFFFFFF);
    } else {
        StretchBlt(dest, rect.Left, rect.Top, rect.Width(), rect.Height(), source, 0, 0, width_,
                   height_, static_cast<DWORD>(canvas->GetCopyMode()));
    }
    if (GetMonochrome()) {
        SetTextColor(dest, text);
        SetBkColor(dest, back);
    }
}

void* TBitmap::GetScanLine(int row) {
    BYTE* line = GetBitmapRow(bitmap_, row);
    if (line == nullptr) {
        throw EInvalidGraphicOperation("Scan line index out of range");
    }
    return line;
}

TColor TBitmap::GetTransparentColor() {
    if (transparentMode_ == tmFixed) {
        return transparentColor_;
    }
    if (GetEmpty()) {
        return clDefault;
    }
    return canvas_->GetPixel(0, height_ - 1);
}

void TBitmap::SetTransparentColor(TColor color) {
    transparentColor_ = color;
    transparentMode_ = color == clDefault ? tmAuto : tmFixed;
    Changed();
}

void TBitmap::SetTransparentMode(TTransparentMode mode) {
    if (mode == transparentMode_) {
        return;
    }
    // Fixing the mode keeps the colour a draw would use now.
    if (mode == tmFixed && transparentColor_ == clDefault) {
        transparentColor_ = GetTransparentColor();
    }
    transparentMode_ = mode;
    Changed();
}

void TBitmap::Encode(const char* format, TStream* stream) {
    if (GetEmpty()) {
        throw EInvalidGraphicOperation("Cannot save an empty bitmap");
    }
    std::string bytes;
    if (!EncodeBitmap(bitmap_, format, bytes) || bytes.size() > 0x7FFFFFFF) {
        throw EInvalidGraphicOperation("Cannot encode the bitmap");
    }
    stream->WriteBuffer(bytes.data(), static_cast<int>(bytes.size()));
}

void TBitmap::SaveToStream(TStream* stream) {
    Encode("BMP", stream);
}

void TBitmap::SavePNG(const AnsiString& fileName) {
    // Encoded before the file is made, so that a failure leaves no file.
    if (GetEmpty()) {
        throw EInvalidGraphicOperation("Cannot save an empty bitmap");
    }
    TMemoryStream memory;
    Encode("PNG", &memory);
    TFileStream file(fileName, fmCreate);
    file.WriteBuffer(memory.Memory(), static_cast<int>(memory.GetSize()));
}

namespace {

uint32_t LittleEndian32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint32_t BigEndian32(const unsigned char* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

// The size a BMP or PNG header gives, checked before the decoder makes any
// pixel; other bytes are left to the decoder.
void CheckBitmapHeaderSize(const std::vector<unsigned char>& bytes) {
    static const unsigned char png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    const unsigned char* d = bytes.data();
    if (bytes.size() >= 26 && d[0] == 'B' && d[1] == 'M') {
        const uint32_t header = LittleEndian32(d + 14);
        int64_t width = 0;
        int64_t height = 0;
        int64_t bitsPerPixel = 0;
        uint32_t compression = 0;
        if (header == 12) {
            width = d[18] | (d[19] << 8);
            height = d[20] | (d[21] << 8);
            bitsPerPixel = d[24] | (d[25] << 8);
        } else {
            width = static_cast<int32_t>(LittleEndian32(d + 18));
            height = static_cast<int32_t>(LittleEndian32(d + 22));
            if (bytes.size() >= 34) {
                bitsPerPixel = d[28] | (d[29] << 8);
                compression = LittleEndian32(d + 30);
            }
        }
        CheckPictureSize(width, height);
        // Rows stored as they are must all be in the file: a few bytes
        // claiming millions of rows would otherwise make every missing row
        // at the cost of a real one.
        constexpr uint32_t kRgb = 0;
        constexpr uint32_t kBitFields = 3;
        if ((compression == kRgb || compression == kBitFields) && bitsPerPixel > 0 &&
            bitsPerPixel <= 32) {
            const int64_t stride = (std::abs(width) * bitsPerPixel + 31) / 32 * 4;
            const int64_t offset = LittleEndian32(d + 10);
            if (offset + stride * std::abs(height) > static_cast<int64_t>(bytes.size())) {
                throw EInvalidGraphic("Bitmap image is not valid");
            }
        }
        // A run of RLE8 or RLE4 gives at most 255 pixels for its two bytes;
        // a picture far larger than its runs can give is made mostly of
        // pixels the file never names, and is refused the same way.
        constexpr uint32_t kRle8 = 1;
        constexpr uint32_t kRle4 = 2;
        constexpr int64_t kPixelsPerRunByte = 128;
        constexpr int64_t kRleFloorPixels = int64_t{1} << 20;
        if (compression == kRle8 || compression == kRle4) {
            const int64_t offset = LittleEndian32(d + 10);
            const int64_t runBytes = static_cast<int64_t>(bytes.size()) - offset;
            const int64_t pixels = std::abs(width) * std::abs(height);
            if (pixels > std::max(runBytes * kPixelsPerRunByte, kRleFloorPixels)) {
                throw EInvalidGraphic("Bitmap image is not valid");
            }
        }
    } else if (bytes.size() >= 24 && std::memcmp(d, png, 8) == 0 &&
               std::memcmp(d + 12, "IHDR", 4) == 0) {
        CheckPictureSize(BigEndian32(d + 16), BigEndian32(d + 20));
    }
}

} // namespace

void TBitmap::LoadFromStream(TStream* stream) {
    const int64_t left = stream->GetSize() - stream->GetPosition();
    if (left <= 0 || left > 0x7FFFFFFF) {
        throw EInvalidGraphic("Bitmap image is not valid");
    }
    std::vector<unsigned char> bytes(static_cast<size_t>(left));
    stream->ReadBuffer(bytes.data(), static_cast<int>(left));
    CheckBitmapHeaderSize(bytes);
    const HBITMAP decoded = DecodeBitmap(bytes.data(), bytes.size());
    BITMAP bm{};
    if (decoded == nullptr || GetObjectA(decoded, sizeof(bm), &bm) != sizeof(bm)) {
        if (decoded != nullptr) {
            DeleteObject(decoded);
        }
        throw EInvalidGraphic("Bitmap image is not valid");
    }
    Replace(decoded, bm.bmWidth, bm.bmHeight, FormatOf(bm.bmBitsPixel));
}

// ===========================================================================
// Pictures of any kind

namespace {

struct FileFormat {
    AnsiString extension; // lower case, without the dot
    AnsiString description;
    TPicture::TGraphicFactory factory;
};

std::mutex& FormatsMutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<FileFormat>& Formats() {
    static std::vector<FileFormat> formats = [] {
        std::vector<FileFormat> list;
        const TPicture::TGraphicFactory bitmap = [] { return std::make_unique<TBitmap>(); };
        list.push_back({"bmp", "Bitmaps", bitmap});
        // The bitmap reader takes PNG too; PNG is what the layer writes.
        list.push_back({"png", "Portable network graphics", bitmap});
        list.push_back({"ico", "Icons", [] { return std::make_unique<TIcon>(); }});
        const TPicture::TGraphicFactory jpeg = [] { return std::make_unique<TJPEGImage>(); };
        list.push_back({"jpg", "JPEG images", jpeg});
        list.push_back({"jpeg", "JPEG images", jpeg});
        const TPicture::TGraphicFactory metafile = [] { return std::make_unique<TMetafile>(); };
        list.push_back({"emf", "Enhanced metafiles", metafile});
        list.push_back({"wmf", "Metafiles", metafile});
        return list;
    }();
    return formats;
}

AnsiString ExtensionKey(AnsiString extension) {
    if (!extension.IsEmpty() && extension[1] == '.') {
        extension = extension.SubString(2, extension.Length() - 1);
    }
    return extension.LowerCase();
}

} // namespace

void TPicture::RegisterFileFormat(const AnsiString& extension, const AnsiString& description,
                                  TGraphicFactory factory) {
    if (!factory) {
        return;
    }
    const AnsiString key = ExtensionKey(extension);
    std::lock_guard<std::mutex> lock(FormatsMutex());
    auto& formats = Formats();
    for (auto& f : formats) {
        if (f.extension == key) {
            f = {key, description, std::move(factory)};
            return;
        }
    }
    formats.push_back({key, description, std::move(factory)});
}

TPicture::TPicture() = default;

TPicture::~TPicture() {
    // No change event while going away.
    OnChange = nullptr;
    if (graphic_) {
        graphic_->OnChange = nullptr;
    }
}

void TPicture::Changed() {
    if (OnChange) {
        OnChange(this);
    }
}

void TPicture::Take(std::unique_ptr<TGraphic> graphic) {
    if (graphic) {
        graphic->OnChange = [this](TPersistent*) { Changed(); };
    }
    if (graphic_) {
        graphic_->OnChange = nullptr;
    }
    graphic_ = std::move(graphic);
    Changed();
}

void TPicture::SetGraphic(const TGraphic* graphic) {
    if (graphic == graphic_.get() && graphic != nullptr) {
        return;
    }
    if (graphic == nullptr) {
        Take(nullptr);
        return;
    }
    std::unique_ptr<TGraphic> copy = graphic->NewEmpty();
    if (!copy) {
        throw EInvalidGraphicOperation("Cannot copy this kind of picture");
    }
    copy->Assign(graphic);
    copy->SetTransparent(graphic->GetTransparent());
    Take(std::move(copy));
}

TBitmap* TPicture::GetBitmap() {
    if (auto* bitmap = dynamic_cast<TBitmap*>(graphic_.get())) {
        return bitmap;
    }
    auto bitmap = std::make_unique<TBitmap>();
    TBitmap* result = bitmap.get();
    Take(std::move(bitmap));
    return result;
}

void TPicture::LoadFromFile(const AnsiString& fileName) {
    const AnsiString ext = ExtensionKey(ExtractFileExt(fileName));
    TGraphicFactory factory;
    {
        std::lock_guard<std::mutex> lock(FormatsMutex());
        for (const auto& f : Formats()) {
            if (f.extension == ext) {
                factory = f.factory;
            }
        }
    }
    if (!factory) {
        throw EInvalidGraphic("Unknown picture file extension (." + ext + ")");
    }
    std::unique_ptr<TGraphic> loaded = factory();
    loaded->LoadFromFile(fileName);
    Take(std::move(loaded));
}

void TPicture::LoadFromStream(TStream* stream, std::unique_ptr<TGraphic> graphic) {
    if (!graphic) {
        throw EInvalidGraphicOperation("No picture to load into");
    }
    graphic->LoadFromStream(stream);
    Take(std::move(graphic));
}

void TPicture::SaveToFile(const AnsiString& fileName) {
    if (!graphic_) {
        throw EInvalidGraphicOperation("Cannot save an empty picture");
    }
    graphic_->SaveToFile(fileName);
}

void TPicture::Assign(const TPersistent* source) {
    if (source == nullptr) {
        SetGraphic(nullptr);
    } else if (const auto* picture = dynamic_cast<const TPicture*>(source)) {
        if (picture != this) {
            SetGraphic(picture->GetGraphic());
        }
    } else if (const auto* graphic = dynamic_cast<const TGraphic*>(source)) {
        SetGraphic(graphic);
    } else {
        TPersistent::Assign(source);
    }
}

bool LoadResourceBitmap(const AnsiString& name, TBitmap* bitmap) {
    std::string png;
    if (bitmap == nullptr || !LoadResourceBitmapPng(name, png)) {
        return false;
    }
    TMemoryStream stream;
    stream.Write(png.data(), static_cast<int>(png.size()));
    stream.SetPosition(0);
    bitmap->LoadFromStream(&stream);
    return true;
}

// ---------------------------------------------------------------------------
// Streaming of fonts and pictures as object properties

namespace {

uint8_t StyleBits(TFontStyles style) {
    uint8_t bits = 0;
    for (const TFontStyle s : {fsBold, fsItalic, fsUnderline, fsStrikeOut}) {
        if (style.Contains(s)) {
            bits = static_cast<uint8_t>(bits | (1u << s));
        }
    }
    return bits;
}

TFontStyles StyleOfBits(int32_t bits) {
    TFontStyles style;
    for (const TFontStyle s : {fsBold, fsItalic, fsUnderline, fsStrikeOut}) {
        if ((bits >> s) & 1) {
            style << s;
        }
    }
    return style;
}

const char kPictureBitmap[] = "TBitmap";

} // namespace

void TFont::DefineProperties(TFiler* filer) {
    TGraphicsObject::DefineProperties(filer);
    filer->DefineProperty(
        "Charset", [this](TReader* r) { SetCharset(static_cast<uint8_t>(r->ReadInteger())); },
        [this](TWriter* w) { w->WriteInteger(GetCharset()); }, GetCharset() != DEFAULT_CHARSET);
    filer->DefineProperty(
        "Color", [this](TReader* r) { SetColor(static_cast<TColor>(r->ReadInteger())); },
        [this](TWriter* w) { w->WriteInteger(static_cast<int32_t>(GetColor())); }, true);
    filer->DefineProperty(
        "Height", [this](TReader* r) { SetHeight(r->ReadInteger()); },
        [this](TWriter* w) { w->WriteInteger(GetHeight()); }, true);
    filer->DefineProperty(
        "Name", [this](TReader* r) { SetName(r->ReadString()); },
        [this](TWriter* w) { w->WriteString(GetName()); }, true);
    filer->DefineProperty(
        "Orientation", [this](TReader* r) { SetOrientation(r->ReadInteger()); },
        [this](TWriter* w) { w->WriteInteger(GetOrientation()); }, GetOrientation() != 0);
    filer->DefineProperty(
        "Pitch",
        [this](TReader* r) {
            const int32_t pitch = r->ReadInteger();
            if (pitch < fpDefault || pitch > fpFixed) {
                throw EReadError("Invalid property value");
            }
            SetPitch(static_cast<TFontPitch>(pitch));
        },
        [this](TWriter* w) { w->WriteInteger(GetPitch()); }, GetPitch() != fpDefault);
    filer->DefineProperty(
        "Style", [this](TReader* r) { SetStyle(StyleOfBits(r->ReadInteger())); },
        [this](TWriter* w) { w->WriteInteger(StyleBits(GetStyle())); }, !GetStyle().Empty());
}

void TPicture::DefineProperties(TFiler* filer) {
    TPersistent::DefineProperties(filer);
    auto* bitmap = dynamic_cast<TBitmap*>(graphic_.get());
    filer->DefineProperty(
        "Data",
        [this](TReader* r) {
            const AnsiString data = r->ReadString();
            const std::string& bytes = data.std_str();
            const std::size_t nameLength = bytes.empty() ? 0 : static_cast<uint8_t>(bytes[0]);
            if (bytes.size() < 1 + nameLength ||
                bytes.compare(1, nameLength, kPictureBitmap) != 0 ||
                nameLength != sizeof(kPictureBitmap) - 1) {
                throw EReadError("Invalid property value");
            }
            TMemoryStream stream;
            stream.WriteBuffer(bytes.data() + 1 + nameLength,
                               static_cast<int>(bytes.size() - 1 - nameLength));
            stream.SetPosition(0);
            auto read = std::make_unique<TBitmap>();
            try {
                read->LoadFromStream(&stream);
            } catch (const EReadError&) {
                throw;
            } catch (...) {
                // Bytes that are no bitmap are a bad value of the property.
                throw EReadError("Invalid property value");
            }
            Take(std::move(read));
        },
        [bitmap](TWriter* w) {
            TMemoryStream stream;
            bitmap->SaveToStream(&stream);
            std::string bytes(1, static_cast<char>(sizeof(kPictureBitmap) - 1));
            bytes += kPictureBitmap;
            bytes.append(reinterpret_cast<const char*>(stream.Memory()),
                         static_cast<std::size_t>(stream.GetSize()));
            w->WriteString(AnsiString(bytes));
        },
        bitmap != nullptr && !bitmap->GetEmpty());
}
