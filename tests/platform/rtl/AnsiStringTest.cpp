/*
 * Pins down the byte string's behaviour: comparison, editing by position, formatting and
 * conversion to display text. Most tests run a table of edge cases through one method and compare
 * the whole result, with positions counted from 1 and 0 meaning not found. Contents are bytes with
 * an explicit length, so NULs and values above 0x7F take part like the rest. The locale tests put
 * a decimal comma in force, collect results, and check them against text with a full stop.
 */
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/SysUtils.h"

#include "tests/support/CommonTest.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cstdio>
#include <locale.h>
#include <string>
#include <thread>

namespace {

// Takes the length explicitly, because "a\0b" read as a C string would end after its first byte.
AnsiString Bytes(const char* s, std::size_t n) {
    return AnsiString(s, n);
}

TEST(AnsiString, ComparesBytesAsUnsigned) {
    // 0xB0 ("°" in Windows-1252) sorts after every ASCII byte.
    EXPECT_GT(AnsiString("\xB0"), AnsiString("z"));
    EXPECT_LT(AnsiString("z"), AnsiString("\xB0"));
    EXPECT_GT(AnsiString("\xFF"), AnsiString("\x80"));
    EXPECT_LT(AnsiString("a"), AnsiString("ab"));
    EXPECT_LT(AnsiString(""), AnsiString("a"));
    // As unsigned bytes 0xE4 is 228 and sorts after 0x7F, 127. Compared as signed char it would be
    // -28 and the order would flip.
    EXPECT_GT(AnsiString("a\xE4").Compare(AnsiString("a\x7F")), 0);
    EXPECT_LT(AnsiString("a\x7F").Compare(AnsiString("a\xE4")), 0);
    EXPECT_EQ(AnsiString("abc").Compare(AnsiString("abc")), 0);
    EXPECT_TRUE(AnsiString("abc") == "abc");
    EXPECT_FALSE(AnsiString("abc") == "abd");
}

TEST(AnsiString, KeepsEmbeddedNuls) {
    const AnsiString s = Bytes("a\0b", 3);
    EXPECT_EQ(s.Length(), 3);

    const AnsiString joined = s + Bytes("\0c", 2);
    ASSERT_EQ(joined.Length(), 5);
    EXPECT_EQ(joined.std_str(), std::string("a\0b\0c", 5));

    AnsiString appended = s;
    appended += Bytes("\0", 1);
    EXPECT_EQ(appended.Length(), 4);

    // A NUL does not end the comparison.
    EXPECT_FALSE(Bytes("a\0b", 3) == Bytes("a\0c", 3));
    EXPECT_LT(Bytes("a\0b", 3), Bytes("a\0c", 3));
    EXPECT_FALSE(AnsiString("a") == Bytes("a\0", 2));
    EXPECT_LT(AnsiString("a"), Bytes("a\0", 2));

    // joined holds a, NUL, b, NUL, c at positions 1 to 5, so three bytes from position 2 are NUL,
    // b, NUL.
    EXPECT_EQ(joined.SubString(2, 3), Bytes("\0b\0", 3));
    // The NUL at position 2 is followed by b and does not match, so the search has to go on to
    // position 4.
    EXPECT_EQ(joined.Pos(Bytes("\0c", 2)), 4);
    EXPECT_EQ(joined.Pos(Bytes("b\0c", 3)), 3);

    AnsiString edited = joined;
    // Removes only the first NUL, leaving four bytes; the insertion before position 1 then brings
    // the length to six.
    edited.Delete(2, 1);
    EXPECT_EQ(edited, Bytes("ab\0c", 4));
    edited.Insert(Bytes("\0\0", 2), 1);
    EXPECT_EQ(edited, Bytes("\0\0ab\0c", 6));
}

TEST(AnsiString, Pos) {
    const AnsiString s("abcabc");
    EXPECT_EQ(s.Pos("abc"), 1);
    EXPECT_EQ(s.Pos("bc"), 2);
    EXPECT_EQ(s.Pos("c"), 3);
    EXPECT_EQ(s.Pos("cab"), 3);
    EXPECT_EQ(s.Pos("abcabc"), 1);
    EXPECT_EQ(s.Pos("abcabcd"), 0);
    EXPECT_EQ(s.Pos("x"), 0);
    // An empty needle counts as not found, not as a match at position 1.
    EXPECT_EQ(s.Pos(""), 0);
    EXPECT_EQ(AnsiString().Pos("a"), 0);
    EXPECT_EQ(AnsiString("x\xB0y").Pos("\xB0"), 2);
}

TEST(AnsiString, SubStringClampsToTheString) {
    struct Case {
        int index;
        int count;
        const char* expected;
    };
    // An index below 1 is taken as 1 without shortening the count: (-5, 2) gives "he", not an
    // empty string. The INT_MAX rows need an end computed without int overflow, as 3 + INT_MAX
    // does not fit an int.
    const Case cases[] = {
        {1, 5, "hello"},
        {2, 3, "ell"},
        {5, 1, "o"},
        {5, 10, "o"},
        {6, 1, ""},
        {100, 1, ""},
        {0, 2, "he"},
        {-5, 2, "he"},
        {2, 0, ""},
        {2, -1, ""},
        {1, INT_MAX, "hello"},
        {3, INT_MAX, "llo"},
        {INT_MAX, INT_MAX, ""},
        {INT_MIN, 3, "hel"},
    };
    const AnsiString s("hello");
    for (const Case& c : cases) {
        EXPECT_EQ(s.SubString(c.index, c.count), c.expected)
            << "SubString(" << c.index << ", " << c.count << ")";
    }
    EXPECT_EQ(AnsiString().SubString(1, 1), "");
}

TEST(AnsiString, DeleteIgnoresPositionsOutsideTheString) {
    struct Case {
        int index;
        int count;
        const char* expected;
    };
    // Here a low index is not pulled up to 1 as SubString does: (0, 2) changes nothing, though
    // SubString(0, 2) gives "he". A count past the end is cut, so (5, 10) removes just the last
    // character.
    const Case cases[] = {
        {2, 2, "hlo"},    {1, 5, ""},         {1, 1, "ello"},   {5, 1, "hell"},
        {5, 10, "hell"},  {3, INT_MAX, "he"}, {6, 1, "hello"},  {0, 2, "hello"},
        {-1, 3, "hello"}, {1, 0, "hello"},    {1, -1, "hello"}, {INT_MAX, 1, "hello"},
    };
    for (const Case& c : cases) {
        // Delete edits the string in place, so each row needs a fresh one.
        AnsiString s("hello");
        EXPECT_EQ(s.Delete(c.index, c.count), c.expected)
            << "Delete(" << c.index << ", " << c.count << ")";
    }
}

TEST(AnsiString, InsertClampsThePosition) {
    struct Case {
        int index;
        const char* expected;
    };
    // The text goes before the character at the given position, so for a length of 5 position 6
    // appends. Positions further out on either side act like the nearest end.
    const Case cases[] = {
        {1, "XYhello"}, {3, "heXYllo"},  {5, "hellXYo"},       {6, "helloXY"},       {7, "helloXY"},
        {0, "XYhello"}, {-4, "XYhello"}, {INT_MAX, "helloXY"}, {INT_MIN, "XYhello"},
    };
    for (const Case& c : cases) {
        AnsiString s("hello");
        EXPECT_EQ(s.Insert("XY", c.index), c.expected) << "Insert at " << c.index;
    }
    AnsiString empty;
    EXPECT_EQ(empty.Insert("ab", 1), "ab");
    AnsiString s("abc");
    EXPECT_EQ(s.Insert("", 2), "abc");
}

TEST(AnsiString, TrimCaseAndDelimiters) {
    EXPECT_EQ(AnsiString(" \t a b \r\n").Trim(), "a b");
    EXPECT_EQ(AnsiString(" \t a b \r\n").TrimLeft(), "a b \r\n");
    EXPECT_EQ(AnsiString(" \t a b \r\n").TrimRight(), " \t a b");
    EXPECT_EQ(AnsiString("   ").Trim(), "");
    // A no-break space (0xA0) is text, not a blank.
    EXPECT_EQ(AnsiString("\xA0x\xA0").Trim(), "\xA0x\xA0");

    // Case changes touch ASCII letters only; 0xE4 and 0xC4 are a lower and upper case pair in
    // Windows-1252 but stay as they are, and CompareIC tells them apart too.
    EXPECT_EQ(AnsiString("aBz\xE4\xC4 1").UpperCase(), "ABZ\xE4\xC4 1");
    EXPECT_EQ(AnsiString("AbZ\xE4\xC4 1").LowerCase(), "abz\xE4\xC4 1");
    EXPECT_EQ(AnsiString("ABC").CompareIC("abc"), 0);
    EXPECT_LT(AnsiString("abc").CompareIC("ABD"), 0);
    EXPECT_GT(AnsiString("abcd").CompareIC("ABC"), 0);
    EXPECT_NE(AnsiString("\xC4").CompareIC("\xE4"), 0);
    EXPECT_GT(AnsiString("\xE4").CompareIC("z"), 0);

    // The argument is a set of characters, not a substring. Counting from 1, the separators stand
    // at 3, 7 and 11, and the last one wins.
    EXPECT_EQ(AnsiString("C:\\dir/sub\\file.txt").LastDelimiter("\\/"), 11);
    EXPECT_EQ(AnsiString("file.txt").LastDelimiter("."), 5);
    EXPECT_EQ(AnsiString("file").LastDelimiter("./"), 0);
    EXPECT_EQ(AnsiString("file").LastDelimiter(""), 0);
}

TEST(AnsiString, FormatsWithTheCLibraryRules) {
    EXPECT_EQ(AnsiString::Format("%d|%s|%5.2f|%g|%x", -12, "ab", 3.14159, 0.5, 255),
              "-12|ab| 3.14|0.5|ff");
    EXPECT_EQ(AnsiString(42), "42");
    EXPECT_EQ(AnsiString(-7LL), "-7");
    EXPECT_EQ(AnsiString(4000000000u), "4000000000");
    EXPECT_EQ(AnsiString(0.5), "0.5");
    // A double is written with six significant digits as %g does, so 1234567 is rounded to
    // 1.23457e+06.
    EXPECT_EQ(AnsiString(1234567.0), "1.23457e+06");
    EXPECT_EQ(AnsiString(-2.5e-7), "-2.5e-07");

    // A %c of 0 leaves a NUL inside the result.
    const AnsiString withNul = AnsiString::Format("a%cb", 0);
    EXPECT_EQ(withNul, Bytes("a\0b", 3));

    // Longer than any first guess at the buffer.
    const std::string longText(5000, 'q');
    const AnsiString formatted = AnsiString::Format("<%s>", longText.c_str());
    EXPECT_EQ(formatted.Length(), 5002);
    EXPECT_EQ(formatted, "<" + AnsiString(longText) + ">");

    AnsiString s("old");
    // printf and sprintf replace the contents, while cat_printf keeps them and appends.
    s.printf("%d", 1);
    EXPECT_EQ(s, "1");
    s.sprintf("%s-%s", "x", "y");
    EXPECT_EQ(s, "x-y");
    // 2.25 is exact in binary and lies midway between 2.2 and 2.3; the tie goes to the even digit.
    s.cat_printf("+%.1f", 2.25);
    EXPECT_EQ(s, "x-y+2.2");

    EXPECT_EQ(AnsiString::StringOfChar('x', 3), "xxx");
    EXPECT_EQ(AnsiString::StringOfChar('x', 0), "");
    EXPECT_EQ(AnsiString::StringOfChar('x', -2), "");
}

using qvtest::CommaLocaleName;

// Results are gathered while the comma locale is set and compared after the block has ended.
TEST(AnsiString, FormatsWithAFullStopUnderACommaLocale) {
    const char* name = CommaLocaleName();
    if (!name) {
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    }
    std::string processText;
    AnsiString formatted;
    AnsiString constructed;
    AnsiString viaHelper;
    double parsed = 0;
    AnsiString floatText;
    {
        const qvtest::NumericLocale comma(name);
        ASSERT_TRUE(comma.Set());
        // The C library's own output is the control: unless it shows "1,5", the locale is not in
        // force and the checks below would prove nothing.
        char check[32];
        std::snprintf(check, sizeof check, "%g", 1.5);
        processText = check;

        formatted = AnsiString::Format("%g %.2f", 1.5, 2.25);
        constructed = AnsiString(0.25);
        viaHelper = CFormatDouble("%.3f", 1.5);
        parsed = StrToFloat("1.5");
        FormatSettings.DecimalSeparator = '.';
        floatText = FloatToStr(1.5);
    }

    ASSERT_EQ(processText, "1,5") << "the locale does not use a decimal comma";
    EXPECT_EQ(formatted, "1.5 2.25");
    EXPECT_EQ(constructed, "0.25");
    EXPECT_EQ(viaHelper, "1.500");
    EXPECT_EQ(parsed, 1.5);
    EXPECT_EQ(floatText, "1.5");
}

TEST(AnsiString, FormattingLeavesTheThreadLocaleAsItWas) {
    const char* name = CommaLocaleName();
    if (!name) {
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    }
    std::string ours;
    std::string theirsAfter;
    // uselocale affects only the calling thread, so a worker keeps the comma away from the tests
    // that follow.
    std::thread worker([&] {
        const locale_t comma = newlocale(LC_NUMERIC_MASK, name, static_cast<locale_t>(nullptr));
        const locale_t previous = uselocale(comma);
        ours = AnsiString::Format("%g", 0.75).std_str();
        char buf[32];
        // Plain snprintf runs after Format on the same thread, and its comma shows that Format put
        // back the locale it found.
        std::snprintf(buf, sizeof buf, "%g", 0.75);
        theirsAfter = buf;
        // The earlier locale must be in place again before the comma one is freed, since freeing a
        // locale still in use is undefined.
        uselocale(previous);
        freelocale(comma);
    });
    // The worker writes to ours and theirsAfter by reference, so they may be read only after the
    // join.
    worker.join();
    EXPECT_EQ(ours, "0.75");
    EXPECT_EQ(theirsAfter, "0,75");
}

TEST(AnsiString, DisplayTextIsUtf8OrWindows1252) {
    struct Case {
        std::string bytes;
        std::string display;
    };
    // The text ends at the first NUL, and only the part before it decides the encoding: C2 B0 NUL
    // B0 stays UTF-8 although a lone B0 follows. If that part is valid UTF-8 it passes unchanged,
    // otherwise each of its bytes is converted from Windows-1252. The five bytes without a
    // character there, such as 0x81, become the code point of the same number. The literal "\xB1"
    // "1" is split because a hex escape would swallow the digit.
    const Case cases[] = {
        {"abc", "abc"},
        {"", ""},
        {"45\xB0", "45\xC2\xB0"}, // Windows-1252 degree sign
        {"\xB1"
         "1",
         "\xC2\xB1"
         "1"},                                    // plus-minus
        {"45\xC2\xB0", "45\xC2\xB0"},             // already UTF-8
        {"\xE2\x82\xAC", "\xE2\x82\xAC"},         // UTF-8 euro sign
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"}, // four-byte UTF-8
        {"\x80", "\xE2\x82\xAC"},                 // Windows-1252 euro sign
        {"\x8A\x9F", "\xC5\xA0\xC5\xB8"},
        {"\x93q\x94", "\xE2\x80\x9Cq\xE2\x80\x9D"},
        {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
        {"\xA0\xFF", "\xC2\xA0\xC3\xBF"},
        {"\xC0\xAF", "\xC3\x80\xC2\xAF"},                 // overlong form is no UTF-8
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"}, // surrogate
        {"\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC"}, // above U+10FFFF
        {"\xE2\x82", "\xC3\xA2\xE2\x80\x9A"},                             // truncated sequence
        {"\xC2\xB0\xB0", "\xC3\x82\xC2\xB0\xC2\xB0"}, // one bad byte spoils the whole
        {std::string("a\0\xB0", 3), "a"},
        {std::string("\xB0\0\xC2\xB0", 4), "\xC2\xB0"},
        {std::string("\xC2\xB0\0\xB0", 4), "\xC2\xB0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AnsiString(c.bytes).ToDisplayUtf8(), c.display) << "bytes: " << c.bytes;
    }
}

} // namespace
