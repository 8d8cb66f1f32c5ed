// Scrolling windows: ranges that follow the children, positions that move
// them, and the window's own bars that come and go with the ranges.

#include "WindowTestSupport.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/StdCtrls.h"

#include <algorithm>

#include <memory>
#include <string>
#include <vector>

using namespace wintest;

namespace {

class ScrollBox : public LayerFixture {};

int Bar() {
    return GetSystemMetrics(SM_CXVSCROLL);
}

// A borderless box of 200 x 100 at (10, 10) of a borderless form at the
// screen's origin: the box's client area begins at (10, 10) on the screen.
struct Box {
    std::unique_ptr<TForm> form = PlainForm(0, 0, 400, 300);
    TScrollBox* box = nullptr;

    explicit Box(int width = 200, int height = 100) {
        box = new TScrollBox(form.get());
        box->SetParent(form.get());
        box->SetBorderStyle(bsNone);
        box->SetBounds(10, 10, width, height);
        form->Show();
        LayerTest::Pump();
    }
    TPanel* Add(const char* name, const TRect& r, TAlign align = alNone,
                TWinControl* parent = nullptr) {
        auto* p = AddControl<TPanel>(parent != nullptr ? parent : box, name, r);
        p->SetAlign(align);
        return p;
    }
    HWND H() const { return box->GetHandle(); }
    bool Shows(DWORD bit) const {
        return (GetWindowLongA(H(), GWL_STYLE) & static_cast<LONG>(bit)) != 0;
    }
    SCROLLINFO Info(int bar) const {
        SCROLLINFO si{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
        EXPECT_TRUE(GetScrollInfo(H(), bar, &si));
        return si;
    }
    TRect Client() const { return box->GetClientRect(); }
};

TEST_F(ScrollBox, AutoScrollRangesFollowTheChildren) {
    Box b;
    EXPECT_FALSE(b.Shows(WS_VSCROLL));
    EXPECT_FALSE(b.Shows(WS_HSCROLL));
    TPanel* tall = b.Add("Tall", TRect(10, 20, 60, 320));
    EXPECT_EQ(b.box->GetVertScrollBar()->GetRange(), 320);
    EXPECT_EQ(b.box->GetHorzScrollBar()->GetRange(), 60);
    EXPECT_TRUE(b.Shows(WS_VSCROLL));
    EXPECT_FALSE(b.Shows(WS_HSCROLL));
    EXPECT_TRUE(b.box->GetVertScrollBar()->IsScrollBarVisible());
    EXPECT_EQ(b.Client(), TRect(0, 0, 200 - Bar(), 100));
    SCROLLINFO v = b.Info(SB_VERT);
    EXPECT_EQ(v.nMin, 0);
    EXPECT_EQ(v.nMax, 319);
    EXPECT_EQ(v.nPage, 100u);

    // A child far to the right brings the other bar, which shortens the
    // vertical page.
    TPanel* wide = b.Add("Wide", TRect(400, 0, 430, 30));
    EXPECT_EQ(b.box->GetHorzScrollBar()->GetRange(), 430);
    EXPECT_TRUE(b.Shows(WS_HSCROLL));
    EXPECT_EQ(b.Client(), TRect(0, 0, 200 - Bar(), 100 - Bar()));
    EXPECT_EQ(b.Info(SB_VERT).nPage, static_cast<UINT>(100 - Bar()));
    EXPECT_EQ(b.Info(SB_HORZ).nMax, 429);

    // Gone again, and a child that fits: both bars go, the client grows.
    delete wide;
    EXPECT_FALSE(b.Shows(WS_HSCROLL));
    tall->SetHeight(50);
    EXPECT_EQ(b.box->GetVertScrollBar()->GetRange(), 70);
    EXPECT_FALSE(b.Shows(WS_VSCROLL));
    EXPECT_EQ(b.Client(), TRect(0, 0, 200, 100));
    // A hidden child counts for nothing; a margin adds to the range.
    tall->SetVisible(false);
    EXPECT_EQ(b.box->GetVertScrollBar()->GetRange(), 0);
    b.box->GetVertScrollBar()->SetMargin(5);
    EXPECT_EQ(b.box->GetVertScrollBar()->GetRange(), 5);
}

// Frames aligned to the top, stacked in a scroll box as a dialog's slider
// list stacks them.
struct StackCase {
    const char* name;
    int frames;
    bool bar;
};

class StackedFrames : public LayerFixture, public ::testing::WithParamInterface<StackCase> {};

TEST_P(StackedFrames, TakeTheWidthLeftBesideTheBar) {
    const StackCase& c = GetParam();
    Box b;
    std::vector<TPanel*> frames;
    for (int i = 0; i < c.frames; ++i) {
        frames.push_back(b.Add(("DSF_" + std::to_string(i)).c_str(), TRect(0, 0, 443, 57), alTop));
    }
    EXPECT_EQ(b.box->GetVertScrollBar()->GetRange(), 57 * c.frames);
    EXPECT_EQ(b.Shows(WS_VSCROLL), c.bar);
    EXPECT_FALSE(b.Shows(WS_HSCROLL));
    const int width = c.bar ? 200 - Bar() : 200;
    for (int i = 0; i < c.frames; ++i) {
        EXPECT_EQ(frames[static_cast<size_t>(i)]->GetBoundsRect(),
                  TRect(0, 57 * i, width, 57 * (i + 1)))
            << i;
    }
    // Scrolled to the end, the last frame ends at the bottom.
    b.box->GetVertScrollBar()->SetPosition(10000);
    if (c.bar) {
        EXPECT_EQ(b.box->GetVertScrollBar()->GetPosition(), 57 * c.frames - 100);
        EXPECT_EQ(frames.back()->GetBoundsRect().Bottom, 100);
        EXPECT_EQ(GetScrollPos(b.H(), SB_VERT), 57 * c.frames - 100);
    } else {
        EXPECT_EQ(b.box->GetVertScrollBar()->GetPosition(), 0);
        EXPECT_EQ(frames.front()->GetTop(), 0);
    }
    // Fewer frames: the position comes back within the range, the frames
    // with it.
    while (frames.size() > 1) {
        delete frames.back();
        frames.pop_back();
    }
    EXPECT_FALSE(b.Shows(WS_VSCROLL));
    EXPECT_EQ(b.box->GetVertScrollBar()->GetPosition(), 0);
    EXPECT_EQ(frames.front()->GetBoundsRect(), TRect(0, 0, 200, 57));
}

INSTANTIATE_TEST_SUITE_P(Cases, StackedFrames,
                         ::testing::Values(StackCase{"OneFits", 1, false},
                                           StackCase{"TwoOverflow", 2, true},
                                           StackCase{"Five", 5, true}),
                         [](const ::testing::TestParamInfo<StackCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(ScrollBox, ScrollByMovesEveryChild) {
    Box b;
    TPanel* panel = b.Add("Panel", TRect(10, 20, 60, 320));
    auto* label = AddControl<TLabel>(b.box, "Label", TRect(70, 5, 120, 25), "label");
    b.box->ScrollBy(-5, -7);
    EXPECT_EQ(panel->GetBoundsRect(), TRect(5, 13, 55, 313));
    EXPECT_EQ(label->GetLeft(), 65);
    EXPECT_EQ(label->GetTop(), -2);
    RECT r{};
    GetWindowRect(panel->GetHandle(), &r);
    EXPECT_EQ(r.Left, 10 + 5);
    EXPECT_EQ(r.Top, 10 + 13);
    // The bars' positions stay.
    EXPECT_EQ(b.box->GetVertScrollBar()->GetPosition(), 0);
    EXPECT_EQ(GetScrollPos(b.H(), SB_VERT), 0);
}

TEST_F(ScrollBox, PositionsMoveTheChildrenAndTheBar) {
    Box b;
    TPanel* panel = b.Add("Panel", TRect(10, 20, 60, 320));
    TControlScrollBar* v = b.box->GetVertScrollBar();
    v->SetPosition(50);
    EXPECT_EQ(panel->GetTop(), -30);
    EXPECT_EQ(GetScrollPos(b.H(), SB_VERT), 50);
    v->SetPosition(1000);
    EXPECT_EQ(v->GetPosition(), 220);
    EXPECT_EQ(panel->GetTop(), -200);
    v->SetPosition(-5);
    EXPECT_EQ(v->GetPosition(), 0);
    EXPECT_EQ(panel->GetTop(), 20);
    // The horizontal bar is hidden: its position stays 0.
    b.box->GetHorzScrollBar()->SetPosition(30);
    EXPECT_EQ(b.box->GetHorzScrollBar()->GetPosition(), 0);

    // The window's bar: an arrow steps by the increment, pages by the
    // client height, the ends.
    const POINT down{10 + 200 - Bar() / 2, 10 + 100 - 4};
    LayerTest::OnModalIdle([down] { RawMouseInput(RawMouseKind::Release, down, 1); });
    RawMouseInput(RawMouseKind::Press, down, 1);
    LayerTest::Pump();
    EXPECT_EQ(v->GetPosition(), 8);
    EXPECT_EQ(panel->GetTop(), 12);
    EXPECT_EQ(GetScrollPos(b.H(), SB_VERT), 8);
    v->SetIncrement(20);
    SendMessageA(b.H(), WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(v->GetPosition(), 28);
    SendMessageA(b.H(), WM_VSCROLL, SB_PAGEDOWN, 0);
    EXPECT_EQ(v->GetPosition(), 128);
    SendMessageA(b.H(), WM_VSCROLL, SB_PAGEUP, 0);
    EXPECT_EQ(v->GetPosition(), 28);
    SendMessageA(b.H(), WM_VSCROLL, SB_BOTTOM, 0);
    EXPECT_EQ(v->GetPosition(), 220);
    SendMessageA(b.H(), WM_VSCROLL, SB_TOP, 0);
    EXPECT_EQ(v->GetPosition(), 0);
    EXPECT_EQ(panel->GetTop(), 20);
    // A thumb position sent by a program: the message's place.
    SendMessageA(b.H(), WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 70), 0);
    EXPECT_EQ(v->GetPosition(), 70);
    // A bar control's report is the control's, not the box's.
    HWND control = CreateWindowExA(0, "SCROLLBAR", "", WS_CHILD | SBS_VERT, 0, 0, 17, 50, b.H(),
                                   nullptr, nullptr, nullptr);
    SendMessageA(b.H(), WM_VSCROLL, SB_LINEDOWN, reinterpret_cast<LPARAM>(control));
    EXPECT_EQ(v->GetPosition(), 70);
}

TEST_F(ScrollBox, ThumbDragMovesWithTrackingOrOnTheDrop) {
    for (bool tracking : {false, true}) {
        SCOPED_TRACE(tracking ? "tracking" : "not tracking");
        // The bar's arrows and least thumb grow with the device scale, so
        // the box does too, to leave the thumb room to move.
        const int line = GetSystemMetrics(SM_CYBORDER);
        const int height = 100 * line;
        Box b(200, height);
        TPanel* panel = b.Add("Panel", TRect(10, 0, 60, 2 * height));
        b.box->GetVertScrollBar()->SetTracking(tracking);
        // Half a range per page: the thumb is the upper half of the track.
        const int x = 10 + 200 - Bar() / 2;
        const int arrow = GetSystemMetrics(SM_CYVSCROLL);
        const int y = 10 + arrow + (height - 2 * arrow) / 4; // the thumb's middle
        int during = -1;
        LayerTest::OnModalIdle([&] { RawMouseInput(RawMouseKind::Move, POINT{x, y + 20}, 0); });
        LayerTest::OnModalIdle([&] {
            during = panel->GetTop();
            RawMouseInput(RawMouseKind::Release, POINT{x, y + 20}, 1);
        });
        RawMouseInput(RawMouseKind::Press, POINT{x, y}, 1);
        LayerTest::Pump();
        const int dropped = b.box->GetVertScrollBar()->GetPosition();
        EXPECT_GT(dropped, 0);
        EXPECT_EQ(panel->GetTop(), -dropped);
        EXPECT_EQ(during, tracking ? -dropped : 0);
        EXPECT_EQ(GetScrollPos(b.H(), SB_VERT), dropped);
        LayerTest::Advance(1000);
    }
}

TEST_F(ScrollBox, ScrollInViewShowsTheLeastThatShowsTheControl) {
    Box b;
    TPanel* first = b.Add("First", TRect(10, 20, 60, 50));
    TPanel* low = b.Add("Low", TRect(10, 250, 60, 280));
    // Narrow enough to leave out the horizontal bar beside the vertical one.
    TPanel* holder = b.Add("Holder", TRect(0, 400, 150, 600));
    TPanel* inner = b.Add("Inner", TRect(10, 150, 30, 170), alNone, holder);
    TControlScrollBar* v = b.box->GetVertScrollBar();
    EXPECT_FALSE(b.Shows(WS_HSCROLL));
    b.box->ScrollInView(low);
    EXPECT_EQ(v->GetPosition(), 180);
    EXPECT_EQ(low->GetBoundsRect().Bottom, 100);
    b.box->ScrollInView(low);
    EXPECT_EQ(v->GetPosition(), 180);
    b.box->ScrollInView(first);
    EXPECT_EQ(v->GetPosition(), 20);
    EXPECT_EQ(first->GetTop(), 0);
    // A child's child; then one higher than the box shows its top part.
    b.box->ScrollInView(inner);
    EXPECT_EQ(v->GetPosition(), 570 - 100);
    b.box->ScrollInView(holder);
    EXPECT_EQ(v->GetPosition(), 400);
    EXPECT_EQ(holder->GetTop(), 0);
    // Nothing, or a control elsewhere, changes nothing.
    auto* outside = AddControl<TPanel>(b.form.get(), "Outside", TRect(250, 10, 300, 400));
    b.box->ScrollInView(outside);
    b.box->ScrollInView(nullptr);
    b.box->ScrollInView(b.box);
    EXPECT_EQ(v->GetPosition(), 400);
}

TEST_F(ScrollBox, RangeSetByTheProgram) {
    Box b;
    TControlScrollBar* h = b.box->GetHorzScrollBar();
    h->SetRange(500);
    EXPECT_FALSE(b.box->GetAutoScroll());
    EXPECT_TRUE(b.Shows(WS_HSCROLL));
    EXPECT_EQ(b.Info(SB_HORZ).nMax, 499);
    // Children no longer change it.
    b.Add("Tall", TRect(0, 0, 50, 400));
    EXPECT_FALSE(b.Shows(WS_VSCROLL));
    EXPECT_EQ(h->GetRange(), 500);
    h->SetVisible(false);
    EXPECT_FALSE(b.Shows(WS_HSCROLL));
    EXPECT_FALSE(h->IsScrollBarVisible());
    h->SetVisible(true);
    EXPECT_TRUE(b.Shows(WS_HSCROLL));
    // AutoScroll back on computes both ranges again.
    b.box->SetAutoScroll(true);
    EXPECT_EQ(h->GetRange(), 50);
    EXPECT_FALSE(b.Shows(WS_HSCROLL));
    EXPECT_TRUE(b.Shows(WS_VSCROLL));
}

TEST_F(ScrollBox, BorderAndCaptureShowTheBar) {
    Box b;
    EXPECT_NE(GetWindowLongA(b.H(), GWL_EXSTYLE) & static_cast<LONG>(WS_EX_CLIENTEDGE),
              static_cast<LONG>(WS_EX_CLIENTEDGE));
    b.box->SetBorderStyle(bsSingle);
    EXPECT_NE(GetWindowLongA(b.H(), GWL_EXSTYLE) & static_cast<LONG>(WS_EX_CLIENTEDGE), 0);
    b.Add("Tall", TRect(0, 0, 50, 400));
    LayerTest::Pump();
    EXPECT_TRUE(b.Shows(WS_VSCROLL));
    const int edge = GetSystemMetrics(SM_CXEDGE);
    const CapturedImage image = LayerTest::Capture(b.form->GetHandle());
    std::vector<COLORREF> column;
    for (int y = 10 + edge; y < 10 + 100 - edge; ++y) {
        column.push_back(image.At(10 + 200 - edge - Bar() / 2, y));
    }
    EXPECT_NE(std::count(column.begin(), column.end(), column.front()),
              static_cast<long>(column.size()));
}

} // namespace
