#include "BasePack/Views/ThreadPlotSlot.h"

#include "BasePack/Graph/GraphSettings.h"

#include "platform/gui/WinUser.h"

#include <climits>

TThreadPlotSlot::TThreadPlotSlot(std::atomic<uint32_t>& lastPlotTime)
    : lastPlotTime_(lastPlotTime) {}

bool TThreadPlotSlot::Throttled() const {
    if (!DefaultGraphSettings.Loaded) {
        return false;
    }
    const int interval = DefaultGraphSettings.GraphInterval;
    if (interval < 0) {
        return true;
    }
    const uint32_t last = lastPlotTime_.load();
    // All ones: nothing was plotted yet, so the first array is never held
    // back however early the clock stands.
    if (interval == 0 || last == UINT32_MAX) {
        return false;
    }
    return timeGetTime() - last < static_cast<uint32_t>(interval);
}

bool TThreadPlotSlot::Offer(const TXYZArray& array) {
    // Tested before the lock: an array arriving while another waits or is
    // being plotted is dropped at once, without waiting.
    if (pending_.load() || Throttled()) {
        return false;
    }
    lock_.BeginWrite();
    // Two workers may both have found the slot empty; the first to get the
    // lock fills it and the other drops its array, as a later offer would.
    if (pending_.load()) {
        lock_.EndWrite();
        return false;
    }
    try {
        input_ = array;
        // No counted body may stay shared with the worker's arrays once the
        // UI thread reads this copy.
        input_.ZUnique();
    } catch (...) {
        input_ = TXYZArray();
        lock_.EndWrite();
        throw;
    }
    pending_.store(true);
    lock_.EndWrite();
    if (const HWND window = window_.load()) {
        Post(window);
    }
    return true;
}

void TThreadPlotSlot::Post(HWND window) {
    if (PostMessage(window, WM_THREADINPUT, 0, 0)) {
        return;
    }
    // The window died under the worker: nobody would ever consume the array
    // and every later one would be dropped as pending.
    lock_.BeginWrite();
    input_ = TXYZArray();
    pending_.store(false);
    lock_.EndWrite();
}

void TThreadPlotSlot::Consume(const std::function<void(const TXYZArray&)>& plot) {
    // The UI thread is the only reader, so reading excludes every writer.
    lock_.BeginRead();
    const auto release = [this] {
        input_ = TXYZArray();
        pending_.store(false);
        lock_.EndRead();
    };
    if (!pending_.load()) {
        lock_.EndRead();
        return;
    }
    try {
        plot(input_);
    } catch (...) {
        release();
        throw;
    }
    lastPlotTime_.store(timeGetTime());
    release();
}

void TThreadPlotSlot::WindowCreated(HWND window) {
    window_.store(window);
    // An array offered while there was no window has waited for this one.
    if (pending_.load()) {
        Post(window);
    }
}

void TThreadPlotSlot::WindowDestroyed() {
    window_.store(nullptr);
}
