// A manager never replaces its owner form's window procedure: the thread's
// call-window-procedure hook shows it the form's messages before the form
// handles them. Through them the floating toolbars follow the form's
// activation, the bars follow the desktop's settings and F1 over a bar or a
// menu asks for its item's help. The frame's manager hears its MDI
// children's messages after they handled them (the merging of their menus).

#include "bars/QbbarBars.h"
#include "bars/QbbarItemControls.h"
#include "bars/QbbarManager.h"
#include "bars/QbbarRegistry.h"
#include "bars/QbbarTypes.h"
#include "bars/Qbbar_p.h"

#include "platform/gui/Forms.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

TCustomForm* FormOfWindow(HWND window) {
    return window != nullptr ? dynamic_cast<TCustomForm*>(TWinControl::FindControl(window))
                             : nullptr;
}

// The floating toolbar windows of a manager (bars of dsNone with a window).
std::vector<TqbBarControl*> FloatingWindows(TqbBarManager* manager) {
    std::vector<TqbBarControl*> windows;
    TqbBars* bars = manager->GetBars();
    for (int i = 0; bars != nullptr && i < bars->GetCount(); ++i) {
        TqbBar* bar = bars->GetItem(i);
        TqbBarControl* window = bar->GetControl();
        if (bar->GetDockingStyle() == dsNone && window != nullptr && window->HandleAllocated()) {
            windows.push_back(window);
        }
    }
    return windows;
}

bool IsMDIClientWindow(HWND window) {
    char name[256] = {};
    if (window == nullptr || GetClassNameA(window, name, sizeof(name)) <= 0) {
        return false;
    }
    const char* wanted = "MDICLIENT";
    for (size_t i = 0;; ++i) {
        if (std::toupper(static_cast<unsigned char>(name[i])) != wanted[i]) {
            return false;
        }
        if (wanted[i] == '\0') {
            return true;
        }
    }
}

// The children's messages the frame's manager follows. WM_SIZE joins the
// three the merging was made for: the layer maximises and restores an
// already active child without WM_CHILDACTIVATE, and the merge must follow
// its state.
bool IsChildMessage(UINT message) {
    return message == WM_CHILDACTIVATE || message == WM_DESTROY || message == WM_MDIACTIVATE ||
           message == WM_SIZE;
}

// The MDI frame of a child window whose parent is an MDI client; null
// otherwise.
HWND FrameOfChild(HWND window) {
    HWND parent = window != nullptr ? GetParent(window) : nullptr;
    return IsMDIClientWindow(parent) ? GetParent(parent) : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// The hooks' steps

void qbBarOwnerFormMessage(const CWPSTRUCT& cwp) {
    HWND target = cwp.hwnd;
    const UINT message = cwp.message;
    if (IsChildMessage(message) && FrameOfChild(target) != nullptr) {
        // A child's own manager follows its activation among the frame's
        // children with its floating toolbars (nothing else would tell it).
        if (message == WM_MDIACTIVATE) {
            TqbBarManager* own = GetBarManagerByForm(FormOfWindow(target));
            if (own != nullptr && !own->GetIsDestroying()) {
                own->MainFormWndProc(message, cwp.wParam, cwp.lParam);
            }
        }
        // Through the MDI client: only the frame's own destruction matters
        // to its manager before the child handles the message.
        if (message != WM_DESTROY) {
            return;
        }
        target = FrameOfChild(target);
    }
    TqbBarManager* manager = nullptr;
    if (message == WM_HELP) {
        // Help asked while a menu chain is open belongs to the chain's form.
        if (TCustomqbBarControl* active = ActiveBarControl()) {
            TqbBarManager* chainManager = active->GetBarManager();
            if (chainManager != nullptr && FormOfWindow(target) != chainManager->GetMainForm()) {
                manager = chainManager;
            }
        }
    }
    if (manager == nullptr && message == WM_DESTROY && qbBarManagerList != nullptr) {
        // A form being deleted is no form any more when its window goes: its
        // manager knows the window control it was made as.
        TWinControl* window = TWinControl::FindControl(target);
        for (int i = 0; window != nullptr && i < qbBarManagerList->GetCount(); ++i) {
            TqbBarManager* candidate = qbBarManagerList->GetBarManager(i);
            if (candidate->GetMainFormWindow() == window) {
                manager = candidate;
                break;
            }
        }
    }
    if (manager == nullptr) {
        if (TCustomForm* form = FormOfWindow(target)) {
            manager = GetBarManagerByForm(form);
        } else if (message == WM_ACTIVATE && LOWORD(cwp.wParam) == WA_INACTIVE) {
            // A toolbar window losing the activation speaks for its manager,
            // unless the activation goes to that manager's form or bars.
            auto* bar = dynamic_cast<TqbBarControl*>(TWinControl::FindControl(target));
            TqbBarManager* barManager = bar != nullptr ? bar->GetBarManager() : nullptr;
            const HWND other = reinterpret_cast<HWND>(cwp.lParam);
            if (barManager != nullptr) {
                auto* otherBar = dynamic_cast<TqbBarControl*>(TWinControl::FindControl(other));
                TCustomForm* form = barManager->GetMainForm();
                const bool ownForm =
                    form != nullptr && form->HandleAllocated() && form->GetHandle() == other;
                const bool ownBar = otherBar != nullptr && otherBar->GetBarManager() == barManager;
                if (!ownForm && !ownBar) {
                    manager = barManager;
                }
            }
        }
    }
    if (manager != nullptr && !manager->GetIsDestroying()) {
        manager->MainFormWndProc(message, cwp.wParam, cwp.lParam);
    }
}

void qbBarOwnerFormMessageDone(const CWPRETSTRUCT& cwp) {
    if (!IsChildMessage(cwp.message)) {
        return;
    }
    HWND frame = FrameOfChild(cwp.hwnd);
    TqbBarManager* manager = GetBarManagerByForm(FormOfWindow(frame));
    if (manager == nullptr || manager->GetIsDestroying()) {
        return;
    }
    const TqbLifeToken alive(manager);
    manager->SetDestroyingMDIChild(cwp.message == WM_DESTROY ? cwp.hwnd : nullptr);
    manager->MainFormClientWndProc(cwp.message, cwp.wParam, cwp.lParam);
    if (alive.Alive()) {
        manager->SetDestroyingMDIChild(nullptr);
    }
}

// ---------------------------------------------------------------------------
// The owner form's messages

void TqbBarManager::SaveLayoutOnDestroy() {
    // Nobody is left to tell of a failure while the form goes: the layout
    // stays as it was stored before, and the reason goes to standard error.
    try {
        if (storeInRegistry_) {
            SaveToRegistry(registryPath_);
        }
    } catch (const Exception& e) {
        std::fprintf(stderr, "toolbar layout not saved to the registry: %s\n", e.Message.c_str());
    }
    try {
        if (storeInIniFile_) {
            SaveToIniFile(iniFileName_);
        }
    } catch (const Exception& e) {
        std::fprintf(stderr, "toolbar layout not saved to %s: %s\n", iniFileName_.c_str(),
                     e.Message.c_str());
    }
}

void TqbBarManager::MainFormWndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    TCustomForm* form = mainForm_;
    if (form == nullptr) {
        return;
    }
    if (mainFormWindow_->ComponentState.Contains(csDestroying)) {
        // The form goes: its window's destruction is the last moment the
        // user's layout can be kept.
        if (message == WM_DESTROY && !GetIsDesigning()) {
            SaveLayoutOnDestroy();
        }
        return;
    }
    switch (message) {
    case WM_CREATE:
        if (std::unique_ptr<std::vector<TqbBar*>> list = std::move(barsToShowAgain_)) {
            for (size_t i = list->size(); i-- > 0;) {
                (*list)[i]->SetVisible(true);
            }
        }
        break;
    case WM_ACTIVATE: {
        const HWND other = reinterpret_cast<HWND>(lParam);
        const bool active = LOWORD(wParam) != WA_INACTIVE;
        if (!active) {
            auto* bar = dynamic_cast<TCustomqbBarControl*>(TWinControl::FindControl(other));
            if (bar != nullptr && bar->GetBarManager() == this) {
                break;
            }
        }
        const bool entered = ownerMessageEntered_;
        ShowFloatingBars(active, other);
        if (entered || form->GetFormStyle() != fsMDIForm || (active && GetIsCustomizing())) {
            break;
        }
        // The active child hears of its frame's activation too.
        if (HWND child = ActiveMDIChild()) {
            SendMessageA(child, WM_ACTIVATE, wParam, lParam);
        }
        break;
    }
    case WM_SYSCOLORCHANGE:
        RebuildPatternBrush();
        CreateFlatToolbarsBrushes();
        break;
    case WM_SETTINGCHANGE:
        if (wParam == SPI_SETNONCLIENTMETRICS) {
            AssignFont();
        } else if (wParam == SPI_SETWORKAREA) {
            CheckToolbarsVisibility();
        }
        break;
    case WM_ACTIVATEAPP:
        if (wParam == FALSE) {
            ShowFloatingBars(false, nullptr);
            if (selectedItem_ != nullptr && selectedItem_->GetParent() != nullptr &&
                selectedItem_->GetParent()->HandleAllocated()) {
                SendMessageA(selectedItem_->GetParent()->GetHandle(), WM_MOUSELEAVE, 0, 0);
            }
            SetSelectedItem(nullptr);
        }
        break;
    case WM_WINDOWPOSCHANGING:
        if (const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
            pos != nullptr && (pos->flags & SWP_HIDEWINDOW) != 0) {
            ShowFloatingBars(false, nullptr);
        }
        break;
    case WM_HELP:
        if (!GetIsDesigning() && lParam != 0) {
            const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
            if (info->iContextType == HELPINFO_WINDOW) {
                HelpOverBars(*info);
            }
        }
        break;
    case WM_DISPLAYCHANGE:
        CheckToolbarsVisibility();
        break;
    case WM_SYSCOMMAND: {
        const WPARAM command = wParam & 0xFFF0;
        if (command == SC_CLOSE && GetIsDesigning()) {
            TCustomqbBarControl* active = ActiveBarControl();
            if (active != nullptr && active->GetBarManager() == this) {
                active->HideAll();
            }
        }
        if (command != SC_MINIMIZE && command != SC_MAXIMIZE && command != SC_RESTORE &&
            command != SC_CLOSE) {
            break;
        }
        const bool hide = command == SC_MINIMIZE || command == SC_CLOSE;
        for (TqbBarControl* window : FloatingWindows(this)) {
            if (!window->GetBar()->GetVisible()) {
                continue;
            }
            if (hide) {
                ShowWindow(window->GetHandle(), SW_HIDE);
            } else {
                ShowWindow(window->GetHandle(), SW_SHOWNOACTIVATE);
                UpdateWindow(window->GetHandle());
            }
        }
        break;
    }
    case WM_MDIACTIVATE:
        if (form->GetFormStyle() == fsMDIChild) {
            ShowFloatingBars(form->HandleAllocated() &&
                                 reinterpret_cast<HWND>(lParam) == form->GetHandle(),
                             nullptr);
        }
        break;
    default:
        break;
    }
}

void TqbBarManager::ShowFloatingBars(bool active, HWND other) {
    if (ownerMessageEntered_) {
        return;
    }
    ownerMessageEntered_ = true;
    const TqbLifeToken self(this);
    if (active) {
        if (mainForm_->GetWindowState() != wsMinimized) {
            for (TqbBarControl* window : FloatingWindows(this)) {
                if (window->GetBar()->GetVisible()) {
                    ShowWindow(window->GetHandle(), SW_SHOWNOACTIVATE);
                    UpdateWindow(window->GetHandle());
                }
            }
        }
    } else {
        TCustomqbBarControl* activeBar = ActiveBarControl();
        if (activeBar != nullptr && activeBar->GetBarManager() == this) {
            activeBar->HideAll();
        }
        // Another window of the program that is no form (a bar or menu
        // window of any manager) keeps the floating toolbars shown.
        const bool stays = other != nullptr && IsWindow(other) && FormOfWindow(other) == nullptr &&
                           (Application == nullptr || other != Application->GetHandle());
        if (!stays) {
            for (TqbBarControl* window : FloatingWindows(this)) {
                SetWindowPos(window->GetHandle(), nullptr, 0, 0, 0, 0,
                             SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER |
                                 SWP_NOACTIVATE);
            }
            if (mainForm_->HandleAllocated()) {
                SendMessageA(mainForm_->GetHandle(), WM_NCACTIVATE, FALSE, 0);
            }
        }
    }
    ownerMessageEntered_ = false;
}

// F1 over a bar or a menu: the help of the item under it, or of the item
// that opened the menu, or the bar's.
void TqbBarManager::HelpOverBars(const HELPINFO& info) {
    TqbBarItemControl* control = nullptr;
    if (TCustomqbBarControl* bar = ActiveBarControl()) {
        control = bar->GetSelectedItem();
        while ((control == nullptr || control->GetItem() == nullptr ||
                control->GetItem()->GetHelpContext() == 0) &&
               bar->GetParentBar() != nullptr && IsBarControlAlive(bar->GetParentBar())) {
            // The control that opened this menu (a menu window knows it; the
            // parent's selected control otherwise).
            auto* menu = dynamic_cast<TqbBarSubMenuControl*>(bar);
            TqbBarItemControl* opener = menu != nullptr ? menu->GetOpenerControl() : nullptr;
            bar = bar->GetParentBar();
            control =
                opener != nullptr && bar->ItemExists(opener) ? opener : bar->GetSelectedItem();
        }
        if (control == nullptr || control->GetItem() == nullptr ||
            control->GetItem()->GetHelpContext() == 0) {
            const int context = bar->GetHelpContext();
            HideAll();
            if (context != 0 && Application != nullptr) {
                if (mainForm_->GetBorderIcons().Contains(biHelp)) {
                    Application->HelpCommand(HELP_CONTEXTPOPUP, static_cast<ULONG_PTR>(context));
                } else {
                    Application->HelpContext(context);
                }
            }
            return;
        }
    } else if (auto* bar = dynamic_cast<TCustomqbBarControl*>(
                   TWinControl::FindControl(static_cast<HWND>(info.hItemHandle)))) {
        POINT p = info.MousePos;
        if (bar->HandleAllocated()) {
            ScreenToClient(bar->GetHandle(), &p);
        }
        control = bar->ItemAtPos(TPoint(p.x, p.y));
    }
    if (control == nullptr || control->GetItem() == nullptr || control->GetParent() == nullptr) {
        return;
    }
    const TRect r = control->GetParent()->GetItemRect(control);
    POINT at{(r.Left + r.Right) / 2, r.Bottom};
    if (control->GetParent()->HandleAllocated()) {
        ClientToScreen(control->GetParent()->GetHandle(), &at);
    }
    const int context = control->GetItem()->GetHelpContext();
    HideAll();
    if (context == 0 || Application == nullptr) {
        return;
    }
    if (mainForm_->GetBorderIcons().Contains(biHelp)) {
        Application->HelpCommand(HELP_SETPOPUP_POS, static_cast<ULONG_PTR>(MAKEWPARAM(at.x, at.y)));
        Application->HelpCommand(HELP_CONTEXTPOPUP, static_cast<ULONG_PTR>(context));
    } else {
        Application->HelpContext(context);
    }
}

void TqbBarManager::CheckToolbarsVisibility() {
    TCustomForm* form = mainForm_;
    if (form == nullptr || bars_ == nullptr) {
        return;
    }
    RECT formRect = form->GetBoundsRect();
    if (form->HandleAllocated()) {
        ::GetWindowRect(form->GetHandle(), &formRect);
    }
    const RECT work = GetWorkArea(
        POINT{(formRect.Left + formRect.Right) / 2, (formRect.Top + formRect.Bottom) / 2});
    for (int i = 0; i < bars_->GetCount(); ++i) {
        TqbBar* bar = bars_->GetItem(i);
        if (bar->GetDockingStyle() != dsNone) {
            continue;
        }
        TqbBarControl* window = bar->GetControl();
        const bool hasWindow = window != nullptr && window->HandleAllocated();
        RECT r{};
        if (hasWindow) {
            ::GetWindowRect(window->GetHandle(), &r);
        } else {
            r = RECT(bar->GetFloatLeft(), bar->GetFloatTop(),
                     bar->GetFloatLeft() + bar->GetFloatClientWidth() + bar->BarNCSizeX(dsNone),
                     bar->GetFloatTop() + bar->GetFloatClientHeight() + bar->BarNCSizeY(dsNone));
        }
        int dx = 0;
        int dy = 0;
        if (r.Bottom > work.Bottom) {
            dy = work.Bottom - r.Bottom;
        }
        if (r.Top + dy < work.Top) {
            dy = work.Top - r.Top;
        }
        if (r.Right > work.Right) {
            dx = work.Right - r.Right;
        }
        if (r.Left + dx < work.Left) {
            dx = work.Left - r.Left;
        }
        if (dx == 0 && dy == 0) {
            continue;
        }
        if (hasWindow) {
            SetWindowPos(window->GetHandle(), nullptr, r.Left + dx, r.Top + dy, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        } else {
            bar->SetFloatLeft(r.Left + dx);
            bar->SetFloatTop(r.Top + dy);
        }
    }
}
