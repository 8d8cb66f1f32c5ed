// The merging of MDI children's main menus into their frame's: the
// maximised child's system menu first, the links of the active child after
// the frame's own, the children's own bars hidden and given back, the
// system item's entries and double click, the real MDI buttons.

#include "BarsTestSupport.h"

#include "bars/Qbbar_p.h"

#include "platform/gui/Forms.h"
#include "platform/gui/Menus.h"
#include "platform/gui/Resources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A main menu bar of sub-items with these captions, docked at the top.
TqbBar* AddMainMenu(TqbBarManager* manager, TComponent* owner,
                    const std::vector<const char*>& captions) {
    TqbBar* bar = manager->GetBars()->Add();
    bar->SetCaption("Main Menu");
    bar->SetIsMainMenu(true);
    bar->SetDockingStyle(dsTop);
    for (const char* caption : captions) {
        auto* item = new TqbBarSubItem(owner);
        item->SetCaption(caption);
        bar->GetItemLinks()->Add()->SetItem(item);
    }
    bar->SetVisible(true);
    return bar;
}

class Frame : public TForm {
public:
    explicit Frame(TComponent* owner) : TForm(owner) {
        SetFormStyle(fsMDIForm);
        SetBounds(0, 0, 640, 480);
        manager = new TqbBarManager(this);
        manager->SetStyle(bmsEnhanced);
        AddMainMenu(manager, this, {"&File", "&Window"});
    }
    TqbBarManager* manager = nullptr;
};

class Child : public TForm {
public:
    Child(TComponent* owner, const char* caption) : TForm(owner) {
        SetFormStyle(fsMDIChild);
        SetCaption(caption);
        SetBounds(10, 10, 300, 200);
        manager = new TqbBarManager(this);
        manager->SetStyle(bmsEnhanced);
        bar = AddMainMenu(manager, this, {"&Document", "&Table"});
        OnClose = [](TObject*, TCloseAction& action) { action = caFree; };
    }
    TqbBarManager* manager = nullptr;
    TqbBar* bar = nullptr;
};

class BarsMdi : public ::testing::Test {
protected:
    void SetUp() override {
        LayerTest::Init();
        Application->CreateForm(frame_);
        frame_->Show();
        LayerTest::Pump();
    }
    void TearDown() override { LayerTest::Reset(); }

    Child* Open(const char* caption) {
        auto* child = NewForm<Child>(Application, caption);
        LayerTest::Pump();
        return child;
    }
    void Maximize(Child* child) {
        SendMessageA(frame_->GetClientHandle(), WM_MDIMAXIMIZE,
                     reinterpret_cast<WPARAM>(child->GetHandle()), 0);
        LayerTest::Pump();
    }
    void Restore(Child* child) {
        SendMessageA(frame_->GetClientHandle(), WM_MDIRESTORE,
                     reinterpret_cast<WPARAM>(child->GetHandle()), 0);
        LayerTest::Pump();
    }

    // The frame's main-menu links: captions without "&", "[system]" for
    // the system item, "@" and the child's caption after a merged link.
    std::string FrameLinks() const {
        std::string line;
        TqbBarItemLinks* links = frame_->manager->GetMainMenuBar()->GetItemLinks();
        for (int i = 0; i < links->GetCount(); ++i) {
            TqbBarItem* item = links->GetItem(i)->GetItem();
            line += line.empty() ? "" : ",";
            if (dynamic_cast<TSystemMenuSubItem*>(item) != nullptr) {
                line += "[system]";
                continue;
            }
            line += GetTextOf(item->GetCaption()).std_str();
            if (item->GetBarManager() != frame_->manager) {
                line += "@" + std::string(item->GetOwner()->GetName().c_str());
            }
        }
        return line;
    }

    TSystemMenuSubItem* SystemItem() const {
        TqbBarItemLinks* links = frame_->manager->GetMainMenuBar()->GetItemLinks();
        return links->GetCount() > 0
                   ? dynamic_cast<TSystemMenuSubItem*>(links->GetItem(0)->GetItem())
                   : nullptr;
    }

    static RECT Placed(HWND hwnd) {
        RECT r{};
        GetWindowRect(hwnd, &r);
        MapWindowPoints(nullptr, GetParent(hwnd), reinterpret_cast<POINT*>(&r), 2);
        return r;
    }

    Frame* frame_ = nullptr;
};

TEST_F(BarsMdi, Merge) {
    Child* c1 = Open("c1");
    c1->SetName("c1");
    EXPECT_EQ(FrameLinks(), "File,Window");
    EXPECT_TRUE(c1->bar->GetVisible());

    // Maximised: the system item first, the child's links after the
    // frame's, the child's own bar hidden.
    Maximize(c1);
    EXPECT_EQ(FrameLinks(), "[system],File,Window,Document@c1,Table@c1");
    EXPECT_FALSE(c1->bar->GetVisible());
    ASSERT_NE(SystemItem(), nullptr);
    EXPECT_EQ(SystemItem()->GetChildWindow(), c1->GetHandle());
    EXPECT_TRUE(frame_->manager->GetMDIChildMaximized());

    // A second child takes over maximised: the first child's links and
    // system item go before any of the second's come, and the frame bar
    // keeps the lock it had.
    TqbBar* frameBar = frame_->manager->GetMainMenuBar();
    frameBar->SetLockUpdate(true);
    std::vector<int> firstChildLinksAtAdd;
    frame_->manager->OnItemLinkAdd = [&](TqbBarManager*, TqbBarItemLink*) {
        int left = 0;
        TqbBarItemLinks* links = frameBar->GetItemLinks();
        for (int i = 0; i < links->GetCount(); ++i) {
            TqbBarItem* item = links->GetItem(i)->GetItem();
            auto* system = dynamic_cast<TSystemMenuSubItem*>(item);
            left += item != nullptr &&
                    (item->GetBarManager() == c1->manager ||
                     (system != nullptr && system->GetChildWindow() == c1->GetHandle()));
        }
        firstChildLinksAtAdd.push_back(left);
    };
    Child* c2 = Open("c2");
    c2->SetName("c2");
    frame_->manager->OnItemLinkAdd = nullptr;
    EXPECT_TRUE(IsZoomed(c2->GetHandle()));
    EXPECT_EQ(FrameLinks(), "[system],File,Window,Document@c2,Table@c2");
    EXPECT_EQ(firstChildLinksAtAdd, (std::vector<int>{0, 0, 0}));
    EXPECT_TRUE(frameBar->GetLockUpdate());
    frameBar->SetLockUpdate(false);
    EXPECT_TRUE(c1->bar->GetVisible());
    EXPECT_FALSE(c2->bar->GetVisible());
    EXPECT_EQ(SystemItem()->GetChildWindow(), c2->GetHandle());

    // Restored: the frame's own links alone, the child's bar back, the
    // child where it was before it was maximised.
    Restore(c2);
    EXPECT_EQ(FrameLinks(), "File,Window");
    EXPECT_TRUE(c2->bar->GetVisible());
    const RECT placed = Placed(c2->GetHandle());
    Maximize(c2);
    EXPECT_FALSE(c2->bar->GetVisible());
    Restore(c2);
    const RECT again = Placed(c2->GetHandle());
    EXPECT_EQ(again.Left, placed.Left);
    EXPECT_EQ(again.Top, placed.Top);
    EXPECT_EQ(again.Width(), placed.Width());
    EXPECT_EQ(again.Height(), placed.Height());
    EXPECT_EQ(FrameLinks(), "File,Window");

    // A maximised child that closes takes its links and system item along;
    // the child that becomes active shows normal here, with its own bar.
    Maximize(c2);
    ASSERT_EQ(FrameLinks(), "[system],File,Window,Document@c2,Table@c2");
    c2->Close();
    LayerTest::Pump();
    ASSERT_EQ(frame_->GetActiveMDIChild(), c1);
    EXPECT_EQ(FrameLinks(), "File,Window");
    EXPECT_TRUE(c1->bar->GetVisible());
}

TEST_F(BarsMdi, AlwaysMerge) {
    frame_->manager->SetAlwaysMerge(true);
    Child* c1 = Open("c1");
    c1->SetName("c1");
    // Merged also while normal; maximising only adds the system item.
    EXPECT_EQ(FrameLinks(), "File,Window,Document@c1,Table@c1");
    EXPECT_FALSE(c1->bar->GetVisible());
    Maximize(c1);
    EXPECT_EQ(FrameLinks(), "[system],File,Window,Document@c1,Table@c1");
    Restore(c1);
    EXPECT_EQ(FrameLinks(), "File,Window,Document@c1,Table@c1");
    EXPECT_FALSE(c1->bar->GetVisible());

    // Another child: the first's links go, its bar stays hidden.
    Child* c2 = Open("c2");
    c2->SetName("c2");
    EXPECT_EQ(FrameLinks(), "File,Window,Document@c2,Table@c2");
    EXPECT_FALSE(c1->bar->GetVisible());
}

TEST_F(BarsMdi, MenuMergeEvent) {
    // The event merges instead of the manager: it is told the child's
    // manager and whether to add or remove; the child's bar still hides and
    // comes back.
    std::vector<std::string> calls;
    frame_->manager->OnMenuMerge = [&](TqbBarManager* sender, TqbBarManager* child, bool add) {
        EXPECT_EQ(sender, frame_->manager);
        calls.push_back(std::string(add ? "add " : "remove ") +
                        child->GetOwner()->GetName().c_str());
    };
    Child* c1 = Open("c1");
    c1->SetName("c1");
    EXPECT_TRUE(calls.empty());
    Maximize(c1);
    EXPECT_EQ(calls, (std::vector<std::string>{"add c1"}));
    EXPECT_EQ(FrameLinks(), "[system],File,Window");
    EXPECT_FALSE(c1->bar->GetVisible());
    Restore(c1);
    EXPECT_EQ(calls, (std::vector<std::string>{"add c1", "remove c1"}));
    EXPECT_EQ(FrameLinks(), "File,Window");
    EXPECT_TRUE(c1->bar->GetVisible());
}

TEST_F(BarsMdi, MenuMergeEventFreesTheChildManager) {
    // The handler frees the child's manager (its bars and items with it):
    // the merge goes on without touching them.
    Child* c1 = Open("c1");
    frame_->manager->OnMenuMerge = [&](TqbBarManager*, TqbBarManager* child, bool add) {
        if (add) {
            delete child;
            c1->manager = nullptr;
            c1->bar = nullptr;
        }
    };
    Maximize(c1);
    EXPECT_EQ(FrameLinks(), "[system],File,Window");
    EXPECT_EQ(GetBarManagerByForm(c1), nullptr);
    Restore(c1);
    EXPECT_EQ(FrameLinks(), "File,Window");
}

TEST_F(BarsMdi, ChildFloatingBars) {
    // A child's own floating toolbar shows while the child is the active
    // one and hides while another is.
    Child* c1 = Open("c1");
    TqbBar* tools = c1->manager->GetBars()->Add();
    tools->SetCaption("Tools");
    auto* button = new TqbBarButton(c1);
    button->SetCaption("Go");
    tools->GetItemLinks()->Add()->SetItem(button);
    tools->SetFloatLeft(400);
    tools->SetFloatTop(300);
    tools->SetFloatClientWidth(40);
    tools->SetDockingStyle(dsNone);
    tools->SetVisible(true);
    LayerTest::Pump();
    ASSERT_NE(tools->GetControl(), nullptr);
    ASSERT_TRUE(IsWindowVisible(tools->GetControl()->GetHandle()));

    Child* c2 = Open("c2");
    ASSERT_EQ(frame_->GetActiveMDIChild(), c2);
    EXPECT_FALSE(IsWindowVisible(tools->GetControl()->GetHandle()));
    EXPECT_TRUE(tools->GetVisible());
    SendMessageA(frame_->GetClientHandle(), WM_MDIACTIVATE,
                 reinterpret_cast<WPARAM>(c1->GetHandle()), 0);
    LayerTest::Pump();
    ASSERT_EQ(frame_->GetActiveMDIChild(), c1);
    EXPECT_TRUE(IsWindowVisible(tools->GetControl()->GetHandle()));
}

TEST_F(BarsMdi, SystemItem) {
    Child* c1 = Open("c1");
    Maximize(c1);
    TSystemMenuSubItem* system = SystemItem();
    ASSERT_NE(system, nullptr);

    // The child's system menu as items: captions, groups, shortcuts, the
    // greyed entries of a maximised window and the library's glyphs.
    system->BuildLinks();
    TqbBarItemLinks* links = system->GetItemLinks();
    std::vector<std::string> entries;
    for (int i = 0; i < links->GetCount(); ++i) {
        TqbBarItemLink* link = links->GetItem(i);
        TqbBarItem* item = link->GetItem();
        std::string entry = link->GetBeginGroup() ? "|" : "";
        entry += item->GetEnabled() ? "" : "-";
        entry += GetTextOf(item->GetCaption()).std_str();
        if (item->GetShortCut() != 0) {
            entry += " " + std::string(ShortCutToText(item->GetShortCut()).c_str());
        }
        if (item->GetGlyph() != nullptr && !item->GetGlyph()->GetEmpty()) {
            entry += " *";
        }
        entries.push_back(entry);
    }
    EXPECT_EQ(entries,
              (std::vector<std::string>{"Restore *", "-Move", "-Size", "Minimize *", "-Maximize *",
                                        "|Close Ctrl+F4 *", "|Next Ctrl+F6"}));
    const std::vector<TqbBarItem*> internal = InternalItemList();
    EXPECT_EQ(std::count(internal.begin(), internal.end(), links->GetItem(0)->GetItem()), 1);

    // Building again replaces the entries; an entry sends its command.
    system->BuildLinks();
    ASSERT_EQ(links->GetCount(), 7);
    EXPECT_EQ(links->GetItem(0)->GetItem()->GetTag(), static_cast<int>(SC_RESTORE));
    links->GetItem(0)->GetItem()->Click();
    LayerTest::Pump();
    EXPECT_FALSE(IsZoomed(c1->GetHandle()));
    EXPECT_EQ(FrameLinks(), "File,Window");

    // A click on the system item opens its menu of the child's commands,
    // built as it opens.
    Maximize(c1);
    TqbBarControl* window = frame_->manager->GetMainMenuBar()->GetControl();
    ASSERT_NE(window, nullptr);
    TqbBarItemLink* systemLink = frame_->manager->GetMainMenuBar()->GetItemLinks()->GetItem(0);
    ASSERT_NE(systemLink->GetControl(), nullptr);
    EXPECT_EQ(systemLink->GetControl()->GetWidth(), GetSystemMetrics(SM_CXSMICON));
    const TRect r = systemLink->GetItemRect();
    // It shows the child's small icon on the bar's background.
    c1->SetIcon(LoadIconA(HInstance, "MAINICON"));
    ASSERT_NE(SendMessageA(c1->GetHandle(), WM_GETICON, ICON_SMALL, 0), 0);
    window->Invalidate();
    LayerTest::Pump();
    const CapturedImage image = LayerTest::Capture(window->GetHandle());
    int painted = 0;
    for (int y = r.Top; y < r.Bottom; ++y) {
        for (int x = r.Left; x < r.Right; ++x) {
            painted += image.At(x, y) != image.At(r.Left, r.Top);
        }
    }
    EXPECT_GT(painted, 20);
    POINT screen{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    ClientToScreen(window->GetHandle(), &screen);
    RawMouseInput(RawMouseKind::Move, screen, 0);
    RawMouseInput(RawMouseKind::Press, screen, 1);
    RawMouseInput(RawMouseKind::Release, screen, 1);
    LayerTest::Pump();
    auto* menu = dynamic_cast<TqbBarSubMenuControl*>(SystemItem()->GetItemLinks()->GetBarControl());
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(IsWindowVisible(menu->GetHandle()));
    EXPECT_EQ(SystemItem()->GetItemLinks()->GetCount(), 7);
    qbBarCloseMenus();
    LayerTest::Pump();

    // A double click on it gives the default command: the child closes and
    // leaves the frame's links as they were.
    const LPARAM at = MAKELPARAM((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    SendMessageA(window->GetHandle(), WM_MOUSEMOVE, 0, at);
    ASSERT_EQ(window->GetSelectedItem(), systemLink->GetControl());
    SendMessageA(window->GetHandle(), WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    LayerTest::Pump();
    EXPECT_EQ(frame_->GetMDIChildCount(), 0);
    EXPECT_EQ(FrameLinks(), "File,Window");
}

TEST_F(BarsMdi, RealButtons) {
    Child* c1 = Open("c1");
    TqbBarControl* window = frame_->manager->GetMainMenuBar()->GetControl();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->RealMDIButtonsOnBar());
    Maximize(c1);
    ASSERT_TRUE(window->RealMDIButtonsOnBar());
    // The three caption buttons are drawn at the bar's end, side by side,
    // after its items.
    const TRect minimize = window->RectMDI(mdbMinimize);
    const TRect restore = window->RectMDI(mdbRestore);
    const TRect close = window->RectMDI(mdbClose);
    EXPECT_EQ(minimize.Right, restore.Left);
    EXPECT_EQ(restore.Right + 2, close.Left);
    EXPECT_LE(close.Right, window->GetClientWidth());
    const TRect last = frame_->manager->GetMainMenuBar()->GetItemLinks()->GetItem(4)->GetItemRect();
    EXPECT_LE(last.Right, minimize.Left);
    window->Invalidate();
    LayerTest::Pump();
    const CapturedImage image = LayerTest::Capture(window->GetHandle());
    for (const TRect& button : {minimize, restore, close}) {
        int dark = 0;
        for (int y = button.Top; y < button.Bottom; ++y) {
            for (int x = button.Left; x < button.Right; ++x) {
                dark += image.At(x, y) == RGB(0, 0, 0);
            }
        }
        EXPECT_GT(dark, 3);
    }
    // Greyed by the child's system menu: a maximised window's maximise is,
    // its minimise and close are not.
    EXPECT_TRUE(window->MDIButtonEnabled(mdbMinimize, MF_GRAYED));
    EXPECT_TRUE(window->MDIButtonEnabled(mdbRestore, MF_GRAYED));
    EXPECT_TRUE(window->MDIButtonEnabled(mdbClose, MF_GRAYED));

    // A press and release on the restore button restores the child.
    const TRect r = window->RectMDI(mdbRestore);
    const LPARAM at = MAKELPARAM((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    SendMessageA(window->GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    EXPECT_TRUE(qbBarMDIButtonPressed());
    SendMessageA(window->GetHandle(), WM_LBUTTONUP, 0, at);
    LayerTest::Pump();
    EXPECT_FALSE(qbBarMDIButtonPressed());
    EXPECT_FALSE(IsZoomed(c1->GetHandle()));
    EXPECT_FALSE(window->RealMDIButtonsOnBar());

    // The close button sends SC_CLOSE.
    Maximize(c1);
    const TRect c = window->RectMDI(mdbClose);
    const LPARAM closeAt = MAKELPARAM((c.Left + c.Right) / 2, (c.Top + c.Bottom) / 2);
    SendMessageA(window->GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, closeAt);
    SendMessageA(window->GetHandle(), WM_LBUTTONUP, 0, closeAt);
    LayerTest::Pump();
    EXPECT_EQ(frame_->GetMDIChildCount(), 0);
}

} // namespace
