// The character classes of the Windows-1252 code page.

#include "WinUser.h"

#include <array>

namespace {

std::array<bool, 256> AlphaNumericTable() {
    std::array<bool, 256> table{};
    for (int c = '0'; c <= '9'; ++c) {
        table[c] = true;
    }
    for (int c = 'A'; c <= 'Z'; ++c) {
        table[c] = true;
        table[c + ('a' - 'A')] = true;
    }
    // The code page's letters above ASCII: the Latin letters of the 0x80
    // row, the ordinal indicators and the micro sign, then the accented
    // block without the multiplication and the division sign.
    for (int c : {0x83, 0x8A, 0x8C, 0x8E, 0x9A, 0x9C, 0x9E, 0x9F, 0xAA, 0xB5, 0xBA}) {
        table[c] = true;
    }
    for (int c = 0xC0; c <= 0xFF; ++c) {
        table[c] = c != 0xD7 && c != 0xF7;
    }
    return table;
}

} // namespace

BOOL IsCharAlphaNumericA(char ch) {
    static const std::array<bool, 256> table = AlphaNumericTable();
    return table[static_cast<unsigned char>(ch)] ? TRUE : FALSE;
}
