#include "platform/rtl/Thread.h"
#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <exception>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// A thread whose body the test gives.
class TestThread : public TThread {
public:
    TestThread(bool suspended, std::function<void(TestThread&)> body)
        : TThread(true), body_(std::move(body)) {
        // The body is stored before the thread may run.
        if (!suspended)
            Resume();
    }
    ~TestThread() override {
        if (onDestroy)
            onDestroy();
    }
    using TThread::ReturnValue;
    using TThread::Synchronize;
    std::function<void()> onDestroy;

protected:
    void Execute() override { body_(*this); }

private:
    std::function<void(TestThread&)> body_;
};

TEST(Thread, SuspendedUntilResumedThenWaitForAnswersTheReturnValue) {
    std::atomic<int> runs{0};
    TestThread thread(true, [&](TestThread& self) {
        ++runs;
        self.ReturnValue = 42;
    });
    EXPECT_TRUE(thread.Suspended());
    EXPECT_FALSE(thread.Finished());
    EXPECT_EQ(runs.load(), 0);
    thread.Resume();
    thread.Resume(); // a running thread is not started twice
    EXPECT_FALSE(thread.Suspended());
    EXPECT_EQ(thread.WaitFor(), 42);
    EXPECT_TRUE(thread.Finished());
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(thread.WaitFor(), 42); // again: it has ended
}

TEST(Thread, TerminateOnlyAsksAndTheBodyStops) {
    std::promise<void> started;
    std::atomic<long> turns{0};
    TestThread thread(false, [&](TestThread& self) {
        started.set_value();
        while (!self.Terminated)
            ++turns;
        self.ReturnValue = 7;
    });
    started.get_future().wait();
    EXPECT_FALSE(thread.Finished());
    thread.Terminate();
    EXPECT_TRUE(thread.Terminated);
    EXPECT_EQ(thread.WaitFor(), 7);

    // Deleting a running thread asks it to stop and waits for it.
    std::promise<void> looping;
    auto endless = std::make_unique<TestThread>(false, [&](TestThread& self) {
        looping.set_value();
        while (!self.Terminated) {
        }
    });
    looping.get_future().wait();
    endless.reset();
}

TEST(Thread, FreeOnTerminateDeletesTheObjectOnItsOwnThreadAfterExecute) {
    std::promise<std::thread::id> destroyedOn;
    std::thread::id executedOn;
    auto* thread =
        new TestThread(true, [&](TestThread&) { executedOn = std::this_thread::get_id(); });
    thread->FreeOnTerminate = true;
    thread->onDestroy = [&] { destroyedOn.set_value(std::this_thread::get_id()); };
    thread->Resume(); // from here on the object is the thread's
    const std::thread::id id = destroyedOn.get_future().get();
    EXPECT_EQ(id, executedOn);
    EXPECT_NE(id, std::this_thread::get_id());

    // Never resumed, it is deleted by its owner like any object.
    bool gone = false;
    auto* idle = new TestThread(true, [](TestThread&) {});
    idle->FreeOnTerminate = true;
    idle->onDestroy = [&] { gone = true; };
    delete idle;
    EXPECT_TRUE(gone);
}

TEST(Thread, AnExceptionEscapingExecuteGoesToStandardErrorAndTheThreadEnds) {
    struct Case {
        const char* name;
        std::function<void()> raise;
        const char* printed;
    };
    const std::vector<Case> cases = {
        {"class library exception", [] { throw EConvertError("not a number"); },
         "TThread: exception in Execute: not a number\n"},
        {"standard exception", [] { throw std::runtime_error("disk gone"); },
         "TThread: exception in Execute: disk gone\n"},
        {"anything else", [] { throw 3; }, "TThread: exception in Execute\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        TestThread thread(false, [&](TestThread& self) {
            self.ReturnValue = 5;
            c.raise();
        });
        EXPECT_EQ(thread.WaitFor(), 5);
        EXPECT_TRUE(thread.Finished());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.printed);
    }
}

// A stand-in UI thread: the hook hands each method to it and waits, as the
// GUI layer's send does.
struct FakeUIThread {
    std::mutex mutex;
    std::condition_variable changed;
    const TThreadMethod* pending = nullptr;
    std::exception_ptr failure;
    bool stop = false;
    std::thread::id id;
    std::thread thread;

    static inline FakeUIThread* current = nullptr;

    FakeUIThread() {
        thread = std::thread([this] { Serve(); });
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return id != std::thread::id(); });
    }
    ~FakeUIThread() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        changed.notify_all();
        thread.join();
    }
    void Serve() {
        std::unique_lock<std::mutex> lock(mutex);
        id = std::this_thread::get_id();
        changed.notify_all();
        for (;;) {
            changed.wait(lock, [&] { return stop || pending != nullptr; });
            if (pending == nullptr)
                return;
            try {
                (*pending)();
            } catch (...) {
                failure = std::current_exception();
            }
            pending = nullptr;
            changed.notify_all();
        }
    }
    static void Hook(const TThreadMethod& method) {
        FakeUIThread& ui = *current;
        std::unique_lock<std::mutex> lock(ui.mutex);
        if (std::this_thread::get_id() == ui.id) {
            method();
            return;
        }
        ui.pending = &method;
        ui.changed.notify_all();
        ui.changed.wait(lock, [&] { return ui.pending == nullptr; });
        if (std::exception_ptr failure = std::exchange(ui.failure, nullptr))
            std::rethrow_exception(failure);
    }
};

TEST(Thread, SynchronizeRunsTheMethodThroughTheInstalledHookAndWaits) {
    // Without a hook the method runs in place.
    std::thread::id ranOn;
    TestThread plain(false, [&](TestThread& self) {
        self.Synchronize([&] { ranOn = std::this_thread::get_id(); });
    });
    plain.WaitFor();
    EXPECT_NE(ranOn, std::thread::id());
    EXPECT_NE(ranOn, std::this_thread::get_id());

    FakeUIThread ui;
    FakeUIThread::current = &ui;
    const SynchronizeHook previous = SetSynchronizeHook(&FakeUIThread::Hook);
    std::vector<std::thread::id> calls;
    bool caught = false;
    TestThread worker(false, [&](TestThread& self) {
        int value = 0;
        self.Synchronize([&] {
            calls.push_back(std::this_thread::get_id());
            value = 1;
        });
        // It waited: the method's write is seen at once.
        self.ReturnValue = value;
        try {
            self.Synchronize([] { throw std::runtime_error("from the UI thread"); });
        } catch (const std::runtime_error&) {
            caught = true;
        }
    });
    EXPECT_EQ(worker.WaitFor(), 1);
    EXPECT_EQ(SetSynchronizeHook(previous), &FakeUIThread::Hook);
    FakeUIThread::current = nullptr;
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], ui.id);
    EXPECT_TRUE(caught);
}

} // namespace
