// The machinery shared by the native control classes (see Natives_p.h),
// their class table, and the window core's hooks into them.

#include "Natives_p.h"

#include "Gdi_p.h"
#include "Integration.h"
#include "Mdi_p.h"
#include "ToolkitIntegration_p.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QRegion>
#include <QScreen>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <set>
#include <strings.h>
#include <utility>

using namespace winlayer;

namespace {

// The toolkit's key for a replayed virtual key: every key but Tab, which
// the layer's focus chain owns (the toolkit would move its own focus), and
// right Alt as plain Alt (the layer already made AltGr's characters).
int QtKeyOf(UINT vk) {
    if (vk == VK_TAB) {
        return Qt::Key_unknown;
    }
    return QtKeyOfVirtualKey(vk == VK_RMENU ? VK_MENU : vk);
}

// The modifiers held, as the layer's key state says.
Qt::KeyboardModifiers ModifiersNow(UINT vk) {
    Qt::KeyboardModifiers m;
    if ((GetKeyState(VK_SHIFT) & 0x8000) != 0) {
        m |= Qt::ShiftModifier;
    }
    if ((GetKeyState(VK_CONTROL) & 0x8000) != 0) {
        m |= Qt::ControlModifier;
    }
    if ((GetKeyState(VK_MENU) & 0x8000) != 0) {
        m |= Qt::AltModifier;
    }
    if ((vk >= 0x60 && vk <= 0x6F)) {
        m |= Qt::KeypadModifier;
    }
    return m;
}

} // namespace

namespace winlayer::natives {

std::unordered_map<HWND, Native>& Natives() {
    static std::unordered_map<HWND, Native> n;
    return n;
}

Native* NativeOf(HWND hwnd) {
    auto it = Natives().find(hwnd);
    return it != Natives().end() ? &it->second : nullptr;
}

int Scale() {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen == nullptr
               ? 1
               : std::max(1, static_cast<int>(std::lround(screen->devicePixelRatio())));
}

namespace {
int toolkitDepth = 0;
std::exception_ptr toolkitError;
} // namespace

void EnterToolkit() {
    ++toolkitDepth;
}

void LeaveToolkit() {
    if (--toolkitDepth == 0 && toolkitError) {
        const std::exception_ptr error = std::exchange(toolkitError, nullptr);
        std::rethrow_exception(error);
    }
}

LRESULT SendNotification(HWND to, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (toolkitDepth == 0) {
        return SendMessageA(to, msg, wParam, lParam);
    }
    if (toolkitError) {
        return 0;
    }
    try {
        return SendMessageA(to, msg, wParam, lParam);
    } catch (...) {
        toolkitError = std::current_exception();
        return 0;
    }
}

void Notify(Native& n, UINT msg, WPARAM wParam, LPARAM lParam) {
    WindowRecord* w = Find(n.hwnd);
    if (w == nullptr || w->parent == nullptr) {
        return;
    }
    if (n.replaying) {
        SendNotification(w->parent, msg, wParam, lParam);
        return;
    }
    const HWND hwnd = n.hwnd;
    const HWND parent = w->parent;
    QMetaObject::invokeMethod(
        qApp,
        [hwnd, parent, msg, wParam, lParam] {
            Barrier([&] {
                if (Find(hwnd) != nullptr && Find(parent) != nullptr) {
                    SendMessageA(parent, msg, wParam, lParam);
                }
            });
        },
        Qt::QueuedConnection);
}

void PostWork(HWND hwnd, std::function<void()> work) {
    QMetaObject::invokeMethod(
        qApp,
        [hwnd, work = std::move(work)] {
            Barrier([&] {
                if (Find(hwnd) != nullptr) {
                    work();
                }
            });
        },
        Qt::QueuedConnection);
}

void Place(Native& n) {
    WindowRecord* w = Find(n.hwnd);
    if (w == nullptr || !n.widget) {
        return;
    }
    // The widget covers the client area, on the host's surface.
    PlaceWidget(n.widget, GetAncestor(n.hwnd, GA_ROOT), ClientOriginOnSurface(n.hwnd),
                ClientWidth(*w), ClientHeight(*w), VisibleRects(n.hwnd));
}

void PlaceWidget(QWidget* widget, HWND top, POINT origin, int width, int height,
                 const std::vector<RECT>& rects) {
    auto* host = static_cast<QWidget*>(HostWidgetOf(top));
    if (host == nullptr) {
        widget->hide();
        return;
    }
    if (widget->parentWidget() != host) {
        widget->setParent(host);
    }
    const int s = Scale();
    // At s = 2 a native sits on even device pixels, snapped outward.
    const int left = (origin.x / s) * s;
    const int topY = (origin.y / s) * s;
    const int right = ((origin.x + width + s - 1) / s) * s;
    const int bottom = ((origin.y + height + s - 1) / s) * s;
    widget->setGeometry(left / s, topY / s, std::max(1, (right - left) / s),
                        std::max(1, (bottom - topY) / s));
    QRegion visible;
    for (const RECT& r : rects) {
        visible += QRect(r.Left, r.Top, r.Width(), r.Height());
    }
    const QRegion whole(0, 0, width, height);
    if (visible.isEmpty()) {
        widget->hide();
        return;
    }
    if (visible == whole) {
        widget->clearMask();
    } else {
        QRegion logical;
        const QPoint shift(origin.x - left, origin.y - topY);
        for (const QRect& r : visible.translated(shift)) {
            logical +=
                QRect(r.x() / s, r.y() / s, (r.width() + s - 1) / s, (r.height() + s - 1) / s);
        }
        widget->setMask(logical);
    }
    widget->show();
}

QPoint WidgetPoint(const Native&, LPARAM lParam) {
    const int s = Scale();
    return QPoint(GET_X_LPARAM(lParam) / s, GET_Y_LPARAM(lParam) / s);
}

void ReplayMouse(Native& n, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!n.widget) {
        return;
    }
    const QPoint local = WidgetPoint(n, lParam);
    QEvent::Type type = QEvent::MouseMove;
    Qt::MouseButton button = Qt::NoButton;
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        type = QEvent::MouseButtonPress;
        button = Qt::LeftButton;
        break;
    case WM_LBUTTONUP:
        type = QEvent::MouseButtonRelease;
        button = Qt::LeftButton;
        break;
    case WM_RBUTTONDOWN:
        type = QEvent::MouseButtonPress;
        button = Qt::RightButton;
        break;
    case WM_RBUTTONUP:
        type = QEvent::MouseButtonRelease;
        button = Qt::RightButton;
        break;
    default:
        break;
    }
    QWidget* target = n.pressTarget;
    if (type == QEvent::MouseButtonPress || target == nullptr) {
        target = n.widget->childAt(local);
        if (target == nullptr) {
            target = n.widget;
        }
        if (type == QEvent::MouseButtonPress) {
            n.pressTarget = target;
        }
    }
    const QPoint p = target->mapFrom(n.widget, local);
    // A move carries the buttons held (a drag).
    Qt::MouseButtons held;
    if (type == QEvent::MouseMove) {
        if ((wParam & MK_LBUTTON) != 0) {
            held |= Qt::LeftButton;
        }
        if ((wParam & MK_RBUTTON) != 0) {
            held |= Qt::RightButton;
        }
    } else if (type == QEvent::MouseButtonPress) {
        held = button;
    }
    // Shift and Ctrl as the message gives them (a range or a toggle in a
    // list of several selected items).
    Qt::KeyboardModifiers modifiers;
    if ((wParam & MK_SHIFT) != 0) {
        modifiers |= Qt::ShiftModifier;
    }
    if ((wParam & MK_CONTROL) != 0) {
        modifiers |= Qt::ControlModifier;
    }
    QMouseEvent e(type, p, target->mapToGlobal(p), button,
                  type == QEvent::MouseButtonRelease ? Qt::MouseButtons() : held, modifiers);
    const HWND hwnd = n.hwnd;
    n.replaying = true;
    EnterToolkit();
    QCoreApplication::sendEvent(target, &e);
    // A handler may have destroyed the window, and its native with it.
    Native* still = NativeOf(hwnd);
    if (still != nullptr) {
        still->replaying = false;
        if (type == QEvent::MouseButtonRelease) {
            still->pressTarget = nullptr;
        }
    }
    LeaveToolkit();
}

void ReplayWheel(Native& n, WPARAM wParam, LPARAM lParam) {
    if (!n.widget) {
        return;
    }
    POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ScreenToClient(n.hwnd, &p);
    const int s = Scale();
    const QPointF local(p.x / s, p.y / s);
    QWheelEvent e(local, n.widget->mapToGlobal(local), QPoint(),
                  QPoint(0, static_cast<int16_t>(HIWORD(wParam))), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    const HWND hwnd = n.hwnd;
    n.replaying = true;
    EnterToolkit();
    QCoreApplication::sendEvent(n.widget, &e);
    if (Native* still = NativeOf(hwnd)) {
        still->replaying = false;
    }
    LeaveToolkit();
}

void ReplayKey(Native& n, UINT msg, WPARAM wParam) {
    if (!n.widget) {
        return;
    }
    QWidget* target =
        n.widget->focusWidget() != nullptr ? n.widget->focusWidget() : n.widget.data();
    const HWND hwnd = n.hwnd;
    n.replaying = true;
    EnterToolkit();
    if (msg == WM_CHAR) {
        const QString text(QChar(static_cast<char16_t>(wParam)));
        if (text[0].unicode() >= 0x20 && text[0].unicode() != 0x7F) {
            QKeyEvent e(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
            QCoreApplication::sendEvent(target, &e);
        }
    } else {
        const int key = QtKeyOf(static_cast<UINT>(wParam));
        if (key != Qt::Key_unknown) {
            QKeyEvent e(msg == WM_KEYDOWN ? QEvent::KeyPress : QEvent::KeyRelease, key,
                        ModifiersNow(static_cast<UINT>(wParam)));
            QCoreApplication::sendEvent(target, &e);
        }
    }
    if (Native* still = NativeOf(hwnd)) {
        still->replaying = false;
    }
    LeaveToolkit();
}

std::string Utf8Of(const QString& s) {
    const QByteArray b = s.toUtf8();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

QString TextOf(const char* bytes) {
    const QByteArray b(bytes != nullptr ? bytes : "");
    const QString utf8 = QString::fromUtf8(b);
    if (!utf8.contains(QChar::ReplacementCharacter)) {
        return utf8;
    }
    return QString::fromLatin1(b);
}

void ApplySystemLook(QWidget* widget) {
    const auto colour = [](int index) {
        const COLORREF c = GetSysColor(index);
        return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
    };
    QPalette p = widget->palette();
    const std::pair<QPalette::ColorRole, int> roles[] = {
        {QPalette::Window, COLOR_BTNFACE},      {QPalette::WindowText, COLOR_BTNTEXT},
        {QPalette::Button, COLOR_BTNFACE},      {QPalette::ButtonText, COLOR_BTNTEXT},
        {QPalette::Base, COLOR_WINDOW},         {QPalette::Text, COLOR_WINDOWTEXT},
        {QPalette::Highlight, COLOR_HIGHLIGHT}, {QPalette::HighlightedText, COLOR_HIGHLIGHTTEXT},
        {QPalette::Light, COLOR_BTNHIGHLIGHT},  {QPalette::Midlight, COLOR_3DLIGHT},
        {QPalette::Mid, COLOR_BTNSHADOW},       {QPalette::Dark, COLOR_BTNSHADOW},
        {QPalette::Shadow, COLOR_3DDKSHADOW},
    };
    for (const auto& [role, index] : roles) {
        p.setColor(role, colour(index));
    }
    p.setColor(QPalette::Disabled, QPalette::WindowText, colour(COLOR_GRAYTEXT));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, colour(COLOR_GRAYTEXT));
    p.setColor(QPalette::Disabled, QPalette::Text, colour(COLOR_GRAYTEXT));
    widget->setPalette(p);
}

void ApplyFont(QWidget* widget, HFONT font) {
    auto* f = gdi::Find<gdi::FontObj>(font, gdi::Kind::Font);
    if (f == nullptr) {
        widget->setFont(QFont());
        return;
    }
    // The font's em in device pixels; the widget measures logical ones.
    QFont qf = gdi::Realize(*f).font;
    qf.setPixelSize(std::max(1, gdi::Realize(*f).em / Scale()));
    widget->setFont(qf);
}

LRESULT OtherMessage(Native& n, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                     const char* className, bool classMessage) {
    bool handled = false;
    const LRESULT r = CommonMessage(n, hwnd, msg, wParam, lParam, handled);
    if (handled) {
        return r;
    }
    if (!classMessage) {
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    return UnknownClassMessage(className, msg);
}

LRESULT UnknownClassMessage(const char* className, UINT msg) {
    static std::set<std::pair<std::string, UINT>> reported;
    if (reported.insert({className, msg}).second) {
        std::fprintf(stderr, "quarvel-layer: \"%s\" does not know message 0x%04X; answered 0\n",
                     className, msg);
    }
    return 0;
}

LRESULT CommonMessage(Native& n, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) {
    handled = true;
    switch (msg) {
    case WM_SETFONT:
        n.font = reinterpret_cast<HFONT>(wParam);
        if (n.widget) {
            ApplyFont(n.widget, n.font);
            if (LOWORD(lParam) != 0) {
                n.widget->update();
            }
        }
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(n.font);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
        // A press first gives the control the layer's focus.
        SetFocus(hwnd);
        if (NativeOf(hwnd) != nullptr) {
            ReplayMouse(*NativeOf(hwnd), msg, wParam, lParam);
        }
        return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
        ReplayMouse(n, msg, wParam, lParam);
        if (msg == WM_RBUTTONUP) {
            return DefWindowProcA(hwnd, msg, wParam, lParam);
        }
        return 0;
    case WM_MOUSEWHEEL:
        ReplayWheel(n, wParam, lParam);
        return 0;
    case WM_SETFOCUS:
        if (n.widget) {
            n.widget->setFocus(Qt::OtherFocusReason);
        }
        return 0;
    case WM_KILLFOCUS:
        if (n.widget && n.widget->window() != nullptr) {
            n.widget->window()->setFocus(Qt::OtherFocusReason);
        }
        return 0;
    case WM_WINDOWPOSCHANGED:
    case WM_SHOWWINDOW:
    case WM_SIZE:
    case WM_MOVE: {
        const LRESULT r = DefWindowProcA(hwnd, msg, wParam, lParam);
        if (NativeOf(hwnd) != nullptr) {
            Place(*NativeOf(hwnd));
        }
        return r;
    }
    case WM_ENABLE:
        if (n.widget) {
            n.widget->setEnabled(wParam != 0);
        }
        return 0;
    case WM_NCDESTROY: {
        // Hidden, cut off and deleted later, never inside its own event.
        QPointer<QWidget> widget = n.widget;
        Natives().erase(hwnd);
        if (widget) {
            widget->hide();
            QObject::disconnect(widget, nullptr, nullptr, nullptr);
            widget->deleteLater();
        }
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    default:
        handled = false;
        return 0;
    }
}

void ComposeWidget(QWidget* widget, POINT at, const std::vector<RECT>& rects,
                   std::vector<uint32_t>& pixels, int width, int height) {
    const int s = Scale();
    QImage img(widget->size() * s, QImage::Format_RGB32);
    // What the widget leaves unpainted shows the surface below it.
    img.fill(Qt::white);
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const int px = at.x + x;
            const int py = at.y + y;
            if (px >= 0 && py >= 0 && px < width && py < height) {
                img.setPixel(x, y,
                             0xFF000000u |
                                 pixels[static_cast<size_t>(py) * static_cast<size_t>(width) +
                                        static_cast<size_t>(px)]);
            }
        }
    }
    img.setDevicePixelRatio(s);
    widget->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    for (const RECT& r : rects) {
        for (int y = r.Top; y < r.Bottom; ++y) {
            for (int x = r.Left; x < r.Right; ++x) {
                const int px = at.x + x;
                const int py = at.y + y;
                if (px >= 0 && py >= 0 && px < width && py < height && x < img.width() &&
                    y < img.height()) {
                    pixels[static_cast<size_t>(py) * static_cast<size_t>(width) +
                           static_cast<size_t>(px)] = img.pixel(x, y) & 0xFFFFFF;
                }
            }
        }
    }
}

Native& Adopt(HWND hwnd, QWidget* widget) {
    Native n;
    n.hwnd = hwnd;
    n.widget = widget;
    Native& stored = Natives()[hwnd] = n;
    Place(stored);
    return stored;
}

} // namespace winlayer::natives

using namespace winlayer::natives;

namespace winlayer {

bool RegisterBuiltInClass(const char* name) {
    struct BuiltIn {
        const char* name;
        WNDPROC proc;
        const char* cursor;
        UINT style = 0;
    };
    static const BuiltIn classes[] = {
        {"BUTTON", ButtonProc, IDC_ARROW},
        {"COMBOBOX", ComboProc, IDC_ARROW, CS_DBLCLKS},
        {"EDIT", EditProc, IDC_IBEAM, CS_DBLCLKS},
        {"LISTBOX", ListBoxProc, IDC_ARROW, CS_DBLCLKS},
        {"RICHEDIT20A", RichEditProc, IDC_IBEAM, CS_DBLCLKS},
        {"MDICLIENT", MdiClientProc, IDC_ARROW},
        {"SCROLLBAR", ScrollBarProc, IDC_ARROW},
        {"SysDateTimePick32", DateTimeProc, IDC_ARROW},
        {"SysHeader32", HeaderProc, IDC_ARROW, CS_DBLCLKS},
        {"SysMonthCal32", MonthCalProc, IDC_ARROW},
        {"SysTabControl32", TabProc, IDC_ARROW},
        {"SysListView32", ListViewProc, IDC_ARROW, CS_DBLCLKS},
        {"SysTreeView32", TreeViewProc, IDC_ARROW, CS_DBLCLKS},
        {"msctls_progress32", ProgressProc, IDC_ARROW},
        {"msctls_statusbar32", StatusBarProc, IDC_ARROW},
        {"msctls_trackbar32", TrackProc, IDC_ARROW},
    };
    for (const BuiltIn& c : classes) {
        if (strcasecmp(name, c.name) == 0) {
            WNDCLASSA wc{};
            wc.style = c.style;
            wc.lpfnWndProc = c.proc;
            wc.hCursor = LoadCursorA(nullptr, c.cursor);
            wc.lpszClassName = c.name;
            return RegisterClassA(&wc) != 0;
        }
    }
    return false;
}

void SyncNatives(HWND top) {
    // Until the top-level window has its host (it was never shown) a native
    // is only hidden there: nothing of its place is worked out, which every
    // native made on a form would otherwise do again for all made before it.
    const bool hosted = HostWidgetOf(top) != nullptr;
    for (auto& [hwnd, n] : Natives()) {
        if (GetAncestor(hwnd, GA_ROOT) != top) {
            continue;
        }
        if (hosted) {
            Place(n);
        } else if (n.widget && Find(hwnd) != nullptr) {
            n.widget->hide();
        }
    }
    ClassLibrary().PlaceMenuBand(top);
    PlaceWindowBars(top);
}

HWND NativeOfWidget(void* widget) {
    auto* object = static_cast<QObject*>(widget);
    for (auto& [hwnd, n] : Natives()) {
        for (QObject* o = object; o != nullptr; o = o->parent()) {
            if (o == n.widget.data()) {
                return hwnd;
            }
        }
    }
    return nullptr;
}

void* NativeWidget(HWND hwnd) {
    Native* n = NativeOf(hwnd);
    return n != nullptr ? n->widget.data() : nullptr;
}

void ComposeNatives(HWND hwnd, std::vector<uint32_t>& pixels, int width, int height) {
    POINT base{0, 0};
    MapWindowPoints(hwnd, nullptr, &base, 1);
    for (auto& [h, n] : Natives()) {
        if (!n.widget || !n.widget->isVisible() || (h != hwnd && !IsChild(hwnd, h))) {
            continue;
        }
        POINT at{0, 0};
        MapWindowPoints(h, nullptr, &at, 1);
        natives::ComposeWidget(n.widget, POINT{at.x - base.x, at.y - base.y}, VisibleRects(h),
                               pixels, width, height);
    }
}

} // namespace winlayer
