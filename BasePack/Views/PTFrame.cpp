// The frame styles, the group that frames its children in its non-client
// area, and the windowless framed caption.

#include "PTFrame.h"

#include "platform/gui/WinUser.h"

namespace {

// Draws P0 over P1 to P2, leaving P2 itself out, as a polyline does.
void Corner(TCanvas* canvas, TColor colour, TPoint p0, TPoint p1, TPoint p2) {
    canvas->GetPen()->SetColor(colour);
    const TPoint points[3] = {p0, p1, p2};
    canvas->Polyline(points, 3);
}

// LineTo leaves out the end point, so callers pass one pixel beyond the last one they want
// painted.
void Line(TCanvas* canvas, TColor colour, int x0, int y0, int x1, int y1) {
    canvas->GetPen()->SetColor(colour);
    canvas->MoveTo(x0, y0);
    canvas->LineTo(x1, y1);
}

// The four polylines of the lowered and raised frames, outer top-left,
// inner top-left, inner bottom-right, outer bottom-right.
void FourCorners(TCanvas* canvas, const TRect& r, TColor outerTL, TColor innerTL, TColor innerBR,
                 TColor outerBR) {
    // The rectangle is inclusive: column R and row B are painted. With (0, 0, 9, 5) the outer
    // top-left line covers column 0 from row 4 up and row 0 to column 8; the outer bottom-right
    // line covers all of row 5 and column 9 up to row 0, as T - 1 is the point left out.
    const int L = r.Left;
    const int T = r.Top;
    const int R = r.Right;
    const int B = r.Bottom;
    Corner(canvas, outerTL, {L, B - 1}, {L, T}, {R, T});
    Corner(canvas, innerTL, {L + 1, B - 2}, {L + 1, T + 1}, {R - 1, T + 1});
    Corner(canvas, innerBR, {L + 1, B - 1}, {R - 1, B - 1}, {R - 1, T});
    Corner(canvas, outerBR, {L, B}, {R, B}, {R, T - 1});
}

void TwoCorners(TCanvas* canvas, const TRect& r, TColor topLeft, TColor bottomRight) {
    Corner(canvas, topLeft, {r.Left, r.Bottom - 1}, {r.Left, r.Top}, {r.Right, r.Top});
    Corner(canvas, bottomRight, {r.Left, r.Bottom}, {r.Right, r.Bottom}, {r.Right, r.Top - 1});
}

UINT AlignmentFlags(TAlignment alignment) {
    switch (alignment) {
    case taLeftJustify:
        return DT_LEFT;
    case taRightJustify:
        return DT_RIGHT;
    default:
        return DT_CENTER;
    }
}

// The caption text of both controls. A measurement of an empty text (or a
// lone "&" that the prefix handling would swallow) measures a blank, so
// that a line height comes back.
void DrawCaptionText(TCanvas* canvas, AnsiString text, TRect& rect, UINT flags) {
    if ((flags & DT_CALCRECT) != 0 &&
        (text.IsEmpty() || ((flags & DT_NOPREFIX) == 0 && text == "&"))) {
        text += " ";
    }
    RECT r = rect;
    DrawTextExA(canvas->GetHandle(), text.c_str(), static_cast<int>(text.Length()), &r, flags,
                nullptr);
    rect = r;
}

void DrawAlignedCaption(TCanvas* canvas, const AnsiString& text, TRect rect, TAlignment alignment) {
    DrawCaptionText(canvas, text, rect,
                    AlignmentFlags(alignment) | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
}

} // namespace

// ---------------------------------------------------------------------------
// Draw routines

void DrawLoweredFrame(TCanvas* canvas, const TRect& rect) {
    FourCorners(canvas, rect, clBtnShadow, cl3DDkShadow, clBtnFace, clBtnHighlight);
}

void DrawRaisedFrame(TCanvas* canvas, const TRect& rect) {
    FourCorners(canvas, rect, clBtnHighlight, clBtnFace, clBtnShadow, cl3DDkShadow);
}

void DrawDintFrame(TCanvas* canvas, const TRect& rect) {
    TwoCorners(canvas, rect, clBtnShadow, clBtnHighlight);
}

void DrawBumpFrame(TCanvas* canvas, const TRect& rect) {
    TwoCorners(canvas, rect, clBtnHighlight, clBtnShadow);
}

void DrawSingleFrame(TCanvas* canvas, const TRect& rect) {
    canvas->GetPen()->SetColor(clWindowFrame);
    // Rectangle leaves out its right and bottom edges, hence the + 1. It also fills the inside
    // with the current brush, so a caller that wants only the outline sets bsClear first, as
    // PaintNonClient and TPTCustomFrame::Paint do.
    canvas->Rectangle(rect.Left, rect.Top, rect.Right + 1, rect.Bottom + 1);
}

void DrawHorzLine(TCanvas* canvas, const TRect& rect, TColor first, TColor second) {
    // Paints the rows Top and Top + 1 up to and including column Right; AdjustRectForFrame takes
    // the same two pixels off for this style.
    Line(canvas, first, rect.Left, rect.Top, rect.Right + 1, rect.Top);
    Line(canvas, second, rect.Left, rect.Top + 1, rect.Right + 1, rect.Top + 1);
}

void DrawHorzEdge(TCanvas* canvas, const TRect& rect, TColor first, TColor second) {
    Line(canvas, first, rect.Left, rect.Top, rect.Right + 1, rect.Top);
    Line(canvas, first, rect.Left, rect.Bottom - 1, rect.Right + 1, rect.Bottom - 1);
    Line(canvas, second, rect.Left, rect.Top + 1, rect.Right + 1, rect.Top + 1);
    Line(canvas, second, rect.Left, rect.Bottom, rect.Right + 1, rect.Bottom);
}

void DrawVertLine(TCanvas* canvas, const TRect& rect, TColor first, TColor second) {
    Line(canvas, first, rect.Left, rect.Top, rect.Left, rect.Bottom + 1);
    Line(canvas, second, rect.Left + 1, rect.Top, rect.Left + 1, rect.Bottom + 1);
}

void DrawVertEdge(TCanvas* canvas, const TRect& rect, TColor first, TColor second) {
    Line(canvas, first, rect.Left, rect.Top, rect.Left, rect.Bottom + 1);
    Line(canvas, first, rect.Right - 1, rect.Top, rect.Right - 1, rect.Bottom + 1);
    Line(canvas, second, rect.Left + 1, rect.Top, rect.Left + 1, rect.Bottom + 1);
    Line(canvas, second, rect.Right, rect.Top, rect.Right, rect.Bottom + 1);
}

void DrawGroupFrame(TCanvas* canvas, const TRect& rect, const AnsiString& caption, bool enabled,
                    TColor background) {
    const int L = rect.Left;
    const int T = rect.Top;
    const int R = rect.Right;
    const int B = rect.Bottom;
    TBrush* brush = canvas->GetBrush();
    brush->SetColor(background);
    brush->SetStyle(bsSolid);
    // This fills the inside as well as the border, so NCPaint clips the client area out
    // beforehand; otherwise the fill would wipe it.
    canvas->FillRect(TRect(L, T, R + 1, B + 1));
    // The top border runs through the middle of the caption line: a text height of 13 puts t at T
    // + 6, while an empty caption makes h 2 and t T + 1.
    const int h = caption.IsEmpty() ? 2 : canvas->TextHeight("0");
    const int t = T + h / 2;
    // An etched line: the highlight one pixel right of and below the shadow.
    brush->SetStyle(bsClear);
    canvas->GetPen()->SetColor(clBtnHighlight);
    canvas->Rectangle(L + 1, t + 1, R + 1, B + 1);
    canvas->GetPen()->SetColor(clBtnShadow);
    canvas->Rectangle(L, t, R, B);
    if (caption.IsEmpty()) {
        return;
    }
    const UINT flags = DT_SINGLELINE | DT_END_ELLIPSIS;
    // The caption starts 8 pixels in and ends before R - 9, so a piece of the border stays visible
    // at both corners and longer text gets an ellipsis. The solid brush gives the text an opaque
    // background, which blanks the border behind it.
    TRect text(L + 8, T, R - 9, T + h);
    brush->SetColor(background);
    brush->SetStyle(bsSolid);
    if (!enabled) {
        const TColor fontColour = canvas->GetFont()->GetColor();
        // Disabled text is drawn twice: a highlight copy one pixel right and down, then the shadow
        // copy over it. The brush turns clear in between, or the second copy's background would
        // erase the first. The font colour is put back because the canvas belongs to the caller.
        TRect raised(text.Left + 1, text.Top + 1, text.Right + 1, text.Bottom + 1);
        canvas->GetFont()->SetColor(clBtnHighlight);
        DrawCaptionText(canvas, caption, raised, flags);
        brush->SetStyle(bsClear);
        canvas->GetFont()->SetColor(clBtnShadow);
        DrawCaptionText(canvas, caption, text, flags);
        canvas->GetFont()->SetColor(fontColour);
        return;
    }
    DrawCaptionText(canvas, caption, text, flags);
}

void DrawFrame(TPTFrameStyle style, TCanvas* canvas, const TRect& rect) {
    switch (style) {
    case ptfsGroup:
        // This function receives no caption or enabled state, so the group style gets a plain
        // border here. PaintNonClient and TPTCustomFrame::Paint call DrawGroupFrame themselves to
        // pass both.
        DrawGroupFrame(canvas, rect, "", true, canvas->GetBrush()->GetColor());
        break;
    case ptfsLowered:
        DrawLoweredFrame(canvas, rect);
        break;
    case ptfsRaised:
        DrawRaisedFrame(canvas, rect);
        break;
    case ptfsDint:
        DrawDintFrame(canvas, rect);
        break;
    case ptfsBump:
        DrawBumpFrame(canvas, rect);
        break;
    case ptfsSingle:
        DrawSingleFrame(canvas, rect);
        break;
    case ptfsHorzLine:
        DrawHorzLine(canvas, rect, clBtnShadow, clBtnHighlight);
        break;
    case ptfsHorzEdge:
        DrawHorzEdge(canvas, rect, clBtnShadow, clBtnHighlight);
        break;
    case ptfsVertLine:
        DrawVertLine(canvas, rect, clBtnShadow, clBtnHighlight);
        break;
    case ptfsVertEdge:
        DrawVertEdge(canvas, rect, clBtnShadow, clBtnHighlight);
        break;
    case ptfsNone:
        break;
    }
}

// Takes off the pixels that DrawFrame paints for the style and leaves the inside: (0, 0, 100, 50)
// becomes (2, 2, 98, 48) for ptfsLowered and (1, 1, 99, 49) for ptfsDint.
void AdjustRectForFrame(TPTFrameStyle style, TRect& rect) {
    switch (style) {
    case ptfsLowered:
    case ptfsRaised:
        rect = TRect(rect.Left + 2, rect.Top + 2, rect.Right - 2, rect.Bottom - 2);
        break;
    case ptfsDint:
    case ptfsBump:
    case ptfsSingle:
        rect = TRect(rect.Left + 1, rect.Top + 1, rect.Right - 1, rect.Bottom - 1);
        break;
    case ptfsHorzLine:
        rect.Top += 2;
        break;
    case ptfsVertLine:
        rect.Left += 2;
        break;
    case ptfsHorzEdge:
        rect.Top += 2;
        rect.Bottom -= 2;
        break;
    case ptfsVertEdge:
        rect.Left += 2;
        rect.Right -= 2;
        break;
    // The group's top border depends on the caption and its font, which are not known here, so the
    // rectangle stays whole; NCCalcSize works out that border itself.
    case ptfsNone:
    case ptfsGroup:
        break;
    }
}

// ---------------------------------------------------------------------------
// TPTCustomGroup

TPTCustomGroup::TPTCustomGroup(TComponent* owner) : TCustomControl(owner) {
    ControlStyle = TControlStyle{csAcceptsControls, csClickEvents, csDoubleClicks};
    width_ = 64;
    height_ = 48;
}

void TPTCustomGroup::CreateParams(TCreateParams& params) {
    TCustomControl::CreateParams(params);
    // The frame is redrawn through the non-client area; a resize need not
    // repaint the whole client.
    params.WindowClass.style &= ~(CS_HREDRAW | CS_VREDRAW);
    params.ExStyle |= WS_EX_CONTROLPARENT;
}

void TPTCustomGroup::SetAlignment(TAlignment value) {
    alignment_ = value;
    Invalidate();
}

void TPTCustomGroup::SetFrameSpace(int value) {
    frameSpace_ = value;
    Invalidate();
}

void TPTCustomGroup::SetFrameStyle(TPTFrameStyle value) {
    if (value == frameStyle_) {
        return;
    }
    frameStyle_ = value;
    // NCCalcSize uses this flag up when it asks for a full redraw. It is set ahead of RecreateWnd
    // because size messages can arrive inside that call; with no window yet, it waits.
    frameChanged_ = true;
    // The client area moves: the window takes its new frame from the start.
    if (HandleAllocated()) {
        RecreateWnd();
    }
}

void TPTCustomGroup::RepaintNonClient() {
    if (HandleAllocated()) {
        // SWP_FRAMECHANGED makes Windows send WM_NCCALCSIZE although the size stays the same, so
        // the border is measured again and repainted. The other flags make the zeros for position
        // and size count for nothing.
        SetWindowPos(GetHandle(), nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
    }
}

// Each direct child takes over the group's state, whatever it had before: a child disabled on its
// own is enabled again when the group is.
void TPTCustomGroup::EnableAllChildren() {
    for (int i = 0; i < ControlCount(); ++i) {
        Controls(i)->SetEnabled(GetEnabled());
    }
}

void TPTCustomGroup::Dispatch(TMessage& message) {
    switch (message.Msg) {
    case WM_NCCALCSIZE:
        NCCalcSize(message);
        return;
    case WM_NCPAINT:
        NCPaint(message);
        return;
    case WM_ERASEBKGND:
        if (ComponentState.Contains(csDesigning) || defaultDrawing_) {
            TCustomControl::Dispatch(message);
        } else {
            // With default drawing off, the background is left to the OnPaint handler. The result
            // 1 tells Windows that it is already erased.
            message.Result = 1;
        }
        return;
    case CM_ENABLEDCHANGED:
        TCustomControl::Dispatch(message);
        Invalidate();
        EnableAllChildren();
        // The group style's caption sits in the non-client area, which Invalidate does not reach,
        // so its change to the disabled look needs a repaint of its own.
        if (frameStyle_ == ptfsGroup) {
            RepaintNonClient();
        }
        return;
    case CM_TEXTCHANGED:
    case CM_COLORCHANGED:
        TCustomControl::Dispatch(message);
        Invalidate();
        if (frameStyle_ == ptfsGroup) {
            RepaintNonClient();
        }
        return;
    case CM_FONTCHANGED:
        TCustomControl::Dispatch(message);
        // In the group style the caption is part of the border, whose top height follows the font,
        // so the border has to be measured again. The other styles draw their caption in the
        // client area.
        if (frameStyle_ == ptfsGroup) {
            RepaintNonClient();
        } else {
            Invalidate();
        }
        return;
    default:
        TCustomControl::Dispatch(message);
        return;
    }
}

void TPTCustomGroup::NCCalcSize(TMessage& message) {
    TCustomControl::Dispatch(message);
    // With WParam set, LParam points to a parameter block whose first rectangle is to be turned
    // from window into client area in place; otherwise LParam is that rectangle directly. The
    // inherited handling has run, so the style's border comes off what it left.
    RECT* r = message.WParam != 0 ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(message.LParam)->rgrc[0]
                                  : reinterpret_cast<RECT*>(message.LParam);
    if (r == nullptr) {
        return;
    }
    const bool hasCaption = !GetText().IsEmpty();
    if (frameStyle_ == ptfsGroup) {
        // Left, right and bottom lose 2 pixels, the top one text line, or 2 without a caption: at
        // a text height of 13, (100, 100, 300, 250) becomes (102, 113, 298, 248).
        int top = 2;
        if (hasCaption) {
            // Measured on the screen: the window's own context may not
            // exist yet while its size is worked out.
            HDC screen = GetDC(nullptr);
            TCanvas canvas;
            canvas.SetHandle(screen);
            canvas.SetFont(font_.get());
            top = canvas.TextHeight("0");
            canvas.SetHandle(nullptr);
            ReleaseDC(nullptr, screen);
        }
        *r = RECT(r->Left + 2, r->Top + top, r->Right - 2, r->Bottom - 2);
    } else {
        TRect adjusted = *r;
        AdjustRectForFrame(frameStyle_, adjusted);
        *r = adjusted;
    }
    // The result counts only for the WParam form. It has the window redrawn whole when the client
    // size changes, instead of old pixels being kept. The flag is cleared only here, so it
    // survives calls with a plain rectangle.
    if (message.WParam != 0 &&
        (hasCaption || ComponentState.Contains(csDesigning) || frameChanged_)) {
        message.Result = WVR_HREDRAW | WVR_VREDRAW;
        frameChanged_ = false;
    }
}

void TPTCustomGroup::NCPaint(TMessage& message) {
    TCustomControl::Dispatch(message);
    const HWND hwnd = GetHandle();
    HDC dc = GetWindowDC(hwnd);
    if (dc == nullptr) {
        return;
    }
    TCanvas* canvas = GetCanvas();
    // Paint uses the same canvas, so a handle that it already holds is remembered and put back on
    // both ways out, before the window context is released.
    const HDC former = canvas->HandleAllocated() ? canvas->GetHandle() : nullptr;
    try {
        RECT window{};
        GetWindowRect(hwnd, &window);
        RECT client{};
        ::GetClientRect(hwnd, &client);
        POINT origin{0, 0};
        ::ClientToScreen(hwnd, &origin);
        // The window context starts at the window's corner, so the client area is placed by the
        // difference of the screen positions. For a 200 x 150 group with a 13 pixel caption line
        // and no other border, cx is 2, cy is 13 and the client measures 196 x 135; that area is
        // clipped out.
        const int cx = origin.x - window.Left;
        const int cy = origin.y - window.Top;
        ExcludeClipRect(dc, cx, cy, cx + client.Right, cy + client.Bottom);
        canvas->SetHandle(dc);
        canvas->SetFont(font_.get());
        canvas->SetBrush(GetBrush());
        PaintNonClient(canvas, TRect(0, 0, window.Right - window.Left, window.Bottom - window.Top));
    } catch (...) {
        canvas->SetHandle(former);
        ReleaseDC(hwnd, dc);
        throw;
    }
    canvas->SetHandle(former);
    ReleaseDC(hwnd, dc);
}

void TPTCustomGroup::PaintNonClient(TCanvas* canvas, const TRect& rect) {
    canvas->GetBrush()->SetColor(color_);
    canvas->GetBrush()->SetStyle(bsClear);
    canvas->SetFont(font_.get());
    // The draw routines paint column Right and row Bottom themselves, so a 200 x 150 window passes
    // (0, 0, 199, 149).
    const TRect r(rect.Left, rect.Top, rect.Right - 1, rect.Bottom - 1);
    if (frameStyle_ == ptfsGroup) {
        DrawGroupFrame(canvas, r, GetText(), GetEnabled(), color_);
    } else {
        DrawFrame(frameStyle_, canvas, r);
    }
}

void TPTCustomGroup::Paint() {
    TCanvas* canvas = GetCanvas();
    canvas->SetFont(font_.get());
    if (color_ != clNone) {
        canvas->GetBrush()->SetColor(color_);
        canvas->GetBrush()->SetStyle(bsSolid);
    }
    // The group style already has its caption in the border. frameSpace_ narrows both sides
    // equally, so centred text stays centred and only has less room.
    if (defaultDrawing_ && frameStyle_ != ptfsGroup) {
        TRect r = GetClientRect();
        r.Left += frameSpace_;
        r.Right -= frameSpace_;
        DrawAlignedCaption(canvas, GetText(), r, alignment_);
    }
    if (OnPaint) {
        OnPaint(this, canvas);
    }
}

// ---------------------------------------------------------------------------
// TPTCustomFrame

TPTCustomFrame::TPTCustomFrame(TComponent* owner) : TGraphicControl(owner) {
    ControlStyle << csClickEvents << csOpaque << csDoubleClicks;
    width_ = 64;
    height_ = 48;
}

void TPTCustomFrame::SetAlignment(TAlignment value) {
    alignment_ = value;
    Invalidate();
}

void TPTCustomFrame::SetFrameSpace(int value) {
    frameSpace_ = value;
    Invalidate();
}

void TPTCustomFrame::SetFrameStyle(TPTFrameStyle value) {
    frameStyle_ = value;
    Invalidate();
}

void TPTCustomFrame::InvalidateInterior() {
    if (parent_ == nullptr || !parent_->HandleAllocated()) {
        return;
    }
    // The control has no window of its own: its bounds are in the parent's client coordinates, and
    // the parent's window is invalidated. The group style keeps the whole bounds here, which
    // covers the caption set into its border.
    TRect r = GetBoundsRect();
    AdjustRectForFrame(frameStyle_, r);
    const RECT box = r;
    InvalidateRect(parent_->GetHandle(), &box, FALSE);
}

void TPTCustomFrame::Dispatch(TMessage& message) {
    switch (message.Msg) {
    case CM_TEXTCHANGED:
    case CM_COLORCHANGED:
    case CM_FONTCHANGED:
        // The frame itself does not change with them.
        InvalidateInterior();
        return;
    default:
        TGraphicControl::Dispatch(message);
        return;
    }
}

void TPTCustomFrame::Paint() {
    TCanvas* canvas = GetCanvas();
    const TRect client = GetClientRect();
    if (color_ != clNone) {
        canvas->GetBrush()->SetColor(color_);
        canvas->GetBrush()->SetStyle(bsSolid);
        if (defaultDrawing_ || ComponentState.Contains(csDesigning)) {
            canvas->FillRect(client);
        }
    }
    canvas->GetBrush()->SetStyle(bsClear);
    canvas->SetFont(font_.get());
    TRect r(client.Left, client.Top, client.Right - 1, client.Bottom - 1);
    // DrawGroupFrame sets the caption into the border, so the aligned caption below must not be
    // drawn as well.
    if (frameStyle_ == ptfsGroup) {
        DrawGroupFrame(canvas, r, GetText(), GetEnabled(), color_);
        return;
    }
    DrawFrame(frameStyle_, canvas, r);
    if (defaultDrawing_) {
        r.Left += frameSpace_;
        r.Right -= frameSpace_;
        DrawAlignedCaption(canvas, GetText(), r, alignment_);
    }
    if (OnPaint) {
        OnPaint(this, canvas);
    }
}
