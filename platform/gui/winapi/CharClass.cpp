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

// ---------------------------------------------------------------------------
// Windows-1252 and code page 850

namespace {

// The upper halves of the two code pages, each character taken to the byte
// of the same character in the other page, "?" where the other has none.
// Generated with Python's cp1252 and cp850 codecs; the lower halves are
// ASCII in both.
constexpr unsigned char kAnsiToOem[128] = {
    0x3F, 0x3F, 0x3F, 0x9F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F,
    0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F,
    0xFF, 0xAD, 0xBD, 0x9C, 0xCF, 0xBE, 0xDD, 0xF5, 0xF9, 0xB8, 0xA6, 0xAE, 0xAA, 0xF0, 0xA9, 0xEE,
    0xF8, 0xF1, 0xFD, 0xFC, 0xEF, 0xE6, 0xF4, 0xFA, 0xF7, 0xFB, 0xA7, 0xAF, 0xAC, 0xAB, 0xF3, 0xA8,
    0xB7, 0xB5, 0xB6, 0xC7, 0x8E, 0x8F, 0x92, 0x80, 0xD4, 0x90, 0xD2, 0xD3, 0xDE, 0xD6, 0xD7, 0xD8,
    0xD1, 0xA5, 0xE3, 0xE0, 0xE2, 0xE5, 0x99, 0x9E, 0x9D, 0xEB, 0xE9, 0xEA, 0x9A, 0xED, 0xE8, 0xE1,
    0x85, 0xA0, 0x83, 0xC6, 0x84, 0x86, 0x91, 0x87, 0x8A, 0x82, 0x88, 0x89, 0x8D, 0xA1, 0x8C, 0x8B,
    0xD0, 0xA4, 0x95, 0xA2, 0x93, 0xE4, 0x94, 0xF6, 0x9B, 0x97, 0xA3, 0x96, 0x81, 0xEC, 0xE7, 0x98,
};
// The way back: each byte of code page 850 to the Windows-1252 byte that
// maps onto it, "?" where none does (every mapped pair goes both ways).
constexpr std::array<unsigned char, 128> InverseTable(const unsigned char (&forward)[128]) {
    std::array<unsigned char, 128> back{};
    back.fill(0x3F);
    for (int i = 0; i < 128; ++i) {
        if (forward[i] >= 0x80) {
            back[forward[i] - 0x80] = static_cast<unsigned char>(0x80 + i);
        }
    }
    return back;
}
constexpr std::array<unsigned char, 128> kOemToAnsi = InverseTable(kAnsiToOem);

void Convert(const unsigned char* table, const char* source, char* dest, DWORD length) {
    if (source == nullptr || dest == nullptr) {
        return;
    }
    for (DWORD i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(source[i]);
        dest[i] = static_cast<char>(c < 0x80 ? c : table[c - 0x80]);
    }
}

} // namespace

BOOL CharToOemBuffA(const char* source, char* dest, DWORD length) {
    Convert(kAnsiToOem, source, dest, length);
    return source != nullptr && dest != nullptr ? TRUE : FALSE;
}

BOOL OemToCharBuffA(const char* source, char* dest, DWORD length) {
    Convert(kOemToAnsi.data(), source, dest, length);
    return source != nullptr && dest != nullptr ? TRUE : FALSE;
}
