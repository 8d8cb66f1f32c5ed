// The grid's export to a spreadsheet application, against a recording
// application registered as "Excel.Application": the members the export
// calls in their order, its progress, a stop, refusals and the road taken
// when no application can be had.

#include "OfficeExportFixture.h"
#include "tests/support/CommonTest.h"

#include "BasePack/ZuroRova/ZuroRovaValues.h"
#include "office/OfficeServers.h"
#include "platform/gui/Clipbrd.h"
#include "platform/gui/Graphics.h"
#include "platform/rtl/ComObj.h"
#include "platform/rtl/FileUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace zrtest {
namespace {

// The spreadsheet's active sheet, new workbook, window and the sheet's
// cells by short names.
std::string SheetNames(const std::string& label, const std::string& member,
                       const std::vector<Variant>& args) {
    if (member == "ActiveSheet") {
        return "sheet";
    }
    if (member == "Add" && label == "app.Workbooks") {
        return "book";
    }
    if (member == "ActiveWindow") {
        return "window";
    }
    if (member == "Cells" && label == "sheet") {
        return "Cells(" + Text(args.at(0), false) + "," + Text(args.at(1), false) + ")";
    }
    return "";
}

class GridExcel : public OfficeExportTest {
protected:
    GridExcel() : OfficeExportTest("Excel.Application", "app", SheetNames, false) {}
};

// A grid of two columns and two rows without fixed lines and one number:
// the whole member sequence of a saved export.
TEST_F(GridExcel, Sequence) {
    TZuroRova* grid = MakeGrid(2, 2);
    grid->GetAbsoluteCells(1, 1)->SetValue(Variant(2.5));
    ASSERT_EQ(grid->GetDefaultRowHeight(), 17);
    const std::string font = grid->GetAbsoluteCols(0)->CalcFont(false).GetName().c_str();
    ASSERT_EQ(grid->GetAbsoluteCols(0)->CalcFont(false).GetSize(), 10);

    ASSERT_TRUE(grid->ExportToExcelFile("/tmp/out.xlsx"));
    std::vector<std::string> expected = {
        "app.Visible",   "app.DisplayAlerts = false", "app.SheetsInNewWorkbook = 1",
        "app.Workbooks", "app.Workbooks.Add",         "app.ActiveSheet",
    };
    for (int c = 1; c <= 2; ++c) {
        const std::string col = "sheet.Columns(" + std::to_string(c) + ")";
        // 64 pixels * 8 / 48 * 72 / 96.
        for (const std::string& line :
             {col, col + ".WrapText = true", col + ".ColumnWidth", col + ".Width",
              col + ".ColumnWidth = 8", col + ".VerticalAlignment = -4160", col + ".Font",
              col + ".Font.Name = \"" + font + "\"", col + ".Font.Size = 10",
              col + ".Font.Color = 0"}) {
            expected.push_back(line);
        }
    }
    for (const std::string& line : {
             // 17 pixels at 96 per inch.
             std::string("sheet.Rows"),
             std::string("sheet.Rows.RowHeight = 12.75"),
             // The body: background (the window's colour: not written),
             // lines, line colours.
             std::string("sheet.Cells(2,3)"),
             std::string("sheet.Cells(1,1)"),
             std::string("sheet.Range(Cells(2,3),Cells(1,1))"),
             std::string("sheet.Range(Cells(2,3),Cells(1,1)).Borders(11)"),
             std::string("sheet.Range(Cells(2,3),Cells(1,1)).Borders(11).LineStyle = 1"),
             std::string("sheet.Cells(3,2)"),
             std::string("sheet.Cells(1,1)"),
             std::string("sheet.Range(Cells(3,2),Cells(1,1))"),
             std::string("sheet.Range(Cells(3,2),Cells(1,1)).Borders(12)"),
             std::string("sheet.Range(Cells(3,2),Cells(1,1)).Borders(12).LineStyle = 1"),
         }) {
        expected.push_back(line);
    }
    const std::vector<std::string> head(
        rec_->log.begin(),
        rec_->log.begin() + static_cast<long>(std::min(rec_->log.size(), expected.size())));
    EXPECT_EQ(head, expected) << Log();

    // The cell: its value after the column and line passes, then the end.
    const std::vector<std::string> tail = {
        "sheet.Cells(2,2)",
        "Cells(2,2).Value = 2.5",
        "sheet.UsedRange",
        "sheet.UsedRange.Columns",
        "sheet.UsedRange.Columns.Count",
        "sheet.UsedRange.Columns.Columns(5)",
        "sheet.UsedRange.Columns.Columns(5).Delete",
        "sheet.UsedRange.Rows",
        "sheet.UsedRange.Rows.Count",
        "sheet.UsedRange.Rows.Rows(5)",
        "sheet.UsedRange.Rows.Rows(5).EntireRow",
        "sheet.UsedRange.Rows.Rows(5).EntireRow.Delete",
        "sheet.Cells(1,1)",
        "Cells(1,1).Select",
        "book.SaveAs(\"/tmp/out.xlsx\")",
        "app.Quit",
    };
    ASSERT_GE(rec_->log.size(), tail.size());
    EXPECT_EQ(
        std::vector<std::string>(rec_->log.end() - static_cast<long>(tail.size()), rec_->log.end()),
        tail)
        << Log();

    // Steps: 2 columns twice, the default height, the body's 5 blocks, 1 cell.
    ExpectProgressComplete();
    EXPECT_EQ(progress_.back().second, 2 * 2 + 1 + 5 + 1);
    // Nothing is held after the export.
    EXPECT_EQ(rec_->live, 0);
}

// The awkward cases on a grid with headings, fixed lines and cells of
// every kind, checked by the lines they give.
TEST_F(GridExcel, SequenceEdgeCases) {
    TZuroRova* grid = MakeGrid(4, 5, 1, 1);
    grid->SetSpreadsheetEnabled(true);
    grid->SetSpreadsheetHeaders(true);
    grid->SetFixedCols(2);
    grid->SetFixedRows(2);
    rec_->refuse = [](const std::string& line) {
        return line.find("Formula = \"=1+\"") != std::string::npos ||
               line.find("NumberFormat") != std::string::npos;
    };
    // A heading cell (absolute row 0) has no sheet position.
    grid->GetAbsoluteCells(1, 0)->SetValue(Variant("heading"));
    grid->GetAbsoluteCells(2, 2)->SetValue(Variant(WideString(u"two\r\nlines")));
    grid->GetAbsoluteCells(3, 2)->SetValue(Variant::FromDate(0));
    grid->GetAbsoluteCells(3, 3)->SetValue(Variant::FromDate(45000));
    grid->GetAbsoluteCells(2, 3)->SetValue(Variant(7));
    grid->GetAbsoluteCells(2, 3)->WriteFFormula(W("Other!A1"));
    grid->GetAbsoluteCells(2, 4)->WriteFFormula(W("1+"));
    grid->GetAbsoluteCells(3, 4)->SetHint("first\r\nsecond");
    grid->GetAbsoluteCells(3, 4)->SetFormat(W("0.000"));
    grid->SetRowHeights(3, 600);

    ASSERT_TRUE(grid->ExportToExcelFile("out.xlsx", 51)) << Log();

    // With headings: 3 sheet columns and 4 sheet rows, one of each fixed.
    EXPECT_TRUE(Logged("sheet.Columns(3).WrapText = true"));
    EXPECT_FALSE(Logged("sheet.Columns(4).WrapText = true"));
    EXPECT_TRUE(Logged("sheet.Range(Cells(1,4),Cells(1,1)).Borders(11).LineStyle = 1")) << Log();
    EXPECT_TRUE(Logged("sheet.Range(Cells(5,3),Cells(2,2)).Borders(12).LineStyle = 1"));
    EXPECT_TRUE(Logged("window.SplitColumn = 1"));
    EXPECT_TRUE(Logged("window.SplitRow = 1"));
    EXPECT_TRUE(Logged("window.FreezePanes = true"));
    EXPECT_TRUE(Matching("heading").empty()) << "a heading cell is skipped";
    EXPECT_TRUE(Matching("Cells(0,").empty());
    EXPECT_TRUE(Matching("Cells(1,0)").empty());

    // Two lines joined by one LF after an apostrophe; dates; formulas.
    EXPECT_TRUE(Logged("Cells(2,2).Value = \"'two\nlines\"")) << Log();
    EXPECT_TRUE(Logged("Cells(2,3).Value = 0"));
    EXPECT_TRUE(Logged("Cells(3,3).Value = date 45000"));
    EXPECT_TRUE(Logged("Cells(3,2).Value = 7")) << "a formula naming another grid: its value";
    EXPECT_TRUE(Matching("Other!").empty());
    EXPECT_TRUE(Logged("Cells(4,2).Value = #N/A")) << "a refused formula";
    // The comment with one LF; a refused number format is skipped.
    EXPECT_TRUE(Logged("Cells(4,3).AddComment(\"first\nsecond\")"));
    // 600 pixels are 450 points, cut to 409.5; the default height is not cut.
    EXPECT_TRUE(Logged("sheet.Rows(3).RowHeight = 409.5"));
    EXPECT_TRUE(Logged("sheet.Rows.RowHeight = 12.75"));
    // No folder in the name: the executable's folder; the format passed on.
    const std::vector<std::string> saves = Matching("book.SaveAs");
    ASSERT_EQ(saves.size(), 1u);
    const std::string exeDir = ExtractFilePath(ParamStr(0)).c_str();
    EXPECT_EQ(saves[0], "book.SaveAs(\"" + exeDir + "out.xlsx\",51)");

    ExpectProgressComplete();
    EXPECT_EQ(rec_->live, 0);
}

// A body without rows (every row fixed) gets no body blocks; a merged cell
// carries its format before the merge and its value after it.
TEST_F(GridExcel, SequenceMergesAndAllFixedRows) {
    TZuroRova* grid = MakeGrid(3, 2, 0, 2);
    TZuroRovaCell* cell = grid->GetAbsoluteCells(0, 0);
    cell->SetValue(Variant(1.5));
    cell->SetColor(clRed);
    cell->SetAddCols(1);

    ASSERT_TRUE(grid->ExportToExcelClipboard()) << Log();
    EXPECT_TRUE(Matching("Cells(3,1)").empty()) << "no body blocks when every row is fixed";
    const auto at = [&](const std::string& line) {
        return std::find(rec_->log.begin(), rec_->log.end(), line) - rec_->log.begin();
    };
    const long colour = at("Cells(1,1).Interior.Color = 255");
    const long merge = at("sheet.Range(\"A1:B1\").Merge(false)");
    const long value = at("Cells(1,1).Value = 1.5");
    EXPECT_LT(colour, merge) << Log();
    EXPECT_LT(merge, value);
    EXPECT_LT(value, static_cast<long>(rec_->log.size()));
    // The clipboard mode copies the exported range and deletes nothing.
    EXPECT_TRUE(Logged("sheet.Range(Cells(2,3),Cells(1,1)).Copy"));
    EXPECT_TRUE(Matching("Delete").empty());
    EXPECT_EQ(rec_->log.back(), "app.Quit");
    ExpectProgressComplete();
}

// Hidden lines are hidden on the sheet; a picture goes through a temporary
// file, placed by its alignment and removed afterwards; a shown export uses
// the instance the user already runs and leaves it running and visible.
TEST_F(GridExcel, HiddenLinesPicturesAndTheRunningInstance) {
    qvtest::TempFolder temp;
    const char* oldTmp = std::getenv("TMPDIR");
    const std::string savedTmp = oldTmp != nullptr ? oldTmp : "";
    ::setenv("TMPDIR", temp.Path().c_str(), 1);

    TZuroRova* grid = MakeGrid(3, 3);
    TBitmap bitmap;
    bitmap.SetSize(48, 24);
    grid->GetAbsoluteCols(0)->SetGraphicAlignment(false, taCenter);
    grid->GetAbsoluteCells(0, 0)->SetGraphic(&bitmap);
    grid->HideColumn(1);
    grid->HideRow(2);

    rec_->visible = true;
    Variant user = CreateOleObject("Excel.Application");
    rec_->log.clear();
    const bool exported = grid->ExportToExcel();
    if (oldTmp != nullptr) {
        ::setenv("TMPDIR", savedTmp.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
    ASSERT_TRUE(exported) << Log();

    EXPECT_TRUE(Logged("sheet.Columns(\"B\").Hidden = true")) << Log();
    EXPECT_TRUE(Logged("sheet.Rows(3).Hidden = true"));
    // 48 x 24 pixels are 36 x 18 points, centred in a cell 48 points wide.
    const std::vector<std::string> pictures = Matching("AddPicture");
    ASSERT_EQ(pictures.size(), 1u) << Log();
    const std::string head = "sheet.Shapes.AddPicture(\"" + temp.Path() + "/";
    EXPECT_EQ(pictures[0].substr(0, head.size()), head);
    const std::string args = ".TMP\",false,true,16,10,36,18)";
    ASSERT_GE(pictures[0].size(), args.size());
    EXPECT_EQ(pictures[0].substr(pictures[0].size() - args.size()), args);
    EXPECT_TRUE(std::filesystem::is_empty(temp.Path())) << "the temporary file is removed";

    EXPECT_EQ(rec_->made, 1) << "no second instance";
    EXPECT_TRUE(Matching("Quit").empty());
    const std::vector<std::string> end = {"Cells(1,1).Select", "app.Visible = true",
                                          "app.ActiveWindow", "window.Activate"};
    EXPECT_EQ(std::vector<std::string>(rec_->log.end() - 4, rec_->log.end()), end);
    EXPECT_TRUE(rec_->visible);
    ExpectProgressComplete();
    user = Unassigned;
    EXPECT_EQ(rec_->live, 0);
}

// A stop from the progress handler: false, the later steps skipped, and the
// workbook's fate by how the application was found.
TEST_F(GridExcel, Stop) {
    struct Case {
        const char* name;
        bool running;
        bool visible;
        std::vector<std::string> end;
        bool visibleAfter;
    };
    const Case cases[] = {
        {"new instance", false, false, {"app.Quit"}, false},
        {"running and visible",
         true,
         true,
         {"book.Close(false)", "app.Visible = true", "app.ActiveWindow", "window.Activate"},
         true},
        {"running and hidden: never asked to quit", true, false, {"book.Close(false)"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rec_->log.clear();
        rec_->visible = c.visible;
        progress_.clear();
        stopAt_ = 2;
        Variant user;
        if (c.running) {
            user = CreateOleObject("Excel.Application");
            rec_->log.clear();
        }
        TZuroRova* grid = MakeGrid(3, 3, 1, 1);
        grid->GetAbsoluteCells(2, 2)->SetValue(Variant(1));

        EXPECT_FALSE(grid->ExportToExcel());
        EXPECT_EQ(progress_.size(), 2u) << "the column pass ends at the stop";
        EXPECT_TRUE(Matching("Columns(3)").empty());
        EXPECT_TRUE(Matching("Cells(3,3)").empty());
        EXPECT_TRUE(Matching("FreezePanes").empty());
        ASSERT_GE(rec_->log.size(), c.end.size());
        EXPECT_EQ(std::vector<std::string>(rec_->log.end() - static_cast<long>(c.end.size()),
                                           rec_->log.end()),
                  c.end)
            << Log();
        if (c.running) {
            EXPECT_TRUE(Matching("Quit").empty());
        }
        EXPECT_EQ(rec_->visible, c.visibleAfter);
        user = Unassigned;
        EXPECT_EQ(rec_->live, 0);
    }
}

// A failure after the application was obtained: false, no message, the
// export's own application quits, a running one only loses the workbook.
TEST_F(GridExcel, Failure) {
    qvtest::MessageRecorder messages;
    rec_->refuse = [](const std::string& line) { return line == "sheet.Rows.RowHeight = 12.75"; };
    TZuroRova* grid = MakeGrid(2, 2);
    EXPECT_FALSE(grid->ExportToExcelFile("/tmp/x.xlsx"));
    EXPECT_EQ(rec_->log.back(), "app.Quit");
    EXPECT_TRUE(Matching("SaveAs").empty());

    rec_->log.clear();
    rec_->visible = true;
    Variant user = CreateOleObject("Excel.Application");
    EXPECT_FALSE(grid->ExportToExcel());
    EXPECT_TRUE(Matching("Quit").empty()) << Log();
    EXPECT_EQ(rec_->log.back(), "app.Visible = true");
    EXPECT_TRUE(Logged("book.Close(false)"));
    EXPECT_TRUE(messages.shown.empty());
    user = Unassigned;
    EXPECT_EQ(rec_->live, 0);
}

// No application: its message, false, and nothing else happens.
TEST_F(GridExcel, Unavailable) {
    UnregisterAutomationServer("Excel.Application");
    qvtest::MessageRecorder messages;
    TZuroRova* grid = MakeGrid(2, 2);
    grid->GetAbsoluteCells(0, 0)->SetValue(Variant(3));
    struct Case {
        const char* name;
        std::function<bool()> run;
    };
    const Case cases[] = {
        {"shown", [&] { return grid->ExportToExcel(); }},
        {"file", [&] { return grid->ExportToExcelFile("/tmp/none.xlsx"); }},
        {"clipboard", [&] { return grid->ExportToExcelClipboard(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.shown.clear();
        EXPECT_FALSE(c.run());
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0], "Invalid class string");
    }
    EXPECT_TRUE(progress_.empty());
    EXPECT_EQ(grid->ReadAbsoluteCell(0, 0)->Value.AsInt(), 3);
    EXPECT_EQ(CoInitializeCount(), 0) << "every export balances its initialisation";
}

// ---- export through the real spreadsheet server ----
// The grid exported by the real server to an .xlsx file that another
// program reads back: values, the formula, the number format, the merge,
// the comment, the picture, the frozen panes, a width and a bold cell.
TEST_F(GridExcel, File) {
    UnregisterAutomationServer("Excel.Application");
    RegisterOfficeServers();
    const auto previousClipboard = SetClipboardBackend(MakeMemoryClipboard());
    qvtest::TempFolder temp;
    const std::string xlsx = temp.Path() + "/grid.xlsx";

    TZuroRova* grid = MakeGrid(4, 5, 1, 1);
    grid->SetSpreadsheetEnabled(true);
    grid->GetAbsoluteCells(1, 1)->SetValue(Variant(1.5));
    grid->GetAbsoluteCells(1, 1)->SetFormat(u"0.000");
    grid->GetAbsoluteCells(2, 1)->SetValue(Variant(WideString(u"text")));
    grid->GetAbsoluteCells(2, 1)->SetHint("note");
    grid->GetAbsoluteCells(2, 1)->GetFont()->SetStyle(TFontStyles() << fsBold);
    grid->GetAbsoluteCells(1, 2)->SetFormula(u"B2*2");
    grid->MergeHoriz(1, 2, 3, WideString());
    grid->GetAbsoluteCells(1, 3)->SetValue(Variant(WideString(u"wide")));
    grid->SetColWidths(1, 100);
    TBitmap bitmap;
    bitmap.SetSize(20, 10);
    grid->GetAbsoluteCells(3, 2)->SetGraphic(&bitmap);

    const bool exported = grid->ExportToExcelFile(AnsiString(xlsx.c_str()));
    SetClipboardBackend(previousClipboard);
    UnregisterOfficeServers();
    ASSERT_TRUE(exported);
    ExpectProgressComplete();

    const std::string script =
        "import openpyxl\n"
        "ws = openpyxl.load_workbook(r'" +
        xlsx +
        "').active\n"
        "print(ws['B2'].value, ws['B2'].number_format)\n"
        "print(ws['C2'].value, ws['C2'].comment.text if ws['C2'].comment else None,\n"
        "      ws['C2'].font.b, ws['B2'].font.b)\n"
        "print(ws['B3'].value, ws['B4'].value, [str(r) for r in ws.merged_cells.ranges])\n"
        "print(ws.freeze_panes, round(ws.column_dimensions['B'].width, 2))\n"
        "print([(i.anchor._from.col, i.anchor._from.row) for i in ws._images])\n";
    int status = 0;
    const std::string out = qvtest::RunPython3(script, {}, status);
    EXPECT_EQ(status, 0) << out;
    // 100 pixels are 75 points, 75 / 5.25 width units; the picture sits in
    // D3, column 3 and row 2 counted from 0.
    EXPECT_EQ(out, "1.5 0.000\n"
                   "text note True False\n"
                   "=B2*2 wide ['B4:C4']\n"
                   "B2 14.29\n"
                   "[(3, 2)]\n");
}
// ---- end of export through the real spreadsheet server ----

} // namespace
} // namespace zrtest
