#pragma once
// Encodings the parser reads and writes, their names and the 8-bit code-page
// rows.

#include "platform/rtl/AnsiString.h"

#include <cstdint>

enum TEncoding : uint8_t {
    n_sup = 0,
    i8859_1 = 1,
    i8859_2 = 2,
    i8859_3 = 3,
    i8859_4 = 4,
    i8859_5 = 5,
    i8859_6 = 6,
    i8859_7 = 7,
    i8859_8 = 8,
    i8859_9 = 9,
    i8859_10 = 10,
    US_ASCII = 11,
    UTF_8 = 12,
    UTF_16 = 13
};

enum TByteOrder : uint8_t { boLittleEndian = 0, boBigEndian = 1 };

// Names indexed by TEncoding.
extern const char* const cps[14];

// Code-page rows for the encodings 1 to 11 (row encoding - 1), indexed by the
// byte; 0 marks a byte without mapping. ISO-8859-7 follows its 1987 edition
// and ISO-8859-8 its 1988 edition; control bytes other than tab, line feed
// and carriage return have no mapping. The rows are generated into
// RvcodepagesTables.cpp by codepages/gen_codepages.py, which states the rules.
extern const uint16_t iso[11][256];

// True for the encodings that have a row in iso.
inline bool HasCodePageRow(TEncoding encoding) {
    return encoding >= i8859_1 && encoding <= US_ASCII;
}

AnsiString EncodingToString(TEncoding encoding);
// The first of the encodings 1 to 13 whose name equals name without regard to
// ASCII case; n_sup when none does.
TEncoding StringToEncoding(const AnsiString& name);
