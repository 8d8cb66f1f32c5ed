// Formulas are read once into programs and evaluated from them. Every case
// compares the program's value, normalised text, self-reference and recorded
// references with the reading pass that evaluates as it reads (the engine's
// reference path), and the grid's stored values and texts after text changes
// and structural edits with a fresh reading of each cell's current text.

#include "ZuroRovaTestSupport.h"

#include "BasePack/ZuroRova/ZuroRovaA1.h"
#include "BasePack/ZuroRova/ZuroRovaExpression.h"
#include "BasePack/ZuroRova/ZuroRovaValues.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using zrtest::Utf8;
using zrtest::W;

// A value as type and text, errors by their code, so that equal descriptions
// mean equal values.
std::string Describe(const Variant& v) {
    if (v.IsError()) {
        return "error " + std::to_string(v.ErrorCode());
    }
    return std::to_string(static_cast<int>(v.VType())) + ":" + Utf8(VarDefaultText(v));
}

struct Reading {
    std::string value;
    std::string text;
    bool circular = false;
    std::vector<TCellKey> refs;
};

Reading FromProgram(TZuroRova* grid, TZuroRovaCell* cell, const WideString& formula) {
    Reading r;
    TZuroRovaExpression e(grid, cell);
    const TFormulaProgramRef program = FormulaProgram(formula);
    WideString text;
    Variant value;
    e.Evaluate(*program.get(), TFormulaOrigin{}, formula, text, value, r.circular);
    r.value = Describe(value);
    r.text = Utf8(text);
    r.refs = e.TakeReferences();
    return r;
}

Reading FromText(TZuroRova* grid, TZuroRovaCell* cell, const WideString& formula) {
    Reading r;
    TZuroRovaExpression e(grid, cell);
    WideString text;
    Variant value;
    e.EvaluateReading(formula, text, value, r.circular);
    r.value = Describe(value);
    r.text = Utf8(text);
    r.refs = e.TakeReferences();
    return r;
}

void ExpectSame(const Reading& program, const Reading& reading) {
    EXPECT_EQ(program.value, reading.value);
    EXPECT_EQ(program.text, reading.text);
    EXPECT_EQ(program.circular, reading.circular);
    EXPECT_TRUE(program.refs == reading.refs) << "references differ";
}

// Every formula cell of the grid holds the value (as the grid stores it) and
// the text that a fresh reading of its current text gives.
void ExpectCellsMatchReading(TZuroRova* grid) {
    int formulas = 0;
    for (int row = 0; row < grid->GetRowCount(); ++row) {
        for (int col = 0; col < grid->GetColCount(); ++col) {
            TZuroRovaCell* cell = grid->ReadCell(col, row);
            if (!cell || cell->GetFormula().IsEmpty()) {
                continue;
            }
            ++formulas;
            const WideString formula = cell->GetFormula();
            SCOPED_TRACE("cell " + std::to_string(col) + "," + std::to_string(row) + " " +
                         Utf8(formula));
            TZuroRovaExpression e(grid, cell);
            WideString text;
            Variant value;
            bool circular = false;
            e.EvaluateReading(formula, text, value, circular);
            EXPECT_EQ(Utf8(formula), Utf8(text));
            Variant stored;
            AssignVariantValue(stored, circular ? ErrorCircRef : value);
            EXPECT_EQ(Describe(cell->Value), Describe(stored));
        }
    }
    EXPECT_GT(formulas, 0) << "the sheet lost its formulas";
}

class FormulaProgram_ : public zrtest::GridTest {
protected:
    void SetUp() override {
        GridTest::SetUp();
        other_ = MakeGrid("Grid2", 4, 4);
        Set("A1", Variant(1.0));
        Set("A2", Variant(2.5));
        Set("A3", Variant(W("x")));
        Set("B1", Variant(true));
        Set("A1", Variant(10.0), other_);
    }
    TZuroRova* other_ = nullptr;
};

TEST_F(FormulaProgram_, EvaluatesAsTheReadingPass) {
    const std::string deep = std::string(250, '(') + "1" + std::string(250, ')');
    const struct {
        const char* name;
        std::string formula;
    } cases[] = {
        {"numbers normalised", "1.50+2"},
        {"exponents whole and cut", "1.5E+3+1e"},
        {"lower-case names", "a1+a2"},
        {"spaces kept", " a1 *  2 "},
        {"quoted text", "\"x\"\"y\"&A3"},
        {"a join with an error in the middle", "\"a\"&1/0&A3"},
        {"nested joins", "(\"a\"&(\"b\"&A1))&A2+1"},
        {"a range joined", "A1:A2&\"z\""},
        {"minus of text", "-A3"},
        {"minus of an empty cell", "-A4"},
        {"comparisons", "A1<A2=TRUE"},
        {"text beside a number", "A3>A1"},
        {"power of empty cells", "A4^A4"},
        {"text in arithmetic", "A3+1"},
        {"division by zero", "1/0"},
        {"variable arity", "SUM(A1:A3, 4, -1)"},
        {"a missing last argument", "IF(A1>5,1,)"},
        {"two of three arguments", "IF(A1>5,1)"},
        {"an unknown function", "FOO(1,2)+1"},
        {"an unknown name", "foo"},
        {"a constant function", "TRUE"},
        {"a reversed range", "SUM(A2:A1)"},
        {"absolute marks", "$A$1+A$2+$A2"},
        {"a broken reference", "#REF!+1"},
        {"a range ending in a broken reference", "SUM(A1:#REF!)"},
        {"another grid", "Grid2!A1*2"},
        {"another grid quoted", "'Grid2'!A1"},
        {"a grid that does not exist", "Nowhere!A1"},
        {"beyond the grid", "IV70000"},
        {"a range beyond the grid", "SUM(A2:IV70000)"},
        {"the formula's own cell", "A1+C5"},
        {"an unclosed call", "SUM(1,2"},
        {"an unclosed call with a trailing separator", "SUM(1,"},
        {"a missing operand", "1+"},
        {"an unclosed parenthesis", "(1"},
        {"two values side by side", "1 2"},
        {"a closing parenthesis alone", ")"},
        {"two operators", "1+*2"},
        {"too deep", deep},
        {"blank", "   "},
        // One cell's value taken as an operand, given to a function as it
        // is, or dropped with a malformed formula.
        {"one cell to a function", "SUM(A3)+SUM(A1,A3)+PRODUCT(A2)"},
        {"one cell chosen by a function", "IF(B1,A3,A2)&A1"},
        {"one-cell ranges as operands", "A1:A1+A2:A2*-A2:A2"},
        {"one cell negated in parentheses", "-(A3)&-(A1)"},
        {"one cell beside another value", "A1 A3"},
        {"one cell after an error", "A1/0+A3"},
        {"one cell of another grid joined", "Grid2!A1&'Grid2'!B2"},
        {"one cell of a missing grid", "Nowhere!A1+1"},
        {"one cell beyond the grid", "IV70000+A1"},
        {"a one-cell range to a function", "SUM(A3:A3)+ABS(A2:A2)"},
        {"one cell compared", "A4=A3"},
    };
    TZuroRovaCell* cell = grid_->CellByName("C5");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const WideString formula = W(c.formula.c_str());
        ExpectSame(FromProgram(grid_, cell, formula), FromText(grid_, cell, formula));
    }
}

// SUM of a single range reads the range's cells where they are; it must give
// the value, the self-reference and the recorded cells of the range
// gathered first, the cells after an error included.
TEST_F(FormulaProgram_, ASumOfOneRangeGivesTheReadingPassResult) {
    Set("B2", ErrorNum);
    Set("B3", Variant(3));
    Set("C1", Variant(2));
    const struct {
        const char* name;
        const char* formula;
    } cases[] = {
        {"whole numbers", "SUM(B3:C3)+SUM(C1:C1)"},
        {"reals and whole numbers", "SUM(A1:A2)+SUM(B3:C1)"},
        {"text, truth values and empty cells passed over", "SUM(A1:A4)+SUM(B1:B1)"},
        {"an error, then cells still read", "SUM(B1:B4)"},
        {"a block with an error in its middle", "SUM(A1:C4)"},
        {"the own cell inside", "SUM(C4:C6)"},
        {"the own cell after an error", "SUM(B2:C6)"},
        {"a reversed range", "SUM(B3:A1)"},
        {"a range of another grid", "SUM(Grid2!A1:B2)"},
        {"a range of a missing grid", "SUM(Nowhere!A1:A3)"},
        {"a range beyond the grid", "SUM(A1:IV70000)"},
        {"a range ending in a broken reference", "SUM(A1:#REF!)"},
        {"a range beside another argument", "SUM(A1:A2,B3:B3)"},
        {"a sum joined", "SUM(A1:A2)&SUM(B1:B2)"},
    };
    TZuroRovaCell* cell = grid_->CellByName("C5");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const WideString formula = W(c.formula);
        ExpectSame(FromProgram(grid_, cell, formula), FromText(grid_, cell, formula));
    }
    // A range larger than a formula may name.
    const std::size_t limit = MaxRangeCells;
    MaxRangeCells = 4;
    const Reading program = FromProgram(grid_, cell, W("SUM(A1:B3)"));
    MaxRangeCells = limit;
    EXPECT_EQ(program.value, Describe(ErrorNum));
    EXPECT_TRUE(program.refs.empty());
}

TEST_F(FormulaProgram_, ReferencesComeSortedRowByRowAndEachOnce) {
    // Ranges come row by row, already in order; names and ranges out of
    // order, reversed or repeated must still come sorted and once each.
    const struct {
        const char* name;
        const char* formula;
        std::vector<const char*> cells;
    } cases[] = {
        {"a column range, in order", "SUM(A1:A3)", {"A1", "A2", "A3"}},
        {"a block, read row by row", "SUM(A1:B2)", {"A1", "B1", "A2", "B2"}},
        {"names out of order and repeated", "B2+A1+B2+A2", {"A1", "A2", "B2"}},
        {"names in order, one repeated", "A1+A1+A2", {"A1", "A2"}},
        {"a range, then its last cell again", "SUM(A1:A3)+A3", {"A1", "A2", "A3"}},
        {"a reversed range after a later name", "B3+SUM(B2:A1)", {"A1", "B1", "A2", "B2", "B3"}},
        {"overlapping ranges", "SUM(A2:B3)+SUM(A1:A2)", {"A1", "A2", "B2", "A3", "B3"}},
    };
    TZuroRovaCell* cell = grid_->CellByName("C5");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TCellKey> expected;
        for (const char* name : c.cells) {
            expected.push_back(KeyOf(grid_->CellByName(name)));
        }
        const WideString formula = W(c.formula);
        EXPECT_TRUE(FromProgram(grid_, cell, formula).refs == expected);
        EXPECT_TRUE(FromText(grid_, cell, formula).refs == expected);
    }
}

TEST_F(FormulaProgram_, ProgramsFollowTheSeparators) {
    // The same text reads as other tokens under a decimal comma.
    const WideString formula = W("SUM(1,5)+1,5");
    TZuroRovaCell* cell = grid_->CellByName("C5");
    for (const char* preset : {"en", "de", "en"}) {
        SCOPED_TRACE(preset);
        SetFormatSettingsPreset(preset);
        ExpectSame(FromProgram(grid_, cell, formula), FromText(grid_, cell, formula));
    }
    SetFormatSettingsPreset("en");
    SetF("C1", "SUM(1,5)");
    EXPECT_EQ(Get("C1").AsDouble(), 6.0);
    SetFormatSettingsPreset("de");
    RecalculateFormulas(nullptr);
    EXPECT_EQ(Get("C1").AsDouble(), 1.5);
    ExpectCellsMatchReading(grid_);
}

TEST_F(FormulaProgram_, CellsOfOneTextShareOneProgram) {
    const std::size_t before = InternedFormulaPrograms();
    for (int row = 1; row <= 20; ++row) {
        grid_->GetAbsoluteCells(4, row)->SetFormula(W("SUM($A$1:$A$3)*2"));
    }
    EXPECT_EQ(InternedFormulaPrograms(), before + 1);
    grid_->GetAbsoluteCells(5, 1)->SetFormula(W("SUM($A$1:$A$3)*3"));
    EXPECT_EQ(InternedFormulaPrograms(), before + 2);
    // A chain down a column names the cell above each time: one program.
    grid_->GetAbsoluteCells(6, 0)->SetValue(Variant(1.0));
    for (int row = 1; row <= 30; ++row) {
        grid_->GetAbsoluteCells(6, row)->SetFormula(W(("G" + std::to_string(row) + "+1").c_str()));
    }
    EXPECT_EQ(InternedFormulaPrograms(), before + 3);
    EXPECT_EQ(grid_->GetAbsoluteCells(6, 30)->Value.AsDouble(), 31.0);
    // Fixed parts stay fixed: these name one cell from different rows.
    grid_->GetAbsoluteCells(7, 1)->SetFormula(W("$G$1*2"));
    grid_->GetAbsoluteCells(7, 2)->SetFormula(W("$G$1*2"));
    grid_->GetAbsoluteCells(7, 3)->SetFormula(W("G$1*2+$G4"));
    grid_->GetAbsoluteCells(7, 4)->SetFormula(W("G$1*2+$G5"));
    EXPECT_EQ(InternedFormulaPrograms(), before + 5);
    EXPECT_EQ(grid_->GetAbsoluteCells(7, 4)->Value.AsDouble(), 7.0);
    ExpectCellsMatchReading(grid_);
    for (int row = 1; row <= 30; ++row) {
        grid_->GetAbsoluteCells(6, row)->SetFormula(WideString());
    }
    for (int row = 1; row <= 4; ++row) {
        grid_->GetAbsoluteCells(7, row)->SetFormula(WideString());
    }
    // The last holder lets a program go.
    grid_->GetAbsoluteCells(5, 1)->SetFormula(WideString());
    for (int row = 1; row <= 20; ++row) {
        grid_->GetAbsoluteCells(4, row)->SetFormula(WideString());
    }
    EXPECT_EQ(InternedFormulaPrograms(), before);
}

// Texts looked up by their relative key find the program a full reading of
// the text gives. Rows of one "shares" name must have one key (the lookup
// serves them without reading); "-" rows get no key and are read in full.
TEST(FormulaRelativeKey, FindsTheProgramAFullReadingGives) {
    SetFormatSettingsPreset("en");
    const struct {
        const char* name;
        std::u16string text;
        TFormulaOrigin origin;
        const char* shares;
    } rows[] = {
        {"a chain step", u"A1+1", {0, 1}, "chain"},
        {"the next chain step", u"A2+1", {0, 2}, "chain"},
        {"a chain step far down", u"A99999+1", {0, 99999}, "chain"},
        {"a chain step a column over", u"B7+1", {1, 7}, "chain"},
        {"a chain text at another row", u"A1+1", {0, 5}, "A1+1 from row 5"},
        {"absolute marks from one place", u"$A$1+1", {0, 1}, "$A$1"},
        {"absolute marks from another place", u"$A$1+1", {3, 7}, "$A$1"},
        {"a fixed column", u"$A2*2", {0, 2}, "$A"},
        {"a fixed column from elsewhere", u"$A3*2", {5, 3}, "$A"},
        {"a fixed row where a fixed column was", u"A$2*2", {0, 2}, "A$"},
        {"text naming a cell", u"\"A1\"&A1", {0, 1}, "text A1"},
        {"the same text a row down", u"\"A1\"&A2", {0, 2}, "text A1"},
        {"text naming the next cell", u"\"A2\"&A2", {0, 2}, "text A2"},
        {"a doubled quote in text", u"\"a\"\"A1\"&A1", {0, 1}, "doubled"},
        {"a doubled quote a row down", u"\"a\"\"A1\"&A2", {0, 2}, "doubled"},
        {"an unclosed text", u"A1&\"B1", {0, 1}, "unclosed"},
        {"an unclosed text a row down", u"A2&\"B1", {0, 2}, "unclosed"},
        {"text started by another character", u"A1&%A1", {0, 1}, "percent"},
        {"the same a row down", u"A2&%A1", {0, 2}, "percent"},
        {"a range", u"SUM(A1:B3)", {2, 1}, "range"},
        {"a range a row down", u"SUM(A2:B4)", {2, 2}, "range"},
        {"a range across spaces", u"SUM(A1 : B3)", {2, 1}, "range spaced"},
        {"a range ending in a number", u"SUM(A1:5)", {2, 1}, "-"},
        {"a range left open", u"A1:", {2, 1}, "-"},
        {"an exponent that is no reference", u"1E5+A1", {0, 1}, "exponent"},
        {"the exponent a row down", u"1E5+A2", {0, 2}, "exponent"},
        {"a number before a reference", u"1EA1+1", {0, 1}, "number then name"},
        {"the same a row down", u"1EA2+1", {0, 2}, "number then name"},
        {"a number normalised", u"A1+1.0", {0, 1}, "number"},
        {"a number normalised a row down", u"A2+1.0", {0, 2}, "number"},
        {"spaces", u"A1 + 1", {0, 1}, "spaces"},
        {"spaces a row down", u"A2 + 1", {0, 2}, "spaces"},
        {"a tab", u"A1\t+1", {0, 1}, "tab"},
        {"a tab a row down", u"A2\t+1", {0, 2}, "tab"},
        {"a function in lower case", u"sum(A1)", {1, 1}, "lower sum"},
        {"the same a row down", u"sum(A2)", {1, 2}, "lower sum"},
        {"a reference in lower case", u"a1+1", {0, 1}, "-"},
        {"a reference in mixed case", u"Ab1+1", {0, 1}, "-"},
        {"a function named like a reference", u"LOG10(A1)", {1, 1}, "-"},
        {"a range ending in such a name", u"SUM(A1:ATAN2)", {1, 1}, "-"},
        {"a name that is no reference", u"FOO+A1", {0, 1}, "foo"},
        {"the name a row down", u"FOO+A2", {0, 2}, "foo"},
        {"an error name", u"#N/A+A1", {0, 1}, "n/a"},
        {"a broken reference", u"#REF!+A1", {0, 1}, "-"},
        {"another grid", u"Grid2!A1+1", {0, 1}, "-"},
        {"another grid quoted", u"'Grid2'!A1", {0, 1}, "-"},
        {"a cell ID",
         u"Grid1!5\x1B"
         u"A1",
         {0, 1},
         "-"},
        {"a row beyond 32 bits", u"A9999999999+1", {0, 1}, "-"},
        {"a row with a leading zero", u"A01+1", {0, 1}, "leading zero"},
        {"the key's mark in text", u"A1&\"\xFFFF\"", {0, 1}, "-"},
        {"the key's mark starting a text", u"A1&\xFFFF", {0, 1}, "-"},
        {"more letters than a column has", u"ABCDEFGHIJKLMNOPQRSTU1+1", {0, 1}, "-"},
        {"a name starting with an underscore", u"_A1+A1", {0, 1}, "underscore"},
        {"the same a row down", u"_A1+A2", {0, 2}, "underscore"},
        {"a name going on past its digits", u"A1B+A1", {0, 1}, "A1B"},
        {"the same a row down", u"A1B+A2", {0, 2}, "A1B"},
        {"a dollar after the digits", u"A1$+1", {0, 1}, "dollar after"},
        {"the same a row down", u"A1$+1", {0, 2}, "dollar after"},
        {"a missing operand", u"A1+", {0, 1}, "missing"},
        {"a missing operand a row down", u"A2+", {0, 2}, "missing"},
        {"two operators", u"1+*A1", {0, 1}, "two operators"},
        {"an unclosed call", u"SUM(A1,", {1, 1}, "unclosed call"},
        {"an unclosed call a row down", u"SUM(A2,", {1, 2}, "unclosed call"},
        {"an unclosed parenthesis", u"(A1", {0, 1}, "parenthesis"},
        {"two values side by side", u"A1 A2", {0, 1}, "side by side"},
        {"a constant function skipping a reference", u"PI A1", {0, 1}, "pi"},
        {"the same a row down", u"PI A2", {0, 2}, "pi"},
        {"blank", u"  ", {0, 1}, "blank"},
        // The shortest references, each longer in the key than in the text.
        {"references alone", u"A1*B1*C1*D1*E1*F1", {0, 1}, "references alone"},
        {"references alone a row down", u"A2*B2*C2*D2*E2*F2", {0, 2}, "references alone"},
        {"one reference alone", u"A1", {0, 1}, "one reference"},
    };
    std::vector<std::u16string> keys;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        std::u16string key;
        const bool keyed = RelativeFormulaKey(r.text, r.origin, key);
        EXPECT_EQ(keyed, std::string(r.shares) != "-");
        keys.push_back(keyed ? key : std::u16string());
    }
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        for (std::size_t j = i + 1; j < std::size(rows); ++j) {
            if (keys[i].empty() || keys[j].empty()) {
                continue;
            }
            SCOPED_TRACE(std::string(rows[i].name) + " / " + rows[j].name);
            EXPECT_EQ(keys[i] == keys[j], std::string(rows[i].shares) == rows[j].shares);
        }
    }
    // Each row is looked up while the programs of the rows before it are
    // held, in both orders, so that every row of a key meets the program
    // another row of that key was read into.
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "reversed" : "in order");
        std::vector<TFormulaProgramRef> held;
        for (std::size_t k = 0; k < std::size(rows); ++k) {
            const auto& r = rows[reversed ? std::size(rows) - 1 - k : k];
            SCOPED_TRACE(r.name);
            const WideString text(r.text);
            held.push_back(FormulaProgram(text, r.origin));
            EXPECT_TRUE(held.back()->key == FormulaProgramKey(text, r.origin))
                << "the program differs from a full reading";
        }
    }
    // The separators are part of the key: "1,5" is two tokens or a number.
    std::u16string en;
    std::u16string de;
    ASSERT_TRUE(RelativeFormulaKey(u"SUM(A1,5)", {1, 1}, en));
    SetFormatSettingsPreset("de");
    ASSERT_TRUE(RelativeFormulaKey(u"SUM(A1,5)", {1, 1}, de));
    EXPECT_NE(en, de);
    const TFormulaProgramRef underDe = FormulaProgram(WideString(u"SUM(A1,5)"), {1, 1});
    EXPECT_TRUE(underDe->key == FormulaProgramKey(WideString(u"SUM(A1,5)"), {1, 1}));
    SetFormatSettingsPreset("en");
}

// A text read right after another is looked up by comparing it with that
// one moved to its origin: each pair's second text must get the program a
// full reading of it gives, whether it is the first moved on or only looks
// like it.
TEST(FormulaRelativeKey, ATextReadAfterAnotherGetsItsOwnProgram) {
    SetFormatSettingsPreset("en");
    struct Text {
        std::u16string text;
        TFormulaOrigin origin;
    };
    const struct {
        const char* name;
        Text first;
        Text second;
    } pairs[] = {
        {"a chain a row down", {u"A1+1", {0, 1}}, {u"A2+1", {0, 2}}},
        {"a chain many rows down", {u"A1+1", {0, 1}}, {u"A99999+1", {0, 99999}}},
        {"more digits", {u"A9+1", {0, 9}}, {u"A10+1", {0, 10}}},
        {"past Z", {u"Z1+1", {25, 1}}, {u"AA1+1", {26, 1}}},
        {"past ZZ", {u"ZZ1*2", {701, 1}}, {u"AAA1*2", {702, 1}}},
        {"a column back", {u"AA3-1", {26, 3}}, {u"Z3-1", {25, 3}}},
        {"fixed parts stay", {u"$A1+B$1", {2, 1}}, {u"$A2+B$1", {2, 2}}},
        {"fixed parts moved", {u"$A1+B$1", {2, 1}}, {u"$A2+B$2", {2, 2}}},
        {"a range", {u"SUM(A1:B3)", {2, 1}}, {u"SUM(B2:C4)", {3, 2}}},
        {"the row not moved", {u"A1+1", {0, 1}}, {u"A3+1", {0, 2}}},
        {"the column not moved", {u"A1+1", {0, 1}}, {u"A1+1", {1, 1}}},
        {"another constant", {u"A1+1", {0, 1}}, {u"A2+2", {0, 2}}},
        {"a longer text", {u"A1+1", {0, 1}}, {u"A2+10", {0, 2}}},
        {"a shorter text", {u"A1+10", {0, 1}}, {u"A2+1", {0, 2}}},
        {"text moved as if a name", {u"\"A1\"&A1", {0, 1}}, {u"\"A2\"&A2", {0, 2}}},
        {"a row moved to 0", {u"A1+1", {0, 1}}, {u"A0+1", {0, 0}}},
        {"a row moved past nine digits", {u"A999999999+1", {0, 1}}, {u"A1000000000+1", {0, 2}}},
        {"a column moved past six letters", {u"ZZZZZZ1+1", {0, 1}}, {u"AAAAAAA1+1", {1, 1}}},
        {"a reference moved into a function's name",
         {u"LOG9(A1)", {0, 9}},
         {u"LOG10(A2)", {0, 10}}},
        {"a reference moved into a function's name without a call",
         {u"ATAN1+1", {0, 1}},
         {u"ATAN2+1", {0, 2}}},
        {"a name moved into an exponent", {u"2D5+1", {3, 1}}, {u"2E5+1", {4, 1}}},
        {"a name after a text moved", {u"\"x\"&A1", {0, 1}}, {u"\"x\"&A2", {0, 2}}},
        {"lower case where upper was", {u"A1+1", {0, 1}}, {u"a2+1", {0, 2}}},
    };
    for (const auto& pair : pairs) {
        SCOPED_TRACE(pair.name);
        const WideString first(pair.first.text);
        const WideString second(pair.second.text);
        const TFormulaProgramRef held = FormulaProgram(first, pair.first.origin);
        const TFormulaProgramRef next = FormulaProgram(second, pair.second.origin);
        EXPECT_TRUE(next->key == FormulaProgramKey(second, pair.second.origin))
            << "the program differs from a full reading";
    }
    // Under other separators the text read before stands for nothing.
    const TFormulaProgramRef held = FormulaProgram(WideString(u"SUM(A1,5)"), {1, 1});
    SetFormatSettingsPreset("de");
    const TFormulaProgramRef underDe = FormulaProgram(WideString(u"SUM(A2,5)"), {1, 2});
    EXPECT_TRUE(underDe->key == FormulaProgramKey(WideString(u"SUM(A2,5)"), {1, 2}));
    SetFormatSettingsPreset("en");
}

// A sheet filled with formulas off and then switched on holds, in every
// formula cell, the value and the normalised text that the reading pass
// gives for the text as it was written.
TEST_F(FormulaProgram_, SwitchingOnGivesTheReadingPassResults) {
    grid_->SetSpreadsheetEnabled(false);
    const char* texts[] = {
        "A1+1",
        "B1+1",
        "C1*2",
        "D1 + 1",
        "E1+1.0",
        "$A$1+F1",
        "sum(A1:F1)",
        "SUM(A1:B3)",
        "\"A1\"&A1",
        "G1&%x",
        "1+",
        "(A1",
        "LOG10(A2)",
        "Grid2!A1+1",
        "'Grid2'!A1*2",
        "#REF!+1",
        "a1+1",
        "A1 A2",
        "FOO+A1",
        "1EA1+1",
        "A9999999999+1",
        "SUM(A1:5)",
        "IF(A1>1,\"big\",A2)",
        "B5*2",
        "Y5+1",
    };
    // Each text copied down three rows as the clipboard shifts it, so that
    // the rows below share the top one's key; some read formulas beside or
    // above them.
    std::vector<std::pair<TZuroRovaCell*, WideString>> written;
    for (int k = 0; k < static_cast<int>(std::size(texts)); ++k) {
        for (int row = 4; row <= 6; ++row) {
            TZuroRovaCell* cell = grid_->GetAbsoluteCells(k + 1, row);
            // The top row keeps the text as written (the shift writes the
            // references in upper case).
            WideString text = W(texts[k]);
            if (row > 4) {
                OffsetClipboardFormula(W(texts[k]), k + 1, 4, k + 1, row, text);
            }
            cell->SetFormula(text);
            written.emplace_back(cell, text);
        }
    }
    grid_->SetSpreadsheetEnabled(true);
    for (const auto& [cell, formula] : written) {
        SCOPED_TRACE("cell " + std::to_string(cell->AbsoluteNumber) + "," +
                     std::to_string(cell->AbsoluteRow) + " " + Utf8(formula));
        TZuroRovaExpression e(grid_, cell);
        WideString text;
        Variant value;
        bool circular = false;
        e.EvaluateReading(formula, text, value, circular);
        EXPECT_EQ(Utf8(cell->GetFormula()), Utf8(text));
        Variant stored;
        AssignVariantValue(stored, circular ? ErrorCircRef : value);
        EXPECT_EQ(Describe(cell->Value), Describe(stored));
    }
    ExpectCellsMatchReading(grid_);
}

// A small sheet: values in A, formulas in B to D naming them relatively,
// absolutely and across a chain, several cells of one text.
class FormulaEdits : public zrtest::GridTest {
protected:
    void SetUp() override {
        GridTest::SetUp();
        grid_->SetColCount(5);
        grid_->SetRowCount(8);
        const double values[] = {4, 1, 6, 2, 5, 3};
        for (int row = 0; row < 6; ++row) {
            grid_->GetAbsoluteCells(0, row)->SetValue(Variant(values[row]));
        }
        SetF("B1", "A1*2");
        SetF("B2", "B1+A2");
        SetF("B3", "B2+A3");
        SetF("B4", "SUM(A1:A3)");
        SetF("B5", "A$2+$A3");
        SetF("B6", "sum(a4:a6)");
        SetF("C1", "SUM($A$1:$A$6)");
        SetF("C2", "SUM($A$1:$A$6)");
        SetF("C3", "SUM($A$1:$A$6)");
        SetF("C4", "D1&\"!\"");
        SetF("D1", "A6-A5");
        SetF("D2", "B3*C1");
    }
};

TEST_F(FormulaEdits, StoredResultsMatchAFreshReadingAfterEachEdit) {
    const struct {
        const char* name;
        std::function<void(TZuroRova*)> edit;
    } cases[] = {
        {"a row inserted above the references", [](TZuroRova* g) { ASSERT_TRUE(g->InsertRow(1)); }},
        {"a row deleted that a formula names", [](TZuroRova* g) { ASSERT_TRUE(g->DeleteRow(1)); }},
        {"a column inserted before the values",
         [](TZuroRova* g) { ASSERT_TRUE(g->InsertColumn(0)); }},
        {"the values' column deleted", [](TZuroRova* g) { ASSERT_TRUE(g->DeleteColumn(0)); }},
        {"a row moved down", [](TZuroRova* g) { ASSERT_TRUE(g->MoveRow(0, 4)); }},
        {"a row moved up", [](TZuroRova* g) { ASSERT_TRUE(g->MoveRow(5, 1)); }},
        {"the values' column moved", [](TZuroRova* g) { ASSERT_TRUE(g->MoveColumn(0, 3)); }},
        {"rows sorted by value",
         [](TZuroRova* g) {
             g->SetSortColumn(0);
             ASSERT_TRUE(g->Sort());
         }},
        {"a formula's text changed",
         [](TZuroRova* g) { g->CellByName("B1")->SetFormula(W("A1*3")); }},
        {"one of the shared texts changed",
         [](TZuroRova* g) { g->CellByName("C2")->SetFormula(W("SUM($A$1:$A$5)")); }},
        {"a formula given another cell's text",
         [](TZuroRova* g) { g->CellByName("D1")->SetFormula(W("SUM($A$1:$A$6)")); }},
        {"a value that formulas read changed",
         [](TZuroRova* g) { g->CellByName("A3")->SetValue(Variant(30.0)); }},
        {"two edits in a row",
         [](TZuroRova* g) {
             ASSERT_TRUE(g->InsertRow(0));
             ASSERT_TRUE(g->DeleteRow(3));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const std::string before = Utf8(grid_->CellByName("B1")->GetFormula());
        ASSERT_EQ(before, "A1*2");
        c.edit(grid_);
        RecalculateFormulas(nullptr);
        ExpectCellsMatchReading(grid_);
    }
}

TEST_F(FormulaEdits, ReferencesMoveWithTheirCells) {
    // The rewritten texts and the values read from them: a program held from
    // before the edit would read the old positions.
    ASSERT_TRUE(grid_->InsertRow(0));
    EXPECT_EQ(Utf8(grid_->CellByName("B2")->GetFormula()), "A2*2");
    EXPECT_EQ(Utf8(grid_->CellByName("B7")->GetFormula()), "SUM(A5:A7)");
    grid_->CellByName("A2")->SetValue(Variant(100.0));
    EXPECT_EQ(grid_->CellByName("B2")->Value.AsDouble(), 200.0);
    EXPECT_EQ(grid_->CellByName("C2")->Value.AsDouble(), 117.0);
    ASSERT_TRUE(grid_->DeleteRow(0));
    EXPECT_EQ(Utf8(grid_->CellByName("B1")->GetFormula()), "A1*2");
    EXPECT_EQ(Utf8(grid_->CellByName("B6")->GetFormula()), "SUM(A4:A6)");
    EXPECT_EQ(grid_->CellByName("B1")->Value.AsDouble(), 200.0);
    EXPECT_EQ(grid_->CellByName("C1")->Value.AsDouble(), 117.0);
    // The cell a chain names is deleted with its row.
    ASSERT_TRUE(grid_->DeleteRow(0));
    EXPECT_EQ(Utf8(grid_->CellByName("B1")->GetFormula()), "#REF!+A1");
    EXPECT_EQ(Utf8(grid_->CellByName("B1")->GetPlainText()), "#REF!");
}

} // namespace
