// The class library's scroll bar on the "SCROLLBAR" class: the window
// reports the user's actions and the control turns each into a position,
// which OnScroll may change, before the bar takes it.

#include "StdCtrlsButtons.h"

#include <algorithm>

TScrollBar::TScrollBar(TComponent* owner) : TWinControl(owner) {
    ControlStyle = TControlStyle{csFramed, csDoubleClicks, csOpaque};
    width_ = 121;
    height_ = GetSystemMetrics(SM_CYHSCROLL);
    tabStop_ = true;
}

void TScrollBar::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    CreateSubClass(params, "SCROLLBAR");
    params.Style |= kind_ == sbVertical ? SBS_VERT : SBS_HORZ;
}

void TScrollBar::CreateWnd() {
    TWinControl::CreateWnd();
    // A new window starts without the control's range, page and position, so they are sent here,
    // again after each RecreateWnd.
    UpdateBar();
}

void TScrollBar::SetKind(TScrollBarKind value) {
    if (value == kind_) {
        return;
    }
    kind_ = value;
    if (!ComponentState.Contains(csLoading)) {
        // Turning the bar swaps its sides: 121 wide and 17 high becomes 17 wide and 121 high.
        // While loading, the bounds stay as they are.
        SetBounds(left_, top_, height_, width_);
    }
    // The direction is a window style, set in CreateParams, so the window has to be made anew.
    RecreateWnd();
}

// The highest position at which a whole page still fits: a range of 0 to 100 with a page of 10
// ends at 91. A page of 0 or 1 lets the position reach max_.
int TScrollBar::LastPosition() const {
    return std::max(min_, max_ - std::max(pageSize_ - 1, 0));
}

void TScrollBar::SetParams(int position, int min, int max) {
    if (max < min) {
        throw EInvalidOperation("Scrollbar property out of range");
    }
    const bool rangeChanged = min != min_ || max != max_;
    min_ = min;
    max_ = max;
    // The page is cut to the new range before LastPosition uses it. The 64-bit sum keeps a range
    // as wide as int itself from overflowing.
    pageSize_ = static_cast<int>(std::min<int64_t>(pageSize_, int64_t{max_} - min_ + 1));
    position = std::clamp(position, min_, LastPosition());
    const bool moved = position != position_;
    position_ = position;
    if (rangeChanged || moved) {
        UpdateBar();
    }
    // OnChange comes after the fields and the window agree, and a new range that leaves the
    // position alone does not fire it.
    if (moved) {
        Change();
    }
}

void TScrollBar::SetPageSize(int value) {
    value = static_cast<int>(std::clamp<int64_t>(value, 0, int64_t{max_} - min_ + 1));
    if (value == pageSize_) {
        return;
    }
    pageSize_ = value;
    // A larger page lowers the last position: in 0 to 100, position 100 with a page of 20 falls
    // back to 81, and that counts as a change.
    const int position = std::clamp(position_, min_, LastPosition());
    const bool moved = position != position_;
    position_ = position;
    UpdateBar();
    if (moved) {
        Change();
    }
}

void TScrollBar::UpdateBar() {
    if (!HandleAllocated()) {
        return;
    }
    SCROLLINFO info{sizeof(SCROLLINFO),
                    SIF_RANGE | SIF_PAGE | SIF_POS,
                    min_,
                    max_,
                    static_cast<UINT>(pageSize_),
                    position_,
                    0};
    SendMessageA(GetWindowHandle(), SBM_SETSCROLLINFO, TRUE, reinterpret_cast<LPARAM>(&info));
}

void TScrollBar::Change() {
    if (OnChange) {
        OnChange(this);
    }
}

void TScrollBar::Scroll(TScrollCode code, int& position) {
    if (OnScroll) {
        OnScroll(this, code, position);
    }
}

void TScrollBar::DoScroll(WORD code) {
    // 64 bits, so that a step near the limits of int is clamped below instead of wrapping round.
    int64_t next = position_;
    switch (code) {
    case SB_LINEUP:
        next -= smallChange_;
        break;
    case SB_LINEDOWN:
        next += smallChange_;
        break;
    case SB_PAGEUP:
        next -= largeChange_;
        break;
    case SB_PAGEDOWN:
        next += largeChange_;
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: {
        // The whole 32-bit position of the thumb, not the message's 16 bits.
        SCROLLINFO info{sizeof(SCROLLINFO), SIF_TRACKPOS, 0, 0, 0, 0, 0};
        SendMessageA(GetWindowHandle(), SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(&info));
        next = info.nTrackPos;
        break;
    }
    case SB_TOP:
        next = min_;
        break;
    case SB_BOTTOM:
        // The clamp below brings this down to LastPosition when the page is larger than 1.
        next = max_;
        break;
    default:
        break;
    }
    int position = static_cast<int>(std::clamp<int64_t>(next, min_, LastPosition()));
    // The SB_ codes are used as TScrollCode values directly, with larger ones reported as
    // scEndScroll. An end of scrolling leaves next at position_, so OnScroll hears of it with the
    // current position.
    Scroll(static_cast<TScrollCode>(std::min<WORD>(code, scEndScroll)), position);
    SetPosition(position);
}

void TScrollBar::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case CN_HSCROLL:
    case CN_VSCROLL:
        DoScroll(LOWORD(m.WParam));
        return;
    default:
        TWinControl::Dispatch(m);
        return;
    }
}
