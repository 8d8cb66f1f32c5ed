#pragma once
// The GUI toolkit behind the layer is started on first use, so that code
// outside the layer never deals with it. Call on the UI thread.

#include <cstddef>

// Starts the toolkit's application object unless it exists (headless when no
// display is configured), then sets LC_NUMERIC back to "C", which the
// toolkit's start-up changes.
// The class library's services join that start (ConnectServices of
// Services.h).
void EnsureGuiToolkit();

// Whether the toolkit would show windows where somebody sees them: true when
// QT_QPA_PLATFORM names a platform (offscreen too: a platform chosen on
// purpose, headless runs included), else when DISPLAY or WAYLAND_DISPLAY is
// set and not empty. False when EnsureGuiToolkit would fall back to the
// offscreen platform. Any thread; reads the environment each time.
bool GuiDisplayAvailable();

// Starts reading the system's font configuration on a thread of its own, so
// that a program about to show text finds it read when it makes its first
// font, which waits for the reader where it has not finished. Calls after
// the first do nothing. Call on the UI thread, early: a process that makes
// no font waits for the reader when it ends.
void PrepareFontsAhead();

// Faults in, on a thread of its own, the next `bytes` of heap (rounded to
// whole pages), which a program about to build and paint its first windows
// will fill, and fixes the allocator's thresholds as windows need them, so
// that the heap is neither mapped afresh nor given back. Calls after the
// first do nothing. Call on the UI thread, early, before the toolkit starts;
// where the heap is not the C library's own (a sanitizer's), nothing is
// faulted in.
void PrepareHeapAhead(std::size_t bytes);
