// The main window: every road to a file (the Open dialog, a drop, a second
// start's hand-over, a recently-used entry) gives its child window and its
// list entry, also when the load fails or lets an exception through; the
// File menu with its recently-used items; the Window menu's list and Close
// All; and the list written to the ini file when the window closes.

#include "ShellTestSupport.h"
#include "tests/support/SourcePaths.h"

#include "platform/gui/ShellAPI.h"
#include "platform/gui/WinBase.h"
#include "viewer/KZExceptionDlg.h"
#include "viewer/ViewerAboutBox.h"

#include <csignal>
#include <filesystem>
#include <fnmatch.h>
#include <new>
#include <string>
#include <vector>

using namespace shelltest;

namespace {

// Hand-overs and their atoms stay inside this test program.
const qvtest::TempFolder& RuntimeFolder() {
    static const qvtest::TempFolder* folder = new qvtest::TempFolder();
    return *folder;
}
const bool runtimeSet = (setenv("QV_RUNTIME_DIR", RuntimeFolder().Path().c_str(), 1), true);

class MainWindow : public MainWindowFixture {};

std::vector<std::string> Captions(const std::vector<std::string>& paths) {
    std::vector<std::string> captions;
    for (const std::string& path : paths) {
        captions.push_back(Caption(path));
    }
    return captions;
}

void HandOver(HWND window, const std::string& path) {
    const ATOM atom = GlobalAddAtomA(path.c_str());
    ASSERT_NE(atom, 0);
    ASSERT_TRUE(PostMessageA(window, WM_QUARVELVIEWMSG, 0, atom));
}

TEST_F(MainWindow, FileMenuShowsTheRecentFilesNewestFirstBetweenTwoSeparators) {
    // The list of an earlier run, with a section of somebody else's kept.
    ASSERT_TRUE(qvtest::WriteFile(config.IniFile(), "[Other]\nKey=1\n[MostRecentFiles]\n"
                                                    "File0=/data/old.raw|0\n"
                                                    "File1=/data/older.qvl|0\n"));
    MakeMain();
    EXPECT_EQ(main->GetCaption(), "Quarvel File Viewer");
    EXPECT_EQ(FileMenu(), "&Open|&Close|-|/.../older.qvl|/.../old.raw|-|E&xit");
    EXPECT_EQ(main->File1->Items(3)->GetHint(), "/data/older.qvl");
    EXPECT_EQ(main->File1->Items(5), main->HistMenuSep);

    std::vector<std::string> opened;
    for (const char* name : {"a.dat", "b.dat", "c.dat", "d.dat", "e.dat", "a.dat"}) {
        const std::string path = folder.File(name);
        if (!qvtest::PathExists(path)) {
            WriteSweep(path);
        }
        main->OpenFile(path.c_str());
        opened.push_back(path);
    }
    // Six opens of five files: a.dat moved to the end, the oldest went.
    EXPECT_EQ(RecentPaths(), (std::vector<std::string>{folder.File("b.dat"), folder.File("c.dat"),
                                                       folder.File("d.dat"), folder.File("e.dat"),
                                                       folder.File("a.dat")}));
    EXPECT_EQ(FileMenu(), "&Open|&Close|-|/.../a.dat|/.../e.dat|/.../d.dat|/.../c.dat|/.../b.dat|"
                          "-|E&xit");
    // The same file twice gives two windows.
    EXPECT_EQ(Children(), Captions(opened));
}

TEST_F(MainWindow, EmptyListLeavesTheTwoSeparatorsTogether) {
    MakeMain();
    EXPECT_EQ(FileMenu(), "&Open|&Close|-|-|E&xit");
    main->RebuildRecentFilesMenu();
    main->RebuildRecentFilesMenu();
    EXPECT_EQ(FileMenu(), "&Open|&Close|-|-|E&xit");
}

TEST_F(MainWindow, OpenEveryRoadGivesItsChildAndListEntry) {
    MakeMain();
    const std::string a = Sweep("a.dat");
    const std::string b = Sweep("b.dat");
    const std::string c = Sweep("c.dat");
    const std::string d = Sweep("d.dat");
    const std::string e = Sweep("e.dat");

    // The Open dialog, two chosen.
    LayerTest::Dialogs().AnswerFiles("Open", {a.c_str(), b.c_str()});
    ASSERT_TRUE(main->FileOpen1->Execute());
    LayerTest::Pump();
    EXPECT_EQ(Children(), Captions({a, b}));

    // A drop of three from the file manager, in the order it reports them.
    const POINT inside{100, 100};
    ASSERT_TRUE(LayerTest::QtDrop(main->GetHandle(), inside,
                                  {"file://" + c, "file://" + d, "file://" + e}));
    LayerTest::Pump();
    EXPECT_EQ(Children(), Captions({a, b, c, d, e}));

    // A second start's hand-over; the atom goes.
    const std::string f = Sweep("f.dat");
    HandOver(main->GetHandle(), f);
    LayerTest::Pump();
    EXPECT_EQ(Children(), Captions({a, b, c, d, e, f}));
    char name[256] = {};
    EXPECT_EQ(GlobalGetAtomNameA(GlobalAddAtomA(f.c_str()), name, sizeof name), f.size());
    GlobalDeleteAtom(GlobalAddAtomA(f.c_str()));

    // The recently-used entry of a.dat (the oldest kept: b is at index 0).
    EXPECT_EQ(RecentPaths(), (std::vector<std::string>{b, c, d, e, f}));
    TMenuItem* itemB = main->File1->Items(3 + 4);
    EXPECT_EQ(itemB->GetHint(), AnsiString(b.c_str()));
    itemB->Click();
    LayerTest::Pump();
    EXPECT_EQ(Children(), Captions({a, b, c, d, e, f, b}));
    EXPECT_EQ(RecentPaths(), (std::vector<std::string>{c, d, e, f, b}));
    EXPECT_TRUE(dialogs.messages.empty());
}

// The command line as the start-up records it.
class CommandLine {
public:
    explicit CommandLine(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "QuarvelViewer");
        std::vector<const char*> argv;
        for (const std::string& a : arguments) {
            argv.push_back(a.c_str());
        }
        SetProgramArguments(static_cast<int>(argv.size()), argv.data());
    }
    ~CommandLine() {
        const char* none[] = {"QuarvelViewer"};
        SetProgramArguments(1, none);
    }
};

TEST_F(MainWindow, OpenCommandLineFilesOnceTheWindowShows) {
    const std::string a = Sweep("a.dat");
    const std::string text = folder.File("notes.raw");
    ASSERT_TRUE(qvtest::WriteFile(text, "not a data file\r\n"));
    const std::string b = Sweep("b.dat");
    CommandLine line({a, text, b});
    Application->CreateForm(main);
    EXPECT_TRUE(Children().empty());
    main->Show();
    LayerTest::Pump();
    EXPECT_EQ(Children(), Captions({a, b}));
    EXPECT_EQ(RecentPaths(), (std::vector<std::string>{a, text, b}));
    EXPECT_EQ(dialogs.messages.size(), 1u);
}

TEST_F(MainWindow, OpenCommandLineFailuresAreToldOverTheShownWindowOncePerFile) {
    std::vector<std::string> files;
    for (const char* name : {"one.raw", "two.raw", "three.raw"}) {
        files.push_back(folder.File(name));
        ASSERT_TRUE(qvtest::WriteFile(files.back(), "not a data file\r\n"));
    }
    files.push_back(folder.File("gone.raw"));
    CommandLine line(files);
    Application->CreateForm(main);
    std::vector<bool> shownOver;
    SetShowExceptionDialogHandler([&](TKZExceptions& e, bool) {
        dialogs.messages.push_back(e.GetErrorMessage());
        shownOver.push_back(IsWindowVisible(main->GetHandle()) != FALSE);
    });
    main->Show();
    // Nothing is said while the window is still coming up.
    EXPECT_TRUE(dialogs.messages.empty());
    LayerTest::Pump();
    ASSERT_EQ(dialogs.messages.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i]);
        EXPECT_TRUE(shownOver[i]);
        EXPECT_NE(dialogs.messages[i].std_str().find("FileName:  " + files[i]), std::string::npos);
    }
    EXPECT_EQ(RecentPaths(), files);
}

// The start's first error comes above the splash, which stays on top of the
// main window while the program starts: the user sees at once what went
// wrong, and Return ends it.
TEST_F(MainWindow, OpenCommandLineFailureShowsAboveTheSplash) {
    const std::string text = folder.File("notes.raw");
    ASSERT_TRUE(qvtest::WriteFile(text, "not a data file\r\n"));
    CommandLine line({text});
    SetShowExceptionDialogHandler(
        [](TKZExceptions& e, bool filter) { ShowKZExceptionDialog(e, filter); });
    Application->CreateForm(main);
    bool splashShown = false;
    bool onTop = false;
    bool aboveTheSplash = false;
    LayerTest::OnModalIdle([&] {
        auto* dialog = viewertest::OpenForm<TKZExceptionDlg>();
        auto* splash = viewertest::OpenForm<TViewerAboutBox>();
        ASSERT_NE(dialog, nullptr);
        splashShown = splash != nullptr && splash->GetVisible();
        const HWND own = dialog->GetHandle();
        onTop = (GetWindowLongA(own, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
        // The layer's order of top-level windows, top first.
        for (HWND h = GetWindow(own, GW_HWNDFIRST); h != nullptr && splash != nullptr;
             h = GetWindow(h, GW_HWNDNEXT)) {
            if (h == splash->GetHandle()) {
                break;
            }
            aboveTheSplash = aboveTheSplash || h == own;
        }
        viewertest::Key(VK_RETURN, u"\r");
    });
    main->Show();
    LayerTest::Pump();
    EXPECT_TRUE(splashShown);
    EXPECT_TRUE(onTop);
    EXPECT_TRUE(aboveTheSplash);
    EXPECT_EQ(viewertest::OpenForm<TKZExceptionDlg>(), nullptr);
}

TEST_F(MainWindow, OpenAFailedLoadStillEntersTheListAndTheNextFileOpens) {
    MakeMain();
    const std::string good = Sweep("good.dat");
    const std::string text = folder.File("notes.raw");
    ASSERT_TRUE(qvtest::WriteFile(text, "not a data file\r\n"));
    const std::string last = Sweep("last.dat");
    ASSERT_TRUE(LayerTest::QtDrop(main->GetHandle(), POINT{50, 50},
                                  {"file://" + good, "file://" + text, "file://" + last}));
    LayerTest::Pump();
    EXPECT_EQ(Children(), Captions({good, last}));
    EXPECT_EQ(RecentPaths(), (std::vector<std::string>{good, text, last}));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0], AnsiString(("Invalid File Type\r\nFileName:  " + text).c_str()));
}

TEST_F(MainWindow, OpenWhatTheLoadLetsThroughIsShownAndTheNextFileOpens) {
    MakeMain();
    const std::string text = folder.File("bad.raw");
    ASSERT_TRUE(qvtest::WriteFile(text, "not a data file\r\n"));
    const std::string next = Sweep("next.dat");
    struct Case {
        const char* name;
        std::function<void()> fault;
        const char* shown;
    };
    const Case cases[] = {
        {"out of memory", [] { throw std::bad_alloc(); }, "std::bad_alloc"},
        {"the layer's exception", [] { throw EInvalidOperation("no handles left"); },
         "no handles left"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The exception dialog of the failed load is where the fault strikes.
        ExceptionDialogs faulty;
        SetShowExceptionDialogHandler([&c](TKZExceptions&, bool) { c.fault(); });
        LayerTest::Dialogs().Answer(c.shown, mrOk);
        LayerTest::Dialogs().log.clear();
        LayerTest::QtDrop(main->GetHandle(), POINT{50, 50}, {"file://" + text, "file://" + next});
        LayerTest::Pump();
        EXPECT_EQ(Children().back(), Caption(next));
        for (TQuarvelFileViewForm* view : FileViews()) {
            EXPECT_NE(view->GetFileName(), AnsiString(text.c_str()));
        }
        EXPECT_EQ(RecentPaths().back(), next);
        EXPECT_EQ(RecentPaths()[RecentPaths().size() - 2], text);
        ASSERT_EQ(LayerTest::Dialogs().log.size(), 1u);
        EXPECT_NE(LayerTest::Dialogs().log[0].Text.Pos(c.shown), 0);
    }
}

TEST_F(MainWindow, OpenAMissingRecentFileShowsTheBoxAndKeepsTheEntry) {
    MakeMain();
    const std::string gone = Sweep("gone.dat");
    main->OpenFile(gone.c_str());
    main->CloseAllExecute(nullptr);
    LayerTest::Pump();
    std::filesystem::remove(gone);
    main->File1->Items(3)->Click();
    LayerTest::Pump();
    EXPECT_TRUE(Children().empty());
    ASSERT_EQ(LayerTest::Dialogs().log.size(), 1u);
    EXPECT_EQ(LayerTest::Dialogs().log[0].Title, "File Open Error");
    EXPECT_EQ(LayerTest::Dialogs().log[0].Text, "File Does Not Exist.");
    EXPECT_EQ(RecentPaths(), std::vector<std::string>{gone});
}

TEST_F(MainWindow, OpenHandOverIgnoresWhatNamesNoFile) {
    MakeMain();
    const std::string path = Sweep("kept.dat");
    const ATOM integer = GlobalAddAtomA("#5");
    const ATOM named = GlobalAddAtomA(path.c_str());
    PostMessageA(main->GetHandle(), WM_QUARVELVIEWMSG, 0, 0);
    PostMessageA(main->GetHandle(), WM_QUARVELVIEWMSG, 0, integer);
    PostMessageA(main->GetHandle(), WM_QUARVELVIEWMSG, 0, 0xBEEF);
    LayerTest::Pump();
    EXPECT_TRUE(Children().empty());
    EXPECT_TRUE(RecentPaths().empty());
    // The named atom was left alone: it still reads back.
    char name[256] = {};
    EXPECT_EQ(GlobalGetAtomNameA(named, name, sizeof name), path.size());
    GlobalDeleteAtom(named);
}

TEST_F(MainWindow, OpenWindowMenuListsTheChildrenOnceAndCloseAllNeedsOne) {
    MakeMain();
    main->CloseAll->Update();
    EXPECT_FALSE(main->CloseAll->GetEnabled());
    const std::string a = Sweep("a.dat");
    const std::string b = Sweep("b.dat");
    main->OpenFile(a.c_str());
    main->OpenFile(b.c_str());
    LayerTest::Pump();
    main->CloseAll->Update();
    EXPECT_TRUE(main->CloseAll->GetEnabled());

    main->Window1Click(main->Window1);
    main->Window1Click(main->Window1);
    ASSERT_EQ(main->Window1->GetCount(), 5 + 1 + 2);
    EXPECT_EQ(main->Window1->Items(5)->GetCaption(), "-");
    EXPECT_EQ(main->Window1->Items(6)->GetCaption(), AnsiString(Caption(a).c_str()));
    EXPECT_EQ(main->Window1->Items(7)->GetCaption(), AnsiString(Caption(b).c_str()));
    EXPECT_FALSE(main->Window1->Items(6)->GetChecked());
    EXPECT_TRUE(main->Window1->Items(7)->GetChecked());
    // Choosing a minimised child brings it back.
    TCustomForm* first = main->MDIChildren(0);
    first->SetWindowState(wsMinimized);
    main->Window1->Items(6)->Click();
    LayerTest::Pump();
    EXPECT_EQ(first->GetWindowState(), wsNormal);

    main->CloseAll->Execute();
    LayerTest::Pump();
    EXPECT_TRUE(Children().empty());
    main->CloseAll->Update();
    EXPECT_FALSE(main->CloseAll->GetEnabled());
}

// What a newcomer meets first: the Open dialog starts on its first filter,
// and every sample data file must be listed there.
TEST(OpenDialogFilter, ListsEverySampleDataFile) {
    const std::string filter = OpenDialogFilter;
    const std::size_t first = filter.find('|');
    ASSERT_NE(first, std::string::npos);
    const std::string globs = filter.substr(first + 1, filter.find('|', first + 1) - first - 1);
    std::vector<std::string> patterns;
    std::size_t start = 0;
    while (start <= globs.size()) {
        std::size_t end = globs.find(';', start);
        end = end == std::string::npos ? globs.size() : end;
        std::string glob = globs.substr(start, end - start);
        glob.erase(0, glob.find_first_not_of(' '));
        patterns.push_back(glob);
        start = end + 1;
    }
    int samples = 0;
    for (const auto& entry : std::filesystem::directory_iterator(qvtest::Samples(""))) {
        // The binary container's files; the XML form has a name of its own.
        const std::string bytes = qvtest::ReadFile(entry.path().string());
        if (bytes.rfind("Quarvel Data File", 0) != 0) {
            continue;
        }
        ++samples;
        const std::string name = entry.path().filename().string();
        bool listed = false;
        for (const std::string& glob : patterns) {
            listed = listed || fnmatch(glob.c_str(), name.c_str(), 0) == 0;
        }
        EXPECT_TRUE(listed) << name << " is not listed by \"" << globs << "\"";
    }
    EXPECT_GT(samples, 0);
}

TEST_F(MainWindow, OpenActionsCarryTheirTexts) {
    MakeMain();
    struct Row {
        TCustomAction* action;
        const char* category;
        const char* caption;
        const char* hint;
        const char* shortCut;
    };
    const Row rows[] = {
        {main->FileNew1, "File", "&New", "New|Create a new file", "Ctrl+N"},
        {main->FileOpen1, "File", "&Open", "Open|Open a file", "Ctrl+O"},
        {main->FileClose1, "File", "&Close", "Close|Close current file", ""},
        {main->FileSave1, "File", "&Save", "Save|Save current file", "Ctrl+S"},
        {main->FileSaveAs1, "File", "Save &As...", "Save As|Save current file with different name",
         ""},
        {main->FileExit1, "File", "E&xit", "Exit|Exit application", ""},
        {main->EditCut1, "Edit", "Cu&t", "Cut|Cuts the selection and puts it on the Clipboard",
         "Ctrl+X"},
        {main->EditCopy1, "Edit", "&Copy", "Copy|Copies the selection and puts it on the Clipboard",
         "Ctrl+C"},
        {main->EditPaste1, "Edit", "&Paste", "Paste|Inserts Clipboard contents", "Ctrl+V"},
        {main->WindowCascade1, "Window", "&Cascade", "Cascade", ""},
        {main->WindowTileHorizontal1, "Window", "Tile &Horizontally", "Tile Horizontally", ""},
        {main->WindowTileVertical1, "Window", "Tile &Vertically", "Tile Vertically", ""},
        {main->WindowMinimizeAll1, "Window", "&Minimize All", "Minimize All", ""},
        {main->WindowArrangeAll1, "Window", "&Arrange All", "Arrange All", ""},
        {main->HelpAbout1, "Help", "&About...", "", ""},
        {main->CloseAll, "Window", "Close All", "Close All", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.caption);
        EXPECT_EQ(row.action->GetCategory(), row.category);
        EXPECT_EQ(row.action->GetCaption(), row.caption);
        EXPECT_EQ(row.action->GetHint(), row.hint);
        EXPECT_EQ(ShortCutToText(row.action->GetShortCut()), row.shortCut);
    }
    EXPECT_EQ(main->OpenDialog->GetFilter(),
              "Quarvel Files|*.raw;*.rsp;*.qvl; *.pat|All files (*.*)|*.*");
    EXPECT_EQ(main->HelpAboutItem->GetCaption(), "&About Quarvel Viewer...");
    EXPECT_EQ(main->HelpContents->GetCaption(), "Quarvel Viewer &Help");
}

// ---------------------------------------------------------------------------
// Closing

class MainWindowClose : public MainWindowFixture {
protected:
    // Runs the program's loop until `close` has ended it.
    void RunUntil(std::function<void()> close) {
        Application->CreateForm(main);
        LayerTest::OnModalIdle([this, close] {
            main->OpenFile(path.c_str());
            close();
        });
        Application->Run();
    }

    std::string path = Sweep("kept.dat");
};

// Each way out ends the program's loop; the list is written as the window
// goes.
TEST_F(MainWindowClose, FileExitWritesTheList) {
    RunUntil([this] { main->FileExitItem->Click(); });
    EXPECT_EQ(qvtest::ReadFile(config.IniFile()), "[MostRecentFiles]\r\nFile0=" + path + "|0\r\n");
}

TEST_F(MainWindowClose, TheCloseBoxWritesTheList) {
    RunUntil([this] { LayerTest::QtClose(main->GetHandle()); });
    EXPECT_EQ(qvtest::ReadFile(config.IniFile()), "[MostRecentFiles]\r\nFile0=" + path + "|0\r\n");
}

TEST_F(MainWindowClose, SigtermWritesTheList) {
    RunUntil([] { std::raise(SIGTERM); });
    EXPECT_EQ(qvtest::ReadFile(config.IniFile()), "[MostRecentFiles]\r\nFile0=" + path + "|0\r\n");
}

TEST_F(MainWindowClose, AFailedWriteIsReported) {
    // A folder where the ini file should be.
    std::filesystem::create_directory(config.IniFile());
    testing::internal::CaptureStderr();
    RunUntil([this] { main->FileExitItem->Click(); });
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("QuarvelViewer: cannot write " + config.IniFile()), std::string::npos)
        << err;
}

} // namespace
