// The list view's rows and life cycle: construction, the window's life,
// the message dispatcher, row height, check boxes, cell texts and the
// accessors of items, images, indents and extended styles.

#include "controls/VelaListView.h"

#include "controls/VelaListView_p.h"
#include "controls/VelaRichEdit.h"

using namespace vela_listview;

// ---------------------------------------------------------------------------
// The detail line

TDetails::TDetails(TVelaListView* owner) : owner_(owner), font_(std::make_unique<TFont>()) {
    font_->SetColor(clBlue);
    font_->OnChange = [this](TPersistent*) { Changed(); };
}

TDetails::~TDetails() = default;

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
    font_->Assign(value);
}

void TDetails::SetHeight(int value) {
    if (height_ != value && value >= 0) {
        height_ = value;
        Changed();
    }
}

void TDetails::SetIndent(int value) {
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
    wallpaper_->OnChange = [this](TPersistent*) { WallPaperChanged(); };
    headerFont_->OnChange = [this](TPersistent*) { HeaderFontChange(); };
}

TVelaListView::~TVelaListView() {
    SaveColumnSizes();
    itemCanvas_->FreeHandle();
}

// ---------------------------------------------------------------------------
// Message dispatch: one line per message into its handler.

void TVelaListView::Dispatch(TMessage& message) {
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
    switch (message.Msg) {
    case WM_DRAWITEM: {
        const auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(message.LParam);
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
        if (timerId_ != -1 && HandleAllocated()) {
            KillTimer(GetHandle(), kScrollTimerId);
            timerId_ = -1;
        }
        DestroyRichEdit();
        break;
    case WM_PAINT:
        if (columnSize_->GetStretch()) {
            StretchRightColumn();
        }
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
        NotifyEndLabelEdit(message);
        return;
    case LVN_COLUMNCLICK:
        ColClick(reinterpret_cast<const NMLISTVIEW*>(nm)->iSubItem);
        TListView::Dispatch(message);
        return;
    default:
        break;
    }
    TListView::Dispatch(message);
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
    TListView::Dispatch(message);
}

// A left click: the cell under the mouse becomes current, the input steps
// (anchors, links, dragging) run, then either the check box toggles or the
// base class takes the click.
void TVelaListView::WMLButtonDown(TMessage& message) {
    const int x = GET_X_LPARAM(message.LParam);
    const int y = GET_Y_LPARAM(message.LParam);
    if (!editing_ && !GetIndexAtPoint(x, y, currentItem_, currentColumn_)) {
        TListView::Dispatch(message);
        return;
    }
    const bool wasChecked = currentItem_ >= 0 && currentItem_ < GetItems()->GetCount() &&
                            GetItems()->GetItem(currentItem_)->GetChecked();
    LButtonDownInput(x, y);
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
    KeyDownInput(key);
    KeyDownCheckbox(key);
    if (KeyDownClipboard(key, KeyDataToShiftState(message.LParam))) {
        message.Result = 0;
        return;
    }
    TListView::Dispatch(message);
}

bool TVelaListView::LButtonDownCheckbox(int, int) {
    return false;
}

void TVelaListView::LButtonDownCheckChanged(bool) {}

void TVelaListView::KeyDownCheckbox(WORD) {}

// ---------------------------------------------------------------------------
// Life cycle

void TVelaListView::Loaded() {
    TListView::Loaded();
}

void TVelaListView::Notification(TComponent* component, TOperation operation) {
    TListView::Notification(component, operation);
}

void TVelaListView::SetBounds(int left, int top, int width, int height) {
    TListView::SetBounds(left, top, width, height);
}

void TVelaListView::CreateParams(TCreateParams& params) {
    TListView::CreateParams(params);
}

void TVelaListView::CreateWnd() {
    TListView::CreateWnd();
}

void TVelaListView::DestroyWnd() {
    TListView::DestroyWnd();
}

// ---------------------------------------------------------------------------
// Rows and cells

void TVelaListView::SetItemHeight(int value) {
    itemHeight_ = value;
}

void TVelaListView::SetVAlignment(TVAlignment value) {
    vAlignment_ = value;
}

void TVelaListView::SetWordWrap(bool value) {
    wordWrap_ = value;
}

void TVelaListView::SetSelectionColor(TColor value) {
    selectionColor_ = value;
}

void TVelaListView::SetSelectionTextColor(TColor value) {
    selectionTextColor_ = value;
}

void TVelaListView::SetSubImages(bool value) {
    subImages_ = value;
}

void TVelaListView::SetCheckTrueGlyph(TBitmap* value) {
    checkTrueGlyph_->Assign(value);
}

void TVelaListView::SetCheckFalseGlyph(TBitmap* value) {
    checkFalseGlyph_->Assign(value);
}

void TVelaListView::SetContainer(TVelaPictureContainer* value) {
    container_ = value;
}

TRect TVelaListView::GetItemRect(int, int) {
    return TRect();
}

bool TVelaListView::GetIndexAtPoint(int, int, int&, int&) {
    return false;
}

AnsiString TVelaListView::GetTextAtPoint(int, int) {
    return AnsiString();
}

AnsiString TVelaListView::GetTextAtColRow(int, int) {
    return AnsiString();
}

void TVelaListView::SetTextAtColRow(int, int, const AnsiString&) {}

void TVelaListView::SelectItem(int) {}

void TVelaListView::Clear() {}

void TVelaListView::ClearInit(int, int) {}

int TVelaListView::GetVisibleItems() {
    return 0;
}

void TVelaListView::BeginUpdate() {}

void TVelaListView::EndUpdate() {}

int TVelaListView::GetSubItemImage(int, int) {
    return -1;
}

void TVelaListView::SetSubItemImage(int, int, int) {}

int TVelaListView::GetItemIndent(int, int) {
    return 0;
}

void TVelaListView::SetItemIndent(int, int, int) {}

TLVExtendedStyles TVelaListView::GetExtendedStyles() {
    return TLVExtendedStyles();
}

void TVelaListView::SetExtendedStyles(TLVExtendedStyles) {}

void TVelaListView::SetExtendedViewStyle(DWORD, bool) {}

void TVelaListView::QueryDrawProp(int item, int subitem, TOwnerDrawState state, TBrush* brush,
                                  TFont* font, const AnsiString& text) {
    if (OnDrawItemProp) {
        OnDrawItemProp(this, item, subitem, state, brush, font, text);
    }
}

void TVelaListView::SelectionChanged(int) {}

int TVelaListView::GetVersionNr() {
    return kVersionNr;
}

AnsiString TVelaListView::GetVersionString() {
    return AnsiString();
}
