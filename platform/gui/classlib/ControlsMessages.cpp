// The glue between windows and controls: the window procedure of the class
// library's windows, utility windows, the key step of the loops, cursors,
// the capture and mouse-over controls, and the help function.

#include "Controls_p.h"
#include "Forms.h"
#include "LayerInternal.h"
#include "Services.h"

#include <unordered_map>

namespace {

// A function-local static is built on first use, so a call during the start-up of another file's
// globals still finds a live map. The pointers own nothing; an entry lasts from Bind to Unbind.
std::unordered_map<HWND, TWinControl*>& Table() {
    static std::unordered_map<HWND, TWinControl*> table;
    return table;
}

// SetCaptureControl stores only controls without a window of their own here; for a windowed
// control it stays null and GetCaptureControl works from the capture window instead.
TControl* captureControl = nullptr;
TControl* mouseControl = nullptr;
THelpFunction& HelpFunction() {
    static THelpFunction function;
    return function;
}

} // namespace

namespace controls_internal {

// Returned by reference so that ControlWindowProc can both read the pending control and clear it.
// Windows sends the first messages before CreateWindowEx returns, when the new handle is not yet
// in the table.
TWinControl*& CreatingControl() {
    static TWinControl* creating = nullptr;
    return creating;
}

void Bind(HWND hwnd, TWinControl* control) {
    Table()[hwnd] = control;
}

void Unbind(HWND hwnd) {
    Table().erase(hwnd);
}

void InstallKeyStep() {
    static bool installed = false;
    if (!installed) {
        SetPreTranslateStep([](MSG& msg) { return IsKeyMsg(msg); });
        installed = true;
    }
}

void MouseOver(TControl* control) {
    if (control == mouseControl) {
        return;
    }
    TControl* old = mouseControl;
    // The new control is stored before either message goes out, so a handler that calls MouseOver
    // or Forget works on current state. If leaving A for B makes A's handler move on to C, the
    // later comparison fails and B gets no CM_MOUSEENTER.
    mouseControl = control;
    if (control == nullptr) {
        HintMouseLeft();
    }
    if (old != nullptr) {
        old->Perform(CM_MOUSELEAVE, 0, 0);
    }
    if (control != nullptr && mouseControl == control) {
        control->Perform(CM_MOUSEENTER, 0, 0);
    }
}

// These are raw pointers, so this has to run before a control's memory goes. The window table is
// not touched here; its entry goes on WM_NCDESTROY.
void Forget(TControl* control) {
    if (captureControl == control) {
        captureControl = nullptr;
    }
    if (mouseControl == control) {
        mouseControl = nullptr;
    }
    HintControlGone(control);
    DragControlGone(control);
}

void EnsureClass(TCreateParams& params, WNDPROC& defaultProc) {
    // The registered class gets ControlWindowProc, so the procedure asked for in params would be
    // lost; it is handed back through defaultProc, with DefWindowProcA standing in for null.
    defaultProc =
        params.WindowClass.lpfnWndProc != nullptr ? params.WindowClass.lpfnWndProc : DefWindowProcA;
    WNDCLASSA existing{};
    // A class of this name that already runs ControlWindowProc is kept as it is, even if the other
    // fields in params differ from it.
    if (GetClassInfoA(nullptr, params.WinClassName.c_str(), &existing) &&
        existing.lpfnWndProc == ControlWindowProc) {
        return;
    }
    if (existing.lpfnWndProc != nullptr) {
        UnregisterClassA(params.WinClassName.c_str(), nullptr);
    }
    WNDCLASSA wc = params.WindowClass;
    wc.lpfnWndProc = ControlWindowProc;
    wc.lpszClassName = params.WinClassName.c_str();
    RegisterClassA(&wc);
}

} // namespace controls_internal

void MainWndProc(TWinControl* control, TMessage& message) {
    control->WindowProc(message);
}

// Finds the control for a window and passes the message to its WindowProc. An unknown window is
// bound to the pending control on its first message; with none pending, the message gets default
// handling.
LRESULT ControlWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    TWinControl* control = TWinControl::FindControl(hwnd);
    if (control == nullptr) {
        TWinControl*& creating = controls_internal::CreatingControl();
        if (creating == nullptr) {
            return DefWindowProcA(hwnd, msg, wParam, lParam);
        }
        control = creating;
        // Cleared before the message is dispatched, so that another window created inside the
        // handler is not bound to this same control.
        creating = nullptr;
        control->handle_ = hwnd;
        controls_internal::Bind(hwnd, control);
    }
    TMessage m{msg, wParam, lParam, 0};
    MainWndProc(control, m);
    // WM_NCDESTROY is the last message a window gets, so the binding is dropped only after the
    // control has seen it. The comparison keeps a handle that has meanwhile been replaced by
    // another window's.
    if (msg == WM_NCDESTROY) {
        controls_internal::Unbind(hwnd);
        if (control->handle_ == hwnd) {
            control->handle_ = nullptr;
        }
    }
    return m.Result;
}

TWinControl* TWinControl::FindControl(HWND hwnd) {
    if (hwnd == nullptr) {
        return nullptr;
    }
    auto it = Table().find(hwnd);
    return it == Table().end() ? nullptr : it->second;
}

// ---------------------------------------------------------------------------
// Utility windows

namespace {

std::unordered_map<HWND, TWndMethod>& UtilityMethods() {
    static std::unordered_map<HWND, TWndMethod> methods;
    return methods;
}

LRESULT UtilityWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto it = UtilityMethods().find(hwnd);
    if (it == UtilityMethods().end()) {
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    TMessage m{msg, wParam, lParam, 0};
    // Called through a copy, because the method may deallocate its own window, which erases the
    // map entry while the call is still running.
    const TWndMethod method = it->second;
    method(m);
    return m.Result;
}

} // namespace

// Creates a hidden window of no size whose messages go to method. The method is stored only after
// creation, so messages sent during CreateWindowExA get default handling, as do all messages if
// method is empty. Returns null when creation fails.
HWND AllocateHWnd(TWndMethod method) {
    static const char* const className = "TPUtilWindow";
    WNDCLASSA existing{};
    if (!GetClassInfoA(nullptr, className, &existing)) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = UtilityWindowProc;
        wc.lpszClassName = className;
        RegisterClassA(&wc);
    }
    HWND wnd = CreateWindowExA(WS_EX_TOOLWINDOW, className, "", WS_POPUP, 0, 0, 0, 0, nullptr,
                               nullptr, nullptr, nullptr);
    if (wnd != nullptr && method) {
        UtilityMethods()[wnd] = method;
    }
    return wnd;
}

void DeallocateHWnd(HWND wnd) {
    // Erased first, so the messages sent by DestroyWindow go to DefWindowProcA and no longer reach
    // the method.
    UtilityMethods().erase(wnd);
    if (IsWindow(wnd)) {
        DestroyWindow(wnd);
    }
}

// ---------------------------------------------------------------------------
// Keys

TShiftState KeyboardStateToShiftState() {
    TShiftState s;
    // GetKeyState sets the high bit of its signed result while a key is down, hence the test for a
    // negative value; the low bit is only the toggle state.
    if (GetKeyState(VK_SHIFT) < 0) {
        s << ssShift;
    }
    if (GetKeyState(VK_CONTROL) < 0) {
        s << ssCtrl;
    }
    if (GetKeyState(VK_MENU) < 0) {
        s << ssAlt;
    }
    return s;
}

TShiftState KeyDataToShiftState(LPARAM keyData) {
    TShiftState s = KeyboardStateToShiftState();
    // Bit 29 of the key data: Alt was down when the key went down.
    if ((static_cast<uintptr_t>(keyData) & 0x20000000u) != 0) {
        s << ssAlt;
    }
    return s;
}

// The first single "&" decides, and later ones are not looked at. In "Save && E&xit" the pair is
// skipped, then "x" is folded to "X" (0x58), which is the virtual key code of that key. A "&" at
// the very end has no letter after it and is ignored.
bool IsAccel(WORD vk, const AnsiString& caption) {
    const std::string s(caption.c_str(), caption.size());
    for (size_t i = 0; i + 1 < s.size(); ++i) {
        if (s[i] != '&') {
            continue;
        }
        if (s[i + 1] == '&') {
            ++i; // "&&" is a plain "&"
            continue;
        }
        const auto upper = [](unsigned char c) {
            return static_cast<WORD>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        };
        return upper(static_cast<unsigned char>(s[i + 1])) ==
               upper(static_cast<unsigned char>(vk & 0xFF));
    }
    return false;
}

bool IsKeyMsg(MSG& msg) {
    if (msg.message < WM_KEYFIRST || msg.message > WM_KEYLAST) {
        return false;
    }
    // While a window of this thread holds the mouse capture, keys are offered to it rather than to
    // the window they were sent to.
    HWND wnd = GetCapture();
    if (wnd == nullptr) {
        wnd = msg.hwnd;
    }
    // A key for a window of the class library, or for a native child of
    // one, goes to the nearest control first.
    TWinControl* control = nullptr;
    for (HWND h = wnd; h != nullptr && control == nullptr; h = GetParent(h)) {
        control = TWinControl::FindControl(h);
        // The walk ends at the first window that is not a child, after that window itself has been
        // looked up. For an owned popup GetParent returns the owner, so going on would hand the
        // popup's keys to another window's control.
        if ((GetWindowLongA(h, GWL_STYLE) & static_cast<LONG>(WS_CHILD)) == 0) {
            break;
        }
    }
    if (control == nullptr || !control->HandleAllocated()) {
        return false;
    }
    // The message is offered under its CN_ number, and a nonzero result from the control is
    // reported as true.
    return control->Perform(CN_BASE + msg.message, msg.wParam, msg.lParam) != 0;
}

// ---------------------------------------------------------------------------
// Help

THelpFunction SetHelpFunction(THelpFunction function) {
    // The old function is handed back so that a caller can restore it later. Setting an empty one
    // brings the help service back into use.
    THelpFunction previous = std::move(HelpFunction());
    HelpFunction() = std::move(function);
    return previous;
}

bool InvokeHelp(int context) {
    if (!HelpFunction()) {
        // The help service stands in until a function is set.
        return GetHelpService()->Context(context);
    }
    // A copy is called, so the function may itself call SetHelpFunction while it runs.
    const THelpFunction function = HelpFunction();
    return function(context);
}

// ---------------------------------------------------------------------------
// Cursors, capture and the mouse

HCURSOR CursorHandle(TCursor cursor) {
    // The screen's own slots are asked first, so a cursor found there wins over the built-in
    // shapes below, even for crNone.
    if (HCURSOR slot = nullptr; controls_internal::ScreenCursorSlot(cursor, slot)) {
        return slot;
    }
    // The arrow also serves every value that has no case below.
    const char* shape = IDC_ARROW;
    switch (cursor) {
    case crNone:
        return nullptr;
    case crCross:
        shape = IDC_CROSS;
        break;
    case crIBeam:
        shape = IDC_IBEAM;
        break;
    case crSizeNESW:
        shape = IDC_SIZENESW;
        break;
    case crSizeNS:
    case crVSplit:
        shape = IDC_SIZENS;
        break;
    case crSizeNWSE:
        shape = IDC_SIZENWSE;
        break;
    case crSizeWE:
    case crHSplit:
        shape = IDC_SIZEWE;
        break;
    case crHourGlass:
    case crAppStart:
        shape = IDC_WAIT;
        break;
    case crNo:
    case crNoDrop:
        shape = IDC_NO;
        break;
    case crHandPoint:
        shape = IDC_HAND;
        break;
    case crSizeAll:
        shape = IDC_SIZEALL;
        break;
    default:
        break;
    }
    // With a null instance this loads a shared system cursor, which the caller must not destroy.
    return LoadCursorA(nullptr, shape);
}

TControl* GetCaptureControl() {
    if (captureControl != nullptr) {
        const TWinControl* owner = captureControl->IsWindowed()
                                       ? static_cast<TWinControl*>(captureControl)
                                       : captureControl->GetParent();
        // The capture can be lost without SetCaptureControl being called, for instance when
        // another window takes it. The stored control therefore counts only while its window, or
        // its parent's, still holds the capture.
        if (owner == nullptr || !owner->HandleAllocated() ||
            GetCapture() != owner->GetWindowHandle()) {
            captureControl = nullptr;
        }
    }
    if (captureControl == nullptr) {
        return TWinControl::FindControl(GetCapture());
    }
    return captureControl;
}

void SetCaptureControl(TControl* control) {
    // ReleaseCapture sends WM_CAPTURECHANGED before it returns, so the pointer is cleared
    // afterwards and a value set by a handler in between does not survive.
    ReleaseCapture();
    captureControl = nullptr;
    if (control == nullptr) {
        return;
    }
    if (!control->IsWindowed()) {
        TWinControl* parent = control->GetParent();
        if (parent == nullptr) {
            return;
        }
        // Only a window can hold the capture, so the parent's takes it and this pointer remembers
        // which of its controls it is for. Without a parent nothing is captured.
        captureControl = control;
        SetCapture(parent->GetHandle());
        return;
    }
    SetCapture(static_cast<TWinControl*>(control)->GetHandle());
}

TControl* GetMouseControl() {
    return mouseControl;
}
