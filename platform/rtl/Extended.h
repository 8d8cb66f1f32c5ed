#pragma once
// The 80-bit extended float of the x87 as stored in files and streams: ten
// bytes, little-endian, a 64-bit mantissa with an explicit integer bit, then
// a 15-bit exponent (bias 16383) and the sign. Coded with bit arithmetic, so
// it reads and writes the same bytes on any host.

#include <array>
#include <cstdint>

using TExtendedBytes = std::array<uint8_t, 10>;

// Exact: every double has an extended form. A signalling not-a-number is
// stored quiet, as the x87 stores it.
TExtendedBytes DoubleToExtended(double value);
void DoubleToExtended(double value, uint8_t* bytes);

// Rounds the mantissa to nearest, ties to even. Values beyond the double
// range give an infinity of their sign, values below it a denormal or a
// zero. Encodings the x87 rejects (an exponent with the integer bit clear,
// pseudo-infinities) give a not-a-number.
double ExtendedToDouble(const TExtendedBytes& bytes);
double ExtendedToDouble(const uint8_t* bytes);
