// The built-in function table, its lookup, the argument rules and what the
// function families share.
#include "ZuroRovaFunctions_p.h"

#include <algorithm>
#include <cmath>

namespace zurorova_functions {

// Shared failure path of ReadReal, ReadInt and ReadBool: they report an unconvertible value by
// exception, whereas the Argument functions further down return false with an error value.
void Fail() {
    throw EConvertError("Invalid function argument");
}

// Lets a result through only if it is a real number, so that NaN and infinity surface as
// exceptions instead of reaching a cell value.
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

Variant Whole(double r) {
    // Called only for its exceptions. NaN would fail both range tests below and be returned as a
    // double.
    Finite(r);
    // The range test must precede the cast, which is undefined for values an int cannot hold.
    // 2147483647.0 becomes an int, 2147483648.0 stays a double; within the range a fraction is cut
    // off toward zero.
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
    // Ties go to the even neighbour under the default floating-point rounding mode, which
    // nearbyint follows: 2.5 gives 2, 3.5 gives 4.
    return std::nearbyint(v);
}

// True for the numeric and date types listed; booleans, text, empty and error values fall to the
// default.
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

int64_t DigitCount(const Variant& d) {
    const double r = RoundHalfEven(d.AsDouble());
    // Clamping before the cast keeps huge counts within a range that callers can negate or add to
    // without overflow.
    if (r > 1e9) {
        return 1000000000;
    }
    if (r < -1e9) {
        return -1000000000;
    }
    return static_cast<int64_t>(r);
}

// Splits a criterion into operator and comparand: ">=10" gives Ge and the text "10". Without a
// leading operator the unwrapped argument is kept with its own type, and op is not assigned here.
TCriterion::TCriterion(const Variant& argument) {
    const Variant c = UnwrapArgument(argument);
    const std::u16string text = DefaultText(c).u16();
    auto starts = [&](const char16_t* p) { return text.rfind(p, 0) == 0; };
    // The two-character operators are tested first; otherwise "<=5" would be taken as Lt with the
    // comparand "=5".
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

bool TCriterion::Matches(const Variant& element) const {
    // An empty element matches no criterion, not even Ne.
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
        // Values that cannot be compared count as no match, also for Ne.
        return false;
    }
}

} // namespace zurorova_functions

namespace {

using namespace zurorova_functions;

// Folds only ASCII a-z to upper case. When one name is a prefix of the other, the shorter sorts
// first, so "SUM" precedes "SUMIF". Sorting and lookup must share this order, or the binary search
// misses entries.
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

std::vector<TZuroRovaFunction> BuildTable() {
    std::vector<TZuroRovaFunction> table;
    AddMathematicalFunctions(table);
    AddTextDateLogicalFunctions(table);
    AddStatisticalFunctions(table);
    // Ascending order of the names as the lookup compares them (digits
    // before letters).
    std::sort(table.begin(), table.end(),
              [](const TZuroRovaFunction& a, const TZuroRovaFunction& b) {
                  return CompareIC(a.Name, b.Name) < 0;
              });
    return table;
}

} // namespace

const std::vector<TZuroRovaFunction>& GridFunctions() {
    // Built once, on the first call, and unchanged afterwards, so indexes from FindGridFunction
    // stay valid.
    static const std::vector<TZuroRovaFunction> table = BuildTable();
    return table;
}

// Binary search returning the index into GridFunctions, or -1. With five entries it probes index 2
// first, then continues in the half that can still hold the name.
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
    // The length test protects buf, which needs no terminator because the length is passed on. A
    // name of 16 characters still fits.
    if (name.empty() || name.size() > sizeof buf) {
        return -1;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Must come before the narrowing cast: U+0141 would otherwise shrink to 0x41 and pass for
        // "A".
        if (name[i] > 0x7F) {
            return -1;
        }
        buf[i] = static_cast<char>(name[i]);
    }
    return FindGridFunction(AnsiString(buf, name.size()));
}

Variant UnwrapArgument(const Variant& argument) {
    if (argument.IsArray()) {
        // An array with upper bound 1 stands for its single item; any other array becomes
        // ErrorValue.
        return argument.ArrayHigh() == 1 ? argument.ArrayItem(1) : ErrorValue;
    }
    return argument;
}

// On true, value holds the number; on false, the error to hand on: the argument's own error, or
// ErrorValue when conversion fails.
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
    // TRUE counts as 1 and FALSE as 0, whatever number the conversion gives for a boolean.
    value = v.VType() == varBoolean ? Variant(v.BoolValue() ? 1 : 0) : d;
    return true;
}

bool StrictNumberArgument(const Variant& argument, Variant& value) {
    const Variant v = UnwrapArgument(argument);
    // Booleans are refused after unwrapping, so one inside a single-item array is refused too.
    // Text that converts to a number still passes.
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
    // Booleans get fixed upper-case words here instead of the default text conversion.
    if (v.VType() == varBoolean) {
        value = Variant(WideString(v.BoolValue() ? u"TRUE" : u"FALSE"));
        return true;
    }
    value = Variant(VarDefaultText(v));
    return true;
}

// Follows the same contract as NumberArgument: false leaves in value the error to hand on.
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
