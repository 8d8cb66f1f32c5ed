#pragma once
// What the families of built-in functions share, for their sources only: the
// argument list, the results and failures of the handlers, the walks over
// ranges, the criteria of SUMIF and COUNTIF, and each family's records for
// the table.

#include "ZuroRovaFunctions.h"
#include "ZuroRovaValues.h"
#include "platform/rtl/SysUtils.h"

#include <cstdint>
#include <vector>

namespace zurorova_functions {

using Args = std::vector<Variant>;

// A failure of rule 6: the engine makes the call's value "#Syntax!".
[[noreturn]] void Fail();
// A not-a-number raises EInvalidOp, an infinity EOverflow; else r.
double Finite(double r);
// A finite real value.
Variant Real(double r);
// An integer while it fits in 32 bits, else the real value.
Variant Whole(double r);
// Conversions that fail (rule 6) when the value has no such reading.
double ReadReal(const Variant& v);
int ReadInt(const Variant& v);
bool ReadBool(const Variant& v);
WideString DefaultText(const Variant& v);
double RoundHalfEven(double v);
// A number, currency or date: the kinds that ranges give to the sums and
// statistics.
bool IsOther(const Variant& v);
// A digit count: the value rounded half to even, bounded to 10^9 either way.
int64_t DigitCount(const Variant& d);

// Reads an argument by its rule into a new variable; on failure the handler
// ends with the failure as its result.
#define NUMBER_ARG(source, name)                                                                   \
    Variant name;                                                                                  \
    if (!NumberArgument((source), name)) {                                                         \
        result = name;                                                                             \
        return;                                                                                    \
    }
#define STRICT_ARG(source, name)                                                                   \
    Variant name;                                                                                  \
    if (!StrictNumberArgument((source), name)) {                                                   \
        result = name;                                                                             \
        return;                                                                                    \
    }
#define TEXT_ARG(source, name)                                                                     \
    Variant name;                                                                                  \
    if (!TextArgument((source), name)) {                                                           \
        result = name;                                                                             \
        return;                                                                                    \
    }
#define BOOL_ARG(source, name)                                                                     \
    Variant name;                                                                                  \
    if (!BooleanArgument((source), name)) {                                                        \
        result = name;                                                                             \
        return;                                                                                    \
    }
#define UNWRAP_ARG(source, name)                                                                   \
    const Variant name = UnwrapArgument(source);                                                   \
    if (name.IsError()) {                                                                          \
        result = name;                                                                             \
        return;                                                                                    \
    }

// The one walk over the arguments of the functions that take ranges: each
// element of a range goes to inRange, each argument given directly to direct.
// Either answers false to end the walk, which then answers false.
template <class InRange, class Direct>
bool WalkArguments(const Args& a, InRange inRange, Direct direct) {
    for (const Variant& arg : a) {
        if (arg.IsArray()) {
            for (int i = 1; i <= arg.ArrayHigh(); ++i) {
                if (!inRange(arg.ArrayItem(i))) {
                    return false;
                }
            }
        } else if (!direct(arg)) {
            return false;
        }
    }
    return true;
}

// The range visitor of the sums and statistics: an error ends the walk as
// the result; numbers and dates go to use, other elements are passed over.
template <class F> auto UsedElements(Variant& result, F& use) {
    return [&result, &use](const Variant& e) {
        if (e.IsError()) {
            result = e;
            return false;
        }
        if (IsOther(e)) {
            use(e);
        }
        return true;
    };
}

// A criterion of SUMIF and COUNTIF: a comparison operator at the start of
// its text, else equality with the value.
struct TCriterion {
    enum Op { Eq, Ne, Lt, Le, Gt, Ge } op = Eq;
    Variant comparand;

    explicit TCriterion(const Variant& argument);
    bool Matches(const Variant& element) const;
};

// Each family adds its records to the function table.
void AddMathematicalFunctions(std::vector<TZuroRovaFunction>& table);
void AddTextDateLogicalFunctions(std::vector<TZuroRovaFunction>& table);
void AddStatisticalFunctions(std::vector<TZuroRovaFunction>& table);

} // namespace zurorova_functions
