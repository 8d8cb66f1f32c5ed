#pragma once
// The window layer's test kit, linked by tests and probes only: a headless
// toolkit on a virtual clock, a reset between tests, pumping and time
// stepping, and a trace of the messages windows receive. Where a layer loop
// would block, the steps given to OnModalIdle run one at a time; with none
// left the process aborts with "layer loop starved", naming the loop and
// the queue, so no test hangs.

#include "FontService.h"
#include "WinUser.h"

#include "platform/rtl/ClockService.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class RecordingPrinter;
class ScriptedDialogs;
class ScriptedHelp;

struct TracedMessage {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// How a native's widget is dressed: the toolkit style it draws with and
// whether that is the window core's own, its palette's colours (active
// group; disabled text apart), and its font (pixel size in device pixels).
struct NativeLook {
    std::string style; // the base style's name, "fusion"
    bool layerStyle = false;
    COLORREF window = 0, windowText = 0, button = 0, buttonText = 0, base = 0, text = 0,
             highlight = 0, highlightedText = 0, light = 0, mid = 0, dark = 0, shadow = 0,
             disabledText = 0;
    std::string family;
    int pixelSize = 0;
};

// A window's pixels as its surface holds them.
struct CapturedImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> rgb; // 0x00RRGGBB, row by row
    // CLR_INVALID outside the image.
    COLORREF At(int x, int y) const;
};

// What painting holds: window contexts not released, live GDI objects
// (stock objects included) and window surfaces alive, whoever keeps them.
struct PaintingCounts {
    size_t windowDcs = 0;
    size_t gdiObjects = 0;
    size_t surfaces = 0;
};

// What formatted text drawing (DrawText) built since the process started:
// the lines it laid out to draw and the units of text they hold.
struct TextLayoutCounts {
    uint64_t lines = 0;
    uint64_t units = 0;
};

class LayerTest {
public:
    // Starts the toolkit (offscreen unless QT_QPA_PLATFORM is set), makes
    // the calling thread the UI thread and installs a virtual clock.
    static void Init();
    // Destroys every window; clears hooks, timers, capture, focus, queues,
    // classes, the trace, the idle steps, the sound function and the dispatch
    // exception handler; aborts when a handle survives.
    // Init and Reset install fresh scripted services (dialogs, help, shell,
    // sound), a recording printer service with a fresh Printer(), the help
    // function of the services, the executable's title and no help file,
    // and the font families of TestFontFamilies().
    static void Reset();
    // The fixed font families the kit installs, in this order: "Arial",
    // "Courier New", "Liberation Serif", "Times New Roman" (scalable) and
    // "Fixed", "Terminal" (raster).
    static std::vector<FontFamilyInfo> TestFontFamilies();
    // The toolkit's event loop serves the layer's queue by itself while
    // `on`, as it does in the program (otherwise the kit pumps). Meanwhile
    // a toolkit dialog is rejected every 10 s, so that a queue left unserved
    // fails a test instead of hanging it.
    static void PumpFromToolkit(bool on);
    // The innermost loop on the layer's loop stack, "" for none.
    static std::string InnermostLoop();
    // On the toolkit's next round, answers its modal dialog open then: a
    // file dialog chooses the path `answer` (the file system's bytes), a
    // colour dialog the colour "#rrggbb", a font dialog the family; null
    // cancels the dialog.
    static void AnswerToolkitDialog(const char* answer);

    // The scripted dialog and help services installed.
    static ScriptedDialogs& Dialogs();
    static ScriptedHelp& Help();
    // The recording printer service installed: what Printer() printed, each
    // page's pixels at its resolution (96 pixels per inch, A4, unless the
    // test changes dpi or the sheet before BeginDoc).
    static RecordingPrinter& Printing();
    // Retrieves and dispatches until nothing is retrievable; answers how many
    // messages were dispatched. Stops at WM_QUIT, leaving it in the queue.
    static int Pump();
    // Delivers the toolkit's pending events and nothing else: with the pump
    // on (PumpFromToolkit), the layer's messages are then dispatched from
    // inside the toolkit's event delivery, as in the running program.
    static void ProcessToolkitEvents();
    // Steps the virtual clock through every due timer up to now + ms,
    // pumping at each step.
    static void Advance(uint32_t ms);
    static VirtualClock& Clock();
    static void OnModalIdle(std::function<void()> step);
    // For tests of other threads: a blocked layer loop waits for a real
    // arrival, for at most timeoutMs each time, before it counts as starved.
    // 0 restores the default (starved at once).
    static void SetBlockingWait(int timeoutMs);

    // What the window shows (its client area's part of its top-level
    // window's surface, natives composed over it).
    static CapturedImage Capture(HWND hwnd);
    // The whole window, its non-client area included (window coordinates;
    // white where the window manager draws the frame).
    static CapturedImage CaptureFrame(HWND hwnd);

    // What the host of a shown top-level window shows (the toolkit's own
    // rendering of it).
    static CapturedImage CaptureHost(HWND top);
    static PaintingCounts LivePainting();
    static TextLayoutCounts TextLaidOut();

    // Input through the toolkit's delivery to the host's window, as a user's
    // would arrive; `client` is in the top-level window's coordinates.
    static void QtMouse(HWND top, RawMouseKind kind, POINT client, int button = 0,
                        int wheelDelta = 0);
    // `vk` is mapped to the toolkit's key (VK_RMENU is AltGr); `text` UTF-8.
    static void QtKey(HWND top, bool down, UINT vk, const char* text = nullptr);
    static void QtInputMethodCommit(HWND top, const char* text);
    // An input method's event as the toolkit delivers it to the focus
    // object: the widget of `hwnd` when it is a native, else its host.
    static void QtInputMethod(HWND hwnd, const char* preedit, const char* commit);
    // A native's widget changes its text by itself (a completer, an input
    // method), outside any replay of the layer's.
    static void QtNativeSetText(HWND hwnd, const char* utf8);
    // The items of the toolkit's open pop-up menu (a native's own menu):
    // their texts without "&" and short cut, "" for a separator; empty when
    // no pop-up menu is open.
    static std::vector<std::string> PopupMenuItems();
    // Triggers the open pop-up menu's item of that text and closes the menu;
    // false when there is no such item.
    static bool ChoosePopupMenuItem(const char* text);
    // A click through the toolkit's own window on item `index` of a native
    // combo box's open list (a move there, a press and a release); false
    // when the list is not open or has no such item.
    static bool QtPickInOpenList(HWND combo, int index);
    // A toolkit fact the layer relies on: with a "&File" menu bar of the
    // toolkit's in the host of `top`, Alt alone and Alt+F typed through the
    // toolkit's delivery leave the toolkit's focus and the bar untouched.
    static bool MenuBarUntouchedByAlt(HWND top);
    // The toolkit's innermost open menu: its items' texts as shown ("-" for
    // a line, a short cut after a tab), empty when no menu is open.
    static std::vector<std::string> QtOpenMenu();
    // Clicks the open menu's item of that text (as QtOpenMenu shows it)
    // through the toolkit's delivery: false when there is no such item.
    static bool QtPickMenuItem(const char* text);
    // Closes every open menu, as Escape would.
    static void QtCloseMenus();
    // The colour of a pixel of the picture the open menu shows beside its
    // item of that text; CLR_INVALID without a picture (or outside it).
    static COLORREF QtMenuItemPicturePixel(const char* text, int x, int y);
    // Picks the item of that text, from inside the toolkit's loop, once a
    // menu run in a nested loop of its own has opened (a pop-up menu); ""
    // closes it without a choice.
    static void QtPickMenuItemWhenOpen(const char* text);
    // Whether the host of `top` takes input methods now.
    static bool InputMethodEnabled(HWND top);

    // A drag of the toolkit's from another program, carrying `urls`
    // (encoded, "file:///tmp/a%20b.raw") and, when given, `text` as
    // text/plain, entered and moved to `client` (the top-level window's
    // client coordinates) and dropped there if accepted; answers whether
    // the drop was taken.
    static bool QtDrop(HWND top, POINT client, const std::vector<std::string>& urls,
                       const char* text = nullptr);

    // The desktop's requests to the host of `top`, as the toolkit reports
    // them: activation, closing, a window state (0 normal, 1 minimised,
    // 2 maximised), and a new place for the host (screen coordinates of the
    // client area, device pixels).
    static void QtActivate(HWND top);
    static void QtClose(HWND top);
    static void QtWindowState(HWND top, int state);
    static void QtPlace(HWND top, RECT client);
    // The toolkit's kind of the host of `top`: "window", "dialog", "tool",
    // "tooltip" or "" without a host; `frameless` tells whether the desktop
    // draws no frame.
    static std::string HostKind(HWND top, bool* frameless = nullptr);
    // The title the host of `top` gives the desktop (UTF-8).
    static std::string HostTitle(HWND top);
    // The platform's own id of the host of `top` (the X window on xcb), 0
    // without a host; and of the host the platform keeps it above (its
    // transient parent), 0 when none.
    static uint64_t HostNativeId(HWND top);
    static uint64_t HostTransientParentId(HWND top);
    // The pictures of the window icon the host of `top` gives the desktop,
    // one per size it holds, the largest first, 0xAARRGGBB row by row; none
    // without a host or an icon.
    struct IconPicture {
        int width = 0;
        int height = 0;
        std::vector<uint32_t> argb;
    };
    static std::vector<IconPicture> HostIcon(HWND top);

    // The device pixel ratio the platform gives the host of `top` (0 without
    // a host), and the layer's own scale (the ratio rounded, at least 1).
    static double HostRatio(HWND top);
    static int LayerScale();
    // Where a native's widget lies on its host (device pixels), or an empty
    // rectangle.
    static RECT NativeGeometry(HWND hwnd);
    // How many of the toolkit's widgets exist (natives, hosts and their parts).
    static int ToolkitWidgetCount();
    // The look of a native's widget (of its innermost widget of a single
    // child, such as a tab strip's bar); all empty without one.
    static NativeLook NativeLookOf(HWND hwnd);

    // True while the host of `top` holds the toolkit's pointer grab.
    static bool PointerGrabbed(HWND top);
    // True once the host of `top` holds the desktop's keyboard focus (the
    // toolkit's events are processed until the display server reports it,
    // a bounded number of rounds).
    static bool HostHoldsKeyboardFocus(HWND top);
    // The toolkit's report that the application lost the desktop's activation.
    static void QtApplicationDeactivated();
    // The toolkit's application font changes (as a desktop setting would
    // change it): the layer hears it as WM_FONTCHANGE.
    static void QtApplicationFontChanged();
    // The desktop's work area becomes `area` (screen pixels): every top-level
    // window hears WM_SETTINGCHANGE(SPI_SETWORKAREA) and the screen calls
    // answer it until the test ends or the toolkit reports an area of its own.
    static void SetWorkArea(RECT area);
    // The toolkit reports the primary screen resized (WM_DISPLAYCHANGE) or
    // the application's palette changed (WM_SYSCOLORCHANGE).
    static void QtScreenResized();
    // The toolkit reports the primary screen's own work area changed.
    static void QtWorkAreaChanged();
    static void QtApplicationPaletteChanged();
    // The cursor the host of `top` shows: "arrow", "wait", "ibeam"... or
    // "bitmap WxH at X,Y" for a picture with its hot spot; "" without a host.
    static std::string HostCursor(HWND top);
    // The toolkit's platform ("offscreen", "xcb", ...).
    static std::string PlatformName();
    // The name of the desktop file the toolkit gives the desktop.
    static std::string DesktopFileName();
    // A pixel as the platform's screen shows the host of `top` (client
    // coordinates of `top`); CLR_INVALID when the platform cannot tell.
    static COLORREF ScreenPixel(HWND top, int x, int y);
    static bool SavePng(const CapturedImage& image, const char* path);

    // The hint the application shows now: its text ("" when none shows),
    // and its window (null when none shows), for its rectangle and pixels.
    static std::string ShownHint();
    static HWND ShownHintWindow();

    // The trace: messages handed to window procedures, in order. An empty
    // window list traces every window.
    static void StartTrace(std::vector<HWND> windows = {});
    static void StopTrace();
    static std::vector<TracedMessage> Trace();
    // Just the message numbers, for the windows traced.
    static std::vector<UINT> TracedNumbers();
    static void ClearTrace();
};
