// The grid's import from a spreadsheet file: against a scripted application
// registered as "Excel.Application" (which levels are asked, what the grid
// takes from each answer, the steps), against the real spreadsheet server
// on .xlsx, .ods and .xls files, and its faults.

#include "ZuroRovaTestSupport.h"
#include "tests/support/CommonTest.h"
#include "tests/support/DataScripts.h"
#include "tests/support/SourcePaths.h"

#include "BasePack/ZuroRova/ZuroRovaValues.h"
#include "office/OfficeServers.h"
#include "platform/gui/Clipbrd.h"
#include "platform/gui/Graphics.h"
#include "platform/rtl/ComObj.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/MemoryCeiling.h"
#include "platform/rtl/SysFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace zrtest {
namespace {

namespace fs = std::filesystem;

// The sheet the scripted application shows and what it logged.
struct Script {
    std::vector<std::string> log;
    // Answers by the line that asks for them ("col(2).NumberFormat").
    std::map<std::string, Variant> answers;
    // Sheet cells by (row, column).
    std::map<std::pair<int, int>, Variant> values;
    std::map<std::pair<int, int>, std::string> formulas;
    std::string address = "A1";
    std::set<std::string> refuse;
    int live = 0;
    int made = 0;

    int R1() const { return std::stoi(address.substr(address.find_first_of("0123456789"))); }
};

std::string ArgText(const Variant& v) {
    if (v.VType() == varBoolean) {
        return v.BoolValue() ? "true" : "false";
    }
    if (v.IsText()) {
        return "\"" + Utf8(v.TextValue()) + "\"";
    }
    return std::to_string(v.AsInt());
}

WideString Wide(const std::string& s) {
    return Utf8DecodeWide(AnsiString(s.c_str()));
}

// One object of the scripted application: every read and call is logged
// by the path that reached it; objects answer children named after their
// member, and plain reads the script's answer or the member's default.
class Scripted : public IOleDispatch {
public:
    Scripted(std::shared_ptr<Script> s, std::string label)
        : s_(std::move(s)), label_(std::move(label)) {
        ++s_->live;
    }
    ~Scripted() override { --s_->live; }

    Variant Invoke(const AnsiString& name, TOleInvokeKind kind,
                   const std::vector<Variant>& args) override {
        const std::string member = name.c_str();
        std::string line = label_ + "." + member;
        const std::size_t n = kind == TOleInvokeKind::PropertyPut ? args.size() - 1 : args.size();
        if (n > 0) {
            line += "(";
            for (std::size_t i = 0; i < n; ++i) {
                line += (i ? "," : "") + ArgText(args[i]);
            }
            line += ")";
        }
        if (s_->refuse.count(line)) {
            throw EOleException(("refused " + line).c_str());
        }
        s_->log.push_back(line);
        if (kind == TOleInvokeKind::PropertyPut) {
            return Variant();
        }
        if (auto it = s_->answers.find(line); it != s_->answers.end()) {
            return it->second;
        }
        const std::string child = Child(member, args, line);
        if (!child.empty()) {
            return Variant::FromDispatch(std::make_shared<Scripted>(s_, child));
        }
        return Default(member, args);
    }

private:
    std::string Child(const std::string& member, const std::vector<Variant>& args,
                      const std::string& line) const {
        if (member == "WorkBooks") {
            return "books";
        }
        if (member == "ActiveSheet" || member == "Sheets") {
            return "sheet";
        }
        if (member == "ActiveWindow") {
            return "window";
        }
        if (member == "UsedRange") {
            return "used";
        }
        if (label_ == "sheet" && member == "Columns") {
            return "col(" + ArgText(args.at(0)) + ")";
        }
        if (label_ == "sheet" && member == "Rows") {
            return "row(" + ArgText(args.at(0)) + ")";
        }
        if (label_ == "sheet" && member == "Cells") {
            return "cell(" + ArgText(args.at(0)) + "," + ArgText(args.at(1)) + ")";
        }
        if (member == "Font" || member == "Interior" || member == "Borders" ||
            member == "MergeArea" || member == "Comments" || member == "Shapes") {
            return line;
        }
        if (member == "Comment") {
            return s_->answers.count(line + ".Text") ? line : std::string();
        }
        return std::string();
    }

    // The sheet position of a "cell(r,c)" label.
    bool Position(int& r, int& c) const {
        return std::sscanf(label_.c_str(), "cell(%d,%d)", &r, &c) == 2;
    }

    Variant CellValue(int r, int c, bool formula) const {
        if (formula) {
            if (auto f = s_->formulas.find({r, c}); f != s_->formulas.end()) {
                return Variant(Wide(f->second));
            }
        }
        auto v = s_->values.find({r, c});
        if (v == s_->values.end()) {
            return formula ? Variant(WideString()) : Variant();
        }
        if (formula && !v->second.IsText()) {
            return Variant(VarDefaultText(v->second));
        }
        return v->second;
    }

    Variant Default(const std::string& member, const std::vector<Variant>& args) const {
        int r = 0;
        int c = 0;
        if ((member == "Value" || member == "Formula") && label_ == "used") {
            int c1, r1, c2, r2;
            SplitRange(c1, r1, c2, r2);
            if (c1 == c2 && r1 == r2) {
                return CellValue(r1, c1, member == "Formula");
            }
            Variant array = VarArrayCreate({1, r2 - r1 + 1, 1, c2 - c1 + 1}, varVariant);
            for (int i = r1; i <= r2; ++i) {
                for (int j = c1; j <= c2; ++j) {
                    array.PutElement(CellValue(i, j, member == "Formula"), i - r1 + 1, j - c1 + 1);
                }
            }
            return array;
        }
        if ((member == "Value" || member == "Formula") && Position(r, c)) {
            return CellValue(r, c, member == "Formula");
        }
        if (member == "Address") {
            return Variant(AnsiString(s_->address.c_str()));
        }
        if (member == "Text" && Position(r, c)) {
            return Variant(VarDefaultText(CellValue(r, c, false)));
        }
        static const std::map<std::string, Variant> defaults = {
            {"NumberFormat", Variant(WideString(u"General"))},
            {"MergeCells", Variant(false)},
            {"HorizontalAlignment", Variant(1)},
            {"VerticalAlignment", Variant(-4107)},
            {"Name", Variant(WideString(u"Arial"))},
            {"Size", Variant(10.0)},
            {"Bold", Variant(false)},
            {"Italic", Variant(false)},
            {"Underline", Variant(-4142)},
            {"Strikethrough", Variant(false)},
            {"ColorIndex", Variant(-4142)},
            {"LineStyle", Variant(-4142)},
            {"Weight", Variant(2)},
            {"RowHeight", Variant(15.0)},
            {"Width", Variant(48.0)},
            {"Count", Variant(0)},
            {"FreezePanes", Variant(false)},
            {"SplitRow", Variant(0)},
            {"SplitColumn", Variant(0)},
        };
        if (member == "Color") {
            return Variant(label_.find(".Interior") != std::string::npos ? 0xFFFFFF : 0);
        }
        (void)args;
        auto it = defaults.find(member);
        return it == defaults.end() ? Variant() : it->second;
    }

    void SplitRange(int& c1, int& r1, int& c2, int& r2) const {
        const std::string& a = s_->address;
        const std::size_t colon = a.find(':');
        const auto corner = [](const std::string& t, int& c, int& r) {
            c = 0;
            std::size_t i = 0;
            while (i < t.size() && std::isalpha(static_cast<unsigned char>(t[i]))) {
                c = c * 26 + (std::toupper(static_cast<unsigned char>(t[i])) - 'A' + 1);
                ++i;
            }
            r = std::stoi(t.substr(i));
        };
        corner(a.substr(0, colon), c1, r1);
        corner(colon == std::string::npos ? a : a.substr(colon + 1), c2, r2);
    }

    std::shared_ptr<Script> s_;
    std::string label_;
};

class GridImport : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = FormatSettings;
        SetFormatSettingsPreset("en");
        owner_ = std::make_unique<TComponent>(nullptr);
        dir_ = fs::temp_directory_path() /
               ("grid_import_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        file_ = (dir_ / "book.xlsx").string();
        std::ofstream(file_) << "scripted";
        RegisterAutomationServer("Excel.Application", [s = script_] {
            ++s->made;
            return std::make_shared<Scripted>(s, "app");
        });
    }
    void TearDown() override {
        UnregisterAutomationServer("Excel.Application");
        ExpectGridsConsistent(*owner_);
        owner_.reset();
        fs::remove_all(dir_);
        FormatSettings = saved_;
    }

    TZuroRova* MakeGrid(int cols = 3, int rows = 3) {
        auto* grid = new TZuroRova(owner_.get());
        grid->SetHost(new TZuroRovaHeadlessHost(grid), true);
        grid->SetColCount(cols);
        grid->SetRowCount(rows);
        grid->OnImportProgress = [this](TZuroRova*, int32_t step, int32_t total, bool& stop) {
            steps_.push_back(step);
            total_ = total;
            if (step == stopAt_) {
                stop = true;
            }
        };
        return grid;
    }

    bool Asked(const std::string& line) const {
        return std::find(script_->log.begin(), script_->log.end(), line) != script_->log.end();
    }
    bool AskedPrefix(const std::string& prefix) const {
        return std::any_of(script_->log.begin(), script_->log.end(),
                           [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    }
    void Answer(const std::string& line, const Variant& v) { script_->answers[line] = v; }
    void Put(int r, int c, const Variant& v) { script_->values[{r, c}] = v; }

    std::shared_ptr<Script> script_ = std::make_shared<Script>();
    std::vector<int32_t> steps_;
    int32_t total_ = 0;
    int32_t stopAt_ = -1;
    std::unique_ptr<TComponent> owner_;
    fs::path dir_;
    std::string file_;
    TFormatSettings saved_;
};

// A sheet of B2:D4 whose attributes differ at every level: the import asks
// a column only where the used range answered Null, a cell only where its
// column did too, and takes each answer at the level it came.
TEST_F(GridImport, Sequence) {
    Script& s = *script_;
    s.address = "B2:D4";
    Answer("window.FreezePanes", Variant(true));
    Answer("window.SplitRow", Variant(1));
    Answer("window.SplitColumn", Variant(1));
    Answer("col(1).Width", Variant(30.0));
    // Values: centre across selection over B2:D2, dates at 59 and 60, a
    // number, a formula without a result, a merged D3:D4.
    Put(2, 2, Variant(WideString(u"Title")));
    Put(3, 2, Variant::FromDate(59));
    Put(4, 2, Variant::FromDate(60));
    Put(3, 3, Variant(1.25));
    Put(4, 3, Variant(WideString()));
    s.formulas[{4, 3}] = "=C3*2";
    Put(3, 4, Variant(WideString(u"two\nlines")));
    // Number formats: Null over the range, uniform in C and D, per cell in B.
    Answer("used.NumberFormat", Variant::Null());
    Answer("col(2).NumberFormat", Variant::Null());
    Answer("col(3).NumberFormat", Variant(WideString(u"0.00")));
    Answer("cell(3,2).NumberFormat", Variant(WideString(u"JJJJ-MM-TT")));
    Answer("cell(3,2).Text", Variant(WideString(u"1900-02-28")));
    Answer("cell(3,3).Text", Variant(WideString(u"1.25")));
    // Bold: Null over the range, per cell in B, bold all through D.
    Answer("used.Font.Bold", Variant::Null());
    Answer("col(2).Font.Bold", Variant::Null());
    Answer("col(4).Font.Bold", Variant(true));
    Answer("cell(2,2).Font.Bold", Variant(true));
    // Horizontal alignment per cell everywhere; vertical uniform.
    Answer("used.HorizontalAlignment", Variant::Null());
    for (int c = 2; c <= 4; ++c) {
        Answer("col(" + std::to_string(c) + ").HorizontalAlignment", Variant::Null());
        Answer("cell(2," + std::to_string(c) + ").HorizontalAlignment", Variant(7));
    }
    Answer("cell(3,2).HorizontalAlignment", Variant(-4152));
    Answer("cell(4,2).HorizontalAlignment", Variant::Null());
    Answer("cell(3,3).HorizontalAlignment", Variant(-4131));
    Answer("used.VerticalAlignment", Variant(-4160));
    // Merged cells only in D.
    Answer("used.MergeCells", Variant::Null());
    Answer("col(4).MergeCells", Variant::Null());
    Answer("cell(3,4).MergeCells", Variant(true));
    Answer("cell(4,4).MergeCells", Variant(true));
    Answer("cell(3,4).MergeArea.Address(false,false)", Variant(AnsiString("D3:D4")));
    Answer("cell(4,4).MergeArea.Address(false,false)", Variant(AnsiString("D3:D4")));
    // Fills: mixed over the range and in B, green in C, none in D.
    Answer("used.Interior.Color", Variant::Null());
    Answer("col(2).Interior.Color", Variant::Null());
    Answer("col(2).Interior.ColorIndex", Variant::Null());
    Answer("col(3).Interior.Color", Variant(0x00FF00));
    Answer("col(3).Interior.ColorIndex", Variant(4));
    Answer("cell(3,2).Interior.Color", Variant(0x0000FF));
    Answer("cell(2,3).Interior.Color", Variant(0x00FF00));
    Answer("cell(3,3).Interior.Color", Variant(0x00FF00));
    Answer("cell(4,3).Interior.Color", Variant(0x00FF00));
    // Row heights per row; one comment.
    Answer("used.RowHeight", Variant::Null());
    Answer("row(2).RowHeight", Variant(30.0));
    Answer("comments.Count", Variant(1));
    Answer("sheet.Comments.Count", Variant(1));
    Answer("cell(3,4).Comment.Text", Variant(WideString(u"note")));
    // Borders: a medium red box around C3.
    Answer("used.Borders.LineStyle", Variant(1));
    Answer("used.Borders.Weight", Variant(-4138));
    Answer("cell(3,3).Borders.Color", Variant(0x0000FF));

    TZuroRova* grid = MakeGrid(2, 2);
    grid->SetColor(clYellow);
    ASSERT_TRUE(grid->ImportFromExcelFile(AnsiString(file_.c_str()), Variant::Null(), true));

    // Extent, panes and widths.
    EXPECT_EQ(grid->GetColCount(), 4);
    EXPECT_EQ(grid->GetRowCount(), 4);
    EXPECT_EQ(grid->GetFixedCols(), 1);
    EXPECT_EQ(grid->GetFixedRows(), 1);
    EXPECT_EQ(grid->GetColWidths(0), 40); // 30 points at 96 dpi
    EXPECT_EQ(grid->GetColWidths(1), 64);
    EXPECT_EQ(grid->GetRowHeights(1), 40);
    EXPECT_EQ(grid->GetRowHeights(2), 20);

    // Centre across selection: B2 spans grid columns 1 to 3, centred and bold.
    TZuroRovaCell* title = grid->GetCells(1, 1);
    EXPECT_EQ(Utf8(title->Value.TextValue()), "Title");
    EXPECT_EQ(title->GetStartCol(), 1);
    EXPECT_EQ(title->GetEndCol(), 3);
    EXPECT_EQ(title->GetHorizontalAlignment(), haCenter);
    EXPECT_TRUE(title->CalcFont().GetStyle().Contains(fsBold));
    // Dates: 59 arrives one day later with its letters read as d, m, y; 60
    // as it is, under a named format, without one.
    TZuroRovaCell* b3 = grid->GetCells(1, 2);
    EXPECT_EQ(b3->Value.VType(), varDate);
    EXPECT_EQ(b3->Value.AsDouble(), 60);
    EXPECT_EQ(Utf8(b3->GetFormat()), "yyyy-mm-dd");
    EXPECT_EQ(b3->GetHorizontalAlignment(), haRight);
    EXPECT_EQ(b3->GetColor(), static_cast<TColor>(0x0000FF));
    EXPECT_FALSE(b3->CalcFont().GetStyle().Contains(fsBold));
    TZuroRovaCell* b4 = grid->GetCells(1, 3);
    EXPECT_EQ(b4->Value.AsDouble(), 60);
    EXPECT_EQ(b4->GetHorizontalAlignment(), haGeneral);
    // The column's uniform format reproduces the shown text: taken.
    TZuroRovaCell* c3 = grid->GetCells(2, 2);
    EXPECT_EQ(c3->Value.AsDouble(), 1.25);
    EXPECT_EQ(Utf8(c3->GetFormat()), "0.00");
    EXPECT_EQ(c3->GetHorizontalAlignment(), haLeft);
    TZuroRovaCellOuterBorder* box = c3->ReadFOuterBorder();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetWidth(), 2);
    EXPECT_EQ(box->GetColor(), static_cast<TColor>(0x0000FF));
    // The formula without a result becomes the cell's formula.
    EXPECT_EQ(Utf8(grid->GetCells(2, 3)->GetFormula()), "C3*2");
    EXPECT_TRUE(grid->GetSpreadsheetEnabled());
    EXPECT_EQ(grid->GetCells(2, 3)->Value.AsDouble(), 2.5);
    // D3:D4 merged, its two lines joined by CR LF, its comment a hint.
    TZuroRovaCell* d3 = grid->GetCells(3, 2);
    EXPECT_EQ(d3->GetEndRow(), 3);
    EXPECT_EQ(Utf8(d3->Value.TextValue()), "two\r\nlines");
    EXPECT_EQ(std::string(d3->GetHint().c_str()), "note");
    EXPECT_TRUE(grid->GetShowHint());
    // Column D is bold as a column; C green; B and the grid keep their
    // colours through the mixed fills.
    EXPECT_TRUE(grid->GetCols(3)->CalcFont(false).GetStyle().Contains(fsBold));
    EXPECT_TRUE(grid->GetCols(3)->CalcFont(true).GetStyle().Contains(fsBold));
    EXPECT_FALSE(grid->GetFont()->GetStyle().Contains(fsBold));
    EXPECT_EQ(grid->GetCols(2)->GetColor(false), static_cast<TColor>(0x00FF00));
    EXPECT_EQ(grid->GetColor(), clYellow);
    EXPECT_EQ(grid->GetCols(1)->GetColor(false), clYellow);
    EXPECT_EQ(grid->GetCols(1)->Normal.TextLayout, tlTop);

    // The levels asked.
    EXPECT_TRUE(Asked("col(2).NumberFormat"));
    EXPECT_TRUE(Asked("cell(3,2).NumberFormat"));
    EXPECT_FALSE(AskedPrefix("cell(3,3).NumberFormat"));
    EXPECT_FALSE(AskedPrefix("col(2).VerticalAlignment"));
    EXPECT_FALSE(AskedPrefix("col(2).Font.Name"));
    EXPECT_TRUE(Asked("cell(2,2).Font.Bold"));
    EXPECT_FALSE(AskedPrefix("cell(3,3).Font"));
    EXPECT_FALSE(AskedPrefix("cell(3,4).Font"));
    EXPECT_FALSE(AskedPrefix("cell(4,4).Value"));
    EXPECT_TRUE(Asked("row(2).RowHeight"));
    // Positions covered by C2, D2 (the span) and D4 (the merge): D4 has no
    // progress call, the span's positions do.
    EXPECT_EQ(steps_, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12}));
    EXPECT_EQ(total_, 12);
    EXPECT_EQ(script_->log.back(), "app.Quit");
    EXPECT_EQ(script_->live, 0);
}

// A sheet given by index or by name; an address of whole rows takes
// columns 1 to 256; columns left of the used range keep their widths.
TEST_F(GridImport, SheetsAndExtents) {
    script_->address = "C3";
    Put(3, 3, Variant(WideString(u"only")));
    Answer("col(1).Width", Variant(15.0));
    Answer("col(2).Width", Variant(75.0));
    TZuroRova* grid = MakeGrid();
    ASSERT_TRUE(grid->ImportFromExcelFile(AnsiString(file_.c_str()), Variant(2), false));
    EXPECT_TRUE(Asked("app.Sheets(2)"));
    EXPECT_EQ(grid->GetColCount(), 3);
    EXPECT_EQ(grid->GetRowCount(), 3);
    EXPECT_EQ(grid->GetFixedCols(), 0);
    EXPECT_EQ(grid->GetColWidths(0), 20);
    EXPECT_EQ(grid->GetColWidths(1), 100);
    EXPECT_EQ(Utf8(grid->GetCells(2, 2)->Value.TextValue()), "only");
    EXPECT_FALSE(AskedPrefix("cell(3,3).Borders"));

    script_->log.clear();
    ASSERT_TRUE(
        grid->ImportFromExcelFile(AnsiString(file_.c_str()), Variant(AnsiString("Data")), false));
    EXPECT_TRUE(Asked("app.Sheets(\"Data\")"));

    // Spreadsheet headings stay on and shift everything by one.
    grid->SetSpreadsheetHeaders(true);
    ASSERT_TRUE(grid->ImportFromExcelFile(AnsiString(file_.c_str()), Variant::Null(), false));
    EXPECT_TRUE(grid->GetSpreadsheetHeaders());
    EXPECT_EQ(grid->GetColCount(), 4);
    EXPECT_EQ(grid->GetFixedCols(), 1);
    EXPECT_EQ(Utf8(grid->GetCells(3, 3)->Value.TextValue()), "only");
}

// One number format on every cell: each value is checked against the text
// the application shows once in each column, and a format longer than any
// written by hand once for all, not once for each cell; the cells take one
// copy of the grid's format, and show what the application shows.
TEST_F(GridImport, OneFormatOnManyCellsIsCheckedOncePerValue) {
    const std::string literal(300, 'q');
    struct Case {
        const char* name;
        std::string format;
        std::string suffix; // what the format shows after the value
        int checks;
    };
    const Case cases[] = {
        {"two decimals: each value in each column", "0.00", "", 6},
        {"three hundred characters: once", "0\"" + literal + "\"", literal, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script_->log.clear();
        script_->answers.clear();
        script_->values.clear();
        // A1:C4, each column 2, 1, 2, 1 down its rows.
        script_->address = "A1:C4";
        Answer("used.NumberFormat", Variant(Wide(c.format)));
        for (int r = 1; r <= 4; ++r) {
            for (int col = 1; col <= 3; ++col) {
                const int v = r % 2 + 1;
                Put(r, col, Variant(double(v)));
                const std::string shown = std::to_string(v) + (c.suffix.empty() ? ".00" : c.suffix);
                Answer("cell(" + std::to_string(r) + "," + std::to_string(col) + ").Text",
                       Variant(Wide(shown)));
            }
        }
        TZuroRova* grid = MakeGrid();
        ASSERT_TRUE(grid->ImportFromExcelFile(AnsiString(file_.c_str()), Variant::Null(), false));
        EXPECT_EQ(std::count_if(script_->log.begin(), script_->log.end(),
                                [](const std::string& l) {
                                    return l.rfind("cell(", 0) == 0 && l.size() > 5 &&
                                           l.compare(l.size() - 5, 5, ".Text") == 0;
                                }),
                  c.checks);
        const WideString* shared = grid->GetCells(0, 0)->OwnFormat();
        ASSERT_NE(shared, nullptr);
        EXPECT_EQ(Utf8(*shared), c.format);
        for (int r = 0; r < 4; ++r) {
            for (int col = 0; col < 3; ++col) {
                const TZuroRovaCell* cell = grid->ReadCell(col, r);
                ASSERT_NE(cell, nullptr);
                EXPECT_EQ(cell->OwnFormat(), shared) << col << "," << r;
                EXPECT_EQ(Utf8(cell->GetPlainText()),
                          std::to_string((r + 1) % 2 + 1) + (c.suffix.empty() ? ".00" : c.suffix))
                    << col << "," << r;
            }
        }
    }
}

// Decision 4 and the failure roads: too large a used range (counted in 64
// bits), a stop after the first cell, a refused read, no file, no
// application.
TEST_F(GridImport, Faults) {
    struct Case {
        const char* name;
        const char* address;
        bool told; // the budget's message was shown
    };
    // An application that cannot tell where the sheet holds anything has
    // every position of the used range visited: the load's ceiling refuses
    // a range whose cells would not fit in it.
    TLoadCeilingScope ceiling(int64_t(256) << 20);
    const Case tooLarge[] = {
        {"more positions than the ceiling", "A1:B8388609", true},
        // 16384 x 1048576 is 2^34: zero in 32 bits.
        {"a product that wraps in 32 bits", "A1:XFD1048576", true},
        {"more rows than the grid takes", "A134217726", false},
    };
    for (const Case& c : tooLarge) {
        SCOPED_TRACE(c.name);
        script_->log.clear();
        script_->address = c.address;
        qvtest::MessageRecorder messages;
        TZuroRova* grid = MakeGrid(3, 3);
        grid->GetCells(1, 1)->SetValue(Variant(WideString(u"kept")));
        grid->SetFixedRows(1);
        EXPECT_FALSE(grid->ImportFromExcelFile(AnsiString(file_.c_str()), Variant::Null(), false));
        EXPECT_EQ(Utf8(grid->GetCells(1, 1)->Value.TextValue()), "kept");
        EXPECT_EQ(grid->GetColCount(), 3);
        EXPECT_EQ(grid->GetRowCount(), 3);
        EXPECT_EQ(grid->GetFixedRows(), 1);
        EXPECT_FALSE(AskedPrefix("used.Value"));
        EXPECT_EQ(script_->log.back(), "app.Quit");
        EXPECT_EQ(script_->live, 0);
        ASSERT_EQ(messages.shown.size(), c.told ? 1u : 0u);
        if (c.told) {
            const std::string& told = messages.shown[0].std_str();
            EXPECT_NE(told.find("would need about"), std::string::npos) << told;
            EXPECT_NE(told.find("more than the 268 MB"), std::string::npos) << told;
            EXPECT_NE(told.find(file_), std::string::npos) << told;
        }
    }

    {
        SCOPED_TRACE("a stop after the first cell");
        script_->log.clear();
        script_->address = "A1:B2";
        Put(1, 1, Variant(1.0));
        Put(2, 1, Variant(2.0));
        Put(1, 2, Variant(3.0));
        stopAt_ = 1;
        steps_.clear();
        TZuroRova* grid = MakeGrid(5, 5);
        EXPECT_FALSE(grid->ImportFromExcelFile(AnsiString(file_.c_str()), Variant::Null(), false));
        EXPECT_EQ(steps_, std::vector<int32_t>{1});
        EXPECT_EQ(grid->GetCells(0, 0)->Value.AsDouble(), 1);
        EXPECT_EQ(grid->ReadCell(0, 1), nullptr);
        EXPECT_EQ(grid->ReadCell(1, 0), nullptr);
        EXPECT_EQ(grid->UsedCells->Count(), 1);
        EXPECT_EQ(script_->log.back(), "app.Quit");
        EXPECT_EQ(script_->live, 0);
        stopAt_ = -1;
    }
    {
        SCOPED_TRACE("a refused read: what came before stays");
        script_->log.clear();
        script_->refuse.insert("cell(2,1).Text");
        Answer("col(1).NumberFormat", Variant::Null());
        Answer("used.NumberFormat", Variant::Null());
        Answer("cell(2,1).NumberFormat", Variant(WideString(u"0.0")));
        TZuroRova* grid = MakeGrid(5, 5);
        EXPECT_FALSE(grid->ImportFromExcelFile(AnsiString(file_.c_str()), Variant::Null(), false));
        EXPECT_EQ(grid->GetColCount(), 2);
        EXPECT_EQ(grid->GetCells(0, 0)->Value.AsDouble(), 1);
        EXPECT_EQ(script_->log.back(), "app.Quit");
        EXPECT_EQ(script_->live, 0);
        script_->refuse.clear();
    }
    {
        SCOPED_TRACE("no file");
        const int made = script_->made;
        TZuroRova* grid = MakeGrid();
        EXPECT_FALSE(grid->ImportFromExcelFile(AnsiString((dir_ / "none.xlsx").string().c_str()),
                                               Variant::Null(), false));
        EXPECT_EQ(script_->made, made);
    }
    {
        SCOPED_TRACE("no application");
        UnregisterAutomationServer("Excel.Application");
        qvtest::MessageRecorder messages;
        TZuroRova* grid = MakeGrid();
        grid->GetCells(0, 0)->SetValue(Variant(WideString(u"kept")));
        EXPECT_FALSE(grid->ImportFromExcelFile(AnsiString(file_.c_str()), Variant::Null(), false));
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0], "Invalid class string");
        EXPECT_EQ(Utf8(grid->GetCells(0, 0)->Value.TextValue()), "kept");
    }
}

// The real spreadsheet server reading files: an .xlsx that openpyxl made
// and the .ods and .xls fixtures of one table.
class GridImportFiles : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = FormatSettings;
        SetFormatSettingsPreset("en");
        owner_ = std::make_unique<TComponent>(nullptr);
        RegisterOfficeServers();
        previousClipboard_ = SetClipboardBackend(MakeMemoryClipboard());
        dir_ = fs::temp_directory_path() /
               ("grid_import_files_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override {
        SetClipboardBackend(previousClipboard_);
        UnregisterOfficeServers();
        ExpectGridsConsistent(*owner_);
        owner_.reset();
        fs::remove_all(dir_);
        FormatSettings = saved_;
    }
    TZuroRova* MakeGrid() {
        auto* grid = new TZuroRova(owner_.get());
        grid->SetHost(new TZuroRovaHeadlessHost(grid), true);
        return grid;
    }
    // Imports a file the grid must refuse: the grid keeps its cells and
    // counts, and the one message shown is answered.
    std::string Refusal(const std::string& file) {
        qvtest::MessageRecorder messages;
        TZuroRova* grid = MakeGrid();
        grid->SetColCount(3);
        grid->SetRowCount(4);
        grid->GetCells(1, 1)->SetValue(Variant(WideString(u"kept")));
        EXPECT_FALSE(grid->ImportFromExcelFile(AnsiString(file.c_str()), Variant::Null(), false));
        EXPECT_EQ(Utf8(grid->GetCells(1, 1)->Value.TextValue()), "kept");
        EXPECT_EQ(grid->GetColCount(), 3);
        EXPECT_EQ(grid->GetRowCount(), 4);
        EXPECT_EQ(grid->UsedCells->Count(), 1);
        EXPECT_EQ(messages.shown.size(), 1u);
        return messages.shown.empty() ? std::string() : messages.shown[0].std_str();
    }
    std::unique_ptr<TComponent> owner_;
    std::shared_ptr<ClipboardBackend> previousClipboard_;
    fs::path dir_;
    TFormatSettings saved_;
};

std::string Shown(TZuroRova* grid, int col, int row) {
    const TZuroRovaCell* cell = grid->ReadCell(col, row);
    return cell != nullptr ? Utf8(cell->GetPlainText()) : std::string();
}

TEST_F(GridImportFiles, Files) {
    const std::string xlsx = (dir_ / "made.xlsx").string();
    ASSERT_EQ(qvtest::RunPython3("import openpyxl, datetime\n"
                                 "wb = openpyxl.Workbook(); ws = wb.active; ws.title = 'Data'\n"
                                 "ws['A1'] = 'Name'; ws['B1'] = 'Value'; ws['A2'] = 'x'\n"
                                 "ws['B2'] = 1.5; ws['B2'].number_format = '0.000'\n"
                                 "ws['B3'] = '=B2*2'\n"
                                 "ws.merge_cells('C1:D1'); ws['C1'] = 'merged'\n"
                                 "ws['A4'] = datetime.date(2024, 5, 17)\n"
                                 "ws['A4'].number_format = 'dd/mm/yyyy'\n"
                                 "ws.freeze_panes = 'A2'\n"
                                 "from openpyxl.drawing.image import Image\n"
                                 "from PIL import Image as P\n"
                                 "P.new('RGB', (12, 6), (255, 0, 0)).save(r'" +
                                 xlsx +
                                 ".png')\n"
                                 "ws.add_image(Image(r'" +
                                 xlsx +
                                 ".png'), 'C3')\n"
                                 "wb.save(r'" +
                                 xlsx + "')\n"),
              "");
    struct Case {
        const char* name;
        std::string path;
        const char* b2;
        const char* b3;
        bool formula;
        int fixedRows;
        int mergedTo;
    };
    const std::string data = qvtest::TestData("/office/");
    const Case cases[] = {
        {"xlsx made by openpyxl", xlsx, "1.500", "3", true, 1, 3},
        {"ods fixture", data + "sample.ods", "1.5", "3", true, 0, 3},
        // The .xls reader takes values and dates only: no formats, no merges.
        {"xls fixture", data + "sample.xls", "1.5", "3", false, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TZuroRova* grid = MakeGrid();
        ASSERT_TRUE(grid->ImportFromExcelFile(AnsiString(c.path.c_str()), Variant::Null(), true));
        EXPECT_EQ(grid->GetColCount(), c.mergedTo + 1);
        EXPECT_EQ(grid->GetRowCount(), 4);
        EXPECT_EQ(grid->GetFixedRows(), c.fixedRows);
        EXPECT_EQ(Shown(grid, 0, 0), "Name");
        EXPECT_EQ(Shown(grid, 1, 0), "Value");
        EXPECT_EQ(Shown(grid, 2, 0), "merged");
        EXPECT_EQ(grid->GetCells(2, 0)->GetEndCol(), c.mergedTo);
        EXPECT_EQ(Shown(grid, 0, 1), "x");
        EXPECT_EQ(Shown(grid, 1, 1), c.b2);
        EXPECT_EQ(Shown(grid, 1, 2), c.b3);
        EXPECT_EQ(!grid->GetCells(1, 2)->GetFormula().IsEmpty(), c.formula);
        const Variant date = grid->GetCells(0, 3)->Value;
        EXPECT_EQ(date.VType(), varDate);
        EXPECT_EQ(date.AsDouble(), 45429);
        // The picture anchored at C3 lands in that cell as a metafile.
        if (c.fixedRows == 1) {
            const TZuroRovaCell* pictured = grid->ReadCell(2, 2);
            ASSERT_NE(pictured, nullptr);
            const TGraphic* graphic = pictured->GetGraphic();
            ASSERT_NE(dynamic_cast<const TMetafile*>(graphic), nullptr);
            EXPECT_EQ(graphic->GetWidth(), 12);
            EXPECT_EQ(graphic->GetHeight(), 6);
        }
    }
}

// An .ods whose cells take their looks from common and automatic styles
// comes into the grid as an .xlsx does: formats, fonts, fills, borders,
// alignment, and its picture in the cell under the frame.
TEST_F(GridImportFiles, OdsStyles) {
    const std::string ods = (dir_ / "styled.ods").string();
    ASSERT_EQ(qvtest::RunPython3File(qvtest::TestData("/office/make_styled_ods.py"), {ods}), "");
    TZuroRova* grid = MakeGrid();
    ASSERT_TRUE(grid->ImportFromExcelFile(AnsiString(ods.c_str()), Variant::Null(), true));

    TZuroRovaCell* title = grid->GetCells(0, 0);
    EXPECT_EQ(Utf8(title->Value.TextValue()), "Title");
    EXPECT_EQ(title->GetHorizontalAlignment(), haCenter);
    EXPECT_TRUE(title->CalcFont().GetStyle().Contains(fsBold));
    EXPECT_EQ(title->CalcFont().GetSize(), 14);
    EXPECT_EQ(Utf8(title->CalcFont().GetName()), "DejaVu Serif");
    EXPECT_EQ(title->GetColor(), static_cast<TColor>(0x0000FF));

    struct {
        const char* name;
        int col, row;
        const char* shown;
    } const texts[] = {
        {"GroupedDecimals", 0, 1, "1,234.50"}, {"LongDate", 1, 1, "17/05/2024"},
        {"ColumnDefaultStyle", 2, 1, "3.25"},  {"MappedNegative", 0, 2, "(2.5)"},
        {"Percentage", 1, 2, "12.5%"},
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(t.name);
        EXPECT_EQ(Shown(grid, t.col, t.row), t.shown);
    }
    TZuroRovaCellOuterBorder* box = grid->GetCells(0, 1)->ReadFOuterBorder();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetColor(), static_cast<TColor>(0xFF0000));
    const TZuroRovaCell* negative = grid->ReadCell(0, 2);
    ASSERT_NE(negative, nullptr);
    EXPECT_TRUE(negative->CalcFont().GetStyle().Contains(fsItalic));
    EXPECT_EQ(negative->CalcFont().GetColor(), static_cast<TColor>(0x00FF00));

    // The frame lies 1.1in from the left, past column A's inch: in B1.
    const TZuroRovaCell* pictured = grid->ReadCell(1, 0);
    ASSERT_NE(pictured, nullptr);
    const TGraphic* graphic = pictured->GetGraphic();
    ASSERT_NE(dynamic_cast<const TMetafile*>(graphic), nullptr);
    EXPECT_EQ(graphic->GetWidth(), 12);
    EXPECT_EQ(graphic->GetHeight(), 6);
}

// A grid with a picture exported through the server and imported again:
// the picture comes back in its cell, the values and width with it.
TEST_F(GridImportFiles, RoundTrip) {
    const std::string xlsx = (dir_ / "round.xlsx").string();
    TZuroRova* source = MakeGrid();
    source->SetColCount(4);
    source->SetRowCount(4);
    source->SetFixedCols(0);
    source->SetFixedRows(0);
    source->GetAbsoluteCells(0, 0)->SetValue(Variant(2.5));
    source->GetAbsoluteCells(1, 0)->SetValue(Variant(WideString(u"text")));
    source->SetColWidths(1, 100);
    TBitmap bitmap;
    bitmap.SetSize(20, 10);
    source->GetAbsoluteCells(2, 1)->SetGraphic(&bitmap);
    ASSERT_TRUE(source->ExportToExcelFile(AnsiString(xlsx.c_str())));

    TZuroRova* grid = MakeGrid();
    ASSERT_TRUE(grid->ImportFromExcelFile(AnsiString(xlsx.c_str()), Variant::Null(), false));
    EXPECT_EQ(grid->GetCells(0, 0)->Value.AsDouble(), 2.5);
    EXPECT_EQ(Shown(grid, 1, 0), "text");
    EXPECT_EQ(grid->GetColWidths(1), 100);
    const TZuroRovaCell* pictured = grid->ReadCell(2, 1);
    ASSERT_NE(pictured, nullptr);
    ASSERT_NE(pictured->GetGraphic(), nullptr);
    EXPECT_EQ(pictured->GetGraphic()->GetWidth(), 20);
    EXPECT_EQ(pictured->GetGraphic()->GetHeight(), 10);
}

// A damaged workbook is refused in the workbook reader's words, shown to
// the user: the file and the cause, with the grid as it was.
TEST_F(GridImportFiles, DamagedWorkbooksAreRefusedNamingFileAndCause) {
    ASSERT_EQ(qvtest::RunPython3File(qvtest::TestData("/office/make_damaged_workbooks.py"),
                                     {dir_.string()}),
              "");
    struct Case {
        const char* name;
        const char* file;
        const char* cause;
    };
    const Case cases[] = {
        {"a stored entry whose checksum fails", "checksum.xlsx",
         "its bytes do not match their checksum"},
        {"a deflated entry changed", "inflate.xlsx", "is damaged"},
        {"an archive cut inside an entry", "cut.xlsx", "cut short"},
        {"a part declaring a document type", "doctype.xlsx", "declares a document type"},
        {"a part nesting too deep", "deep.xlsx", "nests elements deeper than 256"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = (dir_ / c.file).string();
        const std::string told = Refusal(file);
        EXPECT_EQ(told.rfind("The workbook " + file + " cannot be read: ", 0), 0u) << told;
        EXPECT_NE(told.find(c.cause), std::string::npos) << told;
    }
    // The same workbook undamaged reads.
    TZuroRova* grid = MakeGrid();
    const int sh = grid->GetSpreadsheetHeaders() ? 1 : 0;
    ASSERT_TRUE(grid->ImportFromExcelFile(AnsiString((dir_ / "whole.xlsx").string().c_str()),
                                          Variant::Null(), false));
    EXPECT_EQ(grid->GetCells(sh, 1998 + sh)->Value.AsDouble(), 1999 * 37 % 1000);
}

} // namespace
} // namespace zrtest

namespace zrtest {
namespace {

// Files small on disk and large in what a careless import makes of them
// (tests/data/office/make_hostile_workbooks.py): the import visits only the
// cells a sheet holds, charges each cell the text it shows, however many
// cells share it in the file, and a file that would cost more than the
// load's ceiling leaves the grid as it was, saying why.
TEST_F(GridImportFiles, HostileFilesStayWithinTheCeiling) {
    TLoadCeilingScope ceiling(int64_t(32) << 20);
    ASSERT_EQ(qvtest::RunPython3File(qvtest::TestData("/office/make_hostile_workbooks.py"),
                                     {dir_.string()}),
              "");
    const auto path = [&](const char* name) { return AnsiString((dir_ / name).string().c_str()); };
    {
        SCOPED_TRACE("two cells at far corners: two grid cells, one step each");
        TZuroRova* grid = MakeGrid();
        std::vector<int32_t> steps;
        int32_t total = 0;
        grid->OnImportProgress = [&](TZuroRova*, int32_t step, int32_t all, bool&) {
            steps.push_back(step);
            total = all;
        };
        const int sh = grid->GetSpreadsheetHeaders() ? 1 : 0;
        ASSERT_TRUE(grid->ImportFromExcelFile(path("corners_fan4096.xlsx"), Variant::Null(), true));
        EXPECT_EQ(grid->GetColCount(), 4096 + sh);
        EXPECT_EQ(grid->GetRowCount(), 4096 + sh);
        EXPECT_EQ(grid->UsedCells->Count(), 2);
        EXPECT_EQ(grid->GetCells(sh, sh)->Value.AsDouble(), 1);
        EXPECT_EQ(grid->GetCells(4095 + sh, 4095 + sh)->Value.AsDouble(), 2);
        EXPECT_EQ(total, 5);
        EXPECT_EQ(steps, (std::vector<int32_t>{1, 2, 3, 4, 5}));
    }
    {
        SCOPED_TRACE("one long text shown by a hundred cells, within the budget");
        TZuroRova* grid = MakeGrid();
        const int sh = grid->GetSpreadsheetHeaders() ? 1 : 0;
        ASSERT_TRUE(
            grid->ImportFromExcelFile(path("long_text_100_cells.xlsx"), Variant::Null(), false));
        EXPECT_EQ(grid->GetRowCount(), 100 + sh);
        EXPECT_EQ(grid->GetCells(sh, 99 + sh)->Value.TextValue().Length(), 100000);
    }
    {
        // A thousand copies would take 200 MB, the ceiling a sixth of that.
        SCOPED_TRACE("one long text shown by a thousand cells: held, and charged, once");
        TZuroRova* grid = MakeGrid();
        const int sh = grid->GetSpreadsheetHeaders() ? 1 : 0;
        ASSERT_TRUE(
            grid->ImportFromExcelFile(path("long_text_1000_cells.xlsx"), Variant::Null(), false));
        EXPECT_EQ(grid->GetRowCount(), 1000 + sh);
        const Variant& first = grid->GetCells(sh, sh)->Value;
        EXPECT_EQ(first.OleText().Length(), 100000);
        for (int row : {1, 500, 999}) {
            const Variant& shown = grid->GetCells(sh, row + sh)->Value;
            EXPECT_EQ(&shown.OleText(), &first.OleText()) << "row " << row;
        }
        // Its file writes the text once for each cell, 100 MB: refused under
        // this ceiling, and nothing written.
        const std::string file = (dir_ / "long.ini").string();
        try {
            grid->SaveToIniFile(AnsiString(file.c_str()));
            ADD_FAILURE() << "the save was made";
        } catch (const EWriteError& e) {
            EXPECT_EQ(e.Message.Pos("The grid's file cannot be written: it would take about"), 1)
                << e.Message.std_str();
        }
        EXPECT_FALSE(fs::exists(file));
    }
    {
        SCOPED_TRACE("one short text shown by a hundred thousand cells: the cells fit");
        TZuroRova* grid = MakeGrid();
        const int sh = grid->GetSpreadsheetHeaders() ? 1 : 0;
        ASSERT_TRUE(grid->ImportFromExcelFile(path("short_text_100000_cells.xlsx"), Variant::Null(),
                                              false));
        EXPECT_EQ(grid->UsedCells->Count(), 100000);
        const Variant& first = grid->GetCells(sh, sh)->Value;
        EXPECT_EQ(Utf8(first.OleText()), "x");
        EXPECT_EQ(&grid->GetCells(sh, 99999 + sh)->Value.OleText(), &first.OleText());
    }
    for (const char* name : {"shared_format.xlsx", "shared_format.ods"}) {
        // A copy in each of its thousand cells would take 60 MB in the
        // workbook and twice that in the grid; the ceiling is 32 MB.
        SCOPED_TRACE(std::string(name) + ": one long format on a thousand cells, held once");
        qvtest::MessageRecorder messages;
        TZuroRova* grid = MakeGrid();
        const int sh = grid->GetSpreadsheetHeaders() ? 1 : 0;
        ASSERT_TRUE(grid->ImportFromExcelFile(path(name), Variant::Null(), false))
            << (messages.shown.empty() ? std::string() : messages.shown[0].std_str());
        EXPECT_EQ(grid->UsedCells->Count(), 1000);
        const std::string literal(60000, 'q');
        const WideString* shared = grid->GetCells(sh, sh)->OwnFormat();
        ASSERT_NE(shared, nullptr);
        EXPECT_TRUE(Utf8(*shared) == "0\"" + literal + "\"");
        for (int row : {0, 50, 99}) {
            for (int col : {0, 9}) {
                EXPECT_EQ(grid->GetCells(col + sh, row + sh)->OwnFormat(), shared)
                    << col << "," << row;
            }
        }
        EXPECT_TRUE(Shown(grid, 9 + sh, 99 + sh) == "10" + literal);
    }
    for (const char* name : {"many_texts.xlsx", "many_cells.xlsx", "blank_sheet.xlsx",
                             "repeat_cell.ods", "repeat_to_cap.ods"}) {
        SCOPED_TRACE(name);
        // The workbook's reader may refuse first, in its own words.
        const std::string told = Refusal((dir_ / name).string());
        EXPECT_TRUE(told.find("memory") != std::string::npos ||
                    told.find("a file of its size") != std::string::npos)
            << told;
    }
}

} // namespace
} // namespace zrtest
