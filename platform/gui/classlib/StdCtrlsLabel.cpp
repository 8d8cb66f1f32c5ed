// TCustomLabel: a caption drawn by the layer with DrawText.

#include "StdCtrlsText.h"

// Draws a caption straight onto the canvas and keeps the label's size in step with it. Setters
// that change the text's extent go through AdjustBounds, which measures with DoDrawText; Paint
// draws through the same DoDrawText, so both agree on font and prefix handling. Dispatch feeds
// caption and font changes into that path and turns an accelerator into focus for focusControl_, a
// pointer the label does not own and clears in Notification.
TCustomLabel::TCustomLabel(TComponent* owner) : TGraphicControl(owner) {
    ControlStyle =
        TControlStyle{csSetCaption, csOpaque, csReplicatable, csClickEvents, csDoubleClicks};
    SetBounds(left_, top_, 65, 17);
}

void TCustomLabel::SetFocusControl(TWinControl* value) {
    if (value == focusControl_) {
        return;
    }
    TWinControl* old = focusControl_;
    focusControl_ = value;
    // Registration moves with the pointer: without FreeNotification on the new control,
    // Notification could not clear focusControl_ when that control is freed.
    if (old != nullptr) {
        old->RemoveFreeNotification(this);
    }
    if (value != nullptr) {
        value->FreeNotification(this);
    }
}

void TCustomLabel::Notification(TComponent* component, TOperation operation) {
    TGraphicControl::Notification(component, operation);
    if (operation == opRemove && component == focusControl_) {
        focusControl_ = nullptr;
    }
}

void TCustomLabel::SetAlignment(TAlignment value) {
    if (alignment_ != value) {
        alignment_ = value;
        Invalidate();
    }
}

void TCustomLabel::SetAutoSize(bool value) {
    if (autoSize_ != value) {
        autoSize_ = value;
        AdjustBounds();
    }
}

void TCustomLabel::SetLayout(TTextLayout value) {
    if (layout_ != value) {
        layout_ = value;
        Invalidate();
    }
}

void TCustomLabel::SetShowAccelChar(bool value) {
    if (showAccelChar_ != value) {
        showAccelChar_ = value;
        AdjustBounds();
        Invalidate();
    }
}

void TCustomLabel::SetTransparent(bool value) {
    if (transparent_ != value) {
        transparent_ = value;
        if (value) {
            ControlStyle >> csOpaque;
        } else {
            ControlStyle << csOpaque;
        }
        Invalidate();
    }
}

void TCustomLabel::SetWordWrap(bool value) {
    if (wordWrap_ != value) {
        wordWrap_ = value;
        AdjustBounds();
        Invalidate();
    }
}

void TCustomLabel::DoDrawText(TRect& rect, UINT flags) {
    AnsiString text = GetLabelText();
    // An empty caption, or a lone & taken as a prefix, would measure without a line height; the
    // added space keeps an autosized label one line high. Drawing adds nothing.
    if ((flags & DT_CALCRECT) != 0 && (text.IsEmpty() || (showAccelChar_ && text == "&"))) {
        text += " ";
    }
    if (!showAccelChar_) {
        flags |= DT_NOPREFIX;
    }
    TCanvas* canvas = GetCanvas();
    canvas->SetFont(font_.get());
    if (!enabled_) {
        canvas->GetFont()->SetColor(clGrayText);
    }
    RECT r = rect;
    DrawTextA(canvas->GetHandle(), text.c_str(), -1, &r, flags);
    rect = r;
}

void TCustomLabel::Paint() {
    TCanvas* canvas = GetCanvas();
    const TRect client = GetClientRect();
    if (!transparent_) {
        canvas->GetBrush()->SetColor(color_);
        canvas->GetBrush()->SetStyle(bsSolid);
        canvas->FillRect(client);
    }
    canvas->GetBrush()->SetStyle(bsClear);
    UINT flags = DT_EXPANDTABS | (wordWrap_ ? DT_WORDBREAK : 0);
    flags |= alignment_ == taCenter ? DT_CENTER : alignment_ == taRightJustify ? DT_RIGHT : DT_LEFT;
    TRect rect = client;
    if (layout_ != tlTop) {
        // DrawText centres vertically only single lines, so the block is measured with the same
        // wrapping flags and moved down. Client height 40 and text height 16 give offset 24: Top
        // becomes 24 at the bottom, 12 in the centre.
        TRect measured = client;
        DoDrawText(measured, flags | DT_CALCRECT);
        const int offset = client.Height() - measured.Height();
        rect.Top += layout_ == tlBottom ? offset : offset / 2;
    }
    DoDrawText(rect, flags);
}

void TCustomLabel::AdjustBounds() {
    if (!autoSize_ || ComponentState.Contains(csLoading)) {
        return;
    }
    // A memory DC suffices for measuring, so the label need not be painting. The canvas must drop
    // the handle before DeleteDC destroys it.
    HDC dc = CreateCompatibleDC(nullptr);
    TCanvas* canvas = GetCanvas();
    canvas->SetHandle(dc);
    TRect rect = GetClientRect();
    DoDrawText(rect, DT_EXPANDTABS | DT_CALCRECT | (wordWrap_ ? DT_WORDBREAK : 0));
    canvas->SetHandle(nullptr);
    DeleteDC(dc);
    int x = left_;
    // Holds the aligned edge or centre still while the width changes. Left 10, width 100 and
    // measured width 60 give x 50 when right-justified, keeping the right edge at 110, and x 30
    // when centred.
    if (alignment_ == taRightJustify) {
        x += width_ - rect.Right;
    } else if (alignment_ == taCenter) {
        x += (width_ - rect.Right) / 2;
    }
    SetBounds(x, top_, rect.Right, rect.Bottom);
}

void TCustomLabel::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case CM_TEXTCHANGED:
        Invalidate();
        AdjustBounds();
        return;
    case CM_FONTCHANGED:
    case CM_PARENTFONTCHANGED:
        TGraphicControl::Dispatch(m);
        AdjustBounds();
        return;
    case CM_DIALOGCHAR:
        // Alt+its letter (or the letter where the focus control takes no
        // characters) focuses the control the label names.
        if (focusControl_ != nullptr && enabled_ && showAccelChar_ &&
            IsAccel(static_cast<WORD>(m.WParam), GetCaption()) && focusControl_->CanFocus()) {
            focusControl_->SetFocus();
            m.Result = 1;
            return;
        }
        TGraphicControl::Dispatch(m);
        return;
    default:
        TGraphicControl::Dispatch(m);
        return;
    }
}
