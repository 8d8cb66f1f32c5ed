// Menu animation and personalised expansion: a short menu of the recently
// used items with its expand button and timers, the expansion that shows the
// menu again with every item, and the slide and unfold animations, whose
// frames a thread of their own paces by the tick count while the UI thread
// moves the window and copies the revealed part of the finished image.

#include "bars/QbbarBars.h"
#include "bars/QbbarItemControls.h"
#include "bars/QbbarItems.h"
#include "bars/QbbarManager.h"
#include "bars/QbbarRegistry.h"
#include "bars/QbbarTypes.h"
#include "bars/Qbbar_p.h"

#include "platform/gui/Resources.h"

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

namespace {

// One animation at a time, library-wide. The UI thread writes everything
// before it starts the thread and after it joined it; meanwhile the thread
// reads only the handle, the frame count and the flags, and the UI thread
// draws the frames it is sent.
struct MenuAnimation {
    // A program that ends with a menu still open leaves a thread that ended
    // (or one that cannot end any more: its window is gone with the program).
    ~MenuAnimation() {
        if (thread.joinable()) {
            stop.store(true);
            if (ended.load()) {
                thread.join();
            } else {
                thread.detach();
            }
        }
    }

    TqbBarSubMenuControl* menu = nullptr;
    HWND hwnd = nullptr;
    std::thread thread;
    std::atomic<bool> stop{false};
    std::atomic<bool> ended{false};
    std::atomic<bool> waitingForTick{false};
    std::atomic<int> framesDrawn{0};
    int frames = 0;
    int left = 0, top = 0, width = 0, height = 0, ncWidth = 0, ncHeight = 0;
    TqbBarMenuAnimations kind = maSlide;
    bool leftward = false, upward = false;
    int difference = 0, distance = 0, step = 0;
    TRect drawn{0, 0, 0, 0};
    HDC memoryDC = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ oldBitmap = nullptr;
    std::vector<int> heights;
    std::vector<TRect> rects;
    // The UI thread serves the thread's last message.
    bool servingEnd = false;
};

MenuAnimation& Animation() {
    static MenuAnimation state;
    return state;
}

std::vector<int>& LastHeights() {
    static std::vector<int> heights;
    return heights;
}

std::vector<TRect>& LastFrames() {
    static std::vector<TRect> frames;
    return frames;
}

TqbBarMenuAnimationEndedEvent& EndedEvent() {
    static TqbBarMenuAnimationEndedEvent event;
    return event;
}

// The private message of a frame: wParam the frame's number, 0 for the end.
const UINT kAnimationFrame = WM_USER + 0x4D41;

const UINT_PTR kExpandTimerBase = 2;

void AnimationThread(HWND hwnd, int frames) {
    MenuAnimation& a = Animation();
    for (int n = 1; n <= frames && !a.stop.load(); ++n) {
        const DWORD tick = GetTickCount();
        SendMessageA(hwnd, kAnimationFrame, static_cast<WPARAM>(n), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // A frame lasts at least one tick of the tick count.
        a.waitingForTick.store(true);
        while (!a.stop.load() && GetTickCount() == tick) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        a.waitingForTick.store(false);
    }
    SendMessageA(hwnd, kAnimationFrame, 0, 0);
    a.ended.store(true);
}

// Joins the thread of an animation that ended by itself (its window may be
// gone): past its last frame it only returns from its last message, so the
// wait is short. Not while that message is being served.
void ReapEndedThread() {
    MenuAnimation& a = Animation();
    if (a.menu != nullptr || !a.thread.joinable() || a.servingEnd) {
        return;
    }
    WaitWhilePumping([&a] { return a.ended.load(); }, -1);
    a.thread.join();
}

} // namespace

bool& qbBarMenusExpanded() {
    static bool expanded = false;
    return expanded;
}

bool qbBarMenuAnimationRunning() {
    return Animation().menu != nullptr;
}

bool qbBarMenuAnimationThreadExists() {
    ReapEndedThread();
    return Animation().thread.joinable();
}

bool qbBarMenuAnimationWaitsForTick() {
    MenuAnimation& a = Animation();
    return a.menu == nullptr || a.waitingForTick.load() || a.ended.load();
}

int qbBarMenuAnimationFramesDrawn() {
    return Animation().framesDrawn.load();
}

const std::vector<TRect>& qbBarLastMenuAnimationFrames() {
    return LastFrames();
}

void qbBarSetMenuAnimationEnded(TqbBarMenuAnimationEndedEvent event) {
    EndedEvent() = std::move(event);
}

// ---------------------------------------------------------------------------
// Personalised menus

bool TqbBarSubMenuControl::Personalised() const {
    TqbBarManager* manager = GetBarManager();
    return manager != nullptr && manager->ShowRecentItemsFirst();
}

bool TqbBarSubMenuControl::ExtendedView() const {
    return Personalised() && qbBarMenusExpanded();
}

bool TqbBarSubMenuControl::MarkExists() {
    TqbBarItemLinks* links = GetItemLinks();
    return Personalised() && links != nullptr &&
           links->GetVisibleItemCount() < links->GetCanVisibleItemCount();
}

void TqbBarSubMenuControl::SetRecentItemCount() {
    TqbBarItemLinks* links = GetItemLinks();
    if (links == nullptr) {
        return;
    }
    links->SetRecentItemCount(Personalised() && !ExtendedView() ? links->GetMostRecentItemCount()
                                                                : -1);
}

void TqbBarSubMenuControl::SetExpandMenuTimer(unsigned milliseconds, int kind) {
    KillExpandMenuTimer();
    if (!HandleAllocated()) {
        return;
    }
    FExpandMenuTimer = SetTimer(GetHandle(), kExpandTimerBase + static_cast<UINT_PTR>(kind),
                                milliseconds, nullptr);
}

void TqbBarSubMenuControl::KillExpandMenuTimer() {
    if (FExpandMenuTimer != 0) {
        if (HandleAllocated()) {
            KillTimer(GetHandle(), FExpandMenuTimer);
        }
        FExpandMenuTimer = 0;
    }
}

void TqbBarSubMenuControl::StartExpandMenuTimer(unsigned milliseconds) {
    // A selection change replaces a pending expansion by a later highlight
    // of the expand button, only while it would expand by itself.
    TqbBarManager* manager = GetBarManager();
    KillExpandMenuTimer();
    if (GetIsActive() && Personalised() && !ExtendedView() && manager != nullptr &&
        manager->GetShowFullMenusAfterDelay()) {
        SetExpandMenuTimer(milliseconds, 0);
    }
}

void TqbBarSubMenuControl::StopExpandMenuTimer() {
    KillExpandMenuTimer();
}

bool TqbBarSubMenuControl::ExpandTimerTick(UINT_PTR id) {
    if (id != kExpandTimerBase && id != kExpandTimerBase + 1) {
        return false;
    }
    KillExpandMenuTimer();
    if (id == kExpandTimerBase) {
        if (GetChildBar() == nullptr) {
            SetMarkState(msSelected);
        }
    } else {
        SetMarkState(msPressed);
    }
    return true;
}

void TqbBarSubMenuControl::SetIsActive(bool value) {
    const bool was = GetIsActive();
    const TqbLifeToken self(this);
    TCustomqbBarControl::SetIsActive(value);
    if (!self.Alive() || !HandleAllocated() || was || !GetIsActive()) {
        return;
    }
    TqbBarManager* manager = GetBarManager();
    if (Personalised() && !ExtendedView() && manager != nullptr &&
        manager->GetShowFullMenusAfterDelay()) {
        // A menu left alone for four seconds expands by itself.
        SetExpandMenuTimer(4000, 1);
    }
}

void TqbBarSubMenuControl::SetMarkState(int value) {
    if (GetIsCustomizing() || !Personalised()) {
        return;
    }
    TqbBarItemControl* selected = GetSelectedItem();
    if (value == msSelected && selected != nullptr && selected->IsWindowControl() &&
        HandleAllocated() && IsChildWindowOf(GetFocus(), GetHandle())) {
        value = msNone;
    }
    if (value == markState_) {
        return;
    }
    const TqbLifeToken self(this);
    markState_ = value;
    if (value == msPressed) {
        ExpandMenu();
        if (!self.Alive()) {
            return;
        }
    } else if (HandleAllocated()) {
        RECT r = MarkRect();
        InvalidateRect(GetHandle(), &r, FALSE);
    }
    TqbBarManager* manager = GetBarManager();
    if (manager == nullptr) {
        return;
    }
    if (manager->GetShowFullMenusAfterDelay()) {
        KillExpandMenuTimer();
        // Resting on the button for a second expands the menu.
        if (value == msSelected && MouseOnMark()) {
            SetExpandMenuTimer(1000, 1);
        }
    } else if (value == msSelected) {
        manager->HintActivate(true, LoadResourceString("39304"));
    } else {
        manager->HintActivate(false);
    }
}

void TqbBarSubMenuControl::ExpandMenu() {
    if (!MarkExists()) {
        return;
    }
    qbBarMenusExpanded() = true;
    FAnimate = true;
    FRecreating = true;
    try {
        DestroyHandle();
    } catch (...) {
        FRecreating = false;
        throw;
    }
    FRecreating = false;
    SetBounds(FInitialLeft, FInitialTop, GetWidth(), GetHeight());
    Show();
}

// ---------------------------------------------------------------------------
// Animation

bool TqbBarSubMenuControl::IsAnimating() const {
    return Animation().menu == this;
}

void TqbBarSubMenuControl::StartAnimation() {
    MenuAnimation& a = Animation();
    if (a.menu != nullptr && a.menu != this && IsBarControlAlive(a.menu)) {
        a.menu->FinishAnimation();
    }
    ReapEndedThread();
    if (!HandleAllocated() || a.thread.joinable()) {
        FAnimate = false;
        return;
    }
    HWND hwnd = GetHandle();
    RECT window{};
    ::GetWindowRect(hwnd, &window);
    RECT client{};
    ::GetClientRect(hwnd, &client);
    a.left = window.Left;
    a.top = window.Top;
    a.width = client.Right;
    a.height = client.Bottom;
    a.ncWidth = (window.Right - window.Left) - client.Right;
    a.ncHeight = (window.Bottom - window.Top) - client.Bottom;
    a.leftward =
        (FOpenRightward && FFlippedHorizontally) || (!FOpenRightward && !FFlippedHorizontally);
    a.upward = (FOpenDownward && FFlippedVertically) || (!FOpenDownward && !FFlippedVertically);
    a.kind = FAnimation;
    if (a.kind == maRandom) {
        static std::mt19937 random{std::random_device{}()};
        a.kind = std::uniform_int_distribution<int>(0, 99)(random) >= 50 ? maSlide : maUnfold;
    }
    if (a.kind == maUnfold) {
        a.difference = a.height - a.width;
        a.step = 8;
        a.distance = a.difference > 0 ? a.width : a.height;
    } else {
        a.kind = maSlide;
        a.difference = 0;
        a.step = 17;
        a.distance = a.height;
    }
    a.frames = a.step > 0 ? a.distance / a.step : 0;
    a.drawn = TRect(0, 0, 0, 0);
    a.heights.clear();
    a.rects.clear();
    a.framesDrawn.store(0);
    // The finished menu is painted once; the frames copy from it.
    HDC windowDC = GetDC(hwnd);
    a.memoryDC = CreateCompatibleDC(windowDC);
    a.bitmap = CreateCompatibleBitmap(windowDC, std::max(1, a.width), std::max(1, a.height));
    ReleaseDC(hwnd, windowDC);
    a.oldBitmap = SelectObject(a.memoryDC, a.bitmap);
    FAnimate = false;
    try {
        PaintWindow(a.memoryDC);
    } catch (...) {
        FAnimate = true;
        SelectObject(a.memoryDC, a.oldBitmap);
        DeleteObject(a.bitmap);
        DeleteDC(a.memoryDC);
        a.memoryDC = nullptr;
        a.bitmap = nullptr;
        throw;
    }
    FAnimate = true;
    CreateLightBrush();
    a.menu = this;
    a.hwnd = hwnd;
    a.stop.store(false);
    a.ended.store(false);
    a.waitingForTick.store(false);
    a.thread = std::thread(AnimationThread, hwnd, a.frames);
}

void TqbBarSubMenuControl::DrawAnimationFrame(int n) {
    MenuAnimation& a = Animation();
    if (a.menu != this || !HandleAllocated()) {
        return;
    }
    int w;
    int h;
    if (a.difference < 0) {
        h = n * a.step;
        w = -a.difference + n * a.step;
    } else {
        w = a.kind == maSlide ? a.width : n * a.step;
        h = a.difference + n * a.step;
    }
    w = std::min(w, a.width);
    h = std::min(h, a.height);
    const int x = a.leftward ? a.left + a.width - w : a.left;
    const int y = a.upward ? a.top + a.height - h : a.top;
    HWND hwnd = GetHandle();
    SetWindowPos(hwnd, nullptr, x, y, w + a.ncWidth, h + a.ncHeight,
                 SWP_NOACTIVATE | SWP_NOZORDER | SWP_SHOWWINDOW);
    // Opening downward the window shows the image's bottom rows, so that the
    // menu seems to slide out of its owner; opening upward its top rows.
    const int sourceX = a.leftward ? a.width - w : 0;
    const int sourceY = a.upward ? 0 : a.height - h;
    HDC dc = GetDC(hwnd);
    BitBlt(dc, 0, 0, w, h, a.memoryDC, sourceX, sourceY, SRCCOPY);
    ReleaseDC(hwnd, dc);
    // The frame's pixels are final: a paint the move asked for would erase
    // them with a blank menu.
    ValidateRect(hwnd, nullptr);
    a.drawn = TRect(0, 0, w, h);
    a.heights.push_back(h);
    a.rects.push_back(TRect(x, y, x + w + a.ncWidth, y + h + a.ncHeight));
    a.framesDrawn.fetch_add(1);
}

void TqbBarSubMenuControl::EndAnimation() {
    MenuAnimation& a = Animation();
    if (a.menu != this) {
        return;
    }
    if (a.memoryDC != nullptr) {
        SelectObject(a.memoryDC, a.oldBitmap);
        DeleteObject(a.bitmap);
        DeleteDC(a.memoryDC);
        a.memoryDC = nullptr;
        a.bitmap = nullptr;
        a.oldBitmap = nullptr;
    }
    const bool going = IsDestroying() || FHiding || !HandleAllocated();
    if (!going) {
        SetWindowPos(GetHandle(), nullptr, a.left, a.top, a.width + a.ncWidth,
                     a.height + a.ncHeight, SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOZORDER);
    }
    FAnimate = false;
    if (!going) {
        RedrawWindow(GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE);
    }
    LastHeights() = a.heights;
    LastFrames() = a.rects;
    a.menu = nullptr;
    a.hwnd = nullptr;
    if (!going && EndedEvent()) {
        EndedEvent()(this, a.kind, LastHeights());
    }
}

bool TqbBarSubMenuControl::MenuPaintMessage(TMessage& m) {
    switch (m.Msg) {
    case WM_NCPAINT:
        WMNCPaint(m);
        return true;
    case WM_TIMER:
        return ExpandTimerTick(static_cast<UINT_PTR>(m.WParam));
    default:
        break;
    }
    if (m.Msg != kAnimationFrame) {
        return false;
    }
    if (m.WParam == 0) {
        MenuAnimation& a = Animation();
        a.servingEnd = true;
        try {
            EndAnimation();
        } catch (...) {
            a.servingEnd = false;
            throw;
        }
        a.servingEnd = false;
    } else {
        DrawAnimationFrame(static_cast<int>(m.WParam));
    }
    m.Result = 0;
    return true;
}

void TqbBarSubMenuControl::FinishAnimation() {
    MenuAnimation& a = Animation();
    if (a.menu != this) {
        ReapEndedThread();
        return;
    }
    a.stop.store(true);
    // The thread's frames are sent to this window: they are served while the
    // UI thread waits, or the thread would never end.
    WaitWhilePumping([&a] { return a.ended.load(); }, -1);
    if (a.thread.joinable()) {
        a.thread.join();
    }
    a.stop.store(false);
    // The window went without serving the last frame: the image goes here.
    EndAnimation();
    ProcessPaintMessages();
}
