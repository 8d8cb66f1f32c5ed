// "EDIT": a single-line edit on the toolkit's line edit.

#include "Natives_p.h"

#include <QLineEdit>
#include <QSignalBlocker>

namespace winlayer::natives {

// Runs an edit window on a QLineEdit created at WM_CREATE and registered under the window's
// handle. Later messages look that entry up, pass through CommonMessage, and reach the switch only
// if it leaves them unhandled. Text flows both ways: the widget's own changes go through
// textChanged into the window record and on to the parent, while WM_SETTEXT pushes text into the
// widget.
LRESULT EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CREATE) {
        auto* edit = new QLineEdit;
        edit->setAttribute(Qt::WA_DontCreateNativeAncestors);
        edit->setAcceptDrops(false);
        edit->setFrame(false);
        edit->setContextMenuPolicy(Qt::NoContextMenu);
        Native n;
        n.hwnd = hwnd;
        n.widget = edit;
        n.edit = true;
        if (WindowRecord* w = Find(hwnd)) {
            QSignalBlocker block(edit);
            edit->setText(TextOf(w->text.c_str()));
        }
        Natives()[hwnd] = n;
        // Both entries are looked up by handle at each change, since either may be gone by then.
        // The record takes the new text before the parent is notified, so a handler reading it
        // sees the change.
        QObject::connect(edit, &QLineEdit::textChanged, [hwnd](const QString& text) {
            Native* me = NativeOf(hwnd);
            WindowRecord* w = Find(hwnd);
            if (me == nullptr || w == nullptr) {
                return;
            }
            w->text = Utf8Of(text);
            Notify(*me, WM_COMMAND, MAKEWPARAM(static_cast<int>(w->id), EN_CHANGE),
                   reinterpret_cast<LPARAM>(hwnd));
        });
        Place(Natives()[hwnd]);
        return 0;
    }
    Native* n = NativeOf(hwnd);
    if (n == nullptr) {
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    bool handled = false;
    const LRESULT r = CommonMessage(*n, hwnd, msg, wParam, lParam, handled);
    if (handled) {
        return r;
    }
    auto* edit = static_cast<QLineEdit*>(n->widget.data());
    switch (msg) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
        ReplayKey(*n, msg, wParam);
        return 0;
    case WM_SETTEXT: {
        DefWindowProcA(hwnd, msg, wParam, lParam);
        if (edit != nullptr) {
            // Keeps textChanged from adding a second EN_CHANGE to the one below, which goes out
            // even when the text is unchanged.
            QSignalBlocker block(edit);
            edit->setText(TextOf(reinterpret_cast<const char*>(lParam)));
        }
        if (WindowRecord* w = Find(hwnd); w != nullptr && w->parent != nullptr) {
            SendMessageA(w->parent, WM_COMMAND, MAKEWPARAM(static_cast<int>(w->id), EN_CHANGE),
                         reinterpret_cast<LPARAM>(hwnd));
        }
        return TRUE;
    }
    case WM_GETDLGCODE:
        return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    case EM_SETSEL:
        if (edit != nullptr) {
            const int from = static_cast<int>(wParam);
            const int to = static_cast<int>(lParam);
            if (from < 0) {
                edit->deselect();
            } else {
                // setSelection takes a length, not an end: in "hello", 1 and 3 select two
                // characters, 2 and -1 the last three.
                edit->setSelection(from,
                                   (to < 0 ? static_cast<int>(edit->text().size()) : to) - from);
            }
        }
        return 0;
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

} // namespace winlayer::natives
