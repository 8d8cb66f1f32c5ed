#pragma once
// The hand-over of one array from any thread to the UI thread, shared by the
// graph control and the multi-graph. A worker offers an array; the slot
// holds at most one, drops every other offer while it is full or while the
// program's plot interval says so, and posts WM_THREADINPUT to its window.
// The UI thread consumes the array in that message's handler.
//
// What crosses threads: the pending flag, the window handle (an atomic copy
// that the UI thread keeps as the window is made and destroyed, so that no
// worker reads window state) and the array itself, which is copied and made
// unique under the write lock before the flag is set. Nothing else of the
// control is read off the UI thread.

#include "BasePack/XYZArray/XYZArray.h"

#include "platform/gui/Windows.h"
#include "platform/rtl/SysUtils.h"

#include <atomic>
#include <cstdint>
#include <functional>

// The thread input message of the graph controls.
constexpr UINT WM_THREADINPUT = 33468;

class TThreadPlotSlot {
public:
    // lastPlotTime: the millisecond count of the last plot of thread input,
    // one per class of control; all ones means "never".
    explicit TThreadPlotSlot(std::atomic<uint32_t>& lastPlotTime);
    TThreadPlotSlot(const TThreadPlotSlot&) = delete;
    TThreadPlotSlot& operator=(const TThreadPlotSlot&) = delete;

    // Any thread. Answers whether the array was taken (it may still be
    // dropped later when its post fails). Without a window the array stays
    // pending until WindowCreated posts for it.
    bool Offer(const TXYZArray& array);
    // UI thread: plots the pending array with plot, if any, and clears the
    // flag afterwards, also when plot throws. Arrays offered meanwhile are
    // dropped.
    void Consume(const std::function<void(const TXYZArray&)>& plot);

    // UI thread: the window's life as the worker sees it.
    void WindowCreated(HWND window);
    void WindowDestroyed();

    bool Pending() const { return pending_.load(); }

private:
    bool Throttled() const;
    void Post(HWND window);

    std::atomic<uint32_t>& lastPlotTime_;
    TMultiReadExclusiveWriteSynchronizer lock_;
    std::atomic<bool> pending_{false};
    std::atomic<HWND> window_{nullptr};
    TXYZArray input_; // guarded by lock_
};
