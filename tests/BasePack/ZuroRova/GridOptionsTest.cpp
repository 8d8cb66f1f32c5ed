// The grid's appearance and option settings: options that exclude each
// other, the base grid's option set, the selection's repair, the spreadsheet
// headings, options and style, colours that supersede the cells' own, and
// the default row height after a font change.

#include "ZuroRovaTestSupport.h"
#include "platform/gui/Graphics.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using zrtest::GridTest;
using zrtest::RecordingHost;
using zrtest::Utf8;

// Held as bytes, the width of the option sets in the case tables, so a flag can be combined with a
// set by XOR or assigned to it without a conversion.
constexpr uint8_t kHeadings = TZuroRova::soExcelStyleHeadings;
constexpr uint8_t kHeadingHighlight = TZuroRova::soExcelStyleHeadingHighlight;
constexpr uint8_t kSelectionStyle = TZuroRova::soExcelStyleSelection;
constexpr uint8_t kNavigation = TZuroRova::soExcelStyleNavigation;
constexpr uint8_t kComments = TZuroRova::soExcelStyleComments;

// Compares the four edges one by one. The rectangles here are in cells, not pixels, with Right and
// Bottom naming the last column and row covered.
bool Same(const TRect& a, const TRect& b) {
    return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}

// A grid of 10 columns and 12 rows, no fixed lines, on a recording host.
class GridOptions : public GridTest {
protected:
    // The base fixture runs first because grid_ must exist before a host can be built on it.
    // Setting the host and the counts may itself be recorded, so Reset comes last and a test
    // starts counting repaints from zero.
    void SetUp() override {
        GridTest::SetUp();
        host_ = new RecordingHost(grid_);
        grid_->SetHost(host_, true);
        grid_->SetColCount(10);
        grid_->SetRowCount(12);
        host_->Reset();
    }
    // The qualified call skips the grid's own GetOptions, which returns the pgo bits, and reads
    // the set held by the base class. The tests need both to see what is passed down and what is
    // not.
    TGridOptions BaseOptions() const { return grid_->TCustomGrid::GetOptions(); }
    // The heading row and the heading column, as their repaint asks for them.
    std::vector<TRect> Headings() const {
        // For 10 columns and 12 rows this gives (0,0)-(9,0) and (0,1)-(0,11). The corner cell
        // belongs to the row, so the column starts at row 1 and the two rectangles do not overlap.
        return {TRect(0, 0, grid_->GetColCount() - 1, 0), TRect(0, 1, 0, grid_->GetRowCount() - 1)};
    }
    bool PaintedJustHeadings() const {
        // The size is tested before the elements are read, so a missing repaint gives false
        // instead of an out-of-range access. The order counts too: the heading row must be
        // recorded first, then the column.
        return host_->wholeGrid == 0 && host_->rects.size() == 2 &&
               Same(host_->rects[0], Headings()[0]) && Same(host_->rects[1], Headings()[1]);
    }
    // Tied to the grid it was built on. A test that replaces grid_ must replace this as well, or
    // its checks would read the recordings of the previous grid.
    RecordingHost* host_ = nullptr;
};

// Runs SetOptions from a known starting set and checks three things: the resulting grid options,
// the base options that mirror them, and the base options that must stay as they were.
TEST_F(GridOptions, Settings) {
    struct Case {
        const char* name;
        uint32_t before;
        uint32_t value;
        uint32_t expected;
        bool loading;
    };
    // Where two options exclude each other, the one missing from the old set tends to win. In the
    // second case row select was there before and the always-show editor is new, so row select and
    // range select drop out, and editing is added because an editor that stays shown needs it. If
    // both are new, or both were there, a fixed preference decides, as in the first case and the
    // one where moving wins.
    const Case cases[] = {
        {"row select and always-show editor both new: row select wins", 0,
         pgoRowSelect | pgoAlwaysShowEditor | pgoEditing, pgoRowSelect, false},
        {"always-show editor added to row select: editing comes, row and range select go",
         pgoRowSelect | pgoRangeSelect, pgoRowSelect | pgoRangeSelect | pgoAlwaysShowEditor,
         pgoAlwaysShowEditor | pgoEditing, false},
        {"row select kept: the editor options go", pgoRowSelect, pgoRowSelect | pgoEditing,
         pgoRowSelect, false},
        {"always-show editor kept: editing stays on, range select goes",
         pgoAlwaysShowEditor | pgoEditing, pgoAlwaysShowEditor | pgoRangeSelect,
         pgoAlwaysShowEditor | pgoEditing, false},
        {"select fixed rows added: column moving goes", pgoColMoving,
         pgoColMoving | pgoSelectFixedRows, pgoSelectFixedRows, false},
        {"select fixed rows and column moving both kept: moving wins",
         pgoColMoving | pgoSelectFixedRows, pgoColMoving | pgoSelectFixedRows | pgoTabs,
         pgoColMoving | pgoTabs, false},
        {"select fixed cols added: row moving goes", pgoRowMoving,
         pgoRowMoving | pgoSelectFixedCols, pgoSelectFixedCols, false},
        {"row moving added to select fixed cols: select fixed cols goes", pgoSelectFixedCols,
         pgoSelectFixedCols | pgoRowMoving, pgoRowMoving, false},
        {"line options stay the grid's own, sizing and tracking reach the base", 0,
         pgoFixedVertLine | pgoFixedHorzLine | pgoVertLine | pgoHorzLine | pgoColSizing |
             pgoRowSizing | pgoThumbTracking,
         pgoFixedVertLine | pgoFixedHorzLine | pgoVertLine | pgoHorzLine | pgoColSizing |
             pgoRowSizing | pgoThumbTracking,
         false},
        {"nothing the base takes: its sizing goes off", pgoColSizing | pgoRowSizing, pgoMultiSelect,
         pgoMultiSelect, false},
        {"while loading the set stays as the stream has it", 0,
         pgoRowSelect | pgoAlwaysShowEditor | pgoColMoving | pgoSelectFixedRows,
         pgoRowSelect | pgoAlwaysShowEditor | pgoColMoving | pgoSelectFixedRows, true},
    };
    // Pairs a grid bit with the base option that must be on exactly when that bit is in the
    // resulting set. Options without a counterpart here, such as selecting fixed rows, are checked
    // on the grid alone.
    struct Mapping {
        uint32_t option;
        TGridOption base;
    };
    const Mapping mapped[] = {
        {pgoRangeSelect, goRangeSelect},     {pgoRowSelect, goRowSelect},
        {pgoColSizing, goColSizing},         {pgoRowSizing, goRowSizing},
        {pgoColMoving, goColMoving},         {pgoRowMoving, goRowMoving},
        {pgoThumbTracking, goThumbTracking},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigned to the member instead of going through SetOptions, so the starting set is taken
        // as written and the call under test is the one place where conflicts are resolved.
        grid_->Options = c.before;
        // The base's own editing and tab options are not the grid's to set.
        const TGridOptions untouched = BaseOptions();
        if (c.loading) {
            grid_->ComponentState << csLoading;
        }
        grid_->SetOptions(c.value);
        // Removing a flag that is not in the set does nothing, so this needs no condition. It has
        // to happen before the next case, which would otherwise also run as loading.
        grid_->ComponentState >> csLoading;
        EXPECT_EQ(grid_->GetOptions(), c.expected);
        const TGridOptions base = BaseOptions();
        // The expectation comes from the resolved set, not from the value passed in: an option
        // that lost its conflict must be off in the base too. In the loading case both row select
        // and column moving are kept, and both must reach the base.
        for (const Mapping& m : mapped) {
            EXPECT_EQ(base.Contains(m.base), (c.expected & m.option) != 0)
                << "base option " << static_cast<int>(m.base);
        }
        // Holds even for the case that switches on the four line options in the grid: the base
        // must not have them.
        for (TGridOption line : {goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine}) {
            EXPECT_FALSE(base.Contains(line)) << "line option " << static_cast<int>(line);
        }
        // Compared with the snapshot taken before the call, so the test does not depend on the
        // base's defaults. The second case, for example, turns editing on in the grid while
        // goEditing in the base must not move.
        for (TGridOption own : {goEditing, goTabs, goAlwaysShowEditor, goDrawFocusSelected}) {
            EXPECT_EQ(base.Contains(own), untouched.Contains(own))
                << "base option " << static_cast<int>(own);
        }
    }
}

// The same option is passed with and without the designing state. Run time must keep it from the
// base; in the designer it is passed on, and taken away again when the option goes.
TEST_F(GridOptions, FocusSelectedReachesTheBaseOnlyAtDesignTime) {
    grid_->Options = 0;
    grid_->SetOptions(pgoDrawFocusSelected);
    EXPECT_FALSE(BaseOptions().Contains(goDrawFocusSelected));
    grid_->ComponentState << csDesigning;
    // Tabs is added so that this set differs from the one already stored; the result then does not
    // hang on how an unchanged set is treated.
    grid_->SetOptions(pgoDrawFocusSelected | pgoTabs);
    EXPECT_TRUE(BaseOptions().Contains(goDrawFocusSelected));
    grid_->SetOptions(pgoTabs);
    EXPECT_FALSE(BaseOptions().Contains(goDrawFocusSelected));
}

TEST_F(GridOptions, RemovingRowSelectStartsTheSelectionAfreshOtherChangesRepairIt) {
    // The fixed lines come first because they decide where the scrollable cells begin: column 1
    // and row 1, the values both halves of the test expect.
    grid_->SetFixedCols(1);
    grid_->SetFixedRows(1);
    grid_->SetOptions(pgoRowSelect | pgoRangeSelect);
    grid_->SetCol(3);
    grid_->SetRow(5);
    // Clears what the set-up recorded, so the single repaint and the single request to reopen the
    // editor below belong to one SetOptions call.
    host_->Reset();

    // Repaired: row select keeps the row and spans it from the first column.
    grid_->SetOptions(grid_->Options | pgoThumbTracking);
    EXPECT_EQ(grid_->GetRow(), 5);
    EXPECT_EQ(grid_->GetCol(), 1);
    // With 10 columns the selection runs from column 1 to column 9. The column 3 chosen above is
    // given up, while row 5 survives.
    EXPECT_EQ(grid_->GetSelection().Right, grid_->GetColCount() - 1);
    EXPECT_EQ(host_->wholeGrid, 1);
    EXPECT_EQ(host_->reopenRequests, 1);

    // Started afresh: the current cell returns to the first scrollable cell.
    grid_->SetOptions(grid_->Options & ~pgoRowSelect);
    EXPECT_EQ(grid_->GetRow(), 1);
    EXPECT_EQ(grid_->GetCol(), 1);
    EXPECT_EQ(grid_->GetSelection(), (TGridRect{1, 1, 1, 1}));
}

// Both setters ask the editor to close before they change anything. When the host refuses, the
// stored values must stay and nothing may be repainted, which the one Quiet check proves for both
// calls together.
TEST_F(GridOptions, AnEditorThatStaysOpenKeepsTheSettingsOutsideTheDesigner) {
    grid_->Options = pgoTabs;
    host_->editorRefuses = true;
    grid_->SetOptions(pgoTabs | pgoRowSelect);
    EXPECT_EQ(grid_->Options, pgoTabs);
    grid_->SetSpreadsheetHeaders(true);
    EXPECT_FALSE(grid_->GetSpreadsheetHeaders());
    EXPECT_TRUE(host_->Quiet());
    // The designer has no editor to ask.
    grid_->ComponentState << csDesigning;
    // The host still refuses here, so the designing state alone is what lets the same value
    // through.
    grid_->SetOptions(pgoTabs | pgoRowSelect);
    EXPECT_EQ(grid_->Options, pgoTabs | pgoRowSelect);
}

// The two options contradict each other, so a set holding both is reduced to one: the newly added
// one if the other was there before, and cursor at end if neither was.
TEST_F(GridOptions, EditorOptionsKeepOneOfCursorAtEndAndSelectAll) {
    struct Case {
        const char* name;
        uint8_t before;
        uint8_t value;
        uint8_t expected;
    };
    // In the first case the old set has cursor at end and the new one has both, so select all is
    // the addition and stays. Unrelated flags, such as showing on a character, pass through
    // unchanged. Swapping one option for the other is no conflict.
    const Case cases[] = {
        {"select all added to cursor at end wins", eoCursorAtEnd, eoCursorAtEnd | eoSelectAll,
         eoSelectAll},
        {"cursor at end added to select all wins", eoSelectAll, eoCursorAtEnd | eoSelectAll,
         eoCursorAtEnd},
        {"neither set before: cursor at end wins", eoShowOnChar,
         eoCursorAtEnd | eoSelectAll | eoShowOnChar, eoCursorAtEnd | eoShowOnChar},
        {"one of them alone is kept", eoCursorAtEnd, eoSelectAll | eoAllowPaste,
         eoSelectAll | eoAllowPaste},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grid_->EditorOptions = c.before;
        grid_->SetEditorOptions(c.value);
        EXPECT_EQ(grid_->GetEditorOptions(), c.expected);
    }
}

// Turning the headings on makes column 0 and row 0 heading lines, which forces a fixed column and
// row, drives the sort to another column and shifts the cell names by one in both directions.
TEST_F(GridOptions, HeadingsTakeAFixedLineAndMoveTheSortOffTheNumberColumn) {
    // Column 0 is about to become the number column and column 1 is made to refuse the sort, so
    // the search has to go on to column 2.
    grid_->SetSortColumn(0);
    grid_->GetAbsoluteCols(1)->SetSortable(false);
    // A formula keeps naming its cell when the names shift.
    grid_->GetAbsoluteCells(2, 2)->SetValue(Variant(7.0));
    TZuroRovaCell* formula = grid_->GetAbsoluteCells(4, 4);
    // Without headings C3 is column 2, row 2, counted from zero, the cell holding 7. With headings
    // A1 lies at (1,1), so the same cell is called B2 and the formula text must change with it,
    // while its result stays 7 * 2 = 14.
    formula->SetFormula(u"C3*2");
    host_->Reset();

    grid_->SetSpreadsheetHeaders(true);
    EXPECT_TRUE(grid_->GetSpreadsheetHeaders());
    EXPECT_EQ(grid_->GetFixedCols(), 1);
    EXPECT_EQ(grid_->GetFixedRows(), 1);
    EXPECT_EQ(grid_->GetSortColumn(), 2) << "column 1 refuses the sort";
    EXPECT_EQ(Utf8(formula->GetFormula()), "B2*2");
    EXPECT_EQ(Utf8(formula->GetPlainText()), "14");
    const std::vector<TRect> headings = Headings();
    // Adding the fixed lines may record repaints of its own, so the last two rectangles are
    // examined instead of the whole list. The assertion keeps the index size() - 2 from wrapping
    // around when too few were recorded.
    ASSERT_GE(host_->rects.size(), 2u);
    EXPECT_TRUE(Same(host_->rects[host_->rects.size() - 2], headings[0]));
    EXPECT_TRUE(Same(host_->rects.back(), headings[1]));

    // Off again the fixed lines stay, the names come back.
    grid_->SetSpreadsheetHeaders(false);
    EXPECT_EQ(grid_->GetFixedCols(), 1);
    // The names depend on the heading setting and not on the fixed lines: although the fixed
    // column is still there, the cell is called C3 again.
    EXPECT_EQ(Utf8(formula->GetFormula()), "C3*2");
}

// The counterpart of the run-time test above: the same call leaves both fixed counts at 0 while
// loading, so a stored grid keeps the counts it was read with.
TEST_F(GridOptions, HeadingsWhileLoadingAreOnlyStored) {
    grid_->ComponentState << csLoading;
    grid_->SetSpreadsheetHeaders(true);
    grid_->ComponentState >> csLoading;
    EXPECT_TRUE(grid_->GetSpreadsheetHeaders());
    EXPECT_EQ(grid_->GetFixedCols(), 0);
    EXPECT_EQ(grid_->GetFixedRows(), 0);
}

TEST_F(GridOptions, HeadingColumnAtDesignTimeFitsTheLargestRowNumber) {
    grid_->ComponentState << csDesigning;
    // Set explicitly so the normal width is known and clearly differs from the least heading width
    // of 26; the return to 64 further down can then be told apart from a width that was never
    // changed.
    grid_->SetDefaultColWidth(64);
    grid_->SetSpreadsheetHeaders(true);
    EXPECT_EQ(grid_->TCustomGrid::GetColWidths(0), 26) << "\"11\" is narrower than the least";
    grid_->SetSpreadsheetHeaders(false);
    EXPECT_EQ(grid_->TCustomGrid::GetColWidths(0), 64);
    // Row 0 carries no number, so 12 rows go up to 11 and this count goes up to 99999999. Eight
    // digits no longer fit into the least width, and the column must grow.
    grid_->SetRowCount(100000000);
    grid_->SetSpreadsheetHeaders(true);
    EXPECT_GT(grid_->TCustomGrid::GetColWidths(0), 26) << "\"99999999\" needs more";
}

// Toggles one option per case and sorts the outcome into nothing, the two heading rectangles or
// the whole grid. The value must be stored in each case, whether or not a repaint follows.
TEST_F(GridOptions, SpreadsheetOptionsRepaintWhatTheyChange) {
    struct Case {
        const char* name;
        bool headers;
        bool locked;
        bool designing;
        bool cellObject;
        // The bit to toggle. Turning it on or off counts as a change alike, so the cases need not
        // know the default options.
        uint8_t flip;
        enum { Nothing, Headings, Whole } repaint;
    };
    // Heading flags need visible headings and no lock, though the designer ignores the lock.
    // Comments need a cell object and no lock, and do not depend on headings. The selection style
    // repaints even under the lock, and navigation has nothing to show.
    const Case cases[] = {
        {"heading highlight repaints row 0 and column 0", true, false, false, false,
         kHeadingHighlight, Case::Headings},
        {"heading style repaints row 0 and column 0", true, false, false, false, kHeadings,
         Case::Headings},
        {"heading highlight without headings repaints nothing", false, false, false, false,
         kHeadingHighlight, Case::Nothing},
        {"selection style repaints everything", true, false, false, false, kSelectionStyle,
         Case::Whole},
        {"comments without cell objects repaint nothing", true, false, false, false, kComments,
         Case::Nothing},
        {"comments with a cell object repaint everything", false, false, false, true, kComments,
         Case::Whole},
        {"navigation repaints nothing", true, false, false, true, kNavigation, Case::Nothing},
        {"heading change under the lock is only stored", true, true, false, false,
         kHeadingHighlight, Case::Nothing},
        {"comments under the lock are only stored", true, true, false, true, kComments,
         Case::Nothing},
        {"selection style under the lock still repaints", true, true, false, false, kSelectionStyle,
         Case::Whole},
        {"the designer repaints headings under the lock", true, true, true, false,
         kHeadingHighlight, Case::Headings},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh grid per case, because the lock, the designing state and a created cell object
        // would otherwise carry over and change the result of the next one.
        grid_ = MakeGrid(c.name, 10, 12);
        host_ = new RecordingHost(grid_);
        grid_->SetHost(host_, true);
        grid_->SetSpreadsheetHeaders(c.headers);
        if (c.cellObject) {
            // Called for its effect and not for its result: asking for the cell leaves a cell
            // object in the grid, which is what the comment cases depend on.
            grid_->GetAbsoluteCells(3, 3);
        }
        if (c.designing) {
            grid_->ComponentState << csDesigning;
        }
        if (c.locked) {
            grid_->DisableControls();
        }
        // Has to follow the set-up, since turning the headings on already records repaints that
        // would be taken for those of the option.
        host_->Reset();
        const uint8_t value = grid_->GetSpreadsheetOptions() ^ c.flip;
        grid_->SetSpreadsheetOptions(value);
        EXPECT_EQ(grid_->GetSpreadsheetOptions(), value);
        switch (c.repaint) {
        case Case::Nothing:
            EXPECT_TRUE(host_->Quiet());
            break;
        case Case::Headings:
            EXPECT_TRUE(PaintedJustHeadings());
            break;
        case Case::Whole:
            EXPECT_EQ(host_->wholeGrid, 1);
            EXPECT_TRUE(host_->rects.empty());
            break;
        }
    }
}

// A style brings its own selection colour and option set. It replaces the grid's values but leaves
// a cell's own selected colour alone, unlike SetSelectionColor, which supersedes it.
TEST_F(GridOptions, SpreadsheetStyleResetsSelectionColourAndOptions) {
    TZuroRovaCell* cell = grid_->GetAbsoluteCells(2, 2);
    cell->SetSelectedColor(clRed);
    struct Case {
        const char* name;
        TZuroRovaSpreadsheetStyle style;
        TColor selection;
    };
    const Case cases[] = {
        {"2000 style", ssExcel2000, 0xCAB2A9},
        {"the same style again resets as well", ssExcel2000, 0xCAB2A9},
        {"XP style", ssExcelXP, 0xEACAB6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both values are spoiled before each call. Otherwise the second case, which sets the
        // style already in place, would pass even if the setter returned early on an unchanged
        // style.
        grid_->SpreadsheetOptions = kNavigation;
        grid_->SelectionColor = clBlue;
        host_->Reset();
        grid_->SetSpreadsheetStyle(c.style);
        EXPECT_EQ(grid_->SpreadsheetStyle, c.style);
        EXPECT_EQ(grid_->SelectionColor, c.selection);
        EXPECT_EQ(grid_->GetSpreadsheetOptions(), 0x5F);
        EXPECT_EQ(cell->GetSelectedColor(), clRed) << "the cell keeps its own colour";
        EXPECT_EQ(host_->wholeGrid, 1);
    }
    // While loading just the style is stored. The options stay as they are, so a set that was read
    // before the style is not overwritten by it.
    grid_->SpreadsheetOptions = kNavigation;
    grid_->ComponentState << csLoading;
    grid_->SetSpreadsheetStyle(ssExcel2000);
    grid_->ComponentState >> csLoading;
    EXPECT_EQ(grid_->SpreadsheetStyle, ssExcel2000);
    EXPECT_EQ(grid_->GetSpreadsheetOptions(), kNavigation);
}

// Lines in the colour of their background could not be seen, so the setter moves them to another
// colour when the two become equal.
TEST_F(GridOptions, BackgroundColoursKeepTheGridLinesVisible) {
    struct Case {
        const char* name;
        bool fixed; // FixedColor with FixedGridLineColor, else Color with GridLineColor
        TColor lines;
        TColor colour;
        TColor expectedLines;
    };
    // Lines normally fall back to silver, or to black for the fixed cells. If the background has
    // that very colour, grey is taken instead: red over red lines gives silver, silver over silver
    // lines gives grey.
    const Case cases[] = {
        {"silver over silver lines turns them grey", false, clSilver, clSilver, clGray},
        {"another colour equal to the lines turns them silver", false, clRed, clRed, clSilver},
        {"a colour unlike the lines leaves them", false, clSilver, clYellow, clSilver},
        {"fixed black over black fixed lines turns them grey", true, clBlack, clBlack, clGray},
        {"a fixed colour equal to the fixed lines turns them black", true, clRed, clRed, clBlack},
        {"a fixed colour unlike the fixed lines leaves them", true, clBlack, clAqua, clBlack},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Goes back to neutral backgrounds before the line colour is assigned further down. Done
        // in the other order, these two calls could move the line colour the case has just
        // prepared.
        grid_->SetColor(clWindow);
        grid_->SetFixedColor(clBtnFace);
        host_->Reset();
        // Both branches name a member of the same type, so the reference binds to the member
        // itself and the check after the setter sees the changed value, not an earlier copy.
        TColor& lines = c.fixed ? grid_->FixedGridLineColor : grid_->GridLineColor;
        lines = c.lines;
        if (c.fixed) {
            grid_->SetFixedColor(c.colour);
            EXPECT_EQ(grid_->GetFixedColor(), c.colour);
        } else {
            grid_->SetColor(c.colour);
            EXPECT_EQ(grid_->GetColor(), c.colour);
        }
        EXPECT_EQ(lines, c.expectedLines);
        EXPECT_EQ(host_->wholeGrid, 1);
    }
}

TEST_F(GridOptions, NotSetColoursAndLoadingLeaveTheColoursAlone) {
    grid_->SetColor(clYellow);
    grid_->SetFixedColor(clAqua);
    host_->Reset();
    // These two values mean that no colour is set, so the setters must drop them without storing
    // or repainting.
    for (TColor ignored : {clNone, clDefault}) {
        grid_->SetColor(ignored);
        grid_->SetFixedColor(ignored);
    }
    EXPECT_EQ(grid_->GetColor(), clYellow);
    EXPECT_EQ(grid_->GetFixedColor(), clAqua);
    EXPECT_TRUE(host_->Quiet());

    struct Case {
        const char* name;
        std::function<void(TZuroRova*, bool)> flag;
    };
    const Case cases[] = {
        {"loading",
         [](TZuroRova* g, bool on) {
             if (on) {
                 g->ComponentState << csLoading;
             } else {
                 g->ComponentState >> csLoading;
             }
         }},
        {"ini loading", [](TZuroRova* g, bool on) { g->IniLoading = on; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Prepares what would trigger the adjustments outside loading: the line colours equal the
        // backgrounds about to be set, and the sort indicator equals the fixed colour. Red lines
        // would turn silver, blue fixed lines black, and the indicator would follow to blue; here
        // they must all stay.
        grid_->GridLineColor = clRed;
        grid_->FixedGridLineColor = clBlue;
        grid_->SortIndicatorColor = grid_->GetFixedColor();
        c.flag(grid_, true);
        grid_->SetColor(clRed);
        grid_->SetFixedColor(clBlue);
        c.flag(grid_, false);
        EXPECT_EQ(grid_->GetColor(), clRed);
        EXPECT_EQ(grid_->GetFixedColor(), clBlue);
        EXPECT_EQ(grid_->GridLineColor, clRed);
        EXPECT_EQ(grid_->FixedGridLineColor, clBlue);
        EXPECT_EQ(grid_->SortIndicatorColor, clAqua);
        EXPECT_TRUE(host_->Quiet());
        // Puts the starting colours back for the next case, which again expects the indicator to
        // be aqua. This runs outside loading and therefore repaints, hence the Reset after it.
        grid_->SetColor(clYellow);
        grid_->SetFixedColor(clAqua);
        host_->Reset();
    }
}

// What counts is whether the indicator equals the old fixed colour at the moment of the change. It
// does at first and turns maroon along; lime differs from maroon and is left alone when the fixed
// colour becomes navy.
TEST_F(GridOptions, TheSortIndicatorFollowsTheFixedColourItMatched) {
    grid_->SortIndicatorColor = grid_->GetFixedColor();
    grid_->SetFixedColor(clMaroon);
    EXPECT_EQ(grid_->SortIndicatorColor, clMaroon);
    grid_->SortIndicatorColor = clLime;
    grid_->SetFixedColor(clNavy);
    EXPECT_EQ(grid_->SortIndicatorColor, clLime);
}

// Runs the same steps for two colours through function objects. A cell without a colour of its own
// reads the grid's, and setting the grid's at run time makes a cell with its own read the new one
// as well.
TEST_F(GridOptions, GridWideColoursSupersedeTheCellsOwn) {
    struct Case {
        const char* name;
        std::function<void(TZuroRova*, TColor)> set;
        std::function<void(TZuroRovaCell*, TColor)> setOwn;
        std::function<TColor(const TZuroRovaCell*)> get;
        std::function<TColor(const TZuroRova*)> grid;
    };
    const Case cases[] = {
        {"selection colour", [](TZuroRova* g, TColor v) { g->SetSelectionColor(v); },
         [](TZuroRovaCell* cell, TColor v) { cell->SetSelectedColor(v); },
         [](const TZuroRovaCell* cell) { return cell->GetSelectedColor(); },
         [](const TZuroRova* g) { return g->SelectionColor; }},
        {"selection font colour", [](TZuroRova* g, TColor v) { g->SetSelectionFontColor(v); },
         [](TZuroRovaCell* cell, TColor v) { cell->SetSelectedFontColor(v); },
         [](const TZuroRovaCell* cell) { return cell->GetSelectedFontColor(); },
         [](const TZuroRova* g) { return g->SelectionFontColor; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One cell gets its own colour and the other does not, so the checks can tell a superseded
        // colour from one that simply falls back to the grid's.
        TZuroRovaCell* own = grid_->GetAbsoluteCells(2, 2);
        TZuroRovaCell* other = grid_->GetAbsoluteCells(3, 3);
        c.setOwn(own, clRed);
        // One rectangle of cells selected.
        grid_->Options = pgoRangeSelect;
        // Columns 1 to 4 and rows 1 to 2, in the order left, top, right, bottom. The repaint
        // expected below is the same rectangle, so the selection must also outlive the SetOptions
        // call that follows.
        ASSERT_TRUE(grid_->SetSelection(1, 1, 4, 2));
        grid_->SetOptions(pgoRangeSelect | pgoTabs);
        host_->Reset();

        // While loading only the grid's colour is read.
        grid_->ComponentState << csLoading;
        c.set(grid_, clGreen);
        grid_->ComponentState >> csLoading;
        EXPECT_EQ(c.grid(grid_), clGreen);
        EXPECT_EQ(c.get(own), clRed);
        EXPECT_EQ(c.get(other), clGreen);
        EXPECT_TRUE(host_->Quiet());

        // Outside loading the red is given up, so both cells answer blue, and the repaint is
        // limited to the selection because no other cell shows this colour.
        c.set(grid_, clBlue);
        EXPECT_EQ(c.get(own), clBlue);
        EXPECT_EQ(c.get(other), clBlue);
        ASSERT_EQ(host_->rects.size(), 1u) << "the selected cells repaint";
        EXPECT_TRUE(Same(host_->rects[0], TRect(1, 1, 4, 2)));
        EXPECT_EQ(host_->wholeGrid, 0);
    }
}

TEST_F(GridOptions, ButtonColourSupersedesColumnsAndRepaintsWhereButtonsShow) {
    TZuroRovaColumn* column = grid_->GetAbsoluteCols(4);
    // A column keeps two button colours, one for its ordinary rows and one for its fixed rows,
    // chosen by the first argument. Both must give way to the grid's.
    column->SetButtonColor(false, clRed);
    column->SetButtonColor(true, clYellow);
    TZuroRovaCell* cell = grid_->GetAbsoluteCells(4, 5);
    host_->Reset();

    // No button anywhere: the colours go, nothing repaints.
    grid_->SetButtonColor(clBlue);
    EXPECT_EQ(grid_->ButtonColor, clBlue);
    EXPECT_EQ(column->GetButtonColor(false), clBlue);
    EXPECT_EQ(column->GetButtonColor(true), clBlue);
    EXPECT_EQ(cell->GetButtonColor(), clBlue);
    EXPECT_EQ(host_->wholeGrid, 0);

    struct Case {
        const char* name;
        std::function<void()> button;
        TColor colour;
        bool repaints;
    };
    // The order matters. The second case relies on the green left by the first, and the last one
    // leaves a button on cell (7,7) that is not removed again, so a case expecting no button could
    // not follow it.
    const Case cases[] = {
        {"a column's button repaints", [&] { column->SetButton(false, true); }, clGreen, true},
        {"the same colour again repaints nothing", [&] { column->SetButton(false, true); }, clGreen,
         false},
        {"a column's fixed-rows button repaints", [&] { column->SetButton(true, true); }, clMaroon,
         true},
        {"a cell's own button repaints", [&] { grid_->GetAbsoluteCells(7, 7)->SetButton(true); },
         clNavy, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes both column buttons away first, so a repaint can be traced to the one button the
        // case adds. For the cell case this leaves no column button that could explain it.
        column->SetButton(false, false);
        column->SetButton(true, false);
        c.button();
        host_->Reset();
        grid_->SetButtonColor(c.colour);
        EXPECT_EQ(grid_->ButtonColor, c.colour);
        EXPECT_EQ(host_->wholeGrid, c.repaints ? 1 : 0);
    }
}

// The repaint count is not reset between the first steps. It therefore stays at 1 through the
// repeated value and through the change made in the designer, which is stored but alters nothing
// on screen.
TEST_F(GridOptions, HideSelectionAndEndEllipsisRepaint) {
    // Unfocused at run time: hiding the selection changes what shows.
    grid_->SetHideSelection(true);
    EXPECT_TRUE(grid_->HideSelection);
    EXPECT_EQ(host_->wholeGrid, 1);
    grid_->SetHideSelection(true);
    EXPECT_EQ(host_->wholeGrid, 1) << "no change, no repaint";
    // The designer always shows the selection.
    grid_->ComponentState << csDesigning;
    grid_->SetHideSelection(false);
    EXPECT_FALSE(grid_->HideSelection);
    EXPECT_EQ(host_->wholeGrid, 1);
    grid_->ComponentState >> csDesigning;

    host_->Reset();
    grid_->SetEndEllipsis(false);
    EXPECT_FALSE(grid_->EndEllipsis);
    EXPECT_EQ(host_->wholeGrid, 1);
    // While loading the new value is stored without a repaint, so the count stays at the 1 reached
    // by the call before.
    grid_->ComponentState << csLoading;
    grid_->SetEndEllipsis(true);
    grid_->ComponentState >> csLoading;
    EXPECT_TRUE(grid_->EndEllipsis);
    EXPECT_EQ(host_->wholeGrid, 1);
}

// The default row height a font gives the grid.
int DerivedRowHeight(TZuroRova* grid, const TFont& font) {
    // Adds both vertical margins, one grid line and the height of a sample letter. Margins of 2
    // and 2, a line of 1 and a text of 15 would give 20. The text is measured by the host, so the
    // grid must have one.
    return grid->CellMargins.Top + grid->CellMargins.Bottom + grid->GetGridLineWidth() +
           grid->GetHost()->TextHeight(font, u"A");
}

TEST_F(GridOptions, FontChangesDeriveTheDefaultRowHeightUnlessOnlyTheColourChanged) {
    struct Case {
        const char* name;
        std::function<void(TZuroRova*)> change;
        bool derives;
    };
    const Case cases[] = {
        {"colour alone repaints only", [](TZuroRova* g) { g->GetFont()->SetColor(clRed); }, false},
        {"a larger size derives the height", [](TZuroRova* g) { g->GetFont()->SetSize(20); }, true},
        {"bold derives the height",
         [](TZuroRova* g) { g->GetFont()->SetStyle(TFontStyles{} << fsBold); }, true},
        {"size and colour in one assignment derive the height",
         [](TZuroRova* g) {
             // The changes are gathered in a separate font and handed over by one SetFont. Made on
             // the grid's own font they would arrive one by one, and the mixed case would not be
             // tested: a colour change must not hide the size change that comes with it.
             TFont font;
             font.Assign(g->GetFont());
             font.SetSize(20);
             font.SetColor(clRed);
             g->SetFont(&font);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grid_ = MakeGrid(c.name, 10, 12);
        host_ = new RecordingHost(grid_);
        grid_->SetHost(host_, true);
        grid_->SetDefaultRowHeight(60); // what no font here derives
        host_->Reset();
        c.change(grid_);
        // The expected height is worked out from the font after the change. For the colour case
        // the 60 set above must survive, which shows that no derivation took place. The repaint
        // count is a lower bound, as a new height may add repaints.
        EXPECT_EQ(grid_->GetDefaultRowHeight(),
                  c.derives ? DerivedRowHeight(grid_, *grid_->GetFont()) : 60);
        EXPECT_GE(host_->wholeGrid, 1);
    }
}

TEST_F(GridOptions, LoadingTakesTheFontOverWithoutDerivingTheHeight) {
    struct Case {
        const char* name;
        std::function<void(TZuroRova*, bool)> flag;
    };
    const Case cases[] = {
        {"loading",
         [](TZuroRova* g, bool on) {
             if (on) {
                 g->ComponentState << csLoading;
             } else {
                 g->ComponentState >> csLoading;
             }
         }},
        {"ini loading", [](TZuroRova* g, bool on) { g->IniLoading = on; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grid_ = MakeGrid(c.name, 10, 12);
        host_ = new RecordingHost(grid_);
        grid_->SetHost(host_, true);
        grid_->SetDefaultRowHeight(60);
        host_->Reset();
        // The font is changed in place while the flag is on. The new size must be taken over, but
        // a row height set or read earlier must not be replaced by one derived from it.
        c.flag(grid_, true);
        grid_->GetFont()->SetSize(20);
        c.flag(grid_, false);
        EXPECT_EQ(grid_->GetDefaultRowHeight(), 60);
        EXPECT_TRUE(host_->Quiet());
        // The size read counts as applied: a colour change now repaints only.
        grid_->GetFont()->SetColor(clRed);
        // Had the size not been noted while loading, this colour change would look like a size
        // change too, and the 60 would be lost to a derived height.
        EXPECT_EQ(grid_->GetDefaultRowHeight(), 60);
        EXPECT_EQ(host_->wholeGrid, 1);
    }
}

// Scaling by 2/1 turns 30 into 60 and doubles the font size. The font change that comes with it
// must not derive a height, or the scaled one would be overwritten.
TEST_F(GridOptions, ScalingKeepsTheScaledDefaultRowHeight) {
    grid_->SetDefaultRowHeight(30);
    // Read from the grid instead of written as a number, so the check holds for whatever default
    // font the grid starts with.
    const int size = grid_->GetFont()->GetSize();
    grid_->ChangeScale(2, 1);
    EXPECT_EQ(grid_->GetFont()->GetSize(), size * 2);
    EXPECT_EQ(grid_->GetDefaultRowHeight(), 60) << "scaled, not derived from the font";
    // The scaled font counts as applied.
    host_->Reset();
    grid_->GetFont()->SetColor(clRed);
    EXPECT_EQ(grid_->GetDefaultRowHeight(), 60);
    EXPECT_EQ(host_->wholeGrid, 1);
}

} // namespace
