#pragma once
// The program's message dialogs and boxes: one modal window of the layer's
// for a request, answering the modal result of the button pressed.

#include "Dialogs.h"

int RunMessageWindow(const TMessageRequest& request);
