#pragma once
// What the forms, the application and the screen share among their
// sources, and the seams the test kit and the toolkit side use.

#include "Forms.h"

#include <string>

namespace forms_internal {

// True once for a form or frame that NewForm or CreateForm is making: it
// is being built until its AfterConstruction.
bool ConsumeBuild();

// Release: the form is freed from a message posted to the application's
// window; a form that dies first is forgotten.
void ScheduleRelease(TCustomForm* form);
void ForgetRelease(TCustomForm* form);
// Frees the form if it still waits for its release.
void CompleteRelease(TCustomForm* form);

// The application and the screen if they were made (never makes them).
TApplication* ExistingApplication();
TScreen* ExistingScreen();

// The test kit's reset: the application's forms are destroyed, its state
// and the screen's cursors go back to the start.
void ResetForTests();
void ResetScreenForTests();

// The MDI keys (Ctrl+F6, Ctrl+F4) of the main form's active child, before
// any short cut; true when one was taken.
bool IsMDIMsg(MSG& msg);

// Makes sure the application's key step (OnMessage, then the controls
// core's) runs in every layer loop.
void InstallMessageStep();

// Hints: a retrieved key or mouse button cancels the hint; the timer of
// the application's window fired; the window of the hint shown now (null
// when none shows).
void HintMessage(const MSG& msg);
void HintTimerExpired();
HWND ShownHintWindow();

} // namespace forms_internal

namespace winlayer {
// The toolkit side of cursors: every host shows `cursor` (SetCursor), and
// the screen's one override shows over all of them until removed (null,
// on == false).
void ShowCursorOnHosts(HCURSOR cursor);
void SetOverrideCursor(HCURSOR cursor, bool on);
// What the host of `top` shows, for the test kit: "arrow", "ibeam", "wait",
// "cross", "size-nwse", "size-nesw", "size-we", "size-ns", "size-all", "no",
// "hand", "none", or "bitmap WxH at X,Y" (hot spot); "" without a host.
std::string HostCursorName(HWND top);
} // namespace winlayer
