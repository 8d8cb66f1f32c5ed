#pragma once
// What the window layer's own sources share: window and class records, the
// UI thread's queue, and the seams where the toolkit side (the pump, the
// hosts, the surfaces) and the test kit plug in. The calls the Windows
// interface makes into the layers above go through Integration.h. Not for
// code outside the layer.

#include "WinUser.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace winlayer {

// Aborts with "<function> called off the UI thread" unless on the UI thread.
void RequireUIThread(const char* function);

struct ClassRecord {
    std::string name;
    ATOM atom = 0;
    WNDCLASSA wc{};
    int windows = 0;
};

// A window's system menu: its handle is this record's address, valid while
// the record lives (SystemMenu.cpp).
struct SystemMenuRecord {
    explicit SystemMenuRecord(HWND window);
    ~SystemMenuRecord();
    SystemMenuRecord(const SystemMenuRecord&) = delete;
    SystemMenuRecord& operator=(const SystemMenuRecord&) = delete;
    HWND owner;
};

struct WindowRecord {
    HWND handle = nullptr;
    std::shared_ptr<ClassRecord> cls;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    HWND parent = nullptr;
    HWND owner = nullptr;
    std::vector<HWND> children; // top of the z-order first
    RECT rect;                  // in the parent's client coordinates (screen: top-level)
    RECT client;                // the client area in window coordinates (WM_NCCALCSIZE)
    std::string text;
    std::string titleSuffix; // what the desktop's title shows after the text
    std::map<std::string, HANDLE> props;
    LONG_PTR userData = 0;
    LONG_PTR id = 0;
    HINSTANCE instance = nullptr;
    std::vector<uint8_t> extra;
    HRGN windowRgn = nullptr;
    // Painting: the update region (window coordinates; null when valid).
    HRGN updateRgn = nullptr;
    bool eraseNeeded = false;
    bool frameDirty = false;    // the non-client area waits for WM_NCPAINT
    bool captionActive = false; // the caption is drawn in the active colours
    bool noActivate = false;    // shown without activation: never made active
    RECT restored;              // the rectangle before minimising or maximising
    bool redrawOff = false;
    int paintsInRow = 0;
    bool destroying = false;
    bool created = false; // WM_NCCREATE answered
    HMENU menu = nullptr; // a top-level window's menu band (SetMenu)
    // GetSystemMenu's handle, made on first use; the items follow the
    // window's state when asked (SystemMenu.cpp).
    std::unique_ptr<SystemMenuRecord> systemMenu;
    // The icons WM_SETICON gave it.
    HICON iconBig = nullptr;
    HICON iconSmall = nullptr;
    // The toolkit side's host and native objects, owned there.
    void* host = nullptr;
    void* native = nullptr;
};

// The table of windows. The UI thread changes it under the mutex and reads
// it without; other threads read it under the mutex.
struct WindowTable {
    std::mutex mutex;
    std::unordered_map<uintptr_t, std::unique_ptr<WindowRecord>> records;
    uintptr_t next = 0x10000;
    std::vector<HWND> topLevels; // top of the z-order first
};
WindowTable& Windows();

// The top-level windows' order, classes or texts changed: the copy that
// other threads and processes look windows up in is refreshed, and the first
// top-level window starts the process's cross-process server.
void TopLevelsChanged();

// The "msctls_statusbar32" class's procedure: drawn by the layer, without a
// toolkit widget (StatusBarClass.cpp); the toolkit lists it among the
// built-in classes.
LRESULT StatusBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The "SysListView32" class's procedure, drawn by the layer the same way
// (ListViewClass.cpp).
LRESULT ListViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The "SysHeader32" class's procedure, drawn by the layer the same way
// (HeaderClass.cpp).
LRESULT HeaderProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The visible region of a window as rectangles in its client coordinates
// (children and the siblings above it clipped).
std::vector<RECT> VisibleRects(HWND hwnd);
// The same in window coordinates, the non-client area included.
std::vector<RECT> VisibleWindowRects(HWND hwnd);
// Unregisters every class (the test kit's reset).
void ForgetClasses();

// UI thread: the record of a live window, null for a bad handle.
WindowRecord* Find(HWND hwnd);
// The icon WM_GETICON answers for ICON_BIG, ICON_SMALL or ICON_SMALL2 (the
// window's own, else its class's hIcon); null for none.
HICON WindowIcon(const WindowRecord& w, WPARAM kind);

// The window core's sibling lists (WindowTree.cpp): the list a window lies
// in (its parent's children, or the top-level windows), top first; a window
// put into it after `after` (HWND_TOP, HWND_BOTTOM or a sibling), topmost
// top-level windows kept above the others; a window taken out of it.
std::vector<HWND>& SiblingList(const WindowRecord& w);
void PlaceInZOrder(WindowRecord& w, HWND after);
void Unlink(WindowRecord& w);
inline uintptr_t Key(HWND hwnd) {
    return reinterpret_cast<uintptr_t>(hwnd);
}

// Calls the window's procedure (the message observer sees it first).
LRESULT CallProc(WindowRecord& w, UINT msg, WPARAM wParam, LPARAM lParam);

// The test kit watches every message handed to a window procedure.
using MessageObserver = std::function<void(HWND, UINT, WPARAM, LPARAM)>;
void SetMessageObserver(MessageObserver observer);

// Position of the window's client origin on the screen.
POINT ScreenOrigin(const WindowRecord& w);
// Position of the window's top-left corner on the screen.
POINT WindowScreenOrigin(const WindowRecord& w);
// The client area's offset inside the window.
inline POINT ClientOffset(const WindowRecord& w) {
    return POINT{w.client.Left, w.client.Top};
}
inline int ClientWidth(const WindowRecord& w) {
    return w.client.Width();
}
inline int ClientHeight(const WindowRecord& w) {
    return w.client.Height();
}

// ---------------------------------------------------------------------------
// The non-client area (NonClient.cpp)

// The frame, edges, caption and scroll-bar bands that the default
// WM_NCCALCSIZE takes off a window of these styles (thicknesses per side).
RECT NonClientInsets(DWORD style, DWORD exStyle, bool menu = false);
// The band of a window's own scroll bar (SB_HORZ, SB_VERT) in window
// coordinates; empty without the style.
RECT ScrollBarBand(const WindowRecord& w, int bar);
// A top-level window whose caption and frame the desktop's window manager
// draws: that allowance lies outside its host and its surface.
bool Decorated(const WindowRecord& w);
// The allowance: frame and caption per side (zero for other windows).
RECT DecorationInsets(const WindowRecord& w);
// Recomputes the client area through WM_NCCALCSIZE (rect in the parent's
// client coordinates; params may be null).
LRESULT RecalcClient(HWND hwnd, const RECT& rect, NCCALCSIZE_PARAMS* params);
// DefWindowProc for WM_NCCALCSIZE, WM_NCHITTEST, WM_NCPAINT, WM_NCACTIVATE.
LRESULT DefNonClient(WindowRecord& w, UINT msg, WPARAM wParam, LPARAM lParam);
// A floating tool window: a top-level pop-up without caption in the tool
// style (a toolbar's hint or a floating bar), or an owned one with a sizing
// frame (a floating toolbar, which draws its own caption). Its host has no
// task-bar entry, stays above its owner, and the desktop never gives it the
// activation or the keyboard focus.
inline bool IsToolPopup(const WindowRecord& w) {
    if ((w.style & (WS_POPUP | WS_CHILD)) != WS_POPUP || (w.style & WS_CAPTION) == WS_CAPTION) {
        return false;
    }
    return (w.exStyle & WS_EX_TOOLWINDOW) != 0 ||
           (w.owner != nullptr && (w.style & WS_THICKFRAME) != 0);
}
// Whether the window shows a menu band.
inline bool HasMenuBand(const WindowRecord& w) {
    return w.menu != nullptr && (w.style & WS_CHILD) == 0;
}
// The menu band in window coordinates (empty without one); the band itself
// is the class library's (Integration.h).
RECT MenuBandRect(const WindowRecord& w);
// Sends WM_NCPAINT when the frame waits for it.
void PaintFrameIfDirty(HWND hwnd);
bool IsVisibleChain(const WindowRecord& w);

// ---------------------------------------------------------------------------
// The queue of the UI thread

// A message sent from another thread, answered once: the UI thread writes the
// result (or the error) and then the state, and the sender reads them only
// after it has seen the state. The sender waits on the state itself, which
// spins briefly before it sleeps: a send is usually answered within that
// spin, and then neither side makes a call into the kernel for the answer.
struct SendRecord {
    enum State : int { kWaiting, kDone, kCancelled };
    std::atomic<int> state{kWaiting};
    HWND hwnd = nullptr;
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::function<void()> work; // the closure form
    std::exception_ptr error;
    LRESULT result = 0;
};

// A posted message: eight of them fill one block of the queue.
struct PostedMessage {
    MSG msg{};
    std::shared_ptr<void> payload;
};

struct QueuedMessage {
    MSG msg{};
    std::shared_ptr<void> payload;
    // Input only: its place in arrival order, and whether the hooks are
    // judging it now (a loop a hook runs passes it by).
    uint64_t serial = 0;
    bool hooking = false;
};

struct Timer {
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    UINT interval = 0;
    TIMERPROC proc = nullptr;
    uint32_t due = 0;
    uint64_t order = 0; // ties of equal due times go in the order set
};

struct Queue {
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<std::shared_ptr<SendRecord>> sent;
    std::deque<PostedMessage> posted;
    std::deque<QueuedMessage> input;
    bool quit = false;
    int quitCode = 0;
    uint64_t changes = 0; // bumped by every arrival, for WaitMessage
    // UI thread only:
    std::vector<Timer> timers;
    uint64_t timerOrder = 0;
    UINT_PTR nextThreadTimer = 1;
    std::vector<QueuedMessage> retrieved; // payloads of retrieved, undispatched messages
    int serving = 0;                      // depth of cross-thread sends being handled
    MSG last{};                           // the last message retrieved
    std::vector<const char*> loops;       // layer loops owning the queue, innermost last
};
Queue& TheQueue();

// Loops of the toolkit's own (its file, colour and font dialogs, its menus)
// are marked on the loop stack under names beginning "toolkit ". Layer code
// sees a loop running; the pump keeps draining the queue under it, because
// the toolkit's loop never retrieves the layer's messages itself.
inline bool IsToolkitLoop(const char* name) {
    return name != nullptr && std::string(name).rfind("toolkit ", 0) == 0;
}
class ToolkitLoopScope {
public:
    explicit ToolkitLoopScope(const char* name) { TheQueue().loops.push_back(name); }
    ~ToolkitLoopScope() { TheQueue().loops.pop_back(); }
    ToolkitLoopScope(const ToolkitLoopScope&) = delete;
    ToolkitLoopScope& operator=(const ToolkitLoopScope&) = delete;
};

// Runs the hooks of a type, newest first; answers the first hook's answer.
LRESULT SendHookChain(int type, int code, WPARAM wParam, LPARAM lParam);
// Serves every waiting cross-thread send; answers how many.
int ServeSent();
// Takes a window's queued messages, sends and timers out of the queue.
void DropWindowMessages(HWND hwnd);
// Empties the queue, cancels every waiting send, removes every timer and hook.
void ClearQueue();
// Adds raw input (mouse and key messages) at the end of the input queue;
// a key may carry the text it types.
// `reported`: the platform said what the key types, even if nothing.
void PostInput(const MSG& msg, const std::u16string& text = {}, bool reported = false);
// An input message of the layer's own making, stamped now.
inline void QueueInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                       POINT pt = POINT{0, 0}) {
    MSG m{};
    m.hwnd = hwnd;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = GetTickCount();
    m.pt = pt;
    PostInput(m);
}
// A state that waiting loops watch besides the queue (the capture) changed:
// WaitMessage returns, as for an arrival, so a loop waiting on it looks again.
void WaitersLookAgain();
// Told of every input message taken out of the queue (key state, the text
// TranslateMessage delivers).
void InputRetrieved(const MSG& msg, const std::u16string* text);
// A key message a keyboard hook dropped as it was retrieved: the keys'
// state still follows it, as the input went by.
void KeyInputDropped(const MSG& msg);
// TranslateMessage's text for a key message, if it was the last retrieved.
bool KeyTextFor(const MSG& msg, std::u16string& text);
// The text a key without its own text types on the US layout (may be empty).
std::u16string UsLayoutText(UINT vk);
// True when the Alt key went down last retrieved went down alone (no other
// key since), so its release opens the menu.
bool AltPressedAlone();
// Mouse input for a disabled top-level window: seen by the mouse hook with
// HTERROR, then refused (WM_SETCURSOR(HTERROR), a beep and the owned pop-up
// activated for a press) instead of dispatched.
bool IsRefusedInput(const MSG& msg);
void InputRefused(const MSG& msg);
// Forgets focus, capture, activation, key state and tracking (test reset).
void ResetInput();
// Sizes for diagnostics.
std::string QueueSummary();

// Where a layer loop blocks. The default waits for an arrival or the next
// due timer; the toolkit's pump and the test kit replace it. `loop` names the
// waiting loop.
using WaitHook = std::function<void(const char* loop)>;
WaitHook SetWaitHook(WaitHook hook);
// Asked by every change that makes a message retrievable (any thread): a
// plain function, read without a lock, since every posted message asks it.
using WakeHook = void (*)();
void SetWakeHook(WakeHook hook);
void Wake();
// Earliest due time among the timers; false when none.
bool NextTimerDue(uint32_t& due);

// Painting seams (the surfaces side): whether a window waits for WM_PAINT,
// and the hook DefWindowProc uses for WM_PAINT/WM_ERASEBKGND.
bool NeedsPaint(const WindowRecord& w);
// DefWindowProc for the messages the painting and input parts answer.
LRESULT DefWindowProcRest(WindowRecord& w, UINT msg, WPARAM wParam, LPARAM lParam);

// WM_PAINT and WM_ERASEBKGND as DefWindowProc answers them.
LRESULT DefaultPaintMessage(WindowRecord& w, UINT msg, WPARAM wParam);
// A copy of the window's pixels on its surface (0x00RRGGBB), row by row: its
// client area, or the whole window with `whole`.
bool CaptureWindow(HWND hwnd, std::vector<uint32_t>& pixels, int& width, int& height,
                   bool whole = false);
// Test kit: what painting holds now, so that a test sees what a window left
// behind once it is gone: window contexts not given back by ReleaseDC,
// GDI objects in the handle table (stock objects included) and window
// surfaces still alive (a surface outlives its window while a bitmap or a
// context still shows it).
struct PaintingResources {
    size_t windowDcs = 0;
    size_t gdiObjects = 0;
    size_t surfaces = 0;
};
PaintingResources LivePaintingResources();
// What formatted text drawing (DrawText) built since the process started:
// lines laid out to be drawn and the units of text they hold. Measuring
// builds none; drawing builds only what can be seen.
struct TextLayoutCounts {
    uint64_t lines = 0;
    uint64_t units = 0;
};
TextLayoutCounts TextLaidOut();
// Where a window's client area begins on its top-level window's surface
// (the host's coordinates, in device pixels).
POINT ClientOriginOnSurface(HWND hwnd);

// Called when a window dies (before WM_NCDESTROY) or is disabled, so that
// focus, capture, hosts and timers let go of it.
std::vector<std::function<void(HWND)>>& DestroyListeners();
std::vector<std::function<void(HWND)>>& DisableListeners();
// The window of LockWindowUpdate, or null.
HWND& LockedWindow();

// ---------------------------------------------------------------------------
// The toolkit side (Host.cpp)

// A top-level window's surface, read-only.
struct SurfaceView {
    const uint8_t* bits = nullptr;
    int width = 0;
    int height = 0;
    int bytesPerLine = 0;
};
bool SurfaceOf(HWND top, SurfaceView& view);
// Retrieval without the toolkit round of PeekMessage.
bool PeekInternal(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT flags);
// Shows what was drawn, on every host (one host at once: RepaintHostNow of
// Integration.h).
void FlushSurfaces();
// The toolkit's events for one round (PeekMessage found nothing).
std::function<void()>& PeekIdleHook();
// The pump drains the queue by itself unless the test kit pumps.
void EnablePump(bool enabled);
// Runs work, handing any exception to the dispatch error handler.
void Barrier(const std::function<void()>& work);
std::function<void(std::exception_ptr)>& DispatchErrorHandler();
// Grabs the pointer for a capture window's host, or frees it (null).
std::function<void(HWND)>& PointerGrabHook();
// The toolkit reports that the application lost the desktop's activation.
void ApplicationDeactivated();
// The toolkit's application font changed: WM_FONTCHANGE to every top-level
// window.
void SystemFontChanged();
// The desktop's reports, each sent to every top-level window: the work area
// changed (WM_SETTINGCHANGE with SPI_SETWORKAREA; the toolkit's own area
// applies again), a screen was added, removed or resized (WM_DISPLAYCHANGE),
// the palette changed (WM_SYSCOLORCHANGE).
void WorkAreaChanged();
void DisplayChanged();
void SystemColoursChanged();
// Test kit: the work area the screen calls answer from now on, in place of
// the toolkit's, reported as a change of the desktop's; ClearWorkArea goes
// back to the toolkit's without a report.
void SetWorkArea(const RECT& area);
void ClearWorkArea();
// The desktop activated a host: its window becomes active unless it is a
// never-activated one, whose activation goes back to the layer's own.
void DesktopActivated(HWND top);
// The deepest window of `top`'s tree under a screen point, or null: what
// the desktop delivers to top's host lies there, whatever the layer's
// z-order puts above it (without a window manager, a window shown later
// covers a topmost one on the screen).
HWND WindowFromPointIn(HWND top, POINT point);
// The first visible, enabled top-level window owned (directly or not) by
// `owner`, top of the z-order first; null when none.
HWND EnabledPopup(HWND owner);
// The layer activated a top-level window: its host is activated and raised.
std::function<void(HWND)>& HostActivationHook();
// The toolkit's reports of the layer's own activations still to come are
// not waited for (the test kit reports an activation of the desktop's).
void ForgetActivationEchoes();
// Told of every focus change (the toolkit switches input methods).
std::function<void(HWND)>& FocusHook();
// The toolkit's key code (a Qt::Key) for a virtual key of a US keyboard;
// Qt::Key_unknown for none.
int QtKeyOfVirtualKey(UINT vk);
// The native window whose widget is or holds `widget` (a QObject*), or null.
HWND NativeOfWidget(void* widget);
// The widget (QWidget*) of a native window, or null.
void* NativeWidget(HWND hwnd);
// The host's QWindow of a shown top-level window (as void*), or null.
void* HostWindowOf(HWND top);
// The host widget (QWidget*) of a top-level window, or null.
void* HostWidgetOf(HWND top);

} // namespace winlayer
