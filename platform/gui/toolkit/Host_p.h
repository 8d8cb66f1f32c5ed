#pragma once
// What the toolkit's host files share (Host.cpp, HostInput.cpp,
// HostApplication.cpp): the host widget of a shown top-level window and the
// table that finds it, the layer's own changes to a host told apart from the
// desktop's, and the toolkit's input turned into the layer's raw input.
// Internal to the toolkit.

#include "LayerInternal.h"
#include "Resources.h"
#include "ToolkitIntegration_p.h"

#include <QCloseEvent>
#include <QEvent>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

class QKeyEvent;
class QMenu;
class QPointF;
class QWindow;

namespace winlayer::hosts {

int DeviceScale();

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
    // The desktop's report of a geometry, taken: the layer's requests before
    // it are answered, so a later report of one of them is the desktop's own
    // change (a manager that puts a window somewhere else for a moment while
    // it frames it, then where it was asked), not an echo.
    void Reported(const QRect& r) { requested_.assign(1, r); }
    bool IsEcho(const QRect& r) const {
        return std::find(requested_.begin(), requested_.end(), r) != requested_.end();
    }
    void AddDirty(const QRect& r) {
        dirty_ += r;
        Drawn() = true;
    }
    // Something was drawn on a surface since the hosts were last shown at
    // once (ShowDrawnSurfaces).
    static bool& Drawn() {
        static bool drawn = false;
        return drawn;
    }
    // A host's paint is running: no host is repainted from inside it.
    static int& Painting() {
        static int depth = 0;
        return depth;
    }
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
        struct Scope {
            Scope() { ++Painting(); }
            ~Scope() { --Painting(); }
            Scope(const Scope&) = delete;
            Scope& operator=(const Scope&) = delete;
        } painting;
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

HostTable& Hosts();
HostWidget* HostOf(HWND top);

// The host shows the window less the window manager's allowance.
RECT HostRect(const WindowRecord& w);
POINT LayerPoint(HWND top, const QPointF& local);

// The desktop moved or resized a host: the window follows through
// SetWindowPos, unless this is the echo of the layer's own placing.
void DesktopPlaced(HWND top, QWindow* window);

// Hosts the layer asked the desktop to activate, whose activation reports
// are echoes.
std::vector<QWindow*>& ActivationEchoes();

// An input method's event for a native's widget: the preedit goes to the
// widget, the committed text comes back through the queue, so a handler
// may still swallow a character.
bool NativeInputMethod(QObject* receiver, QEvent* e);

// Turns a toolkit event addressed to a host into raw input; true when the
// event belongs to the layer (and is eaten).
bool ToRawInput(HWND top, QEvent* e);

// The toolkit's own mnemonics are off (they would give Alt+letter to its
// widgets), so an open menu's letters are chosen here, as the desktop's
// menus do: the one item that underlines the letter is chosen (a sub-menu
// opens), several take the highlight in turn; other keys are the menu's.
bool ChooseByMnemonic(QMenu& menu, const QKeyEvent& e);

// A key let go in a toolkit window outside the layer that the layer holds
// down: the layer's windows hear its release.
void ReleaseKeyHeldByLayer(QKeyEvent& e);

// A key pressed or released while a toolkit pop-up is open.
bool KeyForOpenPopup(const QEvent* e);

} // namespace winlayer::hosts
