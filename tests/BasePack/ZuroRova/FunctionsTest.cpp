/*
 * Tests the grid's built-in worksheet functions by evaluating formula text and comparing the text
 * it shows, so that values and error codes are checked the same way. A test first fills cells by
 * column, then runs a table of formulas that read those cells, so the filling has to come first.
 * Where text would not be enough, as with random results, the clock or the type of a date, the
 * test looks at the evaluated value itself. The clock and the format settings are replaced at the
 * end of their tests, after the tables that do not need them.
 */
#include "ZuroRovaTestSupport.h"

namespace {

using zrtest::GridTest;
using zrtest::Utf8;
using zrtest::W;

// One row of a table: the formula and the exact text expected from it. An error is expected as its
// code, such as #N/A, in the same field as a number.
struct Case {
    const char* formula;
    const char* shown;
};

class FunctionsTest : public GridTest {
protected:
    // Evaluates the rows in order against the cells filled so far. EXPECT_EQ does not stop the
    // loop, so one run reports each row that fails.
    void Check(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            // The rows share one EXPECT line, so the trace is what names the failing formula.
            SCOPED_TRACE(c.formula);
            EXPECT_EQ(EvalText(c.formula), c.shown);
        }
    }
    // Fills a column downwards from row 1: with col "B", index 0 goes to B1 and index 2 to B3. An
    // empty Variant takes up a row too, so the values after it keep their places.
    void Column(const char* col, std::vector<Variant> values) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            const std::string name = std::string(col) + std::to_string(i + 1);
            Cell(name.c_str())->SetValue(values[i]);
        }
    }
};

TEST_F(FunctionsTest, RegistryHas124NamesInLookupOrder) {
    const auto& table = GridFunctions();
    // An ASSERT, because the index checks below mean little once the table has a different size.
    ASSERT_EQ(table.size(), 124u);
    // Looking each name up must lead back to its own index. This also rules out duplicates: a name
    // stored at 3 and 7 could return only one of the two and would fail at the other.
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(FindGridFunction(table[i].Name), static_cast<int>(i)) << table[i].Name.c_str();
    }
    EXPECT_EQ(FindGridFunction("sum"), FindGridFunction("SUM"));
    EXPECT_EQ(FindGridFunction("NOPE"), -1);
    // ATAN is the beginning of both other names, and '2' comes before 'H' in character order, so
    // these two checks fix the order where names differ only in their ending.
    EXPECT_LT(FindGridFunction("ATAN"), FindGridFunction("ATAN2"));
    EXPECT_LT(FindGridFunction("ATAN2"), FindGridFunction("ATANH"));
}

TEST_F(FunctionsTest, Mathematical) {
    // Only A1 counts when SUM reads this range, giving 1: text, TRUE and the empty cell are passed
    // over. Written directly as arguments, "2" and TRUE do count: 1 + 2 + 1 = 4.
    Column("A", {Variant(1.0), Variant(WideString(u"2")), Variant(true), Variant()});
    Column("B", {Variant(1.0), Variant(5.0), Variant(9.0)});
    // The values differ from those in B, so SUMIF shows which range it adds up: ">4" matches rows
    // 2 and 3 of B, and the sum is 20 + 30 = 50 from C instead of 5 + 9 = 14.
    Column("C", {Variant(10.0), Variant(20.0), Variant(30.0)});
    // Many rows sit on an edge. MOD takes the sign of the divisor: -7 + 3*3 = 2. ROUND moves
    // halves away from zero, INT goes down and TRUNC cuts towards zero. The SUM, FACT(13) and
    // LCM(65536,65537) results do not fit in a signed 32-bit integer, so integer arithmetic of
    // that width would show.
    Check({
        {"SUM(A1:A4)", "1"},
        {"SUM(1,\"2\",TRUE)", "4"},
        {"SUM(2147483647,1)", "2147483648"},
        {"INT(-2)", "-2"},
        {"INT(-2.5)", "-3"},
        {"MOD(-6,3)", "0"},
        {"MOD(-7,3)", "2"},
        {"MOD(5,0)", "#DIV/0!"},
        {"ROUND(2.5,0)", "3"},
        {"ROUND(-2.5,0)", "-3"},
        {"ROUND(1234,-2)", "1200"},
        {"ROUND(1.5,400)", "1.5"},
        {"ROUND(1.5,-400)", "0"},
        {"ROUNDUP(1.21,1)", "1.3"},
        {"ROUNDDOWN(-1.29,1)", "-1.2"},
        {"TRUNC(8.9)", "8"},
        {"EVEN(2.5)", "4"},
        {"EVEN(-0.5)", "-2"},
        {"ODD(0)", "1"},
        {"ODD(-2)", "-3"},
        {"EVEN(3e10)", "30000000000"},
        {"CEILING(-2.5,1)", "#NUM!"},
        {"CEILING(5,0)", "0"},
        {"CEILING(2.5,1)", "3"},
        {"FLOOR(5,0)", "#DIV/0!"},
        {"FLOOR(-2.5,-1)", "-2"},
        {"MROUND(11,3)", "12"},
        {"FACT(13)", "6227020800"},
        {"FACT(0)", "1"},
        {"FACTDOUBLE(7)", "105"},
        {"COMBIN(5,2)", "10"},
        {"COMBIN(60,30)", "1.18264581564861E17"},
        {"MULTINOMIAL(2,3)", "10"},
        {"GCD(12,18)", "6"},
        {"GCD(0,0)", "0"},
        {"LCM(4,6)", "12"},
        {"LCM(4,0)", "#Syntax!"},
        {"LCM(65536,65537)", "4295032832"},
        {"LOG(8,2)", "3"},
        {"LOG(100)", "2"},
        {"LOG(8,1)", "#DIV/0!"},
        {"POWER(-8,1/3)", "#NUM!"},
        {"POWER(2,10)", "1024"},
        {"EXP(1000)", "#NUM!"},
        {"SQRT(-1)", "#NUM!"},
        {"ACOS(2)", "#NUM!"},
        {"ATAN2(0,0)", "#DIV/0!"},
        {"DEGREES(PI())", "180"},
        {"SIGN(-3)", "-1"},
        {"QUOTIENT(7,2)", "3"},
        {"QUOTIENT(TRUE,1)", "#VALUE!"},
        {"SUMSQ(3,4)", "25"},
        {"PRODUCT(B1:B3)", "45"},
        {"SUMIF(B1:B3,\">4\")", "14"},
        {"SUMIF(B1:B3,\"5\")", "5"},
        {"SUMIF(B1:B3,\"<>5\")", "10"},
        {"SUMIF(B1:B3,\">4\",C1:C3)", "50"},
        {"RANDBETWEEN(1,3e10)", "#NUM!"},
        {"RANDBETWEEN(5,1)", "#NUM!"},
    });
    // The result is random, so only its range can be checked: 0 is allowed, 1 is not.
    const double r = Eval("RAND()").AsDouble();
    EXPECT_GE(r, 0);
    EXPECT_LT(r, 1);
    // Both bounds belong to the range, so 3 and 4 are equally valid.
    const int between = Eval("RANDBETWEEN(3,4)").AsInt();
    EXPECT_TRUE(between == 3 || between == 4);
}

TEST_F(FunctionsTest, CountingAndStatistics) {
    // COUNT takes only the number in A1, while COUNTA takes all four cells, the error included.
    // MAX over the same cells returns that error.
    Column("A", {Variant(1.0), Variant(WideString(u"1")), Variant(true), ErrorNA});
    // The two 5s hold ranks 1 and 2, so LARGE with 2 is still 5. The empty B4 is ranked as 0 by
    // LARGE but ignored by MIN, which gives 3.
    Column("B", {Variant(5.0), Variant(5.0), Variant(3.0), Variant()});
    // COUNTIF with ">2" expects 2 here: 7 matches, 1 does not, and the text x counts as a match.
    Column("C", {Variant(1.0), Variant(WideString(u"x")), Variant(7.0)});
    Column("D", {Variant(1.0), Variant(2.0), Variant(3.0)});
    // Exactly twice column D, so correlation 1, slope 2 and intercept 0 come out without rounding.
    Column("E", {Variant(2.0), Variant(4.0), Variant(6.0)});
    // An empty cell and an empty text are both blank to COUNTBLANK; a 0 is not, hence 2.
    Column("F", {Variant(), Variant(WideString(u"")), Variant(0.0)});
    // With no number in the range, MAX falls back to 0, while MEDIAN and STDEVP report different
    // errors.
    Column("G", {Variant(WideString(u"a")), Variant(WideString(u"b"))});
    Check({
        {"AVERAGE(\"1\",\"2\")", "1.5"}, {"AVERAGE(\"abc\")", "#Syntax!"},
        {"AVERAGE(Z1:Z3)", "#DIV/0!"},   {"COUNT(A1:A4)", "1"},
        {"COUNT(\"1\",TRUE)", "2"},      {"COUNTA(A1:A4)", "4"},
        {"COUNTBLANK(F1:F3)", "2"},      {"COUNTIF(C1:C3,\">2\")", "2"},
        {"COUNTIF(Z1,\"x\")", "0"},      {"MAX(G1:G2)", "0"},
        {"MAX(1,\"5\")", "5"},           {"MIN(B1:B4)", "3"},
        {"MEDIAN(1,3,2,4)", "2.5"},      {"MEDIAN(G1:G2)", "#NUM!"},
        {"LARGE(B1:B3,2)", "5"},         {"LARGE(B1:B4,4)", "0"},
        {"LARGE(B1:B3,0)", "#NUM!"},     {"SMALL(B1:B3,4)", "#NUM!"},
        {"STDEV(5)", "#DIV/0!"},         {"VARP(5)", "0"},
        {"STDEVP(G1:G2)", "#DIV/0!"},    {"VAR(D1:D3)", "1"},
        {"CORREL(D1:D3,E1:E3)", "1"},    {"SLOPE(E1:E3,D1:D3)", "2"},
        {"INTERCEPT(E1:E3,D1:D3)", "0"}, {"COVAR(D1:D3,E1:E2)", "#N/A"},
        {"MAX(A1:A4)", "#N/A"},
    });
}

// The two-range functions on data whose means are not 0 and whose ranges hold
// a pair that is left out, so that dividing by n - 1, counting the left-out
// pair, skipping the means or swapping the arguments each shows.
TEST_F(FunctionsTest, PairFunctionsUseTheUsedPairsAndDivideByTheirCount) {
    // Set 1: row 3 is left out (text in A), so the pairs are
    // (1,3) (2,5) (4,4) (5,8): n = 4, mean of A = 12/4 = 3, mean of B = 20/4 = 5.
    // Deviations of A: -2 -1 1 2; of B: -2 0 -1 3.
    // Sab = 4+0-1+6 = 9, Saa = 4+1+1+4 = 10, Sbb = 4+0+1+9 = 14.
    Column("A",
           {Variant(1.0), Variant(2.0), Variant(WideString(u"t")), Variant(4.0), Variant(5.0)});
    // The 100 stands beside the text in A3. If it were counted, the mean of B would be 120/5 = 24
    // instead of 5. Row 3 alone also serves as the range without a used pair.
    Column("B", {Variant(3.0), Variant(5.0), Variant(100.0), Variant(4.0), Variant(8.0)});
    // Set 2: row 3 is left out (TRUE in D), row 6 too (C6 empty), so the pairs
    // are (2,9) (4,7) (8,4) (10,1): n = 4, mean of C = 24/4 = 6, of D = 21/4 = 5.25.
    // Deviations of C: -4 -2 2 4; of D: 3.75 1.75 -1.25 -4.25.
    // Scd = -15-3.5-2.5-17 = -38, Scc = 16+4+4+16 = 40,
    // Sdd = 14.0625+3.0625+1.5625+18.0625 = 36.75.
    Column("C", {Variant(2.0), Variant(4.0), Variant(6.0), Variant(8.0), Variant(10.0), Variant()});
    // The 50 stands beside the empty C6 and is far from the other values, so counting it would
    // clearly shift the mean of D.
    Column("D",
           {Variant(9.0), Variant(7.0), Variant(true), Variant(4.0), Variant(1.0), Variant(50.0)});
    // Used once as x and once as y, since a constant range is an error in the first role and a
    // level line in the second.
    Column("E", {Variant(7.0), Variant(7.0), Variant(7.0)});
    Column("F", {Variant(1.0), Variant(2.0), Variant(3.0)});
    // Adds a name to formula and result, because the formula alone does not say which mistake a
    // row would reveal.
    struct Row {
        const char* name;
        const char* formula;
        const char* shown;
    };
    const Row rows[] = {
        // 9 / 4 (not 9 / 3 = 3, not the raw 69 / 4 = 17.25)
        {"covariance divides by n", "COVAR(A1:A5,B1:B5)", "2.25"},
        {"covariance is symmetric", "COVAR(B1:B5,A1:A5)", "2.25"},
        // -38 / 4 (not -38 / 3 = -12.67)
        {"negative covariance", "COVAR(C1:C6,D1:D6)", "-9.5"},
        // (9/4) / sqrt((10/4) * (14/4)) = 9 / sqrt(140)
        {"correlation", "CORREL(A1:A5,B1:B5)", "0.760638829255665"},
        // -38 / sqrt(40 * 36.75) = -38 / sqrt(1470)
        {"negative correlation", "CORREL(C1:C6,D1:D6)", "-0.991117008818872"},
        // y = B, x = A: (4*69 - 12*20) / (4*46 - 12*12) = 36 / 40 = Sab / Saa
        {"slope of y over x", "SLOPE(B1:B5,A1:A5)", "0.9"},
        // the arguments swapped: Sab / Sbb = 9 / 14
        {"slope with the roles swapped", "SLOPE(A1:A5,B1:B5)", "0.642857142857143"},
        // -38 / 40
        {"negative slope", "SLOPE(D1:D6,C1:C6)", "-0.95"},
        // 20/4 - 0.9 * 12/4 = 5 - 2.7
        {"intercept", "INTERCEPT(B1:B5,A1:A5)", "2.3"},
        // 21/4 + 0.95 * 24/4 = 5.25 + 5.7
        {"intercept of a negative slope", "INTERCEPT(D1:D6,C1:C6)", "10.95"},
        // E is 7 7 7: no deviation; F is 1 2 3
        {"constant range: no covariance", "COVAR(E1:E3,F1:F3)", "0"},
        {"constant range: no correlation", "CORREL(E1:E3,F1:F3)", "#DIV/0!"},
        // 3*147 - 21*21 = 0 in the denominator
        {"constant x: no slope", "SLOPE(F1:F3,E1:E3)", "#Syntax!"},
        {"constant x: no intercept", "INTERCEPT(F1:F3,E1:E3)", "#Syntax!"},
        // a constant y is a level line: slope 0, intercept its value
        {"constant y: level slope", "SLOPE(E1:E3,F1:F3)", "0"},
        {"constant y: intercept is the level", "INTERCEPT(E1:E3,F1:F3)", "7"},
        {"no used pair", "COVAR(A3:A3,B3:B3)", "#DIV/0!"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(EvalText(r.formula), r.shown) << r.formula;
    }
}

TEST_F(FunctionsTest, LogicalAndInformation) {
    // Text only, so no cell gives a logical value: AND then reports #VALUE!, while OR gives FALSE.
    Column("G", {Variant(WideString(u"a")), Variant(WideString(u"b"))});
    // The 0 in AND decides the result although NA() follows, and IF does not pass on the error of
    // the branch it leaves out. A missing third argument of IF gives FALSE, but one left empty
    // after its comma gives 0.
    Check({
        {"AND(TRUE,1)", "TRUE"},
        {"AND(G1:G2)", "#VALUE!"},
        {"OR(G1:G2)", "FALSE"},
        {"AND(TRUE,0,NA())", "FALSE"},
        {"IF(1>2,5)", "FALSE"},
        {"IF(1>2,5,)", "0"},
        {"IF(1<2,5,1/0)", "5"},
        {"NOT(0)", "TRUE"},
        {"ISNUMBER(DATE(2000,1,1))", "FALSE"},
        {"ISERR(NA())", "FALSE"},
        {"ISERR(1+)", "TRUE"},
        {"ISBLANK(Z9)", "TRUE"},
        {"ISTEXT(G1:G2)", "FALSE"},
        {"N(\"x\")", "0"},
        {"N(TRUE)", "1"},
        {"NA()", "#N/A"},
    });
}

TEST_F(FunctionsTest, DatesAndTimes) {
    // Subtracting a second DATE turns the result into a plain number, so no date format is
    // involved. Year 100 is read as 1900 + 100, and month 13 runs into the next January. From 31
    // January to 1 March 2000 are 30 days but one full month; "MD" subtracts only the day numbers,
    // 1 - 31 = -30.
    Check({
        {"DATE(2000,1,1)*1", "36526"},
        {"DATE(100,1,1)-DATE(2000,1,1)", "0"},
        {"DATE(2000,13,1)-DATE(2001,1,1)", "0"},
        {"DATE(2000,2,30)-DATE(2000,3,1)", "0"},
        {"DATE(2000,0,1)", "#NUM!"},
        {"DATE(\"x\",1,1)", "#VALUE!"},
        {"DATEDIF(DATE(2000,1,31),DATE(2000,3,1),\"Y\")", "0"},
        {"DATEDIF(DATE(2000,1,31),DATE(2000,3,1),\"m\")", "1"},
        {"DATEDIF(DATE(2000,1,31),DATE(2000,3,1),\"D\")", "30"},
        {"DATEDIF(DATE(2000,1,31),DATE(2000,3,1),\"MD\")", "-30"},
        {"DATEDIF(DATE(2000,1,31),DATE(2000,3,1),\"YM\")", "2"},
        {"DATEDIF(DATE(2000,1,31),DATE(2000,3,1),\"YD\")", "30"},
        {"DATEDIF(DATE(2000,2,29),DATE(2001,3,1),\"YD\")", "1"},
        {"DATEDIF(DATE(2000,1,31),DATE(2000,3,1),\"Q\")", "0"},
        {"DATEDIF(2,1,\"D\")", "#NUM!"},
        {"WEEKDAY(2)", "2"},
        {"WEEKDAY(2,2)", "1"},
        {"WEEKDAY(2,3)", "0"},
        {"WEEKDAY(2,4)", "0"},
        {"EDATE(DATE(2000,1,31),1)-DATE(2000,2,29)", "0"},
        {"EOMONTH(DATE(2000,1,15)+0.5,0)-DATE(2000,1,31)", "0"},
        {"TIME(12,30,0)*86400", "45000"},
        {"TIME(24,0,0)", "#Syntax!"},
        {"DATEVALUE(\"36526.75\")", "36526"},
        {"TIMEVALUE(\"36526.75\")", "0.75"},
        {"DATEVALUE(36526)", "#VALUE!"},
        {"HOUR(0.75)", "18"},
        {"SECOND(1/1440-0.0000000001)", "0"},
        {"YEAR(36526)", "2000"},
        {"MONTH(36526)", "1"},
        {"DAY(36527)", "2"},
    });
    // Fixes the time at a quarter past the start of day 36526, that is 06:00. NOW must keep the
    // .25 and TODAY must drop it. The fraction is exact in binary, so comparing with EXPECT_EQ is
    // sound.
    SetClockService(std::make_shared<VirtualClock>(0, 36526.25));
    EXPECT_EQ(Eval("NOW()").AsDouble(), 36526.25);
    // The type is checked separately, as comparing the number alone would also accept a plain
    // 36526.
    EXPECT_EQ(Eval("TODAY()").VType(), varDate);
    EXPECT_EQ(Eval("TODAY()").AsDouble(), 36526);
}

TEST_F(FunctionsTest, TextAndLookup) {
    // Deliberately not in ascending order. LOOKUP of 4 must find 3 in row 3, the largest value not
    // above 4, and so return z; 0 is below every value and gives #N/A.
    Column("H", {Variant(1.0), Variant(5.0), Variant(3.0)});
    Column("I", {Variant(WideString(u"x")), Variant(WideString(u"y")), Variant(WideString(u"z"))});
    // Lower case, while the lookup asks for "B": LOOKUP ignores case and returns 5 from H2,
    // whereas FIND does not find "B" in "abc".
    Column("J", {Variant(WideString(u"a")), Variant(WideString(u"b"))});
    // TRUE acts as the text TRUE in LEN and LEFT, but as -1 in MID. CLEAN removes the tab yet
    // keeps the line feed, hence length 2. The \x escapes are UTF-8 bytes, so case conversion and
    // comparison are also tried outside ASCII.
    Check({
        {"CLEAN(\"a\tb\")", "ab"},
        {"LEN(CLEAN(CHAR(10)&\"x\"))", "2"},
        {"TRIM(\"  a   b \")", "a b"},
        {"PROPER(\"hello WORLD 2nd\")", "Hello World 2Nd"},
        {"PROPER(\"o'neil\")", "O'Neil"},
        {"LEFT(\"abc\",5)", "abc"},
        {"RIGHT(\"abc\",0)", ""},
        {"LEFT(\"abc\",-1)", "#VALUE!"},
        {"LEFT(TRUE)", "T"},
        {"LEN(TRUE)", "4"},
        {"MID(TRUE,1,2)", "-1"},
        {"MID(\"abcdef\",3,2)", "cd"},
        {"MID(\"abc\",9,2)", ""},
        {"FIND(\"b\",\"abcb\")", "2"},
        {"FIND(\"b\",\"abcb\",3)", "4"},
        {"FIND(\"B\",\"abc\")", "#VALUE!"},
        {"FIND(\"\",\"abc\")", "#VALUE!"},
        {"SUBSTITUTE(\"aaa\",\"a\",\"b\")", "bbb"},
        {"SUBSTITUTE(\"aaa\",\"a\",\"b\",2)", "aba"},
        {"SUBSTITUTE(\"aaa\",\"a\",\"b\",5)", "aaa"},
        {"REPLACE(\"abcdef\",2,3,\"X\")", "aXef"},
        {"REPT(\"ab\",3)", "ababab"},
        {"REPT(\"ab\",20000)", "#VALUE!"},
        {"EXACT(\"\xCE\xB1\",\"\xCE\xB2\")", "FALSE"},
        {"EXACT(\"a\",\"a\")", "TRUE"},
        {"CODE(\"A\")", "65"},
        {"CODE(\"\")", "#VALUE!"},
        {"CHAR(65)", "A"},
        {"CHAR(0)", "#VALUE!"},
        {"CONCATENATE(\"a\",1,TRUE)", "a1TRUE"},
        {"UPPER(\"\xC3\xA9t\xC3\xA9\")", "\xC3\x89T\xC3\x89"},
        {"DOLLAR(-1234.567)", "($1,234.57)"},
        {"DOLLAR(5,0)", "$5"},
        {"YEN(-1234)", "\xC2\xA5-1,234"},
        {"FIXED(1234.567,1)", "1,234.6"},
        {"FIXED(1234.567,1,TRUE)", "1234.6"},
        {"TEXT(0.5,\"0%\")", "50%"},
        {"TEXT(\"t\",\"0\")", "t"},
        {"VALUE(\"1e3\")", "1000"},
        {"VALUE(\"abc\")", "#VALUE!"},
        {"VALUE(TRUE)", "#VALUE!"},
        {"T(1)", ""},
        {"CHOOSE(2,\"a\",\"b\",\"c\")", "b"},
        {"CHOOSE(4,\"a\",\"b\",\"c\")", "#VALUE!"},
        {"LOOKUP(4,H1:H3,I1:I3)", "z"},
        {"LOOKUP(0,H1:H3,I1:I3)", "#N/A"},
        {"LOOKUP(\"B\",J1:J2,H1:H2)", "5"},
    });
    // Has to follow the table above, whose formulas use the comma between arguments. From here the
    // comma is the decimal sign and the semicolon separates arguments, so DOLLAR(-1234,567) has a
    // single argument, -1234.567, rounded to two decimals.
    SetFormatSettingsPreset("de");
    EXPECT_EQ(EvalText("TEXT(1,5;\"0,00\")"), "1,50");
    EXPECT_EQ(EvalText("DOLLAR(-1234,567)"), "($1.234,57)");
}

} // namespace
