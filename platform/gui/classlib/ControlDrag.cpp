// Dragging a control onto another: the source holds the capture, its mouse
// messages move the drag, and the controls under the pointer hear CM_DRAG.

#include "Controls_p.h"

#include <cstdlib>

namespace {

// Replaces a negative threshold in BeginDrag. MoveTo compares it with each axis separately: a move
// of 4 right and 4 down starts nothing, while 5 right alone does.
constexpr int kDragThreshold = 5;

// The one drag there can be. A null source means no drag; the target is set only once the drag has
// started, and accepted holds that target's latest answer.
struct DragState {
    TControl* source = nullptr;
    TPoint start; // screen
    TPoint pos;   // screen, the last point
    int threshold = kDragThreshold;
    bool started = false;
    TControl* target = nullptr;
    bool accepted = false;
    bool tookCapture = false; // the drag took the capture the control lacked
};

// Callers keep this reference across resets, which works because a drag is ended by assigning a
// fresh DragState to the same object.
DragState& Drag() {
    static DragState state;
    return state;
}

// The record lives on this stack frame, so a handler may use the pointer only during the call. Its
// point is converted for each target anew.
LRESULT Tell(TControl* target, TDragMessage what, TControl* source, const TPoint& screen) {
    TDragRec rec;
    rec.Pos = target->ScreenToClient(screen);
    rec.Source = source;
    return target->Perform(CM_DRAG, static_cast<WPARAM>(what), reinterpret_cast<LPARAM>(&rec));
}

void MoveTo(const TPoint& screen) {
    DragState& d = Drag();
    d.pos = screen;
    if (!d.started) {
        if (std::abs(screen.x - d.start.x) < d.threshold &&
            std::abs(screen.y - d.start.y) < d.threshold) {
            return;
        }
        d.started = true;
    }
    TControl* source = d.source;
    TControl* over = FindDragTarget(screen, false);
    if (over != d.target) {
        if (TControl* old = d.target) {
            // Cleared before the leave is sent, so that an EndDrag called from the handler finds
            // no target and does not send a second leave.
            d.target = nullptr;
            d.accepted = false;
            Tell(old, dmDragLeave, source, screen);
        }
        if (Drag().source != source) {
            return; // ended meanwhile
        }
        // Set before the enter is sent, so that an EndDrag from that handler still has a target to
        // tell.
        d.target = over;
        if (over != nullptr) {
            d.accepted = Tell(over, dmDragEnter, source, screen) != 0;
        }
    } else if (over != nullptr) {
        d.accepted = Tell(over, dmDragMove, source, screen) != 0;
    }
}

} // namespace

namespace controls_internal {

// True means the drag has dealt with the message; false leaves it to the control's usual handling.
bool DragStep(TControl* control, TMessage& message) {
    DragState& d = Drag();
    if (d.source == nullptr || d.source != control) {
        return false;
    }
    switch (message.Msg) {
    case WM_MOUSEMOVE:
        MoveTo(control->ClientToScreen(
            TPoint(GET_X_LPARAM(message.LParam), GET_Y_LPARAM(message.LParam))));
        return true;
    case WM_LBUTTONUP:
        if (!d.started) {
            // A click: the control takes its release, then the capture the
            // drag took goes.
            const bool tookCapture = d.tookCapture;
            // Reset before the release is performed: a DragStep reached from that call then finds
            // no source and returns false instead of taking the release again.
            d = DragState();
            message.Result = control->Perform(message.Msg, message.WParam, message.LParam);
            // The click's handler may have given the capture to another control, which must keep
            // it.
            if (tookCapture && GetCaptureControl() == control) {
                SetCaptureControl(nullptr);
            }
            return true;
        }
        // The drop happens at the release point, but on the target found by the last move.
        d.pos = control->ClientToScreen(
            TPoint(GET_X_LPARAM(message.LParam), GET_Y_LPARAM(message.LParam)));
        control->EndDrag(true);
        return true;
    case WM_RBUTTONDOWN:
        control->EndDrag(false);
        return true;
    case WM_CAPTURECHANGED:
    case WM_CANCELMODE:
        control->EndDrag(false);
        return false;
    default:
        return false;
    }
}

// A vanished source ends the drag without any message. A vanished target is only forgotten, and
// the next move looks for a new one.
void DragControlGone(TControl* control) {
    DragState& d = Drag();
    if (d.source == control) {
        d = DragState();
    } else if (d.target == control) {
        d.target = nullptr;
        d.accepted = false;
    }
}

} // namespace controls_internal

void TControl::BeginDrag(bool immediate, int threshold) {
    DragState& d = Drag();
    if (d.source != nullptr) {
        return;
    }
    POINT at{};
    GetCursorPos(&at);
    d = DragState();
    d.source = this;
    d.start = TPoint(at.x, at.y);
    d.pos = d.start;
    d.threshold = threshold < 0 ? kDragThreshold : threshold;
    // Has to be read before the next line takes the capture.
    d.tookCapture = !GetMouseCapture();
    SetMouseCapture(true);
    if (immediate) {
        d.started = true;
        MoveTo(d.start);
    }
}

bool TControl::Dragging() const {
    return Drag().source == this;
}

void TControl::EndDrag(bool drop) {
    if (Drag().source != this) {
        return;
    }
    const DragState d = Drag();
    // Cleared before any message goes out or the capture is released, since releasing it can bring
    // WM_CAPTURECHANGED, which would otherwise cancel the same drag again.
    Drag() = DragState();
    TControl* target = nullptr;
    // In the source's own coordinates unless a drop succeeds, when the point is given in the
    // target's.
    TPoint at = ScreenToClient(d.pos);
    if (d.started && d.target != nullptr) {
        if (drop && d.accepted) {
            target = d.target;
            at = target->ScreenToClient(d.pos);
            Tell(target, dmDragDrop, this, d.pos);
        } else {
            Tell(d.target, dmDragLeave, this, d.pos);
        }
    }
    if (GetMouseCapture()) {
        SetMouseCapture(false);
    }
    if (d.started) {
        DoEndDrag(target, at.x, at.y);
    }
}
