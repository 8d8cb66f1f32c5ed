// A viewer's single-instance hand-over in miniature, for tests across real
// processes.
//   ipc_peer --serve TITLE: shows a window titled TITLE, prints "ready", and
//     on the registered "QUARVELVIEWMSG" prints "got " and its atom's name,
//     deletes the atom and exits 0; exits 3 after 10 s without one.
//   ipc_peer --send TITLE PATH: without starting the toolkit, finds the
//     window, adds PATH as a global atom and posts the message to it; exits
//     0, or prints "not found" and exits 1 ("not delivered" when the post
//     failed).
// Other arguments exit 2.

#include "platform/gui/GuiToolkit.h"
#include "platform/gui/Windows.h"

#include <cstdio>
#include <cstring>

namespace {

UINT handOver = 0;
constexpr UINT_PTR kGiveUp = 1;

LRESULT ServeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == handOver && handOver != 0) {
        char name[256] = {};
        const auto atom = static_cast<ATOM>(lParam & 0xFFFF);
        if (atom != 0 && GlobalGetAtomNameA(atom, name, sizeof name) != 0) {
            std::printf("got %s\n", name);
            std::fflush(stdout);
            GlobalDeleteAtom(atom);
            PostQuitMessage(0);
        }
        return 0;
    }
    if (msg == WM_TIMER && wParam == kGiveUp) {
        PostQuitMessage(3);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

int Serve(const char* title) {
    EnsureGuiToolkit();
    handOver = RegisterWindowMessageA("QUARVELVIEWMSG");
    WNDCLASSA wc{};
    wc.lpfnWndProc = ServeProc;
    wc.lpszClassName = "IpcPeerWindow";
    if (RegisterClassA(&wc) == 0) {
        return 2;
    }
    HWND window = CreateWindowExA(0, "IpcPeerWindow", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10,
                                  10, 200, 100, nullptr, nullptr, nullptr, nullptr);
    if (window == nullptr) {
        return 2;
    }
    SetTimer(window, kGiveUp, 10000, nullptr);
    std::printf("ready\n");
    std::fflush(stdout);
    const int code = RunMessageLoop();
    DestroyWindow(window);
    return code;
}

int Send(const char* title, const char* path) {
    const UINT message = RegisterWindowMessageA("QUARVELVIEWMSG");
    HWND window = FindWindowA(nullptr, title);
    if (window == nullptr) {
        std::printf("not found\n");
        return 1;
    }
    const ATOM atom = GlobalAddAtomA(path);
    if (!PostMessageA(window, message, 0, atom)) {
        GlobalDeleteAtom(atom);
        std::printf("not delivered\n");
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--serve") == 0) {
        return Serve(argv[2]);
    }
    if (argc == 4 && std::strcmp(argv[1], "--send") == 0) {
        return Send(argv[2], argv[3]);
    }
    std::fprintf(stderr, "ipc_peer --serve TITLE | --send TITLE PATH\n");
    return 2;
}
