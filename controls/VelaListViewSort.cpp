// The list view's sorting by a column with its comparison styles, the
// column-click hook and the header's filter bar.

#include "controls/VelaListView.h"

#include "controls/VelaListView_p.h"

using namespace vela_listview;

void TVelaListView::SetSortDirection(TSortDirection value) {
    sortDirection_ = value;
}

void TVelaListView::SetSortColumn(int column) {
    sortKey_ = column;
    sortIndicatorColumn_ = column;
}

void TVelaListView::DoSort(int) {}

void TVelaListView::Sort() {}

void TVelaListView::ColClick(int) {}

void TVelaListView::GetFormat(int, TSortStyle&, AnsiString&, AnsiString&) {}

void TVelaListView::CustCompare(int, const AnsiString&, const AnsiString&, int& res) {
    res = 1;
}

void TVelaListView::RawCompare(int, int, int, int& res) {
    res = 1;
}

void TVelaListView::SetFilterBar(bool value) {
    filterBar_ = value;
}

void TVelaListView::ShowFilter(bool) {}

void TVelaListView::SetFilterTimeOut(int) {}

AnsiString TVelaListView::GetFilter(int, bool) {
    return AnsiString();
}

void TVelaListView::SetFilter(int, int, int, const AnsiString&) {}

void TVelaListView::HeaderNotifyFilter(TMessage&) {}
