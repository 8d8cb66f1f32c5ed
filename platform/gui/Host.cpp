// The toolkit side of the window layer: the application object that turns
// the toolkit's input into the layer's raw input, one host widget per shown
// top-level window showing its surface, and the pump that drains the
// layer's queue from inside the toolkit's event loop.

#include "LayerInternal.h"
#include "UIThread.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>

// Qt's automatic mnemonics would give Alt+letter to Qt's own widgets.
void qt_set_sequence_auto_mnemonic(bool enable);

using namespace winlayer;

namespace {

// Whole number of device pixels per toolkit unit, taken from the primary screen for every host. A
// ratio of 1.25 gives 1 and 1.5 gives 2; with no screen yet it is 1, so callers can divide by it
// unchecked.
int DeviceScale() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return 1;
    }
    return std::max(1, static_cast<int>(std::lround(screen->devicePixelRatio())));
}

// One host per shown top-level window.
class HostWidget : public QWidget {
public:
    explicit HostWidget(HWND hwnd)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), hwnd_(hwnd) {
        // The first two attributes stop the toolkit from clearing the background, so paintEvent
        // has to cover the exposed area itself. The third leaves the widget's lifetime to the host
        // table: closing must not delete it, DropHost does that.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_DeleteOnClose, false);
        // Without tracking, moves would arrive only while a button is held.
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        setAcceptDrops(false);
    }

    HWND Handle() const { return hwnd_; }
    void AddDirty(const QRect& r) { dirty_ += r; }
    void Flush(bool now) {
        if (dirty_.isEmpty()) {
            return;
        }
        // The start is rounded down and the size up, plus one unit for what rounding the start
        // loses. At scale 2, x 3 and width 4 cover pixels 3 to 6; the result is x 1, width 3,
        // which is pixels 2 to 7. Without the extra unit pixel 6 would stay stale.
        const int s = DeviceScale();
        QRegion logical;
        for (const QRect& r : dirty_) {
            logical += QRect(r.x() / s, r.y() / s, (r.width() + s - 1) / s + 1, (r.height() + s - 1) / s + 1);
        }
        // Cleared before painting, so damage added while repaint runs is kept for the next flush.
        dirty_ = QRegion();
        // repaint paints before it returns; update only schedules, and the toolkit merges several
        // calls into one paint.
        if (now) {
            repaint(logical);
        } else {
            update(logical);
        }
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        SurfaceView view;
        QPainter p(this);
        // A window without a surface is painted white, because nothing else clears an opaque
        // widget.
        if (!SurfaceOf(hwnd_, view)) {
            p.fillRect(e->rect(), Qt::white);
            return;
        }
        // The image wraps the surface's memory without copying it, so the bits must stay valid
        // until drawImage returns.
        const QImage img(view.bits, view.width, view.height, view.bytesPerLine, QImage::Format_RGB32);
        const double ratio = devicePixelRatioF();
        const int s = DeviceScale();
        if (std::abs(ratio - s) > 1e-6) {
            // The platform's ratio differs from the layer's: scale smoothly so
            // that no one-pixel line disappears.
            p.setRenderHint(QPainter::SmoothPixmapTransform);
        }
        // The size is in toolkit units and may be fractional: a surface 801 pixels wide at scale 2
        // is 400.5 units. Dividing as integers would squeeze the image by a pixel.
        const QRectF target(0, 0, view.width / static_cast<double>(s), view.height / static_cast<double>(s));
        p.drawImage(target, img);
    }

private:
    HWND hwnd_;
    QRegion dirty_;
};

// Finds hosts from both sides: by layer window for drawing and state changes, by platform window
// for incoming events. No lock guards the maps, so they belong to the GUI thread. The QPointer
// turns null if the toolkit destroys a widget first; listening records that the destroy listener
// is installed.
struct HostTable {
    std::unordered_map<HWND, QPointer<HostWidget>> byWindow;
    std::unordered_map<QWindow*, HWND> byQWindow;
    bool listening = false;
};

HostTable& Hosts() {
    static HostTable t;
    return t;
}

// Null means either that no host was made for this window or that its widget is already gone.
HostWidget* HostOf(HWND top) {
    auto it = Hosts().byWindow.find(top);
    return it != Hosts().byWindow.end() ? it->second.data() : nullptr;
}

// Forgets a destroyed window's host; a window that never had one is ignored, so the destroy
// listener can call this for any window.
void DropHost(HWND top) {
    HostTable& t = Hosts();
    auto it = t.byWindow.find(top);
    if (it == t.byWindow.end()) {
        return;
    }
    HostWidget* host = it->second.data();
    // Both table entries go before the widget is touched, because hide can send events at once and
    // notify must no longer route them to the dying window.
    t.byWindow.erase(it);
    for (auto q = t.byQWindow.begin(); q != t.byQWindow.end();) {
        q = q->second == top ? t.byQWindow.erase(q) : std::next(q);
    }
    if (host != nullptr) {
        host->hide();
        // Deleted later rather than here, since the window may be destroyed from inside an event
        // of this very widget.
        host->deleteLater();
    }
}

// ---------------------------------------------------------------------------
// The pump

class Pump : public QObject {
public:
    Pump() {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { Request(); });
    }

    void Request() {
        // The exchange lets only the first of several requests post an event. The enabled test
        // comes first, so a request refused while the pump is off does not leave the flag set and
        // block later ones.
        if (!enabled.load() || requested_.exchange(true)) {
            return;
        }
        QCoreApplication::postEvent(this, new QEvent(QEvent::User), Qt::HighEventPriority);
    }

    // Arms one timer at the earliest due time of the layer's timers.
    void ArmTimer() {
        uint32_t due = 0;
        if (!NextTimerDue(due)) {
            timer_.stop();
            return;
        }
        // The signed difference survives the wrap of the tick counter: due 5 with the counter at
        // 0xFFFFFFFB gives 10. An overdue timer gives a negative number, which becomes 0 and fires
        // on the next turn of the event loop.
        const int32_t wait = static_cast<int32_t>(due - GetTickCount());
        timer_.start(std::max(0, wait));
    }

    std::atomic<bool> enabled{true};
    // Set while PeekIdleHook runs toolkit events, so that looking at the queue never dispatches
    // posted messages behind the caller's back.
    bool inPeekIdle = false;

protected:
    void customEvent(QEvent*) override {
        // Cleared before draining: a message posted during the drain can then request another
        // round instead of being left without one.
        requested_ = false;
        Drain();
    }

private:
    void Drain() {
        // A layer loop owns the queue, or a PeekMessage is looking: only sent
        // messages are served here.
        if (!TheQueue().loops.empty() || inPeekIdle) {
            ServeSent();
            return;
        }
        QElapsedTimer clock;
        clock.start();
        MSG msg;
        // A batch is bounded twice, by 1000 messages and by about 16 ms, so neither a flood of
        // quick messages nor a few slow ones can starve the toolkit.
        for (int n = 0; n < 1000; ++n) {
            // The queue is empty: show what was drawn and sleep until the next timer. No new
            // request is needed, as the wake hook makes one.
            if (!PeekInternal(&msg, nullptr, 0, 0, PM_REMOVE)) {
                FlushSurfaces();
                ArmTimer();
                return;
            }
            // Quit ends the toolkit's loop with the exit code in wParam; messages behind it are
            // not dispatched in this round.
            if (msg.message == WM_QUIT) {
                QCoreApplication::exit(static_cast<int>(msg.wParam));
                return;
            }
            // Each message has its own barrier, so an exception ends that message only and the
            // batch goes on. PreTranslate returning true means the message is used up.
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

// Null until the application object exists. The pump belongs to the thread of the first successful
// call, and its events are delivered there; CreateApplication makes that call before it installs
// the wake hook.
Pump* ThePump() {
    static Pump* pump = nullptr;
    if (pump == nullptr && QCoreApplication::instance() != nullptr) {
        pump = new Pump; // lives as long as the application object
    }
    return pump;
}

// ---------------------------------------------------------------------------
// Toolkit input into raw input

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
    switch (k) {
    case Qt::Key_Backspace:
        return VK_BACK;
    case Qt::Key_Tab:
    // The toolkit reports Shift+Tab as a key of its own; here it is Tab again, with Shift known
    // from its own key event.
    case Qt::Key_Backtab:
        return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Shift:
        return VK_SHIFT;
    case Qt::Key_Control:
        return VK_CONTROL;
    case Qt::Key_Alt:
        return VK_MENU;
    case Qt::Key_AltGr:
        return VK_RMENU;
    case Qt::Key_Pause:
        return VK_PAUSE;
    case Qt::Key_CapsLock:
        return VK_CAPITAL;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Insert:
        return VK_INSERT;
    case Qt::Key_Delete:
        return VK_DELETE;
    case Qt::Key_Menu:
        return VK_APPS;
    default:
        break;
    }
    // Punctuation: the key that types it on a US keyboard.
    const QString text = e.text();
    if (text.size() == 1 && text[0].unicode() < 0x80) {
        // The low byte is the virtual key, the high byte the shift state. Shift+1 arrives as an
        // exclamation mark, outside the digit range; its scan is 0x0131 on a US layout, so the
        // mask leaves 0x31, the 1 key.
        const short scan = VkKeyScanA(static_cast<char>(text[0].unicode()));
        if (scan != -1) {
            return static_cast<UINT>(scan & 0xFF);
        }
    }
    return 0;
}

// True for the keys that carry the extended flag on a PC keyboard, which tells the separate arrows
// and the editing block from their twins on the number pad.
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

// From toolkit units inside a host to layer screen pixels. With the window at 100 and scale 2, a
// local x of 10.5 gives 121. Floor matters left of or above the window during a grab: -0.25 gives
// -1, where truncation would give 0 and put the point inside.
POINT LayerPoint(HWND top, const QPointF& local) {
    RECT r{};
    GetWindowRect(top, &r);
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
        // Zero marks a button the layer does not know; its events are eaten without producing
        // input.
        return 0;
    }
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
        // Only vertical turns count. The toolkit uses 120 per notch, the same unit as Windows, so
        // the value passes through unscaled.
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
    // Eaten with no input of their own, so the toolkit does not act on them either.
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
        // X11 key codes lie 8 above the PC scan codes: the A key is 38 there and becomes 30, or
        // 0x1E. Codes up to 8 have no counterpart and give 0.
        const UINT scan = ke->nativeScanCode() > 8 ? (ke->nativeScanCode() - 8) & 0xFF : 0;
        if (vk == VK_RMENU) {
            // AltGr is right Alt with a left Ctrl the keyboard never had.
            if (down) {
                RawKeyInput(true, VK_LCONTROL, 0x1D);
                RawKeyInput(true, VK_RMENU, scan, true);
            } else {
                // Released in the reverse order of the press, so the made-up Ctrl encloses the
                // Alt.
                RawKeyInput(false, VK_RMENU, scan, true);
                RawKeyInput(false, VK_LCONTROL, 0x1D);
            }
            return true;
        }
        // A copy, since the pointer passed to RawKeyInput below must not refer to a temporary
        // string.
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
        auto* ie = static_cast<QInputMethodEvent*>(e);
        const HWND focus = GetFocus();
        const QString commit = ie->commitString();
        // With no focus window there is nobody to type to, and the text is dropped.
        if (focus == nullptr) {
            return true;
        }
        if (!ie->preeditString().isEmpty()) {
            PostMessageA(focus, WM_IME_STARTCOMPOSITION, 0, 0);
        }
        if (!commit.isEmpty()) {
            PostMessageA(focus, WM_IME_STARTCOMPOSITION, 0, 0);
            // One WM_CHAR per UTF-16 unit, so a character beyond the basic plane, such as U+1F600,
            // arrives as two messages, 0xD83D and 0xDE00.
            for (QChar unit : commit) {
                MSG m{};
                m.hwnd = focus;
                m.message = WM_CHAR;
                m.wParam = unit.unicode();
                m.lParam = 1;
                m.time = GetTickCount();
                PostInput(m);
            }
            PostMessageA(focus, WM_IME_ENDCOMPOSITION, 0, 0);
        }
        return true;
    }
    default:
        return false;
    }
}

// The layer's application object.
class LayerApplication : public QApplication {
public:
    LayerApplication(int& argc, char** argv) : QApplication(argc, argv) {}

    bool notify(QObject* receiver, QEvent* e) override {
        if (auto* window = qobject_cast<QWindow*>(receiver)) {
            auto it = Hosts().byQWindow.find(window);
            if (it != Hosts().byQWindow.end() && IsVCLThread()) {
                const HWND top = it->second;
                // Stays false if the handler throws, in which case the toolkit still gets the
                // event.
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

// Fusion without the behaviours that would take keys and wheel turns away
// from the layer.
class LayerStyle : public QProxyStyle {
public:
    // The proxy style takes ownership of the style it wraps.
    LayerStyle() : QProxyStyle(QStyleFactory::create("Fusion")) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_MenuBar_AltKeyNavigation || hint == SH_TabBar_AllowWheelScrolling) {
            return 0;
        }
        return QProxyStyle::styleHint(hint, option, widget, returnData);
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
        // Each semicolon ends an item, the appended one ending the last. "A=1.25;1.5" becomes
        // "A=1;2;": the name is kept with its equals sign, and empty items are left out.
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

// Runs work so that its exceptions end here rather than unwind through the toolkit, whose code is
// not built for that. Without an installed handler the error is only printed and the program goes
// on.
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

// Builds the application object and connects the layer's hooks to the toolkit. The environment is
// settled first, since the toolkit reads it during construction. The toolkit keeps referring to
// argc and argv, so both must outlive the application.
void CreateApplication(int& argc, char** argv) {
    // A platform chosen by the user is left alone, and the switch is made only where an X display
    // is available too.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("WAYLAND_DISPLAY") != nullptr &&
        std::getenv("DISPLAY") != nullptr) {
        // Windows place themselves; a Wayland session does not let them.
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    RoundScaleVariables();
    auto* app = new LayerApplication(argc, argv);
    // Hosts are hidden and shown as layer windows change, so the last one vanishing must not end
    // the program; WM_QUIT does that.
    app->setQuitOnLastWindowClosed(false);
    app->setStyle(new LayerStyle);
    qt_set_sequence_auto_mnemonic(false);
    // Catches drawing done outside a pump round: before the loop sleeps, whatever is dirty is
    // scheduled for painting.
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
    // Called when a layer loop has nothing to do. Damage is flushed and the timer armed before
    // blocking, because processEvents sleeps until some event arrives and would otherwise sleep
    // past a due layer timer.
    SetWaitHook([](const char*) {
        Pump* p = ThePump();
        FlushSurfaces();
        if (p != nullptr) {
            p->ArmTimer();
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    });
    // Any present grab is released first, so a null capture simply frees the pointer. The grab
    // goes to the host of the capture's root window, as child windows have no host, and only if it
    // is visible.
    PointerGrabHook() = [](HWND capture) {
        if (QWidget* grabber = QWidget::mouseGrabber()) {
            grabber->releaseMouse();
        }
        if (capture != nullptr) {
            if (HostWidget* host = HostOf(GetAncestor(capture, GA_ROOT)); host != nullptr && host->isVisible()) {
                host->grabMouse();
            }
        }
    };
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, [](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive && IsVCLThread()) {
            Barrier([] { ApplicationDeactivated(); });
        }
    });
    PeekIdleHook() = [] {
        Pump* p = ThePump();
        FlushSurfaces();
        if (p != nullptr) {
            // Toolkit events run here without waiting. A pump event among them sees the flag and
            // serves sent messages only.
            p->inPeekIdle = true;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (p != nullptr) {
            p->inPeekIdle = false;
        }
    };
}

// Stops or allows new requests only; a pump event already posted still drains the queue.
void EnablePump(bool enabled) {
    if (Pump* p = ThePump()) {
        p->enabled = enabled;
    }
}

// Brings the host in line with its window's style and rectangle, creating it on first show. Hiding
// keeps the host for the next show; only destruction drops it. Before the application object
// exists there is nothing to do.
void TopLevelChanged(HWND top) {
    if (QCoreApplication::instance() == nullptr) {
        return;
    }
    HostTable& t = Hosts();
    // Registered once, however many windows follow.
    if (!t.listening) {
        t.listening = true;
        DestroyListeners().push_back([](HWND hwnd) { DropHost(hwnd); });
    }
    WindowRecord* w = Find(top);
    if (w == nullptr) {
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
    if (host == nullptr) {
        host = new HostWidget(top);
        // Asking for the id forces the platform window into being; before that windowHandle may be
        // null and no input would be routed.
        host->winId(); // the host's own platform window, for the event table
        t.byWindow[top] = host;
        if (QWindow* qw = host->windowHandle()) {
            t.byQWindow[qw] = top;
        }
    }
    const int s = DeviceScale();
    // Device pixels become toolkit units: at scale 2, a window at 200,100 of size 801 by 600
    // becomes 100,50 and 400 by 300. The minimum of 1 keeps an empty window a valid size.
    host->setGeometry(w->rect.Left / s, w->rect.Top / s, std::max(1, w->rect.Width() / s),
                      std::max(1, w->rect.Height() / s));
    if (!host->isVisible()) {
        host->show();
    }
    // In device pixels, undivided, because Flush does the conversion.
    host->AddDirty(QRect(0, 0, w->rect.Width(), w->rect.Height()));
    SyncNatives(top);
}

// Only records damage, in pixels of the top-level surface; it reaches the screen at the next
// flush. Windows without a host are ignored.
void SurfaceDrawn(HWND top, const RECT& box) {
    if (HostWidget* host = HostOf(top)) {
        host->AddDirty(QRect(box.Left, box.Top, box.Width(), box.Height()));
    }
}

void FlushSurfaces() {
    for (auto& [hwnd, host] : Hosts().byWindow) {
        if (host) {
            // Scheduling instead of painting here keeps paint code from running while the table is
            // being walked.
            host->Flush(false);
        }
    }
}

// Paints pending damage before returning, for callers that cannot wait for the event loop. A
// hidden host is left as it is, with its damage kept.
void RepaintHostNow(HWND top) {
    if (HostWidget* host = HostOf(top); host != nullptr && host->isVisible()) {
        host->Flush(true);
    }
}

// Untyped, so the interface needs no toolkit headers; null when the window has no host.
void* HostWidgetOf(HWND top) {
    return HostOf(top);
}

// The host's platform window (test kit, tools).
void* HostWindowOf(HWND top) {
    HostWidget* host = HostOf(top);
    return host != nullptr ? host->windowHandle() : nullptr;
}

} // namespace winlayer
