/*
 * Implements a lock held by many readers or one writer, which a thread may take again while it
 * holds it. One mutex guards the state for the length of each bookkeeping step, not of the hold,
 * and one condition variable wakes readers and writers alike to test their own conditions again. A
 * thread may read inside its write, or ask to write while reading.
 */
#include "SysUtils.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

struct TMultiReadExclusiveWriteSynchronizer::State {
    std::mutex mutex;
    std::condition_variable changed;
    // Read holds per thread; `reads` is their sum, less the holds of a
    // thread that has let go of them while it waits to write.
    std::map<std::thread::id, int> readHolds;
    int reads = 0;
    std::thread::id writer;
    int writeDepth = 0;
    int waitingWriters = 0;
    // Counts granted writes, so that a writer learns whether another came
    // first.
    unsigned writeSerial = 0;
};

TMultiReadExclusiveWriteSynchronizer::TMultiReadExclusiveWriteSynchronizer()
    : state_(std::make_unique<State>()) {}

TMultiReadExclusiveWriteSynchronizer::~TMultiReadExclusiveWriteSynchronizer() = default;

void TMultiReadExclusiveWriteSynchronizer::BeginRead() {
    State& s = *state_;
    const std::thread::id me = std::this_thread::get_id();
    std::unique_lock lock(s.mutex);
    auto held = s.readHolds.find(me);
    // A thread that already holds the lock must not queue behind a waiting writer: that writer
    // waits for this thread's reads to end, so neither would go on.
    const bool holds = s.writer == me || (held != s.readHolds.end() && held->second > 0);
    // New readers also give way to waiting writers, so a steady flow of readers cannot keep a
    // writer out.
    if (!holds)
        s.changed.wait(lock,
                       [&] { return s.writer == std::thread::id() && s.waitingWriters == 0; });
    ++s.readHolds[me];
    ++s.reads;
}

void TMultiReadExclusiveWriteSynchronizer::EndRead() {
    State& s = *state_;
    const std::thread::id me = std::this_thread::get_id();
    {
        std::lock_guard lock(s.mutex);
        auto held = s.readHolds.find(me);
        if (held == s.readHolds.end())
            return;
        --s.reads;
        if (--held->second == 0)
            s.readHolds.erase(held);
    }
    s.changed.notify_all();
}

bool TMultiReadExclusiveWriteSynchronizer::BeginWrite() {
    State& s = *state_;
    const std::thread::id me = std::this_thread::get_id();
    std::unique_lock lock(s.mutex);
    if (s.writer == me) {
        ++s.writeDepth;
        return true;
    }
    // Taken before the thread's reads are given up: if it is 5 here and another writer is granted
    // meanwhile, it is 6 at the check below and the answer is false, so what was read earlier may
    // be out of date.
    const unsigned serial = s.writeSerial;
    int ownReads = 0;
    // Two readers that both ask to write would wait for each other forever if they kept their
    // reads, so each sets its own aside.
    if (auto held = s.readHolds.find(me); held != s.readHolds.end()) {
        ownReads = held->second;
        s.readHolds.erase(held);
        s.reads -= ownReads;
        // Writers that wait for these reads to end may now go on.
        s.changed.notify_all();
    }
    ++s.waitingWriters;
    s.changed.wait(lock, [&] { return s.writer == std::thread::id() && s.reads == 0; });
    --s.waitingWriters;
    s.writer = me;
    s.writeDepth = 1;
    // The reads come back under the write, so each still needs its EndRead.
    if (ownReads > 0) {
        s.readHolds[me] = ownReads;
        s.reads += ownReads;
    }
    const bool untouched = s.writeSerial == serial;
    ++s.writeSerial;
    return untouched;
}

void TMultiReadExclusiveWriteSynchronizer::EndWrite() {
    State& s = *state_;
    const std::thread::id me = std::this_thread::get_id();
    {
        std::lock_guard lock(s.mutex);
        if (s.writer != me)
            return;
        if (--s.writeDepth > 0)
            return;
        // Reads this thread still holds outlast the write and keep other writers waiting.
        s.writer = std::thread::id();
    }
    s.changed.notify_all();
}
