// The owner form's messages as its manager hears them: floating toolbars
// follow the application's activation, the desktop's work area and the
// form's window; F1 over bars asks for the item's help.

#include "BarsTestSupport.h"

#include "bars/Qbbar_p.h"

#include "platform/gui/Forms.h"
#include "platform/gui/Services.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The active form, with the scripted help service's requests at hand.
class BarsOwnerForm : public ActiveFormFixture {
protected:
    // A bar of two buttons "<caption>0", "<caption>1" floating at (left,
    // top), or docked at the top.
    TqbBar* AddBar(const char* caption, TqbBarDockingStyle style, int left = 200, int top = 150) {
        TqbBar* bar = manager_->GetBars()->Add();
        bar->SetCaption(caption);
        for (int i = 0; i < 2; ++i) {
            auto* button = new TqbBarButton(form_);
            button->SetCaption(AnsiString(caption) + IntToStr(i));
            bar->GetItemLinks()->Add()->SetItem(button);
        }
        bar->SetFloatLeft(left);
        bar->SetFloatTop(top);
        bar->SetFloatClientWidth(46);
        bar->SetDockingStyle(style);
        bar->SetVisible(true);
        LayerTest::Pump();
        return bar;
    }

    static HWND Handle(TqbBar* bar) { return bar->GetControl()->GetHandle(); }
    static bool Shown(TqbBar* bar) {
        return bar->GetControl() != nullptr && IsWindowVisible(Handle(bar)) != FALSE;
    }
    static RECT WindowRect(TqbBar* bar) {
        RECT r{};
        GetWindowRect(Handle(bar), &r);
        return r;
    }

    // F1 as the layer sends it for a window, at a screen point.
    void Help(HWND window, POINT at) {
        HELPINFO info{sizeof(HELPINFO), HELPINFO_WINDOW, 0, window, 0, at};
        SendMessageA(form_->GetHandle(), WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
        LayerTest::Pump();
    }
};

TEST_F(BarsOwnerForm, Messages) {
    TqbBar* floating = AddBar("Tools", dsNone);
    TqbBar* docked = AddBar("Docked", dsTop);
    ASSERT_TRUE(Shown(floating));

    // Another application takes the activation: the floating bar hides
    // where it is, the docked one stays; coming back shows it again.
    const RECT before = WindowRect(floating);
    LayerTest::QtApplicationDeactivated();
    LayerTest::Pump();
    EXPECT_FALSE(Shown(floating));
    EXPECT_TRUE(Shown(docked));
    EXPECT_TRUE(floating->GetVisible());
    LayerTest::QtActivate(form_->GetHandle());
    LayerTest::Pump();
    ASSERT_TRUE(Shown(floating));
    const RECT after = WindowRect(floating);
    EXPECT_EQ(after.Left, before.Left);
    EXPECT_EQ(after.Top, before.Top);

    // The form loses the activation to a window of this program that is no
    // form (a bar window): the floating bar stays; to another form or to
    // no window of the program, it hides.
    std::unique_ptr<TForm> other(NewForm<TForm>(nullptr));
    other->SetBounds(400, 300, 100, 80);
    other->Show();
    struct Case {
        const char* name;
        HWND activated;
        bool stays;
    };
    const std::vector<Case> cases = {
        {"a bar window", Handle(docked), true},
        {"another form", other->GetHandle(), false},
        {"another application", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShowWindow(Handle(floating), SW_SHOWNOACTIVATE);
        SendMessageA(form_->GetHandle(), WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0),
                     reinterpret_cast<LPARAM>(c.activated));
        LayerTest::Pump();
        EXPECT_EQ(Shown(floating), c.stays);
    }

    // The form hidden takes its floating bars along.
    ShowWindow(Handle(floating), SW_SHOWNOACTIVATE);
    form_->Hide();
    LayerTest::Pump();
    EXPECT_FALSE(Shown(floating));
    form_->Show();
    SetActiveWindow(form_->GetHandle());
    LayerTest::Pump();
    EXPECT_TRUE(Shown(floating));

    // Minimising and restoring through the system commands.
    ShowWindow(Handle(floating), SW_SHOWNOACTIVATE);
    SendMessageA(form_->GetHandle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    LayerTest::Pump();
    EXPECT_FALSE(Shown(floating));
    SendMessageA(form_->GetHandle(), WM_SYSCOMMAND, SC_RESTORE, 0);
    LayerTest::Pump();
    EXPECT_TRUE(Shown(floating));
}

TEST_F(BarsOwnerForm, WorkAreaPullsFloatingBarsBack) {
    TqbBar* shown = AddBar("Shown", dsNone, 500, 300);
    TqbBar* hidden = AddBar("Hidden", dsNone, 10, 20);
    const RECT r = WindowRect(shown);
    const int width = r.Width();
    const int height = r.Height();
    hidden->SetVisible(false);
    hidden->SetFloatLeft(-40);
    hidden->SetFloatTop(-30);

    // Smaller than the screen: the shown bar's window is moved up and left
    // to end at the area's edges, unsized; the hidden bar's place is moved
    // down and right to begin at them.
    LayerTest::SetWorkArea(RECT(5, 8, 420, 260));
    LayerTest::Pump();
    const RECT moved = WindowRect(shown);
    EXPECT_EQ(moved.Right, 420);
    EXPECT_EQ(moved.Bottom, 260);
    EXPECT_EQ(moved.Width(), width);
    EXPECT_EQ(moved.Height(), height);
    EXPECT_EQ(hidden->GetFloatLeft(), 5);
    EXPECT_EQ(hidden->GetFloatTop(), 8);

    // A bar larger than the area keeps its left and top edges inside.
    shown->SetVisible(false);
    shown->SetFloatLeft(300);
    shown->SetFloatTop(200);
    LayerTest::SetWorkArea(RECT(100, 100, 110, 110));
    LayerTest::Pump();
    EXPECT_EQ(shown->GetFloatLeft(), 100);
    EXPECT_EQ(shown->GetFloatTop(), 100);

    // A changed display is checked the same way.
    LayerTest::SetWorkArea(RECT(0, 0, 800, 600));
    shown->SetFloatLeft(790);
    shown->SetFloatTop(590);
    SendMessageA(form_->GetHandle(), WM_DISPLAYCHANGE, 32, MAKELPARAM(800, 600));
    EXPECT_EQ(shown->GetFloatLeft() + width, 800);
    EXPECT_EQ(shown->GetFloatTop() + height, 600);
}

TEST_F(BarsOwnerForm, NewWindowShowsBarsAgain) {
    TqbBar* first = AddBar("First", dsNone, 100, 100);
    TqbBar* second = AddBar("Second", dsNone, 300, 100);
    // Two bars that went with an earlier window of the form.
    for (TqbBar* bar : {first, second}) {
        bar->SetVisible(false);
        manager_->MakeBarsToShowAgain();
        manager_->GetBarsToShowAgain()->push_back(bar);
    }

    // The form's window is made anew: they show again, in the new one, and
    // the list is gone.
    form_->RecreateWnd();
    LayerTest::Pump();
    for (TqbBar* bar : {first, second}) {
        SCOPED_TRACE(bar->GetCaption().c_str());
        EXPECT_TRUE(bar->GetVisible());
        ASSERT_TRUE(Shown(bar));
        EXPECT_EQ(GetWindow(Handle(bar), GW_OWNER), form_->GetHandle());
    }
    EXPECT_EQ(manager_->GetBarsToShowAgain(), nullptr);
}

TEST_F(BarsOwnerForm, HelpOverBars) {
    ScriptedHelp& help = LayerTest::Help();
    TqbBar* bar = AddBar("Tools", dsTop);
    TqbBarItemLinks* links = bar->GetItemLinks();
    links->GetItem(0)->GetItem()->SetHelpContext(17);

    // Over an item with a help context: its context.
    const TRect r0 = links->GetItem(0)->GetItemRect();
    POINT at{(r0.Left + r0.Right) / 2, (r0.Top + r0.Bottom) / 2};
    ClientToScreen(Handle(bar), &at);
    help.requests.clear();
    Help(Handle(bar), at);
    ASSERT_EQ(help.requests.size(), 1u);
    EXPECT_EQ(help.requests[0], "context 17");

    // With the help border icon the context shows as a pop-up under the
    // item, at the middle of its bottom edge.
    form_->SetBorderIcons(TBorderIcons{biSystemMenu, biHelp});
    std::vector<THelpRequest> commands;
    SetHelpCommandFunction([&commands](const THelpRequest& request) {
        commands.push_back(request);
        return true;
    });
    Help(Handle(bar), at);
    SetHelpCommandFunction(nullptr);
    POINT below{(r0.Left + r0.Right) / 2, r0.Bottom};
    ClientToScreen(Handle(bar), &below);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].Command, static_cast<UINT>(HELP_CONTEXTPOPUP));
    EXPECT_EQ(commands[0].Data, 17u);
    EXPECT_EQ(commands[0].PopupPos.x, below.x);
    EXPECT_EQ(commands[0].PopupPos.y, below.y);
    form_->SetBorderIcons(TBorderIcons{biSystemMenu});

    // An item without one asks for nothing; in keyboard mode the bar's
    // selected item without a context gives the bar window's.
    const TRect r1 = links->GetItem(1)->GetItemRect();
    POINT at1{(r1.Left + r1.Right) / 2, (r1.Top + r1.Bottom) / 2};
    ClientToScreen(Handle(bar), &at1);
    help.requests.clear();
    Help(Handle(bar), at1);
    EXPECT_TRUE(help.requests.empty());
    bar->GetControl()->SetHelpContext(5);
    bar->GetControl()->BarGetFocus(links->GetItem(1)->GetControl());
    ASSERT_EQ(ActiveBarControl(), bar->GetControl());
    Help(form_->GetHandle(), at1);
    ASSERT_EQ(help.requests.size(), 1u);
    EXPECT_EQ(help.requests[0], "context 5");
}

// F1 in an open menu chain: the selected item's help, else the help of the
// item that opened its menu.
class BarsOwnerFormMenus : public BarsMenu {};

TEST_F(BarsOwnerFormMenus, HelpInSubMenu) {
    ScriptedHelp& help = LayerTest::Help();
    insert_->SetHelpContext(31);
    TqbBarItemLink* column = insert_->GetItemLinks()->GetItem(1);
    column->GetItem()->SetHelpContext(44);
    struct Case {
        const char* name;
        int link; // in the Insert menu
        const char* request;
    };
    for (const Case& c : {Case{"an item without help", 0, "context 31"},
                          Case{"an item with its own", 1, "context 44"}}) {
        SCOPED_TRACE(c.name);
        Click(CentreOf(BarLink(1)));
        MoveTo(CentreOf(edit_->GetItemLinks()->GetItem(2)));
        Wait(400);
        ASSERT_EQ(OpenMenus(), "&Edit,&Insert");
        MoveTo(CentreOf(insert_->GetItemLinks()->GetItem(c.link)));
        ASSERT_EQ(Selected(MenuOf(insert_)),
                  insert_->GetItemLinks()->GetItem(c.link)->GetItem()->GetCaption().std_str());
        help.requests.clear();
        POINT at{0, 0};
        HELPINFO info{sizeof(HELPINFO), HELPINFO_WINDOW, 0, form_->GetHandle(), 0, at};
        SendMessageA(form_->GetHandle(), WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
        LayerTest::Pump();
        ASSERT_EQ(help.requests.size(), 1u);
        EXPECT_EQ(help.requests[0], c.request);
        // The chain closed for the help.
        EXPECT_EQ(OpenMenus(), "none");
        CloseAll();
    }
}

} // namespace
