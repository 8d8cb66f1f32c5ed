// A deliberate data race between a worker thread and a window procedure that
// the toolkit's own event delivery runs (its posted event, the pump, the
// dispatch). It is built only for the thread-sanitizer run, which must report
// it: should a suppression ever match the toolkit's frames on the UI side of
// a message, this program passes and its CTest entry, which expects failure,
// fails.

#include "platform/gui/LayerTest.h"
#include "platform/gui/WinUser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

int shared = 0; // written by both threads with nothing ordering them
std::atomic<bool> handled{false};

LRESULT CanaryProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_USER) {
        shared = 2;
        handled = true;
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

TEST(RaceCanary, WorkerAndHandlerRunFromToolkitDeliveryWriteOneInt) {
    LayerTest::Init();
    WNDCLASSA wc{};
    wc.lpfnWndProc = CanaryProc;
    wc.lpszClassName = "RaceCanary";
    ASSERT_NE(RegisterClassA(&wc), 0);
    HWND w = CreateWindowExA(0, "RaceCanary", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                             nullptr);
    ASSERT_NE(w, nullptr);
    // The toolkit's loop drains the layer's queue, as in the running program.
    LayerTest::PumpFromToolkit(true);
    std::thread worker([w] {
        PostMessageA(w, WM_USER, 0, 0);
        // Written once the handler has run, after a relaxed look that orders
        // nothing: had it been written right after the post, the toolkit's
        // own locks (taken again by either thread around the delivery) could
        // order the two writes in some runs, and the sanitizer stay silent.
        while (!handled.load(std::memory_order_relaxed)) {
        }
        shared = 1;
    });
    while (!handled) {
        LayerTest::ProcessToolkitEvents();
    }
    worker.join();
    EXPECT_NE(shared, 0);
    DestroyWindow(w);
    LayerTest::Reset();
}

} // namespace
