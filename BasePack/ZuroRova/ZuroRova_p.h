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

// ---- Shared by the automation exports and the import ----
// The layer's folder for temporary files, and a new empty file in it whose
// name the caller deletes when done.
AnsiString TempFilesFolder();
AnsiString MakeTempFileName();
// Screen pixels to points by the grid's device resolution.
double PixelsToPointsX(const TZuroRova& grid, double pixels);
double PixelsToPointsY(const TZuroRova& grid, double pixels);
// A formula in the locale's notation to the invariant one: outside quoted
// text the list separator becomes "," and the decimal separator ".".
void ConvertFormulaSeparators(WideString& formula);
// ---- end of shared automation helpers ----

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
