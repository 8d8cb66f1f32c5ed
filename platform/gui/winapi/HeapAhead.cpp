// Heap made ready for a program's first windows: the allocator's thresholds
// fixed as window surfaces need them, and the heap a program is about to
// fill faulted in ahead on a thread of its own while the UI thread starts the
// toolkit.

#include "HeapAhead_p.h"

#include "GuiToolkit.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__GLIBC__) && defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace winlayer {

// From the first window surface on, windows are resized and repainted, and
// every size makes a new surface here and a new backing store in the toolkit,
// a few MB each. The C library's allocator moves its thresholds with the
// history of frees (blocks above a threshold are mapped afresh, the threshold
// rises when such a block is freed, and the heap is trimmed above twice it),
// so that the same resize either reused heap pages or faulted in fresh ones
// (about 900 page faults) according to what the process had done before.
// Fixed thresholds keep such buffers in the heap, reused, in every process;
// tools that draw no window keep the allocator's defaults.
void FixAllocatorThresholds() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

} // namespace winlayer

namespace {

// A program fills megabytes of heap before its first windows are painted
// (the toolkit's set-up, the forms, the surfaces, its first data), each page
// faulted in on the UI thread as it is first written. Those it asks for are
// faulted in ahead on a thread of its own while the UI thread starts the
// toolkit: what the UI thread then writes is already there. Only a heap that
// grows at its top (the C library's own allocator, not a sanitizer's) is
// made ready.
class HeapAhead {
public:
    ~HeapAhead() {
        if (filler_.joinable()) {
            filler_.join();
        }
    }
    void Start(std::uintptr_t bytes) {
#if defined(__GLIBC__) && defined(__linux__) && defined(MADV_POPULATE_WRITE)
        if (started_ || bytes == 0) {
            return;
        }
        started_ = true;
        const auto failed = reinterpret_cast<void*>(-1);
        void* const before = sbrk(0);
        // Volatile: a block taken and freed unused may otherwise never be taken.
        void* volatile block = std::malloc(bytes);
        void* const after = sbrk(0);
        const auto at = reinterpret_cast<std::uintptr_t>(static_cast<void*>(block));
        // The block goes back to the heap's top, which the fixed thresholds
        // keep rather than give back to the system.
        std::free(block);
        // Made ready only where the heap grew at its top for the block: the
        // block was cut from the start of the top, which runs on to the
        // heap's end, and all of that is what the next blocks come from.
        const auto from = reinterpret_cast<std::uintptr_t>(before);
        const auto to = reinterpret_cast<std::uintptr_t>(after);
        if (at == 0 || before == failed || after == failed || to <= from || at + bytes > to) {
            return;
        }
        const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
        const std::uintptr_t start = at & ~(page - 1);
        const std::uintptr_t end = to & ~(page - 1);
        filler_ = std::thread([start, end] {
            // A quarter of a megabyte a call, from the bottom up, as the heap
            // is taken: the call holds the process's map of memory, which the
            // UI thread needs meanwhile to load the toolkit's libraries. A
            // heap trimmed meanwhile fails the call, which changes nothing.
            constexpr std::uintptr_t kStep = 256 << 10;
            for (std::uintptr_t at = start; at < end; at += kStep) {
                madvise(reinterpret_cast<void*>(at), std::min(kStep, end - at),
                        MADV_POPULATE_WRITE);
            }
        });
#else
        (void)bytes;
#endif
    }

private:
    bool started_ = false;
    std::thread filler_;
};

} // namespace

void PrepareHeapAhead(std::size_t bytes) {
    winlayer::FixAllocatorThresholds();
    // Destroyed at exit, where it waits for a filler still running.
    static HeapAhead ahead;
    ahead.Start(bytes);
}
