#pragma once
// The class library's worker thread. A TThread is made suspended or running;
// Execute, overridden, is the thread's body. Terminate only asks: Execute
// looks at Terminated and stops. Synchronize runs a method on the UI thread
// and waits for it; the GUI layer supplies the way there (SetSynchronizeHook),
// and a program without one runs the method in place.

#include "AnsiString.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

using TThreadMethod = std::function<void()>;

class TThread {
public:
    // Suspended: the thread starts at the first Resume. Otherwise it starts
    // at once, so a class that must finish its own construction first asks
    // for a suspended one and resumes it at the end of its constructor.
    explicit TThread(bool createSuspended);
    // A thread still running is asked to terminate and waited for; the
    // thread itself may delete its object only once Execute has returned
    // (FreeOnTerminate does).
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Starts a suspended thread; nothing once it started.
    void Resume();
    // Sets Terminated.
    void Terminate();
    // Waits until Execute has returned (at once when it never started or
    // is the calling thread) and answers ReturnValue. Not for a thread that
    // frees itself: its object may be gone. It does not pump: the UI thread
    // waits for a thread that may Synchronize with the GUI layer's
    // WaitWhilePumping on Finished instead.
    int WaitFor();
    bool Suspended() const { return !started_; }
    bool Finished() const { return finished_.load(); }

    // Set before Resume: the thread deletes its object itself, on its own
    // thread, after Execute returns.
    std::atomic<bool> FreeOnTerminate{false};
    // Any thread may read it; Terminate sets it.
    std::atomic<bool> Terminated{false};

protected:
    // The thread's body. An exception escaping it is written to standard
    // error and the thread ends as it would have.
    virtual void Execute() = 0;
    // Runs `method` on the UI thread and waits until it returned; on the UI
    // thread itself it runs in place. An exception of the method is thrown
    // again here.
    void Synchronize(const TThreadMethod& method);

    std::atomic<int> ReturnValue{0};

private:
    void Run();

    std::mutex startMutex_;
    std::thread thread_;
    bool started_ = false;
    std::atomic<bool> finished_{false};
};

// How Synchronize reaches the UI thread: runs `method` there and waits for
// it, running it in place on the UI thread. The GUI layer installs its
// cross-thread send; a test may install its own. Answers the previous hook;
// null puts back the default, which runs the method in place.
using SynchronizeHook = void (*)(const TThreadMethod& method);
SynchronizeHook SetSynchronizeHook(SynchronizeHook hook);
// Through the installed hook; what TThread::Synchronize uses.
void SynchronizeWithUIThread(const TThreadMethod& method);
