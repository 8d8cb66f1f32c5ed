/*
 * Checks the conversion between double and the ten-byte x87 extended format in both directions.
 * Tables of hand-worked encodings come first, then round trips, rounding on decoding, and the
 * infinities and NaNs. Where the host's long double is that same format, the results are also
 * compared with the host's own conversions, over chosen values and a repeatable pseudo-random
 * sweep. Make and HostBytes both give the stored bytes, so a table row and a host value can be
 * compared or decoded in the same way.
 */
#include "platform/rtl/Extended.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Lays the number out low byte first: the mantissa in bytes 0 to 7, then the word holding the sign
// in bit 15 and the exponent below it. For 1.0, kTop and 0x3FFF give seven zero bytes, then 0x80,
// 0xFF, 0x3F.
TExtendedBytes Make(uint64_t mantissa, uint16_t signAndExponent) {
    TExtendedBytes b{};
    for (int i = 0; i < 8; ++i) {
        b[static_cast<std::size_t>(i)] = static_cast<uint8_t>(mantissa >> (8 * i));
    }
    b[8] = static_cast<uint8_t>(signAndExponent);
    b[9] = static_cast<uint8_t>(signAndExponent >> 8);
    return b;
}

// Comparing bits tells -0.0 from 0.0 and lets a NaN equal itself, neither of which == on doubles
// does.
uint64_t Bits(double d) {
    return std::bit_cast<uint64_t>(d);
}

// The integer bit. Extended stores the leading 1 that a normal double only implies, so normal
// numbers have this bit set.
constexpr uint64_t kTop = uint64_t{1} << 63;
constexpr double kInf = std::numeric_limits<double>::infinity();

// NaNs are left out and tested apart: a signalling one is stored quiet, so it could not come back
// bit for bit.
const std::vector<double>& SampleDoubles() {
    static const std::vector<double> values = {
        0.0,
        -0.0,
        1.0,
        -1.0,
        0.5,
        2.0,
        -2.0,
        0.1,
        1.0 / 3.0,
        -123456.789,
        3.141592653589793,
        1e300,
        -1e-300,
        std::numeric_limits<double>::max(),
        -std::numeric_limits<double>::max(),
        std::numeric_limits<double>::min(),
        std::numeric_limits<double>::denorm_min(),
        -std::numeric_limits<double>::denorm_min(),
        std::bit_cast<double>(uint64_t{0x000FFFFFFFFFFFFF}), // largest denormal
        std::bit_cast<double>(uint64_t{0x0000000100000000}),
        std::bit_cast<double>(uint64_t{0x8000000000000003}),
        kInf,
        -kInf,
    };
    return values;
}

TEST(Extended, EncodesKnownBytes) {
    struct Case {
        double value;
        uint64_t mantissa;
        uint16_t signAndExponent;
    };
    // The exponent bias is 16383 against 1023 for a double, and the 53 significant bits move up by
    // 11. For 0.1, which is 1.6 * 2^-4, the significand 0x1999999999999A shifted by 11 gives
    // 0xCCCCCCCCCCCCD000, and 16383 - 4 is 0x3FFB. The smallest denormal, 2^-1074, has room for a
    // leading 1 here and gets 16383 - 1074 = 0x3BCD.
    const Case cases[] = {
        {0.0, 0, 0x0000},
        {-0.0, 0, 0x8000},
        {1.0, kTop, 0x3FFF},
        {-2.0, kTop, 0xC000},
        {0.5, kTop, 0x3FFE},
        {3.0, 0xC000000000000000, 0x4000},
        {0.1, 0xCCCCCCCCCCCCD000, 0x3FFB},
        {std::numeric_limits<double>::max(), 0xFFFFFFFFFFFFF800, 0x43FE},
        {std::numeric_limits<double>::min(), kTop, 0x3C01},
        // Double denormals become normal extended numbers.
        {std::numeric_limits<double>::denorm_min(), kTop, 0x3BCD},
        {std::bit_cast<double>(uint64_t{0x0000000000000003}), 0xC000000000000000, 0x3BCE},
        {std::bit_cast<double>(uint64_t{0x000FFFFFFFFFFFFF}), 0xFFFFFFFFFFFFF000, 0x3C00},
        {kInf, kTop, 0x7FFF},
        {-kInf, kTop, 0xFFFF},
        {std::numeric_limits<double>::quiet_NaN(), 0xC000000000000000, 0x7FFF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DoubleToExtended(c.value), Make(c.mantissa, c.signAndExponent)) << c.value;
    }
    // A signalling NaN is stored quiet, its payload kept.
    const double signalling = std::bit_cast<double>(uint64_t{0x7FF0000000000001});
    // The payload 1 moves up by 11 to 0x800; the integer bit and the quiet bit make up the 0xC at
    // the top.
    EXPECT_EQ(DoubleToExtended(signalling), Make(0xC000000000000800, 0x7FFF));

    uint8_t raw[10];
    DoubleToExtended(1.0, raw);
    const uint8_t one[10] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F};
    EXPECT_EQ(std::memcmp(raw, one, 10), 0);
    EXPECT_EQ(ExtendedToDouble(one), 1.0);
}

TEST(Extended, EveryDoubleSurvivesTheRoundTrip) {
    for (const double v : SampleDoubles()) {
        EXPECT_EQ(Bits(ExtendedToDouble(DoubleToExtended(v))), Bits(v)) << v;
    }
    // A negative quiet NaN, so that the sign and the payload 0x12345 must both survive.
    const double nan = std::bit_cast<double>(uint64_t{0xFFF8000000012345});
    EXPECT_EQ(Bits(ExtendedToDouble(DoubleToExtended(nan))), Bits(nan));
}

TEST(Extended, DecodeRoundsToNearestEven) {
    struct Case {
        uint64_t mantissa;
        uint16_t signAndExponent;
        double expected;
    };
    const double ulp = 0x1p-52;
    // A normal double keeps 53 of the 64 mantissa bits, so the low 11 decide the rounding: below
    // 0x400 goes down, above it goes up, and 0x400 itself is the tie. In 0x8000000000000C00 the
    // last kept bit, 0x800, is odd and the rest is a tie, so the value rises to 0x1000, two ulps
    // above 1.0.
    const Case cases[] = {
        // Half an ulp of 1.0: a tie, kept even.
        {0x8000000000000400, 0x3FFF, 1.0},
        {0x8000000000000401, 0x3FFF, 1.0 + ulp},
        {0x80000000000003FF, 0x3FFF, 1.0},
        // A tie above an odd last bit goes up.
        {0x8000000000000C00, 0x3FFF, 1.0 + 2 * ulp},
        {0x8000000000000BFF, 0x3FFF, 1.0 + ulp},
        {0x8000000000000C00, 0xBFFF, -(1.0 + 2 * ulp)},
        // A carry out of the mantissa raises the exponent.
        {0xFFFFFFFFFFFFFC00, 0x3FFF, 2.0},
        {0xFFFFFFFFFFFFFBFF, 0x3FFF, 2.0 - ulp},
        // Beyond the double range.
        {0xFFFFFFFFFFFFFC00, 0x43FE, kInf},
        {0xFFFFFFFFFFFFFBFF, 0x43FE, std::numeric_limits<double>::max()},
        {kTop, 0x43FF, kInf},
        {kTop, 0xC3FF, -kInf},
        {0xFFFFFFFFFFFFFFFF, 0x7FFE, kInf},
        // Below the normal range: denormals, rounded in units of 2^-1074.
        {kTop, 0x3C00, 0x1p-1023},
        {0xC000000000000000, 0x3BCD, 0x1p-1073}, // 1.5 units: tie to even, 2
        {0xA000000000000000, 0x3BCD, 0x1p-1074}, // 1.25 units: 1
        {kTop, 0x3BCC, 0.0},                     // 0.5 units: tie to even, 0
        {0x8000000000000001, 0x3BCC, 0x1p-1074}, // just above half a unit
        {0xFFFFFFFFFFFFFFFF, 0x3BCB, 0.0},       // just below half a unit
        {kTop, 0xBBCC, -0.0},
        {0xFFFFFFFFFFFFF800, 0x3C00, 0x1p-1022}, // rounds up to the smallest normal
        {kTop, 0x0001, 0.0},
        {0xFFFFFFFFFFFFFFFF, 0x0000, 0.0}, // extended denormal
        {0, 0x8000, -0.0},
    };
    for (const Case& c : cases) {
        const double got = ExtendedToDouble(Make(c.mantissa, c.signAndExponent));
        EXPECT_EQ(Bits(got), Bits(c.expected))
            << std::hex << c.mantissa << " " << c.signAndExponent << " gave " << got;
    }
}

TEST(Extended, DecodesInfinitiesAndNotANumber) {
    EXPECT_EQ(ExtendedToDouble(Make(kTop, 0x7FFF)), kInf);
    EXPECT_EQ(ExtendedToDouble(Make(kTop, 0xFFFF)), -kInf);
    const double quiet = ExtendedToDouble(Make(0xC000000000000000, 0x7FFF));
    EXPECT_TRUE(std::isnan(quiet));
    const double signalling = ExtendedToDouble(Make(0x8000000000000001, 0xFFFF));
    EXPECT_TRUE(std::isnan(signalling));
    // The sign bit has to pass through even though the value is not a number.
    EXPECT_TRUE(std::signbit(signalling));
    // Encodings without the integer bit that the x87 refuses.
    EXPECT_TRUE(std::isnan(ExtendedToDouble(Make(0, 0x7FFF))));
    EXPECT_TRUE(std::isnan(ExtendedToDouble(Make(0x4000000000000000, 0x3FFF))));
    EXPECT_TRUE(std::isnan(ExtendedToDouble(Make(0, 0x3FFF))));
}

#if (defined(__x86_64__) || defined(__i386__)) && LDBL_MANT_DIG == 64

// Copies ten bytes only: a long double takes up more room in memory on these hosts, and the rest
// is padding with no settled content.
TExtendedBytes HostBytes(long double v) {
    TExtendedBytes b{};
    std::memcpy(b.data(), &v, 10);
    return b;
}

TEST(Extended, EncodingMatchesTheHostLongDouble) {
    for (const double v : SampleDoubles()) {
        EXPECT_EQ(DoubleToExtended(v), HostBytes(static_cast<long double>(v))) << v;
    }
    EXPECT_EQ(DoubleToExtended(std::numeric_limits<double>::quiet_NaN()),
              HostBytes(static_cast<long double>(std::numeric_limits<double>::quiet_NaN())));
}

TEST(Extended, DecodingMatchesTheHostLongDouble) {
    // Around the limits of double: 2^-1075 is half the smallest denormal and ties to zero, the
    // next value is just above that half, and 3 * 2^-1076 is three quarters of a unit and rounds
    // up to one.
    std::vector<long double> values = {
        1.0L / 3.0L,
        -2.0L / 3.0L,
        0.1L,
        1e4000L,
        -1e4000L,
        1e-4000L,
        LDBL_MAX,
        LDBL_MIN,
        LDBL_TRUE_MIN,
        static_cast<long double>(DBL_MAX) * (1.0L + 0x1p-54L),
        static_cast<long double>(DBL_MAX) * (1.0L + 0x1p-53L),
        0x1p-1075L,
        0x1p-1075L * (1.0L + 0x1p-63L),
        0x1p-1076L * 3.0L,
        0x1.fffffffffffff8p-1023L,
        0x1.fffffffffffffcp-1023L,
        0x1.00000000000008p0L,
        0x1.00000000000018p0L,
    };
    // A fixed sweep of bit patterns with the integer bit set, with exponents
    // around the edges of the double range and in the middle.
    uint64_t state = 0x9E3779B97F4A7C15;
    // A xorshift generator. The fixed seed makes a failing value come up again on the next run; it
    // must not be zero, because shifts and exclusive-ors would keep the state at zero.
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    // The biased exponents of 1.0, of the smallest normal double, of the smallest denormal and of
    // the largest finite doubles.
    const int centres[] = {16383, 16383 - 1022, 16383 - 1074, 16383 + 1023};
    for (const int centre : centres) {
        for (int i = 0; i < 2000; ++i) {
            const uint64_t r = next();
            // Spreads from 40 below the centre to 39 above it, which crosses each edge from both
            // sides and stays within the 15 exponent bits.
            const int exponent = centre + static_cast<int>(r % 80) - 40;
            uint64_t mantissa = next() | kTop;
            if (i % 3 == 0) {
                // Ties and near ties for a normal double.
                const uint64_t tails[] = {0x400, 0x3FF, 0x401, 0xC00};
                // Clears the low 12 bits, the last kept bit among them, and then sets a tail:
                // 0x400 is a tie over an even bit, 0xC00 a tie over an odd one, and the other two
                // lie one off the tie.
                mantissa = (mantissa & ~uint64_t{0xFFF}) | tails[(r >> 8) % 4];
            } else if (i % 3 == 1) {
                // A tie at a random bit, for the shifts of the denormals.
                const int k = static_cast<int>((r >> 16) % 63) + 1;
                // Clears the low k bits and sets the highest of them, exactly half a unit of bit
                // k. With k = 4 the low bits become 1000. As k is at most 63, the integer bit
                // stays set.
                mantissa = (mantissa & ~((uint64_t{1} << k) - 1)) | (uint64_t{1} << (k - 1));
            }
            const uint16_t se = static_cast<uint16_t>(exponent | ((r >> 40) & 1 ? 0x8000 : 0));
            long double v;
            const TExtendedBytes b = Make(mantissa, se);
            std::memcpy(&v, b.data(), 10);
            values.push_back(v);
        }
    }
    for (const long double v : values) {
        // The reference value: the host's conversion rounds to nearest even in the default
        // rounding mode, which is the rule the table above spells out.
        const double host = static_cast<double>(v);
        const double ours = ExtendedToDouble(HostBytes(v));
        EXPECT_EQ(Bits(ours), Bits(host)) << static_cast<double>(v);
    }
}

#endif

} // namespace
