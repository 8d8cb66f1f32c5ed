#include "Extended.h"

#include <bit>
#include <cstring>

namespace {

constexpr uint64_t kIntegerBit = uint64_t{1} << 63;
constexpr uint64_t kDoubleFraction = (uint64_t{1} << 52) - 1;
constexpr uint64_t kDoubleQuietBit = uint64_t{1} << 51;
constexpr int kExtendedBias = 16383;
constexpr int kDoubleBias = 1023;

// m / 2^shift rounded to nearest, ties to even.
uint64_t ShiftRoundEven(uint64_t m, int shift) {
    if (shift <= 0) {
        return m;
    }
    if (shift > 64) {
        return 0;
    }
    if (shift == 64) {
        // The quotient is below 1: it rounds up only when above one half.
        return m > kIntegerBit ? 1 : 0;
    }
    const uint64_t q = m >> shift;
    const uint64_t rest = m & ((uint64_t{1} << shift) - 1);
    const uint64_t half = uint64_t{1} << (shift - 1);
    if (rest > half || (rest == half && (q & 1) != 0)) {
        return q + 1;
    }
    return q;
}

} // namespace

void DoubleToExtended(double value, uint8_t* bytes) {
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    const uint16_t sign = (bits >> 63) != 0 ? 0x8000 : 0;
    const int exponent = static_cast<int>((bits >> 52) & 0x7FF);
    const uint64_t fraction = bits & kDoubleFraction;

    uint64_t mantissa = 0;
    uint16_t biased = 0;
    if (exponent == 0x7FF) {
        biased = 0x7FFF;
        mantissa = kIntegerBit;
        if (fraction != 0) {
            mantissa |= (fraction | kDoubleQuietBit) << 11;
        }
    } else if (exponent == 0) {
        if (fraction != 0) {
            // A double denormal is a normal extended number.
            const int lead = std::countl_zero(fraction);
            mantissa = fraction << lead;
            biased = static_cast<uint16_t>(kExtendedBias - kDoubleBias - 51 - lead + 63);
        }
    } else {
        mantissa = kIntegerBit | (fraction << 11);
        biased = static_cast<uint16_t>(exponent - kDoubleBias + kExtendedBias);
    }
    const uint16_t se = static_cast<uint16_t>(sign | biased);
    for (int i = 0; i < 8; ++i) {
        bytes[i] = static_cast<uint8_t>(mantissa >> (8 * i));
    }
    bytes[8] = static_cast<uint8_t>(se);
    bytes[9] = static_cast<uint8_t>(se >> 8);
}

TExtendedBytes DoubleToExtended(double value) {
    TExtendedBytes bytes{};
    DoubleToExtended(value, bytes.data());
    return bytes;
}

double ExtendedToDouble(const uint8_t* bytes) {
    uint64_t mantissa = 0;
    for (int i = 7; i >= 0; --i) {
        mantissa = (mantissa << 8) | bytes[i];
    }
    const uint16_t se = static_cast<uint16_t>(bytes[8] | (bytes[9] << 8));
    const uint64_t sign = (se & 0x8000) != 0 ? uint64_t{1} << 63 : 0;
    const int biased = se & 0x7FFF;
    constexpr uint64_t kInfinity = uint64_t{0x7FF} << 52;

    if (biased == 0x7FFF) {
        if (mantissa == kIntegerBit) {
            return std::bit_cast<double>(sign | kInfinity);
        }
        // Keep the top of the payload; a pseudo-infinity or pseudo-NaN (no
        // integer bit) is an invalid operand and loads as the quiet NaN.
        const uint64_t payload =
            (mantissa & kIntegerBit) != 0 ? (mantissa >> 11) & kDoubleFraction : 0;
        return std::bit_cast<double>(sign | kInfinity | kDoubleQuietBit | payload);
    }
    if (biased == 0) {
        // Zero; extended denormals lie far below the smallest double denormal.
        return std::bit_cast<double>(sign);
    }
    if ((mantissa & kIntegerBit) == 0) {
        // An unnormal: the x87 refuses it as an invalid operand.
        return std::bit_cast<double>(sign | kInfinity | kDoubleQuietBit);
    }

    int exponent = biased - kExtendedBias;
    if (exponent >= -1022) {
        uint64_t q = ShiftRoundEven(mantissa, 11);
        if (q == (uint64_t{1} << 53)) {
            q >>= 1;
            ++exponent;
        }
        if (exponent > 1023) {
            return std::bit_cast<double>(sign | kInfinity);
        }
        const uint64_t field = static_cast<uint64_t>(exponent + kDoubleBias);
        return std::bit_cast<double>(sign | (field << 52) | (q & kDoubleFraction));
    }
    // Below the normal range: count in units of the smallest denormal. A
    // carry into bit 52 yields the smallest normal number, which is what the
    // bit pattern then says.
    const uint64_t q = ShiftRoundEven(mantissa, -exponent - 1011);
    return std::bit_cast<double>(sign | q);
}

double ExtendedToDouble(const TExtendedBytes& bytes) {
    return ExtendedToDouble(bytes.data());
}
