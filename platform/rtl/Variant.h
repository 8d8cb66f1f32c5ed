#pragma once
// Variant: the class library's tagged value. The kind is the class library's
// 16-bit type code: empty, null, 16- and 32-bit integers, single, double,
// currency (the amount times 10000 in 64 bits), date (days since 30 December
// 1899), 16-bit text, error with its code, boolean, unsigned byte, 8-bit text,
// the late-bound automation object (ComObj.h) and arrays of one or more
// dimensions with bounds (FromArray makes the one-dimensional array of values
// with lower bound 1, VarArrayCreate any other).

#include "AnsiString.h"
#include "WideString.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

class IOleDispatch;

using TVarType = uint16_t;

constexpr TVarType varEmpty = 0x0000;
constexpr TVarType varNull = 0x0001;
constexpr TVarType varSmallint = 0x0002;
constexpr TVarType varInteger = 0x0003;
constexpr TVarType varSingle = 0x0004;
constexpr TVarType varDouble = 0x0005;
constexpr TVarType varCurrency = 0x0006;
constexpr TVarType varDate = 0x0007;
constexpr TVarType varOleStr = 0x0008;
constexpr TVarType varDispatch = 0x0009;
constexpr TVarType varError = 0x000A;
constexpr TVarType varBoolean = 0x000B;
constexpr TVarType varByte = 0x0011;
constexpr TVarType varWord = 0x0012;
constexpr TVarType varLongWord = 0x0013;
constexpr TVarType varInt64 = 0x0014;
constexpr TVarType varString = 0x0100;
constexpr TVarType varVariant = 0x000C;
constexpr TVarType varArray = 0x2000;
constexpr TVarType varByRef = 0x4000;
constexpr TVarType varTypeMask = 0x0FFF;

// How a member of an automation object is called.
enum class TOleInvokeKind : uint8_t { Method, PropertyGet, PropertyPut };

class Variant {
public:
    // Empty (unassigned).
    Variant() = default;
    Variant(double value) : type_(varDouble), double_(value) {}
    Variant(int value) : type_(varInteger), int_(value) {}
    Variant(bool value) : type_(varBoolean), bool_(value) {}
    Variant(const AnsiString& value) : type_(varString), body_(MakeBody(value, WideString(), {})) {}
    Variant(const char* value)
        : type_(varString), body_(MakeBody(AnsiString(value), WideString(), {})) {}

    Variant(const WideString& value) : type_(varOleStr), body_(MakeBody(AnsiString(), value, {})) {}
    Variant(const char16_t* value)
        : type_(varOleStr), body_(MakeBody(AnsiString(), WideString(value), {})) {}

    static Variant Null();
    static Variant FromSmallint(int16_t value);
    static Variant FromSingle(float value);
    // The amount times 10000.
    static Variant FromCurrency(int64_t scaled);
    static Variant FromDate(double serial);
    static Variant FromError(int32_t code);
    static Variant FromByte(uint8_t value);
    // Element i of the vector is element i + 1 of the array.
    static Variant FromArray(std::vector<Variant> items);
    // An automation object; null gives an empty Variant. The object lives as
    // long as some Variant holds it.
    static Variant FromDispatch(std::shared_ptr<IOleDispatch> object);
    // A reference to another Variant, of kind varByRef | the target's kind
    // when made. Automation calls pass the target's value as it is at the
    // call; nothing else reads through it. The target must outlive it.
    static Variant ByRef(const Variant& target);

    TVarType VType() const { return type_; }
    bool IsEmpty() const { return type_ == varEmpty; }
    bool IsNull() const { return type_ == varNull; }
    void Clear() { *this = Variant(); }
    bool IsArray() const { return (type_ & varArray) != 0; }
    bool IsDispatch() const { return type_ == varDispatch; }
    bool IsText() const { return type_ == varString || type_ == varOleStr; }
    bool IsError() const { return type_ == varError; }
    bool IsByRef() const { return (type_ & varByRef) != 0; }
    // The value a by-reference Variant refers to, else the Variant itself.
    const Variant& Referenced() const;

    // Payloads; each reads only its own kind (anything else gives 0 or empty).
    int32_t ErrorCode() const { return type_ == varError ? int_ : 0; }
    int64_t CurrencyScaled() const { return type_ == varCurrency ? int64_ : 0; }
    bool BoolValue() const { return type_ == varBoolean && bool_; }
    // The texts of both text kinds as 16-bit text (8-bit text through
    // Windows-1252); empty for other kinds.
    WideString TextValue() const;
    // The text of each text kind as it is stored, without a copy: empty for
    // the other kind and for other kinds. Copies of a Variant share one
    // stored text, so the address names it, and it lives while some Variant
    // holds it.
    const WideString& OleText() const { return Wide(); }
    const AnsiString& StringText() const { return String(); }
    // Number of elements of an array (its upper bound when it has one
    // dimension from 1), 0 for other kinds.
    int ArrayHigh() const { return Array() ? static_cast<int>(Array()->size()) : 0; }
    // The elements as one list from 1, the last index running fastest (the
    // index itself for FromArray's arrays); raises EConvertError outside 1 to
    // ArrayHigh or on a non-array.
    const Variant& ArrayItem(int index) const;
    // The automation object, null for other kinds.
    std::shared_ptr<IOleDispatch> DispatchObject() const;

    // Elements by their indices within the bounds, one index per dimension.
    // Raise EVariantBadIndexError for a wrong index count or an index outside
    // its bounds, EVariantError on a non-array. A put converts the value to
    // the element kind (EConvertError when it has no such form); the array
    // is copied first when other Variants share it.
    Variant GetElement(std::initializer_list<int> indices) const;
    void PutElement(const Variant& value, std::initializer_list<int> indices);
    Variant GetElement(int i) const { return GetElement({i}); }
    Variant GetElement(int i, int j) const { return GetElement({i, j}); }
    void PutElement(const Variant& value, int i) { PutElement(value, {i}); }
    void PutElement(const Variant& value, int i, int j) { PutElement(value, {i, j}); }

    // Late-bound calls of an automation object's members by name, ignoring
    // case: a method with its result, a method without, a property read and
    // a property write (the last argument is the new value). Raise
    // EOleError on a Variant that holds no automation object, EOleSysError
    // for a member the object does not have and EOleException with the
    // object's message when the object fails (ComObj.h).
    template <typename... Args>
    Variant OleFunction(const AnsiString& name, const Args&... args) const {
        return OleInvoke(name, TOleInvokeKind::Method, {Variant(args)...});
    }
    template <typename... Args>
    void OleProcedure(const AnsiString& name, const Args&... args) const {
        OleInvoke(name, TOleInvokeKind::Method, {Variant(args)...});
    }
    template <typename... Args>
    Variant OlePropertyGet(const AnsiString& name, const Args&... args) const {
        return OleInvoke(name, TOleInvokeKind::PropertyGet, {Variant(args)...});
    }
    template <typename... Args>
    void OlePropertySet(const AnsiString& name, const Args&... args) const {
        static_assert(sizeof...(Args) > 0, "a property write needs its value");
        OleInvoke(name, TOleInvokeKind::PropertyPut, {Variant(args)...});
    }
    Variant OleInvoke(const AnsiString& name, TOleInvokeKind kind, std::vector<Variant> args) const;

    // Conversions raise EConvertError when the value has no such form: a
    // null; a text that StrToFloat refuses (AsBool also takes "True" and
    // "False", in any case); for AsInt a value that is not finite or lies
    // outside the 32-bit range; for AsBool a not-a-number. Empty converts to
    // 0, "" and false. A boolean true is -1 as a number and "True" as text.
    // AsInt rounds to the nearest integer, halves to even; AsString of a
    // double is FloatToStr.
    double AsDouble() const;
    int AsInt() const;
    AnsiString AsString() const;
    bool AsBool() const;

    explicit operator double() const { return AsDouble(); }
    explicit operator int() const { return AsInt(); }
    explicit operator AnsiString() const { return AsString(); }

    // Same value: integers and doubles compare by number, booleans with
    // booleans, texts bytewise with texts; empty equals empty and null equals
    // null. The further kinds compare with their own kind only (as
    // VarSameValue). Never raises.
    friend bool operator==(const Variant& a, const Variant& b);

    // Total equality: same kind and same value; errors by code; null equals
    // null; arrays by bounds and element by element; automation objects by
    // identity.
    friend bool VarSameValue(const Variant& a, const Variant& b);

private:
    friend class VariantAccess;
    // Texts, arrays and automation objects live in a shared body, so that a
    // number costs no more than its kind and its payload (a grid holds
    // millions of them). A body is changed only by an element put, and only
    // while one Variant holds it.
    struct Body {
        AnsiString string;
        WideString wide;
        std::vector<Variant> array;
        // Low and high bound of each dimension, the first dimension first.
        std::vector<std::pair<int, int>> bounds;
        std::shared_ptr<IOleDispatch> dispatch;
        const Variant* reference = nullptr;
    };
    static std::shared_ptr<Body> MakeBody(AnsiString string, WideString wide,
                                          std::vector<Variant> array);
    const AnsiString& String() const;
    const WideString& Wide() const;
    const std::vector<Variant>* Array() const;
    std::size_t ElementOffset(std::initializer_list<int> indices) const;
    friend Variant VarArrayCreate(std::initializer_list<int> bounds, TVarType kind);
    friend int VarArrayDimCount(const Variant& v);
    friend int VarArrayLowBound(const Variant& v, int dim);
    friend int VarArrayHighBound(const Variant& v, int dim);

    TVarType type_ = varEmpty;
    // Each kind reads only its own member.
    union {
        int64_t int64_ = 0;
        int32_t int_;
        double double_;
        bool bool_;
    };
    std::shared_ptr<Body> body_;
};

// The empty Variant: assigning it lets go of what a Variant held (an
// automation object is released when no other Variant holds it).
inline const Variant Unassigned{};

bool VarSameValue(const Variant& a, const Variant& b);

// Arrays with bounds. VarArrayCreate takes a low and a high bound per
// dimension ({1, rows, 1, cols} makes rows x cols from 1) and the element
// kind: varVariant (elements empty) or a scalar kind (elements zero, empty
// text, false); the Variant's kind is varArray | kind. A dimension may be
// empty (high = low - 1). Raises EVariantError for an odd or empty bound
// list, a high bound below low - 1, more than 2^24 elements or a kind that
// arrays cannot hold.
Variant VarArrayCreate(std::initializer_list<int> bounds, TVarType kind);
bool VarIsArray(const Variant& v);
// 0 for a value that is no array.
int VarArrayDimCount(const Variant& v);
// Bounds of dimension dim (from 1); raise EVariantError on a non-array and
// EVariantBadIndexError for a dimension the array does not have.
int VarArrayLowBound(const Variant& v, int dim);
int VarArrayHighBound(const Variant& v, int dim);
Variant VarArrayGet(const Variant& v, std::initializer_list<int> indices);
void VarArrayPut(Variant& v, const Variant& value, std::initializer_list<int> indices);

// Conversion between kinds under FormatSettings (the platform's conversion
// under the user's default locale). False, with out unspecified, when the
// value has no form of that kind:
// - to a number or currency from text: blanks around, a sign before or after,
//   parentheses for minus, the locale decimal separator, thousands separators
//   anywhere in the integer part, an exponent, the currency string;
//   a result out of the kind's range fails;
// - to a date from text: the order of the short date format with "/", "-",
//   ".", blanks or the locale separator, month names, two-digit years 1930-2029,
//   an optional time h[:m[:s]] with AM/PM, a time alone on day 0, years
//   100-9999; a plain number is no date;
// - to a boolean: "True"/"False" in any case, or a number;
// - to int32: halves to even;
// - empty gives 0, "" and false; null and errors convert only to themselves.
// A boolean as text is "-1" or "0"; other values as text take their default
// text (VarDefaultText).
bool TryChangeVarType(Variant& out, const Variant& source, TVarType kind);

// The name a conversion message gives a kind ("Double", "OleStr", "Array"...),
// and the EConvertError "Could not convert variant of type (A) into type (B)"
// every conversion of the library raises.
const char* VarTypeName(TVarType kind);
[[noreturn]] void RaiseVarConversionError(TVarType from, TVarType to);

// Default text: reals as FloatToStr, singles with 7 digits, currency with up
// to 4 decimals, dates as short date, blank, long time (no time at midnight,
// no date on day 0), booleans "-1" and "0", empty as "". Raises
// EConvertError for null, errors and arrays.
WideString VarDefaultText(const Variant& value);

// Value arithmetic. Integer operands (16-, 32-bit, byte) give a 32-bit integer
// when the exact result fits, else a real; "/" always gives a real. A text
// operand is read as a number under FormatSettings (none: EConvertError); a
// boolean counts -1 or 0; an empty, error or array operand raises
// EConvertError; null gives null. With a date operand: date +- number is a
// date, date - date a real; currency +- currency or integer and currency times
// integer are currency; any other operation with them gives a real. A result
// that is not finite from finite operands raises EOverflow, EZeroDivide or
// EInvalidOp.
Variant VarAdd(const Variant& a, const Variant& b);
Variant VarSub(const Variant& a, const Variant& b);
Variant VarMul(const Variant& a, const Variant& b);
Variant VarDiv(const Variant& a, const Variant& b);
Variant VarNeg(const Variant& a);
// Comparison: numbers of any numeric kind numerically; two texts by UTF-16
// code units, case-sensitive; text against number as numbers (the text must
// hold one); boolean against number as -1/0; boolean against text with the
// text read as a boolean; booleans false < true. Empty, error, null or array
// operands raise EConvertError. Returns -1, 0 or 1.
int VarCompare(const Variant& a, const Variant& b);
