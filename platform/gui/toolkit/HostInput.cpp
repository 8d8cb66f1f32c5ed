// The toolkit's input into the layer's raw input: keys with their virtual
// key codes and typed text, mouse buttons and wheel turns at the layer's
// points, input methods' compositions, and an open toolkit menu's letters.

#include "Host_p.h"
#include "UIThread.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace winlayer;
using namespace winlayer::hosts;

namespace {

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

} // namespace

namespace winlayer::hosts {

POINT LayerPoint(HWND top, const QPointF& local) {
    const WindowRecord* w = Find(top);
    const RECT r = w != nullptr ? HostRect(*w) : RECT();
    const int s = DeviceScale();
    return POINT{r.Left + static_cast<int>(std::floor(local.x() * s)),
                 r.Top + static_cast<int>(std::floor(local.y() * s))};
}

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

void ReleaseKeyHeldByLayer(QKeyEvent& e) {
    const UINT vk = VirtualKeyOf(e);
    if (vk != 0 && GetAsyncKeyState(static_cast<int>(vk)) < 0) {
        ToRawInput(GetActiveWindow(), &e);
    }
}

bool KeyForOpenPopup(const QEvent* e) {
    return (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) &&
           QApplication::activePopupWidget() != nullptr;
}

} // namespace winlayer::hosts

namespace winlayer {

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

} // namespace winlayer
