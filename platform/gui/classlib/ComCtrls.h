#pragma once
// The class library's common controls: page controls, track bars, progress
// bars, up-down buttons and status bars (ComCtrlsPages.h); tool bars, combo
// boxes and rich edits (ComCtrlsInput.h); list views (ComCtrlsList.h); tree
// views (ComCtrlsTree.h); date-time pickers (ComCtrlsDate.h).

#include "ComCtrlsDate.h"
#include "ComCtrlsInput.h"
#include "ComCtrlsList.h"
#include "ComCtrlsPages.h"
#include "ComCtrlsTree.h"
