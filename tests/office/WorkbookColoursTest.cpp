// Colours of a workbook file as the sheet holds them: the file gives each as
// "AARRGGBB", the sheet answers 0xBBGGRR, whatever the alpha byte; border
// colours among them.

#include "tests/office/OfficeServersFixture.h"
#include "tests/support/SourcePaths.h"

#include "platform/rtl/ComObj.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// colours.xlsx of tests/data/office, made by make_fixtures.py beside it.
TEST_F(OfficeServers, WorkbookColoursReadAsTheSheetsOrder) {
    Variant app = CreateOleObject("Excel.Application");
    app.OlePropertyGet("Workbooks").OleFunction("Open", qvtest::TestData("/office/colours.xlsx"));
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

// Borders a sheet was given come back from its saved file: each side's
// line, weight and colour, the colour in the sheet's order again.
TEST_F(OfficeServers, BordersSurviveSaveAndOpen) {
    Variant app;
    Variant sheet = NewSheet(app);
    sheet.OlePropertyGet("Cells", 1, 1).OlePropertySet("Value", 1.0);
    sheet.OlePropertyGet("Cells", 2, 2).OlePropertySet("Value", 2.0);
    const Variant box = sheet.OlePropertyGet("Range", "A1").OlePropertyGet("Borders");
    box.OlePropertySet("Weight", -4138);
    box.OlePropertySet("Color", 0x123456);
    // B2: only its bottom edge, thin and in another colour.
    const Variant bottom = sheet.OlePropertyGet("Range", "B2").OlePropertyGet("Borders", 9);
    bottom.OlePropertySet("Weight", 2);
    bottom.OlePropertySet("Color", 0x00FF00);
    app.OlePropertyGet("ActiveWorkbook").OleProcedure("SaveAs", Path("borders.xlsx"));
    app.OleProcedure("Quit");

    Variant opened = app.OlePropertyGet("Workbooks").OleFunction("Open", Path("borders.xlsx"));
    const Variant back = opened.OlePropertyGet("ActiveSheet");
    struct Case {
        const char* name;
        const char* cell;
        int edge;
        int style, weight, color;
    };
    const Case cases[] = {
        {"A1 left", "A1", 7, 1, -4138, 0x123456},   {"A1 top", "A1", 8, 1, -4138, 0x123456},
        {"A1 right", "A1", 10, 1, -4138, 0x123456}, {"B2 bottom", "B2", 9, 1, 2, 0x00FF00},
        {"B2 top has none", "B2", 8, -4142, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Variant edge = back.OlePropertyGet("Range", c.cell).OlePropertyGet("Borders", c.edge);
        EXPECT_EQ(edge.OlePropertyGet("LineStyle").AsInt(), c.style);
        if (c.style != -4142) {
            EXPECT_EQ(edge.OlePropertyGet("Weight").AsInt(), c.weight);
            EXPECT_EQ(edge.OlePropertyGet("Color").AsInt(), c.color);
        }
    }
}
