/*
 * Checks the free clock functions, which ask whatever clock service is installed, first against a
 * virtual clock moved by hand and then against the system clock. The fixture swaps its clock in
 * before each test and puts the earlier one back afterwards, because the installed service is
 * shared by the whole process. A test may replace the clock again, since TearDown restores the one
 * saved at the start.
 */
#include "platform/rtl/ClockService.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <ctime>
#include <thread>
#include <vector>

namespace {

// Installs a virtual clock for one test and puts the previous clock back.
class ClockServiceTest : public ::testing::Test {
protected:
    void SetUp() override { previous_ = SetClockService(clock_); }
    void TearDown() override { SetClockService(previous_); }

    // 1000 ticks, and a quarter past day 45000, which is six in the morning. Advancing six hours
    // therefore lands on noon, 45000.5.
    std::shared_ptr<VirtualClock> clock_ = std::make_shared<VirtualClock>(1000, 45000.25);
    std::shared_ptr<ClockService> previous_;
};

TEST_F(ClockServiceTest, InstalledClockAnswersTicksNowAndDate) {
    EXPECT_EQ(ClockTickCount(), 1000u);
    EXPECT_DOUBLE_EQ(Now(), 45000.25);
    EXPECT_DOUBLE_EQ(Date(), 45000.0);
    clock_->Advance(6 * 3600 * 1000); // six hours: a quarter of a day
    EXPECT_EQ(ClockTickCount(), 1000u + 6 * 3600 * 1000);
    EXPECT_DOUBLE_EQ(Now(), 45000.5);
    // From noon, twelve hours reach midnight exactly, so this checks the very step at which Date
    // moves to the next day.
    clock_->Advance(12 * 3600 * 1000);
    EXPECT_DOUBLE_EQ(Date(), 45001.0);
    EXPECT_EQ(ClockDoubleClickTime(), 500u);
    clock_->SetDoubleClickTime(250);
    EXPECT_EQ(ClockDoubleClickTime(), 250u);
}

TEST_F(ClockServiceTest, TicksWrapAndDifferencesStayRight) {
    // Sixteen ticks before the 32-bit counter wraps: 0xFFFFFFF0 + 0x20 is 0x100000010, of which
    // 0x10 is kept.
    clock_->SetTickCount(0xFFFFFFF0u);
    const uint32_t before = ClockTickCount();
    clock_->Advance(0x20);
    const uint32_t after = ClockTickCount();
    EXPECT_EQ(after, 0x10u);
    // Unsigned subtraction works modulo 2^32, so the elapsed time stays right across one wrap.
    EXPECT_EQ(static_cast<uint32_t>(after - before), 0x20u);
}

TEST_F(ClockServiceTest, NullRestoresTheSystemClock) {
    SetClockService(nullptr);
    const std::shared_ptr<ClockService> system = GetClockService();
    EXPECT_NE(system, clock_);
    // The system clock's Now is the local calendar date the C library gives.
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    const double now = Now();
    const double dayFraction = now - std::floor(now);
    const double expected = (local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec) / 86400.0;
    // A second boundary may pass between the two reads.
    EXPECT_NEAR(dayFraction, expected, 5.0 / 86400.0);
    const uint32_t a = ClockTickCount();
    const uint32_t b = ClockTickCount();
    EXPECT_LE(static_cast<uint32_t>(b - a), 1000u); // monotonic: never steps back
}

TEST_F(ClockServiceTest, ReadersOnOtherThreadsSeeOnlyForwardTime) {
    std::atomic<bool> stop{false};
    std::atomic<int> backwards{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            uint32_t last = ClockTickCount();
            while (!stop.load()) {
                const uint32_t t = ClockTickCount();
                // A plain comparison is enough here, because the count runs from 1000 to 11000 and
                // does not wrap.
                if (t < last) {
                    backwards.fetch_add(1);
                }
                last = t;
            }
        });
    }
    for (int i = 0; i < 10000; ++i) {
        clock_->Advance(1);
    }
    // Must come before the joins, as the readers loop until they see it.
    stop = true;
    for (auto& t : readers) {
        t.join();
    }
    EXPECT_EQ(backwards.load(), 0);
    EXPECT_EQ(ClockTickCount(), 11000u);
}

} // namespace
