// The list view's header and column layout: owner drawing with its own
// colour, font and height, header styles, column images and sort glyphs,
// header notifications as events, stretching, auto-sizing, moving and
// swapping columns.

#include "controls/VelaListView.h"

#include "controls/HtmlText.h"
#include "controls/VelaListView_p.h"
#include "controls/VelaRichEdit.h"

#include "platform/gui/WinUserControls.h"

#include <algorithm>
#include <numeric>

using namespace vela_listview;

namespace {

// Column alignment codes toward the control and its header.
int AlignmentCode(TAlignment alignment) {
    switch (alignment) {
    case taRightJustify:
        return LVCFMT_RIGHT;
    case taCenter:
        return LVCFMT_CENTER;
    default:
        return LVCFMT_LEFT;
    }
}

// Returns the item's whole format word, or 0 when the header refuses the read. Callers compare the
// result with the format they want, so a failed read counts as different and leads to a write.
int HeaderFormat(HWND header, int index) {
    HDITEMA item{};
    item.mask = HDI_FORMAT;
    return SendMessageA(header, HDM_GETITEMA, static_cast<WPARAM>(index),
                        reinterpret_cast<LPARAM>(&item)) != 0
               ? item.fmt
               : 0;
}

// The mask names the format alone, so the item's text, width and image index stay. The format word
// itself is replaced, not merged: a flag missing from fmt is switched off.
void SetHeaderFormat(HWND header, int index, int fmt) {
    HDITEMA item{};
    item.mask = HDI_FORMAT;
    item.fmt = fmt;
    SendMessageA(header, HDM_SETITEMA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
}

void SetStyleBit(HWND hwnd, DWORD bit, bool on) {
    const auto style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
    const DWORD wanted = on ? style | bit : style & ~bit;
    // An unchanged style is not written back, which spares the header an erase and repaint when a
    // setter is called again with the same value.
    if (wanted != style) {
        SetWindowLongA(hwnd, GWL_STYLE, static_cast<LONG>(wanted));
        InvalidateRect(hwnd, nullptr, TRUE);
    }
}

// A bitmap of the glyph's pixels that no context holds.
HBITMAP CopyOf(TBitmap* glyph) {
    // The caller owns the returned bitmap and has to free it with DeleteObject.
    const HDC source = glyph->GetCanvas()->GetHandle();
    const HDC dc = CreateCompatibleDC(source);
    // The bitmap is made compatible with the source context, not with dc: a new memory context
    // holds a monochrome bitmap, and one made from it would lose the glyph's colours.
    const HBITMAP copy = CreateCompatibleBitmap(source, glyph->GetWidth(), glyph->GetHeight());
    const HGDIOBJ old = SelectObject(dc, copy);
    BitBlt(dc, 0, 0, glyph->GetWidth(), glyph->GetHeight(), source, 0, 0, SRCCOPY);
    // The copy has to leave dc before it is handed on, because a bitmap can be selected into only
    // one context at a time.
    SelectObject(dc, old);
    DeleteDC(dc);
    return copy;
}

} // namespace

void TColumnSize::SetStretch(bool value) {
    // Stored before the call, since StretchRightColumn reads the flag back through GetStretch and
    // returns when it is off.
    stretch_ = value;
    if (owner_ != nullptr) {
        owner_->StretchRightColumn();
    }
}

// ---------------------------------------------------------------------------
// Header handle, styles, font, colour and height

HWND TVelaListView::HeaderHandle() {
    // Null while the list has no window. The setters below test for that and still keep their
    // value in the field.
    return HandleAllocated()
               ? reinterpret_cast<HWND>(SendMessageA(GetHandle(), LVM_GETHEADER, 0, 0))
               : nullptr;
}

void TVelaListView::SetHeaderFlatStyle(bool value) {
    if (HWND header = HeaderHandle()) {
        // The sense is inverted: a flat header is one without HDS_BUTTONS, so true clears the bit.
        SetStyleBit(header, HDS_BUTTONS, !value);
    }
    headerFlatStyle_ = value;
}

void TVelaListView::SetHeaderHotTrack(bool value) {
    if (HWND header = HeaderHandle()) {
        SetStyleBit(header, HDS_HOTTRACK, value);
    }
    headerHotTrack_ = value;
}

void TVelaListView::SetHeaderDragDrop(bool value) {
    // Compared with the field, not with the control's real style, so the field has to follow each
    // change made to LVS_EX_HEADERDRAGDROP.
    if (headerDragDrop_ == value) {
        return;
    }
    SetExtendedViewStyle(LVS_EX_HEADERDRAGDROP, value);
    headerDragDrop_ = value;
}

void TVelaListView::SetHeaderFont(TFont* value) {
    // The settings are copied into the list's own font; the caller keeps the object it passed.
    headerFont_->Assign(value);
}

// The header lays itself out again for its font; owner-drawn, its height
// follows HeaderHeight instead.
void TVelaListView::HeaderFontChange() {
    if (headerOwnerDraw_) {
        return;
    }
    HWND header = HeaderHandle();
    if (header == nullptr) {
        return;
    }
    SendMessageA(header, WM_SETFONT, reinterpret_cast<WPARAM>(headerFont_->GetHandle()), TRUE);
    // The header is collapsed to nothing, then the list is made one pixel wider and narrower
    // again. The width ends as it was, but the size changes make the list place its header anew,
    // now at the height the new font asks for.
    MoveWindow(header, 0, 0, 0, 0, TRUE);
    SetWidth(GetWidth() + 1);
    SetWidth(GetWidth() - 1);
}

void TVelaListView::SetHeaderColor(TColor value) {
    headerColor_ = value;
    if (HWND header = HeaderHandle()) {
        InvalidateRect(header, nullptr, TRUE);
    }
}

void TVelaListView::SetHeaderHeight(int value) {
    // Kept even when the header is not owner-drawn. SetHeaderOwnerDraw passes the stored height
    // back in here when owner drawing is switched on.
    headerHeight_ = value;
    if (headerOwnerDraw_) {
        SetHeaderSize(value);
        if (HWND header = HeaderHandle()) {
            InvalidateRect(header, nullptr, TRUE);
        }
    }
}

// The owner-drawn header's height follows a font of that height that serves
// no other purpose.
void TVelaListView::SetHeaderSize(int value) {
    if (!headerOwnerDraw_) {
        return;
    }
    // A header works out its height from the font it was last given, so this font is sent only for
    // its size. HeaderDrawItem paints the captions with headerFont_ instead.
    headerHeightFont_->SetHeight(value);
    if (HWND header = HeaderHandle()) {
        SendMessageA(header, WM_SETFONT, reinterpret_cast<WPARAM>(headerHeightFont_->GetHandle()),
                     TRUE);
    }
    // The new font alone does not move the header; the size change in ReOrganize makes the list
    // lay it out at the new height.
    ReOrganize();
    Invalidate();
}

// Also called with the current value, as HeaderNotifyAfter does, to put the item formats and the
// height back after a column was resized. That is why an equal value does not return early.
void TVelaListView::SetHeaderOwnerDraw(bool value) {
    if (settingOwnerDraw_ || updateCount_ > 0) {
        return;
    }
    if (headerOwnerDraw_ && !value) {
        // Cleared before the call, because HeaderFontChange does nothing while the header counts
        // as owner-drawn.
        headerOwnerDraw_ = false;
        HeaderFontChange();
        return;
    }
    // Stops this method from entering itself again while the formats and the height are being
    // written, since these writes send notifications back to the list.
    settingOwnerDraw_ = true;
    headerOwnerDraw_ = value;
    HWND header = HeaderHandle();
    if (header != nullptr) {
        bool changed = false;
        const int count = static_cast<int>(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            if (value) {
                // The old format has to be read before the next line overwrites it. Once one item
                // was found without the flag, the remaining reads are skipped.
                changed = changed || (HeaderFormat(header, i) & HDF_OWNERDRAW) == 0;
                SetHeaderFormat(header, i, HDF_OWNERDRAW);
            } else {
                SetHeaderFormat(header, i, HDF_STRING);
            }
        }
        // The header is collapsed only if an item really turned owner-drawn. A repeated call with
        // true finds the flag on each item and leaves the window where it is.
        if (value && changed) {
            MoveWindow(header, 0, 0, 0, 0, TRUE);
        }
    }
    SetHeaderHeight(headerHeight_);
    // Reached with false only when owner drawing was already off, as the change from on to off
    // returned above. SetHeaderHeight then merely stored the height, so the normal font is sent
    // here.
    if (!value && header != nullptr) {
        SendMessageA(header, WM_SETFONT, reinterpret_cast<WPARAM>(headerFont_->GetHandle()), TRUE);
    }
    settingOwnerDraw_ = false;
}

void TVelaListView::UpdateHeaderOD(int column) {
    HWND header = HeaderHandle();
    if (header == nullptr || column < 0) {
        return;
    }
    // Owner drawing wins over the sort image, and only the sorted column gets an image flag. With
    // header images, sorting shown and sortIndicatorColumn_ at 2, column 2 gets HDF_STRING |
    // HDF_IMAGE and the others plain HDF_STRING.
    int fmt = HDF_STRING;
    if (headerOwnerDraw_) {
        fmt = HDF_OWNERDRAW;
    } else if (headerImages_ != nullptr && sortShow_ && column == sortIndicatorColumn_) {
        fmt = HDF_STRING | HDF_IMAGE;
    }
    // Written only when it differs: every write is an item change that the
    // header announces.
    if (HeaderFormat(header, column) != fmt) {
        SetHeaderFormat(header, column, fmt);
    }
}

void TVelaListView::UpdateAlignment(int column) {
    if (column < 0 || column >= GetColumns()->GetCount() || !HandleAllocated()) {
        return;
    }
    LVCOLUMNA c{};
    c.mask = LVCF_FMT;
    c.fmt = AlignmentCode(GetColumns()->GetItem(column)->GetAlignment());
    SendMessageA(GetHandle(), LVM_SETCOLUMNA, static_cast<WPARAM>(column),
                 reinterpret_cast<LPARAM>(&c));
}

// Grows the list by a pixel and shrinks it again. The second call reads the height afresh, so the
// size ends where it began and only the layout caused by the two changes remains.
void TVelaListView::ReOrganize() {
    SetHeight(GetHeight() + 1);
    SetHeight(GetHeight() - 1);
}

// ---------------------------------------------------------------------------
// Images and sort glyphs

void TVelaListView::SetHeaderImages(TCustomImageList* value) {
    // The old list is released from notification before the field changes. When the same list is
    // set again it is dropped here and registered anew below, so the registration is not lost.
    if (headerImages_ != nullptr) {
        headerImages_->RemoveFreeNotification(this);
    }
    headerImages_ = value;
    if (value != nullptr) {
        value->FreeNotification(this);
    }
    SetHeaderList(value != nullptr ? value->GetHandle() : nullptr);
}

// A null handle takes the image list away from the header. Without a header window nothing is
// sent.
void TVelaListView::SetHeaderList(HIMAGELIST handle) {
    if (HWND header = HeaderHandle()) {
        SendMessageA(header, HDM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(handle));
    }
}

// A negative image removes the column's image: the format is then written without LVCFMT_IMAGE and
// no image index is sent.
void TVelaListView::SetColumnImage(int column, int image) {
    if (column < 0 || column >= GetColumns()->GetCount()) {
        return;
    }
    TListColumn* col = GetColumns()->GetItem(column);
    LVCOLUMNA c{};
    c.mask = LVCF_FMT;
    // The format starts again from the alignment because LVCF_FMT replaces the whole word; without
    // this, showing an image would lose the column's alignment.
    c.fmt = AlignmentCode(col->GetAlignment());
    if (image >= 0) {
        c.fmt |= LVCFMT_IMAGE;
        if (sortIndicator_ == siRight) {
            c.fmt |= LVCFMT_BITMAP_ON_RIGHT;
        }
    }
    if (HandleAllocated()) {
        SendMessageA(GetHandle(), LVM_SETCOLUMNA, static_cast<WPARAM>(column),
                     reinterpret_cast<LPARAM>(&c));
    }
    col->SetImageIndex(image);
    // An index outside the list is still stored in the column above but not sent to the control.
    // With two images, 0 and 1 are sent, 2 is not.
    if (headerImages_ != nullptr && image >= 0 && image < headerImages_->GetCount()) {
        SetHeaderList(headerImages_->GetHandle());
        if (HandleAllocated()) {
            LVCOLUMNA i{};
            i.mask = LVCF_IMAGE;
            i.iImage = image;
            SendMessageA(GetHandle(), LVM_SETCOLUMNA, static_cast<WPARAM>(column),
                         reinterpret_cast<LPARAM>(&i));
        }
    }
    // Comes last because the writes above changed the header item's format; this restores the
    // owner-draw flag, or the image flag of the sorted column.
    UpdateHeaderOD(column);
}

// Gives -1 both without a window and when the control cannot answer, so the two cases look the
// same to the caller.
int TVelaListView::GetColumnImage(int column) {
    if (!HandleAllocated()) {
        return -1;
    }
    LVCOLUMNA c{};
    c.mask = LVCF_IMAGE;
    return SendMessageA(GetHandle(), LVM_GETCOLUMNA, static_cast<WPARAM>(column),
                        reinterpret_cast<LPARAM>(&c)) != 0
               ? c.iImage
               : -1;
}

// Marks the column as sorted. A pair of glyphs goes before the header images and counts only when
// both are set; with one of them empty the images are used, if there are any. A column out of
// range changes nothing.
void TVelaListView::SetSortImage(int column) {
    const int count = GetColumns()->GetCount();
    if (column < 0 || column >= count) {
        return;
    }
    // Runs over all columns, and before the test of sortShow_, so that the column sorted before
    // loses its mark even when no new one is to be shown.
    for (int i = 0; i < count; ++i) {
        UpdateHeaderOD(i);
    }
    if (!sortShow_) {
        return;
    }
    if (!sortUpGlyph_->GetEmpty() && !sortDownGlyph_->GetEmpty()) {
        HWND header = HeaderHandle();
        if (header == nullptr) {
            return;
        }
        HDITEMA item{};
        item.mask = HDI_FORMAT | HDI_BITMAP;
        item.fmt = AlignmentCode(GetColumns()->GetItem(column)->GetAlignment());
        if (sortIndicator_ == siRight) {
            item.fmt |= HDF_BITMAP_ON_RIGHT;
        }
        TBitmap* glyph = sortDirection_ == sdDescending ? sortDownGlyph_.get() : sortUpGlyph_.get();
        const HBITMAP old = headerGlyph_;
        // The header does not take over the bitmap it is given, so the list keeps its own copy in
        // headerGlyph_. Later changes to the glyph object show only after this method has run
        // again.
        headerGlyph_ = CopyOf(glyph);
        item.hbm = headerGlyph_;
        if (headerOwnerDraw_) {
            // An owner-drawn item needs nothing but this flag, so alignment and bitmap side are
            // dropped here; HeaderDrawItem works out both for itself.
            item.fmt = HDF_OWNERDRAW;
        } else {
            item.fmt |= HDF_BITMAP | HDF_STRING;
        }
        SendMessageA(header, HDM_SETITEMA, static_cast<WPARAM>(column),
                     reinterpret_cast<LPARAM>(&item));
        // The old copy is deleted only after the header has received the new one; until then the
        // header may still paint with it.
        if (old != nullptr) {
            DeleteObject(old);
        }
    } else if (headerImages_ != nullptr) {
        // The first image of the list stands for ascending, the second for the other direction.
        SetColumnImage(column, sortDirection_ == sdAscending ? 0 : 1);
    }
}

void TVelaListView::SetSortShow(bool value) {
    // Set before SetColumnImage, whose closing UpdateHeaderOD reads it. With the old value it
    // would put the image flag straight back on the column being cleared.
    sortShow_ = value;
    if (!value) {
        if (sortIndicatorColumn_ >= 0 && sortIndicatorColumn_ < GetColumns()->GetCount()) {
            SetColumnImage(sortIndicatorColumn_, -1);
        }
        // Moves the mark past the last column. With 4 columns it becomes 5, which SetSortImage
        // rejects as out of range and which no drawn column equals.
        sortIndicatorColumn_ = GetColumns()->GetCount() + 1;
    }
}

void TVelaListView::SetUpGlyph(TBitmap* value) {
    sortUpGlyph_->Assign(value);
}

void TVelaListView::SetDownGlyph(TBitmap* value) {
    sortDownGlyph_->Assign(value);
}

// ---------------------------------------------------------------------------
// Column layout

void TVelaListView::StretchRightColumn() {
    const int count = GetColumns()->GetCount();
    if (count == 0 || !columnSize_->GetStretch()) {
        return;
    }
    const TRect client = GetClientRect();
    // A single column takes the full client width, without the pixel left over below.
    if (count == 1) {
        GetColumns()->GetItem(0)->SetWidth(client.Right);
        return;
    }
    int free = client.Width();
    for (int i = 0; i < count - 1; ++i) {
        free -= GetColumns()->GetItem(i)->GetWidth();
    }
    // With a client width of 400 and columns of 100 and 120 before the last, free is 180 and the
    // last column becomes 179. If it is 179 already nothing is set, which saves further change
    // notifications. When the others fill the client area, the last one keeps its width.
    if (free > 0 && GetColumns()->GetItem(count - 1)->GetWidth() != free - 1) {
        GetColumns()->GetItem(count - 1)->SetWidth(free - 1);
    }
}

void TVelaListView::SetStretchColumn(bool value) {
    // StretchRightColumn reads the flag in columnSize_, so this call does the work; stretchColumn_
    // only holds the same value on the list itself.
    columnSize_->SetStretch(value);
    stretchColumn_ = value;
}

// The widest text of the column on the item canvas, as each cell is styled,
// plus its image, the check box of the caption column and 10 pixels.
void TVelaListView::AutoSizeColumn(int column) {
    if (GetItems()->GetCount() == 0 || column < 0 || column >= GetColumns()->GetCount() ||
        !HandleAllocated()) {
        return;
    }
    const HWND hwnd = GetHandle();
    const HDC dc = GetDC(hwnd);
    // The canvas only borrows the window's context. Both ways out of the measuring detach it first
    // and release the context afterwards, so the canvas never holds a released handle.
    itemCanvas_->SetHandle(dc);
    int widest = 0;
    try {
        TCustomImageList* images = GetSmallImages();
        for (int i = 0; i < GetItems()->GetCount(); ++i) {
            AnsiString text = GetTextAtColRow(column, i);
            // Rich text is measured by the plain text it shows, since its control words would make
            // the column far too wide.
            if (text.Pos("{\\") > 0) {
                if (TVelaRichEdit* rich = GetRichEdit()) {
                    ItemToRich(i, column - 1, rich);
                    text = rich->GetText();
                }
            }
            // Font and brush are reset for each row because QueryDrawProp may change them.
            // Otherwise a bold cell would make the rows after it measure as bold too.
            itemCanvas_->GetFont()->Assign(GetFont());
            itemCanvas_->GetBrush()->SetColor(GetColor());
            // Cells are numbered from -1 here: the caption column 0 is passed as -1, and column 1,
            // the first sub-item, as 0.
            QueryDrawProp(i, column - 1, TOwnerDrawState(), itemCanvas_->GetBrush(),
                          itemCanvas_->GetFont(), text);
            int width = 0;
            if (text.Pos("</") > 0) {
                AnsiString anchor;
                AnsiString plain;
                int height = 0;
                // Text with tags is measured by the formatter, which returns the size in width and
                // height. The rectangle is made huge so that its edge does not limit the text.
                DrawFormattedTextSimple(itemCanvas_.get(), text, TRect(0, 0, 65535, 65535), images,
                                        0, 0, false, true, false, false, true, 0.0, urlColor_,
                                        anchor, plain, width, height);
            } else {
                width = itemCanvas_->TextWidth(text);
            }
            if (images != nullptr) {
                const int image = column == 0 ? GetItems()->GetItem(i)->GetImageIndex()
                                              : GetSubItemImage(i, column - 1);
                if (image != -1) {
                    width += images->GetWidth();
                }
            }
            if (column == 0 && GetCheckboxes()) {
                width += 16;
            }
            widest = std::max(widest, width);
        }
    } catch (...) {
        itemCanvas_->SetHandle(nullptr);
        ReleaseDC(hwnd, dc);
        throw;
    }
    itemCanvas_->SetHandle(nullptr);
    ReleaseDC(hwnd, dc);
    // With a widest text of 80 pixels, a 16 pixel image and a check box in column 0, widest is 112
    // and the column becomes 122.
    GetColumns()->GetItem(column)->SetWidth(widest + 10);
}

void TVelaListView::AutoSizeColumns() {
    const int count = GetColumns()->GetCount();
    if (count == 0) {
        return;
    }
    const bool redraw = HandleAllocated();
    if (redraw) {
        // Painting is held back while the columns change one after another, so the list is not
        // redrawn for each new width.
        SendMessageA(GetHandle(), WM_SETREDRAW, FALSE, 0);
    }
    for (int i = 0; i < count; ++i) {
        AutoSizeColumn(i);
    }
    if (redraw) {
        SendMessageA(GetHandle(), WM_SETREDRAW, TRUE, 0);
        // Nothing was painted while redrawing was off, so the whole list has to be marked for
        // painting.
        Invalidate();
    }
}

// One entry per column, 0, 1, 2... where the control cannot tell.
std::vector<int> TVelaListView::ColumnOrder() {
    std::vector<int> order(static_cast<size_t>(GetColumns()->GetCount()));
    std::iota(order.begin(), order.end(), 0);
    if (!order.empty() && HandleAllocated()) {
        // Read into a second vector so that a failed read leaves the plain 0, 1, 2 order
        // untouched.
        std::vector<int> read(order.size());
        if (SendMessageA(GetHandle(), LVM_GETCOLUMNORDERARRAY, read.size(),
                         reinterpret_cast<LPARAM>(read.data())) != 0) {
            order = read;
        }
    }
    return order;
}

namespace {

// The control's column order, or false when it cannot be read.
bool ReadOrder(HWND hwnd, int count, std::vector<int>& order) {
    // The array must have one place per column before the message is sent, because the control
    // writes that many entries into it.
    order.assign(static_cast<size_t>(count), 0);
    return hwnd != nullptr && SendMessageA(hwnd, LVM_GETCOLUMNORDERARRAY, order.size(),
                                           reinterpret_cast<LPARAM>(order.data())) != 0;
}

} // namespace

// Both arguments are places on the screen from the left, not column indexes, as they index the
// order array. From the order 0,1,2,3, swapping 1 and 3 gives 0,3,2,1. Only the display order
// changes; items and column indexes stay.
void TVelaListView::SwapColumns(int a, int b) {
    const int count = GetColumns()->GetCount();
    std::vector<int> order;
    if (a == b || a < 0 || b < 0 || a >= count || b >= count ||
        !ReadOrder(HandleAllocated() ? GetHandle() : nullptr, count, order)) {
        return;
    }
    std::swap(order[static_cast<size_t>(a)], order[static_cast<size_t>(b)]);
    SendMessageA(GetHandle(), LVM_SETCOLUMNORDERARRAY, order.size(),
                 reinterpret_cast<LPARAM>(order.data()));
    Invalidate();
}

// As in SwapColumns, both arguments are display places. From the order 0,1,2,3, moving 0 to 2
// first leaves 1,2,3 and then gives 1,2,0,3: the target counts in the row without the moved
// column. The largest target, count - 1, equals the shortened length and appends at the end.
void TVelaListView::MoveColumn(int from, int to) {
    const int count = GetColumns()->GetCount();
    std::vector<int> order;
    if (from == to || from < 0 || to < 0 || from >= count || to >= count ||
        !ReadOrder(HandleAllocated() ? GetHandle() : nullptr, count, order)) {
        return;
    }
    const int moved = order[static_cast<size_t>(from)];
    order.erase(order.begin() + from);
    order.insert(order.begin() + to, moved);
    SendMessageA(GetHandle(), LVM_SETCOLUMNORDERARRAY, order.size(),
                 reinterpret_cast<LPARAM>(order.data()));
    Invalidate();
}

// ---------------------------------------------------------------------------
// The owner-drawn header item

void TVelaListView::HeaderDrawItem(TMessage& message) {
    const auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(message.LParam);
    // Set before the range check, so the message is answered as handled even when there is no such
    // column to draw.
    message.Result = 1;
    const int column = static_cast<int>(d->itemID);
    const int count = GetColumns()->GetCount();
    if (column < 0 || column >= count) {
        return;
    }
    TListColumn* col = GetColumns()->GetItem(column);
    const AnsiString caption = col->GetCaption();
    TCanvas canvas;
    canvas.SetHandle(d->hDC);
    // The drawing sits in a lambda so that its early return for an unsorted column, like its
    // normal end, still reaches the line that detaches the canvas from the borrowed context.
    const auto draw = [&] {
        canvas.GetBrush()->SetColor(headerColor_ == clNone ? clBtnFace : headerColor_);
        TRect r(d->rcItem.Left, d->rcItem.Top, d->rcItem.Right, d->rcItem.Bottom);
        canvas.FillRect(r);
        canvas.GetPen()->SetColor(static_cast<TColor>(0x808080));
        canvas.GetPen()->SetWidth(1);
        canvas.MoveTo(r.Right - 1, r.Top);
        canvas.LineTo(r.Right - 1, r.Bottom);
        r = TRect(r.Left + 2, r.Top + 1, r.Right - 2, r.Bottom - 1);
        // After the last column the header's own colour is carried on to the control's right edge,
        // so that the empty rest does not stand out. With clNone the system's background stays
        // there.
        if (column == count - 1 && headerColor_ != clNone) {
            canvas.FillRect(TRect(r.Right, d->rcItem.Top, GetWidth(), d->rcItem.Bottom));
        }
        // The order has to match the numbers AlignmentIndex returns.
        static constexpr UINT kAlign[] = {DT_LEFT, DT_RIGHT, DT_CENTER};
        const UINT align = kAlign[AlignmentIndex(col->GetAlignment())];
        // The column's own image is drawn only while no sorting is shown, because images 0 and 1
        // of the same list then serve as sort marks.
        if (headerImages_ != nullptr && !sortShow_ && col->GetImageIndex() >= 0) {
            headerImages_->Draw(&canvas, r.Left, r.Top, col->GetImageIndex());
            r.Left += 16;
        }
        const bool sorted =
            sortIndicatorColumn_ != -2 && column == sortIndicatorColumn_ && sortShow_;
        // Room for the mark is taken off before the caption is drawn, so that a long caption ends
        // before it instead of running underneath.
        if (sorted) {
            if (sortIndicator_ == siRight) {
                r.Right -= 16;
            } else {
                r.Left += 16;
            }
        }
        canvas.GetFont()->Assign(headerFont_.get());
        SetBkMode(canvas.GetHandle(), TRANSPARENT);
        if (caption.Pos("</") == 0) {
            // DrawTextA gets a copy, as r is still needed unchanged to place the mark.
            RECT t = r;
            // A caption with a line break is drawn without DT_SINGLELINE, which would ignore the
            // break; its lines are not shortened with an ellipsis.
            const UINT format =
                caption.Pos("\r") == 0 ? DT_SINGLELINE | DT_END_ELLIPSIS | align : align;
            DrawTextA(canvas.GetHandle(), caption.c_str(), caption.Length(), &t, format);
            if (sortIndicator_ == siRight) {
                // The mark follows directly after the text. With r from 2 to 100 and a caption 40
                // wide, the right edge becomes 42 and the mark starts there; a caption 200 wide
                // leaves it at 100, where the 16 reserved pixels begin.
                r.Right = std::min(r.Left + canvas.TextWidth(caption), r.Right);
            }
        } else {
            AnsiString anchor;
            AnsiString plain;
            int width = 0;
            int height = 0;
            DrawFormattedTextSimple(&canvas, caption, r, GetSmallImages(), 0, 0, false, false,
                                    false, false, true, 0.0, urlColor_, anchor, plain, width,
                                    height);
            if (sortIndicator_ == siRight) {
                r.Right = std::min(r.Left + width, r.Right);
            }
        }
        // On the left side r.Left was moved by 16 above, so taking 16 off again gives the place
        // where the cell's content began.
        const int x = sortIndicator_ == siRight ? r.Right : r.Left - 16;
        if (!sorted) {
            return;
        }
        if (!sortUpGlyph_->GetEmpty() && !sortDownGlyph_->GetEmpty()) {
            // The glyph points the way the owner-drawn header has always shown
            // it: down for ascending.
            TBitmap* glyph =
                sortDirection_ == sdAscending ? sortDownGlyph_.get() : sortUpGlyph_.get();
            glyph->SetTransparent(true);
            const int h = glyph->GetHeight();
            // Centres the glyph by headerHeight_: at a height of 24, a glyph of 10 goes 7 pixels
            // down. One as tall as the header or taller starts at the top.
            canvas.Draw(x, r.Top + (h < headerHeight_ ? (headerHeight_ - h) / 2 : 0), glyph);
        } else if (headerImages_ != nullptr) {
            const int h = headerImages_->GetHeight();
            headerImages_->Draw(&canvas, x,
                                r.Top + (h < headerHeight_ ? (headerHeight_ - h) / 2 : 0),
                                sortDirection_ == sdAscending ? 0 : 1);
        }
    };
    try {
        draw();
    } catch (...) {
        canvas.SetHandle(nullptr);
        throw;
    }
    canvas.SetHandle(nullptr);
}

// ---------------------------------------------------------------------------
// Header notifications

bool TVelaListView::HeaderNotifyBefore(TMessage& message) {
    const auto* nm = reinterpret_cast<const NMHEADERA*>(message.LParam);
    HWND header = HeaderHandle();
    if (nm == nullptr || header == nullptr || nm->hdr.hwndFrom != header) {
        // False lets the notification go on. The only true comes from a handler that refused the
        // start of a column drag.
        return false;
    }
    switch (nm->hdr.code) {
    case HDN_ENDTRACKA:
        if (OnEndColumnTrack) {
            columnTracking_ = false;
            OnEndColumnTrack(this, nm->iItem);
        }
        return false;
    case HDN_BEGINTRACKA:
        if (OnStartColumnTrack) {
            // Preset to true, so a handler that leaves it alone permits the drag. A result of 1
            // tells the header not to start tracking.
            bool allow = true;
            OnStartColumnTrack(this, nm->iItem, allow);
            if (!allow) {
                message.Result = 1;
                return true;
            }
        }
        return false;
    case NM_RCLICK: {
        POINT p{};
        GetCursorPos(&p);
        ::ScreenToClient(GetHandle(), &p);
        // The point is relative to the list's visible area, while the header's items count from
        // the start of the scrolled header, so the horizontal scroll position is added before the
        // hit test.
        p.x += GetScrollPos(GetHandle(), SB_HORZ);
        HDHITTESTINFO hit{};
        hit.pt = p;
        const auto item =
            static_cast<int>(SendMessageA(header, HDM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
        if (OnColumnRClick) {
            // The index is -1 when the click fell beside the columns, and handlers receive it like
            // that.
            OnColumnRClick(this, item);
        }
        return false;
    }
    default:
        return false;
    }
}

void TVelaListView::HeaderNotifyAfter(TMessage& message) {
    const auto* nm = reinterpret_cast<const NMHEADERA*>(message.LParam);
    HWND header = HeaderHandle();
    if (nm == nullptr || header == nullptr || nm->hdr.hwndFrom != header) {
        return;
    }
    switch (nm->hdr.code) {
    case HDN_BEGINTRACKA:
        // The flag has two uses: here it marks a running column drag, further down it guards the
        // format writes. In both cases item changes are ignored while it is set.
        columnTracking_ = true;
        return;
    case HDN_ENDTRACKA:
        columnTracking_ = false;
        // Mark and owner drawing are restored before the event, so its handler finds the header in
        // order, and once more afterwards because the handler may have changed it.
        SetSortImage(sortIndicatorColumn_);
        SetHeaderOwnerDraw(headerOwnerDraw_);
        if (OnColumnSized) {
            OnColumnSized(this, nm->iItem);
        }
        // Now the sort mark has to come second: for a header that is not owner-drawn, this call
        // writes plain HDF_STRING to each item and so removes a sort bitmap.
        SetHeaderOwnerDraw(headerOwnerDraw_);
        SetSortImage(sortIndicatorColumn_);
        UpdateAlignment(nm->iItem);
        return;
    case HDN_DIVIDERDBLCLICKA:
    case HDN_ITEMCHANGEDA:
        // During a drag the width changes over and over; the formats wait for HDN_ENDTRACKA, which
        // restores them once.
        if (columnTracking_) {
            return;
        }
        // The formats are written back under the guard, since each write
        // is itself an item change.
        columnTracking_ = true;
        for (int i = 0; i < GetColumns()->GetCount(); ++i) {
            UpdateHeaderOD(i);
        }
        if (detailView_->GetVisible()) {
            Invalidate();
        }
        // Follows the loop, which took the bitmap flag off the sorted column, and stays under the
        // guard because it writes item formats as well.
        SetSortImage(sortIndicatorColumn_);
        columnTracking_ = false;
        return;
    default:
        return;
    }
}

// Notifications of the header: the base class first, then the header's
// own steps and the filter bar's.
void TVelaListView::WMNotify(TMessage& message) {
    TListView::Dispatch(message);
    HeaderNotifyAfter(message);
    HeaderNotifyFilter(message);
}

// The sort glyph and the stretched column survive a resize.
void TVelaListView::WMSize(TMessage& message) {
    // Read before the base class handles the message, so that the column sorted at that moment is
    // marked again even if the handling changes the field.
    const int sorted = sortIndicatorColumn_;
    TListView::Dispatch(message);
    SetSortImage(sorted);
    if (columnSize_->GetStretch()) {
        StretchRightColumn();
    }
}
