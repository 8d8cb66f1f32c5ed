// TCustomComboBox over the built-in "COMBOBOX" class, and its items.

#include "ComCtrlsInput.h"
#include "Controls_p.h"

#include <algorithm>
#include <strings.h>

// ---------------------------------------------------------------------------
// TComboBoxStrings

void TComboBoxStrings::Insert(int index, const AnsiString& s) {
    // The index is checked first even for a sorted list, where the sorted place then replaces it.
    CheckInsert(index);
    if (owner_->sorted_) {
        index = SortedIndex(s);
    }
    items_.insert(items_.begin() + index, Item{s, nullptr});
    // CB_INSERTSTRING places the row exactly at index even in a CBS_SORT box, whereas CB_ADDSTRING
    // would let the window pick the place; so row n of the window stays entry n of items_.
    if (owner_->HandleAllocated()) {
        SendMessageA(owner_->GetHandle(), CB_INSERTSTRING, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(s.c_str()));
    } else if (owner_->itemIndex_ >= index) {
        // Without a window the stored selection must follow its item: with item 2 selected, an
        // insert at 1 makes it 3. No selection (-1) is below every index and stays.
        ++owner_->itemIndex_;
    }
}

// While a window exists it tracks the selection itself. Without one, deleting the selected item
// clears itemIndex_, and deleting an earlier one moves it down: 3 becomes 2 after item 1 goes.
void TComboBoxStrings::Delete(int index) {
    Check(index);
    items_.erase(items_.begin() + index);
    if (owner_->HandleAllocated()) {
        SendMessageA(owner_->GetHandle(), CB_DELETESTRING, static_cast<WPARAM>(index), 0);
    } else if (owner_->itemIndex_ == index) {
        owner_->itemIndex_ = -1;
    } else if (owner_->itemIndex_ > index) {
        --owner_->itemIndex_;
    }
}

void TComboBoxStrings::Clear() {
    items_.clear();
    owner_->itemIndex_ = -1;
    if (owner_->HandleAllocated()) {
        SendMessageA(owner_->GetHandle(), CB_RESETCONTENT, 0, 0);
    }
}

// ---------------------------------------------------------------------------
// TCustomComboBox

TCustomComboBox::TCustomComboBox(TComponent* owner)
    : TWinControl(owner), items_(std::make_unique<TComboBoxStrings>(this)),
      canvas_(std::make_unique<TCanvas>()) {
    ControlStyle = TControlStyle{csSetCaption, csDoubleClicks, csFixedHeight};
    SetBounds(left_, top_, 145, 21);
    SetColor(clWindow);
    SetParentColor(false);
    tabStop_ = true;
}

TCustomComboBox::~TCustomComboBox() {
    canvas_->SetHandle(nullptr);
}

// Style and sorting become window style bits here, which is why SetStyle and SetSorted recreate
// the window instead of sending a message. Both owner-draw styles are also drop-down lists, so
// they have no edit field.
void TCustomComboBox::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    CreateSubClass(params, "COMBOBOX");
    // CBS_HASSTRINGS makes the window keep the item strings even when it is owner-drawn; without
    // it the string pointers passed on insertion would be stored as plain item data.
    params.Style |= WS_VSCROLL | CBS_AUTOHSCROLL | CBS_HASSTRINGS;
    switch (style_) {
    case csDropDownList:
        params.Style |= CBS_DROPDOWNLIST;
        break;
    case csOwnerDrawFixed:
        params.Style |= CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED;
        break;
    case csOwnerDrawVariable:
        params.Style |= CBS_DROPDOWNLIST | CBS_OWNERDRAWVARIABLE;
        break;
    case csSimple:
        params.Style |= CBS_SIMPLE;
        break;
    default:
        params.Style |= CBS_DROPDOWN;
        break;
    }
    if (sorted_) {
        params.Style |= CBS_SORT;
    }
}

void TCustomComboBox::CreateWindowHandle(const TCreateParams& params) {
    // Owner draw finds the box by its id (WM_MEASUREITEM names no window),
    // already while the window is created: every combo box window gets an
    // id of its own.
    HWND hwnd = controls_internal::CreateWithOwnId(params);
    // Messages sent during creation may already have bound the window to this control; only when
    // handle_ is still null is it done here.
    if (hwnd != nullptr && handle_ == nullptr) {
        handle_ = hwnd;
        controls_internal::Bind(hwnd, this);
    }
}

// Replays the stored state into a new window. The items must be in before the selection is set,
// because CB_SETCURSEL fails for a row that does not exist yet.
void TCustomComboBox::CreateWnd() {
    const AnsiString text = text_;
    TWinControl::CreateWnd();
    SendMessageA(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(font_->GetHandle()), 0);
    if (style_ == csOwnerDrawFixed || style_ == csOwnerDrawVariable) {
        // Index -1 addresses the selection field and 0 the list rows, so the closed box and its
        // list are sized separately.
        SendMessageA(handle_, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), itemHeight_);
        SendMessageA(handle_, CB_SETITEMHEIGHT, 0, itemHeight_);
    }
    for (int i = 0; i < items_->Count(); ++i) {
        SendMessageA(handle_, CB_INSERTSTRING, static_cast<WPARAM>(i),
                     reinterpret_cast<LPARAM>(items_->items_[static_cast<size_t>(i)].text.c_str()));
    }
    if (maxLength_ > 0) {
        SendMessageA(handle_, CB_LIMITTEXT, static_cast<WPARAM>(maxLength_), 0);
    }
    if (droppedWidth_ > 0) {
        SendMessageA(handle_, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(droppedWidth_), 0);
    }
    if (itemIndex_ >= 0) {
        // A selected item supplies the text itself, so the saved text is written only without one,
        // and not to a csDropDownList box, which has no edit field.
        SendMessageA(handle_, CB_SETCURSEL, static_cast<WPARAM>(itemIndex_), 0);
    } else if (text.Length() > 0 && style_ != csDropDownList) {
        SendMessageA(handle_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
}

// The selection lives in the window while that exists, so it is read back before the window goes;
// CreateWnd then restores it from itemIndex_. CB_GETCURSEL answers -1 when nothing is selected.
void TCustomComboBox::DestroyWnd() {
    if (handle_ != nullptr) {
        itemIndex_ = static_cast<int>(SendMessageA(handle_, CB_GETCURSEL, 0, 0));
    }
    TWinControl::DestroyWnd();
}

int TCustomComboBox::GetItemIndex() {
    return HandleAllocated() ? static_cast<int>(SendMessageA(handle_, CB_GETCURSEL, 0, 0))
                             : itemIndex_;
}

// An index outside the items means no selection: with 3 items, 3 and -2 both become -1, which also
// clears the edit field. CB_SETCURSEL sends no CBN_SELCHANGE, so no event fires.
void TCustomComboBox::SetItemIndex(int value) {
    if (value < -1 || value >= items_->Count()) {
        value = -1;
    }
    itemIndex_ = value;
    if (HandleAllocated()) {
        SendMessageA(handle_, CB_SETCURSEL, static_cast<WPARAM>(value), 0);
    }
}

void TCustomComboBox::SetStyle(TComboBoxStyle value) {
    if (style_ != value) {
        style_ = value;
        RecreateWnd();
    }
}

bool TCustomComboBox::GetDroppedDown() {
    return HandleAllocated() && SendMessageA(handle_, CB_GETDROPPEDSTATE, 0, 0) != 0;
}

void TCustomComboBox::SetDroppedDown(bool value) {
    SendMessageA(GetHandle(), CB_SHOWDROPDOWN, value ? TRUE : FALSE, 0);
}

int TCustomComboBox::GetItemHeight() {
    if (HandleAllocated() && style_ == csOwnerDrawFixed) {
        return static_cast<int>(SendMessageA(handle_, CB_GETITEMHEIGHT, 0, 0));
    }
    return itemHeight_;
}

// Zero and negative heights are ignored. The value is kept for styles that are not owner-drawn
// too, so a later change of style finds it.
void TCustomComboBox::SetItemHeight(int value) {
    if (value <= 0) {
        return;
    }
    itemHeight_ = value;
    if (HandleAllocated() && (style_ == csOwnerDrawFixed || style_ == csOwnerDrawVariable)) {
        SendMessageA(handle_, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), value);
        SendMessageA(handle_, CB_SETITEMHEIGHT, 0, value);
    }
}

void TCustomComboBox::SetSorted(bool value) {
    if (sorted_ == value) {
        return;
    }
    sorted_ = value;
    // Sorting comes before the window is recreated, because CreateWnd inserts the rows in the
    // order of items_. Turning sorting off leaves the present order.
    if (value) {
        TComboBoxStrings::SortItems(items_->items_);
    }
    RecreateWnd();
}

void TCustomComboBox::SetMaxLength(int value) {
    // Negative values count as 0, which CB_LIMITTEXT takes as the largest limit the box supports.
    maxLength_ = std::max(0, value);
    if (HandleAllocated()) {
        SendMessageA(handle_, CB_LIMITTEXT, static_cast<WPARAM>(maxLength_), 0);
    }
}

int TCustomComboBox::GetSelStart() {
    DWORD start = 0;
    SendMessageA(GetHandle(), CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start), 0);
    return static_cast<int>(start);
}

void TCustomComboBox::SetSelStart(int value) {
    // Equal start and end give an empty selection, so this places the caret and drops any selected
    // text.
    SendMessageA(GetHandle(), CB_SETEDITSEL, 0, MAKELPARAM(value, value));
}

int TCustomComboBox::GetSelLength() {
    DWORD start = 0;
    DWORD end = 0;
    SendMessageA(GetHandle(), CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    return static_cast<int>(end - start);
}

// Keeps the start and moves the end: start 3 and value 4 select positions 3 up to 7.
void TCustomComboBox::SetSelLength(int value) {
    const int start = GetSelStart();
    SendMessageA(GetHandle(), CB_SETEDITSEL, 0, MAKELPARAM(start, start + value));
}

void TCustomComboBox::SelectAll() {
    // An end of -1 reaches to the end of the text.
    SendMessageA(GetHandle(), CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
}

void TCustomComboBox::SetDroppedWidth(int value) {
    droppedWidth_ = std::max(0, value);
    if (HandleAllocated()) {
        SendMessageA(handle_, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(droppedWidth_), 0);
    }
}

void TCustomComboBox::Change() {
    if (OnChange) {
        OnChange(this);
    }
}

// OnSelect takes the place of OnChange for a choice from the list; OnChange hears of it only when
// no OnSelect is set.
void TCustomComboBox::Select() {
    if (OnSelect) {
        OnSelect(this);
    } else {
        Change();
    }
}

void TCustomComboBox::DropDown() {
    if (OnDropDown) {
        OnDropDown(this);
    }
}

void TCustomComboBox::CloseUp() {
    if (OnCloseUp) {
        OnCloseUp(this);
    }
}

// A handler takes over the whole row, text included. The default relies on the brush and font
// DrawItemMessage has prepared.
void TCustomComboBox::DrawItem(int index, const TRect& rect, TOwnerDrawState state) {
    if (OnDrawItem) {
        OnDrawItem(this, index, rect, state);
        return;
    }
    canvas_->FillRect(rect);
    if (index >= 0 && index < items_->Count()) {
        canvas_->TextOut(rect.Left + 2, rect.Top, items_->items_[static_cast<size_t>(index)].text);
    }
}

void TCustomComboBox::MeasureItem(int index, int& height) {
    if (OnMeasureItem) {
        OnMeasureItem(this, index, height);
    }
}

// Lends the item's device context to the canvas for one row. The canvas must let go of it on every
// way out, also when a handler throws, since the context is valid only during the message.
void TCustomComboBox::DrawItemMessage(DRAWITEMSTRUCT& item) {
    TOwnerDrawState state;
    const struct {
        UINT bit;
        TOwnerDrawStateItem state;
    } bits[] = {{ODS_SELECTED, odSelected}, {0x0002, odGrayed},
                {ODS_DISABLED, odDisabled}, {0x0008, odChecked},
                {ODS_FOCUS, odFocused},     {ODS_COMBOBOXEDIT, odComboBoxEdit}};
    for (const auto& b : bits) {
        if ((item.itemState & b.bit) != 0) {
            state << b.state;
        }
    }
    canvas_->SetHandle(item.hDC);
    canvas_->SetFont(font_.get());
    canvas_->GetBrush()->SetStyle(bsSolid);
    // Colours are set after the font is assigned, so that the highlight colour applies to the font
    // in use for this row.
    if (state.Contains(odSelected)) {
        canvas_->GetBrush()->SetColor(clHighlight);
        canvas_->GetFont()->SetColor(clHighlightText);
    } else {
        canvas_->GetBrush()->SetColor(color_);
    }
    const int index = static_cast<int>(item.itemID);
    try {
        // An empty box sends item -1, which gets only its background; OnDrawItem is thus called
        // with valid indexes alone.
        if (index >= 0 && index < items_->Count()) {
            DrawItem(index, item.rcItem, state);
        } else {
            canvas_->FillRect(item.rcItem);
        }
    } catch (...) {
        canvas_->SetHandle(nullptr);
        throw;
    }
    canvas_->SetHandle(nullptr);
}

void TCustomComboBox::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case CN_COMMAND:
        switch (HIWORD(m.WParam)) {
        case CBN_SELCHANGE: {
            const int index = GetItemIndex();
            if (index >= 0 && index < items_->Count()) {
                // The edit field does not show the new choice yet when CBN_SELCHANGE arrives, so
                // the text is taken from the item, before the handlers below can read it.
                text_ = items_->items_[static_cast<size_t>(index)].text;
            }
            Changed();
            Click();
            Select();
            return;
        }
        // Typing goes straight to Change and so never fires OnSelect.
        case CBN_EDITCHANGE:
            Changed();
            Change();
            return;
        case CBN_DROPDOWN:
            DropDown();
            return;
        case CBN_CLOSEUP:
            CloseUp();
            return;
        default:
            break;
        }
        break;
    case CN_DRAWITEM:
        if (auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(m.LParam)) {
            DrawItemMessage(*item);
        }
        m.Result = 1;
        return;
    case CN_MEASUREITEM:
        if (auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(m.LParam)) {
            int height = itemHeight_;
            // Rows of a variable-height box may be measured by the handler, starting from
            // itemHeight_; item -1 is the selection field and keeps the stored height.
            if (style_ == csOwnerDrawVariable && static_cast<int>(item->itemID) >= 0) {
                MeasureItem(static_cast<int>(item->itemID), height);
            }
            // The height is raised to at least 1 before the unsigned conversion, so a handler's -5
            // gives 1 and not a huge number.
            item->itemHeight = static_cast<UINT>(std::max(1, height));
        }
        m.Result = 1;
        return;
    case CM_FONTCHANGED:
        // The inherited handling runs first, then the window gets the current font and redraws.
        // Without a window nothing is sent, as CreateWnd sets the font itself.
        TWinControl::Dispatch(m);
        if (handle_ != nullptr) {
            SendMessageA(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(font_->GetHandle()), TRUE);
        }
        return;
    default:
        break;
    }
    TWinControl::Dispatch(m);
}
