// Panels, bevels, paint boxes and timers.

#include "ExtCtrls.h"

void Frame3D(TCanvas* canvas, TRect& rect, TColor topColor, TColor bottomColor, int width) {
    rect.Bottom -= 1;
    rect.Right -= 1;
    TPen* pen = canvas->GetPen();
    pen->SetWidth(1);
    while (width > 0) {
        --width;
        pen->SetColor(topColor);
        const TPoint top[3] = {TPoint(rect.Left, rect.Bottom), TPoint(rect.Left, rect.Top),
                               TPoint(rect.Right, rect.Top)};
        canvas->Polyline(top, 3);
        pen->SetColor(bottomColor);
        const TPoint bottom[3] = {TPoint(rect.Left - 1, rect.Bottom),
                                  TPoint(rect.Right, rect.Bottom), TPoint(rect.Right, rect.Top)};
        canvas->Polyline(bottom, 3);
        rect = TRect(rect.Left + 1, rect.Top + 1, rect.Right - 1, rect.Bottom - 1);
    }
    rect.Bottom += 1;
    rect.Right += 1;
}

// ---------------------------------------------------------------------------
// TCustomPanel

TCustomPanel::TCustomPanel(TComponent* owner) : TCustomControl(owner) {
    ControlStyle = TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption,
                                 csOpaque,          csDoubleClicks, csReplicatable};
    width_ = 185;
    height_ = 41;
    SetColor(clBtnFace);
}

void TCustomPanel::CreateParams(TCreateParams& params) {
    TCustomControl::CreateParams(params);
    if (borderStyle_ == bsSingle) {
        params.Style |= WS_BORDER;
    }
    params.WindowClass.style &= ~(CS_HREDRAW | CS_VREDRAW);
    params.WinClassName = "TPanel";
}

void TCustomPanel::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case CM_TEXTCHANGED:
    case CM_BORDERCHANGED:
        Invalidate();
        Realign();
        return;
    case WM_SIZE:
        TCustomControl::Dispatch(m);
        // Bevels and the centred caption move with the size.
        if (fullRepaint_) {
            Invalidate();
        }
        return;
    default:
        TCustomControl::Dispatch(m);
        return;
    }
}

void TCustomPanel::SetBevelInner(TPanelBevel value) {
    if (value != bevelInner_) {
        bevelInner_ = value;
        Realign();
        Invalidate();
    }
}

void TCustomPanel::SetBevelOuter(TPanelBevel value) {
    if (value != bevelOuter_) {
        bevelOuter_ = value;
        Realign();
        Invalidate();
    }
}

void TCustomPanel::SetBevelWidth(int value) {
    if (value != bevelWidth_) {
        bevelWidth_ = value;
        Realign();
        Invalidate();
    }
}

void TCustomPanel::SetBorderStyle(TBorderStyle value) {
    if (value != borderStyle_) {
        borderStyle_ = value;
        RecreateWnd();
    }
}

void TCustomPanel::SetAlignment(TAlignment value) {
    if (value != alignment_) {
        alignment_ = value;
        Invalidate();
    }
}

void TCustomPanel::AdjustClientRect(TRect& rect) {
    TCustomControl::AdjustClientRect(rect);
    int bevel = borderWidth_;
    if (bevelOuter_ != bvNone) {
        bevel += bevelWidth_;
    }
    if (bevelInner_ != bvNone) {
        bevel += bevelWidth_;
    }
    rect = TRect(rect.Left + bevel, rect.Top + bevel, rect.Right - bevel, rect.Bottom - bevel);
}

void TCustomPanel::Paint() {
    TCanvas* canvas = GetCanvas();
    TRect r = GetClientRect();
    const auto frame = [&](TPanelBevel bevel) {
        const TColor top = bevel == bvLowered ? clBtnShadow : clBtnHighlight;
        const TColor bottom = bevel == bvLowered ? clBtnHighlight : clBtnShadow;
        Frame3D(canvas, r, top, bottom, bevelWidth_);
    };
    if (bevelOuter_ != bvNone) {
        frame(bevelOuter_);
    }
    Frame3D(canvas, r, color_, color_, borderWidth_);
    if (bevelInner_ != bvNone) {
        frame(bevelInner_);
    }
    canvas->GetBrush()->SetColor(color_);
    canvas->FillRect(r);
    const AnsiString caption = GetText();
    if (caption.IsEmpty()) {
        return;
    }
    canvas->GetBrush()->SetStyle(bsClear);
    canvas->SetFont(font_.get());
    const TSize extent = canvas->TextExtent(caption);
    int x = r.Left;
    if (alignment_ == taCenter) {
        x = (r.Left + r.Right - extent.cx) / 2;
    } else if (alignment_ == taRightJustify) {
        x = r.Right - extent.cx;
    }
    const int y = (r.Top + r.Bottom - extent.cy) / 2;
    canvas->TextRect(r, x, y, caption);
}

// ---------------------------------------------------------------------------
// TBevel

TBevel::TBevel(TComponent* owner) : TGraphicControl(owner) {
    ControlStyle << csReplicatable;
    width_ = 50;
    height_ = 50;
}

void TBevel::SetShape(TBevelShape value) {
    if (value != shape_) {
        shape_ = value;
        Invalidate();
    }
}

void TBevel::SetStyle(TBevelStyle value) {
    if (value != style_) {
        style_ = value;
        Invalidate();
    }
}

void TBevel::Paint() {
    TCanvas* canvas = GetCanvas();
    TPen* pen = canvas->GetPen();
    pen->SetWidth(1);
    TColor color1 = style_ == bsLowered ? clBtnShadow : clBtnHighlight;
    TColor color2 = style_ == bsLowered ? clBtnHighlight : clBtnShadow;
    const auto bevelRect = [&](const TRect& r) {
        pen->SetColor(color1);
        const TPoint a[3] = {TPoint(r.Left, r.Bottom), TPoint(r.Left, r.Top),
                             TPoint(r.Right, r.Top)};
        canvas->Polyline(a, 3);
        pen->SetColor(color2);
        const TPoint b[3] = {TPoint(r.Right, r.Top), TPoint(r.Right, r.Bottom),
                             TPoint(r.Left, r.Bottom)};
        canvas->Polyline(b, 3);
    };
    const auto bevelLine = [&](TColor c, int x1, int y1, int x2, int y2) {
        pen->SetColor(c);
        canvas->MoveTo(x1, y1);
        canvas->LineTo(x2, y2);
    };
    const int w = width_;
    const int h = height_;
    switch (shape_) {
    case bsBox:
        bevelRect(TRect(0, 0, w - 1, h - 1));
        break;
    case bsFrame: {
        const TColor saved = color1;
        color1 = color2;
        bevelRect(TRect(1, 1, w - 1, h - 1));
        color2 = saved;
        color1 = saved;
        bevelRect(TRect(0, 0, w - 2, h - 2));
        break;
    }
    case bsTopLine:
        bevelLine(color1, 0, 0, w, 0);
        bevelLine(color2, 0, 1, w, 1);
        break;
    case bsBottomLine:
        bevelLine(color1, 0, h - 2, w, h - 2);
        bevelLine(color2, 0, h - 1, w, h - 1);
        break;
    case bsLeftLine:
        bevelLine(color1, 0, 0, 0, h);
        bevelLine(color2, 1, 0, 1, h);
        break;
    case bsRightLine:
        bevelLine(color1, w - 2, 0, w - 2, h);
        bevelLine(color2, w - 1, 0, w - 1, h);
        break;
    case bsSpacer:
        break;
    }
}

// ---------------------------------------------------------------------------
// TPaintBox

TPaintBox::TPaintBox(TComponent* owner) : TGraphicControl(owner) {
    ControlStyle << csReplicatable;
    width_ = 105;
    height_ = 105;
}

void TPaintBox::Paint() {
    TCanvas* canvas = GetCanvas();
    canvas->SetFont(font_.get());
    canvas->GetBrush()->SetColor(color_);
    if (ComponentState.Contains(csDesigning)) {
        canvas->GetPen()->SetStyle(psDash);
        canvas->GetBrush()->SetStyle(bsClear);
        canvas->Rectangle(0, 0, width_, height_);
    }
    if (OnPaint) {
        OnPaint(this);
    }
}

// ---------------------------------------------------------------------------
// TImage

TImage::TImage(TComponent* owner) : TGraphicControl(owner), picture_(std::make_unique<TPicture>()) {
    ControlStyle << csReplicatable;
    picture_->OnChange = [this](TObject*) { PictureChanged(); };
    width_ = 105;
    height_ = 105;
}

TImage::~TImage() {
    picture_->OnChange = nullptr;
}

void TImage::SetAutoSize(bool value) {
    if (value != autoSize_) {
        autoSize_ = value;
        PictureChanged();
    }
}

void TImage::SetStretch(bool value) {
    if (value != stretch_) {
        stretch_ = value;
        PictureChanged();
    }
}

void TImage::SetCenter(bool value) {
    if (value != center_) {
        center_ = value;
        PictureChanged();
    }
}

void TImage::SetTransparent(bool value) {
    if (value != transparent_) {
        transparent_ = value;
        PictureChanged();
    }
}

TRect TImage::DestRect() const {
    if (stretch_) {
        return TRect(0, 0, width_, height_);
    }
    const int w = picture_->GetWidth();
    const int h = picture_->GetHeight();
    if (center_) {
        return Bounds((width_ - w) / 2, (height_ - h) / 2, w, h);
    }
    return TRect(0, 0, w, h);
}

void TImage::PictureChanged() {
    if (autoSize_ && picture_->GetWidth() > 0 && picture_->GetHeight() > 0) {
        SetBounds(left_, top_, picture_->GetWidth(), picture_->GetHeight());
    }
    // A picture that covers the whole control hides what lies behind it.
    TGraphic* g = picture_->GetGraphic();
    bool opaque = false;
    if (g != nullptr) {
        if (g->GetTransparent() != transparent_) {
            g->SetTransparent(transparent_);
        }
        opaque =
            !transparent_ && (stretch_ || (g->GetWidth() >= width_ && g->GetHeight() >= height_));
    }
    if (opaque) {
        ControlStyle << csOpaque;
    } else {
        ControlStyle >> csOpaque;
    }
    if (!drawing_) {
        Invalidate();
    }
}

void TImage::Paint() {
    TCanvas* canvas = GetCanvas();
    if (ComponentState.Contains(csDesigning)) {
        canvas->GetPen()->SetStyle(psDash);
        canvas->GetBrush()->SetStyle(bsClear);
        canvas->Rectangle(0, 0, width_, height_);
    }
    TGraphic* g = picture_->GetGraphic();
    if (g == nullptr || g->GetEmpty()) {
        return;
    }
    const bool saved = drawing_;
    drawing_ = true;
    try {
        canvas->StretchDraw(DestRect(), g);
    } catch (...) {
        drawing_ = saved;
        throw;
    }
    drawing_ = saved;
}

// ---------------------------------------------------------------------------
// TTimer

TTimer::TTimer(TComponent* owner) : TComponent(owner) {
    window_ = AllocateHWnd(TWndMethod(this, &TTimer::WndProc));
}

TTimer::~TTimer() {
    enabled_ = false;
    UpdateTimer();
    DeallocateHWnd(window_);
}

void TTimer::SetEnabled(bool value) {
    if (value != enabled_) {
        enabled_ = value;
        UpdateTimer();
    }
}

void TTimer::SetInterval(unsigned value) {
    if (value != interval_) {
        interval_ = value;
        UpdateTimer();
    }
}

void TTimer::SetOnTimer(TNotifyEvent handler) {
    onTimer_ = std::move(handler);
    UpdateTimer();
}

void TTimer::UpdateTimer() {
    if (window_ == nullptr || !IsWindow(window_)) {
        return;
    }
    KillTimer(window_, 1);
    if (interval_ != 0 && enabled_ && onTimer_) {
        if (SetTimer(window_, 1, interval_, nullptr) == 0) {
            throw Exception("Not enough timers available");
        }
    }
}

void TTimer::WndProc(TMessage& m) {
    if (m.Msg == WM_TIMER) {
        Timer();
        return;
    }
    m.Result = DefWindowProcA(window_, m.Msg, m.WParam, m.LParam);
}

void TTimer::Timer() {
    if (onTimer_) {
        const TNotifyEvent handler = onTimer_;
        handler(this);
    }
}
