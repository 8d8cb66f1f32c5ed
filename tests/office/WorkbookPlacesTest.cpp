// Where an opened workbook puts its days: dates before March 1900 on the
// serial calendar's days whichever format holds them.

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
