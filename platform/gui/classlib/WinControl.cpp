// TWinControl: the window of a control (creation, sub-classing, destruction
// and re-creation, detaching and attaching), children, painting, the
// messages a windowed control handles, and TCustomControl.

#include "Controls_p.h"
#include "Forms.h"
#include "Integration.h"
#include "LayerInternal.h"

#include <algorithm>

TWinControl::TWinControl(TComponent* owner) : TControl(owner), brush_(std::make_unique<TBrush>()) {
    // WM_ERASEBKGND fills with this brush, so it has to follow color_; later changes are copied
    // over again in CM_COLORCHANGED.
    brush_->SetColor(color_);
    controls_internal::InstallKeyStep();
}

TWinControl::~TWinControl() {
    // The flag has to be set before anything is taken down: it keeps GetClientRect from creating a
    // new window, RemoveControl from realigning, and the parent's RemoveControl from calling
    // DestroyHandle on this object.
    ComponentState << csDestroying;
    if (parent_ != nullptr) {
        RemoveFocus(true);
    }
    if (handle_ != nullptr) {
        DestroyWindowHandle();
    }
    // Children go with their parent, owned or not.
    while (!winControls_.empty() || !controls_.empty()) {
        TControl* child =
            !winControls_.empty() ? static_cast<TControl*>(winControls_.back()) : controls_.back();
        // RemoveControl takes the child off its list, which is what ends this loop, and clears its
        // parent_, so the child's own destructor does not call back into these lists.
        RemoveControl(child);
        child->BeforeDestruction();
        delete child;
    }
    if (parent_ != nullptr) {
        parent_->RemoveControl(this);
    }
}

// ---------------------------------------------------------------------------
// The window

HWND TWinControl::GetHandle() {
    HandleNeeded();
    return handle_;
}

// Works from the top of the parent chain down: each parent gets its window first, and its
// CreateHandle makes the windows of its windowed children. This control may therefore have its
// window already when the parent returns.
void TWinControl::HandleNeeded() {
    if (handle_ != nullptr) {
        return;
    }
    if (parent_ != nullptr) {
        parent_->HandleNeeded();
        if (handle_ != nullptr) {
            return; // the parent made it with its own children
        }
    }
    CreateHandle();
}

// Describes the window from the control's fields, starting from an empty structure, so anything
// put into params before this call is lost. Adjustments such as CreateSubClass belong after it.
void TWinControl::CreateParams(TCreateParams& params) {
    params = TCreateParams{};
    params.Caption = text_;
    params.Style = WS_CHILD | WS_CLIPSIBLINGS;
    if (ControlStyle.Contains(csAcceptsControls)) {
        // Keeps a container's own painting off the areas of its child windows.
        params.Style |= WS_CLIPCHILDREN;
    }
    if (!enabled_) {
        params.Style |= WS_DISABLED;
    }
    if (tabStop_) {
        params.Style |= WS_TABSTOP;
    }
    if (visible_) {
        params.Style |= WS_VISIBLE;
    }
    params.X = left_;
    params.Y = top_;
    params.Width = width_;
    params.Height = height_;
    // GetHandle creates the parent's window if it is not there yet. parentWindow_ counts only
    // without a parent control, and may be null, which CreateWnd refuses for a WS_CHILD window.
    params.WndParent = parent_ != nullptr ? parent_->GetHandle() : parentWindow_;
    params.WindowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    // PaintWindow compares the control's default procedure with DefWindowProcA to tell a plain
    // window from a built-in class that paints itself.
    params.WindowClass.lpfnWndProc = DefWindowProcA;
    params.WindowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    params.WinClassName = "TWinControl";
}

// Bases the window on a registered class: its procedure, styles and extra bytes are taken over
// under a new name, so "EDIT" becomes "TWinControl.EDIT". If the class is unknown even after the
// toolkit was asked to register it, params stays as it was and the control gets the class already
// set there.
void TWinControl::CreateSubClass(TCreateParams& params, const char* className) {
    WNDCLASSA wc{};
    if (!GetClassInfoA(nullptr, className, &wc)) {
        winlayer::Toolkit().RegisterBuiltInClass(className);
        if (!GetClassInfoA(nullptr, className, &wc)) {
            return;
        }
    }
    params.WindowClass = wc;
    params.WindowClass.lpszClassName = nullptr;
    params.WinClassName = AnsiString("TWinControl.") + AnsiString(className);
}

// Makes this window and then those of the whole branch below it. Does nothing when the window
// exists, so it may be called again.
void TWinControl::CreateHandle() {
    if (handle_ != nullptr) {
        return;
    }
    CreateWnd();
    if (handle_ == nullptr) {
        return;
    }
    // The window can end up with other bounds than were asked for, so they are read back before
    // the anchor rules and Realign calculate with them.
    UpdateBounds();
    for (TControl* c : controls_) {
        c->UpdateAnchorRules();
    }
    // Children get their windows with the parent's, bottom first, so that
    // the z-order of the windows is the order of the list.
    const std::vector<TWinControl*> children = winControls_;
    // The walk uses a copy, because creating a child's window runs message handlers that may
    // change winControls_.
    for (TWinControl* child : children) {
        child->CreateHandle();
    }
    Realign();
}

// Creates this one window without its children. It either leaves a valid handle_ behind or throws
// EInvalidOperation.
void TWinControl::CreateWnd() {
    TCreateParams params;
    CreateParams(params);
    // A child window cannot exist without a parent window, so this is caught here with the
    // control's name in the message rather than as a failed system call.
    if ((params.Style & WS_CHILD) != 0 && params.WndParent == nullptr) {
        throw EInvalidOperation(AnsiString("Control '") + GetName() + "' has no parent window");
    }
    controls_internal::EnsureClass(params, defWndProc_);
    TWinControl*& creating = controls_internal::CreatingControl();
    // The slot is shared by all controls. The former value is put back on success and on failure
    // alike, so a creation nested inside another leaves the outer one's entry intact.
    TWinControl* saved = creating;
    creating = this;
    ControlState << csCreating;
    try {
        CreateWindowHandle(params);
    } catch (...) {
        creating = saved;
        ControlState >> csCreating;
        throw;
    }
    creating = saved;
    ControlState >> csCreating;
    // CreateWindowHandle reports a failure just by leaving handle_ null. The check comes after the
    // slot and csCreating are restored, so the exception leaves neither behind.
    if (handle_ == nullptr) {
        throw EInvalidOperation("Error creating window");
    }
    // A font is no part of the creation parameters, so it has to be sent once the window exists.
    SendFont();
}

void TWinControl::SendFont() {
    // A native shows the control's font; a window of the class library's
    // own ignores it.
    if (handle_ != nullptr) {
        SendMessageA(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(font_->GetHandle()), TRUE);
    }
}

HWND controls_internal::CreateWithOwnId(const TCreateParams& params) {
    static intptr_t lastId = 0x8000;
    // Ids count up from 0x8001, since the first call adds one to 0x8000. Once the last id has
    // reached 0x7FFFFFF0, the next call starts again at 0x8001.
    lastId = lastId >= 0x7FFFFFF0 ? 0x8001 : lastId + 1;
    // For a WS_CHILD window the system reads the menu argument as the control id, the number that
    // WM_MEASUREITEM carries in place of a window handle.
    return CreateWindowExA(params.ExStyle, params.WinClassName.c_str(), params.Caption.c_str(),
                           params.Style, params.X, params.Y, params.Width, params.Height,
                           params.WndParent, reinterpret_cast<HMENU>(lastId), nullptr,
                           params.Param);
}

void TWinControl::CreateWindowHandle(const TCreateParams& params) {
    HWND hwnd = CreateWindowExA(params.ExStyle, params.WinClassName.c_str(), params.Caption.c_str(),
                                params.Style, params.X, params.Y, params.Width, params.Height,
                                params.WndParent, nullptr, nullptr, params.Param);
    // Messages already arrive while CreateWindowExA is running. A handle_ set in that time stands,
    // and is not bound a second time.
    if (hwnd != nullptr && handle_ == nullptr) {
        handle_ = hwnd;
        controls_internal::Bind(hwnd, this);
    }
}

// Children go first, so that each saves its text in DestroyWnd while its window is still there;
// destroying the parent's window would take theirs with it.
void TWinControl::DestroyHandle() {
    if (handle_ == nullptr) {
        return;
    }
    const std::vector<TWinControl*> children = winControls_;
    for (TWinControl* child : children) {
        child->DestroyHandle();
    }
    DestroyWnd();
}

// The text must be read before the window goes. CreateParams hands it to the next window as its
// caption, which is how it survives RecreateWnd.
void TWinControl::DestroyWnd() {
    // The object lives on without its window: it keeps the text.
    text_ = GetText();
    DestroyWindowHandle();
}

void TWinControl::DestroyWindowHandle() {
    if (handle_ == nullptr) {
        return;
    }
    // Marks the time in which DestroyWindow sends its last messages, so that handlers can tell
    // this from normal running.
    ControlState << csDestroyingHandle;
    HWND hwnd = handle_;
    DestroyWindow(hwnd);
    // Unbinding and clearing handle_ wait until DestroyWindow has returned, because the messages
    // sent during it still need the control, and DefWndProc drops messages once handle_ is null.
    controls_internal::Unbind(hwnd);
    handle_ = nullptr;
    ControlState >> csDestroyingHandle;
}

// Applies changes that a living window cannot take, by destroying the branch's windows and
// creating them anew from the fields. Without a window there is nothing to do, as the next
// creation reads the fields anyway.
void TWinControl::RecreateWnd() {
    if (handle_ == nullptr) {
        return;
    }
    // Has to be asked before the window is destroyed, since the focus goes with it.
    const bool wasFocused = Focused();
    DestroyHandle();
    // A hidden control with no parent of either kind stays without a window until something needs
    // it.
    if (parent_ == nullptr && parentWindow_ == nullptr && !visible_) {
        return;
    }
    HandleNeeded();
    UpdateShowing();
    if (wasFocused && handle_ != nullptr) {
        ::SetFocus(handle_);
    }
}

// Swaps the control's window for one made elsewhere: the old window is released but not destroyed,
// and the new one is sub-classed. Null, or a handle that is no window, leaves the control
// detached.
void TWinControl::SetWindowHandle(HWND hwnd) {
    if (hwnd == handle_) {
        return;
    }
    if (handle_ != nullptr) {
        // The window lives on with its class procedure back.
        if (IsWindow(handle_) && GetWindowLongPtrA(handle_, GWLP_WNDPROC) ==
                                     reinterpret_cast<LONG_PTR>(&ControlWindowProc)) {
            // Done only while ControlWindowProc is still the window's procedure. If someone else
            // has sub-classed the window since, writing here would cut their procedure out of the
            // chain.
            SetWindowLongPtrA(handle_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(defWndProc_));
        }
        controls_internal::Unbind(handle_);
        text_ = AnsiString();
        handle_ = nullptr;
    }
    if (hwnd == nullptr || !IsWindow(hwnd)) {
        return;
    }
    handle_ = hwnd;
    controls_internal::Bind(hwnd, this);
    const auto previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ControlWindowProc)));
    // The replaced procedure becomes the default one, so unhandled messages still reach it.
    // ControlWindowProc itself must not be stored there: DefWndProc would then send each message
    // back to the control without end.
    if (previous != nullptr && previous != &ControlWindowProc) {
        defWndProc_ = previous;
    } else if (defWndProc_ == nullptr) {
        defWndProc_ = DefWindowProcA;
    }
    UpdateBounds();
}

void TWinControl::SetParentWindow(HWND hwnd) {
    // With a parent control the parent's window is the one that counts, so parentWindow_ is kept
    // null and the window is left where it is.
    if (parent_ != nullptr || hwnd == parentWindow_) {
        parentWindow_ = parent_ != nullptr ? nullptr : hwnd;
        return;
    }
    parentWindow_ = hwnd;
    if (handle_ != nullptr) {
        ::SetParent(handle_, hwnd);
    }
}

// Copies the window's real position into the fields. GetWindowRect answers in screen coordinates,
// which suit a top-level window; a child's are mapped to its parent's client area. With the
// parent's client origin at (100, 50), a child at screen (130, 95) gets left_ 30 and top_ 45.
void TWinControl::UpdateBounds() {
    if (handle_ == nullptr) {
        return;
    }
    RECT r{};
    GetWindowRect(handle_, &r);
    if ((GetWindowLongA(handle_, GWL_STYLE) & static_cast<LONG>(WS_CHILD)) != 0) {
        HWND parent = ::GetParent(handle_);
        if (parent != nullptr) {
            POINT pts[2] = {r.TopLeft(), r.BottomRight()};
            MapWindowPoints(nullptr, parent, pts, 2);
            r = RECT(pts[0], pts[1]);
        }
    }
    left_ = r.Left;
    top_ = r.Top;
    width_ = r.Width();
    height_ = r.Height();
}

// Brings the window in line with visible_, creating it first when a control that should be seen
// has none.
void TWinControl::UpdateShowing() {
    if (handle_ == nullptr) {
        // A hidden control needs no window yet, and one whose parent has no window gets its own
        // from the parent's CreateHandle.
        if (!visible_ || (parent_ != nullptr && !parent_->HandleAllocated())) {
            return;
        }
        // With no window to live in, a control is left alone at run time; a form may be a
        // top-level window and goes on.
        if (parent_ == nullptr && parentWindow_ == nullptr &&
            !ComponentState.Contains(csDesigning) && dynamic_cast<TCustomForm*>(this) == nullptr) {
            return;
        }
        HandleNeeded();
        if (handle_ == nullptr) {
            return;
        }
    }
    // IsWindowVisible is false when a parent window is hidden, even if this one has WS_VISIBLE.
    // Looking at the style too keeps such a child from counting as hidden and being shown and
    // announced again at each call.
    const bool shown = IsWindowVisible(handle_) != FALSE ||
                       (GetWindowLongA(handle_, GWL_STYLE) & static_cast<LONG>(WS_VISIBLE)) != 0;
    if (visible_ != shown) {
        if (visible_) {
            const bool child =
                (GetWindowLongA(handle_, GWL_STYLE) & static_cast<LONG>(WS_CHILD)) != 0;
            // SW_SHOWNA shows a child without activating it.
            ShowWindow(handle_, child ? SW_SHOWNA : SW_SHOW);
        } else {
            ShowWindow(handle_, SW_HIDE);
        }
        Perform(CM_SHOWINGCHANGED, 0, 0);
    }
}

bool TWinControl::Showing() const {
    // Unlike visible_, this is false as well when a parent window is hidden.
    return handle_ != nullptr && IsWindowVisible(handle_) != FALSE;
}

// ---------------------------------------------------------------------------
// Geometry

void TWinControl::SetBounds(int left, int top, int width, int height) {
    // Also ends the circle in which Realign sets a child's bounds and the child asks its parent to
    // realign: the second time nothing has changed.
    if (left == left_ && top == top_ && width == width_ && height == height_) {
        return;
    }
    if (handle_ != nullptr) {
        // With a window the fields are not set from the arguments but read back from the window,
        // and Resize is reached through WM_SIZE.
        SetWindowPos(handle_, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
        // A window that refused the size keeps its own.
        UpdateBounds();
    } else {
        left_ = left;
        top_ = top;
        width_ = width;
        height_ = height;
        // No window means no WM_SIZE, so Resize has to be called here.
        if (!ComponentState.Contains(csLoading)) {
            Resize();
        }
    }
    UpdateAnchorRules();
    if (parent_ != nullptr) {
        parent_->Realign();
    }
}

void TWinControl::BoundsChanged() {}

namespace controls_internal {

// Sets csCustomPaint around the work and takes it off again when the work throws, so a failed
// paint does not leave the control marked as painting.
void WithCustomPaint(TControlState& state, const std::function<void()>& work) {
    state << csCustomPaint;
    try {
        work();
    } catch (...) {
        state >> csCustomPaint;
        throw;
    }
    state >> csCustomPaint;
}

// Lends the canvas a device context for one paint. The context belongs to the caller, so the
// canvas lets go of it on both ways out. Font and brush are set each time, so what the last paint
// chose does not carry over.
void PaintOnCanvas(TControlCanvas& canvas, HDC dc, const TFont* font, TColor color,
                   TControlState& state, const std::function<void()>& paint) {
    canvas.SetHandle(dc);
    try {
        WithCustomPaint(state, [&] {
            canvas.GetFont()->Assign(font);
            canvas.GetBrush()->SetColor(color);
            paint();
        });
    } catch (...) {
        canvas.SetHandle(nullptr);
        throw;
    }
    canvas.SetHandle(nullptr);
}

} // namespace controls_internal

void TWinControl::ChangeScale(int m, int d) {
    if (m == d || d == 0) {
        return;
    }
    // Each child that changes its bounds asks this control to realign. Alignment is held back
    // until all children and the control itself have the new scale, or half-scaled sizes would be
    // used.
    DisableAlign();
    for (int i = 0; i < ControlCount(); ++i) {
        Controls(i)->ChangeScale(m, d);
    }
    TControl::ChangeScale(m, d);
    EnableAlign();
}

TRect TWinControl::GetClientRect() {
    // Asking for the client area creates the window if it has somewhere to live, since only the
    // window knows how much its frame takes. A control being destroyed must not get a new one.
    if (handle_ == nullptr && !ComponentState.Contains(csDestroying) &&
        (parent_ != nullptr || parentWindow_ != nullptr ||
         dynamic_cast<TCustomForm*>(this) != nullptr)) {
        try {
            HandleNeeded();
        } catch (const EInvalidOperation&) {
            // Without a parent window the control measures by its bounds.
        }
    }
    if (handle_ == nullptr) {
        // Without a window there is no frame to take off: a control 200 wide and 100 high answers
        // (0, 0, 200, 100).
        return TRect(0, 0, width_, height_);
    }
    RECT r{};
    ::GetClientRect(handle_, &r);
    return r;
}

TPoint TWinControl::GetClientOrigin() {
    if (handle_ == nullptr) {
        return TControl::GetClientOrigin();
    }
    POINT p{0, 0};
    ::ClientToScreen(handle_, &p);
    return p;
}

void TWinControl::SetBorderWidth(int value) {
    if (value != borderWidth_) {
        borderWidth_ = value;
        Perform(CM_BORDERCHANGED, 0, 0);
        Realign();
        Invalidate();
    }
}

void TWinControl::AdjustClientRect(TRect&) {
    // The border lies inside the client area; the controls that draw one
    // (panels) take it off.
}

// ---------------------------------------------------------------------------
// Children

TControl* TWinControl::Controls(int index) const {
    // Indices run through the windowless controls first and then the windowed ones. With two
    // windowless controls, index 3 is winControls_[1].
    const int graphic = static_cast<int>(controls_.size());
    if (index < 0 || index >= ControlCount()) {
        throw EStringListError(AnsiString::Format("List index out of bounds (%d)", index));
    }
    if (index < graphic) {
        return controls_[static_cast<size_t>(index)];
    }
    return winControls_[static_cast<size_t>(index - graphic)];
}

// Both lists run from bottom to top, so a new control goes on top of its kind. Windowed ones enter
// the tab list as well, at its end.
void TWinControl::InsertIntoLists(TControl* control) {
    if (control->IsWindowed()) {
        auto* win = static_cast<TWinControl*>(control);
        winControls_.push_back(win);
        tabList_.push_back(win);
    } else {
        controls_.push_back(control);
    }
}

// Lists and parent_ are set before the window is made, because CreateParams takes the parent
// window from parent_. The control is not taken off a former parent's lists here, so it must have
// left that parent already.
void TWinControl::InsertControl(TControl* control) {
    if (control == nullptr || control->parent_ == this) {
        return;
    }
    // ContainsControl also holds for the control itself, so this refuses both a loop in the parent
    // chain and a control put into itself.
    if (control->IsWindowed() && static_cast<TWinControl*>(control)->ContainsControl(this)) {
        throw EInvalidOperation("A control cannot be the parent of its own parent");
    }
    InsertIntoLists(control);
    control->parent_ = this;
    if (control->IsWindowed()) {
        auto* win = static_cast<TWinControl*>(control);
        win->parentWindow_ = nullptr;
        // Without a window here the child waits; CreateHandle makes its window along with this
        // one.
        if (handle_ != nullptr) {
            if (win->handle_ != nullptr) {
                ::SetParent(win->handle_, handle_);
                win->UpdateBounds();
            } else {
                win->CreateHandle();
            }
        }
    }
    // These come after parent_ is set, so that a control which follows its parent's colour, font,
    // hints or reading direction can look them up there.
    control->Perform(CM_PARENTCOLORCHANGED, 0, 0);
    control->Perform(CM_PARENTFONTCHANGED, 0, 0);
    control->Perform(CM_PARENTSHOWHINTCHANGED, 0, 0);
    control->Perform(CM_PARENTBIDIMODECHANGED, 0, 0);
    control->UpdateAnchorRules();
    if (!control->IsWindowed()) {
        // A windowless control appears on this window's surface, so its area has to be painted
        // anew.
        control->Invalidate();
    }
    Realign();
}

void TWinControl::RemoveControl(TControl* control) {
    if (control == nullptr || control->parent_ != this) {
        return;
    }
    if (control->IsWindowed()) {
        auto* win = static_cast<TWinControl*>(control);
        // Focus is given up while the control is still linked to its parent; parent_ is cleared
        // only after the window and list work below.
        win->RemoveFocus(true);
        // A control in its destructor has already taken its own window down before it gets here.
        if (!win->ComponentState.Contains(csDestroying)) {
            win->DestroyHandle();
        }
        std::erase(winControls_, win);
        std::erase(tabList_, win);
    } else {
        // The control was painted on this window, so the place it leaves must be redrawn.
        control->InvalidateControl(control->visible_, false);
        std::erase(controls_, control);
    }
    control->parent_ = nullptr;
    if (!ComponentState.Contains(csDestroying)) {
        Realign();
    }
}

// Climbs from the given control to the top. A control contains itself, and null gives false.
bool TWinControl::ContainsControl(TControl* control) const {
    for (TControl* c = control; c != nullptr; c = c->parent_) {
        if (c == this) {
            return true;
        }
    }
    return false;
}

// Finds the topmost control at a point in this control's client coordinates. Each list is searched
// from its end, where the top of the z-order is.
TControl* TWinControl::ControlAtPos(const TPoint& pos, bool allowDisabled, bool allowWinControls) {
    const auto hits = [&](TControl* c) {
        if (!(c->visible_ || c->ComponentState.Contains(csDesigning)) ||
            !(c->enabled_ || allowDisabled) || !c->GetBoundsRect().Contains(pos)) {
            return false;
        }
        // CM_HITTEST gets the point relative to the child, so a control can turn down places
        // inside its bounds. For a child at (30, 10), the point (50, 40) becomes (20, 30).
        const TPoint local(pos.x - c->left_, pos.y - c->top_);
        return c->Perform(CM_HITTEST, 0, MAKELPARAM(local.x, local.y)) != 0;
    };
    // Child windows lie above everything painted on this window's surface, so they are tried
    // before the windowless controls.
    if (allowWinControls) {
        for (auto it = winControls_.rbegin(); it != winControls_.rend(); ++it) {
            if (hits(*it)) {
                return *it;
            }
        }
    }
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
        if (hits(*it)) {
            return *it;
        }
    }
    return nullptr;
}

void TWinControl::SetParent(TWinControl* parent) {
    TControl::SetParent(parent);
}

// Offers one message to the direct children, windowless first, until one sets Result. Result
// should be 0 on entry, or the round ends after the first child. The copied list allows handlers
// to add or remove controls.
void TWinControl::Broadcast(TMessage& message) {
    std::vector<TControl*> all(controls_.begin(), controls_.end());
    all.insert(all.end(), winControls_.begin(), winControls_.end());
    for (TControl* c : all) {
        if (c->parent_ != this) {
            continue; // removed by an earlier one
        }
        c->WindowProc(message);
        if (message.Result != 0) {
            return;
        }
    }
}

void TWinControl::NotifyControls(UINT msg) {
    TMessage m{msg, 0, 0, 0};
    Broadcast(m);
}

// ---------------------------------------------------------------------------
// Painting

void TWinControl::Invalidate() {
    if (handle_ != nullptr) {
        // An opaque control covers its whole area itself, so erasing first would only cause
        // flicker.
        InvalidateRect(handle_, nullptr, ControlStyle.Contains(csOpaque) ? FALSE : TRUE);
    }
}

void TWinControl::Update() {
    if (handle_ != nullptr) {
        UpdateWindow(handle_);
    }
}

void TWinControl::Repaint() {
    Invalidate();
    Update();
}

// Paints the window and then its windowless children. A context in WParam belongs to the sender
// and is used as it is; otherwise the handler runs its own BeginPaint and EndPaint. paintBox_
// tells PaintControls which part is being painted.
void TWinControl::PaintHandler(TMessage& message) {
    PAINTSTRUCT ps{};
    HDC dc = reinterpret_cast<HDC>(message.WParam);
    const bool own = dc == nullptr;
    if (own) {
        dc = BeginPaint(handle_, &ps);
        paintBox_ = ps.rcPaint;
    } else {
        paintBox_ = GetClientRect();
    }
    try {
        if (controls_.empty()) {
            PaintWindow(dc);
        } else {
            // Opaque windowless children cover their part of the window.
            const int saved = SaveDC(dc);
            int clip = SIMPLEREGION;
            // Taking the opaque children out of the clip spares painting the background under them
            // twice. When nothing is left of the region, the window's own painting is skipped.
            for (TControl* c : controls_) {
                if ((c->visible_ || c->ComponentState.Contains(csDesigning)) &&
                    c->ControlStyle.Contains(csOpaque)) {
                    clip = ExcludeClipRect(dc, c->left_, c->top_, c->left_ + c->width_,
                                           c->top_ + c->height_);
                    if (clip == NULLREGION) {
                        break;
                    }
                }
            }
            if (clip != NULLREGION) {
                PaintWindow(dc);
            }
            // The children's areas must be back in the clip before PaintControls, or the opaque
            // ones could not draw.
            RestoreDC(dc, saved);
        }
        PaintControls(dc, nullptr);
    } catch (...) {
        // BeginPaint has to be matched by EndPaint even when painting throws.
        if (own) {
            EndPaint(handle_, &ps);
        }
        throw;
    }
    if (own) {
        EndPaint(handle_, &ps);
    }
    // Outside a paint the box is as good as endless, so PaintControls called by itself is limited
    // by the clip alone. The limits are halved so that the width still fits an int: 1073741823 +
    // 1073741824 = 2147483647.
    paintBox_ = TRect(INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2);
}

// Paints the windowless children from bottom to top, starting with first; null or a control not in
// the list means all of them.
void TWinControl::PaintControls(HDC dc, TControl* first) {
    auto it = controls_.begin();
    if (first != nullptr) {
        it = std::find(controls_.begin(), controls_.end(), first);
        if (it == controls_.end()) {
            it = controls_.begin();
        }
    }
    const std::vector<TControl*> list(it, controls_.end());
    for (TControl* c : list) {
        if (!(c->visible_ || c->ComponentState.Contains(csDesigning))) {
            continue;
        }
        const RECT r = c->GetBoundsRect();
        // The paint's own region is no part of the context's clip here, so
        // the box of the paint decides too.
        const bool inPaint = r.Left < paintBox_.Right && paintBox_.Left < r.Right &&
                             r.Top < paintBox_.Bottom && paintBox_.Top < r.Bottom;
        // Edges that merely touch do not overlap: a child ending at 50 is skipped when the box
        // starts at 50.
        if (!inPaint || !RectVisible(dc, &r)) {
            continue;
        }
        const int saved = SaveDC(dc);
        // The child draws as if its corner were (0, 0) and cannot draw outside its bounds.
        // RestoreDC undoes both, or the offsets of the children would add up.
        OffsetViewportOrgEx(dc, c->left_, c->top_, nullptr);
        IntersectClipRect(dc, 0, 0, c->width_, c->height_);
        c->Perform(WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
        RestoreDC(dc, saved);
    }
}

void TWinControl::PaintWindow(HDC dc) {
    // A built-in class paints itself; a plain window is its background.
    if (defWndProc_ != nullptr && defWndProc_ != DefWindowProcA) {
        // The context travels in WParam, so the class procedure draws into it instead of starting
        // a paint of its own.
        TMessage m{WM_PAINT, reinterpret_cast<WPARAM>(dc), 0, 0};
        DefaultHandler(m);
    }
}

// ---------------------------------------------------------------------------
// Messages

void TWinControl::DefWndProc(TMessage& message) {
    if (handle_ == nullptr) {
        return;
    }
    message.Result = CallWindowProcA(defWndProc_ != nullptr ? defWndProc_ : DefWindowProcA, handle_,
                                     message.Msg, message.WParam, message.LParam);
}

void TWinControl::DefaultHandler(TMessage& message) {
    if (handle_ == nullptr) {
        TControl::DefaultHandler(message);
        return;
    }
    DefWndProc(message);
}

// Windowless controls get no mouse messages from the system, so their parent passes them on.
// Returns true when a child has had the message and the parent should leave it.
bool TWinControl::MouseToControl(TMessage& m) {
    // The wheel message carries screen coordinates, not client ones, so the hit test below would
    // not fit it.
    if (handle_ == nullptr || m.Msg == WM_MOUSEWHEEL) {
        return false;
    }
    TControl* control = nullptr;
    // During a capture the capturing control gets the mouse wherever it is, and no hit test is
    // made.
    if (GetCapture() == handle_) {
        TControl* captured = GetCaptureControl();
        if (captured != nullptr && captured != this && captured->parent_ == this &&
            !captured->IsWindowed()) {
            control = captured;
        }
    } else {
        control = ControlAtPos(TPoint(GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)), false);
    }
    if (control == nullptr) {
        return false;
    }
    // The values are signed: a mouse at x = 12 during a capture by a control at left 20 arrives
    // there as -8.
    const int x = GET_X_LPARAM(m.LParam) - control->left_;
    const int y = GET_Y_LPARAM(m.LParam) - control->top_;
    m.Result = control->Perform(m.Msg, m.WParam, MAKELPARAM(x, y));
    return true;
}

// Sees each message before the general handling. A return here swallows the message; a break
// passes it on to TControl::WndProc.
void TWinControl::WndProc(TMessage& message) {
    switch (message.Msg) {
    case WM_SETFOCUS: {
        TCustomForm* form = GetParentForm(this);
        // The form can refuse the focus change, and then the control does not handle the message.
        if (form != nullptr && !form->SetFocusedControl(this)) {
            return;
        }
        break;
    }
    case WM_KILLFOCUS:
        if (ControlState.Contains(csFocusing)) {
            return;
        }
        break;
    case WM_NCLBUTTONDOWN:
        // A press on the frame ends the focused control's modes before the
        // frame acts on it.
        SendCancelMode(this);
        break;
    case WM_CANCELMODE: {
        TControl* captured = GetCaptureControl();
        // The window holds the capture on behalf of a windowless child, so the child has to be
        // told that its mode ends.
        if (handle_ != nullptr && GetCapture() == handle_ && captured != nullptr &&
            captured != this && captured->parent_ == this) {
            captured->Perform(WM_CANCELMODE, 0, 0);
        }
        break;
    }
    case WM_MOUSELEAVE: {
        TControl* over = GetMouseControl();
        // Leaving this window matters only if the mouse was last over this control or a windowless
        // child, which shares the window.
        if (over == this || (over != nullptr && over->parent_ == this && !over->IsWindowed())) {
            controls_internal::MouseOver(nullptr);
        }
        break;
    }
    default:
        if (message.Msg >= WM_MOUSEFIRST && message.Msg <= WM_MOUSELAST) {
            if (message.Msg == WM_MOUSEMOVE && handle_ != nullptr) {
                // The system drops a leave request once it has been delivered, so it is renewed
                // with each move.
                TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, handle_, 0};
                TrackMouseEvent(&track);
            }
            if (MouseToControl(message)) {
                return;
            }
        }
        break;
    }
    TControl::WndProc(message);
}

// Finds the child window a notification is about, which sits in a different place for each
// message, and sends it back to that window's control as CN_BASE plus the message. Whatever
// belongs to no other control gets the default handling.
void TWinControl::ControlMessage(TMessage& m) {
    // Notifications of a child window go back to the child's control.
    HWND child = nullptr;
    switch (m.Msg) {
    case WM_COMMAND:
    case WM_HSCROLL:
    case WM_VSCROLL:
        child = reinterpret_cast<HWND>(m.LParam);
        break;
    case WM_NOTIFY:
        if (m.LParam != 0) {
            child = reinterpret_cast<const NMHDR*>(m.LParam)->hwndFrom;
        }
        break;
    case WM_DRAWITEM:
        if (m.LParam != 0) {
            child = reinterpret_cast<const DRAWITEMSTRUCT*>(m.LParam)->hwndItem;
        }
        break;
    case WM_MEASUREITEM:
        // The item's control by its id (the struct names no window), also
        // one whose window was set loose from this one.
        if (m.LParam != 0 && handle_ != nullptr && m.WParam != 0) {
            child = GetDlgItem(handle_, static_cast<int>(m.WParam));
            for (TWinControl* c : winControls_) {
                // GetDlgItem sees only the direct child windows. A control that is still in the
                // list but whose window has another parent is found here by its id; the first
                // match counts.
                if (child == nullptr && c->handle_ != nullptr &&
                    GetDlgCtrlID(c->handle_) == static_cast<int>(m.WParam)) {
                    child = c->handle_;
                }
            }
        }
        break;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSTATIC:
        child = reinterpret_cast<HWND>(m.LParam);
        break;
    default:
        break;
    }
    TWinControl* control = FindControl(child);
    if (control != nullptr && control != this) {
        // The offset keeps the echoed message apart from the same message sent to the child by its
        // own children: WM_COMMAND arrives as CN_BASE + WM_COMMAND.
        m.Result = control->Perform(CN_BASE + m.Msg, m.WParam, m.LParam);
        return;
    }
    DefaultHandler(m);
}

void TWinControl::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case WM_PAINT:
        // PaintHandler is needed when the control draws itself or has windowless children;
        // otherwise the class procedure does the whole paint.
        if (ControlState.Contains(csCustomPaint) || !controls_.empty()) {
            PaintHandler(m);
        } else {
            DefaultHandler(m);
        }
        return;
    case WM_ERASEBKGND: {
        const RECT r = GetClientRect();
        FillRect(reinterpret_cast<HDC>(m.WParam), &r, brush_->GetHandle());
        // Tells the system that the background is done, so it does not erase again.
        m.Result = 1;
        return;
    }
    case WM_WINDOWPOSCHANGED:
        // The fields are brought up to date first, because the default handling of this message
        // sends WM_SIZE and WM_MOVE, whose handlers read them.
        UpdateBounds();
        DefaultHandler(m);
        return;
    case WM_NOTIFYFORMAT:
        // The class library takes its children's notifications in their
        // ANSI form.
        m.Result = NFR_ANSI;
        return;
    case WM_SIZE:
        UpdateBounds();
        DefaultHandler(m);
        // Children are aligned before Resize, so its handlers find them in their new places.
        Realign();
        if (!ComponentState.Contains(csLoading)) {
            Resize();
        }
        return;
    case WM_SETCURSOR: {
        // The message also climbs up from child windows and comes for the frame; those cases are
        // left to the default handling.
        if (reinterpret_cast<HWND>(m.WParam) == handle_ &&
            static_cast<short>(LOWORD(m.LParam)) == HTCLIENT) {
            // The screen's cursor wins over every control's.
            TCursor cursor = controls_internal::ScreenCursor();
            POINT p{};
            GetCursorPos(&p);
            if (TControl* c =
                    cursor == crDefault ? ControlAtPos(ScreenToClient(p), false) : nullptr) {
                cursor = c->cursor_;
            }
            // The order is the screen's cursor, then that of the windowless control under the
            // mouse, then this control's own. If all are crDefault, the class cursor is used.
            if (cursor == crDefault) {
                cursor = cursor_;
            }
            if (cursor != crDefault) {
                ::SetCursor(CursorHandle(cursor));
                m.Result = 1;
                return;
            }
        }
        DefaultHandler(m);
        return;
    }
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSTATIC:
    case WM_HSCROLL:
    case WM_VSCROLL:
        ControlMessage(m);
        return;
    case CM_ENABLEDCHANGED:
        if (!enabled_ && parent_ != nullptr) {
            // The focus has to move on before the window is disabled, as a disabled window cannot
            // take keys.
            RemoveFocus(false);
        }
        if (handle_ != nullptr) {
            EnableWindow(handle_, enabled_ ? TRUE : FALSE);
        }
        Invalidate();
        return;
    case CM_VISIBLECHANGED:
        if (!visible_ && parent_ != nullptr) {
            RemoveFocus(false);
        }
        UpdateShowing();
        return;
    case CM_COLORCHANGED:
        // The brush must have the new colour before the repaint that Invalidate asks for erases
        // with it.
        brush_->SetColor(color_);
        Invalidate();
        NotifyControls(CM_PARENTCOLORCHANGED);
        return;
    case CM_FONTCHANGED:
        SendFont();
        Invalidate();
        NotifyControls(CM_PARENTFONTCHANGED);
        return;
    case CM_SHOWHINTCHANGED:
        NotifyControls(CM_PARENTSHOWHINTCHANGED);
        return;
    case CM_BIDIMODECHANGED:
        NotifyControls(CM_PARENTBIDIMODECHANGED);
        Invalidate();
        return;
    case CM_SYSFONTCHANGED:
        NotifyControls(CM_SYSFONTCHANGED);
        break;
    case WM_FONTCHANGE:
        // The system tells top-level windows, so the control without a parent starts the round,
        // and each level hands the CM_ message on to its children. The system colour and settings
        // messages below work the same way.
        if (parent_ == nullptr) {
            Perform(CM_SYSFONTCHANGED, 0, 0);
        }
        break;
    case CM_SYSCOLORCHANGE:
        NotifyControls(CM_SYSCOLORCHANGE);
        break;
    case WM_SYSCOLORCHANGE:
        if (parent_ == nullptr) {
            Perform(CM_SYSCOLORCHANGE, 0, 0);
        }
        break;
    case CM_WININICHANGE: {
        // The children get a fresh message with Result 0, so an answer from one of them ends the
        // round without changing this message's Result.
        TMessage setting{CM_WININICHANGE, m.WParam, m.LParam, 0};
        Broadcast(setting);
        break;
    }
    case WM_SETTINGCHANGE:
        if (parent_ == nullptr) {
            Perform(CM_WININICHANGE, m.WParam, m.LParam);
        }
        break;
    case CM_SHOWINGCHANGED:
        NotifyControls(CM_SHOWINGCHANGED);
        return;
    case CM_FOCUSCHANGED:
        // Every control of the form hears where the focus went.
        Broadcast(m);
        return;
    default:
        break;
    }
    if (m.Msg == CM_DIALOGKEY || m.Msg == CM_DIALOGCHAR || m.Msg == CM_CHILDKEY ||
        m.Msg == CM_ENTER || m.Msg == CM_EXIT || m.Msg == CN_KEYDOWN || m.Msg == CN_SYSKEYDOWN ||
        m.Msg == CN_CHAR || m.Msg == CN_SYSCHAR || m.Msg == WM_KEYDOWN || m.Msg == WM_SYSKEYDOWN ||
        m.Msg == WM_KEYUP || m.Msg == WM_SYSKEYUP || m.Msg == WM_CHAR) {
        KeyMessage(m);
        return;
    }
    TControl::Dispatch(m);
}

// ---------------------------------------------------------------------------
// TCustomControl

TCustomControl::TCustomControl(TComponent* owner)
    : TWinControl(owner), canvas_(std::make_unique<TControlCanvas>()) {
    canvas_->SetControl(this);
}

TCustomControl::~TCustomControl() {
    // The handle is released here, while the canvas and the base part of the control still exist.
    canvas_->FreeHandle();
}

// Called from PaintHandler in place of the built-in painting: Paint runs with the canvas set to dc
// and carrying the control's font and colour.
void TCustomControl::PaintWindow(HDC dc) {
    controls_internal::PaintOnCanvas(*canvas_, dc, font_.get(), color_, ControlState,
                                     [this] { Paint(); });
}

void TCustomControl::Dispatch(TMessage& m) {
    if (m.Msg == WM_PAINT) {
        // The flag makes the base Dispatch choose PaintHandler even without windowless children;
        // otherwise the message would go to the default procedure and Paint would not be called.
        controls_internal::WithCustomPaint(ControlState, [&] { TWinControl::Dispatch(m); });
        return;
    }
    TWinControl::Dispatch(m);
}

// Mirrors the children from left to right, each keeping its size and top. In a client width of
// 200, a child at left 10 and 50 wide moves to 200 - 10 - 50 = 140, and a second flip brings it
// back to 10.
void TWinControl::FlipChildren(bool allLevels) {
    const int width = GetClientWidth();
    for (int i = 0; i < ControlCount(); ++i) {
        TControl* child = Controls(i);
        child->SetBounds(width - child->GetLeft() - child->GetWidth(), child->GetTop(),
                         child->GetWidth(), child->GetHeight());
        if (allLevels && child->IsWindowed()) {
            static_cast<TWinControl*>(child)->FlipChildren(true);
        }
    }
}
