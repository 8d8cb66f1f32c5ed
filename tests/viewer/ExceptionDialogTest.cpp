// The exception dialog as a user meets it: the first raised error in the
// memo, the contexts around it in the list, the chain on the clipboard,
// the keys that toggle, copy and close, and which exceptions a filtered
// call keeps quiet about.

#include "ViewerTestSupport.h"

#include "viewer/KZExceptionDlg.h"

#include "platform/gui/Clipbrd.h"
#include "platform/gui/Services.h"

#include <string>
#include <vector>

using namespace viewertest;

namespace {

using ExceptionDialog = LayerFixture;

// A ("in TDataFile::Load().") wrapping B ("in TParameter::load().")
// wrapping the first raised C ("Stream read error").
struct Chain {
    TKZExceptions c{AnsiString("Stream read error")};
    TKZExceptions b{c, AnsiString("in TParameter::load().")};
    TKZExceptions a{b, AnsiString("in TDataFile::Load().")};
};

std::vector<std::string> ListItems(TKZExceptionDlg* d) {
    std::vector<std::string> items;
    for (int i = 0; i < d->lbxStack->GetItems()->Count(); ++i) {
        items.push_back(d->lbxStack->GetItems()->Get(i).c_str());
    }
    return items;
}

std::string Size(TKZExceptionDlg* d) {
    return std::to_string(d->GetClientWidth()) + "x" + std::to_string(d->GetClientHeight());
}

TEST_F(ExceptionDialog, Chain) {
    Chain chain;
    const int formsBefore = Screen->GetFormCount();
    std::vector<std::string> seen;
    LayerTest::OnModalIdle([&] {
        TKZExceptionDlg* d = OpenForm<TKZExceptionDlg>();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->GetOwner(), static_cast<TComponent*>(Application));
        seen.push_back(std::string(d->GetCaption().c_str()) + " " + Size(d) + " memo " +
                       d->mException->GetText().c_str());
        Click(d->bnMore);
    });
    LayerTest::OnModalIdle([&] {
        TKZExceptionDlg* d = OpenForm<TKZExceptionDlg>();
        EXPECT_EQ(ListItems(d),
                  (std::vector<std::string>{"in TParameter::load().", "in TDataFile::Load()."}));
        EXPECT_TRUE(d->lbStack->GetVisible());
        seen.push_back(std::string(d->bnMore->GetCaption().c_str()) + " " + Size(d));
        Clipboard()->SetAsText("before");
        Click(d->bnCopy);
    });
    LayerTest::OnModalIdle([&] {
        EXPECT_EQ(Clipboard()->GetAsText(),
                  "Stream read error : in TParameter::load(). : in TDataFile::Load().");
        Click(OpenForm<TKZExceptionDlg>()->bnHelp);
    });
    LayerTest::OnModalIdle([&] {
        EXPECT_EQ(LayerTest::Help().requests, std::vector<AnsiString>{"context 1750"});
        Click(OpenForm<TKZExceptionDlg>()->OKBtn);
    });
    ShowKZExceptionDialog(chain.a, false);
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "Quarvel Exception 323x104 memo Stream read error",
                        "Hide << 323x239",
                    }));
    // The dialog is freed once it ends.
    EXPECT_EQ(Screen->GetFormCount(), formsBefore);
    EXPECT_EQ(OpenForm<TKZExceptionDlg>(), nullptr);
}

TEST_F(ExceptionDialog, SingleExceptionOpensAnEmptyList) {
    const TKZExceptions only(TKZExceptions::ecFileReadError, AnsiString("a.raw"));
    LayerTest::OnModalIdle([&] {
        TKZExceptionDlg* d = OpenForm<TKZExceptionDlg>();
        // A code's text and the message, as the exception words them.
        EXPECT_EQ(d->mException->GetText(), only.GetErrorMessage());
        EXPECT_NE(d->mException->GetText(), "a.raw");
        Click(d->bnMore);
    });
    LayerTest::OnModalIdle([&] {
        TKZExceptionDlg* d = OpenForm<TKZExceptionDlg>();
        EXPECT_EQ(d->GetClientHeight(), 239);
        EXPECT_TRUE(ListItems(d).empty());
        Clipboard()->SetAsText("before");
        CtrlKey('C', u"\x03");
    });
    LayerTest::OnModalIdle([&] {
        EXPECT_EQ(Clipboard()->GetAsText(), only.GetErrorMessage());
        Click(OpenForm<TKZExceptionDlg>()->OKBtn);
    });
    ShowKZExceptionDialog(only, false);
}

TEST_F(ExceptionDialog, Keys) {
    Chain chain;
    TKZExceptionDlg* d = NewForm<TKZExceptionDlg>(Application, chain.a);
    std::vector<std::string> heights;
    const auto note = [&] { heights.push_back(std::to_string(d->GetClientHeight())); };
    // Escape presses "Details >>", the first cancel button: it toggles the
    // details and the dialog stays open.
    LayerTest::OnModalIdle([&] {
        note();
        Key(VK_ESCAPE, u"\x1b");
    });
    LayerTest::OnModalIdle([&] {
        note();
        EXPECT_TRUE(d->DetailsShown());
        EXPECT_TRUE(d->bnCopy->GetVisible());
        EXPECT_EQ(d->bnMore->GetCaption(), "Hide <<");
        Key(VK_ESCAPE, u"\x1b");
    });
    // Ctrl+C with the memo focused and the details hidden copies the chain.
    LayerTest::OnModalIdle([&] {
        note();
        EXPECT_FALSE(d->DetailsShown());
        EXPECT_FALSE(d->bnCopy->GetVisible());
        EXPECT_EQ(d->bnMore->GetCaption(), "Details >>");
        Clipboard()->SetAsText("before");
        Click(d->mException);
    });
    LayerTest::OnModalIdle([&] {
        EXPECT_EQ(d->GetActiveControl(), d->mException);
        CtrlKey('C', u"\x03");
    });
    // Return in the read-only memo presses OK, the default button.
    LayerTest::OnModalIdle([&] {
        EXPECT_EQ(Clipboard()->GetAsText(),
                  "Stream read error : in TParameter::load(). : in TDataFile::Load().");
        Key(VK_RETURN, u"\r");
    });
    EXPECT_EQ(d->ShowModal(), 1);
    EXPECT_EQ(heights, (std::vector<std::string>{"104", "239", "104"}));
    delete d;

    // The close box ends it with Cancel.
    d = NewForm<TKZExceptionDlg>(Application, chain.a);
    LayerTest::OnModalIdle([&] { LayerTest::QtClose(d->GetHandle()); });
    EXPECT_EQ(d->ShowModal(), 2);
    delete d;
}

// Filtering looks at the first raised error of the chain only, and only
// when asked to; callers reach the dialog through the data model's
// dispatcher once it points there.
TEST_F(ExceptionDialog, Filter) {
    struct Case {
        const char* name;
        TKZExceptions::TExceptionCode first;
        TKZExceptions::TExceptionCode outer;
        bool filter;
        bool shown;
    };
    using E = TKZExceptions;
    const Case cases[] = {
        {"user abort, filtered", E::ecUserAbort, E::ecNoError, true, false},
        {"user abort, unfiltered", E::ecUserAbort, E::ecNoError, false, true},
        {"batch complete, filtered", E::ecBatchTestComplete, E::ecFileReadError, true, false},
        {"batch complete, unfiltered", E::ecBatchTestComplete, E::ecNoError, false, true},
        {"read error, filtered", E::ecFileReadError, E::ecNoError, true, true},
        {"abort only outermost, filtered", E::ecFileReadError, E::ecUserAbort, true, true},
    };
    const TShowExceptionDialogHandler previous =
        SetShowExceptionDialogHandler(ShowKZExceptionDialog);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TKZExceptions first(c.first);
        TKZExceptions outer(first, c.outer, AnsiString("in TDataFile::Load()."));
        bool shown = false;
        LayerTest::OnModalIdle([&] {
            shown = OpenForm<TKZExceptionDlg>() != nullptr;
            Key(VK_RETURN, u"\r");
        });
        ShowExceptionDialog(outer, c.filter);
        EXPECT_EQ(shown, c.shown);
        // Drops the step a dialog not shown left unused.
        LayerTest::Reset();
    }
    SetShowExceptionDialogHandler(previous);
}

} // namespace
