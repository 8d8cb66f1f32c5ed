#pragma once
// Message boxes as a replaceable service: the GUI layer installs the real
// message box; tests install a recorder, so nothing waits for a person.

#include "AnsiString.h"

#include <functional>

void ShowMessage(const AnsiString& message);

using TShowMessageHandler = std::function<void(const AnsiString&)>;
// Installs a handler and returns the previous one, empty when that was the
// default. An empty handler restores the default.
TShowMessageHandler SetShowMessageHandler(TShowMessageHandler handler);
// Replaces the default, which writes the message to standard error (the
// GUI layer's start makes its message box the default); an installed
// handler stays in place. Empty restores standard error.
void SetDefaultShowMessageHandler(TShowMessageHandler handler);
