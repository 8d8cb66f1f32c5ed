#include "Variant.h"

#include "ComObj.h"
#include "SysUtils.h"

#include <cmath>
#include <limits>

namespace {

const char* KindName(TVarType type) {
    if ((type & varArray) != 0) {
        return "Array";
    }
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
    case varDispatch:
        return "Dispatch";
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
    if (a.IsArray()) {
        if (a.Array() == b.Array()) {
            return true;
        }
        if (!a.Array() || !b.Array() || a.body_->bounds != b.body_->bounds ||
            a.Array()->size() != b.Array()->size()) {
            return false;
        }
        for (std::size_t i = 0; i < a.Array()->size(); ++i) {
            if (!VarSameValue((*a.Array())[i], (*b.Array())[i])) {
                return false;
            }
        }
        return true;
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
    case varDispatch:
        return a.DispatchObject() == b.DispatchObject();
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
    const int count = static_cast<int>(items.size());
    v.body_ = MakeBody(AnsiString(), WideString(), std::move(items));
    v.body_->bounds = {{1, count}};
    return v;
}

Variant Variant::FromDispatch(std::shared_ptr<IOleDispatch> object) {
    Variant v;
    if (object) {
        v.type_ = varDispatch;
        v.body_ = MakeBody(AnsiString(), WideString(), {});
        v.body_->dispatch = std::move(object);
    }
    return v;
}

Variant Variant::ByRef(const Variant& target) {
    Variant v;
    v.type_ = static_cast<TVarType>(varByRef | (target.Referenced().type_ & ~varByRef));
    v.body_ = MakeBody(AnsiString(), WideString(), {});
    v.body_->reference = &target.Referenced();
    return v;
}

const Variant& Variant::Referenced() const {
    return IsByRef() && body_ && body_->reference ? *body_->reference : *this;
}

std::shared_ptr<IOleDispatch> Variant::DispatchObject() const {
    return type_ == varDispatch && body_ ? body_->dispatch : nullptr;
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

std::shared_ptr<Variant::Body> Variant::MakeBody(AnsiString string, WideString wide,
                                                 std::vector<Variant> array) {
    return std::make_shared<Body>(
        Body{std::move(string), std::move(wide), std::move(array), {}, {}});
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
    return IsArray() && body_ ? &body_->array : nullptr;
}

namespace {

AnsiString IndexList(std::initializer_list<int> indices) {
    AnsiString text;
    for (const int i : indices) {
        text += (text.IsEmpty() ? "" : ", ") + IntToStr(i);
    }
    return text;
}

AnsiString BoundList(const std::vector<std::pair<int, int>>& bounds) {
    AnsiString text;
    for (const auto& [low, high] : bounds) {
        text += (text.IsEmpty() ? "" : ", ") + IntToStr(low) + ".." + IntToStr(high);
    }
    return text;
}

// The value a new element of an array of this kind holds; false for a kind
// that arrays cannot hold.
bool InitialElement(TVarType kind, Variant& out) {
    switch (kind) {
    case varVariant:
        out = Variant();
        return true;
    case varSmallint:
        out = Variant::FromSmallint(0);
        return true;
    case varInteger:
        out = Variant(0);
        return true;
    case varSingle:
        out = Variant::FromSingle(0);
        return true;
    case varDouble:
        out = Variant(0.0);
        return true;
    case varCurrency:
        out = Variant::FromCurrency(0);
        return true;
    case varDate:
        out = Variant::FromDate(0);
        return true;
    case varOleStr:
        out = Variant(WideString());
        return true;
    case varString:
        out = Variant(AnsiString());
        return true;
    case varBoolean:
        out = Variant(false);
        return true;
    case varByte:
        out = Variant::FromByte(0);
        return true;
    default:
        return false;
    }
}

} // namespace

std::size_t Variant::ElementOffset(std::initializer_list<int> indices) const {
    if (!Array()) {
        throw EVariantError("Variant is not an array");
    }
    const auto& bounds = body_->bounds;
    bool inside = indices.size() == bounds.size();
    std::size_t offset = 0;
    std::size_t dim = 0;
    for (const int i : indices) {
        if (!inside) {
            break;
        }
        const auto [low, high] = bounds[dim++];
        if (i < low || i > high) {
            inside = false;
            break;
        }
        offset =
            offset * static_cast<std::size_t>(high - low + 1) + static_cast<std::size_t>(i - low);
    }
    if (!inside) {
        throw EVariantBadIndexError("Variant array index (" + IndexList(indices) +
                                    ") out of bounds (" + BoundList(bounds) + ")");
    }
    return offset;
}

Variant Variant::GetElement(std::initializer_list<int> indices) const {
    const std::size_t offset = ElementOffset(indices);
    return (*Array())[offset];
}

void Variant::PutElement(const Variant& value, std::initializer_list<int> indices) {
    const std::size_t offset = ElementOffset(indices);
    const TVarType kind = type_ & varTypeMask;
    Variant stored = value;
    if (kind != varVariant && !TryChangeVarType(stored, value, kind)) {
        CannotConvert(value.type_, kind);
    }
    if (body_.use_count() != 1) {
        body_ = std::make_shared<Body>(*body_);
    }
    body_->array[offset] = std::move(stored);
}

Variant VarArrayCreate(std::initializer_list<int> bounds, TVarType kind) {
    Variant initial;
    if (!InitialElement(kind, initial)) {
        throw EVariantError("Variant arrays cannot hold elements of type (" +
                            AnsiString(KindName(kind)) + ")");
    }
    if (bounds.size() == 0 || bounds.size() % 2 != 0) {
        throw EVariantError("Variant array bounds come in pairs of low and high bound");
    }
    // A cap on the element count keeps a hostile size from exhausting memory.
    constexpr std::size_t kMaxElements = std::size_t{1} << 24;
    std::vector<std::pair<int, int>> pairs;
    std::size_t count = 1;
    for (auto it = bounds.begin(); it != bounds.end(); it += 2) {
        const int64_t low = it[0];
        const int64_t high = it[1];
        if (high < low - 1) {
            throw EVariantError("Variant array bound " + IntToStr(static_cast<int>(high)) +
                                " lies below low bound " + IntToStr(static_cast<int>(low)));
        }
        const auto length = static_cast<std::size_t>(high - low + 1);
        if (length != 0 && count > kMaxElements / length) {
            throw EVariantError("Variant array too large");
        }
        count *= length;
        pairs.emplace_back(static_cast<int>(low), static_cast<int>(high));
    }
    if (count > kMaxElements) {
        throw EVariantError("Variant array too large");
    }
    Variant v;
    v.type_ = varArray | kind;
    v.body_ = Variant::MakeBody(AnsiString(), WideString(), std::vector<Variant>(count, initial));
    v.body_->bounds = std::move(pairs);
    return v;
}

bool VarIsArray(const Variant& v) {
    return v.IsArray();
}

int VarArrayDimCount(const Variant& v) {
    return v.Array() ? static_cast<int>(v.body_->bounds.size()) : 0;
}

namespace {

const std::pair<int, int>& Dimension(const std::vector<std::pair<int, int>>* bounds, int dim) {
    if (!bounds) {
        throw EVariantError("Variant is not an array");
    }
    if (dim < 1 || dim > static_cast<int>(bounds->size())) {
        throw EVariantBadIndexError("Variant array has no dimension " + IntToStr(dim));
    }
    return (*bounds)[static_cast<std::size_t>(dim - 1)];
}

} // namespace

int VarArrayLowBound(const Variant& v, int dim) {
    return Dimension(v.Array() ? &v.body_->bounds : nullptr, dim).first;
}

int VarArrayHighBound(const Variant& v, int dim) {
    return Dimension(v.Array() ? &v.body_->bounds : nullptr, dim).second;
}

Variant VarArrayGet(const Variant& v, std::initializer_list<int> indices) {
    return v.GetElement(indices);
}

void VarArrayPut(Variant& v, const Variant& value, std::initializer_list<int> indices) {
    v.PutElement(value, indices);
}
