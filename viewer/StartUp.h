#pragma once
// The program's start: one instance per desktop. A second start hands its
// files to the running instance's main window and ends; the first starts
// the application, makes the main window and runs the loop until it
// closes. QuarvelViewer's main and the developers' probe both start here.

#include "platform/gui/WinUser.h"
#include "platform/rtl/AnsiString.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TFileAhead;

enum class TStartUpResult {
    Ran,        // this start was the instance; its main window has closed
    HandedOver, // a running instance took every file (or there was none)
    NoDisplay,  // nobody would see the windows: nothing ran
};

// The whole start with the command line (argv[0] the program).
TStartUpResult StartQuarvelViewer(int argc, const char* const* argv);

// The steps of StartQuarvelViewer, apart for the probe and the tests.
//
// Every path made absolute against the working directory: the running
// instance has a folder of its own.
std::vector<AnsiString> ExpandedArguments(int argc, const char* const* argv);
// Looks for the running instance and hands it the paths in order. True
// when this start is done: every path was handed over, or there was none
// to hand. Otherwise `rest` holds the paths this start opens itself: all
// of them without a running instance, else those from the first that could
// not be handed over on.
bool HandOverToRunningInstance(const std::vector<AnsiString>& paths, std::vector<AnsiString>& rest);
// Hands the paths in order to the window; answers how many it took. A path
// over 255 bytes, without an atom or whose post fails ends the hand-over.
std::size_t HandOverFiles(HWND running, const std::vector<AnsiString>& paths);
// Starts what the viewer's start waits for later on threads of their own:
// the reading of the fonts and the faulting in of the heap its first windows
// fill. Runs first in RunQuarvelViewer; a caller that starts the toolkit
// itself before it calls RunQuarvelViewer calls it before that.
void PrepareViewerStart();
// Reads the first of the paths (a file of at most 4 MB) for the window that
// opens it, with what that window's first graph makes of its data for its
// 3-D view (see TGraph::PlotAhead); null, silently, for a file it cannot
// read. UI thread, once the application is initialized; RunQuarvelViewer
// calls it and hands what it answers to the main window.
std::unique_ptr<TFileAhead> PrepareFirstGraphAhead(const std::vector<AnsiString>& paths);
// Runs the instance: records the paths as the command line, starts the
// application with the marshalling window, the office servers and the
// exception dialog, makes the main window and runs the loop until it
// closes.
void RunQuarvelViewer(const char* program, const std::vector<AnsiString>& paths);

// Starts the toolbar library (once, UI thread) and makes its static item
// a text target of the views library: a text update sets its caption.
// RunQuarvelViewer does this before the main window exists.
void RegisterToolbarTextTargets();

// The line a start without a display writes on standard error.
inline constexpr const char* NoDisplayMessage =
    "QuarvelViewer: no display (set DISPLAY or WAYLAND_DISPLAY)";

// An atom whose name reads back differently (the table holds the name in
// another case) is given back and tried again every HandOverRetryMs until
// HandOverPatienceMs have passed on the layer's clock.
inline constexpr uint32_t HandOverRetryMs = 50;
inline constexpr uint32_t HandOverPatienceMs = 5000;
// How the hand-over waits between tries: a real sleep unless replaced.
// Answers the previous one; null restores the sleep.
using THandOverWait = std::function<void(uint32_t ms)>;
THandOverWait SetHandOverWait(THandOverWait wait);
