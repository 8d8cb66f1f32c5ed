// The toolbar layout through a small toolbar window that owns one: single
// line placement (what does not fit, aligned items, the mark), row breaks
// of a multi-line bar with groups, the sizes a bar can take (personalised
// bars, the empty bar, WholeRow track sizes), the floating window's sizing
// and its return to the work area, and the drag-point offset.

#include "BarsTestSupport.h"

#include "bars/QbbarConsistency.h"
#include "bars/Qbbar_p.h"

#include "platform/gui/Forms.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::string R(const TRect& r) {
    return std::to_string(r.Left) + "," + std::to_string(r.Top) + "," + std::to_string(r.Right) +
           "," + std::to_string(r.Bottom);
}

// A toolbar window laid out by the layout: its docking style, its mark and
// its multi-line state are the test's; items may align.
class TqbTestLayoutBar : public TCustomqbBarControl {
public:
    explicit TqbTestLayoutBar(TComponent* owner) : TCustomqbBarControl(owner), layout(this) {}

    TqbToolbarLayout layout;
    bool showMark = false;

    void ShowLinks(TqbBarItemLinks* links) {
        SetItemLinks(links);
        links->SetBarControl(this);
        if (HandleAllocated()) {
            CreateControls();
        }
    }
    int GetBeginGroupSize() override { return 6; }
    void SetFont() override { GetCanvas()->GetFont()->Assign(GetFont()); }
    void SetMarkState(int value) override { markState_ = value; }
    bool IsToolbarWindow() const override { return true; }
    bool CanAlignControls() override { return true; }
    bool MarkExists() override { return showMark; }
    bool IsVerticalWindow() const override {
        return GetDockingStyle() == dsLeft || GetDockingStyle() == dsRight;
    }
    void RepaintBar() override {
        if (HandleAllocated() && GetItemLinks() != nullptr) {
            layout.CalcControlsPositions();
        }
    }
};

class ToolbarLayout : public ::testing::Test {
protected:
    void SetUp() override {
        LayerTest::Init();
        form_ = NewForm<TForm>(nullptr);
        form_->SetBounds(0, 0, 600, 400);
        manager_ = new TqbBarManager(form_);
        links_ = std::make_unique<TqbBarItemLinks>(manager_, nullptr);
        bar_ = new TqbTestLayoutBar(manager_);
        bar_->SetParent(form_);
        bar_->SetBounds(10, 10, 200, 22);
        bar_->SetVisible(true);
        form_->Show();
        bar_->HandleNeeded();
        bar_->ShowLinks(links_.get());
        LayerTest::Pump();
    }

    void TearDown() override {
        std::string fault;
        EXPECT_TRUE(qbBarManagerDocksConsistent(*manager_, fault)) << fault;
        delete bar_;
        links_.reset();
        delete form_;
        LayerTest::Reset();
    }

    // Buttons without glyphs: 21 x 22 on a toolbar each.
    void AddButtons(int count, std::vector<int> groupStarts = {}) {
        for (int i = 0; i < count; ++i) {
            auto* button = new TqbBarButton(form_);
            button->SetCaption(("B" + std::to_string(links_->GetCount())).c_str());
            TqbBarItemLink* link = links_->Add();
            link->SetItem(button);
            for (int g : groupStarts) {
                if (g == i) {
                    link->SetBeginGroup(true);
                }
            }
        }
    }

    void SetClient(TqbBarDockingStyle style, int width, int height) {
        bar_->SetDockingStyle(style);
        bar_->SetBounds(10, 10, width, height);
        LayerTest::Pump();
    }

    std::string Rects() {
        std::string out;
        for (int i = 0; i < links_->GetCount(); ++i) {
            out += (i > 0 ? " " : "") + R(links_->GetItem(i)->GetItemRect());
        }
        return out;
    }

    TForm* form_ = nullptr;
    TqbBarManager* manager_ = nullptr;
    std::unique_ptr<TqbBarItemLinks> links_;
    TqbTestLayoutBar* bar_ = nullptr;
};

TEST_F(ToolbarLayout, Placement) {
    struct Case {
        const char* name;
        TqbBarDockingStyle style;
        int width, height;
        int buttons;
        std::vector<int> groups;
        int alignedIndex;
        TqbBarItemAlign align;
        bool mark;
        const char* rects;
        bool truncated;
    };
    const std::vector<Case> cases = {
        {"what does not fit is hidden",
         dsTop,
         100,
         22,
         5,
         {},
         -1,
         iaLeft,
         false,
         "0,0,21,22 21,0,42,22 42,0,63,22 63,0,84,22 0,0,0,0",
         true},
        {"all fit",
         dsTop,
         200,
         22,
         3,
         {},
         -1,
         iaLeft,
         false,
         "0,0,21,22 21,0,42,22 42,0,63,22",
         false},
        {"a group separator of 6",
         dsTop,
         200,
         22,
         3,
         {2},
         -1,
         iaLeft,
         false,
         "0,0,21,22 21,0,42,22 48,0,69,22",
         false},
        {"centred across a thicker bar",
         dsTop,
         200,
         30,
         2,
         {},
         -1,
         iaLeft,
         false,
         "0,4,21,26 21,4,42,26",
         false},
        {"all fit without the mark",
         dsTop,
         90,
         22,
         4,
         {},
         -1,
         iaLeft,
         false,
         "0,0,21,22 21,0,42,22 42,0,63,22 63,0,84,22",
         false},
        {"the mark takes 11",
         dsTop,
         90,
         22,
         4,
         {},
         -1,
         iaLeft,
         true,
         "0,0,21,22 21,0,42,22 42,0,63,22 0,0,0,0",
         true},
        {"iaRight ends the line",
         dsTop,
         200,
         22,
         3,
         {},
         1,
         iaRight,
         false,
         "0,0,21,22 179,0,200,22 0,0,0,0",
         true},
        {"iaCenter as the last item",
         dsTop,
         200,
         22,
         2,
         {},
         1,
         iaCenter,
         false,
         "0,0,21,22 100,0,121,22",
         false},
        {"iaCenter before another ends the line",
         dsTop,
         200,
         22,
         3,
         {},
         1,
         iaCenter,
         false,
         "0,0,21,22 100,0,121,22 0,0,0,0",
         true},
        {"iaClient stretches to the line end",
         dsTop,
         200,
         22,
         2,
         {},
         1,
         iaClient,
         false,
         "0,0,21,22 21,0,200,22",
         false},
        {"vertical, centred across",
         dsLeft,
         30,
         100,
         5,
         {},
         -1,
         iaLeft,
         false,
         "4,0,25,22 4,22,25,44 4,44,25,66 4,66,25,88 0,0,0,0",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        links_->Clear();
        AddButtons(c.buttons, c.groups);
        if (c.alignedIndex >= 0) {
            links_->GetItem(c.alignedIndex)->GetItem()->SetAlign(c.align);
        }
        bar_->showMark = c.mark;
        bar_->layout.Truncated = false;
        SetClient(c.style, c.width, c.height);
        bar_->layout.CalcControlsPositions();
        EXPECT_EQ(Rects(), c.rects);
        EXPECT_EQ(bar_->layout.Truncated, c.truncated);
        // The last placed control ends its row.
        int lastShown = -1;
        for (int i = 0; i < links_->GetCount(); ++i) {
            if (!links_->GetItem(i)->GetItemRect().IsEmpty()) {
                lastShown = i;
            }
        }
        ASSERT_GE(lastShown, 0);
        EXPECT_TRUE(links_->GetItem(lastShown)->GetControl()->LastInRow);
    }
}

TEST_F(ToolbarLayout, MultiLine) {
    struct Case {
        const char* name;
        int buttons;
        std::vector<int> groups;
        int width;
        TSize size;
        const char* rects;
    };
    const std::vector<Case> cases = {
        {"rows of whole items",
         4,
         {},
         70,
         TSize(63, 44),
         "0,0,21,22 21,0,42,22 42,0,63,22 0,22,21,44"},
        {"a group moves whole",
         4,
         {2},
         70,
         TSize(42, 50),
         "0,0,21,22 21,0,42,22 0,28,21,50 21,28,42,50"},
        {"an over-long group splits and the next group starts a row",
         6,
         {1, 5},
         70,
         TSize(63, 100),
         "0,0,21,22 0,28,21,50 21,28,42,50 42,28,63,50 0,50,21,72 0,78,21,100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        links_->Clear();
        AddButtons(c.buttons, c.groups);
        bar_->layout.MultiLine = true;
        SetClient(dsNone, 200, 200);
        const TSize size = bar_->layout.GetSizeForWidth(dsNone, c.width);
        EXPECT_EQ(size.cx, c.size.cx);
        EXPECT_EQ(size.cy, c.size.cy);
        SetClient(dsNone, size.cx, size.cy);
        bar_->layout.CalcControlsPositions();
        EXPECT_EQ(Rects(), c.rects);
    }
    // A width below one item keeps one item per row; the height search of
    // a horizontal bar ends even when the height is out of reach.
    const TSize narrow = bar_->layout.GetSizeForWidth(dsNone, 1);
    EXPECT_EQ(narrow.cx, 21);
    const TSize tall = bar_->layout.GetSizeForHeight(dsNone, 1000000);
    EXPECT_EQ(tall.cx, 21);
    EXPECT_EQ(tall.cy, 22 * 6 + 6 * 2);
}

TEST_F(ToolbarLayout, Sizes) {
    // An empty bar is one default button.
    SetClient(dsTop, 200, 22);
    TSize size = bar_->layout.GetSizeForWidth(dsTop, 300);
    EXPECT_EQ(size.cx, 23);
    EXPECT_EQ(size.cy, 22);
    EXPECT_EQ(bar_->layout.GetMinWidth(dsTop), 23);
    EXPECT_EQ(bar_->layout.GetMaxWidth(dsLeft), 23);

    AddButtons(4, {2});
    EXPECT_EQ(bar_->layout.GetMinWidth(dsTop), 21);
    EXPECT_EQ(bar_->layout.GetMaxWidth(dsTop), 4 * 21 + 6);
    EXPECT_EQ(bar_->layout.GetMinHeight(dsTop), 22);
    EXPECT_EQ(bar_->layout.GetMaxHeight(dsLeft), 4 * 22 + 6);
    EXPECT_EQ(bar_->layout.GetMaxWidth(dsLeft), 21);
    bar_->showMark = true;
    EXPECT_EQ(bar_->layout.GetMinWidth(dsTop), 21 + 11);
    EXPECT_EQ(bar_->layout.GetMaxWidth(dsTop), 4 * 21 + 6 + 11);
    EXPECT_EQ(bar_->layout.GetMaxHeight(dsLeft), 4 * 22 + 6 + 11);
    bar_->showMark = false;

    // Single line: the items that fit.
    size = bar_->layout.GetSizeForWidth(dsTop, 60);
    EXPECT_EQ(size.cx, 42);
    EXPECT_EQ(size.cy, 22);
    size = bar_->layout.GetSizeForWidth(dsTop, 1000);
    EXPECT_EQ(size.cx, 90);

    // Track sizes: WholeRow takes the dock's client width, others their
    // largest width plus the frame.
    const TSize nc(9, 4);
    const TSize dock(300, 26);
    size = bar_->layout.GetTrackSize(dsTop, 0, TSize(), nc, dock, true);
    EXPECT_EQ(size.cx, 300);
    EXPECT_EQ(size.cy, 26);
    size = bar_->layout.GetTrackSize(dsTop, 0, TSize(), nc, dock, false);
    EXPECT_EQ(size.cx, 90 + 9);
    EXPECT_EQ(size.cy, 26);
    size = bar_->layout.GetTrackSize(dsLeft, 0, TSize(), TSize(4, 9), TSize(26, 300), true);
    EXPECT_EQ(size.cx, 21 + 4);
    EXPECT_EQ(size.cy, 300);
    bar_->layout.MultiLine = true;
    size = bar_->layout.GetTrackSize(dsNone, 50, TSize(8, 24), nc, dock, false);
    EXPECT_EQ(size.cx, 42 + 8);
    EXPECT_EQ(size.cy, 22 + 28 + 24);
}

TEST_F(ToolbarLayout, MDIButtons) {
    AddButtons(3);
    SetClient(dsTop, 200, 22);
    bar_->layout.MDIButtonsOnBar = true;
    bar_->layout.MDIButtonWidth = 16;
    bar_->layout.MDIButtonHeight = 14;
    struct Case {
        const char* name;
        bool real;
        const char* minimise;
        const char* restore;
        const char* close;
        int mdiWidth;
    };
    const std::vector<Case> cases = {
        {"only the manager's close button, one button long", false, "184,4,200,18", "184,4,200,18",
         "184,4,200,18", 16},
        {"the three buttons end the line, the close button 2 pixels on", true, "150,4,166,18",
         "166,4,182,18", "184,4,200,18", 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bar_->layout.RealMDIButtons = c.real;
        EXPECT_EQ(bar_->layout.GetMDIWidth(), c.mdiWidth);
        EXPECT_EQ(R(bar_->layout.RectMDI(TqbToolbarLayout::mdbMinimize)), c.minimise);
        EXPECT_EQ(R(bar_->layout.RectMDI(TqbToolbarLayout::mdbRestore)), c.restore);
        EXPECT_EQ(R(bar_->layout.RectMDI(TqbToolbarLayout::mdbClose)), c.close);
        // The group shortens the line: what would reach into it is hidden.
        links_->Clear();
        AddButtons(9);
        bar_->layout.CalcControlsPositions();
        int shown = 0;
        for (int i = 0; i < links_->GetCount(); ++i) {
            shown += links_->GetItem(i)->GetItemRect().IsEmpty() ? 0 : 1;
        }
        EXPECT_EQ(shown, (200 - c.mdiWidth) / 21);
        // The single-line size leaves room for the group.
        EXPECT_EQ(bar_->layout.GetMaxWidth(dsTop), 9 * 21 + c.mdiWidth);
    }
}

TEST_F(ToolbarLayout, PersonalisedBarShowsRecentItems) {
    manager_->SetStyle(bmsEnhanced);
    AddButtons(4);
    ASSERT_TRUE(links_->CanUseRecentItems());
    links_->GetItem(3)->BringToTopInRecentList(false);
    links_->GetItem(1)->BringToTopInRecentList(false);
    SetClient(dsTop, 200, 22);
    TSize size = bar_->layout.GetSizeForWidth(dsTop, 60);
    EXPECT_EQ(size.cx, 42);
    ASSERT_EQ(links_->GetVisibleItemCount(), 2);
    EXPECT_EQ(links_->GetVisibleItem(0), links_->GetItem(1));
    EXPECT_EQ(links_->GetVisibleItem(1), links_->GetItem(3));
    // Measuring the outer size leaves the bar showing what it showed.
    const int count = links_->GetRecentItemCount();
    bar_->layout.GetTrackSize(dsTop, 0, TSize(), TSize(9, 4), TSize(300, 26), false);
    EXPECT_EQ(links_->GetRecentItemCount(), count);
    EXPECT_EQ(links_->GetVisibleItemCount(), 2);
    // When every item fits the bar shows all.
    size = bar_->layout.GetSizeForWidth(dsTop, 200);
    EXPECT_EQ(size.cx, 84);
    EXPECT_EQ(links_->GetRecentItemCount(), -1);
    EXPECT_EQ(links_->GetVisibleItemCount(), 4);
}

TEST_F(ToolbarLayout, FloatingSizing) {
    AddButtons(4);
    bar_->layout.MultiLine = true;
    SetClient(dsNone, 84, 22);
    const TSize nc(8, 24);
    const TRect current(100, 100, 100 + 84 + 8, 100 + 22 + 24);
    struct Case {
        const char* name;
        int edge;
        TRect asked;
        const char* result;
    };
    const std::vector<Case> cases = {
        {"right edge in whole items", WMSZ_RIGHT, TRect(100, 100, 100 + 80 + 8, 146),
         "100,100,171,168"},
        {"left edge in whole items", WMSZ_LEFT, TRect(140, 100, 192, 146), "142,100,192,168"},
        {"bottom edge", WMSZ_BOTTOM, TRect(100, 100, 192, 100 + 44 + 24), "100,100,171,168"},
        {"top edge until the height is reached", WMSZ_TOP, TRect(100, 60, 192, 146),
         "100,34,129,146"},
        {"a corner changes nothing", WMSZ_BOTTOMRIGHT, TRect(100, 100, 300, 300),
         "100,100,192,146"},
        {"the caption stays reachable", WMSZ_RIGHT, TRect(100, -40, 188, 6), "100,-15,171,53"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRect r = c.asked;
        bar_->layout.FloatingSizing(c.edge, r, current, nc);
        EXPECT_EQ(R(r), c.result);
    }

    MINMAXINFO info{};
    TqbToolbarLayout::FloatingMinMaxInfo(info);
    EXPECT_EQ(info.ptMinTrackSize.x, 10);
    EXPECT_EQ(info.ptMaxTrackSize.y, 30000);
    EXPECT_EQ(info.ptMaxPosition.x, 30000);
}

TEST_F(ToolbarLayout, FloatingKeepsOnScreen) {
    const TRect work(0, 0, 1000, 800);
    struct Case {
        const char* name;
        WINDOWPOS asked;
        TRect current;
        int x, y;
        bool moved;
    };
    const std::vector<Case> cases = {
        {"wholly below comes back",
         {nullptr, nullptr, 100, 900, 100, 50, 0},
         TRect(0, 0, 100, 50),
         100,
         750,
         true},
        {"partly below stays",
         {nullptr, nullptr, 100, 780, 100, 50, 0},
         TRect(0, 0, 100, 50),
         100,
         780,
         false},
        {"wholly left comes back",
         {nullptr, nullptr, -300, 10, 100, 50, 0},
         TRect(0, 0, 100, 50),
         0,
         10,
         true},
        {"wholly right comes back",
         {nullptr, nullptr, 1200, 10, 100, 50, 0},
         TRect(0, 0, 100, 50),
         900,
         10,
         true},
        {"a size change alone uses the current place",
         {nullptr, nullptr, 0, 0, 100, 50, SWP_NOMOVE},
         TRect(100, 850, 200, 900),
         100,
         750,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WINDOWPOS pos = c.asked;
        TqbToolbarLayout::KeepOnScreen(pos, c.current, work);
        if (c.moved) {
            EXPECT_EQ(pos.x, c.x);
            EXPECT_EQ(pos.y, c.y);
            EXPECT_EQ(pos.flags & SWP_NOMOVE, 0u);
        } else {
            EXPECT_EQ(pos.x, c.asked.x);
            EXPECT_EQ(pos.y, c.asked.y);
            EXPECT_EQ(pos.flags, c.asked.flags);
        }
    }
}

TEST_F(ToolbarLayout, DragPointOffset) {
    // The cursor keeps its relative place; without a recorded press that
    // axis gives 0 (MulDiv would give -1).
    TPoint p = qbDragPointOffset(TSize(100, 30), 10, 50, 5, 25);
    EXPECT_EQ(p.x, 20);
    EXPECT_EQ(p.y, 6);
    p = qbDragPointOffset(TSize(100, 30), 10, 0, 5, 0);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
}

} // namespace
