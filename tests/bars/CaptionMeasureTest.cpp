// An item control keeps the width of its caption between layouts: after a
// change of the caption, of the font the bar draws with (the manager's or
// the bar's own) or of the system font and display scale that the manager
// follows, the bar is laid out again to the very rectangles a bar built
// fresh with the changed state gets. The visible links of a personalised
// bar, set or tried after another count, are checked against the list walk
// they were first computed with.

#include "BarsTestSupport.h"

#include "bars/Qbbar_p.h"

#include "platform/gui/Forms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

std::string R(const TRect& r) {
    return std::to_string(r.Left) + "," + std::to_string(r.Top) + "," + std::to_string(r.Right) +
           "," + std::to_string(r.Bottom);
}

// Two bars sharing row 0 of the top dock, so that the second's place
// follows the widths of the first's items: "Edit" with captions of several
// lengths (one with an accelerator mark) and "View". The manager draws
// with its own font at its own height (not the system's, not scaled), so
// that the system font and the scale are changes too.
struct MeasureForm {
    TForm* form = nullptr;
    TqbBarManager* manager = nullptr;
    std::vector<TqbBarButton*> buttons;
    TqbBar* bars[2] = {nullptr, nullptr};

    MeasureForm() {
        form = NewForm<TForm>(nullptr);
        form->SetBorderStyle(bsNone);
        form->SetBounds(0, 0, 900, 300);
        manager = new TqbBarManager(form);
        manager->SetStyle(bmsEnhanced);
        manager->SetScaled(false);
        manager->GetFont()->SetName("Arial");
        manager->GetFont()->SetHeight(-13);
        const char* captions[2][4] = {{"Cut", "Copy", "Paste &special", "Undo"},
                                      {"Zoom", "Whole page", "Ruler", "Grid"}};
        for (int b = 0; b < 2; ++b) {
            for (const char* caption : captions[b]) {
                auto* button = new TqbBarButton(form);
                button->SetCaption(caption);
                buttons.push_back(button);
            }
        }
    }
    ~MeasureForm() { delete form; }
    MeasureForm(const MeasureForm&) = delete;
    MeasureForm& operator=(const MeasureForm&) = delete;

    void AddBars() {
        for (int b = 0; b < 2; ++b) {
            bars[b] = manager->GetBars()->Add();
            bars[b]->SetCaption(b == 0 ? "Edit" : "View");
            bars[b]->SetDockingStyle(dsTop);
            bars[b]->SetRow(0);
            for (int i = 0; i < 4; ++i) {
                bars[b]->GetItemLinks()->Add()->SetItem(buttons[static_cast<size_t>(4 * b + i)]);
            }
        }
    }
    void Show() {
        form->Show();
        for (TqbBar* bar : bars) {
            bar->SetVisible(true);
        }
        LayerTest::Pump();
    }

    // Every bar window's place in its dock and every item's rectangle.
    std::string Rects() const {
        std::string out;
        for (TqbBar* bar : bars) {
            TqbBarControl* control = bar->GetControl();
            if (control == nullptr) {
                return "no window";
            }
            out += "[" + R(control->GetBoundsRect()) + "]";
            for (int i = 0; i < bar->GetItemLinks()->GetCount(); ++i) {
                out += " " + R(bar->GetItemLinks()->GetItem(i)->GetItemRect());
            }
            out += "\n";
        }
        return out;
    }
};

// A change of what an item's caption width depends on.
struct Change {
    const char* name;
    // Applied to the shown form, and to the fresh one before its bars are
    // made (`afterBars` false) or after (true).
    std::function<void(MeasureForm&)> change;
    bool afterBars;
    // What follows the change on the shown form only.
    std::function<void(MeasureForm&)> follow;
};

std::vector<Change> Changes() {
    // The bars take the manager's font when they are made or give up their
    // own; a change of the manager's font reaches a shown bar so.
    const auto retake = [](MeasureForm& f) {
        for (TqbBar* bar : f.bars) {
            bar->SetUseOwnFont(false);
        }
    };
    return {
        {"caption longer",
         [](MeasureForm& f) { f.buttons[1]->SetCaption("Copy the whole selection"); }, false,
         nullptr},
        {"caption shorter", [](MeasureForm& f) { f.buttons[2]->SetCaption("P"); }, false, nullptr},
        {"caption of the second bar", [](MeasureForm& f) { f.buttons[5]->SetCaption("Page"); },
         false, nullptr},
        {"user caption of a link",
         [](MeasureForm& f) {
             TqbBarItemLink* link = f.bars[0]->GetItemLinks()->GetItem(0);
             link->SetUserDefine(link->GetUserDefine() << udCaption);
             link->SetUserCaption("Cut out");
         },
         true, nullptr},
        {"manager font height", [](MeasureForm& f) { f.manager->GetFont()->SetHeight(-17); }, false,
         retake},
        {"manager font style",
         [](MeasureForm& f) { f.manager->GetFont()->SetStyle(TFontStyles() << fsBold); }, false,
         retake},
        {"manager font name", [](MeasureForm& f) { f.manager->GetFont()->SetName("Courier New"); },
         false, retake},
        {"bar font", [](MeasureForm& f) { f.bars[0]->GetFont()->SetHeight(-18); }, true, nullptr},
        {"bar font style",
         [](MeasureForm& f) { f.bars[1]->GetFont()->SetStyle(TFontStyles() << fsBold); }, true,
         nullptr},
        {"system font", [](MeasureForm& f) { f.manager->SetUseSystemFont(true); }, false, retake},
        {"display scale", [](MeasureForm& f) { f.manager->SetScaled(true); }, false, retake},
    };
}

TEST(CaptionMeasure, LayoutAfterChangeEqualsFreshBar) {
    LayerTest::Init();
    for (const Change& c : Changes()) {
        SCOPED_TRACE(c.name);
        MeasureForm shown;
        shown.AddBars();
        shown.Show();
        const std::string before = shown.Rects();
        c.change(shown);
        if (c.follow) {
            c.follow(shown);
        }
        LayerTest::Pump();
        const std::string after = shown.Rects();

        MeasureForm fresh;
        if (!c.afterBars) {
            c.change(fresh);
        }
        fresh.AddBars();
        if (c.afterBars) {
            c.change(fresh);
        }
        fresh.Show();
        EXPECT_EQ(after, fresh.Rects());
        // The change moved something, or the case would prove nothing.
        EXPECT_NE(after, before);
    }
    LayerTest::Reset();
}

// With the bars' updates locked the item controls outlive the change: each
// answers the sizes a control made afresh for its link answers.
TEST(CaptionMeasure, KeptControlMeasuresAsNewOne) {
    LayerTest::Init();
    for (const Change& c : Changes()) {
        SCOPED_TRACE(c.name);
        MeasureForm shown;
        shown.AddBars();
        shown.Show();
        std::vector<TqbBarItemLink*> links;
        std::vector<TqbBarItemControl*> kept;
        std::vector<int> widthsBefore;
        for (TqbBar* bar : shown.bars) {
            for (int i = 0; i < bar->GetItemLinks()->GetCount(); ++i) {
                TqbBarItemLink* link = bar->GetItemLinks()->GetItem(i);
                ASSERT_NE(link->GetControl(), nullptr);
                links.push_back(link);
                kept.push_back(link->GetControl());
                widthsBefore.push_back(link->GetControl()->GetWidth());
            }
        }
        shown.manager->SetLockUpdate(true);
        c.change(shown);
        if (c.follow) {
            c.follow(shown);
        }
        bool changed = false;
        for (size_t i = 0; i < links.size(); ++i) {
            ASSERT_EQ(links[i]->GetControl(), kept[i]);
            TqbBarButtonControl made(links[i]);
            EXPECT_EQ(kept[i]->GetWidth(), made.GetWidth()) << i;
            EXPECT_EQ(kept[i]->GetHeight(), made.GetHeight()) << i;
            changed = changed || kept[i]->GetWidth() != widthsBefore[i];
        }
        // Some width moved, or the case would prove nothing.
        EXPECT_TRUE(changed);
        shown.manager->SetLockUpdate(false);
    }
    LayerTest::Reset();
}

// The visible links of a personalised bar as they were first computed: the
// first `count` recently used links that can be visible, sorted into their
// order among the links by a walk of the list for every comparison.
std::vector<TqbBarItemLink*> ReferenceVisible(TqbBarItemLinks* links, int count) {
    std::vector<TqbBarItemLink*> canVisible;
    for (int i = 0; i < links->GetCanVisibleItemCount(); ++i) {
        canVisible.push_back(links->GetCanVisibleItem(i));
    }
    const auto indexIn = [&](const TqbBarItemLink* link) {
        const auto it = std::find(canVisible.begin(), canVisible.end(), link);
        return it == canVisible.end() ? -1 : static_cast<int>(it - canVisible.begin());
    };
    std::vector<TqbBarItemLink*> visible;
    for (int i = 0; i < links->GetCount(); ++i) {
        TqbBarItemLink* link = links->GetRecentItem(i);
        if (link == nullptr || static_cast<int>(visible.size()) >= count) {
            break;
        }
        if (indexIn(link) != -1) {
            visible.push_back(link);
        }
    }
    std::sort(visible.begin(), visible.end(),
              [&](TqbBarItemLink* a, TqbBarItemLink* b) { return indexIn(a) < indexIn(b); });
    return visible;
}

TEST(CaptionMeasure, RecentVisibleLinksMatchListWalk) {
    LayerTest::Init();
    struct Case {
        const char* name;
        int links;
        std::vector<int> hidden;     // links not visible on the bar
        std::vector<int> recentTops; // brought to the top of the recent list, in turn
    };
    const std::vector<Case> cases = {
        {"in order", 6, {}, {}},
        {"reordered", 7, {}, {3, 0, 6, 1}},
        {"hidden links", 8, {1, 4}, {4, 2, 7, 1}},
        {"all hidden but one", 4, {0, 1, 3}, {3, 2}},
        {"one link", 1, {}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeasureForm f;
        TqbBar* bar = f.manager->GetBars()->Add();
        bar->SetDockingStyle(dsTop);
        TqbBarItemLinks* links = bar->GetItemLinks();
        for (int i = 0; i < c.links; ++i) {
            auto* button = new TqbBarButton(f.form);
            button->SetCaption(("B" + std::to_string(i)).c_str());
            TqbBarItemLink* link = links->Add();
            link->SetItem(button);
        }
        for (int h : c.hidden) {
            links->GetItem(h)->SetVisible(false);
        }
        for (int t : c.recentTops) {
            links->GetItem(t)->BringToTopInRecentList(false);
        }
        ASSERT_TRUE(links->CanUseRecentItems());
        for (int count = -1; count <= c.links + 1; ++count) {
            SCOPED_TRACE(count);
            links->SetRecentItemCount(count);
            std::vector<TqbBarItemLink*> shown;
            for (int i = 0; i < links->GetVisibleItemCount(); ++i) {
                shown.push_back(links->GetVisibleItem(i));
            }
            std::vector<TqbBarItemLink*> expected;
            if (count == -1) {
                for (int i = 0; i < links->GetCanVisibleItemCount(); ++i) {
                    expected.push_back(links->GetCanVisibleItem(i));
                }
            } else {
                expected = ReferenceVisible(links, count);
            }
            EXPECT_EQ(shown, expected);
            // A count tried after another, the lists kept, picks the same.
            links->SetRecentItemCount(1);
            links->TryRecentItemCount(count);
            EXPECT_EQ(links->GetRecentItemCount(), count);
            std::vector<TqbBarItemLink*> tried;
            for (int i = 0; i < links->GetVisibleItemCount(); ++i) {
                tried.push_back(links->GetVisibleItem(i));
            }
            EXPECT_EQ(tried, expected);
            links->RestoreRecentItemCount();
            EXPECT_EQ(links->GetRecentItemCount(), 1);
        }
    }
    LayerTest::Reset();
}

} // namespace
