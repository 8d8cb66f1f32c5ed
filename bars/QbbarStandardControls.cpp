// The standard item controls: the button's control, which measures and
// paints itself on toolbars and in menu rows, toggles checked buttons and
// carries the drop-down arrow part.

#include "bars/QbbarBars.h"
#include "bars/QbbarItemControls.h"
#include "bars/QbbarItems.h"
#include "bars/QbbarManager.h"
#include "bars/QbbarRegistry.h"
#include "bars/QbbarTypes.h"
#include "bars/Qbbar_p.h"

namespace {

// Implements the button's control on top of its item: style, checked state and drop-down menu are
// read from the button at each call, while droppedDown_ is kept here. GetPaintStyle and ArrowWidth
// feed both the measuring and the painting, so these two sides must change together. ControlClick
// opens the menu when the arrow part is pressed; ControlUnclick toggles a checked button,
// inactivates the control and passes the click to the base class. DoDropDown sets droppedDown_ and
// DoCloseUp clears it; in between, further openings and releases are ignored.
const WORD kVkUp = 38;
const WORD kVkRight = 39;
const WORD kVkDown = 40;

} // namespace

// Null when there is no item or it is no button; the getters below then answer neutral values:
// bsDefault, false or 0.
TqbBarButton* TqbBarButtonControl::GetButton() const {
    return dynamic_cast<TqbBarButton*>(GetItem());
}

TqbBarButtonStyle TqbBarButtonControl::GetButtonStyle() const {
    TqbBarButton* button = GetButton();
    return button != nullptr ? button->GetButtonStyle() : bsDefault;
}

bool TqbBarButtonControl::GetDown() const {
    TqbBarButton* button = GetButton();
    return button != nullptr && button->GetDown();
}

bool TqbBarButtonControl::GetDropDownEnabled() const {
    TqbBarButton* button = GetButton();
    return button != nullptr && button->GetDropDownEnabled();
}

int TqbBarButtonControl::GetGroupIndex() const {
    TqbBarButton* button = GetButton();
    return button != nullptr ? button->GetGroupIndex() : 0;
}

bool TqbBarButtonControl::GetLowered() const {
    TqbBarButton* button = GetButton();
    return button != nullptr && button->GetLowered();
}

// The link's style, or psStandard without a link. Sizes are taken from this answer too, so the
// change to a caption also widens the button.
TqbBarPaintStyle TqbBarButtonControl::GetPaintStyle() {
    TqbBarItemLink* link = GetItemLink();
    TqbBarPaintStyle style = link != nullptr ? link->GetPaintStyle() : psStandard;
    // A toolbar button without a picture shows its caption.
    if (style == psStandard && !ParentIsMenu() && !ImageExists()) {
        style = psCaption;
    }
    return style;
}

int TqbBarButtonControl::ArrowWidth() {
    if (ParentIsMenu()) {
        // The division comes first and drops the remainder: a text height of 18 gives 4 * 3 + 1 =
        // 13.
        return GetParent()->GetTextHeight() / 4 * 3 + 1;
    }
    TqbBarManager* manager = GetBarManager();
    return manager != nullptr ? manager->GetButtonArrowWidthReal() : 0;
}

bool TqbBarButtonControl::MouseOverArrow() {
    if (GetButtonStyle() != bsDropDown || GetParent() == nullptr ||
        !GetParent()->HandleAllocated()) {
        return false;
    }
    // Takes the cursor's position at the time of the call, not the one stored in the message being
    // handled.
    POINT p{};
    GetCursorPos(&p);
    ScreenToClient(GetParent()->GetHandle(), &p);
    TRect r = GetParent()->GetItemRect(this);
    // The arrow part is the right end of the item: with the item at 100 to 140 and an arrow width
    // of 12 it is 128 to 140.
    r.Left = r.Right - ArrowWidth();
    RECT rect = r;
    return rect.Contains(p);
}

bool TqbBarButtonControl::ArrowPressed() {
    return MousePressed() && MouseOverArrow();
}

// GetWidth adds the arrow part by this style, so the whole bar is redone and not this control
// alone.
void TqbBarButtonControl::ButtonStyleChanged() {
    if (GetParent() != nullptr) {
        GetParent()->RepaintBar();
    }
}

void TqbBarButtonControl::PaintStyleChanged() {
    ButtonStyleChanged();
}

void TqbBarButtonControl::GlyphChanged() {
    TqbBarItemLink* link = GetItemLink();
    // Asks the link's own style: GetPaintStyle would already answer psCaption for a standard
    // button without a picture and so hide the switch.
    if (link != nullptr && link->GetPaintStyle() != psStandard) {
        Repaint();
    } else if (GetParent() != nullptr) {
        // A picture coming or going switches a standard toolbar button
        // between picture and caption.
        GetParent()->RepaintBar();
    }
}

// Selection does not show while the bar is being customised, but a pressed control still does. A
// selected control needs a parent here; Paint has checked for one.
bool TqbBarButtonControl::DrawSelected() {
    return (GetIsSelected() && !GetParent()->GetIsCustomizing()) || GetPressed();
}

// On a toolbar this is true; in a menu the button decides, so that a row can leave its menu open
// after a click.
bool TqbBarButtonControl::IsDestroyOnClick() {
    if (!ParentIsMenu()) {
        return true;
    }
    TqbBarButton* button = GetButton();
    return button == nullptr || button->GetCloseSubMenuOnClick();
}

bool TqbBarButtonControl::WantsKey(WORD key) {
    if (TqbBarItemControl::WantsKey(key)) {
        return true;
    }
    if (GetButtonStyle() != bsDropDown) {
        return false;
    }
    // A menu opens beside its row, hence Right; a toolbar button takes Up and Down.
    return ParentIsMenu() ? key == kVkRight : (key == kVkUp || key == kVkDown);
}

void TqbBarButtonControl::KeyDown(WORD key) {
    // The range 38 to 40 holds Up, Right and Down. Which of them suits a menu or a toolbar is
    // settled in WantsKey and not tested again.
    if (key >= kVkUp && key <= kVkDown) {
        DoDropDown(false);
    }
}

TqbBarSubMenuControl* TqbBarButtonControl::GetDropDownMenuControl() const {
    TqbBarButton* button = GetButton();
    TqbBarPopupMenu* menu = button != nullptr ? button->GetDropDownMenu() : nullptr;
    return menu != nullptr ? menu->GetSubMenuControl() : nullptr;
}

void TqbBarButtonControl::ControlInactivate(bool immediately) {
    TqbBarItemControl::ControlInactivate(immediately);
    // Only hides the menu; droppedDown_ stays set until DoCloseUp clears it.
    if (GetButtonStyle() == bsDropDown && droppedDown_) {
        if (TqbBarSubMenuControl* menu = GetDropDownMenuControl()) {
            menu->Hide();
        }
    }
}

void TqbBarButtonControl::ControlClick(bool byMouse) {
    TqbBarItemControl::ControlClick(byMouse);
    if (GetButtonStyle() == bsDropDown && ArrowPressed()) {
        DoDropDown(true);
        return;
    }
    // Paint works out the pressed look only after its menu branch has returned, so a plain menu
    // row needs no repaint here.
    if (!ParentIsMenu() || GetButtonStyle() == bsDropDown) {
        Repaint();
    }
}

void TqbBarButtonControl::ControlUnclick(bool byMouse) {
    // While the menu is open, the release belongs to the press that opened it and must not count
    // as a click.
    if (droppedDown_) {
        return;
    }
    // Toggling and inactivating may end in the destruction of this control, so the token is asked
    // after each before a member is used again.
    const TqbLifeToken self(this);
    if (GetButtonStyle() == bsChecked) {
        if (TqbBarButton* button = GetButton()) {
            button->SetDown(!button->GetDown());
        }
        if (!self.Alive()) {
            return;
        }
    }
    ControlInactivate(true);
    if (!self.Alive()) {
        return;
    }
    TqbBarItemControl::ControlUnclick(byMouse);
}

void TqbBarButtonControl::DoDropDown(bool byMouse) {
    TqbBarButton* button = GetButton();
    TCustomqbBarControl* parent = GetParent();
    if (droppedDown_ || !GetEnabled() || !GetDropDownEnabled() || button == nullptr ||
        button->GetDropDownMenu() == nullptr || parent == nullptr || !parent->HandleAllocated()) {
        return;
    }
    const TqbLifeToken self(this);
    // Set before activating and repainting: a nested call then returns at once, and the arrow is
    // painted as open.
    droppedDown_ = true;
    if (!GetActive()) {
        ControlActivate(true);
    }
    Repaint();
    const TRect r = parent->GetItemRect(this);
    POINT p{r.Left, r.Bottom};
    // Beside the button in a menu or a vertical toolbar, below it otherwise.
    if (ParentIsMenu() || parent->IsVerticalWindow()) {
        // A row with its right edge at 150 and its top at 40 gives (150, 37), or (150, 38) when
        // flat.
        p = POINT{r.Right, r.Top - (GetFlat() ? 2 : 3)};
    }
    ::ClientToScreen(parent->GetHandle(), &p);
    // Comes last, since no member is used after it, whatever happens to the control while the menu
    // runs.
    button->DoDropDown(p.x, p.y, byMouse);
    (void)self;
}

void TqbBarButtonControl::DoCloseUp() {
    // A repeated notice does nothing, so menu tracking ends once for each opening.
    if (!droppedDown_) {
        return;
    }
    droppedDown_ = false;
    if (auto* toolbar = dynamic_cast<TqbBarControl*>(GetParent())) {
        toolbar->SetMenuTracking(false);
    }
}

int TqbBarButtonControl::CaptionWidth() {
    return CaptionTextWidth();
}

// Measured across the text. On a rotated window a captioned button turns, and GetWidth answers
// this value.
int TqbBarButtonControl::GetDefaultHeight() {
    TCustomqbBarControl* parent = GetParent();
    TqbBarManager* manager = GetBarManager();
    if (parent == nullptr || manager == nullptr) {
        return 0;
    }
    const int t = parent->GetTextHeight();
    int height;
    if (ParentIsMenu()) {
        height = t + (GetFlat() ? 2 : 0);
    } else {
        const TqbBarPaintStyle style = GetPaintStyle();
        // The text may be taller than the button size, so the larger wins; a rotated window takes
        // the button's width instead of its height.
        if (style == psCaption || style == psCaptionGlyph) {
            height = std::max(t, parent->IsRotatedWindow() ? manager->GetButtonWidth()
                                                           : manager->GetButtonHeight());
        } else {
            height = manager->GetButtonHeight();
        }
    }
    return height + (GetLowered() ? 2 : 0);
}

int TqbBarButtonControl::GetDefaultWidth() {
    TCustomqbBarControl* parent = GetParent();
    TqbBarManager* manager = GetBarManager();
    if (parent == nullptr || manager == nullptr) {
        return 0;
    }
    const int t = parent->GetTextHeight();
    int width;
    if (ParentIsMenu()) {
        // With a caption of 60 and a text height of 16 this is 60 + 32 + 6 = 98; a shortcut 40
        // wide adds 40 + 16 - 6 = 50, making 148, and flat 157.
        width = CaptionWidth() + 2 * t + 6;
        const TShortCut shortCut = GetShortCut();
        if (shortCut != 0) {
            width += parent->GetCanvas()->TextWidth(ShortCutToText(shortCut)) + t - 6;
        }
        if (GetFlat()) {
            width += 9;
        }
    } else {
        switch (GetPaintStyle()) {
        case psCaption:
            // The font size is the total margin: Paint puts half of it before the text, and the
            // rest remains behind.
            width = CaptionWidth() + parent->GetFont()->GetSize();
            break;
        case psCaptionGlyph:
            // The glyph's cell lies along the text, so it is the button's height on a rotated
            // window. Paint skips the same length before the caption.
            width = CaptionWidth() +
                    (parent->IsRotatedWindow() ? manager->GetButtonHeight()
                                               : manager->GetButtonWidth()) +
                    4;
            break;
        default:
            width = manager->GetButtonWidth();
            break;
        }
    }
    return width + (GetLowered() ? 2 : 0);
}

int TqbBarButtonControl::GetHeight() {
    const TqbBarPaintStyle style = GetPaintStyle();
    TCustomqbBarControl* parent = GetParent();
    // Only captioned styles turn with the window; a picture button keeps its width and height.
    if (parent != nullptr && parent->IsRotatedWindow() &&
        (style == psCaption || style == psCaptionGlyph)) {
        return GetDefaultWidth();
    }
    return GetDefaultHeight();
}

int TqbBarButtonControl::GetWidth() {
    const TqbBarPaintStyle style = GetPaintStyle();
    TCustomqbBarControl* parent = GetParent();
    int width;
    if (parent != nullptr && parent->IsRotatedWindow() &&
        (style == psCaption || style == psCaptionGlyph)) {
        width = GetDefaultHeight();
    } else {
        width = GetDefaultWidth();
    }
    // In a menu the arrow lies inside the row's width, so nothing is added there.
    if (!ParentIsMenu() && GetButtonStyle() == bsDropDown) {
        TqbBarManager* manager = GetBarManager();
        width += manager != nullptr ? manager->GetButtonArrowWidthReal() : 0;
    }
    return width;
}

void TqbBarButtonControl::Paint(const TRect& rect, TqbBarPaintType paintType) {
    if (rect.Right <= rect.Left || rect.Bottom <= rect.Top || GetParent() == nullptr) {
        return;
    }
    TCustomqbBarControl* parent = GetParent();
    HDC dc = parent->GetCanvas()->GetHandle();
    TqbBarManager* manager = GetBarManager();
    const bool flat = GetFlat();
    TRect r = rect;
    if (GetLowered()) {
        DrawLowered(dc, r);
    }
    const bool selected = DrawSelected();
    const TqbBarPaintStyle style = GetPaintStyle();
    if (paintType == ptMenu) {
        // A separate copy, because its right edge moves for the shortcut while the arrow still
        // needs the edge of r.
        TRect row = r;
        DrawGlyphAndTextInSubMenu(dc, row, selected, style == psStandard || style == psCaptionGlyph,
                                  GetDown());
        const TShortCut shortCut = GetShortCut();
        if (shortCut != 0) {
            // With a text height of 16 the shortcut ends 21 pixels before the edge, which leaves
            // room for the 13-pixel arrow part.
            row.Right -= parent->GetTextHeight() + 5;
            DrawItemText(dc, ShortCutToText(shortCut), row, DT_RIGHT, GetEnabled(), selected, false,
                         false, flat);
        }
        if (GetButtonStyle() == bsDropDown) {
            DrawArrow(r, selected, paintType);
        }
        return;
    }
    // Keeps the full rectangle for DrawArrow; r loses the arrow part, so glyph and caption stay
    // clear of it.
    const TRect whole = r;
    if (GetButtonStyle() == bsDropDown) {
        r.Right -= ArrowWidth();
    }
    // A press on the arrow or an open menu does not push the button part in. A checked button
    // leaves GetPressed out, as its state shows through down.
    const bool pressed =
        (selected && parent->GetIsActive() && MousePressed() && !ArrowPressed() && !droppedDown_) ||
        (GetPressed() && GetButtonStyle() != bsChecked);
    const bool down = GetDown();
    DrawGlyph(r, paintType, style == psCaption, selected, down, pressed, false, false);
    if (style == psCaption || style == psCaptionGlyph) {
        TRect text = r;
        int lead;
        if (style == psCaption) {
            lead = parent->GetFont()->GetSize() / 2;
        } else {
            lead = manager == nullptr ? 0
                                      : (paintType == ptVert ? manager->GetButtonHeight()
                                                             : manager->GetButtonWidth());
        }
        if (paintType == ptVert) {
            text.Top += lead;
        } else {
            text.Left += lead;
        }
        if (!flat) {
            // Checked and pressed add up: a checked button moves its text by one pixel, and by two
            // while pressed.
            const int shift = (down ? 1 : 0) + (pressed ? 1 : 0);
            text.Left += shift;
            text.Right += shift;
            text.Top += shift;
            text.Bottom += shift;
        }
        DrawItemText(dc, GetCaption(), text, DT_LEFT, GetEnabled(), false, paintType == ptVert,
                     false, flat);
    }
    if (GetButtonStyle() == bsDropDown) {
        DrawArrow(whole, selected, paintType);
    }
}

void TqbBarButtonControl::DrawArrow(const TRect& r, bool selected, TqbBarPaintType paintType) {
    TCustomqbBarControl* parent = GetParent();
    HDC dc = parent->GetCanvas()->GetHandle();
    const bool flat = GetFlat();
    const bool menu = paintType == ptMenu;
    TRect a = r;
    a.Left = a.Right - ArrowWidth();
    HBRUSH brush = nullptr;
    int arrowColor = 0;
    // Chooses the brush for the fills below; nothing here deletes it.
    GetArrowParams(paintType, selected, droppedDown_, brush, arrowColor);
    if (flat) {
        if (!menu) {
            // Moves the frame over the last column of the button part: with the arrow part
            // starting at 128 it begins at 127.
            a.Left -= 1;
        }
        RECT frame = a;
        // An unselected toolbar arrow gets its frame in the background brush, which paints over an
        // earlier selection frame.
        if (!selected && !menu) {
            FrameRect(dc, &frame, BackgroundBrush());
        } else if (selected) {
            FrameFlatSelRect(dc, frame);
        } else {
            FrameRect(dc, &frame, GetSysColorBrush(COLOR_BTNSHADOW));
        }
        RECT fill{a.Left + 1, a.Top + 1, a.Right - 1, a.Bottom - 1};
        FillRect(dc, &fill, brush);
    } else {
        RECT fill = a;
        FillRect(dc, &fill, brush);
        if (selected) {
            RECT edge = a;
            DrawEdge(dc, &edge, droppedDown_ ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
        } else if (menu) {
            // The etched divider straddles the left edge of the arrow part: for 128 it covers 127
            // to 129.
            RECT edge{a.Left - 1, a.Top, a.Left + 1, a.Bottom};
            DrawEdge(dc, &edge, EDGE_ETCHED, BF_LEFT | BF_RIGHT);
        }
    }
    // The arrow also looks disabled when the button works but its drop-down is switched off.
    const bool enabled = GetEnabled() && GetDropDownEnabled();
    if (menu) {
        if (!flat && droppedDown_) {
            a.Left += 1;
            a.Right += 1;
            a.Top += 1;
            a.Bottom += 1;
        }
        RECT arrow = a;
        DrawLargeItemArrow(dc, arrow, atRight, parent->GetTextSize(), flat && droppedDown_, enabled,
                           flat);
    } else {
        // The open arrow moves one pixel only in a part wider than 9 pixels.
        if (!flat && droppedDown_ && a.Right - a.Left > 9) {
            a.Left += 1;
            a.Right += 1;
            a.Top += 1;
            a.Bottom += 1;
        }
        // DrawItemArrow takes the arrow's size from its rectangle; two pixels more on each side
        // widen it without moving its centre.
        a.Left -= 2;
        a.Right += 2;
        RECT arrow = a;
        DrawItemArrow(dc, arrow, atDown, enabled, flat && droppedDown_, flat);
    }
}
