// The toolbars popup a right click on a toolbar or a dock site opens, and
// the quick-customisation window a pressed more-buttons mark opens: their
// entries, what clicking them does, their placement and their closing.

#include "BarsTestSupport.h"

#include "bars/Qbbar_p.h"

#include "platform/gui/Forms.h"
#include "platform/gui/Resources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The active form with bars built to order.
class QuickFixture : public ActiveFormFixture {
protected:
    // A bar of `buttons` buttons "<caption>0"..., docked at the top in
    // `row`, or floating at (left, 150).
    TqbBar* AddBar(const char* caption, int buttons, TqbBarDockingStyle style = dsTop, int row = 0,
                   int left = 200) {
        TqbBar* bar = manager_->GetBars()->Add();
        bar->SetCaption(caption);
        for (int i = 0; i < buttons; ++i) {
            auto* button = new TqbBarButton(form_);
            button->SetCaption(AnsiString(caption) + IntToStr(i));
            bar->GetItemLinks()->Add()->SetItem(button);
        }
        bar->SetRow(row);
        bar->SetOneOnRow(true);
        bar->SetFloatLeft(left);
        bar->SetFloatTop(150);
        bar->SetFloatClientWidth(std::max(1, buttons) * 23);
        bar->SetDockingStyle(style);
        return bar;
    }

    static void Mouse(RawMouseKind kind, POINT p, int button) {
        RawMouseInput(kind, p, button);
        LayerTest::Pump();
    }
    // Far enough apart in time that no two clicks make a double click.
    static void Click(POINT p, int button = 1) {
        LayerTest::Advance(1000);
        Mouse(RawMouseKind::Move, p, 0);
        Mouse(RawMouseKind::Press, p, button);
        Mouse(RawMouseKind::Release, p, button);
    }

    // The captions a menu's visible links show, "|" before a group start.
    static std::vector<std::string> Entries(TCustomqbBarControl* window) {
        std::vector<std::string> entries;
        TqbBarItemLinks* links = window->GetItemLinks();
        for (int i = 0; i < links->GetVisibleItemCount(); ++i) {
            TqbBarItemLink* link = links->GetVisibleItem(i);
            const AnsiString caption = link->GetControl() != nullptr
                                           ? link->GetControl()->GetCaption()
                                           : link->GetCaption();
            entries.push_back((link->GetBeginGroup() ? "|" : "") + caption.std_str());
        }
        return entries;
    }

    // The screen centre of a link's control in its window.
    static POINT Centre(TqbBarItemLink* link) {
        const TRect r = link->GetItemRect();
        POINT p{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
        ::ClientToScreen(link->GetBarControl()->GetHandle(), &p);
        return p;
    }

    // Clicks a menu entry.
    static void Choose(TqbBarItemLink* link) {
        ASSERT_NE(link, nullptr);
        ASSERT_NE(link->GetControl(), nullptr);
        ASSERT_FALSE(link->GetItemRect().IsEmpty());
        Click(Centre(link));
    }

    static TqbBarItemLink* LinkOf(TCustomqbBarControl* window, const std::string& caption) {
        TqbBarItemLinks* links = window->GetItemLinks();
        for (int i = 0; i < links->GetCount(); ++i) {
            if (links->GetItem(i)->GetCaption().std_str() == caption) {
                return links->GetItem(i);
            }
        }
        return nullptr;
    }

    static RECT WindowRect(TCustomqbBarControl* window) {
        RECT r{};
        ::GetWindowRect(window->GetHandle(), &r);
        return r;
    }
};

// ---------------------------------------------------------------------------
// The toolbars popup

class BarsToolbarsPopup : public QuickFixture {
protected:
    static TqbBarToolbarsPopup* OpenPopup() {
        return dynamic_cast<TqbBarToolbarsPopup*>(qbBarActiveMenu());
    }
};

TEST_F(BarsToolbarsPopup, List) {
    TqbBar* menu = AddBar("Main", 2, dsTop, 0);
    menu->SetIsMainMenu(true);
    TqbBar* standard = AddBar("Standard", 3, dsTop, 1);
    TqbBar* format = AddBar("Format", 2, dsTop, 2);
    TqbBar* hidden = AddBar("Hidden", 1, dsTop, 3);
    hidden->SetHidden(true);
    TqbBar* fixed = AddBar("Fixed", 1, dsTop, 3);
    fixed->SetAllowClose(false);
    for (TqbBar* bar : {menu, standard, hidden, fixed}) {
        bar->SetVisible(true);
    }
    LayerTest::Pump();
    TqbBarControl* window = standard->GetControl();
    ASSERT_NE(window, nullptr);

    // A right click on a toolbar lists the bars that may be closed and are
    // not hidden, checked when visible, then "&Customize..." in a group;
    // the popup opens at the click.
    const TRect item = standard->GetItemLinks()->GetItem(2)->GetItemRect();
    POINT at{item.Right - 2, item.Top + 3};
    ::ClientToScreen(window->GetHandle(), &at);
    Click(at, 2);
    TqbBarToolbarsPopup* popup = OpenPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(Entries(popup),
              (std::vector<std::string>{"Standard", "Format",
                                        "|" + LoadResourceString("39300").std_str()}));
    EXPECT_TRUE(dynamic_cast<TqbBarButton*>(LinkOf(popup, "Standard")->GetItem())->GetDown());
    EXPECT_FALSE(dynamic_cast<TqbBarButton*>(LinkOf(popup, "Format")->GetItem())->GetDown());
    EXPECT_FALSE(popup->GetIsCustomizing());
    const RECT placed = WindowRect(popup);
    EXPECT_EQ(placed.Left, at.x);
    EXPECT_EQ(placed.Top, at.y);

    // Choosing a bar's entry toggles its Visible and closes the popup.
    Choose(LinkOf(popup, "Format"));
    EXPECT_TRUE(format->GetVisible());
    EXPECT_EQ(OpenPopup(), nullptr);

    // The bar whose window opened the popup may go too.
    Click(at, 2);
    popup = OpenPopup();
    ASSERT_NE(popup, nullptr);
    Choose(LinkOf(popup, "Standard"));
    EXPECT_FALSE(standard->GetVisible());
    EXPECT_EQ(standard->GetControl(), nullptr);
    EXPECT_EQ(OpenPopup(), nullptr);
    standard->SetVisible(true);
    LayerTest::Pump();

    // A right click on the dock site opens it too; "&Customize..." starts
    // customising, after which no right click opens it.
    TqbDockControl* dock = manager_->GetBars()->GetDockControl(dsTop);
    RECT dockRect{};
    ::GetWindowRect(dock->GetHandle(), &dockRect);
    const POINT empty{dockRect.Right - 5, dockRect.Top + 5};
    Click(empty, 2);
    popup = OpenPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(Entries(popup).size(), 3u);
    Choose(LinkOf(popup, LoadResourceString("39300").std_str()));
    EXPECT_TRUE(manager_->GetIsCustomizing());
    Click(empty, 2);
    EXPECT_EQ(OpenPopup(), nullptr);
    manager_->Customizing(false);
    EXPECT_FALSE(manager_->GetIsCustomizing());
}

TEST_F(BarsToolbarsPopup, EntriesByOptions) {
    TqbBar* standard = AddBar("Standard", 3, dsTop, 0);
    standard->SetVisible(true);
    LayerTest::Pump();
    TqbDockControl* dock = manager_->GetBars()->GetDockControl(dsTop);
    RECT dockRect{};
    ::GetWindowRect(dock->GetHandle(), &dockRect);
    const POINT empty{dockRect.Right - 5, dockRect.Top + 5};

    // The application's entries come between the bars and "&Customize...".
    manager_->OnShowToolbarsPopup = [this](TqbBarManager*, TqbBarItemLinks* links) {
        auto* extra = new TqbBarButton(form_);
        extra->SetCaption("Extra");
        links->Add()->SetItem(extra);
    };
    Click(empty, 2);
    ASSERT_NE(OpenPopup(), nullptr);
    EXPECT_EQ(Entries(OpenPopup()),
              (std::vector<std::string>{"Standard", "Extra",
                                        "|" + LoadResourceString("39300").std_str()}));
    qbBarCloseMenus();
    LayerTest::Pump();
    manager_->OnShowToolbarsPopup = nullptr;

    // Without customising there is no "&Customize...".
    manager_->SetCanCustomize(false);
    Click(empty, 2);
    ASSERT_NE(OpenPopup(), nullptr);
    EXPECT_EQ(Entries(OpenPopup()), (std::vector<std::string>{"Standard"}));
    qbBarCloseMenus();
    LayerTest::Pump();

    // With no bar that may be closed either, no popup shows.
    standard->SetAllowClose(false);
    Click(empty, 2);
    EXPECT_EQ(OpenPopup(), nullptr);
    EXPECT_EQ(ActiveBarControl(), nullptr);
}

// ---------------------------------------------------------------------------
// The quick-customisation window

class BarsQuick : public QuickFixture {
protected:
    // A docked bar of 30 caption-only buttons: most do not fit in 640
    // pixels, so its mark shows the ones that did not.
    TqbBar* WideBar() {
        TqbBar* bar = AddBar("Wide", 30, dsTop, 0);
        bar->SetVisible(true);
        LayerTest::Pump();
        return bar;
    }

    static TRect ScreenMark(TqbBarControl* window) {
        const TRect mark = window->MarkRect();
        POINT origin{0, 0};
        ::ClientToScreen(window->GetHandle(), &origin);
        return TRect(mark.Left + origin.x, mark.Top + origin.y, mark.Right + origin.x,
                     mark.Bottom + origin.y);
    }

    static void PressMark(TqbBarControl* window) {
        const TRect mark = ScreenMark(window);
        Click(POINT{(mark.Left + mark.Right) / 2, (mark.Top + mark.Bottom) / 2});
    }

    // Opens "&Add or Remove Buttons" of the open quick window: its menu.
    static TqbBarSubMenuControl* OpenList() {
        TqbBarQuickControl* quick = qbBarQuickControl();
        if (quick == nullptr) {
            return nullptr;
        }
        TqbBarItemLinks* links = quick->GetItemLinks();
        TqbBarItemLink* subLink = links->GetItem(links->GetCount() - 1);
        Click(Centre(subLink));
        return qbBarActiveMenu();
    }
};

TEST_F(BarsQuick, Window) {
    TqbBar* wide = WideBar();
    TqbBarControl* window = wide->GetControl();
    ASSERT_TRUE(window->GetTruncated());
    ASSERT_TRUE(window->MarkExists());

    // The links that did not fit, in order, then "&Add or Remove Buttons"
    // beginning a group.
    std::vector<std::string> hiddenOnes;
    TqbBarItemLinks* wideLinks = wide->GetItemLinks();
    for (int i = 0; i < wideLinks->GetCount(); ++i) {
        TqbBarItemLink* link = wideLinks->GetItem(i);
        if (link->GetItemRect().IsEmpty()) {
            hiddenOnes.push_back(link->GetCaption().std_str());
        }
    }
    ASSERT_FALSE(hiddenOnes.empty());
    ASSERT_LT(hiddenOnes.size(), 30u);
    PressMark(window);
    TqbBarQuickControl* quick = qbBarQuickControl();
    ASSERT_NE(quick, nullptr);
    EXPECT_EQ(window->GetQuickControl(), quick);
    EXPECT_EQ(window->GetMarkState(), msPressed);
    std::vector<std::string> expected = hiddenOnes;
    expected.push_back("|" + LoadResourceString("39301").std_str());
    EXPECT_EQ(Entries(quick), expected);
    EXPECT_TRUE(quick->GetSubItem()->GetEnabled());
    EXPECT_FALSE(quick->GetCaptionVisible());
    EXPECT_FALSE(quick->GetBar()->CanClose());
    // Right-aligned with the mark, below it, shown.
    const TRect mark = ScreenMark(window);
    const RECT placed = WindowRect(quick);
    EXPECT_EQ(placed.Right, mark.Right);
    EXPECT_EQ(placed.Top, mark.Bottom);
    EXPECT_TRUE(IsWindowVisible(quick->GetHandle()));
    // Its own bar is hidden from the toolbars popup and has no mark.
    EXPECT_TRUE(quick->GetBar()->GetHidden());
    EXPECT_FALSE(quick->GetBar()->GetAllowQuickCustomizing());
    // Its frame neither moves nor sizes it: every non-client point answers
    // the border code.
    EXPECT_EQ(
        SendMessageA(quick->GetHandle(), WM_NCHITTEST, 0, MAKELPARAM(placed.Left, placed.Top)),
        HTBORDER);
    EXPECT_EQ(SendMessageA(quick->GetHandle(), WM_NCHITTEST, 0,
                           MAKELPARAM(placed.Right - 1, (placed.Top + placed.Bottom) / 2)),
              HTBORDER);
    // A right click in it opens no toolbars popup and leaves it open.
    Click(POINT{placed.Left + 6, placed.Top + 6}, 2);
    EXPECT_EQ(qbBarActiveMenu(), nullptr);
    EXPECT_EQ(qbBarQuickControl(), quick);

    // The list: a check entry per available link, "&Customize..." in a
    // group (no reset: the bar was not loaded from a form).
    TqbBarSubMenuControl* list = OpenList();
    ASSERT_NE(list, nullptr);
    std::vector<std::string> entries = Entries(list);
    ASSERT_EQ(entries.size(), 31u);
    EXPECT_EQ(entries[0], "Wide0");
    EXPECT_EQ(entries[29], "Wide29");
    EXPECT_EQ(entries[30], "|" + LoadResourceString("39300").std_str());

    // Toggling an entry hides the toolbar's button at once and clears the
    // entry's check square; the list stays.
    TqbBarItemLink* entry = list->GetItemLinks()->GetItem(1);
    EXPECT_EQ(qbQuickCustSourceLink(entry), wideLinks->GetItem(1));
    const TRect square(entry->GetItemRect().Left, entry->GetItemRect().Top,
                       entry->GetItemRect().Left + entry->GetItemRect().Height(),
                       entry->GetItemRect().Bottom);
    const auto checkPixels = [&] {
        list->Repaint();
        LayerTest::Pump();
        const CapturedImage image = LayerTest::Capture(list->GetHandle());
        int dark = 0;
        for (int y = square.Top; y < square.Bottom; ++y) {
            for (int x = square.Left; x < square.Right; ++x) {
                const COLORREF c = image.At(x, y);
                dark += GetRValue(c) + GetGValue(c) + GetBValue(c) < 200 ? 1 : 0;
            }
        }
        return dark;
    };
    const int checked = checkPixels();
    EXPECT_GT(checked, 0);
    Choose(entry);
    EXPECT_FALSE(wideLinks->GetItem(1)->GetVisible());
    EXPECT_EQ(qbBarActiveMenu(), list);
    EXPECT_EQ(qbBarQuickControl(), quick);
    EXPECT_LT(checkPixels(), checked);
    Choose(entry);
    EXPECT_TRUE(wideLinks->GetItem(1)->GetVisible());

    // Closing the list's chain closes the window it opened from.
    qbBarCloseMenus();
    LayerTest::Pump();
    EXPECT_EQ(qbBarQuickControl(), nullptr);
    EXPECT_EQ(window->GetMarkState(), msNone);

    // A second click on the mark closes the window and leaves the mark hot.
    PressMark(window);
    ASSERT_NE(qbBarQuickControl(), nullptr);
    PressMark(window);
    EXPECT_EQ(qbBarQuickControl(), nullptr);
    EXPECT_EQ(window->GetQuickControl(), nullptr);
    EXPECT_NE(window->GetMarkState(), msPressed);

    // A click anywhere else closes it too.
    PressMark(window);
    ASSERT_NE(qbBarQuickControl(), nullptr);
    Click(POINT{300, 300});
    EXPECT_EQ(qbBarQuickControl(), nullptr);
    EXPECT_EQ(window->GetMarkState(), msNone);

    // So does a right click on the mark, which opens the toolbars popup.
    PressMark(window);
    ASSERT_NE(qbBarQuickControl(), nullptr);
    const TRect markNow = ScreenMark(window);
    Click(POINT{(markNow.Left + markNow.Right) / 2, (markNow.Top + markNow.Bottom) / 2}, 2);
    EXPECT_EQ(qbBarQuickControl(), nullptr);
    EXPECT_NE(dynamic_cast<TqbBarToolbarsPopup*>(qbBarActiveMenu()), nullptr);
}

TEST_F(BarsQuick, ListByOptions) {
    struct Case {
        const char* name;
        bool allowQuick;
        bool reset;
        bool customize;
        std::vector<std::string> tail; // after the 30 check entries
    };
    const std::string customize = LoadResourceString("39300").std_str();
    const std::string reset = LoadResourceString("39303").std_str();
    const Case cases[] = {
        {"reset and customize", true, true, true, {"|" + reset, customize}},
        {"customize only", true, false, true, {"|" + customize}},
        {"neither", true, false, false, {}},
        {"no quick customizing", false, true, true, {}},
    };
    TqbBar* wide = WideBar();
    TqbBarControl* window = wide->GetControl();
    manager_->ReadState();
    wide->SetLoadedFromForm(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager_->SetAllowReset(c.reset);
        manager_->SetCanCustomize(c.customize);
        wide->SetAllowQuickCustomizing(c.allowQuick);
        window = wide->GetControl();
        PressMark(window);
        TqbBarQuickControl* quick = qbBarQuickControl();
        ASSERT_NE(quick, nullptr);
        EXPECT_EQ(quick->GetSubItem()->GetEnabled(), c.allowQuick);
        if (c.allowQuick) {
            TqbBarSubMenuControl* list = OpenList();
            ASSERT_NE(list, nullptr);
            std::vector<std::string> entries = Entries(list);
            ASSERT_GE(entries.size(), 30u);
            EXPECT_EQ(std::vector<std::string>(entries.begin() + 30, entries.end()), c.tail);
            qbBarCloseMenus();
            LayerTest::Pump();
        }
        if (qbBarQuickControl() != nullptr) {
            window->SetMarkState(msNone);
        }
        EXPECT_EQ(qbBarQuickControl(), nullptr);
    }
}

TEST_F(BarsQuick, CloseTimer) {
    TqbBar* wide = WideBar();
    TqbBar* other = AddBar("Other", 3, dsNone, 0, 100);
    other->SetVisible(true);
    LayerTest::Pump();
    PressMark(wide->GetControl());
    ASSERT_NE(qbBarQuickControl(), nullptr);

    // The selection moves to another toolbar: 200 ms later the window goes.
    const TRect r = other->GetItemLinks()->GetItem(0)->GetItemRect();
    POINT p{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    ::ClientToScreen(other->GetControl()->GetHandle(), &p);
    Mouse(RawMouseKind::Move, p, 0);
    ASSERT_EQ(manager_->GetSelectedItem(), other->GetItemLinks()->GetItem(0)->GetControl());
    EXPECT_NE(qbBarQuickCloseTimer(), 0u);
    LayerTest::Advance(199);
    EXPECT_NE(qbBarQuickControl(), nullptr);
    LayerTest::Advance(1);
    EXPECT_EQ(qbBarQuickControl(), nullptr);
    EXPECT_EQ(qbBarQuickCloseTimer(), 0u);
    EXPECT_EQ(wide->GetControl()->GetMarkState(), msNone);
}

// The form goes while the window is open, and while its list is open:
// nothing freed is touched.
TEST_F(BarsQuick, FreedWhileOpen) {
    for (bool listOpen : {false, true}) {
        SCOPED_TRACE(listOpen ? "list open" : "window open");
        TqbBar* wide = WideBar();
        PressMark(wide->GetControl());
        ASSERT_NE(qbBarQuickControl(), nullptr);
        if (listOpen) {
            ASSERT_NE(OpenList(), nullptr);
        }
        delete form_;
        form_ = nullptr;
        EXPECT_EQ(qbBarQuickControl(), nullptr);
        EXPECT_EQ(qbBarQuickCloseTimer(), 0u);
        LayerTest::Pump();
        form_ = NewForm<TForm>(nullptr);
        form_->SetBorderStyle(bsNone);
        form_->SetBounds(0, 0, 640, 400);
        manager_ = new TqbBarManager(form_);
        manager_->SetStyle(bmsEnhanced);
        form_->Show();
        LayerTest::Pump();
    }
    // The toolbar goes: its window takes the quick window with it.
    TqbBar* wide = WideBar();
    PressMark(wide->GetControl());
    ASSERT_NE(qbBarQuickControl(), nullptr);
    wide->SetVisible(false);
    EXPECT_EQ(qbBarQuickControl(), nullptr);
    LayerTest::Pump();
}

TEST_F(BarsQuick, PlacementBesideVerticalBar) {
    // A vertical bar's window opens at the mark's right edge and top; at
    // the bottom of the work area it moves up to end there.
    LayerTest::SetWorkArea(RECT{0, 0, 640, 400});
    TqbBar* left = AddBar("Left", 30, dsLeft, 0);
    left->SetVisible(true);
    LayerTest::Pump();
    TqbBarControl* window = left->GetControl();
    ASSERT_TRUE(window->MarkExists());
    PressMark(window);
    TqbBarQuickControl* quick = qbBarQuickControl();
    ASSERT_NE(quick, nullptr);
    const TRect mark = ScreenMark(window);
    const RECT placed = WindowRect(quick);
    EXPECT_EQ(placed.Left, mark.Right);
    ASSERT_GT(mark.Top + (placed.Bottom - placed.Top), 400);
    EXPECT_EQ(placed.Bottom, 400);
    window->SetMarkState(msNone);
    EXPECT_EQ(qbBarQuickControl(), nullptr);
}

TEST_F(BarsQuick, PlacementAtEdges) {
    LayerTest::SetWorkArea(RECT{0, 0, 640, 480});
    // A floating flat bar near the right edge: the window opens at the
    // mark's left and would run off the work area, so it ends at its edge.
    manager_->SetStyle(bmsFlat);
    TqbBar* floating = AddBar("Float", 3, dsNone, 0, 560);
    floating->SetVisible(true);
    LayerTest::Pump();
    TqbBarControl* window = floating->GetControl();
    ASSERT_TRUE(window->MarkExists());
    PressMark(window);
    TqbBarQuickControl* quick = qbBarQuickControl();
    ASSERT_NE(quick, nullptr);
    const TRect mark = ScreenMark(window);
    const RECT placed = WindowRect(quick);
    EXPECT_EQ(placed.Right, 640);
    EXPECT_LT(placed.Left, mark.Left);
    EXPECT_EQ(placed.Top, mark.Bottom);
    window->SetMarkState(msNone);
    EXPECT_EQ(qbBarQuickControl(), nullptr);
}

// ---------------------------------------------------------------------------
// The unit's table of item classes

TEST(BarsUnitTable, OrderAndVisibility) {
    LayerTest::Init();
    qbBarUnitStartUp();
    struct Entry {
        const char* item;
        const char* control;
        bool listed;
    };
    const Entry table[] = {
        {"TqbBarButton", "TqbBarButtonControl", true},
        {"TqbBarEdit", "TqbBarEditControl", true},
        {"TCustomqbBarCombo", "TCustomqbBarComboControl", true},
        {"TqbBarCombo", "TqbBarComboControl", true},
        {"TqbBarSubItem", "TqbBarSubItemControl", true},
        {"TqbBarListItem", "TqbBarContainerItemControl", true},
        {"TqbBarContainerItem", "TqbBarContainerItemControl", true},
        {"TqbBarQuickCustExtButton", "TqbBarQuickCustExtButtonControl", false},
        {"TqbBarQuickCustItem", "TqbBarQuickCustItemControl", false},
        {"TSystemMenuSubItem", "TSystemMenuSubItemControl", false},
    };
    // The special items' unit, starting with this one, registers its own
    // classes after these ten, every one of them listed.
    const int count = qbBarItemCount();
    ASSERT_GE(count, 10);
    int listed = 0;
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(table[i].item);
        const TqbBarItemClass itemClass = qbBarItemClass(i);
        EXPECT_EQ(itemClass.Name, table[i].item);
        EXPECT_EQ(qbBarItemControlClassOf(*itemClass.Type).Name, table[i].control);
        if (table[i].listed) {
            EXPECT_EQ(qbBarVisibleItemClass(listed).Name, table[i].item);
            ++listed;
        }
        // Every registered class is known to the streams by its name.
        EXPECT_TRUE(GetClass(table[i].item));
    }
    EXPECT_EQ(qbBarVisibleItemCount(), listed + count - 10);
    // Shut down, all go in reverse order and the registry is empty.
    qbBarUnitShutDown();
    EXPECT_EQ(qbBarItemCount(), 0);
    EXPECT_FALSE(GetClass("TqbBarQuickCustItem"));
    qbBarUnitStartUp();
    EXPECT_EQ(qbBarItemCount(), count);
    LayerTest::Reset();
}

} // namespace
