// TControlScrollBar, TScrollingWinControl and TScrollBox (see ScrollBox.h)
// on the window's own scroll bars.

#include "ScrollBox.h"

#include <algorithm>

// ---------------------------------------------------------------------------
// TControlScrollBar

TControlScrollBar::TControlScrollBar(TScrollingWinControl* control, TScrollBarKind kind)
    : control_(control), kind_(kind) {}

int TControlScrollBar::BarIndex() const {
    return kind_ == sbHorizontal ? SB_HORZ : SB_VERT;
}

int TControlScrollBar::ControlSize() const {
    // The client area leaves out bars already showing, so this extent changes when the other bar
    // appears or goes.
    const TRect r = control_->GetClientRect();
    return kind_ == sbHorizontal ? r.Width() : r.Height();
}

bool TControlScrollBar::IsScrollBarVisible() const {
    // Once there is a window, its style bit tells what really shows; before that, the answer is
    // worked out from the settings.
    if (const HWND h = control_->GetWindowHandle()) {
        const LONG bit = static_cast<LONG>(kind_ == sbHorizontal ? WS_HSCROLL : WS_VSCROLL);
        return (GetWindowLongA(h, GWL_STYLE) & bit) != 0;
    }
    return visible_ && range_ > ControlSize();
}

int TControlScrollBar::Clamped(int value) const {
    if (!IsScrollBarVisible()) {
        return 0;
    }
    // With a range of 500 and an extent of 200 the position runs from 0 to 300. The inner max
    // keeps the upper bound from falling below 0, which std::clamp does not allow.
    return std::clamp(value, 0, std::max(0, range_ - ControlSize()));
}

void TControlScrollBar::SetIncrement(int value) {
    // At least 1, so that an arrow click cannot stand still or run backwards.
    increment_ = std::max(1, value);
}

void TControlScrollBar::SetMargin(int value) {
    margin_ = std::max(0, value);
    // The margin is part of the computed range. With AutoScroll off this call returns without
    // changing anything.
    control_->CalcAutoRange();
}

void TControlScrollBar::SetPosition(int value) {
    value = Clamped(value);
    if (value == position_) {
        return;
    }
    // Children move against the position: going from 40 to 100 gives -60, which shifts them up or
    // left by 60.
    const int delta = position_ - value;
    // Stored before ScrollBy, because a realignment that follows the move reads position_ in
    // AdjustClientRect and CalcAutoRange.
    position_ = value;
    if (kind_ == sbHorizontal) {
        control_->ScrollBy(delta, 0);
    } else {
        control_->ScrollBy(0, delta);
    }
    if (const HWND h = control_->GetWindowHandle(); h != nullptr && IsScrollBarVisible()) {
        SetScrollPos(h, BarIndex(), position_, TRUE);
    }
}

void TControlScrollBar::SetRange(int value) {
    // Cleared directly, since SetAutoScroll(false) would also zero the other bar's range. It comes
    // before the update so that a realignment cannot compute over the range set here.
    control_->autoScroll_ = false;
    range_ = std::max(0, value);
    control_->UpdateScrollBars();
}

void TControlScrollBar::SetVisible(bool value) {
    if (value != visible_) {
        visible_ = value;
        control_->UpdateScrollBars();
    }
}

void TControlScrollBar::ScrollMessage(TMessage& message) {
    // The thumb's place: the message's 16 bits, in full from the bar's
    // track position when that is the thumb the message tells of.
    const auto thumb = [&] {
        const int told = message.WParamHi();
        SCROLLINFO si{sizeof(SCROLLINFO), SIF_TRACKPOS, 0, 0, 0, 0, 0};
        const HWND h = control_->GetWindowHandle();
        // A thumb at 70000 arrives as 4464, its low 16 bits. The track position matches in those
        // bits, so the full 70000 is used; on a mismatch the message's own value stands.
        if (h != nullptr && GetScrollInfo(h, BarIndex(), &si) && (si.nTrackPos & 0xFFFF) == told) {
            return si.nTrackPos;
        }
        return told;
    };
    switch (message.WParamLo()) {
    case SB_LINEUP:
        SetPosition(position_ - increment_);
        break;
    case SB_LINEDOWN:
        SetPosition(position_ + increment_);
        break;
    case SB_PAGEUP:
        // A page is the whole client extent; SetPosition clamps any overshoot at either end.
        SetPosition(position_ - ControlSize());
        break;
    case SB_PAGEDOWN:
        SetPosition(position_ + ControlSize());
        break;
    case SB_THUMBPOSITION:
        SetPosition(thumb());
        break;
    case SB_THUMBTRACK:
        // Without tracking the drag is ignored, and the children move once, at SB_THUMBPOSITION.
        if (tracking_) {
            SetPosition(thumb());
        }
        break;
    case SB_TOP:
        SetPosition(0);
        break;
    case SB_BOTTOM:
        // Lies beyond the last position on purpose: Clamped brings it back to the range less the
        // extent.
        SetPosition(range_);
        break;
    default:
        break;
    }
    message.Result = 0;
}

// ---------------------------------------------------------------------------
// TScrollingWinControl

TScrollingWinControl::TScrollingWinControl(TComponent* owner)
    : TWinControl(owner), horz_(std::make_unique<TControlScrollBar>(this, sbHorizontal)),
      vert_(std::make_unique<TControlScrollBar>(this, sbVertical)) {}

TScrollingWinControl::~TScrollingWinControl() {
    // From here on CalcAutoRange and UpdateScrollBars return at once, so teardown does not rework
    // the bars.
    ComponentState << csDestroying;
}

void TScrollingWinControl::SetAutoScroll(bool value) {
    if (value == autoScroll_) {
        return;
    }
    // Stored first, because CalcAutoRange does nothing while the flag is off.
    autoScroll_ = value;
    if (value) {
        CalcAutoRange();
        return;
    }
    // With both ranges 0 no bar is needed, so the update hides them and scrolls the children back
    // to position 0.
    horz_->range_ = 0;
    vert_->range_ = 0;
    UpdateScrollBars();
}

void TScrollingWinControl::EnableAutoRange() {
    // Only the call that ends the outermost pair recomputes; an extra call at level 0 is ignored.
    if (autoRangeLevel_ > 0 && --autoRangeLevel_ == 0) {
        CalcAutoRange();
    }
}

void TScrollingWinControl::CreateWnd() {
    TWinControl::CreateWnd();
    // Ranges set before the window existed could not reach its bars, as UpdateScrollBars returns
    // without a handle.
    UpdateScrollBars();
}

void TScrollingWinControl::AdjustClientRect(TRect& rect) {
    // Aligned children take their places in the scrolled area.
    alignedRanges_ = TPoint(horz_->range_, vert_->range_);
    // With a range of 500, a position of 100 and a client width of 200, the area starts at -100
    // and is 500 wide, so aligned children land where the scrolling has put them.
    rect = Bounds(-horz_->position_, -vert_->position_, std::max(horz_->range_, rect.Width()),
                  std::max(vert_->range_, rect.Height()));
    TWinControl::AdjustClientRect(rect);
}

void TScrollingWinControl::AlignControls(TControl* control, TRect& rect) {
    TRect client = rect;
    TWinControl::AlignControls(control, rect);
    // May show or hide bars and so change the client area just used, which is what the loop below
    // checks for.
    CalcAutoRange();
    // The area the children were aligned in depends on the ranges they
    // give, and on the bars those ranges show: aligned again in the area
    // the new ones give.
    for (int pass = 0; pass < 3; ++pass) {
        const TRect now = GetClientRect();
        // Settled once neither the client area nor the ranges differ from those of the last
        // alignment. The limit of three passes ends cases that keep alternating.
        if (now == client && alignedRanges_.x == horz_->range_ &&
            alignedRanges_.y == vert_->range_) {
            break;
        }
        client = now;
        // The earlier pass may have altered rect, so each pass starts from the full client area.
        rect = now;
        TWinControl::AlignControls(control, rect);
        CalcAutoRange();
    }
}

void TScrollingWinControl::CalcAutoRange() {
    // Ranges set by hand, an open DisableAutoRange and destruction each leave the ranges as they
    // are.
    if (!autoScroll_ || autoRangeLevel_ > 0 || ComponentState.Contains(csDestroying)) {
        return;
    }
    int right = 0;
    int bottom = 0;
    int alignedRight = 0;
    int alignedBottom = 0;
    for (int i = 0; i < ControlCount(); ++i) {
        TControl* c = Controls(i);
        if (!c->GetVisible()) {
            continue;
        }
        // Adding the position undoes the scrolling: a child at left -40, 50 wide, with the
        // position at 100 ends at 110, the same as when unscrolled.
        const int farRight = horz_->position_ + c->GetLeft() + c->GetWidth();
        const int farBottom = vert_->position_ + c->GetTop() + c->GetHeight();
        switch (c->GetAlign()) {
        case alNone:
            right = std::max(right, farRight);
            bottom = std::max(bottom, farBottom);
            break;
        // Counts across only. Its height comes from the area it is aligned in, so counting that
        // would feed the range back into itself.
        case alLeft:
            right = std::max(right, farRight);
            break;
        case alTop:
            bottom = std::max(bottom, farBottom);
            break;
        case alRight:
            // Its far edge depends on the range being computed, so its width is added up instead
            // of its edge being measured.
            alignedRight += c->GetWidth();
            break;
        case alBottom:
            alignedBottom += c->GetHeight();
            break;
        default:
            break;
        }
    }
    // For example, a farthest edge of 300, right-aligned widths of 50 and a margin of 10 give 360.
    // The field is written directly because SetRange would turn AutoScroll off.
    horz_->range_ = right + alignedRight + horz_->margin_;
    vert_->range_ = bottom + alignedBottom + vert_->margin_;
    UpdateScrollBars();
}

void TScrollingWinControl::UpdateScrollBars() {
    // Showing a bar can resize the client area and lead back here through WM_SIZE or
    // CalcAutoRange. The flag stops that nesting, and the loop below picks up the changed ranges.
    if (updatingBars_ || !HandleAllocated() || ComponentState.Contains(csDestroying)) {
        return;
    }
    updatingBars_ = true;
    try {
        // Showing one bar narrows the room of the other, and the realignment
        // it causes may change the ranges: a few passes settle it.
        for (int pass = 0; pass < 4; ++pass) {
            const int h = horz_->range_;
            const int v = vert_->range_;
            if (!ApplyScrollBars() && h == horz_->range_ && v == vert_->range_) {
                break;
            }
        }
    } catch (...) {
        // Left set, the flag would make every later update return at once.
        updatingBars_ = false;
        throw;
    }
    updatingBars_ = false;
}

bool TScrollingWinControl::ApplyScrollBars() {
    const HWND h = GetWindowHandle();
    RECT client{};
    ::GetClientRect(h, &client);
    const LONG style = GetWindowLongA(h, GWL_STYLE);
    const int bw = GetSystemMetrics(SM_CXVSCROLL);
    const int bh = GetSystemMetrics(SM_CYHSCROLL);
    // The room without either bar.
    const int fullW = client.Right + ((style & static_cast<LONG>(WS_VSCROLL)) != 0 ? bw : 0);
    // A bar now showing has already been taken out of the client size, so its thickness is added
    // back; the decision then does not depend on what shows at present.
    const int fullH = client.Bottom + ((style & static_cast<LONG>(WS_HSCROLL)) != 0 ? bh : 0);
    bool needH = horz_->visible_ && horz_->range_ > fullW;
    bool needV = vert_->visible_ && vert_->range_ > fullH;
    // One bar may call for the other. With a room of 200 by 100, bars 16 thick and ranges of 190
    // and 150, the vertical bar is needed first; it leaves 184 across, so the horizontal one is
    // needed too.
    for (int i = 0; i < 2; ++i) {
        needH = needH || (needV && horz_->visible_ && horz_->range_ > fullW - bw);
        needV = needV || (needH && vert_->visible_ && vert_->range_ > fullH - bh);
    }
    const int width = std::max(0, fullW - (needV ? bw : 0));
    const int height = std::max(0, fullH - (needH ? bh : 0));
    // Positions the new room no longer allows move the children back.
    const int hPos = needH ? std::clamp(horz_->position_, 0, horz_->range_ - width) : 0;
    // A bar that is not needed goes back to position 0.
    const int vPos = needV ? std::clamp(vert_->position_, 0, vert_->range_ - height) : 0;
    if (hPos != horz_->position_ || vPos != vert_->position_) {
        const int dx = horz_->position_ - hPos;
        const int dy = vert_->position_ - vPos;
        // Both positions are stored before the children move, for the same reason as in
        // SetPosition. A position cut from 120 to 80 gives a shift of 40, to the right or down.
        horz_->position_ = hPos;
        vert_->position_ = vPos;
        ScrollBy(dx, dy);
    }
    bool toggled = false;
    const auto apply = [&](const TControlScrollBar& bar, bool need, int extent) {
        const int index = bar.BarIndex();
        const LONG bit = static_cast<LONG>(index == SB_HORZ ? WS_HSCROLL : WS_VSCROLL);
        // Read before the calls below, which may themselves change the style bit.
        const bool shown = (GetWindowLongA(h, GWL_STYLE) & bit) != 0;
        SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 0, 0, 0, 0};
        if (need) {
            // The maximum is inclusive: a range of 500 with a page of 200 gives 499, and the thumb
            // stops at 499 - 200 + 1 = 300, the same end as in Clamped.
            si.nMax = bar.range_ - 1;
            si.nPage = static_cast<UINT>(extent);
            si.nPos = bar.position_;
        }
        SetScrollInfo(h, index, &si, TRUE);
        ShowScrollBar(h, index, need ? TRUE : FALSE);
        toggled = toggled || shown != need;
    };
    apply(*horz_, needH, width);
    apply(*vert_, needV, height);
    return toggled;
}

void TScrollingWinControl::Dispatch(TMessage& message) {
    switch (message.Msg) {
    case WM_HSCROLL:
    case WM_VSCROLL:
        // The window's own bars; a bar control's go to the control.
        if (message.LParam == 0) {
            (message.Msg == WM_HSCROLL ? horz_ : vert_)->ScrollMessage(message);
            return;
        }
        break;
    case WM_SIZE:
        TWinControl::Dispatch(message);
        // With AutoScroll off the ranges are not recomputed on a resize, so this call is what fits
        // the bars to the new size.
        UpdateScrollBars();
        return;
    default:
        break;
    }
    TWinControl::Dispatch(message);
}

void TScrollingWinControl::ScrollBy(int dx, int dy) {
    if (dx == 0 && dy == 0) {
        return;
    }
    // Holds alignment back until every child has moved; otherwise one could be realigned while its
    // siblings are still at their old places.
    DisableAlign();
    try {
        for (int i = 0; i < ControlCount(); ++i) {
            TControl* c = Controls(i);
            c->SetBounds(c->GetLeft() + dx, c->GetTop() + dy, c->GetWidth(), c->GetHeight());
        }
    } catch (...) {
        // Must balance DisableAlign on this path too, or alignment would stay off.
        EnableAlign();
        throw;
    }
    EnableAlign();
}

void TScrollingWinControl::ScrollInView(TControl* control) {
    if (control == nullptr || control == this || !ContainsControl(control) ||
        control->GetParent() == nullptr || !HandleAllocated()) {
        return;
    }
    // The control may sit several parents down, so its corner goes through screen coordinates into
    // this window's client area.
    const TPoint at = ScreenToClient(
        control->GetParent()->ClientToScreen(TPoint(control->GetLeft(), control->GetTop())));
    const auto fit = [](TControlScrollBar& bar, int nearEdge, int farEdge, int extent) {
        if (nearEdge < 0) {
            // A near edge at -30 with the position at 100 scrolls to 70, which puts that edge at
            // 0.
            bar.SetPosition(bar.GetPosition() + nearEdge);
        } else if (farEdge > extent) {
            // Too large to show whole: its top-left part.
            farEdge = std::min(farEdge, nearEdge + extent);
            // With an extent of 200, edges at 150 and 260 scroll on by 60. Edges at 50 and 400 are
            // first cut to 50 and 250, so the scroll is 50 and the near edge ends at 0.
            bar.SetPosition(bar.GetPosition() + farEdge - extent);
        }
    };
    const TRect client = GetClientRect();
    fit(*horz_, at.x, at.x + control->GetWidth(), client.Width());
    fit(*vert_, at.y, at.y + control->GetHeight(), client.Height());
}

// ---------------------------------------------------------------------------
// TScrollBox

TScrollBox::TScrollBox(TComponent* owner) : TScrollingWinControl(owner) {
    ControlStyle = TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption,
                                 csDoubleClicks};
    width_ = 185;
    height_ = 41;
}

void TScrollBox::SetBorderStyle(TBorderStyle value) {
    if (value != borderStyle_) {
        borderStyle_ = value;
        // The border is a window style chosen in CreateParams, so a new window is made to show the
        // change.
        RecreateWnd();
    }
}

void TScrollBox::CreateParams(TCreateParams& params) {
    TScrollingWinControl::CreateParams(params);
    if (borderStyle_ == bsSingle) {
        params.ExStyle |= WS_EX_CLIENTEDGE;
    }
    params.WinClassName = "TScrollBox";
}
