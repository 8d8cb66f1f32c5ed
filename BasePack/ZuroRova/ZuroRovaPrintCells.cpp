// The cell painters of printing: one cell on a printer's canvas at a scale,
// its background, text, check box, button, heading letters, borders and
// picture. Measures of the grid (margins, border widths, the check box) are
// scaled and rounded; text takes the vertical scale.

#include "ZuroRovaA1.h"
#include "ZuroRovaCellDraw_p.h"
#include "ZuroRovaPrinter.h"
#include "ZuroRovaRTF.h"
#include "ZuroRovaValues.h"
#include "ZuroRova_p.h"
#include "platform/gui/WinControls.h"

#include <algorithm>
#include <cmath>
#include <string>

using namespace zurorova_detail;

namespace {

// Rounds to the nearest whole pixel, halves away from zero: 5 at 0.5 gives 3, and 1 at 0.4 gives
// 0. A thin border or margin can therefore vanish at a small scale.
int Scaled(int value, long double scale) {
    return static_cast<int>(std::lround(static_cast<long double>(value) * scale));
}

void Fill(TCanvas* canvas, const TRect& r, TColor colour) {
    FillWith(canvas->GetHandle(), r, colour);
}

// The eight pieces of a border around (outer) or inside (inner) the
// rectangle, in the painters' order: left, top, right, bottom strips, then
// the corners top-left, top-right, bottom-left, bottom-right.
struct BorderPieces {
    // InnerPieces and OuterPieces fill this by position, and PaintPieces pairs each index with a
    // colour by the same position. A change of order has to be made in all three.
    TRect pieces[8];
};

// The strips stop short of the corners, so the eight pieces meet without overlapping and a corner
// can have a colour of its own. For a rectangle 0,0,100,20 and widths of 2, the left strip is
// 0,2,2,18, the top strip is 2,0,98,2 and the top-left corner is 0,0,2,2.
BorderPieces InnerPieces(const TRect& r, int wl, int wt, int wr, int wb) {
    const int L = r.Left, T = r.Top, R = r.Right, B = r.Bottom;
    return {{TRect(L, T + wt, L + wl, B - wb), TRect(L + wl, T, R - wr, T + wt),
             TRect(R - wr, T + wt, R, B - wb), TRect(L + wl, B - wb, R - wr, B),
             TRect(L, T, L + wl, T + wt), TRect(R - wr, T, R, T + wt), TRect(L, B - wb, L + wl, B),
             TRect(R - wr, B - wb, R, B)}};
}

// The strips run the full length of the rectangle's sides and the corners lie diagonally outside
// it, so the rectangle itself stays untouched. For 10,10,50,30 and widths of 1, the left strip is
// 9,10,10,30 and the top-left corner is 9,9,10,10.
BorderPieces OuterPieces(const TRect& r, int wl, int wt, int wr, int wb) {
    const int L = r.Left, T = r.Top, R = r.Right, B = r.Bottom;
    return {{TRect(L - wl, T, L, B), TRect(L, T - wt, R, T), TRect(R, T, R + wr, B),
             TRect(L, B, R, B + wb), TRect(L - wl, T - wt, L, T), TRect(R, T - wt, R + wr, T),
             TRect(L - wl, B, L, B + wb), TRect(R, B, R + wr, B + wb)}};
}

// Serves both kinds of border, as the outer border's pointer converts to the inner border's type.
// Without ownColours every piece is black, whatever colours the border holds.
void PaintPieces(TCanvas* canvas, const BorderPieces& p, const TZuroRovaCellInnerBorder* border,
                 bool ownColours) {
    // The order has to match that of the pieces: four strips, then four corners.
    const TColor colours[8] = {
        border->EffectiveColorLeft(),       border->EffectiveColorTop(),
        border->EffectiveColorRight(),      border->EffectiveColorBottom(),
        border->EffectiveColorTopLeft(),    border->EffectiveColorTopRight(),
        border->EffectiveColorBottomLeft(), border->EffectiveColorBottomRight()};
    for (int i = 0; i < 8; ++i) {
        Fill(canvas, p.pieces[i], ownColours ? colours[i] : clBlack);
    }
}

} // namespace

void TZuroRovaPrinter::ScalePrintFont(TCanvas* canvas, const TFont* font, bool forceBlack,
                                      long double target, long double reference) {
    // The font's height in pixels of its own resolution, then in the
    // canvas's device pixels at the target scale; never below 1 pixel,
    // which a grid shrunk to fit many pages would otherwise reach.
    const int ownHeight = std::abs(font->GetHeight());
    long double deviceHeight = static_cast<long double>(ownHeight) * target;
    (void)reference;
    // The font goes on the canvas first, because the height and colour below are changes made to
    // the canvas's own font and would be lost if it were set afterwards.
    canvas->SetFont(const_cast<TFont*>(font));
    // Together with the step below, this keeps the height from exceeding the exact one. A height
    // of 13 at 4.3 is 55.9 and rounds to 56; 56 / 13 is more than 4.3, so it becomes 55. At 4.1 it
    // is 53.3, rounds to 53 and stays.
    int height = static_cast<int>(std::floor(deviceHeight + 0.5L));
    // Rounding up would make the text wider than its scaled cell.
    if (ownHeight > 0 && static_cast<long double>(height) / ownHeight > target && height > 1) {
        --height;
    }
    // A negative height means the height of the characters without the internal leading, so the
    // sign of the original height is dropped. A font height of 0 ends up as 1 pixel here.
    canvas->GetFont()->SetHeight(-std::max(1, height));
    if (forceBlack) {
        canvas->GetFont()->SetColor(clBlack);
    }
}

// The first option that applies decides: the cell's own colour, then the grid's colour for a
// normal cell or the fixed colour for a fixed one. If none applies, nothing is filled and the
// paper shows through. The painters here read cellFixed_ but do not set it, so it has to describe
// the current cell beforehand.
void TZuroRovaPrinter::FillBackground(const TRect& rect, TColor color) {
    if ((grid_.PrintOptions & TZuroRova::poUseCellColors) != 0) {
        Fill(canvas_, rect, color);
    } else if (!cellFixed_ && (grid_.PrintOptions & TZuroRova::poUseGridColor) != 0) {
        Fill(canvas_, rect, grid_.GetColor());
    } else if (cellFixed_ && (grid_.PrintOptions & TZuroRova::poUseFixedColor) != 0) {
        Fill(canvas_, rect, grid_.GetFixedColor());
    }
}

// Paints in layers, background first, then text, then picture, so a picture covers text where they
// meet. A null cell gets its background only. Margins narrow the room for the text, while
// background and picture use the whole rectangle.
void TZuroRovaPrinter::PrintText(const TRect& rect, TZuroRovaCell* cell, long double scaleX,
                                 long double scaleY, long double ratioX, long double ratioY,
                                 TColor color, TFont* font) {
    (void)ratioX;
    FillBackground(rect, color);
    if (!cell) {
        return;
    }
    // The text, rich or plain, and the picture.
    const WideString text = cell->GetPlainText();
    // Rich text is used only in RTF mode and only for a cell without a format; otherwise the
    // string stays empty and the plain text is drawn.
    const AnsiString rtf =
        grid_.RTFMode && cell->GetFormat().IsEmpty() ? cell->GetDisplayRTF() : AnsiString();
    const bool black = (grid_.PrintOptions & TZuroRova::poUseFontColors) == 0;
    if (!text.IsEmpty() || !rtf.IsEmpty()) {
        // 3. The margins, scaled; their rounding never adds up to more
        // than the exact sum.
        const auto margins = [](int a, int b, long double scale, int& ra, int& rb) {
            ra = Scaled(a, scale);
            rb = Scaled(b, scale);
            const long double exact = (a + b) * scale;
            if (ra + rb > exact) {
                (ra < 1 ? rb : ra) -= 1;
            }
        };
        int ml = 0, mr = 0, mt = 0, mb = 0;
        margins(grid_.CellMargins.Left, grid_.CellMargins.Right, scaleX, ml, mr);
        margins(grid_.CellMargins.Top, grid_.CellMargins.Bottom, scaleY, mt, mb);
        TRect t(rect.Left + ml, rect.Top + mt, rect.Right - mr, rect.Bottom - mb);
        const TAlignment align = cell->GetTextAlignment();
        const bool wordWrap = cell->GetWordWrap();
        const TTextLayout layout = cell->GetTextLayout();
        if (!rtf.IsEmpty()) {
            // 4. Rich text, zoomed by the fitting alone.
            TFont copy;
            // The colour is changed on a copy, so the caller's font keeps its own for the cells
            // that follow.
            copy.Assign(font);
            if (black) {
                copy.SetColor(clBlack);
            }
            double zoomX = 0.0;
            double zoomY = 0.0;
            // The rectangle is enlarged by the inverse of the zoom, so that zoom times rectangle
            // gives the original place again, up to rounding. With scale 3 and ratio 6 the zoom is
            // 0.5, and a left edge of 300 is passed as 600. When the vertical values are equal,
            // the rectangle is passed unchanged and both zooms stay 0.
            if (scaleY != ratioY) {
                zoomX = static_cast<double>(scaleX / ratioX);
                zoomY = static_cast<double>(scaleY / ratioY);
                t = TRect(static_cast<int>(std::lround(t.Left / scaleX * ratioX)),
                          static_cast<int>(std::lround(t.Top / scaleY * ratioY)),
                          static_cast<int>(std::lround(t.Right / scaleX * ratioX)),
                          static_cast<int>(std::lround(t.Bottom / scaleY * ratioY)));
            }
            DrawRTF(grid_.GetRichEdit(), &grid_, canvas_->GetHandle(), rtf, t, color, copy, align,
                    wordWrap, true, zoomX, zoomY);
            // DrawRTF worked on the device context directly, so the canvas has to select its own
            // font, pen and brush again before it next draws.
            canvas_->Refresh();
        } else {
            // 5. Plain text.
            ScalePrintFont(canvas_, font, black, scaleY, ratioY);
            // Without DT_NOPREFIX an ampersand in the text would be taken as an underline mark and
            // not printed.
            UINT flags = DT_NOPREFIX | (grid_.EndEllipsis ? DT_END_ELLIPSIS : 0);
            if (wordWrap) {
                // DT_EDITCONTROL also makes DrawText leave out a last line that is only partly
                // visible, which matters for the one-pixel correction below.
                flags |= DT_WORDBREAK | DT_EDITCONTROL;
            }
            // A right or centred text wider than its room prints from the
            // left, so that its beginning stays on the page.
            if (align != taLeftJustify) {
                // Measuring overwrites the rectangle, so it works on a copy. If t runs from 100 to
                // 180 and the text is 95 wide, m.Right becomes 195 and the text stays left
                // aligned. Word breaks are off here, so a wrapped text is judged by its unbroken
                // lines.
                TRect m = t;
                // Measured whole: an ellipsis would make every text fit.
                DrawWide(canvas_, text, m,
                         (flags & ~(DT_WORDBREAK | DT_END_ELLIPSIS)) | DT_CALCRECT | DT_NOCLIP);
                if (m.Right <= t.Right) {
                    flags |= align == taRightJustify ? DT_RIGHT : DT_CENTER;
                }
            }
            // DrawText honours its vertical alignment flags only for a single line, so for several
            // lines the top is worked out by hand from the measured height.
            if (wordWrap || HasCrLf(text)) {
                WideString measured = text;
                if (EndsWithCrLf(text)) {
                    // The space gives the empty last line a character, so that its height is
                    // counted. Only the measured copy gets it; the text drawn stays as it is.
                    measured += u' ';
                }
                const int h = MeasureHeight(canvas_, measured, t, flags);
                const int room = t.Height();
                // One pixel short is typical of rounding, and under DT_EDITCONTROL it could cost
                // the whole last line. With a height of 41 and room for 40, the top moves up by
                // one and the text fits.
                if (h - room == 1) {
                    t.Top -= 1;
                }
                // With room for 60 and a height of 40, centred text moves down by 10 and bottom
                // text by 20. Text taller than its room keeps its top, so the beginning is what
                // remains visible.
                if (layout == tlCenter && room > h) {
                    t.Top += (room - h) / 2;
                } else if (layout == tlBottom && room > h) {
                    t.Top = t.Bottom - h;
                }
            } else {
                flags |= DT_SINGLELINE;
                flags |= layout == tlTop ? DT_TOP : layout == tlCenter ? DT_VCENTER : DT_BOTTOM;
            }
            // Keeps the text from painting a box of the canvas's background colour over the fill
            // below it.
            SetBkMode(canvas_->GetHandle(), TRANSPARENT);
            DrawWide(canvas_, text, t, flags);
        }
    }
    // 6. The picture over the whole rectangle.
    TGraphic* graphic = cell->GetGraphic();
    if (graphic && !graphic->GetEmpty()) {
        PrintGraphic(rect, graphic, cell->GetGraphicAlignment(), cell->GetGraphicLayout(), scaleX,
                     scaleY);
    }
}

// Cuts a strip of the glyph's width off the side given by the alignment and leaves the rest to
// PrintText. A centred box cuts nothing off: the text then gets the whole rectangle, and the box
// is drawn on top of it.
void TZuroRovaPrinter::PrintCheckBox(const TRect& rect, bool checked, TAlignment alignment,
                                     long double scaleX, long double scaleY, long double ratioX,
                                     long double ratioY, TZuroRovaCell* cell, TColor color,
                                     TFont* font) {
    const int width = Scaled(CheckBoxGlyphWidth, scaleX);
    TRect box = rect;
    TRect textRect = rect;
    if (alignment == taLeftJustify) {
        box.Right = box.Left + width;
        textRect.Left = box.Right;
    } else if (alignment == taRightJustify) {
        box.Left = box.Right - width;
        textRect.Right = box.Left;
    } else {
        // In a cell 100 wide with a glyph of 26, the box runs from 37 to 63.
        box.Left += static_cast<int>(std::lround((rect.Width() - width) / 2.0));
        box.Right = box.Left + width;
    }
    // The strip needs its own fill, since PrintText fills only the rectangle it is given. The
    // frame is drawn last, because for a centred box PrintText fills the strip again.
    FillBackground(box, color);
    PrintText(textRect, cell, scaleX, scaleY, ratioX, ratioY, color, font);
    // The box as tall as the glyph, centred in the cell's height.
    const int side = std::min(width, rect.Height());
    RECT r{box.Left, rect.Top + (rect.Height() - side) / 2, box.Right,
           rect.Top + (rect.Height() - side) / 2 + side};
    DrawFrameControl(canvas_->GetHandle(), &r, DFC_BUTTON,
                     DFCS_BUTTONCHECK | DFCS_FLAT | (checked ? DFCS_CHECKED : 0));
}

// The text is drawn in whatever font the canvas holds, so the caller has to set and scale the font
// first. A null cell or an empty text leaves a bare button.
void TZuroRovaPrinter::PrintButton(const TRect& rect, TZuroRovaCell* cell) {
    RECT r{rect.Left, rect.Top, rect.Right, rect.Bottom};
    DrawFrameControl(canvas_->GetHandle(), &r, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_FLAT);
    const WideString text = cell ? cell->GetPlainText() : WideString();
    if (text.IsEmpty()) {
        return;
    }
    SetBkMode(canvas_->GetHandle(), TRANSPARENT);
    const UINT ellipsis = grid_.EndEllipsis ? DT_END_ELLIPSIS : 0;
    TRect t = rect;
    // Several lines cannot use DT_VCENTER, so they are centred by their measured height. If they
    // are as high as the button or higher, they start at its top.
    if (HasCrLf(text)) {
        WideString measured = text;
        if (EndsWithCrLf(text)) {
            measured += u' ';
        }
        const int h = MeasureHeight(canvas_, measured, t, DT_NOPREFIX);
        if (h < t.Height()) {
            t.Top += (t.Height() - h) / 2;
        }
        DrawWide(canvas_, text, t, DT_CENTER | DT_NOPREFIX | ellipsis);
    } else {
        DrawWide(canvas_, text, t, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | ellipsis);
    }
}

// A non-zero column gives a column heading with letters, whatever the row; column 0 gives the
// row's number. The corner, where both are 0, gets its background only.
void TZuroRovaPrinter::PrintSpreadsheetHeading(const TRect& rect, int col, int row, TFont* font,
                                               long double scaleY, long double ratioY) {
    // Either option is enough for the fill, unlike in FillBackground, and the colour then comes
    // from the heading style and not from a cell.
    if ((grid_.PrintOptions & (TZuroRova::poUseCellColors | TZuroRova::poUseFixedColor)) != 0) {
        Fill(canvas_, rect,
             (grid_.SpreadsheetOptions & TZuroRova::soExcelStyleHeadings) != 0
                 ? clBtnFace
                 : grid_.GetFixedColor());
    }
    if (col == 0 && row == 0) {
        return;
    }
    WideString text;
    UINT flags =
        DT_CENTER | DT_SINGLELINE | DT_NOPREFIX | (grid_.EndEllipsis ? DT_END_ELLIPSIS : 0);
    if (col != 0) {
        text = AnsiToWide(IntegerToAlpha(col));
        flags |= DT_VCENTER;
    } else {
        text = AnsiToWide(AnsiString(std::to_string(row).c_str()));
        flags |= DT_BOTTOM;
    }
    ScalePrintFont(canvas_, font, (grid_.PrintOptions & TZuroRova::poUseFontColors) == 0, scaleY,
                   ratioY);
    SetBkMode(canvas_->GetHandle(), TRANSPARENT);
    TRect r = rect;
    DrawWide(canvas_, text, r, flags);
}

// Draws the border inside the rectangle and then shrinks the caller's rectangle to what is left.
// It therefore has to run before the cell's content is painted, so that the content lands inside
// the border. A null cell, or a border with four zero widths, leaves the rectangle as it was.
void TZuroRovaPrinter::PrintInnerBorder(TRect& rect, TZuroRovaCell* cell, long double scaleX,
                                        long double scaleY) {
    const TZuroRovaCellInnerBorder* border = cell ? cell->ReadFInnerBorder() : nullptr;
    if (!border || (border->GetWidthLeft() == 0 && border->GetWidthTop() == 0 &&
                    border->GetWidthRight() == 0 && border->GetWidthBottom() == 0)) {
        return;
    }
    const int wl = Scaled(border->GetWidthLeft(), scaleX);
    const int wt = Scaled(border->GetWidthTop(), scaleY);
    const int wr = Scaled(border->GetWidthRight(), scaleX);
    const int wb = Scaled(border->GetWidthBottom(), scaleY);
    PaintPieces(canvas_, InnerPieces(rect, wl, wt, wr, wb), border,
                (grid_.PrintOptions & TZuroRova::poUseInnerBorderColors) != 0);
    // Uses the same rounded widths as the pieces, so no gap or overlap arises between border and
    // content. Widths of 1 at 4.2 become 4, and 0,0,100,40 becomes 4,4,96,36.
    rect = TRect(rect.Left + wl, rect.Top + wt, rect.Right - wr, rect.Bottom - wb);
}

// Paints outside the rectangle, on the area of the neighbouring cells, so a neighbour whose
// background is filled later covers it. The rectangle is not changed, unlike with the inner
// border.
void TZuroRovaPrinter::PrintOuterBorder(const TRect& rect, TZuroRovaCell* cell, long double scaleX,
                                        long double scaleY) {
    const TZuroRovaCellOuterBorder* border = cell ? cell->ReadFOuterBorder() : nullptr;
    if (!border) {
        return;
    }
    PaintPieces(canvas_,
                OuterPieces(rect, Scaled(border->GetWidthLeft(), scaleX),
                            Scaled(border->GetWidthTop(), scaleY),
                            Scaled(border->GetWidthRight(), scaleX),
                            Scaled(border->GetWidthBottom(), scaleY)),
                border, (grid_.PrintOptions & TZuroRova::poUseOuterBorderColors) != 0);
}

// Stretched, the picture fills the cell without regard to its proportions. Otherwise it keeps its
// own size times the two scales and is placed by the alignment and layout.
void TZuroRovaPrinter::PrintGraphic(const TRect& rect, TGraphic* graphic, TAlignment alignment,
                                    TTextLayout layout, long double scaleX, long double scaleY) {
    if (!graphic || graphic->GetEmpty()) {
        return;
    }
    TRect place = rect;
    if ((grid_.Options & pgoStretchImages) == 0) {
        const int w = Scaled(graphic->GetWidth(), scaleX);
        const int h = Scaled(graphic->GetHeight(), scaleY);
        // A picture larger than the cell gets an origin outside it: at a width of 160 in a cell
        // from 0 to 100, centring gives -30, and the clipping then cuts both sides equally.
        const int x = alignment == taLeftJustify    ? rect.Left
                      : alignment == taRightJustify ? rect.Right - w
                                                    : rect.Left + (rect.Width() - w) / 2;
        const int y = layout == tlTop      ? rect.Top
                      : layout == tlCenter ? rect.Top + (rect.Height() - h) / 2
                                           : rect.Bottom - h;
        place = TRect(x, y, x + w, y + h);
    }
    // The picture stays inside its cell.
    const int saved = SaveDC(canvas_->GetHandle());
    IntersectClipRect(canvas_->GetHandle(), rect.Left, rect.Top, rect.Right, rect.Bottom);
    canvas_->StretchDraw(place, graphic);
    RestoreDC(canvas_->GetHandle(), saved);
    // Restoring brings back the objects selected at the time of the save, so the canvas must
    // select its own again before it draws on.
    canvas_->Refresh();
}

// The grid's own painters, for callers that paint single cells.

void TZuroRova::ScalePrintFont(TCanvas* canvas, const TFont* font, bool forceBlack,
                               long double target, long double reference) {
    TZuroRovaPrinter::ScalePrintFont(canvas, font, forceBlack, target, reference);
}

// Builds a printer for this one call, so nothing but the canvas's state carries over from one cell
// to the next. The scales arrive by reference but are handed on by value, so the caller's numbers
// do not change.
void TZuroRova::PrintText(TCanvas* canvas, const TRect& rect, TZuroRovaCell* cell,
                          long double& scaleX, long double& scaleY, long double& ratioX,
                          long double& ratioY, TColor color, TFont* font) {
    TZuroRovaPrinter(*this, canvas)
        .PrintText(rect, cell, scaleX, scaleY, ratioX, ratioY, color, font);
}

void TZuroRova::PrintCheckBox(TCanvas* canvas, const TRect& rect, bool checked,
                              TAlignment alignment, long double& scaleX, long double& scaleY,
                              long double& ratioX, long double& ratioY, TZuroRovaCell* cell,
                              TColor color, TFont* font) {
    TZuroRovaPrinter(*this, canvas)
        .PrintCheckBox(rect, checked, alignment, scaleX, scaleY, ratioX, ratioY, cell, color, font);
}

// The scales do not affect the drawing; the rectangle has to be scaled already and the font set on
// the canvas.
void TZuroRova::PrintButton(TCanvas* canvas, const TRect& rect, TZuroRovaCell* cell,
                            long double& scaleX, long double& scaleY) {
    (void)scaleX;
    (void)scaleY;
    TZuroRovaPrinter(*this, canvas).PrintButton(rect, cell);
}

void TZuroRova::PrintSpreadsheetHeading(TCanvas* canvas, const TRect& rect, int col, int row,
                                        TFont* font, long double& scaleY, long double& ratioY) {
    TZuroRovaPrinter(*this, canvas).PrintSpreadsheetHeading(rect, col, row, font, scaleY, ratioY);
}

// The rectangle is passed through by reference, so the caller gets back the room left inside the
// border.
void TZuroRova::PrintInnerBorder(TCanvas* canvas, TRect& rect, TZuroRovaCell* cell,
                                 long double& scaleX, long double& scaleY) {
    TZuroRovaPrinter(*this, canvas).PrintInnerBorder(rect, cell, scaleX, scaleY);
}

void TZuroRova::PrintOuterBorder(TCanvas* canvas, const TRect& rect, TZuroRovaCell* cell,
                                 long double& scaleX, long double& scaleY) {
    TZuroRovaPrinter(*this, canvas).PrintOuterBorder(rect, cell, scaleX, scaleY);
}

void TZuroRova::PrintGraphic(TCanvas* canvas, const TRect& rect, TGraphic* graphic,
                             TAlignment alignment, TTextLayout layout, long double& scaleX,
                             long double& scaleY) {
    TZuroRovaPrinter(*this, canvas).PrintGraphic(rect, graphic, alignment, layout, scaleX, scaleY);
}
