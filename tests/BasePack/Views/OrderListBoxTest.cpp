// The order list boxes on a shown form: items moved by Shift+Up, Shift+Down
// and dragging through the layer's input, and the levels of a measurement
// tree listed in natural or arranged order and read back as a level order.

#include "BasePack/Views/OrderListBox.h"

#include "ViewsTestSupport.h"

#include "tests/support/TestTrees.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using viewstest::ViewsFixture;
namespace typed = xyztest::typed;

// Theta (two values) over phi (two values) over frequency curves: three
// levels, labelled "Theta Angle", "Phi Angle" and "Frequency".
TXYZArray ThreeLevels() {
    const TXYZArray curve = typed::Curve({1, 2, 3}, {0, -1, -2}, DT_Frequency);
    const TXYZArray phi = typed::Level({0, 90}, {curve, curve}, DT_PhiAngle);
    return typed::Level({0, 45}, {phi, phi}, DT_ThetaAngle);
}

std::vector<unsigned> Entries(const TTranspositionBridge& bridge) {
    std::vector<unsigned> v;
    for (unsigned i = 0; i < bridge.size(); ++i) {
        v.push_back(bridge[i]);
    }
    return v;
}

TTranspositionBridge Bridge(const std::vector<unsigned>& entries) {
    TTranspositionBridge bridge;
    bridge.resize(static_cast<unsigned>(entries.size()));
    for (unsigned i = 0; i < entries.size(); ++i) {
        bridge[i] = entries[i];
    }
    return bridge;
}

// The items' texts joined by "|".
std::string Texts(TListBox* list) {
    std::string s;
    for (int i = 0; i < list->Count(); ++i) {
        s += (i > 0 ? "|" : "") + std::string(list->GetItems()->Get(i).c_str());
    }
    return s;
}

class OrderListBox : public ViewsFixture {
protected:
    void SetUp() override {
        ViewsFixture::SetUp();
        form_.reset(NewForm<TForm>(nullptr));
        form_->SetBorderStyle(bsNone);
        form_->SetBounds(20, 20, 300, 200);
        list_ = new TDimensionOrderListBox(form_.get());
        list_->SetParent(form_.get());
        list_->SetBounds(10, 10, 150, 120);
        form_->Show();
        LayerTest::Pump();
        list_->FillList(ThreeLevels());
    }
    void TearDown() override {
        form_.reset();
        ViewsFixture::TearDown();
    }

    // The centre of item i in the form's client coordinates.
    POINT ItemPoint(int i) {
        const TRect r = list_->ItemRect(i);
        return POINT{10 + (r.Left + r.Right) / 2, 10 + (r.Top + r.Bottom) / 2};
    }
    void Mouse(RawMouseKind kind, POINT at, int button = 0) {
        LayerTest::QtMouse(form_->GetHandle(), kind, at, button);
        LayerTest::Pump();
    }
    void Key(UINT vk, bool shift) {
        const HWND top = form_->GetHandle();
        if (shift) {
            LayerTest::QtKey(top, true, VK_SHIFT);
        }
        LayerTest::QtKey(top, true, vk);
        LayerTest::QtKey(top, false, vk);
        if (shift) {
            LayerTest::QtKey(top, false, VK_SHIFT);
        }
        LayerTest::Pump();
    }

    std::unique_ptr<TForm> form_;
    TDimensionOrderListBox* list_ = nullptr;
};

TEST_F(OrderListBox, Reorder) {
    ASSERT_EQ(Texts(list_), "Theta Angle|Phi Angle|Frequency");
    list_->SetFocus();

    struct KeyCase {
        const char* name;
        int selected;
        std::vector<std::pair<UINT, bool>> keys; // key, Shift held
        std::vector<unsigned> order;
        int after;
    };
    const KeyCase keyCases[] = {
        {"Shift+Up moves the second item to the top", 1, {{VK_UP, true}}, {1, 0, 2}, 0},
        {"Shift+Down moves the middle item down", 1, {{VK_DOWN, true}}, {0, 2, 1}, 2},
        {"Shift+Down twice carries the first to the end",
         0,
         {{VK_DOWN, true}, {VK_DOWN, true}},
         {1, 2, 0},
         2},
        {"Shift+Up on the first changes nothing", 0, {{VK_UP, true}}, {0, 1, 2}, 0},
        {"Shift+Down on the last changes nothing", 2, {{VK_DOWN, true}}, {0, 1, 2}, 2},
        {"Down without Shift only selects", 0, {{VK_DOWN, false}}, {0, 1, 2}, 1},
        {"Shift+Down then Shift+Up puts it back",
         0,
         {{VK_DOWN, true}, {VK_UP, true}},
         {0, 1, 2},
         0},
    };
    // What OnClick, where the settings dialog takes the order, saw last.
    std::vector<unsigned> clicked;
    list_->OnClick = [&](TObject*) { clicked = Entries(list_->GetOrderList()); };
    for (const KeyCase& c : keyCases) {
        SCOPED_TRACE(c.name);
        list_->FillList(ThreeLevels());
        list_->SetItemIndex(c.selected);
        clicked = {0, 1, 2};
        for (const auto& [vk, shift] : c.keys) {
            Key(vk, shift);
        }
        EXPECT_EQ(Entries(list_->GetOrderList()), c.order);
        EXPECT_EQ(clicked, c.order);
        EXPECT_EQ(list_->GetItemIndex(), c.after);
        // The texts go with their level numbers.
        const char* labels[] = {"Theta Angle", "Phi Angle", "Frequency"};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(list_->GetItems()->Get(i), labels[c.order[static_cast<size_t>(i)]]);
        }
    }

    // Dragging with the left button carries the pressed item along, a step
    // at a time, in either direction.
    struct DragCase {
        const char* name;
        std::vector<int> path; // pressed on the first item, moved over the rest
        std::vector<unsigned> order;
    };
    const DragCase dragCases[] = {
        {"down to the end", {0, 1, 2}, {1, 2, 0}},  {"down, jumping an item", {0, 2}, {1, 2, 0}},
        {"up to the top", {2, 1, 0}, {2, 0, 1}},    {"down and back", {0, 2, 0}, {0, 1, 2}},
        {"a press without a move", {1}, {0, 1, 2}},
    };
    // OnClick, as the settings dialog takes the order from it, last sees
    // the order the drag left.
    for (const DragCase& c : dragCases) {
        SCOPED_TRACE(c.name);
        list_->FillList(ThreeLevels());
        clicked.clear();
        Mouse(RawMouseKind::Press, ItemPoint(c.path.front()), 1);
        for (size_t i = 1; i < c.path.size(); ++i) {
            Mouse(RawMouseKind::Move, ItemPoint(c.path[i]));
        }
        Mouse(RawMouseKind::Release, ItemPoint(c.path.back()), 1);
        EXPECT_EQ(Entries(list_->GetOrderList()), c.order);
        EXPECT_EQ(list_->GetItemIndex(), c.path.back());
        EXPECT_EQ(clicked, c.order);
    }
    list_->OnClick = nullptr;
    // Moving without the button moves nothing.
    list_->FillList(ThreeLevels());
    list_->SetItemIndex(0);
    Mouse(RawMouseKind::Move, ItemPoint(2));
    EXPECT_EQ(Entries(list_->GetOrderList()), (std::vector<unsigned>{0, 1, 2}));

    // A flat array has one level; an array whose Z axis is empty too.
    list_->FillList(typed::Curve({1, 2}, {3, 4}, DT_Frequency));
    EXPECT_EQ(Texts(list_), "Frequency");
    EXPECT_EQ(Entries(list_->GetOrderList()), (std::vector<unsigned>{0}));
    list_->FillList(typed::Level({}, {}, DT_PhiAngle));
    EXPECT_EQ(Texts(list_), "Phi Angle");
    list_->FillList(TXYZArray());
    EXPECT_EQ(list_->Count(), 1);
    EXPECT_EQ(Entries(list_->GetOrderList()), (std::vector<unsigned>{0}));

    // Filled in a bridge's order: its entries first (validated against the
    // array), then the levels beyond it in natural order.
    struct BridgeCase {
        const char* name;
        std::vector<unsigned> bridge;
        std::vector<unsigned> order;
        const char* texts;
    };
    const BridgeCase bridgeCases[] = {
        {"empty", {}, {0, 1, 2}, "Theta Angle|Phi Angle|Frequency"},
        {"two entries", {1, 0}, {1, 0, 2}, "Phi Angle|Theta Angle|Frequency"},
        {"whole", {2, 0, 1}, {2, 0, 1}, "Frequency|Theta Angle|Phi Angle"},
        {"an entry out of range is dropped", {5, 0}, {0, 1, 2}, "Theta Angle|Phi Angle|Frequency"},
        {"a repeated entry is dropped", {0, 0}, {0, 1, 2}, "Theta Angle|Phi Angle|Frequency"},
    };
    for (const BridgeCase& c : bridgeCases) {
        SCOPED_TRACE(c.name);
        list_->FillList(ThreeLevels(), Bridge(c.bridge));
        EXPECT_EQ(Entries(list_->GetOrderList()), c.order);
        EXPECT_EQ(Texts(list_), c.texts);
    }
    // What the user arranged fills the list the same way again.
    list_->FillList(ThreeLevels());
    list_->SetItemIndex(2);
    Key(VK_UP, true);
    const TTranspositionBridge arranged = list_->GetOrderList();
    EXPECT_EQ(Entries(arranged), (std::vector<unsigned>{0, 2, 1}));
    list_->FillList(ThreeLevels(), arranged);
    EXPECT_EQ(Entries(list_->GetOrderList()), (std::vector<unsigned>{0, 2, 1}));
    EXPECT_EQ(Texts(list_), "Theta Angle|Frequency|Phi Angle");
}

TEST_F(OrderListBox, ArrayAtDepth) {
    const TXYZArray tree = ThreeLevels();
    EXPECT_EQ(TDimensionOrderListBox::ArrayAtDepth(0, tree), &tree);
    const TXYZArray* leaf = TDimensionOrderListBox::ArrayAtDepth(2, tree);
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(leaf->X.GetLabel(), "Frequency");
    EXPECT_EQ(TDimensionOrderListBox::ArrayAtDepth(3, tree), nullptr);
    EXPECT_EQ(TDimensionOrderListBox::ArrayAtDepth(1, typed::Curve({1}, {2})), nullptr);
    EXPECT_EQ(TDimensionOrderListBox::ArrayAtDepth(1, typed::Level({}, {})), nullptr);
}

} // namespace
