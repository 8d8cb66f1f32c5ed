// Pan and zoom-window drags on the sweep sample's graph in the main window,
// made through the X server's test extension as a user's mouse makes them
// (label xcb): the button held across moves of five pixels, the toolbar's
// mode buttons clicked. The axes' ranges are read back and must have moved
// by the dragged distance.

#include "ShellTestSupport.h"
#include "tests/support/SourcePaths.h"

#include "BasePack/Views/KZGraph.h"
#include "viewer/ViewerAboutBox.h"

#include "tests/support/XServer.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

using namespace shelltest;

namespace {

class GraphDrag : public MainWindowFixture {};

// Runs the layer and the toolkit until `done` holds, and what it brought
// on, or until the X server has had ten seconds.
bool WaitFor(const std::function<bool()>& done) {
    const bool held = xtest::WaitFor(done, [] { LayerTest::Pump(); });
    LayerTest::Pump();
    return held;
}

struct Range {
    double min = 0;
    double max = 0;
};

// The range an axis is asked to show (the data's while it is automatic),
// which pan and zoom move; the scale shown rounds it outwards.
Range User(const TGraphAxisScale& s) {
    return Range{s.GetHeader().UserMin, s.GetHeader().UserMax};
}

// One pixel's worth of the scale shown along `pixels`.
double PixelOf(const TGraphAxisScale& s, int pixels) {
    return (s.GetHeader().ScaleMax - s.GetHeader().ScaleMin) / pixels;
}

std::string Text(const Range& r) {
    return std::to_string(r.min) + ".." + std::to_string(r.max);
}

TToolButton* ButtonOf(TQuarvelFileViewForm* view, const char* caption) {
    for (int i = 0; i < view->ToolBar1->ButtonCount(); ++i) {
        if (view->ToolBar1->Buttons(i)->GetCaption() == caption) {
            return view->ToolBar1->Buttons(i);
        }
    }
    return nullptr;
}

// The mouse of the test's X server, held down across moves of five pixels
// from `from` by (dx, dy) on the screen, each move seen by the program
// before the next, as a hand moves it.
void Drag(xtest::XServer& x, TControl* control, TPoint from, int dx, int dy) {
    const TPoint start = control->ClientToScreen(from);
    x.MoveTo(start.x, start.y);
    x.Button(1, true);
    const int steps = std::max(std::abs(dx), std::abs(dy)) / 5;
    for (int i = 1; i <= steps; ++i) {
        x.MoveTo(start.x + dx * i / steps, start.y + dy * i / steps);
        const POINT at{start.x + dx * i / steps, start.y + dy * i / steps};
        if (!WaitFor([&] {
                POINT cursor{};
                GetCursorPos(&cursor);
                return cursor.x == at.x && cursor.y == at.y;
            })) {
            ADD_FAILURE() << "the program never saw the pointer at " << at.x << "," << at.y;
            break;
        }
    }
    x.Button(1, false);
    EXPECT_TRUE(WaitFor([&] { return GetAsyncKeyState(VK_LBUTTON) >= 0; }))
        << "the program never saw the button let go";
}

// Where in the plot a drag starts: a fraction of its width and height.
TPoint InPlot(TKZGraph* graph, double fx, double fy) {
    const TRect& r = graph->GetGraph().GetGraphRect();
    const int b = graph->GetFrameWidth();
    return TPoint(r.Left + static_cast<int>((r.Right - r.Left) * fx) + b,
                  r.Top + static_cast<int>((r.Bottom - r.Top) * fy) + b);
}

// The values an axis has at a point of the control.
struct Values {
    double x = 0;
    double y = 0;
};
Values At(TKZGraph* graph, TPoint p) {
    const int b = graph->GetFrameWidth();
    Values v;
    bool ink = false;
    EXPECT_TRUE(graph->GetGraph().ReadGraphPoint(p.x - b, p.y - b, v.x, v.y, ink,
                                                 graph->GetCache()->GetCanvas()));
    return v;
}

} // namespace

TEST_F(GraphDrag, PanAndZoomWindowMoveTheAxesByTheDraggedDistance) {
    if (LayerTest::PlatformName() != "xcb") {
        GTEST_SKIP() << "needs an X server";
    }
    xtest::XServer x;
    ASSERT_EQ(x.InputUnusable([] { LayerTest::Pump(); }), "");
    TKZGraph::SetGraphMouseMode(GMM_None);
    MakeMain();
    // The start's splash sits over the middle of the screen.
    if (auto* splash = viewertest::OpenForm<TViewerAboutBox>()) {
        splash->Close();
    }
    main->OpenFile(qvtest::Samples("/dipole_sweep.rsp"));
    ASSERT_EQ(FileViews().size(), 1u);
    TQuarvelFileViewForm* view = FileViews()[0];
    view->PageControl1->SetActivePageIndex(1);
    TKZGraph* graph = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        graph = view->GetMultiGraph()->GetActiveGraph();
        return graph != nullptr && graph->IsGraphValid() && IsWindowVisible(graph->GetHandle()) &&
               GetActiveWindow() == main->GetHandle() &&
               LayerTest::HostHoldsKeyboardFocus(main->GetHandle());
    }));
    TGraph& g = graph->GetGraph();
    ASSERT_EQ(g.GetActualGraphType(), GT_Cartesian);

    const auto choose = [&](const char* caption, TGraphMouseMode mode) {
        TToolButton* button = ButtonOf(view, caption);
        ASSERT_NE(button, nullptr) << caption;
        const TPoint p =
            button->ClientToScreen(TPoint(button->GetWidth() / 2, button->GetHeight() / 2));
        x.Click(p.x, p.y);
        ASSERT_TRUE(WaitFor([&] { return TKZGraph::GetGraphMouseMode() == mode; })) << caption;
    };
    const auto expectRange = [&](const TGraphAxisScale& s, Range expected, double tolerance) {
        const Range r = User(s);
        EXPECT_NEAR(r.min, expected.min, tolerance) << Text(r) << " for " << Text(expected);
        EXPECT_NEAR(r.max, expected.max, tolerance) << Text(r) << " for " << Text(expected);
    };
    const auto width = [&] { return g.GetGraphRect().Right - g.GetGraphRect().Left; };
    const auto height = [&] { return g.GetGraphRect().Bottom - g.GetGraphRect().Top; };

    // A pan drags the data: 50 pixels down and 100 right show what lay that
    // far above and to the left. Each move shifts by the span shown then,
    // which the rounding of the scale's ends may change a little on the way.
    const auto pan = [&](int dx, int dy) {
        const Range xBefore = User(g.XScale);
        const Range yBefore = User(g.YScale);
        const double xShift = dx * PixelOf(g.XScale, width());
        const double yShift = dy * PixelOf(g.YScale, height());
        Drag(x, graph, InPlot(graph, 0.5, 0.4), dx, dy);
        const double xTolerance = std::fabs(xShift) * 0.2 + PixelOf(g.XScale, width());
        const double yTolerance = std::fabs(yShift) * 0.2 + PixelOf(g.YScale, height());
        expectRange(g.XScale, {xBefore.min - xShift, xBefore.max - xShift}, xTolerance);
        expectRange(g.YScale, {yBefore.min + yShift, yBefore.max + yShift}, yTolerance);
    };
    {
        SCOPED_TRACE("pan at the extents");
        choose("Pan", GMM_XYPan);
        pan(100, 50);
    }
    {
        // The window dragged out is the new range, both ends of both axes.
        SCOPED_TRACE("zoom window");
        choose("Zoom Window", GMM_ZoomRect);
        const TPoint from = InPlot(graph, 0.3, 0.3);
        const TPoint to(from.x + 100, from.y + 50);
        const Values a = At(graph, from);
        const Values b = At(graph, to);
        // The corners' values are read as the drop reads them: exactly.
        const double xTolerance = PixelOf(g.XScale, width()) * 1e-6;
        const double yTolerance = PixelOf(g.YScale, height()) * 1e-6;
        Drag(x, graph, from, 100, 50);
        expectRange(g.XScale, {a.x, b.x}, xTolerance);
        expectRange(g.YScale, {b.y, a.y}, yTolerance);
    }
    {
        SCOPED_TRACE("pan after a zoom window");
        choose("Pan", GMM_XYPan);
        pan(0, 50);
        pan(100, 0);
    }
    TKZGraph::SetGraphMouseMode(GMM_None);
}
