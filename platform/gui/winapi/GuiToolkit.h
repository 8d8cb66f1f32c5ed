#pragma once
// The GUI toolkit behind the layer is started on first use, so that code
// outside the layer never deals with it. Call on the UI thread.

// Starts the toolkit's application object unless it exists (headless when no
// display is configured), then sets LC_NUMERIC back to "C", which the
// toolkit's start-up changes.
// The class library's services join that start (ConnectServices of
// Services.h).
void EnsureGuiToolkit();
