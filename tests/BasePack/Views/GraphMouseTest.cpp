// The graph control under the mouse, through the layer's input: drags of
// every mode against the engine's own operations, the zoom rectangle and
// its band, the readout as the control's hint, the hot corner with its
// level-slider strip, and the right button's settings dialog.

#include "BasePack/Views/DimSelectGraphFrame.h"
#include "BasePack/Views/KZGraph.h"
#include "BasePack/Views/KZGraphSettings.h"
#include "BasePack/Views/KZMultiGraph.h"

#include "BasePack/Graph/GraphSettings.h"

#include "ViewsTestSupport.h"

#include "platform/gui/ExtCtrls.h"
#include "platform/gui/StdCtrls.h"

#include "tests/support/TestTrees.h"

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Repeats y once per entry of xs, so the value list is as long as the phi axis whatever axis is
// passed in.
TXYZArray Flat(const std::vector<double>& xs, double y) {
    return xyztest::described::Curve(xs, std::vector<double>(xs.size(), y),
                                     xyztest::Degrees(DT_PhiAngle));
}

// Two flat traces, y = 5 and y = -5, named by their theta levels.
TXYZArray TwoTraces() {
    const std::vector<double> xs = xyztest::Steps(0, 10, 19);
    // The order of the levels sets the trace numbers the tests use: 90 comes first, so y = 5 is
    // trace 0, and 180 with y = -5 is trace 1.
    return xyztest::described::Level({90, 180}, {Flat(xs, 5), Flat(xs, -5)},
                                     xyztest::Degrees(DT_ThetaAngle));
}

// A dipole's pattern, theta levels of phi curves, for the 3-D views.
TXYZArray Dipole() {
    std::vector<double> thetas;
    std::vector<TXYZArray> curves;
    for (int t = 0; t <= 180; t += 10) {
        std::vector<double> phis, values;
        for (int p = 0; p <= 360; p += 10) {
            phis.push_back(p);
            const double s = std::sin(t * kPi / 180);
            // The value depends on theta alone. At t = 90, s is 1 and the value 0; at t = 30, s *
            // s is 0.25 and the value about -12. The floor of 1e-3 gives -60 at the poles, where
            // the logarithm would otherwise run towards minus infinity.
            values.push_back(20 * std::log10(std::max(s * s, 1e-3)));
        }
        thetas.push_back(t);
        curves.push_back(xyztest::described::Curve(phis, values, xyztest::Degrees(DT_PhiAngle)));
    }
    return xyztest::described::Level(thetas, curves, xyztest::Degrees(DT_ThetaAngle));
}

// Levels of patterns: a data path of one index.
TXYZArray Deep() {
    // The outer axis has two entries, so the path index may be 0 or 1. Both slices hold the same
    // data: a change of slice shows in the path, not in the curves.
    return xyztest::described::Level({2400, 2450}, {TwoTraces(), TwoTraces()}, xyztest::kMegahertz);
}

// What the mouse operations change, as text to compare and to print.
std::string ViewState(const TGraph& g) {
    std::ostringstream s;
    // Seventeen significant digits tell any two different doubles apart, so equal texts mean that
    // the scales and angles match to the last bit and not just roughly.
    s.precision(17);
    for (const TGraphAxisScale* scale : {&g.XScale, &g.YScale, &g.ZScale}) {
        const TGraphAxisScaleHeader& h = scale->GetHeader();
        s << "scale " << h.ScaleMin << ".." << h.ScaleMax << " user " << h.UserMin << ".."
          << h.UserMax << " auto " << int(h.AutoMin) << int(h.AutoMax) << "\n";
    }
    s << "angles " << g.GetAzimuth() << " " << g.GetElevation() << " " << g.GetRoll() << "\n";
    s << "aspect " << g.Aspect << " magnification " << g.Magnification << " centre " << g.CenterX
      << "," << g.CenterY << "\n";
    const T3DSurface& surface = g.GetSurface();
    s << "inset " << surface.InsetX << "," << surface.InsetY << " size " << surface.InsetSize;
    return s.str();
}

// Holds keys down for its lifetime, as the user's keyboard would.
class HeldKeys {
public:
    // The keys go down in the order given, and the queue is pumped so that they count as held
    // before the first mouse input. The object therefore has to be created before the press and
    // live until the release.
    explicit HeldKeys(std::vector<UINT> keys) : keys_(std::move(keys)) {
        for (UINT vk : keys_) {
            RawKeyInput(true, vk);
        }
        LayerTest::Pump();
    }
    ~HeldKeys() {
        // Releases in the reverse order of the presses, so every key pressed by the constructor is
        // up again when the scope ends, also when a failed assertion leaves it early.
        for (auto it = keys_.rbegin(); it != keys_.rend(); ++it) {
            RawKeyInput(false, *it);
        }
        LayerTest::Pump();
    }

private:
    std::vector<UINT> keys_;
};

// A level-slider strip of the test's own: a panel with a close button,
// counting its rebuilds.
class StandInStrip : public IKZLevelStrip {
public:
    // The graph owns the panel and the panel owns the button, so this class deletes neither. The
    // panel gets no parent here; HotCorner checks that the graph has made itself the parent once
    // the strip is open.
    StandInStrip(TKZGraph* graph, TDataPath* path, int width) : path_(path) {
        frame_ = new TPanel(graph);
        frame_->SetWidth(width);
        frame_->SetAlign(alRight);
        closeButton_ = new TButton(frame_);
        closeButton_->SetParent(frame_);
        // At the top right, as the strip's own close button sits.
        closeButton_->SetBounds(width - 19, 0, 19, 19);
        // close_ is read at the time of the click, since SetHandlers runs only after construction.
        // Before that a click does nothing.
        closeButton_->OnClick = [this](TObject* sender) {
            if (close_) {
                close_(sender);
            }
        };
    }
    TWinControl* GetControl() override { return frame_; }
    void RebuildSliders() override { ++rebuilds; }
    void SetHandlers(TNotifyEvent change, TNotifyEvent close) override {
        change_ = std::move(change);
        close_ = std::move(close);
    }
    // A slider moved to `index` at level 0.
    void Slide(unsigned index) {
        (*path_)[0] = index;
        // The path is already written at this point. The handler receives only the sender, so it
        // has to find the new index in the path itself.
        if (change_) {
            change_(frame_);
        }
    }
    TButton* CloseButton() const { return closeButton_; }
    int rebuilds = 0;

private:
    TDataPath* path_;
    TPanel* frame_ = nullptr;
    TButton* closeButton_ = nullptr;
    TNotifyEvent change_;
    TNotifyEvent close_;
};

// Gives each test a borderless form with one graph, graph_, at its top left, and helpers that send
// mouse input in a control's own coordinates. The tests change settings that all graphs share, so
// SetUp keeps the earlier values and TearDown puts them back.
class GraphMouse : public viewstest::ViewsFixture {
protected:
    void SetUp() override {
        ViewsFixture::SetUp();
        savedDefaults_ = DefaultGraphSettings;
        savedReduce_ = bAutoReduceGraphTo3d;
        savedPage_ = TKZGraph::ActiveSettingsPageIndex;
        // The setter returns the runner it replaces, so one call both saves the old one and
        // installs none. Without a runner a right click opens the real TKZGraphSettings, which
        // ButtonsOpenTheSettingsDialog relies on.
        savedRunner_ = SetGraphSettingsRunner(nullptr);
        // Swapped in the same way. With no maker installed the graph builds its own
        // TDimSelectGraphFrame, as HotCornerOpensTheLevelSliders expects.
        savedMaker_ = SetLevelStripMaker(nullptr);
        form_.reset(NewForm<TForm>(nullptr));
        form_->SetBorderStyle(bsNone);
        // Wide enough for two graphs side by side: one of the default width 300 placed at 320 ends
        // at 620.
        form_->SetBounds(0, 0, 700, 420);
        form_->Show();
        graph_ = MakeGraph(0);
        LayerTest::Pump();
    }
    void TearDown() override {
        // The form goes first and takes the graphs it owns with it, so none of this test's graphs
        // is left when the shared settings change back.
        form_.reset();
        DefaultGraphSettings = savedDefaults_;
        bAutoReduceGraphTo3d = savedReduce_;
        TKZGraph::ActiveSettingsPageIndex = savedPage_;
        SetGraphSettingsRunner(savedRunner_);
        SetLevelStripMaker(savedMaker_);
        // The mouse mode is not saved by SetUp; it is simply set back to none, so a test that
        // needs a mode has to choose it.
        TKZGraph::SetGraphMouseMode(GMM_None);
        ViewsFixture::TearDown();
    }

    // The form owns the graph, so a test may leave it to TearDown or delete it sooner. At left 0
    // it takes the same place as graph_, and as input is aimed at a screen point, such tests rely
    // on the newer graph lying in front.
    TKZGraph* MakeGraph(int left, int width = 300, int height = 200) {
        auto* graph = new TKZGraph(form_.get());
        graph->SetParent(form_.get());
        graph->SetColor(clWhite);
        graph->SetBounds(left, 0, width, height);
        return graph;
    }
    // A left of 0 stands for the fixture's own graph_, which is plotted again with its earlier
    // settings kept; any other value makes a new graph on each call.
    TKZGraph* Plotted(const TXYZArray& array, TGraphType type, int left = 0) {
        TKZGraph* graph = left == 0 ? graph_ : MakeGraph(left);
        graph->SetGraphType(type);
        graph->Plot(array);
        // Lets the pending paint run. The tests read the plot rectangle and the cache straight
        // after this, and both have to belong to the new data.
        LayerTest::Pump();
        return graph;
    }

    // The cast is unchecked, so the control must be a TWinControl with a handle of its own.
    static POINT ScreenPoint(TControl* control, int x, int y) {
        POINT p{x, y};
        ClientToScreen(static_cast<TWinControl*>(control)->GetHandle(), &p);
        return p;
    }
    // The coordinates are the control's and may lie outside it: with a graph at 0, x = 420 is a
    // point over its neighbour at 320. Button 1 is the left one and 2 the right; a move passes 0.
    // Each input is pumped through before the next is sent.
    static void Mouse(RawMouseKind kind, TControl* control, int x, int y, int button = 0) {
        RawMouseInput(kind, ScreenPoint(control, x, y), button);
        LayerTest::Pump();
    }
    static void Press(TControl* c, int x, int y, int button = 1) {
        Mouse(RawMouseKind::Press, c, x, y, button);
    }
    static void Move(TControl* c, int x, int y) { Mouse(RawMouseKind::Move, c, x, y); }
    static void Release(TControl* c, int x, int y, int button = 1) {
        Mouse(RawMouseKind::Release, c, x, y, button);
    }
    static void Click(TControl* c, int x, int y, int button = 1) {
        Press(c, x, y, button);
        Release(c, x, y, button);
    }

    // Captures the whole form, so a comparison of two surfaces also notices changes in other
    // graphs on it. The pump first lets outstanding repaints reach the surface.
    std::vector<uint32_t> Surface() {
        LayerTest::Pump();
        return LayerTest::Capture(form_->GetHandle()).rgb;
    }
    // The middle of the plot rectangle, in control coordinates.
    static TPoint PlotMiddle(TKZGraph* graph) {
        // The engine's rectangle does not count the control's frame, so the frame width is added
        // to reach control coordinates. Going the other way, to call ReadGraphPoint, a test has to
        // subtract it again.
        const TRect& r = graph->GetGraph().GetGraphRect();
        const int b = graph->GetFrameWidth();
        return TPoint((r.Left + r.Right) / 2 + b, (r.Top + r.Bottom) / 2 + b);
    }
    // The row of column x (plot coordinates) whose Y value lies nearest y.
    static int RowOf(TKZGraph* graph, int x, double y) {
        TGraph& g = graph->GetGraph();
        const TRect& r = g.GetGraphRect();
        int best = -1;
        // Starting from infinity lets the first readable row win at once. Rows that cannot be read
        // are skipped, the upper of two equally near rows is kept, and -1 comes back if no row can
        // be read.
        double distance = std::numeric_limits<double>::infinity();
        for (int row = r.Top; row <= r.Bottom; ++row) {
            double first = 0, second = 0;
            bool ink = false;
            if (g.ReadGraphPoint(x, row, first, second, ink, graph->GetCache()->GetCanvas()) &&
                std::fabs(second - y) < distance) {
                distance = std::fabs(second - y);
                best = row;
            }
        }
        return best;
    }

    std::unique_ptr<TForm> form_;
    TKZGraph* graph_ = nullptr;

private:
    TDefaultGraphSettings savedDefaults_;
    bool savedReduce_ = true;
    int savedPage_ = 0;
    TGraphSettingsRunner savedRunner_;
    TLevelStripMaker savedMaker_;
};

// ---------------------------------------------------------------------------

TEST_F(GraphMouse, Drags) {
    using Op = std::function<void(TGraph&, int, int)>;
    struct Case {
        const char* name;
        TGraphMouseMode mode;
        std::vector<UINT> keys;
        TGraphType type;
        // Takes the distance moved since the last step, not a position, and makes the engine call
        // that the drag should amount to.
        Op op;
    };
    // The same key has a different meaning in each mode: Shift zooms the maximum in zoom mode,
    // pans the inset in pan mode and changes the aspect in rotate mode. The last argument of Zoom
    // and Pan chooses the Z axis, and is true only in the rows that hold Alt over a GT_Cartesian3D
    // graph.
    const Case cases[] = {
        {"zoom",
         GMM_XYZoom,
         {},
         GT_Cartesian,
         [](TGraph& g, int x, int y) { g.Zoom(x, y, false); }},
        {"zoom the maximum with Shift",
         GMM_XYZoom,
         {VK_SHIFT},
         GT_Cartesian,
         [](TGraph& g, int x, int y) { g.ZoomMax(x, y, false); }},
        {"zoom the minimum with Ctrl",
         GMM_XYZoom,
         {VK_CONTROL},
         GT_Cartesian,
         [](TGraph& g, int x, int y) { g.ZoomMin(x, y, false); }},
        {"Shift wins over Ctrl",
         GMM_XYZoom,
         {VK_SHIFT, VK_CONTROL},
         GT_Cartesian,
         [](TGraph& g, int x, int y) { g.ZoomMax(x, y, false); }},
        {"zoom a polar graph",
         GMM_XYZoom,
         {},
         GT_Polar,
         [](TGraph& g, int x, int y) { g.Zoom(x, y, false); }},
        {"zoom the Z axis with Alt on a 3-D view",
         GMM_XYZoom,
         {VK_MENU},
         GT_Cartesian3D,
         [](TGraph& g, int x, int y) { g.Zoom(x, y, true); }},
        {"pan", GMM_XYPan, {}, GT_Cartesian, [](TGraph& g, int x, int y) { g.Pan(x, y, false); }},
        {"Alt on a Cartesian graph is no 3-D",
         GMM_XYPan,
         {VK_MENU},
         GT_Cartesian,
         [](TGraph& g, int x, int y) { g.Pan(x, y, false); }},
        {"pan the Z axis with Alt",
         GMM_XYPan,
         {VK_MENU},
         GT_Cartesian3D,
         [](TGraph& g, int x, int y) { g.Pan(x, y, true); }},
        {"pan the inset with Shift",
         GMM_XYPan,
         {VK_SHIFT},
         GT_Spherical,
         [](TGraph& g, int x, int y) { g.Pan3DIcon(x, y); }},
        {"pan the centre with Ctrl",
         GMM_XYPan,
         {VK_CONTROL},
         GT_Spherical,
         [](TGraph& g, int x, int y) { g.Pan3D(x, y); }},
        {"rotate",
         GMM_Rotate3D,
         {},
         GT_Spherical,
         [](TGraph& g, int x, int y) { g.Rotate3D(x, y); }},
        {"aspect with Shift",
         GMM_Rotate3D,
         {VK_SHIFT},
         GT_Cartesian3D,
         [](TGraph& g, int x, int y) { g.Aspect3D(x, y); }},
        {"magnify with Ctrl",
         GMM_Rotate3D,
         {VK_CONTROL},
         GT_Spherical,
         [](TGraph& g, int x, int y) { g.Zoom3D(x, y); }},
        {"size the inset with Alt",
         GMM_Rotate3D,
         {VK_MENU},
         GT_Spherical,
         [](TGraph& g, int x, int y) { g.Zoom3DIcon(x, y); }},
        {"move the inset with Alt and Shift",
         GMM_Rotate3D,
         {VK_MENU, VK_SHIFT},
         GT_Spherical,
         [](TGraph& g, int x, int y) { g.Pan3DIcon(x, y); }},
        {"move the centre with Alt and Ctrl",
         GMM_Rotate3D,
         {VK_MENU, VK_CONTROL},
         GT_Cartesian3D,
         [](TGraph& g, int x, int y) { g.Pan3D(x, y); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from a new graph, so no scale or angle left by the case before can
        // enter the comparison.
        TKZGraph* graph = MakeGraph(0);
        graph->SetGraphType(c.type);
        graph->Plot(c.type == GT_Cartesian || c.type == GT_Polar ? TwoTraces() : Dipole());
        LayerTest::Pump();
        ASSERT_TRUE(graph->IsGraphValid());
        TKZGraph::SetGraphMouseMode(c.mode);

        // The engine's operation, step by step on a copy painted as the
        // control paints its cache.
        TGraph expected = graph->GetGraph();
        const std::string before = ViewState(expected);
        TBitmap scratch;
        // As large as the control's cache, so that painting the copy lays out the same plot
        // rectangle as the control has.
        scratch.SetSize(graph->GetCache()->GetWidth(), graph->GetCache()->GetHeight());
        const TRect all(0, 0, scratch.GetWidth(), scratch.GetHeight());
        // The drag below visits the offsets (7, -4) and (12, 5) from its start. The engine gets
        // the differences: first 7 and -4, then 12 - 7 = 5 and 5 - (-4) = 9. The release comes at
        // the last point and so adds no step.
        c.op(expected, 7, -4);
        // Move pumps the queue, so the control can repaint between its two steps. Painting the
        // copy at the same point lets its second step start from the same state, should the
        // operation use anything worked out while painting.
        expected.Paint(scratch.GetCanvas(), all);
        c.op(expected, 5, 9);

        const TPoint start = PlotMiddle(graph);
        {
            // The block ends after the release, so the keys stay down for the whole drag and are
            // up again before the views are compared.
            HeldKeys keys(c.keys);
            Press(graph, start.x, start.y);
            Move(graph, start.x + 7, start.y - 4);
            Move(graph, start.x + 12, start.y + 5);
            Release(graph, start.x + 12, start.y + 5);
        }
        // Without this check an operation that does nothing would make the next comparison pass
        // even if the control ignored the drag.
        EXPECT_NE(ViewState(expected), before) << "the operation changes the view";
        EXPECT_EQ(ViewState(graph->GetGraph()), ViewState(expected));
        EXPECT_FALSE(graph->GetMouseCapture());
        delete graph;
    }
}

TEST_F(GraphMouse, DragsNeedThePlot) {
    TKZGraph::SetGraphMouseMode(GMM_XYPan);
    // Outside the plot rectangle (the margin of the axes' labels).
    Plotted(TwoTraces(), GT_Cartesian);
    const std::string before = ViewState(graph_->GetGraph());
    const TRect& plot = graph_->GetGraph().GetGraphRect();
    ASSERT_GT(plot.Left, 3);
    // The assertion above puts x = 2 left of the plot. The press decides whether a drag begins, so
    // the move and release after it must have no effect.
    Press(graph_, 2, 100);
    EXPECT_FALSE(graph_->GetMouseCapture());
    Move(graph_, 40, 120);
    Release(graph_, 40, 120);
    EXPECT_EQ(ViewState(graph_->GetGraph()), before);

    // Without a valid plot (nothing plotted) nothing is taken.
    TKZGraph* empty = MakeGraph(320);
    LayerTest::Pump();
    ASSERT_FALSE(empty->IsGraphValid());
    const std::string emptyBefore = ViewState(empty->GetGraph());
    // This is the middle of a 300 by 200 graph, so the press is refused for want of a plot and not
    // because it hit a margin.
    Press(empty, 150, 100);
    EXPECT_FALSE(empty->GetMouseCapture());
    Move(empty, 170, 110);
    Release(empty, 170, 110);
    EXPECT_EQ(ViewState(empty->GetGraph()), emptyBefore);
}

TEST_F(GraphMouse, DragsShowTheModesCursor) {
    Plotted(TwoTraces(), GT_Cartesian);
    const TPoint m = PlotMiddle(graph_);
    int moves = 0;
    graph_->OnMouseMove = [&](TObject*, TShiftState, int, int) { ++moves; };
    struct Case {
        const char* name;
        TGraphMouseMode mode;
        TCursor inside;
    };
    // The numbers are the cursor expected inside the plot. Pan and rotate share one, so these two
    // rows cannot tell their modes apart by the cursor.
    const Case cases[] = {
        {"zoom", GMM_XYZoom, 4},    {"pan", GMM_XYPan, 6},       {"zoom window", GMM_ZoomRect, 5},
        {"readout", GMM_Marker, 3}, {"rotate", GMM_Rotate3D, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TKZGraph::SetGraphMouseMode(c.mode);
        // Each case makes one move inside the plot and one outside. The count of 2 shows that
        // OnMouseMove is told of both, although the cursor changes back outside.
        moves = 0;
        Move(graph_, m.x, m.y);
        EXPECT_EQ(graph_->GetCursor(), c.inside);
        Move(graph_, 2, 2);
        EXPECT_EQ(graph_->GetCursor(), crDefault) << "outside the plot";
        EXPECT_EQ(moves, 2);
    }
    // No mode leaves the cursor as it is.
    TKZGraph::SetGraphMouseMode(GMM_None);
    // A cursor other than crDefault is needed here: it shows that the mode leaves the cursor
    // alone, where a reset to the default would otherwise go unnoticed.
    graph_->SetCursor(crHandPoint);
    Move(graph_, m.x, m.y);
    EXPECT_EQ(graph_->GetCursor(), crHandPoint);

    // A zoom band's moves and a graph without a plot tell OnMouseMove nothing.
    TKZGraph::SetGraphMouseMode(GMM_ZoomRect);
    Press(graph_, m.x, m.y);
    // Counting starts after the press, so only the moves that stretch the band are measured.
    moves = 0;
    Move(graph_, m.x + 20, m.y + 20);
    EXPECT_EQ(moves, 0);
    Release(graph_, m.x + 20, m.y + 20);
    // Takes away the plot, as the assertion below confirms. The counter is not reset in between,
    // so the last check also covers the release of the band.
    graph_->Clear(-1);
    LayerTest::Pump();
    ASSERT_FALSE(graph_->IsGraphValid());
    Move(graph_, m.x, m.y);
    EXPECT_EQ(moves, 0);
}

TEST_F(GraphMouse, DragsReachALinkedTwin) {
    auto* multi = new TKZMultiGraph(form_.get());
    multi->SetBounds(0, 0, 640, 300);
    multi->SetParent(form_.get());
    TXYZArray split(XYZ_X_AXIS | XYZ_Z_AXIS);
    split.X = xyztest::typed::Axis({1, 2});
    // One Z entry for each of the two X values. Both hold the same traces, so the two graphs start
    // with equal scales and any difference later comes from the drag.
    split.Z.push_back(TwoTraces());
    split.Z.push_back(TwoTraces());
    // Added to the flags the axis already has, so those stay set.
    split.Z.SetAxisFlags(split.Z.GetAxisFlags() | 0x80);
    multi->Plot(split);
    LayerTest::Pump();
    ASSERT_EQ(multi->GetGraphCount(), 2);
    TKZGraph* first = multi->GetGraph(0);
    TKZGraph* twin = multi->GetGraph(1);
    first->SetLinked(1);
    LayerTest::Pump();
    // Linking the first graph has to mark the twin too; without that the drag below could not
    // reach it.
    ASSERT_NE(twin->GetLinked(), 0);
    // Read after linking and before the drag, so it is the value that both later checks measure
    // against.
    const double twinMin = twin->GetGraph().XScale.GetHeader().ScaleMin;

    TKZGraph::SetGraphMouseMode(GMM_XYPan);
    const TPoint start = PlotMiddle(first);
    Press(first, start.x, start.y);
    Move(first, start.x + 30, start.y);
    Release(first, start.x + 30, start.y);
    const double moved = first->GetGraph().XScale.GetHeader().ScaleMin;
    // Shows that the pan really moved the first graph. If it had not, the two minimums would be
    // equal without any link.
    EXPECT_NE(moved, twinMin);
    EXPECT_EQ(twin->GetGraph().XScale.GetHeader().ScaleMin, moved);
}

TEST_F(GraphMouse, ZoomRect) {
    TKZGraph::SetGraphMouseMode(GMM_ZoomRect);
    Plotted(TwoTraces(), GT_Cartesian);
    const TRect plot = graph_->GetGraph().GetGraphRect();
    const int b = graph_->GetFrameWidth();
    // Taken before the press, while no band is on the surface, for comparison with the surface
    // during the drag.
    const std::vector<uint32_t> untouched = Surface();

    // The band follows the drag, clamped into the plot; the release zooms
    // to what its corners read.
    const TPoint a(plot.Left + 20 + b, plot.Top + 15 + b);
    Press(graph_, a.x, a.y);
    Move(graph_, a.x + 40, a.y + 30);
    EXPECT_TRUE(graph_->GetZoomBandDrawn());
    EXPECT_NE(Surface(), untouched) << "the band shows";
    // Far outside the form, yet the move still arrives because the graph holds the capture. The
    // corner being dragged stops at the plot's right and bottom edges while the anchored corner
    // stays at (20, 15) from the top left.
    Move(graph_, 2000, 2000);
    const TRect band = graph_->GetZoomRect();
    EXPECT_EQ(band, TRect(plot.Left + 20, plot.Top + 15, plot.Right, plot.Bottom));
    // Coming back inside, the band must follow the mouse again and not stay at the edge. From its
    // start 20 and 15 into the plot it now reaches 60 and 50, a band of 40 by 35 pixels.
    Move(graph_, a.x + 60, a.y + 50);
    const TRect zoom = graph_->GetZoomRect();
    // Copied while the button is still down, so it has the scales that the band's corners are to
    // be read with.
    TGraph expected = graph_->GetGraph();
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    bool ink = false;
    TCanvas* cache = graph_->GetCache()->GetCanvas();
    // Rows count downwards while Y grows upwards, so the minimums are read at the bottom left
    // corner and the maximums at the top right.
    ASSERT_TRUE(expected.ReadGraphPoint(zoom.Left, zoom.Bottom, xMin, yMin, ink, cache));
    ASSERT_TRUE(expected.ReadGraphPoint(zoom.Right, zoom.Top, xMax, yMax, ink, cache));
    // The maximums come before the minimums in SetScale's arguments, the reverse of the order in
    // which they were read.
    expected.SetScale(xMax, yMax, xMin, yMin);
    Release(graph_, a.x + 60, a.y + 50);
    EXPECT_FALSE(graph_->GetZoomBandDrawn());
    EXPECT_FALSE(graph_->GetMouseCapture());
    EXPECT_EQ(ViewState(graph_->GetGraph()), ViewState(expected));
    // Makes sure that the zoom narrowed the X axis, so the comparison above cannot pass with two
    // scales that never changed.
    EXPECT_LT(graph_->GetGraph().XScale.GetHeader().ScaleMax, 180.0);

    // Cases that change no scale; each leaves the surface as it was.
    struct Case {
        const char* name;
        std::function<void()> drag;
    };
    // Taken after the zoom. Each case below leaves the view as it was, so the same point serves
    // for all of them.
    const TPoint m = PlotMiddle(graph_);
    const Case cases[] = {
        {"zero width",
         [&] {
             Press(graph_, m.x, m.y);
             Move(graph_, m.x, m.y + 40);
             Release(graph_, m.x, m.y + 40);
         }},
        {"zero height",
         [&] {
             Press(graph_, m.x, m.y);
             Move(graph_, m.x + 40, m.y);
             Release(graph_, m.x + 40, m.y);
         }},
        {"capture lost before the release",
         [&] {
             Press(graph_, m.x, m.y);
             Move(graph_, m.x + 40, m.y + 30);
             // Takes the capture away in mid-drag, as another window could. The release that
             // follows must then not be taken as the end of a band and zoom.
             ReleaseCapture();
             LayerTest::Pump();
             Release(graph_, m.x + 40, m.y + 30);
         }},
        {"cancel mode before the release",
         [&] {
             Press(graph_, m.x, m.y);
             Move(graph_, m.x + 40, m.y + 30);
             // Perform hands the message to the control directly, without the queue, so the drag
             // is already cancelled when the release arrives.
             graph_->Perform(WM_CANCELMODE, 0, 0);
             Release(graph_, m.x + 40, m.y + 30);
         }},
        {"a dialog opening before the release",
         [&] {
             // Stands in for the settings dialog with a real modal form that cancels itself once
             // its loop is idle, so that the right click returns. It is removed at the end of the
             // case, or it would serve later right clicks as well.
             SetGraphSettingsRunner([](TKZGraph*, int, int&) {
                 std::unique_ptr<TForm> dialog(NewForm<TForm>(nullptr));
                 LayerTest::OnModalIdle([&] { dialog->SetModalResult(mrCancel); });
                 return static_cast<int>(dialog->ShowModal());
             });
             Press(graph_, m.x, m.y);
             Move(graph_, m.x + 40, m.y + 30);
             // A right click while the left button is still down: the modal form opens in the
             // middle of the band's drag.
             Click(graph_, m.x + 40, m.y + 30, 2);
             Release(graph_, m.x + 40, m.y + 30);
             SetGraphSettingsRunner(nullptr);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = ViewState(graph_->GetGraph());
        // Taken anew for every case, since the zoom above has already changed the picture from the
        // untouched one.
        const std::vector<uint32_t> shown = Surface();
        c.drag();
        EXPECT_FALSE(graph_->GetZoomBandDrawn());
        EXPECT_FALSE(graph_->GetMouseCapture());
        EXPECT_EQ(ViewState(graph_->GetGraph()), before);
        EXPECT_TRUE(Surface() == shown) << "the band's XOR is undone";
    }

    // Corners that read the same X value: an X range of two steps of the
    // doubles across the whole plot.
    graph_->GetGraph().SetScale(1.0000000000000004, 10, 1.0, -10);
    // SetScale goes straight to the engine, so the control has to be told that its picture is out
    // of date.
    graph_->InvalidateGraph();
    {
        const TPoint c = PlotMiddle(graph_);
        const TRect& now = graph_->GetGraph().GetGraphRect();
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        bool ink = false;
        TCanvas* canvas = graph_->GetCache()->GetCanvas();
        // Doubles just above 1 lie about 2.2e-16 apart, so the range from 1 to 1.0000000000000004
        // holds only three of them: both ends and one between. Many neighbouring columns therefore
        // read the same X, also these two, 3 pixels apart at the middle.
        ASSERT_TRUE(graph_->GetGraph().ReadGraphPoint(c.x - b, c.y + 20 - b, x0, y0, ink, canvas));
        ASSERT_TRUE(graph_->GetGraph().ReadGraphPoint(c.x + 3 - b, c.y - b, x1, y1, ink, canvas));
        ASSERT_EQ(x0, x1) << "the fixture's corners read one X value";
        ASSERT_NE(y0, y1);
        // Keeps the corner inside the plot, so that clamping cannot shrink the band. It is 3 by 20
        // pixels, and so differs from the cases of zero width and height: only the values read are
        // equal.
        ASSERT_TRUE(now.Contains(TPoint(c.x + 3 - b, c.y + 20 - b)));
        const std::string before = ViewState(graph_->GetGraph());
        Press(graph_, c.x, c.y);
        Move(graph_, c.x + 3, c.y + 20);
        Release(graph_, c.x + 3, c.y + 20);
        EXPECT_EQ(ViewState(graph_->GetGraph()), before) << "equal corners change no scale";
    }

    // A polar graph takes the capture but draws no band and zooms nothing.
    Plotted(TwoTraces(), GT_Polar);
    const std::string polar = ViewState(graph_->GetGraph());
    const TPoint p = PlotMiddle(graph_);
    Press(graph_, p.x, p.y);
    EXPECT_TRUE(graph_->GetMouseCapture());
    Move(graph_, p.x + 30, p.y + 20);
    EXPECT_FALSE(graph_->GetZoomBandDrawn());
    Release(graph_, p.x + 30, p.y + 20);
    EXPECT_FALSE(graph_->GetMouseCapture());
    EXPECT_EQ(ViewState(graph_->GetGraph()), polar);
}

TEST_F(GraphMouse, Readout) {
    TKZGraph::SetGraphMouseMode(GMM_Marker);
    TKZGraph* graph = MakeGraph(0, 300, 400);
    graph->SetGraphType(GT_Cartesian);
    graph->Plot(TwoTraces());
    LayerTest::Pump();
    TGraph& g = graph->GetGraph();
    TCanvas* cache = graph->GetCache()->GetCanvas();
    const TRect plot = g.GetGraphRect();
    const int column = (plot.Left + plot.Right) / 2;
    // Works in plot coordinates and overwrites first and second on each call, so an expected text
    // has to be built before the next read. It reads the same engine and cache that the control
    // uses.
    const auto read = [&](int x, int y, double& first, double& second, bool& ink) {
        return g.ReadGraphPoint(x, y, first, second, ink, cache);
    };

    // On the upper trace: its name, X and the trace's own value.
    const int onTrace = RowOf(graph, column, 5.0);
    double first = 0, second = 0;
    bool ink = false;
    ASSERT_TRUE(read(column, onTrace, first, second, ink));
    Move(graph, column, onTrace);
    // X is the value read at the mouse, but Y is exactly 5: the trace's own value, not the one of
    // the pixel row, which need not fall on 5. The lines are parted by CR and LF, and \xB0 is the
    // degree sign as a single byte.
    const std::string found =
        "Trace:  90\xB0\r\nX = " + std::string(FloatToStr(first).c_str()) + "\r\n Y = 5";
    EXPECT_EQ(std::string(graph->GetHint().c_str()), found);
    EXPECT_TRUE(graph->GetShowHint());
    EXPECT_EQ(graph->GetTraceUnderMouse(), 0);
    EXPECT_EQ(LayerTest::ShownHint(), found) << "shown at once";

    // Between the traces: the values under the mouse.
    const int between = RowOf(graph, column, 0.0);
    ASSERT_TRUE(read(column, between, first, second, ink));
    Move(graph, column, between);
    EXPECT_EQ(std::string(graph->GetHint().c_str()),
              "X = " + std::string(FloatToStr(first).c_str()) +
                  "\r\n Y = " + std::string(FloatToStr(second).c_str()));
    EXPECT_EQ(graph->GetTraceUnderMouse(), -1);

    // Just off a trace drawn in black (no ink): found by the tolerance
    // alone, 2 / Height of the Y range.
    for (TTraceInfo& info : g.TraceInfo) {
        info.Color = 0;
    }
    // The colours were written directly into the engine, so the cache has to be redrawn before the
    // next read can report the lack of ink.
    graph->InvalidateGraph();
    // One row further down, towards smaller values. The row nearest to 5 can itself be half a row
    // away, so this one lies at most one and a half rows from the trace.
    const int off = RowOf(graph, column, 5.0) + 1;
    ASSERT_TRUE(read(column, off, first, second, ink));
    ASSERT_FALSE(ink);
    const double span = g.YScale.GetHeader().ScaleMax - g.YScale.GetHeader().ScaleMin;
    // The control is 400 high, so the tolerance is 2 / 400, or 1/200 of the Y range: with a range
    // of 20 it would be 0.1. A change of the graph's height in this test has to be made here too.
    ASSERT_LT(std::fabs(second - 5.0), 2.0 / 400 * span) << "within the tolerance";
    Move(graph, column, off);
    EXPECT_EQ(graph->GetTraceUnderMouse(), 0);
    // Searching backwards from position 0 can match only at the start, so this is a test for the
    // prefix.
    EXPECT_EQ(std::string(graph->GetHint().c_str()).rfind("Trace:  90\xB0\r\n", 0), 0u);

    // Every trace hidden (the engine's own setter keeps one visible, a
    // block written directly need not): the not-found form, even over a
    // trace's place.
    for (TTraceInfo& info : g.TraceInfo) {
        info.Flags |= TIF_Hidden;
    }
    graph->InvalidateGraph();
    ASSERT_TRUE(read(column, onTrace, first, second, ink));
    Move(graph, column, onTrace);
    EXPECT_EQ(std::string(graph->GetHint().c_str()),
              "X = " + std::string(FloatToStr(first).c_str()) +
                  "\r\n Y = " + std::string(FloatToStr(second).c_str()));
    EXPECT_EQ(graph->GetTraceUnderMouse(), -1);

    // Outside the plot: the hint empties and ShowHint clears.
    Move(graph, 2, 2);
    EXPECT_EQ(std::string(graph->GetHint().c_str()), "");
    EXPECT_FALSE(graph->GetShowHint());
    delete graph;
}

TEST_F(GraphMouse, ReadoutByGraphType) {
    TKZGraph::SetGraphMouseMode(GMM_Marker);
    // Polar: the radius of the trace found, or of the point.
    Plotted(TwoTraces(), GT_Polar);
    TGraph& g = graph_->GetGraph();
    // g and cache stay in use through the type changes and plots below, which relies on the
    // control keeping the same engine and cache canvas.
    TCanvas* cache = graph_->GetCache()->GetCanvas();
    const TPoint m = PlotMiddle(graph_);
    const int b = graph_->GetFrameWidth();
    bool sawFound = false, sawNotFound = false;
    // Walks to the right, 30 rows above the middle, until it has met both a point on a trace and a
    // point off any. The flags are checked after the loop, so a walk that finds only one kind
    // fails.
    for (int x = m.x; x < m.x + 140 && !(sawFound && sawNotFound); ++x) {
        double angle = 0, radius = 0;
        bool ink = false;
        if (!g.ReadGraphPoint(x - b, m.y - 30 - b, angle, radius, ink, cache)) {
            continue;
        }
        Move(graph_, x, m.y - 30);
        const std::string hint = graph_->GetHint().c_str();
        if (graph_->GetTraceUnderMouse() >= 0) {
            sawFound = true;
            EXPECT_EQ(hint.rfind("Trace:  ", 0), 0u) << hint;
            // Only the presence of the radius is checked: a trace that was found reports its own
            // radius, which may differ from the one read under the mouse. The angle is that of the
            // mouse and is compared in full.
            EXPECT_NE(hint.find("\r\nR = "), std::string::npos) << hint;
            EXPECT_NE(hint.find("\r\n angle = " + std::string(FloatToStr(angle).c_str())),
                      std::string::npos)
                << hint;
        } else {
            sawNotFound = true;
            EXPECT_EQ(hint, "R = " + std::string(FloatToStr(radius).c_str()) +
                                "\r\n angle = " + std::string(FloatToStr(angle).c_str()));
        }
    }
    EXPECT_TRUE(sawFound);
    EXPECT_TRUE(sawNotFound);

    // 3-D views and colour maps: the value of the colour, never a trace.
    for (TGraphType type : {GT_Spherical, GT_Cartesian3D, GT_Temperature}) {
        SCOPED_TRACE(type);
        graph_->SetGraphType(type);
        graph_->Plot(Dipole());
        LayerTest::Pump();
        bool read = false;
        // Which points carry a colour depends on the type, so a grid of every third pixel is
        // searched. The first point that can be read ends both loops, and the check after them
        // fails if there was none.
        for (int x = 10; x < 290 && !read; x += 3) {
            for (int y = 10; y < 190 && !read; y += 3) {
                double first = 0, second = 0;
                bool ink = false;
                if (!g.ReadGraphPoint(x - b, y - b, first, second, ink, cache)) {
                    continue;
                }
                read = true;
                Move(graph_, x, y);
                // The readout uses the second value read, here the value of the colour; the first
                // is not shown for these types.
                EXPECT_EQ(std::string(graph_->GetHint().c_str()),
                          "R = " + std::string(FloatToStr(second).c_str()));
                EXPECT_EQ(graph_->GetTraceUnderMouse(), -1);
            }
        }
        EXPECT_TRUE(read) << "a coloured point";
    }
}

TEST_F(GraphMouse, ReadoutPressHighlightsTheTraceFound) {
    TKZGraph::SetGraphMouseMode(GMM_Marker);
    Plotted(TwoTraces(), GT_Cartesian);
    const TRect plot = graph_->GetGraph().GetGraphRect();
    const int b = graph_->GetFrameWidth();
    const int column = (plot.Left + plot.Right) / 2;
    // RowOf returns a plot row, and the frame width turns it into a row of the control for the
    // mouse calls.
    const int lower = RowOf(graph_, column, -5.0) + b;
    const int between = RowOf(graph_, column, 0.0) + b;

    Move(graph_, column + b, lower);
    ASSERT_EQ(graph_->GetTraceUnderMouse(), 1);
    ASSERT_NE(LayerTest::ShownHint(), "");
    Click(graph_, column + b, lower);
    EXPECT_EQ(graph_->GetHighlightTrace(), 1);
    EXPECT_EQ(LayerTest::ShownHint(), "") << "a press hides the hint";

    // A press where the readout found nothing removes the highlight.
    Move(graph_, column + b, between);
    // The move comes before the press because the press acts on what the last readout found: first
    // it has to find no trace here.
    Click(graph_, column + b, between);
    EXPECT_EQ(graph_->GetHighlightTrace(), -1);

    // In zoom mode every press in the plot removes it.
    Move(graph_, column + b, lower);
    Click(graph_, column + b, lower);
    // A highlight must be present, or the check at the end would pass with nothing removed.
    ASSERT_EQ(graph_->GetHighlightTrace(), 1);
    TKZGraph::SetGraphMouseMode(GMM_XYZoom);
    // Back over the same trace that was just highlighted, which shows that zoom mode does not look
    // at what lies under the press.
    Move(graph_, column + b, lower);
    Click(graph_, column + b, lower);
    EXPECT_EQ(graph_->GetHighlightTrace(), -1);
}

TEST_F(GraphMouse, HotCorner) {
    StandInStrip* strip = nullptr;
    int stripWidth = 60;
    // Both locals are captured by reference: a later change of stripWidth applies to the next
    // strip made, and strip points to the latest one. The graph receives the ownership, so the
    // pointer is good only as long as the graph keeps its strip.
    SetLevelStripMaker([&](TKZGraph* graph, TDataPath* path, const TXYZArray* array) {
        EXPECT_EQ(array, &graph->GetGraph().GetTransposedArray());
        auto made = std::make_unique<StandInStrip>(graph, path, stripWidth);
        strip = made.get();
        return made;
    });
    // Set here because the setting is shared by all graphs and the test should not depend on its
    // earlier value; TearDown restores it.
    bAutoReduceGraphTo3d = true;

    // A graph without outer levels is never hot.
    Plotted(TwoTraces(), GT_Cartesian);
    ASSERT_EQ(graph_->GetGraph().GetValidDataPath().size(), 0u);
    Move(graph_, 295, 3);
    EXPECT_FALSE(graph_->GetHotCorner());

    graph_->Plot(Deep());
    LayerTest::Pump();
    ASSERT_EQ(graph_->GetGraph().GetValidDataPath().size(), 1u);
    Move(graph_, 150, 100);
    // Captured with the mouse in the middle of the graph, away from the corner, as the picture
    // without the glyph.
    const std::vector<uint32_t> cold = Surface();
    // The rows at y = 16 and 17 fix the lower edge, with 16 the last hot row. The left edge lies
    // between x = 282, which is cold, and 284, which is hot. A cold row follows a hot one, so the
    // glyph must also be seen to go away.
    const struct {
        const char* name;
        int x, y;
        bool hot;
    } corners[] = {
        {"inside the corner", 295, 3, true},
        {"left of it", 282, 3, false},
        {"below it", 295, 17, false},
        {"its last pixels", 284, 16, true},
    };
    for (const auto& c : corners) {
        SCOPED_TRACE(c.name);
        Move(graph_, c.x, c.y);
        EXPECT_EQ(graph_->GetHotCorner(), c.hot);
        EXPECT_EQ(Surface() != cold, c.hot) << "the glyph shows only while hot";
    }

    // A click opens the strip: the cache gives up its width.
    Move(graph_, 295, 3);
    Click(graph_, 295, 3);
    ASSERT_NE(strip, nullptr);
    // The mouse has not moved since the click, so opening the strip itself has to clear the hot
    // state.
    EXPECT_FALSE(graph_->GetHotCorner());
    EXPECT_EQ(graph_->GetDimSelectWidth(), 60);
    // What remains of the graph's width of 300 beside a strip of 60.
    EXPECT_EQ(graph_->GetCache()->GetWidth(), 240);
    EXPECT_TRUE(strip->GetControl()->GetVisible());
    EXPECT_EQ(strip->GetControl()->GetParent(), graph_);

    // Its sliders change the engine's path.
    strip->Slide(1);
    EXPECT_EQ(graph_->GetGraph().GetDataPath()[0], 1u);

    // The close button closes it; opening it again rebuilds the same strip
    // on the engine's path.
    viewstest::ClickControl(strip->CloseButton());
    EXPECT_EQ(graph_->GetDimSelectWidth(), 0);
    EXPECT_FALSE(strip->GetControl()->GetVisible());
    // The strip's width drops to 0 with the click, but the cache is checked only after the queue
    // has run, so that it may be resized by a repaint.
    LayerTest::Pump();
    EXPECT_EQ(graph_->GetCache()->GetWidth(), 300);
    StandInStrip* first = strip;
    // Makes the strip's path differ from the engine's, which still holds 1 from the slide. Opening
    // the strip again has to replace this 0.
    graph_->GetDimSelectPath()[0] = 0;
    Move(graph_, 295, 3);
    Click(graph_, 295, 3);
    EXPECT_EQ(strip, first);
    // One rebuild, from the second opening: the first opening made the strip and did not ask for a
    // rebuild.
    EXPECT_EQ(strip->rebuilds, 1);
    EXPECT_EQ(graph_->GetDimSelectPath()[0], 1u) << "taken from the engine again";
    EXPECT_EQ(graph_->GetDimSelectWidth(), 60);
    viewstest::ClickControl(strip->CloseButton());

    // A strip wider than the graph leaves a plot of nothing; the strip and
    // its close button still work.
    stripWidth = 400;
    // A new graph has no strip yet, so its first click calls the maker again, now with the width
    // 400, and strip then points to the new one. The first graph keeps its own.
    TKZGraph* narrow = MakeGraph(320);
    narrow->Plot(Deep());
    LayerTest::Pump();
    Move(narrow, 295, 3);
    Click(narrow, 295, 3);
    LayerTest::Pump();
    EXPECT_EQ(narrow->GetDimSelectWidth(), 400);
    // 300 less 400 would be negative; the cache stops at 0.
    EXPECT_EQ(narrow->GetCache()->GetWidth(), 0);
    EXPECT_FALSE(narrow->IsGraphValid());
    TKZGraph::SetGraphMouseMode(GMM_XYPan);
    const std::string before = ViewState(narrow->GetGraph());
    // With a cache of no width there is no valid plot, so a pan must not begin anywhere in the
    // graph.
    Press(narrow, 5, 100);
    Move(narrow, 15, 110);
    Release(narrow, 15, 110);
    EXPECT_EQ(ViewState(narrow->GetGraph()), before);
    viewstest::ClickControl(strip->CloseButton());
    EXPECT_EQ(narrow->GetDimSelectWidth(), 0);
    LayerTest::Pump();
    EXPECT_EQ(narrow->GetCache()->GetWidth(), 300);
    EXPECT_TRUE(narrow->IsGraphValid());
}

TEST_F(GraphMouse, HotCornerOpensTheLevelSliders) {
    bAutoReduceGraphTo3d = true;
    Plotted(Deep(), GT_Cartesian);
    Move(graph_, 295, 3);
    Click(graph_, 295, 3);
    // No maker is installed, so this is the frame that the graph builds by itself. The cast fails,
    // and the test with it, if a different kind of strip turns up.
    auto* strip = dynamic_cast<TDimSelectGraphFrame*>(graph_->GetLevelStrip()->GetControl());
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->GetParent(), graph_);
    // The same object, not an equal copy: the sliders write into the path that the graph hands to
    // its engine.
    EXPECT_EQ(strip->GetPath(), &graph_->GetDimSelectPath());
    ASSERT_EQ(strip->GetSliders().size(), 1u);
    // The width is the frame's own and is read from it, so the checks below hold whatever size it
    // chooses.
    const int width = strip->GetWidth();
    EXPECT_EQ(graph_->GetDimSelectWidth(), width);
    EXPECT_EQ(graph_->GetCache()->GetWidth(), 300 - width);

    // A slider shows another slice; the close button closes the strip.
    strip->GetSliders()[0]->tbSelection->SetPosition(1);
    EXPECT_EQ(graph_->GetGraph().GetDataPath()[0], 1u);
    viewstest::ClickControl(strip->bnCloseUp);
    EXPECT_EQ(graph_->GetDimSelectWidth(), 0);
    EXPECT_FALSE(strip->GetVisible());

    // Eight outer levels: a strip wider than the graph, a plot of nothing,
    // a close button that still closes it.
    TXYZArray deep = TwoTraces();
    // Each pass wraps the array so far as the only entry of a new outer level. Eight passes give
    // eight indices that can each be only 0, which is enough for eight sliders.
    for (int level = 0; level < 8; ++level) {
        deep = xyztest::described::Level({1.0 + level}, {deep}, xyztest::kMegahertz);
    }
    TKZGraph* narrow = MakeGraph(320);
    narrow->Plot(deep);
    LayerTest::Pump();
    ASSERT_EQ(narrow->GetGraph().GetValidDataPath().size(), 8u);
    Move(narrow, 295, 3);
    Click(narrow, 295, 3);
    LayerTest::Pump();
    auto* wide = dynamic_cast<TDimSelectGraphFrame*>(narrow->GetLevelStrip()->GetControl());
    ASSERT_NE(wide, nullptr);
    EXPECT_GT(narrow->GetDimSelectWidth(), 300);
    EXPECT_EQ(narrow->GetCache()->GetWidth(), 0);
    EXPECT_FALSE(narrow->IsGraphValid());
    viewstest::ClickControl(wide->bnCloseUp);
    EXPECT_EQ(narrow->GetDimSelectWidth(), 0);
    LayerTest::Pump();
    EXPECT_EQ(narrow->GetCache()->GetWidth(), 300);
    EXPECT_TRUE(narrow->IsGraphValid());
}

TEST_F(GraphMouse, Buttons) {
    struct Call {
        TKZGraph* graph;
        int trace;
        int page;
    };
    std::vector<Call> calls;
    int result = mrCancel;
    // Records the arguments before it writes 3 to page, so a call shows the page that came in.
    // result is captured by reference, so the test can change the dialog's answer between clicks.
    SetGraphSettingsRunner([&](TKZGraph* graph, int trace, int& page) {
        calls.push_back({graph, trace, page});
        page = 3;
        return result;
    });
    Plotted(TwoTraces(), GT_Cartesian);
    const TPoint m = PlotMiddle(graph_);

    // The right button opens the dialog, unless the loaded defaults name a
    // playback file and Shift is held.
    struct Case {
        const char* name;
        bool loaded;
        const char* file;
        bool shift;
        bool opens;
    };
    // Only loaded defaults, a file name and Shift together keep the dialog shut. Each of the first
    // three rows lacks exactly one of them and has to open it.
    const Case cases[] = {
        {"defaults not loaded", false, "play.gpib", true, true},
        {"no playback file", true, "", true, true},
        {"without Shift", true, "play.gpib", false, true},
        {"playback with Shift", true, "play.gpib", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DefaultGraphSettings.Loaded = c.loaded;
        DefaultGraphSettings.GPIBPlaybackFile = c.file;
        calls.clear();
        {
            // An empty list presses no key, so the cases without Shift take the same path through
            // the test.
            HeldKeys keys(c.shift ? std::vector<UINT>{VK_SHIFT} : std::vector<UINT>{});
            Click(graph_, m.x, m.y, 2);
        }
        EXPECT_EQ(calls.size(), c.opens ? 1u : 0u);
    }
    // Ends the playback condition, so that the right clicks below open the dialog.
    DefaultGraphSettings.Loaded = false;

    // The dialog gets the highlighted trace, else the one under the mouse,
    // and the last page; "Ok" clears both and tells OnChange.
    TKZGraph::ActiveSettingsPageIndex = 2;
    graph_->SetHighlightTrace(1);
    int changes = 0;
    graph_->OnChange = [&](TObject* sender) {
        EXPECT_EQ(sender, graph_);
        ++changes;
    };
    calls.clear();
    result = mrCancel;
    Click(graph_, m.x, m.y, 2);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].graph, graph_);
    EXPECT_EQ(calls[0].trace, 1);
    EXPECT_EQ(calls[0].page, 2);
    // The page written by the runner is kept even though the dialog was cancelled, while the
    // highlight stays and OnChange is not called.
    EXPECT_EQ(TKZGraph::ActiveSettingsPageIndex, 3);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(graph_->GetHighlightTrace(), 1);
    result = mrOk;
    Click(graph_, m.x, m.y, 2);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(graph_->GetHighlightTrace(), -1);

    // The animation timer after the dialog, by the engine's speed.
    struct Speed {
        const char* name;
        float speed;
        unsigned interval;
    };
    // The interval is 1000 / speed with the fraction cut off: 3 gives 333.3 and so 333. A speed of
    // 1e4 gives 0.1, which is raised to 1; 1e-12 gives 1e15, which is held at the largest signed
    // 32-bit number. Speeds that are zero, negative, infinite or not a number fall back to 100.
    const Speed speeds[] = {
        {"ten frames a second", 10.0f, 100},
        {"three frames a second truncates", 3.0f, 333},
        {"a speed too fast for a millisecond", 1e4f, 1},
        {"a speed too slow for 32 bits", 1e-12f, 2147483647u},
        {"no speed", 0.0f, 100},
        {"a negative speed", -5.0f, 100},
        {"an infinite speed", std::numeric_limits<float>::infinity(), 100},
        {"not a number", std::numeric_limits<float>::quiet_NaN(), 100},
    };
    graph_->GetGraph().AnimationMode = 1;
    for (const Speed& s : speeds) {
        SCOPED_TRACE(s.name);
        graph_->GetGraph().AnimationSpeed = s.speed;
        // No row expects 7, so an interval that was left untouched cannot pass for a right one.
        graph_->GetTimer()->SetInterval(7);
        graph_->EditGraphSettings();
        EXPECT_EQ(graph_->GetTimer()->GetInterval(), s.interval);
        EXPECT_TRUE(graph_->GetTimer()->GetEnabled());
    }
    // A dialog that throws still sets the timer; the mode off leaves it off.
    graph_->GetGraph().AnimationMode = 0;
    graph_->GetGraph().AnimationSpeed = 4.0f;
    // Switched on first, so that finding it off afterwards proves that the timer was set in spite
    // of the exception. The speed of 4 gives 1000 / 4 = 250.
    graph_->GetTimer()->SetEnabled(true);
    // The return type has to be written out, because a lambda that only throws would be taken to
    // return void.
    SetGraphSettingsRunner([](TKZGraph*, int, int&) -> int { throw Exception("broken dialog"); });
    EXPECT_THROW(graph_->EditGraphSettings(), Exception);
    EXPECT_EQ(graph_->GetTimer()->GetInterval(), 250u);
    EXPECT_FALSE(graph_->GetTimer()->GetEnabled());
}

TEST_F(GraphMouse, ButtonsOpenTheSettingsDialog) {
    Plotted(TwoTraces(), GT_Cartesian);
    const TPoint m = PlotMiddle(graph_);
    int changes = 0;
    graph_->OnChange = [&](TObject*) { ++changes; };
    struct Case {
        const char* name;
        const char* button;
        int page;
        int changes;
    };
    // The changes are a running total, not a count per case: the counter is not reset in the loop,
    // so the order of the rows matters.
    const Case cases[] = {
        {"Cancel keeps the page it closed on", "bnCancel", 1, 0},
        {"Ok tells the change", "bnOk", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string caption;
        // Set up before the click, because the click does not return until the dialog has closed.
        // The caption is copied out for the same reason: afterwards there is no dialog to ask.
        LayerTest::OnModalIdle([&] {
            auto* dialog = dynamic_cast<TKZGraphSettings*>(Screen->GetActiveForm());
            ASSERT_NE(dialog, nullptr);
            caption = dialog->GetCaption().c_str();
            EXPECT_EQ(dialog->GetOwner(), graph_);
            dialog->PageControl->SetActivePageIndex(c.page);
            viewstest::ClickActive(c.button);
        });
        Click(graph_, m.x, m.y, 2);
        EXPECT_EQ(caption, "Graph Settings");
        EXPECT_EQ(TKZGraph::ActiveSettingsPageIndex, c.page);
        EXPECT_EQ(changes, c.changes);
        EXPECT_EQ(dynamic_cast<TKZGraphSettings*>(Screen->GetActiveForm()), nullptr);
    }
}

TEST_F(GraphMouse, ButtonsLeftDragMergesOntoAnotherGraph) {
    // With no mode and with the readout a left drag does not act on the view, so it is free to
    // carry the graph's data to another graph.
    for (TGraphMouseMode mode : {GMM_None, GMM_Marker}) {
        SCOPED_TRACE(mode);
        TKZGraph::SetGraphMouseMode(mode);
        TKZGraph* a = MakeGraph(0);
        TKZGraph* b = MakeGraph(320);
        a->Plot(TwoTraces());
        b->Plot(Dipole());
        LayerTest::Pump();
        const TXYZArray mine = b->GetGraph().GetDataArray();

        // A click, or a move within the threshold, is no drag.
        const TPoint m = PlotMiddle(a);
        Click(a, m.x, m.y);
        // An offset of (3, 2) stays within the threshold; the 10 pixels used next are past it.
        Press(a, m.x, m.y);
        Move(a, m.x + 3, m.y + 2);
        Release(a, m.x + 3, m.y + 2);
        EXPECT_TRUE(b->GetGraph().GetDataArray() == mine);
        EXPECT_FALSE(a->Dragging());

        // Past the threshold and onto B: B shows both.
        Press(a, m.x, m.y);
        Move(a, m.x + 10, m.y);
        EXPECT_TRUE(a->Dragging());
        // The coordinates are still those of A. B begins at 320, so this is the point (100, 100)
        // inside B.
        Move(a, 320 + 100, 100);
        Release(a, 320 + 100, 100);
        EXPECT_FALSE(a->Dragging());
        EXPECT_FALSE(a->GetMouseCapture());
        const TXYZArray& merged = b->GetGraph().GetDataArray();
        // The merge adds an outer level with the X values 1 and 2, and B's earlier data becomes
        // its first entry unchanged.
        ASSERT_TRUE(merged.HasZAxis());
        EXPECT_EQ(xyztest::Xs(merged), (std::vector<double>{1, 2}));
        EXPECT_TRUE(merged.Z[0] == mine);

        // A drop on itself, or cancelled by the right button, merges nothing.
        const TXYZArray own = a->GetGraph().GetDataArray();
        Press(a, m.x, m.y);
        // Past the threshold, so this is a real drag, but one that ends over the graph it started
        // from.
        Move(a, m.x + 30, m.y + 10);
        Release(a, m.x + 30, m.y + 10);
        EXPECT_TRUE(a->GetGraph().GetDataArray() == own);
        // A copy and not a reference, as a merge would change the data behind a reference and the
        // comparison below could not notice it.
        const TXYZArray twice = b->GetGraph().GetDataArray();
        Press(a, m.x, m.y);
        Move(a, 320 + 100, 100);
        // The right button goes down over B while the left one still holds the drag. The left
        // release afterwards happens at a place where a drop would merge, and must find no drag to
        // finish.
        Press(a, 320 + 100, 100, 2);
        Release(a, 320 + 100, 100, 2);
        Release(a, 320 + 100, 100);
        EXPECT_FALSE(a->Dragging());
        EXPECT_TRUE(b->GetGraph().GetDataArray() == twice);
        // Both are removed, so the next mode starts with a new pair and B does not carry the
        // merged data over.
        delete a;
        delete b;
    }
}

} // namespace
