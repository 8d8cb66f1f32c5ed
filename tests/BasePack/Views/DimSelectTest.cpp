// The level sliders: the strip beside a graph with one vertical slider per
// outer level and its close button, what each slider shows of its level,
// the path it writes and when it tells the graph, and the settings dialog's
// horizontal sliders.

#include "BasePack/Views/DimSelectGraphFrame.h"
#include "BasePack/Views/KZGraph.h"

#include "ViewsTestSupport.h"

#include "tests/support/TestTrees.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using xyztest::described::Curve;
using xyztest::described::Level;

constexpr xyztest::TDescription kTheta = xyztest::Degrees(DT_ThetaAngle);

TXYZArray Leaf() {
    return Curve({1, 2, 3}, {0, -3, -6}, xyztest::kMegahertz);
}

// n leaves at X 0, step, 2 step...
TXYZArray Angles(int n, double step) {
    std::vector<double> xs;
    std::vector<TXYZArray> leaves;
    for (int i = 0; i < n; ++i) {
        xs.push_back(step * i);
        leaves.push_back(Leaf());
    }
    return Level(xs, leaves, kTheta);
}

// Three frequencies whose angle levels hold 4, 2 and no elements.
TXYZArray Tree() {
    TXYZArray none(XYZ_X_AXIS | XYZ_Z_AXIS);
    xyztest::Describe(none.X, kTheta);
    return Level({2400, 2450, 2500}, {Angles(4, 30), Angles(2, 45), none}, xyztest::kMegahertz);
}

std::vector<unsigned int> Indexes(const TDataPath& path) {
    std::vector<unsigned int> v;
    for (unsigned int i = 0; i < path.size(); ++i) {
        v.push_back(path[i]);
    }
    return v;
}

TDataPath PathOf(const std::vector<unsigned int>& indexes) {
    TDataPath path;
    path.resize(static_cast<unsigned int>(indexes.size()));
    for (unsigned int i = 0; i < path.size(); ++i) {
        path[i] = indexes[i];
    }
    return path;
}

// What a slider shows, as "axis|first|value|last".
template <class Frame> std::string Shown(const Frame* slider) {
    return std::string(slider->lbAxisLabel->GetCaption().c_str()) + "|" +
           slider->lbMin->GetCaption().c_str() + "|" + slider->lbValue->GetCaption().c_str() + "|" +
           slider->lbMax->GetCaption().c_str();
}

class DimSelect : public viewstest::ViewsFixture {
protected:
    void SetUp() override {
        ViewsFixture::SetUp();
        savedReduce_ = bAutoReduceGraphTo3d;
        form_.reset(NewForm<TForm>(nullptr));
        form_->SetBorderStyle(bsNone);
        form_->SetBounds(0, 0, 400, 300);
        form_->Show();
        graph_ = new TKZGraph(form_.get());
        graph_->SetParent(form_.get());
        graph_->SetColor(clWhite);
        graph_->SetBounds(0, 0, 300, 200);
        LayerTest::Pump();
    }
    void TearDown() override {
        form_.reset();
        bAutoReduceGraphTo3d = savedReduce_;
        ViewsFixture::TearDown();
    }

    // Opens the strip as the graph's hot corner does: owned by the graph,
    // placed in it and shown, its events counted.
    TDimSelectGraphFrame* Open() {
        auto* strip = new TDimSelectGraphFrame(graph_, &path_, &array_);
        // Made hidden, at the height it takes in the graph: placing it
        // lays none of its sliders out again.
        EXPECT_FALSE(strip->GetVisible());
        const int height = strip->GetHeight();
        strip->SetParent(graph_);
        strip->SetVisible(true);
        EXPECT_EQ(strip->GetHeight(), height);
        strip->OnChange = [this](TObject*) { changes_.push_back(Indexes(path_)); };
        strip->bnCloseUp->OnClick = [this, strip](TObject*) {
            ++closes_;
            strip->SetVisible(false);
        };
        LayerTest::Pump();
        return strip;
    }

    // A key on a slider's track bar, as the user presses it there.
    void Press(TDimensionSelectFrameV* slider, UINT vk) {
        slider->tbSelection->SetFocus();
        LayerTest::Pump();
        RawKeyInput(true, vk, 0, false, u"");
        RawKeyInput(false, vk);
        LayerTest::Pump();
    }

    TRect ScreenRect(TControl* control) {
        const TPoint topLeft = control->ClientToScreen(TPoint(0, 0));
        return TRect(topLeft.x, topLeft.y, topLeft.x + control->GetWidth(),
                     topLeft.y + control->GetHeight());
    }

    std::unique_ptr<TForm> form_;
    TKZGraph* graph_ = nullptr;
    TXYZArray array_;
    TDataPath path_;
    std::vector<std::vector<unsigned int>> changes_;
    int closes_ = 0;

private:
    bool savedReduce_ = true;
};

// ---------------------------------------------------------------------------

TEST_F(DimSelect, Sliders) {
    array_ = Tree();
    path_ = PathOf({0, 3});
    TDimSelectGraphFrame* strip = Open();
    const auto& sliders = strip->GetSliders();
    ASSERT_EQ(sliders.size(), 2u);
    const std::string theta(Tree().Z[0].X.GetAxisLabel().c_str());
    ASSERT_FALSE(theta.empty());

    // One slider per index, named by it, the outermost rightmost; the strip
    // as wide as its sliders at the graph's right edge, the full height.
    EXPECT_EQ(sliders[0]->GetName(), AnsiString("DSFV_0"));
    EXPECT_EQ(sliders[1]->GetName(), AnsiString("DSFV_1"));
    EXPECT_EQ(strip->GetWidth(), 2 * 42);
    EXPECT_EQ(strip->GetLeft(), 300 - 84);
    EXPECT_EQ(strip->GetHeight(), 200);
    EXPECT_EQ(sliders[0]->GetLeft(), 42);
    EXPECT_EQ(sliders[1]->GetLeft(), 0);
    EXPECT_EQ(sliders[0]->GetTop(), 19) << "below the close button's panel";
    EXPECT_EQ(sliders[0]->GetHeight(), 200 - 19);
    // The bar stands in the left column below the value, beside the
    // column of turned texts.
    TTrackBar* bar = sliders[0]->tbSelection;
    EXPECT_EQ(bar->GetOrientation(), trVertical);
    EXPECT_EQ(bar->GetBoundsRect(), TRect(0, 14, 24, 200 - 19));
    EXPECT_EQ(sliders[0]->lbAxisLabel->GetBoundsRect(), TRect(24, 14, 42, 200 - 19));
    EXPECT_EQ(sliders[0]->lbMax->GetBoundsRect().Bottom, 200 - 19);
    // Made as forms are made, a slider comes out the same.
    const std::unique_ptr<TDimensionSelectFrameV> built(NewForm<TDimensionSelectFrameV>(nullptr));
    EXPECT_EQ(built->tbSelection->GetBoundsRect(), TRect(0, 14, 24, 277));
    EXPECT_EQ(built->tbSelection->GetOrientation(), trVertical);

    // Built silently: each slider at the path's index within its level.
    EXPECT_TRUE(changes_.empty());
    EXPECT_EQ(sliders[0]->tbSelection->GetMax(), 2);
    EXPECT_EQ(sliders[0]->tbSelection->GetPosition(), 0);
    EXPECT_EQ(Shown(sliders[0]), "Frequency  (MHz)|2400|2400|2500");
    EXPECT_EQ(sliders[1]->tbSelection->GetMax(), 3);
    EXPECT_EQ(sliders[1]->tbSelection->GetPosition(), 3);
    EXPECT_EQ(Shown(sliders[1]), theta + "|0|90|90");

    // The outer slider picks the level the inner one shows; the inner
    // position, past the new level's end, comes back to it, and the graph
    // hears of it once.
    Press(sliders[0], VK_DOWN);
    EXPECT_EQ(Shown(sliders[0]), "Frequency  (MHz)|2400|2450|2500");
    EXPECT_EQ(sliders[1]->tbSelection->GetMax(), 1);
    EXPECT_EQ(Shown(sliders[1]), theta + "|0|45|45");
    EXPECT_EQ(changes_, (std::vector<std::vector<unsigned int>>{{1, 1}}));

    // A key that leaves the slider where it was tells nothing.
    Press(sliders[1], VK_UP);
    Press(sliders[1], VK_UP);
    EXPECT_EQ(Indexes(path_), (std::vector<unsigned int>{1, 0}));
    EXPECT_EQ(changes_.size(), 2u);

    // A level without elements: the range ends below its start, the values
    // are empty and the inner index stays.
    path_[1] = 1;
    strip->RebuildSliders();
    Press(sliders[0], VK_DOWN);
    EXPECT_EQ(sliders[1]->tbSelection->GetMax(), -1);
    EXPECT_EQ(Shown(sliders[1]), theta + "|||");
    EXPECT_EQ(Indexes(path_), (std::vector<unsigned int>{2, 1}));
    EXPECT_EQ(changes_.back(), (std::vector<unsigned int>{2, 1}));

    // Reopened on a path without indexes: no slider, the strip as wide as
    // its close button's panel; then again with one index.
    const std::size_t told = changes_.size();
    path_ = TDataPath();
    strip->RebuildSliders();
    EXPECT_TRUE(strip->GetSliders().empty());
    EXPECT_EQ(strip->GetWidth(), 20);
    EXPECT_EQ(strip->GetLeft(), 280);
    EXPECT_TRUE(strip->bnCloseUp->GetVisible());
    path_ = PathOf({2});
    strip->RebuildSliders();
    ASSERT_EQ(strip->GetSliders().size(), 1u);
    EXPECT_EQ(strip->GetSliders()[0]->GetName(), AnsiString("DSFV_0"));
    EXPECT_EQ(strip->GetWidth(), 42);
    EXPECT_EQ(Shown(strip->GetSliders()[0]), "Frequency  (MHz)|2400|2500|2500");
    EXPECT_EQ(changes_.size(), told) << "rebuilding tells nothing";
}

// Wired to a graph as its hot corner wires it, a slider picks the slice the
// graph plots.
TEST_F(DimSelect, DrivesTheGraph) {
    bAutoReduceGraphTo3d = true;
    graph_->Plot(Level({2400, 2450, 2500}, {Angles(2, 45), Angles(3, 45), Angles(2, 90)},
                       xyztest::kMegahertz));
    graph_->GetDimSelectPath() = graph_->GetGraph().GetValidDataPath();
    ASSERT_EQ(graph_->GetDimSelectPath().size(), 1u);
    auto* strip = new TDimSelectGraphFrame(graph_, &graph_->GetDimSelectPath(),
                                           &graph_->GetGraph().GetTransposedArray());
    strip->SetParent(graph_);
    strip->SetVisible(true);
    strip->OnChange = [this](TObject* sender) { graph_->DimSelectChange(sender); };
    LayerTest::Pump();
    TDimensionSelectFrameV* slider = strip->GetSliders().at(0);
    EXPECT_EQ(Shown(slider), "Frequency  (MHz)|2400|2400|2500");

    Press(slider, VK_DOWN);
    Press(slider, VK_DOWN);
    EXPECT_EQ(Shown(slider), "Frequency  (MHz)|2400|2500|2500");
    EXPECT_EQ(graph_->GetGraph().GetDataPath()[0], 2u);
    // The slice at 2500 MHz has two curves at 0 and 90 degrees.
    EXPECT_EQ(graph_->GetGraph()
                  .GetDataPath()
                  .ApplyValidArrayPath(graph_->GetGraph().GetTransposedArray())
                  .X[1],
              90.0);
}

// What one slider shows of a level, and the index it writes.
struct LevelCase {
    const char* name;
    TXYZArray level;
    bool noArray;
    unsigned int index;
    int max;
    int frequency;
    int pageSize;
    std::string shown;
    unsigned int written;
};

TXYZArray Hundred() {
    std::vector<double> xs;
    std::vector<double> ys;
    for (int i = 0; i < 100; ++i) {
        xs.push_back(i);
        ys.push_back(0);
    }
    return Curve(xs, ys, xyztest::kMegahertz);
}

// Children without an X axis.
TXYZArray Unlabelled() {
    TXYZArray level(XYZ_Z_AXIS);
    for (int i = 0; i < 3; ++i) {
        level.Z.push_back(Leaf());
    }
    return level;
}

// Children whose X values stay behind after the X axis was taken away.
TXYZArray StaleX() {
    TXYZArray level = Level({2400, 2450, 2500}, {Leaf(), Leaf(), Leaf()}, xyztest::kMegahertz);
    level.SetArrayType(XYZ_Z_AXIS);
    level.X = xyztest::typed::Axis({2400, 2450, 2500});
    return level;
}

// Three X values, the last one's child missing, as in a damaged file.
TXYZArray ChildMissing() {
    TXYZArray level = Level({2400, 2450, 2500}, {Leaf(), Leaf(), Leaf()}, xyztest::kMegahertz);
    level.Z.resize(2);
    return level;
}

TEST_F(DimSelect, Levels) {
    const TXYZArray empty = [] {
        TXYZArray a(XYZ_X_AXIS | XYZ_Y_AXIS);
        xyztest::Describe(a.X, xyztest::kMegahertz);
        return a;
    }();
    const LevelCase cases[] = {
        {"Middle", Tree(), false, 1, 2, 1, 1, "Frequency  (MHz)|2400|2450|2500", 1},
        {"PastTheEndStopsAtTheLast", Tree(), false, 7, 2, 1, 1, "Frequency  (MHz)|2400|2500|2500",
         2},
        {"OneElement", Level({2400}, {Leaf()}, xyztest::kMegahertz), false, 0, 0, 1, 1,
         "Frequency  (MHz)|2400|2400|2400", 0},
        {"NoElementsKeepsTheIndex", empty, false, 4, -1, 1, 1, "Frequency  (MHz)|||", 4},
        {"NoArray", TXYZArray(), true, 4, -1, 1, 1, "|||", 4},
        {"HundredElements", Hundred(), false, 50, 99, 6, 11, "Frequency  (MHz)|0|50|99", 50},
        {"NoXAxisShowsNoValues", Unlabelled(), false, 1, 2, 1, 1, "|||", 1},
        {"UnflaggedXAxisShowsNoValues", StaleX(), false, 1, 2, 1, 1, "|||", 1},
        {"MissingChild", ChildMissing(), false, 2, 2, 1, 1, "Frequency  (MHz)|2400|2500|2500", 2},
    };
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<TDimensionSelectFrameV> owned(new TDimensionSelectFrameV(nullptr));
        TDimensionSelectFrameV* slider = owned.get();
        unsigned int index = c.index;
        slider->tbSelection->SetMax(static_cast<int>(index));
        slider->tbSelection->SetPosition(static_cast<int>(index));
        int moves = 0;
        slider->tbSelection->OnChange = [&](TObject*) { ++moves; };
        const TXYZArray* level = c.noArray ? nullptr : &c.level;
        const TXYZArray* next = ShowLevel(*slider, level, index);
        EXPECT_EQ(slider->tbSelection->GetMax(), c.max);
        EXPECT_EQ(slider->tbSelection->GetFrequency(), c.frequency);
        EXPECT_EQ(slider->tbSelection->GetPageSize(), c.pageSize);
        EXPECT_EQ(Shown(slider), c.shown);
        EXPECT_EQ(index, c.written);
        EXPECT_EQ(moves, 0) << "setting the range is not a move";
        // The next slider's level: the child at the position, the level
        // itself when it has no children, none for a child that is not
        // there.
        if (level == nullptr || !level->HasZAxis()) {
            EXPECT_EQ(next, level);
        } else if (c.written < level->Z.size()) {
            EXPECT_EQ(next, &level->Z[c.written]);
        } else {
            EXPECT_EQ(next, nullptr);
        }
    }
}

// A strip wider than the graph (255 levels) still shows its outermost
// slider and its close button at the graph's right edge, and both work.
TEST_F(DimSelect, WiderThanTheGraph) {
    // Each level: the deeper chain, then a curve.
    TXYZArray chain = Leaf();
    for (int depth = 0; depth < 256; ++depth) {
        chain =
            Level({static_cast<double>(depth), depth + 0.5}, {chain, Leaf()}, xyztest::kMegahertz);
    }
    array_ = chain;
    path_.resize(255);
    TDimSelectGraphFrame* strip = Open();
    ASSERT_EQ(strip->GetSliders().size(), 255u);
    EXPECT_EQ(strip->GetWidth(), 255 * 42);
    EXPECT_EQ(strip->GetSliders()[254]->GetName(), AnsiString("DSFV_254"));

    const TRect graph = ScreenRect(graph_);
    const TRect close = ScreenRect(strip->bnCloseUp);
    EXPECT_EQ(close.Right, graph.Right);
    EXPECT_EQ(close.Top, graph.Top);
    TDimensionSelectFrameV* outer = strip->GetSliders()[0];
    EXPECT_EQ(ScreenRect(outer).Right, graph.Right);
    EXPECT_EQ(Shown(outer), "Frequency  (MHz)|255|255|255.5");

    Press(outer, VK_DOWN);
    EXPECT_EQ(changes_.size(), 1u);
    EXPECT_EQ(changes_.back()[0], 1u);
    EXPECT_EQ(Shown(outer), "Frequency  (MHz)|255|255.5|255.5");

    viewstest::ClickControl(strip->bnCloseUp);
    EXPECT_EQ(closes_, 1);
    EXPECT_FALSE(strip->GetVisible());
}

// The close button shows the program's cross in its middle, nothing of it
// elsewhere on the strip.
TEST_F(DimSelect, CloseGlyph) {
    array_ = Tree();
    path_ = PathOf({0});
    TDimSelectGraphFrame* strip = Open();
    TBitmap* glyph = strip->bnCloseUp->GetGlyph();
    ASSERT_FALSE(glyph->GetEmpty());
    const int gw = glyph->GetWidth();
    const int gh = glyph->GetHeight();

    const CapturedImage surface = LayerTest::Capture(form_->GetHandle());
    const TRect button = ScreenRect(strip->bnCloseUp);
    const TPoint origin = form_->ClientToScreen(TPoint(0, 0));
    const TColor ink = glyph->GetCanvas()->GetPixel(gw / 2, gh / 2);
    const COLORREF inkRgb = ColorToRGB(ink);
    ASSERT_NE(inkRgb, ColorToRGB(glyph->GetCanvas()->GetPixel(0, gh - 1)))
        << "the cross crosses in the middle of a transparent field";
    // Where the cross lies in the button, and ink nowhere else on the strip.
    TRect found(0, 0, 0, 0);
    bool any = false;
    const TRect stripRect = ScreenRect(strip);
    for (int y = stripRect.Top; y < stripRect.Bottom; ++y) {
        for (int x = std::max(stripRect.Left, 0); x < stripRect.Right; ++x) {
            if (surface.At(x - origin.x, y - origin.y) != inkRgb) {
                continue;
            }
            EXPECT_TRUE(x >= button.Left && x < button.Right && y >= button.Top &&
                        y < button.Bottom)
                << x << "," << y;
            if (!any) {
                found = TRect(x, y, x + 1, y + 1);
                any = true;
            }
            found.Left = std::min(found.Left, x);
            found.Top = std::min(found.Top, y);
            found.Right = std::max(found.Right, x + 1);
            found.Bottom = std::max(found.Bottom, y + 1);
        }
    }
    ASSERT_TRUE(any) << "the cross is drawn";
    EXPECT_EQ(found.Right - found.Left, gw - 2);
    EXPECT_EQ(found.Bottom - found.Top, gh - 2);
    // Centred in the button, give or take the odd pixel.
    EXPECT_NEAR((found.Left + found.Right) / 2.0, (button.Left + button.Right) / 2.0, 1.0);
    EXPECT_NEAR((found.Top + found.Bottom) / 2.0, (button.Top + button.Bottom) / 2.0, 1.0);
}

// The settings dialog's sliders: horizontal frames named "DSF_" and their
// index, stacked in the dialog's box, filled by the same rules.
TEST_F(DimSelect, DialogSliders) {
    const TXYZArray tree = Tree();
    auto* box = new TPanel(form_.get());
    box->SetParent(form_.get());
    box->SetBevelOuter(bvNone);
    box->SetBounds(0, 0, 443, 200);
    std::vector<TDimensionSelectFrame*> sliders;
    int handled = 0;
    const TNotifyEvent handler = [&](TObject*) { ++handled; };
    ResizeLevelSliders(sliders, 3, form_.get(), DialogSliderPrefix, handler);
    ASSERT_EQ(sliders.size(), 3u);
    EXPECT_EQ(sliders[2]->GetName(), AnsiString("DSF_2"));
    EXPECT_EQ(sliders[0]->GetParent(), nullptr) << "placed by the owner";

    TDataPath path = PathOf({1, 9, 0});
    sliders[0]->tbSelection->SetPosition(1);
    sliders[1]->tbSelection->SetPosition(9);
    EXPECT_EQ(handled, 2);
    handled = 0;
    UpdateLevelSliders(sliders, &tree, path, box);
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(Indexes(path), (std::vector<unsigned int>{1, 1, 0}));
    EXPECT_EQ(Shown(sliders[0]), "Frequency  (MHz)|2400|2450|2500");
    EXPECT_EQ(Shown(sliders[1]).substr(Shown(sliders[1]).find('|')), "|0|45|45");
    // A leaf curve's X axis for the level below the last one.
    EXPECT_EQ(Shown(sliders[2]), "Frequency  (MHz)|1|1|3");
    LayerTest::Pump();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(sliders[i]->GetParent(), box);
        EXPECT_EQ(sliders[i]->GetTop(), 57 * i) << "stacked from the top";
        EXPECT_EQ(sliders[i]->GetWidth(), 443);
    }

    // The user's move reaches the dialog's handler.
    sliders[0]->tbSelection->SetFocus();
    LayerTest::Pump();
    RawKeyInput(true, VK_RIGHT, 0, false, u"");
    RawKeyInput(false, VK_RIGHT);
    LayerTest::Pump();
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(sliders[0]->tbSelection->GetPosition(), 2);

    ResizeLevelSliders(sliders, 1, form_.get(), DialogSliderPrefix, handler);
    ASSERT_EQ(sliders.size(), 1u);
    EXPECT_EQ(form_->FindComponent("DSF_1"), nullptr) << "freed from the end";
    EXPECT_NE(form_->FindComponent("DSF_0"), nullptr);
}

} // namespace
