// The tree-view combo: the item following its nodes, the drop-down tree
// chosen from by key and mouse, its frame's close button and size grip, the
// "Select item" dialog and the image in the edit part.

#include "BarsTestSupport.h"

#include "bars/Qbbarextitems.h"

#include "platform/gui/Forms.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The nodes "Alpha" (child "Beta"), "Gamma" (child "Beta") and "Delta".
struct Nodes {
    TTreeNode* alpha = nullptr;
    TTreeNode* alphaBeta = nullptr;
    TTreeNode* gamma = nullptr;
    TTreeNode* gammaBeta = nullptr;
    TTreeNode* delta = nullptr;
};

Nodes Fill(TTreeNodes* items) {
    Nodes n;
    n.alpha = items->Add(nullptr, "Alpha");
    n.alphaBeta = items->AddChild(n.alpha, "Beta");
    n.gamma = items->Add(nullptr, "Gamma");
    n.gammaBeta = items->AddChild(n.gamma, "Beta");
    n.delta = items->Add(nullptr, "Delta");
    return n;
}

// A borderless active form at (0, 0), client 640 x 400, a focused key box
// and the bar "Tools" (row 0) holding the tree combo "Place" (width 100)
// with the nodes above.
class BarsTreeCombo : public ::testing::Test {
protected:
    void SetUp() override {
        LayerTest::Init();
        Application->CreateForm(form_);
        form_->SetBorderStyle(bsNone);
        form_->SetBounds(0, 0, 640, 400);
        manager_ = new TqbBarManager(form_);
        manager_->SetStyle(bmsEnhanced);
        box_ = new TCustomControl(form_);
        box_->SetParent(form_);
        box_->SetBounds(10, 300, 200, 60);
        box_->SetTabStop(true);

        tools_ = manager_->GetBars()->Add();
        tools_->SetCaption("Tools");
        combo_ = new TqbBarTreeViewCombo(form_);
        combo_->SetCaption("Place");
        combo_->SetWidth(100);
        nodes_ = Fill(combo_->GetItems());
        combo_->OnChange = [this](TObject*) { trace_.push_back("change " + Text()); };
        tools_->GetItemLinks()->Add()->SetItem(combo_);
        tools_->SetRow(0);
        tools_->SetDockingStyle(dsTop);
        tools_->SetVisible(true);

        form_->Show();
        LayerTest::Pump();
        box_->SetFocus();
        LayerTest::Pump();
        trace_.clear();
    }

    void TearDown() override {
        qbBarCloseMenus();
        delete form_;
        LayerTest::Reset();
    }

    std::string Text() const { return combo_->GetText().c_str(); }
    TqbBarTreeView* Tree() const { return combo_->GetTreeView(); }
    HWND ToolsHandle() const { return tools_->GetControl()->GetHandle(); }
    TqbBarTreeViewComboControl* Control() const {
        for (int i = 0; i < combo_->GetLinkCount(); ++i) {
            if (auto* c =
                    dynamic_cast<TqbBarTreeViewComboControl*>(combo_->GetLinks(i)->GetControl())) {
                return c;
            }
        }
        return nullptr;
    }
    bool Shown() const {
        return Tree() != nullptr && Tree()->HandleAllocated() &&
               IsWindowVisible(Tree()->GetHandle());
    }
    // The item's rectangle on the screen.
    RECT ItemRect() const {
        const TRect r = Control()->GetItemLink()->GetItemRect();
        POINT a{r.Left, r.Top};
        POINT b{r.Right, r.Bottom};
        ClientToScreen(ToolsHandle(), &a);
        ClientToScreen(ToolsHandle(), &b);
        return RECT{a.x, a.y, b.x, b.y};
    }
    RECT TreeRect() const {
        RECT r{};
        GetWindowRect(Tree()->GetHandle(), &r);
        return r;
    }
    // The middle of a node's label (or `dx` right of the label), on the
    // screen.
    POINT Label(TTreeNode* node, int dx = 0) const {
        const TRect r = node->DisplayRect(true);
        POINT p{dx == 0 ? (r.Left + r.Right) / 2 : r.Right + dx, (r.Top + r.Bottom) / 2};
        ClientToScreen(Tree()->GetHandle(), &p);
        return p;
    }
    static POINT Middle(const TRect& r) {
        return POINT{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    }

    void Mouse(RawMouseKind kind, POINT p, int button = 1) {
        RawMouseInput(kind, p, button);
        LayerTest::Pump();
    }
    void Click(POINT p, bool twice = false) {
        LayerTest::Advance(1000); // every press a first one
        Mouse(RawMouseKind::Move, p, 0);
        for (int i = 0; i < (twice ? 2 : 1); ++i) {
            Mouse(RawMouseKind::Press, p);
            Mouse(RawMouseKind::Release, p);
        }
    }
    void Tap(UINT vk) {
        RawKeyInput(true, vk);
        LayerTest::Pump();
        RawKeyInput(false, vk);
        LayerTest::Pump();
    }
    // Opens the drop-down with a click on the field (the whole field is
    // the button without an editor).
    void Open() {
        Click(POINT{ItemRect().Left + 10, (ItemRect().Top + ItemRect().Bottom) / 2});
        ASSERT_TRUE(Shown());
    }

    TForm* form_ = nullptr;
    TqbBarManager* manager_ = nullptr;
    TCustomControl* box_ = nullptr;
    TqbBar* tools_ = nullptr;
    TqbBarTreeViewCombo* combo_ = nullptr;
    Nodes nodes_;
    std::vector<std::string> trace_;
};

} // namespace

TEST_F(BarsTreeCombo, FollowsNodes) {
    EXPECT_FALSE(combo_->GetShowEditor());
    EXPECT_TRUE(combo_->GetAllowResizing());
    EXPECT_TRUE(combo_->GetChooseByDblClick());
    EXPECT_TRUE(combo_->GetShowImageInEdit());
    EXPECT_EQ(combo_->GetDropDownWidth(), 150);
    EXPECT_EQ(combo_->GetDropDownHeight(), 200);
    EXPECT_TRUE(Tree()->GetReadOnly());

    // FindNode: the first in tree order, any case; null when none.
    EXPECT_EQ(Tree()->FindNode("beta"), nodes_.alphaBeta);
    EXPECT_EQ(Tree()->FindNode("DELTA"), nodes_.delta);
    EXPECT_EQ(Tree()->FindNode("Bet"), nullptr);

    // Text looks its node up; a text no node has keeps no node.
    combo_->SetText("Gamma");
    EXPECT_EQ(combo_->GetSelectedNode(), nodes_.gamma);
    combo_->SetText("Nowhere");
    EXPECT_EQ(combo_->GetSelectedNode(), nullptr);
    EXPECT_EQ(Text(), "Nowhere");

    // Of two nodes with one text the chosen one stays chosen; the same text
    // again changes nothing, another text and back takes the first.
    combo_->SetSelectedNode(nodes_.gammaBeta);
    EXPECT_EQ(combo_->GetSelectedNode(), nodes_.gammaBeta);
    EXPECT_EQ(Text(), "Beta");
    combo_->SetText("Beta");
    EXPECT_EQ(combo_->GetSelectedNode(), nodes_.gammaBeta);
    combo_->SetText("Alpha");
    combo_->SetText("Beta");
    EXPECT_EQ(combo_->GetSelectedNode(), nodes_.alphaBeta);
    // Choosing the node of the same text tells OnChange all the same.
    trace_.clear();
    combo_->SetSelectedNode(nodes_.gammaBeta);
    EXPECT_EQ(trace_, (std::vector<std::string>{"change Beta"}));

    // A renamed node renames the item; a deleted one leaves the text.
    trace_.clear();
    nodes_.gammaBeta->SetText("Epsilon");
    EXPECT_EQ(Text(), "Epsilon");
    EXPECT_EQ(combo_->GetSelectedNode(), nodes_.gammaBeta);
    nodes_.alphaBeta->SetText("Zeta");
    EXPECT_EQ(Text(), "Epsilon");
    nodes_.gamma->Delete();
    EXPECT_EQ(combo_->GetSelectedNode(), nullptr);
    EXPECT_EQ(Text(), "Epsilon");
    EXPECT_EQ(trace_, (std::vector<std::string>{"change Epsilon"}));

    // Sizes below the minimum become it.
    combo_->SetDropDownHeight(40);
    combo_->SetDropDownWidth(99);
    EXPECT_EQ(combo_->GetDropDownHeight(), 100);
    EXPECT_EQ(combo_->GetDropDownWidth(), 100);
    combo_->SetDropDownWidth(180);
    EXPECT_EQ(combo_->GetDropDownWidth(), 180);
}

TEST_F(BarsTreeCombo, Choose) {
    // The drop-down opens below the item, its first node focused when
    // nothing is chosen.
    Open();
    const RECT item = ItemRect();
    const RECT tree = TreeRect();
    EXPECT_EQ(tree.Left, item.Left);
    EXPECT_EQ(tree.Top, item.Bottom);
    EXPECT_EQ(tree.Right - tree.Left, 150);
    EXPECT_EQ(tree.Bottom - tree.Top, 200);
    EXPECT_EQ(Tree()->GetCorner(), coBottomRight);
    EXPECT_TRUE(nodes_.alpha->GetFocused());
    EXPECT_EQ(GetParent(Tree()->GetHandle()), nullptr);

    // Arrows move on from the focused node and the editor follows; Return
    // chooses and closes.
    Tap(VK_DOWN);
    ASSERT_EQ(Tree()->GetSelected(), nodes_.gamma);
    EXPECT_EQ(combo_->GetCurText(), "Gamma");
    EXPECT_EQ(Text(), "");
    Tap(VK_RETURN);
    EXPECT_FALSE(Shown());
    EXPECT_EQ(combo_->GetSelectedNode(), nodes_.gamma);
    EXPECT_EQ(trace_, (std::vector<std::string>{"change Gamma"}));
    trace_.clear();

    // A double click chooses a node, only on the node itself.
    Open();
    EXPECT_EQ(Tree()->GetSelected(), nodes_.gamma);
    Click(Label(nodes_.delta, 30), true);
    EXPECT_TRUE(Shown());
    Click(Label(nodes_.delta), true);
    EXPECT_FALSE(Shown());
    EXPECT_EQ(combo_->GetSelectedNode(), nodes_.delta);
    EXPECT_EQ(trace_, (std::vector<std::string>{"change Delta"}));
    trace_.clear();

    // A handler that refuses keeps the drop-down open on Return and double
    // click; it is asked about the node being chosen.
    std::vector<std::string> asked;
    combo_->OnCanSelectNode = [&](TqbBarTreeViewCombo*, TTreeNode* node, bool& can) {
        asked.push_back(node->GetText().c_str());
        can = false;
    };
    Open();
    Click(Label(nodes_.alpha));
    Tap(VK_RETURN);
    EXPECT_TRUE(Shown());
    Click(Label(nodes_.alpha), true);
    EXPECT_TRUE(Shown());
    EXPECT_EQ(asked, (std::vector<std::string>{"Alpha", "Alpha"}));
    EXPECT_EQ(combo_->GetSelectedNode(), nodes_.delta);
    combo_->OnCanSelectNode = nullptr;
    Tap(VK_ESCAPE);
    EXPECT_FALSE(Shown());
    EXPECT_EQ(combo_->GetSelectedNode(), nodes_.delta);
    EXPECT_TRUE(trace_.empty());

    // Without ChooseByDblClick a single release on a label chooses; one on
    // the expand button or beside the nodes does not.
    combo_->SetChooseByDblClick(false);
    nodes_.alpha->Collapse(false);
    Open();
    const TRect alphaRow = nodes_.alpha->DisplayRect(false);
    const TRect alphaLabel = nodes_.alpha->DisplayRect(true);
    POINT button{alphaLabel.Left - 8, (alphaRow.Top + alphaRow.Bottom) / 2};
    ASSERT_TRUE(Tree()->GetHitTestInfoAt(button.x, button.y).Contains(htOnButton));
    ClientToScreen(Tree()->GetHandle(), &button);
    Click(button);
    EXPECT_TRUE(Shown());
    EXPECT_TRUE(nodes_.alpha->GetExpanded());
    Click(Label(nodes_.alphaBeta, 30));
    EXPECT_TRUE(Shown());
    Click(Label(nodes_.alphaBeta));
    EXPECT_FALSE(Shown());
    EXPECT_EQ(combo_->GetSelectedNode(), nodes_.alphaBeta);
    EXPECT_EQ(trace_, (std::vector<std::string>{"change Beta"}));
}
