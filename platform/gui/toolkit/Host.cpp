// The toolkit side of the window layer: the application object that turns
// the toolkit's input into the layer's raw input, one host widget per shown
// top-level window showing its surface, and the pump that drains the
// layer's queue from inside the toolkit's event loop.

#include "Drop_p.h"
#include "LayerInternal.h"
#include "Resources.h"
#include "ToolkitIntegration_p.h"
#include "UIThread.h"

#include "platform/rtl/AnsiString.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QEvent>
#include <QIcon>
#include <QIconEngine>
#include <QImage>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QProxyStyle>
#include <QScreen>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

// Qt's automatic mnemonics would give Alt+letter to Qt's own widgets.
void qt_set_sequence_auto_mnemonic(bool enable);

using namespace winlayer;

namespace {

int DeviceScale() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return 1;
    }
    return std::max(1, static_cast<int>(std::lround(screen->devicePixelRatio())));
}

// A window that never becomes active: hints, drop-downs, floating bars and
// children set loose from their parents.
bool NeverActivated(const WindowRecord& w) {
    return (w.exStyle & WS_EX_NOACTIVATE) != 0 || (w.style & WS_CHILD) != 0;
}

// A hint: a never-activated window the mouse goes through.
bool IsHint(const WindowRecord& w) {
    return NeverActivated(w) && (w.exStyle & WS_EX_TRANSPARENT) != 0;
}

// The host's kind follows the window's.
Qt::WindowFlags HostFlags(const WindowRecord& w) {
    Qt::WindowFlags f;
    if (NeverActivated(w) || IsToolPopup(w)) {
        f = (IsHint(w) ? Qt::ToolTip : Qt::Tool) | Qt::FramelessWindowHint |
            Qt::WindowDoesNotAcceptFocus;
        if (IsHint(w)) {
            f |= Qt::WindowTransparentForInput;
        }
        if ((IsHint(w) || (w.exStyle & WS_EX_TOPMOST) != 0) &&
            QGuiApplication::platformName() == "xcb") {
            // Hints, menus and drop-downs place themselves.
            f |= Qt::X11BypassWindowManagerHint;
        }
    } else if (Decorated(w)) {
        const bool dialogFrame =
            ((w.style & WS_DLGFRAME) != 0 || (w.exStyle & WS_EX_DLGMODALFRAME) != 0) &&
            (w.style & WS_THICKFRAME) == 0;
        f = (w.owner != nullptr && dialogFrame ? Qt::Dialog : Qt::Window) |
            Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if ((w.style & WS_SYSMENU) != 0) {
            f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        }
        if ((w.style & WS_MINIMIZEBOX) != 0) {
            f |= Qt::WindowMinimizeButtonHint;
        }
        if ((w.style & WS_MAXIMIZEBOX) != 0) {
            f |= Qt::WindowMaximizeButtonHint;
        }
    } else {
        f = Qt::Window | Qt::FramelessWindowHint;
    }
    if ((w.exStyle & WS_EX_TOPMOST) != 0) {
        f |= Qt::WindowStaysOnTopHint;
    }
    return f;
}

// The layer's own changes to a host, told apart from the desktop's.
struct Applying {
    static int& Depth() {
        static int depth = 0;
        return depth;
    }
    Applying() { ++Depth(); }
    ~Applying() { --Depth(); }
    Applying(const Applying&) = delete;
    Applying& operator=(const Applying&) = delete;
    static bool Now() { return Depth() > 0; }
};

// One host per shown top-level window.
class HostWidget : public QWidget {
public:
    HostWidget(HWND hwnd, Qt::WindowFlags flags) : QWidget(nullptr, flags), hwnd_(hwnd) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_DeleteOnClose, false);
        const bool never = (flags & Qt::WindowDoesNotAcceptFocus) != 0;
        setAttribute(Qt::WA_ShowWithoutActivating, never);
        setAttribute(Qt::WA_TransparentForMouseEvents,
                     (flags & Qt::WindowTransparentForInput) != 0);
        setMouseTracking(true);
        setFocusPolicy(never ? Qt::NoFocus : Qt::StrongFocus);
        setAcceptDrops(false);
    }

    HWND Handle() const { return hwnd_; }
    // Geometries the layer asked for: the desktop's reports of them are
    // echoes, not moves of its own.
    void Requested(const QRect& r) {
        requested_.push_back(r);
        if (requested_.size() > 8) {
            requested_.erase(requested_.begin());
        }
    }
    bool IsEcho(const QRect& r) const {
        return std::find(requested_.begin(), requested_.end(), r) != requested_.end();
    }
    void AddDirty(const QRect& r) { dirty_ += r; }
    // The window's icons (the small one as the caption shows it: its own,
    // else the big one) as the desktop's window icon; made again only when
    // a handle changed, as TopLevelChanged comes at every move.
    void ShowIcons(HICON big, HICON small) {
        if (iconsShown_ && big == big_ && small == small_) {
            return;
        }
        iconsShown_ = true;
        big_ = big;
        small_ = small;
        QIcon icon;
        for (HICON handle : {big, small}) {
            TResourceImage image;
            if (handle == nullptr || !GetResourceIconImage(handle, image) || image.width <= 0 ||
                image.height <= 0) {
                continue;
            }
            QImage picture(image.width, image.height, QImage::Format_ARGB32);
            for (int y = 0; y < image.height; ++y) {
                std::copy_n(image.pixels.begin() + static_cast<std::ptrdiff_t>(y) * image.width,
                            image.width, reinterpret_cast<uint32_t*>(picture.scanLine(y)));
            }
            icon.addPixmap(QPixmap::fromImage(picture));
            if (small == big) {
                break;
            }
        }
        setWindowIcon(icon);
    }
    void Flush(bool now) {
        if (dirty_.isEmpty()) {
            return;
        }
        const int s = DeviceScale();
        // Where the platform's ratio is the layer's, each logical pixel is a
        // square of whole device pixels and the drawn box covers exactly the
        // logical pixels it touches: a pixel more would reach the scroll bars
        // beside a client area and repaint them with every paint of it. A
        // smooth scaling reads the neighbours of each pixel, so there the box
        // keeps a pixel of margin.
        const int margin = std::abs(devicePixelRatioF() - s) > 1e-6 ? 1 : 0;
        const auto down = [s](int v) { return v >= 0 ? v / s : -((-v + s - 1) / s); };
        const auto up = [s](int v) { return v >= 0 ? (v + s - 1) / s : -(-v / s); };
        QRegion logical;
        for (const QRect& r : dirty_) {
            const int left = down(r.x()) - margin;
            const int top = down(r.y()) - margin;
            const int right = up(r.x() + r.width()) + margin;
            const int bottom = up(r.y() + r.height()) + margin;
            logical += QRect(left, top, right - left, bottom - top);
        }
        dirty_ = QRegion();
        if (now) {
            repaint(logical);
        } else {
            update(logical);
        }
    }

protected:
    // The desktop's close request becomes the window's WM_SYSCOMMAND.
    void closeEvent(QCloseEvent* e) override {
        e->ignore();
        const HWND hwnd = hwnd_;
        Barrier([hwnd] {
            const WindowRecord* w = Find(hwnd);
            if (w != nullptr && (w->style & WS_DISABLED) == 0) {
                SendMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
            }
        });
    }

    // Minimising and maximising by the desktop go through ShowWindow; a
    // disabled window keeps its state.
    void changeEvent(QEvent* e) override {
        QWidget::changeEvent(e);
        if (e->type() != QEvent::WindowStateChange || Applying::Now()) {
            return;
        }
        const HWND hwnd = hwnd_;
        const Qt::WindowStates state = windowState();
        Barrier([hwnd, state] {
            const WindowRecord* w = Find(hwnd);
            if (w == nullptr) {
                return;
            }
            if ((w->style & WS_DISABLED) != 0) {
                TopLevelChanged(hwnd);
                return;
            }
            const int command = (state & Qt::WindowMinimized) != 0   ? SW_MINIMIZE
                                : (state & Qt::WindowMaximized) != 0 ? SW_MAXIMIZE
                                                                     : SW_RESTORE;
            ShowWindow(hwnd, command);
            TopLevelChanged(hwnd);
        });
    }

    void paintEvent(QPaintEvent* e) override {
        SurfaceView view;
        QPainter p(this);
        if (!SurfaceOf(hwnd_, view)) {
            p.fillRect(e->rect(), Qt::white);
            return;
        }
        const QImage img(view.bits, view.width, view.height, view.bytesPerLine,
                         QImage::Format_RGB32);
        const double ratio = devicePixelRatioF();
        const int s = DeviceScale();
        if (std::abs(ratio - s) > 1e-6) {
            // The platform's ratio differs from the layer's: scale smoothly so
            // that no one-pixel line disappears.
            p.setRenderHint(QPainter::SmoothPixmapTransform);
        }
        const QRectF target(0, 0, view.width / static_cast<double>(s),
                            view.height / static_cast<double>(s));
        p.drawImage(target, img);
    }

private:
    HWND hwnd_;
    QRegion dirty_;
    std::vector<QRect> requested_;
    bool iconsShown_ = false;
    HICON big_ = nullptr;
    HICON small_ = nullptr;
};

struct HostTable {
    std::unordered_map<HWND, QPointer<HostWidget>> byWindow;
    std::unordered_map<QWindow*, HWND> byQWindow;
    bool listening = false;
};

HostTable& Hosts() {
    static HostTable t;
    return t;
}

HostWidget* HostOf(HWND top) {
    auto it = Hosts().byWindow.find(top);
    return it != Hosts().byWindow.end() ? it->second.data() : nullptr;
}

void DropHost(HWND top) {
    HostTable& t = Hosts();
    auto it = t.byWindow.find(top);
    if (it == t.byWindow.end()) {
        return;
    }
    HostWidget* host = it->second.data();
    t.byWindow.erase(it);
    for (auto q = t.byQWindow.begin(); q != t.byQWindow.end();) {
        q = q->second == top ? t.byQWindow.erase(q) : std::next(q);
    }
    if (host != nullptr) {
        host->hide();
        host->deleteLater();
    }
}

// ---------------------------------------------------------------------------
// The pump

// An event posted from another thread reaches the UI thread through the
// toolkit's own locks, which the thread sanitizer cannot see (the toolkit is
// not built with it): the event made on the worker would look raced when the
// UI thread reads it. The hand-over is told to the sanitizer instead.
#if defined(__SANITIZE_THREAD__)
void PostedEventLeaves(QEvent* e) {
    __tsan_release(e);
}
void PostedEventArrives(QEvent* e) {
    __tsan_acquire(e);
}
#else
void PostedEventLeaves(QEvent*) {}
void PostedEventArrives(QEvent*) {}
#endif

class Pump : public QObject {
public:
    Pump() {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { Request(); });
    }

    void Request() {
        if (!enabled.load() || requested_.exchange(true)) {
            return;
        }
        auto* wake = new QEvent(QEvent::User);
        PostedEventLeaves(wake);
        QCoreApplication::postEvent(this, wake, Qt::HighEventPriority);
    }

    // Arms one timer at the earliest due time of the layer's timers.
    void ArmTimer() {
        uint32_t due = 0;
        if (!NextTimerDue(due)) {
            timer_.stop();
            return;
        }
        const int32_t wait = static_cast<int32_t>(due - GetTickCount());
        timer_.start(std::max(0, wait));
    }

    std::atomic<bool> enabled{true};
    bool inPeekIdle = false;

protected:
    void customEvent(QEvent*) override {
        requested_ = false;
        Drain();
    }

private:
    void Drain() {
        // A layer loop owns the queue, or a PeekMessage is looking: only sent
        // messages are served here. Under a toolkit loop the pump drains on.
        const std::vector<const char*>& loops = TheQueue().loops;
        if ((!loops.empty() && !IsToolkitLoop(loops.back())) || inPeekIdle) {
            ServeSent();
            return;
        }
        QElapsedTimer clock;
        clock.start();
        MSG msg;
        for (int n = 0; n < 1000; ++n) {
            if (!PeekInternal(&msg, nullptr, 0, 0, PM_REMOVE)) {
                FlushSurfaces();
                ArmTimer();
                return;
            }
            if (msg.message == WM_QUIT) {
                QCoreApplication::exit(static_cast<int>(msg.wParam));
                return;
            }
            Barrier([&] {
                if (!PreTranslate(msg)) {
                    TranslateMessage(&msg);
                    DispatchMessageA(&msg);
                }
            });
            if (clock.elapsed() >= 16) {
                break;
            }
        }
        // A batch ends here; the rest waits for the next round, so the
        // toolkit's own events keep flowing.
        FlushSurfaces();
        Request();
    }

    std::atomic<bool> requested_{false};
    QTimer timer_;
};

Pump* ThePump() {
    static Pump* pump = nullptr;
    if (pump == nullptr && QCoreApplication::instance() != nullptr) {
        pump = new Pump; // lives as long as the application object
    }
    return pump;
}

// ---------------------------------------------------------------------------
// Toolkit input into raw input

// Keys with a name on both sides: the layer's virtual key and the toolkit's.
struct NamedKey {
    UINT vk;
    int key;
};
constexpr NamedKey kNamedKeys[] = {
    {VK_BACK, Qt::Key_Backspace}, {VK_TAB, Qt::Key_Tab},         {VK_RETURN, Qt::Key_Return},
    {VK_SHIFT, Qt::Key_Shift},    {VK_CONTROL, Qt::Key_Control}, {VK_MENU, Qt::Key_Alt},
    {VK_RMENU, Qt::Key_AltGr},    {VK_PAUSE, Qt::Key_Pause},     {VK_CAPITAL, Qt::Key_CapsLock},
    {VK_ESCAPE, Qt::Key_Escape},  {VK_SPACE, Qt::Key_Space},     {VK_PRIOR, Qt::Key_PageUp},
    {VK_NEXT, Qt::Key_PageDown},  {VK_END, Qt::Key_End},         {VK_HOME, Qt::Key_Home},
    {VK_LEFT, Qt::Key_Left},      {VK_UP, Qt::Key_Up},           {VK_RIGHT, Qt::Key_Right},
    {VK_DOWN, Qt::Key_Down},      {VK_INSERT, Qt::Key_Insert},   {VK_DELETE, Qt::Key_Delete},
    {VK_APPS, Qt::Key_Menu},
};

UINT VirtualKeyOf(const QKeyEvent& e) {
    const int k = e.key();
    if (k >= Qt::Key_A && k <= Qt::Key_Z) {
        return static_cast<UINT>('A' + (k - Qt::Key_A));
    }
    if (k >= Qt::Key_0 && k <= Qt::Key_9) {
        return static_cast<UINT>('0' + (k - Qt::Key_0));
    }
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24) {
        return static_cast<UINT>(VK_F1 + (k - Qt::Key_F1));
    }
    if (k == Qt::Key_Backtab) {
        return VK_TAB;
    }
    if (k == Qt::Key_Enter) {
        return VK_RETURN;
    }
    for (const NamedKey& n : kNamedKeys) {
        if (n.key == k) {
            return n.vk;
        }
    }
    // Punctuation: the key that types it on a US keyboard.
    const QString text = e.text();
    if (text.size() == 1 && text[0].unicode() < 0x80) {
        const short scan = VkKeyScanA(static_cast<char>(text[0].unicode()));
        if (scan != -1) {
            return static_cast<UINT>(scan & 0xFF);
        }
    }
    return 0;
}

bool ExtendedKey(UINT vk) {
    switch (vk) {
    case VK_PRIOR:
    case VK_NEXT:
    case VK_END:
    case VK_HOME:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
    case VK_INSERT:
    case VK_DELETE:
    case VK_RMENU:
    case VK_RCONTROL:
        return true;
    default:
        return false;
    }
}

// The host shows the window less the window manager's allowance.
RECT HostRect(const WindowRecord& w) {
    const RECT d = DecorationInsets(w);
    return RECT(w.rect.Left + d.Left, w.rect.Top + d.Top,
                std::max(w.rect.Left + d.Left, w.rect.Right - d.Right),
                std::max(w.rect.Top + d.Top, w.rect.Bottom - d.Bottom));
}

POINT LayerPoint(HWND top, const QPointF& local) {
    const WindowRecord* w = Find(top);
    const RECT r = w != nullptr ? HostRect(*w) : RECT();
    const int s = DeviceScale();
    return POINT{r.Left + static_cast<int>(std::floor(local.x() * s)),
                 r.Top + static_cast<int>(std::floor(local.y() * s))};
}

int ButtonNumber(Qt::MouseButton b) {
    switch (b) {
    case Qt::LeftButton:
        return 1;
    case Qt::RightButton:
        return 2;
    case Qt::MiddleButton:
        return 3;
    default:
        return 0;
    }
}

// A composition open in a window: its end is told once.
HWND& Composing() {
    static HWND composing = nullptr;
    return composing;
}

// An input method's event for the focus window: the composition's start and
// end, and one WM_CHAR per committed unit through the queue.
void InputMethodToLayer(HWND focus, const QInputMethodEvent& ie) {
    // All of it in the input queue, so it keeps its order.
    auto queue = [focus](UINT message, WPARAM wParam, LPARAM lParam) {
        QueueInput(focus, message, wParam, lParam);
    };
    const QString commit = ie.commitString();
    HWND& composing = Composing();
    if ((!ie.preeditString().isEmpty() || !commit.isEmpty()) && composing != focus) {
        composing = focus;
        queue(WM_IME_STARTCOMPOSITION, 0, 0);
    }
    for (QChar unit : commit) {
        queue(WM_CHAR, unit.unicode(), 1);
    }
    if (composing == focus && ie.preeditString().isEmpty()) {
        composing = nullptr;
        queue(WM_IME_ENDCOMPOSITION, 0, 0);
    }
}

// An input method's event for a native's widget: the preedit goes to the
// widget, the committed text comes back through the queue, so a handler
// may still swallow a character.
bool NativeInputMethod(QObject* receiver, QEvent* e) {
    if (e->type() != QEvent::InputMethod || !IsVCLThread()) {
        return false;
    }
    const HWND native = NativeOfWidget(receiver);
    if (native == nullptr) {
        return false;
    }
    auto* ie = static_cast<QInputMethodEvent*>(e);
    Barrier([&] { InputMethodToLayer(native, *ie); });
    if (ie->commitString().isEmpty()) {
        return false; // the preedit alone: the widget shows it
    }
    QInputMethodEvent preedit(ie->preeditString(), ie->attributes());
    QCoreApplication::sendEvent(receiver, &preedit);
    return true;
}

// Turns a toolkit event addressed to a host into raw input; true when the
// event belongs to the layer (and is eaten).
bool ToRawInput(HWND top, QEvent* e) {
    switch (e->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease: {
        auto* me = static_cast<QMouseEvent*>(e);
        const POINT p = LayerPoint(top, me->position());
        if (e->type() == QEvent::MouseMove) {
            RawMouseInput(RawMouseKind::Move, p);
        } else if (const int button = ButtonNumber(me->button()); button != 0) {
            RawMouseInput(e->type() == QEvent::MouseButtonPress ? RawMouseKind::Press
                                                                : RawMouseKind::Release,
                          p, button);
        }
        return true;
    }
    case QEvent::MouseButtonDblClick:
        return true; // the layer makes its own double clicks
    case QEvent::Wheel: {
        auto* we = static_cast<QWheelEvent*>(e);
        const int delta = we->angleDelta().y();
        if (delta != 0) {
            RawMouseInput(RawMouseKind::Wheel, LayerPoint(top, we->position()), 0, delta);
        }
        return true;
    }
    case QEvent::Leave:
        RawMouseInput(RawMouseKind::Leave, POINT{0, 0});
        return true;
    case QEvent::Enter:
    case QEvent::ContextMenu:
    case QEvent::ShortcutOverride:
        return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto* ke = static_cast<QKeyEvent*>(e);
        const bool down = e->type() == QEvent::KeyPress;
        const UINT vk = VirtualKeyOf(*ke);
        if (vk == 0) {
            return true;
        }
        const UINT scan = ke->nativeScanCode() > 8 ? (ke->nativeScanCode() - 8) & 0xFF : 0;
        if (vk == VK_RMENU) {
            // AltGr is right Alt with a left Ctrl the keyboard never had.
            if (down) {
                RawKeyInput(true, VK_LCONTROL, 0x1D);
                RawKeyInput(true, VK_RMENU, scan, true);
            } else {
                RawKeyInput(false, VK_RMENU, scan, true);
                RawKeyInput(false, VK_LCONTROL, 0x1D);
            }
            return true;
        }
        const std::u16string text(reinterpret_cast<const char16_t*>(ke->text().utf16()),
                                  static_cast<size_t>(ke->text().size()));
        // Control characters come from the key itself, as Windows makes them.
        const bool printable = !text.empty() && text[0] >= 0x20 && text[0] != 0x7F;
        std::u16string typed = printable ? text : std::u16string();
        if (!printable && down) {
            if (vk == VK_RETURN) {
                typed = u"\r";
            } else if (vk == VK_BACK) {
                typed = u"\b";
            } else if (vk == VK_ESCAPE) {
                typed = u"\x1b";
            } else if (vk == VK_TAB) {
                typed = u"\t";
            }
        }
        // No text at all means the key types nothing (a dead key, an arrow);
        // any other control character comes from the layout table.
        const char16_t* reported = !typed.empty() ? typed.c_str() : (text.empty() ? u"" : nullptr);
        RawKeyInput(down, vk, scan, ExtendedKey(vk), reported);
        return true;
    }
    case QEvent::InputMethod: {
        const HWND focus = GetFocus();
        if (focus != nullptr) {
            InputMethodToLayer(focus, *static_cast<QInputMethodEvent*>(e));
        }
        return true;
    }
    default:
        return false;
    }
}

// The desktop moved or resized a host: the window follows through
// SetWindowPos, unless this is the echo of the layer's own placing.
void DesktopPlaced(HWND top, QWindow* window) {
    HostWidget* host = HostOf(top);
    const WindowRecord* w = Find(top);
    if (host == nullptr || w == nullptr || Applying::Now()) {
        return;
    }
    const QRect g = window->geometry();
    if (host->IsEcho(g)) {
        return;
    }
    const int s = DeviceScale();
    const RECT d = DecorationInsets(*w);
    Applying applying;
    host->Requested(g);
    SetWindowPos(top, nullptr, g.x() * s - d.Left, g.y() * s - d.Top,
                 g.width() * s + d.Left + d.Right, g.height() * s + d.Top + d.Bottom,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// Hosts the layer asked the desktop to activate, whose activation reports
// are echoes.
std::vector<QWindow*>& ActivationEchoes() {
    static std::vector<QWindow*> echoes;
    return echoes;
}

// Toolkit events being delivered on this thread, the nested ones included.
thread_local int deliveringEvents = 0;

// The widgets and hosts of destroyed windows are deleted later, which the
// toolkit does only when one of its own event loops runs or has returned. The
// layer's loop is its message loop (GetMessage and PeekMessage run rounds of
// the toolkit's events): with no toolkit loop running, what was deleted later
// outside any toolkit event would be kept for the life of the process, and
// every widget kept makes each activation of a window cost more. So when no
// toolkit loop runs and no toolkit event is being delivered, nothing of the
// toolkit's is on the stack and such objects are deleted at the end of the
// round.
void DeleteLaterObjectsAtTopLevel() {
    if (deliveringEvents == 0 && QThread::currentThread()->loopLevel() == 0) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The letter an item's text underlines ("E&xit": X), upper case; none when
// it underlines nothing ("&&" is an ampersand).
QChar MnemonicOf(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size() && text[i] != '\t'; ++i) {
        if (text[i] != '&') {
            continue;
        }
        if (text[i + 1] != '&') {
            return text[i + 1].toUpper();
        }
        ++i;
    }
    return QChar();
}

// The toolkit's own mnemonics are off (they would give Alt+letter to its
// widgets), so an open menu's letters are chosen here, as the desktop's
// menus do: the one item that underlines the letter is chosen (a sub-menu
// opens), several take the highlight in turn; other keys are the menu's.
bool ChooseByMnemonic(QMenu& menu, const QKeyEvent& e) {
    if (e.type() != QEvent::KeyPress || e.text().size() != 1 ||
        (e.modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) != 0) {
        return false;
    }
    const QChar letter = e.text().at(0).toUpper();
    if (!letter.isPrint() || letter.isSpace()) {
        return false;
    }
    std::vector<QAction*> hits;
    for (QAction* a : menu.actions()) {
        if (a->isVisible() && a->isEnabled() && !a->isSeparator() &&
            MnemonicOf(a->text()) == letter) {
            hits.push_back(a);
        }
    }
    if (hits.empty()) {
        return false;
    }
    if (hits.size() > 1) {
        auto next = std::find(hits.begin(), hits.end(), menu.activeAction());
        menu.setActiveAction(next == hits.end() || next + 1 == hits.end() ? hits.front()
                                                                          : *(next + 1));
        return true;
    }
    menu.setActiveAction(hits.front());
    QKeyEvent choose(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(&menu, &choose);
    return true;
}

// A key pressed or released while a toolkit pop-up is open.
bool KeyForOpenPopup(const QEvent* e) {
    return (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) &&
           QApplication::activePopupWidget() != nullptr;
}

// The layer's application object.
class LayerApplication : public QApplication {
public:
    LayerApplication(int& argc, char** argv) : QApplication(argc, argv) {}

    bool notify(QObject* receiver, QEvent* e) override {
        PostedEventArrives(e);
        struct Delivering {
            Delivering() { ++deliveringEvents; }
            ~Delivering() { --deliveringEvents; }
        } delivering;
        if (e->type() == QEvent::InputMethod && receiver->isWidgetType()) {
            if (NativeInputMethod(receiver, e)) {
                return true;
            }
            if (auto* host = dynamic_cast<HostWidget*>(receiver);
                host != nullptr && IsVCLThread()) {
                bool eaten = false;
                Barrier([&] { eaten = ToRawInput(host->Handle(), e); });
                return eaten || QApplication::notify(receiver, e);
            }
        }
        if (auto* menu = qobject_cast<QMenu*>(receiver);
            menu != nullptr && e->type() == QEvent::KeyPress &&
            menu == QApplication::activePopupWidget() &&
            ChooseByMnemonic(*menu, *static_cast<QKeyEvent*>(e))) {
            return true;
        }
        if (auto* window = qobject_cast<QWindow*>(receiver)) {
            auto it = Hosts().byQWindow.find(window);
            if (it != Hosts().byQWindow.end() && IsVCLThread() &&
                (e->type() == QEvent::Move || e->type() == QEvent::Resize)) {
                const bool handled = QApplication::notify(receiver, e);
                const HWND top = it->second;
                Barrier([&] { DesktopPlaced(top, window); });
                return handled;
            }
            if (it != Hosts().byQWindow.end() && IsVCLThread() &&
                (e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove ||
                 e->type() == QEvent::DragLeave || e->type() == QEvent::Drop)) {
                // Drags are the layer's before any native's: natives accept none.
                const HWND top = it->second;
                const POINT p = e->type() == QEvent::DragLeave
                                    ? POINT{0, 0}
                                    : LayerPoint(top, static_cast<QDropEvent*>(e)->position());
                if (e->type() != QEvent::DragLeave) {
                    static_cast<QDropEvent*>(e)->ignore();
                }
                Barrier([&] { HostDragEvent(top, e, p); });
                return true;
            }
            if (it != Hosts().byQWindow.end() && IsVCLThread() && KeyForOpenPopup(e)) {
                // The desktop gives keys to the focused host while a toolkit
                // menu or list is open over it: they choose in that pop-up
                // (letters its items by their underlined letters, arrows,
                // Return, Escape), as the pop-up is the one in charge. A
                // release reaches the layer as well, whose key states would
                // otherwise keep a key held that went down before the pop-up
                // opened (Alt of Alt+F).
                if (e->type() == QEvent::KeyRelease) {
                    const HWND top = it->second;
                    Barrier([&] { ToRawInput(top, e); });
                }
                QWidget* popup = QApplication::activePopupWidget();
                QWidget* target = popup->focusWidget() != nullptr ? popup->focusWidget() : popup;
                return QCoreApplication::sendEvent(target, e);
            }
            if (it != Hosts().byQWindow.end() && IsVCLThread()) {
                const HWND top = it->second;
                bool eaten = false;
                Barrier([&] { eaten = ToRawInput(top, e); });
                if (eaten) {
                    return true;
                }
            }
        }
        return QApplication::notify(receiver, e);
    }
};

// A style's standard icon made only when it is first drawn or measured.
// The style reads an icon's pictures by a reader that first loads every
// image plugin the toolkit has; every menu band asks for its overflow
// button's icon as it is made, though that button rarely shows.
class DeferredStandardIcon : public QIconEngine {
public:
    DeferredStandardIcon(const QStyle* style, QStyle::StandardPixmap which, const QWidget* widget)
        : style_(style), which_(which), widget_(widget) {}
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Icon().pixmap(size, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return Icon().availableSizes(mode, state);
    }
    bool isNull() override { return made_ && icon_.isNull(); }
    QString key() const override { return QStringLiteral("DeferredStandardIcon"); }
    QIconEngine* clone() const override { return new DeferredStandardIcon(*this); }

private:
    const QIcon& Icon() {
        if (!made_) {
            made_ = true;
            icon_ = style_->standardIcon(which_, nullptr, widget_.data());
        }
        return icon_;
    }

    const QStyle* style_;
    QStyle::StandardPixmap which_;
    QPointer<const QWidget> widget_;
    bool made_ = false;
    QIcon icon_;
};

// Fusion without the behaviours that would take keys and wheel turns away
// from the layer.
class LayerStyle : public QProxyStyle {
public:
    LayerStyle() : QProxyStyle(QStyleFactory::create("Fusion")) {}
    QIcon standardIcon(StandardPixmap which, const QStyleOption* option,
                       const QWidget* widget) const override {
        if (option == nullptr && (which == SP_ToolBarHorizontalExtensionButton ||
                                  which == SP_ToolBarVerticalExtensionButton)) {
            return QIcon(new DeferredStandardIcon(baseStyle(), which, widget));
        }
        return QProxyStyle::standardIcon(which, option, widget);
    }
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_MenuBar_AltKeyNavigation || hint == SH_TabBar_AllowWheelScrolling) {
            return 0;
        }
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
    // A track bar's fixed thumb length (its extent across the channel) is
    // kept on the slider as "winThumbLength"; the handle keeps its centre.
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override {
        QRect r = QProxyStyle::subControlRect(control, option, part, widget);
        const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
        const QObject* owner = widget != nullptr   ? widget
                               : option != nullptr ? option->styleObject
                                                   : nullptr;
        if (control != CC_Slider || part != SC_SliderHandle || slider == nullptr ||
            owner == nullptr) {
            return r;
        }
        const QVariant length = owner->property("winThumbLength");
        if (!length.isValid() || length.toInt() <= 0) {
            return r;
        }
        const QPoint centre = r.center();
        if (slider->orientation == Qt::Horizontal) {
            r.setHeight(length.toInt());
            r.moveTop(centre.y() - (length.toInt() - 1) / 2);
        } else {
            r.setWidth(length.toInt());
            r.moveLeft(centre.x() - (length.toInt() - 1) / 2);
        }
        return r;
    }
};

// Integer scale factors only: the layer draws whole device pixels.
void RoundScaleVariables() {
    if (const char* f = std::getenv("QT_SCALE_FACTOR")) {
        const double v = std::atof(f);
        const std::string rounded = std::to_string(std::max(1L, std::lround(v)));
        setenv("QT_SCALE_FACTOR", rounded.c_str(), 1);
    }
    if (const char* list = std::getenv("QT_SCREEN_SCALE_FACTORS")) {
        std::string out;
        std::string item;
        std::string in = list;
        in += ';';
        for (char c : in) {
            if (c != ';') {
                item += c;
                continue;
            }
            if (!item.empty()) {
                // "name=value" or a bare value.
                const size_t eq = item.find('=');
                const std::string name = eq == std::string::npos ? "" : item.substr(0, eq + 1);
                const double v = std::atof(item.c_str() + (eq == std::string::npos ? 0 : eq + 1));
                out += name + std::to_string(std::max(1L, std::lround(v))) + ';';
            }
            item.clear();
        }
        setenv("QT_SCREEN_SCALE_FACTORS", out.c_str(), 1);
    }
}

} // namespace

namespace winlayer {

// Hands every exception thrown by a dispatch to the installed handler; none
// reaches a toolkit frame.
std::function<void(std::exception_ptr)>& DispatchErrorHandler() {
    static std::function<void(std::exception_ptr)> handler;
    return handler;
}

namespace {
DispatchExceptionHandler& PublicHandler() {
    static DispatchExceptionHandler handler = nullptr;
    return handler;
}
} // namespace

void Barrier(const std::function<void()>& work) {
    try {
        work();
    } catch (...) {
        if (DispatchErrorHandler()) {
            DispatchErrorHandler()(std::current_exception());
        } else {
            std::fprintf(stderr, "exception in a message handler\n");
        }
    }
}

// The shape SetCursor asks for shows on the hosts (HostCursor.cpp).
std::function<void(HCURSOR)>& CursorHook();
void ShowCursorOnHosts(HCURSOR cursor);

// The application's font or palette changed (a desktop setting, or the
// program's own setFont or setPalette): the layer's top-level windows hear
// WM_FONTCHANGE or WM_SYSCOLORCHANGE. Installed on the application, it sees
// every object's events; only the application's own one counts.
// The tool host holding the keyboard focus for an edit of its own.
QPointer<QWidget>& KeyHolder() {
    static QPointer<QWidget> holder;
    return holder;
}

// An edit in an owned tool pop-up (a menu window, a floating bar) has the
// layer's focus while the form stays active: the desktop gives keys to the
// window holding the keyboard focus, so the tool host takes it for as long
// as the focus stays inside, and the active window's host takes it back.
void HoldKeysInToolHost(HWND top, QWidget* host) {
    const WindowRecord* w = top != nullptr ? Find(top) : nullptr;
    const bool tool = host != nullptr && w != nullptr && IsToolPopup(*w) && w->owner != nullptr &&
                      top != GetActiveWindow();
    if (tool) {
        QWindow* qw = host->windowHandle();
        KeyHolder() = host;
        if (qw != nullptr && QGuiApplication::focusWindow() != qw) {
            qw->setFlag(Qt::WindowDoesNotAcceptFocus, false);
            ActivationEchoes().push_back(qw); // the layer's own, not the desktop's
            qw->requestActivate();
        }
        return;
    }
    if (QWidget* holder = KeyHolder()) {
        KeyHolder() = nullptr;
        if (QWindow* qw = holder->windowHandle()) {
            qw->setFlag(Qt::WindowDoesNotAcceptFocus, true);
        }
        if (HWND active = GetActiveWindow(); active != nullptr && HostActivationHook()) {
            HostActivationHook()(active);
        }
    }
}

class DesktopChangeFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == qApp && event->type() == QEvent::ApplicationFontChange && IsVCLThread()) {
            Barrier([] { SystemFontChanged(); });
        }
        if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange && IsVCLThread()) {
            Barrier([] { SystemColoursChanged(); });
        }
        return false;
    }
};

void CreateApplication(int& argc, char** argv) {
    static const bool once = [] {
        CursorHook() = [](HCURSOR cursor) { ShowCursorOnHosts(cursor); };
        // Input methods serve windows that want characters; a native's
        // widget has its own.
        FocusHook() = [](HWND focus) {
            const HWND top = focus != nullptr ? GetAncestor(focus, GA_ROOT) : nullptr;
            HostWidget* host = HostOf(top);
            HoldKeysInToolHost(top, host);
            if (host == nullptr) {
                return;
            }
            const bool wants = focus != nullptr &&
                               (SendMessageA(focus, WM_GETDLGCODE, 0, 0) & DLGC_WANTCHARS) != 0;
            if (host->testAttribute(Qt::WA_InputMethodEnabled) != wants) {
                host->setAttribute(Qt::WA_InputMethodEnabled, wants);
                if (QGuiApplication::focusObject() == host) {
                    QGuiApplication::inputMethod()->update(Qt::ImEnabled);
                }
            }
        };
        HostActivationHook() = [](HWND top) {
            HostWidget* host = HostOf(top);
            if (host == nullptr || !host->isVisible()) {
                return;
            }
            QWindow* qw = host->windowHandle();
            if (qw != nullptr && QGuiApplication::focusWindow() != qw) {
                std::vector<QWindow*>& echoes = ActivationEchoes();
                echoes.push_back(qw);
                if (echoes.size() > 8) {
                    echoes.erase(echoes.begin());
                }
            }
            Applying applying;
            host->raise();
            host->activateWindow();
        };
        return true;
    }();
    (void)once;
    if (std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("WAYLAND_DISPLAY") != nullptr &&
        std::getenv("DISPLAY") != nullptr) {
        // Windows place themselves; a Wayland session does not let them.
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    RoundScaleVariables();
    // The desktop finds the program's launcher, icon and name by this name
    // (the Wayland application id); the X window class stays the program's
    // name, which the launcher names as its window class too.
    QGuiApplication::setDesktopFileName(QStringLiteral("quarvel-viewer"));
    auto* app = new LayerApplication(argc, argv);
    app->setQuitOnLastWindowClosed(false);
    app->setStyle(new LayerStyle);
    qt_set_sequence_auto_mnemonic(false);
    if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance()) {
        QObject::connect(d, &QAbstractEventDispatcher::aboutToBlock, [] {
            if (IsVCLThread()) {
                FlushSurfaces();
            }
        });
    }
    ThePump();
    SetWakeHook([] {
        if (Pump* p = ThePump()) {
            p->Request();
        }
    });
    SetWaitHook([](const char*) {
        Pump* p = ThePump();
        FlushSurfaces();
        if (p != nullptr) {
            p->ArmTimer();
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        DeleteLaterObjectsAtTopLevel();
    });
    PointerGrabHook() = [](HWND capture) {
        if (QWidget* grabber = QWidget::mouseGrabber()) {
            grabber->releaseMouse();
        }
        if (capture != nullptr) {
            if (HostWidget* host = HostOf(GetAncestor(capture, GA_ROOT));
                host != nullptr && host->isVisible()) {
                host->grabMouse();
            }
        }
    };
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, [](QWindow* qw) {
        if (qw == nullptr || !IsVCLThread()) {
            return;
        }
        std::vector<QWindow*>& echoes = ActivationEchoes();
        if (auto e = std::find(echoes.begin(), echoes.end(), qw); e != echoes.end()) {
            echoes.erase(echoes.begin(), e + 1);
            return;
        }
        auto it = Hosts().byQWindow.find(qw);
        if (it != Hosts().byQWindow.end()) {
            const HWND top = it->second;
            Barrier([top] { DesktopActivated(top); });
        }
    });
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged,
                     [](Qt::ApplicationState state) {
                         if (state != Qt::ApplicationActive && IsVCLThread()) {
                             Barrier([] { ApplicationDeactivated(); });
                         }
                     });
    qApp->installEventFilter(new DesktopChangeFilter(qApp));
    // The screens' reports reach the windows as the desktop's messages.
    auto watchScreen = [](QScreen* screen) {
        QObject::connect(screen, &QScreen::geometryChanged, qApp, [](const QRect&) {
            if (IsVCLThread()) {
                Barrier([] { DisplayChanged(); });
            }
        });
        QObject::connect(screen, &QScreen::availableGeometryChanged, qApp, [](const QRect&) {
            if (IsVCLThread()) {
                Barrier([] { WorkAreaChanged(); });
            }
        });
    };
    for (QScreen* screen : QGuiApplication::screens()) {
        watchScreen(screen);
    }
    QObject::connect(qApp, &QGuiApplication::screenAdded, [watchScreen](QScreen* screen) {
        watchScreen(screen);
        if (IsVCLThread()) {
            Barrier([] { DisplayChanged(); });
        }
    });
    QObject::connect(qApp, &QGuiApplication::screenRemoved, [](QScreen*) {
        if (IsVCLThread()) {
            Barrier([] { DisplayChanged(); });
        }
    });
    PeekIdleHook() = [] {
        Pump* p = ThePump();
        FlushSurfaces();
        if (p != nullptr) {
            p->inPeekIdle = true;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (p != nullptr) {
            p->inPeekIdle = false;
        }
        DeleteLaterObjectsAtTopLevel();
    };
}

int QtKeyOfVirtualKey(UINT vk) {
    switch (vk) {
    case VK_LSHIFT:
    case VK_RSHIFT:
        return Qt::Key_Shift;
    case VK_LCONTROL:
    case VK_RCONTROL:
        return Qt::Key_Control;
    case VK_LMENU:
        return Qt::Key_Alt;
    default:
        break;
    }
    for (const NamedKey& n : kNamedKeys) {
        if (n.vk == vk) {
            return n.key;
        }
    }
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) {
        return static_cast<int>(vk); // the toolkit's letters and digits share these codes
    }
    if (vk >= 0x60 && vk <= 0x69) {
        return Qt::Key_0 + static_cast<int>(vk - 0x60); // the number pad
    }
    constexpr NamedKey pad[] = {{0x6A, Qt::Key_Asterisk},
                                {0x6B, Qt::Key_Plus},
                                {0x6D, Qt::Key_Minus},
                                {0x6E, Qt::Key_Period},
                                {0x6F, Qt::Key_Slash}};
    for (const NamedKey& n : pad) {
        if (n.vk == vk) {
            return n.key;
        }
    }
    if (vk >= VK_F1 && vk < VK_F1 + 24) {
        return Qt::Key_F1 + static_cast<int>(vk - VK_F1);
    }
    // Punctuation: the character its key types unshifted on a US keyboard.
    for (int c = 0x21; c < 0x7F; ++c) {
        if (VkKeyScanA(static_cast<char>(c)) == static_cast<short>(vk)) {
            return c;
        }
    }
    return Qt::Key_unknown;
}

void ForgetActivationEchoes() {
    ActivationEchoes().clear();
}

void EnablePump(bool enabled) {
    if (Pump* p = ThePump()) {
        p->enabled = enabled;
    }
}

namespace {

// An owned window stays above its owner: the desktop keeps a window above the
// one it is transient for (WM_TRANSIENT_FOR on X11, the parent of a Wayland
// toplevel). The owner may be shown after the window, or change while it is
// hidden (a modal form takes the active window as owner), so it is looked at
// on every change; the platform reads it when the window maps.
void KeepAboveOwner(HostWidget& host, const WindowRecord& w) {
    QWindow* qw = host.windowHandle();
    if (qw == nullptr) {
        return;
    }
    QWindow* above = nullptr;
    if (w.owner != nullptr && w.owner != w.handle) {
        if (QWidget* ownerHost = HostOf(w.owner); ownerHost != nullptr) {
            above = ownerHost->windowHandle();
        }
    }
    if (qw->transientParent() != above) {
        qw->setTransientParent(above);
    }
}

} // namespace

void TopLevelChanged(HWND top) {
    if (QCoreApplication::instance() == nullptr) {
        return;
    }
    HostTable& t = Hosts();
    if (!t.listening) {
        t.listening = true;
        DestroyListeners().push_back([](HWND hwnd) { DropHost(hwnd); });
    }
    WindowRecord* w = Find(top);
    if (w == nullptr) {
        return;
    }
    if (w->parent != nullptr) {
        // Re-parented: drawn on its new parent's surface.
        DropHost(top);
        return;
    }
    HostWidget* host = HostOf(top);
    const bool visible = (w->style & WS_VISIBLE) != 0;
    if (!visible) {
        if (host != nullptr) {
            // A hidden host lets go of the pointer.
            if (QWidget::mouseGrabber() == host) {
                host->releaseMouse();
            }
            host->hide();
        }
        return;
    }
    const Qt::WindowFlags flags = HostFlags(*w);
    if (host != nullptr && host->windowFlags() != flags) {
        // Another kind of window now: another host.
        DropHost(top);
        host = nullptr;
    }
    Applying applying;
    if (host == nullptr) {
        host = new HostWidget(top, flags);
        host->winId(); // the host's own platform window, for the event table
        t.byWindow[top] = host;
        if (QWindow* qw = host->windowHandle()) {
            t.byQWindow[qw] = top;
        }
    }
    KeepAboveOwner(*host, *w);
    if (Decorated(*w)) {
        host->setWindowTitle(QString::fromUtf8(
            AnsiString((w->text + w->titleSuffix).c_str()).ToDisplayUtf8().c_str()));
    }
    host->ShowIcons(WindowIcon(*w, ICON_BIG), WindowIcon(*w, ICON_SMALL2));
    const int s = DeviceScale();
    const RECT hr = HostRect(*w);
    // Whole logical pixels that cover the window: a size the scale does not
    // divide would otherwise lose its last device column or row.
    const QRect geometry(hr.Left / s, hr.Top / s, std::max(1, (hr.Width() + s - 1) / s),
                         std::max(1, (hr.Height() + s - 1) / s));
    const Qt::WindowStates state = (w->style & WS_MINIMIZE) != 0   ? Qt::WindowMinimized
                                   : (w->style & WS_MAXIMIZE) != 0 ? Qt::WindowMaximized
                                                                   : Qt::WindowNoState;
    const Qt::WindowStates shown =
        host->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized);
    if (shown != state) {
        host->setWindowState((host->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized)) |
                             state);
    }
    // A maximised host takes the size the desktop gives it.
    if (state == Qt::WindowNoState && host->geometry() != geometry) {
        host->Requested(geometry);
        host->setGeometry(geometry);
    }
    if (!host->isVisible()) {
        host->show();
    }
    host->AddDirty(QRect(0, 0, hr.Width(), hr.Height()));
    SyncNatives(top);
}

void SurfaceDrawn(HWND top, const RECT& box) {
    if (HostWidget* host = HostOf(top)) {
        host->AddDirty(QRect(box.Left, box.Top, box.Width(), box.Height()));
    }
}

void FlushSurfaces() {
    for (auto& [hwnd, host] : Hosts().byWindow) {
        if (host) {
            host->Flush(false);
        }
    }
}

void RepaintHostNow(HWND top) {
    if (HostWidget* host = HostOf(top); host != nullptr && host->isVisible()) {
        host->Flush(true);
    }
}

void* HostWidgetOf(HWND top) {
    return HostOf(top);
}

// The host's platform window (test kit, tools).
void* HostWindowOf(HWND top) {
    HostWidget* host = HostOf(top);
    return host != nullptr ? host->windowHandle() : nullptr;
}

} // namespace winlayer

DispatchExceptionHandler SetDispatchExceptionHandler(DispatchExceptionHandler handler) {
    RequireUIThread("SetDispatchExceptionHandler");
    const DispatchExceptionHandler previous = PublicHandler();
    PublicHandler() = handler;
    if (handler != nullptr) {
        DispatchErrorHandler() = [handler](std::exception_ptr error) { handler(error); };
    } else {
        DispatchErrorHandler() = nullptr;
    }
    return previous;
}
