#pragma once
// The UI thread, named by `VCLThreadId` as the class library names it: the
// one thread that owns windows, canvases and the graph engine. Code that must
// not run elsewhere asks `IsVCLThread()`. The thread that starts the program
// is recorded before main runs; the application shell may record it again,
// and tests may name another.

#include <thread>

// The recorded UI thread.
std::thread::id VCLThreadId();
// Makes `id` the UI thread (the application shell at start-up, tests).
void SetVCLThreadId(std::thread::id id);
// Records the calling thread as the UI thread.
void RecordVCLThread();
// True when the calling thread is the recorded UI thread.
bool IsVCLThread();
