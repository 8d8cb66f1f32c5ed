#pragma once
// The tagged value: what an address into a measurement array yields. It holds
// a text, a number, a complex number or a whole array, and a tag that says
// which of them is meant and what kind of thing was addressed. Conversions
// consult the tag and throw a fixed TKZExceptions message when it does not
// allow them; they never guess.

#include "Tkzexceptions.h"
#include "XYZArray.h"
#include "platform/rtl/AnsiString.h"

#include <complex>
#include <cstdint>

// The kinds fall into contiguous groups: strings 1 to 4, doubles 5 to 7,
// arrays 8 to 10, complex numbers 11 and 12. The data path of the graph
// engine uses the same numbers for what a path addresses.
enum TXYZVariantType : uint8_t {
    XYZV_Undefined = 0,
    XYZV_String = 1,
    XYZV_XLabel = 2,
    XYZV_YLabel = 3,
    XYZV_ZLabel = 4,
    XYZV_Double = 5,
    XYZV_XValue = 6,
    XYZV_YValue = 7,
    XYZV_Array = 8,
    XYZV_XArray = 9,
    XYZV_YArray = 10,
    XYZV_Complex = 11,
    // One value of a C axis; a complex kind.
    XYZV_CValue = 12,
    // Nothing makes this kind. Only the text conversion takes it for an
    // array; every other conversion treats it as undefined.
    XYZV_CArray = 13
};

class TXYZVariant {
public:
    TXYZVariant() = default;
    TXYZVariant(double value);
    TXYZVariant(const TXYZArray& array);
    TXYZVariant(AnsiString text);

    // Each assignment sets its own member and the tag, empties the text and
    // the array's values (the array keeps its type and descriptions) unless
    // that is the member assigned, and never touches the number or the
    // complex value otherwise.
    TXYZVariant& operator=(double value);
    TXYZVariant& operator=(const AnsiString& value);
    TXYZVariant& operator=(const TXYZArray& value);
    TXYZVariant& operator=(std::complex<double> value);

    bool IsArrayType() const;

    // Copy-initialise from these (double d = v;): direct initialisation of a
    // class type would also see the other conversions and be ambiguous.
    operator double() const;
    operator AnsiString() const;
    operator TXYZArray() const;
    operator std::complex<double>() const;

    // Only the member the tag names is meaningful.
    double Number = 0.0;
    std::complex<double> Complex;
    AnsiString Text;
    TXYZArray Array;
    TXYZVariantType Type = XYZV_Undefined;
};
