// TCustomForm beyond focus and keys: building, the frame and its icons,
// client sizes, scaling, position, showing, closing, modality, release and
// painting.

#include "Controls_p.h"
#include "Forms.h"
#include "Forms_p.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace {

// NewForm and CreateForm mark the next form or frame they construct.
thread_local int pendingBuilds = 0;

BOOL CollectEnabledWindow(HWND hwnd, LPARAM param) {
    auto* list = reinterpret_cast<std::vector<HWND>*>(param);
    if (hwnd != list->front() && IsWindowVisible(hwnd) && IsWindowEnabled(hwnd)) {
        list->push_back(hwnd);
    }
    return TRUE;
}

// Whether `candidate`, the active window, may own the modal window `own`: a
// shown top-level window not owned, however far up, by `own` itself.
bool OwnerForModal(HWND own, HWND candidate) {
    if (candidate == nullptr || candidate == own || !IsWindowVisible(candidate) ||
        GetAncestor(candidate, GA_ROOT) != candidate) {
        return false;
    }
    for (HWND h = candidate; h != nullptr; h = GetWindow(h, GW_OWNER)) {
        if (h == own) {
            return false;
        }
    }
    return true;
}

// Whether a shown window of the program other than `own` stays on top of the
// others (a start-up splash): a modal window under it would leave the user
// nothing to answer.
BOOL NoteWindowOnTop(HWND hwnd, LPARAM param) {
    auto* seek = reinterpret_cast<std::pair<HWND, bool>*>(param);
    const LONG exStyle = GetWindowLongA(hwnd, GWL_EXSTYLE);
    if (hwnd != seek->first && IsWindowVisible(hwnd) && (exStyle & WS_EX_TOPMOST) != 0 &&
        (exStyle & WS_EX_NOACTIVATE) == 0) {
        seek->second = true;
        return FALSE;
    }
    return TRUE;
}

bool AnotherWindowOnTop(HWND own) {
    std::pair<HWND, bool> seek{own, false};
    EnumWindows(NoteWindowOnTop, reinterpret_cast<LPARAM>(&seek));
    return seek.second;
}

// Keeps a rectangle of this size inside `area` where it can.
TPoint Clamp(int x, int y, int width, int height, const TRect& area) {
    x = std::max(area.Left, std::min(x, area.Right - width));
    y = std::max(area.Top, std::min(y, area.Bottom - height));
    return TPoint(x, y);
}

// A form's event: what it throws goes to the application, and what the
// form was doing goes on.
void Fire(const TNotifyEvent& event, TCustomForm* form) {
    if (!event) {
        return;
    }
    try {
        event(form);
    } catch (...) {
        Application->HandleException(form);
    }
}

} // namespace

namespace forms_detail {

void ExpectBuild() {
    ++pendingBuilds;
}

void CancelBuild(int expected) {
    // A constructor that never reached the form's leaves its mark behind.
    pendingBuilds = std::min(pendingBuilds, expected);
}

int PendingBuilds() {
    return pendingBuilds;
}

} // namespace forms_detail

namespace forms_internal {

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
    if (created_) {
        return;
    }
    created_ = true;
    if (building_) {
        building_ = false;
        ComponentState >> csLoading;
        Loaded();
        LoadBuiltComponents();
        if (scaled_) {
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
    if (formStyle_ == fsMDIChild) {
        visible_ = true; // an MDI child shows when made
    }
    if (visible_ && !Showing()) {
        // Shown through the ordinary road, with OnShow and the position.
        visible_ = false;
        SetVisible(true);
    }
}

void TCustomForm::BeforeDestruction() {
    // OnDestroy still finds the form's components whole.
    if (!destroyed_) {
        destroyed_ = true;
        DoDestroy();
    }
    TWinControl::BeforeDestruction();
}

void TCustomForm::DoCreate() {
    Fire(OnCreate, this);
}

void TCustomForm::DoDestroy() {
    Fire(OnDestroy, this);
}

void TCustomForm::Notification(TComponent* component, TOperation operation) {
    TWinControl::Notification(component, operation);
    if (operation != opRemove) {
        return;
    }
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
        KeepBuiltClientSize();
    }
}

void TCustomForm::SetIcon(HICON icon) {
    icon_ = icon;
    ShowIcon();
}

void TCustomForm::ShowIcon() {
    if (HandleAllocated()) {
        const HICON shown = icon_ != nullptr ? icon_ : Application->GetIcon();
        SendMessageA(GetWindowHandle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(shown));
    }
}

void TCustomForm::SetFormStyle(TFormStyle style) {
    if (style == formStyle_) {
        return;
    }
    const bool wasOnTop = formStyle_ == fsStayOnTop;
    const bool mdi = formStyle_ == fsMDIForm || formStyle_ == fsMDIChild || style == fsMDIForm ||
                     style == fsMDIChild;
    formStyle_ = style;
    if (mdi && HandleAllocated()) {
        // Another kind of window: a frame with its client, or a child of one.
        RecreateWnd();
        return;
    }
    if (HandleAllocated() && parent_ == nullptr && (wasOnTop || style == fsStayOnTop)) {
        // The window stays what it is; only its band in the z-order changes.
        SetWindowPos(GetWindowHandle(), style == fsStayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0,
                     0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
}

TWindowState TCustomForm::GetWindowState() {
    if (!HandleAllocated() || !IsWindowVisible(GetWindowHandle())) {
        return windowState_;
    }
    if (IsIconic(GetWindowHandle())) {
        return wsMinimized;
    }
    return IsZoomed(GetWindowHandle()) ? wsMaximized : wsNormal;
}

void TCustomForm::SetWindowState(TWindowState state) {
    windowState_ = state;
    // A hidden form takes the state when it is shown.
    if (HandleAllocated() && IsWindowVisible(GetWindowHandle())) {
        ApplyWindowState();
        if (formStyle_ == fsMDIChild && state != wsMinimized && HandleAllocated()) {
            // Restored or maximised, as by its caption buttons: the active child.
            SendMessageA(::GetParent(GetWindowHandle()), WM_MDIACTIVATE,
                         reinterpret_cast<WPARAM>(GetWindowHandle()), 0);
        }
    }
}

void TCustomForm::ApplyWindowState() {
    const HWND hwnd = GetWindowHandle();
    const TWindowState shown = IsIconic(hwnd)   ? wsMinimized
                               : IsZoomed(hwnd) ? wsMaximized
                                                : wsNormal;
    if (shown != windowState_) {
        ShowWindow(hwnd, windowState_ == wsMinimized   ? SW_MINIMIZE
                         : windowState_ == wsMaximized ? SW_MAXIMIZE
                                                       : SW_RESTORE);
    }
}

// ---------------------------------------------------------------------------
// Client sizes and scaling

// While the form is built, a client size asked for holds through a later
// change of the frame, until the builder sets the bounds themselves.
void TCustomForm::SetClientWidth(int value) {
    SetClientExtent(value, true);
}

void TCustomForm::SetClientHeight(int value) {
    SetClientExtent(value, false);
}

void TCustomForm::SetClientExtent(int value, bool width) {
    settingClient_ = true;
    if (width) {
        TControl::SetClientWidth(value);
    } else {
        TControl::SetClientHeight(value);
    }
    settingClient_ = false;
    if (building_) {
        (width ? clientWidth_ : clientHeight_) = value;
    }
}

void TCustomForm::SetBounds(int left, int top, int width, int height) {
    if (building_ && !settingClient_) {
        if (width != width_) {
            clientWidth_ = -1;
        }
        if (height != height_) {
            clientHeight_ = -1;
        }
    }
    TWinControl::SetBounds(left, top, width, height);
}

void TCustomForm::KeepBuiltClientSize() {
    if (!building_) {
        return;
    }
    const int w = clientWidth_;
    const int h = clientHeight_;
    if (w >= 0) {
        SetClientWidth(w);
    }
    if (h >= 0) {
        SetClientHeight(h);
    }
}

void TCustomForm::SetPixelsPerInch(int value) {
    if (value > 0) {
        pixelsPerInch_ = value;
    }
}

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
    if (!parentFont_) {
        font_->SetSize(MulDiv(font_->GetSize(), m, d));
    }
    // A window the system sized (poDefault) has the screen's size already:
    // an MDI child's, or a sizeable top-level form's first window.
    const bool defaultSize = position_ == poDefault || position_ == poDefaultSizeOnly;
    const bool systemSized =
        HandleAllocated() && defaultSize &&
        (formStyle_ == fsMDIChild ||
         (parent_ == nullptr && (borderStyle_ == bsSizeable || borderStyle_ == bsSizeToolWin)));
    if (!systemSized) {
        const int cw = GetClientWidth();
        const int ch = GetClientHeight();
        TControl::SetClientWidth(MulDiv(cw, m, d));
        TControl::SetClientHeight(MulDiv(ch, m, d));
    }
    if (parent_ != nullptr) {
        SetBounds(MulDiv(left_, m, d), MulDiv(top_, m, d), width_, height_);
    }
    EnableAlign();
}

// ---------------------------------------------------------------------------
// Position

void TCustomForm::ApplyPosition() {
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
        if (on != nullptr && on != this && on->GetParent() == nullptr) {
            around = on->GetBoundsRect();
        }
        break;
    }
    default:
        return; // poDesigned keeps the bounds, poDefault the window core's place
    }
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
    Fire(OnShow, this);
}

void TCustomForm::DoHide() {
    Fire(OnHide, this);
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
    if (modal_) {
        SetModalResult(mrCancel);
        return;
    }
    if (!CloseQuery()) {
        return;
    }
    TCloseAction action = formStyle_ == fsMDIChild ? caMinimize : caHide;
    DoClose(action);
    if (action == caNone) {
        return;
    }
    TApplication* app = forms_internal::ExistingApplication();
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
    if (HWND capture = GetCapture(); capture != nullptr) {
        SendMessageA(capture, WM_CANCELMODE, 0, 0);
    }
    ReleaseCapture();
    const HWND own = GetHandle();
    const HWND previous = GetActiveWindow();
    // The window the user opened it from owns it for the time, so that the
    // desktop shows it above that window, not only above the main form.
    const HWND formerOwner = GetWindow(own, GW_OWNER);
    const bool reowned = OwnerForModal(own, previous) && previous != formerOwner;
    if (reowned) {
        SetWindowLongPtrA(own, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(previous));
    }
    // Every other window the user could reach is disabled for the time.
    std::vector<HWND> disabled{own};
    EnumWindows(CollectEnabledWindow, reinterpret_cast<LPARAM>(&disabled));
    disabled.erase(disabled.begin());
    for (HWND w : disabled) {
        EnableWindow(w, FALSE);
    }
    // Above a window kept on top, for the time it runs.
    const bool onTop =
        (GetWindowLongA(own, GWL_EXSTYLE) & WS_EX_TOPMOST) == 0 && AnotherWindowOnTop(own);
    if (onTop) {
        SetWindowPos(own, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    // A handler may free the form while its loop runs.
    const std::shared_ptr<bool> alive = alive_;
    const auto guard = [alive] { return *alive; };
    modal_ = true;
    TModalResult result = mrCancel;
    const auto restore = [&] {
        if (onTop && IsWindow(own)) {
            SetWindowPos(own, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
        if (reowned && IsWindow(own) && (formerOwner == nullptr || IsWindow(formerOwner))) {
            SetWindowLongPtrA(own, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(formerOwner));
        }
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
                if (app->GetTerminated()) {
                    modalResult_ = mrCancel;
                } else if (modalResult_ != mrNone) {
                    CloseModal();
                }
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
    controls_internal::PaintOnCanvas(*canvas_, dc, font_.get(), color_, ControlState,
                                     [this] { Paint(); });
}

void TCustomForm::Paint() {
    if (OnPaint) {
        OnPaint(this);
    }
}
