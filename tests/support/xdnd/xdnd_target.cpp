// xdnd_target TITLE [--refuse]: a top-level window of the window layer titled
// TITLE that accepts files dropped from the desktop (with --refuse it takes
// none). Prints "ready" once shown, then "dropped NAME" for each file of the
// first drop and exits 0; "no drop" and exit 1 when none came within 30 s, so
// that a test never hangs on it.

#include "platform/gui/GuiToolkit.h"
#include "platform/gui/ShellAPI.h"
#include "platform/gui/WinUser.h"

#include <cstdio>
#include <string>

namespace {

constexpr UINT_PTR kGiveUp = 1;

LRESULT TargetProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_DROPFILES) {
        const auto drop = reinterpret_cast<HDROP>(w);
        const UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < count; ++i) {
            std::string name(DragQueryFileA(drop, i, nullptr, 0) + 1, '\0');
            name.resize(DragQueryFileA(drop, i, name.data(), static_cast<UINT>(name.size())));
            std::printf("dropped %s\n", name.c_str());
        }
        DragFinish(drop);
        std::fflush(stdout);
        PostQuitMessage(0);
        return 0;
    }
    if (m == WM_TIMER && w == kGiveUp) {
        std::printf("no drop\n");
        PostQuitMessage(1);
        return 0;
    }
    return DefWindowProcA(h, m, w, l);
}

} // namespace

int main(int argc, char** argv) {
    const bool refuse = argc == 3 && std::string(argv[2]) == "--refuse";
    if (argc != 2 && !refuse) {
        std::fprintf(stderr, "usage: xdnd_target TITLE [--refuse]\n");
        return 2;
    }
    EnsureGuiToolkit();
    WNDCLASSA wc{};
    wc.lpfnWndProc = TargetProc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1));
    wc.lpszClassName = "XdndTarget";
    if (RegisterClassA(&wc) == 0) {
        std::fprintf(stderr, "cannot register the window class\n");
        return 2;
    }
    HWND top = CreateWindowExA(0, "XdndTarget", argv[1], WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50,
                               300, 200, nullptr, nullptr, nullptr, nullptr);
    if (top == nullptr) {
        std::fprintf(stderr, "cannot create the window\n");
        return 2;
    }
    DragAcceptFiles(top, refuse ? FALSE : TRUE);
    SetTimer(top, kGiveUp, 30000, nullptr);
    std::printf("ready\n");
    std::fflush(stdout);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return static_cast<int>(msg.wParam);
}
