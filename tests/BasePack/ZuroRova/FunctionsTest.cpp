#include "ZuroRovaTestSupport.h"

namespace {

using zrtest::GridTest;
using zrtest::Utf8;
using zrtest::W;

struct Case {
    const char* formula;
    const char* shown;
};

class FunctionsTest : public GridTest {
protected:
    void Check(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.formula);
            EXPECT_EQ(EvalText(c.formula), c.shown);
        }
    }
    void Column(const char* col, std::vector<Variant> values) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            const std::string name = std::string(col) + std::to_string(i + 1);
            Cell(name.c_str())->SetValue(values[i]);
        }
    }
};

TEST_F(FunctionsTest, RegistryHas124NamesInLookupOrder) {
    const auto& table = GridFunctions();
    ASSERT_EQ(table.size(), 124u);
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(FindGridFunction(table[i].Name), static_cast<int>(i)) << table[i].Name.c_str();
    }
    EXPECT_EQ(FindGridFunction("sum"), FindGridFunction("SUM"));
    EXPECT_EQ(FindGridFunction("NOPE"), -1);
    EXPECT_LT(FindGridFunction("ATAN"), FindGridFunction("ATAN2"));
    EXPECT_LT(FindGridFunction("ATAN2"), FindGridFunction("ATANH"));
}

TEST_F(FunctionsTest, Mathematical) {
    Column("A", {Variant(1.0), Variant(WideString(u"2")), Variant(true), Variant()});
    Column("B", {Variant(1.0), Variant(5.0), Variant(9.0)});
    Column("C", {Variant(10.0), Variant(20.0), Variant(30.0)});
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
    const double r = Eval("RAND()").AsDouble();
    EXPECT_GE(r, 0);
    EXPECT_LT(r, 1);
    const int between = Eval("RANDBETWEEN(3,4)").AsInt();
    EXPECT_TRUE(between == 3 || between == 4);
}

TEST_F(FunctionsTest, CountingAndStatistics) {
    Column("A", {Variant(1.0), Variant(WideString(u"1")), Variant(true), ErrorNA});
    Column("B", {Variant(5.0), Variant(5.0), Variant(3.0), Variant()});
    Column("C", {Variant(1.0), Variant(WideString(u"x")), Variant(7.0)});
    Column("D", {Variant(1.0), Variant(2.0), Variant(3.0)});
    Column("E", {Variant(2.0), Variant(4.0), Variant(6.0)});
    Column("F", {Variant(), Variant(WideString(u"")), Variant(0.0)});
    Column("G", {Variant(WideString(u"a")), Variant(WideString(u"b"))});
    Check({
        {"AVERAGE(\"1\",\"2\")", "1.5"},
        {"AVERAGE(\"abc\")", "#Syntax!"},
        {"AVERAGE(Z1:Z3)", "#DIV/0!"},
        {"COUNT(A1:A4)", "1"},
        {"COUNT(\"1\",TRUE)", "2"},
        {"COUNTA(A1:A4)", "4"},
        {"COUNTBLANK(F1:F3)", "2"},
        {"COUNTIF(C1:C3,\">2\")", "2"},
        {"COUNTIF(Z1,\"x\")", "0"},
        {"MAX(G1:G2)", "0"},
        {"MAX(1,\"5\")", "5"},
        {"MIN(B1:B4)", "3"},
        {"MEDIAN(1,3,2,4)", "2.5"},
        {"MEDIAN(G1:G2)", "#NUM!"},
        {"LARGE(B1:B3,2)", "5"},
        {"LARGE(B1:B4,4)", "0"},
        {"LARGE(B1:B3,0)", "#NUM!"},
        {"SMALL(B1:B3,4)", "#NUM!"},
        {"STDEV(5)", "#DIV/0!"},
        {"VARP(5)", "0"},
        {"STDEVP(G1:G2)", "#DIV/0!"},
        {"VAR(D1:D3)", "1"},
        {"CORREL(D1:D3,E1:E3)", "1"},
        {"SLOPE(E1:E3,D1:D3)", "2"},
        {"INTERCEPT(E1:E3,D1:D3)", "0"},
        {"COVAR(D1:D3,E1:E2)", "#N/A"},
        {"MAX(A1:A4)", "#N/A"},
    });
}

TEST_F(FunctionsTest, LogicalAndInformation) {
    Column("G", {Variant(WideString(u"a")), Variant(WideString(u"b"))});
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
    SetClockService(std::make_shared<VirtualClock>(0, 36526.25));
    EXPECT_EQ(Eval("NOW()").AsDouble(), 36526.25);
    EXPECT_EQ(Eval("TODAY()").VType(), varDate);
    EXPECT_EQ(Eval("TODAY()").AsDouble(), 36526);
}

TEST_F(FunctionsTest, TextAndLookup) {
    Column("H", {Variant(1.0), Variant(5.0), Variant(3.0)});
    Column("I", {Variant(WideString(u"x")), Variant(WideString(u"y")), Variant(WideString(u"z"))});
    Column("J", {Variant(WideString(u"a")), Variant(WideString(u"b"))});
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
    SetFormatSettingsPreset("de");
    EXPECT_EQ(EvalText("TEXT(1,5;\"0,00\")"), "1,50");
    EXPECT_EQ(EvalText("DOLLAR(-1234,567)"), "($1.234,57)");
}

} // namespace
