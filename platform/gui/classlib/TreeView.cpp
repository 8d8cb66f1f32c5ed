// The class library's tree view over "SysTreeView32": the nodes are the
// control's, pushed to the window while it exists and kept when it goes.
// Selection and expansion go through the window when there is one, which
// asks the control (TVN_SELCHANGINGA, TVN_ITEMEXPANDINGA) and tells it
// (TVN_SELCHANGEDA, TVN_ITEMEXPANDEDA); without one the control asks and
// tells itself the same way.

#include "ComCtrlsTree.h"
#include "Controls_p.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {

[[noreturn]] void IndexError(int index) {
    throw EStringListError(AnsiString::Format("Tree view index out of bounds (%d)", index));
}

// An item's lParam is the node pointer that PushNode stored there, so a notification leads to its
// node without a search by handle. A zero lParam gives null.
TTreeNode* NodeOfParam(LPARAM param) {
    return reinterpret_cast<TTreeNode*>(param);
}

// Children first, then the node.
void CollectBottomUp(TTreeNode* node, std::vector<TTreeNode*>& out) {
    for (int i = 0; i < node->GetCount(); ++i) {
        CollectBottomUp(node->GetItem(i), out);
    }
    out.push_back(node);
}

// Callback for TVM_SORTCHILDRENCB, where a negative result puts a before b. Sorted has ordered the
// model already, so the window copies that order: nodes at positions 2 and 0 give 2, and the first
// goes after the second.
int ByModelOrder(LPARAM a, LPARAM b, LPARAM) {
    return NodeOfParam(a)->GetIndex() - NodeOfParam(b)->GetIndex();
}

} // namespace

// ---------------------------------------------------------------------------
// TTreeNode

TTreeNode::TTreeNode(TTreeNodes* owner, TTreeNode* parent) : owner_(owner), parent_(parent) {}

TTreeNode::~TTreeNode() = default;

TCustomTreeView* TTreeNode::GetTreeView() const {
    return owner_ != nullptr ? owner_->owner_ : nullptr;
}

// Sends the node's current fields to its window item; mask names the parts the window is to take.
// Callers must store the new value first, since it is read from the node here.
void TTreeNode::Changed(UINT mask) {
    TCustomTreeView* view = GetTreeView();
    if (view == nullptr || view->destroying_) {
        return;
    }
    TVITEMA item{};
    item.mask = mask | TVIF_HANDLE | TVIF_PARAM;
    item.hItem = itemId_;
    item.lParam = reinterpret_cast<LPARAM>(this);
    item.pszText = const_cast<char*>(text_.c_str());
    item.cchTextMax = text_.Length() + 1;
    // The window asks for the indexes when it shows the node
    // (OnGetImageIndex, OnGetSelectedIndex).
    item.iImage = I_IMAGECALLBACK;
    item.iSelectedImage = I_IMAGECALLBACK;
    item.stateMask = TVIS_STATEIMAGEMASK | TVIS_FOCUSED;
    // The state image's number sits in bits 12 to 15 of the state, so index 2 gives 0x2000. A
    // negative index is raised to 0, which means no state image.
    item.state = INDEXTOSTATEIMAGEMASK(static_cast<UINT>(std::max(0, stateIndex_))) |
                 (focused_ ? TVIS_FOCUSED : 0U);
    view->Perform(TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
}

void TTreeNode::SetText(const AnsiString& value) {
    if (value == text_) {
        return;
    }
    text_ = value;
    Changed(TVIF_TEXT);
    TCustomTreeView* view = GetTreeView();
    if (view != nullptr && (view->sortType_ == stText || view->sortType_ == stBoth)) {
        owner_->owner_->Sorted(parent_);
    }
}

// The window's item carries the node and not this pointer, so a change has nothing to send and
// matters through the sort order alone.
void TTreeNode::SetData(void* value) {
    if (value == data_) {
        return;
    }
    data_ = value;
    TCustomTreeView* view = GetTreeView();
    if (view != nullptr && (view->sortType_ == stData || view->sortType_ == stBoth)) {
        view->Sorted(parent_);
    }
}

// The number itself is not sent: Changed hands over I_IMAGECALLBACK, and the window then asks
// through TVN_GETDISPINFOA, which Dispatch answers from the node.
void TTreeNode::SetImageIndex(int value) {
    if (value != imageIndex_) {
        imageIndex_ = value;
        Changed(TVIF_IMAGE | TVIF_SELECTEDIMAGE);
    }
}

void TTreeNode::SetSelectedIndex(int value) {
    if (value != selectedIndex_) {
        selectedIndex_ = value;
        Changed(TVIF_IMAGE | TVIF_SELECTEDIMAGE);
    }
}

void TTreeNode::SetStateIndex(int value) {
    if (value != stateIndex_) {
        stateIndex_ = value;
        Changed(TVIF_STATE);
    }
}

TTreeNode* TTreeNode::GetItem(int index) const {
    if (index < 0 || index >= GetCount()) {
        IndexError(index);
    }
    return children_[static_cast<size_t>(index)].get();
}

// Positions are not stored but searched for in the parent's list, so a sort or an erase cannot
// make them stale. -1 means that the list does not hold the node.
int TTreeNode::GetIndex() const {
    const auto& siblings = owner_->Siblings(parent_);
    for (size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i].get() == this) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int TTreeNode::GetLevel() const {
    int level = 0;
    for (TTreeNode* p = parent_; p != nullptr; p = p->parent_) {
        ++level;
    }
    return level;
}

TTreeNode* TTreeNode::GetFirstChild() const {
    return children_.empty() ? nullptr : children_.front().get();
}

TTreeNode* TTreeNode::GetLastChild() const {
    return children_.empty() ? nullptr : children_.back().get();
}

TTreeNode* TTreeNode::GetNextSibling() const {
    const auto& siblings = owner_->Siblings(parent_);
    const int i = GetIndex();
    // Without the test for i >= 0, a node that was not found (-1) would be given the first
    // sibling, at index 0.
    return i >= 0 && i + 1 < static_cast<int>(siblings.size())
               ? siblings[static_cast<size_t>(i + 1)].get()
               : nullptr;
}

TTreeNode* TTreeNode::GetPrevSibling() const {
    const auto& siblings = owner_->Siblings(parent_);
    const int i = GetIndex();
    return i > 0 ? siblings[static_cast<size_t>(i - 1)].get() : nullptr;
}

// Depth-first step: the first child, else the next sibling, else the next sibling of the nearest
// ancestor that has one. For roots A (children A1, A2) and B the walk goes A, A1, A2, B: A2 has
// neither child nor next sibling, so the loop climbs to A and finds B. Null ends the walk.
TTreeNode* TTreeNode::GetNext() const {
    if (!children_.empty()) {
        return children_.front().get();
    }
    for (const TTreeNode* n = this; n != nullptr; n = n->parent_) {
        if (TTreeNode* next = n->GetNextSibling()) {
            return next;
        }
    }
    return nullptr;
}

void TTreeNode::SetExpanded(bool value) {
    if (TCustomTreeView* view = GetTreeView()) {
        view->SetExpansion(this, value);
    }
}

// Opens this node before its children. The loop reads the size again on each pass, so children
// that a handler appends to this node on the way are visited too.
void TTreeNode::Expand(bool recursive) {
    SetExpanded(true);
    if (recursive) {
        for (size_t i = 0; i < children_.size(); ++i) {
            children_[i]->Expand(true);
        }
    }
}

void TTreeNode::Collapse(bool recursive) {
    if (recursive) {
        for (size_t i = 0; i < children_.size(); ++i) {
            children_[i]->Collapse(true);
        }
    }
    SetExpanded(false);
}

void TTreeNode::MakeVisible() {
    TCustomTreeView* view = GetTreeView();
    if (view == nullptr) {
        return;
    }
    if (view->HandleAllocated() && itemId_ != nullptr) {
        SendMessageA(view->GetHandle(), TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(itemId_));
        return;
    }
    std::vector<TTreeNode*> chain;
    for (TTreeNode* p = parent_; p != nullptr; p = p->parent_) {
        chain.push_back(p);
    }
    // The chain runs from the parent up to the root, so it is walked backwards to open the root
    // first. If one ancestor refuses, the ones below it are still tried.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        (*it)->SetExpanded(true);
    }
}

void TTreeNode::SetFocused(bool value) {
    if (value == focused_) {
        return;
    }
    TCustomTreeView* view = GetTreeView();
    if (value && view != nullptr) {
        // One node has the focus.
        for (int i = 0; i < owner_->GetCount(); ++i) {
            owner_->GetItem(i)->focused_ = false;
        }
    }
    focused_ = value;
    Changed(TVIF_STATE);
}

bool TTreeNode::GetSelected() const {
    TCustomTreeView* view = GetTreeView();
    return view != nullptr && view->selected_ == this;
}

void TTreeNode::SetSelected(bool value) {
    TCustomTreeView* view = GetTreeView();
    if (view == nullptr) {
        return;
    }
    if (value) {
        view->SetSelected(this);
    } else if (view->selected_ == this) {
        view->SetSelected(nullptr);
    }
}

// The call destroys the node and its descendants, so no pointer into that subtree may be used
// afterwards.
void TTreeNode::Delete() {
    owner_->Delete(this);
}

void TTreeNode::DeleteChildren() {
    while (!children_.empty()) {
        children_.back()->Delete();
    }
}

// Copies text, data and the three indexes, then replaces the children with copies of the source's.
// Expansion, selection and focus are left out. Data pointers are copied as they are, so both trees
// refer to the same objects.
void TTreeNode::Assign(const TPersistent* source) {
    const auto* other = dynamic_cast<const TTreeNode*>(source);
    if (other == nullptr) {
        TPersistent::Assign(source);
        return;
    }
    if (other == this) {
        return;
    }
    SetText(other->text_);
    SetData(other->data_);
    SetImageIndex(other->imageIndex_);
    SetSelectedIndex(other->selectedIndex_);
    SetStateIndex(other->stateIndex_);
    DeleteChildren();
    for (const auto& child : other->children_) {
        // The copy is created with its text and data so that a sorted view places it correctly at
        // once. The recursive Assign then finds those two equal, skips them, and fills in the
        // indexes and the next level.
        TTreeNode* copy = owner_->AddChildObject(this, child->text_, child->data_);
        copy->Assign(child.get());
    }
}

TRect TTreeNode::DisplayRect(bool textOnly) const {
    TCustomTreeView* view = GetTreeView();
    if (view == nullptr || !view->HandleAllocated() || itemId_ == nullptr) {
        return TRect(0, 0, 0, 0);
    }
    RECT r{};
    HTREEITEM id = itemId_;
    // TVM_GETITEMRECT expects the item's handle in the first bytes of the same RECT that it fills
    // with the result, so the handle has to go in before the call.
    std::memcpy(static_cast<void*>(&r), &id, sizeof id);
    if (SendMessageA(view->GetHandle(), TVM_GETITEMRECT, textOnly ? TRUE : FALSE,
                     reinterpret_cast<LPARAM>(&r)) == 0) {
        return TRect(0, 0, 0, 0);
    }
    return TRect(r.Left, r.Top, r.Right, r.Bottom);
}

void TTreeNode::SortChildren(bool recursive) {
    TCustomTreeView* view = GetTreeView();
    if (view == nullptr) {
        return;
    }
    view->Sorted(this);
    if (recursive) {
        for (const auto& child : children_) {
            child->SortChildren(true);
        }
    }
}

// ---------------------------------------------------------------------------
// TTreeNodes

TTreeNodes::~TTreeNodes() = default;

std::vector<std::unique_ptr<TTreeNode>>& TTreeNodes::Siblings(TTreeNode* parent) {
    return parent != nullptr ? parent->children_ : roots_;
}

int TTreeNodes::GetCount() const {
    int count = 0;
    for (TTreeNode* n = GetFirstNode(); n != nullptr; n = n->GetNext()) {
        ++count;
    }
    return count;
}

// The index is the position in the depth-first walk over all levels: with roots A (children A1,
// A2) and B, 2 is A2 and 3 is B. Each call walks from the start, so GetFirstNode with GetNext is
// the cheaper way through a tree.
TTreeNode* TTreeNodes::GetItem(int index) const {
    if (index >= 0) {
        int i = 0;
        for (TTreeNode* n = GetFirstNode(); n != nullptr; n = n->GetNext(), ++i) {
            if (i == index) {
                return n;
            }
        }
    }
    IndexError(index);
}

TTreeNode* TTreeNodes::GetFirstNode() const {
    return roots_.empty() ? nullptr : roots_.front().get();
}

TTreeNode* TTreeNodes::GetNode(HTREEITEM itemId) const {
    // Nodes without a window item hold a null handle, so without this test a null would match the
    // first of them.
    if (itemId == nullptr) {
        return nullptr;
    }
    for (TTreeNode* n = GetFirstNode(); n != nullptr; n = n->GetNext()) {
        if (n->itemId_ == itemId) {
            return n;
        }
    }
    return nullptr;
}

// Appends the node, sorts its level if the view sorts, and then inserts it in the window. With
// stText, no OnCompare and a level of "a", "c", adding "B" gives a, c, B, then a, B, c, and the
// item is pushed after "a".
TTreeNode* TTreeNodes::Insert(TTreeNode* parent, const AnsiString& text, void* data) {
    auto& siblings = Siblings(parent);
    siblings.push_back(std::make_unique<TTreeNode>(this, parent));
    TTreeNode* node = siblings.back().get();
    // Written directly, because SetText would try to update a window item that does not exist yet.
    // Both fields must be in place before Compare reads the node.
    node->text_ = text;
    node->data_ = data;
    TCustomTreeView* view = owner_;
    if (view == nullptr) {
        return node;
    }
    const TSortType sort = view->sortType_;
    if (sort != stNone) {
        std::stable_sort(
            siblings.begin(), siblings.end(),
            [&](const std::unique_ptr<TTreeNode>& a, const std::unique_ptr<TTreeNode>& b) {
                return view->Compare(a.get(), b.get()) < 0;
            });
    }
    // When the parent has no item yet the node waits: PushNode on the parent takes the children
    // along.
    if (view->HandleAllocated() && (parent == nullptr || parent->itemId_ != nullptr)) {
        view->PushNode(node, node->GetPrevSibling());
    }
    return node;
}

TTreeNode* TTreeNodes::Add(TTreeNode* sibling, const AnsiString& text) {
    return AddObject(sibling, text, nullptr);
}

// The sibling decides the level and not the place: the node goes to the end of that level, or to
// its sorted position. A null sibling adds a root.
TTreeNode* TTreeNodes::AddObject(TTreeNode* sibling, const AnsiString& text, void* data) {
    return Insert(sibling != nullptr ? sibling->parent_ : nullptr, text, data);
}

TTreeNode* TTreeNodes::AddChild(TTreeNode* parent, const AnsiString& text) {
    return AddChildObject(parent, text, nullptr);
}

TTreeNode* TTreeNodes::AddChildObject(TTreeNode* parent, const AnsiString& text, void* data) {
    return Insert(parent, text, data);
}

void TTreeNodes::Delete(TTreeNode* node) {
    if (node == nullptr || node->deleting_) {
        return;
    }
    std::vector<TTreeNode*> doomed;
    CollectBottomUp(node, doomed);
    // The whole subtree is marked before a message goes out, so a handler that runs meanwhile
    // cannot delete a part of it a second time.
    for (TTreeNode* d : doomed) {
        d->deleting_ = true;
    }
    TCustomTreeView* view = owner_;
    if (view != nullptr && !view->destroying_) {
        if (view->HandleAllocated() && node->itemId_ != nullptr) {
            // The window tells the control of each item (CN_NOTIFY).
            SendMessageA(view->GetHandle(), TVM_DELETEITEM, 0,
                         reinterpret_cast<LPARAM>(node->itemId_));
        } else {
            // No window will send these notices, so the control gets them from here in the same
            // form, with the node in itemOld.lParam.
            for (TTreeNode* d : doomed) {
                NMTREEVIEWA nm{};
                nm.hdr.code = TVN_DELETEITEMA;
                nm.itemOld.mask = TVIF_HANDLE | TVIF_PARAM;
                nm.itemOld.lParam = reinterpret_cast<LPARAM>(d);
                view->Perform(CN_NOTIFY, 0, reinterpret_cast<LPARAM>(&nm));
            }
        }
        for (TTreeNode* d : doomed) {
            view->NodeDeleting(d);
        }
    }
    // The position is looked up after the notifications, since a handler may have changed the
    // list. Erasing the entry frees the node and, through the owned child lists, its subtree; it
    // comes last because the messages and NodeDeleting above still use these pointers.
    auto& siblings = Siblings(node->parent_);
    auto it = std::find_if(siblings.begin(), siblings.end(),
                           [&](const std::unique_ptr<TTreeNode>& p) { return p.get() == node; });
    if (it != siblings.end()) {
        siblings.erase(it);
    }
}

void TTreeNodes::Clear() {
    while (!roots_.empty()) {
        Delete(roots_.back().get());
    }
}

void TTreeNodes::Assign(const TPersistent* source) {
    const auto* other = dynamic_cast<const TTreeNodes*>(source);
    if (other == nullptr) {
        TPersistent::Assign(source);
        return;
    }
    // Clear would empty the source too if it were this same collection.
    if (other == this) {
        return;
    }
    Clear();
    for (const auto& root : other->roots_) {
        TTreeNode* copy = AddChildObject(nullptr, root->text_, root->data_);
        copy->Assign(root.get());
    }
}

void TTreeNodes::BeginUpdate() {
    ++updating_;
}

void TTreeNodes::EndUpdate() {
    if (updating_ > 0) {
        --updating_;
    }
}

// ---------------------------------------------------------------------------
// TCustomTreeView

TCustomTreeView::TCustomTreeView(TComponent* owner)
    : TWinControl(owner), items_(std::make_unique<TTreeNodes>(this)),
      imageLink_(std::make_unique<TChangeLink>()), stateLink_(std::make_unique<TChangeLink>()) {
    ControlStyle = TControlStyle{csCaptureMouse, csOpaque, csDoubleClicks};
    width_ = 121;
    height_ = 97;
    tabStop_ = true;
    SetColor(clWindow);
    imageLink_->OnChange = [this](TObject* sender) { ImagesChanged(sender); };
    stateLink_->OnChange = [this](TObject* sender) { ImagesChanged(sender); };
}

TCustomTreeView::~TCustomTreeView() {
    // Set before anything is taken down: from here on Changed sends nothing, and Dispatch passes
    // CN_NOTIFY to the base class instead of following node pointers.
    destroying_ = true;
    // The nodes must not reach back into a view that is going away.
    items_->roots_.clear();
    if (images_ != nullptr) {
        images_->UnRegisterChanges(imageLink_.get());
    }
    if (stateImages_ != nullptr) {
        stateImages_->UnRegisterChanges(stateLink_.get());
    }
}

void TCustomTreeView::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    CreateSubClass(params, "SysTreeView32");
    params.Style |= TVS_SHOWSELALWAYS | TVS_DISABLEDRAGDROP;
    if (showButtons_) {
        params.Style |= TVS_HASBUTTONS;
    }
    if (showLines_) {
        params.Style |= TVS_HASLINES;
    }
    if (showRoot_) {
        params.Style |= TVS_LINESATROOT;
    }
    if (!readOnly_) {
        params.Style |= TVS_EDITLABELS;
    }
    if (borderStyle_ == bsSingle) {
        params.ExStyle |= WS_EX_CLIENTEDGE;
    }
}

// Inserts the node after the given sibling, or first when there is none, and then its children in
// order. A parent must have its item before its children go in, since they name its itemId_ as
// hParent. Expansion, selection and focus come from the model, so a recreated window gets them
// back.
void TCustomTreeView::PushNode(TTreeNode* node, TTreeNode* after) {
    TVINSERTSTRUCTA in{};
    in.hParent = node->parent_ != nullptr ? node->parent_->itemId_ : TVI_ROOT;
    in.hInsertAfter = after != nullptr ? after->itemId_ : TVI_FIRST;
    TVITEMA& item = in.item;
    item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM | TVIF_STATE;
    item.pszText = const_cast<char*>(node->text_.c_str());
    item.iImage = I_IMAGECALLBACK;
    item.iSelectedImage = I_IMAGECALLBACK;
    item.lParam = reinterpret_cast<LPARAM>(node);
    item.stateMask = TVIS_STATEIMAGEMASK | TVIS_EXPANDED | TVIS_SELECTED | TVIS_FOCUSED;
    item.state = INDEXTOSTATEIMAGEMASK(static_cast<UINT>(std::max(0, node->stateIndex_))) |
                 (node->expanded_ ? TVIS_EXPANDED : 0U) | (selected_ == node ? TVIS_SELECTED : 0U) |
                 (node->focused_ ? TVIS_FOCUSED : 0U);
    node->itemId_ = reinterpret_cast<HTREEITEM>(
        SendMessageA(GetHandle(), TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&in)));
    TTreeNode* previous = nullptr;
    for (const auto& child : node->children_) {
        PushNode(child.get(), previous);
        previous = child.get();
    }
}

void TCustomTreeView::CreateWnd() {
    TWinControl::CreateWnd();
    pushing_ = true;
    SendMessageA(handle_, TVM_SETINDENT, static_cast<WPARAM>(std::max(0, indent_)), 0);
    // The window indents by what the screen's scale allows: Indent tells
    // what it draws.
    indent_ = static_cast<int>(SendMessageA(handle_, TVM_GETINDENT, 0, 0));
    PushImages(TVSIL_NORMAL, images_);
    PushImages(TVSIL_STATE, stateImages_);
    TTreeNode* previous = nullptr;
    for (const auto& root : items_->roots_) {
        PushNode(root.get(), previous);
        previous = root.get();
    }
    pushing_ = false;
}

void TCustomTreeView::DestroyWnd() {
    // The handles end with the window. Once they are null, calls take the paths that work on the
    // nodes alone until CreateWnd pushes the tree again; selected_ and each node's expanded_ are
    // kept for that.
    for (TTreeNode* n = items_->GetFirstNode(); n != nullptr; n = n->GetNext()) {
        n->itemId_ = nullptr;
    }
    TWinControl::DestroyWnd();
}

// A null list takes the current one away. Without a window Dispatch answers the message itself,
// and CreateWnd sends the lists later.
void TCustomTreeView::PushImages(WPARAM which, TCustomImageList* list) {
    Perform(TVM_SETIMAGELIST, which,
            reinterpret_cast<LPARAM>(list != nullptr ? list->GetHandle() : nullptr));
}

// The two tests are separate because one list may serve for both the normal and the state images.
void TCustomTreeView::ImagesChanged(TObject* sender) {
    if (sender == images_) {
        PushImages(TVSIL_NORMAL, images_);
    }
    if (sender == stateImages_) {
        PushImages(TVSIL_STATE, stateImages_);
    }
}

// The link leaves the old list before it joins the new one, so it reports for one list at a time.
// FreeNotification makes the list's destruction known to Notification, which drops the pointer.
void TCustomTreeView::SetImages(TCustomImageList* value) {
    if (images_ != nullptr) {
        images_->UnRegisterChanges(imageLink_.get());
        images_->RemoveFreeNotification(this);
    }
    images_ = value;
    if (value != nullptr) {
        value->RegisterChanges(imageLink_.get());
        value->FreeNotification(this);
    }
    PushImages(TVSIL_NORMAL, value);
}

void TCustomTreeView::SetStateImages(TCustomImageList* value) {
    if (stateImages_ != nullptr) {
        stateImages_->UnRegisterChanges(stateLink_.get());
        stateImages_->RemoveFreeNotification(this);
    }
    stateImages_ = value;
    if (value != nullptr) {
        value->RegisterChanges(stateLink_.get());
        value->FreeNotification(this);
    }
    PushImages(TVSIL_STATE, value);
}

void TCustomTreeView::Notification(TComponent* component, TOperation operation) {
    TWinControl::Notification(component, operation);
    // A list going away is past calling; it dropped its links itself.
    if (operation == opRemove && component == images_) {
        images_ = nullptr;
        PushImages(TVSIL_NORMAL, nullptr);
    }
    if (operation == opRemove && component == stateImages_) {
        stateImages_ = nullptr;
        PushImages(TVSIL_STATE, nullptr);
    }
}

void TCustomTreeView::SetItems(TTreeNodes* value) {
    items_->Assign(value);
}

namespace {

// Without a window there is nothing to do, as CreateParams reads the field later. With one, the
// current style is read first so that the other bits survive.
void SetStyleBit(TWinControl* control, DWORD bit, bool on) {
    if (!control->HandleAllocated()) {
        return;
    }
    HWND h = control->GetHandle();
    const auto style = static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE));
    SetWindowLongA(h, GWL_STYLE, static_cast<LONG>(on ? style | bit : style & ~bit));
}

} // namespace

void TCustomTreeView::SetReadOnly(bool value) {
    if (value != readOnly_) {
        readOnly_ = value;
        SetStyleBit(this, TVS_EDITLABELS, !value);
    }
}

void TCustomTreeView::SetShowButtons(bool value) {
    if (value != showButtons_) {
        showButtons_ = value;
        SetStyleBit(this, TVS_HASBUTTONS, value);
    }
}

void TCustomTreeView::SetShowLines(bool value) {
    if (value != showLines_) {
        showLines_ = value;
        SetStyleBit(this, TVS_HASLINES, value);
    }
}

void TCustomTreeView::SetShowRoot(bool value) {
    if (value != showRoot_) {
        showRoot_ = value;
        SetStyleBit(this, TVS_LINESATROOT, value);
    }
}

void TCustomTreeView::SetBorderStyle(TBorderStyle value) {
    if (value != borderStyle_) {
        borderStyle_ = value;
        // The border is an extended style that CreateParams sets at creation, so the window is
        // made anew. The nodes live through this; their items are dropped and pushed again.
        RecreateWnd();
    }
}

void TCustomTreeView::SetIndent(int value) {
    if (value != indent_) {
        // Kept as given while there is no window. With one, the value read back replaces it, so
        // the field may differ from what was asked. A negative value is sent as 0.
        indent_ = value;
        if (HandleAllocated()) {
            SendMessageA(handle_, TVM_SETINDENT, static_cast<WPARAM>(std::max(0, value)), 0);
            indent_ = static_cast<int>(SendMessageA(handle_, TVM_GETINDENT, 0, 0));
        }
    }
}

void TCustomTreeView::SetSortType(TSortType value) {
    if (value == sortType_) {
        return;
    }
    sortType_ = value;
    if (value == stText || value == stBoth) {
        AlphaSort(true);
    }
}

// A negative result puts a first. A handler decides alone; result starts at 0, so one that sets
// nothing makes the two equal and the stable sort keeps their order. Without a handler the texts
// are compared ignoring case, so "apple" and "Apple" are equal.
int TCustomTreeView::Compare(TTreeNode* a, TTreeNode* b) {
    if (OnCompare) {
        int result = 0;
        OnCompare(this, a, b, 0, result);
        return result;
    }
    return strcasecmp(a->text_.c_str(), b->text_.c_str());
}

// Orders the model first and has the window follow it through ByModelOrder, so the two agree and
// the window does not run OnCompare itself. Children C, a, B become a, B, C in the list, and the
// window then gets 2 - 0 for C against a. Entries are being moved while stable_sort runs, so an
// OnCompare handler must not add, delete or look up siblings.
void TCustomTreeView::Sorted(TTreeNode* parent) {
    auto& siblings = items_->Siblings(parent);
    std::stable_sort(siblings.begin(), siblings.end(),
                     [&](const std::unique_ptr<TTreeNode>& a, const std::unique_ptr<TTreeNode>& b) {
                         return Compare(a.get(), b.get()) < 0;
                     });
    if (HandleAllocated() && (parent == nullptr || parent->itemId_ != nullptr)) {
        TVSORTCB sort{parent != nullptr ? parent->itemId_ : TVI_ROOT, ByModelOrder, 0};
        SendMessageA(handle_, TVM_SORTCHILDRENCB, 0, reinterpret_cast<LPARAM>(&sort));
    }
}

bool TCustomTreeView::AlphaSort(bool recursive) {
    Sorted(nullptr);
    if (recursive) {
        for (const auto& root : items_->roots_) {
            root->SortChildren(true);
        }
    }
    return true;
}

// True means that the expansion changed. Null, a node without children and one already in the
// wanted state are turned away before a handler is asked.
bool TCustomTreeView::SetExpansion(TTreeNode* node, bool expand) {
    if (node == nullptr || node->children_.empty() || node->expanded_ == expand) {
        return false;
    }
    // expanded_ is not set on this path: the window asks and reports through CN_NOTIFY, and
    // Dispatch then calls ExpansionChanged.
    if (HandleAllocated() && node->itemId_ != nullptr) {
        return SendMessageA(handle_, TVM_EXPAND, expand ? TVE_EXPAND : TVE_COLLAPSE,
                            reinterpret_cast<LPARAM>(node->itemId_)) != 0;
    }
    if (!(expand ? CanExpand(node) : CanCollapse(node))) {
        return false;
    }
    ExpansionChanged(node, expand);
    // A selection the collapse hid moves to the collapsed node.
    if (!expand && selected_ != nullptr) {
        // The walk starts at the selection's parent, so a collapsed node that is itself selected
        // needs no move. The move goes through SetSelected, where OnChanging can refuse it.
        for (TTreeNode* p = selected_->parent_; p != nullptr; p = p->parent_) {
            if (p == node) {
                SetSelected(node);
                break;
            }
        }
    }
    return true;
}

void TCustomTreeView::ExpansionChanged(TTreeNode* node, bool expanded) {
    node->expanded_ = expanded;
    if (expanded) {
        Expanded(node);
    } else {
        Collapsed(node);
    }
}

// Reached from TVN_SELCHANGEDA and, without a window, from SetSelected. selected_ and the focus
// marks are updated before Change, so an OnChange handler finds the new state. The window is sent
// nothing, as it has already moved its own selection.
void TCustomTreeView::SelectionChanged(TTreeNode* node) {
    if (selected_ != nullptr) {
        selected_->focused_ = false;
    }
    selected_ = node;
    if (node != nullptr) {
        for (TTreeNode* n = items_->GetFirstNode(); n != nullptr; n = n->GetNext()) {
            n->focused_ = n == node;
        }
    }
    Change(node);
}

void TCustomTreeView::SetSelected(TTreeNode* node) {
    if (node == selected_) {
        if (node != nullptr) {
            node->MakeVisible();
        }
        return;
    }
    // selected_ is not changed here: the window sends TVN_SELCHANGINGA and, if that is allowed,
    // TVN_SELCHANGEDA, where SelectionChanged stores the node. A refusal therefore leaves the old
    // selection in place.
    if (HandleAllocated() && (node == nullptr || node->itemId_ != nullptr)) {
        SendMessageA(handle_, TVM_SELECTITEM, TVGN_CARET,
                     reinterpret_cast<LPARAM>(node != nullptr ? node->itemId_ : nullptr));
        return;
    }
    if (!CanChange(node)) {
        return;
    }
    if (node != nullptr) {
        node->MakeVisible();
    }
    SelectionChanged(node);
}

void TCustomTreeView::NodeDeleting(TTreeNode* node) {
    if (node == selected_) {
        selected_ = nullptr;
    }
}

void TCustomTreeView::FullExpand() {
    for (size_t i = 0; i < items_->roots_.size(); ++i) {
        items_->roots_[i]->Expand(true);
    }
}

void TCustomTreeView::FullCollapse() {
    for (size_t i = 0; i < items_->roots_.size(); ++i) {
        items_->roots_[i]->Collapse(true);
    }
}

THitTests TCustomTreeView::GetHitTestInfoAt(int x, int y) {
    TVHITTESTINFO info{};
    info.pt = POINT{x, y};
    SendMessageA(GetHandle(), TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info));
    THitTests out;
    const struct {
        UINT flag;
        THitTest test;
    } map[] = {
        {TVHT_ABOVE, htAbove},
        {TVHT_BELOW, htBelow},
        {TVHT_NOWHERE, htNowhere},
        {TVHT_ONITEMBUTTON, htOnButton},
        {TVHT_ONITEMICON, htOnIcon},
        {TVHT_ONITEMINDENT, htOnIndent},
        {TVHT_ONITEMLABEL, htOnLabel},
        {TVHT_ONITEMRIGHT, htOnRight},
        {TVHT_ONITEMSTATEICON, htOnStateIcon},
        {TVHT_TOLEFT, htToLeft},
        {TVHT_TORIGHT, htToRight},
    };
    for (const auto& m : map) {
        if ((info.flags & m.flag) != 0) {
            out << m.test;
        }
    }
    // TVHT_ONITEM is a mask of icon, label and state icon, so a hit on the label gives both
    // htOnLabel and htOnItem.
    if ((info.flags & TVHT_ONITEM) != 0) {
        out << htOnItem;
    }
    return out;
}

TTreeNode* TCustomTreeView::GetNodeAt(int x, int y) {
    TVHITTESTINFO info{};
    info.pt = POINT{x, y};
    SendMessageA(GetHandle(), TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info));
    // The window can also name an item for the indent, the button or the space right of the label.
    // The flag test leaves those out, and they give null.
    return (info.flags & TVHT_ONITEM) != 0 ? items_->GetNode(info.hItem) : nullptr;
}

bool TCustomTreeView::CanChange(TTreeNode* node) {
    bool allow = true;
    if (OnChanging) {
        OnChanging(this, node, allow);
    }
    return allow;
}

void TCustomTreeView::Change(TTreeNode* node) {
    if (OnChange) {
        OnChange(this, node);
    }
}

bool TCustomTreeView::CanExpand(TTreeNode* node) {
    bool allow = true;
    if (OnExpanding) {
        OnExpanding(this, node, allow);
    }
    return allow;
}

void TCustomTreeView::Expanded(TTreeNode* node) {
    if (OnExpanded) {
        OnExpanded(this, node);
    }
}

bool TCustomTreeView::CanCollapse(TTreeNode* node) {
    bool allow = true;
    if (OnCollapsing) {
        OnCollapsing(this, node, allow);
    }
    return allow;
}

void TCustomTreeView::Collapsed(TTreeNode* node) {
    if (OnCollapsed) {
        OnCollapsed(this, node);
    }
}

// Returns nothing: a handler sets the index on the node, and Dispatch reads it from there after
// the call.
void TCustomTreeView::GetImageIndex(TTreeNode* node) {
    if (OnGetImageIndex) {
        OnGetImageIndex(this, node);
    }
}

void TCustomTreeView::GetSelectedIndex(TTreeNode* node) {
    if (OnGetSelectedIndex) {
        OnGetSelectedIndex(this, node);
    }
}

void TCustomTreeView::Dispatch(TMessage& m) {
    if (m.Msg >= TV_FIRST && m.Msg <= TV_LAST && !HandleAllocated()) {
        // The nodes hold everything already; there is no window to tell.
        m.Result = TRUE;
        return;
    }
    if (m.Msg == CN_NOTIFY) {
        const auto* nm = reinterpret_cast<const NMHDR*>(m.LParam);
        if (nm == nullptr || destroying_) {
            TWinControl::Dispatch(m);
            return;
        }
        const auto* tv = reinterpret_cast<const NMTREEVIEWA*>(nm);
        switch (nm->code) {
        case TVN_SELCHANGINGA:
            // A nonzero result forbids the change, hence 0 for allowed. The expanding case below
            // answers the same way.
            m.Result = CanChange(NodeOfParam(tv->itemNew.lParam)) ? 0 : 1;
            return;
        case TVN_SELCHANGEDA:
            SelectionChanged(NodeOfParam(tv->itemNew.lParam));
            m.Result = 0;
            return;
        case TVN_ITEMEXPANDINGA: {
            TTreeNode* node = NodeOfParam(tv->itemNew.lParam);
            const bool allow =
                node != nullptr && (tv->action == TVE_EXPAND ? CanExpand(node) : CanCollapse(node));
            m.Result = allow ? 0 : 1;
            return;
        }
        case TVN_ITEMEXPANDEDA:
            if (TTreeNode* node = NodeOfParam(tv->itemNew.lParam)) {
                ExpansionChanged(node, tv->action == TVE_EXPAND);
            }
            m.Result = 0;
            return;
        case TVN_DELETEITEMA:
            // TTreeNodes::Delete lets the node go after every item is told.
            m.Result = 0;
            return;
        case TVN_GETDISPINFOA: {
            auto* info = reinterpret_cast<NMTVDISPINFOA*>(m.LParam);
            TTreeNode* node = NodeOfParam(info->item.lParam);
            // The handler runs before the index is read, so what it sets on the node is what the
            // window gets. The mask says which image is wanted, and one notice may ask for both.
            if (node != nullptr && (info->item.mask & TVIF_IMAGE) != 0) {
                GetImageIndex(node);
                info->item.iImage = node->imageIndex_;
            }
            if (node != nullptr && (info->item.mask & TVIF_SELECTEDIMAGE) != 0) {
                GetSelectedIndex(node);
                info->item.iSelectedImage = node->selectedIndex_;
            }
            m.Result = 0;
            return;
        }
        case NM_CLICK:
            Click();
            m.Result = 0;
            return;
        case NM_DBLCLK:
            DblClick();
            m.Result = 0;
            return;
        default:
            break;
        }
    }
    TWinControl::Dispatch(m);
}
