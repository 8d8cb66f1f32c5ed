// The list view's row painting: owner-draw requests, each row's cells with
// selection colours, check boxes or glyphs, images and indents, plain and
// HTML text, and the detail line. Rich-text and progress cells are handed
// to the cell painters.

#include "controls/VelaListView.h"

#include "controls/HtmlText.h"
#include "controls/VelaListView_p.h"

#include "platform/gui/WinControls.h"

using namespace vela_listview;

// Paints the rows of an owner-drawn list view. CNDrawItem lends the context of the Windows request
// to two canvases and hands a valid row to LVDrawItem, which walks the columns in display order
// and gives each cell its background, check box, image and content. The detail line, the focus
// frame and the OnDrawItem handler follow once the cells are done. Both canvases need the context
// for that whole call, since cells are painted on the control's own canvas while the handler gets
// the item canvas. Markers in a cell's text decide whether it goes out as rich text, progress,
// HTML or plain text.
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

namespace {

bool HasLink(const AnsiString& text) {
    return text.Pos("://") > 0 || text.Pos("mailto:") > 0;
}

// The text after the first `mark`, or the text when it has none.
AnsiString After(const AnsiString& text, const char* mark) {
    const int at = text.Pos(mark);
    if (at <= 0) {
        return text;
    }
    const int from = at + static_cast<int>(std::char_traits<char>::length(mark));
    return text.SubString(from, text.Length() - from + 1);
}

// A cell's HTML text with the control's picture sources and link colour.
void DrawHtml(TVelaListView* view, TCanvas* canvas, const AnsiString& text, const TRect& rect) {
    // The call reports anchors, sizes and the hover area through these variables. Painting needs
    // none of them, so they are dropped on return.
    AnsiString anchor;
    AnsiString plain;
    AnsiString focusAnchor;
    int width = 0;
    int height = 0;
    int anchors = 0;
    int under = 0;
    TRect hover;
    DrawFormattedText(canvas, text, rect, view->GetSmallImages(), 0, 0, -1, -1, 1, false, false,
                      false, false, true, false, true, 0.0, view->GetURLColor(), clNone, clNone,
                      static_cast<TColor>(0x808080), anchor, plain, focusAnchor, width, height,
                      anchors, under, hover, view->GetPictureCache(),
                      view->GetVelaPictureContainer());
}

} // namespace

// The request's context serves the item canvas and the control's own
// canvas, which the row painter draws on.
void TVelaListView::CNDrawItem(TMessage& message) {
    const auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(message.LParam);
    // Requests without a structure or for another control type go on to the inherited dispatcher
    // before anything is saved or attached.
    if (d == nullptr || d->CtlType != ODT_LISTVIEW) {
        TListView::Dispatch(message);
        return;
    }
    // Saved before either canvas touches the context, so the fonts, colours and modes selected
    // during painting can all be undone in one step.
    const int saved = SaveDC(d->hDC);
    itemCanvas_->SetHandle(d->hDC);
    GetCanvas()->SetHandle(d->hDC);
    // The canvases let go of the context first and its state is restored last. Both the normal and
    // the failing path run this, so neither canvas keeps a handle that is only lent for this
    // message.
    const auto detach = [&] {
        GetCanvas()->SetHandle(nullptr);
        itemCanvas_->SetHandle(nullptr);
        RestoreDC(d->hDC, saved);
    };
    try {
        itemCanvas_->GetFont()->Assign(GetFont());
        itemCanvas_->GetBrush()->Assign(GetBrush());
        // An itemID of 0xFFFFFFFF becomes -1 here. It names no row, so only the background is
        // filled for it.
        const auto index = static_cast<int>(d->itemID);
        TOwnerDrawState state;
        if ((d->itemState & ODS_SELECTED) != 0) {
            state << odSelected;
        }
        if ((d->itemState & ODS_FOCUS) != 0) {
            state << odFocused;
        }
        // These colours are for the item canvas that OnDrawItem receives; LVDrawItem chooses the
        // colours of each cell for itself.
        if (index >= 0 && state.Contains(odSelected)) {
            itemCanvas_->GetBrush()->SetColor(selectionColor_);
            itemCanvas_->GetFont()->SetColor(selectionTextColor_);
        }
        const TRect rect(d->rcItem.Left, d->rcItem.Top, d->rcItem.Right, d->rcItem.Bottom);
        if (index < 0) {
            itemCanvas_->FillRect(rect);
        } else {
            LVDrawItem(index, rect, state);
        }
    } catch (...) {
        detach();
        throw;
    }
    detach();
    // Tells Windows that the item has been drawn.
    message.Result = TRUE;
}

void TVelaListView::LVDrawItem(int index, const TRect& rect, TOwnerDrawState state) {
    TCanvas* canvas = GetCanvas();
    // The row may be gone by the time it is painted, and without a context there is nothing to
    // draw on.
    if (index < 0 || index >= GetItems()->GetCount() || !canvas->HandleAllocated()) {
        return;
    }
    TCustomImageList* images = GetSmallImages();
    if (images != nullptr) {
        images->SetDrawingStyle(dsTransparent);
    }
    TListItem* item = GetItems()->GetItem(index);
    const int count = GetColumns()->GetCount();
    const std::vector<int> order = ColumnOrder();
    const bool gridLines = GetGridLines();
    TRect row = rect;
    if (gridLines) {
        // The inset of one pixel on each side keeps the cells off the grid lines.
        row = TRect(row.Left + 1, row.Top + 1, row.Right - 1, row.Bottom - 1);
    }
    TRect line = row;
    if (detailView_->GetVisible()) {
        // The cells share the row's height with the detail line: with an item height of 40 and a
        // detail height of 16, they get the upper 24 pixels.
        line.Bottom = line.Top + itemHeight_ - detailView_->GetHeight();
    }
    TFont savedFont;
    savedFont.Assign(canvas->GetFont());
    TBrush savedBrush;
    savedBrush.Assign(canvas->GetBrush());
    const bool selectedRow = state.Contains(odSelected);
    const int currentPosition =
        currentColumn_ >= 0 && currentColumn_ < count ? order[currentColumn_] : -1;
    int currentLeft = row.Left;
    int left = line.Left;
    TStrings* subs = item->GetSubItems();
    for (int p = 0; p < count; ++p) {
        const int c = order[p];
        // Subitems are numbered from 0 beside the caption, so column 0 gives -1 for the caption
        // and column 1 gives subitem 0. A row with fewer subitems than columns shows empty cells.
        const int t = c - 1;
        AnsiString text = t == -1 ? item->GetCaption() : t < subs->Count() ? subs->Get(t) : "";
        canvas->GetFont()->Assign(GetFont());
        canvas->GetBrush()->SetColor(GetColor());
        // Font and colour are set back to the control's own just before this call, so one cell's
        // look never carries over to the next. The selection comes afterwards and therefore
        // overrides the colours chosen here.
        QueryDrawProp(index, t, state, canvas->GetBrush(), canvas->GetFont(), text);
        const bool current = p == currentPosition;
        bool paintedSelected = false;
        // With row select every cell of a selected row is highlighted. Otherwise it is the current
        // cell when subitems can be selected or edited, and the first displayed cell unless
        // subitem selection is on.
        if (selectedRow && (((subItemSelect_ || subItemEdit_) && current) || GetRowSelect() ||
                            (p == 0 && !subItemSelect_))) {
            canvas->GetBrush()->SetColor(selectionColor_);
            canvas->GetFont()->SetColor(selectionTextColor_);
            paintedSelected = true;
        }
        const bool html = text.Pos("</") > 0;
        if (urlShow_ && !html && HasLink(text) && (!selectedRow || !GetRowSelect())) {
            TFontStyles style = canvas->GetFont()->GetStyle();
            canvas->GetFont()->SetStyle(style << fsUnderline);
            canvas->GetFont()->SetColor(selectedRow ? selectionTextColor_ : urlColor_);
        }
        AnsiString shown = text;
        if (urlShow_ && !urlFull_ && !html) {
            shown = After(After(shown, "://"), "mailto:");
        }
        const int width = GetColumns()->GetItem(c)->GetWidth();
        const TRect cell(left, line.Top, left + width, line.Bottom);
        left += width;
        if (current) {
            currentLeft = cell.Left;
        }
        // Background, the detail line's area included.
        canvas->GetPen()->SetColor(canvas->GetBrush()->GetColor());
        const HDC dc = canvas->GetHandle();
        // Over a wallpaper, cells that are not highlighted stay unfilled so that the picture shows
        // through. A highlighted cell is filled even then.
        if (wallpaper_->GetEmpty() || paintedSelected) {
            SetBkMode(dc, OPAQUE);
            canvas->FillRect(
                TRect(cell.Left, row.Top, gridLines ? cell.Right - 1 : cell.Right, row.Bottom));
        } else {
            SetBkMode(dc, TRANSPARENT);
        }
        // Adds up the width taken by the check box and the image, so that the content starts to
        // the right of both.
        int shift = 0;
        if (p == 0 && GetCheckboxes()) {
            const int boxHeight = cell.Height();
            // Glyphs are used only when both states have one; otherwise the system's check box is
            // drawn.
            if (checkTrueGlyph_->GetEmpty() || checkFalseGlyph_->GetEmpty()) {
                // A centred box in a cell 20 pixels high starts 3 pixels down, (20 - 14) / 2. In a
                // cell of 14 pixels or less it starts at the top.
                const int top = vAlignment_ == vtaCenter && boxHeight > 14
                                    ? cell.Top + (boxHeight - 14) / 2
                                : vAlignment_ == vtaBottom ? cell.Bottom - 14
                                                           : cell.Top;
                RECT box(cell.Left + 2, top, cell.Left + 16, top + 14);
                DrawFrameControl(canvas->GetHandle(), &box, DFC_BUTTON,
                                 DFCS_BUTTONCHECK | DFCS_FLAT |
                                     (item->GetChecked() ? DFCS_CHECKED : 0));
                // 2 pixels before the box, 14 for the box and 2 after it.
                shift = 18;
            } else {
                // The checked glyph's size places both glyphs, so the text does not move when the
                // state changes.
                const int h = checkTrueGlyph_->GetHeight();
                const int w = checkTrueGlyph_->GetWidth();
                const int top = vAlignment_ == vtaCenter && h < boxHeight
                                    ? cell.Top + (boxHeight - h) / 2
                                : vAlignment_ == vtaBottom ? cell.Bottom - h
                                                           : cell.Top;
                TBitmap* glyph =
                    item->GetChecked() ? checkTrueGlyph_.get() : checkFalseGlyph_.get();
                glyph->SetTransparentMode(tmAuto);
                glyph->SetTransparent(true);
                canvas->Draw(cell.Left + 2, top, glyph);
                shift = w + 4;
            }
        }
        // The caption's -1 passes this test even when the row has no subitems, while a missing
        // subitem is never asked for its image.
        if (images != nullptr && t < subs->Count()) {
            const int image = t == -1 ? item->GetImageIndex() : GetSubItemImage(index, t);
            if (image >= 0 && image <= 0xFFFE) {
                const int x = t == -1 && GetCheckboxes() ? cell.Left + 18 : cell.Left + 2;
                const int h = images->GetHeight();
                int y = vAlignment_ == vtaCenter   ? line.Top + (line.Height() - h) / 2
                        : vAlignment_ == vtaBottom ? line.Bottom - h
                                                   : line.Top;
                // An image taller than its line would start above it: 32 pixels centred in a line
                // of 16 gives 8 pixels too high. It is then put at the top of the line.
                if (y < line.Top || y > line.Top + itemHeight_) {
                    y = line.Top;
                }
                images->Draw(canvas, x, y, image);
                shift += images->GetWidth() + 2;
            }
        }
        const TRect special(cell.Left + shift, cell.Top, cell.Right, cell.Bottom);
        TRect textRect = special;
        if (t == -1) {
            // Only the caption is indented, by 16 pixels a level. Rich-text and progress cells
            // take the rectangle without the indent.
            textRect.Left += 16 * GetItemIndent(index, 0);
        }
        // The order matters: a rich-text or progress cell is known by how its text begins and is
        // picked out before the HTML test, so "</" further inside does not turn it into HTML.
        if (text.Pos("{\\") == 1) {
            DrawRtfCell(this, canvas, special, index, t);
        } else if (text.Pos("{|") == 1) {
            DrawProgressCell(this, canvas, special, text);
        } else if (html) {
            DrawHtml(this, canvas, text,
                     TRect(textRect.Left + 2, textRect.Top, textRect.Right, textRect.Bottom));
        } else {
            DRAWTEXTPARAMS params{sizeof(DRAWTEXTPARAMS), 0, 2, 2, 0};
            RECT r = textRect;
            // Text without a carriage return takes entry 1 of EndEllips, text with one takes entry
            // 0.
            const bool noReturn = shown.Pos("\r") == 0;
            const UINT format =
                DT_EDITCONTROL | DT_NOPREFIX | DT_EXPANDTABS | EndEllips[noReturn ? 1 : 0] |
                WordWraps[wordWrap_ ? 1 : 0] | vAlignFlag_ |
                Alignments[AlignmentIndex(GetColumns()->GetItem(c)->GetAlignment())];
            DrawTextExA(canvas->GetHandle(), shown.c_str(), shown.Length(), &r, format, &params);
        }
        // QueryDrawProp and the cell painters may have changed both, so each cell ends with the
        // brush and font the row began with.
        canvas->GetBrush()->Assign(&savedBrush);
        canvas->GetFont()->Assign(&savedFont);
    }
    if (detailView_->GetVisible()) {
        canvas->GetFont()->Assign(detailView_->GetFont());
        if (selectedRow) {
            canvas->GetFont()->SetColor(selectionTextColor_);
        }
        // After the loop, left is the right edge of the last column, so the detail line and a
        // focus frame over the whole row end there.
        row.Right = left;
        TRect detail = row;
        detail.Top = row.Top + itemHeight_ - detailView_->GetHeight();
        if (detailView_->GetSplitLine()) {
            canvas->GetPen()->SetColor(clBlack);
            canvas->MoveTo(detail.Left, detail.Top);
            canvas->LineTo(detail.Right, detail.Top);
            // The text begins one pixel lower so that it does not cover the split line.
            detail.Top += 1;
        }
        detail.Left += detailView_->GetIndent();
        const int column = detailView_->GetColumn();
        const AnsiString text = column == 0                  ? item->GetCaption()
                                : column - 1 < subs->Count() ? subs->Get(column - 1)
                                                             : AnsiString();
        if (text.Pos("</") == 0) {
            const HDC dc = canvas->GetHandle();
            // The cells' fill already reached down to the row's bottom, so the text is drawn over
            // it without a background of its own.
            SetBkMode(dc, TRANSPARENT);
            RECT r = detail;
            DrawTextExA(dc, text.c_str(), text.Length(), &r,
                        DT_EDITCONTROL | DT_NOPREFIX | DT_EXPANDTABS | DT_WORDBREAK, nullptr);
        } else {
            DrawHtml(this, canvas, text, detail);
        }
    }
    canvas->GetFont()->Assign(defaultFont_.get());
    // The frame is drawn only while the control itself has the keyboard focus, not for each row
    // that Windows reports as focused.
    if (state.Contains(odFocused) && selectedRow && HandleAllocated() &&
        GetFocus() == GetHandle()) {
        TRect focus = row;
        if (!GetRowSelect() && currentColumn_ >= 0 && currentColumn_ < count) {
            focus.Left = currentLeft;
            focus.Right = currentLeft + GetColumns()->GetItem(order[currentColumn_])->GetWidth();
        }
        canvas->DrawFocusRect(focus);
    }
    // Called last, so whatever the handler draws lies on top of the finished row.
    if (OnDrawItem) {
        OnDrawItem(this, itemCanvas_.get(), index, row, state);
    }
}
