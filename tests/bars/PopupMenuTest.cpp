// Popup menus: Popup and its own loop, the bindings of controls that open
// them on a right click or Shift+F10, and handlers that free what the loop
// works on. Through raw input on the virtual clock; the loop's waits run the
// steps given to OnModalIdle.

#include "BarsTestSupport.h"

#include "bars/Qbbar_p.h"

#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A focusable control without a text cursor that notes its messages.
class NoteBox : public TCustomControl {
public:
    explicit NoteBox(TComponent* owner) : TCustomControl(owner) { SetTabStop(true); }
    // Kept in arrival order with repeats, so a test can count how often one message was delivered.
    std::vector<UINT> seen;

protected:
    void WndProc(TMessage& m) override {
        // Ids below WM_USER, such as painting and mouse messages, are not noted. Each message
        // still goes on to the base class, noted or not.
        if (m.Msg >= WM_USER) {
            seen.push_back(m.Msg);
        }
        TCustomControl::WndProc(m);
    }
};

// A fixture with one form that owns the manager, two controls and a popup menu of three buttons.
// Deleting the form therefore frees all of them. A test that frees an object sets its field to
// null when the code that runs afterwards, TearDown included, still reads that field.
class BarsPopup : public ::testing::Test {
protected:
    void SetUp() override {
        LayerTest::Init();
        Application->CreateForm(form_);
        // With no border and the form at (0, 0), client and screen coordinates of the form agree.
        // The tests rely on it: box_ at (20, 30) has its corner at screen point (20, 30).
        form_->SetBorderStyle(bsNone);
        form_->SetBounds(0, 0, 400, 300);
        // The manager has to exist before the popup menu: constructing a TqbBarPopupMenu with no
        // manager throws, as NoManagerNoPopupMenu checks.
        manager_ = new TqbBarManager(form_);
        box_ = new NoteBox(form_);
        box_->SetParent(form_);
        box_->SetBounds(20, 30, 200, 100);
        edit_ = new TEdit(form_);
        edit_->SetParent(form_);
        edit_->SetBounds(20, 150, 200, 24);
        popup_ = new TqbBarPopupMenu(form_);
        popup_->SetName("Context");
        for (const char* caption : {"Cut", "Copy", "Paste"}) {
            auto* button = new TqbBarButton(form_);
            button->SetCaption(caption);
            // The caption pointer is captured by value. It points to a string literal, so it stays
            // valid however late the click comes.
            button->OnClick = [this, caption](TObject*) { log_.push_back(caption); };
            popup_->GetItemLinks()->Add()->SetItem(button);
        }
        popup_->OnPopup = [this](TObject*) { log_.push_back("popup"); };
        popup_->OnCloseUp = [this](TObject*) { log_.push_back("closeup"); };
        form_->Show();
        LayerTest::Pump();
    }

    void TearDown() override {
        // Menus are closed while the form that owns them still exists. form_ may already be null
        // here, when a test freed the form itself, and deleting null does nothing.
        qbBarCloseMenus();
        delete form_;
        LayerTest::Reset();
    }

    TqbBarSubMenuControl* Menu() const {
        // The null check lets a test ask for the menu after a handler has freed popup_ and cleared
        // the field.
        return popup_ != nullptr ? popup_->GetSubMenuControl() : nullptr;
    }

    // The menu's window rectangle's top-left corner, noted at the loop's
    // first wait; then the menu closes.
    void NoteCornerAndClose() {
        // Must be called before whatever opens the menu, because the opening call does not return
        // until the menu's loop has ended. The corner has to be read inside the step, as the
        // window is gone afterwards.
        LayerTest::OnModalIdle([this] {
            RECT r{};
            // A failed ASSERT leaves just this lambda, not the test, so callers check the size of
            // corners_ before they index it.
            ASSERT_NE(Menu(), nullptr);
            ::GetWindowRect(Menu()->GetHandle(), &r);
            corners_.push_back(POINT{r.Left, r.Top});
            qbBarCloseMenus();
        });
    }

    TqbBarPopupMenuLink* Bind(TWinControl* control) {
        TqbBarPopupMenuLink* link = manager_->GetPopupMenuLinks()->Add();
        link->SetControl(control);
        link->SetPopupMenu(popup_);
        return link;
    }

    static POINT CentreOf(TqbBarItemLink* link) {
        const TRect r = link->GetItemRect();
        // The item rectangle is relative to the window that shows the link, while raw mouse input
        // takes screen points, hence the conversion below.
        POINT p{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
        ::ClientToScreen(link->GetBarControl()->GetHandle(), &p);
        return p;
    }

    // Does not pump, unlike RightClickAt: it is called from idle steps, and the popup's own loop
    // handles the input once the step returns.
    void ClickAt(POINT p) {
        RawMouseInput(RawMouseKind::Move, p);
        RawMouseInput(RawMouseKind::Press, p, 1);
        RawMouseInput(RawMouseKind::Release, p, 1);
    }

    void RightClickAt(POINT p) {
        RawMouseInput(RawMouseKind::Move, p);
        RawMouseInput(RawMouseKind::Press, p, 2);
        RawMouseInput(RawMouseKind::Release, p, 2);
        // When the click opens a menu, its loop runs inside this pump, so the call returns after
        // the menu has closed.
        LayerTest::Pump();
    }

    void ShiftF10() {
        RawKeyInput(true, VK_SHIFT);
        RawKeyInput(true, VK_F10);
        // The hook reads Shift as it is now: held while F10 goes down.
        LayerTest::Pump();
        RawKeyInput(false, VK_F10);
        RawKeyInput(false, VK_SHIFT);
        LayerTest::Pump();
    }

    TForm* form_ = nullptr;
    TqbBarManager* manager_ = nullptr;
    NoteBox* box_ = nullptr;
    TEdit* edit_ = nullptr;
    TqbBarPopupMenu* popup_ = nullptr;
    std::vector<std::string> log_;
    // Screen positions, one for each menu opened with NoteCornerAndClose, in order of opening.
    std::vector<POINT> corners_;
};

TEST_F(BarsPopup, Popup) {
    // Taken before opening, so the checks hold whatever bar windows already exist: one more while
    // the menu is open, the same number after it closes.
    const int windowsBefore = BarControlCount();
    HWND first = nullptr;
    // Capturing locals by reference works because the step runs inside Popup below, before this
    // function returns.
    LayerTest::OnModalIdle([&] {
        TqbBarSubMenuControl* menu = Menu();
        ASSERT_NE(menu, nullptr);
        first = menu->GetHandle();
        RECT r{};
        ::GetWindowRect(first, &r);
        EXPECT_EQ(r.Left, 100);
        EXPECT_EQ(r.Top, 120);
        EXPECT_TRUE(popup_->GetIsRunning());
        // Asked again while open: nothing, no second window, no move.
        popup_->Popup(300, 200);
        EXPECT_EQ(Menu()->GetHandle(), first);
        EXPECT_EQ(BarControlCount(), windowsBefore + 1);
        ::GetWindowRect(first, &r);
        // Had the second call moved the menu, its left edge would now be 300.
        EXPECT_EQ(r.Left, 100);
        // Index 1 is "Copy". The click ends the loop, which lets the outer Popup call return.
        ClickAt(CentreOf(popup_->GetItemLinks()->GetItem(1)));
    });
    popup_->Popup(100, 120);
    EXPECT_EQ(Menu(), nullptr);
    // The saved handle shows that the window was destroyed and not merely hidden.
    EXPECT_FALSE(IsWindow(first));
    EXPECT_FALSE(popup_->GetIsRunning());
    EXPECT_EQ(BarControlCount(), windowsBefore);
    ASSERT_FALSE(log_.empty());
    EXPECT_EQ(log_.front(), "popup");
    // Only "popup" has a fixed place in the log. Whether the click or the close is logged first is
    // left open.
    EXPECT_EQ(std::count(log_.begin(), log_.end(), "Copy"), 1);
    EXPECT_EQ(std::count(log_.begin(), log_.end(), "closeup"), 1);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(BarsPopup, MessageAfterTheCloseComesAfterPopup) {
    const UINT note = WM_USER + 77;
    LayerTest::OnModalIdle([&] {
        // Posted while the menu is open, fetched after it closed.
        PostMessageA(box_->GetHandle(), note, 0, 0);
        // PostMessageA only queues the message. Closing in the same step ends the loop while the
        // message is still waiting, so the count is 0 when Popup returns and 1 after the pump.
        qbBarCloseMenus();
    });
    popup_->Popup(100, 120);
    EXPECT_EQ(std::count(box_->seen.begin(), box_->seen.end(), note), 0);
    LayerTest::Pump();
    EXPECT_EQ(std::count(box_->seen.begin(), box_->seen.end(), note), 1);
}

TEST_F(BarsPopup, PopupExRestoresItsOwnerValues) {
    NoteCornerAndClose();
    popup_->PopupEx(50, 60, 30, 0, false);
    // The call passed 30 and false, but the width reads 0 and the animation flag true again: the
    // arguments do not outlast the one opening.
    EXPECT_EQ(popup_->GetOwnerWidth(), 0);
    EXPECT_EQ(popup_->GetOwnerHeight(), 0);
    EXPECT_TRUE(popup_->GetAnimate());
    ASSERT_EQ(corners_.size(), 1u);
    EXPECT_EQ(corners_[0].x, 50);
}

struct RequestCase {
    const char* name;
    // 0 none, 1 OnContextPopup handles, 2 OnAction forbids, 3 OnAction
    // moves the point by (+5, +7).
    int handler;
    bool opens;
    // Read only for rows that open. The moved row starts from the click at (60, 80), so 60 + 5 and
    // 80 + 7 give (65, 87).
    POINT corner; // expected menu corner when it opens
};

TEST_F(BarsPopup, RightClickTakesOrMovesTheRequest) {
    TqbBarPopupMenuLink* link = Bind(box_);
    const POINT click{60, 80};
    const std::vector<RequestCase> cases = {
        {"plain", 0, true, {60, 80}},
        {"control handles it", 1, false, {}},
        {"action forbids it", 2, false, {}},
        {"action moves it", 3, true, {65, 87}},
    };
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.name);
        corners_.clear();
        std::vector<std::string> calls;
        // The box and the link live through all rows, so handlers from the previous row are
        // removed here. They refer to that row's calls vector, which no longer exists.
        box_->OnContextPopup = nullptr;
        link->OnAction = nullptr;
        if (c.handler == 1) {
            box_->OnContextPopup = [&](TObject*, TPoint pos, bool& handled) {
                // In the control's client coordinates.
                calls.push_back(std::to_string(pos.x) + "," + std::to_string(pos.y));
                handled = true;
            };
        } else if (c.handler >= 2) {
            link->OnAction = [&, h = c.handler](TqbBarPopupMenuLink* sender, int& x, int& y,
                                                bool byMouse, bool& allow) {
                EXPECT_EQ(sender, link);
                EXPECT_TRUE(byMouse);
                // These are client coordinates too: the click at (60, 80) less the box's origin
                // (20, 30) is "40,50", the same text the control's handler notes. The shift by 5
                // and 7 carries over unchanged to the screen position.
                calls.push_back(std::to_string(x) + "," + std::to_string(y));
                if (h == 2) {
                    allow = false;
                } else {
                    x += 5;
                    y += 7;
                }
            };
        }
        // A row that opens nothing enters no loop, so a step given for it would be left waiting.
        if (c.opens) {
            NoteCornerAndClose();
        }
        RightClickAt(click);
        if (c.opens) {
            ASSERT_EQ(corners_.size(), 1u);
            EXPECT_EQ(corners_[0].x, c.corner.x);
            EXPECT_EQ(corners_[0].y, c.corner.y);
        } else {
            EXPECT_TRUE(corners_.empty());
            EXPECT_EQ(Menu(), nullptr);
        }
        if (c.handler != 0) {
            // Comparing the whole vector also proves that the handler ran exactly once.
            EXPECT_EQ(calls, std::vector<std::string>{"40,50"});
        }
    }
}

TEST_F(BarsPopup, KeysOpenAtTheCaretOrTheCorner) {
    // Two links lead to the same popup menu, one for each control.
    Bind(box_);
    Bind(edit_);
    // A control without a text cursor: its top-left corner.
    box_->SetFocus();
    LayerTest::Pump();
    NoteCornerAndClose();
    ShiftF10();
    // The focus stays where the menu was asked for.
    EXPECT_EQ(GetFocus(), box_->GetHandle());
    // The edit: at its text cursor, after the typed text.
    edit_->SetFocus();
    edit_->SetText("abc");
    // An empty selection at 3 puts the text cursor behind the "c" of "abc".
    SendMessageA(edit_->GetHandle(), EM_SETSEL, 3, 3);
    LayerTest::Pump();
    POINT caret{};
    ASSERT_TRUE(GetCaretPos(&caret));
    // A position right of the client edge is what tells opening at the text cursor from opening at
    // the edit's corner.
    EXPECT_GT(caret.x, 0);
    ::ClientToScreen(edit_->GetHandle(), &caret);
    NoteCornerAndClose();
    ShiftF10();
    // The Apps key opens it on its release, the same way.
    NoteCornerAndClose();
    RawKeyInput(true, VK_APPS);
    LayerTest::Pump();
    // Still 2 with the key held down: the step given above has not run yet and waits for the
    // release.
    EXPECT_EQ(corners_.size(), 2u);
    RawKeyInput(false, VK_APPS);
    LayerTest::Pump();
    ASSERT_EQ(corners_.size(), 3u);
    EXPECT_EQ(corners_[0].x, 20);
    EXPECT_EQ(corners_[0].y, 30);
    EXPECT_EQ(corners_[1].x, caret.x);
    EXPECT_EQ(corners_[1].y, caret.y);
    EXPECT_EQ(corners_[2].x, caret.x);
    EXPECT_EQ(corners_[2].y, caret.y);
}

TEST_F(BarsPopup, ControlOfAnotherFormIsNotBound) {
    TForm* other = nullptr;
    Application->CreateForm(other);
    auto* foreign = new TPanel(other);
    foreign->SetParent(other);
    TqbBarPopupMenuLink* link = Bind(foreign);
    // The link refuses a control of a form other than the manager's, yet keeps the popup menu it
    // is given afterwards.
    EXPECT_EQ(link->GetControl(), nullptr);
    EXPECT_EQ(link->GetPopupMenu(), popup_);
    // A bound control that goes leaves its link.
    link->SetControl(box_);
    EXPECT_EQ(link->GetControl(), box_);
    delete box_;
    box_ = nullptr;
    EXPECT_EQ(link->GetControl(), nullptr);
    // TearDown deletes form_ alone, so this second form is freed here, and its panel with it.
    delete other;
}

TEST_F(BarsPopup, NoManagerNoPopupMenu) {
    delete form_;
    // The manager went with the form, which empties the manager list. Clearing form_ keeps
    // TearDown from deleting it twice.
    form_ = nullptr;
    popup_ = nullptr;
    ASSERT_EQ(qbBarManagerList->GetCount(), 0);
    try {
        TqbBarPopupMenu menu(nullptr);
        // Reached only when the constructor did not throw. When it throws, there is no menu object
        // to destroy.
        FAIL() << "made without a manager";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, "There are no TqbBarManagers available");
    }
}

// Handlers that free what the loop works on: the loop ends, Popup returns
// and nothing freed is touched.
TEST_F(BarsPopup, ClickHandlerFreesThePopupMenu) {
    auto* item = popup_->GetItemLinks()->GetItem(0)->GetItem();
    // Replaces the logging handler from SetUp. The menu is deleted while its own Popup call is
    // still on the stack, so that call must return without using its members.
    item->OnClick = [this](TObject*) {
        delete popup_;
        popup_ = nullptr;
    };
    LayerTest::OnModalIdle([&] { ClickAt(CentreOf(popup_->GetItemLinks()->GetItem(0))); });
    TqbBarPopupMenu* popup = popup_;
    const int windows = BarControlCount();
    popup->Popup(100, 120);
    EXPECT_EQ(popup_, nullptr);
    EXPECT_EQ(BarControlCount(), windows);
    // The freed menu has also taken itself off the manager's list.
    EXPECT_EQ(manager_->GetPopupMenuCount(), 0);
}

TEST_F(BarsPopup, ClickHandlerFreesItsItem) {
    TqbBarItem* item = popup_->GetItemLinks()->GetItem(2)->GetItem();
    item->OnClick = [item](TObject*) { delete item; };
    LayerTest::OnModalIdle([&] { ClickAt(CentreOf(popup_->GetItemLinks()->GetItem(2))); });
    popup_->Popup(100, 120);
    EXPECT_EQ(Menu(), nullptr);
    // Freeing an item removes its link, so two of the three remain, while the popup menu itself
    // lives on.
    EXPECT_EQ(popup_->GetItemLinks()->GetCount(), 2);
    EXPECT_FALSE(popup_->GetIsRunning());
}

TEST_F(BarsPopup, ClickHandlerFreesTheForm) {
    TqbBarItem* item = popup_->GetItemLinks()->GetItem(0)->GetItem();
    item->OnClick = [this](TObject*) {
        // Takes the manager, the popup menu and the controls along. Afterwards the test reads just
        // form_ and a global count, since the other fields still hold their old pointers.
        delete form_;
        form_ = nullptr;
    };
    LayerTest::OnModalIdle([&] { ClickAt(CentreOf(popup_->GetItemLinks()->GetItem(0))); });
    popup_->Popup(100, 120);
    EXPECT_EQ(form_, nullptr);
    EXPECT_EQ(BarControlCount(), 0);
}

TEST_F(BarsPopup, LoopEndsWhenTheWindowGoesWithoutClosingUp) {
    LayerTest::OnModalIdle([&] {
        // The window goes and never tells the menu it closed.
        TqbBarSubMenuControl* menu = Menu();
        // This is the window's own event, not the popup menu's. Without it the loop gets no notice
        // of the close and has to find out that the window is gone.
        menu->OnCloseUp = nullptr;
        delete menu;
    });
    popup_->Popup(100, 120);
    // The popup menu must have dropped its pointer to the deleted window, or this would return a
    // dangling one.
    EXPECT_EQ(Menu(), nullptr);
    EXPECT_FALSE(popup_->GetIsRunning());
}

} // namespace

namespace {

TEST_F(BarsPopup, OpenOrCloseHandlerFreesThePopupMenu) {
    for (const bool onOpen : {true, false}) {
        SCOPED_TRACE(onOpen ? "OnPopup" : "OnCloseUp");
        // Each pass needs a new menu, as its handler frees the one it is given. The menu from
        // SetUp stays with the form.
        popup_ = new TqbBarPopupMenu(form_);
        auto* b = new TqbBarButton(form_);
        b->SetCaption("Only");
        popup_->GetItemLinks()->Add()->SetItem(b);
        auto freeIt = [this](TObject*) {
            delete popup_;
            popup_ = nullptr;
        };
        if (onOpen) {
            // No idle step is given for this case: the menu is freed as it opens, so nothing is
            // left to close.
            popup_->OnPopup = freeIt;
        } else {
            popup_->OnCloseUp = freeIt;
            LayerTest::OnModalIdle([] { qbBarCloseMenus(); });
        }
        const int windows = BarControlCount();
        popup_->Popup(100, 120);
        EXPECT_EQ(popup_, nullptr);
        EXPECT_EQ(BarControlCount(), windows);
        EXPECT_EQ(ActiveBarControl(), nullptr);
        LayerTest::Pump();
    }
}

} // namespace

namespace {

TEST_F(BarsPopup, OwnFontOrTheManagers) {
    // Never given a font of its own, it shows which changes of the manager's font reach a menu.
    auto* other = new TqbBarPopupMenu(form_);
    EXPECT_FALSE(popup_->GetUseOwnFont());
    EXPECT_EQ(popup_->GetFont()->GetHeight(), manager_->GetFont()->GetHeight());
    EXPECT_EQ(popup_->GetFontHandle(), nullptr);
    // A font of its own: the flag follows and a handle is made.
    TFont big;
    big.Assign(manager_->GetFont());
    // Differs from the manager's later -15, so the checks can tell whose font a menu uses.
    big.SetHeight(-20);
    popup_->SetFont(&big);
    EXPECT_TRUE(popup_->GetUseOwnFont());
    EXPECT_NE(popup_->GetFontHandle(), nullptr);
    // The manager's font reaches only the menus without their own.
    manager_->SetScaled(false);
    manager_->GetFont()->SetHeight(-15);
    EXPECT_EQ(popup_->GetFont()->GetHeight(), -20);
    EXPECT_EQ(other->GetFont()->GetHeight(), -15);
    EXPECT_FALSE(other->GetUseOwnFont());
    // Giving it up takes the manager's again.
    popup_->SetUseOwnFont(false);
    // Clearing the flag drops the -20 font: the height is the manager's current -15, not the one
    // from when the menu was made, and the handle is null again.
    EXPECT_FALSE(popup_->GetUseOwnFont());
    EXPECT_EQ(popup_->GetFont()->GetHeight(), -15);
    EXPECT_EQ(popup_->GetFontHandle(), nullptr);

    // The side bar's width is never negative; the manager lists both menus.
    popup_->SetBarSize(-4);
    // The -4 set above is raised to 0.
    EXPECT_EQ(popup_->GetBarSize(), 0);
    EXPECT_EQ(manager_->GetPopupMenuCount(), 2);
    // Deleting a menu shortens the manager's list from 2 to 1, and popup_ is then found at index
    // 0.
    delete other;
    EXPECT_EQ(manager_->GetPopupMenuCount(), 1);
    EXPECT_EQ(manager_->GetPopupMenu(0), popup_);
}

} // namespace
