// The window item controls: a control that hosts an editor window on its bar
// window (made with the control, subclassed, shown only while the control
// has the focus), the edit control with its caption and border, the combo
// control with its drop-down button, and the string combo's local index.

#include "bars/QbbarBars.h"
#include "bars/QbbarItemControls.h"
#include "bars/QbbarItems.h"
#include "bars/QbbarManager.h"
#include "bars/QbbarRegistry.h"
#include "bars/QbbarTypes.h"
#include "bars/Qbbar_p.h"

#include "platform/gui/Forms.h"
#include "platform/gui/Resources.h"

#include <algorithm>
#include <string>

namespace {

// The window property under which a hosted editor keeps a pointer to its control. EditorProc is a
// plain window callback without an object, so it reads this property to find one. It is set when
// the editor is subclassed and removed wherever the old window procedure is put back.
const char* const kControlProp = "qbBarWinControl";
const WORD kVkF4 = 0x73;

void FillWith(HDC dc, const TRect& r, HBRUSH brush) {
    RECT rect = r;
    FillRect(dc, &rect, brush);
}

void FrameWith(HDC dc, const TRect& r, HBRUSH brush) {
    RECT rect = r;
    FrameRect(dc, &rect, brush);
}

// Works on its own copy and moves each side inward: (10, 10, 50, 30) by 1 gives (11, 11, 49, 29).
// Nothing stops a tiny rectangle from turning inside out.
TRect Shrunk(TRect r, int by) {
    r.Left += by;
    r.Top += by;
    r.Right -= by;
    r.Bottom -= by;
    return r;
}

bool KeyHeld(int vk) {
    // GetKeyState sets the high bit of a SHORT while the key is down, so a held key reads as
    // negative. The state is that of the last message taken from the queue, not of the hardware at
    // this moment.
    return GetKeyState(vk) < 0;
}

// The point of a mouse message to a window, in another window's client
// coordinates.
POINT MapPoint(HWND from, HWND to, LPARAM lParam) {
    // The signed macros matter: a point left of or above the window, as mouse capture can deliver,
    // must stay negative instead of becoming a number near 65535.
    POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    MapWindowPoints(from, to, &p, 1);
    return p;
}

bool IsMouseMessage(UINT msg) {
    return msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST;
}

} // namespace

// ---------------------------------------------------------------------------
// The window control

TqbBarWinControl::TqbBarWinControl(TqbBarItemLink* itemLink) : TqbBarItemControl(itemLink) {
    window_ = true;
}

TqbBarWinControl::~TqbBarWinControl() {
    // Whatever made it, the editor goes with its control: a moving toolbar
    // makes its controls anew without editors and gives them theirs when
    // the move ends.
    if (FHandle != nullptr) {
        // The derived parts of the object are already gone here, so virtual calls made on the way
        // resolve to the versions of this class. Text that is still to be stored is stored now,
        // through SetFocused(false).
        DestroyWindowHandle();
    }
}

TqbBarWindowItem* TqbBarWinControl::GetWindowItem() const {
    return dynamic_cast<TqbBarWindowItem*>(GetItem());
}

// The second half of making an editor: the derived class creates the window and stores FHandle
// first, then calls this to put EditorProc in front of the window's own procedure.
void TqbBarWinControl::CreateWindowHandle() {
    if (FHandle == nullptr) {
        return;
    }
    // The property must be in place before the procedure changes. EditorProc passes messages of a
    // window without it to DefWindowProcA, which would bypass the edit control's own behaviour.
    SetPropA(FHandle, kControlProp, reinterpret_cast<HANDLE>(this));
    FPrevWndProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(FHandle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&EditorProc)));
}

void TqbBarWinControl::DestroyWindowHandle() {
    if (FHandle == nullptr) {
        return;
    }
    // Giving up the focus runs handlers that may destroy this control or its editor, so both are
    // checked again before any member is used.
    const TqbLifeToken self(this);
    SetFocused(false);
    if (!self.Alive() || FHandle == nullptr) {
        return;
    }
    // Once the old procedure is back, the destruction messages no longer reach WMDestroy. The
    // fields are cleared before DestroyWindow too, so a nested call finds no handle and returns.
    const HWND handle = FHandle;
    if (IsWindow(handle)) {
        SetWindowLongPtrA(handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FPrevWndProc));
        RemovePropA(handle, kControlProp);
    }
    FPrevWndProc = nullptr;
    FHandle = nullptr;
    if (IsWindow(handle)) {
        DestroyWindow(handle);
    }
}

// Each message to the editor enters here. Key messages go to the item's events first; then the
// virtual WndProc runs from the most derived class down, and what nobody keeps ends in
// DefaultProcessing. The result stays 0 unless a handler sets it.
LRESULT TqbBarWinControl::EditorProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* control = reinterpret_cast<TqbBarWinControl*>(GetPropA(hwnd, kControlProp));
    // The handle comparison covers the time after FHandle has been cleared while the window still
    // receives messages.
    if (control == nullptr || control->FHandle != hwnd) {
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    TMessage m{msg, wParam, lParam, 0};
    // A release of Alt after another key went down with it is no Alt alone.
    if (msg == WM_SYSKEYDOWN || msg == WM_KEYDOWN) {
        // True only while the latest key pressed is Alt. Alt down, F down, Alt up leaves it false,
        // so WMSysKey does not take that release for a lone Alt.
        control->FAltAlone = wParam == VK_MENU;
    }
    // The item's key events see every key before any control handles it, so
    // that a handler that zeroes a key stops all of its effects.
    if (msg == WM_KEYDOWN || msg == WM_KEYUP || msg == WM_CHAR) {
        const TqbLifeToken life(control);
        const bool swallowed = msg == WM_KEYDOWN ? control->DoKeyDown(m)
                               : msg == WM_KEYUP ? control->DoKeyUp(m)
                                                 : control->DoKeyPress(m);
        if (swallowed || !life.Alive()) {
            return 0;
        }
        // Tells WMKey that the item's events have already run for this message, so they do not run
        // twice. WMKey clears the flag itself; the reset below serves the paths on which a derived
        // WndProc returns before reaching WMKey.
        control->FKeyEventRun = true;
        control->WndProc(m);
        if (life.Alive()) {
            control->FKeyEventRun = false;
        }
        // The message record is local, so its result can be returned even if the control was
        // destroyed meanwhile.
        return m.Result;
    }
    control->WndProc(m);
    return m.Result;
}

// Hands the message to the procedure the window had before subclassing. It needs both FHandle and
// FPrevWndProc, so these may be cleared only after the last call to it.
void TqbBarWinControl::DefaultProcessing(TMessage& m) {
    if (FHandle != nullptr && FPrevWndProc != nullptr) {
        m.Result = CallWindowProcA(FPrevWndProc, FHandle, m.Msg, m.WParam, m.LParam);
    }
}

// TranslateMessage posts WM_CHAR before the key-down message is dispatched, so the character of a
// key handled here is already waiting. Draining the queue keeps it from being typed into the
// editor or acting after the key was used.
void TqbBarWinControl::DiscardChars() {
    if (FHandle == nullptr) {
        return;
    }
    MSG pending{};
    while (PeekMessageA(&pending, FHandle, WM_CHAR, WM_CHAR, PM_REMOVE)) {
    }
}

// The whole text: a text longer than any fixed buffer stays whole.
AnsiString TqbBarWinControl::GetText() {
    if (FHandle == nullptr) {
        return AnsiString();
    }
    const int length = GetWindowTextLengthA(FHandle);
    if (length <= 0) {
        return AnsiString();
    }
    // One byte more than the length, for the terminating zero. The reported length can exceed what
    // is really copied, so the buffer is cut to the number of characters read.
    std::string buffer(static_cast<size_t>(length) + 1, '\0');
    const int read = GetWindowTextA(FHandle, buffer.data(), length + 1);
    buffer.resize(static_cast<size_t>(std::clamp(read, 0, length)));
    return AnsiString(buffer.c_str());
}

// The flag's earlier value is saved and put back rather than set to false, because SetFocused
// calls this with the flag already raised and needs it to stay so.
void TqbBarWinControl::SetText(const AnsiString& S) {
    if (FHandle == nullptr) {
        return;
    }
    // The control's own text is no typing: no OnCurChange for it.
    const bool wasSetting = FSettingText;
    FSettingText = true;
    SetWindowTextA(FHandle, S.c_str());
    FSettingText = wasSetting;
    TqbBarWindowItem* item = GetWindowItem();
    // With a hidden editor the bar paints the text itself, so new text needs a repaint. This is
    // done only if the control is still the one its link uses.
    if (item != nullptr && item->GetHideEditor() && GetItemLink() != nullptr &&
        GetItemLink()->GetControl() == this) {
        Repaint();
    }
}

// The place for the editor in the bar's client coordinates, taken from the text field the last
// Paint left. A hidden editor gets zero width, so a field from 40 to 120 becomes 40 to 40: the
// window can hold the focus and receive keys without showing anything. A disabled control has an
// empty rectangle.
TRect TqbBarWinControl::GetWindowRect() {
    if (!GetEnabled()) {
        return TRect(0, 0, 0, 0);
    }
    TRect r = FTextFieldRect;
    TqbBarWindowItem* item = GetWindowItem();
    if (item != nullptr && item->GetHideEditor()) {
        r.Right = r.Left;
    }
    return r;
}

bool TqbBarWinControl::CanClicked() {
    TCustomqbBarControl* parent = GetParent();
    return parent != nullptr && parent->IsRotatedWindow();
}

// The focus is taken before the inherited click runs. Entering the editor calls the item's
// handlers, which may destroy the control, so the inherited part runs only if it survived.
void TqbBarWinControl::ControlClick(bool byMouse) {
    const TqbLifeToken self(this);
    SetFocused(true);
    if (self.Alive()) {
        TqbBarItemControl::ControlClick(byMouse);
    }
}

void TqbBarWinControl::ControlInactivate(bool immediately) {
    const TqbLifeToken self(this);
    TqbBarItemControl::ControlInactivate(immediately);
    if (self.Alive()) {
        SetFocused(false);
    }
}

// Starts or ends editing. Gaining the focus prepares, places, fills and shows the editor before
// focusing it; losing it hides the editor, gives the focus back and may store the text. A call
// with the present value does nothing, which ends the recursion through the focus messages.
void TqbBarWinControl::SetFocused(bool Value) {
    if (Value == FFocused) {
        return;
    }
    TCustomqbBarControl* parent = GetParent();
    TqbBarManager* manager = GetBarManager();
    TCustomForm* form = manager != nullptr ? manager->GetMainForm() : nullptr;
    const TqbLifeToken self(this);
    if (Value) {
        // FFocused stays false without an editor or a bar window, so a later call can try again.
        if (FHandle == nullptr || parent == nullptr || !parent->HandleAllocated()) {
            return;
        }
        FFocused = true;
        // Remembered so that the focus can go back there when editing ends. If no window of this
        // thread has the focus, or the one that has it is not visible, the main form takes its
        // place.
        FPrevFocus = GetFocus();
        if (FPrevFocus == nullptr || !IsWindowVisible(FPrevFocus)) {
            FPrevFocus = form != nullptr && form->HandleAllocated() ? form->GetHandle() : nullptr;
        }
        SendMessageA(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(parent->GetEditFontHandle()), 0);
        const bool edit = dynamic_cast<TqbBarEditControl*>(this) != nullptr;
        if (edit && !GetFlat()) {
            SendMessageA(FHandle, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(2, 2));
        }
        if (!GetActive()) {
            ControlActivate(true);
        }
        const TRect r = GetWindowRect();
        // The editor is a child of the bar window, so the rectangle is already in the right
        // coordinates. It is shown without activating anything; the focus is set separately, at
        // the end.
        SetWindowPos(FHandle, HWND_TOP, r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top,
                     SWP_SHOWWINDOW | SWP_NOACTIVATE);
        // Only a multi-line edit obeys EM_SETRECT, and the flat edit is created as one. The
        // rectangle depends on the size just given: a window of 80 by 17 gets text from (2, 2) to
        // (78, 15). The other style uses margins, set above.
        if (edit && GetFlat()) {
            RECT format{2, 2, r.Right - r.Left - 2, r.Bottom - r.Top - 2};
            SendMessageA(FHandle, EM_SETRECT, 0, reinterpret_cast<LPARAM>(&format));
        }
        TqbBarWindowItem* item = GetWindowItem();
        FSettingText = true;
        try {
            // SetText is virtual, so an edit control also selects the whole text here, and the
            // first character typed replaces it.
            SetText(item != nullptr ? item->GetText() : AnsiString());
        } catch (...) {
            FSettingText = false;
            throw;
        }
        // Lowered before the focus moves: SetFocus sends WM_SETFOCUS at once, so the item's
        // DoEnter runs inside that call and finds an editor that is placed, filled and reporting
        // its changes.
        FSettingText = false;
        ::SetFocus(FHandle);
        return;
    }
    // Cleared before the window is hidden and the focus moves. Both can send WM_KILLFOCUS, and
    // WMKillFocus takes a flag that is still set to mean that something else took the focus away.
    FFocused = false;
    if (FHandle != nullptr) {
        ShowWindow(FHandle, SW_HIDE);
    }
    // Copied and cleared first, because moving the focus can bring another call into this method.
    const HWND previous = FPrevFocus;
    FPrevFocus = nullptr;
    // The order of choice is the remembered window, then the visible main form, then the next
    // window below a hidden main form in the Z order. While the manager handles an activation
    // change, no focus is set at all.
    if (manager != nullptr && manager->GetHandlingActivation()) {
        // The form is losing the activation: the focus goes where that goes.
    } else if (previous != nullptr && IsWindow(previous) && IsWindowVisible(previous)) {
        ::SetFocus(previous);
    } else if (form != nullptr && form->HandleAllocated() && form->GetVisible()) {
        ::SetFocus(form->GetHandle());
    } else if (form != nullptr && form->HandleAllocated()) {
        ::SetFocus(GetWindow(form->GetHandle(), GW_HWNDNEXT));
    }
    if (!self.Alive()) {
        return;
    }
    // Escape alone never stores; with Ctrl or Alt it does.
    manager = GetBarManager();
    if (manager != nullptr && manager->GetAlwaysSaveText() &&
        (!KeyHeld(VK_ESCAPE) || KeyHeld(VK_CONTROL) || KeyHeld(VK_MENU))) {
        if (TqbBarWindowItem* item = GetWindowItem()) {
            // The editor is hidden by now but still exists, so its text can be read. Without
            // AlwaysSaveText, leaving the editor by a click elsewhere stores nothing here; Return
            // and Tab store on their own.
            item->SetText(GetText());
        }
    }
}

// Runs the item's key event and reports whether the handler zeroed the key, which means that the
// message must have no further effect.
bool TqbBarWinControl::DoKeyDown(TMessage& m) {
    TqbBarWindowItem* item = GetWindowItem();
    if (item == nullptr) {
        return false;
    }
    WORD key = static_cast<WORD>(m.WParam);
    item->KeyDown(key, KeyDataToShiftState(m.LParam));
    return key == 0;
}

bool TqbBarWinControl::DoKeyUp(TMessage& m) {
    TqbBarWindowItem* item = GetWindowItem();
    if (item == nullptr) {
        return false;
    }
    WORD key = static_cast<WORD>(m.WParam);
    item->KeyUp(key, KeyDataToShiftState(m.LParam));
    return key == 0;
}

bool TqbBarWinControl::DoKeyPress(TMessage& m) {
    TqbBarWindowItem* item = GetWindowItem();
    if (item == nullptr) {
        return false;
    }
    char key = static_cast<char>(m.WParam);
    item->KeyPress(key);
    // A replaced character goes back into the message, so the editor types the replacement. The
    // cast through unsigned char keeps a character such as 0xE9 from being sign-extended.
    m.WParam = static_cast<unsigned char>(key);
    return key == 0;
}

void TqbBarWinControl::WndProc(TMessage& m) {
    switch (m.Msg) {
    case WM_SETFOCUS:
        return WMSetFocus(m);
    case WM_KILLFOCUS:
        return WMKillFocus(m);
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
        return WMKey(m);
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
        return WMSysKey(m);
    case WM_RBUTTONUP:
        return WMRButtonUp(m);
    case WM_DESTROY:
        return WMDestroy(m);
    default:
        return OtherMessage(m);
    }
}

// The item hears of the entry before the editor processes the message, and its handler may destroy
// the control.
void TqbBarWinControl::WMSetFocus(TMessage& m) {
    const TqbLifeToken self(this);
    if (TqbBarWindowItem* item = GetWindowItem()) {
        item->DoEnter();
    }
    if (self.Alive()) {
        DefaultProcessing(m);
    }
}

// Tells apart the ways of losing the focus. To the open drop-down list, editing continues and
// DoExit is not called. While FFocused is still set, the focus was taken away and the bar's items
// are hidden. After the control gave it up on a toolbar, hiding depends on where the focus went.
// WParam is the window gaining it, or null.
void TqbBarWinControl::WMKillFocus(TMessage& m) {
    const TqbLifeToken self(this);
    TCustomqbBarControl* parent = GetParent();
    const TqbLifeToken parentWatch(parent);
    TqbBarWindowItem* item = GetWindowItem();
    // Hiding can destroy the item as well as the control and its bar, so each has its own token.
    const TqbLifeToken itemWatch(item);
    // The open drop-down list takes the focus for a press on it (as a
    // list does); editing goes on, and the list's release ends it.
    if (FFocused && m.WParam != 0) {
        auto* combo = dynamic_cast<TCustomqbBarComboControl*>(this);
        if (combo != nullptr && combo->GetDroppedDown() &&
            reinterpret_cast<HWND>(m.WParam) == combo->GetDropDownWindow()) {
            DefaultProcessing(m);
            return;
        }
    }
    if (FFocused) {
        // The focus was taken away, not given back by the control.
        DefaultProcessing(m);
        if (self.Alive() && parentWatch.Alive()) {
            parent->HideAll();
        }
    } else if (parent != nullptr && parent->IsToolbarWindow()) {
        HWND focused = reinterpret_cast<HWND>(m.WParam);
        auto barOf = [](HWND window) {
            return dynamic_cast<TCustomqbBarControl*>(TWinControl::FindControl(window));
        };
        // Looks for a bar at the window itself, its parent and its grandparent. An editor hosted
        // on a bar is one level below it, so moving between two editors of one bar finds that same
        // bar.
        TCustomqbBarControl* bar = barOf(focused);
        if (bar == nullptr && focused != nullptr) {
            const HWND up = ::GetParent(focused);
            bar = barOf(up);
            if (bar == nullptr && up != nullptr) {
                bar = barOf(::GetParent(up));
            }
        }
        DefaultProcessing(m);
        // A focus that stays on the same bar leaves the bar's items alone. Any other target,
        // including none at all, drops the waiting characters and hides them.
        if (bar != parent && self.Alive()) {
            DiscardChars();
            if (parentWatch.Alive()) {
                parent->HideAll();
            }
        }
    } else {
        DefaultProcessing(m);
    }
    if (item != nullptr && itemWatch.Alive()) {
        item->DoExit();
    }
}

void TqbBarWinControl::WMKey(TMessage& m) {
    const TqbLifeToken self(this);
    TCustomqbBarControl* parent = GetParent();
    const TqbLifeToken parentWatch(parent);
    // The item's events run here only for a message that did not come through EditorProc. The flag
    // is used up at once, so it holds for a single message.
    const bool swallowed = !FKeyEventRun && (m.Msg == WM_KEYDOWN ? DoKeyDown(m)
                                             : m.Msg == WM_KEYUP ? DoKeyUp(m)
                                                                 : DoKeyPress(m));
    FKeyEventRun = false;
    if (swallowed || !self.Alive()) {
        return;
    }
    if (m.Msg != WM_KEYDOWN) {
        DefaultProcessing(m);
        return;
    }
    const WORD key = static_cast<WORD>(m.WParam);
    if (key == VK_TAB) {
        // The editor never sees Tab: its character is dropped and the bar window gets the key
        // instead, with the bar's answer as the result.
        DiscardChars();
        if (parentWatch.Alive() && parent->HandleAllocated()) {
            m.Result = SendMessageA(parent->GetHandle(), WM_KEYDOWN, m.WParam, m.LParam);
        }
        return;
    }
    // Both keys end editing without reaching the editor. Escape selects this item on the bar,
    // while Return hides everything. Storing the text on Return is done earlier, in the edit
    // control's WndProc. The calls here may destroy the control or the bar, so both are checked
    // before going on.
    if (key == VK_RETURN || key == VK_ESCAPE) {
        if (parentWatch.Alive()) {
            parent->SetKeySelectedItem(nullptr);
        }
        if (self.Alive()) {
            DiscardChars();
        }
        if (!self.Alive() || !parentWatch.Alive()) {
            return;
        }
        if (key == VK_ESCAPE) {
            parent->SetSelectedItem(this);
        } else {
            parent->HideAll();
        }
        return;
    }
    DefaultProcessing(m);
}

// FSysKeyDowns counts system keys pressed during editing. If Alt was held before editing began,
// its release finds 0 and is ignored. A lone Alt goes 0, 1, 0, and its release passes the test
// below to close the editor. With Alt+F, the press of F itself closes it.
void TqbBarWinControl::WMSysKey(TMessage& m) {
    const TqbLifeToken self(this);
    TCustomqbBarControl* parent = GetParent();
    const TqbLifeToken parentWatch(parent);
    const bool down = m.Msg == WM_SYSKEYDOWN;
    if (down) {
        ++FSysKeyDowns;
    } else if (FSysKeyDowns == 0) {
        // The release of a key pressed before editing began.
        return;
    } else {
        --FSysKeyDowns;
    }
    if (m.WParam == VK_MENU && (down || !FAltAlone)) {
        // Alt going down alone, or released after a combination (which
        // the system reports as a plain release): the editor's own.
        if (!down) {
            FSysKeyDowns = 0;
        }
        DefaultProcessing(m);
        return;
    }
    FSysKeyDowns = 0;
    if (parentWatch.Alive()) {
        parent->HideAll();
    }
    if (!self.Alive()) {
        return;
    }
    // Stops after hiding the bar's items: the default processing of Shift+F10 would ask for a
    // context menu.
    if (m.WParam == VK_F10 && KeyHeld(VK_SHIFT)) {
        return;
    }
    if (m.WParam == VK_MENU) {
        qbBarNoteAltAlone();
    }
    // A result of 1 means that the hook used the key, and the editor must not process it too. The
    // hook may also destroy the control, hence the check after it.
    if (qbBarCallKeyboardHookFromEdit(m.WParam, m.LParam) == 1) {
        return;
    }
    if (self.Alive()) {
        DefaultProcessing(m);
    }
}

// The release goes to the bar in the bar's own coordinates. Default processing is left out, since
// it would open the edit control's own context menu.
void TqbBarWinControl::WMRButtonUp(TMessage& m) {
    TCustomqbBarControl* parent = GetParent();
    if (TqbLifeToken(parent).Alive() && parent->HandleAllocated() && FHandle != nullptr) {
        const POINT p = MapPoint(FHandle, parent->GetHandle(), m.LParam);
        SendMessageA(parent->GetHandle(), WM_RBUTTONUP, m.WParam, MAKELPARAM(p.x, p.y));
    }
}

// Reached when the window is destroyed by something other than DestroyWindowHandle, for instance
// together with its bar window. The focus is given up first, while the editor's text can still be
// read.
void TqbBarWinControl::WMDestroy(TMessage& m) {
    const TqbLifeToken self(this);
    SetFocused(false);
    if (!self.Alive()) {
        return;
    }
    // Must come before the fields are cleared, as it calls through them. The old procedure is then
    // restored, so the messages that still follow go to it directly.
    DefaultProcessing(m);
    if (FHandle != nullptr && FPrevWndProc != nullptr) {
        SetWindowLongPtrA(FHandle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FPrevWndProc));
        RemovePropA(FHandle, kControlProp);
    }
    FPrevWndProc = nullptr;
    FHandle = nullptr;
}

void TqbBarWinControl::OtherMessage(TMessage& m) {
    // A mouse message outside the text field but on the item goes nowhere:
    // the bar does not see it as a press on the editor.
    TCustomqbBarControl* parent = GetParent();
    // The wheel is left out because its message carries screen coordinates, which MapPoint would
    // convert wrongly. The rectangles compared are in the bar's client coordinates.
    if (IsMouseMessage(m.Msg) && TqbLifeToken(parent).Alive() && parent->HandleAllocated() &&
        FHandle != nullptr && m.Msg != WM_MOUSEWHEEL) {
        const POINT p = MapPoint(FHandle, parent->GetHandle(), m.LParam);
        const RECT field = FTextFieldRect;
        const RECT itemRect = parent->GetItemRect(this);
        if (!field.Contains(p) && itemRect.Contains(p)) {
            // Only default processing is skipped. The combo control calls this first and then
            // tests the point against its button itself, so a press on the button still works.
            return;
        }
    }
    DefaultProcessing(m);
}

// ---------------------------------------------------------------------------
// The edit control

TqbBarEditControl::TqbBarEditControl(TqbBarItemLink* itemLink) : TqbBarWinControl(itemLink) {
    // A moving toolbar's controls get their editors when the move ends.
    auto* toolbar = dynamic_cast<TqbBarControl*>(GetParent());
    if (toolbar == nullptr || !toolbar->GetMoving()) {
        // During this constructor the call reaches this class's version, also when a combo control
        // is being built.
        CreateWindowHandle();
    }
}

TqbBarEdit* TqbBarEditControl::GetEdit() const {
    return dynamic_cast<TqbBarEdit*>(GetItem());
}

bool TqbBarEditControl::GetShowCaption() {
    if (ParentIsMenu()) {
        return true;
    }
    TqbBarEdit* edit = GetEdit();
    return edit != nullptr && edit->GetShowCaption();
}

// Must agree with what DrawCaption takes from the rectangle: 11 pixels beyond the text in flat
// style, otherwise 2 beyond it and a gap of 4. A text of 30 pixels gives 41 or 36.
int TqbBarEditControl::GetCaptionWidth() {
    TCustomqbBarControl* parent = GetParent();
    if (!GetShowCaption() || parent == nullptr) {
        return 0;
    }
    return CaptionTextWidth() + (GetFlat() ? 11 : 6);
}

int TqbBarEditControl::GetMaxLength() const {
    TqbBarEdit* edit = GetEdit();
    return edit != nullptr ? edit->GetMaxLength() : 0;
}

bool TqbBarEditControl::GetReadOnly() const {
    TqbBarEdit* edit = GetEdit();
    return edit != nullptr && edit->GetReadOnly();
}

int TqbBarEditControl::GetHeight() {
    TCustomqbBarControl* parent = GetParent();
    if (parent == nullptr) {
        return 0;
    }
    int height = parent->GetEditHeight();
    if (GetShowCaption()) {
        height = std::max(height, parent->GetTextHeight());
    }
    return height;
}

int TqbBarEditControl::GetMinWidth() {
    return GetCaptionWidth() + 20;
}

// The link's width covers the field only, so the caption comes on top of it.
int TqbBarEditControl::GetWidth() {
    TqbBarItemLink* link = GetItemLink();
    return GetCaptionWidth() + (link != nullptr ? link->GetWidth() : 0);
}

void TqbBarEditControl::WidthChanged() {
    if (TCustomqbBarControl* parent = GetParent()) {
        parent->RepaintBar();
    }
}

// Makes the window, fills it, and only then lets the inherited method subclass it, so the setup
// messages do not pass through EditorProc. It does nothing if an editor exists or the bar has no
// window yet.
void TqbBarEditControl::CreateWindowHandle() {
    TCustomqbBarControl* parent = GetParent();
    if (GetHandle() != nullptr || parent == nullptr || !parent->HandleAllocated()) {
        return;
    }
    // Without WS_VISIBLE the editor stays hidden until SetFocused shows it, and the size of 100 by
    // 100 is replaced there. Flat style needs ES_MULTILINE for the text rectangle set with
    // EM_SETRECT.
    DWORD style = WS_CHILD | ES_AUTOHSCROLL;
    if (GetFlat()) {
        style |= ES_MULTILINE;
    }
    SetEditorHandle(CreateWindowExA(0, "EDIT", "", style, 0, 0, 100, 100, parent->GetHandle(),
                                    nullptr, HInstance, nullptr));
    if (GetHandle() == nullptr) {
        return;
    }
    TqbBarWindowItem* item = GetWindowItem();
    SetText(item != nullptr ? item->GetText() : AnsiString());
    // The limit applies to typing, not to text set by the program, so a longer item text stays
    // whole. A limit of 0 means the largest the edit control allows.
    SendMessageA(GetHandle(), EM_LIMITTEXT, static_cast<WPARAM>(GetMaxLength()), 0);
    TqbBarWinControl::CreateWindowHandle();
}

void TqbBarEditControl::SetText(const AnsiString& S) {
    TqbBarWinControl::SetText(S);
    if (GetHandle() != nullptr) {
        SendMessageA(GetHandle(), EM_SETSEL, 0, static_cast<LPARAM>(-1));
    }
}

void TqbBarEditControl::ControlClick(bool byMouse) {
    const TqbLifeToken self(this);
    TqbBarWinControl::ControlClick(byMouse);
    if (self.Alive() && GetFocused() && GetHandle() != nullptr) {
        // Selected once more at the end, because the inherited click goes on after the editor was
        // filled and its handlers may have changed the selection.
        SendMessageA(GetHandle(), EM_SETSEL, 0, static_cast<LPARAM>(-1));
    }
}

bool TqbBarEditControl::DrawSelected() {
    return GetIsSelected() && GetParent() != nullptr && !GetParent()->GetIsCustomizing();
}

// The read-only state is refreshed each time editing begins, before the inherited method shows the
// editor. A hidden editor is read-only too: it receives keys but takes no typing.
void TqbBarEditControl::SetFocused(bool Value) {
    if (Value && !GetFocused() && GetHandle() != nullptr) {
        TqbBarWindowItem* item = GetWindowItem();
        const bool readOnly = GetReadOnly() || (item != nullptr && item->GetHideEditor());
        SendMessageA(GetHandle(), EM_SETREADONLY, readOnly ? TRUE : FALSE, 0);
    }
    TqbBarWinControl::SetFocused(Value);
}

void TqbBarEditControl::WndProc(TMessage& m) {
    const TqbLifeToken self(this);
    // Return and Tab store the text before the inherited code moves on or hides the bar's items.
    // Storing can run handlers that destroy or hide the editor, and then the key goes no further.
    if (m.Msg == WM_KEYDOWN && (m.WParam == VK_RETURN || m.WParam == VK_TAB)) {
        TqbBarItemLink* link = GetItemLink();
        if (m.WParam == VK_RETURN && link != nullptr) {
            link->GetRealItemLink()->BringToTopInRecentList(true);
        }
        if (!self.Alive()) {
            return;
        }
        if (TqbBarWindowItem* item = GetWindowItem()) {
            item->SetText(GetText());
        }
        if (!self.Alive() || GetHandle() == nullptr || !IsWindowVisible(GetHandle())) {
            return;
        }
    } else if (m.Msg == WM_COMMAND && HIWORD(m.WParam) == EN_CHANGE) {
        // An edit control notifies its parent, so this serves notifications handed on to the
        // control. Text set by the program raises FSettingText and is not reported as a change.
        if (!FSettingText) {
            if (TqbBarWindowItem* item = GetWindowItem()) {
                item->CurChange();
            }
        }
        return;
    }
    TqbBarWinControl::WndProc(m);
}

// Draws the caption and leaves in r what remains for the field. With r starting at 10 and a text
// of 30, flat style fills 10 to 51 and the field starts at 51. Otherwise the caption ends at 42,
// the field starts at 46, and the gap is filled last.
void TqbBarEditControl::DrawCaption(HDC dc, TRect& r, bool selected, TqbBarPaintType) {
    TCustomqbBarControl* parent = GetParent();
    const bool flat = GetFlat();
    const bool inMenu = ParentIsMenu();
    const AnsiString caption = GetCaption();
    const int textWidth = parent->GetCanvas()->TextWidth(GetTextOf(caption));
    TRect c(r.Left, r.Top, r.Left + textWidth + (flat ? 11 : 2), r.Bottom);
    r.Left = flat ? c.Right : c.Right + 4;
    if (flat && selected && inMenu) {
        c.Right += 1;
        RECT frame = c;
        FrameFlatSelRect(dc, frame);
        c = Shrunk(c, 1);
    }
    FillWith(dc, c, selected && inMenu ? parent->GetToolbarSelBrush() : BackgroundBrush());
    if (flat) {
        // Keeps 5 pixels between the right-aligned text and the field.
        c.Right -= 5;
    }
    HGDIOBJ oldFont = SelectObject(dc, parent->GetCanvas()->GetFont()->GetHandle());
    DrawItemText(dc, caption, c, DT_RIGHT, GetEnabled(), selected && inMenu, false, false, flat);
    SelectObject(dc, oldFont);
    if (!flat) {
        FillWith(dc, TRect(r.Left - 4, r.Top, r.Left, r.Bottom), BackgroundBrush());
    }
}

// Draws the frame and takes it off r: one pixel in flat style, two otherwise, so (46, 0, 126, 20)
// becomes (48, 2, 124, 18). Frames in the background colour still have to be drawn, since they
// wipe out an earlier selection frame.
void TqbBarEditControl::DrawBorder(HDC dc, TRect& r, bool selected, TqbBarPaintType) {
    const bool flat = GetFlat();
    const bool enabled = GetEnabled();
    if (selected) {
        RECT rect = r;
        if (flat) {
            FrameFlatSelRect(dc, rect);
        } else {
            DrawEdge(dc, &rect, BDR_SUNKENOUTER, BF_RECT);
        }
    } else if (flat && (!enabled || ParentIsMenu())) {
        FrameWith(dc, r, GetSysColorBrush(COLOR_BTNSHADOW));
    } else {
        FrameWith(dc, r, BackgroundBrush());
    }
    r = Shrunk(r, 1);
    if (!flat) {
        FrameWith(dc, r, enabled ? BackgroundBrush() : GetSysColorBrush(COLOR_BTNHIGHLIGHT));
        r = Shrunk(r, 1);
    }
}

// Paints the text where no editor window shows it. The canvas belongs to the bar and is shared
// with its other drawing, so the clip region, font and brush are all put back.
void TqbBarEditControl::DrawTextField(HDC dc, const TRect& r) {
    TCustomqbBarControl* parent = GetParent();
    const bool enabled = GetEnabled();
    if (!enabled && !GetFlat()) {
        FillWith(dc, r, BackgroundBrush());
        return;
    }
    TCanvas* canvas = parent->GetCanvas();
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, r.Left, r.Top, r.Right, r.Bottom);
    const TColor oldFontColor = canvas->GetFont()->GetColor();
    const TColor oldBrushColor = canvas->GetBrush()->GetColor();
    HFONT oldHandle = nullptr;
    canvas->GetFont()->SetColor(enabled ? clWindowText : clGrayText);
    if (enabled) {
        canvas->GetBrush()->SetColor(clWindow);
    } else {
        LOGBRUSH lb{};
        // The canvas wants a colour and not a brush, so the colour is read out of the background
        // brush.
        GetObjectA(BackgroundBrush(), sizeof(lb), &lb);
        canvas->GetBrush()->SetColor(static_cast<TColor>(lb.lbColor));
    }
    // The edit font for the text, the canvas's own back afterwards.
    HFONT editFont = parent->GetEditFontHandle();
    // Read before the font handle changes and set again afterwards, so the new font draws in the
    // chosen colour whatever the handle change does to it.
    const TColor textColor = canvas->GetFont()->GetColor();
    if (editFont != nullptr) {
        oldHandle = CloneFont(canvas->GetFont()->GetHandle());
        canvas->GetFont()->SetHandle(CloneFont(editFont));
        canvas->GetFont()->SetColor(textColor);
    }
    if (auto* edit = GetEdit()) {
        edit->DrawInterior(canvas, r, GetItemLink());
    }
    if (oldHandle != nullptr) {
        canvas->GetFont()->SetHandle(oldHandle);
    }
    canvas->GetFont()->SetColor(oldFontColor);
    canvas->GetBrush()->SetColor(oldBrushColor);
    RestoreDC(dc, saved);
}

// Caption, border and field are drawn in this order because each step cuts its part off r. What is
// left becomes FTextFieldRect, which places the editor and serves the mouse tests, so the editor's
// position follows the last painting. A disabled control keeps its former rectangle.
void TqbBarEditControl::Paint(const TRect& rect, TqbBarPaintType paintType) {
    TCustomqbBarControl* parent = GetParent();
    if (parent == nullptr || rect.Right <= rect.Left || rect.Bottom <= rect.Top) {
        return;
    }
    HDC dc = parent->GetCanvas()->GetHandle();
    TRect r = rect;
    const bool selected = DrawSelected();
    if (GetShowCaption()) {
        DrawCaption(dc, r, selected, paintType);
    }
    DrawBorder(dc, r, selected, paintType);
    if (GetEnabled()) {
        FTextFieldRect = r;
    }
    // While editing, the editor window covers the field and draws the text itself.
    if (!GetFocused() || !GetEnabled()) {
        DrawTextField(dc, r);
    }
}

// ---------------------------------------------------------------------------
// The combo control

TCustomqbBarCombo* TCustomqbBarComboControl::GetCombo() const {
    return dynamic_cast<TCustomqbBarCombo*>(GetItem());
}

TCustomqbBarComboControl::~TCustomqbBarComboControl() {
    if (FDroppedDown) {
        // Cleared before CloseUp, so whatever that calls finds the list already marked as closed.
        FDroppedDown = false;
        if (TCustomqbBarCombo* combo = GetCombo()) {
            combo->CloseUp();
        }
    }
}

HWND TCustomqbBarComboControl::GetDropDownWindow() {
    TCustomqbBarCombo* combo = GetCombo();
    return combo != nullptr ? combo->GetDropDownWindow() : nullptr;
}

// The list closes before the inherited method gives up the focus. Closing it can destroy the
// control, hence the check.
void TCustomqbBarComboControl::ControlInactivate(bool immediately) {
    const TqbLifeToken self(this);
    SetDroppedDown(false);
    if (self.Alive()) {
        TqbBarWinControl::ControlInactivate(immediately);
    }
}

void TCustomqbBarComboControl::SetDroppedDown(bool Value) {
    TCustomqbBarCombo* combo = GetCombo();
    if (Value == FDroppedDown || combo == nullptr || combo->GetReadOnly()) {
        return;
    }
    const TqbLifeToken self(this);
    // Set before the list opens or closes, so a nested call with the same value returns at once
    // and the repaint already shows the button in its new state.
    FDroppedDown = Value;
    Repaint();
    if (!Value) {
        combo->CloseUp();
        return;
    }
    TCustomqbBarControl* parent = GetParent();
    if (parent == nullptr || !parent->HandleAllocated()) {
        return;
    }
    // Beside the item where it opens sideways, below its text field else.
    const TRect r = parent->GetItemRect(this);
    // For an item from (10, 0) to (150, 22) with a caption of 36, the list opens at (46, 22). On a
    // menu or a vertical bar it opens at (150, 0). The point is then converted to screen
    // coordinates.
    POINT anchor{r.Left + GetCaptionWidth(), r.Bottom};
    if (parent->IsMenuWindow() || parent->IsVerticalWindow()) {
        anchor = POINT{r.Right, r.Top};
    }
    ClientToScreen(parent->GetHandle(), &anchor);
    combo->DropDown(anchor.x, anchor.y);
    (void)self;
}

void TCustomqbBarComboControl::Paint(const TRect& rect, TqbBarPaintType paintType) {
    TCustomqbBarControl* parent = GetParent();
    if (parent == nullptr || rect.Right <= rect.Left || rect.Bottom <= rect.Top) {
        return;
    }
    HDC dc = parent->GetCanvas()->GetHandle();
    TRect r = rect;
    const bool selected = DrawSelected();
    const bool enabled = GetEnabled();
    const bool flat = GetFlat();
    if (GetShowCaption()) {
        DrawCaption(dc, r, selected, paintType);
    }
    DrawBorder(dc, r, selected, paintType);
    const int measure = parent->GetEditTextSize();
    TRect field = r;
    // Room for the button and a separator of one pixel. With r from 48 to 124 and a measure of 12,
    // the field ends at 111, the separator takes 111 to 112 and the button 112 to 124.
    field.Right -= measure + 1;
    TCustomqbBarCombo* combo = GetCombo();
    const bool hidesEditor = combo != nullptr && combo->GetHideEditor();
    if (enabled) {
        FTextFieldRect = field;
    }
    // A hidden editor has no width even while it has the focus, so the text must be painted here
    // then too.
    if (!enabled || !GetFocused() || hidesEditor) {
        DrawTextField(dc, field);
    }
    TRect b(r.Right - measure, r.Top, r.Right, r.Bottom);
    FButtonRect = b;
    HBRUSH brush = nullptr;
    int arrowColor = COLOR_BTNTEXT;
    GetArrowParams(paintType, selected, FDroppedDown, brush, arrowColor);
    if (selected && flat) {
        // One pixel larger on each side, so the frame falls on the separator and the border
        // instead of on the button's face.
        RECT frame{b.Left - 1, b.Top - 1, b.Right + 1, b.Bottom + 1};
        FrameFlatSelRect(dc, frame);
        FillWith(dc, b, brush);
    } else {
        HBRUSH separator = BackgroundBrush();
        if (selected && enabled) {
            RECT edge = b;
            DrawEdge(dc, &edge, FDroppedDown ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
        } else if (!selected) {
            separator = enabled ? GetSysColorBrush(COLOR_BTNHIGHLIGHT) : BackgroundBrush();
            FrameWith(dc, b, separator);
        }
        FillWith(dc, TRect(b.Left - 1, b.Top, b.Left, b.Bottom), separator);
        b = Shrunk(b, 1);
        FillWith(dc, b, brush);
        // The arrow moves by one pixel right and down, so that the button looks pressed.
        if (FDroppedDown) {
            b.Left += 1;
            b.Right += 1;
            b.Top += 1;
            b.Bottom += 1;
        }
    }
    // The arrow's width is made odd so that its tip has a middle pixel. A button from (113, 3) to
    // (123, 17) gives s = 5, x = 115 and y = 9: the top runs from 115 to 119 and the tip is at
    // (117, 11).
    int s = (b.Right - b.Left) / 2;
    if (s % 2 == 0) {
        s += 1;
    }
    const int x = (b.Left + b.Right - s) / 2;
    const int y = (b.Top + b.Bottom - s / 2) / 2;
    const POINT corners[3] = {{x, y}, {x + s - 1, y}, {x + s / 2, y + s / 2}};
    qbBarDrawButtonTriangle(dc, corners, enabled, flat, arrowColor);
}

// Takes the keys of the drop-down list first, then lets the edit control process the message, and
// tests for a press on the button last.
void TCustomqbBarComboControl::WndProc(TMessage& m) {
    const TqbLifeToken self(this);
    TCustomqbBarCombo* combo = GetCombo();
    if (m.Msg == WM_KEYDOWN || m.Msg == WM_KEYUP) {
        const WORD key = static_cast<WORD>(m.WParam);
        if (m.Msg == WM_KEYDOWN) {
            FKeyForwarded = false;
        }
        // The press toggles the list; the release is swallowed as well, so the editor sees
        // neither.
        if (key == kVkF4) {
            if (m.Msg == WM_KEYDOWN) {
                SetDroppedDown(!FDroppedDown);
            }
            return;
        }
        if (FDroppedDown && combo != nullptr) {
            HWND window = GetDropDownWindow();
            if (window != nullptr &&
                combo->CheckKeyForDropDownWindow(key, KeyDataToShiftState(m.LParam))) {
                // Remembered for a press only, so that the WM_CHAR following it goes to the same
                // window and not into the editor.
                FKeyForwarded = m.Msg == WM_KEYDOWN;
                m.Result = SendMessageA(window, m.Msg, m.WParam, m.LParam);
                return;
            }
            if (!self.Alive()) {
                return;
            }
        }
    } else if (m.Msg == WM_CHAR && FKeyForwarded) {
        // The character of a key the window took types there too.
        FKeyForwarded = false;
        if (HWND window = FDroppedDown ? GetDropDownWindow() : nullptr) {
            m.Result = SendMessageA(window, m.Msg, m.WParam, m.LParam);
            return;
        }
    } else if (m.Msg == WM_SYSKEYDOWN || m.Msg == WM_SYSKEYUP) {
        // Alt with an arrow toggles the list. It must be caught before WMSysKey, which would hide
        // the bar's items for such a combination.
        if (m.WParam == VK_UP || m.WParam == VK_DOWN) {
            if (m.Msg == WM_SYSKEYDOWN) {
                SetDroppedDown(!FDroppedDown);
            }
            m.WParam = 0;
            return;
        }
    }
    // Kept because the call below may change the message, destroy the control or replace its
    // editor; the button test runs only if the same editor is still visible.
    const HWND editor = GetHandle();
    const UINT msg = m.Msg;
    const LPARAM lParam = m.LParam;
    TqbBarEditControl::WndProc(m);
    if (!self.Alive() || GetHandle() == nullptr || editor != GetHandle() ||
        !IsWindowVisible(editor)) {
        return;
    }
    // A press on the button of a closed list opens it at once, and the release then does nothing.
    // With the list open, the press is only remembered and the release closes it. Without this
    // memory, one click would open and close the list.
    const bool press = msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK;
    if (press) {
        FDroppedDownAtPress = FDroppedDown;
    }
    if ((press && !FDroppedDownAtPress) || (msg == WM_LBUTTONUP && FDroppedDownAtPress)) {
        // With a hidden editor, the whole field acts as the button.
        TRect button = FButtonRect;
        if (combo != nullptr && combo->GetHideEditor()) {
            button.Left = FTextFieldRect.Left;
        }
        // The button in the editor's coordinates: the editor lies on the
        // text field.
        const RECT where{button.Left - FTextFieldRect.Left, button.Top - FTextFieldRect.Top,
                         button.Right - FTextFieldRect.Left, button.Bottom - FTextFieldRect.Top};
        const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (where.Contains(p)) {
            SetDroppedDown(!FDroppedDown);
        }
    }
}

// ---------------------------------------------------------------------------
// The string combo control

TqbBarCustomCombo* TqbBarComboControl::GetStringCombo() const {
    return dynamic_cast<TqbBarCustomCombo*>(GetItem());
}

int TqbBarComboControl::GetItemIndex() const {
    TqbBarCustomCombo* combo = GetStringCombo();
    return combo != nullptr ? combo->GetItemIndex() : -1;
}

TStrings* TqbBarComboControl::GetItems() const {
    TqbBarCustomCombo* combo = GetStringCombo();
    return combo != nullptr ? combo->GetItems() : nullptr;
}

bool TqbBarComboControl::GetSorted() const {
    TqbBarCustomCombo* combo = GetStringCombo();
    return combo != nullptr && combo->GetSorted();
}

// Moves the choice shown in the editor without changing the combo's own index; that happens on
// Return or Tab in WndProc. An index outside the list, such as -1, shows the combo's text instead.
void TqbBarComboControl::SetLocalItemIndex(int Value) {
    FLocalItemIndex = Value;
    TqbBarCustomCombo* combo = GetStringCombo();
    if (combo == nullptr) {
        return;
    }
    TStrings* items = combo->GetItems();
    if (Value >= 0 && Value < items->Count()) {
        SetText(items->Get(Value));
    } else {
        SetText(combo->GetText());
    }
    if (combo->GetHideEditor()) {
        Repaint();
    }
}

// Each editing starts from the combo's own index, so a choice browsed earlier but not confirmed is
// forgotten. The flag is put back before the inherited call, on a failure too.
void TqbBarComboControl::SetFocused(bool Value) {
    const bool wasSetting = FSettingText;
    FSettingText = true;
    try {
        if (Value && !GetFocused()) {
            SetLocalItemIndex(GetItemIndex());
        }
    } catch (...) {
        FSettingText = wasSetting;
        throw;
    }
    FSettingText = wasSetting;
    TqbBarEditControl::SetFocused(Value);
}

void TqbBarComboControl::WndProc(TMessage& m) {
    TqbBarCustomCombo* combo = GetStringCombo();
    if (m.Msg == WM_KEYDOWN && combo != nullptr) {
        const WORD key = static_cast<WORD>(m.WParam);
        TStrings* items = combo->GetItems();
        // The chosen index is stored only if the editor still shows that string. With "Green"
        // chosen but "Greenish" typed, the test fails and the inherited code stores the plain
        // text.
        if ((key == VK_RETURN || key == VK_TAB) && FLocalItemIndex != -1 &&
            FLocalItemIndex < items->Count() && GetText() == items->Get(FLocalItemIndex)) {
            const TqbLifeToken self(this);
            combo->SetItemIndex(FLocalItemIndex);
            // Storing the index may run handlers that hide or destroy the editor. If it is still
            // there, the key goes on, to store the text and end the editing.
            if (self.Alive() && GetHandle() != nullptr && IsWindowVisible(GetHandle())) {
                TCustomqbBarComboControl::WndProc(m);
            }
            return;
        }
        const TShiftState shift = KeyboardStateToShiftState();
        const bool noShift =
            !shift.Contains(ssShift) && !shift.Contains(ssCtrl) && !shift.Contains(ssAlt);
        // Plain arrows step through the strings and stop at both ends. They are swallowed even
        // there, so the caret does not move. With a modifier held or the list open, they go on to
        // the inherited code.
        if ((key == VK_UP || key == VK_DOWN) && noShift && !GetDroppedDown()) {
            if (key == VK_UP && FLocalItemIndex > 0) {
                SetLocalItemIndex(FLocalItemIndex - 1);
            } else if (key == VK_DOWN && FLocalItemIndex < items->Count() - 1) {
                SetLocalItemIndex(FLocalItemIndex + 1);
            }
            return;
        }
    }
    TCustomqbBarComboControl::WndProc(m);
}
