// The toolbar window and its frame: docking by double click, the drag's
// two windows, keyboard mode, the floating host, the hit test, the frame's
// and the client's pixels, and the close button's press.

#include "BarsTestSupport.h"

#include "bars/Qbbar_p.h"

#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Rgb(COLORREF c) {
    return std::to_string(GetRValue(c)) + "," + std::to_string(GetGValue(c)) + "," +
           std::to_string(GetBValue(c));
}

// A borderless form at (0, 0) with client 640 x 400 (screen and client
// coordinates agree), a manager of the enhanced style, shown and active.
class ToolbarFixture : public ::testing::Test {
protected:
    void SetUp() override {
        LayerTest::Init();
        form_ = NewForm<TForm>(nullptr);
        form_->SetBorderStyle(bsNone);
        form_->SetBounds(0, 0, 640, 400);
        manager_ = new TqbBarManager(form_);
        manager_->SetStyle(bmsEnhanced);
        form_->Show();
        LayerTest::Pump();
    }
    void TearDown() override {
        delete form_;
        LayerTest::Reset();
    }

    // A bar of `buttons` buttons "B0"... (the one at `group` begins a
    // group), docked at the top in `row`, or floating at (200, 150).
    TqbBar* AddBar(const char* caption, int buttons, TqbBarDockingStyle style, int row = 0,
                   int group = -1, bool oneOnRow = true) {
        TqbBar* bar = manager_->GetBars()->Add();
        bar->SetCaption(caption);
        for (int i = 0; i < buttons; ++i) {
            auto* button = new TqbBarButton(form_);
            button->SetCaption(AnsiString(caption) + IntToStr(i));
            TqbBarItemLink* link = bar->GetItemLinks()->Add();
            link->SetItem(button);
            link->SetBeginGroup(i == group);
        }
        bar->SetRow(row);
        bar->SetOneOnRow(oneOnRow);
        bar->SetFloatLeft(200);
        bar->SetFloatTop(150);
        bar->SetFloatClientWidth(buttons * 23);
        bar->SetDockingStyle(style);
        bar->SetVisible(true);
        if (style == dsNone) {
            // One row of all its buttons.
            const int width = bar->GetControl()->GetMaxWidth(dsNone);
            bar->SetVisible(false);
            bar->SetFloatClientWidth(width);
            bar->SetVisible(true);
        }
        LayerTest::Pump();
        return bar;
    }

    static HWND Handle(TqbBar* bar) { return bar->GetControl()->GetHandle(); }

    // The hit code for a point in window coordinates of the bar's window.
    static LRESULT Hit(TqbBar* bar, int x, int y) {
        RECT w{};
        GetWindowRect(Handle(bar), &w);
        return SendMessageA(Handle(bar), WM_NCHITTEST, 0, MAKELPARAM(w.Left + x, w.Top + y));
    }

    // A double click where the hit test has marked the drag area.
    static void DoubleClickAt(TqbBar* bar, int x, int y) {
        ASSERT_EQ(Hit(bar, x, y), HTCLIENT);
        ASSERT_EQ(bar->GetControl()->GetHitTest(), 2);
        POINT p{x, y};
        RECT w{};
        GetWindowRect(Handle(bar), &w);
        p.x += w.Left;
        p.y += w.Top;
        ScreenToClient(Handle(bar), &p);
        SendMessageA(Handle(bar), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(p.x, p.y));
        LayerTest::Pump();
    }

    // The window's origin of its client area, in window coordinates.
    static POINT ClientOffset(HWND hwnd) {
        RECT w{};
        GetWindowRect(hwnd, &w);
        POINT p{0, 0};
        ClientToScreen(hwnd, &p);
        return POINT{p.x - w.Left, p.y - w.Top};
    }

    TForm* form_ = nullptr;
    TqbBarManager* manager_ = nullptr;
};

class ToolbarWindow : public ToolbarFixture {};
class ToolbarFrame : public ToolbarFixture {};

// A docked bar's control tells the row and column of its dock that hold
// it, wherever that is; a floating one tells 0 and 0.
TEST_F(ToolbarWindow, ControlTellsItsPlaceInTheDock) {
    AddBar("First", 2, dsTop, 0, -1, false);
    TqbBar* beside = AddBar("Beside", 2, dsTop, 0, -1, false);
    AddBar("Below", 2, dsTop, 1);
    TqbDockControl* top = manager_->GetBars()->GetDockControl(dsTop);
    ASSERT_EQ(top->GetRowCount(), 2);
    ASSERT_EQ(top->GetRow(0)->GetColCount(), 2);
    ASSERT_EQ(top->GetRow(1)->GetColCount(), 1);
    for (int r = 0; r < top->GetRowCount(); ++r) {
        for (int c = 0; c < top->GetRow(r)->GetColCount(); ++c) {
            SCOPED_TRACE("row " + std::to_string(r) + ", column " + std::to_string(c));
            TqbBarControl* control = top->GetRow(r)->GetCol(c)->GetBarControl();
            ASSERT_NE(control, nullptr);
            EXPECT_EQ(control->GetRow(), r);
            EXPECT_EQ(control->GetCol(), c);
        }
    }

    DoubleClickAt(beside, 3, 10);
    ASSERT_EQ(beside->GetDockingStyle(), dsNone);
    EXPECT_EQ(beside->GetControl()->GetRow(), 0);
    EXPECT_EQ(beside->GetControl()->GetCol(), 0);
}

TEST_F(ToolbarWindow, DoubleClick) {
    TqbBar* first = AddBar("First", 2, dsTop, 0);
    TqbBar* bar = AddBar("Tools", 3, dsTop, 1);
    TqbDockControl* top = manager_->GetBars()->GetDockControl(dsTop);
    ASSERT_EQ(top->GetRowCount(), 2);

    // The grip of a docked bar: undocked, shown floating.
    DoubleClickAt(bar, 3, 10);
    EXPECT_EQ(bar->GetDockingStyle(), dsNone);
    ASSERT_NE(bar->GetControl(), nullptr);
    EXPECT_TRUE(IsWindowVisible(Handle(bar)));
    EXPECT_NE(GetWindowLongA(Handle(bar), GWL_STYLE) & WS_POPUP, 0);
    EXPECT_EQ(top->GetRowCount(), 1);

    // Its caption: back to the top, in the row it came from.
    DoubleClickAt(bar, 25, 10);
    EXPECT_EQ(bar->GetDockingStyle(), dsTop);
    EXPECT_EQ(bar->GetControl()->GetRow(), 1);
    EXPECT_EQ(top->GetRowCount(), 2);

    // A bar that was never docked docks at the top, alone in a new last
    // row, whatever its DockedDockingStyle says.
    TqbBar* floating = AddBar("Floating", 2, dsNone);
    floating->SetDockedDockingStyle(dsLeft);
    ASSERT_EQ(floating->GetDockingStyle(), dsNone);
    DoubleClickAt(floating, 30, 10);
    EXPECT_EQ(floating->GetDockingStyle(), dsTop);
    EXPECT_EQ(top->GetRowCount(), 3);
    EXPECT_EQ(floating->GetControl()->GetRow(), 2);
    EXPECT_EQ(top->GetRow(2)->GetColCount(), 1);
    EXPECT_TRUE(floating->GetOneOnRow());
    (void)first;

    // OnDocking refuses: nothing changes, the same window stays shown.
    int asked = 0;
    manager_->OnDocking = [&](TqbBar*, TqbBarDockingStyle, TqbDockControl*, bool& can) {
        ++asked;
        can = false;
    };
    TqbBarControl* window = bar->GetControl();
    DoubleClickAt(bar, 3, 10);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(bar->GetDockingStyle(), dsTop);
    EXPECT_EQ(bar->GetControl(), window);
    EXPECT_TRUE(IsWindowVisible(Handle(bar)));
}

TEST_F(ToolbarWindow, Keyboard) {
    auto* edit = new TEdit(form_);
    edit->SetParent(form_);
    edit->SetBounds(10, 200, 100, 20);
    auto* other = new TEdit(form_);
    other->SetParent(form_);
    other->SetBounds(10, 240, 100, 20);
    LayerTest::Pump();
    edit->SetFocus();
    TqbBar* bar = AddBar("Keys", 3, dsTop);
    TqbBarControl* window = bar->GetControl();
    TqbBarItemLinks* links = bar->GetItemLinks();
    ASSERT_EQ(GetFocus(), edit->GetHandle());

    window->BarGetFocus(nullptr);
    EXPECT_TRUE(window->GetIsActive());
    EXPECT_EQ(ActiveBarControl(), window);
    EXPECT_EQ(qbFocusedBarControl(manager_), window);
    EXPECT_EQ(window->GetSelectedItem(), links->GetItem(0)->GetControl());

    SendMessageA(window->GetHandle(), WM_KEYDOWN, VK_RIGHT, 0);
    EXPECT_EQ(window->GetSelectedItem(), links->GetItem(1)->GetControl());
    SendMessageA(window->GetHandle(), WM_KEYDOWN, VK_RIGHT, 0);
    SendMessageA(window->GetHandle(), WM_KEYDOWN, VK_RIGHT, 0);
    EXPECT_EQ(window->GetSelectedItem(), links->GetItem(0)->GetControl());
    SendMessageA(window->GetHandle(), WM_KEYDOWN, VK_LEFT, 0);
    EXPECT_EQ(window->GetSelectedItem(), links->GetItem(2)->GetControl());

    // Something took the focus meanwhile: Escape leaves keyboard mode and
    // gives it back to the control that had it, the form being active.
    other->SetFocus();
    SendMessageA(window->GetHandle(), WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_FALSE(window->GetIsActive());
    EXPECT_EQ(window->GetSelectedItem(), nullptr);
    EXPECT_EQ(ActiveBarControl(), nullptr);
    EXPECT_EQ(qbFocusedBarControl(manager_), nullptr);
    EXPECT_EQ(GetFocus(), edit->GetHandle());

    // Given a control, that one is selected.
    window->BarGetFocus(links->GetItem(1)->GetControl());
    EXPECT_EQ(window->GetSelectedItem(), links->GetItem(1)->GetControl());
    SendMessageA(window->GetHandle(), WM_KEYDOWN, VK_ESCAPE, 0);

    // With another form active the focus stays where it is.
    TForm* second = NewForm<TForm>(nullptr);
    auto* secondEdit = new TEdit(second);
    secondEdit->SetParent(second);
    second->SetBounds(300, 300, 200, 100);
    second->Show();
    LayerTest::Pump();
    secondEdit->SetFocus();
    ASSERT_FALSE(form_->GetActive());
    window->BarGetFocus(nullptr);
    SendMessageA(window->GetHandle(), WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_FALSE(window->GetIsActive());
    EXPECT_EQ(GetFocus(), secondEdit->GetHandle());
    delete second;
}

TEST_F(ToolbarWindow, DragKeepsDockedWindow) {
    TqbBar* bar = AddBar("Drag", 3, dsTop);
    const HWND docked = Handle(bar);
    RECT w{};
    GetWindowRect(docked, &w);
    const POINT grip{w.Left + 3, w.Top + 10};
    RawMouseInput(RawMouseKind::Move, grip);
    LayerTest::Pump();
    HWND floating = nullptr;
    std::vector<std::string> seen;
    LayerTest::OnModalIdle([&] { RawMouseInput(RawMouseKind::Move, POINT{300, 250}); });
    LayerTest::OnModalIdle([&] {
        TqbBarControl* control = bar->GetControl();
        floating = control->GetHandle();
        seen.push_back(std::to_string(control->GetDockingStyle()));
        // Floating, topmost, the docked window kept aside.
        EXPECT_NE(floating, docked);
        EXPECT_EQ(control->GetDockedHandle(), docked);
        EXPECT_TRUE(IsWindow(docked));
        EXPECT_NE(GetWindowLongA(floating, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
        RawMouseInput(RawMouseKind::Move, POINT{300, grip.y});
    });
    // At rest in the top dock's zone: docked once the wait is over.
    LayerTest::OnModalIdle([&] { LayerTest::Clock().Advance(30); });
    LayerTest::OnModalIdle([&] {
        seen.push_back(std::to_string(bar->GetControl()->GetDockingStyle()));
        EXPECT_EQ(bar->GetControl()->GetHandle(), docked);
        RawMouseInput(RawMouseKind::Release, POINT{300, grip.y});
    });
    RawMouseInput(RawMouseKind::Press, grip);
    LayerTest::Pump();
    EXPECT_EQ(seen, (std::vector<std::string>{std::to_string(dsNone), std::to_string(dsTop)}));
    EXPECT_EQ(bar->GetDockingStyle(), dsTop);
    EXPECT_EQ(Handle(bar), docked);
    EXPECT_TRUE(IsWindowVisible(docked));
    EXPECT_FALSE(IsWindow(floating));
    EXPECT_FALSE(bar->GetControl()->GetMoving());
    EXPECT_EQ(bar->GetControl()->GetFloatingHandle(), nullptr);
    EXPECT_EQ(bar->GetControl()->GetDockedHandle(), nullptr);
    EXPECT_EQ(GetCapture(), nullptr);
}

// A dock site's window made anew: the bars lose their windows with it,
// hide, and show again, shown, in the new one.
TEST_F(ToolbarWindow, DockWindowRecreated) {
    auto* dock = new TqbBarDockControl(form_);
    dock->SetParent(form_);
    dock->SetBarManager(manager_);
    dock->SetBounds(0, 100, 640, 30);
    LayerTest::Pump();
    TqbBar* bar = AddBar("User", 2, dsTop);
    bar->SetDockControl(dock);
    LayerTest::Pump();
    ASSERT_NE(bar->GetControl(), nullptr);
    ASSERT_EQ(GetParent(Handle(bar)), dock->GetHandle());
    int changes = 0;
    manager_->OnBarVisibleChange = [&](TqbBarManager*, TqbBar*) { ++changes; };
    dock->RecreateWnd();
    LayerTest::Pump();
    manager_->OnBarVisibleChange = nullptr;
    EXPECT_EQ(changes, 2);
    ASSERT_NE(bar->GetControl(), nullptr);
    EXPECT_TRUE(bar->GetVisible());
    EXPECT_EQ(GetParent(Handle(bar)), dock->GetHandle());
    EXPECT_TRUE(IsWindowVisible(Handle(bar)));
    EXPECT_EQ(dock->GetRowCount(), 1);
}

TEST_F(ToolbarWindow, FloatingHost) {
    auto* edit = new TEdit(form_);
    edit->SetParent(form_);
    edit->SetBounds(10, 200, 100, 20);
    LayerTest::Pump();
    edit->SetFocus();
    TqbBar* bar = AddBar("Host", 3, dsNone);
    const HWND hwnd = Handle(bar);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_EQ(LayerTest::HostKind(hwnd), "tool");
    EXPECT_EQ(GetWindow(hwnd, GW_OWNER), form_->GetHandle());
    // Shown, clicked and pressed on its caption: the form keeps the
    // activation and the focus.
    EXPECT_EQ(GetActiveWindow(), form_->GetHandle());
    RECT w{};
    GetWindowRect(hwnd, &w);
    const TRect item = bar->GetItemLinks()->GetItem(0)->GetItemRect();
    POINT centre{(item.Left + item.Right) / 2, (item.Top + item.Bottom) / 2};
    ClientToScreen(hwnd, &centre);
    RawMouseInput(RawMouseKind::Move, centre);
    RawMouseInput(RawMouseKind::Press, centre);
    RawMouseInput(RawMouseKind::Release, centre);
    LayerTest::Pump();
    EXPECT_EQ(GetActiveWindow(), form_->GetHandle());
    EXPECT_EQ(GetFocus(), edit->GetHandle());
    EXPECT_TRUE(form_->GetActive());
}

struct HitCase {
    const char* name;
    TqbBarManagerStyle style;
    TqbBarDockingStyle docking;
    // A point in window coordinates: from the left (or, negative, from the
    // right edge) and from the top (or, negative, from the bottom).
    int x, y;
    LRESULT code;
    int hitTest;
};

TEST_F(ToolbarFrame, HitTest) {
    const HitCase cases[] = {
        {"standard grip", bmsStandard, dsTop, 5, 10, HTCLIENT, 2},
        {"standard item", bmsStandard, dsTop, 20, 12, HTCLIENT, HTCLIENT},
        {"enhanced grip", bmsEnhanced, dsTop, 3, 10, HTCLIENT, 2},
        {"enhanced mark", bmsEnhanced, dsTop, -5, 12, HTCLIENT, 0},
        {"left grip", bmsEnhanced, dsLeft, 12, 3, HTCLIENT, 2},
        {"floating top left corner", bmsEnhanced, dsNone, 0, 0, HTTOP, HTTOP},
        {"floating top right corner", bmsEnhanced, dsNone, -1, 0, HTTOP, HTTOP},
        {"floating bottom left corner", bmsEnhanced, dsNone, 0, -1, HTBOTTOM, HTBOTTOM},
        {"floating left edge", bmsEnhanced, dsNone, 0, 25, HTLEFT, HTLEFT},
        {"floating bottom right corner", bmsFlat, dsNone, -3, -3, HTBOTTOM, HTBOTTOM},
        {"caption", bmsEnhanced, dsNone, 40, 10, HTCLIENT, 2},
        {"mark in the caption", bmsEnhanced, dsNone, 8, 10, HTCLIENT, 1},
        {"close button", bmsEnhanced, dsNone, -10, 10, HTCLOSE, 1},
        {"standard close button", bmsStandard, dsNone, -10, 10, HTCLOSE, 1},
        {"flat close button", bmsFlat, dsNone, -12, 10, HTCLIENT, 20},
        {"floating item", bmsEnhanced, dsNone, 15, 30, HTCLIENT, 0},
    };
    for (const HitCase& c : cases) {
        SCOPED_TRACE(c.name);
        manager_->SetStyle(c.style);
        TqbBar* bar = AddBar("Hits", 3, c.docking);
        RECT w{};
        GetWindowRect(Handle(bar), &w);
        const int x = c.x >= 0 ? c.x : w.Right - w.Left + c.x;
        const int y = c.y >= 0 ? c.y : w.Bottom - w.Top + c.y;
        EXPECT_EQ(Hit(bar, x, y), c.code);
        EXPECT_EQ(bar->GetControl()->GetHitTest(), c.hitTest);
        delete bar;
        LayerTest::Pump();
    }

    // A bar that cannot be closed drags by its whole caption.
    TqbBar* fixed = AddBar("Fixed", 3, dsNone);
    fixed->SetAllowClose(false);
    fixed->GetControl()->RebuildBar();
    RECT w{};
    GetWindowRect(Handle(fixed), &w);
    EXPECT_EQ(Hit(fixed, w.Right - w.Left - 10, 10), HTCLIENT);
    EXPECT_EQ(fixed->GetControl()->GetHitTest(), 2);
    delete fixed;

    // The size grip of a status bar at the form's bottom-right corner.
    TqbBar* status = manager_->GetBars()->Add();
    status->SetCaption("Status");
    status->GetItemLinks()->Add()->SetItem(new TqbBarButton(form_));
    status->SetBorderStyle(bbsNone);
    status->SetDockingStyle(dsBottom);
    status->SetWholeRow(true);
    status->SetVisible(true);
    LayerTest::Pump();
    ASSERT_TRUE(status->HasSizeGrip());
    GetWindowRect(Handle(status), &w);
    EXPECT_EQ(Hit(status, w.Right - w.Left - 3, w.Bottom - w.Top - 3), HTBOTTOMRIGHT);
    EXPECT_EQ(status->GetControl()->GetHitTest(), 17);
}

TEST_F(ToolbarFrame, Paint) {
    const COLORREF highlight = GetSysColor(COLOR_BTNHIGHLIGHT);
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    const COLORREF text = GetSysColor(COLOR_BTNTEXT);

    // The standard grip: two ridges, each highlight, face, shadow.
    manager_->SetStyle(bmsStandard);
    TqbBar* bar = AddBar("Grip", 3, dsTop, 0, 2);
    UpdateWindow(Handle(bar));
    CapturedImage frame = LayerTest::CaptureFrame(Handle(bar));
    EXPECT_EQ(Rgb(frame.At(4, 12)), Rgb(highlight));
    EXPECT_EQ(Rgb(frame.At(6, 12)), Rgb(shadow));
    EXPECT_EQ(Rgb(frame.At(7, 12)), Rgb(highlight));
    EXPECT_EQ(Rgb(frame.At(9, 12)), Rgb(shadow));
    // Not truncated: no mark, no chevrons, in the standard style.
    EXPECT_FALSE(bar->GetControl()->MarkExists());
    // The separator before the third button: an etched line.
    const TRect third = bar->GetItemLinks()->GetItem(2)->GetItemRect();
    CapturedImage client = LayerTest::Capture(Handle(bar));
    EXPECT_EQ(Rgb(client.At(third.Left - 4, 10)), Rgb(shadow));
    EXPECT_EQ(Rgb(client.At(third.Left - 3, 10)), Rgb(highlight));
    delete bar;

    // The enhanced grip: one ridge, shortened by one at each end; the
    // mark's triangle; no chevrons while nothing is truncated.
    manager_->SetStyle(bmsEnhanced);
    bar = AddBar("Grip", 3, dsTop);
    UpdateWindow(Handle(bar));
    frame = LayerTest::CaptureFrame(Handle(bar));
    EXPECT_EQ(Rgb(frame.At(3, 12)), Rgb(highlight));
    EXPECT_EQ(Rgb(frame.At(5, 12)), Rgb(shadow));
    EXPECT_NE(Rgb(frame.At(6, 12)), Rgb(shadow));
    EXPECT_NE(Rgb(frame.At(3, 2)), Rgb(highlight));
    const TRect mark = bar->GetControl()->MarkRect();
    client = LayerTest::Capture(Handle(bar));
    const int tipY = mark.Bottom - 7 + 2;
    EXPECT_EQ(Rgb(client.At(mark.Left + 5, tipY)), Rgb(text));
    EXPECT_NE(Rgb(client.At(mark.Left + 3, tipY)), Rgb(text));
    auto chevronPixels = [&](const CapturedImage& image, const TRect& m) {
        int n = 0;
        for (int y = m.Top + 3; y < m.Top + 8; ++y) {
            for (int x = m.Left + 2; x < m.Left + 10; ++x) {
                n += image.At(x, y) == text ? 1 : 0;
            }
        }
        return n;
    };
    EXPECT_EQ(chevronPixels(client, mark), 0);
    delete bar;

    // Truncated (a right-aligned item ends the line): chevrons.
    bar = AddBar("Trunc", 3, dsTop);
    bar->GetItemLinks()->GetItem(1)->GetItem()->SetAlign(iaRight);
    bar->GetControl()->RepaintBar();
    UpdateWindow(Handle(bar));
    ASSERT_TRUE(bar->GetControl()->GetTruncated());
    client = LayerTest::Capture(Handle(bar));
    EXPECT_EQ(chevronPixels(client, bar->GetControl()->MarkRect()), 20);
    delete bar;

    // The flat grip: lines across it, shadow and brush by turns.
    manager_->SetStyle(bmsFlat);
    bar = AddBar("Flat", 3, dsTop);
    UpdateWindow(Handle(bar));
    frame = LayerTest::CaptureFrame(Handle(bar));
    const COLORREF brush = manager_->GetFlatToolbarsColor();
    EXPECT_EQ(Rgb(frame.At(4, 5)), Rgb(shadow));
    EXPECT_EQ(Rgb(frame.At(4, 6)), Rgb(brush));
    EXPECT_EQ(Rgb(frame.At(4, 7)), Rgb(shadow));
    delete bar;

    // A floating caption: the text band shows the caption colour; a
    // caption without room for text shows none.
    manager_->SetStyle(bmsEnhanced);
    const COLORREF caption = GetSysColor(COLOR_ACTIVECAPTION);
    bar = AddBar("Wide caption", 6, dsNone);
    UpdateWindow(Handle(bar));
    frame = LayerTest::CaptureFrame(Handle(bar));
    auto captionPixels = [&](TqbBar* b) {
        const TRect from = b->GetControl()->MarkRectNC();
        const TRect to = b->GetControl()->CloseButtonRectNC();
        int n = 0;
        for (int y = to.Top; y < to.Bottom; ++y) {
            for (int x = from.Right; x < to.Left; ++x) {
                n += frame.At(x, y) == caption ? 1 : 0;
            }
        }
        return n;
    };
    EXPECT_GT(captionPixels(bar), 0);
    delete bar;
    bar = AddBar("Narrow caption", 1, dsNone);
    {
        // A glyph button is the narrowest: 23 pixels.
        TBitmap glyph;
        glyph.SetWidth(16);
        glyph.SetHeight(16);
        bar->GetItemLinks()->GetItem(0)->GetItem()->SetGlyph(&glyph);
        bar->SetVisible(false);
        bar->SetFloatClientWidth(23);
        bar->SetVisible(true);
        LayerTest::Pump();
    }
    UpdateWindow(Handle(bar));
    frame = LayerTest::CaptureFrame(Handle(bar));
    EXPECT_EQ(captionPixels(bar), 0);
}

TEST_F(ToolbarFrame, CloseButton) {
    int closed = 0;
    manager_->OnBarClose = [&](TqbBarManager*, TqbBar*) { ++closed; };
    TqbBar* bar = AddBar("Close", 3, dsNone);
    HWND hwnd = Handle(bar);
    const TRect button = bar->GetControl()->CloseButtonRect();
    const POINT on{(button.Left + button.Right) / 2, (button.Top + button.Bottom) / 2};

    // Pressed, moved off and released elsewhere: the bar stays.
    LayerTest::OnModalIdle([&] {
        EXPECT_EQ(bar->GetControl()->GetCloseButtonState(), msPressed);
        PostMessageA(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(5, 30));
    });
    LayerTest::OnModalIdle([&] {
        EXPECT_EQ(bar->GetControl()->GetCloseButtonState(), msSelected);
        PostMessageA(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(5, 30));
    });
    SendMessageA(hwnd, WM_NCLBUTTONDOWN, HTCLOSE, 0);
    EXPECT_TRUE(bar->GetVisible());
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(bar->GetControl()->GetCloseButtonState(), msNone);
    EXPECT_EQ(GetCapture(), nullptr);

    // Moved back over it and released there: closed once.
    LayerTest::OnModalIdle(
        [&] { PostMessageA(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(5, 30)); });
    LayerTest::OnModalIdle(
        [&] { PostMessageA(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(on.x, on.y)); });
    LayerTest::OnModalIdle([&] { PostMessageA(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(on.x, on.y)); });
    SendMessageA(hwnd, WM_NCLBUTTONDOWN, HTCLOSE, 0);
    EXPECT_FALSE(bar->GetVisible());
    EXPECT_EQ(bar->GetControl(), nullptr);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(GetCapture(), nullptr);
}

// The hot mark's hint; on a floating bar the mark lies in the caption and
// a timer notices the cursor leaving it.
TEST_F(ToolbarFrame, MarkHint) {
    TqbBar* bar = AddBar("Marked", 3, dsTop);
    HWND hwnd = Handle(bar);
    TRect mark = bar->GetControl()->MarkRect();
    POINT p{(mark.Left + mark.Right) / 2, (mark.Top + mark.Bottom) / 2};
    ClientToScreen(hwnd, &p);
    RawMouseInput(RawMouseKind::Move, p);
    LayerTest::Pump();
    EXPECT_EQ(bar->GetControl()->GetMarkState(), msSelected);
    LayerTest::Advance(1000);
    AnsiString text;
    ASSERT_TRUE(qbBarHintShowing(&text, nullptr));
    EXPECT_EQ(text, AnsiString("More Buttons"));
    RawMouseInput(RawMouseKind::Move, POINT{300, 300});
    LayerTest::Pump();
    EXPECT_EQ(bar->GetControl()->GetMarkState(), msNone);
    delete bar;

    bar = AddBar("Floating mark", 3, dsNone);
    hwnd = Handle(bar);
    mark = bar->GetControl()->MarkRect();
    ASSERT_LT(mark.Top, 0);
    p = POINT{(mark.Left + mark.Right) / 2, (mark.Top + mark.Bottom) / 2};
    ClientToScreen(hwnd, &p);
    RawMouseInput(RawMouseKind::Move, p);
    LayerTest::Pump();
    EXPECT_EQ(bar->GetControl()->GetMarkState(), msSelected);
    LayerTest::Advance(100);
    EXPECT_EQ(bar->GetControl()->GetMarkState(), msSelected);
    // Gone from the caption: the mark is reset.
    RawMouseInput(RawMouseKind::Move, POINT{300, 300});
    LayerTest::Advance(50);
    EXPECT_EQ(bar->GetControl()->GetMarkState(), msNone);
}

// The main menu's own close button (ShowCloseButton): a press and release
// on it fires OnCloseButtonClick once; a release elsewhere does not.
TEST_F(ToolbarWindow, MainMenuCloseButton) {
    manager_->SetShowCloseButton(true);
    TqbBar* menu = AddBar("Menu", 2, dsTop);
    menu->SetIsMainMenu(true);
    LayerTest::Pump();
    int clicks = 0;
    manager_->OnCloseButtonClick = [&](TObject*) { ++clicks; };
    TqbBarControl* window = menu->GetControl();
    ASSERT_TRUE(window->MDIButtonsOnBar());
    const TRect r = window->RectMDI(mdbClose);
    ASSERT_GT(r.Right, r.Left);
    POINT p{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    ClientToScreen(window->GetHandle(), &p);
    RawMouseInput(RawMouseKind::Move, p);
    RawMouseInput(RawMouseKind::Press, p);
    LayerTest::Pump();
    EXPECT_EQ(GetCapture(), window->GetHandle());
    RawMouseInput(RawMouseKind::Release, p);
    LayerTest::Pump();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(GetCapture(), nullptr);
    RawMouseInput(RawMouseKind::Press, p);
    RawMouseInput(RawMouseKind::Move, POINT{300, 300});
    RawMouseInput(RawMouseKind::Release, POINT{300, 300});
    LayerTest::Pump();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(GetCapture(), nullptr);
}

} // namespace
