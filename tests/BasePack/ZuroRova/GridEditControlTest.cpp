// A control the application lends the grid to edit a cell with: how each
// kind of control is loaded with the cell's text and read back, the row and
// column growing to it, the keys that leave it reaching the grid, drags
// passed on in the grid's coordinates, and a validation error that keeps it
// open.

#include "GridWindowSupport.h"

#include "BasePack/ZuroRova/ZuroRovaInplaceEdit.h"

#include "platform/gui/ComCtrls.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/StdCtrls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using zrtest::OpenGrid;

// An edit that keeps at least a size of its own, as a control with a
// minimum size does: placed over a smaller cell it sticks out.
class TSizedEdit : public TEdit {
public:
    TSizedEdit(TComponent* owner, int minWidth, int minHeight)
        : TEdit(owner), minWidth_(minWidth), minHeight_(minHeight) {}
    void SetBounds(int left, int top, int width, int height) override {
        TEdit::SetBounds(left, top, std::max(width, minWidth_), std::max(height, minHeight_));
    }

private:
    int minWidth_;
    int minHeight_;
};

// An edit that keeps at most a height of its own, as a combo box does.
class TLowEdit : public TEdit {
public:
    TLowEdit(TComponent* owner, int maxHeight) : TEdit(owner), maxHeight_(maxHeight) {}
    void SetBounds(int left, int top, int width, int height) override {
        TEdit::SetBounds(left, top, width, std::min(height, maxHeight_));
    }

private:
    int maxHeight_;
};

// An edit that refuses to be left with a text that is not a whole number,
// as a masked edit validates its input when it is exited.
class TNumberEdit : public TEdit {
public:
    using TEdit::TEdit;

protected:
    void DoExit() override {
        int value = 0;
        if (!TryStrToInt(GetText(), value)) {
            throw Exception("Not a whole number");
        }
        TEdit::DoExit();
    }
};

class GridEditControl : public zrtest::LentControlTest {
public:
    // A left click in the middle of a control.
    void Click(TControl* control) {
        const TPoint p = form_->ScreenToClient(
            control->ClientToScreen(TPoint(control->GetWidth() / 2, control->GetHeight() / 2)));
        LayerTest::QtMouse(Top(), RawMouseKind::Press, POINT{p.x, p.y}, 1);
        LayerTest::QtMouse(Top(), RawMouseKind::Release, POINT{p.x, p.y}, 1);
        LayerTest::Pump();
    }
    // The keys the grid's window received since the trace started.
    std::vector<WPARAM> KeysAt(HWND hwnd) {
        std::vector<WPARAM> keys;
        for (const TracedMessage& m : LayerTest::Trace()) {
            if (m.hwnd == hwnd && m.message == WM_KEYDOWN) {
                keys.push_back(m.wParam);
            }
        }
        return keys;
    }
};

TStrings* Colours(TStrings* items) {
    items->Add("red");
    items->Add("green");
    items->Add("blue");
    return items;
}

// Each kind loads the cell's text its own way, and what it shows on closing
// is stored as the cell's text.
TEST_F(GridEditControl, Kinds) {
    struct Case {
        const char* name;
        std::function<TWinControl*(GridEditControl*)> lend;
        WideString cellText;
        // What the control shows once open.
        std::function<void(TWinControl*)> loaded;
        // A user's choice in the control (none: closed as loaded).
        std::function<void(TWinControl*)> change;
        WideString stored;
    };
    const auto edit = [](GridEditControl* t) { return t->Lend<TEdit>(); };
    // The application's last choice stays in the box: a text that is not
    // an item must not leave it chosen.
    const auto comboOf = [](TComboBoxStyle style) {
        return [style](GridEditControl* t) {
            auto* combo = t->Lend<TComboBox>();
            combo->SetStyle(style);
            Colours(combo->GetItems());
            combo->SetItemIndex(0);
            return combo;
        };
    };
    const auto list = [](GridEditControl* t) {
        auto* box = t->Lend<TListBox>();
        Colours(box->GetItems());
        return box;
    };
    const auto radio = [](GridEditControl* t) {
        auto* group = t->Lend<TRadioGroup>();
        Colours(group->GetItems());
        return group;
    };
    const auto track = [](GridEditControl* t) {
        auto* bar = t->Lend<TTrackBar>();
        bar->SetPosition(4);
        return bar;
    };
    const auto itemIndex = [](int expected) {
        return [expected](TWinControl* c) {
            if (auto* combo = dynamic_cast<TCustomComboBox*>(c)) {
                EXPECT_EQ(combo->GetItemIndex(), expected);
            } else if (auto* box = dynamic_cast<TCustomListBox*>(c)) {
                EXPECT_EQ(box->GetItemIndex(), expected);
            } else if (auto* group = dynamic_cast<TCustomRadioGroup*>(c)) {
                EXPECT_EQ(group->GetItemIndex(), expected);
            } else {
                ADD_FAILURE() << "no items";
            }
        };
    };
    const auto text = [](const char* expected) {
        return [expected](TWinControl* c) { EXPECT_EQ(c->GetText(), AnsiString(expected)); };
    };
    const auto choose = [](int index) {
        return [index](TWinControl* c) {
            if (auto* combo = dynamic_cast<TCustomComboBox*>(c)) {
                combo->SetItemIndex(index);
            } else if (auto* box = dynamic_cast<TCustomListBox*>(c)) {
                box->SetItemIndex(index);
            } else if (auto* group = dynamic_cast<TCustomRadioGroup*>(c)) {
                group->SetItemIndex(index);
            }
        };
    };
    const Case cases[] = {
        {"edit", edit, u"abc", text("abc"), [](TWinControl* c) { c->SetText("xyz"); }, u"xyz"},
        {"edit closed unchanged", edit, u"abc", text("abc"), nullptr, u"abc"},
        {"memo", [](GridEditControl* t) { return t->Lend<TMemo>(); }, u"one\r\ntwo",
         [](TWinControl* c) {
             EXPECT_EQ(static_cast<TMemo*>(c)->GetLines()->Count(), 2);
             EXPECT_EQ(static_cast<TMemo*>(c)->GetLines()->Get(1), AnsiString("two"));
         },
         [](TWinControl* c) { static_cast<TMemo*>(c)->GetLines()->Add("three"); },
         u"one\r\ntwo\r\nthree"},
        {"combo box given a text of its own", comboOf(csDropDown), u"violet", text("violet"),
         choose(1), u"green"},
        {"combo box given an item", comboOf(csDropDown), u"blue", text("blue"), nullptr, u"blue"},
        {"drop-down list given an item", comboOf(csDropDownList), u"blue", itemIndex(2), choose(0),
         u"red"},
        {"drop-down list given a text it lacks", comboOf(csDropDownList), u"violet", itemIndex(-1),
         nullptr, u""},
        {"list box", list, u"green", itemIndex(1), choose(2), u"blue"},
        {"list box given a text it lacks", list, u"violet", itemIndex(-1), nullptr, u""},
        {"radio group", radio, u"green", itemIndex(1), choose(0), u"red"},
        {"radio group given a text it lacks", radio, u"violet", itemIndex(-1), choose(2), u"blue"},
        {"track bar", track, u"7",
         [](TWinControl* c) { EXPECT_EQ(static_cast<TTrackBar*>(c)->GetPosition(), 7); },
         [](TWinControl* c) { static_cast<TTrackBar*>(c)->SetPosition(3); }, u"3"},
        {"track bar given no number", track, u"many",
         [](TWinControl* c) { EXPECT_EQ(static_cast<TTrackBar*>(c)->GetPosition(), 4); }, nullptr,
         u"4"},
        {"button keeps its caption",
         [](GridEditControl* t) {
             auto* button = t->Lend<TButton>();
             button->SetCaption("Go");
             return button;
         },
         u"abc", text("Go"), nullptr, u"Go"},
        {"panel keeps its caption",
         [](GridEditControl* t) {
             auto* panel = t->Lend<TPanel>();
             panel->SetCaption("Pane");
             return panel;
         },
         u"abc", text("Pane"), nullptr, u"Pane"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Show();
        SetCell(1, 1, c.cellText);
        TWinControl* control = c.lend(this);
        const TWndMethod own = control->WindowProc;
        int exits = 0;
        grid_->OnCellExit = [&](TComponent*, int col, int row) {
            EXPECT_EQ(col, 1);
            EXPECT_EQ(row, 1);
            ++exits;
        };
        Open();
        ASSERT_TRUE(grid_->EditorMode());
        // Over the cell, shown, out of the form's focus and tab order.
        const TRect cell = grid_->CellRect(1, 1);
        EXPECT_EQ(control->GetParent(), form_.get());
        EXPECT_EQ(control->GetLeft(), grid_->GetLeft() + 2 + cell.Left);
        EXPECT_EQ(control->GetTop(), grid_->GetTop() + 2 + cell.Top);
        EXPECT_TRUE(IsWindowVisible(control->GetHandle()));
        EXPECT_FALSE(control->GetVisible());
        EXPECT_FALSE(control->GetTabStop());
        EXPECT_FALSE(control->WindowProc == own);
        c.loaded(control);
        if (c.change) {
            c.change(control);
        }
        grid_->SetEditorMode(false);
        LayerTest::Pump();
        EXPECT_FALSE(grid_->EditorMode());
        EXPECT_EQ(Cell(1, 1), c.stored);
        EXPECT_EQ(exits, 1);
        EXPECT_FALSE(IsWindowVisible(control->GetHandle()));
        EXPECT_FALSE(control->GetVisible());
        EXPECT_TRUE(control->WindowProc == own);
        EXPECT_TRUE(grid_->Focused());
    }
}

// The application's events see the text going in and coming out.
TEST_F(GridEditControl, TextEvents) {
    Show();
    SetCell(1, 1, u"12");
    auto* edit = Lend<TEdit>();
    std::vector<std::string> seen;
    grid_->OnGetEditControlText = [&](TComponent*, int col, int row, TWinControl* c,
                                      WideString& text, bool& doSetText) {
        EXPECT_EQ(c, edit);
        EXPECT_TRUE(doSetText);
        seen.push_back("in " + std::to_string(col) + "," + std::to_string(row) + " " +
                       text.ToAnsi().c_str());
        text = u"12 kg";
    };
    grid_->OnGetEditControlResult = [&](TComponent*, int, int, TWinControl*, WideString& text) {
        seen.push_back(std::string("out ") + text.ToAnsi().c_str());
        text = text.SubString(1, text.Pos(u" ") - 1);
    };
    grid_->OnSetEditText = [&](TComponent*, int, int, const WideString& text) {
        seen.push_back(std::string("set ") + text.ToAnsi().c_str());
    };
    Open();
    EXPECT_EQ(edit->GetText(), AnsiString("12 kg"));
    seen.clear();
    edit->SetText("15 kg");
    grid_->SetEditorMode(false);
    EXPECT_EQ(Cell(1, 1), u"15");
    EXPECT_EQ(seen, (std::vector<std::string>{"set 15 kg", "out 15 kg"}));

    // A handler that keeps the control's own text.
    grid_->OnGetEditControlText = [&](TComponent*, int, int, TWinControl*, WideString&,
                                      bool& doSetText) { doSetText = false; };
    grid_->OnGetEditControlResult = nullptr;
    edit->SetText("own");
    Open();
    EXPECT_EQ(edit->GetText(), AnsiString("own"));
}

// A control larger than its cell makes the row and the column grow to it,
// each by the line's grid line, when the options ask.
TEST_F(GridEditControl, Growing) {
    struct Case {
        const char* name;
        uint8_t options;
        bool taller;
        bool wider;
    };
    const Case cases[] = {
        {"both", ecoAutoIncreaseRowHeight | ecoAutoIncreaseColumnWidth, true, true},
        {"row height", ecoAutoIncreaseRowHeight, true, false},
        {"column width", ecoAutoIncreaseColumnWidth, false, true},
        {"neither", 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Show();
        grid_->EditControlOptions = c.options;
        const int height = grid_->GetRowHeights(1);
        const int width = grid_->GetColWidths(1);
        auto* edit = Lend<TSizedEdit>(120, 40);
        Open();
        EXPECT_EQ(grid_->GetRowHeights(1), c.taller ? 40 + grid_->RowGridLineWidth(1) : height);
        EXPECT_EQ(grid_->GetColWidths(1), c.wider ? 120 + grid_->ColumnGridLineWidth(1) : width);
        // Placed over the cell as it is now.
        const TRect cell = grid_->CellRect(1, 1);
        EXPECT_EQ(edit->GetLeft(), grid_->GetLeft() + 2 + cell.Left);
        EXPECT_EQ(edit->GetTop(), grid_->GetTop() + 2 + cell.Top);
        // Escape gives the row its height back; the column keeps its width.
        Key(VK_ESCAPE);
        EXPECT_FALSE(grid_->EditorMode());
        EXPECT_EQ(grid_->GetRowHeights(1), height);
        EXPECT_EQ(grid_->GetColWidths(1), c.wider ? 120 + grid_->ColumnGridLineWidth(1) : width);
    }
}

// The keys that leave the cell come back to the grid as posted key-downs;
// the others stay with the control.
TEST_F(GridEditControl, Routing) {
    struct Case {
        const char* name;
        std::function<TWinControl*(GridEditControl*)> lend;
        uint32_t extraOptions;
        UINT key;
        bool toGrid;
        // The focus moved inside the control first, as a user's click does.
        bool clickChecked = false;
    };
    const auto list = [](GridEditControl* t) {
        auto* box = t->Lend<TListBox>();
        Colours(box->GetItems());
        return box;
    };
    const auto memo = [](GridEditControl* t) { return t->Lend<TMemo>(); };
    const auto plainEdit = [](GridEditControl* t) { return t->Lend<TEdit>(); };
    const auto dropList = [](GridEditControl* t) {
        auto* combo = t->Lend<TComboBox>();
        combo->SetStyle(csDropDownList);
        Colours(combo->GetItems());
        return combo;
    };
    const auto radio = [](GridEditControl* t) {
        auto* group = t->Lend<TRadioGroup>();
        Colours(group->GetItems());
        t->SetCell(1, 1, u"green");
        // Room for its three buttons.
        t->grid_->SetRowHeights(1, 90);
        t->grid_->SetColWidths(1, 120);
        return group;
    };
    const Case cases[] = {
        {"Tab in a list box", list, 0, VK_TAB, true},
        {"Down in a list box", list, 0, VK_DOWN, false},
        {"Escape in a list box", list, 0, VK_ESCAPE, true},
        {"Enter in an edit", plainEdit, 0, VK_RETURN, true},
        {"Up in an edit", plainEdit, 0, VK_UP, true},
        {"Enter in a memo", memo, 0, VK_RETURN, false},
        {"Enter in a memo going through", memo, pgoEnterThrough, VK_RETURN, true},
        {"Up in a memo", memo, 0, VK_UP, false},
        {"Escape in a memo", memo, 0, VK_ESCAPE, true},
        {"Left in a drop-down list", dropList, 0, VK_LEFT, true},
        {"Down in a drop-down list", dropList, 0, VK_DOWN, false},
        {"Down in a radio group", radio, 0, VK_DOWN, true},
        {"Down on a radio group's button", radio, 0, VK_DOWN, false, true},
        {"Tab on a radio group's button", radio, 0, VK_TAB, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Show();
        grid_->Options |= c.extraOptions;
        TWinControl* control = c.lend(this);
        std::vector<WORD> controlKeys;
        control->OnKeyDown = [&](TObject*, WORD& key, TShiftState) { controlKeys.push_back(key); };
        Open();
        ASSERT_TRUE(grid_->EditorMode());
        if (c.clickChecked) {
            Click(static_cast<TRadioGroup*>(control)->GetButton(1));
            ASSERT_EQ(GetFocus(), static_cast<TRadioGroup*>(control)->GetButton(1)->GetHandle());
        }
        LayerTest::StartTrace({grid_->GetHandle()});
        Key(c.key);
        LayerTest::StopTrace();
        const std::vector<WPARAM> atGrid = KeysAt(grid_->GetHandle());
        EXPECT_EQ(atGrid, c.toGrid ? std::vector<WPARAM>{c.key} : std::vector<WPARAM>{});
        // Out of the form's focus order again after the search.
        EXPECT_FALSE(control->GetVisible());
        if (!c.clickChecked) {
            EXPECT_EQ(std::count(controlKeys.begin(), controlKeys.end(), c.key), c.toGrid ? 0 : 1);
        } else if (!c.toGrid) {
            // The key moved on to the group's next button.
            EXPECT_EQ(GetFocus(), static_cast<TRadioGroup*>(control)->GetButton(2)->GetHandle());
        }
    }
}

// An edit's caret decides whether Left and Right leave it.
TEST_F(GridEditControl, Caret) {
    struct Case {
        const char* name;
        int selStart;
        int selLength;
        UINT key;
        bool toGrid;
    };
    const Case cases[] = {
        {"Right at the end", 3, 0, VK_RIGHT, true},
        {"Right inside", 1, 0, VK_RIGHT, false},
        {"Right with all selected", 0, 3, VK_RIGHT, true},
        {"Left at the start", 0, 0, VK_LEFT, true},
        {"Left with all selected", 0, 3, VK_LEFT, true},
        {"Left with part selected", 0, 2, VK_LEFT, false},
        {"Left inside", 2, 0, VK_LEFT, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Show();
        SetCell(1, 1, u"abc");
        auto* edit = Lend<TEdit>();
        Open();
        edit->SetSelStart(c.selStart);
        edit->SetSelLength(c.selLength);
        LayerTest::StartTrace({grid_->GetHandle()});
        Key(c.key);
        LayerTest::StopTrace();
        EXPECT_EQ(KeysAt(grid_->GetHandle()).size(), c.toGrid ? 1u : 0u);
    }
}

// A control that refuses to be left with its text stays open and the
// application hears why; the cell keeps its value until the text is valid.
TEST_F(GridEditControl, ValidationError) {
    Show();
    SetCell(1, 1, u"5");
    auto* edit = Lend<TNumberEdit>();
    std::vector<std::string> errors;
    grid_->OnEditControlValidateError = [&](TComponent*, int col, int row,
                                            const AnsiString& message) {
        errors.push_back(std::to_string(col) + "," + std::to_string(row) + " " + message.c_str());
    };
    int exits = 0;
    grid_->OnCellExit = [&](TComponent*, int, int) { ++exits; };
    Open();
    edit->SetText("five");
    grid_->SetEditorMode(false);
    EXPECT_TRUE(grid_->EditorMode());
    EXPECT_EQ(errors, std::vector<std::string>{"1,1 Not a whole number"});
    EXPECT_EQ(Cell(1, 1), u"5");
    EXPECT_EQ(exits, 0);
    // Still hooked: Escape comes back to the grid, which cancels the edit.
    LayerTest::StartTrace({grid_->GetHandle()});
    Key(VK_ESCAPE);
    LayerTest::StopTrace();
    EXPECT_EQ(KeysAt(grid_->GetHandle()), std::vector<WPARAM>{VK_ESCAPE});
    EXPECT_FALSE(grid_->EditorMode());
    EXPECT_FALSE(IsWindowVisible(edit->GetHandle()));
    EXPECT_EQ(Cell(1, 1), u"5");
    EXPECT_EQ(exits, 1);
    // A valid text closes by Enter and is stored.
    Open();
    edit->SetText("6");
    Key(VK_RETURN);
    EXPECT_FALSE(grid_->EditorMode());
    EXPECT_EQ(Cell(1, 1), u"6");
    EXPECT_EQ(exits, 2);
    EXPECT_EQ(errors.size(), 1u);
}

// An OnExit handler that raises when the focus leaves the control for
// another of the form's is reported the same way, and the editor stays open;
// the grid's own closing leaves OnExit out of its validation.
TEST_F(GridEditControl, ExitHandlerError) {
    Show();
    SetCell(1, 1, u"5");
    auto* other = new TEdit(form_.get());
    other->SetParent(form_.get());
    other->SetBounds(10, 320, 100, 24);
    auto* edit = Lend<TEdit>();
    int raised = 0;
    edit->OnExit = [&](TObject*) {
        ++raised;
        throw Exception("Pick a colour");
    };
    std::vector<std::string> errors;
    grid_->OnEditControlValidateError = [&](TComponent*, int, int, const AnsiString& message) {
        errors.push_back(message.c_str());
    };
    Open();
    edit->SetText("7");
    Click(other);
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(errors, std::vector<std::string>{"Pick a colour"});
    EXPECT_TRUE(grid_->EditorMode());
    EXPECT_EQ(Cell(1, 1), u"5");

    grid_->SetEditorMode(false);
    EXPECT_FALSE(grid_->EditorMode());
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(Cell(1, 1), u"7");
    EXPECT_TRUE(edit->OnExit != nullptr);
}

// After a scroll the control follows its cell: hidden while the cell is
// scrolled away, placed again when it shows, scrolled into view when it
// sticks out below the grid.
TEST_F(GridEditControl, Resolving) {
    Show();
    grid_->SetRowCount(40);
    auto* edit = Lend<TEdit>();
    Open();
    ASSERT_TRUE(IsWindowVisible(edit->GetHandle()));
    grid_->SetTopRow(5);
    grid_->ResolveEditControl();
    EXPECT_FALSE(IsWindowVisible(edit->GetHandle()));
    grid_->SetTopRow(1);
    grid_->ResolveEditControl();
    EXPECT_TRUE(IsWindowVisible(edit->GetHandle()));
    EXPECT_EQ(edit->GetTop(), grid_->GetTop() + 2 + grid_->CellRect(1, 1).Top);
    EXPECT_FALSE(edit->GetVisible());

    // A cell whose lower part lies below the client area.
    grid_->SetEditorMode(false);
    const int visibleRows = grid_->VisibleRowCount();
    const int last = grid_->GetTopRow() + visibleRows;
    grid_->FocusCell(1, last);
    grid_->SetTopRow(1);
    Open();
    grid_->SetTopRow(1);
    grid_->ResolveEditControl();
    EXPECT_GT(grid_->GetTopRow(), 1);
    EXPECT_TRUE(IsWindowVisible(edit->GetHandle()));
    EXPECT_LE(edit->GetTop() + edit->GetHeight(), grid_->GetTop() + 2 + grid_->GetClientHeight());
}

// A control that keeps a height of its own below its cell's (a combo box, a
// picker) covers only the cell's top: the cell's colour shows below it,
// painted by the grid also while the editor keeps the cell's content from
// being painted.
TEST_F(GridEditControl, ALowerControlLeavesTheCellsColourBelowIt) {
    Show();
    grid_->EditControlOptions = 0;
    grid_->SetRowHeights(1, 60);
    auto* edit = Lend<TLowEdit>(20);
    Open();
    ASSERT_TRUE(IsWindowVisible(edit->GetHandle()));
    ASSERT_EQ(edit->GetHeight(), 20);
    grid_->SetFocus();
    LayerTest::Pump();
    ASSERT_TRUE(grid_->EditorMode());
    ASSERT_TRUE(grid_->Focused());
    grid_->GetCells(1, 1)->SetColor(clLime);
    grid_->Update();
    LayerTest::Pump();
    const TRect cell = grid_->CellRect(1, 1);
    HDC dc = GetDC(grid_->GetHandle());
    for (const int y : {cell.Top + 25, cell.Top + 40, cell.Bottom - 3}) {
        SCOPED_TRACE(y);
        EXPECT_EQ(GetPixel(dc, cell.Left + 10, y), static_cast<COLORREF>(ColorToRGB(clLime)));
    }
    ReleaseDC(grid_->GetHandle(), dc);
}

// A user's whole edit in a list box: Down picks the next item in the box,
// Tab comes back to the grid, which stores the item and moves on.
TEST_F(GridEditControl, ListBoxByKeys) {
    Show();
    SetCell(1, 1, u"green");
    auto* box = Lend<TListBox>();
    Colours(box->GetItems());
    Open();
    ASSERT_EQ(box->GetItemIndex(), 1);
    Key(VK_DOWN);
    EXPECT_EQ(box->GetItemIndex(), 2);
    EXPECT_TRUE(grid_->EditorMode());
    Key(VK_TAB);
    EXPECT_FALSE(grid_->EditorMode());
    EXPECT_EQ(Cell(1, 1), u"blue");
    EXPECT_EQ(grid_->GetCol(), 2);
    EXPECT_EQ(grid_->GetRow(), 1);
    EXPECT_TRUE(grid_->Focused());
}

// Drags over the control and the wheel reach the grid, the drag's point in
// the grid's client coordinates; the control hears of neither.
TEST_F(GridEditControl, DragAndWheel) {
    Show();
    auto* edit = Lend<TEdit>();
    std::vector<std::string> atControl;
    edit->OnDragOver = [&](TObject*, TObject*, int, int, TDragState, bool&) {
        atControl.push_back("over");
    };
    edit->OnDragDrop = [&](TObject*, TObject*, int, int) { atControl.push_back("drop"); };
    edit->OnMouseWheel = [&](TObject*, TShiftState, int, TPoint, bool&) {
        atControl.push_back("wheel");
    };
    std::vector<std::string> atGrid;
    grid_->OnDragOver = [&](TObject*, TObject* source, int x, int y, TDragState state,
                            bool& accept) {
        EXPECT_EQ(source, form_.get());
        EXPECT_EQ(state, dsDragMove);
        atGrid.push_back("over " + std::to_string(x) + "," + std::to_string(y));
        accept = true;
    };
    grid_->OnDragDrop = [&](TObject*, TObject*, int x, int y) {
        atGrid.push_back("drop " + std::to_string(x) + "," + std::to_string(y));
    };
    grid_->OnMouseWheel = [&](TObject*, TShiftState, int delta, TPoint, bool& handled) {
        atGrid.push_back("wheel " + std::to_string(delta));
        handled = true;
    };
    Open();
    const TPoint at = grid_->ScreenToClient(edit->ClientToScreen(TPoint(5, 6)));
    const std::string where = std::to_string(at.x) + "," + std::to_string(at.y);
    TDragRec rec;
    rec.Pos = TPoint(5, 6);
    rec.Source = form_.get();
    edit->Perform(CM_DRAG, dmDragMove, reinterpret_cast<LPARAM>(&rec));
    EXPECT_EQ(rec.Pos.x, 5);
    EXPECT_EQ(rec.Pos.y, 6);
    edit->Perform(CM_DRAG, dmDragDrop, reinterpret_cast<LPARAM>(&rec));
    const TPoint screen = edit->ClientToScreen(TPoint(5, 6));
    edit->Perform(CM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)),
                  MAKELPARAM(screen.x, screen.y));
    EXPECT_EQ(atGrid, (std::vector<std::string>{"over " + where, "drop " + where,
                                                "wheel " + std::to_string(-WHEEL_DELTA)}));
    EXPECT_TRUE(atControl.empty());
    EXPECT_TRUE(grid_->EditorMode());
}

// A lent control freed while it edits is forgotten: the editor is closed
// and the next edit uses the in-place editor.
TEST_F(GridEditControl, FreedWhileOpen) {
    Show();
    SetCell(1, 1, u"abc");
    auto* edit = Lend<TEdit>();
    Open();
    ASSERT_TRUE(grid_->EditorMode());
    control_ = nullptr;
    delete edit;
    EXPECT_FALSE(grid_->EditorMode());
    grid_->SetFocus();
    Open();
    EXPECT_TRUE(grid_->EditorMode());
    EXPECT_EQ(GetFocus(), grid_->GetInplaceEditor()->GetHandle());
    grid_->SetEditorMode(false);
    EXPECT_EQ(Cell(1, 1), u"abc");
}

} // namespace
