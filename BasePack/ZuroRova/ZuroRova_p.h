#pragma once
// Shared by the grid's source files; not for users of the grid.

#include "ZuroRova.h"

#include <utility>

namespace zurorova_detail {

[[noreturn]] inline void IndexError() {
    throw EInvalidGridOperation("Grid index out of range");
}

[[noreturn]] inline void AssertionFailure(const char* what) {
    throw EInvalidGridOperation(AnsiString("Assertion failure: ") + what);
}

// Fires an event handler; a handler's failure never reaches the grid.
template <class F> void Guarded(F&& f) {
    try {
        std::forward<F>(f)();
    } catch (...) {
    }
}

} // namespace zurorova_detail

// The update lock and the window's redraw switch, given back on every exit.
template <class F> void TZuroRova::Batch(F&& f) {
    LockUpdates();
    DisableRedraw();
    try {
        std::forward<F>(f)();
    } catch (...) {
        UnlockUpdates();
        EnableRedraw();
        throw;
    }
    UnlockUpdates();
    EnableRedraw();
}
