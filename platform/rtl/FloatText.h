#pragma once
// FloatToStr's text written into a caller's buffer, for writers of many
// numbers that would otherwise make a string of each.

#include "SysUtils.h"

// The most bytes FloatToChars writes.
inline constexpr int kFloatTextMax = 32;

// FloatToStr's text of value under settings, written at out without a NUL;
// answers the end.
char* FloatToChars(double value, char* out, const TFormatSettings& settings);

// What the shape of FloatToChars's text of a value depends on: its sign,
// how many significant digits it writes and the decimal exponent of the
// first. Two values of one form have texts that differ only in their
// digits.
struct TFloatTextForm {
    bool negative = false;
    int digits = 1; // 1 .. 15
    int exponent = 0;
};

// The form of value's text, found without writing it; false for NaN and
// the infinities, which are written as words.
bool FloatTextForm(double value, TFloatTextForm& form);

// The text FloatToChars writes for the values of form under a decimal
// separator, with each of their significant digits written as '0' (the
// exponent's digits as they are); answers the end.
char* FloatFormPattern(const TFloatTextForm& form, char* out, char decimalSeparator);
