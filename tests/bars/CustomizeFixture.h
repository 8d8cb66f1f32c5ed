#pragma once
// The fixture the customising tests share (BarsCustomize.*): one suite, so
// one fixture class for every file of the suite.

#include "BarsTestSupport.h"

#include "bars/Qbbar_p.h"

#include <gtest/gtest.h>

#include <string>

// The active form with the bar "Standard" docked at the top: New, Open,
// then Save beginning a group, the edit Find and Extra, a button shown only
// while customising.
class BarsCustomize : public ActiveFormFixture, protected BarsInput {
public:
    void SetUp() override {
        ActiveFormFixture::SetUp();
        bar_ = manager_->GetBars()->Add();
        bar_->SetCaption("Standard");
        for (const char* caption : {"New", "Open", "Save"}) {
            auto* button = new TqbBarButton(form_);
            button->SetCaption(caption);
            bar_->GetItemLinks()->Add()->SetItem(button);
        }
        Link("Save")->SetBeginGroup(true);
        find_ = new TqbBarEdit(form_);
        find_->SetCaption("Find");
        bar_->GetItemLinks()->Add()->SetItem(find_);
        extra_ = new TqbBarButton(form_);
        extra_->SetCaption("Extra");
        extra_->SetVisible(ivInCustomizing);
        bar_->GetItemLinks()->Add()->SetItem(extra_);
        bar_->SetRow(0);
        bar_->SetDockingStyle(dsTop);
        bar_->SetVisible(true);
        LayerTest::Pump();
        ASSERT_NE(bar_->GetControl(), nullptr);
    }
    void TearDown() override {
        if (manager_ != nullptr) {
            manager_->Customizing(false);
        }
        ActiveFormFixture::TearDown();
    }

    TqbBarItemLink* Link(const std::string& caption) const {
        TqbBarItemLinks* links = bar_->GetItemLinks();
        for (int i = 0; i < links->GetCount(); ++i) {
            if (links->GetItem(i)->GetItem()->GetCaption().std_str() == caption) {
                return links->GetItem(i);
            }
        }
        return nullptr;
    }
    TqbBarControl* Window() const { return bar_->GetControl(); }
    // The screen point `dx`, `dy` from a link's centre.
    static POINT At(TqbBarItemLink* link, int dx = 0, int dy = 0) {
        const TRect r = link->GetItemRect();
        POINT p{(r.Left + r.Right) / 2 + dx, (r.Top + r.Bottom) / 2 + dy};
        ::ClientToScreen(link->GetBarControl()->GetHandle(), &p);
        return p;
    }
    // The captions the bar shows, "|" before a group start.
    std::string Shown() const {
        std::string out;
        TqbBarItemLinks* links = bar_->GetItemLinks();
        for (int i = 0; i < links->GetVisibleItemCount(); ++i) {
            TqbBarItemLink* link = links->GetVisibleItem(i);
            out += (out.empty() ? "" : ",") + std::string(link->GetBeginGroup() ? "|" : "") +
                   link->GetCaption().std_str();
        }
        return out;
    }
    std::string Selected() const {
        TqbBarItemControl* c = manager_->GetSelectedItem();
        return c == nullptr ? "-" : c->GetItemLink()->GetCaption().std_str();
    }

    // Right-clicks a link's control: the popup opens for it.
    TqbBarCustomizingPopup* RightClick(const std::string& caption) {
        LayerTest::Advance(1000);
        Mouse(RawMouseKind::Move, At(Link(caption)), 0);
        Mouse(RawMouseKind::Press, At(Link(caption)), 2);
        Mouse(RawMouseKind::Release, At(Link(caption)), 2);
        return qbBarCustomizingPopup();
    }
    static std::string Entries(TqbBarCustomizingPopup* popup) {
        std::string out;
        TqbBarItemLinks* links = popup->GetPopupLinks();
        for (int i = 0; i < links->GetCount(); ++i) {
            TqbBarItemLink* link = links->GetItem(i);
            out += (out.empty() ? "" : ",") + std::string(link->GetBeginGroup() ? "|" : "") +
                   std::to_string(link->GetItem()->GetTag());
        }
        return out;
    }
    // Each paint-style entry, 3 to 6: "e" or "d" for enabled or disabled,
    // then "1" when down.
    static std::string PaintStyles(TqbBarCustomizingPopup* popup) {
        std::string out;
        for (int tag = 3; tag <= 6; ++tag) {
            auto* entry = dynamic_cast<TqbBarButton*>(popup->EntryByTag(tag));
            if (entry == nullptr) {
                return "missing " + std::to_string(tag);
            }
            out += std::string(out.empty() ? "" : " ") + (entry->GetEnabled() ? "e" : "d") +
                   (entry->GetDown() ? "1" : "0");
        }
        return out;
    }
    static void Choose(TqbBarCustomizingPopup* popup, int tag) {
        ASSERT_NE(popup, nullptr);
        TqbBarItem* entry = popup->EntryByTag(tag);
        ASSERT_NE(entry, nullptr);
        TqbBarItemLinks* links = popup->GetPopupLinks();
        for (int i = 0; i < links->GetCount(); ++i) {
            if (links->GetItem(i)->GetItem() == entry) {
                Click(At(links->GetItem(i)));
                return;
            }
        }
        FAIL() << "no link of entry " << tag;
    }

    TqbBar* bar_ = nullptr;
    TqbBarEdit* find_ = nullptr;
    TqbBarButton* extra_ = nullptr;
};
