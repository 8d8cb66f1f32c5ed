// The input hooks, through raw input: keys go to the active bar window and
// their releases stay away from the focused control; clicks outside the
// active chain close it and a right click outside is swallowed; the hooks
// live from the first manager to the last.

#include "BarsTestSupport.h"

#include "bars/Qbbar_p.h"

#include "platform/gui/Forms.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace {

// A focusable control that logs the keys and clicks reaching it.
class KeyBox : public TCustomControl {
public:
    explicit KeyBox(TComponent* owner) : TCustomControl(owner) { SetTabStop(true); }
    std::vector<std::string> log;

protected:
    void WndProc(TMessage& m) override {
        switch (m.Msg) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            log.push_back("down " + std::to_string(m.WParam));
            break;
        case WM_KEYUP:
        case WM_SYSKEYUP:
            log.push_back("up " + std::to_string(m.WParam));
            break;
        case WM_LBUTTONDOWN:
            log.push_back("lpress");
            break;
        case WM_RBUTTONDOWN:
            log.push_back("rpress");
            break;
        case WM_RBUTTONUP:
            log.push_back("rrelease");
            break;
        default:
            break;
        }
        TCustomControl::WndProc(m);
    }
};

// A form with a manager, a focused key box, and a row window showing two
// buttons at (10, 10) of the form.
class InputHooks : public ::testing::Test {
protected:
    void SetUp() override {
        LayerTest::Init();
        // The main form, for the shortcuts of other forms.
        Application->CreateForm(form_);
        form_->SetBorderStyle(bsNone);
        form_->SetBounds(0, 0, 400, 300);
        manager_ = new TqbBarManager(form_);
        box_ = new KeyBox(form_);
        box_->SetParent(form_);
        box_->SetBounds(10, 100, 200, 100);
        links_ = std::make_unique<TqbBarItemLinks>(manager_, nullptr);
        row_ = new TqbTestRowBar(manager_);
        row_->SetParent(form_);
        row_->SetBounds(10, 10, 300, 40);
        row_->SetVisible(true);
        form_->Show();
        row_->HandleNeeded();
        row_->ShowLinks(links_.get());
        for (const char* caption : {"&One", "&Two"}) {
            auto* button = new TqbBarButton(form_);
            button->SetCaption(caption);
            button->OnClick = [this, caption](TObject*) { clicked_.push_back(caption); };
            links_->Add()->SetItem(button);
        }
        row_->RepaintBar();
        box_->SetFocus();
        LayerTest::Pump();
        ASSERT_EQ(GetFocus(), box_->GetHandle());
    }

    void TearDown() override {
        if (const TqbLifeToken rowAlive(row_); rowAlive.Alive()) {
            delete row_;
        }
        links_.reset();
        delete form_;
        LayerTest::Reset();
    }

    void Key(bool down, UINT vk) {
        RawKeyInput(down, vk);
        LayerTest::Pump();
    }
    void Tap(UINT vk) {
        Key(true, vk);
        Key(false, vk);
    }
    void Mouse(RawMouseKind kind, POINT screen, int button) {
        RawMouseInput(kind, screen, button);
        LayerTest::Pump();
    }
    void Click(POINT screen, int button) {
        LayerTest::Advance(1000); // every press a first one
        Mouse(RawMouseKind::Move, screen, 0);
        Mouse(RawMouseKind::Press, screen, button);
        Mouse(RawMouseKind::Release, screen, button);
    }
    // Keyboard mode of the row with its first button selected.
    void Activate() {
        row_->BarGetFocus(links_->GetItem(0)->GetControl());
        LayerTest::Pump();
        ASSERT_EQ(ActiveBarControl(), row_);
    }
    struct Entry {
        const char* caption;
        TShortCut shortCut;
    };
    TqbBar* AddBar(const char* caption, std::initializer_list<Entry> entries, bool visible = true) {
        TqbBar* bar = manager_->GetBars()->Add();
        bar->SetCaption(caption);
        for (const Entry& e : entries) {
            auto* button = new TqbBarButton(form_);
            button->SetCaption(e.caption);
            button->SetShortCut(e.shortCut);
            const std::string name = e.caption;
            button->OnClick = [this, name](TObject*) { clicked_.push_back(name); };
            bar->GetItemLinks()->Add()->SetItem(button);
        }
        bar->SetDockingStyle(dsTop);
        bar->SetVisible(visible);
        LayerTest::Pump();
        return bar;
    }
    void Chord(UINT modifier, UINT vk) {
        Key(true, modifier);
        Tap(vk);
        Key(false, modifier);
    }
    std::string Selected() const {
        TqbBarItemControl* c = row_->GetSelectedItem();
        return c == nullptr ? "none" : c->GetItemLink()->GetItem()->GetCaption().std_str();
    }

    TForm* form_ = nullptr;
    TqbBarManager* manager_ = nullptr;
    KeyBox* box_ = nullptr;
    std::unique_ptr<TqbBarItemLinks> links_;
    TqbTestRowBar* row_ = nullptr;
    std::vector<std::string> clicked_;
};

using Log = std::vector<std::string>;

TEST_F(InputHooks, KeysGoToTheActiveWindow) {
    // Without an active bar window the keys reach the focused control.
    Tap('X');
    EXPECT_EQ(box_->log, (Log{"down 88", "up 88"}));
    box_->log.clear();

    // In keyboard mode the bar window takes them: the arrow moves its
    // selection, and neither press nor release reaches the control.
    Activate();
    EXPECT_EQ(Selected(), "&One");
    Tap(VK_RIGHT);
    EXPECT_EQ(Selected(), "&Two");
    EXPECT_TRUE(box_->log.empty());
    // An accelerator letter clicks its item and closes the chain; its
    // release, with the chain gone, is swallowed all the same.
    Key(true, 'O');
    EXPECT_EQ(clicked_, (Log{"&One"}));
    EXPECT_EQ(ActiveBarControl(), nullptr);
    Key(false, 'O');
    EXPECT_TRUE(box_->log.empty());
    // Escape ends keyboard mode the same way.
    Activate();
    Key(true, VK_ESCAPE);
    EXPECT_EQ(ActiveBarControl(), nullptr);
    Key(false, VK_ESCAPE);
    EXPECT_TRUE(box_->log.empty());
    // Then the keys are the control's again.
    Tap('A');
    EXPECT_EQ(box_->log, (Log{"down 65", "up 65"}));
    box_->log.clear();

    // Alt alone passes on when the manager has no main menu window.
    Tap(VK_MENU);
    EXPECT_EQ(ActiveBarControl(), nullptr);
    EXPECT_EQ(box_->log, (Log{"down 18", "up 18"}));
    box_->log.clear();

    // While an MDI button of a menu bar is pressed every key is swallowed.
    qbBarSetMDIButtonPressed(true);
    Tap('B');
    qbBarSetMDIButtonPressed(false);
    EXPECT_TRUE(box_->log.empty());
}

// The bars' keys: shortcuts (the main menu's first, hidden bars' never),
// Alt and F10 for the main menu, Alt accelerators, and the shortcuts of a
// form without bars.
TEST_F(InputHooks, Keys) {
    const TShortCut ctrlN = ShortCut('N', TShiftState() << ssCtrl);
    const TShortCut ctrlT = ShortCut('T', TShiftState() << ssCtrl);
    const TShortCut ctrlH = ShortCut('H', TShiftState() << ssCtrl);
    TqbBar* menu = AddBar("Main menu", {{"&File", ctrlN}, {"&Edit", 0}, {"E&xtra", 0}});
    menu->SetIsMainMenu(true);
    AddBar("Tools", {{"&New", ctrlN}, {"&Tab", ctrlT}});
    AddBar("Hidden", {{"&Hide", ctrlH}}, false);
    box_->SetFocus();
    LayerTest::Pump();
    ASSERT_NE(menu->GetControl(), nullptr);
    TCustomqbBarControl* menuWindow = menu->GetControl();

    // The main menu's shortcut wins over another bar's; a hidden bar's
    // shortcut does not fire and the key goes on.
    Chord(VK_CONTROL, 'N');
    Chord(VK_CONTROL, 'T');
    EXPECT_EQ(clicked_, (Log{"&File", "&Tab"}));
    clicked_.clear();
    box_->log.clear();
    Chord(VK_CONTROL, 'H');
    EXPECT_TRUE(clicked_.empty());
    EXPECT_EQ(box_->log, (Log{"down 17", "down 72", "up 72", "up 17"}));
    box_->log.clear();

    // Alt alone: the main menu takes the keyboard, its first item selected;
    // the release does not reach the control.
    Tap(VK_MENU);
    EXPECT_EQ(ActiveBarControl(), menuWindow);
    ASSERT_NE(menuWindow->GetSelectedItem(), nullptr);
    EXPECT_EQ(menuWindow->GetSelectedItem()->GetItemLink()->GetItem()->GetCaption(),
              AnsiString("&File"));
    EXPECT_EQ(box_->log, (Log{"down 18"}));
    Tap(VK_ESCAPE);
    EXPECT_EQ(ActiveBarControl(), nullptr);
    box_->log.clear();
    // Alt with another key, released alone afterwards: nothing.
    Key(true, VK_MENU);
    Tap('Q');
    Key(false, VK_MENU);
    EXPECT_EQ(ActiveBarControl(), nullptr);
    box_->log.clear();
    // Alt+E: the accelerator is shared by no other item: clicked at once.
    Chord(VK_MENU, 'X');
    EXPECT_EQ(clicked_, (Log{"E&xtra"}));
    EXPECT_EQ(ActiveBarControl(), nullptr);
    clicked_.clear();
    box_->log.clear();

    // F10 opens the main menu only with UseF10ForMenu.
    Tap(VK_F10);
    EXPECT_EQ(ActiveBarControl(), menuWindow);
    Tap(VK_ESCAPE);
    manager_->SetUseF10ForMenu(false);
    box_->log.clear();
    Tap(VK_F10);
    EXPECT_EQ(ActiveBarControl(), nullptr);
    EXPECT_EQ(box_->log, (Log{"down 121", "up 121"}));

    // Another form without a manager: the main form's shortcuts only with
    // AllowCallFromAnotherForm, and only while the main form is enabled.
    std::unique_ptr<TForm> other(NewForm<TForm>(nullptr));
    other->SetBounds(420, 0, 100, 100);
    other->Show();
    LayerTest::Pump();
    ASSERT_EQ(GetActiveWindow(), other->GetHandle());
    Chord(VK_CONTROL, 'T');
    EXPECT_TRUE(clicked_.empty());
    manager_->SetAllowCallFromAnotherForm(true);
    Chord(VK_CONTROL, 'T');
    EXPECT_EQ(clicked_, (Log{"&Tab"}));
    EnableWindow(form_->GetHandle(), FALSE);
    Chord(VK_CONTROL, 'T');
    EXPECT_EQ(clicked_, (Log{"&Tab"}));
    EnableWindow(form_->GetHandle(), TRUE);
}

TEST_F(InputHooks, Mouse) {
    POINT inBox{60, 150};
    ClientToScreen(form_->GetHandle(), &inBox);
    POINT onTwo{0, 0};
    {
        const TRect r = links_->GetItem(1)->GetItemRect();
        onTwo = POINT{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
        ClientToScreen(row_->GetHandle(), &onTwo);
    }

    // A right button release outside the chain is swallowed; the chain
    // stays.
    Activate();
    Mouse(RawMouseKind::Move, inBox, 0);
    Mouse(RawMouseKind::Release, inBox, 2);
    EXPECT_EQ(box_->log, Log{});
    EXPECT_EQ(ActiveBarControl(), row_);

    // A press outside closes the chain and goes on to its window.
    Click(inBox, 1);
    EXPECT_EQ(ActiveBarControl(), nullptr);
    EXPECT_EQ(box_->log, (Log{"lpress"}));
    box_->log.clear();

    // So does a right press; its release, with no chain, passes on.
    Activate();
    Click(inBox, 2);
    EXPECT_EQ(ActiveBarControl(), nullptr);
    EXPECT_EQ(box_->log, (Log{"rpress", "rrelease"}));

    // A click inside the chain, on an item, is the bar window's own.
    Activate();
    Click(onTwo, 1);
    EXPECT_EQ(clicked_, (Log{"&Two"}));
}

// The hooks come with the first manager and leave with the last, in any
// order of their destruction, the hint window with them.
TEST_F(InputHooks, Lifetime) {
    EXPECT_TRUE(qbBarHooksInstalled());
    std::unique_ptr<TForm> other(NewForm<TForm>(nullptr));
    auto* second = new TqbBarManager(other.get());
    // Installing again for a listed manager lists it once.
    InstallBarHooks(second);
    EXPECT_EQ(qbBarManagerList->GetCount(), 2);
    delete second;
    EXPECT_TRUE(qbBarHooksInstalled());
    EXPECT_NE(qbBarHintWindow(), nullptr);
    // The remaining manager's bar windows still close on a click outside.
    POINT inBox{60, 150};
    ClientToScreen(form_->GetHandle(), &inBox);
    Activate();
    Click(inBox, 1);
    EXPECT_EQ(ActiveBarControl(), nullptr);

    second = new TqbBarManager(other.get());
    delete row_;
    links_.reset();
    delete manager_;
    manager_ = nullptr;
    EXPECT_TRUE(qbBarHooksInstalled());
    delete second;
    EXPECT_FALSE(qbBarHooksInstalled());
    EXPECT_EQ(qbBarHintWindow(), nullptr);
    // Without hooks a key reaches the control whatever the bars did.
    Tap('C');
    EXPECT_EQ(box_->log, (Log{"lpress", "down 67", "up 67"}));
}

} // namespace
