#pragma once
// The class library's standard controls: edits, memos, labels and list
// boxes (StdCtrlsText.h); buttons, check boxes, radio buttons, group boxes
// and scroll bars (StdCtrlsButtons.h).

#include "StdCtrlsButtons.h"
#include "StdCtrlsText.h"
