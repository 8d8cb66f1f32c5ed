/*
 * Checks how the window layer queues, orders, filters and delivers messages, including quits,
 * payloads, sends from other threads, hooks and timers. A typical test creates a window, puts a
 * lambda in Handlers() that records what arrives, queues messages or input, then pumps and
 * compares the record with an exact sequence. The test's own thread is the UI thread, so a posted
 * message waits until the test pumps or retrieves it. Timer tests move the clock by hand, which
 * makes firing counts and times exact. Hook procedures are plain functions without captures and
 * reach a test's local log through static pointers, which must be set before a hook can run.
 */
#include "WindowTestSupport.h"

#include "platform/gui/LayerInternal.h"
#include "platform/gui/UIThread.h"
#include "platform/rtl/Thread.h"

#include <array>
#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace wintest;

namespace {

using MessageQueue = LayerFixture;

// Raw key input as the input side queues it.
void QueueKey(HWND target, UINT vk) {
    MSG m{};
    m.hwnd = target;
    m.message = WM_KEYDOWN;
    m.wParam = vk;
    // The low word of a key message's lParam is its repeat count, so this stands for a single
    // press.
    m.lParam = 1;
    m.time = GetTickCount();
    winlayer::PostInput(m);
}

TEST_F(MessageQueue, RetrievalFollowsWindowsOrder) {
    HWND w = Top(0, 0, 50, 50, WS_POPUP | WS_VISIBLE);
    LayerTest::Pump(); // the first paint
    std::vector<UINT> order;
    Handlers()[w] = [&](HWND h, UINT m, WPARAM wp, LPARAM l) -> LRESULT {
        if (m == WM_TIMER || m == WM_PAINT || m == WM_KEYDOWN || m == WM_USER) {
            order.push_back(m);
        }
        // The default procedure validates the window on WM_PAINT. A handler that only recorded the
        // paint would leave the area invalid, and the paint message would keep coming back.
        return DefWindowProcA(h, m, wp, l);
    };
    // Made retrievable in the opposite order.
    SetTimer(w, 1, 10, nullptr);
    // Moves the clock without dispatching anything. The timer's 10 ms are now just over, so it is
    // due before the other messages are even queued.
    LayerTest::Clock().Advance(10);
    InvalidateRect(w, nullptr, TRUE);
    QueueKey(w, 'A');
    PostMessageA(w, WM_USER, 0, 0);
    PostQuitMessage(3);
    MSG msg;
    // GetMessageA returns 0 for WM_QUIT but still fills msg, which is why the exit code can be
    // read from wParam after the loop.
    while (GetMessageA(&msg, nullptr, 0, 0)) {
        DispatchMessageA(&msg);
    }
    EXPECT_EQ(msg.wParam, 3u);
    // WM_QUIT comes after posted messages and input, before paint and timers.
    EXPECT_EQ(order, (std::vector<UINT>{WM_USER, WM_KEYDOWN}));
    // The loop above consumed the quit, so this pump can reach the paint and the timer that were
    // still pending behind it.
    LayerTest::Pump();
    EXPECT_EQ(order, (std::vector<UINT>{WM_USER, WM_KEYDOWN, WM_PAINT, WM_TIMER}));
}

TEST_F(MessageQueue, FiltersTakeWindowRangeAndThreadMessages) {
    HWND a = Top(0, 0, 10, 10);
    HWND child = Child(a, 0, 0, 5, 5);
    HWND b = Top(0, 0, 10, 10);
    // Each message has its own number, so the number retrieved shows which target a filter let
    // through. The message for b is the oldest, yet it has to stay queued until a peek without a
    // filter takes it.
    PostMessageA(b, WM_USER + 1, 0, 0);
    PostMessageA(child, WM_USER + 2, 0, 0);
    PostMessageA(nullptr, WM_USER + 3, 0, 0);
    PostMessageA(a, WM_APP, 0, 0);
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, a, 0, 0, PM_REMOVE)); // a window and its children
    EXPECT_EQ(m.message, WM_USER + 2);
    // A window handle of -1 selects messages posted to the thread itself, those with a null hwnd.
    // The older message for b is passed over.
    ASSERT_TRUE(PeekMessageA(&m, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER + 3);
    // PM_NOREMOVE leaves the message in place, so the same peek with PM_REMOVE must find it again.
    ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_APP, WM_APP, PM_NOREMOVE));
    EXPECT_EQ(m.message, WM_APP);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_APP, WM_APP, PM_REMOVE));
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER + 1);
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    // WM_QUIT is retrieved whatever the filter.
    PostQuitMessage(0);
    // Neither the window b nor the WM_APP range matches a quit, so a filtered peek that succeeds
    // here proves the filter is ignored for it.
    ASSERT_TRUE(PeekMessageA(&m, b, WM_APP, WM_APP, PM_REMOVE));
    EXPECT_EQ(m.message, WM_QUIT);
}

// The outer loop dispatches WM_USER, whose handler posts WM_USER + 1 and starts an inner loop.
// That loop dispatches the second message, which posts quit 7. Both loops must return 7, so
// RunMessageLoop has to leave a WM_QUIT behind for its caller; if the inner loop swallowed it, the
// outer one would go on waiting.
TEST_F(MessageQueue, QuitTakenByAnInnerLoopEndsTheOuterLoop) {
    HWND w = Top(0, 0, 10, 10);
    int innerResult = -1;
    Handlers()[w] = [&](HWND h, UINT m, WPARAM wp, LPARAM l) -> LRESULT {
        if (m == WM_USER) {
            PostMessageA(h, WM_USER + 1, 0, 0);
            innerResult = RunMessageLoop();
        } else if (m == WM_USER + 1) {
            PostQuitMessage(7);
        }
        return DefWindowProcA(h, m, wp, l);
    };
    PostMessageA(w, WM_USER, 0, 0);
    EXPECT_EQ(RunMessageLoop(), 7);
    EXPECT_EQ(innerResult, 7);
    MSG m;
    EXPECT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE)); // still there for the loop above
    EXPECT_EQ(m.message, WM_QUIT);
}

TEST_F(MessageQueue, PayloadLivesUntilItsHandlerReturns) {
    HWND w = Top(0, 0, 10, 10);
    // Counts its destruction in the test's own variable and carries a value that shows the object
    // behind lParam is still intact. Copying is deleted so that one payload can add only one to
    // the count.
    struct Probe {
        Probe(int* d, int v) : destroyed(d), value(v) {}
        Probe(const Probe&) = delete;
        ~Probe() { ++*destroyed; }
        int* destroyed;
        int value;
    };
    int destroyed = 0;
    int seenValue = 0;
    Handlers()[w] = [&](HWND h, UINT m, WPARAM wp, LPARAM l) -> LRESULT {
        if (m == WM_USER) {
            LayerTest::Pump(); // a nested loop must not free it
            EXPECT_EQ(destroyed, 0);
            seenValue = reinterpret_cast<Probe*>(l)->value;
        }
        return DefWindowProcA(h, m, wp, l);
    };
    // The test keeps no reference of its own, so the queued message alone keeps the Probe alive.
    // The handler receives the raw pointer in lParam and must not keep it after returning.
    ASSERT_TRUE(PostMessageWithPayload(w, WM_USER, 0, std::make_shared<Probe>(&destroyed, 42)));
    LayerTest::Pump();
    EXPECT_EQ(seenValue, 42);
    EXPECT_EQ(destroyed, 1);
    // A failed post frees the payload at once.
    HWND dead = Top(0, 0, 1, 1);
    DestroyWindow(dead);
    EXPECT_FALSE(PostMessageWithPayload(dead, WM_USER, 0, std::make_shared<Probe>(&destroyed, 1)));
    // One from the delivered message plus one from the failed post. No pump is needed in between,
    // as nothing was queued.
    EXPECT_EQ(destroyed, 2);
}

TEST_F(MessageQueue, DestroyingAWindowDropsItsPostedMessagesAndFreesTheirPayloads) {
    HWND kept = Top(0, 0, 10, 10);
    HWND gone = Top(0, 0, 10, 10);
    struct Counted {
        explicit Counted(int* d) : destroyed(d) {}
        Counted(const Counted&) = delete;
        ~Counted() { ++*destroyed; }
        int* destroyed;
    };
    int destroyed = 0;
    std::map<HWND, std::vector<WPARAM>> seen;
    auto record = [&](HWND h, UINT m, WPARAM wp, LPARAM l) -> LRESULT {
        if (m == WM_USER) {
            seen[h].push_back(wp);
        }
        return DefWindowProcA(h, m, wp, l);
    };
    Handlers()[kept] = record;
    Handlers()[gone] = record;
    // The messages of the two windows interleaved, first and last the kept
    // window's, so that dropping takes messages from the middle of the queue.
    PostMessageA(kept, WM_USER, 1, 0);
    PostMessageWithPayload(gone, WM_USER, 2, std::make_shared<Counted>(&destroyed));
    PostMessageWithPayload(kept, WM_USER, 3, std::make_shared<Counted>(&destroyed));
    PostMessageA(gone, WM_USER, 4, 0);
    PostMessageWithPayload(gone, WM_USER, 5, std::make_shared<Counted>(&destroyed));
    PostMessageA(kept, WM_USER, 6, 0);
    // Drops messages 2, 4 and 5. Of these, 2 and 5 carry payloads and 4 does not, so the count is
    // 2 before any pumping. Payload 3 belongs to the kept window and is freed only after its
    // delivery below.
    DestroyWindow(gone);
    EXPECT_EQ(destroyed, 2); // the payloads of the destroyed window's messages
    LayerTest::Pump();
    EXPECT_EQ(seen[kept], (std::vector<WPARAM>{1, 3, 6}));
    EXPECT_TRUE(seen[gone].empty());
    EXPECT_EQ(destroyed, 3);
}

TEST_F(MessageQueue, FourThreadsSendingWhileTheUIThreadWaitsGetEverythingInOrder) {
    HWND w = Top(0, 0, 10, 10);
    constexpr int threads = 4;
    constexpr int perThread = 10000;
    // The next sequence number expected from each worker, indexed by wParam. This and the counters
    // below are plain integers because the handler runs on the UI thread, while badAnswers is
    // atomic because the workers write it.
    std::array<int, threads> next{};
    int total = 0;
    int outOfOrder = 0;
    int wrongThread = 0;
    Handlers()[w] = [&](HWND h, UINT m, WPARAM wp, LPARAM l) -> LRESULT {
        if (m == WM_USER) {
            // InSendMessage is true only while a message sent by another thread is being handled,
            // so this catches both a handler on the wrong thread and a send delivered as if it
            // were posted.
            if (!IsVCLThread() || !InSendMessage()) {
                ++wrongThread;
            }
            if (l != next[wp]) {
                ++outOfOrder;
            }
            // Continues from the number that did arrive, so one gap counts once. If 7 comes when 5
            // was expected, one error is counted and 8 is expected next.
            next[wp] = static_cast<int>(l) + 1;
            if (++total == threads * perThread) {
                PostQuitMessage(0);
            }
            // The worker compares this answer with i + 1, which is at least 1. A send that failed
            // with 0 therefore never passes as a good answer.
            return l + 1;
        }
        return DefWindowProcA(h, m, wp, l);
    };
    std::atomic<int> badAnswers{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                if (SendMessageA(w, WM_USER, static_cast<WPARAM>(t), i) != i + 1) {
                    badAnswers.fetch_add(1);
                }
            }
        });
    }
    LayerTest::SetBlockingWait(30000);
    MSG msg;
    // Sent messages are handled inside GetMessageA and are not returned by it. The loop ends when
    // the handler, at message 40000, posts the quit.
    while (GetMessageA(&msg, nullptr, 0, 0)) {
        DispatchMessageA(&msg);
    }
    // Joining has to come after the loop, because a worker blocked in SendMessageA can finish only
    // while this thread serves its messages.
    for (auto& t : workers) {
        t.join();
    }
    EXPECT_EQ(total, threads * perThread);
    EXPECT_EQ(outOfOrder, 0);
    EXPECT_EQ(wrongThread, 0);
    EXPECT_EQ(badAnswers.load(), 0);
}

TEST_F(MessageQueue, SendToAWindowDestroyedMeanwhileAnswersZero) {
    HWND w = Top(0, 0, 10, 10);
    Handlers()[w] = [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 5; };
    // Starts at -1 so that the expected 0 can be told both from no answer at all and from the
    // handler's 5.
    std::atomic<LRESULT> answer{-1};
    std::thread worker([&] { answer = SendMessageA(w, WM_USER, 0, 0); });
    // Wait (without serving it) until the send is queued.
    for (;;) {
        {
            // The worker writes to this queue, so sent is read under the mutex. The inner block
            // gives the lock up before yielding, so that the worker has a chance to queue its
            // send.
            std::lock_guard<std::mutex> lock(winlayer::TheQueue().mutex);
            if (!winlayer::TheQueue().sent.empty()) {
                break;
            }
        }
        std::this_thread::yield();
    }
    // Destroying the window must answer the waiting send with 0. Otherwise the worker would stay
    // blocked and the join below would never return.
    DestroyWindow(w);
    worker.join();
    EXPECT_EQ(answer.load(), 0);
    // The handle is already dead here and this thread joins without pumping, so the send has to
    // fail by itself rather than wait for the UI thread.
    std::thread late([&] { answer = SendMessageA(w, WM_USER, 0, 0); });
    late.join();
    EXPECT_EQ(answer.load(), 0);
}

TEST_F(MessageQueue, ClosureSendRunsOnTheUIThreadAndCarriesExceptionsBack) {
    std::thread::id ranOn;
    bool threw = false;
    bool ok = false;
    std::thread worker([&] {
        ok = SendToUIThread([&] { ranOn = std::this_thread::get_id(); });
        try {
            SendToUIThread([] { throw 17; });
        } catch (int v) {
            threw = v == 17;
        }
    });
    std::atomic<bool> done{false};
    // The UI thread cannot join the worker directly, since the worker waits for closures that the
    // UI thread must run. A second thread does the join and sets a flag that the pumping loop can
    // poll.
    std::thread joiner([&] {
        worker.join();
        done = true;
    });
    EXPECT_TRUE(WaitWhilePumping([&] { return done.load(); }, 30000));
    joiner.join();
    // The joiner has joined the worker and has itself been joined, so these plain variables are
    // read after their last write.
    EXPECT_TRUE(ok);
    EXPECT_TRUE(threw);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST_F(MessageQueue, ThreadSynchronizeRunsOnTheUIThreadWhileItPumpsAndInPlaceThere) {
    class Worker : public TThread {
    public:
        // Created suspended, so the members below are initialised before Resume lets Execute use
        // them.
        Worker() : TThread(true) {}
        std::thread::id ranOn;
        bool caught = false;

    protected:
        void Execute() override {
            Synchronize([this] { ranOn = std::this_thread::get_id(); });
            try {
                // Thrown on the UI thread but caught in the worker: Synchronize carries the
                // exception back with its type and message.
                Synchronize([] { throw EConvertError("on the UI thread"); });
            } catch (const EConvertError& e) {
                caught = e.Message == "on the UI thread";
            }
        }
    };
    Worker worker;
    worker.Resume();
    EXPECT_TRUE(WaitWhilePumping([&] { return worker.Finished(); }, 30000));
    worker.WaitFor();
    EXPECT_EQ(worker.ranOn, std::this_thread::get_id());
    EXPECT_TRUE(worker.caught);

    // On the UI thread the method runs at once, before Synchronize returns.
    bool ran = false;
    SynchronizeWithUIThread([&] { ran = IsVCLThread(); });
    EXPECT_TRUE(ran);
}

// ---------------------------------------------------------------------------
// Hooks

std::vector<std::string>* hookLog = nullptr;
// Filled by the test from SetWindowsHookExA, because the hook procedures need their own handle to
// pass a call on or to unhook.
HHOOK hookA = nullptr;
HHOOK hookB = nullptr;

LRESULT HookA(int code, WPARAM w, LPARAM l) {
    hookLog->push_back("A");
    return CallNextHookEx(hookA, code, w, l);
}

// Removes itself on its first call and then passes the call on through the handle it has just
// removed. The chain must still continue to HookA from there.
LRESULT HookB(int code, WPARAM w, LPARAM l) {
    hookLog->push_back("B");
    UnhookWindowsHookEx(hookB); // unhooking inside the hook is safe
    return CallNextHookEx(hookB, code, w, l);
}

// For this kind of hook lParam points to a CWPRETSTRUCT, whose lResult is what the window
// procedure answered; an answer of 11 is logged as "ret 11".
LRESULT RetHook(int code, WPARAM w, LPARAM l) {
    const auto* ret = reinterpret_cast<const CWPRETSTRUCT*>(l);
    hookLog->push_back("ret " + std::to_string(ret->lResult));
    return CallNextHookEx(nullptr, code, w, l);
}

TEST_F(MessageQueue, SendHooksRunNewestFirstAroundTheProcedure) {
    std::vector<std::string> log;
    hookLog = &log;
    HWND w = Top(0, 0, 10, 10);
    Handlers()[w] = [&](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
        if (m == WM_USER) {
            log.push_back("proc");
        }
        return 11;
    };
    hookA = SetWindowsHookExA(WH_CALLWNDPROC, HookA, nullptr, GetCurrentThreadId());
    hookB = SetWindowsHookExA(WH_CALLWNDPROC, HookB, nullptr, GetCurrentThreadId());
    SetWindowsHookExA(WH_CALLWNDPROCRET, RetHook, nullptr, GetCurrentThreadId());
    // The first send logs B, A, proc, ret 11, newest hook first. B has unhooked itself by then, so
    // the second send starts with A.
    SendMessageA(w, WM_USER, 0, 0);
    SendMessageA(w, WM_USER, 0, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"B", "A", "proc", "ret 11", "A", "proc", "ret 11"}));
    // Posted messages pass the send hooks by.
    log.clear();
    PostMessageA(w, WM_USER, 0, 0);
    LayerTest::Pump();
    EXPECT_EQ(log, (std::vector<std::string>{"proc"}));
    hookLog = nullptr;
}

std::vector<int>* keyHookCodes = nullptr;

// A non-zero answer makes the retrieval discard the key and go on to the next one.
LRESULT DropA(int code, WPARAM vk, LPARAM) {
    keyHookCodes->push_back(code);
    return vk == 'A' ? 1 : 0;
}

TEST_F(MessageQueue, KeyboardHookAnsweringNonZeroRemovesTheKey) {
    std::vector<int> codes;
    keyHookCodes = &codes;
    HWND w = Top(0, 0, 10, 10);
    SetWindowsHookExA(WH_KEYBOARD, DropA, nullptr, GetCurrentThreadId());
    QueueKey(w, 'A');
    QueueKey(w, 'B');
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.wParam, static_cast<WPARAM>('B'));
    // Two codes for one peek: the hook was asked about 'A', dropped it, and was then asked about
    // 'B'. Both calls say HC_NOREMOVE because the peek was not removing.
    EXPECT_EQ(codes, (std::vector<int>{HC_NOREMOVE, HC_NOREMOVE}));
    codes.clear();
    std::vector<WPARAM> keys;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        keys.push_back(m.wParam);
    }
    // The drop was final even though the peek did not remove anything: 'A' is not offered again,
    // and the hook sees just 'B', this time with HC_ACTION.
    EXPECT_EQ(keys, (std::vector<WPARAM>{'B'}));
    EXPECT_EQ(codes, (std::vector<int>{HC_ACTION}));
    keyHookCodes = nullptr;
}

// A mouse hook that, on a right-button release, runs a loop of its own the
// way a popup menu does, until a 'Q' key closes it.
struct NestedLoopHook {
    // Inside this struct the name hides the hookLog of the enclosing namespace; the two are set
    // and cleared separately.
    static inline std::vector<std::string>* hookLog = nullptr;
    static inline bool useGetMessage = false;
    // The number of RunLoop calls in progress. Above zero, log entries are marked as nested and
    // another button release does not start a further loop.
    static inline int depth = 0;

    static std::string Name(UINT m, WPARAM wp) {
        switch (m) {
        case WM_RBUTTONDOWN:
            return "rdown";
        case WM_RBUTTONUP:
            return "rup";
        case WM_MOUSEMOVE:
            return "move";
        case WM_KEYDOWN:
            return std::string("key ") + static_cast<char>(wp);
        default:
            return std::to_string(m);
        }
    }

    // With PeekMessageA the loop also ends when the queue is empty, whereas GetMessageA would
    // wait, so a 'Q' has to be queued before that variant runs. The comparison with 0 also ends
    // the loop on an error result of -1.
    static void RunLoop() {
        ++depth;
        MSG m;
        for (;;) {
            const bool got = useGetMessage ? GetMessageA(&m, nullptr, 0, 0) > 0
                                           : PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE) != 0;
            if (!got) {
                break;
            }
            if (m.message == WM_KEYDOWN && m.wParam == 'Q') {
                break; // the menu closes on it and takes it
            }
            DispatchMessageA(&m);
        }
        --depth;
    }

    static LRESULT Mouse(int code, WPARAM msg, LPARAM) {
        if (code == HC_ACTION) {
            hookLog->push_back(Name(static_cast<UINT>(msg), 0) + (depth > 0 ? " (nested)" : ""));
            // The loop runs before the hook has answered for the release, so that message is still
            // being judged and has not yet reached its window.
            if (msg == WM_RBUTTONUP && depth == 0) {
                RunLoop();
            }
        }
        return 0;
    }

    static LRESULT Key(int code, WPARAM vk, LPARAM) {
        if (code == HC_ACTION) {
            hookLog->push_back(Name(WM_KEYDOWN, vk) + (depth > 0 ? " (nested)" : ""));
        }
        return 0;
    }
};

// Retrieval is re-entrant inside a hook: the message the hook judges is not
// seen again by the hook's loop, that loop takes the later input in order,
// and the judged message arrives once, after the loop ends.
TEST_F(MessageQueue, AHookMayRunAMessageLoopWithoutLosingDuplicatingOrReordering) {
    for (const bool useGet : {false, true}) {
        SCOPED_TRACE(useGet ? "GetMessage loop" : "PeekMessage loop");
        HWND w = Top(0, 0, 50, 50, WS_POPUP | WS_VISIBLE);
        LayerTest::Pump();
        std::vector<std::string> hooks;
        std::vector<std::string> seen;
        NestedLoopHook::hookLog = &hooks;
        NestedLoopHook::useGetMessage = useGet;
        Handlers()[w] = [&](HWND h, UINT m, WPARAM wp, LPARAM l) -> LRESULT {
            if (m == WM_RBUTTONDOWN || m == WM_RBUTTONUP || m == WM_MOUSEMOVE || m == WM_KEYDOWN) {
                seen.push_back(NestedLoopHook::Name(m, wp) +
                               (NestedLoopHook::depth > 0 ? " (nested)" : ""));
            }
            return DefWindowProcA(h, m, wp, l);
        };
        HHOOK mouse =
            SetWindowsHookExA(WH_MOUSE, NestedLoopHook::Mouse, nullptr, GetCurrentThreadId());
        HHOOK keys =
            SetWindowsHookExA(WH_KEYBOARD, NestedLoopHook::Key, nullptr, GetCurrentThreadId());
        auto queueMouse = [&](UINT message) {
            MSG m{};
            m.hwnd = w;
            m.message = message;
            m.lParam = MAKELPARAM(10, 10);
            m.pt = POINT{10, 10};
            m.time = GetTickCount();
            winlayer::PostInput(m);
        };
        queueMouse(WM_RBUTTONDOWN);
        queueMouse(WM_RBUTTONUP);
        queueMouse(WM_MOUSEMOVE);
        QueueKey(w, 'A');
        QueueKey(w, 'Q');
        QueueKey(w, 'B');
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageA(&m);
        }
        // The release reaches the hook before the nested entries but the window after them,
        // because it is delivered once the loop ends. 'Q' shows up in the hook log alone, since
        // the loop takes it without dispatching it, and 'B' is left for the outer loop.
        EXPECT_EQ(hooks, (std::vector<std::string>{"rdown", "rup", "move (nested)",
                                                   "key A (nested)", "key Q (nested)", "key B"}));
        EXPECT_EQ(seen, (std::vector<std::string>{"rdown", "move (nested)", "key A (nested)", "rup",
                                                  "key B"}));
        UnhookWindowsHookEx(mouse);
        UnhookWindowsHookEx(keys);
        NestedLoopHook::hookLog = nullptr;
        // The handler refers to this round's local vectors, so it is removed before they go out of
        // scope.
        Handlers().erase(w);
        DestroyWindow(w);
    }
}

LRESULT DropShift(int, WPARAM vk, LPARAM) {
    return vk == VK_SHIFT ? 1 : 0;
}

// A key a hook drops still changes the keys' state: the window never sees
// Shift, yet knows it held for the next key.
TEST_F(MessageQueue, KeyDroppedByAHookStillChangesTheKeyState) {
    HWND w = Top(0, 0, 10, 10, WS_POPUP | WS_VISIBLE);
    std::vector<std::string> seen;
    Handlers()[w] = [&](HWND h, UINT m, WPARAM wp, LPARAM l) -> LRESULT {
        if (m == WM_KEYDOWN) {
            // GetKeyState sets the high bit while a key is down, which makes its signed result
            // negative.
            seen.push_back(std::to_string(wp) + (GetKeyState(VK_SHIFT) < 0 ? " shift" : ""));
        }
        return DefWindowProcA(h, m, wp, l);
    };
    // Raw keys name no window, so the focus decides where they go.
    SetFocus(w);
    HHOOK hook = SetWindowsHookExA(WH_KEYBOARD, DropShift, nullptr, GetCurrentThreadId());
    RawKeyInput(true, VK_SHIFT);
    RawKeyInput(true, VK_TAB);
    RawKeyInput(false, VK_TAB);
    RawKeyInput(false, VK_SHIFT);
    LayerTest::Pump();
    // All four keys are queued before the pump, with Shift already released at the end, yet Tab
    // (9) still sees it held. The state therefore follows the keys as they are retrieved, not the
    // newest input. A Shift that got through would have added an entry of its own.
    EXPECT_EQ(seen, (std::vector<std::string>{"9 shift"}));
    // The release is dropped by the hook as well and must still clear the state.
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    UnhookWindowsHookEx(hook);
}

// ---------------------------------------------------------------------------
// Timers

TEST_F(MessageQueue, TimersFireOnTheirRhythmInDueOrder) {
    HWND w = Top(0, 0, 10, 10);
    const uint32_t start = GetTickCount();
    std::map<WPARAM, int> counts;
    std::vector<uint32_t> times;
    int offRhythm = 0;
    const std::map<WPARAM, uint32_t> interval = {{1, 21}, {2, 50}, {3, 1000}};
    Handlers()[w] = [&](HWND h, UINT m, WPARAM wp, LPARAM l) -> LRESULT {
        if (m == WM_TIMER) {
            ++counts[wp];
            const uint32_t t = static_cast<uint32_t>(GetMessageTime());
            times.push_back(t);
            // Each firing has to fall on a whole multiple of its interval from the start, so a
            // timer that drifts a little with each period is caught.
            if ((t - start) % interval.at(wp) != 0) {
                ++offRhythm;
            }
        }
        return DefWindowProcA(h, m, wp, l);
    };
    SetTimer(w, 1, 21, nullptr);
    SetTimer(w, 2, 50, nullptr);
    SetTimer(w, 3, 1000, nullptr);
    LayerTest::Advance(1000);
    // 47 periods of 21 ms end at 987 and the next would end at 1008. The other two timers fire
    // exactly at 1000, so a timer due at the very end of the advance counts.
    EXPECT_EQ(counts[1], 47);
    EXPECT_EQ(counts[2], 20);
    EXPECT_EQ(counts[3], 1);
    EXPECT_EQ(offRhythm, 0);
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
    // A jump of the clock fires each timer once, not once per missed period.
    counts.clear();
    LayerTest::Clock().Advance(100000);
    LayerTest::Pump();
    EXPECT_EQ(counts, (std::map<WPARAM, int>{{1, 1}, {2, 1}, {3, 1}}));
    // Killing a timer also takes its due WM_TIMER away.
    LayerTest::Clock().Advance(21);
    MSG m;
    // Timer 1 is due within the 21 ms just added and the timers of 50 and 1000 ms are not, so
    // after the kill no WM_TIMER may remain.
    ASSERT_TRUE(PeekMessageA(&m, w, WM_TIMER, WM_TIMER, PM_NOREMOVE));
    EXPECT_TRUE(KillTimer(w, 1));
    EXPECT_FALSE(PeekMessageA(&m, w, WM_TIMER, WM_TIMER, PM_NOREMOVE));
    EXPECT_FALSE(KillTimer(w, 1));
}

TEST_F(MessageQueue, TimerEdgeCases) {
    HWND w = Top(0, 0, 10, 10);
    int fired = 0;
    Handlers()[w] = [&](HWND h, UINT m, WPARAM wp, LPARAM l) -> LRESULT {
        if (m == WM_TIMER) {
            ++fired;
        }
        return DefWindowProcA(h, m, wp, l);
    };
    // Below 10 ms becomes 10.
    SetTimer(w, 1, 1, nullptr);
    LayerTest::Advance(9);
    EXPECT_EQ(fired, 0);
    LayerTest::Advance(1);
    EXPECT_EQ(fired, 1);
    // Setting (window, id) again replaces the timer.
    fired = 0;
    SetTimer(w, 1, 100, nullptr);
    SetTimer(w, 1, 30, nullptr);
    // The 30 ms timer fires at 30, 60 and 90. Had the 100 ms timer survived, it would have added a
    // fourth firing at 100.
    LayerTest::Advance(100);
    EXPECT_EQ(fired, 3);
    KillTimer(w, 1);
    // Across the wrap of the tick count.
    fired = 0;
    // The count starts at 0xFFFFFFFA, so a deadline 10 ms later wraps round to 4. Comparing the
    // plain values would make the timer look overdue at once, which the check after 9 ms would
    // catch.
    LayerTest::Clock().SetTickCount(0xFFFFFFFFu - 5);
    SetTimer(w, 2, 10, nullptr);
    LayerTest::Advance(9);
    EXPECT_EQ(fired, 0);
    LayerTest::Advance(1);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(GetTickCount(), 4u);
    // A dead window's timers die with it.
    DestroyWindow(w);
    LayerTest::Advance(100);
    EXPECT_EQ(fired, 1);
}

std::vector<std::pair<UINT_PTR, DWORD>>* procCalls = nullptr;

// Timers without a window pass a null hwnd to their procedure. The id and time are stored so that
// the test can compare both the order and the due times.
void CALLBACK_Timer(HWND hwnd, UINT msg, UINT_PTR id, DWORD time) {
    EXPECT_EQ(hwnd, nullptr);
    EXPECT_EQ(msg, WM_TIMER);
    procCalls->emplace_back(id, time);
}

TEST_F(MessageQueue, ThreadTimersCallTheirProcedure) {
    std::vector<std::pair<UINT_PTR, DWORD>> calls;
    procCalls = &calls;
    // Without a window the id argument is not used; SetTimer picks an id and returns it, and that
    // value is needed for KillTimer.
    const UINT_PTR a = SetTimer(nullptr, 0, 25, CALLBACK_Timer);
    const UINT_PTR b = SetTimer(nullptr, 0, 40, CALLBACK_Timer);
    ASSERT_NE(a, 0u);
    ASSERT_NE(a, b);
    const DWORD start = GetTickCount();
    LayerTest::Advance(100);
    // Due times of both timers merged in order: 25, 50, 75 and 100 for a, 40 and 80 for b, whose
    // next would be 120. Each call gets the time at which it was due, not the time at the end of
    // the advance.
    std::vector<std::pair<UINT_PTR, DWORD>> expected = {{a, start + 25}, {b, start + 40},
                                                        {a, start + 50}, {a, start + 75},
                                                        {b, start + 80}, {a, start + 100}};
    EXPECT_EQ(calls, expected);
    EXPECT_TRUE(KillTimer(nullptr, a));
    procCalls = nullptr;
}

} // namespace
