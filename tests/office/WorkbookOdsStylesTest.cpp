// Cell styles and pictures of opened .ods documents: number formats, fonts,
// fills, borders and alignment from the common and automatic styles (and a
// column's default cell style), frames of pictures on the sheet; styles
// that would lead the reader in a circle, refused.

#include "OfficeServersFixture.h"
#include "tests/support/SourcePaths.h"

#include "tests/support/CommonTest.h"
#include "tests/support/DataScripts.h"

#include "platform/rtl/ComObj.h"
#include "platform/rtl/MemoryCeiling.h"
#include "platform/rtl/Utf8.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Runs the script under python3 with the argument: what it printed, and
// the status it ended with after a colon when that was not 0.
std::string RunScript(const std::string& script, const std::string& argument) {
    int status = 0;
    std::string out = qvtest::RunPython3(script, {argument}, status);
    if (status != 0) {
        out += ": status " + std::to_string(status);
    }
    return out;
}

std::string Text(const Variant& v) {
    return Utf8EncodeWide(v.TextValue()).std_str();
}

} // namespace

TEST_F(OfficeServers, OdsCellStyles) {
    const std::string path = Path("styled.ods");
    ASSERT_EQ(qvtest::RunPython3File(qvtest::TestData("/office/make_styled_ods.py"), {path}), "");
    Variant app = CreateOleObject("Excel.Application");
    app.OlePropertyGet("Workbooks").OleFunction("Open", path);
    const Variant sheet = app.OlePropertyGet("ActiveSheet");
    const auto cell = [&](int r, int c) { return sheet.OlePropertyGet("Cells", r, c); };
    // Column defaults and the styled runs of blank rows make no cells.
    EXPECT_EQ(sheet.OlePropertyGet("UsedRange")
                  .OlePropertyGet("Address", false, false)
                  .AsString()
                  .std_str(),
              "A1:C3");

    struct {
        const char* name;
        int row, column;
        const char* format;
        const char* text;
    } const formats[] = {
        {"GroupedDecimals", 2, 1, "#,##0.00", "1,234.50"},
        {"LongDate", 2, 2, "dd\"/\"mm\"/\"yyyy", "17/05/2024"},
        {"ColumnDefaultStyle", 2, 3, "#,##0.00", "3.25"},
        {"MappedNegative", 3, 1, "[>=0]0.0;\"(\"0.0\")\"", "(2.5)"},
        {"Percentage", 3, 2, "0.0%", "12.5%"},
        {"TimeWithDefaultStyle", 3, 3, "hh:mm:ss", "12:30:00"},
    };
    for (const auto& f : formats) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(Text(cell(f.row, f.column).OlePropertyGet("NumberFormat")), f.format);
        EXPECT_EQ(Text(cell(f.row, f.column).OlePropertyGet("Text")), f.text);
    }

    {
        SCOPED_TRACE("A1 on its parent common style, with its own fill and alignment");
        const Variant font = cell(1, 1).OlePropertyGet("Font");
        EXPECT_EQ(Text(font.OlePropertyGet("Name")), "DejaVu Serif");
        EXPECT_EQ(font.OlePropertyGet("Size").AsDouble(), 14);
        EXPECT_TRUE(font.OlePropertyGet("Bold").AsBool());
        EXPECT_EQ(cell(1, 1).OlePropertyGet("Interior").OlePropertyGet("Color").AsInt(), 0x0000FF);
        EXPECT_EQ(cell(1, 1).OlePropertyGet("HorizontalAlignment").AsInt(), -4108);
    }
    {
        SCOPED_TRACE("A2's thin blue box, and the default style's size under it");
        const Variant borders = cell(2, 1).OlePropertyGet("Borders");
        EXPECT_EQ(borders.OlePropertyGet("LineStyle").AsInt(), 1);
        EXPECT_EQ(borders.OlePropertyGet("Weight").AsInt(), 2);
        EXPECT_EQ(borders.OlePropertyGet("Color").AsInt(), 0xFF0000);
        EXPECT_EQ(cell(2, 1).OlePropertyGet("Font").OlePropertyGet("Size").AsDouble(), 10);
        EXPECT_FALSE(cell(2, 1).OlePropertyGet("Font").OlePropertyGet("Bold").AsBool());
    }
    {
        SCOPED_TRACE("A3's green italic text, B3 top aligned and wrapped");
        const Variant font = cell(3, 1).OlePropertyGet("Font");
        EXPECT_EQ(font.OlePropertyGet("Color").AsInt(), 0x00FF00);
        EXPECT_TRUE(font.OlePropertyGet("Italic").AsBool());
        EXPECT_EQ(cell(3, 2).OlePropertyGet("VerticalAlignment").AsInt(), -4160);
        EXPECT_TRUE(cell(3, 2).OlePropertyGet("WrapText").AsBool());
    }
    {
        SCOPED_TRACE("the picture's frame on the sheet");
        const Variant shapes = sheet.OlePropertyGet("Shapes");
        ASSERT_EQ(shapes.OlePropertyGet("Count").AsInt(), 1);
        const Variant picture = shapes.OleFunction("Item", 1);
        EXPECT_DOUBLE_EQ(picture.OlePropertyGet("Left").AsDouble(), 1.1 * 72);
        EXPECT_DOUBLE_EQ(picture.OlePropertyGet("Top").AsDouble(), 0.1 * 72);
    }
    app.OleProcedure("Quit");
}

// Styles that rest on each other in a circle are refused, and a document
// whose styles take more memory than the load's ceiling is refused with what
// it would need, and opens under a machine's;
// a picture frame naming an entry the archive lacks, or an address outside
// it, is passed over.
TEST_F(OfficeServers, OdsStylesBeyondReason) {
    const std::string script = R"PY(
import sys, zipfile
NS = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
      'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
      'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
      'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
      'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
      'xmlns:xlink="http://www.w3.org/1999/xlink" '
      'xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0" '
      'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"')
def book(path, styles, cells):
    content = ('<?xml version="1.0"?><office:document-content ' + NS + '>'
               '<office:automatic-styles>' + styles + '</office:automatic-styles>'
               '<office:body><office:spreadsheet><table:table table:name="S">'
               '<table:table-row>' + cells + '</table:table-row>'
               '</table:table></office:spreadsheet></office:body></office:document-content>')
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr('content.xml', content)
d = sys.argv[1]
book(d + '/loop.ods',
     '<style:style style:name="a" style:family="table-cell" style:parent-style-name="b"/>'
     '<style:style style:name="b" style:family="table-cell" style:parent-style-name="a"/>',
     '<table:table-cell table:style-name="a" office:value-type="float" office:value="1"/>')
# Four thousand cells, each naming its own style with a long data style:
# some megabytes of formats from a small file.
number = ('<number:scientific-number number:decimal-places="30" number:min-integer-digits="30"'
          ' number:min-exponent-digits="30"/>')
many = ''.join('<number:number-style style:name="N%d">%s</number:number-style>'
               '<style:style style:name="s%d" style:family="table-cell" style:data-style-name="N%d"/>'
               % (i, number * 40, i, i) for i in range(4000))
book(d + '/many_styles.ods', many,
     ''.join('<table:table-cell table:style-name="s%d" office:value-type="float" office:value="1"/>' % i
             for i in range(4000)))
book(d + '/frames.ods', '',
     '<table:table-cell office:value-type="float" office:value="1">'
     '<draw:frame svg:x="1pt" svg:y="1pt"><draw:image xlink:href="Pictures/none.png"/></draw:frame>'
     '<draw:frame svg:x="1pt" svg:y="1pt"><draw:image xlink:href="http://example.invalid/p.png"/></draw:frame>'
     '<draw:frame svg:x="1pt" svg:y="1pt"><draw:image xlink:href="/etc/passwd"/></draw:frame>'
     '</table:table-cell>')
)PY";
    ASSERT_EQ(RunScript(script, Path("")), "");

    Variant app = CreateOleObject("Excel.Application");
    Variant books = app.OlePropertyGet("Workbooks");
    ExpectRefused([&] { books.OleFunction("Open", Path("loop.ods")); },
                  "cell styles that rest on each other");
    {
        const TLoadCeilingScope ceiling(1000000);
        ExpectWorkbookRefused([&] { books.OleFunction("Open", Path("many_styles.ods")); },
                              Path("many_styles.ods"),
                              "of memory, more than the 1 MB this machine can give it now");
    }
    books.OleFunction("Open", Path("many_styles.ods"));
    EXPECT_EQ(app.OlePropertyGet("ActiveSheet")
                  .OlePropertyGet("Cells", 1, 4000)
                  .OlePropertyGet("Value")
                  .AsDouble(),
              1);
    app.OlePropertyGet("ActiveWorkbook").OleProcedure("Close");
    books.OleFunction("Open", Path("frames.ods"));
    const Variant sheet = app.OlePropertyGet("ActiveSheet");
    EXPECT_EQ(sheet.OlePropertyGet("Shapes").OlePropertyGet("Count").AsInt(), 0);
    EXPECT_EQ(sheet.OlePropertyGet("Cells", 1, 1).OlePropertyGet("Value").AsDouble(), 1);
    app.OleProcedure("Quit");
}
