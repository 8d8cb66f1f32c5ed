/*
 * Pins the edge cases of small numeric and text helpers: two tolerance comparisons, a common
 * prefix length, a tokenizer that works in place, and a parser for a number at the start of a
 * text. Most tests walk a table of inputs and expected results. Two helpers depend on state that
 * outlives a call: the tokenizer continues from a stored cursor when given null, and the parser
 * reads the global FormatSettings, which its test must put back.
 */
#include "BasePack/Utils/Utils.h"
#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct CompareCase {
    double a;
    double b;
    bool equal;
};

// The rows fit the bound |a - b| <= factor * 2^-52 * (|a| + |b|). Next to 1.0 the sum is about 2,
// so a difference of 2^-51 still passes and 2^-50 does not. For DBL_MAX and -DBL_MAX a plain sum
// would overflow to infinity and let anything pass, so that case needs its own care.
TEST(DComp, RelativeToTheSumOfMagnitudes) {
    const CompareCase cases[] = {
        {0.0, 0.0, true},
        {0.0, -0.0, true},
        {1.0, 1.0, true},
        {1.0, 1.0 + 0x1p-52, true},
        {1.0 + 0x1p-52, 1.0, true},
        {1.0, 1.0 + 0x1p-51, true}, // relative difference just under 2^-52
        {1.0, 1.0 + 0x1p-50, false},
        {-1.0, -1.0 - 0x1p-50, false},
        {1.0, -1.0, false},
        {0.1 + 0.2, 0.3, true},
        {1e300, 1e300 * (1 + 0x1p-52), true},
        {1e-300, 1.0000000001e-300, false},
        // No absolute tolerance: zero equals only zero.
        {0.0, 1e-300, false},
        {0.0, DBL_TRUE_MIN, false},
        {DBL_TRUE_MIN, 2 * DBL_TRUE_MIN, false},
        {DBL_TRUE_MIN, DBL_TRUE_MIN, true},
        // Finite values whose magnitudes add up beyond the range stay apart.
        {DBL_MAX, -DBL_MAX, false},
        {DBL_MAX, DBL_MAX / 2, false},
        {DBL_MAX, DBL_MAX, true},
        {DBL_MAX, std::nextafter(DBL_MAX, 0.0), true},
        // An infinite or not-a-number operand compares equal and raises nothing.
        {kNaN, 1.0, true},
        {1.0, kNaN, true},
        {kNaN, kNaN, true},
        {kInf, 1.0, true},
        {-kInf, 0.0, true},
        {kInf, kInf, true},
        {kInf, -kInf, true},
        {kNaN, kInf, true},
    };
    for (const CompareCase& c : cases) {
        EXPECT_EQ(DComp(c.a, c.b), c.equal) << c.a << " vs " << c.b;
        // Swapped operands must give the same answer.
        EXPECT_EQ(DComp(c.b, c.a), c.equal) << c.b << " vs " << c.a;
    }
}

TEST(DComp, FactorWidensTheBound) {
    EXPECT_FALSE(DComp(1.0, 1.0 + 0x1p-50));
    EXPECT_TRUE(DComp(1.0, 1.0 + 0x1p-50, 8));
    EXPECT_FALSE(DComp(1.0, 1.0 + 0x1p-50, 1));
    EXPECT_TRUE(DComp(1.0, 1.0 + 0x1p-52, 1));
    EXPECT_FALSE(DComp(1.0, 1.0 + 0x1p-52, 0));
    EXPECT_TRUE(DComp(1.0, 1.0, 0));
    EXPECT_TRUE(DComp(0.0, 0.0, 0));
    // The sum is 201, so a factor of 1e14 allows a difference of about 4.5 and 1e13 only about
    // 0.45; the actual difference is 1.
    EXPECT_TRUE(DComp(100.0, 101.0, 1e14));
    EXPECT_FALSE(DComp(100.0, 101.0, 1e13));
    EXPECT_TRUE(DComp(kNaN, 1.0, 8));
    EXPECT_TRUE(DComp(kInf, 1.0, 8));
    EXPECT_FALSE(DComp(DBL_MAX, -DBL_MAX, 8));
}

// The same kind of bound with 2^-23 in place of 2^-52, still on double operands. At 1000 it allows
// about 0.00024, so 1000.0001 passes and 1000.001 does not.
TEST(FComp, UsesTheSinglePrecisionEpsilon) {
    const CompareCase cases[] = {
        {0.0, 0.0, true},           {0.0, -0.0, true},
        {1.0, 1.0 + 0x1p-22, true}, {1.0, 1.0 + 0x1p-21, false},
        {1.0, 1.0 + 0x1p-50, true}, {1000.0, 1000.0001, true},
        {1000.0, 1000.001, false},  {0.0, 1e-30, false},
        {DBL_MAX, -DBL_MAX, false}, {kNaN, 5.0, true},
        {kInf, 5.0, true},          {kInf, -kInf, true},
    };
    for (const CompareCase& c : cases) {
        EXPECT_EQ(FComp(c.a, c.b), c.equal) << c.a << " vs " << c.b;
        EXPECT_EQ(FComp(c.b, c.a), c.equal) << c.b << " vs " << c.a;
    }
    EXPECT_TRUE(FComp(1.0, 1.0 + 0x1p-19, 8));
    EXPECT_FALSE(FComp(1.0, 1.0 + 0x1p-19, 2));
    EXPECT_TRUE(FComp(kNaN, 1.0, 2));
}

// Equal strings give INT_MAX, not their length, even when both are empty. A caller can thus tell
// equality from one string being a prefix of the other, which gives the shorter length.
TEST(CommonPrefixLength, CountsAgreeingBytes) {
    struct Case {
        AnsiString a;
        AnsiString b;
        int length;
    };
    // The rows with an embedded NUL pass an explicit length, because a plain literal would end at
    // the NUL. They show that the comparison goes by stored length and counts the NUL as a byte.
    const Case cases[] = {
        {"abc", "abd", 2},
        {"abc", "abc", INT_MAX},
        {"", "", INT_MAX},
        {"", "x", 0},
        {"x", "", 0},
        {"abc", "ab", 2},
        {"ab", "abc", 2},
        {"abc", "ABC", 0},
        {"x\xB0y", "x\xB0z", 2},
        {"x\xB0", "x\xB1", 1},
        {AnsiString("a\0b", 3), AnsiString("a\0c", 3), 2},
        {AnsiString("ab", 2), AnsiString("ab\0", 3), 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CommonPrefixLength(c.a, c.b), c.length)
            << "'" << c.a.c_str() << "' and '" << c.b.c_str() << "'";
    }
}

// All tokens of text up to the null result.
std::vector<std::string> Tokens(std::string text, char delimiter) {
    // StrTokChar writes into its text, so it gets a private, terminated copy.
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    std::vector<std::string> tokens;
    for (char* t = StrTokChar(buffer.data(), delimiter); t; t = StrTokChar(nullptr, delimiter)) {
        tokens.emplace_back(t);
        if (tokens.size() > 100) {
            ADD_FAILURE() << "the tokenizer does not end";
            break;
        }
    }
    return tokens;
}

// With a delimiter other than NUL, n delimiters give n + 1 tokens, so even the empty text yields
// one empty token. The C function strtok would merge neighbouring delimiters instead.
TEST(StrTokChar, KeepsEmptyTokens) {
    using V = std::vector<std::string>;
    EXPECT_EQ(Tokens("a,,b", ','), (V{"a", "", "b"}));
    EXPECT_EQ(Tokens(",a", ','), (V{"", "a"}));
    EXPECT_EQ(Tokens("a,", ','), (V{"a", ""}));
    EXPECT_EQ(Tokens(",,", ','), (V{"", "", ""}));
    EXPECT_EQ(Tokens("", ','), (V{""}));
    EXPECT_EQ(Tokens("abc", ','), (V{"abc"}));
    EXPECT_EQ(Tokens("1 2  3", ' '), (V{"1", "2", "", "3"}));
    EXPECT_EQ(Tokens("x\xB0y\xB0", '\xB0'), (V{"x", "y", ""}));
    // A NUL delimiter ends at the end of the string and reads nothing past it.
    EXPECT_EQ(Tokens("a,b", '\0'), (V{"a,b"}));
}

TEST(StrTokChar, WorksInPlaceWithOneCursor) {
    char text[] = "ab;cd;ef";
    EXPECT_STREQ(StrTokChar(text, ';'), "ab");
    // Nine bytes cover the eight characters and the terminator: the first delimiter has become a
    // NUL and the second is still untouched.
    EXPECT_EQ(std::memcmp(text, "ab\0cd;ef", 9), 0);

    // A new text restarts the cursor, whatever was left of the old one.
    char other[] = "x;y";
    EXPECT_STREQ(StrTokChar(other, ';'), "x");
    EXPECT_STREQ(StrTokChar(nullptr, ';'), "y");
    EXPECT_EQ(StrTokChar(nullptr, ';'), nullptr);
    // Once the text is used up, further calls keep returning null.
    EXPECT_EQ(StrTokChar(nullptr, ';'), nullptr);

    // The delimiter may change from call to call.
    char mixed[] = "k=v;w";
    EXPECT_STREQ(StrTokChar(mixed, '='), "k");
    EXPECT_STREQ(StrTokChar(nullptr, ';'), "v");
    EXPECT_STREQ(StrTokChar(nullptr, ';'), "w");
    EXPECT_EQ(StrTokChar(nullptr, ';'), nullptr);
}

} // namespace

// A point is accepted under both settings, a comma only when it is the user's separator, so "1,5"
// reads as 1 or 1.5. Text without a leading number gives 0, and a number too large for a double
// stops at DBL_MAX with its sign.
TEST(ReadLeadingNumber, TakesTheNumberAtTheStartInEitherDecimalForm) {
    struct Case {
        const char* name;
        const char* text;
        double en; // decimal separator "."
        double de; // decimal separator ","
    };
    const Case cases[] = {
        {"plain", "3.14159", 3.14159, 3.14159},
        {"user's comma", "1,5", 1, 1.5},
        {"blanks and sign", "  -2.5e1xyz", -25, -25},
        {"plus sign", "+7", 7, 7},
        {"trailing text", "12 dB", 12, 12},
        {"second separator ends it", "1,5.25", 1, 1.5},
        {"leading point", ".5", 0.5, 0.5},
        {"leading comma", ",5", 0, 0.5},
        {"point without digits", ".", 0, 0},
        {"sign alone", "-", 0, 0},
        {"empty", "", 0, 0},
        {"word", "Gain", 0, 0},
        {"infinity word", "inf", 0, 0},
        {"signed infinity word", "-Infinity", 0, 0},
        {"not a number word", "nan", 0, 0},
        {"hex prefix reads its zero", "0x1A", 0, 0},
        {"exponent without digits", "2e", 2, 2},
        {"exponent sign without digits", "2e+x", 2, 2},
        {"beyond the range", "1e999", DBL_MAX, DBL_MAX},
        {"beyond the range, negative", "-1e999", -DBL_MAX, -DBL_MAX},
        {"below the smallest", "1e-999", 0, 0},
        {"stops at an embedded NUL", nullptr, 4, 4},
    };
    // The checks in the loop are EXPECT, which do not leave the test on failure, so the line that
    // restores the settings is still reached.
    const TFormatSettings saved = FormatSettings;
    for (const Case& c : cases) {
        // A null text marks the row with an embedded NUL. Its literal is split in two because
        // "\05" would be read as a single octal escape.
        const AnsiString text = c.text ? AnsiString(c.text)
                                       : AnsiString("4\0"
                                                    "5",
                                                    3);
        FormatSettings.DecimalSeparator = '.';
        const double en = ReadLeadingNumber(text);
        FormatSettings.DecimalSeparator = ',';
        const double de = ReadLeadingNumber(text);
        EXPECT_EQ(en, c.en) << c.name;
        EXPECT_EQ(de, c.de) << c.name;
        EXPECT_TRUE(std::isfinite(en) && std::isfinite(de)) << c.name;
    }
    FormatSettings = saved;
}
