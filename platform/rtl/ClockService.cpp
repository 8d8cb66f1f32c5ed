/*
 * Serves the tick count, the double-click gap and the local date and time from one shared clock
 * that can be swapped at run time. The free functions fetch the installed clock under one mutex
 * and call it after that mutex is released. The system clock holds no state, while the virtual one
 * keeps its values under its own mutex and moves them only through Advance and its setters.
 */
#include "ClockService.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace {

// Days from 30 December 1899 to 1 January 1970.
constexpr double unixEpochDays = 25569.0;
constexpr double msPerDay = 86400000.0;

std::mutex& ServiceMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<ClockService>& Installed() {
    static std::shared_ptr<ClockService> clock = std::make_shared<SystemClock>();
    return clock;
}

} // namespace

uint32_t SystemClock::TickCount() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    // Keeps the low 32 bits, so the count wraps about every 49.7 days: 4294967301 ms gives 5.
    return static_cast<uint32_t>(static_cast<uint64_t>(ms));
}

TDateTime SystemClock::Now() {
    const auto now = std::chrono::system_clock::now();
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    // The local time's offset from UTC, so the date and time of day are the
    // ones the user's clock shows.
    const double localMs = static_cast<double>(ms) + static_cast<double>(local.tm_gmtoff) * 1000.0;
    // With no offset, 43200000 ms gives 25569.5, noon on 1 January 1970.
    return unixEpochDays + localMs / msPerDay;
}

VirtualClock::VirtualClock(uint32_t startTick, TDateTime startNow)
    : tick_(startTick), now_(startNow) {}

uint32_t VirtualClock::TickCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return tick_;
}

TDateTime VirtualClock::Now() {
    std::lock_guard<std::mutex> lock(mutex_);
    return now_;
}

uint32_t VirtualClock::DoubleClickTime() {
    std::lock_guard<std::mutex> lock(mutex_);
    return doubleClickTime_;
}

void VirtualClock::Advance(uint32_t ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    tick_ += ms; // unsigned: wraps as the tick count does
    // Half a day, 43200000 ms, adds 0.5; the days don't wrap with the ticks.
    now_ += ms / msPerDay;
}

void VirtualClock::SetTickCount(uint32_t tick) {
    std::lock_guard<std::mutex> lock(mutex_);
    tick_ = tick;
}

void VirtualClock::SetNow(TDateTime now) {
    std::lock_guard<std::mutex> lock(mutex_);
    now_ = now;
}

void VirtualClock::SetDoubleClickTime(uint32_t ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    doubleClickTime_ = ms;
}

// The caller gets its own shared reference, so a clock replaced meanwhile lives until that caller
// is done with it.
std::shared_ptr<ClockService> GetClockService() {
    std::lock_guard<std::mutex> lock(ServiceMutex());
    return Installed();
}

std::shared_ptr<ClockService> SetClockService(std::shared_ptr<ClockService> clock) {
    std::lock_guard<std::mutex> lock(ServiceMutex());
    std::shared_ptr<ClockService> previous = Installed();
    Installed() = clock ? std::move(clock) : std::make_shared<SystemClock>();
    return previous;
}

uint32_t ClockTickCount() {
    return GetClockService()->TickCount();
}

uint32_t ClockDoubleClickTime() {
    return GetClockService()->DoubleClickTime();
}

TDateTime Now() {
    return GetClockService()->Now();
}

TDateTime Date() {
    // Drops the time of day: 46000.5 becomes 46000.
    return std::floor(Now());
}
