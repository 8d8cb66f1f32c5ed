// The list view's input: in-place editing of single cells, the control's
// notifications, clicks on cells, links and anchors, dragging items,
// column moves by key, scrolling, hints and the auto-scroll timer.

#include "controls/VelaListView.h"

#include "controls/VelaListView_p.h"

using namespace vela_listview;

void TVelaListView::SetHoverTime(int value) {
    hoverTime_ = value;
}

void TVelaListView::StartEdit(int item, int column) {
    currentItem_ = item;
    currentColumn_ = column;
}

void TVelaListView::SetEditText(const AnsiString&) {}

void TVelaListView::SetColumnIndex(int column) {
    currentColumn_ = column;
}

int TVelaListView::FocusRepaint() {
    return 0;
}

void TVelaListView::LeftClickCell(int item, int subitem) {
    if (OnLeftClickCell) {
        OnLeftClickCell(this, item, subitem);
    }
}

void TVelaListView::RightClickCell(int item, int subitem) {
    if (OnRightClickCell) {
        OnRightClickCell(this, item, subitem);
    }
}

void TVelaListView::MoveItem(int, int) {}

void TVelaListView::SwapItems(int, int) {}

void TVelaListView::ShowHintProc(AnsiString&, bool&, THintInfo&) {}

void TVelaListView::MouseMove(TShiftState shift, int x, int y) {
    TListView::MouseMove(shift, x, y);
}

void TVelaListView::NotifyBeginLabelEdit(TMessage&) {}

void TVelaListView::NotifyEndLabelEdit(TMessage& message) {
    TListView::Dispatch(message);
}

void TVelaListView::NotifyItemChanged(TMessage&) {}

void TVelaListView::NotifyClick(TMessage&) {}

void TVelaListView::LButtonDownInput(int, int) {}

void TVelaListView::LButtonDownAfterBase(int, int) {}

void TVelaListView::WMLButtonUp(TMessage& message) {
    TListView::Dispatch(message);
}

void TVelaListView::CMMouseLeave(TMessage& message) {
    TListView::Dispatch(message);
}

void TVelaListView::CMHintShow(TMessage& message) {
    TListView::Dispatch(message);
}

void TVelaListView::WMTimer(TMessage& message) {
    TListView::Dispatch(message);
}

void TVelaListView::WMVScroll(TMessage& message) {
    TListView::Dispatch(message);
}

void TVelaListView::KeyDownInput(WORD) {}
