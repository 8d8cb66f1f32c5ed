// A dialog laid out as the program's error dialog will be: a read-only
// memo with the first error, OK, Help and a "Details >>" button that shows
// the chain of errors below; key preview for Ctrl+C. What the user sees and
// where each key goes, with the form modal.

#include "WindowTestSupport.h"

#include "platform/gui/Clipbrd.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Services.h"
#include "platform/gui/StdCtrls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace wintest;

namespace {

using FixtureDialog = LayerFixture;

// The fixture: the first error in the memo, the ones wrapped around it in
// the list, outermost last.
class ErrorChainDialog : public TForm {
public:
    // Builds the controls first, since the lines after it read their positions and fill them. The
    // client height is then cut from 241 to the top of the "Copy " button, 104, which leaves the
    // list and its label below the edge.
    ErrorChainDialog(TComponent* owner, const AnsiString& first,
                     const std::vector<AnsiString>& outer)
        : TForm(owner) {
        Build();
        SetClientHeight(bnCopy->GetTop());
        for (const AnsiString& text : outer) {
            lbxStack->GetItems()->Add(text);
        }
        mException->SetText(first);
        // Joins the errors with " : ", innermost first. Both the copy button and Ctrl+C put this
        // one string on the clipboard.
        errorList_ = first;
        for (const AnsiString& text : outer) {
            errorList_ += " : " + text;
        }
    }

    TLabel* Label1 = nullptr;
    TMemo* mException = nullptr;
    TButton* OKBtn = nullptr;
    TButton* bnHelp = nullptr;
    TButton* bnMore = nullptr;
    TButton* bnCopy = nullptr;
    TLabel* lbStack = nullptr;
    TListBox* lbxStack = nullptr;
    bool details = false;
    std::vector<std::string> keys; // what reached the form's OnKeyDown

private:
    // Creates a control that the dialog owns and frees, and places it on the dialog. The name is
    // what FocusName reports, so the tests depend on it.
    template <class T> T* Add(const char* name, int left, int top, int width, int height) {
        auto* c = new T(this);
        c->SetName(name);
        c->SetParent(this);
        c->SetBounds(left, top, width, height);
        return c;
    }

    void Build() {
        SetBorderStyle(bsDialog);
        SetCaption("Quarvel Exception");
        SetClientSize(323, 241);
        SetPosition(poScreenCenter);
        // Lets the form's OnKeyDown see a key before the focused control does.
        SetKeyPreview(true);
        // FormKeyDown gets the key by value and cannot clear it, so the focused control still
        // receives the key afterwards.
        OnKeyDown = [this](TObject*, WORD& key, TShiftState shift) { FormKeyDown(key, shift); };
        Label1 = Add<TLabel>("Label1", 8, 8, 230, 13);
        Label1->SetCaption("Quarvel detected the following error condition:");
        mException = Add<TMemo>("mException", 8, 24, 221, 73);
        mException->SetBorderStyle(bsNone);
        mException->SetParentColor(true);
        mException->SetReadOnly(true);
        OKBtn = Add<TButton>("OKBtn", 240, 8, 75, 25);
        OKBtn->SetCaption("OK");
        OKBtn->SetDefault(true);
        // A click ends ShowModal with this result.
        OKBtn->SetModalResult(mrOk);
        bnHelp = Add<TButton>("bnHelp", 240, 40, 75, 25);
        bnHelp->SetCaption("Help");
        bnHelp->OnClick = [](TObject*) { Application->HelpCommand(HELP_CONTEXT, 1750); };
        bnMore = Add<TButton>("bnMore", 240, 72, 75, 25);
        bnMore->SetCaption("Details >>");
        bnMore->SetCancel(true);
        bnMore->OnClick = [this](TObject*) { MoreClick(); };
        bnCopy = Add<TButton>("bnCopy", 240, 104, 75, 25);
        bnCopy->SetCaption("Copy ");
        // The second cancel button. Escape still goes to "Details >>", even while this one is
        // visible, which is how a second Escape closes the details.
        bnCopy->SetCancel(true);
        bnCopy->SetVisible(false);
        bnCopy->OnClick = [this](TObject*) { Clipboard()->SetAsText(errorList_); };
        lbStack = Add<TLabel>("lbStack", 8, 120, 80, 13);
        lbStack->SetCaption("Exception Stack:");
        lbStack->SetVisible(false);
        lbxStack = Add<TListBox>("lbxStack", 8, 136, 309, 95);
        lbxStack->SetIntegralHeight(true);
        // Seven rows of 13 make 91, and with the remaining 4 pixels the height is 95. Rounding to
        // whole rows thus leaves it unchanged, and the open dialog is 136 + 95 + 8 = 239 high.
        lbxStack->SetItemHeight(13);
    }

    // Flips the state first and derives the rest from it, so captions, visibility and height
    // cannot disagree. The list itself is never hidden, only cut off by the dialog's height, and
    // Tab therefore reaches it with the details closed too.
    void MoreClick() {
        details = !details;
        bnMore->SetCaption(details ? "Hide <<" : "Details >>");
        lbStack->SetVisible(details);
        bnCopy->SetVisible(details);
        SetClientHeight(details ? lbxStack->GetTop() + lbxStack->GetHeight() + 8
                                : bnCopy->GetTop());
    }

    void FormKeyDown(WORD key, TShiftState shift) {
        // Only letter keys are logged, which keeps Tab, Escape, Return and the Ctrl key itself out
        // of the list.
        if (key >= 'A' && key <= 'Z') {
            keys.push_back(std::string(shift.Contains(ssCtrl) ? "Ctrl+" : "") +
                           static_cast<char>(key));
        }
        if (shift.Contains(ssCtrl) && key == 'C') {
            Clipboard()->SetAsText(errorList_);
        }
    }

    AnsiString errorList_;
};

// A memo reporting the letter keys it receives after the form's preview.
void LogMemoKeys(ErrorChainDialog* d) {
    // Writes to the same list as the form, so the order of the entries shows who got the key
    // first.
    d->mException->OnKeyDown = [d](TObject*, WORD& key, TShiftState) {
        if (key >= 'A' && key <= 'Z') {
            d->keys.push_back(std::string("memo ") + static_cast<char>(key));
        }
    };
}

ErrorChainDialog* MakeDialog() {
    return NewForm<ErrorChainDialog>(Application, "Error 12: file truncated",
                                     std::vector<AnsiString>{"reading the array", "loading a.raw"});
}

// A full press and release. The text is the character the key types; keys such as Tab are sent
// without one.
void Key(UINT vk, const char16_t* text = nullptr) {
    RawKeyInput(true, vk, 0, false, text);
    RawKeyInput(false, vk);
}

// Ctrl goes down first and up last, so the letter arrives with Ctrl held. The text \x03 is the
// character that Ctrl+C produces and does not follow vk.
void CtrlKey(UINT vk) {
    RawKeyInput(true, VK_CONTROL);
    RawKeyInput(true, vk, 0, false, u"\x03");
    RawKeyInput(false, vk);
    RawKeyInput(false, VK_CONTROL);
}

// Gives "none" when the focus is on no control of the class library, so a comparison fails
// readably instead of following a null pointer.
const char* FocusName() {
    TWinControl* c = TWinControl::FindControl(GetFocus());
    return c != nullptr ? c->GetName().c_str() : "none";
}

// Pixels of text (dark on the light face and window colours) in a rectangle
// of the dialog's client area.
int DarkPixels(const CapturedImage& shot, const TRect& r) {
    int dark = 0;
    for (int y = r.Top; y < r.Bottom; ++y) {
        for (int x = r.Left; x < r.Right; ++x) {
            const COLORREF c = shot.At(x, y);
            // The sum of the channels runs from 0 to 765. A grey of 60 gives 180 and counts as
            // text; one of 70 gives 210 and does not.
            if (c != CLR_INVALID && GetRValue(c) + GetGValue(c) + GetBValue(c) < 200) {
                ++dark;
            }
        }
    }
    return dark;
}

TEST_F(FixtureDialog, Layout) {
    ErrorChainDialog* d = MakeDialog();
    EXPECT_EQ(d->GetClientWidth(), 323);
    EXPECT_EQ(d->GetClientHeight(), 104);
    std::vector<std::string> seen;
    // Sums up one state of the dialog in a line of text. It pumps first so that pending painting
    // is in the capture. More than 20 dark pixels count as text, and the list counts only if the
    // dialog is high enough to reach it.
    const auto look = [&](const char* when) {
        LayerTest::Pump();
        const CapturedImage shot = LayerTest::Capture(d->GetHandle());
        const TRect memo = d->mException->GetBoundsRect();
        const TRect list = d->lbxStack->GetBoundsRect();
        seen.push_back(std::string(when) + " " + std::to_string(shot.width) + "x" +
                       std::to_string(shot.height) + " memo " +
                       (DarkPixels(shot, memo) > 20 ? "text" : "blank") + " list " +
                       (shot.height > list.Top && DarkPixels(shot, list) > 20 ? "text" : "none") +
                       " copy " + (d->bnCopy->GetVisible() ? "shown" : "hidden"));
    };
    // ShowModal does not return until the dialog closes, so the steps are queued beforehand and
    // run one by one while it waits. The click comes last in a step, and its effect is looked at
    // in the next.
    LayerTest::OnModalIdle([&] {
        look("start");
        d->bnMore->Click();
    });
    LayerTest::OnModalIdle([&] {
        look("details");
        EXPECT_EQ(d->GetClientHeight(), 239);
        EXPECT_EQ(d->bnMore->GetCaption(), "Hide <<");
        d->bnMore->Click();
    });
    LayerTest::OnModalIdle([&] {
        look("back");
        EXPECT_EQ(d->bnMore->GetCaption(), "Details >>");
        d->OKBtn->Click();
    });
    EXPECT_EQ(d->ShowModal(), mrOk);
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "start 323x104 memo text list none copy hidden",
                        "details 323x239 memo text list text copy shown",
                        "back 323x104 memo text list none copy hidden",
                    }));
    EXPECT_EQ(d->lbxStack->GetItems()->Get(0), "reading the array");
    // The dialog is only hidden after ShowModal and has Application as its owner; deleting it here
    // keeps it out of the following tests.
    delete d;
}

TEST_F(FixtureDialog, Keys) {
    ErrorChainDialog* d = MakeDialog();
    LogMemoKeys(d);
    std::vector<std::string> focus;
    // The steps capture locals by reference. That holds because they run inside ShowModal, while
    // this test's variables still exist.
    const auto step = [](std::function<void()> f) { LayerTest::OnModalIdle(std::move(f)); };
    // Tab cycles through the tab stops in their order, past the hidden
    // "Copy " button.
    for (int i = 0; i < 6; ++i) {
        // The focus is noted before Tab is pressed, so an entry shows where the previous Tab led.
        // Six entries come from here and the seventh from the first Escape step.
        step([&] {
            focus.push_back(FocusName());
            Key(VK_TAB);
        });
    }
    // Escape presses "Details >>", the first cancel button that can take it:
    // the details open and close, the dialog stays.
    step([&] {
        focus.push_back(FocusName());
        Key(VK_ESCAPE, u"\x1b");
    });
    step([&] {
        EXPECT_TRUE(d->details);
        EXPECT_EQ(d->GetClientHeight(), 239);
        Key(VK_ESCAPE, u"\x1b");
    });
    // Return on "Details >>" presses it.
    step([&] {
        EXPECT_FALSE(d->details);
        EXPECT_EQ(d->GetClientHeight(), 104);
        // With the focus on this button, Return presses it and not the default button OK. The
        // details were closed, so they open.
        d->bnMore->SetFocus();
        Key(VK_RETURN, u"\r");
    });
    // Help asks for its context.
    step([&] {
        EXPECT_TRUE(d->details);
        EXPECT_EQ(d->bnMore->GetCaption(), "Hide <<");
        d->bnHelp->SetFocus();
        Key(VK_SPACE, u" ");
    });
    // Ctrl+C in the memo reaches the form before the memo.
    step([&] {
        // The request recorded when Space pressed Help in the previous step, with the context
        // number set in Build.
        EXPECT_EQ(LayerTest::Help().requests, std::vector<AnsiString>{"context 1750"});
        d->mException->SetFocus();
        d->keys.clear();
        CtrlKey('C');
    });
    // Return in the read-only memo presses OK.
    step([&] {
        // The form logged the key first and the memo second: the preview did not swallow it.
        EXPECT_EQ(d->keys, (std::vector<std::string>{"Ctrl+C", "memo C"}));
        EXPECT_EQ(Clipboard()->GetAsText(),
                  "Error 12: file truncated : reading the array : loading a.raw");
        EXPECT_STREQ(FocusName(), "mException");
        Key(VK_RETURN, u"\r");
    });
    EXPECT_EQ(d->ShowModal(), mrOk);
    // After the list, Tab starts again at the memo. The "Copy " button is missing because it is
    // hidden while the details are closed.
    EXPECT_EQ(focus, (std::vector<std::string>{"mException", "OKBtn", "bnHelp", "bnMore",
                                               "lbxStack", "mException", "OKBtn"}));
    delete d;
}

} // namespace
