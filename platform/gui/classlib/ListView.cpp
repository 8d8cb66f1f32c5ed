// The class library's list view over "SysListView32": the items and columns
// live here and are pushed to the window (again whenever it is recreated);
// the window's notifications keep their states and fire the events.

#include "ComCtrlsList.h"
#include "Controls_p.h"

#include <algorithm>
#include <string>

namespace {

[[noreturn]] void OutOfBounds(int index) {
    throw EStringListError(AnsiString::Format("List index out of bounds (%d)", index));
}

int ColumnFormat(TAlignment alignment) {
    switch (alignment) {
    case taRightJustify:
        return LVCFMT_RIGHT;
    case taCenter:
        return LVCFMT_CENTER;
    default:
        return LVCFMT_LEFT;
    }
}

constexpr UINT kCheckMask = LVIS_STATEIMAGEMASK;

} // namespace

// ---------------------------------------------------------------------------
// Columns

int TListColumn::GetIndex() const {
    const auto& items = owner_->items_;
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].get() == this) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void TListColumn::Changed() {
    TCustomListView* view = owner_->view_;
    if (view != nullptr && view->HandleAllocated()) {
        view->PushColumn(this, GetIndex(), false);
    }
}

void TListColumn::SetCaption(const AnsiString& value) {
    caption_ = value;
    Changed();
}

int TListColumn::GetWidth() const {
    TCustomListView* view = owner_->view_;
    if (view != nullptr && view->HandleAllocated()) {
        return static_cast<int>(
            SendMessageA(view->GetWindowHandle(), LVM_GETCOLUMNWIDTH, GetIndex(), 0));
    }
    return width_;
}

void TListColumn::SetWidth(int value) {
    width_ = value;
    Changed();
}

void TListColumn::SetAlignment(TAlignment value) {
    alignment_ = value;
    Changed();
}

void TListColumn::SetImageIndex(int value) {
    imageIndex_ = value;
    Changed();
}

TListColumns::~TListColumns() = default;

TListColumn* TListColumns::GetItem(int index) const {
    if (index < 0 || index >= GetCount()) {
        OutOfBounds(index);
    }
    return items_[static_cast<size_t>(index)].get();
}

TListColumn* TListColumns::Add() {
    items_.push_back(std::make_unique<TListColumn>(this));
    TListColumn* c = items_.back().get();
    if (view_ != nullptr && view_->HandleAllocated()) {
        view_->PushColumn(c, GetCount() - 1, true);
    }
    return c;
}

void TListColumns::Delete(int index) {
    GetItem(index);
    items_.erase(items_.begin() + index);
    if (view_ != nullptr && view_->HandleAllocated()) {
        SendMessageA(view_->GetWindowHandle(), LVM_DELETECOLUMN, static_cast<WPARAM>(index), 0);
    }
}

void TListColumns::Clear() {
    while (GetCount() > 0) {
        Delete(GetCount() - 1);
    }
}

// ---------------------------------------------------------------------------
// Items

TListItem::TListItem(TListItems* owner)
    : owner_(owner), subItems_(std::make_unique<TStringList>()) {
    subItems_->OnChange = [this](TObject*) { SubItemsChanged(); };
}

TListItem::~TListItem() {
    subItems_->OnChange = nullptr;
}

TCustomListView* TListItem::GetListView() const {
    return owner_->view_;
}

int TListItem::GetIndex() const {
    const auto& items = owner_->items_;
    if (indexHint_ >= 0 && static_cast<size_t>(indexHint_) < items.size() &&
        items[static_cast<size_t>(indexHint_)].get() == this) {
        return indexHint_;
    }
    indexHint_ = owner_->IndexOf(this);
    return indexHint_;
}

void TListItem::SetCaption(const AnsiString& value) {
    caption_ = value;
    TCustomListView* view = GetListView();
    if (view != nullptr && view->HandleAllocated() && GetIndex() >= 0) {
        LVITEMA item{};
        item.iSubItem = 0;
        item.pszText = const_cast<char*>(caption_.c_str());
        SendMessageA(view->GetWindowHandle(), LVM_SETITEMTEXTA, static_cast<WPARAM>(GetIndex()),
                     reinterpret_cast<LPARAM>(&item));
    }
}

void TListItem::SubItemsChanged() {
    TCustomListView* view = GetListView();
    if (view != nullptr && view->HandleAllocated() && GetIndex() >= 0) {
        view->PushItem(this, -1);
    }
}

int TListItem::GetSubItemImage(int index) const {
    if (index < 0 || index >= subItems_->Count()) {
        OutOfBounds(index);
    }
    return static_cast<size_t>(index) < subItemImages_.size()
               ? subItemImages_[static_cast<size_t>(index)]
               : -1;
}

void TListItem::SetSubItemImage(int index, int image) {
    if (index < 0 || index >= subItems_->Count()) {
        OutOfBounds(index);
    }
    if (subItemImages_.size() <= static_cast<size_t>(index)) {
        subItemImages_.resize(static_cast<size_t>(index) + 1, -1);
    }
    subItemImages_[static_cast<size_t>(index)] = image;
    SubItemsChanged();
}

void TListItem::SetImageIndex(int value) {
    imageIndex_ = value;
    SubItemsChanged();
}

void TListItem::SetIndent(int value) {
    indent_ = std::max(0, value);
    SubItemsChanged();
}

UINT TListItem::StateBits() const {
    TCustomListView* view = GetListView();
    if (view != nullptr && view->HandleAllocated() && GetIndex() >= 0) {
        return static_cast<UINT>(SendMessageA(view->GetWindowHandle(), LVM_GETITEMSTATE,
                                              static_cast<WPARAM>(GetIndex()), 0xFFFF));
    }
    return state_;
}

void TListItem::PushState(UINT state, UINT mask) {
    state_ = (state_ & ~mask) | (state & mask);
    TCustomListView* view = GetListView();
    if (view != nullptr && view->HandleAllocated() && GetIndex() >= 0) {
        LVITEMA item{};
        item.state = state;
        item.stateMask = mask;
        SendMessageA(view->GetWindowHandle(), LVM_SETITEMSTATE, static_cast<WPARAM>(GetIndex()),
                     reinterpret_cast<LPARAM>(&item));
    }
}

bool TListItem::GetChecked() const {
    return (StateBits() & kCheckMask) == INDEXTOSTATEIMAGEMASK(2);
}

void TListItem::SetChecked(bool value) {
    PushState(INDEXTOSTATEIMAGEMASK(value ? 2 : 1), kCheckMask);
}

bool TListItem::GetSelected() const {
    return (StateBits() & LVIS_SELECTED) != 0;
}

void TListItem::SetSelected(bool value) {
    PushState(value ? LVIS_SELECTED : 0, LVIS_SELECTED);
}

bool TListItem::GetFocused() const {
    return (StateBits() & LVIS_FOCUSED) != 0;
}

void TListItem::SetFocused(bool value) {
    PushState(value ? LVIS_FOCUSED : 0, LVIS_FOCUSED);
}

void TListItem::Assign(const TPersistent* source) {
    const auto* other = dynamic_cast<const TListItem*>(source);
    if (other == nullptr) {
        TPersistent::Assign(source);
        return;
    }
    caption_ = other->caption_;
    imageIndex_ = other->imageIndex_;
    indent_ = other->indent_;
    data_ = other->data_;
    subItemImages_ = other->subItemImages_;
    subItems_->Assign(other->subItems_.get()); // pushes everything
    SetCaption(caption_);
}

void TListItem::Delete() {
    owner_->Delete(GetIndex());
}

void TListItem::MakeVisible(bool partialOk) {
    TCustomListView* view = GetListView();
    if (view != nullptr && view->HandleAllocated()) {
        SendMessageA(view->GetWindowHandle(), LVM_ENSUREVISIBLE, static_cast<WPARAM>(GetIndex()),
                     partialOk ? TRUE : FALSE);
    }
}

TRect TListItem::DisplayRect(TDisplayCode code) const {
    TCustomListView* view = GetListView();
    RECT r{};
    r.Left = static_cast<int>(code);
    if (view == nullptr ||
        !SendMessageA(view->GetHandle(), LVM_GETITEMRECT, static_cast<WPARAM>(GetIndex()),
                      reinterpret_cast<LPARAM>(&r))) {
        return TRect(0, 0, 0, 0);
    }
    return TRect(r.Left, r.Top, r.Right, r.Bottom);
}

TListItems::~TListItems() = default;

int TListItems::IndexOf(const TListItem* item) const {
    for (size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].get() == item) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

TListItem* TListItems::GetItem(int index) const {
    if (index < 0 || index >= GetCount()) {
        OutOfBounds(index);
    }
    return items_[static_cast<size_t>(index)].get();
}

TListItem* TListItems::Add() {
    return Insert(GetCount());
}

TListItem* TListItems::Insert(int index) {
    if (index < 0 || index > GetCount()) {
        OutOfBounds(index);
    }
    items_.insert(items_.begin() + index, std::make_unique<TListItem>(this));
    TListItem* item = items_[static_cast<size_t>(index)].get();
    item->indexHint_ = index;
    if (view_ != nullptr && view_->HandleAllocated()) {
        view_->PushItem(item, index);
    }
    return item;
}

void TListItems::Delete(int index) {
    GetItem(index);
    if (view_ != nullptr && view_->HandleAllocated()) {
        SendMessageA(view_->GetWindowHandle(), LVM_DELETEITEM, static_cast<WPARAM>(index), 0);
    }
    items_.erase(items_.begin() + index);
}

void TListItems::Clear() {
    if (view_ != nullptr && view_->HandleAllocated()) {
        SendMessageA(view_->GetWindowHandle(), LVM_DELETEALLITEMS, 0, 0);
    }
    items_.clear();
}

void TListItems::BeginUpdate() {
    if (updating_++ == 0 && view_ != nullptr && view_->HandleAllocated()) {
        SendMessageA(view_->GetWindowHandle(), WM_SETREDRAW, FALSE, 0);
    }
}

void TListItems::EndUpdate() {
    if (updating_ > 0 && --updating_ == 0 && view_ != nullptr && view_->HandleAllocated()) {
        SendMessageA(view_->GetWindowHandle(), WM_SETREDRAW, TRUE, 0);
    }
}

// ---------------------------------------------------------------------------
// TCustomListView

TCustomListView::TCustomListView(TComponent* owner)
    : TWinControl(owner), items_(std::make_unique<TListItems>(this)),
      columns_(std::make_unique<TListColumns>(this)), canvas_(std::make_unique<TControlCanvas>()) {
    ControlStyle = TControlStyle{csCaptureMouse, csOpaque, csDoubleClicks};
    canvas_->SetControl(this);
    width_ = 250;
    height_ = 150;
    tabStop_ = true;
    SetColor(clWindow);
}

TCustomListView::~TCustomListView() {
    destroying_ = true;
    canvas_->FreeHandle();
    // Items and columns must not reach back into a view that is going away.
    items_->view_ = nullptr;
    columns_->view_ = nullptr;
}

void TCustomListView::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    CreateSubClass(params, "SysListView32");
    params.Style |=
        static_cast<DWORD>(viewStyle_) | LVS_SHAREIMAGELISTS | LVS_SHOWSELALWAYS | WS_CLIPCHILDREN;
    if (!multiSelect_) {
        params.Style |= LVS_SINGLESEL;
    }
    if (!readOnly_) {
        params.Style |= LVS_EDITLABELS;
    }
    if (ownerDraw_) {
        params.Style |= LVS_OWNERDRAWFIXED;
    }
    if (!showColumnHeaders_) {
        params.Style |= LVS_NOCOLUMNHEADER;
    }
    if (borderStyle_ == bsSingle) {
        params.ExStyle |= WS_EX_CLIENTEDGE;
    }
}

void TCustomListView::CreateWindowHandle(const TCreateParams& params) {
    // Owner draw finds the view by its id (WM_MEASUREITEM names no window),
    // already while the window is created.
    HWND hwnd = controls_internal::CreateWithOwnId(params);
    if (hwnd != nullptr && handle_ == nullptr) {
        handle_ = hwnd;
        controls_internal::Bind(hwnd, this);
    }
}

void TCustomListView::CreateWnd() {
    TWinControl::CreateWnd();
    SendMessageA(handle_, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(ExtendedStyle()));
    SendMessageA(handle_, LVM_SETBKCOLOR, 0, static_cast<LPARAM>(ColorToRGB(color_)));
    SendMessageA(
        handle_, LVM_SETIMAGELIST, LVSIL_SMALL,
        reinterpret_cast<LPARAM>(smallImages_ != nullptr ? smallImages_->GetHandle() : nullptr));
    for (int i = 0; i < columns_->GetCount(); ++i) {
        PushColumn(columns_->GetItem(i), i, true);
    }
    for (int i = 0; i < items_->GetCount(); ++i) {
        PushItem(items_->GetItem(i), i);
    }
}

void TCustomListView::DestroyWnd() {
    // Keep what the window holds for the next one.
    for (int i = 0; i < items_->GetCount(); ++i) {
        TListItem* item = items_->GetItem(i);
        item->state_ = item->StateBits();
    }
    ReadWidths();
    TWinControl::DestroyWnd();
}

void TCustomListView::ReadWidths() {
    if (!HandleAllocated()) {
        return;
    }
    for (int i = 0; i < columns_->GetCount(); ++i) {
        columns_->GetItem(i)->width_ = columns_->GetItem(i)->GetWidth();
    }
}

DWORD TCustomListView::ExtendedStyle() const {
    DWORD ex = LVS_EX_SUBITEMIMAGES;
    if (checkboxes_) {
        ex |= LVS_EX_CHECKBOXES;
    }
    if (rowSelect_) {
        ex |= LVS_EX_FULLROWSELECT;
    }
    if (gridLines_) {
        ex |= LVS_EX_GRIDLINES;
    }
    return ex;
}

void TCustomListView::UpdateExtendedStyle() {
    if (!HandleAllocated()) {
        return;
    }
    // The window resets the check states when check boxes come or go; the
    // items keep theirs.
    std::vector<UINT> states;
    for (int i = 0; i < items_->GetCount(); ++i) {
        states.push_back(items_->GetItem(i)->StateBits());
    }
    SendMessageA(handle_, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(ExtendedStyle()));
    if (checkboxes_) {
        for (int i = 0; i < items_->GetCount(); ++i) {
            const UINT check = states[static_cast<size_t>(i)] & kCheckMask;
            if (check != 0) {
                items_->GetItem(i)->PushState(check, kCheckMask);
            }
        }
    }
}

void TCustomListView::PushColumn(TListColumn* column, int index, bool insert) {
    LVCOLUMNA c{};
    c.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_IMAGE;
    c.fmt = ColumnFormat(column->alignment_) | (column->imageIndex_ >= 0 ? LVCFMT_IMAGE : 0);
    c.cx = column->width_;
    c.pszText = const_cast<char*>(column->caption_.c_str());
    c.iImage = column->imageIndex_;
    SendMessageA(handle_, insert ? LVM_INSERTCOLUMNA : LVM_SETCOLUMNA, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(&c));
}

// Inserts the item at `index`, or (index -1) renews what it shows.
void TCustomListView::PushItem(TListItem* item, int index) {
    LVITEMA v{};
    v.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM | LVIF_INDENT;
    v.iItem = index < 0 ? item->GetIndex() : index;
    v.pszText = const_cast<char*>(item->caption_.c_str());
    v.iImage = item->imageIndex_;
    v.lParam = reinterpret_cast<LPARAM>(item);
    v.iIndent = item->indent_;
    if (index >= 0) {
        SendMessageA(handle_, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&v));
        const UINT mask = LVIS_SELECTED | LVIS_FOCUSED | (checkboxes_ ? kCheckMask : 0);
        if ((item->state_ & mask) != 0) {
            LVITEMA st{};
            st.state = item->state_;
            st.stateMask = mask;
            SendMessageA(handle_, LVM_SETITEMSTATE, static_cast<WPARAM>(index),
                         reinterpret_cast<LPARAM>(&st));
        }
    } else {
        SendMessageA(handle_, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&v));
    }
    // An item new to the window holds no sub-items, so only one set again
    // has the places past its own sub-items cleared.
    const int count = item->subItems_->Count();
    const int places = index >= 0 ? count : std::max(count, columns_->GetCount() - 1);
    for (int i = 0; i < places; ++i) {
        LVITEMA sub{};
        sub.mask = LVIF_TEXT | LVIF_IMAGE;
        sub.iItem = v.iItem;
        sub.iSubItem = i + 1;
        sub.pszText = const_cast<char*>(i < count ? item->subItems_->Get(i).c_str() : "");
        sub.iImage = static_cast<size_t>(i) < item->subItemImages_.size()
                         ? item->subItemImages_[static_cast<size_t>(i)]
                         : -1;
        SendMessageA(handle_, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&sub));
    }
}

TListItem* TCustomListView::ItemOf(int index) const {
    return index >= 0 && index < items_->GetCount() ? items_->GetItem(index) : nullptr;
}

void TCustomListView::SetViewStyle(TViewStyle value) {
    if (value != viewStyle_) {
        viewStyle_ = value;
        RecreateWnd();
    }
}

void TCustomListView::SetCheckboxes(bool value) {
    if (value != checkboxes_) {
        checkboxes_ = value;
        UpdateExtendedStyle();
    }
}

void TCustomListView::SetMultiSelect(bool value) {
    if (value != multiSelect_) {
        multiSelect_ = value;
        if (HandleAllocated()) {
            const auto style = static_cast<DWORD>(GetWindowLongA(handle_, GWL_STYLE));
            SetWindowLongA(
                handle_, GWL_STYLE,
                static_cast<LONG>(value ? style & ~LVS_SINGLESEL : style | LVS_SINGLESEL));
        }
    }
}

void TCustomListView::SetRowSelect(bool value) {
    if (value != rowSelect_) {
        rowSelect_ = value;
        UpdateExtendedStyle();
    }
}

void TCustomListView::SetReadOnly(bool value) {
    if (value != readOnly_) {
        readOnly_ = value;
        if (HandleAllocated()) {
            const auto style = static_cast<DWORD>(GetWindowLongA(handle_, GWL_STYLE));
            SetWindowLongA(
                handle_, GWL_STYLE,
                static_cast<LONG>(value ? style & ~LVS_EDITLABELS : style | LVS_EDITLABELS));
        }
    }
}

void TCustomListView::SetOwnerDraw(bool value) {
    if (value != ownerDraw_) {
        ownerDraw_ = value;
        RecreateWnd();
    }
}

void TCustomListView::SetShowColumnHeaders(bool value) {
    if (value != showColumnHeaders_) {
        showColumnHeaders_ = value;
        if (HandleAllocated()) {
            const auto style = static_cast<DWORD>(GetWindowLongA(handle_, GWL_STYLE));
            SetWindowLongA(handle_, GWL_STYLE,
                           static_cast<LONG>(value ? style & ~LVS_NOCOLUMNHEADER
                                                   : style | LVS_NOCOLUMNHEADER));
            Invalidate();
        }
    }
}

void TCustomListView::SetGridLines(bool value) {
    if (value != gridLines_) {
        gridLines_ = value;
        UpdateExtendedStyle();
    }
}

void TCustomListView::SetBorderStyle(TBorderStyle value) {
    if (value != borderStyle_) {
        borderStyle_ = value;
        RecreateWnd();
    }
}

void TCustomListView::SetSmallImages(TCustomImageList* value) {
    if (smallImages_ != nullptr) {
        smallImages_->RemoveFreeNotification(this);
    }
    smallImages_ = value;
    if (value != nullptr) {
        value->FreeNotification(this);
    }
    if (HandleAllocated()) {
        SendMessageA(handle_, LVM_SETIMAGELIST, LVSIL_SMALL,
                     reinterpret_cast<LPARAM>(value != nullptr ? value->GetHandle() : nullptr));
    }
}

void TCustomListView::Notification(TComponent* component, TOperation operation) {
    TWinControl::Notification(component, operation);
    if (operation == opRemove && component == smallImages_) {
        SetSmallImages(nullptr);
    }
}

TListItem* TCustomListView::GetSelected() const {
    for (int i = 0; i < items_->GetCount(); ++i) {
        if (items_->GetItem(i)->GetSelected()) {
            return items_->GetItem(i);
        }
    }
    return nullptr;
}

void TCustomListView::SetSelected(TListItem* item) {
    for (int i = 0; i < items_->GetCount(); ++i) {
        TListItem* other = items_->GetItem(i);
        if (other != item && other->GetSelected()) {
            other->SetSelected(false);
        }
    }
    if (item != nullptr) {
        item->SetSelected(true);
    }
}

TListItem* TCustomListView::GetItemFocused() const {
    for (int i = 0; i < items_->GetCount(); ++i) {
        if (items_->GetItem(i)->GetFocused()) {
            return items_->GetItem(i);
        }
    }
    return nullptr;
}

void TCustomListView::SetItemFocused(TListItem* item) {
    if (item != nullptr) {
        item->SetFocused(true);
    } else if (TListItem* focused = GetItemFocused()) {
        focused->SetFocused(false);
    }
}

int TCustomListView::GetSelCount() const {
    int n = 0;
    for (int i = 0; i < items_->GetCount(); ++i) {
        n += items_->GetItem(i)->GetSelected() ? 1 : 0;
    }
    return n;
}

bool TCustomListView::CustomSort(PFNLVCOMPARE sortProc, LPARAM data) {
    if (sortProc == nullptr || !SendMessageA(GetHandle(), LVM_SORTITEMS, static_cast<WPARAM>(data),
                                             reinterpret_cast<LPARAM>(sortProc))) {
        return false;
    }
    // The items follow the window's new order.
    std::vector<std::unique_ptr<TListItem>> sorted;
    for (int i = 0; i < items_->GetCount(); ++i) {
        LVITEMA v{};
        v.mask = LVIF_PARAM;
        v.iItem = i;
        SendMessageA(handle_, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&v));
        auto* item = reinterpret_cast<TListItem*>(v.lParam);
        for (auto& owned : items_->items_) {
            if (owned.get() == item) {
                sorted.push_back(std::move(owned));
                break;
            }
        }
    }
    if (sorted.size() == items_->items_.size()) {
        items_->items_ = std::move(sorted);
    }
    return true;
}

void TCustomListView::Scroll(int dx, int dy) {
    SendMessageA(GetHandle(), LVM_SCROLL, static_cast<WPARAM>(dx), static_cast<LPARAM>(dy));
}

TListItem* TCustomListView::GetItemAt(int x, int y) {
    LVHITTESTINFO h{};
    h.pt = POINT{x, y};
    const int index =
        static_cast<int>(SendMessageA(GetHandle(), LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&h)));
    return ItemOf(index);
}

HWND TCustomListView::GetEditHandle() const {
    return HandleAllocated()
               ? reinterpret_cast<HWND>(SendMessageA(handle_, LVM_GETEDITCONTROL, 0, 0))
               : nullptr;
}

void TCustomListView::DrawItem(TListItem* item, const TRect& rect, TOwnerDrawState state) {
    if (OnDrawItem) {
        OnDrawItem(this, item, rect, state);
    } else {
        canvas_->FillRect(rect);
    }
}

void TCustomListView::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case CN_NOTIFY: {
        const auto* nm = reinterpret_cast<const NMHDR*>(m.LParam);
        if (nm == nullptr || destroying_) {
            break;
        }
        switch (nm->code) {
        case LVN_ITEMCHANGED: {
            const auto* lv = reinterpret_cast<const NMLISTVIEW*>(nm);
            if (TListItem* item = ItemOf(lv->iItem)) {
                TItemChange change = ctState;
                if ((lv->uChanged & LVIF_STATE) != 0) {
                    item->state_ = lv->uNewState;
                } else {
                    change = (lv->uChanged & LVIF_TEXT) != 0 ? ctText : ctImage;
                }
                if (OnChange) {
                    OnChange(this, item, change);
                }
            }
            m.Result = 0;
            return;
        }
        case LVN_BEGINLABELEDITA:
            m.Result = readOnly_ ? 1 : 0;
            return;
        case LVN_ENDLABELEDITA: {
            const auto* info = reinterpret_cast<const NMLVDISPINFOA*>(nm);
            TListItem* item = ItemOf(info->item.iItem);
            if (item != nullptr && info->item.pszText != nullptr) {
                AnsiString text(info->item.pszText);
                if (OnEdited) {
                    OnEdited(this, item, text);
                }
                if (items_->IndexOf(item) >= 0) {
                    item->SetCaption(text);
                }
            }
            // The caption is set here, with what OnEdited made of it.
            m.Result = 0;
            return;
        }
        case LVN_COLUMNCLICK: {
            const auto* lv = reinterpret_cast<const NMLISTVIEW*>(nm);
            if (OnColumnClick && lv->iSubItem >= 0 && lv->iSubItem < columns_->GetCount()) {
                OnColumnClick(this, columns_->GetItem(lv->iSubItem));
            }
            return;
        }
        case NM_CLICK:
            Click();
            return;
        case NM_DBLCLK:
            DblClick();
            return;
        default:
            break;
        }
        break;
    }
    case CN_MEASUREITEM:
        // The window's own row height stands.
        return;
    case CN_DRAWITEM: {
        const auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(m.LParam);
        TListItem* item = d != nullptr ? ItemOf(static_cast<int>(d->itemID)) : nullptr;
        if (item == nullptr) {
            break;
        }
        TOwnerDrawState state;
        if ((d->itemState & ODS_SELECTED) != 0) {
            state << odSelected;
        }
        if ((d->itemState & ODS_FOCUS) != 0) {
            state << odFocused;
        }
        const int saved = SaveDC(d->hDC);
        canvas_->SetHandle(d->hDC);
        try {
            canvas_->GetFont()->Assign(font_.get());
            canvas_->GetBrush()->SetColor(state.Contains(odSelected) ? clHighlight : color_);
            canvas_->GetBrush()->SetStyle(bsSolid);
            DrawItem(item, TRect(d->rcItem.Left, d->rcItem.Top, d->rcItem.Right, d->rcItem.Bottom),
                     state);
        } catch (...) {
            canvas_->SetHandle(nullptr);
            RestoreDC(d->hDC, saved);
            throw;
        }
        canvas_->SetHandle(nullptr);
        RestoreDC(d->hDC, saved);
        m.Result = TRUE;
        return;
    }
    case CM_COLORCHANGED:
        if (HandleAllocated()) {
            SendMessageA(handle_, LVM_SETBKCOLOR, 0, static_cast<LPARAM>(ColorToRGB(color_)));
        }
        break;
    default:
        break;
    }
    TWinControl::Dispatch(m);
}
