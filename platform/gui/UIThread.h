#pragma once
// The identity of the UI thread. Windows, canvases and the graph engine
// belong to it; code that must not run elsewhere compares the calling thread
// with it. The thread that starts the program is recorded before main runs;
// the application shell may record it again, and tests may name another.

#include <thread>

// The recorded UI thread.
std::thread::id GetVCLThreadId();
// Makes `id` the UI thread (the application shell at start-up, tests).
void SetVCLThreadId(std::thread::id id);
// Records the calling thread as the UI thread.
void RecordVCLThread();
// True when the calling thread is the recorded UI thread.
bool IsVCLThread();
