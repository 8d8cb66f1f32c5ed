// The word processor's server through late-bound calls, as the grid's
// export and the list view drive it: positions, ranges, replacements, the
// selection, refusals, the .docx it writes (read back by python-docx), the
// document shown through the shell service and the clipboard copy.

#include "tests/office/OfficeServersFixture.h"

#include "tests/support/CommonTest.h"
#include "tests/support/gui/LayerTest.h"

#include "platform/gui/Clipbrd.h"
#include "platform/gui/Services.h"
#include "platform/rtl/ComObj.h"
#include "platform/rtl/GlobalMemory.h"
#include "platform/rtl/ServiceScope.h"
#include "platform/rtl/Utf8.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include <sys/stat.h>

namespace {

// A 4 x 2 pixel PNG.
const std::string kPng("\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00"
                       "\x00\x04\x00\x00\x00\x02"
                       "\x08\x02\x00\x00\x00\xf0\xca\xea\x34\x00\x00\x00\x10\x49\x44\x41\x54\x78"
                       "\x9c\x63\xf8\xcf\xc0\x00"
                       "\x47\x0c\xc8\x1c\x00\x6f\xaa\x07\xf9\x80\xdc\x00\x28\x00\x00\x00\x00\x49"
                       "\x45\x4e\x44\xae\x42\x60"
                       "\x82",
                       73);

std::string Utf8(const Variant& v) {
    return Utf8EncodeWide(v.TextValue()).c_str();
}

// Each test's servers and folder, inside the suite's fixture.
class DocumentScope {
public:
    DocumentScope() {
        LayerTest::Init();
        RegisterOfficeServers();
        dir_ = std::filesystem::temp_directory_path() /
               ("qv-word-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        png_ = (dir_ / "p.png").string();
        std::ofstream(png_, std::ios::binary) << kPng;
    }
    ~DocumentScope() {
        UnregisterOfficeServers();
        std::filesystem::remove_all(dir_);
    }

    // The grid export's opening: a document, its text as tab-delimited rows
    // with "|" for the line breaks inside cells, converted to a table of
    // rows x cols, the breaks turned into paragraph marks.
    Variant Table(Variant& doc, const WideString& text, int rows, int cols) {
        doc = CreateOleObject("Word.Document");
        doc.OlePropertyGet("Range").OlePropertySet("Text", text);
        Variant table = doc.OlePropertyGet("Range").OleFunction("ConvertToTable", 1, rows, cols);
        doc.OlePropertyGet("Range").OlePropertyGet("Find").OleFunction(
            "Execute", WideString(u"|"), true, false, false, false, false, true, 1, false,
            WideString(u"^p"), 2);
        return table;
    }

    std::filesystem::path dir_;
    std::string png_;
};

#define DOCUMENT_TEST(name)                                                                        \
    class name##Body : public DocumentScope {                                                      \
    public:                                                                                        \
        void Run();                                                                                \
    };                                                                                             \
    TEST_F(OfficeServers, name) {                                                                  \
        name##Body().Run();                                                                        \
    }                                                                                              \
    void name##Body::Run()

// The positions of cells and paragraph marks; inline objects at the
// positions the grid computes; replacements, merges and the selection.
DOCUMENT_TEST(Document) {
    Variant doc;
    doc = CreateOleObject("Word.Document");
    Variant app = doc.OlePropertyGet("Application");
    EXPECT_EQ(Utf8(app.OlePropertyGet("Version")), "9.0");
    EXPECT_FALSE(app.OlePropertyGet("Visible").AsBool());

    // The document's font set before its text: the text takes it.
    doc.OlePropertyGet("Range").OlePropertyGet("Font").OlePropertySet("Name", WideString(u"Arial"));
    doc.OlePropertyGet("Range").OlePropertyGet("Font").OlePropertySet("Size", 10);
    doc.OlePropertyGet("Range").OlePropertySet("Text", WideString(u"a\tb\r\nc|d\te\r\n\t\r\n"));
    EXPECT_EQ(Utf8(doc.OlePropertyGet("Range").OlePropertyGet("Text")), "a\tb\rc|d\te\r\t\r\r");
    Variant table = doc.OlePropertyGet("Range").OleFunction("ConvertToTable", 1, 3, 2);
    EXPECT_EQ(table.OlePropertyGet("Rows").OlePropertyGet("Count").AsInt(), 3);
    EXPECT_EQ(table.OlePropertyGet("Columns").OlePropertyGet("Count").AsInt(), 2);
    EXPECT_TRUE(doc.OlePropertyGet("Range")
                    .OlePropertyGet("Find")
                    .OleFunction("Execute", WideString(u"|"), true, false, false, false, false,
                                 true, 1, false, WideString(u"^p"), 2)
                    .AsBool());
    EXPECT_EQ(Utf8(doc.OlePropertyGet("Range").OlePropertyGet("Font").OlePropertyGet("Name")),
              "Arial");
    EXPECT_EQ(doc.OlePropertyGet("Range").OlePropertyGet("Font").OlePropertyGet("Size").AsDouble(),
              10.0);

    // One position per character, paragraph mark and cell end; the
    // document's last paragraph follows the table.
    struct Span {
        const char* name;
        int row;
        int col;
        int start;
        int end;
        const char* text;
    };
    for (const Span& s :
         {Span{"first cell", 1, 1, 0, 2, "a\a"}, Span{"second cell", 1, 2, 2, 4, "b\a"},
          Span{"two paragraphs", 2, 1, 4, 8, "c\rd\a"}, Span{"after them", 2, 2, 8, 10, "e\a"},
          Span{"empty", 3, 1, 10, 11, "\a"}, Span{"empty last", 3, 2, 11, 12, "\a"}}) {
        SCOPED_TRACE(s.name);
        const Variant range = table.OleFunction("Cell", s.row, s.col).OlePropertyGet("Range");
        EXPECT_EQ(range.OlePropertyGet("Start").AsInt(), s.start);
        EXPECT_EQ(range.OlePropertyGet("End").AsInt(), s.end);
        EXPECT_EQ(Utf8(range.OlePropertyGet("Text")), s.text);
    }
    EXPECT_EQ(doc.OlePropertyGet("Range").OlePropertyGet("End").AsInt(), 13);
    EXPECT_EQ(table.OleFunction("Cell", 2, 1)
                  .OlePropertyGet("Range")
                  .OlePropertyGet("Paragraphs")
                  .OlePropertyGet("Count")
                  .AsInt(),
              2);

    // Range(p, p) at a cell range's End − 1 is the end of the cell's text;
    // a check box goes at the cell's start.
    const int p =
        table.OleFunction("Cell", 1, 2).OlePropertyGet("Range").OlePropertyGet("End").AsInt() - 1;
    const Variant shape =
        doc.OlePropertyGet("InlineShapes")
            .OleFunction("AddPicture", png_, false, true, doc.OleFunction("Range", p, p));
    EXPECT_FLOAT_EQ(static_cast<float>(shape.OlePropertyGet("Width").AsDouble()), 3.0f);
    shape.OlePropertySet("Height", Variant::FromSingle(12.0f));
    EXPECT_EQ(Utf8(table.OleFunction("Cell", 1, 2).OlePropertyGet("Range").OlePropertyGet("Text")),
              "b\x01\a");
    const int s =
        table.OleFunction("Cell", 2, 2).OlePropertyGet("Range").OlePropertyGet("Start").AsInt();
    const Variant field =
        doc.OlePropertyGet("FormFields").OleFunction("Add", doc.OleFunction("Range", s, s), 71);
    field.OlePropertyGet("CheckBox").OlePropertySet("Value", true);
    EXPECT_EQ(Utf8(table.OleFunction("Cell", 2, 2).OlePropertyGet("Range").OlePropertyGet("Text")),
              "\x01"
              "e\a");
    EXPECT_TRUE(doc.OlePropertyGet("FormFields")
                    .OleFunction("Item", 1)
                    .OlePropertyGet("CheckBox")
                    .OlePropertyGet("Value")
                    .AsBool());

    // Paragraphs added before and after a cell's text, each aligned on its
    // own.
    Variant cell = table.OleFunction("Cell", 3, 1);
    Variant range = cell.OlePropertyGet("Range");
    range.OleProcedure("InsertAfter", WideString(u"x"));
    range.OleProcedure("InsertParagraphBefore");
    range.OleProcedure("InsertParagraphAfter");
    EXPECT_EQ(Utf8(range.OlePropertyGet("Text")), "\rx\r\a");
    range.OlePropertyGet("Paragraphs").OlePropertyGet("Last").OlePropertySet("Alignment", 2);
    range.OlePropertyGet("Paragraphs").OlePropertyGet("First").OlePropertySet("Alignment", 1);
    EXPECT_EQ(range.OlePropertyGet("Paragraphs")
                  .OleFunction("Item", 2)
                  .OlePropertyGet("Alignment")
                  .AsInt(),
              0);
    EXPECT_EQ(range.OlePropertyGet("Paragraphs").OlePropertyGet("Alignment").AsInt(), 9999999);

    // A column's selection formats its cells only; HomeKey puts the
    // insertion point at the start.
    table.OlePropertyGet("Columns").OleFunction("Item", 2).OleProcedure("Select");
    Variant selection = app.OlePropertyGet("Selection");
    selection.OlePropertyGet("Paragraphs").OlePropertySet("Alignment", 2);
    selection.OlePropertyGet("Font").OlePropertySet("Bold", true);
    EXPECT_EQ(table.OleFunction("Cell", 2, 2)
                  .OlePropertyGet("Range")
                  .OlePropertyGet("Paragraphs")
                  .OlePropertyGet("Alignment")
                  .AsInt(),
              2);
    EXPECT_TRUE(table.OleFunction("Cell", 1, 2)
                    .OlePropertyGet("Range")
                    .OlePropertyGet("Font")
                    .OlePropertyGet("Bold")
                    .AsBool());
    EXPECT_FALSE(table.OleFunction("Cell", 1, 1)
                     .OlePropertyGet("Range")
                     .OlePropertyGet("Font")
                     .OlePropertyGet("Bold")
                     .AsBool());
    EXPECT_EQ(table.OleFunction("Cell", 1, 1)
                  .OlePropertyGet("Range")
                  .OlePropertyGet("Paragraphs")
                  .OlePropertyGet("Alignment")
                  .AsInt(),
              0);
    EXPECT_EQ(app.OlePropertyGet("Selection").OlePropertyGet("Start").AsInt(), 2);
    selection.OleProcedure("HomeKey", 6, 0);
    EXPECT_EQ(app.OlePropertyGet("Selection").OlePropertyGet("Start").AsInt(), 0);
    EXPECT_EQ(app.OlePropertyGet("Selection").OlePropertyGet("End").AsInt(), 0);

    // Merging joins the texts as paragraphs; the covered cell is gone and
    // the positions after it move up.
    const Variant first = table.OleFunction("Cell", 1, 1);
    const Variant alignment =
        first.OlePropertyGet("Range").OlePropertyGet("Paragraphs").OlePropertyGet("Alignment");
    first.OleProcedure("Merge", table.OleFunction("Cell", 2, 1));
    first.OlePropertyGet("Range")
        .OlePropertyGet("Paragraphs")
        .OlePropertySet("Alignment", alignment);
    EXPECT_EQ(Utf8(first.OlePropertyGet("Range").OlePropertyGet("Text")), "a\rc\rd\a");
    EXPECT_EQ(
        table.OleFunction("Cell", 1, 2).OlePropertyGet("Range").OlePropertyGet("Start").AsInt(), 6);
    EXPECT_EQ(
        table.OleFunction("Cell", 2, 2).OlePropertyGet("Range").OlePropertyGet("Start").AsInt(), 9);
    EXPECT_THROW(table.OleFunction("Cell", 2, 1), EOleException);
}

// A replacement's "^p" is a paragraph mark; a whole-word search skips a
// match inside a word; a find without replacing changes nothing.
DOCUMENT_TEST(DocumentReplacements) {
    struct Case {
        const char* name;
        const char16_t* text;
        const char16_t* find;
        const char16_t* with;
        bool matchCase;
        bool wholeWord;
        int replace;
        bool found;
        const char* after;
    };
    for (const Case& c : {
             Case{"mark", u"one|two|three", u"|", u"^p", true, false, 2, true, "one\rtwo\rthree\r"},
             Case{"once", u"one|two|three", u"|", u"^p", true, false, 1, true, "one\rtwo|three\r"},
             Case{"tab and caret", u"a-b", u"-", u"^t^^", true, false, 2, true, "a\t^b\r"},
             Case{"ignoring case", u"Ab ab", u"AB", u"x", false, false, 2, true, "x x\r"},
             Case{"matching case", u"Ab ab", u"AB", u"x", true, false, 2, false, "Ab ab\r"},
             Case{"whole word", u"cat concat cat", u"cat", u"dog", true, true, 2, true,
                  "dog concat dog\r"},
             Case{"marks found", u"a\r\nb", u"^p", u"+", true, false, 2, true, "a+b\r"},
             Case{"only found", u"abc", u"b", u"x", true, false, 0, true, "abc\r"},
             Case{"nothing", u"abc", u"q", u"x", true, false, 2, false, "abc\r"},
         }) {
        SCOPED_TRACE(c.name);
        Variant doc = CreateOleObject("Word.Document");
        doc.OlePropertyGet("Range").OlePropertySet("Text", WideString(c.text));
        const bool found =
            doc.OlePropertyGet("Range")
                .OlePropertyGet("Find")
                .OleFunction("Execute", WideString(c.find), c.matchCase, c.wholeWord, false, false,
                             false, true, 1, false, WideString(c.with), c.replace)
                .AsBool();
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(Utf8(doc.OlePropertyGet("Range").OlePropertyGet("Text")), c.after);
    }

    // Inside a table cell a mark splits the cell's paragraph, and only the
    // cells of the range are searched.
    Variant doc;
    Variant table = Table(doc, u"x|y\tx|y\r\n", 1, 2);
    EXPECT_EQ(Utf8(table.OleFunction("Cell", 1, 1).OlePropertyGet("Range").OlePropertyGet("Text")),
              "x\ry\a");
    EXPECT_EQ(Utf8(table.OleFunction("Cell", 1, 2).OlePropertyGet("Range").OlePropertyGet("Text")),
              "x\ry\a");
}

// Members nobody has, wrong argument counts and values the server refuses
// raise the automation errors, and leave the document as it was.
DOCUMENT_TEST(DocumentRefusals) {
    Variant doc;
    Variant table = Table(doc, u"a\tb\r\nc\td\r\n", 2, 2);
    const std::string before = Utf8(doc.OlePropertyGet("Range").OlePropertyGet("Text"));
    const std::string text = (dir_ / "t.txt").string();
    std::ofstream(text) << "no picture";

    struct Case {
        const char* name;
        std::function<void()> call;
        int32_t code;
    };
    const Variant cell = table.OleFunction("Cell", 1, 1);
    const Variant range = cell.OlePropertyGet("Range");
    Variant other;
    const Variant otherTable = Table(other, u"a\tb\r\nc\td\r\n", 2, 2);
    for (const Case& c : {
             Case{"unknown member", [&] { doc.OleFunction("Frobnicate"); }, kOleUnknownName},
             Case{"unknown property", [&] { range.OlePropertyGet("Colour"); }, kOleUnknownName},
             Case{"cell with one index", [&] { table.OleFunction("Cell", 1); }, kOleBadParamCount},
             Case{"range with three", [&] { doc.OleFunction("Range", 0, 1, 2); },
                  kOleBadParamCount},
             Case{"cell outside", [&] { table.OleFunction("Cell", 3, 1); }, kOleException},
             Case{"cell index no number", [&] { table.OleFunction("Cell", "x", 1); },
                  kOleException},
             Case{"range backwards", [&] { doc.OleFunction("Range", 5, 2); }, kOleException},
             Case{"range past the end", [&] { doc.OleFunction("Range", 0, 99); }, kOleException},
             Case{"alignment",
                  [&] { range.OlePropertyGet("Paragraphs").OlePropertySet("Alignment", 7); },
                  kOleException},
             Case{"vertical alignment", [&] { cell.OlePropertySet("VerticalAlignment", 2); },
                  kOleException},
             Case{"colour", [&] { range.OlePropertyGet("Font").OlePropertySet("Color", -5); },
                  kOleException},
             Case{"colour index",
                  [&] { range.OlePropertyGet("Font").OlePropertySet("ColorIndex", 17); },
                  kOleException},
             Case{"font size", [&] { range.OlePropertyGet("Font").OlePropertySet("Size", 0); },
                  kOleException},
             Case{"column width",
                  [&] { table.OlePropertyGet("Columns").OlePropertySet("Width", 0); },
                  kOleException},
             Case{"line width",
                  [&] { cell.OlePropertyGet("Borders").OlePropertySet("OutsideLineWidth", 5); },
                  kOleException},
             Case{"border item", [&] { cell.OlePropertyGet("Borders").OleFunction("Item", -7); },
                  kOleException},
             Case{"table in a cell", [&] { range.OleFunction("ConvertToTable", 1, 1, 1); },
                  kOleException},
             Case{"wildcards",
                  [&] {
                      doc.OlePropertyGet("Range").OlePropertyGet("Find").OleFunction(
                          "Execute", WideString(u"a"), true, false, true, false, false, true, 1,
                          false, WideString(u"b"), 2);
                  },
                  kOleException},
             Case{"special character",
                  [&] {
                      doc.OlePropertyGet("Range").OlePropertyGet("Find").OleFunction(
                          "Execute", WideString(u"a"), true, false, false, false, false, true, 1,
                          false, WideString(u"^q"), 2);
                  },
                  kOleException},
             Case{"merge with no cell", [&] { cell.OleProcedure("Merge", 3); }, kOleException},
             Case{"merge across documents",
                  [&] { cell.OleProcedure("Merge", otherTable.OleFunction("Cell", 2, 2)); },
                  kOleException},
             Case{"text field",
                  [&] { doc.OlePropertyGet("FormFields").OleFunction("Add", range, 70); },
                  kOleException},
             Case{"no picture",
                  [&] {
                      doc.OlePropertyGet("InlineShapes")
                          .OleFunction("AddPicture", text, false, true, range);
                  },
                  kOleException},
             Case{"missing picture",
                  [&] {
                      doc.OlePropertyGet("InlineShapes")
                          .OleFunction("AddPicture", (dir_ / "none.png").string(), false, true,
                                       range);
                  },
                  kOleException},
             Case{"file format",
                  [&] { doc.OleProcedure("SaveAs", (dir_ / "x.docx").string(), 17); },
                  kOleException},
             Case{"no folder",
                  [&] { doc.OleProcedure("SaveAs", (dir_ / "none" / "x.docx").string(), 0); },
                  kOleException},
             Case{"view type",
                  [&] {
                      doc.OlePropertyGet("Application")
                          .OlePropertyGet("ActiveWindow")
                          .OlePropertyGet("View")
                          .OlePropertySet("Type", 0);
                  },
                  kOleException},
         }) {
        SCOPED_TRACE(c.name);
        try {
            c.call();
            ADD_FAILURE() << "no error";
        } catch (const EOleSysError& e) {
            EXPECT_EQ(e.ErrorCode, c.code) << e.Message.c_str();
        }
    }
    EXPECT_EQ(Utf8(doc.OlePropertyGet("Range").OlePropertyGet("Text")), before);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "x.docx"));

    EXPECT_EQ(Utf8(other.OlePropertyGet("Range").OlePropertyGet("Text")), before);

    // A closed document refuses everything; the running application stays.
    other.OleProcedure("Close", 0, EmptyParam, EmptyParam);
    Variant app = doc.OlePropertyGet("Application");
    doc.OleProcedure("Close", 0, EmptyParam, EmptyParam);
    EXPECT_THROW(doc.OlePropertyGet("Range"), EOleException);
    EXPECT_THROW(table.OleFunction("Cell", 1, 1), EOleException);
    EXPECT_EQ(Utf8(app.OlePropertyGet("Version")), "9.0");
    EXPECT_EQ(app.OlePropertyGet("Documents").OlePropertyGet("Count").AsInt(), 0);
}

// Runs python-docx over a file; each line of its output is "key=value".
bool ReadDocx(const std::filesystem::path& docx, std::map<std::string, std::string>& out) {
    int status = 0;
    qvtest::RunPython3("import docx", {}, status);
    if (status != 0) {
        return false;
    }
    const std::string script = R"(import sys, docx
from docx.oxml.ns import qn
d = docx.Document(sys.argv[1])
print("tables=%d" % len(d.tables))
t = d.tables[0]
print("size=%dx%d" % (len(t.rows), len(t.columns)))
for r in range(len(t.rows)):
    for c in range(len(t.columns)):
        cell = t.cell(r, c)
        print("text%d%d=%s" % (r, c, cell.text.replace("\n", "|")))
        print("same%d%d=%s" % (r, c, cell._tc is t.cell(0, 0)._tc))
        tcPr = cell._tc.tcPr
        shd = tcPr.find(qn("w:shd")) if tcPr is not None else None
        print("fill%d%d=%s" % (r, c, shd.get(qn("w:fill")) if shd is not None else ""))
        b = tcPr.find(qn("w:tcBorders")) if tcPr is not None else None
        print("borders%d%d=%s" % (r, c, ",".join("%s:%s:%s" % (e.tag.split("}")[1], e.get(qn("w:sz")), e.get(qn("w:color"))) for e in b) if b is not None else ""))
        v = tcPr.find(qn("w:vAlign")) if tcPr is not None else None
        print("valign%d%d=%s" % (r, c, v.get(qn("w:val")) if v is not None else ""))
        p = cell.paragraphs[0]
        print("align%d%d=%s" % (r, c, p.alignment))
        runs = [x for x in p.runs if x.text]
        print("font%d%d=%s" % (r, c, ",".join("%s/%s/%s/%s/%s" % (x.font.name, x.font.size.pt if x.font.size else None, x.font.bold, x.font.italic, x.font.color.rgb if x.font.color and x.font.color.type else None) for x in runs)))
print("widths=%s" % ",".join(str(g.get(qn("w:w"))) for g in t._tbl.tblGrid.findall(qn("w:gridCol"))))
boxes = d.element.body.findall(".//" + qn("w:checkBox"))
print("checkboxes=%s" % ",".join(b.find(qn("w:default")).get(qn("w:val")) for b in boxes))
print("shapes=%s" % ",".join("%dx%d" % (s.width, s.height) for s in d.inline_shapes))
)";
    std::istringstream in(qvtest::RunPython3(script, {docx.string()}, status));
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t eq = line.find('=');
        out[line.substr(0, eq)] = eq == std::string::npos ? "" : line.substr(eq + 1);
        out["output"] += line + "\n";
    }
    EXPECT_EQ(status, 0) << out["output"];
    return true;
}

// The grid export's whole member sequence, saved as .docx and read back:
// texts with their paragraphs, merges, widths, shading, borders,
// alignments, fonts, the picture and the check boxes.
DOCUMENT_TEST(DocumentFile) {
    Variant doc = CreateOleObject("Word.Document");
    Variant app = doc.OlePropertyGet("Application");
    app.OlePropertyGet("Options").OlePropertySet("CheckSpellingAsYouType", false);
    Variant font = doc.OlePropertyGet("Range").OlePropertyGet("Font");
    font.OlePropertySet("Name", WideString(u"Liberation Sans"));
    font.OlePropertySet("Size", 9);
    font.OlePropertySet("Color", 0x0000FF);
    doc.OlePropertyGet("Range").OlePropertySet(
        "Text", WideString(u"1.500\tline|two\tx\r\n\t\tz\r\n\t\t\r\n"));
    Variant table = doc.OlePropertyGet("Range").OleFunction("ConvertToTable", 1, 3, 3);
    doc.OlePropertyGet("Range").OlePropertyGet("Find").OleFunction(
        "Execute", WideString(u"|"), true, false, false, false, false, true, 1, false,
        WideString(u"^p"), 2);
    table.OlePropertyGet("Columns").OlePropertySet("Width", 48);
    table.OlePropertyGet("Range").OlePropertyGet("Shading").OlePropertySet("BackgroundPatternColor",
                                                                           0xFFFFFF);
    Variant column = table.OlePropertyGet("Columns").OleFunction("Item", 2);
    column.OlePropertySet("Width", 11);
    column.OlePropertyGet("Cells").OlePropertySet("VerticalAlignment", 1);
    column.OleProcedure("Select");
    Variant selection = app.OlePropertyGet("Selection");
    selection.OlePropertyGet("Paragraphs").OlePropertySet("Alignment", 1);
    selection.OlePropertyGet("Font").OlePropertySet("Bold", true);
    selection.OlePropertyGet("Range").OlePropertyGet("Font").OlePropertySet("Italic", true);
    selection.OlePropertyGet("Range").OlePropertyGet("Shading").OlePropertySet(
        "BackgroundPatternColor", 0x00FFFF);

    Variant c11 = table.OleFunction("Cell", 1, 1);
    c11.OlePropertyGet("Range").OlePropertyGet("Paragraphs").OlePropertySet("Alignment", 2);
    c11.OlePropertyGet("Borders").OlePropertySet("OutsideColor", 0xFF0000);
    c11.OlePropertyGet("Borders").OlePropertySet("OutsideLineWidth", 12);
    Variant c13 = table.OleFunction("Cell", 1, 3);
    c13.OlePropertyGet("Range").OlePropertyGet("Font").OlePropertySet(
        "Name", WideString(u"Liberation Mono"));
    c13.OlePropertyGet("Borders").OleFunction("Item", -3).OlePropertySet("Color", 0x00FF00);
    c13.OlePropertyGet("Borders").OleFunction("Item", -3).OlePropertySet("LineWidth", 18);
    const int p = c13.OlePropertyGet("Range").OlePropertyGet("End").AsInt() - 1;
    Variant shape =
        doc.OlePropertyGet("InlineShapes")
            .OleFunction("AddPicture", png_, false, true, doc.OleFunction("Range", p, p));
    shape.OlePropertySet("Height", Variant::FromSingle(15.0f));
    shape.OlePropertySet("Width", Variant::FromSingle(30.0f));
    for (const auto& [row, col, value] : {std::tuple{2, 1, true}, std::tuple{3, 1, false}}) {
        const Variant range = table.OleFunction("Cell", row, col).OlePropertyGet("Range");
        const int s = range.OlePropertyGet("Start").AsInt();
        doc.OlePropertyGet("FormFields")
            .OleFunction("Add", doc.OleFunction("Range", s, s), 71)
            .OlePropertyGet("CheckBox")
            .OlePropertySet("Value", value);
    }
    // Merges: the stored corners first, then each merge in turn.
    const Variant a1 = table.OleFunction("Cell", 2, 2);
    const Variant a2 = table.OleFunction("Cell", 3, 3);
    const Variant b1 = table.OleFunction("Cell", 3, 1);
    const Variant b2 = table.OleFunction("Cell", 3, 2);
    a1.OleProcedure("Merge", a2);
    EXPECT_THROW(b1.OleProcedure("Merge", b2), EOleException) << "overlaps the first area";
    app.OlePropertyGet("Selection").OleProcedure("HomeKey", 6, 0);
    app.OlePropertyGet("ActiveWindow").OlePropertyGet("View").OlePropertySet("Type", 1);
    const std::filesystem::path file = dir_ / "t.docx";
    doc.OleProcedure("SaveAs", WideString(u"") + WideString(file.string().c_str()), 0);
    doc.OleProcedure("Close");

    std::map<std::string, std::string> got;
    if (!ReadDocx(file, got)) {
        GTEST_SKIP() << "python3-docx is not installed";
    }
    const std::string& all = got["output"];
    struct Expect {
        const char* key;
        const char* value;
    };
    for (const Expect& e : {
             Expect{"tables", "1"},
             Expect{"size", "3x3"},
             Expect{"text00", "1.500"},
             Expect{"text01", "line|two"},
             Expect{"text02", "x"},
             Expect{"text10", ""},
             Expect{"text20", ""},
             Expect{"text11", "z"}, // the merged area's text, from its last cell
             Expect{"same12", "False"},
             Expect{"text22", "z"},
             Expect{"widths", "960,220,960"},
             Expect{"fill00", "FFFFFF"},
             Expect{"fill01", "FFFF00"},
             Expect{"borders00", "top:12:0000FF,left:12:0000FF,bottom:12:0000FF,right:12:0000FF"},
             Expect{"borders02", "bottom:18:00FF00"},
             Expect{"valign01", "center"},
             Expect{"valign00", ""},
             Expect{"align00", "RIGHT (2)"},
             Expect{"align01", "CENTER (1)"},
             Expect{"align02", "None"},
             Expect{"font00", "Liberation Sans/9.0/None/None/FF0000"},
             Expect{"font01", "Liberation Sans/9.0/True/True/FF0000"},
             Expect{"font02", "Liberation Mono/9.0/None/None/FF0000"},
             Expect{"checkboxes", "1,0"},
             Expect{"shapes", "381000x190500"},
         }) {
        SCOPED_TRACE(e.key);
        EXPECT_EQ(got[e.key], e.value) << all;
    }
    // The merged area 2..3 x 2..3 is one cell in all four positions.
    const std::string same = got["text12"] + "/" + got["text21"];
    EXPECT_EQ(same, "z/z") << all;
}

// Visible shows the document as a temporary .docx through the shell
// service; Copy puts the table as HTML and as tab-delimited text.
DOCUMENT_TEST(DocumentShowAndCopy) {
    auto shell = std::make_shared<ScriptedShell>();
    ServiceScope<ShellService, SetShellService> shellScope(shell);
    ServiceScope<ClipboardBackend, SetClipboardBackend> clipboardScope(MakeMemoryClipboard());

    Variant doc;
    Variant table = Table(doc, u"a\tb|c\r\n<&>\t\r\n", 2, 2);
    table.OleFunction("Cell", 1, 1).OleProcedure("Merge", table.OleFunction("Cell", 2, 1));
    Variant app = doc.OlePropertyGet("Application");
    // In the temporary folder, named with a trailing "/" here.
    const char* oldTmp = std::getenv("TMPDIR");
    const std::string savedTmp = oldTmp != nullptr ? oldTmp : "";
    ::setenv("TMPDIR", (dir_.string() + "/").c_str(), 1);
    app.OlePropertySet("Visible", true);
    if (oldTmp != nullptr) {
        ::setenv("TMPDIR", savedTmp.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
    app.OleProcedure("Activate");
    ASSERT_EQ(shell->opened.size(), 1u);
    const std::string shown = shell->opened[0].c_str();
    EXPECT_EQ(std::filesystem::path(shown).extension(), ".docx");
    EXPECT_EQ(shown.substr(0, dir_.string().size() + 13), dir_.string() + "/qv-document-");
    std::ifstream in(shown, std::ios::binary);
    std::string head(2, '\0');
    in.read(head.data(), 2);
    EXPECT_EQ(head, "PK");
    // Visible again shows nothing new.
    app.OlePropertySet("Visible", true);
    EXPECT_EQ(shell->opened.size(), 1u);
    std::map<std::string, std::string> got;
    if (ReadDocx(shown, got)) {
        EXPECT_EQ(got["text00"], "a|<&>") << got["output"];
    }
    std::filesystem::remove(shown);

    table.OlePropertyGet("Range").OleProcedure("Copy");
    doc.OleProcedure("Close", 0, EmptyParam, EmptyParam);
    TClipboard* clipboard = Clipboard();
    const HGLOBAL unicode = clipboard->GetAsHandle(CF_UNICODETEXT);
    ASSERT_NE(unicode, nullptr);
    const std::u16string text(static_cast<const char16_t*>(GlobalLock(unicode)));
    GlobalUnlock(unicode);
    EXPECT_EQ(Utf8EncodeWide(WideString(text)), "a <&>\tb c\r\n\t\r\n");
    const HGLOBAL html = clipboard->GetAsHandle(RegisterClipboardFormat("HTML Format"));
    ASSERT_NE(html, nullptr);
    const std::string markup(static_cast<const char*>(GlobalLock(html)));
    GlobalUnlock(html);
    EXPECT_NE(markup.find("<table"), std::string::npos) << markup;
    EXPECT_NE(
        markup.find(
            "<td rowspan=\"2\">a<br>&lt;&amp;&gt;</td><td>b<br>c</td></tr><tr><td></td></tr>"),
        std::string::npos)
        << markup;
}

// A saved document is an ordinary file of the user's: a new one takes the
// mode the creation mask leaves, a replaced one keeps its mode.
DOCUMENT_TEST(DocumentFileMode) {
    Variant doc;
    Table(doc, u"a\tb\r\n", 1, 2);
    const std::filesystem::path file = dir_ / "m.docx";
    const mode_t previous = ::umask(027);
    doc.OleProcedure("SaveAs", file.string());
    ::umask(previous);
    const auto mode = [&] {
        return std::filesystem::status(file).permissions() & std::filesystem::perms::mask;
    };
    using std::filesystem::perms;
    EXPECT_EQ(mode(), perms::owner_read | perms::owner_write | perms::group_read);
    std::filesystem::permissions(file, perms::owner_read | perms::owner_write | perms::others_read);
    doc.OleProcedure("SaveAs", file.string());
    EXPECT_EQ(mode(), perms::owner_read | perms::owner_write | perms::others_read);
}

// The list view's road: the application, a new document, a table added at
// the start, texts inserted into cells, aligned, saved.
DOCUMENT_TEST(DocumentListView) {
    Variant app = CreateOleObject("word.application");
    const Variant doc = app.OlePropertyGet("Documents").OleFunction("Add");
    const Variant start = doc.OleFunction("Range", 0, 0);
    const Variant table = doc.OlePropertyGet("Tables").OleFunction("Add", start, 2, 2);
    for (int r = 1; r <= 2; ++r) {
        for (int c = 1; c <= 2; ++c) {
            const Variant cell = table.OleFunction("Cell", r, c);
            cell.OlePropertyGet("Range").OleProcedure("InsertAfter", AnsiString("r") + IntToStr(r) +
                                                                         "c" + IntToStr(c));
            cell.OlePropertyGet("Range")
                .OlePropertyGet("ParagraphFormat")
                .OlePropertySet("Alignment", c == 2 ? 2 : 0);
        }
    }
    EXPECT_EQ(Utf8(doc.OlePropertyGet("Range").OlePropertyGet("Text")),
              "r1c1\ar1c2\ar2c1\ar2c2\a\r");
    EXPECT_THROW(doc.OlePropertyGet("Tables").OleFunction("Add", start, 0, 2), EOleException);
    const std::filesystem::path file = dir_ / "l.docx";
    doc.OleProcedure("SaveAs", file.string());
    app.OleProcedure("Quit");
    EXPECT_THROW(doc.OlePropertyGet("Range"), EOleException);
    std::map<std::string, std::string> got;
    if (!ReadDocx(file, got)) {
        GTEST_SKIP() << "python3-docx is not installed";
    }
    EXPECT_EQ(got["size"], "2x2") << got["output"];
    EXPECT_EQ(got["text11"], "r2c2") << got["output"];
    EXPECT_EQ(got["align01"], "RIGHT (2)") << got["output"];
}

} // namespace
