// The list view's free routines: the filter match (against the rules read
// as a recursion, on random inputs too), the string conversions and
// counters, the date stepper and the progress bar's pixels.

#include "controls/ListViewUtils.h"

#include "platform/gui/LayerTest.h"
#include "platform/rtl/SysFormat.h"
#include "tests/support/PixelTools.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace {

// The match as its rules read, a "*" trying every suffix by recursion: the
// yardstick of the linear one on small inputs.
bool ReferenceMatches(const std::string& p, const std::string& t) {
    // Reads the value after a ">" or "<" whose successor stands at `at`. An "=" there sets eq,
    // blanks are skipped, and the value ends at a blank, "&" or "|". For ">=b&<=d" and at 1 it
    // gives eq true and "b". A "^" does not end it: "<b^>x" compares with "b^>x".
    const auto valueAfter = [&](size_t at, bool& eq) {
        eq = at < p.size() && p[at] == '=';
        at += eq ? 1 : 0;
        while (at < p.size() && p[at] == ' ') {
            ++at;
        }
        size_t end = at;
        while (end < p.size() && p[end] != ' ' && p[end] != '&' && p[end] != '|') {
            ++end;
        }
        // At most 19 characters of a value take part in the comparison; the rest are dropped.
        return p.substr(at, std::min<size_t>(end - at, 19));
    };
    // Just the first ">" and the first "<" count; a later one of the same kind is ignored here.
    const size_t gtAt = p.find('>');
    const size_t ltAt = p.find('<');
    const bool hasGt = gtAt != std::string::npos, hasLt = ltAt != std::string::npos;
    const bool bang = p.find('!') != std::string::npos;
    // A "!" comes in here even without a comparison. Both g and l are then true, so "!a&" or "!a^"
    // matches whatever the text is.
    if (hasGt || hasLt || bang) {
        bool ge = false, le = false;
        const std::string gv = hasGt ? valueAfter(gtAt + 1, ge) : "";
        const std::string lv = hasLt ? valueAfter(ltAt + 1, le) : "";
        // A side that is absent counts as passed. The comparison goes byte by byte, not by number:
        // "10" is not above "5", because "1" sorts before "5".
        const bool g = !hasGt || (ge ? t.compare(gv) >= 0 : t.compare(gv) > 0);
        const bool l = !hasLt || (le ? t.compare(lv) <= 0 : t.compare(lv) < 0);
        const bool gp = hasGt || bang, lp = hasLt || bang;
        if (p.find('^') != std::string::npos && (gp || lp)) {
            return g || l;
        }
        if (p.find('&') != std::string::npos && gp && lp) {
            return g && l;
        }
        // Without "^" or "&", one passing comparison settles it. If none passes, the pattern is
        // still tried as a wildcard below, where ">" and "<" stand for themselves: ">5" against
        // "3" fails there on its first character.
        if ((hasGt && g) || (hasLt && l)) {
            return true;
        }
    }
    bool invert = false, holds = true;
    size_t i = 0, j = 0;
    while (i < p.size() && holds) {
        const char c = p[i];
        // The inversion takes effect when the loop reaches the "!". For "a!" against "b" the loop
        // stops at the "a", so the result stays false and is not turned round.
        if (c == '!') {
            invert = true;
        } else if (c == '*') {
            while (i < p.size() && p[i] == '*') {
                ++i;
            }
            bool found = false;
            // k runs from t.size() down to j, so the empty suffix is tried first and the star can
            // also stand for nothing. The size + 1 is needed because k is lowered before the body
            // uses it.
            for (size_t k = t.size() + 1; k-- > j && !found;) {
                // The rest of the pattern is matched as a pattern of its own, so a "!" after a
                // star inverts each attempt: "*!a" matches "a" through the empty suffix.
                found = ReferenceMatches(p.substr(i), t.substr(k));
            }
            holds = found;
            // The recursion has already judged the rest of both strings. Moving both positions to
            // the end leaves holds alone to decide the result.
            i = p.size();
            j = t.size();
            break;
        } else if (c == '?') {
            holds = j < t.size();
            ++j;
        } else {
            holds = j < t.size() && t[j] == c;
            ++j;
        }
        ++i;
    }
    // Both strings must be used up: "abc" against "abcd" ends with j at 3 of 4 and fails.
    const bool result = holds && i >= p.size() && j == t.size();
    return invert ? !result : result;
}

// Must stay above kManyA, which points into this string; variables of one source file are
// initialised in the order they are written.
const std::string kManyAText(255, 'a');
const char* const kManyA = kManyAText.c_str();

TEST(ListUtils, Matches) {
    struct Row {
        const char* name;
        const char* pattern;
        const char* text;
        bool matches;
    };
    // The last row is there for its cost: nine stars over 255 equal letters with no "b" to find
    // would keep a backtracking matcher busy practically for ever.
    const Row rows[] = {
        {"star between", "a*c", "abc", true},
        {"star empty", "a*c", "ac", true},
        {"star wrong end", "a*c", "abd", false},
        {"question mark", "?b", "ab", true},
        {"question mark needs a character", "?b", "b", false},
        {"invert other start", "!a*", "bcd", true},
        {"invert same start", "!a*", "abc", false},
        {"invert empty text", "!a*", "", true},
        {"range low end", ">=b&<=d", "b", true},
        {"range middle", ">=b&<=d", "c", true},
        {"range high end", ">=b&<=d", "d", true},
        {"below range", ">=b&<=d", "a", false},
        {"above range", ">=b&<=d", "e", false},
        {"greater", ">5", "7", true},
        {"not greater", ">5", "3", false},
        {"byte order", ">5", "10", false},
        {"either test", "<b^>x", "a", true},
        {"neither test", "<b^>x", "m", false},
        {"blanks before a value", "> 5", "7", true},
        {"exact", "abc", "abc", true},
        {"longer text", "abc", "abcd", false},
        {"trailing star", "ab**", "ab", true},
        {"case kept", "A*", "abc", false},
        {"many stars fail at once", "*a*a*a*a*a*a*a*a*b", kManyA, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.matches, Matches(row.pattern, row.text));
        EXPECT_EQ(row.matches, Matchstr(row.pattern, row.text));
        if (std::strlen(row.text) < 20) { // the recursion takes exponential time
            EXPECT_EQ(row.matches, ReferenceMatches(row.pattern, row.text));
        }
    }
    // Texts and patterns are cut to 255 characters.
    const std::string long300(300, 'a');
    // The 300 letters match a pattern of 255 because the text is cut to that length first. The
    // next line does the same with the long string as the pattern.
    EXPECT_TRUE(Matchstr(std::string(255, 'a'), long300));
    EXPECT_TRUE(Matches(long300.c_str(), std::string(255, 'a').c_str()));
    // A null pattern behaves as an empty one, which matches the empty text.
    EXPECT_TRUE(Matches(nullptr, ""));

    // The same answers as the recursion on random small inputs.
    std::mt19937 random(31);
    // Patterns have 0 to 6 of these characters and texts 0 to 5 letters from "ab". Strings this
    // short and an alphabet this small make matches and odd operator orders frequent, and keep the
    // recursion cheap.
    const std::string letters = "ab*?!<>=&^ ";
    for (int n = 0; n < 20000; ++n) {
        std::string p, t;
        for (int k = static_cast<int>(random() % 7); k > 0; --k) {
            p += letters[random() % letters.size()];
        }
        for (int k = static_cast<int>(random() % 6); k > 0; --k) {
            t += "ab"[random() % 2];
        }
        ASSERT_EQ(ReferenceMatches(p, t), Matches(p.c_str(), t.c_str()))
            << "pattern '" << p << "' text '" << t << "'";
    }
}

TEST(ListUtils, Text) {
    // A run of any length shrinks to one character, three here, and runs at either end of the text
    // do too.
    EXPECT_EQ("axb", DoubleToSingleChar('x', "axxxb").std_str());
    EXPECT_EQ("xaxbx", DoubleToSingleChar('x', "xxaxbxx").std_str());
    EXPECT_EQ("", DoubleToSingleChar('x', "").std_str());

    AnsiString csv("a\r\nb\rc\n");
    // Each "\r\n" becomes "\n", a lone "\r" stays, and the whole text is put in quotes. The way
    // back below turns "\n" into "\r\n" again.
    LineFeedsToCSV(csv);
    EXPECT_EQ("\"a\nb\rc\n\"", csv.std_str());
    AnsiString lf("a\nb");
    CSVToLineFeeds(lf);
    EXPECT_EQ("a\r\nb", lf.std_str());

    // Upper case covers a to z alone. The byte E9 and "{", the character right after "z", come
    // back unchanged.
    EXPECT_EQ("ABC\xE9{", UpStr("aBc\xE9{").std_str());

    const AnsiString multi("one\rtwo\nthree");
    // A "\r" is stored as a tab and a "\n" as a backspace, so that the two kinds of break can be
    // told apart on the way back. With false, FileToLf stops at the first break.
    EXPECT_EQ("one\ttwo\bthree", LfToFile(multi).std_str());
    EXPECT_EQ(multi, FileToLf(LfToFile(multi), true));
    EXPECT_EQ("one", FileToLf(LfToFile(multi), false).std_str());

    AnsiString lines("first\r\nsecond\rthird");
    // GetNextLine takes the line off its argument, and "\r\n" counts as one break. The flag tells
    // whether the remainder is kept: the call with false returns "second" and throws "third" away.
    EXPECT_EQ("first", GetNextLine(lines, true).std_str());
    EXPECT_EQ("second\rthird", lines.std_str());
    EXPECT_EQ("second", GetNextLine(lines, false).std_str());
    EXPECT_EQ("", lines.std_str());
    AnsiString single("only");
    EXPECT_EQ("only", GetNextLine(single, true).std_str());
    EXPECT_EQ("", single.std_str());
    EXPECT_EQ(3, LinesInText("a\rb\rc", true));
    EXPECT_EQ(1, LinesInText("a\rb\rc", false));

    EXPECT_EQ("[1:2][-3:40]", RectString(TRect(1, 2, -3, 40)).std_str());

    // The separator is a global setting that other tests share, so it is put back below. The
    // checks in between are EXPECT, not ASSERT, because an early return would skip that.
    const char saved = FormatSettings.DecimalSeparator;
    FormatSettings.DecimalSeparator = ',';
    // Just the first comma is replaced, and just when the comma is the decimal separator.
    EXPECT_EQ("1.5,2", FixDecimalSeparator("1,5,2").std_str());
    FormatSettings.DecimalSeparator = '.';
    EXPECT_EQ("1,5", FixDecimalSeparator("1,5").std_str());
    FormatSettings.DecimalSeparator = saved;

    struct Single {
        const char* name;
        const char* text;
        int pos;
        int count;
    };
    // Positions count from 1, and 0 means none. A doubled pair is passed over, except at the very
    // end of the text: in a"" the last quote, at 3, is reported as single. In "a""b" the pair in
    // the middle is skipped, which leaves the outer two.
    const Single singles[] = {
        {"doubled pair skipped", "\"\"b", 0, 0},
        {"one at the end", "ab\"", 3, 1},
        {"doubled at the very end", "a\"\"", 3, 1},
        {"field quotes around a doubled pair", "\"a\"\"b\"", 1, 2},
        {"none", "abc", 0, 0},
        {"three single", "\"a\"b\"", 1, 3},
    };
    for (const Single& s : singles) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(s.pos, SinglePos('"', s.text));
        EXPECT_EQ(s.count, NumSingleChar('"', s.text));
    }
    EXPECT_EQ(0, NumSingleChar('x', "axxb"));
    // One pass, however long the text.
    const std::string longText = std::string(200000, '"') + "a\"";
    // The 200,000 leading quotes pair off completely, leaving the one after the "a", at position
    // 200,002.
    EXPECT_EQ(1, NumSingleChar('"', longText));
    EXPECT_EQ(200002, SinglePos('"', longText));

    // Windows-1252 to code page 850 and back; characters the other page
    // lacks become "?".
    AnsiString oem("Gr\xFC\xDF \xE9t\xE9 \x80\xA9");
    StringToOem(oem);
    EXPECT_EQ("Gr\x81\xE1 \x82t\x82 ?\xB8", oem.std_str());
    OemToString(oem);
    // The euro sign was lost on the way out and stays "?", while the other characters survive the
    // round trip.
    EXPECT_EQ("Gr\xFC\xDF \xE9t\xE9 ?\xA9", oem.std_str());
    AnsiString box("\xC4\xB3");
    OemToString(box);
    EXPECT_EQ("??", box.std_str());
    AnsiString empty;
    StringToOem(empty);
    EXPECT_EQ("", empty.std_str());

    // The formats dates and times show in unless set otherwise.
    const TDateTime when = EncodeDate(2024, 3, 5) + (13 * 3600 + 4 * 60 + 9) / 86400.0;
    EXPECT_EQ("03/05/2024", FormatDateTime(kDefaultDateFormat, when).std_str());
    EXPECT_EQ("13:04:09", FormatDateTime(kDefaultTimeFormat, when).std_str());
}

TEST(ListUtils, NextDate) {
    const TDateTime jan31 = EncodeDate(2023, 1, 31);
    const TDateTime dec15 = EncodeDate(2023, 12, 15);
    struct Row {
        const char* name;
        TDateTime date;
        uint16_t years, months, days;
        TDateTime increment;
        TDateTime expected;
    };
    // The increment counts only when none or more than one of years, months and days is set; a
    // single part is stepped by the calendar. 65535 is minus one in 16 bits, which takes January
    // 2023 back to December 2022.
    const Row rows[] = {
        {"days", jan31, 0, 0, 3, 0.5, EncodeDate(2023, 2, 3)},
        {"years", dec15, 2, 0, 0, 0.5, EncodeDate(2025, 12, 15)},
        {"month into the next year", dec15, 0, 1, 0, 0.5, EncodeDate(2024, 1, 15)},
        {"month back through 16 bits", EncodeDate(2023, 1, 15), 0, 65535, 0, 0.5,
         EncodeDate(2022, 12, 15)},
        {"month", EncodeDate(2023, 3, 31), 0, 2, 0, 0.5, EncodeDate(2023, 5, 31)},
        {"more than one part: the increment", jan31, 1, 1, 0, 0.25, jan31 + 0.25},
        {"nothing: the increment", jan31, 0, 0, 0, 7, jan31 + 7},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_DOUBLE_EQ(row.expected,
                         GetNextDate(row.date, row.years, row.months, row.days, row.increment));
    }
    EXPECT_THROW(GetNextDate(jan31, 0, 1, 0, 0), EConvertError); // 31 February
    // The year after 2024 has no 29 February, and the date is refused rather than moved to a
    // neighbouring day.
    EXPECT_THROW(GetNextDate(EncodeDate(2024, 2, 29), 1, 0, 0, 0), EConvertError);
    EXPECT_THROW(GetNextDate(dec15, 0, 30, 0, 0), EConvertError);    // month 30 - 12
    EXPECT_THROW(GetNextDate(dec15, 65000, 0, 0, 0), EConvertError); // beyond year 9999
}

TEST(ListUtils, DrawProgress) {
    LayerTest::Init();
    const TColor from = clBlue, fontFrom = clYellow, to = clWhite, fontTo = clRed;
    struct Row {
        const char* name;
        int value;
        int filled; // columns of the inner rectangle in `from`
        const char* text;
    };
    // The bar 104 x 20: the inner rectangle 100 x 16 from (2, 2).
    const Row rows[] = {
        {"empty", 0, 0, "0%"},
        {"forty percent", 40, 40, "40%"},
        {"half", 50, 50, "50%"},
        {"full", 100, 100, "100%"},
        {"beyond full stays inside", 150, 100, "150%"},
        {"below empty stays inside", -20, 0, "-20%"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TBitmap bmp;
        // The bitmap is larger than the bar and painted black, so that drawing beyond the bar's
        // edges would show.
        MakeBitmap(bmp, 110, 24);
        TCanvas* c = bmp.GetCanvas();
        c->GetBrush()->SetColor(clBlack);
        c->FillRect(TRect(0, 0, 110, 24));
        c->GetFont()->SetName("MS Sans Serif");
        c->GetFont()->SetHeight(-11);
        DrawProgress(c, TRect(0, 0, 104, 20), from, fontFrom, to, fontTo, row.value);
        // The frame one pixel outside the inner rectangle, in gray.
        EXPECT_EQ(TRect(1, 1, 103, 19), InkBox(bmp, clGray));
        // The frame is 102 wide and 18 high. The two horizontal lines include the corners, which
        // leaves 16 pixels for each side: 236 in all.
        EXPECT_EQ(2 * 102 + 2 * 16, CountOf(bmp, clGray));
        // Nothing outside the frame.
        EXPECT_EQ(clBlack, c->GetPixel(0, 0));
        EXPECT_EQ(clBlack, c->GetPixel(103, 19));
        EXPECT_EQ(clBlack, c->GetPixel(104, 10));
        // The filled part and the rest, each with its own text colour.
        const TRect done = InkBox(bmp, from);
        const TRect rest = InkBox(bmp, to);
        // With nothing filled, neither the fill colour nor its text colour may appear. The minimum
        // of 10 pixels shows that text was really drawn.
        if (row.filled == 0) {
            EXPECT_EQ(0, CountOf(bmp, from));
            EXPECT_EQ(0, CountOf(bmp, fontFrom));
            EXPECT_EQ(TRect(2, 2, 102, 18), rest);
            EXPECT_GT(CountOf(bmp, fontTo), 10);
        } else if (row.filled == 100) {
            EXPECT_EQ(TRect(2, 2, 102, 18), done);
            EXPECT_EQ(0, CountOf(bmp, to));
            EXPECT_EQ(0, CountOf(bmp, fontTo));
            EXPECT_GT(CountOf(bmp, fontFrom), 10);
        } else {
            // At 40 percent the fill covers columns 2 to 41 and the rest starts at 42, with no gap
            // or overlap.
            EXPECT_EQ(TRect(2, 2, 2 + row.filled, 18), done);
            EXPECT_EQ(TRect(2 + row.filled, 2, 102, 18), rest);
            // The text centred across both parts: in the fill's text colour
            // inside the fill, in the other beyond it.
            EXPECT_GT(CountOf(bmp, fontTo), 5);
            EXPECT_GE(InkBox(bmp, fontTo).Left, 2 + row.filled);
            // At 50 the border lies at column 52, the middle of the text, so both colours must
            // appear. At 40 it lies ten columns further left, and no minimum is asked of the
            // fill's text colour.
            if (row.value == 50) {
                EXPECT_GT(CountOf(bmp, fontFrom), 5);
                EXPECT_LE(InkBox(bmp, fontFrom).Right, 2 + row.filled);
            }
        }
        // The text is centred in the inner rectangle.
        TRect text = InkBox(bmp, row.filled == 0 ? fontTo : fontFrom);
        if (row.filled != 0 && row.filled != 100) {
            const TRect right = InkBox(bmp, fontTo);
            text.Right = right.Right;
        }
        const int width = c->TextWidth(row.text);
        // A text 20 wide would start at 2 + (100 - 20) / 2 = 42. The two pixels of tolerance allow
        // for the space a glyph leaves beside its ink.
        EXPECT_NEAR(2 + (100 - width) / 2, text.Left, 2);
    }
    LayerTest::Reset();
}

} // namespace
