#pragma once
// Small helpers shared across the system: tolerant comparison of floating
// point values, the common prefix of two strings, a one-character tokenizer
// and the reading of a number a user typed.

#include "platform/rtl/AnsiString.h"

// Tolerant equality: equal when |a - b| / (|a| + |b|) is not above 2^-52
// (k x 2^-52 in the second form). A zero or not-a-number sum of magnitudes
// counts as equal, and so does a not-a-number quotient: an infinite or
// not-a-number operand compares equal to anything. Two finite operands are
// compared by their relative difference even when their magnitudes add up
// beyond the double range. Never raises.
bool DComp(double a, double b);
bool DComp(double a, double b, double k);
// The same tests, still in double precision, with the single-precision
// epsilon 2^-23.
bool FComp(double a, double b);
bool FComp(double a, double b, double k);

// The number of leading bytes in which a and b agree; 2147483647 when they are
// equal.
int CommonPrefixLength(const AnsiString& a, const AnsiString& b);

// Splits s at delimiter, in place: a non-null s starts a new text, a null s
// goes on with the current one. Returns the next token (the delimiter behind
// it overwritten with a NUL), or null when the text is used up. Adjacent
// delimiters give empty tokens; leading ones are not skipped. One cursor
// serves the whole program: not for two threads or two interleaved texts.
char* StrTokChar(char* s, char delimiter);

// The number at the start of a text a user typed or a control shows: blanks
// skipped, a sign, decimal digits with at most one decimal point, which may be
// "." or the user's decimal separator (FormatSettings), and an exponent;
// whatever follows is ignored. A text without such a start, "inf" and "nan"
// give 0; a number beyond the double range gives the largest double of its
// sign. The result is always finite. Safe on any thread while FormatSettings
// does not change.
double ReadLeadingNumber(const AnsiString& text);
