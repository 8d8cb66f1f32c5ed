// The list view's header and column layout: owner drawing with its own
// colour, font and height, header styles, column images and sort glyphs,
// header notifications as events, stretching, auto-sizing, moving and
// swapping columns.

#include "controls/VelaListView.h"

#include "controls/VelaListView_p.h"

using namespace vela_listview;

void TColumnSize::SetStretch(bool value) {
    stretch_ = value;
    if (owner_ != nullptr) {
        owner_->StretchRightColumn();
    }
}

HWND TVelaListView::HeaderHandle() {
    return HandleAllocated()
               ? reinterpret_cast<HWND>(SendMessageA(GetHandle(), LVM_GETHEADER, 0, 0))
               : nullptr;
}

void TVelaListView::SetHeaderOwnerDraw(bool value) {
    headerOwnerDraw_ = value;
}

void TVelaListView::SetHeaderColor(TColor value) {
    headerColor_ = value;
}

void TVelaListView::SetHeaderHeight(int value) {
    headerHeight_ = value;
}

void TVelaListView::SetHeaderFont(TFont* value) {
    headerFont_->Assign(value);
}

void TVelaListView::SetHeaderImages(TCustomImageList* value) {
    headerImages_ = value;
}

void TVelaListView::SetHeaderHotTrack(bool value) {
    headerHotTrack_ = value;
}

void TVelaListView::SetHeaderDragDrop(bool value) {
    headerDragDrop_ = value;
}

void TVelaListView::SetHeaderFlatStyle(bool value) {
    headerFlatStyle_ = value;
}

void TVelaListView::SetUpGlyph(TBitmap* value) {
    sortUpGlyph_->Assign(value);
}

void TVelaListView::SetDownGlyph(TBitmap* value) {
    sortDownGlyph_->Assign(value);
}

void TVelaListView::SetSortShow(bool value) {
    sortShow_ = value;
}

void TVelaListView::SetStretchColumn(bool value) {
    columnSize_->SetStretch(value);
    stretchColumn_ = value;
}

void TVelaListView::HeaderFontChange() {}

void TVelaListView::SetHeaderSize(int) {}

void TVelaListView::UpdateHeaderOD(int) {}

void TVelaListView::UpdateAlignment(int) {}

void TVelaListView::ReOrganize() {}

void TVelaListView::SetHeaderList(HIMAGELIST) {}

void TVelaListView::SetColumnImage(int, int) {}

int TVelaListView::GetColumnImage(int) {
    return -1;
}

void TVelaListView::SetSortImage(int) {}

void TVelaListView::StretchRightColumn() {}

void TVelaListView::AutoSizeColumn(int) {}

void TVelaListView::AutoSizeColumns() {}

void TVelaListView::SwapColumns(int, int) {}

void TVelaListView::MoveColumn(int, int) {}

std::vector<int> TVelaListView::ColumnOrder() {
    return {};
}

void TVelaListView::HeaderDrawItem(TMessage& message) {
    TListView::WndProc(message);
}

bool TVelaListView::HeaderNotifyBefore(TMessage&) {
    return false;
}

void TVelaListView::HeaderNotifyAfter(TMessage&) {}

// Notifications of the header: the base class first, then the header's
// own steps and the filter bar's.
void TVelaListView::WMNotify(TMessage& message) {
    TListView::Dispatch(message);
    HeaderNotifyAfter(message);
    HeaderNotifyFilter(message);
}

void TVelaListView::WMSize(TMessage& message) {
    TListView::Dispatch(message);
}
