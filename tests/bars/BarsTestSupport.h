#pragma once
// What the toolbar library's tests share: the row window (a bar window that
// places its visible links' controls left to right, painted as a toolbar
// row) and small helpers.

#include "bars/Qbbar.h"

#include "platform/gui/LayerTest.h"

// ---- Bar item base, standard items, item links ----
#include <gtest/gtest.h>

#include <memory>

// A form with its bar manager, built on a fresh layer for each test.
class ManagerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        LayerTest::Init();
        form_.reset(NewForm<TForm>(nullptr));
        manager_ = new TqbBarManager(form_.get());
    }
    void TearDown() override {
        form_.reset();
        LayerTest::Reset();
    }

    std::unique_ptr<TForm> form_;
    TqbBarManager* manager_ = nullptr;
};
// ---- end of bar item base, standard items, item links ----

// ---- Item controls, standard controls, common bar window ----

// The row window: a bar window that places its visible links' controls
// left to right from (0, 0), each as wide and high as it asks, a group
// separator of 6 pixels before a link that begins a group, and paints them
// as a toolbar row (ptHorz). It answers as a toolbar window, so that a
// pressed control captures the mouse and hints show.
class TqbTestRowBar : public TCustomqbBarControl {
public:
    explicit TqbTestRowBar(TComponent* owner) : TCustomqbBarControl(owner) {}

    // Shows the links in this window: they make their controls with the
    // window's handle.
    void ShowLinks(TqbBarItemLinks* links) {
        SetItemLinks(links);
        links->SetBarControl(this);
        if (HandleAllocated()) {
            CreateControls();
        }
        RepaintBar();
    }

    int GetBeginGroupSize() override { return 6; }
    void SetFont() override { GetCanvas()->GetFont()->Assign(GetFont()); }
    void SetMarkState(int value) override { markState_ = value; }
    bool IsToolbarWindow() const override { return true; }

    void RepaintBar() override {
        TqbBarItemLinks* links = GetItemLinks();
        if (links == nullptr || !HandleAllocated()) {
            return;
        }
        links->EmptyItemRects();
        int x = 0;
        for (int i = 0; i < links->GetVisibleItemCount(); ++i) {
            TqbBarItemLink* link = links->GetVisibleItem(i);
            TqbBarItemControl* control = link->GetControl();
            if (control == nullptr) {
                continue;
            }
            if (link->GetBeginGroup()) {
                x += GetBeginGroupSize();
            }
            const int w = control->GetRealWidth();
            const int h = control->GetRealHeight();
            link->SetItemRect(TRect(x, 0, x + w, h));
            x += w;
        }
        Invalidate();
    }

    void PaintItem(TqbBarItemControl* control) override {
        TCustomqbBarControl::PaintItem(control);
        if (control != nullptr && control->GetItemLink() != nullptr && HandleAllocated()) {
            control->Paint(GetItemRect(control), ptHorz);
        }
    }

protected:
    // As a toolbar does, a press makes the row the active bar window.
    void Dispatch(TMessage& m) override {
        if (m.Msg == WM_LBUTTONDOWN && !GetIsActive() && GetItemLinks() != nullptr) {
            SetIsActive(true);
        }
        TCustomqbBarControl::Dispatch(m);
    }

    void Paint() override {
        TqbBarItemLinks* links = GetItemLinks();
        RECT client{};
        ::GetClientRect(GetHandle(), &client);
        FillRect(GetCanvas()->GetHandle(), &client, GetToolbarBrush());
        if (links == nullptr) {
            return;
        }
        for (int i = 0; i < links->GetVisibleItemCount(); ++i) {
            if (TqbBarItemControl* control = links->GetVisibleItem(i)->GetControl()) {
                PaintItem(control);
            }
        }
    }
};
// ---- end of item controls, standard controls, common bar window ----

// ---- Menu window ----
#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

// A focusable control that logs the keys reaching it.
class MenuKeyBox : public TCustomControl {
public:
    explicit MenuKeyBox(TComponent* owner) : TCustomControl(owner) { SetTabStop(true); }
    std::vector<std::string> log;

protected:
    void WndProc(TMessage& m) override {
        if (m.Msg == WM_KEYDOWN || m.Msg == WM_KEYUP || m.Msg == WM_SYSKEYDOWN ||
            m.Msg == WM_SYSKEYUP) {
            log.push_back(std::to_string(m.Msg) + " " + std::to_string(m.WParam));
        }
        TCustomControl::WndProc(m);
    }
};

// A form with a focused key box, a main menu bar at the top: File (New,
// Open, Save), Edit (Cut, Copy, then beginning a group the sub-items Insert
// with Row and Column and Format with Bold), View (Ruler, Grid); and a collection of links that
// no bar owns, whose window is a menu window opened at a point.
class BarsMenu : public ::testing::Test {
protected:
    void SetUp() override {
        LayerTest::Init();
        LayerTest::SetWorkArea(RECT{0, 0, 800, 600});
        Application->CreateForm(form_);
        form_->SetBorderStyle(bsNone);
        form_->SetBounds(50, 50, 600, 400);
        manager_ = new TqbBarManager(form_);
        manager_->SetStyle(bmsEnhanced);
        manager_->SetMenusShowRecentItemsFirst(false);
        box_ = new MenuKeyBox(form_);
        box_->SetParent(form_);
        box_->SetBounds(10, 200, 200, 100);
        form_->Show();
        bar_ = manager_->GetBars()->Add();
        bar_->SetCaption("Main Menu");
        file_ = AddSubItem(bar_->GetItemLinks(), "&File", {"&New", "&Open", "&Save"});
        edit_ = AddSubItem(bar_->GetItemLinks(), "&Edit", {"Cu&t", "&Copy"});
        insert_ = AddSubItem(edit_->GetItemLinks(), "&Insert", {"&Row", "&Column"});
        format_ = AddSubItem(edit_->GetItemLinks(), "F&ormat", {"&Bold"});
        edit_->GetItemLinks()->GetItem(2)->SetBeginGroup(true);
        view_ = AddSubItem(bar_->GetItemLinks(), "&View", {"&Ruler", "&Grid"});
        links_ = std::make_unique<TqbBarItemLinks>(manager_, nullptr);
        bar_->SetIsMainMenu(true);
        bar_->SetDockingStyle(dsTop);
        bar_->SetVisible(true);
        LayerTest::Pump();
        box_->SetFocus();
        LayerTest::Pump();
        ASSERT_EQ(GetFocus(), box_->GetHandle());
    }

    void TearDown() override {
        CloseMenu();
        links_.reset();
        delete form_;
        LayerTest::Reset();
    }

    // Loose links: "Item 1"... buttons.
    void AddButtons(int count) {
        for (int i = 0; i < count; ++i) {
            auto* button = new TqbBarButton(form_);
            const std::string caption = "Item " + std::to_string(links_->GetCount() + 1);
            button->SetCaption(caption.c_str());
            button->OnClick = [this, caption](TObject*) { clicked_.push_back(caption); };
            links_->Add()->SetItem(button);
        }
    }
    TqbBarSubMenuControl* OpenAt(POINT point, int ownerWidth = 0, int ownerHeight = 0) {
        auto* menu = dynamic_cast<TqbBarSubMenuControl*>(links_->CreateBarControl());
        EXPECT_NE(menu, nullptr);
        qbBarShowMenuAt(menu, TPoint(point.x, point.y), ownerWidth, ownerHeight, false);
        LayerTest::Pump();
        return menu;
    }
    TqbBarSubMenuControl* Menu() const {
        return dynamic_cast<TqbBarSubMenuControl*>(links_->GetBarControl());
    }
    void CloseMenu() {
        qbBarCloseMenus();
        if (TqbBarSubMenuControl* menu = Menu()) {
            menu->Hide();
        }
        LayerTest::Pump();
    }
    void MoveTo(POINT screen) { Mouse(RawMouseKind::Move, screen); }

    TqbBarSubItem* AddSubItem(TqbBarItemLinks* links, const char* caption,
                              std::initializer_list<const char*> buttons) {
        auto* item = new TqbBarSubItem(form_);
        item->SetCaption(caption);
        for (const char* b : buttons) {
            auto* button = new TqbBarButton(form_);
            button->SetCaption(b);
            const std::string name = b;
            button->OnClick = [this, name](TObject*) { clicked_.push_back(name); };
            item->GetItemLinks()->Add()->SetItem(button);
        }
        links->Add()->SetItem(item);
        return item;
    }

    void Mouse(RawMouseKind kind, POINT screen, int button = 0) {
        RawMouseInput(kind, screen, button);
        LayerTest::Pump();
    }
    void Click(POINT screen) {
        LayerTest::Advance(1000); // every press a first one
        Mouse(RawMouseKind::Move, screen);
        Mouse(RawMouseKind::Press, screen, 1);
        Mouse(RawMouseKind::Release, screen, 1);
    }
    void Key(bool down, UINT vk) {
        RawKeyInput(down, vk);
        LayerTest::Pump();
    }
    void Tap(UINT vk) {
        Key(true, vk);
        Key(false, vk);
    }
    void Wait(unsigned ms) {
        for (unsigned done = 0; done < ms; done += 10) {
            LayerTest::Advance(std::min(10u, ms - done));
            LayerTest::Pump();
        }
    }

    static RECT WindowRect(HWND hwnd) {
        RECT r{};
        ::GetWindowRect(hwnd, &r);
        return r;
    }
    static RECT WindowRect(TWinControl* control) { return WindowRect(control->GetHandle()); }
    static TqbBarSubMenuControl* MenuOf(TqbBarSubItem* item) {
        return dynamic_cast<TqbBarSubMenuControl*>(item->GetItemLinks()->GetBarControl());
    }
    static POINT CentreOf(TqbBarItemLink* link) {
        const TRect r = link->GetItemRect();
        POINT p{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
        ::ClientToScreen(link->GetBarControl()->GetHandle(), &p);
        return p;
    }
    // The screen rectangle of a link.
    static RECT ScreenRectOf(TqbBarItemLink* link) {
        const TRect r = link->GetItemRect();
        POINT a{r.Left, r.Top};
        POINT b{r.Right, r.Bottom};
        ::ClientToScreen(link->GetBarControl()->GetHandle(), &a);
        ::ClientToScreen(link->GetBarControl()->GetHandle(), &b);
        return RECT{a.x, a.y, b.x, b.y};
    }
    static std::string Selected(TCustomqbBarControl* window) {
        TqbBarItemControl* c = window != nullptr ? window->GetSelectedItem() : nullptr;
        return c == nullptr ? "-" : c->GetItemLink()->GetItem()->GetCaption().std_str();
    }
    // The open menus from the root down, by their sub-items' captions.
    std::string OpenMenus() const {
        std::string out;
        for (TqbBarSubItem* item : {file_, edit_, insert_, format_, view_}) {
            if (TqbBarSubMenuControl* menu = MenuOf(item)) {
                if (menu->HandleAllocated() && IsWindowVisible(menu->GetHandle())) {
                    out += (out.empty() ? "" : ",") + item->GetCaption().std_str();
                }
            }
        }
        return out.empty() ? "none" : out;
    }
    TqbBarItemLink* BarLink(int i) const { return bar_->GetItemLinks()->GetItem(i); }

    // Between cases: no menu open, the detaching bar hidden again.
    void CloseAll() {
        qbBarCloseMenus();
        if (detaching_ != nullptr) {
            detaching_->SetVisible(false);
        }
        LayerTest::Pump();
    }
    // Edit becomes detachable into the floating bar "Edit bar" (hidden).
    void MakeEditDetachable() {
        detaching_ = manager_->GetBars()->Add();
        detaching_->SetCaption("Edit bar");
        auto* button = new TqbBarButton(form_);
        button->SetCaption("Cut");
        detaching_->GetItemLinks()->Add()->SetItem(button);
        detaching_->SetFloatLeft(300);
        detaching_->SetFloatTop(300);
        detaching_->SetDockingStyle(dsNone);
        edit_->SetDetachable(true);
        edit_->SetDetachingBar(detaching_->GetIndex());
        LayerTest::Pump();
    }

    // Opens Edit and puts the cursor on its tear-off caption.
    TqbBarSubMenuControl* OpenOnCaption() {
        Click(CentreOf(BarLink(1)));
        TqbBarSubMenuControl* menu = MenuOf(edit_);
        EXPECT_NE(menu, nullptr);
        if (menu == nullptr) {
            return nullptr;
        }
        EXPECT_TRUE(menu->Detachable());
        const RECT w = WindowRect(menu);
        const TRect caption = menu->DetachCaptionRect();
        caption_ = POINT{w.Left + (caption.Left + caption.Right) / 2,
                         w.Top + (caption.Top + caption.Bottom) / 2};
        MoveTo(caption_);
        EXPECT_TRUE(menu->GetDetachCaptionSelected());
        return menu;
    }

    // Presses on the caption; the tear-off's loop then runs `steps`, one
    // each time it waits.
    void PressCaption(std::vector<std::function<void()>> steps) {
        for (auto& step : steps) {
            LayerTest::OnModalIdle(std::move(step));
        }
        LayerTest::Advance(1000);
        Mouse(RawMouseKind::Press, caption_, 1);
    }
    static std::function<void()> Move(POINT p) {
        return [p] { RawMouseInput(RawMouseKind::Move, p); };
    }
    static std::function<void()> Release(POINT p) {
        return [p] { RawMouseInput(RawMouseKind::Release, p, 1); };
    }
    static std::function<void()> Press(UINT vk) {
        return [vk] { RawKeyInput(true, vk); };
    }
    bool Floating() const {
        return detaching_->GetVisible() && detaching_->GetControl() != nullptr &&
               detaching_->GetControl()->GetDockingStyle() == dsNone &&
               IsWindowVisible(detaching_->GetControl()->GetHandle());
    }

    TForm* form_ = nullptr;
    TqbBarManager* manager_ = nullptr;
    MenuKeyBox* box_ = nullptr;
    TqbBar* bar_ = nullptr;
    TqbBarSubItem* file_ = nullptr;
    TqbBarSubItem* edit_ = nullptr;
    TqbBarSubItem* insert_ = nullptr;
    TqbBarSubItem* format_ = nullptr;
    TqbBarSubItem* view_ = nullptr;
    std::unique_ptr<TqbBarItemLinks> links_;
    std::vector<std::string> clicked_;
    TqbBar* detaching_ = nullptr;
    POINT caption_{};
};
// ---- end of menu window ----

// ---- An active form with its manager ----

// A borderless form at (0, 0) with client 640 x 400 (screen and client
// coordinates agree), a manager of the enhanced style, shown and active.
class ActiveFormFixture : public ::testing::Test {
protected:
    void SetUp() override {
        LayerTest::Init();
        MakeForm();
    }
    void TearDown() override {
        qbBarCloseMenus();
        delete form_;
        LayerTest::Reset();
    }
    void MakeForm() {
        form_ = NewForm<TForm>(nullptr);
        form_->SetBorderStyle(bsNone);
        form_->SetBounds(0, 0, 640, 400);
        manager_ = new TqbBarManager(form_);
        manager_->SetStyle(bmsEnhanced);
        form_->Show();
        SetActiveWindow(form_->GetHandle());
        LayerTest::Pump();
    }

    TForm* form_ = nullptr;
    TqbBarManager* manager_ = nullptr;
};
// ---- end of an active form with its manager ----

// ---- Input as a user's ----

// Mouse and keys through the layer's input queue, each step pumped; a
// click is always a first press, never the second of a double click.
class BarsInput {
protected:
    static void Mouse(RawMouseKind kind, POINT screen, int button = 1) {
        RawMouseInput(kind, screen, button);
        LayerTest::Pump();
    }
    static void Click(POINT screen) {
        LayerTest::Advance(1000);
        Mouse(RawMouseKind::Move, screen, 0);
        Mouse(RawMouseKind::Press, screen);
        Mouse(RawMouseKind::Release, screen);
    }
    static void Key(bool down, UINT vk) {
        RawKeyInput(down, vk);
        LayerTest::Pump();
    }
    static void Tap(UINT vk) {
        Key(true, vk);
        Key(false, vk);
    }
    // A key held with a modifier.
    static void TapWith(UINT modifier, UINT vk) {
        Key(true, modifier);
        Tap(vk);
        Key(false, modifier);
    }
    static void Type(const char16_t* text) {
        RawKeyInput(true, 'A', 0, false, text);
        LayerTest::Pump();
        RawKeyInput(false, 'A', 0, false, u"");
        LayerTest::Pump();
    }
};
// ---- end of input as a user's ----

// ---- Stored layouts ----
#include "tests/support/CommonTest.h"
#include "tests/support/ConfigFolder.h"

#include <cstdlib>
#include <string>

// The layer on a fresh start with the registry's file in a folder of the
// test's own and a 1024 x 768 work area; a second folder for files.
class BarsLayout : public ::testing::Test {
protected:
    void SetUp() override {
        LayerTest::Init();
        LayerTest::SetWorkArea(RECT{0, 0, 1024, 768});
    }
    void TearDown() override { LayerTest::Reset(); }
    std::string IniPath() const { return files_.File("layout.ini"); }
    std::string RegistryFile() const { return config_.File("registry"); }

    qvtest::ConfigFolder config_;
    qvtest::TempFolder files_;
};
// ---- end of stored layouts ----
