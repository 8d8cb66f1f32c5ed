// bare_window_probe: the yardstick of the viewer's start. A process of the
// window layer with nothing of the viewer: the application starts, one empty
// form shows, and as soon as its first WM_PAINT has returned it prints
//   first-paint T                      ms from the process's start
//   peak-rss-kb K                      VmHWM then
// and ends. Its paint is seen as the probe sees the viewer's: a window
// procedure of its own in front of the form's.

#include "platform/gui/Forms.h"
#include "platform/gui/WinUser.h"

#include "platform/rtl/ProcessClock.h"

#include <cstdio>

namespace {

WNDPROC formProc = nullptr;
double firstPaintMs = -1;

LRESULT WatchingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    const LRESULT result = CallWindowProc(formProc, hwnd, msg, wParam, lParam);
    if (msg == WM_PAINT && firstPaintMs < 0) {
        firstPaintMs = qvclock::MsSinceProcessStart();
        // The loop ends once the paint is done, as a closed main form ends it.
        PostMessage(hwnd, WM_CLOSE, 0, 0);
    }
    return result;
}

} // namespace

int main() {
    Application->Initialize();
    TForm* form = nullptr;
    Application->CreateForm(form);
    form->SetCaption("Bare window");
    form->SetBounds(10, 10, 640, 480);
    formProc = reinterpret_cast<WNDPROC>(SetWindowLongPtr(
        form->GetHandle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WatchingProc)));
    Application->Run();
    std::printf("first-paint %.0f\npeak-rss-kb %ld\n", firstPaintMs,
                qvclock::StatusKilobytes("VmHWM"));
    return firstPaintMs < 0 ? 1 : 0;
}
