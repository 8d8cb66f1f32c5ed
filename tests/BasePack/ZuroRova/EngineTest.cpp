/*
 * Runs formula texts through the expression engine and checks the result a cell would show, its
 * type, or the normalised text kept in the cell. Most tests are tables: each row holds a name, a
 * formula and the expected result, and a loop evaluates the rows one after another. Values a
 * formula reads are put into the grid first with Set; Z1, Z2 and Z3 are not set here, so they
 * stand for empty cells. Error results are compared as the text they show, such as "#VALUE!". The
 * number format preset outlives a single evaluation, so a test that changes it must put "en" back.
 */
#include "ZuroRovaTestSupport.h"

#include "BasePack/ZuroRova/ZuroRovaExpression.h"

#include <cmath>

namespace {

using zrtest::GridTest;
using zrtest::Utf8;
using zrtest::W;

class EngineTest : public GridTest {};

TEST_F(EngineTest, PrecedenceAndAssociativity) {
    struct Case {
        const char* name;
        const char* formula;
        const char* shown;
    };
    // Several rows are chosen so that a wrong grouping gives another result. 2^3^2 is 2^9 = 512,
    // where grouping to the left would give 64. 1+2&3 joins 3 and 3 into "33", where a tighter "&"
    // would add 1 to "23". 1<2=TRUE compares 1 with the outcome of 2=TRUE and gives FALSE, where
    // grouping to the left would give TRUE.
    const Case cases[] = {
        {"times before plus", "1+2*3", "7"},
        {"power is right-associative", "2^3^2", "512"},
        {"unary minus binds looser than power", "-2^2", "-4"},
        {"negative exponent", "2^-1", "0.5"},
        {"missing closing parenthesis", "(1+2", "3"},
        {"ampersand has the rank of plus", "1+2&3", "33"},
        {"comparison is lowest", "1+1=2", "TRUE"},
        {"comparison takes a whole expression", "1=1+1", "FALSE"},
        {"comparisons group to the right", "1<2=TRUE", "FALSE"},
        {"text in arithmetic", "\"abc\"+1", "#VALUE!"},
        {"division by zero", "1/0", "#DIV/0!"},
        {"two empty cells to the power", "Z1^Z2", "#NUM!"},
        {"empty cell plus one", "Z1+1", "1"},
        {"empty cells joined", "Z1&Z2", ""},
        {"pi needs its parentheses", "PI*2", "#Syntax!"},
        {"true without parentheses", "TRUE", "TRUE"},
        {"false with parentheses", "FALSE()", "FALSE"},
        {"unterminated string", "\"abc", "abc"},
        {"unknown name", "FOO(1,2)", "#NAME?"},
        {"unknown name left open", "FOO(1,", "#Syntax!"},
        {"decimal separator alone", ".", "#Syntax!"},
        {"number beyond the double range", "1e999", "#NUM!"},
        {"minus of numeric text", "-\"5\"", "-5"},
        {"minus of other text", "-\"abc\"", "#VALUE!"},
        {"range given to plus", "A1:B2+1", "#VALUE!"},
        {"ampersand writes booleans as shown", "TRUE&1", "TRUE1"},
        {"tokens after an expression", "1 2", "#Syntax!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EvalText(c.formula), c.shown);
    }
}

TEST_F(EngineTest, ComparisonsWithEmptyCellsAndText) {
    struct Case {
        const char* name;
        const char* formula;
        bool expected;
    };
    // An empty cell equals both 0 and empty text, yet it also sorts below -5. The order is
    // therefore not that of the number 0, and an empty operand needs its own branch before numbers
    // are compared.
    const Case cases[] = {
        {"empty equals zero", "Z1=0", true},
        {"empty equals empty text", "Z1=\"\"", true},
        {"empty below a negative number", "Z1<-5", true},
        {"empty not above a negative number", "Z1>-5", false},
        {"empty at most anything", "Z1<=\"x\"", true},
        {"empty right operand", "0>=Z1", true},
        {"text above any number", "\"1\">1000", true},
        {"text never equals a number", "\"1\"=1", false},
        {"texts by code units", "\"a\"<\"b\"", true},
        {"texts are case-sensitive", "\"A\"=\"a\"", false},
        {"prefix is smaller", "\"ab\"<\"abc\"", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Variant v = Eval(c.formula);
        // Stops the test when the result is an error or another type, so that BoolValue is read
        // only from a boolean.
        ASSERT_EQ(v.VType(), varBoolean);
        EXPECT_EQ(v.BoolValue(), c.expected);
    }
}

TEST_F(EngineTest, NormalisedTextKeepsBlanksAndUpperCasesNames) {
    TZuroRovaCell* cell = Cell("C1");
    // The blanks after the comma survive, while the function and cell names go to upper case and
    // 1.50 is rewritten as 1.5.
    cell->SetFormula(u"sum(a1,  1.50)");
    EXPECT_EQ(Utf8(cell->GetFormula()), "SUM(A1,  1.5)");
    // b2 is a reference and is rewritten; foo names neither a function nor a cell and stays as
    // typed. The doubled quote stays doubled in the formula text.
    cell->SetFormula(u"\"x\"\"y\"&b2&foo");
    EXPECT_EQ(Utf8(cell->GetFormula()), "\"x\"\"y\"&B2&foo");
    // A formula that reads as "#Syntax!" keeps what was typed.
    cell->SetFormula(u"sum(1)) + 1.50");
    EXPECT_EQ(Utf8(cell->GetFormula()), "sum(1)) + 1.50");
    EXPECT_EQ(Utf8(cell->GetPlainText()), "#Syntax!");
}

TEST_F(EngineTest, BlankFormulaIsEmptyAndListSeparatorFollowsTheLocale) {
    EXPECT_TRUE(Eval("   ").IsEmpty());
    // Under "de" the comma is the decimal separator, so arguments are separated by a semicolon and
    // 1,5*2 is 3.
    SetFormatSettingsPreset("de");
    EXPECT_EQ(EvalText("SUM(1;2)"), "3");
    EXPECT_EQ(EvalText("1,5*2"), "3");
    // The checks above are EXPECT, not ASSERT, so this line is reached even after one fails and
    // later tests still read decimal points.
    SetFormatSettingsPreset("en");
}

TEST_F(EngineTest, LongConcatenationChainKeepsEveryPieceInOrder) {
    // Numbers, texts, booleans and an empty cell, each written as "&" shows
    // it, in a chain long enough that no nesting bound applies to it.
    Set("A1", Variant(2.5));
    std::string formula;
    std::string expected;
    for (int i = 0; i < 20000; ++i) {
        if (i > 0) {
            formula += '&';
        }
        // The first five terms are 0&"x""y"&A1&Z1&FALSE and join to 0x"y2.5FALSE; the pattern then
        // repeats with the next numbers.
        switch (i % 5) {
        case 0:
            formula += std::to_string(i);
            expected += std::to_string(i);
            break;
        case 1:
            formula += "\"x\"\"y\"";
            expected += "x\"y";
            break;
        case 2:
            formula += "A1";
            expected += "2.5";
            break;
        // The empty cell adds a term to the formula but nothing to the expected text.
        case 3:
            formula += "Z1";
            break;
        default:
            formula += "FALSE";
            expected += "FALSE";
            break;
        }
    }
    const Variant v = Eval(formula.c_str());
    ASSERT_TRUE(v.IsText());
    EXPECT_EQ(Utf8(v.TextValue()), expected);
}

TEST_F(EngineTest, LongNumberTokensReadAsOneNumber) {
    const std::string zeros(100000, '0');
    struct Case {
        const char* name;
        std::string formula;
        const char* shown;
    };
    // An exponent needs digits: in 2e the number ends at 2 and e becomes a name, leaving two
    // values side by side. Likewise 1.5.5 splits into 1.5 and .5.
    const Case cases[] = {
        {"leading zeros", zeros + "15", "15"},
        {"fraction and exponent", zeros + ".15e+" + zeros + "2", "15"},
        {"negative exponent", zeros + "1e-1", "0.1"},
        {"letter after the digits is a name", zeros + "2e", "#Syntax!"},
        {"second decimal separator starts a second token", zeros + "1.5.5", "#Syntax!"},
        {"digits beyond the double range", "1" + zeros, "#NUM!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EvalText(c.formula.c_str()), c.shown);
    }
}

TEST_F(EngineTest, ConcatenationChainsKeepTheirErrorsAndRank) {
    Set("A1", Variant(4.0));
    struct Case {
        const char* name;
        const char* formula;
        const char* shown;
    };
    // The leftmost error wins: "a"&FOO&1/0&"b" gives "#NAME?", not "#DIV/0!". "+" and "&" share
    // one rank, so 1&2&3+1 is "123"+1, and plus refuses text even when it looks numeric, although
    // a unary minus accepts "5".
    const Case cases[] = {
        {"error first", "1/0&\"a\"&FOO", "#DIV/0!"},
        {"error in the middle", "\"a\"&FOO&1/0&\"b\"", "#NAME?"},
        {"error last", "\"a\"&\"b\"&1/0", "#DIV/0!"},
        {"plus after a chain takes the joined text", "1&2&3+1", "#VALUE!"},
        {"plus on joined letters", "\"a\"&\"b\"+1", "#VALUE!"},
        {"minus inside a chain takes the text joined so far", "1&2-1&3", "#VALUE!"},
        {"chain in parentheses then joined", "(\"a\"&\"b\")&(\"c\"&\"d\")", "abcd"},
        {"chain as a function argument", "LEN(\"ab\"&\"cd\"&\"e\")+1", "6"},
        {"chain of one-cell ranges", "A1:A1&\"-\"&A1:A1", "4-4"},
        {"chain with a wider range", "\"a\"&A1:B2&\"b\"", "#VALUE!"},
        {"chain compared", "\"a\"&\"b\"=\"ab\"", "TRUE"},
        {"chain of empty cells", "Z1&Z2&Z3", ""},
        {"chain left open", "\"a\"&", "#Syntax!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EvalText(c.formula), c.shown);
    }
}

TEST_F(EngineTest, DeepNestingIsASyntaxErrorNotACrash) {
    // The parentheses are left open on purpose. A missing closing parenthesis alone is accepted,
    // as (1+2 gives 3, so the error here comes from the depth.
    std::string deep(5000, '(');
    deep += "1";
    EXPECT_EQ(EvalText(deep.c_str()), "#Syntax!");
    std::string minus(5000, '-');
    minus += "1";
    EXPECT_EQ(EvalText(minus.c_str()), "#Syntax!");
}

TEST_F(EngineTest, ReferencesAndRanges) {
    Set("A1", Variant(1.0));
    Set("B1", Variant(2.0));
    Set("A2", Variant(3.0));
    Set("B2", Variant(4.0));
    EXPECT_EQ(EvalText("SUM(A1:B2)"), "10");
    EXPECT_EQ(EvalText("$A$1+b$2"), "5");
    // Beyond the grid: 0 up to 256 columns and 65536 rows, "#NAME?" past them.
    EXPECT_EQ(EvalText("IV1+1"), "1");
    // IV is column 9*26+22 = 256, the last one allowed; IW is 257.
    EXPECT_EQ(EvalText("IW1"), "#NAME?");
    EXPECT_EQ(EvalText("A65536+1"), "1");
    EXPECT_EQ(EvalText("A65537"), "#NAME?");
    EXPECT_EQ(EvalText("Nowhere!A1"), "#REF!");
    // A range whose corner is "#REF!" is "#REF!".
    EXPECT_EQ(EvalText("SUM(A1:#REF!)"), "#REF!");
    EXPECT_EQ(EvalText("SUM(#REF!:A1)"), "#REF!");
}

TEST_F(EngineTest, HugeRangesAreRefusedBeforeAnythingIsAllocated) {
    TZuroRova* tall = MakeGrid("Tall", 300, 70000);
    TZuroRovaCell* cell = tall->GetAbsoluteCells(0, 0);
    // The range spans 256 columns and 69999 rows, 17919744 cells. It starts at A2 so that the
    // formula's own cell A1 stays outside and no circular reference hides the size check.
    cell->SetFormula(u"SUM(A2:IV70000)");
    EXPECT_EQ(Utf8(cell->GetPlainText()), "#NUM!");
}

TEST_F(EngineTest, OtherGridsByNameThroughTheFormAndTheApplication) {
    TZuroRova* second = MakeGrid("Grid2", 5, 5);
    Set("B2", Variant(7.0), second);
    // The grid is called Grid2, so the name is matched without regard to case.
    EXPECT_EQ(EvalText("grid2!B2*2"), "14");
    EXPECT_EQ(EvalText("'Grid2'!B2+1"), "8");

    TComponent otherForm(nullptr);
    auto* far = new TZuroRova(&otherForm);
    far->SetName("Far");
    far->CellByName("A1")->SetValue(Variant(3.0));
    // Far belongs to another form, so the name is not found until that form is made the
    // application root; the same formula then gives 3.
    EXPECT_EQ(EvalText("Far!A1"), "#REF!");
    grid_->HeadlessHost()->SetApplicationRoot(&otherForm);
    EXPECT_EQ(EvalText("Far!A1"), "3");
}

TEST_F(EngineTest, SpreadsheetHeadersShiftA1Names) {
    grid_->SetSpreadsheetHeaders(true);
    // With headers on, column 0 and row 0 hold the headers, so absolute position 1,1 is A1 and 2,3
    // is B3. A header cell has an empty name.
    grid_->GetAbsoluteCells(1, 1)->SetValue(Variant(5.0));
    EXPECT_EQ(EvalText("A1*2"), "10");
    EXPECT_EQ(std::string(grid_->GetAbsoluteCells(2, 3)->GetA1Name().c_str()), "B3");
    EXPECT_EQ(std::string(grid_->GetAbsoluteCells(0, 3)->GetA1Name().c_str()), "");
}

} // namespace
