// The library's input hooks. Bar windows never take the activation or the
// focus from the forms, so the keys and clicks that belong to them arrive at
// other windows: three thread hooks, present from the first bar manager to
// the last, route keys to the active bar window, open the main menu with Alt
// or F10, run shortcuts and Alt accelerators, close the active chain on a
// click outside it, and see the messages of the managers' forms.

#include "bars/QbbarBars.h"
#include "bars/QbbarItemControls.h"
#include "bars/QbbarItems.h"
#include "bars/QbbarManager.h"
#include "bars/QbbarRegistry.h"
#include "bars/QbbarTypes.h"
#include "bars/Qbbar_p.h"
#include "bars/editors/Qbbarcustform.h"

#include "platform/gui/Menus.h"

#include <algorithm>
#include <set>

namespace {

HHOOK keyboardHook = nullptr;
HHOOK mouseHook = nullptr;
HHOOK callWndProcHook = nullptr;
HHOOK callWndProcRetHook = nullptr;

// After a key press routed to a bar window its release is swallowed.
bool keyUpSwallow = false;
WPARAM keyUpKey = 0;
// Alt went down and no other key since.
bool altAlone = false;
// The mouse hook's step that closes the chain runs once at a time.
bool mouseHookEntered = false;

bool IsRelease(LPARAM keyData) {
    return (static_cast<uint64_t>(keyData) & 0x80000000u) != 0;
}

bool KeyDown(int vk) {
    return GetAsyncKeyState(vk) < 0;
}

TCustomForm* FormOfWindow(HWND window) {
    return dynamic_cast<TCustomForm*>(TWinControl::FindControl(window));
}

// The bar window of a bar (its toolbar window), null while it has none.
TCustomqbBarControl* WindowOfBar(TqbBar* bar) {
    if (bar == nullptr || bar->GetItemLinks() == nullptr) {
        return nullptr;
    }
    TCustomqbBarControl* window = bar->GetItemLinks()->GetBarControl();
    return window != nullptr && IsBarControlAlive(window) && window->HandleAllocated() ? window
                                                                                       : nullptr;
}

TCustomqbBarControl* MainMenuWindow(TqbBarManager* manager) {
    return WindowOfBar(manager->GetMainMenuBar());
}

// The visible bars other than the main menu, in collection order.
std::vector<TqbBar*> OtherVisibleBars(TqbBarManager* manager) {
    std::vector<TqbBar*> bars;
    TqbBars* all = manager->GetBars();
    if (all == nullptr) {
        return bars;
    }
    for (int i = 0; i < all->GetCount(); ++i) {
        auto* bar = static_cast<TqbBar*>(static_cast<TCollection*>(all)->GetItem(i));
        if (bar != manager->GetMainMenuBar() && bar->GetVisible()) {
            bars.push_back(bar);
        }
    }
    return bars;
}

// The manager whose bars the keyboard serves: the active window's form's
// (an MDI frame's active child's); an MDI child without one or without a
// main menu, and with AllowCallFromAnotherForm any other form while the
// main form is enabled, use the main form's.
TqbBarManager* ManagerInCharge() {
    TCustomForm* form = FormOfWindow(GetActiveWindow());
    if (form == nullptr) {
        return nullptr;
    }
    if (form->GetFormStyle() == fsMDIForm) {
        if (TCustomForm* child = form->GetActiveMDIChild(); child != nullptr) {
            form = child;
        }
    }
    TqbBarManager* manager = GetBarManagerByForm(form);
    if (manager != nullptr && manager->GetIsDesigning()) {
        return nullptr;
    }
    TCustomForm* mainForm = Application != nullptr ? Application->GetMainForm() : nullptr;
    TqbBarManager* mainManager = GetBarManagerByForm(mainForm);
    if (form->GetFormStyle() == fsMDIChild) {
        if (manager == nullptr || manager->GetMainMenuBar() == nullptr) {
            return mainManager;
        }
    } else if (form->GetFormStyle() != fsMDIForm && manager == nullptr) {
        if (mainManager != nullptr && mainManager->GetAllowCallFromAnotherForm() &&
            mainForm->HandleAllocated() && IsWindowEnabled(mainForm->GetHandle())) {
            return mainManager;
        }
    }
    return manager;
}

// Whether one of the manager's bar windows is in keyboard mode.
bool BarWindowHasFocus(TqbBarManager* manager) {
    return qbFocusedBarControl(manager) != nullptr;
}

TShortCut ShortCutOfKey(WORD key) {
    TShortCut value = key;
    if (KeyDown(VK_SHIFT)) {
        value |= scShift;
    }
    if (KeyDown(VK_CONTROL)) {
        value |= scCtrl;
    }
    if (KeyDown(VK_MENU)) {
        value |= scAlt;
    }
    return value;
}

// A key press for the manager: its shortcuts, then while Alt is held its
// accelerators. True when the key was used.
bool HandleShortCut(TqbBarManager* manager, WORD key) {
    const TShortCut shortCut = ShortCutOfKey(key);
    if (TqbBar* mainMenu = manager->GetMainMenuBar();
        mainMenu != nullptr && mainMenu->IsShortCut(shortCut)) {
        return true;
    }
    for (TqbBar* bar : OtherVisibleBars(manager)) {
        if (bar->IsShortCut(shortCut)) {
            return true;
        }
    }
    if (!KeyDown(VK_MENU)) {
        return false;
    }
    TShiftState shift = KeyboardStateToShiftState();
    shift >> ssAlt;
    std::vector<TqbBarItemLinks*> searched;
    if (TCustomqbBarControl* mainWindow = MainMenuWindow(manager)) {
        searched.push_back(mainWindow->GetItemLinks());
    }
    for (TqbBar* bar : OtherVisibleBars(manager)) {
        if (WindowOfBar(bar) != nullptr) {
            searched.push_back(WindowOfBar(bar)->GetItemLinks());
        }
    }
    for (TqbBarItemLinks* links : searched) {
        TqbBarItemLink* found =
            links != nullptr ? links->FindItemWithAccel(key, shift, nullptr) : nullptr;
        if (found == nullptr) {
            continue;
        }
        TqbBarItemControl* control = found->GetControl();
        if (control == nullptr || !found->GetItem()->GetEnabled()) {
            return false;
        }
        TqbBarItemLink* again = links->FindItemWithAccel(key, shift, found);
        const bool unique = again == nullptr || again == found;
        TCustomqbBarControl* window = links->GetBarControl();
        if (!control->IsDestroyOnClick() || !unique) {
            if (window != nullptr) {
                window->BarGetFocus(control);
            }
        } else {
            control->Click(false);
        }
        return true;
    }
    return false;
}

// Hands a context request for the control owning `window` to its form's
// manager's popup-menu links; true when one handled it. `point` is on the
// screen, (-1, -1) for a key.
bool ContextPopup(HWND window, TPoint point) {
    HWND owner = FindControlOfWindow(window);
    TWinControl* control = owner != nullptr ? TWinControl::FindControl(owner) : nullptr;
    TCustomForm* form = control != nullptr ? GetParentForm(control) : nullptr;
    TqbBarManager* manager = form != nullptr ? GetBarManagerByForm(form) : nullptr;
    if (manager == nullptr || manager->GetPopupMenuLinks() == nullptr) {
        return false;
    }
    return manager->GetPopupMenuLinks()->DoAction(control, window, point);
}

// Routes a key to the active bar window; true when it took it.
bool RouteToActiveWindow(WPARAM key, LPARAM keyData) {
    TCustomqbBarControl* active = ActiveBarControl();
    if (active == nullptr || !active->HandleAllocated()) {
        return false;
    }
    // Typing into an edit item of the active window goes to its editor.
    if (!active->GetIsCustomizing() && qbBarFocusedEditor() != nullptr) {
        return false;
    }
    if (active->GetIsCustomizing()) {
        if (key == VK_ESCAPE && GetCapture() == active->GetHandle()) {
            ReleaseCapture();
            return true;
        }
        return false;
    }
    // A pending context menu of the focus window would open behind the menu.
    MSG pending{};
    while (GetFocus() != nullptr &&
           PeekMessageA(&pending, GetFocus(), WM_CONTEXTMENU, WM_CONTEXTMENU, PM_REMOVE)) {
    }
    const bool press = !IsRelease(keyData);
    if (press) {
        keyUpSwallow = true;
        keyUpKey = key;
    }
    SendMessageA(active->GetHandle(), press ? WM_KEYDOWN : WM_KEYUP, key, keyData);
    keyUpSwallow = keyUpSwallow && ActiveBarControl() == nullptr && KeyDown(static_cast<int>(key));
    return true;
}

LRESULT KeyboardAnswer(WPARAM key, LPARAM keyData) {
    if (qbBarMDIButtonPressed()) {
        return 1;
    }
    const bool release = IsRelease(keyData);
    if (release && keyUpSwallow && key == keyUpKey) {
        keyUpSwallow = false;
        return 1;
    }
    if (ActiveBarControl() != nullptr && !qbBarMenuDetaching(ActiveBarControl()->GetBarManager()) &&
        RouteToActiveWindow(key, keyData)) {
        return 1;
    }
    if (GetCapture() != nullptr) {
        return 0;
    }
    // The context popup keys open the popup menu bound to the focused
    // control: Apps on release, Shift+F10 on press.
    if ((key == VK_APPS && release) || (key == VK_F10 && !release && KeyDown(VK_SHIFT) &&
                                        !KeyDown(VK_CONTROL) && !KeyDown(VK_MENU))) {
        if (ContextPopup(GetFocus(), TPoint(-1, -1))) {
            return 1;
        }
    }
    TqbBarManager* manager = ManagerInCharge();
    if (manager == nullptr || manager->GetIsCustomizing() || BarWindowHasFocus(manager)) {
        return 0;
    }
    if (!release) {
        if (key == VK_MENU) {
            altAlone = true;
            return 0;
        }
        altAlone = false;
        return HandleShortCut(manager, static_cast<WORD>(key)) ? 1 : 0;
    }
    TCustomqbBarControl* mainWindow = MainMenuWindow(manager);
    if (mainWindow == nullptr) {
        return 0;
    }
    bool activate = false;
    if (key == VK_MENU && altAlone) {
        activate = true;
        for (int vk = 1; vk < 256 && activate; ++vk) {
            activate = !KeyDown(vk);
        }
    } else if (key == VK_F10 && manager->GetUseF10ForMenu()) {
        activate = !KeyDown(VK_SHIFT) && !KeyDown(VK_CONTROL) && !KeyDown(VK_MENU);
    }
    altAlone = false;
    if (!activate) {
        return 0;
    }
    mainWindow->BarGetFocus(nullptr);
    return 1;
}

LRESULT BarKeyboardHook(int code, WPARAM key, LPARAM keyData) {
    LRESULT answer = 0;
    if (code >= 0) {
        answer = KeyboardAnswer(key, keyData);
    }
    if (qbBarKeyboardHookCalledByEdit()) {
        return answer;
    }
    const LRESULT next = CallNextHookEx(keyboardHook, code, key, keyData);
    return answer != 0 ? answer : next;
}

bool IsButtonRelease(UINT msg) {
    return msg == WM_LBUTTONUP || msg == WM_NCLBUTTONUP || msg == WM_RBUTTONUP ||
           msg == WM_NCRBUTTONUP || msg == WM_MBUTTONUP || msg == WM_NCMBUTTONUP;
}

bool IsButtonPress(UINT msg) {
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_NCMBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
    case WM_NCRBUTTONDBLCLK:
    case WM_NCMBUTTONDBLCLK:
        return true;
    default:
        return false;
    }
}

bool IsChainWindow(HWND window) {
    for (TCustomqbBarControl* bar = ActiveBarControl(); bar != nullptr; bar = bar->GetParentBar()) {
        if (bar->HandleAllocated() && bar->GetHandle() == window) {
            return true;
        }
        if (!IsBarControlAlive(bar->GetParentBar())) {
            break;
        }
    }
    return false;
}

// The press is over an item control of the active chain.
bool OverItemControl(const MOUSEHOOKSTRUCT& hs) {
    if (auto* target = dynamic_cast<TCustomqbBarControl*>(TWinControl::FindControl(hs.hwnd));
        target != nullptr && target->GetSelectedItem() != nullptr) {
        return true;
    }
    TCustomqbBarControl* active = ActiveBarControl();
    if (GetCapture() != nullptr && active != nullptr && active->HandleAllocated()) {
        return (WindowAtScreenPoint(hs.pt) == active->GetHandle() &&
                active->GetSelectedItem() != nullptr) ||
               qbBarComboDroppedDown();
    }
    return false;
}

bool InsideChain(const MOUSEHOOKSTRUCT& hs) {
    HWND top = GetTopWindow(nullptr);
    if (top != nullptr && top == hs.hwnd) {
        return true;
    }
    TCustomqbBarControl* active = ActiveBarControl();
    if (top != nullptr && !IsWindowVisible(top) && active != nullptr && active->HandleAllocated()) {
        RECT topRect{};
        RECT activeRect{};
        ::GetWindowRect(top, &topRect);
        ::GetWindowRect(active->GetHandle(), &activeRect);
        if (topRect.Left >= activeRect.Left && topRect.Top >= activeRect.Top &&
            topRect.Right <= activeRect.Right && topRect.Bottom <= activeRect.Bottom) {
            return true;
        }
    }
    return IsChainWindow(hs.hwnd) || IsChainWindow(GetParent(hs.hwnd));
}

LRESULT MouseAnswer(UINT msg, const MOUSEHOOKSTRUCT& hs) {
    if (ActiveBarControl() == nullptr || mouseHookEntered) {
        return 0;
    }
    mouseHookEntered = true;
    LRESULT answer = 0;
    const bool otherRelease = msg == WM_RBUTTONUP || msg == WM_NCRBUTTONUP || msg == WM_MBUTTONUP ||
                              msg == WM_NCMBUTTONUP;
    if (otherRelease && !OverItemControl(hs) && !InsideChain(hs)) {
        answer = 1;
    } else {
        while (TCustomqbBarControl* active = ActiveBarControl()) {
            const bool leftRelease = msg == WM_LBUTTONUP || msg == WM_NCLBUTTONUP;
            bool closes = false;
            if (leftRelease) {
                // A root popup menu stays open on a release; a menu opened
                // from another bar window closes like a toolbar's.
                auto* menu = dynamic_cast<TqbBarSubMenuControl*>(active);
                const bool animating = menu != nullptr && menu->IsAnimating();
                closes = !OverItemControl(hs) && !active->GetIsCustomizing() && !animating &&
                         (active->IsToolbarWindow() ||
                          (menu != nullptr && GetRootBarControl(menu) != menu));
            } else if (IsButtonPress(msg)) {
                closes = true;
            }
            if (!closes || InsideChain(hs)) {
                break;
            }
            active->HideAll();
            if (ActiveBarControl() == active) {
                break; // the window kept itself active: nothing more to do
            }
        }
        if ((IsButtonPress(msg) || IsButtonRelease(msg)) && !IsWindowVisible(hs.hwnd)) {
            answer = 1;
        }
    }
    mouseHookEntered = false;
    return answer;
}

bool IsRightRelease(UINT msg) {
    return msg == WM_RBUTTONUP || msg == WM_NCRBUTTONUP;
}

// An open quick-customisation window that is not in use closes on any
// button or wheel message over another window, except over its toolbar's
// mark (there the mark's own press closes it), where only a right press
// closes it.
void CloseQuickControlByMouse(UINT msg, const MOUSEHOOKSTRUCT& hs) {
    TqbBarQuickControl* quick = qbBarQuickControl();
    if (quick == nullptr || quick->GetIsActive() ||
        !(IsButtonPress(msg) || IsButtonRelease(msg) || msg == WM_MOUSEWHEEL)) {
        return;
    }
    if (quick->HandleAllocated() &&
        (hs.hwnd == quick->GetHandle() || IsChildWindowOf(hs.hwnd, quick->GetHandle()))) {
        return;
    }
    TqbBarControl* owner = quick->GetOwnerToolbar();
    if (owner == nullptr || !owner->HandleAllocated()) {
        return;
    }
    if (msg != WM_RBUTTONDOWN && msg != WM_NCRBUTTONDOWN && hs.hwnd == owner->GetHandle() &&
        owner->MarkExists()) {
        POINT p = hs.pt;
        ::ScreenToClient(owner->GetHandle(), &p);
        if (static_cast<RECT>(owner->MarkRect()).Contains(p)) {
            return;
        }
    }
    owner->SetMarkState(msNone);
}

// While the customising form is up it disables the owner forms, whose
// windows then refuse the mouse (HTERROR); the bars on them stay usable:
// the bar window of the customising manager under the cursor becomes the
// target. Null when the message stays where it is.
TCustomqbBarControl* CustomizingTarget(MOUSEHOOKSTRUCT& hs) {
    if (hs.wHitTestCode != static_cast<UINT>(HTERROR)) {
        return nullptr;
    }
    auto* form = dynamic_cast<TCustomForm*>(TWinControl::FindControl(hs.hwnd));
    TqbBarCustomizingForm* customizing = qbBarCustomizingForm();
    if (form == nullptr || customizing == nullptr || !customizing->GetActive()) {
        return nullptr;
    }
    TqbBarManager* manager = GetBarManagerByForm(form);
    if (manager == nullptr && qbBarManagerList != nullptr) {
        manager = qbBarManagerList->GetCustomizingBarManager();
    }
    if (manager == nullptr || !manager->GetIsCustomizing()) {
        return nullptr;
    }
    auto* bar =
        dynamic_cast<TCustomqbBarControl*>(TWinControl::FindControl(WindowAtScreenPoint(hs.pt)));
    if (bar == nullptr || bar->GetBarManager() != manager || !bar->HandleAllocated()) {
        return nullptr;
    }
    const HWND window = bar->GetHandle();
    const LRESULT hit = SendMessageA(window, WM_NCHITTEST, 0, MAKELPARAM(hs.pt.x, hs.pt.y));
    if (TWinControl::FindControl(window) != bar) {
        return nullptr;
    }
    hs.hwnd = window;
    hs.wHitTestCode = static_cast<UINT>(hit);
    return bar;
}

// The forwarded message reaches the bar window as a client message, with
// the key flags of the moment.
void ForwardToBar(TCustomqbBarControl* bar, UINT msg, const MOUSEHOOKSTRUCT& hs) {
    LPARAM where = MAKELPARAM(hs.pt.x, hs.pt.y);
    if (msg >= WM_NCMOUSEMOVE && msg <= WM_NCMBUTTONDBLCLK) {
        msg = msg - WM_NCMOUSEMOVE + WM_MOUSEMOVE;
        POINT p = hs.pt;
        ::ScreenToClient(bar->GetHandle(), &p);
        where = MAKELPARAM(p.x, p.y);
    }
    if (msg != WM_MOUSEMOVE) {
        if (TqbBarCustomizingForm* customizing = qbBarCustomizingForm();
            customizing != nullptr && customizing->HandleAllocated()) {
            SetForegroundWindow(customizing->GetHandle());
        }
    }
    WPARAM keys = 0;
    keys |= GetKeyState(VK_CONTROL) < 0 ? MK_CONTROL : 0;
    keys |= GetKeyState(VK_LBUTTON) < 0 ? MK_LBUTTON : 0;
    keys |= GetKeyState(VK_MBUTTON) < 0 ? MK_MBUTTON : 0;
    keys |= GetKeyState(VK_RBUTTON) < 0 ? MK_RBUTTON : 0;
    keys |= GetKeyState(VK_SHIFT) < 0 ? MK_SHIFT : 0;
    SendMessageA(bar->GetHandle(), msg, keys, where);
}

LRESULT BarMouseHook(int code, WPARAM msg, LPARAM lParam) {
    LRESULT answer = 0;
    if (code >= 0 && lParam != 0) {
        MOUSEHOOKSTRUCT hs = *reinterpret_cast<MOUSEHOOKSTRUCT*>(lParam);
        TCustomqbBarControl* forwardTo = CustomizingTarget(hs);
        const TqbLifeToken forwardWatch(forwardTo);
        if (forwardTo != nullptr) {
            SendMessageA(hs.hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hs.hwnd),
                         MAKELPARAM(static_cast<int>(hs.wHitTestCode), static_cast<int>(msg)));
        }
        answer = MouseAnswer(static_cast<UINT>(msg), hs);
        CloseQuickControlByMouse(static_cast<UINT>(msg), hs);
        if (forwardTo != nullptr) {
            if (forwardWatch.Alive() && forwardTo->HandleAllocated()) {
                ForwardToBar(forwardTo, static_cast<UINT>(msg), hs);
            }
            answer = 1;
        } else if (answer == 0 && IsRightRelease(static_cast<UINT>(msg)) &&
                   ContextPopup(hs.hwnd, TPoint(hs.pt.x, hs.pt.y))) {
            answer = 1;
        }
    }
    const LRESULT next = CallNextHookEx(mouseHook, code, msg, lParam);
    return answer != 0 ? answer : next;
}

// The managers' forms' messages reach their managers through these hooks:
// before the form handles them, and (an MDI frame's manager, for its
// children's messages) after the child did.
LRESULT BarCallWndProcHook(int code, WPARAM sentByThread, LPARAM lParam) {
    if (code >= 0 && lParam != 0) {
        const CWPSTRUCT& sent = *reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (sent.message == WM_CAPTURECHANGED) {
            qbBarDragCaptureChanged(sent.hwnd);
        }
        qbBarOwnerFormMessage(sent);
    }
    return CallNextHookEx(callWndProcHook, code, sentByThread, lParam);
}

LRESULT BarCallWndProcRetHook(int code, WPARAM sent, LPARAM lParam) {
    if (code >= 0 && lParam != 0) {
        qbBarOwnerFormMessageDone(*reinterpret_cast<const CWPRETSTRUCT*>(lParam));
    }
    return CallNextHookEx(callWndProcRetHook, code, sent, lParam);
}

bool& MDIButtonPressed() {
    static bool pressed = false;
    return pressed;
}

bool& CalledByEdit() {
    static bool called = false;
    return called;
}

} // namespace

bool qbBarMDIButtonPressed() {
    return MDIButtonPressed();
}

void qbBarSetMDIButtonPressed(bool value) {
    MDIButtonPressed() = value;
}

void qbBarNoteAltAlone() {
    altAlone = true;
}

TqbBarWinControl* qbBarFocusedEditor() {
    TCustomqbBarControl* active = ActiveBarControl();
    auto* control =
        active != nullptr ? dynamic_cast<TqbBarWinControl*>(active->GetSelectedItem()) : nullptr;
    if (control == nullptr || control->GetHandle() == nullptr || !control->GetFocused() ||
        GetFocus() != control->GetHandle()) {
        return nullptr;
    }
    return control;
}

bool qbBarComboDroppedDown() {
    TCustomqbBarControl* active = ActiveBarControl();
    auto* control = active != nullptr
                        ? dynamic_cast<TCustomqbBarComboControl*>(active->GetSelectedItem())
                        : nullptr;
    return control != nullptr && control->GetDroppedDown();
}

bool qbBarKeyboardHookCalledByEdit() {
    return CalledByEdit();
}

LRESULT qbBarCallKeyboardHookFromEdit(WPARAM key, LPARAM keyData) {
    CalledByEdit() = true;
    const LRESULT answer = BarKeyboardHook(HC_ACTION, key, keyData);
    CalledByEdit() = false;
    return answer;
}

bool qbBarHooksInstalled() {
    return keyboardHook != nullptr && mouseHook != nullptr && callWndProcHook != nullptr;
}

bool qbBarMouseHookInstalled() {
    return mouseHook != nullptr;
}

void InstallBarHooks(TqbBarManager* manager) {
    if (qbBarManagerList == nullptr) {
        return;
    }
    bool listed = false;
    for (int i = 0; i < qbBarManagerList->GetCount(); ++i) {
        listed = listed || qbBarManagerList->GetBarManager(i) == manager;
    }
    if (!listed) {
        qbBarManagerList->Add(manager);
    }
    if (!manager->GetIsDesigning()) {
        qbBarCreateHintWindow();
    }
    const DWORD thread = GetCurrentThreadId();
    if (keyboardHook == nullptr) {
        keyboardHook = SetWindowsHookExA(WH_KEYBOARD, BarKeyboardHook, nullptr, thread);
    }
    if (mouseHook == nullptr) {
        mouseHook = SetWindowsHookExA(WH_MOUSE, BarMouseHook, nullptr, thread);
    }
    if (callWndProcHook == nullptr) {
        callWndProcHook = SetWindowsHookExA(WH_CALLWNDPROC, BarCallWndProcHook, nullptr, thread);
    }
    if (callWndProcRetHook == nullptr) {
        callWndProcRetHook =
            SetWindowsHookExA(WH_CALLWNDPROCRET, BarCallWndProcRetHook, nullptr, thread);
    }
}

void RemoveBarHooks(TqbBarManager* manager) {
    if (qbBarManagerList == nullptr) {
        return;
    }
    qbBarManagerList->Remove(manager);
    if (qbBarManagerList->GetCount() != 0) {
        return;
    }
    for (HHOOK* hook : {&callWndProcRetHook, &callWndProcHook, &mouseHook, &keyboardHook}) {
        if (*hook != nullptr) {
            UnhookWindowsHookEx(*hook);
            *hook = nullptr;
        }
    }
    keyUpSwallow = false;
    altAlone = false;
    qbBarFreeHintWindow();
}

// ---------------------------------------------------------------------------
// Shortcuts of a bar

namespace {

// Each link collection is searched once per key: a menu that holds the
// button that opens it would otherwise lead the search round for ever.
bool LinksShortCut(TqbBarItemLinks* links, TShortCut shortCut,
                   std::set<const TqbBarItemLinks*>& visited) {
    if (links == nullptr || !visited.insert(links).second) {
        return false;
    }
    links->InitiateActions();
    for (int i = 0; i < links->GetAvailableItemCount(); ++i) {
        TqbBarItemLink* link = links->GetAvailableItem(i);
        TqbBarItem* item = link != nullptr ? link->GetItem() : nullptr;
        if (item == nullptr || !item->GetEnabled()) {
            continue;
        }
        if (item->CanClicked() && item->GetShortCut() == shortCut) {
            item->Click();
            return true;
        }
    }
    return false;
}

} // namespace

bool TqbBar::IsShortCut(TShortCut shortCut) {
    if (shortCut == 0) {
        return false;
    }
    std::set<const TqbBarItemLinks*> visited;
    return LinksShortCut(FItemLinks, shortCut, visited);
}

// ---------------------------------------------------------------------------
// Keyboard mode of a bar window

void TCustomqbBarControl::BarGetFocus(TqbBarItemControl* control) {
    const TqbLifeToken self(this);
    SetIsActive(true);
    if (self.Alive() && control != nullptr && ItemExists(control)) {
        SetKeySelectedItem(control);
    }
}
