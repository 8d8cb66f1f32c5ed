// Actions: short cuts through the form's menu and action lists, links to
// controls and menu items, updates on idle, on opening and before Execute,
// closure equality, and the standard edit and window actions.

#include "MdiTestSupport.h"
#include "WindowTestSupport.h"
#include "platform/gui/ActnList.h"
#include "platform/gui/Clipbrd.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Mdi.h"
#include "platform/gui/StdActns.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace wintest;

namespace {

using Actions = LayerFixture;

// A focusable control of the layer's own (as the grid is).
class Box : public TCustomControl {
public:
    explicit Box(TComponent* owner) : TCustomControl(owner) { SetTabStop(true); }
};

struct Main {
    std::unique_ptr<TForm> form = std::make_unique<TForm>(nullptr);
    TActionList* list = new TActionList(form.get());
    TAction* fileOpen = new TAction(form.get());
    TAction* fileNew = new TAction(form.get());
    TEditCut* editCut = new TEditCut(form.get());
    TMainMenu* menu = new TMainMenu(form.get());
    TMenuItem* file = new TMenuItem(form.get());
    TMenuItem* openItem = new TMenuItem(form.get());
    EditControl* edit = new EditControl(form.get());
    Box* box = new Box(form.get());
    int opens = 0;
    int updates = 0;

    Main() {
        form->SetBorderStyle(bsNone);
        form->SetBounds(20, 20, 300, 200);
        for (TCustomAction* a :
             {static_cast<TCustomAction*>(fileOpen), static_cast<TCustomAction*>(fileNew),
              static_cast<TCustomAction*>(editCut)}) {
            a->SetActionList(list);
        }
        fileOpen->SetCaption("&Open");
        fileOpen->SetHint("Open|Open a file");
        fileOpen->SetShortCut(ShortCut('O', TShiftState{ssCtrl}));
        fileOpen->OnExecute = Closure(this, &Main::FileOpen1Execute);
        fileNew->SetCaption("&New");
        fileNew->SetShortCut(ShortCut('N', TShiftState{ssCtrl}));
        editCut->SetCaption("Cu&t");
        editCut->SetShortCut(ShortCut('X', TShiftState{ssCtrl}));
        file->SetCaption("&File");
        menu->GetItems()->Add(file);
        file->Add(openItem);
        openItem->SetAction(fileOpen);
        form->SetMenu(menu);
        edit->SetParent(form.get());
        edit->SetBounds(10, 10, 120, 24);
        box->SetParent(form.get());
        box->SetBounds(10, 50, 120, 60);
        form->Show();
        LayerTest::Pump();
    }

    void FileOpen1Execute(TObject*) { ++opens; }
    void Count(TObject*) { ++updates; }
};

void CtrlKey(UINT vk) {
    RawKeyInput(true, VK_CONTROL);
    RawKeyInput(true, vk, 0, false, u"");
    RawKeyInput(false, vk);
    RawKeyInput(false, VK_CONTROL);
    LayerTest::Pump();
}

// The key messages a window's procedure saw for vk.
int KeysSeen(HWND hwnd, UINT vk) {
    int n = 0;
    for (const TracedMessage& m : LayerTest::Trace()) {
        if (m.hwnd == hwnd && m.message == WM_KEYDOWN && m.wParam == vk) {
            ++n;
        }
    }
    return n;
}

int MessagesSeen(HWND hwnd, UINT msg) {
    int n = 0;
    for (const TracedMessage& m : LayerTest::Trace()) {
        if (m.hwnd == hwnd && m.message == msg) {
            ++n;
        }
    }
    return n;
}

} // namespace

// Decision 3: a short cut is consumed only when its item or action ran.
TEST_F(Actions, Shortcut) {
    Main m;
    m.edit->SetFocus();
    const HWND edit = m.edit->GetHandle();
    LayerTest::StartTrace();
    CtrlKey('O');
    EXPECT_EQ(m.opens, 1); // the menu item ran it; the action list was not asked again
    EXPECT_EQ(KeysSeen(edit, 'O'), 0);
    // No handler: the action disables itself and the key stays the edit's.
    CtrlKey('N');
    EXPECT_EQ(KeysSeen(edit, 'N'), 1);
    EXPECT_FALSE(m.fileNew->GetEnabled());
    // The standard cut works on the focused edit...
    CtrlKey('X');
    EXPECT_EQ(MessagesSeen(edit, 0x0300), 1);
    EXPECT_EQ(KeysSeen(edit, 'X'), 0);
    // ...and leaves the key to a control that is no edit (the grid's).
    m.box->SetFocus();
    CtrlKey('X');
    EXPECT_EQ(KeysSeen(m.box->GetHandle(), 'X'), 1);
    EXPECT_FALSE(m.editCut->GetEnabled());
    // Paste wants an edit and text on the clipboard.
    auto previous = SetClipboardBackend(MakeMemoryClipboard());
    TEditPaste* paste = new TEditPaste(m.form.get());
    paste->SetActionList(m.list);
    paste->SetShortCut(ShortCut('V', TShiftState{ssCtrl}));
    m.edit->SetFocus();
    Clipboard()->Clear();
    CtrlKey('V');
    EXPECT_EQ(KeysSeen(edit, 'V'), 1);
    EXPECT_EQ(MessagesSeen(edit, 0x0302), 0);
    Clipboard()->SetAsText("pasted");
    CtrlKey('V');
    EXPECT_EQ(KeysSeen(edit, 'V'), 1);
    EXPECT_EQ(MessagesSeen(edit, 0x0302), 1);
    SetClipboardBackend(previous);
    m.box->SetFocus();
    // A disabled action's short cut goes to the control too.
    m.fileOpen->OnUpdate = [](TObject* sender) {
        static_cast<TCustomAction*>(sender)->SetEnabled(false);
    };
    CtrlKey('O');
    EXPECT_EQ(m.opens, 1);
    EXPECT_EQ(KeysSeen(m.box->GetHandle(), 'O'), 1);
    EXPECT_FALSE(m.openItem->GetEnabled());
    // The form's own OnShortCut comes first.
    m.fileOpen->OnUpdate = nullptr;
    m.fileOpen->SetEnabled(true);
    int seen = 0;
    m.form->OnShortCut = [&](TWMKey& key, bool& handled) {
        if (key.CharCode == 'O') {
            ++seen;
            handled = true;
        }
    };
    CtrlKey('O');
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(m.opens, 1);
    m.form->OnShortCut = nullptr;
    // Without a menu item the action list runs it.
    delete m.openItem;
    CtrlKey('O');
    EXPECT_EQ(m.opens, 2);

    // Close All follows the frame's children on idle: enabled exactly while
    // there is one, on the showing client and the Window menu's item alike.
    TAction* closeAll = nullptr;
    TMenuItem* closeAllItem = nullptr;
    Box* closeAllButton = nullptr;
    int closeAllUpdates = 0;
    MdiFrame* frame = MakeMdiFrame([&](MdiFrame* f) {
        auto* list = new TActionList(f);
        closeAll = new TAction(f);
        closeAll->SetActionList(list);
        closeAll->SetCaption("Close All");
        closeAll->OnExecute = [f](TObject*) {
            for (int i = f->GetMDIChildCount() - 1; i >= 0; --i) {
                f->MDIChildren(i)->Close();
            }
        };
        closeAll->OnUpdate = [f, &closeAllUpdates](TObject* sender) {
            ++closeAllUpdates;
            static_cast<TCustomAction*>(sender)->SetEnabled(f->GetMDIChildCount() > 0);
        };
        auto* menu = new TMainMenu(f);
        auto* window = new TMenuItem(f);
        window->SetCaption("&Window");
        closeAllItem = new TMenuItem(f);
        window->Add(closeAllItem);
        closeAllItem->SetAction(closeAll);
        menu->GetItems()->Add(window);
        f->SetMenu(menu);
        closeAllButton = new Box(f);
        closeAllButton->SetParent(f);
        closeAllButton->SetAlign(alTop);
        closeAllButton->SetHeight(20);
        closeAllButton->SetAction(closeAll);
    });
    const HWND frameHandle = frame->GetHandle();
    IdleOnce(frameHandle);
    EXPECT_GT(closeAllUpdates, 0);
    EXPECT_FALSE(closeAll->GetEnabled());
    EXPECT_FALSE(closeAllItem->GetEnabled());
    OpenDoc("c1");
    OpenDoc("c2");
    EXPECT_FALSE(closeAll->GetEnabled()); // nothing updates outside idle
    IdleOnce(frameHandle);
    EXPECT_TRUE(closeAll->GetEnabled());
    EXPECT_TRUE(closeAllItem->GetEnabled());
    EXPECT_TRUE(closeAllButton->GetEnabled());
    EXPECT_TRUE(closeAll->Execute());
    LayerTest::Pump();
    EXPECT_EQ(frame->GetMDIChildCount(), 0);
    IdleOnce(frameHandle);
    EXPECT_FALSE(closeAll->GetEnabled());
    EXPECT_FALSE(closeAllItem->GetEnabled());
    EXPECT_FALSE(closeAll->Execute()); // disabled by its update: runs nothing
}

// Decision 4: OnUpdate runs on idle for actions with a showing client,
// when a menu opens for its items, and before Execute.
TEST_F(Actions, UpdatesRunOnIdleForShowingClientsWhenMenusOpenAndBeforeExecute) {
    Main m;
    TAction* closeAll = new TAction(m.form.get());
    closeAll->SetActionList(m.list);
    closeAll->SetCaption("Close All");
    int children = 0;
    int updates = 0;
    closeAll->OnExecute = [](TObject*) {};
    closeAll->OnUpdate = [&](TObject* sender) {
        ++updates;
        static_cast<TCustomAction*>(sender)->SetEnabled(children > 0);
    };
    m.fileOpen->OnUpdate = Closure(&m, &Main::Count);
    // No client: nothing on idle.
    UpdateActionsOnIdle();
    EXPECT_EQ(updates, 0);
    EXPECT_EQ(m.updates, 0); // a submenu item's action waits for its menu
    // A showing control is a client; the link carries the action's state.
    auto* button = new Box(m.form.get());
    button->SetParent(m.form.get());
    button->SetBounds(150, 10, 60, 24);
    button->SetAction(closeAll);
    EXPECT_STREQ(button->GetCaption().c_str(), "Close All");
    UpdateActionsOnIdle();
    EXPECT_EQ(updates, 1);
    EXPECT_FALSE(button->GetEnabled());
    children = 2;
    UpdateActionsOnIdle();
    EXPECT_TRUE(button->GetEnabled());
    button->SetVisible(false);
    UpdateActionsOnIdle();
    EXPECT_EQ(updates, 2);
    // A top item of a showing form's menu is a client.
    m.file->SetAction(closeAll);
    UpdateActionsOnIdle();
    EXPECT_EQ(updates, 3);
    m.file->SetAction(nullptr);
    m.file->SetCaption("&File");
    // Opening the menu updates its items.
    SendMessageA(m.form->GetHandle(), WM_SYSCOMMAND, SC_KEYMENU, 'f');
    EXPECT_EQ(m.updates, 1);
    LayerTest::QtCloseMenus();
    // Execute updates first.
    EXPECT_TRUE(m.fileOpen->Execute());
    EXPECT_EQ(m.updates, 2);
    EXPECT_EQ(m.opens, 1);
    // A hidden form updates nothing.
    button->SetVisible(true);
    m.form->Hide();
    UpdateActionsOnIdle();
    EXPECT_EQ(updates, 3);
}

TEST_F(Actions, LinksCarryTheActionsPropertiesToTheirClients) {
    Main m;
    auto* button = new Box(m.form.get());
    button->SetParent(m.form.get());
    TMenuItem* item = m.openItem;
    EXPECT_STREQ(item->GetCaption().c_str(), "&Open");
    EXPECT_STREQ(item->GetHint().c_str(), "Open|Open a file");
    EXPECT_EQ(item->GetShortCut(), ShortCut('O', TShiftState{ssCtrl}));
    button->SetAction(m.fileOpen);
    m.fileOpen->SetCaption("&Open...");
    m.fileOpen->SetChecked(true);
    m.fileOpen->SetEnabled(false);
    m.fileOpen->SetImageIndex(7);
    EXPECT_STREQ(item->GetCaption().c_str(), "&Open...");
    EXPECT_STREQ(button->GetCaption().c_str(), "&Open...");
    EXPECT_TRUE(item->GetChecked());
    EXPECT_FALSE(item->GetEnabled());
    EXPECT_FALSE(button->GetEnabled());
    EXPECT_EQ(item->GetImageIndex(), 7);
    // A client that shows a value of its own keeps it.
    item->SetCaption("Mine");
    m.fileOpen->SetCaption("Theirs");
    EXPECT_STREQ(item->GetCaption().c_str(), "Mine");
    EXPECT_STREQ(button->GetCaption().c_str(), "Theirs");
    // A freed action leaves its clients without one.
    delete m.fileOpen;
    EXPECT_EQ(item->GetAction(), nullptr);
    EXPECT_EQ(button->GetAction(), nullptr);
    EXPECT_EQ(m.list->GetActionCount(), 2);
    // A freed client leaves the action.
    button->SetAction(m.fileNew);
    EXPECT_EQ(m.fileNew->ClientCount(), 1);
    delete button;
    EXPECT_EQ(m.fileNew->ClientCount(), 0);
}

// A client's click runs the action unless its OnClick is another handler
// than the action's OnExecute.
TEST_F(Actions, ClickRunsTheActionUnlessOnClickIsAnotherHandler) {
    Main m;
    auto* button = new Box(m.form.get());
    button->SetParent(m.form.get());
    button->SetAction(m.fileOpen);
    EXPECT_TRUE(SameEvent(button->OnClick, m.fileOpen->OnExecute));
    int own = 0;
    m.fileOpen->OnUpdate = Closure(&m, &Main::Count);
    button->Click(); // the action's own handler: through Execute, which updates
    EXPECT_EQ(m.opens, 1);
    EXPECT_EQ(m.updates, 1);
    button->OnClick = [&](TObject*) { ++own; };
    button->Click();
    EXPECT_EQ(own, 1);
    EXPECT_EQ(m.opens, 1);
    EXPECT_EQ(m.updates, 1);
    button->OnClick = Closure(&m, &Main::FileOpen1Execute); // equal closure
    m.fileOpen->SetEnabled(false);
    m.fileOpen->OnUpdate = [](TObject*) {};
    button->Click();
    EXPECT_EQ(m.opens, 1); // the action ran (disabled: nothing)
    // Closure equality itself.
    TNotifyEvent a = Closure(&m, &Main::FileOpen1Execute);
    TNotifyEvent b = Closure(&m, &Main::FileOpen1Execute);
    TNotifyEvent c = Closure(&m, &Main::Count);
    Main* other = &m;
    TNotifyEvent d = Closure(other + 0, &Main::Count);
    TNotifyEvent lambda = [](TObject*) {};
    TNotifyEvent copy = lambda;
    EXPECT_TRUE(SameEvent(a, b));
    EXPECT_FALSE(SameEvent(a, c));
    EXPECT_TRUE(SameEvent(c, d));
    EXPECT_TRUE(SameEvent(TNotifyEvent(), TNotifyEvent()));
    EXPECT_FALSE(SameEvent(a, TNotifyEvent()));
    EXPECT_TRUE(SameEvent(lambda, lambda));
    EXPECT_FALSE(SameEvent(lambda, copy)); // lambdas cannot be told apart
}

TEST_F(Actions, AutoCheckAndGroupsKeepOneCheckedAction) {
    Main m;
    std::vector<TAction*> group;
    for (int i = 0; i < 3; ++i) {
        auto* a = new TAction(m.form.get());
        a->SetActionList(m.list);
        a->SetGroupIndex(1);
        a->SetAutoCheck(true);
        a->OnExecute = [](TObject*) {};
        group.push_back(a);
    }
    EXPECT_TRUE(group[0]->Execute());
    EXPECT_TRUE(group[0]->GetChecked());
    EXPECT_TRUE(group[2]->Execute());
    EXPECT_FALSE(group[0]->GetChecked());
    EXPECT_TRUE(group[2]->GetChecked());
    EXPECT_TRUE(group[2]->Execute()); // a grouped action stays checked
    EXPECT_TRUE(group[2]->GetChecked());
    m.fileOpen->SetAutoCheck(true);
    m.fileOpen->Execute();
    m.fileOpen->Execute();
    EXPECT_FALSE(m.fileOpen->GetChecked());
    // OnHint may change or refuse the hint.
    AnsiString hint = "Open";
    m.fileOpen->OnHint = [](AnsiString& h, bool& show) {
        h = h + "!";
        show = false;
    };
    EXPECT_FALSE(m.fileOpen->DoHint(hint));
    EXPECT_STREQ(hint.c_str(), "Open!");
}

// The window actions work on the MDI frame the hooks find, enabled only
// while it has a child, and stay off without a frame.
TEST_F(Actions, WindowActionsFollowTheFramesChildren) {
    Main m;
    TWindowCascade cascade(nullptr);
    TWindowClose close(nullptr);
    EXPECT_FALSE(cascade.Execute());
    EXPECT_FALSE(cascade.GetEnabled());
    int children = 0;
    std::vector<TMdiCommand> run;
    TCustomForm* frame = m.form.get();
    TMdiFrameHooks previous = SetMdiFrameHooks(TMdiFrameHooks{
        [&](TCustomForm* preferred) { return preferred != nullptr ? preferred : frame; },
        [&](TCustomForm*) { return children; },
        [&](TCustomForm* f, TMdiCommand c) {
            EXPECT_EQ(f, frame);
            run.push_back(c);
        }});
    cascade.SetEnabled(true);
    EXPECT_FALSE(cascade.Execute());
    EXPECT_FALSE(cascade.GetEnabled());
    children = 1;
    EXPECT_TRUE(cascade.Execute());
    EXPECT_TRUE(close.Execute());
    EXPECT_EQ(run, (std::vector<TMdiCommand>{TMdiCommand::Cascade, TMdiCommand::Close}));
    SetMdiFrameHooks(previous);
    EXPECT_FALSE(cascade.Execute());
}

// The standard window actions find the application's MDI frame (or their
// Form when it is one), are enabled only while it has a child and run its
// arrangements on it.
TEST_F(Actions, WindowActionsRunOnTheMdiFrame) {
    TWindowCascade* cascade = nullptr;
    TWindowTileHorizontal* tileH = nullptr;
    TWindowTileVertical* tileV = nullptr;
    TWindowMinimizeAll* minimizeAll = nullptr;
    TWindowArrange* arrange = nullptr;
    TWindowClose* close = nullptr;
    MdiFrame* frame = MakeMdiFrame([&](MdiFrame* f) {
        cascade = new TWindowCascade(f);
        tileH = new TWindowTileHorizontal(f);
        tileV = new TWindowTileVertical(f);
        minimizeAll = new TWindowMinimizeAll(f);
        arrange = new TWindowArrange(f);
        close = new TWindowClose(f);
    });
    const std::vector<std::pair<const char*, TCustomAction*>> all{
        {"Cascade", cascade},         {"TileHorizontal", tileH}, {"TileVertical", tileV},
        {"MinimizeAll", minimizeAll}, {"Arrange", arrange},      {"Close", close}};
    for (auto [name, a] : all) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(a->Execute());
        EXPECT_FALSE(a->GetEnabled());
    }
    MdiDoc* c1 = OpenDoc("c1");
    MdiDoc* c2 = OpenDoc("c2");
    MdiDoc* c3 = OpenDoc("c3");
    for (auto [name, a] : all) {
        a->Update();
        EXPECT_TRUE(a->GetEnabled()) << name;
    }
    const HWND client = frame->GetClientHandle();
    RECT area{};
    GetClientRect(client, &area);
    const auto placed = [](TCustomForm* f) {
        RECT r{};
        GetWindowRect(f->GetHandle(), &r);
        POINT p[2] = {r.TopLeft(), r.BottomRight()};
        MapWindowPoints(nullptr, GetParent(f->GetHandle()), p, 2);
        return RECT(p[0], p[1]);
    };
    // Vertical tiles stand side by side over the client's height.
    EXPECT_TRUE(tileV->Execute());
    EXPECT_EQ(frame->GetTileMode(), tbVertical);
    std::vector<int> lefts;
    for (MdiDoc* d : {c1, c2, c3}) {
        const RECT r = placed(d);
        EXPECT_EQ(r.Top, 0);
        EXPECT_EQ(r.Bottom, area.Bottom);
        lefts.push_back(r.Left);
    }
    std::sort(lefts.begin(), lefts.end());
    EXPECT_EQ(lefts, (std::vector<int>{0, area.Right / 3, 2 * area.Right / 3}));
    // Horizontal tiles are stacked over its width.
    EXPECT_TRUE(tileH->Execute());
    EXPECT_EQ(frame->GetTileMode(), tbHorizontal);
    std::vector<int> tops;
    for (MdiDoc* d : {c1, c2, c3}) {
        const RECT r = placed(d);
        EXPECT_EQ(r.Left, 0);
        EXPECT_EQ(r.Right, area.Right);
        tops.push_back(r.Top);
    }
    std::sort(tops.begin(), tops.end());
    EXPECT_EQ(tops, (std::vector<int>{0, area.Bottom / 3, 2 * area.Bottom / 3}));
    // Cascade steps them down, the active one last.
    EXPECT_TRUE(cascade->Execute());
    const int s = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME) - 1;
    EXPECT_EQ(placed(c3).TopLeft(), POINT(2 * s, 2 * s));
    // Minimize All leaves icons only; Arrange puts a moved icon back.
    EXPECT_TRUE(minimizeAll->Execute());
    for (MdiDoc* d : {c1, c2, c3}) {
        EXPECT_TRUE(IsIconic(d->GetHandle())) << d->GetCaption().c_str();
    }
    SetWindowPos(c1->GetHandle(), nullptr, 50, 50, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_TRUE(arrange->Execute());
    const int iconWidth = 160 * GetSystemMetrics(SM_CXBORDER);
    int k = 0;
    for (MdiDoc* d : {c1, c2, c3}) { // along the bottom in the order they were made
        const RECT r = placed(d);
        EXPECT_EQ(r.Left, iconWidth * k++) << d->GetCaption().c_str();
        EXPECT_EQ(r.Bottom, area.Bottom) << d->GetCaption().c_str();
    }
    // Close closes the active child only.
    c2->SetWindowState(wsNormal);
    c2->BringToFront();
    LayerTest::Pump();
    ASSERT_EQ(frame->GetActiveMDIChild(), c2);
    EXPECT_TRUE(close->Execute());
    LayerTest::Pump();
    ASSERT_EQ(frame->GetMDIChildCount(), 2);
    EXPECT_EQ(frame->MDIChildren(0), c1);
    EXPECT_EQ(frame->MDIChildren(1), c3);
    // An action whose Form is no frame has none.
    auto plain = PlainForm();
    TWindowCascade other(nullptr);
    other.SetForm(plain.get());
    EXPECT_FALSE(other.Execute());
    EXPECT_FALSE(other.GetEnabled());
    other.SetForm(frame);
    EXPECT_TRUE(other.Execute());
    // The last child gone, they are off again.
    c1->Close();
    c3->Close();
    LayerTest::Pump();
    for (auto [name, a] : all) {
        a->Update();
        EXPECT_FALSE(a->GetEnabled()) << name;
    }
}

// A key in a document's control asks the document's short cuts, then the
// frame's main menu and action lists; what none ran stays the control's.
TEST_F(Actions, KeysInAnMdiChildReachItsShortCutsThenTheFrames) {
    int opens = 0;
    int frameSaves = 0;
    int childSaves = 0;
    MdiFrame* frame = MakeMdiFrame([&](MdiFrame* f) {
        auto* list = new TActionList(f);
        const auto add = [&](char key, std::function<void()> run) {
            auto* a = new TAction(f);
            a->SetActionList(list);
            a->SetShortCut(ShortCut(static_cast<WORD>(key), TShiftState{ssCtrl}));
            if (run) {
                a->OnExecute = [run](TObject*) { run(); };
            }
            return a;
        };
        TAction* fileOpen = add('O', [&] { ++opens; });
        add('N', nullptr); // FileNew1: no handler
        add('S', [&] { ++frameSaves; });
        auto* menu = new TMainMenu(f);
        auto* file = new TMenuItem(f);
        file->SetCaption("&File");
        auto* openItem = new TMenuItem(f);
        file->Add(openItem);
        openItem->SetAction(fileOpen);
        menu->GetItems()->Add(file);
        f->SetMenu(menu);
    });
    MdiDoc* doc = OpenDoc("c1");
    auto* childList = new TActionList(doc);
    auto* childSave = new TAction(doc);
    childSave->SetActionList(childList);
    childSave->SetShortCut(ShortCut('S', TShiftState{ssCtrl}));
    childSave->OnExecute = [&](TObject*) { ++childSaves; };
    ASSERT_EQ(GetFocus(), doc->edit->GetHandle());
    const HWND edit = doc->edit->GetHandle();
    LayerTest::StartTrace();
    CtrlKey('O');
    EXPECT_EQ(opens, 1); // once: the menu item ran it, the list was not asked
    EXPECT_EQ(KeysSeen(edit, 'O'), 0);
    CtrlKey('N');
    EXPECT_EQ(KeysSeen(edit, 'N'), 1);
    // The document's own short cut wins over the frame's.
    CtrlKey('S');
    EXPECT_EQ(childSaves, 1);
    EXPECT_EQ(frameSaves, 0);
    EXPECT_EQ(KeysSeen(edit, 'S'), 0);
    // ...and so does its OnShortCut.
    doc->OnShortCut = [](TWMKey& key, bool& handled) { handled = key.CharCode == 'O'; };
    CtrlKey('O');
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(KeysSeen(edit, 'O'), 0);
    doc->OnShortCut = nullptr;
    // A form that is no document keeps to its own short cuts.
    auto other = PlainForm(500, 20, 200, 100);
    auto* otherEdit = new EditControl(other.get());
    otherEdit->SetParent(other.get());
    otherEdit->SetBounds(10, 10, 100, 24);
    other->Show();
    LayerTest::Pump();
    otherEdit->SetFocus();
    CtrlKey('O');
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(KeysSeen(otherEdit->GetHandle(), 'O'), 1);
    LayerTest::QtActivate(frame->GetHandle());
    LayerTest::Pump();
    ASSERT_EQ(GetFocus(), edit);
    CtrlKey('O');
    EXPECT_EQ(opens, 2);
}

// The edit actions know an edit field by what the window answers: the
// built-in edit, rich edit and combo box with an edit field, and any class
// made from them, whatever its name; other windows are no edit.
TEST_F(Actions, EditActionsKnowAnEditFieldByWhatItAnswers) {
    HWND top = Top(0, 0, 300, 200, WS_POPUP | WS_VISIBLE);
    const auto make = [&](const char* cls, DWORD style) {
        return CreateWindowExA(0, cls, "", WS_CHILD | WS_VISIBLE | style, 10, 10, 120, 24, top,
                               nullptr, nullptr, nullptr);
    };
    // A class of the program's own made from the built-in edit.
    ASSERT_NE(make("EDIT", 0), nullptr);
    WNDCLASSA wc{};
    ASSERT_TRUE(GetClassInfoA(nullptr, "EDIT", &wc));
    wc.lpszClassName = "Program.Field";
    ASSERT_NE(RegisterClassA(&wc), 0);
    struct Case {
        const char* name;
        const char* cls;
        DWORD style;
        bool edit;
    };
    const Case cases[] = {
        {"line edit", "EDIT", 0, true},
        {"memo", "EDIT", ES_MULTILINE, true},
        {"rich edit", "RICHEDIT20A", 0, true},
        {"class made from the edit", "Program.Field", 0, true},
        {"drop-down combo box", "COMBOBOX", CBS_DROPDOWN, true},
        {"simple combo box", "COMBOBOX", CBS_SIMPLE, true},
        {"drop-down list", "COMBOBOX", CBS_DROPDOWNLIST, false},
        {"list box", "LISTBOX", 0, false},
        {"button", "BUTTON", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND hwnd = make(c.cls, c.style);
        ASSERT_NE(hwnd, nullptr);
        SetFocus(hwnd);
        ASSERT_EQ(GetFocus(), hwnd);
        EXPECT_EQ(TEditAction::FocusedEdit(), c.edit ? hwnd : nullptr);
        DestroyWindow(hwnd);
    }
    // A window of the layer's own drawing is no edit either.
    HWND plain = Child(top, 10, 10, 50, 50);
    SetFocus(plain);
    EXPECT_EQ(TEditAction::FocusedEdit(), nullptr);
}
