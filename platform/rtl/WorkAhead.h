#pragma once
// Work started once on a thread of its own while the UI thread does other
// things, so that its result is ready when first needed. Whoever needs the
// result waits for the thread first, so the work and its users never run at
// once. Held as a function-local static, it waits at exit for a thread still
// running, before the libraries the work uses are torn down.

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

class TWorkAhead {
public:
    TWorkAhead() = default;
    TWorkAhead(const TWorkAhead&) = delete;
    TWorkAhead& operator=(const TWorkAhead&) = delete;
    ~TWorkAhead() { Wait(); }

    // Runs `work` on a thread of its own the first time; later calls do
    // nothing.
    template <class Work> void Start(Work work) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (started_) {
            return;
        }
        started_ = true;
        pending_.store(true, std::memory_order_release);
        worker_ = std::thread(std::move(work));
    }

    // Returns once the work started is done; at once when none was started
    // or it was already waited for, without taking the lock.
    void Wait() {
        if (!pending_.load(std::memory_order_acquire)) {
            return;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        if (worker_.joinable()) {
            worker_.join();
        }
        pending_.store(false, std::memory_order_release);
    }

private:
    std::mutex mutex_;
    std::thread worker_;
    bool started_ = false;
    std::atomic<bool> pending_{false};
};
