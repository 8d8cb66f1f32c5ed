// A walking skeleton of the window layer: a frameless window with a painted
// panel, a single-line edit with a badge above it, and a tab strip whose
// parent refuses the third tab, driven through the toolkit's input
// delivery. Prints what it sees; with a file name, saves the window's
// capture as PNG.

#include "platform/gui/GuiToolkit.h"
#include "platform/gui/LayerTest.h"
#include "platform/gui/WinUser.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

HWND panel = nullptr;
HWND edit = nullptr;
HWND badge = nullptr;
HWND tabs = nullptr;
int changes = 0;

void Fill(HWND hwnd, COLORREF colour) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r;
    GetClientRect(hwnd, &r);
    HBRUSH b = CreateSolidBrush(colour);
    FillRect(dc, &r, b);
    DeleteObject(b);
    EndPaint(hwnd, &ps);
}

LRESULT FrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COMMAND && HIWORD(wParam) == EN_CHANGE) {
        ++changes;
        return 0;
    }
    if (msg == WM_NOTIFY) {
        const auto* nm = reinterpret_cast<const NMHDR*>(lParam);
        if (nm != nullptr && nm->hwndFrom == tabs && nm->code == TCN_SELCHANGING) {
            // The third tab is refused: is the press on it?
            const DWORD pos = GetMessagePos();
            POINT p{static_cast<int16_t>(LOWORD(pos)), static_cast<int16_t>(HIWORD(pos))};
            ScreenToClient(tabs, &p);
            RECT three{};
            SendMessageA(tabs, TCM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&three));
            return three.Contains(p) ? TRUE : FALSE;
        }
        return 0;
    }
    if (msg == WM_PAINT && (hwnd == panel || hwnd == badge)) {
        Fill(hwnd, hwnd == panel ? RGB(0, 128, 128) : RGB(255, 0, 0));
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

void Drain() {
    // PeekMessage loops only: the toolkit gets its round inside them.
    for (int round = 0; round < 20; ++round) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
}

POINT Centre(HWND top, HWND child, const RECT& r) {
    POINT p{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    MapWindowPoints(child, top, &p, 1);
    return p;
}

void Click(HWND top, POINT p) {
    LayerTest::QtMouse(top, RawMouseKind::Move, p);
    LayerTest::QtMouse(top, RawMouseKind::Press, p, 1);
    LayerTest::QtMouse(top, RawMouseKind::Release, p, 1);
    Drain();
}

void PrintColour(const char* name, COLORREF c) {
    if (c == CLR_INVALID) {
        std::printf("%s none\n", name);
    } else {
        std::printf("%s %d,%d,%d\n", name, GetRValue(c), GetGValue(c), GetBValue(c));
    }
}

const char* NameOf(HWND h) {
    if (h == panel) {
        return "panel";
    }
    if (h == edit) {
        return "edit";
    }
    if (h == badge) {
        return "badge";
    }
    if (h == tabs) {
        return "tabs";
    }
    return "none";
}

} // namespace

int main(int argc, char** argv) {
    EnsureGuiToolkit();
    WNDCLASSA wc{};
    wc.lpfnWndProc = FrameProc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1));
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = "SkeletonWindow";
    if (RegisterClassA(&wc) == 0) {
        std::fprintf(stderr, "cannot register the window class\n");
        return 1;
    }
    const DWORD child = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
    HWND top = CreateWindowExA(0, "SkeletonWindow", "qvskeleton", WS_POPUP | WS_CLIPCHILDREN, 100,
                               100, 320, 200, nullptr, nullptr, nullptr, nullptr);
    panel = CreateWindowExA(0, "SkeletonWindow", "", child, 0, 0, 320, 40, top, nullptr, nullptr, nullptr);
    edit = CreateWindowExA(0, "EDIT", "", child | WS_TABSTOP, 10, 60, 200, 24, top,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(1)), nullptr, nullptr);
    badge = CreateWindowExA(0, "SkeletonWindow", "", child, 180, 64, 16, 16, top, nullptr, nullptr, nullptr);
    // The badge lies above the edit.
    SetWindowPos(badge, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    tabs = CreateWindowExA(0, "SysTabControl32", "", child | WS_TABSTOP, 10, 100, 300, 24, top,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(2)), nullptr, nullptr);
    if (top == nullptr || panel == nullptr || edit == nullptr || badge == nullptr || tabs == nullptr) {
        std::fprintf(stderr, "cannot create the windows\n");
        return 1;
    }
    const char* names[] = {"One", "Two", "Three"};
    for (int i = 0; i < 3; ++i) {
        TCITEMA item{};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<char*>(names[i]);
        SendMessageA(tabs, TCM_INSERTITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    }
    ShowWindow(top, SW_SHOW);
    UpdateWindow(top);
    Drain();

    // Into the edit, avoiding the badge, and type.
    Click(top, POINT{40, 72});
    for (const char* c = "abc"; *c != '\0'; ++c) {
        const char text[2] = {*c, '\0'};
        const UINT vk = static_cast<UINT>(*c - 'a' + 'A');
        LayerTest::QtKey(top, true, vk, text);
        LayerTest::QtKey(top, false, vk);
        Drain();
    }
    RECT r{};
    SendMessageA(tabs, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
    Click(top, Centre(top, tabs, r));
    SendMessageA(tabs, TCM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&r));
    Click(top, Centre(top, tabs, r));
    LayerTest::QtMouse(top, RawMouseKind::Wheel, POINT{160, 112}, 0, -120);
    Drain();

    std::printf("platform %s\n", LayerTest::PlatformName().c_str());
    const CapturedImage image = LayerTest::Capture(top);
    PrintColour("panel", image.At(160, 20));
    PrintColour("badge", image.At(188, 72));
    PrintColour("screen", LayerTest::ScreenPixel(top, 160, 20));
    PrintColour("screen-badge", LayerTest::ScreenPixel(top, 188, 72));
    char text[256];
    GetWindowTextA(edit, text, sizeof text);
    std::printf("edit %s\n", text);
    std::printf("changes %d\n", changes);
    std::printf("tab %d\n", static_cast<int>(SendMessageA(tabs, TCM_GETCURSEL, 0, 0)));
    std::printf("focus %s\n", NameOf(GetFocus()));
    std::fflush(stdout);
    if (argc > 1 && !LayerTest::SavePng(image, argv[1])) {
        std::fprintf(stderr, "cannot save %s\n", argv[1]);
        return 1;
    }
    DestroyWindow(top);
    return 0;
}
