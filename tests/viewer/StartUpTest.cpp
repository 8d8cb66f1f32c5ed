// The start: the receiver of a second start's hand-over in the main window,
// and the hand-over itself (every argument, in order, absolute; a name the
// atom table holds in another case; what cannot be handed over makes this
// start the instance), and the instance's own start.

#include "ShellTestSupport.h"

#include "viewer/StartUp.h"

#include "office/OfficeServers.h"

#include "platform/gui/WinBase.h"
#include "platform/rtl/ComObj.h"

#include <unistd.h>

#include <string>
#include <vector>

using namespace shelltest;

namespace {

// Plays both ends of a hand-over in one process: MakeMain gives the running instance's window, and
// HandOverFiles or HandOverToRunningInstance acts as the second start. Each path travels as a
// global atom whose number is posted to the window as the lParam of WM_QUARVELVIEWMSG. Posted
// messages wait in the queue, so checks on the opened windows come after LayerTest::Pump. The last
// two tests instead run the program's own loop and act from a modal-idle callback that must click
// Exit to end it.
class StartUp : public MainWindowFixture {
protected:
    void TearDown() override {
        // The wait handlers capture a test's local variables by reference, so one left set would
        // reach into a finished test.
        SetHandOverWait(nullptr);
        MainWindowFixture::TearDown();
    }

    // A file whose absolute path is `length` bytes long.
    std::string SweepOfLength(std::size_t length) {
        const std::string base = folder.Path() + "/";
        // The name fills what the folder and the four characters of ".dat" leave: for length 255
        // and a base of 21 bytes it is 230 letters. The length must exceed base.size() + 4, or the
        // unsigned subtraction wraps.
        std::string name(length - base.size() - 4, 'n');
        const std::string path = base + name + ".dat";
        EXPECT_EQ(path.size(), length);
        WriteSweep(path);
        return path;
    }

    static std::vector<AnsiString> Paths(const std::vector<std::string>& paths) {
        return std::vector<AnsiString>(paths.begin(), paths.end());
    }
};

// Runs the test from `folder` and back.
class WorkingFolder {
public:
    explicit WorkingFolder(const std::string& folder) {
        char here[4096] = {};
        // The fallback gives the destructor a folder it can change to even when the current one
        // cannot be read.
        saved_ = getcwd(here, sizeof here) != nullptr ? here : "/";
        EXPECT_EQ(chdir(folder.c_str()), 0);
    }
    ~WorkingFolder() { EXPECT_EQ(chdir(saved_.c_str()), 0); }

private:
    std::string saved_;
};

bool AtomExists(const std::string& name) {
    // Adding finds the atom if it is there; the count is given back.
    const ATOM atom = GlobalAddAtomA(name.c_str());
    char read[256] = {};
    // An absent name goes from count 0 to 1 and back to 0, so the second read fails; one held once
    // goes 1, 2, 1 and can still be read. The table ignores case, so a name held in another case
    // counts as there too.
    const bool there = GlobalGetAtomNameA(atom, read, sizeof read) > 0 &&
                       GlobalDeleteAtom(atom) == 0 &&
                       GlobalGetAtomNameA(atom, read, sizeof read) > 0;
    return there;
}

TEST_F(StartUp, ReceiverOpensANamedAtomAndIgnoresTheRest) {
    MakeMain();
    const std::string path = Sweep("handed.dat");
    const ATOM integer = GlobalAddAtomA("#5");
    // Names get atoms from 0xC000 up, while "#5" above gives the integer atom 5. This value,
    // 0xFFF0, lies in the range for names but was not added here.
    const ATOM unknown = 0xC000 + 0x3FF0;
    const ATOM named = GlobalAddAtomA(path.c_str());
    ASSERT_NE(named, 0);
    for (const LPARAM lParam : {LPARAM{0}, LPARAM{integer}, LPARAM{unknown}}) {
        PostMessageA(main->GetHandle(), WM_QUARVELVIEWMSG, 0, lParam);
    }
    LayerTest::Pump();
    EXPECT_TRUE(Children().empty());
    EXPECT_TRUE(RecentPaths().empty());
    char name[256] = {};
    // The ignored messages must not have touched the atom that is still waiting. The call returns
    // the length without the terminating null, hence the comparison with the path's size.
    ASSERT_EQ(GlobalGetAtomNameA(named, name, sizeof name), path.size());

    // The named one opens its file, goes from the table and brings the
    // minimised program back.
    Application->Minimize();
    LayerTest::Pump();
    ASSERT_TRUE(IsIconic(main->GetHandle()));
    PostMessageA(main->GetHandle(), WM_QUARVELVIEWMSG, 0, named);
    LayerTest::Pump();
    EXPECT_EQ(Children(), std::vector<std::string>{Caption(path)});
    EXPECT_EQ(RecentPaths(), std::vector<std::string>{path});
    EXPECT_EQ(GlobalGetAtomNameA(named, name, sizeof name), 0u);
    EXPECT_FALSE(IsIconic(main->GetHandle()));
}

TEST_F(StartUp, ReceiverOpensTheLongestPathWhole) {
    MakeMain();
    // An atom's name holds at most 255 bytes, so this is the longest path that fits.
    const std::string path = SweepOfLength(255);
    ASSERT_EQ(HandOverFiles(main->GetHandle(), Paths({path})), 1u);
    LayerTest::Pump();
    EXPECT_EQ(Children(), std::vector<std::string>{Caption(path)});
}

TEST_F(StartUp, HandOverGivesEveryArgumentInOrderAbsolute) {
    MakeMain();
    const std::string a = Sweep("a.dat");
    const std::string b = Sweep("b.dat");
    const std::string c = Sweep("c.dat");
    mkdir(folder.File("sub").c_str(), 0700);
    std::vector<AnsiString> paths;
    {
        // The relative names mean something only while this folder is current: "../a.dat" from sub
        // is a.dat in the folder above. The scope ends before the hand-over, which therefore has
        // to work with absolute paths.
        WorkingFolder here(folder.File("sub"));
        const char* argv[] = {"QuarvelViewer", "../a.dat", "./../b.dat", "../sub/../c.dat"};
        paths = ExpandedArguments(4, argv);
    }
    EXPECT_EQ(paths, Paths({a, b, c}));
    // A filled list shows that a complete hand-over clears it.
    std::vector<AnsiString> rest{"untouched"};
    EXPECT_TRUE(HandOverToRunningInstance(paths, rest));
    EXPECT_TRUE(rest.empty());
    LayerTest::Pump();
    EXPECT_EQ(Children(), (std::vector<std::string>{Caption(a), Caption(b), Caption(c)}));
    for (const std::string& p : {a, b, c}) {
        EXPECT_FALSE(AtomExists(p)) << p;
    }
}

TEST_F(StartUp, HandOverWithoutArgumentsEndsSilently) {
    MakeMain();
    LayerTest::Pump();
    // The queue is emptied first, so the trace holds only what the hand-over causes.
    LayerTest::StartTrace({main->GetHandle()});
    std::vector<AnsiString> rest;
    EXPECT_TRUE(HandOverToRunningInstance({}, rest));
    LayerTest::Pump();
    for (const UINT message : LayerTest::TracedNumbers()) {
        EXPECT_NE(message, WM_QUARVELVIEWMSG);
    }
    LayerTest::StopTrace();
    EXPECT_TRUE(Children().empty());
}

TEST_F(StartUp, HandOverFindsTheWindowWhileAChildIsMaximised) {
    MakeMain();
    main->OpenFile(Sweep("big.dat").c_str());
    main->MDIChildren(0)->SetWindowState(wsMaximized);
    LayerTest::Pump();
    // Windows adds a maximised child's title to the text of its MDI frame, which a search for the
    // bare title would miss.
    EXPECT_EQ(main->GetCaption(), "Quarvel File Viewer");
    const std::string next = Sweep("next.dat");
    std::vector<AnsiString> rest;
    EXPECT_TRUE(HandOverToRunningInstance(Paths({next}), rest));
    LayerTest::Pump();
    EXPECT_EQ(Children().back(), Caption(next));
}

TEST_F(StartUp, HandOverRetriesWhileTheTableHoldsTheNameInAnotherCase) {
    MakeMain();
    const std::string path = Sweep("case.dat");
    const std::string upper = folder.File("CASE.DAT");
    // Adding the lower-case path now would give back this atom with its upper-case spelling, and
    // the receiver would read the wrong name.
    const ATOM other = GlobalAddAtomA(upper.c_str());
    std::vector<uint32_t> waits;
    SetHandOverWait([&](uint32_t ms) {
        waits.push_back(ms);
        LayerTest::Clock().Advance(ms);
        // Three waits of 50 ms pass before the name is free, and the next try succeeds. The test
        // clock is moved by hand, so no real time goes by.
        if (waits.size() == 3) {
            GlobalDeleteAtom(other); // the running instance took it
        }
    });
    EXPECT_EQ(HandOverFiles(main->GetHandle(), Paths({path})), 1u);
    EXPECT_EQ(waits, (std::vector<uint32_t>{50, 50, 50}));
    LayerTest::Pump();
    EXPECT_EQ(Children(), std::vector<std::string>{Caption(path)});

    // One that never goes: after five seconds this start opens it itself.
    const ATOM stuck = GlobalAddAtomA(upper.c_str());
    waits.clear();
    SetHandOverWait([&](uint32_t ms) {
        waits.push_back(ms);
        LayerTest::Clock().Advance(ms);
    });
    std::vector<AnsiString> rest;
    EXPECT_FALSE(HandOverToRunningInstance(Paths({path}), rest));
    EXPECT_EQ(rest, Paths({path}));
    // 100 waits of 50 ms make the five seconds.
    EXPECT_EQ(waits.size(), 100u);
    // This must go before the check below, which ignores case and would find it.
    GlobalDeleteAtom(stuck);
    // Nothing of ours is left in the table.
    EXPECT_FALSE(AtomExists(path));
}

TEST_F(StartUp, HandOverOfAPathTooLongMakesThisStartTheInstanceWithTheRest) {
    MakeMain();
    const std::string a = Sweep("a.dat");
    const std::string tooLong = SweepOfLength(256);
    const std::string b = Sweep("b.dat");
    std::vector<AnsiString> rest;
    EXPECT_FALSE(HandOverToRunningInstance(Paths({a, tooLong, b}), rest));
    // The path of 256 bytes is one too long for an atom. b would fit, but stays behind it in the
    // rest, so the order of the arguments is kept.
    EXPECT_EQ(rest, Paths({tooLong, b}));
    LayerTest::Pump();
    EXPECT_EQ(Children(), std::vector<std::string>{Caption(a)});
}

TEST_F(StartUp, WithoutARunningInstanceTheStartOpensItsFilesItself) {
    const std::string a = Sweep("a.dat");
    const std::string b = Sweep("b.dat");
    std::vector<AnsiString> rest;
    ASSERT_FALSE(HandOverToRunningInstance(Paths({a, b}), rest));
    ASSERT_EQ(rest, Paths({a, b}));
    std::vector<std::string> seen;
    // Set before the call below, which returns only after the callback has clicked Exit.
    LayerTest::OnModalIdle([&] {
        seen = Children();
        auto* running = dynamic_cast<TMainForm*>(Application->GetMainForm());
        ASSERT_NE(running, nullptr);
        EXPECT_EQ(FindWindowA(nullptr, "Quarvel File Viewer"), running->GetHandle());
        running->FileExitItem->Click();
    });
    RunQuarvelViewer("QuarvelViewer", rest);
    EXPECT_EQ(seen, (std::vector<std::string>{Caption(a), Caption(b)}));
    EXPECT_EQ(ParamCount(), 2);
    // b was opened last and therefore heads the list of recent files.
    EXPECT_NE(qvtest::ReadFile(config.IniFile()).find("File1=" + b + "|0"), std::string::npos);
    // The run leaves its arguments set for the process, as ParamCount shows, so they are put back
    // to the program name alone.
    const char* none[] = {"QuarvelViewer"};
    SetProgramArguments(1, none);
}

// The running program has the office servers: the table's spreadsheet
// export and the grids' office exchange find their applications.
TEST_F(StartUp, TheProgramRegistersTheOfficeServers) {
    // With the servers gone at first, the objects below can only be created if the program's start
    // registers them.
    UnregisterOfficeServers();
    std::vector<std::string> failed;
    LayerTest::OnModalIdle([&] {
        struct Server {
            const char* id;
            const char* end; // the member that lets the object go
        };
        for (const Server& s :
             {Server{"Excel.Application", "Quit"}, Server{"word.application", "Quit"},
              Server{"Word.Document", "Close"}}) {
            try {
                Variant server = CreateOleObject(s.id);
                server.OleProcedure(s.end);
            } catch (const EOleError& e) {
                // Failures are collected instead of ending the callback, so the remaining servers
                // are tried and the Exit click is still reached.
                failed.push_back(std::string(s.id) + ": " + e.Message.std_str());
            }
        }
        auto* running = dynamic_cast<TMainForm*>(Application->GetMainForm());
        ASSERT_NE(running, nullptr);
        running->FileExitItem->Click();
    });
    RunQuarvelViewer("QuarvelViewer", {});
    EXPECT_EQ(failed, std::vector<std::string>{});
    UnregisterOfficeServers();
    const char* none[] = {"QuarvelViewer"};
    SetProgramArguments(1, none);
}

} // namespace
