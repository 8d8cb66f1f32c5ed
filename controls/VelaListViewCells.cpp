// The list view's special cells: progress bars, rich text through the
// control's rich edit, links, highlight and mark tags, and the wallpaper.

#include "controls/VelaListView.h"

#include "controls/ListViewUtils.h"
#include "controls/VelaListView_p.h"
#include "controls/VelaRichEdit.h"

#include "platform/rtl/SysUtils.h"

using namespace vela_listview;

void TProgressSettings::Changed() {
    if (OnChange) {
        OnChange(this);
    }
}

void TProgressSettings::SetColorFrom(TColor value) {
    colorFrom_ = value;
    Changed();
}

void TProgressSettings::SetFontColorFrom(TColor value) {
    fontColorFrom_ = value;
    Changed();
}

void TProgressSettings::SetColorTo(TColor value) {
    colorTo_ = value;
    Changed();
}

void TProgressSettings::SetFontColorTo(TColor value) {
    fontColorTo_ = value;
    Changed();
}

void TProgressSettings::Assign(const TPersistent* source) {
    if (const auto* s = dynamic_cast<const TProgressSettings*>(source)) {
        SetColorFrom(s->colorFrom_);
        SetFontColorFrom(s->fontColorFrom_);
        SetColorTo(s->colorTo_);
        SetFontColorTo(s->fontColorTo_);
        return;
    }
    TPersistent::Assign(source);
}

// The number after "{|" as a percentage; a rest that is no decimal number
// draws as 0 rather than failing every repaint.
void vela_listview::DrawProgressCell(TVelaListView* view, TCanvas* canvas, const TRect& rect,
                                     const AnsiString& text) {
    int value = 0;
    if (!TryStrToInt(text.SubString(3, text.Length() - 2), value)) {
        value = 0;
    }
    const TProgressSettings* p = view->GetProgressSettings();
    DrawProgress(canvas, rect, p->GetColorFrom(), p->GetFontColorFrom(), p->GetColorTo(),
                 p->GetFontColorTo(), value);
}

void vela_listview::DrawRtfCell(TVelaListView*, TCanvas*, const TRect&, int, int) {}

void TVelaListView::SetProgress(int, int, int) {}

int TVelaListView::GetProgress(int, int) {
    return 0;
}

TVelaRichEdit* TVelaListView::GetRichEdit() {
    return richEdit_;
}

void TVelaListView::DestroyRichEdit() {}

void TVelaListView::ItemToRich(int, int, TVelaRichEdit*) {}

void TVelaListView::RichToItem(int, int, TVelaRichEdit*) {}

void TVelaListView::RTFPaint(int, int, TCanvas*, const TRect&) {}

void TVelaListView::HilightInList(const AnsiString&, bool) {}

void TVelaListView::UnHilightInList() {}

void TVelaListView::HilightInItem(int, const AnsiString&, bool) {}

void TVelaListView::UnHilightInItem(int) {}

void TVelaListView::MarkInList(const AnsiString&, bool) {}

void TVelaListView::UnMarkInList() {}

void TVelaListView::MarkInItem(int, const AnsiString&, bool) {}

void TVelaListView::UnMarkInItem(int) {}

void TVelaListView::SetURLColor(TColor value) {
    urlColor_ = value;
}

void TVelaListView::SetURLShow(bool value) {
    urlShow_ = value;
}

void TVelaListView::SetURLFull(bool value) {
    urlFull_ = value;
}

void TVelaListView::SetWallpaper(TBitmap* value) {
    wallpaper_->Assign(value);
}

void TVelaListView::WallPaperChanged() {}
