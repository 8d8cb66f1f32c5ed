// TControl: bounds, properties, change notifications, the mouse and the
// message chain that every control shares; TGraphicControl and the control
// canvas.

#include "Controls_p.h"
#include "Forms.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The controls whose mouse message is being handled. A handler may free its
// control (a list box's OnClick runs inside the press); the control's
// destructor marks its frames, and the handling stops without touching it.
struct MouseFrame {
    // Destroying the control leaves this pointer dangling, so after that it serves for address
    // comparison and not for access.
    TControl* control;
    bool destroyed = false;
};

// The list holds addresses of frames that live inside MouseGuard objects on the stack. One control
// can have several entries at once when its handlers nest.
std::vector<MouseFrame*>& MouseFrames() {
    static std::vector<MouseFrame*> frames;
    return frames;
}

class MouseGuard {
public:
    // The address of the member itself goes into the list, so the guard must stay where it was
    // built. That is why copying is deleted below.
    explicit MouseGuard(TControl* control) : frame_{control} { MouseFrames().push_back(&frame_); }
    ~MouseGuard() {
        auto& frames = MouseFrames();
        // The frame is looked up by address, not taken off the end. Nothing else removes entries,
        // so the search finds it; erasing at end() would be undefined.
        frames.erase(std::find(frames.begin(), frames.end(), &frame_));
    }
    MouseGuard(const MouseGuard&) = delete;
    MouseGuard& operator=(const MouseGuard&) = delete;
    bool Gone() const { return frame_.destroyed; }

private:
    MouseFrame frame_;
};

// The key flags of a mouse message have bits for Shift, Ctrl and the buttons but none for Alt, so
// Alt is read from the keyboard state. GetKeyState sets the high bit for a pressed key, which
// makes the short negative.
TShiftState KeysToShiftState(WPARAM keys) {
    TShiftState s;
    if ((keys & MK_SHIFT) != 0) {
        s << ssShift;
    }
    if ((keys & MK_CONTROL) != 0) {
        s << ssCtrl;
    }
    if ((keys & MK_LBUTTON) != 0) {
        s << ssLeft;
    }
    if ((keys & MK_RBUTTON) != 0) {
        s << ssRight;
    }
    if ((keys & MK_MBUTTON) != 0) {
        s << ssMiddle;
    }
    if (GetKeyState(VK_MENU) < 0) {
        s << ssAlt;
    }
    return s;
}

} // namespace

// A control applies its properties as they are set, also while its form is
// built: it is never held csLoading with its owner.
TControl::TControl(TComponent* owner) : TComponent(owner, false), font_(std::make_unique<TFont>()) {
    // Perform calls through this member, not WndProc directly, so a method assigned here later
    // sees each performed message first and has to pass it on itself.
    WindowProc = TWndMethod(this, &TControl::WndProc);
    ControlStyle = TControlStyle{csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
    // Edits made on the font object itself arrive here too, not just those made through SetFont,
    // so parentFont_ is dropped in both cases.
    font_->OnChange = [this](TObject* sender) { FontChanged(sender); };
}

TControl::~TControl() {
    // Set before anything is torn down, so that code reached from here can tell.
    // TGraphicControl::Dispatch, for one, refuses to paint once it is set.
    ComponentState << csDestroying;
    // The loop has no early exit because nested handling can leave several frames for this
    // control. One WM_MOUSEWHEEL, for example, performs CM_MOUSEWHEEL on the same control under a
    // second guard.
    for (MouseFrame* frame : MouseFrames()) {
        if (frame->control == this) {
            frame->destroyed = true;
        }
    }
    // The callback captures this, so it is cut before the font member goes away and before the
    // links are released.
    font_->OnChange = nullptr;
    ReleaseLinks();
    controls_internal::Forget(this);
    if (parent_ != nullptr) {
        parent_->RemoveControl(this);
    }
}

// ---------------------------------------------------------------------------
// The message chain

LRESULT TControl::Perform(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Result starts at 0, and that is what the caller gets when no handler sets it. WheelMessage
    // relies on this and reads 0 as not taken.
    TMessage m{msg, wParam, lParam, 0};
    WindowProc(m);
    return m.Result;
}

// Runs in three stages: a drag in progress may consume the message, then mouse messages update
// hover, hint and button state, and last Dispatch picks the handler. The state is therefore
// current by the time a handler runs.
void TControl::WndProc(TMessage& message) {
    if (controls_internal::DragStep(this, message)) {
        return;
    }
    if (message.Msg >= WM_MOUSEFIRST && message.Msg <= WM_MOUSELAST) {
        if (!ControlStyle.Contains(csDoubleClicks)) {
            switch (message.Msg) {
            case WM_LBUTTONDBLCLK:
            case WM_RBUTTONDBLCLK:
            case WM_MBUTTONDBLCLK:
                // The gap between press and double click is 2 for all three buttons, so one
                // subtraction serves them: 0x203 becomes 0x201, 0x206 becomes 0x204 and 0x209
                // becomes 0x207. The switch below already sees the rewritten message.
                message.Msg -= WM_LBUTTONDBLCLK - WM_LBUTTONDOWN;
                break;
            default:
                break;
            }
        }
        switch (message.Msg) {
        case WM_MOUSEMOVE:
            controls_internal::MouseOver(this);
            controls_internal::HintMouseMove(this, message);
            break;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            // This records that the button is down, whatever the control's style. Whether a
            // release counts as a click is tracked apart from it, by csClicked in MouseMessage.
            ControlState << csLButtonDown;
            break;
        case WM_LBUTTONUP:
            ControlState >> csLButtonDown;
            break;
        default:
            break;
        }
    }
    Dispatch(message);
}

void TControl::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
    case WM_MBUTTONUP:
        MouseMessage(m);
        break;
    case WM_MOUSEWHEEL:
    case CM_MOUSEWHEEL:
        WheelMessage(m);
        break;
    case CM_CANCELMODE:
        // A press elsewhere ends what the control tracks; its own press
        // does not.
        if (reinterpret_cast<TControl*>(m.LParam) != this) {
            Perform(WM_CANCELMODE, 0, 0);
        }
        break;
    case CM_DRAG:
        DragMessage(m);
        break;
    case WM_CANCELMODE:
        DefaultHandler(m);
        if (GetCaptureControl() == this) {
            SetCaptureControl(nullptr);
        }
        // Without csClicked, a button release that still arrives later raises no Click.
        ControlState >> csClicked;
        break;
    case WM_CONTEXTMENU: {
        bool handled = false;
        if (OnContextPopup) {
            TPoint p(GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam));
            // A context menu asked for from the keyboard carries -1, -1 instead of a screen
            // position. That pair is handed to the event unconverted so the handler can recognise
            // it.
            if (p.x != -1 || p.y != -1) {
                p = ScreenToClient(p);
            }
            OnContextPopup(this, p, handled);
        }
        // The event has the first say, then the popup menu, and default handling comes last. Each
        // later step runs only if the one before did not take the message.
        if (handled) {
            m.Result = 1;
        } else if (!ShowPopupMenu(m)) {
            DefaultHandler(m);
        }
        break;
    }
    case CM_HITTEST:
        m.Result = HTCLIENT;
        break;
    case CM_ENABLEDCHANGED:
    case CM_VISIBLECHANGED:
    case CM_FONTCHANGED:
    case CM_COLORCHANGED:
    case CM_PARENTFONTCHANGED:
    case CM_PARENTCOLORCHANGED:
    case CM_PARENTSHOWHINTCHANGED:
    case CM_PARENTBIDIMODECHANGED:
    case CM_TEXTCHANGED:
    case CM_SHOWINGCHANGED:
    case CM_CURSORCHANGED:
        ChangeMessage(m);
        break;
    default:
        DefaultHandler(m);
        break;
    }
}

// Ends the chain for a control that keeps its own text: the three text messages work on text_, and
// other messages leave Result as it was.
void TControl::DefaultHandler(TMessage& m) {
    switch (m.Msg) {
    case WM_GETTEXT: {
        auto* buffer = reinterpret_cast<char*>(m.LParam);
        // A size of 0 must stop here, since the subtraction below would wrap around to a huge
        // unsigned count.
        if (buffer == nullptr || m.WParam == 0) {
            m.Result = 0;
            return;
        }
        // The size in WParam includes the terminator. With the text "Hello" and a size of 3, n is
        // min(2, 5) = 2, the buffer receives "He" plus the zero, and the result is 2.
        const size_t n = std::min(static_cast<size_t>(m.WParam) - 1, text_.size());
        std::memcpy(buffer, text_.c_str(), n);
        buffer[n] = '\0';
        m.Result = static_cast<LRESULT>(n);
        return;
    }
    case WM_GETTEXTLENGTH:
        m.Result = static_cast<LRESULT>(text_.size());
        return;
    case WM_SETTEXT:
        text_ = m.LParam != 0 ? AnsiString(reinterpret_cast<const char*>(m.LParam)) : AnsiString();
        m.Result = TRUE;
        return;
    default:
        return;
    }
}

void TControl::ChangeMessage(TMessage& m) {
    switch (m.Msg) {
    case CM_ENABLEDCHANGED:
    case CM_COLORCHANGED:
    case CM_FONTCHANGED:
    case CM_TEXTCHANGED:
        Invalidate();
        break;
    case CM_VISIBLECHANGED:
        // The area is invalidated on hiding as well as on showing, hence the fixed true. Erasing
        // is skipped only when an opaque control appears; when one disappears, the background it
        // covered has to be drawn again.
        InvalidateControl(true, visible_ && ControlStyle.Contains(csOpaque));
        break;
    case CM_PARENTFONTCHANGED:
        if (parentFont_) {
            // A nonzero WParam means the sender supplies the font in LParam. With zero, as
            // SetParentFont sends it, the parent is asked, and without a parent the font stays as
            // it is.
            const TFont* source = m.WParam != 0
                                      ? reinterpret_cast<const TFont*>(m.LParam)
                                      : (parent_ != nullptr ? parent_->GetFont() : nullptr);
            if (source != nullptr) {
                SetFont(source);
            }
            // SetFont ends in FontChanged, which takes any change as the control's own choice and
            // clears the flag. It is set again here, or the control would follow its parent just
            // once. The colour, hint and reading-direction cases below do the same.
            parentFont_ = true;
        }
        break;
    case CM_PARENTCOLORCHANGED:
        if (parentColor_) {
            if (m.WParam != 0) {
                SetColor(static_cast<TColor>(m.LParam));
            } else if (parent_ != nullptr) {
                SetColor(parent_->GetColor());
            }
            parentColor_ = true;
        }
        break;
    case CM_PARENTSHOWHINTCHANGED:
        if (parentShowHint_ && parent_ != nullptr) {
            SetShowHint(parent_->GetShowHint());
            parentShowHint_ = true;
        }
        break;
    case CM_PARENTBIDIMODECHANGED:
        if (parentBiDiMode_ && parent_ != nullptr) {
            SetBiDiMode(parent_->GetBiDiMode());
            parentBiDiMode_ = true;
        }
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// The mouse

void TControl::MouseMessage(TMessage& m) {
    // Handlers called below may destroy the control, so after each one that is followed by more
    // work Gone is tested before a member is touched. The guard lives on the stack and stays valid
    // either way.
    const MouseGuard guard(this);
    switch (m.Msg) {
    case WM_LBUTTONDOWN:
        SendCancelMode(this);
        DefaultHandler(m);
        if (guard.Gone()) {
            return;
        }
        if (ControlStyle.Contains(csCaptureMouse)) {
            // With the mouse captured, the release reaches this control even if the pointer has
            // left it, so the press can be completed.
            SetMouseCapture(true);
        }
        if (ControlStyle.Contains(csClickEvents)) {
            // A click is only armed here. It happens on release, if csClicked is still set and the
            // pointer is inside the control.
            ControlState << csClicked;
        }
        DoMouseDown(m, mbLeft, TShiftState{});
        break;
    case WM_LBUTTONDBLCLK:
        SendCancelMode(this);
        DefaultHandler(m);
        if (guard.Gone()) {
            return;
        }
        if (ControlStyle.Contains(csCaptureMouse)) {
            SetMouseCapture(true);
        }
        if (ControlStyle.Contains(csClickEvents)) {
            // This path does not arm csClicked, so a double click normally gives Click on the
            // first release, DblClick with a MouseDown carrying ssDouble on the second press, and
            // just MouseUp on the second release.
            DblClick();
            if (guard.Gone()) {
                return;
            }
        }
        DoMouseDown(m, mbLeft, TShiftState{ssDouble});
        break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
        DefaultHandler(m);
        if (guard.Gone()) {
            return;
        }
        DoMouseDown(m, mbRight, m.Msg == WM_RBUTTONDBLCLK ? TShiftState{ssDouble} : TShiftState{});
        break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
        DefaultHandler(m);
        if (guard.Gone()) {
            return;
        }
        DoMouseDown(m, mbMiddle, m.Msg == WM_MBUTTONDBLCLK ? TShiftState{ssDouble} : TShiftState{});
        break;
    case WM_LBUTTONUP: {
        DefaultHandler(m);
        if (guard.Gone()) {
            return;
        }
        if (ControlStyle.Contains(csCaptureMouse)) {
            // Capture is given up before Click, so a handler that opens a menu or another window
            // does not run with the mouse still bound to this control.
            SetMouseCapture(false);
        }
        if (ControlState.Contains(csClicked)) {
            // Cleared before Click runs, so a release handled from within the handler cannot raise
            // the same click again.
            ControlState >> csClicked;
            const TPoint p(GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam));
            // Letting go outside the control abandons the click, yet MouseUp still follows. For a
            // client area of 80 by 25, a release at 90, 10 gives no Click. Captured positions may
            // be negative, which is why the signed coordinate macros are used.
            if (GetClientRect().Contains(p)) {
                Click();
                if (guard.Gone()) {
                    return;
                }
            }
        }
        DoMouseUp(m, mbLeft);
        break;
    }
    case WM_RBUTTONUP:
        DefaultHandler(m);
        if (guard.Gone()) {
            return;
        }
        DoMouseUp(m, mbRight);
        break;
    case WM_MBUTTONUP:
        DefaultHandler(m);
        if (guard.Gone()) {
            return;
        }
        DoMouseUp(m, mbMiddle);
        break;
    case WM_MOUSEMOVE:
        DefaultHandler(m);
        if (guard.Gone()) {
            return;
        }
        if (!ControlStyle.Contains(csNoStdEvents)) {
            MouseMove(KeysToShiftState(m.WParam), GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam));
        }
        break;
    default:
        break;
    }
}

void TControl::WheelMessage(TMessage& m) {
    const MouseGuard guard(this);
    if (m.Msg == WM_MOUSEWHEEL) {
        // The window procedure sees the wheel as CM_MOUSEWHEEL, which goes
        // up the parents until one takes it; when none does, the topmost
        // control's window handles it by default.
        TControl* top = this;
        // The topmost control is found before any handler runs, because afterwards this control
        // and its parent link may be gone.
        while (top->parent_ != nullptr) {
            top = top->parent_;
        }
        // The topmost control needs a guard of its own, since a handler can destroy it separately
        // from the control that received the wheel.
        const MouseGuard topGuard(top);
        // This comes back into the same method as CM_MOUSEWHEEL and climbs from there. The message
        // m keeps its original number, so the default handler below still sees WM_MOUSEWHEEL.
        m.Result = Perform(CM_MOUSEWHEEL, m.WParam, m.LParam);
        if (m.Result == 0 && !topGuard.Gone()) {
            top->DefaultHandler(m);
        }
        return;
    }
    const TCMMouseWheel wheel(m);
    // When DoMouseWheel returns false, the guard is asked before parent_ is read, because the
    // handler may have freed this control.
    if (DoMouseWheel(KeysToShiftState(wheel.Keys()), wheel.WheelDelta(), wheel.Pos())) {
        m.Result = 1;
    } else if (!guard.Gone() && parent_ != nullptr) {
        m.Result = parent_->Perform(CM_MOUSEWHEEL, m.WParam, m.LParam);
    } else {
        m.Result = 0;
    }
}

void TControl::DragMessage(TMessage& m) {
    const TCMDrag drag(m);
    const TDragRec* rec = drag.DragRec();
    // Without a drag record there is no source or position to report, so the answer is 0, which
    // refuses the drag.
    if (rec == nullptr) {
        m.Result = 0;
        return;
    }
    switch (drag.DragMessage()) {
    case dmDragEnter:
    case dmDragLeave:
    case dmDragMove: {
        const TDragState state = drag.DragMessage() == dmDragEnter   ? dsDragEnter
                                 : drag.DragMessage() == dmDragLeave ? dsDragLeave
                                                                     : dsDragMove;
        bool accept = true;
        DragOver(rec->Source, rec->Pos.x, rec->Pos.y, state, accept);
        m.Result = accept ? 1 : 0;
        break;
    }
    case dmDragDrop:
        DragDrop(rec->Source, rec->Pos.x, rec->Pos.y);
        m.Result = 0;
        break;
    default:
        m.Result = 0;
        break;
    }
}

void TControl::DoMouseDown(TMessage& m, TMouseButton button, TShiftState shift) {
    // The style holds back only the MouseDown call. Capture, focus cancelling and click arming in
    // MouseMessage have already happened.
    if (ControlStyle.Contains(csNoStdEvents)) {
        return;
    }
    TShiftState s = KeysToShiftState(m.WParam);
    // The key flags say nothing of a double click, so the caller passes it in and it is added to
    // the state read from the message.
    if (shift.Contains(ssDouble)) {
        s << ssDouble;
    }
    MouseDown(button, s, GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam));
}

void TControl::DoMouseUp(TMessage& m, TMouseButton button) {
    if (!ControlStyle.Contains(csNoStdEvents)) {
        MouseUp(button, KeysToShiftState(m.WParam), GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam));
    }
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseDown) {
        OnMouseDown(this, button, shift, x, y);
    }
}

void TControl::MouseMove(TShiftState shift, int x, int y) {
    if (OnMouseMove) {
        OnMouseMove(this, shift, x, y);
    }
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseUp) {
        OnMouseUp(this, button, shift, x, y);
    }
}

bool TControl::DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) {
    bool handled = false;
    if (OnMouseWheel) {
        OnMouseWheel(this, shift, wheelDelta, mousePos, handled);
    }
    // An event that takes the whole movement leaves the accumulator alone, so this delta does not
    // count towards a later notch.
    if (handled) {
        return true;
    }
    // A fine wheel's parts add up to notches, one call a notch.
    wheelAccumulator_ += wheelDelta;
    // A notch is 120 units. Three deltas of 50 bring the sum to 50, 100 and 150; the third makes
    // one wheel-up call and leaves 30. Downward movement works the same way with negative sums.
    while (wheelAccumulator_ <= -WHEEL_DELTA) {
        wheelAccumulator_ += WHEEL_DELTA;
        // The call stands left of the || on purpose: the other way round, a first handled notch
        // would short-circuit the rest and their handlers would not run.
        handled = DoMouseWheelDown(shift, mousePos) || handled;
    }
    while (wheelAccumulator_ >= WHEEL_DELTA) {
        wheelAccumulator_ -= WHEEL_DELTA;
        handled = DoMouseWheelUp(shift, mousePos) || handled;
    }
    return handled;
}

bool TControl::DoMouseWheelDown(TShiftState shift, TPoint mousePos) {
    bool handled = false;
    if (OnMouseWheelDown) {
        OnMouseWheelDown(this, shift, mousePos, handled);
    }
    return handled;
}

bool TControl::DoMouseWheelUp(TShiftState shift, TPoint mousePos) {
    bool handled = false;
    if (OnMouseWheelUp) {
        OnMouseWheelUp(this, shift, mousePos, handled);
    }
    return handled;
}

void TControl::Changed() {
    Perform(CM_CHANGED, 0, reinterpret_cast<LPARAM>(this));
}

void TControl::DragOver(TObject* source, int x, int y, TDragState state, bool& accept) {
    // No handler means refusal, while an assigned handler starts from acceptance and must clear
    // accept to refuse. The value set by DragMessage beforehand therefore has no effect here.
    accept = false;
    if (OnDragOver) {
        accept = true;
        OnDragOver(this, source, x, y, state, accept);
    }
}

void TControl::DragDrop(TObject* source, int x, int y) {
    if (OnDragDrop) {
        OnDragDrop(this, source, x, y);
    }
}

void TControl::DoEndDrag(TObject* target, int x, int y) {
    if (OnEndDrag) {
        OnEndDrag(this, target, x, y);
    }
}

void TControl::SendCancelMode(TControl* sender) {
    // A press ends what the focus control was tracking, unless the press
    // is its own (it sees that from the sender).
    if (TCustomForm* form = GetParentForm(this); form != nullptr) {
        form->SendCancelMode(sender);
    }
}

bool TControl::GetMouseCapture() {
    return GetCaptureControl() == this;
}

void TControl::SetMouseCapture(bool capture) {
    // Asking to release when another control holds the capture returns here, so a control cannot
    // take away a capture that is not its own.
    if (GetMouseCapture() == capture) {
        return;
    }
    SetCaptureControl(capture ? this : nullptr);
}

void TControl::Click() {
    // ClickAction comes first, and when it reports the click as handled OnClick is not raised.
    if (ClickAction()) {
        return;
    }
    if (OnClick) {
        OnClick(this);
    }
}

void TControl::DblClick() {
    if (OnDblClick) {
        OnDblClick(this);
    }
}

void TControl::Resize() {
    if (OnResize) {
        OnResize(this);
    }
}

// ---------------------------------------------------------------------------
// Bounds

void TControl::SetBounds(int left, int top, int width, int height) {
    // A repeated call with the same bounds stops here, so it repaints nothing, does not realign
    // the parent again and raises no Resize.
    if (left == left_ && top == top_ && width == width_ && height == height_) {
        return;
    }
    // This must come before the fields change, because it marks the old rectangle. It is passed as
    // not opaque so the background left behind is erased; Invalidate below marks the new place.
    InvalidateControl(visible_, false);
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    UpdateAnchorRules();
    Invalidate();
    if (parent_ != nullptr) {
        parent_->Realign();
    }
    if (!ComponentState.Contains(csLoading)) {
        Resize();
    }
}

TRect TControl::GetClientRect() {
    return TRect(0, 0, width_, height_);
}

void TControl::SetClientWidth(int v) {
    // The difference between outer and client width is kept. With a width of 200 and a client
    // width of 184, asking for 100 gives 200 - 184 + 100 = 116.
    SetWidth(width_ - GetClientWidth() + v);
}

void TControl::SetClientHeight(int v) {
    SetHeight(height_ - GetClientHeight() + v);
}

TPoint TControl::GetClientOrigin() {
    if (parent_ == nullptr) {
        return TPoint(left_, top_);
    }
    // Each level adds its own offset to its parent's origin. With a parent origin of 100, 50, a
    // control at 10, 20 reports 110, 70.
    const TPoint p = parent_->GetClientOrigin();
    return TPoint(p.x + left_, p.y + top_);
}

TPoint TControl::ClientToScreen(const TPoint& p) {
    const TPoint o = GetClientOrigin();
    return TPoint(p.x + o.x, p.y + o.y);
}

TPoint TControl::ScreenToClient(const TPoint& p) {
    const TPoint o = GetClientOrigin();
    return TPoint(p.x - o.x, p.y - o.y);
}

void TControl::SetAlign(TAlign align) {
    if (align == align_) {
        return;
    }
    const TAlign old = align_;
    align_ = align;
    // A new alignment resets the anchors to left and top. The field is written directly, so the
    // anchor rules are not recomputed at this step.
    anchors_ = TAnchors{akLeft, akTop};
    if (old == alClient || old == alNone || align == alNone) {
        anchorMove_ = false;
    }
    if (parent_ != nullptr) {
        parent_->Realign();
    }
}

void TControl::SetAnchors(TAnchors anchors) {
    if (anchors == anchors_) {
        return;
    }
    anchors_ = anchors;
    UpdateAnchorRules();
}

void TControl::UpdateAnchorRules() {
    // While anchorMove_ is set the recorded rules must stay as they are, since recomputing them
    // from each intermediate position would lose the reference. During loading the bounds are not
    // final yet.
    if (anchorMove_ || ComponentState.Contains(csLoading)) {
        return;
    }
    if (anchors_ == TAnchors{akLeft, akTop}) {
        originalParentSize_ = TPoint();
        return;
    }
    // With akLeft and akRight the width is recorded, with akRight alone the left edge. Without
    // akRight it is the horizontal centre: left 100 and width 51 give 100 + 25 = 125. The vertical
    // rule below mirrors this.
    if (anchors_.Contains(akRight)) {
        anchorRules_.x = anchors_.Contains(akLeft) ? width_ : left_;
    } else {
        anchorRules_.x = left_ + width_ / 2;
    }
    if (anchors_.Contains(akBottom)) {
        anchorRules_.y = anchors_.Contains(akTop) ? height_ : top_;
    } else {
        anchorRules_.y = top_ + height_ / 2;
    }
    if (parent_ != nullptr) {
        // The client size is taken only once the parent has a window. Before that its set width
        // and height are recorded instead.
        if (parent_->HandleAllocated()) {
            const TRect r = parent_->GetClientRect();
            originalParentSize_ = TPoint(r.Right, r.Bottom);
        } else {
            originalParentSize_ = TPoint(parent_->GetWidth(), parent_->GetHeight());
        }
    }
}

// ---------------------------------------------------------------------------
// Properties

void TControl::SetVisible(bool visible) {
    if (visible == visible_) {
        return;
    }
    // Runs while visible_ still holds the old value; the notification and the parent's realignment
    // follow once the new one is stored.
    VisibleChanging();
    visible_ = visible;
    Perform(CM_VISIBLECHANGED, visible ? 1 : 0, 0);
    if (parent_ != nullptr) {
        parent_->Realign();
    }
}

bool TControl::Showing() const {
    // The question climbs the parent chain, so one hidden ancestor is enough for false, and by
    // this test a control without a parent is not showing.
    return visible_ && parent_ != nullptr && parent_->Showing();
}

void TControl::SetEnabled(bool enabled) {
    if (enabled != enabled_) {
        enabled_ = enabled;
        Perform(CM_ENABLEDCHANGED, 0, 0);
    }
}

void TControl::SetParent(TWinControl* parent) {
    if (parent == parent_) {
        return;
    }
    // Tested before the old parent is left, so a refused call changes nothing.
    if (parent == this) {
        throw EInvalidOperation("A control cannot have itself as its parent");
    }
    if (parent_ != nullptr) {
        parent_->RemoveControl(this);
    }
    if (parent != nullptr) {
        parent->InsertControl(this);
    }
}

AnsiString TControl::GetText() {
    // The text is fetched by messages rather than read from text_, so a control that answers them
    // differently, or a replaced WindowProc, decides what is returned.
    const int length = static_cast<int>(Perform(WM_GETTEXTLENGTH, 0, 0));
    if (length <= 0) {
        return AnsiString();
    }
    std::string buffer(static_cast<size_t>(length) + 1, '\0');
    const int got = static_cast<int>(Perform(WM_GETTEXT, static_cast<WPARAM>(length + 1),
                                             reinterpret_cast<LPARAM>(buffer.data())));
    // The count is held between 0 and the announced length, as the two replies may disagree. With
    // a length of 5 and a reply of 9, the buffer is cut to 5.
    buffer.resize(static_cast<size_t>(std::max(0, std::min(got, length))));
    return AnsiString(buffer.c_str());
}

void TControl::SetText(const AnsiString& text) {
    // Equal text sends nothing. SetTextBuf makes no such comparison and notifies on each call.
    if (GetText() == text) {
        return;
    }
    SetTextBuf(text);
}

void TControl::SetTextBuf(const AnsiString& text) {
    Perform(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    Perform(CM_TEXTCHANGED, 0, 0);
}

void TControl::SetColor(TColor color) {
    // Setting the colour already in use leaves parentColor_ as it was; a different one ends the
    // following of the parent before the notification goes out.
    if (color != color_) {
        color_ = color;
        parentColor_ = false;
        Perform(CM_COLORCHANGED, 0, 0);
    }
}

void TControl::SetParentColor(bool value) {
    if (value != parentColor_) {
        parentColor_ = value;
        if (parent_ != nullptr && !ComponentState.Contains(csReading)) {
            // Turning the flag on makes ChangeMessage fetch the parent's colour at once. Turning
            // it off sends the same message, but ChangeMessage then leaves the colour alone.
            Perform(CM_PARENTCOLORCHANGED, 0, 0);
        }
    }
}

void TControl::SetFont(const TFont* font) {
    // The control keeps its own font object and the caller keeps the one passed in. The repaint
    // comes from FontChanged, through the font's OnChange.
    font_->Assign(font);
}

void TControl::FontChanged(TObject*) {
    parentFont_ = false;
    Perform(CM_FONTCHANGED, 0, 0);
}

void TControl::SetParentFont(bool value) {
    if (value != parentFont_) {
        parentFont_ = value;
        if (parent_ != nullptr && !ComponentState.Contains(csReading)) {
            Perform(CM_PARENTFONTCHANGED, 0, 0);
        }
    }
}

void TControl::SetShowHint(bool value) {
    if (value != showHint_) {
        showHint_ = value;
        parentShowHint_ = false;
        Perform(CM_SHOWHINTCHANGED, 0, 0);
    }
}

void TControl::SetParentShowHint(bool value) {
    if (value != parentShowHint_) {
        parentShowHint_ = value;
        if (parent_ != nullptr) {
            Perform(CM_PARENTSHOWHINTCHANGED, 0, 0);
        }
    }
}

void TControl::SetBiDiMode(TBiDiMode value) {
    if (value != biDiMode_) {
        biDiMode_ = value;
        parentBiDiMode_ = false;
        Perform(CM_BIDIMODECHANGED, 0, 0);
    }
}

void TControl::SetParentBiDiMode(bool value) {
    if (value != parentBiDiMode_) {
        parentBiDiMode_ = value;
        if (parent_ != nullptr) {
            Perform(CM_PARENTBIDIMODECHANGED, 0, 0);
        }
    }
}

bool TControl::ExecuteAction(TBasicAction*) {
    return false;
}

void TControl::SetCursor(TCursor cursor) {
    if (cursor != cursor_) {
        cursor_ = cursor;
        Perform(CM_CURSORCHANGED, 0, 0);
    }
}

DWORD TControl::GetAccessibleState() {
    DWORD state = 0;
    if (!enabled_) {
        state |= STATE_SYSTEM_UNAVAILABLE;
    }
    if (!Showing()) {
        state |= STATE_SYSTEM_INVISIBLE;
    }
    if (IsWindowed()) {
        // The cast depends on IsWindowed being true only for a TWinControl; the same holds in
        // MoveInZOrder and CreateHandle.
        auto* self = static_cast<TWinControl*>(this);
        if (self->GetTabStop()) {
            state |= STATE_SYSTEM_FOCUSABLE;
        }
        if (self->Focused()) {
            state |= STATE_SYSTEM_FOCUSED;
        }
    }
    return state;
}

// ---------------------------------------------------------------------------
// Painting

void TControl::InvalidateControl(bool isVisible, bool isOpaque) {
    // A windowless control is painted on its parent's window, so that window must exist. A
    // windowed control has a surface of its own and is left out here.
    if (parent_ == nullptr || !parent_->HandleAllocated() || IsWindowed()) {
        return;
    }
    if (isVisible || ComponentState.Contains(csDesigning)) {
        const RECT r = GetBoundsRect();
        InvalidateRect(parent_->GetHandle(), &r, isOpaque ? FALSE : TRUE);
    }
}

void TControl::Invalidate() {
    InvalidateControl(visible_, ControlStyle.Contains(csOpaque));
}

void TControl::Update() {
    if (parent_ != nullptr) {
        parent_->Update();
    }
}

void TControl::Repaint() {
    if (!visible_ || parent_ == nullptr || !parent_->HandleAllocated()) {
        return;
    }
    Invalidate();
    Update();
}

void TControl::MoveInZOrder(bool toFront) {
    if (parent_ == nullptr) {
        // A child window without a parent control (an MDI child) moves
        // among its sibling windows; raised, it is activated.
        auto* self = dynamic_cast<TWinControl*>(this);
        const HWND hwnd = self != nullptr ? self->GetWindowHandle() : nullptr;
        if (hwnd != nullptr &&
            (GetWindowLongA(hwnd, GWL_STYLE) & static_cast<LONG>(WS_CHILD)) != 0) {
            SetWindowPos(hwnd, toFront ? HWND_TOP : HWND_BOTTOM, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | (toFront ? 0 : SWP_NOACTIVATE));
        }
        return;
    }
    if (IsWindowed()) {
        auto* self = static_cast<TWinControl*>(this);
        auto& list = parent_->winControls_;
        // The end of the list is the front: moving A to the front turns A, B, C into B, C, A. The
        // window order is then changed to match, if the window exists.
        std::erase(list, self);
        list.insert(toFront ? list.end() : list.begin(), self);
        if (self->HandleAllocated()) {
            SetWindowPos(self->GetHandle(), toFront ? HWND_TOP : HWND_BOTTOM, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
    } else {
        auto& list = parent_->controls_;
        std::erase(list, this);
        list.insert(toFront ? list.end() : list.begin(), this);
        // Windowless controls have no window order to change, so their new place in the list shows
        // only after a repaint.
        Invalidate();
    }
    parent_->Realign();
}

void TControl::ChangeScale(int m, int d) {
    if (m == d || d == 0) {
        return;
    }
    // Both edges are scaled and the size is taken as their difference, so neighbours that touch
    // keep touching. At 3/2, left 3 and width 3 give edges 5 and 9, a width of 4; a neighbour at 6
    // also moves to 9. Scaling the width alone would give 5 and an overlap.
    SetBounds(MulDiv(left_, m, d), MulDiv(top_, m, d),
              MulDiv(left_ + width_, m, d) - MulDiv(left_, m, d),
              MulDiv(top_ + height_, m, d) - MulDiv(top_, m, d));
    // A font that follows the parent is left alone. Resizing it here would trigger FontChanged and
    // clear parentFont_, ending the link.
    if (!parentFont_) {
        font_->SetSize(MulDiv(font_->GetSize(), m, d));
    }
}

// ---------------------------------------------------------------------------
// TGraphicControl

TGraphicControl::TGraphicControl(TComponent* owner)
    : TControl(owner), canvas_(std::make_unique<TControlCanvas>()) {
    canvas_->SetControl(this);
}

TGraphicControl::~TGraphicControl() = default;

void TGraphicControl::Dispatch(TMessage& m) {
    if (m.Msg == WM_PAINT) {
        // The device context comes in WParam and is only lent for this paint. Without one, or
        // during destruction, the message is dropped and does not reach the inherited Dispatch.
        if (m.WParam != 0 && !ComponentState.Contains(csDestroying)) {
            canvas_->SetHandle(reinterpret_cast<HDC>(m.WParam));
            try {
                canvas_->GetFont()->Assign(font_.get());
                canvas_->GetBrush()->SetColor(color_);
                Paint();
            } catch (...) {
                // The handle is taken back on the failing path as on the normal one, so the canvas
                // does not keep a context that belongs to the sender.
                canvas_->SetHandle(nullptr);
                throw;
            }
            canvas_->SetHandle(nullptr);
        }
        return;
    }
    TControl::Dispatch(m);
}

// ---------------------------------------------------------------------------
// TControlCanvas

TControlCanvas::~TControlCanvas() {
    FreeHandle();
}

void TControlCanvas::SetControl(TControl* control) {
    if (control != control_) {
        // A held context belongs to the old control's window, so it is returned before the canvas
        // changes hands.
        FreeHandle();
        control_ = control;
    }
}

void TControlCanvas::FreeHandle() {
    // Only a context obtained by CreateHandle is recorded in dc_, so one lent for a paint is not
    // released here. The fields are cleared first, so a nested call finds nothing to free, and the
    // canvas lets go of the context before it is released.
    if (dc_ != nullptr) {
        HDC dc = dc_;
        HWND wnd = dcWindow_;
        dc_ = nullptr;
        dcWindow_ = nullptr;
        SetHandle(nullptr);
        ReleaseDC(wnd, dc);
    }
}

void TControlCanvas::CreateHandle() {
    if (control_ == nullptr) {
        return;
    }
    // A windowless control draws on its parent's window, moved to its
    // origin and clipped to its bounds.
    TWinControl* owner =
        control_->IsWindowed() ? static_cast<TWinControl*>(control_) : control_->GetParent();
    if (owner == nullptr) {
        return;
    }
    HWND wnd = owner->GetHandle();
    // Making the window can already have measured through this canvas, which
    // then took a context; and a paint lends the canvas its own context and
    // takes it back by clearing the handle. A context taken before is given
    // back here, or nothing would ever release it (nor the window surface
    // it keeps).
    FreeHandle();
    HDC dc = GetDCEx(wnd, nullptr, DCX_CACHE | DCX_CLIPSIBLINGS);
    if (dc == nullptr) {
        return;
    }
    if (!control_->IsWindowed()) {
        const TRect r = control_->GetBoundsRect();
        // Clipping comes before the origin moves, while the coordinates are still the parent's.
        // For bounds starting at 10, 20 the control's 0, 0 then lands on 10, 20; in the opposite
        // order the clip would start at 20, 40.
        IntersectClipRect(dc, r.Left, r.Top, r.Right, r.Bottom);
        SetViewportOrgEx(dc, r.Left, r.Top, nullptr);
    }
    dc_ = dc;
    // The window is remembered because ReleaseDC needs the one the context came from, and the
    // control may have another parent by then.
    dcWindow_ = wnd;
    SetHandle(dc);
}

// ---------------------------------------------------------------------------
// The control under a point

TControl* FindDragTarget(const TPoint& pos, bool allowDisabled) {
    // The nearest window of the class library at the point, its own or an
    // ancestor of a foreign one.
    HWND hwnd = WindowFromPoint(POINT{pos.x, pos.y});
    TWinControl* owner = nullptr;
    // Climbs from the window under the pointer until one belongs to a TWinControl. If the chain
    // runs out first, owner is null and there is no target.
    while (hwnd != nullptr && (owner = TWinControl::FindControl(hwnd)) == nullptr) {
        hwnd = GetParent(hwnd);
    }
    if (owner == nullptr) {
        return nullptr;
    }
    // ControlAtPos is given the point in the owner's client coordinates. Only a windowless child
    // is accepted from it, because a windowed one under the pointer would have been found by the
    // window search; otherwise the owner is the target.
    if (TControl* child = owner->ControlAtPos(owner->ScreenToClient(pos), allowDisabled);
        child != nullptr && !child->IsWindowed()) {
        return child;
    }
    return owner;
}
