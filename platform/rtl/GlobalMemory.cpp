/*
 * Keeps each block in one mutex-guarded table under its handle, which every call but the
 * allocation looks up before it touches a block.
 */
#include "GlobalMemory.h"

#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

namespace {

// Owns the bytes, so erasing the table entry frees them.
struct Block {
    std::unique_ptr<unsigned char[]> bytes;
    std::size_t size = 0;
    int locks = 0;
};

struct Blocks {
    std::mutex mutex;
    std::unordered_map<HGLOBAL, Block> live;
};

Blocks& TheBlocks() {
    // Never destroyed: a block may be freed by a static destructor.
    static Blocks* blocks = new Blocks;
    return *blocks;
}

} // namespace

HGLOBAL GlobalAlloc(unsigned, std::size_t bytes) {
    Block block;
    // The trailing () zeroes the bytes, and nothrow turns exhaustion into the null tested below.
    block.bytes.reset(new (std::nothrow) unsigned char[bytes == 0 ? 1 : bytes]());
    if (!block.bytes)
        return nullptr;
    // The size asked for, not the one allocated: a request for 0 bytes holds one byte but reports
    // 0.
    block.size = bytes;
    // The handle is the block's address: unique while the block lives.
    const auto handle = reinterpret_cast<HGLOBAL>(block.bytes.get());
    Blocks& blocks = TheBlocks();
    std::lock_guard<std::mutex> lock(blocks.mutex);
    // Moving the block passes on ownership without changing the address the handle was made from.
    blocks.live.emplace(handle, std::move(block));
    return handle;
}

void* GlobalLock(HGLOBAL memory) {
    Blocks& blocks = TheBlocks();
    std::lock_guard<std::mutex> lock(blocks.mutex);
    const auto it = blocks.live.find(memory);
    if (it == blocks.live.end() || it->second.size == 0)
        return nullptr;
    ++it->second.locks;
    return it->second.bytes.get();
}

int GlobalUnlock(HGLOBAL memory) {
    Blocks& blocks = TheBlocks();
    std::lock_guard<std::mutex> lock(blocks.mutex);
    const auto it = blocks.live.find(memory);
    if (it == blocks.live.end() || it->second.locks == 0)
        return 0;
    // After two locks, successive unlocks answer 1, 0 and 0: the check above stops the count at
    // zero.
    return --it->second.locks;
}

std::size_t GlobalSize(HGLOBAL memory) {
    Blocks& blocks = TheBlocks();
    std::lock_guard<std::mutex> lock(blocks.mutex);
    const auto it = blocks.live.find(memory);
    return it == blocks.live.end() ? 0 : it->second.size;
}

HGLOBAL GlobalFree(HGLOBAL memory) {
    Blocks& blocks = TheBlocks();
    std::lock_guard<std::mutex> lock(blocks.mutex);
    return blocks.live.erase(memory) == 1 ? nullptr : memory;
}
