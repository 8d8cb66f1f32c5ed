/*
 * Checks how grid values are made from text, shown as text, converted and combined, together with
 * the text helpers underneath. Typed text goes through StrToCellValue into a Variant, and
 * VarDefaultText or a cell's GetPlainText turns a value back into the text compared here. Many
 * tests walk a table of cases and put the case's name into the trace, so a failure tells which row
 * broke. The separators, date order and currency sign come from a shared format preset; a test
 * that needs the German one sets it before its first parse or write. The last two tests share one
 * list of formats and one list of values, which check the short way of writing fixed decimals
 * against the general one.
 */
#include "ZuroRovaTestSupport.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

using zrtest::GridTest;
using zrtest::Utf8;
using zrtest::W;

class ValuesTest : public GridTest {
protected:
    // Leaves the kind unpreferred at -1; passing varCurrency makes a bare "3" a currency instead
    // of a double. With `apostrophe` set, a leading apostrophe marks the rest as text and is
    // dropped, so "'123" gives the text "123" and not a number.
    Variant Parse(const char* text, int kind = -1, bool apostrophe = false) {
        Variant v;
        StrToCellValue(v, W(text), kind, apostrophe);
        return v;
    }
};

// Pins both the kind and the default text, since a wrong kind can still look right: "$12.50" shows
// "12.5" as a currency and would as a double too.
TEST_F(ValuesTest, TypedTextBecomesValuesInTheEnglishPreset) {
    struct Case {
        const char* name;
        const char* text;
        int kind;
        bool apostrophe;
        TVarType type;
        const char* shown; // default text of the value
    };
    // The near misses matter as much as the hits. "1,234" is a number because three digits follow
    // the comma, while "1,23" has a short group and stays text. "13:00 PM" stays text because 13
    // does not go with a marker. In "1/2/2000 6:00" a date and a time join into one value.
    const Case cases[] = {
        {"empty", "", -1, false, varEmpty, ""},
        {"apostrophe keeps text", "'123", -1, true, varOleStr, "123"},
        {"apostrophe not allowed", "123", -1, false, varDouble, "123"},
        {"line feed stays text", "12\n3", -1, false, varOleStr, "12\r\n3"},
        {"grouped thousands", "1,234", -1, false, varDouble, "1234"},
        {"short group stays text", "1,23", -1, false, varOleStr, "1,23"},
        {"several groups", "12,345,678", -1, false, varDouble, "12345678"},
        {"currency string", "$12.50", -1, false, varCurrency, "12.5"},
        {"preferred currency", "3", varCurrency, false, varCurrency, "3"},
        {"time alone", "12:30", -1, false, varDate, "12:30:00 PM"},
        {"time with marker", "12:30 PM", -1, false, varDate, "12:30:00 PM"},
        {"hour beyond a marker", "13:00 PM", -1, false, varOleStr, "13:00 PM"},
        {"time with words", "12:30 tomorrow", -1, false, varOleStr, "12:30 tomorrow"},
        {"date", "1/2/2000", -1, false, varDate, "1/2/2000"},
        {"date and time", "1/2/2000 6:00", -1, false, varDate, "1/2/2000 6:00:00 AM"},
        {"two-digit year", "3/4/29", -1, false, varDate, "3/4/2029"},
        {"month name", "15 Mar 2001", -1, false, varDate, "3/15/2001"},
        {"boolean", "true", -1, false, varBoolean, "-1"},
        {"exponent", "1e3", -1, false, varDouble, "1000"},
        // Numbers that the strict parse refuses and that hold no grouping stay text.
        {"sign after", "5-", -1, false, varOleStr, "5-"},
        {"parentheses", "(5)", -1, false, varOleStr, "(5)"},
        {"plain text", "hello", -1, false, varOleStr, "hello"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Variant v = Parse(c.text, c.kind, c.apostrophe);
        EXPECT_EQ(v.VType(), c.type);
        // An empty value has no text to compare, so its `shown` entry is not read.
        if (v.VType() != varEmpty) {
            Variant shown = v;
            // Text takes the same way as a value being stored, which turns lone line breaks into
            // pairs: the typed "12\n3" is expected as "12\r\n3".
            if (v.IsText()) {
                AssignVariantValue(shown, v);
            }
            EXPECT_EQ(Utf8(VarDefaultText(shown)), c.shown);
        }
    }
    // A time is a fraction of a day: 12:30 is 12.5 of 24 hours, which is 25/48.
    EXPECT_DOUBLE_EQ(Parse("12:30").AsDouble(), 25.0 / 48.0);
}

TEST_F(ValuesTest, TypedTextBecomesValuesInTheGermanPreset) {
    // Must come before the parsing, which reads its separators from the preset: here the point
    // groups and the comma starts the decimals, so "1.234,5" is 1234.5.
    SetFormatSettingsPreset("de");
    struct Case {
        const char* name;
        const char* text;
        TVarType type;
        const char* shown;
    };
    // The three escaped bytes in the euro row are the UTF-8 form of U+20AC. The point serves both
    // as grouping in "1.234,5" and as date separator in "24.12.2020", so the two readings must not
    // take each other's text.
    const Case cases[] = {
        {"decimal comma", "1,5", varDouble, "1,5"},
        {"grouping point", "1.234,5", varDouble, "1234,5"},
        {"date with points", "24.12.2020", varDate, "24.12.2020"},
        {"euro amount", "3,25 \xE2\x82\xAC", varCurrency, "3,25"},
        {"time", "13:45", varDate, "13:45:00"},
        {"boolean", "FALSE", varBoolean, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Variant v = Parse(c.text);
        EXPECT_EQ(v.VType(), c.type);
        EXPECT_EQ(Utf8(VarDefaultText(v)), c.shown);
    }
}

TEST_F(ValuesTest, PlainTextOverKindsAndFormats) {
    struct Case {
        const char* name;
        Variant value;
        const char* format;
        const char* shown;
    };
    // Currency is built from ten-thousandths: -12345000 is -1234.50, and 12345 is 1.2345, hence
    // 123.45%. Dates count days, with 36526 being 1 January 2000 and the fraction the time, so .75
    // is 6 PM. Booleans and errors ignore a number format, as does text under a format without an
    // at sign. "Week" holds an "e" but must not be taken for an exponent mask.
    const Case cases[] = {
        {"empty", Variant(), "0.0", ""},
        {"null", Variant::Null(), "", "Null"},
        {"error", ErrorDiv0, "0.0", "#DIV/0!"},
        {"unknown error", Variant::FromError(12345), "", "#ERROR"},
        {"boolean ignores format", Variant(true), "0.00", "TRUE"},
        {"integer general", Variant(42), "", "42"},
        {"real general", Variant(1e20), "", "1E20"},
        {"small real", Variant(1e-6), "", "1E-6"},
        {"table mask 0000.0", Variant(12.345), "0000.0", "0012.3"},
        {"table mask 0.0e-00", Variant(12345.0), "0.0e-00", "1.2e04"},
        {"table mask 0.000", Variant(2.0 / 3.0), "0.000", "0.667"},
        {"negative exponent mask", Variant(0.00123), "0.0e-00", "1.2e-03"},
        {"thousands", Variant(1234567.891), "#,##0.00", "1,234,567.89"},
        {"percent", Variant(0.125), "0.0%", "12.5%"},
        {"sections", Variant(-5.0), "0;(0)", "(5)"},
        {"zero with a word holding e", Variant(0.0), "Week", "Week"},
        {"number as date by its code", Variant(36526.5), "dd/mm/yyyy hh:nn", "01/01/2000 12:00"},
        {"at sign number", Variant(2.5), "@", "2.5"},
        {"date general", Variant::FromDate(36526.75), "", "1/1/2000 6:00:00 PM"},
        {"date at midnight", Variant::FromDate(36526), "", "1/1/2000"},
        {"date at sign gives serial", Variant::FromDate(36526.5), "@", "36526.5"},
        {"date by format", Variant::FromDate(36526), "yyyy-mm-dd", "2000-01-01"},
        {"currency general", Variant::FromCurrency(-12345000), "", "($1,234.50)"},
        {"currency percent", Variant::FromCurrency(12345), "0.00%", "123.45%"},
        {"text with prefix format", Variant(WideString(u"abc")), "\"Name: \"@", "Name: abc"},
        {"text without at sign", Variant(WideString(u"abc")), "0.0", "abc"},
        {"single", Variant::FromSingle(0.1f), "", "0.1"},
        {"non-ANSI format", Variant(3.0), "0 \xE2\x82\xBF", "3 \xE2\x82\xBF"},
    };
    // One cell serves all rows, so each row sets both format and value, and nothing may linger
    // from the row before.
    TZuroRovaCell* cell = Cell("A1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cell->SetFormat(W(c.format));
        cell->SetValue(c.value);
        EXPECT_EQ(Utf8(cell->GetPlainText()), c.shown);
    }
}

TEST_F(ValuesTest, SetValueNormalisesTextAndFiresOnce) {
    int events = 0;
    // Counts by reference into `events`; the totals below build on each other, so adding a
    // SetValue call in between shifts the later ones.
    grid_->OnCellValueSet = [&](TComponent*, TZuroRovaCell*) { ++events; };
    TZuroRovaCell* cell = Cell("B2");
    cell->SetValue(Variant(WideString(u"a\nb\rc")));
    EXPECT_EQ(cell->Value.VType(), varOleStr);
    EXPECT_EQ(Utf8(cell->Value.TextValue()), "a\r\nb\r\nc");
    // Equals what the first call stored after its line breaks were made into pairs, so it is no
    // change and the count stays at 1.
    cell->SetValue(Variant(WideString(u"a\r\nb\r\nc")));
    EXPECT_EQ(events, 1);
    // An empty text is stored as an empty value rather than as a text of no length, and that
    // change is the second event.
    cell->SetValue(Variant(WideString()));
    EXPECT_TRUE(cell->Value.IsEmpty());
    EXPECT_EQ(events, 2);
    // The integer 1 differs from the real 1.
    cell->SetValue(Variant(1.0));
    cell->SetValue(Variant(1));
    // The real 1 over the empty cell was the third event and the integer 1 over the real 1 the
    // fourth, so the comparison looks at the kind as well as the number.
    EXPECT_EQ(events, 4);
    // The same value on a formula cell removes the formula.
    cell->SetFormula(u"1");
    // Copied first, so that SetValue is not handed the cell's own field while it changes the cell.
    const Variant v = cell->Value;
    cell->SetValue(v);
    EXPECT_TRUE(cell->GetFormula().IsEmpty());
    // A throwing handler does not stop the grid.
    grid_->OnCellValueSet = [](TComponent*, TZuroRovaCell*) { throw Exception("handler"); };
    // The exception must not come out of SetValue, and the value must be stored in spite of it.
    cell->SetValue(Variant(9.0));
    EXPECT_EQ(cell->Value.AsDouble(), 9);
}

TEST_F(ValuesTest, Utf8CodingAndQuoting) {
    EXPECT_EQ(Utf8EncodeWide(WideString(u"\u00E9")), AnsiString("\xC3\xA9"));
    EXPECT_EQ(Utf8EncodeWide(WideString(u"\u20AC")), AnsiString("\xE2\x82\xAC"));
    // A lead byte with nothing after it becomes one replacement character instead of being dropped
    // or read past the end.
    EXPECT_EQ(Utf8DecodeWide(AnsiString("\xC3")), WideString(u"\uFFFD"));
    // The literal is split because a hex escape takes in all the hex digits that follow: "\xFFb"
    // in one piece would be a single escape too large for a char.
    EXPECT_EQ(Utf8DecodeWide(AnsiString("a\xFF"
                                        "b")),
              WideString(u"a\uFFFDb"));
    // A four-byte sequence is a surrogate pair; the encoder's halves read back.
    const WideString pair(u"\U0001F600");
    // U+1F600 lies above U+FFFF, so its four bytes give two UTF-16 units, D83D and DE00.
    EXPECT_EQ(Utf8DecodeWide(AnsiString("\xF0\x9F\x98\x80")), pair);
    EXPECT_EQ(Utf8DecodeWide(Utf8EncodeWide(pair)), pair);

    // Quoting wraps the text and doubles the quotes inside it; DequoteWide undoes both.
    EXPECT_EQ(QuoteWide(u"a\"b"), WideString(u"\"a\"\"b\""));
    EXPECT_EQ(DequoteWide(u"\"a\"\"b\""), WideString(u"a\"b"));
    // Reading ends at the closing quote, so the "cd" after it is dropped.
    EXPECT_EQ(DequoteWide(u"\"ab\"cd"), WideString(u"ab"));
    EXPECT_EQ(DequoteWide(u"plain"), WideString(u"plain"));
    // An unclosed quote keeps what was collected.
    EXPECT_EQ(DequoteWide(u"\"open"), WideString(u"open"));

    // With no flags the first match alone is replaced and case counts, so the three letters after
    // it stay.
    EXPECT_EQ(ReplaceWide(u"aAaA", u"a", u"x", 0), WideString(u"xAaA"));
    EXPECT_EQ(ReplaceWide(u"aAaA", u"a", u"x", rfReplaceAll | rfIgnoreCase), WideString(u"xxxx"));
    // The search goes on after the inserted text. Looking into it again would find a new "a" each
    // time and never end.
    EXPECT_EQ(ReplaceWide(u"aa", u"a", u"aa", rfReplaceAll), WideString(u"aaaa"));
    EXPECT_EQ(UpperCaseWide(u"\u00e9\u03b1z"), WideString(u"\u00c9\u0391Z"));
}

TEST_F(ValuesTest, CaseConversionInPlace) {
    // The capital of U+00FF lies outside Latin-1, so a fixed offset between small and capital
    // letters would give a wrong result here.
    EXPECT_EQ(CharUpperWide(u'\u00ff'), u'\u0178');
    EXPECT_EQ(CharLowerWide(u'\u0416'), u'\u0436');
    EXPECT_EQ(CharUpperWide(u'1'), u'1');
    // A text ending at its zero, and a buffer of a length that stops early.
    char16_t text[] = u"ab\u00e7";
    // The conversion writes into the caller's memory, which is why this is an array and not a
    // pointer to a literal.
    CharUpperWide(text);
    EXPECT_EQ(std::u16string(text), u"AB\u00c7");
    char16_t buffer[] = u"XYZ";
    // Two units are converted and the third is left, giving "xyZ". The next two calls work on the
    // same buffer, so their order matters.
    CharLowerBuffWide(buffer, 2);
    EXPECT_EQ(std::u16string(buffer), u"xyZ");
    CharUpperBuffWide(buffer, 3);
    CharLowerWide(buffer);
    EXPECT_EQ(std::u16string(buffer), u"xyz");
    EXPECT_EQ(LowerCaseWide(u"\u0391B"), WideString(u"\u03b1b"));
}

TEST_F(ValuesTest, WideTextMeasuresAndDrawsOnABitmap) {
    TBitmap bitmap;
    bitmap.SetSize(80, 40);
    TCanvas* canvas = bitmap.GetCanvas();
    const std::u16string text = u"\u0416\u00e9 &x";
    RECT measure{0, 0, 0, 0};
    // DT_CALCRECT fills in the rectangle without drawing, and -1 has the length found from the
    // closing zero. DT_NOPREFIX keeps the "&" as a character; otherwise it would vanish and
    // underline the "x". The drawing below passes the same flag so that both see the same text.
    const int height = DrawTextWide(canvas->GetHandle(), text.c_str(), -1, &measure,
                                    DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE);
    EXPECT_GT(height, 0);
    EXPECT_EQ(measure.Bottom, height);
    EXPECT_GT(measure.Right, 0);
    // Drawn in black on white, the text leaves dark pixels inside its extent.
    canvas->GetBrush()->SetColor(clWhite);
    // Without a white ground the count of dark pixels would depend on what the bitmap held before.
    canvas->FillRect(TRect(0, 0, 80, 40));
    RECT draw{0, 0, 80, 40};
    DrawTextWide(canvas->GetHandle(), text.c_str(), static_cast<int>(text.size()), &draw,
                 DT_NOPREFIX);
    int dark = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < measure.Right; ++x) {
            // Anything but pure white counts, so the grey edges of smoothed letters do too.
            dark += canvas->GetPixel(x, y) != clWhite ? 1 : 0;
        }
    }
    EXPECT_GT(dark, 0);
}

TEST_F(ValuesTest, BufferCodersStopAtTheLastWholeCharacter) {
    const char16_t text[] = u"a\u00e9\u20ac";
    // A null buffer asks for the room needed: 1 + 2 + 3 bytes and the closing zero make 7.
    EXPECT_EQ(UnicodeToUtf8Bytes(nullptr, 0, text, 3), 7u);
    char bytes[5] = {'x', 'x', 'x', 'x', 'x'};
    // Room for "a" and the two bytes of U+00E9, not for the euro sign.
    EXPECT_EQ(UnicodeToUtf8Bytes(bytes, 5, text, 3), 4u);
    // Building the string this way also relies on the closing zero having been written, as the
    // buffer was filled with "x".
    EXPECT_EQ(std::string(bytes), "a\xC3\xA9");
    const char utf8[] = "a\xF0\x9F\x98\x80";
    // "a", the two halves of the pair and the closing zero make 4 units.
    EXPECT_EQ(Utf8ToUnicodeChars(nullptr, 0, utf8, 5), 4u);
    char16_t units[3] = {u'x', u'x', u'x'};
    // The surrogate pair does not fit beside "a" and the zero: it is left out whole.
    EXPECT_EQ(Utf8ToUnicodeChars(units, 3, utf8, 5), 2u);
    EXPECT_EQ(units[0], u'a');
    EXPECT_EQ(units[1], 0);
}

TEST_F(ValuesTest, RichTextReaderGivesThePlainText) {
    struct Case {
        const char* name;
        const char* rtf;
        const char16_t* plain;
    };
    const Case cases[] = {
        {"not rich text", "plain", u"plain"},
        {"groups and control words",
         "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Hello {\\b bold}\\par}", u"Hello bold"},
        {"line breaks and tabs", "{\\rtf1 a\\par b\\line c\\tab d}", u"a\r\nb\r\nc\td"},
        {"code page bytes", "{\\rtf1 \\'e9\\'80}", u"\u00e9\u20ac"},
        {"unicode with fallback", "{\\rtf1\\uc1 \\u945?x}", u"\u03b1x"},
        {"negative unicode", "{\\rtf1\\uc0 \\u-3913}", u"\uf0b7"},
        {"skipped destination", "{\\rtf1{\\*\\generator x;}y}", u"y"},
        {"escaped braces", "{\\rtf1 \\{a\\}}", u"{a}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RtfPlainText(AnsiString(c.rtf)), WideString(c.plain));
    }
    // In this mode the cell shows the plain text of its markup, and formulas calculate with it
    // too: "12" times 2 gives 24.
    grid_->RTFMode = true;
    Set("A1", Variant(AnsiString("{\\rtf1 12}")));
    EXPECT_EQ(Text("A1"), "12");
    EXPECT_EQ(EvalText("A1*2"), "24");
}

TEST_F(ValuesTest, ChangeVarTypeFollowsTheConversionRules) {
    struct Case {
        const char* name;
        Variant source;
        TVarType kind;
        bool ok;
        const char* shown;
    };
    // These rules differ from those for typed text: "12-" is accepted here as -12, while typing
    // "5-" leaves text. 2.5 rounds to the even 2, and 3e9 fails because it exceeds 2147483647
    // rather than wrapping round. A null or an error fails when another kind is asked for, whereas
    // an empty value becomes zero or empty text.
    const Case cases[] = {
        {"blanks and sign after", Variant(WideString(u" 12- ")), varDouble, true, "-12"},
        {"overflow fails", Variant(WideString(u"1e400")), varDouble, false, ""},
        {"to int32 halves to even", Variant(2.5), varInteger, true, "2"},
        {"int32 overflow fails", Variant(3e9), varInteger, false, ""},
        {"empty to number", Variant(), varDouble, true, "0"},
        {"empty to text", Variant(), varOleStr, true, ""},
        {"empty to boolean", Variant(), varBoolean, true, "0"},
        {"null only to itself", Variant::Null(), varDouble, false, ""},
        {"error only to itself", ErrorNA, varOleStr, false, ""},
        {"plain number is no date", Variant(WideString(u"5")), varDate, false, ""},
        {"year 100 stays", Variant(WideString(u"1/1/100")), varDate, true, "1/1/0100"},
        {"boolean from number", Variant(WideString(u"0")), varBoolean, true, "0"},
        {"currency text", Variant(WideString(u"($1,000.25)")), varCurrency, true, "-1000.25"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Variant out;
        EXPECT_EQ(TryChangeVarType(out, c.source, c.kind), c.ok);
        // After a refused conversion `out` is not looked at; the result alone is checked.
        if (c.ok) {
            EXPECT_EQ(Utf8(VarDefaultText(out)), c.shown);
        }
    }
}

TEST_F(ValuesTest, DateWithoutYearTakesTheClocksYear) {
    // Fixes the present at noon on 1 June 2031, before parsing, so that the year does not depend
    // on the day the test runs. The half day must not leak into the result, which is compared with
    // midnight of 4 March.
    SetClockService(std::make_shared<VirtualClock>(0, EncodeDate(2031, 6, 1) + 0.5));
    const Variant v = Parse("3/4");
    ASSERT_EQ(v.VType(), varDate);
    EXPECT_EQ(v.AsDouble(), EncodeDate(2031, 3, 4));
}

TEST_F(ValuesTest, ArithmeticKeepsDateAndCurrencyKinds) {
    EXPECT_EQ(VarAdd(Variant::FromDate(10), Variant(1)).VType(), varDate);
    // The distance between two dates is a plain number of days, 7 here, and no longer a date.
    EXPECT_EQ(VarSub(Variant::FromDate(10), Variant::FromDate(3)).VType(), varDouble);
    // Currency is held in ten-thousandths, so 10000 is 1 and the sum with 2 is 30000.
    EXPECT_EQ(VarAdd(Variant::FromCurrency(10000), Variant(2)).CurrencyScaled(), 30000);
    EXPECT_EQ(VarMul(Variant::FromCurrency(10000), Variant(3)).VType(), varCurrency);
    // A whole factor keeps the currency kind, a real one turns the product into a double.
    EXPECT_EQ(VarMul(Variant::FromCurrency(10000), Variant(1.5)).VType(), varDouble);
    // One past the largest 32-bit integer widens to a double instead of wrapping to a negative
    // number.
    EXPECT_EQ(VarAdd(Variant(2147483647), Variant(1)).VType(), varDouble);
    EXPECT_EQ(VarAdd(Variant(2), Variant(3)).VType(), varInteger);
    EXPECT_THROW(VarMul(Variant(1e200), Variant(1e200)), EOverflow);
    EXPECT_THROW(VarDiv(Variant(1), Variant(0)), EZeroDivide);
    // Zero over zero has its own exception, apart from that of a nonzero number divided by zero.
    EXPECT_THROW(VarDiv(Variant(0), Variant(0)), EInvalidOp);
    // An empty operand is refused here, although TryChangeVarType turns an empty value into 0.
    // Null, by contrast, passes through to the result.
    EXPECT_THROW(VarAdd(Variant(), Variant(1)), EConvertError);
    EXPECT_TRUE(VarAdd(Variant::Null(), Variant(1)).IsNull());
    // Texts compare by UTF-16 code units.
    EXPECT_LT(VarCompare(Variant(WideString(u"\u03b1")), Variant(WideString(u"\u03b2"))), 0);
    EXPECT_TRUE(VarSameValue(Variant::FromArray({Variant(1), Variant()}),
                             Variant::FromArray({Variant(1), Variant()})));
    EXPECT_FALSE(VarSameValue(ErrorNA, ErrorNum));
}

// Formats of zeros and a point, and some that only look like them.
const std::vector<const char*>& ZeroPointFormats() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<const char*> formats = {
        "0",     "0.0",    "0.000", "0.0000000000000000",
        "0.",    "00.000", "0.00#", "00",
        "000.0", "0000",   ".00",   "0000.00000000000000000000000000"};
    return formats;
}

// Values at the edges of rounding and a spread of ordinary magnitudes.
std::vector<double> ZeroPointValues() {
    // Halves such as 0.5, 1.5 and 2.5 show how ties round, 9.9996 and 99.95 can gain a digit when
    // rounded, and values around 1e15 sit at the upper limit of the short way. Tiny negatives test
    // whether a minus sign survives rounding to zero.
    std::vector<double> values = {0.0,
                                  -0.0,
                                  0.5,
                                  1.5,
                                  2.5,
                                  0.0005,
                                  0.0015,
                                  0.00049,
                                  1e-9,
                                  -1e-9,
                                  -2.345,
                                  123.4565,
                                  1e14,
                                  1e15,
                                  9.99e14,
                                  999999999999999.9,
                                  1e300,
                                  -1e300,
                                  0.1 + 0.2,
                                  std::nan(""),
                                  INFINITY,
                                  -INFINITY,
                                  9.9996,
                                  -9.9996,
                                  99.95,
                                  -0.00049,
                                  -999999999999999.9};
    // A spread of ordinary magnitudes as the fill writes them.
    for (int i = 1; i < 400; ++i) {
        values.push_back(i * 7.0 + i / 1000.0);
        values.push_back(1.0 / i);
        // Runs through powers of two up to 2^59 / 3, about 1.9e17, so it also goes past 1e15.
        values.push_back(std::ldexp(1.0, i % 60) / 3.0);
        values.push_back(-i * 0.037 - 40.0);
        values.push_back(-1.0 / i);
    }
    return values;
}

// Numbers under formats of zeros and a point are written by a short way;
// they read exactly as the general number formatting writes them, in either
// preset, at rounding halves, near zero, at the sign and at the range's ends.
TEST_F(ValuesTest, ZeroPointFormatsMatchTheGeneralFormatting) {
    const std::vector<double> values = ZeroPointValues();
    for (const char* preset : {"en", "de"}) {
        SetFormatSettingsPreset(preset);
        for (const char* format : ZeroPointFormats()) {
            for (const double v : values) {
                const AnsiString general = FormatFloat(AnsiString(format), v);
                // Zero under "0.0" reads "0.0" in the English preset, the same as the format
                // itself, and is skipped; in the German one it reads "0,0" and is compared.
                if (general == AnsiString(format)) {
                    continue; // tried as a date by the cell's formatting
                }
                SCOPED_TRACE(std::string(preset) + " " + format + " " + std::to_string(v));
                EXPECT_EQ(Utf8(FormatFloatValue(W(format), v)), std::string(general.c_str()));
            }
        }
    }
}

// PlainFixedTextLength tells the length of a text without writing it, and returns 0 where it
// cannot be sure, leaving the answer to the writing itself.
TEST_F(ValuesTest, PlainFixedLengthsAreThoseOfTheWrittenText) {
    const struct {
        const char* name;
        const char* format;
        double value;
        // For example, 9.9996 under "0.000" becomes "10.000", 6 characters, and -0.9996 becomes
        // "-1.000", also 6. For 9.5 under "0" the tie decides between one digit and two, so the
        // expected answer is 0.
        int length;
    } cases[] = {
        {"padded to the zeros before the point", "00.000", 1.5, 6},
        {"a minus sign", "00.000", -39.963, 7},
        {"more digits than zeros", "0.00", 12345.678, 8},
        {"rounding up to a new digit", "0.000", 9.9996, 6},
        {"rounding up below one", "0.000", -0.9996, 6},
        {"whole numbers", "0", 999.4, 3},
        {"a whole number rounding up", "0", 999.6, 4},
        {"many decimals", "0.0000000000000000", 0.25, 18},
        {"rounding to zero is left to the writing", "0.000", 0.0004, 0},
        {"half a unit is left to the writing", "0.000", 0.0005, 0},
        {"a tie at a new digit is left to the writing", "0", 9.5, 0},
        {"zero", "0.0", 0.0, 0},
        {"too large", "0", 1e15, 0},
        {"not a number", "0.0", std::nan(""), 0},
        {"another format", "0.00#", 1.5, 0},
        {"a point at the end", "0.", 1.5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlainFixedTextLength(W(c.format).view(), c.value), c.length);
    }
    // Where a length is known it is that of the text written, in every
    // locale and for every value and format.
    const std::vector<double> values = ZeroPointValues();
    for (const char* preset : {"en", "de"}) {
        SetFormatSettingsPreset(preset);
        for (const char* format : ZeroPointFormats()) {
            for (const double v : values) {
                const int length = PlainFixedTextLength(W(format).view(), v);
                // A length of 0 claims nothing, so such pairs are passed over. The table above
                // makes sure that known lengths do occur.
                if (length > 0) {
                    SCOPED_TRACE(std::string(preset) + " " + format + " " + std::to_string(v));
                    EXPECT_EQ(length, FormatFloatValue(W(format), v).Length());
                }
            }
        }
    }
    SetFormatSettingsPreset("en");
}

} // namespace
