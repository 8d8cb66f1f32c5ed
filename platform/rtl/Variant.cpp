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
    case varSmallint:
        return "Smallint";
    case varSingle:
        return "Single";
    case varCurrency:
        return "Currency";
    case varDate:
        return "Date";
    case varOleStr:
        return "OleStr";
    case varError:
        return "Error";
    case varByte:
        return "Byte";
    case varArray | varVariant:
        return "Array";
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
        return StrToFloat(String());
    case varSmallint:
    case varByte:
        return int_;
    case varSingle:
    case varDate:
        return double_;
    case varCurrency:
        return static_cast<double>(int64_) / 10000.0;
    case varOleStr:
        return StrToFloat(Wide().ToAnsi());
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
    case varSmallint:
    case varByte:
        return int_;
    case varDouble:
    case varSingle:
    case varDate:
    case varCurrency:
        if (!RoundToInt(AsDouble(), result)) {
            CannotConvert(type_, varInteger);
        }
        return result;
    case varOleStr:
        return Variant(Wide().ToAnsi()).AsInt();
    case varBoolean:
        return bool_ ? -1 : 0;
    case varString: {
        if (TryStrToInt(String(), result)) {
            return result;
        }
        double d = 0;
        if (TryStrToFloat(String(), d) && RoundToInt(d, result)) {
            return result;
        }
        throw EConvertError("'" + String() + "' is not a valid integer value");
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
        return String();
    case varSmallint:
    case varByte:
    case varSingle:
    case varCurrency:
    case varDate:
    case varOleStr:
        return VarDefaultText(*this).ToAnsi();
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
        if (String().Trim().CompareIC("True") == 0) {
            return true;
        }
        if (String().Trim().CompareIC("False") == 0) {
            return false;
        }
        double d = 0;
        if (TryStrToFloat(String(), d)) {
            return d != 0;
        }
        throw EConvertError("'" + String() + "' is not a valid boolean value");
    }
    case varOleStr:
        return Variant(Wide().ToAnsi()).AsBool();
    case varSmallint:
    case varByte:
    case varSingle:
    case varCurrency:
    case varDate:
        return AsDouble() != 0;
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
    return VarSameValue(a, b);
}

bool VarSameValue(const Variant& a, const Variant& b) {
    if (a.type_ != b.type_) {
        return false;
    }
    switch (a.type_) {
    case varBoolean:
        return a.bool_ == b.bool_;
    case varString:
        return a.String() == b.String();
    case varOleStr:
        return a.Wide() == b.Wide();
    case varSmallint:
    case varInteger:
    case varByte:
    case varError:
        return a.int_ == b.int_;
    case varCurrency:
        return a.int64_ == b.int64_;
    case varSingle:
    case varDouble:
    case varDate:
        return a.double_ == b.double_;
    case varArray | varVariant: {
        if (a.Array() == b.Array()) {
            return true;
        }
        if (!a.Array() || !b.Array() || a.Array()->size() != b.Array()->size()) {
            return false;
        }
        for (std::size_t i = 0; i < a.Array()->size(); ++i) {
            if (!VarSameValue((*a.Array())[i], (*b.Array())[i])) {
                return false;
            }
        }
        return true;
    }
    default:
        // Empty with empty, null with null.
        return true;
    }
}

Variant Variant::FromSmallint(int16_t value) {
    Variant v;
    v.type_ = varSmallint;
    v.int_ = value;
    return v;
}

Variant Variant::FromSingle(float value) {
    Variant v;
    v.type_ = varSingle;
    v.double_ = value;
    return v;
}

Variant Variant::FromCurrency(int64_t scaled) {
    Variant v;
    v.type_ = varCurrency;
    v.int64_ = scaled;
    return v;
}

Variant Variant::FromDate(double serial) {
    Variant v;
    v.type_ = varDate;
    v.double_ = serial;
    return v;
}

Variant Variant::FromError(int32_t code) {
    Variant v;
    v.type_ = varError;
    v.int_ = code;
    return v;
}

Variant Variant::FromByte(uint8_t value) {
    Variant v;
    v.type_ = varByte;
    v.int_ = value;
    return v;
}

Variant Variant::FromArray(std::vector<Variant> items) {
    Variant v;
    v.type_ = varArray | varVariant;
    v.body_ = MakeBody(AnsiString(), WideString(), std::move(items));
    return v;
}

WideString Variant::TextValue() const {
    if (type_ == varOleStr) {
        return Wide();
    }
    if (type_ == varString) {
        return AnsiToWide(String());
    }
    return WideString();
}

const Variant& Variant::ArrayItem(int index) const {
    if (!Array() || index < 1 || index > static_cast<int>(Array()->size())) {
        throw EConvertError("Variant array index out of bounds");
    }
    return (*Array())[static_cast<std::size_t>(index - 1)];
}

std::shared_ptr<const Variant::Body> Variant::MakeBody(AnsiString string, WideString wide,
                                                       std::vector<Variant> array) {
    return std::make_shared<const Body>(Body{std::move(string), std::move(wide), std::move(array)});
}

const AnsiString& Variant::String() const {
    static const AnsiString empty;
    return type_ == varString && body_ ? body_->string : empty;
}

const WideString& Variant::Wide() const {
    static const WideString empty;
    return type_ == varOleStr && body_ ? body_->wide : empty;
}

const std::vector<Variant>* Variant::Array() const {
    return type_ == (varArray | varVariant) && body_ ? &body_->array : nullptr;
}
