// The multi-graph on a shown form: how many graphs an array gets, where
// every graph lies in panes and on tabs as graphs come and go, the bytes of
// its settings stream and what a defective stream leaves behind, linked
// graphs, and arrays handed over from a worker thread.

#include "BasePack/Views/KZMultiGraph.h"

#include "ViewsTestSupport.h"

#include "BasePack/XYZArray/Tkzexceptions.h"
#include "platform/gui/Forms.h"
#include "platform/gui/LayerTest.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/Filer.h"
#include "tests/support/TestTrees.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A sweep of n points; the slope tells arrays apart.
TXYZArray Sweep(int n, double slope = 1.0) {
    std::vector<double> xs;
    std::vector<double> ys;
    for (int i = 0; i < n; ++i) {
        xs.push_back(100.0 + i);
        ys.push_back(slope * i);
    }
    return xyztest::typed::Curve(xs, ys);
}

// One sub-array per X value, graphable where asked (an array without axes
// is not); the Z axis asks for one graph per sub-array.
TXYZArray Split(const std::vector<double>& xs, const std::vector<bool>& graphable,
                bool withX = true) {
    TXYZArray level(withX ? XYZ_X_AXIS | XYZ_Z_AXIS : XYZ_Z_AXIS);
    if (withX) {
        level.X = xyztest::typed::Axis(xs);
    }
    for (std::size_t j = 0; j < xs.size(); ++j) {
        level.Z.push_back(graphable[j] ? Sweep(3 + static_cast<int>(j)) : TXYZArray());
    }
    level.Z.SetAxisFlags(level.Z.GetAxisFlags() | 0x80);
    return level;
}

// Stream bytes put together value by value with the layer's writer.
class StreamBuilder {
public:
    StreamBuilder() : writer_(&stream_) {}
    StreamBuilder& Int(int32_t v) {
        writer_.WriteInteger(v);
        return *this;
    }
    StreamBuilder& Raw(const Bytes& bytes) {
        writer_.Write(bytes.data(), static_cast<int>(bytes.size()));
        return *this;
    }
    StreamBuilder& Float(float f) {
        uint8_t b[4];
        std::memcpy(b, &f, 4);
        return Raw(Bytes(b, b + 4));
    }
    StreamBuilder& Graph(const TKZGraph* graph) {
        graph->WriteSettings(&writer_);
        return *this;
    }
    Bytes Get() { return Bytes(stream_.Memory(), stream_.Memory() + stream_.GetSize()); }

private:
    TMemoryStream stream_;
    TWriter writer_;
};

Bytes GraphBlock(const TKZGraph* graph) {
    return StreamBuilder().Graph(graph).Get();
}

Bytes Written(TKZMultiGraph* multi) {
    TMemoryStream stream;
    TWriter writer(&stream);
    multi->WriteSettings(&writer);
    return Bytes(stream.Memory(), stream.Memory() + stream.GetSize());
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

std::string Hex(const Bytes& bytes) {
    std::string s;
    char buf[4];
    for (uint8_t b : bytes) {
        std::snprintf(buf, sizeof buf, "%02X ", b);
        s += buf;
    }
    return s;
}

// Reads the bytes; answers what was raised ("" for nothing) and leaves the
// reader's position in `consumed`.
std::string ReadInto(TKZMultiGraph* multi, const Bytes& bytes, int64_t* consumed = nullptr) {
    TMemoryStream stream;
    if (!bytes.empty()) {
        stream.Write(bytes.data(), static_cast<int>(bytes.size()));
    }
    stream.SetPosition(0);
    TReader reader(&stream);
    std::string raised;
    try {
        multi->ReadSettings(&reader);
    } catch (const TKZExceptions& e) {
        raised = "TKZExceptions";
        EXPECT_FALSE(e.GetErrorMessage().IsEmpty());
    } catch (const EReadError&) {
        raised = "EReadError";
    }
    if (consumed != nullptr) {
        *consumed = reader.GetPosition();
    }
    return raised;
}

struct Box {
    int l, t, r, b;
};

// Where graphs lie by the layout's rules: rows of two, the bar 3 pixels
// wide, every share one half (ties to even).
std::pair<Box, Box> Halve(Box box, bool sideBySide) {
    const int extent = sideBySide ? box.r - box.l : box.b - box.t;
    const int p = static_cast<int>(std::nearbyint(extent * 0.5));
    if (sideBySide) {
        return {{box.l, box.t, box.l + p, box.b}, {box.l + p + 3, box.t, box.r, box.b}};
    }
    return {{box.l, box.t, box.r, box.t + p}, {box.l, box.t + p + 3, box.r, box.b}};
}

void PlaceSplitter(int k, Box box, int count, std::vector<TRect>& out) {
    if (k % 2 == 0) {
        // A row: graph k beside graph k + 1.
        auto [a, b] = Halve(box, true);
        out[k] = TRect(a.l, a.t, a.r, a.b);
        out[k + 1] = TRect(b.l, b.t, b.r, b.b);
        return;
    }
    // The rows so far above, the last row (or its last graph) below.
    auto [a, b] = Halve(box, false);
    PlaceSplitter(k == 1 ? 0 : k - 2, a, count, out);
    if (k + 1 <= count - 2) {
        PlaceSplitter(k + 1, b, count, out);
    } else {
        out[k + 1] = TRect(b.l, b.t, b.r, b.b);
    }
}

std::vector<TRect> ExpectedBounds(int count, int width, int height) {
    std::vector<TRect> out(count);
    if (count == 1) {
        out[0] = TRect(0, 0, width, height);
    } else {
        const int root = count == 2 ? 0 : (count % 2 == 1 ? count - 2 : count - 3);
        PlaceSplitter(root, Box{0, 0, width, height}, count, out);
    }
    return out;
}

class MultiGraph : public viewstest::ViewsFixture {
protected:
    void SetUp() override {
        ViewsFixture::SetUp();
        form_.reset(NewForm<TForm>(nullptr));
        form_->SetBorderStyle(bsNone);
        form_->SetBounds(0, 0, 800, 600);
        form_->Show();
        LayerTest::Pump();
    }
    void TearDown() override {
        form_.reset();
        ViewsFixture::TearDown();
    }

    // A multi-graph filling the form, or one without a parent (no window).
    TKZMultiGraph* Make(bool shown = true) {
        auto* multi = new TKZMultiGraph(form_.get());
        if (shown) {
            multi->SetAlign(alClient);
            multi->SetParent(form_.get());
            LayerTest::Pump();
        }
        return multi;
    }

    // Graph i's bounds in the multi-graph's client coordinates.
    static TRect Bounds(TKZMultiGraph* multi, int i) {
        TKZGraph* graph = multi->GetGraph(i);
        POINT p{graph->GetLeft(), graph->GetTop()};
        ClientToScreen(graph->GetParent()->GetHandle(), &p);
        ScreenToClient(multi->GetHandle(), &p);
        return TRect(p.x, p.y, p.x + graph->GetWidth(), p.y + graph->GetHeight());
    }

    static std::vector<std::string> Captions(TKZMultiGraph* multi) {
        std::vector<std::string> captions;
        TPageControl* pages = multi->GetPageControl();
        for (int i = 0; i < pages->GetPageCount(); ++i) {
            captions.push_back(pages->GetPage(i)->GetCaption().c_str());
        }
        return captions;
    }

    std::unique_ptr<TForm> form_;
};

TEST_F(MultiGraph, Plot) {
    TKZMultiGraph* multi = Make();
    EXPECT_EQ(multi->GetGraphCount(), 1);
    EXPECT_EQ(multi->GetGraph(0)->GetParent(), multi);

    struct CountCase {
        const char* name;
        int requested;
        int expected;
    };
    for (const CountCase& c :
         {CountCase{"three", 3, 3}, CountCase{"zero gives one", 0, 1},
          CountCase{"negative gives one", -5, 1}, CountCase{"twelve gives eight", 12, 8}}) {
        SCOPED_TRACE(c.name);
        multi->SetGraphCount(c.requested);
        EXPECT_EQ(multi->GetGraphCount(), c.expected);
    }
    // Eight graphs: seven splitters and eight sheets.
    for (int k = 0; k < 7; ++k) {
        EXPECT_NE(multi->GetSplitter(k), nullptr) << k;
    }
    EXPECT_EQ(multi->GetSplitter(7), nullptr);
    EXPECT_EQ(multi->GetPageControl()->GetPageCount(), 8);
    EXPECT_EQ(multi->GetGraph(9), multi->GetGraph(0));
    EXPECT_EQ(multi->GetGraph(-1), multi->GetGraph(0));

    // Ten graphable sub-arrays: the first eight, each titled by its X value.
    std::vector<double> tenXs;
    for (int j = 0; j < 10; ++j) {
        tenXs.push_back(2400 + 50 * j);
    }
    multi->Plot(Split(tenXs, std::vector<bool>(10, true)));
    ASSERT_EQ(multi->GetGraphCount(), 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(multi->GetSourceIndex(i), i);
        EXPECT_EQ(multi->GetGraph(i)->GetGraph().GetDataArray().size(), 3u + i);
    }
    EXPECT_EQ(Captions(multi), (std::vector<std::string>{"2400", "2450", "2500", "2550", "2600",
                                                         "2650", "2700", "2750"}));
    EXPECT_EQ(std::string(multi->GetGraph(2)->GetTitle().c_str()), "2500");

    // Sub-arrays 1, 3 and 4 of five are graphable.
    multi->Plot(Split({10, 20, 30, 40, 50}, {false, true, false, true, true}));
    ASSERT_EQ(multi->GetGraphCount(), 3);
    EXPECT_EQ(multi->GetSourceIndex(0), 1);
    EXPECT_EQ(multi->GetSourceIndex(1), 3);
    EXPECT_EQ(multi->GetSourceIndex(2), 4);
    EXPECT_EQ(multi->GetSourceIndex(3), -1);
    EXPECT_EQ(multi->GetGraph(1)->GetGraph().GetDataArray().size(), 6u);
    EXPECT_EQ(Captions(multi), (std::vector<std::string>{"20", "40", "50"}));
    multi->SetActiveSourceIndex(4);
    EXPECT_EQ(multi->GetActiveGraphIndex(), 2);
    EXPECT_EQ(multi->GetActiveSourceIndex(), 4);
    multi->SetActiveSourceIndex(2); // no graph shows it
    EXPECT_EQ(multi->GetActiveGraphIndex(), 2);

    // Without an X axis the tabs are numbered.
    multi->Plot(Split({0, 0}, {true, true}, false));
    EXPECT_EQ(Captions(multi), (std::vector<std::string>{"1", "2"}));

    // Without the flag: one graph with the whole array, whatever its depth.
    TXYZArray deep = Split({1, 2, 3}, {true, true, true});
    deep.Z.SetAxisFlags(0);
    multi->Plot(deep);
    EXPECT_EQ(multi->GetGraphCount(), 1);
    EXPECT_EQ(multi->GetSourceIndex(0), -1);
    EXPECT_EQ(multi->GetGraph(0)->GetGraph().GetDataArray().size(), 3u);
    EXPECT_EQ(multi->GetGraph(0)->GetParent(), multi);

    // No graphable sub-array: graph 0 is neither plotted nor cleared.
    multi->Plot(Split({1, 2}, {false, false}));
    EXPECT_EQ(multi->GetGraphCount(), 1);
    EXPECT_EQ(multi->GetGraph(0)->GetGraph().GetDataArray().size(), 3u);

    LayerTest::Pump();
    EXPECT_TRUE(multi->GetGraph(0)->IsGraphValid());
    multi->Clear();
    EXPECT_FALSE(multi->GetGraph(0)->IsGraphValid());
}

// What the user sees: each graph's picture, not the multi-graph's
// background painted over it after a layout change.
TEST_F(MultiGraph, SubArraysOfComplexValuesOnlySayWhyNothingIsDrawn) {
    TKZMultiGraph* multi = Make();
    multi->Plot(Split({2400, 2450}, {true, true}));
    ASSERT_EQ(multi->GetGraphCount(), 2);
    EXPECT_TRUE(multi->GetGraph(0)->GetNotShownText().IsEmpty());

    TXYZArray complex = Split({2400, 2450}, {false, false});
    for (unsigned j = 0; j < complex.Z.size(); ++j) {
        complex.Z[j] = xyztest::typed::ComplexCurve({1, 2}, {{1, 2}, {3, 4}});
    }
    multi->Plot(complex);
    EXPECT_EQ(multi->GetGraphCount(), 1);
    EXPECT_FALSE(multi->GetGraph(0)->GetNotShownText().IsEmpty());

    // Graphable data again: nothing more to say.
    multi->Plot(Split({2400, 2450}, {true, false}));
    EXPECT_TRUE(multi->GetGraph(0)->GetNotShownText().IsEmpty());
}

TEST_F(MultiGraph, GraphsShowOnTheSurface) {
    TKZMultiGraph* multi = Make();
    multi->Plot(Split({2400, 2450, 2500}, {true, true, true}));
    LayerTest::Pump();
    const CapturedImage shown = LayerTest::Capture(multi->GetHandle());
    for (int i = 0; i < multi->GetGraphCount(); ++i) {
        SCOPED_TRACE(i);
        const TRect r = Bounds(multi, i);
        int coloured = 0;
        for (int y = r.Top; y < r.Bottom; ++y) {
            for (int x = r.Left; x < r.Right; ++x) {
                const COLORREF c = shown.At(x, y);
                const int red = GetRValue(c), green = GetGValue(c), blue = GetBValue(c);
                coloured += red != green || green != blue ? 1 : 0;
            }
        }
        EXPECT_GT(coloured, 0) << "no trace colour inside the graph";
    }
}

TEST_F(MultiGraph, Layout) {
    TKZMultiGraph* multi = Make();
    ASSERT_EQ(multi->GetWidth(), 800);
    ASSERT_EQ(multi->GetHeight(), 600);

    // The rules' own example, then every count against them.
    multi->SetGraphCount(3);
    LayerTest::Pump();
    EXPECT_EQ(Bounds(multi, 0), TRect(0, 0, 400, 300));
    EXPECT_EQ(Bounds(multi, 1), TRect(403, 0, 800, 300));
    EXPECT_EQ(Bounds(multi, 2), TRect(0, 303, 800, 600));
    multi->SetGraphCount(1);

    std::vector<std::vector<TRect>> growing(9);
    for (int count = 1; count <= 8; ++count) {
        SCOPED_TRACE("count " + std::to_string(count));
        multi->SetGraphCount(count);
        LayerTest::Pump();
        const std::vector<TRect> expected = ExpectedBounds(count, 800, 600);
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(Bounds(multi, i), expected[i]) << "graph " << i;
            EXPECT_EQ(multi->GetGraph(i)->GetParent(), multi->GetGraphParent(i)) << i;
            EXPECT_EQ(multi->GetGraph(i)->GetBevelOuter(), bvLowered) << i;
            growing[count].push_back(Bounds(multi, i));
        }
        EXPECT_EQ(multi->GetGraph(count), count < 8 ? nullptr : multi->GetGraph(0));
        EXPECT_FALSE(multi->GetPageControl()->GetVisible());
        for (int k = 0; k < 7; ++k) {
            EXPECT_EQ(multi->GetSplitter(k) != nullptr, k < count - 1) << "splitter " << k;
        }
    }

    // Removing undoes each step.
    for (int count = 7; count >= 1; --count) {
        SCOPED_TRACE("down to " + std::to_string(count));
        multi->SetGraphCount(count);
        LayerTest::Pump();
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(Bounds(multi, i), growing[count][i]) << "graph " << i;
            EXPECT_EQ(multi->GetGraph(i)->GetParent(), multi->GetGraphParent(i)) << i;
        }
        EXPECT_EQ(multi->GetPageControl()->GetPageCount(), count);
        EXPECT_EQ(multi->GetSplitter(count - 1), nullptr);
    }
    EXPECT_EQ(multi->GetGraph(0)->GetParent(), multi);

    // Panes, tabs, panes: every graph returns to its pane with its bevels.
    multi->SetGraphCount(5);
    multi->GetGraph(3)->SetTitle("Third row");
    LayerTest::Pump();
    multi->SetMultiGraphType(MGT_Tabs);
    LayerTest::Pump();
    EXPECT_EQ(multi->GetMultiGraphType(), MGT_Tabs);
    EXPECT_TRUE(multi->GetPageControl()->GetVisible());
    for (int i = 0; i < 5; ++i) {
        TKZGraph* graph = multi->GetGraph(i);
        EXPECT_EQ(graph->GetParent(), multi->GetPageControl()->GetPage(i)) << i;
        EXPECT_EQ(graph->GetBevelOuter(), bvNone) << i;
        EXPECT_EQ(graph->GetBevelInner(), bvNone) << i;
    }
    for (int k = 0; k < 4; ++k) {
        EXPECT_FALSE(multi->GetSplitter(k)->GetVisible()) << k;
    }
    EXPECT_EQ(Captions(multi), (std::vector<std::string>{"1", "2", "3", "Third row", "5"}));
    multi->SetActiveGraphIndex(3);
    EXPECT_EQ(multi->GetPageControl()->GetActivePageIndex(), 3);
    EXPECT_EQ(multi->GetActiveGraphIndex(), 3);

    multi->SetMultiGraphType(MGT_Panes);
    LayerTest::Pump();
    EXPECT_FALSE(multi->GetPageControl()->GetVisible());
    EXPECT_EQ(multi->GetActiveGraphIndex(), 3);
    for (int i = 0; i < 5; ++i) {
        TKZGraph* graph = multi->GetGraph(i);
        EXPECT_EQ(graph->GetParent(), multi->GetGraphParent(i)) << i;
        EXPECT_EQ(graph->GetBevelOuter(), bvLowered) << i;
        EXPECT_EQ(graph->GetBevelInner(), bvNone) << i;
        EXPECT_EQ(Bounds(multi, i), growing[5][i]) << i;
    }

    // Graphs added and removed in tabs go onto and off the sheets; the
    // splitters are made all the same, hidden, and the panes recorded.
    multi->SetMultiGraphType(MGT_Tabs);
    multi->SetGraphCount(7);
    LayerTest::Pump();
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(multi->GetGraph(i)->GetParent(), multi->GetPageControl()->GetPage(i)) << i;
    }
    EXPECT_FALSE(multi->GetSplitter(5)->GetVisible());
    multi->SetGraphCount(2);
    EXPECT_EQ(multi->GetGraph(1)->GetParent(), multi->GetPageControl()->GetPage(1));
    EXPECT_TRUE(multi->GetPageControl()->GetVisible());
    multi->SetGraphCount(1);
    EXPECT_EQ(multi->GetGraph(0)->GetParent(), multi);
    EXPECT_EQ(multi->GetGraph(0)->GetBevelOuter(), bvLowered);
    EXPECT_FALSE(multi->GetPageControl()->GetVisible());
    multi->SetMultiGraphType(MGT_Panes);
    multi->SetGraphCount(4);
    LayerTest::Pump();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Bounds(multi, i), growing[4][i]) << i;
    }
}

TEST_F(MultiGraph, Stream) {
    TKZMultiGraph* multi = Make();
    const Bytes settingsStart = {0x02, 0x05, 0x02, 0x58, 0x06, 0x00, 0x00, 0x00,
                                 0x0C, 0x00, 0x00, 0x00, 0x01, 0x01, 0x01, 0x01};

    // One graph: no splitter, one block.
    const Bytes block0 = GraphBlock(multi->GetGraph(0));
    ASSERT_GE(block0.size(), 4u + 88u);
    EXPECT_EQ(Bytes(block0.begin(), block0.begin() + 16), settingsStart);
    const Bytes one = Concat({{0x02, 0x02, 0x02, 0x08, 0, 0, 0, 0, 0, 0, 0, 0},
                              {0x02, 0x00, 0x02, 0x04},
                              {0x02, 0x01},
                              block0});
    EXPECT_EQ(Hex(Written(multi)), Hex(one));

    // Two graphs in tabs, the second active.
    multi->SetGraphCount(2);
    multi->SetMultiGraphType(MGT_Tabs);
    multi->SetActiveGraphIndex(1);
    const Bytes two = Concat({{0x02, 0x02, 0x02, 0x08, 1, 0, 0, 0, 2, 0, 0, 0},
                              {0x02, 0x01, 0x02, 0x04, 0x00, 0x00, 0x00, 0x3F},
                              {0x02, 0x02},
                              GraphBlock(multi->GetGraph(0)),
                              GraphBlock(multi->GetGraph(1))});
    EXPECT_EQ(Hex(Written(multi)), Hex(two));

    // Write, read into another multi-graph, write: the same bytes.
    multi->SetGraphCount(3);
    multi->Plot(Split({2400, 2450, 2500}, {true, true, true}));
    multi->GetSplitter(0)->SetProportion(0.25f);
    multi->GetGraph(1)->SetGraphType(GT_Polar);
    multi->GetGraph(2)->SetAutoTitle(false);
    multi->GetGraph(2)->SetTitle("Own title");
    multi->SetActiveGraphIndex(2);
    const Bytes first = Written(multi);
    TKZMultiGraph* other = Make();
    other->Plot(Split({2400, 2450, 2500}, {true, true, true}));
    EXPECT_EQ(ReadInto(other, first), "");
    EXPECT_EQ(Hex(Written(other)), Hex(first));
    EXPECT_EQ(other->GetMultiGraphType(), MGT_Tabs);
    EXPECT_EQ(other->GetActiveGraphIndex(), 2);
    EXPECT_FLOAT_EQ(other->GetSplitter(0)->GetProportion(), 0.25f);
    EXPECT_EQ(other->GetGraph(1)->GetGraphType(), GT_Polar);
    EXPECT_EQ(Captions(other), (std::vector<std::string>{"2400", "2450", "Own title"}));

    // Version 1 has no proportions: the splitters keep theirs.
    TKZMultiGraph* target = Make();
    target->SetGraphCount(3);
    target->GetSplitter(0)->SetProportion(0.3f);
    const Bytes v1 = StreamBuilder()
                         .Int(1)
                         .Int(8)
                         .Raw({0, 0, 0, 0, 1, 0, 0, 0})
                         .Int(3)
                         .Graph(multi->GetGraph(0))
                         .Graph(multi->GetGraph(1))
                         .Graph(multi->GetGraph(2))
                         .Get();
    EXPECT_EQ(ReadInto(target, v1), "");
    EXPECT_FLOAT_EQ(target->GetSplitter(0)->GetProportion(), 0.3f);
    EXPECT_FLOAT_EQ(target->GetSplitter(1)->GetProportion(), 0.5f);
    EXPECT_EQ(target->GetMultiGraphType(), MGT_Panes);
    EXPECT_EQ(target->GetGraph(1)->GetGraphType(), GT_Polar);

    // Three blocks into two graphs: the third is read and dropped.
    TKZMultiGraph* pair = Make();
    pair->SetGraphCount(2);
    Bytes withTail = first;
    const Bytes tail = StreamBuilder().Int(77).Get();
    withTail.insert(withTail.end(), tail.begin(), tail.end());
    int64_t consumed = 0;
    EXPECT_EQ(ReadInto(pair, withTail, &consumed), "");
    EXPECT_EQ(consumed, static_cast<int64_t>(first.size()));
    EXPECT_EQ(pair->GetGraphCount(), 2);
    EXPECT_EQ(pair->GetGraph(1)->GetGraphType(), GT_Polar);

    // Empty titles give empty captions, where the layout would number them.
    TKZMultiGraph* numbered = Make();
    numbered->Plot(Split({2400, 2450}, {true, true}));
    numbered->SetMultiGraphType(MGT_Tabs);
    EXPECT_EQ(Captions(numbered), (std::vector<std::string>{"2400", "2450"}));
    TKZMultiGraph* untitled = Make();
    untitled->SetGraphCount(2);
    for (int i = 0; i < 2; ++i) {
        untitled->GetGraph(i)->SetAutoTitle(false);
        ASSERT_TRUE(untitled->GetGraph(i)->GetTitle().IsEmpty());
    }
    untitled->SetMultiGraphType(MGT_Tabs);
    EXPECT_EQ(Captions(untitled), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(ReadInto(numbered, Written(untitled)), "");
    EXPECT_EQ(Captions(numbered), (std::vector<std::string>{"", ""}));
}

// A stream parsed before the arrays come and handed to the plot gives what
// a plot followed by the same stream gives, for graphs the plot makes.
TEST_F(MultiGraph, PlotWithAParsedStream) {
    const TXYZArray three = Split({2400, 2450, 2500}, {true, true, true});
    TKZMultiGraph* source = Make();
    source->Plot(three);
    source->SetMultiGraphType(MGT_Tabs);
    source->GetSplitter(0)->SetProportion(0.25f);
    source->GetGraph(1)->SetGraphType(GT_Polar);
    source->GetGraph(2)->SetAutoTitle(false);
    source->GetGraph(2)->SetTitle("Own title");
    source->SetActiveGraphIndex(2);
    const Bytes stored = Written(source);

    // Parsed while the multi-graph still has its one graph.
    TKZMultiGraph* fresh = Make();
    ASSERT_EQ(fresh->GetGraphCount(), 1);
    auto parse = [](const TKZMultiGraph* into, const Bytes& bytes) {
        TMemoryStream stream;
        stream.Write(bytes.data(), static_cast<int>(bytes.size()));
        return into->ParseSettings(&stream);
    };
    const std::optional<TKZMultiGraphView> view = parse(fresh, stored);
    ASSERT_TRUE(view.has_value());
    fresh->Plot(three, &*view);
    TKZMultiGraph* after = Make();
    after->Plot(three);
    ASSERT_EQ(ReadInto(after, stored), "");
    EXPECT_EQ(Hex(Written(fresh)), Hex(Written(after)));
    EXPECT_EQ(Hex(Written(fresh)), Hex(stored));
    EXPECT_EQ(fresh->GetGraphCount(), 3);
    EXPECT_EQ(fresh->GetMultiGraphType(), MGT_Tabs);
    EXPECT_EQ(fresh->GetActiveGraphIndex(), 2);
    EXPECT_EQ(fresh->GetGraph(1)->GetActualGraphType(), GT_Polar);
    EXPECT_EQ(Captions(fresh), (std::vector<std::string>{"2400", "2450", "Own title"}));
    // Each graph holds its own sub-array.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(fresh->GetGraph(i)->GetGraph().GetPlottedArray().size(),
                  after->GetGraph(i)->GetGraph().GetPlottedArray().size())
            << i;
    }

    // What the stream does not hold comes from the multi-graph, for the
    // graphs it had when the stream was parsed and those the plot adds.
    TKZMultiGraph* hiding = Make();
    hiding->SetAutoHideMode(AHM_LastN, 2);
    const std::optional<TKZMultiGraphView> forHiding = parse(hiding, stored);
    ASSERT_TRUE(forHiding.has_value());
    hiding->Plot(three, &*forHiding);
    ASSERT_EQ(hiding->GetGraphCount(), 3);
    for (int i = 0; i < 3; ++i) {
        int n = 0;
        EXPECT_EQ(hiding->GetGraph(i)->GetAutoHideMode(n), AHM_LastN) << i;
        EXPECT_EQ(n, 2) << i;
    }

    // A newer version is nothing to hand in; a stream that fails throws before
    // any multi-graph is touched.
    Bytes newer = stored;
    newer[1] = 0x03;
    EXPECT_FALSE(parse(fresh, newer).has_value());
    EXPECT_THROW(parse(fresh, Bytes(stored.begin(), stored.begin() + 3)), EReadError);
    EXPECT_THROW(parse(fresh, Bytes{0x02, 0x02, 0x02, 0x7F, 0x7F}), TKZExceptions);
}

TEST_F(MultiGraph, BadStreams) {
    // A source whose settings differ from the target's in every part.
    TKZMultiGraph* source = Make();
    source->Plot(Split({2400, 2450, 2500}, {true, true, true}));
    source->SetMultiGraphType(MGT_Tabs);
    source->SetActiveGraphIndex(1);
    source->GetSplitter(0)->SetProportion(0.25f);
    source->GetGraph(0)->SetGraphType(GT_Polar);
    const Bytes good = Written(source);
    const Bytes g0 = GraphBlock(source->GetGraph(0));

    TKZMultiGraph* target = Make();
    target->SetGraphCount(3);
    target->GetSplitter(1)->SetProportion(0.75f);
    const Bytes before = Written(target);

    const Bytes header = {0, 0, 0, 0, 0, 0, 0, 0};
    struct Case {
        const char* name;
        Bytes stream;
        const char* raised;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Case> refused = {
        {"negative header size", StreamBuilder().Int(2).Int(-1).Get(), "TKZExceptions"},
        {"header size beyond the stream", StreamBuilder().Int(2).Int(1000).Raw(header).Get(),
         "TKZExceptions"},
        {"negative proportion count", StreamBuilder().Int(2).Int(8).Raw(header).Int(-2).Get(),
         "TKZExceptions"},
        {"negative proportion size",
         StreamBuilder().Int(2).Int(8).Raw(header).Int(1).Int(-4).Float(0.5f).Get(),
         "TKZExceptions"},
        {"proportions beyond the stream",
         StreamBuilder().Int(2).Int(8).Raw(header).Int(2).Int(4).Float(0.5f).Get(),
         "TKZExceptions"},
        {"proportion count beyond the stream, size 0",
         StreamBuilder().Int(2).Int(8).Raw(header).Int(100000).Int(0).Int(0).Get(),
         "TKZExceptions"},
        {"negative graph count",
         StreamBuilder().Int(2).Int(8).Raw(header).Int(0).Int(4).Int(-1).Get(), "TKZExceptions"},
        {"graph count beyond the stream",
         StreamBuilder().Int(2).Int(8).Raw(header).Int(0).Int(4).Int(100000).Raw(g0).Get(),
         "TKZExceptions"},
        {"stream ends inside a graph block",
         StreamBuilder()
             .Int(2)
             .Int(8)
             .Raw(header)
             .Int(0)
             .Int(4)
             .Int(1)
             .Raw(Bytes(g0.begin(), g0.begin() + 40))
             .Get(),
         "EReadError"},
        {"second block cut short",
         StreamBuilder()
             .Int(2)
             .Int(8)
             .Raw(header)
             .Int(0)
             .Int(4)
             .Int(2)
             .Raw(g0)
             .Raw(Bytes(g0.begin(), g0.end() - 1))
             .Get(),
         "EReadError"},
        {"newer graph block",
         StreamBuilder().Int(2).Int(8).Raw(header).Int(0).Int(4).Int(1).Int(6).Raw(g0).Get(),
         "TKZExceptions"},
        {"empty stream", {}, "EReadError"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadInto(target, c.stream), c.raised);
        EXPECT_EQ(Hex(Written(target)), Hex(before));
    }

    // A stream cut at any length is refused and changes nothing.
    for (std::size_t length = 0; length < good.size(); ++length) {
        const std::string raised = ReadInto(target, Bytes(good.begin(), good.begin() + length));
        EXPECT_NE(raised, "") << "cut at " << length;
        ASSERT_EQ(Hex(Written(target)), Hex(before)) << "cut at " << length;
    }

    // A newer stream is passed over without a word, consuming its version.
    int64_t consumed = 0;
    EXPECT_EQ(ReadInto(target, StreamBuilder().Int(3).Int(-1).Get(), &consumed), "");
    EXPECT_EQ(consumed, 2);
    EXPECT_EQ(Hex(Written(target)), Hex(before));

    // Accepted oddities, each checked on what it sets.
    struct Odd {
        const char* name;
        Bytes stream;
        std::function<void(TKZMultiGraph*)> check;
    };
    const std::vector<Odd> accepted = {
        {"short header is zero-filled",
         StreamBuilder().Int(2).Int(4).Raw({2, 0, 0, 0}).Int(0).Int(4).Int(0).Get(),
         [](TKZMultiGraph* m) {
             EXPECT_EQ(m->GetMultiGraphType(), MGT_Default);
             EXPECT_EQ(m->GetActiveGraphIndex(), 2);
         }},
        {"long header: the rest passed over",
         StreamBuilder()
             .Int(2)
             .Int(12)
             .Raw({1, 0, 0, 0, 2, 0, 0, 0, 9, 9, 9, 9})
             .Int(1)
             .Int(4)
             .Float(0.125f)
             .Int(0)
             .Get(),
         [](TKZMultiGraph* m) {
             EXPECT_EQ(m->GetMultiGraphType(), MGT_Tabs);
             EXPECT_EQ(m->GetActiveGraphIndex(), 1);
             EXPECT_FLOAT_EQ(m->GetSplitter(0)->GetProportion(), 0.125f);
         }},
        {"layout byte 7 is kept and acts as panes",
         StreamBuilder().Int(2).Int(8).Raw({0, 0, 0, 0, 7, 0, 0, 0}).Int(0).Int(4).Int(0).Get(),
         [](TKZMultiGraph* m) {
             EXPECT_EQ(static_cast<int>(m->GetMultiGraphType()), 7);
             EXPECT_FALSE(m->GetPageControl()->GetVisible());
             for (int i = 0; i < 3; ++i) {
                 EXPECT_EQ(m->GetGraph(i)->GetParent(), m->GetGraphParent(i)) << i;
             }
             const Bytes written = Written(m);
             EXPECT_EQ(written[8], 7);
         }},
        {"short element is zero-filled",
         StreamBuilder()
             .Int(2)
             .Int(8)
             .Raw(header)
             .Int(1)
             .Int(3)
             .Raw({0x00, 0x00, 0x80})
             .Int(0)
             .Get(),
         [](TKZMultiGraph* m) {
             EXPECT_EQ(m->GetSplitter(0)->GetProportion(), std::numeric_limits<float>::min());
         }},
        {"long element: the rest passed over",
         StreamBuilder()
             .Int(2)
             .Int(8)
             .Raw(header)
             .Int(2)
             .Int(6)
             .Raw({0x00, 0x00, 0x40, 0x3E, 0xAA, 0xBB, 0x00, 0x00, 0x00, 0x3F, 0xCC, 0xDD})
             .Int(0)
             .Get(),
         [](TKZMultiGraph* m) {
             EXPECT_FLOAT_EQ(m->GetSplitter(0)->GetProportion(), 0.1875f);
             EXPECT_FLOAT_EQ(m->GetSplitter(1)->GetProportion(), 0.5f);
         }},
        {"shares that are no shares are skipped",
         StreamBuilder()
             .Int(2)
             .Int(8)
             .Raw(header)
             .Int(3)
             .Int(4)
             .Float(nan)
             .Float(0.25f)
             .Float(1.5f)
             .Int(0)
             .Get(),
         [](TKZMultiGraph* m) {
             EXPECT_FLOAT_EQ(m->GetSplitter(0)->GetProportion(), 0.5f);
             EXPECT_FLOAT_EQ(m->GetSplitter(1)->GetProportion(), 0.25f);
         }},
        {"negative share skipped, more shares than splitters",
         StreamBuilder()
             .Int(2)
             .Int(8)
             .Raw(header)
             .Int(9)
             .Int(4)
             .Float(-0.25f)
             .Float(0.4f)
             .Float(0.1f)
             .Float(0.1f)
             .Float(0.1f)
             .Float(0.1f)
             .Float(0.1f)
             .Float(0.1f)
             .Float(0.1f)
             .Int(0)
             .Get(),
         [](TKZMultiGraph* m) {
             EXPECT_FLOAT_EQ(m->GetSplitter(0)->GetProportion(), 0.5f);
             EXPECT_FLOAT_EQ(m->GetSplitter(1)->GetProportion(), 0.4f);
         }},
    };
    for (const Odd& c : accepted) {
        SCOPED_TRACE(c.name);
        TKZMultiGraph* fresh = Make();
        fresh->SetGraphCount(3);
        int64_t used = 0;
        EXPECT_EQ(ReadInto(fresh, c.stream, &used), "");
        EXPECT_EQ(used, static_cast<int64_t>(c.stream.size()));
        c.check(fresh);
    }
}

TEST_F(MultiGraph, Links) {
    TKZMultiGraph* multi = Make();
    multi->Plot(Split({2400, 2450, 2500}, {true, true, true}));
    const char* titles[] = {"2400", "2450", "2500"};
    for (int i = 0; i < 3; ++i) {
        // Labels of the graph's own, not the data's.
        multi->GetGraph(i)->SetAutoLabel(TGraphAxesSet());
        multi->GetGraph(i)->GetGraph().XLabel = AnsiString(("X of " + std::to_string(i)).c_str());
        EXPECT_EQ(multi->GetGraph(i)->GetLinked(), 0);
    }

    // Linking one of three when none is linked links all three.
    multi->GetGraph(1)->SetLinked(1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(multi->GetGraph(i)->GetLinked(), 0) << i;
    }

    // A change reaches the others; their labels and titles stay their own.
    multi->GetGraph(0)->SetGraphType(GT_Polar);
    multi->GetGraph(0)->SetXCut(GCT_Positive);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        TKZGraph* graph = multi->GetGraph(i);
        EXPECT_EQ(graph->GetGraphType(), GT_Polar);
        EXPECT_EQ(graph->GetXCut(), GCT_Positive);
        EXPECT_EQ(std::string(graph->GetTitle().c_str()), titles[i]);
        EXPECT_EQ(std::string(graph->GetGraph().XLabel.c_str()), "X of " + std::to_string(i));
    }

    // An unlinked graph is left alone while two others stay linked.
    multi->GetGraph(2)->SetLinked(0);
    multi->GetGraph(0)->SetGraphType(GT_Cartesian);
    EXPECT_EQ(multi->GetGraph(1)->GetGraphType(), GT_Cartesian);
    EXPECT_EQ(multi->GetGraph(2)->GetGraphType(), GT_Polar);
}

TEST_F(MultiGraph, Threads) {
    TKZMultiGraph* multi = Make();
    // Two offers before the UI thread runs: the first is plotted, the
    // second dropped while the first waits.
    viewstest::OnWorker([&] {
        multi->ThreadsafePlot(Sweep(4));
        multi->ThreadsafePlot(Sweep(7));
    });
    EXPECT_EQ(multi->GetGraph(0)->GetGraph().GetDataArray().size(), 0u);
    LayerTest::Pump();
    EXPECT_EQ(multi->GetGraph(0)->GetGraph().GetDataArray().size(), 4u);
    // The slot is free again: a split array takes the multi-graph's Plot.
    viewstest::OnWorker([&] { multi->ThreadsafePlot(Split({1, 2}, {true, true})); });
    LayerTest::Pump();
    EXPECT_EQ(multi->GetGraphCount(), 2);
    EXPECT_EQ(multi->GetSourceIndex(1), 1);

    // Offered before the window exists: plotted once it does.
    TKZMultiGraph* windowless = Make(false);
    ASSERT_FALSE(windowless->HandleAllocated());
    viewstest::OnWorker([&] { windowless->ThreadsafePlot(Sweep(5)); });
    LayerTest::Pump();
    EXPECT_EQ(windowless->GetGraph(0)->GetGraph().GetDataArray().size(), 0u);
    windowless->SetAlign(alClient);
    windowless->SetParent(form_.get());
    windowless->GetHandle();
    LayerTest::Pump();
    EXPECT_EQ(windowless->GetGraph(0)->GetGraph().GetDataArray().size(), 5u);
}

} // namespace
