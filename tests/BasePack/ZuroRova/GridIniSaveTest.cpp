// Saving a grid as a grid file: the sections and lines written for the
// grid's settings, its rows, columns and cells, and the text form of the
// file and of a string list.

#include "ZuroRovaTestSupport.h"

#include "platform/gui/Printers.h"
#include "platform/gui/Services.h"
#include "platform/gui/Windows.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

using zrtest::W;

// A saved grid read back as its section headings in order and the lines of
// each section.
struct Saved {
    // The map orders its keys by bytes, so the order in the file is kept only here.
    std::vector<std::string> headings;
    std::map<std::string, std::vector<std::string>> sections;

    // A section that is absent and one with no lines give the same empty result, so tests that
    // care about presence look at `headings`. The static vector lets a missing section return a
    // valid reference. A returned reference to a present section lives only as long as this Saved.
    const std::vector<std::string>& Lines(const std::string& section) const {
        static const std::vector<std::string> none;
        const auto it = sections.find(section);
        return it == sections.end() ? none : it->second;
    }
    bool Has(const std::string& section, const std::string& line) const {
        const auto& lines = Lines(section);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // The lines of a section whose key is `key`.
    std::vector<std::string> Keyed(const std::string& section, const std::string& key) const {
        std::vector<std::string> out;
        for (const std::string& line : Lines(section)) {
            // The comparison covers the key and its "=", so "Format" finds "Format=0.0" but not a
            // longer key that begins with the same letters. A line shorter than that simply
            // compares unequal.
            if (line.compare(0, key.size() + 1, key + "=") == 0) {
                out.push_back(line);
            }
        }
        return out;
    }
    // Looks at headings rather than lines, so it also sees a section that was written with nothing
    // in it.
    bool HasAnyPrefixed(const std::string& prefix) const {
        return std::any_of(headings.begin(), headings.end(),
                           [&](const std::string& h) { return h.rfind(prefix, 0) == 0; });
    }
};

// Splits the text form: a heading, its lines, one empty line after each
// section. Fails the test on anything else.
Saved Parse(const std::vector<std::string>& lines) {
    Saved out;
    std::string current;
    // The flag is the parser's whole state. The lines "[A]", "x=1", "", "[B]", "" give headings A
    // and B, with x=1 under A and nothing under B; a second empty line in a row would be tested as
    // a heading and fail.
    bool expectHeading = true;
    for (const std::string& line : lines) {
        if (expectHeading) {
            // EXPECT is used because gtest's ASSERT macros return without a value and so do not
            // compile in a function that returns Saved.
            EXPECT_TRUE(line.size() >= 2 && line.front() == '[' && line.back() == ']')
                << "not a heading: " << line;
            current = line.substr(1, line.size() - 2);
            out.headings.push_back(current);
            // Indexing creates the entry, so a section without lines is still present in the map.
            out.sections[current];
            expectHeading = false;
        } else if (line.empty()) {
            expectHeading = true;
        } else {
            out.sections[current].push_back(line);
        }
    }
    // The flag is set again only by an empty line, so a list that stops right after a key line
    // fails here. A list with no lines at all passes, as the flag starts out true.
    EXPECT_TRUE(expectHeading) << "the last section has no empty line after it";
    return out;
}

std::vector<std::string> ListLines(const TStrings& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.Count(); ++i) {
        out.push_back(list.Get(i).std_str());
    }
    return out;
}

// Saves a grid in two ways: SaveStrings goes through a string list and Parse, for tests on
// sections and lines, while SaveFileBytes goes through a real file, for tests on exact bytes.
class GridIniSave : public zrtest::GridTest {
protected:
    void SetUp() override {
        // The base set-up runs first because grid_ is used straight after it.
        GridTest::SetUp();
        // These two settings apply to grid_ only; a grid a test makes with MakeGrid does not get
        // them.
        grid_->SetFixedCols(1);
        grid_->SetFixedRows(1);
        // The process id keeps test processes that run at the same time out of each other's files.
        // Tests within one process reuse the name, which works because TearDown removes the
        // directory.
        dir_ =
            std::filesystem::temp_directory_path() / ("GridIniSave_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        // With an error code, remove_all reports a failure there instead of throwing, so the base
        // tear-down below still runs.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        GridTest::TearDown();
    }

    // Without an argument the fixture's own grid is saved. Since the result goes through Parse, a
    // test that calls this also checks the layout of headings and empty lines.
    Saved SaveStrings(TZuroRova* grid = nullptr) {
        TStringList list;
        EXPECT_TRUE((grid ? grid : grid_)->SaveToIniStrings(&list));
        return Parse(ListLines(list));
    }
    std::string SaveFileBytes(const char* name) {
        const std::string path = (dir_ / name).string();
        EXPECT_TRUE(grid_->SaveToIniFile(AnsiString(path)));
        // Binary mode and a plain byte copy keep the byte-order mark and the CR LF pairs for the
        // tests to compare.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::filesystem::path dir_;
};

// Copies the literals into strings, so that EXPECT_EQ compares text and not pointers. The copy
// also makes it fine to pass the c_str() of a temporary, which lives until the end of the full
// expression.
std::vector<std::string> Expected(std::initializer_list<const char*> lines) {
    return std::vector<std::string>(lines.begin(), lines.end());
}

// The sections written for each kind of grid, each on a fresh grid.
TEST_F(GridIniSave, Sections) {
    {
        SCOPED_TRACE("a bare grid: four sections, the machine and the settings");
        // A separate grid of 5 by 5 is used so that nothing set on grid_ can add a section.
        TZuroRova* bare = MakeGrid("Bare", 5, 5);
        const Saved saved = SaveStrings(bare);
        EXPECT_EQ(saved.headings, Expected({"Grid", "PrintFooter", "PrintHeader", "Windows"}));
        const auto& grid = saved.Lines("Grid");
        ASSERT_FALSE(grid.empty());
        // The About line has to come first; the other Grid lines below are checked for presence,
        // not position.
        EXPECT_EQ(grid.front(), "About=v3.4.4.9 GCC Linux");
        EXPECT_TRUE(saved.Has("Grid", "ExportTag=ZuroRovaTag"));
        EXPECT_TRUE(saved.Has("Grid", "AbsoluteColCount=5"));
        // The place before the first digit belongs to the sign: a space for zero and positive
        // numbers, a minus for negative ones, as in the -2.5 case of TypedValues.
        EXPECT_TRUE(saved.Has("Grid", "PrintMargins.Left= 0.00000000000000E+0000"));
        // An empty format and the general alignment write no line.
        EXPECT_TRUE(saved.Keyed("Grid", "Format").empty());
        EXPECT_TRUE(saved.Keyed("Grid", "HorizontalAlignment").empty());
        EXPECT_EQ(saved.Lines("PrintHeader").back(), "Distance= 0.00000000000000E+0000");
        // The kernel's release numbers name the system; the screen's
        // resolution, as the grid's canvas would draw on it.
        struct utsname system {};
        ASSERT_EQ(uname(&system), 0);
        const auto& windows = saved.Lines("Windows");
        // Printer lines may follow on a machine whose printer answers, so the count is a lower
        // bound and only the first three lines are checked. PrinterKeys checks the rest with a
        // printer of its own.
        ASSERT_GE(windows.size(), 3u);
        const std::string& version = windows[0];
        // The version numbers are the key and the system's name is the value, so the line is split
        // at its first "=".
        const std::size_t eq = version.find('=');
        ASSERT_NE(eq, std::string::npos);
        EXPECT_EQ(version.substr(eq + 1), system.sysname);
        int major = -1, minor = -1, patch = -1;
        char tail = 0;
        // The trailing %c catches leftovers: "5.15.0" converts three items, while "5.15.0-91"
        // would convert a fourth and return 4. The key must therefore be exactly three numbers.
        EXPECT_EQ(
            std::sscanf(version.substr(0, eq).c_str(), "%d.%d.%d%c", &major, &minor, &patch, &tail),
            3)
            << version;
        // Only major and minor are matched against the running kernel. The closing dot matters:
        // without it a written 5.1 would also match a release of 5.15.
        EXPECT_EQ(std::string(system.release)
                      .rfind(std::to_string(major) + "." + std::to_string(minor) + ".", 0),
                  0u)
            << system.release;
        // The two strings are built while the device context is held, and it is released before
        // the comparisons.
        HDC screen = GetDC(nullptr);
        const std::string dpiX = "LOGPIXELSX=" + std::to_string(GetDeviceCaps(screen, LOGPIXELSX));
        const std::string dpiY = "LOGPIXELSY=" + std::to_string(GetDeviceCaps(screen, LOGPIXELSY));
        ReleaseDC(nullptr, screen);
        EXPECT_EQ(windows[1], dpiX);
        EXPECT_EQ(windows[2], dpiY);
    }
    {
        SCOPED_TRACE("a formula cell writes Formula and no Value; an empty cell nothing");
        grid_->GetAbsoluteCells(1, 1)->SetValue(Variant(2.0));
        TZuroRovaCell* f = grid_->GetAbsoluteCells(2, 1);
        f->SetFormula(W("2*3"));
        // Shows that the formula did yield a value, so the missing Value line for 2 1 is not just
        // the result of a cell that holds none.
        ASSERT_EQ(static_cast<double>(f->Value), 6.0);
        grid_->GetAbsoluteCells(3, 4); // exists, holds nothing
        const Saved saved = SaveStrings();
        // The key is the two indexes of GetAbsoluteCells in the same order, so cell (2, 1) is
        // written as "2 1".
        EXPECT_EQ(saved.Lines("Formula"), Expected({"2 1=2*3"}));
        EXPECT_EQ(saved.Lines("Value"), Expected({"1 1=005 2.00000000000000E+0000"}));
        // An empty cell could leak into any section, so all of them are searched. rfind with
        // position 0 matches only at the start of a line, and the "=" keeps a key such as "3 40"
        // out.
        for (const auto& [section, lines] : saved.sections) {
            for (const std::string& line : lines) {
                EXPECT_NE(line.rfind("3 4=", 0), 0u) << section << ": " << line;
            }
        }
        // The blocks of this test share grid_, so each block that uses it clears up before the
        // next one saves.
        grid_->Reset();
    }
    {
        SCOPED_TRACE("hidden lines write their flag and the size they hold");
        // The sizes are set before anything is hidden, while index 3 still means the absolute
        // column 3. Different widths, 100 and 90, show which column each line came from.
        grid_->SetColWidths(2, 100);
        grid_->SetColWidths(3, 90);
        grid_->HideColumn(2);
        grid_->SetRowHeights(3, 40);
        grid_->HideRow(3);
        const Saved saved = SaveStrings();
        // The key alone is the flag and the value stays empty. The exact match also shows that
        // shown columns write no line here.
        EXPECT_EQ(saved.Lines("Col.Visible"), Expected({"2="}));
        // The shown column 3 (now visible 2) by the base's widths, the
        // hidden one by its column object.
        EXPECT_TRUE(saved.Has("Col.Width", "2=100"));
        EXPECT_TRUE(saved.Has("Col.Width", "3=90"));
        EXPECT_EQ(saved.Lines("Row.Visible"), Expected({"3="}));
        EXPECT_TRUE(saved.Has("RowHeights", "3=40"));
        EXPECT_TRUE(saved.Has("Grid", "AbsoluteColCount=26"));
        grid_->ShowHiddenColumn(0);
        grid_->ShowHiddenRow(0);
        grid_->Reset();
    }
    {
        SCOPED_TRACE("own fixed-rows colours; own fonts equal to the grid's write nothing");
        // The first argument chooses the part of the column: true goes to Col.FixedRowsColor and
        // false to Col.Color, as the lines expected below show. Colours are written as decimal
        // numbers, clRed as 255.
        grid_->GetAbsoluteCols(1)->SetColor(true, clRed);
        grid_->GetAbsoluteCols(2)->SetColor(false, clBlue);
        grid_->GetAbsoluteCols(3)->SetParentFont(false, false);
        grid_->GetAbsoluteCols(4)->SetFont(true, grid_->GridFont());
        TFont bigger;
        // Starts from a copy of the grid's font and changes the size alone, so column 5 must write
        // a size and no name, charset, pitch, style or colour.
        bigger.Assign(&grid_->GridFont());
        bigger.SetSize(grid_->GridFont().GetSize() + 4);
        grid_->GetAbsoluteCols(5)->SetFont(false, bigger);
        // Without these two checks the missing font lines could simply mean that the columns had
        // no font of their own.
        ASSERT_TRUE(grid_->GetAbsoluteCols(3)->IsFontStored(false));
        ASSERT_TRUE(grid_->GetAbsoluteCols(4)->IsFontStored(true));
        const Saved saved = SaveStrings();
        EXPECT_EQ(saved.Lines("Col.FixedRowsColor"), Expected({"1=255"}));
        EXPECT_EQ(saved.Lines("Col.Color"),
                  Expected({("2=" + std::to_string(static_cast<int>(clBlue))).c_str()}));
        EXPECT_EQ(saved.Lines("Col.Font.Size"),
                  Expected({("5=" + std::to_string(bigger.GetSize())).c_str()}));
        EXPECT_FALSE(saved.HasAnyPrefixed("Col.FixedRowsFont."));
        for (const char* section : {"Col.Font.Name", "Col.Font.Charset", "Col.Font.Pitch",
                                    "Col.Font.Style", "Col.Font.Color"}) {
            EXPECT_TRUE(saved.Lines(section).empty()) << section;
        }
        grid_->Reset();
    }
    {
        SCOPED_TRACE("sections in order of their names, letters folded, then by bytes");
        // The changes are made in an order unlike that of the headings, so a writer that followed
        // the order of the changes would fail.
        grid_->SetRowHeights(2, 40);
        grid_->HideRow(2);
        grid_->GetAbsoluteCols(1)->SetColor(true, clRed);
        TFont bigger;
        bigger.Assign(&grid_->GridFont());
        bigger.SetSize(grid_->GridFont().GetSize() + 4);
        grid_->GetAbsoluteCols(2)->SetFont(false, bigger);
        grid_->GetAbsoluteCols(2)->SetFormat(false, W("0.0"));
        grid_->SetColWidths(3, 100);
        grid_->HideColumn(3);
        grid_->PrintHeader->GetLines()->Add("top");
        TZuroRovaCell* cell = grid_->GetAbsoluteCells(1, 1);
        cell->GetFont()->SetSize(20);
        cell->SetFormat(W("0"));
        cell->SetValue(Variant(1.0));
        const Saved saved = SaveStrings();
        // Some neighbours show the rule: "Col.FixedRowsColor" precedes "Col.Font.Size" because i
        // comes before o, "PrintHeader" precedes the longer "PrintHeader.Lines", and "Row.Visible"
        // precedes "RowHeights" because the dot sorts before letters.
        EXPECT_EQ(saved.headings,
                  Expected({"Cell.Font.Size", "Cell.Format", "Col.FixedRowsColor", "Col.Font.Size",
                            "Col.Format", "Col.Visible", "Col.Width", "Grid", "PrintFooter",
                            "PrintHeader", "PrintHeader.Lines", "Row.Visible", "RowHeights",
                            "Value", "Windows"}));
        grid_->PrintHeader->GetLines()->Clear();
        grid_->ShowHiddenColumn(0);
        grid_->ShowHiddenRow(0);
        grid_->Reset();
    }
    {
        SCOPED_TRACE("a multi-line hint and header line are written unchanged");
        // Cell text has its line breaks replaced by the export tag, but a hint and a header line
        // keep theirs. In the file, "second" therefore stands on a line without a key.
        grid_->GetAbsoluteCells(1, 1)->SetHint("first\r\nsecond");
        grid_->PrintHeader->GetLines()->Add("top\r\nline");
        const std::string bytes = SaveFileBytes("hint.ini");
        // The search text runs through the empty line that ends the section, so it also proves
        // that nothing follows the hint there.
        EXPECT_NE(bytes.find("[Hint]\r\n1 1=first\r\nsecond\r\n\r\n"), std::string::npos);
        EXPECT_NE(bytes.find("[PrintHeader.Lines]\r\n0=top\r\nline\r\n\r\n"), std::string::npos);
        grid_->PrintHeader->GetLines()->Clear();
        grid_->Reset();
    }
}

// The machine section names the current printer's resolution and page in
// device pixels, in its orientation; a printer that cannot answer leaves
// them out of a save that still succeeds.
TEST_F(GridIniSave, PrinterKeys) {
    // The test keeps its own pointer to the service, so it can change the resolution and queues
    // while the service is installed.
    auto recording = std::make_shared<RecordingPrinter>(300);
    // The service and the current printer are both replaced beyond this test's own objects, so the
    // previous ones are kept and put back at the end.
    const auto previousService = SetPrinterService(recording);
    auto previousPrinter = SetPrinter(nullptr);
    {
        SCOPED_TRACE("a printer at 300 dpi with an A4 sheet");
        const Saved saved = SaveStrings();
        const auto& windows = saved.Lines("Windows");
        // Three lines for the system and the screen, then four for the printer.
        ASSERT_EQ(windows.size(), 7u);
        // The page fits a sheet of 595 by 842 points: 595 * 300 / 72 = 2479.2 and 842 * 300 / 72 =
        // 3508.3. A width worked out from 210 mm would round to 2480.
        EXPECT_EQ(std::vector<std::string>(windows.begin() + 3, windows.end()),
                  Expected({"PrinterLOGPIXELSX=300", "PrinterLOGPIXELSY=300", "PageWidth=2479",
                            "PageHeight=3508"}));
    }
    {
        SCOPED_TRACE("the current printer: a queue chosen, in landscape");
        recording->destinations = {"Queue"};
        recording->dpi = 150;
        SetPrinter(nullptr);
        Printer()->SetPrinterIndex(1);
        Printer()->SetOrientation(poLandscape);
        const Saved saved = SaveStrings();
        const auto& windows = saved.Lines("Windows");
        ASSERT_EQ(windows.size(), 7u);
        // Landscape swaps the sides, and half the resolution halves them: 842 * 150 / 72 = 1754.2
        // across and 595 * 150 / 72 = 1239.6, rounded to 1240, down.
        EXPECT_EQ(std::vector<std::string>(windows.begin() + 3, windows.end()),
                  Expected({"PrinterLOGPIXELSX=150", "PrinterLOGPIXELSY=150", "PageWidth=1754",
                            "PageHeight=1240"}));
    }
    {
        SCOPED_TRACE("a printer without a page");
        recording->dpi = 0;
        SetPrinter(nullptr);
        const Saved saved = SaveStrings();
        const auto& windows = saved.Lines("Windows");
        // All four printer lines go together; the resolution is not written without the page.
        // SaveStrings has already checked that the save returned true.
        EXPECT_EQ(windows.size(), 3u);
        EXPECT_TRUE(saved.Keyed("Windows", "PageWidth").empty());
    }
    SetPrinter(std::move(previousPrinter));
    SetPrinterService(previousService);
}

// One row of the TypedValues table; the name appears in the trace when the row fails.
struct TypedCase {
    const char* name;
    Variant value;
    const char* line; // null: no line
};

// Cell values as Value lines, with the grid's export tag in text.
TEST_F(GridIniSave, TypedValues) {
    // A line holds the key, a type code of three hexadecimal digits and the value, so type ten is
    // 00A. Integers and currency use the same number form as reals and differ only by code; 15000
    // currency units at four decimals are 1.5. Null is its code alone, and text follows its code
    // directly, with CR LF replaced as one break by one tag.
    const std::vector<TypedCase> cases = {
        {"a real", Variant(1.5), "1 1=005 1.50000000000000E+0000"},
        {"a 32-bit integer", Variant(5), "1 1=003 5.00000000000000E+0000"},
        {"a negative real", Variant(-2.5), "1 1=005-2.50000000000000E+0000"},
        {"currency in units", Variant::FromCurrency(15000), "1 1=006 1.50000000000000E+0000"},
        {"null", Variant::Null(), "1 1=001"},
        {"the division error", Variant::FromError(kErrorDiv0Code), "1 1=00A-2146826281"},
        {"text with a line break", Variant(W("a\r\nb")), "1 1=008aZuroRovaTagb"},
        {"text beyond ASCII as UTF-8", Variant(W("\xCE\xB1")), "1 1=008\xCE\xB1"},
        {"empty", Variant(), nullptr},
    };
    for (const TypedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's value, so the one line expected below can only come from this
        // case.
        grid_->Reset();
        grid_->GetAbsoluteCells(1, 1)->SetValue(c.value);
        const Saved saved = SaveStrings();
        if (c.line == nullptr) {
            EXPECT_TRUE(saved.Lines("Value").empty());
        } else {
            EXPECT_EQ(saved.Lines("Value"), Expected({c.line}));
        }
    }
    {
        SCOPED_TRACE("another export tag, and 8-bit custom data of a column");
        grid_->Reset();
        grid_->SetExportTag("<br>");
        grid_->GetAbsoluteCells(1, 1)->SetValue(Variant(W("a\r\nb")));
        // 8-bit text gets the code 100 where wide text gets 008, but its line breaks are replaced
        // by the same tag.
        grid_->GetAbsoluteCols(2)->CustomData = Variant(AnsiString("x\r\ny"));
        const Saved saved = SaveStrings();
        EXPECT_EQ(saved.Lines("Value"), Expected({"1 1=008a<br>b"}));
        EXPECT_EQ(saved.Lines("Col.CustomData"), Expected({"2=100x<br>y"}));
        // The tag in use is saved with the grid, so the file itself tells what stands for a line
        // break in its text.
        EXPECT_TRUE(saved.Has("Grid", "ExportTag=<br>"));
    }
}

// The attributes a cell keeps in its record, spans and pictures.
TEST_F(GridIniSave, CellAttributes) {
    // The attributes are all set on one cell and saved once, so the lines also show that each ends
    // up in its own section.
    TZuroRovaCell* cell = grid_->GetAbsoluteCells(2, 3);
    cell->SetReadOnly(true);
    cell->SetEnabled(false);
    cell->SetCheckBox(true);
    cell->SetCheckBoxChecked(true);
    cell->SetMaxLength(7);
    cell->SetHorizontalAlignment(haRight);
    cell->SetFormat(W("0.00"));
    cell->GetInnerBorder()->SetWidthLeft(2);
    cell->GetInnerBorder()->SetColorTop(clRed);
    TBitmap bitmap;
    bitmap.SetSize(2, 1);
    cell->SetGraphic(&bitmap);
    grid_->DoMergeAbsolute(4, 4, 6, 5);
    const Saved saved = SaveStrings();
    // Switches are written as 2 for true and 1 for false, so a false that was set, as for Enabled,
    // still has a line. One that was never set, such as WordWrap below, has none.
    EXPECT_EQ(saved.Lines("Cell.ReadOnly"), Expected({"2 3=2"}));
    EXPECT_EQ(saved.Lines("Cell.Enabled"), Expected({"2 3=1"}));
    EXPECT_EQ(saved.Lines("Cell.CheckBox"), Expected({"2 3=2"}));
    EXPECT_EQ(saved.Lines("Cell.CheckBoxChecked"), Expected({"2 3=2"}));
    // A check box sets the cell's button off, and that code is kept.
    EXPECT_EQ(saved.Lines("Cell.Button"), Expected({"2 3=1"}));
    // The length is written one higher than it was set: 7 becomes 8.
    EXPECT_EQ(saved.Lines("Cell.MaxLength"), Expected({"2 3=8"}));
    EXPECT_EQ(saved.Lines("Cell.HorizontalAlignment"), Expected({"2 3=3"}));
    EXPECT_EQ(saved.Lines("Cell.Format"), Expected({"2 3=0.00"}));
    // The key is the first corner of the merged range and the value the opposite one, from 4 4 to
    // 6 5.
    EXPECT_EQ(saved.Lines("Unions"), Expected({"4 4=6 5"}));
    const TZuroRovaCellInnerBorder& b = *cell->ReadFInnerBorder();
    char border[256];
    // Four widths come first, starting with the left one, then eight colours: left, top, right,
    // bottom and the four corners. Only the left width and the top colour were set; the other
    // colours are read from the cell's border, so their defaults are not fixed here.
    std::snprintf(border, sizeof border, "2 3=2 0 0 0 %d %d %d %d %d %d %d %d",
                  static_cast<int>(b.GetColorLeft()), static_cast<int>(clRed),
                  static_cast<int>(b.GetColorRight()), static_cast<int>(b.GetColorBottom()),
                  static_cast<int>(b.GetColorTopLeft()), static_cast<int>(b.GetColorTopRight()),
                  static_cast<int>(b.GetColorBottomLeft()),
                  static_cast<int>(b.GetColorBottomRight()));
    EXPECT_EQ(saved.Lines("InnerBorders"), Expected({border}));
    EXPECT_TRUE(saved.Lines("OuterBorders").empty());
    // B, not transparent, the transparent colour, then the bitmap file
    // image in hexadecimal ("BM" first).
    const auto& graphic = saved.Lines("Graphic");
    ASSERT_EQ(graphic.size(), 1u);
    // The expected text is built from the graphic the cell holds, not from the local bitmap. The
    // cast to TBitmap below relies on a bitmap having been set above.
    TGraphic* held = cell->GetGraphic();
    ASSERT_NE(held, nullptr);
    TMemoryStream stream;
    held->SaveToStream(&stream);
    char colour[16];
    // The colour is padded to eight digits, so the image starts at the same place whatever the
    // colour is.
    std::snprintf(colour, sizeof colour, "%08X",
                  static_cast<unsigned>(static_cast<TBitmap*>(held)->GetTransparentColor()));
    std::string hex;
    for (int64_t i = 0; i < stream.GetSize(); ++i) {
        // Two digits and the terminating zero.
        char two[3];
        std::snprintf(two, sizeof two, "%02X", stream.Memory()[i]);
        hex += two;
    }
    EXPECT_EQ(hex.substr(0, 4), "424D");
    EXPECT_EQ(graphic[0], std::string("2 3=B0") + colour + hex);
    // Nothing the cell does not hold.
    for (const char* section : {"Cell.Color", "Cell.TextLayout", "Cell.GraphicLayout", "Hint",
                                "Cell.WordWrap", "Cell.CustomData", "Value"}) {
        EXPECT_TRUE(saved.Keyed(section, "2 3").empty()) << section;
    }
}

// A file begins with the byte-order mark and ends every line in CR LF; a
// list gets no mark and is emptied first; an editor that stays open, or a
// file that cannot be written, keeps the target as it was.
TEST_F(GridIniSave, TextFormAndRefusals) {
    grid_->GetAbsoluteCells(1, 1)->SetValue(Variant(1.5));
    const std::string bytes = SaveFileBytes("form.ini");
    ASSERT_GE(bytes.size(), 11u);
    // Three bytes of mark, six of "[Grid]" and two of CR LF make the eleven. Grid comes first
    // because the one cell value adds only the section Value, which sorts later.
    EXPECT_EQ(bytes.substr(0, 11), "\xEF\xBB\xBF[Grid]\r\n");
    // One CR LF ends the last line and the other is the empty line that closes the last section.
    EXPECT_EQ(bytes.substr(bytes.size() - 4), "\r\n\r\n");
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n') {
            ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "a bare LF at byte " << i;
        }
    }

    TStringList list;
    // Stale content that must be gone after the save, which the first line checked below shows.
    list.Add("kept?");
    ASSERT_TRUE(grid_->SaveToIniStrings(&list));
    ASSERT_GT(list.Count(), 0);
    EXPECT_EQ(list.Get(0).std_str(), "[Grid]");
    // Joins the items the way the file does. The comparison needs the grid unchanged between the
    // two saves.
    std::string joined;
    for (int i = 0; i < list.Count(); ++i) {
        joined += list.Get(i).std_str() + "\r\n";
    }
    // Lists and files hold the same text, but for the mark.
    EXPECT_EQ("\xEF\xBB\xBF" + joined, bytes);

    auto* host = new zrtest::RecordingHost(grid_);
    grid_->SetHost(host, true);
    host->editorOpen = true;
    // The refusal has to stop the save before the list is emptied, so "x" survives, and an editor
    // that never closed must not be asked to reopen.
    host->editorRefuses = true;
    TStringList untouched;
    untouched.Add("x");
    EXPECT_FALSE(grid_->SaveToIniStrings(&untouched));
    EXPECT_EQ(ListLines(untouched), Expected({"x"}));
    EXPECT_EQ(host->reopenRequests, 0);
    // With the refusal lifted, the missing list is the only reason left for the save to return
    // false.
    host->editorRefuses = false;
    EXPECT_FALSE(grid_->SaveToIniStrings(nullptr));

    // The count of reopen requests checked at the end must belong to the failed file save alone,
    // not to the calls above.
    host->Reset();
    // The parent directory is never created, so the file cannot be opened. This failure is thrown
    // as an exception, unlike the refusals above, which return false.
    const std::string missing = (dir_ / "no such dir" / "x.ini").string();
    EXPECT_THROW(grid_->SaveToIniFile(AnsiString(missing)), Exception);
    EXPECT_FALSE(std::filesystem::exists(missing));
    // The editor was given its chance to reopen after the failure.
    EXPECT_EQ(host->reopenRequests, 1);
}

} // namespace
