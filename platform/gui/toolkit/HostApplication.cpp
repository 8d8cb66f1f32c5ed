// The toolkit side of the window layer: the application object that hands
// the toolkit's input to the hosts' raw input, the pump that drains the
// layer's queue from inside the toolkit's event loop, the style, and the
// wiring of the layer's hooks to the toolkit.

#include "Drop_p.h"
#include "Host_p.h"
#include "UIThread.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QIconEngine>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMenu>
#include <QProxyStyle>
#include <QScreen>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

// Qt's automatic mnemonics would give Alt+letter to Qt's own widgets.
void qt_set_sequence_auto_mnemonic(bool enable);

using namespace winlayer;
using namespace winlayer::hosts;

namespace {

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
            if (it == Hosts().byQWindow.end() && IsVCLThread() && e->type() == QEvent::KeyRelease) {
                // A toolkit window of the program's own holds the keyboard
                // (an open menu, a toolkit dialog): a key that went down in
                // a layer window and is let go here is let go in the layer
                // as well, or the layer would keep it held (Alt of Alt+H
                // when the menu opens before Alt is let go) and take every
                // later key with it.
                Barrier([&] { ReleaseKeyHeldByLayer(*static_cast<QKeyEvent*>(e)); });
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

// The application's font or palette changed (a desktop setting, or the
// program's own setFont or setPalette): the layer's top-level windows hear
// WM_FONTCHANGE or WM_SYSCOLORCHANGE. Installed on the application, it sees
// every object's events; only the application's own one counts.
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

void EnablePump(bool enabled) {
    if (Pump* p = ThePump()) {
        p->enabled = enabled;
    }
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
