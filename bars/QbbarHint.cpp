// The hint window and the hint timing: one hint window serves every bar
// manager; a manager asks for a hint, which shows after the mouse rested a
// second on an item, at once within 400 ms of the last hint, and goes after
// ten seconds or when the selection changes. The timers run on the layer's
// clock.

#include "bars/QbbarHint.h"
#include "bars/QbbarBars.h"
#include "bars/QbbarItemControls.h"
#include "bars/QbbarItems.h"
#include "bars/QbbarManager.h"
#include "bars/QbbarRegistry.h"
#include "bars/Qbbar_p.h"

#include "platform/gui/ActnList.h"
#include "platform/gui/Menus.h"

#include <algorithm>

namespace {

constexpr UINT kShowDelay = 1000;
constexpr UINT kHideDelay = 10000;
constexpr UINT kQuickPeriod = 400;
// The hint point lies this far below the cursor; a hint that would pass
// the work area's bottom goes this far above the hint point.
constexpr int kBelowCursor = 20;
constexpr int kAboveHintPoint = 50;
// The window is this much wider and higher than its text.
constexpr int kExtra = 6;
constexpr UINT kTextFlags = DT_NOPREFIX | DT_NOCLIP | DT_WORDBREAK;

// The state every manager shares.
struct HintState {
    TqbBarHintWindow* window = nullptr;
    TqbBarManager* manager = nullptr; // whose hint is pending or shown
    AnsiString text;                  // an explicit text; empty for the item's hint
    bool shown = false;
    UINT_PTR showTimer = 0; // the delay before showing, then the time shown
    bool quick = false;     // the next hint shows at once
    UINT_PTR quickTimer = 0;
    int observer = 0; // forgets a manager that dies
};

HintState& State() {
    static HintState state;
    return state;
}

bool HintWindowVisible() {
    const TqbBarHintWindow* w = State().window;
    return w != nullptr && w->HandleAllocated() && IsWindowVisible(w->GetWindowHandle());
}

void HideHintWindow() {
    if (HintWindowVisible()) {
        ShowWindow(State().window->GetWindowHandle(), SW_HIDE);
    }
}

// The manager's selected control, when it sits in a bar window that is not
// active (neither in keyboard nor in menu mode); null otherwise.
TqbBarItemControl* HintControl(TqbBarManager* manager) {
    TqbBarItemControl* control = manager->GetSelectedItem();
    if (control == nullptr || control->GetParent() == nullptr ||
        control->GetParent()->GetIsActive()) {
        return nullptr;
    }
    return control;
}

bool Dying(const TqbBarManager* manager) {
    return manager == nullptr || manager->ComponentState.Contains(csDestroying);
}

// The one-second delay is over: show the hint.
void ShowTimerProc(HWND, UINT, UINT_PTR, DWORD) {
    StopHintShowTimer();
    TqbBarManager* manager = State().manager;
    if (!Dying(manager)) {
        manager->DisplayHint();
    }
}

// A shown hint's ten seconds are over: withdraw it.
void HideTimerProc(HWND, UINT, UINT_PTR, DWORD) {
    StopHintShowTimer();
    TqbBarManager* manager = State().manager;
    if (!Dying(manager)) {
        manager->HintActivate(false);
    }
}

void QuickTimerProc(HWND, UINT, UINT_PTR, DWORD) {
    StopHintHideTimer();
}

void StartShowTimer(UINT elapse, TIMERPROC proc) {
    StopHintShowTimer();
    State().showTimer = SetTimer(nullptr, 0, elapse, proc);
}

} // namespace

// ---------------------------------------------------------------------------
// The hint window

TqbBarHintWindowClass qbBarHintWindowClass = [](TComponent* owner) {
    return new TqbBarHintWindow(owner);
};

TqbBarHintWindow::TqbBarHintWindow(TComponent* owner) : TCustomControl(owner) {
    // Shown only by ActivateHint.
    SetVisibleFlag(false);
    SetColor(clInfoBk);
    GetCanvas()->GetBrush()->SetStyle(bsClear);
}

void TqbBarHintWindow::CreateParams(TCreateParams& params) {
    TCustomControl::CreateParams(params);
    params.Style = WS_POPUP | WS_DISABLED;
    params.ExStyle |= WS_EX_TOPMOST | WS_EX_TOOLWINDOW;
    params.WindowClass.style |= CS_SAVEBITS;
    params.WndParent = nullptr;
}

void TqbBarHintWindow::Paint() {
    TCanvas* canvas = GetCanvas();
    RECT r = GetClientRect();
    DrawEdge(canvas->GetHandle(), &r, BDR_RAISEDOUTER, BF_RECT);
    r = RECT(r.Left + 1 + 2, r.Top + 1 + 2, r.Right - 1, r.Bottom - 1);
    canvas->GetBrush()->SetStyle(bsClear);
    const AnsiString text = GetText();
    DrawTextA(canvas->GetHandle(), text.c_str(), -1, &r, kTextFlags);
}

void TqbBarHintWindow::ActivateHint(TPoint point, const AnsiString& text, TqbBarManager* manager) {
    SetText(text);
    TFont* font = GetFont();
    NONCLIENTMETRICSA metrics{};
    metrics.cbSize = sizeof(metrics);
    if (manager != nullptr && !manager->GetUseSystemFont()) {
        font->Assign(manager->GetFont());
    } else if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
        font->SetHandle(CreateFontIndirectA(&metrics.lfStatusFont));
    } else {
        font->SetSize(8);
    }
    font->SetColor(clInfoText);

    // The text, wrapped within the work area's width, decides the size.
    const RECT work = GetWorkArea(POINT{point.x, point.y});
    RECT measured(0, 0, work.Width(), 0);
    HDC dc = CreateCompatibleDC(nullptr);
    const HGDIOBJ oldFont = SelectObject(dc, font->GetHandle());
    DrawTextA(dc, text.c_str(), -1, &measured, kTextFlags | DT_CALCRECT);
    SelectObject(dc, oldFont);
    DeleteDC(dc);
    const int width = measured.Width() + kExtra;
    const int height = measured.Height() + kExtra;

    int left = point.x;
    int top = point.y;
    if (left + width > work.Right) {
        left = work.Right - width;
    }
    if (top + height > work.Bottom) {
        top = point.y - kAboveHintPoint;
    }
    left = std::max<int>(left, work.Left);
    top = std::max<int>(top, work.Top);

    HandleNeeded();
    SetBounds(left, top, width, height);
    Invalidate();
    SetWindowPos(GetWindowHandle(), HWND_TOPMOST, left, top, 0, 0,
                 SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

// ---------------------------------------------------------------------------
// Making and freeing the window, the timers

TqbBarHintWindow* qbBarHintWindow() {
    return State().window;
}

void qbBarCreateHintWindow() {
    HintState& s = State();
    if (s.window != nullptr) {
        return;
    }
    s.window = qbBarHintWindowClass(nullptr);
    // A manager that dies leaves no reference behind.
    s.observer = AddComponentDestroyedObserver([](const TComponent* dying) {
        HintState& state = State();
        if (dying == state.manager) {
            state.manager = nullptr;
            state.shown = false;
        }
        if (dying == state.window) {
            state.window = nullptr;
        }
    });
}

void qbBarFreeHintWindow() {
    HintState& s = State();
    StopHintShowTimer();
    StopHintHideTimer();
    if (s.observer != 0) {
        RemoveComponentDestroyedObserver(s.observer);
        s.observer = 0;
    }
    TqbBarHintWindow* window = s.window;
    s.window = nullptr;
    s.manager = nullptr;
    s.shown = false;
    s.text = AnsiString();
    if (window != nullptr) {
        window->BeforeDestruction();
        delete window;
    }
}

bool qbBarHintShowing(AnsiString* text, RECT* screenRect) {
    if (!HintWindowVisible()) {
        return false;
    }
    HWND hwnd = State().window->GetWindowHandle();
    if (text != nullptr) {
        *text = State().window->GetText();
    }
    if (screenRect != nullptr) {
        GetWindowRect(hwnd, screenRect);
    }
    return true;
}

TqbBarManager* qbBarHintManager() {
    return State().manager;
}

bool qbBarHintShown() {
    return State().shown;
}

bool qbBarQuickHint() {
    return State().quick;
}

void StopHintShowTimer() {
    HintState& s = State();
    if (s.showTimer != 0) {
        KillTimer(nullptr, s.showTimer);
        s.showTimer = 0;
    }
}

void StopHintHideTimer() {
    HintState& s = State();
    if (s.quickTimer != 0) {
        KillTimer(nullptr, s.quickTimer);
        s.quickTimer = 0;
    }
    s.quick = false;
}

// ---------------------------------------------------------------------------
// The manager's side

void qbBarHintActivate(TqbBarManager* manager, bool show, const AnsiString& text) {
    HintState& s = State();
    if (manager == nullptr || manager->GetIsCustomizing() || !manager->GetShowHint()) {
        return;
    }
    s.text = text;
    s.shown = false;
    const bool wanted = show && (HintControl(manager) != nullptr || !text.IsEmpty());
    StopHintShowTimer();
    if (wanted) {
        if (HintWindowVisible() || s.quick) {
            qbBarDisplayHint(manager);
        } else {
            s.manager = manager;
            StartShowTimer(kShowDelay, ShowTimerProc);
        }
        return;
    }
    HideHintWindow();
    if (show) {
        // The user moved to something without a hint: the next one within
        // the quick period shows at once.
        if (s.quickTimer != 0) {
            KillTimer(nullptr, s.quickTimer);
        }
        s.quick = true;
        s.quickTimer = SetTimer(nullptr, 0, kQuickPeriod, QuickTimerProc);
    }
}

void qbBarDisplayHint(TqbBarManager* manager) {
    HintState& s = State();
    if (manager == nullptr) {
        return;
    }
    const bool explicitText = !s.text.IsEmpty();
    TqbBarItemControl* control = HintControl(manager);
    if (control == nullptr && !explicitText) {
        return;
    }
    POINT cursor{};
    GetCursorPos(&cursor);
    if (!explicitText) {
        TCustomqbBarControl* bar = control->GetParent();
        if (bar->ItemAtPos(bar->ScreenToClient(TPoint(cursor.x, cursor.y))) != control) {
            return;
        }
    }
    const TPoint point(cursor.x, cursor.y + kBelowCursor);
    AnsiString hint = explicitText ? s.text : GetShortHint(control->GetHint());
    if (!explicitText) {
        TqbBarItem* item = control->GetItem();
        if (auto* action =
                item != nullptr ? dynamic_cast<TCustomAction*>(item->GetAction()) : nullptr;
            action != nullptr && !action->DoHint(hint)) {
            manager->HintActivate(false);
            return;
        }
    }
    const bool showIt = !hint.IsEmpty() && (explicitText || control->GetEnabled() ||
                                            manager->GetShowHintForDisabledItems());
    if (!showIt) {
        manager->HintActivate(false);
        return;
    }
    if (!explicitText && (manager->GetShowShortCutInHint() || Application->GetHintShortCuts()) &&
        control->GetShortCut() != 0) {
        hint += " (" + ShortCutToText(control->GetShortCut()) + ")";
    }
    if (s.window != nullptr) {
        s.window->ActivateHint(point, hint, manager);
    }
    s.shown = true;
    s.manager = manager;
    StartShowTimer(kHideDelay, HideTimerProc);
}
