// Group boxes, drawn by the layer (an etched frame with the caption in its
// top edge), and radio groups: a group box of radio buttons made from its
// Items.

#include "StdCtrlsButtons.h"

#include <algorithm>

namespace {

// The cell height of font's text.
int TextHeightOf(TFont* font) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font->GetHandle());
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    DeleteDC(dc);
    return tm.tmHeight;
}

} // namespace

// ---------------------------------------------------------------------------
// TCustomGroupBox

TCustomGroupBox::TCustomGroupBox(TComponent* owner) : TCustomControl(owner) {
    ControlStyle = TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents,
                                 csSetCaption,      csDoubleClicks, csReplicatable};
    width_ = 185;
    height_ = 105;
}

int TCustomGroupBox::CaptionHeight() {
    return TextHeightOf(font_.get());
}

void TCustomGroupBox::AdjustClientRect(TRect& rect) {
    TCustomControl::AdjustClientRect(rect);
    rect.Top += CaptionHeight();
    rect.Left += 2;
    rect.Top += 2;
    rect.Right -= 2;
    rect.Bottom -= 2;
}

void TCustomGroupBox::Paint() {
    TCanvas* canvas = GetCanvas();
    HDC dc = canvas->GetHandle();
    const int h = CaptionHeight();
    RECT frame{0, h / 2 - 1, width_, height_};
    DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
    const AnsiString caption = GetCaption();
    if (caption.IsEmpty()) {
        return;
    }
    RECT text{0, 0, 0, h};
    DrawTextA(dc, caption.c_str(), -1, &text, DT_SINGLELINE | DT_CALCRECT);
    text.Left += 8;
    text.Right += 8;
    // The caption interrupts the frame.
    canvas->GetBrush()->SetColor(color_);
    canvas->FillRect(text);
    SetBkMode(dc, TRANSPARENT);
    if (enabled_) {
        SetTextColor(dc, ColorToRGB(font_->GetColor()));
        DrawTextA(dc, caption.c_str(), -1, &text, DT_SINGLELINE);
    } else {
        RECT lit{text.Left + 1, text.Top + 1, text.Right + 1, text.Bottom + 1};
        SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
        DrawTextA(dc, caption.c_str(), -1, &lit, DT_SINGLELINE);
        SetTextColor(dc, GetSysColor(COLOR_BTNSHADOW));
        DrawTextA(dc, caption.c_str(), -1, &text, DT_SINGLELINE);
    }
}

void TCustomGroupBox::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case CM_DIALOGCHAR:
        // Its letter moves the focus to the first control inside.
        if (IsAccel(static_cast<WORD>(m.WParam), GetCaption()) && CanFocus()) {
            if (TWinControl* first = FindNextControl(nullptr, true, true, true)) {
                first->SetFocus();
            }
            m.Result = 1;
            return;
        }
        break;
    case CM_FONTCHANGED:
        TCustomControl::Dispatch(m);
        Realign();
        return;
    case CM_TEXTCHANGED:
        Invalidate();
        break;
    default:
        break;
    }
    TCustomControl::Dispatch(m);
}

// ---------------------------------------------------------------------------
// TCustomRadioGroup

// The radio group's items: every change the list announces (a string put
// in place too) shows in the buttons at once; the list's OnChange stays the
// program's.
class TCustomRadioGroup::Items : public TStringList {
public:
    explicit Items(TCustomRadioGroup* group) : group_(group) {}

protected:
    void Changed() override {
        TStringList::Changed();
        group_->ItemsChanged();
    }

private:
    TCustomRadioGroup* group_;
};

class TCustomRadioGroup::GroupButton : public TRadioButton {
public:
    explicit GroupButton(TCustomRadioGroup* group) : TRadioButton(group), group_(group) {
        SetVisible(false);
        SetEnabled(group->GetEnabled());
        SetParentShowHint(false);
        SetParent(group);
    }

    void Click() override {
        TRadioButton::Click();
        group_->ButtonClicked(this);
    }

    using TRadioButton::SetClicksDisabled;

private:
    TCustomRadioGroup* group_;
};

TCustomRadioGroup::TCustomRadioGroup(TComponent* owner)
    : TCustomGroupBox(owner), items_(std::make_unique<Items>(this)) {
    ControlStyle = TControlStyle{csSetCaption, csDoubleClicks};
}

TCustomRadioGroup::~TCustomRadioGroup() {
    updating_ = true;
    // The buttons are owned as components; they go with the group.
    buttons_.clear();
}

void TCustomRadioGroup::SetItems(const TStrings* items) {
    items_->Assign(items);
}

TRadioButton* TCustomRadioGroup::GetButton(int index) const {
    return index >= 0 && index < static_cast<int>(buttons_.size()) ? buttons_[index] : nullptr;
}

void TCustomRadioGroup::ItemsChanged() {
    if (updating_) {
        return;
    }
    const int count = items_->Count();
    if (itemIndex_ >= count) {
        itemIndex_ = count - 1;
    }
    updating_ = true;
    while (static_cast<int>(buttons_.size()) < count) {
        buttons_.push_back(new GroupButton(this));
    }
    while (static_cast<int>(buttons_.size()) > count) {
        GroupButton* last = buttons_.back();
        buttons_.pop_back();
        delete last;
    }
    for (int i = 0; i < count; ++i) {
        buttons_[i]->SetCaption(static_cast<const TStrings*>(items_.get())->Get(i));
        buttons_[i]->SetClicksDisabled(true);
        buttons_[i]->SetChecked(i == itemIndex_);
        buttons_[i]->SetClicksDisabled(false);
    }
    updating_ = false;
    ArrangeButtons();
    Invalidate();
}

void TCustomRadioGroup::SetItemIndex(int value) {
    value = std::clamp(value, -1, static_cast<int>(buttons_.size()) - 1);
    if (value == itemIndex_) {
        return;
    }
    if (itemIndex_ >= 0) {
        buttons_[itemIndex_]->SetChecked(false);
    }
    itemIndex_ = value;
    // Checking the button fires its click, which the group passes on.
    if (itemIndex_ >= 0) {
        buttons_[itemIndex_]->SetChecked(true);
    }
}

void TCustomRadioGroup::ButtonClicked(GroupButton* button) {
    if (updating_) {
        return;
    }
    const auto it = std::find(buttons_.begin(), buttons_.end(), button);
    itemIndex_ = it != buttons_.end() ? static_cast<int>(it - buttons_.begin()) : -1;
    Changed();
    Click();
}

void TCustomRadioGroup::SetColumns(int value) {
    value = std::clamp(value, 1, 16);
    if (value != columns_) {
        columns_ = value;
        ArrangeButtons();
        Invalidate();
    }
}

void TCustomRadioGroup::BoundsChanged() {
    TCustomGroupBox::BoundsChanged();
    ArrangeButtons();
}

// The buttons fill the box below the caption, column by column, each as
// wide as its column and as high as its share of the rows; what the rows
// leave over is split above and below.
void TCustomRadioGroup::ArrangeButtons() {
    const int count = static_cast<int>(buttons_.size());
    if (count == 0) {
        return;
    }
    const int textHeight = CaptionHeight();
    const int perColumn = (count + columns_ - 1) / columns_;
    const int buttonWidth = (width_ - 10) / columns_;
    const int space = height_ - textHeight - 5;
    const int buttonHeight = space / perColumn;
    const int topMargin = textHeight + 1 + (space % perColumn) / 2;
    for (int i = 0; i < count; ++i) {
        buttons_[i]->SetBounds((i / perColumn) * buttonWidth + 8,
                               (i % perColumn) * buttonHeight + topMargin, buttonWidth,
                               buttonHeight);
        buttons_[i]->SetVisible(true);
    }
}

void TCustomRadioGroup::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case CM_ENABLEDCHANGED:
        for (GroupButton* b : buttons_) {
            b->SetEnabled(enabled_);
        }
        break;
    case CM_FONTCHANGED:
        TCustomGroupBox::Dispatch(m);
        ArrangeButtons();
        return;
    default:
        break;
    }
    TCustomGroupBox::Dispatch(m);
}
