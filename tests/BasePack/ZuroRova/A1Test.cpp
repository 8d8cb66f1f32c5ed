/*
 * Pins down how spreadsheet-style cell names are read and how the references inside a formula move
 * when it is offset or pasted elsewhere. Tables of cases drive the checks. The first two tests
 * cover letters, numbers and whole names; the last two compare rewritten formulas, where anything
 * that is not a movable reference must come back as it was.
 */
#include "ZuroRovaTestSupport.h"

namespace {

using zrtest::Utf8;
using zrtest::W;

TEST(A1Test, ColumnLettersAndNumbers) {
    // Letters count as digits 1 to 26 in base 26, in either case: i is 9 and v is 22, so 9 * 26 +
    // 22 = 256.
    EXPECT_EQ(AlphaToInteger(u"iv"), 256);
    EXPECT_EQ(AlphaToInteger(u"AZ"), 52);
    EXPECT_EQ(AlphaToInteger(u""), 0);
    EXPECT_THROW(AlphaToInteger(u"A1"), Exception);
    // Eight Zs would be 217,180,147,158, beyond 32 bits, so the conversion must throw and not
    // wrap.
    EXPECT_THROW(AlphaToInteger(u"ZZZZZZZZ"), Exception);
    const std::pair<int, const char*> numbers[] = {{0, ""},    {26, "Z"},   {27, "AA"},
                                                   {52, "AZ"}, {702, "ZZ"}, {703, "AAA"}};
    for (const auto& [n, letters] : numbers) {
        EXPECT_EQ(std::string(IntegerToAlpha(n).c_str()), letters);
    }
}

TEST(A1Test, RecognisesAndSplitsNames) {
    struct Case {
        const char16_t* text;
        bool isName;
    };
    const Case cases[] = {
        {u"B3", true},           {u"$B$3", true},  {u"b3", true}, {u"Sheet2!B3", true},
        {u"'My Grid'!B3", true}, {u"B03", false},  {u"B", false}, {u"3", false},
        {u"B3X", false},         {u"$$B3", false}, {u"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.text));
        EXPECT_EQ(IsA1Name(c.text), c.isName);
    }
    int32_t col = 0;
    int32_t row = 0;
    ASSERT_TRUE(SplitA1Name(u"Grid2!$AB$12", col, row));
    EXPECT_EQ(col, 28);
    EXPECT_EQ(row, 12);
    EXPECT_FALSE(SplitA1Name(u"AB", col, row));
    // A row too large for int32_t is refused with false, not with an exception.
    EXPECT_FALSE(SplitA1Name(u"A99999999999", col, row));
}

TEST(A1Test, OffsetShiftsRelativeReferencesOnly) {
    struct Case {
        const char* name;
        const char* formula;
        int dc;
        int dr;
        const char* shifted;
    };
    // A reference whose row would fall below 1 keeps its text.
    const Case cases[] = {
        {"mixed marks", "A1+$B$1+C$1+$D1", 1, 1, "B2+$B$1+D$1+$D2"},
        {"row would be 0", "A1+$A1", 0, -1, "A1+$A1"},
        {"other grid", "Grid2!A1+B1", 1, 1, "Grid2!A1+B1"},
        {"function names stay", "LOG10(A1)+ATAN2(B1,1)", 0, 1, "LOG10(A2)+ATAN2(B2,1)"},
        {"strings stay", "\"A1\"&A1", 0, 1, "\"A1\"&A2"},
        {"lower case written in capitals", "a1", 1, 0, "B1"},
        {"numbers stay", "1E3+A1", 0, 2, "1E3+A3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WideString out;
        OffsetFormulaReferences(W(c.formula), c.dc, c.dr, out, 1, 1);
        EXPECT_EQ(Utf8(out), c.shifted);
    }
}

TEST(A1Test, ClipboardFormulaShiftsByTheDistanceToTheTarget) {
    struct Case {
        const char* name;
        const char* formula;
        int32_t fromCol, fromRow, toCol, toRow;
        const char* shifted;
    };
    // The shift is target minus source: (5, 5) to (3, 4) is -2 columns and -1 row, so C3 becomes
    // A2. Adding INT32_MAX to B2's column overflows int32_t, so B2 must stay.
    const Case cases[] = {
        {"one right one down", "A1+$B$1+C$1+$D1", 0, 0, 1, 1, "B2+$B$1+D$1+$D2"},
        {"row 2 to row 1 keeps a row that would be 0", "A1+$A1+B2", 3, 1, 3, 0, "A1+$A1+B1"},
        {"another grid stays", "Grid2!A1", 0, 0, 4, 4, "Grid2!A1"},
        {"function names stay", "LOG10(A1)", 0, 0, 0, 1, "LOG10(A2)"},
        {"left and up", "C3*D4", 5, 5, 3, 4, "A2*B3"},
        {"far beyond the sheet", "B2", 0, 0, INT32_MAX, INT32_MAX, "B2"},
        {"far before the sheet", "B2", INT32_MAX, INT32_MAX, 0, 0, "B2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WideString out;
        OffsetClipboardFormula(W(c.formula), c.fromCol, c.fromRow, c.toCol, c.toRow, out);
        EXPECT_EQ(Utf8(out), c.shifted);
    }
}

} // namespace
