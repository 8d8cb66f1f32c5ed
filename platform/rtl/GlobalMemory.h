#pragma once
// Movable memory blocks addressed by handles, as the clipboard hands them
// over: GlobalAlloc, then GlobalLock for the bytes, GlobalUnlock, GlobalFree.
// A block is always zero-filled and never moves while it lives. A handle
// that was never allocated or is already freed makes a call fail (null, 0),
// never crash. Every function may be called from any thread.

#include <cstddef>

struct HGLOBAL__;
using HGLOBAL = HGLOBAL__*;

inline constexpr unsigned GMEM_FIXED = 0x0000;
inline constexpr unsigned GMEM_MOVEABLE = 0x0002;
inline constexpr unsigned GMEM_ZEROINIT = 0x0040;
inline constexpr unsigned GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
inline constexpr unsigned GPTR = GMEM_FIXED | GMEM_ZEROINIT;

// A new block of `bytes` bytes; null when the memory cannot be had.
HGLOBAL GlobalAlloc(unsigned flags, std::size_t bytes);
// The block's first byte, counting one more lock; null for a bad handle and
// for a block of no bytes.
void* GlobalLock(HGLOBAL memory);
// Counts one lock less; nonzero while the block is still locked.
int GlobalUnlock(HGLOBAL memory);
// The block's size in bytes; 0 for a bad handle.
std::size_t GlobalSize(HGLOBAL memory);
// Frees the block: null when done, the handle itself when it was bad.
HGLOBAL GlobalFree(HGLOBAL memory);
