#pragma once
// The class library's list view over the "SysListView32" class (the Windows
// interface's ListViewClass.cpp): items with sub-items under columns, check
// boxes, selection and focus, label editing, owner-drawn rows and custom
// sorting. Report view only: the other view styles are kept and drawn as
// report.

#include "CommCtrlList.h"
#include "Controls.h"
#include "Graphics.h"
#include "ImgList.h"
#include "StdCtrlsText.h"

#include <functional>
#include <memory>
#include <vector>

class TCustomListView;
class TListItems;
class TListColumns;

enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };
enum TItemChange { ctText, ctImage, ctState };
enum TDisplayCode { drBounds, drIcon, drLabel, drSelectBounds };

class TListColumn : public TPersistent {
public:
    explicit TListColumn(TListColumns* owner) : owner_(owner) {}

    int GetIndex() const;
    const AnsiString& GetCaption() const { return caption_; }
    void SetCaption(const AnsiString& value);
    // The window's width once it has one (the user may have sized it).
    int GetWidth() const;
    void SetWidth(int value);
    TAlignment GetAlignment() const { return alignment_; }
    void SetAlignment(TAlignment value);
    int GetImageIndex() const { return imageIndex_; }
    void SetImageIndex(int value);

private:
    friend class TCustomListView;
    void Changed();

    TListColumns* owner_;
    AnsiString caption_;
    int width_ = 50;
    TAlignment alignment_ = taLeftJustify;
    int imageIndex_ = -1;
};

class TListColumns : public TPersistent {
public:
    explicit TListColumns(TCustomListView* view) : view_(view) {}
    ~TListColumns() override;

    int GetCount() const { return static_cast<int>(items_.size()); }
    // Exception "List index out of bounds (n)" outside.
    TListColumn* GetItem(int index) const;
    TListColumn* operator[](int index) const { return GetItem(index); }
    TListColumn* Add();
    void Delete(int index);
    void Clear();
    TCustomListView* GetOwner() const { return view_; }

private:
    friend class TListColumn;
    friend class TCustomListView;
    TCustomListView* view_;
    std::vector<std::unique_ptr<TListColumn>> items_;
};

class TListItem : public TPersistent {
public:
    explicit TListItem(TListItems* owner);
    ~TListItem() override;

    TListItems* GetOwner() const { return owner_; }
    TCustomListView* GetListView() const;
    int GetIndex() const;
    const AnsiString& GetCaption() const { return caption_; }
    void SetCaption(const AnsiString& value);
    // Changes to the list reach the window.
    TStrings* GetSubItems() const { return subItems_.get(); }
    int GetSubItemImage(int index) const;
    void SetSubItemImage(int index, int image);
    int GetImageIndex() const { return imageIndex_; }
    void SetImageIndex(int value);
    int GetIndent() const { return indent_; }
    void SetIndent(int value);
    bool GetChecked() const;
    void SetChecked(bool value);
    bool GetSelected() const;
    void SetSelected(bool value);
    bool GetFocused() const;
    void SetFocused(bool value);
    void* GetData() const { return data_; }
    void SetData(void* value) { data_ = value; }

    // Caption, sub-items, images, indent and data of another item.
    void Assign(const TPersistent* source) override;
    void Delete();
    void MakeVisible(bool partialOk);
    TRect DisplayRect(TDisplayCode code) const;

private:
    friend class TListItems;
    friend class TCustomListView;
    void SubItemsChanged();
    void PushState(UINT state, UINT mask);
    UINT StateBits() const;

    TListItems* owner_;
    AnsiString caption_;
    std::unique_ptr<TStringList> subItems_;
    std::vector<int> subItemImages_;
    int imageIndex_ = -1;
    int indent_ = 0;
    UINT state_ = 0; // LVIS_ bits, the check as state image 1 or 2
    void* data_ = nullptr;
    // Where the item was last found: items mostly keep their place, so that
    // a window told of each item's changes needs no search of the list.
    mutable int indexHint_ = -1;
};

class TListItems : public TPersistent {
public:
    explicit TListItems(TCustomListView* view) : view_(view) {}
    ~TListItems() override;

    int GetCount() const { return static_cast<int>(items_.size()); }
    // Exception "List index out of bounds (n)" outside.
    TListItem* GetItem(int index) const;
    TListItem* operator[](int index) const { return GetItem(index); }
    TListItem* Add();
    TListItem* Insert(int index);
    void Delete(int index);
    void Clear();
    void BeginUpdate();
    void EndUpdate();
    TCustomListView* GetOwner() const { return view_; }
    int IndexOf(const TListItem* item) const;

private:
    friend class TListItem;
    friend class TCustomListView;
    TCustomListView* view_;
    std::vector<std::unique_ptr<TListItem>> items_;
    int updating_ = 0;
};

using TLVChangeEvent = std::function<void(TObject* Sender, TListItem* Item, TItemChange Change)>;
using TLVEditedEvent = std::function<void(TObject* Sender, TListItem* Item, AnsiString& S)>;
using TLVColumnClickEvent = std::function<void(TObject* Sender, TListColumn* Column)>;
using TLVDrawItemEvent = std::function<void(TCustomListView* Sender, TListItem* Item,
                                            const TRect& Rect, TOwnerDrawState State)>;

class TCustomListView : public TWinControl {
public:
    explicit TCustomListView(TComponent* owner);
    ~TCustomListView() override;

    TListItems* GetItems() const { return items_.get(); }
    TListColumns* GetColumns() const { return columns_.get(); }
    TViewStyle GetViewStyle() const { return viewStyle_; }
    void SetViewStyle(TViewStyle value);
    bool GetCheckboxes() const { return checkboxes_; }
    void SetCheckboxes(bool value);
    bool GetMultiSelect() const { return multiSelect_; }
    void SetMultiSelect(bool value);
    bool GetRowSelect() const { return rowSelect_; }
    void SetRowSelect(bool value);
    bool GetReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value);
    bool GetOwnerDraw() const { return ownerDraw_; }
    void SetOwnerDraw(bool value);
    bool GetShowColumnHeaders() const { return showColumnHeaders_; }
    void SetShowColumnHeaders(bool value);
    bool GetGridLines() const { return gridLines_; }
    void SetGridLines(bool value);
    TBorderStyle GetBorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle value);
    TCustomImageList* GetSmallImages() const { return smallImages_; }
    void SetSmallImages(TCustomImageList* value);
    // The first selected item, or null; setting selects only that one.
    TListItem* GetSelected() const;
    void SetSelected(TListItem* item);
    TListItem* GetItemFocused() const;
    void SetItemFocused(TListItem* item);
    int GetSelCount() const;
    TCanvas* GetCanvas() const { return canvas_.get(); }
    // Sorts by the callback, which gets the items (TListItem*) and data.
    bool CustomSort(PFNLVCOMPARE sortProc, LPARAM data);
    void Scroll(int dx, int dy);
    TListItem* GetItemAt(int x, int y);
    // The label editor's window while an item is edited.
    HWND GetEditHandle() const;
    bool IsEditing() const { return GetEditHandle() != nullptr; }

    TLVChangeEvent OnChange;
    TLVEditedEvent OnEdited;
    TLVColumnClickEvent OnColumnClick;
    TLVDrawItemEvent OnDrawItem;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWindowHandle(const TCreateParams& params) override;
    void CreateWnd() override;
    void DestroyWnd() override;
    void Dispatch(TMessage& message) override;
    void Notification(TComponent* component, TOperation operation) override;
    virtual void DrawItem(TListItem* item, const TRect& rect, TOwnerDrawState state);

private:
    friend class TListItem;
    friend class TListItems;
    friend class TListColumn;
    friend class TListColumns;
    DWORD ExtendedStyle() const;
    void UpdateExtendedStyle();
    void PushItem(TListItem* item, int index);
    void PushColumn(TListColumn* column, int index, bool insert);
    void ReadWidths();
    TListItem* ItemOf(int index) const;

    std::unique_ptr<TListItems> items_;
    std::unique_ptr<TListColumns> columns_;
    std::unique_ptr<TControlCanvas> canvas_;
    TViewStyle viewStyle_ = vsIcon;
    bool checkboxes_ = false;
    bool multiSelect_ = false;
    bool rowSelect_ = false;
    bool readOnly_ = false;
    bool ownerDraw_ = false;
    bool showColumnHeaders_ = true;
    bool gridLines_ = false;
    TBorderStyle borderStyle_ = bsSingle;
    TCustomImageList* smallImages_ = nullptr;
    bool destroying_ = false;
};

class TListView : public TCustomListView {
public:
    explicit TListView(TComponent* owner) : TCustomListView(owner) {}
};
