// The tree-view combo: the item following its nodes, the drop-down tree
// chosen from by key and mouse, its frame's close button and size grip, the
// "Select item" dialog and the image in the edit part.

#include "BarsTestSupport.h"

#include "bars/Qbbar.h"
#include "bars/Qbbarcommon.h"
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
    nodes_.gammaBeta->SetImageIndex(2);
    nodes_.gammaBeta->SetFocused(true);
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

TEST_F(BarsTreeCombo, GoesWhileOpen) {
    // The item may go while its drop-down is open.
    Open();
    delete combo_;
    combo_ = nullptr;
    LayerTest::Pump();
    EXPECT_EQ(ActiveBarControl(), nullptr);
    EXPECT_EQ(tools_->GetItemLinks()->GetCount(), 0);
}

TEST_F(BarsTreeCombo, FormGoesWhileOpen) {
    Open();
    delete form_;
    form_ = nullptr;
}

TEST_F(BarsTreeCombo, Frame) {
    // Opened below the item: the strip lies along the bottom, its grip in
    // the corner away from the item; the client area is what the border
    // and the strip leave.
    Open();
    const RECT tree = TreeRect();
    const TRect grip = Tree()->GetGripRect();
    const TRect close = Tree()->GetCloseButtonRect();
    ASSERT_FALSE(grip.IsEmpty());
    ASSERT_FALSE(close.IsEmpty());
    EXPECT_TRUE(grip.Contains(TPoint(tree.Right - 2, tree.Bottom - 2)));
    EXPECT_LT(close.Left, grip.Left);
    EXPECT_GT(close.Top, tree.Bottom - qbDropDownNCHeight() - 1);
    RECT client{};
    GetClientRect(Tree()->GetHandle(), &client);
    EXPECT_EQ(client.Right, 150 - 2);
    EXPECT_EQ(client.Bottom, 200 - 2 - qbDropDownNCHeight());
    const POINT inGrip = Middle(grip);
    EXPECT_EQ(SendMessageA(Tree()->GetHandle(), WM_NCHITTEST, 0, MAKELPARAM(inGrip.x, inGrip.y)),
              HTBOTTOMRIGHT);

    // The close button: pressed and released on it, it closes the menus
    // and the drop-down; released beside it, it only comes up again.
    const POINT onClose = Middle(close);
    Mouse(RawMouseKind::Move, onClose, 0);
    EXPECT_TRUE(Tree()->GetMouseAboveCloseButton());
    Mouse(RawMouseKind::Press, onClose);
    EXPECT_TRUE(Tree()->GetCloseButtonPressed());
    EXPECT_EQ(GetCapture(), Tree()->GetHandle());
    Mouse(RawMouseKind::Move, POINT{onClose.x, onClose.y - 40}, 0);
    EXPECT_FALSE(Tree()->GetMouseAboveCloseButton());
    Mouse(RawMouseKind::Release, POINT{onClose.x, onClose.y - 40});
    EXPECT_FALSE(Tree()->GetCloseButtonPressed());
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_TRUE(Shown());
    LayerTest::Advance(1000);
    Mouse(RawMouseKind::Move, onClose, 0);
    Mouse(RawMouseKind::Press, onClose);
    Mouse(RawMouseKind::Release, onClose);
    EXPECT_FALSE(Shown());
    EXPECT_FALSE(Control()->GetDroppedDown());
    EXPECT_EQ(ActiveBarControl(), nullptr);
    EXPECT_TRUE(trace_.empty());

    // The grip sizes the drop-down from its corner, never below 100 x 100;
    // the size stays for the next time.
    Open();
    const POINT at = Middle(Tree()->GetGripRect());
    LayerTest::OnModalIdle([&] {
        RawMouseInput(RawMouseKind::Move, POINT{at.x + 30, at.y + 20});
        RawMouseInput(RawMouseKind::Move, POINT{at.x - 120, at.y - 150});
        RawMouseInput(RawMouseKind::Release, POINT{at.x - 120, at.y - 150}, 1);
    });
    LayerTest::Advance(1000);
    Mouse(RawMouseKind::Move, at, 0);
    Mouse(RawMouseKind::Press, at);
    ASSERT_TRUE(Shown());
    const RECT sized = TreeRect();
    EXPECT_EQ(sized.Left, tree.Left);
    EXPECT_EQ(sized.Top, tree.Top);
    EXPECT_EQ(sized.Right - sized.Left, 100);
    EXPECT_EQ(sized.Bottom - sized.Top, 100);
    EXPECT_EQ(combo_->GetDropDownWidth(), 100);
    EXPECT_EQ(combo_->GetDropDownHeight(), 100);
    Tap(VK_ESCAPE);
    Open();
    EXPECT_EQ(TreeRect().Right - TreeRect().Left, 100);
    Tap(VK_ESCAPE);

    // Without resizing the frame is the border alone.
    combo_->SetAllowResizing(false);
    Open();
    GetClientRect(Tree()->GetHandle(), &client);
    EXPECT_EQ(client.Right, 100 - 2);
    EXPECT_EQ(client.Bottom, 100 - 2);
    EXPECT_TRUE(Tree()->GetGripRect().IsEmpty());
    EXPECT_TRUE(Tree()->GetCloseButtonRect().IsEmpty());
}

TEST_F(BarsTreeCombo, Dialog) {
    combo_->SetText("Delta");
    trace_.clear();
    // The dialog: "Select item" with a copy of the tree at the drop-down's
    // client size, OK and Cancel beside it, the item's node selected.
    struct Seen {
        std::string caption;
        TRect tree;
        TRect ok;
        TRect cancel;
        TRect client;
        std::string selected;
        int nodes = 0;
    } seen;
    auto look = [&] {
        TForm* form = combo_->GetDialogForm();
        TqbBarTreeView* tree = combo_->GetDialogTreeView();
        ASSERT_NE(form, nullptr);
        ASSERT_NE(tree, nullptr);
        seen.caption = form->GetCaption().c_str();
        seen.tree = tree->GetBoundsRect();
        seen.client = form->GetClientRect();
        seen.nodes = tree->GetItems()->GetCount();
        seen.selected =
            tree->GetSelected() != nullptr ? tree->GetSelected()->GetText().c_str() : "-";
        for (int i = 0; i < form->ControlCount(); ++i) {
            if (auto* button = dynamic_cast<TButton*>(form->Controls(i))) {
                (button->GetModalResult() == mrOk ? seen.ok : seen.cancel) =
                    button->GetBoundsRect();
            }
        }
    };
    // The second "Beta" is chosen: the item takes that node, not the first
    // of that text.
    LayerTest::OnModalIdle([&] {
        look();
        TqbBarTreeView* tree = combo_->GetDialogTreeView();
        tree->SetSelected(tree->GetItems()->GetItem(3));
        combo_->GetDialogForm()->SetModalResult(mrOk);
    });
    combo_->DirectClick();
    EXPECT_EQ(combo_->GetDialogForm(), nullptr);
    EXPECT_EQ(seen.caption, "Select item");
    EXPECT_EQ(seen.nodes, 5);
    EXPECT_EQ(seen.selected, "Delta");
    const int g = seen.tree.Top;
    EXPECT_GT(g, 0);
    EXPECT_EQ(seen.tree.Left, g);
    EXPECT_EQ(seen.ok.Left, seen.tree.Right + g);
    EXPECT_EQ(seen.ok.Top, g);
    EXPECT_EQ(seen.cancel.Left, seen.ok.Left);
    EXPECT_EQ(seen.cancel.Top, seen.ok.Bottom + g);
    EXPECT_EQ(seen.client.Right, seen.ok.Right + g);
    EXPECT_EQ(seen.client.Bottom, seen.tree.Bottom + g);
    EXPECT_EQ(combo_->GetSelectedNode(), nodes_.gammaBeta);
    EXPECT_EQ(trace_, (std::vector<std::string>{"change Beta"}));
    trace_.clear();

    // Resized below its tree's minimum, the dialog keeps a 100 x 100 tree
    // with the buttons at its right edge; Cancel changes nothing, and the
    // drop-down takes the dialog tree's size.
    TRect shrunk;
    LayerTest::OnModalIdle([&] {
        TForm* form = combo_->GetDialogForm();
        form->SetClientWidth(60);
        form->SetClientHeight(40);
        LayerTest::Pump();
        look();
        shrunk = combo_->GetDialogTreeView()->GetBoundsRect();
        TqbBarTreeView* tree = combo_->GetDialogTreeView();
        tree->SetSelected(tree->GetItems()->GetItem(0));
        form->SetModalResult(mrCancel);
    });
    combo_->DirectClick();
    EXPECT_EQ(shrunk.Width(), 100);
    EXPECT_EQ(shrunk.Height(), 100);
    EXPECT_EQ(seen.ok.Right, 60 - g);
    EXPECT_EQ(combo_->GetSelectedNode(), nodes_.gammaBeta);
    EXPECT_TRUE(trace_.empty());
    // (Sized while closed, the drop-down had only its border then.)
    EXPECT_EQ(combo_->GetDropDownHeight(), shrunk.Height() - 4 + 2);
    Open();
    RECT client{};
    GetClientRect(Tree()->GetHandle(), &client);
    EXPECT_EQ(client.Right, shrunk.Width() - 4);
    Tap(VK_ESCAPE);

    // Return in the dialog's tree chooses like OK.
    LayerTest::OnModalIdle([&] {
        TqbBarTreeView* tree = combo_->GetDialogTreeView();
        tree->SetSelected(tree->GetItems()->GetItem(0));
        tree->SetFocus();
        RawKeyInput(true, VK_RETURN);
        RawKeyInput(false, VK_RETURN);
    });
    combo_->DirectClick();
    EXPECT_EQ(combo_->GetSelectedNode(), nodes_.alpha);
    EXPECT_EQ(trace_, (std::vector<std::string>{"change Alpha"}));

    // The dialog sizes only as the drop-down does; FullExpand opens every
    // node of its tree as of the drop-down's.
    struct Look {
        TFormBorderStyle border;
        bool icons;
        int expanded;
    };
    auto dialogLook = [&](Look& out) {
        LayerTest::OnModalIdle([&] {
            TForm* form = combo_->GetDialogForm();
            out.border = form->GetBorderStyle();
            out.icons = !form->GetBorderIcons().Empty();
            out.expanded = 0;
            for (TTreeNode* n = combo_->GetDialogTreeView()->GetItems()->GetFirstNode();
                 n != nullptr; n = n->GetNext()) {
                out.expanded += n->GetExpanded() ? 1 : 0;
            }
            form->SetModalResult(mrCancel);
        });
        combo_->DirectClick();
    };
    Look sizeable{};
    dialogLook(sizeable);
    EXPECT_EQ(sizeable.border, bsSizeable);
    EXPECT_FALSE(sizeable.icons);
    EXPECT_EQ(sizeable.expanded, 0);
    combo_->SetAllowResizing(false);
    combo_->SetFullExpand(true);
    Look fixed{};
    dialogLook(fixed);
    EXPECT_EQ(fixed.border, bsDialog);
    EXPECT_EQ(fixed.expanded, 2);
    Open();
    EXPECT_TRUE(nodes_.alpha->GetExpanded());
    EXPECT_TRUE(nodes_.gamma->GetExpanded());
    Tap(VK_ESCAPE);

    // An OnClick handler or a read-only item opens no dialog.
    int clicks = 0;
    combo_->OnClick = [&](TObject*) { ++clicks; };
    combo_->DirectClick();
    EXPECT_EQ(clicks, 1);
    combo_->OnClick = nullptr;
    combo_->SetReadOnly(true);
    combo_->DirectClick();
    EXPECT_EQ(combo_->GetSelectedNode(), nodes_.alpha);
}

namespace {

// An image list of h x h images, each filled with a colour of its own.
std::unique_ptr<TImageList> Swatches(int h, const std::vector<TColor>& colours) {
    auto list = std::make_unique<TImageList>(nullptr);
    list->SetWidth(h);
    list->SetHeight(h);
    TBitmap strip;
    strip.SetSize(h * static_cast<int>(colours.size()), h);
    for (size_t i = 0; i < colours.size(); ++i) {
        const int x = static_cast<int>(i) * h;
        strip.GetCanvas()->GetBrush()->SetColor(colours[i]);
        strip.GetCanvas()->FillRect(TRect(x, 0, x + h, h));
    }
    list->Add(&strip, nullptr);
    return list;
}

} // namespace

TEST_F(BarsTreeCombo, ImageInEdit) {
    const int plain = Control()->GetHeight();
    auto images = Swatches(20, {clRed, clLime, clBlue});
    auto states = Swatches(12, {clYellow, clFuchsia});
    nodes_.gamma->SetImageIndex(1);
    nodes_.gamma->SetSelectedIndex(7); // out of range: the image index shows
    nodes_.delta->SetImageIndex(0);
    nodes_.delta->SetSelectedIndex(2);
    nodes_.delta->SetStateIndex(1);
    combo_->SetText("Gamma");

    // An image list makes room for its images on a horizontal bar.
    combo_->SetImages(images.get());
    LayerTest::Pump();
    ASSERT_TRUE(combo_->HasImageInEdit());
    EXPECT_EQ(Control()->GetHeight(), std::max(plain, 20 + 6));

    // The chosen node's image sits at the field's left, centred; its text
    // follows. Each case: the node, the colour at the image's middle, the
    // colour at the state image's middle (when there are state images).
    struct Case {
        const char* name;
        const char* text;
        bool withStates;
        TColor image;
        TColor state;
    };
    const Case cases[] = {
        {"image index when the selected one is out of range", "Gamma", false, clLime, clNone},
        {"selected index first", "Delta", false, clBlue, clNone},
        {"state image before the image", "Delta", true, clBlue, clFuchsia},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        combo_->SetStateImages(c.withStates ? states.get() : nullptr);
        combo_->SetText(c.text);
        tools_->GetControl()->RepaintBar();
        LayerTest::Pump();
        const TRect field = Control()->GetTextFieldRect();
        const CapturedImage bar = LayerTest::Capture(ToolsHandle());
        const int y = (field.Top + field.Bottom) / 2;
        int x = field.Left + 1;
        if (c.withStates) {
            EXPECT_EQ(bar.At(x + 6, y), ColorToRGB(c.state));
            x += 12;
        }
        EXPECT_EQ(bar.At(x + 10, y), ColorToRGB(c.image));
        EXPECT_EQ(bar.At(x + 20 + 1, y), GetSysColor(COLOR_WINDOW));
    }

    // Off, the field is a plain edit's again and the height follows.
    combo_->SetShowImageInEdit(false);
    LayerTest::Pump();
    EXPECT_EQ(Control()->GetHeight(), plain);
    const TRect field = Control()->GetTextFieldRect();
    const CapturedImage bar = LayerTest::Capture(ToolsHandle());
    EXPECT_NE(bar.At(field.Left + 11, (field.Top + field.Bottom) / 2), ColorToRGB(clBlue));
    combo_->SetImages(nullptr);
    combo_->SetStateImages(nullptr);
}

// The combo's ShowLines reaches its drop-down tree: grey dots join the
// nodes left of their labels, and none with the lines off.
TEST_F(BarsTreeCombo, ShowLinesDotsTheDropDown) {
    auto dots = [&] {
        const CapturedImage shot = LayerTest::Capture(Tree()->GetHandle());
        const TRect alpha = nodes_.alpha->DisplayRect(true);
        const TRect delta = nodes_.delta->DisplayRect(true);
        int n = 0;
        for (int y = alpha.Top; y < delta.Bottom; ++y) {
            for (int x = 0; x < alpha.Left - 1; ++x) {
                n += shot.At(x, y) == RGB(128, 128, 128) ? 1 : 0;
            }
        }
        return n;
    };
    EXPECT_TRUE(combo_->GetShowLines());
    Open();
    EXPECT_GT(dots(), 0);
    Tap(VK_ESCAPE);
    combo_->SetShowLines(false);
    Open();
    EXPECT_EQ(dots(), 0);
    Tap(VK_ESCAPE);
}
