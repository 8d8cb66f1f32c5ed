#pragma once
// The class library's tree view over the "SysTreeView32" class (a toolkit
// tree covering the client area): nodes with text, data, images and state
// images, expansion and selection asked of OnChanging / OnExpanding /
// OnCollapsing first, sorting by text or OnCompare, and hit tests of a
// node's parts. The nodes live in the control and reach the window while it
// exists; a node's changes pass through the control's WndProc as
// TVM_SETITEMA (and image lists as TVM_SETIMAGELIST) also without a window,
// and a node's deletion arrives as TVN_DELETEITEMA in CN_NOTIFY, before the
// node goes. Labels are not edited in place.

#include "CommCtrlTree.h"
#include "Controls.h"
#include "ImgList.h"

#include <functional>
#include <memory>
#include <vector>

class TCustomTreeView;
class TTreeNodes;

enum TSortType { stNone, stData, stText, stBoth };
enum THitTest {
    htAbove,
    htBelow,
    htNowhere,
    htOnItem,
    htOnButton,
    htOnIcon,
    htOnIndent,
    htOnLabel,
    htOnRight,
    htOnStateIcon,
    htToLeft,
    htToRight
};
using THitTests = TSet<THitTest>;

class TTreeNode : public TPersistent {
public:
    TTreeNode(TTreeNodes* owner, TTreeNode* parent);
    ~TTreeNode() override;

    TTreeNodes* GetOwner() const { return owner_; }
    TCustomTreeView* GetTreeView() const;
    const AnsiString& GetText() const { return text_; }
    void SetText(const AnsiString& value);
    void* GetData() const { return data_; }
    void SetData(void* value);
    int GetImageIndex() const { return imageIndex_; }
    void SetImageIndex(int value);
    int GetSelectedIndex() const { return selectedIndex_; }
    void SetSelectedIndex(int value);
    // -1: no state image; state image 0 is never shown.
    int GetStateIndex() const { return stateIndex_; }
    void SetStateIndex(int value);

    // Null for a top-level node.
    TTreeNode* GetParent() const { return parent_; }
    int GetCount() const { return static_cast<int>(children_.size()); }
    bool GetHasChildren() const { return !children_.empty(); }
    // The child at index; EStringListError "Tree view index out of bounds (n)"
    // outside.
    TTreeNode* GetItem(int index) const;
    TTreeNode* operator[](int index) const { return GetItem(index); }
    // The index among the siblings; the depth (0 at the top).
    int GetIndex() const;
    int GetLevel() const;
    TTreeNode* GetFirstChild() const;
    TTreeNode* GetLastChild() const;
    TTreeNode* GetNextSibling() const;
    TTreeNode* GetPrevSibling() const;
    // The next node in tree order (each node before its children): the
    // first child, else the next sibling of the node or of its nearest
    // ancestor that has one; null after the last.
    TTreeNode* GetNext() const;

    bool GetExpanded() const { return expanded_; }
    // Opening or closing asks OnExpanding / OnCollapsing first; a node
    // without children stays closed.
    void SetExpanded(bool value);
    void Expand(bool recursive);
    void Collapse(bool recursive);
    // Opens every ancestor and scrolls the node into view.
    void MakeVisible();
    bool GetFocused() const { return focused_; }
    void SetFocused(bool value);
    bool GetSelected() const;
    // True selects the node (asking OnChanging); false clears the
    // selection when it is this node.
    void SetSelected(bool value);

    // Deletes the node and its children.
    void Delete();
    void DeleteChildren();
    // Text, data, images and children of another node.
    void Assign(const TPersistent* source) override;
    // The label's rectangle (textOnly) or the whole row's, client
    // coordinates; empty without a window or while hidden in a closed node.
    TRect DisplayRect(bool textOnly) const;
    // The window's handle of the node (null without a window).
    HTREEITEM GetItemId() const { return itemId_; }

private:
    friend class TTreeNodes;
    friend class TCustomTreeView;
    void Changed(UINT mask);
    void SortChildren(bool recursive);

    TTreeNodes* owner_;
    TTreeNode* parent_;
    std::vector<std::unique_ptr<TTreeNode>> children_;
    AnsiString text_;
    void* data_ = nullptr;
    int imageIndex_ = -1;
    int selectedIndex_ = -1;
    int stateIndex_ = -1;
    bool expanded_ = false;
    bool focused_ = false;
    HTREEITEM itemId_ = nullptr;
    bool deleting_ = false;
};

class TTreeNodes : public TPersistent {
public:
    explicit TTreeNodes(TCustomTreeView* owner) : owner_(owner) {}
    ~TTreeNodes() override;

    TCustomTreeView* GetOwner() const { return owner_; }
    // Every node.
    int GetCount() const;
    // The node at index in tree order; EStringListError "Tree view index
    // out of bounds (n)" outside.
    TTreeNode* GetItem(int index) const;
    TTreeNode* operator[](int index) const { return GetItem(index); }
    TTreeNode* GetFirstNode() const;
    // The node of a window's item handle; null when none. (An item's lParam,
    // in the window and in TVM_SETITEMA, is its TTreeNode*.)
    TTreeNode* GetNode(HTREEITEM itemId) const;
    // A new last sibling of `sibling` (a top-level node when null).
    TTreeNode* Add(TTreeNode* sibling, const AnsiString& text);
    TTreeNode* AddObject(TTreeNode* sibling, const AnsiString& text, void* data);
    // A new last child of `parent` (a top-level node when null).
    TTreeNode* AddChild(TTreeNode* parent, const AnsiString& text);
    TTreeNode* AddChildObject(TTreeNode* parent, const AnsiString& text, void* data);
    void Delete(TTreeNode* node);
    void Clear();
    // The nodes of another TTreeNodes (text, data, images; not expansion or
    // selection); EConvertError for another kind.
    void Assign(const TPersistent* source) override;
    // Counted only: the window shows every change as it comes.
    void BeginUpdate();
    void EndUpdate();

private:
    friend class TTreeNode;
    friend class TCustomTreeView;
    TTreeNode* Insert(TTreeNode* parent, const AnsiString& text, void* data);
    std::vector<std::unique_ptr<TTreeNode>>& Siblings(TTreeNode* parent);

    TCustomTreeView* owner_;
    std::vector<std::unique_ptr<TTreeNode>> roots_;
    int updating_ = 0;
};

using TTVChangedEvent = std::function<void(TObject* Sender, TTreeNode* Node)>;
using TTVChangingEvent = std::function<void(TObject* Sender, TTreeNode* Node, bool& AllowChange)>;
using TTVExpandedEvent = std::function<void(TObject* Sender, TTreeNode* Node)>;
using TTVExpandingEvent =
    std::function<void(TObject* Sender, TTreeNode* Node, bool& AllowExpansion)>;
using TTVCollapsingEvent =
    std::function<void(TObject* Sender, TTreeNode* Node, bool& AllowCollapse)>;
using TTVCompareEvent = std::function<void(TObject* Sender, TTreeNode* Node1, TTreeNode* Node2,
                                           int Data, int& Compare)>;

class TCustomTreeView : public TWinControl {
public:
    explicit TCustomTreeView(TComponent* owner);
    ~TCustomTreeView() override;

    TTreeNodes* GetItems() const { return items_.get(); }
    // Assigns the nodes.
    void SetItems(TTreeNodes* value);
    bool GetReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value);
    bool GetShowButtons() const { return showButtons_; }
    void SetShowButtons(bool value);
    bool GetShowLines() const { return showLines_; }
    void SetShowLines(bool value);
    bool GetShowRoot() const { return showRoot_; }
    void SetShowRoot(bool value);
    TSortType GetSortType() const { return sortType_; }
    // Sorts at once when it sorts by text (stText, stBoth).
    void SetSortType(TSortType value);
    int GetIndent() const { return indent_; }
    void SetIndent(int value);
    TBorderStyle GetBorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle value);
    TCustomImageList* GetImages() const { return images_; }
    void SetImages(TCustomImageList* value);
    TCustomImageList* GetStateImages() const { return stateImages_; }
    void SetStateImages(TCustomImageList* value);
    TTreeNode* GetSelected() const { return selected_; }
    void SetSelected(TTreeNode* node);
    void FullExpand();
    void FullCollapse();
    // Which parts of which node lie at a client point; the node by GetNodeAt.
    THitTests GetHitTestInfoAt(int x, int y);
    TTreeNode* GetNodeAt(int x, int y);
    // Sorts the top-level nodes (and with recursive their children) by
    // OnCompare, else by text ignoring case.
    bool AlphaSort(bool recursive = true);

    TTVChangedEvent OnChange;
    TTVChangingEvent OnChanging;
    TTVExpandingEvent OnExpanding;
    TTVExpandedEvent OnExpanded;
    TTVCollapsingEvent OnCollapsing;
    TTVExpandedEvent OnCollapsed;
    TTVCompareEvent OnCompare;
    TTVExpandedEvent OnGetImageIndex;
    TTVExpandedEvent OnGetSelectedIndex;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void DestroyWnd() override;
    void Dispatch(TMessage& message) override;
    void Notification(TComponent* component, TOperation operation) override;
    // The events' hooks: a subclass adds to them.
    virtual bool CanChange(TTreeNode* node);
    virtual void Change(TTreeNode* node);
    virtual bool CanExpand(TTreeNode* node);
    virtual void Expanded(TTreeNode* node);
    virtual bool CanCollapse(TTreeNode* node);
    virtual void Collapsed(TTreeNode* node);
    virtual void GetImageIndex(TTreeNode* node);
    virtual void GetSelectedIndex(TTreeNode* node);
    virtual int Compare(TTreeNode* a, TTreeNode* b);

private:
    friend class TTreeNode;
    friend class TTreeNodes;
    void PushNode(TTreeNode* node, TTreeNode* after);
    void PushImages(WPARAM which, TCustomImageList* list);
    void ImagesChanged(TObject* sender);
    void NodeDeleting(TTreeNode* node);
    void SelectionChanged(TTreeNode* node);
    void ExpansionChanged(TTreeNode* node, bool expanded);
    bool SetExpansion(TTreeNode* node, bool expand);
    void Sorted(TTreeNode* parent);

    std::unique_ptr<TTreeNodes> items_;
    std::unique_ptr<TChangeLink> imageLink_;
    std::unique_ptr<TChangeLink> stateLink_;
    bool readOnly_ = false;
    bool showButtons_ = true;
    bool showLines_ = true;
    bool showRoot_ = true;
    TSortType sortType_ = stNone;
    int indent_ = 19;
    TBorderStyle borderStyle_ = bsSingle;
    TCustomImageList* images_ = nullptr;
    TCustomImageList* stateImages_ = nullptr;
    TTreeNode* selected_ = nullptr;
    bool destroying_ = false;
    bool pushing_ = false;
};

class TTreeView : public TCustomTreeView {
public:
    explicit TTreeView(TComponent* owner) : TCustomTreeView(owner) {}
};
