// TCustomListBox over the built-in "LISTBOX" class, and its items.

#include "Controls_p.h"
#include "StdCtrlsText.h"

#include <algorithm>
#include <strings.h>

namespace {

// Owner-draw states as Windows gives them.
constexpr UINT kOdsSelected = 0x0001;
constexpr UINT kOdsGrayed = 0x0002;
constexpr UINT kOdsDisabled = 0x0004;
constexpr UINT kOdsChecked = 0x0008;
constexpr UINT kOdsFocus = 0x0010;

} // namespace

// ---------------------------------------------------------------------------
// TObjectItemStrings

void TObjectItemStrings::Check(int index) const {
    if (index < 0 || index >= Count()) {
        throw EStringListError(AnsiString::Format("List index out of bounds (%d)", index));
    }
}

void TObjectItemStrings::CheckInsert(int index) const {
    if (index < 0 || index > Count()) {
        throw EStringListError(AnsiString::Format("List index out of bounds (%d)", index));
    }
}

// Scans from the front to the first item greater than s, so the list must already be in this
// order. Adding "BOB" to "apple", "Bob", "bob" passes all three and returns 3; an empty list
// returns 0.
int TObjectItemStrings::SortedIndex(const AnsiString& s) const {
    int at = 0;
    while (at < Count() &&
           strcasecmp(items_[static_cast<size_t>(at)].text.c_str(), s.c_str()) <= 0) {
        ++at;
    }
    return at;
}

// The stable sort keeps items that differ only in case in their existing order, as SortedIndex
// does by placing a new duplicate last. Whole items move, so object and extra stay with their
// text.
void TObjectItemStrings::SortItems(std::vector<Item>& items) {
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        return strcasecmp(a.text.c_str(), b.text.c_str()) < 0;
    });
}

AnsiString& TObjectItemStrings::Get(int index) {
    Check(index);
    return items_[static_cast<size_t>(index)].text;
}

TObject* TObjectItemStrings::GetObject(int index) const {
    Check(index);
    return items_[static_cast<size_t>(index)].object;
}

void TObjectItemStrings::PutObject(int index, TObject* object) {
    Check(index);
    items_[static_cast<size_t>(index)].object = object;
}

// ---------------------------------------------------------------------------
// TListBoxStrings

AnsiString& TListBoxStrings::Get(int index) {
    AnsiString& text = TObjectItemStrings::Get(index);
    // The caller may write through the reference after this returns, so the index is only noted
    // here and Flush compares the texts later. The reference points into the vector and is good
    // only until items are inserted or removed.
    handedOut_.insert(index);
    return text;
}

int TListBoxStrings::InsertAt(int index, const Item& item) {
    // handedOut_ holds positions, which the insertion would shift, so pending writes go to the
    // window while the positions still match its rows.
    Flush();
    items_.insert(items_.begin() + index, item);
    if (listBox_->HandleAllocated()) {
        SendMessageA(listBox_->GetWindowHandle(), LB_INSERTSTRING, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(item.text.c_str()));
    }
    return index;
}

void TListBoxStrings::Insert(int index, const AnsiString& s) {
    InsertObject(index, s, nullptr);
}

void TListBoxStrings::InsertObject(int index, const AnsiString& s, TObject* object) {
    CheckInsert(index);
    InsertAt(index, Item{s, object});
}

// Only the sorted case looks for a position; otherwise the item is appended. InsertAt gets an
// exact index either way, because the window itself does no sorting.
int TListBoxStrings::AddObject(const AnsiString& s, TObject* object) {
    return InsertAt(listBox_->GetSorted() ? SortedIndex(s) : Count(), Item{s, object});
}

void TListBoxStrings::Delete(int index) {
    Check(index);
    // Flush must come before the erase: with row 3 handed out and row 1 deleted, a later Flush
    // would look at the new row 3, which was row 4, and miss the changed text now in row 2.
    Flush();
    items_.erase(items_.begin() + index);
    if (listBox_->HandleAllocated()) {
        SendMessageA(listBox_->GetWindowHandle(), LB_DELETESTRING, static_cast<WPARAM>(index), 0);
    }
}

void TListBoxStrings::Clear() {
    // Pending writes are dropped rather than flushed, since the rows they belong to go away.
    handedOut_.clear();
    items_.clear();
    if (listBox_->HandleAllocated()) {
        SendMessageA(listBox_->GetWindowHandle(), LB_RESETCONTENT, 0, 0);
    }
}

void TListBoxStrings::Exchange(int a, int b) {
    Check(a);
    Check(b);
    if (a == b) {
        return;
    }
    // Copies come first because the deletions destroy the originals. Deleting the high index first
    // keeps the low one valid, and inserting the low one first makes the high one right again.
    // Exchanging 1 and 3 in A B C D gives A C, then A D C, then A D C B.
    const Item first = items_[static_cast<size_t>(a)];
    const Item second = items_[static_cast<size_t>(b)];
    const int low = std::min(a, b);
    const int high = std::max(a, b);
    Delete(high);
    Delete(low);
    InsertAt(low, low == a ? second : first);
    InsertAt(high, high == a ? second : first);
}

void TListBoxStrings::Move(int from, int to) {
    Check(from);
    Check(to);
    if (from == to) {
        return;
    }
    // The target is the item's final index, counted after its removal. Moving 0 to 2 in A B C D
    // leaves B C D and then gives B C A D. A target at the old last index becomes an append.
    const Item item = items_[static_cast<size_t>(from)];
    Delete(from);
    InsertAt(to, item);
}

void TListBoxStrings::Flush() {
    if (handedOut_.empty()) {
        return;
    }
    // The set is emptied before any message is sent: SendMessage re-enters WndProc, which calls
    // Flush again, and that nested call must find nothing to do. The explicit clear is needed
    // because a moved-from set has no specified content.
    const std::set<int> touched = std::move(handedOut_);
    handedOut_.clear();
    // Without a window there is nothing to update; CreateWnd later fills the rows from items_,
    // which already holds the written text.
    if (!listBox_->HandleAllocated()) {
        return;
    }
    const HWND hwnd = listBox_->GetWindowHandle();
    for (int index : touched) {
        if (index >= Count()) {
            continue;
        }
        const AnsiString& text = items_[static_cast<size_t>(index)].text;
        // LB_GETTEXTLEN leaves out the terminator that LB_GETTEXT writes, so a text of 5 gets a
        // buffer of 6 and is cut back to 5 afterwards. An error result is negative and counts as
        // length 0.
        const LRESULT length = SendMessageA(hwnd, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
        std::string shown(static_cast<size_t>(std::max<LRESULT>(0, length)) + 1, '\0');
        SendMessageA(hwnd, LB_GETTEXT, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(shown.data()));
        shown.resize(static_cast<size_t>(std::max<LRESULT>(0, length)));
        // Get is also used just for reading; rows whose text is unchanged are left alone, which
        // spares them the delete and insert.
        if (shown == text.c_str()) {
            continue;
        }
        // Written through a reference: the window shows the new text in the
        // same place, with the same selection.
        const bool selected = SendMessageA(hwnd, LB_GETSEL, static_cast<WPARAM>(index), 0) > 0;
        // Caret and scroll position are read before the row is deleted, since the deletion can
        // change both.
        const LRESULT caret = SendMessageA(hwnd, LB_GETCARETINDEX, 0, 0);
        const LRESULT top = SendMessageA(hwnd, LB_GETTOPINDEX, 0, 0);
        SendMessageA(hwnd, LB_DELETESTRING, static_cast<WPARAM>(index), 0);
        SendMessageA(hwnd, LB_INSERTSTRING, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(text.c_str()));
        if (selected) {
            // LB_SETSEL works only on multiple-selection lists and LB_SETCURSEL only on
            // single-selection ones.
            if (listBox_->GetMultiSelect()) {
                SendMessageA(hwnd, LB_SETSEL, TRUE, index);
            } else {
                SendMessageA(hwnd, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
            }
        }
        if (listBox_->GetMultiSelect()) {
            SendMessageA(hwnd, LB_SETCARETINDEX, static_cast<WPARAM>(caret), 0);
        }
        // Comes last because restoring the selection or caret can scroll the list.
        SendMessageA(hwnd, LB_SETTOPINDEX, static_cast<WPARAM>(top), 0);
    }
}

// ---------------------------------------------------------------------------
// TCustomListBox

TCustomListBox::TCustomListBox(TComponent* owner)
    : TWinControl(owner), items_(std::make_unique<TListBoxStrings>(this)),
      canvas_(std::make_unique<TCanvas>()) {
    ControlStyle = TControlStyle{csSetCaption, csDoubleClicks, csOpaque};
    SetBounds(left_, top_, 121, 97);
    SetColor(clWindow);
    SetParentColor(false);
    tabStop_ = true;
}

TCustomListBox::~TCustomListBox() {
    canvas_->SetHandle(nullptr);
}

void TCustomListBox::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    CreateSubClass(params, "LISTBOX");
    // LBS_NOTIFY makes the list send the selection and double-click codes Dispatch handles.
    // LBS_HASSTRINGS makes owner-drawn lists keep their texts too, which Flush reads back.
    // LBS_SORT is left out so that row numbers stay equal to indexes in items_.
    params.Style |= WS_VSCROLL | LBS_NOTIFY | LBS_HASSTRINGS;
    if (style_ == lbOwnerDrawFixed) {
        params.Style |= LBS_OWNERDRAWFIXED;
    } else if (style_ == lbOwnerDrawVariable) {
        params.Style |= LBS_OWNERDRAWVARIABLE;
    }
    if (multiSelect_) {
        params.Style |= extendedSelect_ ? LBS_EXTENDEDSEL : LBS_MULTIPLESEL;
    }
    if (!integralHeight_) {
        params.Style |= LBS_NOINTEGRALHEIGHT;
    }
    if (borderStyle_ == bsSingle) {
        params.ExStyle |= WS_EX_CLIENTEDGE;
    }
}

void TCustomListBox::CreateWindowHandle(const TCreateParams& params) {
    // Owner draw finds the list by its id (WM_MEASUREITEM names no window),
    // already while the window is created: every list box window gets an id
    // of its own.
    HWND hwnd = controls_internal::CreateWithOwnId(params);
    // handle_ may already be set by the time creation returns; binding happens here only if it is
    // not. A failed creation binds nothing.
    if (hwnd != nullptr && handle_ == nullptr) {
        handle_ = hwnd;
        controls_internal::Bind(hwnd, this);
    }
}

void TCustomListBox::CreateWnd() {
    TWinControl::CreateWnd();
    if (style_ == lbOwnerDrawFixed) {
        SendMessageA(handle_, LB_SETITEMHEIGHT, 0, MAKELPARAM(itemHeight_, 0));
    }
    // Reads items_ directly, because Get would mark every row as handed out and make the next
    // Flush compare them all.
    for (int i = 0; i < items_->Count(); ++i) {
        SendMessageA(handle_, LB_INSERTSTRING, static_cast<WPARAM>(i),
                     reinterpret_cast<LPARAM>(items_->items_[static_cast<size_t>(i)].text.c_str()));
    }
    if (multiSelect_) {
        // The rows must exist before they can be selected. The caret follows the selection and the
        // top row comes last, since selecting a row can scroll the list.
        for (int row : savedSelection_) {
            SendMessageA(handle_, LB_SETSEL, TRUE, row);
        }
        if (savedIndex_ >= 0) {
            SendMessageA(handle_, LB_SETCARETINDEX, static_cast<WPARAM>(savedIndex_), 0);
        }
    } else if (savedIndex_ >= 0) {
        SendMessageA(handle_, LB_SETCURSEL, static_cast<WPARAM>(savedIndex_), 0);
    }
    SendMessageA(handle_, LB_SETTOPINDEX, static_cast<WPARAM>(savedTop_), 0);
}

void TCustomListBox::DestroyWnd() {
    // Everything is saved while the window still exists: the getters ask it as long as handle_ is
    // set. CreateWnd puts the saved state back, so selection and scroll position outlive the
    // window.
    items_->Flush();
    savedIndex_ = GetItemIndex();
    savedTop_ = GetTopIndex();
    savedSelection_.clear();
    if (multiSelect_) {
        for (int i = 0; i < Count(); ++i) {
            if (GetSelected(i)) {
                savedSelection_.push_back(i);
            }
        }
    }
    TWinControl::DestroyWnd();
}

void TCustomListBox::WndProc(TMessage& m) {
    // Runs ahead of message handling, so text written through a Get reference is in the window
    // before, for instance, a paint message draws it.
    items_->Flush();
    TWinControl::WndProc(m);
}

int TCustomListBox::GetItemIndex() {
    if (handle_ == nullptr) {
        return savedIndex_;
    }
    // With multiple selection the index is the caret row, whether or not that row is selected.
    if (multiSelect_) {
        return static_cast<int>(SendMessageA(handle_, LB_GETCARETINDEX, 0, 0));
    }
    return static_cast<int>(SendMessageA(handle_, LB_GETCURSEL, 0, 0));
}

void TCustomListBox::SetItemIndex(int value) {
    if (handle_ == nullptr) {
        savedIndex_ = value;
        return;
    }
    if (multiSelect_) {
        SendMessageA(handle_, LB_SETCARETINDEX, static_cast<WPARAM>(value), 0);
    } else {
        SendMessageA(handle_, LB_SETCURSEL, static_cast<WPARAM>(value), 0);
    }
}

void TCustomListBox::SetMultiSelect(bool value) {
    if (multiSelect_ != value) {
        multiSelect_ = value;
        RecreateWnd();
    }
}

void TCustomListBox::SetExtendedSelect(bool value) {
    if (extendedSelect_ != value) {
        extendedSelect_ = value;
        RecreateWnd();
    }
}

bool TCustomListBox::GetSelected(int index) {
    if (index < 0 || index >= Count()) {
        throw EStringListError(AnsiString::Format("List index out of bounds (%d)", index));
    }
    if (handle_ == nullptr) {
        return multiSelect_ ? std::find(savedSelection_.begin(), savedSelection_.end(), index) !=
                                  savedSelection_.end()
                            : savedIndex_ == index;
    }
    // LB_GETSEL gives a positive value for a selected row, 0 for an unselected one and a negative
    // one on error, hence the test for more than 0.
    return SendMessageA(handle_, LB_GETSEL, static_cast<WPARAM>(index), 0) > 0;
}

void TCustomListBox::SetSelected(int index, bool value) {
    if (index < 0 || index >= Count()) {
        throw EStringListError(AnsiString::Format("List index out of bounds (%d)", index));
    }
    if (!multiSelect_) {
        if (value) {
            SetItemIndex(index);
        } else if (GetItemIndex() == index) {
            SetItemIndex(-1);
        }
        return;
    }
    if (handle_ == nullptr) {
        // Removing the row before adding it keeps it from being listed twice, which GetSelCount
        // relies on when it returns the vector's size.
        savedSelection_.erase(std::remove(savedSelection_.begin(), savedSelection_.end(), index),
                              savedSelection_.end());
        if (value) {
            savedSelection_.push_back(index);
        }
        return;
    }
    SendMessageA(handle_, LB_SETSEL, value ? TRUE : FALSE, index);
}

int TCustomListBox::GetSelCount() {
    if (!multiSelect_) {
        return GetItemIndex() >= 0 ? 1 : 0;
    }
    if (handle_ == nullptr) {
        return static_cast<int>(savedSelection_.size());
    }
    return static_cast<int>(SendMessageA(handle_, LB_GETSELCOUNT, 0, 0));
}

void TCustomListBox::SetStyle(TListBoxStyle value) {
    if (style_ != value) {
        style_ = value;
        RecreateWnd();
    }
}

int TCustomListBox::GetItemHeight() {
    if (handle_ != nullptr && style_ == lbStandard) {
        return static_cast<int>(SendMessageA(handle_, LB_GETITEMHEIGHT, 0, 0));
    }
    // Also the answer for lbStandard while there is no window to ask, so the value can change once
    // the window exists.
    return itemHeight_;
}

void TCustomListBox::SetItemHeight(int value) {
    if (value <= 0 || value == itemHeight_) {
        return;
    }
    itemHeight_ = value;
    if (handle_ != nullptr && style_ == lbOwnerDrawFixed) {
        SendMessageA(handle_, LB_SETITEMHEIGHT, 0, MAKELPARAM(value, 0));
    }
}

void TCustomListBox::SetIntegralHeight(bool value) {
    if (integralHeight_ != value) {
        integralHeight_ = value;
        RecreateWnd();
    }
}

void TCustomListBox::SetSorted(bool value) {
    if (sorted_ == value) {
        return;
    }
    sorted_ = value;
    if (!value) {
        return;
    }
    // The copy is needed because Clear empties the original. InsertAt takes whole items, so extra
    // survives, which AddObject would reset to 0. Turning sorting off returns earlier and keeps
    // the present order.
    std::vector<TListBoxStrings::Item> items = items_->items_;
    TListBoxStrings::SortItems(items);
    items_->Clear();
    for (const auto& item : items) {
        items_->InsertAt(items_->Count(), item);
    }
}

int TCustomListBox::GetTopIndex() {
    return handle_ != nullptr ? static_cast<int>(SendMessageA(handle_, LB_GETTOPINDEX, 0, 0))
                              : savedTop_;
}

void TCustomListBox::SetTopIndex(int value) {
    if (handle_ == nullptr) {
        savedTop_ = value;
        return;
    }
    SendMessageA(handle_, LB_SETTOPINDEX, static_cast<WPARAM>(value), 0);
}

void TCustomListBox::SetBorderStyle(TBorderStyle value) {
    if (borderStyle_ != value) {
        borderStyle_ = value;
        RecreateWnd();
    }
}

int TCustomListBox::ItemAtPos(const TPoint& pos, bool existing) {
    const LRESULT r = SendMessageA(GetHandle(), LB_ITEMFROMPOINT, 0, MAKELPARAM(pos.x, pos.y));
    // The low word is the nearest row and the high word tells whether the point lies outside. With
    // three rows ending at y 48, a point at y 60 reported as outside gives 3 when existing is
    // false and -1 when it is true.
    const int index = LOWORD(static_cast<uintptr_t>(r));
    const bool outside = HIWORD(static_cast<uintptr_t>(r)) != 0;
    if (Count() == 0) {
        return existing ? -1 : 0;
    }
    if (!outside) {
        return index;
    }
    // Below the last item: the place a new item would take.
    const TRect last = ItemRect(Count() - 1);
    if (!existing && pos.y >= last.Bottom) {
        return Count();
    }
    return existing ? -1 : index;
}

TRect TCustomListBox::ItemRect(int index) {
    RECT r{};
    if (index >= 0 && index < Count()) {
        SendMessageA(GetHandle(), LB_GETITEMRECT, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(&r));
    } else if (index == Count()) {
        // Where an appended item would go.
        if (Count() > 0) {
            SendMessageA(GetHandle(), LB_GETITEMRECT, static_cast<WPARAM>(Count() - 1),
                         reinterpret_cast<LPARAM>(&r));
            // Starts at the last row's bottom: a last row from 32 to 48 and a height of 16 give 48
            // to 64. An index beyond Count, or a negative one, keeps the zero rectangle.
            r = RECT(r.Left, r.Bottom, r.Right, r.Bottom + GetItemHeight());
        } else {
            r = RECT(0, 0, GetClientWidth(), GetItemHeight());
        }
    }
    return r;
}

int TCustomListBox::GetItemExtra(int index) const {
    items_->Check(index);
    return items_->items_[static_cast<size_t>(index)].extra;
}

void TCustomListBox::SetItemExtra(int index, int value) {
    items_->Check(index);
    items_->items_[static_cast<size_t>(index)].extra = value;
}

void TCustomListBox::DrawItem(int index, TRect rect, TOwnerDrawState state) {
    // A handler replaces the default drawing entirely, background included. It finds the canvas
    // already set up by DrawItemMessage with the row's brush and colours.
    if (OnDrawItem) {
        OnDrawItem(this, index, rect, state);
        return;
    }
    canvas_->FillRect(rect);
    if (index >= 0 && index < Count()) {
        canvas_->TextOut(rect.Left + 2, rect.Top, items_->items_[static_cast<size_t>(index)].text);
    }
}

void TCustomListBox::MeasureItem(int index, int& height) {
    if (OnMeasureItem) {
        OnMeasureItem(this, index, height);
    }
}

void TCustomListBox::DrawItemMessage(DRAWITEMSTRUCT& item) {
    TOwnerDrawState state;
    if ((item.itemState & kOdsSelected) != 0) {
        state << odSelected;
    }
    if ((item.itemState & kOdsGrayed) != 0) {
        state << odGrayed;
    }
    if ((item.itemState & kOdsDisabled) != 0) {
        state << odDisabled;
    }
    if ((item.itemState & kOdsChecked) != 0) {
        state << odChecked;
    }
    if ((item.itemState & kOdsFocus) != 0) {
        state << odFocused;
    }
    canvas_->SetHandle(item.hDC);
    canvas_->SetFont(font_.get());
    canvas_->GetBrush()->SetStyle(bsSolid);
    if (state.Contains(odSelected)) {
        canvas_->GetBrush()->SetColor(clHighlight);
        canvas_->GetFont()->SetColor(clHighlightText);
    } else {
        canvas_->GetBrush()->SetColor(color_);
    }
    // Windows passes an itemID of -1 for an empty list that has the focus. The cast makes it
    // negative, so only the background is filled and DrawItem is not called.
    const int index = static_cast<int>(item.itemID);
    try {
        if (index >= 0 && index < Count()) {
            DrawItem(index, item.rcItem, state);
        } else {
            canvas_->FillRect(item.rcItem);
        }
        // DrawFocusRect inverts pixels, so it must follow the background fill, and a second call
        // on the same rectangle erases the first. An OnDrawItem handler that draws its own would
        // cancel this one.
        if (state.Contains(odFocused)) {
            DrawFocusRect(item.hDC, &item.rcItem);
        }
    } catch (...) {
        // The DC is only lent for this message, so the canvas must let go of it even when a
        // handler throws.
        canvas_->SetHandle(nullptr);
        throw;
    }
    canvas_->SetHandle(nullptr);
}

void TCustomListBox::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case CN_COMMAND:
        // The notification code is in the high word. Changed runs before Click, so the click
        // handler comes after the change has been recorded; other codes end here without reaching
        // the base class.
        if (HIWORD(m.WParam) == LBN_SELCHANGE) {
            Changed();
            Click();
        } else if (HIWORD(m.WParam) == LBN_DBLCLK) {
            DblClick();
        }
        return;
    case CN_DRAWITEM:
        if (auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(m.LParam)) {
            DrawItemMessage(*item);
        }
        m.Result = 1;
        return;
    case CN_MEASUREITEM:
        if (auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(m.LParam)) {
            // itemHeight_ is the starting value, which a variable-height list may replace through
            // MeasureItem. The lower limit is applied before the cast: a handler's -5 becomes 1
            // instead of a huge unsigned number.
            int height = itemHeight_;
            if (style_ == lbOwnerDrawVariable) {
                MeasureItem(static_cast<int>(item->itemID), height);
            }
            item->itemHeight = static_cast<UINT>(std::max(1, height));
        }
        m.Result = 1;
        return;
    case CN_CTLCOLORLISTBOX: {
        auto dc = reinterpret_cast<HDC>(m.WParam);
        SetTextColor(dc, ColorToRGB(font_->GetColor()));
        SetBkColor(dc, ColorToRGB(color_));
        // The returned brush paints the list's background, while the two DC colours apply to the
        // text. Windows does not free this brush, so it stays with the control.
        m.Result = reinterpret_cast<LRESULT>(brush_->GetHandle());
        return;
    }
    default:
        TWinControl::Dispatch(m);
        return;
    }
}
