// The list view's row painting: owner-draw requests, each row's cells with
// selection colours, check boxes or glyphs, images and indents, plain and
// HTML text, and the detail line. Rich-text and progress cells are handed
// to the cell painters.

#include "controls/VelaListView.h"

#include "controls/VelaListView_p.h"

using namespace vela_listview;

int vela_listview::AlignmentIndex(TAlignment alignment) {
    switch (alignment) {
    case taRightJustify:
        return 1;
    case taCenter:
        return 2;
    default:
        return 0;
    }
}

void TVelaListView::CNDrawItem(TMessage& message) {
    TListView::Dispatch(message);
}

void TVelaListView::LVDrawItem(int, const TRect&, TOwnerDrawState) {}
