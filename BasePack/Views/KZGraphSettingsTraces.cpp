// The settings dialog's "Traces" page: the trace list over the preview's
// trace attributes, the attribute lists with their owner-drawn items, and
// legend names edited in place.

#include "KZGraphSettings.h"

#include "BasePack/Graph/DrawCanvas.h"

#include "controls/VelaListView.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>

namespace {

constexpr uint8_t kAutoWidth = 0xFF;

// The list entry of a line style or width: 0 "Auto", 1 to 10 the values
// 0 to 9, -1 for a value the list does not hold.
int StyleEntry(int8_t style) {
    if (style < 0) {
        return 0;
    }
    return style <= 9 ? style + 1 : -1;
}

int WidthEntry(uint8_t width) {
    if ((width & 0x80) != 0) {
        return 0;
    }
    return width <= 9 ? width + 1 : -1;
}

} // namespace

std::vector<int> TKZGraphSettings::SelectedTraces() const {
    std::vector<int> selected;
    TListItems* items = alvTraces->GetItems();
    const int n = std::min(items->GetCount(), static_cast<int>(FPreview->TraceInfo.size()));
    for (int i = 0; i < n; ++i) {
        if (items->GetItem(i)->GetSelected()) {
            selected.push_back(i);
        }
    }
    return selected;
}

void TKZGraphSettings::RefreshTraces() {
    FPreview->SetTransposeAndDataPath(FBridge, FPath);
    if (FNoTraces) {
        return;
    }
    const bool wasUpdating = FUpdating;
    FUpdating = true;
    TListItems* items = alvTraces->GetItems();
    items->BeginUpdate();
    items->Clear();
    const TTraceInfoArray& traces = FPreview->TraceInfo;
    const int n = std::min(FPreview->NumTraces, static_cast<int>(traces.size()));
    for (int i = 0; i < n; ++i) {
        TListItem* item = items->Add();
        item->SetCaption("Trace " + IntToStr(i + 1));
        item->GetSubItems()->Add(traces[i].GetName());
        item->SetChecked(!traces[i].IsHidden());
    }
    items->EndUpdate();
    FUpdating = wasUpdating;
}

void TKZGraphSettings::ShowHiddenFlags() {
    TListItems* items = alvTraces->GetItems();
    TTraceInfoArray& traces = FPreview->TraceInfo;
    const int n = std::min(items->GetCount(), static_cast<int>(traces.size()));
    for (int i = 0; i < n; ++i) {
        if (items->GetItem(i)->GetChecked()) {
            traces[i].Flags &= ~TIF_Hidden;
        } else {
            traces[i].Flags |= TIF_Hidden;
        }
    }
    if (chAutoScaleToVisible->GetChecked()) {
        chAutoScaleToVisibleClick(chAutoScaleToVisible);
    }
}

void TKZGraphSettings::alvTracesCheckboxClick(TObject*, int, bool) {
    if (FUpdating) {
        return;
    }
    ShowHiddenFlags();
}

void TKZGraphSettings::bnAllOnClick(TObject*) {
    TListItems* items = alvTraces->GetItems();
    for (int i = 0; i < items->GetCount(); ++i) {
        items->GetItem(i)->SetChecked(true);
    }
    ShowHiddenFlags();
}

void TKZGraphSettings::bnAllOffClick(TObject*) {
    TListItems* items = alvTraces->GetItems();
    for (int i = 0; i < items->GetCount(); ++i) {
        items->GetItem(i)->SetChecked(false);
    }
    ShowHiddenFlags();
}

void TKZGraphSettings::alvTracesClick(TObject*) {
    if (FUpdating) {
        return;
    }
    FUpdating = true;
    const std::vector<int> selected = SelectedTraces();
    const bool any = !selected.empty();
    for (TWinControl* c : std::initializer_list<TWinControl*>{cbColor, cbTraceWidth, cbLineType,
                                                              chLegend, chAutoLegend}) {
        c->SetEnabled(any);
    }
    if (!any) {
        cbColor->SetItemIndex(-1);
        cbTraceWidth->SetItemIndex(-1);
        cbLineType->SetItemIndex(-1);
        chLegend->SetChecked(false);
        chAutoLegend->SetChecked(false);
    } else {
        const TTraceInfoArray& traces = FPreview->TraceInfo;
        const TTraceInfo& first = traces[selected.front()];
        bool sameColor = true;
        bool sameWidth = true;
        bool sameStyle = true;
        bool sameLegend = true;
        for (int i : selected) {
            const TTraceInfo& t = traces[i];
            sameColor = sameColor && t.Color == first.Color;
            sameWidth = sameWidth && WidthEntry(t.LineWidth) == WidthEntry(first.LineWidth);
            sameStyle = sameStyle && StyleEntry(t.LineStyle) == StyleEntry(first.LineStyle);
            sameLegend = sameLegend && (t.Flags & TIF_NoLegend) == (first.Flags & TIF_NoLegend);
        }
        FCustomColor = first.Color;
        cbColor->SetItemIndex(sameColor ? ColorIndexOf(first.Color) : -1);
        cbTraceWidth->SetItemIndex(sameWidth ? WidthEntry(first.LineWidth) : -1);
        cbLineType->SetItemIndex(sameStyle ? StyleEntry(first.LineStyle) : -1);
        if (sameLegend) {
            chLegend->SetChecked((first.Flags & TIF_NoLegend) == 0);
        } else {
            chLegend->SetState(cbGrayed);
        }
        chAutoLegend->SetChecked((first.Flags & TIF_UserNamed) == 0);
    }
    Application->ProcessMessages();
    FUpdating = false;
}

void TKZGraphSettings::ApplyToSelected(void (*apply)(TTraceInfo&, int), int value) {
    TTraceInfoArray& traces = FPreview->TraceInfo;
    for (int i : SelectedTraces()) {
        apply(traces[i], value);
    }
}

void TKZGraphSettings::cbColorChange(TObject*) {
    const int index = cbColor->GetItemIndex();
    if (FUpdating || index < 0 || SelectedTraces().empty()) {
        return;
    }
    TColor color = -1;
    if (index >= 1 && index <= ColorCount) {
        color = TableColor(index - 1);
    } else if (index > ColorCount) {
        ColorDialog->SetColor(FCustomColor);
        if (ColorDialog->Execute()) {
            FCustomColor = ColorDialog->GetColor();
        }
        color = FCustomColor;
        cbColor->Invalidate();
    }
    ApplyToSelected([](TTraceInfo& t, int c) { t.Color = c; }, color);
}

void TKZGraphSettings::cbLineTypeChange(TObject*) {
    const int index = cbLineType->GetItemIndex();
    if (FUpdating || index < 0) {
        return;
    }
    ApplyToSelected([](TTraceInfo& t, int v) { t.LineStyle = static_cast<int8_t>(v); }, index - 1);
}

void TKZGraphSettings::cbTraceWidthChange(TObject*) {
    const int index = cbTraceWidth->GetItemIndex();
    if (FUpdating || index < 0) {
        return;
    }
    ApplyToSelected([](TTraceInfo& t, int v) { t.LineWidth = static_cast<uint8_t>(v); },
                    index == 0 ? kAutoWidth : index - 1);
}

void TKZGraphSettings::cbMarkTypeChange(TObject*) {
    const int index = cbMarkType->GetItemIndex();
    if (FUpdating || index < 0) {
        return;
    }
    ApplyToSelected([](TTraceInfo& t, int v) { t.MarkType = static_cast<uint8_t>(v); },
                    index == 0 ? 0xFF : index - 1);
}

void TKZGraphSettings::chLegendClick(TObject*) {
    if (FUpdating || chLegend->GetState() == cbGrayed) {
        return;
    }
    ApplyToSelected(
        [](TTraceInfo& t, int inLegend) {
            if (inLegend != 0) {
                t.Flags &= ~TIF_NoLegend;
            } else {
                t.Flags |= TIF_NoLegend;
            }
        },
        chLegend->GetChecked() ? 1 : 0);
}

void TKZGraphSettings::chAutoLegendClick(TObject*) {
    if (FUpdating || !chAutoLegend->GetChecked()) {
        return;
    }
    const std::vector<int> selected = SelectedTraces();
    if (selected.empty()) {
        return;
    }
    FUpdating = true;
    TTraceInfo& trace = FPreview->TraceInfo[selected.front()];
    trace.Flags &= ~TIF_UserNamed;
    trace.UserName = "";
    TStrings* cells = alvTraces->GetItems()->GetItem(selected.front())->GetSubItems();
    if (cells->Count() > 0) {
        cells->Put(0, trace.DefaultName);
    } else {
        cells->Add(trace.DefaultName);
    }
    Application->ProcessMessages();
    FUpdating = false;
}

void TKZGraphSettings::alvTracesCanEditCell(TObject*, int, int iSubItem, bool& Allow) {
    Allow = iSubItem == 1;
    if (Allow) {
        // Return ends the name's edit, not the dialog.
        bnOk->SetDefault(false);
    }
}

void TKZGraphSettings::alvTracesChange(TObject*, TListItem* Item, TItemChange Change) {
    if (FUpdating || Change == ctState || alvTraces->GetSelected() == nullptr) {
        return;
    }
    TListItem* item = Item != nullptr ? Item : alvTraces->GetSelected();
    const int index = item->GetIndex();
    if (index < 0 || index >= static_cast<int>(FPreview->TraceInfo.size())) {
        return;
    }
    FUpdating = true;
    TTraceInfo& trace = FPreview->TraceInfo[index];
    TStrings* cells = item->GetSubItems();
    trace.UserName = cells->Count() > 0 ? cells->Get(0) : AnsiString();
    trace.Flags |= TIF_UserNamed;
    chAutoLegend->SetChecked(false);
    bnOk->SetDefault(true);
    Application->ProcessMessages();
    FUpdating = false;
}

void TKZGraphSettings::alvTracesKeyPress(TObject*, char& Key) {
    if (Key != 1) {
        return;
    }
    TListItems* items = alvTraces->GetItems();
    for (int i = 0; i < items->GetCount(); ++i) {
        items->GetItem(i)->SetSelected(true);
    }
}

// ---------------------------------------------------------------------------
// Owner-drawn lists

void TKZGraphSettings::DrawItemFrame(TComboBox* combo, TDrawCanvas& canvas, const TRect& rect,
                                     TOwnerDrawState state) {
    TCanvas* source = combo->GetCanvas();
    canvas.SetHandle(source->GetHandle());
    canvas.SetFont(source->GetFont());
    canvas.SetBrush(source->GetBrush());
    canvas.SetPen(source->GetPen());
    if (state.Contains(odSelected)) {
        canvas.GetBrush()->SetColor(clHighlight);
        canvas.GetPen()->SetColor(clHighlightText);
        canvas.GetFont()->SetColor(clHighlightText);
    }
    if (state.Contains(odDisabled) || state.Contains(odGrayed)) {
        canvas.GetPen()->SetColor(clGrayText);
    }
    canvas.GetBrush()->SetStyle(bsSolid);
    canvas.FillRect(rect);
}

void TKZGraphSettings::cbLineTypeDrawItem(TWinControl*, int Index, TRect Rect,
                                          TOwnerDrawState State) {
    TDrawCanvas canvas;
    DrawItemFrame(cbLineType, canvas, Rect, State);
    if (Index <= 0) {
        if (Index == 0) {
            canvas.TextOut(Rect.Left + 2, Rect.Top + 1, cbLineType->GetItems()->Get(0));
        }
    } else {
        const int middle = (Rect.Top + Rect.Bottom) / 2;
        canvas.SetDashUnit(std::max(1, canvas.GetFont()->GetPixelsPerInch() / 6));
        canvas.SetLineStyle((Index - 1) % 10);
        canvas.UpdateDashPattern();
        canvas.GetPen()->SetStyle(psSolid);
        canvas.GetPen()->SetWidth(1);
        canvas.MoveTo(Rect.Left + 2, middle);
        canvas.DashedLineTo(Rect.Right - 2, middle);
    }
    canvas.SetHandle(nullptr);
}

void TKZGraphSettings::cbTraceWidthDrawItem(TWinControl*, int Index, TRect Rect,
                                            TOwnerDrawState State) {
    TDrawCanvas canvas;
    DrawItemFrame(cbTraceWidth, canvas, Rect, State);
    if (Index == 0) {
        canvas.TextOut(Rect.Left + 2, Rect.Top + 1, cbTraceWidth->GetItems()->Get(0));
    } else if (Index > 0) {
        const int width = std::max(1, canvas.GetFont()->GetPixelsPerInch() * Index / 96);
        const int middle = (Rect.Top + Rect.Bottom) / 2;
        canvas.GetPen()->SetStyle(psSolid);
        canvas.GetPen()->SetWidth(width);
        canvas.MoveTo(Rect.Left + width / 2 + 2, middle);
        canvas.LineTo(Rect.Right - width / 2 - 2, middle);
    }
    canvas.SetHandle(nullptr);
}

void TKZGraphSettings::cbColorDrawItem(TWinControl*, int Index, TRect Rect, TOwnerDrawState State) {
    TDrawCanvas canvas;
    DrawItemFrame(cbColor, canvas, Rect, State);
    if (Index == 0) {
        canvas.TextOut(Rect.Left + 2, Rect.Top + 1, cbColor->GetItems()->Get(0));
    } else if (Index > 0) {
        const TColor color = Index <= ColorCount ? TableColor(Index - 1) : FCustomColor;
        canvas.GetPen()->SetStyle(psSolid);
        canvas.GetPen()->SetWidth(1);
        canvas.GetPen()->SetColor(clWhite);
        canvas.GetBrush()->SetStyle(bsClear);
        canvas.Rectangle(Rect);
        canvas.GetPen()->SetColor(clBlack);
        canvas.GetBrush()->SetStyle(bsSolid);
        canvas.GetBrush()->SetColor(color);
        canvas.Rectangle(Rect.Left + 1, Rect.Top + 1, Rect.Right - 1, Rect.Bottom - 1);
        if (Index > ColorCount && cbColor->GetDroppedDown()) {
            canvas.GetBrush()->SetStyle(bsClear);
            canvas.GetFont()->SetColor((color & 0x808080) != 0 ? clBlack : clWhite);
            canvas.TextOut(Rect.Left + 2, Rect.Top + 1, cbColor->GetItems()->Get(Index));
        }
    }
    canvas.SetHandle(nullptr);
}
