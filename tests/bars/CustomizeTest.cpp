// Customising mode: what it shows, how the bar windows answer the mouse in
// it, the dock's double click that starts it, and the customizing popup
// that edits one link.

#include "CustomizeFixture.h"

#include "bars/Qbbar_p.h"
#include "bars/editors/Qbbarcustform.h"

#include "platform/gui/Dialogs.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Resources.h"
#include "platform/gui/Services.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Customising mode

TEST_F(BarsCustomize, Mode) {
    {
        SCOPED_TRACE("customising shows every link and makes the controls again");
        EXPECT_EQ(Shown(), "New,Open,|Save,Find");
        // The token outlives the control it watches, so it can still be asked after the mode
        // change. Comparing pointers would prove nothing, since a new control may be allocated at
        // the old address.
        const TqbLifeToken oldControl(Link("Open")->GetControl());
        ASSERT_TRUE(oldControl.Alive());
        manager_->Customizing(true);
        LayerTest::Pump();
        EXPECT_TRUE(manager_->GetIsCustomizing());
        // Extra has the visibility ivInCustomizing, so it joins the visible links here and drops
        // out again when the mode ends.
        EXPECT_EQ(Shown(), "New,Open,|Save,Find,Extra");
        EXPECT_FALSE(oldControl.Alive());
        ASSERT_NE(Link("Open")->GetControl(), nullptr);
        ASSERT_NE(Link("Extra")->GetControl(), nullptr);
        EXPECT_FALSE(Link("Extra")->GetItemRect().IsEmpty());
        // Double clicks are the customising clicks' own now.
        EXPECT_FALSE(Window()->ControlStyle.Contains(csDoubleClicks));
        TqbBarCustomizingForm* customizing = qbBarCustomizingForm();
        ASSERT_NE(customizing, nullptr);
        EXPECT_TRUE(customizing->GetVisible());

        SCOPED_TRACE("a second manager waits while the form is open");
        // The second form has no owner and is held by the unique_ptr. It owns its manager in turn,
        // so the reset below takes both away while the first manager is still customising.
        std::unique_ptr<TForm> other(NewForm<TForm>(nullptr));
        other->SetBounds(100, 420, 300, 100);
        auto* otherManager = new TqbBarManager(other.get());
        // The refusal must leave the running session alone: the form is the same object afterwards
        // and the list still names manager_.
        otherManager->Customizing(true);
        EXPECT_FALSE(otherManager->GetIsCustomizing());
        EXPECT_EQ(qbBarCustomizingForm(), customizing);
        EXPECT_EQ(qbBarManagerList->GetCustomizingBarManager(), manager_);
        other.reset();

        manager_->Customizing(false);
        LayerTest::Pump();
        EXPECT_FALSE(manager_->GetIsCustomizing());
        EXPECT_EQ(qbBarCustomizingForm(), nullptr);
        EXPECT_EQ(Shown(), "New,Open,|Save,Find");
        // Link walks all the bar's links, shown or not, so Extra is still found here; it is its
        // control that has gone.
        EXPECT_EQ(Link("Extra")->GetControl(), nullptr);
    }
    {
        SCOPED_TRACE("a double click on the dock's empty part, only where customising is allowed");
        TqbDockControl* dock = manager_->GetBars()->GetDockControl(dsTop);
        ASSERT_NE(dock, nullptr);
        RECT r{};
        ::GetWindowRect(dock->GetHandle(), &r);
        // This is a point 20 pixels in from the dock's right edge at half its height. The
        // assertion below makes sure the dock's own window is hit there and not a bar lying over
        // it.
        const POINT empty{r.Right - 20, (r.Top + r.Bottom) / 2};
        ASSERT_EQ(WindowAtScreenPoint(empty), dock->GetHandle());
        auto doubleClick = [&] {
            // The clock moves on first so that the opening press cannot pair with the last press
            // of an earlier click. The two presses after it come with no time between them and so
            // count as a double click.
            LayerTest::Advance(1000);
            Mouse(RawMouseKind::Move, empty, 0);
            Mouse(RawMouseKind::Press, empty);
            Mouse(RawMouseKind::Release, empty);
            Mouse(RawMouseKind::Press, empty);
            Mouse(RawMouseKind::Release, empty);
        };
        // The same gesture is made with the flag off and then on, so the flag alone accounts for
        // the difference. The mode stays on afterwards, and the blocks that follow depend on it.
        manager_->SetCanCustomize(false);
        doubleClick();
        EXPECT_FALSE(manager_->GetIsCustomizing());
        manager_->SetCanCustomize(true);
        doubleClick();
        EXPECT_TRUE(manager_->GetIsCustomizing());
    }
    {
        SCOPED_TRACE("a press selects and arms a drag that a release gives up");
        Mouse(RawMouseKind::Move, At(Link("Open")), 0);
        LayerTest::Advance(1000);
        // The press is held without a release. That alone selects the link, both in the manager
        // and in the bar window, takes the capture and names the link and its item as the ones to
        // drag.
        Mouse(RawMouseKind::Press, At(Link("Open")));
        EXPECT_EQ(Selected(), "Open");
        EXPECT_EQ(Window()->GetSelectedItem(), Link("Open")->GetControl());
        EXPECT_EQ(GetCapture(), Window()->GetHandle());
        EXPECT_EQ(manager_->GetDraggingItemLink(), Link("Open"));
        EXPECT_EQ(manager_->GetDraggingItem(), Link("Open")->GetItem());
        // Within the drag box nothing starts.
        Mouse(RawMouseKind::Move, At(Link("Open"), 1, 1), 0);
        // An offset of 1, 1 from the pressed point stays inside the drag box; the later block
        // leaves it with 3, 0.
        EXPECT_FALSE(manager_->GetDragging());
        EXPECT_EQ(GetCapture(), Window()->GetHandle());
        Mouse(RawMouseKind::Release, At(Link("Open"), 1, 1));
        EXPECT_EQ(GetCapture(), nullptr);
        EXPECT_EQ(manager_->GetDraggingItemLink(), nullptr);
        EXPECT_EQ(manager_->GetDraggingItem(), nullptr);
        EXPECT_EQ(Selected(), "Open");
        EXPECT_EQ(Shown(), "New,Open,|Save,Find,Extra");
    }
    {
        SCOPED_TRACE("another window taking the capture gives the armed drag up");
        LayerTest::Advance(1000);
        Mouse(RawMouseKind::Press, At(Link("New")));
        ASSERT_EQ(manager_->GetDraggingItemLink(), Link("New"));
        // Windows tells a window when it loses the capture, and the bar must drop its armed link
        // then, because the button's release may go to another window.
        SetCapture(form_->GetHandle());
        LayerTest::Pump();
        EXPECT_EQ(manager_->GetDraggingItemLink(), nullptr);
        // Capture and button are put back to rest for the next block. The selection was made by
        // the press, so it outlasts the abandoned drag.
        ReleaseCapture();
        Mouse(RawMouseKind::Release, At(Link("New")));
        EXPECT_EQ(Selected(), "New");
    }
    {
        SCOPED_TRACE("leaving the drag box starts the drag of the pressed link");
        bool sawDrag = false;
        TqbBarItemLink* carried = nullptr;
        const POINT away = At(Link("Open"), 0, 60);
        // The handler has to be in place before the mouse moves: the move that leaves the drag box
        // runs the drag's modal loop and returns when the drag is over. The handler notes the
        // state from inside that loop, then presses Escape to end it.
        LayerTest::OnModalIdle([&] {
            sawDrag = manager_->GetDragging();
            carried = manager_->GetDraggingItemLink();
            RawKeyInput(true, VK_ESCAPE);
        });
        LayerTest::Advance(1000);
        Mouse(RawMouseKind::Press, At(Link("Open")));
        Mouse(RawMouseKind::Move, At(Link("Open"), 3, 0), 0);
        EXPECT_TRUE(sawDrag);
        EXPECT_EQ(carried, Link("Open"));
        // Escape has already ended the drag, so letting go 60 pixels below the link drops nothing
        // there; it just brings the button up again.
        Mouse(RawMouseKind::Release, away);
        RawKeyInput(false, VK_ESCAPE);
        LayerTest::Pump();
        EXPECT_FALSE(manager_->GetDragging());
        // Escape dropped nothing.
        EXPECT_EQ(Shown(), "New,Open,|Save,Find,Extra");
    }
    {
        SCOPED_TRACE("the bars of a disabled owner form answer through the mouse hook");
        TqbBarCustomizingForm* customizing = qbBarCustomizingForm();
        ASSERT_NE(customizing, nullptr);
        // Windows sends no mouse input to a disabled window, so the click on Find can select it
        // only by another way than the form's normal messages.
        EnableWindow(form_->GetHandle(), FALSE);
        SetActiveWindow(customizing->GetHandle());
        LayerTest::Pump();
        ASSERT_TRUE(customizing->GetActive());
        Click(At(Link("Find")));
        EXPECT_EQ(Selected(), "Find");
        EXPECT_EQ(GetCapture(), nullptr);
        // Without the customising form active the form's refusal stands.
        SetActiveWindow(nullptr);
        LayerTest::Pump();
        // Giving up the activation may leave the customising form active after all. The refusal
        // can be checked just when it is not, so otherwise the step is passed over.
        if (!customizing->GetActive()) {
            Click(At(Link("New")));
            EXPECT_NE(Selected(), "New");
            EXPECT_NE(Window()->GetSelectedItem(), Link("New")->GetControl());
        }
        // The blocks below click on the bar by the normal way again, which needs the form enabled.
        EnableWindow(form_->GetHandle(), TRUE);
        SetActiveWindow(form_->GetHandle());
        LayerTest::Pump();
    }
    {
        SCOPED_TRACE("the selected control is framed in the window text colour");
        Click(At(Link("Save")));
        ASSERT_EQ(Selected(), "Save");
        LayerTest::Pump();
        // Item rectangles are in the bar window's client coordinates, as is the captured image, so
        // they index its pixels directly. Right and Bottom lie just outside the rectangle: Right -
        // 1 is its last column and Bottom - 2 its last row but one.
        const RECT r = Link("Save")->GetItemRect();
        const CapturedImage image = LayerTest::Capture(Window()->GetHandle());
        const COLORREF frame = GetSysColor(COLOR_WINDOWTEXT);
        EXPECT_EQ(image.At(r.Left, r.Top + 5), frame);
        EXPECT_EQ(image.At(r.Left + 1, r.Top + 5), frame);
        EXPECT_EQ(image.At(r.Right - 1, r.Top + 5), frame);
        EXPECT_EQ(image.At(r.Left + 8, r.Bottom - 2), frame);
        // Open is not selected, so the same spot on its left edge must not have the frame colour.
        const RECT o = Link("Open")->GetItemRect();
        EXPECT_NE(image.At(o.Left, o.Top + 5), frame);
    }
    {
        SCOPED_TRACE("a sub-item's menu closing hands the selection back to the sub-item");
        auto* sub = new TqbBarSubItem(form_);
        sub->SetCaption("Edit");
        auto* cut = new TqbBarButton(form_);
        cut->SetCaption("Cut");
        sub->GetItemLinks()->Add()->SetItem(cut);
        bar_->GetItemLinks()->Add()->SetItem(sub);
        Window()->RepaintBar();
        LayerTest::Pump();
        ASSERT_NE(Link("Edit"), nullptr);
        Click(At(Link("Edit")));
        // The links of a sub-item have a bar control while its menu is open, and null again once
        // the menu is hidden.
        auto* menu = dynamic_cast<TqbBarSubMenuControl*>(sub->GetItemLinks()->GetBarControl());
        ASSERT_NE(menu, nullptr);
        // Cut belongs to the sub-item's own links, so Link, which searches just the bar's, would
        // not find it.
        TqbBarItemLink* cutLink = sub->GetItemLinks()->GetItem(0);
        Click(At(cutLink));
        EXPECT_EQ(Selected(), "Cut");
        menu->Hide();
        LayerTest::Pump();
        EXPECT_EQ(sub->GetItemLinks()->GetBarControl(), nullptr);
        EXPECT_EQ(Selected(), "Edit");
        EXPECT_FALSE(Link("Edit")->GetControl()->GetActive());
    }
    {
        SCOPED_TRACE("the manager going leaves customising mode");
        ASSERT_NE(qbBarCustomizingForm(), nullptr);
        // The fixture's pointers are cleared before the form is deleted, because TearDown calls
        // the manager whenever manager_ is not null. The bar goes with the manager, so this has to
        // stay the last block: Link, Window and Shown would read a dead bar.
        TForm* form = form_;
        form_ = nullptr;
        manager_ = nullptr;
        delete form;
        LayerTest::Pump();
        EXPECT_EQ(qbBarManagerList->GetCustomizingBarManager(), nullptr);
        EXPECT_EQ(qbBarCustomizingForm(), nullptr);
    }
}

// ---------------------------------------------------------------------------
// The customizing popup

// Records the icon of each message box the scripted dialogs answer.
class IconRecordingDialogs : public ScriptedDialogs {
public:
    // The icon is noted before the base class answers, so the scripted reply still decides the
    // result.
    int Message(const TMessageRequest& request) override {
        types.push_back(request.Type);
        return ScriptedDialogs::Message(request);
    }
    std::vector<TMsgDlgType> types;
};

TEST_F(BarsCustomize, Popup) {
    manager_->Customizing(true);
    LayerTest::Pump();
    {
        SCOPED_TRACE("the entries at run time, for a button");
        TqbBarCustomizingPopup* popup = RightClick("Open");
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(qbBarCustomizingPopupItemLink(), Link("Open"));
        EXPECT_EQ(Selected(), "Open");
        // The entries fall into four groups: reset (0) and delete (1), the name edit (2), the
        // paint styles (3 to 6), and the group start (7).
        EXPECT_EQ(Entries(popup), "0,1,|2,|3,4,5,6,|7");
        for (int tag = 0; tag <= 7; ++tag) {
            EXPECT_EQ(popup->EntryByTag(tag)->GetCaption(),
                      LoadResourceString(AnsiString(std::to_string(39150 + tag).c_str())));
        }
        // The loop compares captions with the resources, tag 3 with string 39153; this line pins
        // the actual wording of one of them.
        EXPECT_EQ(popup->EntryByTag(3)->GetCaption(), "Defa&ult style");
        auto* name = dynamic_cast<TqbBarEdit*>(popup->EntryByTag(2));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->GetText(), "Open");
        EXPECT_EQ(PaintStyles(popup), "e1 e0 e0 e0");
        auto* group = dynamic_cast<TqbBarButton*>(popup->EntryByTag(7));
        EXPECT_TRUE(group->GetEnabled());
        EXPECT_FALSE(group->GetDown());
        // Closing the menus ends the popup, so the pointers to it and its entries must not be used
        // after this. Each later block opens a new one.
        qbBarCloseMenus();
        LayerTest::Pump();
        EXPECT_EQ(qbBarCustomizingPopup(), nullptr);
    }
    {
        SCOPED_TRACE("a user paint style is down; Save's group start is down");
        Link("Save")->SetUserPaintStyle(psCaptionGlyph);
        TqbBarCustomizingPopup* popup = RightClick("Save");
        ASSERT_NE(popup, nullptr);
        // With a user style set, the default entry (3) comes up and the entry for caption and
        // glyph (6) goes down.
        EXPECT_EQ(PaintStyles(popup), "e0 e0 e0 e1");
        EXPECT_TRUE(dynamic_cast<TqbBarButton*>(popup->EntryByTag(7))->GetDown());
        qbBarCloseMenus();
        LayerTest::Pump();
    }
    {
        SCOPED_TRACE("a non-button has no paint style; the first link no group start");
        TqbBarCustomizingPopup* popup = RightClick("Find");
        ASSERT_NE(popup, nullptr);
        // All four entries are disabled for an edit, yet the default one still shows as down.
        EXPECT_EQ(PaintStyles(popup), "d1 d0 d0 d0");
        qbBarCloseMenus();
        LayerTest::Pump();
        popup = RightClick("New");
        ASSERT_NE(popup, nullptr);
        EXPECT_FALSE(popup->EntryByTag(7)->GetEnabled());
        qbBarCloseMenus();
        LayerTest::Pump();
    }
    {
        SCOPED_TRACE("each entry's click");
        struct Case {
            const char* name;
            const char* link;
            int tag;
            std::function<bool(BarsCustomize*)> check;
        };
        // The rows run in order on the same bar and build on each other. Open gets a paint style
        // and a group start from the first two, and the reset in the fourth takes them back. Save
        // loses its group start in the third. That is why the last row expects
        // "Open,Save,Find,Extra" without a single "|". The checks get the fixture as an argument
        // since the lambdas capture nothing.
        const std::vector<Case> cases = {
            {"text only sets the user paint style", "Open", 4,
             [](BarsCustomize* t) {
                 return t->Link("Open")->GetUserPaintStyle() == psCaption &&
                        t->Link("Open")->GetUserDefine().Contains(udPaintStyle);
             }},
            {"begin a group toggles on", "Open", 7,
             [](BarsCustomize* t) { return t->Link("Open")->GetRawBeginGroup(); }},
            {"begin a group toggles off", "Save", 7,
             [](BarsCustomize* t) { return !t->Link("Save")->GetRawBeginGroup(); }},
            {"reset drops every user change", "Open", 0,
             [](BarsCustomize* t) {
                 return t->Link("Open")->GetUserDefine() == TqbBarUserDefines() &&
                        t->Link("Open")->GetPaintStyle() == psStandard;
             }},
            {"delete frees the link", "New", 1,
             [](BarsCustomize* t) {
                 return t->Link("New") == nullptr && qbBarCustomizingPopupItemLink() == nullptr &&
                        t->Shown() == "Open,Save,Find,Extra";
             }},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            TqbBarCustomizingPopup* popup = RightClick(c.link);
            // Choose checks the popup for null itself and clicks the entry's link on screen, so
            // the choice takes the same path as a user's click.
            Choose(popup, c.tag);
            LayerTest::Pump();
            EXPECT_EQ(qbBarCustomizingPopup(), nullptr);
            EXPECT_TRUE(c.check(this)) << Shown();
        }
    }
    {
        SCOPED_TRACE("a name, and an empty name refused with the error box");
        TqbBarCustomizingPopup* popup = RightClick("Open");
        ASSERT_NE(popup, nullptr);
        auto* name = dynamic_cast<TqbBarEdit*>(popup->EntryByTag(2));
        ASSERT_NE(name, nullptr);
        name->SetText("Open file");
        // The name is kept by the link and not by the item. Link compares the item's caption, so
        // it still finds "Open" after the renaming.
        EXPECT_EQ(Link("Open")->GetCaption(), "Open file");
        auto dialogs = std::make_shared<IconRecordingDialogs>();
        dialogs->Answer("A command name cannot be blank. Please enter a name.", mrOk);
        // The scripted service must be in place before the text is emptied, as that brings up the
        // message box. It stays until the pump is done and is put back ahead of the assertions,
        // since a failing ASSERT leaves the test at once.
        std::shared_ptr<DialogService> previous = SetDialogService(dialogs);
        name->SetText("");
        LayerTest::Pump();
        SetDialogService(previous);
        EXPECT_EQ(qbBarCustomizingPopup(), nullptr);
        ASSERT_EQ(dialogs->log.size(), 1u);
        EXPECT_EQ(dialogs->log[0].Title, ApplicationTitle());
        ASSERT_EQ(dialogs->types.size(), 1u);
        EXPECT_EQ(dialogs->types[0], mtError);
        EXPECT_EQ(Link("Open")->GetCaption(), "Open file");
    }
    {
        SCOPED_TRACE("no popup over no control");
        qbBarCloseMenus();
        const TRect last = Link("Extra")->GetItemRect();
        // RightClick always aims at a link, so the point is worked out by hand: 30 pixels right of
        // Extra, the last link, at half its height.
        POINT p{last.Right + 30, (last.Top + last.Bottom) / 2};
        ::ClientToScreen(Window()->GetHandle(), &p);
        LayerTest::Advance(1000);
        Mouse(RawMouseKind::Move, p, 0);
        Mouse(RawMouseKind::Press, p, 2);
        Mouse(RawMouseKind::Release, p, 2);
        EXPECT_EQ(qbBarCustomizingPopup(), nullptr);
    }
    {
        SCOPED_TRACE(
            "while designing: Visible, then Most recently used outside the standard style");
        qbBarCloseMenus();
        struct Case {
            const char* name;
            TqbBarManagerStyle style;
            const char* entries;
        };
        for (const Case& c : {Case{"standard", bmsStandard, "0,1,|2,|3,4,5,6,|7,8"},
                              Case{"enhanced", bmsEnhanced, "0,1,|2,|3,4,5,6,|7,8,9"}}) {
            SCOPED_TRACE(c.name);
            manager_->SetStyle(c.style);
            manager_->ComponentState << csDesigning;
            // Visible stays on while this is turned off, so entry 8 must be down and entry 9 up;
            // an entry reading the wrong property would show.
            Link("Open")->SetMostRecentlyUsed(false);
            // The popup is built and filled directly, without a click or a window, so the test
            // owns it and deletes it itself.
            auto* popup = new TqbBarCustomizingPopup(manager_);
            popup->PrepareForItemLink(Link("Open"));
            EXPECT_EQ(Entries(popup), c.entries);
            EXPECT_TRUE(dynamic_cast<TqbBarButton*>(popup->EntryByTag(8))->GetDown());
            // The standard style has no entry 9, so there is nothing to look up there.
            if (c.style != bmsStandard) {
                EXPECT_FALSE(dynamic_cast<TqbBarButton*>(popup->EntryByTag(9))->GetDown());
            }
            delete popup;
            // The designing state is taken off again so that neither the next case nor TearDown
            // runs with it.
            manager_->ComponentState >> csDesigning;
        }
    }
}

} // namespace
