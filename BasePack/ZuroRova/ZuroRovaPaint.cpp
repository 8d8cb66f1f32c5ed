// The grid paints every cell itself: the base calls DrawCell for each
// position its paint meets, and the grid draws that position's grid lines,
// background, text or button, heading look, indicators, picture, check box,
// borders and selection frame. A position takes its look from its cell
// object, else its column object, else the grid, so untouched positions
// cost no allocation. A merged cell paints its whole span at every position
// it covers; the clip exclusions keep it off the fixed bands and keep the
// later positions of the span from painting it again.

#include "ZuroRova.h"
#include "ZuroRovaA1.h"
#include "ZuroRovaCellDraw_p.h"
#include "ZuroRovaControl_p.h"
#include "ZuroRovaRTF.h"
#include "ZuroRovaSelection.h"
#include "ZuroRova_p.h"
#include "platform/gui/WinControls.h"

#include <algorithm>
#include <string>
#include <vector>

namespace zurorova_detail {

bool HasCrLf(const WideString& text) {
    return text.view().find(u"\r\n") != std::u16string_view::npos;
}

bool EndsWithCrLf(const WideString& text) {
    return text.view().ends_with(u"\r\n");
}

void FillWith(HDC dc, const TRect& r, TColor colour) {
    if (r.Left >= r.Right || r.Top >= r.Bottom) {
        return;
    }
    HBRUSH brush = CreateSolidBrush(ColorToRGB(colour));
    RECT rr{r.Left, r.Top, r.Right, r.Bottom};
    FillRect(dc, &rr, brush);
    DeleteObject(brush);
}

int DrawWide(TCanvas* canvas, const WideString& text, TRect& r, UINT flags) {
    return DrawTextWide(canvas->GetHandle(), text.c_bstr(), static_cast<int>(text.Length()), &r,
                        flags);
}

int MeasureHeight(TCanvas* canvas, const WideString& text, const TRect& r, UINT flags) {
    TRect m = r;
    return DrawWide(canvas, text, m, (flags | DT_CALCRECT | DT_NOCLIP) & ~DT_MODIFYSTRING);
}

} // namespace zurorova_detail

using namespace zurorova_detail;

namespace {

constexpr TColor kHeading2000 = RGB(212, 208, 200);
constexpr TColor kHeadingXP = RGB(239, 237, 222);
constexpr TColor kHeadingXPPartly = RGB(193, 210, 238);
constexpr TColor kHeadingLine = RGB(128, 128, 128);
constexpr TColor kHeadingLineXPPartly = RGB(49, 106, 197);
constexpr TColor kHeadingLineXPWhole = RGB(206, 149, 58);
constexpr TColor kSortShadow = RGB(128, 128, 128);
constexpr TColor kSortHighlightOnWhite = RGB(192, 192, 192);
constexpr uint32_t kButtonPushed = 0x80000000u;

TRect Inflated(const TRect& r, int d) {
    return TRect(r.Left - d, r.Top - d, r.Right + d, r.Bottom + d);
}

TRect Shifted(const TRect& r, int dx, int dy) {
    return TRect(r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy);
}

void DrawButtonCaption(TCanvas* canvas, const WideString& text, TRect r, bool endEllipsis,
                       bool disabled) {
    if (text.IsEmpty()) {
        return;
    }
    canvas->GetBrush()->SetStyle(bsClear);
    SetBkMode(canvas->GetHandle(), TRANSPARENT);
    const UINT ellipsis = endEllipsis ? DT_END_ELLIPSIS : 0;
    UINT flags = 0;
    if (!HasCrLf(text)) {
        flags = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | ellipsis;
    } else {
        WideString measured = text;
        if (EndsWithCrLf(text)) {
            measured += u' ';
        }
        TRect m = r;
        DrawWide(canvas, measured, m, DT_CALCRECT | DT_NOCLIP | DT_NOPREFIX);
        const int spare = r.Height() - m.Height();
        if (spare > 0) {
            r.Top += spare / 2;
        }
        flags = DT_CENTER | DT_NOPREFIX | ellipsis;
    }
    if (disabled) {
        const TColor saved = canvas->GetFont()->GetColor();
        TRect moved = r;
        moved.Left += 1;
        moved.Top += 1;
        moved.Right += 1;
        moved.Bottom += 1;
        canvas->GetFont()->SetColor(clBtnHighlight);
        DrawWide(canvas, text, moved, flags);
        canvas->GetFont()->SetColor(clBtnShadow);
        DrawWide(canvas, text, r, flags);
        canvas->GetFont()->SetColor(saved);
        return;
    }
    DrawWide(canvas, text, r, flags);
}

void Line(TCanvas* canvas, TColor colour, int x1, int y1, int x2, int y2) {
    canvas->GetPen()->SetColor(colour);
    canvas->MoveTo(x1, y1);
    canvas->LineTo(x2, y2);
}

void DrawCellButton(TCanvas* canvas, const TRect& rect, const WideString& text, bool endEllipsis,
                    bool focusFrame, bool enabled, bool pushed, TColor buttonColor) {
    TRect r = rect;
    canvas->GetPen()->SetWidth(1);
    canvas->GetPen()->SetStyle(psSolid);
    if (focusFrame) {
        canvas->GetPen()->SetColor(clWindowFrame);
        canvas->GetBrush()->SetStyle(bsClear);
        canvas->Rectangle(r);
        r = Inflated(r, -1);
    }
    if (pushed) {
        canvas->GetPen()->SetColor(clBtnShadow);
        canvas->GetBrush()->SetStyle(bsSolid);
        canvas->GetBrush()->SetColor(buttonColor);
        canvas->Rectangle(r);
        r = Inflated(r, -1);
        r = Shifted(r, 1, 1);
    } else {
        const auto bevel = [&](TColor light, TColor dark) {
            Line(canvas, light, r.Left, r.Top, r.Left, r.Bottom - 1);
            Line(canvas, light, r.Left, r.Top, r.Right - 1, r.Top);
            Line(canvas, dark, r.Left, r.Bottom - 1, r.Right, r.Bottom - 1);
            Line(canvas, dark, r.Right - 1, r.Top, r.Right - 1, r.Bottom);
            r = Inflated(r, -1);
        };
        bevel(clBtnHighlight, clBlack);
        bevel(cl3DLight, clBtnShadow);
        canvas->GetBrush()->SetStyle(bsSolid);
        canvas->GetBrush()->SetColor(buttonColor);
        canvas->FillRect(r);
    }
    DrawButtonCaption(canvas, text, r, endEllipsis, !enabled);
    if (focusFrame) {
        canvas->GetPen()->SetColor(clWindowFrame);
        canvas->GetBrush()->SetStyle(bsSolid);
        canvas->GetBrush()->SetColor(buttonColor);
        TRect f = rect;
        f = Inflated(f, -4);
        canvas->DrawFocusRect(f);
    }
}

// state: 0 unchecked, 1 checked, 2 grayed.
void DrawCellCheckBox(TCanvas* canvas, const TRect& rect, int state, bool pushed, bool enabled) {
    const int left = rect.Left + (rect.Width() - CheckBoxGlyphWidth) / 2;
    const int top = rect.Top + (rect.Height() - CheckBoxGlyphHeight) / 2;
    RECT box{left, top, left + CheckBoxGlyphWidth, top + CheckBoxGlyphHeight};
    UINT flags = DFCS_BUTTONCHECK;
    if (state == 1) {
        flags |= DFCS_CHECKED;
    } else if (state == 2) {
        flags |= DFCS_CHECKED | DFCS_BUTTON3STATE;
    }
    if (!enabled) {
        flags |= DFCS_INACTIVE;
    }
    if (pushed) {
        flags |= DFCS_PUSHED;
    }
    DrawFrameControl(canvas->GetHandle(), &box, DFC_BUTTON, flags);
}

} // namespace

// ---------------------------------------------------------------------------
// What one position is painted with

struct TZuroRova::TPaintState {
    int col = 0;
    int row = 0;
    TRect rect;
    TGridDrawState state;
    TZuroRovaCell* cell = nullptr;
    TZuroRovaColumn* column = nullptr;
    int startCol = 0;
    int startRow = 0;
    int endCol = 0;
    int endRow = 0;
    bool fixed = false;
    bool fixedRow = false;
    bool current = false;
    bool button = false;
    bool enabled = false;
    bool checkBox = false;
    TColor color = clWindow;
    TColor buttonColor = clBtnFace;
    TFont font;
    // Heading flags.
    bool heading = false;
    bool partly = false;
    bool whole = false;
    bool focused = false;
    bool editorHere = false;
    TRect cr; // inside the grid lines, the whole span
    TRect c;  // inside the inner border
    TCanvas* canvas = nullptr;
};

void TZuroRova::GetDrawState(int col, int row, TGridDrawState& state, TColor& color, TFont* font) {
    if (OnGetDrawState) {
        Guarded([&] { OnGetDrawState(this, col, row, state, color, font); });
    }
}

void TZuroRova::DoExcludeClipRect(int left, int top, int right, int bottom) {
    ExcludeClipRect(GetCanvas()->GetHandle(), left, top, right, bottom);
}

TRichEdit* TZuroRova::GetRichEdit() {
    if (IsDesigning()) {
        return nullptr;
    }
    if (!richEdit_) {
        richEdit_ = new TRichEdit(this);
        richEdit_->SetVisible(false);
        richEdit_->SetParent(this);
    }
    return richEdit_;
}

void TZuroRova::SetBounds(int left, int top, int width, int height) {
    TCustomGrid::SetBounds(left, top, width, height);
    if ((SpreadsheetOptions & TZuroRova::soExcelStyleSelection) != 0 &&
        GetAnchors().Contains(akBottom)) {
        Invalidate();
    }
}

// The attributes a position paints with: its cell's, else its column's (the
// fixed-rows variant in fixed rows), else the grid's; the draw-state event
// has the last word.
void TZuroRova::ReadPaintAttributes(TPaintState& p, bool inFixedCols, TGridDrawState& state) {
    const int col = p.col;
    const int row = p.row;
    const bool inFixedRows = row < fixedRows_;
    p.cell = ReadCell(col, row);
    p.column = ReadColumn(col);
    p.fixedRow = inFixedRows;
    p.startCol = p.endCol = col;
    p.startRow = p.endRow = row;
    const bool headingRow = row < HeadersOffset();
    if (TZuroRovaCell* cell = p.cell) {
        if (cell->GetStartCol() >= 0 && cell->GetStartRow() >= 0) {
            p.startCol = cell->GetStartCol();
            p.startRow = cell->GetStartRow();
            p.endCol = cell->GetEndCol();
            p.endRow = cell->GetEndRow();
        }
        p.fixed = cell->GetFixed();
        p.current = IsCurrentCell(cell);
        p.color = cell->GetColor();
        p.button = cell->GetButton();
        p.enabled = cell->GetEnabled();
        p.checkBox = cell->GetCheckBox();
        p.buttonColor = cell->GetButtonColor();
        p.font.Assign(&cell->CalcFont());
    } else {
        p.fixed = inFixedCols || inFixedRows;
        p.current = col == GetCol() && row == GetRow();
        if (const TZuroRovaColumn* column = p.column) {
            const TZuroRovaColumnValues& v = inFixedRows ? column->FixedRows : column->Normal;
            const bool applies = !inFixedRows || !headingRow;
            p.color = column->GetColor(inFixedRows);
            p.button = applies && v.Button;
            p.enabled = applies && v.Enabled;
            p.checkBox = applies && v.CheckBox;
            p.buttonColor = column->GetButtonColor(inFixedRows);
            p.font.Assign(&column->CalcFont(inFixedRows));
        } else {
            p.color = p.fixed ? GetFixedColor() : GetColor();
            p.font.Assign(GetFont());
        }
    }
    if (p.fixed) {
        state << gdFixed;
    }
    GetDrawState(col, row, state, p.color, &p.font);
    p.state = state;
    p.focused = Focused();
}

// Paints the cell's inner border inside its client rectangle and leaves in
// p.c the room within it.
void TZuroRova::PaintInnerBorder(TPaintState& p) {
    HDC dc = p.canvas->GetHandle();
    p.c = p.cr;
    const TZuroRovaCellInnerBorder* inner = p.cell ? p.cell->ReadFInnerBorder() : nullptr;
    if (inner && (!p.editorHere || (EditorOptions & eoPreserveInnerBorders) != 0)) {
        const int wl = inner->GetWidthLeft();
        const int wt = inner->GetWidthTop();
        const int wr = inner->GetWidthRight();
        const int wb = inner->GetWidthBottom();
        const int L = p.cr.Left;
        const int T = p.cr.Top;
        const int R = p.cr.Right;
        const int B = p.cr.Bottom;
        const auto piece = [&](const TRect& r, TColor colour) {
            if (r.Left < r.Right && r.Top < r.Bottom) {
                FillWith(dc, r, colour);
                return true;
            }
            return false;
        };
        if (piece(TRect(L, T + wt, L + wl, B - wb), inner->EffectiveColorLeft())) {
            p.c.Left = L + wl;
        }
        if (piece(TRect(L + wl, T, R - wr, T + wt), inner->EffectiveColorTop())) {
            p.c.Top = T + wt;
        }
        if (piece(TRect(R - wr, T + wt, R, B - wb), inner->EffectiveColorRight())) {
            p.c.Right = R - wr;
        }
        if (piece(TRect(L + wl, B - wb, R - wr, B), inner->EffectiveColorBottom())) {
            p.c.Bottom = B - wb;
        }
        piece(TRect(L, T, L + wl, T + wt), inner->EffectiveColorTopLeft());
        piece(TRect(R - wr, T, R, T + wt), inner->EffectiveColorTopRight());
        piece(TRect(L, B - wb, L + wl, B), inner->EffectiveColorBottomLeft());
        piece(TRect(R - wr, B - wb, R, B), inner->EffectiveColorBottomRight());
    }
}

void TZuroRova::DrawCell(int col, int row, const TRect& rect, TGridDrawState state) {
    TPaintState p;
    p.canvas = GetCanvas();
    p.col = col;
    p.row = row;
    p.rect = rect;
    TCanvas* canvas = p.canvas;
    const int fixedCols = GetFixedCols();
    const int fixedRows = fixedRows_;
    const TRect client = GetClientRect();

    // 1. Keep a merged cell that reaches under a fixed band off it.
    const int leftX = GetX(TCustomGrid::GetLeftCol());
    const int topY = GetY(TCustomGrid::GetTopRow());
    const bool inFixedCols = col < fixedCols;
    const bool inFixedRows = row < fixedRows;
    if ((!inFixedCols || !inFixedRows) && (fixedCols > 0 || fixedRows > 0)) {
        DoExcludeClipRect(0, 0, leftX, topY);
    }
    if (fixedRows > 0 && !inFixedRows) {
        DoExcludeClipRect(0, 0, client.Right, topY);
    }
    if (fixedCols > 0 && !inFixedCols && !inFixedRows) {
        DoExcludeClipRect(0, 0, leftX, client.Bottom);
    }

    // 2. The attributes: cell, else column, else grid.
    ReadPaintAttributes(p, inFixedCols, state);

    // 3. The client rectangle and the heading flags.
    p.cr = CellClientRect(p.cell, col, row);
    const bool visualize = VisualizeSelection();
    p.heading = GetSpreadsheetHeaders() && (col == 0 || row == 0);
    const bool highlight = p.heading &&
                           (SpreadsheetOptions & TZuroRova::soExcelStyleHeadingHighlight) != 0 &&
                           visualize;
    const bool corner = col == 0 && row == 0;
    const int colCount = GetColCount();
    const int rowCount = GetRowCount();
    if (highlight && !corner) {
        p.partly = (col == 0 && selection_->IsRowSelected(row)) ||
                   (row == 0 && selection_->IsColSelected(col));
        p.whole = (col == 0 && selection_->IsEntireRowSelected(row) && colCount != 2) ||
                  (row == 0 && selection_->IsEntireColSelected(col) && rowCount != 2);
    } else if (highlight) {
        p.whole = selection_->IsEverythingSelected() && colCount != 2 && rowCount != 2;
    }
    if (p.whole) {
        p.partly = false;
    }
    const bool excelHeading =
        p.heading && (SpreadsheetOptions & TZuroRova::soExcelStyleHeadings) != 0;
    HDC dc = canvas->GetHandle();
    const TZuroRovaCellOuterBorder* outer = p.cell ? p.cell->ReadFOuterBorder() : nullptr;

    // 4. and 5. The bottom and right grid lines of the position.
    const auto headingLine = [&]() {
        if (Use2000Style()) {
            return p.whole ? clWhite : kHeadingLine;
        }
        return p.partly ? kHeadingLineXPPartly : p.whole ? kHeadingLineXPWhole : kHeadingLine;
    };
    const int rowLine = RowGridLineWidth(row);
    if ((Options & (p.fixed ? pgoFixedHorzLine : pgoHorzLine)) != 0 && rowLine > 0 &&
        row == p.endRow) {
        TRect line(rect.Left, rect.Bottom - rowLine, rect.Right, rect.Bottom);
        if (outer) {
            line = Shifted(line, 0, outer->GetWidthBottom());
        }
        FillWith(dc, line, excelHeading ? headingLine() : GridLineColorBottom(p.endCol, p.endRow));
    }
    const int colLine = ColumnGridLineWidth(col);
    if ((Options & (p.fixed ? pgoFixedVertLine : pgoVertLine)) != 0 && colLine > 0 &&
        col == p.endCol) {
        TRect line(rect.Right - colLine, rect.Top, rect.Right, rect.Bottom);
        if (outer) {
            line = Shifted(line, outer->GetWidthRight(), 0);
        }
        FillWith(dc, line, excelHeading ? headingLine() : GridLineColorRight(p.endCol, p.endRow));
    }

    // 6.
    if (p.cr.IsEmpty()) {
        return;
    }
    if (rect.Left < p.cr.Left) {
        p.cr = Shifted(p.cr, rect.Left - p.cr.Left, 0);
    }

    // 7. An application edit control lower than the cell (a combo box, a
    // picker keeps its own height) covers only its top: the rest shows the
    // cell's colour, as the content below may not be painted.
    p.editorHere = host_->EditorMode() && p.current;
    if (p.editorHere) {
        TWinControl* lent = control_->editor.editControl;
        if (lent != nullptr && lent->HandleAllocated() &&
            IsWindowVisible(lent->GetHandle()) != FALSE && lent->GetHeight() < p.cr.Height()) {
            FillWith(dc, TRect(p.cr.Left, p.cr.Top + lent->GetHeight(), p.cr.Right, p.cr.Bottom),
                     p.color);
        }
    }

    // 8. The inner border.
    PaintInnerBorder(p);

    // 9. The content, unless the editor covers the cell.
    const bool editorCovers = p.editorHere && p.focused && GetAsyncKeyState(VK_LBUTTON) >= 0;
    if (!editorCovers) {
        PaintContent(p);
    }

    // 10. This cell's own outer border: its right and bottom sides.
    PaintOwnBorder(p);
    if (editorCovers) {
        return;
    }
    // 12. The borders of the cells around that reach into this one.
    PaintNeighbourBorders(p);

    // 13. The focus rectangle.
    const bool current = p.current;
    if ((SpreadsheetOptions & TZuroRova::soExcelStyleSelection) == 0 &&
        (Options & pgoDrawFocusRectangle) != 0 && (Options & pgoRowSelect) == 0 && current &&
        (p.focused || IsDesigning()) && !p.button) {
        canvas->GetBrush()->SetStyle(bsSolid);
        canvas->GetBrush()->SetColor(p.color);
        const TColor saved = canvas->GetFont()->GetColor();
        canvas->GetFont()->SetColor(clBlack);
        canvas->DrawFocusRect(p.cr);
        canvas->GetFont()->SetColor(saved);
    }

    // 14. The frame around a one-rectangle selection.
    if ((SpreadsheetOptions & TZuroRova::soExcelStyleSelection) != 0 && visualize) {
        PaintSelectionFrame(p);
    }

    // 15. The later positions of a merged cell leave what this one painted.
    if (p.startCol != p.endCol || p.startRow != p.endRow) {
        DoExcludeClipRect(rect.Left, rect.Top, rect.Right, rect.Bottom);
    }
}

void TZuroRova::PaintContent(TPaintState& p) {
    TCanvas* canvas = p.canvas;
    const int col = p.col;
    const int row = p.row;
    const bool excelHeading =
        p.heading && (SpreadsheetOptions & TZuroRova::soExcelStyleHeadings) != 0;
    // 9.1
    canvas->SetFont(&p.font);
    // 9.2
    bool selected =
        VisualizeSelection() &&
        (p.cell ? selection_->Contains(p.cell) : selection_->IsCoordSelected(col, row)) &&
        !p.button;
    if ((Options & (pgoDrawFocusSelected | pgoRowSelect)) == 0 && p.current &&
        (p.focused || IsDesigning())) {
        selected = false;
    }
    // 9.3
    TColor brush = p.color;
    if (selected) {
        brush = p.cell ? p.cell->GetSelectedColor() : SelectionColor;
        canvas->GetFont()->SetColor(p.cell ? p.cell->GetSelectedFontColor() : SelectionFontColor);
    } else if (excelHeading) {
        if (p.whole) {
            brush = clBlack;
            canvas->GetFont()->SetColor(clWhite);
        } else if (Use2000Style()) {
            brush = kHeading2000;
        } else {
            brush = p.partly ? kHeadingXPPartly : kHeadingXP;
        }
    }
    canvas->GetBrush()->SetStyle(bsSolid);
    canvas->GetBrush()->SetColor(brush);
    // 9.4
    if (!p.button) {
        if (p.current && (Options & pgoRowSelect) == 0 &&
            (SpreadsheetOptions & TZuroRova::soExcelStyleSelection) != 0 && VisualizeSelection() &&
            selection_->IsMultiple()) {
            canvas->GetPen()->SetWidth(1);
            canvas->GetPen()->SetStyle(psSolid);
            canvas->GetPen()->SetColor(clWhite);
            canvas->Rectangle(p.c);
            p.c = Inflated(p.c, -1);
            canvas->GetPen()->SetColor(clBlack);
            canvas->Rectangle(p.c);
        } else {
            canvas->FillRect(p.c);
        }
    }
    // 9.5
    const WideString text = p.cell ? p.cell->GetPlainText() : WideString();
    const AnsiString rtf = p.cell && RTFMode ? p.cell->GetDisplayRTF() : AnsiString();
    // 9.6 A button shows its caption and nothing else.
    if (p.button) {
        const bool focusFrame = (Options & pgoDrawFocusRectangle) != 0 &&
                                (Options & pgoRowSelect) == 0 && p.current &&
                                (p.focused || IsDesigning());
        const bool pushed = p.cell && p.cell->FlagEnabled(kButtonPushed);
        DrawCellButton(canvas, p.c, text, EndEllipsis, focusFrame, p.enabled, pushed,
                       p.buttonColor);
        return;
    }
    if (!text.IsEmpty() || !rtf.IsEmpty()) {
        // 9.7
        PaintText(p, text, rtf);
    } else if (GetSpreadsheetHeaders()) {
        // 9.8 Column letters and row numbers; hidden lines keep theirs.
        WideString heading;
        UINT flags = DT_CENTER | DT_SINGLELINE | DT_NOPREFIX;
        if (row == 0 && col > 0) {
            heading = AnsiToWide(IntegerToAlpha(ColumnAbsoluteNumber(col)));
            flags |= DT_VCENTER;
        } else if (col == 0 && row > 0) {
            heading = AnsiToWide(AnsiString(std::to_string(RowAbsoluteNumber(row)).c_str()));
            flags |= DT_BOTTOM;
        }
        if (!heading.IsEmpty()) {
            if (EndEllipsis) {
                flags |= DT_END_ELLIPSIS;
            }
            if (Use2000Style() && (p.partly || p.whole)) {
                TFontStyles styles = canvas->GetFont()->GetStyle();
                styles << fsBold;
                canvas->GetFont()->SetStyle(styles);
            }
            SetBkMode(canvas->GetHandle(), TRANSPARENT);
            TRect r = p.cr;
            DrawWide(canvas, heading, r, flags);
        }
    }
    // 9.9
    PaintHeadingEdges(p);
    // 9.10
    const TZuroRovaColumn* column = p.column;
    if (SortIndicator && col == GetSortColumn() && p.endRow == fixedRows_ - 1 &&
        (!column || column->Sortable)) {
        DrawSortIndicator(p.cr);
    }
    // 9.11
    if (GetShowHint() && (SpreadsheetOptions & TZuroRova::soExcelStyleComments) != 0 && p.cell &&
        !p.cell->GetHint().IsEmpty()) {
        DrawCommentIndicator(p.cr);
    }
    // 9.13's alignment, which the picture makes room for too.
    TAlignment boxAlign = taCenter;
    if (p.cell) {
        boxAlign = p.cell->GetCheckBoxAlignment();
    } else if (p.column) {
        boxAlign =
            p.fixedRow ? p.column->FixedRows.CheckBoxAlignment : p.column->Normal.CheckBoxAlignment;
    }
    // 9.12
    TGraphic* graphic = p.cell ? p.cell->GetGraphic() : nullptr;
    if (graphic && !graphic->GetEmpty() && !(host_->EditorMode() && p.current)) {
        TRect pic = p.c;
        const TAlignment align = p.cell->GetGraphicAlignment();
        if (p.checkBox && boxAlign == taLeftJustify && align == taLeftJustify) {
            pic.Left += CheckBoxGlyphWidth;
        } else if (p.checkBox && boxAlign == taRightJustify && align == taRightJustify) {
            pic.Right -= CheckBoxGlyphWidth;
        }
        if ((Options & pgoStretchImages) != 0) {
            canvas->StretchDraw(pic, graphic);
        } else {
            const int w = graphic->GetWidth();
            const int h = graphic->GetHeight();
            const int x = align == taLeftJustify    ? pic.Left
                          : align == taRightJustify ? pic.Right - w
                                                    : pic.Left + (pic.Width() - w) / 2;
            const TTextLayout layout = p.cell->GetGraphicLayout();
            const int y = layout == tlTop      ? pic.Top
                          : layout == tlCenter ? pic.Top + (pic.Height() - h) / 2
                                               : pic.Bottom - h;
            canvas->Draw(x, y, graphic);
        }
    }
    // 9.13
    if (p.checkBox) {
        TRect b = p.c;
        if (boxAlign == taLeftJustify) {
            b.Right = std::min(b.Left + CheckBoxGlyphWidth, b.Right);
        } else if (boxAlign == taRightJustify) {
            b.Left = std::max(b.Right - CheckBoxGlyphWidth, b.Left);
        } else {
            b.Left = std::max(b.Left + (b.Width() - CheckBoxGlyphWidth) / 2, b.Left);
            b.Right = std::min(b.Left + CheckBoxGlyphWidth, b.Right);
        }
        bool checked = false;
        if (p.cell) {
            checked = p.cell->GetCheckBoxChecked();
        } else if (p.column) {
            checked =
                p.fixedRow ? p.column->FixedRows.CheckBoxChecked : p.column->Normal.CheckBoxChecked;
        }
        const bool pushed = p.cell && p.cell->FlagEnabled(kButtonPushed);
        DrawCellCheckBox(canvas, b, checked ? 1 : 0, pushed, p.enabled);
    }
}

void TZuroRova::PaintText(TPaintState& p, const WideString& text, const AnsiString& rtf) {
    TCanvas* canvas = p.canvas;
    TZuroRovaCell* cell = p.cell; // text comes only from a cell
    TRect t = p.c;
    t.Top += CellMargins.Top;
    t.Bottom -= CellMargins.Bottom;
    if (SortIndicator && p.col == GetSortColumn() && p.endRow == fixedRows_ - 1) {
        t.Right -= 8;
    }
    const TAlignment align = cell->GetTextAlignment();
    if (p.checkBox) {
        const TAlignment boxAlign = cell->GetCheckBoxAlignment();
        if (boxAlign == taLeftJustify && align == taLeftJustify) {
            t.Left += CheckBoxGlyphWidth;
        } else if (boxAlign == taRightJustify && align == taRightJustify) {
            t.Right -= CheckBoxGlyphWidth;
        }
    }
    const bool wordWrap = cell->GetWordWrap();
    const TTextLayout layout = cell->GetTextLayout();
    UINT flags = DT_NOPREFIX | (EndEllipsis ? DT_END_ELLIPSIS : 0);
    const auto inner = [&]() {
        TRect r = t;
        r.Left += CellMargins.Left;
        r.Right -= CellMargins.Right;
        return r;
    };
    const auto moveTop = [&](int h) {
        if (layout == tlBottom) {
            if (t.Bottom - h > t.Top) {
                t.Top = t.Bottom - h;
            }
        } else if (layout == tlCenter && t.Height() - h > 0) {
            t.Top += (t.Height() - h) / 2;
        }
    };
    if (rtf.IsEmpty()) {
        // A right or centred text that does not fit is drawn from the left,
        // so that its beginning stays in view.
        if (align != taLeftJustify) {
            TRect m = inner();
            const int available = m.Right;
            DrawWide(canvas, text, m, flags | DT_CALCRECT | DT_NOCLIP);
            if (m.Right <= available) {
                flags |= align == taRightJustify ? DT_RIGHT : DT_CENTER;
            }
        }
        if (!HasCrLf(text)) {
            if (wordWrap) {
                flags |= DT_WORDBREAK | DT_EDITCONTROL;
                if (layout != tlTop) {
                    moveTop(MeasureHeight(canvas, text, inner(), flags));
                }
            } else {
                flags |= DT_SINGLELINE;
                flags |= layout == tlTop ? DT_TOP : layout == tlCenter ? DT_VCENTER : DT_BOTTOM;
            }
        } else {
            if (wordWrap) {
                flags |= DT_WORDBREAK | DT_EDITCONTROL;
            }
            if (layout != tlTop) {
                WideString measured = text;
                if (EndsWithCrLf(text)) {
                    measured += u' ';
                }
                moveTop(MeasureHeight(canvas, measured, inner(), flags));
            }
        }
    }
    SetBkMode(canvas->GetHandle(), TRANSPARENT);
    if (p.heading && Use2000Style() && (p.partly || p.whole)) {
        TFontStyles styles = canvas->GetFont()->GetStyle();
        styles << fsBold;
        canvas->GetFont()->SetStyle(styles);
    }
    t = inner();
    if (!rtf.IsEmpty()) {
        DrawRTF(GetRichEdit(), this, canvas->GetHandle(), rtf, t, canvas->GetBrush()->GetColor(),
                *canvas->GetFont(), align, wordWrap, p.enabled, 1.0, 1.0);
        // The rich edit selected its own font into the context.
        canvas->Refresh();
        return;
    }
    const auto draw = [&](TRect r) {
        if (!OnDisplayText) {
            DrawWide(canvas, text, r, flags);
            return;
        }
        // The drawing may write the shortened text, ellipsis included, into
        // a buffer four characters longer.
        std::u16string buffer(text.view());
        buffer.append(4, u'\0');
        RECT rr{r.Left, r.Top, r.Right, r.Bottom};
        DrawTextW(canvas->GetHandle(), buffer.data(), static_cast<int>(text.Length()), &rr,
                  flags | DT_MODIFYSTRING);
        buffer.resize(std::char_traits<char16_t>::length(buffer.c_str()));
        const WideString shown{std::u16string(buffer)};
        Guarded([&] { OnDisplayText(this, cell, shown); });
    };
    if (!p.enabled) {
        const TColor saved = canvas->GetFont()->GetColor();
        canvas->GetFont()->SetColor(clBtnHighlight);
        draw(TRect(t.Left + 1, t.Top + 1, t.Right, t.Bottom));
        SetBkMode(canvas->GetHandle(), TRANSPARENT);
        canvas->GetFont()->SetColor(clBtnShadow);
        draw(t);
        canvas->GetFont()->SetColor(saved);
        return;
    }
    draw(t);
}

void TZuroRova::PaintHeadingEdges(TPaintState& p) {
    HDC dc = p.canvas->GetHandle();
    const bool excelHeading =
        p.heading && (SpreadsheetOptions & TZuroRova::soExcelStyleHeadings) != 0;
    const auto edge = [&](TRect e, UINT kind, UINT sides) {
        RECT r{e.Left, e.Top, e.Right, e.Bottom};
        DrawEdge(dc, &r, kind, sides);
    };
    if (excelHeading) {
        if (!Use2000Style() || p.whole) {
            return;
        }
        TRect e = p.cr;
        if ((Options & pgoFixedVertLine) != 0) {
            e.Right += ColumnGridLineWidth(p.col);
        }
        if ((Options & pgoFixedHorzLine) != 0) {
            e.Bottom += RowGridLineWidth(p.row);
        }
        if (p.partly) {
            edge(e, EDGE_RAISED, BF_RECT);
        } else if (p.col > 0) {
            edge(e, BDR_RAISEDINNER, BF_LEFT);
        } else if (p.row > 0) {
            edge(e, BDR_RAISEDINNER, BF_TOP);
        } else {
            edge(e, BDR_RAISEDINNER, BF_LEFT | BF_TOP);
        }
        return;
    }
    if (!p.state.Contains(gdFixed) || !GetCtl3D()) {
        return;
    }
    if ((Options & pgoDrawFocusRectangle) != 0 && (Options & pgoRowSelect) == 0 && p.current &&
        p.focused) {
        return;
    }
    UINT set1 = 0;
    UINT set2 = 0;
    if ((Options & pgoFixedVertLine) != 0) {
        set1 |= BF_RIGHT;
        set2 |= BF_LEFT;
    }
    if ((Options & pgoFixedHorzLine) != 0) {
        set1 |= BF_BOTTOM;
        set2 |= BF_TOP;
    }
    if (set1 == 0 && set2 == 0) {
        return;
    }
    TRect e = p.cr;
    if ((set1 & BF_RIGHT) == 0) {
        e.Right += ColumnGridLineWidth(p.col);
    } else if ((set1 & BF_BOTTOM) == 0) {
        e.Bottom += RowGridLineWidth(p.row);
    }
    if (p.heading && (SpreadsheetOptions & TZuroRova::soExcelStyleHeadingHighlight) != 0 &&
        (p.col == GetCol() || p.row == GetRow())) {
        e.Left -= 1;
        e.Top -= 1;
        edge(e, EDGE_RAISED, BF_RECT);
        return;
    }
    edge(e, BDR_RAISEDINNER, set1);
    edge(e, BDR_RAISEDINNER, set2);
}

void TZuroRova::PaintOwnBorder(TPaintState& p) {
    HDC dc = p.canvas->GetHandle();
    const int lastCol = GetColCount() - 1;
    const int lastRow = GetRowCount() - 1;
    const auto fill = [&](const TRect& r, TColor colour) { FillWith(dc, r, colour); };
    // This cell's right and bottom sides lie inside its own area.
    if (const TZuroRovaCellOuterBorder* ob = p.cell ? p.cell->ReadFOuterBorder() : nullptr) {
        const int wl = ob->GetWidthLeft();
        const int wt = ob->GetWidthTop();
        const int wr = ob->GetWidthRight();
        const int wb = ob->GetWidthBottom();
        const int L = p.cr.Left;
        const int T = p.cr.Top;
        const int R = p.cr.Right;
        const int B = p.cr.Bottom;
        const bool lastC = p.endCol == lastCol;
        const bool lastR = p.endRow == lastRow;
        fill(TRect(R, T, R + wr, B), ob->EffectiveColorRight());
        fill(TRect(L, B, R, B + wb), ob->EffectiveColorBottom());
        fill(TRect(R, B, R + wr, B + wb), ob->EffectiveColorBottomRight());
        // Past the last line nothing paints them again.
        if (lastC) {
            DoExcludeClipRect(R, T, R + wr, B);
        }
        if (lastR) {
            DoExcludeClipRect(L, B, R, B + wb);
        }
        if (lastC || lastR) {
            DoExcludeClipRect(R, B, R + wr, B + wb);
        }
        if (lastR) {
            fill(TRect(L - wl, B, L, B + wb), ob->EffectiveColorBottomLeft());
            DoExcludeClipRect(L - wl, B, L, B + wb);
        }
        if (lastC) {
            fill(TRect(R, T - wt, R + wr, T), ob->EffectiveColorTopRight());
            DoExcludeClipRect(R, T - wt, R + wr, T);
        }
    }
}

void TZuroRova::PaintNeighbourBorders(TPaintState& p) {
    if (!UsedCells->OuterBordersMade) {
        return;
    }
    HDC dc = p.canvas->GetHandle();
    const int lastCol = GetColCount() - 1;
    const int lastRow = GetRowCount() - 1;
    const auto fill = [&](const TRect& r, TColor colour) { FillWith(dc, r, colour); };
    const int leftCol = TCustomGrid::GetLeftCol();
    const int topRow = TCustomGrid::GetTopRow();
    std::vector<const TZuroRovaCell*> done;
    for (int r = std::max(p.startRow - 1, 0); r <= std::min(p.endRow + 1, lastRow); ++r) {
        for (int c = std::max(p.startCol - 1, 0); c <= std::min(p.endCol + 1, lastCol); ++c) {
            const TZuroRovaCell* n = ReadCell(c, r);
            if (!n || n == p.cell || std::find(done.begin(), done.end(), n) != done.end()) {
                continue;
            }
            done.push_back(n);
            const TZuroRovaCellOuterBorder* ob = n->ReadFOuterBorder();
            if (!ob) {
                continue;
            }
            const int wl = ob->GetWidthLeft();
            const int wt = ob->GetWidthTop();
            const int wr = ob->GetWidthRight();
            const int wb = ob->GetWidthBottom();
            if (wl == 0 && wt == 0 && wr == 0 && wb == 0) {
                continue;
            }
            const int ns = n->GetStartRow();
            const int nc = n->GetStartCol();
            if (p.row < fixedRows_ && ns >= fixedRows_ && n->GetEndRow() < topRow) {
                continue;
            }
            const TRect nr = CellClientRect(n, nc, ns);
            const bool atLeft = nc == leftCol;
            const bool atTop = ns == topRow;
            if (!atLeft) {
                fill(TRect(nr.Left - wl, nr.Top, nr.Left, nr.Bottom), ob->EffectiveColorLeft());
            }
            if (!atTop) {
                fill(TRect(nr.Left, nr.Top - wt, nr.Right, nr.Top), ob->EffectiveColorTop());
            }
            fill(TRect(nr.Right, nr.Top, nr.Right + wr, nr.Bottom), ob->EffectiveColorRight());
            fill(TRect(nr.Left, nr.Bottom, nr.Right, nr.Bottom + wb), ob->EffectiveColorBottom());
            if (!atTop && !atLeft) {
                fill(TRect(nr.Left - wl, nr.Top - wt, nr.Left, nr.Top),
                     ob->EffectiveColorTopLeft());
            }
            if (!atTop) {
                fill(TRect(nr.Right, nr.Top - wt, nr.Right + wr, nr.Top),
                     ob->EffectiveColorTopRight());
            }
            if (!atLeft) {
                fill(TRect(nr.Left - wl, nr.Bottom, nr.Left, nr.Bottom + wb),
                     ob->EffectiveColorBottomLeft());
            }
            fill(TRect(nr.Right, nr.Bottom, nr.Right + wr, nr.Bottom + wb),
                 ob->EffectiveColorBottomRight());
        }
    }
}

void TZuroRova::PaintSelectionFrame(TPaintState& p) {
    const int col = p.col;
    const int row = p.row;
    // Every piece of the frame asks whether a one-rectangle selection
    // touches this position or one next to it. Without merged cells a
    // position touches it only by lying inside it, so a position two or more
    // lines away from the rectangle has no frame.
    if (!selection_->IsSimple()) {
        return;
    }
    if (UsedCells->MergedCells.empty()) {
        const TZuroRovaGridRect s = selection_->GetRect();
        if (col + 1 < s.Left || col - 1 > s.Right || row + 1 < s.Top || row - 1 > s.Bottom) {
            return;
        }
    }
    const TRect br = BoxRect(p.startCol, p.startRow, p.endCol, p.endRow);
    HDC dc = p.canvas->GetHandle();
    const bool notHeading = !p.heading;
    const auto black = [&](int l, int t, int r, int b) {
        FillWith(dc, TRect(l, t, r, b), clBlack);
    };
    const bool top = IsSimpleSelectionTop(col, row);
    const bool bottom = IsSimpleSelectionBottom(col, row);
    const bool left = IsSimpleSelectionLeft(col, row);
    const bool right = IsSimpleSelectionRight(col, row);
    if (bottom || (IsSimpleSelectionTop(col, row + 1) && notHeading)) {
        black(br.Left, br.Bottom - 2, br.Right, br.Bottom);
    }
    if (right || (IsSimpleSelectionLeft(col + 1, row) && notHeading)) {
        black(br.Right - 2, br.Top, br.Right, br.Bottom);
    }
    if (top || IsSimpleSelectionBottom(col, row - 1)) {
        black(br.Left, br.Top, br.Right, br.Top + 1);
    }
    if (left || IsSimpleSelectionRight(col - 1, row)) {
        black(br.Left, br.Top, br.Left + 1, br.Bottom);
    }
    if (IsSimpleSelectionLeftTop(col + 1, row + 1) && notHeading) {
        black(br.Right - 2, br.Bottom - 2, br.Right, br.Bottom);
    }
    if (IsSimpleSelectionLeftBottom(col + 1, row - 1) && notHeading) {
        black(br.Right - 2, br.Top, br.Right, br.Top + 1);
    }
    if (IsSimpleSelectionRightBottom(col - 1, row - 1)) {
        black(br.Left, br.Top, br.Left + 1, br.Top + 1);
    }
    if (IsSimpleSelectionRightTop(col - 1, row + 1) && notHeading) {
        black(br.Left, br.Bottom - 2, br.Left + 1, br.Bottom);
    }
    if (p.current && (Options & (pgoRowSelect | pgoDrawFocusSelected)) == 0) {
        return;
    }
    const int l = left ? br.Left + 1 : br.Left;
    const int r = right ? br.Right - 2 : br.Right;
    const int t = top ? br.Top + 1 : br.Top;
    const int b = bottom ? br.Bottom - 2 : br.Bottom;
    if (top) {
        FillWith(dc, TRect(l, br.Top + 1, r, br.Top + 2), clWhite);
    }
    if (bottom) {
        FillWith(dc, TRect(l, br.Bottom - 3, r, br.Bottom - 2), clWhite);
    }
    if (left) {
        FillWith(dc, TRect(br.Left + 1, t, br.Left + 2, b), clWhite);
    }
    if (right) {
        FillWith(dc, TRect(br.Right - 3, t, br.Right - 2, b), clWhite);
    }
}

void TZuroRova::DrawSortIndicator(const TRect& rect) {
    TCanvas* canvas = GetCanvas();
    const COLORREF bg = ColorToRGB(canvas->GetBrush()->GetColor());
    const TColor highlight = bg == ColorToRGB(clWhite) ? kSortHighlightOnWhite : clWhite;
    const TColor shadow = bg == ColorToRGB(kSortShadow) ? clBlack : kSortShadow;
    const int R = rect.Right;
    const int T = rect.Top;
    canvas->GetPen()->SetWidth(1);
    canvas->GetPen()->SetStyle(psSolid);
    POINT points[3];
    if (SortDescending) {
        canvas->MoveTo(R - 4, T + 4);
        canvas->GetPen()->SetColor(highlight);
        canvas->LineTo(R - 8, T + 12);
        canvas->GetPen()->SetColor(shadow);
        canvas->LineTo(R - 12, T + 4);
        canvas->LineTo(R - 4, T + 4);
        points[0] = POINT{R - 5, T + 5};
        points[1] = POINT{R - 8, T + 12};
        points[2] = POINT{R - 12, T + 4};
    } else {
        canvas->MoveTo(R - 12, T + 12);
        canvas->GetPen()->SetColor(highlight);
        canvas->LineTo(R - 4, T + 12);
        canvas->LineTo(R - 8, T + 4);
        canvas->GetPen()->SetColor(shadow);
        canvas->LineTo(R - 12, T + 12);
        points[0] = POINT{R - 12, T + 12};
        points[1] = POINT{R - 4, T + 12};
        points[2] = POINT{R - 8, T + 4};
    }
    if (ColorToRGB(SortIndicatorColor) == bg) {
        return;
    }
    HRGN region = CreatePolygonRgn(points, 3, WINDING);
    if (!region) {
        return;
    }
    HBRUSH brush = CreateSolidBrush(ColorToRGB(SortIndicatorColor));
    FillRgn(canvas->GetHandle(), region, brush);
    DeleteObject(brush);
    DeleteObject(region);
}

void TZuroRova::DrawCommentIndicator(const TRect& rect) {
    TCanvas* canvas = GetCanvas();
    canvas->GetPen()->SetWidth(1);
    canvas->GetPen()->SetStyle(psSolid);
    canvas->GetPen()->SetColor(clRed);
    canvas->GetBrush()->SetStyle(bsSolid);
    canvas->GetBrush()->SetColor(clRed);
    const TPoint points[3] = {TPoint(rect.Right - 5, rect.Top), TPoint(rect.Right - 1, rect.Top),
                              TPoint(rect.Right - 1, rect.Top + 4)};
    canvas->Polygon(points, 3);
}
