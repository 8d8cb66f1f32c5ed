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
class EditFixture : public ::testing::Test {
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

    void Mouse(RawMouseKind kind, POINT p, int button = 1) {
        RawMouseInput(kind, p, button);
        LayerTest::Pump();
    }
    void Click(POINT p) {
        LayerTest::Advance(1000); // every press a first one
        Mouse(RawMouseKind::Move, p, 0);
        Mouse(RawMouseKind::Press, p);
        Mouse(RawMouseKind::Release, p);
    }
    void Key(bool down, UINT vk) {
        RawKeyInput(down, vk);
        LayerTest::Pump();
    }
    void Tap(UINT vk) {
        Key(true, vk);
        Key(false, vk);
    }
    // A key held with a modifier.
    void TapWith(UINT modifier, UINT vk) {
        Key(true, modifier);
        Tap(vk);
        Key(false, modifier);
    }
    void Type(const char16_t* text) {
        RawKeyInput(true, 'A', 0, false, text);
        LayerTest::Pump();
        RawKeyInput(false, 'A', 0, false, u"");
        LayerTest::Pump();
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
class BarsCombo : public EditFixture {};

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
