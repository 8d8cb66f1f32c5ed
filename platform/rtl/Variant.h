#pragma once
// Variant: the class library's tagged value. The kind is the class library's
// 16-bit type code; this layer holds the empty, null, 32-bit integer, double,
// boolean and 8-bit string kinds.

#include "AnsiString.h"

#include <cstdint>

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
constexpr TVarType varError = 0x000A;
constexpr TVarType varBoolean = 0x000B;
constexpr TVarType varByte = 0x0011;
constexpr TVarType varWord = 0x0012;
constexpr TVarType varLongWord = 0x0013;
constexpr TVarType varInt64 = 0x0014;
constexpr TVarType varString = 0x0100;

class Variant {
public:
    // Empty (unassigned).
    Variant() = default;
    Variant(double value) : type_(varDouble), double_(value) {}
    Variant(int value) : type_(varInteger), int_(value) {}
    Variant(bool value) : type_(varBoolean), bool_(value) {}
    Variant(const AnsiString& value) : type_(varString), string_(value) {}
    Variant(const char* value) : type_(varString), string_(value) {}

    static Variant Null();

    TVarType VType() const { return type_; }
    bool IsEmpty() const { return type_ == varEmpty; }
    bool IsNull() const { return type_ == varNull; }
    void Clear() { *this = Variant(); }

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
    // null. Never raises.
    friend bool operator==(const Variant& a, const Variant& b);

private:
    TVarType type_ = varEmpty;
    int32_t int_ = 0;
    double double_ = 0;
    bool bool_ = false;
    AnsiString string_;
};
