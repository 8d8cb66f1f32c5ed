/*
 * Checks the conversions between numbers and text, the exception classes and the command-line
 * record. Tables of literal cases pin the borders, and sweeps over generated values compare the
 * results with the C library or with a second routine that must agree. The generators have fixed
 * seeds, so a failure comes back on the next run. Tests that write reals run under a fixture
 * because FloatToStr, when given no settings, takes its separator from the global FormatSettings.
 */
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/FloatText.h"

#include "tests/support/CommonTest.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

// Adds nothing to its base. TEST_F names a suite after its fixture, so this gives the number tests
// their own suite name along with the base's set-up.
class NumberText : public qvtest::FullStopDecimals {};

// Reals of every kind the number-text routines must agree on: any finite bit
// pattern (every exponent, subnormals included), then reals as measurements
// come, of up to 17 significant digits, `count` of each.
void AddFiniteBitPatternsAndMeasurements(std::mt19937_64& random, int count,
                                         std::vector<double>& values) {
    // Both loops draw from the caller's generator, so changing the count also changes what the
    // caller draws afterwards.
    for (int i = 0; i < count; ++i) {
        const uint64_t bits = random();
        double v = 0;
        std::memcpy(&v, &bits, sizeof v);
        // Infinities and NaNs, about one bit pattern in 2048, are dropped, so this loop may add
        // slightly fewer than count values.
        if (std::isfinite(v)) {
            values.push_back(v);
        }
    }
    std::uniform_real_distribution<double> real(-1e6, 1e6);
    for (int i = 0; i < count; ++i) {
        values.push_back(real(random));
    }
}

// The notation is chosen from the value after rounding to 15 digits, so the cases crowd around the
// two ends of fixed notation.
TEST_F(NumberText, FloatToStrRoundsTo15DigitsAndPicksTheNotation) {
    struct Case {
        double value;
        const char* text;
    };
    // 0.1 + 0.2 is held as 0.30000000000000004, and 15 digits bring it back to "0.3".
    // 9007199254740992 has 16 digits, so its last is rounded away and it goes to scientific
    // notation. A negative zero loses its sign.
    const Case cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {1.0, "1"},
        {-1.5, "-1.5"},
        {123.456, "123.456"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3.0, "0.333333333333333"},
        {2.0 / 3.0, "0.666666666666667"},
        {-2.0 / 3.0, "-0.666666666666667"},
        {1234567.0, "1234567"},
        {100.0, "100"},
        // Whole numbers up to 15 digits are written as integers.
        {-1.0, "-1"},
        {-100.0, "-100"},
        {999999999999999.0, "999999999999999"},
        {-999999999999999.0, "-999999999999999"},
        {9007199254740992.0, "9.00719925474099E15"},
        {-1e15, "-1E15"},
        // Fixed notation runs from the decimal exponent -5 ...
        {1e-5, "0.00001"},
        {1.5e-5, "0.000015"},
        {-1.25e-5, "-0.0000125"},
        {1e-4, "0.0001"},
        // ... to 14.
        {1e14, "100000000000000"},
        {123456789012345.0, "123456789012345"},
        {-987654321098765.0 / 10, "-98765432109876.5"},
        {1e-6, "1E-6"},
        {1.5e-6, "1.5E-6"},
        {-2.5e-10, "-2.5E-10"},
        {1e15, "1E15"},
        {1.5e15, "1.5E15"},
        {1234567890123456.0, "1.23456789012346E15"},
        {1e20, "1E20"},
        {1e100, "1E100"},
        {-1e-100, "-1E-100"},
        // Rounding to 15 digits can carry into the next exponent.
        {999999999999999.9, "1E15"},
        {99999999999999.99, "100000000000000"},
        {9.9999999999999999e-6, "0.00001"},
        {0.000099999999999999995, "0.0001"},
        {123456789.123456789, "123456789.123457"},
        {std::numeric_limits<double>::max(), "1.79769313486232E308"},
        {std::numeric_limits<double>::min(), "2.2250738585072E-308"},
        {std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324"},
        {std::numeric_limits<double>::infinity(), "INF"},
        {-std::numeric_limits<double>::infinity(), "-INF"},
        {std::numeric_limits<double>::quiet_NaN(), "NAN"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FloatToStr(c.value), c.text) << "value " << c.value;
    }
}

// A number's text as its significant digits (no leading or trailing
// zeros) and the decimal exponent of the first, so that fixed and
// scientific notation compare: "-0.00150" and "1.5E-3" are both "15e-3".
std::string DigitsAndExponent(std::string_view text) {
    // The sign is taken off first, so that the digit count before the point below counts digits
    // alone.
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) {
        text.remove_prefix(1);
    }
    int exponent = 0;
    if (const std::size_t e = text.find_first_of("eE"); e != std::string_view::npos) {
        std::string_view power = text.substr(e + 1);
        // std::from_chars does not accept a leading '+', which "%.14E" writes, as in "E+05"; left
        // in place, it would leave the exponent at 0.
        if (!power.empty() && power.front() == '+') {
            power.remove_prefix(1);
        }
        std::from_chars(power.data(), power.data() + power.size(), exponent);
        text = text.substr(0, e);
    }
    const std::size_t point = text.find('.');
    // Without a point, each character left is a digit of the whole part.
    const int whole = static_cast<int>(point == std::string_view::npos ? text.size() : point);
    std::string digits;
    for (const char c : text) {
        if (c != '.') {
            digits += c;
        }
    }
    const std::size_t first = digits.find_first_not_of('0');
    // A text of zeros alone has no first significant digit; it becomes "0" whatever its sign or
    // exponent.
    if (first == std::string::npos) {
        return "0";
    }
    // The first digit of the text stands for the power whole - 1, and each leading zero lowers
    // that by one. For "0.00150" the digits are "000150", whole is 1 and first is 3, giving -3.
    // For "123.456" whole is 3 and first is 0, giving 2.
    exponent += whole - 1 - static_cast<int>(first);
    digits = digits.substr(first);
    // The first digit is now nonzero, so the search finds one and the erase cannot empty the
    // string.
    digits.erase(digits.find_last_not_of('0') + 1);
    return (negative ? "-" : "") + digits + "e" + std::to_string(exponent);
}

// The C library's "%.14E" is correctly rounded from the binary value: the
// reference for every kind of real, above all those whose shortest digits
// lie close to half way between two 15-digit decimals.
TEST_F(NumberText, FloatToStrHasTheCorrectlyRoundedDigitsOfEveryReal) {
    std::mt19937_64 random{58};
    std::vector<double> values;
    AddFiniteBitPatternsAndMeasurements(random, 30000, values);
    // Near ties: a 15-digit decimal with a 16th digit 5 (or 17th digits 45 to
    // 55), read as the nearest real, and that real's neighbours.
    std::uniform_int_distribution<long long> fifteen(100000000000000LL, 999999999999999LL);
    // Together with the 17 digits drawn, powers from 293 up overflow to infinity. Both texts are
    // then "INF" and compare equal.
    std::uniform_int_distribution<int> power(-300, 300);
    // The first of 17 digits stands 16 places above the power, so -21 to -2 give decimal exponents
    // -5 to 14: exactly the range of fixed notation.
    std::uniform_int_distribution<int> shownFixed(-21, -2);
    for (int i = 0; i < 10000; ++i) {
        char text[48];
        // Runs through 45 to 55, so the digits beyond the 15th fall just below, on and just above
        // the half.
        const int tail = 45 + i % 11;
        std::snprintf(text, sizeof text, "%lld%02de%d", fifteen(random), tail,
                      i % 2 ? power(random) : shownFixed(random));
        const double v = std::strtod(text, nullptr);
        // The neighbours matter because the nearest real may lie on either side of the decimal
        // tie, and each side must round its own way.
        values.push_back(v);
        values.push_back(std::nextafter(v, 0.0));
        values.push_back(std::nextafter(v, 1e308));
    }
    // Exact ties at the 16th digit.
    for (const double tie :
         {123456789012345.5, 123456789012344.5, -98765432109876.25, 0.000012345678901234375}) {
        // These values are held exactly, so no stray bit decides the direction. With ties going to
        // the even digit, 123456789012344.5 gives a last digit of 4 and 123456789012345.5 gives 6;
        // always rounding halves up would fail on the first.
        values.push_back(tie);
    }
    int wrong = 0;
    for (const double v : values) {
        // Whole numbers below 1e15 fit in 15 digits, so no rounding is at stake; the table of
        // literal cases covers their form.
        if (v == 0 || (std::fabs(v) < 1e15 && std::trunc(v) == v)) {
            continue;
        }
        char expected[48];
        std::snprintf(expected, sizeof expected, "%.14E", v);
        const AnsiString shown = FloatToStr(v);
        // The texts are compared by digits and exponent because FloatToStr may choose fixed
        // notation where the reference is scientific. The counter rises on each mismatch, but just
        // the first five are printed.
        if (DigitsAndExponent(shown.view()) != DigitsAndExponent(expected) && ++wrong <= 5) {
            ADD_FAILURE() << expected << " shown as " << shown.c_str();
        }
    }
    EXPECT_EQ(wrong, 0);
}

// The form of a real's text, found without writing it, tells the text but
// for its digits: each real's pattern is its text with every digit before
// any exponent written '0', under either separator.
TEST_F(NumberText, AFormsPatternIsTheRealsTextWithItsDigitsMasked) {
    std::mt19937_64 random{61};
    // Several values change form only through rounding. 99999.99999999999 has 16 digits and
    // becomes 100000, so its pattern is "000000" with no point; 9.999999999999999e-6 carries up to
    // 0.00001 and so leaves scientific notation.
    std::vector<double> values = {0.0,
                                  -0.0,
                                  1.0,
                                  -7.0,
                                  1200.0,
                                  -1e14,
                                  999999999999999.0,
                                  1e15,
                                  -1e15,
                                  123456789012345.5,
                                  0.5,
                                  -0.000012345,
                                  1e-5,
                                  9.999999999999999e-6,
                                  0.00001000000000000001,
                                  99999.99999999999,
                                  9.9999999999999999e14,
                                  1.5e300,
                                  -2.5e-300,
                                  5e-324,
                                  std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::min()};
    AddFiniteBitPatternsAndMeasurements(random, 20000, values);
    // Divided by 1e3 and rounded, these draws are whole numbers from -1000 to 1000. Scaled by 1e-8
    // to 1e16, they cross both ends of fixed notation.
    std::uniform_real_distribution<double> real(-1e6, 1e6);
    std::uniform_int_distribution<int> power(-8, 16);
    for (int i = 0; i < 20000; ++i) {
        // Few digits at every scale, whole numbers among them.
        values.push_back(std::round(real(random) / 1e3) * std::pow(10.0, power(random)));
    }
    for (const char separator : {'.', ','}) {
        // The separator goes in through local settings, so the global ones stay as they are.
        TFormatSettings settings;
        settings.DecimalSeparator = separator;
        int wrong = 0;
        for (const double v : values) {
            char text[kFloatTextMax];
            std::string masked(text, FloatToChars(v, text, settings));
            // Masking stops at 'E' because the exponent is part of the form: 1.5e300 must give
            // "0.0E300".
            for (std::size_t i = 0; i < masked.size() && masked[i] != 'E'; ++i) {
                if (masked[i] >= '0' && masked[i] <= '9') {
                    masked[i] = '0';
                }
            }
            TFloatTextForm form;
            // Each value here is finite and so must have a form; going on without one would
            // compare an unfilled structure.
            ASSERT_TRUE(FloatTextForm(v, form)) << masked;
            char pattern[kFloatTextMax];
            const std::string shape(pattern, FloatFormPattern(form, pattern, separator));
            if (shape != masked && ++wrong <= 5) {
                ADD_FAILURE() << std::string(text, FloatToChars(v, text, settings))
                              << " has the pattern " << shape;
            }
        }
        EXPECT_EQ(wrong, 0) << "separator " << separator;
    }
    // INF, -INF and NAN are words without digits to mask, so the call must answer false for them.
    TFloatTextForm form;
    for (const double word :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity()}) {
        EXPECT_FALSE(FloatTextForm(word, form)) << word;
    }
}

TEST_F(NumberText, IntToStrWritesTheCLibrarysDecimalText) {
    // The smallest long long has no positive counterpart, so an implementation that negates first
    // and then writes digits would overflow on it.
    for (const long long value :
         {0LL, 7LL, -7LL, 10LL, -10LL, 2147483647LL, -2147483648LL, 1000000000000LL,
          std::numeric_limits<long long>::max(), std::numeric_limits<long long>::min()}) {
        char expected[32];
        std::snprintf(expected, sizeof expected, "%lld", value);
        EXPECT_EQ(IntToStr(value), expected);
    }
}

TEST_F(NumberText, FloatToStrUsesTheDecimalSeparatorOfTheSettings) {
    // The comma takes the place of the point in both notations, and a number without a fraction
    // shows no separator at all.
    FormatSettings.DecimalSeparator = ',';
    EXPECT_EQ(FloatToStr(1.5), "1,5");
    EXPECT_EQ(FloatToStr(-0.00001), "-0,00001");
    EXPECT_EQ(FloatToStr(1.5e20), "1,5E20");
    EXPECT_EQ(FloatToStr(100.0), "100");
    EXPECT_EQ(FloatToStr(1e-7), "1E-7");

    // Settings passed as an argument win over the global ones, which still hold the comma at this
    // point.
    TFormatSettings point;
    point.DecimalSeparator = '.';
    EXPECT_EQ(FloatToStr(1.5, point), "1.5");
    EXPECT_EQ(IntToStr(-2147483648LL), "-2147483648");
    EXPECT_EQ(IntToStr(1234567), "1234567");
}

TEST(StrToInt, AcceptsSignedDecimalsWithSurroundingBlanks) {
    struct Case {
        const char* text;
        int value;
    };
    // The smallest int is written as -2147483647 - 1 because 2147483648 by itself does not fit an
    // int. Reading it must not go through a positive int either.
    const Case cases[] = {
        {"0", 0},
        {"42", 42},
        {"-42", -42},
        {"+42", 42},
        {"007", 7},
        {"-0", 0},
        {" 42", 42},
        {"42 ", 42},
        {"\t 42\r\n", 42},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"+2147483647", 2147483647},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StrToInt(c.text), c.value) << "text '" << c.text << "'";
        // No case expects -1, so a call that answered true without storing a value would show up.
        int value = -1;
        EXPECT_TRUE(TryStrToInt(c.text, value));
        EXPECT_EQ(value, c.value);
    }
}

TEST(StrToInt, RejectsAnythingElse) {
    // 4294967296 is 2 to the 32nd and would pass as 0 if cut to 32 bits. Strings built with a
    // length keep their zero byte, which must count as a wrong character and not as the end. Split
    // literals keep an escape from swallowing the digits after it: "\xA042" would be read as one
    // hexadecimal escape.
    const std::string cases[] = {
        "",
        " ",
        "abc",
        "12abc",
        "1 2",
        "2147483648",
        "-2147483649",
        "4294967296",
        "99999999999999999999",
        "1.0",
        "1e3",
        "0x10",
        "+-1",
        "-+1",
        "-",
        "+",
        "--1",
        "\v42",
        "42\f",
        "\xA0"
        "42",
        std::string("42\0", 3),
        std::string("4\0"
                    "2",
                    3),
    };
    for (const std::string& text : cases) {
        // All three ways of calling are held to the same refusals: the Try form returns false and
        // leaves its output alone, the plain form throws, and the Def form returns the given
        // default.
        int value = 1234;
        EXPECT_FALSE(TryStrToInt(text, value)) << "text '" << text << "'";
        EXPECT_EQ(value, 1234) << "a failed conversion changed the value";
        EXPECT_THROW(StrToInt(text), EConvertError) << "text '" << text << "'";
        EXPECT_EQ(StrToIntDef(text, -5), -5);
    }
}

TEST(StrToInt, ErrorNamesTheText) {
    try {
        StrToInt("abc");
        // FAIL leaves the test at once, so a call that does not throw cannot pass unnoticed.
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message, "'abc' is not a valid integer value");
    }
    // The conversion error is one of the class library's exceptions.
    EXPECT_THROW(StrToInt("x"), Exception);
    // The string's own conversions keep the same rules: blanks around the number are allowed, and
    // bad text yields the default.
    EXPECT_EQ(AnsiString(" 17 ").ToInt(), 17);
    EXPECT_EQ(AnsiString("x").ToIntDef(3), 3);
}

TEST(StrToFloat, AcceptsCDecimalNumbersWithSurroundingBlanks) {
    struct Case {
        const char* text;
        double value;
    };
    // The comparison is exact, so each text must give the nearest double and not just a close one.
    // A number too small to hold is accepted as zero, whereas one too large is refused in the next
    // test.
    const Case cases[] = {
        {"0", 0.0},
        {"1.5", 1.5},
        {"-1.5", -1.5},
        {"+1.5", 1.5},
        {".5", 0.5},
        {"5.", 5.0},
        {"-.25", -0.25},
        {"007.5", 7.5},
        {"1e3", 1000.0},
        {"1E-3", 0.001},
        {"1.5e+10", 1.5e10},
        {"2.5E007", 2.5e7},
        {" 2.5 ", 2.5},
        {"\t-3\r\n", -3.0},
        {"0.1", 0.1},
        {"1.7976931348623157e308", std::numeric_limits<double>::max()},
        {"4.9406564584124654e-324", std::numeric_limits<double>::denorm_min()},
        // Too small to hold: the nearest double, zero.
        {"1e-400", 0.0},
        {"123456789012345678901234567890", 1.2345678901234568e29},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StrToFloat(c.text), c.value) << "text '" << c.text << "'";
    }
    // Zero and negative zero compare equal, so the sign has to be checked apart.
    EXPECT_TRUE(std::signbit(StrToFloat("-0")));
    EXPECT_EQ(AnsiString("0.25").ToDouble(), 0.25);
}

TEST(StrToFloat, RejectsAnythingElse) {
    // strtod by itself would accept "inf", "nan" and "0x1p3", so refusing them needs a check of
    // its own. "1e400" must fail and not come back as infinity, and a full stop is required, so
    // "1,5" fails too.
    const std::string cases[] = {
        "",
        " ",
        "abc",
        "1,5",
        "1.5x",
        "1e",
        "1e+",
        "e5",
        ".",
        "-",
        "+",
        "-.",
        "..5",
        "1..5",
        "1.5.",
        "1.5 2",
        "inf",
        "-inf",
        "INF",
        "nan",
        "NAN",
        "infinity",
        "0x1p3",
        "0x10",
        "1e400",
        "-1e400",
        "--1",
        "+-1",
        "1e5.5",
        "\v1",
        "\xA0"
        "1",
        std::string("1.5\0", 4),
    };
    for (const std::string& text : cases) {
        // The start value is one that no accepted reading here would leave by chance, so any write
        // on failure is seen.
        double value = 12.5;
        EXPECT_FALSE(TryStrToFloat(text, value)) << "text '" << text << "'";
        EXPECT_EQ(value, 12.5) << "a failed conversion changed the value";
        EXPECT_THROW(StrToFloat(text), EConvertError) << "text '" << text << "'";
    }
    try {
        StrToFloat("abc");
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message, "'abc' is not a valid floating point value");
    }
}

// The quick reading of a number gives what the C library's strtod gives,
// bit for bit, and refuses what it refuses.
TEST(StrToFloat, ReadsAsTheCLibraryDoes) {
    auto check = [](const std::string& text) {
        // Both outputs start alike. When both readers refuse a text and leave the output alone,
        // the bits still match, so the one comparison serves accepted and refused texts.
        double quick = 12.5;
        double reference = 12.5;
        const bool quickRead = TryStrToFloat(text, quick);
        const bool referenceRead = TryStrToFloatByCLibrary(text, reference);
        EXPECT_EQ(quickRead, referenceRead) << "text '" << text << "'";
        uint64_t quickBits = 0;
        uint64_t referenceBits = 0;
        // Bits are compared because == would take 0 and -0 as the same.
        std::memcpy(&quickBits, &quick, sizeof quick);
        std::memcpy(&referenceBits, &reference, sizeof reference);
        EXPECT_EQ(quickBits, referenceBits) << "text '" << text << "'";
    };
    // 9007199254740993 is 2 to the 53rd plus 1, midway between two doubles, and a single far digit
    // tips it upwards. 2.4703282292062327e-324 lies just under half the smallest subnormal and
    // reads as 0, while the same number ending in 8 reads as that subnormal.
    // 1.7976931348623158e308 still rounds to the largest double; ending in 9 it overflows.
    const std::string hard[] = {
        // Halfway between two doubles, and one unit of the last place either side.
        "9007199254740993",
        "9007199254740992.5",
        "9007199254740993.0000000000000001",
        "0.1",
        "0.30000000000000004",
        "2.2250738585072011e-308",
        "2.2250738585072014e-308",
        "4.9406564584124654e-324",
        "2.4703282292062327e-324",
        "2.4703282292062328e-324",
        "1e-400",
        "-1e-400",
        "1e309",
        "-1e309",
        "1.7976931348623157e308",
        "1.7976931348623158e308",
        "1.7976931348623159e308",
        "-0",
        "+0",
        "+.5",
        "-.5e-3",
        "123456789012345678901234567890123456789012345678901234567890",
        "0." + std::string(400, '0') + "1",
        "1" + std::string(400, '0'),
        "7.2057594037927933e16",
        "1e23",
        "8.988465674311579e307",
        " 1.5 ",
        "\t-2.5e+3\r\n",
        "1e",
        "1.5x",
        "nan",
        "inf",
        "0x1p3",
        "",
        ".",
        "-",
        "+-1",
        "1,5",
        "5.",
        "00000000000000000000000000001.25e-0000000000000000000003"};
    for (const std::string& text : hard)
        check(text);
    // Shortest, 17-digit and short forms of doubles all over the range, and
    // strings of digits with points and exponents anywhere.
    std::mt19937_64 random(20261213);
    char buffer[64];
    for (int i = 0; i < 20000; ++i) {
        uint64_t bits = random();
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        // The texts of infinities and NaNs are words, and the list above already covers those.
        if (!std::isfinite(value))
            continue;
        // to_chars writes no terminating zero, so the string is bounded by the end pointer it
        // returns.
        check(std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr));
        std::snprintf(buffer, sizeof buffer, "%.17g", value);
        check(buffer);
        std::snprintf(buffer, sizeof buffer, "%.3e", value);
        check(buffer);
        std::string digits;
        // Up to 40 digits go well past the 17 that identify a double, so digits a quick reader
        // might drop can still decide the rounding.
        const int length = 1 + static_cast<int>(random() % 40);
        for (int k = 0; k < length; ++k)
            digits += static_cast<char>('0' + random() % 10);
        // The position may be 0 or the full length, giving texts such as ".52" and "52.".
        if (random() % 2)
            digits.insert(random() % (digits.size() + 1), ".");
        // The exponent runs from -350 to 349, past both ends of what a double can hold, so
        // overflow and underflow come up as well.
        if (random() % 2)
            digits += "e" + std::to_string(static_cast<int>(random() % 700) - 350);
        check(digits);
    }
}

TEST_F(NumberText, FloatToStrReadsBackWithAFullStop) {
    const double values[] = {0.1, -1.5e-6, 1e20, 123456.789, 2.0 / 3.0, 1e-5, 1e15};
    for (const double v : values) {
        const double back = StrToFloat(FloatToStr(v));
        // Writing keeps 15 digits, which is off by at most 5e-15 of the value; the tolerance of
        // 1e-14 leaves room for that and would still catch a wrong 14th digit.
        EXPECT_NEAR(back, v, std::fabs(v) * 1e-14) << FloatToStr(v).c_str();
    }
}

TEST(CFormatDouble, FormatsOneDoubleAndFallsBackToG) {
    EXPECT_EQ(CFormatDouble("%g", 0.5), "0.5");
    EXPECT_EQ(CFormatDouble("%.3f mm", 1.5), "1.500 mm");
    // A doubled percent sign is plain text and does not count as a conversion. The width of 8
    // includes the sign, hence "+0002.50".
    EXPECT_EQ(CFormatDouble("%% %+08.2lf %%", 2.5), "% +0002.50 %");
    EXPECT_EQ(CFormatDouble("%E", 1e10), "1.000000E+10");
    // Anything that is not exactly one conversion of a double formats as "%g".
    const char* const rejected[] = {"%d", "%s", "%g %g", "no conversion", "%*g",     "%.*f", "%Lf",
                                    "%n", "%",  "%5",    "%1000g",        "%.1000f", nullptr};
    for (const char* format : rejected) {
        EXPECT_FALSE(IsSingleDoubleFormat(format)) << (format ? format : "(null)");
        EXPECT_EQ(CFormatDouble(format, 1234567.0), "1.23457e+06") << (format ? format : "(null)");
    }
    // Width and precision may have three digits each; the four-digit 1000 was refused above for
    // both.
    EXPECT_TRUE(IsSingleDoubleFormat("%999.999G"));
}

TEST(Exceptions, FormOneHierarchyApartFromTheStandardOne) {
    // A handler for std::exception does not catch these classes, so code that must stop both kinds
    // needs a handler for each. The static_asserts fail the build, not the run.
    static_assert(!std::is_base_of_v<std::exception, Exception>);
    static_assert(std::is_base_of_v<Exception, EConvertError>);
    static_assert(std::is_base_of_v<EMathError, EZeroDivide>);
    static_assert(std::is_base_of_v<EMathError, EInvalidOp>);
    static_assert(std::is_base_of_v<EMathError, EOverflow>);
    static_assert(std::is_base_of_v<Exception, EMathError>);
    try {
        throw EZeroDivide("Floating point division by zero");
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, "Floating point division by zero");
        EXPECT_NE(dynamic_cast<const EZeroDivide*>(&e), nullptr);
        EXPECT_EQ(dynamic_cast<const EOverflow*>(&e), nullptr);
    }
}

TEST(CommandLine, ParamStrAnswersTheRecordedArgumentsAndTheExecutable) {
    const char* argv[] = {"relative/name", "a.dat", "", "with space.dat"};
    SetProgramArguments(4, argv);
    // The program name is not counted, so four entries give three parameters.
    EXPECT_EQ(ParamCount(), 3);
    EXPECT_EQ(ParamStr(1), "a.dat");
    // An empty argument and an index out of range both answer "", so only ParamCount tells them
    // apart.
    EXPECT_EQ(ParamStr(2), "");
    EXPECT_EQ(ParamStr(3), "with space.dat");
    EXPECT_EQ(ParamStr(4), "");
    EXPECT_EQ(ParamStr(-1), "");
    // The executable as the system names it, not as the command line did.
    char self[4096] = {};
    // readlink does not terminate what it writes. The zeroed buffer and the byte held back keep
    // self a proper string.
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    EXPECT_EQ(ParamStr(0), self);

    // The array still holds "a.dat" at index 1, but the count passed decides, so ParamStr(1) is
    // empty.
    SetProgramArguments(1, argv);
    EXPECT_EQ(ParamCount(), 0);
    EXPECT_EQ(ParamStr(1), "");
    // With not even a program name the count must be 0, not -1.
    SetProgramArguments(0, nullptr);
    EXPECT_EQ(ParamCount(), 0);
}

} // namespace
