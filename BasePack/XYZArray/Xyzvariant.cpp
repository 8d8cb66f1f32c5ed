#include "Xyzvariant.h"

#include "platform/rtl/SysUtils.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace {

enum class TGroup { Undefined, String, Double, Array, Complex, ArrayText };

TGroup GroupOf(TXYZVariantType type) {
    switch (type) {
    case XYZV_String:
    case XYZV_XLabel:
    case XYZV_YLabel:
    case XYZV_ZLabel:
        return TGroup::String;
    case XYZV_Double:
    case XYZV_XValue:
    case XYZV_YValue:
        return TGroup::Double;
    case XYZV_Array:
    case XYZV_XArray:
    case XYZV_YArray:
        return TGroup::Array;
    case XYZV_Complex:
    case XYZV_CValue:
        return TGroup::Complex;
    case XYZV_CArray:
        return TGroup::ArrayText;
    default:
        return TGroup::Undefined;
    }
}

// Texts are numbers written by the suite, always with a full stop, whatever
// the user's locale says.
double ParseLeadingNumber(const AnsiString& text) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return strtod_l(text.c_str(), nullptr, cLocale);
}

[[noreturn]] void Refuse(const char* message) {
    throw TKZExceptions(AnsiString(message));
}

} // namespace

TXYZVariant::TXYZVariant(double value) : Number(value), Type(XYZV_Double) {}

TXYZVariant::TXYZVariant(const TXYZArray& array) : Array(array), Type(XYZV_Array) {}

TXYZVariant::TXYZVariant(AnsiString text) : Text(std::move(text)), Type(XYZV_String) {}

TXYZVariant& TXYZVariant::operator=(double value) {
    Number = value;
    Text = AnsiString();
    Array.resize(0);
    Type = XYZV_Double;
    return *this;
}

TXYZVariant& TXYZVariant::operator=(const AnsiString& value) {
    Text = value;
    Array.resize(0);
    Type = XYZV_String;
    return *this;
}

TXYZVariant& TXYZVariant::operator=(const TXYZArray& value) {
    Array = value;
    Text = AnsiString();
    Type = XYZV_Array;
    return *this;
}

TXYZVariant& TXYZVariant::operator=(std::complex<double> value) {
    Complex = value;
    Text = AnsiString();
    Array.resize(0);
    Type = XYZV_Complex;
    return *this;
}

bool TXYZVariant::IsArrayType() const {
    return GroupOf(Type) == TGroup::Array;
}

TXYZVariant::operator double() const {
    switch (GroupOf(Type)) {
    case TGroup::String:
        return ParseLeadingNumber(Text);
    case TGroup::Double:
        return Number;
    case TGroup::Array:
        Refuse("Casting XYZArray XYZVariant to double.");
    case TGroup::Complex:
        return std::sqrt(Complex.real() * Complex.real() + Complex.imag() * Complex.imag());
    default:
        Refuse("Casting undefined XYZVariant to double.");
    }
}

TXYZVariant::operator AnsiString() const {
    switch (GroupOf(Type)) {
    case TGroup::String:
        return Text;
    case TGroup::Double:
        return FloatToStr(Number);
    case TGroup::Array:
    case TGroup::ArrayText:
        Refuse("Casting XYZArray XYZVariant to AnsiString.");
    case TGroup::Complex:
        return "(" + FloatToStr(Complex.real()) + ", " + FloatToStr(Complex.imag()) + ")";
    default:
        Refuse("Casting undefined XYZVariant to AnsiString.");
    }
}

TXYZVariant::operator TXYZArray() const {
    switch (GroupOf(Type)) {
    case TGroup::String:
        Refuse("Casting AnsiString XYZVariant to XYZArray.");
    case TGroup::Double:
        Refuse("Casting double XYZVariant to XYZArray.");
    case TGroup::Array:
        return Array;
    case TGroup::Complex:
        Refuse("Casting complex double XYZVariant to XYZArray.");
    default:
        Refuse("Casting undefined XYZVariant to XYZArray.");
    }
}

TXYZVariant::operator std::complex<double>() const {
    switch (GroupOf(Type)) {
    case TGroup::String:
        return {ParseLeadingNumber(Text), 0.0};
    case TGroup::Double:
        return {Number, 0.0};
    case TGroup::Array:
        Refuse("Casting XYZArray XYZVariant to complex double.");
    case TGroup::Complex:
        return Complex;
    default:
        Refuse("Casting undefined XYZVariant to complex double.");
    }
}
