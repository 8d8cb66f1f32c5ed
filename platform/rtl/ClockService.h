#pragma once
// The clock as a replaceable service. Everything that asks for the time (the
// tick count, timers, double clicks, the date shown in a cell) reads it here,
// so tests install a VirtualClock and step time instead of waiting for it.
// Every function may be called from any thread.

#include <cstdint>
#include <memory>
#include <mutex>

// Days since 30 December 1899, local time; the fraction is the time of day.
using TDateTime = double;

class ClockService {
public:
    virtual ~ClockService() = default;
    // Milliseconds since an arbitrary start; wraps from 0xFFFFFFFF to 0.
    virtual uint32_t TickCount() = 0;
    virtual TDateTime Now() = 0;
    // The longest gap, in milliseconds, between the clicks of a double click.
    virtual uint32_t DoubleClickTime() { return 500; }
};

// The monotonic clock and the local wall-clock time of the machine.
class SystemClock : public ClockService {
public:
    uint32_t TickCount() override;
    TDateTime Now() override;
};

// A clock that moves only when told to. Ticks and Now move together.
class VirtualClock : public ClockService {
public:
    // Starts at tick `startTick` and at `startNow` (a fixed date by default).
    explicit VirtualClock(uint32_t startTick = 0, TDateTime startNow = 46000.5);

    uint32_t TickCount() override;
    TDateTime Now() override;
    uint32_t DoubleClickTime() override;

    void Advance(uint32_t ms);
    void SetTickCount(uint32_t tick);
    void SetNow(TDateTime now);
    void SetDoubleClickTime(uint32_t ms);

private:
    std::mutex mutex_;
    uint32_t tick_;
    TDateTime now_;
    uint32_t doubleClickTime_ = 500;
};

// The installed clock (the system clock unless replaced).
std::shared_ptr<ClockService> GetClockService();
// Installs a clock and returns the previous one; null restores the system
// clock.
std::shared_ptr<ClockService> SetClockService(std::shared_ptr<ClockService> clock);

// Shorthands over the installed clock.
uint32_t ClockTickCount();
uint32_t ClockDoubleClickTime();
TDateTime Now();
// Today at midnight.
TDateTime Date();
