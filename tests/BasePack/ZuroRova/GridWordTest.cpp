// The grid's export to a word processor: against a recording application
// registered as "Word.Document" (the members the export calls in their
// order, its progress, a stop, a failure and the road taken when no
// document can be made), and against the real server, whose .docx
// python-docx reads back.

#include "OfficeExportFixture.h"
#include "tests/support/CommonTest.h"

#include "office/OfficeServers.h"
#include "platform/gui/Clipbrd.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/Services.h"
#include "platform/rtl/ComObj.h"
#include "platform/rtl/FileUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace zrtest {
namespace {

// The document's application, selection, table, the table's cells and
// columns by short names.
std::string DocumentNames(const std::string& label, const std::string& member,
                          const std::vector<Variant>& args) {
    if (member == "Application") {
        return "app";
    }
    if (member == "Selection") {
        return "sel";
    }
    if (member == "ConvertToTable") {
        return "table";
    }
    if (member == "Cell" && label == "table") {
        return "Cell(" + Text(args.at(0), true) + "," + Text(args.at(1), true) + ")";
    }
    if (member == "Item" && label == "table.Columns") {
        return "Column(" + Text(args.at(0), true) + ")";
    }
    return "";
}

// The progress total of an export to a table of that many columns.
int32_t TableProgress(int tableCols) {
    return 10 * tableCols + 9;
}

class GridWord : public OfficeExportTest {
protected:
    GridWord() : OfficeExportTest("Word.Document", "doc", DocumentNames, true) {}
};

// A grid of two columns and two rows and one number: the whole member
// sequence of a saved export. No cell holds a line break, so no search and
// replace is sent; plain columns are not selected.
TEST_F(GridWord, Sequence) {
    TZuroRova* grid = MakeGrid(2, 2);
    grid->GetAbsoluteCells(1, 1)->SetValue(Variant(2.5));
    const std::string font = grid->GridFont().GetName().c_str();
    ASSERT_EQ(grid->GridFont().GetSize(), 10);
    ASSERT_EQ(grid->GetDefaultColWidth(), 64);

    ASSERT_TRUE(grid->ExportToWordFile("/tmp/out.docx", 16)) << Log();
    const std::vector<std::string> expected = {
        "doc.Application",
        "app.Version",
        "app.Visible",
        "app.Options",
        "app.Options.CheckSpellingAsYouType = false",
        "app.Options.CheckGrammarAsYouType = false",
        "app.Options.Pagination = false",
        "doc.Range",
        "doc.Range.Font",
        "doc.Range.Font.Name = \"" + font + "\"",
        "doc.Range.Font.Size = 10",
        "doc.Range.Font.Color = 0",
        "doc.Range",
        "doc.Range.Text = \"\\t\\r\\n\\t2.5\\r\\n\"",
        "doc.Range",
        "doc.Range.ConvertToTable(1,2,2)",
        // 64 pixels at 96 per inch.
        "table.Columns",
        "table.Columns.Width = 48",
        "table.Range",
        "table.Range.Shading",
        "table.Range.Shading.BackgroundPatternColor = 16777215",
        // The number aligns right.
        "table.Cell(2,2)",
        "Cell(2,2).Range",
        "Cell(2,2).Range.Paragraphs",
        "Cell(2,2).Range.Paragraphs.Alignment = 2",
        "app.Selection",
        "sel.HomeKey(6,0)",
        "app.ActiveWindow",
        "app.ActiveWindow.View",
        "app.ActiveWindow.View.Type = 1",
        "doc.SaveAs(\"/tmp/out.docx\",16)",
        "doc.Close",
    };
    EXPECT_EQ(rec_->log, expected) << Log();
    ExpectProgressComplete(TableProgress(2));
    EXPECT_EQ(rec_->live, 0) << "nothing is held after the export";
}

// The awkward cases on one grid, by the lines they give: headings,
// hidden lines, line breaks and the export tag, a narrow column, a
// formatted column, borders, merges, check boxes and pictures.
TEST_F(GridWord, SequenceEdgeCases) {
    qvtest::TempFolder temp;
    const char* oldTmp = std::getenv("TMPDIR");
    const std::string savedTmp = oldTmp != nullptr ? oldTmp : "";
    ::setenv("TMPDIR", temp.Path().c_str(), 1);

    TZuroRova* grid = MakeGrid(6, 6, 1, 1);
    grid->SetSpreadsheetEnabled(true);
    grid->SetSpreadsheetHeaders(true);
    // Absolute columns and rows 1, 3, 4 and 5 are table columns and rows 1
    // to 4: the headings and line 2 (hidden) have none.
    grid->GetAbsoluteCells(1, 1)->SetValue(Variant(WideString(u"two\r\nlines")));
    grid->GetAbsoluteCells(2, 1)->SetValue(Variant("hidden column"));
    grid->GetAbsoluteCells(1, 2)->SetValue(Variant("hidden row"));
    grid->GetAbsoluteCells(3, 1)->SetValue(Variant("aZuroRovaTagb"));
    // A merged cell over the hidden row: its visible part is one table cell.
    grid->GetAbsoluteCells(4, 1)->SetAddRows(1);
    // A merged cell of two visible rows and two visible columns.
    TZuroRovaCell* merged = grid->GetAbsoluteCells(3, 3);
    merged->SetValue(Variant("wide"));
    merged->SetAddCols(1);
    merged->SetAddRows(1);
    TZuroRovaCell* checked = grid->GetAbsoluteCells(1, 5);
    checked->SetCheckBox(true);
    checked->SetCheckBoxChecked(true);
    // Borders: one common width and colour; sides of their own.
    TZuroRovaCell* boxed = grid->GetAbsoluteCells(1, 3);
    boxed->GetOuterBorder()->SetWidth(1);
    boxed->GetOuterBorder()->SetColor(clRed);
    TZuroRovaCell* sided = grid->GetAbsoluteCells(1, 4);
    sided->GetOuterBorder()->SetWidthLeft(2);
    sided->GetOuterBorder()->SetWidthBottom(3);
    sided->GetOuterBorder()->SetColorLeft(clBlue);
    sided->GetOuterBorder()->SetColorBottom(clLime);
    // Pictures: a bitmap goes through a temporary file, an icon not at all.
    TBitmap bitmap;
    bitmap.SetSize(48, 24);
    grid->GetAbsoluteCells(4, 5)->SetGraphic(&bitmap);
    // (An empty icon cannot even be saved: sending it would fail the export.)
    TIcon icon;
    grid->GetAbsoluteCells(5, 3)->SetGraphic(&icon);
    ASSERT_NE(dynamic_cast<TIcon*>(grid->GetAbsoluteCells(5, 3)->GetGraphic()), nullptr);
    // A narrow column, and one centred in bold on its own colour.
    grid->SetColWidths(1, 10);
    TZuroRovaColumn* styled = grid->GetAbsoluteCols(4);
    styled->SetHorizontalAlignment(false, haCenter);
    TFont bold;
    bold.Assign(&grid->GridFont());
    bold.SetStyle(TFontStyles() << fsBold);
    styled->SetFont(false, bold);
    styled->SetColor(false, clYellow);
    grid->HideColumn(2);
    grid->HideRow(2);

    const bool exported = grid->ExportToWordFile("out.docx");
    if (oldTmp != nullptr) {
        ::setenv("TMPDIR", savedTmp.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
    ASSERT_TRUE(exported) << Log();

    // Four table columns and four table rows; the hidden lines, the
    // heading row and column stay out of the text; a line break travels as
    // the export tag, which a search turns into paragraph marks.
    EXPECT_TRUE(Logged("doc.Range.ConvertToTable(1,4,4)")) << Log();
    EXPECT_TRUE(Logged("doc.Range.Text = \"twoZuroRovaTaglines\\taZuroRovaTagb\\t\\t\\r\\n"
                       "\\twide\\t\\t\\r\\n\\t\\t\\t\\r\\n\\t\\t\\t\\r\\n\""))
        << Log();
    EXPECT_TRUE(Matching("hidden").empty());
    EXPECT_TRUE(Logged("doc.Range.Find.Execute(\"ZuroRovaTag\",true,false,false,false,false,"
                       "true,1,false,\"^p\",2)"));
    // 10 pixels are 7.5 points: the minimum of 11.
    EXPECT_TRUE(Logged("Column(1).Width = 11"));
    EXPECT_TRUE(Matching("Column(2).Width").empty());
    // The styled grid column 4 is table column 3: selected, centred, bold,
    // shaded; the plain columns are not selected.
    const std::vector<std::string> selects = Matching(").Select");
    EXPECT_EQ(selects, std::vector<std::string>{"Column(3).Select"});
    EXPECT_TRUE(Logged("sel.Paragraphs.Alignment = 1"));
    EXPECT_TRUE(Logged("sel.Font.Bold = true"));
    EXPECT_TRUE(Logged("sel.Range.Shading.BackgroundPatternColor = 65535"));
    EXPECT_LT(At("Column(3).Select"), At("sel.Font.Bold = true"));
    // Borders: 1 pixel is 0.75 points (code 6); 2 and 3 pixels are 1.5 and
    // 2.25 points (12 and 18), sides in the order left, bottom.
    EXPECT_TRUE(Logged("Cell(2,1).Borders.OutsideColor = 255")) << Log();
    EXPECT_TRUE(Logged("Cell(2,1).Borders.OutsideLineWidth = 6"));
    const std::vector<std::string> sides = Matching("Cell(3,1).Borders");
    EXPECT_EQ(sides, (std::vector<std::string>{"Cell(3,1).Borders", "Cell(3,1).Borders.Item(-2)",
                                               "Cell(3,1).Borders.Item(-2).Color = 16711680",
                                               "Cell(3,1).Borders.Item(-2).LineWidth = 12",
                                               "Cell(3,1).Borders.Item(-3)",
                                               "Cell(3,1).Borders.Item(-3).Color = 65280",
                                               "Cell(3,1).Borders.Item(-3).LineWidth = 18"}))
        << Log();
    // The check box at the cell's start, then its state and alignment.
    const std::vector<std::string> fields = Matching("FormFields");
    EXPECT_EQ(fields, (std::vector<std::string>{
                          "doc.FormFields", "doc.FormFields.Add(doc.Range(5,5),71)",
                          "doc.FormFields.Add(doc.Range(5,5),71).CheckBox",
                          "doc.FormFields.Add(doc.Range(5,5),71).CheckBox.Value = true"}));
    // One picture: a temporary file, sized in points, removed afterwards.
    const std::vector<std::string> pictures = Matching("AddPicture(");
    ASSERT_EQ(pictures.size(), 3u) << Log();
    const std::string head = "doc.InlineShapes.AddPicture(\"" + temp.Path() + "/";
    EXPECT_EQ(pictures[0].substr(0, head.size()), head);
    EXPECT_NE(pictures[0].find(".TMP\",false,true,Cell(4,3).Range)"), std::string::npos);
    EXPECT_NE(pictures[1].find(".Height = 18"), std::string::npos);
    EXPECT_NE(pictures[2].find(".Width = 36"), std::string::npos);
    for (const auto& entry : std::filesystem::directory_iterator(temp.Path())) {
        EXPECT_NE(entry.path().extension(), ".TMP") << "the temporary file is removed";
    }
    // Only the area of two visible rows and columns merges; the alignment
    // read before the merge is put back after it.
    const std::vector<std::string> merges = Matching(".Merge(");
    EXPECT_EQ(merges, std::vector<std::string>{"Cell(2,2).Merge(Cell(3,3))"}) << Log();
    const long read = At("Cell(2,2).Range.Paragraphs.Alignment");
    EXPECT_LT(read, At("Cell(2,2).Merge(Cell(3,3))"));
    EXPECT_GT(At("Cell(2,2).Range.Paragraphs.Alignment = 2"), At("Cell(2,2).Merge(Cell(3,3))"));
    // No folder in the name: the executable's folder; format 0 sent.
    const std::string exeDir = ExtractFilePath(ParamStr(0)).c_str();
    EXPECT_TRUE(Logged("doc.SaveAs(\"" + exeDir + "out.docx\",0)")) << Log();
    ExpectProgressComplete(TableProgress(4));
    EXPECT_EQ(rec_->live, 0);
}

// An application before version 9 gets colours as palette indexes; one
// outside the sixteen gets index 0.
TEST_F(GridWord, PaletteColoursBeforeVersionNine) {
    rec_->version = "8.0a";
    TZuroRova* grid = MakeGrid(2, 1);
    grid->SetColor(static_cast<TColor>(0x123456));
    grid->GetAbsoluteCols(1)->SetColor(false, clNavy);
    ASSERT_TRUE(grid->ExportToWordClipboard()) << Log();
    EXPECT_TRUE(Logged("doc.Range.Font.ColorIndex = 1")) << Log();
    EXPECT_TRUE(Logged("table.Range.Shading.BackgroundPatternColorIndex = 0"));
    EXPECT_TRUE(Logged("sel.Range.Shading.BackgroundPatternColorIndex = 9"));
    EXPECT_TRUE(Matching("PatternColor =").empty());
    // The clipboard mode copies the table and closes the document unsaved.
    const std::vector<std::string> end = {"table.Range", "table.Range.Copy",
                                          "doc.Close(0,missing,missing)"};
    EXPECT_EQ(std::vector<std::string>(rec_->log.end() - 3, rec_->log.end()), end);
    ExpectProgressComplete(TableProgress(2));
}

// A stop from the progress handler: false, the later steps skipped, the
// document closed unsaved, and the application shown again only when it
// was visible.
TEST_F(GridWord, Stop) {
    struct Case {
        const char* name;
        int stopAt;
        bool visible;
        int mode;
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        {"after the text, hidden application", 3, false, 1, {"ConvertToTable", "SaveAs"}},
        {"in the column pass, visible application", 12, true, 0, {"table.Cell", "Activate"}},
        {"in the cell pass, to the clipboard", 37, false, 2, {"Copy", "Merge"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rec_->log.clear();
        rec_->visible = c.visible;
        progress_.clear();
        stopAt_ = c.stopAt;
        TZuroRova* grid = MakeGrid(3, 3);
        grid->GetAbsoluteCols(1)->SetHorizontalAlignment(false, haRight);
        TZuroRovaCell* cell = grid->GetAbsoluteCells(2, 2);
        cell->SetValue(Variant(1));
        grid->GetAbsoluteCells(0, 0)->SetAddCols(1);

        const bool done = c.mode == 0   ? grid->ExportToWord()
                          : c.mode == 1 ? grid->ExportToWordFile("/tmp/stopped.docx")
                                        : grid->ExportToWordClipboard();
        EXPECT_FALSE(done);
        EXPECT_EQ(progress_.size(), static_cast<std::size_t>(c.stopAt));
        for (const std::string& text : c.absent) {
            EXPECT_TRUE(Matching(text).empty()) << text << "\n" << Log();
        }
        std::vector<std::string> end = {"doc.Close(0,missing,missing)"};
        if (c.visible) {
            end.push_back("app.Visible = true");
        }
        ASSERT_GE(rec_->log.size(), end.size());
        EXPECT_EQ(std::vector<std::string>(rec_->log.end() - static_cast<long>(end.size()),
                                           rec_->log.end()),
                  end)
            << Log();
        EXPECT_EQ(rec_->visible, c.visible);
        EXPECT_EQ(rec_->live, 0);
    }
}

// A refusal after the document was made ends the export: false, no
// message, the document closed unsaved and a visible application shown
// again. Refusals of the default width and of line widths do not.
TEST_F(GridWord, Failure) {
    qvtest::MessageRecorder messages;
    TZuroRova* grid = MakeGrid(2, 2);
    grid->GetAbsoluteCells(0, 0)->GetOuterBorder()->SetWidth(1);
    rec_->refuse = [](const std::string& line) {
        return line == "table.Columns.Width = 48" || line.find("LineWidth") != std::string::npos;
    };
    EXPECT_TRUE(grid->ExportToWordFile("/tmp/x.docx")) << Log();

    rec_->log.clear();
    rec_->visible = true;
    rec_->refuse = [](const std::string& line) { return line == "table.Cell(1,1)"; };
    EXPECT_FALSE(grid->ExportToWordFile("/tmp/x.docx"));
    EXPECT_TRUE(Matching("SaveAs").empty());
    const std::vector<std::string> end = {"doc.Close(0,missing,missing)", "app.Visible = true"};
    EXPECT_EQ(std::vector<std::string>(rec_->log.end() - 2, rec_->log.end()), end) << Log();
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(rec_->live, 0);
}

// No word processor: its message, false, and nothing else happens.
TEST_F(GridWord, Unavailable) {
    UnregisterAutomationServer("Word.Document");
    qvtest::MessageRecorder messages;
    TZuroRova* grid = MakeGrid(2, 2);
    grid->GetAbsoluteCells(0, 0)->SetValue(Variant(3));
    const int cells = grid->UsedCells->Count();
    struct Case {
        const char* name;
        std::function<bool()> run;
    };
    const Case cases[] = {
        {"shown", [&] { return grid->ExportToWord(); }},
        {"file", [&] { return grid->ExportToWordFile("/tmp/none.docx"); }},
        {"clipboard", [&] { return grid->ExportToWordClipboard(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.shown.clear();
        EXPECT_FALSE(c.run());
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0], "Invalid class string");
    }
    EXPECT_TRUE(progress_.empty());
    EXPECT_EQ(grid->UsedCells->Count(), cells) << "no cell made";
    EXPECT_EQ(grid->ReadAbsoluteCell(0, 0)->Value.AsInt(), 3);
    EXPECT_FALSE(std::filesystem::exists("/tmp/none.docx"));
    EXPECT_EQ(CoInitializeCount(), 0) << "every export balances its initialisation";
}

// An editor that stays open: every entry point answers false without
// making a document; one that closes is asked back after the export.
TEST_F(GridWord, EditorStaysOpen) {
    TZuroRova* grid = MakeGrid(2, 2);
    auto* host = new RecordingHost(grid);
    grid->SetHost(host, true);
    host->editorOpen = true;
    host->editorRefuses = true;
    EXPECT_FALSE(grid->ExportToWord());
    EXPECT_FALSE(grid->ExportToWordFile("/tmp/open.docx"));
    EXPECT_FALSE(grid->ExportToWordClipboard());
    EXPECT_TRUE(rec_->log.empty()) << Log();
    EXPECT_TRUE(progress_.empty());
    host->editorRefuses = false;
    EXPECT_TRUE(grid->ExportToWordClipboard());
    EXPECT_FALSE(host->editorOpen);
    EXPECT_EQ(host->reopenRequests, 1);
}

// The real word processor: the saved .docx read back by python-docx (texts
// with their paragraphs, the merged area, the check boxes, hidden lines
// left out), the shown document opened through the shell and the clipboard
// holding the table's text.
TEST_F(GridWord, File) {
    UnregisterAutomationServer("Word.Document");
    RegisterOfficeServers();
    auto shell = std::make_shared<ScriptedShell>();
    const std::shared_ptr<ShellService> previousShell = SetShellService(shell);
    const std::shared_ptr<ClipboardBackend> previousClipboard =
        SetClipboardBackend(MakeMemoryClipboard());
    qvtest::TempFolder temp;

    TZuroRova* grid = MakeGrid(4, 5);
    TZuroRovaCell* number = grid->GetAbsoluteCells(1, 1);
    number->SetValue(Variant(1.5));
    number->SetFormat(W("0.000"));
    grid->GetAbsoluteCells(2, 1)->SetValue(Variant(WideString(u"two\r\nlines")));
    grid->GetAbsoluteCells(3, 1)->SetValue(Variant("aZuroRovaTagb"));
    grid->GetAbsoluteCells(0, 3)->SetValue(Variant("hidden"));
    TZuroRovaCell* wide = grid->GetAbsoluteCells(1, 2);
    wide->SetValue(Variant("wide"));
    wide->SetAddCols(1);
    grid->GetAbsoluteCells(0, 4)->SetCheckBox(true);
    grid->GetAbsoluteCells(0, 4)->SetCheckBoxChecked(true);
    grid->GetAbsoluteCells(1, 4)->SetCheckBox(true);
    // A picture, a border, and a column centred in bold on its own colour.
    TBitmap bitmap;
    bitmap.SetSize(48, 24);
    grid->GetAbsoluteCells(3, 4)->SetGraphic(&bitmap);
    grid->GetAbsoluteCells(2, 4)->GetOuterBorder()->SetWidth(2);
    grid->GetAbsoluteCells(2, 4)->GetOuterBorder()->SetColor(clRed);
    TZuroRovaColumn* styled = grid->GetAbsoluteCols(3);
    styled->SetHorizontalAlignment(false, haCenter);
    TFont bold;
    bold.Assign(&grid->GridFont());
    bold.SetStyle(TFontStyles() << fsBold);
    styled->SetFont(false, bold);
    styled->SetColor(false, clYellow);
    grid->HideRow(3);

    const std::string file = temp.Path() + "/grid.docx";
    ASSERT_TRUE(grid->ExportToWordFile(file.c_str()));
    ExpectProgressComplete(TableProgress(4));

    int status = 0;
    qvtest::RunPython3("import docx", {}, status);
    if (status != 0) {
        GTEST_SKIP() << "python3-docx is not installed";
    }
    const std::string script = R"(import sys, docx
from docx.oxml.ns import qn
d = docx.Document(sys.argv[1])
print("tables=%d" % len(d.tables))
t = d.tables[0]
print("size=%dx%d" % (len(t.rows), len(t.columns)))
for r in range(len(t.rows)):
    print("row%d=%s" % (r, "|".join(t.cell(r, c).text.replace("\n", "/") for c in range(len(t.columns)))))
print("merged=%s" % (t.cell(2, 1)._tc is t.cell(2, 2)._tc))
print("unmerged=%s" % (t.cell(1, 1)._tc is t.cell(1, 2)._tc))
def fill(c):
    shd = c._tc.tcPr.find(qn("w:shd")) if c._tc.tcPr is not None else None
    return shd.get(qn("w:fill")) if shd is not None else ""
def borders(c):
    b = c._tc.tcPr.find(qn("w:tcBorders")) if c._tc.tcPr is not None else None
    return ",".join("%s:%s:%s" % (e.tag.split("}")[1], e.get(qn("w:sz")), e.get(qn("w:color"))) for e in b) if b is not None else ""
print("fills=%s" % ",".join(fill(t.cell(r, 3)) for r in range(len(t.rows))))
print("plainfill=%s" % fill(t.cell(0, 0)))
print("aligns=%s" % ",".join(str(t.cell(r, 3).paragraphs[0].alignment) for r in range(len(t.rows))))
print("bold=%s" % ",".join(str(x.font.bold) for x in t.cell(1, 3).paragraphs[0].runs if x.text))
print("border=%s" % borders(t.cell(3, 2)))
print("shapes=%s" % ",".join("%dx%d" % (s.width.pt, s.height.pt) for s in d.inline_shapes))
print("widths=%s" % ",".join(str(g.get(qn("w:w"))) for g in t._tbl.tblGrid.findall(qn("w:gridCol"))))
boxes = d.element.body.findall(".//" + qn("w:checkBox"))
print("checkboxes=%s" % ",".join(b.find(qn("w:default")).get(qn("w:val")) for b in boxes))
)";
    const std::string out = qvtest::RunPython3(script, {file}, status);
    std::map<std::string, std::string> got;
    std::string all;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        const std::size_t eq = line.find('=');
        got[line.substr(0, eq)] = eq == std::string::npos ? "" : line.substr(eq + 1);
        all += line + "\n";
    }
    ASSERT_EQ(status, 0) << all;
    EXPECT_EQ(got["tables"], "1") << all;
    EXPECT_EQ(got["size"], "4x4") << all;
    EXPECT_EQ(got["row0"], "|||") << all;
    EXPECT_EQ(got["row1"], "|1.500|two/lines|a/b") << all;
    EXPECT_EQ(got["row2"], "|wide|wide|") << all;
    EXPECT_EQ(got["row3"], "|||") << all;
    EXPECT_EQ(got["merged"], "True") << all;
    EXPECT_EQ(got["unmerged"], "False") << all;
    EXPECT_EQ(got["checkboxes"], "1,0") << all;
    // The styled column: its shading, centred and bold; the picture's cell
    // aligns by the picture. The rest of the table on the grid's colour,
    // every column 64 pixels (48 points) wide.
    EXPECT_EQ(got["fills"], "FFFF00,FFFF00,FFFF00,FFFF00") << all;
    EXPECT_EQ(got["plainfill"], "FFFFFF") << all;
    EXPECT_EQ(got["aligns"], "CENTER (1),CENTER (1),CENTER (1),None") << all;
    EXPECT_EQ(got["bold"], "True") << all;
    EXPECT_EQ(got["widths"], "960,960,960,960") << all;
    // 2 pixels are 1.5 points: eighths of a point on every side.
    EXPECT_EQ(got["border"], "top:12:FF0000,left:12:FF0000,bottom:12:FF0000,right:12:FF0000")
        << all;
    EXPECT_EQ(got["shapes"], "36x18") << all;
    EXPECT_EQ(all.find("hidden"), std::string::npos) << all;

    // Shown: a temporary .docx opened through the shell service.
    ASSERT_TRUE(grid->ExportToWord());
    ASSERT_EQ(shell->opened.size(), 1u);
    const std::string shown = shell->opened[0].c_str();
    EXPECT_EQ(shown.substr(shown.size() - 5), ".docx");
    EXPECT_TRUE(std::filesystem::exists(shown));
    std::filesystem::remove(shown);
    // The clipboard: the table's text, tab-delimited.
    ASSERT_TRUE(grid->ExportToWordClipboard());
    const std::string clip = Clipboard()->GetAsText().c_str();
    EXPECT_NE(clip.find("1.500\t"), std::string::npos) << clip;

    SetClipboardBackend(previousClipboard);
    SetShellService(previousShell);
    UnregisterOfficeServers();
}

} // namespace
} // namespace zrtest
