// Conversions into narrower fields take the nearest end of the target's
// range, and 0 for a value that is not finite.

#include "BasePack/Utils/NumericClamp.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// One value goes through three targets because their ranges end in different places: 300 passes
// int32 unchanged but stops at 255 as a byte, and 1e12 stops at INT32_MAX but fits a float.
TEST(NumericClamp, NearestEndOfTheTargetsRange) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        double value;
        int32_t int32;
        uint8_t byte;
        float single;
    };
    const Case cases[] = {
        {"inside", 7.9, 7, 7, 7.9f},
        {"negative inside truncates toward zero", -7.9, -7, 0, -7.9f},
        {"byte's upper end", 255.5, 255, 255, 255.5f},
        {"beyond the byte", 300, 300, 255, 300},
        {"int32's upper end", 2147483647.0, INT32_MAX, 255, 2147483647.0f},
        {"beyond int32", 1e12, INT32_MAX, 255, 1e12f},
        {"below int32", -1e12, INT32_MIN, 0, -1e12f},
        {"beyond float", 1e300, INT32_MAX, 255, FLT_MAX},
        {"below float", -1e300, INT32_MIN, 0, -FLT_MAX},
        {"largest double", DBL_MAX, INT32_MAX, 255, FLT_MAX},
        {"infinity", inf, 0, 0, 0},
        {"minus infinity", -inf, 0, 0, 0},
        {"not a number", nan, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClampToRange<int32_t>(c.value), c.int32) << c.name;
        EXPECT_EQ(ClampToRange<uint8_t>(c.value), c.byte) << c.name;
        EXPECT_EQ(ClampToRange<float>(c.value), c.single) << c.name;
    }
}

TEST(NumericClamp, WithinAnIntRange) {
    EXPECT_EQ(ClampToInt(5.5, 0, 10), 5);
    EXPECT_EQ(ClampToInt(-3, 0, 10), 0);
    // The value must be limited while it is still a double, since converting 1e300 to int first
    // would be undefined behaviour.
    EXPECT_EQ(ClampToInt(1e300, 0, 10), 10);
    // The range starts at 2 to show that a NaN gives the lower bound here; with 0 it would look
    // the same as the plain 0 that ClampToRange returns.
    EXPECT_EQ(ClampToInt(std::nan(""), 2, 10), 2);
}

} // namespace
