// The drawing tools: pens, brushes and fonts, with the fonts' streaming as
// object properties. The canvas is in GraphicsCanvas.cpp, bitmaps and
// pictures in GraphicsPictures.cpp.

#include "Graphics_p.h"

#include "platform/rtl/Filer.h"
#include "platform/rtl/MemoryCeiling.h"

#include <cstdint>
#include <string>

// Guards picture sizes, then implements pens, brushes and fonts as plain values beside one GDI
// handle that each object owns. A setter that really changes something stores the value, deletes
// the now outdated handle through DropHandle and calls Changed; MakeHandle builds a new object
// from the current values. SetHandle goes the other way: it adopts a ready GDI object and reads
// the values back from it. Assign copies values and never the handle, since two owners would
// delete it twice. Fonts also carry a stamp renewed on changes, and stream themselves through the
// same setters.
void CheckPictureSize(int64_t width, int64_t height) {
    // The sign of a side is dropped, as bitmap headers use a negative height for rows stored top
    // down.
    width = width < 0 ? -width : width;
    height = height < 0 ? -height : height;
    // Each side of a file header fits in 32 bits; the product saturates
    // rather than wrap.
    const int64_t need =
        width != 0 && height > INT64_MAX / 4 / width ? INT64_MAX : width * height * 4;
    // Four bytes are counted per pixel, so 10000 x 10000 needs 400,000,000 bytes. The memory limit
    // is tested before the side limit and so names the cause when both are exceeded. A zero side
    // needs no memory, but the other side must still keep to MaxPictureSide.
    const int64_t ceiling = LoadMemoryCeiling();
    AnsiString cause;
    if (need > ceiling) {
        const TNeedTexts texts = MemoryNeedTexts(need, ceiling);
        cause = AnsiString("it would take ") + AnsiString(texts.need) +
                " of memory, more than the " + AnsiString(texts.ceiling) + " a picture may take";
    } else if (width > MaxPictureSide || height > MaxPictureSide) {
        cause = AnsiString::Format("a side may have at most %lld pixels",
                                   static_cast<long long>(MaxPictureSide));
    } else {
        return;
    }
    throw EInvalidGraphic(AnsiString::Format("Picture too large (%lld x %lld pixels): ",
                                             static_cast<long long>(width),
                                             static_cast<long long>(height)) +
                          cause);
}

// A negative TColor names a system colour, with its GetSysColor index in the low byte; other
// values are already a COLORREF. The lookup happens when a handle is made, so the objects keep the
// symbolic colour.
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

// A negative width is ignored and the old one stays; zero is accepted.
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

// Overwrites handle_ without deleting it, so the old handle must have gone through DropHandle
// first. The cast needs TPenStyle to keep the numbering of the PS_ constants.
HPEN TPen::MakeHandle() {
    handle_ = CreatePen(static_cast<int>(style_), width_, ColorToRGB(color_));
    return handle_;
}

// Takes ownership: a later DropHandle or the destructor deletes the handle. A null handle, or one
// that does not yield a full LOGPEN, is refused before anything changes, so the pen keeps its old
// state.
void TPen::SetHandle(HPEN handle) {
    LOGPEN lp{};
    if (handle == nullptr || GetObjectA(handle, sizeof(lp), &lp) != sizeof(lp)) {
        return;
    }
    DropHandle();
    handle_ = handle;
    // Masking to 24 bits keeps the value from being negative, which ColorToRGB would take for a
    // system colour.
    color_ = static_cast<TColor>(lp.lopnColor & 0xFFFFFF);
    width_ = lp.lopnWidth.x;
    style_ = lp.lopnStyle <= PS_INSIDEFRAME ? static_cast<TPenStyle>(lp.lopnStyle) : psSolid;
    Changed();
}

// A source that is null or no pen fails the cast and goes to the base class.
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
    // The style is compared too: a red brush set to bsClear and then given red again has the same
    // colour, but must become solid.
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

// The brush keeps its own copy, so later changes to the caller's bitmap do not reach it. Null or
// an empty bitmap removes the pattern, and colour and style count again.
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
        // The copy is completed before it replaces the old pattern; if Assign throws, the brush is
        // unchanged.
        auto copy = std::make_unique<TBitmap>();
        copy->Assign(bitmap);
        bitmap_ = std::move(copy);
    }
    DropHandle();
    Changed();
}

// A bitmap takes precedence over colour and style; if no pattern brush can be made from it, these
// two serve as the fallback.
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
        // Relies on the hatch styles following bsHorizontal in the order of the HS_ constants:
        // bsHorizontal itself gives 0, which is HS_HORIZONTAL. SetHandle uses the reverse sum.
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
    // The old pattern has to go, or the next MakeHandle would prefer it to the values read from
    // the adopted brush.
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
    // A negative height measures the characters without internal leading; 11 pixels are 8 points
    // at 96 pixels per inch.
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

// For changes to lf_, which make the font object outdated. Changes that leave the object valid,
// such as the colour, call Changed alone.
void TFont::Modified() {
    DropHandle();
    Changed();
}

void TFont::Changed() {
    stamp_ = NewStamp();
    TGraphicsObject::Changed();
}

// One counter serves every font, so two fonts do not get the same stamp. The first is 1. Relaxed
// order is enough because only uniqueness matters, not the order of other memory writes.
uint64_t TFont::NewStamp() {
    // Fonts are made on more than one thread (a worker filling a grid).
    static std::atomic<uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

AnsiString TFont::GetName() const {
    // One byte longer than the face field, so the text ends in a NUL even if the field is filled
    // completely.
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
    // Clearing first supplies the NUL that memcpy does not copy; otherwise "Arial" over "MS Sans
    // Serif" would read "Arialns Serif".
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

// Size is derived from the height and not stored. At 96 pixels per inch, SetSize(8) gives 10.67,
// rounded to a height of -11, and GetSize turns that back into 8.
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

// Weight has more steps than bold or not. Adding italic to a font of weight 900 leaves 900, while
// taking bold away gives FW_NORMAL.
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
    // Only the two low bits hold the pitch; the family above them is kept, so 0x31 set to
    // fpVariable becomes 0x32.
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
    // Both fields are compared because an adopted font object may have them different; setting
    // either value then makes them equal.
    if (tenthsOfDegree != lf_.lfEscapement || tenthsOfDegree != lf_.lfOrientation) {
        lf_.lfEscapement = tenthsOfDegree;
        lf_.lfOrientation = tenthsOfDegree;
        Modified();
    }
}

// Nothing in lf_ changes, so the handle stays valid and only the stamp moves. The height in pixels
// stays as well, so GetSize gives another answer: -16 is 12 points at 96 but 6 at 192.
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
    // The handle already held is turned away here, since DropHandle would delete it just before it
    // is stored again.
    if (handle == nullptr || handle == handle_ ||
        GetObjectA(handle, sizeof(lf), &lf) != sizeof(lf)) {
        return;
    }
    DropHandle();
    lf_ = lf;
    handle_ = handle;
    // Not Modified, which would delete the handle just adopted.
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
    // The height is taken over in pixels; this font keeps its own pixels per inch.
    lf_ = font->lf_;
    color_ = font->color_;
    Modified();
}

// ---------------------------------------------------------------------------
// Streaming of fonts as object properties

namespace {

// Each style sets the bit numbered by its enum value, so the order of TFontStyle is part of the
// stream format. StyleOfBits reverses this and ignores other bits.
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

} // namespace

// The last argument of each property decides whether it is written: Charset, Orientation, Pitch
// and Style are left out at their defaults. Reading goes through the setters, so the handle and
// stamp follow each changed value.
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
            // Checked before the cast, as SetPitch would quietly treat an unknown number as the
            // default pitch.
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
