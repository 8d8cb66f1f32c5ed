#include "platform/rtl/WideString.h"

#include <gtest/gtest.h>

TEST(WideString, OneBasedAccessAndEditing) {
    WideString s(u"abcdef");
    EXPECT_EQ(s.Length(), 6);
    EXPECT_EQ(s[1], u'a');
    EXPECT_EQ(s[6], u'f');
    s[2] = u'B';
    EXPECT_EQ(s, WideString(u"aBcdef"));
    EXPECT_EQ(s.SubString(2, 3), WideString(u"Bcd"));
    EXPECT_EQ(s.SubString(5, 100), WideString(u"ef"));
    EXPECT_EQ(s.SubString(0, 2), WideString(u"aB"));
    EXPECT_TRUE(s.SubString(7, 1).IsEmpty());
    EXPECT_EQ(s.Pos(u"cd"), 3);
    EXPECT_EQ(s.Pos(u"x"), 0);
    EXPECT_EQ(s.Pos(WideString()), 0);
    s.Delete(2, 2);
    EXPECT_EQ(s, WideString(u"adef"));
    s.Delete(3, 100);
    EXPECT_EQ(s, WideString(u"ad"));
    s.Insert(u"XY", 2);
    EXPECT_EQ(s, WideString(u"aXYd"));
    s.Insert(u"!", 100);
    EXPECT_EQ(s, WideString(u"aXYd!"));
    s.SetLength(2);
    EXPECT_EQ(s + WideString(u"z"), WideString(u"aXz"));
    EXPECT_LT(WideString(u"a"), WideString(u"b"));
    WideString withZero(std::u16string(u"a\0b", 3));
    EXPECT_EQ(withZero.Length(), 3);
    EXPECT_EQ(withZero.c_bstr()[3], 0);
}

TEST(WideString, AnsiConversionIsWindows1252BothWays) {
    AnsiString ansi("\xB0 \x80 \x9F \xE9 \x81");
    WideString wide = AnsiToWide(ansi);
    EXPECT_EQ(wide, WideString(u"\u00B0 \u20AC \u0178 \u00E9 \u0081"));
    // Every byte comes back, the undefined ones included.
    EXPECT_EQ(WideToAnsi(wide), ansi);
    for (int b = 0; b < 256; ++b) {
        char c;
        ASSERT_TRUE(WideCharToAnsi(AnsiCharToWide(static_cast<unsigned char>(b)), c)) << b;
        EXPECT_EQ(static_cast<unsigned char>(c), b);
    }
    EXPECT_EQ(WideString("abc"), WideString(u"abc"));
    EXPECT_EQ(WideString(AnsiString("\x80")), WideString(u"\u20AC"));
}

TEST(WideString, MissingCharactersBecomeQuestionMarks) {
    EXPECT_EQ(WideToAnsi(u"a\u4E00b"), AnsiString("a?b"));
    // A surrogate pair is one character.
    EXPECT_EQ(WideToAnsi(u"x\U0001F600y"), AnsiString("x?y"));
    EXPECT_EQ(WideToAnsi(WideString(std::u16string(1, static_cast<char16_t>(0xD800)))),
              AnsiString("?"));
    EXPECT_EQ(WideString(u"\u0100").ToAnsi(), AnsiString("?"));
    EXPECT_EQ(WideToAnsi(WideString(std::u16string(u"a\0b", 3))), AnsiString("a\0b", 3));
}
