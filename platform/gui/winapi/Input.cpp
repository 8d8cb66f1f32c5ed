// Input: raw mouse and key input turned into queued messages, capture,
// focus and activation, key state, double clicks, mouse tracking, cursors.

#include "Integration.h"
#include "LayerInternal.h"
#include "Mdi_p.h"
#include "Resources.h"

#include "platform/rtl/ClockService.h"

#include <QApplication>

#include <array>
#include <cstdlib>

using namespace winlayer;

namespace {

// Turns raw mouse and key input into queued messages and keeps the capture, focus, activation, key
// and cursor state that the API functions answer from. All of it shares one InputState, reached
// through S(). Raw input updates the key state as arrived and posts a message; retrieving that
// message later updates the key state as retrieved, so a program sees keys in step with its
// messages. Sent messages run handlers that may destroy windows or move focus and capture, so
// windows are looked up again afterwards. Listen registers the listeners that clear dying windows
// out of the state, and hooks pass changes on to the toolkit side.
struct InputState {
    // While set, mouse input goes here without hit testing and counts as client area input.
    HWND capture = nullptr;
    // Receives the keys; when it is null they go to the active window instead.
    HWND focus = nullptr;
    HWND active = nullptr;
    HWND lastActive = nullptr;            // the application's last active top-level window
    bool appActive = true;                // the application holds the desktop's activation
    HWND desktopActivated = nullptr;      // the window the desktop activated, while that is applied
    std::array<uint8_t, 256> keys{};      // as retrieved: 0x80 down, 0x01 toggled
    std::array<uint8_t, 256> asyncKeys{}; // as arrived
    POINT cursor{0, 0};
    // The last press, for double clicks.
    HWND clickWindow = nullptr;
    // The button's down message, so that a left press followed by a right one does not make a
    // double click.
    UINT clickMessage = 0;
    uint32_t clickTime = 0;
    POINT clickPoint{0, 0};
    // Set by a double click so that the third of three quick presses counts as a single one again.
    bool clickWasDouble = false;
    // TrackMouseEvent.
    HWND tracked = nullptr;
    // The window the pointer was last seen over; TrackMouseEvent compares with it.
    HWND hovered = nullptr;
    // TranslateMessage's text.
    MSG keyMsg{};
    std::u16string keyText;
    bool keyReported = false; // the platform said what the key types
    HCURSOR cursorShape = nullptr;
    bool altAlone = false; // Alt went down and nothing else since
    // Guards the one-time registration in Listen and survives ResetInput.
    bool listening = false;
};

InputState& S() {
    static InputState s;
    return s;
}

void Listen();

bool Down(const std::array<uint8_t, 256>& keys, UINT vk) {
    return (keys[vk & 0xFF] & 0x80) != 0;
}

WPARAM MouseKeys(const std::array<uint8_t, 256>& keys) {
    WPARAM k = 0;
    if (Down(keys, VK_LBUTTON)) {
        k |= MK_LBUTTON;
    }
    if (Down(keys, VK_RBUTTON)) {
        k |= MK_RBUTTON;
    }
    if (Down(keys, VK_MBUTTON)) {
        k |= MK_MBUTTON;
    }
    if (Down(keys, VK_SHIFT)) {
        k |= MK_SHIFT;
    }
    if (Down(keys, VK_CONTROL)) {
        k |= MK_CONTROL;
    }
    return k;
}

// The toggle bit flips on the change from up to down, so auto-repeat leaves it alone. From 0x00,
// press gives 0x81, release 0x01, the next press 0x80 and its release 0x00.
void SetKey(std::array<uint8_t, 256>& keys, UINT vk, bool down) {
    uint8_t& k = keys[vk & 0xFF];
    if (down && (k & 0x80) == 0) {
        k ^= 0x01; // toggled on each press
    }
    k = static_cast<uint8_t>(down ? (k | 0x80) : (k & ~0x80));
    // The generic keys follow their left and right halves.
    auto sync = [&](UINT generic, UINT left, UINT right) {
        if (vk == left || vk == right) {
            // Letting go of left Shift while right Shift is held keeps VK_SHIFT down. Only the
            // down bit is carried over, not the toggle bit.
            const bool any = (keys[left] & 0x80) != 0 || (keys[right] & 0x80) != 0;
            keys[generic] =
                static_cast<uint8_t>(any ? (keys[generic] | 0x80) : (keys[generic] & ~0x80));
        }
    };
    sync(VK_SHIFT, VK_LSHIFT, VK_RSHIFT);
    sync(VK_CONTROL, VK_LCONTROL, VK_RCONTROL);
    sync(VK_MENU, VK_LMENU, VK_RMENU);
}

HWND TopOf(HWND hwnd) {
    return hwnd != nullptr ? GetAncestor(hwnd, GA_ROOT) : nullptr;
}

void QueueMouse(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, POINT screen) {
    QueueInput(hwnd, msg, wParam, lParam, screen);
}

// The message numbers of a button: down, up, double click.
struct ButtonMessages {
    UINT down, up, dbl, vk;
};
// Any number other than 2 or 3 counts as the left button, including whatever a move or wheel event
// passes.
ButtonMessages ButtonOf(int button) {
    switch (button) {
    case 2:
        return {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK, VK_RBUTTON};
    case 3:
        return {WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK, VK_MBUTTON};
    default:
        return {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, VK_LBUTTON};
    }
}

// Posts WM_MOUSELEAVE to the tracked window if the pointer is now elsewhere. Tracking ends with
// that one message, and the window must call TrackMouseEvent again for another.
void Leave(HWND now) {
    InputState& s = S();
    if (s.tracked != nullptr && s.tracked != now) {
        const HWND was = s.tracked;
        s.tracked = nullptr;
        MSG m{};
        m.hwnd = was;
        m.message = WM_MOUSELEAVE;
        m.time = ClockTickCount();
        m.pt = s.cursor;
        PostInput(m);
    }
    s.hovered = now;
}

} // namespace

void RawMouseInput(RawMouseKind kind, POINT point, int button, int wheelDelta) {
    RequireUIThread("RawMouseInput");
    Listen();
    InputState& s = S();
    s.cursor = point;
    const ButtonMessages bm = ButtonOf(button);
    // Done before a target is sought, so the state stays right even when the event reaches no
    // window. It also means a press message carries its own button's MK flag and a release message
    // no longer does.
    if (kind == RawMouseKind::Press) {
        SetKey(s.asyncKeys, bm.vk, true);
    } else if (kind == RawMouseKind::Release) {
        SetKey(s.asyncKeys, bm.vk, false);
    }
    if (kind == RawMouseKind::Leave) {
        // During a capture the pointer may leave without the holder being told so.
        if (s.capture == nullptr) {
            Leave(nullptr);
        }
        return;
    }
    // The capture holder skips the disabled test, the hit test and the activation below, and may
    // receive client coordinates outside its area.
    HWND target = s.capture;
    LRESULT hit = HTCLIENT;
    bool refused = false;
    if (target == nullptr) {
        target = WindowFromPoint(point);
        if (target == nullptr) {
            Leave(nullptr);
            return;
        }
        const WindowRecord* t = Find(target);
        if (t->parent == nullptr && (t->style & WS_DISABLED) != 0) {
            // A disabled top-level window takes no mouse input (modality).
            hit = HTERROR;
            refused = true;
        } else {
            hit = SendMessageA(target, WM_NCHITTEST, 0, MAKELPARAM(point.x, point.y));
        }
        // The WM_NCHITTEST handler may have destroyed the window.
        if (Find(target) == nullptr) {
            return;
        }
    }
    if (refused && kind != RawMouseKind::Wheel) {
        // Queued for the mouse hook to see; refused when retrieved.
        const UINT down = kind == RawMouseKind::Move      ? WM_MOUSEMOVE
                          : kind == RawMouseKind::Press   ? bm.down
                          : kind == RawMouseKind::Release ? bm.up
                                                          : 0;
        if (down != 0) {
            // The shift maps client numbers to non-client ones: WM_LBUTTONDOWN, 0x201 - 0x200 +
            // 0xA0, becomes 0xA1, WM_NCLBUTTONDOWN. HTERROR in wParam is what IsRefusedInput
            // recognises later.
            QueueMouse(target, down - WM_MOUSEMOVE + WM_NCMOUSEMOVE, static_cast<WPARAM>(HTERROR),
                       MAKELPARAM(point.x, point.y), point);
        }
        return;
    }
    // Just the wheel can still be refused here; over a disabled window it is dropped without a
    // message.
    if (refused) {
        return;
    }
    // The wheel uses screen coordinates and leaves hover, cursor shape and activation untouched.
    if (kind == RawMouseKind::Wheel) {
        QueueMouse(target, WM_MOUSEWHEEL,
                   MAKEWPARAM(static_cast<int>(MouseKeys(s.asyncKeys)), wheelDelta),
                   MAKELPARAM(point.x, point.y), point);
        return;
    }
    if (kind == RawMouseKind::Move || kind == RawMouseKind::Press) {
        Leave(target);
    }
    // The cursor shape, asked of the window under the pointer (not while
    // another window holds the capture).
    if (s.capture == nullptr && kind != RawMouseKind::Release) {
        const UINT mouseMsg = kind == RawMouseKind::Move ? WM_MOUSEMOVE : bm.down;
        SendMessageA(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target),
                     MAKELPARAM(static_cast<int>(hit), static_cast<int>(mouseMsg)));
        if (Find(target) == nullptr) {
            return;
        }
    }
    if (kind == RawMouseKind::Press && s.capture == nullptr) {
        // A click into a window of an inactive top-level activates it,
        // unless the window says otherwise.
        const HWND top = TopOf(target);
        if (top != nullptr && top != s.active) {
            const LRESULT ma =
                SendMessageA(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top),
                             MAKELPARAM(static_cast<int>(hit), static_cast<int>(bm.down)));
            // Other answers leave the activation alone. The noActivate mark then makes
            // DesktopActivated turn down the desktop's own request, until SetActiveWindow clears
            // it.
            if (ma == MA_ACTIVATE || ma == MA_ACTIVATEANDEAT) {
                SetActiveWindow(top);
            } else if (WindowRecord* tr = Find(top)) {
                // The desktop's own activation of its host is ignored too.
                tr->noActivate = true;
            }
            // The press is swallowed: nothing is queued, and it does not count towards a double
            // click.
            if (ma == MA_ACTIVATEANDEAT || ma == MA_NOACTIVATEANDEAT) {
                return;
            }
            if (Find(target) == nullptr) {
                return;
            }
        }
        // Outside the test above, so it also runs for presses inside a top-level window that is
        // already active.
        MdiActivateOnPress(target);
        if (Find(target) == nullptr) {
            return;
        }
    }
    WindowRecord* w = Find(target);
    // Client coordinates are the screen point less this origin: a press at (110, 60) with the
    // origin at (100, 40) arrives as (10, 20).
    const POINT origin = ScreenOrigin(*w);
    const POINT client{point.x - origin.x, point.y - origin.y};
    const bool clientArea = hit == HTCLIENT;
    UINT msg = 0;
    switch (kind) {
    case RawMouseKind::Move:
        msg = clientArea ? WM_MOUSEMOVE : WM_NCMOUSEMOVE;
        break;
    case RawMouseKind::Press: {
        msg = bm.down;
        const uint32_t now = ClockTickCount();
        // The metric is the full width of the zone, so half of it is allowed to either side: 4
        // permits 2 pixels left or right.
        const int dx = GetSystemMetrics(SM_CXDOUBLECLK) / 2;
        const int dy = GetSystemMetrics(SM_CYDOUBLECLK) / 2;
        const bool near =
            std::abs(point.x - s.clickPoint.x) <= dx && std::abs(point.y - s.clickPoint.y) <= dy;
        // Presses outside the client area can become double clicks even if the class lacks
        // CS_DBLCLKS.
        const bool dblClass = !clientArea || (w->cls->wc.style & CS_DBLCLKS) != 0;
        // Same window, same button, near in place and time, and the press before was not itself a
        // double. The unsigned subtraction stays right when the tick count wraps round.
        if (dblClass && !s.clickWasDouble && s.clickWindow == target && s.clickMessage == bm.down &&
            now - s.clickTime <= ClockDoubleClickTime() && near) {
            msg = bm.dbl;
            s.clickWasDouble = true;
        } else {
            s.clickWasDouble = false;
        }
        // Recorded for double clicks too; clickWasDouble is what keeps a third press single, while
        // a fourth can pair with the third.
        s.clickWindow = target;
        s.clickMessage = bm.down;
        s.clickTime = now;
        s.clickPoint = point;
        break;
    }
    case RawMouseKind::Release:
        msg = bm.up;
        break;
    default:
        return;
    }
    if (clientArea) {
        QueueMouse(target, msg, MouseKeys(s.asyncKeys), MAKELPARAM(client.x, client.y), point);
    } else {
        // The non-client messages run parallel to the client ones.
        QueueMouse(target, msg - WM_MOUSEMOVE + WM_NCMOUSEMOVE, static_cast<WPARAM>(hit),
                   MAKELPARAM(point.x, point.y), point);
    }
}

void RawKeyInput(bool down, UINT vk, UINT scanCode, bool extended, const char16_t* text) {
    RequireUIThread("RawKeyInput");
    Listen();
    InputState& s = S();
    // Must be read before SetKey overwrites it; it tells an auto-repeat from a first press.
    const bool wasDown = Down(s.asyncKeys, vk);
    SetKey(s.asyncKeys, vk, down);
    HWND target = s.focus != nullptr ? s.focus : s.active;
    const bool alt = Down(s.asyncKeys, VK_MENU);
    const bool ctrl = Down(s.asyncKeys, VK_CONTROL);
    // F10, and keys while Alt is down without Ctrl, are system keys; Alt
    // itself is one (its release included).
    const bool sys = vk == VK_F10 || vk == VK_MENU || vk == VK_LMENU || vk == VK_RMENU
                         ? !ctrl || vk == VK_F10
                         : (alt && !ctrl);
    // Alt+A gives WM_SYSKEYDOWN, while Ctrl+Alt+A gives WM_KEYDOWN, so AltGr combinations arrive
    // as ordinary keys.
    UINT msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    if (!down && (vk == VK_MENU || vk == VK_LMENU || vk == VK_RMENU) && !ctrl) {
        msg = WM_SYSKEYUP;
    }
    // Key data: repeat count 1, scan code, extended, context (Alt), previous
    // state, transition.
    LPARAM data = 1 | (static_cast<LPARAM>(scanCode & 0xFF) << 16);
    if (extended) {
        data |= LPARAM(1) << 24;
    }
    // The Alt state was read after SetKey, so the release of the only Alt key held comes without
    // the context bit. F10 never carries it.
    if (alt && sys && vk != VK_F10) {
        data |= LPARAM(1) << 29;
    }
    // A release always reports the key as previously down. With scan code 0x1E the first press
    // gives 0x001E0001, a repeat 0x401E0001 and the release 0xC01E0001.
    if (wasDown || !down) {
        data |= LPARAM(1) << 30;
    }
    if (!down) {
        data |= LPARAM(1) << 31;
    }
    MSG m{};
    m.hwnd = target;
    m.message = msg;
    m.wParam = vk;
    // Passing through uint32_t keeps the upper half zero where LPARAM is 64 bits wide, release bit
    // or not.
    m.lParam = static_cast<LPARAM>(static_cast<uint32_t>(data));
    m.time = ClockTickCount();
    m.pt = s.cursor;
    // The last argument separates an empty text the platform reported from no report at all.
    PostInput(m, down && text != nullptr ? std::u16string(text) : std::u16string(),
              down && text != nullptr);
}

namespace winlayer {

// Applies the key state alone, without touching the Alt tracking or the remembered text. Without
// it, a release that goes unretrieved would leave its key down in GetKeyState.
void KeyInputDropped(const MSG& msg) {
    if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN || msg.message == WM_KEYUP ||
        msg.message == WM_SYSKEYUP) {
        SetKey(S().keys, static_cast<UINT>(msg.wParam),
               msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN);
    }
}

void InputRetrieved(const MSG& msg, const std::u16string* text) {
    InputState& s = S();
    if (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) {
        const bool down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
        const bool isAlt =
            msg.wParam == VK_MENU || msg.wParam == VK_LMENU || msg.wParam == VK_RMENU;
        // A fresh Alt press, with bit 30 clear, sets the mark; Alt repeating keeps it; any other
        // key going down clears it. Releases leave it as it is, so it can still be asked when Alt
        // comes up.
        if (down) {
            s.altAlone =
                isAlt && (msg.lParam & (LPARAM(1) << 30)) == 0 ? true : (isAlt && s.altAlone);
        }
        // The wParam of a character message is a character, not a virtual key, and would mark the
        // wrong key.
        if (msg.message != WM_CHAR && msg.message != WM_SYSCHAR) {
            SetKey(s.keys, static_cast<UINT>(msg.wParam), down);
        }
        // Remembers the latest key press for KeyTextFor. A null text means the platform said
        // nothing, which is not the same as an empty one.
        if (down) {
            s.keyMsg = msg;
            s.keyText = text != nullptr ? *text : std::u16string();
            s.keyReported = text != nullptr;
        }
        return;
    }
    // Client and non-client buttons share the same key bits, as a press in one area may be
    // released in the other.
    switch (msg.message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
        SetKey(s.keys, VK_LBUTTON, true);
        break;
    case WM_LBUTTONUP:
    case WM_NCLBUTTONUP:
        SetKey(s.keys, VK_LBUTTON, false);
        break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_NCRBUTTONDOWN:
        SetKey(s.keys, VK_RBUTTON, true);
        break;
    case WM_RBUTTONUP:
    case WM_NCRBUTTONUP:
        SetKey(s.keys, VK_RBUTTON, false);
        break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
        SetKey(s.keys, VK_MBUTTON, true);
        break;
    case WM_MBUTTONUP:
        SetKey(s.keys, VK_MBUTTON, false);
        break;
    default:
        break;
    }
}

bool AltPressedAlone() {
    return S().altAlone;
}

// Every field must match the last retrieved key press, so another message does not pick up its
// text. True with an empty text means the platform reported that the key types nothing; false
// means there is no report for this message.
bool KeyTextFor(const MSG& msg, std::u16string& text) {
    const InputState& s = S();
    if (msg.hwnd != s.keyMsg.hwnd || msg.message != s.keyMsg.message ||
        msg.wParam != s.keyMsg.wParam || msg.lParam != s.keyMsg.lParam ||
        msg.time != s.keyMsg.time || !s.keyReported) {
        return false;
    }
    text = s.keyText;
    return true;
}

// What a key without its own text types on the US layout: VkKeyScan's
// table read backwards, under the key state as retrieved.
std::u16string UsLayoutText(UINT vk) {
    const InputState& s = S();
    const bool shift = Down(s.keys, VK_SHIFT);
    const bool ctrl = Down(s.keys, VK_CONTROL);
    if (ctrl && Down(s.keys, VK_MENU)) {
        return {}; // AltGr types only what the platform reported
    }
    if (ctrl) {
        // Ctrl+letter types the control character of that letter.
        if (vk >= 'A' && vk <= 'Z') {
            // Ctrl+C gives 'C' - 'A' + 1 = 3.
            return std::u16string(1, static_cast<char16_t>(vk - 'A' + 1));
        }
        return {};
    }
    // Shift stands in bit 8, as in VkKeyScanA's answers. Shift with the 1 key looks for 0x131 and
    // finds '!'. Characters without a key answer -1, which never matches.
    const short wanted = static_cast<short>((shift ? 0x100 : 0) | (vk & 0xFF));
    for (int c = 1; c < 128; ++c) {
        if (VkKeyScanA(static_cast<char>(c)) == wanted) {
            return std::u16string(1, static_cast<char16_t>(c));
        }
    }
    // Space, Return, Tab, Backspace and Escape type the same with Shift.
    for (int c = 1; shift && c <= ' '; ++c) {
        if (VkKeyScanA(static_cast<char>(c)) == static_cast<short>(vk & 0xFF)) {
            return std::u16string(1, static_cast<char16_t>(c));
        }
    }
    return {};
}

void ResetInput() {
    InputState& s = S();
    // The listeners stay registered across a reset; losing this flag would register them a second
    // time.
    const bool listening = s.listening;
    s = InputState{};
    s.listening = listening;
}

} // namespace winlayer

namespace {

// Clears the handle from the state without sending anything. The focus also goes when it lies in a
// child of the window.
void Forget(HWND hwnd) {
    InputState& s = S();
    if (s.capture == hwnd) {
        s.capture = nullptr;
    }
    if (s.focus == hwnd || (s.focus != nullptr && IsChild(hwnd, s.focus))) {
        s.focus = nullptr;
    }
    if (s.active == hwnd) {
        s.active = nullptr;
    }
    if (s.lastActive == hwnd) {
        s.lastActive = nullptr;
    }
    if (s.tracked == hwnd) {
        s.tracked = nullptr;
    }
    if (s.hovered == hwnd) {
        s.hovered = nullptr;
    }
    if (s.clickWindow == hwnd) {
        s.clickWindow = nullptr;
    }
}

void Listen() {
    InputState& s = S();
    if (s.listening) {
        return;
    }
    // Set before registering, so each listener is added once however often Listen is called.
    s.listening = true;
    DestroyListeners().push_back([](HWND hwnd) {
        InputState& st = S();
        if (st.capture == hwnd) {
            ReleaseCapture();
        }
        if (st.focus == hwnd) {
            // The focus leaves a dying window without a new owner.
            st.focus = nullptr;
            // The focus is already cleared by now, so a handler that asks GetFocus gets null
            // rather than the dying window.
            SendMessageA(hwnd, WM_KILLFOCUS, 0, 0);
        }
        Forget(hwnd);
    });
    DisableListeners().push_back([](HWND hwnd) {
        InputState& st = S();
        // Disabling a parent takes the focus from its children as well, whereas the capture is
        // released just when the disabled window itself holds it.
        if (st.focus == hwnd || (st.focus != nullptr && IsChild(hwnd, st.focus))) {
            SetFocus(nullptr);
        }
        if (st.capture == hwnd) {
            ReleaseCapture();
        }
    });
}

} // namespace

namespace winlayer {
// The toolkit side grabs or frees the pointer for the layer's capture.
std::function<void(HWND)>& PointerGrabHook() {
    // Empty until set, hence the test before each call. It is called with null to free the
    // pointer.
    static std::function<void(HWND)> hook;
    return hook;
}
} // namespace winlayer

HWND SetCapture(HWND hwnd) {
    RequireUIThread("SetCapture");
    Listen();
    InputState& s = S();
    const HWND previous = s.capture;
    // An unknown window changes nothing. Null passes and gives the capture up.
    if (hwnd != nullptr && Find(hwnd) == nullptr) {
        return previous;
    }
    if (previous == hwnd) {
        return previous;
    }
    // Changed before any message is sent, so a WM_CAPTURECHANGED handler that calls GetCapture
    // sees the new holder.
    s.capture = hwnd;
    WaitersLookAgain();
    // With a button down the toolkit's implicit grab already covers the
    // drag; otherwise the host grabs the pointer.
    const bool buttonDown = Down(s.asyncKeys, VK_LBUTTON) || Down(s.asyncKeys, VK_RBUTTON) ||
                            Down(s.asyncKeys, VK_MBUTTON);
    if (!buttonDown && PointerGrabHook()) {
        PointerGrabHook()(hwnd);
    }
    if (previous != nullptr && Find(previous) != nullptr) {
        SendMessageA(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    }
    return previous;
}

// Frees the pointer whether or not a button is down, and succeeds even when nothing held the
// capture.
BOOL ReleaseCapture() {
    RequireUIThread("ReleaseCapture");
    InputState& s = S();
    const HWND previous = s.capture;
    s.capture = nullptr;
    WaitersLookAgain();
    if (PointerGrabHook()) {
        PointerGrabHook()(nullptr);
    }
    if (previous != nullptr && Find(previous) != nullptr) {
        SendMessageA(previous, WM_CAPTURECHANGED, 0, 0);
    }
    return TRUE;
}

namespace {

bool IsButtonRelease(UINT msg) {
    return msg == WM_LBUTTONUP || msg == WM_RBUTTONUP || msg == WM_MBUTTONUP ||
           msg == WM_NCLBUTTONUP || msg == WM_NCRBUTTONUP || msg == WM_NCMBUTTONUP;
}

// Tells the messages DragDetect swallows from those it still has to dispatch.
bool IsInputMessage(UINT msg) {
    return (msg >= WM_KEYFIRST && msg <= WM_KEYLAST) ||
           (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) ||
           (msg >= WM_NCMOUSEMOVE && msg <= WM_NCMBUTTONDBLCLK);
}

} // namespace

// Runs its own message loop until the pointer has moved far enough, a button comes up, Escape is
// pressed or the capture is lost. The messages that end it are taken from the queue, so the caller
// will not see that release again.
BOOL DragDetect(HWND hwnd, POINT point) {
    RequireUIThread("DragDetect");
    const InputState& s = S();
    // The press that asks has been retrieved; without a button down no
    // release would ever end the wait.
    if (Find(hwnd) == nullptr ||
        !(Down(s.keys, VK_LBUTTON) || Down(s.keys, VK_RBUTTON) || Down(s.keys, VK_MBUTTON))) {
        return FALSE;
    }
    // With a metric of 4, a move of 2 pixels is still a click and one of 3 starts the drag.
    const int halfX = GetSystemMetrics(SM_CXDRAG) / 2;
    const int halfY = GetSystemMetrics(SM_CYDRAG) / 2;
    SetCapture(hwnd);
    BOOL dragging = FALSE;
    MSG m{};
    // Dispatched handlers may destroy the window or hand the capture on; either ends the wait.
    while (IsWindow(hwnd) && GetCapture() == hwnd) {
        if (!PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            WaitMessage();
            continue;
        }
        if (m.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(m.wParam)); // for the loops outside
            break;
        }
        if (m.message == WM_MOUSEMOVE || m.message == WM_NCMOUSEMOVE) {
            // The message's pt is in screen coordinates, so the caller's point has to be as well.
            if (std::abs(m.pt.x - point.x) > halfX || std::abs(m.pt.y - point.y) > halfY) {
                dragging = TRUE;
                break;
            }
        } else if (IsButtonRelease(m.message)) {
            break;
        } else if ((m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) &&
                   m.wParam == VK_ESCAPE) {
            break;
        } else if (!IsInputMessage(m.message)) {
            // Paints, timers and the like keep running during the wait, while other key and mouse
            // input is discarded.
            DispatchMessageA(&m);
        }
    }
    // A handler may have given the capture to another window, which must keep it.
    if (GetCapture() == hwnd) {
        ReleaseCapture();
    }
    return dragging;
}

namespace winlayer {
void SystemFontChanged() {
    // Works on a copy, since a handler may create or destroy top-level windows and so change the
    // list being walked; Find skips those gone meanwhile.
    for (HWND top : std::vector<HWND>(Windows().topLevels)) {
        if (Find(top) != nullptr) {
            SendMessageA(top, WM_FONTCHANGE, 0, 0);
        }
    }
}

// Another application took the desktop's activation: the pointer grab and
// the capture do not outlive it.
void ApplicationDeactivated() {
    InputState& s = S();
    if (PointerGrabHook()) {
        PointerGrabHook()(nullptr);
    }
    const HWND active = s.active;
    // A repeated report with nothing active sends no second round of messages, but the capture
    // below is still cancelled.
    if (s.appActive || active != nullptr) {
        s.appActive = false;
        // Cleared before the messages go out, so their handlers see no active window. lastActive
        // is kept, which lets SetForegroundWindow find the window again.
        s.active = nullptr;
        if (active != nullptr && Find(active) != nullptr) {
            SendMessageA(active, WM_NCACTIVATE, FALSE, 0);
        }
        // Looked up a second time because the WM_NCACTIVATE handler may have destroyed it.
        if (active != nullptr && Find(active) != nullptr) {
            SendMessageA(active, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
        }
        for (HWND top : std::vector<HWND>(Windows().topLevels)) {
            if (Find(top) != nullptr) {
                SendMessageA(top, WM_ACTIVATEAPP, FALSE, 0);
            }
        }
    }
    // Read after the activation messages, whose handlers may already have released it.
    const HWND capture = s.capture;
    if (capture == nullptr) {
        return;
    }
    if (Find(capture) != nullptr) {
        SendMessageA(capture, WM_CANCELMODE, 0, 0);
    }
    // Cancelled even when the holder's handler kept it.
    if (s.capture != nullptr) {
        ReleaseCapture();
    }
}

// The desktop activated the host of `top`.
void DesktopActivated(HWND top) {
    InputState& s = S();
    // Keeps the host the desktop named, as top may be exchanged for a pop-up below.
    const HWND activated = top;
    WindowRecord* w = Find(top);
    if (w == nullptr) {
        return;
    }
    if (w->noActivate || (w->exStyle & WS_EX_NOACTIVATE) != 0 || (w->style & WS_VISIBLE) == 0 ||
        IsToolPopup(*w)) {
        // Never activated: the layer's own active host takes the activation back.
        if (s.active != nullptr && HostActivationHook()) {
            HostActivationHook()(s.active);
        }
        return;
    }
    if (!s.appActive) {
        // Set before the messages, so GetForegroundWindow answers for the application inside their
        // handlers.
        s.appActive = true;
        for (HWND t : std::vector<HWND>(Windows().topLevels)) {
            if (Find(t) != nullptr) {
                SendMessageA(t, WM_ACTIVATEAPP, TRUE, 0);
            }
        }
    }
    if ((w = Find(top)) != nullptr && (w->style & WS_DISABLED) != 0) {
        // A disabled window hands the activation to its enabled pop-up.
        if (HWND popup = EnabledPopup(top)) {
            top = popup;
        }
    }
    if (s.active != top) {
        // The desktop has activated that host already: asking it again would
        // answer the desktop with a request of our own, and a window manager
        // that hands the focus on meanwhile would be answered back for ever.
        s.desktopActivated = activated;
        // SetActiveWindow skips the host request for the window the desktop named. A pop-up chosen
        // in its place differs from that one, so its host is still asked for.
        SetActiveWindow(top);
        s.desktopActivated = nullptr;
    }
}

HWND EnabledPopup(HWND owner) {
    for (HWND t : Windows().topLevels) {
        const WindowRecord* r = Find(t);
        if (r == nullptr || t == owner || (r->style & WS_VISIBLE) == 0 ||
            (r->style & WS_DISABLED) != 0) {
            continue;
        }
        // Climbs the whole chain of owners, so pop-ups of pop-ups count. If A owns a disabled B
        // and B owns an enabled C, asking for A finds C.
        for (const WindowRecord* o = r; o != nullptr && o->owner != nullptr; o = Find(o->owner)) {
            if (o->owner == owner) {
                return t;
            }
        }
    }
    return nullptr;
}

std::function<void(HWND)>& FocusHook() {
    static std::function<void(HWND)> hook;
    return hook;
}

std::function<void(HWND)>& HostActivationHook() {
    static std::function<void(HWND)> hook;
    return hook;
}

bool IsRefusedInput(const MSG& msg) {
    return msg.message >= WM_NCMOUSEMOVE && msg.message <= WM_NCMBUTTONDBLCLK &&
           msg.wParam == static_cast<WPARAM>(HTERROR);
}

void InputRefused(const MSG& msg) {
    if (Find(msg.hwnd) == nullptr) {
        return;
    }
    // Undoes the shift made in RawMouseInput: 0xA1 becomes 0x201 again, as WM_SETCURSOR carries
    // the client number of the mouse message.
    const UINT mouse = msg.message - WM_NCMOUSEMOVE + WM_MOUSEMOVE;
    SendMessageA(msg.hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(msg.hwnd),
                 MAKELPARAM(static_cast<int>(HTERROR), static_cast<int>(mouse)));
}
} // namespace winlayer

// ---------------------------------------------------------------------------
// The beep of a refused click

namespace {

void DefaultSound(UINT) {
    // Stays silent when no Qt application object exists.
    if (QCoreApplication::instance() != nullptr) {
        QApplication::beep();
    }
}

SoundFunction& Sound() {
    static SoundFunction sound = DefaultSound;
    return sound;
}

} // namespace

BOOL MessageBeep(UINT type) {
    RequireUIThread("MessageBeep");
    Sound()(type);
    return TRUE;
}

SoundFunction SetSoundFunction(SoundFunction sound) {
    RequireUIThread("SetSoundFunction");
    const SoundFunction previous = Sound();
    Sound() = sound != nullptr ? sound : DefaultSound;
    // The default is reported as null, and null sets the default, so handing the result back
    // restores the former state.
    return previous == DefaultSound ? nullptr : previous;
}

HWND GetCapture() {
    RequireUIThread("GetCapture");
    return S().capture;
}

HWND SetFocus(HWND hwnd) {
    RequireUIThread("SetFocus");
    Listen();
    InputState& s = S();
    const HWND previous = s.focus;
    if (hwnd != nullptr) {
        WindowRecord* w = Find(hwnd);
        // A refusal returns null and leaves the focus where it was.
        if (w == nullptr || (w->style & WS_DISABLED) != 0) {
            return nullptr;
        }
        if (hwnd == previous) {
            return previous;
        }
        const HWND top = TopOf(hwnd);
        const WindowRecord* t = Find(top);
        // An edit in an owned tool pop-up (a menu window or floating bar)
        // takes the keys while the form keeps the activation.
        const bool inToolPopup = t != nullptr && IsToolPopup(*t) && t->owner != nullptr;
        if (top != s.active && !inToolPopup) {
            // The window's top level is activated first, and its WM_ACTIVATE handler may itself
            // set the focus or destroy windows.
            SetActiveWindow(top);
            if (Find(hwnd) == nullptr || s.focus == hwnd) {
                return previous;
            }
        }
    } else if (previous == nullptr) {
        return nullptr;
    }
    // Read again, as the activation may have moved the focus since previous was taken.
    const HWND losing = s.focus;
    // Changed before WM_KILLFOCUS, so the losing window's handler already finds the new owner in
    // GetFocus.
    s.focus = hwnd;
    if (losing != nullptr && Find(losing) != nullptr) {
        SendMessageA(losing, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    }
    // A handler may have moved the focus elsewhere already.
    if (hwnd != nullptr && s.focus == hwnd && Find(hwnd) != nullptr) {
        SendMessageA(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(losing), 0);
    }
    if (FocusHook()) {
        // Passes the state as the handlers left it, which need not be the window asked for.
        FocusHook()(s.focus);
    }
    return previous;
}

HWND GetFocus() {
    RequireUIThread("GetFocus");
    return S().focus;
}

BOOL GetCaretPos(POINT* point) {
    RequireUIThread("GetCaretPos");
    POINT at{0, 0};
    // The caller's point is written on success alone.
    if (point == nullptr || S().focus == nullptr || !Toolkit().EditCaretPos(S().focus, at)) {
        return FALSE;
    }
    *point = at;
    return TRUE;
}

HWND SetActiveWindow(HWND hwnd) {
    RequireUIThread("SetActiveWindow");
    Listen();
    InputState& s = S();
    const HWND previous = s.active;
    if (hwnd != nullptr) {
        // A child stands for its top-level window.
        hwnd = TopOf(hwnd);
        if (hwnd == nullptr) {
            return nullptr;
        }
    }
    if (hwnd != nullptr) {
        WindowRecord* w = Find(hwnd);
        if (w == nullptr || (w->exStyle & WS_EX_NOACTIVATE) != 0 ||
            ((w->style & WS_CHILD) != 0 && w->parent == nullptr)) {
            // Never-activated windows (and children set loose) stay inactive.
            return previous;
        }
        // An accepted activation lifts the mark left by a refused click, even if the window turns
        // out to be active already.
        w->noActivate = false;
        s.lastActive = hwnd;
    }
    if (hwnd == previous) {
        return previous;
    }
    if (hwnd != nullptr) {
        // Raised before any activation message is sent; SWP_NOACTIVATE keeps the raise from being
        // an activation of its own.
        SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        if (HostActivationHook() && hwnd != s.desktopActivated) {
            HostActivationHook()(hwnd);
        }
    }
    if (previous != nullptr && Find(previous) != nullptr) {
        // The capture does not outlive its window's activation.
        if (s.capture != nullptr && TopOf(s.capture) == previous) {
            SendMessageA(s.capture, WM_CANCELMODE, 0, 0);
        }
        // The old window hears first, while s.active still names it; the new one hears after the
        // change. Both pairs send WM_NCACTIVATE before WM_ACTIVATE.
        SendMessageA(previous, WM_NCACTIVATE, FALSE, 0);
        SendMessageA(previous, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0),
                     reinterpret_cast<LPARAM>(hwnd));
    }
    s.active = hwnd;
    if (hwnd != nullptr && Find(hwnd) != nullptr) {
        SendMessageA(hwnd, WM_NCACTIVATE, TRUE, 0);
        SendMessageA(hwnd, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0),
                     reinterpret_cast<LPARAM>(previous));
    } else if (s.focus != nullptr) {
        // Reached when nothing is to be active or the new window died in a handler; the focus does
        // not stay without an active window.
        SetFocus(nullptr);
    }
    return previous;
}

HWND GetActiveWindow() {
    RequireUIThread("GetActiveWindow");
    return S().active;
}

BOOL SetForegroundWindow(HWND hwnd) {
    RequireUIThread("SetForegroundWindow");
    Listen();
    InputState& s = S();
    WindowRecord* w = Find(hwnd);
    if (w == nullptr) {
        return FALSE;
    }
    HWND top = TopOf(hwnd);
    const WindowRecord* t = Find(top);
    if (t == nullptr || (t->style & WS_VISIBLE) == 0) {
        // A hidden window of the application stands for the application:
        // its last active top-level window comes forward.
        top = nullptr;
        // The last active window is preferred; failing that, the loop takes the first visible
        // top-level window that is not a child and may be activated.
        if (const WindowRecord* last = Find(s.lastActive);
            last != nullptr && (last->style & WS_VISIBLE) != 0) {
            top = s.lastActive;
        }
        for (HWND cand : Windows().topLevels) {
            const WindowRecord* c = Find(cand);
            if (top == nullptr && c != nullptr && (c->style & WS_VISIBLE) != 0 &&
                (c->style & WS_CHILD) == 0 && (c->exStyle & WS_EX_NOACTIVATE) == 0) {
                top = cand;
            }
        }
        if (top == nullptr) {
            return FALSE;
        }
    }
    s.appActive = true;
    if (s.active == top) {
        // Already active: raised all the same.
        SetWindowPos(top, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        if (HostActivationHook()) {
            HostActivationHook()(top);
        }
        return TRUE;
    }
    SetActiveWindow(top);
    // Asks the state again, since SetActiveWindow may refuse or a handler may activate another
    // window.
    return S().active == top ? TRUE : FALSE;
}

HWND GetForegroundWindow() {
    RequireUIThread("GetForegroundWindow");
    // Null while another application holds the desktop's activation.
    return S().appActive ? S().active : nullptr;
}

BOOL TrackMouseEvent(TRACKMOUSEEVENT* track) {
    RequireUIThread("TrackMouseEvent");
    InputState& s = S();
    if (track == nullptr) {
        return FALSE;
    }
    // A query reports through the caller's own structure and changes no tracking.
    if ((track->dwFlags & TME_QUERY) != 0) {
        track->dwFlags = s.tracked != nullptr ? TME_LEAVE : 0;
        track->hwndTrack = s.tracked;
        return TRUE;
    }
    if (Find(track->hwndTrack) == nullptr) {
        return FALSE;
    }
    if ((track->dwFlags & TME_CANCEL) != 0) {
        // Cancelling for a window that is not the tracked one succeeds without effect.
        if ((track->dwFlags & TME_LEAVE) != 0 && s.tracked == track->hwndTrack) {
            s.tracked = nullptr;
        }
        return TRUE;
    }
    if ((track->dwFlags & TME_LEAVE) != 0) {
        // One window is tracked at a time; a new request replaces the former without a message to
        // it.
        s.tracked = track->hwndTrack;
        if (s.hovered != track->hwndTrack) {
            // Not under the pointer: it has left already.
            Leave(s.hovered);
        }
    }
    return TRUE;
}

// Follows the retrieved messages, not the hardware: a stored 0x81 comes back as 0x8001, negative
// while the key is down, with the toggle in bit 0.
short GetKeyState(int vk) {
    RequireUIThread("GetKeyState");
    const uint8_t k = S().keys[static_cast<size_t>(vk & 0xFF)];
    return static_cast<short>(((k & 0x80) != 0 ? 0x8000 : 0) | (k & 0x01));
}

// Gives the state as the input arrived, which can run ahead of GetKeyState while messages wait in
// the queue. The toggle bit is left out.
short GetAsyncKeyState(int vk) {
    RequireUIThread("GetAsyncKeyState");
    const uint8_t k = S().asyncKeys[static_cast<size_t>(vk & 0xFF)];
    return static_cast<short>((k & 0x80) != 0 ? 0x8000 : 0);
}

// Maps a character to its key on the US layout, with 0x100 added where Shift is needed: 'a' gives
// 0x41, 'A' gives 0x141. UsLayoutText searches these answers backwards, so a change here changes
// what keys type.
short VkKeyScanA(char ch) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 'a' && c <= 'z') {
        return static_cast<short>(c - 'a' + 'A');
    }
    if (c >= 'A' && c <= 'Z') {
        return static_cast<short>(0x100 | c);
    }
    if (c >= '0' && c <= '9') {
        return static_cast<short>(c);
    }
    // The position is the digit whose key types the character with Shift: '!' stands at 1 and
    // gives 0x131.
    static const char* const shiftedDigits = ")!@#$%^&*(";
    for (int i = 0; i < 10; ++i) {
        if (shiftedDigits[i] == static_cast<char>(c)) {
            return static_cast<short>(0x100 | ('0' + i));
        }
    }
    struct Oem {
        char plain, shifted;
        short vk;
    };
    static const Oem oem[] = {{';', ':', 0xBA}, {'=', '+', 0xBB}, {',', '<', 0xBC},
                              {'-', '_', 0xBD}, {'.', '>', 0xBE}, {'/', '?', 0xBF},
                              {'`', '~', 0xC0}, {'[', '{', 0xDB}, {'\\', '|', 0xDC},
                              {']', '}', 0xDD}, {'\'', '"', 0xDE}};
    for (const Oem& o : oem) {
        if (o.plain == static_cast<char>(c)) {
            return o.vk;
        }
        if (o.shifted == static_cast<char>(c)) {
            return static_cast<short>(0x100 | o.vk);
        }
    }
    switch (c) {
    case ' ':
        return VK_SPACE;
    case '\r':
        return VK_RETURN;
    case '\t':
        return VK_TAB;
    case '\b':
        return VK_BACK;
    case 27:
        return VK_ESCAPE;
    default:
        return -1;
    }
}

HCURSOR LoadCursorA(HINSTANCE instance, const char* name) {
    RequireUIThread("LoadCursor");
    // The argument is either a real string or a small number passed as a pointer; values up to
    // 0xFFFF are taken as numbers and must not be read as text.
    const uintptr_t id = reinterpret_cast<uintptr_t>(name);
    if (id > 0xFFFF) {
        return LoadResourceCursor(instance, name); // the program's own, by name
    }
    // The system shapes only; their handle is their number.
    if (id >= 32512 && id <= 32650) {
        return reinterpret_cast<HCURSOR>(id);
    }
    return nullptr;
}

namespace winlayer {
// The toolkit side shows the shape over the host windows.
std::function<void(HCURSOR)>& CursorHook() {
    static std::function<void(HCURSOR)> hook;
    return hook;
}
} // namespace winlayer

HCURSOR SetCursor(HCURSOR cursor) {
    RequireUIThread("SetCursor");
    InputState& s = S();
    const HCURSOR previous = s.cursorShape;
    s.cursorShape = cursor;
    // Called even when the shape is unchanged.
    if (CursorHook()) {
        CursorHook()(cursor);
    }
    return previous;
}

HCURSOR GetCursor() {
    RequireUIThread("GetCursor");
    return S().cursorShape;
}

BOOL GetCursorPos(POINT* point) {
    RequireUIThread("GetCursorPos");
    if (point == nullptr) {
        return FALSE;
    }
    *point = S().cursor;
    return TRUE;
}
