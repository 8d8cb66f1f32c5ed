// Colours of a workbook file as the sheet holds them: the file gives each as
// "AARRGGBB", the sheet answers 0xBBGGRR, whatever the alpha byte.

#include "tests/office/OfficeServersFixture.h"

#include "platform/rtl/ComObj.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// colours.xlsx of tests/data/office, made by make_fixtures.py beside it.
TEST_F(OfficeServers, WorkbookColoursReadAsTheSheetsOrder) {
    Variant app = CreateOleObject("Excel.Application");
    app.OlePropertyGet("Workbooks")
        .OleFunction("Open", std::string(QV_TEST_DATA) + "/office/colours.xlsx");
    Variant sheet = app.OlePropertyGet("ActiveSheet");
    struct Case {
        const char* name;
        int column;
        int font;
        int fill;
    };
    const Case cases[] = {
        {"font FF112233, no fill", 1, 0x332211, 0xFFFFFF},
        {"solid fill FFAABBCC, default font", 2, 0x000000, 0xCCBBAA},
        {"font 80405060 without its alpha, fill FF0000FF", 3, 0x605040, 0xFF0000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Variant cell = sheet.OlePropertyGet("Cells", 1, c.column);
        EXPECT_EQ(cell.OlePropertyGet("Font").OlePropertyGet("Color").AsInt(), c.font);
        EXPECT_EQ(cell.OlePropertyGet("Interior").OlePropertyGet("Color").AsInt(), c.fill);
    }
}

} // namespace
