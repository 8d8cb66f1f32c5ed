// The mathematical functions: elementary functions, rounding, whole
// numbers, combinatorics, pseudo-random numbers and the sums.
#include "ZuroRovaFunctions_p.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace zurorova_functions {
namespace {

// Computes the elementary, rounding, whole-number, combinatorial, pseudo-random and summing
// functions of the grid's formulas. A handler reads its arguments as numbers, tests their domain
// and writes a number or an error value into result; AddMathematicalFunctions then appends the
// handlers with their names and arities to the table. The rounding handlers share TenPower, the
// sums share WalkNumbers, and the pseudo-random functions share one seed, so a draw by either
// changes what the next draw gives. RoundDigits and TZuroRovaRangeSum stand outside the namespace
// for use elsewhere, and the range sum has to stay in step with FnSum.
constexpr double kPi = 3.141592653589793;

// ---------------------------------------------------------------------------
// Elementary functions

template <double (*F)(double)> void Elementary(const Args& a, Variant& result) {
    // Serves functions defined for every real number, so no domain test comes before the call. A
    // result too large for a double, as from SINH(1000), reaches Real as an infinity.
    NUMBER_ARG(a[0], x);
    result = Real(F(x.AsDouble()));
}

void FnAbs(const Args& a, Variant& result) {
    NUMBER_ARG(a[0], x);
    result = Real(std::fabs(x.AsDouble()));
}

void FnAcos(const Args& a, Variant& result) {
    NUMBER_ARG(a[0], x);
    const double v = x.AsDouble();
    result = v < -1 || v > 1 ? ErrorNum : Real(std::acos(v));
}

void FnAcosh(const Args& a, Variant& result) {
    NUMBER_ARG(a[0], x);
    const double v = x.AsDouble();
    result = v < 1 ? ErrorNum : Real(std::acosh(v));
}

void FnAsin(const Args& a, Variant& result) {
    NUMBER_ARG(a[0], x);
    const double v = x.AsDouble();
    result = v < -1 || v > 1 ? ErrorNum : Real(std::asin(v));
}

// The formula names x first and y second, the reverse of std::atan2: ATAN2(0, 1) calls atan2(1, 0)
// and gives half of pi.
void FnAtan2(const Args& a, Variant& result) {
    NUMBER_ARG(a[0], x);
    NUMBER_ARG(a[1], y);
    // The origin has no direction, but std::atan2 would return an angle for it, so it is refused
    // beforehand.
    if (x.AsDouble() == 0 && y.AsDouble() == 0) {
        result = ErrorDiv0;
        return;
    }
    result = Real(std::atan2(y.AsDouble(), x.AsDouble()));
}

void FnAtanh(const Args& a, Variant& result) {
    NUMBER_ARG(a[0], x);
    const double v = x.AsDouble();
    // The ends -1 and 1 are refused too, unlike in ACOS and ASIN, because the function is infinite
    // there.
    result = v <= -1 || v >= 1 ? ErrorNum : Real(std::atanh(v));
}

void FnDegrees(const Args& a, Variant& result) {
    NUMBER_ARG(a[0], x);
    result = Real(x.AsDouble() * 180 / kPi);
}

void FnRadians(const Args& a, Variant& result) {
    NUMBER_ARG(a[0], x);
    result = Real(x.AsDouble() * kPi / 180);
}

void FnExp(const Args& a, Variant& result) {
    NUMBER_ARG(a[0], x);
    const double r = std::exp(x.AsDouble());
    // The limit lies a little below the largest double, about 1.797e308, so a finite result
    // between the two is refused as well. EXP(710) is already infinite and gives ErrorNum.
    result = !std::isfinite(r) || r > 1.7e308 ? ErrorNum : Variant(r);
}

void FnLn(const Args& a, Variant& result) {
    NUMBER_ARG(a[0], x);
    result = x.AsDouble() <= 0 ? ErrorNum : Real(std::log(x.AsDouble()));
}

void FnLog10(const Args& a, Variant& result) {
    NUMBER_ARG(a[0], x);
    result = x.AsDouble() <= 0 ? ErrorNum : Real(std::log10(x.AsDouble()));
}

void FnLog(const Args& a, Variant& result) {
    UNWRAP_ARG(a[0], xv);
    Variant x;
    if (!TryChangeVarType(x, xv, varDouble)) {
        result = ErrorValue;
        return;
    }
    if (x.AsDouble() <= 0) {
        result = ErrorNum;
        return;
    }
    // A call with one argument keeps this base, so LOG(100) is 2.
    double base = 10;
    if (a.size() > 1) {
        UNWRAP_ARG(a[1], bv);
        Variant b;
        if (!TryChangeVarType(b, bv, varDouble)) {
            result = ErrorValue;
            return;
        }
        // A true base counts as 1 whatever the conversion made of it, and so ends as ErrorDiv0
        // below.
        base = bv.VType() == varBoolean && bv.BoolValue() ? 1 : b.AsDouble();
        if (base <= 0) {
            result = ErrorNum;
            return;
        }
        // The logarithm of 1 is 0 and would be the divisor of the last step.
        if (base == 1) {
            result = ErrorDiv0;
            return;
        }
    }
    result = Real(std::log(x.AsDouble()) / std::log(base));
}

void FnPi(const Args&, Variant& result) {
    result = Variant(kPi);
}

void FnPower(const Args& a, Variant& result) {
    NUMBER_ARG(a[0], xv);
    NUMBER_ARG(a[1], yv);
    const double x = xv.AsDouble();
    const double y = yv.AsDouble();
    double r = 0;
    // The order of the cases matters: a zero exponent is settled first, so 0 to the power 0 is 1.
    if (y == 0) {
        r = 1;
    } else if (x == 0 && y > 0) {
        r = 0;
    } else if (y == std::trunc(y) && std::fabs(y) <= 2147483647.0) {
        // Whole exponents are handled by repeated squaring, which also works for a negative base,
        // where a logarithm would not. For -2 to the power 3, the lowest bit makes r -2, base
        // becomes 4, and the next bit makes r -8.
        uint64_t n = static_cast<uint64_t>(std::fabs(y));
        double base = x;
        r = 1;
        while (n) {
            if (n & 1) {
                r *= base;
            }
            // The squaring after the highest bit is never used, so an overflow there does not
            // spoil r.
            base *= base;
            n >>= 1;
        }
        if (y < 0) {
            // Zero to a negative whole power divides by zero here; the infinity that results
            // becomes ErrorNum at the end.
            r = 1 / r;
        }
    } else {
        // A negative x with a fractional exponent gives NaN from the logarithm, which the last
        // test turns into ErrorNum.
        r = std::exp(y * std::log(x));
    }
    result = !std::isfinite(r) || std::fabs(r) > 1.7e308 ? ErrorNum : Variant(r);
}

void FnSqrt(const Args& a, Variant& result) {
    NUMBER_ARG(a[0], x);
    result = x.AsDouble() < 0 ? ErrorNum : Real(std::sqrt(x.AsDouble()));
}

void FnSqrtPi(const Args& a, Variant& result) {
    NUMBER_ARG(a[0], x);
    result = x.AsDouble() < 0 ? ErrorNum : Real(std::sqrt(x.AsDouble() * kPi));
}

// ---------------------------------------------------------------------------
// Rounding and whole numbers

void FnCeiling(const Args& a, Variant& result) {
    NUMBER_ARG(a[0], xv);
    NUMBER_ARG(a[1], sv);
    const double x = xv.AsDouble();
    const double s = sv.AsDouble();
    // Zero counts as non-negative. This test comes before the one for a zero step, so CEILING(-5,
    // 0) is ErrorNum while CEILING(5, 0) is 0.
    if ((x >= 0) != (s >= 0)) {
        result = ErrorNum;
    } else if (s == 0) {
        result = Variant(0);
    } else {
        const double q = Finite(x / s);
        // The signs agree, so q is not negative and one more step leads away from zero: 7 and 3
        // give q = 2.33 and 3 * 2 + 3 = 9, while -7 and -3 give -9. An exact multiple returns x
        // itself, untouched by a further multiplication.
        result = Real(q == std::trunc(q) ? x : s * std::trunc(q) + s);
    }
}

void FnFloor(const Args& a, Variant& result) {
    NUMBER_ARG(a[0], xv);
    NUMBER_ARG(a[1], sv);
    const double x = xv.AsDouble();
    const double s = sv.AsDouble();
    // The zero step is tested first here, so it gives ErrorDiv0 whatever the sign of x, unlike in
    // FnCeiling.
    if (s == 0) {
        result = ErrorDiv0;
    } else if ((x >= 0) != (s >= 0)) {
        result = ErrorNum;
    } else {
        const double q = Finite(x / s);
        // Dropping the fraction of q goes towards zero: 7 and 3 give 6, -7 and -3 give -6.
        result = Real(q == std::trunc(q) ? x : s * std::trunc(q));
    }
}

void FnInt(const Args& a, Variant& result) {
    NUMBER_ARG(a[0], x);
    // Goes down, not towards zero: INT(-2.5) is -3, where TRUNC(-2.5) is -2.
    result = Real(std::floor(x.AsDouble()));
}

void FnMod(const Args& a, Variant& result) {
    NUMBER_ARG(a[0], nv);
    NUMBER_ARG(a[1], dv);
    const double n = nv.AsDouble();
    const double d = dv.AsDouble();
    if (d == 0) {
        result = ErrorDiv0;
        return;
    }
    // The quotient is rounded down so that the remainder takes the sign of the divisor: for -7 and
    // 3, q is -3 and the result is -7 + 9 = 2.
    const double q = std::floor(Finite(n / d));
    result = VarSub(nv, VarMul(dv, Variant(q)));
}

void FnQuotient(const Args& a, Variant& result) {
    STRICT_ARG(a[0], n);
    STRICT_ARG(a[1], d);
    if (d.AsDouble() == 0) {
        result = ErrorDiv0;
        return;
    }
    // Cuts towards zero where FnMod rounds down: -7 and 3 give -2 here, but FnMod works with -3.
    // The two do not add up to the dividend when the signs differ.
    result = Real(std::trunc(Finite(n.AsDouble() / d.AsDouble())));
}

void FnMround(const Args& a, Variant& result) {
    NUMBER_ARG(a[0], xv);
    NUMBER_ARG(a[1], mv);
    const double x = xv.AsDouble();
    const double m = mv.AsDouble();
    if ((x >= 0) != (m >= 0)) {
        result = ErrorNum;
    } else if (m == 0) {
        result = Variant(0);
    } else {
        const double q = Finite(x / m);
        const double t = std::trunc(q);
        // As the signs agree, q is not negative and a half moves away from zero: 7 and 2 give q =
        // 3.5, t = 3 and the result 8; -7 and -2 give -8.
        result = Real(q - t < 0.5 ? m * t : m * t + m);
    }
}

double AwayFromZero(double x) {
    // Works on the magnitude and restores the sign, so -2.1 becomes -3 rather than -2.
    const double c = std::ceil(std::fabs(x));
    return x < 0 ? -c : c;
}

void FnEven(const Args& a, Variant& result) {
    NUMBER_ARG(a[0], xv);
    const double x = xv.AsDouble();
    double c = AwayFromZero(x);
    // The remainder of a negative odd number is -1, hence the comparison with 0 and not with 1.
    // For -2.5, c is -3 and moves on to -4.
    if (std::fmod(c, 2) != 0) {
        c += x < 0 ? -1 : 1;
    }
    result = Whole(c);
}

void FnOdd(const Args& a, Variant& result) {
    NUMBER_ARG(a[0], xv);
    const double x = xv.AsDouble();
    double c = AwayFromZero(x);
    // Zero is even and counts as positive here, so ODD(0) is 1; -1.5 becomes -2 and then -3.
    if (std::fmod(c, 2) == 0) {
        c += x < 0 ? -1 : 1;
    }
    result = Whole(c);
}

// Raises 10 to a whole power by repeated squaring: for e = 5, the bits 101 multiply 10 and 10000
// into p. A negative power is formed as the reciprocal of the positive one. Callers settle digit
// counts outside -308 to 15 first, which keeps p finite.
double TenPower(int64_t e) {
    double p = 1;
    double base = 10;
    uint64_t n = static_cast<uint64_t>(e < 0 ? -e : e);
    while (n) {
        if (n & 1) {
            p *= base;
        }
        base *= base;
        n >>= 1;
    }
    return e < 0 ? 1 / p : p;
}

// Cuts the digits after the given place towards zero: -2.718 with 2 digits scales to -271.8, is
// cut to -271 and gives -2.71. Negative counts cut before the decimal point, so 1250 with -2 gives
// 1200.
double RoundDown(double x, int64_t digits) {
    if (digits > 15) {
        return x;
    }
    if (digits < -308) {
        return 0;
    }
    const double p = TenPower(digits);
    const double y = x * p;
    // Scaling can overflow for a huge x with a positive digit count; such a value has no fraction
    // to cut and is returned as it is.
    if (!std::isfinite(y)) {
        return x;
    }
    return std::trunc(y) / p;
}

void FnRound(const Args& a, Variant& result) {
    NUMBER_ARG(a[0], x);
    NUMBER_ARG(a[1], d);
    // RoundDigits takes a power of ten, not a digit count, so the sign is turned: 2 digits become
    // the exponent -2.
    result = Real(RoundDigits(x.AsDouble(), -DigitCount(d)));
}

void FnRoundDown(const Args& a, Variant& result) {
    NUMBER_ARG(a[0], x);
    NUMBER_ARG(a[1], d);
    result = Real(RoundDown(x.AsDouble(), DigitCount(d)));
}

void FnRoundUp(const Args& a, Variant& result) {
    NUMBER_ARG(a[0], xv);
    NUMBER_ARG(a[1], d);
    const double x = xv.AsDouble();
    const int64_t digits = DigitCount(d);
    if (digits > 15) {
        result = Real(x);
        return;
    }
    if (digits < -308) {
        // The next multiple of so large a power of ten is beyond a double, so a value other than
        // zero goes to infinity, where RoundDown would give 0.
        result = Real(x == 0 ? 0 : (x > 0 ? INFINITY : -INFINITY));
        return;
    }
    const double p = TenPower(digits);
    const double y = x * p;
    if (!std::isfinite(y)) {
        result = Real(x);
        return;
    }
    double t = std::trunc(y);
    // Only a remaining fraction moves the value on: 1.21 with 1 digit goes from 12.1 to 13 and
    // gives 1.3, while 1.2 scales to 12 and stays.
    if (y != t) {
        t += y >= 0 ? 1 : -1;
    }
    result = Real(t / p);
}

void FnTrunc(const Args& a, Variant& result) {
    NUMBER_ARG(a[0], x);
    // The digit count is optional and defaults to 0. It is declared outside the block because
    // given ends with it.
    Variant d(0);
    if (a.size() > 1) {
        NUMBER_ARG(a[1], given);
        d = given;
    }
    result = Real(RoundDown(x.AsDouble(), DigitCount(d)));
}

void FnSign(const Args& a, Variant& result) {
    NUMBER_ARG(a[0], xv);
    const double x = xv.AsDouble();
    result = Variant(x > 0 ? 1 : (x == 0 ? 0 : -1));
}

// ---------------------------------------------------------------------------
// Combinatorics and number theory

Variant Factorial(double t) {
    // Callers pass t already cut to a whole number. For 0 and 1 the loop does not run and the
    // product stays 1; for 4 it goes through 2, 6 and 24.
    Variant product(1);
    for (double i = 2; i <= t; ++i) {
        product = VarMul(product, Whole(i));
    }
    return product;
}

void FnFact(const Args& a, Variant& result) {
    NUMBER_ARG(a[0], x);
    // The sign is tested before the fraction is cut, so -0.5 is refused and not taken as 0.
    if (x.AsDouble() < 0) {
        result = ErrorNum;
        return;
    }
    result = Factorial(std::trunc(x.AsDouble()));
}

void FnFactDouble(const Args& a, Variant& result) {
    NUMBER_ARG(a[0], x);
    if (x.AsDouble() < 0) {
        result = ErrorNum;
        return;
    }
    const double t = std::trunc(x.AsDouble());
    Variant product(1);
    // Starts at 2 or 1 to match the parity of t: 7 gives 1 * 3 * 5 * 7 = 105, 6 gives 2 * 4 * 6 =
    // 48, and 0 leaves the product at 1.
    for (double i = std::fmod(t, 2) == 0 ? 2 : 1; i <= t; i += 2) {
        product = VarMul(product, Whole(i));
    }
    result = product;
}

void FnCombin(const Args& a, Variant& result) {
    NUMBER_ARG(a[0], nv);
    NUMBER_ARG(a[1], kv);
    const double n = nv.AsDouble();
    const double k = kv.AsDouble();
    if (n < 0 || k < 0 || n < k) {
        result = ErrorNum;
        return;
    }
    const double an = std::trunc(n);
    double b = std::trunc(k);
    // Choosing k or n - k items gives the same count, so the smaller number keeps the loop short.
    b = std::min(b, an - b);
    double r = 1;
    // Each step stays a whole number; the product overflows long before a
    // large count of steps could run.
    for (double i = 1; i <= b; ++i) {
        // The multiplication must come before the division, which then leaves no remainder. For n
        // = 5 and k = 3, b is 2 and r goes from 1 to 1 * 4 / 1 = 4 and then 4 * 5 / 2 = 10.
        r = Finite(r * (an - b + i) / i);
    }
    // Up to 2 to the power 53 a double holds every whole number, so rounding to the nearest one is
    // meaningful there.
    result = Variant(r <= 9007199254740992.0 ? std::nearbyint(r) : r);
}

// Divides the factorial of the sum by the product of the factorials: 2 and 3 give 120 / (2 * 6) =
// 10. Values below 1 are refused, zero included.
void FnMultinomial(const Args& a, Variant& result) {
    double sum = 0;
    double denominator = 1;
    for (const Variant& arg : a) {
        STRICT_ARG(arg, x);
        if (x.AsDouble() < 1) {
            result = ErrorNum;
            return;
        }
        sum = Finite(sum + x.AsDouble());
        denominator = Finite(denominator * Factorial(std::trunc(x.AsDouble())).AsDouble());
    }
    result = Real(Factorial(std::trunc(sum)).AsDouble() / denominator);
}

// The numeric value of an argument as value comparison sees it.
double ComparableNumber(const Variant& arg) {
    const Variant v = UnwrapArgument(arg);
    // These kinds have no number to compare, so they are refused before ReadReal sees them. An
    // array still present after unwrapping is refused as well.
    if (v.IsEmpty() || v.IsError() || v.IsNull() || v.IsArray()) {
        Fail();
    }
    return ReadReal(v);
}

// Euclid's method on magnitudes: 12 and 18 pass through (18, 12) and (12, 6) to (6, 0) and give 6.
// Gcd(0, v) is the magnitude of v, which lets FnGcd start its fold from 0.
double Gcd(double a, double b) {
    a = std::fabs(a);
    b = std::fabs(b);
    while (b != 0) {
        const double t = std::fmod(a, b);
        a = b;
        b = t;
    }
    return a;
}

void FnGcd(const Args& a, Variant& result) {
    std::vector<double> values;
    for (const Variant& arg : a) {
        values.push_back(ComparableNumber(arg));
    }
    double m = 0;
    bool any = false;
    for (const double v : values) {
        // Zeros are left out of the smallest value, since they do not change a common divisor; for
        // 12, 0 and 18, m is 12 and the result 6.
        if (v != 0 && (!any || v < m)) {
            m = v;
            any = true;
        }
    }
    const double c = RoundHalfEven(m);
    bool whole = true;
    for (const double v : values) {
        whole = whole && v == std::trunc(v);
    }
    // The result is an empty Variant, not an error, when there is no value other than zero, when a
    // value is negative (m is then negative) or when one has a fraction.
    if (!any || c < 1 || !whole) {
        result = Variant();
        return;
    }
    double g = 0;
    for (const double v : values) {
        g = Gcd(g, v);
    }
    result = Whole(std::min(g, c));
}

void FnLcm(const Args& a, Variant& result) {
    std::vector<double> values;
    for (const Variant& arg : a) {
        values.push_back(ComparableNumber(arg));
    }
    if (values.empty()) {
        result = Variant();
        return;
    }
    double m = values[0];
    for (const double v : values) {
        m = std::max(m, v);
    }
    // This must come before the arithmetic: a zero would make l zero, and l is a divisor further
    // down.
    for (const double v : values) {
        if (v == 0) {
            throw EZeroDivide("Division by zero");
        }
    }
    const double c = RoundHalfEven(m);
    bool whole = true;
    for (const double v : values) {
        whole = whole && v == std::trunc(v);
    }
    if (whole) {
        double l = 1;
        for (const double v : values) {
            // Dividing before multiplying keeps the intermediate value small. For 4 and 6, l goes
            // from 1 to 4 and then to 4 / 2 * 6 = 12.
            l = Finite(l / Gcd(l, v) * std::fabs(v));
        }
        // Takes the first multiple of l that is not below c. For positive values l is at least the
        // largest of them, so the factor is 1.
        result = Whole(std::ceil(c / l) * l);
        return;
    }
    // Values that are not all whole: a bounded search.
    for (double d = c, n = 0; n < 1e6 && d <= 2147483647.0; ++d, ++n) {
        // Whole candidates are tried upwards from c until every value divides one: for 1.5 and 2
        // the search runs from 2 to 6, where the quotients are 4 and 3.
        bool ok = true;
        for (const double v : values) {
            const double q = d / v;
            if (q != std::trunc(q)) {
                ok = false;
                break;
            }
        }
        if (ok) {
            result = Whole(d);
            return;
        }
    }
    // No candidate within the bounds fits, so the result is left empty.
    result = Variant();
}

// ---------------------------------------------------------------------------
// Pseudo-random numbers

uint32_t randomSeed = 0;

// A linear congruential step; unsigned arithmetic wraps modulo 2 to the power 32. The seed starts
// at 0 and is written only here, so the first draw is 1 and every run of the program repeats the
// same sequence.
uint32_t NextSeed() {
    randomSeed = randomSeed * 134775813u + 1u;
    return randomSeed;
}

void FnRand(const Args&, Variant& result) {
    // The divisor is 2 to the power 32, one more than the largest seed, so the result can be 0 but
    // stays below 1.
    result = Variant(NextSeed() / 4294967296.0);
}

void FnRandBetween(const Args& a, Variant& result) {
    STRICT_ARG(a[0], lo);
    STRICT_ARG(a[1], hi);
    if (lo.AsDouble() > hi.AsDouble()) {
        result = ErrorNum;
        return;
    }
    const double a0 = std::trunc(lo.AsDouble());
    const double b0 = std::trunc(hi.AsDouble());
    // Both bounds must fit a 32-bit integer before they are converted; the result then fits an int
    // too.
    if (a0 < -2147483648.0 || a0 > 2147483647.0 || b0 < -2147483648.0 || b0 > 2147483647.0) {
        result = ErrorNum;
        return;
    }
    // Counted in 64 bits because the full range holds 2 to the power 32 values, one too many for
    // 32 bits.
    const uint64_t span =
        static_cast<uint64_t>(static_cast<int64_t>(b0) - static_cast<int64_t>(a0) + 1);
    // Scales the seed to 0 up to span - 1 by keeping the high half of the product. For 1 to 6,
    // span is 6; a seed of 2147483648 gives draw 3 and the result 4.
    const uint64_t draw = (static_cast<uint64_t>(NextSeed()) * span) >> 32;
    result = Variant(static_cast<int>(static_cast<int64_t>(a0) + static_cast<int64_t>(draw)));
}

// Visits the used values of SUM, SUMSQ and PRODUCT; false with the result set
// when an error ends the walk.
template <class F> bool WalkNumbers(const Args& a, Variant& result, F use) {
    // Range elements go through UsedElements, while arguments given directly must pass
    // NumberArgument. When that refuses one, v holds the error to hand on.
    return WalkArguments(a, UsedElements(result, use), [&](const Variant& arg) {
        Variant v;
        if (!NumberArgument(arg, v)) {
            result = v;
            return false;
        }
        use(v);
        return true;
    });
}

void FnSum(const Args& a, Variant& result) {
    Variant sum(0);
    // The sum is written only after a complete walk; otherwise result already holds the error and
    // must not be overwritten.
    if (WalkNumbers(a, result, [&](const Variant& v) { sum = VarAdd(sum, v); })) {
        result = sum;
    }
}

void FnSumSq(const Args& a, Variant& result) {
    Variant sum(0);
    if (WalkNumbers(a, result, [&](const Variant& v) {
            const double d = v.AsDouble();
            sum = VarAdd(sum, Variant(Finite(d * d)));
        })) {
        result = sum;
    }
}

void FnProduct(const Args& a, Variant& result) {
    // An empty product means that no value has been seen yet. The first value is taken as it is,
    // and a walk without values gives 0, not 1.
    Variant product;
    if (WalkNumbers(a, result, [&](const Variant& v) {
            product = product.IsEmpty() ? v : VarMul(product, v);
        })) {
        result = product.IsEmpty() ? Variant(0) : product;
    }
}

void FnSumIf(const Args& a, Variant& result) {
    const Variant& range = a[0];
    if (!range.IsArray()) {
        Fail();
    }
    const TCriterion criterion(a[1]);
    // Without a third argument the tested range is also the one summed. The tested range sets the
    // count, and both are read at the same positions.
    const Variant& sumRange = a.size() > 2 ? a[2] : range;
    Variant sum(0);
    for (int i = 1; i <= range.ArrayHigh(); ++i) {
        const Variant& s = sumRange.ArrayItem(i);
        // Tested before the criterion, so an error in the summed range ends the sum even where the
        // tested element would not match.
        if (s.IsError()) {
            result = s;
            return;
        }
        const Variant& e = range.ArrayItem(i);
        if (e.IsEmpty()) {
            continue;
        }
        try {
            if (criterion.Matches(e)) {
                sum = VarAdd(sum, s);
            }
        } catch (...) {
            // An element that cannot be added is passed over.
        }
    }
    result = sum;
}

} // namespace

// The mathematical functions, in any order: the table sorts them.
void AddMathematicalFunctions(std::vector<TZuroRovaFunction>& table) {
    // Handlers index their arguments without checking the count, so an arity here must agree with
    // what its handler reads. Negative arities mark variable lists: -1 for handlers that walk the
    // whole list, -2 and -3 for LOG, TRUNC and SUMIF, whose last argument is optional.
    const TZuroRovaFunction records[] = {
        {"ABS", 1, FnAbs},
        {"ACOS", 1, FnAcos},
        {"ACOSH", 1, FnAcosh},
        {"ASIN", 1, FnAsin},
        {"ASINH", 1, Elementary<std::asinh>},
        {"ATAN", 1, Elementary<std::atan>},
        {"ATAN2", 2, FnAtan2},
        {"ATANH", 1, FnAtanh},
        {"CEILING", 2, FnCeiling},
        {"COMBIN", 2, FnCombin},
        {"COS", 1, Elementary<std::cos>},
        {"COSH", 1, Elementary<std::cosh>},
        {"DEGREES", 1, FnDegrees},
        {"EVEN", 1, FnEven},
        {"EXP", 1, FnExp},
        {"FACT", 1, FnFact},
        {"FACTDOUBLE", 1, FnFactDouble},
        {"FLOOR", 2, FnFloor},
        {"GCD", -1, FnGcd},
        {"INT", 1, FnInt},
        {"LCM", -1, FnLcm},
        {"LN", 1, FnLn},
        {"LOG", -2, FnLog},
        {"LOG10", 1, FnLog10},
        {"MOD", 2, FnMod},
        {"MROUND", 2, FnMround},
        {"MULTINOMIAL", -1, FnMultinomial},
        {"ODD", 1, FnOdd},
        {"PI", 0, FnPi},
        {"POWER", 2, FnPower},
        {"PRODUCT", -1, FnProduct},
        {"QUOTIENT", 2, FnQuotient},
        {"RADIANS", 1, FnRadians},
        {"RAND", 0, FnRand},
        {"RANDBETWEEN", 2, FnRandBetween},
        {"ROUND", 2, FnRound},
        {"ROUNDDOWN", 2, FnRoundDown},
        {"ROUNDUP", 2, FnRoundUp},
        {"SIGN", 1, FnSign},
        {"SIN", 1, Elementary<std::sin>},
        {"SINH", 1, Elementary<std::sinh>},
        {"SQRT", 1, FnSqrt},
        {"SQRTPI", 1, FnSqrtPi},
        {"SUM", -1, FnSum},
        {"SUMIF", -3, FnSumIf},
        {"SUMSQ", -1, FnSumSq},
        {"TAN", 1, Elementary<std::tan>},
        {"TANH", 1, Elementary<std::tanh>},
        {"TRUNC", -2, FnTrunc},
    };
    table.insert(table.end(), std::begin(records), std::end(records));
}

} // namespace zurorova_functions

// Rounds the magnitude and restores the sign, which sends halves away from zero: 1250 with
// exponent 2 scales to 12.5, becomes 13 and gives 1300, and -2.5 with exponent 0 gives -3.
double RoundDigits(double value, int64_t exponent) {
    const int64_t digits = -exponent;
    if (digits > 15) {
        return value;
    }
    if (digits < -308) {
        return 0;
    }
    const double p = zurorova_functions::TenPower(exponent);
    const double scaled = std::fabs(value) / p;
    // From 2 to the power 52 on, doubles have no fraction, and adding 0.5 could move the value to
    // a neighbouring whole number.
    if (!std::isfinite(scaled) || scaled >= 4503599627370496.0) {
        // No digit at that place: the value is already rounded.
        return value;
    }
    const double r = std::trunc(scaled + 0.5) * p;
    return value < 0 ? -r : r;
}

int TZuroRovaRangeSum::FunctionIndex() {
    // The lookup runs once, at the first call, so the index relies on the table keeping its order
    // afterwards.
    static const int index = FindGridFunction(u"SUM");
    return index;
}

bool TZuroRovaRangeSum::Add(const Variant& element) {
    // The first failure is final: later elements are ignored and Result keeps returning that
    // failure.
    if (failed_) {
        return false;
    }
    // FnSum's walk of a range, element by element; a failing addition ends
    // it as a failing handler ends its call.
    if (element.IsError()) {
        failure_ = element;
        failed_ = true;
        return false;
    }
    // Elements that IsOther rejects are passed over and still return true, so the caller goes on
    // with the range.
    if (zurorova_functions::IsOther(element)) {
        try {
            sum_ = VarAdd(sum_, element);
        } catch (...) {
            // An exception from the addition does not reach the caller; it becomes the stored
            // error and ends the sum.
            failure_ = ErrorSyntax;
            failed_ = true;
            return false;
        }
    }
    return true;
}
