#pragma once
// The spin edit's number forms: rounding into the integer and hexadecimal
// ranges, and its printf-style Format checked before any C formatting sees
// it.

#include "platform/rtl/AnsiString.h"

namespace spinformat {

// Half away from zero, kept within the int range; not finite gives 0.
long long RoundToInt(double x);
// Half away from zero, kept within 0..4294967295 (what "%X" shows and a
// base-16 text reads back); not finite gives 0.
long long RoundToHex(double x);

// The one conversion of a Format: its literal text before and after ("%%"
// read as "%"), and the directive itself ("%08.2f").
struct TConversion {
    AnsiString prefix;
    AnsiString directive;
    char letter = 0;
    AnsiString suffix;
};
// True when format holds exactly one conversion among literal text and
// "%%": flags from "-+ #0", a width and a precision of at most three digits
// each, and one of "d i u x X" (integer) or "f e E g G" (float).
bool ParseConversion(const AnsiString& format, bool integer, TConversion& out);

// The text of a value through the Format; EConvertError "Format '" + format
// + "' invalid or incompatible with argument" when it does not fit. Floats
// show the user's decimal separator.
AnsiString FormatFloatValue(const AnsiString& format, double x);
AnsiString FormatIntegerValue(const AnsiString& format, long long x);

// The literal text before the first conversion ("%%" read as "%"); the
// whole text before the first "%" when the format has no valid conversion.
AnsiString LiteralPrefix(const AnsiString& format);

} // namespace spinformat
