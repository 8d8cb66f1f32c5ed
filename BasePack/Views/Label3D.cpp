// TLabel3D: raised, recessed, shadowed and turned captions, borders, and the
// link behaviour.

#include "Label3D.h"

#include "platform/gui/Forms.h"
#include "platform/gui/Services.h"

#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace {

// Adding or subtracting 360 until the angle fits, without a loop: a negative angle
// rises to 0..359, one above 360 falls to 1..360.
int NormaliseDegrees(int value) {
    // The remainder keeps the sign of the dividend, so a negative one is lifted by a full turn:
    // -90 gives 270, while -720 gives 0 and needs no lift.
    if (value < 0) {
        value %= 360;
        return value < 0 ? value + 360 : value;
    }
    // Taking 1 off before the remainder and adding it afterwards keeps whole turns at 360 instead
    // of 0: 361 gives 1, 720 gives 360. A value of exactly 360 passes through unchanged.
    if (value > 360) {
        return (value - 1) % 360 + 1;
    }
    return value;
}

double SinDeg(double degrees) {
    return std::sin(degrees * std::numbers::pi / 180.0);
}

double CosDeg(double degrees) {
    return std::cos(degrees * std::numbers::pi / 180.0);
}

// Cuts toward zero, so the tiny remainders that sine and cosine leave at right angles vanish
// instead of adding a pixel.
int Trunc(double value) {
    return static_cast<int>(value);
}

// One drawing of the caption, moved by dx and dy from its place. DoDrawText collects these in
// painting order, later ones covering earlier ones.
struct Pass {
    int dx;
    int dy;
    TColor colour;
};

} // namespace

TLabel3D::TLabel3D(TComponent* owner) : TCustomLabel(owner) {
    // The face is set quietly: with neither caption nor parent yet there is
    // nothing to show, and a measure here would load a face of its own,
    // which the font its owner gives the label next makes useless.
    TNotifyEvent changed = std::move(font_->OnChange);
    // With its handler moved out, the font has nobody to notify here; the handler goes back right
    // after the name is set.
    font_->SetName("Arial");
    font_->OnChange = std::move(changed);
    // What the change would have done besides measuring: a font of its own
    // is no longer the parent's.
    SetParentFont(false);
}

void TLabel3D::SetEscapement(int value) {
    // Normalised before the comparison, so setting -90 on a label already at 270 changes nothing.
    // 0 and 360 stay different values, and 360 is drawn by the turned path.
    value = NormaliseDegrees(value);
    if (value != escapement_) {
        escapement_ = value;
        // A turned text takes another box.
        AdjustBounds();
        // Still needed after AdjustBounds, which leaves a turned label's box alone when
        // auto-sizing is off.
        Invalidate();
    }
}

void TLabel3D::SetTextStyle(TTextStyle value) {
    if (value != textStyle_) {
        textStyle_ = value;
        Invalidate();
    }
}

void TLabel3D::SetRaiseColor(TColor value) {
    raiseColor_ = value;
    Invalidate();
}

void TLabel3D::SetRecessColor(TColor value) {
    recessColor_ = value;
    Invalidate();
}

void TLabel3D::SetColorRR(TColor recess, TColor raise) {
    recessColor_ = recess;
    raiseColor_ = raise;
    Invalidate();
}

void TLabel3D::SetShift(int value) {
    shift_ = value;
    Invalidate();
}

// The shift is a pixel distance and grows with the label: a shift of 2 scaled by 144/96 becomes 3.
// Equal factors leave it alone, and a zero divisor never reaches MulDiv.
void TLabel3D::ChangeScale(int m, int d) {
    TCustomLabel::ChangeScale(m, d);
    if (m != d && d != 0) {
        SetShift(MulDiv(shift_, m, d));
    }
}

void TLabel3D::SetBorder(bool value) {
    border_ = value;
    Invalidate();
}

void TLabel3D::SetBorderColor(TColor value) {
    borderColor_ = value;
    GetCanvas()->GetPen()->SetColor(value);
    Invalidate();
}

void TLabel3D::SetBorderWidth(int value) {
    borderWidth_ = value;
    GetCanvas()->GetPen()->SetWidth(value);
    Invalidate();
}

void TLabel3D::SetBorderPenStyle(TPenStyle value) {
    borderPenStyle_ = value;
    GetCanvas()->GetPen()->SetStyle(value);
    Invalidate();
}

void TLabel3D::SetBorderType(TBorderType value) {
    borderType_ = value;
    Invalidate();
}

void TLabel3D::SetEllipsesStyle(TEllipsesStyle value) {
    if (value != ellipsesStyle_) {
        ellipsesStyle_ = value;
        // An ellipsis appears only where the box is too small for the text, so the box must stop
        // following the caption. Returning to esNone does not turn auto-sizing on again.
        if (value != esNone) {
            SetAutoSize(false);
        }
        Invalidate();
    }
}

void TLabel3D::Paint() {
    TCanvas* canvas = GetCanvas();
    const TRect client = GetClientRect();
    if (!GetTransparent()) {
        canvas->GetBrush()->SetColor(color_);
        canvas->GetBrush()->SetStyle(bsSolid);
        canvas->FillRect(client);
    }
    // Rectangle fills its inside with the current brush; a clear one lets the border leave the
    // background as it is.
    canvas->GetBrush()->SetStyle(bsClear);
    if (border_ && borderWidth_ > 0) {
        DrawBorder();
    }
    UINT flags = DT_EXPANDTABS | (GetWordWrap() ? DT_WORDBREAK : 0);
    const TAlignment alignment = GetAlignment();
    flags |= alignment == taCenter ? DT_CENTER : alignment == taRightJustify ? DT_RIGHT : DT_LEFT;
    TRect rect = client;
    DoDrawText(rect, flags);
}

void TLabel3D::DrawBorder() {
    TCanvas* canvas = GetCanvas();
    TPen* pen = canvas->GetPen();
    // The recessed and raised types change the pen's colour; every paint
    // starts from the label's own.
    pen->SetColor(borderColor_);
    pen->SetWidth(borderWidth_);
    pen->SetStyle(borderPenStyle_);
    if (borderType_ == btDefault) {
        canvas->Rectangle(GetClientRect());
        return;
    }
    // The last column and row inside the label: a width of 100 gives column 99.
    const int right = GetWidth() - 1;
    const int bottom = GetHeight() - 1;
    const TColor grey = static_cast<TColor>(0x808080);
    const TColor topLeft = borderType_ == btRecessed ? grey : clWhite;
    const TColor bottomRight = borderType_ == btRecessed ? clWhite : grey;
    // One colour runs from the bottom left corner up and along the top; the other continues from
    // the top right corner, where the pen stands, down and back. Every type except btDefault and
    // btRecessed gets white at the top left and grey at the bottom right.
    pen->SetColor(topLeft);
    canvas->MoveTo(0, bottom);
    canvas->LineTo(0, 0);
    canvas->LineTo(right, 0);
    pen->SetColor(bottomRight);
    canvas->LineTo(right, bottom);
    canvas->LineTo(0, bottom);
}

// Measures the unturned text, then works out the box it fills once turned and the point inside
// that box where its origin must lie. Expects escapement_ within 0..360. A text of 100 by 20 at 90
// degrees gives a box of 20 by 100 with the origin at (0, 100); at 180 degrees the box is 100 by
// 20 with the origin at (100, 20). Leaves the label's font set on the canvas.
TLabel3D::RotatedPlace TLabel3D::PlaceRotated(const AnsiString& text) {
    TCanvas* canvas = GetCanvas();
    canvas->SetFont(font_.get());
    const TSize extent = canvas->TextExtent(text);
    const double cx = extent.cx;
    const double cy = extent.cy;
    const double a = escapement_;
    RotatedPlace place;
    if (a <= 90) {
        place.x = 0;
        place.y = Trunc(SinDeg(a) * cx);
    } else if (a <= 180) {
        place.x = Trunc(-CosDeg(a) * cx);
        place.y = Trunc(SinDeg(a) * cx) + Trunc(CosDeg(180 - a) * cy);
    } else if (a <= 270) {
        place.x = Trunc(SinDeg(a - 180) * cy) - Trunc(CosDeg(a) * cx);
        place.y = Trunc(SinDeg(270 - a) * cy);
    } else {
        place.x = Trunc(SinDeg(360 - a) * cy);
        place.y = 0;
    }
    place.width = Trunc(std::fabs(CosDeg(a) * cx)) + Trunc(std::fabs(SinDeg(a) * cy));
    place.height = Trunc(std::fabs(SinDeg(a) * cx)) + Trunc(std::fabs(CosDeg(a) * cy));
    return place;
}

// Draws with a temporary turned copy of the label's font. TextOutA knows no DrawText flags, so a
// turned caption is a single line without wrapping or ellipsis.
void TLabel3D::DrawRotated(const AnsiString& text, int x, int y, TColor colour) {
    TCanvas* canvas = GetCanvas();
    canvas->SetFont(font_.get());
    canvas->GetFont()->SetColor(colour);
    HDC dc = canvas->GetHandle();
    LOGFONTA lf{};
    GetObject(font_->GetHandle(), sizeof(lf), &lf);
    // The font description counts in tenths of a degree: 90 becomes 900.
    lf.lfEscapement = escapement_ * 10;
    lf.lfOrientation = escapement_ * 10;
    HFONT turned = CreateFontIndirect(&lf);
    HGDIOBJ previous = SelectObject(dc, turned);
    SetTextColor(dc, ColorToRGB(colour));
    // An opaque background would wipe out the copies already drawn underneath.
    SetBkMode(dc, TRANSPARENT);
    TextOutA(dc, x, y, text.c_str(), static_cast<int>(text.Length()));
    // A font must not be deleted while it is selected into a device context, so the previous one
    // goes back first.
    SelectObject(dc, previous);
    DeleteObject(turned);
}

// Serves two callers: with DT_CALCRECT it only writes the needed size into rect, otherwise it
// paints and leaves rect unchanged.
void TLabel3D::DoDrawText(TRect& rect, UINT flags) {
    AnsiString text = GetLabelText();
    const bool measuring = (flags & DT_CALCRECT) != 0;
    // Such a caption has nothing visible to measure; the added space gives the box the height of a
    // line.
    if (measuring && (text.IsEmpty() || (GetShowAccelChar() && text == "&"))) {
        text += " ";
    }
    if (!GetShowAccelChar()) {
        flags |= DT_NOPREFIX;
    }
    if (ellipsesStyle_ == esEnd) {
        flags |= DT_END_ELLIPSIS;
    } else if (ellipsesStyle_ == esPath) {
        flags |= DT_PATH_ELLIPSIS;
    }
    if (escapement_ == 0) {
        // DrawText honours vertical centring and bottom alignment only together with
        // DT_SINGLELINE, so these layouts keep the caption on one line.
        if (GetLayout() == tlCenter) {
            flags |= DT_VCENTER | DT_SINGLELINE;
        } else if (GetLayout() == tlBottom) {
            flags |= DT_BOTTOM | DT_SINGLELINE;
        }
    }
    TCanvas* canvas = GetCanvas();
    canvas->SetFont(font_.get());

    if (measuring) {
        if (escapement_ != 0) {
            const RotatedPlace place = PlaceRotated(text);
            rect.Right = rect.Left + place.width;
            rect.Bottom = rect.Top + place.height;
            return;
        }
        RECT r = rect;
        DrawTextA(canvas->GetHandle(), text.c_str(), -1, &r, flags);
        rect = r;
        return;
    }

    // The copies first, the caption over them.
    std::vector<Pass> passes;
    const int s = shift_;
    if (textStyle_ != tsNone) {
        // The first colour goes to the lower right, the second to the upper left. With a shift of
        // 2, tsRaised draws recess-coloured copies at (2, 2), (2, 0) and (0, 2); tsShadow keeps
        // the diagonal one alone; tsLightRaised adds three raise-coloured copies at the negative
        // offsets.
        const bool recessFirst =
            textStyle_ == tsRaised || textStyle_ == tsLightRaised || textStyle_ == tsShadow;
        const TColor first = recessFirst ? recessColor_ : raiseColor_;
        passes.push_back({s, s, first});
        if (textStyle_ != tsShadow) {
            passes.push_back({s, 0, first});
            passes.push_back({0, s, first});
        }
        if (textStyle_ == tsLightRaised || textStyle_ == tsHeavyRecessed) {
            const TColor second = textStyle_ == tsLightRaised ? raiseColor_ : recessColor_;
            passes.push_back({-s, -s, second});
            passes.push_back({-s, 0, second});
            passes.push_back({0, -s, second});
        }
    }
    // Pushed last so that it lies on top. Disabling the label greys this pass alone; the copies
    // keep their colours.
    passes.push_back({0, 0, GetEnabled() ? font_->GetColor() : clGrayText});

    if (escapement_ == 0) {
        for (const Pass& pass : passes) {
            canvas->GetFont()->SetColor(pass.colour);
            // The whole rectangle moves, keeping its size, so each copy wraps and aligns exactly
            // like the caption.
            RECT r{rect.Left + pass.dx, rect.Top + pass.dy, rect.Right + pass.dx,
                   rect.Bottom + pass.dy};
            DrawTextA(canvas->GetHandle(), text.c_str(), -1, &r, flags);
        }
        return;
    }
    RotatedPlace place = PlaceRotated(text);
    // An auto-sized box already fits the turned text. Otherwise the alignment places it in both
    // directions: centred in the middle, right-justified in the bottom right corner. A turned box
    // 100 wide in a label of 200 moves right by 50.
    if (!GetAutoSize()) {
        if (GetAlignment() == taCenter) {
            place.x += (GetWidth() - place.width) / 2;
            place.y += (GetHeight() - place.height) / 2;
        } else if (GetAlignment() == taRightJustify) {
            place.x += GetWidth() - place.width;
            place.y += GetHeight() - place.height;
        }
    }
    for (const Pass& pass : passes) {
        DrawRotated(text, place.x + pass.dx, place.y + pass.dy, pass.colour);
    }
}

void TLabel3D::AdjustBounds() {
    if (escapement_ == 0) {
        TCustomLabel::AdjustBounds();
        return;
    }
    if (!GetAutoSize() || ComponentState.Contains(csLoading)) {
        return;
    }
    // A memory device context allows measuring without a window to draw on. The canvas borrows it
    // and must let go before it is deleted.
    HDC dc = CreateCompatibleDC(nullptr);
    TCanvas* canvas = GetCanvas();
    canvas->SetHandle(dc);
    AnsiString text = GetLabelText();
    if (text.IsEmpty()) {
        text = " ";
    }
    const RotatedPlace place = PlaceRotated(text);
    canvas->SetHandle(nullptr);
    DeleteDC(dc);
    SetBounds(left_, top_, place.width, place.height);
}

void TLabel3D::MouseEnter() {
    if (labelStyle_ != lsDefault) {
        // Saved before the hover colour replaces it, since MouseLeave restores the font's colour
        // from here.
        savedColor_ = font_->GetColor();
        TFontStyles style = font_->GetStyle();
        style << fsUnderline;
        font_->SetStyle(style);
        SetCursor(crHandPoint);
        font_->SetColor(hoverColor_);
    }
    if (OnMouseEnter) {
        OnMouseEnter(this);
    }
}

void TLabel3D::MouseLeave() {
    if (labelStyle_ != lsDefault) {
        SetCursor(crDefault);
        TFontStyles style = font_->GetStyle();
        style >> fsUnderline;
        font_->SetStyle(style);
        font_->SetColor(savedColor_);
    }
    if (OnMouseExit) {
        OnMouseExit(this);
    }
}

void TLabel3D::Dispatch(TMessage& message) {
    switch (message.Msg) {
    case CM_MOUSEENTER:
        // The inherited handling runs first, so the link look and the event handler come on top of
        // it.
        TCustomLabel::Dispatch(message);
        MouseEnter();
        return;
    case CM_MOUSELEAVE:
        TCustomLabel::Dispatch(message);
        MouseLeave();
        return;
    default:
        TCustomLabel::Dispatch(message);
        return;
    }
}

void TLabel3D::Click() {
    // Without a link style or an address there is nothing to open, and the label acts as a plain
    // one.
    if (labelStyle_ == lsDefault || address_.IsEmpty()) {
        TCustomLabel::Click();
        return;
    }
    try {
        SetCursor(crAppStart);
        // Handles waiting messages before the shell call, so other handlers can run at this point.
        Application->ProcessMessages();
        const AnsiString target = labelStyle_ == lsEMailAddress ? "mailto:" + address_ : address_;
        ShellExecuteA(nullptr, nullptr, target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        // The pointer is still taken to be over the link, so it returns to the hand and not to the
        // default cursor.
        SetCursor(crHandPoint);
    } catch (...) {
        // The plain click happens whatever the shell did; the error goes on.
        SetCursor(crHandPoint);
        TCustomLabel::Click();
        throw;
    }
    TCustomLabel::Click();
}
