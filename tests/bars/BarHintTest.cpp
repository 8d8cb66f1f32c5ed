// The toolbar library's hint window and hint timing: when a requested hint
// shows and goes on the virtual clock, where the window goes on the screen
// (offscreen: one 800 x 800 work area), and what it looks like.

#include "BarsTestSupport.h"

#include "platform/gui/Forms.h"
#include "platform/gui/MMSystem.h"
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

// The walk qvbars prints gives exactly its lines.
TEST_F(BarHint, TheToolsWalk) {
    const std::vector<AnsiString> lines = qbBarHintScript(
        manager_, [](POINT p) { MoveCursor(p.x, p.y); },
        [](unsigned ms) { LayerTest::Advance(ms); });
    EXPECT_EQ(lines,
              (std::vector<AnsiString>{"hint 999 none", "hint 1000 More Buttons 100,120,171,139",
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

// The manager's own font, when it does not use the system's, sizes the
// hint.
TEST_F(BarHint, TheManagersFont) {
    // A scaled manager keeps the menu font's height: this one is not.
    manager_->SetScaled(false);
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
