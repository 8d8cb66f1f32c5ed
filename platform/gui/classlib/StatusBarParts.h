#pragma once
// What the class library's status bar (ComCtrlsPages.h) and the controls
// library's HTML status bar share about their panels, kept apart from the
// widely included ComCtrlsPages.h.

#include "CommCtrl.h"

#include <functional>

// Stores `value` in `field` when they differ and answers whether it did:
// a setter then tells its bar of a change, and of nothing else.
template <class T> bool StoreChange(T& field, const T& value) {
    if (!(value != field)) {
        return false;
    }
    field = value;
    return true;
}

// Lays the status bar window's parts side by side, part i `widthOf(i)`
// wide and the last reaching the right edge (edges past INT32_MAX stop
// there); without panels one empty part fills the bar. `count` is at most
// kStatusBarMaxParts.
void SetStatusBarParts(HWND bar, int count, const std::function<int(int)>& widthOf);
