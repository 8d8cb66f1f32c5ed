#pragma once
// A window class whose procedure each test writes as a lambda, and the
// fixture that gives every test a fresh layer.

#include "platform/gui/Forms.h"
#include "platform/gui/LayerTest.h"
#include "platform/gui/Resources.h"
#include "platform/gui/WinUser.h"
#include "platform/gui/WinUserControls.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace wintest {

using Handler = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

// Handlers by window; a window without one gets DefWindowProc. A handler
// installed under the null handle is used for every window being created
// until it has its own.
inline std::map<HWND, Handler>& Handlers() {
    static std::map<HWND, Handler> h;
    return h;
}

inline LRESULT CALLBACK_Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto it = Handlers().find(hwnd);
    if (it == Handlers().end()) {
        it = Handlers().find(nullptr);
    }
    if (it != Handlers().end() && it->second) {
        Handler h = it->second; // may replace itself
        return h(hwnd, msg, wParam, lParam);
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

inline const char* TestClass(UINT style = 0) {
    static std::map<UINT, std::string> names;
    std::string& name = names[style];
    if (name.empty()) {
        name = "TestWindow" + std::to_string(style);
    }
    WNDCLASSA wc{};
    wc.style = style;
    wc.lpfnWndProc = CALLBACK_Proc;
    wc.lpszClassName = name.c_str();
    WNDCLASSA existing;
    if (!GetClassInfoA(nullptr, name.c_str(), &existing)) {
        RegisterClassA(&wc);
    }
    return name.c_str();
}

// A handler painting the whole client area in one colour.
inline Handler Painter(COLORREF colour, int* paints = nullptr) {
    return [colour, paints](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_PAINT) {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(h, &ps);
            RECT r;
            GetClientRect(h, &r);
            HBRUSH b = CreateSolidBrush(colour);
            FillRect(dc, &r, b);
            DeleteObject(b);
            EndPaint(h, &ps);
            if (paints != nullptr) {
                ++*paints;
            }
            return 0;
        }
        return DefWindowProcA(h, m, w, l);
    };
}

inline HWND Top(int x, int y, int w, int h, DWORD style = WS_POPUP, UINT classStyle = 0) {
    return CreateWindowExA(0, TestClass(classStyle), "", style, x, y, w, h, nullptr, nullptr,
                           nullptr, nullptr);
}

inline HWND Child(HWND parent, int x, int y, int w, int h, DWORD style = WS_CHILD | WS_VISIBLE,
                  int id = 0, UINT classStyle = 0) {
    return CreateWindowExA(0, TestClass(classStyle), "", style, x, y, w, h, parent,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
}

// A picture told by its size and a hash of its pixels (0xAARRGGBB), so that
// two are compared whole: "WxH#hash"; "none" for no picture.
inline std::string PictureSignature(int width, int height, const std::vector<uint32_t>& argb) {
    if (width <= 0 || height <= 0) {
        return "none";
    }
    uint64_t hash = 1469598103934665603ull;
    for (uint32_t p : argb) {
        hash = (hash ^ p) * 1099511628211ull;
    }
    return std::to_string(width) + "x" + std::to_string(height) + "#" + std::to_string(hash);
}

// The resource icon's picture.
inline std::string IconSignature(HICON icon) {
    TResourceImage image;
    if (icon == nullptr || !GetResourceIconImage(icon, image)) {
        return "none";
    }
    return PictureSignature(image.width, image.height, image.pixels);
}

// The window icon the host of `top` shows: its pictures, the largest
// first, joined by ","; "none" without one.
inline std::string HostIconSignature(HWND top) {
    std::string r;
    for (const LayerTest::IconPicture& p : LayerTest::HostIcon(top)) {
        r += (r.empty() ? "" : ",") + PictureSignature(p.width, p.height, p.argb);
    }
    return r.empty() ? "none" : r;
}

// Whether the window's style has every bit of `bits`.
inline bool HasStyle(HWND hwnd, DWORD bits) {
    return (static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)) & bits) == bits;
}

// Everything the window's own scroll bar `bar` (SB_HORZ, SB_VERT) holds.
inline SCROLLINFO WindowBarInfo(HWND hwnd, int bar) {
    SCROLLINFO si{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
    EXPECT_TRUE(GetScrollInfo(hwnd, bar, &si));
    return si;
}

// A key pressed and released, without text, and handled before the test
// goes on.
inline void PressKey(UINT vk) {
    RawKeyInput(true, vk);
    RawKeyInput(false, vk);
    LayerTest::Pump();
}

// A borderless form whose client area lies at (left, top) on the screen;
// shown by the test.
inline std::unique_ptr<TForm> PlainForm(int left = 20, int top = 20, int width = 400,
                                        int height = 300) {
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(left, top, width, height);
    return form;
}

// A control of class T owned by and placed on parent.
template <class T>
T* AddControl(TWinControl* parent, const char* name, const TRect& bounds,
              const char* caption = nullptr) {
    auto* c = new T(parent);
    c->SetName(name);
    c->SetParent(parent);
    c->SetBoundsRect(bounds);
    if (caption != nullptr) {
        c->SetCaption(caption);
    }
    return c;
}

// A focusable control over the native "EDIT" class.
class EditControl : public TWinControl {
public:
    explicit EditControl(TComponent* owner) : TWinControl(owner) { SetTabStop(true); }

protected:
    void CreateParams(TCreateParams& params) override {
        TWinControl::CreateParams(params);
        CreateSubClass(params, "EDIT");
    }
};

class LayerFixture : public ::testing::Test {
protected:
    void SetUp() override { LayerTest::Init(); }
    void TearDown() override {
        // The handlers refer to the finished test's locals.
        Handlers().clear();
        LayerTest::Reset();
    }
};

// The fixture of the scroll-bar tests, which lie in more than one file.
class ScrollBars : public LayerFixture {};

} // namespace wintest
