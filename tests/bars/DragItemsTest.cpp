// Item drag and drop while customising: a press on a link and a move out of
// the drag box start the manager's loop; its steps move, copy (Ctrl), delete
// (off every bar) or regroup the link, Escape and a lost capture leave
// everything as it was, and the insertion mark is drawn inverted so that a
// second drawing takes it away.

#include "CustomizeFixture.h"

#include "bars/Qbbar_p.h"

#include "platform/gui/Resources.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using Step = std::function<void()>;

// The second bar "Tools" (Cut, Copy) in the row below Standard, customising
// on. Standard then shows New, Open, |Save, Find, Extra.
class DragItemsSetUp {
public:
    static TqbBar* AddTools(TqbBarManager* manager, TForm* form) {
        TqbBar* tools = manager->GetBars()->Add();
        tools->SetCaption("Tools");
        for (const char* caption : {"Cut", "Copy"}) {
            auto* button = new TqbBarButton(form);
            button->SetCaption(caption);
            tools->GetItemLinks()->Add()->SetItem(button);
        }
        tools->SetRow(1);
        tools->SetDockingStyle(dsTop);
        tools->SetVisible(true);
        LayerTest::Pump();
        return tools;
    }
};

std::string ShownOf(TqbBar* bar) {
    std::string out;
    TqbBarItemLinks* links = bar->GetItemLinks();
    for (int i = 0; i < links->GetVisibleItemCount(); ++i) {
        TqbBarItemLink* link = links->GetVisibleItem(i);
        out += (out.empty() ? "" : ",") + std::string(link->GetBeginGroup() ? "|" : "") +
               link->GetCaption().std_str();
    }
    return out;
}

TqbBarItemLink* LinkOf(TqbBar* bar, const std::string& caption) {
    TqbBarItemLinks* links = bar->GetItemLinks();
    for (int i = 0; i < links->GetCount(); ++i) {
        if (links->GetItem(i)->GetCaption().std_str() == caption) {
            return links->GetItem(i);
        }
    }
    return nullptr;
}

// The screen point of a link's item rectangle at `fx` of its width from the
// left (0.25: the leading half, 0.75: the trailing half), mid height.
POINT Inside(TqbBarItemLink* link, double fx) {
    const TRect r = link->GetItemRect();
    POINT p{r.Left + static_cast<int>((r.Right - r.Left) * fx), (r.Top + r.Bottom) / 2};
    ::ClientToScreen(link->GetBarControl()->GetHandle(), &p);
    return p;
}

// The mark's pixels as DrawDraggingLine's six lines set them, for a control
// rectangle: across (horizontal) or along.
std::set<std::pair<int, int>> MarkPixels(const TRect& r, bool horizontal, bool before) {
    std::set<std::pair<int, int>> px;
    auto line = [&px](int x1, int y1, int x2, int y2) {
        for (int x = x1; x <= x2; ++x) {
            for (int y = y1; y <= y2; ++y) {
                px.insert({x, y});
            }
        }
    };
    if (horizontal) {
        const int y0 = before ? r.Top : r.Bottom - 6;
        line(r.Left, y0, r.Left, y0 + 5);
        line(r.Left + 1, y0 + 1, r.Left + 1, y0 + 4);
        line(r.Left + 2, y0 + 2, r.Right - 3, y0 + 2);
        line(r.Left + 2, y0 + 3, r.Right - 3, y0 + 3);
        line(r.Right - 2, y0 + 1, r.Right - 2, y0 + 4);
        line(r.Right - 1, y0, r.Right - 1, y0 + 5);
    } else {
        const int x0 = before ? r.Left : r.Right - 6;
        line(x0, r.Top, x0 + 5, r.Top);
        line(x0 + 1, r.Top + 1, x0 + 4, r.Top + 1);
        line(x0 + 2, r.Top + 2, x0 + 2, r.Bottom - 3);
        line(x0 + 3, r.Top + 2, x0 + 3, r.Bottom - 3);
        line(x0 + 1, r.Bottom - 2, x0 + 4, r.Bottom - 2);
        line(x0, r.Bottom - 1, x0 + 5, r.Bottom - 1);
    }
    return px;
}

// How many pixels differ between two captures of one window, and whether
// they differ exactly at `where`, each inverted.
bool InvertedExactlyAt(const CapturedImage& before, const CapturedImage& after,
                       const std::set<std::pair<int, int>>& where, std::string& why) {
    if (before.width != after.width || before.height != after.height) {
        why = "sizes differ";
        return false;
    }
    for (int y = 0; y < before.height; ++y) {
        for (int x = 0; x < before.width; ++x) {
            const uint32_t a = before.rgb[y * before.width + x];
            const uint32_t b = after.rgb[y * after.width + x];
            const bool marked = where.count({x, y}) != 0;
            const uint32_t expected = marked ? (~a & 0xFFFFFFu) : a;
            if (b != expected) {
                why = "pixel " + std::to_string(x) + "," + std::to_string(y) +
                      (marked ? " not inverted" : " changed");
                return false;
            }
        }
    }
    return true;
}

// Presses on a link and moves out of the drag box: the loop starts and runs
// `steps`, one each time it waits for input.
void DragFrom(POINT press, std::vector<Step> steps) {
    for (Step& step : steps) {
        LayerTest::OnModalIdle(std::move(step));
    }
    LayerTest::Advance(1000);
    RawMouseInput(RawMouseKind::Move, press, 0);
    LayerTest::Pump();
    RawMouseInput(RawMouseKind::Press, press, 1);
    LayerTest::Pump();
    const POINT start{press.x + GetSystemMetrics(SM_CXDRAG) / 2 + 1, press.y};
    RawMouseInput(RawMouseKind::Move, start, 1);
    LayerTest::Pump();
}
// Where DragFrom's loop starts: the cursor's place inside the link then.
POINT DragStart(POINT press) {
    return POINT{press.x + GetSystemMetrics(SM_CXDRAG) / 2 + 1, press.y};
}
Step MoveTo(POINT p) {
    return [p] { RawMouseInput(RawMouseKind::Move, p, 1); };
}
Step ReleaseAt(POINT p) {
    return [p] { RawMouseInput(RawMouseKind::Release, p, 1); };
}
Step KeyStep(bool down, UINT vk) {
    return [down, vk] { RawKeyInput(down, vk); };
}

// ---------------------------------------------------------------------------

TEST_F(BarsCustomize, DragAndDrop) {
    TqbBar* tools = DragItemsSetUp::AddTools(manager_, form_);
    manager_->Customizing(true);
    LayerTest::Pump();
    ASSERT_EQ(ShownOf(bar_), "New,Open,|Save,Find,Extra");
    ASSERT_EQ(ShownOf(tools), "Cut,Copy");
    // Off every bar and off the customising form.
    const POINT nowhere{60, 300};
    ASSERT_EQ(WindowAtScreenPoint(nowhere), form_->GetHandle());

    // Links are looked up again after each setup: a drop frees and makes them.
    struct Case {
        const char* name;
        const char* link;   // dragged, of Standard
        const char* target; // null: the point `nowhere`
        bool targetOnTools; // the target link is of Tools
        double fx;          // where inside the target
        bool ctrl;
        const char* standard; // both bars after the drop
        const char* toolsAfter;
        const char* droppedSelected; // the manager's selection afterwards, "" any
    };
    const Case cases[] = {
        {"move onto another bar, after the target", "Open", "Cut", true, 0.75, false,
         "New,|Save,Find,Extra", "Cut,Open,Copy", "Open"},
        {"Ctrl copies onto another bar", "Open", "Copy", true, 0.25, true,
         "New,Open,|Save,Find,Extra", "Cut,Open,Copy", "Open"},
        {"Ctrl copies next to the target on its own bar", "New", "Open", false, 0.75, true,
         "New,Open,New,|Save,Find,Extra", "Cut,Copy", "New"},
        {"move within the bar", "New", "Save", false, 0.75, false, "Open,|Save,New,Find,Extra",
         "Cut,Copy", "New"},
        {"before a group start takes the group over", "New", "Save", false, 0.25, false,
         "Open,|New,Save,Find,Extra", "Cut,Copy", "New"},
        {"off every bar deletes", "Open", nullptr, false, 0, false, "New,|Save,Find,Extra",
         "Cut,Copy", "-"},
        {"off every bar with Ctrl keeps", "Open", nullptr, false, 0, true,
         "New,Open,|Save,Find,Extra", "Cut,Copy", "-"},
        {"no mark just behind the link before it: nothing moves", "Open", "New", false, 0.75, false,
         "New,Open,|Save,Find,Extra", "Cut,Copy", ""},
        {"no mark in front of the next link: nothing moves", "New", "Open", false, 0.25, false,
         "New,Open,|Save,Find,Extra", "Cut,Copy", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The bars as at the start.
        TearDown();
        SetUp();
        tools = DragItemsSetUp::AddTools(manager_, form_);
        manager_->Customizing(true);
        LayerTest::Pump();
        TqbBarItemLink* dragged = LinkOf(bar_, c.link);
        ASSERT_NE(dragged, nullptr);
        POINT to = nowhere;
        if (c.target != nullptr) {
            TqbBarItemLink* at = LinkOf(c.targetOnTools ? tools : bar_, c.target);
            ASSERT_NE(at, nullptr);
            to = Inside(at, c.fx);
        }
        std::vector<Step> steps;
        if (c.ctrl) {
            steps.push_back(KeyStep(true, VK_CONTROL));
        }
        steps.push_back(MoveTo(to));
        steps.push_back(ReleaseAt(to));
        DragFrom(Inside(dragged, 0.5), std::move(steps));
        if (c.ctrl) {
            RawKeyInput(false, VK_CONTROL);
            LayerTest::Pump();
        }
        EXPECT_FALSE(manager_->GetDragging());
        EXPECT_EQ(manager_->GetDraggingItemLink(), nullptr);
        EXPECT_EQ(GetCapture(), nullptr);
        EXPECT_EQ(ShownOf(bar_), c.standard);
        EXPECT_EQ(ShownOf(tools), c.toolsAfter);
        if (c.droppedSelected[0] != '\0') {
            EXPECT_EQ(Selected(), c.droppedSelected);
        }
    }
}

TEST_F(BarsCustomize, DragAndDropOwnPlace) {
    manager_->Customizing(true);
    LayerTest::Pump();
    // Forward along the bar by more than three pixels from where the drag
    // began opens a group in front of the link; backward closes it.
    struct Case {
        const char* name;
        const char* link;
        int dx;
        const char* after;
    };
    const Case cases[] = {
        {"4 pixels forward opens a group", "Open", 4, "New,|Open,|Save,Find,Extra"},
        {"3 pixels forward do nothing", "Open", 3, "New,Open,|Save,Find,Extra"},
        {"4 pixels backward close the group", "Save", -4, "New,Open,Save,Find,Extra"},
        {"forward on a group start changes nothing", "Save", 4, "New,Open,|Save,Find,Extra"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        manager_->Customizing(true);
        LayerTest::Pump();
        TqbBarItemLink* link = LinkOf(bar_, c.link);
        ASSERT_NE(link, nullptr);
        const POINT press = Inside(link, 0.4);
        const POINT start = DragStart(press);
        const POINT to{start.x + c.dx, start.y};
        DragFrom(press, {MoveTo(to), ReleaseAt(to)});
        EXPECT_EQ(ShownOf(bar_), c.after);
        EXPECT_EQ(Selected(), c.link);
    }
}

TEST_F(BarsCustomize, DragAndDropCancelled) {
    TqbBar* tools = DragItemsSetUp::AddTools(manager_, form_);
    manager_->Customizing(true);
    LayerTest::Pump();
    const POINT to = Inside(LinkOf(tools, "Cut"), 0.75);
    const POINT nowhere{60, 300};
    ASSERT_NE(Screen->GetCursors(crqbBarDragCursor), Screen->GetCursors(crDefault));
    ASSERT_NE(Screen->GetCursors(crqbBarDragCursor), Screen->GetCursors(crqbBarDragCopyCursor));
    ASSERT_NE(Screen->GetCursors(crqbBarDragCursor), Screen->GetCursors(crqbBarDragNoDropCursor));
    // What the loop shows while it runs: the dragged link and the cursor of
    // the place (move over a bar, copy with Ctrl, no drop elsewhere).
    std::vector<std::string> seen;
    auto look = [&](const char* where) {
        return [&seen, this, where] {
            const HCURSOR cursor = GetCursor();
            const char* shape = cursor == Screen->Cursors[crqbBarDragCursor]         ? "move"
                                : cursor == Screen->Cursors[crqbBarDragCopyCursor]   ? "copy"
                                : cursor == Screen->Cursors[crqbBarDragNoDropCursor] ? "no drop"
                                                                                     : "other";
            TqbBarItemLink* link = manager_->GetDraggingItemLink();
            seen.push_back(std::string(where) + ": " + shape + ", dragging " +
                           (manager_->GetDragging() && link != nullptr
                                ? link->GetCaption().std_str()
                                : "nothing"));
        };
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> expected;
    };
    std::vector<Case> cases;
    cases.push_back({"Escape over another bar",
                     {MoveTo(to), look("bar"), KeyStep(true, VK_CONTROL), look("bar, Ctrl"),
                      KeyStep(false, VK_CONTROL), KeyStep(true, VK_ESCAPE)},
                     {"bar: move, dragging Open", "bar, Ctrl: copy, dragging Open"}});
    cases.push_back({"Escape off every bar",
                     {MoveTo(nowhere), look("nowhere"), KeyStep(true, VK_ESCAPE)},
                     {"nowhere: no drop, dragging Open"}});
    // Losing the capture ends the drag at once: the release that follows
    // over another bar (after the loop) drops nothing.
    cases.push_back({"the capture lost, then released over another bar",
                     {MoveTo(to), [] { ReleaseCapture(); }},
                     {}});
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        DragFrom(Inside(LinkOf(bar_, "Open"), 0.5), std::move(c.steps));
        RawKeyInput(false, VK_ESCAPE);
        RawMouseInput(RawMouseKind::Release, to, 1);
        LayerTest::Pump();
        EXPECT_EQ(seen, c.expected);
        EXPECT_FALSE(manager_->GetDragging());
        EXPECT_EQ(manager_->GetDraggingItemLink(), nullptr);
        EXPECT_EQ(GetCapture(), nullptr);
        EXPECT_EQ(ShownOf(bar_), "New,Open,|Save,Find,Extra");
        EXPECT_EQ(ShownOf(tools), "Cut,Copy");
    }
}

TEST_F(BarsCustomize, DragAndDropFromMenu) {
    TqbBar* tools = DragItemsSetUp::AddTools(manager_, form_);
    auto* more = new TqbBarSubItem(form_);
    more->SetCaption("More");
    for (const char* caption : {"A", "B"}) {
        auto* button = new TqbBarButton(form_);
        button->SetCaption(caption);
        more->GetItemLinks()->Add()->SetItem(button);
    }
    bar_->GetItemLinks()->Add()->SetItem(more);
    manager_->Customizing(true);
    LayerTest::Pump();
    // A press on the sub-item opens its menu.
    Click(Inside(LinkOf(bar_, "More"), 0.5));
    auto* menu = dynamic_cast<TCustomqbBarControl*>(more->GetItemLinks()->GetBarControl());
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->HandleAllocated() && IsWindowVisible(menu->GetHandle()));
    TqbBarItemLink* a = more->GetItemLinks()->GetItem(0);
    // Its link A goes after Cut; the menu may close on the way.
    const POINT to = Inside(LinkOf(tools, "Cut"), 0.75);
    DragFrom(Inside(a, 0.5), {MoveTo(to), ReleaseAt(to)});
    LayerTest::Pump();
    EXPECT_FALSE(manager_->GetDragging());
    EXPECT_EQ(ShownOf(tools), "Cut,A,Copy");
    ASSERT_EQ(more->GetItemLinks()->GetCount(), 1);
    EXPECT_EQ(more->GetItemLinks()->GetItem(0)->GetCaption(), "B");
}

// A link new to a docked bar, a command from the list or a Ctrl copy,
// widens the bar at once, while customising, and the bar after it on its
// row moves along; the new link is chosen and lies inside the bar.
TEST_F(BarsCustomize, DragAndDropWidensDockedBar) {
    struct Case {
        const char* name;
        const char* copied; // null: a new command, as the commands list drags it
    };
    const Case cases[] = {{"a command from the list", nullptr}, {"a Ctrl copy of Cut", "Cut"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // Tools joins Standard's row, in front of it.
        TqbBar* tools = DragItemsSetUp::AddTools(manager_, form_);
        tools->SetRow(0);
        manager_->Customizing(true);
        LayerTest::Pump();
        HWND target = tools->GetControl()->GetHandle();
        RECT before{};
        RECT beside{};
        ::GetWindowRect(target, &before);
        ::GetWindowRect(Window()->GetHandle(), &beside);
        ASSERT_EQ(beside.Top, before.Top) << "Standard shares the row";
        ASSERT_GE(beside.Left, before.Right) << "Standard comes after Tools";
        const int gap = beside.Left - before.Right;

        // The manager's drag loop as a press on a link or the commands list
        // starts it.
        const POINT to = Inside(LinkOf(tools, "Cut"), 0.75);
        if (c.copied != nullptr) {
            LayerTest::OnModalIdle(KeyStep(true, VK_CONTROL));
        }
        LayerTest::OnModalIdle(MoveTo(to));
        LayerTest::OnModalIdle(ReleaseAt(to));
        if (c.copied == nullptr) {
            auto* paste = new TqbBarButton(form_);
            paste->SetCaption("Paste");
            manager_->DragAndDrop(paste, nullptr);
        } else {
            TqbBarItemLink* link = LinkOf(tools, c.copied);
            manager_->DragAndDrop(link->GetItem(), link);
            RawKeyInput(false, VK_CONTROL);
        }
        LayerTest::Pump();
        const std::string added = c.copied == nullptr ? "Paste" : c.copied;
        ASSERT_EQ(ShownOf(tools), "Cut," + added + ",Copy");
        EXPECT_EQ(Selected(), added);

        TqbBarItemLink* link = tools->GetItemLinks()->GetVisibleItem(1);
        RECT after{};
        RECT besideNow{};
        RECT client{};
        ::GetWindowRect(target, &after);
        ::GetWindowRect(Window()->GetHandle(), &besideNow);
        ::GetClientRect(target, &client);
        const int width = link->GetItemRect().Right - link->GetItemRect().Left;
        EXPECT_GT(width, 0);
        EXPECT_EQ(after.Right - after.Left, before.Right - before.Left + width);
        EXPECT_LE(tools->GetItemLinks()->GetVisibleItem(2)->GetItemRect().Right, client.Right);
        EXPECT_EQ(besideNow.Left, after.Right + gap);
        EXPECT_EQ(besideNow.Top, beside.Top);
    }
}

TEST_F(BarsCustomize, DragAndDropMark) {
    TqbBar* tools = DragItemsSetUp::AddTools(manager_, form_);
    manager_->Customizing(true);
    LayerTest::Pump();
    HWND window = bar_->GetControl()->GetHandle();
    TqbBarItemLink* open = LinkOf(bar_, "Open");
    TqbBarItemLink* save = LinkOf(bar_, "Save");
    TqbBarItemLink* newLink = LinkOf(bar_, "New");
    ASSERT_TRUE(open != nullptr && save != nullptr && newLink != nullptr);
    {
        SCOPED_TRACE("drawn inverted at its place, drawn again it is gone");
        // Where each call draws: between two adjacent items always at the
        // leading edge of the second; in a group gap at the previous item's
        // trailing edge.
        struct Case {
            const char* name;
            TqbBarItemLink* at;
            bool gap, horizontal, before;
            TqbBarItemLink* drawnAt;
            bool drawnBefore;
        };
        const Case cases[] = {
            {"leading edge", open, false, false, true, open, true},
            {"trailing edge moves to the next item's leading edge", newLink, false, false, false,
             open, true},
            {"trailing edge before a group start stays", open, false, false, false, open, false},
            {"in the group gap, before: the previous item's trailing edge", save, true, false, true,
             open, false},
            {"in the group gap, after: the item's leading edge", save, true, false, false, save,
             true},
            {"across a vertical bar, top", open, false, true, true, open, true},
            {"across a vertical bar, bottom before a group start", open, false, true, false, open,
             false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            LayerTest::Pump();
            const CapturedImage clean = LayerTest::Capture(window);
            manager_->DrawDraggingLine(c.at->GetControl(), c.gap, c.horizontal, c.before);
            const CapturedImage marked = LayerTest::Capture(window);
            std::string why;
            EXPECT_TRUE(InvertedExactlyAt(
                clean, marked, MarkPixels(c.drawnAt->GetItemRect(), c.horizontal, c.drawnBefore),
                why))
                << why;
            manager_->DrawDraggingLine(c.at->GetControl(), c.gap, c.horizontal, c.before);
            EXPECT_TRUE(InvertedExactlyAt(clean, LayerTest::Capture(window), {}, why)) << why;
        }
    }
    {
        SCOPED_TRACE("the loop shows the mark where the drop goes and takes it away");
        TqbBarItemLink* cut = LinkOf(tools, "Cut");
        HWND toolsWindow = tools->GetControl()->GetHandle();
        const POINT to = Inside(cut, 0.75);
        CapturedImage during;
        TRect cutRect;
        DragFrom(Inside(open, 0.5), {MoveTo(to), [&] {
                                         during = LayerTest::Capture(toolsWindow);
                                         cutRect = cut->GetItemRect();
                                         RawKeyInput(true, VK_ESCAPE);
                                     }});
        RawKeyInput(false, VK_ESCAPE);
        LayerTest::Pump();
        const CapturedImage after = LayerTest::Capture(toolsWindow);
        // The mark lies at Copy's leading edge, the place after Cut; only
        // there the two pictures differ, each pixel inverted.
        const TRect copyRect = LinkOf(tools, "Copy")->GetItemRect();
        std::string why;
        EXPECT_TRUE(InvertedExactlyAt(after, during, MarkPixels(copyRect, false, true), why))
            << why;
        EXPECT_EQ(ShownOf(tools), "Cut,Copy");
    }
    {
        SCOPED_TRACE("no mark where the drop would leave the link in place; Ctrl shows it");
        // Over one place first without Ctrl, then with: the selection stays,
        // so the pictures differ only by the mark Ctrl allows.
        struct Case {
            const char* name;
            const char* link;
            const char* over;
            double fx;
            const char* markAt; // null: the mark shows without Ctrl too
            bool markBefore;
        };
        const Case cases[] = {
            {"on its own link", "Open", "Open", 0.75, "Open", false},
            {"just behind the link before it", "Open", "New", 0.75, "Open", true},
            {"just in front of the link after it", "New", "Open", 0.25, "Open", true},
            {"in front of a group start after it: allowed", "Open", "Save", 0.25, nullptr, false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const POINT to = Inside(LinkOf(bar_, c.over), c.fx);
            CapturedImage plain;
            CapturedImage withCtrl;
            DragFrom(Inside(LinkOf(bar_, c.link), 0.5),
                     {MoveTo(to), [&] { plain = LayerTest::Capture(window); },
                      KeyStep(true, VK_CONTROL), [&] { withCtrl = LayerTest::Capture(window); },
                      KeyStep(false, VK_CONTROL), KeyStep(true, VK_ESCAPE)});
            RawKeyInput(false, VK_ESCAPE);
            LayerTest::Pump();
            std::set<std::pair<int, int>> mark;
            if (c.markAt != nullptr) {
                mark = MarkPixels(LinkOf(bar_, c.markAt)->GetItemRect(), false, c.markBefore);
            }
            std::string why;
            EXPECT_TRUE(InvertedExactlyAt(plain, withCtrl, mark, why)) << why;
            EXPECT_EQ(ShownOf(bar_), "New,Open,|Save,Find,Extra");
        }
    }
}

} // namespace
