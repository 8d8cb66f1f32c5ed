// Dialogs and help through their services: what each dialog asks, what its
// answer does, and where help is looked for.

#include "WindowTestSupport.h"

#include "platform/gui/Buttons.h"
#include "platform/gui/ComCtrlsPages.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Services.h"
#include "platform/gui/StdCtrls.h"
#include "platform/rtl/ServiceScope.h"

#include "tests/support/CommonTest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using wintest::LayerFixture;

class Dialogs : public LayerFixture {};
class Help : public LayerFixture {};

std::vector<std::string> Names(const TStrings* list) {
    std::vector<std::string> names;
    for (int i = 0; i < list->Count(); ++i) {
        names.push_back(list->Get(i).std_str());
    }
    return names;
}

void Key(UINT vk, const char16_t* text = nullptr) {
    RawKeyInput(true, vk, 0, false, text);
    RawKeyInput(false, vk);
}

// A click at a point of a window's client area.
void Click(HWND hwnd, POINT client) {
    ClientToScreen(hwnd, &client);
    RawMouseInput(RawMouseKind::Press, client, 1);
    RawMouseInput(RawMouseKind::Release, client, 1);
}

// A click on the middle of the named button of the dialog whose window is
// active.
void ClickButton(const char* name) {
    TCustomForm* dialog = Screen->GetActiveForm();
    ASSERT_NE(dialog, nullptr);
    auto* button = dynamic_cast<TButton*>(dialog->FindComponent(name));
    ASSERT_NE(button, nullptr) << name;
    Click(button->GetHandle(), POINT{button->GetWidth() / 2, button->GetHeight() / 2});
}

// The parts of the real message dialog, as its components name them.
std::string PartList(TForm* dialog, std::string (*what)(TComponent*)) {
    std::string list;
    for (int i = 0; i < dialog->ComponentCount(); ++i) {
        list += (i == 0 ? "" : ",") + what(dialog->Components(i));
    }
    return list;
}

std::string NameOf(TComponent* c) {
    return c->GetName().std_str();
}

std::string ButtonText(TComponent* c) {
    auto* b = dynamic_cast<TButton*>(c);
    return b == nullptr ? "-" : b->GetCaption().std_str();
}

std::string ButtonAnswer(TComponent* c) {
    auto* b = dynamic_cast<TButton*>(c);
    std::string mark = b == nullptr ? "-" : std::to_string(b->GetModalResult());
    if (b != nullptr && b->GetDefault()) {
        mark += "d";
    }
    if (b != nullptr && b->GetCancel()) {
        mark += "c";
    }
    return mark;
}

// The real dialog's parts: names, captions, results, default and cancel
// buttons, layout and picture.
void CheckRealDialogParts() {
    const AnsiString title = ApplicationTitle();
    struct Case {
        const char* name;
        TMsgDlgType type;
        TMsgDlgButtons buttons;
        AnsiString caption;
        const char* names;
        const char* captions;
        const char* answers; // modal result, d default, c cancel
        COLORREF picture;    // at (8, 24) of the picture; CLR_INVALID: none
    };
    const COLORREF blue = RGB(0x20, 0x60, 0xD0);
    const Case cases[] = {
        {"warning, yes no cancel", mtWarning, mbYesNoCancel, "Warning",
         "Image,Message,Yes,No,Cancel", "-,-,&Yes,&No,Cancel", "-,-,6d,7,2c",
         RGB(0xFF, 0xD4, 0x00)},
        {"error, abort retry ignore: the first is the default, none cancels", mtError,
         mbAbortRetryIgnore, "Error", "Image,Message,Abort,Retry,Ignore",
         "-,-,&Abort,&Retry,&Ignore", "-,-,3d,4,5", RGB(0xD0, 0x10, 0x10)},
        {"information, OK and help", mtInformation, TMsgDlgButtons{mbOK, mbHelp}, "Information",
         "Image,Message,OK,Help", "-,-,OK,&Help", "-,-,1dc,0", blue},
        {"confirmation, the to-all buttons", mtConfirmation, mbYesAllNoAllCancel, "Confirm",
         "Image,Message,Yes,No,Cancel,NoToAll,YesToAll",
         "-,-,&Yes,&No,Cancel,N&o to All,Yes to &All", "-,-,6d,7,2c,9,10", blue},
        {"custom, all and no", mtCustom, TMsgDlgButtons{mbAll, mbNo}, title, "Image,Message,No,All",
         "-,-,&No,&All", "-,-,7dc,8", CLR_INVALID},
        {"every button", mtWarning,
         TMsgDlgButtons{mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll,
                        mbYesToAll, mbHelp},
         "Warning", "Image,Message,Yes,No,OK,Cancel,Abort,Retry,Ignore,All,NoToAll,YesToAll,Help",
         "-,-,&Yes,&No,OK,Cancel,&Abort,&Retry,&Ignore,&All,N&o to All,Yes to &All,&Help",
         "-,-,6,7,1d,2c,3,4,5,8,9,10,0", RGB(0xFF, 0xD4, 0x00)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<TForm> dialog(
            CreateMessageDialog("A message long enough to need more than one line when it is "
                                "wrapped at the width the dialog gives its text.",
                                c.type, c.buttons));
        EXPECT_EQ(dialog->GetOwner(), static_cast<TComponent*>(Application));
        EXPECT_EQ(dialog->GetCaption(), c.caption);
        EXPECT_EQ(dialog->GetBorderStyle(), bsDialog);
        EXPECT_EQ(dialog->GetPosition(), poScreenCenter);
        EXPECT_EQ(PartList(dialog.get(), NameOf), c.names);
        EXPECT_EQ(PartList(dialog.get(), ButtonText), c.captions);
        EXPECT_EQ(PartList(dialog.get(), ButtonAnswer), c.answers);
        auto* message = dynamic_cast<TLabel*>(dialog->FindComponent("Message"));
        auto* image = dynamic_cast<TImage*>(dialog->FindComponent("Image"));
        ASSERT_NE(message, nullptr);
        ASSERT_NE(image, nullptr);
        EXPECT_TRUE(message->GetWordWrap());
        EXPECT_GE(message->GetHeight(), 26); // wrapped: two lines at least
        EXPECT_LE(message->GetLeft() + message->GetWidth(), dialog->GetClientWidth());
        // The buttons: one row below the text, centred, apart.
        std::vector<TButton*> row;
        for (int i = 0; i < dialog->ComponentCount(); ++i) {
            if (auto* b = dynamic_cast<TButton*>(dialog->Components(i))) {
                row.push_back(b);
            }
        }
        ASSERT_FALSE(row.empty());
        for (std::size_t i = 0; i < row.size(); ++i) {
            EXPECT_EQ(row[i]->GetTop(), row[0]->GetTop());
            EXPECT_GE(row[i]->GetTop(), message->GetTop() + message->GetHeight());
            if (i > 0) {
                EXPECT_GT(row[i]->GetLeft(), row[i - 1]->GetLeft() + row[i - 1]->GetWidth());
            }
        }
        const int left = row.front()->GetLeft();
        const int right =
            dialog->GetClientWidth() - (row.back()->GetLeft() + row.back()->GetWidth());
        EXPECT_LE(std::abs(left - right), 1);
        // The type's picture, as the shown dialog draws it.
        EXPECT_EQ(image->GetVisible(), c.picture != CLR_INVALID);
        dialog->Show();
        LayerTest::Pump();
        const CapturedImage shot = LayerTest::Capture(dialog->GetHandle());
        if (c.picture != CLR_INVALID) {
            const int scale = LayerTest::LayerScale();
            EXPECT_EQ(shot.At(image->GetLeft() + 8 * scale, image->GetTop() + 24 * scale),
                      c.picture);
            EXPECT_GT(message->GetLeft(), image->GetLeft() + image->GetWidth());
        } else {
            EXPECT_EQ(message->GetLeft(), image->GetLeft());
        }
    }
    // A box shows its buttons in Windows' order, Retry before Cancel.
    const std::unique_ptr<TForm> box(
        CreateMessageDialog(MessageBoxRequest("Failed.", "Disk", MB_RETRYCANCEL | MB_DEFBUTTON2)));
    EXPECT_EQ(box->GetCaption(), "Disk");
    EXPECT_EQ(PartList(box.get(), NameOf), "Image,Message,Retry,Cancel");
    EXPECT_EQ(PartList(box.get(), ButtonAnswer), "-,-,4,2dc");
}

TEST_F(Dialogs, Script) {
    ScriptedDialogs& script = LayerTest::Dialogs();
    const qvtest::TempFolder folder;
    const std::string existing = folder.File("report.qvl");
    ASSERT_TRUE(qvtest::WriteFile(existing, "x"));
    // Non-ASCII names are the file system's bytes (UTF-8 here), not text.
    const std::string accented = folder.File("m\xC3\xA4ssung.raw");

    script.Answer("Save changes", mrNo);                 // part of the text
    script.Answer("Warning", mrOk);                      // the title
    script.Answer("File Open Error", IDOK);              // a box's caption
    script.Answer("Plain box", mrCancel);                // closed, no Cancel button
    script.Answer("Hello", mrOk);                        // ShowMessage's text
    script.Answer("Disk error", IDRETRY);                // a box's caption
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
    EXPECT_EQ(MessageBoxA(nullptr, "Plain box", nullptr, MB_YESNO | MB_ICONQUESTION), IDNO);
    ShowMessage("Hello");
    EXPECT_EQ(MessageBoxA(nullptr, "Not ready.", "Disk error", MB_RETRYCANCEL), IDRETRY);

    TOpenDialog open(nullptr);
    open.SetFilter("Quarvel Files|*.raw;*.qvl|All files (*.*)|*.*");
    open.SetOptions(TOpenOptions{ofAllowMultiSelect, ofFileMustExist});
    ASSERT_TRUE(open.Execute());
    EXPECT_EQ(Names(open.GetFiles()), (std::vector<std::string>{accented, existing}));
    EXPECT_EQ(open.GetFileName(), AnsiString(accented));
    EXPECT_EQ(open.GetFilterIndex(), 2);

    TOpenDialog load(nullptr);
    load.SetTitle("Load");
    load.SetFileName("kept.raw");
    EXPECT_FALSE(load.Execute());
    EXPECT_EQ(load.GetFileName(), "kept.raw");
    EXPECT_EQ(load.GetFiles()->Count(), 0);

    TSaveDialog save(nullptr);
    save.SetOptions(TOpenOptions{ofOverwritePrompt});
    ASSERT_TRUE(save.Execute());
    EXPECT_EQ(save.GetFileName(), AnsiString(existing));

    TColorDialog colour(nullptr);
    ASSERT_TRUE(colour.Execute());
    EXPECT_EQ(colour.GetColor(), clRed);

    TFontDialog font(nullptr);
    font.GetFont()->SetColor(clBlue);
    ASSERT_TRUE(font.Execute());
    EXPECT_EQ(font.GetFont()->GetName(), "Arial");
    EXPECT_EQ(font.GetFont()->GetSize(), 12);
    EXPECT_TRUE(font.GetFont()->GetStyle() == TFontStyles() << fsBold);
    EXPECT_EQ(font.GetFont()->GetColor(), clBlue);

    const AnsiString replace =
        AnsiString(existing) + " already exists.\nDo you want to replace it?";
    const AnsiString title = ApplicationTitle();
    EXPECT_EQ(title, "window_tests");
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
        {"message", "Disk error", "Not ready.", "Retry,Cancel", IDRETRY}, // a box's order
        {"open", "Open", "Open", "", mrOk},
        {"open", "Load", "Load", "", mrCancel},
        {"save", "Save As", "Save As", "", mrOk},
        {"message", "Save As", replace, "Yes,No", mrNo},
        {"save", "Save As", "Save As", "", mrOk},
        {"message", "Save As", replace, "Yes,No", mrYes},
        {"color", "Color", "Color", "", mrOk},
        {"font", "Font", "Font", "", mrOk},
    };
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

    // The real dialog, built by CreateMessageDialog and shown by the
    // program's service: its parts, and what its buttons answer.
    CheckRealDialogParts();
    const ServiceScope<DialogService, SetDialogService> real(std::make_shared<DesktopDialogs>());
    struct Press {
        const char* name;
        std::function<int()> ask;
        const char* button;
        int result;
    };
    const Press presses[] = {
        {"Yes to All", [] { return MessageDlg("All?", mtConfirmation, mbYesAllNoAllCancel, 0); },
         "YesToAll", mrYesToAll},
        {"N&o to All", [] { return MessageDlg("All?", mtConfirmation, mbYesAllNoAllCancel, 0); },
         "NoToAll", mrNoToAll},
        {"a box's Ignore",
         [] { return MessageBoxA(nullptr, "Failed.", nullptr, MB_ABORTRETRYIGNORE); }, "Ignore",
         IDIGNORE},
        {"a box's Retry", [] { return MessageBoxA(nullptr, "Failed.", "Disk", MB_RETRYCANCEL); },
         "Retry", IDRETRY},
        {"ShowMessage's OK",
         [] {
             ShowMessage("Shown");
             return static_cast<int>(mrOk);
         },
         "OK", mrOk},
    };
    for (const Press& p : presses) {
        SCOPED_TRACE(p.name);
        bool clicked = false;
        LayerTest::OnModalIdle([&] {
            ClickButton(p.button);
            clicked = true;
        });
        EXPECT_EQ(p.ask(), p.result);
        EXPECT_TRUE(clicked);
        EXPECT_EQ(Screen->GetActiveForm(), nullptr);
    }
    // Placed where MessageDlgPos asks, else centred in the work area.
    RECT placed{};
    RECT centred{};
    LayerTest::OnModalIdle([&] {
        GetWindowRect(GetActiveWindow(), &placed);
        ClickButton("OK");
    });
    MessageDlgPos("Here.", mtInformation, TMsgDlgButtons{mbOK}, 0, 10, 20);
    LayerTest::OnModalIdle([&] {
        GetWindowRect(GetActiveWindow(), &centred);
        ClickButton("OK");
    });
    MessageDlg("Centred.", mtInformation, TMsgDlgButtons{mbOK}, 0);
    EXPECT_EQ(placed.Left, 10);
    EXPECT_EQ(placed.Top, 20);
    RECT work{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_LE(std::abs((centred.Left + centred.Right) - (work.Left + work.Right)), 1);
    EXPECT_LE(std::abs((centred.Top + centred.Bottom) - (work.Top + work.Bottom)), 1);
    EXPECT_EQ(script.log.size(), std::size(expected)); // the script was not asked
}

TEST_F(Dialogs, BoxesAndDialogsAskWhatTheirCallerMeant) {
    struct Case {
        const char* name;
        UINT type;
        const char* buttons;
        TMsgDlgType kind;
        TMsgDlgBtn defaultButton;
    };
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
            buttons += AnsiString(buttons.IsEmpty() ? "" : ",") + ButtonName(b);
        }
        EXPECT_EQ(buttons.std_str(), c.buttons);
        EXPECT_EQ(r.Type, c.kind);
        EXPECT_TRUE(r.HasDefault);
        EXPECT_EQ(r.Default, c.defaultButton);
        EXPECT_EQ(r.Title, "caption");
    }
    // Every button's name, caption and result, in the row's order.
    const std::vector<TMsgDlgBtn> row =
        ButtonRow(TMsgDlgButtons{mbHelp, mbYesToAll, mbNoToAll, mbAll, mbIgnore, mbRetry, mbAbort,
                                 mbCancel, mbOK, mbNo, mbYes});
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
    EXPECT_EQ(DialogCaption(mtCustom), "Quarvel File Viewer");
    EXPECT_EQ(MessageBoxRequest("t", nullptr, MB_OK).Title, "Quarvel File Viewer");
}

TEST_F(Dialogs, TheProgramsMessageDialogIsAModalLayerWindow) {
    const ServiceScope<DialogService, SetDialogService> scope(std::make_shared<DesktopDialogs>());
    struct Case {
        const char* name;
        std::function<int()> ask;
        const char* title;
        std::function<void(HWND dialog)> act;
        int result;
    };
    const auto dlg = [](const char* text, TMsgDlgType type, TMsgDlgButtons buttons) {
        return [=] { return MessageDlg(text, type, buttons, 77); };
    };
    const auto box = [](UINT type) {
        return [=] { return MessageBoxA(nullptr, "Box", "Caption", type); };
    };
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
             Key(VK_TAB, u"\t");
             Key(VK_RETURN, u"\r");
         },
         mrRetry},
        {"an underlined letter presses its button",
         dlg("All?", mtConfirmation, mbYesAllNoAllCancel), "Confirm", [](HWND) { Key('O', u"o"); },
         mrNoToAll},
        {"a click on the second button", dlg("Click", mtWarning, mbOKCancel), "Warning",
         [](HWND) { ClickButton("Cancel"); }, mrCancel},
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
             LayerTest::OnModalIdle([] {
                 EXPECT_EQ(LayerTest::Help().requests, (std::vector<AnsiString>{"context 77"}));
                 Key(VK_ESCAPE, u"\x1b"); // OK is the cancel button here
             });
         },
         mrOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND owner = wintest::Top(0, 0, 300, 200, WS_POPUP | WS_VISIBLE);
        ASSERT_EQ(GetActiveWindow(), owner);
        HWND seen = nullptr;
        std::string title;
        bool ownerEnabled = true;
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
        LayerTest::Help().requests.clear();
        DestroyWindow(owner);
    }
}

// The message wraps only where its line would pass the dialog's text
// width: a short one stays on one line, a long one fills its lines. The
// text is measured in the font the dialog draws it in, which on a finer
// screen is scaled with the dialog.
TEST_F(Dialogs, MessageDialogTextWrapsOnlyAtItsWidth) {
    const std::string longText =
        "The file was changed by another program since it was loaded; its data on the screen is "
        "older than the data on the disk.";
    struct Case {
        const char* name;
        std::string text;
        bool oneLine;
    };
    const Case cases[] = {
        {"a short message", "Delete the file?", true},
        {"a short message with a full stop", "Help is not available.", true},
        {"a long message", longText, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<TForm> dialog(CreateMessageDialog(
            c.text.c_str(), mtConfirmation, TMsgDlgButtons{mbYes, mbNo, mbCancel, mbHelp}));
        auto* message = dynamic_cast<TLabel*>(dialog->FindComponent("Message"));
        ASSERT_NE(message, nullptr);
        TLabel oneLine(nullptr);
        oneLine.GetFont()->Assign(message->GetFont());
        const auto measure = [&oneLine](const std::string& text) {
            oneLine.SetCaption(text.c_str());
            return TPoint(oneLine.GetWidth(), oneLine.GetHeight());
        };
        const TPoint word = measure("Delete");
        const TPoint line = measure(c.text);
        if (c.oneLine) {
            EXPECT_EQ(message->GetHeight(), line.y);
            EXPECT_EQ(message->GetWidth(), line.x);
        } else {
            // Two lines or three at most, each far wider than a word.
            EXPECT_GT(message->GetHeight(), word.y);
            EXPECT_LE(message->GetHeight(), 3 * word.y);
            EXPECT_GT(message->GetWidth(), 4 * word.x);
            EXPECT_LT(message->GetWidth(), line.x);
        }
        EXPECT_LE(message->GetLeft() + message->GetWidth(), dialog->GetClientWidth());
    }
}

// The type's picture fills its place at the screen's scale, each of its
// pixels a square of the screen's, unsmoothed.
TEST_F(Dialogs, MessageDialogPictureGrowsWithTheScreen) {
    const int scale = LayerTest::LayerScale();
    for (TMsgDlgType type : {mtWarning, mtError, mtInformation, mtConfirmation}) {
        SCOPED_TRACE(static_cast<int>(type));
        const std::unique_ptr<TForm> dialog(
            CreateMessageDialog("Help is not available.", type, TMsgDlgButtons{mbOK}));
        auto* image = dynamic_cast<TImage*>(dialog->FindComponent("Image"));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->GetWidth(), 32 * scale);
        EXPECT_EQ(image->GetHeight(), 32 * scale);
        dialog->Show();
        LayerTest::Pump();
        const CapturedImage shot = LayerTest::Capture(dialog->GetHandle());
        TCanvas* picture = image->GetPicture()->GetBitmap()->GetCanvas();
        int wrong = 0;
        for (int y = 0; y < image->GetHeight(); ++y) {
            for (int x = 0; x < image->GetWidth(); ++x) {
                const COLORREF drawn = ColorToRGB(picture->GetPixel(x / scale, y / scale));
                wrong += shot.At(image->GetLeft() + x, image->GetTop() + y) != drawn ? 1 : 0;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// A box is at least as wide as its caption needs, however short the text
// below it is: a stacking window manager's title bar holds the window's
// icon, the title in the manager's own face (a fifth wider than the caption
// font in a common one) kept a button's width clear on either side, and
// minimise, maximise and close, which it draws for a box as well.
TEST_F(Dialogs, MessageBoxIsAsWideAsItsTitleNeeds) {
    NONCLIENTMETRICSA metrics{};
    metrics.cbSize = sizeof(metrics);
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0));
    const auto titleWidth = [&metrics](const char* title) {
        HDC dc = CreateCompatibleDC(nullptr);
        HFONT font = CreateFontIndirectA(&metrics.lfCaptionFont);
        HGDIOBJ old = SelectObject(dc, font);
        SIZE size{};
        GetTextExtentPoint32A(dc, title, static_cast<int>(std::strlen(title)), &size);
        SelectObject(dc, old);
        DeleteObject(font);
        DeleteDC(dc);
        return static_cast<int>(size.cx);
    };
    struct Case {
        const char* name;
        const char* title;
        const char* text;
        UINT type;
    };
    const Case cases[] = {
        {"an error over a short text", "File Open Error", "File Does Not Exist.", MB_ICONERROR},
        {"a question whose title is longer than its text",
         "Question about the measurement that was answered", "Go on?", MB_YESNO | MB_ICONQUESTION},
        {"a title without a picture", "A plain box whose title is long enough to matter", "Done.",
         MB_OK},
        {"the program's title over a short text", nullptr, "Help is not available.",
         MB_OK | MB_ICONINFORMATION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TMessageRequest request = MessageBoxRequest(c.text, c.title, c.type);
        const std::unique_ptr<TForm> box(CreateMessageDialog(request));
        box->Show();
        LayerTest::Pump();
        RECT window{};
        GetWindowRect(box->GetHandle(), &window);
        const int title = titleWidth(request.Title.c_str());
        const int button = GetSystemMetrics(SM_CXSIZE);
        EXPECT_GE(window.Width(), title + title / 5 + GetSystemMetrics(SM_CXSMICON) + 3 * button +
                                      2 * button + 2 * GetSystemMetrics(SM_CXEDGE));
        // The text and the buttons keep their places in the wider box.
        auto* message = dynamic_cast<TLabel*>(box->FindComponent("Message"));
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->GetTop(), 8 * LayerTest::LayerScale());
        EXPECT_LE(message->GetLeft() + message->GetWidth(), box->GetClientWidth());
    }
}

// Ctrl of Ctrl+O let go while the toolkit's Open dialog holds the keyboard
// is let go in the layer when the dialog ends: the next keys are plain.
TEST_F(Dialogs, AModifierLetGoDuringAToolkitDialogIsLetGoInTheLayer) {
    const ServiceScope<DialogService, SetDialogService> scope(std::make_shared<DesktopDialogs>());
    HWND top = wintest::Top(0, 0, 300, 200, WS_POPUP | WS_VISIBLE);
    SetActiveWindow(top);
    LayerTest::Pump();
    RawKeyInput(true, VK_CONTROL);
    LayerTest::Pump();
    ASSERT_LT(GetAsyncKeyState(VK_CONTROL), 0);
    TOpenDialog open(nullptr);
    LayerTest::AnswerToolkitDialog(nullptr);
    EXPECT_FALSE(open.Execute());
    LayerTest::Pump();
    EXPECT_GE(GetAsyncKeyState(VK_CONTROL), 0);
    EXPECT_GE(GetKeyState(VK_CONTROL), 0);
    DestroyWindow(top);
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
    const char* answer = nullptr;
    wintest::Handlers()[top] = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_USER) {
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
    LayerTest::PumpFromToolkit(false);

    EXPECT_EQ(loops, (std::vector<std::string>{"toolkit file dialog", "toolkit colour dialog",
                                               "toolkit colour dialog", "toolkit font dialog"}));
    ASSERT_TRUE(opened);
    EXPECT_EQ(Names(open.GetFiles()), (std::vector<std::string>{file}));
    EXPECT_EQ(open.GetFilterIndex(), 1);
    ASSERT_TRUE(coloured);
    EXPECT_EQ(colour.GetColor(), static_cast<TColor>(RGB(0x10, 0x20, 0x30)));
    EXPECT_FALSE(refusedColour);
    EXPECT_EQ(refused.GetColor(), clGreen);
    ASSERT_TRUE(fontChosen);
    EXPECT_EQ(font.GetFont()->GetName(), "Liberation Sans");
    EXPECT_EQ(font.GetFont()->GetSize(), 14);
    EXPECT_TRUE(font.GetFont()->GetStyle() == TFontStyles() << fsBold);
    EXPECT_EQ(LayerTest::InnermostLoop(), "");
}

// The colour dialog's options are kept; cdFullOpen changes nothing of what
// the toolkit's dialog offers or answers.
TEST_F(Dialogs, ColourDialogTakesFullOpen) {
    const ServiceScope<DialogService, SetDialogService> scope(std::make_shared<DesktopDialogs>());
    HWND top = wintest::Top(0, 0, 300, 200, WS_POPUP | WS_VISIBLE);
    const char* answer = nullptr;
    wintest::Handlers()[top] = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_USER) {
            LayerTest::AnswerToolkitDialog(answer);
            return 0;
        }
        return DefWindowProcA(h, m, w, l);
    };
    LayerTest::Pump();
    LayerTest::PumpFromToolkit(true);
    TColorDialog colour(nullptr);
    EXPECT_TRUE(colour.GetOptions().Empty());
    colour.SetOptions(TColorDialogOptions{cdFullOpen});
    colour.SetColor(clGreen);
    answer = "#405060";
    PostMessageA(top, WM_USER, 0, 0);
    const bool chosen = colour.Execute();
    answer = nullptr;
    PostMessageA(top, WM_USER, 0, 0);
    TColorDialog refused(nullptr);
    refused.SetOptions(TColorDialogOptions{cdFullOpen, cdAnyColor});
    refused.SetColor(clBlue);
    const bool refusedChosen = refused.Execute();
    LayerTest::PumpFromToolkit(false);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(colour.GetColor(), static_cast<TColor>(RGB(0x40, 0x50, 0x60)));
    EXPECT_TRUE(colour.GetOptions().Contains(cdFullOpen));
    EXPECT_FALSE(refusedChosen);
    EXPECT_EQ(refused.GetColor(), clBlue);
}

TEST_F(Dialogs, ShowMessageIsTheServiceUnlessAHandlerIsInstalled) {
    {
        qvtest::MessageRecorder recorder;
        ShowMessage("recorded");
        EXPECT_EQ(recorder.shown, std::vector<AnsiString>{"recorded"});
    }
    LayerTest::Dialogs().Answer("shown", mrOk);
    ShowMessage("shown");
    ASSERT_EQ(LayerTest::Dialogs().log.size(), 1u);
    EXPECT_EQ(LayerTest::Dialogs().log[0].Text, "shown");
}

TEST_F(Dialogs, UnansweredDialogAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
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

TEST(DialogFilters, SplitAtBarsAndSemicolons) {
    struct Case {
        const char* name;
        const char* filter;
        std::vector<std::pair<std::string, std::vector<std::string>>> entries;
    };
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
    struct Case {
        const char* name;
        int given;
        int asked;
        int answered;
        int after;
    };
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
                asked = request.FilterIndex;
                return ScriptedDialogs::ChooseFiles(request);
            }
        };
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
    const std::string file = withPages.File("QuarvelViewer.hlp");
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
    EXPECT_TRUE(help.ContextPopup(8, POINT{5, 5}));
    EXPECT_EQ(shell->opened, (std::vector<AnsiString>{folder.File("help/index.html"),
                                                      folder.File("help/index.html")}));

    // No page, or a shell that cannot open it: the user is told.
    LayerTest::Dialogs().Answer("Help is not available.", mrOk);
    LayerTest::Dialogs().Answer("Help is not available.", mrOk);
    shell->answer = false;
    EXPECT_FALSE(help.Context(1750));
    SetHelpFileName("");
    EXPECT_FALSE(help.Contents());
    ASSERT_EQ(LayerTest::Dialogs().log.size(), 2u);
    EXPECT_EQ(LayerTest::Dialogs().log[1].Text, "Help is not available.");
    EXPECT_EQ(LayerTest::Dialogs().log[1].Buttons, "OK");
    EXPECT_EQ(shell->opened.size(), 3u);
}

TEST_F(Help, TheHelpFunctionIsTheServiceUntilReplaced) {
    EXPECT_TRUE(InvokeHelp(1750));
    int asked = 0;
    SetHelpFunction([&](int context) {
        asked = context;
        return false;
    });
    EXPECT_FALSE(InvokeHelp(12));
    SetHelpFunction(nullptr);
    EXPECT_TRUE(InvokeHelp(13));
    EXPECT_EQ(asked, 12);
    EXPECT_EQ(LayerTest::Help().requests, (std::vector<AnsiString>{"context 1750", "context 13"}));
}

} // namespace

namespace {

using Connections = LayerFixture;

// The application's title and help file are the services' ones; its
// exception box is the dialog service's error box.
TEST_F(Connections, TitleHelpFileAndExceptionBoxAreTheApplications) {
    Application->SetTitle("Quarvel File Viewer");
    EXPECT_EQ(ApplicationTitle(), "Quarvel File Viewer");
    EXPECT_EQ(DialogCaption(mtCustom), "Quarvel File Viewer");
    EXPECT_EQ(MessageBoxRequest("t", nullptr, MB_OK).Title, "Quarvel File Viewer");
    SetApplicationTitle("Other");
    EXPECT_EQ(Application->GetTitle(), "Other");
    SetApplicationTitle("");
    EXPECT_EQ(Application->GetTitle(), "window_tests");

    const qvtest::TempFolder folder;
    std::filesystem::create_directories(folder.File("help"));
    ASSERT_TRUE(qvtest::WriteFile(folder.File("help/1750.html"), "<p>help</p>"));
    Application->SetHelpFile(AnsiString(folder.File("QuarvelViewer.hlp")));
    EXPECT_EQ(HelpFileName(), AnsiString(folder.File("QuarvelViewer.hlp")));
    auto shell = std::make_shared<ScriptedShell>();
    const ServiceScope<ShellService, SetShellService> shellScope(shell);
    EXPECT_TRUE(FileHelp().Context(1750));
    EXPECT_EQ(shell->opened, std::vector<AnsiString>{AnsiString(folder.File("help/1750.html"))});
    SetHelpFileName("/elsewhere/x.hlp");
    EXPECT_EQ(Application->GetHelpFile(), "/elsewhere/x.hlp");

    // An exception nobody handles: the scripted service sees the box.
    Application->SetTitle("Quarvel File Viewer");
    LayerTest::Dialogs().Answer("Broken", mrOk);
    try {
        throw Exception("Broken");
    } catch (...) {
        Application->HandleException(nullptr);
    }
    ASSERT_EQ(LayerTest::Dialogs().log.size(), 1u);
    EXPECT_EQ(LayerTest::Dialogs().log[0].Title, "Quarvel File Viewer");
    EXPECT_EQ(LayerTest::Dialogs().log[0].Text, "Broken");
    EXPECT_EQ(LayerTest::Dialogs().log[0].Buttons, "OK");

    // The program's service shows it as the layer's error dialog.
    const ServiceScope<DialogService, SetDialogService> real(std::make_shared<DesktopDialogs>());
    std::string caption;
    std::string text;
    bool pictured = false;
    LayerTest::OnModalIdle([&] {
        TCustomForm* box = Screen->GetActiveForm();
        ASSERT_NE(box, nullptr);
        caption = box->GetCaption().std_str();
        text = dynamic_cast<TLabel*>(box->FindComponent("Message"))->GetCaption().std_str();
        pictured = dynamic_cast<TImage*>(box->FindComponent("Image"))->GetVisible();
        ClickButton("OK");
    });
    try {
        throw std::runtime_error("standard failure");
    } catch (...) {
        Application->HandleException(nullptr);
    }
    EXPECT_EQ(caption, "Quarvel File Viewer");
    EXPECT_EQ(text, "standard failure");
    EXPECT_TRUE(pictured);
}

TEST_F(Connections, HintsReachAutoHintStatusBarsUnlessOnHintTakesThem) {
    auto form = wintest::PlainForm();
    auto* bar = new TStatusBar(form.get());
    bar->SetParent(form.get());
    bar->SetSimplePanel(true);
    bar->SetAutoHint(true);
    form->Show();
    LayerTest::Pump();
    Application->SetHint("Open|Opens a file");
    EXPECT_EQ(bar->GetSimpleText(), "Opens a file");
    int hints = 0;
    Application->OnHint = [&hints](TObject*) { ++hints; };
    Application->SetHint("Save|Saves the file");
    EXPECT_EQ(hints, 1);
    EXPECT_EQ(bar->GetSimpleText(), "Opens a file");
}

TEST_F(Connections, CloseBitButtonClosesItsForm) {
    auto form = wintest::PlainForm();
    auto* close = wintest::AddControl<TBitBtn>(form.get(), "close", TRect(10, 10, 85, 35));
    close->SetKind(bkClose);
    form->Show();
    LayerTest::Pump();
    Click(close->GetHandle(), POINT{20, 12});
    LayerTest::Pump();
    EXPECT_FALSE(form->GetVisible());
    // Modal, it ends the loop as the close box does.
    LayerTest::OnModalIdle([&] { Click(close->GetHandle(), POINT{20, 12}); });
    EXPECT_EQ(form->ShowModal(), mrCancel);
}

TEST_F(Connections, TheLayersBeepIsTheSoundServicesOnceTheGuiStarts) {
    auto sound = std::make_shared<ScriptedSound>();
    const ServiceScope<SoundService, SetSoundService> scope(sound);
    SetSoundFunction(nullptr); // none yet
    MessageBeep(0);
    EXPECT_TRUE(sound->requests.empty());
    ConnectServices(); // what the GUI's start runs
    MessageBeep(0);
    EXPECT_EQ(sound->requests, std::vector<AnsiString>{"beep"});
    // A sound function of the program's stays.
    static int own = 0;
    own = 0;
    SetSoundFunction([](UINT) { ++own; });
    ConnectServices();
    MessageBeep(0);
    EXPECT_EQ(own, 1);
    EXPECT_EQ(sound->requests.size(), 1u);
}

} // namespace
