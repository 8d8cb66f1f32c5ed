#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>
#include <vector>

namespace {

// A reader on another thread gets in while this one reads; a writer waits
// for every reader, and a thread that reads may read again while a writer
// waits (it would otherwise wait for itself). Mixed readers and writers on
// several threads never see a writer beside anyone else.
TEST(RWSync, Readers) {
    TMultiReadExclusiveWriteSynchronizer sync;

    sync.BeginRead();
    std::atomic<bool> otherRead{false};
    std::thread reader([&] {
        sync.BeginRead();
        otherRead = true;
        sync.EndRead();
    });
    reader.join(); // returns only if the second reader was let in
    EXPECT_TRUE(otherRead);

    std::atomic<bool> wrote{false};
    std::thread writer([&] {
        sync.BeginWrite();
        wrote = true;
        sync.EndWrite();
    });
    // The writer is waiting (or about to): nested reads of this thread must
    // still get in.
    for (int i = 0; i < 1000; ++i) {
        sync.BeginRead();
        EXPECT_FALSE(wrote);
        sync.EndRead();
    }
    EXPECT_FALSE(wrote);
    sync.EndRead();
    writer.join();
    EXPECT_TRUE(wrote);

    std::atomic<int> readersInside{0};
    std::atomic<int> writersInside{0};
    std::atomic<int> faults{0};
    std::atomic<int> writes{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                if ((i + t) % 4 == 0) {
                    sync.BeginWrite();
                    if (writersInside.fetch_add(1) != 0 || readersInside != 0)
                        ++faults;
                    ++writes;
                    writersInside.fetch_sub(1);
                    sync.EndWrite();
                } else {
                    sync.BeginRead();
                    readersInside.fetch_add(1);
                    sync.BeginRead();
                    if (writersInside != 0)
                        ++faults;
                    sync.EndRead();
                    readersInside.fetch_sub(1);
                    sync.EndRead();
                }
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(faults, 0);
    EXPECT_EQ(writes, 6 * 125);
}

// A writer may take the lock again and read inside it; another thread gets
// in only after the outermost end.
TEST(RWSync, WriterReentersAndReads) {
    TMultiReadExclusiveWriteSynchronizer sync;
    EXPECT_TRUE(sync.BeginWrite());
    EXPECT_TRUE(sync.BeginWrite());
    sync.BeginRead();
    sync.EndRead();
    sync.EndWrite();

    std::atomic<bool> read{false};
    std::thread reader([&] {
        sync.BeginRead();
        read = true;
        sync.EndRead();
    });
    EXPECT_FALSE(read);
    sync.EndWrite();
    reader.join();
    EXPECT_TRUE(read);
}

// Two readers that both begin to write do not wait for each other: each
// gets the lock in turn, and the second learns that the first came before it.
TEST(RWSync, ReadersThatBothWriteTakeTurns) {
    TMultiReadExclusiveWriteSynchronizer sync;
    std::barrier bothRead(2);
    std::atomic<int> untouched{0};
    std::atomic<int> writersInside{0};
    std::atomic<int> faults{0};
    auto upgrade = [&] {
        sync.BeginRead();
        bothRead.arrive_and_wait();
        if (sync.BeginWrite())
            ++untouched;
        if (writersInside.fetch_add(1) != 0)
            ++faults;
        writersInside.fetch_sub(1);
        sync.EndWrite();
        sync.EndRead();
    };
    std::thread other(upgrade);
    upgrade();
    other.join();
    EXPECT_EQ(untouched, 1);
    EXPECT_EQ(faults, 0);
}

// Ends without their begins change nothing: a writer still gets in.
TEST(RWSync, UnbalancedEndsAreIgnored) {
    TMultiReadExclusiveWriteSynchronizer sync;
    sync.EndRead();
    sync.EndWrite();
    sync.BeginRead();
    std::thread stranger([&] {
        sync.EndRead(); // not this thread's read
        sync.EndWrite();
    });
    stranger.join();
    std::atomic<bool> wrote{false};
    std::thread writer([&] {
        EXPECT_TRUE(sync.BeginWrite());
        wrote = true;
        sync.EndWrite();
    });
    EXPECT_FALSE(wrote);
    sync.EndRead();
    writer.join();
    EXPECT_TRUE(wrote);
}

} // namespace
