// The toolbar library's hint window and hint timing: when a requested hint
// shows and goes on the virtual clock, where the window goes on the screen
// (offscreen: one 800 x 800 work area), and what it looks like.

#include "BarsTestSupport.h"

#include "platform/gui/ActnList.h"
#include "platform/gui/Forms.h"
#include "platform/gui/MMSystem.h"
#include "platform/gui/Menus.h"
#include "platform/gui/Services.h"
#include "platform/rtl/ServiceScope.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The mouse comes to the screen point.
void MoveCursor(int x, int y) {
    RawMouseInput(RawMouseKind::Move, POINT{x, y});
    LayerTest::Pump();
}

class BarHint : public ::testing::Test {
protected:
    void SetUp() override {
        LayerTest::Init();
        form_ = NewForm<TForm>(nullptr);
        form_->SetBounds(0, 0, 300, 200);
        form_->Show();
        manager_ = new TqbBarManager(form_);
        MoveCursor(100, 100);
    }
    void TearDown() override {
        delete form_;
        LayerTest::Reset();
    }

    // "none", or the hint's text and its rectangle on the screen.
    static std::string Shown() {
        AnsiString text;
        RECT r{};
        if (!qbBarHintShowing(&text, &r)) {
            return "none";
        }
        return text.std_str() + " " + std::to_string(r.Left) + "," + std::to_string(r.Top) + "," +
               std::to_string(r.Right) + "," + std::to_string(r.Bottom);
    }

    // The size the hint window takes for `text`: the text measured with
    // word wrap in the status-bar font of the non-client metrics within
    // the work area's width, plus 6 each way.
    static SIZE HintSize(const char* text) {
        NONCLIENTMETRICSA metrics{};
        metrics.cbSize = sizeof(metrics);
        EXPECT_TRUE(SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0));
        HFONT font = CreateFontIndirectA(&metrics.lfStatusFont);
        HDC dc = CreateCompatibleDC(nullptr);
        const HGDIOBJ old = SelectObject(dc, font);
        RECT r(0, 0, 800, 0);
        DrawTextA(dc, text, -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(font);
        return SIZE{r.Width() + 6, r.Height() + 6};
    }

    TForm* form_ = nullptr;
    TqbBarManager* manager_ = nullptr;
};

std::string Rect(int left, int top, SIZE size) {
    return std::to_string(left) + "," + std::to_string(top) + "," + std::to_string(left + size.cx) +
           "," + std::to_string(top + size.cy);
}

// An explicit text shows after a second of rest and goes after ten more; a
// request with nothing to show opens a 400 ms period in which the next hint
// shows at once; stopping the quick-hint timer ends that period.
TEST_F(BarHint, Timing) {
    const SIZE size = HintSize("More Buttons");
    EXPECT_EQ(size.cx, 71);
    EXPECT_EQ(size.cy, 19);
    manager_->HintActivate(true, "More Buttons");
    EXPECT_EQ(qbBarHintManager(), manager_);
    LayerTest::Advance(999);
    EXPECT_EQ(Shown(), "none");
    LayerTest::Advance(1);
    EXPECT_EQ(Shown(), "More Buttons " + Rect(100, 120, size));
    EXPECT_TRUE(qbBarHintShown());
    LayerTest::Advance(9999);
    EXPECT_NE(Shown(), "none");
    LayerTest::Advance(1);
    EXPECT_EQ(Shown(), "none");
    EXPECT_FALSE(qbBarHintShown());

    // Nothing to show: the quick period starts; 399 ms later a hint comes
    // at once, 400 ms later it waits its second again.
    manager_->HintActivate(true, "");
    EXPECT_TRUE(qbBarQuickHint());
    LayerTest::Advance(399);
    manager_->HintActivate(true, "Quick");
    EXPECT_NE(Shown(), "none");
    manager_->HintActivate(false, "");
    EXPECT_EQ(Shown(), "none");
    LayerTest::Advance(400);
    EXPECT_FALSE(qbBarQuickHint());
    manager_->HintActivate(true, "Waits");
    EXPECT_EQ(Shown(), "none");
    LayerTest::Advance(1000);
    EXPECT_NE(Shown(), "none");

    // While a hint shows, the next one replaces it at once.
    manager_->HintActivate(true, "Next");
    EXPECT_EQ(Shown().substr(0, 5), "Next ");

    // StopHintHideTimer ends the quick period: later hints wait again.
    manager_->HintActivate(false, "");
    manager_->HintActivate(true, "");
    ASSERT_TRUE(qbBarQuickHint());
    StopHintHideTimer();
    EXPECT_FALSE(qbBarQuickHint());
    manager_->HintActivate(true, "Late");
    EXPECT_EQ(Shown(), "none");
    LayerTest::Advance(1000);
    EXPECT_EQ(Shown().substr(0, 5), "Late ");

    // StopHintShowTimer stops a pending hint.
    manager_->HintActivate(false, "");
    manager_->HintActivate(true, "Pending");
    StopHintShowTimer();
    LayerTest::Advance(2000);
    EXPECT_EQ(Shown(), "none");

    // A manager whose ShowHint is off asks for nothing.
    manager_->SetShowHint(false);
    manager_->HintActivate(true, "Off");
    LayerTest::Advance(1000);
    EXPECT_EQ(Shown(), "none");
}

// "none", or the text (when asked for) and the rectangle (when asked for)
// of the hint shown, as qvbars prints them.
std::string Read(bool withText, bool withRect) {
    AnsiString text;
    RECT r{};
    if (!qbBarHintShowing(&text, &r)) {
        return "none";
    }
    std::string out = withText ? text.std_str() : "";
    if (withRect) {
        out += (withText ? " " : "") + std::to_string(r.Left) + "," + std::to_string(r.Top) + "," +
               std::to_string(r.Right) + "," + std::to_string(r.Bottom);
    }
    return out;
}

// The walk through the timing that qvbars prints gives exactly its lines:
// "More Buttons" asked for at (100, 100) and read at 999, 1000, 10999 and
// 11000 ms; asked for at (100, 790) and read after a second; a request with
// nothing to show, and 399 ms later one at (780, 100), read at once; that
// one withdrawn, and 400 ms later one more, read at once.
TEST_F(BarHint, TheToolsWalk) {
    std::vector<std::string> lines;
    MoveCursor(100, 100);
    manager_->HintActivate(true, "More Buttons");
    unsigned now = 0;
    const struct {
        unsigned at;
        bool rect;
    } reads[] = {{999, false}, {1000, true}, {10999, false}, {11000, false}};
    for (const auto& r : reads) {
        LayerTest::Advance(r.at - now);
        now = r.at;
        lines.push_back("hint " + std::to_string(r.at) + " " + Read(true, r.rect));
    }
    MoveCursor(100, 790);
    manager_->HintActivate(true, "More Buttons");
    LayerTest::Advance(1000);
    lines.push_back("hint bottom " + Read(false, true));
    manager_->HintActivate(true, "");
    LayerTest::Advance(399);
    MoveCursor(780, 100);
    manager_->HintActivate(true, "More Buttons");
    lines.push_back("hint quick " + Read(false, true));
    manager_->HintActivate(false, "");
    LayerTest::Advance(400);
    manager_->HintActivate(true, "More Buttons");
    lines.push_back("hint wait " + Read(true, true));
    EXPECT_EQ(lines,
              (std::vector<std::string>{"hint 999 none", "hint 1000 More Buttons 100,120,171,139",
                                        "hint 10999 More Buttons", "hint 11000 none",
                                        "hint bottom 100,760,171,779", "hint quick 729,120,800,139",
                                        "hint wait none"}));
}

// A manager that dies leaves the hint no reference to it: its pending hint
// never shows, and the other managers' hints go on.
TEST_F(BarHint, AManagerThatDiesIsForgotten) {
    TForm* other = NewForm<TForm>(nullptr);
    auto* second = new TqbBarManager(other);
    manager_->HintActivate(true, "First");
    ASSERT_EQ(qbBarHintManager(), manager_);
    delete form_; // with its manager
    form_ = nullptr;
    EXPECT_EQ(qbBarHintManager(), nullptr);
    LayerTest::Advance(1000);
    EXPECT_EQ(Shown(), "none");
    second->HintActivate(true, "Second");
    LayerTest::Advance(1000);
    EXPECT_EQ(Shown().substr(0, 7), "Second ");
    delete other;
    EXPECT_EQ(qbBarHintWindow(), nullptr);
}

// The window is the text plus 6 each way, starting at the hint point (20
// below the cursor); it ends at the work area's right, goes 50 above the
// hint point at the bottom and never past the left and top. A topmost tool
// window that never takes the activation, framed by a raised outer edge.
TEST_F(BarHint, Placement) {
    const SIZE size = HintSize("More Buttons");
    struct Case {
        const char* name;
        POINT cursor;
        POINT at; // where the window goes
    };
    const Case cases[] = {
        {"below the cursor", {100, 100}, {100, 120}},
        {"at the right edge", {780, 100}, {800 - size.cx, 120}},
        {"at the bottom", {100, 790}, {100, 760}},
        {"at both", {790, 770}, {800 - size.cx, 740}},
        {"just inside", {800 - size.cx, 800 - 20 - size.cy}, {800 - size.cx, 800 - size.cy}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MoveCursor(c.cursor.x, c.cursor.y);
        manager_->HintActivate(true, "More Buttons");
        LayerTest::Advance(1000);
        EXPECT_EQ(Shown(), "More Buttons " + Rect(c.at.x, c.at.y, size));
        manager_->HintActivate(false, "");
        LayerTest::Advance(400);
    }

    // A text as wide as the work area wraps; one taller than it stays at
    // the top.
    std::string wide;
    for (int i = 0; i < 60; ++i) {
        wide += "word ";
    }
    MoveCursor(300, 100);
    manager_->HintActivate(true, wide.c_str());
    LayerTest::Advance(1000);
    RECT r{};
    ASSERT_TRUE(qbBarHintShowing(nullptr, &r));
    EXPECT_EQ(r.Right, 800);
    EXPECT_GE(r.Left, 0);
    EXPECT_GT(r.Height(), 2 * size.cy - 6);
    std::string tall;
    for (int i = 0; i < 80; ++i) {
        tall += "line\r\n";
    }
    MoveCursor(300, 20);
    manager_->HintActivate(true, tall.c_str());
    ASSERT_TRUE(qbBarHintShowing(nullptr, &r));
    EXPECT_EQ(r.Top, 0);

    // The window: a topmost tool window, shown without activation.
    MoveCursor(100, 100);
    manager_->HintActivate(true, "More Buttons");
    HWND hint = qbBarHintWindow()->GetWindowHandle();
    ASSERT_TRUE(IsWindowVisible(hint));
    bool frameless = false;
    EXPECT_EQ(LayerTest::HostKind(hint, &frameless), "tool");
    EXPECT_TRUE(frameless);
    EXPECT_NE(GetWindowLongA(hint, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    EXPECT_NE(GetWindowLongA(hint, GWL_STYLE) & WS_DISABLED, 0);
    EXPECT_EQ(GetActiveWindow(), form_->GetHandle());
    EXPECT_EQ(GetTopWindow(nullptr), hint);
    SetForegroundWindow(form_->GetHandle());
    EXPECT_EQ(GetTopWindow(nullptr), hint);

    // Raised outer edge, info background, the text in the info colour.
    LayerTest::Pump();
    const CapturedImage img = LayerTest::CaptureFrame(hint);
    EXPECT_EQ(img.At(0, 0), GetSysColor(COLOR_3DLIGHT));
    EXPECT_EQ(img.At(size.cx - 1, size.cy - 1), GetSysColor(COLOR_3DDKSHADOW));
    EXPECT_EQ(img.At(1, size.cy - 2), GetSysColor(COLOR_INFOBK));
    int ink = 0;
    for (int y = 3; y < size.cy - 1; ++y) {
        for (int x = 3; x < size.cx - 1; ++x) {
            ink += img.At(x, y) == GetSysColor(COLOR_INFOTEXT);
        }
    }
    EXPECT_GT(ink, 20);
}

// A row window of buttons on the form, at (10, 10) of its client area.
class BarHintRow : public BarHint {
protected:
    void SetUp() override {
        BarHint::SetUp();
        links_ = std::make_unique<TqbBarItemLinks>(manager_, nullptr);
        row_ = new TqbTestRowBar(manager_);
        row_->SetParent(form_);
        row_->SetBounds(10, 10, 300, 40);
        row_->SetVisible(true);
        row_->HandleNeeded();
        row_->ShowLinks(links_.get());
        LayerTest::Pump();
    }
    void TearDown() override {
        delete row_;
        links_.reset();
        BarHint::TearDown();
    }

    TqbBarButton* AddButton(const char* caption, const char* hint) {
        auto* button = new TqbBarButton(form_);
        button->SetCaption(caption);
        button->SetHint(hint);
        links_->Add()->SetItem(button);
        row_->RepaintBar();
        return button;
    }

    // The mouse comes to rest on the middle of the index-th button.
    void RestOn(int index) {
        const TRect r = links_->GetItem(index)->GetItemRect();
        POINT p{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
        ClientToScreen(row_->GetHandle(), &p);
        MoveCursor(p.x, p.y);
    }
    // The mouse leaves the row for the form.
    void Away() { MoveCursor(200, 150); }

    std::unique_ptr<TqbBarItemLinks> links_;
    TqbTestRowBar* row_ = nullptr;
};

// An item's hint: its short part after a second of rest, with the
// shortcut when the manager or the application asks for it; a disabled
// item's only while ShowHintForDisabledItems is on; an empty one never.
TEST_F(BarHintRow, ItemHints) {
    struct Case {
        const char* name;
        const char* hint;
        TShortCut shortCut;
        bool enabled;
        bool forDisabled;
        bool managerShortCuts;
        bool applicationShortCuts;
        const char* shown;
    };
    const TShortCut ctrlO = ShortCut('O', TShiftState{ssCtrl});
    const Case cases[] = {
        {"the short part", "Open|Opens a file", 0, true, true, false, true, "Open"},
        {"the application's shortcut", "Open|Opens a file", ctrlO, true, true, false, true,
         "Open (Ctrl+O)"},
        {"the manager's shortcut", "Open", ctrlO, true, true, true, false, "Open (Ctrl+O)"},
        {"no shortcut asked for", "Open", ctrlO, true, true, false, false, "Open"},
        {"disabled, shown", "Open", 0, false, true, false, true, "Open"},
        {"disabled, not shown", "Open", 0, false, false, false, true, "none"},
        {"an empty hint", "|Only the long part", 0, true, true, false, true, "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TqbBarButton* button = AddButton("&Open", c.hint);
        button->SetShortCut(c.shortCut);
        button->SetEnabled(c.enabled);
        manager_->SetShowHintForDisabledItems(c.forDisabled);
        manager_->SetShowShortCutInHint(c.managerShortCuts);
        Application->SetHintShortCuts(c.applicationShortCuts);
        RestOn(0);
        LayerTest::Advance(999);
        EXPECT_EQ(Read(true, false), "none");
        LayerTest::Advance(1);
        EXPECT_EQ(Read(true, false), c.shown);
        Away();
        EXPECT_EQ(Read(true, false), "none") << "leaving the item withdraws its hint";
        delete button;
        LayerTest::Advance(1000);
    }
    Application->SetHintShortCuts(true);
}

// Moving on from a shown hint shows the next item's at once; the hint
// stands 20 pixels below the cursor; while the row is the active bar window
// (keyboard or menu mode) no hint shows.
TEST_F(BarHintRow, MovingOnAndTheActiveBarWindow) {
    AddButton("&Open", "Open");
    AddButton("&Save", "Save");
    RestOn(0);
    LayerTest::Advance(1000);
    POINT cursor{};
    GetCursorPos(&cursor);
    RECT r{};
    ASSERT_TRUE(qbBarHintShowing(nullptr, &r));
    EXPECT_EQ(r.Left, cursor.x);
    EXPECT_EQ(r.Top, cursor.y + 20);
    RestOn(1);
    EXPECT_EQ(Read(true, false), "Save");
    Away();
    LayerTest::Advance(1000);

    row_->SetIsActive(true);
    row_->SetKeySelectedItem(links_->GetItem(0)->GetControl());
    RestOn(1);
    LayerTest::Advance(2000);
    EXPECT_EQ(Read(true, false), "none");
    row_->SetIsActive(false);
}

// An item's action sees the hint first: it may change it, or refuse it.
TEST_F(BarHintRow, TheActionsDoHint) {
    auto* action = new TAction(form_);
    action->OnExecute = [](TObject*) {};
    action->SetHint("Save|Saves the file");
    TqbBarButton* button = AddButton("&Save", "");
    button->SetAction(action);
    bool refuse = false;
    std::vector<std::string> asked;
    action->OnHint = [&](AnsiString& hint, bool& canShow) {
        asked.push_back(hint.std_str());
        hint = hint + "!";
        canShow = !refuse;
    };
    RestOn(0);
    LayerTest::Advance(1000);
    EXPECT_EQ(Read(true, false), "Save!");
    EXPECT_EQ(asked, (std::vector<std::string>{"Save"}));
    Away();
    LayerTest::Advance(1000);
    refuse = true;
    RestOn(0);
    LayerTest::Advance(1000);
    EXPECT_EQ(Read(true, false), "none");
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_FALSE(qbBarHintShown());
}

// The manager's own font, when it does not use the system's, sizes the
// hint.
TEST_F(BarHint, TheManagersFont) {
    manager_->SetScaled(false); // a scaled manager keeps the menu font's height
    manager_->SetUseSystemFont(false);
    manager_->GetFont()->SetName("MS Sans Serif");
    manager_->GetFont()->SetHeight(-30);
    manager_->HintActivate(true, "Big");
    LayerTest::Advance(1000);
    RECT r{};
    ASSERT_TRUE(qbBarHintShowing(nullptr, &r));
    EXPECT_GE(r.Height(), 30 + 6);
    EXPECT_EQ(qbBarHintWindow()->GetFont()->GetColor(), clInfoText);
}

// Menu sounds go to the sound service by their aliases.
TEST_F(BarHint, MenuSounds) {
    auto sound = std::make_shared<ScriptedSound>();
    ServiceScope<SoundService, SetSoundService> scope(sound);
    PlayMenuSound(0);
    PlayMenuSound(1);
    PlayMenuSound(2);
    EXPECT_EQ(sound->requests, (std::vector<AnsiString>{"MenuPopup", "MenuCommand"}));
}

} // namespace
