// Heap made ready for a program's first windows: the allocator's thresholds
// fixed as window surfaces need them, and the heap a program is about to
// fill faulted in ahead on a thread of its own while the UI thread starts the
// toolkit.

#include "HeapAhead_p.h"

#include "GuiToolkit.h"
#include "platform/rtl/WorkAhead.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <system_error>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__GLIBC__) && defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace winlayer {

#if defined(__GLIBC__)
namespace {

// While the filler writes to the heap's pages the heap must not be trimmed
// under it: the allocator's trimming waits until the filler is done.
std::mutex& ThresholdsLock() {
    static std::mutex lock;
    return lock;
}
bool filling = false; // under ThresholdsLock

void SetTrimThreshold() {
    // -1: never trimmed.
    mallopt(M_TRIM_THRESHOLD, filling ? -1 : 64 << 20);
}

void SetFilling(bool now) {
    std::lock_guard<std::mutex> lock(ThresholdsLock());
    filling = now;
    SetTrimThreshold();
}

} // namespace
#endif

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
    std::lock_guard<std::mutex> lock(ThresholdsLock());
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    SetTrimThreshold();
#endif
}

} // namespace winlayer

namespace {

#if defined(__GLIBC__) && defined(__linux__) && defined(MADV_POPULATE_WRITE)
// A page the kernel has faulted in may not yet be backed by the machine
// beneath it: under a hypervisor that backs a guest's memory as it is first
// written, that first write costs several microseconds a page, and it would
// be the UI thread's. Each page is written here once, leaving its bytes as
// they are: a compare-and-swap of a byte with itself, atomic, since the UI
// thread may already have taken and be writing that very page (a plain
// read and write could undo its write). The swap writes whether it succeeds
// or not, and its result is not needed.
void WriteEachPage(std::uintptr_t from, std::uintptr_t size, std::uintptr_t page) {
    for (std::uintptr_t at = from; at < from + size; at += page) {
        auto* byte = reinterpret_cast<unsigned char*>(at);
        unsigned char seen = __atomic_load_n(byte, __ATOMIC_RELAXED);
        __atomic_compare_exchange_n(byte, &seen, seen, false, __ATOMIC_RELAXED, __ATOMIC_RELAXED);
    }
}
#endif

// A program fills megabytes of heap before its first windows are painted
// (the toolkit's set-up, the forms, the surfaces, its first data), each page
// faulted in on the UI thread as it is first written. Those it asks for are
// faulted in ahead on a thread of its own while the UI thread starts the
// toolkit: what the UI thread then writes is already there. Only a heap that
// grows at its top (the C library's own allocator, not a sanitizer's) is
// made ready.
class HeapAhead {
public:
    void Wait() { filler_.Wait(); }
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
        winlayer::SetFilling(true);
        try {
            filler_.Start([start, end, page] {
                // A quarter of a megabyte a call, from the bottom up, as the
                // heap is taken: the call holds the process's map of memory,
                // which the UI thread needs meanwhile to load the toolkit's
                // libraries.
                constexpr std::uintptr_t kStep = 256 << 10;
                for (std::uintptr_t at = start; at < end; at += kStep) {
                    const std::uintptr_t size = std::min(kStep, end - at);
                    if (madvise(reinterpret_cast<void*>(at), size, MADV_POPULATE_WRITE) == 0) {
                        WriteEachPage(at, size, page);
                    }
                }
                winlayer::SetFilling(false);
            });
        } catch (const std::system_error&) {
            // No thread to be had: the UI thread faults the heap in itself.
            winlayer::SetFilling(false);
        }
#else
        (void)bytes;
#endif
    }

private:
    bool started_ = false;
    TWorkAhead filler_;
};

} // namespace

namespace {

HeapAhead& Ahead() {
    // Destroyed at exit, where it waits for a filler still running.
    static HeapAhead ahead;
    return ahead;
}

} // namespace

void winlayer::WaitForHeapAhead() {
    Ahead().Wait();
}

void PrepareHeapAhead(std::size_t bytes) {
    winlayer::FixAllocatorThresholds();
    Ahead().Start(bytes);
}
