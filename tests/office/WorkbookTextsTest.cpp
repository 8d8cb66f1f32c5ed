// Texts of opened .xlsx workbooks: characters the file writes as "_xHHHH_"
// (controls, surrogate pairs, and "_x005F_" for an underscore that would
// otherwise start one) read back as the characters, in shared texts, inline
// texts and a formula's text result alike.

#include "OfficeServersFixture.h"
#include "tests/support/CommonTest.h"

#include "platform/rtl/ComObj.h"
#include "platform/rtl/Utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A workbook of one sheet: A1..A9 the shared texts in order, B1 an inline
// text, C1 a formula's text result and D1 an inline text of two runs.
std::string MakeEscapedBook(const std::string& path) {
    return qvtest::RunPython3(R"PY(
import zipfile
parts = {
'[Content_Types].xml': '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>',
'_rels/.rels': '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>',
'xl/workbook.xml': '<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Texts" sheetId="1" r:id="rId1"/></sheets></workbook>',
'xl/_rels/workbook.xml.rels': '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="sharedStrings" Target="sharedStrings.xml"/></Relationships>',
}
shared = ['a_x000D__x000A_b', '_x005F_x0041_', '_x0041__x0042_', 'x_x0009_y',
          '_xD83D__xDE00_', '_xD800_z', '_x12G4_', '_x00e9_t_x00E9_',
          '<r><t>_x00</t></r><r><t>41_</t></r>']
items = ''.join('<si>' + (s if s.startswith('<r>') else '<t xml:space="preserve">' + s + '</t>') + '</si>' for s in shared)
parts['xl/sharedStrings.xml'] = '<?xml version="1.0"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">' + items + '</sst>'
rows = ''.join('<row r="%d"><c r="A%d" t="s"><v>%d</v></c>%s</row>' % (i + 1, i + 1, i,
        '<c r="B1" t="inlineStr"><is><t>_x0042_c_x005F_x</t></is></c><c r="C1" t="str"><f>"x"</f><v>_x0031__x0032_</v></c>'
        '<c r="D1" t="inlineStr"><is><r><t>_x00</t></r><r><t>41_</t></r></is></c>' if i == 0 else '')
        for i in range(len(shared)))
parts['xl/worksheets/sheet1.xml'] = '<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>' + rows + '</sheetData></worksheet>'
with zipfile.ZipFile(r')PY" + path +
                              R"PY(', 'w', zipfile.ZIP_DEFLATED) as z:
    for name, text in parts.items():
        z.writestr(name, text)
)PY");
}

// The cell's text as UTF-16, the form the sheet keeps it in.
std::u16string CellText(const Variant& sheet, int row, int column) {
    const WideString text =
        sheet.OlePropertyGet("Cells", row, column).OlePropertyGet("Value").TextValue();
    return std::u16string(text.view());
}

} // namespace

TEST_F(OfficeServers, EscapedCharactersOfWorkbookTexts) {
    const std::string path = Path("escaped.xlsx");
    ASSERT_EQ(MakeEscapedBook(path), "");
    Variant app = CreateOleObject("Excel.Application");
    app.OlePropertyGet("Workbooks").OleFunction("Open", path);
    const Variant sheet = app.OlePropertyGet("ActiveSheet");
    struct {
        const char* name;
        int row;
        int column;
        std::string text;
    } const cases[] = {
        {"ControlCharacters", 1, 1, "a\r\nb"},
        {"EscapedUnderscoreKeepsTheRestLiteral", 2, 1, "_x0041_"},
        {"TwoInARow", 3, 1, "AB"},
        {"Tab", 4, 1, "x\ty"},
        {"SurrogatePair", 5, 1, "\xF0\x9F\x98\x80"},
        {"LoneSurrogate", 6, 1, "\xEF\xBF\xBDz"},
        {"NotHexIsLiteral", 7, 1, "_x12G4_"},
        {"EitherCaseOfHex", 8, 1, "\xC3\xA9t\xC3\xA9"},
        {"SplitAcrossRunsIsLiteral", 9, 1, "_x0041_"},
        {"InlineText", 1, 2, "Bc_x"},
        {"FormulaTextResult", 1, 3, "12"},
        {"InlineRunsEachEscapedAlone", 1, 4, "_x0041_"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CellText(sheet, c.row, c.column),
                  std::u16string(Utf8DecodeWide(AnsiString(c.text)).view()));
    }
}
