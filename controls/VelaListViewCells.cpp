// The list view's special cells: progress bars, rich text through the
// control's rich edit, links, highlight and mark tags, and the wallpaper.

#include "controls/VelaListView.h"

#include "controls/HtmlText.h"
#include "controls/ListViewUtils.h"
#include "controls/VelaListView_p.h"
#include "controls/VelaRichEdit.h"

#include "platform/gui/RichEdit.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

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

int vela_listview::ProgressValue(const AnsiString& text) {
    // Blanks around, an optional sign, decimal digits; nothing else.
    const std::string digits = text.SubString(3, text.Length() - 2).Trim().std_str();
    size_t i = digits.empty() || (digits[0] != '-' && digits[0] != '+') ? 0 : 1;
    if (i == digits.size()) {
        return 0;
    }
    long long value = 0;
    for (; i < digits.size(); ++i) {
        if (digits[i] < '0' || digits[i] > '9') {
            return 0;
        }
        value = value * 10 + (digits[i] - '0');
        if (value > std::numeric_limits<int>::max()) {
            return 0;
        }
    }
    return static_cast<int>(digits[0] == '-' ? -value : value);
}

// The bar keeps its fill inside the cell whatever the number; the text shows
// the number itself.
void vela_listview::DrawProgressCell(TVelaListView* view, TCanvas* canvas, const TRect& rect,
                                     const AnsiString& text) {
    const TProgressSettings* p = view->GetProgressSettings();
    DrawProgress(canvas, rect, p->GetColorFrom(), p->GetFontColorFrom(), p->GetColorTo(),
                 p->GetFontColorTo(), ProgressValue(text));
}

void vela_listview::DrawRtfCell(TVelaListView* view, TCanvas* canvas, const TRect& rect, int item,
                                int subitem) {
    view->RTFPaint(item, subitem, canvas, rect);
}

void TVelaListView::SetProgress(int item, int column, int value) {
    SetTextAtColRow(column, item, "{|" + IntToStr(value));
}

int TVelaListView::GetProgress(int item, int column) {
    const AnsiString text = GetTextAtColRow(column, item);
    return text.Pos("{|") > 0 ? ProgressValue(text) : 0;
}

// ---------------------------------------------------------------------------
// Rich-text cells

TVelaRichEdit* TVelaListView::GetRichEdit() {
    if (richEdit_ == nullptr) {
        richEdit_ = new TVelaRichEdit(this);
        richEdit_->SetVisible(false);
        richEdit_->SetBorderStyle(bsNone);
        richEdit_->SetBounds(0, 0, 0, 0);
        richEdit_->SetParent(this);
    }
    return richEdit_;
}

// Made again when needed.
void TVelaListView::DestroyRichEdit() {
    delete richEdit_;
    richEdit_ = nullptr;
}

void TVelaListView::ItemToRich(int item, int subitem, TVelaRichEdit* richEdit) {
    if (richEdit == nullptr || item < 0 || item >= GetItems()->GetCount()) {
        return;
    }
    const AnsiString text = CellText(GetItems()->GetItem(item), subitem + 1);
    if (text.IsEmpty()) {
        richEdit->Clear();
        return;
    }
    richEdit->SetPlainText(false);
    TStringStream stream(text);
    richEdit->GetLines()->LoadFromStream(&stream);
}

void TVelaListView::RichToItem(int item, int subitem, TVelaRichEdit* richEdit) {
    if (richEdit == nullptr || item < 0 || item >= GetItems()->GetCount()) {
        return;
    }
    richEdit->SetPlainText(false);
    TStringStream stream;
    richEdit->GetLines()->SaveToStream(&stream);
    TListItem* it = GetItems()->GetItem(item);
    if (subitem < 0) {
        it->SetCaption(stream.DataString());
        return;
    }
    TStrings* subs = it->GetSubItems();
    while (subs->Count() <= subitem) {
        subs->Add("");
    }
    subs->Put(subitem, stream.DataString());
}

// The cell's rich text formatted into rect on the canvas's context, 2
// pixels (at 96 per inch) in from its top-left corner, on the control's
// colour or, in a selected row painted on the control's own canvas unless
// SelectionRTFKeep, on the selection colour with its first 255 characters
// in the selection text colour.
void TVelaListView::RTFPaint(int item, int subitem, TCanvas* canvas, const TRect& rect) {
    if (canvas == nullptr || !canvas->HandleAllocated() || item < 0 ||
        item >= GetItems()->GetCount() || !HandleAllocated()) {
        return;
    }
    TVelaRichEdit* rich = GetRichEdit();
    ItemToRich(item, subitem, rich);
    TColor back = GetColor();
    if (GetItems()->GetItem(item)->GetSelected() && !selectionRTFKeep_ && canvas == GetCanvas()) {
        rich->SetSelStart(0);
        rich->SetSelLength(255);
        rich->GetSelAttributes()->SetColor(selectionTextColor_);
        back = selectionColor_;
    }
    const HWND h = rich->GetHandle();
    SendMessageA(h, EM_SETBKGNDCOLOR, 0, static_cast<LPARAM>(ColorToRGB(back)));
    const HDC dc = canvas->GetHandle();
    const int dpiX = GetDeviceCaps(dc, LOGPIXELSX);
    const int dpiY = GetDeviceCaps(dc, LOGPIXELSY);
    if (dpiX <= 0 || dpiY <= 0) {
        return;
    }
    // The corners and 2 logical units in device units, whatever the
    // canvas's mapping mode (a metric mode's y grows upwards).
    POINT p[4] = {{rect.Left, rect.Top}, {rect.Right, rect.Bottom}, {0, 0}, {2, 2}};
    LPtoDP(dc, p, 4);
    const int left = std::min(p[0].x, p[1].x);
    const int top = std::min(p[0].y, p[1].y);
    const int width = std::abs(p[1].x - p[0].x);
    const int height = std::abs(p[1].y - p[0].y);
    const double offsetX = std::abs(p[3].x - p[2].x) * dpiX / 96.0;
    const double offsetY = std::abs(p[3].y - p[2].y) * dpiY / 96.0;
    FORMATRANGE fr{};
    fr.hdc = dc;
    fr.hdcTarget = dc;
    fr.rc.Left = static_cast<LONG>(std::lround((left + offsetX) / dpiX * 1440.0));
    fr.rc.Top = static_cast<LONG>(std::lround((top + offsetY) / dpiY * 1440.0));
    fr.rc.Right = fr.rc.Left + static_cast<LONG>(std::lround(1.0 * width / dpiX * 1440.0));
    fr.rc.Bottom = fr.rc.Top + static_cast<LONG>(std::lround(1.0 * height / dpiY * 1440.0));
    fr.rcPage = fr.rc;
    fr.chrg = CHARRANGE{0, -1};
    // The rich edit draws in device units; the canvas's mapping comes back
    // whole afterwards.
    const int saved = SaveDC(dc);
    SetMapMode(dc, MM_TEXT);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetViewportOrgEx(dc, 0, 0, nullptr);
    SendMessageA(h, EM_FORMATRANGE, TRUE, reinterpret_cast<LPARAM>(&fr));
    SendMessageA(h, EM_FORMATRANGE, FALSE, 0);
    RestoreDC(dc, saved);
}

// ---------------------------------------------------------------------------
// Highlight and mark tags

namespace {

// Every caption and sub-item of the item through `change`.
template <typename Change> void ChangeItem(TListItem* item, Change change) {
    item->SetCaption(change(item->GetCaption()));
    TStrings* subs = item->GetSubItems();
    for (int i = 0; i < subs->Count(); ++i) {
        subs->Put(i, change(subs->Get(i)));
    }
}

template <typename Change> void ChangeList(TVelaListView* view, Change change) {
    TListItems* items = view->GetItems();
    items->BeginUpdate();
    try {
        for (int i = 0; i < items->GetCount(); ++i) {
            ChangeItem(items->GetItem(i), change);
        }
    } catch (...) {
        items->EndUpdate();
        throw;
    }
    items->EndUpdate();
}

template <typename Change> void ChangeOne(TVelaListView* view, int index, Change change) {
    if (index >= 0 && index < view->GetItems()->GetCount()) {
        ChangeItem(view->GetItems()->GetItem(index), change);
    }
}

auto Insert(const AnsiString& text, const char* tag, bool matchCase) {
    return [text, tag, matchCase](const AnsiString& cell) {
        return InsertHighlightTags(cell, text, tag, matchCase);
    };
}

auto Remove(const char* tag) {
    return [tag](const AnsiString& cell) { return RemoveHighlightTags(cell, tag); };
}

} // namespace

void TVelaListView::HilightInList(const AnsiString& text, bool matchCase) {
    ChangeList(this, Insert(text, "hi", matchCase));
}

void TVelaListView::UnHilightInList() {
    ChangeList(this, Remove("hi"));
}

void TVelaListView::HilightInItem(int index, const AnsiString& text, bool matchCase) {
    ChangeOne(this, index, Insert(text, "hi", matchCase));
}

void TVelaListView::UnHilightInItem(int index) {
    ChangeOne(this, index, Remove("hi"));
}

void TVelaListView::MarkInList(const AnsiString& text, bool matchCase) {
    ChangeList(this, Insert(text, "e", matchCase));
}

void TVelaListView::UnMarkInList() {
    ChangeList(this, Remove("e"));
}

void TVelaListView::MarkInItem(int index, const AnsiString& text, bool matchCase) {
    ChangeOne(this, index, Insert(text, "e", matchCase));
}

void TVelaListView::UnMarkInItem(int index) {
    ChangeOne(this, index, Remove("e"));
}

// ---------------------------------------------------------------------------
// Links and wallpaper

void TVelaListView::SetURLColor(TColor value) {
    urlColor_ = value;
    Invalidate();
}

void TVelaListView::SetURLShow(bool value) {
    urlShow_ = value;
    Invalidate();
}

void TVelaListView::SetURLFull(bool value) {
    urlFull_ = value;
    Invalidate();
}

void TVelaListView::SetWallpaper(TBitmap* value) {
    wallpaper_->Assign(value);
    WallPaperChanged();
}

// With a wallpaper the control fills no background of its own (neither
// behind the rows nor behind cell texts); its erase with the brush, whose
// pattern is the wallpaper, tiles it from the client's origin.
void TVelaListView::WallPaperChanged() {
    const bool empty = wallpaper_->GetEmpty();
    GetBrush()->SetBitmap(nullptr);
    if (empty) {
        GetBrush()->SetColor(GetColor());
    } else {
        GetBrush()->SetBitmap(wallpaper_.get());
    }
    if (HandleAllocated()) {
        const auto colour = static_cast<LPARAM>(empty ? ColorToRGB(GetColor()) : CLR_NONE);
        SendMessageA(GetHandle(), LVM_SETTEXTBKCOLOR, 0, colour);
        SendMessageA(GetHandle(), LVM_SETBKCOLOR, 0, colour);
    }
    Invalidate();
}

// The list is opaque, so its own invalidations leave the background
// unerased: with a wallpaper the area about to be painted is marked for
// erasing, which tiles the wallpaper under the rows.
void TVelaListView::PaintWallpaper() {
    if (wallpaper_->GetEmpty() || !HandleAllocated()) {
        return;
    }
    const HWND h = GetHandle();
    const HRGN region = CreateRectRgn(0, 0, 0, 0);
    if (region == nullptr) {
        return;
    }
    const int kind = GetUpdateRgn(h, region, FALSE);
    if (kind != NULLREGION && kind != ERROR) {
        InvalidateRgn(h, region, TRUE);
    }
    DeleteObject(region);
}
