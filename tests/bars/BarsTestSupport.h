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
