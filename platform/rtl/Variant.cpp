#include "Variant.h"

#include "SysUtils.h"

#include <cmath>

namespace {

const char* KindName(TVarType type) {
    switch (type) {
    case varEmpty:
        return "Empty";
    case varNull:
        return "Null";
    case varInteger:
        return "Integer";
    case varDouble:
        return "Double";
    case varBoolean:
        return "Boolean";
    case varString:
        return "String";
    default:
        return "Unknown";
    }
}

[[noreturn]] void CannotConvert(TVarType from, TVarType to) {
    throw EConvertError(AnsiString::Format("Could not convert variant of type (%s) into type (%s)",
                                           KindName(from), KindName(to)));
}

// Round half to even, only for values that land inside the 32-bit range.
bool RoundToInt(double value, int& out) {
    if (!std::isfinite(value)) {
        return false;
    }
    const double r = std::nearbyint(value);
    if (r < -2147483648.0 || r > 2147483647.0) {
        return false;
    }
    out = static_cast<int>(r);
    return true;
}

bool IsNumericKind(TVarType type) {
    return type == varInteger || type == varDouble;
}

} // namespace

Variant Variant::Null() {
    Variant v;
    v.type_ = varNull;
    return v;
}

double Variant::AsDouble() const {
    switch (type_) {
    case varEmpty:
        return 0;
    case varInteger:
        return int_;
    case varDouble:
        return double_;
    case varBoolean:
        return bool_ ? -1 : 0;
    case varString:
        return StrToFloat(string_);
    default:
        CannotConvert(type_, varDouble);
    }
}

int Variant::AsInt() const {
    int result = 0;
    switch (type_) {
    case varEmpty:
        return 0;
    case varInteger:
        return int_;
    case varDouble:
        if (!RoundToInt(double_, result)) {
            CannotConvert(type_, varInteger);
        }
        return result;
    case varBoolean:
        return bool_ ? -1 : 0;
    case varString: {
        if (TryStrToInt(string_, result)) {
            return result;
        }
        double d = 0;
        if (TryStrToFloat(string_, d) && RoundToInt(d, result)) {
            return result;
        }
        throw EConvertError("'" + string_ + "' is not a valid integer value");
    }
    default:
        CannotConvert(type_, varInteger);
    }
}

AnsiString Variant::AsString() const {
    switch (type_) {
    case varEmpty:
        return AnsiString();
    case varInteger:
        return IntToStr(int_);
    case varDouble:
        return FloatToStr(double_);
    case varBoolean:
        return AnsiString(bool_ ? "True" : "False");
    case varString:
        return string_;
    default:
        CannotConvert(type_, varString);
    }
}

bool Variant::AsBool() const {
    switch (type_) {
    case varEmpty:
        return false;
    case varInteger:
        return int_ != 0;
    case varDouble:
        if (std::isnan(double_)) {
            CannotConvert(type_, varBoolean);
        }
        return double_ != 0;
    case varBoolean:
        return bool_;
    case varString: {
        if (string_.Trim().CompareIC("True") == 0) {
            return true;
        }
        if (string_.Trim().CompareIC("False") == 0) {
            return false;
        }
        double d = 0;
        if (TryStrToFloat(string_, d)) {
            return d != 0;
        }
        throw EConvertError("'" + string_ + "' is not a valid boolean value");
    }
    default:
        CannotConvert(type_, varBoolean);
    }
}

bool operator==(const Variant& a, const Variant& b) {
    if (IsNumericKind(a.type_) && IsNumericKind(b.type_)) {
        const double x = a.type_ == varInteger ? a.int_ : a.double_;
        const double y = b.type_ == varInteger ? b.int_ : b.double_;
        return x == y;
    }
    if (a.type_ != b.type_) {
        return false;
    }
    switch (a.type_) {
    case varBoolean:
        return a.bool_ == b.bool_;
    case varString:
        return a.string_ == b.string_;
    default:
        // Empty with empty, null with null.
        return true;
    }
}
