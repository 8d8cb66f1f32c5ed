#include "HugePages.h"

#include <cstdint>
#include <new>

#include <sys/mman.h>

void* MapHugePageBlock(std::size_t size, bool adviseHuge) {
    // Kernels that place large anonymous mappings on a huge-page boundary
    // give the block in one call; elsewhere map one huge page more and cut
    // the ends off, so that the block starts on a boundary whatever address
    // the kernel picks (each cut costs the process a flush of its mappings).
    void* raw = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        throw std::bad_alloc();
    if (reinterpret_cast<std::uintptr_t>(raw) % kHugePageBytes == 0) {
        if (adviseHuge)
            madvise(raw, size, MADV_HUGEPAGE);
        return raw;
    }
    munmap(raw, size);
    const std::size_t mapped = size + kHugePageBytes;
    raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
    const std::size_t head = aligned - start;
    const std::size_t tail = mapped - head - size;
    if (head > 0)
        munmap(raw, head);
    if (tail > 0)
        munmap(reinterpret_cast<void*>(aligned + size), tail);
    void* block = reinterpret_cast<void*>(aligned);
    if (adviseHuge)
        madvise(block, size, MADV_HUGEPAGE);
    return block;
}
