// The image combo (entries with an image of an image list, filed image
// indexes, a modal selection dialog) and the toolbars-list item, whose menu
// lists the manager's toolbars.

#include "bars/QbbarBars.h"
#include "bars/QbbarItemControls.h"
#include "bars/QbbarItems.h"
#include "bars/QbbarManager.h"
#include "bars/QbbarRegistry.h"
#include "bars/Qbbarextitems_p.h"

#include "platform/gui/Resources.h"

#include <algorithm>
#include <cstdint>

namespace {

// A canvas without a paint under way borrows the screen's context for a
// measurement.
class ScreenMeasure {
public:
    // A canvas that already has a handle is left alone: dc_ stays null and the destructor then has
    // nothing to undo.
    explicit ScreenMeasure(TCanvas* canvas) : canvas_(canvas) {
        if (!canvas_->HandleAllocated()) {
            dc_ = GetDC(nullptr);
            canvas_->SetHandle(dc_);
        }
    }
    ~ScreenMeasure() {
        // A non-null dc_ means the handle was borrowed here. The canvas lets go of it before it is
        // released, or it would keep a dead device context.
        if (dc_ != nullptr) {
            canvas_->SetHandle(nullptr);
            ReleaseDC(nullptr, dc_);
        }
    }
    // A copy would release the same device context twice.
    ScreenMeasure(const ScreenMeasure&) = delete;
    ScreenMeasure& operator=(const ScreenMeasure&) = delete;

private:
    TCanvas* canvas_;
    HDC dc_ = nullptr;
};

// The slot of an entry holds its image index plus 1, as a pointer-sized
// number.
int SlotToIndex(TObject* slot) {
    // A null slot gives -1, so an entry that was never given an index reads as one without an
    // image; a slot of 4 gives index 3.
    return static_cast<int>(reinterpret_cast<intptr_t>(slot) - 1);
}

// Index -1 becomes null and index 0 becomes 1. The result is a number in the shape of a pointer
// and must not be dereferenced.
TObject* IndexToSlot(int index) {
    return reinterpret_cast<TObject*>(static_cast<intptr_t>(index) + 1);
}

} // namespace

// ---------------------------------------------------------------------------
// The image combo

TqbBarImageCombo::TqbBarImageCombo(TComponent* AOwner)
    : TqbBarCustomCombo(AOwner), FImageChangeLink(std::make_unique<TChangeLink>()) {
    TBitmap glyph;
    if (LoadResourceBitmap("QBBARIMAGECOMBO", &glyph)) {
        SetGlyph(&glyph);
    }
    SetShowEditor(false);
    // The handler captures this item, which is sound because the item owns the link and its
    // destructor takes the link off the list.
    FImageChangeLink->OnChange = [this](TObject* sender) { ImageListChange(sender); };
    FShowText = true;
}

// The image list may outlive the item, so both ties to it are cut here; otherwise the list would
// go on notifying a destroyed link and item.
TqbBarImageCombo::~TqbBarImageCombo() {
    if (FImages != nullptr) {
        FImages->UnRegisterChanges(FImageChangeLink.get());
        FImages->RemoveFreeNotification(this);
    }
}

int TqbBarImageCombo::GetImageIndexes(int Index) const {
    return SlotToIndex(GetItems()->GetObject(Index));
}

// A change to an entry other than the current one needs no Update, as the item itself shows the
// current entry.
void TqbBarImageCombo::SetImageIndexes(int Index, int Value) {
    GetItems()->PutObject(Index, IndexToSlot(Value));
    if (Index == GetItemIndex()) {
        Update();
    }
}

// The old list is detached before the new one is stored, so setting the same list again leaves one
// registration. Null is allowed and just detaches. During loading the controls are not told.
void TqbBarImageCombo::SetImages(TCustomImageList* Value) {
    if (FImages != nullptr) {
        FImages->UnRegisterChanges(FImageChangeLink.get());
        FImages->RemoveFreeNotification(this);
    }
    FImages = Value;
    if (FImages != nullptr) {
        FImages->RegisterChanges(FImageChangeLink.get());
        FImages->FreeNotification(this);
    }
    if (!GetIsLoading()) {
        ImagesChanged();
    }
}

void TqbBarImageCombo::ImageListChange(TObject*) {
    if (!GetIsLoading()) {
        ImagesChanged();
    }
}

void TqbBarImageCombo::ImagesChanged() {
    for (int i = 0; i < GetLinkCount(); ++i) {
        // A link whose control is null or of another class fails the cast and is passed over.
        if (auto* control = dynamic_cast<TqbBarImageComboControl*>(GetLinks(i)->GetControl())) {
            control->ImagesChanged();
        }
    }
}

void TqbBarImageCombo::SetShowText(bool Value) {
    if (Value != FShowText) {
        FShowText = Value;
        Update();
    }
}

void TqbBarImageCombo::Notification(TComponent* AComponent, TOperation Operation) {
    TqbBarCustomCombo::Notification(AComponent, Operation);
    // Without this reset, drawing and the destructor would go on using a destroyed list.
    if (Operation == opRemove && AComponent == FImages) {
        // The list is going: its change links leave it by themselves.
        FImages = nullptr;
    }
}

// The values pair up with the entries by position, so the entries must be there before this runs.
// With 3 values for 5 entries, the last two end up at -1.
void TqbBarImageCombo::ReadImageIndexes(TReader& Reader) {
    TStringList* items = GetItems();
    Reader.ReadListBegin();
    int index = 0;
    while (!Reader.EndOfList()) {
        const int value = Reader.ReadInteger();
        // A value beyond the last entry is still read, to keep the reader in step with the stream,
        // and then dropped.
        if (index < items->Count()) {
            items->PutObject(index, IndexToSlot(value));
        }
        ++index;
    }
    Reader.ReadListEnd();
    // Entries the stream had no value for lose whatever slot they held before.
    for (; index < items->Count(); ++index) {
        items->PutObject(index, nullptr);
    }
}

// One number goes out per entry, -1 included, so that the positions still match when the list is
// read back.
void TqbBarImageCombo::WriteImageIndexes(TWriter& Writer) {
    Writer.WriteListBegin();
    for (int i = 0; i < GetItems()->Count(); ++i) {
        Writer.WriteInteger(GetImageIndexes(i));
    }
    Writer.WriteListEnd();
}

void TqbBarImageCombo::DefineProperties(TFiler* Filer) {
    TqbBarCustomCombo::DefineProperties(Filer);
    Filer->DefineProperty(
        "ImageIndexes", [this](TReader* reader) { ReadImageIndexes(*reader); },
        [this](TWriter* writer) { WriteImageIndexes(*writer); }, true);
}

// FDialogCanvas is set while the selection dialog's list box draws or measures a row. This lets
// DrawItem and MeasureItem serve both the item and the dialog.
TCanvas* TqbBarImageCombo::GetCanvas() {
    return FDialogCanvas != nullptr ? FDialogCanvas : TqbBarCustomCombo::GetCanvas();
}

void TqbBarImageCombo::DrawItem(int Index, TRect R, TOwnerDrawState State) {
    if (OnDrawItem || FImages == nullptr) {
        TqbBarCustomCombo::DrawItem(Index, R, State);
        return;
    }
    TCanvas* canvas = GetCanvas();
    canvas->FillRect(R);
    const int width = FImages->GetWidth();
    const int height = FImages->GetHeight();
    // Beside a text the image stands one pixel from the left edge; alone it is centred, so a 16
    // pixel image in a row from 0 to 100 starts at 42.
    const int x = FShowText ? R.Left + 1 : (R.Left + R.Right - width) / 2;
    const int y = (R.Top + R.Bottom - height) / 2;
    TRect image(x, y, x + width, y + height);
    const int imageIndex = Index == -1 ? -1 : GetImageIndexes(Index);
    // Index -1 stands for a text that is no entry and has no slot to read. An image index outside
    // the list draws nothing.
    if (Index != -1 && imageIndex >= 0 && imageIndex < FImages->GetCount()) {
        FImages->Draw(canvas, x, y, imageIndex, true);
    } else if (GetFocusedItemLink() == nullptr) {
        // With no image and no focused link, the text moves into the image's place. For a row at 0
        // and 16 pixel images it starts at 3; while a link is focused the gap stays and it starts
        // at 19.
        image.Right = image.Left;
    }
    if (FShowText) {
        const AnsiString text = Index == -1 ? GetText() : GetItems()->Get(Index);
        // The row's background is already filled, so the text is drawn without its own; the old
        // mode is put back for whoever uses the canvas next.
        const int oldMode = SetBkMode(canvas->GetHandle(), TRANSPARENT);
        canvas->TextOut(image.Right + 2, (R.Top + R.Bottom - canvas->TextHeight(text)) / 2, text);
        SetBkMode(canvas->GetHandle(), oldMode);
    }
    if (State.Contains(odFocused)) {
        RECT focus = R;
        DrawFocusRect(canvas->GetHandle(), &focus);
    }
}

void TqbBarImageCombo::MeasureItem(int Index, int& Height) {
    TqbBarCustomCombo::MeasureItem(Index, Height);
    if (!OnMeasureItem && FImages != nullptr) {
        // One pixel is left above and below the image: a 16 pixel image asks for at least 18. A
        // measuring handler has the last word and skips this.
        Height = std::max(Height, FImages->GetHeight() + 2);
    }
}

void TqbBarImageCombo::MeasureItemWidth(int Index, int& Width) {
    TqbBarCustomCombo::MeasureItemWidth(Index, Width);
    if (FImages != nullptr) {
        // Without text the inherited width does not count, and a 16 pixel image makes the row 18
        // wide.
        if (!FShowText) {
            Width = 0;
        }
        Width += FImages->GetWidth() + 2;
    }
}

void TqbBarImageCombo::DoClick() {
    // The inherited click can run code that destroys this item, so the token is asked before any
    // member is read. A click handler takes the dialog's place, and a read-only item opens none.
    const TqbLifeToken self(this);
    TqbBarCustomCombo::DoClick();
    if (self.Alive() && !OnClick && !GetReadOnly()) {
        ShowSelectionDialog();
    }
}

// The form lives for this call, and FForm and FListBox point into it, so they are cleared when the
// dialog ends or an exception passes through.
void TqbBarImageCombo::ShowSelectionDialog() {
    std::unique_ptr<TForm> form(NewForm<TForm>(nullptr));
    FForm = form.get();
    try {
        form->SetBorderStyle(bsDialog);
        form->SetCaption(LoadResourceString("39458"));
        if (TqbBarManager* manager = GetBarManager()) {
            form->GetFont()->Assign(manager->GetFont());
        }
        form->SetPosition(poScreenCenter);
        int w = 0;
        int h = 0;
        {
            TCanvas* canvas = form->GetCanvas();
            // The form's canvas may have no handle yet; the borrowed one goes back at the end of
            // this block, before the controls are made.
            const ScreenMeasure measure(canvas);
            canvas->GetFont()->Assign(form->GetFont());
            // The button size and the margin follow the font. A digit 6 wide and 13 high gives w =
            // 72, h = 22 (21.67 rounded) and a margin m of 5.
            w = canvas->TextWidth("0") * 12;
            h = MulDiv(canvas->TextHeight("0"), 5, 3);
        }
        const int m = h / 4;

        auto* list = new TListBox(form.get());
        FListBox = list;
        list->SetParent(form.get());
        list->SetStyle(lbOwnerDrawVariable);
        // The rows keep the order of the item's entries, which matters because DrawItem and
        // MeasureItem look up the item's own entries by row number.
        list->GetItems()->Assign(GetItems());
        TForm* dialog = form.get();
        list->OnDblClick = [dialog](TObject*) { dialog->SetModalResult(1); };
        // The canvas is redirected for this one call and put back even when drawing throws;
        // otherwise GetCanvas would still return the list box's canvas after the dialog is gone.
        list->OnDrawItem = [this, list](TWinControl*, int index, TRect rect,
                                        TOwnerDrawState state) {
            FDialogCanvas = list->GetCanvas();
            try {
                DrawItem(index, rect, state);
            } catch (...) {
                FDialogCanvas = nullptr;
                throw;
            }
            FDialogCanvas = nullptr;
        };
        list->OnMeasureItem = [this, list](TWinControl*, int index, int& height) {
            FDialogCanvas = list->GetCanvas();
            try {
                MeasureItem(index, height);
            } catch (...) {
                FDialogCanvas = nullptr;
                throw;
            }
            FDialogCanvas = nullptr;
        };
        const int rows = std::min(GetItems()->Count(), GetDropDownCount());
        // The list is at least as high as the two stacked buttons with a margin between them, 49
        // for h = 22 and m = 5, even when there are no entries.
        const int listHeight = std::max(GetItemsHeight(0) * rows, m + 2 * h);
        const int listWidth = GetDropDownWidth() - 4;
        list->SetBounds(m, m, listWidth, listHeight);
        // Setting the client size after the bounds lets the borders come on top of it, so the
        // layout below asks the list for its real width and height.
        list->SetClientWidth(listWidth);
        list->SetClientHeight(listHeight);

        // Across go margin, list, margin, button, margin. A list 200 wide with w = 72 and m = 5
        // gives 287, and the buttons start at 210.
        const int clientWidth = list->GetWidth() + w + 3 * m;
        auto* ok = new TButton(form.get());
        ok->SetParent(form.get());
        ok->SetCaption(LoadResourceString("39453"));
        ok->SetDefault(true);
        ok->SetModalResult(1);
        ok->SetBounds(clientWidth - m - w, m, w, h);
        auto* cancel = new TButton(form.get());
        cancel->SetParent(form.get());
        cancel->SetCaption(LoadResourceString("39454"));
        cancel->SetCancel(true);
        cancel->SetModalResult(2);
        cancel->SetBounds(clientWidth - m - w, 2 * m + h, w, h);
        form->SetClientSize(clientWidth, list->GetHeight() + 2 * m);

        list->SetItemIndex(GetItemIndex());
        // Code run by the modal loop may destroy this item. The form is a local, so the list can
        // still be read afterwards, but members may be touched only if the token is alive.
        const TqbLifeToken self(this);
        const TModalResult result = form->ShowModal();
        if (self.Alive() && result == 1) {
            SetItemIndex(list->GetItemIndex());
        }
        if (!self.Alive()) {
            return;
        }
    } catch (...) {
        FListBox = nullptr;
        FForm = nullptr;
        throw;
    }
    FListBox = nullptr;
    FForm = nullptr;
}

// ---------------------------------------------------------------------------
// The image combo's control

TqbBarImageCombo* TqbBarImageComboControl::GetImageCombo() const {
    return dynamic_cast<TqbBarImageCombo*>(GetItem());
}

int TqbBarImageComboControl::GetHeight() {
    int height = TqbBarComboControl::GetHeight();
    TCustomqbBarControl* parent = GetParent();
    TqbBarImageCombo* combo = GetImageCombo();
    // On a horizontal bar the control leaves 6 pixels beyond the image height, so 16 pixel images
    // need at least 22.
    if (parent != nullptr && !parent->IsVerticalWindow() && combo != nullptr &&
        combo->GetImages() != nullptr) {
        height = std::max(height, combo->GetImages()->GetHeight() + 6);
    }
    return height;
}

void TqbBarImageComboControl::ImagesChanged() {
    // The whole bar is repainted and not just this control, since the image height feeds into
    // GetHeight.
    if (TCustomqbBarControl* parent = GetParent()) {
        parent->RepaintBar();
    }
}

// ---------------------------------------------------------------------------
// The toolbars-list item's control

void TqbBarToolbarsListItemControl::CreateSubMenuControl() {
    TqbBarManager* manager = GetBarManager();
    TCustomqbBarSubItem* item = GetSubItem();
    // While the user customizes the bars, the existing links and menu stay as they are.
    if (manager == nullptr || item == nullptr || manager->GetIsCustomizing()) {
        return;
    }
    ClearInternalItemList();
    TqbBarItemLinks* links = item->GetItemLinks();
    // The list is rebuilt on each call: old links go first, or the toolbars would be listed twice.
    links->Clear();
    manager->CreateToolbarsPopupList(links);
    auto* menu = new TqbBarSubMenuControl(manager);
    // Links and menu are tied to each other in both directions, after the links have been filled.
    links->SetBarControl(menu);
    menu->SetItemLinks(links);
}
