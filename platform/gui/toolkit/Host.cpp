// The hosts of the layer's top-level windows: one host widget per shown
// top-level window showing its surface, kept in step with the window's
// kind, place, state and owner, and the desktop's moves of it told back.

#include "Host_p.h"

#include "platform/rtl/AnsiString.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_map>
#include <vector>

using namespace winlayer;
using namespace winlayer::hosts;

namespace {

// A window that never becomes active: hints, drop-downs, floating bars and
// children set loose from their parents.
bool NeverActivated(const WindowRecord& w) {
    return (w.exStyle & WS_EX_NOACTIVATE) != 0 || (w.style & WS_CHILD) != 0;
}

// A hint: a never-activated window the mouse goes through.
bool IsHint(const WindowRecord& w) {
    return NeverActivated(w) && (w.exStyle & WS_EX_TRANSPARENT) != 0;
}

// A captioned window kept on top without a system menu (a start-up splash)
// has no caption buttons. Window managers draw a title bar only with
// buttons of their choosing, whatever the window asks, so such a window
// goes as a splash screen, without a frame of theirs. A modal box kept
// above another window for the time it runs (its owner disabled, itself
// enabled) stays a dialog, with its title.
bool IsSplash(const WindowRecord& w) {
    if ((w.exStyle & WS_EX_TOPMOST) == 0 || (w.style & (WS_SYSMENU | WS_THICKFRAME)) != 0) {
        return false;
    }
    const WindowRecord* owner = w.owner != nullptr ? Find(w.owner) : nullptr;
    const bool modal =
        (w.style & WS_DISABLED) == 0 && owner != nullptr && (owner->style & WS_DISABLED) != 0;
    return !modal;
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
    } else if (Decorated(w) && IsSplash(w)) {
        f = Qt::SplashScreen;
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

} // namespace

namespace winlayer::hosts {

int DeviceScale() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return 1;
    }
    return std::max(1, static_cast<int>(std::lround(screen->devicePixelRatio())));
}

HostTable& Hosts() {
    static HostTable t;
    return t;
}

HostWidget* HostOf(HWND top) {
    auto it = Hosts().byWindow.find(top);
    return it != Hosts().byWindow.end() ? it->second.data() : nullptr;
}

RECT HostRect(const WindowRecord& w) {
    const RECT d = DecorationInsets(w);
    return RECT(w.rect.Left + d.Left, w.rect.Top + d.Top,
                std::max(w.rect.Left + d.Left, w.rect.Right - d.Right),
                std::max(w.rect.Top + d.Top, w.rect.Bottom - d.Bottom));
}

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
    host->Reported(g);
    SetWindowPos(top, nullptr, g.x() * s - d.Left, g.y() * s - d.Top,
                 g.width() * s + d.Left + d.Right, g.height() * s + d.Top + d.Bottom,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

std::vector<QWindow*>& ActivationEchoes() {
    static std::vector<QWindow*> echoes;
    return echoes;
}

} // namespace winlayer::hosts

namespace winlayer {

void ForgetActivationEchoes() {
    ActivationEchoes().clear();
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

// A new size for a shown host, without a place. On X a window manager takes
// a place sent with a size as the program's wish and moves the frame there;
// the place the layer and the toolkit know may be older than the frame's,
// which the manager may have set since (its own placement, a user's move)
// with its report still on the way, so the request names the size alone.
// Elsewhere the toolkit sizes the host.
void ResizeHost(HostWidget& host, const QSize& size) {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) {
        host.resize(size);
        return;
    }
    const double ratio = host.devicePixelRatioF();
    const uint32_t values[] = {
        static_cast<uint32_t>(std::max(1L, std::lround(size.width() * ratio))),
        static_cast<uint32_t>(std::max(1L, std::lround(size.height() * ratio))),
    };
    xcb_configure_window(x11->connection(), static_cast<xcb_window_t>(host.winId()),
                         XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    xcb_flush(x11->connection());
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
    // A maximised host takes the size the desktop gives it. The desktop's
    // report the layer takes is not asked back: the toolkit knows it before
    // the host widget does.
    const QWindow* qw = host->windowHandle();
    const bool reported = host->isVisible() && qw != nullptr && qw->geometry() == geometry;
    if (state == Qt::WindowNoState && host->geometry() != geometry && !reported) {
        host->Requested(geometry);
        if (host->isVisible() && host->geometry().topLeft() == geometry.topLeft()) {
            ResizeHost(*host, geometry.size());
        } else {
            host->setGeometry(geometry);
        }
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

void ShowDrawnSurfaces() {
    if (!HostWidget::Drawn() || HostWidget::Painting() > 0) {
        return;
    }
    HostWidget::Drawn() = false;
    for (auto& [hwnd, host] : Hosts().byWindow) {
        if (host) {
            host->Flush(false);
            // The toolkit paints the host and flushes it to the screen now,
            // this update and any other it still holds (a flush of a batch's
            // end waits behind the pump's next batch).
            if (host->isVisible()) {
                QCoreApplication::sendPostedEvents(host, QEvent::UpdateRequest);
            }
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
