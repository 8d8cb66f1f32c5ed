#include "Thread.h"

#include "SysUtils.h"

#include <cstdio>
#include <exception>

namespace {

void RunInPlace(const TThreadMethod& method) {
    method();
}

std::atomic<SynchronizeHook> installedHook{nullptr};

} // namespace

SynchronizeHook SetSynchronizeHook(SynchronizeHook hook) {
    return installedHook.exchange(hook);
}

void SynchronizeWithUIThread(const TThreadMethod& method) {
    const SynchronizeHook hook = installedHook.load();
    (hook != nullptr ? hook : RunInPlace)(method);
}

TThread::TThread(bool createSuspended) {
    if (!createSuspended)
        Resume();
}

TThread::~TThread() {
    if (!thread_.joinable())
        return;
    if (thread_.get_id() == std::this_thread::get_id()) {
        // The thread frees its own object: nobody is left to join it.
        thread_.detach();
        return;
    }
    Terminate();
    thread_.join();
}

void TThread::Resume() {
    if (started_)
        return;
    started_ = true;
    std::lock_guard<std::mutex> lock(startMutex_);
    thread_ = std::thread([this] { Run(); });
}

void TThread::Terminate() {
    Terminated.store(true);
}

int TThread::WaitFor() {
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
    return ReturnValue.load();
}

void TThread::Synchronize(const TThreadMethod& method) {
    SynchronizeWithUIThread(method);
}

void TThread::Run() {
    // The handle is stored before the body runs: a thread that frees itself
    // reads it in the destructor.
    { std::lock_guard<std::mutex> lock(startMutex_); }
    // Nothing escapes the thread's function: an escaping exception would end
    // the process.
    try {
        Execute();
    } catch (const Exception& e) {
        std::fprintf(stderr, "TThread: exception in Execute: %s\n", e.Message.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "TThread: exception in Execute: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "TThread: exception in Execute\n");
    }
    finished_.store(true);
    if (FreeOnTerminate.load())
        delete this;
}
