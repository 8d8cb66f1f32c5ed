// The splitter on a shown form: where its panes lie as its position, share
// and size change, and dragging its bar through the layer's mouse input,
// with the sizing line read back from the surface.

#include "BasePack/Views/PTSplitter.h"

#include "platform/gui/Forms.h"
#include "platform/gui/LayerTest.h"
#include "platform/gui/WinUser.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Drives a splitter with two panes on a shown, borderless form and checks positions, pane
// rectangles, events and pixels. SetUp builds the form, the splitter and its panes and hooks three
// callbacks, which fill the counters and lists the tests read and, where setup noise would count,
// clear first. Mouse input goes in as raw screen input and is pumped through, so a drag takes the
// same path as a user's: press, moves, release. Surface reads the painted form back, which is how
// the sizing line, visible only during a drag, is checked.
class Splitter : public ::testing::Test {
protected:
    void SetUp() override {
        LayerTest::Init();
        form_.reset(NewForm<TForm>(nullptr));
        // Without a border the client area is the whole 500 x 300 form, and with the splitter at
        // 0, 0 a captured pixel's x and y are splitter coordinates too.
        form_->SetBorderStyle(bsNone);
        form_->SetBounds(0, 0, 500, 300);
        form_->Show();
        splitter_ = new TPTSplitter(form_.get());
        splitter_->SetParent(form_.get());
        splitter_->SetBounds(0, 0, 400, 200);
        // The panes come from this call, so it has to run before the GetPane calls below.
        splitter_->CreatePanes();
        // White panes give the sizing line a plain ground: an inverted pixel there turns black and
        // cannot be mistaken for an untouched one.
        splitter_->GetPane(0)->SetColor(clWhite);
        splitter_->GetPane(1)->SetColor(clWhite);
        splitter_->OnChange = [this](TObject*) { ++changes_; };
        splitter_->OnSplitterDrop = [this](TObject*, int p) { drops_.push_back(p); };
        splitter_->OnSplitterDrag = [this](TObject*, int p) { drags_.push_back(p); };
        LayerTest::Pump();
    }
    // Deleting the form also deletes the splitter it owns, so splitter_ must not be used
    // afterwards. The form goes before the layer is reset.
    void TearDown() override {
        form_.reset();
        LayerTest::Reset();
    }

    TRect PaneBounds(int i) { return splitter_->GetPane(i)->GetBoundsRect(); }

    // Takes splitter coordinates and converts them, since raw input wants screen points. Moves
    // leave button at 0; presses and releases pass 1. The pump makes the effect visible before the
    // caller's next check.
    void Mouse(RawMouseKind kind, int x, int y, int button = 0) {
        POINT p{x, y};
        ClientToScreen(splitter_->GetHandle(), &p);
        RawMouseInput(kind, p, button);
        LayerTest::Pump();
    }

    // Pumps first so that paints still waiting land in the capture. The result covers the whole
    // form, row by row, not just the splitter.
    std::vector<uint32_t> Surface() {
        LayerTest::Pump();
        return LayerTest::Capture(form_->GetHandle()).rgb;
    }

    std::unique_ptr<TForm> form_;
    TPTSplitter* splitter_ = nullptr;
    int changes_ = 0;
    std::vector<int> drops_;
    // Holds the pointer's place after limiting, grab offset included, so its values differ from
    // drops_, which holds positions.
    std::vector<int> drags_;
};

TEST_F(Splitter, Proportion) {
    splitter_->SetProportion(0.5f);
    EXPECT_EQ(splitter_->GetPosition(), 200);
    EXPECT_EQ(PaneBounds(0), TRect(0, 0, 200, 200));
    // The bar takes 3 pixels after the position, so pane 1 starts at 200 + 3.
    EXPECT_EQ(PaneBounds(1), TRect(203, 0, 400, 200));

    // A resize keeps the share only while the splitter is proportional; a
    // forced resize applies it either way, and the share never changes.
    struct Case {
        const char* name;
        bool proportional;
        int expected;
    };
    for (const Case& c : {Case{"proportional", true, 150}, Case{"fixed", false, 200}}) {
        SCOPED_TRACE(c.name);
        splitter_->SetWidth(400);
        splitter_->SetProportion(0.5f);
        // The width and share are set back to 400 and 0.5 above, so both cases start at 200 and
        // differ only in what this flag does to the next resize: 300 * 0.5 = 150, or 200 left
        // alone.
        splitter_->SetProportional(c.proportional);
        splitter_->SetWidth(300);
        EXPECT_EQ(splitter_->GetPosition(), c.expected);
        EXPECT_EQ(PaneBounds(1), TRect(c.expected + 3, 0, 300, 200));
        EXPECT_FLOAT_EQ(splitter_->GetProportion(), 0.5f);
        // Setting the share moves the bar even when it is not proportional and the share has the
        // same value: 200 goes to 150 in the fixed case.
        splitter_->SetProportion(0.5f);
        EXPECT_EQ(splitter_->GetPosition(), 150);
    }

    // Ties round to even: 0.5 of 301 is 150.5.
    splitter_->SetProportional(true);
    splitter_->SetWidth(301);
    EXPECT_EQ(splitter_->GetPosition(), 150);

    // OnChange fires for a new position only; SetPosition fixes the share.
    splitter_->SetWidth(400);
    // Cleared after the resize, which moved the bar itself from 150 to 200.
    changes_ = 0;
    splitter_->SetPosition(100);
    splitter_->SetPosition(100);
    EXPECT_EQ(changes_, 1);
    EXPECT_FLOAT_EQ(splitter_->GetProportion(), 0.25f);

    // Along the height for the horizontal style.
    splitter_->SetStyle(ptstHorizontal);
    // The change of style keeps the position in pixels: still 100, now out of a height of 200,
    // although the share was 0.25.
    EXPECT_EQ(PaneBounds(0), TRect(0, 0, 400, 100));
    EXPECT_EQ(PaneBounds(1), TRect(0, 103, 400, 200));
    splitter_->SetProportion(0.5f);
    EXPECT_EQ(splitter_->GetPosition(), 100);
}

// Checks the order of the two limits. When the minimums do not both fit, as 60 and 60 in 100, a
// request of 50 breaks both and becomes 60, so the first minimum is tested first; 70 passes it and
// falls back to 100 - 60 = 40.
TEST_F(Splitter, ClampsToThePaneMinimums) {
    struct Case {
        const char* name;
        int extent;
        int min0;
        int min1;
        int requested;
        int expected;
    };
    const Case cases[] = {
        {"inside", 400, 20, 20, 200, 200},
        {"below the first minimum", 400, 20, 20, 5, 20},
        {"negative", 400, 20, 20, -50, 20},
        {"above extent less the second minimum", 400, 20, 20, 390, 380},
        {"larger minimums, below the first", 100, 60, 60, 50, 60},
        {"larger minimums, above the first", 100, 60, 60, 70, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Off, so that the new width does not move the bar by its share before the limits are
        // tried.
        splitter_->SetProportional(false);
        splitter_->SetWidth(c.extent);
        splitter_->SetPaneMinSize(0, c.min0);
        splitter_->SetPaneMinSize(1, c.min1);
        // Asks for another place first, 199 before a request of 200 and 200 otherwise, so that the
        // tested request never repeats the one before it.
        splitter_->SetPosition(c.requested == 200 ? 199 : 200);
        splitter_->SetPosition(c.requested);
        EXPECT_EQ(splitter_->GetPosition(), c.expected);
    }
}

TEST_F(Splitter, ZeroExtentGivesAnEvenShare) {
    splitter_->SetPosition(100);
    ASSERT_FLOAT_EQ(splitter_->GetProportion(), 0.25f);
    splitter_->SetProportional(false);
    splitter_->SetWidth(0);
    // The share is position over extent, and 30 over 0 has no value; the splitter falls back to
    // 0.5. The old 0.25 shows that the result was set anew.
    splitter_->SetPosition(30);
    EXPECT_FLOAT_EQ(splitter_->GetProportion(), 0.5f);
}

TEST_F(Splitter, SwapPanes) {
    TPTPane* a = splitter_->GetPane(0);
    TPTPane* b = splitter_->GetPane(1);
    splitter_->SetPosition(100);
    // With true the position is mirrored as well: 400 - 100 = 300. The bar's 3 pixels come off
    // whichever pane is second, so that one gets 97.
    splitter_->SwapPanes(true);
    EXPECT_EQ(splitter_->GetPane(0), b);
    EXPECT_EQ(splitter_->GetPane(1), a);
    EXPECT_EQ(b->GetIndex(), 0);
    EXPECT_EQ(a->GetIndex(), 1);
    EXPECT_EQ(splitter_->GetPosition(), 300);
    EXPECT_EQ(b->GetBoundsRect(), TRect(0, 0, 300, 200));
    EXPECT_EQ(a->GetBoundsRect(), TRect(303, 0, 400, 200)); // each kept its width
    // With false the panes trade places under a bar that stays at 300.
    splitter_->SwapPanes(false);
    EXPECT_EQ(splitter_->GetPane(0), a);
    EXPECT_EQ(splitter_->GetPosition(), 300);
    EXPECT_EQ(a->GetBoundsRect(), TRect(0, 0, 300, 200));
}

TEST_F(Splitter, PanesAreNamedAfterTheSplitter) {
    splitter_->SetName("Split");
    // The names count from 1 while the pane indexes count from 0.
    EXPECT_EQ(splitter_->GetPane(0)->GetName(), "Split_pane1");
    EXPECT_EQ(splitter_->GetPane(1)->GetName(), "Split_pane2");
    EXPECT_EQ(splitter_->FindComponent("Split_pane2"), splitter_->GetPane(1));
}

TEST_F(Splitter, Drag) {
    splitter_->SetFullDragMode(ptfdOff);
    splitter_->SetPosition(100);
    changes_ = 0;

    // A release without movement: a drop, no change.
    Mouse(RawMouseKind::Press, 101, 50, 1);
    EXPECT_TRUE(splitter_->GetDragging());
    // The press took the bar one pixel in, and that offset is subtracted again: 101 - 1 = 100, the
    // position the drop reports.
    Mouse(RawMouseKind::Release, 101, 50, 1);
    EXPECT_FALSE(splitter_->GetDragging());
    EXPECT_EQ(splitter_->GetPosition(), 100);
    EXPECT_EQ(drops_, std::vector<int>{100});
    EXPECT_EQ(changes_, 0);

    // The sizing line inverts the checker's pixels of a strip over pane 1
    // and nothing else; the panes stay until the release.
    const std::vector<uint32_t> before = Surface();
    const int width = form_->GetClientWidth();
    Mouse(RawMouseKind::Press, 101, 50, 1); // one pixel into the bar
    Mouse(RawMouseKind::Move, 251, 50);
    EXPECT_EQ(splitter_->GetPosition(), 100);
    const std::vector<uint32_t> shown = Surface();
    ASSERT_EQ(shown.size(), before.size());
    int inverted = 0;
    int elsewhere = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
        // The capture is row by row, so the remainder by the form's width is x and the quotient is
        // y.
        const int x = static_cast<int>(i) % width;
        const int y = static_cast<int>(i) / width;
        // The pointer at 251 less the offset of 1 puts the 3 pixel line at 250 to 252, over the
        // splitter's height of 200.
        const bool inStrip = x >= 250 && x < 253 && y < 200;
        if (inStrip) {
            // Half of the strip, a checkerboard, is inverted; the rest kept.
            inverted += shown[i] == (before[i] ^ 0xFFFFFFu) ? 1 : 0;
            elsewhere += shown[i] != before[i] && shown[i] != (before[i] ^ 0xFFFFFFu) ? 1 : 0;
        } else {
            elsewhere += shown[i] != before[i] ? 1 : 0;
        }
    }
    EXPECT_EQ(inverted, 3 * 200 / 2);
    EXPECT_EQ(elsewhere, 0);
    EXPECT_TRUE(PaneBounds(1).Contains(TPoint(251, 50)));

    // Beyond pane 1's minimum the line stops at extent - 20 (+1 offset).
    Mouse(RawMouseKind::Move, 399, 50);
    EXPECT_EQ(drags_.back(), 381);
    Mouse(RawMouseKind::Move, 251, 50);

    // The release moves the panes, fixes the share and erases the line.
    Mouse(RawMouseKind::Release, 251, 50, 1);
    EXPECT_EQ(splitter_->GetPosition(), 250);
    EXPECT_EQ(PaneBounds(0), TRect(0, 0, 250, 200));
    EXPECT_EQ(drops_.back(), 250);
    EXPECT_EQ(changes_, 1);
    EXPECT_FLOAT_EQ(splitter_->GetProportion(), 250.0f / 400.0f);

    // Nothing of the line stays: the surface is the one of panes placed
    // there without a drag.
    const std::vector<uint32_t> dragged = Surface();
    splitter_->SetPosition(100);
    ASSERT_NE(Surface(), dragged);
    splitter_->SetPosition(250);
    EXPECT_EQ(Surface(), dragged);
}

TEST_F(Splitter, DragEndsWithoutMovingThePanes) {
    splitter_->SetFullDragMode(ptfdOff);
    splitter_->SetPosition(100);
    struct Case {
        const char* name;
        std::function<void()> end;
    };
    const Case cases[] = {
        {"second press", [&] { Mouse(RawMouseKind::Press, 200, 50, 1); }},
        {"cancel mode", [&] { SendMessageA(splitter_->GetHandle(), WM_CANCELMODE, 0, 0); }},
        {"another window takes the capture", [&] { SetCapture(form_->GetHandle()); }},
    };
    const std::vector<uint32_t> before = Surface();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        changes_ = 0;
        drops_.clear();
        Mouse(RawMouseKind::Press, 101, 50, 1);
        Mouse(RawMouseKind::Move, 201, 50);
        // Makes sure a line is showing; otherwise the later comparison with before would prove
        // nothing about erasing it.
        ASSERT_NE(Surface(), before);
        c.end();
        LayerTest::Pump();
        EXPECT_FALSE(splitter_->GetDragging());
        EXPECT_NE(GetCapture(), splitter_->GetHandle());
        EXPECT_EQ(Surface(), before);
        // The drag is already over, so this release must neither drop nor move anything.
        // ReleaseCapture then frees the capture the form holds in the last case, before the next
        // pass.
        Mouse(RawMouseKind::Release, 201, 50, 1);
        ReleaseCapture();
        EXPECT_EQ(splitter_->GetPosition(), 100);
        EXPECT_TRUE(drops_.empty());
        EXPECT_EQ(changes_, 0);
    }
}

TEST_F(Splitter, FullDragFollowsEveryStep) {
    splitter_->SetFullDragMode(ptfdOn);
    splitter_->SetPosition(100);
    changes_ = 0;
    Mouse(RawMouseKind::Press, 101, 50, 1);
    std::vector<int> seen;
    // Each x is one more than the wanted position because of the grab offset. The repeated 181
    // moves nothing, so four moves give three changes, and the release adds none.
    for (int x : {141, 181, 181, 221}) {
        Mouse(RawMouseKind::Move, x, 50);
        seen.push_back(PaneBounds(0).Right);
    }
    EXPECT_EQ(seen, (std::vector<int>{140, 180, 180, 220}));
    EXPECT_EQ(changes_, 3);
    Mouse(RawMouseKind::Release, 221, 50, 1);
    EXPECT_EQ(splitter_->GetPosition(), 220);
    EXPECT_EQ(changes_, 3);
    EXPECT_EQ(drops_, std::vector<int>{220});
}

TEST_F(Splitter, BarCursor) {
    splitter_->SetPosition(100);
    struct Case {
        const char* name;
        TPTSplitterStyle style;
        POINT over;
        const char* cursor;
    };
    const Case cases[] = {
        {"vertical bar", ptstVertical, {101, 50}, "size-we"},
        {"horizontal bar", ptstHorizontal, {50, 101}, "size-ns"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        splitter_->SetStyle(c.style);
        // Starts each case away from the bar, so a cursor left from the previous case cannot pass
        // for the right one.
        Mouse(RawMouseKind::Move, 10, 10); // over pane 0
        EXPECT_NE(LayerTest::HostCursor(form_->GetHandle()), c.cursor);
        Mouse(RawMouseKind::Move, c.over.x, c.over.y);
        EXPECT_EQ(LayerTest::HostCursor(form_->GetHandle()), c.cursor);
    }
}

} // namespace
