// "BUTTON": push buttons on the toolkit's push button, check boxes (two or
// three states) on its check box, radio buttons on its radio button without
// the toolkit's exclusion, group boxes on its group box; owner-drawn
// buttons have no widget and ask their parent to draw them (WM_DRAWITEM).
// The check state changes only as Windows changes it: by BM_SETCHECK, or by
// a click on an "auto" style.

#include "Natives_p.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QKeySequence>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace winlayer::natives {

namespace {

enum class Kind { Push, Check, Radio, Group, Drawn };

DWORD TypeOf(HWND hwnd) {
    const WindowRecord* w = Find(hwnd);
    return w != nullptr ? (w->style & BS_TYPEMASK) : BS_PUSHBUTTON;
}

Kind KindOf(DWORD type) {
    switch (type) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE:
        return Kind::Check;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
        return Kind::Radio;
    case BS_GROUPBOX:
        return Kind::Group;
    case BS_OWNERDRAW:
        return Kind::Drawn;
    default:
        return Kind::Push;
    }
}

Kind WidgetKind(QWidget* widget) {
    if (widget == nullptr) {
        return Kind::Drawn;
    }
    if (qobject_cast<QCheckBox*>(widget) != nullptr) {
        return Kind::Check;
    }
    if (qobject_cast<QRadioButton*>(widget) != nullptr) {
        return Kind::Radio;
    }
    if (qobject_cast<QGroupBox*>(widget) != nullptr) {
        return Kind::Group;
    }
    return Kind::Push;
}

// What an owner-drawn button keeps: whether it shows pressed and whether
// the left button or the space bar holds it.
struct Drawn {
    bool down = false;
    bool mouse = false;
    bool key = false;
};

std::unordered_map<HWND, Drawn>& DrawnButtons() {
    static std::unordered_map<HWND, Drawn> d;
    return d;
}

WPARAM CheckOf(QWidget* widget) {
    if (auto* c = qobject_cast<QCheckBox*>(widget)) {
        switch (c->checkState()) {
        case Qt::Checked:
            return BST_CHECKED;
        case Qt::PartiallyChecked:
            return BST_INDETERMINATE;
        default:
            return BST_UNCHECKED;
        }
    }
    if (auto* r = qobject_cast<QRadioButton*>(widget)) {
        return r->isChecked() ? BST_CHECKED : BST_UNCHECKED;
    }
    return BST_UNCHECKED;
}

// The state as the style allows it: only three-state boxes show the
// indeterminate state, which the others take as checked.
void SetCheckOf(HWND hwnd, QWidget* widget, WPARAM state) {
    const DWORD type = TypeOf(hwnd);
    const bool three = type == BS_3STATE || type == BS_AUTO3STATE;
    if (state > BST_INDETERMINATE) {
        state = three ? BST_INDETERMINATE : BST_CHECKED;
    } else if (state == BST_INDETERMINATE && !three) {
        state = BST_CHECKED;
    }
    if (auto* c = qobject_cast<QCheckBox*>(widget)) {
        QSignalBlocker block(c);
        c->setCheckState(state == BST_CHECKED         ? Qt::Checked
                         : state == BST_INDETERMINATE ? Qt::PartiallyChecked
                                                      : Qt::Unchecked);
    } else if (auto* r = qobject_cast<QRadioButton*>(widget)) {
        QSignalBlocker block(r);
        r->setChecked(state != BST_UNCHECKED);
    }
}

// The siblings of an auto radio button in its group, which runs from the
// nearest sibling at or before it with WS_GROUP to the next one with it, in
// the order the windows were made.
std::vector<HWND> GroupOf(HWND hwnd) {
    std::vector<HWND> order;
    const HWND parent = GetParent(hwnd);
    for (HWND c = parent != nullptr ? GetWindow(parent, GW_CHILD) : nullptr; c != nullptr;
         c = GetWindow(c, GW_HWNDNEXT)) {
        order.push_back(c);
    }
    std::reverse(order.begin(), order.end());
    const auto at = std::find(order.begin(), order.end(), hwnd);
    if (at == order.end()) {
        return {};
    }
    const auto hasGroup = [](HWND h) {
        const WindowRecord* w = Find(h);
        return w != nullptr && (w->style & WS_GROUP) != 0;
    };
    auto first = at;
    while (first != order.begin() && !hasGroup(*first)) {
        --first;
    }
    auto last = at + 1;
    while (last != order.end() && !hasGroup(*last)) {
        ++last;
    }
    return std::vector<HWND>(first, last);
}

// A click on an "auto" style changes the state before BN_CLICKED goes out.
void AutoCheck(HWND hwnd) {
    Native* n = NativeOf(hwnd);
    if (n == nullptr || !n->widget) {
        return;
    }
    const WPARAM state = CheckOf(n->widget);
    switch (TypeOf(hwnd)) {
    case BS_AUTOCHECKBOX:
        SetCheckOf(hwnd, n->widget, state == BST_UNCHECKED ? BST_CHECKED : BST_UNCHECKED);
        break;
    case BS_AUTO3STATE:
        SetCheckOf(hwnd, n->widget,
                   state == BST_UNCHECKED ? BST_CHECKED
                   : state == BST_CHECKED ? BST_INDETERMINATE
                                          : BST_UNCHECKED);
        break;
    case BS_AUTORADIOBUTTON:
        SetCheckOf(hwnd, n->widget, BST_CHECKED);
        for (HWND other : GroupOf(hwnd)) {
            if (other != hwnd && TypeOf(other) == BS_AUTORADIOBUTTON) {
                SendMessageA(other, BM_SETCHECK, BST_UNCHECKED, 0);
            }
        }
        break;
    default:
        break;
    }
}

// A toolkit button that answers to a click anywhere in its window and
// leaves its check state to the class.
template <class Base> class LayerButton : public Base {
public:
    explicit LayerButton(HWND hwnd) : hwnd_(hwnd) {}

protected:
    bool hitButton(const QPoint& pos) const override { return this->rect().contains(pos); }
    void nextCheckState() override { AutoCheck(hwnd_); }

private:
    HWND hwnd_;
};

QString CaptionOf(HWND hwnd) {
    const WindowRecord* w = Find(hwnd);
    return TextOf(w != nullptr ? w->text.c_str() : "");
}

// The caption shows its "&" letter; the key itself reaches the class
// library through the layer, never through the toolkit's short cuts.
void SetCaption(QWidget* widget, const QString& text) {
    if (auto* b = qobject_cast<QAbstractButton*>(widget)) {
        b->setText(text);
        b->setShortcut(QKeySequence());
    } else if (auto* g = qobject_cast<QGroupBox*>(widget)) {
        // A group box's title would take its letter as a short cut of the
        // toolkit's, which nothing can release: the title goes without.
        QString title;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] == u'&' && i + 1 < text.size() && text[i + 1] == u'&') {
                title += u"&&";
                ++i;
            } else if (text[i] != u'&') {
                title += text[i];
            }
        }
        g->setTitle(title);
    }
}

void SendClicked(HWND hwnd) {
    const WindowRecord* w = Find(hwnd);
    if (w != nullptr && w->parent != nullptr) {
        SendMessageA(w->parent, WM_COMMAND, MAKEWPARAM(static_cast<int>(w->id), BN_CLICKED),
                     reinterpret_cast<LPARAM>(hwnd));
    }
}

QWidget* MakeWidget(HWND hwnd, Kind kind) {
    QWidget* widget = nullptr;
    switch (kind) {
    case Kind::Push: {
        auto* b = new LayerButton<QPushButton>(hwnd);
        b->setAutoDefault(false);
        widget = b;
        break;
    }
    case Kind::Check:
        widget = new LayerButton<QCheckBox>(hwnd);
        break;
    case Kind::Radio: {
        auto* r = new LayerButton<QRadioButton>(hwnd);
        r->setAutoExclusive(false);
        widget = r;
        break;
    }
    case Kind::Group: {
        auto* g = new QGroupBox;
        g->setAttribute(Qt::WA_TransparentForMouseEvents);
        widget = g;
        break;
    }
    case Kind::Drawn:
        return nullptr;
    }
    widget->setAttribute(Qt::WA_DontCreateNativeAncestors);
    widget->setAcceptDrops(false);
    widget->setContextMenuPolicy(Qt::NoContextMenu);
    ApplySystemLook(widget);
    SetCaption(widget, CaptionOf(hwnd));
    widget->setEnabled(IsWindowEnabled(hwnd) != FALSE);
    if (auto* b = qobject_cast<QAbstractButton*>(widget)) {
        QObject::connect(b, &QAbstractButton::clicked, [hwnd] {
            if (Native* me = NativeOf(hwnd)) {
                Notify(*me, WM_COMMAND, MAKEWPARAM(static_cast<int>(Find(hwnd)->id), BN_CLICKED),
                       reinterpret_cast<LPARAM>(hwnd));
            }
        });
    }
    return widget;
}

// The widget follows the style's type; the check state carries over.
void SyncStyle(HWND hwnd) {
    Native* n = NativeOf(hwnd);
    if (n == nullptr) {
        return;
    }
    const DWORD type = TypeOf(hwnd);
    const Kind kind = KindOf(type);
    if (WidgetKind(n->widget) != kind) {
        const WPARAM state = CheckOf(n->widget);
        if (n->widget) {
            QWidget* old = n->widget;
            old->hide();
            QObject::disconnect(old, nullptr, nullptr, nullptr);
            old->deleteLater();
        }
        n->widget = MakeWidget(hwnd, kind);
        n->pressTarget = nullptr;
        if (kind == Kind::Drawn) {
            DrawnButtons()[hwnd];
        } else {
            DrawnButtons().erase(hwnd);
        }
        SetCheckOf(hwnd, n->widget, state);
        bool handled = false;
        CommonMessage(*n, hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(n->font), 0, handled);
        Place(*n);
        InvalidateRect(hwnd, nullptr, TRUE);
    }
    if (auto* b = qobject_cast<QPushButton*>(n->widget.data())) {
        b->setDefault(type == BS_DEFPUSHBUTTON);
    } else if (auto* c = qobject_cast<QCheckBox*>(n->widget.data())) {
        const bool three = type == BS_3STATE || type == BS_AUTO3STATE;
        if (c->isTristate() != three) {
            const WPARAM state = CheckOf(c);
            c->setTristate(three);
            SetCheckOf(hwnd, c, state);
        }
    }
}

void Redraw(HWND hwnd) {
    InvalidateRect(hwnd, nullptr, TRUE);
}

LRESULT DlgCode(DWORD type) {
    switch (type) {
    case BS_PUSHBUTTON:
        return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    case BS_DEFPUSHBUTTON:
        return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
        return DLGC_RADIOBUTTON;
    case BS_GROUPBOX:
        return DLGC_STATIC;
    default:
        return DLGC_BUTTON;
    }
}

// An owner-drawn button: pressed while held inside, BN_CLICKED when let go
// inside, drawn by its parent.
LRESULT DrawnMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) {
    handled = true;
    Drawn& d = DrawnButtons()[hwnd];
    const auto show = [hwnd](bool down) {
        Drawn& me = DrawnButtons()[hwnd];
        if (me.down != down) {
            me.down = down;
            Redraw(hwnd);
        }
    };
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        SetCapture(hwnd);
        SetFocus(hwnd);
        if (GetCapture() == hwnd && DrawnButtons().count(hwnd) != 0) {
            DrawnButtons()[hwnd].mouse = true;
            show(true);
        }
        return 0;
    case WM_MOUSEMOVE:
        if (d.mouse) {
            RECT r;
            GetClientRect(hwnd, &r);
            const int x = GET_X_LPARAM(lParam);
            const int y = GET_Y_LPARAM(lParam);
            show(x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom);
        }
        return 0;
    case WM_LBUTTONUP:
        if (d.mouse) {
            d.mouse = false;
            const bool click = d.down;
            show(false);
            ReleaseCapture();
            if (click) {
                SendClicked(hwnd);
            }
        }
        return 0;
    case WM_CAPTURECHANGED:
        if (d.mouse && reinterpret_cast<HWND>(lParam) != hwnd) {
            d.mouse = false;
            show(false);
        }
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_SPACE && !d.mouse) {
            d.key = true;
            show(true);
            return 0;
        }
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    case WM_KEYUP:
        if (wParam == VK_SPACE && d.key) {
            d.key = false;
            show(false);
            SendClicked(hwnd);
            return 0;
        }
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        if (msg == WM_KILLFOCUS && d.key) {
            d.key = false;
            show(false);
        }
        Redraw(hwnd);
        return 0;
    case WM_ENABLE:
        Redraw(hwnd);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        const WindowRecord* w = Find(hwnd);
        if (w != nullptr && w->parent != nullptr) {
            DRAWITEMSTRUCT item{};
            item.CtlType = ODT_BUTTON;
            item.CtlID = static_cast<UINT>(w->id);
            item.itemAction = ODA_DRAWENTIRE;
            item.itemState = (d.down ? ODS_SELECTED : 0) |
                             (IsWindowEnabled(hwnd) ? 0 : ODS_DISABLED) |
                             (GetFocus() == hwnd ? ODS_FOCUS : 0);
            item.hwndItem = hwnd;
            item.hDC = dc;
            GetClientRect(hwnd, &item.rcItem);
            SendMessageA(w->parent, WM_DRAWITEM, static_cast<WPARAM>(w->id),
                         reinterpret_cast<LPARAM>(&item));
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    default:
        handled = false;
        return 0;
    }
}

} // namespace

LRESULT ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CREATE) {
        const Kind kind = KindOf(TypeOf(hwnd));
        if (kind == Kind::Drawn) {
            DrawnButtons()[hwnd];
        }
        Adopt(hwnd, MakeWidget(hwnd, kind));
        SyncStyle(hwnd);
        return 0;
    }
    Native* n = NativeOf(hwnd);
    if (n == nullptr) {
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    const DWORD type = TypeOf(hwnd);
    switch (msg) {
    case WM_GETDLGCODE:
        return DlgCode(type);
    case WM_SETTEXT: {
        const LRESULT r = DefWindowProcA(hwnd, msg, wParam, lParam);
        if (n->widget) {
            SetCaption(n->widget, TextOf(reinterpret_cast<const char*>(lParam)));
        }
        Redraw(hwnd);
        return r;
    }
    case WM_STYLECHANGED:
        if (static_cast<int>(wParam) == GWL_STYLE) {
            SyncStyle(hwnd);
        }
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    case BM_GETCHECK:
        return CheckOf(n->widget);
    case BM_SETCHECK:
        SetCheckOf(hwnd, n->widget, wParam);
        return 0;
    case BM_SETSTYLE: {
        // Only the type changes; the parts of the style that are not the
        // button's stay.
        const DWORD style = static_cast<DWORD>(GetWindowLongPtrA(hwnd, GWL_STYLE));
        const DWORD next = (style & ~BS_TYPEMASK) | (static_cast<DWORD>(wParam) & BS_TYPEMASK);
        if (next != style) {
            SetWindowLongPtrA(hwnd, GWL_STYLE, static_cast<LONG_PTR>(next));
        }
        if (LOWORD(lParam) != 0) {
            Redraw(hwnd);
        }
        return 0;
    }
    case BM_CLICK:
        // As a press and a release at the window's corner.
        if (IsWindowEnabled(hwnd) && type != BS_GROUPBOX) {
            SendMessageA(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, 0);
            SendMessageA(hwnd, WM_LBUTTONUP, 0, 0);
        }
        return 0;
    case WM_NCHITTEST:
        if (type == BS_GROUPBOX) {
            return HTTRANSPARENT;
        }
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    case WM_NCDESTROY:
        DrawnButtons().erase(hwnd);
        break;
    default:
        break;
    }
    if (KindOf(type) == Kind::Drawn && DrawnButtons().count(hwnd) != 0) {
        bool handled = false;
        const LRESULT r = DrawnMessage(hwnd, msg, wParam, lParam, handled);
        if (handled) {
            return r;
        }
    }
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (type == BS_GROUPBOX) {
            return 0;
        }
        // The button keeps the mouse until the release; holding it first
        // tells a radio button that the focus came with a click.
        SetCapture(hwnd);
        SetFocus(hwnd);
        if ((n = NativeOf(hwnd)) != nullptr) {
            ReplayMouse(*n, msg, wParam, lParam);
        }
        return 0;
    case WM_LBUTTONUP:
        ReplayMouse(*n, msg, wParam, lParam);
        if (GetCapture() == hwnd) {
            ReleaseCapture();
        }
        return 0;
    case WM_CAPTURECHANGED:
        if (reinterpret_cast<HWND>(lParam) != hwnd) {
            if (auto* b = qobject_cast<QAbstractButton*>(n->widget.data());
                b != nullptr && b->isDown()) {
                b->setDown(false);
            }
            n->pressTarget = nullptr;
        }
        return 0;
    case WM_SETFOCUS: {
        // A radio button reached by the keyboard (not by a click) is chosen.
        if ((type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) && GetCapture() != hwnd &&
            CheckOf(n->widget) == BST_UNCHECKED) {
            if (type == BS_AUTORADIOBUTTON) {
                AutoCheck(hwnd);
            }
            SendClicked(hwnd);
            if ((n = NativeOf(hwnd)) == nullptr) {
                return 0;
            }
        }
        break;
    }
    case WM_KEYDOWN:
    case WM_KEYUP:
        // The space bar presses a button; every other key is the dialog's.
        if (wParam == VK_SPACE && type != BS_GROUPBOX) {
            ReplayKey(*n, msg, wParam);
            return 0;
        }
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    case WM_CHAR:
        return 0;
    default:
        break;
    }
    return OtherMessage(*n, hwnd, msg, wParam, lParam, "BUTTON",
                        (msg >= BM_GETCHECK && msg <= 0x00FF) || (msg >= 0x1600 && msg <= 0x16FF));
}

} // namespace winlayer::natives
