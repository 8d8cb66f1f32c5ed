// Tree views: nodes in tree order, selection and expansion asked first and
// told afterwards (by the program, the mouse and the keys), hit tests of a
// node's parts, node changes and image lists through the control's
// WndProc, and deletions told as CN_NOTIFY before the nodes go, with and
// without a window.

#include "ComCtrlsTestSupport.h"

#include <memory>
#include <string>
#include <vector>

using namespace wintest;

namespace {

using TreeView = LayerFixture;

// Records what passes the control's Dispatch: TVM_SETITEMA (the node and
// mask), TVM_SETIMAGELIST (which list) and the deletions with the node's
// text read while it still exists.
class RecordingTree : public TTreeView {
public:
    using TTreeView::TTreeView;
    std::vector<std::string> seen;

protected:
    void Dispatch(TMessage& m) override {
        if (m.Msg == TVM_SETITEMA) {
            const auto* item = reinterpret_cast<const TVITEMA*>(m.LParam);
            auto* node = reinterpret_cast<TTreeNode*>(item->lParam);
            seen.push_back("set " + std::string(node->GetText().c_str()) +
                           ((item->mask & TVIF_TEXT) != 0 ? " text" : "") +
                           ((item->mask & TVIF_IMAGE) != 0 ? " image" : ""));
        } else if (m.Msg == TVM_SETIMAGELIST) {
            seen.push_back(m.WParam == TVSIL_STATE ? "state list" : "list");
        } else if (m.Msg == CN_NOTIFY) {
            const auto* nm = reinterpret_cast<const NMTREEVIEWA*>(m.LParam);
            if (nm->hdr.code == static_cast<UINT>(-409)) {
                auto* node = reinterpret_cast<TTreeNode*>(nm->itemOld.lParam);
                seen.push_back("delete " + std::string(node->GetText().c_str()) +
                               (node->GetSelected() ? " (selected)" : ""));
            }
        }
        TTreeView::Dispatch(m);
    }
};

// Alpha (Beta (Delta), Gamma), Epsilon.
struct Sample {
    TTreeNode* alpha;
    TTreeNode* beta;
    TTreeNode* delta;
    TTreeNode* gamma;
    TTreeNode* epsilon;
};

Sample Fill(TCustomTreeView* tree) {
    TTreeNodes* n = tree->GetItems();
    Sample s{};
    s.alpha = n->Add(nullptr, "Alpha");
    s.beta = n->AddChild(s.alpha, "Beta");
    s.delta = n->AddChild(s.beta, "Delta");
    s.gamma = n->Add(s.beta, "Gamma");
    s.epsilon = n->Add(s.alpha, "Epsilon");
    return s;
}

std::vector<std::string> TreeOrder(TCustomTreeView* tree) {
    std::vector<std::string> out;
    for (int i = 0; i < tree->GetItems()->GetCount(); ++i) {
        out.push_back(tree->GetItems()->GetItem(i)->GetText().c_str());
    }
    return out;
}

void ClickAt(HWND hwnd, POINT at, bool twice = false) {
    ClientToScreen(hwnd, &at);
    RawMouseInput(RawMouseKind::Move, at);
    for (int i = 0; i < (twice ? 2 : 1); ++i) {
        RawMouseInput(RawMouseKind::Press, at, 1);
        RawMouseInput(RawMouseKind::Release, at, 1);
    }
    LayerTest::Pump();
    LayerTest::Advance(2000);
}

POINT Middle(const TRect& r) {
    return POINT{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
}

// An image list of 16 x 16 images, each a colour of its own.
std::unique_ptr<TImageList> Colours(const std::vector<TColor>& colours) {
    auto list = std::make_unique<TImageList>(nullptr);
    TBitmap strip;
    strip.SetSize(16 * static_cast<int>(colours.size()), 16);
    for (size_t i = 0; i < colours.size(); ++i) {
        strip.GetCanvas()->GetBrush()->SetColor(colours[i]);
        strip.GetCanvas()->FillRect(
            TRect(static_cast<int>(i) * 16, 0, static_cast<int>(i) * 16 + 16, 16));
    }
    list->Add(&strip, nullptr);
    return list;
}

} // namespace

TEST_F(TreeView, Nodes) {
    // The nodes in tree order, with and without a window.
    for (const bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "shown" : "no window");
        auto form = MakeForm(300, 300);
        auto* tree = AddTo<TTreeView>(form.get(), 0, 0, 200, 200);
        if (shown) {
            form->Show();
            ASSERT_NE(tree->GetHandle(), nullptr);
        }
        const Sample s = Fill(tree);
        EXPECT_EQ(TreeOrder(tree),
                  (std::vector<std::string>{"Alpha", "Beta", "Delta", "Gamma", "Epsilon"}));
        EXPECT_EQ(tree->GetItems()->GetFirstNode(), s.alpha);
        EXPECT_EQ(s.alpha->GetCount(), 2);
        EXPECT_EQ(s.alpha->GetItem(1), s.gamma);
        EXPECT_EQ(s.delta->GetParent(), s.beta);
        EXPECT_EQ(s.delta->GetLevel(), 2);
        EXPECT_EQ(s.delta->GetNext(), s.gamma);
        EXPECT_EQ(s.epsilon->GetNext(), nullptr);
        EXPECT_EQ(s.gamma->GetIndex(), 1);
        EXPECT_THROW(s.alpha->GetItem(2), EStringListError);
        EXPECT_THROW(tree->GetItems()->GetItem(5), EStringListError);
        EXPECT_THROW(tree->GetItems()->GetItem(-1), EStringListError);
        if (shown) {
            EXPECT_EQ(SendMessageA(tree->GetHandle(), TVM_GETCOUNT, 0, 0), 5);
            EXPECT_EQ(tree->GetItems()->GetNode(s.gamma->GetItemId()), s.gamma);
        }

        // Assign copies the nodes (text and data), not the state.
        s.delta->SetData(&form);
        s.beta->SetImageIndex(3);
        s.alpha->Expand(false);
        auto* copy = AddTo<TTreeView>(form.get(), 200, 0, 100, 100);
        copy->SetItems(tree->GetItems());
        EXPECT_EQ(TreeOrder(copy), TreeOrder(tree));
        EXPECT_EQ(copy->GetItems()->GetItem(2)->GetData(), &form);
        EXPECT_EQ(copy->GetItems()->GetItem(1)->GetImageIndex(), 3);
        EXPECT_FALSE(copy->GetItems()->GetItem(0)->GetExpanded());

        // Text sorting, then OnCompare's order.
        tree->SetSortType(stText);
        s.alpha->SetText("Zulu");
        EXPECT_EQ(TreeOrder(tree),
                  (std::vector<std::string>{"Epsilon", "Zulu", "Beta", "Delta", "Gamma"}));
        tree->GetItems()->AddChild(s.alpha, "Aardvark");
        EXPECT_EQ(s.alpha->GetItem(0)->GetText(), "Aardvark");
        tree->OnCompare = [](TObject*, TTreeNode* a, TTreeNode* b, int, int& result) {
            result = -strcmp(a->GetText().c_str(), b->GetText().c_str());
        };
        tree->AlphaSort(true);
        EXPECT_EQ(TreeOrder(tree), (std::vector<std::string>{"Zulu", "Gamma", "Beta", "Delta",
                                                             "Aardvark", "Epsilon"}));
        if (shown) {
            // The window shows the same order.
            HWND h = tree->GetHandle();
            auto first =
                reinterpret_cast<HTREEITEM>(SendMessageA(h, TVM_GETNEXTITEM, TVGN_ROOT, 0));
            EXPECT_EQ(tree->GetItems()->GetNode(first), s.alpha);
            auto child = reinterpret_cast<HTREEITEM>(
                SendMessageA(h, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(first)));
            EXPECT_EQ(tree->GetItems()->GetNode(child), s.gamma);
        }
        tree->GetItems()->Clear();
        EXPECT_EQ(tree->GetItems()->GetCount(), 0);
        EXPECT_EQ(tree->GetSelected(), nullptr);
    }
}

TEST_F(TreeView, SelectionAndExpansionAskFirst) {
    for (const bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "shown" : "no window");
        auto form = MakeForm(300, 300);
        auto* tree = AddTo<TTreeView>(form.get(), 0, 0, 200, 200);
        if (shown) {
            form->Show();
            tree->HandleNeeded();
        }
        const Sample s = Fill(tree);
        std::vector<std::string> events;
        bool allowChange = true;
        bool allowExpand = true;
        auto name = [](TTreeNode* n) {
            return std::string(n != nullptr ? n->GetText().c_str() : "-");
        };
        tree->OnChanging = [&](TObject*, TTreeNode* n, bool& allow) {
            events.push_back("changing " + name(n));
            allow = allowChange;
        };
        tree->OnChange = [&](TObject*, TTreeNode* n) { events.push_back("change " + name(n)); };
        tree->OnExpanding = [&](TObject*, TTreeNode* n, bool& allow) {
            events.push_back("expanding " + name(n));
            allow = allowExpand;
        };
        tree->OnExpanded = [&](TObject*, TTreeNode* n) { events.push_back("expanded " + name(n)); };
        tree->OnCollapsing = [&](TObject*, TTreeNode* n, bool&) {
            events.push_back("collapsing " + name(n));
        };
        tree->OnCollapsed = [&](TObject*, TTreeNode* n) {
            events.push_back("collapsed " + name(n));
        };

        // Selecting a hidden node opens its ancestors first.
        tree->SetSelected(s.delta);
        EXPECT_EQ(events,
                  (std::vector<std::string>{"changing Delta", "expanding Alpha", "expanded Alpha",
                                            "expanding Beta", "expanded Beta", "change Delta"}));
        EXPECT_TRUE(s.delta->GetSelected());
        EXPECT_TRUE(s.delta->GetFocused());
        events.clear();
        tree->SetSelected(s.delta);
        EXPECT_TRUE(events.empty()) << "the same node again";

        // A veto keeps the selection; a refused expansion keeps the node shut.
        allowChange = false;
        s.epsilon->SetSelected(true);
        EXPECT_EQ(tree->GetSelected(), s.delta);
        allowChange = true;
        allowExpand = false;
        s.epsilon->Expand(false);
        EXPECT_FALSE(s.epsilon->GetExpanded()) << "no children";
        s.beta->Collapse(false);
        EXPECT_FALSE(s.beta->GetExpanded());
        EXPECT_EQ(tree->GetSelected(), s.beta) << "the collapse took the selection up";
        s.beta->Expand(false);
        EXPECT_FALSE(s.beta->GetExpanded());
        allowExpand = true;
        events.clear();
        tree->FullExpand();
        EXPECT_TRUE(s.beta->GetExpanded());
        EXPECT_EQ(events, (std::vector<std::string>{"expanding Beta", "expanded Beta"}));

        // Focus without selection.
        tree->SetSelected(nullptr);
        s.gamma->SetFocused(true);
        EXPECT_TRUE(s.gamma->GetFocused());
        EXPECT_EQ(tree->GetSelected(), nullptr);
        EXPECT_FALSE(s.delta->GetFocused());
    }
}

TEST_F(TreeView, MouseAndKeys) {
    auto form = MakeForm(300, 300);
    auto* tree = AddTo<TTreeView>(form.get(), 10, 10, 220, 200);
    form->Show();
    const Sample s = Fill(tree);
    std::vector<std::string> events;
    auto name = [](TTreeNode* n) { return std::string(n != nullptr ? n->GetText().c_str() : "-"); };
    tree->OnChanging = [&](TObject*, TTreeNode* n, bool&) {
        events.push_back("changing " + name(n));
    };
    tree->OnChange = [&](TObject*, TTreeNode* n) { events.push_back("change " + name(n)); };
    tree->OnClick = [&](TObject*) { events.push_back("click"); };
    tree->OnDblClick = [&](TObject*) { events.push_back("dblclick"); };
    tree->OnExpanded = [&](TObject*, TTreeNode* n) { events.push_back("expanded " + name(n)); };
    tree->OnCollapsed = [&](TObject*, TTreeNode* n) { events.push_back("collapsed " + name(n)); };
    HWND h = tree->GetHandle();

    // A click on a label selects its node: asked, changed, then the click.
    ClickAt(h, Middle(s.epsilon->DisplayRect(true)));
    EXPECT_EQ(events, (std::vector<std::string>{"changing Epsilon", "change Epsilon", "click"}));
    EXPECT_EQ(tree->GetSelected(), s.epsilon);

    // The button opens and shuts without selecting; beside a node nothing
    // is selected.
    events.clear();
    const TRect alphaRow = s.alpha->DisplayRect(false);
    const TRect alphaLabel = s.alpha->DisplayRect(true);
    ASSERT_TRUE(
        tree->GetHitTestInfoAt(alphaLabel.Left - 8, Middle(alphaRow).y).Contains(htOnButton));
    ClickAt(h, POINT{alphaLabel.Left - 8, Middle(alphaRow).y});
    EXPECT_EQ(events, (std::vector<std::string>{"expanded Alpha", "click"}));
    EXPECT_TRUE(s.alpha->GetExpanded());
    events.clear();
    ClickAt(h, POINT{alphaLabel.Right + 20, Middle(alphaRow).y});
    EXPECT_EQ(tree->GetSelected(), s.epsilon);
    EXPECT_EQ(events, (std::vector<std::string>{"click"}));

    // A double click on a label toggles its node after OnDblClick.
    events.clear();
    ClickAt(h, Middle(s.beta->DisplayRect(true)), true);
    EXPECT_EQ(events, (std::vector<std::string>{"changing Beta", "change Beta", "click", "dblclick",
                                                "expanded Beta", "click"}));

    // Keys move the selection through the visible nodes; Right opens, then
    // goes to the first child; Left shuts, then goes to the parent.
    tree->SetFocus();
    events.clear();
    PressKey(VK_DOWN);
    EXPECT_EQ(tree->GetSelected(), s.delta);
    PressKey(VK_HOME);
    EXPECT_EQ(tree->GetSelected(), s.alpha);
    PressKey(VK_END);
    EXPECT_EQ(tree->GetSelected(), s.epsilon);
    PressKey(VK_UP);
    EXPECT_EQ(tree->GetSelected(), s.gamma);
    PressKey(VK_LEFT);
    EXPECT_EQ(tree->GetSelected(), s.alpha);
    PressKey(VK_LEFT);
    EXPECT_FALSE(s.alpha->GetExpanded());
    PressKey(VK_RIGHT);
    EXPECT_TRUE(s.alpha->GetExpanded());
    PressKey(VK_RIGHT);
    EXPECT_EQ(tree->GetSelected(), s.beta);
    EXPECT_EQ(events, (std::vector<std::string>{"changing Delta", "change Delta", "changing Alpha",
                                                "change Alpha", "changing Epsilon",
                                                "change Epsilon", "changing Gamma", "change Gamma",
                                                "changing Alpha", "change Alpha", "collapsed Alpha",
                                                "expanded Alpha", "changing Beta", "change Beta"}));
}

TEST_F(TreeView, HitTestsNameTheParts) {
    auto form = MakeForm(300, 300);
    auto* tree = AddTo<TTreeView>(form.get(), 0, 0, 250, 200);
    auto images = Colours({clRed, clLime});
    auto states = Colours({clBlue, clYellow, clAqua});
    tree->SetImages(images.get());
    tree->SetStateImages(states.get());
    form->Show();
    const Sample s = Fill(tree);
    s.alpha->Expand(false);
    s.beta->SetStateIndex(2);
    int asked = 0;
    tree->OnGetImageIndex = [&](TObject*, TTreeNode* n) {
        ++asked;
        n->SetImageIndex(n == s.beta ? 1 : 0);
    };
    s.beta->SetText("Beta!");
    EXPECT_GT(asked, 0) << "the window asks for the image when it shows the node";

    // Across Beta's row, left to right: the indent, the button, the state
    // image and the image (16 pixels each at 96 per inch), the label, the
    // space beside.
    const TRect row = s.beta->DisplayRect(false);
    const TRect label = s.beta->DisplayRect(true);
    const int y = Middle(row).y;
    std::vector<std::pair<THitTest, int>> runs;
    for (int x = 0; x < row.Right; ++x) {
        const THitTests hit = tree->GetHitTestInfoAt(x, y);
        THitTest part = htNowhere;
        for (THitTest t : {htOnIndent, htOnButton, htOnStateIcon, htOnIcon, htOnLabel, htOnRight}) {
            if (hit.Contains(t)) {
                part = t;
            }
        }
        if (runs.empty() || runs.back().first != part) {
            runs.emplace_back(part, 0);
        }
        ++runs.back().second;
    }
    // The cell's margins (before the pictures, between picture and label)
    // count as indent; they are left out of the order.
    std::vector<std::pair<THitTest, int>> parts;
    std::string described;
    for (const auto& r : runs) {
        described +=
            std::to_string(static_cast<int>(r.first)) + "x" + std::to_string(r.second) + " ";
        if (r.first != htOnIndent || parts.empty()) {
            parts.push_back(r);
        }
    }
    SCOPED_TRACE(described);
    std::vector<THitTest> order;
    for (const auto& p : parts) {
        order.push_back(p.first);
    }
    const std::vector<THitTest> expected = {htOnIndent, htOnButton, htOnStateIcon,
                                            htOnIcon,   htOnLabel,  htOnRight};
    ASSERT_EQ(order, expected);
    // The pictures grow with the screen's scale; the indent keeps its
    // pixels as far as whole pixels of the scale allow, and the tree tells
    // the indent it draws.
    const int scale = LayerTest::LayerScale();
    EXPECT_EQ(tree->GetIndent(), 19 / scale * scale);
    EXPECT_EQ(parts[0].second, tree->GetIndent()) << "one indent step before Beta's button";
    EXPECT_EQ(parts[1].second, tree->GetIndent()) << "the button takes the next step";
    EXPECT_EQ(parts[2].second, 16 * scale);
    EXPECT_EQ(parts[3].second, 16 * scale);
    EXPECT_EQ(parts[4].second, label.Right - label.Left);
    EXPECT_TRUE(tree->GetHitTestInfoAt(label.Left + 1, y).Contains(htOnItem));
    EXPECT_FALSE(tree->GetHitTestInfoAt(label.Right + 5, y).Contains(htOnItem));
    EXPECT_TRUE(tree->GetHitTestInfoAt(10, 190).Contains(htNowhere));
    EXPECT_TRUE(tree->GetHitTestInfoAt(10, 250).Contains(htBelow));
    EXPECT_EQ(tree->GetNodeAt(label.Left + 1, y), s.beta);

    // The pictures are the images asked for: Beta's state image, entry 2
    // of the state list (aqua: the list's entry 0 is never a state), and
    // its image (lime).
    int stateLeft = 0;
    for (int x = 0; x < row.Right && stateLeft == 0; ++x) {
        stateLeft = tree->GetHitTestInfoAt(x, y).Contains(htOnStateIcon) ? x : 0;
    }
    const CapturedImage shot = LayerTest::Capture(tree->GetHandle());
    EXPECT_EQ(shot.At(stateLeft + 8 * scale, y), RGB(0, 255, 255));
    EXPECT_EQ(shot.At(stateLeft + 24 * scale, y), RGB(0, 255, 0));
}

TEST_F(TreeView, ChangesPassTheWindowProcedure) {
    for (const bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "shown" : "no window");
        auto form = MakeForm(300, 300);
        auto* tree = AddTo<RecordingTree>(form.get(), 0, 0, 200, 200);
        if (shown) {
            form->Show();
            tree->HandleNeeded();
        }
        auto images = Colours({clRed});
        const Sample s = Fill(tree);
        tree->seen.clear();
        s.gamma->SetText("G");
        s.gamma->SetImageIndex(0);
        tree->SetImages(images.get());
        tree->SetStateImages(images.get());
        EXPECT_EQ(tree->seen,
                  (std::vector<std::string>{"set G text", "set G image", "list", "state list"}));
        if (shown) {
            char text[16] = {};
            TVITEMA item{};
            item.mask = TVIF_TEXT;
            item.hItem = s.gamma->GetItemId();
            item.pszText = text;
            item.cchTextMax = sizeof text;
            ASSERT_TRUE(
                SendMessageA(tree->GetHandle(), TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)));
            EXPECT_STREQ(text, "G");
        }

        // Deleting a node tells of each of its nodes, children first, while
        // they exist; the selection goes with them, silently.
        s.delta->SetSelected(true);
        int changes = 0;
        tree->OnChange = [&](TObject*, TTreeNode*) { ++changes; };
        tree->seen.clear();
        s.beta->Delete();
        EXPECT_EQ(tree->seen, (std::vector<std::string>{"delete Delta (selected)", "delete Beta"}));
        EXPECT_EQ(tree->GetSelected(), nullptr);
        EXPECT_EQ(changes, 0);
        EXPECT_EQ(TreeOrder(tree), (std::vector<std::string>{"Alpha", "G", "Epsilon"}));
        tree->seen.clear();
        tree->GetItems()->Clear();
        EXPECT_EQ(tree->seen,
                  (std::vector<std::string>{"delete Epsilon", "delete G", "delete Alpha"}));
        if (shown) {
            EXPECT_EQ(SendMessageA(tree->GetHandle(), TVM_GETCOUNT, 0, 0), 0);
        }
        tree->SetImages(nullptr);
        tree->SetStateImages(nullptr);
    }
}

TEST_F(TreeView, NodesOutliveTheWindow) {
    auto form = MakeForm(300, 300);
    auto* tree = AddTo<TTreeView>(form.get(), 0, 0, 200, 200);
    form->Show();
    const Sample s = Fill(tree);
    s.beta->Expand(false);
    s.delta->SetSelected(true);
    tree->SetIndent(30);
    int changes = 0;
    tree->OnChange = [&](TObject*, TTreeNode*) { ++changes; };
    // A new window takes the nodes as they were, without events.
    tree->SetBorderStyle(bsNone);
    ASSERT_TRUE(tree->HandleAllocated() || tree->GetHandle() != nullptr);
    HWND h = tree->GetHandle();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(SendMessageA(h, TVM_GETCOUNT, 0, 0), 5);
    EXPECT_EQ(SendMessageA(h, TVM_GETINDENT, 0, 0), 30);
    auto caret = reinterpret_cast<HTREEITEM>(SendMessageA(h, TVM_GETNEXTITEM, TVGN_CARET, 0));
    EXPECT_EQ(tree->GetItems()->GetNode(caret), s.delta);
    EXPECT_TRUE(s.beta->GetExpanded());
    EXPECT_FALSE(s.delta->DisplayRect(true).IsEmpty());
    // Indent moves a child's label right by its step.
    EXPECT_EQ(s.beta->DisplayRect(true).Left - s.alpha->DisplayRect(true).Left, 30);
}

TEST_F(TreeView, ALooseWindowStillTellsItsControl) {
    // Set loose from its parent (a drop-down's way), the window tells the
    // parent it was made with, which hands it to the control.
    auto form = MakeForm(300, 300);
    auto* tree = AddTo<RecordingTree>(form.get(), 0, 0, 200, 200);
    form->Show();
    const Sample s = Fill(tree);
    HWND h = tree->GetHandle();
    SetParent(h, nullptr);
    ASSERT_EQ(GetParent(h), nullptr);
    std::vector<std::string> events;
    tree->OnChange = [&](TObject*, TTreeNode* n) { events.push_back(n->GetText().c_str()); };
    tree->OnExpanded = [&](TObject*, TTreeNode* n) {
        events.push_back(std::string("expanded ") + n->GetText().c_str());
    };
    s.gamma->SetSelected(true);
    EXPECT_EQ(events, (std::vector<std::string>{"expanded Alpha", "Gamma"}));
    // "*" opens everything below the selection's parent.
    s.alpha->SetSelected(true);
    events.clear();
    SendMessageA(h, WM_KEYDOWN, VK_MULTIPLY, 0);
    EXPECT_EQ(events, (std::vector<std::string>{"expanded Beta"}));
    tree->seen.clear();
    s.delta->Delete();
    EXPECT_EQ(tree->seen, std::vector<std::string>{"delete Delta"});
    SetParent(h, form->GetHandle());
}

TEST_F(TreeView, ButtonsShowOnlyWithShowButtons) {
    auto form = MakeForm(300, 300);
    auto* tree = AddTo<TTreeView>(form.get(), 0, 0, 200, 200);
    tree->SetShowLines(false);
    form->Show();
    const Sample s = Fill(tree);
    const TRect label = s.alpha->DisplayRect(true);
    const int y = Middle(label).y;
    auto inked = [&] {
        const CapturedImage shot = LayerTest::Capture(tree->GetHandle());
        int ink = 0;
        for (int x = 0; x < label.Left - 3; ++x) {
            for (int dy = -4; dy <= 4; ++dy) {
                ink += shot.At(x, y + dy) != shot.At(0, 0) ? 1 : 0;
            }
        }
        return ink;
    };
    EXPECT_GT(inked(), 0);
    EXPECT_TRUE(tree->GetHitTestInfoAt(label.Left - 8, y).Contains(htOnButton));
    tree->SetShowButtons(false);
    EXPECT_EQ(inked(), 0);
    EXPECT_TRUE(tree->GetHitTestInfoAt(label.Left - 8, y).Contains(htOnIndent));
    // A press there opens nothing.
    ClickAt(tree->GetHandle(), POINT{label.Left - 8, y});
    EXPECT_FALSE(s.alpha->GetExpanded());
}

// Lines join the nodes in dots of one device pixel on every other pixel:
// through the middle of each indent column, from a node across to its
// label, down from the first root's middle, on to the next sibling, and
// no further than the last sibling's middle.
TEST_F(TreeView, LinesJoinTheNodesInDots) {
    auto form = MakeForm(300, 300);
    auto* tree = AddTo<TTreeView>(form.get(), 0, 0, 200, 200);
    tree->SetShowButtons(false);
    form->Show();
    const Sample s = Fill(tree);
    s.alpha->Expand(false);
    s.beta->Expand(false);
    const CapturedImage shot = LayerTest::Capture(tree->GetHandle());
    const int k = shot.width / tree->GetClientWidth(); // device pixels a pixel
    ASSERT_GE(k, 1);
    // The background: below the last node, away from the lines.
    const COLORREF paper = shot.At(shot.width / 2, (s.epsilon->DisplayRect(true).Bottom + 4) * k);
    // Inked device pixels in a logical box [l, r) x [t, b).
    auto inked = [&](const CapturedImage& image, int l, int t, int r, int b) {
        int n = 0;
        for (int y = t * k; y < b * k; ++y) {
            for (int x = l * k; x < r * k; ++x) {
                n += image.At(x, y) != paper ? 1 : 0;
            }
        }
        return n;
    };
    const TRect alpha = s.alpha->DisplayRect(true), beta = s.beta->DisplayRect(true),
                delta = s.delta->DisplayRect(true), gamma = s.gamma->DisplayRect(true),
                eps = s.epsilon->DisplayRect(true);
    const int indent = tree->GetIndent();
    // The root column: the one that holds a dotted line beside Beta.
    int column = -1;
    for (int x = 0; x < (alpha.Left - 1) * k && column < 0; ++x) {
        const int y = Middle(beta).y * k;
        if (shot.At(x, y) != paper || shot.At(x, y + 1) != paper) {
            column = x;
        }
    }
    ASSERT_GE(column, 0) << "no line in the root column";
    const int from = Middle(alpha).y * k, to = Middle(eps).y * k;
    int dots = 0, gaps = 0, doubled = 0;
    for (int y = from; y <= to; ++y) {
        const bool ink = shot.At(column, y) != paper;
        dots += ink ? 1 : 0;
        gaps += ink ? 0 : 1;
        doubled += ink && y > from && shot.At(column, y - 1) != paper ? 1 : 0;
    }
    EXPECT_EQ(doubled, 0) << "dots touch";
    EXPECT_LE(std::abs(dots - gaps), 1) << "a gap in the line";
    EXPECT_EQ(shot.At(column + 1, Middle(beta).y * k), paper) << "more than a pixel wide";
    // Nothing above the first root, nor below the last root's middle.
    EXPECT_EQ(shot.At(column, from - 2), paper);
    for (int y = to + 2; y < (eps.Bottom + 8) * k; ++y) {
        EXPECT_EQ(shot.At(column, y), paper) << "below the last sibling at " << y;
    }
    // Across to each label: dots on the node's middle row.
    for (const TRect* r : {&alpha, &beta, &delta, &gamma, &eps}) {
        EXPECT_GT(inked(shot, r->Left - indent / 2, Middle(*r).y, r->Left - 1, Middle(*r).y + 1),
                  0);
    }
    // Beta's column carries its line on down to Gamma; Delta, Beta's only
    // child, ends its column at its middle.
    EXPECT_GT(
        inked(shot, beta.Left - indent, Middle(delta).y - 2, beta.Left - 2, Middle(delta).y + 3),
        0);
    EXPECT_EQ(inked(shot, delta.Left - indent, Middle(delta).y + 2, delta.Left, delta.Bottom), 0);
    // Without lines the indent is blank.
    tree->SetShowLines(false);
    const CapturedImage plain = LayerTest::Capture(tree->GetHandle());
    EXPECT_EQ(inked(plain, 0, 0, alpha.Left - 1, eps.Bottom), 0);
}
