// The counting and statistical functions: counts, average, extremes, order
// statistics, dispersion and the two-range functions.
#include "ZuroRovaFunctions_p.h"

#include <cmath>
#include <iterator>

namespace zurorova_functions {
namespace {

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

} // namespace

// The counting and statistical functions, in any order: the table sorts them.
void AddStatisticalFunctions(std::vector<TZuroRovaFunction>& table) {
    const TZuroRovaFunction records[] = {
        {"AVERAGE", -1, FnAverage},
        {"CORREL", 2, FnCorrel},
        {"COUNT", -1, FnCount},
        {"COUNTA", -1, FnCountA},
        {"COUNTBLANK", 1, FnCountBlank},
        {"COUNTIF", 2, FnCountIf},
        {"COVAR", 2, FnCovar},
        {"INTERCEPT", 2, FnIntercept},
        {"LARGE", 2, FnLarge},
        {"MAX", -1, FnMax},
        {"MEDIAN", -1, FnMedian},
        {"MIN", -1, FnMin},
        {"SLOPE", 2, FnSlope},
        {"SMALL", 2, FnSmall},
        {"STDEV", -1, FnStdev},
        {"STDEVP", -1, FnStdevP},
        {"VAR", -1, FnVar},
        {"VARP", -1, FnVarP},
    };
    table.insert(table.end(), std::begin(records), std::end(records));
}

} // namespace zurorova_functions
