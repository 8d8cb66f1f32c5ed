// The alphanumeric characters of the Windows-1252 code page, which cleaned
// identifiers keep.

#include "platform/gui/WinUser.h"

#include <gtest/gtest.h>

#include <string>

// Checks bytes at the edges of the letter and digit runs, such as '/' and ':' around 0 to 9,
// against IsCharAlphaNumericA.
TEST(CharClass, AlphaNumericOverWindows1252) {
    const std::string kept =
        "09AZaz\x83\x8A\x8C\x8E\x9A\x9C\x9E\x9F\xAA\xB5\xBA\xC0\xD6\xD8\xDF\xE0\xF6\xF8\xFF";
    // The NUL is appended by count, since a string built from a literal ends at its first zero
    // byte.
    const std::string blanked =
        std::string(" /._-:\\~@[`{\x7F\x80\x85\x8B\x99\xA0\xB0\xB2\xB9\xBC\xBF\xD7\xF7") +
        std::string(1, '\0');
    for (char c : kept) {
        // Where char is signed, 0x83 widens to a negative int; the mask makes it print as 83.
        EXPECT_TRUE(IsCharAlphaNumericA(c)) << std::hex << (static_cast<int>(c) & 0xFF);
    }
    for (char c : blanked) {
        EXPECT_FALSE(IsCharAlphaNumericA(c)) << std::hex << (static_cast<int>(c) & 0xFF);
    }
}
