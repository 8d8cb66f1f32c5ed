// The grid's keyboard, keys arriving through the toolkit's delivery to a
// shown grid with the focus: navigation over merged and disabled cells, the
// spreadsheet-style Enter, page keys and the Ctrl keys, Tab with its wrap,
// tab stops and tabbing out of the grid, the command keys (clipboard,
// Delete, the editor's keys, buttons and check boxes), the keys that leave
// the in-place editor and the rewriting of what is typed into it.

#include "GridWindowSupport.h"
#include "ZuroRovaTestSupport.h"

#include "BasePack/ZuroRova/ZuroRovaClipboard.h"
#include "BasePack/ZuroRova/ZuroRovaInplaceEdit.h"
#include "BasePack/ZuroRova/ZuroRovaSelection.h"
#include "platform/gui/Clipbrd.h"
#include "platform/gui/StdCtrls.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using zrtest::OpenGrid;
using zrtest::Utf8;
using zrtest::W;

// One key with the modifiers held around it, as Press plays it. The letter keys are given by their
// capital, as in Ctrl('C'), since a letter's virtual key code equals that character.
struct Stroke {
    UINT vk;
    bool shift = false;
    bool ctrl = false;
};

Stroke K(UINT vk) {
    return {vk, false, false};
}
Stroke Shift(UINT vk) {
    return {vk, true, false};
}
Stroke Ctrl(UINT vk) {
    return {vk, false, true};
}
Stroke CtrlShift(UINT vk) {
    return {vk, true, true};
}

// The function keys have consecutive codes, so F2 is the one after VK_F1 (0x70 + 1 = 0x71).
constexpr UINT kF2 = VK_F1 + 1;

// A grid of 10 columns and 30 rows (one fixed of each) filling a 400 x 300
// form, focused; rows 20 pixels high.
class GridKeys : public zrtest::Checked<zrtest::GridWindowTest> {
protected:
    // The clipboard is swapped for one in memory, so the copy, cut and paste cases neither read
    // nor overwrite the desktop's. The backend that was in place is kept for TearDown.
    void SetUp() override {
        GridWindowTest::SetUp();
        previous_ = SetClipboardBackend(MakeMemoryClipboard());
    }
    // The former backend goes back before the base class tears down; left out, the memory
    // clipboard would stay set for whatever runs next in the process.
    void TearDown() override {
        SetClipboardBackend(previous_);
        Checked::TearDown();
    }
    // Makes a new form and grid and leaves the grid focused, with the messages this raised already
    // handled. The row height must be set here, because the page figures in Navigation count on
    // rows of 20 pixels.
    OpenGrid* Show(int cols = 10, int rows = 30) {
        grid_ = ShowGrid(cols, rows, 400, 300);
        grid_->SetDefaultRowHeight(20);
        grid_->SetFocus();
        LayerTest::Pump();
        return grid_;
    }
    HWND Top() const { return form_->GetHandle(); }
    // The keys go to the form's window, not to the grid or its editor; the focus decides which
    // control gets them. That is why the same helpers serve with the editor open and closed.
    void Down(UINT vk) { LayerTest::QtKey(Top(), true, vk); }
    void Up(UINT vk) { LayerTest::QtKey(Top(), false, vk); }
    // Plays the stroke as a keyboard would: modifiers down first, then the key down and up, then
    // the modifiers up in reverse order. Ctrl+Shift+C is thus Ctrl down, Shift down, C down, C up,
    // Shift up, Ctrl up.
    void Press(const Stroke& s) {
        if (s.ctrl) {
            Down(VK_CONTROL);
        }
        if (s.shift) {
            Down(VK_SHIFT);
        }
        Down(s.vk);
        Up(s.vk);
        if (s.shift) {
            Up(VK_SHIFT);
        }
        if (s.ctrl) {
            Up(VK_CONTROL);
        }
        // Messages a key has posted must be handled before the test looks at the result; the Tab
        // that leaves the grid is posted in this way.
        LayerTest::Pump();
    }
    // Messages are pumped after each stroke, so the next one meets the state the last one left.
    void Press(const std::vector<Stroke>& strokes) {
        for (const Stroke& s : strokes) {
            Press(s);
        }
    }
    TZuroRovaInplaceEdit* Editor() const { return grid_->GetInplaceEditor(); }
    // The in-place editor's text, "-" while it is closed.
    std::string EditorText() const {
        // EditorMode is asked first, so the editor's text is read only while it is open. An open
        // but empty editor gives "", which differs from "-".
        return grid_->EditorMode() ? Utf8(Editor()->GetText()) : std::string("-");
    }
    void Type(const char* utf8) { zrtest::TypeText(Top(), utf8); }
    // The keys of Alt+Enter, which breaks the line in the editor.
    void AltEnter() {
        // Stroke has no field for Alt, so this chord is played by hand. VK_MENU is the Alt key.
        Down(VK_MENU);
        Down(VK_RETURN);
        Up(VK_RETURN);
        Up(VK_MENU);
        LayerTest::Pump();
    }
    // The current cell is the end of the selection that stays put under Shift, and the anchor the
    // end that moves: after Shift+Down twice from 1,1 the current cell is still 1,1 and the anchor
    // is 1,3. After a plain move the two are equal, except under row select.
    TGridCoord Current() const { return grid_->ReadFCurrent(); }
    TGridCoord Anchor() const { return grid_->ReadFAnchor(); }
    static std::string ClipText() { return Utf8(GetClipboardWideText()); }
    // A cell that does not exist counts as empty text, so "" cannot tell a cleared cell from one
    // that was never made.
    std::string Text(int col, int row) const {
        const TZuroRovaCell* cell = grid_->ReadCell(col, row);
        return cell ? Utf8(cell->GetPlainText()) : "";
    }

    // A form holding a grid of 4 x 4 and an edit after it in the tab order,
    // the grid focused; the Tab keys offered to the form itself are counted
    // (a key the focused grid takes never is).
    void ShowWithEdit() {
        // The form owns the grid and the edit through their constructors, so they are freed with
        // it and grid_ and edit_ are plain pointers.
        form_ = std::make_unique<TForm>(nullptr);
        form_->SetBorderStyle(bsNone);
        form_->SetBounds(0, 0, 400, 340);
        grid_ = new OpenGrid(form_.get());
        grid_->SetParent(form_.get());
        grid_->SetBounds(0, 0, 400, 300);
        // With one fixed column and row the last cell is 3,3, which the tests below use as the
        // place where Tab runs out.
        grid_->SetColCount(4);
        grid_->SetRowCount(4);
        grid_->SetTabStop(true);
        edit_ = new TEdit(form_.get());
        edit_->SetParent(form_.get());
        edit_->SetBounds(0, 310, 100, 24);
        form_->Show();
        LayerTest::Pump();
        grid_->SetFocus();
        LayerTest::Pump();
        // The old procedure must be saved before the new one is set; in the other order
        // TabCounter::Proc would hand each message back to itself without end. The hook goes in
        // after the form is shown and the grid focused, so the count starts with the test's own
        // keys.
        counter_.inherited = form_->WindowProc;
        form_->WindowProc = TWndMethod(&counter_, &TabCounter::Proc);
    }
    // Sits in front of the form's window procedure and passes each message on unchanged, so the
    // form still moves the focus as it would without it.
    struct TabCounter {
        TWndMethod inherited;
        int tabs = 0;
        void Proc(TMessage& m) {
            // Counting the key down alone makes one Tab press count once, as its key up is another
            // message.
            if (m.Msg == CN_KEYDOWN && m.WParam == VK_TAB) {
                ++tabs;
            }
            inherited(m);
        }
    };
    // Reads the count and sets it back to 0, so each check covers just the Tabs since the one
    // before.
    int TabsAtForm() { return std::exchange(counter_.tabs, 0); }

    // Freed with its form: after form_.reset() it points nowhere until Show or ShowWithEdit sets
    // it again.
    OpenGrid* grid_ = nullptr;
    TEdit* edit_ = nullptr;
    TabCounter counter_;
    std::shared_ptr<ClipboardBackend> previous_;
};

// How Enter moves: down and up in the spreadsheet style, on as Tab with
// pgoEnterThrough, or not at all.
void ExcelStyleEnter(OpenGrid* g) {
    // This and the two functions below set or clear both options, so a case does not depend on
    // which of them the grid starts with.
    g->SetSpreadsheetOptions(g->SpreadsheetOptions | TZuroRova::soExcelStyleNavigation);
    g->SetOptions(g->Options & ~pgoEnterThrough);
}
void EnterThrough(OpenGrid* g) {
    g->SetSpreadsheetOptions(g->SpreadsheetOptions & ~TZuroRova::soExcelStyleNavigation);
    g->SetOptions(g->Options | pgoEnterThrough);
}
// With both options off the grid moves nothing on Enter, and an open in-place editor takes the key
// as a line break.
void PlainEnter(OpenGrid* g) {
    g->SetSpreadsheetOptions(g->SpreadsheetOptions & ~TZuroRova::soExcelStyleNavigation);
    g->SetOptions(g->Options & ~pgoEnterThrough);
}

// Here cols and rows are the whole span, while the cell stores how many it adds to itself:
// Merge(g, 2, 3, 2, 2) stores 1 and 1 and covers columns 2 to 3 and rows 3 to 4. Both must be at
// least 1, since 0 would become -1 and wrap to 65535 in the cast.
void Merge(TZuroRova* g, int col, int row, int cols, int rows) {
    TZuroRovaCell* cell = g->GetCells(col, row);
    cell->SetAddCols(static_cast<uint16_t>(cols - 1));
    cell->SetAddRows(static_cast<uint16_t>(rows - 1));
}

// GetCells is used for writing, since its result can be used at once; ReadCell may return null and
// has to be checked.
void Disable(TZuroRova* g, int col, int row) {
    g->GetCells(col, row)->SetEnabled(false);
}

// Cells are compared as text, so a failed check prints both of them as "column,row".
std::string Str(TGridCoord c) {
    return std::to_string(c.X) + "," + std::to_string(c.Y);
}

// Each case runs on a new form, so merges, disabled cells, options and scrolling do not carry over
// to the next. The start is set with FocusCell, which leaves the current cell and the anchor
// together before the keys arrive.
TEST_F(GridKeys, Navigation) {
    // With rows 20 pixels high, 13 scrolled rows and 4 scrolled columns
    // show wholly; the page keys' figures below rest on these.
    constexpr int kRows = 13;
    constexpr int kCols = 4;
    // The two scroll positions are checked only where the case gives them. Real rows and columns
    // start at 0, so -1 cannot be mistaken for one; a case that asks for leftCol alone must write
    // -1 for topRow.
    struct Case {
        const char* name;
        std::function<void(OpenGrid*)> setup;
        TGridCoord start;
        std::vector<Stroke> keys;
        TGridCoord current;
        TGridCoord anchor;
        int topRow = -1; // -1: not asked
        int leftCol = -1;
    };
    const auto none = [](OpenGrid*) {};
    // Covers columns 2 to 3 and rows 3 to 4, from which the expected cells follow: Down from row 3
    // lands on 5, Right from column 2 on 4, Left from column 3 on 1. The case that starts at 3,4
    // also shows that Left keeps row 4 and does not jump to the merged cell's first row.
    const auto merged = [](OpenGrid* g) { Merge(g, 2, 3, 2, 2); };
    const auto excelOnly = ExcelStyleEnter;
    const auto enterThrough = EnterThrough;
    const auto plainEnter = PlainEnter;
    // The selection then spans the whole row, so in these cases the anchor stands in the last
    // column, 9, while the current cell stays in column 1.
    const auto rowSelect = [](OpenGrid* g) { g->SetOptions(g->Options | pgoRowSelect); };
    // A page moves by one less than what shows, so one row stays in common: PageDown goes from 1
    // to 1 + 12 = 13, PageUp from 20 to 20 - 12 = 8, Ctrl+Right from column 1 to 4, Ctrl+Left from
    // 9 to 6. PageDown and Ctrl+PageDown both end on row 13 here; the top row tells them apart, 13
    // after the one and 1 after the other.
    const Case cases[] = {
        {"Down moves a row", none, {1, 1}, {K(VK_DOWN)}, {1, 2}, {1, 2}},
        {"Up moves a row", none, {1, 3}, {K(VK_UP)}, {1, 2}, {1, 2}},
        {"Up on the first row stays", none, {1, 1}, {K(VK_UP)}, {1, 1}, {1, 1}},
        {"Right and Left move a column",
         none,
         {2, 2},
         {K(VK_RIGHT), K(VK_RIGHT), K(VK_LEFT)},
         {3, 2},
         {3, 2}},
        {"Down enters a merged cell and leaves past its span",
         merged,
         {2, 2},
         {K(VK_DOWN), K(VK_DOWN)},
         {2, 5},
         {2, 5}},
        {"Right leaves a merged cell past its span", merged, {2, 3}, {K(VK_RIGHT)}, {4, 3}, {4, 3}},
        {"Left from a merged cell's second column goes before its span",
         merged,
         {3, 4},
         {K(VK_LEFT)},
         {1, 4},
         {1, 4}},
        {"Up steps past disabled cells",
         [](OpenGrid* g) {
             // Two disabled cells in a row make sure the search goes on past the first: from row 4
             // over 3 and 2 to 1.
             Disable(g, 1, 2);
             Disable(g, 1, 3);
         },
         {1, 4},
         {K(VK_UP)},
         {1, 1},
         {1, 1}},
        {"Down steps past a disabled cell",
         [](OpenGrid* g) { Disable(g, 1, 3); },
         {1, 2},
         {K(VK_DOWN)},
         {1, 4},
         {1, 4}},
        {"Right steps past a disabled cell",
         [](OpenGrid* g) { Disable(g, 3, 2); },
         {2, 2},
         {K(VK_RIGHT)},
         {4, 2},
         {4, 2}},
        {"Left stays when only disabled cells lie that way",
         [](OpenGrid* g) { Disable(g, 1, 2); },
         {2, 2},
         {K(VK_LEFT)},
         {2, 2},
         {2, 2}},
        {"Enter moves down in the spreadsheet style",
         excelOnly,
         {1, 1},
         {K(VK_RETURN)},
         {1, 2},
         {1, 2}},
        {"Shift+Enter moves up without extending",
         excelOnly,
         {1, 3},
         {Shift(VK_RETURN)},
         {1, 2},
         {1, 2}},
        {"Ctrl+Enter does nothing", excelOnly, {1, 3}, {Ctrl(VK_RETURN)}, {1, 3}, {1, 3}},
        {"Enter goes on as Tab with pgoEnterThrough",
         enterThrough,
         {1, 1},
         {K(VK_RETURN)},
         {2, 1},
         {2, 1}},
        {"Enter alone moves nothing", plainEnter, {1, 1}, {K(VK_RETURN)}, {1, 1}, {1, 1}},
        {"Shift+Down moves the anchor",
         none,
         {1, 1},
         {Shift(VK_DOWN), Shift(VK_DOWN)},
         {1, 1},
         {1, 3}},
        {"Shift+Right takes a merged cell's span at once",
         merged,
         {1, 3},
         {Shift(VK_RIGHT), Shift(VK_RIGHT)},
         {1, 3},
         {4, 3}},
        {"Home goes to the first column", none, {4, 5}, {K(VK_HOME)}, {1, 5}, {1, 5}},
        {"End goes to the last column", none, {4, 5}, {K(VK_END)}, {9, 5}, {9, 5}},
        {"Shift+End moves the anchor to the last column",
         none,
         {4, 5},
         {Shift(VK_END)},
         {4, 5},
         {9, 5}},
        {"PageDown moves a page less a row and scrolls as far",
         none,
         {1, 1},
         {K(VK_NEXT)},
         {1, kRows},
         {1, kRows},
         kRows},
        {"PageUp moves back a page less a row",
         none,
         {1, 20},
         {K(VK_PRIOR)},
         {1, 20 - kRows + 1},
         {1, 20 - kRows + 1}},
        {"Shift+PageDown moves the anchor a page",
         none,
         {1, 1},
         {Shift(VK_NEXT)},
         {1, 1},
         {1, kRows}},
        {"Ctrl+Home goes to the first cell", none, {4, 5}, {Ctrl(VK_HOME)}, {1, 1}, {1, 1}},
        {"Ctrl+End goes to the last cell", none, {4, 5}, {Ctrl(VK_END)}, {9, 29}, {9, 29}},
        {"Ctrl+Down scrolls a row and keeps the current cell",
         none,
         {1, 1},
         {Ctrl(VK_DOWN)},
         {1, 1},
         {1, 1},
         2},
        {"Ctrl+Up on the first row scrolls nothing",
         none,
         {1, 1},
         {Ctrl(VK_UP)},
         {1, 1},
         {1, 1},
         1},
        {"Ctrl+PageDown goes to the view's last row",
         none,
         {1, 1},
         {Ctrl(VK_NEXT)},
         {1, kRows},
         {1, kRows},
         1},
        {"Ctrl+PageUp goes to the view's first row",
         none,
         {1, 5},
         {Ctrl(VK_PRIOR)},
         {1, 1},
         {1, 1}},
        {"Ctrl+Right moves a view's width less one and scrolls",
         none,
         {1, 1},
         {Ctrl(VK_RIGHT)},
         {kCols, 1},
         {kCols, 1},
         -1,
         kCols},
        {"Ctrl+Left moves back as far",
         none,
         {9, 1},
         {Ctrl(VK_LEFT)},
         {9 - kCols + 1, 1},
         {9 - kCols + 1, 1}},
        {"Down under row select moves the row", rowSelect, {1, 1}, {K(VK_DOWN)}, {1, 2}, {9, 2}},
        {"Right under row select moves down", rowSelect, {1, 1}, {K(VK_RIGHT)}, {1, 2}, {9, 2}},
        {"Left under row select moves up", rowSelect, {1, 3}, {K(VK_LEFT)}, {1, 2}, {9, 2}},
        {"Ctrl+Right under row select moves nothing",
         rowSelect,
         {1, 3},
         {Ctrl(VK_RIGHT)},
         {1, 3},
         {9, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenGrid* g = Show();
        // The figures of the table hold only for this view. If the layout changes, the case stops
        // here and not with a confusing wrong cell further on.
        ASSERT_EQ(g->GetVisibleRowCount(), kRows);
        ASSERT_EQ(g->VisibleColCount(), kCols);
        // The setup comes before FocusCell, so the start is chosen in the grid as the case
        // describes it, with its merges and options in place.
        c.setup(g);
        ASSERT_TRUE(g->FocusCell(c.start.X, c.start.Y));
        ASSERT_TRUE(g->Focused());
        Press(c.keys);
        EXPECT_EQ(Str(Current()), Str(c.current));
        EXPECT_EQ(Str(Anchor()), Str(c.anchor));
        if (c.topRow >= 0) {
            EXPECT_EQ(g->GetTopRow(), c.topRow);
        }
        if (c.leftCol >= 0) {
            EXPECT_EQ(g->GetLeftCol(), c.leftCol);
        }
        // The form goes before the next Show builds another, and the grid goes with it; g must not
        // be used after this.
        form_.reset();
    }
}

TEST_F(GridKeys, ExtendingSelectsTheRectangleToTheAnchor) {
    OpenGrid* g = Show();
    ASSERT_TRUE(g->FocusCell(2, 2));
    // The anchor walks 3,2 then 3,3 then 3,4 while the current cell stays at 2,2. The rectangle is
    // given as left, top, right, bottom.
    Press({Shift(VK_RIGHT), Shift(VK_DOWN), Shift(VK_DOWN)});
    EXPECT_EQ(g->GetCellSelection()->GetRect(), (TGridRect{2, 2, 3, 4}));
    // A plain key collapses it again.
    Press(K(VK_LEFT));
    // The plain key starts from the current cell and not from the anchor: Left of 2,2 is 1,2,
    // while from the anchor at 3,4 it would have been 2,4.
    EXPECT_EQ(g->GetCellSelection()->GetRect(), (TGridRect{1, 2, 1, 2}));
}

// The keys the in-place editor hands to the grid close it, storing the
// edit, and move the current cell as they would without it; a key that
// moves nothing leaves the edit open, and an edit a CellChanged handler
// refuses keeps the editor open and the current cell in place.
TEST_F(GridKeys, LeavingTheEditor) {
    // The cell text is read at the start, not where the key led, since that is where the edit has
    // to be stored.
    struct Case {
        const char* name;
        std::function<void(OpenGrid*)> setup;
        TGridCoord start;
        Stroke key;
        TGridCoord current;
        const char* editor; // the editor's text afterwards, "-" when closed
        const char* cell;   // the starting cell's text afterwards
    };
    const auto none = [](OpenGrid*) {};
    // Stands for a handler that rejects any new text: it leaves the text as it is and just forbids
    // the exit.
    const auto refusing = [](OpenGrid* g) {
        g->OnCellChanged = [](TComponent*, int, int, const WideString&, WideString&,
                              bool& allowExit) { allowExit = false; };
    };
    // Down and Tab differ at the grid's edge. Down on row 29 has nowhere to go, yet it stores the
    // edit and closes the editor; Tab on 9,29 has nowhere to go either and leaves the editor open.
    // Where the edit is kept, the cell's text is still "", because nothing has been stored yet.
    const Case cases[] = {
        {"Down on the last row commits without moving",
         none,
         {1, 29},
         K(VK_DOWN),
         {1, 29},
         "-",
         "12"},
        {"Down elsewhere commits and moves", none, {1, 5}, K(VK_DOWN), {1, 6}, "-", "12"},
        {"Up commits and moves", none, {1, 5}, K(VK_UP), {1, 4}, "-", "12"},
        {"Enter in the spreadsheet style commits and moves down",
         ExcelStyleEnter,
         {1, 5},
         K(VK_RETURN),
         {1, 6},
         "-",
         "12"},
        {"Shift+Enter in the spreadsheet style commits and moves up",
         ExcelStyleEnter,
         {1, 5},
         Shift(VK_RETURN),
         {1, 4},
         "-",
         "12"},
        {"Enter with pgoEnterThrough commits and goes on as Tab",
         EnterThrough,
         {1, 5},
         K(VK_RETURN),
         {2, 5},
         "-",
         "12"},
        {"Enter alone breaks the line in the editor",
         PlainEnter,
         {1, 5},
         K(VK_RETURN),
         {1, 5},
         "12\r\n",
         ""},
        {"Tab commits and moves right", none, {1, 5}, K(VK_TAB), {2, 5}, "-", "12"},
        {"Shift+Tab commits and moves left", none, {2, 5}, Shift(VK_TAB), {1, 5}, "-", "12"},
        {"Tab on the last cell keeps the edit", none, {9, 29}, K(VK_TAB), {9, 29}, "12", ""},
        {"a refused Down keeps the edit", refusing, {1, 5}, K(VK_DOWN), {1, 5}, "12", ""},
        {"a refused Down on the last row keeps the edit",
         refusing,
         {1, 29},
         K(VK_DOWN),
         {1, 29},
         "12",
         ""},
        {"a refused spreadsheet Enter keeps the edit",
         [&](OpenGrid* g) {
             // The style makes Enter a key that leaves the editor; without it the key could break
             // the line and the refusal would not be put to the test.
             ExcelStyleEnter(g);
             refusing(g);
         },
         {1, 5},
         K(VK_RETURN),
         {1, 5},
         "12",
         ""},
        {"a refused Tab keeps the edit", refusing, {1, 5}, K(VK_TAB), {1, 5}, "12", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenGrid* g = Show();
        c.setup(g);
        ASSERT_TRUE(g->FocusCell(c.start.X, c.start.Y));
        Press(K(kF2));
        ASSERT_TRUE(g->EditorMode());
        Type("12");
        // Makes sure the typed text went into the editor, else a "" in the cell afterwards would
        // say nothing about the key.
        ASSERT_EQ(EditorText(), "12");
        Press(c.key);
        EXPECT_EQ(Str(Current()), Str(c.current));
        EXPECT_EQ(EditorText(), c.editor);
        EXPECT_EQ(Text(c.start.X, c.start.Y), c.cell);
        // The focus stays with the editor while it is open, else the grid
        // has it.
        EXPECT_TRUE(g->EditorMode() ? Editor()->Focused() : g->Focused());
        form_.reset();
    }
}

// Only the current cell and the focus are checked here. The focus has to stay in the grid also
// where Tab finds no cell to go to.
TEST_F(GridKeys, Tab) {
    struct Case {
        const char* name;
        std::function<void(OpenGrid*)> setup;
        TGridCoord start;
        std::vector<Stroke> keys;
        TGridCoord current;
    };
    const auto none = [](OpenGrid*) {};
    const auto through = [](OpenGrid* g) { g->SetOptions(g->Options | pgoTabThrough); };
    // Disables the last row, 29, from column 1 on, so Tab from 9,28 finds nothing in the one row
    // left below it.
    const auto lastRowDisabled = [](OpenGrid* g) {
        for (int col = 1; col < g->GetColCount(); ++col) {
            Disable(g, col, g->GetRowCount() - 1);
        }
    };
    // Columns run from 1 to 9 and rows from 1 to 29 beside the fixed ones, so 9,29 is the last
    // cell and 1,1 the first. The wrap to the next row happens with or without pgoTabThrough; that
    // option matters just at these two ends.
    const Case cases[] = {
        {"Tab moves right", none, {1, 1}, {K(VK_TAB)}, {2, 1}},
        {"Tab at a row's end goes to the next row", none, {9, 1}, {K(VK_TAB)}, {1, 2}},
        {"Shift+Tab at a row's start goes to the row before",
         none,
         {1, 2},
         {Shift(VK_TAB)},
         {9, 1}},
        {"Tab on the last cell wraps with pgoTabThrough", through, {9, 29}, {K(VK_TAB)}, {1, 1}},
        {"Shift+Tab on the first cell wraps with pgoTabThrough",
         through,
         {1, 1},
         {Shift(VK_TAB)},
         {9, 29}},
        {"Tab on the last cell stays without pgoTabThrough", none, {9, 29}, {K(VK_TAB)}, {9, 29}},
        {"Tab skips a column without tab stop",
         [](OpenGrid* g) { g->SetTabStops(2, false); },
         {1, 1},
         {K(VK_TAB)},
         {3, 1}},
        {"Shift+Tab skips it too",
         [](OpenGrid* g) { g->SetTabStops(2, false); },
         {3, 1},
         {Shift(VK_TAB)},
         {1, 1}},
        {"Tab skips disabled cells",
         [](OpenGrid* g) {
             Disable(g, 2, 1);
             Disable(g, 3, 1);
         },
         {1, 1},
         {K(VK_TAB)},
         {4, 1}},
        {"Tab takes a merged cell at once",
         [](OpenGrid* g) { Merge(g, 2, 1, 2, 2); },
         {1, 1},
         {K(VK_TAB), K(VK_TAB)},
         {4, 1}},
        {"Tab from a merged cell at the row's end goes to the next row",
         [](OpenGrid* g) { Merge(g, 8, 1, 2, 2); },
         {8, 1},
         {K(VK_TAB)},
         {1, 2}},
        {"toSkipMergedRows steps over the rows the merged cell joins",
         [](OpenGrid* g) {
             Merge(g, 8, 1, 2, 2);
             // The merged cell covers columns 8 to 9 and rows 1 to 2. Without this option Tab goes
             // on to row 2, beside the merged part; with it the next row tried is 3.
             g->TabOptions = TZuroRova::toSkipMergedRows;
         },
         {8, 1},
         {K(VK_TAB)},
         {1, 3}},
        // One full pass without a stop leaves the current cell.
        {"with every column off its tab stop the current cell stays",
         [](OpenGrid* g) {
             // Wrapping is on, so the search has no end of the grid to stop it. Tab and Shift+Tab
             // are both pressed, as each direction has to give up by itself.
             g->SetOptions(g->Options | pgoTabThrough);
             for (int col = 0; col < g->GetColCount(); ++col) {
                 g->SetTabStops(col, false);
             }
         },
         {4, 4},
         {K(VK_TAB), Shift(VK_TAB)},
         {4, 4}},
        {"a last row without an enabled cell ends the search",
         lastRowDisabled,
         {9, 28},
         {K(VK_TAB)},
         {9, 28}},
        {"the same wrapping goes on to the first cell",
         [&](OpenGrid* g) {
             // The two setups together leave the wrap as the one way on from 9,28: row 29 has no
             // enabled cell, so the search goes round to 1,1.
             lastRowDisabled(g);
             through(g);
         },
         {9, 28},
         {K(VK_TAB)},
         {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenGrid* g = Show();
        c.setup(g);
        ASSERT_TRUE(g->FocusCell(c.start.X, c.start.Y));
        Press(c.keys);
        EXPECT_EQ(Str(Current()), Str(c.current));
        // Guards against a Tab that leaves the current cell right but lets the focus slip out of
        // the grid.
        EXPECT_TRUE(g->Focused());
        form_.reset();
    }
}

TEST_F(GridKeys, TabOutPostsOneTabToTheParent) {
    ShowWithEdit();
    grid_->TabOptions = TZuroRova::toTabOutOfGrid;
    ASSERT_TRUE(grid_->FocusCell(3, 3));
    ASSERT_TRUE(grid_->Focused());
    Press(K(VK_TAB));
    // The count matters beside the focus: just one Tab has to reach the form, as each further one
    // would move the focus on again.
    EXPECT_EQ(TabsAtForm(), 1);
    EXPECT_TRUE(edit_->Focused());
    // Leaving does not reset the grid, so the last cell is still current when the focus comes
    // back.
    EXPECT_EQ(Str(Current()), "3,3");

    // Before the last cell Tab stays inside.
    grid_->SetFocus();
    LayerTest::Pump();
    // The start is in the last row but not in its last column, so Tab still has 2,3 to go to.
    ASSERT_TRUE(grid_->FocusCell(1, 3));
    Press(K(VK_TAB));
    EXPECT_EQ(TabsAtForm(), 0);
    EXPECT_TRUE(grid_->Focused());
    EXPECT_EQ(Str(Current()), "2,3");
}

TEST_F(GridKeys, TabOutOverALastRowWithoutStopsPostsOneTabAndEnds) {
    ShowWithEdit();
    // Without the bound on the search this Tab would walk the last row for
    // ever.
    grid_->TabOptions = TZuroRova::toTabOutOfGrid;
    // Takes the enabled cells out of the last row, columns 1 to 3, so 3,2 becomes the last place
    // Tab can stop at.
    for (int col = 1; col < 4; ++col) {
        grid_->GetCells(col, 3)->SetEnabled(false);
    }
    ASSERT_TRUE(grid_->FocusCell(3, 2));
    Press(K(VK_TAB));
    EXPECT_EQ(TabsAtForm(), 1);
    // The search went into row 3 and found nothing; the current cell must not be left on one of
    // the disabled cells it passed.
    EXPECT_EQ(Str(Current()), "3,2");
    EXPECT_TRUE(edit_->Focused());
}

TEST_F(GridKeys, TabOutOfTheEditorWaitsForItsClose) {
    ShowWithEdit();
    grid_->TabOptions = TZuroRova::toTabOutOfGrid;
    // The handler holds this by reference, so changing it later changes the answer without setting
    // a new handler.
    bool allow = false;
    grid_->OnCellChanged = [&](TComponent*, int, int, const WideString&, WideString&,
                               bool& allowExit) { allowExit = allow; };
    ASSERT_TRUE(grid_->FocusCell(3, 3));
    Press(K(kF2));
    Type("ab");
    ASSERT_EQ(EditorText(), "ab");
    // The edit cannot be stored: no Tab goes on, the editor keeps the focus.
    Press(K(VK_TAB));
    // Reading the count also clears it, so the 1 expected further down belongs to the second Tab
    // alone.
    EXPECT_EQ(TabsAtForm(), 0);
    EXPECT_EQ(EditorText(), "ab");
    EXPECT_TRUE(Editor()->Focused());
    // The refused text must not have reached the cell, though it still stands in the editor.
    EXPECT_EQ(Text(3, 3), "");
    // Once it can, the edit is stored and the focus moves on with one Tab.
    allow = true;
    Press(K(VK_TAB));
    EXPECT_EQ(TabsAtForm(), 1);
    EXPECT_EQ(EditorText(), "-");
    EXPECT_EQ(Text(3, 3), "ab");
    EXPECT_EQ(Str(Current()), "3,3");
    EXPECT_TRUE(edit_->Focused());
}

// Each case is judged by both the clipboard and the cell, which tells a copy ("abc", "abc") from a
// cut ("abc", "") and from a key that did nothing ("", "abc").
TEST_F(GridKeys, Commands) {
    struct Case {
        const char* name;
        // Options taken away from those the grid has after Show. With 0 nothing is taken, so those
        // cases need copying, cutting and pasting to be on already.
        uint32_t withoutOptions;
        Stroke key;
        std::string clipboard; // after the key
        std::string cell;      // (2, 2) after the key
    };
    const Case cases[] = {
        {"Ctrl+C copies", 0, Ctrl('C'), "abc", "abc"},
        {"Ctrl+Insert copies", 0, Ctrl(VK_INSERT), "abc", "abc"},
        {"Ctrl+Shift+C copies nothing", 0, CtrlShift('C'), "", "abc"},
        {"Ctrl+C without pgoCopy copies nothing", pgoCopy, Ctrl('C'), "", "abc"},
        {"Ctrl+X cuts", 0, Ctrl('X'), "abc", ""},
        {"Ctrl+Shift+X cuts nothing", 0, CtrlShift('X'), "", "abc"},
        {"Shift+Del cuts", 0, Shift(VK_DELETE), "abc", ""},
        {"Shift+Del without pgoCut cuts nothing", pgoCut, Shift(VK_DELETE), "", "abc"},
        {"Ctrl+V pastes", 0, Ctrl('V'), "xyz", "xyz"},
        {"Shift+Insert pastes", 0, Shift(VK_INSERT), "xyz", "xyz"},
        {"Ctrl+V without pgoPaste pastes nothing", pgoPaste, Ctrl('V'), "xyz", "abc"},
        {"Ctrl+Shift+V pastes nothing", 0, CtrlShift('V'), "xyz", "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenGrid* g = Show();
        g->SetOptions(g->Options & ~c.withoutOptions);
        g->GetCells(2, 2)->SetValue(Variant(W("abc")));
        ASSERT_TRUE(g->FocusCell(2, 2));
        // The memory clipboard is made once for the whole test, so text from the case before would
        // still be there and could pass for a copy.
        Clipboard()->Clear();
        // Picks the paste keys: V with any modifiers, and Insert with Shift but not with Ctrl,
        // which copies. The cases where pasting is refused get "xyz" as well, so an unchanged
        // "abc" shows that the key did nothing, not that the clipboard was empty.
        if (c.key.vk == 'V' || (c.key.vk == VK_INSERT && c.key.shift)) {
            SetClipboardWideText(W("xyz"));
        }
        Press(c.key);
        EXPECT_EQ(ClipText(), c.clipboard);
        EXPECT_EQ(Text(2, 2), c.cell);
        form_.reset();
    }
}

TEST_F(GridKeys, DeleteClearsOnlyWithEditingAndClearCellOnDel) {
    struct Case {
        const char* name;
        // Which of the two options are on. The loop first clears both and then sets these, so the
        // grid's own defaults do not matter.
        uint32_t options;
        bool cleared;
    };
    const Case cases[] = {
        {"both", pgoEditing | pgoClearCellOnDel, true},
        {"editing alone", pgoEditing, false},
        {"clearing alone", pgoClearCellOnDel, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenGrid* g = Show();
        g->SetOptions((g->Options & ~(pgoEditing | pgoClearCellOnDel)) | c.options);
        g->GetCells(2, 2)->SetValue(Variant(W("abc")));
        g->GetCells(3, 2)->SetValue(Variant(W("def")));
        ASSERT_TRUE(g->FocusCell(2, 2));
        // Widens the selection to 2,2 and 3,2, so the key is seen to clear all selected cells and
        // not just the current one.
        Press(Shift(VK_RIGHT));
        Press(K(VK_DELETE));
        EXPECT_EQ(Text(2, 2), c.cleared ? "" : "abc");
        EXPECT_EQ(Text(3, 2), c.cleared ? "" : "def");
        form_.reset();
    }
}

TEST_F(GridKeys, CtrlASelectsEverything) {
    OpenGrid* g = Show();
    ASSERT_TRUE(g->FocusCell(2, 2));
    Press(Ctrl('A'));
    // The fixed row and column, both 0, stay outside the selection.
    EXPECT_EQ(g->GetCellSelection()->GetRect(), (TGridRect{1, 1, 9, 29}));
    EXPECT_TRUE(g->GetCellSelection()->IsSimple());
    EXPECT_EQ(Str(Current()), "2,2");
    // Without range or multiple selection the selection stays the cell.
    g->SetOptions(g->Options & ~(pgoRangeSelect | pgoMultiSelect));
    // Puts the selection back to one cell; otherwise the rectangle left by the first Ctrl+A could
    // hide what the second one does.
    ASSERT_TRUE(g->FocusCell(3, 3));
    ASSERT_EQ(g->GetCellSelection()->GetRect(), (TGridRect{3, 3, 3, 3}));
    Press(Ctrl('A'));
    EXPECT_EQ(g->GetCellSelection()->GetRect(), (TGridRect{3, 3, 3, 3}));
}

TEST_F(GridKeys, F2OpensAndEscapeCancelsTheEditor) {
    OpenGrid* g = Show();
    g->GetCells(2, 2)->SetValue(Variant(W("kept")));
    // Taken before the editor opens, to be compared once the row has grown and again after Escape.
    const int height = g->GetRowHeights(2);
    std::vector<std::string> log;
    // Any stored edit would leave "changed" in the log, so its absence at the end shows that
    // Escape did not go through the storing path.
    g->OnCellChanged = [&](TComponent*, int, int, const WideString&, WideString&, bool&) {
        log.push_back("changed");
    };
    g->OnCellExit = [&](TComponent*, int col, int row) {
        log.push_back("exit " + std::to_string(col) + "," + std::to_string(row));
    };
    ASSERT_TRUE(g->FocusCell(2, 2));
    // Shift+F2 is not the editor's key: it has to leave the editor closed.
    Press(Shift(kF2));
    EXPECT_EQ(EditorText(), "-");
    Press(K(kF2));
    EXPECT_EQ(EditorText(), "kept");
    EXPECT_TRUE(Editor()->Focused());
    // A second line grows the row.
    AltEnter();
    Type("more");
    ASSERT_EQ(EditorText(), "kept\r\nmore");
    ASSERT_GT(g->GetRowHeights(2), height);
    // Shift+Escape leaves the edit alone; Escape drops it, gives the row its
    // height back and still reports the exit.
    Press(Shift(VK_ESCAPE));
    EXPECT_EQ(EditorText(), "kept\r\nmore");
    Press(K(VK_ESCAPE));
    EXPECT_EQ(EditorText(), "-");
    EXPECT_EQ(Text(2, 2), "kept");
    EXPECT_EQ(g->GetRowHeights(2), height);
    EXPECT_EQ(log, (std::vector<std::string>{"exit 2,2"}));
    EXPECT_TRUE(g->Focused());
    // Without an open editor Escape does nothing.
    Press(K(VK_ESCAPE));
    // Still the one entry from the first Escape, so no second exit is reported for an editor that
    // was not open.
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(Str(Current()), "2,2");
    EXPECT_EQ(Text(2, 2), "kept");
}

// OnKeyPressEx sees each character typed into the in-place editor as its
// Windows-1252 byte ("?" outside it) with the cell, the editor's text and
// its caret; it may rewrite the character, the text and the caret. A
// character it leaves alone arrives in the editor as typed.
TEST_F(GridKeys, KeyPressExRewritesWhatIsTyped) {
    OpenGrid* g = Show();
    struct Seen {
        // Held as the unsigned value of the byte. A plain char may be signed, and 0xE9 would then
        // come out as -23.
        int key;
        std::string text;
        int position;
    };
    std::vector<Seen> seen;
    // The handler is set once for all cases and calls whatever stands here at the time; while it
    // is empty the character passes unchanged.
    std::function<void(char&, WideString&, int&)> rewrite;
    g->OnKeyPressEx = [&](TComponent* sender, char& key, int col, int row, WideString& text,
                          int& position) {
        EXPECT_EQ(sender, g);
        EXPECT_EQ(Str({col, row}), "2,2");
        // Recorded before the rewrite runs, so seen holds what the grid passed in and not what the
        // case made of it.
        seen.push_back({static_cast<unsigned char>(key), Utf8(text), position});
        if (rewrite) {
            rewrite(key, text, position);
        }
    };
    struct Case {
        const char* name;
        const char* typed;
        std::function<void(char&, WideString&, int&)> rewrite;
        int key;            // as the handler saw it
        const char* editor; // the editor's text afterwards
        int caret;          // and its caret
    };
    // Each case starts with "ab" and the caret at 2. The handler's changes to text and caret apply
    // first and the character goes in at the caret after them: with "xyz" and caret 2 it gives
    // "xycz", with "[ab]" and caret 1 it gives "[cab]". The caret ends one past the character, or
    // stays at 2 when it is swallowed with 0. A Greek letter shown as "?" still arrives whole,
    // since what counts is whether the handler changed the byte.
    const Case cases[] = {
        {"a letter passes", "c", nullptr, 'c', "abc", 3},
        {"the character rewritten", "c", [](char& k, WideString&, int&) { k = 'C'; }, 'c', "abC",
         3},
        {"the character swallowed", "c", [](char& k, WideString&, int&) { k = 0; }, 'c', "ab", 2},
        {"the caret moved", "c", [](char&, WideString&, int& p) { p = 0; }, 'c', "cab", 1},
        {"the text replaced, the character at the caret left as it was", "c",
         [](char&, WideString& t, int&) { t = W("xyz"); }, 'c', "xycz", 3},
        {"the text replaced and the caret moved", "c",
         [](char&, WideString& t, int& p) {
             t = W("[ab]");
             p = 1;
         },
         'c', "[cab]", 2},
        {"a Greek letter arrives as \"?\" and passes unchanged", "\u03B1", nullptr, '?', "ab\u03B1",
         3},
        {"a unit whose low byte is 1 passes unchanged", "\u0101", nullptr, '?', "ab\u0101", 3},
        {"a Windows-1252 letter arrives as its byte", "\u00E9", nullptr, 0xE9, "ab\u00E9", 3},
        {"the euro sign arrives as its byte", "\u20AC", nullptr, 0x80, "ab\u20AC", 3},
        {"a \"?\" rewritten types the new character", "\u03B1",
         [](char& k, WideString&, int&) { k = '!'; }, '?', "ab!", 3},
        {"a byte of the upper half rewritten types its character", "e",
         [](char& k, WideString&, int&) { k = '\x80'; }, 'e', "ab\u20AC", 3},
    };
    // The cases share one grid. That works because each ends with Escape, which drops the edit,
    // and the next sets the cell to "ab" afresh.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g->GetCells(2, 2)->SetValue(Variant(W("ab")));
        ASSERT_TRUE(g->FocusCell(2, 2));
        Press(K(kF2));
        ASSERT_EQ(EditorText(), "ab");
        seen.clear();
        // In force for the typed character alone, so opening and closing the editor run without
        // it.
        rewrite = c.rewrite;
        Type(c.typed);
        rewrite = nullptr;
        // One character must give just one call. This also guards seen[0] below, which would be
        // out of range if the handler had not run.
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].key, c.key);
        EXPECT_EQ(seen[0].text, "ab");
        EXPECT_EQ(seen[0].position, 2);
        EXPECT_EQ(EditorText(), c.editor);
        // Preset to values no caret can have, so a call that fills nothing in does not pass for a
        // caret at 0.
        int start = -1;
        int length = -1;
        WideString selected;
        ASSERT_TRUE(g->GetEditorSelection(start, length, selected));
        EXPECT_EQ(start, c.caret);
        EXPECT_EQ(length, 0);
        Press(K(VK_ESCAPE));
        ASSERT_EQ(EditorText(), "-");
    }

    // The character that opens the editor is seen once, in the editor it
    // opened (emptied by eoClearOnChar); a character the grid takes while no
    // editor is open is not seen.
    g->SetEditorOptions(g->EditorOptions | eoShowOnChar | eoClearOnChar);
    seen.clear();
    Type("x");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].key, 'x');
    // The cell still holds "ab", but the editor was emptied before the handler ran, so it sees no
    // text and the caret at 0.
    EXPECT_EQ(seen[0].text, "");
    EXPECT_EQ(seen[0].position, 0);
    EXPECT_EQ(EditorText(), "x");
    Press(K(VK_ESCAPE));
    // The complement is computed as an int, so it is cast back to the width of the option byte;
    // the other options keep their values.
    g->SetEditorOptions(g->EditorOptions & static_cast<uint8_t>(~eoShowOnChar));
    seen.clear();
    Type("y");
    EXPECT_EQ(EditorText(), "-");
    EXPECT_TRUE(seen.empty());
}

TEST_F(GridKeys, SpaceAndEnterPressAndReleaseButtonsAndCheckBoxes) {
    // The flag the cell carries while its button or check box is held down. The loop looks for it
    // between key down and key up and expects it gone afterwards.
    constexpr uint32_t kPushed = 0x80000000u;
    OpenGrid* g = Show();
    std::vector<std::string> events;
    g->OnButtonClicked = [&](TComponent*, int col, int row) {
        events.push_back("click " + std::to_string(col) + "," + std::to_string(row));
    };
    g->OnCheckBoxChanged = [&](TComponent*, int col, int row, bool checked) {
        events.push_back("check " + std::to_string(col) + "," + std::to_string(row) +
                         (checked ? " on" : " off"));
    };
    g->GetCells(2, 2)->SetButton(true);
    g->GetCells(3, 2)->SetCheckBox(true);

    struct Case {
        const char* name;
        std::function<void(OpenGrid*)> setup;
        TGridCoord at;
        UINT vk;
        // Whether the key takes hold of the cell at all; where it does not, the events have to
        // stay empty too.
        bool pushedWhileDown;
        std::vector<std::string> events;
        TGridCoord after;
    };
    const auto none = [](OpenGrid*) {};
    // The cases share one grid and build on each other, so their order matters. The third checks
    // the box and the fourth unchecks it. The read-only case leaves its mark on the cell, and the
    // one after it takes that away before turning pgoEditing off, so that just one reason is at
    // work in each.
    const Case cases[] = {
        {"Space clicks a button on release", none, {2, 2}, VK_SPACE, true, {"click 2,2"}, {2, 2}},
        {"Enter clicks a button and moves nothing",
         none,
         {2, 2},
         VK_RETURN,
         true,
         {"click 2,2"},
         {2, 2}},
        {"Space checks a check box on release",
         none,
         {3, 2},
         VK_SPACE,
         true,
         {"check 3,2 on"},
         {3, 2}},
        {"Space unchecks it again", none, {3, 2}, VK_SPACE, true, {"check 3,2 off"}, {3, 2}},
        {"Enter passes a check box by", none, {3, 2}, VK_RETURN, false, {}, {3, 3}},
        {"Space leaves a read-only check box",
         [](OpenGrid* grid) { grid->GetCells(3, 2)->SetReadOnly(true); },
         {3, 2},
         VK_SPACE,
         false,
         {},
         {3, 2}},
        {"Space leaves a check box without pgoEditing",
         [](OpenGrid* grid) {
             grid->GetCells(3, 2)->SetReadOnly(false);
             grid->SetOptions(grid->Options & ~pgoEditing);
         },
         {3, 2},
         VK_SPACE,
         false,
         {},
         {3, 2}},
        {"Space on a plain cell does nothing", none, {4, 2}, VK_SPACE, false, {}, {4, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.setup(g);
        ASSERT_TRUE(g->FocusCell(c.at.X, c.at.Y));
        events.clear();
        // Down and Up are sent apart, not through Press, so the state while the key is held can be
        // seen.
        Down(c.vk);
        LayerTest::Pump();
        // A plain cell such as 4,2 may not exist, so the pointer can be null; that counts as not
        // pushed. It is fetched at the start cell, since Enter on the check box moves the current
        // cell to 3,3.
        const TZuroRovaCell* cell = g->ReadCell(c.at.X, c.at.Y);
        EXPECT_EQ(cell && cell->FlagEnabled(kPushed), c.pushedWhileDown);
        // The click or the change belongs to the release, so nothing may be reported while the key
        // is still down.
        EXPECT_TRUE(events.empty());
        Up(c.vk);
        LayerTest::Pump();
        EXPECT_FALSE(cell && cell->FlagEnabled(kPushed));
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(Str(Current()), Str(c.after));
    }
}

TEST_F(GridKeys, TabStopsOfColumns) {
    OpenGrid* g = Show();
    // A column has its tab stop until it is taken away, also while no column object exists for it.
    EXPECT_TRUE(g->GetTabStops(3));
    // Setting what is there already creates no column object.
    g->SetTabStops(3, true);
    EXPECT_EQ(g->ReadColumn(3), nullptr);
    g->SetTabStops(3, false);
    EXPECT_FALSE(g->GetTabStops(3));
    // Turning the stop off differs from the default and has to be kept somewhere, so now the
    // column object exists.
    ASSERT_NE(g->ReadColumn(3), nullptr);
    EXPECT_FALSE(g->ReadColumn(3)->TabStop);
    // The grid has 10 columns, 0 to 9, so 10 is the first index past the end and -1 the first
    // before the start. The getter and the setter both refuse such an index by throwing.
    EXPECT_THROW(g->GetTabStops(10), EInvalidGridOperation);
    EXPECT_THROW(g->SetTabStops(-1, false), EInvalidGridOperation);
}

} // namespace
