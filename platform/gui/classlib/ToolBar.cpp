// TToolBar and TToolButton: a bar of buttons drawn by the layer.

#include "ActnList.h"
#include "ComCtrlsInput.h"

#include <algorithm>

namespace {

// The width a button gets on becoming a separator or divider. ArrangeButtons keeps the width such
// a button has, while the others take the bar's buttonWidth_.
constexpr int kSeparatorWidth = 8;
constexpr int kButtonTop = 2;

} // namespace

// ---------------------------------------------------------------------------
// TToolButton

TToolButton::TToolButton(TComponent* owner) : TGraphicControl(owner) {
    ControlStyle = TControlStyle{csCaptureMouse, csSetCaption, csDoubleClicks};
    width_ = 23;
    height_ = 22;
}

TToolButton::~TToolButton() {
    if (bar_ != nullptr) {
        // Leaves the bar's list, which would otherwise keep a dangling pointer. If the bar was
        // destroyed first, its destructor has already cleared bar_.
        bar_->RemoveButton(this);
    }
}

// Leaves the old bar before the parent changes and joins the new one after it, so that the layout
// run by AddButton finds the button in place. A button already on that bar is not added twice.
void TToolButton::SetParent(TWinControl* parent) {
    if (bar_ != nullptr && bar_ != parent) {
        bar_->RemoveButton(this);
    }
    TGraphicControl::SetParent(parent);
    if (auto* bar = dynamic_cast<TToolBar*>(parent); bar != nullptr && bar_ != bar) {
        bar->AddButton(this);
    }
}

void TToolButton::SetBounds(int left, int top, int width, int height) {
    TGraphicControl::SetBounds(left, top, width, height);
    // A move or resize from outside makes the bar lay out its row again, which overrides the given
    // position. The layout itself calls SetBounds, and arranging_ keeps that from starting another
    // pass.
    if (bar_ != nullptr && !bar_->arranging_) {
        bar_->ArrangeButtons();
    }
}

int TToolButton::GetIndex() const {
    if (bar_ == nullptr) {
        return -1;
    }
    const auto& list = bar_->buttons_;
    const auto it = std::find(list.begin(), list.end(), this);
    return it != list.end() ? static_cast<int>(it - list.begin()) : -1;
}

void TToolButton::SetStyle(TToolButtonStyle value) {
    if (style_ == value) {
        return;
    }
    style_ = value;
    if (value == tbsSeparator || value == tbsDivider) {
        width_ = kSeparatorWidth;
    }
    if (bar_ != nullptr) {
        bar_->ArrangeButtons();
    }
    Invalidate();
}

// The buttons that exclude each other: the unbroken run of grouped check buttons around this one.
// With such buttons at 1, 2 and 3 and a separator at 4, asking button 2 gives 1 to 3. A button
// that is off a bar, not grouped or not a check button gets just itself.
std::vector<TToolButton*> TToolButton::Group() const {
    const int at = GetIndex();
    if (at < 0 || !grouped_ || !IsCheck()) {
        return {const_cast<TToolButton*>(this)};
    }
    const auto& list = bar_->buttons_;
    auto member = [](const TToolButton* b) { return b->grouped_ && b->IsCheck(); };
    int first = at;
    while (first > 0 && member(list[static_cast<size_t>(first) - 1])) {
        --first;
    }
    int last = at;
    while (last + 1 < static_cast<int>(list.size()) &&
           member(list[static_cast<size_t>(last) + 1])) {
        ++last;
    }
    return std::vector<TToolButton*>(list.begin() + first, list.begin() + last + 1);
}

void TToolButton::SetDown(bool value) {
    if (value == down_) {
        return;
    }
    down_ = value;
    // Pressing one releases the rest of its group, writing down_ directly so that no further
    // SetDown runs. Releasing a button leaves its neighbours alone, so code may leave a group with
    // none down.
    if (value) {
        for (TToolButton* other : Group()) {
            if (other != this && other->down_) {
                other->down_ = false;
                other->Invalidate();
            }
        }
    }
    Invalidate();
}

void TToolButton::SetImageIndex(int value) {
    if (imageIndex_ != value) {
        imageIndex_ = value;
        Invalidate();
    }
}

void TToolButton::Click() {
    TGraphicControl::Click();
}

void TToolButton::SetAction(TBasicAction* action) {
    TControl::SetAction(action);
    if (TControlActionLink* link = GetActionLink()) {
        // Carries later changes of the action to the button, replacing its down state and image
        // even where ActionChange with checkDefaults would keep them.
        link->OnChange = [this](TObject* sender) {
            if (auto* a = dynamic_cast<TCustomAction*>(sender)) {
                SetDown(a->GetChecked());
                SetImageIndex(a->GetImageIndex());
            }
        };
    }
}

void TToolButton::ActionChange(TObject* sender, bool checkDefaults) {
    TGraphicControl::ActionChange(sender, checkDefaults);
    if (auto* a = dynamic_cast<TCustomAction*>(sender)) {
        // With checkDefaults set, what the button already has wins: a button that is down stays
        // down, and an image index of 0 or more is kept.
        if (!checkDefaults || !down_) {
            SetDown(a->GetChecked());
        }
        if (!checkDefaults || imageIndex_ < 0) {
            SetImageIndex(a->GetImageIndex());
        }
    }
}

void TToolButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TGraphicControl::MouseDown(button, shift, x, y);
    if (button == mbLeft && enabled_ && style_ != tbsSeparator && style_ != tbsDivider) {
        // tracking_ lasts from the press to the release, while pressed_ follows whether the
        // pointer is over the button in between.
        tracking_ = true;
        pressed_ = true;
        Invalidate();
    }
}

void TToolButton::MouseMove(TShiftState shift, int x, int y) {
    TGraphicControl::MouseMove(shift, x, y);
    if (!tracking_) {
        return;
    }
    // With a width of 23, x = 22 is inside and x = 23 outside. Dragging off raises the button and
    // coming back sinks it again; a release outside makes no click.
    const bool inside = x >= 0 && x < width_ && y >= 0 && y < height_;
    if (inside != pressed_) {
        pressed_ = inside;
        Invalidate();
    }
}

void TToolButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TGraphicControl::MouseUp(button, shift, x, y);
    if (!tracking_ || button != mbLeft) {
        return;
    }
    tracking_ = false;
    // The outcome is saved and the press state cleared first, so handlers run by Click find the
    // press finished.
    const bool click = pressed_;
    pressed_ = false;
    Invalidate();
    if (!click) {
        return;
    }
    // The down state changes before Click, so a handler reads the new one. Clicking the down
    // button of a group without allowAllUp_ changes nothing but still fires Click.
    if (IsCheck()) {
        // The down button of a group stays down unless all may be up.
        if (!down_) {
            SetDown(true);
        } else if (!grouped_ || allowAllUp_) {
            SetDown(false);
        }
    }
    Click();
}

void TToolButton::Paint() {
    if (style_ == tbsSeparator) {
        return;
    }
    TCanvas* canvas = GetCanvas();
    HDC dc = canvas->GetHandle();
    if (style_ == tbsDivider) {
        // A width of 8 gives a line from 3 to 5, of which the left edge is drawn.
        RECT line(width_ / 2 - 1, 0, width_ / 2 + 1, height_);
        DrawEdge(dc, &line, EDGE_ETCHED, BF_LEFT);
        return;
    }
    // On a flat bar a button has no edge until it is pressed, down, or under the pointer while
    // enabled. Disabling the bar draws the images of its buttons disabled too.
    const bool flat = bar_ != nullptr && bar_->flat_;
    const bool sunken = pressed_ || down_;
    const bool enabled = enabled_ && (bar_ == nullptr || bar_->GetEnabled());
    RECT r(0, 0, width_, height_);
    if (!flat) {
        DrawEdge(dc, &r, sunken ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    } else if (sunken) {
        DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
    } else if (hot_ && enabled) {
        DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT);
    }
    TCustomImageList* images = bar_ != nullptr ? bar_->images_ : nullptr;
    if (images != nullptr && imageIndex_ >= 0) {
        // The image is centred and moves one pixel right and down with a sunken button: 16 pixels
        // in a width of 23 start at 3, or at 4 when sunken.
        const int shift = sunken ? 1 : 0;
        images->Draw(canvas, (width_ - images->GetWidth()) / 2 + shift,
                     (height_ - images->GetHeight()) / 2 + shift, imageIndex_, enabled);
    }
}

void TToolButton::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE:
        // Kept up to date on a bar that is not flat as well, though only a flat one shows it and
        // needs the repaint.
        hot_ = m.Msg == CM_MOUSEENTER;
        if (bar_ != nullptr && bar_->flat_) {
            Invalidate();
        }
        break;
    case CM_ENABLEDCHANGED:
        // Disabling a button in mid-press drops the press, so the release that follows makes no
        // click.
        if (!enabled_) {
            tracking_ = false;
            pressed_ = false;
        }
        Invalidate();
        break;
    case CM_VISIBLECHANGED:
        if (bar_ != nullptr) {
            // The base class handles the message before the row closes up or opens for the button;
            // the return keeps it from being dispatched a second time below.
            TGraphicControl::Dispatch(m);
            bar_->ArrangeButtons();
            return;
        }
        break;
    default:
        break;
    }
    TGraphicControl::Dispatch(m);
}

// ---------------------------------------------------------------------------
// TToolBar

TToolBar::TToolBar(TComponent* owner)
    : TCustomControl(owner), imageLink_(std::make_unique<TChangeLink>()) {
    ControlStyle =
        TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents, csDoubleClicks, csOpaque};
    SetBounds(left_, top_, 150, 29);
    SetColor(clBtnFace);
    SetParentColor(false);
    imageLink_->OnChange = [this](TObject*) {
        for (TToolButton* b : buttons_) {
            b->Invalidate();
        }
    };
}

TToolBar::~TToolBar() {
    // Unregisters imageLink_ from the list while both the link and the buttons still exist.
    SetImages(nullptr);
    // The buttons on the bar may outlive it or go with it: either way they
    // no longer know it.
    for (TToolButton* b : buttons_) {
        b->bar_ = nullptr;
    }
    buttons_.clear();
}

TToolButton* TToolBar::Buttons(int index) const {
    if (index < 0 || index >= ButtonCount()) {
        throw EInvalidOperation(AnsiString::Format("List index out of bounds (%d)", index));
    }
    return buttons_[static_cast<size_t>(index)];
}

void TToolBar::AddButton(TToolButton* button) {
    button->bar_ = this;
    buttons_.push_back(button);
    ArrangeButtons();
}

void TToolBar::RemoveButton(TToolButton* button) {
    // The button leaves the list before the layout runs, so the ones after it move up into its
    // room.
    buttons_.erase(std::remove(buttons_.begin(), buttons_.end(), button), buttons_.end());
    button->bar_ = nullptr;
    ArrangeButtons();
}

// Lays the visible buttons out in one row from the left; hidden ones take no room. With a
// buttonWidth_ of 23, a button, a separator of 8 and another button start at 0, 23 and 31. The row
// does not wrap at the bar's width.
void TToolBar::ArrangeButtons() {
    if (arranging_) {
        return;
    }
    arranging_ = true;
    int x = 0;
    for (TToolButton* b : buttons_) {
        if (!b->GetVisible()) {
            continue;
        }
        const bool spacer = b->style_ == tbsSeparator || b->style_ == tbsDivider;
        const int width = spacer ? b->GetWidth() : buttonWidth_;
        b->SetBounds(x, kButtonTop, width, buttonHeight_);
        x += width;
    }
    arranging_ = false;
    Invalidate();
}

void TToolBar::ChangeScale(int m, int d) {
    if (m != d && d != 0) {
        // MulDiv rounds to the nearest: 23 scaled from 96 to 120 is 28.75 and becomes 29. A size
        // never falls below 1, and the layout at the end applies the new sizes whatever the base
        // call did to the bounds.
        buttonWidth_ = std::max(1, MulDiv(buttonWidth_, m, d));
        buttonHeight_ = std::max(1, MulDiv(buttonHeight_, m, d));
    }
    TCustomControl::ChangeScale(m, d);
    ArrangeButtons();
}

void TToolBar::SetFlat(bool value) {
    if (flat_ != value) {
        flat_ = value;
        Invalidate();
    }
}

void TToolBar::SetButtonWidth(int value) {
    // Zero and negative sizes are ignored without an error.
    if (value > 0 && value != buttonWidth_) {
        buttonWidth_ = value;
        ArrangeButtons();
    }
}

void TToolBar::SetButtonHeight(int value) {
    if (value > 0 && value != buttonHeight_) {
        buttonHeight_ = value;
        ArrangeButtons();
    }
}

void TToolBar::SetImages(TCustomImageList* value) {
    if (images_ == value) {
        return;
    }
    if (images_ != nullptr) {
        // The bar is tied to a list in two ways: the link reports changed images, and the free
        // notification tells of the list's destruction. Both are undone on the old list before the
        // new one is taken.
        images_->UnRegisterChanges(imageLink_.get());
        images_->RemoveFreeNotification(this);
    }
    images_ = value;
    if (images_ != nullptr) {
        images_->RegisterChanges(imageLink_.get());
        images_->FreeNotification(this);
    }
    for (TToolButton* b : buttons_) {
        b->Invalidate();
    }
}

void TToolBar::Notification(TComponent* component, TOperation operation) {
    TCustomControl::Notification(component, operation);
    if (operation == opRemove && component == images_) {
        // The list is going away, so the pointer is just dropped; Paint then draws the buttons
        // without images.
        images_ = nullptr;
        for (TToolButton* b : buttons_) {
            b->Invalidate();
        }
    }
}

void TToolBar::Paint() {
    TCanvas* canvas = GetCanvas();
    canvas->GetBrush()->SetColor(color_);
    // The bar is declared csOpaque, so it has to fill its whole area. The buttons paint
    // themselves.
    canvas->FillRect(TRect(0, 0, width_, height_));
}
