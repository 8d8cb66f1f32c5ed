#pragma once
// What the toolbar library's tests share: the row window (a bar window that
// places its visible links' controls left to right, painted as a toolbar
// row) and small helpers.

#include "bars/Qbbar.h"

#include "platform/gui/LayerTest.h"

// ---- i37-model ----
// ---- end i37-model ----

// ---- i37-items ----
// ---- end i37-items ----

// ---- i37-win ----
// ---- end i37-win ----

// ---- i37-plat ----
// ---- end i37-plat ----
