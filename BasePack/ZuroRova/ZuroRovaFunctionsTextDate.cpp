// The 124 built-in functions and the argument rules they share.
#include "ZuroRovaFunctions.h"

#include "ZuroRovaValues.h"
#include "platform/rtl/ClockService.h"
#include "platform/rtl/SysFormat.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace {

using Args = std::vector<Variant>;

constexpr double kPi = 3.141592653589793;
constexpr int kMaxRept = 32767;

// A failure of rule 6: the engine makes the call's value "#Syntax!".
[[noreturn]] void Fail() {
    throw EConvertError("Invalid function argument");
}

double Finite(double r) {
    if (std::isnan(r)) {
        throw EInvalidOp("Invalid floating point operation");
    }
    if (std::isinf(r)) {
        throw EOverflow("Floating point overflow");
    }
    return r;
}

Variant Real(double r) {
    return Variant(Finite(r));
}

// An integer while it fits in 32 bits, else the real value.
Variant Whole(double r) {
    Finite(r);
    if (r >= -2147483648.0 && r <= 2147483647.0) {
        return Variant(static_cast<int>(r));
    }
    return Variant(r);
}

double ReadReal(const Variant& v) {
    Variant out;
    if (!TryChangeVarType(out, v, varDouble)) {
        Fail();
    }
    return out.AsDouble();
}

int ReadInt(const Variant& v) {
    Variant out;
    if (!TryChangeVarType(out, v, varInteger)) {
        Fail();
    }
    return out.AsInt();
}

bool ReadBool(const Variant& v) {
    Variant out;
    if (!TryChangeVarType(out, v, varBoolean)) {
        Fail();
    }
    return out.BoolValue();
}

WideString DefaultText(const Variant& v) {
    return VarDefaultText(v);
}

double RoundHalfEven(double v) {
    return std::nearbyint(v);
}

bool IsOther(const Variant& v) {
    switch (v.VType()) {
    case varSmallint:
    case varInteger:
    case varSingle:
    case varDouble:
    case varCurrency:
    case varDate:
    case varByte:
        return true;
    default:
        return false;
    }
}

#define NUMBER_ARG(source, name)                 \
    Variant name;                                \
    if (!NumberArgument((source), name)) {       \
        result = name;                           \
        return;                                  \
    }
#define STRICT_ARG(source, name)                 \
    Variant name;                                \
    if (!StrictNumberArgument((source), name)) { \
        result = name;                           \
        return;                                  \
    }
#define TEXT_ARG(source, name)                   \
    Variant name;                                \
    if (!TextArgument((source), name)) {         \
        result = name;                           \
        return;                                  \
    }
#define BOOL_ARG(source, name)                   \
    Variant name;                                \
    if (!BooleanArgument((source), name)) {      \
        result = name;                           \
        return;                                  \
    }
#define UNWRAP_ARG(source, name)                 \
    const Variant name = UnwrapArgument(source); \
    if (name.IsError()) {                        \
        result = name;                           \
        return;                                  \
    }

// ---------------------------------------------------------------------------
// Elementary functions

template <double (*F)(double)> void Elementary(const Args& a, Variant& result) {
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

void FnAtan2(const Args& a, Variant& result) {
    NUMBER_ARG(a[0], x);
    NUMBER_ARG(a[1], y);
    if (x.AsDouble() == 0 && y.AsDouble() == 0) {
        result = ErrorDiv0;
        return;
    }
    result = Real(std::atan2(y.AsDouble(), x.AsDouble()));
}

void FnAtanh(const Args& a, Variant& result) {
    NUMBER_ARG(a[0], x);
    const double v = x.AsDouble();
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
    double base = 10;
    if (a.size() > 1) {
        UNWRAP_ARG(a[1], bv);
        Variant b;
        if (!TryChangeVarType(b, bv, varDouble)) {
            result = ErrorValue;
            return;
        }
        base = bv.VType() == varBoolean && bv.BoolValue() ? 1 : b.AsDouble();
        if (base <= 0) {
            result = ErrorNum;
            return;
        }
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
    if (y == 0) {
        r = 1;
    } else if (x == 0 && y > 0) {
        r = 0;
    } else if (y == std::trunc(y) && std::fabs(y) <= 2147483647.0) {
        uint64_t n = static_cast<uint64_t>(std::fabs(y));
        double base = x;
        r = 1;
        while (n) {
            if (n & 1) {
                r *= base;
            }
            base *= base;
            n >>= 1;
        }
        if (y < 0) {
            r = 1 / r;
        }
    } else {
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
    if ((x >= 0) != (s >= 0)) {
        result = ErrorNum;
    } else if (s == 0) {
        result = Variant(0);
    } else {
        const double q = Finite(x / s);
        result = Real(q == std::trunc(q) ? x : s * std::trunc(q) + s);
    }
}

void FnFloor(const Args& a, Variant& result) {
    NUMBER_ARG(a[0], xv);
    NUMBER_ARG(a[1], sv);
    const double x = xv.AsDouble();
    const double s = sv.AsDouble();
    if (s == 0) {
        result = ErrorDiv0;
    } else if ((x >= 0) != (s >= 0)) {
        result = ErrorNum;
    } else {
        const double q = Finite(x / s);
        result = Real(q == std::trunc(q) ? x : s * std::trunc(q));
    }
}

void FnInt(const Args& a, Variant& result) {
    NUMBER_ARG(a[0], x);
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
        result = Real(q - t < 0.5 ? m * t : m * t + m);
    }
}

double AwayFromZero(double x) {
    const double c = std::ceil(std::fabs(x));
    return x < 0 ? -c : c;
}

void FnEven(const Args& a, Variant& result) {
    NUMBER_ARG(a[0], xv);
    const double x = xv.AsDouble();
    double c = AwayFromZero(x);
    if (std::fmod(c, 2) != 0) {
        c += x < 0 ? -1 : 1;
    }
    result = Whole(c);
}

void FnOdd(const Args& a, Variant& result) {
    NUMBER_ARG(a[0], xv);
    const double x = xv.AsDouble();
    double c = AwayFromZero(x);
    if (std::fmod(c, 2) == 0) {
        c += x < 0 ? -1 : 1;
    }
    result = Whole(c);
}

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

int64_t DigitCount(const Variant& d) {
    const double r = RoundHalfEven(d.AsDouble());
    if (r > 1e9) {
        return 1000000000;
    }
    if (r < -1e9) {
        return -1000000000;
    }
    return static_cast<int64_t>(r);
}

double RoundDown(double x, int64_t digits) {
    if (digits > 15) {
        return x;
    }
    if (digits < -308) {
        return 0;
    }
    const double p = TenPower(digits);
    const double y = x * p;
    if (!std::isfinite(y)) {
        return x;
    }
    return std::trunc(y) / p;
}

void FnRound(const Args& a, Variant& result) {
    NUMBER_ARG(a[0], x);
    NUMBER_ARG(a[1], d);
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
    if (y != t) {
        t += y >= 0 ? 1 : -1;
    }
    result = Real(t / p);
}

void FnTrunc(const Args& a, Variant& result) {
    NUMBER_ARG(a[0], x);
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
    Variant product(1);
    for (double i = 2; i <= t; ++i) {
        product = VarMul(product, Whole(i));
    }
    return product;
}

void FnFact(const Args& a, Variant& result) {
    NUMBER_ARG(a[0], x);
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
    b = std::min(b, an - b);
    double r = 1;
    // Each step stays a whole number; the product overflows long before a
    // large count of steps could run.
    for (double i = 1; i <= b; ++i) {
        r = Finite(r * (an - b + i) / i);
    }
    result = Variant(r <= 9007199254740992.0 ? std::nearbyint(r) : r);
}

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
    if (v.IsEmpty() || v.IsError() || v.IsNull() || v.IsArray()) {
        Fail();
    }
    return ReadReal(v);
}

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
            l = Finite(l / Gcd(l, v) * std::fabs(v));
        }
        result = Whole(std::ceil(c / l) * l);
        return;
    }
    // Values that are not all whole: a bounded search.
    for (double d = c, n = 0; n < 1e6 && d <= 2147483647.0; ++d, ++n) {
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
    result = Variant();
}

// ---------------------------------------------------------------------------
// Pseudo-random numbers

uint32_t randomSeed = 0;

uint32_t NextSeed() {
    randomSeed = randomSeed * 134775813u + 1u;
    return randomSeed;
}

void FnRand(const Args&, Variant& result) {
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
    if (a0 < -2147483648.0 || a0 > 2147483647.0 || b0 < -2147483648.0 || b0 > 2147483647.0) {
        result = ErrorNum;
        return;
    }
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(b0) - static_cast<int64_t>(a0) + 1);
    const uint64_t draw = (static_cast<uint64_t>(NextSeed()) * span) >> 32;
    result = Variant(static_cast<int>(static_cast<int64_t>(a0) + static_cast<int64_t>(draw)));
}

// ---------------------------------------------------------------------------
// Walking ranges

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

// Visits the used values of SUM, SUMSQ and PRODUCT; false with the result set
// when an error ends the walk.
template <class F> bool WalkNumbers(const Args& a, Variant& result, F use) {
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
    Variant product;
    if (WalkNumbers(a, result, [&](const Variant& v) { product = product.IsEmpty() ? v : VarMul(product, v); })) {
        result = product.IsEmpty() ? Variant(0) : product;
    }
}

// Collects reals of MEDIAN, STDEV and the variances; false with the result
// set on an error.
bool CollectReals(const Args& a, Variant& result, std::vector<double>& out) {
    auto add = [&](const Variant& e) { out.push_back(e.AsDouble()); };
    const auto take = UsedElements(result, add);
    return WalkArguments(a, take, take);
}

// Visits the values of AVERAGE, MAX and MIN: a range gives its numbers, an
// argument given directly counts unless it is empty, a boolean as 1 or 0.
// use(value, direct) learns whether a value was given directly and still
// needs reading as a number. False with the result set when an error ends
// the walk.
template <class F> bool WalkStatistics(const Args& a, Variant& result, F use) {
    auto element = [&](const Variant& e) { use(e, false); };
    return WalkArguments(a, UsedElements(result, element), [&](const Variant& arg) {
        if (arg.IsEmpty()) {
            return true;
        }
        if (arg.IsError()) {
            result = arg;
            return false;
        }
        if (arg.VType() == varBoolean) {
            use(Variant(arg.BoolValue() ? 1 : 0), false);
        } else {
            use(arg, true);
        }
        return true;
    });
}

// ---------------------------------------------------------------------------
// Criteria

struct TCriterion {
    enum Op { Eq, Ne, Lt, Le, Gt, Ge } op = Eq;
    Variant comparand;

    explicit TCriterion(const Variant& argument) {
        const Variant c = UnwrapArgument(argument);
        const std::u16string text = DefaultText(c).u16();
        auto starts = [&](const char16_t* p) { return text.rfind(p, 0) == 0; };
        if (starts(u"<>")) {
            op = Ne;
        } else if (starts(u"<=")) {
            op = Le;
        } else if (starts(u">=")) {
            op = Ge;
        } else if (starts(u"=")) {
            op = Eq;
        } else if (starts(u"<")) {
            op = Lt;
        } else if (starts(u">")) {
            op = Gt;
        } else {
            comparand = c;
            return;
        }
        const std::size_t skip = (op == Ne || op == Le || op == Ge) ? 2 : 1;
        comparand = Variant(WideString(text.substr(skip)));
    }

    bool Matches(const Variant& element) const {
        if (element.IsEmpty()) {
            return false;
        }
        try {
            const int c = VarCompare(element, comparand);
            switch (op) {
            case Eq:
                return c == 0;
            case Ne:
                return c != 0;
            case Lt:
                return c < 0;
            case Le:
                return c <= 0;
            case Gt:
                return c > 0;
            default:
                return c >= 0;
            }
        } catch (...) {
            return false;
        }
    }
};

void FnSumIf(const Args& a, Variant& result) {
    const Variant& range = a[0];
    if (!range.IsArray()) {
        Fail();
    }
    const TCriterion criterion(a[1]);
    const Variant& sumRange = a.size() > 2 ? a[2] : range;
    Variant sum(0);
    for (int i = 1; i <= range.ArrayHigh(); ++i) {
        const Variant& s = sumRange.ArrayItem(i);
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

// ---------------------------------------------------------------------------
// Counting and statistics

void FnAverage(const Args& a, Variant& result) {
    Variant sum;
    int count = 0;
    auto add = [&](const Variant& v) {
        sum = count == 0 ? v : VarAdd(sum, v);
        ++count;
    };
    if (!WalkStatistics(a, result, [&](const Variant& v, bool direct) {
            add(direct ? Variant(ReadReal(v)) : v);
        })) {
        return;
    }
    if (count == 0) {
        result = ErrorDiv0;
        return;
    }
    result = Real(sum.AsDouble() / count);
}

// COUNT and COUNTA: the elements of ranges that inRange takes and the
// arguments given directly, other than empty ones, that direct takes. Errors
// are counted or passed over like any other value.
template <class InRange, class Direct>
void CountArguments(const Args& a, Variant& result, InRange inRange, Direct direct) {
    int count = 0;
    WalkArguments(
        a,
        [&](const Variant& e) {
            count += inRange(e) ? 1 : 0;
            return true;
        },
        [&](const Variant& arg) {
            count += !arg.IsEmpty() && direct(arg) ? 1 : 0;
            return true;
        });
    result = Variant(count);
}

void FnCount(const Args& a, Variant& result) {
    CountArguments(a, result, IsOther, [](const Variant& arg) {
        Variant out;
        return TryChangeVarType(out, arg, varDouble) || TryChangeVarType(out, arg, varDate);
    });
}

void FnCountA(const Args& a, Variant& result) {
    CountArguments(
        a, result, [](const Variant& e) { return !e.IsEmpty(); },
        [](const Variant&) { return true; });
}

void FnCountBlank(const Args& a, Variant& result) {
    if (!a[0].IsArray()) {
        Fail();
    }
    int count = 0;
    for (int i = 1; i <= a[0].ArrayHigh(); ++i) {
        const Variant& e = a[0].ArrayItem(i);
        count += e.IsEmpty() || (e.IsText() && e.TextValue().IsEmpty()) ? 1 : 0;
    }
    result = Variant(count);
}

void FnCountIf(const Args& a, Variant& result) {
    if (a[0].IsEmpty()) {
        result = Variant(0);
        return;
    }
    if (!a[0].IsArray()) {
        Fail();
    }
    const TCriterion criterion(a[1]);
    int count = 0;
    for (int i = 1; i <= a[0].ArrayHigh(); ++i) {
        count += criterion.Matches(a[0].ArrayItem(i)) ? 1 : 0;
    }
    result = Variant(count);
}

void Extreme(const Args& a, Variant& result, bool max) {
    Variant best;
    bool any = false;
    auto consider = [&](const Variant& v) {
        if (!any) {
            best = v;
            any = true;
            return;
        }
        const int c = VarCompare(v, best);
        if (max ? c > 0 : c < 0) {
            best = v;
        }
    };
    if (!WalkStatistics(a, result, [&](const Variant& v, bool) { consider(v); })) {
        return;
    }
    result = any ? best : Variant(0);
}

void FnMax(const Args& a, Variant& result) {
    Extreme(a, result, true);
}

void FnMin(const Args& a, Variant& result) {
    Extreme(a, result, false);
}

void FnMedian(const Args& a, Variant& result) {
    std::vector<double> v;
    if (!CollectReals(a, result, v)) {
        return;
    }
    if (v.empty()) {
        result = ErrorNum;
        return;
    }
    SortDoubles(v.data(), 0, static_cast<int>(v.size()) - 1);
    const std::size_t n = v.size();
    result = Real(n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

void Order(const Args& a, Variant& result, bool large) {
    if (!a[0].IsArray()) {
        Fail();
    }
    std::vector<double> v;
    for (int i = 1; i <= a[0].ArrayHigh(); ++i) {
        Variant d;
        if (TryChangeVarType(d, a[0].ArrayItem(i), varDouble)) {
            v.push_back(d.AsDouble());
        }
    }
    const int k = ReadInt(UnwrapArgument(a[1]));
    const int n = static_cast<int>(v.size());
    if (v.empty() || k < 1 || k > n) {
        result = ErrorNum;
        return;
    }
    SortDoubles(v.data(), 0, n - 1);
    result = Real(large ? v[static_cast<std::size_t>(n - k)] : v[static_cast<std::size_t>(k - 1)]);
}

void FnLarge(const Args& a, Variant& result) {
    Order(a, result, true);
}

void FnSmall(const Args& a, Variant& result) {
    Order(a, result, false);
}

// Variance; sample when the count less one divides.
void Variance(const Args& a, Variant& result, bool sample, bool root) {
    std::vector<double> v;
    if (!CollectReals(a, result, v)) {
        return;
    }
    const double n = static_cast<double>(v.size());
    if (v.size() < (sample ? 2u : 1u)) {
        result = ErrorDiv0;
        return;
    }
    double s1 = 0;
    double s2 = 0;
    for (const double x : v) {
        s1 += x;
        s2 += x * x;
    }
    double var = (s2 - s1 * s1 / n) / (sample ? n - 1 : n);
    if (var < 0) {
        // Rounding of nearly equal values must not make a negative variance.
        var = 0;
    }
    result = Real(root ? std::sqrt(var) : var);
}

void FnVar(const Args& a, Variant& result) {
    Variance(a, result, true, false);
}
void FnVarP(const Args& a, Variant& result) {
    Variance(a, result, false, false);
}
void FnStdev(const Args& a, Variant& result) {
    Variance(a, result, true, true);
}
void FnStdevP(const Args& a, Variant& result) {
    Variance(a, result, false, true);
}

// The used pairs of two ranges; false with the result set.
bool Pairs(const Args& a, Variant& result, std::vector<double>& xs, std::vector<double>& ys) {
    if (!a[0].IsArray() || !a[1].IsArray()) {
        Fail();
    }
    if (a[0].ArrayHigh() != a[1].ArrayHigh()) {
        result = ErrorNA;
        return false;
    }
    for (int i = 1; i <= a[0].ArrayHigh(); ++i) {
        const Variant& x = a[0].ArrayItem(i);
        const Variant& y = a[1].ArrayItem(i);
        if (x.IsError()) {
            result = x;
            return false;
        }
        if (y.IsError()) {
            result = y;
            return false;
        }
        if (!IsOther(x) || !IsOther(y)) {
            continue;
        }
        xs.push_back(x.AsDouble());
        ys.push_back(y.AsDouble());
    }
    if (xs.empty()) {
        result = ErrorDiv0;
        return false;
    }
    return true;
}

// What the two-range functions read of their used pairs (a from the first
// range, b from the second): n, the sums, the means, and the sums of
// products of deviations from the means.
struct TPairMoments {
    double n = 0;
    double sumA = 0;
    double sumB = 0;
    double sumAB = 0;
    double sumBB = 0;
    double meanA = 0;
    double meanB = 0;
    double devAB = 0;
    double devAA = 0;
    double devBB = 0;
};

// The moments of the used pairs of two ranges, the means taken in a first
// pass and the deviations summed in a second; false with the result set
// when the pairs are refused.
bool PairMoments(const Args& a, Variant& result, TPairMoments& m) {
    std::vector<double> xa;
    std::vector<double> xb;
    if (!Pairs(a, result, xa, xb)) {
        return false;
    }
    m.n = static_cast<double>(xa.size());
    for (std::size_t i = 0; i < xa.size(); ++i) {
        m.sumA += xa[i];
        m.sumB += xb[i];
        m.sumAB += xb[i] * xa[i];
        m.sumBB += xb[i] * xb[i];
    }
    m.meanA = m.sumA / m.n;
    m.meanB = m.sumB / m.n;
    for (std::size_t i = 0; i < xa.size(); ++i) {
        const double da = xa[i] - m.meanA;
        const double db = xb[i] - m.meanB;
        m.devAB += da * db;
        m.devAA += da * da;
        m.devBB += db * db;
    }
    return true;
}

void FnCovar(const Args& a, Variant& result) {
    TPairMoments m;
    if (PairMoments(a, result, m)) {
        result = Real(m.devAB / m.n);
    }
}

void FnCorrel(const Args& a, Variant& result) {
    TPairMoments m;
    if (!PairMoments(a, result, m)) {
        return;
    }
    if (m.devAA == 0 || m.devBB == 0) {
        result = ErrorDiv0;
        return;
    }
    result = Real((m.devAB / m.n) / std::sqrt((m.devAA / m.n) * (m.devBB / m.n)));
}

// The slope of the first range (y) over the second (x).
double Slope(const TPairMoments& m) {
    const double d = m.n * m.sumBB - m.sumB * m.sumB;
    if (d == 0) {
        throw EZeroDivide("Division by zero");
    }
    return Finite((m.n * m.sumAB - m.sumB * m.sumA) / d);
}

void FnSlope(const Args& a, Variant& result) {
    TPairMoments m;
    if (PairMoments(a, result, m)) {
        result = Real(Slope(m));
    }
}

void FnIntercept(const Args& a, Variant& result) {
    TPairMoments m;
    if (PairMoments(a, result, m)) {
        result = Real(m.sumA / m.n - Slope(m) * m.sumB / m.n);
    }
}

// ---------------------------------------------------------------------------
// Logical functions

void FnTrue(const Args&, Variant& result) {
    result = Variant(true);
}

void FnFalse(const Args&, Variant& result) {
    result = Variant(false);
}

void FnNot(const Args& a, Variant& result) {
    UNWRAP_ARG(a[0], x);
    result = Variant(!ReadBool(x));
}

void FnIf(const Args& a, Variant& result) {
    const Variant c = UnwrapArgument(a[0]);
    const Variant yes = UnwrapArgument(a[1]);
    Variant no(false);
    if (a.size() > 2) {
        no = UnwrapArgument(a[2]);
        if (no.IsEmpty()) {
            no = Variant(0);
        }
    }
    if (c.IsError()) {
        result = c;
        return;
    }
    result = ReadBool(c) ? yes : no;
}

void Logical(const Args& a, Variant& result, bool isAnd) {
    result = isAnd ? ErrorValue : Variant(false);
    bool any = false;
    bool acc = isAnd;
    // Returns false when the walk stops.
    auto visit = [&](const Variant& v, bool element) {
        if (v.IsEmpty() || (element && v.IsText())) {
            return true;
        }
        if (v.IsError()) {
            result = v;
            return false;
        }
        const bool b = ReadBool(v);
        any = true;
        if (isAnd) {
            acc = b;
            result = Variant(b);
            return b;
        }
        acc = acc || b;
        result = Variant(acc);
        return true;
    };
    if (!WalkArguments(
            a, [&](const Variant& e) { return visit(e, true); },
            [&](const Variant& arg) { return visit(arg, false); })) {
        return;
    }
    if (!any && !isAnd) {
        result = Variant(false);
    }
}

void FnAnd(const Args& a, Variant& result) {
    Logical(a, result, true);
}

void FnOr(const Args& a, Variant& result) {
    Logical(a, result, false);
}

// ---------------------------------------------------------------------------
// Date and time

double RoundedToMs(double v) {
    return std::nearbyint(v * 86400000.0) / 86400000.0;
}

void Decode(double v, int& y, int& m, int& d) {
    DecodeDate(RoundedToMs(v), y, m, d);
}

int64_t TimeOfDayMs(double v) {
    return static_cast<int64_t>(std::fmod(std::nearbyint(Finite(std::fabs(v) * 86400000.0)), 86400000.0));
}

void FnDate(const Args& a, Variant& result) {
    double parts[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        UNWRAP_ARG(a[static_cast<std::size_t>(i)], v);
        Variant asInt;
        if (!v.IsEmpty() && !TryChangeVarType(asInt, v, varInteger)) {
            result = ErrorValue;
            return;
        }
        parts[i] = v.IsEmpty() ? 0 : ReadReal(v);
    }
    double y = parts[0];
    double m = parts[1];
    const double d = parts[2];
    if (y < 0 || y >= 10000 || d <= 0 || m <= 0) {
        result = ErrorNum;
        return;
    }
    y = std::trunc(y);
    if (y < 1900) {
        y += 1900;
    }
    m = std::trunc(m);
    const double day = std::trunc(d);
    y += std::floor((m - 1) / 12);
    m = std::fmod(m - 1, 12) + 1;
    if (y > 9999) {
        Fail();
    }
    const double serial = EncodeDate(static_cast<int>(y), static_cast<int>(m), 1) + day - 1;
    if (serial >= EncodeDate(9999, 12, 31) + 1) {
        Fail();
    }
    result = Variant::FromDate(serial);
}

void FnDateDif(const Args& a, Variant& result) {
    const Variant start = UnwrapArgument(a[0]);
    const Variant end = UnwrapArgument(a[1]);
    if (VarCompare(start, end) > 0) {
        result = ErrorNum;
        return;
    }
    const WideString unit = UpperCaseWide(DefaultText(UnwrapArgument(a[2])));
    const double s = ReadReal(start);
    const double e = ReadReal(end);
    int sy = 0;
    int sm = 0;
    int sd = 0;
    int ey = 0;
    int em = 0;
    int ed = 0;
    DecodeDate(s, sy, sm, sd);
    DecodeDate(e, ey, em, ed);
    const std::u16string u = unit.u16();
    if (u == u"Y") {
        result = Variant(ey - sy - ((em < sm || (em == sm && ed < sd)) ? 1 : 0));
    } else if (u == u"M") {
        result = Variant((ey - sy) * 12 + em - sm - (ed < sd ? 1 : 0));
    } else if (u == u"D") {
        result = Real(std::trunc(e - s));
    } else if (u == u"MD") {
        result = Variant(ed - sd);
    } else if (u == u"YM") {
        result = Variant(em - sm);
    } else if (u == u"YD") {
        // A 29 February the end year lacks counts as the 28th.
        const int day = std::min(sd, DaysInMonth(ey, sm));
        result = Real(std::trunc(e - EncodeDate(ey, sm, day)));
    } else {
        result = Variant();
    }
}

void FnDateValue(const Args& a, Variant& result) {
    UNWRAP_ARG(a[0], x);
    if (!x.IsText()) {
        result = ErrorValue;
        return;
    }
    result = Real(std::trunc(ReadReal(x)));
}

void FnTimeValue(const Args& a, Variant& result) {
    UNWRAP_ARG(a[0], x);
    if (!x.IsText()) {
        result = ErrorValue;
        return;
    }
    const double v = ReadReal(x);
    result = Real(v - std::trunc(v));
}

template <int Part> void DatePart(const Args& a, Variant& result) {
    const Variant x = UnwrapArgument(a[0]);
    int y = 0;
    int m = 0;
    int d = 0;
    Decode(ReadReal(x), y, m, d);
    result = Variant(Part == 0 ? y : (Part == 1 ? m : d));
}

template <int Part> void TimePart(const Args& a, Variant& result) {
    const Variant x = UnwrapArgument(a[0]);
    const int64_t ms = TimeOfDayMs(ReadReal(x));
    const int64_t value = Part == 0 ? ms / 3600000 : (Part == 1 ? ms / 60000 % 60 : ms / 1000 % 60);
    result = Variant(static_cast<int>(value));
}

double MoveMonths(double start, int months, bool endOfMonth) {
    int y = 0;
    int m = 0;
    int d = 0;
    DecodeDate(start, y, m, d);
    const int64_t index = static_cast<int64_t>(y) * 12 + (m - 1) + months;
    const int64_t ny = index >= 0 ? index / 12 : -((-index + 11) / 12);
    const int nm = static_cast<int>(index - ny * 12) + 1;
    if (ny < 1 || ny > 9999) {
        Fail();
    }
    const int last = DaysInMonth(static_cast<int>(ny), nm);
    const double date = EncodeDate(static_cast<int>(ny), nm, endOfMonth ? last : std::min(d, last));
    if (endOfMonth) {
        return date;
    }
    const double time = std::fabs(start - std::trunc(start));
    return date + time;
}

void FnEDate(const Args& a, Variant& result) {
    const double start = ReadReal(UnwrapArgument(a[0]));
    const int months = ReadInt(UnwrapArgument(a[1]));
    result = Variant::FromDate(MoveMonths(start, months, false));
}

void FnEOMonth(const Args& a, Variant& result) {
    const double start = ReadReal(UnwrapArgument(a[0]));
    const int months = ReadInt(UnwrapArgument(a[1]));
    result = Variant::FromDate(MoveMonths(start, months, true));
}

// Both read the layer's clock service.
void FnNow(const Args&, Variant& result) {
    result = Variant::FromDate(Now());
}

void FnToday(const Args&, Variant& result) {
    result = Variant::FromDate(Date());
}

void FnTime(const Args& a, Variant& result) {
    const int s = ReadInt(UnwrapArgument(a[2]));
    const int m = ReadInt(UnwrapArgument(a[1]));
    const int h = ReadInt(UnwrapArgument(a[0]));
    if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59) {
        Fail();
    }
    result = Variant::FromDate((h * 3600.0 + m * 60.0 + s) / 86400.0);
}

void FnWeekday(const Args& a, Variant& result) {
    const double date = ReadReal(UnwrapArgument(a[0]));
    const int type = a.size() > 1 ? ReadInt(UnwrapArgument(a[1])) : 1;
    const int dow = DayOfWeek(date); // 1 Sunday .. 7 Saturday
    switch (type) {
    case 1:
        result = Variant(dow);
        break;
    case 2:
        result = Variant(dow == 1 ? 7 : dow - 1);
        break;
    case 3:
        result = Variant(dow == 1 ? 6 : dow - 2);
        break;
    default:
        result = Variant();
        break;
    }
}

// ---------------------------------------------------------------------------
// Text

WideString TextOf(const Variant& v) {
    return v.TextValue();
}

void FnChar(const Args& a, Variant& result) {
    NUMBER_ARG(a[0], x);
    const double v = x.AsDouble();
    if (v < 1 || v > 255) {
        result = ErrorValue;
        return;
    }
    result = Variant(AnsiString(static_cast<char>(static_cast<int>(std::trunc(v)))));
}

void FnClean(const Args& a, Variant& result) {
    TEXT_ARG(a[0], t);
    std::u16string out;
    const WideString text = TextOf(t);
    for (const char16_t c : text.view()) {
        if (c >= 32 || c == 10 || c == 13) {
            out += c;
        }
    }
    result = Variant(WideString(out));
}

void FnCode(const Args& a, Variant& result) {
    TEXT_ARG(a[0], t);
    const WideString s = TextOf(t);
    result = s.IsEmpty() ? ErrorValue : Variant(static_cast<int>(s[1]));
}

void FnConcatenate(const Args& a, Variant& result) {
    WideString out;
    for (const Variant& arg : a) {
        TEXT_ARG(arg, t);
        out += TextOf(t);
    }
    result = Variant(out);
}

double RoundForText(double x, const Variant& digits) {
    return RoundDigits(x, -DigitCount(digits));
}

void FnDollar(const Args& a, Variant& result) {
    NUMBER_ARG(a[0], x);
    Variant n(2);
    if (a.size() > 1) {
        NUMBER_ARG(a[1], given);
        n = given;
    }
    const double decimals = std::trunc(n.AsDouble());
    std::string f = "$#,##0";
    if (decimals > 0) {
        f.push_back('.');
        f.append(static_cast<std::size_t>(std::min(decimals, 60.0)), '0');
    }
    std::string format = f;
    format.append(";(");
    format.append(f);
    format.push_back(')');
    result = Variant(FormatFloat(format, Finite(RoundForText(x.AsDouble(), n))));
}

void FnYen(const Args& a, Variant& result) {
    NUMBER_ARG(a[0], x);
    Variant n(0);
    if (a.size() > 1) {
        NUMBER_ARG(a[1], given);
        n = given;
    }
    const double decimals = std::trunc(n.AsDouble());
    std::string f = "#,##0";
    if (decimals > 0) {
        f.push_back('.');
        f.append(static_cast<std::size_t>(std::min(decimals, 60.0)), '0');
    }
    result = Variant(AnsiString("\xA5") + FormatFloat(f, Finite(RoundForText(x.AsDouble(), n))));
}

void FnFixed(const Args& a, Variant& result) {
    NUMBER_ARG(a[0], x);
    Variant n(2);
    if (a.size() > 1) {
        NUMBER_ARG(a[1], given);
        n = given;
    }
    bool plain = false;
    if (a.size() > 2) {
        BOOL_ARG(a[2], p);
        plain = p.BoolValue();
    }
    const int64_t digits = std::max<int64_t>(DigitCount(n), 0);
    const double v = Finite(RoundForText(x.AsDouble(), n));
    result = Variant(FloatToStrF(v, plain ? ffFixed : ffNumber, 15, static_cast<int>(std::min<int64_t>(digits, 18))));
}

void FnExact(const Args& a, Variant& result) {
    TEXT_ARG(a[0], x);
    TEXT_ARG(a[1], y);
    // Texts compare by their UTF-16 code units.
    result = Variant(TextOf(x) == TextOf(y));
}

void FnFind(const Args& a, Variant& result) {
    const WideString find = DefaultText(UnwrapArgument(a[0]));
    const WideString within = DefaultText(UnwrapArgument(a[1]));
    int start = 1;
    if (a.size() > 2) {
        const Variant s = UnwrapArgument(a[2]);
        start = s.IsEmpty() ? 0 : ReadInt(s);
    }
    if (start < 1 || start > within.Length() || find.IsEmpty()) {
        result = ErrorValue;
        return;
    }
    const std::size_t at = within.view().find(find.view(), static_cast<std::size_t>(start - 1));
    result = at == std::u16string_view::npos ? ErrorValue : Variant(static_cast<int>(at) + 1);
}

void LeftRight(const Args& a, Variant& result, bool left) {
    TEXT_ARG(a[0], t);
    double n = 1;
    if (a.size() > 1) {
        NUMBER_ARG(a[1], given);
        n = given.AsDouble();
    }
    if (n < 0) {
        result = ErrorValue;
        return;
    }
    const std::u16string s = TextOf(t).u16();
    const std::size_t count = static_cast<std::size_t>(std::min(std::trunc(n), static_cast<double>(s.size())));
    result = Variant(WideString(left ? s.substr(0, count) : s.substr(s.size() - count)));
}

void FnLeft(const Args& a, Variant& result) {
    LeftRight(a, result, true);
}

void FnRight(const Args& a, Variant& result) {
    LeftRight(a, result, false);
}

void FnLen(const Args& a, Variant& result) {
    TEXT_ARG(a[0], t);
    result = Variant(TextOf(t).Length());
}

void FnLower(const Args& a, Variant& result) {
    TEXT_ARG(a[0], t);
    result = Variant(LowerCaseWide(TextOf(t)));
}

void FnUpper(const Args& a, Variant& result) {
    TEXT_ARG(a[0], t);
    result = Variant(UpperCaseWide(TextOf(t)));
}

void FnMid(const Args& a, Variant& result) {
    UNWRAP_ARG(a[0], t);
    UNWRAP_ARG(a[1], startValue);
    Variant start;
    if (!TryChangeVarType(start, startValue, varDouble)) {
        result = ErrorValue;
        return;
    }
    if (start.AsDouble() <= 0) {
        result = ErrorValue;
        return;
    }
    UNWRAP_ARG(a[2], countValue);
    Variant count;
    if (!TryChangeVarType(count, countValue, varDouble)) {
        result = ErrorValue;
        return;
    }
    if (count.AsDouble() < 0) {
        result = ErrorValue;
        return;
    }
    const std::u16string s = DefaultText(t).u16();
    const double from = std::trunc(start.AsDouble());
    if (from > static_cast<double>(s.size())) {
        result = Variant(WideString());
        return;
    }
    const std::size_t n = static_cast<std::size_t>(std::min(std::trunc(count.AsDouble()), static_cast<double>(s.size())));
    result = Variant(WideString(s.substr(static_cast<std::size_t>(from) - 1, n)));
}

void FnProper(const Args& a, Variant& result) {
    const WideString t = DefaultText(UnwrapArgument(a[0]));
    const std::u16string upper = UpperCaseWide(t).u16();
    const std::u16string lower = LowerCaseWide(t).u16();
    std::u16string out;
    bool start = true;
    for (std::size_t i = 0; i < upper.size(); ++i) {
        if (upper[i] == lower[i]) {
            out += t.view()[i];
            start = true;
        } else {
            out += start ? upper[i] : lower[i];
            start = false;
        }
    }
    result = Variant(WideString(out));
}

void FnReplace(const Args& a, Variant& result) {
    TEXT_ARG(a[0], old);
    NUMBER_ARG(a[1], start);
    if (start.AsDouble() <= 0) {
        result = ErrorValue;
        return;
    }
    NUMBER_ARG(a[2], count);
    if (count.AsDouble() < 0) {
        result = ErrorValue;
        return;
    }
    TEXT_ARG(a[3], replacement);
    const std::u16string s = TextOf(old).u16();
    const double from = std::min(std::trunc(start.AsDouble()), static_cast<double>(s.size()) + 1);
    const std::size_t head = static_cast<std::size_t>(from) - 1;
    const double tailStart = std::min(from + std::trunc(count.AsDouble()), static_cast<double>(s.size()) + 1);
    const std::size_t tail = static_cast<std::size_t>(tailStart) - 1;
    result = Variant(WideString(s.substr(0, head) + TextOf(replacement).u16() + s.substr(tail)));
}

void FnRept(const Args& a, Variant& result) {
    TEXT_ARG(a[0], t);
    NUMBER_ARG(a[1], n);
    const double times = std::trunc(n.AsDouble());
    const std::u16string s = TextOf(t).u16();
    if (times <= 0 || s.empty()) {
        result = Variant(WideString());
        return;
    }
    // Checked before anything is allocated.
    if (times * static_cast<double>(s.size()) > kMaxRept) {
        result = ErrorValue;
        return;
    }
    std::u16string out;
    for (int i = 0; i < static_cast<int>(times); ++i) {
        out += s;
    }
    result = Variant(WideString(out));
}

void FnSubstitute(const Args& a, Variant& result) {
    const WideString t = DefaultText(UnwrapArgument(a[0]));
    const WideString old = DefaultText(UnwrapArgument(a[1]));
    const WideString replacement = DefaultText(UnwrapArgument(a[2]));
    if (old.IsEmpty()) {
        result = Variant(t);
        return;
    }
    if (a.size() < 4) {
        result = Variant(ReplaceWide(t, old, replacement, rfReplaceAll));
        return;
    }
    const double j = std::trunc(ReadReal(UnwrapArgument(a[3])));
    if (j < 1) {
        result = Variant(t);
        return;
    }
    const std::u16string s = t.u16();
    std::size_t pos = 0;
    for (double k = 1;; ++k) {
        const std::size_t at = s.find(old.view(), pos);
        if (at == std::u16string::npos) {
            result = Variant(t);
            return;
        }
        if (k == j) {
            result = Variant(WideString(s.substr(0, at)) +
                             ReplaceWide(WideString(s.substr(at)), old, replacement, 0));
            return;
        }
        pos = at + old.Length();
    }
}

void FnT(const Args& a, Variant& result) {
    const Variant x = UnwrapArgument(a[0]);
    result = x.IsText() || x.IsError() ? x : Variant(WideString());
}

void FnText(const Args& a, Variant& result) {
    UNWRAP_ARG(a[0], x);
    UNWRAP_ARG(a[1], f);
    WideString format = DefaultText(f);
    NormalizeFormatSeparators(format);
    switch (x.VType()) {
    case varEmpty:
        result = Variant(FormatFloatValue(format, 0));
        break;
    case varCurrency:
        result = Variant(FormatCurrencyValue(format, x.CurrencyScaled()));
        break;
    case varDate:
        result = Variant(FormatDateTimeValue(format, x.AsDouble()));
        break;
    case varOleStr:
    case varString:
        result = x;
        break;
    case varBoolean:
        result = Variant(WideString(x.BoolValue() ? u"TRUE" : u"FALSE"));
        break;
    default:
        result = Variant(FormatFloatValue(format, ReadReal(x)));
        break;
    }
}

void FnTrim(const Args& a, Variant& result) {
    TEXT_ARG(a[0], t);
    std::u16string out;
    const WideString text = TextOf(t);
    for (const char16_t c : text.view()) {
        if (c == u' ' && (out.empty() || out.back() == u' ')) {
            continue;
        }
        out += c;
    }
    if (!out.empty() && out.back() == u' ') {
        out.pop_back();
    }
    result = Variant(WideString(out));
}

void FnValue(const Args& a, Variant& result) {
    UNWRAP_ARG(a[0], x);
    if (x.VType() == varBoolean) {
        result = ErrorValue;
        return;
    }
    if (x.IsText()) {
        Variant v;
        StrToCellValue(v, x.TextValue(), -1, false);
        if (v.IsText() || v.VType() == varBoolean) {
            result = ErrorValue;
            return;
        }
        result = Variant(v.IsEmpty() ? 0.0 : ReadReal(v));
        return;
    }
    result = Variant(ReadReal(x));
}

// ---------------------------------------------------------------------------
// Lookup

void FnChoose(const Args& a, Variant& result) {
    UNWRAP_ARG(a[0], i);
    const double k = std::trunc(ReadReal(i));
    if (k < 1 || k > static_cast<double>(a.size()) - 1) {
        result = ErrorValue;
        return;
    }
    result = UnwrapArgument(a[static_cast<std::size_t>(k)]);
}

void FnLookup(const Args& a, Variant& result) {
    Variant x = UnwrapArgument(a[0]);
    if (x.IsText()) {
        x = Variant(UpperCaseWide(x.TextValue()));
    }
    const Variant& keys = a[1];
    const Variant& results = a[2];
    if (!keys.IsArray()) {
        Fail();
    }
    Variant best;
    int bestIndex = 0;
    for (int i = 1; i <= keys.ArrayHigh(); ++i) {
        Variant key = keys.ArrayItem(i);
        if (key.IsEmpty()) {
            continue;
        }
        if (key.IsText()) {
            key = Variant(UpperCaseWide(key.TextValue()));
        }
        try {
            const int c = VarCompare(key, x);
            if (c == 0) {
                const Variant& r = results.ArrayItem(i);
                result = r.IsEmpty() ? Variant(0) : r;
                return;
            }
            if (c < 0 && (best.IsEmpty() || VarCompare(best, key) < 0)) {
                best = key;
                bestIndex = i;
            }
        } catch (const Exception&) {
            // A key that cannot be compared is passed over.
        }
    }
    if (bestIndex == 0) {
        result = ErrorNA;
        return;
    }
    result = results.ArrayItem(bestIndex);
}

// ---------------------------------------------------------------------------
// Information

template <bool (*Test)(const Variant&)> void Is(const Args& a, Variant& result) {
    result = Variant(Test(UnwrapArgument(a[0])));
}

bool IsBlankValue(const Variant& v) {
    return v.IsEmpty();
}
bool IsErrValue(const Variant& v) {
    return v.IsError() && v.ErrorCode() != kErrorNACode;
}
bool IsErrorValue(const Variant& v) {
    return v.IsError();
}
bool IsLogicalValue(const Variant& v) {
    return v.VType() == varBoolean;
}
bool IsNAValue(const Variant& v) {
    return v.IsError() && v.ErrorCode() == kErrorNACode;
}
bool IsNonTextValue(const Variant& v) {
    return !v.IsText();
}
bool IsNumberValue(const Variant& v) {
    const TVarType t = v.VType();
    return t == varSmallint || t == varInteger || t == varSingle || t == varDouble || t == varCurrency ||
           t == varByte;
}
bool IsTextValue(const Variant& v) {
    return v.IsText();
}

void FnN(const Args& a, Variant& result) {
    Variant x = a[0];
    if (x.IsArray()) {
        x = x.ArrayHigh() >= 1 ? x.ArrayItem(1) : Variant();
    }
    switch (x.VType()) {
    case varCurrency:
    case varDate:
        result = Variant(x.AsDouble());
        break;
    case varOleStr:
    case varString:
        result = Variant(0);
        break;
    case varBoolean:
        result = Variant(x.BoolValue() ? 1 : 0);
        break;
    default:
        result = x;
        break;
    }
}

void FnNA(const Args&, Variant& result) {
    result = ErrorNA;
}

std::vector<TZuroRovaFunction> BuildTable() {
    // Registered in ascending order of their names (digits before letters).
    return {
        {"ABS", 1, FnAbs},
        {"ACOS", 1, FnAcos},
        {"ACOSH", 1, FnAcosh},
        {"AND", -1, FnAnd},
        {"ASIN", 1, FnAsin},
        {"ASINH", 1, Elementary<std::asinh>},
        {"ATAN", 1, Elementary<std::atan>},
        {"ATAN2", 2, FnAtan2},
        {"ATANH", 1, FnAtanh},
        {"AVERAGE", -1, FnAverage},
        {"CEILING", 2, FnCeiling},
        {"CHAR", 1, FnChar},
        {"CHOOSE", -1, FnChoose},
        {"CLEAN", 1, FnClean},
        {"CODE", 1, FnCode},
        {"COMBIN", 2, FnCombin},
        {"CONCATENATE", -1, FnConcatenate},
        {"CORREL", 2, FnCorrel},
        {"COS", 1, Elementary<std::cos>},
        {"COSH", 1, Elementary<std::cosh>},
        {"COUNT", -1, FnCount},
        {"COUNTA", -1, FnCountA},
        {"COUNTBLANK", 1, FnCountBlank},
        {"COUNTIF", 2, FnCountIf},
        {"COVAR", 2, FnCovar},
        {"DATE", 3, FnDate},
        {"DATEDIF", 3, FnDateDif},
        {"DATEVALUE", 1, FnDateValue},
        {"DAY", 1, DatePart<2>},
        {"DEGREES", 1, FnDegrees},
        {"DOLLAR", -2, FnDollar},
        {"EDATE", 2, FnEDate},
        {"EOMONTH", 2, FnEOMonth},
        {"EVEN", 1, FnEven},
        {"EXACT", 2, FnExact},
        {"EXP", 1, FnExp},
        {"FACT", 1, FnFact},
        {"FACTDOUBLE", 1, FnFactDouble},
        {"FALSE", 0, FnFalse},
        {"FIND", -3, FnFind},
        {"FIXED", -4, FnFixed},
        {"FLOOR", 2, FnFloor},
        {"GCD", -1, FnGcd},
        {"HOUR", 1, TimePart<0>},
        {"IF", -3, FnIf},
        {"INT", 1, FnInt},
        {"INTERCEPT", 2, FnIntercept},
        {"ISBLANK", 1, Is<IsBlankValue>},
        {"ISERR", 1, Is<IsErrValue>},
        {"ISERROR", 1, Is<IsErrorValue>},
        {"ISLOGICAL", 1, Is<IsLogicalValue>},
        {"ISNA", 1, Is<IsNAValue>},
        {"ISNONTEXT", 1, Is<IsNonTextValue>},
        {"ISNUMBER", 1, Is<IsNumberValue>},
        {"ISTEXT", 1, Is<IsTextValue>},
        {"LARGE", 2, FnLarge},
        {"LCM", -1, FnLcm},
        {"LEFT", -2, FnLeft},
        {"LEN", 1, FnLen},
        {"LN", 1, FnLn},
        {"LOG", -2, FnLog},
        {"LOG10", 1, FnLog10},
        {"LOOKUP", 3, FnLookup},
        {"LOWER", 1, FnLower},
        {"MAX", -1, FnMax},
        {"MEDIAN", -1, FnMedian},
        {"MID", 3, FnMid},
        {"MIN", -1, FnMin},
        {"MINUTE", 1, TimePart<1>},
        {"MOD", 2, FnMod},
        {"MONTH", 1, DatePart<1>},
        {"MROUND", 2, FnMround},
        {"MULTINOMIAL", -1, FnMultinomial},
        {"N", 1, FnN},
        {"NA", 0, FnNA},
        {"NOT", 1, FnNot},
        {"NOW", 0, FnNow},
        {"ODD", 1, FnOdd},
        {"OR", -1, FnOr},
        {"PI", 0, FnPi},
        {"POWER", 2, FnPower},
        {"PRODUCT", -1, FnProduct},
        {"PROPER", 1, FnProper},
        {"QUOTIENT", 2, FnQuotient},
        {"RADIANS", 1, FnRadians},
        {"RAND", 0, FnRand},
        {"RANDBETWEEN", 2, FnRandBetween},
        {"REPLACE", 4, FnReplace},
        {"REPT", 2, FnRept},
        {"RIGHT", -2, FnRight},
        {"ROUND", 2, FnRound},
        {"ROUNDDOWN", 2, FnRoundDown},
        {"ROUNDUP", 2, FnRoundUp},
        {"SECOND", 1, TimePart<2>},
        {"SIGN", 1, FnSign},
        {"SIN", 1, Elementary<std::sin>},
        {"SINH", 1, Elementary<std::sinh>},
        {"SLOPE", 2, FnSlope},
        {"SMALL", 2, FnSmall},
        {"SQRT", 1, FnSqrt},
        {"SQRTPI", 1, FnSqrtPi},
        {"STDEV", -1, FnStdev},
        {"STDEVP", -1, FnStdevP},
        {"SUBSTITUTE", -5, FnSubstitute},
        {"SUM", -1, FnSum},
        {"SUMIF", -3, FnSumIf},
        {"SUMSQ", -1, FnSumSq},
        {"T", 1, FnT},
        {"TAN", 1, Elementary<std::tan>},
        {"TANH", 1, Elementary<std::tanh>},
        {"TEXT", 2, FnText},
        {"TIME", 3, FnTime},
        {"TIMEVALUE", 1, FnTimeValue},
        {"TODAY", 0, FnToday},
        {"TRIM", 1, FnTrim},
        {"TRUE", 0, FnTrue},
        {"TRUNC", -2, FnTrunc},
        {"UPPER", 1, FnUpper},
        {"VALUE", 1, FnValue},
        {"VAR", -1, FnVar},
        {"VARP", -1, FnVarP},
        {"WEEKDAY", -2, FnWeekday},
        {"YEAR", 1, DatePart<0>},
        {"YEN", -2, FnYen},
    };
}

int CompareIC(const AnsiString& a, const AnsiString& b) {
    const int n = std::min(a.Length(), b.Length());
    for (int i = 1; i <= n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') {
            x = static_cast<unsigned char>(x - 32);
        }
        if (y >= 'a' && y <= 'z') {
            y = static_cast<unsigned char>(y - 32);
        }
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    return a.Length() == b.Length() ? 0 : (a.Length() < b.Length() ? -1 : 1);
}

} // namespace

const std::vector<TZuroRovaFunction>& GridFunctions() {
    static const std::vector<TZuroRovaFunction> table = BuildTable();
    return table;
}

int FindGridFunction(const AnsiString& name) {
    const auto& table = GridFunctions();
    int lo = 0;
    int hi = static_cast<int>(table.size()) - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int c = CompareIC(table[static_cast<std::size_t>(mid)].Name, name);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                return mid;
            }
        }
    }
    return -1;
}

int FindGridFunction(std::u16string_view name) {
    // Names are ASCII; anything else is no function.
    char buf[16];
    if (name.empty() || name.size() > sizeof buf) {
        return -1;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] > 0x7F) {
            return -1;
        }
        buf[i] = static_cast<char>(name[i]);
    }
    return FindGridFunction(AnsiString(buf, name.size()));
}

Variant UnwrapArgument(const Variant& argument) {
    if (argument.IsArray()) {
        return argument.ArrayHigh() == 1 ? argument.ArrayItem(1) : ErrorValue;
    }
    return argument;
}

bool NumberArgument(const Variant& argument, Variant& value) {
    const Variant v = UnwrapArgument(argument);
    if (v.IsError()) {
        value = v;
        return false;
    }
    Variant d;
    if (!TryChangeVarType(d, v, varDouble)) {
        value = ErrorValue;
        return false;
    }
    value = v.VType() == varBoolean ? Variant(v.BoolValue() ? 1 : 0) : d;
    return true;
}

bool StrictNumberArgument(const Variant& argument, Variant& value) {
    const Variant v = UnwrapArgument(argument);
    if (v.VType() == varBoolean) {
        value = ErrorValue;
        return false;
    }
    return NumberArgument(v, value);
}

bool TextArgument(const Variant& argument, Variant& value) {
    const Variant v = UnwrapArgument(argument);
    if (v.IsError()) {
        value = v;
        return false;
    }
    if (v.VType() == varBoolean) {
        value = Variant(WideString(v.BoolValue() ? u"TRUE" : u"FALSE"));
        return true;
    }
    value = Variant(VarDefaultText(v));
    return true;
}

bool BooleanArgument(const Variant& argument, Variant& value) {
    const Variant v = UnwrapArgument(argument);
    if (v.IsError()) {
        value = v;
        return false;
    }
    Variant b;
    if (!TryChangeVarType(b, v, varBoolean)) {
        value = ErrorValue;
        return false;
    }
    value = b;
    return true;
}

double RoundDigits(double value, int64_t exponent) {
    const int64_t digits = -exponent;
    if (digits > 15) {
        return value;
    }
    if (digits < -308) {
        return 0;
    }
    const double p = TenPower(exponent);
    const double scaled = std::fabs(value) / p;
    if (!std::isfinite(scaled) || scaled >= 4503599627370496.0) {
        // No digit at that place: the value is already rounded.
        return value;
    }
    const double r = std::trunc(scaled + 0.5) * p;
    return value < 0 ? -r : r;
}

void NormalizeFormatSeparators(WideString& text) {
    const char16_t dec = DecimalSeparatorWide();
    const char16_t thou = ThousandSeparatorWide();
    for (char16_t& c : text.u16()) {
        if (c == dec) {
            c = u'.';
        } else if (c == thou) {
            c = u',';
        }
    }
}
