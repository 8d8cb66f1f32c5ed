// The forms' side of multiple documents: the frame's client window, its
// children as forms, the arrangements, the children's activation and the
// MDI keys of the application's loop.

#include "Controls_p.h"
#include "Forms.h"
#include "Forms_p.h"
#include "Mdi_p.h"
#include "StdActns.h"

#include <algorithm>

namespace {

// The client draws in its frame's colour; everything else is the client's.
LRESULT FormClientProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_ERASEBKGND) {
        // The client's parent is the frame's window. If no form is found for it, the message falls
        // through to the client's own procedure; otherwise the 1 returned tells the caller that
        // the background is erased.
        if (auto* form = dynamic_cast<TCustomForm*>(TWinControl::FindControl(GetParent(hwnd)))) {
            RECT r{};
            GetClientRect(hwnd, &r);
            FillRect(reinterpret_cast<HDC>(wParam), &r, form->GetBrush()->GetHandle());
            return 1;
        }
    }
    return winlayer::MdiClientProc(hwnd, msg, wParam, lParam);
}

TCustomForm* FormOf(HWND hwnd) {
    return dynamic_cast<TCustomForm*>(TWinControl::FindControl(hwnd));
}

// Accepts null, so callers can pass the result of a failed lookup directly.
bool IsFrame(TCustomForm* form) {
    return form != nullptr && form->GetFormStyle() == fsMDIForm;
}

// The window actions' frame: their own Form when it is a frame (none when
// it is another form), else the application's main form, else the active
// window's form.
TCustomForm* ActionFrame(TCustomForm* preferred) {
    if (preferred != nullptr) {
        return IsFrame(preferred) ? preferred : nullptr;
    }
    TApplication* app = forms_internal::ExistingApplication();
    if (TCustomForm* main = app != nullptr ? app->GetMainForm() : nullptr; IsFrame(main)) {
        return main;
    }
    const HWND active = GetActiveWindow();
    TCustomForm* form = active != nullptr ? FormOf(active) : nullptr;
    return IsFrame(form) ? form : nullptr;
}

void RunFrameCommand(TCustomForm* frame, TMdiCommand command) {
    switch (command) {
    case TMdiCommand::Close:
        if (TCustomForm* child = frame->GetActiveMDIChild()) {
            child->Close();
        }
        return;
    case TMdiCommand::Cascade:
        frame->Cascade();
        return;
    case TMdiCommand::TileHorizontal:
    case TMdiCommand::TileVertical:
        // Tile reads its direction from the frame's tile mode, so the mode has to be set first.
        frame->SetTileMode(command == TMdiCommand::TileHorizontal ? tbHorizontal : tbVertical);
        frame->Tile();
        return;
    case TMdiCommand::MinimizeAll:
        // From the last made down, as the frame's list may change on the way.
        for (int i = frame->GetMDIChildCount() - 1; i >= 0; --i) {
            // The count is read again because minimizing may shrink the list, and MDIChildren
            // throws for an index past its end.
            if (i < frame->GetMDIChildCount()) {
                frame->MDIChildren(i)->SetWindowState(wsMinimized);
            }
        }
        return;
    case TMdiCommand::Arrange:
        frame->ArrangeIcons();
        return;
    }
}

// The window actions learn of the frames as one is made; hooks a program
// installed itself stay.
void InstallFrameHooks() {
    // Setting the hooks is also how the earlier ones are learned: they come back as the result and
    // are put back if they had a Frame function. For a second frame this restores the hooks the
    // first one installed.
    TMdiFrameHooks previous = SetMdiFrameHooks(
        TMdiFrameHooks{ActionFrame, [](TCustomForm* frame) { return frame->GetMDIChildCount(); },
                       RunFrameCommand});
    if (previous.Frame) {
        SetMdiFrameHooks(std::move(previous));
    }
}

} // namespace

// Needs the form's own window to exist. The handle is cleared first, so a form that is not a
// frame, or whose client could not be created, ends with a null client handle, which the other
// methods test for.
void TCustomForm::CreateMDIClient() {
    clientHandle_ = nullptr;
    if (formStyle_ != fsMDIForm || handle_ == nullptr) {
        return;
    }
    InstallFrameHooks();
    // Children are numbered from 0xFF00 (65280) up, and the default frame procedure takes commands
    // from there on as choices of a child, so the frame's own command identifiers must stay below
    // it.
    CLIENTCREATESTRUCT ccs{nullptr, 0xFF00};
    RECT r{};
    ::GetClientRect(handle_, &r);
    clientHandle_ = CreateWindowExA(0, "MDICLIENT", nullptr,
                                    WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS |
                                        MDIS_ALLCHILDSTYLES,
                                    0, 0, r.Width(), r.Height(), handle_, nullptr, nullptr, &ccs);
    if (clientHandle_ != nullptr) {
        SetWindowLongPtrA(clientHandle_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FormClientProc));
    }
}

void TCustomForm::MDIChildParams(TCreateParams& params) {
    TApplication* app = forms_internal::ExistingApplication();
    TCustomForm* main = app != nullptr ? app->GetMainForm() : nullptr;
    if (main == nullptr || main == this || main->formStyle_ != fsMDIForm) {
        throw EInvalidOperation("Cannot create form. No MDI forms are currently active");
    }
    // The client handle is set only once the main form has a window, so the window is forced into
    // being before the handle is tested.
    main->HandleNeeded();
    if (main->GetClientHandle() == nullptr) {
        throw EInvalidOperation("Cannot create form. No MDI forms are currently active");
    }
    // A window cannot be both popup and child, so the popup style is removed as the child style is
    // added.
    params.Style = (params.Style & ~WS_POPUP) | WS_CHILD | WS_CLIPSIBLINGS;
    params.ExStyle |= WS_EX_MDICHILD;
    params.WndParent = main->GetClientHandle();
    // The two tests overlap on purpose: poDefaultPosOnly leaves only the place to the system,
    // poDefaultSizeOnly only the size, and poDefault passes both and leaves all four values to it.
    if (position_ == poDefault || position_ == poDefaultPosOnly) {
        params.X = CW_USEDEFAULT;
        params.Y = CW_USEDEFAULT;
    }
    if (position_ == poDefault || position_ == poDefaultSizeOnly) {
        params.Width = CW_USEDEFAULT;
        params.Height = CW_USEDEFAULT;
    }
}

// An MDI child is not created directly: the client, given as WndParent by MDIChildParams, makes it
// on WM_MDICREATE. If that fails, the method returns without throwing and leaves handle_ as it
// was.
void TCustomForm::CreateWindowHandle(const TCreateParams& params) {
    if (formStyle_ != fsMDIChild) {
        TWinControl::CreateWindowHandle(params);
        return;
    }
    MDICREATESTRUCTA mcs{params.WinClassName.c_str(),
                         params.Caption.c_str(),
                         nullptr,
                         params.X,
                         params.Y,
                         params.Width,
                         params.Height,
                         params.Style,
                         reinterpret_cast<LPARAM>(params.Param)};
    const HWND hwnd = reinterpret_cast<HWND>(
        SendMessageA(params.WndParent, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
    if (hwnd == nullptr) {
        return;
    }
    // Messages arrive while the window is being created, so handle_ may already be set when the
    // send returns; it is then kept and not bound again.
    if (handle_ == nullptr) {
        handle_ = hwnd;
        controls_internal::Bind(hwnd, this);
    }
    // MDICREATESTRUCT has no field for extended styles, so they are added to the finished window.
    // With WS_EX_MDICHILD alone, extra is 0 and nothing is written; with WS_EX_TOOLWINDOW besides,
    // only that bit is added.
    const DWORD extra = params.ExStyle & ~WS_EX_MDICHILD;
    if (extra != 0) {
        SetWindowLongPtrA(hwnd, GWL_EXSTYLE, GetWindowLongPtrA(hwnd, GWL_EXSTYLE) | extra);
    }
}

// Picks the default procedure by the window's role: MDI child, frame with a live client, or plain
// window. The child test also looks at the window's real style, as the form style alone does not
// prove that the client made it.
void TCustomForm::DefaultHandler(TMessage& m) {
    if (handle_ != nullptr && formStyle_ == fsMDIChild &&
        (GetWindowLongA(handle_, GWL_EXSTYLE) & static_cast<LONG>(WS_EX_MDICHILD)) != 0) {
        m.Result = DefMDIChildProcA(handle_, m.Msg, m.WParam, m.LParam);
        return;
    }
    if (handle_ != nullptr && clientHandle_ != nullptr && IsWindow(clientHandle_)) {
        m.Result = DefFrameProcA(handle_, clientHandle_, m.Msg, m.WParam, m.LParam);
        return;
    }
    TWinControl::DefaultHandler(m);
}

void TCustomForm::AlignControls(TControl* control, TRect& rect) {
    TWinControl::AlignControls(control, rect);
    // The base class has by now reduced rect to what the aligned controls leave, and the client
    // fills that, below them in the stacking order. If they take more than there is, say Left 120
    // and Right 100, the width of -20 becomes 0.
    if (clientHandle_ != nullptr && IsWindow(clientHandle_)) {
        SetWindowPos(clientHandle_, HWND_BOTTOM, rect.Left, rect.Top, std::max(0, rect.Width()),
                     std::max(0, rect.Height()), SWP_NOACTIVATE);
    }
}

// WM_MDIACTIVATE: the child's controls take the focus while the frame is
// the active window.
void TCustomForm::MDIActivated(bool active) {
    active_ = active;
    if (!active) {
        return;
    }
    // A child without an active control gets one here, before the focus is set, but not while it
    // is being designed.
    if (activeControl_ == nullptr && !ComponentState.Contains(csDesigning)) {
        activeControl_ = FindNextControl(nullptr, true, true, false);
    }
    const HWND frame = GetAncestor(GetWindowHandle(), GA_ROOT);
    // Without this test, activating a child in a frame that is in the background would move the
    // focus there.
    if (frame != nullptr && GetActiveWindow() == frame) {
        SetWindowFocus();
    }
}

// Windows in the client that belong to no form are skipped, just as in MDIChildren, so the count
// and the indexes agree: with form A, a plain window and form B, the count is 2 and index 1 is B.
int TCustomForm::GetMDIChildCount() {
    int count = 0;
    for (HWND h : winlayer::MdiChildren(clientHandle_)) {
        if (FormOf(h) != nullptr) {
            ++count;
        }
    }
    return count;
}

TCustomForm* TCustomForm::MDIChildren(int index) {
    int i = 0;
    for (HWND h : winlayer::MdiChildren(clientHandle_)) {
        if (TCustomForm* form = FormOf(h)) {
            if (i++ == index) {
                return form;
            }
        }
    }
    // Reached for a negative index too, since i starts at 0 and only grows.
    throw EStringListError(AnsiString::Format("List index out of bounds (%d)", index));
}

TCustomForm* TCustomForm::GetActiveMDIChild() {
    if (clientHandle_ == nullptr || !IsWindow(clientHandle_)) {
        return nullptr;
    }
    return FormOf(reinterpret_cast<HWND>(SendMessageA(clientHandle_, WM_MDIGETACTIVE, 0, 0)));
}

void TCustomForm::Cascade() {
    if (clientHandle_ != nullptr) {
        SendMessageA(clientHandle_, WM_MDICASCADE, 0, 0);
    }
}

void TCustomForm::Tile() {
    if (clientHandle_ != nullptr) {
        SendMessageA(clientHandle_, WM_MDITILE,
                     tileMode_ == tbHorizontal ? MDITILE_HORIZONTAL : MDITILE_VERTICAL, 0);
    }
}

void TCustomForm::ArrangeIcons() {
    if (clientHandle_ != nullptr) {
        SendMessageA(clientHandle_, WM_MDIICONARRANGE, 0, 0);
    }
}

void TCustomForm::Next() {
    if (clientHandle_ != nullptr) {
        SendMessageA(clientHandle_, WM_MDINEXT, 0, 0);
    }
}

void TCustomForm::Previous() {
    if (clientHandle_ != nullptr) {
        // The last argument gives the direction: 0 in Next, 1 here for the child before.
        SendMessageA(clientHandle_, WM_MDINEXT, 0, 1);
    }
}

namespace forms_internal {

bool IsMDIMsg(MSG& msg) {
    TApplication* app = ExistingApplication();
    TCustomForm* main = app != nullptr ? app->GetMainForm() : nullptr;
    // Only messages for windows under the main form's top-level window go on to the translation,
    // so keys typed in another top-level form are left alone. A true result means the key has been
    // handled as an MDI command.
    if (main == nullptr || main->GetFormStyle() != fsMDIForm ||
        main->GetClientHandle() == nullptr || !main->HandleAllocated() || msg.hwnd == nullptr ||
        GetAncestor(msg.hwnd, GA_ROOT) != main->GetWindowHandle()) {
        return false;
    }
    return TranslateMDISysAccel(main->GetClientHandle(), &msg) != FALSE;
}

} // namespace forms_internal
