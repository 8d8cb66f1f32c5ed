#pragma once
// What the library's sources share beyond the public header.

#include "bars/Qbbar.h"

// ---- i37-model ----

// Shut-down: every registry entry released, the pattern brush deleted.
void qbBarClearRegistry();
void qbBarDeletePatternBrush();
// ---- end i37-model ----

// ---- i37-items ----
// ---- end i37-items ----

// ---- i37-win ----
// ---- end i37-win ----

// ---- i37-plat ----
// ---- end i37-plat ----
