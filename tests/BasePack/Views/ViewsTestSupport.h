#pragma once
// What the view layer's tests share: a fresh window layer with the request
// window made, the settings in a fresh folder, workers that the UI thread
// serves while it waits, and input on the active dialog's parts.

#include "BasePack/Views/VCLInterface.h"

#include "platform/gui/Forms.h"
#include "platform/gui/LayerTest.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/WinUser.h"

#include "tests/support/CommonTest.h"
#include "tests/support/ConfigFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

namespace viewstest {

class ViewsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        LayerTest::Init();
        // Workers' requests arrive in real time: a loop waits for them.
        LayerTest::SetBlockingWait(30000);
        InitVCLInterface();
    }
    void TearDown() override {
        DoneVCLInterface();
        LayerTest::SetBlockingWait(0);
        LayerTest::Reset();
    }
    std::string ConfigFile(const std::string& name) const { return config_.File(name); }

private:
    qvtest::ConfigFolder config_;
};

// Runs work on a thread of its own while the UI thread serves what it sends,
// and joins it; posted requests stay queued for the test to pump.
inline void OnWorker(const std::function<void()>& work) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    const bool finished = WaitWhilePumping([&] { return done.load(); }, 60000);
    worker.join();
    EXPECT_TRUE(finished) << "the worker did not finish";
}

// A click on the middle of a control, as the user's input.
inline void ClickControl(TControl* control) {
    POINT p{control->GetWidth() / 2, control->GetHeight() / 2};
    TWinControl* windowed = dynamic_cast<TWinControl*>(control);
    ASSERT_NE(windowed, nullptr);
    ClientToScreen(windowed->GetHandle(), &p);
    RawMouseInput(RawMouseKind::Press, p, 1);
    RawMouseInput(RawMouseKind::Release, p, 1);
    LayerTest::Pump();
}

// The named part of the form whose window is active.
template <class T> T* ActivePart(const char* name) {
    TCustomForm* form = Screen->GetActiveForm();
    if (form == nullptr) {
        ADD_FAILURE() << "no active form for " << name;
        return nullptr;
    }
    T* part = dynamic_cast<T*>(form->FindComponent(name));
    EXPECT_NE(part, nullptr) << name;
    return part;
}

inline void ClickActive(const char* name) {
    if (auto* part = ActivePart<TWinControl>(name)) {
        ClickControl(part);
    }
}

} // namespace viewstest
