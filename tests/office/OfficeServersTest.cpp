// The office servers through late-bound calls, as the grid and the list view
// drive them: answers over ranges, files written and read back by our reader
// and by openpyxl, fixtures of the other formats, and bad files refused.

#include "tests/office/OfficeServersFixture.h"
#include "tests/support/SourcePaths.h"

#include "tests/support/CommonTest.h"

#include "office/Workbook_p.h"

#include "platform/gui/Clipbrd.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/Services.h"
#include "platform/rtl/ComObj.h"
#include "platform/rtl/Utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string Text(const Variant& v) {
    return Utf8EncodeWide(v.TextValue()).c_str();
}

// A sheet with values, a formula, formats, a merge, a comment, a width and
// frozen panes, as an export builds one.
void FillSample(Variant& app, Variant& sheet) {
    sheet.OlePropertyGet("Cells", 1, 1).OlePropertySet("Value", Variant(WideString(u"'Name")));
    sheet.OlePropertyGet("Cells", 1, 2).OlePropertySet("Value", Variant(WideString(u"'Value")));
    Variant b2 = sheet.OlePropertyGet("Cells", 2, 2);
    b2.OlePropertySet("Value", 1.5);
    b2.OlePropertySet("NumberFormat", "0.000");
    b2.OleProcedure("AddComment", "note");
    b2.OlePropertyGet("Font").OlePropertySet("Bold", true);
    sheet.OlePropertyGet("Cells", 3, 2).OlePropertySet("Formula", "=B2*2");
    sheet.OlePropertyGet("Cells", 4, 1).OlePropertySet("Value", Variant::FromDate(45429));
    Variant merged = sheet.OlePropertyGet("Range", "C1:D1");
    merged.OleProcedure("Merge", false);
    sheet.OlePropertyGet("Cells", 1, 3).OlePropertySet("Value", Variant(WideString(u"'merged")));
    Variant column = sheet.OlePropertyGet("Columns", 1);
    // 100 pixels at 96 dpi, through the ratio of the column's units.
    const double perPoint =
        column.OlePropertyGet("ColumnWidth").AsDouble() / column.OlePropertyGet("Width").AsDouble();
    column.OlePropertySet("ColumnWidth", Variant(100.0 * perPoint * 72.0 / 96.0));
    sheet.OlePropertyGet("Rows", 2).OlePropertySet("RowHeight", 30.0);
    Variant window = app.OlePropertyGet("ActiveWindow");
    window.OlePropertySet("SplitColumn", 0);
    window.OlePropertySet("SplitRow", 1);
    window.OlePropertySet("FreezePanes", true);
}

} // namespace

// The answers a caller relies on, read back through late-bound calls.
TEST_F(OfficeServers, Workbook) {
    Variant app;
    Variant sheet = NewSheet(app);
    FillSample(app, sheet);

    // A leading apostrophe makes text, even of digits.
    Variant a2 = sheet.OlePropertyGet("Cells", 2, 1);
    a2.OlePropertySet("Value", "'12");
    EXPECT_TRUE(a2.OlePropertyGet("Value").IsText());
    EXPECT_EQ(Text(a2.OlePropertyGet("Value")), "12");
    a2.OlePropertySet("Value", "x");

    // Text as the number format shows it; Value keeps the number.
    Variant b2 = sheet.OlePropertyGet("Cells", 2, 2);
    EXPECT_EQ(Text(b2.OlePropertyGet("Text")), "1.500");
    EXPECT_EQ(b2.OlePropertyGet("Value").AsDouble(), 1.5);

    // A formula without a stored result answers an empty text; Formula
    // gives it back.
    Variant b3 = sheet.OlePropertyGet("Cells", 3, 2);
    EXPECT_TRUE(b3.OlePropertyGet("Value").IsText());
    EXPECT_EQ(Text(b3.OlePropertyGet("Value")), "");
    EXPECT_EQ(Text(b3.OlePropertyGet("Formula")), "=B2*2");

    // A date answers as a date of its serial number.
    Variant a4 = sheet.OlePropertyGet("Cells", 4, 1).OlePropertyGet("Value");
    EXPECT_EQ(a4.VType(), varDate);
    EXPECT_EQ(a4.AsDouble(), 45429);

    // Attributes over several cells: the common answer, or Null.
    Variant row2 = sheet.OlePropertyGet("Range", sheet.OlePropertyGet("Cells", 2, 2),
                                        sheet.OlePropertyGet("Cells", 2, 1));
    EXPECT_TRUE(row2.OlePropertyGet("NumberFormat").IsNull());
    EXPECT_TRUE(row2.OlePropertyGet("Font").OlePropertyGet("Bold").IsNull());
    EXPECT_EQ(row2.OlePropertyGet("Font").OlePropertyGet("Size").AsDouble(), 11);
    EXPECT_TRUE(sheet.OlePropertyGet("Range", "A1:D1").OlePropertyGet("MergeCells").IsNull());
    EXPECT_TRUE(sheet.OlePropertyGet("Range", "C1:D1").OlePropertyGet("MergeCells").AsBool());
    EXPECT_EQ(Text(sheet.OlePropertyGet("Range", "D1")
                       .OlePropertyGet("MergeArea")
                       .OlePropertyGet("Address", false, false)),
              "C1:D1");

    // Values of several cells come as an array indexed [row, column].
    Variant values = sheet.OlePropertyGet("Range", "A1:B2").OlePropertyGet("Value");
    ASSERT_TRUE(values.IsArray());
    EXPECT_EQ(Text(values.GetElement(1, 2)), "Value");
    EXPECT_EQ(values.GetElement(2, 2).AsDouble(), 1.5);

    // The used range covers values, formats and merged areas.
    Variant used = sheet.OlePropertyGet("UsedRange");
    EXPECT_EQ(Text(used.OlePropertyGet("Address", false, false)), "A1:D4");
    EXPECT_EQ(Text(used.OlePropertyGet("Address")), "$A$1:$D$4");
    sheet.OlePropertyGet("Cells", 6, 6).OlePropertyGet("Interior").OlePropertySet("Color", 255);
    EXPECT_EQ(Text(sheet.OlePropertyGet("UsedRange").OlePropertyGet("Address", false, false)),
              "A1:F6");
    Variant corners = sheet.OlePropertyGet("Range", sheet.OlePropertyGet("Cells", 3, 4),
                                           sheet.OlePropertyGet("Cells", 1, 1));
    EXPECT_EQ(Text(corners.OlePropertyGet("Address", false, false)), "A1:D3");

    // The width set as the grid showed it reads back as 75 points.
    EXPECT_NEAR(sheet.OlePropertyGet("Columns", 1).OlePropertyGet("Width").AsDouble(), 75, 1e-9);
    EXPECT_EQ(app.OlePropertyGet("ActiveWindow").OlePropertyGet("SplitRow").AsInt(), 1);
    EXPECT_EQ(Text(b2.OlePropertyGet("Comment").OlePropertyGet("Text")), "note");
}

// Settings of whole columns live with the columns: every cell of the
// column shows them, a cell of its own differs, and the used range is not
// widened by them.
TEST_F(OfficeServers, WholeColumnFormats) {
    Variant app;
    Variant sheet = NewSheet(app);
    sheet.OlePropertyGet("Cells", 1, 1).OlePropertySet("Value", 1.0);
    Variant column = sheet.OlePropertyGet("Columns", 2);
    column.OlePropertyGet("Font").OlePropertySet("Bold", true);
    column.OlePropertySet("HorizontalAlignment", -4152);
    column.OlePropertyGet("Borders", 10).OlePropertySet("Weight", -4138);
    EXPECT_TRUE(column.OlePropertyGet("Font").OlePropertyGet("Bold").AsBool());
    EXPECT_EQ(column.OlePropertyGet("Borders", 10).OlePropertyGet("Weight").AsInt(), -4138);
    Variant far = sheet.OlePropertyGet("Cells", 100000, 2);
    EXPECT_TRUE(far.OlePropertyGet("Font").OlePropertyGet("Bold").AsBool());
    EXPECT_EQ(Text(sheet.OlePropertyGet("UsedRange").OlePropertyGet("Address", false, false)),
              "A1");
    // A value put later keeps the column's format; a cell's own differs.
    Variant b2 = sheet.OlePropertyGet("Cells", 2, 2);
    b2.OlePropertySet("Value", 2.0);
    EXPECT_EQ(b2.OlePropertyGet("HorizontalAlignment").AsInt(), -4152);
    sheet.OlePropertyGet("Cells", 3, 2).OlePropertyGet("Font").OlePropertySet("Bold", false);
    EXPECT_TRUE(column.OlePropertyGet("Font").OlePropertyGet("Bold").IsNull());
    EXPECT_EQ(column.OlePropertyGet("HorizontalAlignment").AsInt(), -4152);

    app.OlePropertyGet("ActiveWorkbook").OleProcedure("SaveAs", Path("columns.xlsx"));
    Variant reader = CreateOleObject("Excel.Application");
    reader.OlePropertyGet("Workbooks").OleFunction("Open", Path("columns.xlsx"));
    Variant back = reader.OlePropertyGet("ActiveSheet");
    EXPECT_TRUE(
        back.OlePropertyGet("Cells", 50, 2).OlePropertyGet("Font").OlePropertyGet("Bold").AsBool());
    EXPECT_TRUE(
        back.OlePropertyGet("Cells", 2, 2).OlePropertyGet("Font").OlePropertyGet("Bold").AsBool());
    EXPECT_FALSE(
        back.OlePropertyGet("Cells", 3, 2).OlePropertyGet("Font").OlePropertyGet("Bold").AsBool());
    EXPECT_FALSE(
        back.OlePropertyGet("Cells", 50, 1).OlePropertyGet("Font").OlePropertyGet("Bold").AsBool());
}

// Members refuse what they cannot do, with a message of their own.
TEST_F(OfficeServers, Refusals) {
    Variant app;
    Variant sheet = NewSheet(app);
    Variant book = app.OlePropertyGet("ActiveWorkbook");
    ExpectRefused([&] { book.OleProcedure("SaveAs", Path("a.xls"), 56); }, "only the default");
    EXPECT_FALSE(fs::exists(Path("a.xls")));
    ExpectRefused([&] { sheet.OlePropertyGet("Cells", 0, 1); }, "no cell");
    ExpectRefused([&] { sheet.OlePropertyGet("Range", "A1:ZZZZ1"); }, "not a range address");
    ExpectRefused([&] { sheet.OlePropertyGet("Cells", 1, 1).OlePropertySet("Formula", "=SUM(A1"); },
                  "parentheses");
    ExpectRefused([&] { sheet.OlePropertyGet("Range", "A1:C9999").OleProcedure("CopyPicture"); },
                  "too large");
    ExpectRefused([&] { app.OlePropertyGet("Workbooks").OleFunction("Open", Path("none.xlsx")); },
                  "no file");
    try {
        sheet.OleFunction("NoSuchMember");
        ADD_FAILURE() << "an unknown member answered";
    } catch (const EOleSysError& e) {
        EXPECT_EQ(e.ErrorCode, kOleUnknownName);
    }
}

// Deleting cells moves those after them over the gap: the rest of their
// rows left for a column, the rows below up for whole rows; a merged area
// the deletion touches goes.
TEST_F(OfficeServers, DeleteMovesTheCellsAfter) {
    Variant app;
    Variant sheet = NewSheet(app);
    for (int r = 1; r <= 3; ++r) {
        for (int c = 1; c <= 4; ++c)
            sheet.OlePropertyGet("Cells", r, c).OlePropertySet("Value", r * 10 + c);
    }
    sheet.OlePropertyGet("Range", "C3:D3").OleProcedure("Merge");
    sheet.OlePropertyGet("Range", "A1:A2").OleProcedure("Merge");
    const auto cells = [&] {
        const Variant values = sheet.OlePropertyGet("Range", "A1:D3").OlePropertyGet("Value");
        std::string text;
        for (int r = 1; r <= 3; ++r) {
            for (int c = 1; c <= 4; ++c) {
                const Variant v = values.GetElement(r, c);
                text += v.IsEmpty() ? std::string() : std::to_string(v.AsInt());
                text += c < 4 ? "," : r < 3 ? "|" : "";
            }
        }
        return text;
    };
    const auto merged = [&](const char* cell) {
        return sheet.OlePropertyGet("Range", cell).OlePropertyGet("MergeCells").AsBool();
    };
    sheet.OlePropertyGet("Range", "B1:B2").OleProcedure("Delete");
    EXPECT_EQ(cells(), "11,13,14,|21,23,24,|31,32,33,34");
    EXPECT_TRUE(merged("A1"));
    EXPECT_TRUE(merged("D3"));
    sheet.OlePropertyGet("Rows", 2).OlePropertyGet("EntireRow").OleProcedure("Delete");
    EXPECT_EQ(cells(), "11,13,14,|31,32,33,34|,,,");
    EXPECT_FALSE(merged("A1"));
    EXPECT_TRUE(merged("D3"));
    sheet.OlePropertyGet("Columns", 1).OleProcedure("Delete");
    EXPECT_EQ(cells(), "13,14,,|32,33,34,|,,,");
    EXPECT_TRUE(merged("D3"));
    EXPECT_EQ(Text(sheet.OlePropertyGet("UsedRange").OlePropertyGet("Address", false, false)),
              "A1:D3");
}

// Whether a range is merged is told from the merges, overlapping ones
// counted once: all of the range, none of it or a part, however large the
// range.
TEST(MergeCover, AllNoneOrAPartOfTheArea) {
    using office::TArea;
    using office::TMergeCover;
    const TArea sheet{1, 1, 1048576, 16384};
    const TArea block{1, 1, 1000, 26}; // A1:Z1000
    struct Case {
        const char* name;
        std::vector<TArea> merges;
        TArea area;
        TMergeCover cover;
    };
    const Case cases[] = {
        {"no merge", {}, block, TMergeCover::None},
        {"merges beside the area", {{1, 27, 2, 28}, {1001, 1, 1002, 2}}, block, TMergeCover::None},
        {"the area inside one merge", {{1, 1, 2000, 30}}, block, TMergeCover::All},
        {"two merges side by side", {{1, 1, 1000, 10}, {1, 11, 1000, 26}}, block, TMergeCover::All},
        {"four quarters, one reaching past the area",
         {{1, 1, 500, 13}, {1, 14, 500, 26}, {501, 1, 1000, 13}, {501, 14, 1200, 40}},
         block,
         TMergeCover::All},
        {"overlapping merges, counted once",
         {{1, 1, 1000, 20}, {1, 5, 1000, 26}},
         block,
         TMergeCover::All},
        {"overlapping merges as large as the area, but for one cell",
         {{1, 1, 1000, 20}, {1, 5, 999, 26}, {1, 5, 999, 26}},
         block,
         TMergeCover::Part},
        {"one merge over a corner", {{1000, 26, 1001, 27}}, block, TMergeCover::Part},
        {"a cell inside a merge", {{2, 2, 3, 3}}, TArea{3, 3, 3, 3}, TMergeCover::All},
        {"the whole sheet, a merge of four cells", {{1, 1, 2, 2}}, sheet, TMergeCover::Part},
        {"the whole sheet, its two halves",
         {{1, 1, 524288, 16384}, {524289, 1, 1048576, 16384}},
         sheet,
         TMergeCover::All},
        {"the whole sheet, no merge", {}, sheet, TMergeCover::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint64_t before = office::MergesLookedAt();
        EXPECT_EQ(office::MergeCover(c.merges, c.area), c.cover);
        // Each merge is looked at once, whatever the area's size.
        EXPECT_EQ(office::MergesLookedAt() - before, c.merges.size());
    }
}

// A range's MergeCells answers true, false or Null (the cells differ)
// after looking at each merge once, not at each position of the range.
TEST_F(OfficeServers, MergeCellsLooksAtTheMergesNotThePositions) {
    Variant app;
    Variant sheet = NewSheet(app);
    for (const char* merge : {"B2:C3", "E1:F1", "A10:Z10"})
        sheet.OlePropertyGet("Range", merge).OleProcedure("Merge");
    const auto merged = [&](const char* address) {
        return sheet.OlePropertyGet("Range", address).OlePropertyGet("MergeCells");
    };
    // 25,740 positions none of the merges reach.
    const std::uint64_t before = office::MergesLookedAt();
    EXPECT_FALSE(merged("A11:Z1000").AsBool());
    ASSERT_EQ(office::MergesLookedAt() - before, 3u);
    struct Case {
        const char* address;
        int answer; // 0 false, 1 true, -1 Null
    };
    for (const Case& c : {Case{"A1:XFD1048576", -1}, Case{"A11:XFD1048576", 0},
                          Case{"A1:Z1000", -1}, Case{"B2:C2", 1}, Case{"E1:F1", 1},
                          Case{"A10:Z10", 1}, Case{"D1", 0}, Case{"A10:AA10", -1}}) {
        SCOPED_TRACE(c.address);
        const Variant answer = merged(c.address);
        if (c.answer < 0) {
            EXPECT_TRUE(answer.IsNull());
        } else {
            EXPECT_EQ(answer.VType(), varBoolean);
            EXPECT_EQ(answer.AsBool(), c.answer == 1);
        }
    }
}

// The list view's exchange: a zero-based array put over a range of a new
// sheet, saved, opened again and read as one array.
TEST_F(OfficeServers, ArrayOverARange) {
    Variant app = CreateOleObject("excel.application");
    Variant book = app.OlePropertyGet("WorkBooks").OleFunction("Add");
    Variant sheet = book.OlePropertyGet("WorkSheets").OleFunction("Add");
    EXPECT_EQ(Text(sheet.OlePropertyGet("Name")), "Sheet2");
    Variant cells = VarArrayCreate({0, 1, 0, 2}, varVariant);
    const char16_t* texts[2][3] = {{u"a", u"b", u"2.5"}, {u"c", u"", u"'7"}};
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 3; ++c)
            cells.PutElement(Variant(WideString(texts[r][c])), r, c);
    }
    sheet.OlePropertyGet("Range", "A1:C2").OlePropertySet("Value", cells);
    book.OleProcedure("SaveAs", Path("list.xlsx"));
    app.OleProcedure("Quit");

    Variant opened = app.OlePropertyGet("WorkBooks").OleFunction("Open", Path("list.xlsx"));
    Variant back = opened.OlePropertyGet("ActiveSheet");
    EXPECT_EQ(Text(back.OlePropertyGet("UsedRange").OlePropertyGet("Address")), "$A$1:$C$2");
    Variant values = back.OlePropertyGet("Range", "A1:C2").OlePropertyGet("Value");
    ASSERT_TRUE(values.IsArray());
    EXPECT_EQ(Text(values.GetElement(1, 1)), "a");
    // A text that reads as a number is stored as the number; an apostrophe
    // keeps digits as text.
    EXPECT_EQ(values.GetElement(1, 3).VType(), varDouble);
    EXPECT_EQ(values.GetElement(1, 3).AsDouble(), 2.5);
    EXPECT_TRUE(values.GetElement(2, 3).IsText());
    EXPECT_EQ(Text(values.GetElement(2, 3)), "7");
}

// Copy puts tab-delimited text and an HTML table, as the cells show.
TEST_F(OfficeServers, Copy) {
    Variant app;
    Variant sheet = NewSheet(app);
    FillSample(app, sheet);
    sheet.OlePropertyGet("Cells", 2, 1).OlePropertySet("Value", "a<b");
    sheet.OlePropertyGet("Range", "A1:B2").OleProcedure("Copy");
    const TClipboardData data = GetClipboardBackend()->Read();
    ASSERT_NE(data.Find("text/plain"), nullptr);
    EXPECT_EQ(*data.Find("text/plain"), "Name\tValue\r\na<b\t1.500\r\n");
    ASSERT_NE(data.Find("text/html"), nullptr);
    EXPECT_EQ(*data.Find("text/html"),
              "<table><tr><td>Name</td><td>Value</td></tr><tr><td>a&lt;b</td><td>1.500</td></tr>"
              "</table>");
}

// CopyPicture puts the range as the sheet shows it as an enhanced metafile,
// offered also as a Windows metafile picture: the cells' size at 96 dots
// per inch, fills, borders and the texts as their formats show them, which
// an outside reader finds.
TEST_F(OfficeServers, CopyPicture) {
    Variant app;
    Variant sheet = NewSheet(app);
    FillSample(app, sheet);
    // B1 yellow; a medium red line under A2.
    sheet.OlePropertyGet("Cells", 1, 2)
        .OlePropertyGet("Interior")
        .OlePropertySet("Color", 0x00FFFF);
    Variant line = sheet.OlePropertyGet("Cells", 2, 1).OlePropertyGet("Borders", 9);
    line.OlePropertySet("LineStyle", 1);
    line.OlePropertySet("Weight", -4138);
    line.OlePropertySet("Color", 255);
    sheet.OlePropertyGet("Range", "A1:B2").OleProcedure("CopyPicture");
    TClipboard* clipboard = Clipboard();
    EXPECT_TRUE(clipboard->HasFormat(CF_ENHMETAFILE));
    EXPECT_TRUE(clipboard->HasFormat(CF_METAFILEPICT));
    TMetafile picture;
    picture.Assign(clipboard);
    // Column A 100 pixels and B 64; row 1 20 pixels and row 2 40.
    ASSERT_EQ(picture.GetWidth(), 164);
    ASSERT_EQ(picture.GetHeight(), 60);
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(164, 60);
    TCanvas* canvas = bitmap.GetCanvas();
    picture.Draw(canvas, TRect(0, 0, 164, 60));
    const auto inked = [&](int l, int t, int r, int b) {
        int dark = 0;
        for (int y = t; y < b; ++y)
            for (int x = l; x < r; ++x)
                dark += GetRValue(canvas->GetPixel(x, y)) < 128 ? 1 : 0;
        return dark;
    };
    struct Spot {
        const char* name;
        int x, y;
        TColor colour;
    };
    const Spot spots[] = {
        {"B1's fill", 160, 3, static_cast<TColor>(0x00FFFF)},
        {"A2's bottom border", 50, 59, clRed},
        {"A2's bottom border, its second pixel", 50, 58, clRed},
        {"A2 without text", 50, 30, clWhite},
        {"the grid line right of A1", 99, 10, static_cast<TColor>(0xD9D9D9)},
    };
    for (const Spot& s : spots)
        EXPECT_EQ(canvas->GetPixel(s.x, s.y), s.colour) << s.name;
    EXPECT_GT(inked(2, 2, 60, 19), 10) << "Name at A1's left";
    // 1.500, a number, at B2's right.
    EXPECT_GT(inked(130, 21, 162, 58), 10);
    EXPECT_EQ(inked(101, 21, 115, 58), 0);

    picture.SaveToFile(AnsiString(Path("range.emf")));
    const std::string command = "emf2svg-conv -i '" + Path("range.emf") + "' -o '" +
                                Path("range.svg") + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream svgFile(Path("range.svg"));
    const std::string svg((std::istreambuf_iterator<char>(svgFile)),
                          std::istreambuf_iterator<char>());
    EXPECT_NE(svg.find("1.500"), std::string::npos);
    EXPECT_NE(svg.find("Name"), std::string::npos);

    // Ranges beyond a picture's size, or showing nothing, are refused.
    ExpectRefused([&] { sheet.OlePropertyGet("Range", "A1:A2000").OleProcedure("CopyPicture"); },
                  "too large");
    sheet.OlePropertyGet("Columns", 5).OlePropertySet("Hidden", true);
    ExpectRefused([&] { sheet.OlePropertyGet("Range", "E1:E3").OleProcedure("CopyPicture"); },
                  "nothing");
}

// Visible writes the workbook to a temporary file kept for the user's
// program and hands it to the shell.
TEST_F(OfficeServers, VisibleOpensTheWorkbook) {
    Variant app;
    Variant sheet = NewSheet(app);
    FillSample(app, sheet);
    app.OlePropertySet("Visible", true);
    ASSERT_EQ(shell_->opened.size(), 1u);
    const std::string shown = shell_->opened[0].c_str();
    EXPECT_EQ(fs::path(shown).extension(), ".xlsx");
    EXPECT_TRUE(fs::exists(shown));
    Variant again = CreateOleObject("Excel.Application");
    again.OlePropertyGet("Workbooks").OleFunction("Open", shown);
    EXPECT_EQ(Text(again.OlePropertyGet("ActiveSheet")
                       .OlePropertyGet("Cells", 1, 3)
                       .OlePropertyGet("Value")),
              "merged");
    fs::remove(shown);
}

// A workbook saved as .xlsx reads back the same through our reader.
TEST_F(OfficeServers, SavedWorkbookReadsBack) {
    Variant app;
    Variant sheet = NewSheet(app);
    FillSample(app, sheet);
    app.OlePropertyGet("ActiveWorkbook").OleProcedure("SaveAs", Path("out.xlsx"));
    app.OleProcedure("Quit");

    Variant reader = CreateOleObject("Excel.Application");
    reader.OlePropertyGet("Workbooks").OleFunction("Open", Path("out.xlsx"));
    Variant back = reader.OlePropertyGet("ActiveSheet");
    EXPECT_EQ(Text(back.OlePropertyGet("Cells", 1, 1).OlePropertyGet("Value")), "Name");
    Variant b2 = back.OlePropertyGet("Cells", 2, 2);
    EXPECT_EQ(b2.OlePropertyGet("Value").AsDouble(), 1.5);
    EXPECT_EQ(Text(b2.OlePropertyGet("NumberFormat")), "0.000");
    EXPECT_EQ(Text(b2.OlePropertyGet("Text")), "1.500");
    EXPECT_TRUE(b2.OlePropertyGet("Font").OlePropertyGet("Bold").AsBool());
    EXPECT_EQ(Text(b2.OlePropertyGet("Comment").OlePropertyGet("Text")), "note");
    Variant b3 = back.OlePropertyGet("Cells", 3, 2);
    EXPECT_EQ(Text(b3.OlePropertyGet("Formula")), "=B2*2");
    EXPECT_EQ(Text(b3.OlePropertyGet("Value")), "");
    EXPECT_EQ(back.OlePropertyGet("Cells", 4, 1).OlePropertyGet("Value").VType(), varDate);
    EXPECT_EQ(back.OlePropertyGet("Cells", 4, 1).OlePropertyGet("Value").AsDouble(), 45429);
    EXPECT_TRUE(back.OlePropertyGet("Range", "C1:D1").OlePropertyGet("MergeCells").AsBool());
    EXPECT_EQ(Text(back.OlePropertyGet("UsedRange").OlePropertyGet("Address", false, false)),
              "A1:D4");
    EXPECT_NEAR(back.OlePropertyGet("Columns", 1).OlePropertyGet("Width").AsDouble(), 75, 0.01);
    EXPECT_EQ(back.OlePropertyGet("Rows", 2).OlePropertyGet("RowHeight").AsDouble(), 30);
    Variant window = reader.OlePropertyGet("ActiveWindow");
    EXPECT_TRUE(window.OlePropertyGet("FreezePanes").AsBool());
    EXPECT_EQ(window.OlePropertyGet("SplitRow").AsInt(), 1);
    EXPECT_EQ(window.OlePropertyGet("SplitColumn").AsInt(), 0);
}

// openpyxl finds what the server wrote.
TEST_F(OfficeServers, SavedWorkbookOpensInOpenpyxl) {
    Variant app;
    Variant sheet = NewSheet(app);
    FillSample(app, sheet);
    app.OlePropertyGet("ActiveWorkbook").OleProcedure("SaveAs", Path("out.xlsx"));
    int status = 0;
    const std::string out = qvtest::RunPython3(
        "import openpyxl\n"
        "ws = openpyxl.load_workbook(r'" +
            Path("out.xlsx") +
            "').active\n"
            "print(ws['A1'].value, ws['B2'].value, ws['B2'].number_format, ws['B2'].font.b)\n"
            "print(ws['B3'].value, ws['C1'].value, [str(m) for m in ws.merged_cells.ranges])\n"
            "print(ws['B2'].comment.text, ws.freeze_panes, ws['A4'].value.date())\n"
            "print(round(ws.column_dimensions['A'].width * 7), ws.row_dimensions[2].height)\n",
        {}, status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out, "Name 1.5 0.000 True\n"
                   "=B2*2 merged ['C1:D1']\n"
                   "note A2 2024-05-17\n"
                   "100 30.0\n");
}

// A picture added in points lands at its place and size in the file.
TEST_F(OfficeServers, PictureKeepsPlaceAndSize) {
    // A PNG of 2 x 2 pixels.
    static const unsigned char png[] = {
        0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44,
        0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0xFD,
        0xD4, 0x9A, 0x73, 0x00, 0x00, 0x00, 0x12, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8,
        0xCF, 0xC0, 0xF0, 0x1F, 0x08, 0x19, 0x18, 0x00, 0x3D, 0xE8, 0x06, 0xFA, 0x66, 0x50, 0x4C,
        0x1D, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
    std::ofstream(Path("p.png"), std::ios::binary)
        .write(reinterpret_cast<const char*>(png), sizeof png);
    Variant app;
    Variant sheet = NewSheet(app);
    Variant b2 = sheet.OlePropertyGet("Cells", 2, 2);
    // Left and top of B2 plus 3 points; 30 x 15 points (40 x 20 pixels).
    const double left = b2.OlePropertyGet("Left").AsDouble() + 3;
    const double top = b2.OlePropertyGet("Top").AsDouble() + 3;
    sheet.OlePropertyGet("Shapes").OleFunction("AddPicture", Path("p.png"), false, true,
                                               Variant::FromSingle(static_cast<float>(left)),
                                               Variant::FromSingle(static_cast<float>(top)),
                                               Variant::FromSingle(30), Variant::FromSingle(15));
    EXPECT_EQ(sheet.OlePropertyGet("Shapes").OlePropertyGet("Count").AsInt(), 1);
    app.OlePropertyGet("ActiveWorkbook").OleProcedure("SaveAs", Path("pic.xlsx"));
    int status = 0;
    const std::string out = qvtest::RunPython3(
        "import re, zipfile\n"
        "z = zipfile.ZipFile(r'" +
            Path("pic.xlsx") +
            "')\n"
            "d = z.read('xl/drawings/drawing1.xml').decode()\n"
            "print('xl/media/image1.png' in z.namelist(),"
            " re.search(r'<xdr:from><xdr:col>(\\d+)</xdr:col><xdr:colOff>(\\d+)</xdr:colOff>"
            "<xdr:row>(\\d+)</xdr:row><xdr:rowOff>(\\d+)', d).groups(),"
            " re.search(r'<a:ext cx=\"(\\d+)\" cy=\"(\\d+)\"', d).groups())\n",
        {}, status);
    EXPECT_EQ(status, 0) << out;
    // Column and row from 0; offsets and size in EMU (9525 per pixel).
    EXPECT_EQ(out, "True ('1', '38100', '1', '38100') ('381000', '190500')\n");
}

// A workbook openpyxl made opens with its values, formula, format, merge
// and panes.
TEST_F(OfficeServers, ReadsAWorkbookOfOpenpyxl) {
    int status = 0;
    const std::string out =
        qvtest::RunPython3("import openpyxl\n"
                           "wb = openpyxl.Workbook(); ws = wb.active; ws.title = 'Data'\n"
                           "ws['A1'] = 'Name'; ws['B1'] = 'Value'; ws['A2'] = 'x'; ws['B2'] = 1.5\n"
                           "ws['B2'].number_format = '0.000'; ws['B3'] = '=B2*2'\n"
                           "ws.merge_cells('C1:D1'); ws['C1'] = 'merged'; ws.freeze_panes = 'A2'\n"
                           "wb.save(r'" +
                               Path("made.xlsx") + "')\n",
                           {}, status);
    ASSERT_EQ(status, 0) << out;
    Variant app = CreateOleObject("Excel.Application");
    app.OlePropertyGet("Workbooks").OleFunction("Open", Path("made.xlsx"));
    Variant sheet = app.OlePropertyGet("ActiveSheet");
    EXPECT_EQ(Text(sheet.OlePropertyGet("Name")), "Data");
    EXPECT_EQ(Text(sheet.OlePropertyGet("UsedRange").OlePropertyGet("Address", false, false)),
              "A1:D3");
    EXPECT_EQ(Text(sheet.OlePropertyGet("Cells", 2, 2).OlePropertyGet("Text")), "1.500");
    EXPECT_EQ(Text(sheet.OlePropertyGet("Cells", 3, 2).OlePropertyGet("Formula")), "=B2*2");
    EXPECT_EQ(Text(sheet.OlePropertyGet("Cells", 3, 2).OlePropertyGet("Value")), "");
    EXPECT_TRUE(sheet.OlePropertyGet("Range", "C1:D1").OlePropertyGet("MergeCells").AsBool());
    Variant window = app.OlePropertyGet("ActiveWindow");
    EXPECT_TRUE(window.OlePropertyGet("FreezePanes").AsBool());
    EXPECT_EQ(window.OlePropertyGet("SplitRow").AsInt(), 1);
}

// The fixtures of the other formats, made by tests/data/office/make_fixtures.py.
TEST_F(OfficeServers, ReadsOdsAndXls) {
    struct Case {
        const char* name;
        const char* file;
        const char* formula; // B3's, as read
        bool merged;         // the format keeps merged areas we read
    };
    const Case cases[] = {
        {"ods", "sample.ods", "=B2*2", true},
        {"xls", "sample.xls", "3", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Variant app = CreateOleObject("Excel.Application");
        app.OlePropertyGet("Workbooks").OleFunction("Open", qvtest::TestData("/office/") + c.file);
        Variant sheet = app.OlePropertyGet("ActiveSheet");
        EXPECT_EQ(Text(sheet.OlePropertyGet("Name")), "Data");
        EXPECT_EQ(Text(sheet.OlePropertyGet("Cells", 1, 1).OlePropertyGet("Value")), "Name");
        EXPECT_EQ(Text(sheet.OlePropertyGet("Cells", 1, 3).OlePropertyGet("Value")), "merged");
        EXPECT_EQ(sheet.OlePropertyGet("Cells", 2, 2).OlePropertyGet("Value").AsDouble(), 1.5);
        EXPECT_EQ(sheet.OlePropertyGet("Cells", 3, 2).OlePropertyGet("Value").AsDouble(), 3);
        EXPECT_EQ(Text(sheet.OlePropertyGet("Cells", 3, 2).OlePropertyGet("Formula")), c.formula);
        Variant date = sheet.OlePropertyGet("Cells", 4, 1).OlePropertyGet("Value");
        EXPECT_EQ(date.VType(), varDate);
        EXPECT_EQ(date.AsDouble(), 45429);
        EXPECT_EQ(sheet.OlePropertyGet("Range", "C1:D1").OlePropertyGet("MergeCells").AsBool(),
                  c.merged);
        // Repeated empty rows and columns reach no cell.
        EXPECT_EQ(Text(sheet.OlePropertyGet("UsedRange").OlePropertyGet("Address", false, false)),
                  c.merged ? "A1:D4" : "A1:C4");
    }
}

// Files read are outside input: damaged or oversized ones are refused and
// nothing of them is opened.
TEST_F(OfficeServers, BadFiles) {
    // A valid workbook to damage.
    {
        Variant app;
        Variant sheet = NewSheet(app);
        FillSample(app, sheet);
        app.OlePropertyGet("ActiveWorkbook").OleProcedure("SaveAs", Path("good.xlsx"));
    }
    {
        std::ifstream in(Path("good.xlsx"), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        std::ofstream(Path("cut.xlsx"), std::ios::binary) << bytes.substr(0, bytes.size() / 2);
        std::ofstream(Path("text.xlsx"), std::ios::binary) << "not a workbook";
    }
    int status = 0;
    const std::string out = qvtest::RunPython3(
        "import zipfile\n"
        "src = zipfile.ZipFile(r'" +
            Path("good.xlsx") +
            "')\n"
            "def copy(dst, name, data):\n"
            "    with zipfile.ZipFile(dst, 'w', zipfile.ZIP_DEFLATED) as z:\n"
            "        for i in src.infolist():\n"
            "            z.writestr(i.filename, data if i.filename == name else "
            "src.read(i.filename))\n"
            "copy(r'" +
            Path("big.xlsx") +
            "', 'xl/worksheets/sheet1.xml', b' ' * (40 * 1024 * 1024))\n"
            "deep = b'<worksheet "
            "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">'"
            " + b'<a>' * 300 + b'</a>' * 300 + b'<sheetData/></worksheet>'\n"
            "copy(r'" +
            Path("deep.xlsx") +
            "', 'xl/worksheets/sheet1.xml', deep)\n"
            "s = src.read('xl/worksheets/sheet1.xml').replace(b'r=\"B2\"', b'r=\"B2\" "
            "t=\"s\"', 1)\n"
            "s = s.replace(b'<v>1.5</v>', b'<v>99999</v>', 1)\n"
            "copy(r'" +
            Path("count.xlsx") +
            "', 'xl/worksheets/sheet1.xml', s)\n"
            "far = src.read('xl/worksheets/sheet1.xml').replace(b'r=\"B2\"', "
            "b'r=\"B1048577\"', 1)\n"
            "copy(r'" +
            Path("far.xlsx") + "', 'xl/worksheets/sheet1.xml', far)\n",
        {}, status);
    ASSERT_EQ(status, 0) << out;

    struct Case {
        const char* name;
        const char* file;
        const char* message;
    };
    const Case cases[] = {
        {"cut zip", "cut.xlsx", "zip"},
        {"not a workbook", "text.xlsx", "not a workbook"},
        {"entry too large for the file", "big.xlsx", "unpacks to more than a file of its size may"},
        {"nesting too deep", "deep.xlsx", "deeper than 256"},
        {"shared text beyond the texts", "count.xlsx", "beyond"},
        {"cell beyond the sheet", "far.xlsx", "outside the sheet"},
    };
    Variant app = CreateOleObject("Excel.Application");
    Variant books = app.OlePropertyGet("Workbooks");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRefused([&] { books.OleFunction("Open", Path(c.file)); }, c.message);
        EXPECT_EQ(books.OlePropertyGet("Count").AsInt(), 0);
    }
}

// The identifiers are found ignoring case and gone again after unregistering.
TEST_F(OfficeServers, Registration) {
    Variant application = CreateOleObject("excel.application");
    ASSERT_TRUE(application.IsDispatch());
    application.OlePropertySet("DisplayAlerts", false);
    EXPECT_FALSE(application.OlePropertyGet("displayalerts").AsBool());
    application = Variant();
    UnregisterOfficeServers();
    try {
        CreateOleObject("Excel.Application");
        FAIL() << "no error after unregistering";
    } catch (const EOleSysError& error) {
        EXPECT_EQ(error.ErrorCode, kOleClassString);
    }
}
