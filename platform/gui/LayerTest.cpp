/*
 * Runs the window layer under test without real waiting: time comes from a virtual clock, and
 * messages are pumped by hand. Init installs the clock, a wait hook and a message observer, and
 * has to come before the rest; Reset returns the layer to an empty state between tests. One shared
 * state object links the hooks to the public calls, so queued idle steps and trace settings take
 * effect when the layer calls back. A loop that would wait forever aborts with a summary of the
 * queue instead of hanging.
 */
#include "LayerTest.h"

#include "GuiToolkit.h"
#include "LayerInternal.h"
#include "UIThread.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>

namespace {

struct Kit {
    std::shared_ptr<VirtualClock> clock;
    std::deque<std::function<void()>> idle;
    // An empty list of traced windows means that every window is traced.
    bool tracing = false;
    std::vector<HWND> traced;
    std::vector<TracedMessage> trace;
    int blockingWait = 0;
};

Kit& K() {
    static Kit k;
    return k;
}

// Called when a layer loop finds nothing to do. It runs one queued step per call, so each step's
// messages are handled before the next step.
void Starved(const char* loop) {
    Kit& k = K();
    // The step leaves the queue before it runs, so it may itself add steps or enter another modal
    // loop.
    if (!k.idle.empty()) {
        std::function<void()> step = std::move(k.idle.front());
        k.idle.pop_front();
        step();
        return;
    }
    if (k.blockingWait > 0) {
        winlayer::Queue& q = winlayer::TheQueue();
        std::unique_lock<std::mutex> lock(q.mutex);
        // The counter is read under the lock that the wait releases, so a change by another thread
        // cannot slip in between. Messages already queued end the wait at once.
        const uint64_t seen = q.changes;
        if (!q.sent.empty() || !q.posted.empty() || !q.input.empty() || q.quit ||
            q.cv.wait_for(lock, std::chrono::milliseconds(k.blockingWait),
                          [&] { return q.changes != seen; })) {
            return;
        }
    }
    std::fprintf(stderr, "layer loop starved: %s (%s)\n", loop, winlayer::QueueSummary().c_str());
    std::fflush(stderr);
    std::abort();
}

void Observe(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Kit& k = K();
    if (!k.tracing) {
        return;
    }
    if (!k.traced.empty() && std::find(k.traced.begin(), k.traced.end(), hwnd) == k.traced.end()) {
        return;
    }
    k.trace.push_back(TracedMessage{hwnd, msg, wParam, lParam});
}

} // namespace

void LayerTest::Init() {
    // The final 0 keeps a platform already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    RecordVCLThread();
    EnsureGuiToolkit();
    Kit& k = K();
    // A later Init keeps the same clock, so virtual time never jumps back.
    if (!k.clock) {
        k.clock = std::make_shared<VirtualClock>(1000);
    }
    SetClockService(k.clock);
    winlayer::SetWaitHook(Starved);
    winlayer::SetMessageObserver(Observe);
}

void LayerTest::Reset() {
    Kit& k = K();
    k.tracing = false;
    k.traced.clear();
    k.trace.clear();
    k.idle.clear();
    k.blockingWait = 0;
    LockWindowUpdate(nullptr);
    // Hooks of the finished test must not see the windows die.
    winlayer::ClearQueue();
    for (;;) {
        // Copied afresh each round, as destroying one window can take others with it.
        std::vector<HWND> tops = winlayer::Windows().topLevels;
        if (tops.empty()) {
            break;
        }
        DestroyWindow(tops.front());
        if (!winlayer::Windows().topLevels.empty() && winlayer::Windows().topLevels.front() == tops.front()) {
            break; // a window that refuses to die is reported below
        }
    }
    // Cleared again, because dying windows may have posted messages.
    winlayer::ClearQueue();
    winlayer::ForgetClasses();
    winlayer::ResetInput();
    size_t left = 0;
    {
        std::lock_guard<std::mutex> lock(winlayer::Windows().mutex);
        left = winlayer::Windows().records.size();
    }
    if (left != 0) {
        std::fprintf(stderr, "LayerTest::Reset: %zu window handle(s) survived\n", left);
        std::abort();
    }
}

int LayerTest::Pump() {
    int dispatched = 0;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // Posted again, so that an outer loop still sees the quit.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        if (++dispatched > 1000000) {
            std::fprintf(stderr, "layer loop starved: Pump never empties (%s)\n",
                         winlayer::QueueSummary().c_str());
            std::abort();
        }
    }
    return dispatched;
}

// Moves time from one due timer to the next, pumping at each stop, so timers fire at their own
// times. With 250 ms and a repeating timer of 100, it stops at 100 and 200, then adds the
// remaining 50.
void LayerTest::Advance(uint32_t ms) {
    VirtualClock& clock = Clock();
    const uint32_t start = clock.TickCount();
    uint32_t done = 0;
    Pump();
    for (;;) {
        uint32_t due = 0;
        if (winlayer::NextTimerDue(due)) {
            const uint32_t step = due - clock.TickCount();
            const int32_t signedStep = static_cast<int32_t>(step);
            // Already due: pump without moving time.
            if (signedStep <= 0) {
                Pump();
                continue;
            }
            if (done + step <= ms) {
                clock.Advance(step);
                done += step;
                Pump();
                continue;
            }
        }
        break;
    }
    clock.Advance(ms - done);
    (void)start;
    Pump();
}

VirtualClock& LayerTest::Clock() {
    Kit& k = K();
    // Made on demand, so a test may use the clock before Init, which then installs this same one.
    if (!k.clock) {
        k.clock = std::make_shared<VirtualClock>(1000);
    }
    return *k.clock;
}

void LayerTest::OnModalIdle(std::function<void()> step) {
    K().idle.push_back(std::move(step));
}

// In real milliseconds, for tests where another thread posts; 0 makes a starved loop abort at
// once.
void LayerTest::SetBlockingWait(int timeoutMs) {
    K().blockingWait = timeoutMs;
}

void LayerTest::StartTrace(std::vector<HWND> windows) {
    Kit& k = K();
    k.tracing = true;
    k.traced = std::move(windows);
    k.trace.clear();
}

// Keeps what was recorded, so it can be read afterwards.
void LayerTest::StopTrace() {
    K().tracing = false;
}

std::vector<TracedMessage> LayerTest::Trace() {
    return K().trace;
}

std::vector<UINT> LayerTest::TracedNumbers() {
    std::vector<UINT> r;
    for (const TracedMessage& m : K().trace) {
        r.push_back(m.message);
    }
    return r;
}

void LayerTest::ClearTrace() {
    K().trace.clear();
}

COLORREF CapturedImage::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) {
        return CLR_INVALID;
    }
    // Rows follow each other without padding: x 2, y 3 at width 10 is index 32. The stored
    // 0x112233 has red on top, while the returned colour has red in the low byte, 0x332211.
    const uint32_t v = rgb[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    return RGB(static_cast<BYTE>(v >> 16), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v));
}

CapturedImage LayerTest::Capture(HWND hwnd) {
    CapturedImage image;
    winlayer::CaptureWindow(hwnd, image.rgb, image.width, image.height);
    return image;
}
