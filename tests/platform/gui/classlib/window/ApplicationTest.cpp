// The application object: its loop and the order in which a message meets
// OnMessage, the key step and dispatch; idle and the hint; exceptions that
// escape handlers; help commands; its title and window; the sound service.

#include "WindowTestSupport.h"
#include "platform/gui/ActnList.h"
#include "platform/gui/Forms.h"
#include "platform/gui/GuiToolkit.h"
#include "platform/gui/MMSystem.h"
#include "platform/gui/Menus.h"
#include "platform/gui/Services.h"
#include "platform/rtl/Dialogs.h"
#include "platform/rtl/ServiceScope.h"

#include <csignal>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace wintest;

namespace apptest {

TApplication* App() {
    return ::Application;
}

class Application : public LayerFixture {
protected:
    void SetUp() override {
        LayerFixture::SetUp();
        previousBox_ =
            SetExceptionBoxFunction([this](const AnsiString& title, const AnsiString& text) {
                boxes.emplace_back(title.c_str(), text.c_str());
            });
    }
    void TearDown() override {
        SetExceptionBoxFunction(std::move(previousBox_));
        LayerFixture::TearDown();
    }

    std::vector<std::pair<std::string, std::string>> boxes;

private:
    TExceptionBoxFunction previousBox_;
};

// A focusable control that counts the keys reaching it.
class KeyBox : public TCustomControl {
public:
    explicit KeyBox(TComponent* owner) : TCustomControl(owner) { SetTabStop(true); }
};

// A borderless 200 x 100 form at the screen's origin, not yet shown.
std::unique_ptr<TForm> BareForm() {
    std::unique_ptr<TForm> form(NewForm<TForm>(nullptr));
    form->SetBorderStyle(bsNone);
    form->SetBounds(0, 0, 200, 100);
    return form;
}

// A key box owned by form, placed on parent.
KeyBox* AddKeyBox(TForm* form, TWinControl* parent, int left, int top, int width, int height) {
    auto* box = new KeyBox(form);
    box->SetParent(parent);
    box->SetBounds(left, top, width, height);
    return box;
}

struct Thrown {
    const char* name;
    std::exception_ptr error;
    bool withOnException;
    std::vector<std::string> handled; // what OnException got
    std::vector<std::string> shown;   // what the box showed
};

// Decision: the layer's Exception goes to OnException, else to
// ShowException (a box with its Message); a standard exception shows
// what(), anything else "Unknown exception".
TEST_F(Application, HandleExceptionSortsTheFamilies) {
    struct NotAnException {};
    const Thrown cases[] = {
        {"layer exception to OnException",
         std::make_exception_ptr(EInvalidOperation("bad state")),
         true,
         {"bad state"},
         {}},
        {"layer exception to the box",
         std::make_exception_ptr(Exception("no data")),
         false,
         {},
         {"no data"}},
        {"standard exception shows what()",
         std::make_exception_ptr(std::runtime_error("disk full")),
         true,
         {},
         {"disk full"}},
        {"anything else",
         std::make_exception_ptr(NotAnException{}),
         true,
         {},
         {"Unknown exception"}},
    };
    for (const Thrown& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        std::vector<std::string> handled;
        App()->OnException = nullptr;
        if (c.withOnException) {
            App()->OnException = [&](TObject* sender, Exception* e) {
                EXPECT_EQ(sender, static_cast<TObject*>(App()));
                handled.push_back(e->Message.c_str());
            };
        }
        App()->HandleException(App(), c.error);
        EXPECT_EQ(handled, c.handled);
        std::vector<std::string> shown;
        for (const auto& [title, text] : boxes) {
            EXPECT_EQ(title, App()->GetTitle().c_str());
            shown.push_back(text);
        }
        EXPECT_EQ(shown, c.shown);
    }
    // Inside a catch block the exception being handled is taken.
    App()->OnException = nullptr;
    boxes.clear();
    try {
        throw Exception("from a handler");
    } catch (...) {
        App()->HandleException(nullptr);
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].second, "from a handler");
}

TEST_F(Application, ShowExceptionGoesToShowMessageWithoutABoxOfItsOwn) {
    std::vector<AnsiString> messages;
    const TShowMessageHandler previous =
        SetShowMessageHandler([&](const AnsiString& text) { messages.push_back(text); });
    const TExceptionBoxFunction box = SetExceptionBoxFunction(nullptr);
    Exception e("Invalid File Type");
    App()->ShowException(&e);
    SetExceptionBoxFunction(box);
    SetShowMessageHandler(previous);
    EXPECT_EQ(messages, (std::vector<AnsiString>{"Invalid File Type"}));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Application, AnExceptionWhileHandlingOneGoesToStandardError) {
    int calls = 0;
    App()->OnException = [&](TObject*, Exception* e) {
        ++calls;
        // A nested loop of the handler meets another exception ...
        App()->HandleException(App(), std::make_exception_ptr(Exception("nested")));
        // ... and the handler itself fails.
        throw Exception("again after " + e->Message);
    };
    testing::internal::CaptureStderr();
    App()->HandleException(App(), std::make_exception_ptr(Exception("first")));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(boxes.empty());
    EXPECT_NE(err.find("exception while handling an exception: nested"), std::string::npos) << err;
    EXPECT_NE(err.find("exception while handling an exception: again after first"),
              std::string::npos)
        << err;
    // Handling works again afterwards.
    App()->HandleException(App(), std::make_exception_ptr(Exception("later")));
    EXPECT_EQ(calls, 2);
}

TEST_F(Application, EscapedExceptionsOfTheLoopAndThePumpReachHandleException) {
    std::vector<std::string> handled;
    App()->OnException = [&](TObject*, Exception* e) { handled.push_back(e->Message.c_str()); };
    TForm* main = nullptr;
    App()->CreateForm(main);
    const HWND thrower = Top(0, 0, 10, 10);
    Handlers()[thrower] = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_USER) {
            throw Exception("handler failed");
        }
        return DefWindowProcA(h, m, w, l);
    };
    PostMessageA(thrower, WM_USER, 0, 0);
    LayerTest::OnModalIdle([] { App()->Terminate(); });
    App()->Run();
    EXPECT_EQ(handled, (std::vector<std::string>{"handler failed"}));
    // The toolkit's pump hands its escaped exceptions over the same way,
    // unless a handler of someone else's is installed.
    const DispatchExceptionHandler installed = SetDispatchExceptionHandler(nullptr);
    ASSERT_NE(installed, nullptr);
    installed(std::make_exception_ptr(Exception("from the pump")));
    EXPECT_EQ(handled.back(), "from the pump");
    const DispatchExceptionHandler mine = [](std::exception_ptr) {};
    SetDispatchExceptionHandler(mine);
    App()->Initialize();
    EXPECT_EQ(SetDispatchExceptionHandler(nullptr), mine);
}

class StopSignal : public Application, public ::testing::WithParamInterface<int> {};

TEST_P(StopSignal, ClosesTheMainFormAsItsCloseDoes) {
    TForm* main = nullptr;
    App()->CreateForm(main);
    std::vector<std::string> log;
    main->OnCloseQuery = [&](TObject*, bool& canClose) {
        log.push_back("close query");
        canClose = true;
    };
    main->OnClose = [&](TObject*, TCloseAction&) { log.push_back("close"); };
    LayerTest::OnModalIdle([&] {
        log.push_back("signal");
        std::raise(GetParam());
    });
    App()->Run();
    EXPECT_EQ(log, (std::vector<std::string>{"signal", "close query", "close"}));
    // Outside Run the signal is as it was.
    struct sigaction now {};
    sigaction(GetParam(), nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignal, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM  ? "SIGTERM"
                                                : info.param == SIGINT ? "SIGINT"
                                                                       : "SIGHUP");
                         });

TEST_F(Application, ASecondStopSignalEndsTheProcessAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TForm* main = nullptr;
            App()->CreateForm(main);
            // The form does not close: only the second signal ends the run.
            main->OnCloseQuery = [](TObject*, bool& canClose) { canClose = false; };
            LayerTest::OnModalIdle([] { std::raise(SIGTERM); });
            LayerTest::OnModalIdle([] { std::raise(SIGTERM); });
            App()->Run();
        },
        ::testing::ExitedWithCode(128 + SIGTERM), "");
}

TEST_F(Application, TheDisplayCountsAsAvailableUnlessTheToolkitWouldFallBackToOffscreen) {
    const char* names[] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"};
    std::vector<std::pair<bool, std::string>> saved;
    for (const char* name : names) {
        const char* value = std::getenv(name);
        saved.emplace_back(value != nullptr, value != nullptr ? value : "");
    }
    struct Case {
        const char* name;
        const char* values[3]; // null: unset
        bool available;
    };
    const Case cases[] = {
        {"nothing set", {nullptr, nullptr, nullptr}, false},
        {"all empty", {"", "", ""}, false},
        {"an X display", {nullptr, ":0", nullptr}, true},
        {"a Wayland display", {nullptr, nullptr, "wayland-0"}, true},
        {"both", {nullptr, ":1", "wayland-0"}, true},
        {"offscreen chosen on purpose", {"offscreen", nullptr, nullptr}, true},
        {"a platform chosen, no display", {"xcb", nullptr, nullptr}, true},
    };
    for (const Case& c : cases) {
        for (size_t i = 0; i < 3; ++i) {
            if (c.values[i] != nullptr) {
                setenv(names[i], c.values[i], 1);
            } else {
                unsetenv(names[i]);
            }
        }
        EXPECT_EQ(GuiDisplayAvailable(), c.available) << c.name;
    }
    for (size_t i = 0; i < 3; ++i) {
        if (saved[i].first) {
            setenv(names[i], saved[i].second.c_str(), 1);
        } else {
            unsetenv(names[i]);
        }
    }
    // The desktop finds the program's launcher and icon by this name.
    EXPECT_EQ(LayerTest::DesktopFileName(), "quarvel-viewer");
}

TEST_F(Application, ProcessMessageRunsOnMessageThenTheKeyStepThenDispatch) {
    std::unique_ptr<TForm> form = BareForm();
    auto* a = AddKeyBox(form.get(), form.get(), 10, 10, 30, 20);
    auto* b = AddKeyBox(form.get(), form.get(), 50, 10, 30, 20);
    form->Show();
    App()->ProcessMessages();
    ASSERT_EQ(TWinControl::FindControl(GetFocus()), a);

    std::vector<UINT> seen;
    bool swallowTab = true;
    TWinControl* focusWhenSeen = nullptr;
    App()->OnMessage = [&](MSG& msg, bool& handled) {
        seen.push_back(msg.message);
        if (msg.message == WM_KEYDOWN && msg.wParam == VK_TAB) {
            focusWhenSeen = TWinControl::FindControl(GetFocus());
            handled = swallowTab;
        }
        if (msg.message == WM_USER + 1) {
            handled = true;
        }
    };
    const HWND plain = Top(0, 0, 10, 10);
    std::vector<UINT> dispatched;
    Handlers()[plain] = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        dispatched.push_back(m);
        return DefWindowProcA(h, m, w, l);
    };
    PostMessageA(plain, WM_USER + 1, 0, 0);
    PostMessageA(plain, WM_USER + 2, 0, 0);
    App()->ProcessMessages();
    EXPECT_EQ(seen, (std::vector<UINT>{WM_USER + 1, WM_USER + 2}));
    EXPECT_EQ(dispatched, (std::vector<UINT>{WM_USER + 2}));

    // A key swallowed by OnMessage never reaches the key step ...
    RawKeyInput(true, VK_TAB);
    RawKeyInput(false, VK_TAB);
    App()->ProcessMessages();
    EXPECT_EQ(focusWhenSeen, a);
    EXPECT_EQ(TWinControl::FindControl(GetFocus()), a);
    // ... one let through is the key step's, which moves the focus.
    swallowTab = false;
    RawKeyInput(true, VK_TAB);
    RawKeyInput(false, VK_TAB);
    App()->ProcessMessages();
    EXPECT_EQ(TWinControl::FindControl(GetFocus()), b);
    // The test kit's pump meets OnMessage too.
    seen.clear();
    PostMessageA(plain, WM_USER + 1, 0, 0);
    LayerTest::Pump();
    EXPECT_EQ(seen, (std::vector<UINT>{WM_USER + 1}));
    EXPECT_EQ(dispatched, (std::vector<UINT>{WM_USER + 2}));

    // WM_QUIT ends nothing by itself: it marks the application terminated.
    EXPECT_FALSE(App()->GetTerminated());
    App()->Terminate();
    App()->ProcessMessages();
    EXPECT_TRUE(App()->GetTerminated());
}

TEST_F(Application, IdleRunsOnIdleAndCarriesTheHintOfTheControlUnderTheMouse) {
    std::unique_ptr<TForm> form = BareForm();
    auto* panel = AddKeyBox(form.get(), form.get(), 10, 10, 50, 50);
    panel->SetHint("Open|Open a file");
    AddKeyBox(form.get(), panel, 5, 5, 10, 10); // without a hint of its own
    form->Show();
    int hints = 0;
    App()->OnHint = [&](TObject*) { ++hints; };
    int idles = 0;
    App()->OnIdle = [&](TObject*, bool& done) {
        ++idles;
        done = false; // asks for more idle time: no wait
    };
    LayerTest::QtMouse(form->GetHandle(), RawMouseKind::Move, POINT{30, 40});
    App()->ProcessMessages();
    App()->HandleMessage(); // nothing waiting: idle
    EXPECT_EQ(idles, 1);
    EXPECT_EQ(App()->GetHint(), AnsiString("Open a file"));
    EXPECT_EQ(hints, 1);
    // A control without a hint shows its parent's.
    LayerTest::QtMouse(form->GetHandle(), RawMouseKind::Move, POINT{17, 17});
    App()->ProcessMessages();
    App()->HandleMessage();
    EXPECT_EQ(App()->GetHint(), AnsiString("Open a file"));
    EXPECT_EQ(hints, 1);
    LayerTest::QtMouse(form->GetHandle(), RawMouseKind::Move, POINT{150, 80});
    App()->ProcessMessages();
    App()->HandleMessage();
    EXPECT_EQ(App()->GetHint(), AnsiString());
    EXPECT_EQ(hints, 2);
    // Done: Idle waits for the next message.
    bool waited = false;
    App()->OnIdle = nullptr;
    LayerTest::OnModalIdle([&] {
        waited = true;
        PostMessageA(form->GetHandle(), WM_NULL, 0, 0);
    });
    App()->HandleMessage();
    EXPECT_TRUE(waited);
}

// A hovered menu item's hint is the application's hint line, and a mouse
// resting over one control does not take it back at every idle pass; an idle
// pass that needs no more time updates the actions of showing clients.
TEST_F(Application, MenuHintsStayWhileTheMouseRestsAndIdleUpdatesActions) {
    std::unique_ptr<TForm> form = BareForm();
    auto* panel = AddKeyBox(form.get(), form.get(), 10, 10, 50, 50);
    auto* list = new TActionList(form.get());
    auto* action = new TAction(form.get());
    action->SetActionList(list);
    action->SetHint("Panel|The panel"); // the link carries it to the panel
    int updates = 0;
    action->OnExecute = [](TObject*) {};
    action->OnUpdate = [&](TObject*) { ++updates; };
    panel->SetAction(action);
    form->Show();
    App()->OnIdle = [](TObject*, bool& done) { done = false; };
    LayerTest::QtMouse(form->GetHandle(), RawMouseKind::Move, POINT{30, 40});
    App()->ProcessMessages();
    App()->HandleMessage();
    EXPECT_EQ(App()->GetHint(), AnsiString("The panel"));
    EXPECT_EQ(updates, 0); // idle asked for more time: no updates yet

    const TMenuHintSink sink = SetMenuHintSink(nullptr);
    SetMenuHintSink(sink);
    ASSERT_TRUE(sink);
    sink("Open|Open a file");
    EXPECT_EQ(App()->GetHint(), AnsiString("Open a file"));
    App()->HandleMessage(); // the mouse still rests over the panel
    EXPECT_EQ(App()->GetHint(), AnsiString("Open a file"));

    App()->OnIdle = nullptr;
    LayerTest::OnModalIdle([&] { PostMessageA(form->GetHandle(), WM_NULL, 0, 0); });
    App()->HandleMessage();
    EXPECT_EQ(updates, 1);
    LayerTest::QtMouse(form->GetHandle(), RawMouseKind::Move, POINT{150, 80});
    App()->ProcessMessages();
    App()->OnIdle = [](TObject*, bool& done) { done = false; };
    App()->HandleMessage();
    EXPECT_EQ(App()->GetHint(), AnsiString());
}

TEST_F(Application, ShortAndLongHints) {
    const struct {
        const char* hint;
        const char* shortHint;
        const char* longHint;
    } cases[] = {{"Open|Open a file", "Open", "Open a file"},
                 {"Cascade", "Cascade", "Cascade"},
                 {"|only long", "", "only long"},
                 {"only short|", "only short", ""},
                 {"a|b|c", "a", "b|c"},
                 {"", "", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hint);
        EXPECT_EQ(GetShortHint(c.hint), AnsiString(c.shortHint));
        EXPECT_EQ(GetLongHint(c.hint), AnsiString(c.longHint));
    }
}

TEST_F(Application, HelpCommandsReachTheHelpService) {
    std::vector<int> contexts;
    const THelpFunction previous = SetHelpFunction([&](int context) {
        contexts.push_back(context);
        return true;
    });
    EXPECT_TRUE(App()->HelpCommand(HELP_CONTEXT, 1750));
    EXPECT_TRUE(App()->HelpContext(1063));
    EXPECT_TRUE(App()->HelpCommand(HELP_CONTENTS, 0));
    EXPECT_TRUE(App()->HelpCommand(HELP_CONTEXTPOPUP, 1602));
    EXPECT_EQ(contexts, (std::vector<int>{1750, 1063, 0, 1602}));
    SetHelpFunction(previous);

    // A help service of its own sees the file, the command, the data and
    // the place of the next pop-up.
    std::vector<THelpRequest> requests;
    SetHelpCommandFunction([&](const THelpRequest& r) {
        requests.push_back(r);
        return true;
    });
    App()->SetHelpFile("/opt/viewer/QuarvelViewer.hlp");
    EXPECT_TRUE(App()->HelpCommand(HELP_SETPOPUP_POS, static_cast<ULONG_PTR>(MAKELPARAM(120, 45))));
    EXPECT_TRUE(App()->HelpCommand(HELP_CONTEXTPOPUP, 1601));
    EXPECT_TRUE(App()->HelpCommand(HELP_CONTENTS, 0));
    // The active form's own help file wins.
    std::unique_ptr<TForm> form(NewForm<TForm>(nullptr));
    form->SetHelpFile("/opt/viewer/Other.hlp");
    form->Show();
    EXPECT_TRUE(App()->HelpContext(5));
    // F1 in a form asks with the focused control's context.
    auto* box = AddKeyBox(form.get(), form.get(), 10, 10, 30, 20);
    box->SetHelpContext(1080);
    box->SetFocus();
    RawKeyInput(true, VK_F1);
    RawKeyInput(false, VK_F1);
    LayerTest::Pump();
    SetHelpCommandFunction(nullptr);
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[3].Command, HELP_CONTEXT);
    EXPECT_EQ(requests[3].Data, 1080u);
    EXPECT_EQ(requests[3].HelpFile, AnsiString("/opt/viewer/Other.hlp"));
    EXPECT_EQ(requests[0].Command, HELP_CONTEXTPOPUP);
    EXPECT_EQ(requests[0].Data, 1601u);
    EXPECT_EQ(requests[0].PopupPos.x, 120);
    EXPECT_EQ(requests[0].PopupPos.y, 45);
    EXPECT_EQ(requests[0].HelpFile, AnsiString("/opt/viewer/QuarvelViewer.hlp"));
    EXPECT_EQ(requests[1].Command, HELP_CONTENTS);
    EXPECT_EQ(requests[2].Command, HELP_CONTEXT);
    EXPECT_EQ(requests[2].HelpFile, AnsiString("/opt/viewer/Other.hlp"));
}

// Active while one of the program's windows is the desktop's foreground
// window: lost with the desktop's activation, back with it.
TEST_F(Application, ActiveFollowsTheDesktopsActivation) {
    std::unique_ptr<TForm> form = BareForm();
    form->Show();
    LayerTest::Pump();
    EXPECT_TRUE(App()->GetActive());
    LayerTest::QtApplicationDeactivated();
    EXPECT_FALSE(App()->GetActive());
    LayerTest::QtActivate(form->GetHandle());
    EXPECT_TRUE(App()->GetActive());
    form->Hide();
    LayerTest::Pump();
    EXPECT_FALSE(App()->GetActive());
}

TEST_F(Application, TitleIsTheExecutableNameAndTheHandleAHiddenTopLevelWindow) {
    EXPECT_EQ(App()->GetTitle(), AnsiString("window_tests"));
    const HWND h = App()->GetHandle();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(App()->GetHandle(), h);
    EXPECT_FALSE(IsWindowVisible(h));
    EXPECT_EQ(GetParent(h), nullptr);
    char text[64] = {};
    GetWindowTextA(h, text, sizeof text);
    EXPECT_STREQ(text, "window_tests");
    App()->SetTitle("Viewer");
    GetWindowTextA(h, text, sizeof text);
    EXPECT_STREQ(text, "Viewer");
}

TEST_F(Application, InitializeMakesTheSoundServiceTheLayersSound) {
    auto sound = std::make_shared<ScriptedSound>();
    ServiceScope<SoundService, SetSoundService> scope(sound);
    App()->Initialize();
    MessageBeep(MB_OK);
    EXPECT_EQ(sound->requests, (std::vector<AnsiString>{"beep"}));
}

// Shortcuts in hints are on unless switched off. PlaySoundA hands a sound
// named by its alias to the sound service, whatever else the flags say;
// files, resources and aliases by number are not played.
TEST_F(Application, HintShortCutsAndSoundsByAlias) {
    EXPECT_TRUE(App()->GetHintShortCuts());
    App()->SetHintShortCuts(false);
    EXPECT_FALSE(App()->GetHintShortCuts());
    App()->SetHintShortCuts(true);

    auto sound = std::make_shared<ScriptedSound>();
    ServiceScope<SoundService, SetSoundService> scope(sound);
    EXPECT_TRUE(PlaySoundA("MenuPopup", nullptr,
                           SND_ALIAS | SND_ASYNC | SND_NODEFAULT | SND_NOSTOP | SND_NOWAIT));
    EXPECT_TRUE(PlaySoundA("MenuCommand", HInstance, SND_ALIAS));
    EXPECT_FALSE(PlaySoundA("ding.wav", nullptr, SND_FILENAME | SND_ASYNC));
    EXPECT_FALSE(PlaySoundA("SOUND", HInstance, SND_RESOURCE));
    EXPECT_FALSE(PlaySoundA(reinterpret_cast<const char*>(static_cast<uintptr_t>(3)), nullptr,
                            SND_ALIAS_ID));
    EXPECT_TRUE(PlaySoundA(nullptr, nullptr, 0));
    EXPECT_EQ(sound->requests, (std::vector<AnsiString>{"MenuPopup", "MenuCommand"}));
}

} // namespace apptest
