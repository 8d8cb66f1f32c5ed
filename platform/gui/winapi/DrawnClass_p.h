#pragma once
// What the classes the layer draws itself ("SysHeader32" and
// "SysListView32") share: each window's state by handle, the procedure that
// hands a message with that state to the class's dispatcher, the font and
// its line, and the edges of items laid side by side in a display order.
// Internal to the Windows interface.

#include "LayerInternal.h"

#include <unordered_map>
#include <vector>

namespace winlayer::drawn {

template <class State> std::unordered_map<HWND, State>& States() {
    static std::unordered_map<HWND, State> states;
    return states;
}

template <class State> State* FindState(HWND hwnd) {
    auto& states = States<State>();
    auto it = states.find(hwnd);
    return it == states.end() ? nullptr : &it->second;
}

// WM_NCCREATE makes the window's state; every later message goes with it
// to a Message's Dispatch. A window whose state is gone (after its
// WM_NCDESTROY) gets the defaults.
template <class State, class Message>
LRESULT Procedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        States<State>()[hwnd] = State{};
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    State* found = FindState<State>(hwnd);
    if (found == nullptr) {
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    return Message(hwnd, *found, msg, wParam, lParam).Dispatch();
}

inline DWORD Style(HWND hwnd) {
    return static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
}

// The font set with WM_SETFONT, else the stock GUI font.
template <class State> HFONT FontOf(const State& s) {
    return s.font != nullptr ? s.font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// The height of a line of `font` as `hwnd` draws it.
inline int LineHeight(HWND hwnd, HFONT font) {
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    return static_cast<int>(tm.tmHeight);
}

// The edges of item `index` among items laid side by side from `origin` in
// the display order `order`, each as wide as its `width`; false when the
// order does not show it.
template <class Items>
bool EdgesInOrder(const std::vector<int>& order, const Items& items, int index, int origin,
                  int* left, int* right) {
    int x = origin;
    for (int shown : order) {
        const int width = items[static_cast<size_t>(shown)].width;
        if (shown == index) {
            *left = x;
            *right = x + width;
            return true;
        }
        x += width;
    }
    return false;
}

} // namespace winlayer::drawn
