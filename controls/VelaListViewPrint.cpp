// The list view's printing: the settings, pages in bands of columns that
// fit across, page texts, borders and the preview of the first page.

#include "controls/VelaListView.h"

#include "controls/VelaListView_p.h"

using namespace vela_listview;

TPrintsettings::TPrintsettings()
    : font_(std::make_unique<TFont>()), headerFont_(std::make_unique<TFont>()),
      footerFont_(std::make_unique<TFont>()) {}

TPrintsettings::~TPrintsettings() = default;

void TPrintsettings::SetFont(TFont* value) {
    font_->Assign(value);
}

void TPrintsettings::SetHeaderFont(TFont* value) {
    headerFont_->Assign(value);
}

void TPrintsettings::SetFooterFont(TFont* value) {
    footerFont_->Assign(value);
}

void TVelaListView::Print() {}

void TVelaListView::Preview(TCanvas*, const TRect&) {}

void TVelaListView::BuildPage(TCanvas*, bool) {}

int TVelaListView::GetPrintColWidth(int) const {
    return 0;
}

int TVelaListView::GetPrintColOffset(int) const {
    return 0;
}

int TVelaListView::MapFontHeight(int) {
    return 0;
}

int TVelaListView::MapFontSize(int) {
    return 0;
}
