// "msctls_progress32" on the toolkit's progress bar (without its text). The
// window keeps the range and position; the toolkit's bar only shows them.

#include "CommCtrl.h"
#include "Natives_p.h"

#include <QProgressBar>
#include <QSignalBlocker>

#include <algorithm>

namespace winlayer::natives {

namespace {

// Answers the progress bar messages from a record kept for each window and copies that record to
// the toolkit's bar. ProgressProc creates the bar and its record on WM_CREATE, finds them again
// for later messages and drops the record on WM_NCDESTROY. Position changes go through Move, which
// clamps, shows and returns the old position. Nothing is read back from the widget.
struct ProgressState {
    QPointer<QProgressBar> bar;
    int min = 0;
    int max = 100;
    int pos = 0;
    int step = 10;
};

std::unordered_map<HWND, ProgressState>& Progresses() {
    static std::unordered_map<HWND, ProgressState> p;
    return p;
}

// std::clamp needs its bounds in order, so a reversed range answers min; Show likewise raises the
// maximum to min.
int Clamped(const ProgressState& p, int value) {
    return p.max < p.min ? p.min : std::clamp(value, p.min, p.max);
}

void Show(ProgressState& p) {
    QSignalBlocker block(p.bar);
    p.bar->setRange(p.min, std::max(p.min, p.max));
    p.bar->setValue(p.pos);
}

// Sets the position; answers the previous one.
LRESULT Move(ProgressState& p, int value) {
    const int previous = p.pos;
    p.pos = Clamped(p, value);
    Show(p);
    return previous;
}

} // namespace

LRESULT ProgressProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CREATE) {
        auto* bar = new QProgressBar;
        bar->setAttribute(Qt::WA_DontCreateNativeAncestors);
        ApplySystemLook(bar);
        bar->setAcceptDrops(false);
        bar->setFocusPolicy(Qt::NoFocus);
        bar->setTextVisible(false);
        ProgressState p;
        p.bar = bar;
        Progresses()[hwnd] = p;
        Show(Progresses()[hwnd]);
        Adopt(hwnd, bar);
        return 0;
    }
    // Before creation, or once the bar is gone, messages get default handling, but the record is
    // still erased with the window.
    Native* n = NativeOf(hwnd);
    auto it = Progresses().find(hwnd);
    if (n == nullptr || it == Progresses().end() || !it->second.bar) {
        if (msg == WM_NCDESTROY) {
            Progresses().erase(hwnd);
        }
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    ProgressState& p = it->second;
    switch (msg) {
    case WM_NCDESTROY: {
        // Erasing ends the life of p as well, so nothing after this may use it.
        Progresses().erase(it);
        bool handled = false;
        return CommonMessage(*n, hwnd, msg, wParam, lParam, handled);
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MOUSEMOVE:
    case WM_MOUSEWHEEL:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // A progress bar takes no input.
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    case PBM_SETRANGE: {
        // Packed before the fields are overwritten, with the minimum in the low word and the
        // maximum in the high word.
        const LRESULT previous = MAKELPARAM(p.min, p.max);
        p.min = LOWORD(static_cast<uintptr_t>(lParam));
        p.max = HIWORD(static_cast<uintptr_t>(lParam));
        // Moving to the same position clamps it to the new range: 80 becomes 50 when the range
        // shrinks to 0 to 50.
        Move(p, p.pos);
        return previous;
    }
    case PBM_SETRANGE32: {
        const LRESULT previous = MAKELPARAM(p.min, p.max);
        p.min = static_cast<int>(wParam);
        p.max = static_cast<int>(lParam);
        Move(p, p.pos);
        return previous;
    }
    case PBM_GETRANGE:
        if (auto* range = reinterpret_cast<PBRANGE*>(lParam)) {
            range->iLow = p.min;
            range->iHigh = p.max;
        }
        return wParam != 0 ? p.min : p.max;
    case PBM_SETPOS:
        return Move(p, static_cast<int>(wParam));
    case PBM_DELTAPOS:
        // The cast to int keeps a negative delta negative, so the bar can move back.
        return Move(p, p.pos + static_cast<int>(wParam));
    case PBM_GETPOS:
        return p.pos;
    case PBM_SETSTEP: {
        const int previous = p.step;
        p.step = static_cast<int>(wParam);
        return previous;
    }
    case PBM_STEPIT:
        // The result passes through Move, so it is clamped like a position that is set directly.
        return Move(p, ProgressStep(p.pos, p.step, p.min, p.max));
    default:
        break;
    }
    bool handled = false;
    const LRESULT r = CommonMessage(*n, hwnd, msg, wParam, lParam, handled);
    return handled ? r : DefWindowProcA(hwnd, msg, wParam, lParam);
}

} // namespace winlayer::natives
