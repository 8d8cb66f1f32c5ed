// The canvas: the class library's drawing surface over a device context.

#include "Graphics_p.h"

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
