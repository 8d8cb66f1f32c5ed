#pragma once
// The heap made ready for windows (HeapAhead.cpp): of the C library alone,
// so that a test program can build it without the sanitizers, whose heap is
// never made ready.

namespace winlayer {

// Keeps window-sized buffers in the heap, reused, rather than mapped afresh
// or given back as the allocator's history would have it.
void FixAllocatorThresholds();

// Returns once the heap PrepareHeapAhead makes ready is ready (at once where
// nothing is being made ready). UI thread only, as PrepareHeapAhead.
void WaitForHeapAhead();

} // namespace winlayer
