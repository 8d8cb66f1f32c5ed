// The graph object and its plot pipeline on small trees: what is counted,
// named, hidden, scaled and offered, and which thread may do it.

#include "BasePack/Graph/Graph.h"
#include "platform/gui/UIThread.h"
#include "tests/support/TestTrees.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

namespace {

// A frequency sweep in dB: x0, x0 + 1, ... with the values given.
TXYZArray Curve(std::vector<double> values, double x0 = 100.0) {
    // The number of x values is taken from the number of y values, so a curve of any length gets
    // matching axes; three values run from 100 to 102.
    return xyztest::SweepInDecibels(xyztest::Steps(x0, 1, values.size()), values);
}

// Children of one level at x0, x0 + dx... MHz.
TXYZArray Level(const std::vector<TXYZArray>& children, double x0 = 2400.0, double dx = 50.0) {
    // Child k sits at x0 + k * dx. The tests read these positions back as trace names, so two
    // children with the default arguments are expected as "2400 MHz" and "2450 MHz".
    return xyztest::described::Level(xyztest::Steps(x0, dx, children.size()), children,
                                     xyztest::kMegahertz);
}

// n curves of three points; curve k runs from k to k + 2.
TXYZArray Traces(int n) {
    std::vector<TXYZArray> curves;
    for (int k = 0; k < n; ++k) {
        // The explicit double(k) is needed because a non-constant int in a braced list of doubles
        // is a narrowing conversion and does not compile. Traces(3) holds the values 0 to 4 in
        // all.
        curves.push_back(Curve({double(k), k + 1.0, k + 2.0}));
    }
    return Level(curves);
}

// Walks the whole trace list, not the first NumTraces entries. The list can be longer than the
// count after a smaller plot, so the result then also holds names of traces no longer shown.
std::vector<AnsiString> Names(const TGraph& g) {
    std::vector<AnsiString> names;
    for (const TTraceInfo& t : g.TraceInfo) {
        names.push_back(t.GetName());
    }
    return names;
}

std::vector<bool> Hidden(const TGraph& g) {
    std::vector<bool> hidden;
    for (const TTraceInfo& t : g.TraceInfo) {
        hidden.push_back(t.IsHidden());
    }
    return hidden;
}

// Builds a path of array type with one child index per level, outermost first: {1} leads to the
// second child of the top level.
TDataPath ArrayPath(std::vector<unsigned int> entries) {
    TDataPath p;
    p.SetType(XYZV_Array);
    p.resize(static_cast<unsigned int>(entries.size()));
    for (unsigned int i = 0; i < entries.size(); ++i) {
        p[i] = entries[i];
    }
    return p;
}

// Turns a refused call into its message, so a test can compare texts. Exceptions of other types
// pass through, and a call that succeeds gives a text that no expected message equals.
AnsiString MessageOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const TKZExceptions& e) {
        return e.GetErrorMessage();
    }
    return "no exception";
}

} // namespace

// ---------------------------------------------------------------------------
// Pipeline

TEST(GraphPipeline, NewGraphIsEmpty) {
    const TGraph g;
    EXPECT_EQ(g.NumTraces, 0);
    EXPECT_TRUE(g.TraceInfo.empty());
    EXPECT_EQ(g.GetDataPath().GetType(), XYZV_Array);
    EXPECT_EQ(g.GetDataPath().size(), 0u);
    EXPECT_EQ(g.GetGraphType(), GT_Default);
    // One bit per graph type, type n at bit n: 0x3F has bits 0 to 5 set, so a graph without data
    // offers six types.
    EXPECT_EQ(g.GetAllowedGraphTypes(), 0x3F);
    EXPECT_TRUE(g.YScale.Stepped);
    EXPECT_TRUE(g.YScale.NoZeroScale);
    EXPECT_FALSE(g.XScale.Stepped);
    EXPECT_FALSE(g.IsGraphValid());
}

// Follows one plot through counting, naming, labelling, type choice and scaling. Nothing is
// painted, which is why the graph is still not valid at the end.
TEST(GraphPipeline, PlotCountsNamesAndScalesTheTraces) {
    TGraph g;
    g.Plot(Level({Curve({1, 5, 2}), Curve({-3, 0, 7})}));
    EXPECT_EQ(g.NumTraces, 2);
    EXPECT_EQ(g.NumVisibleTraces, 2);
    ASSERT_EQ(g.TraceInfo.size(), 2u);
    // The parentheses around the vector keep the preprocessor from splitting its braced list at
    // the comma into further macro arguments.
    EXPECT_EQ(Names(g), (std::vector<AnsiString>{"2400 MHz", "2450 MHz"}));
    // New traces: everything automatic.
    EXPECT_EQ(g.TraceInfo[1].Color, -1);
    EXPECT_EQ(g.TraceInfo[1].LineStyle, -1);
    EXPECT_EQ(g.TraceInfo[1].Flags, 0);
    // Labels follow the leaves' captions.
    EXPECT_EQ(g.XLabel, "Frequency  (MHz)");
    EXPECT_EQ(g.YLabel, "Gain  (dB)");
    // Frequency sweeps are Cartesian graphs.
    EXPECT_EQ(g.AutoGraphType, GT_Cartesian);
    EXPECT_EQ(g.GetActualGraphType(), GT_Cartesian);
    EXPECT_NE(g.GetAllowedGraphTypes() & (1 << GT_Cartesian), 0);
    // Data from -3 to 7 on a stepped Y axis; X from 100 to 102.
    EXPECT_EQ(g.YScale.DataMin, -3.0);
    EXPECT_EQ(g.YScale.DataMax, 7.0);
    EXPECT_EQ(g.YScale.ScaleMin, -3.0);
    EXPECT_EQ(g.YScale.ScaleMax, 7.0);
    EXPECT_EQ(g.YScale.Step, 1.0);
    EXPECT_EQ(g.XScale.ScaleMin, 100.0);
    EXPECT_EQ(g.XScale.ScaleMax, 102.0);
    EXPECT_FALSE(g.IsGraphValid());
}

TEST(GraphPipeline, ValuesThatAreNotFiniteAreLeftOutOfTheScales) {
    TGraph g;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // One NaN, one positive and one negative infinity leave the finite values 1, 4 and 2, hence a
    // data range of 1 to 4.
    g.Plot(Level({Curve({1, nan, 4}), Curve({inf, 2, -inf})}));
    EXPECT_EQ(g.YScale.DataMin, 1.0);
    EXPECT_EQ(g.YScale.DataMax, 4.0);
    // The drawn ends are checked as well as the data range, because a single infinity or NaN in
    // them would spoil each position computed from the scale.
    EXPECT_TRUE(std::isfinite(g.YScale.ScaleMin));
    EXPECT_TRUE(std::isfinite(g.YScale.ScaleMax));
}

TEST(GraphPipeline, SameArrayTwiceRunsThePipelineOnce) {
    TGraph g;
    const TXYZArray a = Traces(2);
    // This first run clears the flag, so it has to come before the flag is set by hand below. The
    // flag then serves as a marker: still set after the second Plot means the pipeline did not run
    // again.
    g.Plot(a);
    // Only painting sets the flag and only a pipeline run clears it.
    g.GraphValid = true;
    g.Plot(a);
    EXPECT_TRUE(g.IsGraphValid());
    g.Plot(Traces(3));
    EXPECT_FALSE(g.IsGraphValid());
    EXPECT_EQ(g.NumTraces, 3);
}

TEST(GraphPipeline, ArrayWithoutGraphableLeafEmptiesTheGraph) {
    TGraph g;
    g.Plot(Traces(2));
    // Set after the first plot, so that the empty plot below has an outer label and a title to
    // keep while it blanks the X and Y labels.
    g.ZLabel = "Outer";
    g.SetTitle("Kept");
    g.GraphValid = true;
    TXYZArray nothing;
    // A node of the Z axis kind without children holds no curve at all, so there is nothing to
    // graph.
    nothing.SetArrayType(XYZ_Z_AXIS);
    g.Plot(nothing);
    EXPECT_EQ(g.NumTraces, 0);
    EXPECT_EQ(g.NumVisibleTraces, 0);
    EXPECT_EQ(g.XLabel, "");
    EXPECT_EQ(g.YLabel, "");
    EXPECT_EQ(g.ZLabel, "Outer");
    EXPECT_EQ(g.GetTitle(), "Kept");
    // The two entries outlive the traces they describe. Code that walks the list must therefore go
    // by NumTraces, which is 0 here.
    EXPECT_EQ(g.TraceInfo.size(), 2u);
    EXPECT_FALSE(g.IsGraphValid());
    EXPECT_EQ(g.GetDataArray().size(), 0u);
    EXPECT_EQ(g.GetTransposedArray().size(), 0u);
    EXPECT_EQ(g.GetPlottedArray().size(), 0u);
}

// Two results come from one flag word. In these cases bits 12 to 15 decide the automatic type: 1
// gives polar, 5 radar, and 0, 7 and 15 Cartesian. The forbidding bits clear bits of the mask
// 0x3F: 0x00500 sets bits 8 and 10, which takes out types 0 and 2 and leaves 0x3A.
TEST(GraphPipeline, AxisFlagsGiveTheAutomaticAndAllowedTypes) {
    struct Case {
        int32_t flags;
        TGraphType automatic;
        uint16_t allowed;
    };
    const Case cases[] = {
        {0x60C00, GT_Cartesian, 0x03},
        {0x61C00, GT_Polar, 0x03},
        {0xE0F00, GT_Cartesian, 0x40},
        // Types the engine does not know are drawn as Cartesian graphs.
        {0x67C00, GT_Cartesian, 0x03},
        {0x6FC00, GT_Cartesian, 0x03},
        {0x65C00, GT_Radar, 0x03},
        // Bits 8 to 11 forbid the first four types, 17 and 18 the last two.
        {0x00500, GT_Cartesian, 0x3A},
        {0x20000, GT_Cartesian, 0x2F},
    };
    for (const Case& c : cases) {
        // A new graph for each case, so that no type or mask is carried over from the case before.
        TGraph g;
        TXYZArray a = Traces(1);
        // The flags go on the X axis of the top node, the level above the curve, and must be in
        // place before the array is handed to the graph.
        a.X.SetAxisFlags(c.flags);
        g.ApplyPathAndPlot(a);
        EXPECT_EQ(g.AutoGraphType, c.automatic) << std::hex << c.flags;
        EXPECT_EQ(g.GetActualGraphType(), c.automatic) << std::hex << c.flags;
        EXPECT_EQ(g.GetAllowedGraphTypes(), c.allowed) << std::hex << c.flags;
    }
}

TEST(GraphPipeline, ChosenTypeWinsOverTheData) {
    TGraph g;
    TXYZArray a = Traces(2);
    // These flags set all six forbidding bits, yet the spherical type chosen next is still the one
    // in effect: the mask says what is offered, and does not override a choice already made.
    a.X.SetAxisFlags(0xE0F00);
    g.SetGraphType(GT_Spherical);
    g.ApplyPathAndPlot(a);
    EXPECT_EQ(g.GetActualGraphType(), GT_Spherical);
    // Going back to the default type brings the automatic one into effect at once, without another
    // plot.
    g.SetGraphType(GT_Default);
    EXPECT_EQ(g.GetActualGraphType(), GT_Cartesian);
    // A stored type beyond the known ones is drawn as a Cartesian graph.
    g.SetGraphType(static_cast<TGraphType>(9));
    EXPECT_EQ(g.GetGraphType(), 9);
    EXPECT_EQ(g.GetActualGraphType(), GT_Cartesian);
}

TEST(GraphPipeline, TraceListGrowsButNeverShrinks) {
    TGraph g;
    g.Plot(Traces(5));
    // Traces 3 and 4 are given settings and then drop out of the next, smaller plot. Their entries
    // have to survive it, or the user's colours and line styles would be lost whenever the data
    // shrinks for a while.
    g.TraceInfo[3].Color = 0x123456;
    g.TraceInfo[4].LineStyle = 7;
    g.Plot(Traces(3));
    EXPECT_EQ(g.NumTraces, 3);
    ASSERT_EQ(g.TraceInfo.size(), 5u);
    EXPECT_EQ(g.TraceInfo[3].Color, 0x123456);
    EXPECT_EQ(g.TraceInfo[4].LineStyle, 7);
}

TEST(GraphPipeline, AutomaticLabelsFollowTheDataOthersStay) {
    TGraph g;
    g.XLabel = "Mine";
    // The flags are in the order X, Y, Z, so this fixes the X label and leaves the other two to
    // the data.
    g.SetAutoLabelFlags({false, true, true});
    g.Plot(Traces(2));
    EXPECT_EQ(g.XLabel, "Mine");
    EXPECT_EQ(g.YLabel, "Gain  (dB)");
    // Turning the flag back on replaces the user's text immediately, from the data already
    // plotted.
    g.SetAutoLabelFlags({true, true, true});
    EXPECT_EQ(g.XLabel, "Frequency  (MHz)");
}

TEST(GraphPipeline, ThreeDimensionalArrayScalesTheZAxisByTheOuterLevel) {
    TGraph g;
    // The three curves stand at 10, 15 and 20 on the outer level, and that level's X axis supplies
    // both the range and the caption of Z.
    g.Plot(Level({Curve({1, 2, 3}), Curve({2, 3, 4}), Curve({3, 4, 5})}, 10.0, 5.0));
    EXPECT_EQ(g.ZLabel, "Frequency  (MHz)");
    EXPECT_EQ(g.ZScale.DataMin, 10.0);
    EXPECT_EQ(g.ZScale.DataMax, 20.0);
}

// ---------------------------------------------------------------------------
// Hiding

TEST(GraphHiding, AutoHideModes) {
    struct Case {
        TAutoHideMode mode;
        int n;
        std::vector<bool> hidden;
        int visible;
    };
    const Case cases[] = {
        {AHM_FirstN, 2, {false, false, true, true}, 2},
        {AHM_LastN, 1, {true, true, true, false}, 1},
        // More than there are: nothing to hide.
        {AHM_LastN, 9, {false, false, false, false}, 4},
        {AHM_OnlyN, 2, {true, true, false, true}, 1},
        {AHM_ShowAll, 0, {false, false, false, false}, 4},
    };
    for (const Case& c : cases) {
        TGraph g;
        g.Plot(Traces(4));
        // Trace 1 is hidden beforehand to show that a mode overwrites earlier flags: the first two
        // of AHM_FirstN and all four of AHM_ShowAll come out visible, trace 1 included.
        g.TraceInfo[1].Flags |= TIF_Hidden;
        g.SetAutoHideMode(c.mode, c.n);
        g.CountVisibleTraces();
        EXPECT_EQ(Hidden(g), c.hidden) << int(c.mode) << " " << c.n;
        EXPECT_EQ(g.NumVisibleTraces, c.visible) << int(c.mode) << " " << c.n;
        int n = 0;
        EXPECT_EQ(g.GetAutoHideMode(n), c.mode);
        EXPECT_EQ(n, c.n);
    }
}

TEST(GraphHiding, NoVisibleTraceShowsTheFirstAfterTheNextCount) {
    TGraph g;
    g.Plot(Traces(3));
    // Index 7 does not exist among three traces, so each one is hidden. Setting the mode does not
    // correct this by itself.
    g.SetAutoHideMode(AHM_OnlyN, 7);
    EXPECT_EQ(Hidden(g), (std::vector<bool>{true, true, true}));
    // The next full count hides them all again, then shows the first.
    g.CountTracesAndGetAutoSettings();
    EXPECT_EQ(Hidden(g), (std::vector<bool>{false, true, true}));
    EXPECT_EQ(g.NumVisibleTraces, 1);
}

TEST(GraphHiding, HideFlagsApplyToCountedTracesOnly) {
    TGraph g;
    g.Plot(Traces(3));
    // Five flags meet three traces: the first three are applied and the rest dropped, without
    // growing the list. Only the middle trace stays visible.
    g.SetTraceHideFlags({true, false, true, true, true});
    EXPECT_EQ(Hidden(g), (std::vector<bool>{true, false, true}));
    EXPECT_EQ(g.NumVisibleTraces, 1);
}

TEST(GraphHiding, HiddenTracesLeaveTheScaleWhenAskedTo) {
    TGraph g;
    g.AutoScaleToVisible = true;
    // The entries are made before there is any data. The plot keeps existing entries, so trace 1
    // is already hidden when the scales are first worked out, and its 50 to 70 stay out of the
    // range.
    g.TraceInfo.resize(2);
    g.TraceInfo[1].Flags |= TIF_Hidden;
    g.Plot(Level({Curve({0, 1, 2}), Curve({50, 60, 70})}));
    EXPECT_EQ(g.YScale.DataMax, 2.0);
    g.AutoScaleToVisible = false;
    // The count is run again here because it also works out the scales; it takes the hidden curve
    // back in and raises the maximum to 70.
    g.CountTracesAndGetAutoSettings();
    EXPECT_EQ(g.YScale.DataMax, 70.0);
}

TEST(GraphHiding, MissingTraceEntriesActAsNewTraces) {
    // The list can be shorter than the count (a settings stream sets it):
    // the missing traces count as visible, automatic traces.
    TGraph g;
    g.Plot(Traces(4));
    g.TraceInfo.resize(1);
    g.TraceInfo[0].Flags |= TIF_Hidden;
    // Four traces are counted but one entry exists, and that one is hidden: 4 - 1 = 3 visible.
    g.CountVisibleTraces();
    EXPECT_EQ(g.NumVisibleTraces, 3);
    g.SetAutoHideMode(AHM_FirstN, 0);
    // Shows trace 0 again. The three flags for traces without an entry have nowhere to go, so
    // those traces still count as visible and the total is 4.
    g.SetTraceHideFlags({false, true, true, true});
    EXPECT_EQ(g.TraceInfo.size(), 1u);
    EXPECT_EQ(g.NumVisibleTraces, 4);
}

// ---------------------------------------------------------------------------
// Legend names

TEST(GraphLegendNames, SingleTraceHasNoNameUnlessANodeAboveNamesIt) {
    TGraph g;
    g.Plot(Curve({1, 2, 3}));
    ASSERT_EQ(g.TraceInfo.size(), 1u);
    EXPECT_EQ(g.TraceInfo[0].DefaultName, "");
    // The same curve one level down takes its name from its position on that level, even as an
    // only child.
    g.Plot(Level({Curve({1, 2, 3})}));
    EXPECT_EQ(g.TraceInfo[0].DefaultName, "2400 MHz");
}

TEST(GraphLegendNames, NestedLevelsAddTheOuterValueAsSuffix) {
    TGraph g;
    const TXYZArray inner = Level({Curve({1, 2}), Curve({3, 4})}, 0.0, 90.0);
    // The inner level varies fastest: both inner positions are listed for 10 MHz before those for
    // 20 MHz, with the outer value in brackets.
    g.Plot(Level({inner, inner}, 10.0, 10.0));
    EXPECT_EQ(Names(g), (std::vector<AnsiString>{"0 MHz(10 MHz)", "90 MHz(10 MHz)", "0 MHz(20 MHz)",
                                                 "90 MHz(20 MHz)"}));
}

TEST(GraphLegendNames, LevelWithoutXNumbersChildrenOfOneKind) {
    TXYZArray loss = Curve({1, 2});
    loss.Y.SetAxisInfo(DT_Loss, UT_Default, UM_None, AF_Decibel);
    TXYZArray vswr = Curve({3, 4});
    vswr.Y.SetAxisInfo(DT_VSWR, UT_None, UM_None, 0);
    // Children are added but no X values, so there is no position to name them by. The names come
    // from the kind of each curve's Y axis instead.
    TXYZArray mixed(XYZ_Z_AXIS);
    mixed.Z.push_back(loss);
    mixed.Z.push_back(vswr);
    TGraph g;
    g.Plot(mixed);
    EXPECT_EQ(Names(g), (std::vector<AnsiString>{"Loss", "VSWR"}));

    TXYZArray same(XYZ_Z_AXIS);
    // Two curves of one kind would share a name, so a number counted from 1 is appended.
    same.Z.push_back(vswr);
    same.Z.push_back(vswr);
    TGraph h;
    h.Plot(same);
    EXPECT_EQ(Names(h), (std::vector<AnsiString>{"VSWR1", "VSWR2"}));
}

TEST(GraphLegendNames, LegendLabelOfTheDataAndUserNamesWin) {
    TXYZArray tree = Traces(2);
    // A label carried by the curve's own Y axis takes the place of the name made from its
    // position; its neighbour without a label keeps the position.
    tree.Z[1].Y.SetGraphLegendLabel("Reference");
    TGraph g;
    g.Plot(tree);
    EXPECT_EQ(Names(g), (std::vector<AnsiString>{"2400 MHz", "Reference"}));
    g.TraceInfo[0].UserName = "Mine";
    g.TraceInfo[0].Flags |= TIF_UserNamed;
    // A recount renews DefaultName and leaves the user's name alone, so the automatic name is
    // still there underneath.
    g.CountTracesAndGetAutoSettings();
    EXPECT_EQ(Names(g), (std::vector<AnsiString>{"Mine", "Reference"}));
    EXPECT_EQ(g.TraceInfo[0].DefaultName, "2400 MHz");
}

// ---------------------------------------------------------------------------
// Data path and level order

TEST(GraphDataPath, PathSelectsTheSubArrayAndIsClampedOnlyInACopy) {
    TGraph g;
    // The groups hold 1, 2 and 3 curves, six in all, so the trace count alone tells which group a
    // path has picked.
    g.Plot(Level({Traces(1), Traces(2), Traces(3)}));
    EXPECT_EQ(g.NumTraces, 6);

    EXPECT_TRUE(g.SetDataPath(ArrayPath({1})));
    EXPECT_EQ(g.NumTraces, 2);
    // The result says whether something changed; setting the same path again gives false.
    EXPECT_FALSE(g.SetDataPath(ArrayPath({1})));

    // The top level has children 0 to 2, so 5 is followed as 2 and shows the three curves there.
    // The stored path keeps the 5 that was asked for.
    EXPECT_TRUE(g.SetDataPath(ArrayPath({5})));
    EXPECT_EQ(g.NumTraces, 3);
    EXPECT_EQ(g.GetDataPath()[0], 5u);
    EXPECT_EQ(g.GetValidDataPath()[0], 2u);
}

TEST(GraphDataPath, PathOnlyStoresWithoutPlotting) {
    TGraph g;
    g.Plot(Level({Traces(1), Traces(2)}));
    EXPECT_TRUE(g.SetDataPathOnly(ArrayPath({0})));
    // Still all 1 + 2 curves: the path is stored, but the plotted array is the one from before.
    EXPECT_EQ(g.NumTraces, 3);
    EXPECT_FALSE(g.SetDataPathOnly(ArrayPath({0})));
    // The bridge unchanged and the path new: only the path stage reruns.
    EXPECT_TRUE(g.SetTransposeAndDataPath(g.GetTranspose(), ArrayPath({1})));
    EXPECT_EQ(g.NumTraces, 2);
    EXPECT_FALSE(g.SetTransposeAndDataPath(g.GetTranspose(), ArrayPath({1})));
}

TEST(GraphDataPath, GraphPathStaysAnArrayPath) {
    TGraph g;
    g.Plot(Traces(2));
    TDataPath value;
    value.SetType(XYZV_XValue);
    value.resize(2);
    // The list needs elements of one type and each lambda has a type of its own, so they are
    // wrapped in std::function. All three setters must refuse the path before storing anything, as
    // the checks after the loop show.
    for (auto call :
         {std::function<void()>([&] { g.SetDataPath(value); }),
          std::function<void()>([&] { g.SetDataPathOnly(value); }), std::function<void()>([&] {
              g.SetTransposeAndDataPath(TTranspositionBridge(), value);
          })}) {
        EXPECT_EQ(MessageOf(call), "DataPath is not array type.");
    }
    EXPECT_EQ(g.GetDataPath().GetType(), XYZV_Array);
    EXPECT_EQ(g.GetDataPath().size(), 0u);
}

TEST(GraphDataPath, LevelOrderTransposesBeforeThePathIsFollowed) {
    // Two outer values by three inner values by curves: swapped, the graph
    // shows three groups of two.
    const TXYZArray inner = Level({Traces(1), Traces(1), Traces(1)}, 1.0, 1.0);
    TGraph g;
    g.Plot(Level({inner, inner}, 10.0, 10.0));
    ASSERT_TRUE(g.SetDataPath(ArrayPath({0})));
    // Path {0} picks the first outer value, below which lie the three inner ones.
    EXPECT_EQ(g.GetPlottedArray().size(), 3u);

    TTranspositionBridge swap;
    // Position k of the bridge names the level that moves there, so {1, 0} exchanges the two outer
    // levels. The path {0} is unchanged but now picks one of three groups and finds two entries in
    // it.
    swap.push_back(1);
    swap.push_back(0);
    EXPECT_TRUE(g.SetTranspose(swap));
    EXPECT_EQ(g.GetTransposedArray().size(), 3u);
    EXPECT_EQ(g.GetPlottedArray().size(), 2u);
    EXPECT_EQ(g.NumTraces, 2);
    EXPECT_FALSE(g.SetTranspose(swap));

    // A bridge that does not fit the data is validated in a copy only.
    TTranspositionBridge bad;
    // There is no level 7. The stored bridge keeps both entries, while the validated copy is left
    // with one.
    bad.push_back(7);
    bad.push_back(0);
    EXPECT_TRUE(g.SetTransposeOnly(bad));
    EXPECT_EQ(g.GetTranspose().size(), 2u);
    EXPECT_EQ(g.GetValidTranspose().size(), 1u);
}

// ---------------------------------------------------------------------------
// Clearing, scales, settings

TEST(GraphClear, RemovesAnEntryAndIgnoresAnIndexOutOfRange) {
    TGraph g;
    g.Plot(Traces(3));
    g.GraphValid = true;
    // With three traces index 7 is out of range. The flag set above shows that the call left even
    // the painted state alone.
    g.Clear(7);
    EXPECT_EQ(g.NumTraces, 3);
    EXPECT_TRUE(g.IsGraphValid());
    g.Clear(1);
    EXPECT_EQ(g.NumTraces, 2);
    EXPECT_EQ(g.NumVisibleTraces, 0);
    EXPECT_FALSE(g.IsGraphValid());
    // The index -1 stands for everything and empties the graph.
    g.Clear(-1);
    EXPECT_EQ(g.NumTraces, 0);
    EXPECT_EQ(g.GetPlottedArray().size(), 0u);
}

TEST(GraphScale, SetScaleFixesTheRangeAndAutoScaleFreesIt) {
    TGraph g;
    g.Plot(Traces(2));
    // The order is X maximum, Y maximum, X minimum, Y minimum: both upper ends come first.
    g.SetScale(50.0, 8.0, 10.0, -2.0);
    EXPECT_FALSE(g.XScale.AutoMax);
    EXPECT_FALSE(g.YScale.AutoMin);
    EXPECT_EQ(g.XScale.ScaleMin, 10.0);
    EXPECT_EQ(g.XScale.ScaleMax, 50.0);
    EXPECT_EQ(g.YScale.ScaleMin, -2.0);
    EXPECT_EQ(g.YScale.ScaleMax, 8.0);
    // A new array keeps the user's range.
    g.Plot(Traces(3));
    EXPECT_EQ(g.XScale.ScaleMax, 50.0);
    g.AutoScale();
    EXPECT_TRUE(g.XScale.AutoMax);
    // Back to the data, whose X values run from 100 to 102.
    EXPECT_EQ(g.XScale.ScaleMax, 102.0);
}

TEST(GraphSettingsApi, TitleAndAutoTitle) {
    TGraph g;
    g.SetDefaultTitle("Default");
    EXPECT_EQ(g.GetTitle(), "Default");
    g.SetTitle("Mine");
    EXPECT_FALSE(g.GetAutoTitleFlag());
    // The new default is remembered while the user's title is shown, and appears once the
    // automatic title is switched on again.
    g.SetDefaultTitle("Other");
    EXPECT_EQ(g.GetTitle(), "Mine");
    g.SetAutoTitleFlag(true);
    EXPECT_EQ(g.GetTitle(), "Other");
    g.Label("x", "y");
    EXPECT_EQ(g.XLabel, "x");
    EXPECT_EQ(g.YLabel, "y");
}

TEST(GraphSettingsApi, OlderSettingsRecordIsTakenOver) {
    TGraph g;
    g.Plot(Traces(2));
    TOldGraphSettings old;
    old.AutoFlags = 0x0C; // X fixed, Y automatic
    old.GraphType = GT_Cartesian;
    old.FontSize = 9;
    old.XUserMin = 90;
    old.XUserMax = 110;
    old.AutoTitle = false;
    // A grid step of 0 is taken over as 1, as checked below.
    old.GridStepSize = 0;
    g.SetGraphSettings(old);
    EXPECT_EQ(g.GetGraphType(), GT_Cartesian);
    EXPECT_EQ(g.GetFontSize(), 9);
    EXPECT_EQ(g.GetGridStepSize(), 1);
    EXPECT_FALSE(g.XScale.AutoMax);
    EXPECT_TRUE(g.YScale.AutoMax);
    EXPECT_EQ(g.XScale.ScaleMin, 90.0);
    EXPECT_EQ(g.XScale.ScaleMax, 110.0);
}

TEST(GraphCopy, CopyAndAssignmentKeepEverySetting) {
    TGraph g;
    g.Plot(Traces(2));
    g.SetTitle("T");
    g.GetSurface().ShapeType = 5;
    // The surface settings are set to unusual values because they lie in an object of their own,
    // which a copy made member by member could easily miss.
    g.GetSurface().InsetX = 0.5;
    g.TraceInfo[1].Color = 0xABCDEF;
    const TGraph copy(g);
    EXPECT_EQ(copy.GetTitle(), "T");
    EXPECT_EQ(copy.NumTraces, 2);
    EXPECT_EQ(copy.TraceInfo[1].Color, 0xABCDEF);
    EXPECT_EQ(copy.GetSurface().ShapeType, 5);
    EXPECT_EQ(copy.GetSurface().InsetX, 0.5);
    // Assignment is checked apart from copy construction, since the two can be written separately
    // and drift apart.
    TGraph assigned;
    assigned = g;
    EXPECT_EQ(assigned.GetSurface().ShapeType, 5);
    EXPECT_EQ(assigned.GetPlottedArray().size(), 2u);
}

// ---------------------------------------------------------------------------
// Threads

TEST(GraphThreads, PlotAndPaintRefuseOtherThreads) {
    TGraph g;
    const TXYZArray a = Traces(2);
    AnsiString plotMessage;
    AnsiString paintMessage;
    std::thread worker([&] {
        // The messages are stored here and compared after the join. An exception that left the
        // thread function would end the whole program, so MessageOf has to catch it inside the
        // thread.
        plotMessage = MessageOf([&] { g.Plot(a); });
        // The canvas is null on purpose: the expected text is the thread message, so the thread
        // has to be checked before the canvas is used.
        paintMessage = MessageOf([&] { g.Paint(nullptr, TRect(0, 0, 10, 10), 96, true); });
    });
    worker.join();
    EXPECT_EQ(plotMessage, "Plot called from non-VCL thread.");
    EXPECT_EQ(paintMessage, "Paint called from non-VCL thread.");
    EXPECT_EQ(g.NumTraces, 0);
    EXPECT_EQ(g.GetDataArray().size(), 0u);

    // Tests may name the UI thread.
    const std::thread::id ui = VCLThreadId();
    std::thread other([] {});
    // The id must be read before the join, because a joined std::thread returns the id of no
    // thread. From here on the test's own thread counts as a foreign one.
    SetVCLThreadId(other.get_id());
    const AnsiString refused = MessageOf([&] { g.Plot(a); });
    // Restored before any check, so that this test and the ones after it can plot again.
    SetVCLThreadId(ui);
    other.join();
    EXPECT_EQ(refused, "Plot called from non-VCL thread.");
    g.Plot(a);
    EXPECT_EQ(g.NumTraces, 2);
}
