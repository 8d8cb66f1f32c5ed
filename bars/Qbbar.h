#pragma once
// The toolbar and menu library: one bar manager per form owns the bars, the
// items with their categories and groups; an item shows on a bar or in a
// menu through an item link, and every bar window makes, for each visible
// link, one item control of the class the item-class registry pairs with
// the item's class. No Qt: the library stands on the window layer.
//
// The whole library for programs; its own files include the headers of the
// parts they use.

#include "bars/QbbarBars.h"
#include "bars/QbbarHint.h"
#include "bars/QbbarItemControls.h"
#include "bars/QbbarItems.h"
#include "bars/QbbarManager.h"
#include "bars/QbbarRegistry.h"
#include "bars/QbbarTypes.h"
