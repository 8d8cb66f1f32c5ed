#pragma once
// Memory mapped apart from the heap in whole huge pages, for large blocks
// that are filled at random or reused between files: where transparent huge
// pages are enabled for such mappings, a block faults once per 2 MiB instead
// of once per 4 KiB page; where they are off the advice is ignored.

#include <cstddef>

inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// `bytes` rounded up to whole huge pages.
inline std::size_t HugePageRounded(std::size_t bytes) {
    return (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
}

// A private anonymous mapping of `size` bytes (a multiple of kHugePageBytes),
// zero-filled, starting on a huge-page boundary and, unless adviseHuge is
// false, advised to take huge pages; throws std::bad_alloc when it cannot be
// mapped. munmap frees it. Without the advice a block is faulted page by
// page, so that one mostly unused costs only the pages written.
void* MapHugePageBlock(std::size_t size, bool adviseHuge = true);
