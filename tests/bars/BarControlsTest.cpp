// Item controls and the common bar window, through the row window: the
// click protocol, a click that frees what it stands on, the button's sizes
// and pixels on a toolbar row, selection by mouse and keys, the keyboard,
// accelerators, and the flat shadow.

#include "BarsTestSupport.h"

#include "bars/Qbbar_p.h"

#include "platform/gui/Forms.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::string Rgb(COLORREF c) {
    return std::to_string(GetRValue(c)) + "," + std::to_string(GetGValue(c)) + "," +
           std::to_string(GetBValue(c));
}

// A form with a manager, a link collection of the manager's own and the
// row window showing it at (10, 10) of the form.
class BarRow : public ::testing::Test {
protected:
    void SetUp() override {
        LayerTest::Init();
        form_ = NewForm<TForm>(nullptr);
        form_->SetBounds(0, 0, 400, 300);
        manager_ = new TqbBarManager(form_);
        links_ = std::make_unique<TqbBarItemLinks>(manager_, nullptr);
        row_ = new TqbTestRowBar(manager_);
        row_->SetParent(form_);
        row_->SetBounds(10, 10, 300, 40);
        row_->SetVisible(true);
        form_->Show();
        row_->HandleNeeded();
        row_->ShowLinks(links_.get());
        LayerTest::Pump();
    }

    void TearDown() override {
        const TqbLifeToken rowAlive(row_);
        if (rowAlive.Alive()) {
            delete row_;
        }
        links_.reset();
        delete form_;
        LayerTest::Reset();
    }

    TqbBarButton* AddButton(const char* caption, bool beginGroup = false) {
        auto* button = new TqbBarButton(form_);
        button->SetCaption(caption);
        TqbBarItemLink* link = links_->Add();
        link->SetItem(button);
        link->SetBeginGroup(beginGroup);
        row_->RepaintBar();
        return button;
    }

    TqbBarItemLink* LinkOf(int index) { return links_->GetItem(index); }
    TqbBarItemControl* ControlOf(int index) { return LinkOf(index)->GetControl(); }

    // The centre of a link's rectangle in screen coordinates.
    POINT ScreenCentre(int index) {
        const TRect r = LinkOf(index)->GetItemRect();
        POINT p{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
        ClientToScreen(row_->GetHandle(), &p);
        return p;
    }

    void Mouse(RawMouseKind kind, POINT screen) {
        RawMouseInput(kind, screen, 0);
        LayerTest::Pump();
    }
    void MoveTo(int index) { Mouse(RawMouseKind::Move, ScreenCentre(index)); }
    void PressOn(int index) {
        // Past the double-click time: every press here is a first press.
        LayerTest::Advance(1000);
        MoveTo(index);
        Mouse(RawMouseKind::Press, ScreenCentre(index));
    }
    void ReleaseOn(int index) { Mouse(RawMouseKind::Release, ScreenCentre(index)); }
    void ClickOn(int index) {
        PressOn(index);
        ReleaseOn(index);
    }

    void Key(UINT vk) {
        SendMessageA(row_->GetHandle(), WM_KEYDOWN, vk, 0);
        LayerTest::Pump();
    }

    TForm* form_ = nullptr;
    TqbBarManager* manager_ = nullptr;
    std::unique_ptr<TqbBarItemLinks> links_;
    TqbTestRowBar* row_ = nullptr;
};

// ---------------------------------------------------------------------------
// The click protocol

using ItemControl = BarRow;

TEST_F(ItemControl, ClickProtocol) {
    TqbBarButton* button = AddButton("&Open");
    std::vector<TqbBarItemLink*> seen;
    button->OnClick = [&](TPersistent*) { seen.push_back(button->GetClickedLink()); };

    PressOn(0);
    EXPECT_TRUE(seen.empty()) << "a press alone does not execute";
    EXPECT_EQ(row_->GetSelectedItem(), ControlOf(0));
    EXPECT_EQ(GetCapture(), row_->GetHandle()) << "a pressed toolbar control captures";
    ReleaseOn(0);
    ASSERT_EQ(seen.size(), 1u) << "one execution per press and release";
    EXPECT_EQ(seen[0], LinkOf(0)) << "the link clicked is set during the click";
    EXPECT_EQ(button->GetClickedLink(), nullptr);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_FALSE(ControlOf(0)->GetPressed());
    EXPECT_FALSE(row_->GetIsActive()) << "a toolbar click closes the active chain";

    // A release without its press executes nothing.
    ReleaseOn(0);
    EXPECT_EQ(seen.size(), 1u);

    // A raising handler: the application's handler has it, the link is
    // cleared, the row stays usable.
    std::vector<std::string> errors;
    Application->OnException = [&](TObject*, Exception* e) {
        errors.push_back(e->Message.c_str());
    };
    button->OnClick = [&](TPersistent*) {
        seen.push_back(button->GetClickedLink());
        throw Exception("boom");
    };
    ClickOn(0);
    Application->OnException = nullptr;
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], LinkOf(0));
    EXPECT_EQ(errors, std::vector<std::string>{"boom"});
    EXPECT_EQ(button->GetClickedLink(), nullptr);
    EXPECT_FALSE(ControlOf(0)->GetPressed());

    // A disabled button executes nothing; selected by the mouse it is not
    // drawn selected, by the keyboard it is.
    button->SetEnabled(false);
    ClickOn(0);
    EXPECT_EQ(seen.size(), 2u);
    row_->SetIsActive(true);
    MoveTo(0);
    row_->SetMouseSelectedItem(ControlOf(0));
    // The top edge of the button's cell: raised (highlight) when drawn
    // selected, the face otherwise.
    auto topEdge = [&] {
        LayerTest::Pump();
        const TRect r = LinkOf(0)->GetItemRect();
        return LayerTest::Capture(row_->GetHandle()).At(r.Left + 5, r.Top);
    };
    EXPECT_EQ(row_->GetSelectedItem(), ControlOf(0));
    EXPECT_FALSE(ControlOf(0)->GetIsSelected());
    EXPECT_EQ(topEdge(), GetSysColor(COLOR_BTNFACE));
    row_->SetKeySelectedItem(nullptr);
    row_->SetKeySelectedItem(ControlOf(0));
    EXPECT_TRUE(ControlOf(0)->GetIsSelected());
    EXPECT_EQ(topEdge(), GetSysColor(COLOR_BTNHIGHLIGHT));
}

TEST_F(ItemControl, ClickFreesItem) {
    struct Case {
        const char* name;
        int frees; // 0 the item, 1 its link, 2 the row window
    };
    const Case cases[] = {{"the item", 0}, {"its link", 1}, {"the bar window", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh row for each case; the last one may have gone.
        TearDown();
        SetUp();
        AddButton("&Keep");
        TqbBarButton* doomed = AddButton("&Gone");
        TqbBarItemLink* doomedLink = LinkOf(1);
        int clicks = 0;
        doomed->OnClick = [&](TPersistent*) {
            ++clicks;
            if (c.frees == 0) {
                delete doomed;
            } else if (c.frees == 1) {
                doomedLink->SetItem(nullptr);
            } else {
                delete row_;
            }
        };
        const TqbLifeToken rowAlive(row_);
        const TqbLifeToken itemAlive(doomed);
        ClickOn(1);
        EXPECT_EQ(clicks, 1);
        EXPECT_EQ(GetCapture(), nullptr);
        EXPECT_EQ(itemAlive.Alive(), c.frees != 0);
        EXPECT_EQ(rowAlive.Alive(), c.frees != 2);
        if (itemAlive.Alive()) {
            EXPECT_EQ(doomed->GetClickedLink(), nullptr);
        }
        if (rowAlive.Alive()) {
            EXPECT_EQ(row_->GetPressedControl(), nullptr);
            EXPECT_EQ(row_->GetSelectedItem(), nullptr);
            EXPECT_EQ(links_->GetCount(), c.frees == 2 ? 2 : 1);
            // The row still works: the other button clicks.
            int kept = 0;
            static_cast<TqbBarButton*>(LinkOf(0)->GetItem())->OnClick = [&](TPersistent*) {
                ++kept;
            };
            ClickOn(0);
            EXPECT_EQ(kept, 1);
        } else {
            EXPECT_EQ(ActiveBarControl(), nullptr);
        }
    }
}

// While the library's mouse hook runs, a control is pressed as the button is
// now, also while the press or release still waits in the queue; without the
// hook, as the queue has delivered it so far.
TEST_F(ItemControl, MousePressedFollowsTheButton) {
    AddButton("&Open");
    AddButton("&Save");
    TqbBarItemControl* control = ControlOf(0);
    ASSERT_TRUE(qbBarMouseHookInstalled()) << "the manager installs the hooks";
    LayerTest::Advance(1000);
    MoveTo(0);

    RawMouseInput(RawMouseKind::Press, ScreenCentre(0), 0);
    ASSERT_GE(GetKeyState(VK_LBUTTON), 0) << "the press is not retrieved yet";
    EXPECT_TRUE(control->MousePressed());
    EXPECT_FALSE(ControlOf(1)->MousePressed()) << "the cursor is not on the other control";
    LayerTest::Pump();
    EXPECT_TRUE(control->MousePressed());
    RawMouseInput(RawMouseKind::Release, ScreenCentre(0), 0);
    ASSERT_LT(GetKeyState(VK_LBUTTON), 0) << "the release is not retrieved yet";
    EXPECT_FALSE(control->MousePressed());
    LayerTest::Pump();
    EXPECT_FALSE(control->MousePressed());

    // Without the hook, the queued state.
    RemoveBarHooks(manager_);
    ASSERT_FALSE(qbBarMouseHookInstalled());
    LayerTest::Advance(1000);
    RawMouseInput(RawMouseKind::Press, ScreenCentre(0), 0);
    EXPECT_FALSE(control->MousePressed()) << "the press waits in the queue";
    LayerTest::Pump();
    EXPECT_TRUE(control->MousePressed());
    RawMouseInput(RawMouseKind::Release, ScreenCentre(0), 0);
    EXPECT_TRUE(control->MousePressed()) << "the release waits in the queue";
    LayerTest::Pump();
    EXPECT_FALSE(control->MousePressed());
    InstallBarHooks(manager_);
    ASSERT_TRUE(qbBarMouseHookInstalled());

    // A disabled control is never pressed.
    LayerTest::Advance(1000);
    RawMouseInput(RawMouseKind::Press, ScreenCentre(0), 0);
    control->GetItem()->SetEnabled(false);
    EXPECT_FALSE(ControlOf(0)->MousePressed());
    RawMouseInput(RawMouseKind::Release, ScreenCentre(0), 0);
    LayerTest::Pump();
}

// ---------------------------------------------------------------------------
// The button control on a toolbar row

using ButtonControl = BarRow;

TEST_F(ButtonControl, SizeAndPaint) {
    // A 16 x 16 glyph: fuchsia with a blue 10 x 10 square at (3, 3).
    TBitmap glyph;
    glyph.SetWidth(16);
    glyph.SetHeight(16);
    glyph.GetCanvas()->GetBrush()->SetColor(TColor(RGB(255, 0, 255)));
    glyph.GetCanvas()->FillRect(TRect(0, 0, 16, 16));
    glyph.GetCanvas()->GetBrush()->SetColor(TColor(RGB(0, 0, 255)));
    glyph.GetCanvas()->FillRect(TRect(3, 3, 13, 13));

    TqbBarButton* withGlyph = AddButton("&Save");
    withGlyph->SetGlyph(&glyph);
    AddButton("&Print");
    TqbBarButton* both = AddButton("&Mail");
    both->SetGlyph(&glyph);
    both->SetPaintStyle(psCaptionGlyph);
    TqbBarButton* lowered = AddButton("&Low");
    lowered->SetGlyph(&glyph);
    lowered->SetLowered(true);
    TqbBarButton* dropDown = AddButton("&Drop");
    dropDown->SetGlyph(&glyph);
    dropDown->SetButtonStyle(bsDropDown);
    row_->RepaintBar();

    TCanvas* canvas = row_->GetCanvas();
    const int t = canvas->TextHeight("0") + 6;
    const int points = row_->GetFont()->GetSize();
    struct SizeCase {
        const char* name;
        int index;
        int width;
        int height;
    };
    const SizeCase sizes[] = {
        {"standard with glyph", 0, 23, 22},
        {"standard without glyph measures as caption", 1, canvas->TextWidth("Print") + points,
         std::max(t, 22)},
        {"caption and glyph", 2, canvas->TextWidth("Mail") + 23 + 4, std::max(t, 22)},
        {"lowered adds 2", 3, 25, 24},
        {"drop-down adds the arrow width", 4, 23 + 9, 22},
    };
    for (const SizeCase& c : sizes) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ControlOf(c.index)->GetWidth(), c.width);
        EXPECT_EQ(ControlOf(c.index)->GetHeight(), c.height);
    }

    row_->Repaint();
    LayerTest::Pump();
    auto pixel = [&](int index, int dx, int dy) {
        const TRect r = LinkOf(index)->GetItemRect();
        return Rgb(LayerTest::Capture(row_->GetHandle()).At(r.Left + dx, r.Top + dy));
    };
    const std::string face = Rgb(GetSysColor(COLOR_BTNFACE));
    // The glyph is centred in the 23 x 22 cell: its square at (3+3, 3+3).
    EXPECT_EQ(pixel(0, 3 + 3 + 5, 3 + 3 + 5), "0,0,255");
    EXPECT_EQ(pixel(0, 4, 4), face) << "the fuchsia is transparent";
    EXPECT_EQ(pixel(0, 0, 0), face) << "no frame while not selected";

    // The caption of a caption-only button is drawn in the button text.
    bool ink = false;
    const TRect captionRect = LinkOf(1)->GetItemRect();
    const CapturedImage shot = LayerTest::Capture(row_->GetHandle());
    for (int y = captionRect.Top; y < captionRect.Bottom; ++y) {
        for (int x = captionRect.Left; x < captionRect.Right; ++x) {
            ink = ink || shot.At(x, y) == GetSysColor(COLOR_BTNTEXT);
        }
    }
    EXPECT_TRUE(ink) << "the caption shows";

    // Lowered: a sunken edge round the cell, shadow on top and left, white
    // at the bottom and right.
    const TRect low = LinkOf(3)->GetItemRect();
    EXPECT_EQ(pixel(3, 5, 0), Rgb(GetSysColor(COLOR_BTNSHADOW)));
    EXPECT_EQ(pixel(3, 0, 5), Rgb(GetSysColor(COLOR_BTNSHADOW)));
    EXPECT_EQ(pixel(3, low.Right - low.Left - 1, 5), Rgb(GetSysColor(COLOR_BTNHIGHLIGHT)));
    EXPECT_EQ(pixel(3, 5, low.Bottom - low.Top - 1), Rgb(GetSysColor(COLOR_BTNHIGHLIGHT)));

    // Selected by the mouse, the button is raised: highlight on top, shadow
    // at the bottom.
    row_->SetIsActive(true);
    MoveTo(0);
    ASSERT_EQ(row_->GetSelectedItem(), ControlOf(0));
    LayerTest::Pump();
    EXPECT_EQ(pixel(0, 5, 0), Rgb(GetSysColor(COLOR_BTNHIGHLIGHT)));
    EXPECT_EQ(pixel(0, 5, 21), Rgb(GetSysColor(COLOR_BTNSHADOW)));
}

// ---------------------------------------------------------------------------
// The common bar window

using BarWindow = BarRow;

TEST_F(BarWindow, Selection) {
    AddButton("&One");
    AddButton("&Two");
    TqbBarButton* three = AddButton("T&hree");

    // The mouse selects what it is over, without activating the row.
    MoveTo(1);
    EXPECT_EQ(row_->GetSelectedItem(), ControlOf(1));
    EXPECT_TRUE(ControlOf(1)->GetMouseSelected());
    EXPECT_TRUE(ControlOf(1)->GetActive());
    EXPECT_EQ(manager_->GetSelectedItem(), ControlOf(1));
    MoveTo(2);
    EXPECT_EQ(row_->GetSelectedItem(), ControlOf(2));
    EXPECT_FALSE(ControlOf(1)->GetActive());
    // Leaving the row clears the mouse selection.
    SendMessageA(row_->GetHandle(), WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(row_->GetSelectedItem(), nullptr);

    // The active chain: a second bar window opened from the row heads it,
    // HideAll closes both.
    row_->SetIsActive(true);
    EXPECT_EQ(ActiveBarControl(), row_);
    auto* child = new TqbTestRowBar(manager_);
    child->SetParentBar(row_);
    child->SetIsActive(true);
    EXPECT_EQ(ActiveBarControl(), child);
    EXPECT_EQ(child->GetPrevActiveBar(), row_);
    EXPECT_TRUE(row_->IsChildBar(child));
    EXPECT_FALSE(child->IsChildBar(row_));
    row_->SetKeySelectedItem(ControlOf(0));
    EXPECT_FALSE(ControlOf(0)->GetMouseSelected());
    child->HideAll();
    EXPECT_FALSE(child->GetIsActive());
    EXPECT_FALSE(row_->GetIsActive());
    EXPECT_EQ(ActiveBarControl(), nullptr);
    EXPECT_EQ(row_->GetSelectedItem(), nullptr) << "an inactive row keeps no key selection";

    // Mouse messages for a window outside the active chain are dropped.
    auto* other = new TqbTestRowBar(manager_);
    other->SetIsActive(true);
    MoveTo(0);
    EXPECT_EQ(row_->GetSelectedItem(), nullptr);
    other->SetIsActive(false);
    delete other;
    MoveTo(1);
    EXPECT_EQ(row_->GetSelectedItem(), ControlOf(1));

    // A disabled selected control loses the selection.
    row_->SetKeySelectedItem(ControlOf(2));
    three->SetEnabled(false);
    EXPECT_EQ(row_->GetSelectedItem(), nullptr);
    delete child;
}

TEST_F(BarWindow, Keyboard) {
    AddButton("&Alpha");
    AddButton("&Beta");
    TqbBarButton* hidden = AddButton("&Gamma");
    AddButton("&Bravo");
    TqbBarButton* gone = AddButton("&Delta");
    TqbBarButton* last = AddButton("&Zulu");
    int zulu = 0;
    last->OnClick = [&](TPersistent*) { ++zulu; };
    int delta = 0;
    gone->OnClick = [&](TPersistent*) { ++delta; };
    hidden->SetVisible(ivNever);
    gone->SetEnabled(false);
    row_->RepaintBar();

    // Keys do nothing while no chain is active.
    Key(VK_END);
    EXPECT_EQ(row_->GetSelectedItem(), nullptr);

    row_->SetIsActive(true);
    struct Step {
        const char* name;
        UINT vk;
        bool shift;
        int selected; // link index
    };
    const Step steps[] = {
        {"Right from nothing selects the first", VK_RIGHT, false, 0},
        {"End selects the last", VK_END, false, 5},
        {"Right wraps to the first", VK_RIGHT, false, 0},
        {"Left wraps to the last", VK_LEFT, false, 5},
        {"Home selects the first", VK_HOME, false, 0},
        {"Right skips the hidden link", VK_RIGHT, false, 1},
        {"Tab moves on", VK_TAB, false, 3},
        {"Shift+Tab moves back", VK_TAB, true, 1},
        {"B is shared: it moves to Bravo", 'B', false, 3},
        {"B again moves back to Beta", 'B', false, 1},
        {"a disabled item's accelerator does nothing", 'D', false, 1},
        {"an unknown accelerator does nothing", 'Q', false, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        if (s.shift) {
            RawKeyInput(true, VK_SHIFT);
            LayerTest::Pump();
        }
        Key(s.vk);
        if (s.shift) {
            RawKeyInput(false, VK_SHIFT);
            LayerTest::Pump();
        }
        ASSERT_EQ(row_->GetSelectedItem(), ControlOf(s.selected));
        EXPECT_FALSE(ControlOf(s.selected)->GetMouseSelected());
    }
    EXPECT_EQ(delta, 0);
    EXPECT_TRUE(row_->GetIsActive());

    // A unique accelerator executes its item at once and closes the chain.
    Key('Z');
    EXPECT_EQ(zulu, 1);
    EXPECT_FALSE(row_->GetIsActive());

    // Alt closes the active chain.
    row_->SetIsActive(true);
    Key(VK_RIGHT);
    EXPECT_NE(row_->GetSelectedItem(), nullptr);
    Key(VK_MENU);
    EXPECT_FALSE(row_->GetIsActive());
    EXPECT_EQ(ActiveBarControl(), nullptr);
    EXPECT_EQ(row_->GetSelectedItem(), nullptr);
}

TEST_F(BarWindow, FlatShadow) {
    // A floating window of the flat style: a 2-pixel shadow at the right and
    // bottom, outside the client area, and two transparent corner squares.
    manager_->SetStyle(bmsFlat);
    auto* floating = new TqbTestRowBar(manager_);
    floating->SetParent(form_);
    floating->SetBounds(100, 100, 62, 32);
    floating->SetVisible(true);
    floating->HandleNeeded();
    ASSERT_TRUE(floating->HasShadow());
    LayerTest::Pump();

    RECT client{};
    ::GetClientRect(floating->GetHandle(), &client);
    EXPECT_EQ(client.Right, 60);
    EXPECT_EQ(client.Bottom, 30);
    const TRect visible = floating->GetWindowRect();
    EXPECT_EQ(visible.Right - visible.Left, 60);
    EXPECT_EQ(visible.Bottom - visible.Top, 30);

    HRGN region = CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(GetWindowRgn(floating->GetHandle(), region), ERROR);
    struct RegionCase {
        const char* name;
        int x, y;
        bool inside;
    };
    const RegionCase points[] = {
        {"top-left corner", 0, 0, true},           {"top-right square", 61, 0, false},
        {"top-right square, inner", 60, 1, false}, {"right strip below it", 61, 2, true},
        {"bottom-left square", 0, 31, false},      {"bottom strip", 2, 31, true},
        {"bottom-right corner", 61, 31, true},
    };
    for (const RegionCase& c : points) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PtInRegion(region, c.x, c.y) != 0, c.inside);
    }
    DeleteObject(region);

    // The strips are drawn in the manager's shadow brush (128, 128, 128).
    RedrawWindow(floating->GetHandle(), nullptr, nullptr,
                 RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    LayerTest::Pump();
    const CapturedImage frame = LayerTest::CaptureFrame(floating->GetHandle());
    EXPECT_EQ(Rgb(frame.At(60, 10)), "128,128,128");
    EXPECT_EQ(Rgb(frame.At(61, 31)), "128,128,128");
    EXPECT_EQ(Rgb(frame.At(10, 30)), "128,128,128");

    // Docked, or in another style, there is no shadow.
    floating->SetDockingStyle(dsTop);
    EXPECT_FALSE(floating->HasShadow());
    floating->SetDockingStyle(dsNone);
    manager_->SetStyle(bmsEnhanced);
    EXPECT_FALSE(floating->HasShadow());
    delete floating;
}

} // namespace
