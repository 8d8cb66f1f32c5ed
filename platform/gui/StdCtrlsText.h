#pragma once

#include "Controls.h"

// Scroll bars of memos and rich edits.
enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
