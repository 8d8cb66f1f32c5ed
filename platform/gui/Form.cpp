// TCustomForm beyond focus and keys: building, the frame and its icons,
// client sizes, scaling, position, showing, closing, modality, release and
// painting.

#include "Forms.h"
#include "Forms_p.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// NewForm and CreateForm mark the next form or frame they construct.
thread_local int pendingBuilds = 0;

// The caller must seed the list with the window to spare, since front() is read on the first call.
// Only visible and enabled windows are added, so a window that was disabled before is not enabled
// again when ShowModal undoes its work. The callback only collects; TRUE keeps the enumeration
// going to the end.
BOOL CALLBACK_DisableOthers(HWND hwnd, LPARAM param) {
    auto* list = reinterpret_cast<std::vector<HWND>*>(param);
    if (hwnd != list->front() && IsWindowVisible(hwnd) && IsWindowEnabled(hwnd)) {
        list->push_back(hwnd);
    }
    return TRUE;
}

// Keeps a rectangle of this size inside `area` where it can.
TPoint Clamp(int x, int y, int width, int height, const TRect& area) {
    // The outer max wins, so a rectangle larger than the area keeps its left and top edges in
    // view. With an area from 0 to 800, a width of 1000 and x = -100, the min gives -200 and the
    // max then gives 0.
    x = std::max(area.Left, std::min(x, area.Right - width));
    y = std::max(area.Top, std::min(y, area.Bottom - height));
    return TPoint(x, y);
}

} // namespace

namespace forms_detail {

// The count is kept per thread, so a build on one thread cannot be taken by a form constructed on
// another. ConsumeBuild takes the mark off again.
void ExpectBuild() {
    ++pendingBuilds;
}

// `expected` is the count to fall back to, as PendingBuilds returned it before the mark was set.
// The min only ever lowers the count: a mark that was already consumed stays consumed, and a
// leftover one (1 with an expected 0) is dropped.
void CancelBuild(int expected) {
    // A constructor that never reached the form's leaves its mark behind.
    pendingBuilds = std::min(pendingBuilds, expected);
}

int PendingBuilds() {
    return pendingBuilds;
}

} // namespace forms_detail

namespace forms_internal {

// Takes one mark at most per call. False tells that nobody announced a build, and the count then
// stays at zero instead of going negative.
bool ConsumeBuild() {
    if (pendingBuilds <= 0) {
        return false;
    }
    --pendingBuilds;
    return true;
}

} // namespace forms_internal

// ---------------------------------------------------------------------------
// Building and destroying

void TCustomForm::AfterConstruction() {
    if (building_) {
        building_ = false;
        // The loading state ends before Loaded runs, so code called from there sees a finished
        // component.
        ComponentState >> csLoading;
        Loaded();
        // Sizes recorded by SetClientWidth and SetClientHeight while building are applied once
        // more, now that the rest of the form is set. A value of -1 means that none was recorded.
        if (clientWidth_ >= 0) {
            TControl::SetClientWidth(clientWidth_);
        }
        if (clientHeight_ >= 0) {
            TControl::SetClientHeight(clientHeight_);
        }
        if (scaled_) {
            // Scaling comes after the client sizes because those are given in the form's own
            // pixels per inch. A form made at 96 and shown at 144 turns a client width of 200 into
            // 300. pixelsPerInch_ then takes the new value, so the same factor is not applied
            // twice.
            const int ppi = Screen->GetPixelsPerInch();
            if (ppi != pixelsPerInch_) {
                ChangeScale(ppi, pixelsPerInch_);
                pixelsPerInch_ = ppi;
            }
        }
    }
    clientWidth_ = -1;
    clientHeight_ = -1;
    DoCreate();
    if (visible_ && !Showing()) {
        // Shown through the ordinary road, with OnShow and the position.
        visible_ = false;
        SetVisible(true);
    }
}

void TCustomForm::BeforeDestruction() {
    // The flag is set before the handler runs, so a second call, even one made from inside
    // OnDestroy, does not fire the event again.
    if (!destroyed_) {
        destroyed_ = true;
        DoDestroy();
    }
}

void TCustomForm::DoCreate() {
    if (!OnCreate) {
        return;
    }
    // An exception from the handler is reported and ends here, so AfterConstruction goes on and
    // can still show the form.
    try {
        OnCreate(this);
    } catch (...) {
        Application->HandleException(this);
    }
}

void TCustomForm::DoDestroy() {
    if (!OnDestroy) {
        return;
    }
    try {
        OnDestroy(this);
    } catch (...) {
        Application->HandleException(this);
    }
}

void TCustomForm::Notification(TComponent* component, TOperation operation) {
    TWinControl::Notification(component, operation);
    if (operation != opRemove) {
        return;
    }
    // Both pointers refer to controls the form does not own through them. They are cleared as soon
    // as a control is removed, or later focus handling would follow a dangling pointer.
    if (component == activeControl_) {
        activeControl_ = nullptr;
    }
    if (component == focusedControl_) {
        focusedControl_ = nullptr;
    }
}

// ---------------------------------------------------------------------------
// The frame

void TCustomForm::SetBorderIcons(TBorderIcons icons) {
    if (!(icons == borderIcons_)) {
        borderIcons_ = icons;
        RecreateWnd();
    }
}

void TCustomForm::SetFormStyle(TFormStyle style) {
    if (style == formStyle_) {
        return;
    }
    const bool wasOnTop = formStyle_ == fsStayOnTop;
    formStyle_ = style;
    // Nothing is sent to the window unless it exists, is top-level, and the change enters or
    // leaves fsStayOnTop. A form without a handle only remembers the style.
    if (HandleAllocated() && parent_ == nullptr && (wasOnTop || style == fsStayOnTop)) {
        // The window stays what it is; only its band in the z-order changes.
        SetWindowPos(GetWindowHandle(), style == fsStayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
}

// The state is read from the window each time rather than stored, so changes made by the user are
// seen too. Without a handle the answer is wsNormal.
TWindowState TCustomForm::GetWindowState() {
    if (!HandleAllocated()) {
        return wsNormal;
    }
    if (IsIconic(GetWindowHandle())) {
        return wsMinimized;
    }
    return IsZoomed(GetWindowHandle()) ? wsMaximized : wsNormal;
}

void TCustomForm::SetWindowState(TWindowState state) {
    if (state == GetWindowState()) {
        return;
    }
    const int command = state == wsMinimized   ? SW_MINIMIZE
                        : state == wsMaximized ? SW_MAXIMIZE
                                               : SW_RESTORE;
    // A hidden form may not have a window yet, and ShowWindow needs one to carry the state.
    if (!visible_) {
        HandleNeeded();
    }
    ShowWindow(GetHandle(), command);
    if (!visible_ && IsWindowVisible(GetWindowHandle())) {
        // A state change shows a hidden window, as on Windows: the form follows.
        visible_ = true;
        ShowingChanged();
    }
}

// ---------------------------------------------------------------------------
// Client sizes and scaling

void TCustomForm::SetClientWidth(int value) {
    // While building, the value is both recorded and applied. AfterConstruction applies the record
    // again once building_ is off.
    if (building_) {
        clientWidth_ = value;
    }
    TControl::SetClientWidth(value);
}

void TCustomForm::SetClientHeight(int value) {
    if (building_) {
        clientHeight_ = value;
    }
    TControl::SetClientHeight(value);
}

void TCustomForm::SetPixelsPerInch(int value) {
    if (value > 0) {
        pixelsPerInch_ = value;
    }
}

// Scales by the fraction m / d; equal values or a zero divisor leave everything alone. Children
// are scaled with alignment held back, so that they are not rearranged while half of them still
// have their old size.
void TCustomForm::ChangeScale(int m, int d) {
    if (m == d || d == 0) {
        return;
    }
    // The children and the client area grow; a top-level form keeps its
    // place on the screen.
    DisableAlign();
    for (int i = 0; i < ControlCount(); ++i) {
        Controls(i)->ChangeScale(m, d);
    }
    // A font taken from the parent is left to the parent; scaling it here as well would apply the
    // factor twice.
    if (!parentFont_) {
        font_->SetSize(MulDiv(font_->GetSize(), m, d));
    }
    // Both client sizes are read before either is written, so setting the width cannot influence
    // the height that gets scaled.
    const int cw = GetClientWidth();
    const int ch = GetClientHeight();
    TControl::SetClientWidth(MulDiv(cw, m, d));
    TControl::SetClientHeight(MulDiv(ch, m, d));
    // width_ and height_ already follow from the new client size at this point, so only the
    // position is multiplied.
    if (parent_ != nullptr) {
        SetBounds(MulDiv(left_, m, d), MulDiv(top_, m, d), width_, height_);
    }
    EnableAlign();
}

// ---------------------------------------------------------------------------
// Position

void TCustomForm::ApplyPosition() {
    // `area` is where the form must stay, `around` is what it is centred on. They differ only when
    // centring on another form, which may lie partly off the work area.
    TRect area = Screen->GetWorkAreaRect();
    TRect around = area;
    switch (position_) {
    case poScreenCenter:
        break;
    case poDesktopCenter:
        area = around = Screen->GetDesktopRect();
        break;
    case poMainFormCenter:
    case poOwnerFormCenter: {
        TCustomForm* on = nullptr;
        if (position_ == poMainFormCenter) {
            TApplication* app = forms_internal::ExistingApplication();
            on = app != nullptr ? app->GetMainForm() : nullptr;
        } else {
            on = dynamic_cast<TCustomForm*>(GetOwner());
        }
        // Without a usable form (none, this one itself, or one inside a parent, whose bounds are
        // not screen coordinates) the centre of the work area is used.
        if (on != nullptr && on != this && on->GetParent() == nullptr) {
            around = on->GetBoundsRect();
        }
        break;
    }
    default:
        return; // poDesigned keeps the bounds, poDefault the window core's place
    }
    // With `around` from 0 to 1920 and a width of 400, x becomes 760. Clamp then pulls the form
    // back inside `area`.
    const int x = around.Left + (around.Width() - width_) / 2;
    const int y = around.Top + (around.Height() - height_) / 2;
    const TPoint p = Clamp(x, y, width_, height_, area);
    SetBounds(p.x, p.y, width_, height_);
}

// ---------------------------------------------------------------------------
// Showing

void TCustomForm::Show() {
    SetVisible(true);
    if (HandleAllocated() && parent_ == nullptr && !building_) {
        BringToFront();
        if (IsWindowVisible(GetWindowHandle()) && !IsIconic(GetWindowHandle())) {
            SetActiveWindow(GetWindowHandle());
        }
    }
}

void TCustomForm::DoShow() {
    if (!OnShow) {
        return;
    }
    try {
        OnShow(this);
    } catch (...) {
        Application->HandleException(this);
    }
}

void TCustomForm::DoHide() {
    if (!OnHide) {
        return;
    }
    try {
        OnHide(this);
    } catch (...) {
        Application->HandleException(this);
    }
}

// visible_ must already hold the new value when this is called, as it alone decides between OnShow
// and OnHide.
void TCustomForm::ShowingChanged() {
    if (visible_) {
        DoShow();
    } else {
        DoHide();
    }
}

// ---------------------------------------------------------------------------
// Closing

bool TCustomForm::CloseQuery() {
    bool canClose = true;
    if (OnCloseQuery) {
        OnCloseQuery(this, canClose);
    }
    return canClose;
}

void TCustomForm::DoClose(TCloseAction& action) {
    if (OnClose) {
        OnClose(this, action);
    }
}

void TCustomForm::SetModalResult(TModalResult value) {
    modalResult_ = value;
    if (modal_ && value != mrNone && HandleAllocated()) {
        // A loop waiting for the next message looks again.
        PostMessageA(GetWindowHandle(), WM_NULL, 0, 0);
    }
}

void TCustomForm::Close() {
    // A modal form is not closed here. The result wakes the loop in ShowModal, which calls
    // CloseModal, and that asks CloseQuery and OnClose.
    if (modal_) {
        SetModalResult(mrCancel);
        return;
    }
    if (!CloseQuery()) {
        return;
    }
    TCloseAction action = caHide;
    DoClose(action);
    if (action == caNone) {
        return;
    }
    TApplication* app = forms_internal::ExistingApplication();
    // Closing the main form ends the application whatever action the handler chose, except caNone,
    // which has already returned.
    if (app != nullptr && app->GetMainForm() == this) {
        app->Terminate();
        return;
    }
    switch (action) {
    case caHide:
        Hide();
        break;
    case caMinimize:
        SetWindowState(wsMinimized);
        break;
    case caFree:
        Release();
        break;
    default:
        break;
    }
}

void TCustomForm::Release() {
    forms_internal::ScheduleRelease(this);
}

// ---------------------------------------------------------------------------
// Modality

void TCustomForm::CloseModal() {
    try {
        TCloseAction action = caNone;
        if (CloseQuery()) {
            action = caHide;
            DoClose(action);
        }
        switch (action) {
        case caNone:
            modalResult_ = mrNone;
            break;
        case caFree:
            Release();
            break;
        default:
            break;
        }
    } catch (...) {
        modalResult_ = mrNone;
        Application->HandleException(this);
    }
}

TModalResult TCustomForm::ShowModal() {
    if (visible_ || !enabled_ || modal_ || parent_ != nullptr || formStyle_ == fsMDIChild) {
        throw EInvalidOperation("Cannot make a visible window modal");
    }
    TApplication* app = Application;
    app->Initialize();
    // Whatever holds the mouse, such as an open drag, is told to give up first; otherwise mouse
    // input would keep going to a window that is about to be disabled.
    if (HWND capture = GetCapture(); capture != nullptr) {
        SendMessageA(capture, WM_CANCELMODE, 0, 0);
    }
    ReleaseCapture();
    const HWND own = GetHandle();
    // Read before any window is disabled, because disabling may change which window is active.
    const HWND previous = GetActiveWindow();
    // Every other window the user could reach is disabled for the time.
    std::vector<HWND> disabled{own};
    EnumWindows(CALLBACK_DisableOthers, reinterpret_cast<LPARAM>(&disabled));
    // The first entry was only the seed for the callback; left in, the modal form itself would be
    // disabled.
    disabled.erase(disabled.begin());
    for (HWND w : disabled) {
        EnableWindow(w, FALSE);
    }
    // A handler may free the form while its loop runs.
    const std::shared_ptr<bool> alive = alive_;
    // The copied pointer keeps the flag readable after the form is gone. From here on no member
    // may be touched after a message was handled without asking guard() first.
    const auto guard = [alive] { return *alive; };
    modal_ = true;
    // This value is returned when the form is freed during its loop and modalResult_ can no longer
    // be read.
    TModalResult result = mrCancel;
    // Windows are enabled before the previous one is activated, as a disabled window cannot take
    // activation from the user's side. Handles are checked because windows may have been destroyed
    // meanwhile.
    const auto restore = [&] {
        for (HWND w : disabled) {
            if (IsWindow(w)) {
                EnableWindow(w, TRUE);
            }
        }
        if (previous != nullptr && IsWindow(previous) && IsWindowVisible(previous)) {
            SetActiveWindow(previous);
        }
    };
    try {
        modalResult_ = mrNone;
        Show();
        try {
            while (guard()) {
                if (app->GetTerminated()) {
                    modalResult_ = mrCancel;
                    break;
                }
                try {
                    app->HandleMessage();
                } catch (...) {
                    app->HandleException(this);
                }
                if (!guard()) {
                    break;
                }
                // Termination is tested before the result, so an ending application leaves the
                // loop without asking CloseQuery.
                if (app->GetTerminated()) {
                    modalResult_ = mrCancel;
                } else if (modalResult_ != mrNone) {
                    CloseModal();
                }
                // Tested again because CloseModal may have put the result back to mrNone, in which
                // case the loop goes on.
                if (modalResult_ != mrNone) {
                    break;
                }
            }
            if (guard()) {
                result = modalResult_;
                Hide();
            }
        } catch (...) {
            if (guard()) {
                Hide();
            }
            throw;
        }
    } catch (...) {
        if (guard()) {
            modal_ = false;
        }
        restore();
        throw;
    }
    if (guard()) {
        modal_ = false;
    }
    restore();
    return result;
}

// ---------------------------------------------------------------------------
// Painting

void TCustomForm::PaintWindow(HDC dc) {
    // The canvas only borrows the context for this call. Both ways out detach it, so nothing draws
    // later through a context that has ended. Font and brush are set on every paint, as a handler
    // may have changed them during the last one.
    canvas_->SetHandle(dc);
    ControlState << csCustomPaint;
    try {
        canvas_->GetFont()->Assign(font_.get());
        canvas_->GetBrush()->SetColor(color_);
        Paint();
    } catch (...) {
        ControlState >> csCustomPaint;
        canvas_->SetHandle(nullptr);
        throw;
    }
    ControlState >> csCustomPaint;
    canvas_->SetHandle(nullptr);
}

void TCustomForm::Paint() {
    if (OnPaint) {
        OnPaint(this);
    }
}
