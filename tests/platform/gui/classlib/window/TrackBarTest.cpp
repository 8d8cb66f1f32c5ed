// Track bars and progress bars: their own ranges (an empty track bar range
// kept), OnChange on every change of the position, the user's moves as
// scroll messages, and the parts' rectangles as drawn.

#include "ComCtrlsTestSupport.h"

#include <memory>
#include <string>
#include <vector>

using namespace wintest;

namespace {

using Com = LayerFixture;

// One step of a case. For Min, Max and Pos the value is in a, and b keeps its default of 0, so
// {Op::Pos, 5} is a complete step. Range alone reads both, a as the minimum and b as the maximum.
struct Op {
    enum Kind { Min, Max, Pos, Range } kind;
    int a;
    int b = 0;
};

// Steps to run on a new track bar, then the range, the position and the number of OnChange calls
// expected once all of them have run. Intermediate values are not checked, so a wrong one shows
// only through the final values or the count.
struct TrackCase {
    const char* name;
    std::vector<Op> ops;
    int min;
    int max;
    int pos;
    int changes;
};

// Each case starts from the control's defaults, which the first rows show to be 0 to 10 with the
// position at 0. The results fit a clamp that applies Min first and Max last, so Max wins in an
// empty range: with Min 30 and Max 10 the position goes from 0 to 30 to 10, reported as one
// change. In RangeBackFromEmptyClampsToMin, Max -1 moves the position to -1 and Max 20 brings it
// back to 0, two changes.
const TrackCase kTrackCases[] = {
    {"PositionInsideTheRange", {{Op::Pos, 5}}, 0, 10, 5, 1},
    {"TheSamePositionIsSilent", {{Op::Pos, 0}}, 0, 10, 0, 0},
    {"PositionAboveMaxStopsAtMax", {{Op::Pos, 15}}, 0, 10, 10, 1},
    {"PositionBelowMinStopsAtMin", {{Op::Pos, -3}}, 0, 10, 0, 0},
    {"LoweringMaxPullsThePositionDown", {{Op::Pos, 8}, {Op::Max, 5}}, 0, 5, 5, 2},
    {"RaisingMinPushesThePositionUp", {{Op::Min, 4}}, 4, 10, 4, 1},
    {"MaxBelowMinIsKept", {{Op::Max, -1}}, 0, -1, -1, 1},
    {"EmptyRangeHoldsThePositionAtMax", {{Op::Max, -1}, {Op::Pos, 5}}, 0, -1, -1, 1},
    {"MaxFirstThenPosition", {{Op::Max, 7}, {Op::Pos, 7}}, 0, 7, 7, 1},
    {"RangeBackFromEmptyClampsToMin", {{Op::Max, -1}, {Op::Max, 20}}, 0, 20, 0, 2},
    {"MinAboveMaxEndsAtMax", {{Op::Min, 30}}, 30, 10, 10, 1},
    {"RangeAtOnce", {{Op::Pos, 9}, {Op::Range, 2, 4}}, 2, 4, 4, 2},
    {"ARangeThatKeepsThePositionIsSilent", {{Op::Pos, 3}, {Op::Range, -5, 50}}, -5, 50, 3, 1},
};

// A track bar `length` long, 45 thick.
TTrackBar* AddTrack(TForm* form, TTrackBarOrientation orientation, int length) {
    // The size given here is provisional. The final bounds are set after the orientation, so the
    // caller's length holds whatever the change of orientation does to the size.
    auto* track = AddTo<TTrackBar>(form, 10, 10, 150, 45);
    track->SetOrientation(orientation);
    track->SetBounds(10, 10, orientation == trHorizontal ? length : 45,
                     orientation == trHorizontal ? 45 : length);
    return track;
}

} // namespace

// Runs each case twice, once with the steps applied before the test asks for a window and once on
// a bar that already has one. Both runs must end with the same properties, the same OnChange count
// and the same answers from the window.
TEST_F(Com, Track) {
    for (const bool withWindow : {false, true}) {
        for (const TrackCase& c : kTrackCases) {
            SCOPED_TRACE(std::string(c.name) + (withWindow ? " (window)" : " (no window)"));
            auto form = MakeForm();
            auto* track = new TTrackBar(form.get());
            track->SetParent(form.get());
            if (withWindow) {
                form->Show();
                // GetHandle is called only if showing the form has not made the bar's window yet.
                // Either way the window exists before the first step.
                ASSERT_TRUE(track->HandleAllocated() || track->GetHandle() != nullptr);
            }
            int changes = 0;
            // Attached after the set-up, so only the steps of the case are counted.
            track->OnChange = [&](TObject*) { ++changes; };
            for (const Op& op : c.ops) {
                switch (op.kind) {
                case Op::Min:
                    track->SetMin(op.a);
                    break;
                case Op::Max:
                    track->SetMax(op.a);
                    break;
                case Op::Pos:
                    track->SetPosition(op.a);
                    break;
                case Op::Range:
                    // Both limits go in one call, so the position is clamped once: from 9, the
                    // range 2 to 4 gives 4 with a single OnChange.
                    track->SetRange(op.a, op.b);
                    break;
                }
            }
            EXPECT_EQ(track->GetMin(), c.min);
            EXPECT_EQ(track->GetMax(), c.max);
            EXPECT_EQ(track->GetPosition(), c.pos);
            EXPECT_EQ(changes, c.changes);
            // The window agrees, also when made after the changes.
            const HWND h = track->GetHandle();
            EXPECT_EQ(SendMessageA(h, TBM_GETRANGEMIN, 0, 0), c.min);
            EXPECT_EQ(SendMessageA(h, TBM_GETRANGEMAX, 0, 0), c.max);
            EXPECT_EQ(SendMessageA(h, TBM_GETPOS, 0, 0), c.pos);
        }
    }
}

// Sends keys and wheel turns to a focused track bar and checks what its parent receives as well as
// the resulting position. Horizontal bars must report through WM_HSCROLL and vertical ones through
// WM_VSCROLL, with the same codes in the same order.
TEST_F(Com, TrackBarKeysGoToTheParentAsScrollMessages) {
    for (const TTrackBarOrientation orientation : {trHorizontal, trVertical}) {
        SCOPED_TRACE(orientation);
        auto form = MakeForm();
        auto* track = AddTrack(form.get(), orientation, 150);
        // A page of 3 differs from a line of 1, so the two moves can be told apart: Page Down
        // takes the position from 1 to 4.
        track->SetPageSize(3);
        int changes = 0;
        track->OnChange = [&](TObject*) { ++changes; };
        form->Show();
        // Focus is set after the form is shown, because a window that is not visible cannot
        // usefully take keyboard input.
        track->SetFocus();
        LayerTest::Pump();
        const UINT scroll = orientation == trHorizontal ? WM_HSCROLL : WM_VSCROLL;
        // The trace watches the form and not the bar, since scroll notifications are sent to the
        // parent window.
        LayerTest::StartTrace({form->GetHandle()});
        // A full keystroke, down and up. Each one is expected to give two notifications, the move
        // itself and then TB_ENDTRACK.
        auto press = [&](UINT vk) {
            RawKeyInput(true, vk, 0, false, u"");
            RawKeyInput(false, vk);
            LayerTest::Pump();
        };
        press(orientation == trHorizontal ? VK_RIGHT : VK_DOWN);
        press(VK_NEXT);
        press(VK_END);
        press(VK_HOME);
        for (const TracedMessage& m : LayerTest::Trace()) {
            if (m.message == scroll) {
                // lParam carries the handle of the control that scrolled. A window's own scroll
                // bar sends 0 there, so this tells the two apart.
                EXPECT_EQ(m.lParam, reinterpret_cast<LPARAM>(track->GetHandle()));
            }
        }
        const std::vector<WPARAM> codes = TracedScrollCodes(scroll);
        EXPECT_EQ(codes, (std::vector<WPARAM>{TB_LINEDOWN, TB_ENDTRACK, TB_PAGEDOWN, TB_ENDTRACK,
                                              TB_BOTTOM, TB_ENDTRACK, TB_TOP, TB_ENDTRACK}));
        EXPECT_EQ(track->GetPosition(), 0);
        EXPECT_EQ(changes, 4); // 1, 4, 10, 0

        // A wheel notch towards the user is a line down, one away a line up.
        LayerTest::ClearTrace();
        const POINT over = track->ClientToScreen(TPoint(5, 5));
        RawMouseInput(RawMouseKind::Move, over);
        // Two notches in one event give a single TB_LINEDOWN but move the position by two. With
        // the notch back up it goes 0, 2, 1.
        RawMouseInput(RawMouseKind::Wheel, over, 0, -2 * WHEEL_DELTA);
        RawMouseInput(RawMouseKind::Wheel, over, 0, WHEEL_DELTA);
        LayerTest::Pump();
        EXPECT_EQ(TracedScrollCodes(scroll),
                  (std::vector<WPARAM>{TB_LINEDOWN, TB_ENDTRACK, TB_LINEUP, TB_ENDTRACK}));
        EXPECT_EQ(track->GetPosition(), 1);
        LayerTest::StopTrace();
    }
}

// Checks the rectangles the bar reports for its channel and thumb at both ends of the range, then
// compares the drawn pixels with them.
TEST_F(Com, TrackBarThumbFollowsTheValueAsDrawn) {
    for (const TTrackBarOrientation orientation : {trHorizontal, trVertical}) {
        SCOPED_TRACE(orientation);
        auto form = MakeForm();
        auto* track = AddTrack(form.get(), orientation, 180);
        form->Show();
        LayerTest::Pump();
        const HWND h = track->GetHandle();
        RECT channel{};
        RECT atMin{};
        RECT atMax{};
        SendMessageA(h, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
        // Read while the position is still 0, the minimum. The second reading follows the move to
        // 10, the default maximum.
        SendMessageA(h, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&atMin));
        track->SetPosition(10);
        SendMessageA(h, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&atMax));
        const TRect client = track->GetClientRect();
        for (const RECT& r : {channel, atMin, atMax}) {
            EXPECT_GE(r.Left, 0);
            EXPECT_GE(r.Top, 0);
            EXPECT_LE(r.Right, client.Right);
            EXPECT_LE(r.Bottom, client.Bottom);
            EXPECT_GT(r.Width(), 0);
            EXPECT_GT(r.Height(), 0);
        }
        if (orientation == trHorizontal) {
            EXPECT_LT(atMin.Left, atMax.Left);
            EXPECT_GT(channel.Width(), channel.Height());
        } else {
            // The minimum lies at the top.
            EXPECT_LT(atMin.Top, atMax.Top);
            EXPECT_GT(channel.Height(), channel.Width());
        }
        // The thumb is drawn where it is reported: it differs from the
        // background around it.
        const CapturedImage image = LayerTest::Capture(h);
        // The thumb now stands at atMax, so the centre of atMin is a place it has left. If the
        // thumb were not drawn at atMax, both spots would show much the same picture.
        const POINT centre{(atMax.Left + atMax.Right) / 2, (atMax.Top + atMax.Bottom) / 2};
        const POINT away{(atMin.Left + atMin.Right) / 2, (atMin.Top + atMin.Bottom) / 2};
        int differ = 0;
        for (int d = -2; d <= 2; ++d) {
            // Five neighbouring pixels are compared at the same offsets, and one difference is
            // enough, so the test does not depend on the thumb's exact look.
            differ += image.At(centre.x + d, centre.y) != image.At(away.x + d, away.y) ? 1 : 0;
        }
        EXPECT_GT(differ, 0);
    }
}

// Drags the thumb from the minimum to beyond the end of the channel. The position must stop at the
// maximum, and the parent must see tracking first, then the final position, then the end of the
// action.
TEST_F(Com, DraggingTheThumbTracksThenReportsTheEnd) {
    auto form = MakeForm();
    auto* track = AddTo<TTrackBar>(form.get(), 10, 10, 220, 45);
    track->SetMax(20);
    int changes = 0;
    track->OnChange = [&](TObject*) { ++changes; };
    form->Show();
    LayerTest::Pump();
    const HWND h = track->GetHandle();
    RECT thumb{};
    RECT channel{};
    SendMessageA(h, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    SendMessageA(h, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
    POINT from{(thumb.Left + thumb.Right) / 2, (thumb.Top + thumb.Bottom) / 2};
    // Aiming 20 pixels past the channel makes the clamp at Max part of the test.
    POINT to{channel.Right + 20, from.y};
    // The rectangles are in client coordinates while the raw mouse input takes screen points.
    ClientToScreen(h, &from);
    ClientToScreen(h, &to);
    LayerTest::StartTrace({form->GetHandle()});
    RawMouseInput(RawMouseKind::Move, from);
    RawMouseInput(RawMouseKind::Press, from, 1);
    LayerTest::Pump(); // the press takes the capture
    EXPECT_EQ(GetCapture(), h);
    // A stop halfway, pumped on its own, gives the bar a tracking step before the last move.
    RawMouseInput(RawMouseKind::Move, POINT{(from.x + to.x) / 2, from.y});
    LayerTest::Pump();
    RawMouseInput(RawMouseKind::Move, to);
    RawMouseInput(RawMouseKind::Release, to, 1);
    LayerTest::Pump();
    const std::vector<WPARAM> codes = TracedScrollCodes(WM_HSCROLL);
    LayerTest::StopTrace();
    EXPECT_EQ(track->GetPosition(), 20);
    // This must stop the test when it fails: with fewer than two codes, size() - 2 below would
    // wrap round and index outside the vector.
    ASSERT_GE(codes.size(), 3u);
    EXPECT_EQ(codes.front(), TB_THUMBTRACK);
    EXPECT_EQ(codes[codes.size() - 2], TB_THUMBPOSITION);
    EXPECT_EQ(codes.back(), TB_ENDTRACK);
    // Only a lower bound, as the number of tracking steps on the way is not fixed by the test.
    EXPECT_GE(changes, 1);
}

// Follows one progress bar through clamping, stepping and its window messages. The steps build on
// each other: every expected value depends on the position and Max left by the lines before it.
TEST_F(Com, ProgressBarClampsAndSteps) {
    auto form = MakeForm();
    auto* bar = AddTo<TProgressBar>(form.get(), 10, 10, 200, 16);
    bar->SetPosition(150);
    EXPECT_EQ(bar->GetPosition(), 100);
    bar->SetPosition(-5);
    EXPECT_EQ(bar->GetPosition(), 0);
    form->Show();
    LayerTest::Pump();
    const HWND h = bar->GetHandle();
    EXPECT_EQ(SendMessageA(h, PBM_GETPOS, 0, 0), 0);
    // From 0, two steps of 40 give 80. A third would reach 120, above the default Max of 100, and
    // the bar goes to 0 instead of stopping at 100 or carrying over 20.
    bar->SetStep(40);
    bar->StepIt();
    bar->StepIt();
    EXPECT_EQ(bar->GetPosition(), 80);
    bar->StepIt(); // past Max: starts over
    EXPECT_EQ(bar->GetPosition(), 0);
    bar->SetMax(50);
    bar->SetPosition(50);
    EXPECT_EQ(SendMessageA(h, PBM_GETPOS, 0, 0), 50);
    // Lowering Max below the current position pulls it down, here from 50 to 20.
    bar->SetMax(20);
    EXPECT_EQ(bar->GetPosition(), 20);
    // The messages answer the previous values.
    EXPECT_EQ(SendMessageA(h, PBM_SETPOS, 5, 0), 20);
    // The answer is the 5 set just before. The sum of 105 is then clamped to Max, which the next
    // line reads as 20.
    EXPECT_EQ(SendMessageA(h, PBM_DELTAPOS, 100, 0), 5);
    EXPECT_EQ(SendMessageA(h, PBM_GETPOS, 0, 0), 20);
    PBRANGE range{};
    // With TRUE the message returns the low limit, 0 here, and also fills the structure with both
    // limits.
    EXPECT_EQ(SendMessageA(h, PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range)), 0);
    EXPECT_EQ(range.iHigh, 20);
    // Half full shows the bar's colour over about half its width.
    bar->SetPosition(10);
    // Position 10 of 20 fills about 100 of the 200 pixels. So x = 50 lies in the filled part,
    // while 150 and 180 both lie in the empty part and must match.
    LayerTest::Pump();
    const CapturedImage image = LayerTest::Capture(h);
    EXPECT_NE(image.At(50, 8), image.At(180, 8));
    EXPECT_EQ(image.At(150, 8), image.At(180, 8));
}

// ThumbLength is the thumb's extent across the channel: the reported thumb
// has it, and the thumb is drawn that thick around the same centre.
TEST_F(Com, ThumbLengthSetsTheDrawnThumb) {
    for (const TTrackBarOrientation orientation : {trHorizontal, trVertical}) {
        SCOPED_TRACE(orientation);
        auto form = MakeForm();
        auto* track = AddTrack(form.get(), orientation, 180);
        // The middle of the default range keeps the thumb away from both ends of the channel.
        track->SetPosition(5);
        form->Show();
        LayerTest::Pump();
        const HWND h = track->GetHandle();
        // Thumb length is measured at right angles to the channel, so it is the height on a
        // horizontal bar and the width on a vertical one.
        const auto across = [orientation](const RECT& r) {
            return orientation == trHorizontal ? r.Height() : r.Width();
        };
        RECT small{};
        track->SetThumbLength(14);
        LayerTest::Pump();
        SendMessageA(h, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&small));
        // Captured before the length changes again, since this picture is compared with the one of
        // the longer thumb.
        const CapturedImage smallImage = LayerTest::Capture(h);
        RECT large{};
        track->SetThumbLength(30);
        LayerTest::Pump();
        SendMessageA(h, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&large));
        const CapturedImage largeImage = LayerTest::Capture(h);
        EXPECT_EQ(SendMessageA(h, TBM_GETTHUMBLENGTH, 0, 0), 30);
        EXPECT_EQ(across(small), 14);
        EXPECT_EQ(across(large), 30);
        const TRect client = track->GetClientRect();
        EXPECT_GE(large.Top, 0);
        EXPECT_GE(large.Left, 0);
        EXPECT_LE(large.Bottom, client.Bottom);
        EXPECT_LE(large.Right, client.Right);
        // The long thumb covers the short one's place and reaches beyond it
        // on both sides; there the two pictures differ.
        EXPECT_LE(large.Left, small.Left);
        EXPECT_LE(large.Top, small.Top);
        EXPECT_GE(large.Right, small.Right);
        EXPECT_GE(large.Bottom, small.Bottom);
        int beyondBefore = 0;
        int beyondAfter = 0;
        // Seven positions along the channel around the thumb's centre are sampled on each side,
        // and one difference per side is enough.
        for (int along = -3; along <= 3; ++along) {
            const int mid = orientation == trHorizontal ? (large.Left + large.Right) / 2 + along
                                                        : (large.Top + large.Bottom) / 2 + along;
            // Halfway between the near edges of the two thumbs. With lengths 14 and 30 around one
            // centre, the long thumb reaches 8 pixels further on each side, so this point is about
            // 4 pixels outside the short thumb and inside the long one.
            const int before =
                (orientation == trHorizontal ? large.Top + small.Top : large.Left + small.Left) / 2;
            const int after = (orientation == trHorizontal ? large.Bottom + small.Bottom
                                                           : large.Right + small.Right) /
                              2;
            // Swaps the coordinates for a vertical bar, so the comparison below serves both
            // orientations.
            const auto at = [&](const CapturedImage& image, int acrossAt) {
                return orientation == trHorizontal ? image.At(mid, acrossAt)
                                                   : image.At(acrossAt, mid);
            };
            beyondBefore += at(smallImage, before) != at(largeImage, before) ? 1 : 0;
            beyondAfter += at(smallImage, after) != at(largeImage, after) ? 1 : 0;
        }
        EXPECT_GT(beyondBefore, 0);
        EXPECT_GT(beyondAfter, 0);
    }
}
