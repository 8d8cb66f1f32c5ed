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
#include <string>
#include <vector>

// A form with a manager and a collection of menu links that no bar owns:
// its window is a menu window.
class MenuFixture : public ::testing::Test {
protected:
    void SetUp() override {
        LayerTest::Init();
        Application->CreateForm(form_);
        form_->SetBorderStyle(bsNone);
        form_->SetBounds(0, 0, 400, 300);
        manager_ = new TqbBarManager(form_);
        links_ = std::make_unique<TqbBarItemLinks>(manager_, nullptr);
        form_->Show();
        LayerTest::Pump();
    }

    void TearDown() override {
        CloseMenu();
        links_.reset();
        delete form_;
        LayerTest::Reset();
    }

    void AddButtons(int count, TqbBarItemLinks* links = nullptr) {
        if (links == nullptr) {
            links = links_.get();
        }
        for (int i = 0; i < count; ++i) {
            auto* button = new TqbBarButton(form_);
            const std::string caption = "Item " + std::to_string(links->GetCount() + 1);
            button->SetCaption(caption.c_str());
            button->OnClick = [this, caption](TObject*) { clicked_.push_back(caption); };
            links->Add()->SetItem(button);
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

    void Mouse(RawMouseKind kind, POINT screen, int button = 0) {
        RawMouseInput(kind, screen, button);
        LayerTest::Pump();
    }
    void MoveTo(POINT screen) { Mouse(RawMouseKind::Move, screen); }
    void Key(bool down, UINT vk) {
        RawKeyInput(down, vk);
        LayerTest::Pump();
    }
    void Tap(UINT vk) {
        Key(true, vk);
        Key(false, vk);
    }
    // Steps the virtual clock in pieces so that every timer due fires.
    void Wait(unsigned ms) {
        for (unsigned done = 0; done < ms; done += 10) {
            LayerTest::Advance(std::min(10u, ms - done));
            LayerTest::Pump();
        }
    }

    // The caption of the selected item of a bar window, "-" for none.
    static std::string Selected(TCustomqbBarControl* window) {
        TqbBarItemControl* c = window != nullptr ? window->GetSelectedItem() : nullptr;
        return c == nullptr ? "-" : c->GetItemLink()->GetItem()->GetCaption().std_str();
    }

    // The centre of a link's rectangle on the screen.
    static POINT CentreOf(TqbBarItemLink* link) {
        const TRect r = link->GetItemRect();
        POINT p{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
        ::ClientToScreen(link->GetBarControl()->GetHandle(), &p);
        return p;
    }

    TForm* form_ = nullptr;
    TqbBarManager* manager_ = nullptr;
    std::unique_ptr<TqbBarItemLinks> links_;
    std::vector<std::string> clicked_;
};
// ---- end of menu window ----
