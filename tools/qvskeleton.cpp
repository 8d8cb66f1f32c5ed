// A walking skeleton of the window layer: a frameless window with a painted
// panel, a single-line edit with a badge above it, and a tab strip whose
// parent refuses the third tab, driven through the toolkit's input
// delivery. Prints what it sees; with a file name, saves the window's
// capture as PNG.
//
// With --controls, the same for the class library's controls: a form with
// aligned panels, an anchored paint box, three focusable controls and a
// framed child window; prints bounds, bevel pixels, the tab order, the
// framed window's non-client answers and the help context F1 finds.

#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/GuiToolkit.h"
#include "platform/gui/LayerTest.h"
#include "platform/gui/WinUser.h"

#include <cstdio>
#include <cstring>
#include <memory>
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

// ---------------------------------------------------------------------------
// --controls

class FocusBox : public TCustomControl {
public:
    explicit FocusBox(TComponent* owner) : TCustomControl(owner) { SetTabStop(true); }

protected:
    void Paint() override {
        TCanvas* c = GetCanvas();
        c->GetBrush()->SetColor(Focused() ? clHighlight : clWindow);
        c->FillRect(GetClientRect());
    }
};

class FramedWindow : public TWinControl {
public:
    using TWinControl::TWinControl;

protected:
    void CreateParams(TCreateParams& params) override {
        TWinControl::CreateParams(params);
        params.Style |= WS_THICKFRAME;
    }
};

void DrainControls() {
    for (int round = 0; round < 20; ++round) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (!PreTranslate(msg)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
        }
    }
}

void PrintBounds(const char* what, const char* name, const TRect& r) {
    std::printf("%s %s %d,%d,%d,%d\n", what, name, r.Left, r.Top, r.Right, r.Bottom);
}

void PressKey(HWND top, UINT vk) {
    LayerTest::QtKey(top, true, vk);
    LayerTest::QtKey(top, false, vk);
    DrainControls();
}

int RunControls() {
    auto form = std::make_unique<TForm>(nullptr);
    form->SetCaption("qvskeleton");
    form->SetBounds(100, 100, 320, 240);
    form->SetClientWidth(300);
    form->SetClientHeight(200);

    auto* top = new TPanel(form.get());
    top->SetName("top");
    top->SetParent(form.get());
    top->SetAlign(alTop);
    top->SetHeight(30);
    top->SetBevelOuter(bvRaised);

    auto* body = new TPanel(form.get());
    body->SetName("body");
    body->SetBevelOuter(bvNone);
    body->SetParent(form.get());
    body->SetAlign(alClient);
    body->SetHelpContext(42);

    auto* mark = new TPaintBox(form.get());
    mark->SetName("mark");
    mark->SetParent(body);
    mark->SetBounds(240, 10, 50, 20);
    mark->SetAnchors(TAnchors{akTop, akRight});

    FocusBox* boxes[3] = {};
    const char* names[3] = {"a", "b", "c"};
    for (int i = 0; i < 3; ++i) {
        boxes[i] = new FocusBox(form.get());
        boxes[i]->SetName(names[i]);
        boxes[i]->SetParent(body);
        boxes[i]->SetBounds(10 + 60 * i, 50, 50, 20);
    }
    boxes[1]->SetEnabled(false);

    auto* framed = new FramedWindow(form.get());
    framed->SetName("framed");
    framed->SetParent(body);
    framed->SetBounds(10, 80, 100, 50);
    framed->SetClientWidth(100);
    framed->SetClientHeight(50);

    form->Show();
    DrainControls();

    PrintBounds("bounds", "top", top->GetBoundsRect());
    PrintBounds("bounds", "body", body->GetBoundsRect());
    PrintBounds("bounds", "mark", mark->GetBoundsRect());
    form->SetClientWidth(400);
    DrainControls();
    PrintBounds("resized", "mark", mark->GetBoundsRect());

    UpdateWindow(form->GetHandle());
    DrainControls();
    const CapturedImage panel = LayerTest::Capture(top->GetHandle());
    const COLORREF light = panel.At(0, 0);
    const COLORREF dark = panel.At(panel.width - 1, panel.height - 1);
    std::printf("bevel %d,%d,%d %d,%d,%d\n", GetRValue(light), GetGValue(light), GetBValue(light),
                GetRValue(dark), GetGValue(dark), GetBValue(dark));

    const HWND formWindow = form->GetHandle();
    boxes[0]->SetFocus();
    DrainControls();
    std::printf("tab");
    for (int i = 0; i < 3; ++i) {
        PressKey(formWindow, VK_TAB);
        TWinControl* focused = TWinControl::FindControl(GetFocus());
        std::printf(" %s", focused != nullptr ? focused->GetName().c_str() : "none");
    }
    std::printf("\n");

    RECT wr{};
    GetWindowRect(framed->GetHandle(), &wr);
    POINT origin{0, 0};
    ClientToScreen(framed->GetHandle(), &origin);
    const auto hit = [&](int x, int y) {
        return static_cast<int>(
            SendMessageA(framed->GetHandle(), WM_NCHITTEST, 0, MAKELPARAM(wr.Left + x, wr.Top + y)));
    };
    std::printf("nc %d,%d %d,%d %d %d %d\n", wr.Width(), wr.Height(), origin.x - wr.Left,
                origin.y - wr.Top, hit(1, 1), hit(50, 25), hit(104, 30));

    int helpContext = 0;
    SetHelpFunction([&helpContext](int context) {
        helpContext = context;
        return true;
    });
    boxes[2]->SetFocus();
    DrainControls();
    PressKey(formWindow, VK_F1);
    SetHelpFunction(nullptr);
    std::printf("help %d\n", helpContext);
    std::fflush(stdout);
    form.reset();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    EnsureGuiToolkit();
    if (argc > 1 && std::strcmp(argv[1], "--controls") == 0) {
        return RunControls();
    }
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
