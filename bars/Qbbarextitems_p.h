#pragma once
// What the special items' sources share beyond their public header.

#include "bars/Qbbar_p.h"
#include "bars/Qbbarextitems.h"

// ---- Special items' start-up and shared unit state ----
// ---- end of special items' start-up and shared unit state ----

// ---- Static and large-button items ----
// ---- end of static and large-button items ----

// ---- Colour and font-name combos ----
// ---- end of colour and font-name combos ----

// ---- Calendar and date navigator ----
// ---- end of calendar and date navigator ----

// ---- Tree view and tree-view combo ----
// ---- end of tree view and tree-view combo ----

// ---- Date combo ----
// ---- end of date combo ----

// ---- Image combo, toolbars-list and spin-edit items ----
// ---- end of image combo, toolbars-list and spin-edit items ----

// ---- Control container, progress, recently-used list, in-place sub-item ----

// A path shortened with an ellipsis in its middle so that it fits 300
// pixels in the screen's default font, on a string of its own (any length).
AnsiString qbBarShortenPath(const AnsiString& S);
// ---- end of control container, progress, recently-used list, in-place sub-item ----
