#pragma once
// What the viewer's dialog tests share: a fresh layer per test, input as a
// user gives it (clicks on a control, keys to the focus) and the form that
// a modal step finds open.

#include "platform/gui/Forms.h"
#include "platform/gui/LayerTest.h"
#include "platform/gui/WinUser.h"

#include <gtest/gtest.h>

namespace viewertest {

class LayerFixture : public ::testing::Test {
protected:
    void SetUp() override { LayerTest::Init(); }
    void TearDown() override { LayerTest::Reset(); }
};

// A left click in the middle of the control, queued for the loop running.
inline void Click(TControl* control) {
    const TPoint p =
        control->ClientToScreen(TPoint(control->GetWidth() / 2, control->GetHeight() / 2));
    RawMouseInput(RawMouseKind::Press, POINT{p.x, p.y}, 1);
    RawMouseInput(RawMouseKind::Release, POINT{p.x, p.y}, 1);
}

// A key pressed and released; `text` is what it types.
inline void Key(UINT vk, const char16_t* text = nullptr) {
    RawKeyInput(true, vk, 0, false, text);
    RawKeyInput(false, vk);
}

// The letter key `vk` with Ctrl held.
inline void CtrlKey(UINT vk, const char16_t* text) {
    RawKeyInput(true, VK_CONTROL);
    RawKeyInput(true, vk, 0, false, text);
    RawKeyInput(false, vk);
    RawKeyInput(false, VK_CONTROL);
}

// The form of class T that is open now, null when there is none.
template <class T> T* OpenForm() {
    for (int i = 0; i < Screen->GetFormCount(); ++i) {
        if (auto* form = dynamic_cast<T*>(Screen->Forms(i)); form != nullptr) {
            return form;
        }
    }
    return nullptr;
}

} // namespace viewertest
