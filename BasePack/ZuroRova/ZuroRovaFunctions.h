#pragma once
// The built-in functions of the grid's formulas: a table of 124 records in
// ascending order of their names, found by a case-insensitive binary search.

#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Variant.h"
#include "platform/rtl/WideString.h"

#include <cstdint>
#include <string_view>
#include <vector>

// A handler receives the arguments in written order (for a variable arity,
// the argument list; empty when none was counted) and writes its result.
using TZuroRovaHandler = void (*)(const std::vector<Variant>& args, Variant& result);

struct TZuroRovaFunction {
    AnsiString Name;
    int32_t Arity = 0;
    TZuroRovaHandler Handler = nullptr;
};

const std::vector<TZuroRovaFunction>& GridFunctions();

// SUM of one range whose elements are handed over one at a time, in the
// range's order, so that the range need not be gathered into an array
// first: the same value and the same error as SUM given that array.
class TZuroRovaRangeSum {
public:
    // The index of SUM in the table.
    static int FunctionIndex();
    // Takes the next element; false once an element has ended the sum.
    bool Add(const Variant& element);
    Variant Result() const { return failed_ ? failure_ : sum_; }

private:
    Variant sum_{0};
    Variant failure_;
    bool failed_ = false;
};
// Index of the record with that name (any case), or -1.
int FindGridFunction(const AnsiString& name);
int FindGridFunction(std::u16string_view name);

// Argument rules shared by the handlers.
Variant UnwrapArgument(const Variant& argument);
bool NumberArgument(const Variant& argument, Variant& value);
bool StrictNumberArgument(const Variant& argument, Variant& value);
bool TextArgument(const Variant& argument, Variant& value);
bool BooleanArgument(const Variant& argument, Variant& value);
// Rounds to a multiple of 10 to the power exponent, halves away from zero.
// The digit count d = -exponent is taken unnarrowed: d > 15 leaves the value
// unchanged, d < -308 gives 0.
double RoundDigits(double value, int64_t exponent);
// Every character equal to the locale decimal separator becomes "."; else
// every thousands separator becomes ",".
void NormalizeFormatSeparators(WideString& text);
