#include "UIThread.h"

#include <atomic>

namespace {

// Written at start-up and by tests, read from any thread that asks.
std::atomic<std::thread::id>& Recorded() {
    static std::atomic<std::thread::id> id{std::this_thread::get_id()};
    return id;
}

// Static initialisation runs on the thread that starts the program.
const bool recordedAtStart = (Recorded().load(), true);

} // namespace

std::thread::id VCLThreadId() {
    return Recorded().load();
}

void SetVCLThreadId(std::thread::id id) {
    Recorded().store(id);
}

void RecordVCLThread() {
    Recorded().store(std::this_thread::get_id());
}

bool IsVCLThread() {
    return std::this_thread::get_id() == Recorded().load();
}
