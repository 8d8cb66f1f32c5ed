#pragma once
// Message boxes as a replaceable service: the GUI layer installs the real
// message box; tests install a recorder, so nothing waits for a person.

#include "AnsiString.h"

#include <functional>

void ShowMessage(const AnsiString& message);

using TShowMessageHandler = std::function<void(const AnsiString&)>;
// Installs a handler and returns the previous one. An empty handler restores
// the default, which writes the message to standard error.
TShowMessageHandler SetShowMessageHandler(TShowMessageHandler handler);
