// Editing cells in place on a shown grid: what the editor opens with, what
// a close stores, the keys it keeps and those it hands to the grid, pasting,
// the row growing with the text, rich text, the popup menu, and a close that
// a CellChanged handler refuses. Input comes through the toolkit's delivery.

#include "GridWindowSupport.h"
#include "ZuroRovaTestSupport.h"

#include "BasePack/ZuroRova/ZuroRovaClipboard.h"
#include "BasePack/ZuroRova/ZuroRovaInplaceEdit.h"
#include "BasePack/ZuroRova/ZuroRovaValues.h"
#include "platform/gui/Clipbrd.h"
#include "platform/gui/LayerTest.h"
#include "platform/gui/MenuService.h"
#include "platform/gui/Menus.h"
#include "platform/rtl/ServiceScope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using zrtest::OpenGrid;
using zrtest::Utf8;
using zrtest::W;

// Drives a grid's in-place cell editor with simulated keys, window messages and direct calls, then
// checks the editor's text, the stored cell and the events that fired. The usual path is Show(),
// setting cell values and handlers, Open(), changing the text, and closing with
// SetEditorMode(false) or a key. The helpers work on the one grid that Show() stores, so a test
// must call Show() before Open(), Cell() or Editor(). Keys enter at the form's window, which
// leaves it to the toolkit to route them. The clipboard is an in-memory one while a test runs.
class GridEditor : public zrtest::GridWindowTest {
protected:
    void SetUp() override {
        GridWindowTest::SetUp();
        // The swap returns the backend that was active, which has to be kept so TearDown can put
        // it back. Without the swap the paste tests would read and overwrite the desktop's
        // clipboard.
        previousClipboard_ = SetClipboardBackend(MakeMemoryClipboard());
    }
    void TearDown() override {
        // The base class tears down first, so anything its teardown does to the clipboard still
        // reaches the memory backend and not the restored one.
        GridWindowTest::TearDown();
        SetClipboardBackend(previousClipboard_);
    }

    // A focused grid of 6 x 6 with the current cell at (2, 2).
    OpenGrid* Show() {
        grid_ = ShowGrid(6, 6, 600, 400);
        grid_->SetFocus();
        LayerTest::Pump();
        // EXPECT and not ASSERT, because a fatal assertion contains a bare return and does not
        // compile in a function that returns a value.
        EXPECT_TRUE(grid_->FocusCell(2, 2));
        return grid_;
    }
    HWND Top() const { return form_->GetHandle(); }
    TZuroRovaInplaceEdit* Editor() const { return grid_->GetInplaceEditor(); }
    std::string EditorText() const { return Utf8(Editor()->GetText()); }

    // A key with modifiers held, through the toolkit.
    void Key(UINT vk, std::vector<UINT> modifiers = {}, const char* text = nullptr) {
        for (UINT m : modifiers) {
            LayerTest::QtKey(Top(), true, m);
        }
        LayerTest::QtKey(Top(), true, vk, text);
        LayerTest::QtKey(Top(), false, vk, text);
        for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) {
            LayerTest::QtKey(Top(), false, *it);
        }
        LayerTest::Pump();
    }
    // Letters, digits and blanks as keys, anything else as an input
    // method's commit.
    void Type(const char* utf8) { zrtest::TypeText(Top(), utf8); }
    // A failing ASSERT here returns from Open() alone. The calling test goes on, so its later
    // checks may fail too when the editor did not open.
    void Open() {
        grid_->SetEditorMode(true);
        LayerTest::Pump();
        ASSERT_TRUE(grid_->EditorMode());
    }
    // Returns the text as shown, with the format applied. A position without a cell gives an empty
    // string, so this cannot tell a missing cell from an empty one.
    std::string Cell(int col, int row) const {
        const TZuroRovaCell* cell = grid_->ReadCell(col, row);
        return cell != nullptr ? Utf8(cell->GetPlainText()) : std::string();
    }

    // Null until Show() runs, and the helpers dereference it without a check.
    OpenGrid* grid_ = nullptr;
    std::shared_ptr<ClipboardBackend> previousClipboard_;
};

// The list of changes is never cleared here. Each empty check therefore covers the closes before
// it as well, and the single entry at the end must come from the last edit.
TEST_F(GridEditor, OpenClose) {
    Show();
    grid_->SetSpreadsheetEnabled(true);
    std::vector<std::string> changed;
    int exits = 0;
    grid_->OnCellChanged = [&](TComponent*, int, int, const WideString& oldText,
                               WideString& newText,
                               bool&) { changed.push_back(Utf8(oldText) + ">" + Utf8(newText)); };
    // This handler stays in place for the whole test, so the position is compared on each later
    // close too, although the count is checked only once.
    grid_->OnCellExit = [&](TComponent*, int col, int row) {
        ++exits;
        EXPECT_EQ(col, grid_->GetCol());
        EXPECT_EQ(row, grid_->GetRow());
    };

    // The value as text, not as it shows formatted; an unchanged close
    // stores nothing and fires no CellChanged, only CellExit.
    TZuroRovaCell* cell = grid_->GetCells(2, 2);
    // The format makes the shown text "0.50" differ from the value's own text "0.5", so the check
    // on the editor's text can tell which of the two it opened with.
    cell->SetFormat(W("0.00"));
    cell->SetValue(Variant(0.5));
    ASSERT_EQ(Cell(2, 2), "0.50");
    Open();
    EXPECT_EQ(EditorText(), "0.5");
    EXPECT_TRUE(Editor()->Focused());
    // Editor and grid both report focus here: the grid counts as focused while its editor holds
    // the focus.
    EXPECT_TRUE(grid_->Focused());
    grid_->SetEditorMode(false);
    EXPECT_FALSE(grid_->EditorMode());
    EXPECT_TRUE(changed.empty());
    EXPECT_EQ(exits, 1);
    // Still a double, so the close did not write the editor's "0.5" back as a string.
    EXPECT_EQ(cell->Value.VType(), varDouble);
    EXPECT_TRUE(grid_->Focused());

    // A formula opens with "="; closed unchanged it is not calculated again.
    grid_->GetCells(1, 1)->SetValue(Variant(1));
    grid_->GetCells(1, 2)->SetValue(Variant(2));
    int recalculated = 0;
    grid_->OnCellRecalculated = [&](TComponent*, TZuroRovaCell*) { ++recalculated; };
    // Rows in a formula count from 1 and grid rows from 0, so B2:B3 is column 1, rows 1 and 2. The
    // sum is 1 + 2 = 3, shown as "3.00" because the cell still has its format.
    grid_->AssignCellFormulaFromCode(cell, W("SUM(B2:B3)"));
    ASSERT_EQ(Cell(2, 2), "3.00");
    // Starts the count afresh, so that a calculation caused by assigning the formula is not taken
    // for one caused by the close.
    recalculated = 0;
    Open();
    EXPECT_EQ(EditorText(), "=SUM(B2:B3)");
    grid_->SetEditorMode(false);
    EXPECT_EQ(recalculated, 0);
    EXPECT_EQ(Utf8(cell->GetFormula()), "SUM(B2:B3)");
    EXPECT_TRUE(changed.empty());

    // A multi-line text comes back with CR LF: unchanged, nothing happens.
    TZuroRovaCell* lines = grid_->GetCells(3, 3);
    lines->SetValue(Variant(W("one\r\ntwo")));
    ASSERT_TRUE(grid_->FocusCell(3, 3));
    Open();
    EXPECT_EQ(EditorText(), "one\r\ntwo");
    grid_->SetEditorMode(false);
    EXPECT_TRUE(changed.empty());
    EXPECT_EQ(Utf8(lines->Value.TextValue()), "one\r\ntwo");

    // Blanks around a formula go, and so does its "=".
    grid_->GetCells(0, 0)->SetValue(Variant(4));
    ASSERT_TRUE(grid_->FocusCell(4, 4));
    Open();
    Editor()->SetText(W(" =A1+1 "));
    grid_->SetEditorMode(false);
    EXPECT_EQ(Utf8(grid_->GetCells(4, 4)->GetFormula()), "A1+1");
    EXPECT_EQ(Cell(4, 4), "5");
    ASSERT_EQ(changed.size(), 1u);
    // The handler gets the text as typed, blanks and "=" included; they are stripped only for the
    // stored formula. The entry begins with ">" because the old text was empty. A1 is cell (0, 0)
    // holding 4, hence the shown 5.
    EXPECT_EQ(changed[0], "> =A1+1 ");
}

// Escape has to undo two things, the text and the row height that grew with it, and only the exit
// may be reported.
TEST_F(GridEditor, EscapeCancels) {
    Show();
    grid_->GetCells(2, 2)->SetValue(Variant(W("kept")));
    const int rowHeight = grid_->GetRowHeights(2);
    std::vector<std::string> log;
    grid_->OnCellChanged = [&](TComponent*, int, int, const WideString&, WideString&, bool&) {
        log.push_back("changed");
    };
    grid_->OnRowHeightChanged = [&](TComponent*, int, int, int) { log.push_back("height"); };
    grid_->OnCellExit = [&](TComponent*, int col, int row) {
        log.push_back("exit " + std::to_string(col) + "," + std::to_string(row));
    };
    Open();
    Key(VK_RETURN, {VK_MENU});
    Type("more");
    // Makes sure the row did grow; otherwise the later comparison with the first height would
    // prove nothing.
    ASSERT_GT(grid_->GetRowHeights(2), rowHeight);
    // Drops the height events of the growing. What is logged from here on belongs to Escape, and
    // the expected list shows that the row going back to its old height fires no
    // OnRowHeightChanged.
    log.clear();
    Key(VK_ESCAPE);
    EXPECT_FALSE(grid_->EditorMode());
    EXPECT_EQ(grid_->GetRowHeights(2), rowHeight);
    EXPECT_EQ(Cell(2, 2), "kept");
    const std::vector<std::string> expected = {"exit 2,2"};
    EXPECT_EQ(log, expected);
    EXPECT_TRUE(grid_->Focused());
}

TEST_F(GridEditor, CancelModeFromTheFormHooksItsCloseQuery) {
    Show();
    int formQueries = 0;
    form_->OnCloseQuery = [&](TObject*, bool&) { ++formQueries; };
    // Refuses each close, so the edit cannot end while the form is asked whether it may close.
    grid_->OnCellChanged = [](TComponent*, int, int, const WideString&, WideString&,
                              bool& allowExit) { allowExit = false; };
    Open();
    Editor()->SetText(W("unstorable"));
    // From another sender nothing is hooked.
    Editor()->Perform(CM_CANCELMODE, 0, reinterpret_cast<LPARAM>(grid_));
    bool canClose = true;
    form_->OnCloseQuery(form_.get(), canClose);
    EXPECT_TRUE(canClose);
    EXPECT_EQ(formQueries, 1);
    // From the form, the next close query is refused while the edit stays.
    Editor()->Perform(CM_CANCELMODE, 0, reinterpret_cast<LPARAM>(form_.get()));
    // Calls whichever handler is installed now. canClose is still true from the first query, so
    // the false must come from the hooked handler, and the count staying at 1 shows that the
    // form's own handler was not run for a refused query.
    form_->OnCloseQuery(form_.get(), canClose);
    EXPECT_FALSE(canClose);
    EXPECT_EQ(formQueries, 1);
    EXPECT_TRUE(grid_->EditorMode());
}

// Follows one text through the chain of handlers. The cell holds "old", OnGetEditText replaces it
// with "given", and typing makes that "givena". OnCellChanged turns it into "12", and
// OnCellChangedEx turns that into the integer 13, which is stored. The old text handed to the
// handlers is the cell's "old", not the "given" the editor opened with.
TEST_F(GridEditor, Events) {
    Show();
    TZuroRovaCell* cell = grid_->GetCells(2, 2);
    cell->SetValue(Variant(W("old")));
    std::vector<std::string> log;
    grid_->OnGetEditText = [&](TComponent*, int col, int row, WideString& text) {
        log.push_back("get " + std::to_string(col) + "," + std::to_string(row) + " " + Utf8(text));
        text = W("given");
    };
    grid_->OnSetEditText = [&](TComponent*, int, int, const WideString& text) {
        log.push_back("set " + Utf8(text));
    };
    grid_->OnCellChanged = [&](TComponent*, int, int, const WideString& oldText,
                               WideString& newText, bool&) {
        log.push_back("changed " + Utf8(oldText) + ">" + Utf8(newText));
        newText = W("12");
    };
    grid_->OnCellChangedEx = [&](TComponent*, int, int, const Variant& oldValue,
                                 Variant& newValue) {
        log.push_back("changedEx " + Utf8(VarDefaultText(oldValue)) + ">" +
                      Utf8(VarDefaultText(newValue)));
        newValue = Variant(13);
        // Thrown after the new value is set. The close must contain the exception: the exit is
        // still logged and the test runs on to its checks.
        throw std::runtime_error("a failing handler");
    };
    grid_->OnCellExit = [&](TComponent*, int, int) { log.push_back("exit"); };
    Open();
    EXPECT_EQ(EditorText(), "given");
    Type("a");
    grid_->SetEditorMode(false);
    // The handler's text goes in without SetEditText; the value handler's
    // value is stored though it failed afterwards.
    const std::vector<std::string> expected = {"get 2,2 old", "set givena", "changed old>givena",
                                               "changedEx old>12", "exit"};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(cell->Value.VType(), varInteger);
    EXPECT_EQ(Cell(2, 2), "13");
}

// Each case opens the editor with a text and a selection, sends one key, and records whether the
// grid's and the editor's OnKeyDown saw it.
TEST_F(GridEditor, Keys) {
    Show();
    struct Case {
        const char* name;
        const char* text;
        // Offsets count a line break as two characters. In "ab\r\ncd" the second line starts at 4,
        // so 5 lies between "c" and "d", and 1 lies on the first line.
        int selStart;
        int selLength;
        UINT vk;
        std::vector<UINT> modifiers;
        bool kept;           // the editor's own key handling sees it
        const char* after;   // the editor's text afterwards (null: not checked)
        uint32_t optionsOff; // grid options switched off for the case
        uint8_t editorOff;   // editor options switched off for the case
    };
    // An arrow goes to the grid when the caret has nowhere to go in that direction, or when the
    // whole text is selected. A key not kept can still change the text: Alt+Enter turns "ab" into
    // "ab\r\n" and Ctrl+V turns "abc" into "abcpasted", though the editor's OnKeyDown sees
    // neither.
    const Case cases[] = {
        {"Up on the only line", "abc", 3, 0, VK_UP, {}, false, nullptr, 0, 0},
        {"Up on the second line", "ab\r\ncd", 5, 0, VK_UP, {}, true, nullptr, 0, 0},
        {"Down on the first of two lines", "ab\r\ncd", 1, 0, VK_DOWN, {}, true, nullptr, 0, 0},
        {"Down on the last line", "ab\r\ncd", 5, 0, VK_DOWN, {}, false, nullptr, 0, 0},
        {"Left with everything selected", "abc", 0, 3, VK_LEFT, {}, false, nullptr, 0, 0},
        {"Left with a part selected from 0", "abc", 0, 1, VK_LEFT, {}, true, nullptr, 0, 0},
        {"Left at the start", "abc", 0, 0, VK_LEFT, {}, false, nullptr, 0, 0},
        {"Left inside", "abc", 2, 0, VK_LEFT, {}, true, nullptr, 0, 0},
        {"Shift+Left at the start", "abc", 0, 0, VK_LEFT, {VK_SHIFT}, true, nullptr, 0, 0},
        {"Right at the end", "abc", 3, 0, VK_RIGHT, {}, false, nullptr, 0, 0},
        {"Right inside", "abc", 1, 0, VK_RIGHT, {}, true, nullptr, 0, 0},
        {"Tab", "abc", 1, 0, VK_TAB, {}, false, nullptr, 0, 0},
        {"Escape", "abc", 1, 0, VK_ESCAPE, {}, false, nullptr, 0, 0},
        {"Page Down", "abc", 1, 0, VK_NEXT, {}, false, nullptr, 0, 0},
        {"Enter with spreadsheet navigation", "abc", 1, 0, VK_RETURN, {}, false, "abc", 0, 0},
        {"Shift+Enter with spreadsheet navigation",
         "abc",
         1,
         0,
         VK_RETURN,
         {VK_SHIFT},
         false,
         "abc",
         0,
         0},
        {"Alt+Enter breaks the line", "ab", 2, 0, VK_RETURN, {VK_MENU}, false, "ab\r\n", 0, 0},
        {"Alt+Enter without multi-line cells",
         "ab",
         2,
         0,
         VK_RETURN,
         {VK_MENU},
         true,
         "ab",
         pgoMultiLineCells,
         0},
        {"Ctrl+End without an always shown editor",
         "abc",
         3,
         0,
         VK_END,
         {VK_CONTROL},
         true,
         nullptr,
         0,
         0},
        {"Ctrl+V without paste allowed",
         "abc",
         3,
         0,
         'V',
         {VK_CONTROL},
         false,
         "abc",
         0,
         eoAllowPaste},
        {"Ctrl+V", "abc", 3, 0, 'V', {VK_CONTROL}, false, "abcpasted", 0, 0},
        {"Shift+Insert without paste allowed",
         "abc",
         3,
         0,
         VK_INSERT,
         {VK_SHIFT},
         false,
         "abc",
         0,
         eoAllowPaste},
    };
    Clipboard()->Clear();
    SetClipboardWideText(W("pasted"));
    // Remembered because a case may switch options off; both sets are put back at the end of each
    // round, so no case depends on the one before.
    const uint32_t options = grid_->Options;
    const uint8_t editorOptions = grid_->EditorOptions;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set again in each round, as a key handed to the grid may have moved the current cell.
        ASSERT_TRUE(grid_->FocusCell(2, 2));
        grid_->SetOptions(options & ~c.optionsOff);
        // The complement of a uint8_t is computed as an int, so it is narrowed back to eight bits
        // before masking. With nothing to switch off, ~0 becomes 0xFF and the options stay as they
        // are.
        grid_->SetEditorOptions(editorOptions & static_cast<uint8_t>(~c.editorOff));
        Open();
        Editor()->SetText(W(c.text));
        ASSERT_TRUE(grid_->SetEditorSelection(c.selStart, c.selLength));
        std::vector<WORD> gridSaw;
        std::vector<WORD> editorSaw;
        grid_->OnKeyDown = [&](TObject*, WORD& key, TShiftState) { gridSaw.push_back(key); };
        Editor()->OnKeyDown = [&](TObject*, WORD& key, TShiftState) { editorSaw.push_back(key); };
        Key(c.vk, c.modifiers);
        // Both handlers hold references to the two lists of this round, so they must go before the
        // lists do, and before the closing below can call them.
        grid_->OnKeyDown = nullptr;
        Editor()->OnKeyDown = nullptr;
        // The grid's handler must see the key in each case, including those the editor keeps.
        EXPECT_NE(std::find(gridSaw.begin(), gridSaw.end(), c.vk), gridSaw.end());
        EXPECT_EQ(std::find(editorSaw.begin(), editorSaw.end(), c.vk) != editorSaw.end(), c.kept);
        // The text can be compared only while the editor is open; a key handed to the grid may
        // have closed it.
        if (c.after != nullptr && grid_->EditorMode()) {
            EXPECT_EQ(EditorText(), c.after);
        }
        if (grid_->EditorMode()) {
            // Empties the editor before closing, so the text of this case is not stored in the
            // cell.
            Editor()->SetText(WideString());
            grid_->SetEditorMode(false);
        }
        grid_->SetOptions(options);
        grid_->SetEditorOptions(editorOptions);
    }
    // A kept Up moves the caret to the first line.
    Open();
    Editor()->SetText(W("ab\r\ncd"));
    grid_->SetEditorSelection(5, 0);
    Key(VK_UP);
    int start = 0;
    int length = 0;
    WideString selected;
    ASSERT_TRUE(grid_->GetEditorSelection(start, length, selected));
    // The first line "ab" has the caret positions 0 to 2, so anything up to 2 means that the caret
    // left the second line. The exact column is left open.
    EXPECT_LE(start, 2);
}

TEST_F(GridEditor, TypedCharactersOpenTheEditor) {
    Show();
    grid_->GetCells(2, 2)->SetValue(Variant(W("abc")));
    struct Case {
        const char* name;
        uint8_t editorOptions;
        const char* typed;
        const char* text; // the editor's text afterwards, "-" when closed
    };
    const uint8_t base = eoAutoIncreaseRowHeight | eoAutoDecreaseRowHeight | eoCursorAtEnd;
    // The non-ASCII rows arrive as input method commits and check that a whole UTF-16 unit
    // survives. U+0101 cut to its low byte would be 0x01, a control character and not a letter.
    const Case cases[] = {
        {"cleared by the character", base | eoShowOnChar | eoClearOnChar, "x", "x"},
        {"appended at the end", base | eoShowOnChar, "x", "abcx"},
        {"not opened without ShowOnChar", base | eoClearOnChar, "x", "-"},
        {"a Greek letter", base | eoShowOnChar | eoClearOnChar, "\u03B1", "\u03B1"},
        {"a unit whose low byte is 1", base | eoShowOnChar | eoClearOnChar, "\u0101", "\u0101"},
        {"a blank", base | eoShowOnChar | eoClearOnChar, " ", " "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grid_->SetEditorOptions(c.editorOptions);
        Type(c.typed);
        EXPECT_EQ(grid_->EditorMode() ? EditorText() : std::string("-"), c.text);
        grid_->OnCellChanged = [](TComponent*, int, int, const WideString&, WideString&,
                                  bool& allowExit) { allowExit = true; };
        // Leave the cell as it was.
        if (grid_->EditorMode()) {
            // Puts back the cell's own text, so the close finds nothing changed. The check below
            // also covers the case in which the editor never opened.
            Editor()->SetText(W("abc"));
            grid_->SetEditorMode(false);
        }
        ASSERT_EQ(Cell(2, 2), "abc");
    }
    // A read-only cell does not open.
    grid_->SetEditorOptions(eoShowOnChar | eoClearOnChar);
    grid_->GetCells(2, 2)->SetReadOnly(true);
    Type("y");
    EXPECT_FALSE(grid_->EditorMode());
    // An opening refused (row select) leaves the next one its text.
    grid_->GetCells(2, 2)->SetReadOnly(false);
    grid_->Options |= pgoRowSelect;
    Type("y");
    EXPECT_FALSE(grid_->EditorMode());
    grid_->Options &= ~pgoRowSelect;
    Open();
    // eoClearOnChar is still on, but this opening comes from SetEditorMode and not from a
    // character, so the text is not cleared. Seeing "abc" also shows that the refused "y" was not
    // held back for it.
    EXPECT_EQ(EditorText(), "abc");
}
TEST_F(GridEditor, Paste) {
    Show();
    Open();
    Editor()->SetText(W("ab"));
    grid_->SetEditorSelection(2, 0);
    // Unicode text keeps what Windows-1252 lacks.
    Clipboard()->Clear();
    // Omega and the Cyrillic letter have no place in Windows-1252 while the euro sign has, so a
    // detour through 8-bit text would lose the first two.
    SetClipboardWideText(W("\u03A9\u0436\u20AC"));
    Key('V', {VK_CONTROL});
    EXPECT_EQ(EditorText(), "ab\u03A9\u0436\u20AC");
    // Text put as 8-bit text alone comes in as its characters.
    Clipboard()->Clear();
    Clipboard()->SetAsText(AnsiString("caf\xE9"));
    // Selects "ab", so the paste replaces it and leaves the three characters after it in place.
    grid_->SetEditorSelection(0, 2);
    Key(VK_INSERT, {VK_SHIFT});
    EXPECT_EQ(EditorText(), "caf\u00E9\u03A9\u0436\u20AC");
    // A line break pasted in the middle stays a line break.
    Clipboard()->Clear();
    SetClipboardWideText(W("1\r\n2"));
    grid_->SetEditorSelection(0, 0);
    Key('V', {VK_CONTROL});
    EXPECT_EQ(EditorText(), "1\r\n2caf\u00E9\u03A9\u0436\u20AC");

    // The cell's maximum length stops typing and pasting.
    ASSERT_TRUE(grid_->FocusCell(3, 3));
    grid_->GetCells(3, 3)->SetMaxLength(3);
    Open();
    Type("ab");
    Clipboard()->Clear();
    SetClipboardWideText(W("xyz"));
    Key('V', {VK_CONTROL});
    // With a limit of 3 and "ab" typed there is room for one more character, so "xyz" is cut to
    // "x" and not refused as a whole. The "q" typed next finds no room.
    EXPECT_EQ(EditorText(), "abx");
    Type("q");
    EXPECT_EQ(EditorText(), "abx");
}

TEST_F(GridEditor, RowGrowth) {
    Show();
    const int rowHeight = grid_->GetRowHeights(2);
    Open();
    // Taken while the text has one line, so it can be compared after growing and again after
    // shrinking.
    const int editorHeight = Editor()->GetHeight();
    Type("a");
    Key(VK_RETURN, {VK_MENU});
    Type("b");
    ASSERT_EQ(EditorText(), "a\r\nb");
    // The new line grows the row and the editor with it.
    const int grown = grid_->GetRowHeights(2);
    EXPECT_GT(grown, rowHeight);
    EXPECT_GT(Editor()->GetHeight(), editorHeight);
    EXPECT_EQ(Editor()->GetBoundsRect(), grid_->EditRect(2, 2));
    // Taking the line away shrinks the row again, its text at the top.
    Key(VK_BACK);
    // The first Backspace removes "b", the second the whole CR LF, which counts as one step for
    // the key.
    Key(VK_BACK);
    ASSERT_EQ(EditorText(), "a");
    EXPECT_EQ(grid_->GetRowHeights(2), rowHeight);
    EXPECT_EQ(Editor()->GetHeight(), editorHeight);
    EXPECT_EQ(SendMessageA(Editor()->GetHandle(), EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    grid_->SetEditorMode(false);

    // Without growing allowed the row keeps its height.
    grid_->SetEditorOptions(grid_->EditorOptions & ~eoAutoIncreaseRowHeight);
    // Moves to row 3, which has not grown yet. Its height is compared with the one first read from
    // row 2, which works because both rows start out equally high.
    ASSERT_TRUE(grid_->FocusCell(3, 3));
    Open();
    Type("a");
    Key(VK_RETURN, {VK_MENU});
    Type("b");
    EXPECT_EQ(grid_->GetRowHeights(3), rowHeight);
}

TEST_F(GridEditor, RichText) {
    Show();
    grid_->RTFMode = true;
    TZuroRovaCell* cell = grid_->GetCells(2, 2);
    // Reads as "plain bold end", 14 characters with "bold" at 6 to 9. The blank after \f0 or \b
    // only ends the control word and is not part of the text.
    const AnsiString rich("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 plain {\\b bold} end}");
    cell->SetValue(Variant(rich));
    // Moves the editor's selection as a side effect, so a test that types afterwards has to place
    // the caret again.
    const auto boldAt = [&](int start, int length) {
        EXPECT_TRUE(grid_->SetEditorSelection(start, length));
        return Editor()->GetSelAttributes()->GetStyle().Contains(fsBold);
    };
    Open();
    EXPECT_EQ(EditorText(), "plain bold end");
    EXPECT_TRUE(boldAt(6, 4));
    EXPECT_FALSE(boldAt(0, 5));
    // Closed unchanged, the cell keeps its rich text as it was.
    int changed = 0;
    grid_->OnCellChanged = [&](TComponent*, int, int, const WideString&, WideString&, bool&) {
        ++changed;
    };
    grid_->SetEditorMode(false);
    EXPECT_EQ(changed, 0);
    // Compares the markup itself and not just its plain text: rich text written out anew by the
    // editor could read the same and still differ here.
    EXPECT_EQ(cell->Value.TextValue().ToAnsi(), rich);
    // An edit keeps the bold word.
    Open();
    grid_->SetEditorSelection(14, 0);
    Type("s");
    grid_->SetEditorMode(false);
    EXPECT_EQ(changed, 1);
    // Only the plain text is compared after an edit, since the markup is then written anew. The
    // bold word is checked by opening the editor again.
    EXPECT_EQ(Utf8(RtfPlainText(cell->Value.TextValue().ToAnsi())), "plain bold ends");
    Open();
    EXPECT_EQ(EditorText(), "plain bold ends");
    EXPECT_TRUE(boldAt(6, 4));
    EXPECT_FALSE(boldAt(11, 4));
}

TEST_F(GridEditor, Menu) {
    Show();
    auto menus = std::make_shared<ScriptedMenu>();
    // Installs the scripted menu for the rest of the test; it records the items shown and answers
    // with the queued pick, so no real popup waits for input.
    ServiceScope<MenuService, SetMenuService> scope(menus);
    Open();
    Editor()->SetText(W("hello"));
    // Queues the pick before sending the message, because the menu asks for it while it is being
    // shown. The point (-1, -1) is what Windows sends when the menu is called from the keyboard.
    const auto popUp = [&](const char* pick) {
        menus->picks.push_back(pick);
        SendMessageA(Editor()->GetHandle(), WM_CONTEXTMENU,
                     reinterpret_cast<WPARAM>(Editor()->GetHandle()), MAKELPARAM(-1, -1));
        LayerTest::Pump();
    };
    popUp("Select All");
    ASSERT_EQ(menus->shown.size(), 1u);
    const std::vector<AnsiString> items = {"Undo",  "-",      "Cu&t", "Copy",
                                           "Paste", "Delete", "-",    "Select All"};
    EXPECT_EQ(menus->shown[0], items);
    int start = -1;
    int length = -1;
    WideString selected;
    ASSERT_TRUE(grid_->GetEditorSelection(start, length, selected));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(length, 5);
    EXPECT_EQ(Utf8(selected), "hello");

    popUp("Copy");
    EXPECT_EQ(Utf8(GetClipboardWideText()), "hello");
    popUp("Delete");
    EXPECT_EQ(EditorText(), "");
    popUp("Paste");
    popUp("Paste");
    EXPECT_EQ(EditorText(), "hellohello");
    // Selects the first "hello", so Cut leaves the second one and Undo has five characters to
    // bring back.
    grid_->SetEditorSelection(0, 5);
    popUp("Cut");
    EXPECT_EQ(EditorText(), "hello");
    popUp("Undo");
    EXPECT_EQ(EditorText(), "hellohello");

    // Paste is offered only while pasting is allowed.
    EXPECT_TRUE(grid_->GetEditorPopupMenu()->GetItems()->Items(4)->GetEnabled());
    grid_->SetEditorOptions(grid_->EditorOptions & ~eoAllowPaste);
    EXPECT_FALSE(grid_->GetEditorPopupMenu()->GetItems()->Items(4)->GetEnabled());
    popUp("Paste");
    EXPECT_EQ(EditorText(), "hellohello");
}

// Runs grid operations while an edit is open that may not be closed. Each must ask to close once,
// give up and leave grid, text, current cell and clipboard as they were.
TEST_F(GridEditor, RefusedClose) {
    Show();
    grid_->SetSortColumn(2);
    // Fills rows 1 to 5 with 5, 4, 3, 2, 1, so an ascending sort that went ahead would swap the
    // values checked in rows 1 and 5.
    for (int row = 1; row < 6; ++row) {
        grid_->GetCells(2, row)->SetValue(Variant(6 - row));
    }
    grid_->GetCells(3, 3)->SetValue(Variant(W("x")));
    bool allow = false;
    int refusals = 0;
    grid_->OnCellChanged = [&](TComponent*, int, int, const WideString&, WideString&,
                               bool& allowExit) {
        allowExit = allow;
        refusals += allow ? 0 : 1;
    };
    int beforePaste = 0;
    grid_->OnBeforePaste = [&](TPersistent*) { ++beforePaste; };
    // Opened once for all the cases: the editor stays open because each close is refused, so a
    // case that did close it would upset those after it.
    Open();
    Editor()->SetText(W("typed"));
    Clipboard()->Clear();
    SetClipboardWideText(W("p\tq\r\nr\ts"));

    struct Case {
        const char* name;
        std::function<bool()> operation;
    };
    const Case cases[] = {
        {"block paste", [&] { return grid_->PasteFromClipboard(); }},
        {"sort", [&] { return grid_->Sort(); }},
        {"find", [&] { return grid_->Find(W("x"), TFindOptions{frDown}); }},
        {"copy", [&] { return grid_->CopyToClipboard(); }},
        {"insert a row", [&] { return grid_->InsertRow(3); }},
        {"delete a row", [&] { return grid_->DeleteRow(3); }},
        {"move a column", [&] { return grid_->MoveColumn(2, 4); }},
        {"merge", [&] { return grid_->MergeHoriz(1, 2, 1, W(" ")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = refusals;
        EXPECT_FALSE(c.operation());
        // One more refusal exactly: the operation tried to close the editor, and did not try
        // twice.
        EXPECT_EQ(refusals, before + 1);
        EXPECT_TRUE(grid_->EditorMode());
        EXPECT_EQ(EditorText(), "typed");
        EXPECT_EQ(grid_->GetRowCount(), 6);
        EXPECT_EQ(Cell(2, 1), "5");
        EXPECT_EQ(Cell(2, 5), "1");
        EXPECT_EQ(Cell(3, 3), "x");
        EXPECT_EQ(grid_->GetCol(), 2);
        EXPECT_EQ(grid_->GetRow(), 2);
    }
    // Only the block paste raises this event, and it does so even though the close is then
    // refused.
    EXPECT_EQ(beforePaste, 1);
    EXPECT_EQ(Utf8(GetClipboardWideText()), "p\tq\r\nr\ts");
    EXPECT_FALSE(grid_->ReadCell(1, 1) && grid_->ReadCell(1, 1)->GetMerged());
    // Once allowed, the close stores the text.
    allow = true;
    // The result tells whether the edit is still open, so false means that this close went
    // through.
    EXPECT_FALSE(grid_->CheckEditorMode());
    EXPECT_EQ(Cell(2, 2), "typed");
}

TEST_F(GridEditor, Placement) {
    Show();
    // With 40 rows there is enough below the window to scroll the edited row out of sight further
    // down.
    grid_->SetRowCount(40);
    // The editing rectangle: the span's box inside the lines drawn at its
    // right and bottom.
    struct Case {
        const char* name;
        std::function<void()> setup;
        int col, row;
        TRect expected; // from the boxes of first and last position
        int firstCol, firstRow, lastCol, lastRow;
        // Says whether one pixel is taken off for a grid line at that side. It is not taken off
        // where no line is drawn.
        bool lessRight, lessBottom;
    };
    // Joins the top left corner of the first position to the bottom right corner of the last,
    // which gives the outer box of a merged span.
    const auto box = [&](int c1, int r1, int c2, int r2) {
        const TRect a = grid_->CellRect(c1, r1);
        const TRect b = grid_->CellRect(c2, r2);
        return TRect(a.Left, a.Top, b.Right, b.Bottom);
    };
    const uint32_t options = grid_->Options;
    // The merged case asks for (3, 3) but expects the box of (2, 2) to (3, 3), as the span starts
    // at (2, 2) with one more column and row. The last case turns off the same lines as the one
    // before, yet column 0 still loses a pixel on both sides, because the lines of the fixed cells
    // have options of their own.
    const Case cases[] = {
        {"a position", [] {}, 2, 2, {}, 2, 2, 2, 2, true, true},
        {"a merged cell from inside",
         [&] {
             grid_->GetCells(2, 2)->SetAddCols(1);
             grid_->GetCells(2, 2)->SetAddRows(1);
         },
         3,
         3,
         {},
         2,
         2,
         3,
         3,
         true,
         true},
        {"lines not drawn",
         [&] { grid_->Options &= ~(pgoHorzLine | pgoVertLine); },
         4,
         4,
         {},
         4,
         4,
         4,
         4,
         false,
         false},
        {"a heading with fixed lines only",
         [&] { grid_->Options &= ~(pgoHorzLine | pgoVertLine); },
         0,
         3,
         {},
         0,
         3,
         0,
         3,
         true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.setup();
        TRect expected = box(c.firstCol, c.firstRow, c.lastCol, c.lastRow);
        expected.Right -= c.lessRight ? 1 : 0;
        expected.Bottom -= c.lessBottom ? 1 : 0;
        EXPECT_EQ(grid_->EditRect(c.col, c.row), expected);
        // Undoes what any of the setups may have changed, so each case starts from the same grid.
        grid_->Options = options;
        grid_->GetCells(2, 2)->SetAddCols(0);
        grid_->GetCells(2, 2)->SetAddRows(0);
    }

    // The editor lies on that rectangle; its text is inset by the margins
    // and the ring around it takes the editor's colour.
    grid_->SetEditColor(RGB(255, 255, 0));
    Open();
    const TRect cell = grid_->EditRect(2, 2);
    EXPECT_EQ(Editor()->GetBoundsRect(), cell);
    EXPECT_EQ(Editor()->GetColor(), static_cast<TColor>(RGB(255, 255, 0)));
    const RECT text = LayerTest::NativeGeometry(Editor()->GetHandle());
    EXPECT_EQ(text.Right - text.Left,
              cell.Width() - grid_->EditorShiftLeft() - grid_->EditorShiftRight());
    InvalidateRect(grid_->GetHandle(), nullptr, TRUE);
    LayerTest::Pump();
    const CapturedImage img = LayerTest::Capture(grid_->GetHandle());
    // Samples the left edge at half height, a point in the ring between the editor's border and
    // its inset text, so no letter can cover it.
    EXPECT_EQ(img.At(cell.Left, (cell.Top + cell.Bottom) / 2), RGB(255, 255, 0));
    // Colours change on the open editor.
    grid_->SetEditColor(RGB(0, 255, 255));
    EXPECT_EQ(Editor()->GetColor(), static_cast<TColor>(RGB(0, 255, 255)));
    grid_->SetEditFontColor(RGB(255, 0, 0));
    EXPECT_EQ(Editor()->GetFont()->GetColor(), static_cast<TColor>(RGB(255, 0, 0)));
    // A scroll bar asked for keeps the text.
    Editor()->SetText(W("kept"));
    grid_->SetInplaceScrollBar(true);
    EXPECT_EQ(Editor()->GetScrollBars(), ssVertical);
    // Text and focus are checked because both could be lost if the edit window had to be created
    // again for the new scroll bar.
    EXPECT_EQ(EditorText(), "kept");
    EXPECT_TRUE(Editor()->Focused());

    // Scrolled under the fixed band the editor hides, and comes back.
    grid_->SetTopRow(10);
    grid_->ResolveCurrentEditor();
    EXPECT_FALSE(IsWindowVisible(Editor()->GetHandle()));
    grid_->SetTopRow(1);
    grid_->ResolveCurrentEditor();
    EXPECT_TRUE(IsWindowVisible(Editor()->GetHandle()));
    EXPECT_EQ(Editor()->GetBoundsRect(), cell);
    // The cell never got a value, so emptying the editor makes this close an unchanged one.
    Editor()->SetText(W(""));
    grid_->SetEditorMode(false);

    // Always shown, it follows the current cell.
    grid_->SetOptions(grid_->Options | pgoAlwaysShowEditor);
    EXPECT_TRUE(grid_->EditorMode());
    ASSERT_TRUE(grid_->FocusCell(3, 4));
    EXPECT_TRUE(grid_->EditorMode());
    EXPECT_EQ(Editor()->GetBoundsRect(), grid_->EditRect(3, 4));
}

TEST_F(GridEditor, MessagesAndNotifications) {
    Show();
    // The dialog codes of the grid and of the editor.
    struct Case {
        const char* name;
        uint32_t optionsOff;
        LRESULT grid;
        bool editorWantsTab;
    };
    const Case cases[] = {
        {"editing with tabs", 0, DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTCHARS, true},
        {"without tabs", pgoTabs, DLGC_WANTARROWS | DLGC_WANTCHARS, false},
        {"without editing", pgoEditing, DLGC_WANTARROWS | DLGC_WANTTAB, true},
    };
    const uint32_t options = grid_->Options;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grid_->Options = options & ~c.optionsOff;
        EXPECT_EQ(SendMessageA(grid_->GetHandle(), WM_GETDLGCODE, 0, 0), c.grid);
        // The editor's window is asked without an open edit, so it must exist by now. Only the tab
        // bit is compared, since its other bits depend on the edit control.
        const LRESULT editor = SendMessageA(Editor()->GetHandle(), WM_GETDLGCODE, 0, 0);
        EXPECT_EQ((editor & DLGC_WANTTAB) != 0, c.editorWantsTab);
    }
    grid_->Options = options | pgoRowSelect;
    // Row select leaves only the arrows, even though tabs and editing are still switched on.
    EXPECT_EQ(SendMessageA(grid_->GetHandle(), WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS);
    grid_->Options = options;

    // A changed selection is reported once.
    std::vector<std::string> reported;
    grid_->OnEditorSelectionChanged = [&](TComponent* sender, const WideString& text) {
        EXPECT_EQ(sender, grid_);
        reported.push_back(Utf8(text));
    };
    Open();
    Editor()->SetText(W("abab"));
    const auto select = [&](int from, int to) {
        // This message takes a start and an end, unlike SetEditorSelection, which takes a start
        // and a length: select(1, 3) marks the two characters "ba" of "abab".
        CHARRANGE range{from, to};
        SendMessageA(Editor()->GetHandle(), EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
        LayerTest::Pump();
    };
    // Drops reports caused by opening the editor and setting its text.
    reported.clear();
    select(0, 2);
    select(2, 4); // the same text elsewhere
    select(1, 3);
    // Three selections give two reports, because the selected text is compared and not its place:
    // 0 to 2 and 2 to 4 both read "ab".
    const std::vector<std::string> expected = {"ab", "ba"};
    EXPECT_EQ(reported, expected);

    // A drag over the editor is the grid's, at the grid's point.
    TPoint at;
    grid_->OnDragOver = [&](TObject*, TObject*, int x, int y, TDragState, bool& accept) {
        at = TPoint(x, y);
        accept = true;
    };
    bool accepted = false;
    Editor()->DragOver(nullptr, 3, 4, dsDragMove, accepted);
    EXPECT_TRUE(accepted);
    // The point (3, 4) is relative to the editor's text area, so the margins and the editor's
    // position are added to get the grid's point.
    EXPECT_EQ(at, TPoint(Editor()->GetLeft() + grid_->EditorShiftLeft() + 3,
                         Editor()->GetTop() + grid_->EditorShiftTop() + 4));

    // Alt+Enter's menu key does not reach the system menu.
    EXPECT_EQ(SendMessageA(Editor()->GetHandle(), WM_SYSCOMMAND, SC_KEYMENU, VK_RETURN), 0);
}

TEST_F(GridEditor, OwnerMustBeAGrid) {
    TComponent owner(nullptr);
    // Braces are needed: with parentheses the statement would declare a reference named owner
    // instead of constructing an editor.
    EXPECT_THROW(TZuroRovaInplaceEdit{&owner}, EInvalidCast);
}

} // namespace
