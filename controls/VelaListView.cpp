// The list view's rows and life cycle: construction, the window's life,
// the message dispatcher, row height, check boxes, cell texts and the
// accessors of items, images, indents and extended styles.

#include "controls/VelaListView.h"

#include "controls/VelaListView_p.h"
#include "controls/VelaRichEdit.h"

#include "platform/gui/Forms.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cstdint>

using namespace vela_listview;

// ---------------------------------------------------------------------------
// The detail line

TDetails::TDetails(TVelaListView* owner) : owner_(owner), font_(std::make_unique<TFont>()) {
    font_->SetColor(clBlue);
    // The hook is set after the blue colour, so building the font never reaches Changed. That
    // matters because the list view creates this object in its initialiser list, when it is itself
    // only half built.
    font_->OnChange = [this](TPersistent*) { Changed(); };
}

TDetails::~TDetails() = default;

// Repaints the whole list, not just the detail lines. An object without an owner only stores its
// values.
void TDetails::Changed() {
    if (owner_ != nullptr) {
        owner_->Invalidate();
    }
}

void TDetails::SetVisible(bool value) {
    if (visible_ != value) {
        visible_ = value;
        Changed();
    }
}

void TDetails::SetColumn(int value) {
    if (column_ != value && value >= 0) {
        column_ = value;
        Changed();
    }
}

void TDetails::SetFont(TFont* value) {
    // Copies the font's properties, so the caller keeps its own object. There is no Changed call
    // here because the repaint comes through the OnChange hook set in the constructor.
    font_->Assign(value);
}

void TDetails::SetHeight(int value) {
    if (height_ != value && value >= 0) {
        height_ = value;
        Changed();
    }
}

void TDetails::SetIndent(int value) {
    // Unlike the column and the height, an indent may be negative.
    if (indent_ != value) {
        indent_ = value;
        Changed();
    }
}

void TDetails::SetSplitLine(bool value) {
    if (splitLine_ != value) {
        splitLine_ = value;
        Changed();
    }
}

// ---------------------------------------------------------------------------
// Construction

TVelaListView::TVelaListView(TComponent* owner)
    : TListView(owner), itemCanvas_(std::make_unique<TControlCanvas>()),
      defaultFont_(std::make_unique<TFont>()), detailView_(std::make_unique<TDetails>(this)),
      pictureCache_(std::make_unique<TVelaPictureCache>()),
      checkTrueGlyph_(std::make_unique<TBitmap>()), checkFalseGlyph_(std::make_unique<TBitmap>()),
      headerFont_(std::make_unique<TFont>()), headerHeightFont_(std::make_unique<TFont>()),
      sortUpGlyph_(std::make_unique<TBitmap>()), sortDownGlyph_(std::make_unique<TBitmap>()),
      columnSize_(std::make_unique<TColumnSize>(this)),
      progressSettings_(std::make_unique<TProgressSettings>()),
      wallpaper_(std::make_unique<TBitmap>()), printSettings_(std::make_unique<TPrintsettings>()),
      htmlSettings_(std::make_unique<THTMLSettings>()) {
    itemCanvas_->SetControl(this);
    // The hooks capture this and are set in the body, once every member exists, because their
    // handlers work on the list view as a whole.
    wallpaper_->OnChange = [this](TPersistent*) { WallPaperChanged(); };
    headerFont_->OnChange = [this](TPersistent*) { HeaderFontChange(); };
    // The hint window has no component owner, so the unique_ptr alone deletes it.
    scrollHintWindow_ = std::make_unique<THintWindow>(nullptr);
    // The hand over links; any hand shape will do.
    Screen->SetCursors(crLinkCursor, LoadCursorA(nullptr, IDC_HAND));
}

// The widths are saved first, while the columns and the settings in columnSize_ still exist. The
// smart pointers release the other members after the body has run.
TVelaListView::~TVelaListView() {
    // A destructor cannot report a store that refuses the widths.
    try {
        SaveColumnSizes();
    } catch (const Exception&) {
    }
    itemCanvas_->FreeHandle();
    // The header's copy of the sort glyph is a plain GDI bitmap that no smart pointer holds, so it
    // has to be deleted by hand.
    if (headerGlyph_ != nullptr) {
        DeleteObject(headerGlyph_);
    }
}

// ---------------------------------------------------------------------------
// Message dispatch: one line per message into its handler.

void TVelaListView::Dispatch(TMessage& message) {
    // Each case returns after its handler, so nothing here passes a handled message on. A handler
    // that needs the standard behaviour calls TListView::Dispatch itself, at the point where it
    // wants it, as CNNotify and CNMeasureItem do.
    switch (message.Msg) {
    case CN_NOTIFY:
        CNNotify(message);
        return;
    case CN_DRAWITEM:
        CNDrawItem(message);
        return;
    case CN_MEASUREITEM:
        CNMeasureItem(message);
        return;
    case CM_MOUSELEAVE:
        CMMouseLeave(message);
        return;
    case CM_HINTSHOW:
        CMHintShow(message);
        return;
    case WM_LBUTTONDOWN:
        WMLButtonDown(message);
        return;
    case WM_LBUTTONUP:
        WMLButtonUp(message);
        return;
    case WM_TIMER:
        WMTimer(message);
        return;
    case WM_NOTIFY:
        WMNotify(message);
        return;
    case WM_KEYDOWN:
        WMKeyDown(message);
        return;
    case WM_VSCROLL:
        WMVScroll(message);
        return;
    case WM_SIZE:
        WMSize(message);
        return;
    default:
        TListView::Dispatch(message);
        return;
    }
}

// Before the message maps: the header's drawing and the header
// notifications answered before the base class, the end of the window, and
// stretching before a paint.
void TVelaListView::WndProc(TMessage& message) {
    // A return ends the message here, while a break lets it go on to the base class at the bottom.
    switch (message.Msg) {
    case WM_DRAWITEM: {
        const auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(message.LParam);
        // Only the header's draw requests are taken. Requests with another control type, or
        // without a structure, go on to the base class.
        if (d != nullptr && d->CtlType == kHeaderDrawType) {
            HeaderDrawItem(message);
            return;
        }
        break;
    }
    case WM_NOTIFY:
        if (HeaderNotifyBefore(message)) {
            return;
        }
        break;
    case WM_DESTROY:
        // The timer is stopped while the window handle is still valid. Setting timerId_ to -1
        // keeps DestroyWnd from killing it twice and lets CreateWnd, which starts a timer only at
        // -1, start one for the next window.
        if (timerId_ != -1 && HandleAllocated()) {
            KillTimer(GetHandle(), kScrollTimerId);
            timerId_ = -1;
        }
        DestroyRichEdit();
        break;
    case WM_PAINT:
        // Stretching changes a column width, so it comes before the wallpaper is drawn and before
        // the base class paints the rows.
        if (columnSize_->GetStretch()) {
            StretchRightColumn();
        }
        PaintWallpaper();
        break;
    default:
        break;
    }
    TListView::WndProc(message);
}

// Notifications of the control itself. End-label-edit never reaches the
// base class; every other one goes there first.
void TVelaListView::CNNotify(TMessage& message) {
    const auto* nm = reinterpret_cast<const NMHDR*>(message.LParam);
    if (nm == nullptr) {
        TListView::Dispatch(message);
        return;
    }
    switch (nm->code) {
    case LVN_ENDLABELEDITA:
        // The base class is left out on purpose here, so NotifyEndLabelEdit alone decides what
        // happens to the edited text.
        NotifyEndLabelEdit(message);
        return;
    case LVN_COLUMNCLICK:
        // The column step runs ahead of the base class, so ColClick has finished by the time
        // OnColumnClick fires.
        ColClick(reinterpret_cast<const NMLISTVIEW*>(nm)->iSubItem);
        TListView::Dispatch(message);
        return;
    default:
        break;
    }
    TListView::Dispatch(message);
    // The base class has now handled the notification, so the steps below see the items as it left
    // them.
    switch (nm->code) {
    case LVN_BEGINLABELEDITA:
        NotifyBeginLabelEdit(message);
        return;
    case LVN_ITEMCHANGED:
        NotifyItemChanged(message);
        return;
    case NM_CLICK:
    case NM_RCLICK:
        NotifyClick(message);
        return;
    default:
        return;
    }
}

// The row height is fixed: ItemHeight whatever the default measured.
void TVelaListView::CNMeasureItem(TMessage& message) {
    // The base class fills in the structure first and only the height is replaced afterwards. In
    // the other order its own measurement would win.
    TListView::Dispatch(message);
    auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(message.LParam);
    if (m != nullptr && itemHeight_ > 0) {
        m->itemHeight = static_cast<UINT>(itemHeight_);
    }
}

// A left click: the cell under the mouse becomes current, the input steps
// (anchors, links, dragging) run, then either the check box toggles or the
// base class takes the click.
void TVelaListView::WMLButtonDown(TMessage& message) {
    const int x = GET_X_LPARAM(message.LParam);
    const int y = GET_Y_LPARAM(message.LParam);
    // While a cell is being edited the hit test is skipped and the current cell stays as it is.
    // Otherwise a hit writes straight into currentItem_ and currentColumn_, and a miss leaves both
    // alone and hands the click to the base class without the steps below.
    if (!editing_ && !GetIndexAtPoint(x, y, currentItem_, currentColumn_)) {
        TListView::Dispatch(message);
        return;
    }
    // The state is read before any step can change it, for the comparison after the base class.
    // The range check is needed because during editing currentItem_ has not been confirmed by a
    // hit test.
    const bool wasChecked = currentItem_ >= 0 && currentItem_ < GetItems()->GetCount() &&
                            GetItems()->GetItem(currentItem_)->GetChecked();
    LButtonDownInput(x, y);
    // When the check box was toggled here the base class must not see the click. It could toggle
    // the item again, and LButtonDownCheckChanged could then fire OnCheckboxClick a second time.
    if (LButtonDownCheckbox(x, y)) {
        message.Result = 0;
        return;
    }
    TListView::Dispatch(message);
    LButtonDownCheckChanged(wasChecked);
    LButtonDownAfterBase(x, y);
}

// Keys: sub-item moves and editing, the check box's Space, the clipboard
// keys (which the base class does not see), then the base class.
void TVelaListView::WMKeyDown(TMessage& message) {
    const WORD key = static_cast<WORD>(message.WParam);
    // The first two steps return nothing and so cannot stop the key. Only the clipboard step can,
    // by returning true.
    KeyDownInput(key);
    KeyDownCheckbox(key);
    if (KeyDownClipboard(key, KeyDataToShiftState(message.LParam))) {
        message.Result = 0;
        return;
    }
    TListView::Dispatch(message);
}

// ---------------------------------------------------------------------------
// Check boxes

bool TVelaListView::LButtonDownCheckbox(int x, int y) {
    // The check box area is a fixed strip at the left edge of the client area: x = 14 still
    // counts, x = 15 does not. Without owner drawing the control handles its own check boxes, and
    // LButtonDownCheckChanged reports the change instead.
    if (!GetCheckboxes() || !GetOwnerDraw() || x > 14) {
        return false;
    }
    int item = currentItem_;
    int column = currentColumn_;
    // The hit test writes to local copies, so this method never moves the current cell.
    if (!editing_ && !GetIndexAtPoint(x, y, item, column)) {
        return false;
    }
    if (item < 0 || item >= GetItems()->GetCount()) {
        return false;
    }
    TListItem* it = GetItems()->GetItem(item);
    it->SetChecked(!it->GetChecked());
    // The event fires after the toggle and carries the new state.
    if (OnCheckboxClick) {
        OnCheckboxClick(this, item, it->GetChecked());
    }
    return true;
}

void TVelaListView::LButtonDownCheckChanged(bool wasChecked) {
    if (currentItem_ < 0 || currentItem_ >= GetItems()->GetCount()) {
        return;
    }
    const bool checked = GetItems()->GetItem(currentItem_)->GetChecked();
    // Fires only when the base class really changed the check. If the item was unchecked before
    // and is checked now, the event gets true; a click beside the box leaves both equal and stays
    // silent.
    if (checked != wasChecked && OnCheckboxClick) {
        OnCheckboxClick(this, currentItem_, checked);
    }
}

// Space announces the toggle that the control makes after it.
void TVelaListView::KeyDownCheckbox(WORD key) {
    // With sub-item editing on, Space belongs to KeyDownInput, so no toggle is announced.
    if (key != VK_SPACE || !GetCheckboxes() || subItemEdit_) {
        return;
    }
    if (currentItem_ >= 0 && currentItem_ < GetItems()->GetCount() && OnCheckboxClick) {
        // The control has not toggled yet, so the state is negated: an unchecked item reports
        // true.
        OnCheckboxClick(this, currentItem_, !GetItems()->GetItem(currentItem_)->GetChecked());
    }
}

// ---------------------------------------------------------------------------
// Life cycle

void TVelaListView::Loaded() {
    TListView::Loaded();
    loadedCursor_ = GetCursor();
    // One pixel more and back again, for example 100, 101, 100. The size ends unchanged, but the
    // change makes the window measure its rows again.
    SetHeight(GetHeight() + 1);
    SetHeight(GetHeight() - 1);
    SetViewStyle(vsReport);
    WallPaperChanged();
    if (HandleAllocated()) {
        // A null handle detaches the control's own tooltip window.
        SendMessageA(GetHandle(), LVM_SETTOOLTIPS, 0, 0);
    }
    SetHeaderHeight(headerHeight_);
    // Owner drawing on and back, since the header's formats are lost when it
    // changes; then column 0's alignment again.
    const bool ownerDraw = headerOwnerDraw_;
    SetHeaderOwnerDraw(true);
    UpdateAlignment(0);
    SetHeaderOwnerDraw(ownerDraw);
}

// Clears the plain pointers to components that are being destroyed, since this class does not own
// them and would otherwise keep using freed objects. SetContainer registers for this call.
void TVelaListView::Notification(TComponent* component, TOperation operation) {
    if (operation == opRemove) {
        if (component != nullptr && component == headerImages_) {
            headerImages_ = nullptr;
        }
        if (component != nullptr && component == container_) {
            container_ = nullptr;
        }
    }
    TListView::Notification(component, operation);
}

void TVelaListView::SetBounds(int left, int top, int width, int height) {
    TListView::SetBounds(left, top, width, height);
}

void TVelaListView::CreateParams(TCreateParams& params) {
    TListView::CreateParams(params);
}

// Only under a parent whose window exists (or a foreign parent window).
void TVelaListView::CreateWnd() {
    const bool parentWindow =
        GetParent() != nullptr ? GetParent()->HandleAllocated() : GetParentWindow() != nullptr;
    // Without a parent window no window is made at all. This is why the other methods test
    // HandleAllocated before they send messages.
    if (!parentWindow) {
        return;
    }
    TListView::CreateWnd();
    // An image list is attached to a window, not to this object, so each new window needs it
    // again.
    if (headerImages_ != nullptr && headerImages_->GetHandle() != nullptr) {
        SetHeaderList(headerImages_->GetHandle());
    }
    hoverTime_ = static_cast<int>(SendMessageA(GetHandle(), LVM_GETHOVERTIME, 0, 0));
    filterTimeOut_ = 500;
    if (timerId_ == -1) {
        // SetTimer returns 0 on failure. timerId_ then stays -1, and neither WM_DESTROY nor
        // DestroyWnd tries to stop a timer that was never started.
        timerId_ = SetTimer(GetHandle(), kScrollTimerId, kScrollTimerPeriod, nullptr) != 0
                       ? static_cast<int>(kScrollTimerId)
                       : -1;
    }
    // Measured again with the row height.
    SetItemHeight(itemHeight_ + 1);
    // itemHeight_ is already one higher at this point, so a height of 13 went to 14 and now
    // returns to 13. Setting the same value directly would do nothing, because SetItemHeight
    // returns early when the height is unchanged.
    SetItemHeight(itemHeight_ - 1);
    CreateWndSortCells();
}

void TVelaListView::DestroyWnd() {
    // The timer must go before the base class destroys the window. The WM_DESTROY that follows
    // then finds timerId_ at -1 and leaves the timer alone.
    if (timerId_ != -1 && HandleAllocated()) {
        KillTimer(GetHandle(), kScrollTimerId);
    }
    timerId_ = -1;
    TListView::DestroyWnd();
}

// ---------------------------------------------------------------------------
// Row height, alignment and colours

// A change of the control's height makes the window measure its rows again.
void TVelaListView::SetItemHeight(int value) {
    if (value == itemHeight_ || value <= 0) {
        return;
    }
    // Stored before the resize, because CNMeasureItem reads this field when the window asks for
    // the row height.
    itemHeight_ = value;
    SetHeight(GetHeight() + 1);
    SetHeight(GetHeight() - 1);
}

void TVelaListView::SetVAlignment(TVAlignment value) {
    vAlignment_ = value;
    // The DrawText flag is kept ready beside the setting: 4 for centre, 8 for bottom and 0 for
    // top. The two fields must change together, so vAlignment_ should not be set anywhere else
    // without the flag.
    vAlignFlag_ = value == vtaCenter ? DT_VCENTER : value == vtaBottom ? DT_BOTTOM : DT_TOP;
    Invalidate();
}

void TVelaListView::SetWordWrap(bool value) {
    if (wordWrap_ != value) {
        wordWrap_ = value;
        Invalidate();
    }
}

void TVelaListView::SetSelectionColor(TColor value) {
    if (selectionColor_ != value) {
        selectionColor_ = value;
        Invalidate();
    }
}

void TVelaListView::SetSelectionTextColor(TColor value) {
    if (selectionTextColor_ != value) {
        selectionTextColor_ = value;
        Invalidate();
    }
}

void TVelaListView::SetCheckTrueGlyph(TBitmap* value) {
    checkTrueGlyph_->Assign(value);
    // The check glyphs have no OnChange hook, so the repaint is asked for here. Drawing directly
    // into a glyph's bitmap does not trigger it.
    Invalidate();
}

void TVelaListView::SetCheckFalseGlyph(TBitmap* value) {
    checkFalseGlyph_->Assign(value);
    Invalidate();
}

void TVelaListView::SetContainer(TVelaPictureContainer* value) {
    // The old container is released before the new one is stored. The list does not own either; it
    // only asks to be told when the container is destroyed, and Notification then clears the
    // pointer.
    if (container_ != nullptr) {
        container_->RemoveFreeNotification(this);
    }
    container_ = value;
    if (value != nullptr) {
        value->FreeNotification(this);
    }
    Invalidate();
}

// ---------------------------------------------------------------------------
// Cells

TRect TVelaListView::GetItemRect(int item, int subitem) {
    RECT r{};
    // LVM_GETSUBITEMRECT takes its input in the rectangle itself, with the sub-item in the top
    // field and the wanted part in the left field. The control then overwrites both with the
    // result.
    r.Top = subitem;
    r.Left = LVIR_LABEL;
    if (HandleAllocated()) {
        SendMessageA(GetHandle(), LVM_GETSUBITEMRECT, static_cast<WPARAM>(item),
                     reinterpret_cast<LPARAM>(&r));
    }
    return TRect(r.Left, r.Top, r.Right, r.Bottom);
}

bool TVelaListView::GetIndexAtPoint(int x, int y, int& item, int& subitem) {
    if (!HandleAllocated()) {
        return false;
    }
    LVHITTESTINFO info{};
    info.pt = POINT{x, y};
    SendMessageA(GetHandle(), LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&info));
    // LVHT_ONITEM combines the icon, the label and the state image, so a hit on one of them is
    // enough.
    if (info.iItem < 0 || (info.flags & LVHT_ONITEM) == 0) {
        return false;
    }
    item = info.iItem;
    subitem = std::max(0, info.iSubItem);
    return true;
}

AnsiString TVelaListView::GetTextAtPoint(int x, int y) {
    int item = -1;
    int column = -1;
    if (!HandleAllocated() || !GetIndexAtPoint(x, y, item, column)) {
        return AnsiString();
    }
    // The order changes here: GetIndexAtPoint yields item then column, while GetTextAtColRow
    // expects the column first.
    return GetTextAtColRow(column, item);
}

// Column n above 0 is sub-item n - 1, so column 2 of row 5 reads sub-item 1 of item 5. A row may
// hold fewer sub-items than there are columns; the missing cells, like rows past the end, read as
// empty text.
AnsiString TVelaListView::GetTextAtColRow(int col, int row) {
    if (row < 0) {
        return col >= 0 && col < GetColumns()->GetCount() ? GetColumns()->GetItem(col)->GetCaption()
                                                          : AnsiString();
    }
    if (row >= GetItems()->GetCount()) {
        return AnsiString();
    }
    TListItem* item = GetItems()->GetItem(row);
    if (col <= 0) {
        return item->GetCaption();
    }
    TStrings* subs = item->GetSubItems();
    return col - 1 < subs->Count() ? subs->Get(col - 1) : AnsiString();
}

void TVelaListView::SetTextAtColRow(int col, int row, const AnsiString& text) {
    // Negative rows are refused here although GetTextAtColRow reads the column captions with them,
    // so captions cannot be set this way.
    if (col >= GetColumns()->GetCount() || row >= GetItems()->GetCount() || row < 0) {
        return;
    }
    TListItem* item = GetItems()->GetItem(row);
    if (col <= 0) {
        item->SetCaption(text);
        return;
    }
    TStrings* subs = item->GetSubItems();
    // Fills the gap with empty cells so that the index written below exists. For column 3 of an
    // item with no sub-items, three are added and the text goes into index 2.
    while (subs->Count() < col) {
        subs->Add("");
    }
    subs->Put(col - 1, text);
}

// The index is not checked here, so the caller must pass an existing item.
void TVelaListView::SelectItem(int index) {
    TListItem* item = GetItems()->GetItem(index);
    item->SetSelected(true);
    item->SetFocused(true);
    if (HandleAllocated()) {
        // FALSE means that a partly visible row is not good enough, so the list scrolls until the
        // row shows in full.
        SendMessageA(GetHandle(), LVM_ENSUREVISIBLE, static_cast<WPARAM>(index), FALSE);
    }
}

void TVelaListView::Clear() {
    GetItems()->Clear();
    for (int i = 0; i < GetColumns()->GetCount(); ++i) {
        GetColumns()->GetItem(i)->SetCaption("");
    }
}

void TVelaListView::ClearInit(int rows, int cols) {
    GetItems()->Clear();
    // Columns are only added, never removed. With five columns and cols at 3, all five stay and
    // just the first three lose their captions.
    while (GetColumns()->GetCount() < cols) {
        GetColumns()->Add();
    }
    for (int i = 0; i < cols; ++i) {
        GetColumns()->GetItem(i)->SetCaption("");
    }
    GetItems()->BeginUpdate();
    try {
        for (int r = 0; r < rows; ++r) {
            TListItem* item = GetItems()->Add();
            item->SetImageIndex(-1);
            for (int c = 0; c < cols; ++c) {
                item->GetSubItems()->Add("");
                item->SetSubItemImage(c, -1);
            }
        }
    } catch (...) {
        // The update lock is released before the exception goes on, otherwise the items would stay
        // locked after a failed fill.
        GetItems()->EndUpdate();
        throw;
    }
    GetItems()->EndUpdate();
}

// Counts the rows that fit completely into the visible area, not the items in the list.
int TVelaListView::GetVisibleItems() {
    return HandleAllocated()
               ? static_cast<int>(SendMessageA(GetHandle(), LVM_GETCOUNTPERPAGE, 0, 0))
               : 0;
}

void TVelaListView::BeginUpdate() {
    // Calls nest, and each one needs its own EndUpdate. The header is a separate window, so its
    // redrawing has to be switched off separately.
    ++updateCount_;
    if (HandleAllocated()) {
        SendMessageA(GetHandle(), WM_SETREDRAW, FALSE, 0);
        if (HWND header = HeaderHandle()) {
            SendMessageA(header, WM_SETREDRAW, FALSE, 0);
        }
    }
}

void TVelaListView::EndUpdate() {
    // An EndUpdate without a BeginUpdate is ignored, so the count cannot fall below zero and upset
    // the next pair.
    if (updateCount_ <= 0) {
        return;
    }
    // Only the outermost call goes on. After two BeginUpdate calls the first EndUpdate takes the
    // count from 2 to 1 and returns, and the second reaches 0 and switches redrawing on.
    if (--updateCount_ > 0) {
        return;
    }
    SetHeaderOwnerDraw(headerOwnerDraw_);
    if (HandleAllocated()) {
        SendMessageA(GetHandle(), WM_SETREDRAW, TRUE, 0);
        if (HWND header = HeaderHandle()) {
            SendMessageA(header, WM_SETREDRAW, TRUE, 0);
            // Switching redrawing on does not paint what was missed, so the header and the list
            // are both invalidated explicitly.
            InvalidateRect(header, nullptr, TRUE);
        }
        Invalidate();
    }
}

// ---------------------------------------------------------------------------
// Images, indents and extended styles

void TVelaListView::SetSubImages(bool value) {
    if (subImages_ == value) {
        return;
    }
    subImages_ = value;
    SetExtendedViewStyle(LVS_EX_SUBITEMIMAGES, value);
}

int TVelaListView::GetSubItemImage(int item, int subitem) {
    // With sub-item images off the answer is -1, even if SetSubItemImage has stored an index for
    // the cell.
    if (!subImages_) {
        return -1;
    }
    return GetItems()->GetItem(item)->GetSubItemImage(subitem);
}

void TVelaListView::SetSubItemImage(int item, int subitem, int image) {
    GetItems()->GetItem(item)->SetSubItemImage(subitem, image);
}

int TVelaListView::GetItemIndent(int item, int col) {
    // Without a window only the item's own indent is known, and it is returned whatever the
    // column.
    if (!HandleAllocated()) {
        return GetItems()->GetItem(item)->GetIndent();
    }
    LVITEMA lv{};
    lv.mask = LVIF_INDENT;
    lv.iItem = item;
    lv.iSubItem = col;
    SendMessageA(GetHandle(), LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&lv));
    return lv.iIndent;
}

void TVelaListView::SetItemIndent(int item, int col, int indent) {
    // Column 0 goes through the item object, which keeps its own indent. Indents of other columns
    // are held by the control alone.
    if (col == 0) {
        GetItems()->GetItem(item)->SetIndent(indent);
        return;
    }
    if (HandleAllocated()) {
        LVITEMA lv{};
        lv.mask = LVIF_INDENT;
        lv.iItem = item;
        lv.iSubItem = col;
        lv.iIndent = indent;
        SendMessageA(GetHandle(), LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&lv));
    }
}

TLVExtendedStyles TVelaListView::GetExtendedStyles() {
    TLVExtendedStyles styles;
    if (!HandleAllocated()) {
        return styles;
    }
    const auto bits =
        static_cast<DWORD>(SendMessageA(GetHandle(), LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
    // The position in API_STYLES is the value of the enumeration, so the table and
    // TLVExtendedStyle must keep the same order. lvxCheckboxes, for instance, is 2 and is tested
    // with API_STYLES[2]. Bits that the table lacks are left out of the set.
    for (size_t i = 0; i < API_STYLES.size(); ++i) {
        if ((bits & API_STYLES[i]) != 0) {
            styles << static_cast<TLVExtendedStyle>(i);
        }
    }
    return styles;
}

void TVelaListView::SetExtendedStyles(TLVExtendedStyles value) {
    DWORD bits = 0;
    for (size_t i = 0; i < API_STYLES.size(); ++i) {
        if (value.Contains(static_cast<TLVExtendedStyle>(i))) {
            bits |= API_STYLES[i];
        }
    }
    if (HandleAllocated()) {
        // A mask of 0 tells the control to replace all extended styles, so every style missing
        // from value is switched off, including one set earlier through SetExtendedViewStyle.
        SendMessageA(GetHandle(), LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(bits));
    }
}

void TVelaListView::SetExtendedViewStyle(DWORD style, bool on) {
    if (HandleAllocated()) {
        // Here the mask is the style itself, so only its bits change: on sets them, off clears
        // them, and the other styles stay as they are.
        SendMessageA(GetHandle(), LVM_SETEXTENDEDLISTVIEWSTYLE, style,
                     static_cast<LPARAM>(on ? style : 0));
    }
}

// ---------------------------------------------------------------------------
// Hooks and the version

void TVelaListView::QueryDrawProp(int item, int subitem, TOwnerDrawState state, TBrush* brush,
                                  TFont* font, const AnsiString& text) {
    if (OnDrawItemProp) {
        OnDrawItemProp(this, item, subitem, state, brush, font, text);
    }
}

// Does nothing here; derived classes may override it.
void TVelaListView::SelectionChanged(int) {}

int TVelaListView::GetVersionNr() {
    return kVersionNr;
}

// Major, minor, release and build in decimal, then the release month.
AnsiString TVelaListView::GetVersionString() {
    const auto nr = static_cast<uint32_t>(GetVersionNr());
    const uint32_t hi = nr >> 16;
    const uint32_t lo = nr & 0xFFFF;
    return IntToStr(static_cast<int>(hi >> 8)) + "." + IntToStr(static_cast<int>(hi & 0xFF)) + "." +
           IntToStr(static_cast<int>(lo >> 8)) + "." + IntToStr(static_cast<int>(lo & 0xFF)) + " " +
           kVersionMonth;
}
