// Dialogs and help through their services: what each dialog asks, what its
// answer does, and where help is looked for.

#include "WindowTestSupport.h"

#include "platform/gui/Dialogs.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Services.h"
#include "platform/rtl/ServiceScope.h"

#include "tests/support/CommonTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using wintest::LayerFixture;

// The fixtures add nothing to LayerFixture; they only group the tests. Inside a test body the
// class name hides any other use of the word, so the tests reach the services as
// LayerTest::Dialogs() and LayerTest::Help(): a bare Dialogs() would name the fixture itself.
class Dialogs : public LayerFixture {};
class Help : public LayerFixture {};

// Copies the list into a vector so that one comparison covers order, count and content. The list
// stays its owner's.
std::vector<std::string> Names(const TStrings* list) {
    std::vector<std::string> names;
    for (int i = 0; i < list->Count(); ++i) {
        names.push_back(list->Get(i).std_str());
    }
    return names;
}

// Answers are queued first, in the order in which the dialogs below will ask, then every dialog is
// run and the log is compared as a whole. A dialog added in the middle needs its answer and its
// expected row at the same place in both lists.
TEST_F(Dialogs, Script) {
    ScriptedDialogs& script = LayerTest::Dialogs();
    const qvtest::TempFolder folder;
    const std::string existing = folder.File("report.qvl");
    // This file has to be on disk, as the overwrite question further down is about it. The
    // accented one is never written, since the scripted answer just hands its name back.
    ASSERT_TRUE(qvtest::WriteFile(existing, "x"));
    // Non-ASCII names are the file system's bytes (UTF-8 here), not text.
    const std::string accented = folder.File("m\xC3\xA4ssung.raw");

    script.Answer("Save changes", mrNo);                 // part of the text
    script.Answer("Warning", mrOk);                      // the title
    script.Answer("File Open Error", IDOK);              // a box's caption
    script.Answer("Plain box", mrCancel);                // closed, no Cancel button
    script.Answer("Hello", mrOk);                        // ShowMessage's text
    script.AnswerFiles("Open", {accented, existing}, 2); // multi-select
    script.Answer("Load", mrCancel);                     // a refused file dialog
    script.AnswerFiles("Save As", {existing});
    script.Answer("already exists", mrNo);
    script.AnswerFiles("Save As", {existing});
    script.Answer("already exists", mrYes);
    script.AnswerColor("Color", clRed);
    script.AnswerFont("Font", "Arial", 12, TFontStyles() << fsBold);

    EXPECT_EQ(MessageDlg("Save changes to the file?", mtConfirmation, mbYesNoCancel, 0), mrNo);
    EXPECT_EQ(MessageDlgPos("Disk almost full.", mtWarning, mbOKCancel, 0, 10, 20), mrOk);
    EXPECT_EQ(MessageBoxA(nullptr, "File Does Not Exist.", "File Open Error", MB_ICONERROR), IDOK);
    // The script closes this box with Cancel, which a Yes/No box does not offer. The caller
    // therefore gets IDNO, while the log row still holds mrCancel.
    EXPECT_EQ(MessageBoxA(nullptr, "Plain box", nullptr, MB_YESNO | MB_ICONQUESTION), IDNO);
    ShowMessage("Hello");

    TOpenDialog open(nullptr);
    open.SetFilter("Quarvel Files|*.raw;*.qvl|All files (*.*)|*.*");
    open.SetOptions(TOpenOptions{ofAllowMultiSelect, ofFileMustExist});
    ASSERT_TRUE(open.Execute());
    EXPECT_EQ(Names(open.GetFiles()), (std::vector<std::string>{accented, existing}));
    // With several files chosen, the single file name is the first of them.
    EXPECT_EQ(open.GetFileName(), AnsiString(accented));
    EXPECT_EQ(open.GetFilterIndex(), 2);

    TOpenDialog load(nullptr);
    load.SetTitle("Load");
    load.SetFileName("kept.raw");
    EXPECT_FALSE(load.Execute());
    // A refused dialog must leave the name set beforehand alone and report no files.
    EXPECT_EQ(load.GetFileName(), "kept.raw");
    EXPECT_EQ(load.GetFiles()->Count(), 0);

    TSaveDialog save(nullptr);
    save.SetOptions(TOpenOptions{ofOverwritePrompt});
    // This one Execute uses four answers: the existing file is chosen, replacing it is refused, so
    // the file dialog comes up again, and the second time the replacement is accepted. That is why
    // the log has two "save" rows, each followed by a question.
    ASSERT_TRUE(save.Execute());
    EXPECT_EQ(save.GetFileName(), AnsiString(existing));

    TColorDialog colour(nullptr);
    ASSERT_TRUE(colour.Execute());
    EXPECT_EQ(colour.GetColor(), clRed);

    TFontDialog font(nullptr);
    // The scripted answer carries a name, a size and a style but no colour, so blue must survive
    // the dialog.
    font.GetFont()->SetColor(clBlue);
    ASSERT_TRUE(font.Execute());
    EXPECT_EQ(font.GetFont()->GetName(), "Arial");
    EXPECT_EQ(font.GetFont()->GetSize(), 12);
    EXPECT_TRUE(font.GetFont()->GetStyle() == TFontStyles() << fsBold);
    EXPECT_EQ(font.GetFont()->GetColor(), clBlue);

    const AnsiString replace =
        AnsiString(existing) + " already exists.\nDo you want to replace it?";
    // A message box without a caption and ShowMessage both take their title from here, so their
    // rows below use this value.
    const AnsiString title = ApplicationTitle();
    EXPECT_EQ(title, "window_tests");
    // One row for each dialog shown. The result is the answer as logged, which can differ from
    // what the caller received, as it does for the plain box.
    struct Expected {
        const char* kind;
        AnsiString title;
        AnsiString text;
        const char* buttons;
        int result;
    };
    const Expected expected[] = {
        {"message", "Confirm", "Save changes to the file?", "Yes,No,Cancel", mrNo},
        {"message", "Warning", "Disk almost full.", "OK,Cancel", mrOk},
        {"message", "File Open Error", "File Does Not Exist.", "OK", mrOk},
        {"message", title, "Plain box", "Yes,No", mrCancel},
        {"message", title, "Hello", "OK", mrOk},
        {"open", "Open", "Open", "", mrOk},
        {"open", "Load", "Load", "", mrCancel},
        {"save", "Save As", "Save As", "", mrOk},
        {"message", "Save As", replace, "Yes,No", mrNo},
        {"save", "Save As", "Save As", "", mrOk},
        {"message", "Save As", replace, "Yes,No", mrYes},
        {"color", "Color", "Color", "", mrOk},
        {"font", "Font", "Font", "", mrOk},
    };
    // The loop indexes the expected rows by the log's length, so a longer log must stop the test
    // here instead of reading past the array.
    ASSERT_EQ(script.log.size(), std::size(expected));
    for (std::size_t i = 0; i < script.log.size(); ++i) {
        const TDialogRecord& r = script.log[i];
        const Expected& e = expected[i];
        SCOPED_TRACE(e.text.std_str());
        EXPECT_EQ(r.Kind, e.kind);
        EXPECT_EQ(r.Title, e.title);
        EXPECT_EQ(r.Text, e.text);
        EXPECT_EQ(r.Buttons, e.buttons);
        EXPECT_EQ(r.Result, e.result);
    }
}

// Checks how a message box's type flags become a request: the buttons, the kind from the icon, and
// the default button. No dialog is shown, as only the request is built.
TEST_F(Dialogs, BoxesAndDialogsAskWhatTheirCallerMeant) {
    struct Case {
        const char* name;
        UINT type;
        const char* buttons;
        TMsgDlgType kind;
        TMsgDlgBtn defaultButton;
    };
    // The buttons are compared in the row's own order, which puts Cancel before Retry even though
    // the flag names them the other way round. A third default in that two-button box falls on
    // Retry, and a type that names no known button set ends up with a lone OK.
    const Case cases[] = {
        {"plain", MB_OK, "OK", mtCustom, mbOK},
        {"ok cancel, error", MB_OKCANCEL | MB_ICONERROR, "OK,Cancel", mtError, mbOK},
        {"abort retry ignore, warning, third default",
         MB_ABORTRETRYIGNORE | MB_ICONWARNING | MB_DEFBUTTON3, "Abort,Retry,Ignore", mtWarning,
         mbIgnore},
        {"yes no cancel, question, second default",
         MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2, "Yes,No,Cancel", mtConfirmation, mbNo},
        {"yes no, information", MB_YESNO | MB_ICONINFORMATION, "Yes,No", mtInformation, mbYes},
        {"retry cancel, default past the row", MB_RETRYCANCEL | MB_DEFBUTTON3, "Cancel,Retry",
         mtCustom, mbRetry},
        {"unknown type shows OK", 0x0000000E, "OK", mtCustom, mbOK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TMessageRequest r = MessageBoxRequest("text", "caption", c.type);
        AnsiString buttons;
        for (TMsgDlgBtn b : ButtonRow(r.Buttons)) {
            // The comma goes in only once something is there: "" becomes "Yes", then "Yes,No".
            buttons += AnsiString(buttons.IsEmpty() ? "" : ",") + ButtonName(b);
        }
        EXPECT_EQ(buttons.std_str(), c.buttons);
        EXPECT_EQ(r.Type, c.kind);
        // Holds without any default flag too: MB_DEFBUTTON1 is zero, so a box always names a
        // default, the first button if nothing else is said.
        EXPECT_TRUE(r.HasDefault);
        EXPECT_EQ(r.Default, c.defaultButton);
        EXPECT_EQ(r.Title, "caption");
    }
    // Every button's name, caption and result, in the row's order.
    const std::vector<TMsgDlgBtn> row =
        ButtonRow(TMsgDlgButtons{mbHelp, mbYesToAll, mbNoToAll, mbAll, mbIgnore, mbRetry, mbAbort,
                                 mbCancel, mbOK, mbNo, mbYes});
    // The set above is written in reverse, so the order found here comes from ButtonRow and not
    // from the caller. Each entry reads name=caption=result, such as "No=&No=7", where the
    // ampersand marks the underlined letter. Help has the result 0, as pressing it does not end a
    // dialog.
    std::vector<std::string> shown;
    for (TMsgDlgBtn b : row) {
        shown.push_back(std::string(ButtonName(b)) + "=" + ButtonCaption(b) + "=" +
                        std::to_string(ButtonResult(b)));
    }
    EXPECT_EQ(shown, (std::vector<std::string>{
                         "Yes=&Yes=6", "No=&No=7", "OK=OK=1", "Cancel=Cancel=2", "Abort=&Abort=3",
                         "Retry=&Retry=4", "Ignore=&Ignore=5", "All=&All=8", "NoToAll=N&o to All=9",
                         "YesToAll=Yes to &All=10", "Help=&Help=0"}));
    // A custom dialog and a set title.
    SetApplicationTitle("Quarvel File Viewer");
    // A custom dialog has no caption of its own and a null box caption gives none, so both fall
    // back to the application's title.
    EXPECT_EQ(DialogCaption(mtCustom), "Quarvel File Viewer");
    EXPECT_EQ(MessageBoxRequest("t", nullptr, MB_OK).Title, "Quarvel File Viewer");
}

// Sends a press, with the text it types, and then the release. It does not pump messages itself:
// the cases call it from the modal idle hook, while the dialog's loop is running.
void Key(UINT vk, const char16_t* text = nullptr) {
    RawKeyInput(true, vk, 0, false, text);
    RawKeyInput(false, vk);
}

// A click at a point of a window's client area.
void Click(HWND hwnd, POINT client) {
    // The point is a by-value copy, so converting it in place leaves the caller's alone. Raw mouse
    // input takes screen coordinates.
    ClientToScreen(hwnd, &client);
    RawMouseInput(RawMouseKind::Press, client, 1);
    RawMouseInput(RawMouseKind::Release, client, 1);
}

// The middle of the k-th of n buttons of the program's message dialog: a
// centred row of 75 x 23 buttons 6 apart, 12 above the bottom.
POINT ButtonCentre(HWND dialog, int k, int n) {
    RECT client;
    GetClientRect(dialog, &client);
    // Two buttons make a row of 2 * 75 + 6 = 156. In a client area 300 wide the row starts at 72,
    // and button k = 1, counted from zero, has its middle at 72 + 81 + 37 = 190. The 81 is a
    // button and its gap, the 37 half a button, and the 11 below half its height.
    const int row = n * 75 + (n - 1) * 6;
    return POINT{(client.Width() - row) / 2 + k * 81 + 37, client.Height() - 12 - 11};
}

TEST_F(Dialogs, TheProgramsMessageDialogIsAModalLayerWindow) {
    // Puts the program's real dialogs in place of the scripted ones. Nothing is answered by script
    // here, so each case has to close its window through input.
    const ServiceScope<DialogService, SetDialogService> scope(std::make_shared<DesktopDialogs>());
    struct Case {
        const char* name;
        // Asking blocks until the dialog is closed, so it is stored as a function and run only
        // after the idle hook that will act on the dialog has been set.
        std::function<int()> ask;
        const char* title;
        std::function<void(HWND dialog)> act;
        int result;
    };
    const auto dlg = [](const char* text, TMsgDlgType type, TMsgDlgButtons buttons) {
        // Captures by value because the function runs after dlg has returned and its parameters
        // are gone. The 77 is the help context that the Help case expects to see asked for.
        return [=] { return MessageDlg(text, type, buttons, 77); };
    };
    const auto box = [](UINT type) {
        return [=] { return MessageBoxA(nullptr, "Box", "Caption", type); };
    };
    // Together the cases fix which button a key means. Return takes OK, or Yes when there is none,
    // unless a box names another default. Escape and the close box take Cancel, Escape falling
    // back to No and then to OK.
    const Case cases[] = {
        {"Return presses Yes when there is no OK", dlg("Save?", mtConfirmation, mbYesNoCancel),
         "Confirm", [](HWND) { Key(VK_RETURN, u"\r"); }, mrYes},
        {"Return presses OK", dlg("Done.", mtInformation, mbOKCancel), "Information",
         [](HWND) { Key(VK_RETURN, u"\r"); }, mrOk},
        {"Escape presses Cancel", dlg("Go on?", mtWarning, mbOKCancel), "Warning",
         [](HWND) { Key(VK_ESCAPE, u"\x1b"); }, mrCancel},
        {"Escape presses No without Cancel",
         dlg("Sure?", mtConfirmation, TMsgDlgButtons{mbYes, mbNo}), "Confirm",
         [](HWND) { Key(VK_ESCAPE, u"\x1b"); }, mrNo},
        {"Tab moves to the next button", dlg("Failed.", mtError, mbAbortRetryIgnore), "Error",
         [](HWND) {
             // The focus starts on Abort, the first in the row, so one Tab reaches Retry and
             // Return presses the focused button.
             Key(VK_TAB, u"\t");
             Key(VK_RETURN, u"\r");
         },
         mrRetry},
        {"an underlined letter presses its button",
         dlg("All?", mtConfirmation, mbYesAllNoAllCancel), "Confirm", [](HWND) { Key('O', u"o"); },
         mrNoToAll},
        {"a click on the second button", dlg("Click", mtWarning, mbOKCancel), "Warning",
         [](HWND d) { Click(d, ButtonCentre(d, 1, 2)); }, mrCancel},
        {"the close box", dlg("Close", mtWarning, mbOKCancel), "Warning",
         [](HWND d) { PostMessageA(d, WM_CLOSE, 0, 0); }, mrCancel},
        {"a box's second default", box(MB_YESNOCANCEL | MB_DEFBUTTON2), "Caption",
         [](HWND) { Key(VK_RETURN, u"\r"); }, IDNO},
        {"a box's close box is its Cancel", box(MB_YESNOCANCEL), "Caption",
         [](HWND d) { PostMessageA(d, WM_CLOSE, 0, 0); }, IDCANCEL},
        {"Help asks for help and stays open",
         dlg("Help?", mtInformation, TMsgDlgButtons{mbOK, mbHelp}), "Information",
         [](HWND) {
             Key('H', u"h");
             // The help request is checked at a later idle, once the dialog has handled the H key.
             // Help leaves the dialog open, so this second hook must also close it or the case
             // would never return.
             LayerTest::OnModalIdle([] {
                 EXPECT_EQ(LayerTest::Help().requests, (std::vector<AnsiString>{"context 77"}));
                 Key(VK_ESCAPE, u"\x1b"); // OK is the cancel button here
             });
         },
         mrOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh owner, and it must be the active window before the dialog is
        // asked for, since the checks below expect it to be disabled meanwhile and active again
        // afterwards.
        HWND owner = wintest::Top(0, 0, 300, 200, WS_POPUP | WS_VISIBLE);
        ASSERT_EQ(GetActiveWindow(), owner);
        HWND seen = nullptr;
        std::string title;
        // Starts as true so that the check for a disabled owner fails if the hook never ran.
        bool ownerEnabled = true;
        // Runs inside the ask call below, so the locals it captures by reference are still alive.
        // Title and owner state are read before acting, because afterwards the dialog is destroyed
        // and the owner enabled again.
        LayerTest::OnModalIdle([&] {
            seen = GetActiveWindow();
            char text[64] = {};
            GetWindowTextA(seen, text, sizeof text);
            title = text;
            ownerEnabled = IsWindowEnabled(owner) != FALSE;
            c.act(seen);
        });
        EXPECT_EQ(c.ask(), c.result);
        EXPECT_NE(seen, owner);
        EXPECT_EQ(title, c.title);
        EXPECT_FALSE(ownerEnabled);
        EXPECT_FALSE(IsWindow(seen));
        EXPECT_TRUE(IsWindowEnabled(owner));
        EXPECT_EQ(GetActiveWindow(), owner);
        // The Help case compares the whole list of requests, so none may be left over from one
        // case to the next.
        LayerTest::Help().requests.clear();
        DestroyWindow(owner);
    }
}

TEST_F(Dialogs, ToolkitDialogsRunTheirOwnLoopWhileTheQueueIsServed) {
    const ServiceScope<DialogService, SetDialogService> scope(std::make_shared<DesktopDialogs>());
    const qvtest::TempFolder folder;
    const std::string file = folder.File("m\xC3\xA4ssung.raw");
    ASSERT_TRUE(qvtest::WriteFile(file, "x"));
    HWND top = wintest::Top(0, 0, 300, 200, WS_POPUP | WS_VISIBLE);
    // The dialog is answered from a layer message: only a queue served
    // while the toolkit's dialog runs gets it answered.
    std::vector<std::string> loops;
    // Read when the message is handled, not when it is posted, so it must be set before each
    // Execute and point to text that outlives it. Null refuses the dialog.
    const char* answer = nullptr;
    wintest::Handlers()[top] = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_USER) {
            // Notes which loop was running when the message arrived, which is the proof that it
            // was served from within the toolkit's dialog.
            loops.push_back(LayerTest::InnermostLoop());
            LayerTest::AnswerToolkitDialog(answer);
            return 0;
        }
        return DefWindowProcA(h, m, w, l);
    };
    LayerTest::Pump();
    LayerTest::PumpFromToolkit(true);

    TOpenDialog open(nullptr);
    open.SetFilter("Raw files|*.raw|All files (*.*)|*.*");
    open.SetInitialDir(AnsiString(folder.Path()));
    answer = file.c_str();
    // Posted and not sent: a sent message would run the handler at once, before there is a dialog
    // to answer. Each Execute needs its own post, made just before it.
    PostMessageA(top, WM_USER, 0, 0);
    const bool opened = open.Execute();

    TColorDialog colour(nullptr);
    answer = "#102030";
    PostMessageA(top, WM_USER, 0, 0);
    const bool coloured = colour.Execute();
    TColorDialog refused(nullptr);
    refused.SetColor(clGreen);
    answer = nullptr;
    PostMessageA(top, WM_USER, 0, 0);
    const bool refusedColour = refused.Execute();

    TFontDialog font(nullptr);
    font.GetFont()->SetName("DejaVu Sans");
    font.GetFont()->SetSize(14);
    font.GetFont()->SetStyle(TFontStyles() << fsBold);
    answer = "Liberation Sans";
    PostMessageA(top, WM_USER, 0, 0);
    const bool fontChosen = font.Execute();
    // Switched off before any check, as a failing ASSERT leaves the test at once and would skip
    // it. For the same reason the results above are only stored.
    LayerTest::PumpFromToolkit(false);

    EXPECT_EQ(loops, (std::vector<std::string>{"toolkit file dialog", "toolkit colour dialog",
                                               "toolkit colour dialog", "toolkit font dialog"}));
    ASSERT_TRUE(opened);
    EXPECT_EQ(Names(open.GetFiles()), (std::vector<std::string>{file}));
    EXPECT_EQ(open.GetFilterIndex(), 1);
    ASSERT_TRUE(coloured);
    // "#102030" is red 0x10, green 0x20 and blue 0x30. A TColor keeps red in the lowest byte, so
    // the value is 0x302010.
    EXPECT_EQ(colour.GetColor(), static_cast<TColor>(RGB(0x10, 0x20, 0x30)));
    EXPECT_FALSE(refusedColour);
    EXPECT_EQ(refused.GetColor(), clGreen);
    ASSERT_TRUE(fontChosen);
    EXPECT_EQ(font.GetFont()->GetName(), "Liberation Sans");
    // The answer names only a font family, so the size and the bold style must come through from
    // the font the dialog started with.
    EXPECT_EQ(font.GetFont()->GetSize(), 14);
    EXPECT_TRUE(font.GetFont()->GetStyle() == TFontStyles() << fsBold);
    EXPECT_EQ(LayerTest::InnermostLoop(), "");
}

TEST_F(Dialogs, ShowMessageIsTheServiceUnlessAHandlerIsInstalled) {
    {
        // Takes over ShowMessage until the end of this block, which is why the block exists: the
        // call after it must reach the service again.
        qvtest::MessageRecorder recorder;
        ShowMessage("recorded");
        EXPECT_EQ(recorder.shown, std::vector<AnsiString>{"recorded"});
    }
    LayerTest::Dialogs().Answer("shown", mrOk);
    ShowMessage("shown");
    // A single entry also shows that "recorded" went to the handler alone.
    ASSERT_EQ(LayerTest::Dialogs().log.size(), 1u);
    EXPECT_EQ(LayerTest::Dialogs().log[0].Text, "shown");
}

TEST_F(Dialogs, UnansweredDialogAborts) {
    // The threadsafe style starts the test program afresh for each death test instead of only
    // forking, which matters in a process where other threads may be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // An answer is waiting but matches neither dialog, so the abort must come from the lack of a
    // match and not just from an empty script.
    LayerTest::Dialogs().Answer("Something else", mrOk);
    EXPECT_DEATH(MessageDlg("Delete every trace?", mtWarning, mbYesNoCancel, 0),
                 "unanswered dialog: Delete every trace\\?");
    EXPECT_DEATH(
        {
            TOpenDialog open(nullptr);
            open.Execute();
        },
        "unanswered dialog: Open");
}

// Bars separate texts and pattern lists in turn, and semicolons separate the patterns within a
// list. No window is needed, hence no fixture.
TEST(DialogFilters, SplitAtBarsAndSemicolons) {
    struct Case {
        const char* name;
        const char* filter;
        std::vector<std::pair<std::string, std::vector<std::string>>> entries;
    };
    // Take "Data|;*.raw;; ;*.qvl ;": the list splits into six pieces, four of them empty or blank,
    // and "*.qvl " loses its trailing blank, which leaves two patterns. Texts are not trimmed. An
    // entry whose patterns are all blank stays, so that "Raw" remains the second entry.
    const Case cases[] = {
        {"the main window's filter, a blank before a pattern",
         "Quarvel Files|*.raw;*.rsp;*.qvl; *.pat|All files (*.*)|*.*",
         {{"Quarvel Files", {"*.raw", "*.rsp", "*.qvl", "*.pat"}}, {"All files (*.*)", {"*.*"}}}},
        {"empty", "", {}},
        {"closing bar", "Text|*.txt|", {{"Text", {"*.txt"}}}},
        {"text without patterns is no entry", "Text|*.txt|Orphan", {{"Text", {"*.txt"}}}},
        {"empty and blank patterns dropped",
         "Data|;*.raw;; ;*.qvl ;",
         {{"Data", {"*.raw", "*.qvl"}}}},
        {"entry without patterns kept in place",
         "None| |Raw|*.raw",
         {{"None", {}}, {"Raw", {"*.raw"}}}},
        {"blanks inside a text kept", " Two words |a b.c", {{" Two words ", {"a b.c"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<std::string, std::vector<std::string>>> got;
        for (const TFileFilter& f : SplitFilter(c.filter)) {
            std::vector<std::string> patterns;
            for (const AnsiString& p : f.Patterns) {
                patterns.push_back(p.std_str());
            }
            got.emplace_back(f.Text.std_str(), patterns);
        }
        EXPECT_EQ(got, c.entries);
    }
}

TEST_F(Dialogs, FilterIndexStartsAtOneAndStaysInRange) {
    // The index the program sets, the one the service is shown, the one the user picks (0 leaves
    // it as it was) and the one the dialog holds afterwards.
    struct Case {
        const char* name;
        int given;
        int asked;
        int answered;
        int after;
    };
    // There are three filters. An index out of range on the way in goes to the first, so 5 is
    // asked as 1, but a choice past the end on the way back goes to the last, so 9 becomes 3.
    const Case cases[] = {
        {"first", 1, 1, 0, 1},
        {"second", 2, 2, 0, 2},
        {"zero shows the first", 0, 1, 0, 1},
        {"past the end shows the first", 5, 1, 0, 1},
        {"the user's choice", 1, 1, 3, 3},
        {"a choice past the end", 1, 1, 9, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        struct Recorder : ScriptedDialogs {
            int asked = 0;
            bool ChooseFiles(TFileRequest& request) override {
                // Must be read before the base class runs, as that may write the scripted choice
                // into the same request.
                asked = request.FilterIndex;
                return ScriptedDialogs::ChooseFiles(request);
            }
        };
        // Created anew for each case, so no answer or index carries over, and kept here so that
        // the index can be read after Execute.
        auto recorder = std::make_shared<Recorder>();
        const ServiceScope<DialogService, SetDialogService> scope(recorder);
        recorder->AnswerFiles("Open", {"/tmp/a.raw"}, c.answered);
        TOpenDialog open(nullptr);
        open.SetFilter("A|*.a|B|*.b|C|*.c");
        open.SetFilterIndex(c.given);
        ASSERT_TRUE(open.Execute());
        EXPECT_EQ(recorder->asked, c.asked);
        EXPECT_EQ(open.GetFilterIndex(), c.after);
    }
}

// A context's page is "help/<number>.html" in the help file's folder. Failing that the contents
// page is used, and failing that the result is empty.
TEST(HelpPages, LookedUpBesideTheHelpFile) {
    const qvtest::TempFolder withPages;
    std::filesystem::create_directory(withPages.File("help"));
    ASSERT_TRUE(qvtest::WriteFile(withPages.File("help/index.html"), "<html/>"));
    ASSERT_TRUE(qvtest::WriteFile(withPages.File("help/1750.html"), "<html/>"));
    const qvtest::TempFolder onlyAPage;
    std::filesystem::create_directory(onlyAPage.File("help"));
    ASSERT_TRUE(qvtest::WriteFile(onlyAPage.File("help/7.html"), "<html/>"));
    const qvtest::TempFolder empty;
    struct Case {
        const char* name;
        std::string helpFile;
        int context;
        std::string page;
    };
    // The help file itself is never created: only the folder it names matters.
    const std::string file = withPages.File("QuarvelViewer.hlp");
    // In the first folder 42 has no page of its own and falls back to the contents, as does -3.
    // The second folder has a page for 7 but no contents, so 7 is found while 0 finds nothing.
    const Case cases[] = {
        {"contents", file, 0, withPages.File("help/index.html")},
        {"a context's page", file, 1750, withPages.File("help/1750.html")},
        {"a context without a page finds the contents", file, 42,
         withPages.File("help/index.html")},
        {"a negative context", file, -3, withPages.File("help/index.html")},
        {"a page without contents", onlyAPage.File("x.hlp"), 7, onlyAPage.File("help/7.html")},
        {"no contents at all", onlyAPage.File("x.hlp"), 0, ""},
        {"no help folder", empty.File("x.hlp"), 1750, ""},
        {"no help file named", "", 1750, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HelpPage(c.helpFile, c.context).std_str(), c.page);
    }
}

TEST_F(Help, OpensPagesThroughTheShellElseSaysSo) {
    const qvtest::TempFolder folder;
    std::filesystem::create_directory(folder.File("help"));
    ASSERT_TRUE(qvtest::WriteFile(folder.File("help/index.html"), "<html/>"));
    auto shell = std::make_shared<ScriptedShell>();
    const ServiceScope<ShellService, SetShellService> shellScope(shell);
    FileHelp help;

    SetHelpFileName(AnsiString(folder.File("QuarvelViewer.hlp")));
    EXPECT_TRUE(help.Contents());
    // There is no page for 8, so the contents page is opened a second time.
    EXPECT_TRUE(help.ContextPopup(8, POINT{5, 5}));
    EXPECT_EQ(shell->opened, (std::vector<AnsiString>{folder.File("help/index.html"),
                                                      folder.File("help/index.html")}));

    // No page, or a shell that cannot open it: the user is told.
    LayerTest::Dialogs().Answer("Help is not available.", mrOk);
    LayerTest::Dialogs().Answer("Help is not available.", mrOk);
    // From here the shell refuses. Context 1750 still finds the contents page and tries it,
    // whereas the call after the file name is cleared finds no page at all. Both must end in the
    // same message.
    shell->answer = false;
    EXPECT_FALSE(help.Context(1750));
    SetHelpFileName("");
    EXPECT_FALSE(help.Contents());
    ASSERT_EQ(LayerTest::Dialogs().log.size(), 2u);
    EXPECT_EQ(LayerTest::Dialogs().log[1].Text, "Help is not available.");
    EXPECT_EQ(LayerTest::Dialogs().log[1].Buttons, "OK");
    // Two pages opened and one attempt refused. The last call had no page to hand over, so it
    // never reached the shell.
    EXPECT_EQ(shell->opened.size(), 3u);
}

TEST_F(Help, TheHelpFunctionIsTheServiceUntilReplaced) {
    EXPECT_TRUE(InvokeHelp(1750));
    int asked = 0;
    // The function captures a local by reference, so it must be removed again before the test
    // ends. Its false is what InvokeHelp returns.
    SetHelpFunction([&](int context) {
        asked = context;
        return false;
    });
    EXPECT_FALSE(InvokeHelp(12));
    SetHelpFunction(nullptr);
    EXPECT_TRUE(InvokeHelp(13));
    EXPECT_EQ(asked, 12);
    // Context 12 is absent because the installed function took the place of the service and did
    // not merely run before it.
    EXPECT_EQ(LayerTest::Help().requests, (std::vector<AnsiString>{"context 1750", "context 13"}));
}

} // namespace
