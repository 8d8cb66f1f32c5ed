// Where an opened workbook puts its days and pictures: dates before
// March 1900 on the serial calendar's days whichever format holds them, and
// an .ods picture frame anchored in a cell placed from that cell.

#include "OfficeServersFixture.h"

#include "platform/rtl/ComObj.h"
#include "platform/rtl/Utf8.h"
#include "tests/support/CommonTest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Text(const Variant& v) {
    return Utf8EncodeWide(v.TextValue()).std_str();
}

struct TDay {
    const char* name;
    const char* iso;
    double serial;
    const char* text;
};

// The serial calendar counts 1 January 1900 as day 1 and has a 29 February
// 1900; from 1 March 1900 on it is the civil count of days from 30 December
// 1899.
const TDay kDays[] = {
    {"the calendar's first day", "1900-01-01", 1, "01/01/1900"},
    {"a day of January 1900", "1900-01-30", 30, "30/01/1900"},
    {"the last civil day of February 1900", "1900-02-28", 59, "28/02/1900"},
    {"the day only the calendar has", "1900-02-29", 60, "29/02/1900"},
    {"the first day of March 1900", "1900-03-01", 61, "01/03/1900"},
    {"a day of this century", "2024-05-17", 45429, "17/05/2024"},
};

} // namespace

// The same days in an .xlsx (serials), an .ods (ISO dates) and an .xls
// (serials its reader turns into ISO dates) show the same.
TEST_F(OfficeServers, DaysBeforeMarch1900ShowAlikeInEveryFormat) {
    std::string isos, serials;
    for (const TDay& day : kDays) {
        isos += std::string("'") + day.iso + "', ";
        serials += std::to_string(static_cast<int>(day.serial)) + ", ";
    }
    ASSERT_EQ(qvtest::RunPython3(R"PY(
import os, zipfile, openpyxl, xlwt
d = r')PY" + dir_.string() + R"PY('
isos = [)PY" + isos + R"PY(]
serials = [)PY" + serials + R"PY(]
wb = openpyxl.Workbook()
ws = wb.active
for i, s in enumerate(serials):
    ws.cell(row=i + 1, column=1, value=s).number_format = 'dd/mm/yyyy'
wb.save(os.path.join(d, 'days.xlsx'))
wb = xlwt.Workbook()
ws = wb.add_sheet('S')
style = xlwt.easyxf(num_format_str='dd/mm/yyyy')
for i, s in enumerate(serials):
    ws.write(i, 0, s, style)
wb.save(os.path.join(d, 'days.xls'))
rows = ''.join('<table:table-row><table:table-cell office:value-type="date" '
               'office:date-value="%s"><text:p>%s</text:p></table:table-cell></table:table-row>'
               % (iso, iso) for iso in isos)
with zipfile.ZipFile(os.path.join(d, 'days.ods'), 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('content.xml', '<office:document-content '
               'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
               'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
               'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"><office:body>'
               '<office:spreadsheet><table:table table:name="S">' + rows +
               '</table:table></office:spreadsheet></office:body></office:document-content>')
)PY"),
              "");
    Variant app = CreateOleObject("Excel.Application");
    for (const char* file : {"days.xlsx", "days.ods", "days.xls"}) {
        SCOPED_TRACE(file);
        app.OlePropertyGet("Workbooks").OleFunction("Open", Path(file));
        const Variant sheet = app.OlePropertyGet("ActiveSheet");
        int row = 1;
        for (const TDay& day : kDays) {
            SCOPED_TRACE(day.name);
            const Variant cell = sheet.OlePropertyGet("Cells", row++, 1);
            const Variant value = cell.OlePropertyGet("Value");
            EXPECT_EQ(value.VType(), varDate);
            EXPECT_EQ(value.AsDouble(), day.serial);
            EXPECT_EQ(Text(cell.OlePropertyGet("Text")), day.text);
        }
        app.OlePropertyGet("ActiveWorkbook").OleProcedure("Close");
    }
    app.OleProcedure("Quit");
}

// A frame among the sheet's shapes is placed from the sheet's corner; one
// inside a cell is anchored to the cell, its position counted from the
// cell's top left corner.
TEST_F(OfficeServers, OdsFrameInACellIsPlacedFromTheCell) {
    ASSERT_EQ(qvtest::RunPython3(R"PY(
import os, struct, zipfile, zlib
d = r')PY" + dir_.string() + R"PY('
def png(width, height):
    def chunk(kind, data):
        return (struct.pack('>I', len(data)) + kind + data +
                struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff))
    rows = b''.join(b'\0' + b'\xff\0\0' * width for _ in range(height))
    return (b'\x89PNG\r\n\x1a\n' +
            chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))
NS = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
      'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
      'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
      'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
      'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
      'xmlns:xlink="http://www.w3.org/1999/xlink" '
      'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"')
frame = ('<draw:frame svg:x="%s" svg:y="%s" svg:width="%s" svg:height="9pt">'
         '<draw:image xlink:href="Pictures/p.png"/></draw:frame>')
content = ('<office:document-content ' + NS + '><office:automatic-styles>'
    '<style:style style:name="co1" style:family="table-column">'
    '<style:table-column-properties style:column-width="2in"/></style:style>'
    '<style:style style:name="ro1" style:family="table-row">'
    '<style:table-row-properties style:row-height="0.5in"/></style:style>'
    '</office:automatic-styles><office:body><office:spreadsheet><table:table table:name="S">'
    '<table:shapes>' + frame % ('1in', '1in', '18pt') + '</table:shapes>'
    '<table:table-column table:style-name="co1"/><table:table-column/>'
    '<table:table-row table:style-name="ro1"><table:table-cell/></table:table-row>'
    '<table:table-row><table:table-cell/><table:table-cell office:value-type="float" '
    'office:value="2">' + frame % ('0.1in', '0.2in', '9pt') + '<text:p>2</text:p>'
    '</table:table-cell></table:table-row>'
    '</table:table></office:spreadsheet></office:body></office:document-content>')
with zipfile.ZipFile(os.path.join(d, 'frames.ods'), 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('content.xml', content)
    z.writestr('Pictures/p.png', png(12, 6))
)PY"),
              "");
    Variant app = CreateOleObject("Excel.Application");
    app.OlePropertyGet("Workbooks").OleFunction("Open", Path("frames.ods"));
    const Variant sheet = app.OlePropertyGet("ActiveSheet");
    EXPECT_EQ(sheet.OlePropertyGet("Cells", 2, 2).OlePropertyGet("Value").AsDouble(), 2);
    const Variant shapes = sheet.OlePropertyGet("Shapes");
    ASSERT_EQ(shapes.OlePropertyGet("Count").AsInt(), 2);
    struct Place {
        const char* name;
        int item;
        double left, top;
    };
    const Place places[] = {
        {"on the sheet's shapes, from the sheet's corner", 1, 72, 72},
        // Column A is 2 inches wide and row 1 half an inch high.
        {"in B2, from the cell's corner", 2, 2 * 72 + 0.1 * 72, 0.5 * 72 + 0.2 * 72},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.name);
        const Variant picture = shapes.OleFunction("Item", p.item);
        EXPECT_DOUBLE_EQ(picture.OlePropertyGet("Left").AsDouble(), p.left);
        EXPECT_DOUBLE_EQ(picture.OlePropertyGet("Top").AsDouble(), p.top);
    }
    app.OleProcedure("Quit");
}
