#pragma once
// FloatToStr's text written into a caller's buffer, for writers of many
// numbers that would otherwise make a string of each.

#include "SysUtils.h"

// The most bytes FloatToChars writes.
inline constexpr int kFloatTextMax = 32;

// FloatToStr's text of value under settings, written at out without a NUL;
// answers the end.
char* FloatToChars(double value, char* out, const TFormatSettings& settings);
