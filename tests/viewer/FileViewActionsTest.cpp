// The Graph page's toolbar of the file view window: what each action shows
// for the graphs' states after an idle update (down, up or off on its
// button), and what a press on a button does to the active graph, the
// multi-graph and the other windows.

#include "ShellTestSupport.h"
#include "tests/support/SourcePaths.h"

#include "BasePack/Views/KZZuroRova.h"

#include "platform/gui/ActnList.h"

#include <string>

using namespace shelltest;

namespace {

// A sweep in dB over MHz: the data allows only Cartesian and polar views.
TXYZArray Sweep(double slope) {
    return xyztest::SweepInDecibels({1000.0, 1500.0, 2000.0, 2500.0},
                                    {-3.0, -3.0 - slope, -9.0, -12.0});
}

// One graph per sub-array: the Z axis asks for it.
TXYZArray ThreeGraphs() {
    TXYZArray level(XYZ_X_AXIS | XYZ_Z_AXIS);
    level.X = xyztest::typed::Axis({1.0, 2.0, 3.0});
    for (int j = 0; j < 3; ++j) {
        level.Z.push_back(Sweep(1.0 + j));
    }
    level.Z.SetAxisFlags(level.Z.GetAxisFlags() | 0x80);
    return level;
}

// The toolbar as a user sees it: each button's caption and whether it is
// down, up or off (disabled), separators as "|".
std::string Toolbar(TQuarvelFileViewForm* view) {
    std::string text;
    for (int i = 0; i < view->ToolBar1->ButtonCount(); ++i) {
        TToolButton* button = view->ToolBar1->Buttons(i);
        text += i == 0 ? "" : ", ";
        if (button->GetStyle() == tbsSeparator) {
            text += "|";
            continue;
        }
        // The button shows what its action holds.
        auto* action = dynamic_cast<TCustomAction*>(button->GetAction());
        EXPECT_NE(action, nullptr) << button->GetName().c_str();
        if (action != nullptr) {
            EXPECT_EQ(button->GetDown(), action->GetChecked()) << action->GetName().c_str();
            EXPECT_EQ(button->GetEnabled(), action->GetEnabled()) << action->GetName().c_str();
        }
        text += button->GetCaption().std_str() + "=";
        text += !button->GetEnabled() ? "off" : button->GetDown() ? "down" : "up";
    }
    return text;
}

// The toolbar's text with the given buttons' states.
struct Bar {
    std::string panes = "off", link = "off";
    std::string cartesian = "up", polar = "up", cartesian3d = "up", spherical = "up";
    std::string readout = "up", zoom = "up", pan = "up", window = "up", rotate = "off",
                extents = "up";
    std::string xz = "off", yz = "off", xy = "off";

    std::string Text() const {
        return "Panes/Tabs=" + panes + ", Link Graph=" + link + ", |, Cartesian=" + cartesian +
               ", Polar=" + polar + ", Cartesian 3D=" + cartesian3d + ", Spherical=" + spherical +
               ", |, Cursor Readout=" + readout + ", Zoom=" + zoom + ", Pan=" + pan +
               ", Zoom Window=" + window + ", Rotate/Zoom=" + rotate + ", Zoom Extents=" + extents +
               ", |, XZ Cut=" + xz + ", YZ Cut=" + yz + ", XY Cut=" + xy;
    }
};

class FileViewActions : public viewertest::LayerFixture {
protected:
    void SetUp() override {
        LayerFixture::SetUp();
        TKZGraph::SetGraphMouseMode(GMM_None);
        frame = MakeFrame();
    }
    void TearDown() override {
        TKZGraph::SetGraphMouseMode(GMM_None);
        LayerFixture::TearDown();
    }

public:
    // A window showing its Graph page with the array plotted, as the load
    // plots it.
    TQuarvelFileViewForm* Plotted(const TXYZArray& array) {
        auto* view = NewForm<TQuarvelFileViewForm>(Application, AnsiString("plotted.dat"));
        view->GetMultiGraph()->Plot(array);
        return ShowGraphPage(view);
    }

    // The window of the pattern sample: a spherical view of 73 cuts.
    TQuarvelFileViewForm* Pattern() {
        auto* view = NewForm<TQuarvelFileViewForm>(
            Application, AnsiString(qvtest::Samples("/dipole_pattern.pat")));
        view->LoadFile();
        EXPECT_TRUE(WaitWhilePumping(
            [view] {
                return view->GetTableView() == nullptr || !view->GetTableView()->IsFilling();
            },
            60000));
        return ShowGraphPage(view);
    }

    static TQuarvelFileViewForm* ShowGraphPage(TQuarvelFileViewForm* view) {
        view->SetBounds(0, 0, 600, 400);
        view->PageControl1->SetActivePageIndex(1);
        Idle();
        return view;
    }

    // The loop's idle step: the showing buttons' actions update.
    static void Idle() {
        LayerTest::Pump();
        UpdateActionsOnIdle();
        LayerTest::Pump();
    }

protected:
    // A click on the button as a user gives it, its window in front, then
    // the idle step.
    static void Press(TToolButton* button) {
        GetParentForm(button)->BringToFront();
        LayerTest::Pump();
        viewertest::Click(button);
        Idle();
    }

    Frame* frame = nullptr;
};

TEST_F(FileViewActions, Update) {
    struct Case {
        const char* name;
        std::function<TQuarvelFileViewForm*(FileViewActions&)> open;
        std::function<void(TQuarvelFileViewForm*)> change;
        Bar bar;
    };
    const auto plotted = [](TXYZArray array) {
        return [array](FileViewActions& t) { return t.Plotted(array); };
    };
    const auto pattern = [](FileViewActions& t) { return t.Pattern(); };
    const auto graph = [](TQuarvelFileViewForm* view) {
        return view->GetMultiGraph()->GetGraph(0);
    };
    const auto mode = [](TGraphMouseMode m) {
        return [m](TQuarvelFileViewForm*) { TKZGraph::SetGraphMouseMode(m); };
    };
    // The pattern's data allows every view.
    Bar spherical;
    spherical.spherical = "down";
    spherical.rotate = spherical.xz = spherical.yz = spherical.xy = "up";
    Bar cartesian;
    cartesian.cartesian = "down";
    cartesian.cartesian3d = cartesian.spherical = "off";
    const auto with = [](Bar bar, std::string Bar::*field, const char* state) {
        bar.*field = state;
        return bar;
    };

    const Case cases[] = {
        {"a sweep allowing only Cartesian and polar views: no 3-D view, no cut, one graph",
         plotted(Sweep(1.0)), nullptr, cartesian},
        {"a polar view", plotted(Sweep(1.0)),
         [&](TQuarvelFileViewForm* v) { graph(v)->SetGraphType(GT_Polar); },
         with(with(cartesian, &Bar::cartesian, "up"), &Bar::polar, "down")},
        {"a Cartesian 3-D view turns but is not cut", pattern,
         [&](TQuarvelFileViewForm* v) { graph(v)->SetGraphType(GT_Cartesian3D); },
         with(with(with(with(with(spherical, &Bar::spherical, "up"), &Bar::cartesian3d, "down"),
                        &Bar::xz, "off"),
                   &Bar::yz, "off"),
              &Bar::xy, "off")},
        {"the pattern sample draws spherical: turning and cuts", pattern, nullptr, spherical},
        {"a cut axis shows its button down", pattern,
         [&](TQuarvelFileViewForm* v) {
             graph(v)->SetYCut(GCT_Negative);
             graph(v)->SetZCut(GCT_Positive);
         },
         with(with(spherical, &Bar::xz, "down"), &Bar::xy, "down")},
        {"the readout mode", plotted(Sweep(1.0)), mode(GMM_Marker),
         with(cartesian, &Bar::readout, "down")},
        {"the zoom mode", plotted(Sweep(1.0)), mode(GMM_XYZoom),
         with(cartesian, &Bar::zoom, "down")},
        {"the pan mode", plotted(Sweep(1.0)), mode(GMM_XYPan), with(cartesian, &Bar::pan, "down")},
        {"the zoom window mode", plotted(Sweep(1.0)), mode(GMM_ZoomRect),
         with(cartesian, &Bar::window, "down")},
        {"the turning mode on a spherical view", pattern, mode(GMM_Rotate3D),
         with(spherical, &Bar::rotate, "down")},
        {"three graphs show as panes at first; linking is offered", plotted(ThreeGraphs()), nullptr,
         with(with(cartesian, &Bar::panes, "down"), &Bar::link, "up")},
        {"three graphs on tabs, the active one linked", plotted(ThreeGraphs()),
         [&](TQuarvelFileViewForm* v) {
             v->GetMultiGraph()->SetMultiGraphType(MGT_Tabs);
             graph(v)->SetLinked(1);
         },
         with(with(cartesian, &Bar::panes, "up"), &Bar::link, "down")},
        {"a window before its file loads: one graph without data, drawn Cartesian",
         [](FileViewActions&) {
             return ShowGraphPage(
                 NewForm<TQuarvelFileViewForm>(Application, AnsiString("unloaded.dat")));
         },
         nullptr, with(Bar{}, &Bar::cartesian, "down")},
        {"a window whose multi-graph is gone acts on nothing", plotted(Sweep(1.0)),
         [](TQuarvelFileViewForm* v) { delete v->GetMultiGraph(); }, cartesian},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TKZGraph::SetGraphMouseMode(GMM_None);
        TQuarvelFileViewForm* view = c.open(*this);
        if (c.change) {
            c.change(view);
            Idle();
        }
        EXPECT_EQ(Toolbar(view), c.bar.Text());
        view->Release();
        LayerTest::Pump();
    }

    // Panes chosen by the update are the multi-graph's layout now, as if the
    // user had chosen them.
    TQuarvelFileViewForm* view = Plotted(ThreeGraphs());
    EXPECT_EQ(view->GetMultiGraph()->GetMultiGraphType(), MGT_Panes);
    // The actions of the Graph page, as the toolbar holds them.
    ASSERT_EQ(view->ActionList1->GetActionCount(), 15);
    for (int i = 0; i < view->ActionList1->GetActionCount(); ++i) {
        auto* action = dynamic_cast<TAction*>(view->ActionList1->Actions(i));
        ASSERT_NE(action, nullptr);
        SCOPED_TRACE(action->GetName().c_str());
        EXPECT_EQ(action->GetCategory(), "Veiwer");
        EXPECT_EQ(action->GetHint(), action->GetCaption() + "|" + action->GetCaption());
    }
    const std::pair<TToolButton*, int> images[] = {
        {view->ToolButton16, 32}, {view->ToolButton18, 31}, {view->ToolButton1, 10},
        {view->ToolButton2, 11},  {view->ToolButton3, 12},  {view->ToolButton4, 13},
        {view->ToolButton6, 16},  {view->ToolButton7, 14},  {view->ToolButton8, 15},
        {view->ToolButton9, 6},   {view->ToolButton10, 17}, {view->ToolButton11, 27},
        {view->ToolButton13, 20}, {view->ToolButton14, 21}, {view->ToolButton15, 22},
    };
    for (const auto& [button, image] : images) {
        EXPECT_EQ(button->GetImageIndex(), image) << button->GetName().c_str();
        EXPECT_LT(image, view->ImageList1->GetCount());
    }
}

TEST_F(FileViewActions, Execute) {
    // Three presses on "XZ Cut" of a spherical view: positive, negative, none;
    // the button is down for the first two.
    TQuarvelFileViewForm* pattern = Pattern();
    TKZGraph* sphere = pattern->GetMultiGraph()->GetActiveGraph();
    const std::pair<TCutType, const char*> cuts[] = {
        {GCT_Positive, "down"}, {GCT_Negative, "down"}, {GCT_None, "up"}};
    for (const auto& [cut, state] : cuts) {
        Press(pattern->ToolButton13);
        EXPECT_EQ(sphere->GetYCut(), cut);
        EXPECT_EQ(sphere->GetXCut(), GCT_None);
        EXPECT_EQ(sphere->GetZCut(), GCT_None);
        EXPECT_EQ(pattern->ToolButton13->GetDown(), std::string(state) == "down");
    }
    // Graph types, and zoom to extents after the scales were fixed.
    Press(pattern->ToolButton1);
    EXPECT_EQ(sphere->GetActualGraphType(), GT_Cartesian);
    EXPECT_TRUE(pattern->ToolButton1->GetDown());
    EXPECT_FALSE(pattern->ToolButton4->GetDown());
    EXPECT_FALSE(pattern->ToolButton13->GetEnabled());
    const TGraphAxisScaleHeader& x = sphere->GetGraph().XScale.GetHeader();
    const double automaticMax = x.ScaleMax;
    const double automaticMin = x.ScaleMin;
    sphere->GetGraph().SetScale(90.0, 0.0, 10.0, -20.0);
    sphere->InvalidateGraph();
    ASSERT_EQ(x.ScaleMax, 90.0);
    Press(pattern->ToolButton11);
    EXPECT_NE(x.AutoMax, 0);
    EXPECT_EQ(x.ScaleMax, automaticMax);
    EXPECT_EQ(x.ScaleMin, automaticMin);
    Press(pattern->ToolButton3);
    EXPECT_EQ(sphere->GetActualGraphType(), GT_Cartesian3D);
    EXPECT_TRUE(pattern->ToolButton10->GetEnabled());

    // A mode chosen in one window shows in the other's toolbar.
    TQuarvelFileViewForm* three = Plotted(ThreeGraphs());
    Press(pattern->ToolButton10);
    EXPECT_EQ(TKZGraph::GetGraphMouseMode(), GMM_Rotate3D);
    EXPECT_TRUE(pattern->ToolButton10->GetDown());
    EXPECT_TRUE(three->ToolButton10->GetDown()) << "shared, though disabled there";
    Press(three->ToolButton8);
    EXPECT_EQ(TKZGraph::GetGraphMouseMode(), GMM_XYPan);
    EXPECT_TRUE(pattern->ToolButton8->GetDown());
    EXPECT_FALSE(pattern->ToolButton10->GetDown());
    Press(pattern->ToolButton6);
    EXPECT_TRUE(three->ToolButton6->GetDown());
    EXPECT_FALSE(three->ToolButton8->GetDown());

    // Panes and tabs: the first update takes the layout as panes, a press
    // puts the graphs on tabs, another back into their panes.
    TKZMultiGraph* multi = three->GetMultiGraph();
    EXPECT_TRUE(three->ToolButton16->GetDown());
    Press(three->ToolButton16);
    EXPECT_EQ(multi->GetMultiGraphType(), MGT_Tabs);
    EXPECT_TRUE(multi->GetPageControl()->GetVisible());
    EXPECT_FALSE(three->ToolButton16->GetDown());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(multi->GetGraph(i)->GetParent(), multi->GetPageControl()->Pages(i));
    }
    Press(three->ToolButton16);
    EXPECT_EQ(multi->GetMultiGraphType(), MGT_Panes);
    EXPECT_FALSE(multi->GetPageControl()->GetVisible());
    EXPECT_TRUE(three->ToolButton16->GetDown());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(multi->GetGraph(i)->GetParent(), multi->GetGraphParent(i));
    }

    // Link: with none linked, linking one links all three; a second press
    // unlinks the active one.
    Press(three->ToolButton18);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(multi->GetGraph(i)->GetLinked(), 0) << i;
    }
    EXPECT_TRUE(three->ToolButton18->GetDown());
    Press(three->ToolButton18);
    EXPECT_EQ(multi->GetGraph(0)->GetLinked(), 0);
    EXPECT_NE(multi->GetGraph(1)->GetLinked(), 0);
    EXPECT_FALSE(three->ToolButton18->GetDown());

    // A click on graph 2 of three makes the toolbar act on it: it shows its
    // type, and the presses change it alone.
    TKZGraph* first = multi->GetGraph(0);
    TKZGraph* second = multi->GetGraph(1);
    TKZGraph* third = multi->GetGraph(2);
    for (TKZGraph* graph : {first, second, third}) {
        graph->SetLinked(0);
    }
    first->SetGraphType(GT_Polar);
    Idle();
    EXPECT_TRUE(three->ToolButton2->GetDown()) << "graph 1 is active";
    viewertest::Click(second);
    Idle();
    EXPECT_EQ(multi->GetActiveGraphIndex(), 1);
    EXPECT_TRUE(three->ToolButton1->GetDown());
    EXPECT_FALSE(three->ToolButton2->GetDown());
    Press(three->ToolButton2);
    EXPECT_EQ(second->GetActualGraphType(), GT_Polar);
    EXPECT_EQ(third->GetActualGraphType(), GT_Cartesian);
    EXPECT_TRUE(three->ToolButton2->GetDown());
    Press(three->ToolButton1);
    EXPECT_EQ(second->GetActualGraphType(), GT_Cartesian);
    EXPECT_EQ(first->GetActualGraphType(), GT_Polar);
    EXPECT_TRUE(three->ToolButton1->GetDown());
}

} // namespace
