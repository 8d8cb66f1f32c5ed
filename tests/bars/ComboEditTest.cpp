// Edit and combo items on a toolbar: in-place editing through the editor
// window with its keys, events and focus, and the combo's drop-down list
// with its mouse protocol, sizes, placement, keys and type-ahead.

#include "BarsTestSupport.h"

#include "bars/Qbbar_p.h"

#include "platform/gui/Forms.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

const UINT kVkF4 = 0x73;

// A focusable control of the form that logs the keys reaching it.
class KeyBox : public TCustomControl {
public:
    explicit KeyBox(TComponent* owner) : TCustomControl(owner) { SetTabStop(true); }
    std::vector<std::string> log;

protected:
    void WndProc(TMessage& m) override {
        if (m.Msg == WM_KEYDOWN || m.Msg == WM_SYSKEYDOWN) {
            log.push_back("down " + std::to_string(m.WParam));
        }
        TCustomControl::WndProc(m);
    }
};

// A borderless active form at (0, 0), client 640 x 400, a focused key box,
// a main menu bar with one button (row 0) and the bar "Tools" (row 1) with
// the button "&New", the edit "Name" (width 100) and the combo "Zoom"
// (width 80; "50%", "100%", "200%"; ItemIndex 1).
class EditFixture : public ::testing::Test, protected BarsInput {
protected:
    void SetUp() override {
        LayerTest::Init();
        Application->CreateForm(form_);
        form_->SetBorderStyle(bsNone);
        form_->SetBounds(0, 0, 640, 400);
        manager_ = new TqbBarManager(form_);
        manager_->SetStyle(bmsEnhanced);
        box_ = new KeyBox(form_);
        box_->SetParent(form_);
        box_->SetBounds(10, 300, 200, 60);

        mainMenu_ = manager_->GetBars()->Add();
        mainMenu_->SetCaption("Main Menu");
        mainMenu_->SetIsMainMenu(true);
        auto* file = new TqbBarButton(form_);
        file->SetCaption("&File");
        mainMenu_->GetItemLinks()->Add()->SetItem(file);
        mainMenu_->SetRow(0);
        mainMenu_->SetDockingStyle(dsTop);
        mainMenu_->SetVisible(true);

        tools_ = manager_->GetBars()->Add();
        tools_->SetCaption("Tools");
        newButton_ = new TqbBarButton(form_);
        newButton_->SetCaption("&New");
        newButton_->OnClick = [this](TObject*) { trace_.push_back("clicked New"); };
        tools_->GetItemLinks()->Add()->SetItem(newButton_);
        edit_ = new TqbBarEdit(form_);
        edit_->SetName("qbName");
        edit_->SetCaption("Name");
        edit_->SetText("start");
        edit_->OnChange = [this](TObject*) { trace_.push_back("change " + Text(edit_)); };
        edit_->OnCurChange = [this](TObject*) { trace_.push_back("cur"); };
        tools_->GetItemLinks()->Add()->SetItem(edit_);
        combo_ = new TqbBarCombo(form_);
        combo_->SetCaption("Zoom");
        combo_->SetWidth(80);
        for (const char* s : {"50%", "100%", "200%"}) {
            combo_->GetItems()->Add(s);
        }
        combo_->SetItemIndex(1);
        combo_->OnChange = [this](TObject*) { trace_.push_back("change " + Text(combo_)); };
        TqbBarItemLink* comboLink = tools_->GetItemLinks()->Add();
        comboLink->SetItem(combo_);
        comboLink->SetBeginGroup(true);
        tools_->SetRow(1);
        tools_->SetDockingStyle(dsTop);
        tools_->SetVisible(true);

        form_->Show();
        LayerTest::Pump();
        box_->SetFocus();
        LayerTest::Pump();
        trace_.clear();
    }

    void TearDown() override {
        delete form_;
        LayerTest::Reset();
    }

    static std::string Text(TqbBarWindowItem* item) { return item->GetText().c_str(); }

    HWND ToolsHandle() const { return tools_->GetControl()->GetHandle(); }
    TqbBarItemControl* ControlOf(TqbBarItem* item) const {
        for (int i = 0; i < item->GetLinkCount(); ++i) {
            if (TqbBarItemControl* control = item->GetLinks(i)->GetControl()) {
                return control;
            }
        }
        return nullptr;
    }
    TqbBarEditControl* EditControl() const {
        return dynamic_cast<TqbBarEditControl*>(ControlOf(edit_));
    }
    TqbBarComboControl* ComboControl() const {
        return dynamic_cast<TqbBarComboControl*>(ControlOf(combo_));
    }
    // A point of an item's rectangle, `dx` from its left and the middle of
    // its height (dx < 0: from its right), in screen coordinates.
    POINT On(TqbBarItem* item, int dx) const {
        const TRect r = ControlOf(item)->GetItemLink()->GetItemRect();
        POINT p{dx >= 0 ? r.Left + dx : r.Right + dx, (r.Top + r.Bottom) / 2};
        ClientToScreen(ToolsHandle(), &p);
        return p;
    }

    // Editing starts with a click on the edit's text field.
    void StartEditing() {
        Click(On(edit_, -10));
        ASSERT_NE(EditControl(), nullptr);
        ASSERT_TRUE(EditControl()->GetFocused());
        ASSERT_EQ(GetFocus(), EditControl()->GetHandle());
    }
    std::string EditorText(TqbBarWinControl* control) const { return control->GetText().c_str(); }

    TForm* form_ = nullptr;
    TqbBarManager* manager_ = nullptr;
    KeyBox* box_ = nullptr;
    TqbBar* mainMenu_ = nullptr;
    TqbBar* tools_ = nullptr;
    TqbBarButton* newButton_ = nullptr;
    TqbBarEdit* edit_ = nullptr;
    TqbBarCombo* combo_ = nullptr;
    std::vector<std::string> trace_;
};

class BarsEdit : public EditFixture {};

TEST_F(BarsEdit, InPlace) {
    TqbBarEditControl* control = EditControl();
    ASSERT_NE(control, nullptr);
    HWND editor = control->GetHandle();
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(IsWindowVisible(editor));

    // A click shows the editor over the text field, all text selected.
    StartEditing();
    EXPECT_TRUE(IsWindowVisible(editor));
    RECT shown{};
    GetWindowRect(editor, &shown);
    POINT fieldOrigin{control->GetTextFieldRect().Left, control->GetTextFieldRect().Top};
    ClientToScreen(ToolsHandle(), &fieldOrigin);
    EXPECT_EQ(shown.Left, fieldOrigin.x);
    EXPECT_EQ(shown.Top, fieldOrigin.y);
    EXPECT_EQ(EditorText(control), "start");
    DWORD selStart = 0;
    DWORD selEnd = 0;
    SendMessageA(editor, EM_GETSEL, reinterpret_cast<WPARAM>(&selStart),
                 reinterpret_cast<LPARAM>(&selEnd));
    EXPECT_EQ(selStart, 0u);
    EXPECT_EQ(selEnd, 5u);
    // Putting the text there was no typing.
    EXPECT_TRUE(trace_.empty());

    // Typing reaches the editor, not the box, and fires OnCurChange.
    box_->log.clear();
    Type(u"abc");
    EXPECT_EQ(EditorText(control), "abc");
    EXPECT_EQ(Text(edit_), "start");
    EXPECT_EQ(trace_, (std::vector<std::string>{"cur", "cur", "cur"}));
    EXPECT_TRUE(box_->log.empty());
    EXPECT_EQ(edit_->GetCurText(), "abc");
    EXPECT_EQ(edit_->GetFocusedItemLink(), control->GetItemLink());
    trace_.clear();

    // Enter stores, fires OnChange and closes the bars; the focus goes back.
    Tap(VK_RETURN);
    EXPECT_EQ(Text(edit_), "abc");
    EXPECT_EQ(trace_, (std::vector<std::string>{"change abc"}));
    EXPECT_FALSE(control->GetFocused());
    EXPECT_FALSE(IsWindowVisible(editor));
    EXPECT_EQ(ActiveBarControl(), nullptr);
    EXPECT_EQ(GetFocus(), box_->GetHandle());
    EXPECT_EQ(edit_->GetFocusedItemLink(), nullptr);
    trace_.clear();

    // Escape discards the typed text and leaves the item selected.
    StartEditing();
    Type(u"discarded");
    trace_.clear();
    Tap(VK_ESCAPE);
    EXPECT_EQ(Text(edit_), "abc");
    EXPECT_TRUE(trace_.empty());
    EXPECT_FALSE(control->GetFocused());
    EXPECT_EQ(tools_->GetControl()->GetSelectedItem(), control);

    // Tab stores and moves on to the next item.
    StartEditing();
    Type(u"tabbed");
    trace_.clear();
    Tap(VK_TAB);
    EXPECT_EQ(Text(edit_), "tabbed");
    EXPECT_EQ(trace_, (std::vector<std::string>{"change tabbed"}));
    EXPECT_FALSE(control->GetFocused());
    EXPECT_EQ(tools_->GetControl()->GetSelectedItem(), ComboControl());
    Tap(VK_ESCAPE);
    Tap(VK_ESCAPE);

    // A key handler that zeroes Enter keeps the editor open and the text
    // unstored.
    edit_->OnKeyDown = [](TObject*, WORD& key, TShiftState) {
        if (key == VK_RETURN) {
            key = 0;
        }
    };
    StartEditing();
    Type(u"kept");
    trace_.clear();
    Tap(VK_RETURN);
    EXPECT_EQ(Text(edit_), "tabbed");
    EXPECT_TRUE(control->GetFocused());
    EXPECT_TRUE(trace_.empty());
    edit_->OnKeyDown = nullptr;

    // 300 typed characters survive Enter whole.
    box_->log.clear();
    SendMessageA(editor, EM_SETSEL, 0, -1);
    const std::u16string typed(300, u'x');
    Type(typed.c_str());
    Tap(VK_RETURN);
    EXPECT_EQ(Text(edit_), std::string(300, 'x'));
    EXPECT_TRUE(box_->log.empty());
}

TEST_F(BarsEdit, AlwaysSaveText) {
    manager_->SetAlwaysSaveText(true);
    struct Case {
        const char* name;
        UINT modifier; // 0: Escape alone
        const char* stored;
    };
    const Case cases[] = {
        {"Escape alone discards", 0, "start"},
        {"Ctrl+Escape stores", VK_CONTROL, "typed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        edit_->SetText("start");
        StartEditing();
        Type(u"typed");
        if (c.modifier != 0) {
            TapWith(c.modifier, VK_ESCAPE);
        } else {
            Tap(VK_ESCAPE);
        }
        EXPECT_FALSE(EditControl()->GetFocused());
        EXPECT_EQ(Text(edit_), c.stored);
        Tap(VK_ESCAPE);
    }
    // Leaving by a click elsewhere stores too.
    edit_->SetText("start");
    StartEditing();
    Type(u"clicked away");
    Click(On(newButton_, 5));
    EXPECT_EQ(Text(edit_), "clicked away");
}

TEST_F(BarsEdit, SystemKeys) {
    TqbBarEditControl* control = EditControl();
    // Alt alone while editing ends the editing and reaches the keyboard
    // hook, which activates the main menu.
    StartEditing();
    Tap(VK_MENU);
    EXPECT_FALSE(control->GetFocused());
    TCustomqbBarControl* mainWindow = mainMenu_->GetControl();
    EXPECT_EQ(ActiveBarControl(), mainWindow);
    Tap(VK_ESCAPE);
    EXPECT_EQ(ActiveBarControl(), nullptr);

    // Shift+F10 closes the bars and goes nowhere else.
    StartEditing();
    box_->log.clear();
    TapWith(VK_SHIFT, VK_F10);
    EXPECT_FALSE(control->GetFocused());
    EXPECT_EQ(ActiveBarControl(), nullptr);
    for (const std::string& line : box_->log) {
        EXPECT_NE(line, "down " + std::to_string(VK_F10));
    }
}

TEST_F(BarsEdit, WidthSizing) {
    manager_->Customizing(true);
    LayerTest::Pump();
    struct Case {
        const char* name;
        bool rightEdge;
        int move; // from the edge; 0: a press and release in place
        int width;
    };
    // The press lies 2 pixels inside the edge: the new width is the
    // distance from the fixed edge to the release.
    const Case cases[] = {
        {"right edge wider", true, 40, 100 - 2 + 40},
        {"right edge narrower", true, -30, 138 - 2 - 30},
        {"left edge wider", false, -25, 106 - 2 + 25},
        {"a press in place", true, 0, 129},
        {"not below 20", true, -300, 20},
        {"not above 600", true, 900, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Selecting the edit in customising mode (a press selects what it
        // hits, so it stays inside the narrowest edit); the cursor on its
        // edge arms the sizing.
        Click(On(edit_, 10));
        ASSERT_NE(EditControl(), nullptr);
        ASSERT_EQ(tools_->GetControl()->GetSelectedItem(), EditControl());
        const TRect r = EditControl()->GetItemLink()->GetItemRect();
        POINT edge{c.rightEdge ? r.Right - 2 : r.Left + 2, (r.Top + r.Bottom) / 2};
        ClientToScreen(ToolsHandle(), &edge);
        LayerTest::Advance(1000);
        Mouse(RawMouseKind::Move, edge, 0);
        SendMessageA(ToolsHandle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(ToolsHandle()),
                     MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        Mouse(RawMouseKind::Press, edge);
        EXPECT_EQ(GetCapture(), ToolsHandle());
        const POINT to{edge.x + c.move, edge.y};
        if (c.move != 0) {
            Mouse(RawMouseKind::Move, to, 0);
        }
        Mouse(RawMouseKind::Release, to);
        EXPECT_EQ(GetCapture(), nullptr);
        TqbBarItemLink* link = EditControl()->GetItemLink();
        EXPECT_EQ(link->GetWidth(), c.width);
        EXPECT_EQ(EditControl()->GetWidth(), c.width);
        EXPECT_EQ(edit_->GetWidth(), 100);
    }
    manager_->Customizing(false);
}

TEST_F(BarsEdit, ComboKeys) {
    TqbBarComboControl* control = ComboControl();
    ASSERT_NE(control, nullptr);
    Click(On(combo_, 10));
    ASSERT_TRUE(control->GetFocused());
    EXPECT_EQ(control->GetLocalItemIndex(), 1);
    EXPECT_EQ(EditorText(control), "100%");

    // With the list closed Up and Down step the local index within the
    // list; the item keeps its choice until Enter.
    struct Step {
        const char* name;
        UINT key;
        int local;
        const char* shown;
    };
    const Step steps[] = {
        {"down", VK_DOWN, 2, "200%"},       {"down at the end", VK_DOWN, 2, "200%"},
        {"up", VK_UP, 1, "100%"},           {"up", VK_UP, 0, "50%"},
        {"up at the top", VK_UP, 0, "50%"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        Tap(s.key);
        EXPECT_EQ(control->GetLocalItemIndex(), s.local);
        EXPECT_EQ(EditorText(control), s.shown);
        EXPECT_FALSE(control->GetDroppedDown());
    }
    EXPECT_EQ(combo_->GetItemIndex(), 1);
    EXPECT_EQ(combo_->GetCurItemIndex(), 0);

    // F4 and Alt+Down toggle the list.
    Tap(kVkF4);
    EXPECT_TRUE(control->GetDroppedDown());
    EXPECT_TRUE(IsWindowVisible(combo_->GetListBox()->GetHandle()));
    Tap(kVkF4);
    EXPECT_FALSE(control->GetDroppedDown());
    TapWith(VK_MENU, VK_DOWN);
    EXPECT_TRUE(control->GetDroppedDown());
    EXPECT_TRUE(control->GetFocused());
    TapWith(VK_MENU, VK_DOWN);
    EXPECT_FALSE(control->GetDroppedDown());

    // Enter takes the shown string as the item's choice.
    Tap(VK_RETURN);
    EXPECT_EQ(combo_->GetItemIndex(), 0);
    EXPECT_EQ(Text(combo_), "50%");
    EXPECT_EQ(trace_, (std::vector<std::string>{"change 50%"}));
}

} // namespace

namespace {

// The drop-down list of the combo while it shows.
class BarsCombo : public EditFixture {
protected:
    TqbBarDropDownListBox* List() const { return combo_->GetListBox(); }
    bool ListShown() const {
        return List()->HandleAllocated() && IsWindowVisible(List()->GetHandle());
    }
    RECT ListRect() const {
        RECT r{};
        GetWindowRect(List()->GetHandle(), &r);
        return r;
    }
    // The middle of entry `index` of the open list, on the screen.
    POINT Entry(int index) const {
        const TRect r = List()->ItemRect(index);
        POINT p{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
        ClientToScreen(List()->GetHandle(), &p);
        return p;
    }
    // The combo's drop-down button, on the screen.
    POINT Button() const { return On(combo_, -3); }
    // The combo's item rectangle on the screen.
    RECT ComboRect() const {
        const TRect r = ComboControl()->GetItemLink()->GetItemRect();
        POINT a{r.Left, r.Top};
        POINT b{r.Right, r.Bottom};
        ClientToScreen(ToolsHandle(), &a);
        ClientToScreen(ToolsHandle(), &b);
        return RECT{a.x, a.y, b.x, b.y};
    }
};

} // namespace

TEST_F(BarsCombo, DropDown) {
    // A chosen entry counts a use of the link, which rebuilds the bar's
    // controls: the control is looked up anew each time.
    ASSERT_NE(ComboControl(), nullptr);

    // Press on the button, drag into the list and release on an entry:
    // that entry is chosen and the list closes with the bars.
    LayerTest::Advance(1000);
    Mouse(RawMouseKind::Move, Button(), 0);
    Mouse(RawMouseKind::Press, Button());
    ASSERT_TRUE(ComboControl()->GetDroppedDown());
    ASSERT_TRUE(ListShown());
    const RECT combo = ComboRect();
    const RECT list = ListRect();
    // Below the text field, as wide as the item less its border, four
    // pixels higher than its three entries (no border of its own).
    EXPECT_EQ(list.Left, combo.Left);
    EXPECT_EQ(list.Top, combo.Bottom);
    EXPECT_EQ(list.Right - list.Left, 80);
    const int entry = combo_->GetItemsHeight(0);
    EXPECT_GT(entry, 0);
    EXPECT_EQ(list.Bottom - list.Top, 4 + 3 * entry);
    EXPECT_EQ(List()->ItemRect(2).Bottom, 3 * entry);
    Mouse(RawMouseKind::Move, Entry(0), 0);
    EXPECT_EQ(List()->GetItemIndex(), 0);
    Mouse(RawMouseKind::Move, Entry(2), 0);
    EXPECT_EQ(List()->GetItemIndex(), 2);
    Mouse(RawMouseKind::Release, Entry(2));
    EXPECT_FALSE(ListShown());
    EXPECT_FALSE(ComboControl()->GetDroppedDown());
    EXPECT_EQ(combo_->GetItemIndex(), 2);
    EXPECT_EQ(trace_, (std::vector<std::string>{"change 200%"}));
    EXPECT_EQ(ActiveBarControl(), nullptr);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(GetFocus(), box_->GetHandle());
    trace_.clear();

    // Press and release on the button: the list stays open, without the
    // mouse captured; a click on an entry then chooses it.
    LayerTest::Advance(1000);
    Mouse(RawMouseKind::Move, Button(), 0);
    Mouse(RawMouseKind::Press, Button());
    Mouse(RawMouseKind::Release, Button());
    ASSERT_TRUE(ComboControl()->GetDroppedDown());
    EXPECT_TRUE(ListShown());
    EXPECT_NE(GetCapture(), List()->GetHandle());
    EXPECT_EQ(List()->GetItemIndex(), 2);
    Click(Entry(0));
    EXPECT_FALSE(ListShown());
    EXPECT_EQ(combo_->GetItemIndex(), 0);
    EXPECT_EQ(trace_, (std::vector<std::string>{"change 50%"}));
    trace_.clear();

    // A second click on the button closes the open list and chooses
    // nothing.
    Click(Button());
    ASSERT_TRUE(ListShown());
    Click(Button());
    EXPECT_FALSE(ListShown());
    EXPECT_FALSE(ComboControl()->GetDroppedDown());
    EXPECT_TRUE(trace_.empty());
    Tap(VK_ESCAPE);

    // A control that goes while its list is open takes the list with it.
    Click(Button());
    ASSERT_TRUE(ListShown());
    tools_->GetControl()->RepaintBar();
    LayerTest::Pump();
    EXPECT_FALSE(ListShown());
    EXPECT_FALSE(combo_->GetDroppedDown());
    Tap(VK_ESCAPE);

    // The form may go while its combo's list is open.
    Click(Button());
    ASSERT_TRUE(ListShown());
    delete form_;
    form_ = nullptr;
}

TEST_F(BarsCombo, Keys) {
    TqbBarComboControl* control = ComboControl();
    combo_->SetItemIndex(-1);
    trace_.clear();
    Click(On(combo_, 10));
    ASSERT_TRUE(control->GetFocused());
    Tap(kVkF4);
    ASSERT_TRUE(ListShown());
    EXPECT_EQ(List()->GetItemIndex(), -1);

    // The first arrow selects the top entry; later ones move on; the editor
    // follows every step.
    Tap(VK_DOWN);
    EXPECT_EQ(List()->GetItemIndex(), 0);
    EXPECT_EQ(control->GetLocalItemIndex(), 0);
    EXPECT_EQ(EditorText(control), "50%");
    Tap(VK_DOWN);
    EXPECT_EQ(List()->GetItemIndex(), 1);
    EXPECT_EQ(EditorText(control), "100%");
    // Shifted arrows and other keys stay with the editor.
    TapWith(VK_SHIFT, VK_DOWN);
    EXPECT_EQ(List()->GetItemIndex(), 1);
    EXPECT_TRUE(trace_.empty());

    // Enter goes to the editor: the shown string is chosen, all closes.
    Tap(VK_RETURN);
    EXPECT_FALSE(ListShown());
    EXPECT_EQ(combo_->GetItemIndex(), 1);
    EXPECT_EQ(trace_, (std::vector<std::string>{"change 100%"}));
    trace_.clear();

    // Escape goes to the editor too: it closes the list and ends editing
    // without a choice.
    Click(On(combo_, 10));
    Tap(kVkF4);
    ASSERT_TRUE(ListShown());
    Tap(VK_DOWN);
    Tap(VK_ESCAPE);
    EXPECT_FALSE(ListShown());
    EXPECT_FALSE(control->GetFocused());
    EXPECT_EQ(combo_->GetItemIndex(), 1);
    EXPECT_TRUE(trace_.empty());

    // Typing selects the nearest entry in the open list.
    Tap(VK_ESCAPE);
    Click(On(combo_, 10));
    Tap(kVkF4);
    Type(u"5");
    EXPECT_EQ(control->GetLocalItemIndex(), 0);
    EXPECT_EQ(List()->GetItemIndex(), -1);
    Type(u"0%");
    EXPECT_EQ(List()->GetItemIndex(), 0);
}

TEST_F(BarsCombo, Sizes) {
    struct Case {
        const char* name;
        int strings;
        int dropDownCount;
        int dropDownWidth;
        int width; // without the scroll bar
        int shown; // entries the height holds
        bool scrolls;
    };
    const int scrollBar = GetSystemMetrics(SM_CXVSCROLL);
    const Case cases[] = {
        {"three strings", 3, 8, 0, 80, 3, false},
        {"eight strings", 8, 8, 0, 80, 8, false},
        // The scroll bar takes its room from the item's width.
        {"twelve strings scroll", 12, 8, 0, 80 - scrollBar, 8, true},
        {"own width", 3, 8, 150, 154, 3, false},
        {"own width and a scroll bar", 5, 2, 150, 154, 2, true},
        {"own entry height", 4, 8, 0, 80, 4, false},
    };
    TqbBarComboControl* control = ComboControl();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        combo_->GetItems()->Clear();
        for (int i = 0; i < c.strings; ++i) {
            combo_->GetItems()->Add("Entry " + IntToStr(i));
        }
        combo_->SetDropDownCount(c.dropDownCount);
        combo_->SetDropDownWidth(c.dropDownWidth);
        combo_->SetItemHeight(c.strings == 4 ? 21 : 0);
        Click(On(combo_, 10));
        Tap(kVkF4);
        ASSERT_TRUE(ListShown());
        const RECT list = ListRect();
        EXPECT_EQ(list.Right - list.Left, c.width + (c.scrolls ? scrollBar : 0));
        const int entry = c.strings == 4 ? 21 : combo_->GetItemsHeight(0);
        EXPECT_EQ(combo_->GetItemsHeight(0), entry);
        EXPECT_EQ(list.Bottom - list.Top, 4 + c.shown * entry);
        // Every entry the height holds shows whole.
        EXPECT_LE(List()->ItemRect(c.shown - 1).Bottom, list.Bottom - list.Top - 4);
        Tap(VK_ESCAPE);
        Tap(VK_ESCAPE);
        EXPECT_FALSE(control->GetFocused());
    }
    // A string wider than the item widens the list.
    combo_->GetItems()->Clear();
    combo_->GetItems()->Add("A string much wider than the combo item");
    combo_->SetDropDownWidth(0);
    int wide = 0;
    combo_->MeasureItemWidth(0, wide);
    Click(On(combo_, 10));
    Tap(kVkF4);
    const RECT list = ListRect();
    EXPECT_EQ(list.Right - list.Left, wide + 4);
    EXPECT_GT(wide + 4, 80);
}

TEST_F(BarsCombo, Placement) {
    // A hint kept on a short work area would lie over the item.
    manager_->SetShowHint(false);
    const RECT combo = ComboRect();
    const int listHeight = 4 + 3 * combo_->GetItemsHeight(0);
    struct Case {
        const char* name;
        RECT workArea;
        int dropDownWidth;
        int left;
        int top;
    };
    const Case cases[] = {
        {"below", {0, 0, 640, 400}, 0, combo.Left, combo.Bottom},
        // Too little room below and more above: above the item.
        {"above",
         {0, combo.Top - listHeight - 10, 640, combo.Bottom + 5},
         0,
         combo.Left,
         combo.Top - listHeight},
        // Too little room below but less above: stays below.
        {"stays below", {0, combo.Top - 2, 640, combo.Bottom + 5}, 0, combo.Left, combo.Bottom},
        // Passing the right edge: pulled left to end there.
        {"right edge", {0, 0, 640, 400}, 600, 640 - 604, combo.Bottom},
        // Pulled left past a work area that starts left of the screen's
        // origin: kept at that area's left, not at 0.
        {"left of the origin", {-300, 0, 640, 400}, 1000, -300, combo.Bottom},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayerTest::SetWorkArea(c.workArea);
        combo_->SetDropDownWidth(c.dropDownWidth);
        Click(On(combo_, 10));
        Tap(kVkF4);
        ASSERT_TRUE(ListShown());
        const RECT list = ListRect();
        EXPECT_EQ(list.Left, c.left);
        EXPECT_EQ(list.Top, c.top);
        Tap(VK_ESCAPE);
        Tap(VK_ESCAPE);
    }
}

TEST(BarsComboItem, NearestItemIndex) {
    LayerTest::Init();
    {
        std::unique_ptr<TForm> form(NewForm<TForm>(nullptr));
        new TqbBarManager(form.get());
        auto* combo = new TqbBarCombo(form.get());
        for (const char* s : {"Abc", "Abd", "B"}) {
            combo->GetItems()->Add(s);
        }
        struct Case {
            const char* typed;
            int index;
        };
        const Case cases[] = {{"ab", 0}, {"x", -1},  {"abdx", 1}, {"", -1},
                              {"b", 2},  {"ABC", 0}, {"abd", 1},  {"a", 0}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.typed);
            EXPECT_EQ(combo->GetNearestItemIndex(c.typed), c.index);
        }

        // An index naming no string gives -1 and the empty text; the text
        // of a string picks its index.
        int changes = 0;
        combo->OnChange = [&](TObject*) { ++changes; };
        combo->SetItemIndex(1);
        EXPECT_EQ(combo->GetText(), "Abd");
        combo->SetItemIndex(7);
        EXPECT_EQ(combo->GetItemIndex(), -1);
        EXPECT_EQ(combo->GetText(), "");
        combo->SetText("B");
        EXPECT_EQ(combo->GetItemIndex(), 2);
        EXPECT_EQ(changes, 3);
        // Removing the chosen string's place drops the choice.
        combo->GetItems()->Delete(2);
        EXPECT_EQ(combo->GetItemIndex(), -1);

        // Only unshifted Up, Down, Page Up and Page Down reach the list;
        // a plain combo keeps Escape, Enter and Tab unless its event takes
        // them.
        EXPECT_TRUE(combo->CheckKeyForDropDownWindow(VK_NEXT, TShiftState()));
        EXPECT_FALSE(combo->CheckKeyForDropDownWindow(VK_DOWN, TShiftState() << ssShift));
        EXPECT_FALSE(combo->CheckKeyForDropDownWindow(VK_RETURN, TShiftState()));
        auto* plain = new TCustomqbBarCombo(form.get());
        EXPECT_TRUE(plain->CheckKeyForDropDownWindow('A', TShiftState()));
        EXPECT_FALSE(plain->CheckKeyForDropDownWindow(VK_ESCAPE, TShiftState()));
        plain->OnCheckKeyForDropDownWindow = [](TCustomqbBarCombo*, WORD key, TShiftState,
                                                bool& accept) { accept = accept || key == VK_TAB; };
        EXPECT_TRUE(plain->CheckKeyForDropDownWindow(VK_TAB, TShiftState()));
        EXPECT_FALSE(plain->CheckKeyForDropDownWindow(VK_RETURN, TShiftState()));
    }
    LayerTest::Reset();
}

TEST_F(BarsCombo, Paint) {
    // The list's frame: raised in the standard look, a shadow line with a
    // window-coloured line inside it in the flat look.
    struct FrameCase {
        const char* name;
        TqbBarManagerStyle style;
        int outer;       // system colour of the outer line's top-left
        int outerBottom; // and of its bottom-right
        int inner;       // of the inner line's top-left
    };
    const FrameCase frames[] = {
        {"raised", bmsEnhanced, COLOR_3DLIGHT, COLOR_3DDKSHADOW, COLOR_BTNHIGHLIGHT},
        {"flat", bmsFlat, COLOR_BTNSHADOW, COLOR_BTNSHADOW, COLOR_WINDOW},
    };
    for (const FrameCase& c : frames) {
        SCOPED_TRACE(c.name);
        manager_->SetStyle(c.style);
        LayerTest::Pump();
        Click(On(combo_, 10));
        Tap(kVkF4);
        ASSERT_TRUE(ListShown());
        LayerTest::Pump();
        const CapturedImage frame = LayerTest::CaptureFrame(List()->GetHandle());
        ASSERT_GT(frame.width, 4);
        EXPECT_EQ(frame.At(0, 0), GetSysColor(c.outer));
        EXPECT_EQ(frame.At(frame.width - 1, frame.height - 1), GetSysColor(c.outerBottom));
        EXPECT_EQ(frame.At(1, 1), GetSysColor(c.inner));
        EXPECT_EQ(frame.At(1, frame.height / 2), GetSysColor(c.inner));
        Tap(VK_ESCAPE);
        Tap(VK_ESCAPE);
    }

    // The button: a framed cell at the field's right with a downward
    // triangle, in the text colour when enabled and the shadow colour when
    // not.
    manager_->SetStyle(bmsEnhanced);
    struct ArrowCase {
        const char* name;
        bool enabled;
        int colour;
    };
    const ArrowCase arrows[] = {{"enabled", true, COLOR_BTNTEXT},
                                {"disabled", false, COLOR_BTNSHADOW}};
    for (const ArrowCase& c : arrows) {
        SCOPED_TRACE(c.name);
        combo_->SetEnabled(c.enabled);
        LayerTest::Pump();
        const TRect b = ComboControl()->GetButtonRect();
        ASSERT_GT(b.Right - b.Left, 4);
        const CapturedImage bar = LayerTest::Capture(ToolsHandle());
        // The cell inside its 1-pixel frame.
        const int s = ((b.Right - b.Left - 2) / 2) | 1;
        const int x = (b.Left + 1 + b.Right - 1 - s) / 2;
        const int y = (b.Top + 1 + b.Bottom - 1 - s / 2) / 2;
        EXPECT_EQ(bar.At(x + s / 2, y), GetSysColor(c.colour));
        EXPECT_EQ(bar.At(x + s / 2, y + s / 2), GetSysColor(c.colour));
        // Beside the tip the cell's own colour shows.
        EXPECT_NE(bar.At(x, y + s / 2), GetSysColor(c.colour));
        // Its frame: the highlight colour, the bar's own when disabled.
        const TRect item = ComboControl()->GetItemLink()->GetItemRect();
        EXPECT_EQ(bar.At(b.Left, b.Top),
                  c.enabled ? GetSysColor(COLOR_BTNHIGHLIGHT) : bar.At(item.Left, item.Top));
    }
}

TEST_F(BarsEdit, Paint) {
    // Outside editing the bar paints the text field: the window colour when
    // enabled; disabled in the standard look an empty field in the bar's
    // colour inside a highlight-coloured frame.
    struct Case {
        const char* name;
        bool enabled;
    };
    const Case cases[] = {{"enabled", true}, {"disabled", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        edit_->SetEnabled(c.enabled);
        LayerTest::Pump();
        ASSERT_NE(EditControl(), nullptr);
        const TRect r = EditControl()->GetItemLink()->GetItemRect();
        const CapturedImage bar = LayerTest::Capture(ToolsHandle());
        const COLORREF barColour = bar.At(r.Left, r.Top);
        const COLORREF inner = bar.At(r.Left + 1, r.Top + 1);
        const COLORREF middle = bar.At((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
        if (c.enabled) {
            EXPECT_EQ(middle, GetSysColor(COLOR_WINDOW));
            EXPECT_EQ(inner, barColour);
        } else {
            EXPECT_EQ(middle, barColour);
            EXPECT_EQ(inner, GetSysColor(COLOR_BTNHIGHLIGHT));
            EXPECT_NE(barColour, GetSysColor(COLOR_BTNHIGHLIGHT));
        }
    }
}

TEST_F(BarsCombo, InMenu) {
    manager_->SetShowHint(false);
    manager_->SetMenusShowRecentItemsFirst(false);
    // The combo also shows in the menu of a main-menu sub-item.
    auto* sub = new TqbBarSubItem(form_);
    sub->SetCaption("&Edit");
    mainMenu_->GetItemLinks()->Add()->SetItem(sub);
    TqbBarItemLink* inMenu = sub->GetItemLinks()->Add();
    inMenu->SetItem(combo_);
    mainMenu_->GetControl()->RepaintBar();
    LayerTest::Pump();
    struct Case {
        const char* name;
        RECT workArea;
        bool beside; // opens to the right of the item, else flipped left
    };
    const Case cases[] = {
        {"beside", {0, 0, 640, 400}, true},
        {"flipped left", {0, 0, 0, 400}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TRect subRect = sub->GetLinks(0)->GetItemRect();
        POINT subPoint{(subRect.Left + subRect.Right) / 2, (subRect.Top + subRect.Bottom) / 2};
        ClientToScreen(mainMenu_->GetControl()->GetHandle(), &subPoint);
        Click(subPoint);
        auto* menu = dynamic_cast<TqbBarSubMenuControl*>(sub->GetItemLinks()->GetBarControl());
        ASSERT_NE(menu, nullptr);
        auto* control = dynamic_cast<TqbBarComboControl*>(inMenu->GetControl());
        ASSERT_NE(control, nullptr);
        // In a menu the caption always shows.
        EXPECT_TRUE(control->GetShowCaption());
        const TRect r = inMenu->GetItemRect();
        POINT field{r.Right - 20, (r.Top + r.Bottom) / 2};
        ClientToScreen(menu->GetHandle(), &field);
        Click(field);
        ASSERT_TRUE(control->GetFocused());
        // Flipped: too little room right of the item, more left of it (the
        // work area reaching left of the screen's origin).
        const RECT area = c.workArea.Right > 0 ? c.workArea : RECT{-400, 0, field.x + 30, 400};
        LayerTest::SetWorkArea(area);
        Tap(kVkF4);
        ASSERT_TRUE(ListShown());
        POINT anchor{r.Right, r.Top};
        ClientToScreen(menu->GetHandle(), &anchor);
        const RECT list = ListRect();
        const int dw = list.Right - list.Left;
        EXPECT_EQ(list.Top, anchor.y);
        EXPECT_EQ(list.Left, c.beside ? anchor.x : anchor.x - (r.Right - r.Left) - dw);
        Tap(VK_ESCAPE);
        LayerTest::SetWorkArea(RECT{0, 0, 640, 400});
        while (qbBarActiveMenu() != nullptr || ActiveBarControl() != nullptr) {
            Tap(VK_ESCAPE);
        }
    }
}

TEST_F(BarsCombo, WithoutEditor) {
    // Without its editor the whole field is the button: a click anywhere on
    // it drops the list, the editor stays zero wide and read-only, and the
    // steps show in the painted field.
    combo_->SetShowEditor(false);
    Click(On(combo_, 5));
    TqbBarComboControl* control = ComboControl();
    ASSERT_TRUE(control->GetFocused());
    EXPECT_TRUE(control->GetDroppedDown());
    EXPECT_TRUE(ListShown());
    RECT editor{};
    GetWindowRect(control->GetHandle(), &editor);
    EXPECT_EQ(editor.Right - editor.Left, 0);
    EXPECT_NE(GetWindowLongA(control->GetHandle(), GWL_STYLE) & ES_READONLY, 0);
    Click(On(combo_, 5));
    EXPECT_FALSE(ComboControl()->GetDroppedDown());
    Tap(VK_DOWN);
    EXPECT_EQ(ComboControl()->GetLocalItemIndex(), 2);
    EXPECT_EQ(combo_->GetCurText(), "200%");
    Tap(VK_RETURN);
    EXPECT_EQ(combo_->GetItemIndex(), 2);
}

TEST_F(BarsCombo, OwnWindow) {
    // A combo whose drop-down window comes from its event: moved below the
    // item and shown, sent the keys the event accepts, hidden on close.
    auto* window = new KeyBox(form_);
    window->SetParent(form_);
    window->SetBounds(400, 200, 60, 40);
    window->HandleNeeded();
    ShowWindow(window->GetHandle(), SW_HIDE);
    auto* own = new TCustomqbBarCombo(form_);
    own->SetCaption("Own");
    own->SetWidth(60);
    std::vector<std::string> events;
    own->OnGetDropDownWindow = [&](TCustomqbBarCombo*, HWND& w) { w = window->GetHandle(); };
    own->OnDropDown = [&](TObject*) { events.push_back("drop"); };
    own->OnCloseUp = [&](TObject*) { events.push_back("close"); };
    tools_->GetItemLinks()->Add()->SetItem(own);
    tools_->GetControl()->RepaintBar();
    LayerTest::Pump();
    auto* control = dynamic_cast<TCustomqbBarComboControl*>(ControlOf(own));
    ASSERT_NE(control, nullptr);
    Click(On(own, 5));
    ASSERT_TRUE(control->GetFocused());
    Tap(kVkF4);
    EXPECT_TRUE(IsWindowVisible(window->GetHandle()));
    EXPECT_EQ(events, (std::vector<std::string>{"drop"}));
    // Letters and arrows reach the window; Escape goes to the editor.
    window->log.clear();
    Tap('A');
    Tap(VK_DOWN);
    EXPECT_EQ(window->log, (std::vector<std::string>{"down 65", "down 40"}));
    EXPECT_TRUE(EditorText(control).empty());
    Tap(VK_ESCAPE);
    EXPECT_FALSE(IsWindowVisible(window->GetHandle()));
    EXPECT_EQ(events, (std::vector<std::string>{"drop", "close"}));
    EXPECT_EQ(window->log.size(), 2u);
}

TEST_F(BarsEdit, WidthFollowsItem) {
    // A new width of the item re-lays the bar out: the combo after it moves.
    const int comboLeft = ComboControl()->GetItemLink()->GetItemRect().Left;
    edit_->SetWidth(150);
    LayerTest::Pump();
    EXPECT_EQ(EditControl()->GetWidth(), 150);
    EXPECT_EQ(EditControl()->GetItemLink()->GetItemRect().Right -
                  EditControl()->GetItemLink()->GetItemRect().Left,
              150);
    EXPECT_EQ(ComboControl()->GetItemLink()->GetItemRect().Left, comboLeft + 50);
    // A link with a width of its own keeps it.
    EditControl()->GetItemLink()->SetUserWidth(60);
    LayerTest::Pump();
    edit_->SetWidth(200);
    LayerTest::Pump();
    EXPECT_EQ(EditControl()->GetWidth(), 60);
    EXPECT_EQ(ComboControl()->GetItemLink()->GetItemRect().Left, comboLeft - 40);
}

TEST_F(BarsEdit, InFloatingBar) {
    // On a floating bar the editor takes the keys while the form stays the
    // active window.
    tools_->SetDockingStyle(dsNone);
    LayerTest::Pump();
    ASSERT_EQ(tools_->GetDockingStyle(), dsNone);
    const HWND active = GetActiveWindow();
    StartEditing();
    Type(u"floating");
    EXPECT_EQ(GetActiveWindow(), active);
    EXPECT_EQ(EditorText(EditControl()), "floating");
    Tap(VK_RETURN);
    EXPECT_EQ(Text(edit_), "floating");
    EXPECT_EQ(GetActiveWindow(), active);
    EXPECT_EQ(GetFocus(), box_->GetHandle());
}

TEST_F(BarsEdit, InMenu) {
    // An edit in a menu shows its caption; Enter stores its text and closes
    // the menu with the editor in it.
    manager_->SetShowHint(false);
    manager_->SetMenusShowRecentItemsFirst(false);
    auto* sub = new TqbBarSubItem(form_);
    sub->SetCaption("&Edit");
    mainMenu_->GetItemLinks()->Add()->SetItem(sub);
    TqbBarItemLink* inMenu = sub->GetItemLinks()->Add();
    inMenu->SetItem(edit_);
    mainMenu_->GetControl()->RepaintBar();
    LayerTest::Pump();
    const TRect subRect = sub->GetLinks(0)->GetItemRect();
    POINT subPoint{(subRect.Left + subRect.Right) / 2, (subRect.Top + subRect.Bottom) / 2};
    ClientToScreen(mainMenu_->GetControl()->GetHandle(), &subPoint);
    Click(subPoint);
    auto* menu = dynamic_cast<TqbBarSubMenuControl*>(sub->GetItemLinks()->GetBarControl());
    ASSERT_NE(menu, nullptr);
    auto* control = dynamic_cast<TqbBarEditControl*>(inMenu->GetControl());
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(control->GetShowCaption());
    EXPECT_GT(control->GetCaptionWidth(), 0);
    const TRect r = inMenu->GetItemRect();
    POINT field{r.Right - 10, (r.Top + r.Bottom) / 2};
    ClientToScreen(menu->GetHandle(), &field);
    Click(field);
    ASSERT_TRUE(control->GetFocused());
    EXPECT_EQ(GetFocus(), control->GetHandle());
    box_->log.clear();
    Type(u"menu text");
    trace_.clear();
    Tap(VK_RETURN);
    EXPECT_EQ(Text(edit_), "menu text");
    EXPECT_EQ(trace_, (std::vector<std::string>{"change menu text"}));
    EXPECT_EQ(ActiveBarControl(), nullptr);
    EXPECT_TRUE(box_->log.empty());
}

TEST_F(BarsEdit, FormDeactivated) {
    // Another form taking the activation ends the editing, unsaved, and
    // keeps the activation.
    TForm* other = NewForm<TForm>(nullptr);
    other->SetBounds(300, 200, 200, 100);
    StartEditing();
    Type(u"left behind");
    other->Show();
    LayerTest::Pump();
    ASSERT_EQ(GetActiveWindow(), other->GetHandle());
    EXPECT_FALSE(EditControl()->GetFocused());
    EXPECT_EQ(ActiveBarControl(), nullptr);
    EXPECT_EQ(GetActiveWindow(), other->GetHandle());
    EXPECT_EQ(Text(edit_), "start");
    delete other;
}
