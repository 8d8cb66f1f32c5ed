// The list view's files and exchange: HTML, XML, fixed-width text, CSV,
// its own line file and stream, spreadsheet and word-processor automation,
// column widths in an ini file or the registry, and the clipboard.

#include "controls/VelaListView.h"

#include "controls/VelaListView_p.h"

using namespace vela_listview;

void TVelaListView::SaveToHTML(const AnsiString&) {}

void TVelaListView::SaveToXML(const AnsiString&, const AnsiString&, const AnsiString&, TStrings*) {}

void TVelaListView::SaveToAscii(const AnsiString&) {}

void TVelaListView::SaveToCSV(const AnsiString&) {}

void TVelaListView::SaveToFile(const AnsiString&) {}

void TVelaListView::LoadFromFile(const AnsiString&) {}

void TVelaListView::SaveToStream(TStream*) {}

void TVelaListView::LoadFromStream(TStream*) {}

void TVelaListView::LoadFromCSV(const AnsiString& name) {
    InputFromCSV(name, false);
}

void TVelaListView::InsertFromCSV(const AnsiString& name) {
    InputFromCSV(name, true);
}

void TVelaListView::InputFromCSV(const AnsiString&, bool) {}

void TVelaListView::SaveToDOC(const AnsiString&) {}

void TVelaListView::SaveToXLS(const AnsiString&) {}

void TVelaListView::LoadFromXLS(const AnsiString&) {}

void TVelaListView::SaveColumnSizes() {}

void TVelaListView::LoadColumnSizes() {}

void TVelaListView::CopyToClipBoard() {}

void TVelaListView::CopySelectionToClipboard() {}

void TVelaListView::CutToClipboard() {}

void TVelaListView::PasteFromClipboard() {}

bool TVelaListView::KeyDownClipboard(WORD, TShiftState) {
    return false;
}

void TVelaListView::CutFunc() {}

void TVelaListView::PasteFunc() {}
