// The graph control on a shown form: its cache and what repaints it, the
// properties it forwards to its engine, arrays and repaints from worker
// threads, merging by drag and drop, and picture export.

#include "BasePack/Views/KZGraph.h"
#include "BasePack/Views/ThreadPlotSlot.h"

#include "BasePack/Graph/GraphSettings.h"
#include "BasePack/XYZArray/Tkzexceptions.h"

#include "ViewsTestSupport.h"

#include "platform/gui/Clipbrd.h"
#include "platform/gui/StdCtrls.h"

#include "tests/support/TestTrees.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using viewstest::OnWorker;
using xyztest::SweepInDecibels;

// A sentinel in the cache's first pixel: still there after a step means the
// step did not repaint the cache.
constexpr TColor Sentinel = static_cast<TColor>(0x00123456);

TXYZArray Sweep(int points) {
    std::vector<double> xs, ys;
    for (int i = 0; i < points; ++i) {
        xs.push_back(1000.0 + 10.0 * i);
        ys.push_back(std::sin(i * 0.7) * 10.0);
    }
    return SweepInDecibels(xs, ys);
}

// Curves under one level (depth 1) and under two (depth 2).
TXYZArray Depth1() {
    return xyztest::described::Level({1, 2}, {Sweep(6), Sweep(6)}, xyztest::kGigahertz);
}

TXYZArray Depth2() {
    return xyztest::described::Level({10, 20}, {Depth1(), Depth1()}, xyztest::kGigahertz);
}

// An owner that links graphs, counting what its graphs ask of it.
class LinkOwner : public TComponent, public IKZGraphLinkOwner {
public:
    LinkOwner() : TComponent(nullptr) {}
    void UpdateLinkedGraphs(TKZGraph* source) override { sources.push_back(source); }
    std::vector<TKZGraph*> sources;
};

class GraphControl : public viewstest::ViewsFixture {
protected:
    void SetUp() override {
        ViewsFixture::SetUp();
        savedDefaults_ = DefaultGraphSettings;
        savedReduce_ = bAutoReduceGraphTo3d;
        TKZGraph::LastThreadPlotTime = UINT32_MAX;
        form_.reset(NewForm<TForm>(nullptr));
        form_->SetBorderStyle(bsNone);
        form_->SetBounds(0, 0, 400, 300);
        form_->Show();
        graph_ = MakeGraph(form_.get(), 0);
        LayerTest::Pump();
    }
    void TearDown() override {
        form_.reset();
        links_.reset();
        DefaultGraphSettings = savedDefaults_;
        bAutoReduceGraphTo3d = savedReduce_;
        TKZGraph::SetGraphMouseMode(GMM_None);
        ViewsFixture::TearDown();
    }

    TKZGraph* MakeGraph(TComponent* owner, int left) {
        auto* graph = new TKZGraph(owner);
        graph->SetParent(form_.get());
        graph->SetColor(clWhite);
        graph->SetBounds(left, 0, 300, 200);
        return graph;
    }

    void MarkCache(TKZGraph* graph) { graph->GetCache()->GetCanvas()->SetPixel(0, 0, Sentinel); }
    bool CacheRepainted(TKZGraph* graph) {
        return graph->GetCache()->GetCanvas()->GetPixel(0, 0) != Sentinel;
    }
    std::vector<uint32_t> Surface() {
        LayerTest::Pump();
        return LayerTest::Capture(form_->GetHandle()).rgb;
    }
    std::vector<TColor> CachePixels(TKZGraph* graph) {
        TBitmap* cache = graph->GetCache();
        std::vector<TColor> pixels;
        for (int y = 0; y < cache->GetHeight(); ++y) {
            for (int x = 0; x < cache->GetWidth(); ++x) {
                pixels.push_back(cache->GetCanvas()->GetPixel(x, y));
            }
        }
        return pixels;
    }

    std::unique_ptr<TForm> form_;
    std::unique_ptr<LinkOwner> links_;
    TKZGraph* graph_ = nullptr;

private:
    TDefaultGraphSettings savedDefaults_;
    bool savedReduce_ = true;
};

// ---------------------------------------------------------------------------

TEST_F(GraphControl, Cache) {
    graph_->Plot(Sweep(20));
    LayerTest::Pump();
    EXPECT_EQ(graph_->GetCache()->GetWidth(), 300);
    EXPECT_EQ(graph_->GetCache()->GetHeight(), 200);
    EXPECT_TRUE(graph_->IsGraphValid());
    EXPECT_FALSE(graph_->GetGlyph()->GetEmpty()) << "the hot corner's glyph";
    EXPECT_TRUE(graph_->GetGlyph()->GetTransparent());

    // The cache is the client less the frame on every side.
    graph_->SetBevelOuter(bvLowered);
    graph_->SetBevelInner(bvRaised);
    graph_->SetBevelWidth(2);
    graph_->SetBorderWidth(1);
    EXPECT_EQ(graph_->GetFrameWidth(), 5);
    LayerTest::Pump();
    EXPECT_EQ(graph_->GetCache()->GetWidth(), 290);
    EXPECT_EQ(graph_->GetCache()->GetHeight(), 190);

    // A repaint of the window copies the cache; the engine does not run, so a
    // change made behind the control's back shows only once it repaints.
    const std::vector<uint32_t> before = Surface();
    MarkCache(graph_);
    graph_->GetGraph().SetTitle("Changed behind the control's back");
    graph_->Invalidate();
    LayerTest::Pump();
    EXPECT_FALSE(CacheRepainted(graph_));
    const CapturedImage shown = LayerTest::Capture(graph_->GetHandle());
    EXPECT_EQ(shown.At(5, 5), static_cast<COLORREF>(Sentinel)) << "the cache's first pixel";
    graph_->InvalidateGraph();
    EXPECT_TRUE(CacheRepainted(graph_));
    EXPECT_NE(Surface(), before);

    // A changed highlight repaints the cache; painting it again with the
    // same highlight does not.
    MarkCache(graph_);
    graph_->SetHighlightTrace(0);
    graph_->Invalidate();
    LayerTest::Pump();
    EXPECT_TRUE(CacheRepainted(graph_));
    MarkCache(graph_);
    graph_->Invalidate();
    LayerTest::Pump();
    EXPECT_FALSE(CacheRepainted(graph_));
    EXPECT_EQ(graph_->GetHighlightTrace(), 0);
    // A spherical graph highlights no trace.
    graph_->SetGraphType(GT_Spherical);
    LayerTest::Pump();
    EXPECT_EQ(graph_->GetHighlightTrace(), -1);
}

TEST_F(GraphControl, PlotReducesDeepArraysToASlice) {
    struct Case {
        const char* name;
        TXYZArray array;
        bool reduceTo3d;
        unsigned pathSize;
    };
    const Case cases[] = {
        {"depth 1 leaves the data path", Depth1(), true, 0},
        {"depth 2 gives one index", Depth2(), true, 1},
        {"depth 2 of few points keeps the path without the program's flag", Depth2(), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bAutoReduceGraphTo3d = c.reduceTo3d;
        TKZGraph* graph = MakeGraph(form_.get(), 0);
        graph->Plot(c.array);
        EXPECT_EQ(graph->GetGraph().GetDataPath().size(), c.pathSize);
        delete graph;
    }
    // Without AutoReduce the path is never touched.
    bAutoReduceGraphTo3d = true;
    graph_->SetAutoReduce(false);
    graph_->Plot(Depth2());
    EXPECT_EQ(graph_->GetGraph().GetDataPath().size(), 0u);
}

namespace {

// A spherical measurement of complex values: frequency, phi, then theta
// curves holding C and no Y.
TXYZArray ComplexSphere() {
    using namespace xyztest::typed;
    const TXYZArray theta = ComplexCurve({0, 90, 180}, {{1, 0}, {0, 1}, {-1, 0.5}}, DT_ThetaAngle);
    const TXYZArray phi = Level({0, 90}, {theta, theta}, DT_PhiAngle);
    return Level({2400, 2450}, {phi, phi}, DT_Frequency);
}

} // namespace

TEST_F(GraphControl, ComplexDataSayWhyNothingIsDrawn) {
    struct Case {
        const char* name;
        TXYZArray array;
        bool told;
    };
    TXYZArray mixed = ComplexSphere();
    mixed.Z[1].Z[1] = xyztest::typed::Level({0}, {xyztest::typed::Curve({0, 90}, {1, 2})});
    const Case cases[] = {
        {"complex curves only", ComplexSphere(), true},
        {"a real curve among them is drawn", mixed, false},
        {"real curves", Depth1(), false},
    };
    for (const Case& c : cases) {
        for (TGraphType type : {GT_Cartesian, GT_Polar, GT_Spherical}) {
            SCOPED_TRACE(std::string(c.name) + " type " + std::to_string(type));
            TKZGraph* graph = MakeGraph(form_.get(), 0);
            graph->SetAutoReduce(false);
            graph->SetGraphType(type);
            graph->Plot(c.array);
            LayerTest::Pump();
            EXPECT_EQ(graph->GetNotShownText().IsEmpty(), !c.told);
            if (c.told) {
                EXPECT_EQ(graph->GetGraph().NumTraces, 0);
                // The text is in the plot: without it the picture differs.
                const std::vector<TColor> withText = CachePixels(graph);
                graph->SetNotShownText("");
                LayerTest::Pump();
                const std::vector<TColor> without = CachePixels(graph);
                EXPECT_NE(without, withText);
                // The text keeps within the frame or the disc that the
                // painter drew, so that no line of them runs through it.
                const TGraph& g = graph->GetGraph();
                const TRect& plot = g.GetGraphRect();
                const int width = graph->GetCache()->GetWidth();
                int strays = 0;
                for (size_t i = 0; i < without.size(); ++i) {
                    if (without[i] == withText[i]) {
                        continue;
                    }
                    const int x = static_cast<int>(i) % width;
                    const int y = static_cast<int>(i) / width;
                    bool inside = false;
                    if (type == GT_Polar) {
                        const double dx = x - g.CenterXPixel;
                        const double dy = y - g.CenterYPixel;
                        inside = std::sqrt(dx * dx + dy * dy) < g.Radius - 1;
                    } else {
                        inside = x > std::min(plot.Left, plot.Right) &&
                                 x < std::max(plot.Left, plot.Right) &&
                                 y > std::min(plot.Top, plot.Bottom) &&
                                 y < std::max(plot.Top, plot.Bottom);
                    }
                    strays += inside ? 0 : 1;
                }
                EXPECT_EQ(strays, 0) << "pixels of the text outside what was drawn";
            }
            delete graph;
        }
    }
    // Real data plotted next take the text away.
    graph_->Plot(ComplexSphere());
    ASSERT_FALSE(graph_->GetNotShownText().IsEmpty());
    graph_->Plot(Sweep(5));
    EXPECT_TRUE(graph_->GetNotShownText().IsEmpty());
}

TEST_F(GraphControl, FocusRectangleIsDrawnOnEnterAndErasedExactlyOnExit) {
    auto* other = new TEdit(form_.get());
    other->SetParent(form_.get());
    other->SetBounds(310, 0, 80, 24);
    graph_->SetTabStop(true);
    graph_->Plot(Sweep(20));
    other->SetFocus();
    const std::vector<uint32_t> unfocused = Surface();

    graph_->SetFocus();
    LayerTest::Pump();
    EXPECT_TRUE(graph_->GetFocusDrawn());
    const std::vector<uint32_t> focused = Surface();
    EXPECT_NE(focused, unfocused);

    other->SetFocus();
    LayerTest::Pump();
    EXPECT_FALSE(graph_->GetFocusDrawn());
    EXPECT_EQ(Surface(), unfocused);

    // Without ShowFocusRect nothing is drawn.
    graph_->SetShowFocusRect(false);
    graph_->SetFocus();
    LayerTest::Pump();
    EXPECT_FALSE(graph_->GetFocusDrawn());
}

TEST_F(GraphControl, Properties) {
    links_ = std::make_unique<LinkOwner>();
    TKZGraph* graph = MakeGraph(links_.get(), 0);
    graph->Plot(Sweep(10));
    LayerTest::Pump();

    struct Case {
        const char* name;
        std::function<void(TKZGraph*)> set;
        std::function<bool(const TKZGraph*)> engineHolds;
        bool repaints;
        bool updatesLinks;
    };
    const double pi = std::acos(-1.0);
    const auto near = [](double a, double b) { return std::fabs(a - b) < 1e-5; };
    const Case cases[] = {
        {"graph type", [](TKZGraph* g) { g->SetGraphType(GT_Polar); },
         [](const TKZGraph* g) { return g->GetGraph().GetGraphType() == GT_Polar; }, true, true},
        {"same graph type", [](TKZGraph* g) { g->SetGraphType(g->GetGraphType()); },
         [](const TKZGraph*) { return true; }, false, false},
        {"font size", [](TKZGraph* g) { g->SetFontSize(15); },
         [](const TKZGraph* g) { return g->GetGraph().GetFontSize() == 15; }, true, false},
        {"azimuth in degrees", [](TKZGraph* g) { g->SetAzimuth(90); },
         [&](const TKZGraph* g) {
             return near(g->GetGraph().GetAzimuth(), pi / 2) && near(g->GetAzimuth(), 90);
         },
         true, true},
        {"elevation in degrees", [](TKZGraph* g) { g->SetElevation(45); },
         [&](const TKZGraph* g) { return near(g->GetGraph().GetElevation(), pi / 4); }, true, true},
        {"roll in degrees", [](TKZGraph* g) { g->SetRoll(-30); },
         [&](const TKZGraph* g) {
             return near(g->GetGraph().GetRoll(), -pi / 6) && near(g->GetRoll(), -30);
         },
         true, true},
        {"grid step", [](TKZGraph* g) { g->SetGridStepSize(7); },
         [](const TKZGraph* g) { return g->GetGraph().GetGridStepSize() == 7; }, true, true},
        {"X cut", [](TKZGraph* g) { g->SetXCut(GCT_Positive); },
         [](const TKZGraph* g) { return g->GetGraph().GetXCut() == GCT_Positive; }, true, true},
        {"Y cut", [](TKZGraph* g) { g->SetYCut(GCT_Negative); },
         [](const TKZGraph* g) { return g->GetGraph().GetYCut() == GCT_Negative; }, true, true},
        {"Z cut", [](TKZGraph* g) { g->SetZCut(GCT_Positive); },
         [](const TKZGraph* g) { return g->GetGraph().GetZCut() == GCT_Positive; }, true, true},
        {"surface lines", [](TKZGraph* g) { g->SetSurfaceLineType(SLT_None); },
         [](const TKZGraph* g) { return g->GetGraph().GetSurfaceLineType() == SLT_None; }, true,
         true},
        {"same surface lines", [](TKZGraph* g) { g->SetSurfaceLineType(SLT_None); },
         [](const TKZGraph*) { return true; }, false, false},
        {"title", [](TKZGraph* g) { g->SetTitle("Gain"); },
         [](const TKZGraph* g) { return g->GetGraph().GetTitle() == "Gain"; }, true, false},
        {"same title", [](TKZGraph* g) { g->SetTitle("Gain"); },
         [](const TKZGraph*) { return true; }, false, false},
        // A title of the user's own turns the auto title off.
        {"auto title already off", [](TKZGraph* g) { g->SetAutoTitle(false); },
         [](const TKZGraph* g) { return !g->GetGraph().GetAutoTitleFlag(); }, false, false},
        {"default title without auto title", [](TKZGraph* g) { g->SetDefaultTitle("2450"); },
         [](const TKZGraph* g) {
             return g->GetGraph().GetDefaultTitle() == "2450" && g->GetTitle() == "Gain";
         },
         false, false},
        {"auto title on shows the default title", [](TKZGraph* g) { g->SetAutoTitle(true); },
         [](const TKZGraph* g) { return g->GetTitle() == "2450"; }, true, false},
        {"default title with auto title", [](TKZGraph* g) { g->SetDefaultTitle("2500"); },
         [](const TKZGraph* g) { return g->GetTitle() == "2500"; }, true, false},
        {"auto labels", [](TKZGraph* g) { g->SetAutoLabel(TGraphAxesSet{X_Axis}); },
         [](const TKZGraph* g) {
             const TGraphAxisFlags f = g->GetGraph().GetAutoLabelFlags();
             return f.X && !f.Y && !f.Z && g->GetAutoLabel() == TGraphAxesSet{X_Axis};
         },
         true, false},
        {"same auto labels", [](TKZGraph* g) { g->SetAutoLabel(TGraphAxesSet{X_Axis}); },
         [](const TKZGraph*) { return true; }, false, false},
        {"allowed types", [](TKZGraph* g) { g->SetAllowedGraphTypes(0x0003); },
         [](const TKZGraph* g) { return g->GetGraph().GetAllowedGraphTypes() == 0x0003; }, false,
         false},
        {"auto hide", [](TKZGraph* g) { g->SetAutoHideMode(2, 3); },
         [](const TKZGraph* g) {
             int n = 0;
             return g->GetGraph().GetAutoHideMode(n) == 2 && n == 3;
         },
         true, false},
        {"same auto hide", [](TKZGraph* g) { g->SetAutoHideMode(2, 3); },
         [](const TKZGraph*) { return true; }, false, false},
        {"auto scale", [](TKZGraph* g) { g->AutoScale(); }, [](const TKZGraph*) { return true; },
         true, true},
        {"whole engine",
         [](TKZGraph* g) {
             TGraph other = g->GetGraph();
             other.SetFontSize(9);
             g->SetGraph(other);
         },
         [](const TKZGraph* g) { return g->GetFontSize() == 9; }, true, true},
        {"mouse mode is program-wide", [](TKZGraph*) { TKZGraph::SetGraphMouseMode(GMM_XYPan); },
         [](const TKZGraph*) { return TKZGraph::GetGraphMouseMode() == GMM_XYPan; }, false, false},
        {"linked", [](TKZGraph* g) { g->SetLinked(2); },
         [](const TKZGraph* g) { return g->GetGraph().GetLinked() == 2; }, false, true},
    };
    graph->GetGraph().SetLinked(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        links_->sources.clear();
        MarkCache(graph);
        c.set(graph);
        EXPECT_TRUE(c.engineHolds(graph));
        EXPECT_EQ(CacheRepainted(graph), c.repaints);
        EXPECT_EQ(links_->sources.size(), c.updatesLinks ? 1u : 0u);
    }

    // A graph that is not linked asks nothing of its owner.
    graph->GetGraph().SetLinked(0);
    links_->sources.clear();
    graph->SetAzimuth(10);
    EXPECT_TRUE(links_->sources.empty());
    delete graph;
}

TEST_F(GraphControl, AnimationTick) {
    links_ = std::make_unique<LinkOwner>();
    TKZGraph* graph = MakeGraph(links_.get(), 0);
    graph->Plot(Depth1());
    graph->SetGraphType(GT_Cartesian3D);
    LayerTest::Pump();
    graph->GetGraph().SetLinked(1);
    graph->GetGraph().AnimationMode = 1;
    const float azimuth = graph->GetAzimuth();
    MarkCache(graph);
    links_->sources.clear();
    graph->TimerEvent(nullptr);
    // One step, whichever way the engine turns and wraps the angle.
    EXPECT_NEAR(std::fabs(std::remainder(graph->GetAzimuth() - azimuth, 360.0)),
                graph->GetGraph().AnimationAzimuthStep, 1e-3);
    EXPECT_TRUE(CacheRepainted(graph));
    EXPECT_EQ(links_->sources.size(), 1u);
    EXPECT_TRUE(graph->GetTimer()->GetEnabled()) << "the animation goes on";

    // Once the animation is off the tick leaves the timer stopped.
    graph->GetGraph().AnimationMode = 0;
    graph->TimerEvent(nullptr);
    EXPECT_FALSE(graph->GetTimer()->GetEnabled());

    // A hidden graph steps the animation without repainting.
    graph->GetGraph().AnimationMode = 1;
    graph->SetVisible(false);
    MarkCache(graph);
    graph->TimerEvent(nullptr);
    EXPECT_FALSE(CacheRepainted(graph));
    delete graph;
}

TEST_F(GraphControl, LevelSliderPath) {
    links_ = std::make_unique<LinkOwner>();
    TKZGraph* graph = MakeGraph(links_.get(), 0);
    bAutoReduceGraphTo3d = true;
    graph->Plot(Depth2());
    LayerTest::Pump();
    graph->GetGraph().SetLinked(1);
    ASSERT_EQ(graph->GetGraph().GetDataPath().size(), 1u);
    EXPECT_EQ(graph->GetGraph().GetDataPath()[0], 0u);

    graph->GetDimSelectPath() = graph->GetGraph().GetDataPath();
    graph->GetDimSelectPath()[0] = 1;
    MarkCache(graph);
    graph->DimSelectChange(nullptr);
    EXPECT_EQ(graph->GetGraph().GetDataPath()[0], 1u);
    EXPECT_TRUE(CacheRepainted(graph));
    EXPECT_EQ(links_->sources.size(), 1u);

    // The same path again changes nothing.
    MarkCache(graph);
    graph->DimSelectChange(nullptr);
    EXPECT_FALSE(CacheRepainted(graph));
    EXPECT_EQ(links_->sources.size(), 1u);

    graph->DimSelectClose(nullptr);
    EXPECT_EQ(graph->GetDimSelectWidth(), 0);
    delete graph;
}

// ---------------------------------------------------------------------------
// Threads

TEST_F(GraphControl, Threads) {
    // Two arrays offered before the UI thread runs: the first is plotted,
    // the second dropped.
    OnWorker([&] {
        graph_->ThreadsafePlot(Sweep(5));
        graph_->ThreadsafePlot(Sweep(7));
    });
    EXPECT_EQ(graph_->GetGraph().GetDataArray().size(), 0u) << "nothing plotted before the pump";
    LayerTest::Pump();
    EXPECT_EQ(graph_->GetGraph().GetDataArray().size(), 5u);
    // The slot is free again afterwards.
    OnWorker([&] { graph_->ThreadsafePlot(Sweep(9)); });
    LayerTest::Pump();
    EXPECT_EQ(graph_->GetGraph().GetDataArray().size(), 9u);

    // Plot on a worker raises the engine's message before anything changes.
    bAutoReduceGraphTo3d = true;
    std::string message;
    OnWorker([&] {
        try {
            graph_->Plot(Depth2());
        } catch (const TKZExceptions& e) {
            message = e.GetErrorMessage().std_str();
        }
    });
    EXPECT_EQ(message, "Plot called from non-VCL thread.");
    EXPECT_EQ(graph_->GetGraph().GetDataPath().size(), 0u);
    EXPECT_EQ(graph_->GetGraph().GetDataArray().size(), 9u);

    // InvalidateGraph on a worker returns after the UI thread repainted.
    LayerTest::Pump();
    MarkCache(graph_);
    bool repaintedWhenReturned = false;
    OnWorker([&] {
        graph_->InvalidateGraph();
        repaintedWhenReturned = graph_->GetCache()->GetCanvas()->GetPixel(0, 0) != Sentinel;
    });
    EXPECT_TRUE(repaintedWhenReturned);
}

TEST_F(GraphControl, ThreadInputWaitsForTheWindow) {
    // Offered before the graph has a window: pending until it has one.
    auto* graph = new TKZGraph(form_.get());
    OnWorker([&] { graph->ThreadsafePlot(Sweep(6)); });
    LayerTest::Pump();
    EXPECT_EQ(graph->GetGraph().GetDataArray().size(), 0u);
    graph->SetParent(form_.get());
    graph->SetBounds(0, 0, 100, 100);
    graph->GetHandle();
    LayerTest::Pump();
    EXPECT_EQ(graph->GetGraph().GetDataArray().size(), 6u);
}

TEST_F(GraphControl, ThreadInputInterval) {
    DefaultGraphSettings.Loaded = true;
    struct Step {
        const char* name;
        int interval;
        uint32_t advance; // ms before the offer
        int points;
        bool plotted;
    };
    const Step steps[] = {
        {"the first array is never held back", 100, 0, 4, true},
        {"an array within the interval is dropped", 100, 99, 5, false},
        {"an array after the interval is plotted", 100, 1, 6, true},
        {"no interval plots every array", 0, 0, 7, true},
        {"a negative interval drops every array", -1, 1000, 8, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        DefaultGraphSettings.GraphInterval = s.interval;
        LayerTest::Advance(s.advance);
        const unsigned before = graph_->GetGraph().GetDataArray().size();
        graph_->ThreadsafePlot(Sweep(s.points));
        LayerTest::Pump();
        EXPECT_EQ(graph_->GetGraph().GetDataArray().size(),
                  s.plotted ? static_cast<unsigned>(s.points) : before);
    }
    // Without loaded defaults the interval is not looked at.
    DefaultGraphSettings.Loaded = false;
    graph_->ThreadsafePlot(Sweep(11));
    LayerTest::Pump();
    EXPECT_EQ(graph_->GetGraph().GetDataArray().size(), 11u);
}

TEST_F(GraphControl, ThreadSlotPostToADeadWindowFreesTheSlot) {
    std::atomic<uint32_t> last{UINT32_MAX};
    TThreadPlotSlot slot(last);
    auto* dead = new TKZGraph(nullptr);
    dead->SetParent(form_.get());
    const HWND deadWindow = dead->GetHandle();
    delete dead;
    ASSERT_FALSE(IsWindow(deadWindow));

    slot.WindowCreated(deadWindow);
    EXPECT_TRUE(slot.Offer(Sweep(3)));
    EXPECT_FALSE(slot.Pending()) << "a failed post clears the slot";

    // Later arrays are not dropped for ever: with a live window they wait
    // for their message.
    slot.WindowCreated(graph_->GetHandle());
    EXPECT_TRUE(slot.Offer(Sweep(4)));
    EXPECT_TRUE(slot.Pending());
    EXPECT_FALSE(slot.Offer(Sweep(5))) << "a second array while one is pending";
    unsigned consumed = 0;
    slot.Consume([&](const TXYZArray& a) { consumed = a.size(); });
    EXPECT_EQ(consumed, 4u);
    EXPECT_FALSE(slot.Pending());

    // A plot that throws still frees the slot.
    EXPECT_TRUE(slot.Offer(Sweep(6)));
    EXPECT_THROW(slot.Consume([](const TXYZArray&) { throw TKZExceptions("bad array"); }),
                 TKZExceptions);
    EXPECT_FALSE(slot.Pending());
    LayerTest::Pump();
}

// ---------------------------------------------------------------------------
// Drag and drop merge

TEST_F(GraphControl, DragMerge) {
    TKZGraph* target = MakeGraph(form_.get(), 0);
    graph_->Plot(Sweep(5));
    target->Plot(Sweep(7));
    const TXYZArray source = graph_->GetGraph().GetDataArray();
    const TXYZArray original = target->GetGraph().GetDataArray();

    bool accept = false;
    graph_->DragOver(target, 1, 1, dsDragMove, accept);
    EXPECT_TRUE(accept) << "another graph is accepted";
    graph_->DragOver(graph_, 1, 1, dsDragMove, accept);
    EXPECT_FALSE(accept) << "a graph does not take itself";
    graph_->DragOver(form_.get(), 1, 1, dsDragMove, accept);
    EXPECT_FALSE(accept) << "only graphs are accepted";
    graph_->OnDragOver = [](TObject*, TObject*, int, int, TDragState, bool& a) { a = false; };
    graph_->DragOver(target, 1, 1, dsDragMove, accept);
    EXPECT_FALSE(accept) << "the handler has the last word";

    std::vector<TObject*> ends;
    graph_->OnEndDrag = [&](TObject*, TObject* t, int, int) { ends.push_back(t); };

    // A onto B: B shows both as data sets 1 (its own) and 2 (A's).
    graph_->DoEndDrag(target, 3, 4);
    const TXYZArray& merged = target->GetGraph().GetDataArray();
    ASSERT_TRUE(merged.HasZAxis());
    EXPECT_EQ(merged.X.GetDataType(), DT_DataSet);
    EXPECT_EQ(xyztest::Xs(merged), (std::vector<double>{1, 2}));
    EXPECT_TRUE(merged.Z[0] == original);
    EXPECT_TRUE(merged.Z[1] == source);
    EXPECT_TRUE(graph_->GetGraph().GetDataArray() == source) << "the source keeps its data";
    EXPECT_EQ(ends, std::vector<TObject*>{target});

    // A data-set source appends each of its sets.
    target->DoEndDrag(graph_, 0, 0);
    const TXYZArray& sets = graph_->GetGraph().GetDataArray();
    EXPECT_EQ(xyztest::Xs(sets), (std::vector<double>{1, 2, 3}));
    EXPECT_TRUE(sets.Z[0] == source);
    EXPECT_TRUE(sets.Z[1] == original);
    EXPECT_TRUE(sets.Z[2] == source);

    // A data-set target takes the source as one more set.
    TKZGraph* third = MakeGraph(form_.get(), 0);
    third->Plot(Sweep(3));
    third->DoEndDrag(graph_, 0, 0);
    EXPECT_EQ(xyztest::Xs(graph_->GetGraph().GetDataArray()), (std::vector<double>{1, 2, 3, 4}));

    // A drop on itself does nothing but end the drag.
    const TXYZArray mine = graph_->GetGraph().GetDataArray();
    graph_->DoEndDrag(graph_, 0, 0);
    EXPECT_TRUE(graph_->GetGraph().GetDataArray() == mine);
    EXPECT_EQ(ends.size(), 2u);
}

// ---------------------------------------------------------------------------
// Export

TEST_F(GraphControl, Export) {
    graph_->Plot(Sweep(30));
    LayerTest::Pump();
    qvtest::TempFolder folder;

    EXPECT_EQ(graph_->ExportGraphic(folder.File("graph.bmp").c_str()), 0);
    TBitmap back;
    back.LoadFromFile(folder.File("graph.bmp").c_str());
    ASSERT_EQ(back.GetWidth(), 300);
    ASSERT_EQ(back.GetHeight(), 200);
    const std::vector<TColor> cache = CachePixels(graph_);
    std::vector<TColor> saved;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 300; ++x) {
            saved.push_back(back.GetCanvas()->GetPixel(x, y));
        }
    }
    EXPECT_EQ(saved, cache);

    // ".JPG": a baseline JFIF of the cache's size.
    EXPECT_EQ(graph_->ExportGraphic(folder.File("graph.JPG").c_str()), 0);
    const std::vector<uint8_t> jpeg = qvtest::ReadBytes(folder.File("graph.JPG"));
    ASSERT_GT(jpeg.size(), 20u);
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    bool frameFound = false;
    for (size_t i = 2; i + 8 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            EXPECT_EQ(jpeg[i + 5] * 256 + jpeg[i + 6], 200) << "height";
            EXPECT_EQ(jpeg[i + 7] * 256 + jpeg[i + 8], 300) << "width";
            frameFound = true;
            break;
        }
    }
    EXPECT_TRUE(frameFound);

    for (const char* name : {"graph.png", "graph.gif", "graph"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(graph_->ExportGraphic(folder.File(name).c_str()), -1);
        EXPECT_FALSE(qvtest::PathExists(folder.File(name)));
    }

    // The clipboard gets the cache.
    auto previous = SetClipboardBackend(MakeMemoryClipboard());
    EXPECT_EQ(graph_->CopyToClipboard(), 0);
    TBitmap copied;
    copied.Assign(Clipboard());
    ASSERT_EQ(copied.GetWidth(), 300);
    ASSERT_EQ(copied.GetHeight(), 200);
    std::vector<TColor> clip;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 300; ++x) {
            clip.push_back(copied.GetCanvas()->GetPixel(x, y));
        }
    }
    EXPECT_EQ(clip, cache);
    SetClipboardBackend(previous);
}

TEST_F(GraphControl, MetafileExport) {
    graph_->Plot(Sweep(30));
    LayerTest::Pump();
    qvtest::TempFolder folder;
    const std::vector<TColor> cache = CachePixels(graph_);

    // Either metafile is the graph redrawn at the cache's size: drawn into
    // a bitmap of that size it shows what the cache shows.
    for (const char* name : {"graph.EMF", "graph.wmf"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(graph_->ExportGraphic(folder.File(name).c_str()), 0);
        const std::vector<uint8_t> bytes = qvtest::ReadBytes(folder.File(name));
        ASSERT_GT(bytes.size(), 100u);
        const bool enhanced = name[6] == 'E';
        if (enhanced) {
            EXPECT_EQ(bytes[0], 1);
            EXPECT_EQ(std::string(bytes.begin() + 40, bytes.begin() + 44), " EMF");
        } else {
            EXPECT_EQ(bytes[0], 0xD7);
            EXPECT_EQ(bytes[3], 0x9A);
        }
        TMetafile metafile;
        metafile.LoadFromFile(folder.File(name).c_str());
        EXPECT_EQ(metafile.GetEnhanced(), enhanced);
        EXPECT_EQ(metafile.GetWidth(), 300);
        EXPECT_EQ(metafile.GetHeight(), 200);
        TBitmap drawn;
        drawn.SetPixelFormat(pf32bit);
        drawn.SetSize(300, 200);
        drawn.GetCanvas()->StretchDraw(TRect(0, 0, 300, 200), &metafile);
        int same = 0;
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 300; ++x) {
                same += drawn.GetCanvas()->GetPixel(x, y) == cache[size_t(y) * 300 + x] ? 1 : 0;
            }
        }
        // The enhanced records redraw every pixel; the Windows records keep
        // all but what they cannot say (clip regions reset).
        if (enhanced) {
            EXPECT_EQ(same, 300 * 200);
        } else {
            EXPECT_GT(same, 300 * 200 * 95 / 100);
        }
    }

    // The clipboard: the enhanced metafile before the bitmap.
    auto previous = SetClipboardBackend(MakeMemoryClipboard());
    EXPECT_EQ(graph_->CopyToClipboard(), 0);
    const TClipboardData data = GetClipboardBackend()->Read();
    ASSERT_GE(data.formats.size(), 3u);
    EXPECT_EQ(data.formats[0].first, "image/emf");
    EXPECT_EQ(data.formats.back().first, "image/bmp");
    TMetafile pasted;
    pasted.Assign(Clipboard());
    EXPECT_EQ(pasted.GetWidth(), 300);
    SetClipboardBackend(previous);
}

} // namespace
