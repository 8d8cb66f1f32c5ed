// The one UTF-8 sequence decoder that the display of 8-bit text, the
// conversions of 16-bit text and the XML reader share.

#include "platform/rtl/Utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::size_t DecodeBytes(const std::string& bytes, char32_t& cp, TUtf8Surrogates surrogates) {
    return Utf8Decode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), cp,
                      surrogates);
}

} // namespace

TEST(Utf8, DecodesOneSequenceOrRefusesIt) {
    struct Case {
        const char* name;
        std::string bytes;
        // Length and code point when refused (0) or accepted.
        std::size_t strictLength;
        std::size_t lenientLength;
        char32_t code;
    };
    const Case cases[] = {
        {"ASCII", "A\x80", 1, 1, U'A'},
        {"two bytes", "\xC3\xA9z", 2, 2, U'\u00E9'},
        {"three bytes", "\xE2\x82\xAC", 3, 3, U'\u20AC'},
        {"four bytes", "\xF0\x9F\x98\x80", 4, 4, U'\U0001F600'},
        {"highest code point", "\xF4\x8F\xBF\xBF", 4, 4, U'\U0010FFFF'},
        {"encoded high surrogate", "\xED\xA0\x80", 0, 3, 0xD800},
        {"encoded low surrogate", "\xED\xBF\xBF", 0, 3, 0xDFFF},
        {"last code point below the surrogates", "\xED\x9F\xBF", 3, 3, U'\uD7FF'},
        {"stray continuation byte", "\x80", 0, 0, 0},
        {"overlong two-byte lead", "\xC1\xBF", 0, 0, 0},
        {"overlong three-byte form", "\xE0\x9F\xBF", 0, 0, 0},
        {"overlong four-byte form", "\xF0\x8F\xBF\xBF", 0, 0, 0},
        {"above U+10FFFF", "\xF4\x90\x80\x80", 0, 0, 0},
        {"five-byte lead", "\xF8\x88\x80\x80\x80", 0, 0, 0},
        {"continuation missing", "\xE2\x41\xAC", 0, 0, 0},
        {"cut off by the end", "\xF0\x9F\x98", 0, 0, 0},
        {"nothing", "", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char32_t strict = 0xABCD;
        EXPECT_EQ(DecodeBytes(c.bytes, strict, TUtf8Surrogates::Refused), c.strictLength);
        EXPECT_EQ(strict, c.strictLength ? c.code : 0xABCD) << "untouched when refused";
        char32_t lenient = 0;
        EXPECT_EQ(DecodeBytes(c.bytes, lenient, TUtf8Surrogates::Accepted), c.lenientLength);
        if (c.lenientLength) {
            EXPECT_EQ(lenient, c.code);
        }
    }
}

TEST(Utf8, AppendWritesWhatDecodeReads) {
    for (char32_t cp : {U'\0', U'\u007F', U'\u0080', U'\u07FF', U'\u0800', U'\uFFFD', U'\U00010000',
                        U'\U0010FFFF', char32_t{0xD800}}) {
        std::string bytes;
        Utf8Append(bytes, cp);
        char32_t back = 0;
        EXPECT_EQ(DecodeBytes(bytes, back, TUtf8Surrogates::Accepted), bytes.size())
            << static_cast<uint32_t>(cp);
        EXPECT_EQ(back, cp);
    }
}

// A pair of halves leaves as the four bytes of its character, which other
// readers of UTF-8 take; a lone half keeps its own three bytes; every text
// comes back unit for unit.
TEST(Utf8, WideTextsLeaveAsUtf8AndComeBack) {
    struct Case {
        const char* name;
        std::u16string text;
        std::string bytes;
    };
    const Case cases[] = {
        {"plain and two-byte letters", u"a\u00E4", "a\xC3\xA4"},
        {"a character beyond U+FFFF", u"\U0001F600", "\xF0\x9F\x98\x80"},
        {"the last character", u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
        {"a pair between letters", u"x\U00010000y", "x\xF0\x90\x80\x80y"},
        {"a lone high half", std::u16string(1, char16_t{0xD83D}), "\xED\xA0\xBD"},
        {"a lone low half", std::u16string(1, char16_t{0xDE00}), "\xED\xB8\x80"},
        {"halves in the wrong order", std::u16string{char16_t{0xDE00}, char16_t{0xD83D}},
         "\xED\xB8\x80\xED\xA0\xBD"},
        {"a high half at the end", std::u16string{u'a', char16_t{0xD83D}}, "a\xED\xA0\xBD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AnsiString bytes = Utf8EncodeWide(WideString(c.text));
        EXPECT_EQ(std::string(bytes.data(), bytes.size()), c.bytes);
        EXPECT_EQ(std::u16string(Utf8DecodeWide(bytes).view()), c.text);
    }
}
