// Buttons with pictures: the glyph and caption layout they share, TBitBtn
// (drawn for its owner-drawn window) and TSpeedButton (windowless).

#include "Buttons.h"

#include "Forms.h"
#include "WinControls.h"

#include <algorithm>

namespace {

// Moves each side inward by d, the opposite sense to the Windows InflateRect: (0, 0, 23, 22) with
// d = 1 becomes (1, 1, 22, 21).
void Inflate(TRect& r, int d) {
    r.Left += d;
    r.Top += d;
    r.Right -= d;
    r.Bottom -= d;
}

void Offset(TRect& r, int dx, int dy) {
    r.Left += dx;
    r.Right += dx;
    r.Top += dy;
    r.Bottom += dy;
}

// The frame is one pixel thick and lies inside r, so DrawItem shrinks its rectangle by 1 after
// each call. The brush is made for the call and must be deleted here, or every repaint would leak
// one.
void FrameIn(HDC dc, const TRect& r, TColor colour) {
    HBRUSH b = CreateSolidBrush(ColorToRGB(colour));
    RECT box = r;
    FrameRect(dc, &box, b);
    DeleteObject(b);
}

// The captions, modal results and glyphs of the kinds (our own pictures,
// 18 x 18 on olive, which their bottom-left pixel makes transparent).
struct KindInfo {
    const char* caption;
    TModalResult result;
};

// Help and Close carry mrNone because TBitBtn::Click acts on those kinds itself, without a modal
// result.
KindInfo InfoOf(TBitBtnKind kind) {
    switch (kind) {
    case bkOK:
        return {"OK", mrOk};
    case bkCancel:
        return {"Cancel", mrCancel};
    case bkHelp:
        return {"&Help", mrNone};
    case bkYes:
        return {"&Yes", mrYes};
    case bkNo:
        return {"&No", mrNo};
    case bkClose:
        return {"&Close", mrNone};
    case bkAbort:
        return {"Abort", mrAbort};
    case bkRetry:
        return {"&Retry", mrRetry};
    case bkIgnore:
        return {"&Ignore", mrIgnore};
    case bkAll:
        return {"&All", mrAll};
    default:
        return {"", mrNone};
    }
}

// Draws the picture afresh and hands it to the caller, or returns null for a kind without one,
// which SetGlyph takes as "no glyph". The strokes must stay off the bottom-left pixel, since its
// olive is the transparent key.
std::unique_ptr<TBitmap> KindGlyph(TBitBtnKind kind) {
    auto bmp = std::make_unique<TBitmap>();
    bmp->SetSize(18, 18);
    TCanvas* c = bmp->GetCanvas();
    c->GetBrush()->SetColor(clOlive);
    c->FillRect(TRect(0, 0, 18, 18));
    c->GetPen()->SetWidth(2);
    const auto line = [c](std::initializer_list<TPoint> points) {
        const std::vector<TPoint> p(points);
        c->Polyline(p.data(), static_cast<int>(p.size()));
    };
    switch (kind) {
    case bkOK:
    case bkYes:
        c->GetPen()->SetColor(clGreen);
        line({TPoint(3, 9), TPoint(7, 13), TPoint(15, 4)});
        break;
    case bkAll:
        c->GetPen()->SetColor(clGreen);
        line({TPoint(1, 9), TPoint(4, 12), TPoint(10, 4)});
        line({TPoint(7, 11), TPoint(9, 13), TPoint(16, 4)});
        break;
    case bkCancel:
    case bkAbort:
    case bkNo:
        c->GetPen()->SetColor(clRed);
        line({TPoint(4, 4), TPoint(14, 14)});
        line({TPoint(14, 4), TPoint(4, 14)});
        break;
    case bkHelp:
        c->GetPen()->SetColor(clNavy);
        line({TPoint(5, 6), TPoint(7, 3), TPoint(11, 3), TPoint(13, 6), TPoint(9, 9),
              TPoint(9, 12)});
        line({TPoint(9, 14), TPoint(9, 16)});
        break;
    case bkClose:
        c->GetPen()->SetColor(clMaroon);
        line({TPoint(4, 16), TPoint(4, 2), TPoint(14, 2), TPoint(14, 16)});
        line({TPoint(10, 9), TPoint(11, 9)});
        break;
    case bkRetry:
        c->GetPen()->SetColor(clGreen);
        line({TPoint(14, 9), TPoint(12, 4), TPoint(7, 3), TPoint(4, 7), TPoint(5, 12),
              TPoint(9, 15), TPoint(13, 13)});
        line({TPoint(10, 13), TPoint(13, 13), TPoint(13, 10)});
        break;
    case bkIgnore:
        c->GetPen()->SetColor(clTeal);
        line({TPoint(3, 9), TPoint(15, 9)});
        line({TPoint(11, 5), TPoint(15, 9), TPoint(11, 13)});
        break;
    default:
        return nullptr;
    }
    return bmp;
}

} // namespace

// ---------------------------------------------------------------------------
// TButtonGlyph

TButtonGlyph::TButtonGlyph() : glyph_(std::make_unique<TBitmap>()) {
    // Drawing straight into the bitmap also reaches the owner this way, not just the setters. The
    // handler holds this, so the destructor takes it off before the bitmap goes.
    glyph_->OnChange = [this](TObject*) { Changed(); };
}

TButtonGlyph::~TButtonGlyph() {
    glyph_->OnChange = nullptr;
}

void TButtonGlyph::Changed() {
    if (OnChange) {
        OnChange(nullptr);
    }
}

void TButtonGlyph::SetGlyph(const TBitmap* glyph) {
    if (glyph != nullptr) {
        glyph_->Assign(glyph);
    } else {
        glyph_->SetSize(0, 0);
    }
    // Square pictures side by side count themselves; more than four is one
    // wide picture.
    const int w = glyph_->GetWidth();
    const int h = glyph_->GetHeight();
    // A 64 x 16 bitmap counts as 4 pictures and an 80 x 16 one, which would be 5, as 1. When the
    // width is no multiple of the height, or the bitmap is empty, the count stays as it was.
    if (h > 0 && w % h == 0 && w > 0) {
        numGlyphs_ = w / h <= 4 ? w / h : 1;
    }
    // Reported once the count is settled; a change the bitmap itself reports from within Assign
    // arrives while the old count still stands.
    Changed();
}

void TButtonGlyph::SetNumGlyphs(TNumGlyphs value) {
    // Place and DrawGlyph divide the bitmap's width by this count, so it must not reach zero.
    value = std::clamp(value, 1, 4);
    if (value != numGlyphs_) {
        numGlyphs_ = value;
        Changed();
    }
}

void TButtonGlyph::SetLayout(TButtonLayout value) {
    if (value != layout_) {
        layout_ = value;
        Changed();
    }
}

void TButtonGlyph::SetMargin(int value) {
    // -1 asks Place to work the margin out; anything lower is ignored and the old value stays.
    // SetSpacing keeps the same rule.
    if (value != margin_ && value >= -1) {
        margin_ = value;
        Changed();
    }
}

void TButtonGlyph::SetSpacing(int value) {
    if (value != spacing_ && value >= -1) {
        spacing_ = value;
        Changed();
    }
}

// Works out one axis from margin and spacing (across for left and right layouts, down for top and
// bottom) and centres on the other. Both results are in the canvas's coordinates, with client's
// origin added.
void TButtonGlyph::Place(TCanvas* canvas, const TRect& client, const AnsiString& caption,
                         TPoint& glyphAt, TRect& textRect) {
    const TButtonLayout layout = layout_;
    int margin = margin_;
    int spacing = spacing_;
    const bool hasGlyph = !glyph_->GetEmpty();
    const int gw = hasGlyph ? glyph_->GetWidth() / numGlyphs_ : 0;
    const int gh = hasGlyph ? glyph_->GetHeight() : 0;
    int tw = 0;
    int th = 0;
    if (!caption.IsEmpty()) {
        RECT r{0, 0, client.Width(), 0};
        // DT_CALCRECT measures without drawing, in the canvas's font, so the callers assign the
        // font before they call Draw. The & of an accelerator takes no width, as in the drawing
        // later.
        DrawTextA(canvas->GetHandle(), caption.c_str(), -1, &r, DT_SINGLELINE | DT_CALCRECT);
        tw = r.Right - r.Left;
        th = r.Bottom - r.Top;
    }
    const bool across = layout == blGlyphLeft || layout == blGlyphRight;
    const int room = across ? client.Width() : client.Height();
    const int glyphLength = across ? gw : gh;
    const int textLength = across ? tw : th;
    // With just a picture or just a caption there is no gap. This also clears a spacing of -1, so
    // an automatic margin then simply centres what there is.
    if (!hasGlyph || caption.IsEmpty()) {
        spacing = 0;
    }
    if (margin == -1) {
        if (spacing == -1) {
            // Both automatic: the free room is split in three equal parts. With 73 of room, a
            // glyph of 18 and a text of 25, 30 is left, so margin and spacing are 10 and 10
            // remains at the far side.
            margin = (room - glyphLength - textLength) / 3;
            spacing = margin;
        } else {
            // Centres glyph, gap and text as one block, an odd pixel going to the margin's side:
            // 74 of room less 18, 4 and 25 leaves 27, so the margin is 14 and the far side gets
            // 13. Contents too large for the room give a negative margin and run over the edges.
            margin = (room - glyphLength - spacing - textLength + 1) / 2;
        }
    } else if (spacing == -1) {
        // A fixed margin with automatic spacing centres the text in what lies beyond the glyph:
        // room 73, margin 5, glyph 18 and text 25 give (73 - 48) / 2 = 12.
        spacing = (room - margin - glyphLength - textLength) / 2;
    }
    // Both pairs start out centred; the switch then replaces the pair that runs along the layout's
    // axis.
    int gx = (client.Width() - gw + 1) / 2;
    int gy = (client.Height() - gh + 1) / 2;
    int tx = (client.Width() - tw + 1) / 2;
    int ty = (client.Height() - th + 1) / 2;
    switch (layout) {
    case blGlyphLeft:
        gx = margin;
        tx = gx + gw + spacing;
        break;
    case blGlyphRight:
        // Right and bottom layouts are measured back from the far edge, so the margin is always on
        // the glyph's side.
        gx = client.Width() - margin - gw;
        tx = gx - spacing - tw;
        break;
    case blGlyphTop:
        gy = margin;
        ty = gy + gh + spacing;
        break;
    case blGlyphBottom:
        gy = client.Height() - margin - gh;
        ty = gy - spacing - th;
        break;
    }
    glyphAt = TPoint(client.Left + gx, client.Top + gy);
    textRect =
        TRect(client.Left + tx, client.Top + ty, client.Left + tx + tw, client.Top + ty + th);
}

void TButtonGlyph::DrawGlyph(TCanvas* canvas, TPoint at, TButtonState state) {
    if (glyph_->GetEmpty()) {
        return;
    }
    const int gw = glyph_->GetWidth() / numGlyphs_;
    const int gh = glyph_->GetHeight();
    const TColor key = glyph_->GetTransparentColor();
    // The top byte is masked off here and in the pixel test below, so that just red, green and
    // blue are compared.
    const COLORREF keyRgb = ColorToRGB(key) & 0xFFFFFF;
    int index = static_cast<int>(state);
    HDC dest = canvas->GetHandle();
    // The state's value is also the picture's index. With two pictures 16 wide, state 1 copies
    // from x = 16, while state 2 has no picture and goes on to the fallbacks.
    if (index < numGlyphs_) {
        TransparentBlt(dest, at.x, at.y, gw, gh, glyph_->GetCanvas()->GetHandle(), index * gw, 0,
                       gw, gh, keyRgb);
        return;
    }
    if (state != bsDisabled) {
        TransparentBlt(dest, at.x, at.y, gw, gh, glyph_->GetCanvas()->GetHandle(), 0, 0, gw, gh,
                       keyRgb);
        return;
    }
    // Without a picture of its own, the disabled glyph is the up one's
    // shape, engraved.
    TCanvas* source = glyph_->GetCanvas();
    const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    // The highlight goes first, one pixel right and down, and the shadow then covers it in place.
    // The other order would let the highlight cut into the shape.
    for (int pass = 0; pass < 2; ++pass) {
        for (int y = 0; y < gh; ++y) {
            for (int x = 0; x < gw; ++x) {
                if ((ColorToRGB(source->GetPixel(x, y)) & 0xFFFFFF) != keyRgb) {
                    ::SetPixel(dest, at.x + x + (pass == 0 ? 1 : 0), at.y + y + (pass == 0 ? 1 : 0),
                               pass == 0 ? light : shadow);
                }
            }
        }
    }
}

void TButtonGlyph::Draw(TCanvas* canvas, const TRect& client, const AnsiString& caption,
                        TButtonState state) {
    TPoint glyphAt;
    TRect textRect;
    Place(canvas, client, caption, glyphAt, textRect);
    DrawGlyph(canvas, glyphAt, state);
    if (caption.IsEmpty()) {
        return;
    }
    HDC dc = canvas->GetHandle();
    const int mode = SetBkMode(dc, TRANSPARENT);
    RECT r = textRect;
    const UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    if (state == bsDisabled) {
        // The same engraving as the glyph's: a highlight copy one pixel right and down, then the
        // caption in shadow colour over it.
        RECT lit{r.Left + 1, r.Top + 1, r.Right + 1, r.Bottom + 1};
        SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
        DrawTextA(dc, caption.c_str(), -1, &lit, format);
        SetTextColor(dc, GetSysColor(COLOR_BTNSHADOW));
    } else {
        SetTextColor(dc, ColorToRGB(canvas->GetFont()->GetColor()));
    }
    DrawTextA(dc, caption.c_str(), -1, &r, format);
    // The background mode is put back, but the text colour stays changed in the DC; a caller that
    // draws on must set its own.
    SetBkMode(dc, mode);
}

// ---------------------------------------------------------------------------
// TGlyphProperties

TGlyphProperties::TGlyphProperties(std::function<void()> changed)
    : glyph_(std::make_unique<TButtonGlyph>()) {
    // Last link of the chain from a bitmap change through TButtonGlyph to the button's Invalidate.
    // The callback must not be empty, since it is called unchecked.
    glyph_->OnChange = [changed = std::move(changed)](TObject*) { changed(); };
}

TGlyphProperties::~TGlyphProperties() {
    // The callback points into the button being destroyed, so it is taken off before the glyph
    // goes.
    glyph_->OnChange = nullptr;
}

// ---------------------------------------------------------------------------
// TBitBtn

TBitBtn::TBitBtn(TComponent* owner) : TButton(owner), TGlyphProperties([this] { Invalidate(); }) {}

void TBitBtn::CreateParams(TCreateParams& params) {
    TButton::CreateParams(params);
    // The button type is a number within the type mask, not a set of flags, so the old one is
    // cleared before the new one goes in. That drops the system's default-button look too, which
    // is why DrawItem draws the dark outline.
    params.Style = (params.Style & ~BS_TYPEMASK) | BS_OWNERDRAW;
}

void TBitBtn::SetKind(TBitBtnKind value) {
    if (value == kind_) {
        return;
    }
    // Changing to bkCustom keeps the caption, result and glyph of the kind before, as a starting
    // point for the program's own.
    if (value != bkCustom) {
        const KindInfo info = InfoOf(value);
        SetDefault(value == bkOK || value == bkYes);
        SetCancel(value == bkCancel || value == bkNo);
        SetCaption(info.caption);
        SetModalResult(info.result);
        const std::unique_ptr<TBitmap> glyph = KindGlyph(value);
        Glyph().SetGlyph(glyph.get());
        Glyph().SetNumGlyphs(1);
    }
    kind_ = value;
    Invalidate();
}

void TBitBtn::ActiveChanged() {
    // DrawItem's dark outline depends on GetActive, so the button must be drawn again.
    Invalidate();
}

void TBitBtn::Click() {
    if (kind_ == bkClose) {
        // A Close button closes its form, as the close box does.
        if (TCustomForm* form = GetParentForm(this)) {
            // Once Close has been asked for, TButton::Click is skipped; a button without a parent
            // form falls through to it.
            form->Close();
            return;
        }
    }
    if (kind_ == bkHelp) {
        // The help of the nearest control that has a context.
        for (TControl* c = this; c != nullptr; c = c->GetParent()) {
            // The search starts at the button itself and climbs the parents. When none has a
            // context, the click is handled as an ordinary one.
            if (c->GetHelpContext() != 0) {
                InvokeHelp(c->GetHelpContext());
                return;
            }
        }
    }
    TButton::Click();
}

void TBitBtn::DrawItem(const DRAWITEMSTRUCT& item) {
    HDC dc = item.hDC;
    const bool down = (item.itemState & ODS_SELECTED) != 0;
    const bool focused = (item.itemState & ODS_FOCUS) != 0;
    const bool disabled = (item.itemState & ODS_DISABLED) != 0;
    TRect r = item.rcItem;
    // The button Return presses has a dark outline.
    if (focused || GetActive()) {
        FrameIn(dc, r, clWindowFrame);
        Inflate(r, 1);
    }
    if (down) {
        FrameIn(dc, r, clBtnShadow);
        Inflate(r, 1);
        // A system brush, which belongs to Windows and must not be deleted, unlike the one in
        // FrameIn.
        HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
        RECT inner = r;
        FillRect(dc, &inner, face);
    } else {
        RECT frame = r;
        DrawFrameControl(dc, &frame, DFC_BUTTON, DFCS_BUTTONPUSH);
    }
    // Measured from the whole item, not from the shrunken r, so the caption stays put when the
    // outline comes and goes. For a 75 x 25 item it is (1, 1, 74, 24), and (2, 2, 75, 25) while
    // pressed.
    TRect content = item.rcItem;
    Inflate(content, 1);
    if (down) {
        Offset(content, 1, 1);
    }
    TCanvas canvas;
    canvas.SetHandle(dc);
    canvas.GetFont()->Assign(font_.get());
    Glyph().Draw(&canvas, content, GetCaption(), disabled ? bsDisabled : (down ? bsDown : bsUp));
    // The DC is only lent for this message, so it is detached before the local canvas is
    // destroyed.
    canvas.SetHandle(nullptr);
    if (focused) {
        TRect f = item.rcItem;
        Inflate(f, 4);
        RECT box = f;
        // Draw left the caption's colour in the DC, so both colours are set again for the focus
        // rectangle.
        SetTextColor(dc, GetSysColor(COLOR_WINDOWFRAME));
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        DrawFocusRect(dc, &box);
    }
}

void TBitBtn::Dispatch(TMessage& m) {
    if (m.Msg == CN_DRAWITEM) {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(m.LParam);
        if (item != nullptr) {
            DrawItem(*item);
        }
        // The message is answered here, even without an item, and does not go on to TButton.
        m.Result = TRUE;
        return;
    }
    TButton::Dispatch(m);
}

// ---------------------------------------------------------------------------
// TSpeedButton

TSpeedButton::TSpeedButton(TComponent* owner)
    : TGraphicControl(owner), TGlyphProperties([this] { Invalidate(); }) {
    // Capture matters to MouseMove and MouseUp, which have to hear of the mouse outside the button
    // to raise it and to drop the click.
    ControlStyle = TControlStyle{csCaptureMouse, csDoubleClicks};
    width_ = 23;
    height_ = 22;
}

void TSpeedButton::SetFlat(bool value) {
    if (value != flat_) {
        flat_ = value;
        Invalidate();
    }
}

void TSpeedButton::SetGroupIndex(int value) {
    if (value == groupIndex_) {
        return;
    }
    groupIndex_ = value;
    if (groupIndex_ == 0 && down_) {
        // Outside any group a button never stays down.
        down_ = false;
        state_ = bsUp;
        Invalidate();
    } else if (down_) {
        // A button that is down raises whichever button was down in the group it joins.
        ReleaseGroup();
    }
}

void TSpeedButton::SetDown(bool value) {
    if (groupIndex_ == 0) {
        value = false;
    }
    // Without allowAllUp_ the button that is down can't be raised from here; it goes up when
    // another of its group goes down, because ReleaseGroup writes the fields directly and so
    // passes this test by.
    if (value == down_ || (down_ && !allowAllUp_)) {
        return;
    }
    down_ = value;
    state_ = value ? bsExclusive : bsUp;
    Invalidate();
    if (value) {
        ReleaseGroup();
    }
}

void TSpeedButton::SetAllowAllUp(bool value) {
    allowAllUp_ = value;
    // The group shares it.
    if (groupIndex_ != 0 && parent_ != nullptr) {
        for (int i = 0; i < parent_->ControlCount(); ++i) {
            auto* b = dynamic_cast<TSpeedButton*>(parent_->Controls(i));
            if (b != nullptr && b != this && b->groupIndex_ == groupIndex_) {
                // Written to the field, not through the setter, which would walk the group again
                // for each button.
                b->allowAllUp_ = value;
            }
        }
    }
}

// A group is the speed buttons directly on one parent that share a non-zero index. This raises all
// of them but this one, so the caller sets its own down_.
void TSpeedButton::ReleaseGroup() {
    if (groupIndex_ == 0 || parent_ == nullptr) {
        return;
    }
    for (int i = 0; i < parent_->ControlCount(); ++i) {
        auto* b = dynamic_cast<TSpeedButton*>(parent_->Controls(i));
        if (b != nullptr && b != this && b->groupIndex_ == groupIndex_ && b->down_) {
            b->down_ = false;
            b->state_ = bsUp;
            b->Invalidate();
        }
    }
}

bool TSpeedButton::Inside(int x, int y) const {
    // The right and bottom edges are outside: a 23 x 22 button takes x from 0 to 22 and y from 0
    // to 21.
    return x >= 0 && x < width_ && y >= 0 && y < height_;
}

void TSpeedButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TGraphicControl::MouseDown(button, shift, x, y);
    if (button == mbLeft && enabled_) {
        // A button already down keeps its checked look through the press, but the drag still
        // starts so that MouseUp can toggle it.
        if (!down_) {
            state_ = bsDown;
            Invalidate();
        }
        dragging_ = true;
    }
}

void TSpeedButton::MouseMove(TShiftState shift, int x, int y) {
    TGraphicControl::MouseMove(shift, x, y);
    if (!dragging_) {
        return;
    }
    // Sliding off a pressed button raises it and sliding back presses it again, while one that is
    // down stays as it is.
    const TButtonState next = down_ ? bsExclusive : (Inside(x, y) ? bsDown : bsUp);
    if (next != state_) {
        state_ = next;
        Invalidate();
    }
}

void TSpeedButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TGraphicControl::MouseUp(button, shift, x, y);
    if (!dragging_) {
        return;
    }
    dragging_ = false;
    const bool click = Inside(x, y);
    if (groupIndex_ == 0) {
        state_ = bsUp;
        Invalidate();
    } else if (click) {
        SetDown(!down_);
    }
    if (groupIndex_ != 0) {
        // Brings the look back in line with down_, whether the mouse was let go outside, SetDown
        // toggled the button or SetDown refused to raise it.
        state_ = down_ ? bsExclusive : bsUp;
        Invalidate();
    }
    // Click comes last, so that a handler finds down_ and the rest of the group already in their
    // new state.
    if (click) {
        Click();
    }
}

void TSpeedButton::Paint() {
    // The drawn state is matched to enabled_ here, at paint time. Disabling overwrites state_, so
    // on enabling it is rebuilt from down_.
    if (!enabled_) {
        state_ = bsDisabled;
        dragging_ = false;
    } else if (state_ == bsDisabled) {
        state_ = down_ ? bsExclusive : bsUp;
    }
    TCanvas* canvas = GetCanvas();
    HDC dc = canvas->GetHandle();
    TRect r(0, 0, width_, height_);
    // A disabled button has bsDisabled as its state, so down_ is asked as well to keep its frame
    // sunken.
    const bool pressed = state_ == bsDown || state_ == bsExclusive || (!enabled_ && down_);
    canvas->GetBrush()->SetColor(color_);
    canvas->FillRect(r);
    if (!flat_) {
        RECT frame = r;
        DrawFrameControl(dc, &frame, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0));
    } else if (pressed || (mouseInControl_ && enabled_)) {
        RECT edge = r;
        DrawEdge(dc, &edge, pressed ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
    }
    // A button that stays down shows a checked face.
    if (state_ == bsExclusive) {
        const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
        // Every other pixel is lit, shifted by one on odd rows: 2, 4, 6 on row 2 and 3, 5, 7 on
        // row 3. Two pixels at each side are left for the frame.
        for (int y = 2; y < height_ - 2; ++y) {
            for (int x = 2 + (y & 1); x < width_ - 2; x += 2) {
                ::SetPixel(dc, x, y, light);
            }
        }
    }
    TRect content = r;
    Inflate(content, 1);
    if (pressed) {
        Offset(content, 1, 1);
    }
    canvas->GetFont()->Assign(font_.get());
    Glyph().Draw(canvas, content, GetCaption(), state_);
}

void TSpeedButton::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case CM_DIALOGCHAR:
        // The button has no window of its own, so it checks for itself that it is enabled and can
        // be seen. The result of 1 marks the key as used.
        if (IsAccel(static_cast<WORD>(m.WParam), GetCaption()) && enabled_ && visible_ &&
            parent_ != nullptr && parent_->Showing()) {
            Click();
            m.Result = 1;
            return;
        }
        break;
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE:
        // Kept up to date even while the button is not flat or is disabled, so a later change of
        // either paints correctly; a repaint is asked for just when the look depends on it.
        mouseInControl_ = m.Msg == CM_MOUSEENTER;
        if (flat_ && enabled_) {
            Invalidate();
        }
        break;
    case CM_ENABLEDCHANGED:
        if (!enabled_) {
            // Disabling in the middle of a press ends it, so the mouse going up afterwards makes
            // no click.
            dragging_ = false;
        }
        break;
    default:
        break;
    }
    TGraphicControl::Dispatch(m);
}
