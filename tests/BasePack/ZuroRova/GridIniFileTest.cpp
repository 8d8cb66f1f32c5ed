// The grid file's ini text (its form on disk and in a list, the order and
// lookup of names, typed values with their stored text) and the print
// settings the grid file stores.

#include "BasePack/ZuroRova/ZuroRovaIniFile.h"
#include "ZuroRovaTestSupport.h"
#include "tests/support/CommonTest.h"

#include <cmath>
#include <cstring>
#include <limits>

using zrtest::W;

namespace {

const std::string kMark = "\xEF\xBB\xBF";

std::vector<std::string> Lines(const TStrings& list) {
    std::vector<std::string> lines;
    for (int i = 0; i < list.Count(); ++i) {
        lines.push_back(list.Get(i).std_str());
    }
    return lines;
}

std::vector<std::string> SectionNames(const TZuroRovaIniFile& ini) {
    std::vector<std::string> names;
    for (const auto* section : ini.GetSections()) {
        names.push_back(section->Name.std_str());
    }
    return names;
}

// Dates, numbers and texts read under the "en" conventions with a full stop.
class GridIniFile : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = FormatSettings;
        SetFormatSettingsPreset("en");
    }
    void TearDown() override { FormatSettings = saved_; }

    // The line a value becomes in a fresh section.
    static std::string Stored(const Variant& value, const AnsiString& tag = "ZuroRovaTag") {
        TZuroRovaIniFile ini("", nullptr, true);
        ini.WriteVariant("S", "k", value, tag);
        const auto* lines = ini.FindSection("S");
        if (lines == nullptr) {
            return "(no line)";
        }
        EXPECT_EQ(lines->size(), 1u);
        return lines->front().std_str();
    }

private:
    TFormatSettings saved_;
};

} // namespace

TEST_F(GridIniFile, TextForm) {
    qvtest::TempFolder folder;
    const std::string path = folder.File("grid.ini");

    // Writing: sections in name order whatever order they came in, each
    // line as it was written (a key written twice keeps both), an empty
    // line after each section, CR LF after every line, the mark in front.
    {
        TZuroRovaIniFile ini(path.c_str(), nullptr, true);
        ini.WriteString("b", "k", "1");
        ini.WriteInteger("A", "x", -7);
        ini.WriteString("b", "K", "2");
        ini.WriteBool("A", "on", true);
        ini.UpdateFile();
    }
    EXPECT_EQ(qvtest::ReadFile(path),
              kMark + "[A]\r\nx=-7\r\non=1\r\n\r\n[b]\r\nk=1\r\nK=2\r\n\r\n");

    // Reading the same text with the mark or without, through any line end.
    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::string body = "; comment\r\nbefore=dropped\r\n[A]\r\nx=-7\r\n\r\non=1\r\n"
                             "[b] \r\n[b]\nk=1\rK=2\r\n [c]\r\n[empty]\r\n[]\r\nnameless=1";
    const Case cases[] = {
        {"with the mark", kMark + body},
        {"without the mark", body},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(qvtest::WriteFile(path, c.bytes));
        TZuroRovaIniFile ini(path.c_str(), nullptr, false);
        EXPECT_EQ(SectionNames(ini), (std::vector<std::string>{"", "A", "b", "empty"}));
        EXPECT_EQ(ini.ReadInteger("a", "X", 0), -7);
        EXPECT_TRUE(ini.ReadBool("A", "on", false));
        // A blank after "]" makes an ordinary line of the section before.
        EXPECT_EQ(ini.ReadString("A", "[b] ", "none"), "none");
        EXPECT_EQ(*ini.FindSection("A"), (std::vector<AnsiString>{"x=-7", "on=1", "[b] "}));
        // The first of two lines of one key answers.
        EXPECT_EQ(ini.ReadString("B", "k", ""), "1");
        // A blank before "[" too; its key is everything before "=".
        EXPECT_EQ(*ini.FindSection("b"), (std::vector<AnsiString>{"k=1", "K=2", " [c]"}));
        EXPECT_TRUE(ini.ValueExists("b", ""));
        EXPECT_FALSE(ini.ValueExists("b", " [c]"));
        // A heading without lines is no section for the questions.
        EXPECT_FALSE(ini.SectionExists("empty"));
        EXPECT_FALSE(ini.SectionExists("missing"));
        EXPECT_TRUE(ini.SectionExists(""));
        EXPECT_EQ(ini.ReadString("", "Nameless", ""), "1");
        TStringList keys;
        ini.ReadSection("b", &keys);
        EXPECT_EQ(Lines(keys), (std::vector<std::string>{"k", "K", ""}));
        TStringList values;
        values.Add("stale");
        ini.ReadSectionValues("A", &values);
        EXPECT_EQ(Lines(values), (std::vector<std::string>{"x=-7", "on=1", "[b] "}));
        ini.ReadSectionValues("missing", &values);
        EXPECT_EQ(values.Count(), 0);
    }

    // A caller's list: read as it is (a mark is an ordinary character
    // there) and written after the lines it holds, without the mark.
    {
        TStringList list;
        list.Add(kMark + "[M]");
        list.Add("lost=1");
        list.Add("[S]");
        list.Add("a=b");
        TZuroRovaIniFile ini("", &list, false);
        EXPECT_EQ(SectionNames(ini), (std::vector<std::string>{"S"}));
        ini.WriteString("R", "c", "d");
        // The list announces the whole text as one change.
        int changes = 0;
        list.OnChange = [&](TPersistent*) { ++changes; };
        ini.UpdateFile();
        EXPECT_EQ(changes, 1);
        TStringList keys;
        keys.OnChange = [&](TPersistent*) { ++changes; };
        ini.ReadSection("S", &keys);
        ini.ReadSectionValues("S", &keys);
        EXPECT_EQ(changes, 3);
        EXPECT_EQ(Lines(list), (std::vector<std::string>{kMark + "[M]", "lost=1", "[S]", "a=b",
                                                         "[R]", "c=d", "", "[S]", "a=b", ""}));
    }
    // Made to write, the object empties the list first; a file name that
    // does not exist leaves the list to be read.
    {
        TStringList list;
        list.Add("[S]");
        list.Add("a=b");
        TZuroRovaIniFile reader(folder.File("absent.ini").c_str(), &list, false);
        EXPECT_EQ(reader.ReadString("S", "a", ""), "b");
        TZuroRovaIniFile writer("", &list, true);
        EXPECT_EQ(list.Count(), 0);
        EXPECT_EQ(writer.SectionCount(), 0);
    }

    // A file without a line and a file written without a section fail as
    // the list's index error; a missing file loads nothing.
    ASSERT_TRUE(qvtest::WriteFile(path, ""));
    EXPECT_THROW(TZuroRovaIniFile(path.c_str(), nullptr, false), EStringListError);
    {
        TZuroRovaIniFile none(folder.File("nothing.ini").c_str(), nullptr, false);
        EXPECT_EQ(none.SectionCount(), 0);
        EXPECT_THROW(none.UpdateFile(), EStringListError);
        EXPECT_FALSE(qvtest::PathExists(folder.File("nothing.ini")));
    }
}

TEST_F(GridIniFile, NamesCompareWithAsciiLettersFolded) {
    // Letters fold to lower case, everything else compares by its byte: "_"
    // (0x5F) comes before every letter and a byte above 0x7F after them.
    TZuroRovaIniFile ini("", nullptr, true);
    for (const char* name : {"Windows", "\xC4rger", "Col.Width", "z", "_x", "Grid", "Cell.Value",
                             "Col.MaxWidth", "a1", "GRID"}) {
        ini.WriteString(name, "n", name);
    }
    EXPECT_EQ(SectionNames(ini),
              (std::vector<std::string>{"_x", "a1", "Cell.Value", "Col.MaxWidth", "Col.Width",
                                        "Grid", "Windows", "z", "\xC4rger"}));
    // "GRID" found "Grid" and wrote into it.
    EXPECT_EQ(*ini.FindSection("grid"), (std::vector<AnsiString>{"n=Grid", "n=GRID"}));

    // Of two sections of one name the first in the text is the one found;
    // both are written back in their order.
    TStringList list;
    for (const char* line : {"[S]", "k=first", "[Other]", "o=1", "[s]", "k=second", "j=1"}) {
        list.Add(line);
    }
    TZuroRovaIniFile twice("", &list, false);
    EXPECT_EQ(twice.ReadString("S", "k", ""), "first");
    EXPECT_FALSE(twice.ValueExists("S", "j"));
    twice.WriteString("S", "added", "1");
    TStringList written;
    twice.WriteSections(&written);
    EXPECT_EQ(Lines(written),
              (std::vector<std::string>{"[Other]", "o=1", "", "[S]", "k=first", "added=1", "",
                                        "[s]", "k=second", "j=1", ""}));
    // A section added deliberately under a taken name comes after it.
    twice.AddSection("OTHER").push_back("late=1");
    EXPECT_EQ(SectionNames(twice), (std::vector<std::string>{"Other", "OTHER", "S", "s"}));
    EXPECT_EQ(twice.ReadString("other", "late", "none"), "none");
}

TEST_F(GridIniFile, TypedValues) {
    struct Case {
        const char* name;
        Variant value;
        std::string stored;
        Variant readBack;
    };
    const double third = 1.0 / 3.0;
    const Case cases[] = {
        {"double 1.5", Variant(1.5), "k=005 1.50000000000000E+0000", Variant(1.5)},
        {"int32 5", Variant(5), "k=003 5.00000000000000E+0000", Variant(5)},
        {"negative", Variant(-2.5), "k=005-2.50000000000000E+0000", Variant(-2.5)},
        {"zero", Variant(0.0), "k=005 0.00000000000000E+0000", Variant(0.0)},
        {"large exponent", Variant(-1.25e300), "k=005-1.25000000000000E+0300", Variant(-1.25e300)},
        {"small exponent", Variant(1e-300), "k=005 1.00000000000000E-0300", Variant(1e-300)},
        {"one third to 15 digits", Variant(third), "k=005 3.33333333333333E-0001",
         Variant(0.333333333333333)},
        {"15 significant digits exactly", Variant(123456789012345.0),
         "k=005 1.23456789012345E+0014", Variant(123456789012345.0)},
        {"byte", Variant::FromByte(200), "k=011 2.00000000000000E+0002", Variant::FromByte(200)},
        {"smallint", Variant::FromSmallint(-300), "k=002-3.00000000000000E+0002",
         Variant::FromSmallint(-300)},
        {"boolean", Variant(true), "k=00B-1.00000000000000E+0000", Variant(true)},
        {"currency", Variant::FromCurrency(123456), "k=006 1.23456000000000E+0001",
         Variant::FromCurrency(123456)},
        {"date", Variant::FromDate(45000.75), "k=007 4.50007500000000E+0004",
         Variant::FromDate(45000.75)},
        {"null", Variant::Null(), "k=001", Variant::Null()},
        {"error -2", Variant::FromError(-2), "k=00A-2", Variant::FromError(-2)},
        {"division error", Variant::FromError(-2146826281), "k=00A-2146826281",
         Variant::FromError(-2146826281)},
        {"text with CR LF", Variant(W("a\r\nb")), "k=008aZuroRovaTagb", Variant(W("a\r\nb"))},
        {"16-bit text as UTF-8", Variant(W("\xCE\xB1\xE2\x82\xAC")), "k=008\xCE\xB1\xE2\x82\xAC",
         Variant(W("\xCE\xB1\xE2\x82\xAC"))},
        {"8-bit text read back as 16-bit", Variant(AnsiString("caf\xE9\r\nx")),
         "k=100caf\xC3\xA9ZuroRovaTagx", Variant(W("caf\xC3\xA9\r\nx"))},
        {"empty text", Variant(WideString()), "k=008", Variant(WideString())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TZuroRovaIniFile ini("", nullptr, true);
        ini.WriteVariant("S", "k", c.value, "ZuroRovaTag");
        ASSERT_NE(ini.FindSection("S"), nullptr);
        ASSERT_EQ(ini.FindSection("S")->size(), 1u);
        EXPECT_EQ(ini.FindSection("S")->front().std_str(), c.stored);
        Variant read;
        TZuroRovaIniFile::ReadVariant(true, AnsiString(c.stored.substr(2)), "ZuroRovaTag", true,
                                      read);
        EXPECT_EQ(read.VType(), c.readBack.VType());
        EXPECT_TRUE(VarSameValue(read, c.readBack));
    }

    // Not stored at all: the reader of the key gets nothing and keeps its
    // default.
    EXPECT_EQ(Stored(Variant()), "(no line)");
    EXPECT_EQ(Stored(Variant::FromArray({Variant(1), Variant(2)})), "(no line)");

    // Values that are not finite, both ways.
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(Stored(Variant(std::nan(""))), "k=005" + std::string(20, ' ') + "Nan");
    EXPECT_EQ(Stored(Variant(inf)), "k=005" + std::string(19, ' ') + "+Inf");
    EXPECT_EQ(Stored(Variant(-inf)), "k=005" + std::string(19, ' ') + "-Inf");
    for (const char* text : {"Nan", "+Inf", "-Inf"}) {
        SCOPED_TRACE(text);
        TZuroRovaIniFile ini("", nullptr, true);
        ini.WriteFloat("S", "k",
                       std::strcmp(text, "Nan") == 0 ? std::nan("")
                       : text[0] == '+'              ? inf
                                                     : -inf);
        const AnsiString stored = ini.ReadString("S", "k", "");
        EXPECT_EQ(stored.Length(), 23);
        const double back = ini.ReadFloat("S", "k", 0.0);
        Variant read;
        TZuroRovaIniFile::ReadVariant(true, "005" + stored, "", true, read);
        if (text[0] == 'N') {
            EXPECT_TRUE(std::isnan(back));
            EXPECT_TRUE(std::isnan(read.AsDouble()));
        } else {
            EXPECT_EQ(back, text[0] == '+' ? inf : -inf);
            EXPECT_EQ(read.AsDouble(), back);
        }
    }

    // Without a tag the line breaks go on writing and nothing is replaced
    // on reading.
    EXPECT_EQ(Stored(Variant(W("a\r\nb")), ""), "k=008ab");
    Variant untagged;
    TZuroRovaIniFile::ReadVariant(true, "008aZuroRovaTagb", "", true, untagged);
    EXPECT_TRUE(VarSameValue(untagged, Variant(W("aZuroRovaTagb"))));
    // Text of an older writer is in the code page.
    Variant codePage;
    TZuroRovaIniFile::ReadVariant(true, "008caf\xE9", "", false, codePage);
    EXPECT_TRUE(VarSameValue(codePage, Variant(W("caf\xC3\xA9"))));

    // What does not read.
    Variant bad;
    EXPECT_THROW(TZuroRovaIniFile::ReadVariant(true, "xyz1.5", "", true, bad), EConvertError);
    EXPECT_THROW(TZuroRovaIniFile::ReadVariant(true, "", "", true, bad), EConvertError);
    EXPECT_THROW(TZuroRovaIniFile::ReadVariant(true, "00Aminus", "", true, bad), EConvertError);
    try {
        TZuroRovaIniFile::ReadVariant(true, "005 1,5", "", true, bad);
        ADD_FAILURE() << "a decimal comma scanned";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message.std_str().rfind("Assertion failure", 0), 0u) << e.Message.std_str();
    }
}

TEST_F(GridIniFile, NumbersOfKeys) {
    TStringList list;
    for (const char* line : {"[N]", "comma=1,5", "blanks=   2.5E+0001", "plain=7",
                             "empty=", "two=2", "word=yes", "sign=+.5e-1", "lowercase=1e2"}) {
        list.Add(line);
    }
    TZuroRovaIniFile ini("", &list, false);
    // A decimal comma becomes a point on the second scan.
    EXPECT_EQ(ini.ReadFloat("N", "comma", 0.0), 1.5);
    EXPECT_EQ(ini.ReadFloat("N", "blanks", 0.0), 25.0);
    EXPECT_EQ(ini.ReadFloat("N", "plain", 0.0), 7.0);
    EXPECT_EQ(ini.ReadFloat("N", "sign", 0.0), 0.05);
    EXPECT_EQ(ini.ReadFloat("N", "lowercase", 0.0), 100.0);
    EXPECT_EQ(ini.ReadFloat("N", "empty", -1.0), -1.0);
    EXPECT_EQ(ini.ReadFloat("N", "missing", -1.0), -1.0);
    EXPECT_EQ(ini.ReadInteger("N", "plain", 0), 7);
    EXPECT_EQ(ini.ReadInteger("N", "word", -3), -3);
    EXPECT_EQ(ini.ReadInteger("N", "comma", -3), -3);
    EXPECT_TRUE(ini.ReadBool("N", "two", false));
    EXPECT_TRUE(ini.ReadBool("N", "word", true));
    EXPECT_FALSE(ini.ReadBool("N", "word", false));

    // The scanner names the first character that does not fit (1-based).
    struct Case {
        const char* text;
        int failsAt;
    };
    const Case cases[] = {{" 1.5", 0}, {"-2", 0}, {"1.", 0},  {".5", 0},   {"1,5", 2},
                          {"1.5x", 4}, {"", 1},   {"  ", 3},  {"-", 2},    {"1e", 3},
                          {"1e+", 4},  {"1 ", 2}, {"Inf", 1}, {"0x10", 2}, {"++1", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        double value = 0.0;
        EXPECT_EQ(TZuroRovaIniFile::ScanFloat(c.text, value), c.failsAt);
    }
    // Whatever locale the process has, the point is the separator.
    qvtest::NumericLocale comma(qvtest::CommaLocaleName());
    double value = 0.0;
    EXPECT_EQ(TZuroRovaIniFile::ScanFloat("1.25", value), 0);
    EXPECT_EQ(value, 1.25);
    EXPECT_EQ(TZuroRovaIniFile::FormatFixedFloat(1.25), " 1.25000000000000E+0000");
    EXPECT_EQ(TZuroRovaIniFile::ScanFloat("1e999", value), 0);
    EXPECT_EQ(value, std::numeric_limits<double>::infinity());
}

TEST_F(GridIniFile, NumbersOfOlderWritersReadInTheLocale) {
    // Older writers wrote numbers in their user's conventions; this user's
    // read them, and a text that does not come back the same is shown and
    // gives "?".
    qvtest::MessageRecorder messages;
    Variant value;
    TZuroRovaIniFile::ReadVariant(false, "0051.5", "", false, value);
    EXPECT_TRUE(VarSameValue(value, Variant(1.5)));
    FormatSettings.DecimalSeparator = ',';
    FormatSettings.ThousandSeparator = '.';
    TZuroRovaIniFile::ReadVariant(false, "0052,25", "", true, value);
    EXPECT_TRUE(VarSameValue(value, Variant(2.25)));
    EXPECT_TRUE(messages.shown.empty());

    TZuroRovaIniFile::ReadVariant(false, "003abc", "", false, value);
    EXPECT_TRUE(VarSameValue(value, Variant(AnsiString("?"))));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].std_str().rfind("Check your system locale:\r\n", 0), 0u);
    EXPECT_NE(messages.shown[0].std_str().find("\r\n\"abc\""), std::string::npos);

    TZuroRovaIniFile::ReadVariant(false, "0052,50", "", false, value);
    EXPECT_TRUE(VarSameValue(value, Variant(AnsiString("?"))));
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[1], "Check your system locale:\r\n\"2,50\" <> \"2,5\"");
}

class GridPrintSettings : public zrtest::GridTest {};

TEST_F(GridPrintSettings, Setters) {
    // The grid's objects start from its font and nothing else.
    for (TZuroRovaPrintHeaderFooter* part : {grid_->PrintHeader.get(), grid_->PrintFooter.get()}) {
        EXPECT_EQ(part->GetFont()->GetName(), grid_->GetFont()->GetName());
        EXPECT_EQ(part->GetFont()->GetSize(), grid_->GetFont()->GetSize());
        EXPECT_NE(part->GetFont(), grid_->GetFont());
        EXPECT_EQ(part->Alignment, taLeftJustify);
        EXPECT_EQ(part->GetLines()->Count(), 0);
        EXPECT_EQ(part->Distance, 0.0);
    }
    EXPECT_NE(grid_->PrintHeader->GetFont(), grid_->PrintFooter->GetFont());
    const TZuroRovaPrintMargins& margins = *grid_->PrintMargins;
    EXPECT_EQ(margins.Left + margins.Top + margins.Right + margins.Bottom, 0.0);
    const TZuroRovaPrintToFitOptions& fit = *grid_->PrintToFitOptions;
    EXPECT_EQ(fit.ShrinkToPagesWide + fit.ShrinkToPagesTall + fit.ExpandToPagesWide +
                  fit.ExpandToPagesTall,
              0);

    // A margin below 0, or one that with its opposite reaches the whole
    // page, is refused; the steps run in order on one object.
    using Setter = void (TZuroRovaPrintMargins::*)(double);
    struct Step {
        const char* name;
        Setter set;
        double value;
        double left, top, right, bottom;
    };
    const double nan = std::nan("");
    const Step steps[] = {
        {"left taken", &TZuroRovaPrintMargins::SetLeft, 0.25, 0.25, 0, 0, 0},
        {"negative left refused", &TZuroRovaPrintMargins::SetLeft, -0.01, 0.25, 0, 0, 0},
        {"right filling the page refused", &TZuroRovaPrintMargins::SetRight, 0.75, 0.25, 0, 0, 0},
        {"right just below taken", &TZuroRovaPrintMargins::SetRight, 0.74, 0.25, 0, 0.74, 0},
        {"left now limited by right", &TZuroRovaPrintMargins::SetLeft, 0.3, 0.25, 0, 0.74, 0},
        {"left back to 0", &TZuroRovaPrintMargins::SetLeft, 0, 0, 0, 0.74, 0},
        {"top of a whole page refused", &TZuroRovaPrintMargins::SetTop, 1.0, 0, 0, 0.74, 0},
        {"top taken", &TZuroRovaPrintMargins::SetTop, 0.5, 0, 0.5, 0.74, 0},
        {"bottom meeting top refused", &TZuroRovaPrintMargins::SetBottom, 0.5, 0, 0.5, 0.74, 0},
        {"bottom taken", &TZuroRovaPrintMargins::SetBottom, 0.4, 0, 0.5, 0.74, 0.4},
        {"top limited by bottom", &TZuroRovaPrintMargins::SetTop, 0.6, 0, 0.5, 0.74, 0.4},
        {"not a number refused", &TZuroRovaPrintMargins::SetBottom, nan, 0, 0.5, 0.74, 0.4},
    };
    TZuroRovaPrintMargins* edited = grid_->PrintMargins.get();
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        (edited->*s.set)(s.value);
        EXPECT_EQ(edited->Left, s.left);
        EXPECT_EQ(edited->Top, s.top);
        EXPECT_EQ(edited->Right, s.right);
        EXPECT_EQ(edited->Bottom, s.bottom);
    }

    // A distance below 0 or from 1 on is refused.
    struct Distance {
        const char* name;
        double value;
        double after;
    };
    const Distance distances[] = {{"half", 0.5, 0.5}, {"negative", -0.1, 0.5},
                                  {"one", 1.0, 0.5},  {"just below one", 0.999, 0.999},
                                  {"zero", 0.0, 0.0}, {"not a number", nan, 0.0}};
    TZuroRovaPrintHeaderFooter* header = grid_->PrintHeader.get();
    for (const Distance& d : distances) {
        SCOPED_TRACE(d.name);
        header->SetDistance(d.value);
        EXPECT_EQ(header->Distance, d.after);
    }

    // Fonts and lines are copied: the caller's objects stay the caller's.
    TFont font;
    font.SetName("Courier New");
    font.SetSize(14);
    font.SetColor(clRed);
    header->SetFont(&font);
    font.SetName("Arial");
    EXPECT_EQ(header->GetFont()->GetName(), "Courier New");
    EXPECT_EQ(header->GetFont()->GetSize(), 14);
    EXPECT_EQ(header->GetFont()->GetColor(), clRed);
    TStringList lines;
    lines.Add("Page header");
    lines.Add("second line");
    header->SetLines(&lines);
    lines.Clear();
    EXPECT_EQ(Lines(*header->GetLines()), (std::vector<std::string>{"Page header", "second line"}));
    header->Alignment = taCenter;

    // Assign copies everything, again without sharing.
    TZuroRovaPrintHeaderFooter copy;
    copy.Assign(header);
    EXPECT_EQ(copy.GetFont()->GetName(), "Courier New");
    EXPECT_EQ(Lines(*copy.GetLines()), Lines(*header->GetLines()));
    EXPECT_EQ(copy.Alignment, taCenter);
    EXPECT_EQ(copy.Distance, header->Distance);
    EXPECT_NE(copy.GetLines(), header->GetLines());
    TZuroRovaPrintMargins margins2;
    margins2.Assign(edited);
    EXPECT_EQ(margins2.Right, 0.74);
    EXPECT_EQ(margins2.Bottom, 0.4);
    EXPECT_THROW(margins2.Assign(header), EConvertError);
}
