// The HTML status bar on a borderless form: panels as the window's parts,
// texts repainted only when they change, the timed refresh on the virtual
// clock, progress panels on pixels, anchors under the toolkit's mouse with
// the scripted shell, hints and the hint hand-over.

#include "controls/VelaStatusBar.h"

#include "platform/gui/ActnList.h"
#include "platform/gui/Forms.h"
#include "platform/gui/LayerTest.h"
#include "platform/gui/Services.h"
#include "platform/gui/StdActns.h"
#include "platform/gui/Windows.h"
#include "platform/rtl/SysFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using Style = TVelaStatusPanelStyle;

class VelaStatusBar : public ::testing::Test {
protected:
    void SetUp() override {
        LayerTest::Init();
        form = std::make_unique<TForm>(nullptr);
        form->SetBorderStyle(bsNone);
        form->SetBounds(10, 10, 400, 19);
        bar = new TVelaStatusBar(form.get());
        bar->SetParent(form.get());
    }
    void TearDown() override {
        form.reset();
        LayerTest::Reset();
    }

    TVelaStatusPanel* AddPanel(Style style, int width, const char* text = "") {
        TVelaStatusPanel* p = bar->GetPanels()->Add();
        p->SetStyle(style);
        p->SetWidth(width);
        p->SetText(text);
        return p;
    }
    void Show() {
        form->Show();
        LayerTest::Pump();
    }
    std::string PartText(int index) {
        char buffer[512] = {};
        SendMessageA(bar->GetHandle(), SB_GETTEXTA, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(buffer));
        return buffer;
    }
    RECT Part(int index) {
        RECT r{};
        SendMessageA(bar->GetHandle(), SB_GETRECT, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(&r));
        return r;
    }
    bool NeedsPaint() {
        RECT r{};
        return GetUpdateRect(bar->GetHandle(), &r, FALSE) != FALSE;
    }
    // Through the toolkit's input, in the bar's client coordinates.
    void Mouse(RawMouseKind kind, int x, int y, int button = 0) {
        POINT p{x, y};
        MapWindowPoints(bar->GetHandle(), form->GetHandle(), &p, 1);
        LayerTest::QtMouse(form->GetHandle(), kind, p, button);
        LayerTest::Pump();
    }
    void Click(int x, int y) {
        Mouse(RawMouseKind::Move, x, y);
        Mouse(RawMouseKind::Press, x, y, 1);
        Mouse(RawMouseKind::Release, x, y, 1);
    }

    std::unique_ptr<TForm> form;
    TVelaStatusBar* bar = nullptr;
};

TEST_F(VelaStatusBar, Panels) {
    TVelaStatusPanel* first = bar->GetPanels()->Add();
    EXPECT_EQ(first->GetStyle(), Style::psText);
    EXPECT_EQ(first->GetWidth(), 50);
    EXPECT_EQ(first->GetBevel(), TVelaStatusPanelBevel::pbLowered);
    EXPECT_EQ(std::string(first->GetDateFormat().c_str()), "mm/dd/yyyy");
    EXPECT_EQ(std::string(first->GetTimeFormat().c_str()), "hh:mm:ss");
    EXPECT_EQ(bar->GetAlign(), alBottom);
    EXPECT_EQ(bar->GetHeight(), 19);
    first->SetWidth(120);
    first->SetText("one");
    TVelaStatusPanel* right = AddPanel(Style::psText, 100, "two");
    right->SetAlignment(taRightJustify);
    TVelaStatusPanel* clock = AddPanel(Style::psTime, 80);
    Show();

    // The parts end at the running sums of the widths, the last at the edge;
    // texts carry their alignment tabs.
    int edges[4] = {};
    ASSERT_EQ(SendMessageA(bar->GetHandle(), SB_GETPARTS, 4, reinterpret_cast<LPARAM>(edges)), 3);
    EXPECT_EQ(edges[0], 120);
    EXPECT_EQ(edges[1], 220);
    EXPECT_EQ(edges[2], -1);
    EXPECT_EQ(PartText(0), "one");
    EXPECT_EQ(PartText(1), "\t\ttwo");
    EXPECT_THROW(bar->GetPanels()->GetItem(3), EStringListError);

    // The same text repaints nothing; another reaches the window at the
    // next paint.
    ASSERT_FALSE(NeedsPaint());
    first->SetText("one");
    EXPECT_FALSE(NeedsPaint());
    first->SetText("uno");
    EXPECT_TRUE(NeedsPaint());
    EXPECT_EQ(PartText(0), "one");
    LayerTest::Pump();
    EXPECT_EQ(PartText(0), "uno");
    // A hint re-lays out and repaints every panel.
    ASSERT_FALSE(NeedsPaint());
    right->SetHint("the second");
    EXPECT_TRUE(NeedsPaint());
    LayerTest::Pump();

    // Time on the virtual clock: shown at the next tick, and changed by the
    // tick after a second boundary.
    LayerTest::Clock().SetNow(46000.0 + (13 * 3600 + 5 * 60 + 59.95) / 86400.0);
    LayerTest::Advance(20);
    EXPECT_EQ(std::string(clock->GetText().c_str()), "");
    LayerTest::Advance(100);
    EXPECT_EQ(std::string(clock->GetText().c_str()), "13:06:00");
    EXPECT_EQ(PartText(2), "13:06:00");
    const AnsiString date = FormatDateTime("mm/dd/yyyy", 46000.5);
    clock->SetStyle(Style::psDate);
    LayerTest::Advance(100);
    EXPECT_EQ(std::string(clock->GetText().c_str()), date.c_str());

    // 130 panels: only the first 128 become parts.
    bar->GetPanels()->BeginUpdate();
    while (bar->GetPanels()->GetCount() < 130) {
        bar->GetPanels()->Add()->SetWidth(2);
    }
    bar->GetPanels()->EndUpdate();
    EXPECT_EQ(SendMessageA(bar->GetHandle(), SB_GETPARTS, 0, 0), 128);
    LayerTest::Pump();
    bar->GetPanels()->GetItem(129)->SetText("beyond");
    EXPECT_FALSE(NeedsPaint());
}

TEST_F(VelaStatusBar, LockKeys) {
    struct Row {
        const char* name;
        Style style;
        UINT vk;
        const char* text;
    };
    const Row rows[] = {
        {"NumLock", Style::psNumLock, VK_NUMLOCK, "NUM"},
        {"CapsLock", Style::psCapsLock, VK_CAPITAL, "CAP"},
        {"ScrollLock", Style::psScrollLock, VK_SCROLL, "SCRL"},
    };
    for (const Row& row : rows) {
        AddPanel(row.style, 40);
    }
    Show();
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        TVelaStatusPanel* panel = bar->GetPanels()->GetItem(static_cast<int>(i));
        const bool on = (GetKeyState(static_cast<int>(rows[i].vk)) & 1) != 0;
        LayerTest::Advance(100);
        EXPECT_EQ(std::string(panel->GetText().c_str()), on ? rows[i].text : "");
        RawKeyInput(true, rows[i].vk);
        RawKeyInput(false, rows[i].vk);
        LayerTest::Pump();
        LayerTest::Advance(100);
        EXPECT_EQ(std::string(panel->GetText().c_str()), on ? "" : rows[i].text);
    }
}

// The run of clHighlight pixels along the middle row of a part: its first
// column and length.
std::pair<int, int> HighlightRun(const CapturedImage& image, const RECT& part) {
    const COLORREF lit = GetSysColor(COLOR_HIGHLIGHT);
    const int y = (part.Top + part.Bottom) / 2;
    int first = -1, count = 0;
    for (int x = part.Left; x < part.Right; ++x) {
        if (image.At(x, y) == lit) {
            first = first < 0 ? x : first;
            ++count;
        }
    }
    return {first, count};
}

TEST_F(VelaStatusBar, Progress) {
    struct Row {
        const char* name;
        int min, max, position;
        const char* text;
        int filled; // of the 92 inner pixels
    };
    const Row rows[] = {
        {"Quarter", 0, 200, 50, "25%", 23},
        {"FromMin", 100, 300, 150, "25%", 23},
        {"Empty", 0, 100, 0, "0%", 0},
        {"Full", 0, 100, 100, "100%", 92},
        {"PastMaxFillsOnly", 0, 100, 150, "150%", 92},
        {"BelowMin", 10, 110, 0, "-10%", 0},
        {"MaxEqualsMin", 5, 5, 5, "0%", 0},
        {"MaxBelowMin", 10, 0, 5, "0%", 0},
        {"WholeIntRange", INT_MIN, INT_MAX, 0, "50%", 46},
    };
    AddPanel(Style::psText, 150);
    TVelaStatusPanel* panel = AddPanel(Style::psProgress, 100);
    AddPanel(Style::psText, 50);
    Show();
    const RECT part = Part(1);
    ASSERT_EQ(part.Right - part.Left - 6, 92);
    TProgressStyle* p = panel->GetProgress();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        p->SetMin(row.min);
        p->SetMax(row.max);
        p->SetPosition(row.position);
        p->SetIndication(piPercentage);
        EXPECT_EQ(std::string(p->Caption("").c_str()), row.text);
        EXPECT_EQ(p->FilledWidth(92), row.filled);
        // Without a text (the panel's is empty) the fill shows whole.
        p->SetIndication(piNone);
        LayerTest::Pump();
        const auto [first, count] = HighlightRun(LayerTest::Capture(bar->GetHandle()), part);
        EXPECT_EQ(count, row.filled);
        if (row.filled > 0) {
            EXPECT_EQ(first, part.Left + 3);
        }
    }
    // The percentage is centred over the whole bar, here in the empty part:
    // in the inverse of the background there.
    p->SetMin(0);
    p->SetMax(200);
    p->SetPosition(50);
    p->SetIndication(piPercentage);
    LayerTest::Pump();
    const CapturedImage shown = LayerTest::Capture(bar->GetHandle());
    const COLORREF inverse = GetSysColor(COLOR_BTNFACE) ^ 0x00FFFFFF;
    int inked = 0, inkedLeft = part.Right, inkedRight = part.Left;
    for (int y = part.Top + 3; y < part.Bottom - 3; ++y) {
        for (int x = part.Left + 3; x < part.Right - 3; ++x) {
            if (shown.At(x, y) == inverse) {
                ++inked;
                inkedLeft = std::min(inkedLeft, x);
                inkedRight = std::max(inkedRight, x);
            }
        }
    }
    EXPECT_GT(inked, 10);
    EXPECT_LE(std::abs((inkedLeft + inkedRight) / 2 - (part.Left + part.Right) / 2), 3);
    EXPECT_EQ(HighlightRun(shown, part).second, 23);

    // Indications: the position, or the panel's own text.
    p->SetMin(0);
    p->SetMax(10);
    p->SetPosition(7);
    p->SetIndication(piAbsolute);
    EXPECT_EQ(std::string(p->Caption("x").c_str()), "7");
    p->SetIndication(piNone);
    EXPECT_EQ(std::string(p->Caption("x").c_str()), "x");
    // A setter repaints even an equal value; Assign copies all seven.
    LayerTest::Pump();
    p->SetPosition(7);
    EXPECT_TRUE(NeedsPaint());
    TProgressStyle copy(nullptr);
    p->SetColor(clRed);
    copy.Assign(p);
    EXPECT_EQ(copy.GetPosition(), 7);
    EXPECT_EQ(copy.GetMax(), 10);
    EXPECT_EQ(copy.GetColor(), clRed);
    EXPECT_EQ(copy.GetIndication(), piNone);
}

TEST_F(VelaStatusBar, Anchors) {
    AddPanel(Style::psHTML, 150,
             "<a href=\"home\">home</a> and <a href=\"file:///etc/x\">file</a>");
    AddPanel(Style::psText, 100, "<a href=\"no\">plain</a>");
    AddPanel(Style::psHTML, 100,
             "<a href=\"mailto:a@b.org\">mail</a> <a href=\"HTTPS://x.org/\">w</a>");
    std::vector<std::string> events;
    bar->OnAnchorEnter = [&](TObject* s, const AnsiString& a) {
        EXPECT_EQ(s, bar);
        events.push_back(std::string("enter ") + a.c_str());
    };
    bar->OnAnchorExit = [&](TObject*, const AnsiString& a) {
        events.push_back(std::string("exit ") + a.c_str());
    };
    bar->OnAnchorClick = [&](TObject*, const AnsiString& a) {
        events.push_back(std::string("click ") + a.c_str());
    };
    Show();
    auto shell = std::dynamic_pointer_cast<ScriptedShell>(GetShellService());
    ASSERT_NE(shell, nullptr);

    EXPECT_EQ(bar->GetPanel(0), 0);
    EXPECT_EQ(bar->GetPanel(150), 0);
    EXPECT_EQ(bar->GetPanel(151), -1);
    EXPECT_EQ(bar->GetPanel(152), 1);
    EXPECT_EQ(std::string(bar->IsAnchor(6, 10).c_str()), "home");
    EXPECT_EQ(std::string(bar->IsAnchor(6, 1).c_str()), "");
    EXPECT_EQ(std::string(bar->IsAnchor(140, 10).c_str()), "");
    // A plain-text panel has no anchors whatever its text.
    EXPECT_EQ(std::string(bar->IsAnchor(160, 10).c_str()), "");

    // Enter, move along the same anchor, leave.
    Mouse(RawMouseKind::Move, 6, 10);
    EXPECT_EQ(bar->GetCursor(), crHandPoint);
    Mouse(RawMouseKind::Move, 10, 10);
    Mouse(RawMouseKind::Move, 140, 10);
    EXPECT_EQ(bar->GetCursor(), crDefault);
    EXPECT_EQ(events, (std::vector<std::string>{"enter home", "exit "}));
    events.clear();

    // A plain word is the program's; mail and web addresses go to the
    // shell, whatever their case; "file://" is never opened.
    Click(6, 10);
    const int fileX = 6 + bar->GetCanvas()->TextWidth("home and ");
    ASSERT_EQ(std::string(bar->IsAnchor(fileX + 2, 10).c_str()), "file:///etc/x");
    Click(fileX + 2, 10);
    Click(256, 10);
    const int webX = 253 + bar->GetCanvas()->TextWidth("mail ");
    Click(webX + 2, 10);
    EXPECT_EQ(events, (std::vector<std::string>{"enter home", "click home", "enter file:///etc/x",
                                                "click file:///etc/x", "enter mailto:a@b.org",
                                                "enter HTTPS://x.org/"}));
    ASSERT_EQ(shell->opened.size(), 2u);
    EXPECT_EQ(std::string(shell->opened[0].c_str()), "mailto:a@b.org");
    EXPECT_EQ(std::string(shell->opened[1].c_str()), "HTTPS://x.org/");
}

TEST_F(VelaStatusBar, HintsAndAutoHint) {
    TVelaStatusPanel* html = AddPanel(Style::psHTML, 150, "<a href=\"home\">home</a>");
    html->SetHint("html panel");
    AddPanel(Style::psText, 100, "x");
    Show();

    auto ask = [&](int x, int y) {
        THintInfo info;
        info.HintControl = bar;
        info.CursorPos = TPoint(x, y);
        info.HintStr = "control";
        const LRESULT shown = bar->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info));
        EXPECT_EQ(shown, 0);
        return info;
    };
    // A panel's hint; on an anchor with AnchorHint the anchor, placed 10
    // pixels right of and above the cursor; a panel without hint leaves the
    // control's.
    EXPECT_EQ(std::string(ask(6, 10).HintStr.c_str()), "html panel");
    EXPECT_EQ(std::string(ask(200, 10).HintStr.c_str()), "control");
    bar->SetAnchorHint(true);
    const THintInfo onAnchor = ask(6, 10);
    EXPECT_EQ(std::string(onAnchor.HintStr.c_str()), "home");
    const TPoint screen = bar->ClientToScreen(TPoint(6, 10));
    EXPECT_EQ(onAnchor.HintPos.x, screen.x + 10);
    EXPECT_EQ(onAnchor.HintPos.y, screen.y - 10);
    EXPECT_EQ(std::string(ask(120, 10).HintStr.c_str()), "html panel");

    // The application's hint without OnHint reaches the bar as a hint
    // action: off, nothing; on, the long part goes to the first panel, or
    // to the simple text in simple mode.
    Application->SetHint("Open|Opens a file");
    EXPECT_EQ(std::string(html->GetText().c_str()), "<a href=\"home\">home</a>");
    bar->SetAutoHint(true);
    Application->SetHint("Save|Saves the file");
    EXPECT_EQ(std::string(html->GetText().c_str()), "Saves the file");
    bar->SetSimplePanel(true);
    Application->SetHint("Close|Closes it");
    EXPECT_EQ(std::string(bar->GetSimpleText().c_str()), "Closes it");
    EXPECT_EQ(PartText(static_cast<int>(SB_SIMPLEID)), "Closes it");

    // The bar's OnHint takes the hint instead, and the action goes on.
    int barHints = 0;
    bar->OnHint = [&](TObject*) { ++barHints; };
    THintAction action(nullptr);
    action.SetHint("Quit|Ends");
    EXPECT_FALSE(action.Execute());
    EXPECT_EQ(barHints, 1);
    EXPECT_EQ(std::string(bar->GetSimpleText().c_str()), "Closes it");
    // The application's OnHint comes first: no action at all.
    bar->OnHint = nullptr;
    int appHints = 0;
    Application->OnHint = [&](TObject*) { ++appHints; };
    Application->SetHint("Print|Prints");
    Application->OnHint = nullptr;
    EXPECT_EQ(appHints, 1);
    EXPECT_EQ(std::string(bar->GetSimpleText().c_str()), "Closes it");
}

TEST_F(VelaStatusBar, FontsAndRightToLeft) {
    TVelaStatusPanel* a = AddPanel(Style::psText, 100, "a");
    AddPanel(Style::psText, 120, "b");
    TVelaStatusPanel* c = AddPanel(Style::psText, 50, "c");
    a->SetAlignment(taRightJustify);
    c->SetParentBiDiMode(false);
    Show();
    // The system font follows the screen's hint font, also after a toolkit
    // font change; a font of the parent's turns it off.
    EXPECT_TRUE(bar->GetUseSystemFont());
    EXPECT_FALSE(bar->GetParentFont());
    EXPECT_EQ(std::string(bar->GetFont()->GetName().c_str()),
              Screen->GetHintFont()->GetName().c_str());
    TFont other;
    other.SetName("Courier New");
    other.SetSize(13);
    Screen->SetHintFont(&other);
    LayerTest::QtApplicationFontChanged();
    LayerTest::Pump();
    EXPECT_EQ(bar->GetFont()->GetSize(), 13);
    bar->SetParentFont(true);
    EXPECT_FALSE(bar->GetUseSystemFont());

    // Right to left: panels following the bar read right to left and swap
    // left and right alignment; a panel with its own mode keeps it.
    bar->SetBiDiMode(bdRightToLeft);
    LayerTest::Pump();
    EXPECT_EQ(a->GetBiDiMode(), bdRightToLeft);
    EXPECT_EQ(c->GetBiDiMode(), bdLeftToRight);
    WORD flags = 0;
    char buffer[64] = {};
    const LRESULT r =
        SendMessageA(bar->GetHandle(), SB_GETTEXTA, 0, reinterpret_cast<LPARAM>(buffer));
    flags = HIWORD(static_cast<uintptr_t>(r));
    EXPECT_EQ(std::string(buffer), "a");
    EXPECT_NE(flags & SBT_RTLREADING, 0);
    EXPECT_EQ(PartText(1), "\t\tb");
    EXPECT_EQ(PartText(2), "c");

    // Flipping reverses the panels; the new first takes the room the old
    // last had on screen, the new last the old first's width.
    bar->FlipChildren(false);
    LayerTest::Pump();
    EXPECT_EQ(std::string(bar->GetPanels()->GetItem(0)->GetText().c_str()), "c");
    EXPECT_EQ(std::string(bar->GetPanels()->GetItem(2)->GetText().c_str()), "a");
    EXPECT_EQ(bar->GetPanels()->GetItem(0)->GetWidth(), 400 - 220);
    EXPECT_EQ(bar->GetPanels()->GetItem(2)->GetWidth(), 100);
    EXPECT_EQ(Part(1).Left, 180 + 2);
}

// The system's notices: the hint font is re-read on a general or non-client
// settings change only; the font is stored only when it is the bar's own;
// scaling moves only the top while the system font applies; new system
// colours rebuild the window from the panels.
TEST_F(VelaStatusBar, SystemNotices) {
    AddPanel(Style::psText, 100, "a");
    AddPanel(Style::psText, 80, "b");
    Show();
    TFont hint;
    hint.Assign(Screen->GetHintFont());
    const int size = bar->GetFont()->GetSize();

    struct Setting {
        const char* name;
        WPARAM spi;
        bool reread;
    };
    const Setting settings[] = {
        {"general", 0, true},
        {"non-client metrics", SPI_SETNONCLIENTMETRICS, true},
        {"work area", SPI_GETWORKAREA, false},
    };
    for (const Setting& row : settings) {
        SCOPED_TRACE(row.name);
        TFont other;
        other.Assign(&hint);
        other.SetSize(size + 5);
        Screen->SetHintFont(&other);
        SendMessageA(form->GetHandle(), WM_SETTINGCHANGE, row.spi, 0);
        LayerTest::Pump();
        EXPECT_EQ(bar->GetFont()->GetSize(), row.reread ? size + 5 : size);
        Screen->SetHintFont(&hint);
        SendMessageA(form->GetHandle(), WM_SETTINGCHANGE, 0, 0);
        LayerTest::Pump();
        EXPECT_EQ(bar->GetFont()->GetSize(), size);
    }

    // Storage: only a font of the bar's own.
    EXPECT_FALSE(bar->IsFontStored());
    bar->SetUseSystemFont(false);
    EXPECT_TRUE(bar->IsFontStored());
    bar->SetParentFont(true);
    EXPECT_FALSE(bar->IsFontStored());
    bar->SetParentFont(false);
    bar->SetUseSystemFont(true);

    // Scaling: with the system font the height and font stay; without it
    // they scale like any control's.
    bar->SetAlign(alNone);
    bar->SetBounds(0, 20, 150, 19);
    bar->ChangeScale(2, 1);
    EXPECT_EQ(bar->GetTop(), 40);
    EXPECT_EQ(bar->GetHeight(), 19);
    EXPECT_EQ(bar->GetWidth(), 150);
    EXPECT_EQ(bar->GetFont()->GetSize(), size);
    bar->SetUseSystemFont(false);
    bar->ChangeScale(2, 1);
    EXPECT_EQ(bar->GetTop(), 80);
    EXPECT_EQ(bar->GetHeight(), 38);
    EXPECT_EQ(bar->GetFont()->GetSize(), size * 2);
    bar->SetUseSystemFont(true);
    bar->SetBounds(0, 0, 400, 19);
    bar->SetAlign(alBottom);
    LayerTest::Pump();

    // System colours: a text put into the window behind the panels' back
    // goes with the old window; the new one holds the panels' texts.
    SendMessageA(bar->GetHandle(), SB_SETTEXTA, 0, reinterpret_cast<LPARAM>("stale"));
    EXPECT_EQ(PartText(0), "stale");
    SendMessageA(form->GetHandle(), WM_SYSCOLORCHANGE, 0, 0);
    LayerTest::Pump();
    EXPECT_EQ(PartText(0), "a");
    EXPECT_EQ(PartText(1), "b");
    EXPECT_EQ(Part(1).Left, 100 + 2);
}

} // namespace
