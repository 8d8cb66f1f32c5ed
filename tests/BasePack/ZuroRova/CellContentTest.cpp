#include "ZuroRovaTestSupport.h"

#include "platform/gui/LayerTest.h"

#include "platform/rtl/FloatText.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <new>
#include <random>
#include <string>
#include <vector>

namespace {

using zrtest::Utf8;

class CellContentTest : public zrtest::FixedGridTest {
protected:
    void SetUp() override {
        FixedGridTest::SetUp();
        host_->SetRecordResizedRows(true);
    }
};

TEST_F(CellContentTest, HeightIsMeasuredInTheCellsFont) {
    TZuroRovaCell* cell = grid_->GetAbsoluteCells(2, 2);
    cell->SetValue(Variant(WideString(u"x")));
    const int line = host_->TextHeight(cell->CalcFont(), u"A");
    ASSERT_GT(line, 0);
    // One line, no margins above or below, and the row's grid line.
    EXPECT_EQ(cell->CalcHeight(), line + 1);
    cell->SetValue(Variant(WideString(u"x\n")));
    EXPECT_EQ(cell->CalcHeight(), 2 * line + 1);
    // A text wider than the column wraps into lines of its own.
    const WideString words(u"several words that cannot share one narrow column");
    cell->SetValue(Variant(words));
    const int wrapped = cell->CalcHeight();
    EXPECT_GE(wrapped, 3 * line + 1);
    cell->SetWordWrap(false);
    EXPECT_EQ(cell->CalcHeight(), line + 1);
    cell->SetWordWrap(true);
    // An ampersand is an ordinary character: "&&" does not collapse.
    cell->SetValue(Variant(WideString(u"&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&")));
    EXPECT_GT(cell->CalcHeight(), line + 1);
    // A larger font of the cell's own measures taller.
    cell->SetValue(Variant(words));
    cell->GetFont()->SetSize(20);
    EXPECT_GT(cell->CalcHeight(), wrapped);
}

TEST_F(CellContentTest, LongTextsMeasureAsWholeUpToTheHighestRow) {
    TZuroRovaCell* cell = grid_->GetAbsoluteCells(2, 2);
    cell->SetValue(Variant(WideString(u"x")));
    const int line = host_->TextHeight(cell->CalcFont(), u"A");
    ASSERT_GT(line, 0);
    // Lines of a long text, of a long unbroken line and of long wrapped
    // paragraphs: measured in pieces, as high as the whole text measured
    // at once (a piece that cuts a wrapped paragraph adds at most a line).
    std::u16string lines;
    while (lines.size() < 30000) {
        lines += u"a few words\r\n";
    }
    lines += u"last";
    const std::u16string unbroken = u"start\r\n" + std::u16string(40000, u'x') + u"\r\nend";
    std::u16string paragraphs;
    while (paragraphs.size() < 20000) {
        paragraphs += u"words that wrap ";
    }
    paragraphs += u"\r\n" + paragraphs;
    struct Case {
        const char* name;
        std::u16string text;
        bool wrap;
        int slackLines;
    };
    const Case cases[] = {
        {"short lines, wrapped", lines, true, 0},
        {"short lines, unwrapped", lines, false, 0},
        {"an unbroken line, unwrapped", unbroken, false, 0},
        {"long paragraphs, wrapped", paragraphs, true, 3},
        // A final line break is followed by an empty line, which counts.
        {"short lines ending with a break", lines.substr(0, lines.size() - 4), true, 0},
        {"an unbroken last line and a break, unwrapped",
         u"start\r\n" + std::u16string(40000, u'x') + u"\r\n", false, 0},
    };
    // A wide column keeps the whole texts below the highest row.
    grid_->SetColWidths(2, 2000);
    const int width = grid_->GetColWidths(2) - grid_->CellMargins.Left - grid_->CellMargins.Right;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cell->SetWordWrap(c.wrap);
        cell->SetValue(Variant(WideString(c.text)));
        const std::u16string shown = c.text.ends_with(u"\r\n") ? c.text + u' ' : c.text;
        const int whole =
            host_->MeasureTextHeight(WideString(shown), cell->CalcFont(), width - 1, c.wrap);
        ASSERT_LT(whole, 65535);
        const int fitted = cell->CalcHeight() - 1;
        EXPECT_GE(fitted, whole);
        EXPECT_LE(fitted, whole + c.slackLines * line);
    }
    // A text far taller than a row can be is measured no further.
    grid_->SetColWidths(2, 64);
    cell->SetWordWrap(true);
    std::u16string tall;
    while (tall.size() < 2000000) {
        tall += u"ww ";
    }
    cell->SetValue(Variant(WideString(tall)));
    EXPECT_EQ(cell->CalcHeight(), 65535 + 1);
}

TEST_F(CellContentTest, FittingARowToATallTextCountsItsLinesWithoutBuildingThem) {
    TZuroRovaCell* cell = grid_->GetAbsoluteCells(2, 2);
    cell->SetValue(Variant(WideString(u"x")));
    const int line = host_->TextHeight(cell->CalcFont(), u"A");
    ASSERT_GT(line, 0);
    std::u16string lines;
    for (int i = 0; i < 3000; ++i) {
        lines += u"ab\r\n";
    }
    lines += u"ab";
    struct Case {
        const char* name;
        std::u16string text;
        bool wrap;
        int height;
    };
    const Case cases[] = {
        {"3,001 short lines", lines, false, 3001 * line + 1},
        {"3,001 short lines, wrapped", lines, true, 3001 * line + 1},
        {"taller than a row can be", lines + u"\r\n" + lines, true, 65535 + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cell->SetWordWrap(c.wrap);
        cell->SetValue(Variant(WideString(c.text)));
        const TextLayoutCounts before = LayerTest::TextLaidOut();
        EXPECT_EQ(cell->CalcHeight(), c.height);
        EXPECT_EQ(LayerTest::TextLaidOut().lines, before.lines);
    }
}

TEST_F(CellContentTest, TextsOfOneShapeMeasureAsEachAlone) {
    // A word-wrapped text measured after another of its shape (characters
    // of equal advances, one for one) is as high as measured on its own;
    // texts of other shapes, spaces or wider characters are measured anew.
    const TFont& font = grid_->GetAbsoluteCells(2, 2)->CalcFont();
    struct Case {
        const char* name;
        std::u16string first;
        std::u16string then;
        int width;
        bool shaped;
    };
    const Case cases[] = {
        {"reals of one form", u"-123456.789012345", u"-987654.321098765", 40, true},
        {"reals with exponents", u"1.23456789012345E-100", u"9.87654321098765E+200", 30, true},
        {"same length, wider characters", u"iiiiiiiiiiiiiiiiiiiiiii", u"WWWWWWWWWWWWWWWWWWWWWWW",
         45, true},
        {"same length, narrower characters", u"WWWWWWWWWWWWWWWWWWWWWWW", u"iiiiiiiiiiiiiiiiiiiiiii",
         45, true},
        {"a space breaks where a digit does not", u"12345678901234567890", u"1234567890 234567890",
         50, false},
        {"one character wider than the width", u"0000", u"WWWW", 8, true},
        {"the same text at another width", u"-123456.789012345", u"-123456.789012345", 20, true},
        {"characters above U+00FF", u"abcdefghijklmnopqrst",
         u"\u0410\u0411\u0412\u0413\u0414\u0415\u0416\u0417\u0418\u0419\u041A\u041B\u041C\u041D"
         u"\u041E\u041F\u0420\u0421\u0422\u0423",
         40, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TZuroRovaHeadlessHost alone(grid_);
        const int expected = alone.MeasureTextHeight(WideString(c.then), font, c.width, true);
        host_->MeasureTextHeight(WideString(c.first), font, c.width, true);
        host_->MeasureTextHeight(WideString(c.first), font, c.width + 20, true);
        EXPECT_EQ(host_->MeasureTextHeight(WideString(c.then), font, c.width, true), expected);
        const int known = host_->KnownTextHeight(c.then, font, c.width, true);
        // Known without measuring where the shape was measured before.
        EXPECT_EQ(known, c.shaped ? expected : -1);
    }
    // The table tells shapes apart: the wide and the narrow text of one
    // length take different heights at that width.
    TZuroRovaHeadlessHost narrow(grid_);
    TZuroRovaHeadlessHost wide(grid_);
    EXPECT_NE(narrow.MeasureTextHeight(WideString(cases[2].first), font, 45, true),
              wide.MeasureTextHeight(WideString(cases[2].then), font, 45, true));
}

TEST_F(CellContentTest, ShapesAskedAgainAndAgainAnswerAsMeasured) {
    // Many shapes at several widths, more than the host keeps at hand, asked
    // for over and over in turn: each answers the height of its own text
    // measured alone, never that of another shape kept in its place.
    const TFont& font = grid_->GetAbsoluteCells(2, 2)->CalcFont();
    struct Asked {
        std::u16string text;
        int width;
        int expected;
    };
    std::vector<Asked> asked;
    for (int length = 3; length <= 30; ++length) {
        for (const int width : {18, 25, 33}) {
            std::u16string text(static_cast<std::size_t>(length), u'7');
            text[0] = u'-';
            text[static_cast<std::size_t>(length / 2)] = u'.';
            TZuroRovaHeadlessHost alone(grid_);
            const int expected = alone.MeasureTextHeight(WideString(text), font, width, true);
            host_->MeasureTextHeight(WideString(text), font, width, true);
            asked.push_back({text, width, expected});
        }
    }
    for (int round = 0; round < 3; ++round) {
        for (const Asked& a : asked) {
            const int known = host_->KnownTextHeight(a.text, font, a.width, true);
            EXPECT_EQ(known, a.expected) << "width " << a.width << ", length " << a.text.size();
        }
    }
    EXPECT_GT(asked.back().expected, asked.front().expected);
}

TEST_F(CellContentTest, RealsMeasureAsTheirShownText) {
    // Reals without a format are measured from their digits; their rows are
    // as high as the text the cell shows, measured alone.
    TZuroRovaCell* cell = grid_->GetAbsoluteCells(2, 2);
    cell->SetWordWrap(true);
    const struct {
        const char* name;
        double value;
        int colWidth;
    } cases[] = {
        {"a long real in a narrow column", -123456.789012345, 40},
        {"another of its form", 987654.321098765, 40},
        {"a short real that fits", 1.5, 64},
        {"an exponent form", 1.25e-120, 30},
        {"a whole number", 123456789012.0, 30},
        {"not a number", std::nan(""), 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        grid_->SetColWidths(2, c.colWidth);
        cell->SetValue(Variant(c.value));
        const int width = c.colWidth - grid_->CellMargins.Left - grid_->CellMargins.Right - 1;
        TZuroRovaHeadlessHost alone(grid_);
        const int expected =
            alone.MeasureTextHeight(cell->GetPlainText(), cell->CalcFont(), width, true) + 1;
        // Twice: the second time the shape is known.
        EXPECT_EQ(cell->CalcHeight(), expected);
        EXPECT_EQ(cell->CalcHeight(), expected);
    }
    // In a locale whose decimal separator is a comma, the shown text has it.
    SetFormatSettingsPreset("de");
    grid_->SetColWidths(2, 40);
    cell->SetValue(Variant(-123456.789012345));
    EXPECT_EQ(Utf8(cell->GetPlainText()), "-123456,789012345");
    TZuroRovaHeadlessHost alone(grid_);
    const int width = 40 - grid_->CellMargins.Left - grid_->CellMargins.Right - 1;
    EXPECT_EQ(cell->CalcHeight(),
              alone.MeasureTextHeight(cell->GetPlainText(), cell->CalcFont(), width, true) + 1);
    SetFormatSettingsPreset("en");
}

TEST_F(CellContentTest, FormattedRealsMeasureAsTheirShownText) {
    // Reals in a format of zeros and a point are measured from the length
    // their text has; where that text wraps in a narrow column, or only its
    // writing tells its length, the row is as high as the text measured.
    TZuroRovaCell* cell = grid_->GetAbsoluteCells(2, 2);
    const struct {
        const char* name;
        const char16_t* format;
        double value;
        int colWidth;
    } cases[] = {
        {"fits its column", u"00.000", -39.963, 64},
        {"wraps in a narrow column", u"00.000", -39.963, 20},
        {"just wider than its column", u"0.00", 12345.678, 40},
        {"a new digit from rounding", u"0.000", 9.9996, 30},
        {"rounds to zero", u"0.000", 0.0004, 20},
        {"a whole number", u"0", 123456789.0, 25},
    };
    for (const char* preset : {"en", "de"}) {
        SetFormatSettingsPreset(preset);
        for (const bool wrap : {true, false}) {
            cell->SetWordWrap(wrap);
            for (const auto& c : cases) {
                SCOPED_TRACE(std::string(preset) + (wrap ? " wrapped, " : " unwrapped, ") + c.name);
                grid_->SetColWidths(2, c.colWidth);
                cell->SetFormat(WideString(c.format));
                cell->SetValue(Variant(c.value));
                const int width =
                    c.colWidth - grid_->CellMargins.Left - grid_->CellMargins.Right - 1;
                TZuroRovaHeadlessHost alone(grid_);
                const int expected =
                    alone.MeasureTextHeight(cell->GetPlainText(), cell->CalcFont(), width, wrap) +
                    1;
                EXPECT_EQ(cell->CalcHeight(), expected);
            }
        }
    }
    SetFormatSettingsPreset("en");
    // The narrow column's text takes more than one line: the short way did
    // not answer a single line for it.
    cell->SetWordWrap(true);
    grid_->SetColWidths(2, 20);
    cell->SetFormat(WideString(u"00.000"));
    cell->SetValue(Variant(-39.963));
    const int line = host_->TextHeight(cell->CalcFont(), u"A");
    EXPECT_GT(cell->CalcHeight(), line + 1);
}

TEST_F(CellContentTest, RealsOfOneFormTakeTheHeightOfTheirOwnText) {
    // A real measured after another of its form (sign, digit count and
    // exponent) is answered by the form: it is as high as its own text
    // measured alone, in every notation, width, wrapping and font. Where
    // the face's digits advance alike the form itself answers.
    TZuroRovaCell* cell = grid_->GetAbsoluteCells(2, 2);
    const struct {
        const char* name;
        double first;
        double then;
        int colWidth;
        bool wordWrap;
        const char* face;
        int size;
        bool bold;
        bool digitsAlike;
    } cases[] = {
        {"negative long mantissa, narrow", -123456.789012345, -987654.321098764, 40, true, "", 0,
         false, true},
        {"long mantissa, wide", 123456.789012345, 555555.555555555, 200, true, "", 0, false, true},
        {"fraction below one", -0.000123456789012345, -0.000987654321098765, 30, true, "", 0, false,
         true},
        {"short fraction", 0.5, 0.7, 12, true, "", 0, false, true},
        {"small exponent", 1.23456789012345e-120, 9.87654321098765e-120, 30, true, "", 0, false,
         true},
        {"large exponent, negative", -1.5e300, -9.5e300, 20, true, "", 0, false, true},
        {"exponent without a fraction", 1e20, 7e20, 15, true, "", 0, false, true},
        {"a column a digit wide", -123.456, -654.321, 9, true, "", 0, false, true},
        {"unwrapped, narrow", -123456.789012345, -987654.321098764, 20, false, "", 0, false, true},
        {"unwrapped exponent form", 1.5e-200, 2.5e-200, 10, false, "", 0, false, true},
        {"large font", -123456.789012345, -987654.321098764, 60, true, "", 24, false, true},
        {"bold", 123456.789012345, 987654.321098764, 35, true, "", 0, true, true},
        {"monospaced face", -0.00123456789, -0.00987654321, 40, true, "DejaVu Sans Mono", 0, false,
         true},
        {"face of other digits", 111111.111111111, 888888.888888888, 60, true, "Lato", 0, false,
         false},
        {"face of other digits, exponent", 1.11111111111111e-50, 8.88888888888888e-50, 40, true,
         "Lato", 14, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        grid_->SetColWidths(2, c.colWidth);
        cell->SetWordWrap(c.wordWrap);
        TFont* font = cell->GetFont();
        if (*c.face != 0) {
            font->SetName(c.face);
        }
        if (c.size != 0) {
            font->SetSize(c.size);
        }
        font->SetStyle(c.bold ? TFontStyles() << fsBold : TFontStyles());
        const int width = c.colWidth - grid_->CellMargins.Left - grid_->CellMargins.Right - 1;
        for (const double value : {c.first, c.then}) {
            cell->SetValue(Variant(value));
            TZuroRovaHeadlessHost alone(grid_);
            const int expected =
                alone.MeasureTextHeight(cell->GetPlainText(), cell->CalcFont(), width, c.wordWrap);
            EXPECT_EQ(cell->CalcHeight(), expected + 1) << value;
        }
        TFloatTextForm form;
        ASSERT_TRUE(FloatTextForm(c.then, form));
        const int byForm = host_->RealTextHeight(form, '.', cell->CalcFont(), width, c.wordWrap);
        if (c.digitsAlike) {
            EXPECT_EQ(byForm + 1, cell->CalcHeight());
        }
        grid_->SetColWidths(2, 64);
        cell->SetValue(Variant());
        cell->SetParentFont(true);
    }
    // Reals of many forms asked in turn at a few widths, more than once:
    // none takes the height of another form.
    const double reals[] = {-1.5,
                            1.5,
                            -12.25,
                            12.25,
                            1.23456789012345,
                            -1.23456789012345e-7,
                            1.23456789012345e-7,
                            1e-7,
                            -1e-7,
                            1.5e100,
                            -1.5e100,
                            1.5e-100,
                            123456.789,
                            -0.000123,
                            0.000123};
    cell->SetWordWrap(true);
    for (int round = 0; round < 2; ++round) {
        for (const int colWidth : {14, 30, 52}) {
            grid_->SetColWidths(2, colWidth);
            const int width = colWidth - grid_->CellMargins.Left - grid_->CellMargins.Right - 1;
            for (const double value : reals) {
                cell->SetValue(Variant(value));
                TZuroRovaHeadlessHost alone(grid_);
                EXPECT_EQ(
                    cell->CalcHeight(),
                    alone.MeasureTextHeight(cell->GetPlainText(), cell->CalcFont(), width, true) +
                        1)
                    << value << " at " << colWidth;
            }
        }
    }
}

TEST_F(CellContentTest, CellsMeasuredInOnePassTakeTheHeightEachTakesAlone) {
    // A pass over many cells (a row fit) measures cells alike whose texts
    // have one shape once: whatever was measured before it in the pass,
    // every cell takes the height it takes measured alone. Each column
    // below differs from the others, or inside itself, in one thing the
    // height depends on; column 65 shares column 1's place in the pass's
    // table of columns.
    using Setup = std::function<void(TZuroRova*, int)>;
    const std::vector<Variant> fixedReals = {
        Variant(1.5),    Variant(-1.5),   Variant(12.25),    Variant(-123.456),  Variant(9.9996),
        Variant(0.0004), Variant(1.5e20), Variant(-40.0),    Variant(-39.963),   Variant(1234.5678),
        Variant(-1.25),  Variant(0.5),    Variant(-0.00049), Variant(99999.9999)};
    const std::vector<Variant> looseReals = {
        Variant(1.5),          Variant(-1.5),      Variant(123456.789012345),
        Variant(-0.000123),    Variant(1e-7),      Variant(1.5e100),
        Variant(12.0),         Variant(-123456.0), Variant(123456789012.0),
        Variant(std::nan("")), Variant(0.0),       Variant(-987654.321098765)};
    // More shapes than a pass keeps for one column: signs, exponents and
    // counts of digits in turn.
    std::vector<Variant> manyShapes;
    for (int e = -6; e <= 13; ++e) {
        const double v = std::pow(10.0, e) * (e % 2 == 0 ? 1.25 : 3.14159);
        manyShapes.push_back(Variant(e % 3 == 0 ? -v : v));
    }
    const struct {
        const char* name;
        int col;
        int width;
        Setup setup;
        std::vector<Variant> values;
    } columns[] = {
        {"a format of the column, wrapped in a narrow column", 1, 20,
         [](TZuroRova* g, int c) { g->GetCols(c)->SetFormat(false, WideString(u"0.000")); },
         fixedReals},
        {"the same format unwrapped", 2, 20,
         [](TZuroRova* g, int c) {
             g->GetCols(c)->SetFormat(false, WideString(u"0.000"));
             g->GetCols(c)->SetWordWrap(false, false);
         },
         fixedReals},
        {"reals without a format in a narrow column", 3, 30, [](TZuroRova*, int) {}, looseReals},
        {"formats and wrapping of the cells' own", 4, 22,
         [](TZuroRova* g, int c) {
             g->GetCols(c)->SetFormat(false, WideString(u"0.000"));
             for (int r = 1; r < 14; ++r) {
                 TZuroRovaCell* cell = g->GetAbsoluteCells(c, r);
                 if (r % 3 == 0) {
                     cell->SetFormat(WideString(u"00.000"));
                 }
                 if (r % 2 == 0) {
                     cell->SetWordWrap(false);
                 }
             }
         },
         std::vector<Variant>(14, Variant(-39.963))},
        {"a font of a cell's own among the column's", 5, 24,
         [](TZuroRova* g, int c) {
             g->GetCols(c)->SetFormat(false, WideString(u"0.00"));
             g->GetAbsoluteCells(c, 4)->GetFont()->SetSize(20);
             g->GetAbsoluteCells(c, 9)->GetFont()->SetSize(20);
         },
         fixedReals},
        {"a larger font in the fixed rows", 6, 40,
         [](TZuroRova* g, int c) { g->GetCols(c)->GetFont(true)->SetSize(22); }, looseReals},
        {"texts among reals", 7, 25,
         [](TZuroRova* g, int c) {
             g->GetCols(c)->SetFormat(false, WideString(u"0.000"));
             g->GetAbsoluteCells(c, 3)->SetValue(Variant(WideString(u"several words")));
             g->GetAbsoluteCells(c, 6)->SetValue(Variant(WideString(u"1.500")));
         },
         fixedReals},
        {"rows with grid lines of their own", 8, 20,
         [](TZuroRova* g, int c) {
             g->GetCols(c)->SetFormat(false, WideString(u"0.000"));
             g->GetRows(3)->SetGridLineWidth(4);
             g->GetRows(7)->SetGridLineWidth(0);
         },
         fixedReals},
        {"a cell merged over two rows", 9, 20,
         [](TZuroRova* g, int c) {
             g->GetCols(c)->SetFormat(false, WideString(u"0.000"));
             g->GetAbsoluteCells(c, 5)->SetSpanID2(1);
         },
         fixedReals},
        {"a button column", 10, 20,
         [](TZuroRova* g, int c) {
             g->GetCols(c)->SetFormat(false, WideString(u"0.000"));
             g->GetCols(c)->SetButton(false, true);
         },
         fixedReals},
        {"reals of more shapes than are kept, wrapped", 11, 26, [](TZuroRova*, int) {}, manyShapes},
        // Its larger font gives its shapes other heights than the ones
        // column 1 left in the place.
        {"a wide column of a larger font in the narrow one's place", 65, 90,
         [](TZuroRova* g, int c) {
             g->GetCols(c)->SetFormat(false, WideString(u"0.000"));
             g->GetCols(c)->GetFont(false)->SetSize(22);
         },
         fixedReals},
    };
    grid_->SetColCount(std::max(grid_->GetColCount(), 66));
    // Each column's values twice, so that texts of one shape come in rows
    // of every kind.
    for (const auto& column : columns) {
        grid_->SetColWidths(column.col, column.width);
        const std::size_t n = column.values.size();
        for (std::size_t r = 0; r < 2 * n; ++r) {
            grid_->GetAbsoluteCells(column.col, static_cast<int>(r))
                ->SetValue(column.values[r % n]);
        }
        column.setup(grid_, column.col);
    }
    std::map<int, const char*> names;
    for (const auto& column : columns) {
        names[column.col] = column.name;
    }
    std::vector<TZuroRovaCell*> cells;
    std::map<TZuroRovaCell*, int> alone;
    for (int i = 0; i < grid_->UsedCells->Count(); ++i) {
        TZuroRovaCell* cell = grid_->UsedCells->Cell(i);
        cells.push_back(cell);
        alone[cell] = cell->CalcHeight();
    }
    ASSERT_GT(cells.size(), 100u);
    const auto pass = [&](const char* order) {
        TZuroRovaCellHeightMemo memo;
        for (TZuroRovaCell* cell : cells) {
            EXPECT_EQ(cell->CalcHeight(memo), alone[cell])
                << order << ", " << names[cell->AbsoluteNumber] << ", row " << cell->AbsoluteRow;
        }
    };
    // Down each column, across each row, backwards and at random.
    std::stable_sort(cells.begin(), cells.end(), [](TZuroRovaCell* a, TZuroRovaCell* b) {
        return a->AbsoluteNumber < b->AbsoluteNumber;
    });
    pass("down the columns");
    std::stable_sort(cells.begin(), cells.end(), [](TZuroRovaCell* a, TZuroRovaCell* b) {
        return a->AbsoluteRow < b->AbsoluteRow;
    });
    pass("across the rows");
    std::reverse(cells.begin(), cells.end());
    pass("backwards");
    std::mt19937 random{58};
    std::shuffle(cells.begin(), cells.end(), random);
    pass("at random");
    // With spreadsheet headings, row 0 and column 0 are headings.
    grid_->SetSpreadsheetHeaders(true);
    for (TZuroRovaCell* cell : cells) {
        alone[cell] = cell->CalcHeight();
    }
    pass("with headings");
    grid_->SetSpreadsheetHeaders(false);
    // In a locale whose decimal separator is a comma.
    SetFormatSettingsPreset("de");
    for (TZuroRovaCell* cell : cells) {
        alone[cell] = cell->CalcHeight();
    }
    pass("with a comma");
    SetFormatSettingsPreset("en");
}

TEST_F(CellContentTest, RichTextIsMeasuredByItsPlainText) {
    grid_->RTFMode = true;
    TZuroRovaCell* cell = grid_->GetAbsoluteCells(2, 2);
    const int line = host_->TextHeight(cell->CalcFont(), u"A");
    cell->SetValue(Variant(WideString(u"{\\rtf1 one\\par two\\par three}")));
    EXPECT_EQ(Utf8(cell->GetPlainText()), "one\r\ntwo\r\nthree");
    EXPECT_EQ(cell->CalcHeight(), 3 * line + 1);
}

TEST_F(CellContentTest, AFontChangeReMeasuresTheRow) {
    TZuroRovaCell* cell = grid_->GetAbsoluteCells(2, 4);
    TFont* font = cell->GetFont();
    host_->TakeResizedRows();
    EXPECT_TRUE(cell->GetParentFont());
    font->SetStyle(TFontStyles() << fsBold);
    EXPECT_FALSE(cell->GetParentFont());
    EXPECT_EQ(host_->TakeResizedRows(), std::vector<int>({4}));
    // Reading the font alone leaves it inherited and the record goes with it.
    TZuroRovaCell* other = grid_->GetAbsoluteCells(3, 4);
    other->GetFont();
    EXPECT_TRUE(other->GetParentFont());
    EXPECT_TRUE(host_->TakeResizedRows().empty());
    // Measuring does not take the object away from whoever read it.
    TFont* read = other->GetFont();
    EXPECT_EQ(other->CalcFont().GetSize(), grid_->GetFont()->GetSize());
    read->SetSize(15);
    EXPECT_EQ(other->CalcFont().GetSize(), 15);
    other->SetParentFont(true);
    EXPECT_EQ(other->Properties, nullptr);
    grid_->ComponentState << csLoading;
    EXPECT_THROW(cell->SetFont(*grid_->GetFont()), EInvalidGridOperation);
    grid_->ComponentState >> csLoading;
}

TEST_F(CellContentTest, ColumnFontsReachTheirCells) {
    TZuroRovaColumn* column = grid_->GetAbsoluteCols(2);
    TZuroRovaCell* normal = grid_->GetAbsoluteCells(2, 5);
    TZuroRovaCell* fixed = grid_->GetAbsoluteCells(2, 0);
    TZuroRovaCell* own = grid_->GetAbsoluteCells(2, 6);
    own->GetFont()->SetSize(30);
    EXPECT_TRUE(column->GetParentFont(false));
    host_->TakeRepaintCount();
    column->GetFont(false)->SetSize(16);
    EXPECT_FALSE(column->GetParentFont(false));
    // The normal rows' font re-fits every row through one update.
    EXPECT_EQ(host_->TakeRepaintCount(), 1);
    EXPECT_EQ(normal->CalcFont().GetSize(), 16);
    EXPECT_EQ(grid_->CellFont(2, 5).GetSize(), 16);
    // A position without a cell answers from the column, creating nothing.
    EXPECT_EQ(grid_->CellFont(2, 9).GetSize(), 16);
    EXPECT_EQ(grid_->ReadCell(2, 9), nullptr);
    EXPECT_EQ(own->CalcFont().GetSize(), 30);
    // The fixed rows follow their own twin, which falls back to the grid.
    EXPECT_EQ(fixed->CalcFont().GetSize(), grid_->GetFont()->GetSize());
    host_->TakeResizedRows();
    column->GetFont(true)->SetSize(7);
    EXPECT_EQ(fixed->CalcFont().GetSize(), 7);
    EXPECT_EQ(grid_->CellFont(2, 0).GetSize(), 7);
    EXPECT_EQ(host_->TakeResizedRows(), std::vector<int>({0}));
    // Inherited again: the grid's font, also for a later change of it.
    column->SetParentFont(false, true);
    grid_->GetFont()->SetSize(12);
    EXPECT_EQ(normal->CalcFont().GetSize(), 12);
    EXPECT_FALSE(column->IsFontStored(false));
    EXPECT_TRUE(column->IsFontStored(true));
}

TEST_F(CellContentTest, APictureWiderThanItsColumnWidensIt) {
    TZuroRovaCell* cell = grid_->GetAbsoluteCells(2, 3);
    TBitmap bitmap;
    bitmap.SetSize(100, 30);
    const int before = grid_->GetColWidths(2);
    cell->SetGraphic(&bitmap);
    // The column's width less its grid line holds the picture.
    EXPECT_EQ(grid_->GetColWidths(2), 100 + 1);
    EXPECT_GT(100 + 1, before);
    EXPECT_FALSE(cell->IsEmpty());
    // An empty cell with a picture needs the picture's height (and its line).
    EXPECT_EQ(cell->CalcHeight(), 30 + 1);
    // The inner border's widths count: the picture is fitted again.
    cell->GetInnerBorder()->SetWidthLeft(5);
    EXPECT_EQ(grid_->GetColWidths(2), 100 + 1 + 5);
    EXPECT_EQ(cell->CalcHeight(), 30 + 1);
    cell->GetInnerBorder()->SetWidthTop(2);
    EXPECT_EQ(cell->CalcHeight(), 30 + 2 + 1);
    // Text at the top and the picture at the bottom add up; otherwise the larger.
    cell->SetValue(Variant(WideString(u"x")));
    const int text = host_->TextHeight(cell->CalcFont(), u"A");
    EXPECT_EQ(cell->CalcHeight(), std::max(text, 30) + 2 + 1);
    grid_->GetAbsoluteCols(2)->SetGraphicLayout(false, tlBottom);
    EXPECT_EQ(cell->CalcHeight(), text + 30 + 2 + 1);
    // Removing the graphic frees the picture.
    cell->SetGraphic(nullptr);
    EXPECT_EQ(cell->ReadFPicture(), nullptr);
}

TEST_F(CellContentTest, StretchedPicturesLeaveTheColumnsAlone) {
    grid_->Options |= pgoStretchImages;
    TZuroRovaCell* cell = grid_->GetAbsoluteCells(2, 3);
    TBitmap bitmap;
    bitmap.SetSize(300, 30);
    TPicture picture;
    picture.SetGraphic(&bitmap);
    const int before = grid_->GetColWidths(2);
    cell->SetPicture(&picture);
    EXPECT_EQ(grid_->GetColWidths(2), before);
    EXPECT_EQ(cell->GetGraphic()->GetWidth(), 300);
    // A stretched picture asks for no height.
    EXPECT_EQ(cell->CalcHeight(), 0);
    // An empty picture set in its place frees the picture and re-measures.
    host_->TakeResizedRows();
    TPicture nothing;
    cell->SetPicture(&nothing);
    EXPECT_EQ(cell->ReadFPicture(), nullptr);
    EXPECT_EQ(cell->Properties, nullptr);
    EXPECT_EQ(host_->TakeResizedRows(), std::vector<int>({3}));
    cell->SetPicture(&picture);
    // A picture without a graphic is freed without a repaint.
    cell->SetGraphic(nullptr);
    TZuroRovaCell* empty = grid_->GetAbsoluteCells(4, 4);
    empty->GetPicture();
    EXPECT_TRUE(empty->IsEmpty());
    empty->SetGraphic(nullptr);
    EXPECT_EQ(empty->Properties, nullptr);
}

TEST_F(CellContentTest, AssignCopiesFontPictureAndBorders) {
    TZuroRovaCell* source = grid_->GetAbsoluteCells(2, 2);
    source->GetFont()->SetSize(18);
    TBitmap bitmap;
    bitmap.SetSize(20, 10);
    source->SetGraphic(&bitmap);
    source->GetOuterBorder()->SetWidthRight(3);
    TZuroRovaCell* target = grid_->GetAbsoluteCells(3, 3);
    target->GetInnerBorder()->SetWidth(4);
    target->Assign(source);
    EXPECT_EQ(target->CalcFont().GetSize(), 18);
    EXPECT_FALSE(target->GetParentFont());
    ASSERT_NE(target->GetGraphic(), nullptr);
    EXPECT_EQ(target->GetGraphic()->GetHeight(), 10);
    ASSERT_NE(target->ReadFOuterBorder(), nullptr);
    EXPECT_EQ(target->ReadFOuterBorder()->GetWidthRight(), 3);
    EXPECT_EQ(target->ReadFInnerBorder(), nullptr);
    // Changing the copy's font is the copy's own business.
    target->GetFont()->SetSize(9);
    EXPECT_EQ(source->CalcFont().GetSize(), 18);
    // A plain source leaves a plain cell.
    target->Assign(grid_->GetAbsoluteCells(5, 5));
    EXPECT_EQ(target->Properties, nullptr);
}

TEST_F(CellContentTest, SelectedColoursAndStoredPredicates) {
    TZuroRovaCell* cell = grid_->GetAbsoluteCells(2, 2);
    EXPECT_EQ(cell->GetSelectedColor(), grid_->SelectionColor);
    EXPECT_FALSE(cell->IsSelectedColorStored());
    cell->SetSelectedColor(clBlack);
    EXPECT_EQ(cell->GetSelectedColor(), clBlack);
    EXPECT_TRUE(cell->IsSelectedColorStored());
    cell->SetSelectedColor(clDefault);
    EXPECT_EQ(cell->Properties, nullptr);
    cell->SetSelectedFontColor(clRed);
    EXPECT_EQ(cell->GetSelectedFontColor(), clRed);
    EXPECT_FALSE(cell->IsReadOnlyStored());
    cell->SetReadOnly(true);
    EXPECT_TRUE(cell->IsReadOnlyStored());
    cell->SetMaxLength(3);
    EXPECT_TRUE(cell->IsMaxLengthStored());
    EXPECT_FALSE(cell->IsTextLayoutStored());
}

TEST_F(CellContentTest, TheOpenEditorShowsANewValue) {
    auto* host = new zrtest::EditingHost(grid_);
    // The editor is open on the current cell (2, 2).
    grid_->SetCol(2);
    grid_->SetRow(2);
    grid_->SetHost(host, true);
    TZuroRovaCell* cell = grid_->GetAbsoluteCells(2, 2);
    cell->SetValue(Variant(true));
    EXPECT_EQ(Utf8(host->editorText), "TRUE");
    host->editControl = true;
    cell->SetValue(Variant(2.5));
    EXPECT_EQ(Utf8(host->controlText), "2.5");
    cell->SetValue(Variant(false));
    EXPECT_EQ(Utf8(host->controlText), "FALSE");
    // While edited, the height is the edit control's text's.
    host->controlText = u"a\r\nb";
    const int line = host->TextHeight(cell->CalcFont(), u"A");
    EXPECT_EQ(cell->CalcHeight(), 2 * line + 1);
    host->editControl = false;
    grid_->RTFMode = true;
    cell->SetValue(Variant(WideString(u"{\\rtf1 x}")));
    EXPECT_EQ(std::string(host->editorRtf.c_str()), "{\\rtf1 x}");
    host->editorRtf = "{\\rtf1 one\\par two}";
    EXPECT_EQ(cell->CalcHeight(), 2 * line + 1);
    grid_->SetHost(nullptr, false);
}

} // namespace

// The host answers texts of one line from its per-font tables; every answer
// must be the one the layer's text drawing gives, at the width where the
// text just fits and one pixel short of it too.
TEST_F(CellContentTest, MeasuringAgreesWithTheLayersTextDrawing) {
    TBitmap bitmap;
    bitmap.SetSize(1, 1);
    TCanvas* canvas = bitmap.GetCanvas();
    const auto layer = [&](const WideString& text, const TFont& font, int width, bool wrap) {
        canvas->GetFont()->Assign(&font);
        RECT rect{0, 0, width, 0};
        UINT flags = DT_CALCRECT | DT_NOCLIP | DT_NOPREFIX;
        if (wrap) {
            flags |= DT_WORDBREAK | DT_EDITCONTROL;
        }
        return DrawTextW(canvas->GetHandle(), text.c_bstr(), static_cast<int>(text.Length()), &rect,
                         flags);
    };
    const auto oneLineWidth = [&](const WideString& text, const TFont& font) {
        canvas->GetFont()->Assign(&font);
        RECT rect{0, 0, 0, 0};
        DrawTextW(canvas->GetHandle(), text.c_bstr(), static_cast<int>(text.Length()), &rect,
                  DT_CALCRECT | DT_NOCLIP | DT_NOPREFIX | DT_SINGLELINE);
        return static_cast<int>(rect.Right - rect.Left);
    };
    TFont plain;
    plain.Assign(&grid_->GridFont());
    TFont bold;
    bold.Assign(&plain);
    bold.SetStyle(TFontStyles() << fsBold);
    TFont large;
    large.Assign(&plain);
    large.SetSize(24);
    struct Case {
        const char* name;
        std::u16string text;
        const TFont* font;
    };
    const Case cases[] = {
        {"number", u"1234.567", &plain},
        {"words", u"two words", &plain},
        {"trailing blank", u"ends in a blank ", &plain},
        {"Latin-1", u"\u00B0C \u00E9t\u00E9 \u00D7 2", &plain},
        {"bold", u"1234.567", &bold},
        {"large", u"1234.567", &large},
        {"beyond Latin-1", u"\u03A9 ohm \u2264 5", &plain},
        {"line break", u"one\r\ntwo", &plain},
        {"tab", u"a\tb", &plain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WideString text(c.text);
        const int fit = oneLineWidth(text, *c.font);
        for (const int width : {fit + 20, fit, fit - 1, fit / 2}) {
            if (width <= 0) {
                continue;
            }
            for (const bool wrap : {true, false}) {
                EXPECT_EQ(host_->MeasureTextHeight(text, *c.font, width, wrap),
                          layer(text, *c.font, width, wrap))
                    << "width " << width << (wrap ? " wrapped" : " unwrapped");
            }
        }
    }
}

// The per-font tables are found again by the font object as long as it stays
// unchanged: a font changed after its tables were made, and a font made where
// a destroyed one lay with as many changes behind it, are each measured as
// themselves, by the line of a plain number and by a text alike.
TEST_F(CellContentTest, AChangedOrNewFontIsNeverMeasuredByAnotherFontsTables) {
    const WideString text(u"12345");
    const auto lineOf = [&](const TFont& font) {
        return host_->TextHeight(font, u"A"); // measured by the layer each time
    };
    const auto measures = [&](const TFont& font) {
        const int plain = host_->PlainLineHeight(font, u"-0123456789", 5, 400, true);
        const int measured = host_->MeasureTextHeight(text, font, 400, true);
        EXPECT_EQ(plain, lineOf(font));
        EXPECT_EQ(measured, lineOf(font));
        return plain;
    };
    TFont font;
    font.Assign(&grid_->GridFont());
    const int height = font.GetHeight();
    const int small = measures(font);
    font.SetSize(30);
    const int large = measures(font);
    EXPECT_GT(large, small) << "the font changed in place is measured anew";
    font.SetHeight(height);
    EXPECT_EQ(measures(font), small);

    alignas(TFont) unsigned char storage[sizeof(TFont)];
    auto* first = new (storage) TFont;
    first->SetHeight(-12);
    const int firstLine = measures(*first);
    const uint32_t firstChanges = first->GetChangeCount();
    first->~TFont();
    auto* second = new (storage) TFont;
    second->SetHeight(-40);
    ASSERT_EQ(second->GetChangeCount(), firstChanges);
    EXPECT_GT(measures(*second), firstLine) << "a new font where the old one lay";
    second->~TFont();
}
