// "SysTabControl32": the tab strip on the toolkit's tab bar.

#include "Natives_p.h"

#include <QTabBar>

#include <QSignalBlocker>
#include <algorithm>

namespace winlayer::natives {

// Runs a tab strip window on a QTabBar created at WM_CREATE and registered under the window's
// handle. A left press is settled here, as an exchange of notifications with the parent, before
// CommonMessage can see it. The TCM_ messages then read or change the bar directly, with its
// signals blocked and without notifying the parent. Messages for a window with no registered bar
// get the default handling.
LRESULT TabProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CREATE) {
        auto* bar = new QTabBar;
        bar->setAttribute(Qt::WA_DontCreateNativeAncestors);
        bar->setAcceptDrops(false);
        bar->setDrawBase(false);
        bar->setExpanding(false);
        Native n;
        n.hwnd = hwnd;
        n.widget = bar;
        Natives()[hwnd] = n;
        Place(Natives()[hwnd]);
        return 0;
    }
    Native* n = NativeOf(hwnd);
    if (n == nullptr) {
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    auto* bar = static_cast<QTabBar*>(n->widget.data());
    if (msg == WM_LBUTTONDOWN && bar != nullptr) {
        SetFocus(hwnd);
        // A press on another tab asks the parent first; the strip itself
        // never changes the selection.
        const int index = bar->tabAt(WidgetPoint(*n, lParam));
        WindowRecord* w = Find(hwnd);
        // tabAt gives -1 for a press beside the tabs, so that press, like one on the current tab,
        // only takes the focus.
        if (index >= 0 && index != bar->currentIndex() && w != nullptr && w->parent != nullptr) {
            const HWND parent = w->parent;
            NMHDR changing{hwnd, static_cast<UINT_PTR>(w->id), TCN_SELCHANGING};
            // A nonzero answer keeps the old tab. The handler may also have destroyed the window
            // or its widget, so the native is looked up again, and bar is not used after this
            // call.
            if (SendMessageA(parent, WM_NOTIFY, static_cast<WPARAM>(w->id),
                             reinterpret_cast<LPARAM>(&changing)) == 0 &&
                (n = NativeOf(hwnd)) != nullptr && n->widget) {
                {
                    QSignalBlocker block(n->widget);
                    static_cast<QTabBar*>(n->widget.data())->setCurrentIndex(index);
                }
                // The record is fetched afresh for the same reason: the pointer taken before the
                // parent ran may be stale.
                if ((w = Find(hwnd)) != nullptr) {
                    NMHDR change{hwnd, static_cast<UINT_PTR>(w->id), TCN_SELCHANGE};
                    SendMessageA(parent, WM_NOTIFY, static_cast<WPARAM>(w->id),
                                 reinterpret_cast<LPARAM>(&change));
                }
            }
        }
        return 0;
    }
    bool handled = false;
    const LRESULT r = CommonMessage(*n, hwnd, msg, wParam, lParam, handled);
    if (handled) {
        return r;
    }
    switch (msg) {
    case TCM_GETITEMCOUNT:
        return bar != nullptr ? bar->count() : 0;
    case TCM_GETCURSEL:
        return bar != nullptr ? bar->currentIndex() : -1;
    case TCM_SETCURSEL: {
        if (bar == nullptr || static_cast<int>(wParam) >= bar->count()) {
            return -1;
        }
        const int previous = bar->currentIndex();
        QSignalBlocker block(bar);
        bar->setCurrentIndex(static_cast<int>(wParam));
        return previous;
    }
    case TCM_INSERTITEMA: {
        const auto* item = reinterpret_cast<const TCITEMA*>(lParam);
        if (bar == nullptr || item == nullptr) {
            return -1;
        }
        // pszText is read only when the mask marks it as set; otherwise the tab gets an empty
        // label. No other field of the item is kept.
        const QString text = (item->mask & TCIF_TEXT) != 0 ? TextOf(item->pszText) : QString();
        QSignalBlocker block(bar);
        // With three tabs, index 10 is clamped to 3 and the tab goes last; -1 becomes 0 and it
        // goes first, where insertTab alone would append it.
        const int at = bar->insertTab(std::clamp(static_cast<int>(wParam), 0, bar->count()), text);
        return at;
    }
    case TCM_GETITEMRECT: {
        auto* rect = reinterpret_cast<RECT*>(lParam);
        if (bar == nullptr || rect == nullptr || static_cast<int>(wParam) >= bar->count()) {
            return FALSE;
        }
        // QRect's right and bottom are the last pixels inside, hence the + 1 below: a tab at left
        // 10, 50 wide, has right 59, and at scale 2 spans 20 to 120.
        const QRect r = bar->tabRect(static_cast<int>(wParam));
        const int s = Scale();
        *rect = RECT(r.left() * s, r.top() * s, (r.right() + 1) * s, (r.bottom() + 1) * s);
        return TRUE;
    }
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

} // namespace winlayer::natives
