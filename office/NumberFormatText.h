#pragma once

// A cell's number format code applied to its value, giving the text the sheet
// shows: sections (positive;negative;zero;text), literals, padding and fill,
// digit placeholders, fractions, exponents, dates on the 1900 serial calendar
// and elapsed times; "[>=100]"-like conditions choose among the first three
// sections. Decimal point "." and thousands separator ",".

#include <string>

namespace office {

// The text a number shows under `format`. The number is a day serial when the
// chosen section holds date or time codes.
std::string NumberFormatText(double value, const std::string& format);

// The text a text value shows under `format` (its text section, or the one
// section when that holds "@").
std::string NumberFormatText(const std::string& text, const std::string& format);

// The format code of a built-in format number of the workbook file; numbers
// without a code of their own read as "General".
std::string BuiltinNumberFormat(int id);

} // namespace office
